#include "file/WindowsVersion.h"

WindowsVersion::WindowsVersion() : m_info{0, 0, 0, 0} { platform::windowsVersion(m_info); }

WindowsVersion::~WindowsVersion() = default;

const WindowsVersion& WindowsVersion::current() {
    static const WindowsVersion version;
    return version;
}

#pragma once
#include "platform/FileSystem.h"

// WindowsVersion: the operating system's version record as the system
// reports it. On a version 4 system the wide-character file functions are
// not relied on and every file name goes to the narrow ones.
class WindowsVersion {
public:
    WindowsVersion();
    virtual ~WindowsVersion();

    bool isMajorVersion4() const { return m_info.majorVersion == 4; }
    const platform::WindowsVersionInfo& info() const { return m_info; }

    // current: the process's record, read once.
    static const WindowsVersion& current();

private:
    platform::WindowsVersionInfo m_info;
};

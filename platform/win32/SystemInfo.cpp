#include "platform/SystemInfo.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "text/DataBuffer.h"
#include "text/StringBuffer.h"

namespace platform {
namespace {

std::atomic<int> g_testAnsiCodePage{0};

void appendLimited(StringBuffer& out, const char* s, size_t n, int maxBytes) {
    if (!s || maxBytes <= 0) return;
    out.append(s, static_cast<int>(n < size_t(maxBytes) ? n : size_t(maxBytes)));
}

}  // namespace

int ansiCodePage() {
    int cp = g_testAnsiCodePage.load(std::memory_order_relaxed);
    return cp ? cp : static_cast<int>(GetACP());
}

int oemCodePage() { return static_cast<int>(GetOEMCP()); }

void setAnsiCodePageForTesting(int codePage) {
    g_testAnsiCodePage.store(codePage, std::memory_order_relaxed);
}

void userName(StringBuffer& out, int maxBytes) {
    // 256 characters is the longest user name the system allows.
    char name[257];
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size) || size == 0) return;
    name[sizeof name - 1] = 0;
    appendLimited(out, name, std::strlen(name), maxBytes);
}

uint32_t tickCount() { return GetTickCount(); }

uint32_t lastError() { return GetLastError(); }

void errorText(uint32_t code, StringBuffer& out) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char*>(&text), 0, nullptr);
    if (n > 0 && text) out.append(text, static_cast<int>(n));
    if (text) LocalFree(text);
}

void sleepMs(uint32_t ms) { Sleep(ms); }

void currentDirectory(StringBuffer& out, int maxBytes) {
    // The first call tells the size the name needs when MAX_PATH is not enough.
    char small[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof small, small);
    if (n == 0) return;
    if (n < sizeof small) {
        appendLimited(out, small, n, maxBytes);
        return;
    }
    char* buf = static_cast<char*>(pelmoraAlloc(n));
    if (!buf) return;
    const DWORD got = GetCurrentDirectoryA(n, buf);
    if (got > 0 && got < n) appendLimited(out, buf, got, maxBytes);
    pelmoraFree(buf);
}

}  // namespace platform

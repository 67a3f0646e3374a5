#include "platform/SystemInfo.h"

#include <errno.h>
#include <pwd.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/posix/LocaleCodePages.h"
#include "text/DataBuffer.h"
#include "text/StringBuffer.h"

namespace platform {
namespace {

const CodePages& systemCodePages() {
    static const CodePages cp = codePagesFromEnvironment();
    return cp;
}

std::atomic<int> g_testAnsiCodePage{0};

void appendLimited(StringBuffer& out, const char* s, int maxBytes) {
    if (!s || maxBytes <= 0) return;
    size_t n = std::strlen(s);
    out.append(s, static_cast<int>(n < size_t(maxBytes) ? n : size_t(maxBytes)));
}

// strerror_r comes in two shapes; these pick the text out of either.
[[maybe_unused]] const char* errorString(int result, const char* buf) { return result == 0 ? buf : nullptr; }
[[maybe_unused]] const char* errorString(const char* result, const char*) { return result; }

}  // namespace

int ansiCodePage() {
    int cp = g_testAnsiCodePage.load(std::memory_order_relaxed);
    return cp ? cp : systemCodePages().ansi;
}

int oemCodePage() { return systemCodePages().oem; }

void setAnsiCodePageForTesting(int codePage) {
    g_testAnsiCodePage.store(codePage, std::memory_order_relaxed);
}

void userName(StringBuffer& out, int maxBytes) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = hint > 0 ? static_cast<size_t>(hint) : 16384;
    for (int attempt = 0; attempt < 6; ++attempt, size *= 2) {
        char* buf = static_cast<char*>(pelmoraAlloc(size));
        if (!buf) break;
        struct passwd pw;
        struct passwd* result = nullptr;
        int rc = getpwuid_r(geteuid(), &pw, buf, size, &result);
        bool found = rc == 0 && result && result->pw_name && *result->pw_name;
        if (found) appendLimited(out, result->pw_name, maxBytes);
        pelmoraFree(buf);
        if (found) return;
        if (rc != ERANGE) break;
    }
    appendLimited(out, std::getenv("USER"), maxBytes);
}

uint32_t tickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t lastError() { return static_cast<uint32_t>(errno); }

void errorText(uint32_t code, StringBuffer& out) {
    if (code > 0x7FFFFFFFu) return;
    char buf[512];
    buf[0] = 0;
    const char* text = errorString(strerror_r(static_cast<int>(code), buf, sizeof buf), buf);
    // The C library names codes it does not know "Unknown error N": no text.
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0) return;
    out.append(text);
}

void sleepMs(uint32_t ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void currentDirectory(StringBuffer& out, int maxBytes) {
    size_t size = 4096;
    for (int attempt = 0; attempt < 6; ++attempt, size *= 2) {
        char* buf = static_cast<char*>(pelmoraAlloc(size));
        if (!buf) return;
        bool ok = getcwd(buf, size) != nullptr;
        int err = errno;
        if (ok) appendLimited(out, buf, maxBytes);
        pelmoraFree(buf);
        if (ok || err != ERANGE) return;
    }
}

}  // namespace platform

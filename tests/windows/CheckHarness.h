#pragma once
// The checks of the programs wine_tests.py runs under Wine: one line per
// check ("ok" or "FAIL" and what), and the closing line "N passed, N failed"
// that the runner reads (a program that dies early never prints it).
#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace harness {

inline int& passed() {
    static int n = 0;
    return n;
}
inline int& failed() {
    static int n = 0;
    return n;
}

inline bool check(bool ok, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ++(ok ? passed() : failed());
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", text);
    return ok;
}

inline bool checkOk(HRESULT hr, const char* what) {
    return check(SUCCEEDED(hr), "%s (hr %08lx)", what, static_cast<unsigned long>(hr));
}

// finish prints the closing line; the exit code for main.
inline int finish() {
    std::printf("%d passed, %d failed\n", passed(), failed());
    std::fflush(stdout);
    return failed() == 0 ? 0 : 1;
}

}  // namespace harness

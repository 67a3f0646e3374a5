#include "com/posix/ModulePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

bool modulePathOf(const void* address, std::string& path) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return false;
    // The loader keeps the name the library was opened by, which may be relative.
    char* resolved = realpath(info.dli_fname, nullptr);
    if (!resolved) return false;
    path = resolved;
    free(resolved);
    return true;
}

bool executableDirectory(std::string& dir) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    buffer[n] = 0;
    std::string path(buffer);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    dir = path.substr(0, slash ? slash : 1);
    return true;
}

#pragma once
#include <string>

// modulePathOf: the absolute path of the shared object (or program) that
// holds |address|; false when the system cannot tell.
bool modulePathOf(const void* address, std::string& path);

// executableDirectory: the directory of the running program, without a
// trailing slash; false when the system cannot tell.
bool executableDirectory(std::string& dir);

#pragma once
#include <string>

// UTF-8 and UTF-16 forms of one text, for the wide Win32 calls of com/win32.
// Both may throw std::bad_alloc; invalid sequences become U+FFFD.
std::wstring wideFromUtf8(const std::string& utf8);
std::string utf8FromWide(const wchar_t* wide, size_t units);
inline std::string utf8FromWide(const std::wstring& wide) { return utf8FromWide(wide.data(), wide.size()); }

#pragma once
#include <cstdint>

class StringBuffer;

// The operating-system services the text, log and component code needs. The
// POSIX side lives in platform/posix, the Win32 side in platform/win32.
namespace platform {

// ansiCodePage: the system's ANSI code page (Windows: GetACP; POSIX: from the
// locale's character set, 1252 for C/POSIX or an unknown set).
int ansiCodePage();
int oemCodePage();
// setAnsiCodePageForTesting overrides ansiCodePage (0 restores the system's).
void setAnsiCodePageForTesting(int codePage);

// userName appends the name of the user the process runs as, in the ANSI
// code page, at most |maxBytes| bytes; nothing when the system cannot tell.
void userName(StringBuffer& out, int maxBytes);
// tickCount: milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t tickCount();
// lastError: the calling thread's last system error code.
uint32_t lastError();
// errorText appends the system's message for |code| (untrimmed); nothing when
// the system has none.
void errorText(uint32_t code, StringBuffer& out);
void sleepMs(uint32_t ms);
// currentDirectory appends the process's current directory, at most |maxBytes|.
void currentDirectory(StringBuffer& out, int maxBytes);

}  // namespace platform

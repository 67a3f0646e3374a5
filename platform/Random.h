#pragma once
#include <cstddef>

namespace platform {

// systemRandom fills |count| bytes at |out| from the operating system's
// cryptographic generator (Linux: getrandom; Windows: BCryptGenRandom).
// Thread-safe. Returns false when the system source fails; the content of
// |out| is then unspecified and must not be used. count = 0 succeeds.
[[nodiscard]] bool systemRandom(void* out, size_t count);

// failSystemRandomForTesting makes every later systemRandom call fail (true)
// or behave normally again (false), so tests can show that callers fail too.
void failSystemRandomForTesting(bool fail);

// osRandom is the operating system's side of systemRandom (platform/posix,
// platform/win32): fills exactly |count| > 0 bytes or returns false.
[[nodiscard]] bool osRandom(unsigned char* p, size_t count);

}  // namespace platform

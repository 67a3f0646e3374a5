#include "platform/Random.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

namespace platform {

bool osRandom(unsigned char* p, size_t count) {
    // One call takes at most a ULONG's worth of bytes.
    while (count > 0) {
        const ULONG chunk = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        p += chunk;
        count -= chunk;
    }
    return true;
}

}  // namespace platform

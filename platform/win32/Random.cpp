#include "platform/Random.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cstdint>

namespace platform {

namespace {
std::atomic<bool> g_failForTesting{false};
}

void failSystemRandomForTesting(bool fail) { g_failForTesting.store(fail); }

bool systemRandom(void* out, size_t count) {
    if (count == 0) return true;
    if (out == nullptr || g_failForTesting.load(std::memory_order_relaxed)) return false;
    auto* p = static_cast<unsigned char*>(out);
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

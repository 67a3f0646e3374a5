#include "platform/Random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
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
    // getrandom blocks only until the kernel pool is first initialised, and
    // returns at most 32 MiB per call; requests above 256 bytes may be cut
    // short by a signal.
    while (count > 0) {
        const ssize_t got = getrandom(p, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        p += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace platform

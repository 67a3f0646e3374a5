#include "platform/Random.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_failForTesting{false};
}

void failSystemRandomForTesting(bool fail) { g_failForTesting.store(fail); }

bool systemRandom(void* out, size_t count) {
    if (count == 0) return true;
    if (out == nullptr || g_failForTesting.load(std::memory_order_relaxed)) return false;
    return osRandom(static_cast<unsigned char*>(out), count);
}

}  // namespace platform

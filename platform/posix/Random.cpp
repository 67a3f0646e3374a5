#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace platform {

bool osRandom(unsigned char* p, size_t count) {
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

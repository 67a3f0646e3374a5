// SHA-512 block compression built for AVX2 and BMI2 processors; callers
// check hashUseSha512Avx2() first.
#include "crypto/HashBlocks.h"

#ifdef PELMORA_HASH_X86
#include "crypto/Sha512Core.h"

__attribute__((target("avx2,bmi2"))) void sha512BlocksAvx2(uint64_t state[8], const unsigned char* data,
                                                           size_t blocks) {
    sha512CompressUnrolled(state, data, blocks);
}
#endif

#include "crypto/Prime.h"

#include <array>
#include <cstdint>

namespace pm {

namespace {

constexpr int kTableSize = 256;

constexpr std::array<uint16_t, kTableSize> makeSmallPrimes() {
    std::array<uint16_t, kTableSize> primes{};
    int count = 0;
    for (uint16_t n = 2; count < kTableSize; ++n) {
        bool prime = true;
        for (int i = 0; i < count && primes[i] * primes[i] <= n; ++i) {
            if (n % primes[i] == 0) {
                prime = false;
                break;
            }
        }
        if (prime) primes[count++] = n;
    }
    return primes;
}

constexpr std::array<uint16_t, kTableSize> kSmallPrimes = makeSmallPrimes();
static_assert(kSmallPrimes[0] == 2 && kSmallPrimes[kTableSize - 1] == 1619, "first 256 primes");

// Trial division works on groups of consecutive table primes whose product
// fits in one digit: one pass over the number per group instead of per prime,
// and most random candidates already fail on the first group.
struct PrimeGroup {
    mp_digit product;
    uint16_t first;
    uint16_t count;
};

constexpr int kMaxGroups = kTableSize;

struct GroupTable {
    std::array<PrimeGroup, kMaxGroups> groups{};
    int count = 0;
};

constexpr GroupTable makeGroups() {
    GroupTable table;
    int i = 0;
    while (i < kTableSize) {
        PrimeGroup g{1, static_cast<uint16_t>(i), 0};
        while (i < kTableSize && g.product <= (MP_MASK / kSmallPrimes[i])) {
            g.product *= kSmallPrimes[i];
            ++g.count;
            ++i;
        }
        table.groups[table.count++] = g;
    }
    return table;
}

constexpr GroupTable kGroups = makeGroups();

// divisibleBySmallPrime: whether a table prime divides |a| (a >= 2).
bool divisibleBySmallPrime(const ::mp_int* a, bool* divisible) {
    for (int g = 0; g < kGroups.count; ++g) {
        const PrimeGroup& group = kGroups.groups[g];
        mp_digit residue = 0;
        if (::mp_mod_d(a, group.product, &residue) != MP_OKAY) return false;
        for (int i = group.first; i < group.first + group.count; ++i) {
            if (residue % kSmallPrimes[i] == 0) {
                *divisible = true;
                return true;
            }
        }
    }
    *divisible = false;
    return true;
}

}  // namespace

unsigned smallPrime(int i) { return i >= 0 && i < kTableSize ? kSmallPrimes[i] : 0; }

bool mp_prime_is_prime(const mp_int* a, int t, bool* isPrime) {
    if (isPrime == nullptr) return false;
    *isPrime = false;
    if (t < 1 || t > kTableSize) return false;
    const ::mp_int* v = a->raw();
    if (::mp_cmp_d(v, 2) == MP_LT) return true;  // 0, 1 and negative values

    if (::mp_cmp_d(v, kSmallPrimes[kTableSize - 1]) != MP_GT) {
        const mp_digit n = v->dp[0];
        for (uint16_t prime : kSmallPrimes) {
            if (prime == n) {
                *isPrime = true;
                return true;
            }
        }
        return true;  // below the largest table prime and not in the table
    }

    bool divisible = false;
    if (!divisibleBySmallPrime(v, &divisible)) return false;
    if (divisible) return true;

    mp_int base;
    for (int i = 0; i < t; ++i) {
        ::mp_set_u32(base.raw(), kSmallPrimes[i]);
        mp_bool passed = MP_NO;
        if (::mp_prime_miller_rabin(v, base.raw(), &passed) != MP_OKAY) return false;
        if (passed != MP_YES) return true;
    }
    *isPrime = true;
    return true;
}

}  // namespace pm

#include "rsa/RsaPrimitive.h"

#include "crypto/BigInt.h"
#include "crypto/PelmoraRand.h"
#include "log/LogBase.h"
#include "rsa/SecretBuffer.h"
#include "text/DataBuffer.h"

namespace {

// The blinding factor r has 256 random bits: unpredictable enough that the
// base the exponentiation sees cannot be chosen or known by the caller, and
// short enough that r^-1 mod N comes from a 256-bit inversion instead of a
// full-size one (which would cost a tenth of the private operation).
constexpr int kBlindingBytes = 32;
constexpr int kBlindingAttempts = 16;

// Blinding holds v = r^e mod N and rInv = r^-1 mod N for a fresh random r.
struct Blinding {
    pm::mp_int v;
    pm::mp_int rInv;
};

// makeBlinding draws r (> 1, coprime to N) and derives the pair. For
// k = -N^-1 mod r, k*N + 1 is a multiple of r and (k*N + 1) / r is r^-1 mod N.
bool makeBlinding(const RsaKey& key, Blinding& out) {
    SecretBuffer bytes;
    if (!bytes.ensureCapacity(kBlindingBytes)) return false;
    pm::mp_int r, k;
    for (int attempt = 0; attempt < kBlindingAttempts; ++attempt) {
        bytes.wipe();
        if (!PelmoraRand::randomBytes(kBlindingBytes, bytes)) return false;
        if (!mp_read_unsigned_bin(&r, bytes.getData(), bytes.getSize())) return false;
        if (mp_cmp_d(&r, 1) != MP_GT) continue;
        if (mp_mod(&key.N, &r, &k) != MP_OKAY) return false;
        const mp_err inverted = mp_invmod(&k, &r, &k);
        if (inverted == MP_VAL) continue;  // r shares a factor with N
        if (inverted != MP_OKAY) return false;
        pm::mp_int remainder;
        if (mp_sub(&r, &k, &k) != MP_OKAY || mp_mul(&k, &key.N, &k) != MP_OKAY || mp_add_d(&k, 1, &k) != MP_OKAY ||
            mp_div(&k, &r, &out.rInv, &remainder) != MP_OKAY || mp_cmp_d(&remainder, 0) != MP_EQ) {
            return false;
        }
        return mp_exptmod(&r, &key.e, &key.N, &out.v) == MP_OKAY;
    }
    return false;
}

// privateOp: y = x^d mod N through the CRT, blinded, each step failing with
// its own message.
bool privateOp(const pm::mp_int& x, const RsaKey& key, pm::mp_int& y, LogBase& log) {
    Blinding blinding;
    pm::mp_int blinded;
    if (mp_cmp_d(&key.N, 1) != MP_GT || !makeBlinding(key, blinding) ||
        mp_mulmod(&x, &blinding.v, &key.N, &blinded) != MP_OKAY) {
        log.LogError("RSA blinding failed");
        return false;
    }

    pm::mp_int a, b, h;
    if (mp_exptmod(&blinded, &key.dP, &key.p, &a) != MP_OKAY) {
        log.LogError("Modular exponentiation (1) failed");
        return false;
    }
    if (mp_exptmod(&blinded, &key.dQ, &key.q, &b) != MP_OKAY) {
        log.LogError("Modular exponentiation (2) failed");
        return false;
    }
    if (mp_sub(&a, &b, &h) != MP_OKAY) {
        log.LogError("Modular exponentiation (3) failed");
        return false;
    }
    if (mp_mulmod(&h, &key.qP, &key.p, &h) != MP_OKAY) {
        log.LogError("Modular exponentiation (4) failed");
        return false;
    }
    if (mp_mul(&h, &key.q, &h) != MP_OKAY) {
        log.LogError("Modular exponentiation (5) failed");
        return false;
    }
    if (mp_add(&h, &b, &h) != MP_OKAY) {
        log.LogError("Modular exponentiation (6) failed");
        return false;
    }
    if (mp_mulmod(&h, &blinding.rInv, &key.N, &y) != MP_OKAY) {
        log.LogError("RSA blinding failed");
        return false;
    }

    // A wrong half result (a fault, or p, q, dP, dQ, qP that do not belong to
    // N and e) would give away a factor of N through the released value.
    pm::mp_int check;
    if (mp_exptmod(&y, &key.e, &key.N, &check) != MP_OKAY || mp_cmp(&check, &x) != MP_EQ) {
        log.LogError("RSA private key check failed");
        y.wipe();
        return false;
    }
    return true;
}

void appendZeros(DataBuffer& out, uint32_t count) {
    static const unsigned char zeros[64] = {};
    while (count > 0) {
        const uint32_t n = count < sizeof zeros ? count : static_cast<uint32_t>(sizeof zeros);
        out.append(zeros, n);
        count -= n;
    }
}

}  // namespace

bool RSA_exptmod(const unsigned char* in, uint32_t inLen, int which, const RsaKey& key, DataBuffer& out,
                 LogBase& log) {
    if (which == RsaKeyPrivate && key.type != RsaKeyPrivate) {
        log.LogError("Private key required, but not provided");
        return false;
    }
    if (which != RsaKeyPrivate && which != RsaKeyPublic) {
        log.LogError("Invalid public/private key choice");
        return false;
    }

    pm::mp_int x;
    if (in != nullptr && inLen > 0 && !mp_read_unsigned_bin(&x, in, inLen)) {
        log.LogError("Invalid RSA input value");
        return false;
    }
    const mp_ord order = mp_cmp(&key.N, &x);
    if (order == MP_LT) {
        log.LogError("Invalid RSA input value");
        return false;
    }
    if (order == MP_EQ) x.wipe();  // N itself is accepted and acts as 0

    pm::mp_int y;
    if (which == RsaKeyPublic) {
        if (mp_exptmod(&x, &key.e, &key.N, &y) != MP_OKAY) {
            log.LogError("Modular exponentiation (A) failed");
            return false;
        }
    } else if (!privateOp(x, key, y, log)) {
        return false;
    }

    if (mp_unsigned_bin_size(&y) > mp_unsigned_bin_size(&key.N)) {
        log.LogError("Modular exponentiation output size is invalid");
        return false;
    }
    SecretBuffer result;
    if (!mp_to_databuffer(&y, result)) {
        log.LogError("Out of memory");
        return false;
    }
    const uint32_t before = out.getSize();
    if (result.getSize() < inLen) appendZeros(out, inLen - result.getSize());
    out.append(result);
    if (out.getSize() != before + (result.getSize() < inLen ? inLen : result.getSize())) {
        log.LogError("Out of memory");
        return false;
    }
    return true;
}

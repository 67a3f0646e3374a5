// The RSA primitive beside OpenSSL's at 1024, 2048 and 4096 bits, and beside
// a bare libtommath CRT exponentiation at 1024 bits (rsa_bench.cpp has that
// peer at 2048 and 4096). Each benchmark alternates one call of ours with one
// of the peer on the same block and times each; the counters are the mean
// microseconds per call and ratio = peer time over ours (our rate over the
// peer's). The OpenSSL calls are the raw operations (no padding) through a
// context made once: private with its blinding and CRT, public with e.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <tommath.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchKeys.h"
#include "log/LogBase.h"
#include "rsa/RsaPrimitive.h"
#include "text/DataBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

const char* keyName(int bits) { return bits == 1024 ? "k1024" : bits == 2048 ? "k2048" : "k4096"; }

Bytes inputBlock(const RsaKey& k) {
    Bytes b(pm::mp_unsigned_bin_size(&k.N));
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 131 + 7);
    b[0] = 0;
    return b;
}

// One call of the peer; false when it failed.
using PeerCall = bool (*)(void* peer, const Bytes& in, bool priv, Bytes& out);

bool openSslCall(void* peer, const Bytes& in, bool priv, Bytes& out) {
    auto* ctx = static_cast<EVP_PKEY_CTX*>(peer);
    size_t n = out.size();
    const int r = priv ? EVP_PKEY_decrypt(ctx, out.data(), &n, in.data(), in.size())
                       : EVP_PKEY_encrypt(ctx, out.data(), &n, in.data(), in.size());
    return r > 0 && n == in.size();
}

// The bare libtommath peer: bytes in, CRT exponentiation and recombination
// (or the plain public power), bytes out; no blinding, check or wiping.
bool tommathCall(void* peer, const Bytes& in, bool priv, Bytes& out) {
    const RsaKey& k = *static_cast<const RsaKey*>(peer);
    ::mp_int x, a, b;
    if (mp_init_multi(&x, &a, &b, nullptr) != MP_OKAY) return false;
    bool ok = mp_from_ubin(&x, in.data(), in.size()) == MP_OKAY;
    if (priv) {
        ok = ok && mp_exptmod(&x, k.dP.raw(), k.p.raw(), &a) == MP_OKAY &&
             mp_exptmod(&x, k.dQ.raw(), k.q.raw(), &b) == MP_OKAY && mp_sub(&a, &b, &x) == MP_OKAY &&
             mp_mulmod(&x, k.qP.raw(), k.p.raw(), &x) == MP_OKAY && mp_mul(&x, k.q.raw(), &x) == MP_OKAY &&
             mp_add(&x, &b, &x) == MP_OKAY;
    } else {
        ok = ok && mp_exptmod(&x, k.e.raw(), k.N.raw(), &a) == MP_OKAY && mp_copy(&a, &x) == MP_OKAY;
    }
    const size_t lead = ok ? out.size() - mp_ubin_size(&x) : 0;
    size_t written = 0;
    ok = ok && mp_to_ubin(&x, out.data() + lead, out.size() - lead, &written) == MP_OKAY;
    mp_clear_multi(&x, &a, &b, nullptr);
    return ok;
}

void paired(benchmark::State& state, const RsaKey& key, bool priv, PeerCall call, void* peer) {
    const Bytes in = inputBlock(key);
    Bytes theirs(in.size());
    LogNull log;
    Clock::duration mine{}, other{};
    for (auto _ : state) {
        DataBuffer out;
        const auto t0 = Clock::now();
        const bool ok = RSA_exptmod(in.data(), static_cast<uint32_t>(in.size()), priv ? RsaKeyPrivate : RsaKeyPublic,
                                    key, out, log);
        const auto t1 = Clock::now();
        const bool peerOk = call(peer, in, priv, theirs);
        const auto t2 = Clock::now();
        if (!ok || !peerOk) {
            state.SkipWithError(ok ? "peer failed" : "RSA_exptmod failed");
            break;
        }
        mine += t1 - t0;
        other += t2 - t1;
        benchmark::DoNotOptimize(out.getData());
        benchmark::DoNotOptimize(theirs.data());
    }
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || mine.count() == 0) return;
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(mine).count() / n;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(other).count() / n;
    state.counters["ratio"] = static_cast<double>(other.count()) / static_cast<double>(mine.count());
}

struct OpenSslPeer {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* priv = nullptr;
    EVP_PKEY_CTX* pub = nullptr;
};

OpenSslPeer makeOpenSslPeer(int bits) {
    OpenSslPeer p;
    p.key = bench::openSslKey(keyName(bits));
    p.priv = EVP_PKEY_CTX_new(p.key, nullptr);
    p.pub = EVP_PKEY_CTX_new(p.key, nullptr);
    if (EVP_PKEY_decrypt_init(p.priv) <= 0 || EVP_PKEY_CTX_set_rsa_padding(p.priv, RSA_NO_PADDING) <= 0 ||
        EVP_PKEY_encrypt_init(p.pub) <= 0 || EVP_PKEY_CTX_set_rsa_padding(p.pub, RSA_NO_PADDING) <= 0) {
        std::fprintf(stderr, "OpenSSL context set-up failed\n");
        std::exit(1);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<RsaKey> keys;
    static std::vector<OpenSslPeer> peers;
    keys.reserve(3);
    peers.reserve(3);
    for (int bits : {1024, 2048, 4096}) {
        const RsaKey& key = keys.emplace_back(bench::loadKey(keyName(bits)));
        const OpenSslPeer& ossl = peers.emplace_back(makeOpenSslPeer(bits));
        const std::string b = std::to_string(bits);
        for (bool priv : {true, false}) {
            const std::string op = priv ? "Private/" : "Public/";
            EVP_PKEY_CTX* ctx = priv ? ossl.priv : ossl.pub;
            benchmark::RegisterBenchmark((op + "openssl/" + b).c_str(), [&key, priv, ctx](benchmark::State& s) {
                paired(s, key, priv, openSslCall, ctx);
            })->Unit(benchmark::kMicrosecond);
            if (bits == 1024)
                benchmark::RegisterBenchmark((op + "libtommath/" + b).c_str(), [&key, priv](benchmark::State& s) {
                    paired(s, key, priv, tommathCall, const_cast<RsaKey*>(&key));
                })->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (OpenSslPeer& p : peers) {
        EVP_PKEY_CTX_free(p.priv);
        EVP_PKEY_CTX_free(p.pub);
        EVP_PKEY_free(p.key);
    }
    return 0;
}

// The RSA primitive and key generation beside their peers in the same run:
//   - the private operation (blinded, result checked) against a bare CRT
//     exponentiation on libtommath, and the public operation against a bare
//     exponentiation, paired on alternating calls (1024, 2048 and 4096 bits,
//     fixed keys); the ratio is the peer's time over ours (1.00 = as fast);
//   - key generation against OpenSSL's EVP_PKEY_generate at 2048 and 4096
//     bits, one key per repetition, --keygen_keys=N keys a side (15 when not
//     given); the ratio is our median over OpenSSL's.
// Keys: tests/data/rsa/keys.txt (k1024, k2048) and bench/data/rsa4096.txt.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <tommath.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchKeys.h"
#include "bench/BenchPaired.h"
#include "rsa/RsaKeyGen.h"

namespace {

// The peer: the same work on libtommath's own calls, without blinding, check
// or wiping: bytes in, CRT exponentiation and recombination (or the plain
// public power), bytes out.
bool tommathCall(void* peer, const bench::Bytes& in, bool priv, bench::Bytes& out) {
    const RsaKey& k = *static_cast<const RsaKey*>(peer);
    ::mp_int x, a, b;
    if (mp_init_multi(&x, &a, &b, nullptr) != MP_OKAY) return false;
    bool ok = ::mp_from_ubin(&x, in.data(), in.size()) == MP_OKAY;
    if (priv) {
        ok = ok && ::mp_exptmod(&x, k.dP.raw(), k.p.raw(), &a) == MP_OKAY &&
             ::mp_exptmod(&x, k.dQ.raw(), k.q.raw(), &b) == MP_OKAY && ::mp_sub(&a, &b, &x) == MP_OKAY &&
             ::mp_mulmod(&x, k.qP.raw(), k.p.raw(), &x) == MP_OKAY && ::mp_mul(&x, k.q.raw(), &x) == MP_OKAY &&
             ::mp_add(&x, &b, &x) == MP_OKAY;
    } else {
        ok = ok && ::mp_exptmod(&x, k.e.raw(), k.N.raw(), &a) == MP_OKAY && ::mp_copy(&a, &x) == MP_OKAY;
    }
    const size_t lead = ok ? out.size() - ::mp_ubin_size(&x) : 0;
    size_t written = 0;
    ok = ok && ::mp_to_ubin(&x, out.data() + lead, out.size() - lead, &written) == MP_OKAY;
    mp_clear_multi(&x, &a, &b, nullptr);
    return ok;
}

void keyGenOurs(benchmark::State& state, int bits) {
    for (auto _ : state) {
        RsaKey k;
        if (!RSA_makeKey(bits / 8, 65537, k)) state.SkipWithError("RSA_makeKey failed");
        benchmark::DoNotOptimize(k.N.raw());
    }
}

void keyGenOpenSsl(benchmark::State& state, int bits) {
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* pkey = nullptr;
        if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) <= 0 ||
            EVP_PKEY_generate(ctx, &pkey) <= 0)
            state.SkipWithError("OpenSSL key generation failed");
        EVP_PKEY_free(pkey);
        EVP_PKEY_CTX_free(ctx);
    }
}

// Prints the usual table, then the paired ratios (median over repetitions)
// and our key generation median over OpenSSL's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median) continue;
            const std::string name = r.run_name.function_name;
            auto it = r.counters.find("ratio");
            if (it != r.counters.end()) m_ratios[name] = it->second.value;
            m_medians[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nPeer time over ours, paired calls (>= 1.00: we are as fast):\n");
        for (const auto& [name, ratio] : m_ratios) std::printf("  %-28s %.3f\n", name.c_str(), ratio);
        std::printf("\nKey generation, our median over OpenSSL's (<= 1.00: we are faster):\n");
        for (int bits : {2048, 4096}) {
            const std::string ours = "KeyGen/pelmora/" + std::to_string(bits);
            const std::string peer = "KeyGen/openssl/" + std::to_string(bits);
            if (m_medians.count(ours) && m_medians.count(peer))
                std::printf("  %-28s %.3f  (%.3f s vs %.3f s)\n", ("KeyGen/" + std::to_string(bits)).c_str(),
                            m_medians[ours] / m_medians[peer], m_medians[ours], m_medians[peer]);
        }
    }

private:
    std::map<std::string, double> m_ratios;
    std::map<std::string, double> m_medians;
};

// keygenKeys takes --keygen_keys=N out of the arguments: the keys each side
// generates per size (15 when not given).
int keygenKeys(int& argc, char** argv) {
    static const char kFlag[] = "--keygen_keys=";
    int keys = 15;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
            keys = std::atoi(argv[i] + sizeof kFlag - 1);
            if (keys < 1) {
                std::fprintf(stderr, "--keygen_keys wants a count of at least 1\n");
                std::exit(1);
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = keygenKeys(argc, argv);
    static std::vector<RsaKey> fixed;
    fixed.reserve(3);
    for (int bits : {1024, 2048, 4096}) {
        const RsaKey& key = fixed.emplace_back(bench::loadKey(bench::keyName(bits)));
        const std::string b = std::to_string(bits);
        for (bool priv : {true, false}) {
            benchmark::RegisterBenchmark(((priv ? "Private/paired/" : "Public/paired/") + b).c_str(),
                                         [&key, priv](benchmark::State& s) {
                                             bench::paired(s, key, priv, tommathCall,
                                                           const_cast<RsaKey*>(&key));
                                         })
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (int bits : {2048, 4096}) {
        const std::string b = std::to_string(bits);
        benchmark::RegisterBenchmark(("KeyGen/pelmora/" + b).c_str(),
                                     [bits](benchmark::State& s) { keyGenOurs(s, bits); })
            ->Iterations(1)
            ->Repetitions(keys)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("KeyGen/openssl/" + b).c_str(),
                                     [bits](benchmark::State& s) { keyGenOpenSsl(s, bits); })
            ->Iterations(1)
            ->Repetitions(keys)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

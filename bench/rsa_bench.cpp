// The RSA primitive and key generation beside their peers in the same run:
//   - the private operation (blinded, result checked) against a bare CRT
//     exponentiation on libtommath, and the public operation against a bare
//     exponentiation, paired on alternating calls (2048 and 4096 bits, fixed
//     keys); the ratio is the peer's time over ours (1.00 = as fast);
//   - key generation against OpenSSL's EVP_PKEY_generate at 2048 and 4096
//     bits, one key per repetition; the ratio is our median over OpenSSL's.
// Keys: tests/data/rsa/keys.txt (k2048) and bench/data/rsa4096.txt.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/BigInt.h"
#include "log/LogBase.h"
#include "rsa/RsaKey.h"
#include "rsa/RsaKeyGen.h"
#include "rsa/RsaPrimitive.h"
#include "text/DataBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string sourceDir() {
    const std::string f = __FILE__;
    return f.substr(0, f.find_last_of('/'));
}

void setHex(pm::mp_int& v, const std::string& hex) {
    std::string h = hex.size() % 2 ? "0" + hex : hex;
    std::vector<unsigned char> b;
    for (size_t i = 0; i < h.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoul(h.substr(i, 2), nullptr, 16)));
    if (!mp_read_unsigned_bin(&v, b.data(), static_cast<uint32_t>(b.size()))) std::abort();
}

RsaKey loadKey(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, w;
        words >> kind;
        if (kind != name) continue;
        std::map<std::string, std::string> f;
        while (words >> w) f[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
        RsaKey key;
        setHex(key.N, f["N"]);
        setHex(key.e, f["e"]);
        setHex(key.d, f["d"]);
        setHex(key.p, f["p"]);
        setHex(key.q, f["q"]);
        setHex(key.dP, f["dP"]);
        setHex(key.dQ, f["dQ"]);
        setHex(key.qP, f["qP"]);
        key.type = RsaKeyPrivate;
        return key;
    }
    std::fprintf(stderr, "no key %s in %s\n", name.c_str(), path.c_str());
    std::abort();
}

const RsaKey& key(int bits) {
    static const RsaKey k2048 = loadKey(sourceDir() + "/../tests/data/rsa/keys.txt", "k2048");
    static const RsaKey k4096 = loadKey(sourceDir() + "/data/rsa4096.txt", "k4096");
    return bits == 4096 ? k4096 : k2048;
}

std::vector<unsigned char> inputBlock(const RsaKey& k) {
    std::vector<unsigned char> b(mp_unsigned_bin_size(&k.N));
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 131 + 7);
    b[0] = 0;
    return b;
}

// The peer: the same work on libtommath's own calls, without blinding, check
// or wiping: bytes in, CRT exponentiation and recombination, bytes out.
bool bareTommath(const std::vector<unsigned char>& in, const RsaKey& k, bool priv, std::vector<unsigned char>& out) {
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
    size_t written = 0;
    out.assign(in.size(), 0);
    ok = ok && ::mp_to_ubin(&x, out.data(), out.size(), &written) == MP_OKAY;
    mp_clear_multi(&x, &a, &b, nullptr);
    return ok;
}

void primitivePaired(benchmark::State& state, int bits, bool priv) {
    const RsaKey& k = key(bits);
    const std::vector<unsigned char> in = inputBlock(k);
    LogNull log;
    Clock::duration mine{}, theirs{};
    for (auto _ : state) {
        DataBuffer out;
        auto t0 = Clock::now();
        if (!RSA_exptmod(in.data(), static_cast<uint32_t>(in.size()), priv ? RsaKeyPrivate : RsaKeyPublic, k, out, log))
            state.SkipWithError("RSA_exptmod failed");
        auto t1 = Clock::now();
        std::vector<unsigned char> peer;
        if (!bareTommath(in, k, priv, peer)) state.SkipWithError("libtommath failed");
        auto t2 = Clock::now();
        mine += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(out.getData());
        benchmark::DoNotOptimize(peer.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(mine).count() / n;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(theirs).count() / n;
    state.counters["ratio"] = static_cast<double>(theirs.count()) / static_cast<double>(mine.count());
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

}  // namespace

int main(int argc, char** argv) {
    for (int bits : {2048, 4096}) {
        const std::string b = std::to_string(bits);
        for (bool priv : {true, false}) {
            benchmark::RegisterBenchmark(((priv ? "Private/paired/" : "Public/paired/") + b).c_str(),
                                         [bits, priv](benchmark::State& s) { primitivePaired(s, bits, priv); })
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (int bits : {2048, 4096}) {
        const std::string b = std::to_string(bits);
        benchmark::RegisterBenchmark(("KeyGen/pelmora/" + b).c_str(), [bits](benchmark::State& s) { keyGenOurs(s, bits); })
            ->Iterations(1)
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("KeyGen/openssl/" + b).c_str(),
                                     [bits](benchmark::State& s) { keyGenOpenSsl(s, bits); })
            ->Iterations(1)
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// label: interop
// The Wycheproof RSA vectors (tests/data/rsa/wycheproof/, converted from the
// project's JSON) through the engine: every case runs. A case the engine
// decides differently from the vector's result is listed below with the
// reason; an unlisted difference, or a listed case that no longer differs,
// fails the test.
#include <gtest/gtest.h>

#include <set>

#include "crypto/HashRegistry.h"
#include "rsa/RsaBlock.h"
#include "rsa/RsaSignature.h"
#include "tests/rsa/RsaTestSupport.h"

using namespace rsatest;

namespace {

struct Exception {
    const char* file;
    int tcId;
    bool accepted;  // what the engine does with the case
    const char* reason;
};

// Cases the engine decides against (or, for "acceptable" ones, one way of)
// the vector's result.
#define EMPTY "an empty ciphertext is zero blocks: success with an empty message"
#define TYPE_ONE \
    "v1.5 decryption takes a type 1 block (0xFF padding), which data encrypted with a private key elsewhere uses"
#define OTHER_HASH "the DigestInfo names another known hash but carries this digest; which hash it names is not checked"
const Exception kExceptions[] = {
    {"rsa_oaep_2048_sha1_mgf1sha1_test", 29, true, EMPTY},
    {"rsa_oaep_2048_sha256_mgf1sha256_test", 29, true, EMPTY},
    {"rsa_oaep_2048_sha384_mgf1sha384_test", 28, true, EMPTY},
    {"rsa_oaep_2048_sha512_mgf1sha512_test", 29, true, EMPTY},

    {"rsa_pkcs1_2048_test", 1, false,
     "a message of length 0 puts the separator in the last byte, which the v1.5 decoder rejects"},
    {"rsa_pkcs1_2048_test", 18, true, TYPE_ONE},
    {"rsa_pkcs1_2048_test", 22, true, TYPE_ONE},
    {"rsa_pkcs1_2048_test", 32, true, EMPTY},

    {"rsa_signature_2048_sha256_test", 8, true, "acceptable: a DigestInfo without the NULL parameters is accepted"},
    {"rsa_signature_2048_sha256_test", 147, true, OTHER_HASH " (SHA-1)"},
    {"rsa_signature_2048_sha256_test", 215, true, OTHER_HASH " (MD5)"},
    {"rsa_signature_2048_sha256_test", 220, true, OTHER_HASH " (SHA-384)"},
    {"rsa_signature_2048_sha256_test", 222, true, OTHER_HASH " (SHA-512)"},
    {"rsa_signature_3072_sha384_test", 8, true, "acceptable: a DigestInfo without the NULL parameters is accepted"},
    {"rsa_signature_3072_sha384_test", 147, true, OTHER_HASH " (SHA-1)"},
    {"rsa_signature_3072_sha384_test", 148, true, OTHER_HASH " (SHA-256)"},
    {"rsa_signature_3072_sha384_test", 217, true, OTHER_HASH " (MD5)"},
    {"rsa_signature_3072_sha384_test", 223, true, OTHER_HASH " (SHA-512)"},
    {"rsa_signature_2048_sha512_test", 8, true, "acceptable: a DigestInfo without the NULL parameters is accepted"},
    {"rsa_signature_2048_sha512_test", 147, true, OTHER_HASH " (SHA-1)"},
    {"rsa_signature_2048_sha512_test", 148, true, OTHER_HASH " (SHA-256)"},
    {"rsa_signature_2048_sha512_test", 216, true, OTHER_HASH " (MD5)"},
    {"rsa_signature_2048_sha512_test", 222, true, OTHER_HASH " (SHA-384)"},
};

struct Outcome {
    std::set<std::pair<int, bool>> differing;  // (tcId, accepted)
    int cases = 0;
};

void check(const std::string& file, const Outcome& outcome) {
    std::set<std::pair<int, bool>> listed;
    for (const auto& e : kExceptions)
        if (file == e.file) listed.insert({e.tcId, e.accepted});
    for (const auto& d : outcome.differing)
        EXPECT_TRUE(listed.count(d)) << file << " tcId " << d.first << " is " << (d.second ? "accepted" : "rejected")
                                     << " against the vector, and not listed";
    for (const auto& l : listed)
        EXPECT_TRUE(outcome.differing.count(l)) << file << " tcId " << l.first << " is listed but now decided as the vector says";
    EXPECT_GT(outcome.cases, 0) << file;
}

// record: |accepted| against the vector's result; "acceptable" cases always
// count as differing, so each one is listed with what the engine does.
void record(Outcome& o, const VecCase& c, bool accepted) {
    ++o.cases;
    const std::string& r = c.result();
    if (r == "acceptable" || (r == "valid") != accepted) o.differing.insert({c.tcId(), accepted});
}

const std::vector<std::string> kPrivateKey = {"sha", "N", "e", "d", "p", "q", "dP", "dQ", "qP"};
const std::vector<std::string> kPublicKey = {"sha", "sLen", "N", "e"};

void runDecryption(const std::string& file, int padding) {
    Outcome o;
    RsaKey key;
    std::string keyN;
    for (const VecCase& c : readVec(file, kPrivateKey, {"tcId", "result", "flags", "msg", "ct", "label"})) {
        if (c.group.at("N") != keyN) {
            keyFromFields(c.group, key);
            keyN = c.group.at("N");
        }
        const int32_t hash = padding == RsaPadOaep ? hashNameToId(c.group.at("sha").c_str()) : kHashSha1;
        const Bytes ct = c.hex("ct");
        const Bytes label = c.fields.count("label") ? c.hex("label") : Bytes();
        DataBuffer out;
        LogNull log;
        const bool ok = RSA_decrypt(ct.data(), static_cast<uint32_t>(ct.size()), label.empty() ? nullptr : label.data(),
                                    static_cast<uint32_t>(label.size()), hash, padding, key, RsaKeyPrivate, true,
                                    nullptr, out, log);
        if (ok && c.result() == "valid") {
            EXPECT_EQ(toHex(out), c.fields.at("msg")) << file << " tcId " << c.tcId();
        }
        record(o, c, ok);
    }
    check(file, o);
}

void runSignatureGeneration(const std::string& file) {
    Outcome o;
    for (const VecCase& c : readVec(file, kPrivateKey, {"tcId", "result", "flags", "msg", "sig"})) {
        RsaKey key;
        keyFromFields(c.group, key);
        const int32_t hash = hashNameToId(c.group.at("sha").c_str());
        const Bytes msg = c.hex("msg");
        DataBuffer digest, sig;
        ASSERT_TRUE(hashDigest(msg.data(), msg.size(), hash, digest));
        RecordingLog log;
        const bool signedOk = RSA_sign(digest.getData(), digest.getSize(), RsaPadV15, hash, 0, key, RsaKeyPrivate,
                                       sig, log);
        bool valid = false;
        const Bytes expected = c.hex("sig");
        LogNull quiet;
        const bool verified = RSA_verify(expected.data(), static_cast<uint32_t>(expected.size()), digest.getData(),
                                         digest.getSize(), RsaPadV15, hash, 0, valid, key, RsaKeyPublic, quiet);
        EXPECT_TRUE(verified && valid) << file << " tcId " << c.tcId();
        if (hash == kHashSha1) {
            // v1.5 is deterministic: the signature must be the vector's, byte for byte.
            EXPECT_TRUE(signedOk) << log.text();
            EXPECT_EQ(toHex(sig), c.fields.at("sig")) << file << " tcId " << c.tcId();
        } else {
            // No DigestInfo identifier for the SHA-2 family when signing.
            EXPECT_FALSE(signedOk);
            EXPECT_TRUE(log.has("error: No OID available for selected hash algorithm"));
        }
        // Generation vectors are all valid or acceptable (weak hash, small
        // key): the check is the comparison above.
        ++o.cases;
    }
    EXPECT_GT(o.cases, 0);
}

void runVerification(const std::string& file, int padding) {
    Outcome o;
    RsaKey key;
    std::string keyN;
    for (const VecCase& c : readVec(file, kPublicKey, {"tcId", "result", "flags", "msg", "sig"})) {
        if (c.group.at("N") != keyN) {
            keyFromFields(c.group, key);
            keyN = c.group.at("N");
        }
        const int32_t hash = hashNameToId(c.group.at("sha").c_str());
        const int salt = c.group.count("sLen") ? std::stoi(c.group.at("sLen")) : 0;
        const Bytes msg = c.hex("msg");
        const Bytes sig = c.hex("sig");
        DataBuffer digest;
        ASSERT_TRUE(hashDigest(msg.data(), msg.size(), hash, digest));
        bool valid = false;
        LogNull log;
        const bool ok = RSA_verify(sig.data(), static_cast<uint32_t>(sig.size()), digest.getData(), digest.getSize(),
                                   padding, hash, salt, valid, key, RsaKeyPublic, log);
        record(o, c, ok && valid);
    }
    check(file, o);
}

}  // namespace

TEST(Wycheproof, OaepDecryption) {
    for (const char* f : {"rsa_oaep_2048_sha1_mgf1sha1_test", "rsa_oaep_2048_sha256_mgf1sha256_test",
                          "rsa_oaep_2048_sha384_mgf1sha384_test", "rsa_oaep_2048_sha512_mgf1sha512_test"})
        runDecryption(f, RsaPadOaep);
}

TEST(Wycheproof, V15Decryption) { runDecryption("rsa_pkcs1_2048_test", RsaPadV15); }

TEST(Wycheproof, V15SignatureGeneration) {
    runSignatureGeneration("rsa_pkcs1_1024_sig_gen_test");
    runSignatureGeneration("rsa_pkcs1_2048_sig_gen_test");
}

TEST(Wycheproof, PssVerification) {
    for (const char* f : {"rsa_pss_2048_sha1_mgf1_20_test", "rsa_pss_2048_sha256_mgf1_0_test",
                          "rsa_pss_2048_sha384_mgf1_48_test", "rsa_pss_4096_sha512_mgf1_64_test"})
        runVerification(f, RsaPadPss);
}

TEST(Wycheproof, V15Verification) {
    for (const char* f : {"rsa_signature_2048_sha256_test", "rsa_signature_3072_sha384_test",
                          "rsa_signature_2048_sha512_test"})
        runVerification(f, RsaPadV15);
}

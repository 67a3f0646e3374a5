// label: component
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/component/ComponentTestSupport.h"

using namespace comptest;

namespace {

const std::string kData = "signed data";

class Signatures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rsa.importKey("mono-1024.private.xml")); }

    std::string sign(const char* hash, const std::string& data = kData) {
        DataBuffer in, sig;
        fill(in, data);
        XString h = xs(hash);
        EXPECT_TRUE(rsa.SignBytes(in, h, sig)) << rsa.text();
        return str(sig);
    }
    bool verify(const char* hash, const std::string& sig, const std::string& data = kData) {
        DataBuffer in, s;
        fill(in, data);
        fill(s, sig);
        XString h = xs(hash);
        return rsa.VerifyBytes(in, h, s);
    }
    Component rsa;
};

TEST_F(Signatures, LogsOfASuccessAndAFailure) {
    rsa.put_LittleEndian(false);
    const std::string sig = sign("sha1");
    EXPECT_EQ(rsa.text(), frame("SignBytes") +
                              "    HashAlgorithm: sha1\r\n"
                              "    RSA_sign:\r\n"
                              "      KeyType: Private\r\n"
                              "      HashInSize: 20\r\n"
                              "      Padding: PKCS v1.5\r\n"
                              "      dbPaddedSize: 128\r\n"
                              "      dbOutSize: 128\r\n"
                              "    Success.\r\n");
    rsa.put_LittleEndian(true);
    const std::string reversed = sign("sha1");
    EXPECT_NE(rsa.text().find("      dbOutSize: 128\r\n    Reversing byte order of output..\r\n    Success.\r\n"),
              std::string::npos)
        << rsa.text();

    EXPECT_TRUE(verify("sha1", sig));
    EXPECT_EQ(rsa.text(), frame("VerifyBytes") +
                              "    HashAlgorithm: sha1\r\n"
                              "    DataSize: 11\r\n"
                              "    SignatureSize: 128\r\n"
                              "    HashSize: 20\r\n"
                              "    RSA_verify:\r\n"
                              "      KeyType: Public\r\n"
                              "      HashInSize: 20\r\n"
                              "      Padding: PKCS v1.5\r\n"
                              "    Success.\r\n");

    // A verdict of invalid is final: no retry with the other padding.
    EXPECT_FALSE(verify("sha1", sig, "other data"));
    EXPECT_EQ(rsa.text(), frame("VerifyBytes") +
                              "    HashAlgorithm: sha1\r\n"
                              "    DataSize: 10\r\n"
                              "    SignatureSize: 128\r\n"
                              "    HashSize: 20\r\n"
                              "    RSA_verify:\r\n"
                              "      KeyType: Public\r\n"
                              "      HashInSize: 20\r\n"
                              "      Padding: PKCS v1.5\r\n"
                              "      Hashes do not match!\r\n"
                              "    Failed.\r\n");
    EXPECT_NE(rsa.xml().find("<info>Failed.</info>\r\n</VerifyBytes>"), std::string::npos);
}

TEST(SignaturesWithoutKey, SigningFailsWithHints) {
    Component rsa;
    DataBuffer in, sig;
    fill(in, kData);
    fill(sig, "sentinel");
    XString h = xs("SHA-1");
    EXPECT_FALSE(rsa.SignBytes(in, h, sig));
    EXPECT_EQ(sig.getSize(), 0u);
    EXPECT_EQ(rsa.text(), frame("SignBytes") +
                              "    HashAlgorithm: SHA-1\r\n"
                              "    No signature key.\r\n"
                              "    Hint (if key is generated): GenerateSignatureKey instead of GenerateKey\r\n"
                              "    Hint (if key is imported): Call ImportPrivateKey with 2nd arg = false to "
                              "indicate the signature key.\r\n"
                              "    Failed.\r\n");
    const std::string xml = rsa.xml();
    EXPECT_NE(xml.find("<error>No signature key.</error>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<info>Failed.</info>"), std::string::npos) << xml;

    XString s = xs("text"), out = xs("sentinel");
    EXPECT_FALSE(rsa.SignString(s, h, sig));
    EXPECT_FALSE(rsa.SignBytesENC(in, h, out));
    EXPECT_EQ(str(out), "");
    out = xs("sentinel");
    EXPECT_FALSE(rsa.SignStringENC(s, h, out));
    EXPECT_EQ(str(out), "");
    EXPECT_NE(rsa.text().find("    No signature key.\r\n"), std::string::npos);
}

// Without a key verification fails under both paddings.
TEST(SignaturesWithoutKey, VerificationTriesBothPaddings) {
    Component rsa;
    DataBuffer in, sig;
    fill(in, kData);
    fill(sig, std::string(128, 'x'));
    XString h = xs("sha1");
    EXPECT_FALSE(rsa.VerifyBytes(in, h, sig));
    const std::string text = rsa.text();
    EXPECT_NE(text.find("    Retry with PSS padding...\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 13), "    Failed.\r\n");
}

TEST(SignaturesPublicKey, SigningNeedsThePrivateKey) {
    Component rsa;
    XString pub = xs(keyText("mono-1024.public.xml"));
    ASSERT_TRUE(rsa.ImportPublicKey(pub));
    DataBuffer in, sig;
    fill(in, kData);
    XString h = xs("sha1");
    EXPECT_FALSE(rsa.SignBytes(in, h, sig));
    const std::string text = rsa.text();
    EXPECT_EQ(text.find("No signature key."), std::string::npos);
    EXPECT_NE(text.find("Private key required, but not provided"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 13), "    Failed.\r\n");
}

// v1.5 is deterministic: LittleEndian reverses the bytes end to end, and
// verification takes either order whatever LittleEndian says.
TEST_F(Signatures, LittleEndianReversesTheSignature) {
    for (const char* hash : {"sha1", "md5", "md2"}) {
        SCOPED_TRACE(hash);
        rsa.put_LittleEndian(false);
        const std::string bigEndian = sign(hash);
        rsa.put_LittleEndian(true);
        const std::string little = sign(hash);
        ASSERT_EQ(little.size(), 128u);
        EXPECT_EQ(little, std::string(bigEndian.rbegin(), bigEndian.rend()));
        for (bool le : {false, true}) {
            rsa.put_LittleEndian(le);
            EXPECT_TRUE(verify(hash, little));
            EXPECT_TRUE(verify(hash, bigEndian));
        }
    }
}

TEST_F(Signatures, PaddingAndHashes) {
    struct Case {
        bool pss;
        const char* hash;
        bool signs;
    };
    const Case cases[] = {
        {false, "sha1", true},    {false, "md5", true},     {false, "md2", true},
        {false, "sha256", false}, {false, "sha384", false}, {false, "sha512", false},
        {true, "sha1", true},     {true, "md5", true},      {true, "md2", true},
        {true, "sha256", true},   {true, "SHA-384", true},  {true, "sha512", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hash) + (c.pss ? " pss" : " v1.5"));
        rsa.put_OaepPadding(c.pss);
        DataBuffer in, sig;
        fill(in, kData);
        XString h = xs(c.hash);
        EXPECT_EQ(rsa.SignBytes(in, h, sig), c.signs);
        if (!c.signs) {
            EXPECT_NE(rsa.text().find("No OID available for selected hash algorithm"), std::string::npos);
            EXPECT_EQ(rsa.text().substr(rsa.text().size() - 13), "    Failed.\r\n");
            continue;
        }
        EXPECT_NE(rsa.text().find(c.pss ? "Padding: PSS" : "Padding: PKCS v1.5"), std::string::npos);
        EXPECT_TRUE(verify(c.hash, str(sig)));
        EXPECT_FALSE(verify(c.hash, str(sig), kData + "."));
        std::string tampered = str(sig);
        tampered[60] ^= 0x10;
        EXPECT_FALSE(verify(c.hash, tampered));
    }
}

// A signature that cannot be read with the chosen padding is tried with the
// other one.
TEST_F(Signatures, VerificationRetriesTheOtherPadding) {
    rsa.put_OaepPadding(true);
    const std::string pss = sign("sha256");
    rsa.put_OaepPadding(false);
    const std::string v15 = sign("sha1");

    EXPECT_TRUE(verify("sha256", pss));
    EXPECT_NE(rsa.text().find("    Retry with PSS padding...\r\n"), std::string::npos) << rsa.text();
    rsa.put_OaepPadding(true);
    EXPECT_TRUE(verify("sha1", v15));
    EXPECT_NE(rsa.text().find("    Retry with PKCS v1.5 padding...\r\n"), std::string::npos) << rsa.text();
    // Under its own padding a signature needs no retry.
    EXPECT_TRUE(verify("sha256", pss));
    EXPECT_EQ(rsa.text().find("Retry with P"), std::string::npos);
    // A signature over other data fails under both.
    EXPECT_FALSE(verify("sha1", v15, "other"));
}

TEST_F(Signatures, UnknownHashNameMeansSha1) {
    rsa.put_LittleEndian(false);
    const std::string sha1 = sign("SHA-1");
    EXPECT_EQ(sign("no such hash"), sha1);
    EXPECT_NE(rsa.text().find("    HashAlgorithm: no such hash\r\n"), std::string::npos);
    EXPECT_EQ(sign(""), sha1);
    // The log is UTF-8 and shows the name as written.
    EXPECT_EQ(sign("sha\xC3\xA9"), sha1);
    EXPECT_NE(rsa.text().find("    HashAlgorithm: sha\xC3\xA9\r\n"), std::string::npos) << rsa.text();
    EXPECT_TRUE(verify("whatever", sha1));
    EXPECT_NE(rsa.text().find("    HashSize: 20\r\n"), std::string::npos);
    EXPECT_NE(rsa.text().find("    HashAlgorithm: whatever\r\n"), std::string::npos);
}

// The shapes agree: a string signs as its bytes in Charset, and the ENC
// shapes carry the same bytes as text.
TEST_F(Signatures, EveryShapeAgrees) {
    rsa.charset("utf-8");
    rsa.mode("hex");
    const std::string text = "gr\xC3\xBC\xC3\x9F" "e";
    const std::string bytes = sign("md5", text);
    XString h = xs("md5"), s = xs(text), enc;
    DataBuffer in, sig;
    fill(in, text);

    ASSERT_TRUE(rsa.SignString(s, h, sig));
    EXPECT_EQ(str(sig), bytes);
    ASSERT_TRUE(rsa.SignBytesENC(in, h, enc));
    EXPECT_EQ(unhex(str(enc)), bytes);
    EXPECT_EQ(str(enc).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    ASSERT_TRUE(rsa.SignStringENC(s, h, enc));
    EXPECT_EQ(unhex(str(enc)), bytes);

    EXPECT_TRUE(rsa.VerifyString(s, h, sig));
    EXPECT_TRUE(rsa.VerifyBytesENC(in, h, enc));
    EXPECT_TRUE(rsa.VerifyStringENC(s, h, enc));

    // The string in another charset is other data.
    rsa.charset("windows-1252");
    EXPECT_FALSE(rsa.VerifyString(s, h, sig));
    EXPECT_FALSE(rsa.VerifyStringENC(s, h, enc));
    // A text that is not hex gives no signature.
    XString junk = xs("not hex");
    EXPECT_FALSE(rsa.VerifyBytesENC(in, h, junk));
}

// Signatures whose quoted-printable text begins or ends with what the decoder's
// trim would take (found by tools/qp-edge-fixtures.py).
TEST_F(Signatures, QuotedPrintableTextWithWhiteSpaceAtTheEndsVerifies) {
    struct Case {
        const char* data;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {"signed data 1176", "=20", ""},
        {"signed data 127", "=09", ""},
        {"signed data 1714", "=0D=0A", ""},
        {"signed data 65418", "", "=0D=0A"},
    };
    rsa.mode("qp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        XString h = xs("sha1"), enc;
        DataBuffer in;
        fill(in, c.data);
        ASSERT_TRUE(rsa.SignBytesENC(in, h, enc));
        const std::string text = str(enc);
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        ASSERT_GE(text.size(), std::strlen(c.suffix));
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.suffix)), c.suffix) << text;
        EXPECT_TRUE(rsa.VerifyBytesENC(in, h, enc)) << rsa.text();
    }
}

TEST_F(Signatures, UnknownEncodingModeFails) {
    rsa.mode("nonsense");
    const std::string unknown = "    Unknown encoding mode\r\n    EncodingMode: nonsense\r\n    Failed.\r\n";
    XString h = xs("sha1"), s = xs(kData), out = xs("sentinel");
    DataBuffer in;
    fill(in, kData);
    EXPECT_FALSE(rsa.SignBytesENC(in, h, out));
    EXPECT_EQ(str(out), "");
    EXPECT_EQ(rsa.text(), frame("SignBytesENC") + "    HashAlgorithm: sha1\r\n" + unknown);
    out = xs("sentinel");
    EXPECT_FALSE(rsa.SignStringENC(s, h, out));
    EXPECT_EQ(str(out), "");
    EXPECT_EQ(rsa.text(), frame("SignStringENC") + "    HashAlgorithm: sha1\r\n" + unknown);

    rsa.mode("base64");
    XString sig;
    ASSERT_TRUE(rsa.SignBytesENC(in, h, sig));
    ASSERT_TRUE(rsa.VerifyBytesENC(in, h, sig));
    rsa.mode("nonsense");
    EXPECT_FALSE(rsa.VerifyBytesENC(in, h, sig));
    EXPECT_EQ(rsa.text(), frame("VerifyBytesENC") + "    HashAlgorithm: sha1\r\n" + unknown);
    EXPECT_FALSE(rsa.VerifyStringENC(s, h, sig));
    EXPECT_EQ(rsa.text(), frame("VerifyStringENC") + "    HashAlgorithm: sha1\r\n" + unknown);
}

TEST_F(Signatures, TheMethodsChangeNoSetting) {
    rsa.put_OaepPadding(true);
    rsa.put_LittleEndian(false);
    rsa.mode("url");
    rsa.charset("utf-8");
    const std::string key = rsa.exportPrivate();
    XString h = xs("sha1"), s = xs("x"), out;
    DataBuffer in, sig;
    fill(in, "x");
    ASSERT_TRUE(rsa.SignStringENC(s, h, out));
    EXPECT_TRUE(rsa.VerifyStringENC(s, h, out));
    ASSERT_TRUE(rsa.EncryptStringENC(s, false, out));
    EXPECT_TRUE(rsa.get_OaepPadding());
    EXPECT_FALSE(rsa.get_LittleEndian());
    XString v;
    rsa.get_EncodingMode(v);
    EXPECT_EQ(str(v), "url");
    rsa.get_Charset(v);
    EXPECT_EQ(str(v), "utf-8");
    EXPECT_EQ(rsa.exportPrivate(), key);
}

}  // namespace

// label: component
#include <gtest/gtest.h>

#include <functional>

#include "text/ContentCoding.h"
#include "text/StringBuffer.h"
#include "tests/component/ComponentTestSupport.h"

using namespace comptest;

namespace {

const std::string kMessage = "0123456789";

class Encryption : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rsa.importKey("mono-1024.private.xml")); }
    Component rsa;
};

// Every shape round-trips with either padding, either byte order and either
// half of the key encrypting.
TEST_F(Encryption, EveryShapeRoundTrips) {
    for (bool oaep : {false, true}) {
        for (bool littleEndian : {true, false}) {
            for (bool encryptPrivate : {false, true}) {
                SCOPED_TRACE(testing::Message() << "oaep " << oaep << " littleEndian " << littleEndian
                                                << " encryptPrivate " << encryptPrivate);
                rsa.put_OaepPadding(oaep);
                rsa.put_LittleEndian(littleEndian);
                const bool dec = !encryptPrivate;

                DataBuffer in, cipher, back;
                fill(in, kMessage);
                ASSERT_TRUE(rsa.EncryptBytes(in, encryptPrivate, cipher)) << rsa.text();
                EXPECT_EQ(cipher.getSize(), 128u);
                ASSERT_TRUE(rsa.DecryptBytes(cipher, dec, back)) << rsa.text();
                EXPECT_EQ(str(back), kMessage);

                XString s = xs("caf\xC3\xA9 \xE2\x82\xAC"), sOut;
                ASSERT_TRUE(rsa.EncryptString(s, encryptPrivate, cipher));
                ASSERT_TRUE(rsa.DecryptString(cipher, dec, sOut)) << rsa.text();
                EXPECT_EQ(str(sOut), "caf\xC3\xA9 \xE2\x82\xAC");

                XString enc;
                ASSERT_TRUE(rsa.EncryptBytesENC(in, encryptPrivate, enc));
                DataBuffer raw;
                EXPECT_TRUE(ContentCoding::decodeBase64(enc.getUtf8(),
                                                        static_cast<uint32_t>(enc.getUtf8Sb().getSize()), raw));
                EXPECT_EQ(raw.getSize(), 128u);
                ASSERT_TRUE(rsa.DecryptBytesENC(enc, dec, back)) << rsa.text();
                EXPECT_EQ(str(back), kMessage);

                ASSERT_TRUE(rsa.EncryptStringENC(s, encryptPrivate, enc));
                ASSERT_TRUE(rsa.DecryptStringENC(enc, dec, sOut)) << rsa.text();
                EXPECT_EQ(str(sOut), "caf\xC3\xA9 \xE2\x82\xAC");

                // The bytes of one shape are the bytes of the others.
                ASSERT_TRUE(rsa.DecryptBytesENC(enc, dec, back));
                EXPECT_EQ(str(back), "caf\xE9 \x80");
            }
        }
    }
}

// The other half of the key, or the other byte order, does not give the
// message back (the v1.5 decoder may still pass the block as some text).
TEST_F(Encryption, DecryptionNeedsTheMatchingSettings) {
    for (int i = 0; i < 20; ++i) {
        DataBuffer in, cipher, back;
        fill(in, kMessage);
        ASSERT_TRUE(rsa.EncryptBytes(in, false, cipher));
        rsa.DecryptBytes(cipher, false, back);
        EXPECT_NE(str(back), kMessage);
        rsa.put_LittleEndian(false);
        rsa.DecryptBytes(cipher, true, back);
        EXPECT_NE(str(back), kMessage);
        rsa.put_LittleEndian(true);
        EXPECT_TRUE(rsa.DecryptBytes(cipher, true, back));
        EXPECT_EQ(str(back), kMessage);
    }
}

TEST_F(Encryption, LongInputTakesSeveralBlocks) {
    struct Case {
        bool oaep;
        size_t length;
        uint32_t cipherSize;
    };
    // 117 message bytes per v1.5 block, 86 per OAEP block.
    const Case cases[] = {{false, 117, 128}, {false, 118, 256}, {false, 300, 384},
                          {true, 86, 128},   {true, 87, 256},   {true, 300, 512}};
    for (const Case& c : cases) {
        rsa.put_OaepPadding(c.oaep);
        std::string message;
        for (size_t i = 0; i < c.length; ++i) message += static_cast<char>(i * 7);
        DataBuffer in, cipher, back;
        fill(in, message);
        ASSERT_TRUE(rsa.EncryptBytes(in, false, cipher));
        EXPECT_EQ(cipher.getSize(), c.cipherSize) << c.oaep << " " << c.length;
        ASSERT_TRUE(rsa.DecryptBytes(cipher, true, back));
        EXPECT_EQ(str(back), message);
    }
}

TEST_F(Encryption, LogsOfASuccessAndAFailure) {
    DataBuffer in, cipher, back;
    fill(in, kMessage);
    ASSERT_TRUE(rsa.EncryptBytes(in, false, cipher));
    EXPECT_EQ(rsa.text(), frame("EncryptBytes") +
                              "    usePrivateKey: 0\r\n"
                              "    RSA_encrypt:\r\n"
                              "      KeyType: Public\r\n"
                              "      InputSize: 10\r\n"
                              "      Padding: PKCS v1.5\r\n"
                              "      ModulusBitLen: 1024\r\n"
                              "      OutputSize: 128\r\n"
                              "    Success.\r\n");
    ASSERT_TRUE(rsa.DecryptBytes(cipher, true, back));
    EXPECT_EQ(rsa.text(), frame("DecryptBytes") +
                              "    usePrivateKey: 1\r\n"
                              "    RSA_decrypt:\r\n"
                              "      KeyType: Private\r\n"
                              "      InputSize: 128\r\n"
                              "      Padding: PKCS v1.5\r\n"
                              "      ModulusBitLen: 1024\r\n"
                              "      OutputSize: 10\r\n"
                              "    Success.\r\n");

    fill(in, "xx");
    XString out = xs("sentinel");
    EXPECT_FALSE(rsa.DecryptString(in, true, out));
    EXPECT_EQ(str(out), "");
    EXPECT_EQ(rsa.text(), frame("DecryptString") +
                              "    usePrivateKey: 1\r\n"
                              "    RSA_decrypt:\r\n"
                              "      KeyType: Private\r\n"
                              "      InputSize: 2\r\n"
                              "      Padding: PKCS v1.5\r\n"
                              "      ModulusBitLen: 1024\r\n"
                              "      Input size must be a multiple of modulus length\r\n"
                              "      ModulusByteLen: 128\r\n"
                              "    Failed.\r\n");
    EXPECT_NE(rsa.xml().find("<info>Failed.</info>\r\n</DecryptString>"), std::string::npos);
}

// One entry point per method, each called with the flag given.
struct Shape {
    const char* name;
    std::function<bool(ClsRsa&, bool)> call;
};

std::vector<Shape> shapes() {
    return {
        {"EncryptBytes", [](ClsRsa& r, bool p) { DataBuffer i, o; fill(i, "m"); return r.EncryptBytes(i, p, o); }},
        {"DecryptBytes", [](ClsRsa& r, bool p) { DataBuffer i, o; return r.DecryptBytes(i, p, o); }},
        {"EncryptString", [](ClsRsa& r, bool p) { XString i = xs("m"); DataBuffer o; return r.EncryptString(i, p, o); }},
        {"DecryptString", [](ClsRsa& r, bool p) { DataBuffer i; XString o; return r.DecryptString(i, p, o); }},
        {"EncryptBytesENC", [](ClsRsa& r, bool p) { DataBuffer i; fill(i, "m"); XString o; return r.EncryptBytesENC(i, p, o); }},
        {"DecryptBytesENC", [](ClsRsa& r, bool p) { XString i; DataBuffer o; return r.DecryptBytesENC(i, p, o); }},
        {"EncryptStringENC", [](ClsRsa& r, bool p) { XString i = xs("m"), o; return r.EncryptStringENC(i, p, o); }},
        {"DecryptStringENC", [](ClsRsa& r, bool p) { XString i, o; return r.DecryptStringENC(i, p, o); }},
    };
}

TEST_F(Encryption, UsePrivateKeyFollowsTheFrame) {
    for (const Shape& s : shapes()) {
        for (bool p : {false, true}) {
            EXPECT_TRUE(s.call(rsa, p)) << s.name << rsa.text();
            const std::string expected = frame(s.name) + "    usePrivateKey: " + (p ? "1" : "0") + "\r\n";
            EXPECT_EQ(rsa.text().substr(0, expected.size()), expected);
        }
    }
}

// With a key, empty input gives an empty result; without one every method
// fails.
TEST(EncryptionWithoutKey, EveryShapeFails) {
    for (const Shape& s : shapes()) {
        Component rsa;
        EXPECT_FALSE(s.call(rsa, true)) << s.name;
        EXPECT_FALSE(s.call(rsa, false)) << s.name;
        EXPECT_NE(rsa.text().find("    Failed.\r\n"), std::string::npos) << rsa.text();
    }
}

TEST_F(Encryption, EmptyInputGivesEmptyOutput) {
    DataBuffer empty, out;
    fill(out, "sentinel");
    EXPECT_TRUE(rsa.EncryptBytes(empty, false, out));
    EXPECT_EQ(out.getSize(), 0u);
    fill(out, "sentinel");
    EXPECT_TRUE(rsa.DecryptBytes(empty, true, out));
    EXPECT_EQ(out.getSize(), 0u);
    XString text = xs("sentinel"), none;
    EXPECT_TRUE(rsa.DecryptStringENC(none, true, text));
    EXPECT_EQ(str(text), "");
}

TEST_F(Encryption, FailedOutputs) {
    // A byte output keeps the blocks decrypted before the failing one.
    DataBuffer in, cipher, back;
    fill(in, std::string(200, 'a'));
    ASSERT_TRUE(rsa.EncryptBytes(in, false, cipher));
    ASSERT_EQ(cipher.getSize(), 256u);
    // The second block is larger than the modulus.
    for (uint32_t i = 128; i < 256; ++i) cipher.getData()[i] = 0xFF;
    fill(back, "sentinel");
    EXPECT_FALSE(rsa.DecryptBytes(cipher, true, back));
    EXPECT_EQ(str(back), std::string(117, 'a'));
    // A string output is empty.
    XString out = xs("sentinel");
    EXPECT_FALSE(rsa.DecryptString(cipher, true, out));
    EXPECT_EQ(str(out), "");
    // An encryption that fails leaves nothing.
    Component keyless;
    fill(back, "sentinel");
    EXPECT_FALSE(keyless.EncryptBytes(in, false, back));
    EXPECT_EQ(back.getSize(), 0u);
}

// OAEP blocks are unpadded as v1.5 while OaepPadding is off; no other
// padding is tried. (The v1.5 decoder does not look at the type byte, so an
// OAEP block may pass it as some other text.)
TEST_F(Encryption, PaddingIsNeverSwitched) {
    for (int i = 0; i < 20; ++i) {
        DataBuffer in, cipher, back;
        fill(in, kMessage);
        rsa.put_OaepPadding(true);
        ASSERT_TRUE(rsa.EncryptBytes(in, false, cipher));
        rsa.put_OaepPadding(false);
        const bool ok = rsa.DecryptBytes(cipher, true, back);
        EXPECT_NE(str(back), kMessage);
        if (!ok) {
            EXPECT_EQ(back.getSize(), 0u);
        }
        const std::string text = rsa.text();
        EXPECT_EQ(text.find("Retry"), std::string::npos) << text;
        EXPECT_EQ(text.find("OAEP"), std::string::npos) << text;
    }
}

TEST_F(Encryption, HexMode) {
    rsa.mode(" HEX ");
    DataBuffer in, back;
    fill(in, kMessage);
    XString enc;
    ASSERT_TRUE(rsa.EncryptBytesENC(in, false, enc));
    const std::string text = str(enc);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    XString padded = xs("  " + text + "\r\n");
    ASSERT_TRUE(rsa.DecryptBytesENC(padded, true, back)) << rsa.text();
    EXPECT_EQ(str(back), kMessage);
    EXPECT_EQ(str(padded), "  " + text + "\r\n");  // the argument is left as given
}

// A mode that cannot do the method's direction fails the method instead of
// losing the ciphertext behind an empty text or decrypting nothing.
TEST_F(Encryption, UnknownEncodingModeFails) {
    struct Case {
        const char* mode;
        bool encodes;
        bool decodes;
    };
    const Case cases[] = {
        {"nonsense", false, false}, {"", false, false}, {"ascii", false, true},
        {"ansi", false, true},      {"base64", true, true}, {"qp", true, true},
        {"url", true, true},        {"base-64", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        rsa.mode(c.mode);
        const std::string unknown = std::string("    Unknown encoding mode\r\n    EncodingMode: ") + c.mode +
                                    "\r\n    Failed.\r\n";
        DataBuffer in;
        fill(in, kMessage);
        XString out = xs("sentinel");
        EXPECT_EQ(rsa.EncryptBytesENC(in, false, out), c.encodes);
        if (!c.encodes) {
            EXPECT_EQ(str(out), "");
            EXPECT_EQ(rsa.text(), frame("EncryptBytesENC") + "    usePrivateKey: 0\r\n" + unknown);
        }
        XString s = xs("text");
        XString enc = xs("sentinel");
        EXPECT_EQ(rsa.EncryptStringENC(s, true, enc), c.encodes);
        if (!c.encodes) {
            EXPECT_EQ(str(enc), "");
            EXPECT_EQ(rsa.text(), frame("EncryptStringENC") + "    usePrivateKey: 1\r\n" + unknown);
        } else {
            XString back;
            EXPECT_TRUE(rsa.DecryptStringENC(enc, false, back)) << rsa.text();
            EXPECT_EQ(str(back), "text");
        }

        // An empty text decodes to no bytes in every known mode.
        XString none;
        DataBuffer bytes;
        fill(bytes, "sentinel");
        EXPECT_EQ(rsa.DecryptBytesENC(none, true, bytes), c.decodes);
        EXPECT_EQ(bytes.getSize(), 0u);
        if (!c.decodes) {
            EXPECT_EQ(rsa.text(), frame("DecryptBytesENC") + "    usePrivateKey: 1\r\n" + unknown);
        }
        XString text = xs("sentinel");
        EXPECT_EQ(rsa.DecryptStringENC(none, false, text), c.decodes);
        EXPECT_EQ(str(text), "");
        if (!c.decodes) {
            EXPECT_EQ(rsa.text(), frame("DecryptStringENC") + "    usePrivateKey: 0\r\n" + unknown);
        }
    }
}

// Strings become bytes in Charset, and decrypted bytes are read in it.
TEST_F(Encryption, StringsTravelInTheCharset) {
    struct Case {
        const char* charset;
        const char* text;   // UTF-8
        const char* bytes;  // hex, the text in the charset
        const char* back;   // UTF-8, what decrypts
    };
    const Case cases[] = {
        {"windows-1252", "caf\xC3\xA9 \xE2\x82\xAC", "636166e92080", "caf\xC3\xA9 \xE2\x82\xAC"},
        // Characters the charset lacks are left out.
        {"windows-1252", "a\xE6\x97\xA5" "b", "6162", "ab"},
        {"utf-8", "a\xE6\x97\xA5" "b", "61e697a562", "a\xE6\x97\xA5" "b"},
        {"iso-8859-1", "\xC3\x91" "and\xC3\xBA", "d1616e64fa", "\xC3\x91" "and\xC3\xBA"},
        {"shift_jis", "\xE6\x97\xA5\xE6\x9C\xAC", "93fa967b", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"utf-16", "A\xE2\x82\xAC", "4100ac20", "A\xE2\x82\xAC"},
        {"utf-8", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.text);
        rsa.charset(c.charset);
        XString s = xs(c.text), back;
        DataBuffer cipher, bytes;
        ASSERT_TRUE(rsa.EncryptString(s, false, cipher));
        ASSERT_TRUE(rsa.DecryptBytes(cipher, true, bytes));
        EXPECT_EQ(hex(str(bytes)), c.bytes);
        ASSERT_TRUE(rsa.DecryptString(cipher, true, back));
        EXPECT_EQ(str(back), c.back);
    }
}

// Without a charset decrypted bytes cannot be read; an empty text would pass
// for the plaintext.
TEST_F(Encryption, StringDecryptionNeedsACharset) {
    DataBuffer in, cipher;
    fill(in, "hi");
    ASSERT_TRUE(rsa.EncryptBytes(in, false, cipher));
    rsa.charset("no such charset");
    XString out = xs("sentinel");
    EXPECT_FALSE(rsa.DecryptString(cipher, true, out));
    EXPECT_EQ(str(out), "");
    const std::string text = rsa.text();
    const std::string tail = "    No charset selected.\r\n    Failed.\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;

    XString enc;
    rsa.charset("utf-8");
    ASSERT_TRUE(rsa.EncryptBytesENC(in, false, enc));
    rsa.charset("");
    EXPECT_FALSE(rsa.DecryptStringENC(enc, true, out));
    EXPECT_EQ(str(out), "");
    // Nothing to read needs no charset.
    XString none;
    EXPECT_TRUE(rsa.DecryptStringENC(none, true, out));
}

}  // namespace

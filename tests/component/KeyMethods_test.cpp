// label: component
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/SystemInfo.h"
#include "tests/component/ComponentTestSupport.h"

using namespace comptest;

namespace {

const std::string kSuccess = "    Success.\r\n";
const std::string kFailed = "    Failed.\r\n";

TEST(KeyMethods, GenerateKeySizes) {
    struct Case {
        int32_t bits;
        int numBits;  // 0: the call fails
    };
    const Case cases[] = {
        {1024, 1024}, {1025, 1024}, {4096, 4096}, {512, 0},  {1000, 0},
        {4097, 0},    {0, 0},       {-1, 0},      {-1024, 0}, {INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        Component rsa;
        const bool ok = rsa.GenerateKey(c.bits);
        EXPECT_EQ(ok, c.numBits != 0) << c.bits;
        EXPECT_EQ(rsa.get_NumBits(), c.numBits) << c.bits;
        EXPECT_EQ(rsa.text(), frame("GenerateKey") + (ok ? kSuccess : kFailed)) << c.bits;
    }
}

TEST(KeyMethods, FailedGenerationKeepsTheKey) {
    Component rsa;
    ASSERT_TRUE(rsa.importKey("mono-1024.private.xml"));
    EXPECT_FALSE(rsa.GenerateKey(512));
    EXPECT_EQ(rsa.exportPrivate(), keyText("mono-1024.minimal.xml"));
}

TEST(KeyMethods, GeneratedKeyExportsEveryValue) {
    Component rsa;
    ASSERT_TRUE(rsa.GenerateKey(1024));
    const std::string xml = rsa.exportPrivate();
    size_t at = 0;
    for (const char* tag : {"<RSAKeyValue><Modulus>", "</Modulus><Exponent>AQAB</Exponent><P>", "</P><Q>",
                            "</Q><DP>", "</DP><DQ>", "</DQ><InverseQ>", "</InverseQ><D>", "</D></RSAKeyValue>"}) {
        const size_t found = xml.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag << " in " << xml;
        at = found + 1;
    }
    // A second key differs from the first.
    ASSERT_TRUE(rsa.GenerateKey(1024));
    EXPECT_NE(rsa.exportPrivate(), xml);
}

TEST(KeyMethods, ExportsAfterImport) {
    Component rsa;
    ASSERT_TRUE(rsa.importKey("mono-1024.private.xml"));
    EXPECT_EQ(rsa.get_NumBits(), 1024);
    XString out = xs("sentinel");
    EXPECT_TRUE(rsa.ExportPublicKey(out));
    EXPECT_EQ(str(out), keyText("mono-1024.public.xml"));
    EXPECT_EQ(rsa.text(), frame("ExportPublicKey") + kSuccess);
    // Values are written without the leading zero byte Mono keeps in D.
    EXPECT_TRUE(rsa.ExportPrivateKey(out));
    EXPECT_EQ(str(out), keyText("mono-1024.minimal.xml"));
    EXPECT_EQ(rsa.text(), frame("ExportPrivateKey") + kSuccess);
}

TEST(KeyMethods, ExportWithoutTheValuesFails) {
    {
        Component rsa;
        XString out = xs("sentinel");
        EXPECT_FALSE(rsa.ExportPublicKey(out));
        EXPECT_EQ(str(out), "");
        EXPECT_EQ(rsa.text(), frame("ExportPublicKey") + kFailed);
        out = xs("sentinel");
        EXPECT_FALSE(rsa.ExportPrivateKey(out));
        EXPECT_EQ(str(out), "");
    }
    {
        Component rsa;
        XString pub = xs(keyText("mono-1024.public.xml"));
        ASSERT_TRUE(rsa.ImportPublicKey(pub));
        XString out = xs("sentinel");
        EXPECT_FALSE(rsa.ExportPrivateKey(out));
        EXPECT_EQ(str(out), "");  // not a partial key
        EXPECT_EQ(rsa.text(), frame("ExportPrivateKey") + kFailed);
        EXPECT_TRUE(rsa.ExportPublicKey(out));
        EXPECT_EQ(str(out), keyText("mono-1024.public.xml"));
    }
    {
        // A public import leaves no private values of the key it replaces.
        Component rsa;
        ASSERT_TRUE(rsa.importKey("mono-2048.private.xml"));
        XString pub = xs(keyText("mono-1024.public.xml"));
        ASSERT_TRUE(rsa.ImportPublicKey(pub));
        XString out = xs("sentinel");
        EXPECT_FALSE(rsa.ExportPrivateKey(out));
        EXPECT_EQ(str(out), "");
    }
}

// Both imports read whatever the text holds; only the log context differs.
TEST(KeyMethods, ImportsDifferOnlyInTheirContext) {
    for (const char* file : {"mono-1024.private.xml", "mono-1024.public.xml", "mono-2048.pretty.xml"}) {
        Component a, b;
        XString x = xs(keyText(file));
        EXPECT_TRUE(a.ImportPublicKey(x)) << file;
        EXPECT_TRUE(b.ImportPrivateKey(x)) << file;
        EXPECT_EQ(a.text(), frame("ImportPublicKey") + kSuccess);
        EXPECT_EQ(b.text(), frame("ImportPrivateKey") + kSuccess);
        XString ea, eb;
        EXPECT_EQ(a.ExportPrivateKey(ea), b.ExportPrivateKey(eb));
        EXPECT_EQ(str(ea), str(eb));
        EXPECT_TRUE(a.ExportPublicKey(ea));
        EXPECT_TRUE(b.ExportPublicKey(eb));
        EXPECT_EQ(str(ea), str(eb));
    }
}

TEST(KeyMethods, ImportFailuresKeepTheKey) {
    struct Case {
        const char* xml;
        const char* error;
    };
    const Case cases[] = {
        {"", "No modulus"},
        {"not xml at all", "No modulus"},
        {"<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>", "No modulus"},
        {"<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>", "No exponent"},
        {"<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent><P>*</P></RSAKeyValue>", "Invalid P"},
        // Values of zero would leave a key of no size in place of the held one.
        {"<RSAKeyValue><Modulus>AAAA</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>", "Invalid modulus"},
        {"<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AA==</Exponent></RSAKeyValue>", "Invalid exponent"},
        {"<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent><P>AAAA</P></RSAKeyValue>", "Invalid P"},
        {"<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent><P>AQAB</P><D>AAAA</D></RSAKeyValue>",
         "Invalid D"},
    };
    for (const Case& c : cases) {
        for (bool privateImport : {false, true}) {
            Component rsa;
            ASSERT_TRUE(rsa.importKey("mono-1024.private.xml"));
            XString x = xs(c.xml);
            EXPECT_FALSE(privateImport ? rsa.ImportPrivateKey(x) : rsa.ImportPublicKey(x)) << c.xml;
            const char* name = privateImport ? "ImportPrivateKey" : "ImportPublicKey";
            EXPECT_EQ(rsa.text(), frame(name) + "    " + c.error + "\r\n" + kFailed) << c.xml;
            EXPECT_NE(rsa.xml().find(std::string("<error>") + c.error + "</error>\r\n<error>Failed.</error>"),
                      std::string::npos);
            EXPECT_EQ(rsa.exportPrivate(), keyText("mono-1024.minimal.xml")) << c.xml;
            EXPECT_EQ(rsa.get_NumBits(), 1024) << c.xml;
        }
    }
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pelmora-keys-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string m_dir;
};

using KeyFiles = TempDir;

// A name the ANSI code page cannot hold is opened all the same.
TEST_F(KeyFiles, ImportReadsANamedXmlFile) {
    platform::setAnsiCodePageForTesting(1252);
    for (const char* file : {"key.xml", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87.XML"}) {
        const std::string path = write(file, keyText("mono-2048.pretty.xml"));
        Component rsa;
        XString name = xs(path);
        EXPECT_TRUE(rsa.ImportPublicKey(name)) << rsa.text();
        EXPECT_EQ(rsa.get_NumBits(), 2048);
        EXPECT_EQ(str(name), path);
    }
    platform::setAnsiCodePageForTesting(0);
}

TEST_F(KeyFiles, SnkToXmlGivesTheKeyOfTheFile) {
    struct Case {
        const char* snk;
        const char* xml;  // the key the file holds, as the exports write it
        bool privateKey;
    };
    const Case cases[] = {
        {"mono-1024.snk", "mono-1024.minimal.xml", true},
        {"mono-1024.pub.snk", "mono-1024.public.xml", false},
        {"mono-2048.snk", "mono-2048.minimal.xml", true},
    };
    for (const Case& c : cases) {
        Component rsa;
        ASSERT_TRUE(rsa.GenerateKey(1024));
        const std::string held = rsa.exportPrivate();

        XString name = xs(PELMORA_TEST_DATA "/keys/" + std::string(c.snk));
        XString xml = xs("sentinel");
        EXPECT_TRUE(rsa.SnkToXml(name, xml)) << c.snk;
        EXPECT_EQ(rsa.text(), frame("SnkToXml")) << c.snk;  // no outcome line
        // The held key is not touched.
        EXPECT_EQ(rsa.exportPrivate(), held);

        EXPECT_TRUE(rsa.ImportPrivateKey(xml)) << str(xml);
        XString out;
        EXPECT_EQ(c.privateKey ? rsa.ExportPrivateKey(out) : rsa.ExportPublicKey(out), true);
        EXPECT_EQ(str(out), keyText(c.xml)) << c.snk;
    }
}

TEST_F(KeyFiles, SnkToXmlFailuresLogTheReaderOnly) {
    Component rsa;
    ASSERT_TRUE(rsa.importKey("mono-1024.private.xml"));
    XString xml = xs("sentinel");
    XString shortFile = xs(write("short.snk", "RSA2\x01"));
    EXPECT_FALSE(rsa.SnkToXml(shortFile, xml));
    EXPECT_EQ(str(xml), "");
    EXPECT_EQ(rsa.text(), frame("SnkToXml") + "    failed to get magic\r\n");

    XString missing = xs(m_dir + "/missing.snk");
    EXPECT_FALSE(rsa.SnkToXml(missing, xml));
    const std::string text = rsa.text();
    EXPECT_EQ(text.rfind(frame("SnkToXml"), 0), 0u) << text;
    EXPECT_NE(text.find("    Failed to get data from file\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Success."), std::string::npos);
    EXPECT_EQ(text.find("Failed."), std::string::npos);
    EXPECT_EQ(rsa.get_NumBits(), 1024);
    EXPECT_EQ(rsa.exportPrivate(), keyText("mono-1024.minimal.xml"));
}

}  // namespace

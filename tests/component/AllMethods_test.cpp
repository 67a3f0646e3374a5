// label: component
// Every framed method, once succeeding and once failing: the log holds one
// context named after the method, directly under the root, opened by the
// frame entries and closed by the method's outcome line.
#include <gtest/gtest.h>

#include <functional>

#include "tests/component/ComponentTestSupport.h"

using namespace comptest;

namespace {

// How a method's log context ends. Both KeyMethod and Info end with "Success." as an info line
// when the call works; they differ on failure, which is an error line for KeyMethod and an info
// line for Info. None stands for a context that closes with no outcome line at all.
enum class Outcome { KeyMethod, Info, None };

// The name does double duty: it is the trace label and also the exact context name looked for in
// the text and XML logs, so it must match what the component logs. The call returns the method's
// own result.
struct Method {
    const char* name;
    Outcome outcome;
    std::function<bool(Component&)> call;
};

const std::string kSnk = PELMORA_TEST_DATA "/keys/mono-1024.snk";

// The buffer is static so that a reference can be passed straight into a call, which means a
// second use overwrites the first. The verify entries depend on this order: signature() has
// finished with the buffer before bytes("m") fills it again for the verification.
DataBuffer& bytes(const std::string& s) {
    static DataBuffer b;
    fill(b, s);
    return b;
}

// signature: a SHA-1 signature of "m" made by |rsa| (its log is replaced by
// the call that follows).
std::string signature(Component& rsa) {
    // The result of SignBytes is ignored on purpose: a component without a key cannot sign, and
    // the verification that follows is then expected to fail as well.
    DataBuffer sig;
    XString h = xs("sha1");
    rsa.SignBytes(bytes("m"), h, sig);
    return str(sig);
}

std::string signatureText(Component& rsa) {
    XString out;
    XString h = xs("sha1");
    rsa.SignBytesENC(bytes("m"), h, out);
    return str(out);
}

// Each call succeeds on a component holding a private key and fails on a
// new one.
std::vector<Method> methods() {
    // get_NumBits() tells the two runs apart: it is nonzero once a key is loaded and 0 on a new
    // component. Where a missing key alone would not cause a failure, it selects a bad argument
    // instead, such as 512 bits for GenerateKey or a missing file for SnkToXml. The decrypt
    // entries pass empty input, which is zero blocks and succeeds with a key.
    return {
        {"GenerateKey", Outcome::KeyMethod, [](Component& r) { return r.GenerateKey(r.get_NumBits() ? 1024 : 512); }},
        {"ExportPublicKey", Outcome::KeyMethod, [](Component& r) { XString x; return r.ExportPublicKey(x); }},
        {"ExportPrivateKey", Outcome::KeyMethod, [](Component& r) { XString x; return r.ExportPrivateKey(x); }},
        {"ImportPublicKey", Outcome::KeyMethod,
         [](Component& r) { XString x = xs(r.get_NumBits() ? keyText("mono-1024.public.xml") : ""); return r.ImportPublicKey(x); }},
        {"ImportPrivateKey", Outcome::KeyMethod,
         [](Component& r) { XString x = xs(r.get_NumBits() ? keyText("mono-1024.private.xml") : "<a/>"); return r.ImportPrivateKey(x); }},
        {"SnkToXml", Outcome::None,
         [](Component& r) { XString f = xs(r.get_NumBits() ? kSnk : kSnk + ".missing"), x; return r.SnkToXml(f, x); }},
        {"EncryptBytes", Outcome::Info, [](Component& r) { DataBuffer o; return r.EncryptBytes(bytes("m"), false, o); }},
        {"DecryptBytes", Outcome::Info, [](Component& r) { DataBuffer o; return r.DecryptBytes(bytes(""), true, o); }},
        {"EncryptString", Outcome::Info, [](Component& r) { XString s = xs("m"); DataBuffer o; return r.EncryptString(s, true, o); }},
        {"DecryptString", Outcome::Info, [](Component& r) { XString o; return r.DecryptString(bytes(""), false, o); }},
        {"EncryptBytesENC", Outcome::Info, [](Component& r) { XString o; return r.EncryptBytesENC(bytes("m"), false, o); }},
        {"DecryptBytesENC", Outcome::Info, [](Component& r) { XString s; DataBuffer o; return r.DecryptBytesENC(s, true, o); }},
        {"EncryptStringENC", Outcome::Info, [](Component& r) { XString s = xs("m"), o; return r.EncryptStringENC(s, false, o); }},
        {"DecryptStringENC", Outcome::Info, [](Component& r) { XString s, o; return r.DecryptStringENC(s, true, o); }},
        {"SignBytes", Outcome::Info, [](Component& r) { XString h = xs("sha1"); DataBuffer o; return r.SignBytes(bytes("m"), h, o); }},
        {"SignString", Outcome::Info, [](Component& r) { XString s = xs("m"), h = xs("md5"); DataBuffer o; return r.SignString(s, h, o); }},
        {"SignBytesENC", Outcome::Info, [](Component& r) { XString h = xs("sha1"), o; return r.SignBytesENC(bytes("m"), h, o); }},
        {"SignStringENC", Outcome::Info, [](Component& r) { XString s = xs("m"), h = xs("sha1"), o; return r.SignStringENC(s, h, o); }},
        {"VerifyBytes", Outcome::Info,
         [](Component& r) { DataBuffer sig; fill(sig, signature(r)); XString h = xs("sha1"); return r.VerifyBytes(bytes("m"), h, sig); }},
        {"VerifyString", Outcome::Info,
         [](Component& r) { DataBuffer sig; fill(sig, signature(r)); XString s = xs("m"), h = xs("sha1"); return r.VerifyString(s, h, sig); }},
        {"VerifyBytesENC", Outcome::Info,
         [](Component& r) { XString sig = xs(signatureText(r)), h = xs("sha1"); return r.VerifyBytesENC(bytes("m"), h, sig); }},
        {"VerifyStringENC", Outcome::Info,
         [](Component& r) { XString sig = xs(signatureText(r)), s = xs("m"), h = xs("sha1"); return r.VerifyStringENC(s, h, sig); }},
    };
}

// The lines indented by exactly two spaces: the contexts under the root.
std::vector<std::string> topContexts(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        // On a last line without a line end, end is npos and the length is huge; substr clamps it
        // to the rest of the text.
        const std::string line = text.substr(at, end - at);
        // The size test comes first because line[2] is read afterwards. A third space means a
        // deeper level, so "  SignBytes:" is kept while "    Failed." is not.
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') out.push_back(line);
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return out;
}

std::string outcomeLine(Outcome outcome, bool ok) {
    if (outcome == Outcome::None) return "";
    if (ok) return "<info>Success.</info>\r\n";
    return outcome == Outcome::KeyMethod ? "<error>Failed.</error>\r\n" : "<info>Failed.</info>\r\n";
}

TEST(AllMethods, OneContextUnderTheRootClosedByTheOutcome) {
    for (const Method& m : methods()) {
        // Each run gets its own component, so the failing run holds no key and no settings left by
        // the succeeding one.
        for (bool succeed : {true, false}) {
            SCOPED_TRACE(std::string(m.name) + (succeed ? " succeeding" : " failing"));
            Component rsa;
            if (succeed) {
                ASSERT_TRUE(rsa.importKey("mono-1024.private.xml"));
            }
            EXPECT_EQ(m.call(rsa), succeed) << rsa.text();

            const std::string text = rsa.text();
            EXPECT_EQ(text.rfind(frame(m.name), 0), 0u) << text;
            // Comparing with a one-element list also rules out a second context, for instance one
            // left behind by importKey or by the signing step inside a verify entry.
            EXPECT_EQ(topContexts(text), std::vector<std::string>{std::string("  ") + m.name + ":"});
            EXPECT_EQ(rsa.contextDepth(), 1);

            const std::string xml = rsa.xml();
            // For a failing GenerateKey the tail is the error line "Failed.", then the closing
            // GenerateKey tag, then the closing root tag. Comparing the very end shows that
            // nothing is logged between the outcome and the close.
            const std::string tail = outcomeLine(m.outcome, succeed) + "</" + m.name + ">\r\n</PelmoraLog>\r\n";
            // This has to stop the test: with a shorter log the subtraction below would wrap
            // around and substr would throw.
            ASSERT_GE(xml.size(), tail.size());
            EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail) << xml;
            // With an empty outcome line the tail check would still pass if an outcome stood just
            // before an earlier entry, so the absence of both words is checked over the whole
            // text.
            if (m.outcome == Outcome::None) {
                EXPECT_EQ(text.find("Success."), std::string::npos);
                EXPECT_EQ(text.find("Failed."), std::string::npos);
            }
        }
    }
}

}  // namespace

// label: component
// Separate ClsRsa objects share nothing but the random source and the
// process-wide tables, so each may run on its own thread while the others
// work. Every thread uses its object as a caller would; nothing is touched
// before the threads start, so first uses race as well. Run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ComponentTestSupport.h"

namespace {

using comptest::Component;
using comptest::str;
using comptest::xs;

// work runs one object through import, encryption, signing and export; it
// returns the first step that went wrong, or "" when all did right.
std::string work(int id, const std::string& keyXml) {
    Component rsa;
    XString key = xs(keyXml);
    if (!rsa.ImportPrivateKey(key)) return "import";
    rsa.put_OaepPadding(id % 2 == 1);
    rsa.put_LittleEndian(id % 3 == 0);
    rsa.mode(id % 2 ? "hex" : "base64");
    rsa.charset(id % 2 ? "utf-8" : "windows-1252");
    const std::string plain = "thread " + std::to_string(id) + (id % 2 ? " gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC" : " caf\xC3\xA9");
    for (int round = 0; round < 4; ++round) {
        XString in = xs(plain), cipher, back;
        if (!rsa.EncryptStringENC(in, false, cipher)) return "encrypt";
        if (!rsa.DecryptStringENC(cipher, true, back)) return "decrypt";
        if (str(back) != plain) return "round trip";
        if (rsa.text().find("  EncryptStringENC:") != std::string::npos) return "log of another method";

        XString hash = xs(id % 2 ? "sha256" : "sha1"), sig;
        if (!rsa.SignStringENC(in, hash, sig)) return "sign";
        if (!rsa.VerifyStringENC(in, hash, sig)) return "verify";
        XString other = xs(plain + "!");
        if (rsa.VerifyStringENC(other, hash, sig)) return "verify of other data";
    }
    XString exported;
    if (!rsa.ExportPrivateKey(exported)) return "export";
    Component again;
    if (!again.ImportPrivateKey(exported) || again.get_NumBits() != rsa.get_NumBits()) return "reimport";
    return "";
}

TEST(ClsRsaThreads, ObjectsWorkSideBySide) {
    const std::string keys[] = {comptest::keyText("mono-1024.private.xml"), comptest::keyText("mono-2048.private.xml")};
    constexpr int kThreads = 6;
    std::vector<std::string> failed(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            failed[t] = work(t, keys[t % 2]);
        });
    // One more object makes a key meanwhile: prime search draws on the
    // shared random source while the others pad and blind.
    std::string generated;
    threads.emplace_back([&] {
        while (ready.load() < kThreads) std::this_thread::yield();
        Component gen;
        if (!gen.GenerateKey(1024) || gen.get_NumBits() != 1024) generated = "generate";
    });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failed[t], "") << "thread " << t;
    EXPECT_EQ(generated, "");
}

}  // namespace

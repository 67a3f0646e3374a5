// label: com
// Registration: the script, the store's text form, what registering and
// unregistering leave behind, and finding the class again through it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "com/ComModule.h"
#include "com/GuidText.h"
#include "com/IPelmoraRsa.h"
#include "com/PelmoraRsaIds.h"
#include "com/Registrar.h"
#include "com/RegistryScript.h"
#include "com/RegistryTree.h"
#include "com/posix/ComRuntime.h"
#include "com/posix/RegistryStore.h"
#include "tests/com/ComTestSupport.h"

namespace {

const std::string kClass = "HKEY_CLASSES_ROOT\\CLSID\\{D7C85FF1-9BF8-4563-8E1E-CAFCD1ECECD0}";

std::string valueOf(const RegistryTree& t, const std::string& path, const std::string& name = "") {
    std::string data;
    return t.getValue(path, name, data) ? data : "<missing>";
}

TEST(RegistryTree, TextRoundTripAndLookup) {
    RegistryTree t;
    t.setValue("HKEY_CLASSES_ROOT\\A.B\\Sub", "", "path with %, \"quotes\", [brackets] = and\nnew line \xC3\xA4");
    t.setValue("HKEY_CLASSES_ROOT\\A.B\\Sub", "Name=X", "v");
    t.createKey("HKEY_CLASSES_ROOT\\Empty");
    RegistryTree back;
    std::string error;
    ASSERT_TRUE(back.fromText(t.toText(), error)) << error;
    EXPECT_EQ(back.toText(), t.toText());
    EXPECT_EQ(valueOf(back, "hkey_classes_root\\a.b\\SUB"), valueOf(t, "HKEY_CLASSES_ROOT\\A.B\\Sub"));
    EXPECT_EQ(valueOf(back, "HKEY_CLASSES_ROOT\\A.B\\Sub", "name=x"), "v");
    EXPECT_TRUE(back.keyExists("HKEY_CLASSES_ROOT\\A.B"));  // parents exist
    EXPECT_TRUE(back.keyExists("HKEY_CLASSES_ROOT\\Empty"));
    // Header, four keys (the root and A.B made as parents), two values: one line each.
    std::string text = t.toText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
}

TEST(RegistryTree, DeleteTreeTakesOnlyTheKeyAndWhatIsBelow) {
    RegistryTree t;
    for (const char* k : {"R\\abc", "R\\abc\\x", "R\\abc\\x\\y", "R\\abc.d", "R\\abcd", "R\\ab"}) t.createKey(k);
    t.deleteTree("R\\ABC");
    std::vector<std::string> left = t.keyPaths();
    EXPECT_EQ(left, (std::vector<std::string>{"R", "R\\ab", "R\\abc.d", "R\\abcd"}));
}

TEST(RegistryTree, DamagedTextIsRefused) {
    const char* bad[] = {
        "something else\n[R]\n",
        "PELMORA-REGISTRY 1\n@=\"value before any key\"\n",
        "PELMORA-REGISTRY 1\n[R]\n@=\"bad escape %G1\"\n",
        "PELMORA-REGISTRY 1\n[R]\n@=\"cut %4\"\n",
        "PELMORA-REGISTRY 1\n[R]\n\"n\"\"v\"\n",
        "PELMORA-REGISTRY 1\n[R]\n@=\"unterminated\n",
        "PELMORA-REGISTRY 1\n[R]\n@=\"v\" trailing\n",
        "PELMORA-REGISTRY 1\n[R\n",
        "PELMORA-REGISTRY 1\n[]\n",
        "PELMORA-REGISTRY 1\n[R]\n\"\"=\"empty name\"\n",
    };
    for (const char* text : bad) {
        RegistryTree t;
        t.createKey("Kept");
        std::string error;
        EXPECT_FALSE(t.fromText(text, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(t.keyExists("Kept")) << "unchanged on failure: " << text;
    }
    RegistryTree t;
    std::string error;
    EXPECT_TRUE(t.fromText("", error));
    EXPECT_TRUE(t.fromText("; comment\n\nPELMORA-REGISTRY 1\r\n[R]\r\n", error));
    EXPECT_TRUE(t.keyExists("R"));
}

TEST(RegistryScript, GrammarAndReplacements) {
    std::vector<RegistryScriptRoot> roots;
    std::string error;
    ASSERT_TRUE(parseRegistryScript(
        "HKLM { NoRemove Soft { ForceRemove 'It''s' = s '%DIR%\\x 100%%' { val V = s '' } } }", {{"DIR", "/d"}},
        roots, error))
        << error;
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].root, "HKEY_LOCAL_MACHINE");
    const RegistryScriptKey& soft = roots[0].keys.at(0);
    EXPECT_EQ(soft.flag, RegistryScriptKey::Flag::NoRemove);
    const RegistryScriptKey& it = soft.subkeys.at(0);
    EXPECT_EQ(it.name, "It's");
    EXPECT_EQ(it.defaultData, "/d\\x 100%");
    EXPECT_EQ(it.values.at(0).name, "V");

    const char* bad[] = {
        "HKXX { A }",          "HKCR { A = s 'x' ",      "HKCR { A = d '1' }",  "HKCR { A = s 'x }",
        "HKCR { A = s '%NOPE%' }", "HKCR { 'a\\b' }",    "HKCR A",             "HKCR { A { val = s 'x' } }",
        "HKCR { A = 'x' }",    "HKCR { '%unclosed' }",
    };
    for (const char* text : bad) {
        std::vector<RegistryScriptRoot> r;
        EXPECT_FALSE(parseRegistryScript(text, {}, r, error)) << text;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

// Each test gets a store of its own in a temporary directory.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(m_dir), nullptr);
        m_store = std::string(m_dir) + "/sub/registry";
        const char* old = getenv("PELMORA_REGISTRY");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("PELMORA_REGISTRY", m_store.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            setenv("PELMORA_REGISTRY", m_old.c_str(), 1);
        else
            unsetenv("PELMORA_REGISTRY");
        std::string cmd = std::string("rm -rf '") + m_dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    RegistryTree load() {
        std::ifstream in(m_store);
        std::stringstream s;
        s << in.rdbuf();
        RegistryTree t;
        std::string error;
        EXPECT_TRUE(t.fromText(s.str(), error)) << error;
        return t;
    }
    std::vector<std::string> filesBeside() {
        std::vector<std::string> names;
        std::string dir = std::string(m_dir) + "/sub";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    char m_dir[64] = "/tmp/pelmora-registry-XXXXXX";
    std::string m_store;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(StoreTest, RegistrationWritesEveryEntry) {
    EXPECT_EQ(registryStorePath(), m_store);
    ASSERT_EQ(comRegisterServer("/opt/p/libpelmorarsa.so"), S_OK);
    RegistryTree t = load();
    const std::string clsid = "{D7C85FF1-9BF8-4563-8E1E-CAFCD1ECECD0}";
    struct {
        std::string key, name, value;
    } entries[] = {
        {"HKEY_CLASSES_ROOT\\PelmoraRsa.PelmoraRsa.1", "", "Pelmora RSA"},
        {"HKEY_CLASSES_ROOT\\PelmoraRsa.PelmoraRsa.1\\CLSID", "", clsid},
        {"HKEY_CLASSES_ROOT\\PelmoraRsa.PelmoraRsa", "", "Pelmora RSA"},
        {"HKEY_CLASSES_ROOT\\PelmoraRsa.PelmoraRsa\\CLSID", "", clsid},
        {"HKEY_CLASSES_ROOT\\PelmoraRsa.PelmoraRsa\\CurVer", "", "PelmoraRsa.PelmoraRsa.1"},
        {"HKEY_CLASSES_ROOT\\Pelmora.Rsa.1", "", "Pelmora RSA"},
        {"HKEY_CLASSES_ROOT\\Pelmora.Rsa.1\\CLSID", "", clsid},
        {"HKEY_CLASSES_ROOT\\Pelmora.Rsa", "", "Pelmora RSA"},
        {"HKEY_CLASSES_ROOT\\Pelmora.Rsa\\CLSID", "", clsid},
        {"HKEY_CLASSES_ROOT\\Pelmora.Rsa\\CurVer", "", "Pelmora.Rsa.1"},
        {kClass, "", "Pelmora RSA"},
        {kClass + "\\ProgID", "", "PelmoraRsa.PelmoraRsa.1"},
        {kClass + "\\VersionIndependentProgID", "", "PelmoraRsa.PelmoraRsa"},
        {kClass + "\\InprocServer32", "", "/opt/p/libpelmorarsa.so"},
        {kClass + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClass + "\\ToolboxBitmap32", "", "/opt/p/libpelmorarsa.so, 101"},
        {kClass + "\\MiscStatus", "", "0"},
        {kClass + "\\MiscStatus\\1", "", "132497"},
        {kClass + "\\TypeLib", "", guidToRegistryForm(LIBID_PELMORARSALib)},
        {kClass + "\\Version", "", "1.0"},
    };
    for (const auto& e : entries) EXPECT_EQ(valueOf(t, e.key, e.name), e.value) << e.key << " " << e.name;
    for (const char* empty : {"\\Programmable", "\\Control", "\\Insertable"}) {
        EXPECT_TRUE(t.keyExists(kClass + empty)) << empty;
        EXPECT_EQ(t.valueCount(kClass + empty), 0u) << empty;
    }
    EXPECT_TRUE(t.keyExists("HKEY_CLASSES_ROOT\\PelmoraRsa.PelmoraRsa.1\\Insertable"));
    EXPECT_TRUE(t.keyExists("HKEY_CLASSES_ROOT\\Pelmora.Rsa.1\\Insertable"));
    EXPECT_EQ(filesBeside(), (std::vector<std::string>{"registry", "registry.lock"}));  // no temporary left
}

TEST_F(StoreTest, ReRegistrationReplacesTheClassKey) {
    ASSERT_EQ(comRegisterServer("/old/lib.so"), S_OK);
    ASSERT_EQ(withRegistry([](RegistryKeys& k) { k.createKey(kClass + "\\Stale"); }), S_OK);
    ASSERT_EQ(comRegisterServer("/new/lib.so"), S_OK);
    RegistryTree t = load();
    EXPECT_FALSE(t.keyExists(kClass + "\\Stale"));
    EXPECT_EQ(valueOf(t, kClass + "\\InprocServer32"), "/new/lib.so");
}

TEST_F(StoreTest, UnregistrationLeavesTheClsidKeyAndOthers) {
    ASSERT_EQ(withRegistry([](RegistryKeys& k) {
                  k.setValue("HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}", "", "other");
                  k.setValue("HKEY_CLASSES_ROOT\\Other.Thing", "", "kept");
              }),
              S_OK);
    ASSERT_EQ(comRegisterServer("/opt/p/libpelmorarsa.so"), S_OK);
    ASSERT_EQ(comUnregisterServer("/opt/p/libpelmorarsa.so"), S_OK);
    RegistryTree t = load();
    for (const char* progId : {kProgIdPelmoraRsa1, kProgIdPelmoraRsa, kProgIdPelmoraRsaShort1, kProgIdPelmoraRsaShort})
        EXPECT_FALSE(t.keyExists(std::string("HKEY_CLASSES_ROOT\\") + progId)) << progId;
    EXPECT_FALSE(t.keyExists(kClass));
    EXPECT_TRUE(t.keyExists("HKEY_CLASSES_ROOT\\CLSID"));
    EXPECT_EQ(valueOf(t, "HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}"), "other");
    EXPECT_EQ(valueOf(t, "HKEY_CLASSES_ROOT\\Other.Thing"), "kept");
    // Unregistering what is not there is no error.
    EXPECT_EQ(comUnregisterServer("/opt/p/libpelmorarsa.so"), S_OK);
}

TEST_F(StoreTest, DamagedOrUnwritableStore) {
    EXPECT_EQ(comRegisterServer(""), E_INVALIDARG);
    EXPECT_EQ(comRegisterServer(nullptr), E_INVALIDARG);
    ASSERT_EQ(comRegisterServer("/x.so"), S_OK);
    const std::string garbage = "PELMORA-REGISTRY 1\n@=\"no key\"\n";
    { std::ofstream(m_store, std::ios::trunc) << garbage; }
    EXPECT_EQ(comRegisterServer("/x.so"), REGDB_E_READREGDB);
    std::ifstream in(m_store);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), garbage) << "a damaged store is left for the user to repair";
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"PelmoraRsa.PelmoraRsa", &clsid), REGDB_E_READREGDB);

    setenv("PELMORA_REGISTRY", "/dev/null/registry", 1);
    EXPECT_EQ(comRegisterServer("/x.so"), REGDB_E_WRITEREGDB);
}

TEST_F(StoreTest, StorePathFallsBackToTheDataHome) {
    unsetenv("PELMORA_REGISTRY");
    std::string oldData = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(registryStorePath(), "/data/home/pelmora/registry");
    setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the base directory rules say
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(registryStorePath(), home + "/.local/share/pelmora/registry");
    }
    if (oldData.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

// Through the client side, with the shared library as built.
TEST_F(StoreTest, ClientFindsAndLoadsTheRegisteredLibrary) {
    const std::string library = PELMORA_BINARY_DIR "/bin/libpelmorarsa.so";
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"PelmoraRsa.PelmoraRsa", &clsid), CO_E_CLASSSTRING);  // not yet registered
    ASSERT_EQ(callServerRegistration(library.c_str(), true), S_OK);

    char* real = realpath(library.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(valueOf(load(), kClass + "\\InprocServer32"), real) << "the library's own path, found by itself";
    free(real);

    for (const char16_t* progId : {u"PelmoraRsa.PelmoraRsa.1", u"PelmoraRsa.PelmoraRsa", u"Pelmora.Rsa.1", u"pelmora.rsa"}) {
        CLSID got = IID_NULL;
        ASSERT_EQ(CLSIDFromProgID(progId, &got), S_OK);
        EXPECT_TRUE(IsEqualCLSID(got, CLSID_PelmoraRsa));
    }
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);

    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_PelmoraRsa, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              S_OK);
    comtest::Bstr name("Version");
    LPOLESTR names[] = {name.get()};
    DISPID id;
    ASSERT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    comtest::Var version;
    ASSERT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &version.v, nullptr, nullptr), S_OK);
    EXPECT_EQ(comtest::narrow(version.v.bstrVal), "3.1.0");
    d->Release();
    CoFreeUnusedLibraries();

    EXPECT_EQ(CoCreateInstance(IID_IDispatch, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(withRegistry([](RegistryKeys& k) { k.setValue(kClass + "\\InprocServer32", "", "/no/such/lib.so"); }), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_PelmoraRsa, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(callServerRegistration("/no/such/lib.so", true), CO_E_DLLNOTFOUND);

    ASSERT_EQ(callServerRegistration(library.c_str(), false), S_OK);
    EXPECT_FALSE(load().keyExists(kClass));
    CoFreeUnusedLibraries();
}

}  // namespace

// The registry the registrar changes, on Windows: the system's own, through
// the wide registry functions (paths, names and data are UTF-8 in between).
#include <new>

#include "com/RegistryKeys.h"
#include "com/win32/WideText.h"

namespace {

struct KeyPath {
    HKEY root = nullptr;
    std::wstring sub;  // below the root; empty for the root itself
};

bool sameAscii(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 0x20);
        if (y >= 'a' && y <= 'z') y = char(y - 0x20);
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

bool splitPath(const std::string& path, KeyPath& out) {
    static const struct {
        const char* name;
        const char* shortName;
        HKEY key;
    } roots[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", "HKU", HKEY_USERS},
    };
    const size_t slash = path.find('\\');
    const std::string rootName = path.substr(0, slash);
    for (const auto& r : roots) {
        if (sameAscii(rootName, r.name) || sameAscii(rootName, r.shortName)) {
            out.root = r.key;
            out.sub = slash == std::string::npos ? std::wstring() : wideFromUtf8(path.substr(slash + 1));
            return true;
        }
    }
    return false;
}

// A key opened for one operation and closed with the scope.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (m_key) RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

const wchar_t* valueName(const std::wstring& name) { return name.empty() ? nullptr : name.c_str(); }

// Changes go straight to the system's registry, which has no transaction
// the registrar could use; the first failure stops the rest of the change.
class SystemRegistry final : public RegistryKeys {
public:
    bool failed() const { return m_failed; }

    void createKey(const std::string& path) override {
        OpenKey key;
        create(path, key);
    }

    void setValue(const std::string& path, const std::string& name, const std::string& data) override {
        OpenKey key;
        if (!create(path, key)) return;
        const std::wstring text = wideFromUtf8(data);
        const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        check(RegSetValueExW(key.get(), valueName(wideFromUtf8(name)), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()), bytes));
    }

    void deleteValue(const std::string& path, const std::string& name) override {
        KeyPath p;
        if (m_failed || !split(path, p)) return;
        OpenKey key;
        const LONG rc = RegOpenKeyExW(p.root, p.sub.c_str(), 0, KEY_SET_VALUE, key.out());
        if (rc == ERROR_FILE_NOT_FOUND) return;
        if (!check(rc)) return;
        checkMissingOk(RegDeleteValueW(key.get(), valueName(wideFromUtf8(name))));
    }

    void deleteTree(const std::string& path) override {
        KeyPath p;
        if (m_failed || !split(path, p)) return;
        if (p.sub.empty()) {  // never a whole root
            m_failed = true;
            return;
        }
        checkMissingOk(RegDeleteTreeW(p.root, p.sub.c_str()));
    }

    bool keyExists(const std::string& path) const override {
        KeyPath p;
        if (!splitPath(path, p)) return false;
        OpenKey key;
        return RegOpenKeyExW(p.root, p.sub.c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
    }

    bool getValue(const std::string& path, const std::string& name, std::string& data) const override {
        KeyPath p;
        if (!splitPath(path, p)) return false;
        OpenKey key;
        if (RegOpenKeyExW(p.root, p.sub.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return false;
        const std::wstring wname = wideFromUtf8(name);
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(key.get(), valueName(wname), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return false;
        }
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key.get(), valueName(wname), nullptr, &type, reinterpret_cast<BYTE*>(&text[0]),
                             &got) != ERROR_SUCCESS) {
            return false;
        }
        text.resize(got / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        data = utf8FromWide(text);
        return true;
    }

private:
    bool split(const std::string& path, KeyPath& p) {
        if (splitPath(path, p)) return true;
        m_failed = true;
        return false;
    }

    bool create(const std::string& path, OpenKey& key) {
        KeyPath p;
        if (m_failed || !split(path, p)) return false;
        return check(RegCreateKeyExW(p.root, p.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                     nullptr, key.out(), nullptr));
    }

    bool check(LONG rc) {
        if (rc != ERROR_SUCCESS) m_failed = true;
        return !m_failed;
    }

    void checkMissingOk(LONG rc) { check(rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc); }

    bool m_failed = false;
};

}  // namespace

HRESULT withRegistry(const std::function<void(RegistryKeys&)>& change) {
    SystemRegistry registry;
    try {
        change(registry);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return registry.failed() ? REGDB_E_WRITEREGDB : S_OK;
}

HRESULT readRegistry(const std::function<void(const RegistryKeys&)>& read) {
    SystemRegistry registry;
    try {
        read(registry);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

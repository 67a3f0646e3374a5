#include "com/posix/ComRuntime.h"

#include <dlfcn.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "com/GuidText.h"
#include "com/RegistryKeys.h"

namespace {

struct LoadedLibrary {
    std::string path;
    void* handle;
};

std::mutex g_librariesLock;
std::vector<LoadedLibrary>& libraries() {
    static std::vector<LoadedLibrary> list;
    return list;
}

// entryPoint loads |path| once and finds |name| in it.
HRESULT entryPoint(const std::string& path, const char* name, void** fn) {
    std::lock_guard<std::mutex> hold(g_librariesLock);
    void* handle = nullptr;
    for (const auto& lib : libraries())
        if (lib.path == path) handle = lib.handle;
    if (!handle) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return CO_E_DLLNOTFOUND;
        libraries().push_back({path, handle});
    }
    *fn = dlsym(handle, name);
    return *fn ? S_OK : CO_E_ERRORINDLL;
}

// defaultValue reads the default value of |path|.
HRESULT defaultValue(const std::string& path, std::string& data, bool& found) {
    found = false;
    return readRegistry([&](const RegistryKeys& keys) { found = keys.getValue(path, "", data); });
}

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT (*NoArgumentFn)();

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    try {
        std::string progId;
        for (const OLECHAR* p = lpszProgID; *p; ++p) {
            if (*p >= 0x80 || *p == '\\') return CO_E_CLASSSTRING;  // ProgIDs are plain ASCII
            progId += static_cast<char>(*p);
        }
        if (progId.empty()) return CO_E_CLASSSTRING;
        std::string text;
        bool found;
        HRESULT hr = defaultValue("HKEY_CLASSES_ROOT\\" + progId + "\\CLSID", text, found);
        if (FAILED(hr)) return hr;
        if (!found || !guidFromText(text.c_str(), *lpclsid)) return CO_E_CLASSSTRING;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    try {
        std::string path;
        bool found;
        HRESULT hr = defaultValue(
            "HKEY_CLASSES_ROOT\\CLSID\\" + guidToRegistryForm(rclsid) + "\\InprocServer32", path, found);
        if (FAILED(hr)) return hr;
        if (!found || path.empty()) return REGDB_E_CLASSNOTREG;
        void* fn = nullptr;
        hr = entryPoint(path, "DllGetClassObject", &fn);
        if (FAILED(hr)) return hr;
        return reinterpret_cast<GetClassObjectFn>(fn)(rclsid, riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    std::lock_guard<std::mutex> hold(g_librariesLock);
    auto& list = libraries();
    for (auto it = list.begin(); it != list.end();) {
        void* fn = dlsym(it->handle, "DllCanUnloadNow");
        if (fn && reinterpret_cast<NoArgumentFn>(fn)() == S_OK) {
            dlclose(it->handle);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT callServerRegistration(const char* path, bool install) {
    if (!path || !*path) return E_INVALIDARG;
    try {
        void* fn = nullptr;
        HRESULT hr = entryPoint(path, install ? "DllRegisterServer" : "DllUnregisterServer", &fn);
        if (FAILED(hr)) return hr;
        return reinterpret_cast<NoArgumentFn>(fn)();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

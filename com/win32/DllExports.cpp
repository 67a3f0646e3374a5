// The entry points of PelmoraRsa.dll: DllMain and the four exports, named
// without decoration in both builds (PelmoraRsa.def).
#include <string>

#include <olectl.h>

#include "com/ComModule.h"
#include "com/PelmoraRsaIds.h"
#include "com/win32/ThisModule.h"
#include "com/win32/WideText.h"

namespace {

constexpr WORD kRegistryScriptId = 102;

// registryScript: the text of the DLL's REGISTRY resource.
bool registryScript(std::string& text) {
    HMODULE module = thisModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kRegistryScriptId), L"REGISTRY");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) return false;
    text.assign(bytes, SizeofResource(module, found));
    return true;
}

// applyScript runs the registry script one way or the other for this DLL.
HRESULT applyScript(bool registering, std::wstring& path) {
    std::string script;
    if (!thisModulePath(path) || !registryScript(script)) return SELFREG_E_CLASS;
    return comApplyRegistryScript(script.c_str(), utf8FromWide(path).c_str(), registering);
}

HRESULT registerTypeLibrary(std::wstring& path) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLib(library, &path[0], nullptr);
    library->Release();
    return hr;
}

// The unregistration function is looked up at run time: older automation
// libraries lack it, and then there is nothing to undo.
HRESULT unregisterTypeLibrary(const std::wstring& path) {
    using Unregister = HRESULT(STDAPICALLTYPE*)(REFGUID, WORD, WORD, LCID, SYSKIND);
    HMODULE automation = GetModuleHandleW(L"oleaut32.dll");
    auto unregister = automation ? reinterpret_cast<Unregister>(
                                       reinterpret_cast<void*>(GetProcAddress(automation, "UnRegisterTypeLib")))
                                 : nullptr;
    if (!unregister) return S_OK;
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = library->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        hr = unregister(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        library->ReleaseTLibAttr(attr);
    }
    library->Release();
    return hr;
}

template <class Body>
HRESULT guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    // At process exit (reserved set) other DLLs may already be gone: leave
    // the type library to the system then.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) releaseTypeLibrary();
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return comGetClassObject(rclsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return comCanUnloadNow(); }

STDAPI DllRegisterServer() {
    return guarded([] {
        std::wstring path;
        HRESULT hr = applyScript(true, path);
        return FAILED(hr) ? hr : registerTypeLibrary(path);
    });
}

STDAPI DllUnregisterServer() {
    return guarded([] {
        std::wstring path;
        HRESULT hr = applyScript(false, path);
        HRESULT typeLib = path.empty() ? S_OK : unregisterTypeLibrary(path);
        return FAILED(hr) ? hr : typeLib;
    });
}

// The four entry points of libpelmorarsa.so, the only symbols it exports.
#include <string>

#include "com/ComModule.h"
#include "com/posix/ModulePath.h"

#define PELMORA_EXPORT extern "C" __attribute__((visibility("default")))

PELMORA_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return comGetClassObject(rclsid, riid, ppv);
}

PELMORA_EXPORT HRESULT DllCanUnloadNow() { return comCanUnloadNow(); }

namespace {
// thisModule: the library's own path, for %MODULE%.
HRESULT thisModule(std::string& path) noexcept {
    try {
        return modulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow), path) ? S_OK : E_FAIL;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
}  // namespace

PELMORA_EXPORT HRESULT DllRegisterServer() {
    std::string path;
    HRESULT hr = thisModule(path);
    return FAILED(hr) ? hr : comRegisterServer(path.c_str());
}

PELMORA_EXPORT HRESULT DllUnregisterServer() {
    std::string path;
    HRESULT hr = thisModule(path);
    return FAILED(hr) ? hr : comUnregisterServer(path.c_str());
}

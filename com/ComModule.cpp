#include "com/ComModule.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "com/ClassFactory.h"
#include "com/PelmoraRsaIds.h"
#include "com/Registrar.h"
#include "com/RegistryKeys.h"
#include "com/RegistryScript.h"
#include "com/RegistryScriptText.h"

namespace {
std::atomic<long> g_locks{0};
}

void moduleLock() { ++g_locks; }

void moduleUnlock() {
    // An unbalanced LockServer(FALSE) must not let the count go negative.
    long n = g_locks.load();
    while (n > 0 && !g_locks.compare_exchange_weak(n, n - 1)) {
    }
}

long moduleLockCount() { return g_locks.load(); }

HRESULT comGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_PelmoraRsa)) return CLASS_E_CLASSNOTAVAILABLE;
    return pelmoraRsaFactory()->QueryInterface(riid, ppv);
}

HRESULT comCanUnloadNow() { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

namespace {

// runScript parses the registry script |script| for |modulePath| and applies
// it one way or the other in one change of the registry.
HRESULT runScript(const char* script, const char* modulePath, bool registering) noexcept {
    if (!script || !modulePath || !*modulePath) return E_INVALIDARG;
    try {
        std::vector<RegistryScriptRoot> roots;
        std::string error;
        if (!parseRegistryScript(script, {{"MODULE", modulePath}}, roots, error))
            return E_UNEXPECTED;
        return withRegistry([&](RegistryKeys& keys) {
            if (registering)
                registerScript(roots, keys);
            else
                unregisterScript(roots, keys);
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT comRegisterServer(const char* modulePath) { return runScript(kPelmoraRsaRegistryScript, modulePath, true); }

HRESULT comUnregisterServer(const char* modulePath) {
    return runScript(kPelmoraRsaRegistryScript, modulePath, false);
}

HRESULT comApplyRegistryScript(const char* script, const char* modulePath, bool registering) {
    return runScript(script, modulePath, registering);
}

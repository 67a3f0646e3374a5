#pragma once
#include "com/ComTypes.h"

// The module's state: one lock per live object and per LockServer(TRUE),
// and the entry points the shared library exports (com/module/Exports.cpp)
// before they look at the library's own path.

void moduleLock();
void moduleUnlock();
long moduleLockCount();

// comGetClassObject: for CLSID_PelmoraRsa the class factory (one for the
// module's life) queried for |riid| (E_NOINTERFACE); any other class:
// CLASS_E_CLASSNOTAVAILABLE; E_POINTER for a null |ppv|, which is cleared
// first otherwise.
HRESULT comGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// comCanUnloadNow: S_OK when no object and no server lock is alive, else S_FALSE.
HRESULT comCanUnloadNow();

// comRegisterServer writes the class's registry entries with |modulePath|
// for %MODULE% into the registry store; comUnregisterServer removes them.
// S_OK, or the first failure: E_INVALIDARG (no path), REGDB_E_READREGDB
// (the store cannot be read or is damaged; it is left as it is),
// REGDB_E_WRITEREGDB (it cannot be written), E_UNEXPECTED (the script does
// not parse), E_OUTOFMEMORY.
HRESULT comRegisterServer(const char* modulePath);
HRESULT comUnregisterServer(const char* modulePath);
// comApplyRegistryScript: the same with the script text |script| in place
// of the built-in one (the Windows DLL's REGISTRY resource).
HRESULT comApplyRegistryScript(const char* script, const char* modulePath, bool registering);

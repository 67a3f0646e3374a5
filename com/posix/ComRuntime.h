#pragma once
#include "com/posix/Automation.h"

// The client side of COM off Windows: finding a class through the registry
// store (com/posix/RegistryStore.h) and loading its in-process server.
// Libraries stay loaded until CoFreeUnusedLibraries finds them idle.

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// CLSIDFromProgID: the CLSID under HKEY_CLASSES_ROOT\<progid>\CLSID.
// CO_E_CLASSSTRING for an unknown ProgID or a malformed CLSID value,
// REGDB_E_READREGDB when the registry cannot be read, E_INVALIDARG for null
// arguments.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);

// CoGetClassObject loads the library named by the class's InprocServer32
// key and asks its DllGetClassObject. REGDB_E_CLASSNOTREG (no such class or
// not in-process), CO_E_DLLNOTFOUND (the library does not load),
// CO_E_ERRORINDLL (it has no DllGetClassObject), or what that returns.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                         void** ppv);

// CoCreateInstance: CoGetClassObject for IClassFactory, then CreateInstance.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv);

// CoFreeUnusedLibraries unloads the libraries whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();

// callServerRegistration loads the library at |path| (kept loaded) and
// calls its DllRegisterServer (|install| true) or DllUnregisterServer.
// CO_E_DLLNOTFOUND, CO_E_ERRORINDLL, or what the entry point returns.
HRESULT callServerRegistration(const char* path, bool install);

#include "com/win32/ThisModule.h"

#include "platform/Lock.h"

namespace {

platform::RecursiveLock& typeLibLock() {
    static platform::RecursiveLock lock;
    return lock;
}

ITypeLib* g_typeLib = nullptr;

}  // namespace

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

bool thisModulePath(std::wstring& path) {
    // The call truncates silently: grow until the name fits with room to spare.
    for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
        path.assign(size, L'\0');
        const DWORD n = GetModuleFileNameW(thisModule(), &path[0], size);
        if (n == 0) return false;
        if (n < size - 1) {
            path.resize(n);
            return true;
        }
    }
    return false;
}

HRESULT pelmoraTypeInfo(REFGUID guid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    platform::LockGuard guard(typeLibLock());
    if (!g_typeLib) {
        std::wstring path;
        try {
            if (!thisModulePath(path)) return HRESULT_FROM_WIN32(GetLastError());
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        // From the DLL itself: dispatch works whether or not it is registered.
        HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &g_typeLib);
        if (FAILED(hr)) {
            g_typeLib = nullptr;
            return hr;
        }
    }
    return g_typeLib->GetTypeInfoOfGuid(guid, info);
}

void releaseTypeLibrary() {
    platform::LockGuard guard(typeLibLock());
    if (g_typeLib) g_typeLib->Release();
    g_typeLib = nullptr;
}

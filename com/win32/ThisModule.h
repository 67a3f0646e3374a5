#pragma once
#include <string>

#include "com/ComTypes.h"

// The DLL that holds this code: its handle, its path and the type library
// it carries as resource TYPELIB 1.

HMODULE thisModule();

// thisModulePath: the DLL's full path; false when the system cannot tell.
// May throw std::bad_alloc.
bool thisModulePath(std::wstring& path);

// pelmoraTypeInfo: the type description of |guid| (the interface, the
// coclass or the events dispinterface) from the DLL's own type library,
// which is loaded on first use and kept until releaseTypeLibrary. S_OK with
// a new reference in |*info|; the loader's failure otherwise (|*info| null).
HRESULT pelmoraTypeInfo(REFGUID guid, ITypeInfo** info);

// releaseTypeLibrary drops the loaded library (the DLL is being unloaded).
void releaseTypeLibrary();

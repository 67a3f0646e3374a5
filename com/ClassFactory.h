#pragma once
#include "com/ComTypes.h"

// pelmoraRsaFactory: the class factory of PelmoraRsa, one object for the
// module's whole life (its reference count never destroys it).
//
// CreateInstance(outer, riid, ppv): a new object queried for |riid|;
// aggregated when |outer| is given, which requires riid IID_IUnknown
// (CLASS_E_NOAGGREGATION otherwise). E_POINTER for a null |ppv| (cleared
// first otherwise), E_NOINTERFACE, E_OUTOFMEMORY when the object cannot be
// built. LockServer(TRUE/FALSE) takes or drops a module lock.
IClassFactory* pelmoraRsaFactory();

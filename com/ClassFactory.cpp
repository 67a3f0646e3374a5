#include "com/ClassFactory.h"

#include "com/CPelmoraRsa.h"
#include "com/ComModule.h"
#ifdef _WIN32
#include "com/win32/PelmoraRsaControl.h"
#endif

namespace {

class PelmoraRsaFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // Counted for symmetry only: the factory lives as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return m_refs ? --m_refs : 0; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
#ifdef _WIN32
        // On Windows the object is the full control around the same class.
        return PelmoraRsaControl::create(outer, riid, ppv);
#else
        return CPelmoraRsa::create(outer, riid, ppv);
#endif
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        if (fLock)
            moduleLock();
        else
            moduleUnlock();
        return S_OK;
    }

private:
    ULONG m_refs = 0;
};

}  // namespace

IClassFactory* pelmoraRsaFactory() {
    static PelmoraRsaFactory factory;
    return &factory;
}

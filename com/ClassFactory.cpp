#include "com/ClassFactory.h"

#include "com/CPelmoraRsa.h"
#include "com/ComModule.h"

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
        return CPelmoraRsa::create(outer, riid, ppv);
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

// label: com
// The module's entry points and the class factory: which class it serves,
// the unload rule, aggregation.
#include "com/ClassFactory.h"

#include <gtest/gtest.h>

#include "com/ComModule.h"
#include "com/IPelmoraRsa.h"
#include "com/PelmoraRsaIds.h"

namespace {

IClassFactory* factory() {
    IClassFactory* f = nullptr;
    EXPECT_EQ(comGetClassObject(CLSID_PelmoraRsa, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    return f;
}

TEST(ClassObject, OnlyForItsClass) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(comGetClassObject(IID_IDispatch, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(comGetClassObject(CLSID_PelmoraRsa, IID_IClassFactory, nullptr), E_POINTER);
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(comGetClassObject(CLSID_PelmoraRsa, IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);

    IClassFactory* a = factory();
    IUnknown* b = nullptr;
    ASSERT_EQ(comGetClassObject(CLSID_PelmoraRsa, IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(a), b);  // one factory for the module's life
    a->Release();
    b->Release();
}

TEST(ClassObject, UnloadOnlyWithoutObjectsOrLocks) {
    EXPECT_EQ(comCanUnloadNow(), S_OK);
    IClassFactory* f = factory();
    EXPECT_EQ(comCanUnloadNow(), S_OK);  // holding the factory alone keeps nothing alive

    IPelmoraRsa* rsa = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPelmoraRsa, reinterpret_cast<void**>(&rsa)), S_OK);
    EXPECT_EQ(comCanUnloadNow(), S_FALSE);
    rsa->AddRef();
    EXPECT_EQ(rsa->Release(), 1u);
    EXPECT_EQ(rsa->Release(), 0u);
    EXPECT_EQ(comCanUnloadNow(), S_OK);

    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(comCanUnloadNow(), S_FALSE);
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    EXPECT_EQ(comCanUnloadNow(), S_OK);
    EXPECT_EQ(f->LockServer(FALSE), S_OK);  // unbalanced: no negative count
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(comCanUnloadNow(), S_FALSE);
    EXPECT_EQ(f->LockServer(FALSE), S_OK);

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_ISupportErrorInfo, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(comCanUnloadNow(), S_OK);  // the refused object is gone
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
    f->Release();
}

// An outer object that aggregates the class and exposes its interface.
class Outer final : public IUnknown {
public:
    IUnknown* inner = nullptr;
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(ClassObject, Aggregation) {
    IClassFactory* f = factory();
    Outer outer;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(&outer, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(f->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));

    IPelmoraRsa* rsa = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IPelmoraRsa, reinterpret_cast<void**>(&rsa)), S_OK);
    EXPECT_EQ(outer.refs, 2u);  // the interface's references are the outer object's
    IUnknown* identity = nullptr;
    ASSERT_EQ(rsa->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    BSTR version = nullptr;
    ASSERT_EQ(rsa->get_Version(&version), S_OK);
    EXPECT_EQ(SysStringLen(version), 5u);
    SysFreeString(version);
    rsa->Release();
    EXPECT_EQ(outer.refs, 1u);

    EXPECT_EQ(comCanUnloadNow(), S_FALSE);
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(comCanUnloadNow(), S_OK);
    f->Release();
}

}  // namespace

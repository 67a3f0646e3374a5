#pragma once
#include <new>
#include <vector>

#include "com/ComModule.h"
#include "com/ComTypes.h"

// ComEnum: a standard enumerator (IEnumConnections, IEnumConnectionPoints)
// over a snapshot of items taken when it is made. Traits give
// copy(Item& to, const Item& from), which takes a reference, and
// release(Item&). An enumerator holds a module lock while it lives.
template <class Iface, const IID& Iid, class Item, class Traits>
class ComEnum final : public Iface {
public:
    // create hands out a new enumerator over copies of |items|; E_POINTER,
    // E_OUTOFMEMORY.
    static HRESULT create(const std::vector<Item>& items, Iface** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        ComEnum* e = new (std::nothrow) ComEnum();
        if (!e) return E_OUTOFMEMORY;
        try {
            e->m_items.reserve(items.size());
        } catch (...) {
            delete e;
            return E_OUTOFMEMORY;
        }
        for (const Item& item : items) {
            Item copy;
            Traits::copy(copy, item);
            e->m_items.push_back(copy);
        }
        *out = e;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, Iid)) return E_NOINTERFACE;
        *ppv = static_cast<Iface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    // Next: S_OK when |count| items came, S_FALSE when fewer were left.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!items) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        for (; n < count && m_next < m_items.size(); ++n, ++m_next) Traits::copy(items[n], m_items[m_next]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = m_items.size() - m_next;
        const bool all = count <= left;
        m_next += all ? count : left;
        return all ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Iface** out) override {
        HRESULT hr = create(m_items, out);
        if (SUCCEEDED(hr)) static_cast<ComEnum*>(*out)->m_next = m_next;
        return hr;
    }

private:
    ComEnum() { moduleLock(); }
    ~ComEnum() {
        for (Item& item : m_items) Traits::release(item);
        moduleUnlock();
    }

    ULONG m_refs = 1;
    size_t m_next = 0;
    std::vector<Item> m_items;
};

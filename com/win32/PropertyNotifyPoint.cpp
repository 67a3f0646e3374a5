#include "com/win32/PropertyNotifyPoint.h"

#include "com/win32/ComEnum.h"

namespace {

struct ConnectionTraits {
    static void copy(CONNECTDATA& to, const CONNECTDATA& from) {
        to = from;
        if (to.pUnk) to.pUnk->AddRef();
    }
    static void release(CONNECTDATA& item) {
        if (item.pUnk) item.pUnk->Release();
        item.pUnk = nullptr;
    }
};

struct PointTraits {
    static void copy(IConnectionPoint*& to, IConnectionPoint* const& from) {
        to = from;
        if (to) to->AddRef();
    }
    static void release(IConnectionPoint*& item) {
        if (item) item->Release();
        item = nullptr;
    }
};

using ConnectionEnum = ComEnum<IEnumConnections, IID_IEnumConnections, CONNECTDATA, ConnectionTraits>;
using PointEnum = ComEnum<IEnumConnectionPoints, IID_IEnumConnectionPoints, IConnectionPoint*, PointTraits>;

}  // namespace

PropertyNotifyPoint::~PropertyNotifyPoint() {
    for (Connection& c : m_connections) c.sink->Release();
}

HRESULT PropertyNotifyPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG PropertyNotifyPoint::AddRef() { return m_container->AddRef(); }

ULONG PropertyNotifyPoint::Release() { return m_container->Release(); }

HRESULT PropertyNotifyPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = IID_IPropertyNotifySink;
    return S_OK;
}

HRESULT PropertyNotifyPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = m_container;
    m_container->AddRef();
    return S_OK;
}

HRESULT PropertyNotifyPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    IPropertyNotifySink* notify = nullptr;
    if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&notify))) || !notify)
        return CONNECT_E_CANNOTCONNECT;
    try {
        m_connections.push_back(Connection{m_lastCookie + 1, notify});
    } catch (...) {
        notify->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = ++m_lastCookie;
    return S_OK;
}

HRESULT PropertyNotifyPoint::Unadvise(DWORD cookie) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->cookie != cookie) continue;
        IPropertyNotifySink* sink = it->sink;
        m_connections.erase(it);
        sink->Release();  // last, since it may call back into us
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT PropertyNotifyPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        std::vector<CONNECTDATA> items;
        for (const Connection& c : m_connections) items.push_back(CONNECTDATA{c.sink, c.cookie});
        return ConnectionEnum::create(items, out);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void PropertyNotifyPoint::onChanged(DISPID dispid) {
    // A sink may unadvise while it is told: tell a snapshot.
    std::vector<IPropertyNotifySink*> sinks;
    try {
        for (const Connection& c : m_connections) sinks.push_back(c.sink);
    } catch (...) {
        return;
    }
    for (IPropertyNotifySink* s : sinks) s->AddRef();
    for (IPropertyNotifySink* s : sinks) {
        s->OnChanged(dispid);
        s->Release();
    }
}

HRESULT enumOneConnectionPoint(IConnectionPoint* point, IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        return PointEnum::create(std::vector<IConnectionPoint*>{point}, out);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

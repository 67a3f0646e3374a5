#pragma once
#include <vector>

#include "com/ComTypes.h"

#include <ocidl.h>
#include <olectl.h>

// PropertyNotifyPoint: the control's one connection point, for
// IPropertyNotifySink. It lives inside the control and counts its
// references on the control (its container).
//
// Advise: E_POINTER for a null sink or cookie; CONNECT_E_CANNOTCONNECT when
// the sink is no IPropertyNotifySink; E_OUTOFMEMORY. Unadvise:
// CONNECT_E_NOCONNECTION for a cookie it did not give.
class PropertyNotifyPoint final : public IConnectionPoint {
public:
    explicit PropertyNotifyPoint(IConnectionPointContainer* container) : m_container(container) {}
    ~PropertyNotifyPoint();
    PropertyNotifyPoint(const PropertyNotifyPoint&) = delete;
    PropertyNotifyPoint& operator=(const PropertyNotifyPoint&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;

    // onChanged tells every connected sink that property |dispid| changed.
    void onChanged(DISPID dispid);

private:
    struct Connection {
        DWORD cookie;
        IPropertyNotifySink* sink;
    };
    IConnectionPointContainer* m_container;
    std::vector<Connection> m_connections;
    DWORD m_lastCookie = 0;
};

// enumOneConnectionPoint: an IEnumConnectionPoints over |point| alone.
HRESULT enumOneConnectionPoint(IConnectionPoint* point, IEnumConnectionPoints** out);

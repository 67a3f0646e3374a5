// The control as an OLE object: its site, verbs and in-place activation
// (always windowless: the control has no window of its own), its extent,
// quick activation and status.
#include <cstddef>

#include "com/PelmoraRsaIds.h"
#include "com/win32/PelmoraRsaControl.h"

namespace {

// The control's status for the content aspect; the registry script writes
// the same number under MiscStatus\1.
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME |
                              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                              OLEMISC_RECOMPOSEONRESIZE;
static_assert(kMiscStatus == 132497, "MiscStatus of the registry script");

template <class T>
void replace(T*& slot, T* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

}  // namespace

// ---------------------------------------------------------------------------
// IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless

HRESULT PelmoraRsaControl::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = nullptr;
    return E_FAIL;
}

HRESULT PelmoraRsaControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::InPlaceDeactivate() {
    if (!m_inPlaceSite) return S_OK;
    UIDeactivate();
    IOleInPlaceSite* site = m_inPlaceSite;
    m_inPlaceSite = nullptr;
    IOleInPlaceSiteEx* siteEx = nullptr;
    if (m_windowless && SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteEx, reinterpret_cast<void**>(&siteEx)))) {
        siteEx->OnInPlaceDeactivateEx(TRUE);
        siteEx->Release();
    } else {
        site->OnInPlaceDeactivate();
    }
    site->Release();
    m_windowless = false;
    return S_OK;
}

HRESULT PelmoraRsaControl::UIDeactivate() {
    if (!m_uiActive) return S_OK;
    m_uiActive = false;
    if (m_inPlaceSite) m_inPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

HRESULT PelmoraRsaControl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    if (!lprcPosRect) return E_POINTER;
    m_position = *lprcPosRect;
    return S_OK;
}

HRESULT PelmoraRsaControl::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

HRESULT PelmoraRsaControl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* plResult) {
    if (plResult) *plResult = 0;
    return S_FALSE;  // no message is of interest to an invisible control
}

HRESULT PelmoraRsaControl::GetDropTarget(IDropTarget** ppDropTarget) {
    if (!ppDropTarget) return E_POINTER;
    *ppDropTarget = nullptr;
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// IOleInPlaceActiveObject, IOleControl

HRESULT PelmoraRsaControl::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT PelmoraRsaControl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT PelmoraRsaControl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT PelmoraRsaControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT PelmoraRsaControl::EnableModeless(BOOL) { return S_OK; }

HRESULT PelmoraRsaControl::GetControlInfo(CONTROLINFO* pCI) {
    if (!pCI) return E_POINTER;
    pCI->hAccel = nullptr;  // no mnemonics
    pCI->cAccel = 0;
    pCI->dwFlags = 0;
    return S_OK;
}

HRESULT PelmoraRsaControl::OnMnemonic(MSG*) { return E_NOTIMPL; }
HRESULT PelmoraRsaControl::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT PelmoraRsaControl::FreezeEvents(BOOL bFreeze) {
    if (bFreeze)
        ++m_freezeEvents;
    else if (m_freezeEvents > 0)
        --m_freezeEvents;
    return S_OK;
}

// ---------------------------------------------------------------------------
// IOleObject

HRESULT PelmoraRsaControl::SetClientSite(IOleClientSite* pClientSite) {
    replace(m_clientSite, pClientSite);
    return S_OK;
}

HRESULT PelmoraRsaControl::GetClientSite(IOleClientSite** ppClientSite) {
    if (!ppClientSite) return E_POINTER;
    *ppClientSite = m_clientSite;
    if (m_clientSite) m_clientSite->AddRef();
    return S_OK;
}

HRESULT PelmoraRsaControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT PelmoraRsaControl::Close(DWORD dwSaveOption) {
    InPlaceDeactivate();
    if (m_dirty && m_clientSite && dwSaveOption != OLECLOSE_NOSAVE) m_clientSite->SaveObject();
    if (m_oleAdvise) m_oleAdvise->SendOnClose();
    return S_OK;
}

HRESULT PelmoraRsaControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    if (!ppmk) return E_POINTER;
    *ppmk = nullptr;
    return E_NOTIMPL;
}

HRESULT PelmoraRsaControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::GetClipboardData(DWORD, IDataObject** ppDataObject) {
    if (!ppDataObject) return E_POINTER;
    *ppDataObject = nullptr;
    return E_NOTIMPL;
}

HRESULT PelmoraRsaControl::activateInPlace(IOleClientSite* site, bool uiActivate) {
    if (!site) return E_UNEXPECTED;
    if (!m_inPlaceSite) {
        IOleInPlaceSite* inPlace = nullptr;
        HRESULT hr = site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace));
        if (FAILED(hr)) return hr;
        if (inPlace->CanInPlaceActivate() != S_OK) {
            inPlace->Release();
            return E_FAIL;
        }
        IOleInPlaceSiteWindowless* windowless = nullptr;
        bool noWindow = SUCCEEDED(inPlace->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                                          reinterpret_cast<void**>(&windowless))) &&
                        windowless->CanWindowlessActivate() == S_OK;
        BOOL noRedraw = FALSE;
        hr = noWindow ? windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS) : inPlace->OnInPlaceActivate();
        if (windowless) windowless->Release();
        if (FAILED(hr)) {
            inPlace->Release();
            return hr;
        }
        m_inPlaceSite = inPlace;
        m_windowless = noWindow;
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT position, clip;
        OLEINPLACEFRAMEINFO info = {};
        info.cb = sizeof info;
        if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &position, &clip, &info))) m_position = position;
        if (frame) frame->Release();
        if (document) document->Release();
        site->ShowObject();
    }
    if (uiActivate && !m_uiActive) {
        m_uiActive = true;
        m_inPlaceSite->OnUIActivate();
    }
    return S_OK;
}

HRESULT PelmoraRsaControl::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND,
                                  LPCRECT lprcPosRect) {
    if (lprcPosRect) m_position = *lprcPosRect;
    IOleClientSite* site = pActiveSite ? pActiveSite : m_clientSite;
    switch (iVerb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
        return activateInPlace(site, false);
    case OLEIVERB_UIACTIVATE:
        return activateInPlace(site, true);
    case OLEIVERB_HIDE:
        return UIDeactivate();
    case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
    default:
        return iVerb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
}

HRESULT PelmoraRsaControl::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) {
    if (!ppEnumOleVerb) return E_POINTER;
    return OleRegEnumVerbs(CLSID_PelmoraRsa, ppEnumOleVerb);
}

HRESULT PelmoraRsaControl::Update() { return S_OK; }
HRESULT PelmoraRsaControl::IsUpToDate() { return S_OK; }

HRESULT PelmoraRsaControl::GetUserClassID(CLSID* pClsid) {
    if (!pClsid) return E_POINTER;
    *pClsid = CLSID_PelmoraRsa;
    return S_OK;
}

HRESULT PelmoraRsaControl::GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) {
    if (!pszUserType) return E_POINTER;
    return OleRegGetUserType(CLSID_PelmoraRsa, dwFormOfType, pszUserType);
}

void PelmoraRsaControl::setExtent(const SIZEL& size) {
    if (size.cx == m_extent.cx && size.cy == m_extent.cy) return;
    m_extent = size;
    m_dirty = true;
    viewChanged();
}

HRESULT PelmoraRsaControl::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    if (!psizel) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    setExtent(*psizel);
    return S_OK;
}

HRESULT PelmoraRsaControl::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    if (!psizel) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *psizel = m_extent;
    return S_OK;
}

HRESULT PelmoraRsaControl::Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) {
    if (!m_oleAdvise) {
        HRESULT hr = CreateOleAdviseHolder(&m_oleAdvise);
        if (FAILED(hr)) return hr;
    }
    return m_oleAdvise->Advise(pAdvSink, pdwConnection);
}

HRESULT PelmoraRsaControl::Unadvise(DWORD dwConnection) {
    return m_oleAdvise ? m_oleAdvise->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
}

HRESULT PelmoraRsaControl::EnumAdvise(IEnumSTATDATA** ppenumAdvise) {
    if (!ppenumAdvise) return E_POINTER;
    *ppenumAdvise = nullptr;
    if (!m_oleAdvise) {
        HRESULT hr = CreateOleAdviseHolder(&m_oleAdvise);
        if (FAILED(hr)) return hr;
    }
    return m_oleAdvise->EnumAdvise(ppenumAdvise);
}

HRESULT PelmoraRsaControl::GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) {
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = dwAspect == DVASPECT_CONTENT ? kMiscStatus : 0;
    return S_OK;
}

HRESULT PelmoraRsaControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------
// IQuickActivate

HRESULT PelmoraRsaControl::QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) {
    if (!pQaContainer || !pQaControl) return E_POINTER;
    // Older containers pass a shorter record; the part read here is in all.
    if (pQaContainer->cbSize < offsetof(QACONTAINER, dwAmbientFlags) || pQaControl->cbSize < sizeof(QACONTROL))
        return E_INVALIDARG;
    SetClientSite(pQaContainer->pClientSite);
    if (pQaContainer->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, pQaContainer->pAdviseSink);
    pQaControl->dwMiscStatus = kMiscStatus;
    pQaControl->dwViewStatus = 0;
    pQaControl->dwEventCookie = 0;  // the events dispinterface has nothing to connect
    pQaControl->dwPropNotifyCookie = 0;
    pQaControl->dwPointerActivationPolicy = 0;
    if (pQaContainer->pPropertyNotifySink) {
        HRESULT hr = m_propertyNotify.Advise(pQaContainer->pPropertyNotifySink, &pQaControl->dwPropNotifyCookie);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT PelmoraRsaControl::SetContentExtent(LPSIZEL pSizel) {
    if (!pSizel) return E_POINTER;
    setExtent(*pSizel);
    return S_OK;
}

HRESULT PelmoraRsaControl::GetContentExtent(LPSIZEL pSizel) {
    if (!pSizel) return E_POINTER;
    *pSizel = m_extent;
    return S_OK;
}

// The view side of the control: drawing, its extent as a view, hit tests,
// and the metafile picture it offers as data.
#include "com/PelmoraRsaIds.h"
#include "com/win32/ControlDrawing.h"
#include "com/win32/PelmoraRsaControl.h"

namespace {

constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kScreenDpi = 96;

bool offersPicture(const FORMATETC* f) {
    return f->cfFormat == CF_METAFILEPICT && (f->tymed & TYMED_MFPICT) != 0;
}

}  // namespace

HRESULT PelmoraRsaControl::Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw, LPCRECTL lprcBounds,
                                LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (!hdcDraw) return E_INVALIDARG;
    RECT bounds;
    if (lprcBounds) {
        bounds = RECT{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom};
    } else if (m_inPlaceSite && m_windowless) {
        bounds = m_position;  // a windowless control draws where its site put it
    } else {
        return E_INVALIDARG;
    }
    return drawControl(hdcDraw, bounds);
}

HRESULT PelmoraRsaControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet) {
    if (ppColorSet) *ppColorSet = nullptr;
    return E_NOTIMPL;
}

HRESULT PelmoraRsaControl::Freeze(DWORD, LONG, void*, DWORD* pdwFreeze) {
    if (pdwFreeze) *pdwFreeze = 0;
    return E_NOTIMPL;
}

HRESULT PelmoraRsaControl::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) {
    if (pAdvSink) pAdvSink->AddRef();
    if (m_viewSink) m_viewSink->Release();
    m_viewSink = pAdvSink;
    m_viewAspects = aspects;
    m_viewAdvf = advf;
    if (m_viewSink && (advf & ADVF_PRIMEFIRST)) viewChanged();
    return S_OK;
}

HRESULT PelmoraRsaControl::GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) {
    if (pAspects) *pAspects = m_viewAspects;
    if (pAdvf) *pAdvf = m_viewAdvf;
    if (ppAdvSink) {
        *ppAdvSink = m_viewSink;
        if (m_viewSink) m_viewSink->AddRef();
    }
    return S_OK;
}

HRESULT PelmoraRsaControl::GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel) {
    return GetExtent(dwDrawAspect, lpsizel);
}

HRESULT PelmoraRsaControl::GetRect(DWORD, LPRECTL) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::GetViewStatus(DWORD* pdwStatus) {
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = 0;  // the container's brush decides whether the picture is opaque
    return S_OK;
}

HRESULT PelmoraRsaControl::QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG,
                                         DWORD* pHitResult) {
    if (!pHitResult || !pRectBounds) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
    *pHitResult = PtInRect(pRectBounds, ptlLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

HRESULT PelmoraRsaControl::QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG,
                                        DWORD* pHitResult) {
    if (!pHitResult || !pRectBounds || !pRectLoc) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
    RECT common;
    *pHitResult = IntersectRect(&common, pRectBounds, pRectLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

HRESULT PelmoraRsaControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) {
    return E_NOTIMPL;
}

void PelmoraRsaControl::viewChanged() {
    if (m_viewSink && (m_viewAspects & DVASPECT_CONTENT)) m_viewSink->OnViewChange(DVASPECT_CONTENT, -1);
    if (m_viewSink && (m_viewAdvf & ADVF_ONLYONCE)) {
        m_viewSink->Release();
        m_viewSink = nullptr;
    }
}

// ---------------------------------------------------------------------------
// IDataObject

HRESULT PelmoraRsaControl::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) {
    if (!pformatetcIn || !pmedium) return E_POINTER;
    if (!offersPicture(pformatetcIn)) return DV_E_FORMATETC;
    if (pformatetcIn->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // Drawn in screen pixels, so that the text has its usual size, and
    // scaled by the receiver to the extent in HIMETRIC.
    const LONG width = MulDiv(m_extent.cx, kScreenDpi, kHimetricPerInch);
    const LONG height = MulDiv(m_extent.cy, kScreenDpi, kHimetricPerInch);
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) return E_OUTOFMEMORY;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, width, height, nullptr);
    const HRESULT drawn = drawControl(dc, RECT{0, 0, width, height});
    HMETAFILE metafile = CloseMetaFile(dc);
    if (!metafile) return E_OUTOFMEMORY;
    if (FAILED(drawn)) {
        DeleteMetaFile(metafile);
        return drawn;
    }
    HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
    METAFILEPICT* p = picture ? static_cast<METAFILEPICT*>(GlobalLock(picture)) : nullptr;
    if (!p) {
        if (picture) GlobalFree(picture);
        DeleteMetaFile(metafile);
        return E_OUTOFMEMORY;
    }
    p->mm = MM_ANISOTROPIC;
    p->xExt = m_extent.cx;
    p->yExt = m_extent.cy;
    p->hMF = metafile;
    GlobalUnlock(picture);
    pmedium->tymed = TYMED_MFPICT;
    pmedium->hMetaFilePict = picture;
    pmedium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT PelmoraRsaControl::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::QueryGetData(FORMATETC* pformatetc) {
    if (!pformatetc) return E_POINTER;
    if (!offersPicture(pformatetc)) return DV_E_FORMATETC;
    return pformatetc->dwAspect == DVASPECT_CONTENT ? S_OK : DV_E_DVASPECT;
}

HRESULT PelmoraRsaControl::GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) {
    if (!pformatectIn || !pformatetcOut) return E_POINTER;
    *pformatetcOut = *pformatectIn;
    pformatetcOut->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT PelmoraRsaControl::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT PelmoraRsaControl::EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc) {
    if (ppenumFormatEtc) *ppenumFormatEtc = nullptr;
    return E_NOTIMPL;
}

HRESULT PelmoraRsaControl::DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                   DWORD* pdwConnection) {
    if (!m_dataAdvise) {
        HRESULT hr = CreateDataAdviseHolder(&m_dataAdvise);
        if (FAILED(hr)) return hr;
    }
    return m_dataAdvise->Advise(static_cast<IDataObject*>(this), pformatetc, advf, pAdvSink, pdwConnection);
}

HRESULT PelmoraRsaControl::DUnadvise(DWORD dwConnection) {
    return m_dataAdvise ? m_dataAdvise->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
}

HRESULT PelmoraRsaControl::EnumDAdvise(IEnumSTATDATA** ppenumAdvise) {
    if (!ppenumAdvise) return E_POINTER;
    *ppenumAdvise = nullptr;
    if (!m_dataAdvise) {
        HRESULT hr = CreateDataAdviseHolder(&m_dataAdvise);
        if (FAILED(hr)) return hr;
    }
    return m_dataAdvise->EnumAdvise(ppenumAdvise);
}

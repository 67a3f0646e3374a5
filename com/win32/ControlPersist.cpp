// Persistence of the control: only its extent, "_cx" and "_cy", each an
// unsigned 32-bit value in HIMETRIC, least significant byte first, in a
// stream (IPersistStreamInit) or in the stream "Contents" of a storage
// (IPersistStorage). No component setting is kept.
#include <cstdint>

#include "com/PelmoraRsaIds.h"
#include "com/win32/PelmoraRsaControl.h"

namespace {

constexpr ULONG kStateBytes = 8;
constexpr LONG kNewExtent = 5080;
const wchar_t kContentsStream[] = L"Contents";

void putUint32(BYTE* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(v >> (8 * i));
}

uint32_t getUint32(const BYTE* at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

}  // namespace

HRESULT PelmoraRsaControl::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_PelmoraRsa;
    return S_OK;
}

HRESULT PelmoraRsaControl::IsDirty() { return m_dirty ? S_OK : S_FALSE; }

HRESULT PelmoraRsaControl::Load(LPSTREAM pStm) {
    if (!pStm) return E_POINTER;
    BYTE state[kStateBytes];
    ULONG got = 0;
    HRESULT hr = pStm->Read(state, kStateBytes, &got);
    if (FAILED(hr)) return hr;
    if (got != kStateBytes) return STG_E_READFAULT;
    m_extent.cx = static_cast<LONG>(getUint32(state));
    m_extent.cy = static_cast<LONG>(getUint32(state + 4));
    m_dirty = false;
    viewChanged();
    return S_OK;
}

HRESULT PelmoraRsaControl::Save(LPSTREAM pStm, BOOL fClearDirty) {
    if (!pStm) return E_POINTER;
    BYTE state[kStateBytes];
    putUint32(state, static_cast<uint32_t>(m_extent.cx));
    putUint32(state + 4, static_cast<uint32_t>(m_extent.cy));
    ULONG written = 0;
    HRESULT hr = pStm->Write(state, kStateBytes, &written);
    if (FAILED(hr)) return hr;
    if (written != kStateBytes) return STG_E_WRITEFAULT;
    if (fClearDirty) m_dirty = false;
    return S_OK;
}

HRESULT PelmoraRsaControl::GetSizeMax(ULARGE_INTEGER* pCbSize) {
    if (!pCbSize) return E_POINTER;
    pCbSize->QuadPart = kStateBytes;
    return S_OK;
}

HRESULT PelmoraRsaControl::InitNew() {
    m_extent = SIZEL{kNewExtent, kNewExtent};
    m_dirty = false;
    return S_OK;
}

HRESULT PelmoraRsaControl::InitNew(IStorage*) { return InitNew(); }

HRESULT PelmoraRsaControl::Load(IStorage* pStg) {
    if (!pStg) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = pStg->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    hr = Load(stream);
    stream->Release();
    return hr;
}

HRESULT PelmoraRsaControl::Save(IStorage* pStgSave, BOOL) {
    if (!pStgSave) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = pStgSave->CreateStream(kContentsStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                        &stream);
    if (FAILED(hr)) return hr;
    hr = Save(stream, TRUE);
    stream->Release();
    return hr;
}

HRESULT PelmoraRsaControl::SaveCompleted(IStorage*) { return S_OK; }
HRESULT PelmoraRsaControl::HandsOffStorage() { return S_OK; }

#pragma once
#include "com/IPelmoraRsa.h"
#include "component/ClsRsa.h"

// CPelmoraRsa: the COM class PelmoraRsa. It embeds one ClsRsa (platform
// code 3, "ActiveX") for its whole life and forwards every member of
// IPelmoraRsa to it, converting arguments and results at the boundary. It
// answers QueryInterface for IPelmoraRsa, IDispatch and IUnknown. Objects
// are single-threaded (apartment model): reference counts are plain.
//
// Results per member: 1 or 0 for the bool methods; a byte array always for
// byte results; a BSTR always (empty on failure) for the key exports; for
// the other string results of methods the BSTR on success and a null BSTR
// on failure. No exception leaves a member.
class CPelmoraRsa final : public IPelmoraRsa {
public:
    // create builds an object and queries it for |riid| (see ClassFactory.h
    // for the results). Each live object holds a module lock.
    static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) noexcept;

    CPelmoraRsa(const CPelmoraRsa&) = delete;
    CPelmoraRsa& operator=(const CPelmoraRsa&) = delete;

    // IUnknown: delegates to the outer object when aggregated.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: served from the member table (com/PelmoraRsaDispatch.h); no
    // type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IPelmoraRsa
    HRESULT STDMETHODCALLTYPE get_LastErrorText(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE get_LastErrorXml(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE get_LastErrorHtml(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE GenerateKey(LONG numBits, LONG* success) override;
    HRESULT STDMETHODCALLTYPE ExportPublicKey(BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE ExportPrivateKey(BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE ImportPublicKey(BSTR xml, LONG* success) override;
    HRESULT STDMETHODCALLTYPE ImportPrivateKey(BSTR xml, LONG* success) override;
    HRESULT STDMETHODCALLTYPE SnkToXml(BSTR filename, BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE get_numBits(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_OaepPadding(LONG* bVal) override;
    HRESULT STDMETHODCALLTYPE put_OaepPadding(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE EncryptBytes(VARIANT inData, LONG usePrivateKey, VARIANT* outData) override;
    HRESULT STDMETHODCALLTYPE DecryptBytes(VARIANT inData, LONG usePrivateKey, VARIANT* outData) override;
    HRESULT STDMETHODCALLTYPE DecryptStringENC(BSTR inStr, LONG usePrivateKey, BSTR* outStr) override;
    HRESULT STDMETHODCALLTYPE DecryptString(VARIANT inData, LONG usePrivateKey, BSTR* outStr) override;
    HRESULT STDMETHODCALLTYPE DecryptBytesENC(BSTR inStr, LONG usePrivateKey, VARIANT* outData) override;
    HRESULT STDMETHODCALLTYPE EncryptStringENC(BSTR inStr, LONG usePrivateKey, BSTR* outStr) override;
    HRESULT STDMETHODCALLTYPE EncryptBytesENC(VARIANT inData, LONG usePrivateKey, BSTR* outStr) override;
    HRESULT STDMETHODCALLTYPE EncryptString(BSTR inStr, LONG usePrivateKey, VARIANT* outData) override;
    HRESULT STDMETHODCALLTYPE get_EncodingMode(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE put_EncodingMode(BSTR newVal) override;
    HRESULT STDMETHODCALLTYPE get_Charset(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE put_Charset(BSTR newVal) override;
    HRESULT STDMETHODCALLTYPE get_Version(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE VerifyStringENC(BSTR contentStr, BSTR hashAlg, BSTR sigStr, LONG* success) override;
    HRESULT STDMETHODCALLTYPE VerifyString(BSTR contentStr, BSTR hashAlg, VARIANT sigData, LONG* success) override;
    HRESULT STDMETHODCALLTYPE VerifyBytesENC(VARIANT contentBytes, BSTR hashAlg, BSTR sigStr, LONG* success) override;
    HRESULT STDMETHODCALLTYPE VerifyBytes(VARIANT contentBytes, BSTR hashAlg, VARIANT sigBytes, LONG* success) override;
    HRESULT STDMETHODCALLTYPE SignStringENC(BSTR contentStr, BSTR hashAlg, BSTR* sigStr) override;
    HRESULT STDMETHODCALLTYPE SignBytesENC(VARIANT contentBytes, BSTR hashAlg, BSTR* sigStr) override;
    HRESULT STDMETHODCALLTYPE SignString(BSTR contentStr, BSTR hashAlg, VARIANT* sigBytes) override;
    HRESULT STDMETHODCALLTYPE SignBytes(VARIANT contentBytes, BSTR hashAlg, VARIANT* sigBytes) override;
    HRESULT STDMETHODCALLTYPE get_LittleEndian(LONG* bVal) override;
    HRESULT STDMETHODCALLTYPE put_LittleEndian(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE SaveLastError(BSTR logFilename, LONG* success) override;

private:
    explicit CPelmoraRsa(IUnknown* outer);
    ~CPelmoraRsa();

    // The object's own IUnknown: what an aggregating outer object holds.
    struct Inner final : IUnknown {
        CPelmoraRsa* self = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
    };

    Inner m_inner;
    IUnknown* m_controlling;  // the outer object, or &m_inner
    ULONG m_refs;
    ClsRsa m_rsa;
};

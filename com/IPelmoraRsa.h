#pragma once
#include "com/ComTypes.h"

// IPelmoraRsa: the component's dual interface. The functions follow the
// seven of IDispatch in exactly this order (a property's get before its
// put); the DISPID of each is given beside it. Every member returns S_OK;
// success and failure travel in the results and in LastErrorText. E_POINTER
// for a null out-parameter and E_OUTOFMEMORY when a result cannot be
// allocated are the only other results.
struct IPelmoraRsa : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_LastErrorText(BSTR* pVal) = 0;                 // 2
    virtual HRESULT STDMETHODCALLTYPE get_LastErrorXml(BSTR* pVal) = 0;                  // 3
    virtual HRESULT STDMETHODCALLTYPE get_LastErrorHtml(BSTR* pVal) = 0;                 // 4
    virtual HRESULT STDMETHODCALLTYPE GenerateKey(LONG numBits, LONG* success) = 0;      // 5
    virtual HRESULT STDMETHODCALLTYPE ExportPublicKey(BSTR* xml) = 0;                    // 6
    virtual HRESULT STDMETHODCALLTYPE ExportPrivateKey(BSTR* xml) = 0;                   // 7
    virtual HRESULT STDMETHODCALLTYPE ImportPublicKey(BSTR xml, LONG* success) = 0;      // 8
    virtual HRESULT STDMETHODCALLTYPE ImportPrivateKey(BSTR xml, LONG* success) = 0;     // 9
    virtual HRESULT STDMETHODCALLTYPE SnkToXml(BSTR filename, BSTR* xml) = 0;            // 10
    virtual HRESULT STDMETHODCALLTYPE get_numBits(LONG* pVal) = 0;                       // 11
    virtual HRESULT STDMETHODCALLTYPE get_OaepPadding(LONG* bVal) = 0;                   // 12
    virtual HRESULT STDMETHODCALLTYPE put_OaepPadding(LONG newVal) = 0;                  // 12
    virtual HRESULT STDMETHODCALLTYPE EncryptBytes(VARIANT inData, LONG usePrivateKey,
                                                   VARIANT* outData) = 0;                // 13
    virtual HRESULT STDMETHODCALLTYPE DecryptBytes(VARIANT inData, LONG usePrivateKey,
                                                   VARIANT* outData) = 0;                // 14
    virtual HRESULT STDMETHODCALLTYPE DecryptStringENC(BSTR inStr, LONG usePrivateKey,
                                                       BSTR* outStr) = 0;                // 15
    virtual HRESULT STDMETHODCALLTYPE DecryptString(VARIANT inData, LONG usePrivateKey,
                                                    BSTR* outStr) = 0;                   // 16
    virtual HRESULT STDMETHODCALLTYPE DecryptBytesENC(BSTR inStr, LONG usePrivateKey,
                                                      VARIANT* outData) = 0;             // 17
    virtual HRESULT STDMETHODCALLTYPE EncryptStringENC(BSTR inStr, LONG usePrivateKey,
                                                       BSTR* outStr) = 0;                // 18
    virtual HRESULT STDMETHODCALLTYPE EncryptBytesENC(VARIANT inData, LONG usePrivateKey,
                                                      BSTR* outStr) = 0;                 // 19
    virtual HRESULT STDMETHODCALLTYPE EncryptString(BSTR inStr, LONG usePrivateKey,
                                                    VARIANT* outData) = 0;               // 20
    virtual HRESULT STDMETHODCALLTYPE get_EncodingMode(BSTR* pVal) = 0;                  // 21
    virtual HRESULT STDMETHODCALLTYPE put_EncodingMode(BSTR newVal) = 0;                 // 21
    virtual HRESULT STDMETHODCALLTYPE get_Charset(BSTR* pVal) = 0;                       // 22
    virtual HRESULT STDMETHODCALLTYPE put_Charset(BSTR newVal) = 0;                      // 22
    virtual HRESULT STDMETHODCALLTYPE get_Version(BSTR* pVal) = 0;                       // 23
    virtual HRESULT STDMETHODCALLTYPE VerifyStringENC(BSTR contentStr, BSTR hashAlg, BSTR sigStr,
                                                      LONG* success) = 0;                // 29
    virtual HRESULT STDMETHODCALLTYPE VerifyString(BSTR contentStr, BSTR hashAlg, VARIANT sigData,
                                                   LONG* success) = 0;                   // 30
    virtual HRESULT STDMETHODCALLTYPE VerifyBytesENC(VARIANT contentBytes, BSTR hashAlg,
                                                     BSTR sigStr, LONG* success) = 0;    // 31
    virtual HRESULT STDMETHODCALLTYPE VerifyBytes(VARIANT contentBytes, BSTR hashAlg,
                                                  VARIANT sigBytes, LONG* success) = 0;  // 32
    virtual HRESULT STDMETHODCALLTYPE SignStringENC(BSTR contentStr, BSTR hashAlg,
                                                    BSTR* sigStr) = 0;                   // 34
    virtual HRESULT STDMETHODCALLTYPE SignBytesENC(VARIANT contentBytes, BSTR hashAlg,
                                                   BSTR* sigStr) = 0;                    // 35
    virtual HRESULT STDMETHODCALLTYPE SignString(BSTR contentStr, BSTR hashAlg,
                                                 VARIANT* sigBytes) = 0;                 // 36
    virtual HRESULT STDMETHODCALLTYPE SignBytes(VARIANT contentBytes, BSTR hashAlg,
                                                VARIANT* sigBytes) = 0;                  // 37
    virtual HRESULT STDMETHODCALLTYPE get_LittleEndian(LONG* bVal) = 0;                  // 38
    virtual HRESULT STDMETHODCALLTYPE put_LittleEndian(LONG newVal) = 0;                 // 38
    virtual HRESULT STDMETHODCALLTYPE SaveLastError(BSTR logFilename, LONG* success) = 0;  // 39

protected:
    ~IPelmoraRsa() = default;
};

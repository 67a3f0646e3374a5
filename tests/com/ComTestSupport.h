#pragma once
// Helpers for the COM shell's tests: owned automation values and a small
// scriptable object with a default member.
#include <cstring>
#include <string>

#include "com/ComTypes.h"
#include "text/DataBuffer.h"
#include "text/StringBuffer.h"

namespace comtest {

// Bstr: an owned BSTR made from ASCII or UTF-16 text.
class Bstr {
public:
    explicit Bstr(const char* ascii) {
        std::u16string u;
        for (const char* p = ascii; *p; ++p) u += static_cast<char16_t>(static_cast<unsigned char>(*p));
        m_s = SysAllocStringLen(u.data(), static_cast<UINT>(u.size()));
    }
    explicit Bstr(const std::u16string& u) : m_s(SysAllocStringLen(u.data(), static_cast<UINT>(u.size()))) {}
    ~Bstr() { SysFreeString(m_s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_s; }

private:
    BSTR m_s;
};

// Var: an owned VARIANT, cleared on destruction.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    static void bstr(Var& out, const char* ascii) {
        Bstr b(ascii);
        out.v.vt = VT_BSTR;
        out.v.bstrVal = SysAllocStringLen(b.get(), SysStringLen(b.get()));
    }
    static void i4(Var& out, LONG value) {
        out.v.vt = VT_I4;
        out.v.lVal = value;
    }
};

inline std::string narrow(BSTR s) {
    std::string out;
    for (UINT i = 0; i < SysStringLen(s); ++i) out += static_cast<char>(s[i]);
    return out;
}

inline std::string hexOf(const DataBuffer& b) {
    StringBuffer sb;
    b.toHex(sb);
    return sb.getString();
}

// bytesOf: the bytes of a VT_ARRAY|VT_UI1 result as hexadecimal; "not an
// array" for anything else.
inline std::string bytesOf(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return "not an array";
    DataBuffer b;
    b.append(v.parray->pvData, v.parray->rgsabound[0].cElements);
    return hexOf(b);
}

// byteArray: a VT_ARRAY|VT_UI1 variant holding |bytes|.
inline void byteArray(VARIANT& out, const void* bytes, ULONG count) {
    out.vt = VT_ARRAY | VT_UI1;
    out.parray = SafeArrayCreateVector(VT_UI1, 0, count);
    if (count) std::memcpy(out.parray->pvData, bytes, count);
}
inline void byteArray(Var& out, const void* bytes, ULONG count) { byteArray(out.v, bytes, count); }

// ValueObject: a scriptable object whose default member (DISPID 0) returns a
// copy of |value|, or fails when |fails| is set. With |returnsItself| its
// value is the object itself.
class ValueObject final : public IDispatch {
public:
    VARIANT value;
    bool fails = false;
    bool returnsItself = false;
    int invocations = 0;

    ValueObject() { VariantInit(&value); }
    ~ValueObject() { VariantClear(&value); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        ++invocations;
        if (id != DISPID_VALUE || params->cArgs != 0) return DISP_E_MEMBERNOTFOUND;
        if (fails) return E_FAIL;
        if (returnsItself) {
            AddRef();
            result->vt = VT_DISPATCH;
            result->pdispVal = this;
            return S_OK;
        }
        return VariantCopy(result, &value);
    }

    ULONG refs = 1;
};

}  // namespace comtest

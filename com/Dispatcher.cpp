#include "com/Dispatcher.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "com/VariantRef.h"

namespace {

// Member names are ASCII; any other unit never matches.
bool sameNameIgnoringCase(const OLECHAR* given, const char* name) {
    for (;; ++given, ++name) {
        OLECHAR a = *given;
        unsigned char b = static_cast<unsigned char>(*name);
        if (a >= 'A' && a <= 'Z') a = static_cast<OLECHAR>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
        if (a != b) return false;
        if (a == 0) return true;
    }
}

const DispatchMember* findMember(const DispatchTable& table, DISPID id, DispatchKind kind) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.members[i].id == id && table.members[i].kind == kind) return &table.members[i];
    return nullptr;
}

HRESULT inRange(long long value, LONG& out) {
    if (value < INT32_MIN || value > INT32_MAX) return DISP_E_OVERFLOW;
    out = static_cast<LONG>(value);
    return S_OK;
}

// parseDecimal: optional blanks, an optional sign, digits, optional blanks.
HRESULT parseDecimal(BSTR text, LONG& out) {
    UINT n = SysStringLen(text), i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    UINT digitsFrom = i;
    long long value = 0;
    bool overflow = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL) overflow = true, value = 0x80000000LL;
    }
    if (i == digitsFrom) return DISP_E_TYPEMISMATCH;
    while (i < n && text[i] == ' ') ++i;
    if (i != n) return DISP_E_TYPEMISMATCH;
    if (overflow) return DISP_E_OVERFLOW;
    return inRange(negative ? -value : value, out);
}

HRESULT roundToLong(double value, LONG& out) {
    if (std::isnan(value)) return DISP_E_OVERFLOW;
    double rounded = std::nearbyint(value);  // the default mode rounds half to even
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return DISP_E_OVERFLOW;
    out = static_cast<LONG>(rounded);
    return S_OK;
}

// integerValue: the value of the integer types (and VT_BOOL); false for others.
bool integerValue(const VARIANT& v, long long& value, bool& tooLarge) {
    tooLarge = false;
    switch (v.vt) {
    case VT_I1: value = static_cast<signed char>(v.cVal); return true;
    case VT_UI1: value = v.bVal; return true;
    case VT_I2: value = v.iVal; return true;
    case VT_UI2: value = v.uiVal; return true;
    case VT_BOOL: value = v.boolVal; return true;
    case VT_I4: value = v.lVal; return true;
    case VT_UI4: value = v.ulVal; return true;
    case VT_INT: value = v.intVal; return true;
    case VT_UINT: value = v.uintVal; return true;
    case VT_I8: value = v.llVal; return true;
    case VT_UI8:
        tooLarge = v.ullVal > static_cast<unsigned long long>(INT64_MAX);
        value = tooLarge ? 0 : static_cast<long long>(v.ullVal);
        return true;
    default: return false;
    }
}

HRESULT toLong(const VARIANT& v, LONG& out) {
    long long value;
    bool tooLarge;
    if (integerValue(v, value, tooLarge)) return tooLarge ? DISP_E_OVERFLOW : inRange(value, out);
    switch (v.vt) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_R4: return roundToLong(v.fltVal, out);
    case VT_R8: return roundToLong(v.dblVal, out);
    case VT_BSTR: return parseDecimal(v.bstrVal, out);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// toBstrArg leaves |owned| set when it made a string the caller must free.
HRESULT toBstrArg(const VARIANT& v, BSTR& out, bool& owned) {
    owned = false;
    if (v.vt == VT_BSTR) {
        out = v.bstrVal;
        return S_OK;
    }
    if (v.vt == VT_EMPTY) {
        out = nullptr;
        return S_OK;
    }
    long long value;
    bool tooLarge;
    if (v.vt == VT_BOOL || !integerValue(v, value, tooLarge)) return DISP_E_TYPEMISMATCH;
    char digits[24];
    if (tooLarge)
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(v.ullVal));
    else
        std::snprintf(digits, sizeof digits, "%lld", value);
    OLECHAR units[24];
    UINT n = 0;
    for (; digits[n]; ++n) units[n] = static_cast<OLECHAR>(digits[n]);
    out = SysAllocStringLen(units, n);
    if (!out) return E_OUTOFMEMORY;
    owned = true;
    return S_OK;
}

// coerce converts one argument for a parameter of |kind| into |out|.
HRESULT coerce(const VARIANT& given, DispatchArg kind, VARIANT& out, bool& owned) {
    owned = false;
    if (kind == DispatchArg::Variant) {
        out = given;  // as the caller passed it, references included
        return S_OK;
    }
    VARIANT v = given;
    for (int depth = 0; v.vt & VT_BYREF; ++depth) {
        VARIANT next;
        if (depth == 8 || !dereference(v, next)) return DISP_E_TYPEMISMATCH;
        v = next;
    }
    VariantInit(&out);
    if (kind == DispatchArg::Long) {
        out.vt = VT_I4;
        return toLong(v, out.lVal);
    }
    out.vt = VT_BSTR;
    return toBstrArg(v, out.bstrVal, owned);
}

}  // namespace

HRESULT dispatchGetIDsOfNames(const DispatchTable& table, REFIID riid, LPOLESTR* rgszNames,
                              UINT cNames, DISPID* rgDispId) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
    for (size_t i = 0; i < table.count; ++i) {
        if (sameNameIgnoringCase(rgszNames[0], table.members[i].name)) {
            rgDispId[0] = table.members[i].id;
            return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT dispatchInvoke(const DispatchTable& table, void* object, DISPID id, REFIID riid,
                       WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                       UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!pDispParams) return E_INVALIDARG;
    if (pVarResult) VariantInit(pVarResult);

    const DispatchMember* member = nullptr;
    if (wFlags & DISPATCH_PROPERTYPUT) {
        member = findMember(table, id, DispatchKind::PropertyPut);
    } else {
        if (wFlags & DISPATCH_METHOD) member = findMember(table, id, DispatchKind::Method);
        if (!member && (wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
            member = findMember(table, id, DispatchKind::PropertyGet);
    }
    if (!member) return DISP_E_MEMBERNOTFOUND;

    const DISPPARAMS& p = *pDispParams;
    if (p.cNamedArgs) {
        bool putValue = member->kind == DispatchKind::PropertyPut && p.cNamedArgs == 1 &&
                        p.rgdispidNamedArgs && p.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!putValue) return DISP_E_NONAMEDARGS;
    }
    if (p.cArgs != member->argCount) return DISP_E_BADPARAMCOUNT;
    if (p.cArgs && !p.rgvarg) return E_INVALIDARG;

    VARIANT args[kMaxDispatchArgs];
    bool owned[kMaxDispatchArgs] = {};
    HRESULT hr = S_OK;
    UINT done = 0;
    for (; done < member->argCount; ++done) {
        UINT at = p.cArgs - 1 - done;  // rgvarg holds the last argument first
        hr = coerce(p.rgvarg[at], member->args[done], args[done], owned[done]);
        if (FAILED(hr)) {
            if (puArgErr && hr != E_OUTOFMEMORY) *puArgErr = at;
            break;
        }
    }
    if (SUCCEEDED(hr)) hr = member->call(object, args, pVarResult);
    for (UINT i = 0; i < done; ++i)
        if (owned[i]) SysFreeString(args[i].bstrVal);
    return hr;
}

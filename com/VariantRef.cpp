#include "com/VariantRef.h"

bool dereference(const VARIANT& v, VARIANT& out) {
    if (!(v.vt & VT_BYREF)) {
        out = v;
        return true;
    }
    if (!v.byref) return false;
    VARTYPE base = v.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        out = *v.pvarVal;
        return true;
    }
    VariantInit(&out);
    out.vt = base;
    if (base & VT_ARRAY) {
        out.parray = *v.pparray;
        return true;
    }
    switch (base) {
    case VT_I1:
    case VT_UI1:
        out.bVal = *v.pbVal;
        return true;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        out.uiVal = *v.puiVal;
        return true;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        out.ulVal = *v.pulVal;
        return true;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        out.ullVal = *v.pullVal;
        return true;
    case VT_BSTR:
        out.bstrVal = *v.pbstrVal;
        return true;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        out.punkVal = *v.ppunkVal;
        return true;
    default:
        VariantInit(&out);
        return false;
    }
}

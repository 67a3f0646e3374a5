#include "com/win32/ControlDrawing.h"

HRESULT drawControl(HDC dc, const RECT& bounds) {
    if (!Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom)) return E_FAIL;
    const UINT previous = SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    const BOOL wrote = TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, "RSA", 3);
    if (previous != GDI_ERROR) SetTextAlign(dc, previous);
    return wrote ? S_OK : E_FAIL;
}

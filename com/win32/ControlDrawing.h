#pragma once
#include "com/ComTypes.h"

// drawControl draws the control's picture over |bounds| on |dc|: a
// rectangle with the context's current pen and brush, and "RSA" centred
// horizontally on the baseline at the middle of the bounds (integer halves).
// The context's text alignment is as it was afterwards. S_OK, or E_FAIL when
// the context refuses to draw.
HRESULT drawControl(HDC dc, const RECT& bounds);

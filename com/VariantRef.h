#pragma once
#include "com/ComTypes.h"

// dereference: for a by-reference VARIANT, the value it refers to as a plain
// VARIANT in |out| (borrowed: never clear it); by reference to a VARIANT,
// that VARIANT itself, which may refer further. A plain VARIANT is copied
// as it is. False for a null reference and for references to types that
// have no plain form here (VT_DECIMAL, records).
bool dereference(const VARIANT& v, VARIANT& out);

#pragma once
#include "text/StringBuffer.h"

// appendXmlDecoded appends |count| bytes of |text| to |out| with the five
// predefined references replaced: "&lt;", "&gt;", "&quot;", "&apos;" and,
// last, "&amp;" (so "&amp;lt;" gives "&lt;"). Numeric character references
// and every other entity stay as they are.
void appendXmlDecoded(const char* text, int count, StringBuffer& out);

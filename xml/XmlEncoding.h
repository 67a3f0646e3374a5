#pragma once
#include "text/DataBuffer.h"

// convertXmlToUtf8 brings the bytes of an XML file to UTF-8 before parsing:
// a UTF-16 byte-order mark (FF FE or FE FF) converts the whole data from
// UTF-16, a UTF-8 mark (EF BB BF) is removed, and otherwise the encoding
// named in the <?xml ...?> declaration, when it is a known charset other
// than UTF-8, converts the data from that charset. Without a declaration or
// an encoding the data stays as it is. False only for empty data.
//
// A declaration that stands in single-byte characters cannot belong to a
// UTF-16 or UTF-32 text, so such an encoding name is taken as stale and the
// bytes are kept; likewise when the converter cannot convert the named
// charset at all.
bool convertXmlToUtf8(DataBuffer& data);

// xmlDeclaredEncoding replaces |out| with the encoding named in the first
// <?xml ...?> of |bytes| (spaces removed, lower-cased); false when there is
// none.
class StringBuffer;
bool xmlDeclaredEncoding(const unsigned char* bytes, uint32_t count, StringBuffer& out);

#include "com/GuidText.h"

#include <cstdio>
#include <cstring>

std::string guidToRegistryForm(REFGUID g) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads |digits| hexadecimal digits at |p|.
bool readHex(const char*& p, int digits, uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigit(p[i]);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    p += digits;
    return true;
}

bool expect(const char*& p, char c) {
    if (*p != c) return false;
    ++p;
    return true;
}

}  // namespace

bool guidFromText(const char* text, GUID& out) {
    if (!text || std::strlen(text) != 38) return false;
    const char* p = text;
    GUID g;
    uint32_t v;
    if (!expect(p, '{') || !readHex(p, 8, v)) return false;
    g.Data1 = v;
    if (!expect(p, '-') || !readHex(p, 4, v)) return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!expect(p, '-') || !readHex(p, 4, v)) return false;
    g.Data3 = static_cast<uint16_t>(v);
    if (!expect(p, '-')) return false;
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !expect(p, '-')) return false;
        if (!readHex(p, 2, v)) return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    if (!expect(p, '}')) return false;
    out = g;
    return true;
}

#pragma once
#include <cstdint>

#include "text/DataBuffer.h"
#include "text/PelmoraObject.h"
#include "text/StringBuffer.h"

class Charset;

// XString: one text held lazily in UTF-16LE, the system's ANSI code page and
// UTF-8; a form is derived only when it is asked for.
class XString : public PelmoraObject {
public:
    XString();
    XString(const XString& other);
    XString& operator=(const XString& other);
    ~XString() override;

    void clear();
    void setAnsi(const char* s);
    void setUtf8(const char* s);
    void setUnicode(const uint16_t* s);
    void copyFrom(const XString& other);
    void appendX(const XString& other);
    void appendAnsi(const char* s);
    void appendUtf8(const char* s);
    void appendUnicode(const uint16_t* s);

    const uint16_t* getUnicode();
    const char* getAnsi();
    const char* getUtf8();
    StringBuffer& getUtf8Sb();
    int getAnsiLength();
    bool isEmpty();
    bool isAnsiExact();
    // getConverted replaces |out| by the text in the code page of |cs|, with no
    // byte-order mark; false when some characters could not be converted.
    bool getConverted(const Charset& cs, DataBuffer& out);
    bool equalsIgnoreCaseAnsi(const char* s);
    bool containsIgnoreCaseAnsi(const char* s);
    void trim();
    void toLowerCase();
    void replaceChar(char oldChar, char newChar);

    // secureClear wipes every form; for texts that held key material.
    void secureClear();

private:
    void deriveUnicode();
    void deriveAnsi();
    void deriveUtf8();
    void dropLossyAnsi();

    int32_t m_ansiExact;  // 0 unknown, 1 exact, 2 lossy
    bool m_unicodeValid;
    bool m_ansiValid;
    bool m_utf8Valid;
    DataBuffer m_unicode;  // UTF-16LE with a two-byte terminator in its size
    StringBuffer m_ansi;
    StringBuffer m_utf8;
};

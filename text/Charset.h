#pragma once
#include "text/StringBuffer.h"

// codePageFromName returns the Windows code page a charset name stands for,
// or 0 for an unknown or null name.
int codePageFromName(const char* name);
// codePageToName empties |out| and writes the canonical name; false (out
// empty) for a code page without one.
bool codePageToName(int codePage, StringBuffer& out);

// Charset: a charset name with its code page (0 and empty when none).
class Charset {
public:
    Charset();
    virtual ~Charset();
    void setByName(const char* name);
    void setByCodePage(int codePage);
    void clear();
    const char* getName() const { return m_name.getString(); }
    int getCodePage() const { return m_codePage; }

private:
    StringBuffer m_name;
    int m_codePage;
};

#include "component/ClsRsa.h"

const char ClsRsa::kVersion[] = "3.1.0";

ClsRsa::ClsRsa() : m_oaepPadding(false), m_littleEndian(true) {
    m_encodingMode.setAnsi("base64");
    m_charset.setByCodePage(1252);
}

ClsRsa::~ClsRsa() = default;

// cleanSettingName: the ANSI form of a setting's name with every space
// removed, outer tabs and line breaks trimmed and letters lowered.
static void cleanSettingName(XString& value, StringBuffer& out) {
    out.setString(value.getAnsi());
    out.removeChar(' ');
    out.trim();
    out.toLowerCase();
}

void ClsRsa::get_EncodingMode(XString& out) { out.copyFrom(m_encodingMode); }

void ClsRsa::put_EncodingMode(XString& mode) {
    StringBuffer cleaned;
    cleanSettingName(mode, cleaned);
    m_encodingMode.setAnsi(cleaned.getString());
}

void ClsRsa::get_Charset(XString& out) { out.setAnsi(m_charset.getName()); }

void ClsRsa::put_Charset(XString& name) {
    StringBuffer cleaned;
    cleanSettingName(name, cleaned);
    m_charset.setByName(cleaned.getString());
}

int32_t ClsRsa::get_NumBits() const { return mp_count_bits(&m_key.N); }

void ClsRsa::get_Version(XString& out) { out.setAnsi(kVersion); }

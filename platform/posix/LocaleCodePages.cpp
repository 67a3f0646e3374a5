#include "platform/posix/LocaleCodePages.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {
namespace {

struct CharsetCodePages {
    const char* name;  // upper case, without '-', '_' and '.'
    int ansi;
    int oem;
};

// Character sets a locale may name, with the Windows code pages of a system
// set up for the same text. The OEM page follows the usual Windows pairing.
const CharsetCodePages kCharsets[] = {
    {"UTF8", 65001, 65001},     {"ISO88591", 28591, 850},    {"ISO88592", 28592, 852},
    {"ISO88593", 28593, 850},   {"ISO88594", 28594, 775},    {"ISO88595", 28595, 866},
    {"ISO88596", 28596, 720},   {"ISO88597", 28597, 737},    {"ISO88598", 28598, 862},
    {"ISO88599", 28599, 857},   {"ISO885913", 28603, 775},   {"ISO885915", 28605, 850},
    {"KOI8R", 20866, 866},      {"KOI8U", 21866, 866},       {"CP1250", 1250, 852},
    {"CP1251", 1251, 866},      {"CP1252", 1252, 850},       {"CP1253", 1253, 737},
    {"CP1254", 1254, 857},      {"CP1255", 1255, 862},       {"CP1256", 1256, 720},
    {"CP1257", 1257, 775},      {"CP1258", 1258, 1258},      {"WINDOWS1250", 1250, 852},
    {"WINDOWS1251", 1251, 866}, {"WINDOWS1252", 1252, 850},  {"WINDOWS1253", 1253, 737},
    {"WINDOWS1254", 1254, 857}, {"WINDOWS1255", 1255, 862},  {"WINDOWS1256", 1256, 720},
    {"WINDOWS1257", 1257, 775}, {"WINDOWS1258", 1258, 1258}, {"TIS620", 874, 874},
    {"CP874", 874, 874},        {"SHIFTJIS", 932, 932},      {"SJIS", 932, 932},
    {"CP932", 932, 932},        {"EUCJP", 51932, 932},       {"GB2312", 936, 936},
    {"EUCCN", 936, 936},        {"GBK", 936, 936},           {"CP936", 936, 936},
    {"GB18030", 54936, 936},    {"EUCKR", 949, 949},         {"CP949", 949, 949},
    {"BIG5", 950, 950},         {"BIG5HKSCS", 950, 950},     {"CP950", 950, 950},
};

// The C/POSIX locale, and every set not listed, is taken as a Western system.
constexpr CodePages kDefault = {1252, 437};

}  // namespace

CodePages codePagesOfCodeset(const char* codeset) {
    if (!codeset) return kDefault;
    char key[32];
    size_t n = 0;
    for (const char* p = codeset; *p && *p != '@'; ++p) {
        char c = *p;
        if (c == '-' || c == '_' || c == '.' || c == ' ') continue;
        if (n + 1 == sizeof key) return kDefault;
        key[n++] = (c >= 'a' && c <= 'z') ? char(c - 0x20) : c;
    }
    key[n] = 0;
    for (const CharsetCodePages& cs : kCharsets)
        if (std::strcmp(key, cs.name) == 0) return {cs.ansi, cs.oem};
    return kDefault;
}

CodePages codePagesFromEnvironment() {
    // A private locale object: the process's global locale stays as it is.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (loc) {
        CodePages cp = codePagesOfCodeset(nl_langinfo_l(CODESET, loc));
        freelocale(loc);
        return cp;
    }
    // The named locale is not installed; its name still says the character set.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        // "de_DE.ISO-8859-15@euro": the set sits between the dot and the '@'.
        if (value && *value)
            return codePagesOfCodeset(std::strchr(value, '.') ? std::strchr(value, '.') + 1 : "");
    }
    return kDefault;
}

}  // namespace platform

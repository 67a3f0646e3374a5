#pragma once

// How a POSIX locale's character set maps onto Windows code pages.
namespace platform {

struct CodePages {
    int ansi;
    int oem;
};

// codePagesOfCodeset: the ANSI and OEM code pages of a system set up for the
// character set |codeset| (as nl_langinfo(CODESET) or a locale name's part
// after the dot spells it, case and punctuation ignored). UTF-8 gives 65001
// for both; the C/POSIX set, null and unknown sets give 1252 and 437.
CodePages codePagesOfCodeset(const char* codeset);

// codePagesFromEnvironment: the code pages of the character set the
// environment's locale (LC_ALL, LC_CTYPE, LANG) selects, read without touching
// the process's global locale.
CodePages codePagesFromEnvironment();

}  // namespace platform

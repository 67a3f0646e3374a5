#include "text/InternalError.h"

#include <cstdio>
#include <cstdlib>

void fatalInternalError(const char* what) {
    // Nothing here may allocate: the heap itself may be what is broken.
    std::fputs("PelmoraRsa: fatal internal error: ", stderr);
    std::fputs(what ? what : "?", stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    std::abort();
}

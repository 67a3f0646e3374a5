#include <cstdlib>
#include <cstring>

#include "com/posix/Automation.h"

namespace {

// The byte count sits in the 32 bits before the first unit.
uint32_t* prefixOf(BSTR s) { return reinterpret_cast<uint32_t*>(s) - 1; }

BSTR allocateBytes(const void* bytes, uint64_t byteCount) {
    // Prefix, content and a zero unit; the byte count must fit its 32 bits.
    if (byteCount > 0xFFFFFFFFu - 8) return nullptr;
    char* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + byteCount + sizeof(OLECHAR) + 1));
    if (!block) return nullptr;
    uint32_t count = static_cast<uint32_t>(byteCount);
    std::memcpy(block, &count, sizeof count);
    char* text = block + sizeof(uint32_t);
    if (bytes)
        std::memcpy(text, bytes, count);
    else
        std::memset(text, 0, count);
    // Two zero bytes after an odd byte count as well, so the text is always terminated.
    std::memset(text + count, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    size_t n = 0;
    while (psz[n]) ++n;
    if (n > 0x7FFFFFFFu) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT len) {
    return allocateBytes(strIn, static_cast<uint64_t>(len) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return allocateBytes(psz, len); }

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(prefixOf(bstrString));
}

UINT SysStringLen(BSTR pbstr) { return pbstr ? *prefixOf(pbstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? *prefixOf(bstr) : 0; }

#include "xml/XmlEntities.h"

#include <cstring>

namespace {
struct Entity {
    const char* name;  // after the "&"
    int length;
    char value;
};
constexpr Entity kEntities[] = {
    {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}, {"amp;", 4, '&'},
};
}  // namespace

// One left-to-right pass gives the same text as replacing the five names one
// after another with "&amp;" last: every name starts with "&" and contains no
// other, so matches never overlap, and a replacement never completes a later
// name since none of the four single characters can be part of one.
void appendXmlDecoded(const char* text, int count, StringBuffer& out) {
    if (!text || count <= 0) return;
    const char* amp = static_cast<const char*>(std::memchr(text, '&', static_cast<size_t>(count)));
    if (!amp) {
        out.append(text, count);
        return;
    }
    if (!out.ensureExtra(count)) return;
    int start = 0;
    int i = static_cast<int>(amp - text);
    while (i < count) {
        if (text[i] != '&') {
            ++i;
            continue;
        }
        const Entity* hit = nullptr;
        for (const Entity& e : kEntities) {
            if (count - i - 1 >= e.length && std::memcmp(text + i + 1, e.name, static_cast<size_t>(e.length)) == 0) {
                hit = &e;
                break;
            }
        }
        if (!hit) {
            ++i;
            continue;
        }
        if (i > start) out.append(text + start, i - start);
        out.appendChar(hit->value);
        i += 1 + hit->length;
        start = i;
    }
    if (count > start) out.append(text + start, count - start);
}

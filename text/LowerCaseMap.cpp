#include "text/LowerCaseMap.h"

#include <new>

#include "text/HashTableI.h"

namespace {
struct CasePair {
    uint32_t upper;
    uint32_t lower;
};

const CasePair kPairs[] = {
#include "text/LowerCaseTable.inc"
};

constexpr uint32_t kBuckets = 800;

HashTableI* buildMap() {
    auto* map = new (std::nothrow) HashTableI(kBuckets);
    if (!map) return nullptr;
    for (const CasePair& p : kPairs) map->put(p.upper, p.lower);
    return map;
}
}  // namespace

const HashTableI& lowerCaseMap() {
    // Never freed: other threads or static destructors may still map text
    // while the process ends.
    static HashTableI* const map = buildMap();
    static HashTableI empty(1);
    return map ? *map : empty;
}

uint16_t lowerCaseUnit(uint16_t unit) {
    if (unit < 0x80) return (unit >= 'A' && unit <= 'Z') ? unit + 0x20 : unit;
    uint32_t lower;
    if (lowerCaseMap().lookup(unit, &lower)) return static_cast<uint16_t>(lower);
    return unit;
}

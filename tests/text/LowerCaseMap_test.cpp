// label: text
#include "text/LowerCaseMap.h"

#include <gtest/gtest.h>

#include "text/HashTableI.h"

namespace {

TEST(HashTableI, PutReplacesAndCollidingKeysShareABucket) {
    HashTableI t(800);
    EXPECT_TRUE(t.put(5, 50));
    EXPECT_TRUE(t.put(805, 8050));       // same bucket as 5
    EXPECT_TRUE(t.put(0xFFFFFFFFu, 1));  // taken as unsigned
    EXPECT_TRUE(t.put(5, 51));           // replaces
    EXPECT_EQ(t.getCount(), 3u);

    uint32_t v = 0;
    ASSERT_TRUE(t.lookup(5, &v));
    EXPECT_EQ(v, 51u);
    ASSERT_TRUE(t.lookup(805, &v));
    EXPECT_EQ(v, 8050u);
    ASSERT_TRUE(t.lookup(0xFFFFFFFFu, &v));
    EXPECT_EQ(v, 1u);
    v = 77;
    EXPECT_FALSE(t.lookup(1605, &v));
    EXPECT_EQ(v, 77u);  // untouched when absent

    HashTableI one(0);
    EXPECT_EQ(one.getBucketCount(), 1u);
    EXPECT_TRUE(one.put(1, 2));
    EXPECT_TRUE(one.put(2, 3));
    EXPECT_TRUE(one.lookup(2, &v));
    EXPECT_EQ(v, 3u);
}

TEST(LowerCaseMap, Examples) {
    struct Case {
        uint16_t in, out;
    } cases[] = {
        {0, 0},
        {'A', 'a'},
        {'Z', 'z'},
        {'a', 'a'},
        {'[', '['},
        {0x00C0, 0x00E0},
        {0x00DE, 0x00FE},
        {0x00D7, 0x00D7},
        {0x00DF, 0x00DF},
        {0x00A3, 0x00A3},
        {0x0130, 0x0069},
        {0x212A, 0x006B},
        {0x2126, 0x03C9},
        {0x0391, 0x03B1},
        {0x0410, 0x0430},
        {0x01C5, 0x01C6},  // title case
        {0x1F88, 0x1F80},
        {0x10A0, 0x2D00},  // Georgian: both sides in Unicode 4.1
        {0x2C00, 0x2C30},  // Glagolitic, new in 4.1
        {0xFF21, 0xFF41},  // fullwidth A
        // Later than 4.1 on one side or both: unchanged.
        {0x1E9E, 0x1E9E},
        {0x2132, 0x2132},
        {0x023A, 0x023A},
        {0x0370, 0x0370},
        {0xA640, 0xA640},
        // Symbols with lower-case forms are not letters: unchanged.
        {0x2160, 0x2160},
        {0x24B6, 0x24B6},
        // Surrogates of U+10400 (Deseret): a pair above U+FFFF never matches a unit.
        {0xD801, 0xD801},
        {0xDC00, 0xDC00},
    };
    for (const Case& c : cases) EXPECT_EQ(lowerCaseUnit(c.in), c.out) << std::hex << c.in;
}

TEST(LowerCaseMap, TableShape) {
    const HashTableI& map = lowerCaseMap();
    EXPECT_EQ(map.getBucketCount(), 800u);
    EXPECT_EQ(map.getCount(), 850u);
    uint32_t v = 0;
    ASSERT_TRUE(map.lookup(0x10400, &v));  // held, though no unit reaches it
    EXPECT_EQ(v, 0x10428u);

    // Lowering is idempotent and a lowered unit is never an upper-case key.
    int mapped = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        uint16_t l = lowerCaseUnit(static_cast<uint16_t>(u));
        if (l != u) ++mapped;
        ASSERT_EQ(lowerCaseUnit(l), l) << std::hex << u;
    }
    EXPECT_EQ(mapped, 850 - 40);
}

}  // namespace

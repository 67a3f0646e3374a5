// label: text
#include "text/ExtPtrArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/DataBuffer.h"
#include "text/PelmoraObject.h"

namespace {

struct Counted : PelmoraObject {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

struct FailAllocations {
    explicit FailAllocations(long okCount) { pelmoraFailAllocationsForTesting(okCount); }
    ~FailAllocations() { pelmoraFailAllocationsForTesting(-1); }
};

TEST(ExtPtrArray, SetAtFillsWithNullSlots) {
    PelmoraObject p;
    ExtPtrArray a;
    ASSERT_TRUE(a.setAt(3, &p));
    EXPECT_EQ(a.getSize(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.getAt(i), nullptr);
    EXPECT_EQ(a.getAt(3), &p);
    EXPECT_EQ(a.getLast(), &p);

    ASSERT_TRUE(a.setAt(1, &p));  // inside: just stores
    EXPECT_EQ(a.getSize(), 4);
    EXPECT_EQ(a.getAt(1), &p);
    EXPECT_FALSE(a.setAt(-1, &p));
}

TEST(ExtPtrArray, RemoveAtMovesLaterItemsDown) {
    PelmoraObject o[4];
    ExtPtrArray a;
    for (PelmoraObject& x : o) ASSERT_TRUE(a.append(&x));

    EXPECT_EQ(a.removeAt(a.getSize()), nullptr);
    EXPECT_EQ(a.removeAt(-1), nullptr);
    EXPECT_EQ(a.getSize(), 4);

    EXPECT_EQ(a.removeAt(1), &o[1]);
    ASSERT_EQ(a.getSize(), 3);
    EXPECT_EQ(a.getAt(0), &o[0]);
    EXPECT_EQ(a.getAt(1), &o[2]);
    EXPECT_EQ(a.getAt(2), &o[3]);
    EXPECT_EQ(a.getAt(3), nullptr);

    EXPECT_EQ(a.pop(), &o[3]);
    EXPECT_EQ(a.getSize(), 2);
    a.removeAll();
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(a.pop(), nullptr);
    EXPECT_EQ(a.getLast(), nullptr);
    EXPECT_EQ(a.getAt(0), nullptr);
}

TEST(ExtPtrArray, CapacityDoublesUpToStepsOf100000) {
    ExtPtrArray a;
    EXPECT_EQ(a.getCapacity(), 0);
    std::vector<int> caps;
    PelmoraObject p;
    for (int i = 0; i < 400000; ++i) {
        ASSERT_TRUE(a.append(&p));
        if (caps.empty() || caps.back() != a.getCapacity()) caps.push_back(a.getCapacity());
    }
    std::vector<int> expected = {5,    10,    20,    40,    80,    160,    320,    640,    1280,  2560,
                                 5120, 10240, 20480, 40960, 81920, 163840, 263840, 363840, 463840};
    EXPECT_EQ(caps, expected);

    ExtPtrArray b(0, 0);  // both below 1: 5
    EXPECT_EQ(b.getCapacity(), 5);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(b.append(&p));
    EXPECT_EQ(b.getCapacity(), 10);

    ExtPtrArray c;  // a far setAt reaches the capacity the appends would have
    ASSERT_TRUE(c.setAt(99, &p));
    EXPECT_EQ(c.getCapacity(), 160);
}

TEST(ExtPtrArray, FailedGrowthLeavesTheArrayUnchanged) {
    PelmoraObject p, q;
    ExtPtrArray a(1, 1);
    ASSERT_TRUE(a.append(&p));
    {
        FailAllocations fail(0);
        EXPECT_FALSE(a.append(&q));
        EXPECT_FALSE(a.setAt(10, &q));
    }
    EXPECT_EQ(a.getSize(), 1);
    EXPECT_EQ(a.getCapacity(), 1);
    EXPECT_EQ(a.getAt(0), &p);
}

TEST(ExtPtrArray, RemoveAllObjectsDeletesThroughTheRoot) {
    int deaths = 0;
    ExtPtrArray a;
    a.append(new Counted(&deaths));
    a.append(nullptr);
    a.append(new Counted(&deaths));
    a.removeAllObjects();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(a.getSize(), 0);

    // The array alone never deletes its items.
    Counted kept(&deaths);
    {
        ExtPtrArray b;
        b.append(&kept);
    }
    EXPECT_EQ(deaths, 2);
}

}  // namespace

// label: text
#include "text/StringBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "tests/text/CorruptCheckByte.h"
#include "text/DataBuffer.h"

namespace {

std::string str(const StringBuffer& sb) { return std::string(sb.getString(), sb.getSize()); }

struct FailAllocations {
    explicit FailAllocations(long okCount) { pelmoraFailAllocationsForTesting(okCount); }
    ~FailAllocations() { pelmoraFailAllocationsForTesting(-1); }
};

TEST(StringBuffer, ConstructorsSizeTheirStorage) {
    StringBuffer plain;
    EXPECT_EQ(plain.getCapacity(), 202);
    EXPECT_STREQ(plain.getString(), "");

    StringBuffer copy("hello");
    EXPECT_EQ(copy.getCapacity(), 6);
    EXPECT_EQ(str(copy), "hello");

    StringBuffer none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.getCapacity(), 4);
    EXPECT_EQ(none.getSize(), 0);

    StringBuffer counted("a\0b", 3, 0);  // counted bytes keep inner zeros
    EXPECT_EQ(counted.getSize(), 3);
    EXPECT_EQ(counted.getCapacity(), 4);
    StringBuffer copied(counted);
    EXPECT_EQ(str(copied), std::string("a\0b", 3));
    EXPECT_EQ(copied.getCapacity(), 4);

    StringBuffer stepped(50);
    EXPECT_EQ(stepped.getCapacity(), 50);
    StringBuffer zeroStep(0);
    EXPECT_EQ(zeroStep.getCapacity(), 200);
}

TEST(StringBuffer, AppendGrowthFollowsTheStep) {
    StringBuffer sb;  // capacity 202, step 202
    sb.appendCharN('x', 201);
    EXPECT_EQ(sb.getCapacity(), 202);
    sb.appendChar('y');  // 201 + 1 reaches the capacity
    EXPECT_EQ(sb.getCapacity(), 202 + 201 + 1 + 1);
    EXPECT_EQ(sb.getSize(), 202);
    EXPECT_EQ(sb.getString()[202], 0);

    StringBuffer s2("ab");  // capacity 3, step 200
    s2.append("cd");        // zero-terminated: step + length + n + 1
    EXPECT_EQ(s2.getCapacity(), 200 + 2 + 2 + 1);
    // The step became half that capacity, so the next enlargement reserves more.
    s2.appendCharN('z', 205 - 4);
    EXPECT_EQ(s2.getCapacity(), 102 + 205);

    StringBuffer s3(10);
    ASSERT_TRUE(s3.ensureExtra(20));
    EXPECT_EQ(s3.getCapacity(), 0 + 20 + 10 + 1);
    ASSERT_TRUE(s3.ensureExtra(5));
    EXPECT_EQ(s3.getCapacity(), 31);  // room already
}

TEST(StringBuffer, LargeStringsAreNotCopiedPerAppend) {
    StringBuffer sb;
    int changes = 0;
    int cap = sb.getCapacity();
    const int total = 50 * 1000 * 1000;
    while (sb.getSize() < total) {
        sb.appendChar('x');
        if (sb.getCapacity() != cap) {
            ++changes;
            cap = sb.getCapacity();
        }
    }
    RecordProperty("enlargements", changes);
    // Reserving only 500000 bytes per step past 1 MB would take about 100.
    EXPECT_LE(changes, 40);
}

TEST(StringBuffer, FailedEnlargementDropsTheAppend) {
    StringBuffer sb("abc");
    {
        FailAllocations fail(0);
        sb.append("defgh");
        sb.appendChar('x');
        EXPECT_FALSE(sb.ensureExtra(100));
        sb.setString("a longer text than fits");
        EXPECT_EQ(sb.replaceAll("b", "zz"), 0);
    }
    EXPECT_EQ(str(sb), "abc");
    EXPECT_EQ(sb.getCapacity(), 4);

    StringBuffer starved = [] {
        FailAllocations fail(0);
        return StringBuffer();
    }();
    EXPECT_STREQ(starved.getString(), "");
    EXPECT_EQ(starved.getCapacity(), 1);
    starved.clear();
    starved.trim();
    starved.append("now it grows");
    EXPECT_EQ(str(starved), "now it grows");
}

TEST(StringBuffer, AppendsFromItsOwnStorage) {
    StringBuffer sb("0123456789");
    for (int i = 0; i < 6; ++i) sb.append(sb);
    EXPECT_EQ(sb.getSize(), 640);
    sb.setString("abc");
    sb.append(sb.getString());
    sb.append(sb.getString() + 1);
    EXPECT_EQ(str(sb), "abcabcbcabc");
    sb.setString(sb.getString() + 3);
    EXPECT_EQ(str(sb), "abcbcabc");
    sb.prepend(sb.getString() + 5);
    EXPECT_EQ(str(sb), "abcabcbcabc");
}

TEST(StringBuffer, ReplaceAll) {
    struct Case {
        const char* text;
        const char* find;
        const char* repl;
        const char* result;
        int count;
    } cases[] = {
        {"aaaa", "aa", "a", "aa", 2},
        {"aaa", "a", "aa", "aaaaaa", 3},  // never searches inside a
                                          // replacement
        {"abcabc", "bc", nullptr, "aa", 2},
        {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
        {"abc", nullptr, "y", "abc", 0},
        {"ab", "abc", "y", "ab", 0},
    };
    for (const Case& c : cases) {
        StringBuffer sb(c.text);
        EXPECT_EQ(sb.replaceAll(c.find, c.repl), c.count) << c.text;
        EXPECT_EQ(str(sb), c.result) << c.text;
    }

    // The search ends at the first zero byte; what follows it is kept.
    StringBuffer inner("ab\0ab", 5, 0);
    EXPECT_EQ(inner.replaceAll("b", "c"), 1);
    EXPECT_EQ(str(inner), std::string("ac\0ab", 5));
}

TEST(StringBuffer, TextCleaning) {
    StringBuffer sb;
    sb.append("a\r\nb\nc\r");
    sb.normalizeCrlf();
    EXPECT_EQ(str(sb), "a\r\nb\r\nc");

    sb.setString(" \t\r\n \n");
    sb.trim();
    EXPECT_EQ(str(sb), "");
    sb.setString("\t x y \r\n");
    sb.trim();
    EXPECT_EQ(str(sb), "x y");

    sb.setString("\xC0\x42\x43\xDF\xE0Z[");
    sb.toLowerCase();
    EXPECT_EQ(str(sb), "\xE0\x62\x63\xFF\xE0z[");

    sb.setString("a&b<c>d\"e'f");
    sb.encodeXmlSpecial();
    EXPECT_EQ(str(sb), "a&amp;b&lt;c&gt;d&quot;e'f");

    sb.setString("Ab9.-_:!x y/<\xC3\xA9>");
    sb.keepXmlNameChars();
    EXPECT_EQ(str(sb), "Ab9.-_:!xy\xC3\xA9");

    sb.setString("a-b-c-d");
    sb.removeCharFrom('-', 3);
    EXPECT_EQ(str(sb), "a-bcd");
    sb.removeChar('a');
    EXPECT_EQ(str(sb), "-bcd");
    sb.replaceChar('c', 'C');
    EXPECT_EQ(str(sb), "-bCd");

    sb.setString("abcdef");
    sb.removeChunk(1, 2);
    EXPECT_EQ(str(sb), "adef");
    sb.removeChunk(2, 3);  // past the end: nothing
    sb.removeChunk(4, 0);  // start at the end: nothing
    sb.removeChunk(-1, 1);
    EXPECT_EQ(str(sb), "adef");
    sb.removeChunk(2, 2);
    EXPECT_EQ(str(sb), "ad");
}

TEST(StringBuffer, Comparisons) {
    StringBuffer empty("");
    StringBuffer text("Hello World");
    EXPECT_TRUE(empty.equals(nullptr));
    EXPECT_FALSE(text.equals(nullptr));
    EXPECT_TRUE(text.equals("Hello World"));
    EXPECT_FALSE(text.equals("Hello"));
    EXPECT_TRUE(empty.equalsIgnoreCase(nullptr));
    EXPECT_TRUE(text.equalsIgnoreCase("hELLO wORLD"));
    EXPECT_FALSE(text.equalsIgnoreCase("hELLO wORL"));
    EXPECT_FALSE(StringBuffer("\xC0").equalsIgnoreCase("\xE0"));  // ASCII letters only

    EXPECT_TRUE(text.containsIgnoreCase("O wO"));
    EXPECT_TRUE(text.containsIgnoreCase("world"));
    EXPECT_FALSE(text.containsIgnoreCase("worlds"));
    EXPECT_FALSE(text.containsIgnoreCase(""));
    EXPECT_FALSE(text.containsIgnoreCase(nullptr));
    EXPECT_FALSE(empty.containsIgnoreCase("a"));

    EXPECT_TRUE(text.endsWith("World"));
    EXPECT_FALSE(text.endsWith("world"));
    EXPECT_TRUE(text.endsWith(""));
    EXPECT_FALSE(text.endsWith(nullptr));
    EXPECT_FALSE(StringBuffer("ld").endsWith("World"));
}

TEST(StringBuffer, TakeFromDataBufferNeedsOwnedTerminatedStorage) {
    DataBuffer db;
    db.append("abc", 4);  // with its zero
    StringBuffer sb("old");
    sb.takeFrom(db);
    EXPECT_EQ(str(sb), "abc");
    EXPECT_EQ(sb.getCapacity(), 20000);
    EXPECT_EQ(db.getData(), nullptr);
    sb.appendChar('d');
    EXPECT_EQ(str(sb), "abcd");

    char borrowed[] = "xyz";
    DataBuffer b;
    b.borrowData(borrowed, 4);
    DataBuffer unterminated;
    unterminated.append("xy", 2);
    DataBuffer justZero;
    justZero.appendByte(0);
    for (DataBuffer* src : {&b, &unterminated, &justZero}) {
        StringBuffer t("old");
        t.takeFrom(*src);
        EXPECT_EQ(str(t), "");  // emptied, nothing taken
        EXPECT_NE(src->getData(), nullptr);
    }
}

TEST(StringBuffer, ReleaseStringHandsOverOwnedMemory) {
    StringBuffer sb("secret");
    int len = -1;
    char* p = sb.releaseString(&len);
    EXPECT_EQ(len, 6);
    EXPECT_STREQ(p, "secret");
    pelmoraFree(p);
    EXPECT_EQ(sb.getSize(), 0);
    EXPECT_EQ(sb.getCapacity(), 200);  // new storage of one growth step

    StringBuffer starved = [] {
        FailAllocations fail(0);
        return StringBuffer();
    }();
    p = starved.releaseString(&len);  // from the shared empty string: still freeable
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "");
    pelmoraFree(p);
}

TEST(StringBuffer, MinimizeMemoryAndSecureClear) {
    StringBuffer sb;
    sb.append("abc");
    sb.minimizeMemory();
    EXPECT_EQ(sb.getCapacity(), 4);
    EXPECT_EQ(str(sb), "abc");

    sb.append("defgh");
    const char* storage = sb.getString();
    int cap = sb.getCapacity();
    sb.secureClear();
    EXPECT_EQ(sb.getSize(), 0);
    ASSERT_EQ(sb.getString(), storage);
    for (int i = 0; i < cap; ++i) ASSERT_EQ(storage[i], 0) << i;
}

TEST(StringBuffer, ErrorTextIsAppendedAndTrimmed) {
    StringBuffer sb(" code: ");
    sb.appendErrorText(ENOENT);
    EXPECT_EQ(str(sb), std::string("code: ") + std::strerror(ENOENT));

    StringBuffer unknown("x ");
    unknown.appendErrorText(987654);
    EXPECT_EQ(str(unknown), "x ");  // no text: nothing at all, not even the trim

    StringBuffer last;
    errno = EACCES;
    last.appendLastErrorText();
    EXPECT_EQ(str(last), std::strerror(EACCES));
}

void useCorruptStringBuffer() {
    alignas(StringBuffer) unsigned char storage[sizeof(StringBuffer)];
    withCorruptCheckByte<StringBuffer>(storage, 0xAA)->append("y");
}

TEST(StringBufferDeathTest, WrongCheckByteStopsTheProcess) {
    EXPECT_DEATH(useCorruptStringBuffer(), "fatal internal error");
}

}  // namespace

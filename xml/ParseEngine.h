#pragma once
#include <cstdint>

#include "text/StringBuffer.h"

// ParseEngine: the parser's cursor over one text. The text ends at its first
// NUL byte; no operation reads past it. Captured bytes are appended to the
// given StringBuffer in one append.
class ParseEngine {
public:
    ParseEngine();
    // The copy of the text is wiped: documents may hold key values.
    ~ParseEngine();
    ParseEngine(const ParseEngine&) = delete;
    ParseEngine& operator=(const ParseEngine&) = delete;

    // setText copies |count| bytes (up to the first NUL among them) and puts
    // the position at the start; false when memory runs out (the text is
    // then empty).
    bool setText(const void* bytes, uint32_t count);
    bool setText(const StringBuffer& text);

    int length() const { return m_length; }
    int position() const { return m_pos; }
    void setPosition(int pos) { m_pos = pos < 0 ? 0 : (pos > m_length ? m_length : pos); }
    bool atEnd() const { return m_pos >= m_length; }
    // current: the byte at the position, 0 at the end.
    char current() const { return m_pos < m_length ? m_text[m_pos] : '\0'; }
    // advance moves forward |n| bytes, stopping at the end.
    void advance(int n = 1) { setPosition(m_pos + n); }
    const char* text() const { return m_text; }

    // startsWith compares |s| with the text at the position, case-sensitively
    // or ignoring ASCII case.
    bool startsWith(const char* s) const;
    bool startsWithIgnoreCase(const char* s) const;

    // skipWhitespace passes spaces, tabs, CRs and LFs.
    void skipWhitespace();
    // captureWhitespace: the same, appending what it passes to |out|.
    void captureWhitespace(StringBuffer& out);

    // skipToChar advances until the current byte is |c| or the end; |c| is
    // not consumed.
    void skipToChar(char c);
    // skipToCharBefore advances until the current byte is |c| (true), the end
    // (true) or |stop| (false); nothing is consumed.
    bool skipToCharBefore(char c, char stop);
    // skipPastString finds |s| from the position, case-sensitively; if found,
    // moves past it (true), else leaves the position (false).
    bool skipPastString(const char* s);
    // captureUntilAny appends the bytes up to the first byte that is in |set|,
    // or the end; that byte is not consumed.
    void captureUntilAny(const char* set, StringBuffer& out);
    void captureUntilChar(char c, StringBuffer& out);
    // captureBalanced appends bytes, counting |close| as -1 and |open| as +1
    // from |depth|, until the count is 0 (true; that last |close| is appended
    // and consumed) or the end (false, everything to the end appended).
    bool captureBalanced(char open, char close, int depth, StringBuffer& out);
    // captureThroughString finds |s| from the position, ignoring ASCII case;
    // if found, appends everything through it and moves past it (true), else
    // changes nothing (false).
    bool captureThroughString(const char* s, StringBuffer& out);
    // find returns the index of the first |s| at or after the position, or -1.
    int find(const char* s, bool ignoreCase);

private:
    // A failed search means |s| does not occur from that index on; later
    // searches for it from there or beyond answer at once, so a text full
    // of unterminated constructs is still read in linear time.
    struct Miss {
        const char* pattern;
        bool ignoreCase;
        int from;
    };
    static constexpr int kMisses = 4;

    StringBuffer m_buffer;
    const char* m_text;
    int m_length;
    int m_pos;
    Miss m_misses[kMisses];
    int m_nextMiss;
};

// isXmlWhitespace: space, tab, CR or LF.
inline bool isXmlWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

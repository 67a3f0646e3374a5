#pragma once
#include "text/StringBuffer.h"
#include "xml/ExtIntArray.h"

// AttributeSet: the attributes of one element in insertion order. Names may
// repeat; lookups find the first attribute whose name matches exactly (same
// length, same bytes).
class AttributeSet {
public:
    AttributeSet();
    ~AttributeSet();
    AttributeSet(const AttributeSet&) = delete;
    AttributeSet& operator=(const AttributeSet&) = delete;

    int getNumAttributes() const { return m_lengths.getSize() / 2; }
    // add appends the pair; false (nothing added) when memory runs out.
    bool add(const char* name, int nameLength, const char* value, int valueLength);
    // get appends the value of the first attribute named |name| to |out|;
    // false when there is none.
    bool get(const char* name, StringBuffer& out) const;
    bool has(const char* name) const { return find(name, nullptr) >= 0; }
    // remove removes the first attribute named |name|; false when there is none.
    bool remove(const char* name);
    // getName and getValue append attribute |index|'s name or value to |out|;
    // false outside 0..count-1.
    bool getName(int index, StringBuffer& out) const;
    bool getValue(int index, StringBuffer& out) const;

private:
    // find returns the index of the first match, or -1; |offset| receives
    // where its name starts in m_text.
    int find(const char* name, int* offset) const;
    int offsetOf(int index) const;

    ExtIntArray m_lengths;  // name length, value length, name length, ...
    StringBuffer m_text;    // names and values back to back
};

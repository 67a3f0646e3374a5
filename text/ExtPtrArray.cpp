#include "text/ExtPtrArray.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "text/DataBuffer.h"
#include "text/PelmoraObject.h"

namespace {
constexpr int kDefaultStep = 5;
constexpr int kFirstCapacity = 5;
constexpr int kMaxStep = 100000;

PelmoraObject** newTable(int64_t slots) {
    if (slots <= 0 || uint64_t(slots) > SIZE_MAX / sizeof(PelmoraObject*)) return nullptr;
    size_t bytes = static_cast<size_t>(slots) * sizeof(PelmoraObject*);
    auto** table = static_cast<PelmoraObject**>(pelmoraAlloc(bytes));
    if (table) std::memset(table, 0, bytes);
    return table;
}
}  // namespace

ExtPtrArray::ExtPtrArray() : m_step(kDefaultStep), m_capacity(0), m_count(0), m_items(nullptr) {}

ExtPtrArray::ExtPtrArray(int capacity, int step)
    : m_step(step < 1 ? kDefaultStep : step), m_capacity(0), m_count(0), m_items(nullptr) {
    if (capacity < 1) capacity = kDefaultStep;
    m_items = newTable(capacity);
    if (m_items) m_capacity = capacity;
}

ExtPtrArray::~ExtPtrArray() { pelmoraFree(m_items); }

// grow makes room for |needed| slots in one reallocation, reaching the same
// capacity and step as appending one item at a time would. False, with the
// array unchanged, when the table cannot be had.
bool ExtPtrArray::grow(int needed) {
    if (needed <= m_capacity && m_items) return true;
    int64_t capacity = m_capacity;
    int64_t step = m_step;
    if (!m_items) capacity = kFirstCapacity;
    while (capacity < needed) {
        capacity = std::max<int64_t>(capacity + step, m_count + 1);
        if (step < kMaxStep) step = std::min<int64_t>(capacity, kMaxStep);
    }
    capacity = std::min<int64_t>(capacity, INT_MAX);
    PelmoraObject** table = newTable(capacity);
    if (!table) return false;
    if (m_count) std::memcpy(table, m_items, sizeof(PelmoraObject*) * static_cast<size_t>(m_count));
    pelmoraFree(m_items);
    m_items = table;
    m_capacity = static_cast<int>(capacity);
    m_step = static_cast<int>(step);
    return true;
}

PelmoraObject* ExtPtrArray::getAt(int index) const {
    if (!m_items || index < 0 || index >= m_count) return nullptr;
    return m_items[index];
}

PelmoraObject* ExtPtrArray::getLast() const { return getAt(m_count - 1); }

bool ExtPtrArray::append(PelmoraObject* item) {
    if (m_count == INT_MAX || !grow(m_count + 1)) return false;
    m_items[m_count++] = item;
    return true;
}

bool ExtPtrArray::setAt(int index, PelmoraObject* item) {
    if (index < 0 || index == INT_MAX) return false;
    if (index >= m_count) {
        if (!grow(index + 1)) return false;
        m_count = index + 1;  // the slots between were zero-filled
    }
    m_items[index] = item;
    return true;
}

PelmoraObject* ExtPtrArray::removeAt(int index) {
    if (!m_items || index < 0 || index >= m_count) return nullptr;
    PelmoraObject* item = m_items[index];
    std::memmove(m_items + index, m_items + index + 1,
                 sizeof(PelmoraObject*) * static_cast<size_t>(m_count - index - 1));
    m_items[--m_count] = nullptr;
    return item;
}

PelmoraObject* ExtPtrArray::pop() { return removeAt(m_count - 1); }

void ExtPtrArray::removeAll() {
    if (m_items) std::memset(m_items, 0, sizeof(PelmoraObject*) * static_cast<size_t>(m_count));
    m_count = 0;
}

void ExtPtrArray::removeAllObjects() {
    for (int i = 0; i < m_count; ++i) {
        delete m_items[i];
        m_items[i] = nullptr;
    }
    m_count = 0;
}

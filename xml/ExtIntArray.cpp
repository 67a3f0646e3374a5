#include "xml/ExtIntArray.h"

#include <cstring>

#include "text/DataBuffer.h"

namespace {
constexpr int kMaxStep = 500000;
}

ExtIntArray::ExtIntArray(int capacity, int step)
    : m_items(nullptr), m_count(0), m_capacity(0), m_step(step > 0 ? step : 1) {
    if (capacity > 0) {
        m_items = static_cast<int32_t*>(pelmoraAlloc(sizeof(int32_t) * static_cast<size_t>(capacity)));
        if (m_items) m_capacity = capacity;
    }
}

ExtIntArray::~ExtIntArray() { pelmoraFree(m_items); }

int32_t ExtIntArray::getAt(int index) const {
    if (index < 0 || index >= m_count) return 0;
    return m_items[index];
}

bool ExtIntArray::grow() {
    if (m_capacity > INT32_MAX - m_step) return false;
    int newCapacity = m_capacity + m_step;
    void* p = pelmoraRealloc(m_items, sizeof(int32_t) * static_cast<size_t>(newCapacity));
    if (!p) return false;
    m_items = static_cast<int32_t*>(p);
    m_capacity = newCapacity;
    m_step = newCapacity < kMaxStep ? newCapacity : kMaxStep;
    return true;
}

bool ExtIntArray::append(int32_t value) {
    if (m_count >= m_capacity && !grow()) return false;
    m_items[m_count++] = value;
    return true;
}

bool ExtIntArray::removeRange(int index, int count) {
    if (index < 0 || count < 0 || index > m_count || count > m_count - index) return false;
    if (count == 0) return true;
    std::memmove(m_items + index, m_items + index + count,
                 sizeof(int32_t) * static_cast<size_t>(m_count - index - count));
    m_count -= count;
    return true;
}

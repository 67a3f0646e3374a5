#pragma once
#include <cstdint>

// ExtIntArray: a growable array of 32-bit integers. When full, the capacity
// grows by the growth step, and the step then becomes the new capacity (at
// most 500000), so appends stay amortised.
class ExtIntArray {
public:
    ExtIntArray(int capacity, int step);
    ~ExtIntArray();
    ExtIntArray(const ExtIntArray&) = delete;
    ExtIntArray& operator=(const ExtIntArray&) = delete;

    int getSize() const { return m_count; }
    // getAt returns item |index|, or 0 outside 0..size-1.
    int32_t getAt(int index) const;
    // append returns false (nothing added) when the array cannot grow.
    bool append(int32_t value);
    // removeRange removes |count| items from |index| on; false (nothing
    // removed) when the range is not inside the array.
    bool removeRange(int index, int count);
    void clear() { m_count = 0; }

private:
    bool grow();

    int32_t* m_items;
    int m_count;
    int m_capacity;
    int m_step;
};

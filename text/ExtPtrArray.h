#pragma once
#include <cstdint>

class PelmoraObject;

// ExtPtrArray: a growable array of pointers to library objects. It does not
// own its items unless removeAllObjects is called.
class ExtPtrArray {
public:
    ExtPtrArray();
    ExtPtrArray(int capacity, int step);
    ~ExtPtrArray();
    ExtPtrArray(const ExtPtrArray&) = delete;
    ExtPtrArray& operator=(const ExtPtrArray&) = delete;

    int getSize() const { return m_count; }
    int getCapacity() const { return m_capacity; }
    PelmoraObject* getAt(int index) const;
    PelmoraObject* getLast() const;
    // append returns false (item stays the caller's) when the table cannot grow.
    bool append(PelmoraObject* item);
    bool setAt(int index, PelmoraObject* item);
    PelmoraObject* removeAt(int index);
    PelmoraObject* pop();
    void removeAll();
    void removeAllObjects();

private:
    bool grow(int needed);

    int m_step;
    int m_capacity;
    int m_count;
    PelmoraObject** m_items;
};

#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <new>

// withCorruptCheckByte builds a T in |storage| whose check byte is wrong but
// which is otherwise intact (so sanitizers see a live object), and returns it.
// The check byte is the one byte that holds |check| while the object lives and
// 0 once it is destroyed.
template <class T>
T* withCorruptCheckByte(unsigned char (&storage)[sizeof(T)], unsigned char check) {
    T* obj = new (storage) T;
    unsigned char live[sizeof(T)];
    std::memcpy(live, storage, sizeof(T));
    obj->~T();
    int offset = -1, found = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        if (live[i] == check && storage[i] == 0) {
            offset = static_cast<int>(i);
            ++found;
        }
    EXPECT_EQ(found, 1);
    std::memcpy(storage, live, sizeof(T));
    if (offset >= 0) storage[offset] = 0;
    return reinterpret_cast<T*>(storage);
}

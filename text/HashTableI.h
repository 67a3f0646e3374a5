#pragma once
#include <cstdint>

// HashBucketItem: one entry (key, value) of a HashTableI, linked into the list
// of its bucket.
struct HashBucketItem {
    uint32_t key;
    uint32_t value;
    HashBucketItem* prev;
    HashBucketItem* next;
};

// HashBucket: the doubly linked list of the entries whose keys share a bucket.
class HashBucket {
public:
    HashBucket() = default;
    ~HashBucket();
    HashBucket(const HashBucket&) = delete;
    HashBucket& operator=(const HashBucket&) = delete;

    // find returns the item holding |key|, or null.
    HashBucketItem* find(uint32_t key) const;
    // append adds an item at the end; false when it cannot be allocated.
    bool append(uint32_t key, uint32_t value);
    int getCount() const { return m_count; }

private:
    int m_count = 0;
    HashBucketItem* m_first = nullptr;
    HashBucketItem* m_last = nullptr;
};

// HashTableI: a hash table from 32-bit integers to 32-bit integers with a
// fixed number of buckets; a key's bucket is the key modulo the bucket count.
class HashTableI {
public:
    // A bucket count of 0 is taken as 1.
    explicit HashTableI(uint32_t bucketCount);
    ~HashTableI();
    HashTableI(const HashTableI&) = delete;
    HashTableI& operator=(const HashTableI&) = delete;

    // put replaces the value of an existing key or adds the entry at the end
    // of the key's bucket. False (table unchanged) when memory runs out.
    bool put(uint32_t key, uint32_t value);
    // lookup stores the key's value in |value| and returns true, or returns
    // false (|value| untouched) when the key is absent.
    bool lookup(uint32_t key, uint32_t* value) const;
    uint32_t getBucketCount() const { return m_bucketCount; }
    uint32_t getCount() const { return m_count; }

private:
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    HashBucket** m_buckets;  // a list is made when its first key arrives
};

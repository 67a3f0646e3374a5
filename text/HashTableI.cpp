#include "text/HashTableI.h"

#include <new>

HashBucket::~HashBucket() {
    HashBucketItem* item = m_first;
    while (item) {
        HashBucketItem* next = item->next;
        delete item;
        item = next;
    }
}

HashBucketItem* HashBucket::find(uint32_t key) const {
    for (HashBucketItem* item = m_first; item; item = item->next)
        if (item->key == key) return item;
    return nullptr;
}

bool HashBucket::append(uint32_t key, uint32_t value) {
    auto* item = new (std::nothrow) HashBucketItem{key, value, m_last, nullptr};
    if (!item) return false;
    if (m_last)
        m_last->next = item;
    else
        m_first = item;
    m_last = item;
    ++m_count;
    return true;
}

HashTableI::HashTableI(uint32_t bucketCount) : m_bucketCount(bucketCount ? bucketCount : 1) {
    m_buckets = new (std::nothrow) HashBucket*[m_bucketCount]();
    if (!m_buckets) m_bucketCount = 0;
}

HashTableI::~HashTableI() {
    for (uint32_t i = 0; i < m_bucketCount; ++i) delete m_buckets[i];
    delete[] m_buckets;
}

bool HashTableI::put(uint32_t key, uint32_t value) {
    if (m_bucketCount == 0) return false;
    HashBucket*& bucket = m_buckets[key % m_bucketCount];
    if (!bucket) {
        bucket = new (std::nothrow) HashBucket;
        if (!bucket) return false;
    }
    if (HashBucketItem* item = bucket->find(key)) {
        item->value = value;
        return true;
    }
    if (!bucket->append(key, value)) return false;
    ++m_count;
    return true;
}

bool HashTableI::lookup(uint32_t key, uint32_t* value) const {
    if (m_bucketCount == 0) return false;
    const HashBucket* bucket = m_buckets[key % m_bucketCount];
    const HashBucketItem* item = bucket ? bucket->find(key) : nullptr;
    if (!item) return false;
    if (value) *value = item->value;
    return true;
}

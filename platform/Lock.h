#pragma once
#include <mutex>

namespace platform {

// RecursiveLock: the critical section of a Logger or an XML document.
class RecursiveLock {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

using LockGuard = std::lock_guard<RecursiveLock>;

}  // namespace platform

#pragma once
#ifndef _WIN32
#include <mutex>
#endif

namespace platform {

// RecursiveLock: the critical section of a Logger or an XML document.
#ifdef _WIN32
// A Win32 critical section (platform/win32/Lock.cpp), held here as storage of
// its size so that callers need not see the system headers.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    void lock();
    void unlock();

private:
    void* m_section[6];
};

class LockGuard {
public:
    explicit LockGuard(RecursiveLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~LockGuard() { m_lock.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    RecursiveLock& m_lock;
};
#else
class RecursiveLock {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

using LockGuard = std::lock_guard<RecursiveLock>;
#endif

}  // namespace platform

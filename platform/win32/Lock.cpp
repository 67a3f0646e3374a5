#include "platform/Lock.h"

#include <windows.h>

#include <new>

namespace platform {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(void* [6]), "room for the critical section");

namespace {
CRITICAL_SECTION* sectionOf(void* storage) { return static_cast<CRITICAL_SECTION*>(storage); }
}  // namespace

RecursiveLock::RecursiveLock() { InitializeCriticalSection(sectionOf(m_section)); }

RecursiveLock::~RecursiveLock() { DeleteCriticalSection(sectionOf(m_section)); }

void RecursiveLock::lock() { EnterCriticalSection(sectionOf(m_section)); }

void RecursiveLock::unlock() { LeaveCriticalSection(sectionOf(m_section)); }

}  // namespace platform

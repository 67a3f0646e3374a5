#include "text/PelmoraObject.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_nextSerial{1};
}

PelmoraObject::PelmoraObject() : m_serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

PelmoraObject::PelmoraObject(const PelmoraObject&)
    : m_serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

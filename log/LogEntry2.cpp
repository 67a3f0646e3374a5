#include "log/LogEntry2.h"

#include <new>

#include "text/ExtPtrArray.h"
#include "text/StringBuffer.h"

LogEntry2::LogEntry2() : m_children(nullptr), m_kind(kInfo), m_name(nullptr), m_value(nullptr) {}

LogEntry2::~LogEntry2() { release(); }

void LogEntry2::release() {
    if (m_children) {
        m_children->removeAllObjects();
        delete m_children;
        m_children = nullptr;
    }
    delete m_name;
    m_name = nullptr;
    delete m_value;
    m_value = nullptr;
}

bool LogEntry2::makeContext(const char* name) {
    release();
    m_kind = kContext;
    m_children = new (std::nothrow) ExtPtrArray();
    if (!m_children) return false;
    m_name = new (std::nothrow) StringBuffer(name);
    return m_name != nullptr;
}

void LogEntry2::makeText(char kind, const char* text) {
    release();
    m_kind = kind;
    m_value = new (std::nothrow) StringBuffer(text);
}

void LogEntry2::makeData(const char* tag, const char* value) {
    release();
    m_kind = kData;
    m_name = new (std::nothrow) StringBuffer(tag);
    m_value = new (std::nothrow) StringBuffer(value);
}

LogEntry2* LogEntry2::childAt(int index) const {
    return m_children ? static_cast<LogEntry2*>(m_children->getAt(index)) : nullptr;
}

int LogEntry2::childCount() const { return m_children ? m_children->getSize() : 0; }

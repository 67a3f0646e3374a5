#pragma once
#include <cstdint>

// PelmoraObject is the root of the library's objects: anything may be deleted
// through a pointer to it.
class PelmoraObject {
public:
    PelmoraObject();
    virtual ~PelmoraObject() = default;
    PelmoraObject(const PelmoraObject&);
    PelmoraObject& operator=(const PelmoraObject&) { return *this; }

    uint32_t serial() const { return m_serial; }

private:
    uint32_t m_serial;  // informational; nothing relies on its value
};

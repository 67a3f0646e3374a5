#pragma once
#include <cstdint>

#include "file/FileAccess.h"
#include "text/DataBuffer.h"
#include "text/PelmoraObject.h"
#include "text/StringBuffer.h"

class LogBase;

// MemoryData: random access to pieces of one file, read through FileAccess
// into a window that holds the bytes of the last read. The window is wiped
// whenever it is reused or released, since the files read this way hold key
// material. Destroying the reader closes the file.
class MemoryData : public PelmoraObject {
public:
    MemoryData();
    ~MemoryData() override;
    MemoryData(const MemoryData&) = delete;
    MemoryData& operator=(const MemoryData&) = delete;

    // open opens the file named in UTF-8 for reading; false when the name is
    // empty or the file cannot be opened (the reasons go to |log|).
    bool open(const char* utf8Name, LogBase* log);
    // getBytes reads exactly |count| bytes at |offset| into the window and
    // returns them; null when fewer could be read. Memory is reserved only as
    // the file delivers bytes, so a count far beyond the end of the file
    // costs no more than the file holds. The pointer is valid until the next
    // read; the bytes may be changed in place.
    unsigned char* getBytes(uint32_t offset, uint32_t count);
    // windowCapacity: the storage the window holds, which only grows with
    // bytes the file actually delivered.
    uint32_t windowCapacity() const { return m_window.getCapacity(); }

private:
    void wipeWindow();
    bool reserve(uint32_t needed, uint32_t limit);

    FileAccess m_file;
    StringBuffer m_name;
    DataBuffer m_window;
};

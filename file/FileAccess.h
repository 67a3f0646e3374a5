#pragma once
#include <cstdint>

#include "platform/FileSystem.h"

class DataBuffer;
class LogBase;

// FileAccess: random-access reading of one file; destroying it closes it.
class FileAccess {
public:
    FileAccess();
    virtual ~FileAccess();
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // open closes any open file and opens the file named in UTF-8 for
    // reading; false for a null or empty name or when it cannot be opened.
    bool open(const char* utf8Name, LogBase* log);
    // close closes the file (if open) and sets the position to 0.
    void close();
    // readAt reads count bytes at offset into out's storage: out is emptied,
    // given room for count bytes, and its size stays 0 (take the bytes with
    // getData). True only when exactly count bytes were read; false when no
    // file is open, the offset cannot be reached (position unchanged), there
    // is no storage, or the read fails or comes up short.
    bool readAt(uint32_t offset, uint32_t count, DataBuffer& out);

    bool isOpen() const { return m_handle != platform::kInvalidFileHandle; }
    // position: the offset after the last read.
    uint32_t position() const { return m_position; }

private:
    platform::FileHandle m_handle;
    uint32_t m_position;
};

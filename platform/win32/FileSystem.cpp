#include "platform/FileSystem.h"

#include <windows.h>

namespace platform {

namespace {

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "wide names are UTF-16");

constexpr DWORD kMaxIo = 0x40000000u;  // keep each ReadFile/WriteFile well inside a DWORD

HANDLE toHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

FileHandle fromHandle(HANDLE h, uint32_t* error) {
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return kInvalidFileHandle;
    }
    if (error) *error = 0;
    return reinterpret_cast<FileHandle>(h);
}

FileHandle missingName(uint32_t* error) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    if (error) *error = ERROR_FILE_NOT_FOUND;
    return kInvalidFileHandle;
}

const wchar_t* wideOf(const WideName& name) { return reinterpret_cast<const wchar_t*>(name.utf16); }

bool attributesResult(DWORD a, uint32_t* attributes, uint32_t* error) {
    if (a == INVALID_FILE_ATTRIBUTES) {
        if (error) *error = GetLastError();
        return false;
    }
    if (attributes) *attributes = a;
    if (error) *error = 0;
    return true;
}

}  // namespace

// Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open (access denied),
// as the header promises.
FileHandle openFile(const char* name, uint32_t access, uint32_t sharing, uint32_t creation,
                    uint32_t attributes, uint32_t* error) {
    if (name == nullptr || *name == 0) return missingName(error);
    return fromHandle(CreateFileA(name, access, sharing, nullptr, creation, attributes, nullptr), error);
}

FileHandle openFileWide(const WideName& name, uint32_t access, uint32_t sharing,
                        uint32_t creation, uint32_t attributes, uint32_t* error) {
    if (name.utf16 == nullptr || *name.utf16 == 0) return missingName(error);
    return fromHandle(CreateFileW(wideOf(name), access, sharing, nullptr, creation, attributes, nullptr),
                      error);
}

bool isSharingViolation(uint32_t error) { return error == ERROR_SHARING_VIOLATION; }

bool readFile(FileHandle h, void* buffer, uint32_t count, uint32_t* done) {
    uint32_t total = 0;
    bool ok = true;
    auto* p = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const DWORD want = count - total < kMaxIo ? count - total : kMaxIo;
        DWORD n = 0;
        if (!ReadFile(toHandle(h), p + total, want, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0) break;  // the end of the file
        total += n;
    }
    if (done) *done = total;
    return ok;
}

bool writeFile(FileHandle h, const void* bytes, uint32_t count, uint32_t* done) {
    uint32_t total = 0;
    bool ok = true;
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (total < count) {
        const DWORD want = count - total < kMaxIo ? count - total : kMaxIo;
        DWORD n = 0;
        if (!WriteFile(toHandle(h), p + total, want, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            ok = false;
            break;
        }
        total += n;
    }
    if (done) *done = total;
    return ok;
}

bool fileSize(FileHandle h, uint64_t* size) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(toHandle(h), &high);
    // 0xFFFFFFFF is also a valid low half; only the last error tells them apart.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    if (size) *size = (uint64_t(high) << 32) | low;
    return true;
}

bool seekFile(FileHandle h, uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(toHandle(h), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

void closeFile(FileHandle h) {
    if (h != kInvalidFileHandle) CloseHandle(toHandle(h));
}

bool getFileAttributes(const char* name, uint32_t* attributes, uint32_t* error) {
    if (name == nullptr) {
        missingName(error);
        return false;
    }
    return attributesResult(GetFileAttributesA(name), attributes, error);
}

bool getFileAttributesWide(const WideName& name, uint32_t* attributes, uint32_t* error) {
    if (name.utf16 == nullptr) {
        missingName(error);
        return false;
    }
    return attributesResult(GetFileAttributesW(wideOf(name)), attributes, error);
}

bool setFileAttributes(const char* name, uint32_t attributes) {
    return name != nullptr && SetFileAttributesA(name, attributes) != 0;
}

bool setFileAttributesWide(const WideName& name, uint32_t attributes) {
    return name.utf16 != nullptr && SetFileAttributesW(wideOf(name), attributes) != 0;
}

bool windowsVersion(WindowsVersionInfo& info) {
    info = WindowsVersionInfo{0, 0, 0, 0};
    OSVERSIONINFOA v;
    ZeroMemory(&v, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return false;
    info = WindowsVersionInfo{v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber, v.dwPlatformId};
    return true;
}

}  // namespace platform

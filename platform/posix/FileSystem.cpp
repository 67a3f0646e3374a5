#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as every POSIX tool does
constexpr uint32_t kMaxIo = 0x40000000u;  // one read()/write() may be capped below 2 GiB

uint32_t lastErrno() { return static_cast<uint32_t>(errno); }

int openFlags(uint32_t access, uint32_t creation) {
    int flags = O_CLOEXEC;
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (creation == kCreateAlways) flags |= O_CREAT | O_TRUNC;
    return flags;
}

FileHandle openByBytes(const char* name, uint32_t access, uint32_t creation, uint32_t* error) {
    if (name == nullptr || *name == 0) {
        errno = ENOENT;
        if (error) *error = ENOENT;
        return kInvalidFileHandle;
    }
    // Opened non-blocking so that a FIFO without a writer cannot hang the
    // caller; regular files are unaffected, and blocking is restored below.
    int fd;
    do {
        fd = ::open(name, openFlags(access, creation) | O_NONBLOCK, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = lastErrno();
        return kInvalidFileHandle;
    }
    struct stat st;
    int code = 0;
    if (::fstat(fd, &st) != 0) {
        code = errno;
    } else if (S_ISDIR(st.st_mode)) {
        code = EISDIR;  // a directory is not a file to read or write, as on Windows
    }
    if (code != 0) {
        ::close(fd);
        errno = code;
        if (error) *error = static_cast<uint32_t>(code);
        return kInvalidFileHandle;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (error) *error = 0;
    return static_cast<FileHandle>(fd);
}

bool attributesByBytes(const char* name, uint32_t* attributes, uint32_t* error) {
    struct stat st;
    if (name == nullptr || ::stat(name, &st) != 0) {
        if (name == nullptr) errno = ENOENT;
        if (error) *error = lastErrno();
        return false;
    }
    uint32_t a = 0;
    if ((st.st_mode & S_IWUSR) == 0) a |= kAttributeReadOnly;
    if (S_ISDIR(st.st_mode)) a |= kAttributeDirectory;
    if (a == 0) a = kAttributeNormal;
    if (attributes) *attributes = a;
    if (error) *error = 0;
    return true;
}

bool setAttributesByBytes(const char* name, uint32_t attributes) {
    struct stat st;
    if (name == nullptr || ::stat(name, &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttributeReadOnly) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
    }
    return mode == (st.st_mode & 07777) || ::chmod(name, mode) == 0;
}

}  // namespace

FileHandle openFile(const char* name, uint32_t access, uint32_t /*sharing*/, uint32_t creation,
                    uint32_t /*attributes*/, uint32_t* error) {
    return openByBytes(name, access, creation, error);
}

FileHandle openFileWide(const WideName& name, uint32_t access, uint32_t /*sharing*/,
                        uint32_t creation, uint32_t /*attributes*/, uint32_t* error) {
    return openByBytes(name.utf8, access, creation, error);
}

bool isSharingViolation(uint32_t error) { return error == EBUSY || error == ETXTBSY; }

bool readFile(FileHandle h, void* buffer, uint32_t count, uint32_t* done) {
    uint32_t total = 0;
    bool ok = true;
    auto* p = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const uint32_t want = count - total < kMaxIo ? count - total : kMaxIo;
        const ssize_t n = ::read(static_cast<int>(h), p + total, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return ok;
}

bool writeFile(FileHandle h, const void* bytes, uint32_t count, uint32_t* done) {
    uint32_t total = 0;
    bool ok = true;
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (total < count) {
        const uint32_t want = count - total < kMaxIo ? count - total : kMaxIo;
        const ssize_t n = ::write(static_cast<int>(h), p + total, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) {
            errno = EIO;
            ok = false;
            break;
        }
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return ok;
}

bool fileSize(FileHandle h, uint64_t* size) {
    struct stat st;
    if (::fstat(static_cast<int>(h), &st) != 0) return false;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool seekFile(FileHandle h, uint64_t offset) {
    return ::lseek(static_cast<int>(h), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

void closeFile(FileHandle h) {
    if (h != kInvalidFileHandle) ::close(static_cast<int>(h));
}

bool getFileAttributes(const char* name, uint32_t* attributes, uint32_t* error) {
    return attributesByBytes(name, attributes, error);
}

bool getFileAttributesWide(const WideName& name, uint32_t* attributes, uint32_t* error) {
    return attributesByBytes(name.utf8, attributes, error);
}

bool setFileAttributes(const char* name, uint32_t attributes) { return setAttributesByBytes(name, attributes); }

bool setFileAttributesWide(const WideName& name, uint32_t attributes) {
    return setAttributesByBytes(name.utf8, attributes);
}

bool windowsVersion(WindowsVersionInfo& info) {
    info = WindowsVersionInfo{0, 0, 0, 0};
    return false;
}

}  // namespace platform

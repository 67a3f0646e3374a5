#include "com/posix/RegistryStore.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "com/RegistryKeys.h"
#include "com/RegistryTree.h"

std::string registryStorePath() {
    const char* override = std::getenv("PELMORA_REGISTRY");
    if (override && *override) return override;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/pelmora/registry";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        struct passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !*home) return std::string();
    return std::string(home) + "/.local/share/pelmora/registry";
}

namespace {

// makeParents creates the directories above |path| (mode 0700, the store is private).
bool makeParents(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string dir = path.substr(0, at);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// An exclusive lock on the store's lock file, held while it lives.
class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        std::string lockPath = path + ".lock";
        m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock() {
        if (m_fd >= 0) close(m_fd);  // closing drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// readStore: false when the file exists but cannot be read or is damaged.
bool readStore(const std::string& path, RegistryTree& tree) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    bool ok = n == 0;
    close(fd);
    std::string error;
    return ok && tree.fromText(text, error);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeStore(const std::string& path, const RegistryTree& tree) {
    std::string text = tree.toText();
    std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

HRESULT withRegistry(const std::function<void(RegistryKeys&)>& change) {
    std::string path = registryStorePath();
    if (path.empty()) return REGDB_E_WRITEREGDB;
    if (!makeParents(path)) return REGDB_E_WRITEREGDB;
    StoreLock lock(path);
    if (!lock.held()) return REGDB_E_WRITEREGDB;
    RegistryTree tree;
    if (!readStore(path, tree)) return REGDB_E_READREGDB;
    change(tree);
    return writeStore(path, tree) ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT readRegistry(const std::function<void(const RegistryKeys&)>& read) {
    std::string path = registryStorePath();
    if (path.empty()) return REGDB_E_READREGDB;
    RegistryTree tree;
    // The store is replaced by rename, so a reader needs no lock.
    if (!readStore(path, tree)) return REGDB_E_READREGDB;
    read(tree);
    return S_OK;
}

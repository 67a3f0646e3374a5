#pragma once
#include <functional>
#include <string>

#include "com/ComTypes.h"

// RegistryKeys: the registry as the registrar changes it. A path is a root
// name ("HKEY_CLASSES_ROOT") followed by key names, separated by
// backslashes; names compare ignoring ASCII case. A value name of "" is the
// key's default value. All values are strings. Operations may throw
// std::bad_alloc.
class RegistryKeys {
public:
    virtual ~RegistryKeys() = default;
    // createKey creates the key and any missing parent.
    virtual void createKey(const std::string& path) = 0;
    // setValue creates the key when needed and sets one value.
    virtual void setValue(const std::string& path, const std::string& name,
                          const std::string& data) = 0;
    virtual void deleteValue(const std::string& path, const std::string& name) = 0;
    // deleteTree removes the key with all its subkeys and values.
    virtual void deleteTree(const std::string& path) = 0;
    virtual bool keyExists(const std::string& path) const = 0;
    virtual bool getValue(const std::string& path, const std::string& name,
                          std::string& data) const = 0;
};

// withRegistry runs |change| on the system's registry (the per-user store
// of com/posix/RegistryStore.h off Windows) and commits what it did. S_OK;
// REGDB_E_READREGDB when the registry cannot be read (nothing is run);
// REGDB_E_WRITEREGDB when the change cannot be committed (nothing changes).
// |change| may throw std::bad_alloc, which leaves the registry unchanged.
HRESULT withRegistry(const std::function<void(RegistryKeys&)>& change);

// readRegistry runs |read| on the registry without changing it.
HRESULT readRegistry(const std::function<void(const RegistryKeys&)>& read);

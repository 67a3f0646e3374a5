#include "com/Registrar.h"

namespace {

using Flag = RegistryScriptKey::Flag;

void registerKey(const std::string& parent, const RegistryScriptKey& key, RegistryKeys& keys) {
    std::string path = parent + '\\' + key.name;
    if (key.flag == Flag::ForceRemove || key.flag == Flag::Delete) keys.deleteTree(path);
    if (key.flag == Flag::Delete) return;
    keys.createKey(path);
    if (key.hasDefault) keys.setValue(path, "", key.defaultData);
    for (const auto& v : key.values) keys.setValue(path, v.name, v.data);
    for (const auto& sub : key.subkeys) registerKey(path, sub, keys);
}

void unregisterKey(const std::string& parent, const RegistryScriptKey& key, RegistryKeys& keys) {
    std::string path = parent + '\\' + key.name;
    switch (key.flag) {
    case Flag::Delete:
        return;
    case Flag::NoRemove:
        for (const auto& v : key.values) keys.deleteValue(path, v.name);
        for (const auto& sub : key.subkeys) unregisterKey(path, sub, keys);
        return;
    default:
        keys.deleteTree(path);
        return;
    }
}

}  // namespace

void registerScript(const std::vector<RegistryScriptRoot>& roots, RegistryKeys& keys) {
    for (const auto& root : roots)
        for (const auto& key : root.keys) registerKey(root.root, key, keys);
}

void unregisterScript(const std::vector<RegistryScriptRoot>& roots, RegistryKeys& keys) {
    for (const auto& root : roots)
        for (const auto& key : root.keys) unregisterKey(root.root, key, keys);
}

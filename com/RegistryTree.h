#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/RegistryKeys.h"

// RegistryTree: a registry held in memory, with a text form for storing it.
//
// Text form: the line "PELMORA-REGISTRY 1", then for every key in path order
// a line "[path]" followed by its values, one per line, "@=" then the data
// for the default value and "name"=data otherwise, data in double quotes.
// In paths, names and data the bytes '%', '"', '[', ']', '=', controls and
// DEL are written as %HH. Blank lines and lines starting with ';' are
// ignored on reading.
class RegistryTree final : public RegistryKeys {
public:
    void createKey(const std::string& path) override;
    void setValue(const std::string& path, const std::string& name, const std::string& data) override;
    void deleteValue(const std::string& path, const std::string& name) override;
    void deleteTree(const std::string& path) override;
    bool keyExists(const std::string& path) const override;
    bool getValue(const std::string& path, const std::string& name, std::string& data) const override;

    // keyPaths: every key, in path order, as first written.
    std::vector<std::string> keyPaths() const;
    // valueCount: the values of a key (0 for a missing key).
    size_t valueCount(const std::string& path) const;

    std::string toText() const;
    // fromText replaces the tree by the one |text| describes; false, with
    // the tree unchanged and |error| naming the line, for anything else.
    bool fromText(const std::string& text, std::string& error);

private:
    struct Key {
        std::string path;
        std::vector<std::pair<std::string, std::string>> values;
    };
    Key* find(const std::string& path);
    const Key* find(const std::string& path) const;

    std::map<std::string, Key> m_keys;  // by folded path
};

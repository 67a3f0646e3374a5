#include "com/RegistryTree.h"

#include <cstdio>

namespace {

std::string folded(const std::string& s) {
    std::string f(s);
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return f;
}

bool sameName(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

// normalized: the path without empty names (doubled or outer backslashes).
std::string normalized(const std::string& path) {
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('\\', i);
        if (end == std::string::npos) end = path.size();
        if (end > i) {
            if (!out.empty()) out += '\\';
            out.append(path, i, end - i);
        }
        i = end + 1;
    }
    return out;
}

bool needsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '[' || c == ']' || c == '=';
}

std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (needsEscape(c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// unescaped reads |s| back; false for a bad escape or a byte that must
// have been escaped.
bool unescaped(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '%') {
            if (needsEscape(c)) return false;
            out += static_cast<char>(c);
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return true;
}

// quoted reads a "..." token at |at| in |line|, moving |at| past it.
bool quoted(const std::string& line, size_t& at, std::string& out) {
    if (at >= line.size() || line[at] != '"') return false;
    size_t end = line.find('"', at + 1);
    if (end == std::string::npos) return false;
    if (!unescaped(line.substr(at + 1, end - at - 1), out)) return false;
    at = end + 1;
    return true;
}

const char kHeader[] = "PELMORA-REGISTRY 1";

}  // namespace

RegistryTree::Key* RegistryTree::find(const std::string& path) {
    auto it = m_keys.find(folded(normalized(path)));
    return it == m_keys.end() ? nullptr : &it->second;
}

const RegistryTree::Key* RegistryTree::find(const std::string& path) const {
    auto it = m_keys.find(folded(normalized(path)));
    return it == m_keys.end() ? nullptr : &it->second;
}

void RegistryTree::createKey(const std::string& path) {
    std::string p = normalized(path);
    size_t end = 0;
    while (end != std::string::npos && !p.empty()) {
        end = p.find('\\', end + 1);
        std::string prefix = p.substr(0, end);
        std::string key = folded(prefix);
        if (!m_keys.count(key)) m_keys[key].path = prefix;
    }
}

void RegistryTree::setValue(const std::string& path, const std::string& name, const std::string& data) {
    createKey(path);
    Key* key = find(path);
    if (!key) return;  // an empty path names no key
    for (auto& v : key->values) {
        if (sameName(v.first, name)) {
            v.second = data;
            return;
        }
    }
    key->values.emplace_back(name, data);
}

void RegistryTree::deleteValue(const std::string& path, const std::string& name) {
    Key* key = find(path);
    if (!key) return;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (sameName(it->first, name)) {
            key->values.erase(it);
            return;
        }
    }
}

void RegistryTree::deleteTree(const std::string& path) {
    std::string p = folded(normalized(path));
    if (p.empty()) return;
    std::string below = p + '\\';
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->first == p || it->first.compare(0, below.size(), below) == 0)
            it = m_keys.erase(it);
        else
            ++it;
    }
}

bool RegistryTree::keyExists(const std::string& path) const { return find(path) != nullptr; }

bool RegistryTree::getValue(const std::string& path, const std::string& name, std::string& data) const {
    const Key* key = find(path);
    if (!key) return false;
    for (const auto& v : key->values) {
        if (sameName(v.first, name)) {
            data = v.second;
            return true;
        }
    }
    return false;
}

std::vector<std::string> RegistryTree::keyPaths() const {
    std::vector<std::string> paths;
    for (const auto& k : m_keys) paths.push_back(k.second.path);
    return paths;
}

size_t RegistryTree::valueCount(const std::string& path) const {
    const Key* key = find(path);
    return key ? key->values.size() : 0;
}

std::string RegistryTree::toText() const {
    std::string text = kHeader;
    text += '\n';
    for (const auto& k : m_keys) {
        text += '[' + escaped(k.second.path) + "]\n";
        for (const auto& v : k.second.values) {
            text += v.first.empty() ? std::string("@") : '"' + escaped(v.first) + '"';
            text += "=\"" + escaped(v.second) + "\"\n";
        }
    }
    return text;
}

bool RegistryTree::fromText(const std::string& text, std::string& error) {
    RegistryTree tree;
    Key* current = nullptr;
    bool sawHeader = false;
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;

        auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        if (!sawHeader) {
            if (line != kHeader) return fail("not a registry store");
            sawHeader = true;
            continue;
        }
        if (line[0] == '[') {
            std::string path;
            if (line.back() != ']' || !unescaped(line.substr(1, line.size() - 2), path))
                return fail("bad key line");
            if (normalized(path).empty()) return fail("empty key path");
            tree.createKey(path);
            current = tree.find(path);
            continue;
        }
        if (!current) return fail("value outside a key");
        std::string name, data;
        size_t pos = 0;
        if (line[0] == '@')
            pos = 1;
        else if (!quoted(line, pos, name) || name.empty())
            return fail("bad value name");
        if (pos >= line.size() || line[pos] != '=') return fail("missing '='");
        ++pos;
        if (!quoted(line, pos, data) || pos != line.size()) return fail("bad value data");
        tree.setValue(current->path, name, data);
    }
    // A text with no lines at all is an empty store.
    m_keys.swap(tree.m_keys);
    return true;
}

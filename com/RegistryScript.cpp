#include "com/RegistryScript.h"

#include <cstring>

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

const char* longRootName(const std::string& name) {
    static const char* const kRoots[][2] = {
        {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKCU", "HKEY_CURRENT_USER"},
        {"HKLM", "HKEY_LOCAL_MACHINE"},
    };
    for (const auto& r : kRoots)
        if (equalsIgnoringCase(name, r[0]) || equalsIgnoringCase(name, r[1])) return r[1];
    return nullptr;
}

struct Token {
    enum Kind { End, Open, Close, Equals, Word, String } kind = End;
    std::string text;
    size_t line = 0;
};

class Parser {
public:
    Parser(const char* text, const RegistryReplacements& replacements)
        : m_p(text), m_replacements(replacements) {}

    bool parse(std::vector<RegistryScriptRoot>& roots) {
        if (!next()) return false;
        while (m_token.kind != Token::End) {
            if (m_token.kind != Token::Word) return fail("expected a root key");
            const char* root = longRootName(m_token.text);
            if (!root) return fail("unknown root key '" + m_token.text + "'");
            RegistryScriptRoot r;
            r.root = root;
            if (!next() || !expect(Token::Open, "'{'")) return false;
            while (m_token.kind != Token::Close) {
                if (m_token.kind == Token::End) return fail("missing '}'");
                RegistryScriptKey key;
                if (!parseKey(key)) return false;
                r.keys.push_back(std::move(key));
            }
            if (!next()) return false;
            roots.push_back(std::move(r));
        }
        return true;
    }

    std::string error;

private:
    bool fail(const std::string& what) {
        error = "line " + std::to_string(m_token.line ? m_token.line : m_line) + ": " + what;
        return false;
    }

    bool expect(Token::Kind kind, const char* what) {
        if (m_token.kind != kind) return fail(std::string("expected ") + what);
        return next();
    }

    bool isName() const { return m_token.kind == Token::Word || m_token.kind == Token::String; }
    bool isKeyword(const char* word) const {
        return m_token.kind == Token::Word && equalsIgnoringCase(m_token.text, word);
    }

    // '=' 's' string, with the current token on '='.
    bool parseAssignment(std::string& data) {
        if (!next()) return false;
        if (!isKeyword("s")) return fail("only string values ('s') are supported");
        if (!next()) return false;
        if (m_token.kind != Token::String) return fail("expected a quoted value");
        data = m_token.text;
        return next();
    }

    bool parseKey(RegistryScriptKey& key) {
        if (isKeyword("NoRemove"))
            key.flag = RegistryScriptKey::Flag::NoRemove;
        else if (isKeyword("ForceRemove"))
            key.flag = RegistryScriptKey::Flag::ForceRemove;
        else if (isKeyword("Delete"))
            key.flag = RegistryScriptKey::Flag::Delete;
        if (key.flag != RegistryScriptKey::Flag::None && !next()) return false;
        if (!isName()) return fail("expected a key name");
        key.name = m_token.text;
        if (key.name.empty() || key.name.find('\\') != std::string::npos)
            return fail("bad key name '" + key.name + "'");
        if (!next()) return false;
        if (m_token.kind == Token::Equals) {
            key.hasDefault = true;
            if (!parseAssignment(key.defaultData)) return false;
        }
        if (m_token.kind != Token::Open) return true;
        if (!next()) return false;
        while (m_token.kind != Token::Close) {
            if (m_token.kind == Token::End) return fail("missing '}'");
            if (isKeyword("val")) {
                RegistryScriptValue value;
                if (!next()) return false;
                if (!isName()) return fail("expected a value name");
                value.name = m_token.text;
                if (!next()) return false;
                if (m_token.kind != Token::Equals) return fail("expected '='");
                if (!parseAssignment(value.data)) return false;
                key.values.push_back(std::move(value));
            } else {
                RegistryScriptKey sub;
                if (!parseKey(sub)) return false;
                key.subkeys.push_back(std::move(sub));
            }
        }
        return next();
    }

    // replaceVariables expands %NAME% and %% in |raw|.
    bool replaceVariables(const std::string& raw, std::string& out) {
        out.clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                out += raw[i];
                continue;
            }
            size_t end = raw.find('%', i + 1);
            if (end == std::string::npos) return fail("unclosed '%'");
            std::string name = raw.substr(i + 1, end - i - 1);
            if (name.empty()) {
                out += '%';
            } else {
                auto it = m_replacements.find(name);
                if (it == m_replacements.end()) return fail("unknown variable %" + name + "%");
                out += it->second;
            }
            i = end;
        }
        return true;
    }

    bool next() {
        while (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n') {
            if (*m_p == '\n') ++m_line;
            ++m_p;
        }
        m_token = Token();
        m_token.line = m_line;
        char c = *m_p;
        if (c == 0) return true;
        if (c == '{' || c == '}' || c == '=') {
            m_token.kind = c == '{' ? Token::Open : c == '}' ? Token::Close : Token::Equals;
            ++m_p;
            return true;
        }
        std::string raw;
        if (c == '\'') {
            m_token.kind = Token::String;
            for (++m_p;; ++m_p) {
                if (*m_p == 0) return fail("unclosed quote");
                if (*m_p == '\n') ++m_line;
                if (*m_p == '\'') {
                    if (m_p[1] != '\'') break;
                    ++m_p;
                }
                raw += *m_p;
            }
            ++m_p;
        } else {
            m_token.kind = Token::Word;
            while (*m_p && !std::strchr(" \t\r\n{}='", *m_p)) raw += *m_p++;
        }
        return replaceVariables(raw, m_token.text);
    }

    const char* m_p;
    const RegistryReplacements& m_replacements;
    size_t m_line = 1;
    Token m_token;
};

}  // namespace

bool parseRegistryScript(const char* text, const RegistryReplacements& replacements,
                         std::vector<RegistryScriptRoot>& roots, std::string& error) {
    Parser parser(text ? text : "", replacements);
    std::vector<RegistryScriptRoot> parsed;
    if (!parser.parse(parsed)) {
        error = parser.error;
        return false;
    }
    roots.swap(parsed);
    return true;
}

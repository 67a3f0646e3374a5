#include "log/LogRender.h"

#include <cstring>

#include "log/LogEntry2.h"
#include "text/StringBuffer.h"

static const char kCrlf[] = "\r\n";

void renderLogText(const LogEntry2* root, StringBuffer& out) {
    struct Walk {
        StringBuffer& out;
        void node(const LogEntry2* e, int depth) {
            if (!e) return;
            const StringBuffer* name = e->name();
            const StringBuffer* value = e->value();
            switch (e->kind()) {
            case LogEntry2::kContext:
                if (!e->children() || !name) return;
                out.appendCharN(' ', 2 * depth);
                out.append(name->getString());
                out.append(":\r\n");
                for (int i = 0; i < e->childCount(); ++i) node(e->childAt(i), depth + 1);
                return;
            case LogEntry2::kData:
                if (!name || !value) return;
                out.appendCharN(' ', 2 * depth);
                out.append(name->getString());
                out.append(": ");
                out.append(value->getString());
                out.append(kCrlf);
                return;
            default:
                if (!value) return;
                out.appendCharN(' ', 2 * depth);
                out.append(value->getString());
                out.append(kCrlf);
                return;
            }
        }
    };
    Walk{out}.node(root, 0);
}

// A text that already carries a CDATA section is taken as prepared markup.
static bool needsCdata(const char* s) {
    if (std::strstr(s, "<![CDATA[") && std::strstr(s, "]]>")) return false;
    return std::strpbrk(s, "\n\t&<>") != nullptr;
}

static void appendXmlText(StringBuffer& out, const StringBuffer& text) {
    const char* s = text.getString();
    if (!needsCdata(s)) {
        out.append(s);
        return;
    }
    out.append("<![CDATA[");
    // A "]]>" inside the text would end the section early; split it across
    // two sections so the document stays well-formed.
    for (const char* end; (end = std::strstr(s, "]]>")) != nullptr; s = end + 2) {
        out.append(s, static_cast<int>(end - s) + 2);
        out.append("]]><![CDATA[");
    }
    out.append(s);
    out.append("]]>");
}

static void appendXmlElement(StringBuffer& out, const char* tag, const StringBuffer& text) {
    out.appendChar('<');
    out.append(tag);
    out.appendChar('>');
    appendXmlText(out, text);
    out.append("</");
    out.append(tag);
    out.append(">\r\n");
}

void renderLogXml(const LogEntry2* root, StringBuffer& out) {
    struct Walk {
        StringBuffer& out;
        void node(const LogEntry2* e) {
            if (!e) return;
            const StringBuffer* name = e->name();
            const StringBuffer* value = e->value();
            switch (e->kind()) {
            case LogEntry2::kContext:
                if (!e->children() || !name) return;
                out.appendChar('<');
                out.append(name->getString());
                out.append(">\r\n");
                for (int i = 0; i < e->childCount(); ++i) node(e->childAt(i));
                out.append("</");
                out.append(name->getString());
                out.append(">\r\n");
                return;
            case LogEntry2::kData:
                if (name && value) appendXmlElement(out, name->getString(), *value);
                return;
            case LogEntry2::kError:
                if (value) appendXmlElement(out, "error", *value);
                return;
            case LogEntry2::kInfo:
                if (value) appendXmlElement(out, "info", *value);
                return;
            default:
                if (!value) return;
                out.append(value->getString());
                out.append(kCrlf);
                return;
            }
        }
    };
    Walk{out}.node(root);
}

static void appendEscaped(StringBuffer& out, const StringBuffer& text) {
    StringBuffer escaped(text.getString());
    escaped.encodeXmlSpecial();
    out.append(escaped);
}

void renderLogHtml(const LogEntry2* root, StringBuffer& out) {
    struct Walk {
        StringBuffer& out;
        void node(const LogEntry2* e) {
            if (!e) return;
            const StringBuffer* name = e->name();
            const StringBuffer* value = e->value();
            switch (e->kind()) {
            case LogEntry2::kContext:
                if (!e->children() || !name) return;
                out.append(name->getString());
                out.append(":<blockquote>\r\n");
                for (int i = 0; i < e->childCount(); ++i) node(e->childAt(i));
                out.append("</blockquote>\r\n");
                return;
            case LogEntry2::kData:
                if (!name || !value) return;
                out.append(name->getString());
                out.append(": ");
                appendEscaped(out, *value);
                out.append("<br>\r\n");
                return;
            default:
                if (!value) return;
                appendEscaped(out, *value);
                out.append("<br>\r\n");
                return;
            }
        }
    };
    Walk{out}.node(root);
}

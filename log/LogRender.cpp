#include "log/LogRender.h"

#include <cstring>

#include "log/LogEntry2.h"
#include "text/StringBuffer.h"

namespace {

const char kCrlf[] = "\r\n";

// walkLog visits |e| and its children depth first and hands each entry to
// |format|: open and close around a context that has a name and children,
// data for a data entry with its tag and text, text for any other entry
// with a text. Entries without what their kind needs are left out.
template <class Format>
void walkLog(const LogEntry2* e, int depth, Format& format) {
    if (!e) return;
    const StringBuffer* name = e->name();
    const StringBuffer* value = e->value();
    switch (e->kind()) {
        case LogEntry2::kContext:
            if (!e->children() || !name) return;
            format.open(*name, depth);
            for (int i = 0; i < e->childCount(); ++i) walkLog(e->childAt(i), depth + 1, format);
            format.close(*name);
            return;
        case LogEntry2::kData:
            if (name && value) format.data(*name, *value, depth);
            return;
        default:
            if (value) format.text(e->kind(), *value, depth);
            return;
    }
}

struct TextFormat {
    StringBuffer& out;
    void open(const StringBuffer& name, int depth) {
        out.appendCharN(' ', 2 * depth);
        out.append(name.getString());
        out.append(":\r\n");
    }
    void close(const StringBuffer&) {}
    void data(const StringBuffer& name, const StringBuffer& value, int depth) {
        out.appendCharN(' ', 2 * depth);
        out.append(name.getString());
        out.append(": ");
        out.append(value.getString());
        out.append(kCrlf);
    }
    void text(char, const StringBuffer& value, int depth) {
        out.appendCharN(' ', 2 * depth);
        out.append(value.getString());
        out.append(kCrlf);
    }
};

// A text that already carries a CDATA section is taken as prepared markup.
bool needsCdata(const char* s) {
    if (std::strstr(s, "<![CDATA[") && std::strstr(s, "]]>")) return false;
    return std::strpbrk(s, "\n\t&<>") != nullptr;
}

void appendXmlText(StringBuffer& out, const StringBuffer& text) {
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

void appendXmlElement(StringBuffer& out, const char* tag, const StringBuffer& text) {
    out.appendChar('<');
    out.append(tag);
    out.appendChar('>');
    appendXmlText(out, text);
    out.append("</");
    out.append(tag);
    out.append(">\r\n");
}

struct XmlFormat {
    StringBuffer& out;
    void open(const StringBuffer& name, int) {
        out.appendChar('<');
        out.append(name.getString());
        out.append(">\r\n");
    }
    void close(const StringBuffer& name) {
        out.append("</");
        out.append(name.getString());
        out.append(">\r\n");
    }
    void data(const StringBuffer& name, const StringBuffer& value, int) {
        appendXmlElement(out, name.getString(), value);
    }
    void text(char kind, const StringBuffer& value, int) {
        if (kind == LogEntry2::kError) {
            appendXmlElement(out, "error", value);
        } else if (kind == LogEntry2::kInfo) {
            appendXmlElement(out, "info", value);
        } else {
            out.append(value.getString());
            out.append(kCrlf);
        }
    }
};

void appendEscaped(StringBuffer& out, const StringBuffer& text) {
    StringBuffer escaped(text.getString());
    escaped.encodeXmlSpecial();
    out.append(escaped);
}

struct HtmlFormat {
    StringBuffer& out;
    void open(const StringBuffer& name, int) {
        out.append(name.getString());
        out.append(":<blockquote>\r\n");
    }
    void close(const StringBuffer&) { out.append("</blockquote>\r\n"); }
    void data(const StringBuffer& name, const StringBuffer& value, int) {
        out.append(name.getString());
        out.append(": ");
        appendEscaped(out, value);
        out.append("<br>\r\n");
    }
    void text(char, const StringBuffer& value, int) {
        appendEscaped(out, value);
        out.append("<br>\r\n");
    }
};

}  // namespace

void renderLogText(const LogEntry2* root, StringBuffer& out) {
    TextFormat format{out};
    walkLog(root, 0, format);
}

void renderLogXml(const LogEntry2* root, StringBuffer& out) {
    XmlFormat format{out};
    walkLog(root, 0, format);
}

void renderLogHtml(const LogEntry2* root, StringBuffer& out) {
    HtmlFormat format{out};
    walkLog(root, 0, format);
}

#include "xml/TreeInfo.h"

#include <new>

#include "xml/TreeNode.h"

TreeInfo::TreeInfo()
    : m_check(0xCE), m_root(nullptr), m_declaration(nullptr), m_prolog(nullptr), m_refCount(0) {}

TreeInfo::~TreeInfo() {
    delete m_declaration;
    m_stylesheets.removeAllObjects();
    delete m_prolog;
    m_check = 0x31;
}

void TreeInfo::setDeclaration(TreeNode* node) {
    if (node == m_declaration) return;
    delete m_declaration;
    m_declaration = node;
}

void TreeInfo::takeStylesheets(ExtPtrArray& pending) {
    int count = pending.getSize();
    for (int i = 0; i < count; ++i) {
        PelmoraObject* node = pending.getAt(i);
        if (node && !m_stylesheets.append(node)) delete node;
    }
    pending.removeAll();
}

TreeNode* TreeInfo::getStylesheet(int index) const {
    return static_cast<TreeNode*>(m_stylesheets.getAt(index));
}

const char* TreeInfo::getProlog() const { return m_prolog ? m_prolog->getString() : ""; }

void TreeInfo::setProlog(const StringBuffer& text) {
    if (!m_prolog) {
        m_prolog = new (std::nothrow) StringBuffer(text);
        return;
    }
    m_prolog->setString(text);
}

#pragma once
#include <cstdint>

#include "text/ExtPtrArray.h"
#include "text/PelmoraObject.h"
#include "text/StringBuffer.h"

class TreeNode;

// TreeInfo: what one document shares among its nodes. The root node owns it:
// destroying the root destroys the TreeInfo and, through it, the declaration,
// the stylesheet nodes and the prolog text.
class TreeInfo : public PelmoraObject {
public:
    TreeInfo();
    ~TreeInfo() override;
    TreeInfo(const TreeInfo&) = delete;
    TreeInfo& operator=(const TreeInfo&) = delete;

    bool isValid() const { return m_check == 0xCE; }

    TreeNode* getRoot() const { return m_root; }
    // getDeclaration: the node with tag "xml" holding the pseudo-attributes of
    // the document's <?xml ...?>, or null.
    TreeNode* getDeclaration() const { return m_declaration; }
    // setDeclaration adopts |node| (a root of its own), destroying any
    // previous declaration.
    void setDeclaration(TreeNode* node);
    // takeStylesheets moves every node of |pending| (roots of their own) to the
    // end of the document's list; |pending| is left empty.
    void takeStylesheets(ExtPtrArray& pending);
    int getNumStylesheets() const { return m_stylesheets.getSize(); }
    TreeNode* getStylesheet(int index) const;
    // getProlog: each DOCTYPE declaration and other processing instruction,
    // verbatim, each followed by a line feed; empty when there was none.
    const char* getProlog() const;
    void setProlog(const StringBuffer& text);

    int32_t getRefCount() const { return m_refCount; }

private:
    friend class TreeNode;

    uint8_t m_check;
    TreeNode* m_root;
    TreeNode* m_declaration;
    ExtPtrArray m_stylesheets;
    StringBuffer* m_prolog;  // created on first use
    int32_t m_refCount;
};

#pragma once
#include <cstdint>

#include "text/ExtPtrArray.h"
#include "text/PelmoraObject.h"
#include "text/StringBuffer.h"

class AttributeSet;
class TreeInfo;

// TreeNode: one element of a document tree. A node owns its tag, content,
// attributes and children; a root also owns its document's TreeInfo.
// Destroying a node destroys its whole subtree (without recursion, so any
// depth is safe) and, when it still has a parent, unlinks it first.
//
// Operations that follow a pointer to a node ignore one whose check byte is
// not 0xCE (a node that has been destroyed).
class TreeNode : public PelmoraObject {
public:
    ~TreeNode() override;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // createRoot: a new node with a new TreeInfo whose root it is; null when
    // memory runs out.
    static TreeNode* createRoot(const char* tag);
    // createChild: a new node appended to |parent| as its last child, or
    // createRoot(tag) for a null parent; null when memory runs out.
    static TreeNode* createChild(TreeNode* parent, const char* tag);
    // appendChild makes |child| the last child of |parent|. It refuses (false)
    // a child that already has a parent or already belongs to the parent's
    // document. A child that was the root of a document of its own brings
    // its whole subtree over: its TreeInfo is destroyed and its reference
    // count is added to the parent's document.
    static bool appendChild(TreeNode* parent, TreeNode* child);

    bool isValid() const { return m_check == 0xCE; }

    // findChild: the n-th (from 0) direct child whose tag equals |tag|
    // exactly, or null.
    TreeNode* findChild(int n, const char* tag) const;
    int getNumChildren() const;
    TreeNode* getChild(int index) const;
    TreeNode* getParent() const { return m_parent; }
    TreeNode* getNextSibling() const { return m_next; }
    TreeNode* getPrevSibling() const { return m_prev; }
    TreeInfo* getDocument() const { return m_document; }

    // getTag and getContent never return null: absent text reads as "".
    const char* getTag() const;
    const char* getContent() const;
    bool hasContent() const { return m_content != nullptr; }
    // contentBuffer: the content, created empty when absent; null only when
    // memory runs out.
    StringBuffer* contentBuffer();
    // setTag keeps only XML-name characters of |tag| (ASCII letters and
    // digits, ".", "-", "_", ":", "!" and bytes of 0x80 and above).
    void setTag(const char* tag);

    bool isCdata() const { return m_cdata != 0; }
    void setCdata(bool on) { m_cdata = on ? 1 : 0; }

    // addAttribute ignores an empty name. The name keeps only XML-name
    // characters, and gets an "A" in front when it started with a digit, "-"
    // or "."; a null value counts as empty. Duplicates are kept.
    void addAttribute(const char* name, const char* value);
    void addAttribute(const char* name, int nameLength, const char* value, int valueLength);
    // getAttribute appends the value of the first attribute named exactly
    // |name| to |out|; false when there is none.
    bool getAttribute(const char* name, StringBuffer& out) const;
    bool hasAttribute(const char* name) const;
    // removeAttribute removes every attribute named |name| (at most 101).
    void removeAttribute(const char* name);
    int getNumAttributes() const;
    // getAttributeName and getAttributeValue append attribute |index|'s
    // name or value; false outside 0..count-1.
    bool getAttributeName(int index, StringBuffer& out) const;
    bool getAttributeValue(int index, StringBuffer& out) const;

    // incRef and decRef add or remove one reference on the node and one on
    // its document; neither count goes below 0.
    void incRef();
    void decRef();
    int32_t getRefCount() const { return m_refCount; }

    // destroyTree destroys the root of |node|'s tree and so the whole tree;
    // null is ignored.
    static void destroyTree(TreeNode* node);

private:
    TreeNode();
    void unlinkFromParent();
    // destroyDescendants destroys every node below this one, deepest first,
    // walking the parent links instead of recursing.
    void destroyDescendants();

    TreeInfo* m_document;
    StringBuffer* m_tag;
    AttributeSet* m_attributes;
    StringBuffer* m_content;
    int32_t m_refCount;
    uint8_t m_cdata;
    ExtPtrArray* m_children;
    TreeNode* m_parent;
    TreeNode* m_next;
    TreeNode* m_prev;
    uint8_t m_check;
};

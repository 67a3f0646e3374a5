#pragma once
#include "text/ExtPtrArray.h"

class LogEntry2;

// ErrorLog: the log tree and the stack of open contexts. Element 0 of the
// stack is the root context "PelmoraLog", the last element the current
// context. The ErrorLog owns the root and through it the whole tree; the
// stack owns nothing. Not locked: Logger serialises access.
class ErrorLog {
public:
    ErrorLog();
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // root: the root context; null only when it could not be allocated.
    LogEntry2* root() const;
    LogEntry2* current() const;
    // depth: open contexts, the root included (1 when only the root is open).
    int depth() const { return m_stack.getSize(); }

    // add appends |entry| to the current context and takes it over; when it
    // cannot be appended it is destroyed. Null is ignored.
    void add(LogEntry2* entry);
    // enter adds a context named |name| to the current context and makes it
    // current; false when it could not be allocated.
    bool enter(const char* name);
    // leave closes the current context (never the root); then a context left
    // as the last, empty child of a non-root context is removed.
    void leave();
    // clear destroys the whole tree and the open contexts and starts a fresh root.
    void clear();

private:
    void startRoot();
    void destroyRoot();

    ExtPtrArray m_stack;
};

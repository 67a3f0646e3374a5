#pragma once
#include <cstdint>

#include "log/Logger.h"
#include "text/PelmoraObject.h"
#include "text/StringBuffer.h"

class XString;

// MethodOutcome: how a framed method reports its result at the end of its
// context.
enum class MethodOutcome {
    InfoOrError,  // "Success." as info, "Failed." as error (key methods)
    Info,         // both lines as info (encryption and signature methods)
    None,         // no outcome line
};

// ClsBase: what every component shares: its log, the last-error outputs
// and the frame its public methods run in.
//
// Properties follow the automation members: get_Name reads, put_Name writes.
// None of the members below touches the log unless it says so.
class ClsBase : public PelmoraObject {
public:
    ClsBase();
    ~ClsBase() override;
    ClsBase(const ClsBase&) = delete;
    ClsBase& operator=(const ClsBase&) = delete;

    // get_LastErrorText, get_LastErrorXml, get_LastErrorHtml: the log of the
    // last method as text, XML or HTML, every line break as CR LF, stored in
    // |out| as UTF-8. The log is left as it is.
    void get_LastErrorText(XString& out);
    void get_LastErrorXml(XString& out);
    void get_LastErrorHtml(XString& out);

    // SaveLastError writes the XML log, unnormalised, to the file named by
    // |fileName| (UTF-8 form, blanks trimmed at both ends). False, with
    // nothing written or logged, for a blank name or a file that cannot be
    // written. The log is left as it is.
    bool SaveLastError(XString& fileName);

    // The host that wraps the component: 1 .NET 1.x, 2 .NET 2.0, 3 COM,
    // 264 .NET 2.0 x64; anything else a plain C++ host.
    void setPlatformCode(int32_t code) { m_platformCode = code; }
    int32_t platformCode() const { return m_platformCode; }
    // componentLabel: the "Component" log value for a platform code.
    static const char* componentLabel(int32_t platformCode);

    // setUserNameForTesting replaces the "Username" the frame logs.
    void setUserNameForTesting(const char* name);

    // The build date every method logs as "DllDate".
    static const char kDllDate[];

protected:
    // runMethod is the frame of every public method: it clears the log,
    // opens a context named |name|, logs "DllDate", "Username" and
    // "Component", runs |body| (which logs its own inputs, does the work and
    // returns the result), closes any context the body left open, writes
    // the outcome line, leaves the method's context and returns the result.
    // An exception thrown by the body is logged and makes the result false;
    // none leaves this call.
    template <class Body>
    bool runMethod(const char* name, MethodOutcome outcome, Body&& body) noexcept;

    Logger& log() { return m_log; }

private:
    void beginMethod(const char* name);
    void endMethod(bool ok, MethodOutcome outcome) noexcept;
    void logCurrentException() noexcept;
    void renderLastError(void (LogBase::*render)(StringBuffer&), XString& out);
    const char* userName();

    Logger m_log;
    int32_t m_platformCode;
    bool m_userNameRead;
    StringBuffer m_userName;
};

template <class Body>
bool ClsBase::runMethod(const char* name, MethodOutcome outcome, Body&& body) noexcept {
    bool ok = false;
    try {
        beginMethod(name);
        ok = body();
    } catch (...) {
        ok = false;
        logCurrentException();
    }
    endMethod(ok, outcome);
    return ok;
}

// pelmora-demo: creates the component, changes its settings and shows them
// together with the log of the last call.
#include <cstdio>

#include "component/ClsRsa.h"
#include "text/XString.h"

namespace {

void showSettings(ClsRsa& rsa) {
    XString s;
    rsa.get_Version(s);
    std::printf("Version       %s\n", s.getUtf8());
    std::printf("NumBits       %d\n", static_cast<int>(rsa.get_NumBits()));
    std::printf("OaepPadding   %d\n", rsa.get_OaepPadding() ? 1 : 0);
    std::printf("LittleEndian  %d\n", rsa.get_LittleEndian() ? 1 : 0);
    rsa.get_EncodingMode(s);
    std::printf("EncodingMode  \"%s\"\n", s.getUtf8());
    rsa.get_Charset(s);
    std::printf("Charset       \"%s\"\n", s.getUtf8());
}

void setText(ClsRsa& rsa, void (ClsRsa::*put)(XString&), const char* value) {
    XString x;
    x.setUtf8(value);
    (rsa.*put)(x);
}

}  // namespace

int main() {
    ClsRsa rsa;
    rsa.setPlatformCode(3);
    std::printf("== a new component\n");
    showSettings(rsa);

    std::printf("\n== after OaepPadding=1, LittleEndian=0, EncodingMode=\" HEX \", Charset=\" UTF-8 \"\n");
    rsa.put_OaepPadding(true);
    rsa.put_LittleEndian(false);
    setText(rsa, &ClsRsa::put_EncodingMode, " HEX ");
    setText(rsa, &ClsRsa::put_Charset, " UTF-8 ");
    showSettings(rsa);

    XString log;
    rsa.get_LastErrorText(log);
    std::printf("\n== LastErrorText\n%s", log.getUtf8());
    return 0;
}

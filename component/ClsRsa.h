#pragma once
#include <cstdint>

#include "component/ClsBase.h"
#include "rsa/RsaKey.h"
#include "text/Charset.h"
#include "text/ClsEncode.h"
#include "text/XString.h"

// ClsRsa: the RSA component. One object per automation instance; it holds
// the settings below, one key and the log of its last method. ClsEncode
// gives it the encoders its ...ENC methods use by EncodingMode.
//
// Properties follow the automation members: get_Name reads, put_Name writes;
// none of them touches the log. Methods bear the members' names and run in
// the frame of ClsBase.
class ClsRsa : public ClsEncode, public ClsBase {
public:
    ClsRsa();
    ~ClsRsa() override;

    // OaepPadding: OAEP instead of PKCS #1 v1.5 for encryption, PSS instead
    // of PKCS #1 v1.5 for signatures. Default false.
    bool get_OaepPadding() const { return m_oaepPadding; }
    void put_OaepPadding(bool on) { m_oaepPadding = on; }
    // LittleEndian: the engine's byte-order flag for encryption, and end-to-
    // end reversal of signatures. Default true.
    bool get_LittleEndian() const { return m_littleEndian; }
    void put_LittleEndian(bool on) { m_littleEndian = on; }

    // EncodingMode: name of the binary-to-text encoding of the ...ENC
    // methods, default "base64". put_EncodingMode stores the value's ANSI
    // form without spaces, outer tabs and line breaks, in lower case; any
    // name is accepted.
    void get_EncodingMode(XString& out);
    void put_EncodingMode(XString& mode);

    // Charset: the charset strings become bytes in, default "windows-1252".
    // put_Charset cleans the name as put_EncodingMode does and selects it;
    // an unknown name selects none and get_Charset then reads "".
    void get_Charset(XString& out);
    void put_Charset(XString& name);

    // get_NumBits: the bit length of the key's modulus; 0 while no key is held.
    int32_t get_NumBits() const;

    // get_Version: the component's version, "3.1.0".
    void get_Version(XString& out);

    static const char kVersion[];

private:
    bool m_oaepPadding;
    bool m_littleEndian;
    XString m_encodingMode;
    RsaKey m_key;
    Charset m_charset;
};

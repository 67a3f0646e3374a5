#include "com/PelmoraRsaDispatch.h"

#include "com/IPelmoraRsa.h"

namespace {

using K = DispatchKind;
template <auto f>
constexpr DispatchMember entry(const char* name, DISPID id, DispatchKind kind) {
    return dispatchEntry<IPelmoraRsa, f>(name, id, kind);
}

constexpr DispatchMember kMembers[] = {
    entry<&IPelmoraRsa::get_LastErrorText>("LastErrorText", 2, K::PropertyGet),
    entry<&IPelmoraRsa::get_LastErrorXml>("LastErrorXml", 3, K::PropertyGet),
    entry<&IPelmoraRsa::get_LastErrorHtml>("LastErrorHtml", 4, K::PropertyGet),
    entry<&IPelmoraRsa::GenerateKey>("GenerateKey", 5, K::Method),
    entry<&IPelmoraRsa::ExportPublicKey>("ExportPublicKey", 6, K::Method),
    entry<&IPelmoraRsa::ExportPrivateKey>("ExportPrivateKey", 7, K::Method),
    entry<&IPelmoraRsa::ImportPublicKey>("ImportPublicKey", 8, K::Method),
    entry<&IPelmoraRsa::ImportPrivateKey>("ImportPrivateKey", 9, K::Method),
    entry<&IPelmoraRsa::SnkToXml>("SnkToXml", 10, K::Method),
    entry<&IPelmoraRsa::get_numBits>("numBits", 11, K::PropertyGet),
    entry<&IPelmoraRsa::get_OaepPadding>("OaepPadding", 12, K::PropertyGet),
    entry<&IPelmoraRsa::put_OaepPadding>("OaepPadding", 12, K::PropertyPut),
    entry<&IPelmoraRsa::EncryptBytes>("EncryptBytes", 13, K::Method),
    entry<&IPelmoraRsa::DecryptBytes>("DecryptBytes", 14, K::Method),
    entry<&IPelmoraRsa::DecryptStringENC>("DecryptStringENC", 15, K::Method),
    entry<&IPelmoraRsa::DecryptString>("DecryptString", 16, K::Method),
    entry<&IPelmoraRsa::DecryptBytesENC>("DecryptBytesENC", 17, K::Method),
    entry<&IPelmoraRsa::EncryptStringENC>("EncryptStringENC", 18, K::Method),
    entry<&IPelmoraRsa::EncryptBytesENC>("EncryptBytesENC", 19, K::Method),
    entry<&IPelmoraRsa::EncryptString>("EncryptString", 20, K::Method),
    entry<&IPelmoraRsa::get_EncodingMode>("EncodingMode", 21, K::PropertyGet),
    entry<&IPelmoraRsa::put_EncodingMode>("EncodingMode", 21, K::PropertyPut),
    entry<&IPelmoraRsa::get_Charset>("Charset", 22, K::PropertyGet),
    entry<&IPelmoraRsa::put_Charset>("Charset", 22, K::PropertyPut),
    entry<&IPelmoraRsa::get_Version>("Version", 23, K::PropertyGet),
    entry<&IPelmoraRsa::VerifyStringENC>("VerifyStringENC", 29, K::Method),
    entry<&IPelmoraRsa::VerifyString>("VerifyString", 30, K::Method),
    entry<&IPelmoraRsa::VerifyBytesENC>("VerifyBytesENC", 31, K::Method),
    entry<&IPelmoraRsa::VerifyBytes>("VerifyBytes", 32, K::Method),
    entry<&IPelmoraRsa::SignStringENC>("SignStringENC", 34, K::Method),
    entry<&IPelmoraRsa::SignBytesENC>("SignBytesENC", 35, K::Method),
    entry<&IPelmoraRsa::SignString>("SignString", 36, K::Method),
    entry<&IPelmoraRsa::SignBytes>("SignBytes", 37, K::Method),
    entry<&IPelmoraRsa::get_LittleEndian>("LittleEndian", 38, K::PropertyGet),
    entry<&IPelmoraRsa::put_LittleEndian>("LittleEndian", 38, K::PropertyPut),
    entry<&IPelmoraRsa::SaveLastError>("SaveLastError", 39, K::Method),
};

constexpr DispatchTable kTable = {kMembers, sizeof kMembers / sizeof kMembers[0]};

}  // namespace

const DispatchTable& pelmoraRsaDispatchTable() { return kTable; }

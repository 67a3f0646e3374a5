#include "rsa/DigestInfo.h"

#include <cstring>
#include <initializer_list>

#include "crypto/Asn.h"
#include "crypto/HashRegistry.h"
#include "crypto/Oid.h"
#include "text/DataBuffer.h"

namespace {

// Identifiers accepted beside those the hash registry hands out.
const uint32_t kSha256[] = {2, 16, 840, 1, 101, 3, 4, 2, 1};
const uint32_t kSha384[] = {2, 16, 840, 1, 101, 3, 4, 2, 2};
const uint32_t kSha512[] = {2, 16, 840, 1, 101, 3, 4, 2, 3};
const uint32_t kMd2WithRsa[] = {1, 2, 840, 113549, 1, 1, 2};
const uint32_t kMd5WithRsa[] = {1, 2, 840, 113549, 1, 1, 4};

bool oidEncodingIs(const unsigned char* tlv, uint32_t len, const uint32_t* arcs, int count) {
    AsnItem item;
    item.copyOid(arcs, static_cast<uint32_t>(count));
    DataBuffer der;
    return Asn_encodeDer(&item, der) && der.getSize() == len && memcmp(der.getData(), tlv, len) == 0;
}

// knownOid: |tlv| is the complete OBJECT IDENTIFIER element, compared with
// the DER of each accepted identifier, so a non-minimal sub-identifier fails.
bool knownOid(const unsigned char* tlv, uint32_t len) {
    for (int32_t id : {kHashSha1, kHashMd2, kHashMd5}) {
        Oid oid;
        if (hashIdToOid(id, oid) && oidEncodingIs(tlv, len, oid.getArcs(), oid.getCount())) return true;
    }
    struct Arcs {
        const uint32_t* arcs;
        int count;
    };
    for (const Arcs& a : {Arcs{kSha256, 9}, Arcs{kSha384, 9}, Arcs{kSha512, 9}, Arcs{kMd2WithRsa, 7},
                          Arcs{kMd5WithRsa, 7}}) {
        if (oidEncodingIs(tlv, len, a.arcs, a.count)) return true;
    }
    return false;
}

// Reader over a byte range; every read checks the bounds.
struct Der {
    const unsigned char* p;
    uint32_t pos;
    uint32_t end;

    // element reads one element with identifier |tag| and a minimal
    // definite length; on success |start| is where the element began and
    // [contentStart, contentEnd) its content, and the reader stands after it.
    bool element(unsigned char tag, uint32_t& start, uint32_t& contentStart, uint32_t& contentEnd) {
        start = pos;
        if (end - pos < 2 || p[pos] != tag) return false;
        uint32_t at = pos + 1;
        const unsigned char first = p[at++];
        uint32_t length = first;
        if (first >= 0x80) {
            const uint32_t n = first & 0x7F;
            // Long form only where the short form cannot hold the length,
            // with no leading zero byte; 0x80 (indefinite) is not DER.
            if (n == 0 || n > 4 || end - at < n || p[at] == 0) return false;
            length = 0;
            for (uint32_t i = 0; i < n; ++i) length = (length << 8) | p[at++];
            if (length < 0x80 || (n > 1 && length < (1u << (8 * (n - 1))))) return false;
        }
        if (end - at < length) return false;
        contentStart = at;
        contentEnd = at + length;
        pos = contentEnd;
        return true;
    }
};

}  // namespace

bool digestInfoIsStrict(const unsigned char* der, uint32_t len, uint32_t digestLen) {
    if (der == nullptr) return false;
    uint32_t start, cs, ce;
    Der top{der, 0, len};
    if (!top.element(0x30, start, cs, ce) || top.pos != len) return false;

    Der info{der, cs, ce};
    uint32_t algStart, algCs, algCe;
    if (!info.element(0x30, algStart, algCs, algCe)) return false;
    uint32_t octStart, octCs, octCe;
    if (!info.element(0x04, octStart, octCs, octCe) || info.pos != ce) return false;
    if (octCe - octCs != digestLen) return false;

    Der alg{der, algCs, algCe};
    uint32_t oidStart, oidCs, oidCe;
    if (!alg.element(0x06, oidStart, oidCs, oidCe)) return false;
    if (!knownOid(der + oidStart, oidCe - oidStart)) return false;
    if (alg.pos == algCe) return true;  // parameters absent
    uint32_t nullStart, nullCs, nullCe;
    return alg.element(0x05, nullStart, nullCs, nullCe) && nullCs == nullCe && alg.pos == algCe;
}

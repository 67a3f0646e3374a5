#!/usr/bin/env python3
"""The independent peer of the RSA interop tests: Python's `cryptography`
(OpenSSL backend). Keys travel as one line "name N=.. e=.. d=.. p=.. q=.. dP=..
dQ=.. qP=.." (hex), the format of tests/data/rsa/keys.txt.

    peer.py genkey BITS KEYFILE PEMFILE       new key pair, both forms
    peer.py pem KEYFILE PEMFILE               the key file as a PEM private key
    peer.py encrypt v15|oaep KEYFILE IN OUT   block by block (k - 11 or k - 42 bytes)
    peer.py decrypt v15|oaep KEYFILE IN OUT   block by block (k bytes)
    peer.py sign v15|pss HASH KEYFILE DIGEST OUT   over a precomputed digest; PSS salt 0
    peer.py verify v15|pss HASH KEYFILE DIGEST SIG exit 0 when valid, 1 when not

OAEP is MGF1-SHA-1 with SHA-1 and no label. HASH is sha1, md5, sha256, sha384
or sha512.
"""
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa, utils

FIELDS = ("N", "e", "d", "p", "q", "dP", "dQ", "qP")
HASHES = {"sha1": hashes.SHA1, "md5": hashes.MD5, "sha256": hashes.SHA256, "sha384": hashes.SHA384,
          "sha512": hashes.SHA512}


def read_key(path):
    words = open(path).read().split()
    f = dict(w.split("=", 1) for w in words[1:])
    v = {k: int(f[k], 16) for k in FIELDS}
    pub = rsa.RSAPublicNumbers(v["e"], v["N"])
    return rsa.RSAPrivateNumbers(v["p"], v["q"], v["d"], v["dP"], v["dQ"], v["qP"], pub).private_key()


def write_key(key, path):
    n = key.private_numbers()
    v = dict(N=n.public_numbers.n, e=n.public_numbers.e, d=n.d, p=n.p, q=n.q, dP=n.dmp1, dQ=n.dmq1, qP=n.iqmp)
    with open(path, "w") as out:
        out.write("peer " + " ".join("%s=%x" % (k, v[k]) for k in FIELDS) + "\n")


def write_pem(key, path):
    with open(path, "wb") as out:
        out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))


def enc_padding(scheme):
    if scheme == "oaep":
        return padding.OAEP(mgf=padding.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
    return padding.PKCS1v15()


def sig_padding(scheme, h):
    if scheme == "pss":
        return padding.PSS(mgf=padding.MGF1(h()), salt_length=0)
    return padding.PKCS1v15()


def main(argv):
    cmd = argv[1]
    if cmd == "genkey":
        key = rsa.generate_private_key(public_exponent=65537, key_size=int(argv[2]))
        write_key(key, argv[3])
        write_pem(key, argv[4])
        return 0
    if cmd == "pem":
        write_pem(read_key(argv[2]), argv[3])
        return 0
    if cmd in ("encrypt", "decrypt"):
        scheme, key = argv[2], read_key(argv[3])
        data = open(argv[4], "rb").read()
        k = (key.key_size + 7) // 8
        out = b""
        if cmd == "encrypt":
            chunk = k - 11 if scheme == "v15" else k - 42
            for i in range(0, len(data), chunk):
                out += key.public_key().encrypt(data[i:i + chunk], enc_padding(scheme))
        else:
            for i in range(0, len(data), k):
                out += key.decrypt(data[i:i + k], enc_padding(scheme))
        open(argv[5], "wb").write(out)
        return 0
    if cmd in ("sign", "verify"):
        scheme, h, key = argv[2], HASHES[argv[3]], read_key(argv[4])
        digest = open(argv[5], "rb").read()
        if cmd == "sign":
            open(argv[6], "wb").write(key.sign(digest, sig_padding(scheme, h), utils.Prehashed(h())))
            return 0
        try:
            key.public_key().verify(open(argv[6], "rb").read(), digest, sig_padding(scheme, h),
                                    utils.Prehashed(h()))
            return 0
        except InvalidSignature:
            return 1
    print("unknown command", cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

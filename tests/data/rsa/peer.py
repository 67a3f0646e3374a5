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
import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from cryptopeer import decrypt_blocks, encrypt_blocks, read, sign, verify, write  # noqa: E402

FIELDS = ("N", "e", "d", "p", "q", "dP", "dQ", "qP")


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
    write(path, key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))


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
        scheme, key, data = argv[2], read_key(argv[3]), read(argv[4])
        write(argv[5], (encrypt_blocks if cmd == "encrypt" else decrypt_blocks)(key, scheme, data))
        return 0
    if cmd in ("sign", "verify"):
        scheme, h, key, digest = argv[2], argv[3], read_key(argv[4]), read(argv[5])
        if cmd == "sign":
            write(argv[6], sign(key, scheme, h, digest, prehashed=True))
            return 0
        return 0 if verify(key, scheme, h, digest, read(argv[6]), prehashed=True) else 1
    print("unknown command", cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

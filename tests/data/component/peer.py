#!/usr/bin/env python3
"""The independent peer of the component interop tests: Python's `cryptography`
(OpenSSL backend). Keys travel as RSAKeyValue XML files.

    peer.py genkey BITS OUT.xml                     new key pair
    peer.py encrypt v15|oaep KEY.xml IN OUT         block by block (k - 11 or k - 42 bytes)
    peer.py decrypt v15|oaep KEY.xml IN OUT         block by block (k bytes, big-endian)
    peer.py sign v15|pss HASH KEY.xml MSG OUT       PSS with salt 0
    peer.py verify v15|pss HASH KEY.xml MSG SIG     exit 0 when valid, 1 when not
    peer.py encode CODEC TEXT OUT                   the UTF-8 text of TEXT in CODEC

OAEP is MGF1-SHA-1 with SHA-1 and no label. HASH is sha1, md5, sha256, sha384
or sha512.
"""
import base64
import sys
import xml.etree.ElementTree as ET

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

HASHES = {"sha1": hashes.SHA1, "md5": hashes.MD5, "sha256": hashes.SHA256, "sha384": hashes.SHA384,
          "sha512": hashes.SHA512}
ORDER = ("Modulus", "Exponent", "P", "Q", "DP", "DQ", "InverseQ", "D")


def read_key(path):
    root = ET.parse(path).getroot()
    v = {tag: int.from_bytes(base64.b64decode(root.find(tag).text), "big") for tag in ORDER}
    pub = rsa.RSAPublicNumbers(v["Exponent"], v["Modulus"])
    return rsa.RSAPrivateNumbers(v["P"], v["Q"], v["D"], v["DP"], v["DQ"], v["InverseQ"], pub).private_key()


def write_key(key, path):
    n = key.private_numbers()
    v = dict(Modulus=n.public_numbers.n, Exponent=n.public_numbers.e, P=n.p, Q=n.q, DP=n.dmp1, DQ=n.dmq1,
             InverseQ=n.iqmp, D=n.d)
    text = "".join("<%s>%s</%s>" % (t, base64.b64encode(v[t].to_bytes((v[t].bit_length() + 7) // 8, "big"))
                                    .decode(), t) for t in ORDER)
    with open(path, "w") as out:
        out.write("<RSAKeyValue>" + text + "</RSAKeyValue>")


def enc_padding(scheme):
    if scheme == "oaep":
        return padding.OAEP(mgf=padding.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
    return padding.PKCS1v15()


def sig_padding(scheme, h):
    if scheme == "pss":
        return padding.PSS(mgf=padding.MGF1(h()), salt_length=0)
    return padding.PKCS1v15()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    cmd = argv[1]
    if cmd == "genkey":
        write_key(rsa.generate_private_key(public_exponent=65537, key_size=int(argv[2])), argv[3])
        return 0
    if cmd in ("encrypt", "decrypt"):
        scheme, key, data = argv[2], read_key(argv[3]), read(argv[4])
        k = (key.key_size + 7) // 8
        out = b""
        if cmd == "encrypt":
            chunk = k - 11 if scheme == "v15" else k - 42
            for i in range(0, len(data), chunk):
                out += key.public_key().encrypt(data[i:i + chunk], enc_padding(scheme))
        else:
            for i in range(0, len(data), k):
                out += key.decrypt(data[i:i + k], enc_padding(scheme))
        write(argv[5], out)
        return 0
    if cmd in ("sign", "verify"):
        scheme, h, key, msg = argv[2], HASHES[argv[3]], read_key(argv[4]), read(argv[5])
        if cmd == "sign":
            write(argv[6], key.sign(msg, sig_padding(scheme, h), h()))
            return 0
        try:
            key.public_key().verify(read(argv[6]), msg, sig_padding(scheme, h), h())
            return 0
        except InvalidSignature:
            return 1
    if cmd == "encode":
        write(argv[4], read(argv[3]).decode("utf-8").encode(argv[2]))
        return 0
    print("unknown command", cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

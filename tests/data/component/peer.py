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
import os
import sys
import xml.etree.ElementTree as ET

from cryptography.hazmat.primitives.asymmetric import rsa

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from cryptopeer import decrypt_blocks, encrypt_blocks, read, sign, verify, write, xml_private_key  # noqa: E402

ORDER = ("Modulus", "Exponent", "P", "Q", "DP", "DQ", "InverseQ", "D")


def read_key(path):
    return xml_private_key(ET.parse(path).getroot())


def write_key(key, path):
    n = key.private_numbers()
    v = dict(Modulus=n.public_numbers.n, Exponent=n.public_numbers.e, P=n.p, Q=n.q, DP=n.dmp1, DQ=n.dmq1,
             InverseQ=n.iqmp, D=n.d)
    text = "".join("<%s>%s</%s>" % (t, base64.b64encode(v[t].to_bytes((v[t].bit_length() + 7) // 8, "big"))
                                    .decode(), t) for t in ORDER)
    with open(path, "w") as out:
        out.write("<RSAKeyValue>" + text + "</RSAKeyValue>")


def main(argv):
    cmd = argv[1]
    if cmd == "genkey":
        write_key(rsa.generate_private_key(public_exponent=65537, key_size=int(argv[2])), argv[3])
        return 0
    if cmd in ("encrypt", "decrypt"):
        scheme, key, data = argv[2], read_key(argv[3]), read(argv[4])
        write(argv[5], (encrypt_blocks if cmd == "encrypt" else decrypt_blocks)(key, scheme, data))
        return 0
    if cmd in ("sign", "verify"):
        scheme, h, key, msg = argv[2], argv[3], read_key(argv[4]), read(argv[5])
        if cmd == "sign":
            write(argv[6], sign(key, scheme, h, msg))
            return 0
        return 0 if verify(key, scheme, h, msg, read(argv[6])) else 1
    if cmd == "encode":
        write(argv[4], read(argv[3]).decode("utf-8").encode(argv[2]))
        return 0
    print("unknown command", cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""What the Python `cryptography` peers of the interop tests share
(tests/data/rsa/peer.py, tests/data/component/peer.py,
tests/data/keys/python-peer.py): the paddings, block-by-block encryption and
decryption, signing and verifying, and RSAKeyValue XML keys.

OAEP is MGF1-SHA-1 with SHA-1 and no label; PSS has salt length 0. Hash names
are sha1, md5, sha256, sha384 and sha512.
"""
import base64

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa, utils

HASHES = {"sha1": hashes.SHA1, "md5": hashes.MD5, "sha256": hashes.SHA256, "sha384": hashes.SHA384,
          "sha512": hashes.SHA512}


def enc_padding(scheme):
    if scheme == "oaep":
        return padding.OAEP(mgf=padding.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
    return padding.PKCS1v15()


def sig_padding(scheme, h):
    if scheme == "pss":
        return padding.PSS(mgf=padding.MGF1(h()), salt_length=0)
    return padding.PKCS1v15()


def encrypt_blocks(key, scheme, data):
    """|data| in pieces of k - 11 (v15) or k - 42 (oaep) bytes, each encrypted
    with the public key."""
    k = (key.key_size + 7) // 8
    chunk = k - 11 if scheme == "v15" else k - 42
    return b"".join(key.public_key().encrypt(data[i:i + chunk], enc_padding(scheme))
                    for i in range(0, len(data), chunk))


def decrypt_blocks(key, scheme, data):
    """|data| in blocks of k bytes, each decrypted with the private key."""
    k = (key.key_size + 7) // 8
    return b"".join(key.decrypt(data[i:i + k], enc_padding(scheme)) for i in range(0, len(data), k))


def sign(key, scheme, hash_name, data, prehashed=False):
    """The signature of the message |data|, or of the digest |data| when
    |prehashed|."""
    h = HASHES[hash_name]
    return key.sign(data, sig_padding(scheme, h), utils.Prehashed(h()) if prehashed else h())


def verify(key, scheme, hash_name, data, sig, prehashed=False):
    h = HASHES[hash_name]
    try:
        key.public_key().verify(sig, data, sig_padding(scheme, h), utils.Prehashed(h()) if prehashed else h())
        return True
    except InvalidSignature:
        return False


def xml_private_key(root):
    """The private key of an RSAKeyValue element, built through
    RSAPrivateNumbers (which checks it)."""
    def value(tag):
        return int.from_bytes(base64.b64decode(root.find(tag).text), "big")
    pub = rsa.RSAPublicNumbers(value("Exponent"), value("Modulus"))
    return rsa.RSAPrivateNumbers(p=value("P"), q=value("Q"), d=value("D"), dmp1=value("DP"), dmq1=value("DQ"),
                                 iqmp=value("InverseQ"), public_numbers=pub).private_key()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)

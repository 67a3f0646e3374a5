#!/usr/bin/python3
"""Checks generated RSA keys with Python's `cryptography` (OpenSSL).

Input file (argv[1]): one key per line, hex fields
    n e d p q dP dQ qP digest
Each key is loaded through rsa.RSAPrivateNumbers, which rejects inconsistent
values, and signs the 32-byte digest with PKCS #1 v1.5 and SHA-256. Prints one
line per key: the signature in hex, or 'invalid <reason>'.
"""
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa, utils


def main():
    for line in open(sys.argv[1]):
        fields = line.split()
        if not fields:
            continue
        n, e, d, p, q, dp, dq, qp = (int(f, 16) for f in fields[:8])
        digest = bytes.fromhex(fields[8])
        try:
            numbers = rsa.RSAPrivateNumbers(p, q, d, dp, dq, qp, rsa.RSAPublicNumbers(e, n))
            key = numbers.private_key()
        except ValueError as err:
            print('invalid', str(err).replace(' ', '_'))
            continue
        sig = key.sign(digest, padding.PKCS1v15(), utils.Prehashed(hashes.SHA256()))
        print(sig.hex())


if __name__ == '__main__':
    main()

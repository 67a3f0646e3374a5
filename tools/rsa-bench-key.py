#!/usr/bin/env python3
"""Writes bench/data/rsa4096.txt: the fixed 4096-bit key of the RSA benchmark.

The key comes from `openssl genpkey` (the offline source); its numbers are
written as one line "k4096 N=.. e=.. d=.. p=.. q=.. dP=.. dQ=.. qP=.." (hex,
big-endian), the format of tests/data/rsa/keys.txt. Run again to replace it:
    python3 tools/rsa-bench-key.py > bench/data/rsa4096.txt
"""
import subprocess

from cryptography.hazmat.primitives.serialization import load_pem_private_key

pem = subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:4096"],
                     check=True, capture_output=True).stdout
n = load_pem_private_key(pem, password=None).private_numbers()
fields = [("N", n.public_numbers.n), ("e", n.public_numbers.e), ("d", n.d), ("p", n.p), ("q", n.q),
          ("dP", n.dmp1), ("dQ", n.dmq1), ("qP", n.iqmp)]
print("# Fixed 4096-bit RSA key for bench/rsa_bench.cpp. Written by tools/rsa-bench-key.py.")
print("k4096 " + " ".join(f"{name}={value:x}" for name, value in fields))

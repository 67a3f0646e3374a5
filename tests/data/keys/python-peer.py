# The Python cryptography side of the RSAKeyValue interop test. Usage:
#   python-peer.py DIR
# Reads DIR/message, DIR/ours.xml (a private key we exported), DIR/ours.ct
# (our OAEP SHA-1 ciphertext of the message) and DIR/ours.sig (our v1.5 SHA-1
# signature of it): builds the key through RSAPrivateNumbers (which checks it),
# writes the decrypted message to DIR/ours.pt and fails unless the signature
# verifies. Then makes a 2048-bit key of its own and writes DIR/peer.xml
# (indented, values line-wrapped and zero-padded to fixed widths), DIR/peer.ct
# and DIR/peer.sig of the message the same way.
import base64
import os
import sys
import xml.etree.ElementTree as ET

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import cryptopeer  # noqa: E402

d = sys.argv[1]


def read(name):
    return cryptopeer.read(os.path.join(d, name))


def write(name, data):
    cryptopeer.write(os.path.join(d, name), data)


oaep = cryptopeer.enc_padding("oaep")
message = read("message")

ours = cryptopeer.xml_private_key(ET.fromstring(read("ours.xml")))
write("ours.pt", ours.decrypt(read("ours.ct"), oaep))
ours.public_key().verify(read("ours.sig"), message, padding.PKCS1v15(), hashes.SHA1())

key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
n = key.private_numbers()
k = 256
fields = [("Modulus", n.public_numbers.n, k), ("Exponent", n.public_numbers.e, 3), ("P", n.p, k // 2),
          ("Q", n.q, k // 2), ("DP", n.dmp1, k // 2), ("DQ", n.dmq1, k // 2), ("InverseQ", n.iqmp, k // 2),
          ("D", n.d, k)]
text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RSAKeyValue>\r\n"
for tag, v, width in fields:
    wrapped = base64.encodebytes(v.to_bytes(width, "big")).decode().replace("\n", "\r\n    ")
    text += "  <%s>\r\n    %s</%s>\r\n" % (tag, wrapped.rstrip(" "), tag)
write("peer.xml", (text + "</RSAKeyValue>\r\n").encode())
write("peer.ct", key.public_key().encrypt(message, oaep))
write("peer.sig", key.sign(message, padding.PKCS1v15(), hashes.SHA1()))
print("ok")

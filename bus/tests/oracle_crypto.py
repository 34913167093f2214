#!/usr/bin/env python3
"""Writes tests/data/crypto_cases.txt: RFC 4231 HMAC cases 1-7 for SHA-256 and SHA-512 (case 5
truncated to 128 bits) and SHA-256/SHA-512 digests, computed with Python's hashlib and hmac from
the inputs the RFC and FIPS 180-4 publish; a few published results are checked here first.

Line format: kind key_hex msg_hex tag_bytes expected_hex ("-" for an empty field)."""
import hashlib, hmac, os

rfc4231 = [
    (b"\x0b" * 20, b"Hi There", None),
    (b"Jefe", b"what do ya want for nothing?", None),
    (b"\xaa" * 20, b"\xdd" * 50, None),
    (bytes(range(1, 26)), b"\xcd" * 50, None),
    (b"\x0c" * 20, b"Test With Truncation", 16),
    (b"\xaa" * 131, b"Test Using Larger Than Block-Size Key - Hash Key First", None),
    (b"\xaa" * 131, b"This is a test using a larger than block-size key and a larger than block-size data. "
                    b"The key needs to be hashed before being used by the HMAC algorithm.", None),
]
published = {
    ("sha256", 0): "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
    ("sha256", 4): "a3b6167473100ee06e0c796c2955552b",
    ("sha512", 0): "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
                   "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854",
}

def h(b):
    return b.hex() if b else "-"

lines = []
for alg in ("sha256", "sha512"):
    for i, (key, msg, trunc) in enumerate(rfc4231):
        tag = hmac.new(key, msg, getattr(hashlib, alg)).digest()
        if trunc:
            tag = tag[:trunc]
        if (alg, i) in published:
            assert tag.hex() == published[(alg, i)], (alg, i)
        lines.append(f"hmac_{alg} {h(key)} {h(msg)} {len(tag)} {tag.hex()}")
assert hashlib.sha256(b"abc").hexdigest().startswith("ba7816bf")
for msg in (b"", b"abc", b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", bytes(range(256)) * 3):
    for alg in ("sha256", "sha512"):
        lines.append(f"{alg} - {h(msg)} 0 {getattr(hashlib, alg)(msg).hexdigest()}")

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "crypto_cases.txt")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")

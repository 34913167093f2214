#!/usr/bin/env python3
"""Writes tests/data/secoc_cases.txt: the data to authenticate of secured PDUs and its AES-128
CMAC, built here from the layout (DataId low 16 bits most significant byte first, the first A
authentic bits, then the freshness value as a big-endian field of V bits in ceil(F/8) zeroed
bytes) and computed with python3-cryptography. The RFC 4493 examples are checked first, so the
library stands for the published algorithm.

Line format: name dataid_hex authentic_hex A F V fv_hex key_hex input_hex cmac_hex."""
import os
from cryptography.hazmat.primitives import cmac
from cryptography.hazmat.primitives.ciphers import algorithms

RFC_KEY = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")

def aes_cmac(key, msg):
    c = cmac.CMAC(algorithms.AES(key))
    c.update(msg)
    return c.finalize()

# RFC 4493 section 4, examples 1 to 4.
rfc = {
    "": "bb1d6929e95937287fa37d129b756746",
    "6bc1bee22e409f96e93d7e117393172a": "070a16b46b4d4144f79bdd9dd04a287c",
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411":
        "dfa66747de9ae63030ca32611497c827",
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411"
    "e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710": "51f0bebf7e3b9d92fc49741779363cfe",
}
for m, t in rfc.items():
    assert aes_cmac(RFC_KEY, bytes.fromhex(m)).hex() == t

def mac_input(data_id, authentic, A, F, V, fv):
    a_bytes = (A + 7) // 8
    f_bytes = (F + 7) // 8
    out = bytearray(2 + a_bytes + f_bytes)
    out[0] = (data_id >> 8) & 0xFF
    out[1] = data_id & 0xFF
    out[2:2 + a_bytes] = authentic[:a_bytes]
    if A % 8:
        out[1 + a_bytes] &= (1 << (A % 8)) - 1
    if V > 0:
        # V bits, most significant first, from bit 7 of the first FV byte.
        field = fv << (8 * f_bytes - V)
        out[2 + a_bytes:] = field.to_bytes(f_bytes, "big")
    return bytes(out)

cases = [
    # The demo: SpeedAuth 10 27 00 00 under the RFC key, DataId 0x124, F = 64, mode 0 (no FV in the MAC input).
    ("demo", 0x124, "10270000", 32, 64, 0, 0, RFC_KEY),
    # A = 12: the second authentic byte keeps its low four bits.
    ("a12", 0x123, "abcd", 12, 8, 0, 0, RFC_KEY),
    # A DataId above 16 bits keeps its low 16.
    ("id20", 0x12345, "01020304", 32, 0, 0, 0, RFC_KEY),
    # A structured FV of 16 bits (reset flag 2 bits, message counter 6, reset counter 4, trip counter 4):
    # reset flag 1, message counter 1, reset counter 5, trip counter 3.
    ("struct1", 0x42, "11223344", 32, 16, 16, 1 | (1 << 2) | (5 << 8) | (3 << 12), RFC_KEY),
    ("struct2", 0x42, "11223344", 32, 16, 16, 1 | (2 << 2) | (5 << 8) | (3 << 12), RFC_KEY),
    # The synchronisation message: DataId 0x77, message value (reset counter 1 at 0, 4 bits; trip 1 at 4, 4 bits).
    ("sync", 0x77, "", 0, 8, 8, 1 | (1 << 4), RFC_KEY),
]

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "secoc_cases.txt"), "w") as f:
    for name, did, auth, A, F, V, fv, key in cases:
        inp = mac_input(did, bytes.fromhex(auth), A, F, V, fv)
        f.write(f"{name} {did:x} {auth or '-'} {A} {F} {V} {fv:x} {key.hex()} {inp.hex()} {aes_cmac(key, inp).hex()}\n")

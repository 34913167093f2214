#!/usr/bin/python3
"""Decodes the frames the rest-bus demo traces in a run's log with the outside description
examples/demo/Data/Config/DemoBus.dbc (canmatrix) and checks them on their own terms: the
speed of VehSpeedFr reaches 72.00 km/h, then never rises (but for the few hundredths the
settling tires give back below 0.5 km/h) and ends at 0.00; its counter steps
by one from 0 to 14 and wraps; each CRC is the E2E profile 1 CRC (crcmod, SAE J1850
polynomial) of data identifier 0x123 and bytes 1 to 7; the freshness value of SecSpeedFr
counts up by one; each MAC is the first three bytes of the AES-128 CMAC (python3-cryptography)
under the RFC 4493 example key of 01 24, the four authentic bytes and eight zero bytes.

Usage: decode_demo_trace.py LOG [DBC]. Exit code 0 when every traced frame passes; run with
/usr/bin/python3 (Debian's python3-canmatrix, python3-crcmod, python3-cryptography)."""
import os
import re
import sys

import canmatrix.formats
import crcmod
from cryptography.hazmat.primitives import cmac
from cryptography.hazmat.primitives.ciphers import algorithms

KEY = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
here = os.path.dirname(os.path.abspath(__file__))
log_path = sys.argv[1]
dbc_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "examples", "demo", "Data",
                                                               "Config", "DemoBus.dbc")
db = canmatrix.formats.loadp_flat(dbc_path)  # noqa: E402
frames = {fr.arbitration_id.id: fr for fr in db.frames}
# E2E profile 1: CRC-8 SAE J1850 (0x1D) with start value 0 and no final XOR, here over the low
# and high byte of the data identifier and then the data bytes after the CRC byte.
crc8 = crcmod.mkCrcFun(0x11D, initCrc=0x00, rev=False, xorOut=0x00)

text = open(log_path, encoding="utf-8", errors="replace").read()
traced = re.findall(r"Tx\[\d+/\d+\] 0x([0-9a-f]+) at Time = [-0-9.]+; Length=(\d+)\s*\nData:((?: [0-9a-f]{2})*)", text)
errors = []
speeds, counters, fvs = [], [], []
for ident, length, data in traced:
    ident = int(ident, 16)
    raw = bytes.fromhex(data.replace(" ", ""))
    if len(raw) != int(length) or ident not in frames:
        errors.append("frame 0x%x of %d bytes not in the description" % (ident, len(raw)))
        continue
    values = frames[ident].decode(raw)
    if ident == 0x123:
        speeds.append(float(values["Speed"].raw_value) * 0.01)
        counters.append(int(values["Counter"].raw_value))
        want = crc8(bytes([0x23, 0x01]) + raw[1:8])
        if int(values["CRC"].raw_value) != want:
            errors.append("CRC %02x of %s, expected %02x" % (values["CRC"].raw_value, raw.hex(), want))
    elif ident == 0x124:
        fvs.append(int(values["FreshnessValue"].raw_value))
        c = cmac.CMAC(algorithms.AES(KEY))
        c.update(bytes([0x01, 0x24]) + raw[0:4] + bytes(8))
        want = int.from_bytes(c.finalize()[:3], "big")
        if int(values["MAC"].raw_value) != want:
            errors.append("MAC %06x of %s, expected %06x" % (values["MAC"].raw_value, raw.hex(), want))

if not speeds or not fvs:
    errors.append("no traced frames of both kinds")
else:
    top = speeds.index(max(speeds))
    if abs(max(speeds) - 72.0) > 0.005:
        errors.append("speed reaches %.2f km/h" % max(speeds))
    # The tires settle as the car comes to rest: below 0.5 km/h the speed may recover by a few
    # hundredths before it reaches 0.
    if any(b > a + 1e-9 and not (a < 0.5 and b - a <= 0.05 + 1e-9) for a, b in zip(speeds[top:], speeds[top + 1:])):
        errors.append("speed rises after its maximum")
    if abs(speeds[-1]) > 0.005:
        errors.append("last speed %.2f km/h" % speeds[-1])
    if any(b != (a + 1) % 15 for a, b in zip(counters, counters[1:])) or max(counters) != 14:
        errors.append("counter sequence %s" % counters[:20])
    if any(b != (a + 1) % 256 for a, b in zip(fvs, fvs[1:])):
        errors.append("freshness values %s" % fvs[:20])
for e in errors[:20]:
    print("ERROR", e)
print("%d frames decoded: %d VehSpeedFr (top %.2f km/h, last %.2f), %d SecSpeedFr" %
      (len(traced), len(speeds), max(speeds) if speeds else 0, speeds[-1] if speeds else 0, len(fvs)))
sys.exit(1 if errors else 0)

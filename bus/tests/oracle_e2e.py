#!/usr/bin/python3
"""Writes tests/data/e2e_cases.txt: expected end-to-end checksums, computed with crcmod.

Run with Debian's /usr/bin/python3 (python3-crcmod). The CRCs are built from the published
definitions: CRC-8 SAE J1850 (polynomial 0x1D, start 0xFF, final XOR 0xFF), the E2E profile 1
CRC (J1850 polynomial, start 0, no final XOR, over the data identifier's low and high byte and
then the protected bytes; variant C takes the identifier's high byte as 0 and carries its
nibble in the data), profile 2 (CRC8H2F: polynomial 0x2F, start 0xFF, final XOR 0xFF, over
bytes 1 to the end and then the data-id list entry chosen by the counter in byte 1).

Line format: name function data(hex) params expected(hex) dataAfter(hex); params are integers
separated by commas, or for P2 the 16 data-id bytes in hex; "-" for no data or no params.
"""
import os

import crcmod

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "e2e_cases.txt")

# crcmod takes the start value XORed with the final XOR: start 0xFF with final XOR 0xFF is 0.
j1850 = crcmod.mkCrcFun(0x11D, initCrc=0xFF ^ 0xFF, rev=False, xorOut=0xFF)
p1 = crcmod.mkCrcFun(0x11D, initCrc=0x00, rev=False, xorOut=0x00)
h2f = crcmod.mkCrcFun(0x12F, initCrc=0xFF ^ 0xFF, rev=False, xorOut=0xFF)


def protected(data, offset, count):
    n = len(data) - 1 if count < 0 else count
    if offset < 0 or offset >= len(data) or n <= 0:
        return b""
    return data[offset:offset + n]


def row(name, func, data, params, expected, after=None):
    p = params if isinstance(params, str) else ",".join(str(x) for x in params)
    return "%s %s %s %s %02X %s" % (name, func, data.hex() or "-", p or "-", expected,
                                   (after if after is not None else data).hex() or "-")


def main():
    rows = []
    check = b"123456789"
    rows.append(row("j1850_check", "J1850", check, [0, 9], j1850(check)))
    d8 = bytes(range(8))
    rows.append(row("p1a", "P1A", d8, [0x1234, 1, -1],
                    p1(bytes([0x34, 0x12]) + protected(d8, 1, -1))))
    after = bytearray(d8)
    after[1] = (after[1] & 0x0F) | (0x0A << 4)
    after = bytes(after)
    rows.append(row("p1c", "P1C", d8, [0x0A37, 1, -1],
                    p1(bytes([0x37, 0x00]) + protected(after, 1, -1)), after))
    ids = bytes(range(0x10, 0x20))
    d2 = bytes([0x00, 0x03, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66])
    rows.append(row("p2", "P2", d2, ids.hex(), h2f(d2[1:] + bytes([ids[d2[1] & 0x0F]]))))
    rows.append(row("j1850_from1", "J1850", d8, [1, -1], j1850(protected(d8, 1, -1))))
    rows.append(row("h2f_check", "H2F", check, "-", h2f(check)))
    # Edge rows: profile 1 over one byte covers no data; profile 2 of one byte is the first
    # list entry alone (there is no counter byte).
    rows.append(row("p1a_len1", "P1A", b"\x55", [0x1234, 1, -1], p1(bytes([0x34, 0x12]))))
    rows.append(row("p2_len1", "P2", b"\x07", ids.hex(), h2f(bytes([ids[0]]))))
    # Offsets and counts from descriptions that reach past the data are cut to it.
    rows.append(row("j1850_cut", "J1850", d8, [5, 10], j1850(d8[5:])))
    rows.append(row("j1850_past", "J1850", d8, [8, 3], 0))
    rows.append(row("p1a_past", "P1A", d8, [0x1234, 9, 4], p1(bytes([0x34, 0x12]))))
    with open(OUT, "w") as f:
        f.write("# name function data params expected dataAfter (written by oracle_e2e.py)\n")
        f.write("\n".join(rows) + "\n")
    print("wrote %d rows to %s" % (len(rows), OUT))


if __name__ == "__main__":
    main()

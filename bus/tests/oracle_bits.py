#!/usr/bin/python3
"""Writes tests/data/bits_cases.txt: bit-layout cases of the rest bus, computed by canmatrix.

Run with Debian's /usr/bin/python3 (python3-canmatrix). The script writes a DBC file with one
frame per case (one unsigned signal of 1 to 64 bits, Intel or Motorola, in a frame of 8 to 64
bytes), loads it with canmatrix and lets canmatrix place the value into a random background:
the expected bytes are the background with the signal's bits replaced by canmatrix's encoding
(Frame.encode takes raw values; Frame.decode gives them back). DBC start bits of Motorola
signals are the positions of their most significant bits, as our byte order 1 gives them.

Line format: start size order frameLen value(hex) background(hex) expected(hex); order 0 LSB,
1 MSB. The first four rows are the worked examples 0xCDA, 0x1234, 0x5C3 and 0x2D.
"""
import os
import random
import sys
import tempfile

import canmatrix.formats

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "bits_cases.txt")


def fits(start, size, msb, length):
    if not msb:
        return start + size <= 8 * length
    q, s = divmod(start, 8)
    if size <= s + 1:
        return True
    last = q + (size - (s + 1) + 7) // 8
    return last < length


def dbc_text(cases):
    lines = ['VERSION ""', "", "NS_ :", "", "BS_:", "", "BU_: ECU", ""]
    for i, (start, size, msb, length, _, _) in enumerate(cases):
        lines.append("BO_ %d F%d: %d ECU" % (i + 1, i, length))
        lines.append(' SG_ S : %d|%d@%d+ (1,0) [0|0] "" ECU' % (start, size, 0 if msb else 1))
        lines.append("")
    return "\n".join(lines) + "\n"


def main():
    rng = random.Random(137)
    # (start, size, msb, frame length, value, background); value None: decode the background.
    examples = [
        (4, 12, False, 8, 0xCDA, bytes([0xAB, 0xCD]) + bytes(6)),
        (7, 16, True, 8, 0x1234, bytes([0x12, 0x34]) + bytes(6)),
        (3, 12, True, 8, 0x5C3, bytes([0xA5, 0xC3]) + bytes(6)),
        (2, 6, True, 8, 0x2D, bytes([0x05, 0xA0]) + bytes(6)),
    ]
    cases = list(examples)
    while len(cases) < 300:
        length = rng.choice([8, 8, 8, 12, 16, 20, 24, 32, 48, 64])
        size = rng.randint(1, 64)
        msb = rng.random() < 0.5
        start = rng.randrange(8 * length)
        if not fits(start, size, msb, length):
            continue
        value = rng.getrandbits(size)
        background = bytes(rng.getrandbits(8) for _ in range(length))
        cases.append((start, size, msb, length, value, background))

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "cases.dbc")
        with open(path, "w") as f:
            f.write(dbc_text(cases))
        matrix = canmatrix.formats.loadp_flat(path)

    frames = {fr.arbitration_id.id: fr for fr in matrix.frames}
    rows = []
    for i, (start, size, msb, length, value, background) in enumerate(cases):
        fr = frames[i + 1]
        assert fr.size == length
        mask = int.from_bytes(bytes(fr.encode({"S": (1 << size) - 1})), "little")
        assert bin(mask).count("1") == size, "case %d: canmatrix placed %d bits" % (i, bin(mask).count("1"))
        enc = int.from_bytes(bytes(fr.encode({"S": value})), "little")
        bg = int.from_bytes(background, "little")
        expected = ((bg & ~mask) | enc).to_bytes(length, "little")
        if i < len(examples):
            got = fr.decode(background)["S"].raw_value
            assert int(got) == value, "example %d: canmatrix decodes 0x%X" % (i, int(got))
            assert expected == background
        back = fr.decode(expected)["S"].raw_value
        assert int(back) == value
        rows.append("%d %d %d %d %X %s %s" % (start, size, 1 if msb else 0, length, value,
                                              background.hex(), expected.hex()))

    with open(OUT, "w") as f:
        f.write("# start size order frameLen value background expected (written by oracle_bits.py)\n")
        f.write("\n".join(rows) + "\n")
    print("wrote %d cases to %s" % (len(rows), OUT))


if __name__ == "__main__":
    sys.exit(main())

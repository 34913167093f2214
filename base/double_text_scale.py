#!/usr/bin/env python3
"""Writes base/DoubleTextScale.inc, the powers of ten of base/DoubleText.cpp:

  phi(j) = ceil(10^j 2^(127 - floor(j log2 10))),  2^127 <= phi < 2^128,  j = -292 ... 326,

as the pair phi >> 64, phi mod 2^64, exactly (Python's integers).

  base/double_text_scale.py > base/DoubleTextScale.inc
"""
print("/* Written by base/double_text_scale.py: phi(j) for j = -292 ... 326 as {phi >> 64, phi mod 2^64}. */")
for j in range(-292, 327):
    if j >= 0:
        p = 10 ** j
        f = p.bit_length() - 1                      # floor(j log2 10), 10^j no power of two for j > 0
        phi = p << (127 - f) if f <= 127 else -(-p >> (f - 127))
    else:
        d = 10 ** -j
        f = -d.bit_length()                         # floor(j log2 10) = -ceil(log2 10^-j)
        phi = -(-(1 << (127 - f)) // d)
    assert (1 << 127) <= phi < (1 << 128)
    assert f == (j * 913124641741) >> 38          # the writer's floor(j log2 10)
    print("{0x%016x, 0x%016x}," % (phi >> 64, phi & ((1 << 64) - 1)))

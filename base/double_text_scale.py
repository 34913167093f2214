#!/usr/bin/env python3
"""Writes base/DoubleTextScale.inc, the scaling factors of base/DoubleText.cpp:

  g(e) = floor(10^e 2^(125 - floor(e log2 10))) + 1,  2^125 < g <= 2^126,  e = -292 ... 324,

as the pair g >> 63, g mod 2^63, exactly (Python's integers).

  base/double_text_scale.py > base/DoubleTextScale.inc
"""
print("/* Written by base/double_text_scale.py: g(e) for e = -292 ... 324 as {g >> 63, g mod 2^63}. */")
for e in range(-292, 325):
    if e >= 0:
        p = 10 ** e
        f = p.bit_length() - 1                      # floor(e log2 10), 10^e no power of two for e > 0
        g = (p << (125 - f) if f <= 125 else p >> (f - 125)) + 1
    else:
        d = 10 ** -e
        f = -d.bit_length()                         # floor(e log2 10) = -ceil(log2 10^-e)
        g = (1 << (125 - f)) // d + 1
    assert (1 << 125) < g <= (1 << 126)
    assert f == (e * 913124641741) >> 38          # the writer's floor(e log2 10)
    print("{0x%016x, 0x%016x}," % (g >> 63, g & ((1 << 63) - 1)))

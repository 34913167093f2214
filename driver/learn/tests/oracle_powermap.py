#!/usr/bin/env python3
"""Oracle of the engine-speed identification on a two-gear power map.

Both gears record P(n) = 50 kW (n/4000 rpm)(2 - n/4000 rpm) on the grid 1000 .. 6000 rpm (500 rpm
steps); gear 1 has ratio 2, gear 2 ratio 1, so at one road speed gear 2 runs at half the engine
speed. Written from the equations of the identification, not from the library: the powers are
linear interpolations between the (single-precision) grid points, the upshift speed is the first
speed from the power peak on, in steps of (n_last - n_first) / (5 N), at which gear 2 at half the
speed gives more power; the lowest speed of gear 2 is half the first speed, going down from
min(peak, middle of the range), at which gear 1 falls below max(0.99 p_peak, p(upshift speed)).
Writes tests/data/powermap_oracle.txt (rpm).
"""
import bisect
import os
import struct

RPM = 0.104719755


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


grid = [f32(500.0 * (i + 1) * RPM) for i in range(100)]
lo, hi = 1, 11
x = grid[lo:hi + 1]


def power(n):
    u = n / (4000 * RPM)
    return 50e3 * u * (2 - u)


P = [f32(power(v)) for v in x]
N = len(x)


def tab(s):
    # linear between the points, constant beyond the ends
    if s <= x[0]:
        return P[0]
    if s >= x[-1]:
        return P[-1]
    i = bisect.bisect_right(x, s) - 1
    return P[i] + (P[i + 1] - P[i]) * (s - x[i]) / (x[i + 1] - x[i])


delta = f32((x[-1] - x[0]) / (5.0 * N))
peak = x[max(range(N), key=lambda i: (P[i], -i))]
r = 1.0 / 2.0

s = peak
nmax1 = None
while s < x[-1]:
    if tab(s) < tab(s * r):
        nmax1 = s
        break
    s += delta

thr = max(0.99 * tab(peak), tab(nmax1))
s = min(peak, x[0] + 0.5 * (x[-1] - x[0]))
nmin2 = None
while s > x[0]:
    if tab(s) < thr:
        nmin2 = s * r
        break
    s -= delta

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "powermap_oracle.txt")
with open(out, "w") as f:
    f.write("# two gears, ratios 2 and 1, P = 50 kW u (2 - u), u = n / 4000 rpm, grid 1000..6000 rpm\n")
    f.write("step_rpm %.6f\n" % (delta / RPM))
    f.write("nmax1_rpm %.6f\n" % (nmax1 / RPM))
    f.write("nmin2_rpm %.6f\n" % (nmin2 / RPM))
print(open(out).read())

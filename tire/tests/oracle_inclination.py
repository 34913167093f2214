#!/usr/bin/python3
"""Inclination of a wheel on the flat road (normal (0, 0, 1)), computed to 40 digits from the
carrier rotation as the program receives it.

A carrier rotation R = Rz(heading) Rx(camber) Ry(pitch) is rounded to doubles, as the car
hands it over; its second column is the spin axis a. The inclination is the angle between a
and the road plane, signed like a . n: atan2(a . n, |a - (a . n) n|), evaluated in mpmath on
the rounded entries, so that the figure is exact for the very input the test gives. Level
wheels at every heading have an inclination of exactly 0; small cambers (1e-12 .. 1e-4 rad)
keep all their digits.

Writes tire/tests/data/inclination_flat.txt: R by rows (9), the inclination (rad).
"""
import os
from mpmath import mp, mpf, cos, sin, atan2, sqrt

mp.dps = 40


def rot(axis, ang):
    c, s = cos(mpf(ang)), sin(mpf(ang))
    if axis == 0:
        return [[1, 0, 0], [0, c, -s], [0, s, c]]
    if axis == 1:
        return [[c, 0, s], [0, 1, 0], [-s, 0, c]]
    return [[c, -s, 0], [s, c, 0], [0, 0, 1]]


def mul(A, B):
    return [[sum(A[i][k] * B[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


rows = []
for heading in (0, 0.3, -1.2, 2.5, 3.0):
    for camber in (0, 1e-12, -3e-9, 1e-6, -1e-4, 0.05, -0.1):
        for pitch in (0, 0.7):
            R = mul(mul(rot(2, heading), rot(0, camber)), rot(1, pitch))
            Rd = [float(R[i][j]) for i in range(3) for j in range(3)]
            a = [mpf(Rd[1]), mpf(Rd[4]), mpf(Rd[7])]
            an = a[2]
            incl = atan2(an, sqrt(a[0] ** 2 + a[1] ** 2))
            rows.append(Rd + [float(incl)])

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "inclination_flat.txt")
with open(out, "w") as f:
    f.write("# written by oracle_inclination.py: R(9 by rows) inclination\n")
    for r in rows:
        f.write(" ".join("%.17g" % v for v in r) + "\n")

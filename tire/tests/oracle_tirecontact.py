#!/usr/bin/python3
"""Contact geometry of the tire library over a sloped plane road, solved independently.

The road is the plane z = 100 + 0.01 x + 0.02 y (the sloped 1 km straight of the road test
helper). For a wheel centre WC and a carrier rotation R (spin axis a = second column) the
contact point is the point of the road plane that lies in the wheel plane and is closest to
the centre: WC + c with c = l1 n + l2 a (minimum norm), n . c = n . (p - WC) for a road point p
and a . c = 0. The rolling direction is x = unit(a_road x n) with a_road the spin axis projected
onto the road plane, the wheel-plane vertical z = x x a, the loaded radius -(c . z) and the
inclination asin(a . n).

Writes tire/tests/data/tirecontact_sloped.txt: WC (3), R by rows (9), contact point (3),
loaded radius, inclination.
"""
import os
import numpy as np

rng = np.random.default_rng(64)
n = np.array([-0.01, -0.02, 1.0])
n /= np.linalg.norm(n)


def height(x, y):
    return 100 + 0.01 * x + 0.02 * y


def rot(axis, ang):
    c, s = np.cos(ang), np.sin(ang)
    if axis == 0:
        return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
    if axis == 1:
        return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


rows = []
for _ in range(30):
    x, y = rng.uniform(100, 900), rng.uniform(-2.5, 2.5)
    wc = np.array([x, y, height(x, y) + rng.uniform(0.26, 0.33)])
    R = rot(2, rng.uniform(-np.pi, np.pi)) @ rot(1, rng.uniform(-0.6, 0.6)) @ rot(0, rng.uniform(-0.4, 0.4))
    a = R[:, 1]
    p = np.array([0.0, 0.0, height(0, 0)])
    M = np.array([[n @ n, n @ a], [a @ n, a @ a]])
    l1, l2 = np.linalg.solve(M, [n @ (p - wc), 0.0])
    c = l1 * n + l2 * a
    ar = a - (a @ n) * n
    xr = np.cross(ar, n)
    xr /= np.linalg.norm(xr)
    zr = np.cross(xr, a)
    rows.append(list(wc) + list(R.reshape(9)) + list(wc + c) + [-(c @ zr), np.arcsin(a @ n)])

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "tirecontact_sloped.txt")
with open(out, "w") as f:
    f.write("# written by oracle_tirecontact.py: WC(3) R(9 by rows) CP(3) rLoaded incl\n")
    for r in rows:
        f.write(" ".join("%.17g" % v for v in r) + "\n")

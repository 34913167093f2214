#!/usr/bin/python3
"""Contact geometry of a wheel over a sloped plane road, solved independently of the tire class.

The road is the plane z = 100 + 0.01 x + 0.02 y (the sloped 1 km straight of the road test
helper: elevation 100 to 110 over 1000 m, cross slope 0.02). For a wheel centre WC and a
carrier rotation R (spin axis a = second column) the contact vector c is the solution of
three linear equations: WC + c lies in the road plane, c lies in the wheel plane (a . c = 0),
and c has no component along the wheel heading x_W = a x n (n the road normal).

Writes tire/tests/data/contact_sloped.txt: WC (3), R by rows (9), c (3), n (3), camber.
"""
import os
import numpy as np

rng = np.random.default_rng(20261217)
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
for _ in range(24):
    x, y = rng.uniform(100, 900), rng.uniform(-2.5, 2.5)
    wc = np.array([x, y, height(x, y) + rng.uniform(0.25, 0.33)])
    R = rot(2, rng.uniform(-np.pi, np.pi)) @ rot(1, rng.uniform(-0.5, 0.5)) @ rot(0, rng.uniform(-0.3, 0.3))
    a = R[:, 1]
    xw = np.cross(a, n)
    xw /= np.linalg.norm(xw)
    p0 = np.array([0.0, 0.0, height(0, 0)])
    A = np.vstack([n, a, xw])
    b = np.array([n @ (p0 - wc), 0.0, 0.0])
    c = np.linalg.solve(A, b)
    yw = np.cross(n, xw)
    camber = np.arccos(np.clip(yw @ a, -1, 1)) * (1 if a @ n >= 0 else -1)
    rows.append(list(wc) + list(R.reshape(9)) + list(c) + list(n) + [camber])

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "contact_sloped.txt")
with open(out, "w") as f:
    f.write("# written by oracle_contact.py: WC(3) R(9 by rows) c(3) n(3) camber\n")
    for r in rows:
        f.write(" ".join("%.17g" % v for v in r) + "\n")

#!/usr/bin/python3
"""The line sensor's footprint on the road plane from the view's geometry.

Five beams at the azimuths psi_k = a (1 - k/2), k = 0 (left) .. 4 (right), each with a
horizontal, an upper and a lower edge direction in sensor axes,
  H = (cos psi, sin psi, 0), U = (cos psi cos c, sin psi cos c, sin c), D = (.., -sin c),
turned into global axes by G = F M (frame rotation times mounting rotation, pitched and rolled).
The road is the plane through Q (below the sensor point P) with unit normal n. A line through A
along d meets it at A + t u, u = d / |d|, t = n.(Q - A) / n.u (A itself when n.u = 0).
D_end,k = P + R D_k and its height h_k = n.(D_end,k - Q) say where the lower edge ends.
The polygon: the near corners (beams 4 then 0, where the lower edge meets the road, h < 0), then
the far boundary from left to right: for a beam whose lower edge reaches the road (h <= 0) the
point where the view's far end at range meets it (the cut of the far arc's vertical edge H..D_end
when H lies above the road, else of U..H when U does, else the upper edge itself); for a beam
ending above the road, the cut of the segment toward a neighbour beam that reaches the road.

Writes data/line_footprint.txt:
  case <a> <c> <R> <P 3> <Q 3> <n 3> <G 9> <count> then count lines "pt <x> <y>"
Usage: oracle_linefootprint.py [out.txt]"""
import math
import os
import sys

import numpy as np

rng = np.random.default_rng(121)


def rot_zyx(rx, ry, rz):
    cx, sx, cy, sy, cz, sz = math.cos(rx), math.sin(rx), math.cos(ry), math.sin(ry), math.cos(rz), math.sin(rz)
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    return Rz @ Ry @ Rx


def cut(A, d, Q, n):
    u = d / np.linalg.norm(d)
    nu = float(n @ u)
    if nu == 0:
        return A
    return A + float(n @ (Q - A)) / nu * u


def footprint(a, c, R, P, Q, n, G):
    H, U, D, E, h = [], [], [], [], []
    for k in range(5):
        psi = a * (1 - k / 2)
        H.append(G @ np.array([math.cos(psi), math.sin(psi), 0]))
        U.append(G @ np.array([math.cos(psi) * math.cos(c), math.sin(psi) * math.cos(c), math.sin(c)]))
        D.append(G @ np.array([math.cos(psi) * math.cos(c), math.sin(psi) * math.cos(c), -math.sin(c)]))
        E.append(P + R * D[k])
        h.append(float(n @ (E[k] - Q)))
    pts = [cut(E[k], D[k], Q, n) for k in (4, 0) if h[k] < 0]
    if not pts:
        return []
    for k in range(5):
        if h[k] <= 0:
            Hp, Up = P + R * H[k], P + R * U[k]
            if n @ (Hp - Q) > 0:
                pts.append(cut(Hp, E[k] - Hp, Q, n))
            elif n @ (Up - Q) > 0:
                pts.append(cut(Up, Hp - Up, Q, n))
            else:
                pts.append(cut(Up, U[k], Q, n))
            continue
        nb = None
        if k == 0:
            nb = 1 if h[1] <= 0 else None
        elif k == 4:
            nb = 3 if h[3] <= 0 else None
        elif h[k - 1] < 0:
            nb = k - 1
        elif h[k + 1] < 0:
            nb = k + 1
        if nb is not None:
            pts.append(cut(E[k], E[k] - E[nb], Q, n))
    return [(p[0], p[1]) for p in pts]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                                                              "line_footprint.txt")
    out = []
    fmt = lambda xs: " ".join("%.17g" % x for x in xs)  # noqa: E731
    for i in range(60):
        a = math.radians(rng.uniform(5, 85))
        c = math.radians(rng.uniform(3, 45))
        R = rng.uniform(3, 80) if i % 4 else rng.uniform(0.5, 4)   # some too short to reach the road
        Q = np.array([rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-2, 2)])
        n = np.array([rng.uniform(-0.05, 0.05), rng.uniform(-0.05, 0.05), 1.0])
        n /= np.linalg.norm(n)
        P = Q + n * rng.uniform(0.4, 2.0) + np.array([rng.uniform(-0.1, 0.1), rng.uniform(-0.1, 0.1), 0])
        F = rot_zyx(rng.uniform(-0.05, 0.05), rng.uniform(-0.05, 0.05), rng.uniform(-math.pi, math.pi))
        M = rot_zyx(rng.uniform(-0.2, 0.2), rng.uniform(-0.1, 0.6), rng.uniform(-0.3, 0.3))
        G = F @ M
        pts = footprint(a, c, R, P, Q, n, G)
        out.append("case %.17g %.17g %.17g %s %s %s %s %d" % (a, c, R, fmt(P), fmt(Q), fmt(n), fmt(G.reshape(9)), len(pts)))
        out.extend("pt %.17g %.17g" % p for p in pts)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

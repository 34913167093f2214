#!/usr/bin/python3
"""Reference values for junction surface patches (bicubic Bezier nets), computed independently.

Writes tests/data/patch_oracle.txt, which RoadJuncPatchTest reads. CI does not run this script:
its output is committed.

Regenerate (Debian package python3-sympy, python3-numpy):
    /usr/bin/python3 road/geometry/tests/oracle_patch.py

How the values are made: the surface is the tensor-product Bernstein sum
P(u, v) = sum_ij B_i(u) B_j(v) N[i][j] written out symbolically with sympy and expanded; its
power-basis coefficients are read off the expansion (no matrix form of the conversion enters).
Points and unit normals (Pu x Pv) are evaluated from the symbolic surface. Regularity: the plane
Jacobian x_u y_v - x_v y_u is sampled on a 401 x 401 grid of the unit square with numpy; a net
counts as regular when the smallest sample is not below -1e-9 (a fold makes it clearly negative).

Records:
    net k  x00 x01 ... x33  y00 ... y33  z00 ... z33    (index i along u, j along v)
    coef k  cx[16] cy[16] cz[16]     (c[4a + b] multiplies u^(3-a) v^(3-b))
    regular k  0|1
    point k  u v  x y z  nx ny nz
"""
import os
import random

import numpy as np
import sympy as sp

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "patch_oracle.txt")

u, v = sp.symbols("u v")


def bern(i, t):
    return sp.binomial(3, i) * t**i * (1 - t) ** (3 - i)


def surface(net):
    return sp.expand(sum(bern(i, u) * bern(j, v) * net[i][j] for i in range(4) for j in range(4)))


def coeffs(expr):
    poly = sp.Poly(expr, u, v)
    return [float(poly.coeff_monomial(u ** (3 - a) * v ** (3 - b))) for a in range(4) for b in range(4)]


def nets():
    rnd = random.Random(25)
    out = []
    # A junction-like net: a 20 m x 7 m area bent a little, heights with a cross slope.
    n = [[[0.0] * 4 for _ in range(4)] for _ in range(3)]
    for i in range(4):
        for j in range(4):
            n[0][i][j] = -10 + 20 * j / 3 + rnd.uniform(-1, 1)
            n[1][i][j] = 3.5 - 7 * i / 3 + 0.3 * j * j + rnd.uniform(-0.5, 0.5)
            n[2][i][j] = 1 + 0.02 * (3.5 - 7 * i / 3) + rnd.uniform(-0.1, 0.1)
    out.append(n)
    # The same net with two inner points pulled across the far boundary: it folds.
    f = [[row[:] for row in c] for c in n]
    f[0][1][2], f[0][2][2] = 25.0, 25.0
    out.append(f)
    # A random rational-looking net, regular or not as it comes out.
    r = [[[rnd.uniform(-5, 5) for _ in range(4)] for _ in range(4)] for _ in range(3)]
    out.append(r)
    return out


def main():
    lines = ["# junction surface patches: see oracle_patch.py"]
    grid = np.linspace(0, 1, 401)
    U, V = np.meshgrid(grid, grid, indexing="ij")
    for k, net in enumerate(nets()):
        P = [surface([[sp.nsimplify(net[c][i][j], rational=True) for j in range(4)] for i in range(4)])
             for c in range(3)]
        lines.append("net %d " % k + " ".join(repr(net[c][i][j]) for c in range(3) for i in range(4) for j in range(4)))
        lines.append("coef %d " % k + " ".join(repr(x) for c in range(3) for x in coeffs(P[c])))
        J = sp.diff(P[0], u) * sp.diff(P[1], v) - sp.diff(P[0], v) * sp.diff(P[1], u)
        Jf = sp.lambdify((u, v), J, "numpy")
        regular = 1 if float(np.min(Jf(U, V))) >= -1e-9 else 0
        lines.append("regular %d %d" % (k, regular))
        Pu = [sp.diff(p, u) for p in P]
        Pv = [sp.diff(p, v) for p in P]
        for (uu, vv) in [(0.0, 0.0), (0.25, 0.75), (0.5, 0.5), (0.9, 0.1), (1.0, 1.0)]:
            sub = {u: sp.Rational(uu).limit_denominator(1000), v: sp.Rational(vv).limit_denominator(1000)}
            pt = [float(p.subs(sub)) for p in P]
            a = np.array([float(d.subs(sub)) for d in Pu])
            b = np.array([float(d.subs(sub)) for d in Pv])
            nrm = np.cross(a, b)
            nrm = nrm / np.linalg.norm(nrm)
            lines.append("point %d %r %r %s %s" % (k, uu, vv, " ".join(repr(x) for x in pt),
                                                 " ".join(repr(float(x)) for x in nrm)))
    with open(OUT, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

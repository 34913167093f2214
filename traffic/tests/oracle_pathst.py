#!/usr/bin/env python3
"""Independent oracle of one part of a path with time and speed profile (numpy).

From its conditions: the plane quintics s(u), t(u) on [0, L] (L the chord) with the points, unit
directions (reversed when the chord points against the start heading) and the second derivatives
k (-sin psi, cos psi) at both ends; the arc length S as the sum of N = floor(L/0.2) (3 .. 100)
chords; the end derivatives of u over arc length from steps of L/floor(L/0.001); the degree-7
u(sigma) with u(0) = 0, u'(0), u''(0), u(sigma1) = u1, u(sigma2) = u2, u(S) = L, u'(S), u''(S);
and the quintic speed profile sigma(x) over the part's duration T with sigma(0) = 0,
sigma'(0) = vs, sigma''(0) = 0, sigma(T) = S, sigma'(T) = ve, sigma''(T) = 0.
Each polynomial is solved as a linear system of its conditions (mpmath, 40 digits).

Writes data/pathst.csv: s0,t0,s1,t1,psi0,psi1,k0,k1,T,vs,ve,S, then 5 samples x,s(x),t(x).
"""
import math
import os

import mpmath as mp
import numpy as np


def poly_conditions(conds, deg):
    """conds: (x, derivative order, value); coefficients c0..c_deg. The system of powers up to
    x^7 is badly conditioned in doubles: it is solved with 40 digits."""
    mp.mp.dps = 40
    A = mp.matrix(len(conds), deg + 1)
    b = mp.matrix(len(conds), 1)
    for row, (x, k, val) in enumerate(conds):
        for j in range(k, deg + 1):
            A[row, j] = mp.mpf(math.factorial(j) // math.factorial(j - k)) * mp.mpf(x) ** (j - k)
        b[row] = mp.mpf(val)
    c = mp.lu_solve(A, b)
    return [c[j] for j in range(deg + 1)]


def ev(c, x):
    return sum(cj * x ** j for j, cj in enumerate(c))


def part(p0, p1, psi0, psi1, k0, k1):
    """Everything in 40 digits: the end derivatives are differences of near-equal chords."""
    mp.mp.dps = 40
    p0 = [mp.mpf(p0[0]), mp.mpf(p0[1])]
    p1 = [mp.mpf(p1[0]), mp.mpf(p1[1])]
    psi0, psi1, k0, k1 = mp.mpf(psi0), mp.mpf(psi1), mp.mpf(k0), mp.mpf(k1)
    L = mp.sqrt((p1[0] - p0[0]) ** 2 + (p1[1] - p0[1]) ** 2)
    d0 = np.array([mp.cos(psi0), mp.sin(psi0)])
    d1 = np.array([mp.cos(psi1), mp.sin(psi1)])
    if (p1[0] - p0[0]) * d0[0] + (p1[1] - p0[1]) * d0[1] < 0:
        d0, d1 = -d0, -d1
    a0 = k0 * np.array([-mp.sin(psi0), mp.cos(psi0)])
    a1 = k1 * np.array([-mp.sin(psi1), mp.cos(psi1)])
    cs = poly_conditions([(0, 0, p0[0]), (0, 1, d0[0]), (0, 2, a0[0]), (L, 0, p1[0]), (L, 1, d1[0]), (L, 2, a1[0])], 5)
    ct = poly_conditions([(0, 0, p0[1]), (0, 1, d0[1]), (0, 2, a0[1]), (L, 0, p1[1]), (L, 1, d1[1]), (L, 2, a1[1])], 5)

    def P(u):
        return np.array([ev(cs, u), ev(ct, u)])

    def dist(a, b):
        return mp.sqrt((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2)

    N = min(100, max(3, int(mp.floor(L / mp.mpf("0.2")))))
    i1, i2 = N // 3, 2 * N // 3
    S, s1, s2 = mp.mpf(0), mp.mpf(0), mp.mpf(0)
    for k in range(1, N + 1):
        S += dist(P(k * L / N), P((k - 1) * L / N))
        if k == i1:
            s1 = S
        if k == i2:
            s2 = S
    M = int(mp.floor(L / mp.mpf("0.001")))
    dl = L / M
    n01 = dist(P(dl), P(0))
    n12 = dist(P(2 * dl), P(dl))
    nE = dist(P(L), P(L - dl))
    nE1 = dist(P(L - dl), P(L - 2 * dl))
    g0 = dl / n01
    g0p = (dl / n12 - g0) / n12
    gE = dl / nE
    gEp = (gE - dl / nE1) / nE
    cu = poly_conditions([(0, 0, 0), (0, 1, g0), (0, 2, g0p), (s1, 0, i1 * L / N), (s2, 0, i2 * L / N), (S, 0, L),
                          (S, 1, gE), (S, 2, gEp)], 7)
    return cs, ct, cu, S


def main():
    deg = 0.017453292
    cases = [((0, 0), (50, 3.5), 0, 0, 0, 0, 5, 10, 12),
             ((10, -1.75), (60, 1.75), 0, 0, 0, 0, 4, 15, 15),
             ((0, 0), (30, 10), 10 * deg, 30 * deg, 0.5 * deg, 1 * deg, 3, 8, 5),
             ((100, 0), (80, 2), 0, 0, 0, 0, 6, -3, -4),
             ((0, 0), (0.5, 0.1), 0, 10 * deg, 0, 0, 1, 1, 1)]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "pathst.csv")
    with open(out, "w") as f:
        f.write("# s0,t0,s1,t1,psi0,psi1,k0,k1,T,vs,ve,S then 5 x (s, time) triples x,s,t "
                "(written by oracle_pathst.py)\n")
        for p0, p1, psi0, psi1, k0, k1, T, vs, ve in cases:
            cs, ct, cu, S = part(p0, p1, psi0, psi1, k0, k1)
            prof = poly_conditions([(0, 0, 0), (0, 1, vs), (0, 2, 0), (T, 0, S), (T, 1, ve), (T, 2, 0)], 5)
            row = [p0[0], p0[1], p1[0], p1[1], psi0, psi1, k0, k1, T, vs, ve, S]
            for x in (0, 0.2 * T, 0.5 * T, 0.9 * T, T):
                u = ev(cu, ev(prof, x))
                row += [x, ev(cs, u), ev(ct, u)]
            f.write(",".join("%.17g" % float(v) for v in row) + "\n")


if __name__ == "__main__":
    main()

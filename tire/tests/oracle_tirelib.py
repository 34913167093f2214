#!/usr/bin/python3
"""Independent references for the tire library's numerical routines, written as fixtures.

- smooth_rbf.txt: smoothing splines of order 2 on scattered 1-D, 2-D and 3-D points, computed
  with scipy's RBFInterpolator (thin_plate_spline, degree 1) on the normalized coordinates
  p = (x - centre) * scale / halfrange. The library's kernel s*ln(s) of the squared distance is
  twice r^2*ln(r), so its smoothing rho equals scipy's smoothing rho/2 with all weights 1.
  Rows: "C n N rho scale..." opens a case, "P x... y" a data point, "E x... v" an evaluation.
- sym_solve.txt: random symmetric indefinite systems (condition below 1e4, some with a zero
  diagonal to force 2x2 pivots) with numpy's solution and LAPACK's dsycon estimate.
  Rows: "M m cond rcond", m rows "A ...", "B ...", "X ...".
- grid_1d.txt: one-dimensional clamped cubic splines (scipy CubicSpline) with the end slopes
  of the parabola through the three end points, a quarter of the end interval inside.
  Rows: "A axis...", "V values...", "S slopes at the nodes...", "E x v" evaluations.

Run with /usr/bin/python3 from any folder; writes into tire/tests/data/.
"""
import os

import numpy as np
from scipy.interpolate import CubicSpline, RBFInterpolator
from scipy.linalg import lapack

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
rng = np.random.default_rng(20261217)


def fmt(v):
    return " ".join(repr(float(x)) for x in np.atleast_1d(v))


def normalize(x, scale):
    lo, hi = x.min(axis=0), x.max(axis=0)
    return (x - (lo + hi) / 2) * scale / ((hi - lo) / 2)


def smooth_cases():
    out = ["# smoothing splines of order 2 against RBFInterpolator (see oracle_tirelib.py)"]
    cases = []
    # 0..3 with 0, 1, 4, 9
    cases.append((np.array([[0.0], [1.0], [2.0], [3.0]]), np.array([0.0, 1, 4, 9]),
                  np.array([1.0])))
    x2 = rng.uniform([-5000, -0.3], [-500, 0.3], size=(25, 2))
    y2 = np.sin(x2[:, 0] / 1500) * np.tanh(8 * x2[:, 1]) * 3000 + 0.2 * x2[:, 0]
    cases.append((x2, y2, np.array([0.25, 1.0])))
    x3 = rng.uniform([1000, -0.2, -0.1], [8000, 0.2, 0.1], size=(40, 3))
    y3 = x3[:, 0] * np.sin(10 * x3[:, 1]) + 3000 * x3[:, 2] ** 2 - 0.1 * x3[:, 0]
    cases.append((x3, y3, np.array([0.25, 1.0, 0.75])))
    for x, y, scale in cases:
        p = normalize(x, scale)
        lo, hi = x.min(axis=0), x.max(axis=0)
        ev = np.vstack([x[:5], rng.uniform(lo - 0.1 * (hi - lo), hi + 0.1 * (hi - lo),
                                           size=(8, x.shape[1]))])
        pe = (ev - (lo + hi) / 2) * scale / ((hi - lo) / 2)
        for rho in (0.0, 1e-2):
            f = RBFInterpolator(p, y, kernel="thin_plate_spline", degree=1, smoothing=rho / 2)
            out.append(f"C {x.shape[1]} {x.shape[0]} {rho!r} {fmt(scale)}")
            out += [f"P {fmt(xi)} {y_!r}" for xi, y_ in zip(x, y)]
            out += [f"E {fmt(xi)} {float(v)!r}" for xi, v in zip(ev, f(pe))]
    return out


def sym_cases():
    out = ["# symmetric indefinite systems: numpy solve and LAPACK dsycon (see oracle_tirelib.py)"]
    made = 0
    while made < 8:
        m = [3, 5, 8, 12, 20, 31, 40, 7][made]
        q, _ = np.linalg.qr(rng.normal(size=(m, m)))
        eig = rng.uniform(1, 100, m) * rng.choice([-1, 1], m)
        a = q @ np.diag(eig) @ q.T
        if made % 2 == 1:
            np.fill_diagonal(a, 0.0)   # forces 2x2 pivot blocks
        a = (a + a.T) / 2
        cond = np.linalg.cond(a)
        if cond >= 1e4:
            continue
        b = rng.normal(size=m)
        x = np.linalg.solve(a, b)
        ldu, ipiv, info = lapack.dsytrf(a, lower=0)
        assert info == 0
        anorm = np.abs(a).sum(axis=0).max()
        rcond, info = lapack.dsycon(ldu, ipiv, anorm, lower=0)
        assert info == 0
        out.append(f"M {m} {cond!r} {rcond!r}")
        out += [f"A {fmt(row)}" for row in a]
        out.append(f"B {fmt(b)}")
        out.append(f"X {fmt(x)}")
        made += 1
    return out


def end_slopes(a, g):
    h0, h1 = a[1] - a[0], a[2] - a[1]
    hp, hq = a[-2] - a[-3], a[-1] - a[-2]
    first = (1 / h0 + 0.5 / (h0 + h1)) * (g[1] - g[0]) - h0 * (g[2] - g[1]) / (2 * h1 * (h0 + h1))
    last = (1 / hq + 0.5 / (hp + hq)) * (g[-1] - g[-2]) - hq * (g[-2] - g[-3]) / (2 * hp * (hp + hq))
    return first, last


def grid_cases():
    out = ["# clamped cubic splines along one axis (see oracle_tirelib.py)"]
    axes = [np.array([0.0, 1, 2, 3]), np.array([-2.0, -1.5, -0.2, 0.1, 1.4, 2.0, 3.5])]
    vals = [axes[0] ** 3, np.cos(axes[1]) * 5 + axes[1]]
    for a, v in zip(axes, vals):
        s0, s1 = end_slopes(a, v)
        cs = CubicSpline(a, v, bc_type=((1, s0), (1, s1)))
        out.append(f"A {fmt(a)}")
        out.append(f"V {fmt(v)}")
        out.append(f"S {fmt(cs(a, 1))}")
        xs = np.concatenate([np.linspace(a[0], a[-1], 41), [a[-1]]])
        out += [f"E {x!r} {float(cs(x))!r}" for x in xs]
    return out


def write(name, lines):
    with open(os.path.join(DATA, name), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    write("smooth_rbf.txt", smooth_cases())
    write("sym_solve.txt", sym_cases())
    write("grid_1d.txt", grid_cases())

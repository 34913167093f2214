#!/usr/bin/python3
"""Reference values for the road's spline and geometry numerics, computed independently.

Writes tests/data/spline_oracle.txt (cubic splines y(x)) and tests/data/geom_oracle.txt
(least-squares polynomial fits, cubic roots, Hermite arc lengths), which RoadSplineTest and
RoadGeomUtilTest read. CI does not run this script: its output is committed.

Regenerate (Debian packages python3-numpy, python3-scipy, python3-sympy):
    /usr/bin/python3 road/core/tests/oracle_spline.py

How the values are made:
- Natural and end-slope interpolating splines: scipy.interpolate.CubicSpline.
- Smoothing splines: the defining equations (smoothed knot values a_i = y_i - J_i/w_i with J_i
  the jump of y''' at x_i, C2 continuity through the a_i, and the end conditions) solved as one
  dense linear system in (a, c). For the natural and the end-slope kinds the result is checked
  against the variational definition (minimise sum w_i (y_i - f(x_i))^2 + integral f''^2 over
  natural, resp. end-clamped, cubic splines), and the natural kind also against scipy's
  make_smoothing_spline.
- Polynomial fits: numpy.polynomial.polynomial.polyfit. Cubic roots: sympy's exact real roots.
  Hermite arc lengths: scipy.integrate.quad of the speed of the cubic piece.
"""
import os

import numpy as np
import sympy
from scipy.integrate import quad
from scipy.interpolate import CubicSpline, make_smoothing_spline

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

rng = np.random.default_rng(20261217)


def fmt(v):
    return repr(float(v))


def rows_from_ppoly(cs):
    """Power coefficients {a, b, c, d} per interval, constant first."""
    c = cs.c
    return [[c[3, i], c[2, i], c[1, i], c[0, i]] for i in range(c.shape[1])]


def rows_from_ac(x, a, c):
    h = np.diff(x)
    rows = []
    for i in range(len(x) - 1):
        b = (a[i + 1] - a[i]) / h[i] - h[i] * (2 * c[i] + c[i + 1]) / 3
        d = (c[i + 1] - c[i]) / (3 * h[i])
        rows.append([a[i], b, c[i], d])
    return rows


def smoothing_dense(x, y, w, kind, end0, end1):
    """Solve the smoothing-spline equations directly for (a, c); kind 6, 7 or 8."""
    n = len(x)
    h = np.diff(x)
    A = np.zeros((2 * n, 2 * n))
    r = np.zeros(2 * n)
    ia = lambda i: i
    ic = lambda i: n + i
    row = 0
    # a_i + J_i / w_i = y_i
    for i in range(n):
        A[row, ia(i)] = 1.0
        if i <= n - 2:  # + 2 (c_i+1 - c_i) / h_i
            A[row, ic(i + 1)] += 2 / h[i] / w[i]
            A[row, ic(i)] -= 2 / h[i] / w[i]
        if i >= 1:  # - 2 (c_i - c_i-1) / h_i-1
            A[row, ic(i)] -= 2 / h[i - 1] / w[i]
            A[row, ic(i - 1)] += 2 / h[i - 1] / w[i]
        r[row] = y[i]
        row += 1
    # continuity of the first derivative through the smoothed values
    for i in range(1, n - 1):
        A[row, ic(i - 1)] = h[i - 1]
        A[row, ic(i)] = 2 * (h[i - 1] + h[i])
        A[row, ic(i + 1)] = h[i]
        A[row, ia(i + 1)] -= 3 / h[i]
        A[row, ia(i)] += 3 / h[i] + 3 / h[i - 1]
        A[row, ia(i - 1)] -= 3 / h[i - 1]
        row += 1
    if kind == 6:
        A[row, ic(0)] = 1.0
        A[row + 1, ic(n - 1)] = 1.0
    elif kind == 8:
        A[row, ic(0)] = 1.0
        r[row] = end0 / 2
        A[row + 1, ic(n - 1)] = 1.0
        r[row + 1] = end1 / 2
    else:
        # 2 h0 c0 + h0 c1 = 3 ((a1 - a0)/h0 - end0)
        A[row, ic(0)] = 2 * h[0]
        A[row, ic(1)] = h[0]
        A[row, ia(1)] = -3 / h[0]
        A[row, ia(0)] = 3 / h[0]
        r[row] = -3 * end0
        # h c_n-2 + 2 h c_n-1 = 3 (end1 - (a_n-1 - a_n-2)/h)
        hl = h[n - 2]
        A[row + 1, ic(n - 2)] = hl
        A[row + 1, ic(n - 1)] = 2 * hl
        A[row + 1, ia(n - 1)] = 3 / hl
        A[row + 1, ia(n - 2)] = -3 / hl
        r[row + 1] = 3 * end1
    sol = np.linalg.solve(A, r)
    return sol[:n], sol[n:]


def smoothing_variational(x, y, w, bc):
    """Knot values minimising sum w (y - a)^2 + integral f''^2 over splines with these ends."""
    n = len(x)
    gx, gw = np.polynomial.legendre.leggauss(3)
    pts, wts = [], []
    for i in range(n - 1):
        lo, hi = x[i], x[i + 1]
        pts.extend((hi - lo) / 2 * gx + (hi + lo) / 2)
        wts.extend((hi - lo) / 2 * gw)
    pts, wts = np.array(pts), np.array(wts)

    def second(vals, ends):
        if bc == "natural":
            cs = CubicSpline(x, vals, bc_type="natural")
        else:
            cs = CubicSpline(x, vals, bc_type=((1, ends[0]), (1, ends[1])))
        return cs(pts, 2)

    ends = bc if bc != "natural" else (0, 0)
    G = np.column_stack([second(np.eye(n)[j], (0, 0)) for j in range(n)])
    g0 = second(np.zeros(n), ends) if bc != "natural" else np.zeros(len(pts))
    M = np.diag(w) + G.T @ (wts[:, None] * G)
    rhs = w * y - G.T @ (wts * g0)
    return np.linalg.solve(M, rhs)


def road_weights(n, factor):
    if abs(factor - 1) <= 1e-9 or factor > 1.000000001:
        inner = 1e-9
    elif abs(factor) < 1e-9:
        inner = 1e9
    else:
        inner = 1e-9 * factor ** -9
    w = np.full(n, inner)
    w[0] = w[-1] = 1e8
    return w


def eval_points(x, count):
    pts = list(x) + list(rng.uniform(0, x[-1], count))
    return sorted(pts)


def ppoly_eval(rows, x, xv):
    i = min(max(np.searchsorted(x, xv, side="right") - 1, 0), len(x) - 2)
    a, b, c, d = rows[i]
    t = xv - x[i]
    return a + t * (b + t * (c + t * d)), b + t * (2 * c + 3 * d * t)


def datasets():
    out = []
    out.append(("three", np.array([0.0, 1.5, 4.0]), np.array([1.0, -2.0, 0.5])))
    out.append(("four_uneven", np.array([0.0, 0.1, 2.0, 2.3]), np.array([0.0, 0.3, -1.0, 4.0])))
    x = np.concatenate([[0.0], np.cumsum(rng.uniform(0.2, 3.0, 11))])
    out.append(("twelve", x, np.sin(0.7 * x) + rng.normal(0, 0.1, len(x))))
    x = np.concatenate([[0.0], np.cumsum(rng.uniform(0.5, 8.0, 39))])
    out.append(("forty", x, 20 * np.cos(0.05 * x) + rng.normal(0, 0.5, len(x))))
    return out


def write_spline(f, name, kind, x, y, w, end0, end1, rows):
    n = len(x)
    f.write(f"spline {name} {kind} {n} {fmt(end0)} {fmt(end1)}\n")
    f.write("x " + " ".join(fmt(v) for v in x) + "\n")
    f.write("y " + " ".join(fmt(v) for v in y) + "\n")
    if w is None:
        f.write("w -\n")
    else:
        f.write("w " + " ".join(fmt(v) for v in w) + "\n")
    for r in rows:
        f.write("row " + " ".join(fmt(v) for v in r) + "\n")
    for xv in eval_points(x, 25):
        yv, dy = ppoly_eval(rows, x, xv)
        f.write(f"ev {fmt(xv)} {fmt(yv)} {fmt(dy)}\n")
    f.write("end\n")


def write_splines():
    path = os.path.join(DATA, "spline_oracle.txt")
    with open(path, "w") as f:
        f.write("# Cubic splines y(x): written by oracle_spline.py, do not edit.\n")
        f.write("# spline name type n end0 end1 / x / y / w / row a b c d (n-1) / ev x y dy / end\n")
        for name, x, y in datasets():
            cs = CubicSpline(x, y, bc_type="natural")
            write_spline(f, name + "_natural", 0, x, y, None, 0.0, 0.0, rows_from_ppoly(cs))

            s0, s1 = rng.uniform(-2, 2, 2)
            cs = CubicSpline(x, y, bc_type=((1, s0), (1, s1)))
            write_spline(f, name + "_slopes", 2, x, y, None, s0, s1, rows_from_ppoly(cs))

            n = len(x)
            if n < 5:
                continue
            for label, w in (("f010", road_weights(n, 0.1)), ("f020", road_weights(n, 0.2)),
                             ("f005", road_weights(n, 0.05)),
                             ("wvar", rng.uniform(0.3, 3.0, n))):
                a, c = smoothing_dense(x, y, w, 6, 0, 0)
                av = smoothing_variational(x, y, w, "natural")
                assert np.allclose(a, av, rtol=1e-7, atol=1e-7 * np.abs(y).max()), (name, label)
                ss = make_smoothing_spline(x, y, w=w, lam=1.0)
                assert np.allclose(ss(x), a, rtol=1e-6, atol=1e-6 * np.abs(y).max()), (name, label)
                write_spline(f, f"{name}_smooth6_{label}", 6, x, y, w, 0.0, 0.0, rows_from_ac(x, a, c))

                e0, e1 = rng.uniform(-1, 1, 2)
                a, c = smoothing_dense(x, y, w, 7, e0, e1)
                av = smoothing_variational(x, y, w, (e0, e1))
                assert np.allclose(a, av, rtol=1e-7, atol=1e-7 * np.abs(y).max()), (name, label)
                write_spline(f, f"{name}_smooth7_{label}", 7, x, y, w, e0, e1, rows_from_ac(x, a, c))

                e0, e1 = rng.uniform(-0.5, 0.5, 2)
                a, c = smoothing_dense(x, y, w, 8, e0, e1)
                write_spline(f, f"{name}_smooth8_{label}", 8, x, y, w, e0, e1, rows_from_ac(x, a, c))


def write_geom():
    path = os.path.join(DATA, "geom_oracle.txt")
    with open(path, "w") as f:
        f.write("# Geometry helpers: written by oracle_spline.py, do not edit.\n")
        f.write("# polyfit degree n / p x y (n) / coef c0..cm\n")
        f.write("# cubic c0 c1 c2 c3 count r... (distinct real roots, ascending)\n")
        f.write("# hermite P0x P0y P1x P1y T0x T0y T1x T1y arclength (unit tangents scaled by the chord)\n")
        for degree, n, lo, hi in ((3, 7, 0.0, 5.0), (4, 30, -3.0, 40.0), (2, 12, 100.0, 101.0),
                                  (4, 200, 0.0, 1.0), (1, 2, 2.0, 3.0)):
            xs = np.sort(rng.uniform(lo, hi, n))
            ys = 2 + 0.5 * xs - 0.1 * xs ** 2 + rng.normal(0, 0.3, n)
            coef = np.polynomial.polynomial.polyfit(xs, ys, degree)
            f.write(f"polyfit {degree} {n}\n")
            for xv, yv in zip(xs, ys):
                f.write(f"p {fmt(xv)} {fmt(yv)}\n")
            f.write("coef " + " ".join(fmt(v) for v in coef) + "\n")

        X = sympy.Symbol("X")
        cubics = [
            (-6, 11, -6, 1),
            (sympy.Rational(3, 2), -4, sympy.Rational(1, 2), 2),
            (1, 1, 0, 1),
            (-5, 0, 0, sympy.Rational(1, 10)),
            (7, -3, sympy.Rational(-5, 4), 3),
            (sympy.Rational(-1, 1000), 0, 0, 1),
            (sympy.Rational(1, 100000), 0, 0, 1),
            (100, -1, -20, sympy.Rational(1, 5)),
        ]
        for c in cubics:
            poly = c[0] + c[1] * X + c[2] * X ** 2 + c[3] * X ** 3
            roots = sorted(set(float(r) for r in sympy.real_roots(sympy.Poly(poly, X))))
            f.write("cubic " + " ".join(fmt(sympy.Rational(v)) for v in c) + f" {len(roots)} "
                    + " ".join(fmt(r) for r in roots) + "\n")

        for P0, P1, a0, a1 in (((0.0, 0.0), (10.0, 10.0), 0.0, np.pi / 2),
                               ((3.0, -2.0), (40.0, 5.0), 0.3, -0.4),
                               ((0.0, 0.0), (300.0, 20.0), 0.1, 0.2),
                               ((1.0, 1.0), (2.5, 1.2), 1.0, -1.0)):
            T0 = np.array([np.cos(a0), np.sin(a0)])
            T1 = np.array([np.cos(a1), np.sin(a1)])
            r = np.hypot(P1[0] - P0[0], P1[1] - P0[1])
            m0, m1 = T0 * r, T1 * r
            p0, p1 = np.array(P0), np.array(P1)
            # derivative of the Hermite cubic on [0, 1]
            def speed(u):
                d = ((6 * u * u - 6 * u) * p0 + (3 * u * u - 4 * u + 1) * m0
                     + (-6 * u * u + 6 * u) * p1 + (3 * u * u - 2 * u) * m1)
                return np.hypot(d[0], d[1])
            L = quad(speed, 0, 1, epsabs=1e-13, epsrel=1e-13, limit=200)[0]
            f.write("hermite " + " ".join(fmt(v) for v in (*P0, *P1, *T0, *T1, L)) + "\n")


if __name__ == "__main__":
    os.makedirs(DATA, exist_ok=True)
    write_splines()
    write_geom()

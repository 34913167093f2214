#!/usr/bin/python3
"""Reference values for the road's parametric splines, computed independently.

Writes tests/data/pspline_oracle.txt, which RoadPSplineTest reads. CI does not run this script:
its output is committed.

Regenerate (Debian packages python3-numpy, python3-scipy):
    /usr/bin/python3 road/core/tests/oracle_pspline.py

How the values are made:
- Parameters: cumulative chord lengths; for the corrected modes each chord times the mean of
  phi/sin(phi) at its two ends, phi the angle between the neighbouring chord and the sum of
  both chords, taken here as atan2(|a x b|, a.b). The chords before the first and after the
  last point are reflections (Householder form) of the neighbouring chord about the end chord,
  or, for a closed plane list, the chords across the closing point.
- Coordinate splines: scipy.interpolate.CubicSpline over the parameters (natural, or clamped
  to the unit end directions).
- Arc-length parameters: each interval's length measured by a polyline of trunc(4*span) chords
  along the fitted curve; evaluation maps the new parameter linearly back onto the old one.
  The true arc length (scipy.integrate.quad of the speed) is written alongside as a loose check.
Format: "case name dim type mode", "p" point rows, "dir0"/"dir1" ("-" for none), "s" the
parameter values, "ev s point tangent" rows, "arc" true arc lengths, "end".
"""
import math
import os

import numpy as np
from scipy.integrate import quad
from scipy.interpolate import CubicSpline

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")


def fmt(v):
    return repr(float(v))


def angle_factor(a, b, plane):
    cr = np.linalg.norm(np.cross(np.append(a, 0)[:3] if len(a) == 2 else a,
                                 np.append(b, 0)[:3] if len(b) == 2 else b))
    phi = math.atan2(cr, float(np.dot(a, b)))
    if abs(math.sin(phi)) < 1e-12:
        return 1.0
    return phi / math.sin(phi)


def reflect(axis, v):
    u = axis / np.linalg.norm(axis)
    H = 2 * np.outer(u, u) - np.eye(len(u))
    return H @ v


def params(P, mode, plane):
    d = np.diff(P, axis=0)
    if mode not in (1, 3):
        return np.concatenate([[0.0], np.cumsum(np.linalg.norm(d, axis=1))])
    n = len(P)
    closed = plane and np.allclose(P[0], P[-1], atol=1e-9, rtol=0)
    if closed:
        before, after = d[-1], d[0]
    else:
        before, after = reflect(d[0], d[1]), reflect(d[-1], d[-2])
    ext = np.vstack([before, d, after])
    lens = []
    for i in range(n - 1):
        prev, cur, nxt = ext[i], ext[i + 1], ext[i + 2]
        fs = angle_factor(prev, prev + cur, plane)
        fe = angle_factor(nxt, cur + nxt, plane)
        lens.append(np.linalg.norm(cur) * (fs + fe) / 2)
    return np.concatenate([[0.0], np.cumsum(lens)])


def unit(v):
    return None if v is None else np.asarray(v, float) / np.linalg.norm(v)


def fit(P, s, typ, d0, d1):
    if typ == 0:
        return [CubicSpline(s, P[:, k], bc_type="natural") for k in range(P.shape[1])]
    e0 = unit(d0) if d0 is not None else np.zeros(P.shape[1])
    e1 = unit(d1) if d1 is not None else np.zeros(P.shape[1])
    return [CubicSpline(s, P[:, k], bc_type=((1, e0[k]), (1, e1[k]))) for k in range(P.shape[1])]


def curve(cs, u, nu=0):
    return np.array([c(u, nu) for c in cs])


def arc_reparam(cs, s):
    """New parameter values by polylines of trunc(4*span) chords; also the true lengths."""
    new = [0.0]
    true = [0.0]
    for i in range(len(s) - 1):
        l = s[i + 1] - s[i]
        N = int(4 * l)
        if N == 0:
            m = l
        else:
            u = s[i] + np.arange(N + 1) * l / N
            pts = np.array([curve(cs, v) for v in u])
            m = float(np.sum(np.linalg.norm(np.diff(pts, axis=0), axis=1)))
        new.append(new[-1] + m)
        L, _ = quad(lambda v: np.linalg.norm(curve(cs, v, 1)), s[i], s[i + 1], epsabs=1e-13)
        true.append(true[-1] + L)
    return np.array(new), np.array(true)


def write_case(f, name, P, typ, mode, d0=None, d1=None):
    P = np.asarray(P, float)
    dim = P.shape[1]
    plane = dim == 2
    base = P[:, :2] if (not plane and mode in (2, 3)) else P
    s = params(base, mode, plane)
    cs = fit(P, s, typ, d0, d1)
    f.write(f"case {name} {dim} {typ} {mode}\n")
    for p in P:
        f.write("p " + " ".join(fmt(v) for v in p) + "\n")
    for key, d in (("dir0", d0), ("dir1", d1)):
        f.write(key + " " + ("-" if d is None else " ".join(fmt(v) for v in d)) + "\n")
    snew = s
    if mode in (4, 5):
        snew, true = arc_reparam(cs, s)
        f.write("arc " + " ".join(fmt(v) for v in true) + "\n")
    f.write("s " + " ".join(fmt(v) for v in snew) + "\n")

    def old_param(sv):
        i = min(np.searchsorted(snew, sv, side="right") - 1, len(s) - 2)
        i = max(i, 0)
        span_new = snew[i + 1] - snew[i]
        return s[i] + (sv - snew[i]) * (s[i + 1] - s[i]) / span_new

    length = snew[-1]
    for sv in [0.0, 0.173 * length, 0.5 * length, 0.81 * length, length] + list(snew[1:-1]):
        u = old_param(sv)
        # The plane evaluation takes its tangent 1e-5 (new parameter) inside at the ends.
        ud = u
        if plane and abs(sv - length) <= 1e-9:
            ud = old_param(sv - 1e-5)
        elif plane and abs(sv) < 1e-9:
            ud = old_param(1e-5)
        p = curve(cs, u)
        t = curve(cs, ud, 1)
        t = t / np.linalg.norm(t)
        f.write("ev " + fmt(sv) + " " + " ".join(fmt(v) for v in p) + " "
                + " ".join(fmt(v) for v in t) + "\n")
    f.write("end\n")


def main():
    os.makedirs(DATA, exist_ok=True)
    rng = np.random.default_rng(20261217)
    wiggle = np.array([[0, 0], [12, 3], [25, 11], [31, 26], [44, 30], [60, 28], [71, 15]], float)
    closed = np.array([[0, 0], [20, -2], [35, 10], [30, 28], [10, 30], [-5, 15], [0, 0]], float)
    irregular = np.cumsum(rng.uniform(0.3, 9.0, size=(9, 2)), axis=0)
    straight_x = np.array([0, 0.2, 1.7, 5, 5.1, 12.0])
    straight = np.column_stack([3 + 0.6 * straight_x, -1 + 0.8 * straight_x])
    helix = np.array([[10 * math.cos(a), 10 * math.sin(a), 1.5 * a]
                      for a in np.linspace(0, 3, 8)])
    with open(os.path.join(DATA, "pspline_oracle.txt"), "w") as f:
        f.write("# Generated by road/core/tests/oracle_pspline.py; do not edit.\n")
        write_case(f, "natural_chords", wiggle, 0, 0)
        write_case(f, "clamped_chords", wiggle, 2, 0, [1.0, 0.1], [0.5, -1.0])
        write_case(f, "clamped_no_dirs", irregular, 2, 2)
        write_case(f, "natural_corrected", wiggle, 0, 1)
        write_case(f, "clamped_corrected_irregular", irregular, 2, 3, [2.0, 1.0], [0.0, 3.0])
        write_case(f, "closed_corrected", closed, 2, 1, [1.0, 0.0], [1.0, 0.0])
        write_case(f, "arclength", wiggle, 2, 4, [1.0, 0.2], [0.3, -1.0])
        write_case(f, "arclength_irregular", irregular, 0, 5)
        write_case(f, "arclength_straight", straight, 2, 4, [0.6, 0.8], [0.6, 0.8])
        write_case(f, "space_chords", helix, 2, 0, [0.0, 1.0, 0.15], [-1.0, 0.1, 0.2])
        write_case(f, "space_plane_chords", helix, 0, 2)
        write_case(f, "space_corrected", helix, 2, 3, [0.0, 1.0, 0.15], [-0.5, 0.5, 0.3])
        write_case(f, "space_corrected_3d", helix, 0, 1)
        write_case(f, "space_arclength", helix, 2, 4, [0.0, 1.0, 0.15], [-1.0, 0.1, 0.2])


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reference values for the driver course lookups, computed from their defining equations.

A hand-made spline record (per point i the cubic a + b t + c t^2 + d t^3, t = s - s_i, valid from
s_i on, float32 coefficients, the last cubic continued beyond the course) is evaluated for the
position, the unit left normal, the curvature and the angle; the s of a point beside the course
is found from the tangent at s0. The 3-D corrections use a height profile one point a metre (a
5 % grade, a crest of radius 200 m) and a lateral-inclination profile; the gradient and the
second derivative of the height come from the segment slopes of the points within 1.5 wheel
bases of s. Then the position prediction and the intersection of two segment lines.

Written to data/course_oracle.txt, one case a line: a keyword, then numbers (inputs, then
results). Run: /usr/bin/python3 driver/tests/oracle_course.py
"""
import math
import os

import numpy as np

G = 9.81
F = np.float32


def f32(v):
    return float(F(v))


# ---- the spline record ----
S = [f32(v) for v in (0.0, 10.0, 20.0, 35.0, 50.0, 60.0)]
rng = np.random.default_rng(117)
COEF = []
for i in range(len(S)):
    ax, ay = f32(8 * i + rng.normal()), f32(3 * i + rng.normal())
    bx, by = f32(0.8 + 0.1 * rng.normal()), f32(0.5 + 0.1 * rng.normal())
    cx, cy = f32(0.004 * rng.normal()), f32(0.004 * rng.normal())
    dx, dy = f32(1e-4 * rng.normal()), f32(1e-4 * rng.normal())
    COEF.append((ax, bx, cx, dx, ay, by, cy, dy))
SMAX = S[-1]


def interval(s):
    """The largest i with S[i] <= s (s compared as a float32), 0 before the first point."""
    sf = f32(s)
    i = 0
    for k, sk in enumerate(S):
        if sk <= sf:
            i = k
    return i


def cubic(i, s):
    ax, bx, cx, dx, ay, by, cy, dy = COEF[i]
    t = s - S[i]
    x = ax + bx * t + cx * t * t + dx * t ** 3
    y = ay + by * t + cy * t * t + dy * t ** 3
    xs = bx + 2 * cx * t + 3 * dx * t * t
    ys = by + 2 * cy * t + 3 * dy * t * t
    xss = 2 * cx + 6 * dx * t
    yss = 2 * cy + 6 * dy * t
    return x, y, xs, ys, xss, yss


def lane_offset(lane):
    width, nshift, shift, side, ovt, offs = lane
    if ovt == 2:
        c, d = 0.0, width
    elif ovt == 12:
        c, d = width, 0.0
    else:
        c = shift
        d = 0.0 if (ovt < 3 or ovt == 4) else width
    return (nshift * width + d + c) * side + offs


def pos(s, lane):
    i = interval(s)
    x, y, xs, ys, _, _ = cubic(i, s)
    L = max(1e-10, math.hypot(xs, ys))
    nx, ny = -ys / L, xs / L
    o = lane_offset(lane)
    if abs(o) > 0.001:
        x += nx * o
        y += ny * o
    return x, y, nx, ny, i


def curv(s):
    if s > SMAX:
        return 0.0
    i = interval(s)
    _, _, xs, ys, xss, yss = cubic(i, s)
    v = math.hypot(xs, ys)
    return 0.0 if v <= 1e-20 else (xs * yss - ys * xss) / v ** 3


def ang(s, i):
    _, _, xs, ys, _, _ = cubic(i, s)
    return math.atan2(ys, xs)


def get_s(xp, yp, s0, xc, yc, i):
    _, _, xs, ys, _, _ = cubic(i, s0)
    L = max(1e-10, math.hypot(xs, ys))
    tx, ty = xs / L, ys / L
    ds = (xp - xc) * tx + (yp - yc) * ty
    t = tx * (yp - yc) - ty * (xp - xc)
    return s0 + ds, ds, t


# ---- height and inclination profiles ----
def profile_derivatives(zs, zv, s, reach):
    """Gradient and second derivative of a point profile at s from the segments of the points
    within reach of s (at least the segments beside the interval)."""
    idx = [k for k in range(len(zs)) if abs(zs[k] - s) < reach]
    i = max(k for k in range(len(zs)) if zs[k] <= s)
    lo, hi = min(idx + [i - 1]), max(idx + [i + 1])
    slopes = [(zv[k + 1] - zv[k]) / (zs[k + 1] - zs[k]) for k in range(lo, hi)]
    g = sum(slopes) / len(slopes)
    changes = [(slopes[k] - slopes[k - 1]) / (0.5 * ((zs[lo + k + 1] - zs[lo + k]) + (zs[lo + k] - zs[lo + k - 1])))
               for k in range(1, len(slopes))]
    kk = sum(changes) / len(changes) if changes else 0.0
    return g, kk


def vertical(zs, zv, s, reach):
    g, k = profile_derivatives(zs, zv, s, reach)
    q = math.sqrt(1 + g * g)
    kv = k / q ** 3
    if abs(kv) <= 1e-4:
        R = 1e10
    elif abs(kv) <= 1:
        R = -1 / kv
    else:
        R = -1.0 if kv > 0 else 1.0
    return g, q, R


def slope_corr(zs, zv, s, v, a, reach):
    g, q, R = vertical(zs, zv, s, reach)
    ag = G * g / q
    a = a - ag if (a > 0 and a > ag) or (a < 0 and a < ag) else 0.0
    return a * max(0.0, 1 - v * v / (R * G))


def crest_limit(zs, zv, s, ay, v, c, reach):
    g, q, R = vertical(zs, zv, s, reach)
    vin = v
    vlim = 0.95 * (1 - c) * math.sqrt(G * R) - 2 if R > 0 else (1 + (1 - c) * vin * vin / (G * abs(R))) * vin
    v = min(v, vlim)
    if 0 < R < 10000:
        vm = v
        h = 0.025 * vm * vm
        q2 = 1.05 * (1 + c) / (G * R)
        w = vm * vm - h
        while w > 0 and 1 - q2 * w >= 0 and (1 - q2 * w) * vin * vin <= w:
            w -= h
        if w >= 0 and math.sqrt(w) < v:
            v = math.sqrt(w)
    v *= math.sqrt(1 / q)
    if v < 10 / 3.6:
        return ay, vin
    return ay * (v / vin) ** 2, v


def eff_angle(tanphi, direction, c):
    phi = math.atan(tanphi)
    return abs(phi) * (1 - c) if direction * phi <= 0 else -abs(phi) * (1 + c)


def lat_inc(tanphi, direction, a, c):
    pe = eff_angle(tanphi, direction, c)
    mu = a / G
    r = G * (math.cos(pe) * mu + math.sin(pe)) / max(0.01, math.cos(pe) - math.sin(pe) * mu)
    return r if r >= 0 else 0.1


def lat_inc_flat(tanphi, direction, a, c):
    pe = eff_angle(tanphi, direction, c)
    a = abs(a)
    return G * (math.cos(pe) * a - G * math.sin(pe)) / max(0.01, math.sin(pe) * a + G * math.cos(pe))


def predict(tp, vx, vy, ax, ay, vabs, xv, yv, yaw):
    b = vx * tp + ax * tp * tp / 2
    c = vy * tp + ay * tp * tp / 2
    if vabs < 2.5:
        c = c * vabs / 2.5
        b = b * vabs / 2.5 + (2.5 - vabs)
    return xv + math.cos(yaw) * b - math.sin(yaw) * c, yv + math.sin(yaw) * b + math.cos(yaw) * c


def cut_point(A0, A1, B0, B1):
    ax, ay = A1[0] - A0[0], A1[1] - A0[1]
    la = math.hypot(ax, ay)
    ux, uy = ax / la, ay / la

    def along(P):
        return (P[0] - A0[0]) * ux + (P[1] - A0[1]) * uy

    def lat(P):
        return ux * (P[1] - A0[1]) - uy * (P[0] - A0[0])

    r, o = along(B0), lat(B0)
    t, u = along(B1) - r, lat(B1) - o
    if abs(t) < 1e-10:
        C = (A0[0] + r * ux, A0[1] + r * uy)
    elif abs(u / t) < 1e-10:
        C = ((A0[0] + A1[0]) / 2, (A0[1] + A1[1]) / 2)
    else:
        tau = -(o - r * (u / t)) / (u / t)
        C = (A0[0] + tau * ux, A0[1] + tau * uy)
    g = 1 if u > 0 else (-1 if u < 0 else 0)
    e = 0 if (u > 0 and o > 0) or (u < 0 and o < 0) else 1
    return C[0], C[1], g, e


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "course_oracle.txt")
    lines = ["# driver course lookups: keyword, inputs, results (see oracle_course.py)"]

    def w(*vals):
        lines.append(" ".join(v if isinstance(v, str) else repr(float(v)) for v in vals))

    for i, s in enumerate(S):
        w("knot", s, *COEF[i])
    no_lane = (0.0, 0, 0.0, 0, 0, 0.0)
    lanes = [no_lane, (3.5, 1, 0.5, 1, 0, 0.0), (3.5, 0, 0.0, -1, 12, 0.2), (3.0, 2, 1.0, 1, 2, 0.0)]
    for s in (-5.0, 0.0, 7.3, 10.0, 19.999, 34.2, 49.5, 60.0, 71.25):
        for k, lane in enumerate(lanes):
            if k > 0 and s not in (7.3, 49.5):
                continue
            x, y, nx, ny, i = pos(s, lane)
            w("pos", s, *lane, x, y, nx, ny, i)
        w("curv", s, curv(s))
        i = interval(s)
        w("ang", s, i, ang(s, i))
    for xp, yp, s0 in ((30.0, 20.0, 32.0), (5.0, -3.0, 4.0), (44.0, 10.0, 58.0)):
        i = interval(s0)
        xc, yc, _, _, _ = pos(s0, no_lane)
        w("gets", xp, yp, s0, xc, yc, i, *get_s(xp, yp, s0, xc, yc, i))

    reach = 1.5 * 2.0   # wheel base below 2 m counts as 2 m
    grade_s = [float(k) for k in range(201)]
    grade_z = [f32(0.05 * k) for k in range(201)]
    crest_s = grade_s
    crest_z = [f32(-(k - 100.0) ** 2 / 400) for k in range(201)]
    for a in (2.0, -2.0, 0.3):
        w("slope", 100.0, 10.0, a, slope_corr(grade_s, [float(v) for v in grade_z], 100.0, 10.0, a, reach))
    for v in (30.0, 20.0):
        ay, vo = crest_limit(crest_s, [float(z) for z in crest_z], 100.0, 5.0, v, 0.0, reach)
        w("crest", 100.0, 5.0, v, 0.0, ay, vo)
    ay, vo = crest_limit(crest_s, [float(z) for z in crest_z], 100.0, 5.0, 30.0, 0.3, reach)
    w("crest", 100.0, 5.0, 30.0, 0.3, ay, vo)
    w("slopecrest", 100.0, 25.0, 3.0, slope_corr(crest_s, [float(z) for z in crest_z], 100.0, 25.0, 3.0, reach))
    for tanphi, direction, a in ((0.05, 0.01, 4.0), (0.05, -0.01, 4.0), (0.5, 0.01, 4.0), (0.0, 0.01, 4.0)):
        tf = f32(tanphi)   # the profile holds floats
        r = lat_inc(tf, direction, a, 0.0)
        w("latinc", tanphi, direction, a, r, lat_inc_flat(tf, direction, r, 0.0), math.atan(tf))
    for args in ((0.5, 20.0, 0.5, 1.0, -0.3, 20.0, 100.0, -50.0, 0.7), (1.0, 1.0, 0.2, 0.5, 0.1, 1.0, 3.0, 4.0, -2.0),
                 (0.8, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 3.0)):
        w("predict", *args, *predict(*args))
    for A0, A1, B0, B1 in (((0, 0), (10, 0), (5, -5), (5, 5)), ((0, 0), (10, 0), (0, 1), (10, 1)),
                           ((1, 2), (7, 5), (9, -3), (4, 8)), ((0, 0), (3, 4), (6, 1), (2, -2))):
        w("cut", *A0, *A1, *B0, *B1, *cut_point(A0, A1, B0, B1))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

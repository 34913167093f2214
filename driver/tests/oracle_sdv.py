#!/usr/bin/python3
"""Reference grid of the driver's speed profile, computed from the generation's defining steps.

Input: data/sdv_curv.txt, the curvature of the course each metre (s k, s from -6 m to 6 m
beyond the grid), written by the C++ test of the arc course (straight 200 m, radius 100 m over
90 degrees, straight 300 m). Vehicle: the flat acceleration map of 2, -4 and 4 m/s^2 (every
characteristic constant), GG exponent 1 at every speed, cruising speed 100 km/h, no height
profile (no slope or crest correction), no road speeds or limits, no lap driving.

Steps: grid length, start index, start point, curve limits with the look-ahead and look-behind
of one second (at most 5 m), moving average, forward pass (acceleration) and backward pass
(braking) with the achievable acceleration on the GG diagram (the shaping of the exponent near
both ends of the diagram) and the time to cover one metre, and the head. The grid arrays are
32-bit floats: every stored value is rounded to float32.

Written to data/sdv_oracle.txt: "iBegin <i>", then "<i> <v> <ax>" per grid point.
Run: /usr/bin/python3 driver/tests/oracle_sdv.py
Another course: oracle_sdv.py <curvature file> <cruising speed km/h> <output file>, the
curvature file in the same form (s k each metre from -6 m to 5 m beyond the grid).
"""
import math
import os
import sys

import numpy as np

F = np.float32
HERE = os.path.dirname(os.path.abspath(__file__))

AX_ACC, AX_BRAKE, AY_MAX = 2.0, -4.0, 4.0
CRUISE = 100 / 3.6
GG_EXP = 1.0


def f32(v):
    return float(F(v))


def read_curv(path=os.path.join(HERE, "data", "sdv_curv.txt")):
    k = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            s, c = line.split()
            k[int(float(s))] = float(c)
    return k


K = read_curv()
S_MAX = max(K) - 6 - 1.5 + 1  # nGrid = trunc(sMax + 1.5); the file runs to nGrid + 5


def kappa(s):
    """Curvature at s: the given metre values, linear in between."""
    i = math.floor(s)
    if i == s:
        return K[i]
    return K[i] + (K[i + 1] - K[i]) * (s - i)


def time_to_dist(d, v, a):
    if abs(a) <= 1e-10:
        return d / max(v, 0.1)
    p = v / a
    D = 2 * d / a + p * p
    if D <= 1e-20:
        return d / max(v, 0.1)
    r = math.sqrt(D)
    t1, t2 = r - p, -p - r
    return min(t1, t2) if t2 > 0 else t1


def limits(v, ay, aymax, h):
    """Achievable longitudinal acceleration h * q on the GG diagram (no slope, no race driver)."""
    n = GG_EXP
    r = abs(ay / aymax)
    if r > 1:
        r = 1
        if n >= 1:
            n = 1
    else:
        if n < 1.9 and r < 0.25:
            g = min(1.0, (0.25 - r) * 4)
            w = 2 if (0.25 - r) * 4 > 1 else 1 - math.cos(math.pi * g)
            n += (1.9 - n) * 0.5 * w
        if n >= 1 and r > 0.75:
            g = (r - 0.75) * 4
            n = 1 if g > 1 else n * (1 - g * g) + g * g
    q = (1 - r ** n) ** (1 / n)
    if n < 1 and abs(q) < 0.1:
        k = min(1.0, (0.1 - abs(q)) / 0.1)
        l = (1 - n) * 0.5
        if k < l:
            q += k * k * 0.1
        else:
            o = (1 - ((1 - l) * 0.1) ** n) ** (1 / n)
            o = min(max(o, 0.9), 0.9999999999)
            q = (l * l + 1 - l) * 0.1
            if r >= o:
                q *= 1 - (r - o) / (1 - o)
        if abs(q) < 1e-10:
            q = 1e-10
    return h * q


def same_side_max(ke, kx):
    return kx if abs(kx) > abs(ke) and ke * kx > 0 else ke


def grid():
    n = max(10, int(S_MAX + 1.5))
    v = [0.0] * n
    ax = [0.0] * n
    ay = [0.0] * n
    ay_lim = [0.0] * n
    # start index
    m = min(n, 50)
    kbar = sum(abs(kappa(u)) for u in range(1, m)) / (m - 1)
    i_begin = 0
    if kbar > 0.001:
        c = 0
        for u in range(1, m):
            c = c + 1 if abs(abs(kappa(u)) - kbar) / kbar < 0.1 else 0
            if c > 5:
                i_begin = u
                break
    s0 = i_begin
    # start point
    ax[i_begin] = 0.0
    k0 = max(abs(kappa(s0)), 1e-6)
    ay_lim[i_begin] = f32(AY_MAX)
    v[i_begin] = f32(min(math.sqrt(AY_MAX / k0), CRUISE))
    # curve limits
    for i in range(i_begin + 1, n):
        ax[i] = 0.0
        d = min(v[i - 1], 5.0)
        ke = kappa(i)
        ke = same_side_max(ke, kappa(i + d))
        ke = same_side_max(ke, kappa(i - d))
        vi = math.sqrt(AY_MAX / max(abs(ke), 1e-6))
        ay_lim[i] = f32(AY_MAX)
        v[i] = f32(max(min(vi, CRUISE), 0.1))
    i_end = n - 1
    ax[i_end] = ax[i_end - 1]
    # moving average (half width 0.025 v, centred, inside the grid)
    mean = [0.0] * n
    for i in range(i_begin + 1, i_end + 1):
        w = 0 if v[i] < 4 else int(0.025 * v[i])
        r = min(w, i - i_begin, i_end - i)
        mean[i] = f32(sum(v[i - r:i + r + 1]) / (2 * r + 1))
    ay[i_begin] = f32(kappa(s0) * v[i_begin] ** 2)
    for i in range(i_begin + 1, i_end + 1):
        v[i] = mean[i]
        ax[i - 1] = f32(0.5 * (v[i] + v[i - 1]) * (v[i] - v[i - 1]))
        ay[i] = f32(kappa(i) * v[i] ** 2)
    ax[i_end] = ax[i_end - 1]
    # forward pass
    c, vc, ayc = i_begin, v[i_begin], ay[i_begin]
    while True:
        a = limits(vc, ayc, ay_lim[c], AX_ACC)
        t = c + 1
        if t > i_end:
            break
        vn = vc + a * time_to_dist(1.0, vc, a)
        ke = same_side_max(kappa(t), kappa(t - min(vn, 5.0)))
        if vn > v[t] + 1e-10:
            c, vc, ayc = t, v[t], ay[t]
            continue
        v[t] = f32(vn)
        ax[c] = f32(a)
        ay[t] = f32(vn * vn * ke)
        c, vc, ayc = t, vn, ay[t]
    # backward pass: the lateral values and the comparison belong to the point one metre back
    if i_begin <= i_end - 1:
        c, vc, ayc = i_end, v[i_end], ay[i_end - 1]
        while True:
            a = limits(vc, ayc, ay_lim[c - 1], AX_BRAKE)
            t = c - 1
            if t <= i_begin:
                break
            vn = vc - a * time_to_dist(1.0, vc, -a)
            ke = same_side_max(kappa(t), kappa(t + min(vn, 5.0)))
            ayn = vn * vn * ke
            if vn > v[t - 1] + 1e-10:
                c, vc, ayc = t, v[t], ay[t - 1]
                continue
            v[t] = f32(vn)
            ax[t] = f32(a)
            ay[t - 1] = f32(ayn)
            c, vc, ayc = t, vn, ayn
    # head
    head = v[min(i_begin + 1, i_end)]
    for i in range(0, i_begin + 1):
        v[i] = head
        ax[i] = 0.0
    return i_begin, v, ax


def main():
    global K, S_MAX, CRUISE
    out = os.path.join(HERE, "data", "sdv_oracle.txt")
    if len(sys.argv) == 4:
        K = read_curv(sys.argv[1])
        S_MAX = max(K) - 6 - 1.5 + 1
        CRUISE = float(sys.argv[2]) / 3.6
        out = sys.argv[3]
    i_begin, v, ax = grid()
    with open(out, "w") as f:
        f.write("# speed-profile grid of the arc course: i v ax (oracle_sdv.py)\n")
        f.write("iBegin %d\n" % i_begin)
        for i, (vi, ai) in enumerate(zip(v, ax)):
            f.write("%d %.9g %.9g\n" % (i, vi, ai))


if __name__ == "__main__":
    main()

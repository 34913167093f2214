#!/usr/bin/env python3
"""Reference values of the radar sensor's physics, written from the equations of the signal
model and the visibility test (not from the C++ code). Writes tests/data/radar_oracle.txt with
one "key value" line per sample; RadarOracleTest.cpp compares the module against it.

Run: python3 sensors/radar/tests/oracle_radar.py
"""
import math
import os

import numpy as np
from scipy.special import erfc

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "radar_oracle.txt")
C0 = 299792458.0
K_B = 1.38064852e-23
FOUR_PI_CUBED = (4 * math.pi) ** 3
THRESHOLD = [0, 0.906194, 1.644976, 2.185124, 2.629741, 3.015733, 3.361178, 3.676487, 3.968284,
             4.241090, 4.498147]


def attenuation(f_ghz, rain, fog):
    a = 0.00136 * f_ghz ** 2 - 0.2325 * f_ghz + 10.255
    if rain >= 1e-9:
        a += (0.013 * f_ghz + 0.1319) * rain ** (0.8787 - 0.002 * f_ghz)
    return a + 800.8 * fog ** -1.43


def noise_power(temp_k, bw, nf):
    return 10 * math.log10(K_B * temp_k * bw) + nf


def power(tp_dbm, lam, gain, rcs, dist, losses, att):
    atm = -att * dist * 0.002
    return (tp_dbm - 30 + 10 * math.log10(lam ** 2 / FOUR_PI_CUBED) + 2 * gain + rcs - losses
            - 40 * math.log10(dist) + atm)


def clutter(lam, r, h, res_d, res_az, tp_dbm, gain_db):
    theta0 = math.asin(lam / 0.004)
    psi = math.asin(min(1.0, h / r))
    sigma0 = 10 ** ((-35 * math.exp(psi * math.log(0.03) / theta0) - 17.5) / 10)
    g = 10 ** (gain_db / 10)
    return 10 * math.log10(lam ** 2 * sigma0 * res_d * res_az * 10 ** (tp_dbm / 10) * g ** 2
                           / (4 * math.pi * r) ** 3)


def prob_detect(idx, snr):
    # the table's float32 value, as the module stores it
    thr = float(np.float32(THRESHOLD[idx]))
    return 0.5 * erfc(thr - math.sqrt(10 ** (snr / 10) / 2))


def aspect_average(value_m2, a_min, a_max, acc, res):
    """Hann-weighted cell sums over the aspect walk, their median (or the mean of the middle two
    of four cells for five or more), in dB."""
    b = a_max - a_min
    step = acc
    if b > math.pi:
        b = 2 * math.pi - b
        step = -acc
    d = int(b / acc) + 1
    n = int(b / res) + 1
    if d // n > 5:
        n = d // 5
    angle = a_min - step
    cells = []
    for c in range(n):
        e = d // n + (1 if c < d % n else 0)
        s = 0.0
        for j in range(1, e + 1):
            angle += step
            if angle < -math.pi:
                angle += 2 * math.pi
            s += (1 - math.cos(2 * math.pi * j / (e + 1))) / 2 * value_m2(angle)
        cells.append(s)
    if n <= 4:
        v = float(np.median(cells))
    else:
        q = sorted(cells[(n - 5) // 2:(n - 5) // 2 + 4])
        v = (q[1] + q[2]) / 2
    return 10 * math.log10(v)


# ---------------- visibility ----------------

def rot_z(yaw):
    c, s = math.cos(yaw), math.sin(yaw)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1.0]])


def visible_box(box, fov_az, rmin, rmax):
    """Sensor at the origin looking along +x. box: (x, y, z, yaw, L, W, H), reference point at the
    rear centre. Returns None (invisible) or (x0, x1, y0, y1) in the object's axes."""
    x, y, z, yaw, L, W, H = box
    R = rot_z(yaw)
    pos = np.array([x, y, z])
    a = fov_az / 2
    n_r = np.array([math.sin(a), math.cos(a), 0])
    n_l = np.array([math.sin(a), -math.cos(a), 0])
    corners = [(0, -W / 2), (0, W / 2), (L, W / 2), (L, -W / 2)]
    foot = [pos + R @ np.array([cx, cy, -H / 2]) for cx, cy in corners]
    # whole box inside: no footprint corner outside a plane or a circle
    def outside(p):
        r = np.linalg.norm(p)
        return (n_r @ p < 0) or (n_l @ p < 0) or r < rmin or r > rmax
    flags = [outside(p) for p in foot]
    if not any(flags):
        return (0.0, L, -W / 2, W / 2)
    poly = list(foot)

    def clip(poly, inside, cut):
        out = []
        made = 0
        for i in range(len(poly)):
            A, B = poly[i], poly[(i + 1) % len(poly)]
            ia, ib = inside(A), inside(B)
            if ia and ib:
                out.append(B)
            elif ia:
                out.append(cut(A, B))
                made += 1
            elif ib:
                out.append(cut(B, A))
                out.append(B)
                made += 1
        return out, made

    def circle(r):
        def cut(K, C):
            d = C - K
            # |K + t d| = r, the root nearest K in [0, 1]
            aa, bb, cc = d @ d, 2 * K @ d, K @ K - r * r
            disc = math.sqrt(max(0.0, bb * bb - 4 * aa * cc))
            t1, t2 = (-bb - disc) / (2 * aa), (-bb + disc) / (2 * aa)
            t = t1 if 0 <= t1 <= 1 else t2
            t = min(max(t, 0.0), 1.0)
            t = max(0.0, t - 0.0001 / math.sqrt(aa))
            return K + t * d
        return cut

    def plane(n):
        def cut(K, C):
            ka, kb = n @ K, n @ C
            t = ka / (ka - kb)
            return K + 0.9999 * t * (C - K)
        return cut

    total = 0
    poly, m = clip(poly, lambda p: np.linalg.norm(p) <= rmax, circle(rmax)); total += m
    poly, m = clip(poly, lambda p: np.linalg.norm(p) >= rmin, circle(rmin)); total += m
    poly, m = clip(poly, lambda p: n_l @ p >= 0, plane(n_l)); total += m
    poly, m = clip(poly, lambda p: n_r @ p >= 0, plane(n_r)); total += m
    if total == 0 or not poly:
        return None
    loc = [R.T @ (p - pos) for p in poly]
    xs = [q[0] for q in loc]
    ys = [q[1] for q in loc]
    return (min(xs), max(xs), min(ys), max(ys))


def main():
    rows = []
    lam = C0 / 76.5e9
    rows.append(("Lambda", lam))
    att = attenuation(76.5, 0, 1000)
    rows.append(("Attenuation", att))
    rows.append(("AttenuationRain10", attenuation(76.5, 10, 1000)))
    rows.append(("Attenuation24", attenuation(24.0, 2.5, 300)))
    np20 = noise_power(293.15, 1e5, 10)
    rows.append(("NoisePower", np20))
    rows.append(("Power46.9", power(10, lam, 25, 10, 46.9, 0, att)))
    rows.append(("Loss25to100", power(10, lam, 25, 10, 25, 0, att) - power(10, lam, 25, 10, 100, 0, att)))
    rows.append(("Clutter46.9", clutter(lam, 46.9, 0.5, 0.5, math.radians(2), 10, 25)))
    # the module keeps the clutter map as floats over 1 m, 1.5 m, ...: 46.9 m lies between the
    # nodes 46.5 and 47
    c0 = float(np.float32(clutter(lam, 46.5, 0.5, 0.5, math.radians(2), 10, 25)))
    c1 = float(np.float32(clutter(lam, 47.0, 0.5, 0.5, math.radians(2), 10, 25)))
    rows.append(("ClutterMap46.9", c0 + (46.9 - 46.5) / 0.5 * (c1 - c0)))
    for snr in (0, 10, 13, 20):
        rows.append((f"ProbDetect{snr}", prob_detect(6, snr)))
    rows.append(("ProbDetectIdx0", prob_detect(0, -3)))
    # aspect averages: (name, map in m^2 over the angle, min, max, accuracy, resolution)
    const10 = lambda a: 10.0
    ramp_db = lambda a: 10 ** ((5 + 3 * a) / 10)   # a "10log10" map -7 dB at -4 rad to 17 dB at 4 rad
    acc = math.radians(0.1)
    cases = [
        ("AspectConst21in4", const10, 0.0, 20 * acc, acc, 6 * acc),
        ("AspectOneStep", const10, 0.3, 0.3, acc, 6 * acc),
        ("AspectRamp", ramp_db, -0.2, 0.35, math.radians(1), math.radians(4)),
        ("AspectRampWrap", ramp_db, -3.0, 3.05, math.radians(0.5), math.radians(2)),
        ("AspectRampFew", ramp_db, 0.1, 0.16, math.radians(1), math.radians(2)),
    ]
    for name, f, lo, hi, a, r in cases:
        rows.append((name, aspect_average(f, lo, hi, a, r)))
    # visibility: a car 4.5 x 1.8 x 1.5 m, field of view 20 deg, range 0.5 .. 150 m
    fov = math.radians(20)
    boxes = [
        ("VisRightEdge", (20.0, -4.0, 0.0, 0.0, 4.5, 1.8, 1.5)),
        ("VisLeftEdgeTurned", (30.0, 4.5, 0.0, math.radians(30), 4.5, 1.8, 1.5)),
        ("VisRangeMax", (147.5, 0.0, 0.0, 0.0, 4.5, 1.8, 1.5)),
        ("VisRangeMin", (0.2, 0.0, 0.0, 0.0, 1.0, 0.4, 0.4)),
        ("VisInside", (40.0, 0.0, 0.0, 0.2, 4.5, 1.8, 1.5)),
    ]
    for name, box in boxes:
        v = visible_box(box, fov, 0.5, 150)
        if v is None:
            rows.append((name + ".Visible", 0))
        else:
            rows.append((name + ".Visible", 1))
            for k, val in zip(("x0", "x1", "y0", "y1"), v):
                rows.append((f"{name}.{k}", val))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("# radar oracle: key value (written by oracle_radar.py)\n")
        for k, v in rows:
            f.write(f"{k} {v!r}\n")


if __name__ == "__main__":
    main()

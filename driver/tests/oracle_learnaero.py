#!/usr/bin/python3
"""Reference envelopes of the learning of acceleration characteristics, computed from the
defining steps of the learning passes (not from the C++ code).

For a table of acceleration maps (bin speeds v, acceleration A, deceleration B, lateral Y, the
visited range mi..ma) it applies the fills and envelope rules of one pass:
  mode 1: fill below the visited range, floor 1.0 from ma up, envelope rising to the first peak
          and falling after it (dips bridged by lines from the recorded value at the segment start);
  mode 2: mean of the visited samples below 80 km/h below the range, last visited value above it,
          monotone lower envelope;
  mode 3: fills outside the range, low-speed floor (vehicle class 0), end point on the line through
          bin 0 and the highest sample of the upper half (single-precision slope) but not above
          that sample, peak-to-peak lines;
  mode 0 (race): max(A, 1); B and Y up to ma, above it shifted so that the active characteristic
          (a constant here: BRAKE_ACTIVE, AY_ACTIVE) joins the last visited bin.
Map values are 32-bit floats (each stored value rounded to float32).

Written to data/learnaero_oracle.txt, one block per case:
  case <name> <mode> <n> <mi> <ma> <vehicle class>
  v/A/B/Y <n values>      the map before the pass
  r <n values>            the values to fit (mode 0: rA, rB, rY lines)
  fill <n values>         modes 1 to 3: the column after its fills, as handed to the envelope
Run: /usr/bin/python3 driver/tests/oracle_learnaero.py
"""
import os

import numpy as np

F = np.float32
HERE = os.path.dirname(os.path.abspath(__file__))
BRAKE_ACTIVE, AY_ACTIVE = -6.0, 7.0


def f32(x):
    return float(F(x))


def env_accel(c):
    n = len(c)
    r = list(c)
    p, best = 0, 0.0
    for i, x in enumerate(c):
        if x > best:
            best, p = x, i
    o = 0
    while o < p:
        if c[o] > c[o + 1] and o + 1 < p - 1:
            q = next((k for k in range(o + 2, p) if c[k] >= c[o]), p - 1)
            s = max(0.0, (c[q] - c[o]) / (q - o))
        else:
            q, s = o + 1, max(0.0, c[o + 1] - c[o])
        for k in range(o + 1, q + 1):
            r[k] = c[o] + s * (k - o)
        o = q
    g = n - 1
    while g > p:
        if c[g] > c[g - 1] and g - 1 > p:
            m = next(i for i in range(g - 2, p - 1, -1) if c[i] >= c[g])
            s = (c[m] - c[g]) / (g - m)
        else:
            m, s = g - 1, c[g - 1] - c[g]
        for k in range(g - 1, m - 1, -1):
            r[k] = c[g] + s * (g - k)
        g = m
    r[0], r[-1] = c[0], c[-1]
    return r


def env_brake(b):
    n = len(b)
    r = [0.0] * n
    r[0] = w = b[0]
    o = 0
    while o < n - 1:
        if b[o + 1] > w:
            q = next((k for k in range(o + 2, n) if b[k] <= w), n - 1)
            s = min(0.0, (b[q] - w) / (q - o))
        else:
            q, s = o + 1, min(0.0, b[o + 1] - w)
        for k in range(o + 1, q + 1):
            r[k] = w + s * (k - o)
        o, w = q, b[q]
    return r


def env_lat(y):
    n = len(y)
    r = [0.0] * n
    r[0] = w = y[0]
    o = 0
    while o < n - 1:
        q = min(o + 2, n - 1)
        while q < n - 1 and not (y[q + 1] != 0 and y[q + 1] < y[q]):
            q += 1
        s = (y[q] - w) / (q - o)
        for k in range(o + 1, q + 1):
            r[k] = w + s * (k - o)
        o, w = q, y[q]
    return r


def pass_mode(mode, v, A, B, Y, mi, ma, vclass):
    n = len(v)
    A, B, Y = [f32(x) for x in A], [f32(x) for x in B], [f32(x) for x in Y]
    if mode == 1:
        for i in range(mi):
            A[i] = A[mi]
        for i in range(ma, n):
            A[i] = max(A[i], 1.0)
        return {"r": env_accel(A), "fill": A}
    if mode == 2:
        vals = [B[mi]] + [B[k] for k in range(mi + 1, n) if all(v[j] * 3.6 < 80 for j in range(mi + 1, k + 1))]
        mean = f32(sum(vals) / len(vals))
        for i in range(mi):
            B[i] = mean
        for i in range(ma + 1, n):
            B[i] = B[ma]
        return {"r": env_brake(B), "fill": B}
    if mode == 3:
        for i in range(mi):
            Y[i] = Y[mi]
        for i in range(ma + 1, n):
            Y[i] = Y[ma]
        if vclass == 0:
            lim = 13.888888888888889
            k50 = 0 if v[0] > lim else next((k for k in range(1, n) if v[k] > lim), n - 1)
            x = f32(max(0.75 * A[0], Y[k50]))
            x = f32(max(0.75 * abs(B[0]), x))
            for i in range(k50 + 1):
                Y[i] = x
        h = ma
        for i in range(ma, ma // 2, -1):
            if Y[i] >= Y[h]:
                h = i
        if h == 0:
            Y[n - 1] = Y[0]
        else:
            slope = F(F(Y[h]) - F(Y[0])) / F(h)
            # the line's end, held at the highest sample of the upper half: nothing faster
            # than the last visited bin was measured
            Y[n - 1] = min(f32(Y[0] + float(slope) * (n - 1)), Y[h])
        return {"r": env_lat(Y), "fill": Y}
    rA = [max(a, 1.0) for a in A]
    dB = B[ma] - BRAKE_ACTIVE
    rB = [B[i] if i <= ma else B[i] + dB for i in range(n)]
    dY = Y[ma] - AY_ACTIVE
    rY = [Y[i] if i <= ma else Y[i] + dY for i in range(n)]
    return {"rA": rA, "rB": rB, "rY": rY}


def cases():
    out = []
    v20 = [f32(2.5 + 2.5 * i) for i in range(20)]
    x = np.arange(20)
    A = 4.5 * np.exp(-((x - 5) / 7.0) ** 2) + 0.6
    A[3] -= 0.8          # a dip before the peak
    A[12] += 0.3         # a bump after it
    out.append(("accel_dips", 1, v20, list(A), [-8.0] * 20, [6.0] * 20, 2, 16, 0))
    A2 = 3.0 - 0.1 * x
    out.append(("accel_falling", 1, v20, list(A2), [-8.0] * 20, [6.0] * 20, 0, 19, 0))
    B = -8.5 + 0.08 * x + 0.5 * np.sin(x)
    out.append(("brake_wavy", 2, v20, [2.0] * 20, list(B), [6.0] * 20, 3, 15, 0))
    B2 = -9.0 + 0.2 * x
    out.append(("brake_rising", 2, v20, [2.0] * 20, list(B2), [6.0] * 20, 0, 19, 0))
    Y = 6.0 + 0.15 * x - 0.006 * x * x + 0.3 * np.cos(1.3 * x)
    Y[9] = 0.0           # a zero sample inside a segment
    out.append(("lat_peaks_car", 3, v20, [4.0] * 20, [-8.0] * 20, list(Y), 1, 14, 0))
    out.append(("lat_peaks_truck", 3, v20, [4.0] * 20, [-8.0] * 20, list(Y), 2, 17, 1))
    # the race pass fits the raw samples (no envelope): smooth columns, as an online map has
    Ar = 3.5 * np.exp(-((x - 4) / 9.0) ** 2) + 0.4
    Yr = 6.5 + 0.1 * x - 0.005 * x * x
    out.append(("race", 0, v20, list(Ar), list(-8.0 + 0.05 * x), list(Yr), 0, 12, 0))
    # the example of the acceleration envelope: every bin visited
    v8 = [f32(5.0 * (i + 1)) for i in range(8)]
    out.append(("accel_example", 1, v8, [1.5, 2.5, 2.2, 3.0, 2.8, 2.0, 2.3, 1.5], [-8.0] * 8, [6.0] * 8, 0, 7, 0))
    # grip rising to a peak at mid speed, lateral runs up to bin 13 only: the line through bin 0
    # and that peak would end far above it
    Yl = 7.6 + 0.12 * x - 0.004 * x * x
    out.append(("lat_above_runs", 3, v20, [4.0] * 20, [-8.0] * 20, list(Yl), 0, 13, 1))
    # grip falling with speed: the line ends below every sample and stays
    out.append(("lat_falling", 3, v20, [4.0] * 20, [-8.0] * 20, list(8.4 - 0.05 * x), 0, 13, 1))
    return out


def fmt(vals):
    return " ".join("%.9g" % f32(x) for x in vals)


def main():
    lines = []
    for name, mode, v, A, B, Y, mi, ma, vclass in cases():
        n = len(v)
        lines.append("case %s %d %d %d %d %d" % (name, mode, n, mi, ma, vclass))
        for tag, col in (("v", v), ("A", A), ("B", B), ("Y", Y)):
            lines.append("%s %s" % (tag, fmt(col)))
        res = pass_mode(mode, v, A, B, Y, mi, ma, vclass)
        for tag in ("r", "fill", "rA", "rB", "rY"):
            if tag in res:
                lines.append("%s %s" % (tag, fmt(res[tag])))
    path = os.path.join(HERE, "data", "learnaero_oracle.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

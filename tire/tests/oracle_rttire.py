#!/usr/bin/python3
"""Table files of the real-time table tire and the forces expected from them.

Writes to tire/tests/data:
- rttire_le.bin, rttire_be.bin: the same table file in little- and big-endian byte order
  (180-byte header, then tables 0 to 4 as two-dimensional linear maps in the float layout of
  version 1, equidistant axes).
- rttire_oracle.txt: the centring of the lateral table, found two ways (the exact crossing of the
  30 % and 80 % load curves by root finding, and the stepping search the tire does), and the
  steady-state forces at a set of operating points, worked out here from the tables alone.

The lateral curves of every load cross at 0.01 rad and 200 N, with a slope that grows by
2e4 N/rad from 30 % to 80 % of FLoadMax 6000 N, so the tire must find alpha0 0.01 and FyOff -200.
"""
import os
import struct

import numpy as np
from scipy.optimize import brentq

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

F_LOAD_MAX = 6000.0
L1, L2 = 0.3 * F_LOAD_MAX, 0.8 * F_LOAD_MAX

# Axes chosen so that start and inverse step are exact in float32.
FZ = (0.0, 8192.0, 17)
ALPHA = (-0.25, 0.25, 51)
SLIP_ACC = (0.0, 1.0, 33)
SLIP_BRK = (-1.0, 0.0, 33)


def axis(ax):
    return np.linspace(ax[0], ax[1], ax[2])


def lateral(fz, a):
    """Saturating curves through (0.01 rad, 200 N); slope 3e4 at L1, 5e4 at L2 (2e4 apart)."""
    c = 3e4 + 2e4 * (fz - L1) / (L2 - L1)
    d = 1.0 * fz + 500.0
    return d * np.tanh(c * (a - 0.01) / d) + 200.0


def long_acc(fz, s):
    return 1.1 * fz * np.tanh(12.0 * s)


def aligning(fz, a):
    return -0.015 * fz * np.sin(2.0 * np.arctan(9.0 * a)) + 3.0


TABLES = [
    ((0.0, 8192.0, 2), (0.0, 1.0, 2), lambda fz, s: fz * 0.0 + s * 7.0),   # not used by the tire
    (FZ, ALPHA, lateral),
    (FZ, SLIP_ACC, long_acc),
    (FZ, SLIP_BRK, long_acc),   # tabulated at negative slip: negative forces
    (FZ, ALPHA, aligning),
]


def grid(tab):
    ax1, ax2, fn = tab
    x1, x2 = axis(ax1), axis(ax2)
    # float32 values, x1 fastest: v[j, i] = fn(x1[i], x2[j])
    return x1, x2, fn(x1[None, :], x2[:, None]).astype(np.float32)


def linmap2d_v1(tab, e):
    ax1, ax2, _ = tab
    x1, x2, v = grid(tab)
    inv1 = (ax1[2] - 1) / (ax1[1] - ax1[0])
    inv2 = (ax2[2] - 1) / (ax2[1] - ax2[0])
    head = struct.pack(e + "i6f3i8xi12x", 1, ax1[0], ax1[1], ax2[0], ax2[1], inv1, inv2,
                       ax1[2], ax2[2], 1, 4 * ax1[2] * ax2[2])
    assert len(head) == 64
    return head + v.astype(e + "f4").tobytes()


def table_file(e):
    head = struct.pack(e + "I", 0x88223303) + b"ZOR-TIRE/RT\0" + bytes(68)
    head += struct.pack(e + "i", 2) + bytes(80) + struct.pack(e + "i", 1)
    head += bytes([1, 1, 1, 1, 1]) + bytes(3)
    assert len(head) == 180
    return head + b"".join(linmap2d_v1(t, e) for t in TABLES)


# ---- evaluation of the stored tables: bilinear, both coordinates clamped to the table ----

def lookup(i, fz, x):
    ax1, ax2, _ = TABLES[i]
    x1, x2, v = grid(TABLES[i])
    v = v.astype(np.float64)

    def cell(ax, pts, q):
        inv = (ax[2] - 1) / (ax[1] - ax[0])
        u = (min(max(q, ax[0]), ax[1]) - ax[0]) * inv
        k = min(int(u), ax[2] - 2)
        return k, u - k

    i1, t1 = cell(ax1, x1, fz)
    i2, t2 = cell(ax2, x2, x)
    a = v[i2, i1] + t1 * (v[i2, i1 + 1] - v[i2, i1])
    b = v[i2 + 1, i1] + t1 * (v[i2 + 1, i1 + 1] - v[i2 + 1, i1])
    return a + t2 * (b - a)


def calibration():
    alpha = -0.052359876
    for _ in range(1001):
        p, q = lookup(1, L1, alpha), lookup(1, L2, alpha)
        r = abs(p - q)
        alpha += r * 1e-4 * 0.017453292 if r * 1e-4 < 0.5 else 0.008726646
        if r <= 1:
            return alpha, -p, lookup(4, L1, alpha)
    raise RuntimeError("no crossing")


ALPHA0, FYOFF, MZOFF = calibration()


def lat_rebuilt(fz, a):
    return lookup(1, fz, a + ALPHA0) + FYOFF


def mz_rebuilt(fz, a):
    return lookup(4, fz, a + ALPHA0) - MZOFF


# ---- the tire's steady state (relaxation states equal to their targets), data set of the test ----

PAR = dict(kin_roll=0.3, incl2alpha=0.1, incl2trqx=0.02, incl_fy=10.0 * 57.29577951,
           incl_mz=0.5 * 57.29577951, ts_mzmax=50.0, ts_cmz=2000.0, ts_alpha2mz=2.0,
           rr_factor=0.01, long_stiff=1.0, side_stiff=0.9, align_stiff=1.1, mu=1.0)


def combined(a, s):
    S, C = np.sin(abs(a)), np.cos(abs(a))
    h = np.hypot(S, C * s)
    if h < 1e-8:
        sp, h = S / 1e-8, 1e-8
    elif h > 1:
        sp, h = S, 1.0
    else:
        sp = S / h
    beta = np.arcsin(np.clip(sp, -1, 1))
    return h, (np.pi - beta if s < 0 else beta)


def steady(fz, vx, slip_ratio, alpha, incl, mu, turnv, r_loaded):
    """Mode 8 (model check): the turn slip is Rim_turnv / |vx|."""
    P = PAR
    v_belt = vx * (1 + slip_ratio)
    s = (v_belt - vx) / abs(vx)
    f = mu / P["mu"]
    g = 1 / f
    a1 = P["incl2alpha"] * incl + alpha
    h1, b1 = combined(a1, s)
    x = g * h1
    if (vx >= -0.01 and s >= 0) or (vx < -0.01 and s < 0):
        f0 = lookup(2, fz, x) * f
    else:
        f0 = -lookup(3, fz, -x) * f
    fx = np.cos(b1) * P["long_stiff"] * f0
    a2 = a1 - ALPHA0
    h2, b2 = combined(a2, s)
    phi = np.arcsin(h2) * g
    f0 = lat_rebuilt(fz, np.copysign(phi, a2) if a2 != 0 else phi) * f
    fy = P["incl_fy"] * incl - P["side_stiff"] * np.sin(b2) * f0 + FYOFF
    a3 = a2 - 2 * P["incl2alpha"] * incl
    h3, b3 = combined(a3, s)
    phi3 = np.arcsin(h3) * g
    m0 = mz_rebuilt(fz, np.copysign(phi3, a3) if a3 != 0 else phi3)
    mz = f * m0 * np.sin(b3) * P["align_stiff"] + P["incl_mz"] * incl + MZOFF
    z = turnv / abs(vx) if abs(vx) > 1 else turnv
    # parabolic saturation of slope cMz up to MzMax, reached at 2 MzMax / cMz
    knee = 2 * P["ts_mzmax"] / P["ts_cmz"]
    if abs(z) >= knee:
        y = np.copysign(P["ts_mzmax"], z)
    else:
        y = np.copysign(P["ts_mzmax"] - P["ts_cmz"] ** 2 / (4 * P["ts_mzmax"]) * (knee - abs(z)) ** 2, z)
    u = a3 * P["ts_alpha2mz"]
    q = u - u ** 3 / 4.66 if abs(u) <= 1 else np.copysign(np.pi / 2, u) - (1 / u - (1 / u) ** 3 / 4.66)
    mzts = -(1 - q * q / 2.2) * y
    mz = mz * max(0.0, (knee - abs(z)) / knee) + mzts
    trq_x = np.sin(incl) * P["incl2trqx"] * fz
    trq_y = -fz * P["rr_factor"] * r_loaded
    if v_belt < 0:
        trq_y = -trq_y
    return fx, fy, mz, trq_x, trq_y, z


POINTS = [
    # Fz, vx, slip ratio, slip angle, inclination, muRoad, Rim_turnv, rLoaded
    (4000, 20, 0.05, 0.03, 0.0, 1.0, 0.0, 0.29),
    (4000, 20, -0.1, -0.05, 0.02, 1.0, 0.2, 0.29),
    (2500, 20, 0.0, 0.08, -0.03, 0.6, -0.3, 0.295),
    (5500, 20, -0.3, 0.0, 0.01, 1.0, 0.0, 0.28),
    (3000, -15, 0.05, 0.02, 0.0, 1.0, 0.1, 0.29),
    (3500, 12, 0.5, 0.2, 0.0, 0.5, 0.6, 0.29),
    (1800, 30, 0.002, -0.004, 0.0, 1.0, -0.05, 0.3),
]


def main():
    os.makedirs(DATA, exist_ok=True)
    for e, name in (("<", "rttire_le.bin"), (">", "rttire_be.bin")):
        with open(os.path.join(DATA, name), "wb") as fp:
            fp.write(table_file(e))
    cross = brentq(lambda a: lookup(1, L1, a) - lookup(1, L2, a), -0.05, 0.05, xtol=1e-14)
    with open(os.path.join(DATA, "rttire_oracle.txt"), "w") as fp:
        fp.write("# written by oracle_rttire.py\n")
        fp.write("# crossing: alpha (rad), lateral force (N) where the 30 % and 80 % curves meet\n")
        fp.write("crossing %.15g %.15g\n" % (cross, lookup(1, L1, cross)))
        fp.write("# calib: alpha0 (rad), FyOff (N), MzOff (Nm) of the stepping search\n")
        fp.write("calib %.15g %.15g %.15g\n" % (ALPHA0, FYOFF, MZOFF))
        fp.write("# point: Fz vx slipratio alpha incl muRoad Rim_turnv rLoaded"
                 " -> Fx Fy Mz Trq_x Trq_y TurnSlp\n")
        for p in POINTS:
            out = steady(*p)
            fp.write("point " + " ".join("%.15g" % v for v in p) + " "
                     + " ".join("%.15g" % v for v in out) + "\n")


if __name__ == "__main__":
    main()

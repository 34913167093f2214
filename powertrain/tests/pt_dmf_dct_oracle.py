#!/usr/bin/env python3
"""Reference runs of the dual-mass flywheel, the dual-clutch gearbox's hand-over and the CVT's
ratio law, written from the model equations (not from the C++ code). Writes
data/pt_dmf_dct_cvt.csv: lines "dmf,...", "dct,...", "cvt,..."."""
import math
import os

import numpy as np


def smooth_sat(a, b, x):
    """Parabolic saturation: slope a at 0, limit b reached at 2b/a."""
    reach = 2.0 * b / a
    if abs(x) >= reach:
        return math.copysign(b, x)
    return math.copysign(b - a * a / (4.0 * b) * (abs(x) - reach) ** 2, x)


def dmf_rows():
    n, c, k = 3, 3000.0, 5.0
    rm, ra, mu, Tf = 0.114, 0.125, 0.01, 10.0
    mseg, Iseg = 0.326 / n, 0.008463 / n
    # a smooth friction direction keeps the run well-conditioned (0.005 rad/s makes it chaotic)
    Ip, Is, dlim = 0.01, 0.01, 5.0
    S, C = math.sin(math.pi / (2 * n + 1)), math.cos(math.pi / (2 * n + 1))
    Tmax, slope, lam = 300.0, 30.0, 0.5
    Icl_in, Jin = 0.0001, 0.15
    dt = 1e-4
    q1, w1 = 0.0, 100.0
    q2, w2 = 0.0, 100.0
    qm, wm = np.zeros(n), np.full(n, 100.0)
    rows = []
    for step in range(2000):
        t = step * dt
        Tin = 50.0 + 20.0 * math.sin(2.0 * math.pi * 30.0 * t)
        Tcl = max(-Tmax, min(Tmax, smooth_sat(slope, Tmax, w2 - 0.0))) * (1.0 - lam)
        T0f = Tf if w1 >= w2 else -Tf
        dw = wm - w1
        qa = np.concatenate(([q1], qm))
        wa = np.concatenate(([w1], wm))
        qb = np.concatenate((qm, [q2]))
        wb = np.concatenate((wm, [w2]))
        Tseg = c * (qa - qb) + k * (wa - wb)
        N = np.maximum(0.0, S * Tseg[:-1] + S * Tseg[1:] + mseg * w1 * w1 * rm * ra)
        F = mu * N * np.tanh(2.0 * np.abs(dw) / dlim)
        s = np.where(dw < 0.0, -1.0, 1.0)
        wm = wm + (C * Tseg[:-1] - C * Tseg[1:] - s * F) / Iseg * dt
        qm = qm + wm * dt
        J1 = Jin + Ip
        a1 = (Tin - 2.0 * C * Tseg[0] - T0f + 2.0 * np.sum(s * F)) / J1
        w1 += a1 * dt
        q1 += w1 * dt
        J2 = Is + Icl_in
        w2 += (T0f + 2.0 * C * Tseg[n] - Tcl) / J2 * dt
        q2 += w2 * dt
        if step % 100 == 99:
            rows.append((step, w1, q1, w2, Tseg[0], Tseg[n], F[1], Tcl))
    return rows


def dct_rows():
    iF = [0.0, 3.5, 2.1, 1.4, 1.0]
    Jsh = [0.005 + 0.01, 0.006 + 0.012]
    Jd = 0.2 + 0.05
    Iout, coeff, f = 0.05, 0.01, 0.05
    Tmax, slope = 400.0, 100.0
    dt, wout, Tin = 1e-3, 50.0, 80.0
    G, D = 3, 0
    wd, qd = 150.0, 0.0
    w = [50.0 * 1.4, 0.0]
    q = [0.0, 0.0]
    rows = []
    for step in range(700):
        # commands as the control unit would map them (by the gear at the step start)
        if step < 200:
            tgt, pin, pdis = 3, 0.02, 1.0
        elif step < 500:
            x = (step - 200 + 1) / 300.0
            tgt, pin, pdis = 3, 0.02 + 0.98 * x, 1.0 - 0.98 * x
        elif step == 500:
            tgt, pin, pdis = 4, 1.0, 0.02
        else:
            tgt, pin, pdis = 4, 0.02, 1.0
        g0 = G
        cur0 = 1 if (g0 > 1 and g0 % 2 == 0) else 0
        p = [0.0, 0.0]
        p[cur0], p[1 - cur0] = pin, pdis
        T = [max(-Tmax, min(Tmax, smooth_sat(slope, Tmax, wd - w[kk]))) * (1.0 - p[kk]) for kk in range(2)]
        wd += (Tin - T[0] - T[1]) / Jd * dt
        qd += wd * dt
        dis = 4 if step < 500 else 3
        if tgt == g0:
            D = dis
        elif tgt == D:
            D, G = g0, tgt
        cs = 1 if (G > 1 and G % 2 == 0) else 0
        ratio = [0.0, 0.0]
        ratio[cs] = iF[G]
        ratio[1 - cs] = iF[D] if D != G else 0.0
        drag = [coeff * w[0], coeff * w[1]]
        w[cs] = wout * ratio[cs]
        o = 1 - cs
        w[o] += (wout * ratio[o] - w[o]) * f
        Tout = T[0] * ratio[0] + T[1] * ratio[1]
        rows.append((step, G, D, wd, w[0], w[1], Tout, drag[0]))
    return rows


def cvt_rows():
    rmax, rmin, tb = 2.5, 0.5, 2.0
    rate_max = (rmax - rmin) / tb
    pts, eta = [0.5, 1.0, 2.0], [0.90, 0.95, 0.97]
    dt, Tin = 0.01, 100.0
    i = 2.5
    rows = []
    for step in range(300):
        t = step * dt
        b = 0.5 if t < 1.0 else 2.5
        b = min(max(b, rmin), rmax)
        rate = min((b - i) / dt, rate_max)
        r = i + rate * dt
        a = abs(r)
        if a < pts[0]:
            Tout = Tin * r * eta[0]
        elif a >= pts[-1]:
            Tout = Tin * r * eta[-1]
        else:
            kk = max(j for j in range(len(pts) - 1) if pts[j] <= a)
            T0, T1 = Tin * r * eta[kk], Tin * r * eta[kk + 1]
            Tout = T0 + (a - pts[kk]) / (pts[kk + 1] - pts[kk]) * (T1 - T0)
        i = r
        rows.append((step, b, r, Tout))
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "data", "pt_dmf_dct_cvt.csv"), "w") as fh:
        fh.write("# written by pt_dmf_dct_oracle.py\n")
        for r in dmf_rows():
            fh.write("dmf," + ",".join("%.17g" % v for v in r) + "\n")
        for r in dct_rows():
            fh.write("dct," + ",".join("%.17g" % v for v in r) + "\n")
        for r in cvt_rows():
            fh.write("cvt," + ",".join("%.17g" % v for v in r) + "\n")


if __name__ == "__main__":
    main()

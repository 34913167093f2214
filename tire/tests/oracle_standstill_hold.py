#!/usr/bin/python3
"""A quarter car held by a braked wheel, solved independently of the tire code.

One wheel carries a quarter of a 1160 kg car (m = 290 kg) on a road whose normal is
n = (-sin t, 0, cos t) (a slope t along x). The wheel is held (belt speed 0), so the slip
speed is s = -v, v the body's speed along the road. The tire is linear in slip,
Fx = Ck * kappa with Ck = 65000 N (the demo tire's slip stiffness at a front load), and its
slip below the stand-still limits comes from the elastic, damped longitudinal state z:

    g(s)  = s/|s| for |s| >= 0.01, else (s/0.01)(1.5 u - 0.5 u^3), u = |s|/0.01
    e     = exp(-s^2 / Vs^2),                                   Vs = 10 m/s
    k     = max(clamp(|nx/nz| Sg - So, Smin, Smax) cL, kSide D / Dside)
    z'    = clamp((g/D - k z / D)(1 - e) + s e, -0.15, 0.15)
    F     = D z' + k z
    kappa = (|v| / vMax)(s / vMax) + (vMaxLong - |v|) / vMaxLong * F / Fsg

with the default parameters (vMax 2, vMaxLong 0.5, cL 0.01, Smin 55000, Smax 1.4e8,
Sg 3e7, So 50000, D = Dside = 10000, kSide = 125000 * 0.2, Fsg 125000). The body:
m v' = Ck kappa - m g sin t + F0, x' = v, with F0 a steady push along x.

Cases (start v = 0): a level road releasing a deflection z0 = -0.015 m left from a stop; a
level road under a steady push F0 = 200 N; a 15 % slope, where the slope law stiffens the
spring beyond its floor. Solved with scipy's LSODA to 1e-12.

Writes tire/tests/data/standstill_hold.txt: per case a line "case <slope> <F0> <z0>
<x_end>" (x_end the equilibrium from the force balance), then lines "t x v z".
"""
import os
import numpy as np
from scipy.integrate import solve_ivp

m, Ck, g0 = 290.0, 65000.0, 9.81
vMax, vMaxLong = 2.0, 0.5
cL, Smin, Smax, Sg, So = 0.01, 55000.0, 1.4e8, 3e7, 50000.0
D, Dside, kSide = 10000.0, 10000.0, 125000.0 * 0.2
Fsg, Vs, gmax = 125000.0, 10.0, 0.15


def sgn(s):
    u = abs(s) / 0.01
    return np.sign(s) if u >= 1 else (s / 0.01) * (1.5 * u - 0.5 * u ** 3)


def stiff(slope):
    nx, nz = -np.sin(np.arctan(slope)), np.cos(np.arctan(slope))
    law = min(max(abs(nx / nz) * Sg - So, Smin), Smax) * cL
    return max(law, kSide * D / Dside), np.sin(np.arctan(slope))


def rhs(k, sin_t, F0):
    def f(_t, y):
        x, v, z = y
        s = -v
        e = np.exp(-s * s / Vs ** 2)
        rate = (sgn(s) / D - k * z / D) * (1 - e) + s * e
        rate = min(max(rate, -gmax), gmax)
        F = D * rate + k * z
        kappa = (abs(v) / vMax) * (s / vMax) + (vMaxLong - abs(v)) / vMaxLong * F / Fsg
        return [v, (Ck * kappa - m * g0 * sin_t + F0) / m, rate]
    return f


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                       "standstill_hold.txt")
    ts = np.linspace(0, 5, 101)
    lines = ["# quarter car held by a braked wheel: case slope F0 z0 x_end / t x v z"]
    for slope, F0, z0 in [(0.0, 0.0, -0.015), (0.0, 200.0, 0.0), (0.15, 0.0, 0.0)]:
        k, sin_t = stiff(slope)
        sol = solve_ivp(rhs(k, sin_t, F0), (0, 5), [0.0, 0.0, z0], method="LSODA",
                        t_eval=ts, rtol=1e-12, atol=1e-14)
        assert sol.success
        # at rest: Ck F / Fsg = m g sin t - F0 with F = k z, and x = z - z0 (s = -v)
        z_end = (m * g0 * sin_t - F0) * Fsg / (Ck * k)
        lines.append(f"case {slope:.17g} {F0:.17g} {z0:.17g} {z0 - z_end:.17g}")
        for t, (x, v, z) in zip(sol.t, sol.y.T):
            lines.append(f"{t:.17g} {x:.17g} {v:.17g} {z:.17g}")
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

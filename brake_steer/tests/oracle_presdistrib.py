#!/usr/bin/python3
"""Independent reference for the build-up lag of the pressure-distribution brake system.

The wheel pressure p follows the master-cylinder pressure pMC through
    T1*T2*p'' + (T1 + T2)*p' + p = pMC,   p(0) = p'(0) = 0,
from the end of the response delay on; T1 = tBuildUp*0.005*1.148, T2 = tBuildUp*0.625*1.148 with
tBuildUp = 0.08 s. Solved with scipy's solve_ivp (tight tolerances) for a step of pMC = 100 bar,
and written as rows "t p" (t in s after the delay, p in bar) into data/presdistrib_lag.txt.
"""
import os

import numpy as np
from scipy.integrate import solve_ivp

T_BUILDUP = 0.08
T1 = T_BUILDUP * 0.005 * 1.148
T2 = T_BUILDUP * 0.625 * 1.148
PMC = 100.0


def rhs(_t, y):
    p, pd = y
    return [pd, (PMC - p - (T1 + T2) * pd) / (T1 * T2)]


def main():
    times = np.concatenate([np.arange(0.0, 0.05, 0.0025), np.arange(0.05, 0.4001, 0.025)])
    sol = solve_ivp(rhs, (0.0, times[-1]), [0.0, 0.0], method="Radau", t_eval=times, rtol=1e-10, atol=1e-10)
    assert sol.success
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "presdistrib_lag.txt")
    with open(out, "w") as f:
        f.write("# t_s p_bar: wheel pressure after the response delay, pMC step of %.1f bar\n" % PMC)
        f.write("# T1 %.7f s, T2 %.7f s (scipy solve_ivp, Radau)\n" % (T1, T2))
        for t, p in zip(sol.t, sol.y[0]):
            f.write("%.6f %.9f\n" % (t, p))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Static master-cylinder pressure of the demo ESP brake (DemoCarESP) at given pedal positions.

Written from the equations, not from the program: at rest with the compensation bore closed,
the changeover and inlet valves open and the suction and outlet valves shut, every chamber of
both circuits and every wheel cylinder holds the master-cylinder pressure p. The piston then
sits at xCompBore + V(p)/A, V(p) the volume the circuits take in, and the forces balance:

    booster(F_in) - springLoad - springConst * (xCompBore + V(p)/A) - p * A * 1e5 = 0

with F_in = pedal * Pedal2PedalFrc * Pedal.ratio, the booster's two-slope characteristic
(amplification up to the run-out point, 1:1 above), V(p) = 2 p / Att.dp2dv plus the wheel
cylinders' volumes read from their p-V tables at p (linear between the points). Solved with
scipy's brentq; writes hydesp_static.txt: pedal, pMC in bar.
"""
import os

import numpy as np
from scipy.optimize import brentq

# DemoCarESP, in SI units (bar for pressures)
A = 4.9e-4                 # MC.area 4.9 cm2
X_BORE = 1.5e-3            # MC.xCompBore 1.5 mm
K_SPRING = 5000.0          # MC.springConst N/m
F_SPRING = 50.0            # MC.springLoad N
PEDAL_FRC = 300.0          # Pedal2PedalFrc N
PEDAL_RATIO = 4.0          # Pedal.ratio
AMPLI = 5.0                # Boo.ampli
RUN_OUT = 100.0            # Boo.runOut bar
ATT_DP2DV = 50.0 * 1e6     # Att.dp2dv bar/cm3 -> bar/m3
CYL_F = ([0, 1, 10, 50, 100, 200], [0, 0.1, 0.4, 0.8, 1.1, 1.5])       # bar, cm3
CYL_R = ([0, 1, 10, 50, 100, 200], [0, 0.05, 0.2, 0.4, 0.55, 0.75])

F_BORE = F_SPRING + X_BORE * K_SPRING
F_RUNOUT_IN = (RUN_OUT * A * 1e5 + F_BORE) / AMPLI
F_RUNOUT_OUT = AMPLI * F_RUNOUT_IN


def booster(f_in):
    if f_in < F_RUNOUT_IN:
        return AMPLI * f_in
    return F_RUNOUT_OUT + (f_in - F_RUNOUT_IN)


def cyl_volume(p, table):
    """m3 at p bar, linear in the table and beyond its ends."""
    ps, vs = np.asarray(table[0], float), np.asarray(table[1], float) * 1e-6
    i = int(np.clip(np.searchsorted(ps, p) - 1, 0, len(ps) - 2))
    return vs[i] + (vs[i + 1] - vs[i]) * (p - ps[i]) / (ps[i + 1] - ps[i])


def delivered(p):
    return 2 * p / ATT_DP2DV + 2 * cyl_volume(p, CYL_F) + 2 * cyl_volume(p, CYL_R)


def balance(p, pedal):
    x = X_BORE + delivered(p) / A
    return booster(pedal * PEDAL_FRC * PEDAL_RATIO) - F_SPRING - K_SPRING * x - p * A * 1e5


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "hydesp_static.txt")
    with open(out, "w") as f:
        f.write("# written by oracle_hydesp.py: static master-cylinder pressure of DemoCarESP\n")
        f.write("# pedal pMC_bar\n")
        for pedal in (0.5, 1.0):
            p = brentq(balance, 0.0, 500.0, args=(pedal,), xtol=1e-12)
            f.write("%.3f %.9g\n" % (pedal, p))


if __name__ == "__main__":
    main()

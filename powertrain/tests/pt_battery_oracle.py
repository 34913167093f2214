#!/usr/bin/env python3
"""Oracle of the two-branch RC battery: the open-circuit voltage (optionally scaled by a curve
over the state of charge) behind R0 and the branches R1||C1 and R2||C2, stepped explicitly with
1 ms: the charge first, then both branch voltages from their previous values, then the terminal
voltage and the energy. Writes data/pt_battery_oracle.csv: per second of a current profile the
charge, terminal voltage and energy, without and with a correction curve."""
import os
import numpy as np

CAP, SOC0, R0, R1, R2, C1, C2, VOC = 10.0, 70.0, 0.0012, 0.0004, 0.0011, 4074.0, 82000.0, 12.0
CURVE = np.array([[0.0, 0.75], [50.0, 1.0], [100.0, 1.125]])


def current(t):
    """A: discharge, charge, hard discharge, rest."""
    if t < 20.0:
        return 36.0
    if t < 40.0:
        return -20.0
    if t < 60.0:
        return 100.0
    return 0.0


def curve_integral(soc):
    xs, ys = CURVE[:, 0], CURVE[:, 1]
    if soc <= xs[0]:
        return 0.0
    x = np.append(xs[xs < soc], soc)
    y = np.interp(x, xs, ys)
    return float(np.sum((x[1:] - x[:-1]) * (y[1:] + y[:-1]) / 2.0))


def run(with_curve):
    dt, aoc, u1, u2, rows = 0.001, SOC0 / 100.0 * CAP, 0.0, 0.0, []
    for k in range(1, 80001):
        t = (k - 1) * dt
        i = current(t)
        aoc = min(max(aoc - i * dt / 3600.0, 0.0), CAP)
        soc = aoc / CAP * 100.0
        if with_curve:
            voc = VOC * float(np.interp(soc, CURVE[:, 0], CURVE[:, 1]))
        else:
            voc = 0.0 if soc <= 0.01 else VOC
        u1 += (i / C1 - u1 / (R1 * C1)) * dt
        u2 += (i / C2 - u2 / (R2 * C2)) * dt
        v = max(voc - R0 * i - u1 - u2, 0.0)
        if with_curve:
            e = (curve_integral(soc) * VOC / soc - R0 * i - u1 - u2) * aoc * 0.001 if soc > 0 else 0.0
        else:
            e = v * aoc * 0.001
        if k % 1000 == 0:
            rows.append((int(with_curve), k, i, aoc, v, e))
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "data", "pt_battery_oracle.csv"), "w") as f:
        f.write("# curve,step,current_A,AOC_Ah,voltage_V,energy_kWh\n")
        for r in run(False) + run(True):
            f.write("%d,%d,%.17g,%.17g,%.17g,%.17g\n" % r)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes a TYDEX tyre measurement of the demo MF52 tire (data/meas_*.tdx, data/meas_check.txt).

The measured values come from the Magic Formula pure-slip equations of oracle_tiremodel.py (the
demo tire's curves, camber 0): a longitudinal sweep over the longitudinal slip and a lateral
sweep over the slip angle at three inclination angles, each at three wheel loads, with loads
and forces in "kN" and angles in "deg" as a tyre test rig writes them. The lateral sweep is
measured in the wheel axes ("FYW"), so the reader turns it into the contact axes.

meas_overview.tdx names both measurement files in its DATA table (one row each, relative to
this data folder) and carries the tire's model parameters. meas_check.txt lists off-measurement
points of the characteristics at inclination 0 with the peak force of each load:
    Fz  kappa  Fx(Fz, kappa)  peak|Fx|(Fz)  alpha  Fy(Fz, alpha)  peak|Fy|(Fz)

Run with /usr/bin/python3 from this folder; numpy only.
"""
import os

import numpy as np

from oracle_tiremodel import fx, lateral

LOADS = [2000.0, 4000.0, 6000.0]
KAPPAS = np.linspace(-0.3, 0.3, 49)
ALPHAS_DEG = np.linspace(-12.0, 12.0, 49)
INCLS_DEG = [-1.0, 0.0, 1.0]


def chan(name, text, unit):
    return "%-10s%-30s%s\n" % (name, text, unit)


def param(key, text, unit, value):
    return "%-10s%-30s%-10s%s\n" % (key, text, unit, value)


def measurement(channels, rows):
    s = "**HEADER\n" + param("RELEASE", "Release of TYDEX format", "", "1.3")
    s += "**MEASURCHANNELS\n" + "".join(channels)
    s += "**MEASURDATA\n"
    s += "".join(" ".join("%.6f" % v for v in r) + "\n" for r in rows)
    return s + "**END\n"


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

    rows = [(k, fz / 1000.0, fx(fz, k) / 1000.0) for fz in LOADS for k in KAPPAS]
    long_text = measurement([chan("LONGSLIP", "Longitudinal slip", "-"),
                             chan("FZW", "Wheel load", "kN"),
                             chan("FXW", "Longitudinal force", "kN")], rows)

    rows = []
    for fz in LOADS:
        for g in INCLS_DEG:
            for a in ALPHAS_DEG:
                fy, mz = lateral(fz, np.radians(a))
                rows.append((a, g, fz / 1000.0, fy / 1000.0, mz))
    lat_text = measurement([chan("SLIPANGL", "Slip angle", "deg"),
                            chan("INCLANGL", "Inclination angle", "deg"),
                            chan("FZW", "Wheel load", "kN"),
                            chan("FYW", "Lateral force", "kN"),
                            chan("MZW", "Aligning torque", "Nm")], rows)

    over = "**HEADER\n" + param("RELEASE", "Release of TYDEX format", "", "1.3")
    over += param("IDENTITY", "Demo MF52 tire, measured", "", "")
    over += "**MODELPARAMETERS\n"
    over += param("OVALLDIA", "Overall diameter", "m", "0.632")
    over += param("NOMWIDTH", "Nominal width", "m", "0.205")
    over += param("ASPRATIO", "Aspect ratio", "", "0.55")
    over += param("KROLRAD", "Rolling radius", "m", "0.307198")
    over += param("ITVS", "Vertical stiffness", "N/m", "210000")
    over += param("ITRORETL", "Rolling resistance", "", "0.01")
    over += "**CHANNELS\n" + chan("MEASFILE", "Measurement file", "")
    over += "**DATA\nmeas_long.tdx\nmeas_lat.tdx\n**END\n"

    for name, text in (("meas_overview.tdx", over), ("meas_long.tdx", long_text),
                       ("meas_lat.tdx", lat_text)):
        with open(os.path.join(here, name), "w") as f:
            f.write(text)

    # Between the measured slips, at inclination 0.
    fine_k = np.linspace(-0.3, 0.3, 2001)
    fine_a = np.radians(np.linspace(-12.0, 12.0, 2001))
    out = ["# Fz kappa Fx peakFx alpha Fy peakFy (N, rad)\n"]
    for fz in LOADS:
        peak_x = max(abs(fx(fz, k)) for k in fine_k)
        peak_y = max(abs(lateral(fz, a)[0]) for a in fine_a)
        for k, a_deg in ((-0.19375, -9.25), (-0.03125, -2.75), (0.01875, 0.75), (0.04375, 3.25),
                         (0.11875, 7.75), (0.28125, 11.75)):
            a = np.radians(a_deg)
            out.append("%.1f %.6f %.9e %.9e %.9f %.9e %.9e\n"
                       % (fz, k, fx(fz, k), peak_x, a, lateral(fz, a)[0], peak_y))
    with open(os.path.join(here, "meas_check.txt"), "w") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the tire model file of the demo MF52 tire (data/mf52_demo_model.tdx).

The characteristics are the Magic Formula 5.2 pure-slip curves at zero camber, written here
from the published equations with plausible coefficients of a 205/55 R16 tire (FNOMIN 4000 N):
Fx over wheel load and longitudinal slip, Fy and Mz over wheel load and slip angle. The file
also holds the demo tire's size, rolling radius, vertical stiffness and rolling resistance as
model parameters, and a table of check points (data/mf52_demo_check.txt) with the formulas'
values off the grid for the reader's test.

Run with /usr/bin/python3 from this folder; numpy only.
"""
import os

import numpy as np

FNOMIN = 4000.0
R0 = 0.316

# Longitudinal and lateral pure-slip coefficients (all scaling factors 1, camber 0).
PCX1, PDX1, PDX2 = 1.65, 1.20, -0.08
PEX1, PEX2, PEX3, PEX4 = 0.35, 0.10, 0.0, 0.0
PKX1, PKX2, PKX3 = 23.0, 0.0, 0.25
PHX1, PHX2, PVX1, PVX2 = 0.0, 0.0, 0.0, 0.0
PCY1, PDY1, PDY2 = 1.35, 1.05, -0.10
PEY1, PEY2, PEY3 = -0.80, -0.60, 0.0
PKY1, PKY2 = -17.0, 1.8
PHY1, PHY2, PVY1, PVY2 = 0.0, 0.0, 0.0, 0.0
QBZ1, QBZ2, QBZ3, QBZ9, QBZ10 = 10.0, -1.2, 0.0, 0.0, 0.0
QCZ1, QDZ1, QDZ2, QDZ6, QDZ7 = 1.18, 0.09, -0.008, 0.0, 0.0
QEZ1, QEZ2, QEZ3, QEZ4 = -1.6, 0.3, 0.0, 0.15
QHZ1, QHZ2 = 0.0, 0.0

LOADS = np.linspace(0.0, 8000.0, 11)
KAPPAS = np.linspace(-1.0, 1.0, 81)
ALPHAS = np.linspace(-0.4, 0.4, 81)


def fx(fz, kappa):
    if fz <= 0.0:
        return 0.0
    dfz = (fz - FNOMIN) / FNOMIN
    kx = kappa + PHX1 + PHX2 * dfz
    cx = PCX1
    dx = (PDX1 + PDX2 * dfz) * fz
    ex = (PEX1 + PEX2 * dfz + PEX3 * dfz**2) * (1.0 - PEX4 * np.sign(kx))
    kxk = fz * (PKX1 + PKX2 * dfz) * np.exp(PKX3 * dfz)
    bx = kxk / (cx * dx)
    svx = fz * (PVX1 + PVX2 * dfz)
    return dx * np.sin(cx * np.arctan(bx * kx - ex * (bx * kx - np.arctan(bx * kx)))) + svx


def lateral(fz, alpha):
    """Fy and Mz of the pure side slip."""
    if fz <= 0.0:
        return 0.0, 0.0
    dfz = (fz - FNOMIN) / FNOMIN
    shy = PHY1 + PHY2 * dfz
    ay = alpha + shy
    cy = PCY1
    dy = (PDY1 + PDY2 * dfz) * fz
    ey = (PEY1 + PEY2 * dfz) * (1.0 - PEY3 * np.sign(ay))
    ky = PKY1 * FNOMIN * np.sin(2.0 * np.arctan(fz / (PKY2 * FNOMIN)))
    by = ky / (cy * dy)
    svy = fz * (PVY1 + PVY2 * dfz)
    fy = dy * np.sin(cy * np.arctan(by * ay - ey * (by * ay - np.arctan(by * ay)))) + svy

    at = alpha + QHZ1 + QHZ2 * dfz
    bt = QBZ1 + QBZ2 * dfz + QBZ3 * dfz**2
    ct = QCZ1
    dt = fz * (QDZ1 + QDZ2 * dfz) * R0 / FNOMIN
    et = (QEZ1 + QEZ2 * dfz + QEZ3 * dfz**2) * (1.0 + QEZ4 * 2.0 / np.pi * np.arctan(bt * ct * at))
    t = dt * np.cos(ct * np.arctan(bt * at - et * (bt * at - np.arctan(bt * at)))) * np.cos(alpha)
    ar = alpha + shy + svy / ky
    br = QBZ9 + QBZ10 * by * cy
    dr = fz * (QDZ6 + QDZ7 * dfz) * R0
    mzr = dr * np.cos(np.arctan(br * ar)) * np.cos(alpha)
    return fy, -t * fy + mzr


def values_text(values):
    out = []
    for i, v in enumerate(values):
        out.append("%e " % v)
        if (i + 1) % 5 == 0 or i + 1 == len(values):
            out.append("\n")
    return "".join(out) + "\n"


def block(channels, axes, lists):
    ref = "MODELREF  ZOR-TIRE" + " " * 32 + "4.3" + " " * 7 + "ZOR"
    s = "\n**MODELDEFINITION\n\n%s\n%s\n**MODELCOEFFICIENTS\n\n" % (ref, "".join(channels))
    s += "iaddparam  = 0\nrho   =  0.000e+00\nndim  = 2\n"
    s += "n_val =" + "".join("   %d" % len(a) for a in axes) + "\n\n"
    s += "x_val_min    [1 ... ndim] = " + "".join("%e " % a[0] for a in axes) + "\n"
    s += "x_val_max    [1 ... ndim] = " + "".join("%e " % a[-1] for a in axes) + "\n\n"
    for values in lists:
        s += "f_values\n\n" + values_text(values)
    return s


def param(key, text, unit, value):
    return "%-10s%-30s%-10s%s\n" % (key, text, unit, value)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    fxv = [fx(fz, k) for fz in LOADS for k in KAPPAS]
    lat = [lateral(fz, a) for fz in LOADS for a in ALPHAS]
    text = "**HEADER\n"
    text += param("RELEASE", "Release of TYDEX format", "", "1.3")
    text += param("IDENTITY", "Demo MF52 tire 205/55 R16", "", "")
    text += "**MODELPARAMETERS\n"
    text += param("OVALLDIA", "Overall diameter", "m", "0.632")
    text += param("NOMWIDTH", "Nominal width", "m", "0.205")
    text += param("ASPRATIO", "Aspect ratio", "", "0.55")
    text += param("KROLRAD", "Rolling radius", "m", "0.307198")
    text += param("ITVS", "Vertical stiffness", "N/m", "210000")
    text += param("ITRORETL", "Rolling resistance", "", "0.01")
    text += block(["FXC       Longitudinal Force            N\n"], [LOADS, KAPPAS], [fxv])
    text += block(["FYC       Lateral Force                 N\n",
                   "MZC       Aligning Torque               N\n"],
                  [LOADS, ALPHAS], [[v[0] for v in lat], [v[1] for v in lat]])
    text += "\n**END\n"
    with open(os.path.join(here, "data", "mf52_demo_model.tdx"), "w") as f:
        f.write(text)

    # Check points between the grid lines: load, slip, Fx at that slip, Fy and Mz at that angle.
    rows = []
    for fz in (1500.0, 3700.0, 6100.0):
        for s in (-0.3, -0.037, 0.012, 0.083, 0.25):
            fy, mz = lateral(fz, s)
            rows.append("%.1f %.4f %.9e %.9e %.9e\n" % (fz, s, fx(fz, s), fy, mz))
    with open(os.path.join(here, "data", "mf52_demo_check.txt"), "w") as f:
        f.write("# Fz slip Fx(Fz,kappa=slip) Fy(Fz,alpha=slip) Mz(Fz,alpha=slip)\n")
        f.writelines(rows)


if __name__ == "__main__":
    main()

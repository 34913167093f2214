#!/usr/bin/python3
"""Oracle of the engine torque and power that DemoLearn's driver learns of DemoCar: the engine's
full-load map net of the drive line, and what each gear's full-throttle run can show of it.
Written from the demo data and the drive line's equations, not from the program's code:

- engine: the full-load curve of "PowerTrain.Engine.FullLoadPower" (rpm, Nm), linear between its
  points; the torque at the wheels' side of the drive line is that torque times the gearbox's
  and the differential's efficiencies (EtaForwardGears, RDiff.Eta): the map net of the drive line;
- drive-line kinematics k = i_gear i_diff / R0 (R0 the tire's UNLOADED_RADIUS, the driver's wheel
  radius), engine speed n = k v;
- the car's equivalent mass in gear g: its mass plus the spin inertias reflected to the wheel
  radius, m + (wheels + differential outputs + (gearbox output + differential input) i_diff^2
  + (engine + clutch + gearbox input) (i_gear i_diff)^2) / R0^2; defaults where the data set
  gives none: clutch input and output 0.0001, gearbox output 0.05 kgm^2;
- driving resistance F(v) = QSY1 (m g - 0.5 rho A cz v^2) + 0.5 rho A cx v^2 (rolling
  resistance of the tires on the load that the lift leaves, drag), rho 1.205 kg/m^3 (the default
  air), cx and cz head-on;
- a gear's full-throttle run climbs from below 2500 rpm to the engine speed where the net drive
  force k T_net(n) meets the resistance (or the map ends): the torque and power maxima it can show
  are those of the net map over that window.

Writes data/learn_torque_oracle.txt: summary lines "# key value" (per gear g: g<g>_n_top,
g<g>_trq_max, g<g>_n_trq_max, g<g>_pwr_max, g<g>_n_pwr_max in rpm, Nm, kW; g<g>_m_eq in kg;
F0 in N, F2 in N s^2/m^2) and rows "rpm Nm kW" of the net map every 25 rpm.
Run: /usr/bin/python3 app/tests/learn_torque_oracle.py
"""
import os
import re

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.normpath(os.path.join(HERE, "..", "..", "examples", "demo", "Data"))
RPM = np.pi / 30
G = 9.81
RHO = 1.205


def keys(path):
    """Key = value lines and the tables below "Key:" of a data file."""
    out, table = {}, None
    for line in open(path):
        if line.startswith("#"):
            continue
        if table is not None and line.startswith("\t"):
            try:
                out[table].append([float(x) for x in line.split()])
            except ValueError:   # a text block such as the description
                pass
            continue
        table = None
        m = re.match(r"^([\w.]+)\s*=\s*(.*?)\s*$", line)
        if m:
            out[m.group(1)] = m.group(2)
            continue
        m = re.match(r"^([\w.]+):\s*$", line)
        if m:
            table = m.group(1)
            out[table] = []
    return out


def tire(path):
    out = {}
    for line in open(path):
        m = re.match(r"^\s*(\w+)\s*=\s*([-+0-9.eE]+)", line)
        if m:
            out[m.group(1)] = float(m.group(2))
    return out


def nums(s):
    return [float(x) for x in s.split()]


def main():
    pt = keys(os.path.join(DEMO, "Vehicle", "DemoPowerTrain.inc"))
    car = keys(os.path.join(DEMO, "Vehicle", "DemoCar"))
    tir = tire(os.path.join(DEMO, "Tire", "DemoTire.tir"))

    full = np.array(pt["PowerTrain.Engine.FullLoadPower"])
    ratios = nums(pt["PowerTrain.GearBox.iForwardGears"])
    eta = float(pt["PowerTrain.GearBox.EtaForwardGears"]) * float(pt["PowerTrain.DL.RDiff.Eta"])
    i_diff = float(pt["PowerTrain.DL.RDiff.i"])
    I_eng = float(pt["PowerTrain.Engine.I"])
    I_clutch = float(pt.get("PowerTrain.Clutch.I_in", 0.0001)) + float(pt.get("PowerTrain.Clutch.I_out", 0.0001))
    I_gb_in = float(pt.get("PowerTrain.GearBox.I_in", 0.0001))
    I_gb_out = float(pt.get("PowerTrain.GearBox.I_out", 0.05))
    I_d_in = float(pt["PowerTrain.DL.RDiff.I_in"])
    I_d_out = float(pt["PowerTrain.DL.RDiff.I_out"])

    corners = ("fl", "fr", "rl", "rr")
    mass = float(car["Body.mass"]) + sum(float(car["WheelCarrier.%s.mass" % c]) + float(car["Wheel.%s.mass" % c])
                                         for c in corners)
    I_wheels = sum(nums(car["Wheel.%s.I" % c])[1] for c in corners)
    A = float(car["Aero.Ax"])
    head_on = next(row for row in car["Aero.Coeff"] if row[0] == 0)
    cx, cz = head_on[1], head_on[3]
    R0 = tir["UNLOADED_RADIUS"]
    qsy1 = tir["QSY1"]
    F0 = qsy1 * mass * G
    F2 = 0.5 * RHO * A * (cx - qsy1 * cz)

    def t_net(rpm):
        return np.interp(rpm, full[:, 0], full[:, 1]) * eta

    def p_net(rpm):
        return t_net(rpm) * rpm * RPM / 1000

    lines = ["# mass %.6g" % mass, "# F0 %.6g" % F0, "# F2 %.6g" % F2]
    grid = np.arange(2500.0, full[-1, 0], 0.5)
    for g, i in enumerate(ratios, start=1):
        k = i * i_diff / R0
        m_eq = mass + (I_wheels + 2 * I_d_out + (I_gb_out + I_d_in) * i_diff ** 2
                       + (I_eng + I_clutch + I_gb_in) * (i * i_diff) ** 2) / R0 ** 2
        v = grid * RPM / k
        surplus = k * t_net(grid) - (F0 + F2 * v * v)
        below = np.nonzero(surplus <= 0)[0]
        top = grid[below[0]] if len(below) else grid[-1]
        win = grid[grid <= top]
        jt = int(np.argmax(t_net(win)))
        jp = int(np.argmax(p_net(win)))
        lines += ["# g%d_m_eq %.6g" % (g, m_eq), "# g%d_n_top %.6g" % (g, top),
                  "# g%d_trq_max %.6g" % (g, t_net(win[jt])), "# g%d_n_trq_max %.6g" % (g, win[jt]),
                  "# g%d_pwr_max %.6g" % (g, p_net(win[jp])), "# g%d_n_pwr_max %.6g" % (g, win[jp])]
    lines.append("# rpm, net torque Nm, net power kW")
    for rpm in np.arange(full[0, 0], full[-1, 0] + 1, 25.0):
        lines.append("%.0f %.6g %.6g" % (rpm, t_net(rpm), p_net(rpm)))
    with open(os.path.join(HERE, "data", "learn_torque_oracle.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the KnC mapping files of the mapping tests from analytic kinematics.

Kinematics (lengths in mm in the files, read with "Factors.Length 0.001"; angles in rad):
  tz = travel, ty = -0.1 travel, rz = 5 rack / 1000 (rack in mm, rz per metre of rack),
  the spring length from the line "SKCLeft.lSpring 300 -1 0" (300 mm - travel).
Compliance: response q to load l at point (i, j) = (q + 1) * 1e-6 * (l + 1) * (1 + i + 10 j),
so the coefficient at the reference point tells which point was taken.
Run with /usr/bin/python3 from this folder; the files go to data/Chassis/.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "Chassis")
LOADS = ["Fx", "Fy", "Tx", "Ty", "Tz"]


def kin_rows(travel, rack):
    rows = []
    for i, t in enumerate(travel):
        for j, s in enumerate(rack):
            tz, ty, rz = t, -0.1 * t, 5.0 * s / 1000.0
            rows.append(f"SKCLeft {i} {j} {tz:.10g} {ty:.10g} {rz:.10g}")
    return rows


def com_rows(travel, rack, loads=LOADS, fam="Left"):
    rows = []
    for li, load in enumerate(LOADS):
        if load not in loads:
            continue
        for i in range(len(travel)):
            for j in range(len(rack)):
                v = [(q + 1) * 1e-6 * (li + 1) * (1 + i + 10 * j) for q in range(6)]
                rows.append(f"SCC{load}{fam} {i} {j} " + " ".join(f"{x:.10g}" for x in v))
    return rows


def front_file(name, travel, rack, com_travel=None, loads=LOADS, extra=()):
    lines = ["# front axle, left data mirrored to the right",
             "FileIdent Kestrion-KnCMapping 3",
             "Factors.Length 0.001",
             "AxlePosition Front",
             "DescrSystem FreeZXY",
             "SKCDataKind x Spline2D Left",
             "SKCQuantities tz ty rz",
             "SKCtz " + " ".join(f"{x:g}" for x in travel),
             "SKCtrack " + " ".join(f"{x:g}" for x in rack),
             "SKCLeft.lSpring 300 -1 0"]
    lines += list(extra)
    lines += kin_rows(travel, rack)
    if com_travel is not None:
        lines += ["SCCDataKind x Const Left",
                  "SCCQuantities tx ty tz rx ry rz",
                  "SCCtz " + " ".join(f"{x:g}" for x in com_travel),
                  "SCCtrack " + " ".join(f"{x:g}" for x in rack)]
        lines += com_rows(com_travel, rack, loads)
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    front_file("front_left.kcm", np.linspace(-60, 60, 7), [-10, -5, 0, 5, 10],
               com_travel=[-20, -10, 0, 10])
    front_file("front_even_rack.kcm", np.linspace(-60, 60, 7), [-10, -5, 5, 10])
    front_file("front_rack_off_centre.kcm", np.linspace(-60, 60, 7), [0, 5, 10, 15])
    front_file("front_one_rack.kcm", np.linspace(-60, 60, 7), [0])
    front_file("front_35.kcm", np.linspace(-68, 68, 35), [-10, 0, 10])
    front_file("front_12.kcm", np.linspace(-55, 55, 12), [-10, 0, 10])
    front_file("front_com_positive.kcm", np.linspace(-60, 60, 7), [-10, 0, 10],
               com_travel=[5, 10, 20])
    front_file("front_com_fx_fy.kcm", np.linspace(-60, 60, 7), [-10, 0, 10],
               com_travel=[-10, 0, 10], loads=["Fx", "Fy"])
    # 20 x 20 points with compliance, for the reading benchmark
    front_file("front_20x20.kcm", np.linspace(-80, 80, 20), np.linspace(-19, 19, 20),
               com_travel=np.linspace(-80, 80, 20))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Start poses of traffic objects on the demo road, written from the placement's formulas: the
road (a 200 m straight along x, then a 100 m left arc about (200, 100), flat), the object's
centre of mass at (s, t) on the route's reference line (route not followed), the road frame
[e_x e_y e_z] with e_z up, R = F * Rz(rz) Ry(ry) Rx(rx), the box centre hc = h/2 + zOff above the
road and the origin Fr12CoM behind the centre of mass; for parked cars the four wheel contacts
(overhangs 0.8 m unless given) on the flat road give the frame, the yaw kept and Ry Rx applied.

Writes data/startpose.csv: name, inputs, then tx ty tz rx ry rz sRoad tRoad.
Usage: oracle_startpose.py [out.csv]"""
import math
import os
import sys

import numpy as np


def rot_zyx(rx, ry, rz):
    cx, sx, cy, sy, cz, sz = math.cos(rx), math.sin(rx), math.cos(ry), math.sin(ry), math.cos(rz), math.sin(rz)
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    return Rz @ Ry @ Rx


def road_point(s, t):
    """Point and heading of route (s, t), t positive to the left."""
    if s <= 200:
        return np.array([s, t, 0.0]), 0.0
    phi = (s - 200) / 100
    r = 100 - t
    return np.array([200 + r * math.sin(phi), 100 - r * math.cos(phi), 0.0]), phi


def euler(R):
    rz = math.atan2(R[1, 0], R[0, 0])
    ry = math.atan2(-R[2, 0], R[0, 0] * math.cos(rz) + R[1, 0] * math.sin(rz))
    rx = math.atan2(R[2, 1], R[2, 2])
    return rx, ry, rz


def place(c):
    deg = math.pi / 180
    rx, ry, rz = (a * deg for a in c["rot"])
    fr = c["Fr12CoM"]
    # the reader moves the given rear-end position to the centre of mass
    s = c["s"] + fr * math.cos(rz)
    t = c["t"] + fr * math.sin(rz)
    P, psi = road_point(s, t)
    F = rot_zyx(0, 0, psi)
    R = F @ rot_zyx(rx, ry, rz)
    hc = c["h"] / 2 + c["zOff"]
    C = P + hc * F[:, 2]
    if c.get("parked"):
        ohf, ohr = c.get("overhang", (0.8, 0.8))
        L, w = c["L"], c["w"]
        if ohf + ohr <= L:
            lf, lr = L - fr - ohf, fr - ohr
            FL = C + R @ np.array([lf, w / 2, -hc]); FL[2] = 0
            FR = FL - w * R[:, 1]; FR[2] = 0
            RL = C + R @ np.array([-lr, w / 2, -hc]); RL[2] = 0
            RR = RL - w * R[:, 1]; RR[2] = 0
            Mf, Mr = (FL + FR) / 2, (RL + RR) / 2
            x = (Mf - Mr) / np.linalg.norm(Mf - Mr)
            y = (RL - RR) / np.linalg.norm(RL - RR)
            z = np.cross(x, y); z /= np.linalg.norm(z)
            x = np.cross(y, z)
            R = np.column_stack([x, y, z]) @ rot_zyx(rx, ry, 0)
            C = Mr + lr * R[:, 0] + hc * R[:, 2]
    tv = C - fr * R[:, 0]
    return list(tv) + list(euler(R)) + [s, t]


CASES = [
    # name, rear-end s and t, orientation deg, Fr12CoM, box length/width/height, zOff
    dict(name="straight", s=50, t=-1.75, rot=(0, 0, 0), Fr12CoM=2.05, L=4.1, w=1.7, h=1.2, zOff=0.2),
    dict(name="straight_yaw_pitch", s=60, t=1.2, rot=(3, -5, 20), Fr12CoM=1.5, L=4.5, w=1.8, h=1.5, zOff=0.3),
    dict(name="arc", s=230, t=-1.75, rot=(0, 0, 0), Fr12CoM=2.05, L=4.1, w=1.7, h=1.2, zOff=0.2),
    dict(name="arc_offsets", s=260, t=2.0, rot=(-4, 6, -30), Fr12CoM=3.0, L=10, w=2.5, h=3.2, zOff=0.5),
    dict(name="parked_pitch", s=80, t=-1.75, rot=(2, 5, 0), Fr12CoM=2.05, L=4.1, w=1.7, h=1.2, zOff=0.2,
         parked=True),
    dict(name="parked_long_overhangs", s=80, t=-1.75, rot=(2, 5, 0), Fr12CoM=2.05, L=4.1, w=1.7, h=1.2,
         zOff=0.2, parked=True, overhang=(3, 3)),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data", "startpose.csv")
    with open(out, "w") as f:
        f.write("# name s t rx ry rz Fr12CoM L w h zOff parked ohF ohR | tx ty tz rx ry rz sRoad tRoad\n")
        for c in CASES:
            oh = c.get("overhang", (0.8, 0.8))
            inp = [c["s"], c["t"], *c["rot"], c["Fr12CoM"], c["L"], c["w"], c["h"], c["zOff"],
                   1 if c.get("parked") else 0, *oh]
            res = place(c)
            f.write(" ".join([c["name"]] + ["%.17g" % v for v in inp + res]) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Expected values of the model check's suspension sweeps on the default vehicle data set with a
steering of 1/80 m rack travel per rad of steering-wheel angle (tests/data/modelcheck_sweeps.txt).

Worked out from the data set's equations, independent of the program:
- linear kinematics of the front left corner: tz = q0, rx = 0.01, rz = 0.003 + 0.035 q0 + 5 q2,
  force-element lengths l = 0.15 - q0; the right corner mirrors ty, rx and rz;
- carrier rotation R = Rz(rz) Rx(rx) Ry(ry); the spin axis is its second column; the contact
  point lies one unloaded tire radius below the wheel centre in the wheel plane, perpendicular to
  the line where the wheel plane meets the body's horizontal plane;
- spring force c (l0 - l) with c 24000 N/m, l0 0.1 m; the buffers act 0.02 m from the design
  position with 24000 N/m, pushing in compression and pulling in rebound;
- the steering wheel is searched in whole degrees until the mean rack position a / 80 reaches
  the range end.

Rows: "name i value" (i the sample index).
"""
import numpy as np
import os

OUT = os.path.join(os.path.dirname(__file__), "data", "modelcheck_sweeps.txt")
N = 101
R_TIRE = 0.31
HALF_TRACK = 1.0
RACK_PER_RAD = 1.0 / 80.0
STEER_SLOPE = 5.0
TOE_SLOPE = 0.035
CAMBER = 0.01
C = 24000.0
L0 = 0.1
BUF0 = 0.02
RAD2MIN = 3437.7467706
RAD2DEG = 57.29577951


def rot(rx, ry, rz):
    cx, sx, cy, sy, cz, sz = np.cos(rx), np.sin(rx), np.cos(ry), np.sin(ry), np.cos(rz), np.sin(rz)
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    return Rz @ Rx @ Ry


def contact_y(y, rx, rz):
    """y of the contact point in the body frame of a wheel centre at lateral position y."""
    spin = rot(rx, 0.0, rz)[:, 1]
    z = np.array([0.0, 0.0, 1.0])
    x = np.cross(spin, z)
    x /= np.linalg.norm(x)
    up = np.cross(x, spin)
    return y - R_TIRE * up[1]


def main():
    rows = []
    q0 = np.linspace(-0.05, 0.05, N)
    for i, q in enumerate(q0):
        rzL = 0.003 + TOE_SLOPE * q
        rows.append(("Par.q0", i, q * 1000))
        rows.append(("Par.absToe", i, abs(rzL) * RAD2MIN))
        rows.append(("Par.absCamber", i, CAMBER * RAD2DEG))
        rows.append(("Par.SpringL", i, (0.15 - q) * 1000))
        track = contact_y(HALF_TRACK, CAMBER, rzL) - contact_y(-HALF_TRACK, -CAMBER, -rzL)
        rows.append(("Par.TrackF", i, track))
        l = 0.15 - q
        rows.append(("Frc.SpringFrc", i, C * (L0 - l)))
        buf = 0.0
        if q > BUF0:
            buf = C * (q - BUF0)
        elif q < -BUF0:
            buf = C * (q + BUF0)
        rows.append(("Frc.BufferFrc", i, buf))
        rows.append(("Frc.SpringL", i, l * 1000))

    # steering: whole-degree search for the rack range -0.05 .. 0.05 m
    deg = np.pi / 180
    a0 = 0.0
    while -0.05 < a0 * RACK_PER_RAD:
        a0 -= deg
    a1 = 0.0
    while a1 * RACK_PER_RAD < 0.05:
        a1 += deg
    ang = np.linspace(a0, a1, N)
    for i, a in enumerate(ang):
        rows.append(("Steer.SteerAng", i, a * RAD2DEG))
        rows.append(("Steer.q", i, a * RACK_PER_RAD * 1000))
    # steer angle per steering-wheel angle and per rack travel, inverted
    rows.append(("Steer.i_StAng2rz", 0, 1.0 / (RACK_PER_RAD * STEER_SLOPE)))
    rows.append(("Steer.i_qSteer2rz", 0, (1.0 / STEER_SLOPE) * 1000 / RAD2DEG))

    with open(OUT, "w") as f:
        f.write("# written by modelcheck_sweep_oracle.py: name sample value\n")
        for name, i, v in rows:
            f.write(f"{name} {i} {v:.12g}\n")


if __name__ == "__main__":
    main()

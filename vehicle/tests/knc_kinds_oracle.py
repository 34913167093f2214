#!/usr/bin/python3
"""Reference values for the geometric kinematics and the compliance kinds.

Written from the geometry with scipy, independently of the C++ code:
- semi-trailing arm: the carrier point W swings about the axis through A1 along e (pointing to
  +y); R = Rotation.from_rotvec(phi e), t = d - R d with d = A1 - W, angles from
  R.as_euler('ZXY') (R = Rz Rx Ry);
- rotation order: angles of R = Rz Ry Rx (from_euler('ZYX')) restated for R = Rz Rx Ry
  (as_euler('ZXY'));
- constant compliance matrix: numpy C @ u through the first-order lag of 0.01 s.

Regenerate the committed fixture (from the repository root):
    /usr/bin/python3 vehicle/tests/knc_kinds_oracle.py
which writes vehicle/tests/data/knc_kinds.txt.
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(v):
    return " ".join("%.17g" % x for x in np.ravel(v))


def semi_trailing_arm(out, rng):
    out.append("# sta A1(3) A2(3) W(3), then rows: stap phi tx ty tz rx ry rz")
    for _ in range(4):
        A1 = rng.uniform(-0.5, 0.5, 3)
        A2 = A1 + np.array([rng.uniform(-0.4, 0.4), rng.uniform(0.3, 0.9),
                            rng.uniform(-0.3, 0.3)])
        if rng.uniform() < 0.5:
            A1, A2 = A2, A1          # the order of the points must not matter
        W = A1 + rng.uniform(-0.6, 0.6, 3)
        e = (A2 - A1) if A1[1] < A2[1] else (A1 - A2)
        e = e / np.linalg.norm(e)
        d = A1 - W
        out.append("sta " + fmt(np.concatenate([A1, A2, W])))
        for phi in np.linspace(-np.pi / 4, np.pi / 4, 13):
            R = Rotation.from_rotvec(phi * e)
            t = d - R.apply(d)
            rz, rx, ry = R.as_euler("ZXY")
            out.append("stap " + fmt([phi, *t, rx, ry, rz]))


def rot_order(out, rng):
    out.append("# zyx a b c -> rx' ry' rz'")
    cases = [np.array([0.1, 0.2, 0.3])] + [rng.uniform(-0.6, 0.6, 3) for _ in range(6)]
    for a, b, c in cases:
        rz, rx, ry = Rotation.from_euler("ZYX", [c, b, a]).as_euler("ZXY")
        out.append("zyx " + fmt([a, b, c, rx, ry, rz]))


def coeff_const(out, rng):
    dt, tau, n = 0.001, 0.01, 25
    C = rng.uniform(-1e-4, 1e-4, (6, 14))
    out.append("# cc_dt dt; cc_row k C[k][0..13]; cc_step u_own(7) u_opp(7) com(6)")
    out.append("cc_dt " + fmt([dt]))
    for k in range(6):
        out.append("cc_row " + fmt([k, *C[k]]))
    s = np.zeros(6)
    for _ in range(n):
        u = rng.uniform(-3000, 3000, 14)
        s = s + (C @ u - s) * dt / (dt + tau)
        out.append("cc_step " + fmt([*u, *s]))


def main():
    rng = np.random.default_rng(55)
    out = ["# written by knc_kinds_oracle.py"]
    semi_trailing_arm(out, rng)
    rot_order(out, rng)
    coeff_const(out, rng)
    with open(os.path.join(HERE, "data", "knc_kinds.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

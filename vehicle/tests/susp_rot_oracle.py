#!/usr/bin/python3
"""Reference rotation matrices of the wheel carrier relative to the body, for both angle orders.

Built with scipy's Rotation from intrinsic Euler sequences, independently of the C++ formulas:
order 0 is R = Rz(rz) Rx(rx) Ry(ry) (sequence 'ZXY'), order 1 is R = Ry(ry) Rz(rz) Rx(rx)
(sequence 'YZX').

Regenerate the committed fixture (from the repository root):
    /usr/bin/python3 vehicle/tests/susp_rot_oracle.py
which writes vehicle/tests/data/susp_rot.txt.
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    rng = np.random.default_rng(49)
    angles = [np.zeros(3)] + [rng.uniform(-1.2, 1.2, 3) for _ in range(12)]
    lines = ["# order rx ry rz R (nine values by rows)"]
    for a in angles:
        rx, ry, rz = a
        for order, seq, args in ((0, "ZXY", [rz, rx, ry]), (1, "YZX", [ry, rz, rx])):
            R = Rotation.from_euler(seq, args).as_matrix()
            vals = [order, rx, ry, rz] + list(R.reshape(9))
            lines.append(" ".join("%d" % v if i == 0 else "%.17g" % v for i, v in enumerate(vals)))
    with open(os.path.join(HERE, "data", "susp_rot.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reference values of the trailer's corner mechanics, worked out from the model's equations
independently of the C++ code:

- stabiliser: a bar of stiffness c and amplification a per end; the left end is deflected by
  -l_L, the right end by +l_R, the bar force F = a_L c_L (-l_L) + a_R c_R l_R acts +F on the left
  and -F on the right corner, each total adding its external force;
- joint torque of pivot and drawbar: a rotational spring and damper, T = -c q - k q';
- wheel rotation step with the brake as a Coulomb friction torque of capacity Tmax: the friction
  torque is the one that stops the wheel within the step, limited to Tmax; semi-implicit Euler
  (the angle moves with the new speed);
- twin tire: the contact centre lies a along the wheel's y axis; its velocity in carrier axes is
  v + omega x (0, a, 0).

Regenerate the committed fixture (from the repository root):
    /usr/bin/python3 vehicle/tests/trailer_oracle.py
which writes vehicle/tests/data/trailer_mech.txt.
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))


def g(x):
    return "%.17g" % x


def stabi_rows(rng):
    rows = []
    cases = [(10000, 10000, 1, 1, 0.01, 0.03, 0, 0), (10000, 10000, 1, 1, 0.01, 0.03, 15, -40)]
    for _ in range(4):
        cases.append(tuple(rng.uniform(1000, 50000, 2)) + tuple(rng.uniform(0.2, 2, 2))
                     + tuple(rng.uniform(-0.05, 0.05, 2)) + tuple(rng.uniform(-100, 100, 2)))
    for cL, cR, aL, aR, lL, lR, eL, eR in cases:
        F = aL * cL * (-lL) + aR * cR * lR
        rows.append(["stabi"] + [g(v) for v in (cL, cR, aL, aR, lL, lR, eL, eR, F, -F, F + eL, eR - F)])
    return rows


def joint_rows(rng):
    rows = []
    cases = [(1000, 50, 0.1, 0.2)] + [tuple(rng.uniform(-1, 1, 4) * [5e4, 2e3, 0.3, 1]) for _ in range(3)]
    for c, k, q, qp in cases:
        rows.append(["joint"] + [g(v) for v in (c, k, q, qp, -c * q - k * qp)])
    return rows


def rot_rows(rng):
    rows = []
    cases = [(1.0, 10.0, 0.001, 20000, 0, 0, 0, 0.5), (1.0, 10.0, 0.001, 100, 0, 0, 0, 0.5),
             (1.0, 10.0, 0.0, 100, 0, 0, 0, 0.5), (1.2, -5.0, 0.001, 0, 30, -2, 5, 1.0)]
    for _ in range(4):
        J, w, dt, Tmax = rng.uniform(0.5, 3), rng.uniform(-40, 40), rng.uniform(1e-4, 2e-3), rng.uniform(0, 3000)
        T1, T2, Te = rng.uniform(-500, 500), rng.uniform(-5, 5), rng.uniform(-300, 300)
        cases.append((J, w, dt, Tmax, T1, T2, Te, rng.uniform(-3, 3)))
    for J, w, dt, Tmax, T1, T2, Te, rot in cases:
        if Tmax > 0 and dt > 0:
            need = J * w / dt + T1 + T2 + Te    # the brake torque that would stop the wheel is -need
            fric = -np.sign(need) * min(abs(need), Tmax)
        else:
            fric = 0.0
        acc = (fric + Te + T1 + T2) / J
        w1 = w + acc * dt
        rot1 = rot + w1 * dt
        rows.append(["rot"] + [g(v) for v in (J, w, dt, Tmax, T1, T2, Te, rot, fric, acc, w1, rot1)])
    return rows


def twin_rows(rng):
    rows = []
    for n in range(4):
        ang = np.zeros(3) if n == 0 else rng.uniform(-0.6, 0.6, 3)
        R = Rotation.from_euler("ZYX", ang[::-1]).as_matrix()   # Rz Ry Rx
        a = 0.3 if n < 2 else rng.uniform(-0.4, 0.4)
        t = rng.uniform(-5, 5, 3)
        v = rng.uniform(-20, 20, 3)
        w = rng.uniform(-2, 2, 3)
        p = t + R @ np.array([0.0, a, 0.0])
        vt = v + np.cross(w, [0.0, a, 0.0])
        vals = list(ang) + [a] + list(t) + list(v) + list(w) + list(p) + list(vt)
        rows.append(["twin"] + [g(x) for x in vals])
    return rows


def main():
    rng = np.random.default_rng(104)
    lines = ["# stabi cL cR aL aR lL lR extL extR FrcL FrcR FrcTotL FrcTotR",
             "# joint c k q qp Trq",
             "# rot J w dt Tmax T1 T2 Text rot0 TrqFric acc w1 rot1",
             "# twin rx ry rz a t_0(3) v_C(3) omega_C(3) WC_t_0(3) WC_v_C(3)"]
    for r in stabi_rows(rng) + joint_rows(rng) + rot_rows(rng) + twin_rows(rng):
        lines.append(" ".join(r))
    with open(os.path.join(HERE, "data", "trailer_mech.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reference values for the body-frame derivation and the stick-slip friction element.

Written from the kinematic relations and the friction law, independently of the C++ code:
rigid-body relations with numpy cross products (no acceleration matrix), rotations from scipy.

Regenerate the committed fixtures (from the repository root):
    /usr/bin/python3 vehicle/tests/oracle.py
which writes vehicle/tests/data/bodyframe.txt, bodysensor.txt and stickslip.txt.
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

G = 9.806
HERE = os.path.dirname(os.path.abspath(__file__))


def body_frames(out):
    rng = np.random.default_rng(43)
    rows = []
    for k in range(12):
        R = np.eye(3) if k == 0 else Rotation.random(random_state=int(rng.integers(1 << 30))).as_matrix()
        v0, a0, w0, al0, r = (rng.uniform(-3, 3, 3) for _ in range(5))
        Rt = R.T
        g1 = Rt @ np.array([0.0, 0.0, -G])
        v1 = Rt @ v0
        a1 = Rt @ a0
        w1 = Rt @ w0
        al1 = Rt @ al0
        # acceleration of a point at lever arm r relative to the origin (without the origin's)
        acc0 = np.cross(al0, r) + np.cross(w0, np.cross(w0, r))
        acc1 = np.cross(al1, r) + np.cross(w1, np.cross(w1, r))
        rows.append(np.concatenate([R.ravel(), v0, a0, w0, al0, r, g1, v1, a1, acc0, acc1]))
    with open(out, "w") as f:
        f.write("# R(9 row-major) v_0 a_0 omega_0 alpha_0 r | g_1 v_1 a_1 AccMat_0*r AccMat_1*r\n")
        for row in rows:
            f.write(" ".join("%.17g" % x for x in row) + "\n")


def body_sensors(out):
    """A point mounted at p (frame axes) with its axes turned by T = Rz Ry Rx of the angles."""
    rng = np.random.default_rng(4315)
    rows = []
    for k in range(10):
        R = Rotation.random(random_state=int(rng.integers(1 << 30))).as_matrix()
        t0, v0, a0, w0, al0, p = (rng.uniform(-3, 3, 3) for _ in range(6))
        ang = np.zeros(3) if k == 0 else rng.uniform(-np.pi, np.pi, 3)
        T = Rotation.from_euler("ZYX", [ang[2], ang[1], ang[0]]).as_matrix()
        r = R @ p
        pos0 = t0 + r
        vel0 = v0 + np.cross(w0, r)
        acc0 = a0 + np.cross(al0, r) + np.cross(w0, np.cross(w0, r))
        Rt = R.T
        w1, al1 = Rt @ w0, Rt @ al0
        g1 = Rt @ np.array([0.0, 0.0, -G])
        velB = T.T @ (Rt @ v0 + np.cross(w1, p))
        accB = T.T @ (Rt @ a0 + np.cross(al1, p) + np.cross(w1, np.cross(w1, p)) - g1)
        rows.append(np.concatenate([R.ravel(), t0, v0, a0, w0, al0, p, ang,
                                    pos0, vel0, acc0, velB, accB, T.T @ w1, T.T @ al1]))
    with open(out, "w") as f:
        f.write("# R(9) t_0 v_0 a_0 omega_0 alpha_0 mount rot | Pos_0 Vel_0 Acc_0 Vel_B Acc_B Omega_B Alpha_B\n")
        for row in rows:
            f.write(" ".join("%.17g" % x for x in row) + "\n")


class StickSlip:
    """The friction law of one element, step by step."""

    def __init__(self, mu_slip, mu_stick, gain):
        self.mu_slip, self.mu_stick, self.gain = mu_slip, mu_stick, gain
        self.dt = self.f_stick = self.t_last = self.force = 0.0
        self.v_pred = self.x0 = self.v_pred_prev = self.f_saved = 0.0
        self.slipping = False

    def call(self, new_step, t, x, v, a, n):
        if new_step:
            if t > self.t_last:
                self.dt = t - self.t_last
            self.v_pred_prev = self.v_pred
            self.f_saved = self.f_stick
        self.t_last = t
        self.v_pred = v + a * self.dt
        f_slide = max(0.0, self.mu_slip * n)
        f_max = max(0.0, self.mu_stick * n)
        if not self.slipping:
            d = x - self.x0
            self.f_stick = self.f_saved + self.gain * (10 * d + 10 * self.v_pred + abs(self.v_pred) * a + 10 * a * abs(d))
            fn = self.f_stick / (self.mu_slip + self.mu_stick)
            self.force = np.sign(fn) * min(abs(fn), 1.01 * f_max)
            if new_step and abs(self.force) > f_max:
                self.slipping = True
        else:
            self.force = f_slide if v >= 0 else -f_slide
            if new_step and self.v_pred * self.v_pred_prev < 0:
                self.slipping = False
                self.x0 = x
                self.f_saved = self.f_stick = self.force * (self.mu_slip + self.mu_stick)
        return -self.force


def stick_slip(out):
    """Cases: (name, element parameters, calls). A call is new_step t x v a N."""
    dt = 0.001
    cases = []
    # at rest: no force, sticking
    cases.append(("rest", (0.3, 0.5, 1.0), [(1, k * dt, 0, 0, 0, 1000) for k in range(1, 6)]))
    # negative normal force: zero limits
    cases.append(("negN", (0.3, 0.5, 1.0), [(1, k * dt, 0.01 * k, 0.5, 0.2, -1000) for k in range(1, 6)]))
    # pushed back and forth: sticks, breaks loose, slides, sticks again on reversal; with
    # repeated calls inside a step
    calls = []
    for k in range(1, 800):
        t = k * dt
        x = 2.0 * np.sin(2 * np.pi * t)
        v = 2.0 * 2 * np.pi * np.cos(2 * np.pi * t)
        a = -2.0 * (2 * np.pi) ** 2 * np.sin(2 * np.pi * t)
        calls.append((1, t, x, v, a, 100))
        if k % 7 == 0:
            calls.append((0, t, x * 1.5, v * 1.5, a, 100))
    cases.append(("cycle", (0.3, 0.5, 0.05), calls))
    # slipping with v = 0 from the start of the slide
    calls = [(1, dt, 100.0, 0.0, 0, 1000), (1, 2 * dt, 100.0, 0.0, 0, 1000), (0, 2 * dt, 100.0, 0.0, 0, 1000)]
    cases.append(("slipv0", (0.3, 0.5, 1.0), calls))
    with open(out, "w") as f:
        f.write("# case muSlip muStick Gain | newStep t x v a N | result Slipping\n")
        for name, (ms, mk, g), calls in cases:
            el = StickSlip(ms, mk, g)
            for c in calls:
                r = el.call(*c)
                f.write("%s %.17g %.17g %.17g %d %.17g %.17g %.17g %.17g %.17g %.17g %d\n"
                        % (name, ms, mk, g, c[0], c[1], c[2], c[3], c[4], c[5], r, int(el.slipping)))


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "data"), exist_ok=True)
    body_frames(os.path.join(HERE, "data", "bodyframe.txt"))
    body_sensors(os.path.join(HERE, "data", "bodysensor.txt"))
    stick_slip(os.path.join(HERE, "data", "stickslip.txt"))

#!/usr/bin/python3
"""Independent reference of the aerodynamics: the coefficient law and the linear crosswind.

Written from the model equations, not from the C++ code:
  v_app = R^T (w_eff - v_body)          approach flow in body axes (R: body axes as columns)
  tau   = atan2(-v_app.y, -v_app.x)     flow angle in (-pi, pi], clamped into the table's angle range
  q     = 0.5 rho Ax (v_app.x^2 + v_app.y^2)
  F     = (c1, c2, c3) q,  T = (c4, c5, c6) q l
with c the table's coefficients interpolated linearly at tau (numpy.interp), the signs of
c1, c2, c5, c6 inverted and the values stored in single precision. The linear crosswind lets
the lateral wind (along the body's y axis) reach a new value after the reference point has
travelled l along the heading it had when the wind changed; the longitudinal and vertical wind
act at once. The rotation matrices come from scipy's Rotation (yaw, pitch, roll "ZYX").

Run: /usr/bin/python3 vehicle/tests/oracle_aero.py   (writes vehicle/tests/data/aero_*.txt)
"""
import os

import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

DEG = 0.017453292  # the reader's degree factor
RHO = 1.205
AX = 2.0
LREF = 2.5
REF = np.array([0.2, 0.0, 0.0])      # RefPointInputSystem
POS = np.array([1.2, 0.0, 0.5])      # Aero.pos, input coordinates
TABLE = np.array([
    # deg    c1     c2     c3     c4     c5     c6
    [-90.0, 0.50, -0.80, 0.10, -0.05, 0.02, 0.10],
    [0.0, 0.30, 0.00, 0.05, 0.00, -0.01, 0.00],
    [45.0, 0.40, 0.60, 0.12, 0.03, 0.03, -0.05],
    [90.0, 0.50, 0.90, 0.15, 0.05, 0.04, -0.08],
])
SIGN = np.array([-1, -1, 1, 1, -1, -1])


def rot(yaw_deg, pitch_deg=0.0, roll_deg=0.0):
    return Rotation.from_euler("ZYX", [yaw_deg, pitch_deg, roll_deg], degrees=True).as_matrix()


def coeffs(tau):
    x = TABLE[:, 0] * DEG
    tau = float(np.clip(tau, x[0], x[-1]))
    vals = (TABLE[:, 1:] * SIGN).astype(np.float32).astype(np.float64)
    return tau, np.array([np.interp(tau, x, vals[:, k]) for k in range(6)])


def aero(R, v_body, w_eff):
    app = R.T @ (np.asarray(w_eff) - np.asarray(v_body))
    tau = np.arctan2(-app[1], -app[0])
    if tau <= -np.pi:
        tau = np.pi  # the flow angle's range is (-pi, pi]: flow from straight behind is +pi
    tau, c = coeffs(tau)
    q = 0.5 * RHO * AX * (app[0] ** 2 + app[1] ** 2)
    return app, tau, c[:3] * q, c[3:] * q * LREF


def write_coeff_cases():
    # yaw pitch roll (deg), body velocity Fr0, wind Fr0
    cases = [
        (0, 0, 0, (10, 0, 0), (0, 0, 0)),        # straight, no wind
        (0, 0, 0, (10, 0, 0), (0, -3, 0)),       # side wind from the left
        (30, 0, 0, (20, 5, 0), (4, -6, 0)),      # turned body, skewed wind
        (0, 0, 0, (10, 0, 3), (0, 0, 0)),        # vertical motion does not count in q
        (0, 0, 0, (-5, 0, 0), (0, 0, 0)),        # reversing: flow from behind, clamped
        (-20, 5, 3, (15, -2, 1), (-3, 8, 0.5)),  # pitched and rolled body
        (0, 0, 0, (1, 0, 0), (0, 12, 0)),        # flow angle beyond -90 deg, clamped
    ]
    with open(os.path.join(DATA, "aero_coeff.txt"), "w") as f:
        f.write("# written by oracle_aero.py: Coeff6x1 with Ax %g, rho %g, lReference %g\n" % (AX, RHO, LREF))
        f.write("# yaw pitch roll(deg) vbody(3) wind(3) | ApproachVel_1(3) tau_1 Frc_1(3) Trq_1(3)\n")
        for yaw, pitch, roll, vb, w in cases:
            app, tau, F, T = aero(rot(yaw, pitch, roll), vb, w)
            vals = [yaw, pitch, roll, *vb, *w, *app, tau, *F, *T]
            f.write(" ".join("%.12g" % v for v in vals) + "\n")


def write_linear_run():
    """A body at 20 deg yaw drives at 10 m/s; the wind steps twice, the second time during the
    first build-up; lReference 4."""
    l, v, dt, yaw = 4.0, 10.0, 0.05, 20.0
    R = rot(yaw)
    ex, ey, ez = R[:, 0], R[:, 1], R[:, 2]
    p0 = np.array([3.0, -1.0, 0.6])
    prev = np.zeros(3)
    lat = 0.0
    start_p, start_ex, start_lat = p0.copy(), ex.copy(), 0.0
    rows = []
    for k in range(30):
        t = k * dt
        p = p0 + v * t * ex
        w = np.zeros(3) if t < 0.2 - 1e-9 else (np.array([2.0, 6.0, 0.0]) if t < 0.45 - 1e-9
                                                  else np.array([0.0, -4.0, 1.0]))
        if np.any(w != prev):
            start_p, start_ex, start_lat = p.copy(), ex.copy(), lat
        prev = w
        d = np.clip(np.dot(p - start_p, start_ex) / l, 0.0, 1.0)
        lat = start_lat + d * (np.dot(w, ey) - start_lat)
        w_eff = np.dot(w, ex) * ex + lat * ey + np.dot(w, ez) * ez
        app = R.T @ (w_eff - v * ex)
        rows.append([t, *p, *w, *w_eff, *app])
    with open(os.path.join(DATA, "aero_linear.txt"), "w") as f:
        f.write("# written by oracle_aero.py: linear crosswind, lReference %g, yaw %g deg, %g m/s\n" % (l, yaw, v))
        f.write("# t refpos(3) wind(3) | effective wind(3) ApproachVel_1(3)\n")
        for r in rows:
            f.write(" ".join("%.12g" % x for x in r) + "\n")


if __name__ == "__main__":
    write_coeff_cases()
    write_linear_run()

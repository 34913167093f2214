#!/usr/bin/python3
"""Reference values for the characteristic values of an axle: roll centre, pitch centre and the
steering-axis values (caster and kingpin angles and offsets).

Written from the geometry, independently of the C++ code: the instant-centre lines are
intersected as 2-D lines in the construction plane with numpy least squares, the steering axis
is the screw axis of the carrier's velocity field found with a least-squares solve, angles come
from the projected axis and the ground point from a linear solve against the ground plane.

Regenerate the committed fixture (from the repository root):
    /usr/bin/python3 vehicle/tests/knc_oracle.py
which writes vehicle/tests/data/knc_centres.txt.
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(v):
    return " ".join("%.17g" % x for x in np.ravel(v))


def meet_plane(p, a, n, q):
    """Point of the line p + t a on the plane through q with normal n."""
    t = np.linalg.solve(np.array([[n @ a]]), np.array([n @ (q - p)]))[0]
    return p + t * a


def meet_lines_2d(p1, d1, p2, d2):
    """Intersection of two lines lying in one plane (least squares in the plane)."""
    A = np.column_stack([d1, -d2])
    t, *_ = np.linalg.lstsq(A, p2 - p1, rcond=None)
    return p1 + t[0] * d1


def roll_centre(QL, QR, aL, pL, aR, pR, up):
    M0 = (QL + QR) / 2
    ey = (QL - QR) / np.linalg.norm(QL - QR)
    ex = np.cross(ey, up)
    ex /= np.linalg.norm(ex)
    ez = np.cross(ex, ey)
    XL = meet_plane(pL, aL, ex, M0)
    XR = meet_plane(pR, aR, ex, M0)
    RC = meet_lines_2d(XL, QL - XL, XR, QR - XR)
    return RC, ey @ (RC - M0), ez @ (RC - M0)


def pitch_centre(QF, QR, aF, pF, aR, pR, up):
    ex = (QF - QR) / np.linalg.norm(QF - QR)
    ey = np.cross(up, ex)
    ey /= np.linalg.norm(ey)
    ez = np.cross(ex, ey)
    XF = meet_plane(pF, aF, ey, QR)
    XR = meet_plane(pR, aR, ey, QR)
    PC = meet_lines_2d(XF, QF - XF, XR, QR - XR)
    return PC, ex @ (PC - QR), ez @ (PC - QR)


def skew(w):
    return np.array([[0, -w[2], w[1]], [w[2], 0, -w[0]], [-w[1], w[0], 0]])


def steer_values(s, w, u, B, C0, Q, TW, M):
    """Screw axis of the carrier velocity u + w x r (body axes), then angles and offsets."""
    wh = w / np.linalg.norm(w)
    u_perp = u - wh * (wh @ u)
    r, *_ = np.linalg.lstsq(skew(w), -u_perp, rcond=None)   # the axis point nearest the carrier
    P = C0 + B @ r
    a = B @ (wh if wh[2] >= 0 else -wh)
    ar = M.T @ a
    castor = -np.arctan2(ar[0], ar[2])
    kingpin = s * np.arctan2(ar[1], ar[2])
    xW, yW, zW = TW[:, 0], TW[:, 1], TW[:, 2]
    G = meet_plane(P, a, zW, Q)
    return castor, kingpin, xW @ (G - Q), s * (yW @ (G - Q))


def main():
    rng = np.random.default_rng(48)
    rows = []
    # roll: QL QR aL pL aR pR up -> y z RC
    ex = np.array([1.0, 0, 0])
    cases = [(np.array([0, 0.8, 0]), np.array([0, -0.8, 0]), ex, np.array([0, -1.2, 0.1]),
              ex, np.array([0, 1.2, 0.1]), np.array([0, 0, 1.0]))]
    for _ in range(3):
        QL = np.array([0.1, 0.75, 0]) + rng.uniform(-0.05, 0.05, 3)
        QR = np.array([0.1, -0.75, 0]) + rng.uniform(-0.05, 0.05, 3)
        aL = np.array([1.0, 0, 0]) + rng.uniform(-0.2, 0.2, 3)
        aR = np.array([1.0, 0, 0]) + rng.uniform(-0.2, 0.2, 3)
        pL = np.array([0.0, -1.0, 0.2]) + rng.uniform(-0.3, 0.3, 3)
        pR = np.array([0.0, 1.0, 0.2]) + rng.uniform(-0.3, 0.3, 3)
        up = Rotation.from_rotvec(rng.uniform(-0.05, 0.05, 3)).apply([0, 0, 1.0])
        cases.append((QL, QR, aL, pL, aR, pR, up))
    for c in cases:
        RC, y, z = roll_centre(*c)
        rows.append("roll " + fmt(np.concatenate(c)) + " " + fmt([y, z]) + " " + fmt(RC))
    # pitch: QF QR aF pF aR pR up -> x z PC
    for _ in range(3):
        QF = np.array([1.4, 0.8, 0]) + rng.uniform(-0.05, 0.05, 3)
        QR = np.array([-1.3, 0.8, 0]) + rng.uniform(-0.05, 0.05, 3)
        aF = np.array([0, 1.0, 0]) + rng.uniform(-0.2, 0.2, 3)
        aR = np.array([0, 1.0, 0]) + rng.uniform(-0.2, 0.2, 3)
        pF = np.array([-1.0, 0.7, 0.3]) + rng.uniform(-0.3, 0.3, 3)
        pR = np.array([1.0, 0.7, 0.35]) + rng.uniform(-0.3, 0.3, 3)
        up = np.array([0, 0, 1.0])
        c = (QF, QR, aF, pF, aR, pR, up)
        PC, x, z = pitch_centre(*c)
        rows.append("pitch " + fmt(np.concatenate(c)) + " " + fmt([x, z]) + " " + fmt(PC))
    # steer: s w u B(9) C0 Q TW(9) M(9) -> castorAng kingpinAng castorOffset kingpinOffset
    I = np.eye(3)
    for s in (-1, 1):
        w = np.array([-5 * np.tan(0.1), s * 5 * np.tan(0.2), 5])
        C0 = np.array([1.3, -s * 0.8, 0.3])
        Q = C0 - np.array([0, 0, 0.3])
        c = (s, w, np.zeros(3), I, C0, Q, I, I)
        rows.append("steer " + fmt(np.concatenate([[s], w, np.zeros(3), I.ravel(), C0, Q,
                                                     I.ravel(), I.ravel()]))
                    + " " + fmt(steer_values(*c)))
    for s in (-1, 1, -1):
        w = np.array([-0.4, s * 0.9, 5.0]) + rng.uniform(-0.3, 0.3, 3)
        u = rng.uniform(-0.2, 0.2, 3)
        B = Rotation.from_rotvec(rng.uniform(-0.1, 0.1, 3)).as_matrix()
        C0 = np.array([1.3, -s * 0.8, 0.3]) + rng.uniform(-0.05, 0.05, 3)
        TW = Rotation.from_rotvec(rng.uniform(-0.1, 0.1, 3)).as_matrix()
        Q = C0 - 0.3 * TW[:, 2] + rng.uniform(-0.02, 0.02, 3)
        M = Rotation.from_rotvec(rng.uniform(-0.05, 0.05, 3)).as_matrix()
        vals = steer_values(s, w, u, B, C0, Q, TW, M)
        rows.append("steer " + fmt(np.concatenate([[s], w, u, B.ravel(), C0, Q, TW.ravel(),
                                                     M.ravel()])) + " " + fmt(vals))
    with open(os.path.join(HERE, "data", "knc_centres.txt"), "w") as f:
        f.write("# written by vehicle/tests/knc_oracle.py\n")
        f.write("# roll: QL QR aL pL aR pR up | RollCenter_y RollCenter_z RollCenter_0\n")
        f.write("# pitch: QF QR aF pF aR pR up | x z centre\n")
        f.write("# steer: s omegaDq2 transDq2 body(9) C0 Q wheel(9) M(9) | castor kingpin "
                "castorOffset kingpinOffset\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Independent model of three laws of the lateral controller, written from their equations:
the predicted preview point, the circle through the vehicle and the target point with its
limit, and the demanded lateral acceleration. Writes driver/tests/data/lateral_oracle.txt.

  P x y yaw vx vy axV ayV vAbs tp  ->  X Y
  C dLong dLat cmax                ->  k
  K curv vx vy axV                 ->  ay
"""
import math
import os
import random


def predict(x, y, yaw, vx, vy, axv, ayv, vabs, tp):
    along = vx * tp + axv * tp * tp / 2
    across = vy * tp + ayv * tp * tp / 2
    if vabs < 2.5:
        # standstill: the point lies 2.5 m ahead, fading in with the speed
        across = across * vabs / 2.5
        along = along * vabs / 2.5 + (2.5 - vabs)
    c, s = math.cos(yaw), math.sin(yaw)
    return x + c * along - s * across, y + s * along + c * across


def circle(dlong, dlat, cmax):
    side = -1.0 if dlat < 0 else 1.0
    if dlong <= 0:
        return side * cmax
    if abs(dlat) <= 1e-20:
        return 0.0
    # the circle through the vehicle (0, 0), tangent to its motion, and the target
    radius = abs((dlong ** 2 / dlat + dlat) / 2)
    k = 0.5 if radius < 2 else 1 / radius
    return side * min(k, cmax)


def demand(curv, vx, vy, axv):
    if abs(vx) < 1e-10:
        return 0.0
    v = math.hypot(vx, vy)
    return (curv * v ** 3 + vy * axv) / vx


def main():
    rnd = random.Random(119)
    rows = []
    fixed_p = [
        (0, 0, 0, 0, 0, 0, 0, 0, 1.2),          # at rest: 2.5 m ahead
        (10, -5, 0.5, 0, 0, 0, 0, 0, 2.0),
        (0, 0, 0, 1.25, 0, 0, 0, 1.25, 1.0),    # half way to 2.5 m/s
        (0, 0, 1.0, 20, 0.5, -0.3, 4.0, 20.006, 1.1),
    ]
    for _ in range(12):
        vx = rnd.uniform(-5, 40)
        vy = rnd.uniform(-1, 1)
        fixed_p.append((rnd.uniform(-500, 500), rnd.uniform(-500, 500), rnd.uniform(-math.pi, math.pi), vx, vy,
                        rnd.uniform(-3, 3), rnd.uniform(-8, 8), math.hypot(vx, vy), rnd.uniform(0.2, 3)))
    for p in fixed_p:
        X, Y = predict(*p)
        rows.append("P " + " ".join(repr(float(v)) for v in p) + f" {X!r} {Y!r}")
    fixed_c = [
        (10, 1, 0.5), (10, -1, 0.5),            # 1/50.5
        (1, 0.5, 1.0), (1, 0.5, 0.25),          # R < 2: 0.5, after a start 0.25
        (0, 1, 0.3), (-4, -2, 0.3), (-1, 0, 0.4),   # behind: the limit with dLat's sign
        (20, 0.0, 0.5), (20, 1e-21, 0.5),       # on the line
        (50, 0.2, 0.02), (30, -3, 0.001),
    ]
    for _ in range(10):
        fixed_c.append((rnd.uniform(-5, 80), rnd.uniform(-10, 10), rnd.uniform(0.001, 0.5)))
    for c in fixed_c:
        rows.append("C " + " ".join(repr(float(v)) for v in c) + f" {circle(*c)!r}")
    fixed_k = [(0.01, 20, 0, 0), (0.01, 0, 1, 2), (-0.02, 15, 0.8, -1.5), (0.005, -10, 0.2, 0.3)]
    for _ in range(8):
        fixed_k.append((rnd.uniform(-0.1, 0.1), rnd.uniform(-30, 50), rnd.uniform(-2, 2), rnd.uniform(-5, 5)))
    for k in fixed_k:
        rows.append("K " + " ".join(repr(float(v)) for v in k) + f" {demand(*k)!r}")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "lateral_oracle.txt")
    with open(out, "w") as f:
        f.write("# written by driver/tests/oracle_lateral.py; see there for the columns\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

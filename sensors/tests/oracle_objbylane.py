#!/usr/bin/env python3
"""Oracle of the object-by-lane evaluation on a straight road along +x (reference line y = 0,
lanes 3.5 m wide: right lanes R0, R1, R2 centred at y = -1.75, -5.25, -8.75, left lanes L0, L1
at +1.75, +5.25). The point of interest lies on R1 at x = 100; seen from it, the left group is
R0, L0, L1, the centre R1, the right group R2.

Random car boxes (rear reference point, yaw; 4.1 m by 1.7 m): the corners facing the point of
interest are those of a side whose outward normal points towards it. For the visible corners:
the lane holding each, the distance along the road s = x - 100 and the lateral position
t = y + 5.25 from the lane of the point; over them sMin, sMax, tMin, tMax; Oncoming when the
car's heading points against +x. Cars whose visible corners lie within 5 cm of a lane border are
drawn again. Writes data/objbylane_oracle.txt: one line per car
  x y yaw length width  oncoming  sMin sMax tMin tMax  nLanes  (group lane)...
"""
import os

import numpy as np

rng = np.random.default_rng(132)
POI = np.array([100.0, -5.25])
W = 3.5
# (group, index) of the lanes by their number from the left edge: L1, L0, R0, R1, R2
LANES = {2: (0, 2), 1: (0, 1), -1: (0, 0), -2: (1, 0), -3: (2, 0)}


def lane_of(y):
    """Signed lane number: left lanes 1, 2 upwards, right lanes -1, -2, -3 downwards."""
    k = int(np.floor(abs(y) / W)) + 1
    return k if y > 0 else -k


def corners(x, y, yaw, length, width):
    ex = np.array([np.cos(yaw), np.sin(yaw)])
    ey = np.array([-np.sin(yaw), np.cos(yaw)])
    q = np.array([x, y])
    h = width / 2
    # rear right, rear left, front left, front right
    return [q - h * ey, q + h * ey, q + length * ex + h * ey, q + length * ex - h * ey], ex, ey


def visible(P, ex, ey):
    """Corners on a side facing the point of interest (sides rear, left, front, right)."""
    normals = [-ex, ey, ex, -ey]
    seen = [False] * 4
    for s in range(4):
        if np.dot(POI - P[s], normals[s]) >= 0:
            seen[s] = seen[(s + 1) % 4] = True
    return [P[k] for k in range(4) if seen[k]]


rows = []
while len(rows) < 12:
    lane = rng.choice([2, 1, -1, -2, -3])
    yc = np.sign(lane) * (abs(lane) - 0.5) * W + rng.uniform(-0.6, 0.6)
    x = rng.uniform(60, 240)
    yaw = rng.uniform(-0.25, 0.25) + (np.pi if lane > 0 and rng.uniform() < 0.7 else 0.0)
    length, width = 4.1, 1.7   # the traffic's car class
    # the rear reference point of a box whose middle lies at yc
    ex = np.array([np.cos(yaw), np.sin(yaw)])
    x0, y0 = x - 0.5 * length * ex[0], yc - 0.5 * length * ex[1]
    P, ex, ey = corners(x0, y0, yaw, length, width)
    vis = visible(P, ex, ey)
    if any(abs(abs(p[1]) % W) < 0.05 or abs(abs(p[1]) % W - W) < 0.05 for p in vis):
        continue
    lanes = sorted({LANES[lane_of(p[1])] for p in vis if lane_of(p[1]) in LANES})
    if len(lanes) != len({lane_of(p[1]) for p in vis}):
        continue   # a corner beyond the lanes the evaluation reports
    s = [p[0] - POI[0] for p in vis]
    t = [p[1] - POI[1] for p in vis]
    if min(s) < -45 or min(s) > 145:
        continue
    onc = 1 if ex[0] < 0 else 0
    rows.append((x0, y0, yaw, length, width, onc, min(s), max(s), min(t), max(t), lanes))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "objbylane_oracle.txt")
with open(out, "w") as f:
    f.write("# x y yaw length width oncoming sMin sMax tMin tMax nLanes (group lane)...\n")
    for r in rows:
        f.write("%.9f %.9f %.9f %.9f %.9f %d %.9f %.9f %.9f %.9f %d" % (r[:10] + (len(r[10]),)))
        for g, j in r[10]:
            f.write(" %d %d" % (g, j))
        f.write("\n")
print("wrote", out, len(rows), "cars")

#!/usr/bin/python3
"""The road sensor's preview on the demo road, written from the road's layout and the sensor's
rules: the route's reference line runs 200 m along x, then on a left arc of radius 100 m about
(200, 100) for 90 degrees, then 300 m along y; its length is 657.07963 m and it is open. The
route's driving path is the right lane's centre, 1.75 m right of the reference line. The preview
s = sRoad + PreviewDist is clamped to 0 .. length; the route block is the reference line's point
there, the path block the lane centre's; DevAng = yaw - heading (in -pi..pi), route DevDist =
tRoad and path DevDist = tRoad + 1.75.

Writes data/roadsensor_preview.csv: sRoad tRoad yaw dist | sPreview route x y curv devang
devdist path x y curv devang devdist.
Usage: oracle_roadsensor.py [out.csv]"""
import math
import os
import sys

import numpy as np

L = 200 + 50 * math.pi + 300


def ref(s, t):
    """Point, heading and curvature of (s, t) on the demo route."""
    if s <= 200:
        return np.array([s, t]), 0.0, 0.0
    if s <= 200 + 50 * math.pi:
        phi = (s - 200) / 100
        r = 100 - t
        return np.array([200 + r * math.sin(phi), 100 - r * math.cos(phi)]), phi, 1 / r
    return np.array([300 - t, 100 + s - 200 - 50 * math.pi]), math.pi / 2, 0.0


def wrap(a):
    a = math.fmod(a, 2 * math.pi)
    if a > math.pi:
        a -= 2 * math.pi
    elif a < -math.pi:
        a += 2 * math.pi
    return a


CASES = [(1.9, -1.75, 0.0, 250), (10, -1.5, 0.1, 100), (150, -1.75, -0.05, 120), (300, -2.0, 1.2, 200),
         (100, -1.75, 0.0, 800), (5, -1.75, 0.0, -50)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data",
                                                             "roadsensor_preview.csv")
    with open(out, "w") as f:
        f.write("# sRoad tRoad yaw dist | s route_x route_y route_curv route_devang route_devdist "
                "path_x path_y path_curv path_devang path_devdist\n")
        for sRoad, tRoad, yaw, dist in CASES:
            s = min(max(sRoad + dist, 0.0), L)
            pr, hr, cr = ref(s, 0)
            pp, hp, cp = ref(s, -1.75)
            row = [sRoad, tRoad, yaw, dist, s, pr[0], pr[1], cr, wrap(yaw - hr), tRoad,
                   pp[0], pp[1], cp, wrap(yaw - hp), tRoad + 1.75]
            f.write(" ".join("%.17g" % v for v in row) + "\n")


if __name__ == "__main__":
    main()

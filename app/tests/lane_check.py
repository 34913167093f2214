#!/usr/bin/env python3
"""How well a car held the right lane of a road, from the road file and a result file alone.

Reads the road file's one link (its start node, its Straight, TurnLeft/TurnRight and
ClothLeft/ClothRight segments, the right lane's width at the start and end of the link, constant
or linear) and lays the lane centre out by integrating the segments' curvature; reads the result
file (erg with its .info) with the four wheels' road contact points (Car.C??.P.t_0.x/.y), Car.vx
and Car.ay. Prints, one "key value" a line:

  maxdev       largest distance of the car's centre (the mean of the four contact points) from
               the lane centre, m
  tyremargin   smallest distance of a contact point inside the lane's edge, m (negative: out)
  ayratio      largest |Car.ay| / (1.1 v^2 k + 0.5 m/s^2), k the largest lane-centre curvature
               within 10 m + 0.5 s of travel of the car's point either side (the car turns in
               and settles a little before and after the curve; 0.5 m/s^2 for its corrections on
               a straight)
  progress     distance driven along the lane centre, m
  lanelength   length of the lane centre, m

Usage: lane_check.py <road file> <result.erg>
"""
import math
import re
import sys

from ergfile import read_erg

WHEELS = ("FL", "FR", "RL", "RR")
STEP = 0.05   # m, of the lane centre's points (a search spans 100 of them either side)


def read_road(path):
    keys = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^(\S+)\s*=\s*(.*)$", line.rstrip("\n"))
            if m:
                keys[m.group(1)] = m.group(2).split()
    node0 = [float(v) for v in keys["Link.0.Node0"]]
    segs = []
    m = 0
    while f"Link.0.Seg.{m}.Type" in keys:
        segs.append((keys[f"Link.0.Seg.{m}.Type"][0], [float(v) for v in keys[f"Link.0.Seg.{m}.Param"]]))
        m += 1
    lane = keys["Link.0.LaneSection.0.LaneR.0"]
    kind, w0, w1 = int(lane[0]), float(lane[1]), float(lane[2])
    if kind not in (0, 1) or (kind == 0 and w0 != w1):
        raise ValueError(f"{path}: lane width kind {kind} from {w0} to {w1} is not read here")
    closed = keys["Link.0.Node1"][:3] == keys["Link.0.Node0"][:3]
    return node0, segs, (w0, w1), closed


def seg_curvature(kind, p):
    """(length, curvature at a distance u from the segment's start) of one segment"""
    if kind == "Straight":
        return p[0], lambda u: 0.0
    v = 1.0 if kind.endswith("Left") else -1.0
    if kind in ("TurnLeft", "TurnRight"):
        return p[0] * math.radians(p[1]), lambda u: v / p[0]
    if kind in ("ClothLeft", "ClothRight"):
        k1, k2 = 1.0 / p[0], 1.0 / p[1]
        length = 2.0 * math.radians(p[2]) / (k1 + k2)
        return length, lambda u: v * (k1 + (k2 - k1) * u / length)
    raise ValueError(f"segment kind {kind} is not read here")


def lane_centre(node0, segs, widths):
    """points (s, x, y, curvature) of the right lane's centre"""
    x, y, h = node0[0], node0[1], math.radians(node0[3])
    ref = [(0.0, x, y, h, 0.0)]
    s = 0.0
    for kind, p in segs:
        length, curv = seg_curvature(kind, p)
        n = max(1, int(math.ceil(length / STEP)))
        d = length / n
        for i in range(n):
            km = curv((i + 0.5) * d)
            hm = h + 0.5 * km * d
            x += d * math.cos(hm)
            y += d * math.sin(hm)
            h += km * d
            s += d
            ref.append((s, x, y, h, curv((i + 1) * d)))
    total = s
    pts = []
    for s, x, y, h, k in ref:
        t = -0.5 * (widths[0] + (widths[1] - widths[0]) * s / total)
        pts.append((s, x - t * math.sin(h), y + t * math.cos(h), k / (1.0 - k * t), -t))
    # the lane centre's own arc length
    lane = [(0.0,) + pts[0][1:]]
    for a, b in zip(pts, pts[1:]):
        lane.append((lane[-1][0] + math.hypot(b[1] - a[1], b[2] - a[2]),) + b[1:])
    return lane


def read_columns(path):
    cols, rows = read_erg(path)
    return {c: [r[k] for r in rows] for k, c in enumerate(cols)}


class Projector:
    """the nearest lane-centre point, searched near the last one (the car moves on)"""

    def __init__(self, lane, closed):
        self.lane, self.closed, self.i = lane, closed, 0

    def project(self, x, y, i0=None):
        n = len(self.lane)
        i = self.i if i0 is None else i0
        best, bi = None, i
        for j in range(i - 100, i + 101):
            if not self.closed and (j < 0 or j >= n):
                continue
            p = self.lane[j % n]
            d = (p[1] - x) ** 2 + (p[2] - y) ** 2
            if best is None or d < best:
                best, bi = d, j
        return bi

    def offset(self, j, x, y):
        n = len(self.lane)
        a, b = self.lane[j % n], self.lane[(j + 1) % n]
        tx, ty = b[1] - a[1], b[2] - a[2]
        ln = math.hypot(tx, ty) or 1.0
        return ((x - a[1]) * -ty + (y - a[2]) * tx) / ln


def main():
    node0, segs, widths, closed = read_road(sys.argv[1])
    lane = lane_centre(node0, segs, widths)
    if closed:
        lane = lane[:-1]
    e = read_columns(sys.argv[2])
    n = len(lane)
    ds = lane[-1][0] / (n - 1)
    proj = Projector(lane, closed)
    cx0 = sum(e[f"Car.C{w}.P.t_0.x"][0] for w in WHEELS) / 4
    cy0 = sum(e[f"Car.C{w}.P.t_0.y"][0] for w in WHEELS) / 4
    # the start: a search over the whole lane
    proj.i = min(range(n), key=lambda j: (lane[j][1] - cx0) ** 2 + (lane[j][2] - cy0) ** 2)
    start = proj.i
    maxdev, margin, ayratio = 0.0, 1e9, 0.0
    for k in range(0, len(e["Time"]), 10):   # every 10 ms: the car moves less than the search
        xs = [e[f"Car.C{w}.P.t_0.x"][k] for w in WHEELS]
        ys = [e[f"Car.C{w}.P.t_0.y"][k] for w in WHEELS]
        cx, cy = sum(xs) / 4, sum(ys) / 4
        j = proj.project(cx, cy)
        proj.i = j
        maxdev = max(maxdev, abs(proj.offset(j, cx, cy)))
        for x, y in zip(xs, ys):
            jw = proj.project(x, y, j)
            half = lane[jw % n][4]
            margin = min(margin, half - abs(proj.offset(jw, x, y)))
        v = e["Car.vx"][k]
        win = int((10.0 + 0.5 * abs(v)) / ds)
        kmax = max(abs(lane[i % n][3]) for i in range(j - win, j + win + 1, 10)
                   if closed or 0 <= i < n)
        ayratio = max(ayratio, abs(e["Car.ay"][k]) / (1.1 * v * v * kmax + 0.5))
    print(f"maxdev {maxdev:.4f}")
    print(f"tyremargin {margin:.4f}")
    print(f"ayratio {ayratio:.4f}")
    print(f"progress {(proj.i - start) * ds:.2f}")
    print(f"lanelength {lane[-1][0] + (ds if closed else 0):.2f}")


if __name__ == "__main__":
    main()

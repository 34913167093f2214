#!/usr/bin/python3
"""The sensor view's cells against exact geometry, for random sensor poses, apertures and boxes.

The grid (rows, columns, vertex rays and bounding planes) is built from the view's definition:
column j's vertical bounds at azimuths a - j s and a - (j + 1) s (s = 2a / nHor), the vertex
rows at elevations i 2X / nVer - X with X = 2c - atan(tan c / cos(s / 2)), a row's bounds the
planes through neighbouring vertex rays. A cell's cone is the intersection of its four half
spaces through the sensor. Columns are at most 40 degrees wide, as the sensors use them. For each face turned toward the sensor the visibility checks are
evaluated as the view defines them, and for each visible face and cell the exact nearest point
of face and cone: the face rectangle, clipped in its own plane by the four half planes
(shapely), gives a convex polygon whose nearest point to the sensor's foot on the plane is the
nearest point in space. Per cell the minimum over the faces within range is kept.

Writes data/view_cells.txt:
  case <a> <b> <c> <nHor> <nVer> <range> <pos x y z> <rot 9 values row-major>
  face <id> <p 3> <u 3> <v 3> <Len> <HalfExt> <visible 0/1>
  cell <index> <objId> <dist> <nearest 3>     (cells whose objId is not -1)
  end
Usage: oracle_view.py [out.txt]"""
import math
import os
import sys

import numpy as np
from shapely.geometry import Point, Polygon, box
from shapely.ops import nearest_points

rng = np.random.default_rng(130)


def rot_zyx(rx, ry, rz):
    cx, sx, cy, sy, cz, sz = math.cos(rx), math.sin(rx), math.cos(ry), math.sin(ry), math.cos(rz), math.sin(rz)
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    return Rz @ Ry @ Rx


def grid(a, c, n_hor, n_ver):
    s = 2 * a / n_hor
    X = 2 * c - math.atan(math.tan(c) / math.cos(s / 2))
    dirs = np.zeros((n_ver + 1, n_hor + 1, 3))
    for i in range(n_ver + 1):
        el = i * 2 * X / n_ver - X
        for j in range(n_hor + 1):
            az = a - j * s
            dirs[i, j] = [math.cos(el) * math.cos(az), math.cos(el) * math.sin(az), -math.sin(el)]
    vpl = np.array([[-math.sin(a - j * s), math.cos(a - j * s), 0.0] for j in range(n_hor + 1)])
    hpl = np.zeros((n_ver + 1, n_hor, 3))
    for i in range(n_ver + 1):
        for j in range(n_hor):
            n = np.cross(dirs[i, j + 1], dirs[i, j])
            hpl[i, j] = n / np.linalg.norm(n)
    return vpl, hpl


def box_faces(centre, l, w, h, yaw):
    R = rot_zyx(0, 0, yaw)
    hl, hw, hh = l / 2, w / 2, h / 2
    ex, ey, ez = np.eye(3)
    down = -ez
    # rear, left, front, right (normal u x v outward, v downward), top, bottom
    local = [((-hl, -hw, 0), ey, down, w, hh), ((-hl, hw, 0), ex, down, l, hh),
             ((hl, hw, 0), -ey, down, w, hh), ((hl, -hw, 0), -ex, down, l, hh),
             ((-hl, 0, hh), ex, ey, l, hw), ((-hl, 0, -hh), ex, -ey, l, hw)]
    out = []
    for p, u, v, L, H in local:
        out.append((centre + R @ np.array(p), R @ u, R @ v, L, H))
    return out


def corners(p, u, v, L, H):
    end = p + L * u
    return [end + H * v, p + H * v, p - H * v, end - H * v]


def face_check(pos, G, vpl_g, hpl_g, face, rng_):
    p, u, v, L, H = face
    m = min(max(np.dot(pos - p, u), 0.0), L)
    Q = p + m * u
    w = min(max(np.dot(pos - Q, v), -H), H)
    near = Q + w * v
    if np.dot(near - pos, near - pos) > rng_ * rng_:
        return False
    rel = [cc - pos for cc in corners(*face)]
    xs = [np.dot(G[:, 0], r) for r in rel]
    if max(xs) < 0 or min(xs) > rng_:
        return False
    if not any(np.dot(vpl_g[0], r) < 0 for r in rel) or not any(np.dot(vpl_g[-1], r) > 0 for r in rel):
        return False
    below_top = any(np.dot(hpl_g[0, j], r) < 0 for r in rel for j in range(hpl_g.shape[1]))
    above_bot = any(np.dot(hpl_g[-1, j], r) > 0 for r in rel for j in range(hpl_g.shape[1]))
    return below_top and above_bot


BIG = 1e4


def half_plane(alpha, beta, gamma):
    """{(a, b): alpha + beta a + gamma b > 0} as a large polygon (clipped to +-BIG)."""
    sq = box(-BIG, -BIG, BIG, BIG)
    nrm = math.hypot(beta, gamma)
    if nrm < 1e-15:
        return sq if alpha > 0 else None
    # point on the line and direction along it
    nb, ng = beta / nrm, gamma / nrm
    a0, b0 = -alpha / nrm * nb, -alpha / nrm * ng
    da, db = -ng, nb
    pts = [(a0 + 3 * BIG * da, b0 + 3 * BIG * db), (a0 - 3 * BIG * da, b0 - 3 * BIG * db),
           (a0 - 3 * BIG * da + 3 * BIG * nb, b0 - 3 * BIG * db + 3 * BIG * ng),
           (a0 + 3 * BIG * da + 3 * BIG * nb, b0 + 3 * BIG * db + 3 * BIG * ng)]
    return Polygon(pts).intersection(sq)


def cell_nearest(pos, face, planes):
    """planes: list of (normal, sign): sign * normal . (X - pos) > 0 inside."""
    p, u, v, L, H = face
    poly = box(0, -H, L, H)
    for n, sg in planes:
        hp = half_plane(sg * np.dot(n, p - pos), sg * np.dot(n, u), sg * np.dot(n, v))
        if hp is None:
            return None
        poly = poly.intersection(hp)
        if poly.is_empty:
            return None
    if poly.area < 1e-14:
        return None
    d = pos - p
    foot = Point(np.dot(d, u), np.dot(d, v))
    q = nearest_points(poly, foot)[0]
    return p + q.x * u + q.y * v


def one_case(out):
    a = math.radians(rng.uniform(5, 80))
    # columns of at most 40 degrees, the sensors' range of segment angles (default 30)
    n_hor = int(rng.integers(math.ceil(2 * a / math.radians(40)), 9))
    n_ver = int(rng.integers(1, 4))
    c = math.radians(rng.uniform(3, 30))
    b = math.radians(180)   # no correction: nHor as drawn
    rng_ = rng.uniform(20, 60)
    pos = rng.uniform(-2, 2, 3)
    G = rot_zyx(rng.uniform(-0.1, 0.1), rng.uniform(-0.2, 0.2), rng.uniform(-0.5, 0.5))
    vpl, hpl = grid(a, c, n_hor, n_ver)
    vpl_g = vpl @ G.T
    hpl_g = hpl @ G.T
    out.append("case %.17g %.17g %.17g %d %d %.17g %s %s" % (
        a, b, c, n_hor, n_ver, rng_, " ".join("%.17g" % x for x in pos), " ".join("%.17g" % x for x in G.reshape(9))))
    best = {}
    n_boxes = int(rng.integers(1, 4))
    for k in range(n_boxes):
        ahead = rng.uniform(2, 40)
        az = rng.uniform(-1.2, 1.2) * a
        centre = pos + G @ np.array([ahead * math.cos(az), ahead * math.sin(az), rng.uniform(-2, 2)])
        faces = box_faces(centre, rng.uniform(0.3, 6), rng.uniform(0.3, 4), rng.uniform(0.3, 3), rng.uniform(-math.pi, math.pi))
        oid = 100 + k
        for face in faces:
            p, u, v, L, H = face
            n = np.cross(u, v)
            if np.dot(p - pos, n) > -0.001:
                continue
            vis = face_check(pos, G, vpl_g, hpl_g, face, rng_)
            out.append("face %d %s %.17g %.17g %d" % (oid, " ".join("%.17g" % x for x in np.concatenate([p, u, v])), L, H, int(vis)))
            if not vis:
                continue
            for r in range(n_ver):
                for cc in range(n_hor):
                    planes = [(vpl_g[cc], -1), (vpl_g[cc + 1], 1), (hpl_g[r, cc], -1), (hpl_g[r + 1, cc], 1)]
                    q = cell_nearest(pos, face, planes)
                    if q is None:
                        continue
                    d2 = float(np.dot(q - pos, q - pos))
                    idx = r * n_hor + cc
                    if d2 < rng_ * rng_ and (idx not in best or d2 < best[idx][1]):
                        best[idx] = (oid, d2, q)
    for idx in sorted(best):
        oid, d2, q = best[idx]
        out.append("cell %d %d %.17g %s" % (idx, oid, math.sqrt(d2), " ".join("%.17g" % x for x in q)))
    out.append("end")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data", "view_cells.txt")
    out = []
    for _ in range(60):
        one_case(out)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The free-space sensor's segments against exact geometry: the view oracle's cells extended to
what each segment reports.

Per case a sensor pose with its velocity and angular velocity and a few moving boxes (each with
its reference point, velocity and angular velocity). For every segment (cell) the nearest point
over all faces turned toward the sensor that the view's checks let through (oracle_view's
face_check), clipped exactly to the cell's cone (oracle_view's cell_nearest), within range; then
  ds = |q - pos|, the direction in sensor axes d = G^T (q - pos),
  alpha = atan2(d_y, d_x), theta = atan2(d_z, hypot(d_x, d_y)),
  w = v_obj + w_obj x (q - p_obj) - v_s - w_s x (q - pos), dv = (q - pos) . w / ds.
Faces wholly hidden behind another face change no segment's minimum, so the oracle needs no
occlusion step of its own.

Writes data/fspace_segments.txt:
  case <a> <c> <nHor> <nVer> <range> <pos 3> <G 9> <v_s 3> <w_s 3>
  obj <id> <p_obj 3> <v 3> <w 3> <radius>
  face <p 3> <u 3> <v 3> <Len> <HalfExt>          (all six faces of the object above)
  seg <index> <objId> <ds> <alpha> <theta> <dv> <q 3>   (segments holding an object)
  end
Usage: oracle_fspace.py [out.txt]"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracle_view import box_faces, cell_nearest, face_check, grid, rot_zyx  # noqa: E402

rng = np.random.default_rng(112)


def one_case(out):
    a = math.radians(rng.uniform(10, 80))
    n_hor = int(rng.integers(math.ceil(2 * a / math.radians(40)), 9))
    n_ver = int(rng.integers(1, 4))
    c = math.radians(rng.uniform(3, 30))
    rng_ = rng.uniform(20, 60)
    pos = rng.uniform(-2, 2, 3)
    G = rot_zyx(rng.uniform(-0.1, 0.1), rng.uniform(-0.2, 0.2), rng.uniform(-0.5, 0.5))
    vs = rng.uniform(-10, 10, 3)
    ws = rng.uniform(-0.5, 0.5, 3)
    vpl, hpl = grid(a, c, n_hor, n_ver)
    vpl_g = vpl @ G.T
    hpl_g = hpl @ G.T
    fmt = lambda xs: " ".join("%.17g" % x for x in xs)  # noqa: E731
    out.append("case %.17g %.17g %d %d %.17g %s %s %s %s" % (a, c, n_hor, n_ver, rng_, fmt(pos), fmt(G.reshape(9)),
                                                          fmt(vs), fmt(ws)))
    best = {}
    for k in range(int(rng.integers(1, 5))):
        ahead = rng.uniform(3, 45)
        az = rng.uniform(-1.2, 1.2) * a
        centre = pos + G @ np.array([ahead * math.cos(az), ahead * math.sin(az), rng.uniform(-2, 2)])
        l, w, h = rng.uniform(0.3, 6), rng.uniform(0.3, 4), rng.uniform(0.3, 3)
        faces = box_faces(centre, l, w, h, rng.uniform(-math.pi, math.pi))
        oid = 16000000 + k
        vo = rng.uniform(-20, 20, 3)
        wo = rng.uniform(-1, 1, 3)
        out.append("obj %d %s %s %s %.17g" % (oid, fmt(centre), fmt(vo), fmt(wo), 0.5 * math.sqrt(l * l + w * w + h * h)))
        for face in faces:
            p, u, v, L, H = face
            out.append("face %s %.17g %.17g" % (fmt(np.concatenate([p, u, v])), L, H))
            n = np.cross(u, v)
            if np.dot(p - pos, n) > -0.001 or not face_check(pos, G, vpl_g, hpl_g, face, rng_):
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
                        best[idx] = (oid, d2, q, centre, vo, wo)
    for idx in sorted(best):
        oid, d2, q, centre, vo, wo = best[idx]
        rel = q - pos
        ds = math.sqrt(d2)
        d = G.T @ rel
        alpha = math.atan2(d[1], d[0])
        theta = math.atan2(d[2], math.hypot(d[0], d[1]))
        wrel = vo + np.cross(wo, q - centre) - vs - np.cross(ws, rel)
        dv = float(np.dot(rel, wrel)) / ds
        out.append("seg %d %d %.17g %.17g %.17g %.17g %s" % (idx, oid, ds, alpha, theta, dv, fmt(q)))
    out.append("end")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                                                              "fspace_segments.txt")
    out = []
    for _ in range(40):
        one_case(out)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

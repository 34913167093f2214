#!/usr/bin/env python3
"""Independent oracle of the camera's image of one box: the pixel centres its projection covers
and the window extent of its projected corners.

Written from the camera's description, not from the code: camera frame x forward, y left, z up;
the renderer's axes are X = -y, Y = z, Z = -x; the perspective has f = cot(FoV_v / 2) and the
aspect FoV_h / FoV_v; the window column is W (ndc_x + 1) / 2 and the row H (ndc_y + 1) / 2. A
convex box in front of the camera covers exactly the convex hull of its projected corners, so a
pixel belongs to it when its centre lies inside that hull.

Writes data/camera_oracle.txt: one line per random pose
  x y z L W H yaw pitch nPixels BoxMinX BoxMaxX BoxMinY BoxMaxY
with the box centre relative to the camera (m), its size (m) and turn (rad, yaw about z, then
pitch about y).
"""
import os
import numpy as np
from scipy.spatial import Delaunay

W, H = 320, 240
FOV_H, FOV_V = np.radians(40.0), np.radians(30.0)
F = 1.0 / np.tan(FOV_V / 2)
ASPECT = FOV_H / FOV_V


def corners(c, L, Wd, Hd, yaw, pitch):
    cz, sz, cy, sy = np.cos(yaw), np.sin(yaw), np.cos(pitch), np.sin(pitch)
    R = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]) @ np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    pts = [(sx * L / 2, sy_ * Wd / 2, sz_ * Hd / 2) for sx in (-1, 1) for sy_ in (-1, 1) for sz_ in (-1, 1)]
    return np.array([R @ np.array(p) + c for p in pts])


def window(p):
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    ndc_x = F / ASPECT * (-y) / x
    ndc_y = F * z / x
    return W * (ndc_x + 1) / 2, H * (ndc_y + 1) / 2


def main():
    rng = np.random.default_rng(136)
    cols, rows = np.meshgrid(np.arange(W) + 0.5, np.arange(H) + 0.5)
    centres = np.column_stack([cols.ravel(), rows.ravel()])
    lines = []
    while len(lines) < 24:
        x = rng.uniform(6, 60)
        c = np.array([x, rng.uniform(-0.3, 0.3) * x, rng.uniform(-0.2, 0.2) * x])
        L, Wd, Hd = rng.uniform(0.5, 5), rng.uniform(0.5, 3), rng.uniform(0.5, 3)
        yaw, pitch = rng.uniform(-np.pi, np.pi), rng.uniform(-0.4, 0.4)
        p = corners(c, L, Wd, Hd, yaw, pitch)
        if p[:, 0].min() < 2:
            continue
        u, v = window(p)
        n = int((Delaunay(np.column_stack([u, v])).find_simplex(centres) >= 0).sum())
        if n < 200:
            continue   # too few pixels for a 2 % comparison
        ext = [int(np.floor(u.min())), int(np.floor(u.max())), int(np.floor(v.min())), int(np.floor(v.max()))]
        lines.append("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %d %d %d %d %d"
                     % (*c, L, Wd, Hd, yaw, pitch, n, *ext))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "camera_oracle.txt")
    with open(out, "w") as f:
        f.write("# x y z L W H yaw pitch nPixels BoxMinX BoxMaxX BoxMinY BoxMaxY (oracle_camera.py)\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

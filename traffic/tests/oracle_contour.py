#!/usr/bin/python3
"""Oracle of the global envelope faces: the faces of a box and of a mirrored user contour in the
object frame, rotated by Rz(rz) Ry(ry) Rx(rx) and moved by t, with their corners, written from
the equations of the envelope description (not from the C++ code). Writes data/contour_oracle.txt.

Line format: "case <kind> <height> <nPoints> x0 y0 ... <l> <w>" (kind 0 box of l, w, height;
kind 1 contour rows with mirroring), then "pose R00..R22 tx ty tz", then one "face" line per
face with p, u, v, n, CornerEndP, CornerStartP, CornerStartM, CornerEndM (24 numbers)."""
import os
import numpy as np


def rot_zyx(rx, ry, rz):
    cx, sx, cy, sy, cz, sz = np.cos(rx), np.sin(rx), np.cos(ry), np.sin(ry), np.cos(rz), np.sin(rz)
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    return Rz @ Ry @ Rx


def box_faces(l, w, h):
    rows = [((0, -w / 2, 0), (0, 1, 0), (0, 0, -1), h / 2),
            ((0, w / 2, 0), (1, 0, 0), (0, 0, -1), h / 2),
            ((l, w / 2, 0), (0, -1, 0), (0, 0, -1), h / 2),
            ((l, -w / 2, 0), (-1, 0, 0), (0, 0, -1), h / 2),
            ((0, 0, h / 2), (1, 0, 0), (0, 1, 0), w / 2),
            ((0, 0, -h / 2), (1, 0, 0), (0, -1, 0), w / 2)]
    return [(np.array(p, float), np.array(u, float), np.array(v, float), e) for p, u, v, e in rows]


def contour_faces(rows, h):
    pts = list(rows) + [(x, -y) for x, y in reversed(rows[1:-1])]
    faces = []
    for i, a in enumerate(pts):
        b = pts[(i + 1) % len(pts)]
        d = np.array([b[0] - a[0], b[1] - a[1], 0.0])
        faces.append((np.array([a[0], a[1], 0.0]), d / np.linalg.norm(d), np.array([0, 0, -1.0]), h / 2))
    return faces


def global_faces(faces, R, t, box):
    out = []
    for p, u, v, e in faces:
        gu, gv = R @ u, R @ v
        out.append([R @ p + t, gu, gv, np.cross(gu, gv)])
    e0, V = faces[0][3], out[0][2]
    nside = 4 if box else len(out)
    for i in range(nside):
        p, q = out[i][0], out[(i + 1) % nside][0]
        out[i] += [q + V * e0, p + V * e0, p - V * e0, q - V * e0]
    if box:
        rear, front = out[0], out[2]
        # corner order: EndP, StartP, StartM, EndM
        out[4] += [front[6], rear[7], rear[6], front[7]]
        out[5] += [front[4], rear[5], rear[4], front[5]]
    return out


def main():
    rng = np.random.default_rng(20126)
    lines = []
    shapes = [(0, 1.5, [], 4.6, 1.9), (0, 3.2, [], 18.0, 2.55),
              (1, 1.4, [(0, 0), (0, 0.8), (4, 0.8), (4, 0)], 0, 0),
              (1, 1.1, [(0, 0), (0.1, 0.6), (0.8, 0.9), (3.5, 0.85), (4.2, 0.4), (4.3, 0)], 0, 0)]
    for kind, h, rows, l, w in shapes:
        for _ in range(4):
            r = rng.uniform([-0.3, -0.3, -np.pi], [0.3, 0.3, np.pi])
            t = rng.uniform(-500, 500, 3)
            R = rot_zyx(*r)
            faces = box_faces(l, w, h) if kind == 0 else contour_faces(rows, h)
            g = global_faces(faces, R, t, kind == 0)
            flat = " ".join(f"{x:.17g} {y:.17g}" for x, y in rows)
            lines.append(f"case {kind} {h:.17g} {len(rows)} {flat} {l:.17g} {w:.17g}".replace("  ", " "))
            lines.append("pose " + " ".join(f"{x:.17g}" for x in list(R.flatten()) + list(t)))
            for f in g:
                lines.append("face " + " ".join(f"{x:.17g}" for vec in f for x in vec))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "data", "contour_oracle.txt"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

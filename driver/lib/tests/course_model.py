#!/usr/bin/python3
"""Model of the course import's sampling loop for a straight, flat route without speed changes,
written from the sampling rules (first sample 0.1 m, then 0.97 m, steps ds = ds/2 + h with
h = 0.485 near the ends and 5 on open straight road, the last curvy look-ahead position moved by
look-ahead points beyond the end, points closer than 0.1 m dropped). Writes the course s of every
point to data/course_straight1000.txt."""
import os
import numpy as np

f32 = np.float32


def straight(length):
    end = float(f32(length))
    s_prev, ds, mode = -0.97, 0.97, 1
    last_curvy = -1e10
    pts = []
    last = False
    while not last:
        s = s_prev + ds
        if mode == 1:
            s += 0.1
            mode = 2
        elif mode == 2:
            s -= 0.1
            mode = 3
        if s > end - 0.5:
            s, last = end, True
        if len(pts) < 3 or s >= end - 10:
            h = 0.485
        else:
            sl = float(f32(s + (ds + 50)))
            kappa = 0.0
            if sl >= end - 1.1:
                kappa = 0.01
                last_curvy = sl
            near = s - last_curvy < float(f32(ds + 50))
            if kappa < 0.005:
                h = 0.485 if near else 5.0
            else:
                q = 0.05 / kappa
                h = 0.485 if (near and q > 0.97) else q / 2
        ds = 0.5 * ds + h
        s_prev = s
        if not pts:
            pts.append((s, s))
        else:
            dist = s - pts[-1][1]
            if dist >= 0.1:
                pts.append((pts[-1][0] + dist, s))
    return [p[0] for p in pts]


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    s = straight(1000.0)
    with open(os.path.join(here, "data", "course_straight1000.txt"), "w") as f:
        f.write("# course s (m) of a 1000 m straight route, from course_model.py\n")
        for v in s:
            f.write("%.6f\n" % v)
    print(len(s), s[:5], s[-3:])

#!/usr/bin/python3
"""Reference figures of the rig's test families on the car built in code of the vehicle tests
(vehicle/tests/carBuild.h), worked out from its data, and of the straight-line fits.

Roll stiffness of an axle: the body rolls by theta about its x axis; each wheel's mount moves by
b*theta (b = 1.0 m, the wheel's distance from the centre plane) and the wheel load changes by
k*b*theta with k the wheel-travel stiffness (spring + twice the stabiliser rate: the bar sees
the travel difference of the two wheels) in series with the tire. The roll moment of the axle is
(Fz_L - Fz_R) * t/2 with the contact half-track t/2 = 1.0 m: K = 2 k b t/2 (Nm/rad).

Steering: the rack follows the steering wheel at 1/80 m per rad and the front wheels steer by
5 rad per m of rack, so the steering-wheel angle per wheel angle is 80/5.

The fits: random points, least squares with numpy over the window (lo = hi = 0: the middle
quarter of the x range).

Writes data/rig_families.txt ("name value" lines). Run: /usr/bin/python3 oracle_families.py
"""
import os

import numpy as np

SPRING, STABI, TIRE = 24000.0, 10000.0, 200000.0   # N/m, the built car's
B, HALF_TRACK = 1.0, 1.0                           # m
DEG = 57.29577951


def series(a, b):
    return a * b / (a + b)


def main():
    out = []
    k = series(SPRING + 2 * STABI, TIRE)
    K = 2 * k * B * HALF_TRACK / DEG
    out.append(("roll_stiffness_front", K))
    out.append(("roll_stiffness_rear", K))
    out.append(("steer_ratio", 80.0 / 5.0))

    rng = np.random.default_rng(111)
    for case in range(4):
        n = 40
        x = np.sort(rng.uniform(-3, 5, n))
        y = 0.7 - 1.3 * x + rng.normal(0, 0.2, n)
        if case < 2:
            lo, hi = 0.0, 0.0
            m, w = 0.5 * (x.min() + x.max()), (x.max() - x.min()) / 8
            sel = (x >= m - w) & (x <= m + w)
        else:
            lo, hi = -1.0 + case, 2.0 + case
            sel = (x >= lo) & (x <= hi)
        slope, icpt = np.polyfit(x[sel], y[sel], 1)
        out.append((f"fit{case}_window", f"{lo!r} {hi!r}"))
        out.append((f"fit{case}_x", " ".join(repr(float(v)) for v in x)))
        out.append((f"fit{case}_y", " ".join(repr(float(v)) for v in y)))
        out.append((f"fit{case}_result", f"{icpt!r} {slope!r}"))

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "rig_families.txt")
    with open(path, "w") as f:
        f.write("# written by oracle_families.py\n")
        for name, v in out:
            f.write(f"{name} {v if isinstance(v, str) else repr(float(v))}\n")


if __name__ == "__main__":
    main()

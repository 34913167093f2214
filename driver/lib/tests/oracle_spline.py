#!/usr/bin/python3
"""Reference smoothing splines for the driver library's approximation spline.

scipy's make_smoothing_spline(x, y, w, lam=1) minimises
    sum_i w_i (y_i - g(x_i))^2 + integral g''(x)^2 dx
over natural cubic splines g, the criterion the library's band system solves. For random sets of
5, 12 and 200 knots and weights this writes, per knot, the smoothed value a = g(x_i) and
c = g''(x_i) / 2 (half the second derivative) to data/spline_oracle.txt:

    set <n>
    <x> <y> <w> <a> <c>     (n lines)

Run: /usr/bin/python3 driver/lib/tests/oracle_spline.py
"""
import os

import numpy as np
from scipy.interpolate import make_smoothing_spline


def main():
    rng = np.random.default_rng(112)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "spline_oracle.txt")
    with open(out, "w") as f:
        f.write("# x y w a c per knot; a = g(x), c = g''(x)/2 of the weighted smoothing spline, lam = 1\n")
        for n in (5, 12, 200):
            # Values the C++ side holds as 32-bit floats: round them first, so that both fit the
            # same data.
            x = np.cumsum(rng.uniform(0.2, 3.0, n)).astype(np.float32).astype(np.float64)
            y = (np.sin(0.3 * x) * 5 + rng.normal(0, 0.5, n)).astype(np.float32).astype(np.float64)
            w = rng.uniform(0.5, 20.0, n).astype(np.float32).astype(np.float64)
            g = make_smoothing_spline(x, y, w=w, lam=1.0)
            a = g(x)
            c = g(x, 2) / 2
            f.write("set %d\n" % n)
            for i in range(n):
                f.write("%.17g %.17g %.17g %.17g %.17g\n" % (x[i], y[i], w[i], a[i], c[i]))


if __name__ == "__main__":
    main()

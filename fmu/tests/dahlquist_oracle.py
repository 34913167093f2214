#!/usr/bin/env python3
"""Oracle of the Dahlquist test FMU: x' = -k x with x(0) = x0, integrated by explicit Euler with
step h, n steps: x_{i+1} = x_i + h (-k x_i). Writes data/dahlquist.txt, one case per line:
"<name> <k> <x0> <h> <n> <x_n>", which the instance tests read."""
import os


CASES = [
    ("fmu_1ms", 1.0, 1.0, 0.001, 1000),    # FMU step = application step
    ("fmu_10ms", 1.0, 1.0, 0.01, 100),     # undersampled: one step per ten cycles of 1 ms
    ("fmu_100us", 1.0, 1.0, 0.0001, 10000),  # oversampled: ten steps per cycle of 1 ms
]


def euler(k, x0, h, n):
    x = float(x0)
    for _ in range(n):
        x = x + h * (-k * x)
    return float(x)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dahlquist.txt")
    with open(out, "w") as f:
        f.write("# name k x0 h n x_n  (explicit Euler of x' = -k x; written by dahlquist_oracle.py)\n")
        for name, k, x0, h, n in CASES:
            f.write(f"{name} {k!r} {x0!r} {h!r} {n} {euler(k, x0, h, n):.17g}\n")


if __name__ == "__main__":
    main()

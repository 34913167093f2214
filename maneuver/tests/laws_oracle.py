#!/usr/bin/env python3
"""Reference values of the lateral manoeuvre laws (steering-wheel angle, rate, acceleration).

Written from the laws' equations: each kind's output is written down as an expression of the
manoeuvre time, and its rate and acceleration are the symbolic derivatives (sympy), so the C++
code's own derivative formulas are checked independently. Segment boundaries are taken at
tau = t + dt/2 as the laws do; samples are chosen away from them.

Output: tests/data/laws_oracle.txt with lines
  duration <case> <T>                        sweep duration in s
  sample <case> <k> <value> <rate> <acc>     at manoeuvre time k*dt ("nan": not written)
  end <case> <k>                             the manoeuvre ends in the cycle of time k*dt
Run from anywhere: python3 laws_oracle.py
"""
import math
import os

import sympy as sp

DT = 0.001
DEG = 0.017453292      # the set-up's degree factor
t = sp.symbols("t", real=True)


def derivs(expr):
    d1 = sp.diff(expr, t)
    d2 = sp.diff(d1, t)
    f = [sp.lambdify(t, e, "math") for e in (expr, d1, d2)]
    return lambda x: tuple(g(x) for g in f)


def first_end_cycle(t_end):
    """Smallest k with t_end <= k*dt + 1.5*dt: the law shortens the time limit there."""
    k = math.ceil((t_end - 1.5 * DT) / DT - 1e-9)
    return max(k, 0)


out = []


def emit_samples(name, fn, ks):
    for k in ks:
        v, r, a = fn(k * DT)
        out.append("sample %s %d %.15e %.15e %s" % (name, k, v, r, "nan" if a is None else "%.15e" % a))


# ---- Step, linear: "Step 10 1 0.5" -------------------------------------------------------
def step_case(name, smooth, base):
    A = 10 * DEG
    t0, t1 = 1.0, 1.5
    if smooth:
        # half cosine from the base to the target over the ramp
        ramp = derivs(base + (A - base) / 2 * (1 - sp.cos(sp.pi * (t - t0) / (t1 - t0))))
    else:
        ramp = derivs(base + (A - base) * (t - t0) / (t1 - t0))

    def fn(x):
        tau = x
        if tau < t0:
            return base, 0.0, None   # the acceleration is not written before the ramp
        if tau < t1:
            return ramp(x)
        return A, 0.0, 0.0

    emit_samples(name, fn, [200, 999, 1001, 1123, 1250, 1377, 1499, 1501, 2000])


step_case("step_lin", False, 0.0)
step_case("step_cos", True, 0.03)


# ---- SinusSweep --------------------------------------------------------------------------
def sweep_case(name, A0, A1, f0, f1, t0, n, mode, base, ends, ks):
    if mode == "exp":
        T = n * math.log(f1 / f0) / (f1 - f0)
    else:
        T = 2 * n / (f0 + f1)
    out.append("duration %s %.15e" % (name, T))
    w0, w1 = 2 * math.pi * f0, 2 * math.pi * f1
    u = t - t0
    if mode == "lin":
        theta = (w1 - w0) / T / 2 * u**2 + w0 * u
    elif mode == "exp":
        # angular velocity w0 * (w1/w0)^(u/T)
        # angular velocity growing by the same factor in equal times, from w0 to w1 over T
        theta = sp.integrate(w0 * (w1 / w0) ** ((t - t0) / T), (t, t0, t))
    else:
        k = math.pi / T
        # angular velocity rising from w0 to w1 along a half cosine
        theta = sp.integrate(w0 + (w1 - w0) / 2 * (1 - sp.cos(k * (t - t0))), (t, t0, t))
    amp = A0 + (A1 - A0) / T * u
    inside = derivs(base + amp * sp.sin(theta))
    t_end = t0 + T

    def fn(x):
        tau = x + DT / 2
        if tau < t0 or tau >= t_end:
            return base, 0.0, 0.0
        return inside(x)

    emit_samples(name, fn, ks)
    if ends:
        out.append("end %s %d" % (name, first_end_cycle(t_end)))


sweep_case("sweep_exp", 5 * DEG, 10 * DEG, 0.5, 2.0, 0.0, 10, "exp", 0.01, True,
           [1, 700, 2500, 4321, 6000, 8000, 9100, 9230])
# equal frequencies: the exponential sweep is read as a linear one
sweep_case("sweep_lin", 5 * DEG, 5 * DEG, 1.0, 1.0, 0.0, 3, "lin", 0.0, False,
           [1, 333, 1250, 2100, 2998, 3001, 4000])
sweep_case("sweep_cos", 2 * DEG, 4 * DEG, 0.5, 1.5, 0.5, 4, "cos", 0.0, True,
           [100, 600, 1500, 2750, 3600, 4400])


# ---- Sinus -------------------------------------------------------------------------------
def sinus_smooth(name, A, T, t0, n, before, base):
    """Build-up over a quarter period, the sine, and a fade to the value the sine has at n."""
    t_build = t0 + T / 4
    q = math.floor(4 * n)
    m = q if q % 2 == 1 else q - 1
    t_main = t0 + T * m / 4
    t_fade = t0 + n * T
    build = derivs(base + A / 2 * (1 - sp.cos(4 * sp.pi * (t - t0) / T)))
    main = derivs(base + A * sp.sin(2 * sp.pi * (t - t0) / T))
    top = base + A * math.sin(2 * math.pi * m / 4)
    final = base + A * math.sin(2 * math.pi * n)
    fade = derivs(top + (final - top) / 2 * (1 - sp.cos(sp.pi * (t - t_main) / (t_fade - t_main))))

    def fn(x):
        tau = x + DT / 2
        if tau < t0:
            return before, 0.0, 0.0
        if tau < t_build:
            return build(x)
        if tau < t_main:
            return main(x)
        if tau < t_fade:
            return fade(x)
        return final, 0.0, 0.0

    return fn, t_main, t_fade


fn, t_main, t_fade = sinus_smooth("sinus_smooth", 5 * DEG, 2.0, 0.5, 1.5, 0.02, 0.0)
assert abs(t_main - 3.0) < 1e-12 and abs(t_fade - 3.5) < 1e-12
emit_samples("sinus_smooth", fn, [100, 499, 501, 620, 760, 990, 1010, 1900, 2600, 2990, 3010, 3250, 3490])
out.append("end sinus_smooth %d" % first_end_cycle(t_fade))


def sinus_plain(name, A, f, t0, n, phase, base):
    """No build-up or fade; afterwards the value where the sine stopped."""
    T = 1 / f
    t_end = t0 + n * T
    main = derivs(base + A * sp.sin(2 * sp.pi * (t - t0) / T + phase))
    final = main(t_end)[0]

    def fn(x):
        tau = x + DT / 2
        if tau < t0:
            return base, 0.0, 0.0
        if tau < t_end:
            return main(x)
        return final, 0.0, 0.0

    return fn


fn = sinus_plain("sinus_phase", 3 * DEG, 0.8, 0.2, 2.25, 30 * DEG, 0.015)
emit_samples("sinus_phase", fn, [100, 201, 900, 1700, 2999, 3000, 3200])

here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, "data", "laws_oracle.txt")
with open(path, "w") as fh:
    fh.write("# lateral manoeuvre laws, written by laws_oracle.py (dt = %g s)\n" % DT)
    fh.write("\n".join(out) + "\n")
print("wrote %d lines to %s" % (len(out), path))

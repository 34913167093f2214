#!/usr/bin/python3
"""Pitch-plane reference for the demo car braking on a flat road.

Written from the equations of motion, not from the C++ code: Lagrange's equations of a rigid
body (heave, pitch and its longitudinal motion) with one unsprung mass per axle (both corners
together), each guided along its wheel's side-view path (travel q upwards, the wheel centre
moving forward by kx q in the body's axes: anti-dive and anti-lift), on springs, dampers and
buffers given as their characteristics, standing on tires of linear vertical stiffness and
damping. The brakes act on the wheel carriers, which do not pitch against the body. A tire's
longitudinal force Fx acts on its corner at the wheel centre with the moment of its lever about
the wheel's spin axis; that moment reaches the body through the brake (and the wheel's spin
inertia takes -Iw dw/dt). The lever is the tire's effective rolling radius, as the car's default
hands the tire's torque to the wheel (Vehicle.Tire.TrqT2W_withEffRollRadius = 1); the loaded
radius (--loaded-radius) is the geometric one: it moves about 2 % of the load transfer.

Derived with sympy (mass matrix, velocity and gravity terms), integrated with scipy. The aero
forces (drag, lift at the data set's point) come from the car's speed.

Inputs: the tires' longitudinal forces, the car's speed and the wheel speeds over time, as a run
of the program stored them; the fixture carries them beside this model's answers, and the test
checks that its run's forces are still those before it compares the wheel loads and the pitch.

    /usr/bin/python3 vehicle/tests/pitch_oracle.py --record RUN.erg [OUT]
drives the model with the run's forces (a BrakeStop run from 100 km/h with
"DrivMan.1.Brake = 1 0 0.2" storing Time, Car.vx, Car.FxFL/FR/RL/RR, Car.WheelSpd_FL/RL) and
writes app/tests/data/pitch_oracle.txt (or OUT);
    /usr/bin/python3 vehicle/tests/pitch_oracle.py --selftest
checks the standing car's wheel loads against the data set's;
    /usr/bin/python3 vehicle/tests/pitch_oracle.py TABLE [--loaded-radius]
drives it with the columns of TABLE (Time FxF FxR vx wF wR) and writes TABLE.oracle.
"""
import os
import sys
import numpy as np
import sympy as sp
from scipy.integrate import solve_ivp
from scipy.optimize import fsolve

G = 9.806
HERE = os.path.dirname(os.path.abspath(__file__))
RHO = 1.205

# DemoCar (examples/demo/Data/Vehicle/DemoCar): frame Fr1 on the ground, x forward, z up
BODY_M, BODY_X, BODY_Z, BODY_IYY = 1130.0, 1.699, 0.588, 1700.0
UNSPRUNG = 24.0 + 18.5          # carrier and wheel, per corner
CARRIER_IYY = 0.35              # turns with the body (the carrier's path has no pitch)
WHEEL_IYY = 0.85                # spin inertia, per wheel
AXLES = {
    # wheel centre x, z at the design position, side-view path dx/dq, spring rate, free-length
    # preload (static force at q = 0: k (l0 - 0.15)), damper pull/push, buffer pull/push
    "F": dict(x=2.7, z=0.298, kx=0.15, k=24000.0, f0=24000.0 * (0.29197 - 0.15),
              pull=[(0, 0), (0.1, 384), (0.3, 892), (1.0, 2057)],
              push=[(0, 0), (0.1, 168), (0.3, 378), (1.0, 840)]),
    "R": dict(x=0.1, z=0.304, kx=-0.12, k=18500.0, f0=18500.0 * (0.26530 - 0.15),
              pull=[(0, 0), (0.1, 288), (0.3, 668), (1.0, 1543)],
              push=[(0, 0), (0.1, 120), (0.3, 270), (1.0, 600)]),
}
BUF_PULL_TZ0, BUF_PULL = -0.10, [(0, 0), (0.01, 1500), (0.02, 5000)]
BUF_PUSH_TZ0, BUF_PUSH = 0.065, [(0, 0), (0.01, 300), (0.02, 1200), (0.03, 3500), (0.04, 8000)]
TIRE_R0, TIRE_CZ, TIRE_DZ = 0.316, 210000.0, 50.0
TIRE_FZ0, TIRE_BREFF, TIRE_DREFF, TIRE_FREFF = 4000.0, 8.4, 0.27, 0.07
AERO_X, AERO_Z, AERO_A, AERO_CX, AERO_CZ = 1.4, 0.35, 2.2, 0.30, 0.10


def roll_radius(fz):
    """The Magic Formula tire's effective rolling radius at a wheel load (DemoTire.tir)."""
    rho = fz / TIRE_FZ0
    return TIRE_R0 - TIRE_FZ0 / TIRE_CZ * (TIRE_DREFF * np.arctan(TIRE_BREFF * rho) + TIRE_FREFF * rho)


def table(pts, x):
    """A characteristic: linear between its points, the last slope beyond them."""
    xs = np.array([p[0] for p in pts])
    ys = np.array([p[1] for p in pts])
    if x <= xs[-1]:
        return float(np.interp(x, xs, ys))
    return float(ys[-1] + (ys[-1] - ys[-2]) / (xs[-1] - xs[-2]) * (x - xs[-1]))


def damper(ax, v):
    """The force pushing body and wheel apart at travel speed v (compression positive)."""
    return table(ax["push"], v) if v >= 0 else -table(ax["pull"], -v)


def buffer(q):
    if q > BUF_PUSH_TZ0:
        return table(BUF_PUSH, q - BUF_PUSH_TZ0)
    if q < BUF_PULL_TZ0:
        return -table(BUF_PULL, BUF_PULL_TZ0 - q)
    return 0.0


def equations(axles=AXLES, body_iyy=BODY_IYY, body_z=BODY_Z):
    """Mass matrix M(s) and the term h(s, sd) (velocity products) of the coordinates
    s = (X, Z, theta, qF, qR), theta positive nose down; the corners' positions and their
    partial derivatives (for the generalized forces)."""
    X, Z, th, qf, qr = sp.symbols("X Z th qf qr")
    Xd, Zd, thd, qfd, qrd = sp.symbols("Xd Zd thd qfd qrd")
    s, sd = [X, Z, th, qf, qr], [Xd, Zd, thd, qfd, qrd]
    c, si = sp.cos(th), sp.sin(th)

    def world(dx, dz):
        return sp.Matrix([X + dx * c + dz * si, Z - dx * si + dz * c])

    corners = []
    for name, q in (("F", qf), ("R", qr)):
        a = axles[name]
        corners.append(world(a["x"] + a["kx"] * q - BODY_X, a["z"] + q - body_z))
    aero = world(AERO_X - BODY_X, AERO_Z - body_z)

    def vel(p):
        return p.jacobian(s) * sp.Matrix(sd)

    m_u = 2 * UNSPRUNG
    T = sp.Rational(1, 2) * BODY_M * (Xd**2 + Zd**2) + sp.Rational(1, 2) * (body_iyy + 4 * CARRIER_IYY) * thd**2
    for p in corners:
        v = vel(p)
        T += sp.Rational(1, 2) * m_u * (v.T * v)[0]
    V = G * (BODY_M * Z + sum(m_u * p[1] for p in corners))
    sdm = sp.Matrix(sd)
    dTdsd = sp.Matrix([sp.diff(T, v) for v in sd])
    M = dTdsd.jacobian(sd)
    # d/dt(dT/dsd) = M sdd + (d(dT/dsd)/ds) sd ; minus dT/ds plus dV/ds
    h = dTdsd.jacobian(s) * sdm - sp.Matrix([sp.diff(T, v) for v in s]) + sp.Matrix([sp.diff(V, v) for v in s])
    Jc = [p.jacobian(s) for p in corners]
    Ja = aero.jacobian(s)
    f = sp.lambdify((s, sd), [M, h, corners[0], corners[1], Jc[0], Jc[1], vel(corners[0]), vel(corners[1]), Ja], "numpy")
    return f


class Model:
    def __init__(self, axles=AXLES, body_iyy=BODY_IYY, body_z=BODY_Z, eff_radius=True):
        self.axles = axles
        self.eff_radius = eff_radius
        self.f = equations(axles, body_iyy, body_z)

    def rhs(self, t, y, inp):
        s, sd = y[:5], y[5:]
        M, h, pf, pr, Jf, Jr, vf, vr, Ja = self.f(s, sd)
        M = np.array(M, float)
        h = np.array(h, float).ravel()
        fxf, fxr, vx, wdf, wdr = inp(t)
        Q = -h
        self.out = {}
        for name, p, J, v, fx, wd, qi in (("F", pf, Jf, vf, fxf, wdf, 3), ("R", pr, Jr, vr, fxr, wdr, 4)):
            a = self.axles[name]
            p = np.array(p, float).ravel()
            J = np.array(J, float)
            v = np.array(v, float).ravel()
            radius = p[1]                                  # wheel-centre height over the flat road
            fz = max(0.0, 2 * (TIRE_CZ * (TIRE_R0 - radius) - TIRE_DZ * v[1]))
            # contact forces on the corner at its centre, and the moment of Fx about it
            Q += J.T @ np.array([fx, fz])
            # the tire's torque on the wheel's spin taken at the effective rolling radius (the
            # car's default): the spin axis then carries Fx re, not Fx times the loaded radius
            lever = roll_radius(fz / 2) if self.eff_radius else radius
            Q[2] += -lever * fx - 2 * WHEEL_IYY * wd
            q, qd = s[qi], sd[qi]
            Q[qi] -= 2 * (a["f0"] + a["k"] * q + damper(a, qd) + buffer(q))
            self.out[name] = (fz, q)
        qa = 0.5 * RHO * AERO_A * vx * vx
        Q += np.array(Ja, float).T @ np.array([-AERO_CX * qa, AERO_CZ * qa])
        return np.concatenate([sd, np.linalg.solve(M, Q)])

    def loads(self, t, y, inp):
        self.rhs(t, y, inp)
        return self.out["F"][0] / 2, self.out["R"][0] / 2

    def static(self, inp, t0, vx):
        """The equilibrium of heave, pitch and travels under the loads at t0 (the car rolling
        at vx, its deceleration free)."""
        def res(x):
            y = np.array([0.0, x[0], x[1], x[2], x[3], vx, 0, 0, 0, 0])
            return self.rhs(t0, y, inp)[6:]
        x = fsolve(res, [BODY_Z, 0.0, 0.0, 0.0], xtol=1e-13)
        return np.array([0.0, x[0], x[1], x[2], x[3], vx, 0, 0, 0, 0])

    def simulate(self, inp, t0, t1, vx0, dt=0.001):
        y0 = self.static(inp, t0, vx0)
        ts = np.arange(t0, t1 + dt / 2, dt)
        ts = ts[ts <= t1]
        sol = solve_ivp(self.rhs, (t0, t1), y0, t_eval=ts, args=(inp,), method="LSODA",
                        rtol=1e-8, atol=1e-10, max_step=dt)
        rows = []
        for k, t in enumerate(sol.t):
            fzf, fzr = self.loads(t, sol.y[:, k], inp)
            rows.append((t, fzf, fzr, sol.y[2, k], sol.y[3, k], sol.y[4, k]))
        return np.array(rows)


def inputs_from(cols):
    t = cols["Time"]
    wd = {k: np.gradient(cols[k], t) for k in ("wF", "wR")}

    def inp(tt):
        return (np.interp(tt, t, cols["FxF"]), np.interp(tt, t, cols["FxR"]), np.interp(tt, t, cols["vx"]),
                np.interp(tt, t, wd["wF"]), np.interp(tt, t, wd["wR"]))
    return inp


def selftest():
    m = Model()
    # standing: the data set's static wheel loads (3824.0 and 2549.8 N)
    inp0 = lambda t: (0.0, 0.0, 0.0, 0.0, 0.0)
    y = m.static(inp0, 0.0, 0.0)
    fzf, fzr = m.loads(0.0, y, inp0)
    print("static", fzf, fzr, "pitch", y[2], "q", y[3], y[4])
    assert abs(fzf - 3824.0) < 1.0 and abs(fzr - 2549.8) < 1.0
    # steady braking with 87 % of 1.0 g on the front axle: rear load m g h/l less (per wheel)
    a = 1.0 * G
    fx = -1300 * a
    inp1 = lambda t: (0.87 * fx, 0.13 * fx, 0.0, 0.0, 0.0)
    y = m.static(inp1, 0.0, 0.0)
    fzf, fzr = m.loads(0.0, y, inp1)
    hcg = (BODY_M * BODY_Z + 4 * UNSPRUNG * 0.3) / 1300
    print("braking 1 g", fzf, fzr, "pitch", y[2], "q", y[3], y[4], "hcg", hcg)


def record(erg, out, t0=0.9, t1=4.0, every=2):
    """Drives the model with the stored forces of the run in erg (its quantities: Time, Car.vx,
    Car.FxFL/FR/RL/RR, Car.WheelSpd_FL/RL) from t0 to t1 and writes the fixture: every
    every-th record's inputs and this model's wheel loads and pitch."""
    sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
    from ergfile import read_erg
    names, rows = read_erg(erg)
    a = np.array(rows)
    c = {n: a[:, i] for i, n in enumerate(names)}
    m = (c["Time"] >= t0 - 1e-9) & (c["Time"] <= t1 + 1e-9)
    cols = {"Time": c["Time"][m], "FxF": (c["Car.FxFL"] + c["Car.FxFR"])[m], "FxR": (c["Car.FxRL"] + c["Car.FxRR"])[m],
            "vx": c["Car.vx"][m], "wF": c["Car.WheelSpd_FL"][m], "wR": c["Car.WheelSpd_RL"][m]}
    inp = inputs_from(cols)
    res = Model().simulate(inp, cols["Time"][0], cols["Time"][-1], cols["vx"][0])
    with open(out, "w") as f:
        f.write("# The demo car's full-pedal stop from 100 km/h (pedal rising in 0.2 s) in the pitch plane,\n"
                "# written by vehicle/tests/pitch_oracle.py --record from a run's tire forces.\n"
                "# Time FxF FxR (both wheels of an axle, N) | FzF FzR (one wheel, N) pitch (rad)\n")
        f.write("# FzR_min %.3f\n" % res[:, 2].min())
        f.write("# t_FzR_min %.4f\n" % res[np.argmin(res[:, 2]), 0])
        for k in range(0, len(res), every):
            t = res[k, 0]
            i = int(np.argmin(abs(cols["Time"] - t)))
            f.write("%.4f %.3f %.3f %.3f %.3f %.6f\n" % (t, cols["FxF"][i], cols["FxR"][i], res[k, 1], res[k, 2], res[k, 3]))


def main():
    if sys.argv[1:] == ["--selftest"]:
        selftest()
        return
    if sys.argv[1] == "--record":
        record(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else os.path.join(HERE, "..", "..", "app", "tests", "data", "pitch_oracle.txt"))
        return
    path = sys.argv[1]
    with open(path) as f:
        head = f.readline().split()
        data = np.loadtxt(f)
    cols = {h: data[:, i] for i, h in enumerate(head)}
    inp = inputs_from(cols)
    t0 = cols["Time"][0]
    rows = Model(eff_radius="--loaded-radius" not in sys.argv).simulate(inp, t0, cols["Time"][-1], cols["vx"][0])
    with open(path + ".oracle", "w") as f:
        f.write("Time FzF FzR pitch qF qR\n")
        for r in rows:
            f.write(" ".join("%.9g" % x for x in r) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Oracle of DemoCar's steady-state cornering and step-steer response: the linear single-track
model built from the car's data set (examples/demo/Data/Vehicle/DemoCar) and its tire's
Magic Formula 5.2 property file (Data/Tire/DemoTire.tir), written from the equations, not from
the program's code. Writes app/tests/data/single_track_oracle.txt.

The model, for small lateral acceleration ay on a circle of radius R at speed V:
- axle cornering stiffnesses C = 2 dFy/dalpha of the Magic Formula at the static wheel loads,
  camber stiffnesses 2 dFy/dgamma, pneumatic trails t = -dMz/dFy at alpha = 0;
- the body rolls about roll centres on the ground (the wheels' centres move vertically in the
  kinematics), against the springs' (k t^2/2) and bars' (c t^2) roll stiffness and gravity; the
  tires' vertical compliance adds the axles' tilt from the lateral load transfer;
- roll steer: the front wheels toe out and the rear wheels toe in by the kinematics' slopes
  (rad per m of compression) times the wheel travel t/2 times the suspension roll;
- camber: the wheels lean out with the car's roll less the camber gain times the wheel travel;
- equilibrium of the lateral forces and of the yaw moments (the trails shift each axle's force
  behind its wheel centres), and the kinematics of the slip angles.
Also the figures the demo's README quotes of the car: mass, axle loads, ride frequencies (a
quarter of the body on its spring and tire), drag area, the brake's front share.
The understeer gradient K = d(delta)/d(ay) - 0 at constant R, delta the road-wheel angle
(steering-wheel angle / 16). The step steer integrates the linear two-degree-of-freedom model
(side slip and yaw rate) with the car's yaw inertia, and a three-degree-of-freedom model that
adds the body's roll with the roll steer, camber and the tires' relaxation lengths.
"""
import math
import os
import re

import numpy as np
from scipy.integrate import solve_ivp

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "examples", "demo", "Data")
G = 9.806


def read_keys(path):
    keys = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"^([A-Za-z][\w.:]*)\s*=\s*(.*?)\s*$", line)
            if m:
                keys[m.group(1)] = m.group(2)
    return keys


def nums(keys, k):
    return [float(x) for x in keys[k].split()]


def read_tir(path):
    p = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"^\s*([A-Z][A-Z0-9_]*)\s*=\s*([-+0-9.eE]+)", line)
            if m:
                p[m.group(1)] = float(m.group(2))
    return p


class MF52:
    """Pure lateral slip of the Magic Formula 5.2 (all scaling factors of the file are 1)."""

    def __init__(self, p):
        self.p = p
        self.Fz0 = p["FNOMIN"]
        self.R0 = p["UNLOADED_RADIUS"]

    def fy(self, alpha, gamma, Fz):
        p = self.p
        dfz = (Fz - self.Fz0) / self.Fz0
        shy = p["PHY1"] + p["PHY2"] * dfz + p["PHY3"] * gamma
        ay = alpha + shy
        C = p["PCY1"]
        mu = (p["PDY1"] + p["PDY2"] * dfz) * (1 - p["PDY3"] * gamma ** 2)
        D = mu * Fz
        E = (p["PEY1"] + p["PEY2"] * dfz) * (1 - (p["PEY3"] + p["PEY4"] * gamma) * np.sign(ay))
        K = p["PKY1"] * self.Fz0 * math.sin(2 * math.atan(Fz / (p["PKY2"] * self.Fz0))) * (1 - p["PKY3"] * abs(gamma))
        B = K / (C * D)
        svy = Fz * ((p["PVY1"] + p["PVY2"] * dfz) + (p["PVY3"] + p["PVY4"] * dfz) * gamma)
        return D * math.sin(C * math.atan(B * ay - E * (B * ay - math.atan(B * ay)))) + svy

    def trail(self, Fz):
        """Pneumatic trail at zero slip and camber."""
        p = self.p
        dfz = (Fz - self.Fz0) / self.Fz0
        Dt = Fz * (p["QDZ1"] + p["QDZ2"] * dfz) * self.R0 / self.Fz0
        Bt = p["QBZ1"] + p["QBZ2"] * dfz + p["QBZ3"] * dfz ** 2
        sht = p["QHZ1"] + p["QHZ2"] * dfz
        return Dt * math.cos(p["QCZ1"] * math.atan(Bt * sht))


def main():
    car = read_keys(os.path.join(DEMO, "Vehicle", "DemoCar"))
    tire = MF52(read_tir(os.path.join(DEMO, "Tire", "DemoTire.tir")))
    kt = tire.p["VERTICAL_STIFFNESS"]

    mb = float(car["Body.mass"])
    xb, _, zb = nums(car, "Body.pos")
    corners = {}
    for c in ("fl", "fr", "rl", "rr"):
        mc = float(car[f"WheelCarrier.{c}.mass"]) + float(car[f"Wheel.{c}.mass"])
        corners[c] = (mc, nums(car, f"Wheel.{c}.pos"))
    xf, yf, zf = corners["fl"][1]
    xr, yr, zr = corners["rl"][1]
    mu_f, mu_r = corners["fl"][0], corners["rl"][0]
    L = xf - xr
    tf, tr = 2 * yf, 2 * yr
    m = mb + 2 * mu_f + 2 * mu_r
    xcg = (mb * xb + 2 * mu_f * xf + 2 * mu_r * xr) / m
    zcg = (mb * zb + 2 * mu_f * zf + 2 * mu_r * zr) / m
    a, b = xf - xcg, xcg - xr
    Fzf = m * G * b / L / 2
    Fzr = m * G * a / L / 2

    # yaw inertia of the whole car about its centre of mass
    Izz = nums(car, "Body.I")[2] + mb * (xb - xcg) ** 2
    for c, (mc, pos) in corners.items():
        Icz = nums(car, f"WheelCarrier.{c}.I")[2] + nums(car, f"Wheel.{c}.I")[2]
        Izz += Icz + mc * ((pos[0] - xcg) ** 2 + pos[1] ** 2)

    # tire derivatives at the static loads (central differences)
    h = 1e-5

    def axle(Fz):
        Ca = 2 * abs(tire.fy(h, 0, Fz) - tire.fy(-h, 0, Fz)) / (2 * h)
        Cg = 2 * abs(tire.fy(0, h, Fz) - tire.fy(0, -h, Fz)) / (2 * h)
        return Ca, Cg, tire.trail(Fz)

    Cf, Cgf, tpf = axle(Fzf)
    Cr, Cgr, tpr = axle(Fzr)

    # roll: springs k t^2/2 and bars c t^2 per axle (N m/rad)
    Kf = float(car["SuspF.Spring"]) * tf ** 2 / 2 + float(car["SuspF.Stabi"]) * tf ** 2
    Kr = float(car["SuspR.Spring"]) * tr ** 2 / 2 + float(car["SuspR.Stabi"]) * tr ** 2
    hs = zb                       # roll centres on the ground
    # per unit ay: suspension roll phi_s; axle tilts from the tires
    mbf = mb * (xb - xr) / L
    mbr = mb - mbf
    phi_s = mb * hs / (Kf + Kr - mb * G * hs)
    dFzf = (Kf * phi_s + 2 * mu_f * zf) / tf
    dFzr = (Kr * phi_s + 2 * mu_r * zr) / tr
    th_f = 2 * dFzf / (kt * tf)
    th_r = 2 * dFzr / (kt * tr)
    phi = phi_s + (th_f * a + th_r * b) / L     # the body's roll at the centre of mass

    epsf = nums(car, "SuspF.Kin.0.L.rz")[1]     # toe-out of the front per m of compression
    epsr = -nums(car, "SuspR.Kin.0.L.rz")[1]    # toe-in of the rear per m of compression
    gainf = nums(car, "SuspF.Kin.0.L.rx")[1]
    gainr = nums(car, "SuspR.Kin.0.L.rx")[1]
    d_rs = epsf * tf / 2 * phi_s + epsr * tr / 2 * phi_s       # roll understeer per ay
    gam_f = phi - gainf * tf / 2 * phi_s                        # lean-out per ay
    gam_r = phi - gainr * tr / 2 * phi_s

    # axle forces per ay: Fyf (a - tpf) = Fyr (b + tpr), Fyf + Fyr = m
    Fyf = m * (b + tpr) / (L + tpr - tpf)
    Fyr = m - Fyf
    alf = (Fyf + Cgf * gam_f) / Cf
    alr = (Fyr + Cgr * gam_r) / Cr
    K = alf - alr + d_rs                 # rad per m/s^2
    K_tire = m * b / L / Cf - m * a / L / Cr

    # step steer at 80 km/h: 30 deg at the steering wheel within 0.1 s
    V = 80 / 3.6
    ratio = 16.0
    dsw, tramp = math.radians(30), 0.1
    af, br = a - tpf, b + tpr

    def rhs(t, y):
        beta, r = y
        d = dsw / ratio * min(1.0, t / tramp)
        Ff = Cf * (d - beta - af * r / V)
        Fr = Cr * (-beta + br * r / V)
        return [(Ff + Fr) / (m * V) - r, (Ff * af - Fr * br) / Izz]

    t = np.linspace(0, 3, 30001)
    sol = solve_ivp(rhs, (0, 3), [0, 0], t_eval=t, rtol=1e-10, atol=1e-12)
    r = sol.y[1]
    r_ss = r[-1]
    t90 = t[np.argmax(r >= 0.9 * r_ss)] - tramp / 2

    # The same step with the body's roll as a third degree of freedom: the roll steer and the
    # camber follow the roll as it builds up, and the tires' lateral forces lag their slip by
    # the relaxation length. The roll understeer that builds up after the yaw rate makes the
    # yaw rate overshoot its final value and reach 90 % of it sooner than the two-degree model.
    text = open(os.path.join(DEMO, "Vehicle", "DemoCar")).read()

    def table(name):
        rows = []
        for line in text.split(name + ":\n")[1].split("\n"):
            if not line.startswith("\t"):
                break
            rows.append([float(x) for x in line.split()])
        return rows

    def damp_slope(ax):   # low-speed slope, mean of extension and compression, N s/m
        pull, push = table(f"Susp{ax}.Damp_Pull"), table(f"Susp{ax}.Damp_Push")
        return (pull[1][1] / pull[1][0] + push[1][1] / push[1][0]) / 2
    Dphi = damp_slope("F") * tf ** 2 / 2 + damp_slope("R") * tr ** 2 / 2
    Iphi = nums(car, "Body.I")[0] + mb * hs ** 2      # about the roll axis on the ground
    Kphi = Kf + Kr
    tp = tire.p

    def relax(Fz):        # Magic Formula 5.2 lateral relaxation length
        return tp["PTY1"] * tire.R0 * math.sin(2 * math.atan(Fz / (tp["PTY2"] * tire.Fz0)))
    sig_f, sig_r = relax(Fzf), relax(Fzr)

    def rhs_roll(t, y):
        beta, r, ph, dph, Ff, Fr = y
        d = dsw / ratio * min(1.0, t / tramp)
        ay_q = (Ff + Fr) / m              # the tires' tilt follows the lateral load transfer
        tilt_f = 2 * (Kf * ph + 2 * mu_f * zf * ay_q) / tf / (kt * tf)
        tilt_r = 2 * (Kr * ph + 2 * mu_r * zr * ay_q) / tr / (kt * tr)
        ph_car = ph + (tilt_f * a + tilt_r * b) / L
        Ff_ss = Cf * (d - epsf * tf / 2 * ph - beta - a * r / V) - Cgf * (ph_car - gainf * tf / 2 * ph)
        Fr_ss = Cr * (epsr * tr / 2 * ph - beta + b * r / V) - Cgr * (ph_car - gainr * tr / 2 * ph)
        # lateral: m ay - mb hs ddphi = Ff + Fr; roll: Iphi ddphi = mb hs ay + (mb g hs - Kphi) phi - D dphi
        A = np.array([[m * V, -mb * hs], [-mb * hs * V, Iphi]])
        rhs2 = np.array([Ff + Fr - m * V * r,
                         mb * hs * V * r + (mb * G * hs - Kphi) * ph - Dphi * dph])
        dbeta, ddph = np.linalg.solve(A, rhs2)
        return [dbeta, (Ff * af - Fr * br) / Izz, dph, ddph,
                (Ff_ss - Ff) * V / sig_f, (Fr_ss - Fr) * V / sig_r]

    t4 = np.linspace(0, 4, 40001)
    sol = solve_ivp(rhs_roll, (0, 4), [0] * 6, t_eval=t4, rtol=1e-10, atol=1e-12, max_step=0.002)
    r3 = sol.y[1]
    r3_ss = r3[-1]
    t90_roll = t4[np.argmax(r3 >= 0.9 * r3_ss)] - tramp / 2
    overshoot_roll = r3.max() / r3_ss - 1

    # ride: a quarter of the body on the spring in series with the tire
    def ride(k, ms):
        kr = 1 / (1 / k + 1 / kt)
        return math.sqrt(kr / ms) / (2 * math.pi)
    ride_f = ride(float(car["SuspF.Spring"]), mbf / 2)
    ride_r = ride(float(car["SuspR.Spring"]), mbr / 2)
    table = []
    for line in open(os.path.join(DEMO, "Vehicle", "DemoCar")).read().split("Aero.Coeff:\n")[1].split("\n"):
        if not line.startswith("\t"):
            break
        table.append([float(x) for x in line.split()])
    cx0 = [r[1] for r in table if r[0] == 0][0]
    drag_area = cx0 * float(car["Aero.Ax"])
    trq = nums(car, "Brake.System.pWB2Trq")
    brake_front = (trq[0] + trq[1]) / sum(trq)

    with open(os.path.join(HERE, "data", "single_track_oracle.txt"), "w") as f:
        f.write("# Linear single-track model of DemoCar (app/tests/oracle_single_track.py)\n")
        for k, v in (("mass", m), ("xcg", xcg), ("zcg", zcg), ("a", a), ("b", b),
                     ("front_axle_load_share", b / L), ("wheelbase", L), ("track", tf), ("Izz", Izz),
                     ("ride_front_Hz", ride_f), ("ride_rear_Hz", ride_r), ("drag_area", drag_area),
                     ("brake_front_share", brake_front),
                     ("Fz_front", Fzf), ("Fz_rear", Fzr), ("C_front", Cf), ("C_rear", Cr),
                     ("trail_front", tpf), ("trail_rear", tpr),
                     ("roll_gradient_deg_per_g", math.degrees(phi) * G),
                     ("roll_understeer_deg_per_g", math.degrees(d_rs) * G),
                     ("K_tire_deg_per_g", math.degrees(K_tire) * G),
                     ("K_deg_per_g", math.degrees(K) * G),
                     ("yaw_rate_gain_80", r_ss / (dsw / ratio)), ("T90_80", t90),
                     ("yaw_rate_gain_80_roll", r3_ss / (dsw / ratio)), ("T90_80_roll", t90_roll),
                     ("overshoot_80_roll", overshoot_roll)):
            f.write(f"# {k} {v:.6g}\n")
    print(open(os.path.join(HERE, "data", "single_track_oracle.txt")).read())


if __name__ == "__main__":
    main()

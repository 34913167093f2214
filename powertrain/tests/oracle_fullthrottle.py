#!/usr/bin/python3
"""Oracle of the FullThrottle demo run: the demo car (rear-wheel drive) stands with
brake and clutch pressed for 3 s with the engine at idle, launches in first gear at full
throttle and shifts up at 6000 rpm to fifth gear. Written from the component equations and the
demo data, not from the program's code:

- engine "Mapping" with the generated map ("DragFullLoad", exponent 1): 60 equidistant speeds
  from 500 to 7000 rpm x 30 loads (step 1/29), torque w Full(n) + (1 - w) Drag(n) with w = load,
  bilinear and clamped at the borders; below the lowest map speed the torque at that speed;
  the torque fades to 0 over 2 rpm at stand-still; inertia 0.15 kgm2, no load build-up lag;
- engine control unit "Basic": the load is the gas pedal, plus the idle-speed controller below
  ISCtrl.rotvOff = idle + 200 rpm (p 0.1 s/rad, i 50 1/rad, the integral only while the load is
  below 0.001, frozen and faded out between idle and rotvOff otherwise);
- starter of the crank (ratio 4, 1e-6 kgm2): no torque once the engine runs, its inertia on
  the crank;
- clutch "Manual": pedal travel 0 at 0.3 and 1 at 0.7, sticks by the pedal alone
  (lambda <= 0.01), stick spring 1500 Nm/rad, slip friction a parabolic saturation with slope
  0.1 Trq_max per rad/s up to Trq_max = 180 Nm, transmitted torque
  clamp(spring + friction, +-Trq_max) (1 - lambda); it integrates the crank side
  (semi-implicit Euler: speed first, then angle);
- gearbox "Manual": ratios 3.30 2.00 1.40 1.05 0.85, a ratio change runs linearly over nFit
  = 0.2 s (from or to neutral in one step), the gear number switches when it ends;
  efficiency 0.97 (its inverse for a negative input torque); the input side rigid on the output
  while a ratio is set (I_in 0.01, I_out 0.05, the clutch output 0.0001 kgm2 on its input);
- drive line "GenRear": rigid open rear differential, ratio 3.9, efficiency 0.98 (inverse for a
  negative input torque), I_in 0.01, I_out 0.01 kgm2 per side; the front wheels roll free;
  the wheels' spin inertias from the data set;
- tires DemoTire.tir, Magic Formula 5.2 pure longitudinal force (combined-slip weight 1 at zero
  slip angle), effective rolling radius from BREFF/DREFF/FREFF, rolling resistance torque
  Fz R0 QSY1 (faded out below 0.01 m/s belt speed), longitudinal relaxation with the time
  constant sigma_kappa / max(|vx|, 10 m/s), the stand-still slip below 2 m/s; the torque of
  the tire on the wheel -Re Fx - My;
- vehicle: point mass with quasi-static axle loads, read from the data set
  examples/demo/Data/Vehicle/DemoCar (its bodies' masses and positions, the wheels' spin
  inertias): the load transfer (m a h + F_drag h_aero) / L between the axles, the aerodynamic
  drag 0.5 rho A cx v^2 (rho 1.205 kg/m^3, the default air) and lift 0.5 rho A cz v^2 split by
  the aerodynamic point's place between the axles; at rest the car sits at its design position
  raised or lowered by the difference of the tires' static deflection;
- cycle 1 ms: the driver's command program (reading the engine speed of the previous cycle),
  the tire forces, 5 powertrain sub-steps of 0.2 ms, the body speed.

The engine is running at idle speed at t = 0 (the vehicle operator started it before the run);
while the brake pedal is pressed the brake holds the car and its wheels at rest.

The summary also gives the top speed: the steady speed in fifth gear at full load, where the
engine's torque through gearbox and differential equals what the rear tires' force and rolling
resistance take, the tires' forces balancing the drag (scipy's brentq).

Writes data/fullthrottle_oracle.txt: a summary block ("# key value" lines) and every 10 ms a
row t, Car.vx [m/s], PT.Engine.rotv [rad/s], gear (VC.GearNo), clutch pedal, gas.
"""
import math
import os

import numpy as np

DATA = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "examples", "demo", "Data", "Vehicle"))


def read_info(name, keys=None):
    """The keys of a parameter file ("key = value", "key:" with tab-indented lines, "!include"
    relative to the file, comments); a key defined twice takes the later value."""
    keys = {} if keys is None else keys
    path = os.path.join(DATA, name)
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        s = line.strip()
        if not s or s.startswith("#"):
            continue
        if s.startswith("!include"):
            read_info(s.split(None, 1)[1].strip().strip('"'), keys)
        elif "=" in s and not s.split("=", 1)[0].strip().endswith(":"):
            k, v = s.split("=", 1)
            keys[k.strip()] = v.strip()
        elif s.endswith(":"):
            rows = []
            while i < len(lines) and lines[i].startswith("\t"):
                rows.append(lines[i][1:])
                i += 1
            keys[s[:-1].strip()] = "\n".join(rows)
    return keys


def nums(keys, key):
    return [float(x) for x in keys[key].split()]


RPM = 0.104719755
KMH = 1.0 / 3.6
G = 9.806

# ---------------- engine map ----------------
FULL = np.array([[500, 80], [1000, 115], [2000, 135], [3000, 145], [4000, 150], [5000, 145],
                 [6000, 130], [6500, 110], [7000, 0]], dtype=float)
DRAG = np.array([[500, -10], [7000, -40]], dtype=float)
EXPONENT = 1.0


def lin_extrap(x, xs, ys):
    """Linear interpolation, extrapolated linearly beyond both ends."""
    if x <= xs[0]:
        return ys[0] + (ys[1] - ys[0]) * (x - xs[0]) / (xs[1] - xs[0])
    if x >= xs[-1]:
        return ys[-1] + (ys[-1] - ys[-2]) * (x - xs[-1]) / (xs[-1] - xs[-2])
    return float(np.interp(x, xs, ys))


class EngineMap:
    def __init__(self):
        fx, fy = FULL[:, 0] * RPM, FULL[:, 1]
        dx, dy = DRAG[:, 0] * RPM, DRAG[:, 1]
        lo = max(0.0, min(fx[0], dx[0]))
        hi = max(fx[-1], dx[-1])
        self.n = np.linspace(lo, hi, 60)
        self.g = np.arange(30) / 29.0
        full = np.array([lin_extrap(v, fx, fy) for v in self.n])
        drag = np.array([lin_extrap(v, dx, dy) for v in self.n])
        w = self.g ** EXPONENT
        self.T = np.outer(full, w) + np.outer(drag, 1.0 - w)   # [speed, load]
        self.full = self.T[:, -1].copy()
        self.drag = self.T[:, 0].copy()
        self.rotv_min = self.n[0]
        self.rotv_max = self.n[-2]

    def eval(self, n, g):
        n = min(max(n, self.n[0]), self.n[-1])
        g = min(max(g, 0.0), 1.0)
        dn = self.n[1] - self.n[0]
        i = min(int((n - self.n[0]) / dn), 58)
        j = min(int(g * 29.0), 28)
        u = (n - self.n[i]) / dn
        v = (g - self.g[j]) * 29.0
        T = self.T
        return ((1 - u) * (1 - v) * T[i, j] + u * (1 - v) * T[i + 1, j]
                + (1 - u) * v * T[i, j + 1] + u * v * T[i + 1, j + 1])


def cos_ramp(x, T):
    return 0.5 * (1.0 - math.cos(math.pi * x / T)) if abs(x) < T else 1.0


# ---------------- tire ----------------
class Tire:
    R0 = 0.316
    CZ = 210000.0
    FNOM = 4000.0
    BREFF, DREFF, FREFF = 8.4, 0.27, 0.07
    PCX1, PDX1, PDX2 = 1.65, 1.2, -0.09
    PEX1, PEX2, PEX3, PEX4 = 0.35, 0.12, 0.0, 0.04
    PKX1, PKX2, PKX3 = 21.7, 13.8, -0.41
    PHX1, PHX2 = 0.0002, -0.0001
    PVX1, PVX2 = 0.0, 0.0
    PTX1, PTX2, PTX3 = 2.3, 1.4, 0.5
    QSY1 = 0.01
    KPUMIN, KPUMAX = -1.5, 1.5
    # stand-still model (defaults)
    VMAX, VMAXLONG = 2.0, 0.5
    CLONG, STIFFLONG_MIN = 0.01, 55000.0
    DAMPLONG, GRADMAX = 10000.0, 0.15
    FORCESLIP_GRAD, VEL_STRIBECK = 125000.0, 10.0
    V_SWITCH = 10.0

    def __init__(self):
        self.kappa = 0.0   # relaxed slip
        self.zL = 0.0

    def rolling_radius(self, fz):
        r = fz / self.FNOM
        return self.R0 - (self.FNOM / self.CZ) * (self.FREFF * r + self.DREFF * math.atan(self.BREFF * r))

    def fx0(self, kappa, fz):
        dfz = (fz - self.FNOM) / self.FNOM
        kx = kappa + (self.PHX1 + self.PHX2 * dfz)
        C = self.PCX1
        D = (self.PDX1 + self.PDX2 * dfz) * fz
        E = min((self.PEX1 + self.PEX2 * dfz + self.PEX3 * dfz * dfz) * (1.0 - self.PEX4 * np.sign(kx)), 1.0)
        K = fz * (self.PKX1 + self.PKX2 * dfz) * math.exp(self.PKX3 * dfz)
        B = K / (C * D + 1e-6)
        bk = B * kx
        return D * math.sin(C * math.atan(bk - E * (bk - math.atan(bk)))) + fz * (self.PVX1 + self.PVX2 * dfz)

    def step(self, vx, omega, fz, dt):
        """One cycle: (Fx, torque of the tire on the wheel about its spin axis)."""
        re = self.rolling_radius(fz)
        vbelt = re * omega
        ax = abs(vx)
        s = vbelt - vx
        if ax > self.VMAX:
            slp = s / ax
            self.zL = 0.0
        else:
            slp = (ax / self.VMAX) * (s / self.VMAX)
            if ax < self.VMAXLONG:
                kL = self.STIFFLONG_MIN * self.CLONG
                e = math.exp(-s * s / self.VEL_STRIBECK ** 2)
                if abs(s) >= 0.01:
                    g = math.copysign(1.0, s)
                else:
                    u = abs(s) / 0.01
                    g = (s / 0.01) * (1.5 * u - 0.5 * u ** 3)
                rate = (g / self.DAMPLONG - (kL / self.DAMPLONG) * self.zL) * (1 - e) + s * e
                rate = max(-self.GRADMAX, min(self.GRADMAX, rate))
                self.zL += rate * dt
                fl = rate * self.DAMPLONG + self.zL * kL
                slp += (self.VMAXLONG - ax) / self.VMAXLONG * fl / self.FORCESLIP_GRAD
        # longitudinal relaxation
        dfz = (fz - self.FNOM) / self.FNOM
        sigma = (self.PTX1 + self.PTX2 * dfz) * math.exp(-self.PTX3 * dfz) * self.R0 * fz / self.FNOM
        tau = sigma / max(ax, self.V_SWITCH)
        self.kappa += (slp - self.kappa) * dt / (tau + dt)
        k = min(max(self.kappa, self.KPUMIN), self.KPUMAX)
        fx = self.fx0(k, fz)
        my = fz * self.R0 * self.QSY1 * cos_ramp(vbelt, 0.01)
        trq = -re * fx - (my if vbelt >= 0.0 else -my)
        return fx, trq


# ---------------- vehicle and powertrain data ----------------
CAR = read_info("DemoCar")
CORNERS = ("fl", "fr", "rl", "rr")
_bodies = [(float(CAR["Body.mass"]), nums(CAR, "Body.pos"))]
for _c in CORNERS:
    for _b in ("WheelCarrier", "Wheel"):
        _bodies.append((float(CAR[f"{_b}.{_c}.mass"]), nums(CAR, f"{_b}.{_c}.pos")))
MASS = sum(m for m, _ in _bodies)
X_COG = sum(m * p[0] for m, p in _bodies) / MASS
X_FRONT = nums(CAR, "Wheel.fl.pos")[0]
X_REAR = nums(CAR, "Wheel.rl.pos")[0]
WHEELBASE = X_FRONT - X_REAR
LF = X_FRONT - X_COG                  # centre of mass behind the front axle
# centre-of-mass height: the bodies at their design positions; at rest the car sits higher (or
# lower) by the mean difference of the wheel centres' rest height (tire radius less its static
# deflection) and their design height
_fz_f = MASS * G * (X_COG - X_REAR) / WHEELBASE / 2.0
_fz_r = MASS * G * LF / WHEELBASE / 2.0
LIFT = 0.5 * ((Tire.R0 - _fz_f / Tire.CZ) - nums(CAR, "Wheel.fl.pos")[2]
              + (Tire.R0 - _fz_r / Tire.CZ) - nums(CAR, "Wheel.rl.pos")[2])
H_COG = sum(m * p[2] for m, p in _bodies) / MASS + LIFT
I_WHEEL_F = nums(CAR, "Wheel.fl.I")[1]
I_WHEEL = nums(CAR, "Wheel.rl.I")[1]   # the driven rear wheels
# aerodynamics: the head-on row of the coefficient table (flow angle 0)
RHO = 1.205
AERO_A = float(CAR["Aero.Ax"])
AERO_POS = nums(CAR, "Aero.pos")
_coeff = [[float(x) for x in r.split()] for r in CAR["Aero.Coeff"].split("\n") if r.strip()]
AERO_CX, AERO_CZ = next((r[1], r[3]) for r in _coeff if r[0] == 0.0)


def aero(vx):
    """Drag force (N, positive backwards) and lift (N, positive up) at the speed."""
    q = 0.5 * RHO * AERO_A * vx * vx
    return AERO_CX * q, AERO_CZ * q


def wheel_loads(vx, ax):
    """Quasi-static load of one front and one rear wheel at the speed and acceleration."""
    drag, lift = aero(vx)
    dfz = (MASS * ax * H_COG + drag * (AERO_POS[2] + LIFT)) / WHEELBASE / 2.0
    lift_r = lift * (X_FRONT - AERO_POS[0]) / WHEELBASE / 2.0
    lift_f = lift / 2.0 - lift_r
    fz_f = MASS * G * (WHEELBASE - LF) / WHEELBASE / 2.0 - dfz - lift_f
    fz_r = MASS * G * LF / WHEELBASE / 2.0 + dfz - lift_r
    return fz_f, fz_r


I_ENGINE = 0.15
I_STARTER = 1e-6 * 4.0 ** 2
NIDLE = 800.0 * RPM
ISC_ROTVOFF = max((800 + 200) * RPM, NIDLE)
ISC_P, ISC_I, ISC_LOADMAX = 0.1, 50.0, 1.0
ROTV_OFF = 500.0 * RPM

CL_I_IN, CL_I_OUT = 0.0001, 0.0001
CL_CONNECT, CL_DISCONNECT = 0.3, 0.7
CL_TRQMAX = 180.0
CL_SLOPE = min(max(0.1 * CL_TRQMAX, 1.0), 1000.0)
CL_C = 1500.0

GEARS = [0.0, 3.30, 2.00, 1.40, 1.05, 0.85]
GB_I_IN, GB_I_OUT = 0.01, 0.05
GB_TSWITCH = 0.2
GB_ETA = 0.97

DIFF_I, DIFF_ETA = 3.9, 0.98
DIFF_I_IN, DIFF_I_OUT = 0.01, 0.01

DT = 0.001
NSUB = 5
T_END = 15.0


def smooth_sat(x, a, b):
    reach = 2.0 * b / a
    if abs(x) >= reach:
        return math.copysign(b, x)
    return math.copysign(b - a * a / (4.0 * b) * (abs(x) - reach) ** 2, x)


class Driver:
    """The test run's command program, per cycle: UserOut_00 gear, _01 time of the last gear
    change, _02 the change of this cycle."""

    def __init__(self):
        self.u0 = 0.0
        self.u1 = 0.0
        self.u2 = 0.0

    def step(self, t, rotv):
        self.u2 = 1.0 if ((t >= 3 and self.u0 == 0)
                          or (self.u0 >= 1 and self.u0 < 5 and rotv > 628.3 and t - self.u1 >= 1)) else 0.0
        self.u0 += self.u2
        self.u1 = t if self.u2 else self.u1
        tau = t - self.u1
        gear = int(self.u0)
        brake = 1.0 if self.u0 == 0 else 0.0
        if self.u0 == 0:
            gas, clutch = 0.0, 1.0
        elif self.u0 == 1:
            gas, clutch = 1.0, max(0.0, 1.0 - tau)
        else:
            gas = 1.0 if tau >= 0.4 else 0.0
            clutch = max(0.0, min(1.0, (0.4 - tau) / 0.2))
        return gear, gas, brake, clutch


def simulate():
    emap = EngineMap()
    drv = Driver()
    tf, tr = Tire(), Tire()

    # crank side (clutch input), clutch output and gearbox
    rot_in, rotv_in = 0.0, NIDLE
    stuck = False
    ref_in = ref_out = 0.0
    isc_I = 0.0
    gb_rot, gb_rotv = 0.0, 0.0     # gearbox input
    gear_set, gear_no, ratio, didt, step = 0, 0, 0.0, 0.0, 0
    # wheels and body
    w_f, w_r = 0.0, 0.0
    vx, ax_prev = 0.0, 0.0
    engine_rotv_q = NIDLE          # the engine's speed quantity: its input of the last sub-step

    rows = []
    log = []
    ncyc = int(round(T_END / DT)) + 1
    for k in range(ncyc):
        t = k * DT
        gear_trg, gas, brake, pedal = drv.step(t, engine_rotv_q)

        # quasi-static wheel loads
        fz_f, fz_r = wheel_loads(vx, ax_prev)

        held = brake > 0.0
        if held:
            fx_f = fx_r = 0.0
            t2w_f = t2w_r = 0.0
        else:
            fx_f, t2w_f = tf.step(vx, w_f, fz_f, DT)
            fx_r, t2w_r = tr.step(vx, w_r, fz_r, DT)

        h = DT / NSUB
        lam = 0.0
        for _ in range(NSUB):
            rotv_e = rotv_in
            engine_rotv_q = rotv_e
            # engine control unit
            load = min(max(gas, 0.0), 1.0)
            if rotv_e < ISC_ROTVOFF:
                err = NIDLE - rotv_e
                if load < 0.001:
                    isc_I = min(max(isc_I + ISC_I * err * h, 0.0), ISC_LOADMAX)
                    I = isc_I
                else:
                    f = min(max(1.0 - (rotv_e - NIDLE) / (ISC_ROTVOFF - NIDLE), 0.0), 1.0)
                    I = isc_I * f
                P = max(0.0, ISC_P * err)
                load += min(P + I, ISC_LOADMAX)
            else:
                isc_I = 0.0
            if rotv_e < ROTV_OFF:
                raise RuntimeError(f"engine stalled at t={t:.3f}")
            # engine
            trq_e = emap.eval(max(rotv_e, emap.rotv_min), load)
            if rotv_e < 0:
                trq_e = -trq_e
            trq_e *= cos_ramp(rotv_e, 0.20943951)

            # clutch
            rot_out, rotv_out = gb_rot, gb_rotv
            s = rotv_in - rotv_out
            if pedal <= CL_CONNECT:
                lam = 0.0
            elif pedal >= CL_DISCONNECT:
                lam = 1.0
            else:
                lam = (pedal - CL_CONNECT) / (CL_DISCONNECT - CL_CONNECT)
            if not stuck and lam <= 0.01:
                stuck = True
                ref_in, ref_out = rot_in, rot_out
            elif stuck and lam > 0.01:
                stuck = False
            F = smooth_sat(s, CL_SLOPE, CL_TRQMAX)
            Ts = 0.0
            if stuck:
                phi = (rot_in - ref_in) - (rot_out - ref_out)
                Ts = CL_C * phi
                if abs(Ts) > CL_TRQMAX:
                    phi_lim = math.copysign(CL_TRQMAX / CL_C, phi)
                    ref_in = rot_in - phi_lim - (rot_out - ref_out)
            T_cl = min(max(Ts + F, -CL_TRQMAX), CL_TRQMAX) * (1.0 - lam)
            J = I_ENGINE + I_STARTER + CL_I_IN
            rotv_in += (trq_e - T_cl) / J * h
            rot_in += rotv_in * h

            # gearbox: ratio change
            tgt = min(max(gear_trg, 0), 5)   # the driver selects no reverse gear
            if tgt != gear_set:
                step = tgt - gear_set
                gear_set = tgt
                didt = (GEARS[tgt] - ratio) / GB_TSWITCH
                if GEARS[tgt] == 0.0:
                    ratio, gear_no, step = 0.0, tgt, 0
            if step != 0:
                ratio += didt * h
                if (step > 0 and ratio <= GEARS[gear_set]) or (step < 0 and ratio >= GEARS[gear_set]):
                    ratio, gear_no, step = GEARS[gear_set], gear_set, 0
            else:
                gear_no = gear_set
            Jg = CL_I_OUT + GB_I_IN
            cage_rotv = DIFF_I * w_r
            if ratio != 0.0:
                gb_rotv = cage_rotv * ratio
                inert_out = Jg * ratio * ratio + GB_I_OUT
            else:
                inert_out = GB_I_OUT
                gb_rotv += T_cl / Jg * h
            gb_rot += gb_rotv * h
            e = GB_ETA if gear_no != 0 else 1.0
            trq_gb = T_cl * ratio * (e if T_cl >= 0 else 1.0 / e)

            # drive line: rear axle through the differential, front wheels free
            if held:
                w_f = w_r = 0.0
                continue
            eta = DIFF_ETA if trq_gb >= 0 else 1.0 / DIFF_ETA
            J_axle = 2.0 * (I_WHEEL + DIFF_I_OUT) + (inert_out + DIFF_I_IN) * DIFF_I ** 2
            w_r += (trq_gb * DIFF_I * eta + 2.0 * t2w_r) / J_axle * h
            w_f += t2w_f / I_WHEEL_F * h

        a = (2.0 * (fx_f + fx_r) - aero(vx)[0]) / MASS if not held else 0.0
        vx += a * DT
        ax_prev = a
        log.append((t, vx, engine_rotv_q, gear_trg, gear_no, pedal, gas))
        if k % 10 == 0:
            rows.append((t, vx, engine_rotv_q, gear_trg, pedal, gas))
    return emap, np.array(log), rows


def first_index(cond):
    idx = np.nonzero(cond)[0]
    return int(idx[0]) if len(idx) else None


def crossing(t, v, level):
    """Time at which v first reaches level, linearly between the cycles."""
    i = first_index(v >= level)
    if i is None or i == 0:
        return float("nan")
    return t[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (t[i] - t[i - 1])


def top_speed(emap, gear=5):
    """The steady speed at full load in the gear (m/s) and the engine speed there: the rear
    wheels' drive torque, engine full-load torque through the gearbox and the differential with
    their efficiencies, equals what the rear tires' force and rolling resistance take, while
    the four tires' forces balance the drag (the free front wheels' force holds their rolling
    resistance torque)."""
    from scipy.optimize import brentq

    tire = Tire()
    i_total = GEARS[gear] * DIFF_I
    eta = GB_ETA * DIFF_ETA

    def residual(vx):
        fz_f, fz_r = wheel_loads(vx, 0.0)
        re_f, re_r = tire.rolling_radius(fz_f), tire.rolling_radius(fz_r)
        my_f, my_r = fz_f * Tire.R0 * Tire.QSY1, fz_r * Tire.R0 * Tire.QSY1
        fx_f = -my_f / re_f
        fx_r = (aero(vx)[0] - 2.0 * fx_f) / 2.0
        kappa = brentq(lambda k: tire.fx0(k, fz_r) - fx_r, -0.05, 0.1)
        rotv_e = vx * (1.0 + kappa) / re_r * i_total
        need = 2.0 * (re_r * fx_r + my_r)
        return emap.eval(rotv_e, 1.0) * i_total * eta - need, rotv_e

    v = brentq(lambda x: residual(x)[0], 30.0, 70.0, xtol=1e-6)
    return v, residual(v)[1]


def main():
    emap, log, rows = simulate()
    t, vx, rotv, gtrg, gno = log[:, 0], log[:, 1], log[:, 2], log[:, 3], log[:, 4]
    summary = []
    idle = (t >= 2.5) & (t < 3.0)
    summary += [("idle_rotv_mean", rotv[idle].mean()), ("idle_rotv_min", rotv[idle].min()),
                ("idle_rotv_max", rotv[idle].max()), ("idle_vx_max", np.abs(vx[idle]).max())]
    for g in (2, 3):
        i = first_index(gtrg == g)
        j = first_index(gno == g)
        summary += [(f"gear{g}_t", t[i]), (f"gear{g}_kmh", vx[i] * 3.6), (f"gear{g}_pt_t", t[j])]
    after = t >= 3.0
    summary.append(("rotv_max_after_launch", rotv[after].max()))
    t100 = crossing(t, vx, 100 * KMH)
    t20 = crossing(t, vx, 20 * KMH)
    summary += [("t_100kmh", t100), ("t_20kmh", t20), ("t_20_100", t100 - t20),
                ("vx_end_kmh", vx[-1] * 3.6)]
    v_top, rotv_top = top_speed(emap)
    summary += [("top_speed_kmh", v_top * 3.6), ("top_speed_rotv", rotv_top)]
    # the generated map's figures of the engine issue, as a check of the map above
    summary += [("map_full_3000rpm", emap.eval(3000 * RPM, 1.0)),
                ("map_full_6000rpm", emap.eval(6000 * RPM, 1.0)),
                ("map_drag_3000rpm", emap.eval(3000 * RPM, 0.0)),
                ("map_4321rpm_0.37", emap.eval(4321 * RPM, 0.37)),
                ("map_rotv_max", emap.rotv_max)]

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "fullthrottle_oracle.txt")
    with open(out, "w") as f:
        f.write("# FullThrottle oracle (oracle_fullthrottle.py); summary: '# key value'\n")
        for key, val in summary:
            f.write(f"# {key} {val:.6g}\n")
        f.write("# t[s] Car.vx[m/s] PT.Engine.rotv[rad/s] VC.GearNo VC.Clutch VC.Gas\n")
        for r in rows:
            f.write(f"{r[0]:.3f} {r[1]:.6f} {r[2]:.4f} {int(r[3])} {r[4]:.4f} {r[5]:.4f}\n")
    for key, val in summary:
        print(f"{key:24s} {val:.5g}")


if __name__ == "__main__":
    main()

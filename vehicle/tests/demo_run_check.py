#!/usr/bin/env python3
"""Whole-program checks of the demo car: runs the kestrion program in batch on a temporary copy of
examples/demo and compares its result file and log with figures worked out here by hand from the
demo's data sets (masses, positions, suspension characteristics, tire radius).

Usage: demo_run_check.py <kestrion> <examples dir> <check>
Checks: stand     DemoRun standing on the demo road on its suspension (Dummy tires)
        stand-demo-tire  the same on the demo's own tire
        velocity  DemoRun started at 36 km/h rolls on at 10 m/s
        verbose   the car's reports in the log of a verbose batch run
        steady    SteadyTurn on the skid pad: a steady circle on the demo tire
        steady-pfeffer  the same with the assisted steering of DemoCarPfeffer
        coast     BrakeStop without the pedal: DemoCar coasts straight from 72 km/h for 10 s
        data      the demo's vehicle data sets describe a plausible compact car (the program runs
                  only the model check of the cars on multibody axles)
        flex-stand  DemoRunFlex: DemoCarFlex standing on its flexible frame (Dummy tires)
        flex-velocity  DemoRunFlex started at 36 km/h rolls on at 10 m/s
        truck-stand  DemoRunTruck: the three-axle DemoTruck and its cab standing (Dummy tires),
                  and its equations in the log of a run with "-c"
        truck-velocity  DemoRunTruck started at 36 km/h rolls on at 10 m/s
        truck4-stand  DemoRunTruck with a four-axle copy of DemoTruck standing (Dummy tires)
        truck-flex  DemoRunTruck with a copy of DemoTruck on a flexible frame standing, and
                  rolling on at 10 m/s (Dummy tires)
        truck4-flex  the same with the four-axle copy of DemoTruck on a flexible frame

Only the standard library: the check must run wherever the program builds.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

G = 9.806


class CheckFailed(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise CheckFailed(what)
    print("ok:", what)


def near(a, b, rel=None, abs_=None):
    tol = (rel * abs(b) if rel is not None else 0.0) + (abs_ or 0.0)
    return abs(a - b) <= tol


# ---------------------------------------------------------------- data sets

def read_info(path, keys=None, depth=0):
    """The keys of a parameter file: "key = value" as a string, "key:" tables as lists of lines;
    an included file's keys count where "!include" stands (its path relative to the file)."""
    keys = {} if keys is None else keys
    table = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if table is not None and line.startswith("\t"):
                keys[table].append(line.strip())
                continue
            table = None
            m = re.match(r"^!include\s+\"?([^\"]+?)\"?\s*$", line)
            if m:
                if depth >= 8:
                    raise CheckFailed("%s: includes nested too deep" % path)
                inc = os.path.join(os.path.dirname(path), m.group(1).replace("\\", "/"))
                read_info(inc, keys, depth + 1)
                continue
            if not line or line.startswith("#"):
                continue
            m = re.match(r"^(\S+)\s*=\s?(.*)$", line)
            if m:
                keys[m.group(1)] = m.group(2).strip()
                continue
            m = re.match(r"^(\S+):\s*$", line)
            if m:
                table = m.group(1)
                keys[table] = []
    return keys


def nums(text):
    return [float(v) for v in text.split()]


def interp_lin(xs, ys, x):
    """Piecewise linear through the points, extended linearly beyond both ends."""
    if x <= xs[0]:
        i = 0
    elif x >= xs[-1]:
        i = len(xs) - 2
    else:
        i = max(k for k in range(len(xs) - 1) if xs[k] <= x)
    return ys[i] + (ys[i + 1] - ys[i]) * (x - xs[i]) / (xs[i + 1] - xs[i])


def characteristic(keys, key):
    """Force over deflection of a suspension element given as a number (N/m) or a table."""
    amp = float(keys.get(key + ".Amplify", "1"))
    val = keys.get(key)
    if isinstance(val, list):
        pts = [nums(l) for l in val if l]
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return lambda d: amp * interp_lin(xs, ys, d)
    c = float(val)
    return lambda d: amp * c * d


def corner_elements(keys, susp):
    """Spring and push buffer of one axle's corners as forces over the compression q0, for linear
    kinematics whose spring and buffer lengths fall by -dl/dq0 per metre of compression and
    whose wheel travel is q0."""
    kin = next(k for k in (susp + ".Kin.0.L.lSpring", susp + ".Kin.L.lSpring") if k in keys)
    l_spring, dl_spring = nums(keys[kin])[:2]
    l_buf, dl_buf = nums(keys[kin.replace("lSpring", "lBuf")])[:2]
    spring = characteristic(keys, susp + ".Spring")
    l0 = float(keys[susp + ".Spring.l0"])
    buf_on = susp + ".Buf_Push" in keys
    buf = characteristic(keys, susp + ".Buf_Push") if buf_on else None
    # the buffer starts at the length it has at the wheel travel tz0
    buf_offset = l_buf + dl_buf * float(keys[susp + ".Buf_Push.tz0"].split()[0]) if buf_on else None

    def spring_frc(q0):
        return spring(l0 - (l_spring + dl_spring * q0)) * -dl_spring

    def buf_frc(q0):
        l = l_buf + dl_buf * q0
        return buf(buf_offset - l) * -dl_buf if buf_on and l < buf_offset else 0.0

    return spring_frc, buf_frc


def buffer_clearances(keys, susp, q0):
    """Wheel travel (m) left at the compression q0 before the push buffer starts and before the
    pull buffer starts, for the linear kinematics of corner_elements (inf when there is none)."""
    kin = next(k for k in (susp + ".Kin.0.L.lBuf", susp + ".Kin.L.lBuf") if k in keys)
    l_buf, dl_buf = nums(keys[kin])[:2]
    l = l_buf + dl_buf * q0
    out = []
    for name, sign in (("Buf_Push", 1.0), ("Buf_Pull", -1.0)):
        if susp + "." + name not in keys:
            out.append(math.inf)
            continue
        offset = l_buf + dl_buf * float(keys[susp + "." + name + ".tz0"].split()[0])
        # the push buffer acts below its offset length, the pull buffer above it
        out.append(sign * (l - offset) / -dl_buf)
    return out


def slope(f, x, h=1e-5):
    return (f(x + h) - f(x - h)) / (2 * h)


def solve(f, lo, hi):
    """The root of an increasing function by bisection."""
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if f(mid) > 0:
            hi = mid
        else:
            lo = mid
    return 0.5 * (lo + hi)


# ---------------------------------------------------------------- running the program

class Run:
    def __init__(self, exe, examples, testrun, extra_keys=(), quantities="", fmt="ascii",
                 args=(), tstop=10.0, dummy_tires=False, edits=(), n_tires=4, files=None):
        self.root = tempfile.mkdtemp(prefix="ks_demo_check_")
        self.proj = os.path.join(self.root, "demo")
        shutil.copytree(os.path.join(examples, "demo"), self.proj,
                        ignore=shutil.ignore_patterns("SimOutput"))
        # data sets written for this run only (path below Data: text)
        for rel, content in (files or {}).items():
            with open(os.path.join(self.proj, "Data", rel), "w", encoding="utf-8") as f:
                f.write(content)
        if dummy_tires:
            # the test run's tire keys come before the vehicle's
            with open(os.path.join(self.proj, "Data", "Tire", "CheckDummy"), "w") as f:
                f.write("#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-Tire-Dummy 1\n")
            extra_keys = list(extra_keys) + ["Tire.%d = CheckDummy" % i for i in range(n_tires)]
        trpath = os.path.join(self.proj, "Data", "TestRun", testrun)
        with open(trpath, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"(?m)^DStore\.Format = .*$", "DStore.Format = " + fmt, text)
        text = re.sub(r"(?m)^(DStore\.Quantities:\n\t.*)$", r"\1 " + quantities, text)
        for pattern, repl in edits:
            text = re.sub(pattern, repl, text)
        text += "".join(k + "\n" for k in extra_keys)
        with open(trpath, "w", encoding="utf-8") as f:
            f.write(text)
        # the project's simulation parameters name a time acceleration, which "-taccel" would
        # only give the default of
        cmd = [exe] + list(args) + ["-projectdir", self.proj, "-kv", "SimParam.TAccel=1000",
                                    "-tstop", str(tstop), "+" + testrun]
        env = dict(os.environ, YUXPORT="0")
        p = subprocess.run(cmd, cwd=self.root, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=600)
        self.code = p.returncode
        self.stdout = p.stdout.decode(errors="replace")
        self.end = read_info(os.path.join(self.root, "END"))
        host = os.path.join(self.proj, "SimOutput")
        hostdir = os.path.join(host, os.listdir(host)[0])
        logs = os.listdir(os.path.join(hostdir, "Log"))
        with open(os.path.join(hostdir, "Log", logs[0]), errors="replace") as f:
            self.log = f.read()
        self.names, self.rows = [], []
        dats = [n for n in os.listdir(hostdir) if n.endswith(".dat")]
        if dats:
            with open(os.path.join(hostdir, dats[0])) as f:
                lines = f.read().splitlines()
            self.names = lines[0].split("\t")
            self.rows = [[float(v) for v in l.split("\t")] for l in lines[2:] if l]

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def col(self, name):
        i = self.names.index(name)
        return [r[i] for r in self.rows]

    def at(self, name, t):
        """The value of the last record at or before time t."""
        i, it = self.names.index(name), self.names.index("Time")
        return [r[i] for r in self.rows if r[it] <= t + 1e-9][-1]

    def last(self, name):
        return self.rows[-1][self.names.index(name)]

    def expect_clean(self):
        if self.code != 0:
            print(self.stdout[-3000:])
            print("\n".join(l for l in self.log.splitlines() if l.startswith(("ERROR", "WARN"))))
        expect(self.code == 0, "the program exits 0 (got %d)" % self.code)
        expect(self.end.get("EndState") == "SIM_END", "END has EndState = SIM_END")
        expect(self.end.get("nErrors") == "0", "END has nErrors = 0 (got %s)" % self.end.get("nErrors"))
        errors = [l for l in self.log.splitlines() if l.startswith("ERROR")]
        expect(not errors, "no error in the log: %s" % errors[:5])
        expect("Couldn't get idle" not in self.log, "the car came to rest at the end of the run")


WHEELS = ("FL", "FR", "RL", "RR")


def sprung_body(car):
    """The sprung mass kg, its centre of mass (x, z) m and its pitch inertia kg m^2 about that
    centre: the body with the trim loads it carries, an elastically mounted engine included."""
    parts = [(float(car["Body.mass"]), nums(car["Body.pos"]), float(nums(car["Body.I"])[1]))]
    i = 0
    while "TrimLoad.%d.mass" % i in car:
        p = "TrimLoad.%d" % i
        i_yy = nums(car[p + ".I"])[1] if p + ".I" in car else 0.0
        parts.append((float(car[p + ".mass"]), nums(car[p + ".pos"]), i_yy))
        i += 1
    m = sum(q[0] for q in parts)
    x = sum(q[0] * q[1][0] for q in parts) / m
    z = sum(q[0] * q[1][2] for q in parts) / m
    i_yy = sum(q[2] + q[0] * ((q[1][0] - x) ** 2 + (q[1][2] - z) ** 2) for q in parts)
    return m, x, z, i_yy


def car_masses(car):
    """Whole mass, sprung mass and its x, front and rear carrier x of a two-axle data set."""
    m_s, x_s, _, _ = sprung_body(car)
    m = m_s
    for w in ("fl", "fr", "rl", "rr"):
        m += float(car["WheelCarrier.%s.mass" % w]) + float(car["Wheel.%s.mass" % w])
    x_f = nums(car["WheelCarrier.fl.pos"])[0]
    x_r = nums(car["WheelCarrier.rl.pos"])[0]
    return m, m_s, x_s, x_f, x_r


# ---------------------------------------------------------------- the checks

def check_stand(exe, examples):
    """DemoRun on the Dummy tire, the tire these figures were set for: rolling resistance and
    the force offsets of a measured tire let a free-rolling car creep."""
    stand(exe, examples, dummy_tires=True)


def check_stand_demo_tire(exe, examples):
    """DemoRun as shipped, on the demo's own tire."""
    stand(exe, examples, dummy_tires=False)


def stand(exe, examples, dummy_tires):
    data = os.path.join(examples, "demo", "Data")
    car = read_info(os.path.join(data, "Vehicle", "DemoCar"))
    m, m_s, x_s, x_f, x_r = car_masses(car)
    print("car: m %g kg, sprung %g kg at x %g, axles at %g and %g" % (m, m_s, x_s, x_f, x_r))
    q = " ".join("Car.C%s.q0 Car.C%s.AxleFrc Car.C%s.Tire.FrcC.z Car.Spring%s.Frc Car.Buffer%s.Frc "
                 "Car.Stabi%s.Frc" % ((w,) * 6) for w in WHEELS)
    run = Run(exe, examples, "DemoRun", quantities=q + " Car.Fr1.vz Car.ty Car.vx Car.vy Car.Road.sRoad",
              dummy_tires=dummy_tires)
    try:
        run.expect_clean()
        weight = m * G
        # The SimEnd file's values are taken after the run's idle phases, where the tire class
        # is off: the loads come from the result file's last record.
        fz = sum(run.last("Car.Fz" + w) for w in WHEELS)
        expect(near(fz, weight, rel=0.005), "wheel loads %.2f N = m g %.2f N within 0.5 %%" % (fz, weight))
        fz2 = sum(run.at("Car.Fz" + w, 2.0) for w in WHEELS)
        expect(near(fz2, weight, rel=0.005), "after 2 s the tires carry the car: %.2f N" % fz2)
        frcc = sum(run.last("Car.C%s.Tire.FrcC.z" % w) for w in WHEELS)
        expect(near(frcc, weight, rel=0.005), "corner loads %.2f N = m g within 0.5 %%" % frcc)
        for left, right in (("FL", "FR"), ("RL", "RR")):
            fl, fr = run.last("Car.Fz" + left), run.last("Car.Fz" + right)
            expect(near(fl, fr, rel=0.01), "Car.Fz%s %.2f N = Car.Fz%s %.2f N within 1 %%"
                   % (left, fl, right, fr))
        axle = sum(run.last("Car.C%s.AxleFrc" % w) for w in WHEELS)
        expect(near(axle, -m_s * G, rel=0.005),
               "axle forces %.2f N = -m_s g %.2f N within 0.5 %%" % (axle, -m_s * G))
        vz = float(run.end["Quant.Car.Fr1.vz"])
        expect(abs(vz) < 1e-3, "|Car.Fr1.vz| %.3g < 1e-3 m/s at the end" % vz)
        s_road = float(run.end["Quant.Car.Road.sRoad"])
        drift = run.last("Car.ty") - run.col("Car.ty")[0]
        print("note: sRoad %.4f m, lateral drift %.4f m, vx %.3g m/s, vy %.3g m/s at the end"
              % (s_road, drift, run.last("Car.vx"), run.last("Car.vy")))
        if dummy_tires:
            s0 = run.col("Car.Road.sRoad")[0]
            expect(near(s_road, s0, abs_=0.01), "Car.Road.sRoad %.4f m = %.4f m at the start within 1 cm"
                   % (s_road, s0))

        # Each corner's static compression: spring and (when reached) push buffer carry the
        # corner's share of the sprung weight.
        share = {"F": m_s * G * (x_s - x_r) / (2 * (x_f - x_r)),
                 "R": m_s * G * (x_f - x_s) / (2 * (x_f - x_r))}
        for w in WHEELS:
            spring, buf = corner_elements(car, "Susp" + w[0])
            load = share[w[0]]
            q0 = solve(lambda q: spring(q) + buf(q) - load, -0.5, 0.5)
            got = run.last("Car.C%s.q0" % w)
            # 1 % of the load over the corner's rate: the springs carry the load at the design
            # position, where 1 % of q0 itself would ask for nothing
            rate = slope(lambda q: spring(q) + buf(q), q0)
            expect(near(got, q0, rel=0.01, abs_=0.01 * load / rate),
                   "C%s.q0 %.5f m = hand calculation %.5f m within 1 %% of the load" % (w, got, q0))
            push, pull = buffer_clearances(car, "Susp" + w[0], got)
            expect(push >= 0.03 and pull >= 0.03,
                   "C%s at rest %.1f mm before the bump stop, %.1f mm before the rebound stop "
                   "(at least 30 mm)" % (w, push * 1e3, pull * 1e3))
            sb = run.last("Car.Spring%s.Frc" % w) + run.last("Car.Buffer%s.Frc" % w)
            expect(near(sb, load, rel=0.01), "spring and buffer of %s carry %.1f N = %.1f N"
                   % (w, sb, load))
            stabi = run.last("Car.Stabi%s.Frc" % w)
            # a measured tire's side-force offsets differ left and right and roll the car a
            # little; the stabiliser still carries no share of the weight
            lim = 1e-6 if dummy_tires else 0.01 * load
            expect(abs(stabi) < lim, "stabiliser %s force %.3g N below %.3g N" % (w, stabi, lim))
            touches = buf(q0) != 0.0
            print("note: the %s push buffer %s at the static compression" % (w, "touches" if touches else "is free"))
    finally:
        run.cleanup()


# The air of a test run without air keys, kg/m^3.
AIR_DENSITY = 1.205


def coasting(car):
    """The speed over time m/s of a car coasting from v0 on the Dummy tire, which gives no
    longitudinal force: the wheels keep their spin, and only the car's aerodynamic drag c v^2
    (the drag coefficient head-on times the reference area and q) slows its mass m,
    m dv/dt = -c v^2, so v = v0 / (1 + c v0 t / m)."""
    m = car_masses(car)[0]
    c = 0.0
    if car.get("Aero.Kind", "").split()[:1] == ["Coeff6x1"]:
        rows = [nums(l) for l in car["Aero.Coeff"] if l]
        cx0 = interp_lin([r[0] for r in rows], [r[1] for r in rows], 0.0)
        c = 0.5 * AIR_DENSITY * cx0 * float(car["Aero.Ax"])
    print("car: m %g kg, drag %.4f N s^2/m^2" % (m, c))
    return lambda v0, t: v0 / (1 + c * v0 * t / m)


def check_velocity(exe, examples):
    v, radius = 10.0, 0.31
    car = read_info(os.path.join(examples, "demo", "Data", "Vehicle", "DemoCar"))
    speed = coasting(car)
    # The Dummy tire has no rolling resistance: on the demo's own tire the car slows down more.
    run = Run(exe, examples, "DemoRun", extra_keys=["DrivMan.Init.Velocity = 36"],
              quantities="Car.vx Vhcl.FL.rotv", tstop=5.0, dummy_tires=True)
    try:
        run.expect_clean()
        t = run.col("Time")
        vx, rotv = run.col("Car.vx"), run.col("Vhcl.FL.rotv")
        expect(t[-1] >= 4.99, "the run lasts 5 s (%.3f)" % t[-1])
        want = [speed(v, x) for x in t]
        print("note: the drag slows it to %.4f m/s at %.3f s (measured %.4f)" % (want[-1], t[-1], vx[-1]))
        worst_v = max(abs(x - w) / w for x, w in zip(vx, want))
        worst_w = max(abs(w - v / radius) / (v / radius) for w in rotv)
        expect(worst_v <= 1e-3, "Car.vx within 0.1 %% of the coasting speed from 10 m/s for 5 s (worst %.2g)"
               % worst_v)
        expect(worst_w <= 1e-3, "Vhcl.FL.rotv within 0.1 %% of %.4f rad/s for 5 s, the start's spin that no "
               "tire force changes (worst %.2g)" % (v / radius, worst_w))
    finally:
        run.cleanup()


def check_verbose(exe, examples):
    run = Run(exe, examples, "DemoRun", args=["-v", "-c"], tstop=0.5)
    try:
        run.expect_clean()
        for text in ("*** Model parameters loaded", "AxleFrc     Fz: ", "SlipTwin        ",
                     "--- Comments --------------------------------------------------- Start ---",
                     "Vehicle          :  DemoCar", "WheelBase:        ", "AxleFz   :    FW: ",
                     "*** Vehicle before starting conditions calculation",
                     "*** Vehicle after starting conditions calculation"):
            expect(text in run.log, "the log has %r" % text)
        for text in ("F2: ", "R2: ", "front2", "rear2"):
            expect(text not in run.log, "a two-axle car prints no %r" % text)
    finally:
        run.cleanup()


def tire_cornering_stiffness(tir, fz, gamma):
    """dFy/dalpha of a Magic Formula 5.2 tire at load fz, N/rad (scaling factors 1)."""
    k = {}
    with open(tir, errors="replace") as f:
        for line in f:
            m = re.match(r"^\s*([A-Z0-9_]+)\s*=\s*([-+0-9.eE]+)", line)
            if m:
                k[m.group(1)] = float(m.group(2))
    fz0 = k["FNOMIN"] * k.get("LFZO", 1.0)
    return abs(k["PKY1"] * fz0 * math.sin(2 * math.atan(fz / (k["PKY2"] * fz0)))
               * (1 - k.get("PKY3", 0.0) * abs(gamma)) * k.get("LKY", 1.0))


def lateral_load_transfer(car, tir, run, rows):
    """A left turn loads the right (outer) wheels: over both axles the load moved outwards times
    half the track balances m ay h of the whole car and the body's lean; the body's share is split
    between the axles by their roll stiffness (springs and anti-roll bar, each axle in series with
    its tires), the carriers' and wheels' share stays on their own axle."""
    track = nums(car["Wheel.fl.pos"])[1] - nums(car["Wheel.fr.pos"])[1]
    m_s, z_s = float(car["Body.mass"]), nums(car["Body.pos"])[2]
    c_t = None
    with open(tir, errors="replace") as f:
        for line in f:
            mt = re.match(r"^\s*VERTICAL_STIFFNESS\s*=\s*([-+0-9.eE]+)", line)
            if mt:
                c_t = float(mt.group(1))
    roll, unsprung = {}, {}
    for axle, (l, r) in (("F", ("fl", "fr")), ("R", ("rl", "rr"))):
        spring, buf = corner_elements(car, "Susp" + axle)
        k = slope(lambda q: spring(q) + buf(q), 0.0)
        # the bar's force is its rate times the difference of the two corners' deflections
        susp = (k / 2 + float(car["Susp%s.Stabi" % axle])) * track * track
        tires = c_t * track * track / 2
        roll[axle] = susp * tires / (susp + tires)
        unsprung[axle] = sum(float(car["%s.%s.mass" % (part, w)]) * nums(car["%s.%s.pos" % (part, w)])[2]
                             for part in ("WheelCarrier", "Wheel") for w in (l, r))
    k_roll = roll["F"] + roll["R"]
    # the body rolls about the ground (the kinematics move the wheels straight up): its weight
    # then adds m_s g z_s phi, phi = m_s ay z_s / (k_roll - m_s g z_s)
    lean = m_s * z_s * (1 + m_s * G * z_s / (k_roll - m_s * G * z_s))
    share = (roll["F"] / k_roll * lean + unsprung["F"]) / (lean + unsprung["F"] + unsprung["R"])
    worst_sum = worst_share = 0.0
    least = math.inf
    for i in rows:
        r = run.rows[i]
        fz = {w: r[run.names.index("Car.Fz" + w)] for w in WHEELS}
        ay = r[run.names.index("Car.ay")]
        d_f, d_r = fz["FR"] - fz["FL"], fz["RR"] - fz["RL"]
        least = min(least, d_f, d_r)
        moment = (lean + unsprung["F"] + unsprung["R"]) * ay
        worst_sum = max(worst_sum, abs((d_f + d_r) * track / 2 / moment - 1))
        worst_share = max(worst_share, abs(d_f / (d_f + d_r) - share))
    expect(least > 0, "on both axles the outer wheel carries more (by %.1f N at least)" % least)
    expect(worst_sum <= 0.10, "load moved outwards times half the track = m ay h with the body's "
           "lean within 10 %% (worst %.3g)"
           % worst_sum)
    expect(worst_share <= 0.03, "the front axle takes %.3f of it (roll stiffness) within 0.03 (worst %.3g)"
           % (share, worst_share))


def steady_turn(exe, examples, testrun, vehicle, torque_limit=None):
    data = os.path.join(examples, "demo", "Data")
    car = read_info(os.path.join(data, "Vehicle", vehicle))
    m, _, _, x_f, x_r = car_masses(car)
    # the whole car's centre of mass from the body, carriers and wheels
    mx = float(car["Body.mass"]) * nums(car["Body.pos"])[0]
    for w in ("fl", "fr", "rl", "rr"):
        for part in ("WheelCarrier", "Wheel"):
            mx += float(car["%s.%s.mass" % (part, w)]) * nums(car["%s.%s.pos" % (part, w)])[0]
    x_g = mx / m
    wheelbase = x_f - x_r
    l_f, l_r = x_f - x_g, x_g - x_r
    tir = os.path.join(data, "Tire", "DemoTire.tir")
    fz_f, fz_r = m * G * l_r / wheelbase / 2, m * G * l_f / wheelbase / 2
    c_f, c_r = 2 * tire_cornering_stiffness(tir, fz_f, 0.0), 2 * tire_cornering_stiffness(tir, fz_r, 0.0)
    k_us = m / wheelbase * (l_r / c_f - l_f / c_r)
    print("car: m %g kg, L %g m, l_f %.4f m, l_r %.4f m, C_f %.0f N/rad, C_r %.0f N/rad, K %.3g s^2/m"
          % (m, wheelbase, l_f, l_r, c_f, c_r, k_us))
    run = Run(exe, examples, testrun, tstop=8.0)
    try:
        run.expect_clean()
        t = run.col("Time")
        last = [i for i, x in enumerate(t) if x >= t[-1] - 3.0]
        worst_circle = worst_est = 0.0
        for i in last:
            r = run.rows[i]
            vx, ay, yaw = (r[run.names.index(n)] for n in ("Car.vx", "Car.ay", "Car.YawRate"))
            delta = 0.5 * (r[run.names.index("Car.SteerAngleFL")] + r[run.names.index("Car.SteerAngleFR")])
            expect(yaw > 0 and ay > 0, "t %.3f: Car.YawRate %.4g and Car.ay %.4g positive" % (t[i], yaw, ay)) \
                if i == last[0] else None
            worst_circle = max(worst_circle, abs(ay - vx * yaw) / abs(vx * yaw))
            est = vx * vx * delta / (wheelbase + k_us * vx * vx)
            worst_est = max(worst_est, abs(ay - est) / est)
        print("at the end: vx %.3f m/s, ay %.4f m/s2, delta %.5f rad"
              % (run.last("Car.vx"), run.last("Car.ay"),
                 0.5 * (run.last("Car.SteerAngleFL") + run.last("Car.SteerAngleFR"))))
        expect(all(run.rows[i][run.names.index("Car.YawRate")] > 0 and
                   run.rows[i][run.names.index("Car.ay")] > 0 for i in last),
               "Car.YawRate and Car.ay positive over the last 3 s")
        expect(worst_circle <= 0.03, "Car.ay within 3 %% of vx * YawRate over the last 3 s (worst %.3g)"
               % worst_circle)
        expect(worst_est <= 0.10, "Car.ay within 10 %% of the single-track estimate (worst %.3g)" % worst_est)
        lateral_load_transfer(car, tir, run, last)
        if torque_limit is None:
            ang, cmd = run.col("Steer.WhlAng"), run.col("VC.Steer.Ang")
            worst = max(abs(a - c) for a, c in zip(ang, cmd))
            expect(worst <= 1e-6, "Steer.WhlAng follows the commanded angle (worst %.3g rad)" % worst)
        trq = [run.rows[i][run.names.index("Steer.WhlTrq")] for i in last]
        print("Steer.WhlTrq over the last 3 s: %.4g .. %.4g N m" % (min(trq), max(trq)))
        return run, trq
    finally:
        run.cleanup()


def check_steady(exe, examples):
    steady_turn(exe, examples, "SteadyTurn", "DemoCar")


def check_steady_pfeffer(exe, examples):
    """The assisted steering: the driver's torque positive and at most half the torque the
    unassisted GenAngle steering of DemoCar needs for the same circle."""
    _, plain = steady_turn(exe, examples, "SteadyTurn", "DemoCar")
    _, assisted = steady_turn(exe, examples, "SteadyTurnPfeffer", "DemoCarPfeffer", torque_limit=True)
    expect(min(assisted) > 0, "Steer.WhlTrq positive (%.4g N m)" % min(assisted))
    expect(max(assisted) <= 0.5 * min(plain), "Steer.WhlTrq %.4g N m at most half the GenAngle run's %.4g N m"
           % (max(assisted), min(plain)))


def check_coast(exe, examples):
    """BrakeStop with the pedal left off: from 72 km/h the car rolls straight along the first
    straight of DemoRoad (200 m) with the steering at 0. Symmetric tires and suspension leave no
    side force on the car; 0.2 m in 190 m is a heading error of 1 mrad."""
    run = Run(exe, examples, "BrakeStop", quantities="Car.tx Car.ty Car.Road.sRoad",
              edits=[(r"(?m)^DrivMan\.1\.Brake = .*$", "DrivMan.1.Brake = 0 0 0")], tstop=10.0)
    try:
        run.expect_clean()
        t, ty, vx = run.col("Time"), run.col("Car.ty"), run.col("Car.vx")
        expect(t[-1] >= 9.99, "the run lasts 10 s (%.3f)" % t[-1])
        # along the road: the body, pitched about 0.7 mrad by the braking of the rolling
        # resistance, sees a little less: 20 (1 - cos) = 5e-6
        expect(near(vx[0], 20.0, abs_=2e-5), "it starts at 20 m/s (%.9g)" % vx[0])
        dist = run.last("Car.tx") - run.col("Car.tx")[0]
        expect(180.0 < dist < 200.0, "it rolls %.1f m, the length of the first straight" % dist)
        print("note: Car.Road.sRoad %.2f m at the start, %.2f m at the end"
              % (run.col("Car.Road.sRoad")[0], run.last("Car.Road.sRoad")))
        drift = max(abs(y - ty[0]) for y in ty)
        expect(drift < 0.2, "it drifts %.4f m sideways, less than 0.2 m" % drift)
        yaw = max(abs(y) for y in run.col("Car.YawRate"))
        expect(yaw < 1e-3, "|Car.YawRate| %.3g below 1e-3 rad/s" % yaw)
    finally:
        run.cleanup()


# The demo car: 1300 kg, 60 % of it on the front axle, its centre of mass 0.55 m high, wheel base
# 2.6 m and track 1.55 m (DemoCar's data set gives the exact figures the variants keep).
DEMO_CAR = {"mass": 1300.0, "front_share": 0.60, "z_g": 0.55, "wheelbase": 2.6, "track": 1.55}


def tire_vertical_stiffness(data, tire_name):
    """The vertical stiffness N/m of a Magic Formula tire data set, None for other kinds."""
    tire = read_info(os.path.join(data, "Tire", tire_name))
    prop = tire.get("AdamsPropertyFile")
    if not prop:
        return None
    with open(os.path.join(data, "Tire", prop), errors="replace") as f:
        for line in f:
            m = re.match(r"^\s*VERTICAL_STIFFNESS\s*=\s*([-+0-9.eE]+)", line)
            if m:
                return float(m.group(1))
    return None


def body_modes(m, i_yy, a, b, k_f, k_r):
    """Natural frequencies Hz of a rigid body of mass m and pitch inertia i_yy on two axles of
    rates k_f at a before and k_r at b behind its centre of mass: the one with more heave (the
    bounce) first, then the one with more pitch."""
    k11, k22, k12 = (k_f + k_r) / m, (k_f * a * a + k_r * b * b) / i_yy, (k_r * b - k_f * a)
    tr, det = k11 + k22, k11 * k22 - (k12 / m) * (k12 / i_yy)
    root = math.sqrt(tr * tr / 4 - det)
    hi, lo = tr / 2 + root, tr / 2 - root
    # heave-dominated: the eigenvalue nearer k11
    bounce, pitch = (hi, lo) if abs(hi - k11) < abs(lo - k11) else (lo, hi)
    return math.sqrt(bounce) / (2 * math.pi), math.sqrt(pitch) / (2 * math.pi)


def multibody_corner(exe, examples, car_name, susp):
    """The left corner of the multibody axle susp ("SuspF", "SuspR") of the demo car car_name in
    its design configuration, from the model check's force-element sweep in phase before the
    start conditions (the program's file SuspForceEl_LengthForce_Parallel.dat, lengths in mm over
    the travel q0 in mm): the spring's length l (m) and force (N) at the design position, its
    motion ratio dl/dtz (the spring's shortening per metre of wheel centre travel, the central
    difference over +-1 mm of the sweep) and the push and pull buffers' clearances (m of wheel
    travel to the first sweep point where a buffer force acts, inf beyond the +-50 mm swept)."""
    with open(os.path.join(examples, "demo", "Data", "Misc", "ModelCheck"), encoding="utf-8") as f:
        sel = f.read()
    # this sweep only, every other part of the demo's selection off; 101 steps over +-50 mm put
    # the design position on the middle step
    sel = re.sub(r"(?m)^((?!SuspForceEl\.)\S+\.DoIt) = \d+$", r"\1 = 0", sel)
    sel = re.sub(r"(?m)^(SuspForceEl\.LengthForce\.Parallel\.Susp\w\w\.q0) = .*$", r"\1 = -0.05 0.05", sel)
    sel = re.sub(r"(?m)^SuspForceEl\.Steps = .*\n", "", sel) + "SuspForceEl.Steps = 101\n"
    run = Run(exe, examples, "DemoRun", args=["-mcbefore"], tstop=0.1,
              edits=[(r"(?m)^Vehicle = .*$", "Vehicle = " + car_name)],
              files={"Misc/ModelCheck": sel})
    try:
        run.expect_clean()
        host = os.path.join(run.proj, "SimOutput")
        path = os.path.join(host, os.listdir(host)[0], "ModelCheck", "SuspForceEl_LengthForce_Parallel.dat")
        with open(path) as f:
            lines = f.read().splitlines()
    finally:
        run.cleanup()
    names = lines[0].split("\t")
    rows = [[float(v) for v in l.split("\t")] for l in lines[2:] if l]
    w = "FL" if susp == "SuspF" else "RL"

    def col(name):
        return [r[names.index(name)] for r in rows]

    q0, tz, l, frc, buf = (col(n % w) for n in ("Susp%s.q0", "Susp%s.tz", "Spring%s.l", "Spring%s.Frc",
                                                 "Buffer%s.Frc"))
    i = min(range(len(q0)), key=lambda k: abs(q0[k]))
    expect(abs(q0[i]) < 1e-9 and 0 < i < len(q0) - 1, "%s %s: the sweep passes the design position" % (car_name, susp))
    ratio = -(l[i + 1] - l[i - 1]) / (tz[i + 1] - tz[i - 1])
    push = min([(t - tz[i]) * 1e-3 for t, b in zip(tz, buf) if b != 0 and t > tz[i]] or [math.inf])
    pull = min([(tz[i] - t) * 1e-3 for t, b in zip(tz, buf) if b != 0 and t < tz[i]] or [math.inf])
    return l[i] * 1e-3, frc[i], ratio, push, pull


def check_data(exe, examples):
    """Every vehicle data set of the demo is the same compact car: DemoCar's masses, centre of
    mass, wheel base and track (1300 kg, 60 % on the front axle, 0.55 m high, 2.6 m, 1.55 m); springs that carry the static load near the design position
    with at least 30 mm before either buffer; body bounce between 1.2 and 1.5 Hz on spring and
    tire; a small toe-in at rest; right tires that mirror a one-sided tire data set. A multibody
    axle's spring acts on the wheel through the axle's motion ratio, which the program's model
    check gives (multibody_corner)."""
    data = os.path.join(examples, "demo", "Data")
    folder = os.path.join(data, "Vehicle")
    # include files (*.inc) hold parts of the cars, such as their powertrain
    names = sorted(n for n in os.listdir(folder) if not n.startswith(".") and not n.endswith(".inc"))
    expect("DemoCar" in names, "the demo has DemoCar (%s)" % ", ".join(names))

    def figures(car):
        """Mass, centre of mass x and z, sprung body's z, wheel base and track of a data set."""
        m, m_s, x_s, x_f, x_r = car_masses(car)
        mx, mz = m_s * x_s, m_s * sprung_body(car)[2]
        for w in ("fl", "fr", "rl", "rr"):
            for part in ("WheelCarrier", "Wheel"):
                mass, pos = float(car["%s.%s.mass" % (part, w)]), nums(car["%s.%s.pos" % (part, w)])
                mx += mass * pos[0]
                mz += mass * pos[2]
        track = nums(car["Wheel.fl.pos"])[1] - nums(car["Wheel.fr.pos"])[1]
        return m, mx / m, mz / m, sprung_body(car)[2], x_f - x_r, track, x_r

    ref = figures(read_info(os.path.join(folder, "DemoCar")))
    m, x_g, z_g, _, wheelbase, track, x_r = ref
    share = (x_g - x_r) / wheelbase
    expect(near(m, DEMO_CAR["mass"], abs_=1e-9) and near(share, DEMO_CAR["front_share"], abs_=0.005)
           and near(z_g, DEMO_CAR["z_g"], abs_=0.005) and near(wheelbase, DEMO_CAR["wheelbase"], abs_=1e-9)
           and near(track, DEMO_CAR["track"], abs_=1e-9),
           "DemoCar: m %g kg, %.1f %% on the front axle, centre of mass %.4f m high, wheel base %g m, "
           "track %g m" % (m, 100 * share, z_g, wheelbase, track))
    for name in names:
        car = read_info(os.path.join(folder, name))
        if car.get("VehicleModel", "Vhcl_2Axle") != "Vhcl_2Axle":
            truck_data(data, name, car)
            continue
        m, m_s, x_s, x_f, x_r = car_masses(car)
        got = figures(car)
        # positions to 10 um: a variant that moves mass between the body and a trim load gives
        # its body's centre of mass to five decimals
        expect(near(got[0], ref[0], abs_=1e-9) and all(near(a, b, abs_=1e-5) for a, b in zip(got[1:], ref[1:])),
               "%s: m %g kg, x_g %.6f m, z_g %.6f m, body z %.6f m, wheel base %g m, track %g m as DemoCar"
               % ((name,) + got[:6]))
        c_t = tire_vertical_stiffness(data, car["Tire.0"])
        ride_rates = {}
        for axle, share in (("F", (x_s - x_r) / (x_f - x_r)), ("R", (x_f - x_s) / (x_f - x_r))):
            susp = "Susp" + axle
            load = m_s * G * share / 2
            spring, buf = corner_elements(car, susp)
            if car.get(susp + ".Kin.FName"):
                # A multibody axle of its own file: the spring acts through the axle's geometry,
                # not through the linear kinematics read above. Its motion ratio comes from the
                # program's model check (multibody_corner): the wheel rate is the spring's rate
                # at the design length times the ratio squared (the preload's share through the
                # change of the ratio is left out, as are the bushings). Its runs check the stand.
                l_d, f_d, ratio, push, pull = multibody_corner(exe, examples, name, susp)
                rate = slope(characteristic(car, susp + ".Spring"), float(car[susp + ".Spring.l0"]) - l_d)
                wheel = rate * ratio * ratio
                print("%s %s: spring %.0f N/m, motion ratio %.4f, wheel rate %.0f N/m, spring force %.1f N "
                      "at the design length %.4f m" % (name, susp, rate, ratio, wheel, f_d, l_d))
                # the spring carries the load through its lever near the design position: the
                # travel its force leaves there, on the wheel rate (an estimate: the axle's own
                # link masses and bushings are left out; the runs check the stand itself)
                off = (load - f_d * ratio) / wheel
                expect(abs(off) <= 0.005, "%s %s: the spring (%.1f N through the ratio) carries %.1f N "
                       "%.2f mm from the design position" % (name, susp, f_d * ratio, load, off * 1e3))
                expect(push >= 0.03 and pull >= 0.03, "%s %s: %.1f mm to the bump stop, %.1f mm to the "
                       "rebound stop from the design position" % (name, susp, push * 1e3, pull * 1e3))
                ride = wheel if c_t is None else wheel * c_t / (wheel + c_t)
                ride_rates[axle] = ride
                f = math.sqrt(ride / (m_s * share / 2)) / (2 * math.pi)
                expect(1.2 <= f <= 1.5, "%s %s: ride rate %.0f N/m, body bounce %.3f Hz in 1.2 .. 1.5 Hz"
                       % (name, susp, ride, f))
                continue
            q0 = solve(lambda q: spring(q) + buf(q) - load, -0.5, 0.5)
            expect(abs(q0) <= 0.005 and buf(q0) == 0.0,
                   "%s %s: the spring alone carries %.1f N at %.2f mm from the design position"
                   % (name, susp, load, q0 * 1e3))
            push, pull = buffer_clearances(car, susp, q0)
            expect(push >= 0.03 and pull >= 0.03, "%s %s: %.1f mm to the bump stop, %.1f mm to the "
                   "rebound stop at rest" % (name, susp, push * 1e3, pull * 1e3))
            rate = slope(lambda q: spring(q) + buf(q), q0)
            ride = rate if c_t is None else rate * c_t / (rate + c_t)
            ride_rates[axle] = ride
            f = math.sqrt(ride / (m_s * share / 2)) / (2 * math.pi)
            expect(1.2 <= f <= 1.5, "%s %s: ride rate %.0f N/m, body bounce %.3f Hz in 1.2 .. 1.5 Hz"
                   % (name, susp, ride, f))
            # the left corner's data (the right mirrors them): rz < 0 turns the wheel inwards
            rz = nums(car[susp + ".Kin.0.L.rz"])
            toe = -(rz[0] + rz[1] * q0)
            expect(car[susp + ".Kin.0.L.InputSide"] == "left" and 0 < toe <= 0.003,
                   "%s %s: toe-in %.4f rad per wheel at rest (0 to 0.003)" % (name, susp, toe))
        # the body on both axles: bounce and pitch, coupled when the axles' rates differ
        f_b, f_p = body_modes(m_s, sprung_body(car)[3], x_f - x_s, x_s - x_r,
                              2 * ride_rates["F"], 2 * ride_rates["R"])
        expect(1.2 <= f_b <= 1.5, "%s: the body bounces at %.3f Hz (in 1.2 .. 1.5 Hz), pitches at %.3f Hz"
               % (name, f_b, f_p))
        for i in range(4):
            tire = read_info(os.path.join(data, "Tire", car["Tire.%d" % i]))
            kind = tire.get("FileIdent", "").split()[0]
            if kind in ("Kestrion-Tire-MF52", "Kestrion-Tire-MF61", "Kestrion-Tire-RTTire"):
                expect(tire.get("Side") in ("left", "right"),
                       "%s Tire.%d %s: one-sided data (Side = %s), mirrored on the other side"
                       % (name, i, car["Tire.%d" % i], tire.get("Side")))
            else:
                print("note: %s Tire.%d is a %s tire, which has no side to mirror" % (name, i, kind))


def check_flex_stand(exe, examples):
    """DemoRunFlex on the Dummy tire: the flexible car stands like DemoCar, and the joint carries
    the front half. About the joint the front half's moment balance leaves the bending torque
    of the rear half on the front half, (x_front - x_joint) (Fz front - front carriers' and
    wheels' weight), the front half's own body having its centre of mass above the joint."""
    data = os.path.join(examples, "demo", "Data")
    car = read_info(os.path.join(data, "Vehicle", "DemoCarFlex"))
    expect(car.get("VehicleModel.Kind") == "CarFlex", "DemoCarFlex is a CarFlex")
    m, m_s, x_s, x_f, x_r = car_masses(car)
    x_j = nums(car["Flex.JointFr1Fr1B.pos"])[0]
    m_a, m_b = float(car["BodyA.mass"]), float(car["BodyB.mass"])
    expect(near(m_a + m_b, float(car["Body.mass"]), abs_=1e-9)
           and near(nums(car["BodyA.pos"])[0], x_j, abs_=1e-9),
           "the body's halves make up the body, the front half's centre of mass above the joint")
    m_uf = sum(float(car["%s.%s.mass" % (part, w)]) for part in ("WheelCarrier", "Wheel")
               for w in ("fl", "fr"))
    # the whole car's front axle load by hand: sprung mass and the carriers over their axles
    fz_front = (m_s * (x_s - x_r) / (x_f - x_r) + m_uf) * G
    hand = (x_f - x_j) * (fz_front - m_uf * G)
    print("car: m %g kg, front axle %.2f N, joint at x %g, bending torque by hand %.1f N m"
          % (m, fz_front, x_j, hand))
    run = Run(exe, examples, "DemoRunFlex", quantities="Car.vx", dummy_tires=True)
    try:
        run.expect_clean()
        weight = m * G
        fz = sum(run.last("Car.Fz" + w) for w in WHEELS)
        expect(near(fz, weight, rel=0.005), "wheel loads %.2f N = m g %.2f N within 0.5 %%" % (fz, weight))
        fzf = run.last("Car.FzFL") + run.last("Car.FzFR")
        trq = run.last("Car.Fr1B.Trq_B2A.y")
        moment = (x_f - x_j) * (fzf - m_uf * G)
        expect(near(trq, moment, rel=0.01), "Car.Fr1B.Trq_B2A.y %.1f N m = (x_front - x_joint) "
               "(Fz front - m_unsprung g) %.1f N m within 1 %%" % (trq, moment))
        expect(near(trq, hand, rel=0.01), "Car.Fr1B.Trq_B2A.y %.1f N m = %.1f N m by hand within 1 %%"
               % (trq, hand))
        rx = max(abs(x) for x in run.col("Car.Fr1B.rx"))
        expect(rx < 1e-4, "|Car.Fr1B.rx| %.3g rad below 1e-4 rad" % rx)
        print("note: Car.Fr1B.ry %.5f rad at the end" % run.last("Car.Fr1B.ry"))
    finally:
        run.cleanup()


def check_flex_velocity(exe, examples):
    car = read_info(os.path.join(examples, "demo", "Data", "Vehicle", "DemoCarFlex"))
    speed = coasting(car)
    run = Run(exe, examples, "DemoRunFlex", extra_keys=["DrivMan.Init.Velocity = 36"],
              quantities="Car.vx Car.YawRate", tstop=5.0, dummy_tires=True)
    try:
        run.expect_clean()
        t, vx, yaw = run.col("Time"), run.col("Car.vx"), run.col("Car.YawRate")
        expect(t[-1] >= 4.99, "the run lasts 5 s (%.3f)" % t[-1])
        worst_v = max(abs(x - speed(10.0, y)) / speed(10.0, y) for x, y in zip(vx, t))
        expect(worst_v <= 1e-3, "Car.vx within 0.1 %% of the coasting speed from 10 m/s for 5 s (worst %.2g)"
               % worst_v)
        worst_y = max(abs(y) for y in yaw)
        expect(worst_y < 1e-4, "|Car.YawRate| %.3g rad/s below 1e-4 rad/s" % worst_y)
    finally:
        run.cleanup()


# ---------------------------------------------------------------- the truck

TRUCK_WHEELS = ("FL", "FR", "RL", "RR", "RL2", "RR2")
# the axles of a multi-axle data set: suspension, left and right wheel
AXLES = {"Vhcl_3Axle": (("SuspF", "fl", "fr"), ("SuspR", "rl", "rr"), ("SuspR2", "rl2", "rr2")),
         "Vhcl_4Axle": (("SuspF", "fl", "fr"), ("SuspF2", "fl2", "fr2"), ("SuspR", "rl", "rr"),
                        ("SuspR2", "rl2", "rr2"))}


def truck_masses(car):
    """Whole mass, its centre of mass x, sprung mass (body, trim loads and cab) and its x, and
    per axle (suspension, x of its carriers) of a multi-axle data set."""
    m_s, x_s, _, _ = sprung_body(car)
    if "Cab.Bdy.mass" in car:
        m_c = float(car["Cab.Bdy.mass"])
        x_s = (m_s * x_s + m_c * nums(car["Cab.Bdy.pos"])[0]) / (m_s + m_c)
        m_s += m_c
    m, mx, axles = m_s, m_s * x_s, []
    for susp, left, right in AXLES[car["VehicleModel"]]:
        for w in (left, right):
            for part in ("WheelCarrier", "Wheel"):
                mw = float(car["%s.%s.mass" % (part, w)])
                m += mw
                mx += mw * nums(car["%s.%s.pos" % (part, w)])[0]
        axles.append((susp, nums(car["WheelCarrier.%s.pos" % left])[0]))
    return m, mx / m, m_s, x_s, axles


def equal_rate_shares(m_s, x_s, xs):
    """The load N of one corner of each axle at x when corners of one rate carry the sprung
    weight and its moment: heave plus pitch of a rigid body on springs of one rate."""
    w = m_s * G
    x_m = sum(xs) / len(xs)
    sxx = sum((x - x_m) ** 2 for x in xs)
    return [w / (2 * len(xs)) + w * (x_s - x_m) * (x - x_m) / (2 * sxx) for x in xs]


def truck_data(data, name, car):
    """A multi-axle data set: its springs carry the equal-rate share of the sprung weight near
    the design position with 30 mm before either buffer, a small toe-in, one-sided tires."""
    m, x_g, m_s, x_s, axles = truck_masses(car)
    print("%s: m %g kg, centre of mass x %.4f m, sprung %g kg at x %.4f m"
          % (name, m, x_g, m_s, x_s))
    shares = equal_rate_shares(m_s, x_s, [x for _, x in axles])
    for (susp, _), load in zip(axles, shares):
        spring, buf = corner_elements(car, susp)
        q0 = solve(lambda q: spring(q) + buf(q) - load, -0.5, 0.5)
        expect(abs(q0) <= 0.005 and buf(q0) == 0.0,
               "%s %s: the spring alone carries %.1f N at %.2f mm from the design position"
               % (name, susp, load, q0 * 1e3))
        push, pull = buffer_clearances(car, susp, q0)
        expect(push >= 0.03 and pull >= 0.03, "%s %s: %.1f mm to the bump stop, %.1f mm to the "
               "rebound stop at rest" % (name, susp, push * 1e3, pull * 1e3))
        rz = nums(car[susp + ".Kin.0.L.rz"])
        toe = -(rz[0] + rz[1] * q0)
        expect(car[susp + ".Kin.0.L.InputSide"] == "left" and 0 < toe <= 0.003,
               "%s %s: toe-in %.4f rad per wheel at rest (0 to 0.003)" % (name, susp, toe))
    for i in range(2 * len(axles)):
        tire = read_info(os.path.join(data, "Tire", car["Tire.%d" % i]))
        expect(tire.get("Side") in ("left", "right"), "%s Tire.%d %s: one-sided data (Side = %s)"
               % (name, i, car["Tire.%d" % i], tire.get("Side")))


def four_axle_truck(examples):
    """DemoTruck with a second front axle: fl2 and fr2 as fl and fr at x 2.2, "SuspF2" as
    "SuspF", brake tables for eight wheels: its text."""
    path = os.path.join(examples, "demo", "Data", "Vehicle", "DemoTruck")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out, susp_f2, in_susp_f = [], [], False
    for line in lines:
        if line.startswith("\t"):
            out.append(line)
            if in_susp_f:
                susp_f2.append(line)
            continue
        in_susp_f = False
        if line.startswith("VehicleModel ="):
            line = "VehicleModel = Vhcl_4Axle"
        elif line.startswith("Brake.System.pWB2Trq ="):
            line += " 14 14"
        elif line.startswith("Brake.System.Park.Torque_max ="):
            line += " 0 0"
        out.append(line)
        if line.startswith("SuspF."):
            susp_f2.append("SuspF2." + line[len("SuspF."):])
            in_susp_f = line.endswith(":")
        m = re.match(r"^(WheelCarrier|Wheel)\.(fl|fr)\.(\S+) = (.*)$", line)
        if m:
            value = m.group(4)
            if m.group(3) == "pos":
                p = nums(value)
                value = "%g %g %g" % (2.2, p[1], p[2])
            out.append("%s.%s2.%s = %s" % (m.group(1), m.group(2), m.group(3), value))
        m = re.match(r"^Tire\.([01]) = (.*)$", line)
        if m:
            out.append("Tire.%d = %s" % (6 + int(m.group(1)), m.group(2)))
    return "\n".join(out + susp_f2) + "\n"


def truck_stand(exe, examples, vehicle, text=None):
    """A multi-axle truck on the Dummy tire standing on DemoRoad: its weight on the wheels, their
    loads centred on its centre of mass, the cab's weight on its vertical mount."""
    data = os.path.join(examples, "demo", "Data")
    if text is None:
        car = read_info(os.path.join(data, "Vehicle", vehicle))
        files = {}
    else:
        tmp = tempfile.mkdtemp(prefix="ks_truck_data_")
        try:
            p = os.path.join(tmp, vehicle)
            with open(p, "w", encoding="utf-8") as f:
                f.write(text)
            car = read_info(p)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        files = {os.path.join("Vehicle", vehicle): text}
    m, x_g, m_s, x_s, axles = truck_masses(car)
    wheels = [w.upper() for _, l, r in AXLES[car["VehicleModel"]] for w in (l, r)]
    xs = {w.upper(): nums(car["WheelCarrier.%s.pos" % w])[0]
          for _, l, r in AXLES[car["VehicleModel"]] for w in (l, r)}
    print("%s: m %g kg, centre of mass x %.4f m, %d wheels" % (vehicle, m, x_g, len(wheels)))
    q = " ".join("Car.C%s.q0" % w for w in wheels)
    run = Run(exe, examples, "DemoRunTruck", quantities=q, dummy_tires=True,
              n_tires=len(wheels), files=files,
              edits=[(r"(?m)^Vehicle = .*$", "Vehicle = " + vehicle)])
    try:
        run.expect_clean()
        weight = m * G
        fz = {w: run.last("Car.Fz" + w) for w in wheels}
        total = sum(fz.values())
        expect(near(total, weight, rel=0.005), "wheel loads %.2f N = m g %.2f N within 0.5 %%"
               % (total, weight))
        x_mean = sum(fz[w] * xs[w] for w in wheels) / total
        expect(near(x_mean, x_g, abs_=0.01), "load-weighted mean wheel x %.4f m = centre of mass "
               "%.4f m within 1 cm" % (x_mean, x_g))
        for w in wheels:
            print("note: Car.Fz%s %.1f N, Car.C%s.q0 %.5f m" % (w, fz[w], w, run.last("Car.C%s.q0" % w)))
        if "Cab.Bdy.mass" in car:
            cab = float(car["Cab.Bdy.mass"]) * G
            got = run.last("Car.Cab.GenFrc.z")
            expect(near(got, cab, rel=0.01), "Car.Cab.GenFrc.z %.2f N = the cab's weight %.2f N "
                   "within 1 %%" % (got, cab))
        vz = float(run.end["Quant.Car.Fr1.vz"])
        expect(abs(vz) < 1e-3, "|Car.Fr1.vz| %.3g < 1e-3 m/s at the end" % vz)
    finally:
        run.cleanup()


def truck_print(exe, examples):
    """With "-c" the start conditions print the truck's 22 equations: the heading, then one line
    per row from " 0:" to "21:", each with 22 columns of A, qpp, "=" and B."""
    run = Run(exe, examples, "DemoRunTruck", args=["-c"], tstop=0.5)
    try:
        run.expect_clean()
        lines = [l.lstrip("\t") for l in run.log.splitlines()]
        heads = [i for i, l in enumerate(lines) if l == "car: A * qpp = B:  "]
        expect(heads, "the log has the heading 'car: A * qpp = B:  '")
        rows = lines[heads[0] + 1:heads[0] + 23]
        expect(["%2d:" % i for i in range(22)] == [r[:3] for r in rows],
               "rows ' 0:' to '21:' follow it (%s ... %s)" % (rows[0][:3], rows[-1][:3]))
        expect(all(len(r.split()) == 26 and r.split()[24] == "=" for r in rows),
               "each row has 22 columns of A, the acceleration, '=' and B")
        after = lines[heads[0] + 23] if len(lines) > heads[0] + 23 else ""
        expect(not after.startswith("22:"), "no row 22")
    finally:
        run.cleanup()


def check_truck_stand(exe, examples):
    truck_stand(exe, examples, "DemoTruck")
    truck_print(exe, examples)


def check_truck4_stand(exe, examples):
    truck_stand(exe, examples, "DemoTruck4", four_axle_truck(examples))


def check_truck_velocity(exe, examples):
    """DemoRunTruck at 36 km/h on the Dummy tire: the open any-wheel-drive powertrain without a
    drive line lets all six wheels roll freely, so the truck keeps its speed and its course."""
    v, radius = 10.0, 0.31
    rotv = " ".join("Vhcl.%s.rotv" % w for w in TRUCK_WHEELS)
    run = Run(exe, examples, "DemoRunTruck", extra_keys=["DrivMan.Init.Velocity = 36"],
              quantities=rotv + " PT.Control.OperationState", tstop=5.0, dummy_tires=True,
              n_tires=6)
    try:
        run.expect_clean()
        t, vx = run.col("Time"), run.col("Car.vx")
        expect(t[-1] >= 4.99, "the run lasts 5 s (%.3f)" % t[-1])
        worst_v = max(abs(x - v) / v for x in vx)
        expect(worst_v <= 1e-3, "Car.vx within 0.1 %% of 10 m/s for 5 s (worst %.2g)" % worst_v)
        for w in TRUCK_WHEELS:
            worst_w = max(abs(x - v / radius) / (v / radius) for x in run.col("Vhcl.%s.rotv" % w))
            expect(worst_w <= 1e-3, "Vhcl.%s.rotv within 0.1 %% of %.4f rad/s for 5 s (worst %.2g)"
                   % (w, v / radius, worst_w))
        ty = run.col("Car.ty")
        drift = max(abs(y - ty[0]) for y in ty)
        expect(drift < 0.01, "Car.ty moves %.4f m, less than 1 cm" % drift)
        yaw = max(abs(y) for y in run.col("Car.YawRate"))
        expect(yaw < 1e-4, "|Car.YawRate| %.3g rad/s below 1e-4 rad/s" % yaw)
        # the engine's operation state: 4 is Drive
        states = set(run.col("PT.Control.OperationState"))
        expect(states == {4.0}, "PT.Control.OperationState is Drive (4) all along (%s)"
               % sorted(states))
    finally:
        run.cleanup()


def flex_truck(examples, text=None):
    """DemoTruck (or the data set text given) on a flexible frame: the joint at x 2.0 between
    the front axles and the rear axles, stiff as the default data set's joint; "Body" split into
    two halves of 1000 kg, both at its centre of mass. Its text."""
    if text is None:
        path = os.path.join(examples, "demo", "Data", "Vehicle", "DemoTruck")
        with open(path, encoding="utf-8") as f:
            text = f.read()
    out = []
    for line in text.splitlines():
        out.append(line)
        if line.startswith("VehicleModel ="):
            out.append("VehicleModel.Kind = CarFlex")
        elif line.startswith("Body.I ="):
            for half in ("BodyA", "BodyB"):
                out += ["%s.mass = 1000" % half, "%s.pos = 1.0 0.0 0.8" % half,
                        "%s.I = 400.0 2000.0 2000.0" % half]
            out += ["Flex.JointFr1Fr1B.pos = 2.0 0.0 0.8", "Flex.JointFr1Fr1B.Kind = Coeff",
                    "Flex.JointFr1Fr1B.k.x = 10000", "Flex.JointFr1Fr1B.k.y = 10000",
                    "Flex.JointFr1Fr1B.d.x = 1000", "Flex.JointFr1Fr1B.d.y = 1000"]
    return "\n".join(out) + "\n"


def flex_truck_runs(exe, examples, vehicle, text, weight, x_mean_want, rest_want):
    """A flexible-frame truck on the Dummy tire: it stands with its weight on its wheels, centred
    on its centre of mass, and the joint carries the front half: about the joint the front half
    balances its tire loads on the front axles' levers and its own moment rest_want (carriers
    and wheels of the front axles, its half body, the cab) against the bending torque of the
    rear half. The soft joint lets the front half pitch by about 0.02 rad, which turns the
    levers: a point at (dx, dz) from the joint has the horizontal lever dx cos(pitch) + dz
    sin(pitch), with the wheel loads under the wheel centres. The torque is checked on these
    levers (within 0.2 %); the design levers' figure is shown beside it. At 36 km/h it rolls on
    at 10 m/s."""
    tmp = tempfile.mkdtemp(prefix="ks_truck_data_")
    try:
        p = os.path.join(tmp, vehicle)
        with open(p, "w", encoding="utf-8") as f:
            f.write(text)
        car = read_info(p)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    m, x_g, _, _, _ = truck_masses(car)
    axles = AXLES[car["VehicleModel"]]
    wheels = [w.upper() for _, l, r in axles for w in (l, r)]
    # the front half carries the axles whose suspension is a front one (SuspF, SuspF2)
    front = [(l, r) for susp, l, r in axles if susp.startswith("SuspF")]
    joint = nums(car["Flex.JointFr1Fr1B.pos"])
    x_j = joint[0]
    # the front half's own masses: its half body, the cab, the front axles' carriers and wheels
    own_masses = [(float(car["BodyA.mass"]), nums(car["BodyA.pos"])),
                  (float(car["Cab.Bdy.mass"]), nums(car["Cab.Bdy.pos"]))]
    for pair in front:
        for w in pair:
            for part in ("WheelCarrier", "Wheel"):
                own_masses.append((float(car["%s.%s.mass" % (part, w)]),
                                   nums(car["%s.%s.pos" % (part, w)])))

    def lever(pos, pitch):
        return (pos[0] - x_j) * math.cos(pitch) + (pos[2] - joint[2]) * math.sin(pitch)

    rest = -G * sum(m_k * lever(p_k, 0.0) for m_k, p_k in own_masses)
    print("%s: m %g kg (weight %.2f N), centre of mass x %.4f m, joint at x %g, "
          "the front half's own moment about it %.1f N m" % (vehicle, m, m * G, x_g, x_j, rest))
    expect(near(m * G, weight, abs_=0.01) and near(rest, rest_want, abs_=0.1)
           and near(x_g, x_mean_want, abs_=1e-4),
           "the data set's weight, centre of mass and the front half's moment are the figures "
           "worked out by hand")
    files = {os.path.join("Vehicle", vehicle): text}
    edits = [(r"(?m)^Vehicle = .*$", "Vehicle = " + vehicle)]
    xs = {w: nums(car["WheelCarrier.%s.pos" % w.lower()])[0] for w in wheels}
    run = Run(exe, examples, "DemoRunTruck",
              quantities="Car.Fr1B.Trq_B2A.y Car.Fr1B.rx Car.Fr1.ry",
              dummy_tires=True, n_tires=len(wheels), files=files, edits=edits)
    try:
        run.expect_clean()
        fz = {w: run.last("Car.Fz" + w) for w in wheels}
        total = sum(fz.values())
        expect(near(total, weight, rel=0.005), "wheel loads %.2f N = %.2f N within 0.5 %%"
               % (total, weight))
        x_mean = sum(fz[w] * xs[w] for w in wheels) / total
        expect(near(x_mean, x_mean_want, abs_=0.01), "load-weighted mean wheel x %.4f m = "
               "%.4f m within 1 cm" % (x_mean, x_mean_want))
        trq = run.last("Car.Fr1B.Trq_B2A.y")
        pitch = run.last("Car.Fr1.ry")
        design, levers = rest_want, []
        turned = -G * sum(m_k * lever(p_k, pitch) for m_k, p_k in own_masses)
        for l, r in front:
            pos = nums(car["WheelCarrier.%s.pos" % l])
            loads = fz[l.upper()] + fz[r.upper()]
            design += (xs[l.upper()] - x_j) * loads
            turned += lever(pos, pitch) * loads
            levers.append("%g m (Fz %s + Fz %s)" % (xs[l.upper()] - x_j, l.upper(), r.upper()))
        print("note: on the design levers %s + %.1f N m = %.1f N m (%+.2f %%)"
              % (" + ".join(levers), rest_want, design, 100.0 * (trq - design) / design))
        expect(near(trq, turned, rel=0.002), "Car.Fr1B.Trq_B2A.y %.1f N m = %.1f N m, the front "
               "half's loads on its levers turned by its pitch %.4f rad, within 0.2 %%"
               % (trq, turned, pitch))
        rx = max(abs(x) for x in run.col("Car.Fr1B.rx"))
        expect(rx < 1e-4, "|Car.Fr1B.rx| %.3g rad below 1e-4 rad" % rx)
        for w in wheels:
            print("note: Car.Fz%s %.1f N" % (w, fz[w]))
    finally:
        run.cleanup()
    run = Run(exe, examples, "DemoRunTruck", extra_keys=["DrivMan.Init.Velocity = 36"],
              quantities="Car.vx", tstop=5.0, dummy_tires=True, n_tires=len(wheels),
              files=files, edits=edits)
    try:
        run.expect_clean()
        t, vx = run.col("Time"), run.col("Car.vx")
        expect(t[-1] >= 4.99, "the run lasts 5 s (%.3f)" % t[-1])
        worst_v = max(abs(x - 10.0) / 10.0 for x in vx)
        expect(worst_v <= 1e-3, "Car.vx within 0.1 %% of 10 m/s for 5 s (worst %.2g)" % worst_v)
    finally:
        run.cleanup()


def check_truck_flex(exe, examples):
    """DemoTruck on the flexible frame. About the joint (x 2.0) the front half has its tire
    loads at 1.2 m, its carriers and wheels (120 kg at 1.2 m), its half body (1000 kg at
    -1.0 m) and the cab (300 kg at 1.5 m): 1.2 m (Fz FL + Fz FR) + 9806 - 1412.06 - 4412.7 N m."""
    flex_truck_runs(exe, examples, "DemoTruckFlex", flex_truck(examples), 26083.96, 1.2910,
                    3981.2)


def check_truck4_flex(exe, examples):
    """The four-axle copy of DemoTruck on the flexible frame: 2780 kg. The second front axle
    (120 kg at x 2.2) adds its loads on a 0.2 m lever and 235.34 N m less of the front half's
    own moment: 1.2 m (Fz FL + Fz FR) + 0.2 m (Fz FL2 + Fz FR2) + 3745.9 N m."""
    flex_truck_runs(exe, examples, "DemoTruck4Flex", flex_truck(examples,
                                                                 four_axle_truck(examples)),
                    27260.68, 1.3302, 3745.9)


def axle_mode(exe, examples, car_name, axle_name, testrun, mode):
    """testrun with the car's multibody axle axle_name in the calculation mode given: the axle
    starts (its start condition under the spring's preload), the run ends cleanly and the car
    stands on its wheels (quasi-static: each cycle solves the axle's equilibrium through the
    equations' accelerations; map mode: the maps come from the start-up sweep over them)."""
    data = os.path.join(examples, "demo", "Data")
    car = read_info(os.path.join(data, "Vehicle", car_name))
    m = car_masses(car)[0]
    with open(os.path.join(data, "Chassis", axle_name), encoding="utf-8") as f:
        axle = f.read()
    axle = re.sub(r"(?m)^CalcMode = .*\n", "", axle) + "CalcMode = %s\n" % mode
    run = Run(exe, examples, testrun, files={"Chassis/" + axle_name: axle})
    try:
        run.expect_clean()
        expect("Model instability detected at T=" not in run.log, "no model instability")
        fz = sum(run.last("Car.Fz" + w) for w in WHEELS)
        expect(near(fz, m * G, rel=0.005), "wheel loads %.2f N = m g %.2f N within 0.5 %%" % (fz, m * G))
    finally:
        run.cleanup()


def check_doublewishbone_stat(exe, examples):
    axle_mode(exe, examples, "DemoCarDoubleWishbone", "DemoDoubleWishboneF", "DemoRunDoubleWishbone", "Stat")


def check_doublewishboneext_stat(exe, examples):
    axle_mode(exe, examples, "DemoCarDoubleWishboneExt", "DemoDoubleWishboneExtF", "DemoRunDoubleWishboneExt",
              "Stat")


def check_fourlink_stat(exe, examples):
    axle_mode(exe, examples, "DemoCarFourLink", "DemoFourLinkR", "DemoRunFourLink", "Stat")


def check_fourlinkext_stat(exe, examples):
    axle_mode(exe, examples, "DemoCarFourLinkExt", "DemoFourLinkExtR", "DemoRunFourLinkExt", "Stat")


def check_twistbeamext_stat(exe, examples):
    axle_mode(exe, examples, "DemoCarTwistBeamExt", "DemoTwistBeamExtR", "DemoRunTwistBeamExt", "Stat")
    twistbeam_stat_even(exe, examples, "DemoTwistBeamExtR", "DemoRunTwistBeamExt")


def twistbeam_stat_even(exe, examples, axle_name, testrun):
    """The symmetric twist-beam axle in "Stat" stands on even rear loads: a static step that
    took up the car's compression rates ended on the right sum but one-sided (3950/3392 N)."""
    data = os.path.join(examples, "demo", "Data")
    with open(os.path.join(data, "Chassis", axle_name), encoding="utf-8") as f:
        axle = re.sub(r"(?m)^CalcMode = .*\n", "", f.read()) + "CalcMode = Stat\n"
    run = Run(exe, examples, testrun, files={"Chassis/" + axle_name: axle})
    try:
        run.expect_clean()
        rl, rr = run.last("Car.FzRL"), run.last("Car.FzRR")
        expect(near(rl, rr, rel=0.002), "rear loads %.2f N and %.2f N even within 0.2 %%" % (rl, rr))
    finally:
        run.cleanup()


def check_twistbeam_stat(exe, examples):
    axle_mode(exe, examples, "DemoCarTwistBeam", "DemoTwistBeamR", "DemoRunTwistBeam", "Stat")
    twistbeam_stat_even(exe, examples, "DemoTwistBeamR", "DemoRunTwistBeam")


def check_fourlinkext_map(exe, examples):
    axle_mode(exe, examples, "DemoCarFourLinkExt", "DemoFourLinkExtR", "DemoRunFourLinkExt", "Map")


CHECKS = {"coast": check_coast, "doublewishbone-stat": check_doublewishbone_stat, "fourlink-stat": check_fourlink_stat, "data": check_data, "flex-stand": check_flex_stand, "flex-velocity": check_flex_velocity, "steady": check_steady, "steady-pfeffer": check_steady_pfeffer, "stand": check_stand, "stand-demo-tire": check_stand_demo_tire,
          "truck-flex": check_truck_flex, "truck4-flex": check_truck4_flex, "truck-stand": check_truck_stand, "truck-velocity": check_truck_velocity, "truck4-stand": check_truck4_stand, "velocity": check_velocity, "verbose": check_verbose,
          "fourlinkext-stat": check_fourlinkext_stat, "fourlinkext-map": check_fourlinkext_map,
          "doublewishboneext-stat": check_doublewishboneext_stat, "twistbeamext-stat": check_twistbeamext_stat}

CHECKS["twistbeam-stat"] = check_twistbeam_stat


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in CHECKS:
        print(__doc__)
        return 2
    try:
        CHECKS[sys.argv[3]](os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except CheckFailed as e:
        print("FAILED:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Independent reference for the satellite navigation sensor.

Writes a synthetic broadcast navigation file (32 GPS satellites, 16 leap seconds, 1 January
2014) and tests/data/gnav_oracle.txt with satellite states, elevation and azimuth, ionosphere
and troposphere delays, dilution of precision and a least-squares fix for a receiver at
48.78 N, 9.18 E, 250 m.

Orbits follow the broadcast-ephemeris user algorithm of IS-GPS-200 (Kepler solved by Newton's
method to full precision, velocities by central differences of the positions); geodetic to ECEF
comes from pyproj; the ionosphere is the broadcast model of IS-GPS-200 and the troposphere the
modified Hopfield model. Run from the repository root:
    /usr/bin/python3 sensors/tests/oracle_gnav.py
"""
import math
import os

import numpy as np
from pyproj import Transformer

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
NAV = os.path.join(ROOT, "examples/demo/Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n")
FIX = os.path.join(HERE, "data", "gnav_oracle.txt")

C = 299792458.0
WE = 7.2921151467e-05
GM = 3.986005e14
A_E, B_E = 6378137.0, 6356752.3142
E2, EP2 = 0.006694380004260827, 0.006739496756586903
F_REL = -2.0 * math.sqrt(GM) / C**2

WEEK = 1773
T_START = 302400 + 16          # 2014-01-01 12:00 plus the leap seconds
TOC = 295200                   # 2014-01-01 10:00
ALPHA = [0.1118e-07, -0.7451e-08, -0.5960e-07, 0.1192e-06]
BETA = [0.1167e+06, -0.2294e+06, -0.1311e+06, 0.1049e+07]
RX_GEO = (48.78, 9.18, 250.0)  # deg, deg, m


def fmt_d(v, dec=12):
    """FORTRAN D format with a leading 0. mantissa."""
    if v == 0:
        return " 0." + "0" * dec + "D+00"
    ex = math.floor(math.log10(abs(v))) + 1
    m = v / 10.0**ex
    s = f"{m:.{dec}f}"
    if abs(float(s)) >= 1.0:
        ex += 1
        s = f"{v / 10.0**ex:.{dec}f}"
    if s.startswith("-"):
        s = "-" + s[1:]
    else:
        s = " " + s
    return f"{s}D{ex:+03d}"


def parse_d(s):
    m, e = s.strip().split("D")
    return float(m) * 10.0 ** int(e)


def ephemerides():
    rng = np.random.default_rng(133)
    eph = {}
    for prn in range(1, 33):
        plane, slot = (prn - 1) % 6, (prn - 1) // 6
        e = dict(
            a0=rng.uniform(-2e-4, 2e-4), a1=rng.uniform(-5e-12, 5e-12), a2=0.0,
            IODE=float(prn), C_rs=rng.uniform(-100, 100), delta_n=rng.uniform(4e-9, 5e-9),
            M_0=math.radians(slot * 65.0 + plane * 17.0 - 180.0),
            C_uc=rng.uniform(-5e-6, 5e-6), e=rng.uniform(0.001, 0.02),
            C_us=rng.uniform(-1e-5, 1e-5), sqrtA=5153.6 + rng.uniform(-0.5, 0.5),
            toe=float(TOC), C_ic=rng.uniform(-2e-7, 2e-7),
            omega_0=math.radians(plane * 60.0 - 170.0 + rng.uniform(-3, 3)),
            C_is=rng.uniform(-2e-7, 2e-7), i_0=math.radians(55.0 + rng.uniform(-1.5, 1.5)),
            C_rc=rng.uniform(150, 300), omega=rng.uniform(-math.pi, math.pi),
            omegaDot=rng.uniform(-8.5e-9, -7.5e-9), iDot=rng.uniform(-3e-10, 3e-10),
            toeWeek=float(WEEK))
        eph[prn] = e
    return eph


def write_nav(eph):
    def hdr(text, label):
        return f"{text:<60}{label}\n"
    lines = [hdr("     2.10           NAVIGATION DATA", "RINEX VERSION / TYPE"),
             hdr("oracle_gnav.py                          20140101 000000 UTC", "PGM / RUN BY / DATE"),
             hdr("synthetic broadcast orbits for tests", "COMMENT"),
             hdr("  " + "".join(fmt_d(v, 4) for v in ALPHA), "ION ALPHA"),
             hdr("  " + "".join(fmt_d(v, 4) for v in BETA), "ION BETA"),
             hdr("   " + fmt_d(0.0) + fmt_d(0.0) + f"{319488:9d}{WEEK:9d}", "DELTA-UTC: A0,A1,T,W"),
             hdr(f"{16:6d}", "LEAP SECONDS"),
             hdr("", "END OF HEADER")]
    for prn, e in eph.items():
        rows = [[e["IODE"], e["C_rs"], e["delta_n"], e["M_0"]],
                [e["C_uc"], e["e"], e["C_us"], e["sqrtA"]],
                [e["toe"], e["C_ic"], e["omega_0"], e["C_is"]],
                [e["i_0"], e["C_rc"], e["omega"], e["omegaDot"]],
                [e["iDot"], 1.0, e["toeWeek"], 0.0],
                [2.0, 0.0, -1.0e-8, e["IODE"]],
                [TOC - 30.0, 4.0]]
        lines.append(f"{prn:2d} 14  1  1 10  0  0.0" + fmt_d(e["a0"]) + fmt_d(e["a1"]) + fmt_d(e["a2"]) + "\n")
        for r in rows:
            lines.append("   " + "".join(fmt_d(v) for v in r) + "\n")
    os.makedirs(os.path.dirname(NAV), exist_ok=True)
    with open(NAV, "w") as f:
        f.writelines(lines)


def read_back():
    """The values as the file carries them (rounded to 12 digits)."""
    with open(NAV) as f:
        lines = f.read().splitlines()
    i = next(k for k, l in enumerate(lines) if l[60:].startswith("END")) + 1
    keys = [["IODE", "C_rs", "delta_n", "M_0"], ["C_uc", "e", "C_us", "sqrtA"],
            ["toe", "C_ic", "omega_0", "C_is"], ["i_0", "C_rc", "omega", "omegaDot"],
            ["iDot", None, "toeWeek", None]]
    eph = {}
    while i < len(lines):
        l1 = lines[i]
        prn = int(l1[0:2])
        e = {"a0": parse_d(l1[22:41]), "a1": parse_d(l1[41:60]), "a2": parse_d(l1[60:79])}
        for k, names in enumerate(keys):
            l = lines[i + 1 + k]
            for j, n in enumerate(names):
                if n:
                    e[n] = parse_d(l[3 + 19 * j:22 + 19 * j])
        eph[prn] = e
        i += 8
    return eph


def kepler(M, e):
    E = M
    for _ in range(50):
        E = E - (E - e * math.sin(E) - M) / (1 - e * math.cos(E))
    return E


def sat_pos(e, t):
    tk = t - e["toe"]
    if tk > 302400: tk -= 604800
    if tk < -302400: tk += 604800
    A = e["sqrtA"] ** 2
    n = math.sqrt(GM / A**3) + e["delta_n"]
    E = kepler(e["M_0"] + n * tk, e["e"])
    nu = math.atan2(math.sqrt(1 - e["e"] ** 2) * math.sin(E), math.cos(E) - e["e"])
    phi = nu + e["omega"]
    du = e["C_us"] * math.sin(2 * phi) + e["C_uc"] * math.cos(2 * phi)
    dr = e["C_rs"] * math.sin(2 * phi) + e["C_rc"] * math.cos(2 * phi)
    di = e["C_is"] * math.sin(2 * phi) + e["C_ic"] * math.cos(2 * phi)
    u, r = phi + du, A * (1 - e["e"] * math.cos(E)) + dr
    i = e["i_0"] + e["iDot"] * tk + di
    Om = e["omega_0"] + (e["omegaDot"] - WE) * tk - WE * e["toe"]
    xo, yo = r * math.cos(u), r * math.sin(u)
    pos = np.array([xo * math.cos(Om) - yo * math.cos(i) * math.sin(Om),
                    xo * math.sin(Om) + yo * math.cos(i) * math.cos(Om), yo * math.sin(i)])
    return pos, F_REL * e["e"] * e["sqrtA"] * math.sin(E), E


def sat_vel(e, t, h=0.01):
    return (sat_pos(e, t + h)[0] - sat_pos(e, t - h)[0]) / (2 * h)


def enu(lat, lon, d):
    R = np.array([[-math.sin(lon), math.cos(lon), 0],
                  [-math.sin(lat) * math.cos(lon), -math.sin(lat) * math.sin(lon), math.cos(lat)],
                  [math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)]])
    return R @ d


def klobuchar(el_deg, az_deg, lat, lon, t):
    E = el_deg / 180.0
    A = math.radians(az_deg)
    psi = 0.0137 / (E + 0.11) - 0.022
    phi_i = lat / math.pi + psi * math.cos(A)
    if abs(phi_i) > 0.416:
        phi_i = math.copysign(0.416, phi_i)
    lam_i = lon / math.pi + psi * math.sin(A) / math.cos(phi_i * math.pi)
    phi_m = phi_i + 0.064 * math.cos((lam_i - 1.617) * math.pi)
    tl = (43200.0 * lam_i + t) % 86400.0
    F = 1 + 16 * (0.53 - E) ** 3
    amp = max(0.0, sum(a * phi_m**k for k, a in enumerate(ALPHA)))
    per = max(72000.0, sum(b * phi_m**k for k, b in enumerate(BETA)))
    x = 2 * math.pi * (tl - 50400) / per
    if abs(x) < 1.57:
        return F * (5e-9 + amp * (1 - x**2 / 2 + x**4 / 24))
    return F * 5e-9


def hopfield(el_deg):
    s = math.sin(math.radians(el_deg))
    c2 = 1 - s * s
    if el_deg < 0:
        s, c2 = 0.0, 1.0
    Re = 6378.137
    total = 0.0
    for h, k in ((42.97388694218283, 0.0002683723959044369),
                 (11.50540255429806, 4.9682229801733296e-05)):
        arg = (Re + h) ** 2 - Re**2 * c2
        r = math.sqrt(arg) - Re * s if arg >= 0 else 0.0
        a, b = -s / h, -c2 * 7.839257e-05 / h   # the model's rounded 1/(2 Re)
        al = [1, 4 * a, 6 * a * a + 4 * b, 4 * a * (a * a + 3 * b),
              a**4 + 12 * a * a * b + 6 * b * b]
        if b * b > 1e-35:
            al += [4 * a * b * (a * a + 3 * b), b * b * (6 * a * a + 4 * b), 4 * a * b**3, b**4]
        total += k * 1000 * sum(al[j] * r ** (j + 1) / (j + 1) for j in range(len(al)))
    return total


def main():
    write_nav(ephemerides())
    eph = read_back()
    to_ecef = Transformer.from_crs("EPSG:4979", "EPSG:4978", always_xy=True)
    lat_d, lon_d, h = RX_GEO
    rx = np.array(to_ecef.transform(lon_d, lat_d, h))
    lat, lon = math.radians(lat_d), math.radians(lon_d)
    out = [f"rx {lat:.17g} {lon:.17g} {h:.17g} {rx[0]:.17g} {rx[1]:.17g} {rx[2]:.17g}"]
    t1 = T_START + 5.0
    for prn, e in eph.items():
        for t in (T_START - 0.07, t1, TOC - 3600.0 * 3):
            p, rel, _ = sat_pos(e, t)
            v = sat_vel(e, t)
            out.append(f"sat {prn} {t:.17g} " + " ".join(f"{x:.17g}" for x in (*p, *v, rel)))
    vis = []
    for prn, e in eph.items():
        p = sat_pos(e, t1)[0]
        d = enu(lat, lon, p - rx)
        rng = float(np.linalg.norm(d))
        az = math.degrees(math.atan2(d[0], d[1])) % 360.0
        el = math.degrees(math.asin(d[2] / rng))
        iono = C * klobuchar(el, az, lat, lon, t1)
        out.append(f"elaz {prn} {el:.17g} {az:.17g} {rng:.17g} {iono:.17g}")
        if el > 10.0:
            vis.append((prn, el, az, p))
    for el in (-5.0, 0.0, 5.0, 10.0, 30.0, 60.0, 90.0):
        out.append(f"tropo {el:.17g} {hopfield(el):.17g}")
    # Dilution of precision of the satellites above the mask (at most 16, lowest PRN first).
    vis = vis[:16]
    deg = 0.017453292   # the receiver's rounded degree factor
    G = np.array([[math.cos(el * deg) * math.sin(az * deg), math.cos(el * deg) * math.cos(az * deg),
                   math.sin(el * deg), 1.0] for _, el, az, _ in vis])
    Q = np.linalg.inv(G.T @ G)
    out.append("dop " + " ".join(f"{x:.17g}" for x in (
        math.sqrt(Q[0, 0]), math.sqrt(Q[1, 1]), math.sqrt(Q[0, 0] + Q[1, 1]), math.sqrt(Q[2, 2]),
        math.sqrt(Q[0, 0] + Q[1, 1] + Q[2, 2]), math.sqrt(Q[3, 3]), math.sqrt(np.trace(Q)))))
    # Pseudo-ranges of a receiver with clock error 30 m at t1: true range plus clock error minus
    # the satellite clock at the transmit time.
    b_true, clk = 30.0, 30.0
    t_sol = t1
    rows = []
    for prn, el, az, p in vis:
        e = eph[prn]
        rho = float(np.linalg.norm(p - rx))
        T = t_sol + rho / C
        _, rel, _ = sat_pos(e, T)
        S = e["a0"] + e["a1"] * (T - TOC) + e["a2"] * (T - TOC) ** 2 + rel
        pr = rho + b_true - C * S
        rows.append((prn, pr, p))
        out.append(f"psr {prn} {pr:.17g}")
    # The receiver's own fix: Gauss-Newton from the Earth's centre, satellite clock at
    # t0 + Time + (ClockError - b)/c + PR/c.
    x, b = np.zeros(3), 0.0
    for _ in range(11):
        H, r = [], []
        for prn, pr, p in rows:
            e = eph[prn]
            T = t_sol + (clk - b) / C + pr / C
            _, rel, _ = sat_pos(e, T)
            S = e["a0"] + e["a1"] * (T - TOC) + e["a2"] * (T - TOC) ** 2 + rel
            u = pr + C * S
            rho = float(np.linalg.norm(p - x))
            r.append(u - (rho + b))
            H.append([*(-(p - x) / rho), 1.0])
        H, r = np.array(H), np.array(r)
        dx = np.linalg.solve(H.T @ H, H.T @ r)
        x, b = x + dx[:3], b + dx[3]
        if float(dx @ dx) < 1e-7:
            break
    assert np.linalg.norm(x - rx) < 0.5 and abs(b - b_true) < 0.5, (x - rx, b)
    out.append(f"sol {t_sol:.17g} {clk:.17g} " + " ".join(f"{v:.17g}" for v in (*x, b)))
    # A box 4 m by 4 m set 6 m from an antenna at 1.5 m (local east, north, up) towards the
    # lowest visible satellite and high enough to cover it: which satellites' rays (forward
    # from the antenna) enter it.
    ant = np.array([0.0, 0.0, 1.5])
    _, el0, az0, _ = min(vis, key=lambda v: v[1])
    cx, cy = 6.0 * math.sin(math.radians(az0)), 6.0 * math.cos(math.radians(az0))
    top = 1.5 + 8.0 * math.tan(math.radians(el0)) + 1.0
    lo, hi = np.array([cx - 2.0, cy - 2.0, 0.0]), np.array([cx + 2.0, cy + 2.0, top])
    out.append("box " + " ".join(f"{v:.17g}" for v in (*lo, *hi)))
    hidden = []
    for prn, el, az, _ in vis:
        d = np.array([math.sin(math.radians(az)) * math.cos(math.radians(el)),
                      math.cos(math.radians(az)) * math.cos(math.radians(el)),
                      math.sin(math.radians(el))])
        with np.errstate(divide="ignore"):
            t_lo, t_hi = (lo - ant) / d, (hi - ant) / d
        tmin = np.max(np.minimum(t_lo, t_hi))
        tmax = np.min(np.maximum(t_lo, t_hi))
        if tmax >= max(tmin, 0.0):
            hidden.append(prn)
    out.append("hidden " + " ".join(str(p) for p in hidden))
    with open(FIX, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

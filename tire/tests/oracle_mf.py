#!/usr/bin/python3
"""Independent oracle of the Magic Formula tire kinds (5.2 and 6.1).

Written from the published Magic Formula equations (Pacejka, Tire and Vehicle Dynamics; the
MF 6.1 publication with inflation pressure), with the measures the tire kinds add around them:

- friction scaling LMUX' = LMUX muRoad / muRoad(data set), LMUY' likewise, used directly in the
  peak factors and vertical shifts (no degressive friction factor);
- guards: 1e-6 added to the denominators of B = K / (C D) and of the cosine weighting quotients,
  weighting functions floored at 1e-10, every curvature factor E at most 1, the cornering
  stiffness kept off zero by 1e-6 with its sign, and LMUY' floored at 1e-6 where it divides;
- the 5.2 overturning moment Mx = R0 Fz (QSX1 LVMX + (QSX3 Fy / FNOMIN - QSX2 gamma) LMX);
- the rolling-resistance forms of the tire kinds; ranges (slip, slip angle, inclination, load
  limit, pressure) applied before the evaluation;
- turn slip: spin phi_s = (turn speed - sin(gamma) Omega (1 - eps_gamma)) / max(|vx|, VXLOW)
  (equal to the turn slip phi in the model-check mode), the 5.2 camber stiffness taken as
  PHY3 Kya + Fz (PVY3 + PVY4 dfz) LMUY'.

It writes tire/tests/data/mf_oracle.txt: one case a line, inputs of the tire interface and the
expected Fz, kappa, alpha, Fx, Fy, Mx, My, Mz. Run by hand: /usr/bin/python3 oracle_mf.py
"""
import math
import os
import re

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

ALIASES = {
    "MDI_HEADER": "MDI_Header", "UNITS": "Units", "MODEL": "Model", "DIMENSION": "Dim",
    "OPERATING_CONDITIONS": "OperCond", "INERTIA": "Inertia", "SHAPE": "Shape",
    "VERTICAL": "Vertical", "STRUCTURAL": "Structur", "LONG_SLIP_RANGE": "Range",
    "SLIP_ANGLE_RANGE": "Range", "INCLINATION_ANGLE_RANGE": "Range",
    "VERTICAL_FORCE_RANGE": "Range", "INFLATION_PRESSURE_RANGE": "Range",
    "SCALING_COEFFICIENTS": "Scale", "LONGITUDINAL_COEFFICIENTS": "Long",
    "OVERTURNING_COEFFICIENTS": "OverTurn", "LATERAL_COEFFICIENTS": "Lat",
    "ROLLING_COEFFICIENTS": "Roll", "ALIGNING_COEFFICIENTS": "Align",
    "TURNSLIP_COEFFICIENTS": "Turn", "CONTACT_COEFFICIENTS": "Contact",
}


def read_tir(path):
    """Numeric keys of a property file, named as the tire data set names them."""
    keys, section = {}, ""
    for line in open(path):
        line = line.strip()
        if line.startswith("["):
            section = ALIASES.get(line[1:line.index("]")].strip(), line[1:line.index("]")].strip())
            continue
        m = re.match(r"([A-Za-z_0-9]+)\s*=\s*([-+.eE0-9]+)", line)
        if m and section:
            keys[section + "." + m.group(1)] = float(m.group(2))
    return keys


def read_dataset(name):
    """The property file's keys with the data set's own keys on top."""
    own, prop = {}, None
    for line in open(os.path.join(DATA, name)):
        m = re.match(r"(\S+) = (.*)$", line.rstrip("\n"))
        if not m:
            continue
        if m.group(1) == "AdamsPropertyFile":
            prop = m.group(2)
        else:
            own[m.group(1)] = m.group(2)
    keys = read_tir(os.path.join(DATA, prop))
    for k, v in own.items():
        try:
            keys[k] = float(v)
        except ValueError:
            pass
    return keys


class Tire:
    def __init__(self, name, v61, use_mode):
        k = read_dataset(name)
        self.k, self.v61, self.digit = k, v61, use_mode % 10
        g = lambda key, d=0.0: k.get(key, d)
        self.g = g
        self.R0 = g("Dim.UNLOADED_RADIUS")
        self.FNOMIN = g("Vertical.FNOMIN")
        self.Fz0 = g("Scale.LFZO", 1) * self.FNOMIN
        self.LONGVL = g("Model.LONGVL", 10)
        self.NOMPRES = g("OperCond.NOMPRES") * 1e-5
        self.PRESMIN = g("Range.PRESMIN") * 1e-5
        self.PRESMAX = g("Range.PRESMAX") * 1e-5

    def s(self, key):
        """A scaling factor (default 1)."""
        return self.g("Scale." + key, 1.0)

    def calc(self, mode, p, mu, Fz_in, rl, vx, vy, Om, turnv, gamma, Fx_prev, Fy_prev):
        g, s, R0, Fn, Fz0 = self.g, self.s, self.R0, self.FNOMIN, self.Fz0
        V = lambda key: g("Vertical." + key)
        eps = 1e-6
        LMUX = s("LMUX") * mu / g("muRoad", 1)
        LMUY = s("LMUY") * mu / g("muRoad", 1)
        Cz0 = V("VERTICAL_STIFFNESS")
        # vertical
        if self.v61:
            p = min(max(p, self.PRESMIN), self.PRESMAX)
            dpi = (p - self.NOMPRES) / self.NOMPRES
            Cz = Cz0 * (1 + V("PFZ1") * dpi)
            ROm = R0 * (V("Q_RE0") + V("Q_V1") * (R0 * Om / self.LONGVL) ** 2)
            Fz = Fz_in
            if mode != 8 and ROm - rl > 0:
                rho = (ROm - rl) / R0
                q1 = V("Q_FZ1") if "Vertical.Q_FZ1" in self.k else \
                    math.sqrt(max(0.0, (Cz0 * R0 / Fn) ** 2 - 4 * V("Q_FZ2")))
                Fz = (1 + V("Q_V2") * abs(Om) * R0 / self.LONGVL
                      - (V("Q_FCX") * Fx_prev / Fn) ** 2 - (V("Q_FCY") * Fy_prev / Fn) ** 2) \
                    * (1 + V("PFZ1") * dpi) * Fn * (q1 * rho + V("Q_FZ2") * rho ** 2)
        else:
            dpi, Cz, ROm, Fz = 0.0, Cz0, R0, Fz_in
        Fz_out = Fz
        Fz = min(max(Fz, 1e-8), g("Range.FZMAX"))
        dfz = (Fz - Fz0) / Fz0
        Re = ROm - Fn / Cz * (V("FREFF") * Fz / Fn + V("DREFF") * math.atan(V("BREFF") * Fz / Fn))
        # slip quantities above the stand-still speed
        kappa = (Re * Om - vx) / abs(vx)
        alpha = math.atan2(vy, abs(vx))
        alpha_e = min(max(alpha, g("Range.ALPMIN")), g("Range.ALPMAX"))
        kappa_e = min(max(kappa, g("Range.KPUMIN")), g("Range.KPUMAX"))
        gam = min(max(gamma, g("Range.CAMMIN")), g("Range.CAMMAX"))
        F = self.forces(Fz, dfz, dpi, p, kappa_e, alpha_e, gam, vx, Om, turnv, LMUX, LMUY, mode)
        return (Fz_out, kappa, alpha) + F

    def forces(self, Fz, dfz, dpi, p, kappa, alpha, gamma, vx, Om, turnv, LMUX, LMUY, mode):
        g, s, R0, Fn, Fz0, d = self.g, self.s, self.R0, self.FNOMIN, self.Fz0, self.digit
        L = lambda key: g("Long." + key)
        Y = lambda key: g("Lat." + key)
        A = lambda key: g("Align." + key)
        T = lambda key: g("Turn." + key)
        O = lambda key: g("OverTurn." + key)
        Q = lambda key: g("Roll." + key)
        eps = 1e-6
        sgn = lambda x: float(np.sign(x))
        sgnv = 1.0 if vx >= 0 else -1.0
        Emax = lambda e: min(e, 1.0)
        MF = lambda B, C, D, E, x: D * math.sin(C * math.atan(B * x - E * (B * x - math.atan(B * x))))
        cMF = lambda B, C, E, x: math.cos(C * math.atan(B * x - E * (B * x - math.atan(B * x))))
        gx, gy, gz = gamma * s("LGAX"), gamma * s("LGAY"), gamma * s("LGAZ")
        LMUYd = max(abs(LMUY), eps)

        # turn slip: spin and turn slip, reduction factors
        z = [1.0] * 9
        vref = max(abs(vx), g("Model.VXLOW", 1))
        epsg = T("PECP1") * (1 + T("PECP2") * dfz)
        phi = turnv / vref
        phis = phi if mode == 8 else (turnv - math.sin(gamma) * Om * (1 - epsg)) / vref
        if d == 5:
            z[0] = 0.0
            Bxp = T("PDXP1") * (1 + T("PDXP2") * dfz) * math.cos(math.atan(T("PDXP3") * kappa))
            z[1] = math.cos(math.atan(Bxp * R0 * phis))
            Byp = T("PDYP1") * (1 + T("PDYP2") * dfz) * math.cos(math.atan(T("PDYP3") * math.tan(alpha)))
            z[2] = math.cos(math.atan(Byp * (R0 * abs(phis) + T("PDYP4") * math.sqrt(R0 * abs(phis)))))
            z[3] = math.cos(math.atan(T("PKYP1") * (R0 * phis) ** 2))
            z[5] = math.cos(math.atan(T("QDTP1") * R0 * phis))
            z[6] = math.cos(math.atan(T("QBRP1") * R0 * phis))

        # pure longitudinal slip
        Fx0 = Kxk = SHx = SVx = 0.0
        if d != 2:
            SHx = (L("PHX1") + L("PHX2") * dfz) * s("LHX")
            kx = kappa + SHx
            Cx = L("PCX1") * s("LCX")
            mux = (L("PDX1") + L("PDX2") * dfz) * (1 + L("PPX3") * dpi + L("PPX4") * dpi ** 2) \
                * (1 - L("PDX3") * gx ** 2) * LMUX
            Dx = mux * Fz * z[1]
            Ex = Emax((L("PEX1") + L("PEX2") * dfz + L("PEX3") * dfz ** 2) * (1 - L("PEX4") * sgn(kx)) * s("LEX"))
            Kxk = Fz * (L("PKX1") + L("PKX2") * dfz) * math.exp(L("PKX3") * dfz) \
                * (1 + L("PPX1") * dpi + L("PPX2") * dpi ** 2) * s("LKX")
            Bx = Kxk / (Cx * Dx + eps)
            SVx = Fz * (L("PVX1") + L("PVX2") * dfz) * s("LVX") * LMUX * z[1]
            Fx0 = MF(Bx, Cx, Dx, Ex, kx) + SVx

        # pure lateral slip
        Fy0 = Kya = SHy = SVy = muy = By = Cy = 0.0
        Kyap = eps
        if d != 1:
            pky4 = Y("PKY4") if self.v61 else 2.0
            Kya = Y("PKY1") * Fz0 * (1 + Y("PPY1") * dpi) * (1 - Y("PKY3") * abs(gy)) \
                * math.sin(pky4 * math.atan(Fz / ((Y("PKY2") + Y("PKY5") * gy ** 2) * (1 + Y("PPY2") * dpi) * Fz0))) \
                * z[3] * s("LKY")
            Kyap = Kya + (-eps if Kya < 0 else eps)
            SVyg = Fz * (Y("PVY3") + Y("PVY4") * dfz) * gy * s("LKYC") * LMUY * z[2]
            SVy = Fz * (Y("PVY1") + Y("PVY2") * dfz) * s("LVY") * LMUY * z[2] + SVyg
            if self.v61:
                Kyg0 = Fz * (Y("PKY6") + Y("PKY7") * dfz) * (1 + Y("PPY5") * dpi) * s("LKYC")
            else:
                Kyg0 = Y("PHY3") * Kya + Fz * (Y("PVY3") + Y("PVY4") * dfz) * LMUY
            muy = (Y("PDY1") + Y("PDY2") * dfz) * (1 + Y("PPY3") * dpi + Y("PPY4") * dpi ** 2) \
                * (1 - Y("PDY3") * gy ** 2) * LMUY
            if d == 5:
                CHyp = T("PHYP1") if T("PHYP1") > 0 else 1e-6
                DHyp = (T("PHYP2") + T("PHYP3") * dfz) * sgnv
                BHyp = (Kyg0 / (1 - epsg)) / Kyap / (CHyp * DHyp + eps)
                SHyp = MF(BHyp, CHyp, DHyp, min(T("PHYP4"), 1.0), R0 * phis)
                z[4] = 1 + SHyp - SVyg / Kyap
            SHyg = (Kyg0 * gy - SVyg) / Kyap if self.v61 else Y("PHY3") * gy
            SHy = (Y("PHY1") + Y("PHY2") * dfz) * s("LHY") + SHyg * z[0] + z[4] - 1
            ay = alpha + SHy
            Cy = Y("PCY1") * s("LCY")
            Dy = muy * Fz * z[2]
            Ey = Emax((Y("PEY1") + Y("PEY2") * dfz)
                      * (1 + Y("PEY5") * gy ** 2 - (Y("PEY3") + Y("PEY4") * gy) * sgn(ay)) * s("LEY"))
            By = Kya / (Cy * Dy + eps)
            Fy0 = MF(By, Cy, Dy, Ey, ay) + SVy

        # combined slip
        Fx, Fy, SVyk, Gyk = Fx0, Fy0, 0.0, 1.0
        if d >= 4:
            if d != 2:
                Bxa = (L("RBX1") + L("RBX3") * gx ** 2) * math.cos(math.atan(L("RBX2") * kappa)) * s("LXAL")
                Exa = Emax(L("REX1") + L("REX2") * dfz)
                Gxa = cMF(Bxa, L("RCX1"), Exa, alpha + L("RHX1")) / (cMF(Bxa, L("RCX1"), Exa, L("RHX1")) + eps)
                Fx = max(Gxa, 1e-10) * Fx0
            DVyk = muy * Fz * (Y("RVY1") + Y("RVY2") * dfz + Y("RVY3") * gy) * math.cos(math.atan(Y("RVY4") * alpha)) * z[2]
            SVyk = DVyk * math.sin(Y("RVY5") * math.atan(Y("RVY6") * kappa)) * s("LVYKA")
            SHyk = Y("RHY1") + Y("RHY2") * dfz
            Eyk = Emax(Y("REY1") + Y("REY2") * dfz)
            Byk = (Y("RBY1") + Y("RBY4") * gy ** 2) * math.cos(math.atan(Y("RBY2") * (alpha - Y("RBY3")))) * s("LYKA")
            Gyk = max(cMF(Byk, Y("RCY1"), Eyk, kappa + SHyk) / (cMF(Byk, Y("RCY1"), Eyk, SHyk) + eps), 1e-10)
            Fy = Gyk * Fy0 + SVyk

        # aligning and overturning moments
        Mx = Mz = 0.0
        if d != 1:
            SHt = A("QHZ1") + A("QHZ2") * dfz + (A("QHZ3") + A("QHZ4") * dfz) * gz
            at = alpha + SHt
            ar = alpha + SHy + SVy / Kyap
            Bt = (A("QBZ1") + A("QBZ2") * dfz + A("QBZ3") * dfz ** 2) \
                * (1 + A("QBZ4") * gz + A("QBZ5") * abs(gz) + A("QBZ6") * gz ** 2) * s("LKY") / LMUYd
            Ct = A("QCZ1")
            cam = abs(gz) if self.v61 else gz
            Dt = Fz * (R0 / Fz0) * (A("QDZ1") + A("QDZ2") * dfz) * (1 - A("PPZ1") * dpi) * s("LTR") * sgnv \
                * (1 + A("QDZ3") * cam + A("QDZ4") * gz ** 2) * z[5]
            Et = Emax((A("QEZ1") + A("QEZ2") * dfz + A("QEZ3") * dfz ** 2)
                      * (1 + (A("QEZ4") + A("QEZ5") * gz) * (2 / math.pi) * math.atan(Bt * Ct * at)))
            Br = (A("QBZ9") * s("LKY") / LMUYd + A("QBZ10") * By * Cy) * z[6]
            camr = ((A("QDZ8") + A("QDZ9") * dfz) * (1 + A("PPZ2") * dpi) + (A("QDZ10") + A("QDZ11") * dfz) * abs(gz))
            if d == 5:
                Minf = T("QCRP1") * abs(muy) * R0 * Fz * math.sqrt(Fz / Fz0) * s("LMP")
                M90 = Minf * (2 / math.pi) * math.atan(T("QCRP2") * R0 * abs(phi)) * Gyk
                CDr = T("QDRP1") if T("QDRP1") > 0 else 1e-6
                DDr = Minf / math.sin(0.5 * math.pi * CDr)
                BDr = Fz * R0 * camr * s("LKZC") / (CDr * DDr * (1 - epsg) + eps)
                Drp = MF(BDr, CDr, DDr, min(T("QDRP2"), 1.0), R0 * phi)   # spin state = phi here
                z[7] = (2 / math.pi) * math.acos(min(max(M90 / (abs(Drp) + eps), -1.0), 1.0))
                z[8] = 1 + Drp
            Dr = Fz * R0 * ((A("QDZ6") + A("QDZ7") * dfz) * s("LRES") * z[2] + camr * gz * s("LKZC") * z[0]) \
                * LMUY * sgnv * math.cos(alpha) + z[8] - 1
            if d >= 4:
                q = Kxk / Kyap * kappa
                ateq = math.sqrt(at ** 2 + q ** 2) * sgn(at)
                areq = math.sqrt(ar ** 2 + q ** 2) * sgn(ar)
                Fyp = Fy - SVyk
                sarm = R0 * (A("SSZ1") + A("SSZ2") * Fy / Fz0 + (A("SSZ3") + A("SSZ4") * dfz) * gz) * s("LS")
                extra = sarm * Fx
            else:
                ateq, areq, Fyp, extra = at, ar, Fy0, 0.0
            t = Dt * cMF(Bt, Ct, Et, ateq) * math.cos(alpha)
            Mzr = Dr * math.cos(z[7] * math.atan(Br * areq))
            Mz = -t * Fyp + Mzr + extra
            if self.v61:
                Mx = R0 * Fz * s("LMX") * (
                    O("QSX1") * s("LVMX") - O("QSX2") * gamma * (1 + O("PPMX1") * dpi) + O("QSX3") * Fy / Fn
                    + O("QSX4") * math.cos(O("QSX5") * math.atan((O("QSX6") * Fz / Fn) ** 2))
                    * math.sin(O("QSX7") * gamma + O("QSX8") * math.atan(O("QSX9") * Fy / Fn))
                    + O("QSX10") * math.atan(O("QSX11") * Fz / Fn) * gamma) \
                    + R0 * s("LMX") * (Fy * (O("QSX13") + O("QSX14") * abs(gamma)) - Fz * O("QSX12") * gamma * abs(gamma))
            else:
                Mx = R0 * Fz * (O("QSX1") * s("LVMX") + (O("QSX3") * Fy / Fn - O("QSX2") * gamma) * s("LMX"))

        # rolling resistance
        My = 0.0
        if d != 2:
            Vr = vx / self.g("Roll.LONGVL", self.LONGVL)
            if Q("QSY1") == 0 and Q("QSY2") == 0:
                My = R0 * (SVx + Kxk * SHx)
            elif self.v61:
                My = (p / self.NOMPRES) ** Q("QSY8") * (Fz / Fn) ** Q("QSY7") * (
                    (Q("QSY5") + Q("QSY6") * Fz / Fn) * gamma ** 2 + Q("QSY1") + Q("QSY2") * Fx / Fn
                    + Q("QSY3") * abs(Vr) + Q("QSY4") * Vr ** 4) * s("LMY") * R0 * Fn
            else:
                My = Fz * R0 * (Q("QSY1") + Q("QSY2") * Fx / Fn + Q("QSY3") * abs(Vr) + Q("QSY4") * Vr ** 4) * s("LMY")
        if d == 2:
            Fx = 0.0
        if d == 1:
            Fy = 0.0
        return Fx, Fy, Mx, My, Mz


def cases(rng, n):
    """n operating points: load, slip, slip angle, inclination, speed, turn speed, friction."""
    out = []
    for i in range(n):
        Fz = rng.uniform(500, 8000) if i != 5 else 11000.0   # one above the load limit
        kappa = rng.uniform(-0.5, 0.5) if i % 7 else 0.0
        alpha = rng.uniform(-0.35, 0.35) if i % 5 else 0.0
        if i == 9:
            alpha = 1.6     # beyond the slip-angle range
        gamma = rng.uniform(-0.1, 0.1) if i % 3 else 0.0
        if i == 11:
            gamma = -0.3    # beyond the inclination range
        vx = rng.uniform(3, 35) * (-1 if i % 11 == 4 else 1)
        vy = abs(vx) * math.tan(alpha)
        Om = (vx + kappa * abs(vx)) / 0.305
        turnv = rng.uniform(-1, 1) * abs(vx) * 0.5 if i % 4 else 0.0
        mu = 1.0 if i % 6 else rng.uniform(0.3, 1.2)
        out.append((Fz, vx, vy, Om, turnv, gamma, mu))
    return out


def main():
    rng = np.random.default_rng(52)
    sets = [("MF52_Demo", False, [0.0]), ("MF52_Full", False, [0.0]),
            ("MF61_Demo", True, [2.2, 2.6]), ("MF61_Full", True, [2.2, 2.6])]
    rows = []
    group = 0
    for name, v61, pressures in sets:
        for p in pressures:
            for um in (3, 4, 5):
                tire = Tire(name, v61, um)
                for (Fz, vx, vy, Om, turnv, gamma, mu) in cases(rng, 60):
                    rl = tire.R0 - Fz / tire.g("Vertical.VERTICAL_STIFFNESS")
                    r = tire.calc(8, p, mu, Fz, rl, vx, vy, Om, turnv, gamma, 0.0, 0.0)
                    rows.append((name, um, 8, group, p, mu, Fz, rl, vx, vy, Om, turnv, gamma) + r)
                group += 1
            if v61:
                # the own vertical force, a sequence on one tire (it uses the last forces)
                tire = Tire(name, v61, 4)
                Fx = Fy = 0.0
                for i, (Fz, vx, vy, Om, turnv, gamma, mu) in enumerate(cases(rng, 20)):
                    rl = tire.R0 - rng.uniform(-0.002, 0.03)
                    Fz_in = -150.0 if rl > tire.R0 else Fz
                    r = tire.calc(6, p, mu, Fz_in, rl, vx, vy, Om, turnv, gamma, Fx, Fy)
                    Fx, Fy = r[3], r[4]
                    rows.append((name, 4, 6, group, p, mu, Fz_in, rl, vx, vy, Om, turnv, gamma) + r)
                group += 1
    with open(os.path.join(DATA, "mf_oracle.txt"), "w") as f:
        f.write("# Magic Formula oracle (tire/tests/oracle_mf.py): one case a line; a new group\n")
        f.write("# starts a fresh tire. dataset usemode calcmode group p_bar muRoad Fz_in rLoaded\n")
        f.write("# vx vy Omega turnv gamma | Fz kappa alpha Fx Fy Mx My Mz (SI units)\n")
        for r in rows:
            f.write("%s %d %d %d " % r[:4] + " ".join("%.17g" % v for v in r[4:]) + "\n")
    print("wrote", len(rows), "cases")


if __name__ == "__main__":
    main()

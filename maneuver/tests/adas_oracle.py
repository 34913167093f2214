#!/usr/bin/env python3
"""Reference figures of the traffic follow models and the driver-assistance kinds, written from
their equations alone: the Generic speed and gap controller, the HDM's IIDM-ACC evaluation without
extensions, the emergency brake's times on a steadily closing target and the adaptive cruise
control's demanded acceleration. Writes tests/data/adas_oracle.txt: one line per case,
"<name> <value>"; the C++ tests read it. Run: /usr/bin/python3 adas_oracle.py (numpy)."""
import math
import os

import numpy as np

out = []


def put(name, value):
    out.append("%s %.12g" % (name, value))


# ---- Generic -------------------------------------------------------------------------------
GEN = dict(AccMax=2.0, DecComf=-3.0, DecMax=-8.0, PCtrlSpd=0.5, DistStand=2.0, TimeGap=1.5,
           RelSpdRef=2.0, TAdaptDist=4.0, TLow=2.0, THigh=1.0)


def gen_brake_dist(p, v, vl):
    if v <= vl:
        return 0.0
    dec = abs(p["DecComf"])
    m = abs(p["DecComf"] / p["PCtrlSpd"])
    if v - vl <= m:
        return (v * v - vl * vl) / ((v - vl) * p["PCtrlSpd"])
    vm = m + vl
    return (vm * vm - vl * vl) / dec + (v * v - vm * vm) / (2 * dec)


def generic(p, v, vtrg, limits=(), ahead=None, tl=0.0, acc_limit=11.0):
    vt = vtrg
    if limits and limits[0][0] > 0:
        vt = min(vt, limits[0][0])
    for vl, x in limits[1:]:
        if vl >= 0 and gen_brake_dist(p, v, vl) > x and vl < vt:
            vt = vl
    acc = float(np.clip((vt - v) * p["PCtrlSpd"], p["DecComf"], p["AccMax"]))
    if ahead is not None:
        s, vlead = ahead
        e = (s - p["DistStand"] - p["TimeGap"] * v) / p["TAdaptDist"] + vlead - v
        if abs(e) <= p["RelSpdRef"]:
            c = e / p["TLow"]
        else:
            c = math.copysign(p["RelSpdRef"] / p["TLow"] + (abs(e) - p["RelSpdRef"]) / p["THigh"], e)
        if s < 0.5:
            c -= (0.5 - s) * 3
        acc = min(acc, max(c, p["DecMax"]))
    if tl > 0 and tl < 2 * p["DistStand"] + v * v / abs(p["DecComf"]) and (ahead is None or tl <= ahead[0]):
        acc = min(acc, -v * v / (2 * tl))
    return min(acc, acc_limit)


put("gen_below", generic(GEN, 10, 20))
put("gen_above", generic(GEN, 12, 10))
put("gen_stopline", generic(GEN, 10, 10, tl=20))
put("gen_gap02", generic(GEN, 5, 5, ahead=(0.2, 5)))
put("gen_gap02_nopenalty", generic(GEN, 5, 5, ahead=(0.6, 5)))
put("gen_gap_far", generic(GEN, 20, 25, ahead=(30, 18)))
put("gen_limit_ahead", generic(GEN, 25, 30, limits=((30, 0), (10, 60))))
put("gen_limit_far", generic(GEN, 25, 30, limits=((30, 0), (10, 300))))
put("gen_desdist", GEN["TimeGap"] * 20 * 1.2 + GEN["DistStand"] + (20 - 15) * GEN["RelSpdRef"])

# ---- HDM without extensions, every object parameter 0.5 -----------------------------------
def r(lo, hi, x):
    return lo + (hi - lo) * x


a_max = r(0.5, 3.5, 0.5)
b = r(0.5, 2.5, 1 - 0.5 * (0.5 + 0.5))
delta = r(2, 6, 0.5)
s0 = r(0.5, 3.5, 0.5)
T = r(0.3, 1.5, 0.5)
exploit = r(0.3, 1.0, 0.5)
compl = r(0.8, 1.4, 0.5)
adb = a_max * delta / b
DECMAX = -9.0


def hdm(v, vtrg, acccapa=10.0, obst=None, tol=0.0, limits=()):
    a = max(min(a_max, exploit * acccapa), 0.1)
    lim = [(l[0] * compl if l[0] > 0 else l[0], l[1]) for l in limits]
    if lim and lim[0][0] > 0:
        vtrg = min(vtrg, lim[0][0])
    for vl, x in lim[1:]:
        if vl < 0 or vl >= vtrg:
            continue
        d = 0 if v <= vl else (v * v - vl * vl) / ((1 - (vl / v) ** adb) * b)
        if x < d:
            vtrg = vl
    if v <= vtrg:
        free = a * (1 - (v / vtrg) ** delta)
    else:
        free = -b * (1 - (vtrg / v) ** adb)
    if obst is None:
        return max(free, DECMAX)
    s, vl, al, standing = obst
    sstar = max(0.05, T * v - (vl - v) * 0.5 * v / math.sqrt(a * b)) + (0 if standing else s0)
    z = sstar / s
    if v <= vtrg:
        iidm = a * (1 - z * z) if z >= 1 else free * (1 - z ** (2 * a / free))
    else:
        iidm = free + (a * (1 - z * z) if z >= 1 else 0)
    iidm = max(iidm, DECMAX)
    if standing or tol <= 0:
        return iidm
    vl = max(vl, 0.001)
    dv = v - vl
    al = min(al, a)
    if vl * dv <= -2 * s * al:
        cah = al * v * v / (vl * vl - 2 * s * al)
    else:
        cah = al - dv * dv * (1 if dv >= 0 else 0) / (2 * s)
    cah = max(cah, DECMAX)
    if iidm >= cah:
        return iidm
    res = (1 - tol) * iidm + tol * (cah + b * math.tanh((iidm - cah) / b))
    return max(res, DECMAX)


put("hdm_free", hdm(10, 20))
put("hdm_leader", hdm(20, 30, obst=(40, 15, 0, False)))
put("hdm_leader_blend", hdm(20, 30, obst=(25, 15, -1.0, False), tol=0.8))
put("hdm_stopline", hdm(12, 20, obst=(30, 0, 0, True)))
put("hdm_above", hdm(25, 20))
put("hdm_limit_ahead", hdm(25, 30, limits=((30 / 1.1, 0), (10 / 1.1, 80))))   # limits that the compliance 1.1 brings to 30 and 10
put("hdm_desdist", s0 + max(0, T * 20 - (15 - 20) * 0.5 * 20 / math.sqrt(min(a_max, exploit * 10) * b)))

# ---- GenLongCtrl: target 30 m ahead closing steadily at 10 m/s ----------------------------
decel_max, tau_b, d0, dv = 6.0, 0.2, 30.0, 10.0
t2b = dv / (2 * decel_max) + tau_b
put("aeb_t2b", t2b)
put("aeb_t2c", d0 / dv)
put("aeb_decel_req", dv * dv / (2 * d0))
# warning 2 once T2C < T2B + 1, braking once T2C < T2B: T2C = (d0 - dv t) / dv
put("aeb_t_warn2", (d0 - dv * (t2b + 1.0)) / dv)
put("aeb_t_brake", (d0 - dv * t2b) / dv)
# a decelerating target: the time to collision from d0 = 30 m, closing 10 m/s, closing speed
# falling at dDecel = -1 m/s^2 (the root of 0.5 dDecel t^2 + dv t - d0 = 0)
dd = -1.0
roots = np.roots([0.5 * dd, dv, -d0])
put("aeb_t2c_decel", min(x.real for x in roots if x.real > 0 and abs(x.imag) < 1e-12))

# ---- AccelCtrl: the ACC's demand ----------------------------------------------------------
def acc(v, set_spd, target=None, tgap=1.8, kd=36.0, kv_d=2.0, kv_s=13.0, ax_min=-2.5, ax_max=1.0, dmin=20.0):
    av = (set_spd - v) / kv_s
    if target is None:
        return max(-0.35, min(ax_max, av))
    d, dvr = target
    des = max((v + dvr) * tgap, dmin)
    ad = dvr / kv_d + (d - des) / kd
    return max(ax_min, min(ax_max, min(av, ad)))


put("acc_free20", acc(20, 30))
put("acc_free40", acc(40, 30))
put("acc_target", acc(25, 30, target=(30, -5)))
put("acc_target_far", acc(25, 30, target=(80, 0)))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "adas_oracle.txt"), "w") as f:
    f.write("\n".join(out) + "\n")

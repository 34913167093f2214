#!/usr/bin/env python3
"""Oracle of the torque converter, the converter gearbox and the lock-up control, stepped from
their equations (dt 1 ms, semi-implicit Euler: speed first, then the angle with the new speed).

Converter: speed ratio nu = min(|wp|,|wt|) / max(|wp|,|wt|) for speeds of one sign, else 0;
k_E(nu), mue(nu) by linear interpolation; traction (wp >= wt): Tp = k_E wp^2, Tt = mue Tp;
overrun: Tt = -k_E wt^2, Tp = mue Tt. Lock-up opening m from the position (1 at and above the
disconnect position D, where the reference angles are taken; 0 at and below 0; else pos / D);
lock-up torque TL = (c phi + d (wp - wt)) (1 - m), phi the torsion since the references.

Converter gearbox: the same converter between pump and turbine, an impeller clutch between the
engine side and the pump (none: one body), a ratio that ramps linearly to the target gear's ratio
within the switch time (the gear reported changes when the ramp ends), the turbine tied to the
output through the ratio, no gear losses.

Lock-up control (characteristic mode, closing strategy "drotv"): open until the reference speed
exceeds the lock speed and the lock-up has been open for the delay; closing: closed loop
c = clip(I + P, 0, 1) with P = kp Pf x, I += ki Pf x dt, x = |wp - wt|, for ratio * Ts, then the
cubic from the last closed-loop degree and rate to Pf with the final rate within (1 - ratio) Ts;
closed at c >= min(Pf, 1); a changed target gear opens it at the opening rate; neutral opens it
and resets the state machine to open. Selector neutral from 1.6 s, gear neutral from 1.65 s to 1.8 s.

Writes data/pt_conv_clutch.csv, data/pt_auto_conv.csv and data/pt_lockup.csv.
"""
import os
import numpy as np

DT = 0.001
RPM = 0.104719755
KE_X = [0.0, 0.5, 0.8, 0.9, 1.0]
KE_Y = [0.0016, 0.0015, 0.0012, 0.0008, 0.0]
MUE_X = [0.0, 0.5, 0.85, 1.0]
MUE_Y = [1.9, 1.5, 1.0, 1.0]
HERE = os.path.dirname(os.path.abspath(__file__))


def f32(v):
    return float(np.float32(v))


def interp(xs, ys, x):
    ys = [f32(y) for y in ys]
    return float(np.interp(x, xs, ys))


def hydraulic(wp, wt, adjust=1.0):
    nu = 0.0
    if wp != 0.0 and wt != 0.0 and (wp > 0) == (wt > 0):
        a, b = abs(wp), abs(wt)
        nu = b / a if b <= a else a / b
    nu = min(max(nu, 0.0), 1.0)
    kE = interp(KE_X, [y * adjust for y in KE_Y], nu)
    mue = interp(MUE_X, MUE_Y, nu)
    if wp >= wt:
        Tp = kE * wp * wp
        Tt = mue * Tp
    else:
        Tt = -kE * wt * wt
        Tp = mue * Tt
    return nu, kE, mue, Tp, Tt


def conv_clutch():
    D, c, d = 0.9, 1000.0, 50.0
    J = 0.2 + 0.0001
    trq_in = 150.0
    rot_in, rotv_in, rot_out = 0.0, 100.0, 0.0
    ref_in = ref_out = 0.0
    rows = []
    for k in range(800):
        t = k * DT
        rotv_out = 40.0 + 300.0 * t
        rot_out += rotv_out * DT
        pos = 1.0 if k < 300 else max(0.0, 0.9 - 0.9 * (k - 300) / 200.0)
        nu, kE, mue, Tp, Tt = hydraulic(rotv_in, rotv_out)
        if pos >= D:
            m = 1.0
            ref_in, ref_out = rot_in, rot_out
        else:
            m = 0.0 if pos <= 0.0 else pos / D
        r = 1.0 - m
        TL = 0.0
        if r > 0.0:
            phi = (rot_in - ref_in) - (rot_out - ref_out)
            TL = (c * phi + d * (rotv_in - rotv_out)) * r
        trq_out = TL + Tt
        ratio = mue * m + r
        a = (trq_in - Tp - TL) / J
        rotv_in += a * DT
        rot_in += rotv_in * DT
        rows.append((k, pos, nu, trq_out, rotv_in, rot_in, J * a, ratio))
    with open(os.path.join(HERE, "data", "pt_conv_clutch.csv"), "w") as f:
        f.write("k,pos,w_ratio,Trq_out,rotv_in,rot_in,Trq_SuppInert,i_TrqIn2Out\n")
        for r in rows:
            f.write(",".join(str(r[0]) if i == 0 else repr(float(v)) for i, v in enumerate(r)) + "\n")


def auto_conv():
    ratios = {0: 0.0, 1: 3.5, 2: 2.0}
    t_switch = 0.2
    I_in, I_out = 0.0001, 0.05
    cI_in, cI_out = 0.05, 0.03
    LD, Lc, Ld = 0.9, 1000.0, 50.0
    ID, Ic, Id = 0.9, 1000.0, 50.0
    inert_in, trq_in = 0.15, 120.0
    # start: gear 1, output 10 rad/s, engine side and pump at 100 rad/s
    gear, i, i_gear, didt, switching = 1, 3.5, 3.5, 0.0, False
    gear_no = 1
    rotv_out, rot_out = 10.0, 0.0
    wp, pp = 100.0, 0.0
    wt, pt = rotv_out * i, 0.0
    we, pe = 100.0, 0.0
    lref_p = lref_t = 0.0
    iref_e = iref_p = 0.0
    rows = []
    for k in range(1000):
        t = k * DT
        rotv_out = 10.0 + 20.0 * t
        rot_out += rotv_out * DT
        target = 1 if k < 400 else 2
        pL = 1.0 if k < 600 else 0.0
        pI = -99999.0 if k < 700 else (0.45 if k < 800 else 1.0)
        # impeller clutch
        TI = 0.0
        if pI <= 0.0:
            mI = 0.0
        elif pI >= ID:
            mI = 1.0
            iref_e, iref_p = pe, pp
        else:
            mI = pI / ID
            if mI > 1e-6:
                TI = (Ic * ((pe - iref_e) - (pp - iref_p)) + Id * (we - wp)) * (1.0 - mI)
        connected = mI <= 1e-6
        Jp = inert_in + cI_in if connected else cI_in
        Tpi = trq_in if connected else TI
        nu, kE, mue, Tp, Tt = hydraulic(wp, wt)
        # lock-up
        TL = 0.0
        if pL >= LD:
            mL = 1.0
            lref_p, lref_t = pp, pt
        else:
            mL = 0.0 if pL <= 0.0 else pL / LD
            TL = (Lc * ((pp - lref_p) - (pt - lref_t)) + Ld * (wp - wt)) * (1.0 - mL)
        c_out = Tt + TL
        ap = (Tpi - Tp - TL) / Jp
        supp = Jp * ap
        wp += ap * DT
        pp += wp * DT
        if connected:
            we = wp
            pe += wp * DT
        else:
            ae = (trq_in - TI) / inert_in
            supp += inert_in * ae
            we += ae * DT
            pe += we * DT
        # ratio change
        if target != gear:
            step = target - gear
            gear = target
            i_gear = ratios[target]
            didt = (i_gear - i) / t_switch
            switching = True
        if switching:
            if i_gear == 0.0 or didt == 0.0:
                done = True
            else:
                i += DT * didt
                done = i_gear > i if step > 0 else i > i_gear
            if done:
                i = i_gear
                switching = False
                gear_no = gear
        else:
            gear_no = gear
        # turbine on the output
        Jt = cI_out + I_in
        if i != 0.0:
            wt = rotv_out * i
            inert_out = Jt * i * i + I_out
        else:
            wt += DT * c_out / Jt
            supp += c_out
            inert_out = I_out
        pt += wt * DT
        trq_out = c_out * i
        rows.append((k, gear_no, i, we, wp, wt, c_out, trq_out, supp, inert_out))
    with open(os.path.join(HERE, "data", "pt_auto_conv.csv"), "w") as f:
        f.write("k,GearNo,i,rotv_in,pump,turbine,ClutchTrq_out,Trq_out,Trq_SuppInert,Inert_out\n")
        for r in rows:
            f.write(",".join(str(v) if j < 2 else repr(float(v)) for j, v in enumerate(r)) + "\n")


def lockup():
    delay, Ts, ratio = 0.1, 0.5, 0.5
    kp, ki, Pf, rate_final, grad_open = 1e-3, 0.02, 1.01, 2.75, 100000.0
    lock_rpm, unlock_rpm = 1500.0, 1000.0
    state, close_req, held = 0, 0, 0
    c = 0.0
    passed = 0.0
    close_t = open_t = 0.0
    I = 0.0
    deg_sw = rate_sw = 0.0
    coef = (0.0, 0.0, 0.0, 0.0)
    target, gear_lu = 1, 1
    rows = []
    for k in range(2400):
        t = k * DT
        wp = 300.0
        wt = 100.0 + 100.0 * t
        sel = 0 if 1600 <= k < 1700 else 1
        n = 0 if 1650 <= k < 1800 else 1
        w = abs(wt)
        d = f32(lock_rpm * RPM)
        e = f32(unlock_rpm * RPM)
        if n == 0:
            c = 0.0
            state, close_req, held = 0, 0, 0
            I = close_t = open_t = 0.0
            gear_lu = target
            passed += DT
        elif state == 0:
            if w > d and passed >= delay:
                close_req, state = 1, 1
            if not held:
                gear_lu = target
            passed += DT
        elif state == 2:
            if c > 0.0:
                if w < e:
                    state = 1
                elif target != gear_lu:
                    held, state = 1, 1
            if not held:
                gear_lu = target
            passed += DT
        else:
            passed = 0.0
            if c > 0.0 and target != gear_lu:
                close_req, held = 0, 1
            if close_req and w > e:
                x = abs(wp - wt)
                if open_t == 0.0 and close_t < ratio * Ts:
                    P = kp * Pf * x
                    I += ki * Pf * x * DT
                    c = min(max(I + P, 0.0), 1.0)
                    rate_sw = (c - deg_sw) / DT
                    deg_sw = c
                else:
                    T = (1.0 - ratio) * Ts
                    if open_t == 0.0:
                        y0, s0, y1, s1 = deg_sw, rate_sw, Pf, rate_final
                        a3 = (T * s0 + T * s1 + 2 * y0 - 2 * y1) / T ** 3
                        a2 = -(2 * T * s0 + T * s1 + 3 * y0 - 3 * y1) / T ** 2
                        coef = (a3, a2, s0, y0)
                    tau = open_t
                    c = coef[0] * tau ** 3 + coef[1] * tau ** 2 + coef[2] * tau + coef[3]
                    open_t += DT
                close_t += DT
                if c >= Pf or c >= 1.0:
                    state, close_req = 2, 0
                    close_t = I = open_t = 0.0
                if not held:
                    gear_lu = target
            else:
                c -= grad_open * DT
                if c <= 0.0:
                    c = 0.0
                    held = 0
                    I = close_t = open_t = 0.0
                    state = 0
                    gear_lu = target
                elif not held:
                    gear_lu = target
            passed += DT
        lu = min(max(c, 0.0), 1.0)
        c = lu
        # the shift decision of this step: the neutral selector targets 0, drive from neutral
        # gear 1; in gear 1 the speeds stay between the shift speeds
        if sel == 0:
            target = 0
        elif n <= 0:
            target = 1
        rows.append((k, state, lu, 1.0 - lu, target))
    with open(os.path.join(HERE, "data", "pt_lockup.csv"), "w") as f:
        f.write("k,state,LockUp,Pos,GearNoTrg\n")
        for r in rows:
            f.write("%d,%d,%r,%r,%d\n" % r)


if __name__ == "__main__":
    conv_clutch()
    auto_conv()
    lockup()

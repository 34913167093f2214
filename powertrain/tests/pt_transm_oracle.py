#!/usr/bin/env python3
"""Oracle of the Manual clutch and the Manual gearbox, stepped from their equations.

Clutch: a dry friction clutch on the clutch pedal. Pedal travel
lambda = clip((Pos - Pcon) / (Pdis - Pcon), 0, 1); it sticks when lambda <= 0.01 (reference
angles taken then) and slips again when lambda > 0.01. Slip friction: the odd parabola
F(s) = sign(s) * (Tmax - k (|s| - s_knee)^2) with k = slope^2 / (4 Tmax), s_knee = 2 Tmax / slope,
Tmax beyond the knee. Stuck: spring c * phi, phi = (rot_in - ref_in) - (rot_out - ref_out); beyond
Tmax the reference moves to phi_lim = Tmax / |c| * sign(phi). Transmitted
T = clip(Ts + F, -Tmax, Tmax) * (1 - lambda); the input side a = (Trq_in - T) / J, speed first,
then angle with the new speed. Filtered torsion angle: stuck d += 0.1 (phi_shown - d), slipping
d -= 0.05 d.

Gearbox: ratios follow the target gear in a linear ramp of duration t_switch
(didt = (i_target - i) / t_switch); the change ends when the ratio passed the target in the
direction of the gear step (or at once for neutral); the gear reported switches at the end.
Engaged: rotv_in = rotv_out * i, inertia at the output J i^2 + I_out; neutral: the input turns
freely with Trq_in / J. Output torque Trq_in * i * eta(gear shown); eta inverted while the
power flows back from the output (input torque and input speed of opposite signs by 0.1 rad/s
or more, linear in between): in reverse both are negative and the loss stays on the output side.

Writes data/pt_transm_oracle.csv:
  clutch,k,lambda,Trq_out,rotv_in,rot_in,stick,drot_Stick   (every step)
  gear,k,GearNo,i,rotv_in,rot_in,Trq_out,Inert_out          (every step)
"""
import os
import numpy as np

DT = 0.001


def clutch_case():
    pcon, pdis = 0.3, 0.7
    tmax = 250.0
    slope = 0.1 * tmax
    c = 1500.0
    I_in = 1e-4
    J = 0.15 + I_in
    trq_in = 100.0
    rotv_out = 50.0
    k_par = slope * slope / (4.0 * tmax)
    knee = 2.0 * tmax / slope

    def fric(s):
        a = abs(s)
        y = tmax if a > knee else tmax - k_par * (a - knee) ** 2
        return np.copysign(y, s) if s != 0 else 0.0

    rot_in, rotv_in, rot_out = 0.0, 100.0, 0.0
    stick, ref_in, ref_out, drot = 0, 0.0, 0.0, 0.0
    rows = []
    for k in range(800):
        t = k * DT
        pos = max(0.0, 1.0 - t / 0.5)
        s = rotv_in - rotv_out
        lam = float(np.clip((pos - pcon) / (pdis - pcon), 0.0, 1.0))
        if not stick and lam <= 0.01:
            stick, ref_in, ref_out = 1, rot_in, rot_out
        elif stick and lam > 0.01:
            stick = 0
        F = fric(s)
        Ts, shown = 0.0, 0.0
        if stick:
            phi = (rot_in - ref_in) - (rot_out - ref_out)
            Ts = c * phi
            shown = phi
            if abs(Ts) > tmax:
                lim = np.copysign(tmax / c, phi)
                ref_in = rot_in - lim - (rot_out - ref_out)
                shown = lim
        T = float(np.clip(Ts + F, -tmax, tmax)) * (1.0 - lam)
        a = (trq_in - T) / J
        rotv_in += a * DT
        rot_in += rotv_in * DT
        drot = drot + 0.1 * (shown - drot) if stick else drot - 0.05 * drot
        rows.append(("clutch", k, lam, T, rotv_in, rot_in, stick, drot))
        # the gearbox input turns on at its fixed speed
        rot_out += rotv_out * DT
    return rows


def gear_case():
    fwd = [0.0, 3.5, 2.0, 1.3, 1.0]
    bwd = [0.0, -3.2]
    eta_f = [1.0, 0.98, 0.97, 0.97, 0.97]
    eta_b = [1.0, 0.95]
    t_switch = 0.2
    I_in, I_out, Jin = 1e-4, 0.05, 0.2
    J = Jin + I_in
    rotv_out = 20.0

    def ratio(g):
        return bwd[-g] if g < 0 else fwd[g]

    def target(k):
        if k < 50:
            return 1
        if k < 350:
            return 2
        if k < 400:
            return 0
        if k < 450:
            return 1
        return -1

    gear, i, i_gear, n_sw, didt = 1, 3.5, 3.5, 0, 0.0
    shown = 1
    rot_in, rotv_in = 0.0, rotv_out * i
    rows = []
    for k in range(500):
        trq_in = 100.0 if k < 300 else -40.0
        tg = max(-1, min(4, target(k)))
        running = n_sw != 0
        if tg != gear:
            n_sw = tg - gear
            gear = tg
            i_gear = ratio(tg)
            didt = (i_gear - i) / t_switch
            running = True
        if running:
            if i_gear == 0.0:
                done = True
            else:
                i += DT * didt
                done = i_gear > i if n_sw > 0 else i > i_gear
            if done:
                i, n_sw, shown = i_gear, 0, gear
        else:
            shown = gear
        if i != 0.0:
            rotv_in = rotv_out * i
            inert_out = J * i * i + I_out
        else:
            inert_out = I_out
            rotv_in += trq_in / J * DT
        rot_in += rotv_in * DT
        e = eta_b[-shown] if shown < 0 else eta_f[shown]
        along = rotv_in if trq_in >= 0 else -rotv_in
        if along < 0:
            e = e + min(1.0, -along / 0.1) * (1.0 / e - e)
        rows.append(("gear", k, shown, i, rotv_in, rot_in, trq_in * i * e, inert_out))
    return rows


out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "pt_transm_oracle.csv")
with open(out, "w") as f:
    for r in clutch_case() + gear_case():
        f.write(",".join([r[0]] + ["%.17g" % v for v in r[1:]]) + "\n")
print("wrote", out)

#!/usr/bin/env python3
"""Oracle of the SimNet extrapolation: a partner accelerating uniformly is seen through
exchanges every dt cycles, used tStart cycles after they were sent (the data of the
synchronised start, measured just before Simulate cycle 0, start the estimate); between exchanges the
partner's pose is integrated (velocity first, then position) with a correction acceleration
  a = a_received + Kp (x_received - x_snapshot) + Kv (v_received - v_snapshot),
Kp = 2 K_pos / T^2, Kv = K_vel / T, T = dt * DeltaT, the received acceleration counted as 0 in
the first dt Simulate cycles, and the snapshot taken in every send cycle.

Writes data/simnet_extrapolate.csv: cycle, extrapolated x, its velocity, the partner's true x.
"""
import csv
import os

DT_CYC, T_START, DELTA_T = 10, 1, 0.001
K_POS, K_VEL = 0.1, 0.5
T = DT_CYC * DELTA_T
KP, KV = 2 * K_POS / T ** 2, K_VEL / T
X0, V0, A = 5.0, 10.0, 2.0
N = 300


def truth(cycle):
    """The partner's measurement at the end of Simulate cycle `cycle` (exact kinematics)."""
    t = (cycle + 1) * DELTA_T
    return X0 + V0 * t + 0.5 * A * t * t, V0 + A * t, A


def main():
    rows = []
    state = snap = None
    for c in range(N):
        new = c >= T_START and (c - T_START) % DT_CYC == 0
        send = c % DT_CYC == 0
        if state is None:
            first = truth(c - 1)
            state = [first[0], first[1], first[2]]
            snap = list(state)
        if new:
            recv = truth(c - T_START)
            acc = recv[2] if c >= DT_CYC else 0.0
            state[2] = acc + KP * (recv[0] - snap[0]) + KV * (recv[1] - snap[1])
        state[1] += state[2] * DELTA_T
        state[0] += state[1] * DELTA_T
        if send:
            snap = list(state)
        rows.append((c, state[0], state[1], truth(c)[0]))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "simnet_extrapolate.csv")
    with open(out, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["cycle", "x", "v", "x_true"])
        for r in rows:
            w.writerow([r[0]] + ["%.15g" % v for v in r[1:]])


if __name__ == "__main__":
    main()

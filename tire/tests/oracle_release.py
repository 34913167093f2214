#!/usr/bin/python3
"""Independent oracle of a wheel released from a lock on the Magic Formula 5.2 tire.

A wheel of inertia J rolls on a road that moves under it at a held speed vx; its tire carries
the load Fz. At t = 0 it is locked (Omega = 0, the relaxed slip caught up at -1) and the brake
lets go, to a remaining torque Tb or to nothing. Each step of dt, in this order:

- the slip from the wheel: kappa = (Re Omega - vx) / |vx| with the effective rolling radius
  Re = R0 - (FNOMIN / Cz) (FREFF Fz / FNOMIN + DREFF atan(BREFF Fz / FNOMIN));
- the lag of the slip, an implicit step of sigma dk'/dt = max(|vx|, v_switch) (kappa - k')
  with the relaxation length sigma = (PTX1 + PTX2 dfz) exp(-PTX3 dfz) R0 Fz / FNOMIN LSGKP:
  k' += (kappa - k') dt / (tau + dt), tau = sigma / max(|vx|, v_switch);
- the lagged slip is the carcass's deflection: once the wheel runs faster than the road by more
  than a slip of 0.05 while the lag still brakes (k' < 0 < 0.05 < kappa), that deflection has
  nothing left to push against, and k' = 0 (below 0.05 it is left alone: the small swings of a
  wheel about its free-rolling balance);
- the forces of the published Magic Formula at k' (use mode 14, no slip angle), from
  oracle_mf.py: Fx and the rolling resistance moment My;
- the wheel: J dOmega/dt = -rLoaded Fx - My - Tb, one explicit step, the rolling resistance
  faded out below a belt speed of 0.01 m/s by the raised cosine (1 - cos(pi v / 0.01)) / 2;
  the brake holds a wheel
  at rest but never turns it backwards (Omega stays at least 0).

The same steps without the stop at zero slip show the fault the stop mends: the wheel runs on
to several times the road speed, its tire driving the car.

It writes tire/tests/data/mf_release.txt: per case a header line "case vx mu Tb_frac" and
the state every 5 ms: t Omega kappa' Fx, and the case's largest ratio of belt to road speed.
Run by hand: /usr/bin/python3 oracle_release.py [--plot DIR]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import oracle_mf  # noqa: E402

DATA = os.path.join(HERE, "data")
FZ, J, DT, T_END, V_SWITCH = 5000.0, 1.0, 0.001, 0.4, 10.0
SLIP_STOP = 0.05
SPEEDS = (5.0, 10.0, 20.0, 30.0)
FRICTIONS = (1.0, 0.85, 0.5)
BRAKE = (0.0, 0.3)      # the remaining brake torque, a fraction of mu Fz R0


def Re(tire):
    g, R0, Fn = tire.g, tire.R0, tire.FNOMIN
    Cz = g("Vertical.VERTICAL_STIFFNESS")
    return R0 - Fn / Cz * (g("Vertical.FREFF") * FZ / Fn +
                           g("Vertical.DREFF") * math.atan(g("Vertical.BREFF") * FZ / Fn))


def release(tire, vx, mu, tb_frac, stop=True):
    g, R0, Fn = tire.g, tire.R0, tire.FNOMIN
    rl = R0 - FZ / g("Vertical.VERTICAL_STIFFNESS")
    dfz = (FZ - tire.Fz0) / tire.Fz0
    re = Re(tire)
    sigma = ((g("Long.PTX1") + g("Long.PTX2") * dfz) * math.exp(-g("Long.PTX3") * dfz) *
             R0 * FZ / Fn * tire.s("LSGKP"))
    tau = sigma / max(abs(vx), V_SWITCH)
    LMUX = tire.s("LMUX") * mu / g("muRoad", 1)
    LMUY = tire.s("LMUY") * mu / g("muRoad", 1)
    Tb = tb_frac * mu * FZ * R0
    Om, ks = 0.0, -1.0
    rows, worst = [], 0.0
    for n in range(int(round(T_END / DT))):
        kappa = (re * Om - vx) / abs(vx)
        ks += (kappa - ks) * DT / (tau + DT)
        if stop and ks < 0 and kappa > SLIP_STOP:
            ks = 0.0
        ke = min(max(ks, g("Range.KPUMIN")), g("Range.KPUMAX"))
        Fx, _, _, My, _ = tire.forces(FZ, dfz, 0.0, 0.0, ke, 0.0, 0.0, vx, Om, 0.0, LMUX, LMUY, 6)
        if n % 5 == 0:
            rows.append((n * DT, Om, ks, Fx))
        worst = max(worst, re * Om / vx)
        vb = re * Om
        fade = 1.0 if abs(vb) >= 0.01 else (1 - math.cos(math.pi * vb / 0.01)) / 2
        Om = max(0.0, Om + DT * (-rl * Fx - My * fade - Tb) / J)
    return rows, worst


def main():
    tire = oracle_mf.Tire("MF52_Demo", False, 14)
    out = ["# A wheel released from a lock (tire/tests/oracle_release.py): MF52_Demo, use mode 14,",
           "# Fz %g N, J %g kg m^2, dt %g s, %g s; per case 'case vx mu Tb_frac worst_ratio'" % (FZ, J, DT, T_END),
           "# then rows 't Omega kappa_relaxed Fx' every 5 ms (SI units)"]
    plots = []
    for vx in SPEEDS:
        for mu in FRICTIONS:
            for tb in BRAKE:
                rows, worst = release(tire, vx, mu, tb)
                _, before = release(tire, vx, mu, tb, stop=False)
                out.append("case %g %g %g %.17g" % (vx, mu, tb, worst))
                out += ["%.17g %.17g %.17g %.17g" % r for r in rows]
                print("vx %4.1f mu %.2f Tb %.1f: belt/road at most %.3f (lag without the stop %.3f)"
                      % (vx, mu, tb, worst, before))
                plots.append((vx, mu, tb))
    with open(os.path.join(DATA, "mf_release.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
    if len(sys.argv) > 2 and sys.argv[1] == "--plot":
        plot(tire, sys.argv[2])


def plot(tire, folder):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(2, 2, figsize=(12, 8), sharex=True)
    for col, (vx, mu) in enumerate(((10.0, 1.0), (30.0, 0.85))):
        for stop, style in ((False, "--"), (True, "-")):
            rows, _ = release(tire, vx, mu, 0.0, stop)
            t = [r[0] for r in rows]
            ax[0][col].plot(t, [Re(tire) * r[1] / vx for r in rows], style,
                            label="lag stops at zero slip" if stop else "lag as before")
            ax[1][col].plot(t, [r[3] for r in rows], style)
        ax[0][col].axhline(1.1, color="grey", lw=0.5)
        ax[0][col].set_title("released from lock, vx %g m/s, mu %g" % (vx, mu))
        ax[0][col].set_ylabel("belt speed / road speed")
        ax[1][col].set_ylabel("Fx (N)")
        ax[1][col].set_xlabel("t (s)")
        ax[0][col].legend()
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "release_oracle.png"), dpi=80)


if __name__ == "__main__":
    main()

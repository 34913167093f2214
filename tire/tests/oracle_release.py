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
- the lagged slip stands for the carcass's deflection, which carries the force: its relaxation
  length is sigma times the slope of the pure-slip force curve at k' over its slope at zero slip
  (the slopes by central differences of the published curve), so it vanishes at the peak and,
  past it, where the contact patch slides, k' = kappa; where kappa and k' have opposite signs
  it is further multiplied by 0.003 / (0.003 + |kappa|), the deflection the wheel's slip has
  turned against unloading the faster the further the wheel runs past;
- the forces of the published Magic Formula at k' (use mode 14, no slip angle), from
  oracle_mf.py: Fx and the rolling resistance moment My;
- the wheel: J dOmega/dt = -rLoaded Fx - My - Tb, one explicit step, the rolling resistance
  faded out below a belt speed of 0.01 m/s by the raised cosine (1 - cos(pi v / 0.01)) / 2;
  the brake holds a wheel
  at rest but never turns it backwards (Omega stays at least 0).

The same steps with the plain lag (sigma throughout) show the fault this mends: the wheel runs
on to several times the road speed, its tire driving the car.

A second table brakes a free-rolling wheel with a torque past the road's grip until it locks:
the locked wheel's force must come to the sliding force of the curve at a slip of -1. A third
brakes it with a torque the road holds: the wheel settles to a steady slip, where the plain lag
keeps it swinging (the swing of Fx over the last half second, printed for both).

It writes tire/tests/data/mf_release.txt: per case a header line "case vx mu Tb_frac worst"
(for a lock "lock vx mu Tb_frac Fx_sliding", for a held brake "hold vx mu Tb_frac Fx_swing") and the state every 5 ms: t Omega kappa' Fx, and
the case's largest ratio of belt to road speed.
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
DFZ = 0.0   # set from the tire in main
SLIP_AGAINST = 0.003
SPEEDS = (5.0, 10.0, 20.0, 30.0)
FRICTIONS = (1.0, 0.85, 0.5)
BRAKE = (0.0, 0.3)      # the remaining brake torque, a fraction of mu Fz R0
LOCK_TB, LOCK_END = 1.6, 0.6   # the brake torque that locks a rolling wheel, and how long
HOLD_TB, HOLD_END = (0.6, 0.75), 1.0   # brake torques the road holds, and how long


def Re(tire):
    g, R0, Fn = tire.g, tire.R0, tire.FNOMIN
    Cz = g("Vertical.VERTICAL_STIFFNESS")
    return R0 - Fn / Cz * (g("Vertical.FREFF") * FZ / Fn +
                           g("Vertical.DREFF") * math.atan(g("Vertical.BREFF") * FZ / Fn))


def lag_step(tire, ks, kappa, sigma, tau_of, mu, form):
    """One step of the lagged slip: form "new" as above, "plain" the lag of sigma throughout."""
    L = sigma
    if form == "new":
        f = lambda k: pure_fx(tire, k, mu)
        h = 1e-6
        shx = (tire.g("Long.PHX1") + tire.g("Long.PHX2") * DFZ) * tire.s("LHX")
        k0 = (f(-shx + h) - f(-shx - h)) / (2 * h)
        r = (f(ks + h) - f(ks - h)) / (2 * h) / k0
        L *= max(r, 0.0)
        if ks * kappa < 0:
            L *= SLIP_AGAINST / (SLIP_AGAINST + abs(kappa))
    if L <= 0:
        return kappa
    tau = tau_of(L)
    return ks + (kappa - ks) * DT / (tau + DT)


def pure_fx(tire, k, mu):
    LMUX = tire.s("LMUX") * mu / tire.g("muRoad", 1)
    ke = min(max(k, tire.g("Range.KPUMIN")), tire.g("Range.KPUMAX"))
    return tire.forces(FZ, DFZ, 0.0, 0.0, ke, 0.0, 0.0, 10.0, 0.0, 0.0, LMUX, LMUX, 6)[0]


def release(tire, vx, mu, tb_frac, form="new", lock=False, t_end=T_END):
    """A wheel released from a lock (lock False) or a rolling wheel braked into one (True)."""
    g, R0, Fn = tire.g, tire.R0, tire.FNOMIN
    rl = R0 - FZ / g("Vertical.VERTICAL_STIFFNESS")
    re = Re(tire)
    sigma = ((g("Long.PTX1") + g("Long.PTX2") * DFZ) * math.exp(-g("Long.PTX3") * DFZ) *
             R0 * FZ / Fn * tire.s("LSGKP"))
    tau_of = lambda L: L / max(abs(vx), V_SWITCH)
    LMUX = tire.s("LMUX") * mu / g("muRoad", 1)
    LMUY = tire.s("LMUY") * mu / g("muRoad", 1)
    Tb = tb_frac * mu * FZ * R0
    Om, ks = (vx / re, 0.0) if lock else (0.0, -1.0)
    rows, worst = [], 0.0
    for n in range(int(round(t_end / DT))):
        kappa = (re * Om - vx) / abs(vx)
        ks = lag_step(tire, ks, kappa, sigma, tau_of, mu, form)
        ke = min(max(ks, g("Range.KPUMIN")), g("Range.KPUMAX"))
        Fx, _, _, My, _ = tire.forces(FZ, DFZ, 0.0, 0.0, ke, 0.0, 0.0, vx, Om, 0.0, LMUX, LMUY, 6)
        if n % 5 == 0:
            rows.append((n * DT, Om, ks, Fx))
        worst = max(worst, re * Om / vx)
        vb = re * Om
        fade = 1.0 if abs(vb) >= 0.01 else (1 - math.cos(math.pi * vb / 0.01)) / 2
        Om = max(0.0, Om + DT * (-rl * Fx - My * fade - Tb) / J)
    return rows, worst


def fx_swing(rows):
    """The swing of Fx over the last half second of a case's rows."""
    fx = [r[3] for r in rows if r[0] >= rows[-1][0] - 0.5]
    return max(fx) - min(fx)


def main():
    global DFZ
    tire = oracle_mf.Tire("MF52_Demo", False, 14)
    DFZ = (FZ - tire.Fz0) / tire.Fz0
    out = ["# A wheel released from a lock (tire/tests/oracle_release.py): MF52_Demo, use mode 14,",
           "# Fz %g N, J %g kg m^2, dt %g s, %g s; per case 'case vx mu Tb_frac worst_ratio'" % (FZ, J, DT, T_END),
           "# or 'lock vx mu Tb_frac Fx_sliding' (braked into a lock, %g s)," % LOCK_END,
           "# then rows 't Omega kappa_relaxed Fx' every 5 ms (SI units)"]
    for vx in SPEEDS:
        for mu in FRICTIONS:
            for tb in BRAKE:
                rows, worst = release(tire, vx, mu, tb)
                _, before = release(tire, vx, mu, tb, form="plain")
                out.append("case %g %g %g %.17g" % (vx, mu, tb, worst))
                out += ["%.17g %.17g %.17g %.17g" % r for r in rows]
                print("vx %4.1f mu %.2f Tb %.1f: belt/road at most %.3f (plain lag %.3f)"
                      % (vx, mu, tb, worst, before))
    for vx in (10.0, 30.0):
        for mu in (1.0, 0.5):
            rows, _ = release(tire, vx, mu, LOCK_TB, lock=True, t_end=LOCK_END)
            fs = pure_fx(tire, -1.0, mu)
            out.append("lock %g %g %g %.17g" % (vx, mu, LOCK_TB, fs))
            out += ["%.17g %.17g %.17g %.17g" % r for r in rows]
            print("lock vx %4.1f mu %.2f: Fx at the end %.1f, sliding %.1f" % (vx, mu, rows[-1][3], fs))
    for vx in (5.0, 10.0):
        for mu in (1.0, 0.5):
            for tb in HOLD_TB:
                rows, _ = release(tire, vx, mu, tb, lock=True, t_end=HOLD_END)
                swing = fx_swing(rows)
                plain = fx_swing(release(tire, vx, mu, tb, form="plain", lock=True, t_end=HOLD_END)[0])
                out.append("hold %g %g %g %.17g" % (vx, mu, tb, swing))
                out += ["%.17g %.17g %.17g %.17g" % r for r in rows]
                print("hold vx %4.1f mu %.2f Tb %.2f: Fx swings %.1f N (plain lag %.1f N)" % (vx, mu, tb, swing, plain))
    with open(os.path.join(DATA, "mf_release.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
    if len(sys.argv) > 2 and sys.argv[1] == "--plot":
        plot(tire, sys.argv[2])


def plot(tire, folder):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(2, 3, figsize=(16, 8), sharex=True)
    for col, (vx, mu) in enumerate(((3.0, 1.0), (10.0, 1.0), (30.0, 0.85))):
        for form, style in (("plain", "--"), ("new", "-")):
            rows, _ = release(tire, vx, mu, 0.0, form)
            t = [r[0] for r in rows]
            ax[0][col].plot(t, [Re(tire) * r[1] / vx for r in rows], style, label="lag " + form)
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

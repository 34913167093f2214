#!/usr/bin/python3
"""Model of the driver step's yaw prognosis and front-axle load fluctuation for a car driving
straight at 10 m/s, written from the rules of the state preparation:

  Lag2(u; T1, T2): f1 = s1 + (u - s1) dt/(T1 + dt), f2 = s2 + (f1 - s2) dt/(T2 + dt), y = 2 f1 - f2
  contact factor q = clamp(1 - 10 |F - Lag2(F; 0.1, 0.05)| / (9.81 m), 0.1, 1), F the total load;
  forward: q <= max(0.1, 1 - (LatDevPrevAbsF - DevMax)) once the deviation reaches DevMax;
  YawProFac = Lag2(q; 1, 0.5) rising, Lag2(q; 0.1, 0.05) falling (against the previous step);
  tYawProEff = 5 tYawProW YawProFac; L = clamp((vx - 5)/10, 0, 1), M = (1 - L) min(1, 5 YawProFac);
  PreDynGain = tPreDynW (M + L)(1 - |1 - ReactFac|/2);
  front sum S over Lag2(S; 10, 5) (at least 100 N; both averages restarted below 0.1 s),
  residual = ratio - Lag2(ratio; 0.0025, 0.00125), e = min(1, |residual g|) with g = 1.25 below
  0.025, 200 above 4, else 50 x the knowledge value (the learned preview time); e above the
  previous step's value: Lag2(e^2; 1, 0.5), else Lag2(0; 5, 2.5); the result at most 0.1.

Every call is a new step of 0.01 s. Writes data/stateprep_oracle.txt: one line per case and step
with case, t, YawProFac, tYawProEff, PreDynGain, FrontLoadVar."""
import math
import os


class Lag2:
    def __init__(self, v=0.0):
        self.s1 = self.s2 = v

    def set(self, v):
        self.s1 = self.s2 = v

    def out_prev(self):
        return 2 * self.s1 - self.s2

    def __call__(self, u, T1, T2, dt):
        f1 = self.s1 + (u - self.s1) * dt / (T1 + dt)
        f2 = self.s2 + (f1 - self.s2) * dt / (T2 + dt)
        self.s1, self.s2 = f1, f2   # every call is accepted
        return 2 * f1 - f2


def loads(t, amp):
    """Front loads oscillate from 0.5 s on (3 Hz), the rear ones stay."""
    a = amp * math.sin(2 * math.pi * 3 * (t - 0.5)) if t > 0.5 else 0.0
    return [3500 + a, 3500 + a, 3500, 3500]


def lat_dev(t):
    """Filtered preview deviation: 0 up to 1 s, then rising 0.5 m/s."""
    return max(0.0, (t - 1.0) * 0.5)


def run(case, tpreview, amp, n=400):
    dt, mass, vx = 0.01, 1500.0, 10.0
    tYawProW, tPreDynW, react, devmax = 0.02, 0.04, 0.6, 0.2
    fz, yawpro = Lag2(), Lag2()
    slow, fast, var = Lag2(), Lag2(), Lag2()
    keep = 0.0
    rows = []
    for k in range(1, n + 1):
        t = k * dt
        Fz = loads(t, amp)
        F = max(100.0, sum(Fz))
        q = min(1.0, max(0.1, 1 - 10 * abs(F - fz(F, 0.1, 0.05, dt)) / (9.81 * mass)))
        over = lat_dev(t) - devmax
        if over >= 0:
            q = min(q, max(0.1, 1 - over))
        falling = q < yawpro.out_prev()
        fac = yawpro(q, 0.1 if falling else 1.0, 0.05 if falling else 0.5, dt)
        eff = 5 * tYawProW * fac
        L = min(1.0, max(0.0, (vx - 5) / 10))
        M = (1 - L) * min(1.0, 5 * fac)
        gain = tPreDynW * (M + L) * (1 - 0.5 * abs(1 - react))

        S = Fz[0] + Fz[1]
        if t < 0.1:
            slow.set(S)
            fast.set(1.0)
        avg = max(100.0, slow(S, 10, 5, dt))
        ratio = S / avg
        res = ratio - fast(ratio, 0.0025, 0.00125, dt)
        g = 1.25 if tpreview < 0.025 else 200.0 if tpreview > 4 else 50 * tpreview
        e = min(1.0, abs(res * g))
        if e > keep:
            v = var(e * e, 1, 0.5, dt)
        else:
            v = var(0.0, 5, 2.5, dt)
        flv = min(v, 0.1)
        keep = flv
        rows.append((case, t, fac, eff, gain, flv))
    return rows


def main():
    rows = []
    rows += run(0, -9999.0, 500.0)   # unset preview time: gain 1.25
    rows += run(1, 1.0, 500.0)       # gain 50
    rows += run(2, 10.0, 2000.0)     # gain 200, large swings: the 0.1 cap
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "stateprep_oracle.txt")
    with open(out, "w") as f:
        f.write("# case t YawProFac tYawProEff PreDynGain FrontLoadVar\n")
        for r in rows:
            f.write("%d %.2f %.17g %.17g %.17g %.17g\n" % r)


if __name__ == "__main__":
    main()

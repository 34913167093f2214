#!/usr/bin/python3
"""Independent reference of the hydromount and of the mount's dynamic stiffness test.

Written from the model equations, not from the C++ code:
  K(s) = k1 + c1 s + C Rd s (I s + R) / (I Rd s^2 + (R Rd + C I) s + C (Rd + R))
is the dynamic stiffness of the lumped model; its magnitude and phase over frequency form the
measured tables the identification starts from. The weighted least-squares problem of the
five-coefficient rational fit is solved with numpy.linalg.lstsq (no normal equations), the
amplitude estimate with numpy.fft over the same windows, the stiffness test's DFT with a dense
matrix product.

Run: /usr/bin/python3 vehicle/tests/oracle_hydromount.py   (writes vehicle/tests/data/hydromount_*)
"""
import math
import os

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

PAR = dict(k1=2e5, c1=100.0, C=3e5, I=76.0, R=2865.0, Rd=1e7)
TWO_PI = 6.283185307179586
DEG = 0.017453292  # the reader's degree factor


def K_of_s(s, k1, c1, C, I, R, Rd):
    # the same transfer function as a ratio of polynomials (scipy) as a cross-check of the formula
    num = np.polyadd(np.polymul([c1, k1], [I * Rd, R * Rd + C * I, C * (Rd + R)]),
                     [C * Rd * I, C * Rd * R, 0.0])
    den = [I * Rd, R * Rd + C * I, C * (Rd + R)]
    direct = k1 + c1 * s + C * Rd * s * (I * s + R) / (I * Rd * s**2 + (R * Rd + C * I) * s + C * (Rd + R))
    _, h = signal.freqs(num, den, worN=np.imag(s))
    assert np.allclose(h, direct, rtol=1e-12)
    return direct


def table(freqs, amps_mm):
    """Rows amplitude mm, frequency Hz, |K| N/mm, phase deg, as text with 12 digits."""
    rows = []
    for a in amps_mm:
        K = K_of_s(1j * TWO_PI * np.asarray(freqs), **PAR)
        for f, k in zip(freqs, K):
            rows.append((a, f, abs(k) / 1000.0, math.degrees(np.angle(k))))
    return rows


def write_table(name, rows, comment):
    with open(os.path.join(DATA, name), "w") as out:
        out.write("# " + comment + "\n# amplitude mm, frequency Hz, stiffness N/mm, phase deg\n")
        for r in rows:
            out.write("%.12g %.12g %.12g %.12g\n" % r)
    # what the reader gets back from the text
    return [tuple(float("%.12g" % v) for v in r) for r in rows]


def fit_weights(K, phi, a, b):
    n = len(K)
    iKmin = int(np.argmin(K))
    iKmax = int(np.argmax(K))
    iPmax = int(np.argmax(phi))
    iPmin = n - 5
    if n >= 6:
        cand = list(range(iPmax + 1, n - 5))
        if cand:
            iPmin = cand[int(np.argmin([phi[j] for j in cand]))]
    w = np.empty(n)
    for i in range(n):
        if iKmin <= i <= iKmax:
            w[i] = a
        elif n < 6:
            w[i] = b
        else:
            w[i] = 1.0 if i < iPmin else b
    return w / w.sum()


def lstsq_five(f, K, phi, w):
    om = TWO_PI * f
    Kp, Kpp = K * np.cos(phi), K * np.sin(phi)
    K0 = K[0]
    z = np.zeros_like(om)
    # unknowns a3, a2, a1, b2, b1
    E1 = np.column_stack([-om**3, z, om, om**2 * Kpp, -om * Kp])
    E2 = np.column_stack([z, -om**2, z, om**2 * Kp, om * Kpp])
    A = np.vstack([E1 * w[:, None], E2 * w[:, None]])
    y = np.concatenate([Kpp * w, (Kp - K0) * w])
    # column scaling only conditions the solver; the solution is the same least-squares one
    s = np.linalg.norm(A, axis=0)
    x, *_ = np.linalg.lstsq(A / s, y, rcond=None)
    return x / s


def amplitude_estimate(f_hz, amp, dt, steps):
    """The hydromount's estimate after `steps` steps of amp sin(2 pi f t), t = n dt."""
    D1 = math.ceil(0.05 / dt); T1 = D1 * dt; N1 = math.ceil(2 / T1) + 1; L = D1 * (N1 - 1) + 1
    D2 = math.ceil(0.0078125 / dt); T2 = D2 * dt; N2 = math.ceil(0.25 / T2) + 1
    nShort = math.ceil(50 * 128 * T2); bin4 = int(4 * 128 * T2)
    binLo = math.ceil(0.3 * 64 * T1); binHi = math.ceil(5 * 64 * T1)
    x = amp * np.sin(TWO_PI * f_hz * np.arange(steps) * dt)
    last = steps - 1
    hist = np.zeros(L)
    got = x[max(0, steps - L):]
    hist[:len(got)] = got[::-1]          # newest first, zeros where nothing was written yet
    mean = hist.sum() / L

    def hann(n):
        return 0.5 * (1 - np.cos(2 * np.pi * np.arange(n) / n))

    s = (hist[np.arange(N2) * D2] - mean) * 2 * hann(N2)
    X = np.abs(np.fft.fft(s, 128))[1:min(nShort, 63) + 1]
    peak = int(np.argmax(X)) + 1
    if peak > bin4:
        return 2 * X[peak - 1] / N2, peak
    q = (hist[np.arange(N1) * D1] - mean) * 2 * hann(N1)
    Y = np.abs(np.fft.fft(q, 64))[binLo:binHi + 1]
    return 2 * Y.max() / N1, peak


def dyn_stiff(force_law, f, A, dt, nsim, neval):
    """DynStiff (N/mm) and phase (deg) of the stiffness test for one frequency."""
    T = 1.0 / f
    om = TWO_PI * f
    N = math.ceil(nsim * T / dt) + 1
    K = math.ceil(neval * T / dt) + 1
    t = np.arange(N) * dt
    l = A * np.sin(om * t)
    v = A * om * np.cos(om * t)
    F = force_law(l, v)
    lk, Fk = l[N - K:], F[N - K:]
    x = lk - lk.mean()
    y = -Fk - (-Fk).mean()
    m = np.arange(K // 2 + 1)[:, None]
    W = np.exp(-2j * np.pi * m * np.arange(K)[None, :] / K)
    X, Y = W @ x, W @ y
    px = np.angle(X[int(np.argmax(np.abs(X)))])
    py = np.angle(Y[int(np.argmax(np.abs(Y)))])
    px += 2 * np.pi if px < 0 else 0
    py += 2 * np.pi if py < 0 else 0
    d = py - px + (2 * np.pi if py < px else 0)
    phase = (d - 2 * np.pi) * 57.29577951 if d >= np.pi else d * 57.29577951
    return (Fk.max() - Fk.min()) * 0.5 / A * 0.001, phase


def main():
    os.makedirs(DATA, exist_ok=True)

    # identification table: 0.1 Hz and 19 frequencies from 2 to 50 Hz, two amplitudes
    f_id = [0.1] + list(np.linspace(2, 50, 19))
    rows = write_table("hydromount_ident.dat", table(f_id, [0.5, 2.0]),
                       "lumped model k1 2e5 c1 100 C 3e5 I 76 R 2865 Rd 1e7")
    g = np.array([r for r in rows if r[0] == 0.5])
    f, K, phi = g[:, 1], g[:, 2] * 1000.0, g[:, 3] * DEG
    w = fit_weights(K, phi, 12.0, 1.5)
    x = lstsq_five(f, K, phi, w)
    with open(os.path.join(DATA, "hydromount_lstsq.dat"), "w") as out:
        out.write("# weighted five-coefficient fit (a 12, b 1.5) of the 0.5 mm group of "
                  "hydromount_ident.dat by numpy.linalg.lstsq\n# a3 a2 a1 b2 b1\n")
        out.write(" ".join("%.17g" % v for v in x) + "\n")
        out.write("# row weights\n" + " ".join("%.17g" % v for v in w) + "\n")

    # reproduction table: rows from 1 to 50 Hz
    f_rep = [1.0] + list(np.linspace(2, 50, 19))
    write_table("hydromount_repro.dat", table(f_rep, [0.5, 2.0]),
                "lumped model k1 2e5 c1 100 C 3e5 I 76 R 2865 Rd 1e7, rows from 1 Hz")

    # amplitude estimate after 3 s of a steady sine of 1 mm, dt 1 ms
    with open(os.path.join(DATA, "hydromount_amp.dat"), "w") as out:
        out.write("# frequency Hz, estimate m, peak bin of the short spectrum "
                  "(1 mm sine, dt 1 ms, 3000 steps)\n")
        for fa in (10.0, 2.0):
            a, peak = amplitude_estimate(fa, 1e-3, 0.001, 3000)
            out.write("%.12g %.17g %d\n" % (fa, a, peak))

    # stiffness test of a linear element: c 1e5, d 0 and d 1000; 1 mm, 10 Hz, dt 1 ms, 30/1
    with open(os.path.join(DATA, "hydromount_dynstiff.dat"), "w") as out:
        out.write("# c N/m, d N s/m, frequency Hz, DynStiff N/mm, phase deg "
                  "(Coeff element, 1 mm, dt 1 ms, 30 simulated, 1 evaluated period)\n")
        for c, d in ((1e5, 0.0), (1e5, 1000.0)):
            ds, ph = dyn_stiff(lambda l, v: -l * c - v * d, 10.0, 1e-3, 0.001, 30, 1)
            out.write("%.12g %.12g 10 %.12g %.12g\n" % (c, d, ds, ph))
        out.write("# |K| N/mm of the lumped model at the frequencies of the hydromount run\n")
        for fr in np.linspace(1, 50, 20):
            k = K_of_s(1j * TWO_PI * fr, **PAR)
            out.write("K %.12g %.12g\n" % (fr, abs(k) / 1000.0))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Independent reference for the TwistBeam equations (14 coordinates).

Built from the model's definition alone: the kinematic chain (beam free z-x-y, arms z-y-x
about the beam joints, carriers z about the arm joints, wheels rigid Rz(toe)·Rx(camber)) as
products of elementary rotations, whose value and first two derivatives come from sympy and
are combined by the product rule (a 14-coordinate symbolic expansion is far too slow); the
mass matrix from the bodies' partial velocities, the velocity terms in Kane's form
(−m·a0·J − (I·α0 + ω × I·ω)·w), the loads' generalised forces, gravity 9.806; K and D as the
derivatives of the generalised forces of the bushings (linear spring and damper in the
bushing's current axes, H·F included) and of the joint torsion springs through the rate
map P (sympy). A = M − c·D − c²·K, B = Q + G + V + c·K·qp (K, D mirrored from their lower
triangles), qpp = A⁻¹·B.

Writes tests/data/kane_twistbeam.txt: per case the inputs, then A, B, qpp, K, D (lower
triangles row by row). Checks on the way that M is the Hessian of the kinetic energy in the
rates (central differences; T from the bodies' velocities, angular ones by differences of
the rotations).
"""
import functools
import os

import numpy as np
import sympy as sp

import tb_kin as tbk
from tb_kin import angular, lower, rot_np

rng = np.random.default_rng(164)
N = 14
q = sp.symbols('q0:14')
qd = sp.symbols('qd0:14')


Chain = functools.partial(tbk.Chain, n=N)


def vec(x):
    return np.array(x, dtype=float)


def make_params():
    P = {}
    P['Vhcl2TorsBeam'] = rng.uniform(-0.5, 0.5, 3) + [-1.0, 0.0, 0.3]
    for s, sg in ((0, 1.0), (1, -1.0)):
        S = {}
        S['TrsBeam2TrlArm'] = np.array([0.05, 0.55 * sg, 0.02]) + rng.uniform(-0.05, 0.05, 3)
        S['TrlArm2TrsBeam'] = np.array([-0.2, 0.05 * sg, 0.01]) + rng.uniform(-0.05, 0.05, 3)
        S['TrlArm2Carrier'] = np.array([0.2, -0.05 * sg, -0.01]) + rng.uniform(-0.05, 0.05, 3)
        S['Carrier2TrlArm'] = np.array([0.02, 0.05 * sg, 0.03]) + rng.uniform(-0.02, 0.02, 3)
        S['Carrier2Wheel'] = np.array([0.0, 0.1 * sg, 0.0]) + rng.uniform(-0.02, 0.02, 3)
        S['TrlArm2Vhcl'] = np.array([-0.25, 0.03 * sg, 0.02]) + rng.uniform(-0.03, 0.03, 3)
        S['Vhcl2TrlArm'] = (P['Vhcl2TorsBeam'] + S['TrsBeam2TrlArm'] + S['TrlArm2Vhcl']
                            - S['TrlArm2TrsBeam'] + rng.uniform(-0.003, 0.003, 3))
        S['Carrier2Spring'] = rng.uniform(-0.1, 0.1, 3)
        S['Carrier2Damper'] = rng.uniform(-0.1, 0.1, 3)
        S['Wheel2Plung'] = np.array([0.0, 0.0, -0.2])
        S['StaticToe'] = rng.uniform(-0.01, 0.01)
        S['StaticCamber'] = rng.uniform(-0.04, 0.04)
        for b, m0 in (('Wheel', 20.0), ('Carrier', 6.0), ('TrailArm', 9.0)):
            S[b] = np.concatenate([[m0 * rng.uniform(0.8, 1.2)], rng.uniform(0.05, 0.9, 3)])
        S['c'] = rng.uniform(1e5, 5e6, 3)
        S['k'] = rng.uniform(50.0, 900.0, 3)
        S['TrFr'] = rot_np(*rng.uniform(-0.6, 0.6, 3))
        S['cT_TA'] = rng.uniform(500.0, 5e4, 3)
        S['kT_TA'] = rng.uniform(5.0, 300.0, 3)
        S['cT_WC'] = rng.uniform(1e3, 1e5, 3)
        S['kT_WC'] = rng.uniform(5.0, 300.0, 3)
        # loads (z of the corner force given non-zero: it must be ignored)
        S['Frc2WC'] = rng.uniform(-3e3, 3e3, 3)
        S['Trq2WC'] = rng.uniform(-500.0, 500.0, 3)
        S['Frc2Wheel'] = rng.uniform(1e3, 5e3)
        S['SpringFrcWC'] = rng.uniform(-4e3, 4e3, 3)
        S['DamperFrcWC'] = rng.uniform(-1e3, 1e3, 3)
        S['Trq2TorsBeam'] = rng.uniform(-300.0, 300.0, 3)
        S['Trq2TrailArmZ'] = rng.uniform(-100.0, 100.0)
        S['BushFrc'] = rng.uniform(-2e3, 2e3, 3)
        S['BushTrq'] = rng.uniform(-50.0, 50.0, 3)
        P[s] = S
    P['TorsBeam'] = np.concatenate([[15.0 * rng.uniform(0.8, 1.2)], rng.uniform(0.1, 2.0, 3)])
    return P


class Pt:
    """A point t + c + Σ R_k·v_k: position, Jacobian (3 × N) and Hessian (N × N × 3)."""

    def __init__(self, qs, const, terms):
        self.p = qs[0:3] + const
        self.J = np.zeros((3, N))
        self.J[:, 0:3] = np.eye(3)
        self.H = np.zeros((N, N, 3))
        for ch, v in terms:
            self.p = self.p + ch.R @ v
            for k in range(N):
                self.J[:, k] += ch.d[k] @ v
                for l in range(N):
                    self.H[k, l] += ch.dd[k, l] @ v


def model(P, qs):
    T = [('z', 3, 0), ('x', 4, 0), ('y', 5, 0)]
    RT = Chain(T, qs)
    V2T = vec(P['Vhcl2TorsBeam'])
    bodies = [('TorsBeam', Pt(qs, V2T, []), RT, P['TorsBeam'], (1, 1, 1))]
    sides = []
    for s in (0, 1):
        S = P[s]
        b = 6 if s == 0 else 10
        A = T + [('z', b, 0), ('y', b + 1, 0), ('x', b + 2, 0)]
        Cc = A + [('z', b + 3, 0)]
        Wh = Cc + [('z', None, S['StaticToe']), ('x', None, S['StaticCamber'])]
        RA, RC, RW = Chain(A, qs), Chain(Cc, qs), Chain(Wh, qs)
        Rrel = Chain([('z', b, 0), ('y', b + 1, 0), ('x', b + 2, 0)], qs)
        tb, ta = vec(S['TrsBeam2TrlArm']), vec(S['TrlArm2TrsBeam'])
        tc, ct, cw = vec(S['TrlArm2Carrier']), vec(S['Carrier2TrlArm']), vec(S['Carrier2Wheel'])
        base = [(RT, tb)]
        cj = base + [(RA, tc - ta)]
        pW = cj + [(RC, cw - ct)]
        bodies += [('TrlArm', Pt(qs, V2T, base + [(RA, -ta)]), RA, S['TrailArm'], (1, 1, 1)),
                   ('WC', Pt(qs, V2T, cj + [(RC, -ct)]), RC, S['Carrier'], (1, 1, 1)),
                   ('Wheel', Pt(qs, V2T, pW), RW, S['Wheel'], (1, 0, 1))]
        pts = {
            'bush': Pt(qs, V2T, base + [(RA, vec(S['TrlArm2Vhcl']) - ta)]),
            'spring': Pt(qs, V2T, cj + [(RC, vec(S['Carrier2Spring']) - ct)]),
            'damper': Pt(qs, V2T, cj + [(RC, vec(S['Carrier2Damper']) - ct)]),
            'plung': Pt(qs, V2T, pW + [(RW, vec(S['Wheel2Plung']))]),
            'wheel': Pt(qs, V2T, pW),
        }
        sides.append(dict(b=b, RA=RA, RC=RC, Rrel=Rrel, pts=pts))
    return bodies, sides


def build(P, qs, qps):
    bodies, sides = model(P, qs)
    M = np.zeros((N, N))
    G = np.zeros(N)
    V = np.zeros(N)
    Q = np.zeros(N)
    for name, pt, ch, mb, mask in bodies:
        m = float(mb[0])
        I = np.array([float(mb[1]) * mask[0], float(mb[2]) * mask[1], float(mb[3]) * mask[2]])
        J, H = pt.J, pt.H
        W, dW = angular(ch)
        M += m * J.T @ J + W.T @ np.diag(I) @ W
        G += -9.806 * m * J[2, :]
        a0 = np.einsum('kli,k,l->i', H, qps, qps)
        om = W @ qps
        al0 = np.einsum('kli,k,l->i', dW, qps, qps)
        tq = I * al0 + np.cross(om, I * om)
        V += -(m * J.T @ a0 + W.T @ tq)
    # the joint's generalised forces and their derivatives, from sympy
    qz, qy, qx, vz, vy, vx = sp.symbols('qz qy qx vz vy vx')
    Qk = np.zeros(N)
    K = np.zeros((N, N))
    D = np.zeros((N, N))
    for s, sd in enumerate(sides):
        S = P[s]
        b = sd['b']
        RA, RC, Rrel = sd['RA'], sd['RC'], sd['Rrel']
        pts = sd['pts']
        F = S['Frc2WC']
        Q += pts['wheel'].J.T @ np.array([F[0], F[1], 0.0])
        WC, _ = angular(RC)
        Q += (RC.R @ WC).T @ S['Trq2WC']
        Q += S['Frc2Wheel'] * pts['plung'].J[2, :]
        Q += pts['spring'].J.T @ S['SpringFrcWC']
        Q += pts['damper'].J.T @ S['DamperFrcWC']
        TrFr = S['TrFr']
        pb = pts['bush']
        Q += -pb.J.T @ (RA.R @ TrFr @ S['BushFrc'])
        WA, _ = angular(RA)
        Q += -WA.T @ (TrFr @ S['BushTrq'])
        Wrel, _ = angular(Rrel)
        Q += -Wrel.T @ S['Trq2TorsBeam']
        Q[b + 3] += -S['Trq2TrailArmZ']
        # bushing: F_L = -S·Δ - Sk·ṗ in the current axes B = R_A·TrFr; Q_i = J_i·F_L
        Bx = RA.R @ TrFr
        C, Dk = np.diag(S['c']), np.diag(S['k'])
        Sm, Sk = Bx @ C @ Bx.T, Bx @ Dk @ Bx.T
        delta = pb.p - vec(S['Vhcl2TrlArm'])
        pdot = pb.J @ qps
        FL = -Sm @ delta - Sk @ pdot
        for j in range(N):
            Bj = RA.d[j] @ TrFr
            Sj = Bj @ C @ Bx.T + Bx @ C @ Bj.T
            Skj = Bj @ Dk @ Bx.T + Bx @ Dk @ Bj.T
            dpdot = np.einsum('kc,k->c', pb.H[j], qps)
            dF = -Sj @ delta - Sm @ pb.J[:, j] - Skj @ pdot - Sk @ dpdot
            for i in range(N):
                K[i, j] += pb.H[i, j] @ FL + pb.J[:, i] @ dF
                D[i, j] += -pb.J[:, i] @ Sk @ pb.J[:, j]
        cT, kT = S['cT_TA'], S['kT_TA']
        TL = sp.Matrix([-(cT[0] * qx + kT[0] * vx), -(cT[1] * qy + kT[1] * vy), -(cT[2] * qz + kT[2] * vz)])
        Pm = sp.Matrix([[-sp.sin(qy), 0, 1], [sp.sin(qx) * sp.cos(qy), sp.cos(qx), 0],
                        [sp.cos(qx) * sp.cos(qy), -sp.sin(qx), 0]])
        Qj = Pm.T * TL
        cs = (qz, qy, qx)
        vs = (vz, vy, vx)
        sub = {qz: qs[b], qy: qs[b + 1], qx: qs[b + 2], vz: qps[b], vy: qps[b + 1], vx: qps[b + 2]}
        for a in range(3):
            for c in range(3):
                K[b + a, b + c] += float(Qj[a].diff(cs[c]).subs(sub))
                D[b + a, b + c] += float(Qj[a].diff(vs[c]).subs(sub))
        K[b + 3, b + 3] += -S['cT_WC'][2]
        D[b + 3, b + 3] += -S['kT_WC'][2]

    def T(qdot):
        return tbk.kinetic(bodies, qs, qdot)
    return M, G, V, Q, K, D, T


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = []
    cases = []
    for case in range(3):
        P = make_params()
        qs = np.zeros(N)
        qs[0:3] = rng.uniform(-0.02, 0.02, 3)
        qs[3:] = rng.uniform(-0.3, 0.3, N - 3)
        qps = rng.uniform(-2.0, 2.0, N)
        dt, fac = 1e-3, 0.6
        c = dt * fac
        M, G, V, Q, K, D, fT = build(P, qs, qps)
        tbk.hessian_check(fT, M)
        Ks = np.tril(K) + np.tril(K, -1).T
        Ds = np.tril(D) + np.tril(D, -1).T
        A = M - c * Ds - c * c * Ks
        B = Q + G + V + c * Ks @ qps
        qpp = np.linalg.solve(A, B)
        tbk.case_lines(out, case, P, qs, qps, dt, fac, lower(A), B, qpp, K, D)
    with open(os.path.join(here, 'data', 'kane_twistbeam.txt'), 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()

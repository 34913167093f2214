#!/usr/bin/python3
"""Independent reference for the TwistBeamExtend equations (20 coordinates).

Built from the model's definition alone: the beam free (translation, then z-x-y), each arm
joined to the beam by three slides along the beam's axes and then z-y-x, the carriers z about
the arm joints, the wheels rigid Rz(toe)·Rx(camber). Rotations are products of elementary
turns whose value and first two derivatives come from sympy, combined by the product rule
(a symbolic expansion of 20 coordinates is far too slow). The shortened lever as the model
states it: in the rows 9 … 11 (the beam angles) every point of an arm's chain uses
∂p/∂q_i − (∂R_beam/∂q_i)·t_arm instead of ∂p/∂q_i (for the mass matrix's rows, the weights,
the loads and the velocity terms), every column and every other row the exact ∂p/∂q; the
velocity terms use the exact accelerations Σ ∂²p/∂q_j∂q_k·q̇_j·q̇_k. M's lower triangle is
the row's shortened partial times the column's exact one.

K and D are test tables (random, symmetric, on the stiffness places of the pattern), since
the one-time evaluation of this kind leaves them zero; the C++ test writes them in.
A = M − c·D − c²·K on the stiffness places, B = Q + G + V + c·K·qp, qpp from A's lower
triangle read as symmetric.

Checks on the way: with the arm translations zero, M is the central-difference Hessian of the
kinetic energy in the rates, and equals the mass matrix of sympy's KanesMethod for the same
bodies (written for one state of the first case).

Writes tests/data/kane_twistbeamext.txt: per case the inputs, then A, B, qpp (lower triangle
row by row for A), the test K and D.
"""
import functools
import os
import sys

import numpy as np
import sympy as sp

import tb_kin as tbk
from tb_kin import angular, lower, rot_np

rng = np.random.default_rng(165)
N = 20
LT = (3, 4, 5)
RT_ = (6, 7, 8)
BA = (9, 10, 11)

Chain = functools.partial(tbk.Chain, n=N)


def vec(x):
    return np.array(x, dtype=float)


class Pt:
    """A point tT + const + Σ R_k·(v_k + q[tr_k:tr_k+3]): position, Jacobian (3 × N) and
    Hessian (N × N × 3); tr_k None for a constant vector. side: the chain's arm translation
    index (shortened lever in the beam-angle rows), None for the beam."""

    def __init__(self, qs, const, terms, side=None, RT=None):
        self.p = qs[0:3] + const
        self.J = np.zeros((3, N))
        self.J[:, 0:3] = np.eye(3)
        self.H = np.zeros((N, N, 3))
        for ch, v, tr in terms:
            ve = v + (qs[tr:tr + 3] if tr is not None else 0.0)
            self.p = self.p + ch.R @ ve
            for k in range(N):
                self.J[:, k] += ch.d[k] @ ve
                for l in range(N):
                    self.H[k, l] += ch.dd[k, l] @ ve
            if tr is not None:
                for e in range(3):
                    k = tr + e
                    self.J[:, k] += ch.R[:, e]
                    for l in range(N):
                        self.H[k, l] += ch.d[l][:, e]
                        self.H[l, k] += ch.d[l][:, e]
        # the rows' partials: shortened in the beam angles for a chain point
        self.Jr = self.J.copy()
        if side is not None:
            t = qs[side:side + 3]
            for i in BA:
                self.Jr[:, i] -= RT.d[i] @ t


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
        S['Vhcl2TrlArm'] = rng.uniform(-1.0, 1.0, 3)
        # the beam bushing's two ends (not equal to the joint vectors: nothing relies on it)
        S['ArmBush'] = S['TrlArm2TrsBeam'] + rng.uniform(-0.01, 0.01, 3)
        S['BeamBush'] = S['TrsBeam2TrlArm'] + rng.uniform(-0.01, 0.01, 3)
        S['Carrier2Spring'] = rng.uniform(-0.1, 0.1, 3)
        S['Carrier2Damper'] = rng.uniform(-0.1, 0.1, 3)
        S['Wheel2Plung'] = np.array([0.0, 0.0, -0.2])
        S['StaticToe'] = rng.uniform(-0.01, 0.01)
        S['StaticCamber'] = rng.uniform(-0.04, 0.04)
        for b, m0 in (('Wheel', 20.0), ('Carrier', 6.0), ('TrailArm', 9.0)):
            S[b] = np.concatenate([[m0 * rng.uniform(0.8, 1.2)], rng.uniform(0.05, 0.9, 3)])
        S['cT_WC'] = rng.uniform(1e3, 1e5, 3)
        S['kT_WC'] = rng.uniform(5.0, 300.0, 3)
        S['Frc2WC'] = rng.uniform(-3e3, 3e3, 3)      # z given: it must be ignored
        S['Trq2WC'] = rng.uniform(-500.0, 500.0, 3)
        S['Frc2Wheel'] = rng.uniform(1e3, 5e3)
        S['SpringFrcWC'] = rng.uniform(-4e3, 4e3, 3)
        S['DamperFrcWC'] = rng.uniform(-1e3, 1e3, 3)
        S['Trq2TrailArmZ'] = rng.uniform(-100.0, 100.0)
        S['TrFrV'] = rot_np(*rng.uniform(-0.6, 0.6, 3))
        S['BushVFrc'] = rng.uniform(-2e3, 2e3, 3)
        S['BushVTrq'] = rng.uniform(-50.0, 50.0, 3)
        S['TrFrB'] = rot_np(*rng.uniform(-0.6, 0.6, 3))
        S['BushBFrc'] = rng.uniform(-2e3, 2e3, 3)
        S['BushBTrq'] = rng.uniform(-50.0, 50.0, 3)
        P[s] = S
    P['TorsBeam'] = np.concatenate([[15.0 * rng.uniform(0.8, 1.2)], rng.uniform(0.1, 2.0, 3)])
    return P


def kd_places():
    """the lower-triangle places that carry K and D"""
    A = list(range(0, 3)) + list(range(9, 12))
    L = list(range(3, 6)) + list(range(12, 15))
    R = list(range(6, 9)) + list(range(16, 19))
    cols = {}
    for r in A:
        cols[r] = set(range(0, 15)) | set(range(16, 19))
    for r in L:
        cols[r] = set(range(0, 6)) | set(range(9, 15))
    for r in R:
        cols[r] = set(range(0, 3)) | set(range(6, 12)) | set(range(16, 19))
    cols[15] = {15}
    cols[19] = {19}
    return [(i, j) for i in range(N) for j in range(i + 1) if j in cols[i] and i in cols[j]]


def model(P, qs):
    T = [('z', 9, 0), ('x', 10, 0), ('y', 11, 0)]
    RT = Chain(T, qs)
    V2T = vec(P['Vhcl2TorsBeam'])
    bodies = [('TorsBeam', Pt(qs, V2T, []), RT, P['TorsBeam'], (1, 1, 1))]
    sides = []
    for s in (0, 1):
        S = P[s]
        b = 12 if s == 0 else 16
        tr = 3 if s == 0 else 6
        A = T + [('z', b, 0), ('y', b + 1, 0), ('x', b + 2, 0)]
        Cc = A + [('z', b + 3, 0)]
        Wh = Cc + [('z', None, S['StaticToe']), ('x', None, S['StaticCamber'])]
        RA, RC, RW = Chain(A, qs), Chain(Cc, qs), Chain(Wh, qs)
        tb, ta = vec(S['TrsBeam2TrlArm']), vec(S['TrlArm2TrsBeam'])
        tc, ct, cw = vec(S['TrlArm2Carrier']), vec(S['Carrier2TrlArm']), vec(S['Carrier2Wheel'])
        base = [(RT, tb, tr)]
        cj = base + [(RA, tc - ta, None)]
        pW = cj + [(RC, cw - ct, None)]

        def pt(terms):
            return Pt(qs, V2T, terms, tr, RT)
        bodies += [('TrlArm', pt(base + [(RA, -ta, None)]), RA, S['TrailArm'], (1, 1, 1)),
                   ('WC', pt(cj + [(RC, -ct, None)]), RC, S['Carrier'], (1, 1, 1)),
                   ('Wheel', pt(pW), RW, S['Wheel'], (1, 0, 1))]
        pts = {
            'bushV': pt(base + [(RA, vec(S['TrlArm2Vhcl']) - ta, None)]),
            'bushA': pt(base + [(RA, vec(S['ArmBush']) - ta, None)]),
            'bushB': Pt(qs, V2T, [(RT, vec(S['BeamBush']), None)]),
            'spring': pt(cj + [(RC, vec(S['Carrier2Spring']) - ct, None)]),
            'damper': pt(cj + [(RC, vec(S['Carrier2Damper']) - ct, None)]),
            'plung': pt(pW + [(RW, vec(S['Wheel2Plung']), None)]),
            'wheel': pt(pW),
        }
        sides.append(dict(b=b, RA=RA, RC=RC, pts=pts))
    return bodies, sides, RT


def build(P, qs, qps):
    bodies, sides, RT = model(P, qs)
    M = np.zeros((N, N))
    G = np.zeros(N)
    V = np.zeros(N)
    Q = np.zeros(N)
    for name, pt, ch, mb, mask in bodies:
        m = float(mb[0])
        I = np.array([float(mb[1]) * mask[0], float(mb[2]) * mask[1], float(mb[3]) * mask[2]])
        W, dW = angular(ch)
        M += m * pt.Jr.T @ pt.J + W.T @ np.diag(I) @ W
        G += -9.806 * m * pt.Jr[2, :]
        a0 = np.einsum('kli,k,l->i', pt.H, qps, qps)
        om = W @ qps
        al0 = np.einsum('kli,k,l->i', dW, qps, qps)
        tq = I * al0 + np.cross(om, I * om)
        V += -(m * pt.Jr.T @ a0 + W.T @ tq)
    for s, sd in enumerate(sides):
        S = P[s]
        RA, RC, pts = sd['RA'], sd['RC'], sd['pts']
        F = S['Frc2WC']
        Q += pts['wheel'].Jr.T @ np.array([F[0], F[1], 0.0])
        WC, _ = angular(RC)
        Q += (RC.R @ WC).T @ S['Trq2WC']
        Q += S['Frc2Wheel'] * pts['plung'].Jr[2, :]
        Q += pts['spring'].Jr.T @ S['SpringFrcWC']
        Q += pts['damper'].Jr.T @ S['DamperFrcWC']
        WA, _ = angular(RA)
        WT, _ = angular(RT)
        FV = RA.R @ S['TrFrV'] @ S['BushVFrc']
        TV = RA.R @ S['TrFrV'] @ S['BushVTrq']
        Q += -pts['bushV'].Jr.T @ FV - (RA.R @ WA).T @ TV
        FB = RA.R @ S['TrFrB'] @ S['BushBFrc']
        TB = RA.R @ S['TrFrB'] @ S['BushBTrq']
        Q += -pts['bushA'].Jr.T @ FB - (RA.R @ WA).T @ TB
        Q += pts['bushB'].Jr.T @ FB + (RT.R @ WT).T @ TB
        Q[sd['b'] + 3] += -S['Trq2TrailArmZ']

    def T(qdot):
        return tbk.kinetic(bodies, qs, qdot)
    return M, G, V, Q, T


def kane_mass_matrix(P, qs):
    """sympy's KanesMethod on the same seven bodies (arm translations zero), at qs"""
    import sympy.physics.mechanics as me
    qd = me.dynamicsymbols('q0:20')
    ud = me.dynamicsymbols('u0:20')
    Nf = me.ReferenceFrame('N')
    O = me.Point('O')
    O.set_vel(Nf, 0)
    FB = Nf.orientnew('FB', 'Body', [qd[9], qd[10], qd[11]], 'ZXY')
    oT = O.locatenew('oT', sum((float(P['Vhcl2TorsBeam'][k]) * v for k, v in enumerate(Nf)), 0 * Nf.x)
                     + qd[0] * Nf.x + qd[1] * Nf.y + qd[2] * Nf.z)
    def vv(F, x):
        return float(x[0]) * F.x + float(x[1]) * F.y + float(x[2]) * F.z
    def inert(F, mb, mask):
        return me.inertia(F, float(mb[1]) * mask[0], float(mb[2]) * mask[1], float(mb[3]) * mask[2])
    bl = [me.RigidBody('TorsBeam', oT, FB, float(P['TorsBeam'][0]), (inert(FB, P['TorsBeam'], (1, 1, 1)), oT))]
    for s in (0, 1):
        S = P[s]
        b = 12 if s == 0 else 16
        tr = 3 if s == 0 else 6
        FA = FB.orientnew(f'FA{s}', 'Body', [qd[b], qd[b + 1], qd[b + 2]], 'ZYX')
        FC = FA.orientnew(f'FC{s}', 'Axis', [qd[b + 3], FA.z])
        FW0 = FC.orientnew(f'FW0{s}', 'Axis', [float(S['StaticToe']), FC.z])
        FW = FW0.orientnew(f'FW{s}', 'Axis', [float(S['StaticCamber']), FW0.x])
        J = oT.locatenew(f'J{s}', vv(FB, S['TrsBeam2TrlArm']) + qd[tr] * FB.x + qd[tr + 1] * FB.y + qd[tr + 2] * FB.z)
        pa = J.locatenew(f'pa{s}', -vv(FA, S['TrlArm2TrsBeam']))
        Cj = J.locatenew(f'C{s}', vv(FA, vec(S['TrlArm2Carrier']) - vec(S['TrlArm2TrsBeam'])))
        pc = Cj.locatenew(f'pc{s}', -vv(FC, S['Carrier2TrlArm']))
        pw = Cj.locatenew(f'pw{s}', vv(FC, vec(S['Carrier2Wheel']) - vec(S['Carrier2TrlArm'])))
        bl += [me.RigidBody(f'A{s}', pa, FA, float(S['TrailArm'][0]), (inert(FA, S['TrailArm'], (1, 1, 1)), pa)),
               me.RigidBody(f'C{s}', pc, FC, float(S['Carrier'][0]), (inert(FC, S['Carrier'], (1, 1, 1)), pc)),
               me.RigidBody(f'W{s}', pw, FW, float(S['Wheel'][0]), (inert(FW, S['Wheel'], (1, 0, 1)), pw))]
    # translations before rotations, as the equation order; every point's velocity from O
    kd = [qd[i].diff() - ud[i] for i in range(N)]
    pts = [oT] + [bd.masscenter for bd in bl[1:]]
    for p_ in pts:
        p_.set_vel(Nf, p_.pos_from(O).dt(Nf))
    km = me.KanesMethod(Nf, q_ind=qd, u_ind=ud, kd_eqs=kd)
    km.kanes_equations(bl, [])
    Mm = km.mass_matrix
    sub = {qd[i]: float(qs[i]) for i in range(N)}
    f = sp.lambdify([qd], Mm, 'numpy')
    return np.array(f([float(x) for x in qs]), dtype=float)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = []
    places = kd_places()
    assert len(places) == 137
    for case in range(3):
        P = make_params()
        qs = np.zeros(N)
        qs[0:3] = rng.uniform(-0.02, 0.02, 3)
        qs[3:9] = rng.uniform(-0.02, 0.02, 6)
        qs[9:] = rng.uniform(-0.3, 0.3, N - 9)
        qps = rng.uniform(-2.0, 2.0, N)
        dt, fac = 1e-3, 0.6
        c = dt * fac
        M, G, V, Q, fT = build(P, qs, qps)
        # with the arms' translations zero, M is the exact mass matrix
        q0 = qs.copy()
        q0[3:9] = 0.0
        M0, _, _, _, fT0 = build(P, q0, qps)
        tbk.hessian_check(fT0, M0)
        if case == 0 and '--no-kane' not in sys.argv:
            Mk = kane_mass_matrix(P, q0)
            err = np.max(np.abs(Mk - M0)) / np.max(np.abs(M0))
            assert err <= 1e-9, f'KanesMethod mass matrix differs by {err}'
            print('KanesMethod agrees to', err)
        K = np.zeros((N, N))
        D = np.zeros((N, N))
        for i, j in places:
            K[i, j] = rng.uniform(-1e5, 1e5) if i != j else -rng.uniform(1e4, 1e6)
            D[i, j] = rng.uniform(-1e3, 1e3) if i != j else -rng.uniform(1e2, 1e4)
        Ks = np.tril(K) + np.tril(K, -1).T
        Ds = np.tril(D) + np.tril(D, -1).T
        Mlow = np.tril(M)
        Al = Mlow - c * np.tril(Ds) - c * c * np.tril(Ks)
        B = Q + G + V + c * Ks @ qps
        Asym = Al + np.tril(Al, -1).T
        qpp = np.linalg.solve(Asym, B)
        tbk.case_lines(out, case, P, qs, qps, dt, fac, lower(Al), B, qpp, K, D)
    with open(os.path.join(here, 'data', 'kane_twistbeamext.txt'), 'w') as fh:
        fh.write('\n'.join(out) + '\n')


# ---------------------------------------------------------------------------------------------
# The one-time stiffness and damping tables, written from the bushing model alone: four linear
# bushings (each arm to the vehicle and to the beam) and the carriers' torsion. With the arm
# translations t_s along the beam's axes, beam R_TB = Rz(q9)·Rx(q10)·Ry(q11) at
# x_TB = Vhcl2TorsBeam + (q0, q1, q2), arm R_s = R_TB·Rz·Ry·Rx:
#   m_b = R_s·(x_b − j_s), P_b = x_TB + R_TB·(a_s + t_s) + m_b, O_b the vehicle point or
#   x_TB + R_TB·f_s, d_b = P_b − O_b, W_b = R_s·TrFrBush2Bdy, S_b, Dm_b = W_b·diag(·)·W_bᵀ;
#   u_b,i = ∂d_b/∂q_i, for the beam angles taken with the arm translations zero (the
#   small-displacement rule); v_b = Σ u_b,i·qp_i; F_b = −S_b·d_b − Dm_b·v_b;
#   Q_i = Σ_b F_b·u_b,i, Q15 −= cT_L·q15 + kT_L·qp15, Q19 likewise.
# u_b,i by sympy; K = ∂Q/∂q with the rates held and D = ∂Q/∂qp by the complex step, at three states of one data set:
# the creation state (all zero), a deflected state (arm translations, beam and arm angles,
# beam translations) and the same with rates. The data are the frame's kind (every bushing's
# two points meet at zero), except that the beam bushings' points lie off the arm joints, so
# that their levers are not zero. Writes tests/data/kane_twistbeamext_kd.txt.
# ---------------------------------------------------------------------------------------------

def _rz(a):
    return sp.Matrix([[sp.cos(a), -sp.sin(a), 0], [sp.sin(a), sp.cos(a), 0], [0, 0, 1]])


def _rx(a):
    return sp.Matrix([[1, 0, 0], [0, sp.cos(a), -sp.sin(a)], [0, sp.sin(a), sp.cos(a)]])


def _ry(a):
    return sp.Matrix([[sp.cos(a), 0, sp.sin(a)], [0, 1, 0], [-sp.sin(a), 0, sp.cos(a)]])


def kd_params(r):
    P = {'Vhcl2TorsBeam': r.uniform(-0.3, 0.3, 3) + [-1.2, 0.0, 0.3]}
    for s, sg in ((0, 1.0), (1, -1.0)):
        S = {}
        a = np.array([0.05, 0.55 * sg, 0.02]) + r.uniform(-0.05, 0.05, 3)
        j = np.array([-0.2, 0.05 * sg, 0.01]) + r.uniform(-0.05, 0.05, 3)
        xV = np.array([-0.25, 0.03 * sg, 0.02]) + r.uniform(-0.03, 0.03, 3)
        off = r.uniform(-0.04, 0.04, 3)
        S['TrsBeam2TrlArm'] = a
        S['TrlArm2TrsBeam'] = j
        S['TrlArm2Vhcl'] = xV
        S['Vhcl2TrlArm'] = P['Vhcl2TorsBeam'] + a + (xV - j)
        S['ArmBush'] = j + off                 # off the joint: a lever of its own
        S['BeamBush'] = a + off                # the same point at zero
        for b in ('V', 'B'):
            S['TrFr' + b] = rot_np(*r.uniform(-0.6, 0.6, 3))
            S['c' + b] = r.uniform(1e5, 3e6, 3)
            S['k' + b] = r.uniform(1e2, 3e3, 3)
        S['cT_WC'] = r.uniform(1e3, 1e5, 3)
        S['kT_WC'] = r.uniform(5.0, 300.0, 3)
        P[s] = S
    return P


def kd_model(P):
    """d_b, u_b,i and W_b of the four bushings as functions of q (sympy's first derivatives,
    lambdified so that they take complex coordinates)"""
    q = sp.symbols('q0:20')
    RTB = _rz(q[9]) * _rx(q[10]) * _ry(q[11])
    xTB = sp.Matrix([float(x) for x in P['Vhcl2TorsBeam']]) + sp.Matrix(q[0:3])
    zero_t = {q[k]: 0 for k in range(3, 9)}
    fl = lambda x: sp.Matrix([float(v) for v in np.ravel(x)])
    bush = []
    for s in (0, 1):
        S = P[s]
        b0, t0 = (12, 3) if s == 0 else (16, 6)
        Rs = RTB * _rz(q[b0]) * _ry(q[b0 + 1]) * _rx(q[b0 + 2])
        a, j = fl(S['TrsBeam2TrlArm']), fl(S['TrlArm2TrsBeam'])
        t = sp.Matrix(q[t0:t0 + 3])
        for b, x, other in (('V', S['TrlArm2Vhcl'], fl(S['Vhcl2TrlArm'])),
                            ('B', S['ArmBush'], xTB + RTB * fl(S['BeamBush']))):
            m = Rs * (fl(x) - j)
            d = xTB + RTB * (a + t) + m - other
            W = Rs * sp.Matrix(np.array(S['TrFr' + b], dtype=float).reshape(3, 3).tolist())
            u = [d.subs(zero_t).diff(q[i]) if i in BA else d.diff(q[i]) for i in range(20)]
            f = sp.lambdify([q], [d, W, sp.Matrix.hstack(*u)], 'numpy')
            bush.append((f, np.array(S['c' + b], dtype=float), np.array(S['k' + b], dtype=float)))
    return bush


def kd_force(P, bush, qv, qpv):
    """the generalised forces Q(q, qp) of the four bushings and the carriers' torsion"""
    Q = np.zeros(N, dtype=qv.dtype if np.iscomplexobj(qv) else qpv.dtype)
    for f, c, k in bush:
        d, W, U = f(list(qv))
        d = np.array(d).reshape(3)
        W = np.array(W).reshape(3, 3)
        U = np.array(U).reshape(3, N)
        v = U @ qpv
        F = -W @ (c * (W.T @ d)) - W @ (k * (W.T @ v))
        Q = Q + U.T @ F
    Q[15] += -P[0]['cT_WC'][2] * qv[15] - P[0]['kT_WC'][2] * qpv[15]
    Q[19] += -P[1]['cT_WC'][2] * qv[19] - P[1]['kT_WC'][2] * qpv[19]
    return Q


def kd_tables(P, bush, qv, qpv):
    """K = ∂Q/∂q at held rates and D = ∂Q/∂qp by the complex step (exact to rounding)"""
    h = 1e-30
    K = np.zeros((N, N))
    D = np.zeros((N, N))
    for c in range(N):
        e = np.zeros(N, dtype=complex)
        e[c] = 1j * h
        K[:, c] = np.imag(kd_force(P, bush, qv + e, qpv.astype(complex))) / h
        D[:, c] = np.imag(kd_force(P, bush, qv.astype(complex), qpv + e)) / h
    return K, D


def kd_main(here):
    r = np.random.default_rng(166)
    P = kd_params(r)
    states = []
    states.append((np.zeros(N), np.zeros(N)))
    qd = np.zeros(N)
    qd[0:3] = r.uniform(-0.02, 0.02, 3)
    qd[3:9] = r.uniform(-0.02, 0.02, 6)
    qd[9:] = r.uniform(-0.3, 0.3, N - 9)
    states.append((qd, np.zeros(N)))
    states.append((qd, r.uniform(-2.0, 2.0, N)))
    out = []
    bush = kd_model(P)

    def put(key, vals):
        out.append(key + ' ' + ' '.join(repr(float(v)) for v in np.ravel(vals)))
    put('Vhcl2TorsBeam', P['Vhcl2TorsBeam'])
    for s in (0, 1):
        for k, v in P[s].items():
            put(f'{k}.{s}', v)
    for n, (qv, qpv) in enumerate(states):
        K, D = kd_tables(P, bush, qv, qpv)
        assert np.max(np.abs(D - D.T)) <= 1e-9 * np.max(np.abs(D)), 'D is not symmetric'
        if n == 0:
            assert np.max(np.abs(K - K.T)) <= 1e-9 * np.max(np.abs(K)), 'K is not symmetric at rest'
        put(f'q.{n}', qv)
        put(f'qp.{n}', qpv)
        put(f'K.{n}', lower(K))
        put(f'D.{n}', lower(D))
        print('state', n, 'max |K|', np.max(np.abs(K)), 'max |D|', np.max(np.abs(D)))
    with open(os.path.join(here, 'data', 'kane_twistbeamext_kd.txt'), 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    if '--kd-only' in sys.argv:
        kd_main(os.path.dirname(os.path.abspath(__file__)))
    else:
        main()
        kd_main(os.path.dirname(os.path.abspath(__file__)))

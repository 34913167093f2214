"""What the twist-beam oracles (kane_twistbeam.py, kane_twistbeamext.py) compute alike: rotations
as products of elementary turns whose value and first two derivatives come from sympy and are
combined by the product rule (a symbolic expansion of all coordinates is far too slow), the
partial angular velocities in body axes with their derivatives, the check of M against the
Hessian of the kinetic energy in the rates, and the lines of a case's fixture."""
import numpy as np
import sympy as sp

_a = sp.symbols('a')
_E = {}
for _ax, _m in (('x', lambda a: sp.Matrix([[1, 0, 0], [0, sp.cos(a), -sp.sin(a)], [0, sp.sin(a), sp.cos(a)]])),
                ('y', lambda a: sp.Matrix([[sp.cos(a), 0, sp.sin(a)], [0, 1, 0], [-sp.sin(a), 0, sp.cos(a)]])),
                ('z', lambda a: sp.Matrix([[sp.cos(a), -sp.sin(a), 0], [sp.sin(a), sp.cos(a), 0], [0, 0, 1]]))):
    _R = _m(_a)
    # the elementary rotation and its first two derivatives, from sympy
    _E[_ax] = [sp.lambdify(_a, X, 'numpy') for X in (_R, _R.diff(_a), _R.diff(_a, 2))]


def elem(ax, a, d=0):
    return np.array(_E[ax][d](a), dtype=float)


def rot_np(a, b, c):
    return elem('z', a) @ elem('y', b) @ elem('x', c)


class Chain:
    """A rotation as a product of elementary turns (axis, coordinate index or None, angle) over
    n coordinates; value, first and second derivatives by the coordinates through the product
    rule."""

    def __init__(self, turns, qs, n):
        nt = len(turns)
        self.turns = turns
        self.n = n
        self.R = np.eye(3)
        self.d = np.zeros((n, 3, 3))
        self.dd = np.zeros((n, n, 3, 3))
        mats = []
        for ax, k, a in turns:
            ang = qs[k] if k is not None else a
            mats.append([elem(ax, ang, 0), elem(ax, ang, 1), elem(ax, ang, 2)])
        for t in mats:
            self.R = self.R @ t[0]
        idx = [k for _, k, _ in turns]
        for i in range(nt):
            if idx[i] is None:
                continue
            for j in range(nt):
                if idx[j] is None:
                    continue
                X = np.eye(3)
                for m in range(nt):
                    X = X @ mats[m][(m == i) + (m == j)]
                self.dd[idx[i], idx[j]] += X
            X = np.eye(3)
            for m in range(nt):
                X = X @ mats[m][1 if m == i else 0]
            self.d[idx[i]] += X

    def at(self, qs):
        """the rotation of the same turns at qs"""
        return Chain(self.turns, qs, self.n).R


def vee(W):
    return np.array([W[2, 1], W[0, 2], W[1, 0]], dtype=float)


def angular(ch):
    """partial angular velocities in body axes (3 × n) and their derivatives (n × n × 3):
    w_k = vee(Rᵀ·R_k), ∂w_k/∂q_l = vee(R_lᵀ·R_k + Rᵀ·R_kl)"""
    n = ch.n
    W = np.column_stack([vee(ch.R.T @ ch.d[k]) for k in range(n)])
    dW = np.zeros((n, n, 3))
    for k in range(n):
        for l in range(n):
            dW[k, l] = vee(ch.d[l].T @ ch.d[k] + ch.R.T @ ch.dd[k, l])
    return W, dW


def kinetic(bodies, qs, qdot):
    """T at (qs, qdot) from the bodies' velocities (name, point, chain, mass row, inertia mask),
    the angular ones by central differences of their rotations"""
    tot = 0.0
    for name, pt, ch, mb, mask in bodies:
        I = np.array([float(mb[1]) * mask[0], float(mb[2]) * mask[1], float(mb[3]) * mask[2]])
        v = pt.J @ qdot
        h = 1e-6
        Rp = ch.at(qs + h * qdot)
        Rm = ch.at(qs - h * qdot)
        om = vee(ch.R.T @ (Rp - Rm) / (2 * h))
        tot += 0.5 * (float(mb[0]) * v @ v + np.sum(I * om * om))
    return tot


def lower(X):
    n = X.shape[0]
    return [X[i, j] for i in range(n) for j in range(i + 1)]


def hessian_check(fT, M):
    """M against the Hessian of T in the rates (T is quadratic: step 1 is exact)"""
    n = M.shape[0]
    h = 1.0
    H = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            def Tq(di, dj):
                x = np.zeros(n)
                x[i] += di
                x[j] += dj
                return fT(x)
            H[i, j] = (Tq(h, h) - Tq(h, -h) - Tq(-h, h) + Tq(-h, -h)) / (4 * h * h)
    assert np.max(np.abs(H - M)) <= 1e-5 * np.max(np.abs(M)), 'M is not the Hessian of T'


def case_lines(out, case, P, qs, qps, dt, fac, A, B, qpp, K, D):
    """a case's fixture lines: the data, the state and step, then A (lower), B, qpp, K and D
    (lower)"""
    out.append(f'case {case}')

    def put(key, vals):
        out.append(key + ' ' + ' '.join(repr(float(v)) for v in np.ravel(vals)))
    put('Vhcl2TorsBeam', P['Vhcl2TorsBeam'])
    put('TorsBeam', P['TorsBeam'])
    for s in (0, 1):
        for k, v in P[s].items():
            put(f'{k}.{s}', v)
    put('q', qs)
    put('qp', qps)
    put('dt', [dt, fac])
    put('A', A)
    put('B', B)
    put('qpp', qpp)
    put('K', lower(K))
    put('D', lower(D))

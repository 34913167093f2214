#!/usr/bin/python3
"""Independent reference for the two-axle rigid car's equations of motion.

Built with sympy's KanesMethod from the model alone: a car body frame B with the origin O moving
in N (x, y, z) and oriented by body-fixed Z-Y-X angles (psi, theta, phi), whose rates are the
generalized speeds; six rigid bodies fixed to B; four wheel carriers, each with one coordinate
q_k: its centre of mass moves along a path quadratic in q_k and it turns about an axis fixed in
B by an angle quadratic in q_k. Gravity 9.806 m/s^2 along -z of N. Applied: forces and torques
on the carriers (carrier axes), a generalized force per carrier coordinate, aerodynamic and
virtual loads (B axes), hitch and jack forces (N axes), support torques (B axes).

The variants with elastically mounted bodies add, each as a further model of its own, bodies on
a five-coordinate joint fixed in B: origin at the joint position plus a displacement t along
the B axes, turned about B.x by rx and then about the turned y axis by ry. "eng": the engine
(mount record 2, one mass record) with four point forces on it and four reactions on B (the
fifth point and the other reaction table are drawn but left out), the generalized force and
torque pair and the support torques about its own x and y axes. "cab": cab and platform
(records 0 and 1, three mass records each) with all five points of all three force tables and
the generalized pairs. "truck4": the rigid four-axle truck, eight carriers (slots FL, FR, RL, RR,
RL2, RR2, FL2, FR2, their coordinates in this order) and cab and platform as in "cab"; the
trim load of each mounted body sits at the copy of its centre of mass taken at reading (the
record's own position is a decoy), and the rear frame part's joint point, the joint torque
between the frame parts and the engine support torques are drawn as decoys that act on nothing.
"truck3": the rigid three-axle truck, "truck4" without its second front axle: six carriers
(slots FL, FR, RL, RR, RL2, RR2), cab and platform, the same decoys.

Writes tests/data/kane_<variant>.txt: per state the inputs, the corner fields the equations
read (derived here), the lower triangle of the mass matrix, the right side, the accelerations
and the motion of the frames: Fr1's omega and alpha; per carrier and per mounted body t, v,
omega, rotation, a, alpha.
"flex": the two-axle car whose frame is split into a front half A (the body frame B above) and
a rear half F1B joined at a random joint point J (A coordinates): F1B is turned about A's x axis
through J by bx, then about the turned y axis by by (the coordinates after the six of the body,
their rates the generalized speeds). The three rear mass records, the rear carriers (slots RL,
RR, their paths given in F1B axes about J), the rear virtual load, the rear support torque, the
hitch and the rear jacks sit on F1B at design coordinates c, that is at J + (c - J) in F1B; the
rest as in "car". The joint torque T (x, y in A axes, the sum of an elastic and an external part)
acts +T on A and -T on F1B. The block adds the joint angles and rates, J, T and the motion of
F1B's origin (the point J - J in F1B).
"flexeng" and "flexcab": the flexible frame of "flex" carrying mounted bodies as "eng" and "cab"
do: the engine on A (the fifth point and the F1B table drawn but left out, the support torques
about its own axes); the cab on A and the platform on F1B, its joint point J_P in design
coordinates (the joint frame at J + (J_P - J) in F1B, translations along F1B's axes, rx about
F1B.x). Every table entry of "flexcab" is applied: table 1 at points of A, table 2 at design
coordinates of F1B, whichever body the entry belongs to; each generalized pair acts on the body at
its origin and, opposite, on its carrying half at the joint point (force and torque in that half's
axes). The trim loads sit at the copy of their centre of mass as in "truck4"; the engine support
torques are drawn as a decoy in "flexcab".
"solve24" writes tests/data/kane_solve24.txt for the solver alone: a mass matrix of the four-axle
truck's 24 rows formed as the Gram sum over 20 parts with random partial velocities of the
truck's pattern (every part moves with the six coordinates of the car body, a carrier with its
own coordinate, a part of a mounted body with that body's five), a right side, and numpy's
solution of the system.
"solve12" writes tests/data/kane_solve12.txt the same way for the 12 rows of "flex" (parts of
the front half move with rows 0..5, parts of the rear half with rows 0..7, each carrier with its
half's rows and its own); "solve17" and "solve22" for the 17 rows of "flexeng" (the engine's
parts with rows 0..5 and 12..16) and the 22 of "flexcab" (the cab's with 0..5 and 12..16, the
platform's with 0..7 and 17..21).
"flex3": the three-axle truck of "truck3" on the flexible frame of "flexcab": the four rear
carriers (slots RL, RR, RL2, RR2), part B's records, the hitch, the rear jacks, the rear virtual
load and support torque and the platform on F1B, the cab and the front carriers on A; every load
of "flexcab", the trim loads at their copies, the engine support torques a decoy.
"solve24flex" writes tests/data/kane_solve24flex.txt for the 24 rows of "flex3" (front parts with
0..5, rear parts with 0..7, the rear carriers with 0..7 and their own row, the cab's parts with
0..5 and 14..18, the platform's with 0..7 and 19..23).
"flex4": the four-axle truck of "truck4" on the flexible frame of "flex3": eight carriers (slots
FL, FR, RL, RR, RL2, RR2, FL2, FR2, their coordinates in this order), RL, RR, RL2, RR2 on F1B,
FL, FR and the second front axle's FL2, FR2 on A; cab on A, platform on F1B; every load of
"flex3". "solve26flex" writes tests/data/kane_solve26flex.txt for its 26 rows (the second front
axle's carriers with 0..5 and their own row, the cab's parts with 0..5 and 16..20, the
platform's with 0..7 and 21..25).
Run by hand: /usr/bin/python3 vehicle/generated/tests/kane_car.py
    [car|eng|cab|truck3|truck4|flex|flexeng|flexcab|flex3|flex4|solve24|solve12|solve17|
     solve22|solve24flex|solve26flex ...]
(the states of the mounted variants run in parallel, KANE_JOBS processes, default 3)
"""
import os
import sys
from multiprocessing import Pool

import numpy as np
import sympy as sp
from sympy.physics.mechanics import (KanesMethod, Point, ReferenceFrame, RigidBody,
                                     dynamicsymbols, inertia)

G = 9.806
NSTATES = int(os.environ.get("KANE_NSTATES", "6"))
rng = np.random.default_rng(20261217)


def rnd(lo, hi, n=None):
    return rng.uniform(lo, hi, n)


# record index, joint position, mass ranges per record (RelBody, TrimLoad, Load)
MOUNTS = {
    'car': [],
    'eng': [(2, (1.6, 0.0, 0.4), [(120.0, 300.0, 5.0, 30.0)])],
    'cab': [(0, (2.6, 0.0, 1.4), [(300.0, 900.0, 100.0, 600.0), (5.0, 80.0, 0.5, 10.0),
                                  (0.0, 300.0, 0.5, 30.0)]),
            (1, (-1.2, 0.0, 1.1), [(150.0, 600.0, 50.0, 400.0), (5.0, 80.0, 0.5, 10.0),
                                   (0.0, 300.0, 0.5, 30.0)])],
    'flex': [],
    'flexeng': [(2, (1.6, 0.0, 0.4), [(120.0, 300.0, 5.0, 30.0)])],
    'flexcab': [(0, (2.6, 0.0, 1.4), [(300.0, 900.0, 100.0, 600.0), (5.0, 80.0, 0.5, 10.0),
                                      (0.0, 300.0, 0.5, 30.0)]),
                (1, (-1.2, 0.0, 1.1), [(150.0, 600.0, 50.0, 400.0), (5.0, 80.0, 0.5, 10.0),
                                       (0.0, 300.0, 0.5, 30.0)])],
    'truck3': [(0, (3.4, 0.0, 1.6), [(200.0, 900.0, 100.0, 600.0), (5.0, 120.0, 0.5, 20.0),
                                     (0.0, 400.0, 0.5, 40.0)]),
               (1, (-1.0, 0.0, 1.2), [(200.0, 900.0, 100.0, 700.0), (5.0, 120.0, 0.5, 20.0),
                                      (0.0, 2000.0, 5.0, 200.0)])],
    'flex3': [(0, (3.4, 0.0, 1.6), [(200.0, 900.0, 100.0, 600.0), (5.0, 120.0, 0.5, 20.0),
                                    (0.0, 400.0, 0.5, 40.0)]),
              (1, (-1.0, 0.0, 1.2), [(200.0, 900.0, 100.0, 700.0), (5.0, 120.0, 0.5, 20.0),
                                     (0.0, 2000.0, 5.0, 200.0)])],
    'flex4': [(0, (4.3, 0.0, 1.7), [(600.0, 1500.0, 300.0, 1200.0), (5.0, 120.0, 0.5, 20.0),
                                    (0.0, 400.0, 0.5, 40.0)]),
              (1, (-1.5, 0.0, 1.3), [(300.0, 1200.0, 150.0, 900.0), (5.0, 120.0, 0.5, 20.0),
                                     (0.0, 3000.0, 5.0, 300.0)])],
    'truck4': [(0, (4.3, 0.0, 1.7), [(600.0, 1500.0, 300.0, 1200.0), (5.0, 120.0, 0.5, 20.0),
                                     (0.0, 400.0, 0.5, 40.0)]),
               (1, (-1.5, 0.0, 1.3), [(300.0, 1200.0, 150.0, 900.0), (5.0, 120.0, 0.5, 20.0),
                                      (0.0, 3000.0, 5.0, 300.0)])],
}
SEEDS = {'car': 20261217, 'eng': 5811, 'cab': 5812, 'truck4': 5813, 'truck3': 5821,
         'flex': 5815, 'flexeng': 5817, 'flexcab': 5818, 'flex3': 5822,
         'flex4': 5824}
NCORNER = {'car': 4, 'eng': 4, 'cab': 4, 'truck3': 6, 'truck4': 8, 'flex': 4, 'flexeng': 4,
           'flexcab': 4, 'flex3': 6, 'flex4': 8}
FLEX = ('flex', 'flexeng', 'flexcab', 'flex3', 'flex4')
ENGINE = ('eng', 'flexeng')      # one mass record, four points, no F1B table, support torques
TRIM_AT_COPY = ('truck3', 'truck4', 'flexcab', 'flex3', 'flex4')   # trim loads at the copy of their centre of mass
# axle x of the truck's slots FL, FR, RL, RR, RL2, RR2, FL2, FR2 (axles F, R, R2, F2)
TRUCK_AXLE_X = [3.9, 3.9, -0.4, -0.4, -1.8, -1.8, 2.5, 2.5]
TRUCKS = ('truck3', 'truck4')


def carrier_ref(variant, k):
    if variant in TRUCKS or variant in ('flex3', 'flex4'):
        return np.array([TRUCK_AXLE_X[k], 1.0 if k % 2 == 0 else -1.0, -0.1]) + rnd(-.1, .1, 3)
    return np.array([1.4 if k < 2 else -1.3, 0.8 if k % 2 == 0 else -0.8, -0.1]) + rnd(-.1, .1, 3)


def spd_inertia(lo, hi):
    """A random physical inertia (principal moments obeying the triangle rule, random axes)."""
    while True:
        p = rnd(lo, hi, 3)
        if p[0] + p[1] > p[2] and p[0] + p[2] > p[1] and p[1] + p[2] > p[0]:
            break
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    I = q @ np.diag(p) @ q.T
    return (I + I.T) / 2


def vec(frame, v):
    return float(v[0]) * frame.x + float(v[1]) * frame.y + float(v[2]) * frame.z


def inertia_of(frame, I):
    return inertia(frame, I[0, 0], I[1, 1], I[2, 2], I[0, 1], I[1, 2], I[0, 2])


def mount_symbols(b):
    q = list(dynamicsymbols('m%d_tx m%d_ty m%d_tz m%d_rx m%d_ry' % ((b,) * 5)))
    u = list(dynamicsymbols('m%d_vx m%d_vy m%d_vz m%d_rvx m%d_rvy' % ((b,) * 5)))
    return q, u


def one_state(variant='car'):
    nc = NCORNER[variant]
    flex = variant in FLEX
    rc = 8 if flex else 6          # the first corner row
    q = list(dynamicsymbols('x y z phi theta psi'))
    u = list(dynamicsymbols('vx vy vz phid thetad psid'))
    if flex:
        q += list(dynamicsymbols('bx by'))
        u += list(dynamicsymbols('bxd byd'))
    q += list(dynamicsymbols('q0:%d' % nc))
    u += list(dynamicsymbols('u0:%d' % nc))
    mspec = MOUNTS[variant]
    for rec, _, _ in mspec:
        mq, mu = mount_symbols(rec)
        q += mq
        u += mu
    nq = len(q)
    N = ReferenceFrame('N')
    B = ReferenceFrame('B')
    B.orient_body_fixed(N, (q[5], q[4], q[3]), 'ZYX')
    B.set_ang_vel(N, B.ang_vel_in(N).subs({sp.diff(q[i], 't'): u[i] for i in (3, 4, 5)}))
    NO = Point('NO')
    NO.set_vel(N, 0)
    O = NO.locatenew('O', q[0] * N.x + q[1] * N.y + q[2] * N.z)
    O.set_vel(N, u[0] * N.x + u[1] * N.y + u[2] * N.z)

    inp = {}
    bodies, loads = [], []

    # the rear half: turned about J by bx about B.x, then by by about the turned y axis
    Jv = None
    if flex:
        Jv = np.array([rnd(-1.0, 1.0), rnd(-0.3, 0.3), rnd(-0.2, 0.8)])
        Ai = B.orientnew('Ai', 'Axis', (q[6], B.x))
        Ai.set_ang_vel(B, u[6] * B.x)
        F1B = Ai.orientnew('F1B', 'Axis', (q[7], Ai.y))
        F1B.set_ang_vel(Ai, u[7] * Ai.y)
        Jp = O.locatenew('Jp', vec(B, Jv))
        Jp.v2pt_theory(O, N, B)
        inp['J'] = Jv

    def on_rear(slot_rear):
        return flex and slot_rear

    def at_design(name, pos, rear):
        """A point of the half given by design coordinates pos."""
        if on_rear(rear):
            P = Jp.locatenew(name, vec(F1B, np.asarray(pos) - Jv))
            P.v2pt_theory(Jp, N, F1B)
        else:
            P = O.locatenew(name, vec(B, pos))
            P.v2pt_theory(O, N, B)
        return P

    # six bodies fixed to B (on the rear half in "flex": records 3..5)
    fixed = []
    for b in range(6):
        m = rnd(5.0, 600.0) if b % 3 == 0 else rnd(1.0, 80.0)
        pos = rnd(-1.5, 1.5, 3)
        I = spd_inertia(1.0, 400.0) if b % 3 == 0 else spd_inertia(0.1, 20.0)
        P = at_design('P%d' % b, pos, b >= 3)
        H = F1B if on_rear(b >= 3) else B
        bodies.append(RigidBody('F%d' % b, P, H, m, (inertia_of(H, I), P)))
        loads.append((P, -G * m * N.z))
        fixed.append((m, pos, I))
    inp['fixed'] = fixed

    # the carriers in slot order
    carriers = []
    for k in range(nc):
        m = rnd(20.0, 80.0)
        I = spd_inertia(0.5, 4.0)
        ref = carrier_ref(variant, k)
        t1 = rnd(-0.2, 0.2, 3); t1[2] = rnd(0.8, 1.1)
        t2 = rnd(-0.5, 0.5, 3)
        n = rnd(-1, 1, 3); n /= np.linalg.norm(n)
        c1, c2 = rnd(-0.4, 0.4), rnd(-1.0, 1.0)
        g = rnd(-0.3, 0.3, 3)
        Fc, Tc, gen = rnd(-3000, 3000, 3), rnd(-300, 300, 3), rnd(-2000, 2000)
        qk = q[rc + k]
        rear = on_rear(2 <= k <= 5)      # FL2, FR2 (slots 6, 7) ride on the front half
        H, Ho, href = (F1B, Jp, ref - Jv) if rear else (B, O, ref)
        D = ReferenceFrame('D%d' % k)
        D.orient_body_fixed(H, (float(g[0]), float(g[1]), float(g[2])), 'ZYX')
        C = ReferenceFrame('C%d' % k)
        C.orient_axis(D, vec(H, n), c1 * qk + c2 * qk**2)
        C.set_ang_vel(D, C.ang_vel_in(D).subs(sp.diff(qk, 't'), u[rc + k]))
        P = Ho.locatenew('PC%d' % k, vec(H, href) + qk * vec(H, t1) + qk**2 * vec(H, t2))
        P.set_vel(H, P.pos_from(Ho).dt(H).subs(sp.diff(qk, 't'), u[rc + k]))
        P.v1pt_theory(Ho, N, H)
        bodies.append(RigidBody('C%d' % k, P, C, m, (inertia_of(C, I), P)))
        loads.append((P, -G * m * N.z + vec(C, Fc)))
        loads.append((C, vec(C, Tc)))
        carriers.append(dict(m=m, I=I, ref=ref, t1=t1, t2=t2, n=n, c1=c1, c2=c2, C=C, P=P,
                             Fc=Fc, Tc=Tc, gen=gen, H=H, Ho=Ho, href=href))
    inp['carriers'] = carriers

    def at(name, pos, rear=False):
        return at_design(name, pos, rear)

    RB = F1B if flex else B         # the half that carries the rear loads

    # loads on the car body
    ext = {}
    ext['aeroF'], ext['aeroT'], ext['aeroPoA'] = rnd(-900, 900, 3), rnd(-500, 500, 3), rnd(-2, 2, 3)
    loads += [(at('Aero', ext['aeroPoA']), vec(B, ext['aeroF'])), (B, vec(B, ext['aeroT']))]
    ext['hitchF'], ext['hitchT'], ext['hitchPos'] = rnd(-4000, 4000, 3), rnd(-300, 300, 3), rnd(-3, -2, 3)
    loads += [(at('Hitch', ext['hitchPos'], True), vec(N, ext['hitchF'])),
              (RB, vec(N, ext['hitchT']))]
    ext['supp'], ext['suppB'] = rnd(-400, 400, 3), rnd(-400, 400, 3)
    loads += [(B, vec(B, ext['supp'])), (RB, vec(RB, ext['suppB']))]
    ext['jackF'] = [rnd(-1000, 1000, 3) for _ in range(4)]
    ext['jackPos'] = [rnd(-2, 2, 3) for _ in range(4)]
    for j in range(4):
        loads.append((at('Jack%d' % j, ext['jackPos'][j], j >= 2), vec(N, ext['jackF'][j])))
    for v in ('virt', 'virtB'):
        ext[v + 'F'], ext[v + 'T'], ext[v + 'PoA'] = rnd(-500, 500, 3), rnd(-500, 500, 3), rnd(-2, 2, 3)
        H = RB if v == 'virtB' else B
        loads += [(at(v, ext[v + 'PoA'], v == 'virtB'), vec(H, ext[v + 'F'])), (H, vec(H, ext[v + 'T']))]
    if flex:
        # the joint torque of F1B on A in A axes, elastic and external part; z is not used
        ext['flexTrq'], ext['flexTrqExt'] = rnd(-3000, 3000, 2), rnd(-500, 500, 2)
        T = ext['flexTrq'] + ext['flexTrqExt']
        loads += [(B, float(T[0]) * B.x + float(T[1]) * B.y),
                  (F1B, -(float(T[0]) * B.x + float(T[1]) * B.y))]
    inp['ext'] = ext

    # the mounted bodies
    mounts = []
    for mi, (rec, jpos, ranges) in enumerate(mspec):
        base = rc + nc + 5 * mi
        mq, mu = q[base:base + 5], u[base:base + 5]
        J = np.array(jpos) + rnd(-0.2, 0.2, 3)
        # the carrying half: the platform rides on F1B in the flexible frame, the rest on B
        rear = on_rear(rec == 1)
        H, Ho, Jh = (F1B, Jp, J - Jv) if rear else (B, O, J)
        E1 = H.orientnew('E1_%d' % rec, 'Axis', (mq[3], H.x))
        E1.set_ang_vel(H, mu[3] * H.x)
        E = E1.orientnew('E_%d' % rec, 'Axis', (mq[4], E1.y))
        E.set_ang_vel(E1, mu[4] * E1.y)
        Mo = Ho.locatenew('Mo%d' % rec, vec(H, Jh) + mq[0] * H.x + mq[1] * H.y + mq[2] * H.z)
        Mo.set_vel(H, mu[0] * H.x + mu[1] * H.y + mu[2] * H.z)
        Mo.v1pt_theory(Ho, N, H)
        recs = []
        for slot, (mlo, mhi, ilo, ihi) in enumerate(ranges):
            m = rnd(mlo, mhi)
            c = rnd(-0.4, 0.4, 3)
            I = spd_inertia(ilo, ihi)
            P = Mo.locatenew('Pm%d_%d' % (rec, slot), vec(E, c))
            P.v2pt_theory(Mo, N, E)
            bodies.append(RigidBody('M%d_%d' % (rec, slot), P, E, m, (inertia_of(E, I), P)))
            loads.append((P, -G * m * N.z))
            recs.append((slot, m, c, I))
        # force tables (forces in N axes): 0 on the mounted body (points in its axes), 1 on B
        # (points in B axes), 2 on the rear half (design coordinates; B itself when rigid)
        frc = []
        for table in range(3):
            for j in range(5):
                F, pos = rnd(-2000, 2000, 3), rnd(-0.8, 0.8, 3)
                frc.append((table, j, F, pos))
                if variant in ENGINE and (j == 4 or table == 2):
                    continue
                if table == 0:
                    Pp = Mo.locatenew('Pf%d_%d' % (rec, j), vec(E, pos))
                    Pp.v2pt_theory(Mo, N, E)
                else:
                    Pp = at('Pr%d_%d_%d' % (rec, table, j), pos, table == 2)
                loads.append((Pp, vec(N, F)))
        # the generalized pair in the carrying half's axes, its reaction at the joint point
        # fixed to that half
        neg = np.concatenate([rnd(-3000, 3000, 3), rnd(-600, 600, 2)])
        gf = -(float(neg[0]) * H.x + float(neg[1]) * H.y + float(neg[2]) * H.z)
        gt = -(float(neg[3]) * H.x + float(neg[4]) * H.y)
        loads += [(Mo, gf), (at('Jt%d' % rec, J, rear), -gf), (E, gt), (H, -gt)]
        supp = None
        if variant in ENGINE:
            supp = rnd(-800, 800, 2)
            loads.append((E, float(supp[0]) * E.x + float(supp[1]) * E.y))
        mounts.append(dict(rec=rec, J=J, recs=recs, frc=frc, neg=neg, supp=supp, E=E, Mo=Mo))
    inp['mounts'] = mounts

    kd = [sp.diff(q[i], 't') - u[i] for i in range(nq)]
    km = KanesMethod(N, q_ind=list(q), u_ind=list(u), kd_eqs=kd)
    km.kanes_equations(bodies, loads)
    M, f = km.mass_matrix, km.forcing

    if flex:
        qv = np.concatenate([rnd(-5, 5, 3), rnd(-0.3, 0.3, 2), rnd(-3, 3, 1), rnd(-0.2, 0.2, 2),
                             rnd(-0.08, 0.08, nc)])
        uv = np.concatenate([rnd(-20, 20, 3), rnd(-0.6, 0.6, 3), rnd(-1.0, 1.0, 2),
                             rnd(-1.0, 1.0, nc)])
    else:
        qv = np.concatenate([rnd(-5, 5, 3), rnd(-0.3, 0.3, 2), rnd(-3, 3, 1), rnd(-0.08, 0.08, nc)])
        uv = np.concatenate([rnd(-20, 20, 3), rnd(-0.6, 0.6, 3), rnd(-1.0, 1.0, nc)])
    for _ in mounts:
        qv = np.concatenate([qv, rnd(-0.05, 0.05, 3), rnd(-0.25, 0.25, 2)])
        uv = np.concatenate([uv, rnd(-0.5, 0.5, 3), rnd(-1.5, 1.5, 2)])
    subs = {q[i]: sp.Float(qv[i], 17) for i in range(nq)}
    subs.update({u[i]: sp.Float(uv[i], 17) for i in range(nq)})
    A = np.array(M.xreplace(subs).evalf(), dtype=float)
    Bv = np.array(f.xreplace(subs).evalf(), dtype=float).reshape(nq)
    for k in range(nc):
        Bv[rc + k] += carriers[k]['gen']
    qpp = np.linalg.solve(A, Bv)

    # frame motion of the solved state: velocities, then accelerations with u' = qpp
    dsubs = {sp.diff(q[i], 't'): u[i] for i in range(nq)}
    asubs = {sp.diff(u[i], 't'): sp.Float(qpp[i], 17) for i in range(nq)}

    def numN(v, acc=False):
        e = v.to_matrix(N).xreplace(dsubs)
        if acc:
            e = e.xreplace(asubs)
        return np.array(e.xreplace(subs).evalf(), dtype=float).reshape(-1)

    frames = [numN(B.ang_vel_in(N)), numN(B.ang_acc_in(N), True)]
    rotB = sp.Matrix.hstack(*[ax.to_matrix(N) for ax in (B.x, B.y, B.z)])
    inp['fr1rot'] = np.array(rotB.xreplace(subs).evalf(), dtype=float).reshape(-1)
    for c in carriers:
        Cf, P = c['C'], c['P']
        rot0 = sp.Matrix.hstack(*[ax.to_matrix(N) for ax in (Cf.x, Cf.y, Cf.z)])
        frames.append(np.concatenate([
            numN(P.pos_from(NO)), numN(P.vel(N)), numN(Cf.ang_vel_in(N)),
            np.array(rot0.xreplace(subs).evalf(), dtype=float).reshape(-1),
            numN(P.acc(N), True), numN(Cf.ang_acc_in(N), True)]))
    if flex:
        # the origin of F1B: the point of F1B at design coordinates 0
        Ob = at_design('Ob', np.zeros(3), True)
        rotF = sp.Matrix.hstack(*[ax.to_matrix(N) for ax in (F1B.x, F1B.y, F1B.z)])
        inp['fr1b'] = np.concatenate([
            numN(Ob.pos_from(NO)), numN(Ob.vel(N)), numN(F1B.ang_vel_in(N)),
            np.array(rotF.xreplace(subs).evalf(), dtype=float).reshape(-1),
            numN(Ob.acc(N), True), numN(F1B.ang_acc_in(N), True)])
    for mt in mounts:
        E, Mo = mt['E'], mt['Mo']
        rot0 = sp.Matrix.hstack(*[ax.to_matrix(N) for ax in (E.x, E.y, E.z)])
        frames.append(np.concatenate([
            numN(Mo.pos_from(NO)), numN(Mo.vel(N)), numN(E.ang_vel_in(N)),
            np.array(rot0.xreplace(subs).evalf(), dtype=float).reshape(-1),
            numN(Mo.acc(N), True), numN(E.ang_acc_in(N), True)]))

    # the corner fields the equations read, from this model (Fr1 = B axes)
    corner = []
    for k, c in enumerate(carriers):
        qk, uk = q[rc + k], u[rc + k]
        H = c['H']
        rel = c['P'].pos_from(c['Ho']).to_matrix(H)
        trans = rel - sp.Matrix(c['href'])
        dtq = rel.diff(qk)
        rot = sp.Matrix.hstack(*[ax.to_matrix(H) for ax in (c['C'].x, c['C'].y, c['C'].z)])
        w = c['C'].ang_vel_in(H).to_matrix(H)
        drq = w.diff(uk)
        qd, qdd = sp.diff(qk, 't'), sp.diff(qk, 't', 2)
        abias = rel.diff('t', 2).xreplace({qdd: 0}).xreplace({qd: uk})
        albias = w.diff('t').xreplace({qdd: 0, sp.diff(uk, 't'): 0}).xreplace({qd: uk})
        num = lambda e: np.array(sp.Matrix(e).xreplace(subs).evalf(), dtype=float).reshape(-1)
        corner.append(dict(trans=num(trans), dt=num(dtq), rot=num(rot), dr=num(drq),
                           bias=np.concatenate([num(abias), num(albias)])))
    if variant in ('flexcab', 'flex3', 'flex4'):
        # the engine support torques act on no body of this model; the trim loads' own
        # positions, which the equations must not read
        inp['decoys'] = dict(suppEng=rnd(-800, 800, 2))
        inp['trimDecoy'] = [rnd(-5, 5, 3) for _ in mounts]
    if variant in TRUCKS:
        # inputs that act on nothing in this model: the joint point of the rear frame part,
        # the joint torque between the frame parts, the engine support torques
        inp['decoys'] = dict(flexPos=rnd(-3, 3, 3), flexTrq=rnd(-900, 900, 2),
                             suppEng=rnd(-800, 800, 2))
        # the trim loads' own positions, which the equations must not read
        inp['trimDecoy'] = [rnd(-5, 5, 3) for _ in mounts]
    return inp, qv, uv, corner, A, Bv, qpp, frames


def fmt(key, vals):
    return key + ' ' + ' '.join('%.17g' % v for v in np.ravel(vals))


def state_block(variant):
    inp, qv, uv, corner, A, Bv, qpp, frames = one_state(variant)
    n = len(qv)
    nc = NCORNER[variant]
    flex = variant in FLEX
    rc = 8 if flex else 6
    out = []
    for b, (m, pos, I) in enumerate(inp['fixed']):
        out.append(fmt('fixed', [b, m, *pos, *I.ravel()]))
    for k, c in enumerate(inp['carriers']):
        cf = corner[k]
        out.append(fmt('carrier', [k, c['m'], *c['I'].ravel(), *c['ref'], *cf['trans'],
                                   *cf['dt'], *cf['rot'], *cf['dr'], *cf['bias'],
                                   *c['Fc'], *c['Tc'], c['gen']]))
    e = inp['ext']
    for key in ('aeroF', 'aeroT', 'aeroPoA', 'hitchF', 'hitchT', 'hitchPos', 'supp',
                'suppB', 'virtF', 'virtT', 'virtPoA', 'virtBF', 'virtBT', 'virtBPoA'):
        out.append(fmt(key, e[key]))
    for j in range(4):
        out.append(fmt('jack', [j, *e['jackF'][j], *e['jackPos'][j]]))
    for mi, mt in enumerate(inp['mounts']):
        rec, base = mt['rec'], rc + nc + 5 * mi
        out.append(fmt('mount', [rec, *mt['J']]))
        for slot, m, c, I in mt['recs']:
            if variant in TRIM_AT_COPY and slot == 1:
                # centre of mass as copied at reading, then the record's own (a decoy)
                out.append(fmt('mtrim', [rec, m, *c, *I.ravel(), *inp['trimDecoy'][mi]]))
            else:
                out.append(fmt('mbody', [rec, slot, m, *c, *I.ravel()]))
        for table, j, F, pos in mt['frc']:
            out.append(fmt('mfrc', [rec, table, j, *F, *pos]))
        out.append(fmt('mneg', [rec, *mt['neg']]))
        if mt['supp'] is not None:
            out.append(fmt('suppEng', mt['supp']))
        out.append(fmt('mq', [rec, *qv[base:base + 5]]))
        out.append(fmt('mu', [rec, *uv[base:base + 5]]))
    for key, vals in inp.get('decoys', {}).items():
        out.append(fmt(key, vals))
    if flex:
        out.append(fmt('flexPos', inp['J']))
        out.append(fmt('flexTrq', e['flexTrq']))
        out.append(fmt('flexTrqExt', e['flexTrqExt']))
        out.append(fmt('jq', qv[6:8]))
        out.append(fmt('ju', uv[6:8]))
        # the body and corner rows as in the rigid car
        out.append(fmt('q', np.concatenate([qv[:6], qv[8:8 + nc]])))
        out.append(fmt('u', np.concatenate([uv[:6], uv[8:8 + nc]])))
    else:
        out.append(fmt('q', qv[:6 + nc]))
        out.append(fmt('u', uv[:6 + nc]))
    out.append(fmt('A', [A[i, j] for i in range(n) for j in range(i + 1)]))
    out.append(fmt('B', Bv))
    out.append(fmt('qpp', qpp))
    out.append(fmt('fr1', np.concatenate(frames[:2])))
    if variant in TRUCKS or flex:
        out.append(fmt('fr1rot', inp['fr1rot']))
    if flex:
        out.append(fmt('fr1b', inp['fr1b']))
    for k in range(nc):
        out.append(fmt('frame', [k, *frames[2 + k]]))
    for mi, mt in enumerate(inp['mounts']):
        out.append(fmt('mframe', [mt['rec'], *frames[2 + nc + mi]]))
    out.append('end')
    return out


def mounted_state(args):
    global rng
    variant, s = args
    rng = np.random.default_rng(SEEDS[variant] * 1000 + s)
    block = state_block(variant)
    print(variant, 'state', s, 'done', flush=True)
    return block


def solve_fixture(which='solve24'):
    """A system with the zero pattern of the truck's 24 rows or of the flexible frame's 12, 17
    (engine) or 22 (cab and platform), positive definite by construction."""
    r24 = np.random.default_rng({'solve24': 5814, 'solve12': 5816, 'solve17': 5819,
                                 'solve22': 5820, 'solve24flex': 5823,
                                 'solve26flex': 5825}[which])
    n = {'solve24': 24, 'solve12': 12, 'solve17': 17, 'solve22': 22, 'solve24flex': 24,
         'solve26flex': 26}[which]
    A = np.zeros((n, n))
    psi, theta = r24.uniform(-3, 3), r24.uniform(-0.3, 0.3)
    e_phi = np.array([np.cos(psi) * np.cos(theta), np.sin(psi) * np.cos(theta), -np.sin(theta)])
    e_theta = np.array([-np.sin(psi), np.cos(psi), 0.0])
    e_psi = np.array([0.0, 0.0, 1.0])
    if which == 'solve24':
        own = [[]] * 6 + [[6 + k] for k in range(8)] + [list(range(14, 19))] * 3 \
            + [list(range(19, 24))] * 3
    elif which == 'solve24flex':
        # the three-axle flexible frame: the rear half's parts, the four rear carriers and the
        # platform's parts move with the joint rows 6, 7
        own = [[]] * 3 + [[6, 7]] * 3 + [[8], [9]] + [[6, 7, 10 + k] for k in range(4)] \
            + [list(range(14, 19))] * 3 + [[6, 7] + list(range(19, 24))] * 3
    elif which == 'solve26flex':
        # the four-axle flexible frame: FL, FR and FL2, FR2 (rows 14, 15) on the front half
        own = [[]] * 3 + [[6, 7]] * 3 + [[8], [9]] + [[6, 7, 10 + k] for k in range(4)] \
            + [[14], [15]] + [list(range(16, 21))] * 3 + [[6, 7] + list(range(21, 26))] * 3
    else:
        # three parts on the front half, three on the rear (rows 6, 7), the front carriers
        # with their own row, the rear carriers with the rear half's rows and their own
        own = [[]] * 3 + [[6, 7]] * 3 + [[8], [9], [6, 7, 10], [6, 7, 11]]
        # the engine or the cab on the front half, the platform on the rear half
        if which in ('solve17', 'solve22'):
            own += [list(range(12, 17))] * 3
        if which == 'solve22':
            own += [[6, 7] + list(range(17, 22))] * 3
    for cols in own:
        m = r24.uniform(20.0, 200.0)
        q, _ = np.linalg.qr(r24.normal(size=(3, 3)))
        G = q @ np.diag(r24.uniform(5.0, 40.0, 3)) @ q.T
        G = (G + G.T) / 2
        r = r24.uniform(-2.0, 2.0, 3)
        V, W = np.zeros((3, n)), np.zeros((3, n))
        V[:, 0:3] = np.eye(3)
        for a, e in enumerate((e_phi, e_theta, e_psi)):
            V[:, 3 + a] = np.cross(e, r)
            W[:, 3 + a] = e
        V[2, 5] = 0.0            # the yaw axis is Fr0's z: yawing moves no point vertically
        for c in cols:
            V[:, c] = r24.uniform(-1.0, 1.0, 3)
            W[:, c] = r24.uniform(-1.0, 1.0, 3)
        A += m * V.T @ V + W.T @ G @ W
    A[A == 0.0] = 0.0            # the structural zeros as +0.0
    B = r24.uniform(-5000.0, 5000.0, n)
    qpp = np.linalg.solve(A, B)
    out = ['# kane_car.py %s: A (lower triangle by rows), B and numpy\'s solution; '
           'condition %.3g' % (which, np.linalg.cond(A))]
    out.append(fmt('A', [A[i, j] for i in range(n) for j in range(i + 1)]))
    out.append(fmt('B', B))
    out.append(fmt('qpp', qpp))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', 'kane_%s.txt' % which)
    with open(path, 'w') as fh:
        fh.write('\n'.join(out) + '\n')


def main():
    variants = sys.argv[1:] or ['car', 'eng', 'cab', 'truck3', 'truck4', 'flex', 'flexeng',
                                'flexcab', 'flex3', 'flex4', 'solve24', 'solve12', 'solve17',
                                'solve22', 'solve24flex', 'solve26flex']
    for variant in variants:
        if variant.startswith('solve'):
            solve_fixture(variant)
            continue
        head = {'car': 'variant Car', 'eng': 'variant CarEng', 'cab': 'variant CarCab',
                'truck3': 'variant Car3Axle', 'truck4': 'variant Car4Axle',
                'flex': 'variant CarFlex',
                'flexeng': 'variant CarFlexEng', 'flexcab': 'variant CarFlexCab',
                'flex3': 'variant Car3AxleFlex', 'flex4': 'variant Car4AxleFlex'}[variant]
        out = ['# kane_car.py: %s by sympy KanesMethod; one block per state, ends with "end"'
               % head]
        if variant == 'car':
            for s in range(NSTATES):
                out += state_block(variant)
                print('state', s, 'done')
        else:
            with Pool(int(os.environ.get('KANE_JOBS', '3'))) as pool:
                for block in pool.map(mounted_state, [(variant, s) for s in range(NSTATES)]):
                    out += block
        name = {'car': 'kane_car.txt', 'truck3': 'kane_car3axle.txt',
                'truck4': 'kane_car4axle.txt', 'flex3': 'kane_car3axleflex.txt',
                'flex4': 'kane_car4axleflex.txt'}.get(
            variant, 'kane_car%s.txt' % variant)
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', name)
        with open(path, 'w') as fh:
            fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()

"""What the four-link Kane oracles (kane_fourlink.py, kane_fourlinkext.py) build alike: a random
rotation, a chain of turns about a frame's own axes, a vector in a frame's axes, the left carrier
tree's centres of mass (carrier, wheel, both wishbones, trailing arm, steering rod), the loads on
the wheel, carrier and lower wishbone, a bushing's load turned into its body's axes, and the
fixture's lines (the data, the masses, the state, the mass matrix's lower triangle and the
generalised forces)."""
import sympy as sp


def rot(rng):
    """A random rotation matrix (row-major 3 x 3) from Rz Ry Rx of random angles."""
    a, b, c = (rng.uniform(-3, 3) for _ in range(3))
    Rz = sp.Matrix([[sp.cos(a), -sp.sin(a), 0], [sp.sin(a), sp.cos(a), 0], [0, 0, 1]])
    Ry = sp.Matrix([[sp.cos(b), 0, sp.sin(b)], [0, 1, 0], [-sp.sin(b), 0, sp.cos(b)]])
    Rx = sp.Matrix([[1, 0, 0], [0, sp.cos(c), -sp.sin(c)], [0, sp.sin(c), sp.cos(c)]])
    return [float(v) for v in (Rz * Ry * Rx)]


def chain(parent, name, turns):
    f = parent
    for k, (ang, ax) in enumerate(turns):
        f = f.orientnew("%s%d" % (name, k), "Axis", [ang, getattr(f, ax)])
    return f


def v_in(frame, v):
    return v[0] * frame.x + v[1] * frame.y + v[2] * frame.z


def carrier_cogs(O, N, C, D, q, links):
    """the carrier at Vhcl2Carrier + (q0, q1, q2), the wheel on it and each link (WishLow,
    WishUpp, TrailArm, SteerRod: its frame) through its joint on the carrier"""
    pC = O.locatenew("pC", v_in(N, D["Vhcl2Carrier"]) + q[0] * N.x + q[1] * N.y + q[2] * N.z)
    pW = pC.locatenew("pW", v_in(C, D["Carrier2Wheel"]))
    cog = {"Carrier": pC, "Wheel": pW}
    for name, c2j, j2c in (("WishLow", "Carrier2WishLow", "WishLow2Carrier"),
                           ("WishUpp", "Carrier2WishUpp", "WishUpp2Carrier"),
                           ("TrailArm", "Carrier2TrlArm", "TrlArm2Carrier"),
                           ("SteerRod", "Carrier2StrRod", "StrRod2Carrier")):
        J = pC.locatenew("J" + name, v_in(C, D[c2j]))
        cog[name] = J.locatenew("c" + name, -v_in(links[name], D[j2c]))
    return cog


def wheel_loads(point, pW, C, N, D):
    """the corner force at the wheel centre and its torque on the carrier, the plunger force,
    spring and damper on the carrier and on the lower wishbone"""
    return [(pW, v_in(N, D["Frc2WC"])),
            (C, v_in(N, D["Trq2WC"])),
            (point("Wheel", D["Wheel2Plung"], "pPl"), D["Frc2Wheel"] * N.z),
            (point("Carrier", D["SpringLowWC"], "pSpC"), v_in(N, D["SpringFrcWC"])),
            (point("Carrier", D["DampLowWC"], "pDpC"), v_in(N, D["DamperFrcWC"])),
            (point("WishLow", D["SpringLowWL"], "pSpW"), v_in(N, D["SpringFrcWL"])),
            (point("WishLow", D["DampLowWL"], "pDpW"), v_in(N, D["DamperFrcWL"]))]


def bushvec(frame, T, v):
    """R_body·T·v as a vector: T's columns are the bushing axes in the body frame."""
    w = [sum(T[3 * r + c] * v[c] for c in range(3)) for r in range(3)]
    return v_in(frame, w)


def write_fixture(out, D, bodies, mass, idx, Q, QP, M, F):
    with open(out, "w") as f:
        for k in sorted(D):
            v = D[k] if isinstance(D[k], list) else [D[k]]
            f.write("%s %s\n" % (k, " ".join("%.17g" % x for x in v)))
        for b in bodies:
            f.write("Mass.%s %s\n" % (b, " ".join("%.17g" % x for x in mass[b])))
        f.write("q %s\n" % " ".join("%.17g" % Q[i] for i in idx))
        f.write("qp %s\n" % " ".join("%.17g" % QP[i] for i in idx))
        f.write("M")
        for a, i in enumerate(idx):
            for b2, j in enumerate(idx[:a + 1]):
                f.write(" %d %d %.17g" % (max(i, j), min(i, j), float(M[a][b2])))
        f.write("\n")
        f.write("f %s\n" % " ".join("%.17g" % float(F[a][0]) for a in range(len(idx))))

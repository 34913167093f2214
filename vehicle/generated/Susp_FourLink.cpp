/*
 * The equation functions of the multibody suspension kind "FourLink": its description for the
 * multibody evaluator (vehicle/mbs) and the thin entry points the kind's frame calls.
 *
 * Two trees per side on the vehicle: the carrier (free, translations then Rz·Rx·Ry) with its
 * wheel (rigid, turned by the static toe about z, then the camber about x), lower and upper
 * wishbone and steering rod (Rz·Rx·Ry about their carrier joint) and trailing arm (Rz about its
 * carrier joint); the stabiliser-bar half (Ry about its vehicle joint) with its link (Ry·Rx on
 * the bar end). Every other connection is a bushing or a force of the frame. The wheels leave
 * out their spin inertia Iyy; a bar half brings only its Iyy.
 *
 * The frame fills one of the two slots of the spring, the damper and the link bushing; both are
 * always added, the empty one contributes nothing. The description and its analysis are
 * constant and formed once, on first use (in the kind's New, before any cycle).
 *
 * Init_Calc linearises the ten link bushings by the evaluator's frozen law (projections held
 * at the state it is called in) and the two trailing-arm hinges; the stabiliser link's bushing
 * counts once, with the counterpart the switch names. Jq and Jqp are written on A's pattern
 * only and then stay as they are.
 */
#include "vehicle/generated/Susp_FourLink.h"

#include "vehicle/generated/SuspEqnsKind.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_FourLink;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, WishLowL, WishUppL, TrlArmL, StrRodL, StbBarL, StbLinkL,
    WCR, WheelR, WishLowR, WishUppR, TrlArmR, StrRodR, StbBarR, StbLinkR, NBody
};

constexpr int WheelMask = MBS_M_MASS | MBS_M_IXX | MBS_M_IZZ | MBS_M_WEIGHT | MBS_M_VELPROD;
constexpr int BarMask = MBS_M_IYY | MBS_M_VELPROD;

/* A link on the carrier of side X turning z-x-y about its joint. */
#define FL_LINK3(X, s, nm, fld, mb, q, c2j, j2c)                                               \
    tMbsBodyDescr {.name = nm #X, .parent = WC##X, .joint = MBS_JOINT_ROT, .nRot = 3,            \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {q, q + 1, q + 2},                \
        .jointOnParent = OFF(C.S[s].c2j), .jointOnBody = OFF(C.S[s].j2c),                        \
        .mass = OFF(C.S[s].mb), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].fld.Tr2Fr0)}

/* One side: X its letter, s its index, then the first coordinates of its groups. */
#define FL_SIDE(X, s, qT, qWL, qWU, qTA, qSR, qSL, qB, qC)                                       \
    tMbsBodyDescr {.name = "WC" #X, .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,       \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {qC, qC + 1, qC + 2},             \
        .transCoord = {qT, qT + 1, qT + 2}, .jointOnParent = OFF(C.S[s].Vhcl2Carrier),           \
        .mass = OFF(C.S[s].Carrier), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].WC.Tr2Fr0)},    \
    tMbsBodyDescr {.name = "Wheel" #X, .parent = WC##X, .jointOnParent = OFF(C.S[s].Carrier2Wheel), \
        .turn = MBS_TURN_ANGLES, .turnOff = OFF(C.S[s].StaticToe),                               \
        .turnOff2 = OFF(C.S[s].StaticCamber), .turnAxis = {MBS_AX_Z, MBS_AX_X},                  \
        .mass = OFF(C.S[s].Wheel), .massMask = WheelMask, .rotOut = OFF(C.S[s].Whl.Tr2Fr0),      \
        .originOut = OFF(C.S[s].Whl.t)},                                                         \
    FL_LINK3(X, s, "WishLow", WishLowS, WishLow, qWL, Carrier2WishLow, WishLow2Carrier),         \
    FL_LINK3(X, s, "WishUpp", WishUppS, WishUpp, qWU, Carrier2WishUpp, WishUpp2Carrier),         \
    tMbsBodyDescr {.name = "TrlArm" #X, .parent = WC##X, .joint = MBS_JOINT_ROT, .nRot = 1,      \
        .rotAxis = {MBS_AX_Z, 0, 0}, .rotCoord = {qTA, MBS_NONE, MBS_NONE},                      \
        .jointOnParent = OFF(C.S[s].Carrier2TrlArm), .jointOnBody = OFF(C.S[s].TrlArm2Carrier),  \
        .mass = OFF(C.S[s].TrailArm), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].TrlArmS.Tr2Fr0)}, \
    FL_LINK3(X, s, "StrRod", StrRodS, SteerRod, qSR, Carrier2StrRod, StrRod2Carrier),            \
    tMbsBodyDescr {.name = "StbBar" #X, .parent = MBS_REF, .joint = MBS_JOINT_ROT, .nRot = 1,    \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(C.S[s].Vhcl2StabiBar), .mass = OFF(C.S[s].StabiBar),                \
        .massMask = BarMask, .rotOut = OFF(C.S[s].StbBarS.Tr2Fr0)},                              \
    tMbsBodyDescr {.name = "StbLink" #X, .parent = StbBar##X, .joint = MBS_JOINT_ROT, .nRot = 2, \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qSL, qSL + 1, MBS_NONE},                \
        .jointOnParent = OFF(C.S[s].StBar2StLink), .jointOnBody = OFF(C.S[s].StLink2StBar),      \
        .mass = OFF(C.S[s].StabiLink), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].StbLinkS.Tr2Fr0)}

const tMbsBodyDescr Bodies[NBody] = {
    FL_SIDE(L, 0, 0, 6, 9, 12, 13, 16, 18, 19),
    FL_SIDE(R, 1, 3, 22, 25, 28, 29, 32, 34, 35),
};

/* The angle fields are stored x, y, z; the coordinates follow the rotation sequence. */
#define FL_T(s, k) tMbsCoordDescr {OFF(C.S[s].WC.t[k]), OFF(C.S[s].WC.v[k]), OFF(C.S[s].WC.a[k])}
#define FL_R(s, b, k) tMbsCoordDescr {OFF(C.S[s].b.r[k]), OFF(C.S[s].b.rv[k]), OFF(C.S[s].b.ra[k])}
#define FL_ZXY(s, b) FL_R(s, b, 2), FL_R(s, b, 0), FL_R(s, b, 1)
#define FL_SIDE_ANGLES(s)                                                                        \
    FL_ZXY(s, WishLowS), FL_ZXY(s, WishUppS), FL_R(s, TrlArmS, 2), FL_ZXY(s, StrRodS),           \
    FL_R(s, StbLinkS, 1), FL_R(s, StbLinkS, 0), FL_R(s, StbBarS, 1), FL_ZXY(s, WC)

const tMbsCoordDescr Coords[SUSP_FOURLINK_NQ] = {
    FL_T(0, 0), FL_T(0, 1), FL_T(0, 2), FL_T(1, 0), FL_T(1, 1), FL_T(1, 2),
    FL_SIDE_ANGLES(0), FL_SIDE_ANGLES(1),
};

#define FL_P(s, f, b) tMbsPointDescr {OFF(C.S[s].f), b}
#define FL_SIDE_POINTS(X, s)                                                                     \
    FL_P(s, Wheel2PlungP, Wheel##X),                                                             \
    FL_P(s, Carrier2StLinkP, WC##X), FL_P(s, SpringLowWCP, WC##X), FL_P(s, DampLowWCP, WC##X),   \
    FL_P(s, WishLow2VhclP, WishLow##X), FL_P(s, WishLow2StLinkP, WishLow##X),                    \
    FL_P(s, SpringLowWLP, WishLow##X), FL_P(s, DampLowWLP, WishLow##X),                          \
    FL_P(s, WishUpp2VhclP, WishUpp##X), FL_P(s, TrlArm2VhclP, TrlArm##X),                        \
    FL_P(s, StrRod2VhclP, StrRod##X), FL_P(s, StLinkP, StbLink##X),                              \
    FL_P(s, Vhcl2WishLowP, MBS_REF), FL_P(s, Vhcl2WishUppP, MBS_REF),                            \
    FL_P(s, Vhcl2StrRodP, MBS_REF), FL_P(s, Vhcl2TrlArmP, MBS_REF),                              \
    FL_P(s, SpringUppP, MBS_REF), FL_P(s, DampUppP, MBS_REF)

const tMbsPointDescr Points[] = {FL_SIDE_POINTS(L, 0), FL_SIDE_POINTS(R, 1)};

/* The wheel loads at the wheel centre, the tyre plunger upwards at the rim point, spring and
 * damper in both slots, the trailing-arm joint torque against its own angle, the bar torque
 * with opposite signs on the two halves. */
#define FL_SIDE_LOADS(X, s, qTA, qB, barSign)                                                    \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].Whl.Frc2WC), .body = Wheel##X},     \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE, .src = OFF(C.S[s].Whl.Trq2WC), .body = Wheel##X},    \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_Z, .src = OFF(C.S[s].Frc2Wheel), .body = Wheel##X,     \
        .point = OFF(C.S[s].Wheel2PlungP)},                                                      \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].SpringFrcWC), .body = WC##X,        \
        .point = OFF(C.S[s].SpringLowWCP)},                                                      \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].DamperFrcWC), .body = WC##X,        \
        .point = OFF(C.S[s].DampLowWCP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].SpringFrcWL), .body = WishLow##X,   \
        .point = OFF(C.S[s].SpringLowWLP)},                                                      \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].DamperFrcWL), .body = WishLow##X,   \
        .point = OFF(C.S[s].DampLowWLP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_GEN, .src = OFF(C.S[s].Trq2WC_z), .sign = -1.0, .coord = qTA}, \
    tMbsLoadDescr {.kind = MBS_LOAD_GEN, .src = OFF(C.Trq_y), .sign = barSign, .coord = qB}

const tMbsLoadDescr Loads[] = {FL_SIDE_LOADS(L, 0, 12, 18, 1.0), FL_SIDE_LOADS(R, 1, 28, 34, -1.0)};

/* Link bushings: the link's load on the vehicle, turned by the link's axes. The stabiliser
 * link's bushing twice: its carrier slot and its wishbone slot, the load of the link on the
 * other body; the Jacobians take the slot the switch names, as the frame's force does. */
#define FL_B(s, bu, b1, p1, p2)                                                                  \
    tMbsBushDescr {OFF(C.S[s].bu), b1, OFF(C.S[s].p1), MBS_REF, OFF(C.S[s].p2)}
#define FL_SIDE_BUSHES(X, s)                                                                     \
    FL_B(s, BushWishLow, WishLow##X, WishLow2VhclP, Vhcl2WishLowP),                              \
    FL_B(s, BushWishUpp, WishUpp##X, WishUpp2VhclP, Vhcl2WishUppP),                              \
    FL_B(s, BushTrailArm, TrlArm##X, TrlArm2VhclP, Vhcl2TrlArmP),                                \
    FL_B(s, BushSteerRod, StrRod##X, StrRod2VhclP, Vhcl2StrRodP),                                \
    tMbsBushDescr {OFF(C.S[s].BushStabiLink), StbLink##X, OFF(C.S[s].StLinkP), WC##X,            \
        OFF(C.S[s].Carrier2StLinkP), OFF(C.S[s].StLinkFrcWC), OFF(C.S[s].StLinkTrqWC),           \
        OFF(C.S[s].BushFrcOnWC), 1},                                                             \
    tMbsBushDescr {OFF(C.S[s].BushStabiLink), StbLink##X, OFF(C.S[s].StLinkP), WishLow##X,       \
        OFF(C.S[s].WishLow2StLinkP), OFF(C.S[s].StLinkFrcWL), OFF(C.S[s].StLinkTrqWL),           \
        OFF(C.S[s].BushFrcOnWC), 0}

const tMbsBushDescr Bushes[] = {FL_SIDE_BUSHES(L, 0), FL_SIDE_BUSHES(R, 1)};

/* The trailing arms' torsion about their carrier joint (the frame's torque Trq2WC_z). */
const tMbsHingeDescr Hinges[] = {
    {12, OFF(C.S[0].cT), OFF(C.S[0].kT)},
    {28, OFF(C.S[1].cT), OFF(C.S[1].kT)},
};

/* The bodies on the carriers first, the carriers' own coordinates last: no fill-in. */
const int ElimOrder[SUSP_FOURLINK_NQ] = {12, 28, 9, 10, 11, 13, 14, 15, 25, 26, 27, 29, 30,
                                         31, 6, 7, 8, 16, 17, 18, 22, 23, 24, 32, 33, 34, 0,
                                         1, 2, 19, 20, 21, 3, 4, 5, 35, 36, 37};
/* the last pivot of each half divides once instead of forming a reciprocal */
const int Divisors[2] = {21, 37};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "FourLink",
    .nPatternExpected = 266,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_TWO_COPIES,
    .nDivisor = 2,
    .divisor = Divisors,
    .refRot = OFF(C.Vehicle_Tr2Fr0),
    .dQdq = OFF(Jq),
    .dQdqp = OFF(Jqp),
    .bushLaw = MBS_BUSH_FROZEN,
    .nHinge = 2,
    .hinge = Hinges,
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_FourLink_Plan>;

} // namespace

const tMbsDescr* Susp_FourLink_Descr(void) { return &Descr; }

const tMbsPlan* Susp_FourLink_Plan(void) { return SuspEqns_Plan<&Descr>(); }

int Susp_FourLink_Bind(tSuspMBS_FourLink* m) { return Eqns::bind(m); }

void Susp_FourLink_MV_Kin_Calc(tSuspMBS_FourLink* m) { Eqns::kin(m); }

void Susp_FourLink_MV_Dyn_Calc(tSuspMBS_FourLink* m, double h, double dano)
{
    Eqns::dyn<1>(m, h, dano);
}

void Susp_FourLink_MV_Init_Calc(tSuspMBS_FourLink* m) { Eqns::jacobiansOnScratch<1, 1>(m); }

void Susp_FourLink_Log_AnB(const char* title, const tSuspMBS_FourLink* m)
{
    SuspEqns_LogAnB<SUSP_FOURLINK_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_FourLink_MV_Kin_Nop(void) {}
void Susp_FourLink_MV_Dyn_Nop(void) {}
void Susp_FourLink_MV_Nop2(void) {}
void Susp_FourLink_MV_Nop3(void) {}
void Susp_FourLink_MV_Nop7(void) {}

/*
 * The equation functions of the multibody suspension kind "FourLinkExtend": its description for
 * the multibody evaluator (vehicle/mbs) and the thin entry points the kind's frame calls.
 *
 * The FourLink axle (Susp_FourLink.cpp) on a subframe: per side the carrier (free, translations
 * then Rz·Rx·Ry) with its wheel (rigid, turned by the static toe about z, then the camber about
 * x), lower and upper wishbone and steering rod (Rz·Rx·Ry about their carrier joint) and
 * trailing arm (Rz about its carrier joint); the subframe (free, Rz·Ry·Rx) carries the
 * stabiliser-bar halves (Ry about their pivot, the centre of mass on the pivot) with their
 * links (Ry·Rx on the bar end). The wishbone and steering-rod bushings end on the subframe, the
 * trailing-arm bushings and the four mounts on the vehicle. The wheels leave out their spin
 * inertia Iyy; every other body brings its mass and Ixx, Iyy, Izz.
 *
 * The frame fills one of the two slots of the spring, the damper and the link bushing; both are
 * always added, the empty one contributes nothing. The solution takes the evaluator's
 * transposed two-copy rules, which fix its rounding (MbsSolveTransposed.cpp). Init_Calc
 * linearises the fourteen bushings (the frozen law of Mbs_Jacobians, the stabiliser link's copy
 * the side's switch names) and the two trailing-arm joints once; Dyn reads Jq and Jqp. The
 * description and its analysis are constant and formed once, on first use (in the kind's New,
 * before any cycle).
 */
#include "vehicle/generated/Susp_FourLinkExtend.h"

#include "vehicle/generated/SuspEqnsKind.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_FourLinkExtend;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, WishLowL, WishUppL, TrlArmL, StrRodL, JntWLL, JntWUL,
    WCR, WheelR, WishLowR, WishUppR, TrlArmR, StrRodR, JntWLR, JntWUR,
    Subfrm, StbBarL, StbLinkL, StbBarR, StbLinkR, NBody
};

constexpr int WheelMask = MBS_M_MASS | MBS_M_IXX | MBS_M_IZZ | MBS_M_WEIGHT | MBS_M_VELPROD;

/* A link on the carrier of side X turning z-x-y about its joint. */
#define FLX_LINK3(X, s, nm, fld, mb, q, c2j, j2c)                                              \
    tMbsBodyDescr {.name = nm #X, .parent = WC##X, .joint = MBS_JOINT_ROT, .nRot = 3,            \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {q, q + 1, q + 2},                \
        .jointOnParent = OFF(C.S[s].c2j), .jointOnBody = OFF(C.S[s].j2c),                        \
        .mass = OFF(C.S[s].mb), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].fld.Tr2Fr0)}

/* The carrier tree of one side: X its letter, s its index, then the first coordinates of its
 * groups; the two massless markers report the ball joints of the wishbones. */
#define FLX_CARRIER_TREE(X, s, qT, qWL, qWU, qTA, qSR, qC)                                       \
    tMbsBodyDescr {.name = "WC" #X, .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,       \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {qC, qC + 1, qC + 2},             \
        .transCoord = {qT, qT + 1, qT + 2}, .jointOnParent = OFF(C.S[s].Vhcl2Carrier),           \
        .mass = OFF(C.S[s].Carrier), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].WC.Tr2Fr0)},    \
    tMbsBodyDescr {.name = "Wheel" #X, .parent = WC##X, .jointOnParent = OFF(C.S[s].Carrier2Wheel), \
        .turn = MBS_TURN_ANGLES, .turnOff = OFF(C.S[s].StaticToe),                               \
        .turnOff2 = OFF(C.S[s].StaticCamber), .turnAxis = {MBS_AX_Z, MBS_AX_X},                  \
        .mass = OFF(C.S[s].Wheel), .massMask = WheelMask, .rotOut = OFF(C.S[s].Whl.Tr2Fr0),      \
        .originOut = OFF(C.S[s].Whl.t)},                                                         \
    FLX_LINK3(X, s, "WishLow", WishLowS, WishLow, qWL, Carrier2WishLow, WishLow2Carrier),        \
    FLX_LINK3(X, s, "WishUpp", WishUppS, WishUpp, qWU, Carrier2WishUpp, WishUpp2Carrier),        \
    tMbsBodyDescr {.name = "TrlArm" #X, .parent = WC##X, .joint = MBS_JOINT_ROT, .nRot = 1,      \
        .rotAxis = {MBS_AX_Z, 0, 0}, .rotCoord = {qTA, MBS_NONE, MBS_NONE},                      \
        .jointOnParent = OFF(C.S[s].Carrier2TrlArm), .jointOnBody = OFF(C.S[s].TrlArm2Carrier),  \
        .mass = OFF(C.S[s].TrailArm), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].TrlArmS.Tr2Fr0)}, \
    FLX_LINK3(X, s, "StrRod", StrRodS, SteerRod, qSR, Carrier2StrRod, StrRod2Carrier),           \
    tMbsBodyDescr {.name = "JntWL" #X, .parent = WC##X,                                          \
        .jointOnParent = OFF(C.S[s].Carrier2WishLow), .originOut = OFF(Joint2WishLow[s])},       \
    tMbsBodyDescr {.name = "JntWU" #X, .parent = WC##X,                                          \
        .jointOnParent = OFF(C.S[s].Carrier2WishUpp), .originOut = OFF(Joint2WishUpp[s])}

/* A stabiliser half on the subframe: the bar turns about its pivot, the link on the bar end. */
#define FLX_BAR_HALF(X, s, qSL, qB)                                                              \
    tMbsBodyDescr {.name = "StbBar" #X, .parent = Subfrm, .joint = MBS_JOINT_ROT, .nRot = 1,     \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(C.S[s].Vhcl2StabiBar), .mass = OFF(C.S[s].StabiBar),                \
        .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].StbBarS.Tr2Fr0)},                            \
    tMbsBodyDescr {.name = "StbLink" #X, .parent = StbBar##X, .joint = MBS_JOINT_ROT, .nRot = 2, \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qSL, qSL + 1, MBS_NONE},                \
        .jointOnParent = OFF(C.S[s].StBar2StLink), .jointOnBody = OFF(C.S[s].StLink2StBar),      \
        .mass = OFF(C.S[s].StabiLink), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].StbLinkS.Tr2Fr0)}

const tMbsBodyDescr Bodies[NBody] = {
    FLX_CARRIER_TREE(L, 0, 0, 9, 12, 15, 16, 22),
    FLX_CARRIER_TREE(R, 1, 3, 25, 28, 31, 32, 38),
    tMbsBodyDescr {.name = "Subfrm", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,
        .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {41, 42, 43},
        .transCoord = {6, 7, 8}, .jointOnParent = OFF(Vhcl2Sub), .mass = OFF(Subframe),
        .massMask = MBS_M_ALL, .rotOut = OFF(Subfrm.Tr2Fr0)},
    FLX_BAR_HALF(L, 0, 19, 21),
    FLX_BAR_HALF(R, 1, 35, 37),
};

/* The angle fields are stored x, y, z; the coordinates follow the rotation sequence. */
#define FLX_T(st, k) tMbsCoordDescr {OFF(st.t[k]), OFF(st.v[k]), OFF(st.a[k])}
#define FLX_R(st, k) tMbsCoordDescr {OFF(st.r[k]), OFF(st.rv[k]), OFF(st.ra[k])}
#define FLX_ZXY(st) FLX_R(st, 2), FLX_R(st, 0), FLX_R(st, 1)
#define FLX_SIDE_ANGLES(s)                                                                       \
    FLX_ZXY(C.S[s].WishLowS), FLX_ZXY(C.S[s].WishUppS), FLX_R(C.S[s].TrlArmS, 2),                \
    FLX_ZXY(C.S[s].StrRodS), FLX_R(C.S[s].StbLinkS, 1), FLX_R(C.S[s].StbLinkS, 0),               \
    FLX_R(C.S[s].StbBarS, 1), FLX_ZXY(C.S[s].WC)

const tMbsCoordDescr Coords[SUSP_FOURLINKEXT_NQ] = {
    FLX_T(C.S[0].WC, 0), FLX_T(C.S[0].WC, 1), FLX_T(C.S[0].WC, 2),
    FLX_T(C.S[1].WC, 0), FLX_T(C.S[1].WC, 1), FLX_T(C.S[1].WC, 2),
    FLX_T(Subfrm, 0), FLX_T(Subfrm, 1), FLX_T(Subfrm, 2),
    FLX_SIDE_ANGLES(0), FLX_SIDE_ANGLES(1),
    FLX_R(Subfrm, 2), FLX_R(Subfrm, 1), FLX_R(Subfrm, 0),
};

#define FLX_P(s, f, b) tMbsPointDescr {OFF(C.S[s].f), b}
#define FLX_SIDE_POINTS(X, s)                                                                    \
    FLX_P(s, Wheel2PlungP, Wheel##X),                                                            \
    FLX_P(s, Carrier2StLinkP, WC##X), FLX_P(s, SpringLowWCP, WC##X), FLX_P(s, DampLowWCP, WC##X), \
    FLX_P(s, WishLow2VhclP, WishLow##X), FLX_P(s, WishLow2StLinkP, WishLow##X),                  \
    FLX_P(s, SpringLowWLP, WishLow##X), FLX_P(s, DampLowWLP, WishLow##X),                        \
    FLX_P(s, WishUpp2VhclP, WishUpp##X), FLX_P(s, TrlArm2VhclP, TrlArm##X),                      \
    FLX_P(s, StrRod2VhclP, StrRod##X), FLX_P(s, StLinkP, StbLink##X),                            \
    FLX_P(s, Vhcl2WishLowP, Subfrm), FLX_P(s, Vhcl2WishUppP, Subfrm),                            \
    FLX_P(s, Vhcl2StrRodP, Subfrm), FLX_P(s, Vhcl2TrlArmP, MBS_REF),                             \
    FLX_P(s, SpringUppP, MBS_REF), FLX_P(s, DampUppP, MBS_REF)
#define FLX_MOUNT_POINTS(b)                                                                      \
    tMbsPointDescr {OFF(Sub2BushP[b]), Subfrm}, tMbsPointDescr {OFF(Vhcl2BushP[b]), MBS_REF}

const tMbsPointDescr Points[] = {FLX_SIDE_POINTS(L, 0), FLX_SIDE_POINTS(R, 1),
                                 FLX_MOUNT_POINTS(0), FLX_MOUNT_POINTS(1), FLX_MOUNT_POINTS(2),
                                 FLX_MOUNT_POINTS(3)};

/* The wheel loads at the wheel centre, the tyre plunger upwards at the rim point, spring and
 * damper in both slots, the trailing-arm torque against its own angle only, the bar torque
 * about the vehicle's y axis with opposite signs on the two halves (the bar's torsion is
 * internal to the stabiliser: no reaction on the subframe). */
#define FLX_SIDE_LOADS(X, s, qTA, barSign)                                                       \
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
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE_Y, .src = OFF(C.Trq_y), .body = StbBar##X,            \
        .sign = barSign}

const tMbsLoadDescr Loads[] = {FLX_SIDE_LOADS(L, 0, 15, 1.0), FLX_SIDE_LOADS(R, 1, 31, -1.0)};

/* Link bushings: the link's load on the subframe (the trailing arm's on the vehicle), turned by
 * the link's axes. The stabiliser link's bushing twice: its carrier slot and its wishbone slot,
 * the load of the link on the other body; the Jacobians take the slot the side's switch names
 * (any non-zero value the carrier), as the frame's force does. The mounts: the subframe's load
 * on the vehicle. */
#define FLX_B(s, bu, b1, p1, b2, p2)                                                             \
    tMbsBushDescr {OFF(C.S[s].bu), b1, OFF(C.S[s].p1), b2, OFF(C.S[s].p2)}
#define FLX_SIDE_BUSHES(X, s)                                                                    \
    FLX_B(s, BushWishLow, WishLow##X, WishLow2VhclP, Subfrm, Vhcl2WishLowP),                     \
    FLX_B(s, BushWishUpp, WishUpp##X, WishUpp2VhclP, Subfrm, Vhcl2WishUppP),                     \
    FLX_B(s, BushTrailArm, TrlArm##X, TrlArm2VhclP, MBS_REF, Vhcl2TrlArmP),                      \
    FLX_B(s, BushSteerRod, StrRod##X, StrRod2VhclP, Subfrm, Vhcl2StrRodP),                       \
    tMbsBushDescr {OFF(C.S[s].BushStabiLink), StbLink##X, OFF(C.S[s].StLinkP), WC##X,            \
        OFF(C.S[s].Carrier2StLinkP), OFF(C.S[s].StLinkFrcWC), OFF(C.S[s].StLinkTrqWC),           \
        OFF(C.S[s].BushFrcOnWC), 1},                                                             \
    tMbsBushDescr {OFF(C.S[s].BushStabiLink), StbLink##X, OFF(C.S[s].StLinkP), WishLow##X,       \
        OFF(C.S[s].WishLow2StLinkP), OFF(C.S[s].StLinkFrcWL), OFF(C.S[s].StLinkTrqWL),           \
        OFF(C.S[s].BushFrcOnWC), 0}
#define FLX_MOUNT(b) tMbsBushDescr {OFF(BushSub[b]), Subfrm, OFF(Sub2BushP[b]), MBS_REF, OFF(Vhcl2BushP[b])}

const tMbsBushDescr Bushes[] = {FLX_SIDE_BUSHES(L, 0), FLX_SIDE_BUSHES(R, 1), FLX_MOUNT(0),
                                FLX_MOUNT(1), FLX_MOUNT(2), FLX_MOUNT(3)};

/* The trailing arms' torsion about their carrier joint (the frame's torque Trq2WC_z). */
const tMbsHingeDescr Hinges[] = {
    {15, OFF(C.S[0].cT), OFF(C.S[0].kT)},
    {31, OFF(C.S[1].cT), OFF(C.S[1].kT)},
};

/* The links first, then the carriers, the subframe last: no fill-in. */
const int ElimOrder[SUSP_FOURLINKEXT_NQ] = {15, 31, 12, 13, 14, 16, 17, 18, 28, 29, 30, 32,
                                            33, 34, 9,  10, 11, 19, 20, 21, 25, 26, 27, 35,
                                            36, 37, 0,  1,  2,  22, 23, 24, 3,  4,  5,  38,
                                            39, 40, 6,  7,  8,  41, 42, 43};
/* the neighbours whose back-substitution terms come before z(k) */
const int BackHead[7] = {24, 40, 6, 7, 8, 41, 42};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "FourLinkExtend",
    .nPatternExpected = 503,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_TWO_COPIES | MBS_SOLVE_LAST_DIVIDES,   /* made transposed below */
    .refRot = OFF(C.Vehicle_Tr2Fr0),
    .dQdq = OFF(Jq),
    .dQdqp = OFF(Jqp),
    .bushLaw = MBS_BUSH_FROZEN,
    .nHinge = 2,
    .hinge = Hinges,
}, Coords, Bodies, Points, Loads, Bushes);

/* the transposed rules over the analysed plan, BackHead first */
int transposed(tMbsPlan* plan) { return Mbs_PlanTransposed(Descr.kind, 7, BackHead, plan); }

using Eqns = SuspEqnsKind<&Descr, &Susp_FourLinkExtend_Plan>;

} // namespace

const tMbsDescr* Susp_FourLinkExtend_Descr(void) { return &Descr; }

const tMbsPlan* Susp_FourLinkExtend_Plan(void) { return SuspEqns_Plan<&Descr, transposed>(); }

int Susp_FourLinkExtend_Bind(tSuspMBS_FourLinkExtend* m) { return Eqns::bind(m); }

void Susp_FourLinkExtend_MV_Kin_Calc(tSuspMBS_FourLinkExtend* m) { Eqns::kin(m); }

void Susp_FourLinkExtend_MV_Dyn_Calc(tSuspMBS_FourLinkExtend* m, double h, double dano)
{
    Eqns::dyn<3>(m, h, dano);
}

/* A failed analysis is logged by the plan and leaves Jq and Jqp as they are. */
void Susp_FourLinkExtend_MV_Init_Calc(tSuspMBS_FourLinkExtend* m)
{
    Eqns::jacobiansOnScratch<2, 2>(m);
}

void Susp_FourLinkExtend_Log_AnB(const char* title, const tSuspMBS_FourLinkExtend* m)
{
    SuspEqns_LogAnB<SUSP_FOURLINKEXT_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_FourLinkExtend_MV_Kin_Nop(void) {}
void Susp_FourLinkExtend_MV_Dyn_Nop(void) {}
void Susp_FourLinkExtend_MV_Nop2(void) {}
void Susp_FourLinkExtend_MV_Nop3(void) {}
void Susp_FourLinkExtend_MV_Nop7(void) {}

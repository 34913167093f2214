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
#include "vehicle/generated/SuspFourLinkTables.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_FourLinkExtend;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, WishLowL, WishUppL, TrlArmL, StrRodL, JntWLL, JntWUL,
    WCR, WheelR, WishLowR, WishUppR, TrlArmR, StrRodR, JntWLR, JntWUR,
    Subfrm, StbBarL, StbLinkL, StbBarR, StbLinkR, NBody
};

/* The carrier tree of one side: X its letter, s its index, then the first coordinates of its
 * groups; the two massless markers report the ball joints of the wishbones. */
#define FLX_CARRIER_TREE(X, s, qT, qWL, qWU, qTA, qSR, qC)                                       \
    FL_CARRIER_TREE(X, s, qT, qWL, qWU, qTA, qSR, qC),                                           \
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
    FL_STAB_LINK(X, s, qSL)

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

const tMbsCoordDescr Coords[SUSP_FOURLINKEXT_NQ] = {
    FL_T(C.S[0].WC, 0), FL_T(C.S[0].WC, 1), FL_T(C.S[0].WC, 2),
    FL_T(C.S[1].WC, 0), FL_T(C.S[1].WC, 1), FL_T(C.S[1].WC, 2),
    FL_T(Subfrm, 0), FL_T(Subfrm, 1), FL_T(Subfrm, 2),
    FL_SIDE_ANGLES(0), FL_SIDE_ANGLES(1),
    FL_R(Subfrm, 2), FL_R(Subfrm, 1), FL_R(Subfrm, 0),
};

#define FLX_MOUNT_POINTS(b)                                                                      \
    tMbsPointDescr {OFF(Sub2BushP[b]), Subfrm}, tMbsPointDescr {OFF(Vhcl2BushP[b]), MBS_REF}

const tMbsPointDescr Points[] = {FL_SIDE_POINTS(L, 0, Subfrm), FL_SIDE_POINTS(R, 1, Subfrm),
                                 FLX_MOUNT_POINTS(0), FLX_MOUNT_POINTS(1), FLX_MOUNT_POINTS(2),
                                 FLX_MOUNT_POINTS(3)};

/* A side's loads, then the bar torque about the vehicle's y axis with opposite signs on the two
 * halves (the bar's torsion is internal to the stabiliser: no reaction on the subframe). */
#define FLX_SIDE_LOADS(X, s, qTA, barSign)                                                       \
    FL_SIDE_LOADS(X, s, qTA),                                                                    \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE_Y, .src = OFF(C.Trq_y), .body = StbBar##X,            \
        .sign = barSign}

const tMbsLoadDescr Loads[] = {FLX_SIDE_LOADS(L, 0, 15, 1.0), FLX_SIDE_LOADS(R, 1, 31, -1.0)};

/* The links' bushings on the subframe (any non-zero switch value takes the carrier slot), then
 * the mounts: the subframe's load on the vehicle. */
#define FLX_MOUNT(b) tMbsBushDescr {OFF(BushSub[b]), Subfrm, OFF(Sub2BushP[b]), MBS_REF, OFF(Vhcl2BushP[b])}

const tMbsBushDescr Bushes[] = {FL_SIDE_BUSHES(L, 0, Subfrm), FL_SIDE_BUSHES(R, 1, Subfrm),
                                FLX_MOUNT(0), FLX_MOUNT(1), FLX_MOUNT(2), FLX_MOUNT(3)};

const tMbsHingeDescr Hinges[] = {FL_HINGES(15, 31)};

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

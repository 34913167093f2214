/*
 * The equation functions of the multibody suspension kind "DoubleWishboneExtend": its
 * description for the multibody evaluator (vehicle/mbs) and the thin entry points the kind's
 * frame calls.
 *
 * Four trees on the vehicle: each carrier (free, translations then Rz·Rx·Ry) with its wheel
 * (rigid, turned by the static toe about z, then the camber about x), lower and upper wishbone
 * (Rz·Ry·Rx about their ball joints) and tie rod (Rz·Rx about its ball joint); the steering box
 * (translations, Rz·Rx) with the rack, which travels along the box's y axis as the steering
 * prescribes (no coordinate, but its mass); the subframe (free, Rz·Ry·Rx) with the stabiliser
 * halves (Ry about their joint on it, with their mass) and links (Ry·Rx on the bar end). Every
 * other connection is a bushing; the wheels leave out their spin inertia Iyy.
 *
 * The link bushing is one bushing whose load the frame copies either to the carrier or to the
 * lower wishbone: both copies always enter, +T on the carrier or wishbone, -T on the link. Its
 * linearisation takes only the copy the side's switch hands the load to (carrier when
 * BushFrcOnWC is non-zero), so the two copies count as one bushing there.
 *
 * The solution is the two-copy elimination with the last pivot (the subframe's x angle) as a
 * divisor; eliminating the steering box, which is coupled with both carriers, fills in the 36
 * positions between the carriers, which start at 0 (MbsSolveFillIn.cpp).
 */
#include "vehicle/generated/Susp_DoubleWishboneExtend.h"

#include "vehicle/generated/SuspEqnsKind.h"

#include <cstddef>
#include <cstring>

namespace {

using Rec = tSuspMBS_DoubleWishboneExtend;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, WishLowL, WishUppL, StrRodL,
    WCR, WheelR, WishLowR, WishUppR, StrRodR,
    StrBox, StrRack, Subfrm, StbBarL, StbLinkL, StbBarR, StbLinkR, NBody
};

/* The carrier tree of side s: b0 its carrier, then its first coordinates. */
#define DWX_CARRIER_TREE(s, b0, qT, qWL, qWU, qSR, qC)                                           \
    tMbsBodyDescr {.name = "WC", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,           \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {qC, qC + 1, qC + 2},             \
        .transCoord = {qT, qT + 1, qT + 2}, .jointOnParent = OFF(S[s].Vhcl2Carrier),             \
        .mass = OFF(S[s].Carrier), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].WC.Tr2Fr0)},        \
    tMbsBodyDescr {.name = "Wheel", .parent = b0, .jointOnParent = OFF(S[s].Carrier2Wheel),      \
        .turn = MBS_TURN_ANGLES, .turnOff = OFF(S[s].StaticToe),                                 \
        .turnOff2 = OFF(S[s].StaticCamber), .turnAxis = {MBS_AX_Z, MBS_AX_X},                    \
        .mass = OFF(S[s].Wheel), .massMask = SuspEqns_WheelMask, .rotOut = OFF(S[s].Whl.Tr2Fr0), \
        .originOut = OFF(S[s].Whl.t)},                                                           \
    tMbsBodyDescr {.name = "WishLow", .parent = b0, .joint = MBS_JOINT_ROT, .nRot = 3,           \
        .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {qWL, qWL + 1, qWL + 2},          \
        .jointOnParent = OFF(S[s].Carrier2WishLow), .jointOnBody = OFF(S[s].WishLow2Carrier),    \
        .mass = OFF(S[s].WishLow), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].WishLowS.Tr2Fr0)},  \
    tMbsBodyDescr {.name = "WishUpp", .parent = b0, .joint = MBS_JOINT_ROT, .nRot = 3,           \
        .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {qWU, qWU + 1, qWU + 2},          \
        .jointOnParent = OFF(S[s].Carrier2WishUpp), .jointOnBody = OFF(S[s].WishUpp2Carrier),    \
        .mass = OFF(S[s].WishUpp), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].WishUppS.Tr2Fr0)},  \
    tMbsBodyDescr {.name = "StrRod", .parent = b0, .joint = MBS_JOINT_ROT, .nRot = 2,            \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, 0}, .rotCoord = {qSR, qSR + 1, MBS_NONE},                \
        .jointOnParent = OFF(S[s].Carrier2StrRod), .jointOnBody = OFF(S[s].StrRod2Carrier),      \
        .mass = OFF(S[s].SteerRod), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].StrRodS.Tr2Fr0)}

/* A stabiliser half turns about y through its joint on the subframe (its centre of gravity);
 * its link hangs on the bar end. */
#define DWX_BAR_HALF(s, bBar, qB, qLk)                                                           \
    tMbsBodyDescr {.name = "StbBar", .parent = Subfrm, .joint = MBS_JOINT_ROT, .nRot = 1,        \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(S[s].Sub2StabiBar), .mass = OFF(S[s].StabiBar),                     \
        .massMask = MBS_M_ALL, .rotOut = OFF(S[s].StbBarS.Tr2Fr0)},                              \
    tMbsBodyDescr {.name = "StbLink", .parent = bBar, .joint = MBS_JOINT_ROT, .nRot = 2,         \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qLk, qLk + 1, MBS_NONE},                \
        .jointOnParent = OFF(S[s].StBar2StLink), .jointOnBody = OFF(S[s].StLink2StBar),          \
        .mass = OFF(S[s].StabiLink), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].StbLinkS.Tr2Fr0)}

const tMbsBodyDescr Bodies[NBody] = {
    DWX_CARRIER_TREE(0, WCL, 0, 12, 15, 18, 23),
    DWX_CARRIER_TREE(1, WCR, 3, 26, 29, 32, 37),
    tMbsBodyDescr {.name = "StrBox", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 2,
        .rotAxis = {MBS_AX_Z, MBS_AX_X, 0}, .rotCoord = {40, 41, MBS_NONE},
        .transCoord = {6, 7, 8}, .jointOnParent = OFF(Vhcl2StrBox), .mass = OFF(SteerBox),
        .massMask = MBS_M_ALL, .rotOut = OFF(StrBox.Tr2Fr0)},
    tMbsBodyDescr {.name = "StrRack", .parent = StrBox, .joint = MBS_JOINT_TRAVEL,
        .jointOnParent = OFF(StrBox2StrRack), .travel = OFF(Rack.t[1]),
        .travelRate = OFF(Rack.v[1]), .travelAccel = OFF(Rack.a[1]), .travelAxis = MBS_AX_Y,
        .mass = OFF(SteerRack), .massMask = MBS_M_ALL, .rotOut = OFF(Rack.Tr2Fr0)},
    tMbsBodyDescr {.name = "Subfrm", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,
        .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {42, 43, 44},
        .transCoord = {9, 10, 11}, .jointOnParent = OFF(Vhcl2Sub), .mass = OFF(Subframe),
        .massMask = MBS_M_ALL, .rotOut = OFF(Sub.Tr2Fr0)},
    DWX_BAR_HALF(0, StbBarL, 22, 20),
    DWX_BAR_HALF(1, StbBarR, 36, 34),
};

/* the frame's coordinate order: angles stored by axis x, y, z */
#define DWX_C(b, q, v, a) tMbsCoordDescr {OFF(b.q), OFF(b.v), OFF(b.a)}
#define DWX_T(b, i) DWX_C(b, t[i], v[i], a[i])
#define DWX_R(b, i) DWX_C(b, r[i], rv[i], ra[i])
#define DWX_SIDE_ANGLES(s)                                                                       \
    DWX_R(S[s].WishLowS, 2), DWX_R(S[s].WishLowS, 1), DWX_R(S[s].WishLowS, 0),                   \
    DWX_R(S[s].WishUppS, 2), DWX_R(S[s].WishUppS, 1), DWX_R(S[s].WishUppS, 0),                   \
    DWX_R(S[s].StrRodS, 2), DWX_R(S[s].StrRodS, 0),                                              \
    DWX_R(S[s].StbLinkS, 1), DWX_R(S[s].StbLinkS, 0),                                            \
    DWX_R(S[s].StbBarS, 1),                                                                      \
    DWX_R(S[s].WC, 2), DWX_R(S[s].WC, 0), DWX_R(S[s].WC, 1)

const tMbsCoordDescr Coords[SUSP_DWX_NQ] = {
    DWX_T(S[0].WC, 0), DWX_T(S[0].WC, 1), DWX_T(S[0].WC, 2),
    DWX_T(S[1].WC, 0), DWX_T(S[1].WC, 1), DWX_T(S[1].WC, 2),
    DWX_T(StrBox, 0), DWX_T(StrBox, 1), DWX_T(StrBox, 2),
    DWX_T(Sub, 0), DWX_T(Sub, 1), DWX_T(Sub, 2),
    DWX_SIDE_ANGLES(0), DWX_SIDE_ANGLES(1),
    DWX_R(StrBox, 2), DWX_R(StrBox, 0),
    DWX_R(Sub, 2), DWX_R(Sub, 1), DWX_R(Sub, 0),
};

#define DWX_P(f, b) tMbsPointDescr {OFF(f), b}
#define DWX_SIDE_POINTS(s, b0, bLink)                                                            \
    DWX_P(S[s].WishLow2SubFP, b0 + 2), DWX_P(S[s].Sub2WishFP, Subfrm),                           \
    DWX_P(S[s].WishLow2SubRP, b0 + 2), DWX_P(S[s].Sub2WishRP, Subfrm),                           \
    DWX_P(S[s].WishUpp2VhclFP, b0 + 3), DWX_P(S[s].Vhcl2WishUppFP, MBS_REF),                     \
    DWX_P(S[s].WishUpp2VhclRP, b0 + 3), DWX_P(S[s].Vhcl2WishUppRP, MBS_REF),                     \
    DWX_P(S[s].StrRod2StrRackP, b0 + 4), DWX_P(S[s].StrRack2StrRodP, StrRack),                   \
    DWX_P(S[s].StLinkP, bLink), DWX_P(S[s].Carrier2StLinkP, b0),                                 \
    DWX_P(S[s].WishLow2StLinkP, b0 + 2),                                                         \
    DWX_P(S[s].SpringUppP, MBS_REF), DWX_P(S[s].SpringLowWCP, b0),                               \
    DWX_P(S[s].SpringLowWLP, b0 + 2), DWX_P(S[s].DampUppP, MBS_REF),                             \
    DWX_P(S[s].DampLowWCP, b0), DWX_P(S[s].DampLowWLP, b0 + 2),                                  \
    DWX_P(S[s].Wheel2PlungP, b0 + 1)

const tMbsPointDescr Points[] = {
    DWX_SIDE_POINTS(0, WCL, StbLinkL), DWX_SIDE_POINTS(1, WCR, StbLinkR),
    DWX_P(Vhcl2SubPt[0], MBS_REF), DWX_P(Vhcl2SubPt[1], MBS_REF), DWX_P(Vhcl2SubPt[2], MBS_REF),
    DWX_P(Vhcl2SubPt[3], MBS_REF), DWX_P(SubPt2Vhcl[0], Subfrm), DWX_P(SubPt2Vhcl[1], Subfrm),
    DWX_P(SubPt2Vhcl[2], Subfrm), DWX_P(SubPt2Vhcl[3], Subfrm), DWX_P(Sub2StrBoxP[0], Subfrm),
    DWX_P(Sub2StrBoxP[1], Subfrm), DWX_P(StrBox2SubP[0], StrBox), DWX_P(StrBox2SubP[1], StrBox),
};

/* The wheel load at the wheel centre with its torque on the carrier; the tyre spring upwards at
 * the plunger point; the four spring and damper vectors (forces on the suspension body) at
 * their points; the bar torque about the vehicle y axis, + on the left half, - on the right. */
#define DWX_SIDE_LOADS(s, b0, bBar, barSign)                                                     \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(S[s].Whl.Frc2WC), .body = b0 + 1},         \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE, .src = OFF(S[s].Whl.Trq2WC), .body = b0},            \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_Z, .src = OFF(S[s].Frc2Wheel), .body = b0 + 1,         \
        .point = OFF(S[s].Wheel2PlungP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(S[s].SpringFrcWC), .body = b0,             \
        .point = OFF(S[s].SpringLowWCP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(S[s].DamperFrcWC), .body = b0,             \
        .point = OFF(S[s].DampLowWCP)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(S[s].SpringFrcWL), .body = b0 + 2,         \
        .point = OFF(S[s].SpringLowWLP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(S[s].DamperFrcWL), .body = b0 + 2,         \
        .point = OFF(S[s].DampLowWLP)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE_Y, .src = OFF(Trq_y), .body = bBar, .sign = barSign}

const tMbsLoadDescr Loads[] = {DWX_SIDE_LOADS(0, WCL, StbBarL, 1.0),
                               DWX_SIDE_LOADS(1, WCR, StbBarR, -1.0)};

#define DWX_B(s, i, b1, p1, b2, p2)                                                              \
    tMbsBushDescr {OFF(S[s].Bush[i]), b1, OFF(S[s].p1), b2, OFF(S[s].p2)}
#define DWX_SIDE_BUSHES(s, b0, bLink)                                                            \
    DWX_B(s, DWX_BUSH_LOWF, b0 + 2, WishLow2SubFP, Subfrm, Sub2WishFP),                          \
    DWX_B(s, DWX_BUSH_LOWR, b0 + 2, WishLow2SubRP, Subfrm, Sub2WishRP),                          \
    DWX_B(s, DWX_BUSH_UPPF, b0 + 3, WishUpp2VhclFP, MBS_REF, Vhcl2WishUppFP),                    \
    DWX_B(s, DWX_BUSH_UPPR, b0 + 3, WishUpp2VhclRP, MBS_REF, Vhcl2WishUppRP),                    \
    DWX_B(s, DWX_BUSH_ROD, b0 + 4, StrRod2StrRackP, StrRack, StrRack2StrRodP),                   \
    tMbsBushDescr {OFF(S[s].BushStabiLink), bLink, OFF(S[s].StLinkP), b0,                        \
        OFF(S[s].Carrier2StLinkP), OFF(S[s].StLinkFrcWC), OFF(S[s].StLinkTrqWC),                 \
        OFF(S[s].BushFrcOnWC), 1},                                                               \
    tMbsBushDescr {OFF(S[s].BushStabiLink), bLink, OFF(S[s].StLinkP), b0 + 2,                    \
        OFF(S[s].WishLow2StLinkP), OFF(S[s].StLinkFrcWL), OFF(S[s].StLinkTrqWL),                 \
        OFF(S[s].BushFrcOnWC), 0}
#define DWX_SUB_BUSH(b, p1, b2, p2) tMbsBushDescr {OFF(SubBush[b]), Subfrm, OFF(p1), b2, OFF(p2)}

const tMbsBushDescr Bushes[] = {
    DWX_SIDE_BUSHES(0, WCL, StbLinkL),
    DWX_SIDE_BUSHES(1, WCR, StbLinkR),
    DWX_SUB_BUSH(DWX_SUB_FL, SubPt2Vhcl[0], MBS_REF, Vhcl2SubPt[0]),
    DWX_SUB_BUSH(DWX_SUB_RL, SubPt2Vhcl[1], MBS_REF, Vhcl2SubPt[1]),
    DWX_SUB_BUSH(DWX_SUB_FR, SubPt2Vhcl[2], MBS_REF, Vhcl2SubPt[2]),
    DWX_SUB_BUSH(DWX_SUB_RR, SubPt2Vhcl[3], MBS_REF, Vhcl2SubPt[3]),
    DWX_SUB_BUSH(DWX_SUB_BOXL, Sub2StrBoxP[0], StrBox, StrBox2SubP[0]),
    DWX_SUB_BUSH(DWX_SUB_BOXR, Sub2StrBoxP[1], StrBox, StrBox2SubP[1]),
};

/* Upper wishbones, tie rods, lower wishbones with their link and bar half, then the bodies on
 * the vehicle: steering box, left carrier, right carrier, subframe. */
const int ElimOrder[SUSP_DWX_NQ] = {15, 16, 17, 29, 30, 31, 18, 19, 32, 33, 12, 13, 14, 20, 21,
                                    22, 26, 27, 28, 34, 35, 36, 6,  7,  8,  40, 41, 0,  1,  2,
                                    23, 24, 25, 3,  4,  5,  37, 38, 39, 9,  10, 11, 42, 43, 44};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "DoubleWishboneExtend",
    .nPatternExpected = 524,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_TWO_COPIES | MBS_SOLVE_LAST_DIVIDES | MBS_SOLVE_FILL_IN,
    .refRot = OFF(Vehicle_Tr2Fr0),
    .dQdq = OFF(dQdq),
    .dQdqp = OFF(dQdqp),
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_DoubleWishboneExtend_Plan>;

} // namespace

const tMbsDescr* Susp_DoubleWishboneExtend_Descr(void) { return &Descr; }

const tMbsPlan* Susp_DoubleWishboneExtend_Plan(void) { return SuspEqns_Plan<&Descr>(); }

int Susp_DoubleWishboneExtend_Bind(tSuspMBS_DoubleWishboneExtend* m) { return Eqns::bind(m); }

void Susp_DoubleWishboneExtend_MV_Kin_Calc(tSuspMBS_DoubleWishboneExtend* m) { Eqns::kin(m); }

void Susp_DoubleWishboneExtend_MV_Dyn_Calc(tSuspMBS_DoubleWishboneExtend* m, double h, double dano)
{
    Eqns::dyn(m, h, dano);
}

/* The bushings' force derivatives at the record's state (the kind's New: the design position),
 * on the frozen law: K with the axes' turning, the levers' change and the relative velocity's
 * change at fixed rates (the rack's rate on the turning box among them), D = -sum k·J·Jᵀ; all
 * 524 pattern entries of both tables, the link bushing by its side's switch. */
void Susp_DoubleWishboneExtend_MV_Init_Calc(tSuspMBS_DoubleWishboneExtend* m) { Eqns::jacobians(m); }

void Susp_DoubleWishboneExtend_Log_AnB(const char* title, const tSuspMBS_DoubleWishboneExtend* m)
{
    /* the accelerations live in the body blocks; the print wants them in a row */
    double qpp[SUSP_DWX_NQ];
    for (int i = 0; i < SUSP_DWX_NQ; i++)
        qpp[i] = m->qppRef[i] != nullptr ? *m->qppRef[i] : 0.0;
    /* a longer title is cut so that the header stays one log line */
    char cut[SUSP_DWX_TITLE_MAX + 1];
    if (title != nullptr && std::strlen(title) > SUSP_DWX_TITLE_MAX) {
        std::memcpy(cut, title, SUSP_DWX_TITLE_MAX);
        cut[SUSP_DWX_TITLE_MAX] = '\0';
        title = cut;
    }
    Kane_LogAnB(title, m->A, SUSP_DWX_NQ, m->B, qpp, SUSP_DWX_NQ, "susp");
}

void Susp_DoubleWishboneExtend_MV_Kin_Nop(void) {}
void Susp_DoubleWishboneExtend_MV_Dyn_Nop(void) {}

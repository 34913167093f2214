/*
 * The equation functions of the multibody suspension kind "DoubleWishbone": its description
 * for the multibody evaluator (vehicle/mbs) and the thin entry points the kind's frame calls.
 *
 * Per side a carrier (free, translations then Rz·Rx·Ry) with its wheel (rigid, turned by the
 * static toe about z, then the camber about x), lower and upper wishbone (Rz·Ry·Rx about their
 * ball joints) and tie rod (Rz·Rx about its ball joint); a stabiliser half (Ry about the vehicle
 * y axis through its bearing) with its link (Ry·Rx on the bar end). The rack travels along y as
 * the steering prescribes: no coordinate, no mass. Every other connection is a bushing; the
 * counterpart on the vehicle or the rack takes no share. The wheels leave out their spin
 * inertia Iyy; the bar halves bring their Iyy only (no weight: they turn about a fixed axis).
 *
 * The link bushing is one bushing whose load the frame copies either to the carrier or to the
 * lower wishbone: both copies always enter, +T on the carrier or wishbone, -T on the link.
 *
 * The two corners share nothing in A (117 entries each); each is eliminated by itself, the
 * bodies hanging on the carrier first, both copies of every pair reduced apart, the carrier's
 * last angle (q19, q33) used once as a divisor.
 */
#include "vehicle/generated/Susp_DoubleWishbone.h"

#include "vehicle/generated/SuspEqnsKind.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_DoubleWishbone;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, WishLowL, WishUppL, StrRodL, StbBarL, StbLinkL,
    WCR, WheelR, WishLowR, WishUppR, StrRodR, StbBarR, StbLinkR, StrRack, NBody
};

/* The bodies of one side: s the side index, b0 its carrier, then its first coordinates. */
#define DW_SIDE_BODIES(s, b0, qT, qWL, qWU, qSR, qLk, qB, qC)                                    \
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
        .mass = OFF(S[s].SteerRod), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].StrRodS.Tr2Fr0)},  \
    tMbsBodyDescr {.name = "StbBar", .parent = MBS_REF, .joint = MBS_JOINT_ROT, .nRot = 1,       \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(S[s].Vhcl2StabiBar), .mass = OFF(S[s].StabiBar),                    \
        .massMask = MBS_M_IYY, .rotOut = OFF(S[s].StbBarS.Tr2Fr0)},                              \
    tMbsBodyDescr {.name = "StbLink", .parent = b0 + 5, .joint = MBS_JOINT_ROT, .nRot = 2,       \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qLk, qLk + 1, MBS_NONE},                \
        .jointOnParent = OFF(S[s].StBar2StLink), .jointOnBody = OFF(S[s].StLink2StBar),          \
        .mass = OFF(S[s].StabiLink), .massMask = MBS_M_ALL, .rotOut = OFF(S[s].StbLinkS.Tr2Fr0)}

const tMbsBodyDescr Bodies[NBody] = {
    DW_SIDE_BODIES(0, WCL, 0, 6, 9, 12, 14, 16, 17),
    DW_SIDE_BODIES(1, WCR, 3, 20, 23, 26, 28, 30, 31),
    tMbsBodyDescr {.name = "StrRack", .parent = MBS_REF, .joint = MBS_JOINT_TRAVEL,
        .jointOnParent = OFF(Vhcl2StrRack), .travel = OFF(Rack.t[1]), .travelRate = OFF(Rack.v[1]),
        .travelAccel = OFF(Rack.a[1]), .travelAxis = MBS_AX_Y, .rotOut = OFF(Rack.Tr2Fr0)},
};

/* the frame's coordinate order: angles stored by axis x, y, z */
#define DW_C(b, q, v, a) tMbsCoordDescr {OFF(b.q), OFF(b.v), OFF(b.a)}
#define DW_T(b, i) DW_C(b, t[i], v[i], a[i])
#define DW_R(b, i) DW_C(b, r[i], rv[i], ra[i])
#define DW_SIDE_ANGLES(s)                                                                        \
    DW_R(S[s].WishLowS, 2), DW_R(S[s].WishLowS, 1), DW_R(S[s].WishLowS, 0),                      \
    DW_R(S[s].WishUppS, 2), DW_R(S[s].WishUppS, 1), DW_R(S[s].WishUppS, 0),                      \
    DW_R(S[s].StrRodS, 2), DW_R(S[s].StrRodS, 0),                                                \
    DW_R(S[s].StbLinkS, 1), DW_R(S[s].StbLinkS, 0),                                              \
    DW_R(S[s].StbBarS, 1),                                                                       \
    DW_R(S[s].WC, 2), DW_R(S[s].WC, 0), DW_R(S[s].WC, 1)

const tMbsCoordDescr Coords[SUSP_DOUBLEWISHBONE_NQ] = {
    DW_T(S[0].WC, 0), DW_T(S[0].WC, 1), DW_T(S[0].WC, 2),
    DW_T(S[1].WC, 0), DW_T(S[1].WC, 1), DW_T(S[1].WC, 2),
    DW_SIDE_ANGLES(0), DW_SIDE_ANGLES(1),
};

#define DW_P(f, b) tMbsPointDescr {OFF(f), b}
#define DW_SIDE_POINTS(s, b0)                                                                    \
    DW_P(S[s].WishLow2VhclFP, b0 + 2), DW_P(S[s].WishLow2VhclRP, b0 + 2),                        \
    DW_P(S[s].WishUpp2VhclFP, b0 + 3), DW_P(S[s].WishUpp2VhclRP, b0 + 3),                        \
    DW_P(S[s].Vhcl2WishLowFP, MBS_REF), DW_P(S[s].Vhcl2WishLowRP, MBS_REF),                      \
    DW_P(S[s].Vhcl2WishUppFP, MBS_REF), DW_P(S[s].Vhcl2WishUppRP, MBS_REF),                      \
    DW_P(S[s].StrRod2StrRackP, b0 + 4), DW_P(S[s].StrRack2StrRodP, StrRack),                     \
    DW_P(S[s].StLinkP, b0 + 6), DW_P(S[s].Carrier2StLinkP, b0),                                  \
    DW_P(S[s].WishLow2StLinkP, b0 + 2),                                                          \
    DW_P(S[s].SpringUppP, MBS_REF), DW_P(S[s].SpringLowWCP, b0),                                 \
    DW_P(S[s].SpringLowWLP, b0 + 2), DW_P(S[s].DampUppP, MBS_REF),                               \
    DW_P(S[s].DampLowWCP, b0), DW_P(S[s].DampLowWLP, b0 + 2),                                    \
    DW_P(S[s].Wheel2PlungP, b0 + 1)

const tMbsPointDescr Points[] = {DW_SIDE_POINTS(0, WCL), DW_SIDE_POINTS(1, WCR)};

/* The wheel load at the wheel centre with its torque on the carrier; the tyre spring upwards at
 * the plunger point; the four spring and damper vectors (forces on the suspension body) at
 * their points; the bar torque about the vehicle y axis, + on the left half, - on the right. */
#define DW_SIDE_LOADS(s, b0, barSign)                                                            \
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
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE_Y, .src = OFF(Trq_y), .body = b0 + 5, .sign = barSign}

const tMbsLoadDescr Loads[] = {DW_SIDE_LOADS(0, WCL, 1.0), DW_SIDE_LOADS(1, WCR, -1.0)};

#define DW_B(s, i, b1, p1, b2, p2)                                                               \
    tMbsBushDescr {OFF(S[s].Bush[i]), b1, OFF(S[s].p1), b2, OFF(S[s].p2)}
#define DW_SIDE_BUSHES(s, b0)                                                                    \
    DW_B(s, DW_BUSH_LOWF, b0 + 2, WishLow2VhclFP, MBS_REF, Vhcl2WishLowFP),                      \
    DW_B(s, DW_BUSH_LOWR, b0 + 2, WishLow2VhclRP, MBS_REF, Vhcl2WishLowRP),                      \
    DW_B(s, DW_BUSH_UPPF, b0 + 3, WishUpp2VhclFP, MBS_REF, Vhcl2WishUppFP),                      \
    DW_B(s, DW_BUSH_UPPR, b0 + 3, WishUpp2VhclRP, MBS_REF, Vhcl2WishUppRP),                      \
    DW_B(s, DW_BUSH_ROD, b0 + 4, StrRod2StrRackP, StrRack, StrRack2StrRodP),                     \
    tMbsBushDescr {OFF(S[s].BushStabiLink), b0 + 6, OFF(S[s].StLinkP), b0,                       \
        OFF(S[s].Carrier2StLinkP), OFF(S[s].StLinkFrcWC), OFF(S[s].StLinkTrqWC),                 \
        OFF(S[s].BushFrcOnWC), 1},                                                               \
    tMbsBushDescr {OFF(S[s].BushStabiLink), b0 + 6, OFF(S[s].StLinkP), b0 + 2,                   \
        OFF(S[s].WishLow2StLinkP), OFF(S[s].StLinkFrcWL), OFF(S[s].StLinkTrqWL),                 \
        OFF(S[s].BushFrcOnWC), 0}

const tMbsBushDescr Bushes[] = {DW_SIDE_BUSHES(0, WCL), DW_SIDE_BUSHES(1, WCR)};

/* Per corner: tie rod, upper wishbone, lower wishbone, link, bar half, then the carrier's
 * translations and angles; the corners share nothing, so one after the other. */
const int ElimOrder[SUSP_DOUBLEWISHBONE_NQ] = {12, 13, 9,  10, 11, 6,  7,  8,  14, 15, 16, 0,
                                               1,  2,  17, 18, 19, 26, 27, 23, 24, 25, 20, 21,
                                               22, 28, 29, 30, 3,  4,  5,  31, 32, 33};
const int Divisors[2] = {19, 33};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "DoubleWishbone",
    .nPatternExpected = 234,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_TWO_COPIES,
    .nDivisor = 2,
    .divisor = Divisors,
    .refRot = OFF(Vehicle_Tr2Fr0),
    .dQdq = OFF(dQdq),
    .dQdqp = OFF(dQdqp),
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_DoubleWishbone_Plan>;

} // namespace

const tMbsDescr* Susp_DoubleWishbone_Descr(void) { return &Descr; }

const tMbsPlan* Susp_DoubleWishbone_Plan(void) { return SuspEqns_Plan<&Descr>(); }

int Susp_DoubleWishbone_Bind(tSuspMBS_DoubleWishbone* m) { return Eqns::bind(m); }

void Susp_DoubleWishbone_MV_Kin_Calc(tSuspMBS_DoubleWishbone* m) { Eqns::kin(m); }

void Susp_DoubleWishbone_MV_Dyn_Calc(tSuspMBS_DoubleWishbone* m, double h, double dano)
{
    Eqns::dyn(m, h, dano);
}

/* The bushings' force derivatives at the record's state (the kind's New: the design position),
 * on the frozen law: K with the axes' turning and the relative velocity's change at fixed
 * rates (the rack's rate among them, through the tie-rod bushing's partner), D = -sum d·g·gT;
 * the link bushing's two copies weighted by the side's switch. */
void Susp_DoubleWishbone_MV_Init_Calc(tSuspMBS_DoubleWishbone* m) { Eqns::jacobians(m); }

void Susp_DoubleWishbone_Log_AnB(const char* title, const tSuspMBS_DoubleWishbone* m)
{
    SuspEqns_LogAnB<SUSP_DOUBLEWISHBONE_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_DoubleWishbone_MV_Kin_Nop(void) {}
void Susp_DoubleWishbone_MV_Dyn_Nop(void) {}

/*
 * The equation functions of the multibody suspension kind "McPhersonExtend": its description
 * for the multibody evaluator (vehicle/mbs) and the thin entry points the kind's frame calls.
 *
 * Four trees on the vehicle: each carrier (free, translations then Rz·Rx·Ry) with its wheel
 * (rigid, turned by the static toe about z, then the camber about x), damper (sliding along the
 * strut axis, turned by S·Sᵀ), lower wishbone (Rz·Ry·Rx about the ball joint) and tie rod
 * (Rz·Rx); the subframe (free, Rz·Ry·Rx) with the stabiliser halves (Ry about their own centre)
 * and links (Ry·Rx on the bar end); the steering box (free, Rz·Rx) with the rack, which travels
 * along the box's y axis as the steering prescribes. Every other connection is a bushing. Every
 * body brings its mass and Ixx, Iyy, Izz; the wheels leave out their spin inertia Iyy.
 *
 * The description and its analysis are constant; the analysis is formed once, on first use
 * (in the kind's New, before any cycle). The linearisation (Init_Calc) is the evaluator's
 * frozen-projection law of the sixteen bushings, once per New into the record's own tables.
 */
#include "vehicle/generated/Susp_McPhersonExtend.h"

#include "numerics/NumUtil.h"
#include "vehicle/generated/SuspEqnsKind.h"
#include "vehicle/generated/SuspMcPhersonTables.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_McPhersonExtend;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, DampL, WshbL, StrRodL, WshbJntL,
    WCR, WheelR, DampR, WshbR, StrRodR, WshbJntR,
    Subfrm, StbBarL, StbLinkL, StbBarR, StbLinkR, StrBox, StrRack, NBody
};

/* The carrier tree of one side: S the side letter, b0 its first body, then its coordinates. */
#define MCPHX_CARRIER_TREE(S, b0, qD, qT, qW, qR, qC)                                            \
    MCPH_CARRIER_TREE(S, b0, qD, qT, qW, qR, qC, Wishbone),                                     \
    /* massless marker: the joint position the frame reports */                                  \
    tMbsBodyDescr {.name = "WshbJnt" #S, .parent = b0, .jointOnParent = OFF(Carrier2Wishbn##S),  \
        .originOut = OFF(WishJoint##S)}

#define MCPHX_BAR_HALF(S, qB, qL)                                                                \
    tMbsBodyDescr {.name = "StbBar" #S, .parent = Subfrm, .joint = MBS_JOINT_ROT, .nRot = 1,     \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(Sub2StabiBar##S), .mass = OFF(StabiBar##S), .massMask = MBS_M_ALL,  \
        .rotOut = OFF(StbBar##S.Tr2Fr0)},                                                        \
    tMbsBodyDescr {.name = "StbLink" #S, .parent = StbBar##S, .joint = MBS_JOINT_ROT, .nRot = 2, \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qL, qL + 1, MBS_NONE},                  \
        .jointOnParent = OFF(StBar2StLink##S), .jointOnBody = OFF(StLink2StBar##S),              \
        .mass = OFF(StabiLink##S), .massMask = MBS_M_ALL, .rotOut = OFF(StbLink##S.Tr2Fr0)}

const tMbsBodyDescr Bodies[NBody] = {
    MCPHX_CARRIER_TREE(L, WCL, 0, 1, 14, 17, 22),
    MCPHX_CARRIER_TREE(R, WCR, 4, 5, 25, 28, 33),
    tMbsBodyDescr {.name = "Subfrm", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,
        .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {38, 39, 40},
        .transCoord = {11, 12, 13}, .jointOnParent = OFF(Vhcl2Sub), .mass = OFF(Subframe),
        .massMask = MBS_M_ALL, .rotOut = OFF(Subfrm.Tr2Fr0)},
    MCPHX_BAR_HALF(L, 21, 19),
    MCPHX_BAR_HALF(R, 32, 30),
    tMbsBodyDescr {.name = "StrBox", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 2,
        .rotAxis = {MBS_AX_Z, MBS_AX_X, 0}, .rotCoord = {36, 37, MBS_NONE},
        .transCoord = {8, 9, 10}, .jointOnParent = OFF(Vhcl2StrBox), .mass = OFF(SteerBox),
        .massMask = MBS_M_ALL, .rotOut = OFF(StrBox.Tr2Fr0)},
    tMbsBodyDescr {.name = "StrRack", .parent = StrBox, .joint = MBS_JOINT_TRAVEL,
        .jointOnParent = OFF(StrBox2StrRack), .travel = OFF(StrRack.t_y),
        .travelRate = OFF(StrRack.v_y), .travelAccel = OFF(StrRack.a_y), .travelAxis = MBS_AX_Y,
        .mass = OFF(SteerRack), .massMask = MBS_M_ALL, .rotOut = OFF(StrRack.Tr2Fr0)},
};

#define MCPHX_C(b, q, v, a) tMbsCoordDescr {OFF(b.q), OFF(b.v), OFF(b.a)}
#define MCPHX_T(b, i) MCPHX_C(b, t[i], v[i], a[i])
#define MCPHX_SIDE_A(S) MCPHX_C(Damp##S, t, v, a), MCPHX_T(WC##S, 0), MCPHX_T(WC##S, 1),        \
    MCPHX_T(WC##S, 2)
#define MCPHX_SIDE_B(S)                                                                          \
    MCPHX_C(Wshb##S, r_zyx[2], rv_zyx[2], ra_zyx[2]),                                            \
    MCPHX_C(Wshb##S, r_zyx[1], rv_zyx[1], ra_zyx[1]),                                            \
    MCPHX_C(Wshb##S, r_zyx[0], rv_zyx[0], ra_zyx[0]),                                            \
    MCPHX_C(StrRod##S, r_zx.z, rv_zx.z, ra_zx.z), MCPHX_C(StrRod##S, r_zx.x, rv_zx.x, ra_zx.x),  \
    MCPHX_C(StbLink##S, r_yx.y, rv_yx.y, ra_yx.y), MCPHX_C(StbLink##S, r_yx.x, rv_yx.x, ra_yx.x), \
    MCPHX_C(StbBar##S, r_y, rv_y, ra_y),                                                         \
    MCPHX_C(WC##S, r_zxy[2], rv_zxy[2], ra_zxy[2]),                                              \
    MCPHX_C(WC##S, r_zxy[0], rv_zxy[0], ra_zxy[0]),                                              \
    MCPHX_C(WC##S, r_zxy[1], rv_zxy[1], ra_zxy[1])

const tMbsCoordDescr Coords[SUSP_MCPHEXT_NQ] = {
    MCPHX_SIDE_A(L), MCPHX_SIDE_A(R),
    MCPHX_T(StrBox, 0), MCPHX_T(StrBox, 1), MCPHX_T(StrBox, 2),
    MCPHX_T(Subfrm, 0), MCPHX_T(Subfrm, 1), MCPHX_T(Subfrm, 2),
    MCPHX_SIDE_B(L), MCPHX_SIDE_B(R),
    MCPHX_C(StrBox, r_zx.z, rv_zx.z, ra_zx.z), MCPHX_C(StrBox, r_zx.x, rv_zx.x, ra_zx.x),
    MCPHX_C(Subfrm, r_zyx[2], rv_zyx[2], ra_zyx[2]),
    MCPHX_C(Subfrm, r_zyx[1], rv_zyx[1], ra_zyx[1]),
    MCPHX_C(Subfrm, r_zyx[0], rv_zyx[0], ra_zyx[0]),
};

#define MCPHX_P(f, b) tMbsPointDescr {OFF(f), b}
#define MCPHX_SIDE_POINTS(S, b0)                                                                 \
    MCPHX_P(Carrier2StLink##S, b0), MCPHX_P(StLink2Carrier##S, StbLink##S),                      \
    MCPHX_P(SpringFrc2WC##S, b0), MCPHX_P(SpringFrc2Damp##S, b0 + 2),                            \
    MCPHX_P(DampFrc2WC##S, b0), MCPHX_P(DampFrc2Damp##S, b0 + 2),                                \
    MCPHX_P(Damp##S##2Vhcl, b0 + 2), MCPHX_P(Vhcl2Damp##S, MBS_REF),                             \
    MCPHX_P(WishLow2SubF##S, b0 + 3), MCPHX_P(WishLow2SubR##S, b0 + 3),                          \
    MCPHX_P(Sub2WishF##S, Subfrm), MCPHX_P(Sub2WishR##S, Subfrm),                                \
    MCPHX_P(StrRod2StrRack##S, b0 + 4), MCPHX_P(StrRack2StrRod##S, StrRack),                     \
    MCPHX_P(Wheel2Plung##S, b0 + 1)

const tMbsPointDescr Points[] = {
    MCPHX_SIDE_POINTS(L, WCL), MCPHX_SIDE_POINTS(R, WCR),
    MCPHX_P(Sub2StrBoxL, Subfrm), MCPHX_P(Sub2StrBoxR, Subfrm), MCPHX_P(StrBox2SubL, StrBox),
    MCPHX_P(StrBox2SubR, StrBox), MCPHX_P(SubFL2Vhcl, Subfrm), MCPHX_P(SubRL2Vhcl, Subfrm),
    MCPHX_P(SubFR2Vhcl, Subfrm), MCPHX_P(SubRR2Vhcl, Subfrm), MCPHX_P(Vhcl2SubFL, MBS_REF),
    MCPHX_P(Vhcl2SubRL, MBS_REF), MCPHX_P(Vhcl2SubFR, MBS_REF), MCPHX_P(Vhcl2SubRR, MBS_REF),
};

/* The wheel load acts on the wheel at its centre; the tyre spring upwards at the contact point;
 * spring and damper between carrier and damper; the bar torque about the reference y axis. */
#define MCPHX_SIDE_LOADS(S, b0, barSign)                                                         \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(Whl##S.Frc), .body = b0 + 1},              \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE, .src = OFF(Whl##S.Trq), .body = b0 + 1},             \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_Z, .src = OFF(Plung##S.Frc2Wheel), .body = b0 + 1,     \
        .point = OFF(Wheel2Plung##S)},                                                           \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(SpringFrc##S), .body = b0,                 \
        .point = OFF(SpringFrc2WC##S)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(SpringFrc##S), .body = b0 + 2,             \
        .point = OFF(SpringFrc2Damp##S), .sign = -1.0},                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(DamperFrc##S), .body = b0,                 \
        .point = OFF(DampFrc2WC##S)},                                                            \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(DamperFrc##S), .body = b0 + 2,             \
        .point = OFF(DampFrc2Damp##S), .sign = -1.0},                                            \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE_Y, .src = OFF(StabiBar.Trq_y), .body = StbBar##S,     \
        .sign = barSign}

const tMbsLoadDescr Loads[] = {MCPHX_SIDE_LOADS(L, WCL, 1.0), MCPHX_SIDE_LOADS(R, WCR, -1.0)};

#define MCPHX_B(name, b1, p1, b2, p2) tMbsBushDescr {OFF(Bush.name), b1, OFF(p1), b2, OFF(p2)}
const tMbsBushDescr Bushes[] = {
    MCPHX_B(WishLF2Sub, WshbL, WishLow2SubFL, Subfrm, Sub2WishFL),
    MCPHX_B(WishLR2Sub, WshbL, WishLow2SubRL, Subfrm, Sub2WishRL),
    MCPHX_B(WishRF2Sub, WshbR, WishLow2SubFR, Subfrm, Sub2WishFR),
    MCPHX_B(WishRR2Sub, WshbR, WishLow2SubRR, Subfrm, Sub2WishRR),
    MCPHX_B(StrRodL2Rack, StrRodL, StrRod2StrRackL, StrRack, StrRack2StrRodL),
    MCPHX_B(StrRodR2Rack, StrRodR, StrRod2StrRackR, StrRack, StrRack2StrRodR),
    MCPHX_B(StLinkL2WC, StbLinkL, StLink2CarrierL, WCL, Carrier2StLinkL),
    MCPHX_B(StLinkR2WC, StbLinkR, StLink2CarrierR, WCR, Carrier2StLinkR),
    MCPHX_B(SubL2StrBox, Subfrm, Sub2StrBoxL, StrBox, StrBox2SubL),
    MCPHX_B(SubR2StrBox, Subfrm, Sub2StrBoxR, StrBox, StrBox2SubR),
    MCPHX_B(SubFL2Vhcl, Subfrm, SubFL2Vhcl, MBS_REF, Vhcl2SubFL),
    MCPHX_B(SubRL2Vhcl, Subfrm, SubRL2Vhcl, MBS_REF, Vhcl2SubRL),
    MCPHX_B(SubFR2Vhcl, Subfrm, SubFR2Vhcl, MBS_REF, Vhcl2SubFR),
    MCPHX_B(SubRR2Vhcl, Subfrm, SubRR2Vhcl, MBS_REF, Vhcl2SubRR),
    MCPHX_B(Vhcl2DampL, MBS_REF, Vhcl2DampL, DampL, DampL2Vhcl),
    MCPHX_B(Vhcl2DampR, MBS_REF, Vhcl2DampR, DampR, DampR2Vhcl),
};

/* Struts, tie rods, wishbones, links and halves first, then the carriers, the steering box and
 * the subframe last: no fill-in. */
const int ElimOrder[SUSP_MCPHEXT_NQ] = {0, 4, 17, 18, 28, 29, 14, 15, 16, 19, 20, 21, 25, 26,
                                        27, 30, 31, 32, 1, 2, 3, 22, 23, 24, 5, 6, 7, 33, 34,
                                        35, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "McPhersonExtend",
    .nPatternExpected = 472,
    .elimOrder = ElimOrder,
    /* both copies of every pair, the last pivot (the subframe's x angle) used once as divisor */
    .solveRules = MBS_SOLVE_TWO_COPIES | MBS_SOLVE_LAST_DIVIDES,
    .refRot = OFF(Vehicle_Tr2Fr0),
    .qppRef = OFF(qTab),
    .qpRef = OFF(qTab[SUSP_MCPHEXT_NQ]),
    .qRef = OFF(qTab[2 * SUSP_MCPHEXT_NQ]),
    .dQdq = OFF(dBdq),
    .dQdqp = OFF(dBdqp),
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_McPhersonExtend_Plan>;

} // namespace

const tMbsDescr* Susp_McPhersonExtend_Descr(void) { return &Descr; }

const tMbsPlan* Susp_McPhersonExtend_Plan(void) { return SuspEqns_Plan<&Descr>(); }

int Susp_McPhersonExtend_Bind(tSuspMBS_McPhersonExtend* m) { return Eqns::bind(m); }

void Susp_McPhersonExtend_MV_Kin_Calc(tSuspMBS_McPhersonExtend* m) { Eqns::kin(m); }

void Susp_McPhersonExtend_MV_Dyn_Calc(tSuspMBS_McPhersonExtend* m, double h, double theta)
{
    Eqns::dyn(m, h, theta);
}

void Susp_McPhersonExtend_MV_Init_Calc(tSuspMBS_McPhersonExtend* m)
{
    Eqns::jacobiansOnScratch<1, 2>(m);
}

double Susp_McPhersonExtend_dBdq(const tSuspMBS_McPhersonExtend* m, int i, int j)
{
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    return p ? Mbs_Coef(p, m->dBdq, i, j) : 0.0;
}

double Susp_McPhersonExtend_dBdqp(const tSuspMBS_McPhersonExtend* m, int i, int j)
{
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    return p ? Mbs_Coef(p, m->dBdqp, i, j) : 0.0;
}

void Susp_McPhersonExtend_Log_AnB(const char* title, const tSuspMBS_McPhersonExtend* m)
{
    SuspEqns_LogAnB<SUSP_MCPHEXT_NQ>(title, m->A, m->B, m->qTab);
}

void Susp_McPhersonExtend_MV_Kin_Nop(void) {}
void Susp_McPhersonExtend_MV_Dyn_Nop(void) {}
void Susp_McPhersonExtend_MV_Nop1(void) {}
void Susp_McPhersonExtend_MV_Nop2(void) {}
void Susp_McPhersonExtend_MV_Nop3(void) {}

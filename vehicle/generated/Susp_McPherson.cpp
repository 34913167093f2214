/*
 * The equation functions of the multibody suspension kind "McPherson": its description for the
 * multibody evaluator (vehicle/mbs) and the thin entry points the kind's frame calls.
 *
 * Bodies per side: carrier (free, translations then Rz·Rx·Ry), wheel (rigid on the carrier,
 * turned by the static toe about z, then the camber about x), damper body (sliding along the
 * damper axis u, the second column of the damper frame C, turned by C·Cᵀ), lower wishbone
 * (Rz·Ry·Rx about the ball joint), steering rod (Rz·Rx), stabilizer-bar half (Ry on its bearing)
 * and stabilizer link (Ry·Rx on the bar end); the rack travels along y, driven by the steering.
 * The vehicle is the fixed reference. The masks keep what the equations promise: the wheel's
 * spin inertia Iyy never enters, the bar half contributes only its Iyy to M and nothing to Q.
 *
 * The description and its analysis are constant; the analysis is formed once, on first use
 * (in the kind's New, before any cycle).
 */
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"

#include "base/Log.h"
#include "vehicle/generated/SuspEqnsKind.h"
#include "vehicle/generated/SuspMcPhersonTables.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_McPherson;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, DampL, WshbL, StrRodL, StbBarL, StbLinkL,
    WCR, WheelR, DampR, WshbR, StrRodR, StbBarR, StbLinkR,
    StrRack, NBody
};

/* The bodies of one side: S the side letter, b0 its first body, d/t/w.. its coordinates. */
#define MCPH_SIDE_BODIES(S, b0, qD, qT, qW, qR, qL, qB, qC)                                      \
    MCPH_CARRIER_TREE(S, b0, qD, qT, qW, qR, qC, WishLow),                                       \
    tMbsBodyDescr {.name = "StbBar" #S, .parent = MBS_REF, .joint = MBS_JOINT_ROT, .nRot = 1,    \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(Vhcl2StabiBar##S), .mass = OFF(StabiBar##S),                        \
        .massMask = MBS_M_IYY, .rotOut = OFF(StbBar##S.Tr2Fr0)},                                 \
    tMbsBodyDescr {.name = "StbLink" #S, .parent = b0 + 5, .joint = MBS_JOINT_ROT, .nRot = 2,    \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qL, qL + 1, MBS_NONE},                  \
        .jointOnParent = OFF(StBar2StLink##S), .jointOnBody = OFF(StLink2StBar##S),              \
        .mass = OFF(StabiLink##S), .massMask = MBS_M_ALL, .rotOut = OFF(StbLink##S.Tr2Fr0)}

const tMbsBodyDescr Bodies[NBody] = {
    MCPH_SIDE_BODIES(L, WCL, 0, 1, 8, 11, 13, 15, 16),
    MCPH_SIDE_BODIES(R, WCR, 4, 5, 19, 22, 24, 26, 27),
    tMbsBodyDescr {.name = "StrRack", .parent = MBS_REF, .joint = MBS_JOINT_TRAVEL,
        .jointOnParent = OFF(Vhcl2StrRack), .travel = OFF(StrRack.t_y),
        .travelRate = OFF(StrRack.v_y), .travelAxis = MBS_AX_Y, .rotOut = OFF(StrRack.Tr2Fr0)},
};

#define MCPH_COORD(f) tMbsCoordDescr {OFF(f), OFF(f), OFF(f)}
#define MCPH_C(b, q, v, a) tMbsCoordDescr {OFF(b.q), OFF(b.v), OFF(b.a)}
#define MCPH_SIDE_COORDS_A(S) MCPH_C(Damp##S, t, v, a), MCPH_C(WC##S, t[0], v[0], a[0]),        \
    MCPH_C(WC##S, t[1], v[1], a[1]), MCPH_C(WC##S, t[2], v[2], a[2])
#define MCPH_SIDE_COORDS_B(S)                                                                    \
    MCPH_C(Wshb##S, r_zyx[2], rv_zyx[2], ra_zyx[2]), MCPH_C(Wshb##S, r_zyx[1], rv_zyx[1], ra_zyx[1]), \
    MCPH_C(Wshb##S, r_zyx[0], rv_zyx[0], ra_zyx[0]),                                             \
    MCPH_C(StrRod##S, r[0], rv[0], ra[0]), MCPH_C(StrRod##S, r[1], rv[1], ra[1]),                \
    MCPH_C(StbLink##S, r[0], rv[0], ra[0]), MCPH_C(StbLink##S, r[1], rv[1], ra[1]),              \
    MCPH_C(StbBar##S, r_y, rv_y, ra_y),                                                          \
    MCPH_C(WC##S, r_zxy[2], rv_zxy[2], ra_zxy[2]), MCPH_C(WC##S, r_zxy[0], rv_zxy[0], ra_zxy[0]), \
    MCPH_C(WC##S, r_zxy[1], rv_zxy[1], ra_zxy[1])

const tMbsCoordDescr Coords[SUSP_MCPHERSON_NQ] = {
    MCPH_SIDE_COORDS_A(L), MCPH_SIDE_COORDS_A(R), MCPH_SIDE_COORDS_B(L), MCPH_SIDE_COORDS_B(R),
};

#define MCPH_SIDE_POINTS(S, b0)                                                                  \
    tMbsPointDescr {OFF(Vhcl2Damp##S), MBS_REF}, tMbsPointDescr {OFF(Damp##S##2Vhcl), b0 + 2},   \
    tMbsPointDescr {OFF(StrRod2StrRack##S), b0 + 4}, tMbsPointDescr {OFF(StrRack2StrRod##S), StrRack}, \
    tMbsPointDescr {OFF(StLink2Carrier##S), b0 + 6}, tMbsPointDescr {OFF(Carrier2StLink##S), b0}, \
    tMbsPointDescr {OFF(Wishbn2VhclF##S), b0 + 3}, tMbsPointDescr {OFF(Vhcl2WishF##S), MBS_REF}, \
    tMbsPointDescr {OFF(Wishbn2VhclR##S), b0 + 3}, tMbsPointDescr {OFF(Vhcl2WishR##S), MBS_REF}, \
    tMbsPointDescr {OFF(DampFrc2Damp##S), b0 + 2}, tMbsPointDescr {OFF(DampFrc2WC##S), b0},      \
    tMbsPointDescr {OFF(SpringFrc2Damp##S), b0 + 2}, tMbsPointDescr {OFF(SpringFrc2WC##S), b0},  \
    tMbsPointDescr {OFF(Wheel2Plung##S), b0 + 1}

const tMbsPointDescr Points[] = {MCPH_SIDE_POINTS(L, WCL), MCPH_SIDE_POINTS(R, WCR)};

/* The wheel force acts at the wheel centre, the wheel torque on the carrier (the wheel turns
 * with it); spring and damper act between carrier and damper body. */
#define MCPH_SIDE_LOADS(S, b0, qB, barSign)                                                      \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(Whl##S.Frc2WC), .body = b0 + 1},           \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE, .src = OFF(Whl##S.Trq2WC), .body = b0},              \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_Z, .src = OFF(Frc2Wheel##S), .body = b0 + 1,           \
        .point = OFF(Wheel2Plung##S)},                                                           \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(SpringFrc##S), .body = b0,                 \
        .point = OFF(SpringFrc2WC##S)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(SpringFrc##S), .body = b0 + 2,             \
        .point = OFF(SpringFrc2Damp##S), .sign = -1.0},                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(DamperFrc##S), .body = b0,                 \
        .point = OFF(DampFrc2WC##S)},                                                            \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(DamperFrc##S), .body = b0 + 2,             \
        .point = OFF(DampFrc2Damp##S), .sign = -1.0},                                            \
    tMbsLoadDescr {.kind = MBS_LOAD_GEN, .src = OFF(Trq_y), .sign = barSign, .coord = qB}

const tMbsLoadDescr Loads[] = {MCPH_SIDE_LOADS(L, WCL, 15, 1.0), MCPH_SIDE_LOADS(R, WCR, 26, -1.0)};

#define MCPH_SIDE_BUSH(S, b0)                                                                    \
    tMbsBushDescr {OFF(Bush.Vhcl2Damp##S), MBS_REF, OFF(Vhcl2Damp##S), b0 + 2, OFF(Damp##S##2Vhcl)}, \
    tMbsBushDescr {OFF(Bush.Wish##S##F2Vhcl), b0 + 3, OFF(Wishbn2VhclF##S), MBS_REF, OFF(Vhcl2WishF##S)}, \
    tMbsBushDescr {OFF(Bush.Wish##S##R2Vhcl), b0 + 3, OFF(Wishbn2VhclR##S), MBS_REF, OFF(Vhcl2WishR##S)}, \
    tMbsBushDescr {OFF(Bush.StrRod##S##2Rack), b0 + 4, OFF(StrRod2StrRack##S), StrRack,          \
        OFF(StrRack2StrRod##S)},                                                                 \
    tMbsBushDescr {OFF(Bush.StLink##S##2WC), b0 + 6, OFF(StLink2Carrier##S), b0, OFF(Carrier2StLink##S)}

const tMbsBushDescr Bushes[] = {MCPH_SIDE_BUSH(L, WCL), MCPH_SIDE_BUSH(R, WCR)};

/* Child bodies first, the carrier block last: no fill-in. */
const int ElimOrder[SUSP_MCPHERSON_NQ] = {0, 11, 8, 13, 14, 9, 10, 15, 12, 1, 2, 3, 16, 17, 18,
                                          4, 22, 24, 25, 19, 20, 26, 21, 23, 5, 6, 7, 27, 28, 29};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "McPherson",
    .nPatternExpected = 182,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_ONE_COPY,
    .refRot = OFF(Vehicle_Tr2Fr0),
    .dQdq = OFF(dQdq),
    .dQdqp = OFF(dQdqp),
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_McPherson_Plan>;

} // namespace

const tMbsDescr* Susp_McPherson_Descr(void) { return &Descr; }

const tMbsPlan* Susp_McPherson_Plan(void) { return SuspEqns_Plan<&Descr>(); }

int Susp_McPherson_Bind(tSuspMBS_McPherson* m) { return Eqns::bind(m); }

void Susp_McPherson_MV_Kin_Calc(tSuspMBS_McPherson* m) { Eqns::kin(m); }

void Susp_McPherson_MV_Dyn_Calc(tSuspMBS_McPherson* m, double h, double theta)
{
    Eqns::dyn(m, h, theta);
}

void Susp_McPherson_MV_Init_Calc(tSuspMBS_McPherson* m) { Eqns::jacobians(m); }

void Susp_McPherson_Log_AnB(const char* title, const tSuspMBS_McPherson* m)
{
    SuspEqns_LogAnB<SUSP_MCPHERSON_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_McPherson_MV_Kin_Nop(tSuspMBS_McPherson*) {}

void Susp_McPherson_MV_Dyn_Nop(tSuspMBS_McPherson*, double, double) {}

/*
 * The equation functions of the multibody suspension kind "TwistBeam": its description for the
 * multibody evaluator (vehicle/mbs) and the entry points the kind's frame calls.
 *
 * Bodies: the torsion beam (free: translations, then Rz·Rx·Ry, its mass at its reference
 * point), per side a trailing arm (Rz·Ry·Rx about the beam joint), a carrier (Rz about the
 * arm joint) and the wheel (rigid on the carrier, turned by the static toe about z, then the
 * camber about x; its spin inertia Iyy never enters). The vehicle is the fixed reference.
 *
 * Loads: corner force (x and y only: its z is never set) at the wheel centre, corner torque on the carrier, plunger force
 * along z, spring and damper forces on the carrier points, the vehicle bushing on the arm, the
 * arm joint's torque as a pair in arm axes (on the arm negated, on the beam as given, so it
 * acts through the arm's angular velocity relative to the beam alone) and the carrier joint's
 * torque straight on its coordinate.
 *
 * K and D are taken once at the model's creation with the bushings' full-derivative law (the
 * lever arms' change under a loaded bushing included), then the arm joints' torsion springs
 * through the rate map P (lower triangle only) and the carriers' -cT_z, -kT_z on their own
 * diagonal. They stay in the record, so two axles keep their own.
 */
#include "vehicle/generated/Susp_TwistBeam.h"

#include "vehicle/generated/SuspEqnsKind.h"
#include "vehicle/generated/SuspTwistBeamTables.h"

#include <cmath>
#include <cstddef>

namespace {

using Rec = tSuspMBS_TwistBeam;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum { Beam, ArmL, WCL, WheelL, ArmR, WCR, WheelR, NBody };

#define TB_SIDE_BODIES(s, arm, qA)                                                              \
    tMbsBodyDescr {.name = s ? "TrlArmR" : "TrlArmL", .parent = Beam, .joint = MBS_JOINT_ROT,    \
        .nRot = 3, .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {qA, qA + 1, qA + 2},   \
        .jointOnParent = OFF(C.S[s].TrsBeam2TrlArm), .jointOnBody = OFF(C.S[s].TrlArm2TrsBeam),  \
        .mass = OFF(C.S[s].TrailArm), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].TrlArm.Tr2Fr0)}, \
    TB_CARRIER_BODIES(s, arm, qA + 3)

const tMbsBodyDescr Bodies[NBody] = {
    tMbsBodyDescr {.name = "TorsBeam", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {3, 4, 5}, .transCoord = {0, 1, 2},
        .jointOnParent = OFF(C.Vhcl2TorsBeam), .mass = OFF(C.TorsBeam), .massMask = MBS_M_ALL,
        .rotOut = OFF(C.Beam.Tr2Fr0)},
    TB_SIDE_BODIES(0, ArmL, 6),
    TB_SIDE_BODIES(1, ArmR, 10),
};

const tMbsCoordDescr Coords[SUSP_TWISTBEAM_NQ] = {
    TB_T(C.Beam, 0), TB_T(C.Beam, 1), TB_T(C.Beam, 2),
    TB_BEAM_ANGLES,
    TB_SIDE_ANGLES(0), TB_SIDE_ANGLES(1),
};

#define TB_SIDE_POINTS(s, arm) TB_ARM_VHCL_POINTS(s, arm), TB_CARRIER_POINTS(s, arm)

const tMbsPointDescr Points[] = {TB_SIDE_POINTS(0, ArmL), TB_SIDE_POINTS(1, ArmR)};

/* the arm joint's torque as a pair in arm axes (on the arm negated, on the beam as given) */
#define TB_SIDE_LOADS(s, arm, qWC)                                                              \
    TB_CARRIER_LOADS(s, arm),                                                                   \
    tMbsLoadDescr {.kind = MBS_LOAD_JOINT_TORQUE, .src = OFF(C.S[s].Trq2TorsBeam), .body = arm,  \
        .sign = -1.0},                                                                           \
    TB_CARRIER_JOINT_LOAD(s, qWC)

const tMbsLoadDescr Loads[] = {TB_SIDE_LOADS(0, ArmL, 9), TB_SIDE_LOADS(1, ArmR, 13)};

const tMbsBushDescr Bushes[] = {TB_VHCL_BUSH(0, ArmL), TB_VHCL_BUSH(1, ArmR)};

/* the side blocks first, the beam last: no entry between the sides ever forms */
const int ElimOrder[SUSP_TWISTBEAM_NQ] = {6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "TwistBeam",
    .nPatternExpected = 89,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_ONE_COPY | MBS_SOLVE_LAST_DIVIDES,
    .refRot = OFF(C.Vehicle_Tr2Fr0),
    .dQdq = OFF(Init.K),
    .dQdqp = OFF(Init.D),
    .bushLaw = MBS_BUSH_FULL,
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_TwistBeam_Plan>;

/* One arm joint (coordinates z, y, x from b) and its carrier (b + 3): the torsion springs and
 * dampers act through P, whose derivative times the torque falls above the diagonal only. */
void jointTerms(tSuspMBS_TwistBeam* m, const tSuspTB_Side& S, int b)
{
    constexpr int n = SUSP_TWISTBEAM_NQ;
    double* K = m->Init.K;
    double* D = m->Init.D;
    const double qy = *m->qRef[b + 1], qx = *m->qRef[b + 2];
    const double sx = std::sin(qx), cx = std::cos(qx), cy = std::cos(qy);
    const double* cT = S.cT_TA;
    const double* kT = S.kT_TA;
    K[b * n + b] -= cT[2] * cx * cy;
    K[(b + 1) * n + b] += cT[2] * sx;
    K[(b + 1) * n + b + 1] -= cT[1] * cx;
    K[(b + 2) * n + b + 2] -= cT[0];
    D[b * n + b] -= kT[2] * cx * cy;
    D[(b + 1) * n + b] += kT[2] * sx;
    D[(b + 1) * n + b + 1] -= kT[1] * cx;
    D[(b + 2) * n + b + 2] -= kT[0];
    K[(b + 3) * n + b + 3] = -S.cT_WC[2];
    D[(b + 3) * n + b + 3] = -S.kT_WC[2];
}

} // namespace

const tMbsDescr* Susp_TwistBeam_Descr(void) { return &Descr; }

const tMbsPlan* Susp_TwistBeam_Plan(void) { return SuspEqns_Plan<&Descr>(); }

void Susp_TwistBeam_MV_Kin_Calc(tSuspMBS_TwistBeam* m) { Eqns::kin(m); }

void Susp_TwistBeam_MV_Dyn_Calc(tSuspMBS_TwistBeam* m, double h, double dano)
{
    Eqns::dyn(m, h, dano);
}

void Susp_TwistBeam_MV_Init_Calc(tSuspMBS_TwistBeam* m)
{
    const tMbsPlan* p = Susp_TwistBeam_Plan();
    if (!p)
        return;
    Mbs_Jacobians(&Descr, p, m, &m->Mbs);
    jointTerms(m, m->C.S[0], 6);
    jointTerms(m, m->C.S[1], 10);
    m->Init.Done = 1;
}

void Susp_TwistBeam_Log_AnB(const char* title, const tSuspMBS_TwistBeam* m)
{
    SuspEqns_LogAnB<SUSP_TWISTBEAM_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_TwistBeam_MV_Kin_Nop(tSuspMBS_TwistBeam*) {}
void Susp_TwistBeam_MV_Dyn_Nop(tSuspMBS_TwistBeam*, double, double) {}
void Susp_TwistBeam_MV_Nop2(void) {}
void Susp_TwistBeam_MV_Nop3(void) {}
void Susp_TwistBeam_MV_Nop7(void) {}

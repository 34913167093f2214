/*
 * The equation functions of the multibody suspension kind "TwistBeamExtend": its description
 * for the multibody evaluator (vehicle/mbs) and the entry points the kind's frame calls.
 *
 * Bodies: the bodies of "TwistBeam" (the beam free: translations, then Rz·Rx·Ry, its mass at
 * its reference point; carriers Rz about their arm joints; wheels rigid on the carriers,
 * turned by the static toe about z, then the camber about x, their Iyy never entering), but
 * each trailing arm on a six-coordinate joint to the beam: three slides along the beam's axes,
 * then Rz·Ry·Rx. All translations come first in the equation order.
 *
 * The beam's turn is kept off the arm translations (the evaluator's shortened lever): the
 * points of an arm's chain leave ω_beam × (R_beam·t_arm) out of their velocities, and the rows
 * of the beam angles use the lever p − o_beam − R_beam·t_arm for the chains' masses and loads
 * while the columns keep the exact one. So the stored mass matrix is not the exact one once an
 * arm translates, and at rest B does not depend on the arm translations.
 *
 * Loads: corner force (x and y only) at the wheel centre, corner torque on the carrier, plunger
 * force along z, spring and damper forces on the carrier points, the vehicle bushing on the
 * arm, the beam bushing (-R·Frc, -R·Trq on the arm, the opposite on the beam) and the carrier
 * joint's torque straight on its coordinate.
 *
 * K and D: taken once by the bushings' full-derivative law with the small-displacement rule
 * (the beam angles' rows and every deflection rate leave the beam's turn off the arm
 * translations, the columns stay exact), with the bushings' turning rates (the beam bushings'
 * 2e6 N m/rad weld the arms to the beam: explicit, they made the step diverge at once at a
 * position weight below 1), plus the carriers' -cT_z, -kT_z on their own diagonal; 137 places
 * each, in the record.
 */
#include "vehicle/generated/Susp_TwistBeamExtend.h"

#include "vehicle/generated/SuspEqnsKind.h"
#include "vehicle/generated/SuspTwistBeamTables.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_TwistBeamExtend;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum { Beam, ArmL, WCL, WheelL, ArmR, WCR, WheelR, NBody };

#define TBX_SIDE_BODIES(s, arm, qT, qA)                                                         \
    tMbsBodyDescr {.name = s ? "TrlArmR" : "TrlArmL", .parent = Beam, .joint = MBS_JOINT_FREE,   \
        .nRot = 3, .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {qA, qA + 1, qA + 2},   \
        .transCoord = {qT, qT + 1, qT + 2},                                                      \
        .jointOnParent = OFF(C.S[s].TrsBeam2TrlArm), .jointOnBody = OFF(C.S[s].TrlArm2TrsBeam),  \
        .mass = OFF(C.S[s].TrailArm), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].TrlArm.Tr2Fr0)}, \
    TB_CARRIER_BODIES(s, arm, qA + 3)

const tMbsBodyDescr Bodies[NBody] = {
    tMbsBodyDescr {.name = "TorsBeam", .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {9, 10, 11}, .transCoord = {0, 1, 2},
        .jointOnParent = OFF(C.Vhcl2TorsBeam), .mass = OFF(C.TorsBeam), .massMask = MBS_M_ALL,
        .rotOut = OFF(C.Beam.Tr2Fr0)},
    TBX_SIDE_BODIES(0, ArmL, 3, 12),
    TBX_SIDE_BODIES(1, ArmR, 6, 16),
};

const tMbsCoordDescr Coords[SUSP_TWISTBEAMEXT_NQ] = {
    TB_T(C.Beam, 0), TB_T(C.Beam, 1), TB_T(C.Beam, 2),
    TB_T(C.S[0].TrlArm, 0), TB_T(C.S[0].TrlArm, 1), TB_T(C.S[0].TrlArm, 2),
    TB_T(C.S[1].TrlArm, 0), TB_T(C.S[1].TrlArm, 1), TB_T(C.S[1].TrlArm, 2),
    TB_BEAM_ANGLES,
    TB_SIDE_ANGLES(0), TB_SIDE_ANGLES(1),
};

#define TBX_SIDE_POINTS(s, arm)                                                                 \
    TB_ARM_VHCL_POINTS(s, arm),                                                                 \
    tMbsPointDescr {OFF(C.S[s].TrlArmBush2TorsBeamP), arm},                                     \
    tMbsPointDescr {OFF(C.S[s].TorsBeam2TrlArmP), Beam}, TB_CARRIER_POINTS(s, arm)

const tMbsPointDescr Points[] = {TBX_SIDE_POINTS(0, ArmL), TBX_SIDE_POINTS(1, ArmR)};

#define TBX_SIDE_LOADS(s, arm, qWC) TB_CARRIER_LOADS(s, arm), TB_CARRIER_JOINT_LOAD(s, qWC)

const tMbsLoadDescr Loads[] = {TBX_SIDE_LOADS(0, ArmL, 15), TBX_SIDE_LOADS(1, ArmR, 19)};

/* the load of the arm on the vehicle, and of the arm on the beam */
const tMbsBushDescr Bushes[] = {
    TB_VHCL_BUSH(0, ArmL),
    TB_VHCL_BUSH(1, ArmR),
    tMbsBushDescr {OFF(C.S[0].Bush2TorsBeam), ArmL, OFF(C.S[0].TrlArmBush2TorsBeamP), Beam,
                   OFF(C.S[0].TorsBeam2TrlArmP)},
    tMbsBushDescr {OFF(C.S[1].Bush2TorsBeam), ArmR, OFF(C.S[1].TrlArmBush2TorsBeamP), Beam,
                   OFF(C.S[1].TorsBeam2TrlArmP)},
};

/* both chains (arm translations first) before the beam: no entry between the sides forms */
const int ElimOrder[SUSP_TWISTBEAMEXT_NQ] = {3, 4, 5, 12, 13, 14, 15, 6, 7, 8, 16, 17, 18, 19,
                                             0, 1, 2, 9, 10, 11};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "TwistBeamExtend",
    .nPatternExpected = 161,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_ONE_COPY | MBS_SOLVE_LAST_DIVIDES,
    .refRot = OFF(C.Vehicle_Tr2Fr0),
    .dQdq = OFF(Init.K),
    .dQdqp = OFF(Init.D),
    .bushLaw = MBS_BUSH_FULL,
    .shortLever = Beam,
    .bushSmallDisp = 1,
    .bushRot = 1,
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_TwistBeamExtend_Plan>;

} // namespace

const tMbsDescr* Susp_TwistBeamExtend_Descr(void) { return &Descr; }

const tMbsPlan* Susp_TwistBeamExtend_Plan(void) { return SuspEqns_Plan<&Descr>(); }

void Susp_TwistBeamExtend_MV_Kin_Calc(tSuspMBS_TwistBeamExtend* m) { Eqns::kin(m); }

void Susp_TwistBeamExtend_MV_Dyn_Calc(tSuspMBS_TwistBeamExtend* m, double h, double dano)
{
    Eqns::dyn(m, h, dano);
}

/* K and D of the four bushings by the full law with the small-displacement rule, at the
 * record's state (the frame calls it once, at the design position at rest), then the carriers'
 * torsion alone on their diagonal. The pattern's other places of the carrier rows hold mass
 * terms only: the tables there keep what they held. */
void Susp_TwistBeamExtend_MV_Init_Calc(tSuspMBS_TwistBeamExtend* m)
{
    constexpr int n = SUSP_TWISTBEAMEXT_NQ;
    const tMbsPlan* p = Susp_TwistBeamExtend_Plan();
    if (!p)
        return;
    constexpr int nKeep = 2 * (n - 1);
    int keepAt[nKeep];
    double keepK[nKeep], keepD[nKeep];
    int nk = 0;
    for (int e = 0; e < p->nPattern && nk < nKeep; e++) {
        const int i = p->patRow[e], j = p->patCol[e];
        if ((i == 15 || i == 19 || j == 15 || j == 19) && i != j) {
            keepAt[nk] = i * n + j;
            keepK[nk] = m->Init.K[i * n + j];
            keepD[nk] = m->Init.D[i * n + j];
            nk++;
        }
    }
    Mbs_Jacobians(&Descr, p, m, &m->Mbs);
    for (int k = 0; k < nk; k++) {
        m->Init.K[keepAt[k]] = keepK[k];
        m->Init.D[keepAt[k]] = keepD[k];
    }
    m->Init.K[15 * n + 15] = -m->C.S[0].cT_WC[2];
    m->Init.D[15 * n + 15] = -m->C.S[0].kT_WC[2];
    m->Init.K[19 * n + 19] = -m->C.S[1].cT_WC[2];
    m->Init.D[19 * n + 19] = -m->C.S[1].kT_WC[2];
    m->Init.Done = 1;
}

void Susp_TwistBeamExtend_Log_AnB(const char* title, const tSuspMBS_TwistBeamExtend* m)
{
    SuspEqns_LogAnB<SUSP_TWISTBEAMEXT_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_TwistBeamExtend_MV_Kin_Nop(tSuspMBS_TwistBeamExtend*) {}
void Susp_TwistBeamExtend_MV_Dyn_Nop(tSuspMBS_TwistBeamExtend*, double, double) {}
void Susp_TwistBeamExtend_MV_Nop2(void) {}
void Susp_TwistBeamExtend_MV_Nop3(void) {}
void Susp_TwistBeamExtend_MV_Nop7(void) {}

#pragma once
/*
 * The description rows both twist-beam kinds (TwistBeam, TwistBeamExtend) give their shared
 * core C alike: per side the carrier on its arm and the wheel on the carrier, the coordinate
 * rows of the beam's and the arms' angles, the points at the vehicle, springs, dampers and
 * plunger, the corner, plunger, spring and damper loads, the carrier joint's torque and the
 * vehicle bushing. For a kind's file that defines OFF(f) over its record and the
 * bodies Beam, ArmL, WCL, WheelL, ArmR, WCR, WheelR in that order (arm: the side's arm; the
 * carrier and wheel follow it).
 */

/* the carrier (Rz about the arm joint, coordinate qC) and the wheel (rigid, toe then camber) */
#define TB_CARRIER_BODIES(s, arm, qC)                                                              \
    tMbsBodyDescr {.name = s ? "WCR" : "WCL", .parent = arm, .joint = MBS_JOINT_ROT, .nRot = 1,    \
        .rotAxis = {MBS_AX_Z, 0, 0}, .rotCoord = {qC, MBS_NONE, MBS_NONE},                         \
        .jointOnParent = OFF(C.S[s].TrlArm2Carrier), .jointOnBody = OFF(C.S[s].Carrier2TrlArm),    \
        .mass = OFF(C.S[s].Carrier), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].WC.Tr2Fr0)},      \
    tMbsBodyDescr {.name = s ? "WheelR" : "WheelL", .parent = arm + 1,                             \
        .jointOnParent = OFF(C.S[s].Carrier2Wheel), .turn = MBS_TURN_ANGLES,                       \
        .turnOff = OFF(C.S[s].StaticToe), .turnOff2 = OFF(C.S[s].StaticCamber),                    \
        .turnAxis = {MBS_AX_Z, MBS_AX_X}, .mass = OFF(C.S[s].Wheel),                               \
        .massMask = SuspEqns_WheelMask, .rotOut = OFF(C.S[s].Whl.Tr2Fr0),                          \
        .originOut = OFF(C.S[s].Whl.t)}

/* a coordinate row: value, rate, acceleration of a state st; its angles stored by axis x, y, z */
#define TB_C(st, q, v, a) tMbsCoordDescr {OFF(st.q), OFF(st.v), OFF(st.a)}
#define TB_T(st, k) TB_C(st, t[k], v[k], a[k])
#define TB_R(st, k) TB_C(st, r[k], rv[k], ra[k])
/* the beam's angles z, x, y; an arm's z, y, x and its carrier's z */
#define TB_BEAM_ANGLES TB_R(C.Beam, 2), TB_R(C.Beam, 0), TB_R(C.Beam, 1)
#define TB_SIDE_ANGLES(s)                                                                          \
    TB_R(C.S[s].TrlArm, 2), TB_R(C.S[s].TrlArm, 1), TB_R(C.S[s].TrlArm, 0), TB_R(C.S[s].WC, 2)

#define TB_ARM_VHCL_POINTS(s, arm)                                                                 \
    tMbsPointDescr {OFF(C.S[s].TrlArm2VhclP), arm},                                                \
    tMbsPointDescr {OFF(C.S[s].Vhcl2TrlArmP), MBS_REF}
#define TB_CARRIER_POINTS(s, arm)                                                                  \
    tMbsPointDescr {OFF(C.S[s].SpringUppP), MBS_REF},                                              \
    tMbsPointDescr {OFF(C.S[s].SpringLowP), arm + 1},                                              \
    tMbsPointDescr {OFF(C.S[s].DampUppP), MBS_REF},                                                \
    tMbsPointDescr {OFF(C.S[s].DampLowP), arm + 1},                                                \
    tMbsPointDescr {OFF(C.S[s].Wheel2PlungP), arm + 2}

/* corner force (x and y only) at the wheel centre, corner torque on the carrier, plunger force
 * along z, spring and damper forces on the carrier points */
#define TB_CARRIER_LOADS(s, arm)                                                                   \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_XY, .src = OFF(C.S[s].Whl.Frc2WC), .body = arm + 2},     \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE, .src = OFF(C.S[s].Whl.Trq2WC), .body = arm + 1},       \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_Z, .src = OFF(C.S[s].Frc2Wheel), .body = arm + 2,        \
        .point = OFF(C.S[s].Wheel2PlungP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].SpringFrcWC), .body = arm + 1,        \
        .point = OFF(C.S[s].SpringLowP)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].DamperFrcWC), .body = arm + 1,        \
        .point = OFF(C.S[s].DampLowP)}
/* the carrier joint's torque straight on its coordinate qWC */
#define TB_CARRIER_JOINT_LOAD(s, qWC)                                                              \
    tMbsLoadDescr {.kind = MBS_LOAD_GEN, .src = OFF(C.S[s].Trq2TrailArm[2]), .sign = -1.0,         \
        .coord = qWC}

/* the arm's bushing to the vehicle */
#define TB_VHCL_BUSH(s, arm)                                                                       \
    tMbsBushDescr {OFF(C.S[s].Bush2Vhcl), arm, OFF(C.S[s].TrlArm2VhclP), MBS_REF,                  \
                   OFF(C.S[s].Vhcl2TrlArmP)}

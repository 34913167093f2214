#pragma once
/*
 * The description rows both four-link kinds (FourLink, FourLinkExtend) give their shared side
 * record C.S[s] alike: the carrier tree (carrier, wheel, both wishbones, trailing arm, steer
 * rod) and the stabiliser link, the coordinate rows of a side's angles, a side's points and
 * loads and its link bushings. For a kind's file that defines OFF(f) over its record and the
 * bodies WC<X>, Wheel<X>, WishLow<X>, WishUpp<X>, TrlArm<X>, StrRod<X>, StbBar<X>, StbLink<X>
 * of each side X (L, R). mount: the body the wishbones' and the steer rod's vehicle points sit
 * on (the vehicle, MBS_REF, or a subframe).
 */

/* A link on the carrier of side X turning z-x-y about its joint. */
#define FL_LINK3(X, s, nm, fld, mb, q, c2j, j2c)                                                   \
    tMbsBodyDescr {.name = nm #X, .parent = WC##X, .joint = MBS_JOINT_ROT, .nRot = 3,              \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {q, q + 1, q + 2},                  \
        .jointOnParent = OFF(C.S[s].c2j), .jointOnBody = OFF(C.S[s].j2c),                          \
        .mass = OFF(C.S[s].mb), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].fld.Tr2Fr0)}

/* The carrier tree of side X (index s), then the first coordinates of its groups. */
#define FL_CARRIER_TREE(X, s, qT, qWL, qWU, qTA, qSR, qC)                                          \
    tMbsBodyDescr {.name = "WC" #X, .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,         \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {qC, qC + 1, qC + 2},               \
        .transCoord = {qT, qT + 1, qT + 2}, .jointOnParent = OFF(C.S[s].Vhcl2Carrier),             \
        .mass = OFF(C.S[s].Carrier), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].WC.Tr2Fr0)},      \
    tMbsBodyDescr {.name = "Wheel" #X, .parent = WC##X,                                            \
        .jointOnParent = OFF(C.S[s].Carrier2Wheel),                                                \
        .turn = MBS_TURN_ANGLES, .turnOff = OFF(C.S[s].StaticToe),                                 \
        .turnOff2 = OFF(C.S[s].StaticCamber), .turnAxis = {MBS_AX_Z, MBS_AX_X},                    \
        .mass = OFF(C.S[s].Wheel), .massMask = SuspEqns_WheelMask,                                 \
        .rotOut = OFF(C.S[s].Whl.Tr2Fr0),                                                          \
        .originOut = OFF(C.S[s].Whl.t)},                                                           \
    FL_LINK3(X, s, "WishLow", WishLowS, WishLow, qWL, Carrier2WishLow, WishLow2Carrier),           \
    FL_LINK3(X, s, "WishUpp", WishUppS, WishUpp, qWU, Carrier2WishUpp, WishUpp2Carrier),           \
    tMbsBodyDescr {.name = "TrlArm" #X, .parent = WC##X, .joint = MBS_JOINT_ROT, .nRot = 1,        \
        .rotAxis = {MBS_AX_Z, 0, 0}, .rotCoord = {qTA, MBS_NONE, MBS_NONE},                        \
        .jointOnParent = OFF(C.S[s].Carrier2TrlArm), .jointOnBody = OFF(C.S[s].TrlArm2Carrier),    \
        .mass = OFF(C.S[s].TrailArm), .massMask = MBS_M_ALL,                                       \
        .rotOut = OFF(C.S[s].TrlArmS.Tr2Fr0)},                                                     \
    FL_LINK3(X, s, "StrRod", StrRodS, SteerRod, qSR, Carrier2StrRod, StrRod2Carrier)

/* The stabiliser link on its bar half's end, y then x from coordinate qSL. */
#define FL_STAB_LINK(X, s, qSL)                                                                    \
    tMbsBodyDescr {.name = "StbLink" #X, .parent = StbBar##X, .joint = MBS_JOINT_ROT, .nRot = 2,   \
        .rotAxis = {MBS_AX_Y, MBS_AX_X, 0}, .rotCoord = {qSL, qSL + 1, MBS_NONE},                  \
        .jointOnParent = OFF(C.S[s].StBar2StLink), .jointOnBody = OFF(C.S[s].StLink2StBar),        \
        .mass = OFF(C.S[s].StabiLink), .massMask = MBS_M_ALL, .rotOut = OFF(C.S[s].StbLinkS.Tr2Fr0)}

/* The angle fields are stored x, y, z; the coordinates follow the rotation sequence. */
#define FL_T(st, k) tMbsCoordDescr {OFF(st.t[k]), OFF(st.v[k]), OFF(st.a[k])}
#define FL_R(st, k) tMbsCoordDescr {OFF(st.r[k]), OFF(st.rv[k]), OFF(st.ra[k])}
#define FL_ZXY(st) FL_R(st, 2), FL_R(st, 0), FL_R(st, 1)
#define FL_SIDE_ANGLES(s)                                                                          \
    FL_ZXY(C.S[s].WishLowS), FL_ZXY(C.S[s].WishUppS), FL_R(C.S[s].TrlArmS, 2),                     \
    FL_ZXY(C.S[s].StrRodS), FL_R(C.S[s].StbLinkS, 1), FL_R(C.S[s].StbLinkS, 0),                    \
    FL_R(C.S[s].StbBarS, 1), FL_ZXY(C.S[s].WC)

#define FL_P(s, f, b) tMbsPointDescr {OFF(C.S[s].f), b}
#define FL_SIDE_POINTS(X, s, mount)                                                                \
    FL_P(s, Wheel2PlungP, Wheel##X),                                                               \
    FL_P(s, Carrier2StLinkP, WC##X), FL_P(s, SpringLowWCP, WC##X), FL_P(s, DampLowWCP, WC##X),     \
    FL_P(s, WishLow2VhclP, WishLow##X), FL_P(s, WishLow2StLinkP, WishLow##X),                      \
    FL_P(s, SpringLowWLP, WishLow##X), FL_P(s, DampLowWLP, WishLow##X),                            \
    FL_P(s, WishUpp2VhclP, WishUpp##X), FL_P(s, TrlArm2VhclP, TrlArm##X),                          \
    FL_P(s, StrRod2VhclP, StrRod##X), FL_P(s, StLinkP, StbLink##X),                                \
    FL_P(s, Vhcl2WishLowP, mount), FL_P(s, Vhcl2WishUppP, mount),                                  \
    FL_P(s, Vhcl2StrRodP, mount), FL_P(s, Vhcl2TrlArmP, MBS_REF),                                  \
    FL_P(s, SpringUppP, MBS_REF), FL_P(s, DampUppP, MBS_REF)

/* The wheel loads at the wheel centre, the tyre plunger upwards at the rim point, spring and
 * damper in both slots, the trailing-arm joint torque against its own angle qTA. */
#define FL_SIDE_LOADS(X, s, qTA)                                                                   \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].Whl.Frc2WC), .body = Wheel##X},       \
    tMbsLoadDescr {.kind = MBS_LOAD_TORQUE, .src = OFF(C.S[s].Whl.Trq2WC), .body = Wheel##X},      \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE_Z, .src = OFF(C.S[s].Frc2Wheel), .body = Wheel##X,       \
        .point = OFF(C.S[s].Wheel2PlungP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].SpringFrcWC), .body = WC##X,          \
        .point = OFF(C.S[s].SpringLowWCP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].DamperFrcWC), .body = WC##X,          \
        .point = OFF(C.S[s].DampLowWCP)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].SpringFrcWL), .body = WishLow##X,     \
        .point = OFF(C.S[s].SpringLowWLP)},                                                        \
    tMbsLoadDescr {.kind = MBS_LOAD_FORCE, .src = OFF(C.S[s].DamperFrcWL), .body = WishLow##X,     \
        .point = OFF(C.S[s].DampLowWLP)},                                                          \
    tMbsLoadDescr {.kind = MBS_LOAD_GEN, .src = OFF(C.S[s].Trq2WC_z), .sign = -1.0, .coord = qTA}

/* Link bushings: the link's load on its vehicle-side body (the trailing arm's on the vehicle),
 * turned by the link's axes. The stabiliser link's bushing twice: its carrier slot and its
 * wishbone slot, the load of the link on the other body; the Jacobians take the slot the
 * side's switch names, as the frame's force does. */
#define FL_B(s, bu, b1, p1, b2, p2)                                                                \
    tMbsBushDescr {OFF(C.S[s].bu), b1, OFF(C.S[s].p1), b2, OFF(C.S[s].p2)}
#define FL_SIDE_BUSHES(X, s, mount)                                                                \
    FL_B(s, BushWishLow, WishLow##X, WishLow2VhclP, mount, Vhcl2WishLowP),                         \
    FL_B(s, BushWishUpp, WishUpp##X, WishUpp2VhclP, mount, Vhcl2WishUppP),                         \
    FL_B(s, BushTrailArm, TrlArm##X, TrlArm2VhclP, MBS_REF, Vhcl2TrlArmP),                         \
    FL_B(s, BushSteerRod, StrRod##X, StrRod2VhclP, mount, Vhcl2StrRodP),                           \
    tMbsBushDescr {OFF(C.S[s].BushStabiLink), StbLink##X, OFF(C.S[s].StLinkP), WC##X,              \
        OFF(C.S[s].Carrier2StLinkP), OFF(C.S[s].StLinkFrcWC), OFF(C.S[s].StLinkTrqWC),             \
        OFF(C.S[s].BushFrcOnWC), 1},                                                               \
    tMbsBushDescr {OFF(C.S[s].BushStabiLink), StbLink##X, OFF(C.S[s].StLinkP), WishLow##X,         \
        OFF(C.S[s].WishLow2StLinkP), OFF(C.S[s].StLinkFrcWL), OFF(C.S[s].StLinkTrqWL),             \
        OFF(C.S[s].BushFrcOnWC), 0}

/* The trailing arms' torsion about their carrier joint (the frame's torque Trq2WC_z), at the
 * arms' coordinates qL and qR. */
#define FL_HINGES(qL, qR)                                                                          \
    {qL, OFF(C.S[0].cT), OFF(C.S[0].kT)}, {qR, OFF(C.S[1].cT), OFF(C.S[1].kT)}

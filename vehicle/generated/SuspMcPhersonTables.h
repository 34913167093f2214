#pragma once
/*
 * The description rows both McPherson kinds (McPherson, McPhersonExtend) give a side's carrier
 * tree alike, for a kind's file that defines OFF(f) over its record (the side's fields named
 * with the side letter appended).
 */

/* The carrier tree of side S: carrier, wheel, damper tube, wishbone (its mass record wish) and
 * steer rod; b0 its first body, then its coordinates. */
#define MCPH_CARRIER_TREE(S, b0, qD, qT, qW, qR, qC, wish)                                       \
    tMbsBodyDescr {.name = "WC" #S, .parent = MBS_REF, .joint = MBS_JOINT_FREE, .nRot = 3,       \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, MBS_AX_Y}, .rotCoord = {qC, qC + 1, qC + 2},             \
        .transCoord = {qT, qT + 1, qT + 2}, .jointOnParent = OFF(Vhcl2Carrier##S),               \
        .mass = OFF(Carrier##S), .massMask = MBS_M_ALL, .rotOut = OFF(WC##S.Tr2Fr0)},            \
    tMbsBodyDescr {.name = "Wheel" #S, .parent = b0, .jointOnParent = OFF(Carrier2Wheel##S),     \
        .turn = MBS_TURN_ANGLES, .turnOff = OFF(StaticToe##S), .turnOff2 = OFF(StaticCamber##S), \
        .turnAxis = {MBS_AX_Z, MBS_AX_X}, .mass = OFF(Wheel##S), .massMask = SuspEqns_WheelMask, \
        .rotOut = OFF(Whl##S.Tr2Fr0), .originOut = OFF(Whl##S.t)},                               \
    tMbsBodyDescr {.name = "Damp" #S, .parent = b0, .joint = MBS_JOINT_SLIDE,                    \
        .transCoord = {qD, MBS_NONE, MBS_NONE}, .jointOnParent = OFF(Carrier2Damper##S),         \
        .slideAxis = OFF(DampFrame##S[1]), .slideStride = 3, .turn = MBS_TURN_FRAME,             \
        .turnOff = OFF(DampFrame##S), .mass = OFF(Damper##S), .massMask = MBS_M_ALL,             \
        .rotOut = OFF(Damp##S.Tr2Fr0)},                                                          \
    tMbsBodyDescr {.name = "Wshb" #S, .parent = b0, .joint = MBS_JOINT_ROT, .nRot = 3,           \
        .rotAxis = {MBS_AX_Z, MBS_AX_Y, MBS_AX_X}, .rotCoord = {qW, qW + 1, qW + 2},             \
        .jointOnParent = OFF(Carrier2Wishbn##S), .jointOnBody = OFF(Wishbn2Carrier##S),          \
        .mass = OFF(wish##S), .massMask = MBS_M_ALL, .rotOut = OFF(Wshb##S.Tr2Fr0)},             \
    tMbsBodyDescr {.name = "StrRod" #S, .parent = b0, .joint = MBS_JOINT_ROT, .nRot = 2,         \
        .rotAxis = {MBS_AX_Z, MBS_AX_X, 0}, .rotCoord = {qR, qR + 1, MBS_NONE},                  \
        .jointOnParent = OFF(Carrier2StrRod##S), .jointOnBody = OFF(StrRod2Carrier##S),          \
        .mass = OFF(SteerRod##S), .massMask = MBS_M_ALL, .rotOut = OFF(StrRod##S.Tr2Fr0)}

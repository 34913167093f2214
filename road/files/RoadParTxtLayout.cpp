/*
 * Text parameter records: the slot layout of every object type, and the operations on records
 * themselves (slot count, creation, copies, clearing). The slots follow the fields of the type's
 * parameter record in the record's own order.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtLayout.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadBump.h"
#include "road/core/roadSensObj.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace roadpartxt {
namespace {

// One slot of a layout: its kind and the byte offset of its field. The offset is kept in 16 bits,
// so a field must start below byte 65536 of its parameter record.
#define F_(k, S, f) tSlot{k, static_cast<uint16_t>(offsetof(S, f))}
#define D_(S, f) F_(SK_Dbl, S, f)
#define I_(S, f) F_(SK_Int, S, f)
#define S_(S, f) F_(SK_Str, S, f)
#define R_(S, f) F_(SK_Raw, S, f)
// A slot without a field of its own; the offset 0 is a filler that must not be used to reach the
// record.
#define X_(k) tSlot{k, 0}

using Jn = tRoadJunctionParam;
// In this and the following tables the position of an entry is its slot number in the text record.
// The conversions, the sub-array rows below and name records use these numbers, so an entry put in
// or moved shifts the meaning of all slots after it.
constexpr tSlot JunctionSlots[] = {D_(Jn, x), D_(Jn, y), D_(Jn, z), D_(Jn, Friction),
                               F_(SK_RST, Jn, SpeedType), S_(Jn, Material)};
using Ja = tRoadJunctionArmParam;
constexpr tSlot ArmSlots[] = {I_(Ja, DistKind), D_(Ja, Dist), D_(Ja, Angle), I_(Ja, Spare),
                          I_(Ja, LinkId), S_(Ja, Material)};
using Lk = tRoadLinkParam;
// Friction is slot 8. An empty text there keeps the 1.0 that toParam sets before it takes the
// fields.
constexpr tSlot LinkSlots[] = {
    D_(Lk, Node0[0]), D_(Lk, Node0[1]), D_(Lk, Node0[2]), D_(Lk, Node1[0]), D_(Lk, Node1[1]),
    D_(Lk, Node1[2]), D_(Lk, Heading0), D_(Lk, Heading1), D_(Lk, Friction), I_(Lk, Junc0),
    I_(Lk, Arm0), I_(Lk, Junc1), I_(Lk, Arm1), F_(SK_RST, Lk, SpeedType), S_(Lk, Material)};
using Rl = tRoadRefLineParam;
constexpr tSlot RefLineSlots[] = {
    D_(Rl, StartPos[0]), D_(Rl, StartPos[1]), D_(Rl, StartPos[2]), D_(Rl, EndPos[0]),
    D_(Rl, EndPos[1]), D_(Rl, EndPos[2]), D_(Rl, StartHeading), D_(Rl, EndHeading),
    D_(Rl, Shape[0]), D_(Rl, Shape[1]), I_(Rl, StartRef), I_(Rl, EndRef)};
using Sg = tRoadSegmentParam;
// Slot 9 is the file name, and slots 9 to 28 are passed over in reading when it is empty; the mask
// SegFileSlots counts on FName and ChannelMask being the first and last of that block. Slots 29
// and 30 hold the point count and the points.
constexpr tSlot SegSlots[] = {
    I_(Sg, Kind), D_(Sg, P[0]), D_(Sg, P[1]), D_(Sg, P[2]), D_(Sg, P[3]), D_(Sg, P[4]),
    D_(Sg, P[5]), D_(Sg, P[6]), D_(Sg, P[7]), S_(Sg, FName), S_(Sg, Texture),
    D_(Sg, TexScale[0]), D_(Sg, TexScale[1]), D_(Sg, FileVal[0]), D_(Sg, FileVal[1]),
    D_(Sg, FileVal[2]), D_(Sg, FileVal[3]), D_(Sg, tOffset), D_(Sg, MeshBumpScale2),
    D_(Sg, xyScale), D_(Sg, MeshBumpScale1), I_(Sg, MeshBumpOn), I_(Sg, UseElev),
    I_(Sg, UseSlope), I_(Sg, UseCamber), I_(Sg, InterpType), I_(Sg, Reversed), I_(Sg, DataKind),
    I_(Sg, ChannelMask), X_(SK_Count), X_(SK_Array)};
using Zp = tRoadZProfileParam;
// Shared by the elevation, slope and camber profiles. Their nodes have no field in this table:
// slots 2 and 3 are filled from the node list of the road.
constexpr tSlot ZProfileSlots[] = {I_(Zp, HeightMode), D_(Zp, Smoothing), X_(SK_Count), X_(SK_Array)};
using N1 = tRoadNode1DParam;
// This order is also that of one node sub-record in a profile's array, as roadNodeToParTxt writes
// it. Slots 0 and 1 are the node's id and reference object, which are set by hand and never go
// into this parameter record.
constexpr tSlot Node1DSlots[] = {X_(SK_Keep),  X_(SK_Keep),  D_(N1, s),
                             D_(N1, Value), D_(N1, Slope), D_(N1, c),
                             D_(N1, d),     I_(N1, sRefKind), I_(N1, Interp)};
using N2 = tRoadNode2DParam;
constexpr tSlot Node2DSlots[] = {X_(SK_Keep), X_(SK_Keep), D_(N2, Position), D_(N2, x), D_(N2, y)};
using Pn = tRoadPathNodeParam;
constexpr tSlot PathNodeSlots[] = {D_(Pn, s), D_(Pn, t), D_(Pn, Slope), I_(Pn, sRefKind),
                               I_(Pn, RefObj)};
constexpr tSlot LaneSectionSlots[] = {D_(tRoadLaneSectionParam, s)};
using Ln = tRoadLaneParam;
constexpr tSlot LaneSlots[] = {D_(Ln, Width[0]), D_(Ln, Width[1]), I_(Ln, WidthKind), I_(Ln, Type),
                           I_(Ln, Attr[0]),  I_(Ln, Attr[1]),  I_(Ln, Attr[2]),  X_(SK_Count),
                           X_(SK_Array)};
// A lateral offset consists of its nodes alone, so its record is just a count and an array.
constexpr tSlot LatOffsetSlots[] = {X_(SK_Count), X_(SK_Array)};

using Bb = tRoadBeamParam;
// Serves both OT_BumpBeam and OT_BumpCone, so a change here alters the text records of both.
constexpr tSlot BeamSlots[] = {D_(Bb, s),        D_(Bb, t),        I_(Bb, sRef),     I_(Bb, tRef),
                           D_(Bb, angle),    D_(Bb, height),   D_(Bb, shape[0]), D_(Bb, shape[1]),
                           D_(Bb, shape[2]), D_(Bb, shape[3]), D_(Bb, friction), D_(Bb, texLenU),
                           D_(Bb, texLenV),  S_(Bb, material), R_(Bb, options),  I_(Bb, angleMode)};
using Bf = tRoadFrictionParam;
constexpr tSlot FrictionSlots[] = {D_(Bf, sStart),    D_(Bf, sEnd),     D_(Bf, t),
                               I_(Bf, sRefStart), I_(Bf, sRefEnd),  I_(Bf, tRef),
                               D_(Bf, angle),     D_(Bf, friction), D_(Bf, width),
                               D_(Bf, texLenU),   D_(Bf, texLenV),  S_(Bf, material),
                               R_(Bf, options),   I_(Bf, angleMode)};
using Bw = tRoadWaveParam;
constexpr tSlot WaveSlots[] = {D_(Bw, sStart),     D_(Bw, sEnd),       D_(Bw, t),
                           I_(Bw, sRefStart),  I_(Bw, sRefEnd),    I_(Bw, tRef),
                           D_(Bw, angle),      D_(Bw, height),     D_(Bw, width),
                           D_(Bw, waveLength), D_(Bw, friction),   D_(Bw, ramp[0]),
                           D_(Bw, ramp[1]),    D_(Bw, latRamp[0]), D_(Bw, latRamp[1]),
                           R_(Bw, options)};
using Bm = tRoadMeshParam;
// The grid code uses slots 24 to 28 by number: the two counts, the two axes and the elevations. It
// also reads the file name from the parameter record to decide whether there is a grid at all.
constexpr tSlot MeshSlots[] = {
    D_(Bm, s),        D_(Bm, t),        I_(Bm, sRef),      I_(Bm, tRef),      D_(Bm, angle),
    S_(Bm, fname),    D_(Bm, ramp[0]),  D_(Bm, ramp[1]),   D_(Bm, ramp[2]),   D_(Bm, ramp[3]),
    I_(Bm, mode),     I_(Bm, useElev),  I_(Bm, useSlope),  I_(Bm, useCamber), D_(Bm, zScale),
    D_(Bm, uScale),   D_(Bm, vScale),   I_(Bm, interp),    D_(Bm, friction),  D_(Bm, texLenU),
    D_(Bm, texLenV),  S_(Bm, material), R_(Bm, options),   I_(Bm, angleMode), X_(SK_Count),
    X_(SK_Count),     X_(SK_Array),     X_(SK_Array),      X_(SK_Array)};
using Bl = tRoadLatProfileParam;
// One count in slot 16 sizes two arrays, slots 17 and 18, so both have the same number of
// elements.
constexpr tSlot LatProfileSlots[] = {
    D_(Bl, sStart),     D_(Bl, sEnd),       D_(Bl, t),           I_(Bl, sRefStart),
    I_(Bl, sRefEnd),    I_(Bl, side),       I_(Bl, rightSide),   I_(Bl, interp),
    D_(Bl, rampLen[0]), D_(Bl, rampLen[1]), I_(Bl, rampType[0]), I_(Bl, rampType[1]),
    D_(Bl, extra),      D_(Bl, texLen),     S_(Bl, material),    R_(Bl, options),
    X_(SK_Count),       X_(SK_Array),       X_(SK_Array)};

using Ms = tRoadMarkerParamDrvSpeed;
constexpr tSlot MkSpeedSlots[] = {D_(Ms, s),    D_(Ms, sEnd),     D_(Ms, t),    I_(Ms, sRef),
                              I_(Ms, sEndRef), I_(Ms, tRef), I_(Ms, dirValid), D_(Ms, speed),
                              S_(Ms, unit), R_(Ms, options)};
using Mt = tRoadMarkerParamDrvStop;
constexpr tSlot MkStopSlots[] = {D_(Mt, s),        D_(Mt, t),        I_(Mt, sRef),
                             I_(Mt, tRef),     I_(Mt, dirValid), I_(Mt, stopMode),
                             I_(Mt, ctrlId),   D_(Mt, stopTime), R_(Mt, options)};
using Mp = tRoadMarkerParamDrvPylon;
constexpr tSlot MkPylonSlots[] = {D_(Mp, s),        D_(Mp, t),     I_(Mp, sRef), I_(Mp, tRef),
                              I_(Mp, dirValid), D_(Mp, width), R_(Mp, options)};
using Mc = tRoadMarkerParamDrivManCmd;
// Serves both OT_MarkerDrivManCmd and OT_MarkerDrivManJump.
constexpr tSlot MkCmdSlots[] = {D_(Mc, s), I_(Mc, sRef), I_(Mc, dirValid), S_(Mc, cmd),
                            R_(Mc, options)};
using Mg = tRoadMarkerParamDrivManTrigger;
constexpr tSlot MkTriggerSlots[] = {D_(Mg, s),      I_(Mg, sRef),   I_(Mg, dirValid),
                                I_(Mg, value1), I_(Mg, value0), R_(Mg, options)};
using Mw = tRoadMarkerParamEnvWind;
constexpr tSlot MkWindSlots[] = {D_(Mw, s),     D_(Mw, sEnd),  I_(Mw, sRef), I_(Mw, sEndRef),
                             I_(Mw, dirValid), D_(Mw, speed), D_(Mw, angle), S_(Mw, unit),
                             R_(Mw, options)};
using Mu = tRoadMarkerParamUser;
// Slot 9 holds all values of the marker in one text. It has no field offset, because the values
// are parsed with the help of typeName in slot 8.
constexpr tSlot MkUserSlots[] = {D_(Mu, s),      D_(Mu, sEnd),     D_(Mu, t),      I_(Mu, sRef),
                             I_(Mu, sEndRef), I_(Mu, tRef),    I_(Mu, dirValid), I_(Mu, active),
                             S_(Mu, typeName), X_(SK_Values)};

using Mo = tRoadMountParam;
constexpr tSlot MountSlots[] = {D_(Mo, s),       D_(Mo, t),    D_(Mo, armLength), D_(Mo, height),
                            D_(Mo, roll),    D_(Mo, pitch), D_(Mo, heading),  I_(Mo, sRef),
                            I_(Mo, tRef),    I_(Mo, kind)};
using Ts = tRoadTrfSignParam;
// signDashSlot names slots 6, 8, 12 and 14 by number, the type and style texts of the two
// supplementary signs. Moving an entry here needs the same change there.
constexpr tSlot SignSlots[] = {
    S_(Ts, type),        S_(Ts, value),        S_(Ts, style),        I_(Ts, flag),
    D_(Ts, width),       D_(Ts, height),       S_(Ts, suppl1Type),   S_(Ts, suppl1Value),
    S_(Ts, suppl1Style), I_(Ts, suppl1Flag),   D_(Ts, suppl1Width),  D_(Ts, suppl1Height),
    S_(Ts, suppl2Type),  S_(Ts, suppl2Value),  S_(Ts, suppl2Style),  I_(Ts, suppl2Flag),
    D_(Ts, suppl2Width), D_(Ts, suppl2Height), I_(Ts, direction),    I_(Ts, laneRef),
    I_(Ts, attr),        D_(Ts, slotHeight),   D_(Ts, slotLateral),  D_(Ts, slotForward),
    D_(Ts, slotRoll),    D_(Ts, slotPitch),    D_(Ts, slotYaw),      D_(Ts, slotWidth),
    D_(Ts, slotHeight2), R_(Ts, options)};
using Tl = tRoadTrfLightParam;
constexpr tSlot LightSlots[] = {I_(Tl, ctrlId),     I_(Tl, type),        I_(Tl, laneRef),
                            I_(Tl, direction),  D_(Tl, slotHeight),  D_(Tl, slotLateral),
                            D_(Tl, slotForward), D_(Tl, slotRoll),   D_(Tl, slotPitch),
                            D_(Tl, slotYaw)};
using Tb = tRoadTrfBarrierParam;
// Slots 24 and 25 hold the count and the points, two values a point: a count of 5 goes with 10
// texts.
constexpr tSlot BarrierSlots[] = {
    D_(Tb, sStart),      D_(Tb, sEnd),        D_(Tb, t),          D_(Tb, width),
    D_(Tb, height),      D_(Tb, spacing),     S_(Tb, text),       I_(Tb, sRefStart),
    I_(Tb, sRefEnd),     I_(Tb, tRef),        I_(Tb, kind),       I_(Tb, postKind),
    I_(Tb, mode),        I_(Tb, opt1),        I_(Tb, opt2),       I_(Tb, opt3),
    I_(Tb, opt4),        I_(Tb, opt5),        S_(Tb, railMaterial), D_(Tb, railScaleU),
    D_(Tb, railScaleV),  S_(Tb, postMaterial), D_(Tb, postScaleU), D_(Tb, postScaleV),
    X_(SK_Count),        X_(SK_Array)};
using Rm = tRoadMarkingParam;
constexpr tSlot MarkingSlots[] = {
    D_(Rm, sStart),    D_(Rm, sEnd),    D_(Rm, t),       D_(Rm, width),   D_(Rm, dim2),
    D_(Rm, patternLength1), D_(Rm, patternLength2), S_(Rm, text), I_(Rm, sRefStart),
    I_(Rm, sRefEnd),   I_(Rm, tRef),    I_(Rm, lineType), I_(Rm, mode),   I_(Rm, opt1),
    I_(Rm, opt2),      I_(Rm, opt3),    S_(Rm, material), D_(Rm, scaleU), D_(Rm, scaleV),
    X_(SK_Count),      X_(SK_Array)};
using Rp = tRoadPaintingParam;
constexpr tSlot PaintingSlots[] = {D_(Rp, s),      D_(Rp, t),    D_(Rp, heading), D_(Rp, length),
                               D_(Rp, width),  I_(Rp, sRef), I_(Rp, tRef),    S_(Rp, texture),
                               R_(Rp, options)};
using Gp = tRoadGuidePostParam;
constexpr tSlot GuidePostSlots[] = {D_(Gp, sStart),    D_(Gp, sEnd),    D_(Gp, t),
                                D_(Gp, spacing),   I_(Gp, sRefStart), I_(Gp, sRefEnd),
                                I_(Gp, laneRef),   R_(Gp, options)};
using Br = tRoadBridgeParam;
// The three enum options use two different word lists: SK_N1 for opt1 and SK_N2 for both opt2 and
// opt3.
constexpr tSlot BridgeSlots[] = {D_(Br, sStart),     D_(Br, sEnd),       D_(Br, marginLeft),
                             D_(Br, marginRight), D_(Br, extra),     D_(Br, skewStart),
                             D_(Br, skewEnd),    I_(Br, sRefStart),  I_(Br, sRefEnd),
                             F_(SK_N1, Br, opt1), F_(SK_N2, Br, opt2), F_(SK_N2, Br, opt3),
                             S_(Br, texture)};
using Tu = tRoadTunnelParam;
constexpr tSlot TunnelSlots[] = {D_(Tu, sStart),    D_(Tu, sEnd),      I_(Tu, sRefStart),
                             I_(Tu, sRefEnd),   D_(Tu, skewStart), D_(Tu, skewEnd),
                             F_(SK_N3, Tu, opt1), D_(Tu, marginLeft), D_(Tu, marginRight),
                             D_(Tu, extra),     S_(Tu, texture)};
using Ct = tRoadTrfLightCtrlParam;
constexpr tSlot ControlSlots[] = {S_(Ct, name),          I_(Ct, initState),     D_(Ct, phaseTimes[0]),
                              D_(Ct, phaseTimes[1]), D_(Ct, phaseTimes[2]), D_(Ct, phaseTimes[3]),
                              D_(Ct, phaseTimes[4]), S_(Ct, startCond)};
using Tr = tRoadTreeStripParam;
constexpr tSlot TreeStripSlots[] = {D_(Tr, sStart),   D_(Tr, sEnd),      D_(Tr, t),
                                D_(Tr, spacing),  D_(Tr, spread),    D_(Tr, width),
                                D_(Tr, height),   D_(Tr, widthVar),  D_(Tr, heightVar),
                                I_(Tr, sRefStart), I_(Tr, sRefEnd),  I_(Tr, laneRef),
                                R_(Tr, model)};
using Sp = tRoadSignPlateParam;
constexpr tSlot SignPlateSlots[] = {D_(Sp, s),      D_(Sp, t),      D_(Sp, heading), D_(Sp, dim[0]),
                                D_(Sp, dim[1]), D_(Sp, dim[2]), D_(Sp, dim[3]),  I_(Sp, sRef),
                                I_(Sp, tRef),   S_(Sp, texture), R_(Sp, options)};
using Go = tRoadGeoObjParam;
constexpr tSlot GeometrySlots[] = {
    D_(Go, sStart),        D_(Go, sEnd),          D_(Go, t),             D_(Go, spacing),
    D_(Go, value5),        D_(Go, scaleX),        D_(Go, scaleY),        D_(Go, scaleZ),
    D_(Go, zOffset),       D_(Go, roll),          D_(Go, pitch),         D_(Go, heading),
    D_(Go, value13),       D_(Go, SensorBBox[0]), D_(Go, SensorBBox[1]), D_(Go, SensorBBox[2]),
    D_(Go, SensorBBox[3]), D_(Go, SensorBBox[4]), D_(Go, SensorBBox[5]), I_(Go, sRefStart),
    I_(Go, sRefEnd),       I_(Go, laneRef),       I_(Go, followTerrain), S_(Go, file),
    R_(Go, options)};
/* The surface record keeps no values array: its count and values slots convert to nothing. */
using Su = tRoadSurfaceParam;
constexpr tSlot SurfaceSlots[] = {D_(Su, sStart),   D_(Su, sEnd),     D_(Su, t),      I_(Su, sRefStart),
                              I_(Su, sRefEnd),  I_(Su, tRef),     D_(Su, heading), D_(Su, width1),
                              D_(Su, width2),   R_(Su, texture),  I_(Su, relative), I_(Su, kind),
                              X_(SK_Unused),    X_(SK_Unused)};

using Lp = tRoadLanePathParam;
constexpr tSlot LanePathSlots[] = {D_(Lp, Param[0]), D_(Lp, Param[1]), D_(Lp, Param[2]),
                               D_(Lp, Threshold)};
using Up = tRoadUserPathParam;
constexpr tSlot UserPathSlots[] = {D_(Up, Param0), D_(Up, StartWidth), D_(Up, EndWidth), I_(Up, Dir),
                               I_(Up, Spare)};
using Cp = tRoadConPathParam;
constexpr tSlot ConPathSlots[] = {D_(Cp, StartOffset), D_(Cp, EndOffset), D_(Cp, Param0),
                              D_(Cp, StartWidth),  D_(Cp, EndWidth),  I_(Cp, StartRef),
                              I_(Cp, EndRef),      I_(Cp, StartPath), I_(Cp, EndPath),
                              I_(Cp, AttrBits)};

#undef F_
#undef D_
#undef I_
#undef S_
#undef R_
#undef X_

// Signed, because -1 marks a sub-array without a field in the parameter record; a real offset must
// therefore stay below 32768.
constexpr int16_t off(size_t o) { return static_cast<int16_t>(o); }

// The number of slots is taken from the size of the table, so the two can't drift apart.
#define ROW(type, slots, ...) \
    tLayout{type, static_cast<int>(sizeof(slots) / sizeof(tSlot)), slots, __VA_ARGS__}
// A node list with its count in slot c and its texts in slot c + 1. Both offsets are -1, since the
// nodes pass through a list of their own and not through the parameter record.
#define NODES(c) tSub{c, c + 1, ROAD_NODE_PARTXT_N, SUB_Nodes, -1, -1}

// A sub-array is described by count slot, array slot, texts for each counted element, kind, and
// the offsets of the count and pointer fields. For a segment {29, 30, 3, ...} a count text "4" in
// slot 29 means 12 texts in slot 30. The position of a row is also its index into the masks below.
constexpr tLayout Layouts[] = {
    ROW(OT_Junction, JunctionSlots, 0, {}),
    ROW(OT_JunctionArm, ArmSlots, 0, {}),
    ROW(OT_Link, LinkSlots, 0, {}),
    ROW(OT_RefLine, RefLineSlots, 0, {}),
    ROW(OT_Segment, SegSlots, 1,
        {tSub{29, 30, 3, SUB_Strings, off(offsetof(Sg, nPoints)), off(offsetof(Sg, Points))}}),
    ROW(OT_ElevProfile, ZProfileSlots, 1, {NODES(2)}),
    ROW(OT_SlopeProfile, ZProfileSlots, 1, {NODES(2)}),
    ROW(OT_CamberProfile, ZProfileSlots, 1, {NODES(2)}),
    ROW(OT_Node1D, Node1DSlots, 0, {}),
    ROW(OT_Node2D, Node2DSlots, 0, {}),
    ROW(OT_UserPathNode, PathNodeSlots, 0, {}),
    ROW(OT_LaneSection, LaneSectionSlots, 0, {}),
    ROW(OT_Lane, LaneSlots, 1, {NODES(7)}),
    ROW(OT_LatOffset, LatOffsetSlots, 1, {NODES(0)}),
    ROW(OT_BumpBeam, BeamSlots, 0, {}),
    ROW(OT_BumpCone, BeamSlots, 0, {}),
    ROW(OT_BumpFriction, FrictionSlots, 0, {}),
    ROW(OT_BumpMesh, MeshSlots, 3,
        {tSub{24, 26, 1, SUB_AxisU, -1, -1}, tSub{25, 27, 1, SUB_AxisV, -1, -1},
         tSub{24, 28, 1, SUB_Grid, -1, -1}}),
    ROW(OT_BumpLatProfile, LatProfileSlots, 2,
        {tSub{16, 17, 1, SUB_Strings, off(offsetof(Bl, n)), off(offsetof(Bl, values))},
         tSub{16, 18, 1, SUB_Strings, off(offsetof(Bl, n)), off(offsetof(Bl, dt))}}),
    ROW(OT_BumpWave, WaveSlots, 0, {}),
    ROW(OT_MarkerDrvSpeed, MkSpeedSlots, 0, {}),
    ROW(OT_MarkerDrvStop, MkStopSlots, 0, {}),
    ROW(OT_MarkerDrvPylon, MkPylonSlots, 0, {}),
    ROW(OT_MarkerDrivManCmd, MkCmdSlots, 0, {}),
    ROW(OT_MarkerDrivManJump, MkCmdSlots, 0, {}),
    ROW(OT_MarkerDrivManTrigger, MkTriggerSlots, 0, {}),
    ROW(OT_MarkerEnvWind, MkWindSlots, 0, {}),
    ROW(OT_MarkerUser, MkUserSlots, 0, {}),
    ROW(OT_Mount, MountSlots, 0, {}),
    ROW(OT_TrfSign, SignSlots, 0, {}),
    ROW(OT_TrfLight, LightSlots, 0, {}),
    ROW(OT_TrfBarrier, BarrierSlots, 1,
        {tSub{24, 25, 2, SUB_Strings, off(offsetof(Tb, nPoints)), off(offsetof(Tb, points))}}),
    ROW(OT_RoadMarking, MarkingSlots, 1,
        {tSub{19, 20, 2, SUB_Strings, off(offsetof(Rm, nPoints)), off(offsetof(Rm, points))}}),
    ROW(OT_RoadPainting, PaintingSlots, 0, {}),
    ROW(OT_GuidePost, GuidePostSlots, 0, {}),
    ROW(OT_Bridge, BridgeSlots, 0, {}),
    ROW(OT_Tunnel, TunnelSlots, 0, {}),
    ROW(OT_Control, ControlSlots, 0, {}),
    ROW(OT_TreeStrip, TreeStripSlots, 0, {}),
    ROW(OT_SignPlate, SignPlateSlots, 0, {}),
    ROW(OT_Geometry, GeometrySlots, 0, {}),
    ROW(OT_RoadSurface, SurfaceSlots, 1, {tSub{12, 13, 1, SUB_Strings, -1, -1}}),
    ROW(OT_LanePath, LanePathSlots, 0, {}),
    ROW(OT_UserPath, UserPathSlots, 0, {}),
    ROW(OT_ConPath, ConPathSlots, 0, {}),
};
#undef ROW
#undef NODES

} // namespace

namespace {

/* The layouts by type, each with the slots its sub-arrays use, found by the compiler: every
 * conversion, copy and clear of a record asks for its layout, and the copies and clears for
 * every slot whether it is an array or a count (a table made on the first question cost each
 * question its check). */
constexpr int MostType = [] {
    // The largest type number sizes the ByType table, so a new row with a higher type needs no
    // other change.
    int most = 0;
    for (const tLayout& l : Layouts)
        most = std::max(most, l.Type);
    return most;
}();
constexpr size_t NLayouts = std::size(Layouts);

// ByType is indexed by the type number and the masks by the row in Layouts; rowOf leads from a
// layout to its row. Types that share a slot table still have masks of their own.
struct tLayoutIndex {
    std::array<const tLayout*, MostType + 1> ByType{};
    std::array<uint32_t, NLayouts> ArrMask{};     /* per layout of Layouts: bit k for an array slot k */
    std::array<uint32_t, NLayouts> CountMask{};   /* bit k for a count slot (a grid also reads slot 25) */
    std::array<uint32_t, NLayouts> NumMask{};     /* bit k for a slot of a number (counts too) */
    std::array<uint32_t, NLayouts> NameMask{};    /* bit k for a scalar slot that may keep a name */
    std::array<uint32_t, NLayouts> FieldMask{};   /* bit k for a slot converted into a field of its own */
};

constexpr tLayoutIndex makeLayoutIndex()
{
    tLayoutIndex x;
    // The rows are walked from last to first, so if a type stood in two rows the earlier one would
    // be written last and win.
    for (size_t r = NLayouts; r-- > 0;)
        x.ByType[static_cast<size_t>(Layouts[r].Type)] = &Layouts[r];   /* the first row of a type */
    for (size_t r = 0; r < NLayouts; ++r) {
        const tLayout& l = Layouts[r];
        uint32_t arr = 0, cnt = 0;
        // For a mesh this gives array bits 26, 27 and 28 and count bits 24 and 25.
        for (int i = 0; i < l.nSubs; ++i) {
            arr |= 1u << l.Subs[i].ArrSlot;
            cnt |= 1u << l.Subs[i].CountSlot;
            if (l.Subs[i].Kind == SUB_Grid)
                cnt |= 1u << 25;
        }
        uint32_t num = 0, named = 0, fields = 0;
        for (int k = 0; l.Slots != nullptr && k < l.nSlots; ++k) {
            const tSlotKind kind = l.Slots[k].Kind;
            // Enum slots are left out of the number mask, since their text may be a word.
            if (kind == SK_Dbl || kind == SK_Flt || kind == SK_Int || kind == SK_Count)
                num |= 1u << k;
            // The shift binds tighter than the &, so bit k of the combined mask is tested. For a
            // lane, with its count in slot 7 and nodes in slot 8, the name mask is 0x7F and the
            // number mask 0xFF.
            if (((arr | cnt) >> k & 1u) == 0 && kind != SK_Keep)
                named |= 1u << k;
            // Relies on the order of the kinds: those up to SK_N3 have a field that takeScalar can
            // fill. Where a new kind is put in the enum decides whether it is converted here and
            // moved in copyRecord.
            if (kind <= SK_N3)
                fields |= 1u << k;
        }
        x.ArrMask[r] = arr;
        x.CountMask[r] = cnt;
        x.NumMask[r] = num;
        x.NameMask[r] = named;
        x.FieldMask[r] = fields;
    }
    return x;
}

// Computed during compilation, so there is no start-up work and no order of initialisation to
// respect.
constexpr tLayoutIndex LayoutIndex = makeLayoutIndex();

const tLayoutIndex& layoutIndex()
{
    return LayoutIndex;
}

// l must be the entry of Layouts itself, as layoutOf returns it. The row is found from its
// address, so a copied tLayout would give a meaningless index.
size_t rowOf(const tLayout& l)
{
    return static_cast<size_t>(&l - Layouts);
}

} // namespace

static_assert(ROAD_PARTXT_MAX_SLOTS <= 32, "a slot mask holds every slot of a record");

// Negative and too large types give NULL, and so does a number within the table that has no row,
// since ByType starts out all NULL.
const tLayout* layoutOf(int type)
{
    const tLayoutIndex& x = layoutIndex();
    return type >= 0 && static_cast<size_t>(type) < x.ByType.size()
               ? x.ByType[static_cast<size_t>(type)]
               : nullptr;
}

// slot must lie in 0 to 31, as it is used as a shift count on a 32-bit mask.
bool isArraySlot(const tLayout& l, int slot)
{
    return ((layoutIndex().ArrMask[rowOf(l)] >> slot) & 1u) != 0;
}

bool isCountSlot(const tLayout& l, int slot)
{
    return ((layoutIndex().CountMask[rowOf(l)] >> slot) & 1u) != 0;
}

uint32_t numberSlots(const tLayout& l)
{
    return layoutIndex().NumMask[rowOf(l)];
}

uint32_t fieldSlots(const tLayout& l)
{
    return layoutIndex().FieldMask[rowOf(l)];
}

namespace {

// The slots where a non-NULL text in a name record is a name. Counts, arrays and the kept slots of
// a node are not among them.
uint32_t nameSlots(const tLayout& l)
{
    return layoutIndex().NameMask[rowOf(l)];
}

} // namespace

} // namespace roadpartxt

using namespace roadpartxt;

/* ---------------- The read buffer ---------------- */

namespace {

/* One buffer a thread, made on its first pooled record. A record's texts are a few hundred
 * bytes; nested readers hold a handful of records at once. The state is plain data, so that
 * reaching it costs no initialisation check; the buffer's owner is touched only to make it. */
struct tTextPool {
    // Used is the offset of the first free byte. Owner is the one record that may take texts from
    // the buffer at present; other records get theirs from malloc.
    static constexpr size_t Size = ROAD_POOL_BYTES;
    size_t Used;
    const tRoadParTxt* Owner;
};

// Being thread-local and without an initialiser, it starts as zero: nothing used and no owner.
// PoolBuffer releases the memory when the thread ends.
thread_local tTextPool Pool;
thread_local std::unique_ptr<char[]> PoolBuffer;

} // namespace

// The same address as PoolBuffer holds, as a bare pointer that can be read without a check for
// initialisation.
thread_local constinit char* roadPoolBuf = nullptr;

// Starts a scope in which owner takes its texts from the buffer. The former fill level and owner
// are saved in the scope, so that scopes can nest; each one must be ended with roadPoolClose on
// the same thread.
void roadPoolOpen(tRoadPoolScope* scope, const tRoadParTxt* owner)
{
    tTextPool& p = Pool;
    if (roadPoolBuf == nullptr) {
        // The nothrow form yields NULL when memory is short. roadPoolBuf then stays NULL, and the
        // next open tries again.
        PoolBuffer.reset(new (std::nothrow) char[tTextPool::Size]);
        roadPoolBuf = PoolBuffer.get();
    }
    scope->Mark = p.Used;
    scope->Outer = p.Owner;
    /* Without a buffer nothing is given from it: every text is malloc'ed. */
    p.Owner = roadPoolBuf != nullptr ? owner : nullptr;
}

// Drops the texts taken since the scope was opened but leaves it open, so a reader can use the
// same space for its next record. While an inner scope is open nothing happens, as the rewind
// would take away the inner record's texts. Pointers to the dropped texts must not be used again.
void roadPoolRelease(const tRoadPoolScope* scope, const tRoadParTxt* owner)
{
    tTextPool& p = Pool;
    if (p.Owner == owner)
        p.Used = scope->Mark;
}

void roadPoolClose(const tRoadPoolScope* scope, const tRoadParTxt* owner)
{
    tTextPool& p = Pool;
    /* Scopes close in the order they opened: the records are locals of nested readers. */
    assert(p.Owner == owner || p.Owner == nullptr);
    (void)owner;
    // If the outer record had filled 300 bytes and the inner one went on to 450, the level returns
    // to 300 and the outer record is the owner again, with its own texts intact. The texts of the
    // closing record end here.
    p.Used = scope->Mark;
    p.Owner = scope->Outer;
}

namespace {

/* n bytes from src to dst: a reader's tokens are mostly a few characters, copied here by two
 * overlapping moves of a fixed size instead of a call. */
inline void copyShort(char* dst, const char* src, size_t n)
{
    // n is unsigned, so n = 0 wraps to the largest value and fails this test along with the
    // lengths from 4 up. For n = 1 the three writes all hit byte 0, for n = 2 byte 1 is written
    // twice.
    if (n - 1 < 3) {   /* 1 to 3: the first, middle and last byte */
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    } else if (n >= 4 && n < 8) {
        // For n = 6 the moves cover bytes 0 to 3 and 2 to 5. The overlap is harmless, as both
        // write the same source bytes.
        memcpy(dst, src, 4);
        memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 8 && n <= 16) {
        // The same with 8 bytes: n = 11 is covered by bytes 0 to 7 and 3 to 10.
        memcpy(dst, src, 8);
        memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n != 0) {
        memcpy(dst, src, n);
    }
}

} // namespace

// Copies n characters and adds the terminator; text itself needs none. The result lies in the
// buffer or comes from malloc, so it has to be released with roadTextFree and not with a bare
// free, as the clearing functions here do. NULL means that malloc failed.
char* roadPoolText(const tRoadParTxt* owner, const char* text, size_t n)
{
    tTextPool& p = Pool;
    char* t = nullptr;
    // The strict < keeps one byte for the terminator: with 10 bytes left, n = 9 still fits and n =
    // 10 goes to malloc. An owner that matches also means that there is a buffer, as roadPoolOpen
    // sets none without it.
    if (owner != nullptr && owner == p.Owner && n < tTextPool::Size - p.Used) {
        t = roadPoolBuf + p.Used;
        p.Used += n + 1;
    } else {
        t = static_cast<char*>(malloc(n + 1));
        if (t == nullptr)
            return nullptr;
    }
    copyShort(t, text, n);
    t[n] = '\0';
    return t;
}

// Copies text up to the first character whose charClass entry is not zero, and points *end at that
// character, not behind it. The scan has no length limit, so the text must contain such a
// character; for a plain string the entry of '\0' must be set.
char* roadPoolTextUntil(const tRoadParTxt* owner, const char* text, const uint8_t* charClass,
                        const char** end)
{
    const auto stops = [charClass](char c) { return charClass[static_cast<unsigned char>(c)] != 0; };
    tTextPool& p = Pool;
    if (owner != nullptr && owner == p.Owner) {
        /* Copied while read; a text that leaves no room for its terminator is made below. */
        char* t = roadPoolBuf + p.Used;
        // The loop may fill all the room that is left, but the text is kept only when a byte
        // remains for the terminator. Otherwise Used is unchanged, and what was written lies in
        // space that still counts as free.
        const size_t room = tTextPool::Size - p.Used;
        size_t n = 0;
        for (; n < room && !stops(text[n]); ++n)
            t[n] = text[n];
        if (n < room) {
            t[n] = '\0';
            p.Used += n + 1;
            *end = text + n;
            return t;
        }
    }
    // Measures again from the start. After a text that overran the buffer, n is no less than the
    // room left, so roadPoolText goes to malloc.
    size_t n = 0;
    while (!stops(text[n]))
        ++n;
    *end = text + n;
    return roadPoolText(owner, text, n);
}

namespace {

char* dupOrNull(const char* s)
{
    return s != nullptr ? strdup(s) : nullptr;
}

/* A copy of s for the record `pool` when it is given (roadPoolText), else malloc'ed. */
char* copyText(const tRoadParTxt* pool, const char* s)
{
    if (s == nullptr)
        return nullptr;
    return pool != nullptr ? roadPoolText(pool, s, strlen(s)) : strdup(s);
}

/* Number of strings in a sub-array for a count; -1 when there is none. */
int subLen(const tSub& sub, int count, int countV)
{
    // For a count of 4 with 3 texts each this gives 12, for an axis with a count of 3 it gives 4.
    // For a grid it is the number of rows; the length of a row is countV.
    switch (sub.Kind) {
    case SUB_Strings:
    case SUB_Nodes: return count > 0 ? count * sub.Per : -1;
    case SUB_AxisU:
    case SUB_AxisV: return count > 0 ? count + 1 : -1;
    case SUB_Grid: return count > 0 && countV > 0 ? count : -1;   /* rows */
    }
    return -1;
}

// Gives the count that applies to a sub-array and, for the V axis and the grid, the V count as
// well. If either is over the limit the answer is 0, which subLen turns into "no array".
int subCount(const tRoadParTxt* p, const tSub& sub, int* countV)
{
    int n = roadParTxtSlotCount(p, sub.CountSlot);
    *countV = 0;
    if (sub.Kind == SUB_AxisV || sub.Kind == SUB_Grid)
        *countV = roadParTxtSlotCount(p, 25);
    if (sub.Kind == SUB_AxisV)
        n = *countV;
    return n > MaxElems || *countV > MaxElems ? 0 : n;
}

/* Copies a sub-array; strings deep unless `share`, made for `pool` when it is given. */
void copySub(const tRoadParTxt* src, tRoadParTxt* dst, const tSub& sub, bool share,
             const tRoadParTxt* pool)
{
    int nv = 0;
    const int n = subCount(src, sub, &nv);
    const int len = subLen(sub, n, nv);
    // A missing array or a failed allocation isn't reported: the slot in dst keeps the NULL that
    // copyRecord put there.
    if (len <= 0 || src[sub.ArrSlot].Arr == nullptr)
        return;
    if (sub.Kind == SUB_Grid) {
        /* Only with both axes present, as a grid without its axes means nothing. */
        if (src[26].Arr == nullptr || src[27].Arr == nullptr)
            return;
        auto** rows = static_cast<char***>(calloc(static_cast<size_t>(n), sizeof(char**)));
        if (rows == nullptr)
            return;
        for (int r = 0; r < n; ++r) {
            // A missing row stays NULL in the copy, and so does a row that can't be allocated.
            if (src[28].Rows[r] == nullptr)
                continue;
            rows[r] = static_cast<char**>(calloc(static_cast<size_t>(nv), sizeof(char*)));
            for (int c = 0; rows[r] != nullptr && c < nv; ++c)
                rows[r][c] = copyText(pool, src[28].Rows[r][c]);
        }
        dst[28].Rows = rows;
        return;
    }
    auto** arr = static_cast<char**>(calloc(static_cast<size_t>(len), sizeof(char*)));
    if (arr == nullptr)
        return;
    // Nodes are copied deep even when `share` is set, as the grid is above. A shared copy thus
    // borrows src's scalar texts and its other array strings, but has node and grid texts of its
    // own.
    const bool deep = !share || sub.Kind == SUB_Nodes;
    for (int i = 0; i < len; ++i)
        arr[i] = deep ? copyText(pool, src[sub.ArrSlot].Arr[i]) : src[sub.ArrSlot].Arr[i];
    dst[sub.ArrSlot].Arr = arr;
}

/* A mesh record copies its arrays only when both counts are positive. */
bool meshArraysWanted(const tRoadParTxt* p, const tLayout& l)
{
    return l.Type != OT_BumpMesh ||
           (roadParTxtSlotCount(p, 24) > 0 && roadParTxtSlotCount(p, 25) > 0);
}

enum class tCopy { Deep, Share, Move };

/* Move: the texts the conversion takes (numbers, strings) change hands and src's slots are left
 * NULL; the others stay long after as names are copied, so that they lie together, the counts
 * stay in src too, as they size the arrays src still owns, and the arrays are copied deep. */
int copyRecord(tRoadParTxt* src, tRoadParTxt* dst, int type, tCopy how,
               const tRoadParTxt* pool = nullptr)
{
    // dst is overwritten and nothing in it is freed, so it must be empty or uninitialised on
    // entry. -1 means an unknown type or a NULL record.
    const tLayout* l = layoutOf(type);
    if (l == nullptr || src == nullptr || dst == nullptr)
        return -1;
    const bool share = how == tCopy::Share;
    for (int k = 0; k < l->nSlots; ++k) {
        if (isArraySlot(*l, k)) {
            dst[k].Text = nullptr;
        } else if (how == tCopy::Move && l->Slots[k].Kind <= SK_N3 && !isCountSlot(*l, k) &&
                   !roadPoolHolds(src[k].Text)) {
            // Reached only for a text that is not in the read buffer. A pooled text can't change
            // hands, because its bytes are used again once the scope is rewound; such a text is
            // copied in the branch below and src keeps its own.
            dst[k].Text = src[k].Text;
            src[k].Text = nullptr;
        } else {
            dst[k].Text = share ? src[k].Text : copyText(pool, src[k].Text);
        }
    }
    // A mesh without two positive counts still copies with success; its array slots are NULL in
    // dst.
    if (!meshArraysWanted(src, *l))
        return 0;
    for (int i = 0; i < l->nSubs; ++i)
        copySub(src, dst, l->Subs[i], share, pool);
    return 0;
}

} // namespace

// Reads a count from its text. Missing, unreadable, zero and negative counts all give 0; one over
// the limit gives MaxElems + 1, so that callers can tell "too many" from "none" and compare with n
// > MaxElems.
int roadParTxtSlotCount(const tRoadParTxt* parTxt, int slot)
{
    if (parTxt == nullptr || parTxt[slot].Text == nullptr)
        return 0;
    const char* s = parTxt[slot].Text;
    while (*s == ' ' || *s == '\t')
        ++s;
    /* A count is mostly a few plain digits: strtol's value, summed here; a sign, a blank or a
     * longer number go through strtol itself. */
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    long v = 0;
    int k = 0;
    // Nine digits reach at most 999999999, which fits a 32-bit long. " 12" gives 12, and "12 x"
    // does too, since the sum stops at the first character that isn't a digit, as strtol would.
    for (; k < 9 && digit(s[k]); ++k)
        v = 10 * v + (s[k] - '0');
    // Taken with no digit at the start, as in "-3" or "+7", or with a tenth digit following, as in
    // "1234567890".
    if (k == 0 || digit(s[k])) {
        char* end = nullptr;
        v = strtol(s, &end, 10);
        if (end == s)
            return 0;
    }
    if (v <= 0)
        return 0;
    return v > MaxElems ? MaxElems + 1 : static_cast<int>(v);
}

// These types have no row in Layouts and yet are valid: roadParTxtNew answers them with success
// and no record, where an unknown type gives an error.
int roadParTxtIsEmptyType(int type)
{
    switch (type) {
    case OT_ARP:
    case OT_ConTrajList:
    case OT_Route:
    case OT_DrvPath:
    case OT_Area:
    case OT_Polygon: return 1;
    default: return 0;
    }
}

int roadParTxtCount(int type)
{
    const tLayout* l = layoutOf(type);
    return l != nullptr ? l->nSlots : -1;
}

// The slots start as NULL, which is the empty state that filling and clearing expect. On success
// *out may still be NULL, for the types of roadParTxtIsEmptyType, so both results have to be
// looked at.
int roadParTxtNew(int type, tRoadParTxt** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    const tLayout* l = layoutOf(type);
    if (l == nullptr)
        return roadParTxtIsEmptyType(type) ? 0 : -1;
    *out = static_cast<tRoadParTxt*>(calloc(static_cast<size_t>(l->nSlots), sizeof(tRoadParTxt)));
    return *out != nullptr ? 0 : -1;
}

int roadParTxtDup(const tRoadParTxt* src, tRoadParTxt* dst, int type)
{
    /* Deep and Share only read src. */
    return copyRecord(const_cast<tRoadParTxt*>(src), dst, type, tCopy::Deep);
}

// dst itself is the owner for the buffer, so a scope must have been opened for dst beforehand;
// without one the texts are simply malloc'ed.
int roadParTxtDupPooled(const tRoadParTxt* src, tRoadParTxt* dst, int type)
{
    return copyRecord(const_cast<tRoadParTxt*>(src), dst, type, tCopy::Deep, dst);
}

// src stays a valid record afterwards, with its counts and arrays in place, and still has to be
// cleared by its owner.
int roadParTxtMove(tRoadParTxt* src, tRoadParTxt* dst, int type)
{
    return copyRecord(src, dst, type, tCopy::Move);
}

// With deep equal to 0, dst points at the texts of src, so these must outlive it and must not be
// released through both records.
int roadParTxtCopy(const tRoadParTxt* src, tRoadParTxt* dst, int type, int deep)
{
    return copyRecord(const_cast<tRoadParTxt*>(src), dst, type,
                      deep == 0 ? tCopy::Share : tCopy::Deep);
}

// Releases the strings and sets their places to NULL, so a second call finds nothing to free. The
// array of pointers remains the caller's. A negative n, subLen's sign for "no array", releases
// nothing.
void roadStrArrayFree(char** array, int n)
{
    if (array == nullptr)
        return;
    for (int i = 0; i < n; ++i) {
        roadTextFree(array[i]);
        array[i] = nullptr;
    }
}

// Both arrays must have ROAD_NODE_PARTXT_N places. What dst held is overwritten without being
// freed.
void roadNodeParTxtDup(char* const* src, char** dst)
{
    if (src == nullptr || dst == nullptr)
        return;
    for (int i = 0; i < ROAD_NODE_PARTXT_N; ++i)
        dst[i] = dupOrNull(src[i]);
}

// Empties the record but keeps the record itself, so it can be filled again. type must be the one
// it was filled with, as the layout tells which slots are arrays.
void roadParTxtClear(tRoadParTxt* parTxt, int type)
{
    const tLayout* l = layoutOf(type);
    if (parTxt == nullptr || l == nullptr)
        return;
    /* Arrays first: their sizes come from the count slots. */
    for (int i = 0; i < l->nSubs; ++i) {
        const tSub& sub = l->Subs[i];
        tRoadParTxt& slot = parTxt[sub.ArrSlot];
        if (slot.Arr == nullptr)
            continue;
        int nv = 0;
        // A grid is freed row by row with the V count as the row length, so count texts and array
        // must still agree here. Code that replaces a count has to replace its arrays too.
        const int n = subCount(parTxt, sub, &nv);
        const int len = subLen(sub, n, nv);
        if (sub.Kind == SUB_Grid) {
            for (int r = 0; r < len; ++r) {
                roadStrArrayFree(slot.Rows[r], nv);
                free(slot.Rows[r]);
            }
        } else {
            roadStrArrayFree(slot.Arr, len);
        }
        free(slot.Arr);
        slot.Arr = nullptr;
    }
    /* The array slots are empty by now, and after a conversion mostly every other slot too:
     * one look at all of them first. */
    uintptr_t any = 0;
    // ORing the pointers gives 0 exactly when all of them are NULL, which saves a test for each
    // slot in the common empty case.
    for (int k = 0; k < l->nSlots; ++k)
        any |= reinterpret_cast<uintptr_t>(parTxt[k].Text);
    if (any == 0)
        return;
    for (int k = 0; k < l->nSlots; ++k) {
        if (parTxt[k].Text != nullptr) {
            roadTextFree(parTxt[k].Text);
            parTxt[k].Text = nullptr;
        }
    }
}

bool roadParTxtHasNames(const tRoadParTxt* names, int type)
{
    const tLayout* l = layoutOf(type);
    if (names == nullptr || l == nullptr)
        return false;
    // The walk goes over the set bits from the lowest up, so slots that can't hold a name cost
    // nothing.
    for (uint32_t k = nameSlots(*l); k != 0; k &= k - 1) {
        if (names[std::countr_zero(k)].Text != nullptr)
            return true;
    }
    for (int i = 0; i < l->nSubs; ++i) {
        const tSub& sub = l->Subs[i];
        const tRoadParTxt& slot = names[sub.ArrSlot];
        if (slot.Arr == nullptr)
            continue;
        int nv = 0;
        // An array without a usable count gives -1 here, so the loop below doesn't run and the
        // array counts as having no names.
        const int len = subLen(sub, subCount(names, sub, &nv), nv);
        for (int r = 0; r < len; ++r) {
            if (sub.Kind != SUB_Grid) {
                if (slot.Arr[r] != nullptr)
                    return true;
                continue;
            }
            for (int c = 0; slot.Rows[r] != nullptr && c < nv; ++c)
                if (slot.Rows[r][c] != nullptr)
                    return true;
        }
    }
    return false;
}

// Ends a record made by roadParTxtNew: first its texts, then the record, then the caller's
// pointer, so a second call does nothing.
void roadParTxtDelete(tRoadParTxt** parTxt, int type)
{
    if (parTxt == nullptr || *parTxt == nullptr)
        return;
    roadParTxtClear(*parTxt, type);
    free(*parTxt);
    *parTxt = nullptr;
}

/* ---------------- Parameter record layouts ---------------- */

int roadParamSize(int type)
{
    // toParam zeroes this many bytes of the parameter record, so a size larger than the caller's
    // record would write past its end. A type that gets a record of its own needs a case here and,
    // if that record owns memory, one in roadParamClearType.
    switch (type) {
    case OT_Junction: return sizeof(tRoadJunctionParam);
    case OT_JunctionArm: return sizeof(tRoadJunctionArmParam);
    case OT_Link: return sizeof(tRoadLinkParam);
    case OT_RefLine: return sizeof(tRoadRefLineParam);
    case OT_Segment: return sizeof(tRoadSegmentParam);
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile: return sizeof(tRoadZProfileParam);
    case OT_Node1D: return sizeof(tRoadNode1DParam);
    case OT_Node2D: return sizeof(tRoadNode2DParam);
    case OT_UserPathNode: return sizeof(tRoadPathNodeParam);
    case OT_LaneSection: return sizeof(tRoadLaneSectionParam);
    case OT_Lane: return sizeof(tRoadLaneParam);
    case OT_LatOffset: return sizeof(tRoadLateralOffsetParam);
    case OT_LanePath: return sizeof(tRoadLanePathParam);
    case OT_UserPath: return sizeof(tRoadUserPathParam);
    case OT_ConPath: return sizeof(tRoadConPathParam);
    default: break;
    }
    // Markers share one record size for all their types, and so do bumps, which lets one record
    // serve every type of its family.
    if (roadMarkerIsType(type))
        return sizeof(tRoadMarkerParam);
    if (roadBumpIsType(type))
        return sizeof(tRoadBumpParam);
    return roadSensObjParamSize(type);
}

// Frees the memory a parameter record owns and leaves its plain numbers as they are; the record
// itself stays with the caller. The pointers must be NULL or come from malloc, so an uninitialised
// record must not be passed in.
void roadParamClearType(tRoad* road, int type, void* record)
{
    if (record == nullptr)
        return;
    // Takes the pointer by reference, so the field in the record itself becomes NULL and a second
    // clear frees nothing twice.
    const auto release = [](auto*& p) {
        free(p);
        p = nullptr;
    };
    switch (type) {
    case OT_Junction: release(static_cast<tRoadJunctionParam*>(record)->Material); return;
    case OT_JunctionArm: release(static_cast<tRoadJunctionArmParam*>(record)->Material); return;
    case OT_Link: release(static_cast<tRoadLinkParam*>(record)->Material); return;
    case OT_Segment: {
        auto* p = static_cast<tRoadSegmentParam*>(record);
        release(p->FName);
        release(p->Texture);
        release(p->Points);
        // The count goes to 0 together with the pointer, so that no later loop runs over an array
        // that is gone. The node lists below follow the same rule.
        p->nPoints = 0;
        return;
    }
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile: {
        auto* p = static_cast<tRoadZProfileParam*>(record);
        release(p->Nodes);
        p->nNodes = 0;
        return;
    }
    case OT_Lane: {
        auto* p = static_cast<tRoadLaneParam*>(record);
        release(p->Nodes);
        p->nNodes = 0;
        return;
    }
    case OT_LatOffset: {
        auto* p = static_cast<tRoadLateralOffsetParam*>(record);
        release(p->Nodes);
        p->nNodes = 0;
        return;
    }
    // The remaining types leave the switch and are sorted by family below, in the same order as in
    // roadParamSize: markers, bumps, then the rest.
    default: break;
    }
    if (roadMarkerIsType(type))
        roadMarkerParamClear(road, type, record);   /* leaves NULL behind: a second call is safe */
    else if (roadBumpIsType(type))
        roadBumpParamClear(type, record);
    else
        roadSensObjParamClear(type, record);
}

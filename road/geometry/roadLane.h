/*
 * roadLane.h: lane sections, lanes, lateral offsets, aligned reference points and the border
 * records of a lane section, with the lane codes and the lookups every other part of the road
 * library uses to learn which lane, border or t lies at an s.
 *
 * A link carries its lanes in lane sections: consecutive stretches of its reference line, each
 * with lanes on the left (side 0) and on the right (side 1) of the centre line, innermost first.
 * The lane-section update turns widths, offsets and lane order into border records, one per s
 * interval plus a closing record at the section's end, holding cubics in the s inside the
 * record. Local s runs from a section's start (0 .. its length).
 *
 * Lane codes: 0 centre line; 1 left, -1 right road edge; 2..31 left lanes (index code - 2),
 * -2..-31 right lanes (index -code - 2), whatever their type; 100 no lane; 98 and 99 refused.
 *
 * Threads: the records are written only while a road is built or edited (test-run start
 * thread); the main thread only reads them through the lookups meanwhile, which neither
 * allocate nor write (except the two border-array queries, which allocate their result).
 */
#ifndef KS_ROAD_GEOMETRY_ROADLANE_H
#define KS_ROAD_GEOMETRY_ROADLANE_H

#include "road/core/roadObjOps.h"
#include "road/geometry/roadLink.h"

enum {
    ROAD_LANE_CODE_CENTRE = 0,
    ROAD_LANE_CODE_EDGE_L = 1,
    ROAD_LANE_CODE_EDGE_R = -1,
    ROAD_LANE_CODE_MAX = 31,     /* the highest lane code of a side */
    ROAD_LANE_CODE_NONE = 100,
    ROAD_LANE_MAX = 30,          /* lanes a side, the roadside lane included */
    ROAD_LANE_TYPE_ROADSIDE = 5,
    ROAD_LANE_N_ARPS = 6,
};

/* Border lines of a border record. */
enum tRoadBorderLine {
    BL_EdgeL = 0,     /* left road edge: outer border of the outermost non-roadside lane */
    BL_EdgeR = 1,
    BL_MarginL = 2,   /* left outer border, the roadside lane included */
    BL_MarginR = 3,
    BL_Unused = 4,    /* always 0 */
    BL_Centre = 5,    /* centre-line offset (section's plus link's lateral offset) */
    BL_N = 6,
};

/* Aligned reference point: a pose at a lane (slots 0..5; meaning and update with the ARP
 * operations). */
struct tRoadARP {
    int32_t ObjId;
    int32_t LaneId;
    int32_t Slot;        /* 0..5 */
    int32_t Flags;
    double  Pos[2];      /* m */
    double  Dir[2];      /* unit */
};

/* A shift of the centre line in t (positive to the left), under a link (link s) or a lane
 * section (local s). */
struct tRoadLateralOffset {
    int32_t ObjId;
    tRoadNodeList Nodes;   /* kind 5, owned by ObjId */
};

struct tRoadLane {
    double  Width[2];        /* m, at local s 0 and at the section's end */
    double  MinWidth;        /* m, over the section (lane-section update) */
    double  MaxWidth;        /* m */
    int32_t Type;            /* ROAD_LANE_TYPE_ROADSIDE: margin outside the road edge */
    int32_t Attr[3];         /* stored and returned unchanged */
    int32_t WidthKind;       /* node kind of the automatic start and end width nodes */
    int32_t Idx;             /* position in its side, 0 innermost */
    int32_t Side;            /* 0 left, 1 right */
    int32_t ObjId;
    int32_t LaneSectionId;
    int32_t LanePathId;      /* -1 none */
    tRoadNodeList WidthNodes;   /* kind 5, owned by ObjId */
    tRoadMaterial* Material;
    tRoadARP* ARP[ROAD_LANE_N_ARPS];
};

struct tRoadLaneSection {
    int32_t Idx;             /* slot in the link's lane-section table */
    int32_t LinkIdx;         /* the link's slot in the road's link table */
    int32_t ObjId;
    double  s0;              /* m, start on the link; the first section starts at 0 */
    double  Length;          /* m, up to the next section's start (or the link's end) */
    tRoadLaneSection* Prev;
    tRoadLaneSection* Next;
    int32_t nLanes[2];       /* left, right, the roadside lane included */
    tRoadLane** Lanes[2];    /* innermost first */
    tRoadLateralOffset* LatOffset;
    tRoadNodeList BorderRecs;   /* kind 9 (tRoadLaneBorderRec), not registered */
};

/* Width and centre t of one lane over a border record, cubics in the s inside the record. */
struct tRoadLanePoly {
    double w[4];
    double c[4];
};

/* Border record (node kind 9). Its two owned buffers are the lane cubics of the left and the
 * right side, freed with the record by the node list. A lane's inner border is c - sgn*w/2, its
 * outer border c + sgn*w/2 (sgn +1 left, -1 right). */
struct tRoadLaneBorderRec {
    tRoadNodeHead  Head;          /* s, next s, length in local s; Id -1 */
    tRoadLanePoly* Lanes[2];      /* left, right, index order */
    double         Line[BL_N][4]; /* tRoadBorderLine */
    int32_t        nLanes[2];
};
static_assert(sizeof(tRoadLaneBorderRec) == sizeof(tRoadNodeBuffers),
              "border records are the kind-9 nodes");
static_assert(sizeof(tRoadLanePoly) == ROAD_NODE_BUF_ITEM, "a lane's cubics are a buffer's item");

/* ---------------- Lookups (no allocation, no messages) ---------------- */

tRoadLink* roadLaneSectionGetLink(const tRoad* road, const tRoadLaneSection* ls);
tRoadLaneSection* roadLaneGetSection(const tRoad* road, const tRoadLane* lane);
/* The same, with the entry of the lane at hand: its parent is taken when it is the section's. */
tRoadLaneSection* roadLaneEntryGetSection(const tRoad* road, const tRoadObj* laneEntry);

/* The section holding link s (localS optional), NULL outside the link (localS -1). */
tRoadLaneSection* roadLinkGetLaneSectionAt(const tRoadLink* link, double s, double* localS);
/* Lane section by kind: 0 first, 1 last, 2 and 3 those holding the junction entries. */
tRoadLaneSection* roadLinkGetLaneSection(const tRoadLink* link, int kind);
/* The number of lanes on a side (0 left, 1 right) of a lane section. */
int roadLaneSectionLaneCount(const tRoadLaneSection* section, int side);
/* 0, or -1 (section NULL, local s -1) outside the link or without records. */
int roadLinkGetBorderRecAt(const tRoadLink* link, double s, double* localS, double* recS,
                           tRoadLaneSection** ls, tRoadLaneBorderRec** rec);
tRoadLaneBorderRec* roadLinkGetBorderRec(const tRoadLink* link, double s, double* recS,
                                         int* nLeft, int* nRight);
tRoadLaneBorderRec* roadLaneSectionGetBorderRecAt(const tRoadLaneSection* ls, double s,
                                                  double* recS);
/* Line 0..5 at local s: 0, or -1 with the outputs 0. */
int roadLaneSectionGetBorderLineT(const tRoadLaneSection* ls, double s, int line, double* t,
                                  double* slope);
/* By lane code (outputs optional): 0, -1, or -25 for an index beyond the side's count. */
int roadLinkGetLaneBordersT(const tRoadLink* link, double s, int code, double* width,
                            double* t, double* slope);
/* The same for a link's registry entry (NULL record: no sections). */
int roadLinkGetLaneBordersT(tRoad* road, const tRoadObj* link, double s, int code,
                            double* width, double* t, double* slope);
/* Width, centre t and centre slope of a lane at local s; 0 or -1. */
int roadLaneGetBordersT(tRoad* road, const tRoadLane* lane, double s, double* width, double* t,
                        double* slope);
int roadLaneGetBordersT(tRoad* road, const tRoadObj* lane, double s, double* width, double* t,
                        double* slope);
int roadLaneGetWidthAt(tRoad* road, const tRoadLane* lane, double s, double* width,
                       double* slope);
/* Link s and centre t of a lane at local s, the point there and the unit direction of the
 * lane's centre line (the reference direction turned by the centre's lateral slope); 0 or -1. */
int roadLaneGetCentreXY(tRoad* road, const tRoadLane* lane, double s, double st[2],
                        double pos[2], double dir[2]);
/* The lane whose band holds t at link s (left lanes first, roadside lanes included), with its
 * centre t minus t; NULL when none. */
tRoadLane* roadLinkFindLaneAtST(tRoad* road, const tRoadLink* link, double s, double t,
                                double* dt);
/* Lane path id of the lane of a code, -1 for other codes or a missing lane. */
int roadLaneSectionGetLaneObjId(const tRoadLaneSection* ls, int code);
/* Position, unit direction and flag word of an aligned reference point; -1 for another id. */
int roadARPGetPose(tRoad* road, int arpObjId, double xy[2], double dir[2], unsigned* flags);

/* The edge rule of a link: value and slope of a border cubic (ROAD_BORDER_*, tRoadBorderLine) at s; -1 when no
 * border record holds s. */
int  roadLinkBorderValue(const tRoadLink* link, double s, int cubic, double* value,
                         double* slope);
/* The same for n cubics at one s from one search of the border record: values and slopes (or
 * NULL) of n each; -1 (nothing written) when no record holds s or a cubic is out of range. A
 * walk along s passes its `walk`: the record kept from the last s where it still holds. */
int  roadLinkBorderValues(const tRoadLink* link, double s, int n, const int* cubics, double* values,
                          double* slopes, tRoadLinkWalk* walk = nullptr);
/* The border record of the edge rule at s and the local u of its cubics, found and kept by a
 * walk along s (the walk on this link); NULL when none holds s. */
const tRoadLaneBorderRec* roadLinkFindBorderRec(const tRoadLink* link, double s, double* u,
                                                tRoadLinkWalk* walk);
/* The same for a walk: the record kept from the last s where it still holds, else the one found
 * (and kept). */
inline const tRoadLaneBorderRec* roadLinkWalkBorderRec(const tRoadLink* link, double s, double* u,
                                                       tRoadLinkWalk* walk)
{
    roadLinkWalkOn(link, walk);
    if (walk->Rec != nullptr && s >= walk->RecSpan[0] && s <= walk->RecSpan[1]) {
        const auto* rec = static_cast<const tRoadLaneBorderRec*>(walk->Rec);
        *u = (s - walk->RecBase) - rec->Head.s;
        return rec;
    }
    return roadLinkFindBorderRec(link, s, u, walk);
}
/* The value of a record's border cubic (BL_*) at its local u. */
inline double roadBorderLineValue(const tRoadLaneBorderRec* rec, int line, double u)
{
    const double* c = rec->Line[line];
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}
/* Width and centre t of lane entry `index` of a side at s; -1 when there is none. */
int  roadLinkLaneEntry(const tRoadLink* link, double s, int side, int index, double* width,
                       double* centre);
/* Width of the roadside lane of a side at s (0 when the side has none); -1 outside. */
int  roadLinkRoadsideEntryWidth(const tRoadLink* link, double s, int side, double* width);
/* Adds the link's and the lane section's centre-line offsets at s to t and slope; -1 when no
 * node or lane section holds s. */
int  roadLinkCenterLineOffsetAdd(const tRoadLink* link, double s, double* t, double* slope);

/* Extent of a lane section, or of a lane's section, on its link's reference line (the
 * operation table's geometry slot of both types). */
int roadLaneSectionOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* g);

/* ---------------- Changes ---------------- */

/* Unlinks a section from its link (a neighbour takes over its stretch) and frees it with its
 * lanes, width nodes, aligned reference points, lateral offset, border records and registry
 * entries. */
void roadLaneSectionFree(tRoad* road, tRoadLaneSection* ls);
/* Makes a lane at index (outermost when out of range) of a side from a parameter record: its
 * width nodes (outside edit mode), six aligned reference points (not for a roadside lane nor
 * while a file is read) and lane path. The lane id, or -1 with the section unchanged. */
int roadLaneSectionAddLane(tRoad* road, tRoadLaneSection* ls, int index, int side,
                           const tRoadLaneParam* param, int wantedId);
/* A node of a width or offset record as the node list keeps it (kind 4 with its cubic, steps
 * flat, others with value and slope and the rest left to the update). */
tRoadNode1D roadNodeFromParam(const tRoadNodeParam& p, int refObj);
/* A given node as its record: kind 4 with its four coefficients, others with value and slope
 * (c2 = c3 = -999). */
tRoadNodeParam roadNodeToParam(const tRoadNode1D& node);
/* The given nodes of a width or offset list as records (automatic nodes left out): a calloc'ed
 * array in *nodes (NULL when there are none) and its count; -1 when it cannot be made. */
int roadNodeListToParams(const tRoadNodeList* list, tRoadNodeParam** nodes, int* nNodes);
/* Replaces the lane's width nodes by the record's (provisional keys 0, 1, ...). */
void roadLaneSetWidthNodes(tRoad* road, const tRoadLaneParam* param, tRoadLane* lane);
/* Deletes all lanes of a section, outermost first. */
void roadLaneSectionDeleteLanes(tRoad* road, tRoadLaneSection* ls);
/* Frees a lane with its width nodes, aligned reference points, material and registry entry. */
void roadLaneFree(tRoad* road, tRoadLane* lane);

/* The lane-section step of the builder update: widths completed over the section, then the
 * border records rebuilt (none without lanes). 0; -72 for a bad link index; -1 (reported, the
 * section's entry no longer valid) for a start at or beyond the line's end; -4 when a record
 * cannot be stored, the previous records kept. */
int roadLaneSectionUpdate(tRoad* road, tRoadLaneSection* ls);
/* The link step of the builder update: sections pruned to the line, the automatic end offsets
 * at branch arms, the offset nodes completed, end transitions and junction-entry points. 0;
 * -71 without reference line or lane sections (no message kept); -4 when an offset node cannot
 * be stored. */
int roadLinkUpdate(tRoad* road, tRoadLink* link);
/* The t shift that lines this end's road edge up with the neighbour arm's link; 0 when not
 * applicable. */
double roadLinkGetEndAlignOffset(tRoad* road, const tRoadLink* link, const tRoadLinkEnd* end);
/* Road files of version 5: a link that is a branch arm of a straight junction at an end lines
 * its road edge up with the neighbour arm through an automatic lateral offset (not with road
 * setting bit 0, nor when offsets were given by hand); sets the ends' arm-orthogonal flags. */
void roadLinkAutoLateralOffset(tRoad* road, tRoadLink* link);
/* Frees the sections outside the line (at or beyond its end, all but the last of those at or
 * before 0) and recomputes the lengths. */
void roadLinkPruneLaneSections(tRoad* road, tRoadLink* link);
/* A lateral offset with its nodes and registry entry; NULL afterwards. */
void roadLatOffsetFree(tRoad* road, tRoadLateralOffset** offset);
void roadLinkDeleteLatOffset(tRoad* road, tRoadLink* link);
void roadLinkReverseLatOffset(tRoad* road, tRoadLink* link, double length);
/* The same for the section's registry entry (the builder's per-type table). */
int roadLaneSectionOpUpdate(tRoad* road, tRoadObj* entry, int phase);

/* ---------------- Rows of the operation table (roadObjOps.h) ---------------- */

int roadLaneSectionOpAdd(tRoad* road, const tRoadObjAddArgs* a);
int roadLaneSectionOpGet(tRoad* road, int id, int type, void* param);
int roadLaneSectionOpSet(tRoad* road, int id, int type, const void* param);
int roadLaneSectionOpDelete(tRoad* road, int id);
int roadLaneOpAdd(tRoad* road, const tRoadObjAddArgs* a);   /* side in the row argument */
int roadLaneOpGet(tRoad* road, int id, int type, void* param);
int roadLaneOpSet(tRoad* road, int id, int type, const void* param);
int roadLaneOpDelete(tRoad* road, int id);
int roadLatOffsetOpAdd(tRoad* road, const tRoadObjAddArgs* a);
int roadLatOffsetOpGet(tRoad* road, int id, int type, void* param);
int roadLatOffsetOpSet(tRoad* road, int id, int type, const void* param);
int roadLatOffsetOpDelete(tRoad* road, int id);
tRoadNodeList* roadLaneNodeList(tRoad* road, tRoadObj* x);        /* width nodes */
tRoadNodeList* roadLatOffsetNodeList(tRoad* road, tRoadObj* x);
/* Update order: lanes and offsets pass a change to their owner's update (section or link), a
 * section's update is followed by the updates of its lanes' aligned reference points. */
void roadLanePartOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx);
void roadLaneSectionOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                 void* ctx);
void roadLaneSectionOpPredecessors(tRoad* road, const tRoadObj* x, int phase,
                                   tRoadUpdVisit visit, void* ctx);
void roadARPOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                           void* ctx);
void roadARPOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx);
/* A lane follows its width nodes, a lateral offset its nodes (all virtual updates). */
void roadLanePartOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                void* ctx);
/* The lane paths (PHASE_4) of the lanes of a lane section, and with `neighbour` 1 also of the
 * sections before and after it. */
void roadLaneSectionVisitLanePaths(tRoad* road, int laneSectionId, int neighbour,
                                   tRoadUpdVisit visit, void* ctx);

/* ---------------- Aligned reference points ---------------- */

/* A point in a lane's slot 0..5 (an existing one there is deleted), registered for update; its
 * id, or -1 (not a lane, bad slot, registration failed). */
int  roadLaneAddARP(tRoad* road, int laneId, int slot, int wantedId);
int  roadLaneAddARPs(tRoad* road, int laneId);   /* slots 0..5, automatic ids; 0 */
/* Frees the point of a slot; reference lines naming it as start or end point get -1 there. */
void roadARPDelete(tRoad* road, tRoadARP** slot);
int  roadLaneDeleteARPs(tRoad* road, int laneId);
/* Hands the dependants of the old lane's points over to the new lane's points of the same
 * slots; mode 0 skips points at the end junction entry, mode 1 those at the start entry. */
void roadLaneMoveARPDependants(tRoad* road, int mode, tRoadLane* oldLane, tRoadLane* newLane);
/* The builder step of a point (PHASE_3): pose and junction-entry flags from its section's
 * border records; 0 or -1. */
int  roadARPUpdate(tRoad* road, tRoadARP* arp);
int  roadARPOpUpdate(tRoad* road, tRoadObj* entry, int phase);

/* After the link's reference line was reversed: sections, sides, indices, ARP slots, widths
 * and width and offset nodes turned round. */
void roadLinkReverseLaneSections(tRoad* road, tRoadLink* link);

#endif

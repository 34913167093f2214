/*
 * roadJunction.h: junctions (type 20) and their arms (type 21).
 *
 * A junction is a point where link ends meet; it owns up to ROAD_JUNC_MAX_ARMS arms, each a
 * direction out of the junction. The arms form a circular doubly linked ring in increasing angle
 * order (equal angles keep the order they were placed in); the arm slot table gives each arm its
 * index, which the link end connected to it stores. The road's junction table owns the junction
 * records (slot = junction id); each junction owns its arm records.
 *
 * Threads: every record here is written only while a road is built or edited (test-run start
 * thread); the main thread only reads junctions of a finished road.
 */
#ifndef KS_ROAD_GEOMETRY_ROADJUNCTION_H
#define KS_ROAD_GEOMETRY_ROADJUNCTION_H

#include "road/core/roadInt.h"
#include "road/core/roadObjOps.h"
#include "road/geometry/roadLink.h"

enum { ROAD_JUNC_MAX_ARMS = 8 };

/* Road flag word: no automatic junction reference lines between arms. */
constexpr unsigned ROAD_SF_NO_AUTO_JREFS = 0x400000;

enum tRoadJunctionKind {
    JK_General = 0,
    JK_Straight = 10,       /* main arms opposite, all arms on their line, no distances */
    JK_Fork = 20,           /* 3 arms: two main arms of one angle, the third opposite */
    JK_TwoArm = 30,
    JK_StraightExt = 31,    /* the shape of JK_Straight with a distance on some arm */
    JK_Unclassified = 99,
};

enum tRoadArmDistKind { AD_Length = 0, AD_Radius = 1, AD_Segment = 2 };

struct tRoadJunctionArm;
struct tRoadPatch;

/* What an arm patch joins: the end-1 V-boundary angles it was built with (rad, side 0 and 1),
 * whether its v = 1 boundary is its neighbour's u = 0 boundary reversed (1) or the neighbour's
 * u = 1 boundary (0), the previous arm and the neighbour patch (not owned). */
struct tRoadPatchLink {
    double  VAngle[2];
    int32_t Reversed;
    tRoadJunctionArm* PrevArm;
    tRoadPatch* Neighbour;
};

/* A bicubic Bezier surface patch of a junction area. Control point B[i][j] has i along u and j
 * along v; each boundary keeps its own copy of its corners, as x[4], y[4], z[4] (m). The
 * coefficient blocks are what evaluation reads: c[4a + b] multiplies u^(3-a) v^(3-b).
 * State: 1 regular, 0 built but folding or turned over (evaluated, never projected on), -1 none.
 * The central patch lives in its junction (Id 0); an arm patch is owned by its arm (Id = arm
 * index + 1) and owns its link record. */
struct tRoadPatch {
    int32_t Id;
    double  U0[3][4];        /* B[0][0..3] */
    double  U1[3][4];        /* B[3][0..3] */
    double  V0[3][4];        /* B[0..3][0] */
    double  V1[3][4];        /* B[0..3][3] */
    double  Inner[3][4];     /* B[1][1], B[2][1], B[1][2], B[2][2] */
    double  Cx[16], Cy[16], Cz[16];
    tRoadPatchLink* Link;    /* owned; NULL for the central patch */
    int32_t State;
};

struct tRoadJunctionArm {
    tRoadJunctionArm* Prev;
    tRoadJunctionArm* Next;
    tRoadMaterial* Material;
    int32_t ObjId;           /* registry parent: the junction */
    int32_t LinkObjId;       /* -1 none */
    int32_t ArmIdx;          /* slot in the junction's arm table */
    int32_t LinkId;          /* -1 none */
    int32_t DistKind;        /* tRoadArmDistKind */
    int32_t Spare;           /* kept for the caller, read by nothing here */
    double  Angle;           /* deg, in [0, 360) */
    tRoadArmEdge Edges[3];   /* one border, centre, other border of the link end */
    double  GapNext, GapPrev;
    double  Dist;            /* m; not read for AD_Segment */
    double  VBoundVal[4];    /* index side * 2 + end */
    double  VBoundAngle[4];  /* rad */
    tRoadPatch* Patch;       /* owned; NULL none */
};

struct tRoadJunction {
    double  BBox[6];         /* min x y z, max x y z of the area (builder finish) */
    int32_t nAreaPoints;
    double* AreaPoints;      /* owned */
    int32_t Kind;            /* tRoadJunctionKind */
    int32_t SpeedType;
    double  x, y, z;
    double  Friction;
    int32_t JuncId;          /* slot in the road's junction table */
    int32_t ObjId;
    tRoadPatch CentralPatch;
    int32_t nArms;
    int32_t nArmSlots;
    tRoadJunctionArm* MainArm[2];
    tRoadJunctionArm* FirstArm;
    tRoadJunctionArm* LastArm;
    tRoadJunctionArm** Arms; /* slot table, owned, NULL entries allowed */
    int32_t nSideArms[2];
    tRoadJunctionArm** SideArms[2];  /* owned arrays, arms not owned */
    int32_t nRefLines;
    int32_t nRefLineSlots;
    tRoadRefLine** RefLines; /* owned array */
    int32_t nConPaths;
    int32_t nConPathSlots;
    int32_t* ConPaths;       /* owned array of object ids */
    int32_t nSpare;
    struct tSpare {
        int32_t Value;
        void*   Buf;         /* owned */
    }* Spare;                /* owned */
    tRoadMaterial* Material;
    double  LatSlope, Camber;
    double  NodeVal[3];      /* -999 not set */
};

/* ---------------- Small helpers every junction file uses ---------------- */

/* fn(arm) for every arm in ring order from the first; fn may free the arm it is given. */
template <class Fn>
void roadJunctionForEachArm(const tRoadJunction* j, Fn fn)
{
    tRoadJunctionArm* a = j->FirstArm;
    if (a == nullptr)
        return;
    do {
        tRoadJunctionArm* next = a->Next;
        fn(a);
        a = next;
    } while (a != j->FirstArm && a != nullptr);
}

/* The link connected to an arm, or NULL. */
inline tRoadLink* roadJunctionArmLink(const tRoad* road, const tRoadJunctionArm* arm)
{
    if (arm == nullptr || arm->LinkObjId == -1 || arm->LinkId < 0 ||
        arm->LinkId >= road->Links.nSlots)
        return nullptr;
    return road->Links.Slots[arm->LinkId];
}

/* The end of `link` connected to arm `armIdx` of junction `juncId`, or -1. */
inline int roadJunctionLinkEnd(const tRoadLink* link, int juncId, int armIdx)
{
    for (int e = 0; e < 2; ++e)
        if (link->End[e].Junc == juncId && link->End[e].Arm == armIdx)
            return e;
    return -1;
}

/* ---------------- Records (RoadJunction.cpp) ---------------- */

/* The junction in a slot of the road's table, or NULL. */
tRoadJunction* roadJunctionGet(const tRoad* road, int junctionId);
/* 1 when the road is NULL, the id lies outside the table or the slot is empty; else 0. */
int  roadJunctionIdInvalid(const tRoad* road, int junctionId);
/* 1 when the junction is invalid as above, it has no slot table or the arm slot is empty. */
int  roadJunctionArmIdInvalid(const tRoad* road, int junctionId, int armIdx);
/* Frees a junction with everything it owns and clears *slot; the caller keeps the table count. */
void roadJunctionFree(tRoad* road, tRoadJunction** slot);
/* Removes one arm from its junction and frees it. */
void roadJunctionArmFree(tRoad* road, tRoadJunction* junction, tRoadJunctionArm* arm);
void roadJunctionArmSetParams(tRoad* road, tRoadJunctionArm* arm,
                              const tRoadJunctionArmParam* param);
/* Normalises the angle into [0, 360) and stores it; on junctions of kinds 10, 20, 30 and 31
 * the other arms turn with it. */
int  roadJunctionArmSetAngle(tRoad* road, int armObjId, double angleDeg);
int  roadJunctionAllArmsConnected(tRoad* road, int junctionObjId);

/* ---------------- Queries of other modules (RoadJunction.cpp) ----------------
 * By junction id (table slot) and arm index unless the name says object id. */

/* Entry check of a junction or junction arm: 0 when its junction (and the arm's slot) exists,
 * else -13 with the junction number in *number. */
int  roadObjCheckJunction(const tRoad* road, const tRoadObj* entry, int* number);
int* roadJunctionSpeedType(tRoadJunction* junction);
/* Rebuilding update lists: the links at the junction's arms (junction object id). */
void roadJunctionVisitArmLinks(tRoad* road, int junctionObjId, tRoadUpdVisit visit, void* ctx);
/* The arm `arm` of junction `junc` when both exist: 0 with the ids and the link slot it
 * carries (-1 none); -1 otherwise. */
int  roadJunctionArmLookup(tRoad* road, int junc, int arm, int* juncObjId, int* armObjId,
                           int* linkId);
void roadJunctionArmSetLink(tRoad* road, int junc, int arm, int linkId, int linkObjId);
int  roadJunctionArmCount(const tRoad* road, int junc);      /* 0 for no junction */
int  roadJunctionKind(const tRoad* road, int junc);          /* -1 for no junction */
int  roadJunctionMainArmObjId(const tRoad* road, int junc);  /* -1 for no junction */
/* Distance kind (0 length, 1 radius, 2 end segment) and value of an arm; -1 for no arm. */
int  roadJunctionArmDist(const tRoad* road, int junc, int arm, int* kind, double* value);
/* Lowers the arm's distance to `limit` when it is larger. */
void roadJunctionArmLowerDist(tRoad* road, int junc, int arm, double limit);
/* Position x, y, z of a junction / angle in degrees of an arm, by object id; -1 none. */
int  roadJunctionGetPos(tRoad* road, int junctionObjId, double pos[3]);
int  roadJunctionArmGetAngle(tRoad* road, int armObjId, double* angleDeg);
/* Where the arm's area ends and its outward unit direction: without a link its distance out
 * along its angle at the junction height, else the link's junction-area boundary at that end;
 * -1 for no arm or when the link cannot be evaluated. */
int  roadJunctionArmGetEnd(tRoad* road, int armObjId, double pos[3], double dir[3]);

/* ---------------- Kinds (RoadJunctionKind.cpp) ---------------- */

/* The kind of the junction's arrangement (the stored kind is not changed; distances may be
 * reset for kinds 20 and 31 as the rules say). */
int  roadJunctionClassify(tRoad* road, tRoadJunction* junction);
int  roadJunctionUpdateKind(tRoad* road, int junctionObjId);
int  roadJunctionIsBranchArm(tRoad* road, int junctionId, int linkId);
int  roadJunctionIsMainArm(tRoad* road, int junctionId, int linkId);
int  roadJunctionIsSideArm(tRoad* road, int junctionId, int linkId);

/* ---------------- Arm geometry, heights and update (RoadJunctionUpdate.cpp) ---------------- */

/* The height data a link end meets at its junction: the junction's kind, its z, longitudinal
 * slope, lateral slope and camber with their rates (-999 unset), and whether the link's arm
 * has the direction of the junction's main arm 0. 0, or -1 when the end has no junction. */
struct tRoadJuncHeight {
    int32_t Kind;
    int32_t SameAngleAsMain;
    double  z;
    double  Slope;
    double  LatSlope;
    double  SlopeRate;
    double  Camber;
    double  CamberRate;
};
int  roadJunctionEndHeight(tRoad* road, const tRoadLink* link, int end, tRoadJuncHeight* out);
/* Kinds 10 and 20 take height, lateral slope, camber and the nodes' optional values from the
 * link end at their arm (junction id, link, end 0 or 1). */
void roadJunctionTakeLinkHeight(tRoad* road, int junc, tRoadLink* link, int end);

/* Edges of an arm from its link end: 0, -1 without link or when the link cannot be evaluated. */
int  roadJunctionArmCalcEdges(tRoad* road, int junctionId, tRoadJunctionArm* arm);
/* Height data of kinds 10 and 20 copied from the link at the arm (object id); 0. */
int  roadJunctionTakeLinkHeightArm(tRoad* road, int armObjId);
int  roadJunctionsAlignArms(tRoad* road);
int  roadJunctionSetHeight(tRoad* road, int junctionObjId, double z, double latSlope,
                           double camber, const double nodeVal[3]);
int  roadJunctionGetRefLine(tRoad* road, int junctionObjId, int objIdA, int objIdB);
int  roadJunctionAddArmRefLines(tRoad* road, int junctionObjId, int armA, int armB);
int  roadJunctionCreateRefLines(tRoad* road, int junctionObjId);

/* ---------------- Paths (RoadJunctionPaths.cpp) ---------------- */

/* The junction reference line between the arm where path A reaches its link's end and the arm
 * where path B leaves its link (either orientation); NULL none. */
tRoadRefLine* roadJunctionFindConnection(tRoad* road, int junctionObjId, int pathA, int pathB);
/* Straight and fork junctions: their connection paths and reference lines go (forced); the
 * junctions are marked for update. 0. */
int  roadJunctionsDeleteConPaths(tRoad* road);
/* Forced deletion of a junction's connection paths: all of them, or those whose base
 * reference line ends at an arm (before the arm's lines are freed). */
void roadJunctionDeleteConPaths(tRoad* road, tRoadJunction* junction);
void roadJunctionDeleteArmConPaths(tRoad* road, tRoadJunction* junction, int armObjId);
int  roadJunctionUpdate(tRoad* road, tRoadJunction* junction);
/* After a road file was read (the adds record no dependencies then): every junction reference
 * line depends on the objects at its start and end, every junction connection path on its own
 * reference line. */
void roadObjRebuildJuncDepends(tRoad* road);
/* The reference lines (PHASE_5), at the junctions at both ends of a link, that start or end at
 * the object refObjId (an aligned reference point, a lane or a user path of the link). */
void roadJunctionVisitLinesFixedBy(tRoad* road, const tRoadLink* link, int refObjId,
                                   tRoadUpdVisit visit, void* ctx);

/* ---------------- Patches (RoadJuncPatch.cpp) ---------------- */

int  roadJunctionBuildPatch(tRoad* road, tRoadJunction* junction);
int  roadJunctionCollectSideArms(tRoadJunction* junction, int side);
int  roadJunctionBuildSidePatches(tRoad* road, tRoadJunction* junction, int side);
int  roadJunctionArmBuildPatch(tRoad* road, tRoadJunction* junction, tRoadJunctionArm* arm);
/* bez: x[4], y[4], z[4]; re-expressed over [0, 1] for the parameter interval [a, b]. */
void roadBezierRestrict(double bez[3][4], double a, double b);
void roadPatchCalcCoeffs(tRoadPatch* patch, int coord);
int  roadPatchIsRegular(const tRoadPatch* patch);
void roadPatchClear(tRoadPatch* patch);
/* Frees an arm patch with its link record and clears the pointer. */
void roadPatchFree(tRoadPatch** patch);
/* Counts the patches of every junction for the builder finish: central patches in state 0 or
 * 1 of junctions not of kind 10 or 20, arm patches of arms that are no main arm. */
void roadJunctionCountPatches(tRoad* road, int* nPatches, int* nBad);

/* ---------------- Patch evaluation (RoadJuncPatchEval.cpp) ----------------
 * No allocation, no messages: these run per cycle. */

int    roadPatchEval(const tRoadPatch* patch, double u, double v, double xyz[3],
                     double normal[3]);
double roadPatchNormal(const tRoadPatch* patch, double u, double v, double normal[3]);
void   roadPatchGetTangentU(const tRoadPatch* patch, double u, double v, double out[3]);
void   roadPatchGetTangentUXY(const tRoadPatch* patch, double u, double v, double out[2]);
void   roadPatchGetTangentV(const tRoadPatch* patch, double u, double v, double out[3]);
void   roadPatchGetTangentVXY(const tRoadPatch* patch, double u, double v, double out[2]);
int    roadPatchEvalFlat(const tRoadJunction* junction, const tRoadPatch* patch, double u,
                         double v, double xyz[3], double normal[3]);
/* Second derivatives too (for curvatures): d[0] Pu, d[1] Pv, d[2] Puu, d[3] Pvv. */
void   roadPatchEvalDeriv(const tRoadPatch* patch, double u, double v, double xyz[3],
                          double d[4][3]);
int    roadPatchProjectXY(const tRoadPatch* patch, int maxIter, double tol, const double uv0[2],
                          const double xy[2], double uv[2]);
/* The patch of a junction that holds a point, for the evaluation handle: the given patch first
 * (from uvLast, or the centre with startAtCentre), then the central patch from uvLast, then
 * every arm patch other than `skip` from the centre. 0 with the patch, (u, v) and the arm index
 * (the main arm on the central patch: main arm 0 for v <= 0.5); -1 none. */
int    roadJunctionFindPatchXY(const tRoad* road, const tRoadJunction* junction,
                               const tRoadPatch** patch, const tRoadPatch* skip,
                               const double xy[2], int startAtCentre, const double uvLast[2],
                               double uv[2], int* armIdx);
int    roadJunctionGetZ(tRoad* road, int junctionObjId, double xyz[3], double normal[3]);
/* Height and unit normal of the junction's surface at a point: the central patch, then the arm
 * patches but the main arms'; 0, or -1 when no regular patch holds the point. */
int    roadJunctionSurfaceZ(tRoad* road, int junctionObjId, const double xy[2], double* z,
                            double normal[3]);

/* ---------------- Operation table rows (RoadJunction.cpp) ---------------- */

int  roadJunctionOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadJunctionOpGet(tRoad* road, int id, int type, void* param);
int  roadJunctionOpSet(tRoad* road, int id, int type, const void* param);
int  roadJunctionOpDelete(tRoad* road, int id);
int  roadJunctionOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadJunctionOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                void* ctx);
/* A junction's update is followed by those of all its reference lines. */
void roadJunctionOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx);
int  roadJunctionOpMarkInstead(tRoad* road, tRoadObj* x);
int  roadJunctionArmOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadJunctionArmOpGet(tRoad* road, int id, int type, void* param);
int  roadJunctionArmOpSet(tRoad* road, int id, int type, const void* param);
int  roadJunctionArmOpDelete(tRoad* road, int id);
void roadJunctionArmOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                 void* ctx);

#endif

/*
 * roadBump.h: bumps, the local surface features laid on a reference line (types 200-205): their
 * records and kind data, the conversions from and to parameter records, the builder update that
 * places them, and the s intervals the evaluation looks them up by.
 *
 * A bump's record belongs to its registry entry (parent: the reference line) and sits in the
 * line's bump list (tRoadRefObjLists, OLK_Bump), ordered by its lowest s. The builder update
 * (PHASE_7) places it and decides its validity; RoadBuilderFinish builds the interval arrays
 * (one per link, one per junction reference line with bumps).
 *
 * Threads: records, bump lists and interval arrays are written only while a road is built or
 * edited (test-run start thread) and freed by the test-run end thread; the main thread only
 * reads them (the evaluation) meanwhile, and only on a finished road.
 */
#ifndef KS_ROAD_GEOMETRY_ROADBUMP_H
#define KS_ROAD_GEOMETRY_ROADBUMP_H

#include "road/Road.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"

struct tRoadRefLine;
struct tRoadJunction;

enum tRoadBumpKind {
    BK_Beam = 0, BK_Cone = 1, BK_Friction = 2, BK_Mesh = 3, BK_LatProfile = 4,
    BK_LatProfileRSL = 5, BK_LatProfileRSR = 6, BK_Wave = 7,
};

enum : uint32_t { BF_Shape = 0x2, BF_LatProfile = 0x4, BF_HRV = 0x8 };

struct tRoadBumpBeam {
    double  angle, sn, cs, height, halfWidth, aEnd, bEnd, length, kUp, kDown, friction;
    int32_t angleMode;
};
struct tRoadBumpCone {
    double  angle, sn, cs, height, outerA, innerA, outerB, innerB, friction;
    int32_t angleMode;
};
struct tRoadBumpFriction {
    double  angle, sn, cs, friction, length, width;
    int32_t angleMode;
};
struct tRoadBumpWave {
    double angle, sn, cs, height, ramp[2], latRamp[2], length, halfWidth, waveLength, friction;
    double halfHeight, kx, ky, kRamp[4];   /* update: start, end, right, left ramp factors */
};

/* The grid of a mesh: its own, or a data file's (then shared with the file). */
struct tRoadMeshGrid {
    int32_t nU, nV;
    double  vOffset;         /* grid units; 0 for a grid built from a record */
    double  totalU, totalV;
    double* uPos;            /* nU + 1 */
    double* vPos;            /* nV + 1 */
    double* du;              /* nU + 1, as given */
    double* dv;              /* nV + 1 */
    float*  z;               /* nU rows of nV */
};
struct tRoadBumpMesh {
    double  angle, sn, cs, friction, zScale, invScaleU, invScaleV;
    tRoadMeshGrid* grid;     /* owned unless dataFile is set */
    char*   fname;
    tRoadDataFile* dataFile;
    int32_t dataFileIdx;
    int32_t mode, useElev, useSlope, useCamber;
    double  ramp[4];         /* u start, u end, v start, v end */
    double  offS, offT;      /* origin offsets (update) */
    int32_t interp;
    int32_t angleMode;
};
struct tRoadBumpLatProfile {
    int32_t n;               /* stored points: record count + 1 */
    int32_t rightSide;
    int32_t interp;
    double* values;          /* n */
    double* tPos;            /* n */
    double (*pieces)[4];     /* n - 1 */
    double  rampStart[4], rampEnd[4];
    double  rampLen[2];
    int32_t rampType[2];
    double  extra;
};

struct tRoadBump {
    /* Begins like every object-list record: Pos the placement point (x, y, z; z meshes only),
     * sRange the lowest and highest s covered (update). */
    tRoadObjPlace Place;
    double  sStart, sEnd;    /* given */
    double  t;
    int32_t sRefStart, sRefEnd;
    int32_t tRef;            /* lane code; for lateral profiles the side */
    int32_t parentId;        /* the reference line */
    int32_t dependsOnId;     /* -1 none */
    double  refS, refT;      /* local origin (update) */
    int32_t kind;            /* tRoadBumpKind */
    int32_t type;            /* 200..205 */
    uint32_t flags;          /* BF_* */
    double  tMin, tMax;      /* update */
    char*   options;
    tRoadMaterial* material;
    void*   data;            /* kind data */
    char*   hrvName;         /* NamedValue name of the visualisation switch */
};

inline tRoadBump* roadBumpOfPlace(tRoadObjPlace* place)
{
    return reinterpret_cast<tRoadBump*>(place);   /* the place is the record's first member */
}

/* One s interval of a line with the bumps active in it. */
struct tRoadBumpIntervalEntry {
    int32_t flags;           /* 0x1 begins here, 0x2 ends here */
    tRoadBump* bump;
};
struct tRoadBumpInterval {
    double  s0, s1;
    int32_t n, nSlots;
    uint32_t kindMask;       /* bit k: a bump of kind k among the entries */
    tRoadBumpIntervalEntry* entries;
};

int  roadBumpIsType(int type);
tRoadBump* roadBumpOf(const tRoadObj* entry);

/* Conversions between parameter records and bumps. */
int  roadBumpSetBeam(tRoad* road, const tRoadBeamParam* p, tRoadBump* b);
int  roadBumpSetCone(tRoad* road, const tRoadConeParam* p, tRoadBump* b);
int  roadBumpSetFriction(tRoad* road, const tRoadFrictionParam* p, tRoadBump* b);
int  roadBumpSetWave(tRoad* road, const tRoadWaveParam* p, tRoadBump* b);
int  roadBumpGetBeam(tRoad* road, const tRoadBump* b, tRoadBeamParam* p);
int  roadBumpGetCone(tRoad* road, const tRoadBump* b, tRoadConeParam* p);
int  roadBumpSetMesh(tRoad* road, const tRoadMeshParam* p, tRoadBump* b);
int  roadBumpGetMesh(tRoad* road, const tRoadBump* b, tRoadMeshParam* p);
int  roadBumpSetLatProfile(tRoad* road, const tRoadLatProfileParam* p, tRoadBump* b);
int  roadBumpGetLatProfile(tRoad* road, const tRoadBump* b, tRoadLatProfileParam* p);
/* A grid from spacings (u spacings nU + 1, v spacings nV + 1, nU rows of nV elevations); NULL
 * when two consecutive spacings are 0.002 or less, or memory runs out. */
tRoadMeshGrid* roadMeshGridNew(int nU, int nV, const double* du, const double* dv,
                               const double* z);
void roadMeshDataDelete(tRoadMeshGrid** grid);

int  roadBumpFree(tRoad* road, tRoadBump** bump);
void roadRefLineFreeBumps(tRoad* road, tRoadObjList* list);
int  roadRefLineReverseBumps(tRoad* road, tRoadRefLine* rl);
void roadBumpParamClear(int type, void* record);

/* Builder update (always 0) and the interval arrays (owned by the caller: one block, free()). */
int  roadBumpUpdate(tRoad* road, tRoadBump* bump);
tRoadBumpInterval* roadRefLineBuildBumpIntervals(tRoad* road, int refLineId, int mask,
                                                 int* count);
void roadBumpIntervalsFree(tRoadBumpInterval** intervals, int* count);
/* Frees the link's bump intervals. */
void roadLinkFreeBumpIntervals(tRoadLink* link);
/* The interval arrays of a junction's reference lines, rebuilt (rebuild 1) or only freed. */
void roadJunctionUpdateBumpIntervals(tRoad* road, tRoadJunction* junction, int rebuild);
/* The intervals of junction reference line slot `slot`; NULL and 0 when it has none. */
const tRoadBumpInterval* roadJunctionBumpIntervals(const tRoadJunction* junction, int slot,
                                                   int* count);

/* Evaluation (road/eval/RoadEvalBump.cpp): one lateral profile at (u along it, q across it)
 * with the line's direction and the side's sign; the knot interval of x (index in/out: a
 * cached guess in, -1 below the first knot, count - 1 above the last); 0 or -1. */
void roadBumpProfileEval(tRoadEvalHandle* h, const tRoadBump* bump, double u, double q,
                         double tx, double ty, double sign);
int  roadKnotFind(double x, const double* knots, int count, int* idx);
int  roadKnotIntervalCmp(double key, const double* knot);

/* The visualisation switch as a value text with its retained name (RoadParTxtMisc). */
int  roadSetHRVText(tRoad* road, int id, const char* text);
int  roadGetHRVText(tRoad* road, int id, char** out);
/* The mesh bump of an id: the bump itself, or a file segment's mesh; NULL none. */
tRoadBump* roadBumpMeshOf(tRoad* road, int id);

/* The data file's surface grid (shared); NULL when it holds none or one that is not usable. */
tRoadMeshGrid* roadDataFileMeshGrid(tRoad* road, int dataFileIdx);
/* Marks the link profiles a data-file mesh feeds for update, before it changes or goes, so
 * that its heights do not stay behind in them. */
void roadBumpMeshTouchProfiles(tRoad* road, const tRoadBump* b);

/* Operation-table row. */
int  roadBumpOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadBumpOpGet(tRoad* road, int id, int type, void* param);
int  roadBumpOpSet(tRoad* road, int id, int type, const void* param);
int  roadBumpOpDelete(tRoad* road, int id);
int  roadBumpOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadBumpOpFree(tRoad* road, tRoadObj* entry);
void roadBumpOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                          void* ctx);
void roadBumpOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                            void* ctx);
int  roadBumpOpSPlace(tRoad* road, tRoadObj* x, tRoadObjSPlace* out);

#endif

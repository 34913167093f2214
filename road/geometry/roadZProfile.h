/*
 * roadZProfile.h: the elevation, lateral slope and camber profiles of a link.
 *
 * A link holds three profiles (tRoadLink.ZProfile[0..2]: elevation E, slope S, camber C; its
 * surface is z(s, t) = E + S*t + C*t^2). Each keeps the nodes the user gave (registry objects of
 * type 90 under the profile object) and a working list of cubic pieces over [0, L] that the
 * profile's builder update (PHASE_2) computes from them; the evaluation reads only the pieces.
 * The link owns the records: it makes them (roadZProfileInit) and clears them
 * (roadZProfileClear) before it frees them.
 *
 * Threads: the records are written only while a road is built or edited (test-run start
 * thread); meanwhile the main thread only evaluates the pieces (roadZProfileEval), which neither
 * allocates nor writes.
 */
#ifndef KS_ROAD_GEOMETRY_ROADZPROFILE_H
#define KS_ROAD_GEOMETRY_ROADZPROFILE_H

#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

enum { ROAD_ZP_ELEV = 0, ROAD_ZP_SLOPE = 1, ROAD_ZP_CAMBER = 2 };

struct tRoadZProfile {
    int32_t Kind;           /* ROAD_ZP_* */
    int32_t ObjId;          /* type 80 + Kind; -1 while the profile has no object */
    int32_t HeightMode;     /* elevation: 1 absolute, 0 node values above the link's start z */
    double  Smoothing;      /* passed to the completion of the pieces */
    tRoadNodeList Nodes;    /* given nodes, kind 5, owned by the profile object */
    tRoadNodeList Pieces;   /* working list over [0, L], kind 5, no objects */
    int32_t ZeroPiece;      /* 1: Pieces is one piece whose cubic is +0 throughout (set by the
                             * finish, read while the road is finished) */
};
/* Sets ZeroPiece of the profile from its pieces. */
void roadZProfileMarkZero(tRoadZProfile* profile);

/* Makes the profile a kind 0..2 with height mode 1 and empty lists, and its object of `type`
 * (80..82) under the link with the wanted id (-1 automatic), registered for updates; 0, or -1
 * when the object cannot be made. */
int  roadZProfileInit(tRoad* road, tRoadZProfile* profile, int linkId, int kind, int type,
                      int wantedId);
/* Frees the nodes with their objects and the pieces, and removes the profile object; the link
 * frees the record. */
void roadZProfileClear(tRoad* road, tRoadZProfile* profile);
/* Builder update: pieces from the given nodes and the end conditions at the junctions. */
int  roadZProfileUpdate(tRoad* road, tRoadZProfile* profile);
/* The condition a junction at the link end puts on the profile; 1 with value, slope (-999 unset)
 * and the junction flag (the completion puts the value in place of an existing end node), 0 when
 * there is none. At junctions of kinds 10 and 20 the end node of `pieces` is removed. */
int  roadZProfileEndCond(tRoad* road, tRoadLink* link, int kind, int end, tRoadNodeList* pieces,
                         int* juncFlag, double* value, double* slope);
/* Lifts the elevation at one end (0 start, 1 end) by dz, the far end staying: a linear ramp on
 * the pieces and on the given nodes (two end nodes are added when none are given). */
int  roadZProfileScaleSlope(tRoad* road, tRoadLink* link, double dz, int end);

/* The piece that holds s, as roadZProfileEval takes it: its index; -1 when no piece holds s, -2
 * when the profile has no pieces. With `holds`, the s for which the same piece is found:
 * holds[0] <= s <= holds[1] and s < holds[2] (a walk along s keeps the piece while they hold). */
inline int roadZProfilePieceAt(const tRoadZProfile* profile, double s, double holds[3] = nullptr)
{
    constexpr double Eps = 1e-9;
    if (profile == nullptr || profile->Pieces.Count <= 0 || profile->Pieces.Items == nullptr)
        return -2;
    tRoadNodeHead* const* it = profile->Pieces.Items;
    const int n = profile->Pieces.Count;
    if (s < -Eps || s < it[0]->s - Eps || s > it[n - 1]->s + Eps)
        return -1;
    /* The piece roadNodeListEvalPoly takes (the last node counts to the piece before it),
     * searched here without calls: the last i of 0..n-2 whose node lies at or before s. */
    int i = 0;
    if (n == 1) {
        if (s > it[0]->s + Eps)
            return -1;
    } else {
        for (int len = n - 1; len > 1;) {
            const int half = len / 2;
            i += it[i + half]->s - Eps <= s ? half : 0;   /* no branch to mispredict */
            len -= half;
        }
    }
    if (holds != nullptr) {
        holds[0] = std::max(-Eps, it[0]->s - Eps);
        if (i > 0)
            holds[0] = std::max(holds[0], it[i]->s - Eps);
        holds[1] = it[n - 1]->s + Eps;   /* with one node also the test of n == 1 */
        holds[2] = i < n - 2 ? it[i + 1]->s - Eps : std::numeric_limits<double>::infinity();
    }
    return i;
}

/* The piece record i of the pieces. */
inline const tRoadNode1D* roadZProfilePiece(const tRoadZProfile* profile, int i)
{
    return reinterpret_cast<const tRoadNode1D*>(profile->Pieces.Items[i]);
}

/* Value and ds-derivative (either may be NULL) of a piece at s. */
inline void roadZProfilePieceEval(const tRoadNode1D* nd, double s, double* value, double* slope)
{
    const double u = s - nd->Head.s;
    if (value != nullptr)
        *value = ((nd->d * u + nd->c) * u + nd->b) * u + nd->a;
    if (slope != nullptr)
        *slope = (3.0 * nd->d * u + 2.0 * nd->c) * u + nd->b;
}

/* Horner's rule ((c3 u + c2) u + c1) u + c0 over the n coefficients c, low first. */
inline double roadPolyHorner(const double* c, int n, double u)
{
    double r = c[n - 1];
    for (int i = n - 2; i >= 0; --i)
        r = r * u + c[i];
    return r;
}

/* Whether roadPolyHorner(c, n, u) gives the same bits at every finite u (then *value): where c1..
 * are zeros (of either sign) each partial sum is a zero whose sign follows from the signs alone,
 * so from u's sign bit; c0 adds to it (x + 0 is x for x != 0). So the rule gives the same at
 * every finite u once it does at 1 and -1. A walk asks it once for each piece it keeps, so that
 * its steps skip a constant width, height or normal: the finish's box walks take a quarter fewer
 * instructions for it (5 % of the read of a road of 10 000 demo links). */
inline bool roadPolyConst(const double* c, int n, double* value)
{
    bool zeros = std::isfinite(c[0]);
    for (int i = 1; i < n; ++i)
        zeros = zeros && c[i] == 0;
    if (!zeros)
        return false;
    const double up = roadPolyHorner(c, n, 1), down = roadPolyHorner(c, n, -1);
    *value = up;
    return std::memcmp(&up, &down, sizeof up) == 0;
}

/* roadPolyConst for a profile piece's cubic (roadZProfilePieceEval's value). */
inline bool roadZProfilePieceConst(const tRoadNode1D* nd, double* value)
{
    const double c[4] = {nd->a, nd->b, nd->c, nd->d};
    return roadPolyConst(c, 4, value);
}

/* Value and ds-derivative of the pieces at s (either output may be NULL): 0; 1 when the profile
 * has no pieces (outputs untouched); -1 when no piece holds s. The link surface evaluates three
 * profiles per point, every cycle, for every wheel: inline, no allocation. */
inline int roadZProfileEval(const tRoadZProfile* profile, double s, double* value, double* slope)
{
    const int i = roadZProfilePieceAt(profile, s);
    if (i < 0)
        return i == -2 ? 1 : -1;
    roadZProfilePieceEval(roadZProfilePiece(profile, i), s, value, slope);
    return 0;
}

/* The row of the operation table (types 80..82). */
int  roadZProfileOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadZProfileOpGet(tRoad* road, int id, int type, void* param);
int  roadZProfileOpSet(tRoad* road, int id, int type, const void* param);
int  roadZProfileOpDelete(tRoad* road, int id);
int  roadZProfileOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadZProfileSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                            void* ctx);
void roadZProfilePredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx);
tRoadNodeList* roadZProfileNodeList(tRoad* road, tRoadObj* x);

#endif

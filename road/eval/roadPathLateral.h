/*
 * roadPathLateral.h: roadEvalPathLateralT's step on the handle's kept lateral facts inline for
 * the path placement (RoadPathEvalApi.cpp, which takes a path's lateral position once for every
 * traffic object's update) and the path evaluations of RoadPathEval.cpp; the out-of-line entry
 * point is roadPath.h's roadEvalPathLateralT, the look-up behind a miss
 * roadEvalPathLateralTLookup (RoadPathGeom.cpp).
 */
#ifndef KS_ROAD_EVAL_ROADPATHLATERAL_H
#define KS_ROAD_EVAL_ROADPATHLATERAL_H

#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadLane.h"

namespace roadlat {

/* The lane cubics as roadLaneGetBordersT evaluates them. */
inline double laneCubic(const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }
inline double laneCubicSlope(const double c[4], double x)
{
    return (3.0 * c[3] * x + 2.0 * c[2]) * x + c[1];
}

/* roadEvalPathLateralT's body. */
inline int lateralT(tRoadEvalHandle* h, int id, double refS, int* hint, double* t, double* slope)
{
    const tRoadEvalFacts& f = h->Facts;
    const tRoad* road = h->Road;
    if (f.LatPathId == id && f.LatSerial == road->FinishSerial && f.LatSerial != 0 &&
        road->Finished) {
        const double local = refS - f.LatS0;
        if (local > f.LatLo && local < f.LatHi) {
            const auto* poly = static_cast<const tRoadLanePoly*>(f.LatPoly);
            const double x = local - f.LatNodeS;
            *t = laneCubic(poly->c, x);
            *slope = laneCubicSlope(poly->c, x);
            return 0;
        }
    }
    return roadEvalPathLateralTLookup(h, id, refS, hint, t, slope);
}

} // namespace roadlat

#endif

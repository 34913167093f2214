/*
 * Evaluations of the environment's road for the other modules (see route/EnvRoute.h).
 */
#include "route/EnvRoute.h"

#include "base/Log.h"
#include "records/EnvRecord.h"
#include "road/Road.h"

#include <cmath>

// Turns positions along a route, or on a single road link, into world coordinates and direction
// vectors, using the shared Env record. Each evaluation makes its own road handle and deletes it
// again before returning. The start position comes from the route when Env.Route.ObjId is not
// negative, otherwise from Env.Link, and is then turned by the start yaw. A correction of the
// start s is stored in Env, so it has to come before the start position is asked for to have an
// effect on it. The general route evaluation takes an object id, and the variant by index only
// translates the index first.
int Env_GetStartPos(const char* prefix, double ds, double dt, double pos[3], double heading[3],
                    double lateral[3], double up[3])
{
    const char* p = prefix != nullptr ? prefix : "";
    // Results are collected in locals and copied out at the end, so a failing call leaves the
    // caller's arrays untouched.
    double P[3] = {0, 0, 0}, L[3] = {0, 0, 0}, Q[3] = {0, 0, 0}, N[3] = {0, 0, 0};
    if (Env.Route.ObjId >= 0) {
        const double s = Env.StartPos.s + ds;
        tRoadEvalHandle* h =
            Env.Road != nullptr
                ? RoadNewEvalHandle(Env.Road, 0,
                                    ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT | ROAD_EO_WIDTH,
                                    "Environment start position")
                : nullptr;
        // Stays negative when no handle could be made, so that case ends in the same error return
        // as a failed selection.
        int rv = -1;
        if (h == nullptr) {
            LogErrF(EC_Init, "%sfailed to get road handle", p);
        } else if ((rv = RoadRouteSelect(h, Env.Route.ObjId, 1)) < 0) {
            LogErrF(EC_Init, "%sfailed to select route (ObjId=%d)", p, Env.Route.ObjId);
        } else {
            if (rv > 0)
                Log("%spath not specified, route is used instead\n", p);
            tRoadRouteEvalIn in{};
            in.s = s;
            in.t = Env.StartPos.t + dt;
            tRoadRouteEvalOut out{};
            rv = RoadRouteEval(h, prefix, 0, &in, &out);
            if (rv == 0) {
                P[0] = out.x, P[1] = out.y, P[2] = out.z;
                for (int k = 0; k < 3; k++)
                    L[k] = out.Long[k], Q[k] = out.Lat[k], N[k] = out.Normal[k];
            }
        }
        // Freed before the result is checked, so the error return below does not leak the handle.
        if (h != nullptr)
            RoadDeleteEvalHandle(h);
        if (rv < 0 || h == nullptr) {
            LogErrF(EC_Init, "%sfailed to get start position on route (ObjId=%d, s=%gm)", p,
                    Env.Route.ObjId, s);
            return -1;
        }
    } else {
        /* on a road link the start point itself: ds and dt belong to routes */
        tRoadEvalHandle* h =
            Env.Road != nullptr
                ? RoadNewEvalHandle(Env.Road, 0, ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT,
                                    "Environment start position")
                : nullptr;
        if (h == nullptr) {
            LogErrF(EC_Init, "%sfailed to get road handle for link", p);
            return -1;
        }
        tRoadLinkEvalIn in{};
        in.Obj = RoadGetLinkId(Env.Road, Env.Link.ObjId);
        in.Mode = 1;
        in.s = Env.Link.s;
        in.t = Env.Link.t;
        tRoadLinkEvalOut out{};
        // A link id that cannot be found skips the evaluation and counts as a failure; the handle
        // is freed in both cases.
        const int rv = in.Obj >= 0 ? RoadLinkEval(h, prefix, &in, &out) : -1;
        RoadDeleteEvalHandle(h);
        if (rv != 0) {
            LogErrF(EC_Init, "%sfailed to get start position on road link %d", p, Env.Link.ObjId);
            return -1;
        }
        P[0] = out.x, P[1] = out.y, P[2] = out.z;
        for (int k = 0; k < 3; k++)
            L[k] = out.Long[k], Q[k] = out.Lat[k], N[k] = out.Normal[k];
    }
    // Turns the road's long and lat directions by the yaw about the normal. With Yaw 0 heading is
    // L and lateral is Q; with a yaw of 90 degrees c is 0 and sn is 1, so heading becomes Q and
    // lateral becomes -L. The up vector is not affected.
    const double c = std::cos(Env.StartPos.Yaw), sn = std::sin(Env.StartPos.Yaw);
    for (int k = 0; k < 3; k++) {
        if (pos != nullptr)
            pos[k] = P[k];
        if (heading != nullptr)
            heading[k] = c * L[k] + sn * Q[k];
        if (lateral != nullptr)
            lateral[k] = -sn * L[k] + c * Q[k];
        if (up != nullptr)
            up[k] = N[k];
    }
    return 0;
}

// Raises the start s to at least sMin and never lowers it. With a stored s of 2 m, sMin 5 logs a
// warning, stores 5 and returns 5, while sMin 1 changes nothing and returns 2. Without a route it
// returns 0 and leaves Env as it is.
double Env_StartPosCorrect(double sMin, const char* reason)
{
    if (Env.Route.ObjId < 0)
        return 0;
    if (sMin > Env.StartPos.s) {
        LogWarnF(EC_Init, "Vehicle start position on route corrected from %.3f m to %.3f m because of %s",
                 Env.StartPos.s, sMin, reason != nullptr ? reason : "");
        Env.StartPos.s = sMin;
    }
    return Env.StartPos.s;
}

// Selects the route on a fresh handle, evaluates it at s and t, and returns 0, or -1 on failure.
// The output pointers may each be null, and they are written only after the evaluation has
// succeeded.
int Env_EvalRoute(int routeObjId, int follow, int bumpMask, const char* prefix, double s,
                  double t, double pos[3], double lon[3], double lat[3], double normal[3],
                  double* borderL, double* borderR)
{
    const char* p = prefix != nullptr ? prefix : "";
    tRoadEvalHandle* h =
        Env.Road != nullptr
            ? RoadNewEvalHandle(Env.Road, bumpMask,
                                ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT | ROAD_EO_WIDTH,
                                "Environment route evaluation")
            : nullptr;
    if (h == nullptr) {
        LogErrF(EC_Init, "%sfailed to get road handle", p);
        return -1;
    }
    int rv = RoadRouteSelect(h, routeObjId, follow);
    if (rv < 0) {
        LogErrF(EC_Init, "%sfailed to select route (ObjId=%d)", p, routeObjId);
        RoadDeleteEvalHandle(h);
        return -1;
    }
    // A positive selection result is not an error; it is reported only when the caller asked to
    // follow a path.
    if (rv > 0 && follow)
        Log("%spath not specified, route is used instead\n", p);
    tRoadRouteEvalIn in{};
    in.s = s;
    in.t = t;
    tRoadRouteEvalOut out{};
    rv = RoadRouteEval(h, prefix, 0, &in, &out);
    // The results are already in out, so the handle can go before the check, which covers both
    // outcomes.
    RoadDeleteEvalHandle(h);
    if (rv != 0)
        return -1;
    for (int k = 0; k < 3; k++) {
        if (lon != nullptr)
            lon[k] = out.Long[k];
        if (lat != nullptr)
            lat[k] = out.Lat[k];
        if (normal != nullptr)
            normal[k] = out.Normal[k];
    }
    if (pos != nullptr)
        pos[0] = out.x, pos[1] = out.y, pos[2] = out.z;
    if (borderL != nullptr)
        *borderL = out.Border[0];
    if (borderR != nullptr)
        *borderR = out.Border[1];
    return 0;
}

int Env_EvalRouteByIdx(int routeIdx, int follow, int bumpMask, const char* prefix, double s,
                       double t, double pos[3], double lon[3], double lat[3], double normal[3],
                       double* borderL, double* borderR)
{
    // Without a road the id is -1, and the call below then fails on the missing handle and returns
    // -1.
    const int id = Env.Road != nullptr ? RoadGetRouteObjId(Env.Road, routeIdx) : -1;
    return Env_EvalRoute(id, follow, bumpMask, prefix, s, t, pos, lon, lat, normal, borderL,
                         borderR);
}

/*
 * Placing a trailer at its start on the route: its hitch onto the towing unit's hitch, its body
 * turned into the road's frame there (and further by the start heading), moving at the start
 * speed along its own x axis. Only on a route; failures are logged and end only the placement,
 * the trailer start then fails at its next check.
 *
 * Threads: the test-run start thread (the trailer start, phase 5), while no cycle runs.
 */
#include "vehicle/Trailer.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "numerics/NumUtil.h"
#include "road/Road.h"

#include <cmath>

namespace {

constexpr double RadToDeg = 57.29577951;
const char* const Prefix = "Trailer StartCondition: ";

/* Frees the evaluation handle whichever way the placement ends. */
struct tHandle {
    tRoadEvalHandle* h;
    ~tHandle()
    {
        if (h)
            RoadDeleteEvalHandle(h);
    }
};

void place(tTrailerModel* tr, tRoadEvalHandle* h)
{
    tRoadRouteEvalIn in{};
    tRoadRouteEvalOut out{};
    in.s = DrivMan.Init.StartS;
    in.t = DrivMan.Init.LaneOffset;
    in.x = tr->Vhcl.Hitch.t_0[0];
    in.y = tr->Vhcl.Hitch.t_0[1];
    in.z = tr->Vhcl.Hitch.t_0[2];
    if (RoadRouteEval(h, Prefix, 2, &in, &out) != 0)
        return;
    /* onto the road's tangent plane along its normal, for the second evaluation only */
    const double d = (out.x - in.x) * out.Normal[0] + (out.y - in.y) * out.Normal[1] + (out.z - in.z) * out.Normal[2];
    in.x += d * out.Normal[0];
    in.y += d * out.Normal[1];
    in.z += d * out.Normal[2];
    if (RoadRouteEval(h, Prefix, 2, &in, &out) != 0)
        return;

    double ex[3], ey[3];
    const double* ez = out.Normal;
    const double psi = Env.StartPos.Yaw;
    const double c = std::cos(psi), s = std::sin(psi);
    for (int k = 0; k < 3; k++) {
        ex[k] = psi != 0.0 ? c * out.Long[k] + s * out.Lat[k] : out.Long[k];
        ey[k] = psi != 0.0 ? -s * out.Long[k] + c * out.Lat[k] : out.Lat[k];
    }
    double roll = 0, pitch = 0, yaw = 0;
    Num_AnglesZYXFromAxes(ex, ey, &roll, &pitch, &yaw);
    if (SimCore.LogVerbose > 3) {
        Log("Trailer Positioning:\n");
        Log("  sRoad:           s=%8.3f y=%8.3f\n", in.s, in.t);
        Log("  RoadSurface:      r=[%8.3f; %8.3f; %8.3f]\n", out.x, out.y, out.z);
        Log("  Orientation:     ex=[%8.3f; %8.3f; %8.3f]\n", ex[0], ex[1], ex[2]);
        Log("                   ey=[%8.3f; %8.3f; %8.3f]\n", ey[0], ey[1], ey[2]);
        Log("                   ez=[%8.3f; %8.3f; %8.3f]\n", ez[0], ez[1], ez[2]);
        Log("  Rotation Angles ZYX=[%8.3f; %8.3f; %8.3f]\n", roll * RadToDeg, pitch * RadToDeg, yaw * RadToDeg);
    }

    tBodyFrame& F = tr->Fr1;
    F.r_zyx[0] += roll;
    F.r_zyx[1] += pitch;
    F.r_zyx[2] += yaw;
    if (tr->Kin)
        tr->Kin(tr);
    for (int k = 0; k < 3; k++)
        F.t_0[k] += tr->Vhcl.Hitch.t_0[k] - tr->Hitch.t_0[k];
    const double v = DrivMan.Init.Velocity;
    for (int k = 0; k < 3; k++)
        F.v_0[k] = v * F.Tr2Fr0[3 * k];
}

} // namespace

void Trailer_PlaceOnRoute(tTrailerModel* tr)
{
    if (Env.Route.ObjId < 0) {
        LogErrF(EC_Init, "%sfailed to place trailer on the road (works only on route)", Prefix);
        return;
    }
    tHandle H{Env.Road ? RoadNewEvalHandle(Env.Road, 0, 7, nullptr) : nullptr};
    if (!H.h) {
        LogErrF(EC_Init, "%sfailed to get road handle", Prefix);
        return;
    }
    const int r = RoadRouteSelect(H.h, Env.Route.ObjId, 1);
    if (r < 0) {
        LogErrF(EC_Init, "%sfailed to select route %d", Prefix, Env.Route.ObjId);
        return;
    }
    if (r > 0)
        Log("%spath not specified, route is used instead\n", Prefix);
    place(tr, H.h);
}

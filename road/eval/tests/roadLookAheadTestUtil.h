/* Roads for the look-ahead tests: a straight link of 1000 m (right-hand traffic, one lane a
 * side, speed type 7 at 25 m/s) with a route along its right lane, and the markers to put on
 * it. */
#ifndef KS_ROAD_EVAL_TESTS_ROADLOOKAHEADTESTUTIL_H
#define KS_ROAD_EVAL_TESTS_ROADLOOKAHEADTESTUTIL_H

#include "road/core/roadUpd.h"
#include "road/eval/roadPathAttr.h"
#include "road/eval/roadRoute.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roadahead {

constexpr double TypeSpeed = 25.0;   /* m/s of speed type 7 */

inline int addSpeed(tRoad* r, int parent, double s, double kmh, int dirValid = 1)
{
    tRoadMarkerParam p = {};
    p.DrvSpeed = {s, s, 0, 0, 0, 0, dirValid, kmh, const_cast<char*>("kmh"), nullptr};
    return RoadAddMarkerAuto(r, parent, OT_MarkerDrvSpeed, &p);
}

inline int addStop(tRoad* r, int parent, double s, int mode = 0, int dirValid = 1)
{
    tRoadMarkerParam p = {};
    p.DrvStop = {s, 0, 0, 0, dirValid, mode, -1, 2.0, nullptr};
    return RoadAddMarkerAuto(r, parent, OT_MarkerDrvStop, &p);
}

inline int addPylon(tRoad* r, int parent, double s, int dirValid = 1)
{
    tRoadMarkerParam p = {};
    p.DrvPylon = {s, 0, 0, 0, dirValid, 3.0, nullptr};
    return RoadAddMarkerAuto(r, parent, OT_MarkerDrvPylon, &p);
}

inline int addWind(tRoad* r, int parent, double s, double ms, double angleDeg)
{
    tRoadMarkerParam p = {};
    p.EnvWind = {s, s, 0, 0, 1, ms, angleDeg, const_cast<char*>("ms"), nullptr};
    return RoadAddMarkerAuto(r, parent, OT_MarkerEnvWind, &p);
}

/* The entries of a path's attribute list of a kind as (s, value, set) triples. */
struct Entry {
    double s, v;
    int set;
};
inline std::vector<Entry> entries(tRoad* r, int pathId, int kind)
{
    std::vector<Entry> out;
    if (const tRoadPathAttrList* l = roadPathGetAttrList(r, pathId, kind))
        for (int i = 0; i < l->n; ++i)
            out.push_back({l->Items[i].s, l->Items[i].Value, l->Items[i].Set});
    return out;
}

struct Straight {
    roadtest::RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;
    int lp = -1, lpLeft = -1;
    int route = -1;

    explicit Straight(double length = 1000)
    {
        RoadSetDrivingSide(r, -1);
        RoadSetRSTSpeed(r, 7, TypeSpeed);
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, length)};
        link = roadeval::addLink(r, spec);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        lp = roadroute::lanePathOf(r, link.LaneId[1]);
        lpLeft = roadroute::lanePathOf(r, link.LaneId[0]);
    }
    /* The route along the right lane, made after the markers. */
    int makeRoute()
    {
        route = roadroute::addRoute(r, {lp});
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        return route;
    }
    tRoadRoute* rec() const { return roadRouteOf(r, route); }
    /* Makes the route closed: it goes on at loopS after its end. */
    void loop(double loopS, double loopLength)
    {
        tRoadRoute* rr = rec();
        rr->LoopElem = 0;
        rr->LoopS = loopS;
        rr->LoopLength = loopLength;
    }
    int update() { return RoadBuilderUpdate(r, MAX_PHASES); }
    bool hasMsgWith(const std::string& part) const
    {
        for (int i = 0; i < r->nMsgs; ++i)
            if (r->Msgs[i].Text != nullptr && std::string(r->Msgs[i].Text).find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace roadahead

#endif

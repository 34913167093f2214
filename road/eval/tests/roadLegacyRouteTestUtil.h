/* Roads in the older route model for its tests: the three-link chain of the route tests, and a
 * loop of one link whose both ends join one junction. */
#ifndef KS_ROAD_EVAL_TESTS_ROADLEGACYROUTETESTUTIL_H
#define KS_ROAD_EVAL_TESTS_ROADLEGACYROUTETESTUTIL_H

#include "road/eval/roadLegacyRoute.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace roadlegacy {

inline void toLegacy(tRoad* r)
{
    r->ModelFlags |= ROAD_MF_OLD_ROUTES;
}

/* A finalized route over the links (object ids) with their reverse flags. */
inline int route(tRoad* r, std::initializer_list<std::pair<int, int>> links, bool update = true)
{
    const int id = RoadAddRoute(r);
    for (const auto& [link, rev] : links)
        EXPECT_EQ(RoadRouteAddLink(r, id, link, rev), 0) << link;
    if (update) {
        EXPECT_EQ(RoadRouteUpdate(r, id), 0);
    }
    return id;
}

inline bool hasMsgStart(const tRoad* r, const std::string& start)
{
    for (int i = 0; i < r->nMsgs; ++i)
        if (std::strncmp(r->Msgs[i].Text, start.c_str(), start.size()) == 0)
            return true;
    return false;
}

struct LegacyChain : roadroute::Chain {
    /* Without conPaths the junctions' connection paths go before the switch: a road of the older
     * model has no paths, and curves fixed at lane paths cannot be placed once path queries
     * refuse, so changing the lanes would fail their update. */
    explicit LegacyChain(bool conPaths = true)
    {
        for (int k = 0; k < 2 && !conPaths; ++k) {
            RoadDeleteConPath(r, cp[k]);
            RoadDeleteConPath(r, cpBack[k]);
            cp[k] = cpBack[k] = -1;
        }
        toLegacy(r);
    }
    /* Usable length of link k between its junction borders. */
    double part(int k) const
    {
        return link(k)->End[1].sJuncEntry[0] - link(k)->End[0].sJuncEntry[0];
    }
};

/* Junction at the origin with arms east (0 deg) and north (90 deg), 10 m out; one link leaves
 * the east arm heading east and turns left by 270 deg (radius 10 m) into the north arm. */
struct Loop : roadroute::RoadBase {
    int junc = -1;
    int link = -1;

    Loop()
    {
        RoadSetDrivingSide(r, -1);
        junc = c.junction(0, 0);
        const int east = c.arm(junc, 0), north = c.arm(junc, 90);
        roadeval::LinkSpec spec;
        spec.x0 = 10;
        spec.segs = {roadeval::segment(ST_TurnLeft, 10, 270)};
        link = roadeval::addLink(r, spec).ObjId;
        EXPECT_EQ(RoadConnectLinkToJunctionArm(r, east, link, 0, 0), 0);
        EXPECT_EQ(RoadConnectLinkToJunctionArm(r, north, link, 1, 0), 0);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        toLegacy(r);
    }
};

inline tRoadLegacyRoute* rec(tRoad* r, int id)
{
    return roadLegacyRouteGet(r, id);
}

} // namespace roadlegacy

#endif

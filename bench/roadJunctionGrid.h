// The junction grid of the road benchmarks: 3 x 4 junctions 1 km apart joined by 17 straight
// links of 1 km, every link end connected to the junction arm that points at its neighbour.
// junctionGrid gives the bare network (optionally with one lane a side, right-hand traffic);
// junctionGridWithPaths adds every lane's lane path and every junction's connection paths and
// finishes.
#ifndef KS_BENCH_ROADJUNCTIONGRID_H
#define KS_BENCH_ROADJUNCTIONGRID_H

#include "road/core/roadInt.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"

#include <vector>

namespace benchgrid {

constexpr int Rows = 3, Cols = 4;
constexpr double Spacing = 1000;   /* m */

/* The grid's object ids: junctions, links towards east (row, col) and towards north. */
struct Grid {
    tRoad* road = nullptr;
    int junc[Rows][Cols];
    int east[Rows][Cols - 1];
    int north[Rows - 1][Cols];
};

inline Grid junctionGrid(bool withLanes)
{
    Grid g;
    tRoad* road = RoadNew();
    g.road = road;
    if (withLanes)
        RoadSetDrivingSide(road, -1);
    int (&junc)[Rows][Cols] = g.junc;
    int arm[Rows][Cols][4];   /* towards east, north, west, south; -1 none */
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            tRoadJunctionParam jp = {};
            jp.x = c * Spacing;
            jp.y = r * Spacing;
            jp.Friction = 1;
            jp.SpeedType = 7;
            junc[r][c] = RoadAddJunction(road, &jp);
            const bool has[4] = {c + 1 < Cols, r + 1 < Rows, c > 0, r > 0};
            for (int k = 0; k < 4; ++k) {
                arm[r][c][k] = -1;
                if (!has[k])
                    continue;
                tRoadJunctionArmParam ap = {};
                ap.DistKind = AD_Length;
                ap.Dist = 10;
                ap.Angle = 90.0 * k;
                ap.LinkId = -1;
                arm[r][c][k] = RoadAddJunctionArm(road, junc[r][c], &ap);
            }
        }
    }
    auto link = [&](int r0, int c0, int r1, int c1, int dir) {
        tRoadLinkParam p = {};
        p.Node0[0] = c0 * Spacing;
        p.Node0[1] = r0 * Spacing;
        p.Node1[0] = c1 * Spacing;
        p.Node1[1] = r1 * Spacing;
        p.Heading0 = p.Heading1 = 90.0 * dir;
        p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
        p.Friction = 1;
        p.SpeedType = 7;
        const int id = RoadAddLink(road, &p);
        tRoadSegmentParam s = {};
        s.Kind = ST_Straight;
        s.P[0] = Spacing;
        RoadAddSegment(road, static_cast<tRoadLink*>(roadObjEntry(road, id)->Record)->RefLine.ObjId,
                       &s, -1, -1, -1);
        if (withLanes) {
            const tRoadLaneSectionParam lsp = {0};
            RoadAddLaneSection(road, id, &lsp);   /* one default lane a side */
        }
        RoadConnectLinkToJunctionArm(road, arm[r0][c0][dir], id, 0, 0);
        RoadConnectLinkToJunctionArm(road, arm[r1][c1][(dir + 2) % 4], id, 1, 0);
        return id;
    };
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            if (c + 1 < Cols)
                g.east[r][c] = link(r, c, r, c + 1, 0);
            if (r + 1 < Rows)
                g.north[r][c] = link(r, c, r + 1, c, 1);
        }
    }
    return g;
}

inline Grid junctionGridWithPaths()
{
    Grid g = junctionGrid(true);
    tRoad* road = g.road;
    RoadAddLanePaths(road);
    RoadBuilderUpdate(road, MAX_PHASES);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            RoadJunctionAutoConPaths(road, g.junc[r][c]);
    RoadBuilderFinish(road);
    return g;
}

/* The links of the 12-link route through the grid, with 1 when it runs along the link: east
 * along row 0, north along column 3, west along row 2, south to row 1, east to column 2, south
 * to row 0. */
struct RouteStep {
    int link;
    int along;
};
inline std::vector<RouteStep> snakeSteps(const Grid& g)
{
    return {
        {g.east[0][0], 1}, {g.east[0][1], 1}, {g.east[0][2], 1}, {g.north[0][3], 1},
        {g.north[1][3], 1}, {g.east[2][2], 0}, {g.east[2][1], 0}, {g.east[2][0], 0},
        {g.north[1][0], 0}, {g.east[1][0], 1}, {g.east[1][1], 1}, {g.north[0][2], 0},
    };
}

/* That route (lane paths joined by the junctions' connection paths), the road finished. */
inline int snakeRoute(const Grid& g)
{
    const std::vector<RouteStep> steps = snakeSteps(g);
    std::vector<tRoadRouteLinkInfo> info(steps.size());
    std::vector<tRoadRouteLinkInfo*> list;
    for (size_t i = 0; i < steps.size(); ++i) {
        info[i] = {};
        info[i].Along = steps[i].along;
        info[i].LinkObjId = steps[i].link;
        list.push_back(&info[i]);
    }
    list.push_back(nullptr);
    const int route = RoadAddRouteFromLinkList(g.road, 0, list.data());
    RoadBuilderFinish(g.road);
    return route;
}

} // namespace benchgrid

#endif

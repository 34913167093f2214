/* Roads for evaluation tests and benchmarks, built through the public interface only: links of
 * segments with lanes, margins, elevation and slope profiles, and the 10 km network of ten
 * 1 km links the benchmarks run on. */
#ifndef KS_ROAD_EVAL_TESTS_ROADEVALTESTUTIL_H
#define KS_ROAD_EVAL_TESTS_ROADEVALTESTUTIL_H

#include "road/Road.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace roadeval {

using roadtest::RoadPtr;

struct HandleFree {
    void operator()(tRoadEvalHandle* h) const { RoadDeleteEvalHandle(h); }
};
using HandlePtr = std::unique_ptr<tRoadEvalHandle, HandleFree>;

inline tRoadSegmentParam segment(int kind, double p0, double p1 = 0, double p2 = 0)
{
    return roadtest::segParam(kind, p0, p1, p2);
}

/* A link as the tests describe it. Profiles: (s, value) nodes, linear; none when empty. */
struct LinkSpec {
    double x0 = 0, y0 = 0, z0 = 0;
    double headingDeg = 0;
    std::vector<tRoadSegmentParam> segs;
    double laneWidth = 3.5;      /* one lane a side */
    double margin = 0;           /* roadside lane a side, 0 none */
    std::vector<std::pair<double, double>> elevation;
    std::vector<std::pair<double, double>> slope;
    double friction = 1.0;
};

struct BuiltLink {
    int ObjId = -1;              /* link object id */
    int LinkId = -1;             /* slot in the road's link table */
    int RefLineId = -1;
    int LaneSectionId = -1;
    int LaneId[2] = {-1, -1};    /* left, right driving lane */
    int RoadsideId[2] = {-1, -1};
};

/* End point of a chain of straights, turns and clothoids from (x, y) at heading h (rad),
 * integrated with Simpson's rule: the link's end node must lie where its segments end. */
inline void segmentsEnd(const std::vector<tRoadSegmentParam>& segs, double xy[2], double& h)
{
    const auto curv = [](double r) { return r >= ROAD_INF_RADIUS * 0.5 ? 0.0 : 1.0 / r; };
    for (const tRoadSegmentParam& sp : segs) {
        double len = 0, k0 = 0, k1 = 0;
        const double sgn = sp.Kind == ST_TurnRight || sp.Kind == ST_ClothRight ? -1 : 1;
        switch (sp.Kind) {
        case ST_Straight: len = sp.P[0]; break;
        case ST_TurnLeft:
        case ST_TurnRight:
            k0 = k1 = sgn / sp.P[0];
            len = sp.P[0] * sp.P[1] * M_PI / 180;
            break;
        default:
            k0 = sgn * curv(sp.P[0]);
            k1 = sgn * curv(sp.P[1]);
            len = 2 * sp.P[2] * M_PI / 180 / std::fabs(k0 + k1);
            break;
        }
        const int n = 4000;
        const double ds = len / n;
        const auto head = [&](double s) { return h + k0 * s + (k1 - k0) * s * s / (2 * len); };
        double sx = 0, sy = 0;
        for (int i = 0; i <= n; i++) {
            const double w = i == 0 || i == n ? 1 : (i % 2 ? 4 : 2);
            sx += w * std::cos(head(i * ds));
            sy += w * std::sin(head(i * ds));
        }
        xy[0] += sx * ds / 3;
        xy[1] += sy * ds / 3;
        h = head(len);
    }
}

inline int addProfile(tRoad* road, int linkId, int type,
                      const std::vector<std::pair<double, double>>& nodes)
{
    if (nodes.empty())
        return 0;
    std::vector<tRoadNodeParam> np;
    for (const auto& [s, v] : nodes)
        np.push_back({s, v, -999, -999, -999, 0, 1});
    tRoadZProfileParam zp = {int(np.size()), np.data(), 1, 0};
    return RoadAddZProfile(road, linkId, type, &zp) < 0 ? -1 : 0;
}

/* Adds the link with its segments, lane section, lanes and profiles; ObjId -1 on failure. */
inline BuiltLink addLink(tRoad* road, const LinkSpec& spec)
{
    BuiltLink out;
    tRoadLinkParam lp = {};
    lp.Node0[0] = spec.x0;
    lp.Node0[1] = spec.y0;
    lp.Node0[2] = spec.z0;
    double end[2] = {spec.x0, spec.y0}, h1 = spec.headingDeg * M_PI / 180;
    segmentsEnd(spec.segs, end, h1);
    lp.Node1[0] = end[0];
    lp.Node1[1] = end[1];
    lp.Node1[2] = spec.elevation.empty() ? spec.z0 : spec.elevation.back().second;
    lp.Heading0 = spec.headingDeg;
    lp.Heading1 = h1 * 180 / M_PI;
    lp.Friction = spec.friction;
    lp.Junc0 = lp.Junc1 = lp.Arm0 = lp.Arm1 = -1;
    lp.SpeedType = 7;
    const int link = RoadAddLink(road, &lp);
    if (link < 0)
        return out;
    tRoadLinkNodes nodes = {};
    for (int i = 0; i < RoadGetLinkCount(road) + 8; i++)
        if (RoadGetLinkNodes(road, i, &nodes) == 0 && nodes.ObjId == link) {
            out.LinkId = i;
            break;
        }
    int rlType = 0;
    for (int id = 0; id <= link + 4 && out.RefLineId < 0; id++)
        if (RoadGetObjectType(road, id) == OT_RefLine &&
            RoadGetObjectParent(road, id, &rlType) == link)
            out.RefLineId = id;
    for (tRoadSegmentParam sp : spec.segs)
        if (RoadAddSegment(road, out.RefLineId, &sp, -1, -1, -1) < 0)
            return out;
    const tRoadLaneSectionParam lsp = {0};
    out.LaneSectionId = RoadAddLaneSection(road, link, &lsp);
    if (out.LaneSectionId < 0)
        return out;
    /* The new section holds one default lane a side: give it the wanted width. */
    tRoadLaneParam lane = {{spec.laneWidth, spec.laneWidth}, 0, 0, {0, 0, 0}, 0, nullptr};
    for (int id = out.LaneSectionId; id <= out.LaneSectionId + 40; id++) {
        int side = -1;
        tRoadLaneParam got = {};
        if (RoadGetObjectType(road, id) != OT_Lane ||
            RoadGetObjectParent(road, id, &rlType) != out.LaneSectionId ||
            RoadGetLane(road, id, &got, &side) != 0)
            continue;
        free(got.Nodes);
        if (side == 0 || side == 1) {
            out.LaneId[side] = id;
            RoadSetLane(road, id, &lane);
        }
    }
    if (spec.margin > 0) {
        tRoadLaneParam rs = {{spec.margin, spec.margin}, 0, 5, {0, 0, 0}, 0, nullptr};
        for (int side = 0; side < 2; side++) {
            out.RoadsideId[side] = RoadAddRoadsideLane(road, out.LaneSectionId, side);
            if (out.RoadsideId[side] < 0 || RoadSetLane(road, out.RoadsideId[side], &rs) != 0)
                return out;
        }
    }
    if (addProfile(road, link, OT_ElevProfile, spec.elevation) != 0 ||
        addProfile(road, link, OT_SlopeProfile, spec.slope) != 0)
        return out;
    out.ObjId = link;
    return out;
}

/* The link of the acceptance checks: Straight 1000 from (0, 0) heading 0, one 3.5 m lane a
 * side, elevation 100 at s 0 and 110 at s 1000 (linear, absolute), slope 0.02, friction 0.9. */
inline LinkSpec slopedStraight()
{
    LinkSpec s;
    s.segs = {segment(ST_Straight, 1000)};
    s.z0 = 100;
    s.elevation = {{0, 100}, {1000, 110}};
    s.slope = {{0, 0.02}, {1000, 0.02}};
    s.friction = 0.9;
    return s;
}

/* Ten links of 1 km, 50 m apart side by side, of straights, turns and clothoids, one 3.5 m
 * lane and a 0.5 m margin a side, elevation and slope profiles. Returns the road unfinished. */
inline std::vector<BuiltLink> addNetwork(tRoad* road)
{
    std::vector<BuiltLink> links;
    for (int i = 0; i < 10; i++) {
        LinkSpec s;
        s.y0 = 50.0 * i;
        s.z0 = 10.0 * i;
        s.margin = 0.5;
        /* Courses of 1 km whose sideways drift stays well below the 50 m spacing. */
        switch (i % 3) {
        case 0:
            s.segs = {segment(ST_Straight, 1000)};
            break;
        case 1:   /* gentle S of two turns: 2 x 500 m on a 20 km radius */
            s.segs = {segment(ST_TurnLeft, 20000, 500.0 / 20000 * 180 / M_PI),
                      segment(ST_TurnRight, 20000, 500.0 / 20000 * 180 / M_PI)};
            break;
        default: {   /* clothoids into and out of a left bend, then of a right bend */
            const double a = 0.6, r = 10000, lc = 2 * r * a * M_PI / 180;
            s.segs = {segment(ST_Straight, 100),
                      segment(ST_ClothLeft, ROAD_INF_RADIUS, r, a),
                      segment(ST_ClothLeft, r, ROAD_INF_RADIUS, a),
                      segment(ST_ClothRight, ROAD_INF_RADIUS, r, a),
                      segment(ST_ClothRight, r, ROAD_INF_RADIUS, a),
                      segment(ST_Straight, 900 - 4 * lc)};
            break;
        }
        }
        s.elevation = {{0, s.z0}, {300, s.z0 + 3}, {700, s.z0 - 2}, {1000, s.z0 + 1}};
        s.slope = {{0, 0.02}, {500, -0.01}, {1000, 0.015}};
        links.push_back(addLink(road, s));
    }
    return links;
}

/* Captures what the error hook prints while alive. */
struct LogCapture {
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void hook(int errClass, const char* fmt, ...)
    {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        lines().push_back(std::to_string(errClass) + ":" + buf);
    }
    decltype(RoadLogErr) saved;
    LogCapture() : saved(RoadLogErr)
    {
        lines().clear();
        RoadLogErr = hook;
    }
    ~LogCapture() { RoadLogErr = saved; }
};

/* A layout filled by its counts: the entries within the counts equal the plain evaluation's,
 * the ones past them keep the fill byte the record was prepared with (nothing wrote there). */
inline void expectLanesByCounts(const tRoadLaneLayout& plain, const tRoadLaneLayout& byCounts,
                                unsigned char fill)
{
    for (int side = 0; side < 2; side++) {
        const int n = side == 0 ? plain.nLeft : plain.nRight;
        const tRoadLaneLayoutEntry* ea = side == 0 ? plain.Left : plain.Right;
        const tRoadLaneLayoutEntry* eb = side == 0 ? byCounts.Left : byCounts.Right;
        for (int i = 0; i < ROAD_EVAL_MAX_LANES; i++) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&eb[i]);
            if (i < n) {
                EXPECT_EQ(std::memcmp(&ea[i], &eb[i], sizeof ea[i]), 0) << side << " " << i;
            } else {
                EXPECT_TRUE(std::all_of(bytes, bytes + sizeof eb[i], [fill](unsigned char x) { return x == fill; }))
                    << side << " " << i;
            }
        }
    }
}

} // namespace roadeval

#endif

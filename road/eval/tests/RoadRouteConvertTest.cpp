// Routes of older road files rebuilt as driving-path routes when the road leaves the older route
// model: lane and junction connection paths where the course keeps to lane centres, user paths
// where it leaves them, one stored report per route.
#include "road/eval/roadRouteConvert.h"

#include "road/eval/tests/roadLegacyRouteTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/files/roadFiles.h"
#include "params/Info.h"
#include "params/infoInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using roadlegacy::LegacyChain;
using roadlegacy::Loop;

/* A route of the older model over the links with the automatic course of right-hand traffic;
 * `entries` adds course nodes (element, s, lane code, offset) before finalisation. */
struct Entry {
    int Elem;
    double s;
    int Code;
    double Offset;
};
int legacyRoute(tRoad* r, std::initializer_list<int> links, const char* name,
                std::initializer_list<Entry> entries = {}, bool course = true)
{
    const int id = RoadAddRoute(r);
    for (int l : links)
        EXPECT_EQ(RoadRouteAddLink(r, id, l, 0), 0);
    if (course) {
        EXPECT_EQ(roadLegacyRouteBuild(r, id, -1), 0);
    }
    for (const Entry& e : entries)
        EXPECT_EQ(roadLegacyRouteSetEntry(r, id, e.Elem, e.s, e.Code, e.Offset), 0);
    EXPECT_EQ(RoadRouteUpdate(r, id), 0);
    EXPECT_EQ(RoadRouteSetName(r, id, name), 0);
    return id;
}

/* Sum of the link parts of an older route. */
double linkParts(tRoad* r, int id)
{
    const tRoadLegacyRoute* lr = roadlegacy::rec(r, id);
    double sum = 0;
    for (int k = 0; k < lr->Elems.Count; ++k)
        sum += roadLegacyElemLinkLen(roadLegacyRouteElem(lr, k));
    return sum;
}

std::vector<int> drvPaths(tRoad* r, int routeId)
{
    int* ids = nullptr;
    double *s0 = nullptr, *s1 = nullptr;
    const int n = RoadGetDrvPathList(r, RoadRouteGetDrvPathObjId(r, routeId), &ids, &s0, &s1);
    std::vector<int> out(ids, ids + std::max(n, 0));
    free(ids);
    free(s0);
    free(s1);
    return out;
}

/* Link parts of the new route: its driving-path elements that lie on links. */
double newLinkParts(tRoad* r, int routeId)
{
    const tRoadRoute* route = roadRouteOf(r, routeId);
    double sum = 0;
    for (int i = 0; i < route->DrvPath->nElems; ++i) {
        const tRoadDrvPathElem& e = route->DrvPath->Elems[i];
        int along = 0;
        if (roadPathGetBaseLink(r, e.Path->ObjId, &along) != nullptr)
            sum += e.RefLength;
    }
    return sum;
}

/* Stored messages from index `from` on. */
std::vector<std::string> msgsFrom(const tRoad* r, int from)
{
    std::vector<std::string> out;
    for (int i = from; i < r->nMsgs; ++i)
        out.emplace_back(r->Msgs[i].Text);
    return out;
}

/* Converts a road read from a 6.0 file; the messages stored by the conversion. */
std::vector<std::string> convert(tRoad* r)
{
    r->FileVersionMajor = 6;
    r->FileVersionMinor = 0;
    const int from = r->nMsgs;
    EXPECT_EQ(roadUpdateRouteModel(r, 7), 0);
    EXPECT_EQ(r->ModelFlags & ROAD_MF_OLD_ROUTES, 0u);
    EXPECT_EQ(r->OldRoutes.n, 0);
    return msgsFrom(r, from);
}

std::string success(int id, const char* name, const char* lengths)
{
    return "Conversion of the route " + std::to_string(id) + " '" + name +
           "' was successful -\n" + lengths;
}

} // namespace

TEST(RoadRouteConvert, LaneCentresBecomeLanePathsAndJunctionConnectionPaths)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = legacyRoute(r, {f.links[0], f.links[1], f.links[2]}, "Main");
    const double parts = linkParts(r, id);
    const std::vector<std::string> msgs = convert(r);

    // The update's note and one report; nothing of the conversion's own steps is stored.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], "Updating route from version 6.0 to version 9.0");
    EXPECT_EQ(msgs[1], success(id, "Main", "   old length  \t340\n   new length\t340"));

    ASSERT_TRUE(roadObjIsRoute(r, id));
    EXPECT_STREQ(RoadRouteGetName(r, id), "Main");
    // The junctions' own connection paths are used, none are added.
    EXPECT_EQ(drvPaths(r, id), (std::vector<int>{f.lp[0], f.cp[0], f.lp[1], f.cp[1], f.lp[2]}));
    EXPECT_NEAR(newLinkParts(r, id), parts, 1e-9);
}

TEST(RoadRouteConvert, CourseLeavingTheLanesBecomesAUserPathJoinedOnTheLink)
{
    LegacyChain f;
    tRoad* r = f.r;
    // On the middle link the course moves 1 m left of the lane centre at 30 m and is back at 60.
    const int id = legacyRoute(r, {f.links[0], f.links[1], f.links[2]}, "Swerve",
                               {{1, 30, -2, 1.0}, {1, 60, -2, 0}});
    const double parts = linkParts(r, id);
    const std::vector<std::string> msgs = convert(r);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1], success(id, "Swerve", "   old length  \t340\n   new length\t340"));

    const std::vector<int> paths = drvPaths(r, id);
    int users = 0, linkConPaths = 0;
    for (int p : paths) {
        const int type = RoadGetObjectType(r, p);
        const int parent = RoadGetObjectParent(r, p, nullptr);
        users += type == OT_UserPath;
        linkConPaths += type == OT_ConPath && parent == f.links[1];
        if (type == OT_UserPath) {
            EXPECT_EQ(parent, f.links[1]);
        }
    }
    EXPECT_EQ(users, 1);
    EXPECT_GE(linkConPaths, 1);
    EXPECT_EQ(paths.front(), f.lp[0]);
    EXPECT_EQ(paths.back(), f.lp[2]);
    EXPECT_NEAR(newLinkParts(r, id), parts, 1e-9);
}

TEST(RoadRouteConvert, OneLinkRouteKeepsItsLength)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = legacyRoute(r, {f.links[1]}, "Short");
    const double before = RoadRouteGetLength(r, id);
    convert(r);
    ASSERT_TRUE(roadObjIsRoute(r, id));
    EXPECT_NEAR(RoadRouteGetLength(r, id), before, 0.01);
}

TEST(RoadRouteConvert, FailedRouteIsDroppedAndTheOthersGoOn)
{
    LegacyChain f;
    tRoad* r = f.r;
    // Without a driving side the older route has no course to map.
    const int lost = legacyRoute(r, {f.links[0], f.links[1]}, "NoCourse", {}, false);
    const int kept = legacyRoute(r, {f.links[1], f.links[2]}, "Kept");
    const std::vector<std::string> msgs = convert(r);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1], "Conversion of the route " + std::to_string(lost) + " 'NoCourse' failed");
    EXPECT_EQ(msgs[2].rfind(success(kept, "Kept", ""), 0), 0u) << msgs[2];
    EXPECT_FALSE(roadObjIsRoute(r, lost));
    ASSERT_TRUE(roadObjIsRoute(r, kept));
    EXPECT_EQ(RoadGetNRoutes(r), 1);
}

TEST(RoadRouteConvert, ClosedRouteKeepsItsLoop)
{
    Loop f;
    tRoad* r = f.r;
    const int id = legacyRoute(r, {f.link}, "Ring");
    double oldS = -1, oldLen = -1;
    ASSERT_EQ(RoadRouteGetLoop(r, id, &oldS, &oldLen), 1);
    const std::vector<std::string> msgs = convert(r);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].rfind(success(id, "Ring", ""), 0), 0u) << msgs[1];
    double s = -1, len = -1;
    ASSERT_EQ(RoadRouteGetLoop(r, id, &s, &len), 1);
    EXPECT_NEAR(s, oldS, 2.0);
    EXPECT_NEAR(len, oldLen, 2.0);
}

TEST(RoadRouteConvert, LoopWarningBeyondTwoMetresPerOldLinkElement)
{
    struct Case {
        int nElems;
        bool oldLoop, newLoop;
        double shift;   /* of the new loop start */
        double grow;    /* of the new loop length */
        bool warns;
    };
    const Case cases[] = {
        {10, true, true, 15, 0, false},  {10, true, true, 25, 0, true},
        {10, true, true, -25, 0, true},  {10, true, true, 0, 19.9, false},
        {10, true, true, 0, 20.1, true}, {1, true, true, 2.5, 0, true},
        {10, true, false, 0, 0, true},   {10, false, true, 0, 0, true},
        {10, false, false, 50, 50, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roadRouteConvLoopDiffers(c.nElems, c.oldLoop, 100, 500, c.newLoop, 100 + c.shift,
                                           500 + c.grow),
                  c.warns)
            << c.nElems << " " << c.shift << " " << c.grow;
    }
}

// A road file of version 6.0 with a link-list route: read, its route is a current route of the
// same id and name, mapped on the lane path of its side.
TEST(RoadRouteConvert, RouteOfAVersionSixFileIsConvertedWhenRead)
{
    const std::string text = "#QUORVANT1 - Do not remove this line!\n"
                             "FileIdent = ZORRoad 6.0\n"
                             "Link.0.ID = 10\n"
                             "Link.0.Junctions = -1 -1 -1 -1\n"
                             "Link.0.Node0 = 0 0 0 0\n"
                             "Link.0.Seg.0.Type = Straight\n"
                             "Link.0.Seg.0.Param = 200 0 0 0 0 0 0 0\n"
                             "Link.0.LaneSection.0.Start = 0\n"
                             "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                             "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                             "Route.0.ID = 50\n"
                             "Route.0.Name = Lap\n"
                             "Route.0.LinkList = 0 0\n"
                             "Route.0.CreatePath = 1\n";
    tInfo* info = InfoCreate();
    infoReadBuffer(info, "/nonexistent/road.rd", text.data(), text.size());
    roadtest::RoadPtr road(RoadNew());
    tRoad* r = road.get();
    ASSERT_EQ(RoadReadInfo(r, info), 0);
    InfoDestroy(info);

    const std::vector<std::string> msgs = msgsFrom(r, 0);
    const auto has = [&](const std::string& start) {
        for (const std::string& m : msgs)
            if (m.rfind(start, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Updating route from version 6.0 to version 9.0"));
    EXPECT_TRUE(has(success(50, "Lap", "   old length  \t200\n   new length\t200")));
    ASSERT_TRUE(roadObjIsRoute(r, 50));
    EXPECT_STREQ(RoadRouteGetName(r, 50), "Lap");
    const std::vector<int> paths = drvPaths(r, 50);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(RoadGetObjectType(r, paths[0]), OT_LanePath);
    EXPECT_NEAR(RoadRouteGetLength(r, 50), 200, 1e-9);
}

// A course that ends its link 10 m right of the reference line, beyond every lane: no lane path
// takes it there, so the route is mapped with user paths only and says so.
TEST(RoadRouteConvert, CourseOffTheLanesIsMappedWithUserPathsOnly)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = legacyRoute(r, {f.links[0], f.links[1]}, "Verge", {{0, 100, 0, -10}});
    const std::vector<std::string> msgs = convert(r);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].rfind(success(id, "Verge", ""), 0), 0u) << msgs[1];
    EXPECT_NE(msgs[1].find("\n   only user-defined paths were used to map the route"),
              std::string::npos)
        << msgs[1];
    for (int p : drvPaths(r, id))
        EXPECT_NE(RoadGetObjectType(r, p), OT_LanePath) << p;
}

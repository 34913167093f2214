// Paths and routes in road files: what the writer puts under the path and route keys, how the
// readers end or go on after a bad entry, and the names given to routes the file leaves unnamed.
// The roads are built through the API; the files carry only the keys under test and are read into
// a handle that already holds the same network.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "params/Info.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using roadtest::InfoPtr;

namespace {

InfoPtr roadInfo()
{
    InfoPtr info(InfoCreate());
    InfoSetString(info.get(), "FileIdent", "ZORRoad 9.0");
    return info;
}

std::string str(tInfo* info, const std::string& k)
{
    const char* v = nullptr;
    return InfoGetString(&v, info, k.c_str()) == 0 && v != nullptr ? v : "<none>";
}

std::vector<std::string> lines(tInfo* info, const std::string& k)
{
    std::vector<std::string> out;
    const char** l = nullptr;
    if (InfoGetText(&l, info, k.c_str()) != 0 || l == nullptr)
        return out;
    for (int i = 0; l[i] != nullptr; ++i)
        out.emplace_back(l[i]);
    free(const_cast<char**>(l));
    return out;
}

/* Copies the route keys the writer made (route n of the written file as route m). */
void copyRoute(tInfo* from, int n, tInfo* to, int m)
{
    const std::string a = "Route." + std::to_string(n), b = "Route." + std::to_string(m);
    for (const char* sub : {".ID", ".Name", ".DrvPath.ID"}) {
        const char* v = nullptr;
        if (InfoGetString(&v, from, (a + sub).c_str()) == 0)
            InfoSetString(to, (b + sub).c_str(), v);
    }
    const char** l = nullptr;
    if (InfoGetText(&l, from, (a + ".DrvPath").c_str()) == 0) {
        InfoSetText(to, (b + ".DrvPath").c_str(), l);
        free(const_cast<char**>(l));
    }
}

/* The chain with the route along its right lanes: lane path, connection path, ... */
struct ChainRoute : roadroute::Chain {
    int routeId = -1;
    ChainRoute()
    {
        routeId = route({lp[0], cp[0], lp[1], cp[1], lp[2]});
        EXPECT_EQ(RoadRouteUpdate(r, routeId), 0);
    }
};

TEST(RoadFilePath, WriterListsPathsAndRoutesWithTheirIds)
{
    ChainRoute c;
    ASSERT_EQ(RoadRouteSetName(c.r, c.routeId, "Main"), 0);
    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(c.r, out.get(), nullptr), 0);

    /* Every lane path with its lane; the lane path record's threshold comes first. */
    int laneType = -1;
    const int lane0 = RoadGetObjectParent(c.r, c.lp[0], &laneType);
    ASSERT_EQ(laneType, OT_Lane);
    bool found = false;
    for (int n = 0; str(out.get(), "LanePath." + std::to_string(n)) != "<none>"; ++n) {
        const std::string v = str(out.get(), "LanePath." + std::to_string(n));
        if (v.rfind(std::to_string(c.lp[0]) + " " + std::to_string(lane0) + " ", 0) == 0)
            found = true;
    }
    EXPECT_TRUE(found);

    /* Junction connection paths carry their own reference line. */
    const std::string cp0 = str(out.get(), "ConPath.0");
    ASSERT_NE(cp0, "<none>");
    EXPECT_NE(str(out.get(), "ConPath.0.RL"), "<none>");
    EXPECT_EQ(str(out.get(), "ConPath.4"), "<none>") << "two paths per junction";

    EXPECT_EQ(str(out.get(), "Route.0.ID"), std::to_string(c.routeId));
    EXPECT_EQ(str(out.get(), "Route.0.Name"), "Main");
    const std::vector<std::string> want = {std::to_string(c.lp[0]), std::to_string(c.cp[0]),
                                           std::to_string(c.lp[1]), std::to_string(c.cp[1]),
                                           std::to_string(c.lp[2])};
    EXPECT_EQ(lines(out.get(), "Route.0.DrvPath"), want);
    EXPECT_NE(str(out.get(), "Route.0.DrvPath.ID"), "<none>");
    int maxId = -1;
    ASSERT_EQ(InfoGetInt(&maxId, out.get(), "MaxUsedObjId"), 0);
    EXPECT_GE(maxId, c.routeId);
}

TEST(RoadFilePath, UnnamedRoutesReadBackWithGeneratedUniqueNames)
{
    ChainRoute c;
    const int second = roadroute::addRoute(c.r, {c.lpLeft[2], c.cpBack[1], c.lpLeft[1]});
    ASSERT_EQ(RoadRouteUpdate(c.r, second), 0);
    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(c.r, out.get(), nullptr), 0);
    /* Both unnamed: numbered 0 and 1 all the same, no Name written. */
    EXPECT_EQ(str(out.get(), "Route.0.ID"), std::to_string(c.routeId));
    EXPECT_EQ(str(out.get(), "Route.1.ID"), std::to_string(second));
    EXPECT_EQ(str(out.get(), "Route.0.Name"), "<none>");

    {
        ChainRoute fresh;
        RoadRouteDelete(fresh.r, fresh.routeId);
        InfoPtr in = roadInfo();
        copyRoute(out.get(), 0, in.get(), 0);
        copyRoute(out.get(), 1, in.get(), 1);
        ASSERT_EQ(RoadReadInfo(fresh.r, in.get()), 0);
        EXPECT_EQ(RoadGetRouteObjIdByName(fresh.r, "Route_0"), c.routeId);
        EXPECT_EQ(RoadGetRouteObjIdByName(fresh.r, "Route_1"), second);
        EXPECT_NEAR(RoadRouteGetLength(fresh.r, c.routeId), RoadRouteGetLength(c.r, c.routeId),
                    1e-9);
    }
    {
        /* A later route of the file named "Route_0" keeps its name; the unnamed one moves. */
        ChainRoute fresh;
        RoadRouteDelete(fresh.r, fresh.routeId);
        InfoPtr in = roadInfo();
        copyRoute(out.get(), 0, in.get(), 0);
        copyRoute(out.get(), 1, in.get(), 1);
        InfoSetString(in.get(), "Route.1.Name", "Route_0");
        ASSERT_EQ(RoadReadInfo(fresh.r, in.get()), 0);
        EXPECT_EQ(RoadGetRouteObjIdByName(fresh.r, "Route_0_0"), c.routeId);
        EXPECT_EQ(RoadGetRouteObjIdByName(fresh.r, "Route_0"), second);
    }
}

TEST(RoadFilePath, BadRouteEndsRouteReadingWithMinusOne)
{
    struct Case {
        const char* what;
        const char* id;        /* nullptr: key missing */
        const char* drvPath;
    };
    const Case cases[] = {
        {"id -1", "-1", "LP"},
        {"driving path empty", "900", ""},
        {"driving path names no path", "900", "99999"},
        {"id taken by another object", "LP", "LP"},
        {"fractional path id", "900", "1.5"},
        {"second path names no path", "900", "LP 99999"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChainRoute c;
        RoadRouteDelete(c.r, c.routeId);
        const std::string lp = std::to_string(c.lp[0]);
        const auto sub = [&](const char* v) {
            std::string out = v;
            for (size_t at = out.find("LP"); at != std::string::npos; at = out.find("LP"))
                out.replace(at, 2, lp);
            return out;
        };
        InfoPtr in = roadInfo();
        InfoSetString(in.get(), "Route.0.ID", "800");
        InfoSetString(in.get(), "Route.0.Name", "First");
        InfoSetString(in.get(), "Route.0.DrvPath", lp.c_str());
        InfoSetString(in.get(), "Route.1.ID", sub(k.id).c_str());
        InfoSetString(in.get(), "Route.1.DrvPath", sub(k.drvPath).c_str());
        InfoSetString(in.get(), "Route.2.ID", "801");
        InfoSetString(in.get(), "Route.2.DrvPath", lp.c_str());
        EXPECT_EQ(RoadReadInfo(c.r, in.get()), -1);
        EXPECT_TRUE(roadtest::hasMsgPart(c.r, "Error occurred while reading 'Route.1'"));
        EXPECT_EQ(RoadGetRouteObjIdByName(c.r, "First"), 800);
        EXPECT_EQ(roadObjIsRoute(c.r, 801), 0) << "reading stops at the bad route";
        EXPECT_EQ(RoadGetNRoutes(c.r), 1) << "a route read in part is not kept";
    }
}

TEST(RoadFilePath, PathListsEndOrGoOnAsTheirKindSays)
{
    roadroute::Chain c;
    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(c.r, out.get(), nullptr), 0);
    const std::string cpKey = str(out.get(), "ConPath.0");
    const int cpId = std::stoi(cpKey);
    ASSERT_EQ(RoadGetObjectType(c.r, cpId), OT_ConPath);

    /* A fresh chain without that connection path and without the first link's lane paths. */
    roadroute::Chain f;
    int laneType = -1;
    const int lane0 = RoadGetObjectParent(f.r, f.lp[0], &laneType);
    RoadDeleteConPath(f.r, cpId);
    roadDeleteLanePath(f.r, f.lp[0]);
    ASSERT_EQ(RoadGetObjectType(f.r, cpId), -1);

    InfoPtr in = roadInfo();
    const std::string tail = " 10 10 0.1 0.1";
    /* A lane path on a link fails and ends the list: the next one is not read. */
    InfoSetString(in.get(), "LanePath.0", ("7000 " + std::to_string(f.links[0]) + tail).c_str());
    InfoSetString(in.get(), "LanePath.1", ("7001 " + std::to_string(lane0) + tail).c_str());
    /* A user path without nodes ends its list. */
    const std::string link1 = std::to_string(f.links[1]);
    InfoSetString(in.get(), "UserPath.0", ("7100 " + link1 + " 1 2 2 1").c_str());
    InfoSetString(in.get(), "UserPath.1", ("7101 " + link1 + " 1 2 2 1").c_str());
    InfoSetString(in.get(), "UserPath.1.Nodes", "7102 -1 0 0 -999 0\n7103 -1 50 0 -999 0");
    /* A connection path with an unknown parent is warned; the next one is read. */
    InfoSetString(in.get(), "ConPath.0", "7200 99999 1 0 0 2 0 0 0 1 -1 -1");
    InfoSetString(in.get(), "ConPath.1", cpKey.c_str());
    InfoSetString(in.get(), "ConPath.1.RL", str(out.get(), "ConPath.0.RL").c_str());
    ASSERT_EQ(RoadReadInfo(f.r, in.get()), 0);

    EXPECT_EQ(RoadGetObjectType(f.r, 7000), -1);
    EXPECT_EQ(RoadGetObjectType(f.r, 7001), -1);
    const int generated = RoadGetLanePathObjId(f.r, lane0);
    EXPECT_GE(generated, 0) << "lanes left without a lane path get one";
    EXPECT_NE(generated, 7001);
    EXPECT_EQ(RoadGetObjectType(f.r, 7100), -1) << "a user path without its nodes is not kept";
    EXPECT_EQ(RoadGetObjectType(f.r, 7101), -1);
    EXPECT_TRUE(roadtest::hasMsgPart(f.r, "Reading connection path 'ConPath.0' - failed"));
    EXPECT_EQ(RoadGetObjectType(f.r, cpId), OT_ConPath);
}

TEST(RoadFilePath, UserPathsAndNodesKeepTheirIds)
{
    roadroute::Ring ring;
    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(ring.r, out.get(), nullptr), 0);
    const std::vector<std::string> rows = lines(out.get(), "UserPath.0.Nodes");
    ASSERT_EQ(rows.size(), 2u);

    /* Into the same ring without its user paths: ids, nodes and the path length come back. */
    roadroute::Ring f;
    const double len = roadPathGetLength(ring.r, ring.paths[0], 0);
    RoadDeleteUserPath(f.r, f.paths[0]);
    RoadDeleteUserPath(f.r, f.paths[1]);
    InfoPtr in = roadInfo();
    for (const char* k : {"UserPath.0", "UserPath.1"}) {
        InfoSetString(in.get(), k, str(out.get(), k).c_str());
        const std::vector<std::string> l = lines(out.get(), std::string(k) + ".Nodes");
        std::vector<const char*> p;
        for (const std::string& s : l)
            p.push_back(s.c_str());
        p.push_back(nullptr);
        InfoSetText(in.get(), (std::string(k) + ".Nodes").c_str(), p.data());
    }
    ASSERT_EQ(RoadReadInfo(f.r, in.get()), 0);
    ASSERT_EQ(RoadGetObjectType(f.r, ring.paths[0]), OT_UserPath);
    EXPECT_NEAR(roadPathGetLength(f.r, ring.paths[0], 0), len, 1e-9);
    const int firstNode = std::stoi(rows[0]);
    EXPECT_EQ(RoadGetObjectType(f.r, firstNode), OT_UserPathNode);

    InfoPtr again(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(f.r, again.get(), nullptr), 0);
    EXPECT_EQ(str(again.get(), "UserPath.0"), str(out.get(), "UserPath.0"));
    EXPECT_EQ(lines(again.get(), "UserPath.0.Nodes"), rows);
}

} // namespace

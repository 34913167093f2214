/* Road completion: bridges where links cross at different heights, automatic road markings of
 * links and junctions. */
#include "road/core/roadSensObj.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadComplete.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

enum { Urban = 0, Country = 1, Motorway = 2, Roundabout = 3 };
enum { Driving = 0, Border = 4 };

/* A straight link from (x0, y0) to (x1, y1) at height z with one lane section (one 3.5 m
 * driving lane a side) and the given further lanes outside it on both sides. */
int laneLink(ConnectRoad& t, double x0, double y0, double x1, double y1, double z, int speedType,
             const std::vector<int>& moreLanes = {})
{
    const double len = std::hypot(x1 - x0, y1 - y0);
    tRoadLinkParam p = linkParam(x0, y0, std::atan2(y1 - y0, x1 - x0) * 180 / M_PI, x1, y1);
    p.Node0[2] = p.Node1[2] = z;
    p.SpeedType = speedType;
    const int link = RoadAddLink(t.r, &p);
    tRoadSegmentParam s = segParam(ST_Straight, len);
    RoadAddSegment(t.r, refLineId(t.r, link), &s, -1, -1, -1);
    const tRoadLaneSectionParam lsp = {0};
    const int ls = RoadAddLaneSection(t.r, link, &lsp);
    for (int type : moreLanes) {
        const tRoadLaneParam lane = {{type == Border ? 0.5 : 3.5, type == Border ? 0.5 : 3.5},
                                     0, type, {0, 0, 0}, 0, nullptr};
        RoadAddLane(t.r, ls, 0, &lane, -1);
        RoadAddLane(t.r, ls, 1, &lane, -1);
    }
    return link;
}

const tRoadObjList* objList(const tRoadRefLine* rl, int kind)
{
    return rl->ObjLists != nullptr ? &rl->ObjLists->Lists[kind] : nullptr;
}

std::vector<const tRoadBridgeParam*> bridgesOn(const tRoad* r, int link)
{
    std::vector<const tRoadBridgeParam*> out;
    if (const tRoadObjList* l = objList(&linkRec(r, link)->RefLine, OLK_Bridge))
        for (int i = 0; i < l->Count; ++i)
            out.push_back(&reinterpret_cast<const tRoadSimpleObj*>(l->Items[i])->Bridge);
    return out;
}

std::vector<const tRoadLineObj*> markingsOn(const tRoadRefLine* rl)
{
    std::vector<const tRoadLineObj*> out;
    if (const tRoadObjList* l = objList(rl, OLK_RoadMarking))
        for (int i = 0; i < l->Count; ++i)
            out.push_back(reinterpret_cast<const tRoadLineObj*>(l->Items[i]));
    return out;
}

/* The junction's reference lines that carry exactly one marking. */
std::vector<const tRoadLineObj*> junctionMarkings(const tRoadJunction* j)
{
    std::vector<const tRoadLineObj*> out;
    for (int i = 0; i < j->nRefLineSlots; ++i)
        if (j->RefLines[i] != nullptr && markingsOn(j->RefLines[i]).size() == 1)
            out.push_back(markingsOn(j->RefLines[i])[0]);
    return out;
}

} // namespace

TEST(RoadCompleteBridges, UpperLinkGetsBridgeSpanningLowerRoad)
{
    /* The upper link runs along +x at s = 100 over a 7 m road running along +y or -y. */
    struct Case {
        double dy, dz;
        int    bridges;
        double angle;
    };
    for (const Case c : {Case{1, 6, 1, 270}, Case{-1, 6, 1, 90}, Case{1, 0.4, 0, 0}}) {
        SCOPED_TRACE(c.dy * c.dz);
        ConnectRoad t;
        const int upper = laneLink(t, -100, 0, 100, 0, c.dz, Country);
        const int lower = laneLink(t, 0, -50 * c.dy, 0, 50 * c.dy, 0, Country);
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);
        RoadComplete(t.r, RCO_Bridges);
        EXPECT_TRUE(bridgesOn(t.r, lower).empty());
        const auto b = bridgesOn(t.r, upper);
        ASSERT_EQ(static_cast<int>(b.size()), c.bridges);
        if (c.bridges == 0)
            continue;
        EXPECT_NEAR(b[0]->sStart, 100 - 10.5, 1e-9);
        EXPECT_NEAR(b[0]->sEnd, 100 + 10.5, 1e-9);
        EXPECT_NEAR(b[0]->extra, 6, 1e-9);
        EXPECT_NEAR(b[0]->skewStart, c.angle, 1e-9);
        EXPECT_NEAR(b[0]->skewEnd, c.angle, 1e-9);
        EXPECT_EQ(b[0]->marginLeft, 0.25);
        EXPECT_EQ(b[0]->marginRight, 0.25);
        EXPECT_EQ(b[0]->opt1 * b[0]->opt2 * b[0]->opt3, 1);
        EXPECT_STREQ(b[0]->texture, "Textures/Infrastructure/Concrete_01.jpg");

        /* A second run finds the bridge already there. */
        RoadComplete(t.r, RCO_Bridges);
        EXPECT_EQ(bridgesOn(t.r, upper).size(), 1u);
        EXPECT_NE(t.r->Finished, 0);
    }
}

TEST(RoadCompleteBridges, SecondFullCompletionAddsNoBridge)
{
    /* With every option the lower road first gets its border lanes, so the span is wider than
     * over the bare 7 m; the second run changes no width and finds its bridge. */
    ConnectRoad t;
    const int upper = laneLink(t, -100, 0, 100, 0, 6, Country);
    laneLink(t, 0, -50, 0, 50, 0, Country);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_All);
    const auto first = bridgesOn(t.r, upper);
    ASSERT_EQ(first.size(), 1u);
    const double s0 = first[0]->sStart, s1 = first[0]->sEnd;
    RoadComplete(t.r, RCO_All);
    const auto second = bridgesOn(t.r, upper);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->sStart, s0);
    EXPECT_EQ(second[0]->sEnd, s1);
}

TEST(RoadCompleteBridges, ObliqueCrossingsMatchPlaneGeometry)
{
    /* Reference values of oracle_bridge.py: the bridge spans where the upper centre line meets
     * the lower road's edges, at least 1 m either side, plus height and 1 m at both ends. */
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/bridge_oracle.txt");
    ASSERT_TRUE(in.good());
    std::string tag;
    int n = 0;
    double hu, hd, wl, wr, zu, s0, s1, h, skew;
    while (in >> tag >> hu >> hd >> wl >> wr >> zu >> s0 >> s1 >> h >> skew) {
        SCOPED_TRACE(::testing::Message() << hu << " " << hd << " " << wl << " " << wr);
        ++n;
        ConnectRoad t;
        const double ux = std::cos(hu * M_PI / 180), uy = std::sin(hu * M_PI / 180);
        const double dx = std::cos(hd * M_PI / 180), dy = std::sin(hd * M_PI / 180);
        const int upper = laneLink(t, -100 * ux, -100 * uy, 100 * ux, 100 * uy, zu, Country);
        const int lower = laneLink(t, -50 * dx, -50 * dy, 50 * dx, 50 * dy, 0, Country);
        const tRoadLaneSection* ls = linkRec(t.r, lower)->FirstLaneSection;
        for (int side = 0; side < 2; ++side) {
            const double w = side == 0 ? wl : wr;
            const tRoadLaneParam lane = {{w, w}, 0, Driving, {0, 0, 0}, 0, nullptr};
            ASSERT_EQ(RoadSetLane(t.r, ls->Lanes[side][0]->ObjId, &lane), 0);
        }
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);
        RoadComplete(t.r, RCO_Bridges);
        const auto b = bridgesOn(t.r, upper);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_NEAR(b[0]->sStart, s0, 1e-7);
        EXPECT_NEAR(b[0]->sEnd, s1, 1e-7);
        EXPECT_NEAR(b[0]->extra, h, 1e-9);
        EXPECT_NEAR(b[0]->skewStart, skew, 1e-5);
        EXPECT_NEAR(b[0]->skewEnd, skew, 1e-5);
    }
    EXPECT_GE(n, 6);
}

TEST(RoadCompleteBridges, EdgePartsWidenToLateralProfilesOverTheSpan)
{
    /* Left: a profile over the bridge's s range; right: one that ends before it. */
    ConnectRoad t;
    const int upper = laneLink(t, -100, 0, 100, 0, 6, Country);
    laneLink(t, 0, -50, 0, 50, 0, Country);
    double values[2] = {0.3, 0.3}, dt[2] = {1.0, 1.5};
    struct Case {
        double s0, s1;
        int side;
    };
    for (const Case c : {Case{80, 120, 1}, Case{0, 60, -1}}) {
        tRoadBumpParam bp{};
        bp.LatProfile.sStart = c.s0;
        bp.LatProfile.sEnd = c.s1;
        bp.LatProfile.sRefEnd = 0;
        bp.LatProfile.side = c.side;
        bp.LatProfile.interp = 1;
        bp.LatProfile.n = 2;
        bp.LatProfile.values = values;
        bp.LatProfile.dt = dt;
        ASSERT_GE(RoadAddBump(t.r, upper, OT_BumpLatProfile, &bp), 0);
    }
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_Bridges);
    const auto b = bridgesOn(t.r, upper);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(b[0]->marginLeft, 2.5, 1e-9);
    EXPECT_EQ(b[0]->marginRight, 0.25);
}

TEST(RoadCompleteBridges, LoopOverItselfGetsBridgeOnItself)
{
    /* Straight east, three quarters of a left turn of radius 30, then straight south over the
     * first straight, climbing 8 m over the whole line: it crosses its own start. */
    ConnectRoad t;
    tRoadLinkParam p = linkParam(-50, -30, 0, -30, -80);
    p.Heading1 = 270;
    const int loop = RoadAddLink(t.r, &p);
    const int rl = refLineId(t.r, loop);
    tRoadSegmentParam s = segParam(ST_Straight, 50);
    RoadAddSegment(t.r, rl, &s, -1, -1, -1);
    s = segParam(ST_TurnLeft, 30, 270);
    RoadAddSegment(t.r, rl, &s, -1, -1, -1);
    s = segParam(ST_Straight, 80);
    RoadAddSegment(t.r, rl, &s, -1, -1, -1);
    const tRoadLaneSectionParam lsp = {0};
    RoadAddLaneSection(t.r, loop, &lsp);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    const double len = linkRec(t.r, loop)->RefLine.Length;
    tRoadNodeParam nodes[2] = {{0, 0, -999, -999, -999, 0, 1}, {len, 8, -999, -999, -999, 0, 1}};
    tRoadZProfileParam zp = {2, nodes, 1, 0};
    ASSERT_GE(RoadAddZProfile(t.r, loop, OT_ElevProfile, &zp), 0);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);

    RoadComplete(t.r, RCO_Bridges);
    /* The last straight (x = -30, heading south) passes over the first (y = -30) at s 20 of
     * the first and 50 + 45 pi + 30 of the last, square to it. */
    const double sLow = 20, sHigh = 50 + 45 * M_PI + 30;
    const double h = 8 * (sHigh - sLow) / len;
    const auto b = bridgesOn(t.r, loop);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(b[0]->extra, h, 1e-6);
    EXPECT_NEAR(b[0]->sStart, sHigh - 3.5 - h - 1, 1e-6);
    EXPECT_NEAR(b[0]->sEnd, sHigh + 3.5 + h + 1, 1e-6);
    EXPECT_NEAR(b[0]->skewStart, 270, 1e-6);
}

TEST(RoadCompleteBridges, WrittenRoadReadWithBridgesOnKeepsOne)
{
    char tmpl[] = "/tmp/ks-bridge-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string file = (dir / "Crossing.road").string();
    {
        ConnectRoad t;
        laneLink(t, -100, 0, 100, 0, 6, Country);
        laneLink(t, 0, -50, 0, 50, 0, Country);
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);
        RoadComplete(t.r, RCO_Bridges);
        ASSERT_EQ(RoadWriteFile(t.r, file.c_str(), nullptr), 0);
    }
    /* The test run's "Road.2Movie.GenBridges" 1 switches the step on for every read. */
    for (int pass = 0; pass < 2; ++pass) {
        RoadPtr again(RoadNew());
        RoadSetGenBridges(again.get(), 1);
        ASSERT_EQ(RoadReadFile(again.get(), file.c_str()), 0);
        ASSERT_EQ(RoadGetGenBridges(again.get()), 1);
        int bridges = 0;
        for (int i = 0; i < again->Links.nSlots; ++i)
            if (const tRoadLink* L = again->Links.Slots[i])
                if (const tRoadObjList* l = objList(&L->RefLine, OLK_Bridge))
                    bridges += l->Count;
        EXPECT_EQ(bridges, 1) << "pass " << pass;
        /* Writing the read road again and reading it once more must not grow either. */
        ASSERT_EQ(RoadWriteFile(again.get(), file.c_str(), nullptr), 0);
    }
    std::filesystem::remove_all(dir);
}

TEST(RoadCompleteMarkings, LinkMarkingsFollowLanesAndSpeedType)
{
    struct Mark {
        int    kind;
        double width;
        int    sideRef;
        int    laneIdx;   /* of the parent lane on its side; -1 the lane section */
    };
    struct Case {
        const char* name;
        int speedType;
        std::vector<int> moreLanes;
        std::vector<Mark> expected;
    };
    const Case cases[] = {
        {"two-lane rural", Country, {}, {{2, 0.12, 0, -1}}},
        {"four-lane rural", Country, {Driving},
         {{2, 0.12, 0, -1}, {2, 0.12, 1, 0}, {2, 0.12, -1, 0}}},
        {"urban with border lanes", Urban, {Border}, {{2, 0.12, 0, -1}}},
        {"motorway with border lanes", Motorway, {Driving, Border},
         {{2, 0.15, 0, -1}, {2, 0.15, 1, 0}, {1, 0.3, 1, 1}, {2, 0.15, -1, 0}, {1, 0.3, -1, 1}}},
        {"roundabout", Roundabout, {Driving}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectRoad t;
        const int link = laneLink(t, 0, 0, 100, 0, 0, c.speedType, c.moreLanes);
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);
        RoadComplete(t.r, RCO_RoadMarkings);
        const tRoadLink* L = linkRec(t.r, link);
        std::vector<Mark> got;
        for (const tRoadLineObj* m : markingsOn(&L->RefLine)) {
            int laneIdx = -1;
            if (RoadGetObjectType(t.r, m->H.DependsOn) == OT_Lane)
                laneIdx = static_cast<const tRoadLane*>(roadObjGetData(t.r, m->H.DependsOn,
                                                                      nullptr))->Idx;
            else
                EXPECT_EQ(m->H.DependsOn, L->FirstLaneSection->ObjId);
            got.push_back({m->M.lineType, m->M.width, m->M.tRef, laneIdx});
            const bool motorway = c.speedType == Motorway;
            EXPECT_EQ(m->M.patternLength2, motorway ? 3.0 : 2.0);   /* dash */
            EXPECT_EQ(m->M.patternLength1, motorway ? 6.0 : 4.0);   /* gap */
            EXPECT_EQ(m->M.sStart, 0.0);
            EXPECT_EQ(m->M.sEnd, 0.0);
            EXPECT_EQ(m->M.sRefEnd, 1);
            EXPECT_NEAR(m->H.Place.sRange[1] - m->H.Place.sRange[0], 100, 1e-6);
        }
        ASSERT_EQ(got.size(), c.expected.size());
        for (const Mark& e : c.expected) {
            bool found = false;
            for (const Mark& g : got)
                found = found || (g.kind == e.kind && g.width == e.width &&
                                  g.sideRef == e.sideRef && g.laneIdx == e.laneIdx);
            EXPECT_TRUE(found) << e.kind << " " << e.width << " " << e.sideRef << " " << e.laneIdx;
        }
        /* Markings are made only where a link has none. */
        RoadComplete(t.r, RCO_RoadMarkings);
        EXPECT_EQ(markingsOn(&L->RefLine).size(), c.expected.size());
    }
}

TEST(RoadCompleteMarkings, DashedJunctionLineIsCentredByItsEndOffsets)
{
    /* 20 m with dash 2 and gap 4: fmod(18, 6) / 2 = 0 is below half the period, so 3. */
    ConnectRoad t;
    const int j = t.junction(0, 0, 1);
    const double p0[3] = {-10, 0, 1}, p1[3] = {10, 0, 1}, h[2] = {1, 0};
    struct Case {
        int kind;
        double dash, gap, offset;
    };
    for (const Case c : {Case{2, 2, 4, 3}, Case{2, 3, 1, 0.5 + 2}, Case{1, 2, 2, 0}}) {
        roadAutoMarkingLine(t.r, j, p0, h, p1, h, c.kind, 0, 0.12, c.dash, c.gap);
        const tRoadJunction* J = t.junc(j);
        const tRoadRefLine* rl = J->RefLines[J->nRefLineSlots > 0 ? J->nRefLines - 1 : 0];
        ASSERT_NE(rl, nullptr);
        EXPECT_EQ(rl->nSegs, 1);
        EXPECT_EQ(rl->FirstSeg->Kind, ST_Connect);
        EXPECT_NEAR(rl->StartPos[0], -10, 1e-12);
        const auto m = markingsOn(rl);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_NEAR(m[0]->M.sStart, c.offset, 1e-9) << c.dash << " " << c.gap;
        EXPECT_NEAR(m[0]->M.sEnd, c.offset, 1e-9);
        EXPECT_EQ(m[0]->M.lineType, c.kind);
    }
}

TEST(RoadCompleteMarkings, JunctionMarkingsAreRemadeNotDoubled)
{
    /* A rural three-arm junction of links with border lanes: a guide line along the main road,
     * edge lines around the three corners and a broad dashed line across the side arm. */
    ConnectRoad t;
    const int west = laneLink(t, -100, 0, 0, 0, 0, Country, {Border});
    const int east = laneLink(t, 0, 0, 100, 0, 0, Country, {Border});
    laneLink(t, 0, 0, 0, 100, 0, Country, {Border});
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_LinkEndJunctions | RCO_RoadMarkings);
    ASSERT_EQ(RoadGetJunctionCount(t.r), 1);
    tRoadJunction* j = nullptr;
    for (int i = 0; i < t.r->Junctions.nSlots && j == nullptr; ++i)
        j = t.r->Junctions.Slots[i];
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->nArms, 3);
    for (int i = 0; i < t.r->nMsgs; ++i)
        EXPECT_EQ(std::string(t.r->Msgs[i].Text).find("ignored"), std::string::npos)
            << t.r->Msgs[i].Text;
    const auto first = junctionMarkings(j);
    int guide = 0, edges = 0, broad = 0;
    for (const tRoadLineObj* m : first) {
        /* Lines run between the junction entries 10 m out, so none is left empty. */
        EXPECT_GT(m->H.Place.sRange[1] - m->H.Place.sRange[0], 9.0);
        if (m->M.lineType == 2 && m->M.width == 0.12) {   /* 20 m from east to west entry */
            EXPECT_NEAR(m->M.sStart, 3.0, 1e-9);
            EXPECT_NEAR(m->H.Place.sRange[1], 17.0, 1e-6);
        }
        guide += m->M.lineType == 2 && m->M.width == 0.12;
        edges += m->M.lineType == 1 && m->M.width == 0.12;
        broad += m->M.lineType == 2 && m->M.width == 0.24 && m->M.t == -0.06;
    }
    EXPECT_EQ(guide, 1);
    EXPECT_EQ(edges, 3);
    EXPECT_EQ(broad, 1);
    EXPECT_TRUE(linkRec(t.r, west)->End[1].Junc >= 0 && linkRec(t.r, east)->End[0].Junc >= 0);

    /* Completion and the single-junction call both remake them. */
    RoadComplete(t.r, RCO_RoadMarkings);
    EXPECT_EQ(junctionMarkings(j).size(), first.size());
    EXPECT_EQ(RoadAutoRoadMarking(t.r, j->ObjId), 0);
    EXPECT_EQ(junctionMarkings(j).size(), first.size());

    /* On a split junction the old ones only go, with their lines. */
    const int lines = j->nRefLines;
    j->Kind = JK_Straight;
    EXPECT_EQ(RoadAutoRoadMarking(t.r, j->ObjId), 0);
    EXPECT_TRUE(junctionMarkings(j).empty());
    EXPECT_EQ(j->nRefLines, lines - static_cast<int>(first.size()));
}

TEST(RoadCompleteMarkings, AutoRoadMarkingOfOtherObjects)
{
    ConnectRoad t;
    const int link = laneLink(t, 0, 0, 100, 0, 0, Country);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    const int msgs = t.r->nMsgs;
    EXPECT_EQ(RoadAutoRoadMarking(t.r, link), 0);
    EXPECT_EQ(t.r->nMsgs, msgs);
    EXPECT_TRUE(markingsOn(&linkRec(t.r, link)->RefLine).empty());
    EXPECT_EQ(RoadAutoRoadMarking(t.r, 987654), roadObjCheck(t.r, "Auto road marking", 987654, -1));
    EXPECT_NE(RoadAutoRoadMarking(t.r, 987654), 0);
}

// Older road files brought up to date: positions of version-5 files moved from the older arc
// length to the s of the cubic pieces, range markers and mounts of files up to 8.0, junction
// lines tied to ARPs.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadUpdate.h"

#include "road/core/roadSensObj.h"
#include "road/eval/roadLegacyRoute.h"
#include "road/eval/roadMarker.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using roadfiletest::InfoPtr;
using roadtest::RoadPtr;
using roadtest::fixture;

using roadfiletest::infoFrom;
namespace {

RoadPtr readRoad(const std::string& version, const std::string& body, int* rc = nullptr)
{
    RoadPtr road(RoadNew());
    InfoPtr in = infoFrom("FileIdent = ZORRoad " + version + "\n" + body);
    const int r = RoadReadInfo(road.get(), in.get());
    if (rc != nullptr)
        *rc = r;
    return road;
}

template <class T>
std::vector<T*> recordsOf(const tRoad* road, int type)
{
    std::vector<T*> out;
    for (int id = 0; id <= road->MaxUsedObjId; ++id) {
        const tRoadObj* e = roadObjEntry(road, id);
        if (e != nullptr && e->Type == type)
            out.push_back(static_cast<T*>(e->Record));
    }
    return out;
}

tRoadLink* firstLink(const tRoad* road)
{
    for (int i = 0; i < road->Links.nSlots; ++i) {
        if (road->Links.Slots[i] != nullptr)
            return road->Links.Slots[i];
    }
    return nullptr;
}

/* A link (object 1, reference line 2) with one lane of 3.5 m to either side. */
std::string linkHead(const std::string& segs, const std::string& sections = "")
{
    std::string s = "Link.0.ID = 1\n"
                    "Link.0.Junctions = -1 -1 -1 -1\n"
                    "Link.0.Node0 = 0 0 0 0\n"
                    "Link.0.RL.ID = 2\n" +
                    segs;
    if (sections.empty())
        s += "Link.0.LaneSection.0.ID = 4\n"
             "Link.0.LaneSection.0.Start = 0\n"
             "Link.0.LaneSection.0.LaneL.0.ID = 5\n"
             "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
             "Link.0.LaneSection.0.LaneR.0.ID = 6\n"
             "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
    else
        s += sections;
    return s + "MaxUsedObjId = 100\n";
}

/* A point-list segment through points of a circle of radius R about (0, R), every step degrees
 * up to `total` degrees, starting at the origin heading along x. */
constexpr double CircleR = 50.0;
constexpr int CircleSteps = 9;
constexpr double CircleStepDeg = 10.0;

/* Files before 8.99 give x and y per point, later ones also an own s. */
std::string circleSegment(bool current = false)
{
    std::string s = "Link.0.Seg.0.Type = PointList\nLink.0.Seg.0.Param = 0 1 0 0 2 0 0 0\n"
                    "Link.0.Seg.0.PointList:\n";
    for (int i = 0; i <= CircleSteps; ++i) {
        const double a = i * CircleStepDeg * M_PI / 180.0;
        char line[128];
        snprintf(line, sizeof line, current ? "\t-1 -1 %.15g %.15g\n" : "\t%.15g %.15g\n",
                 CircleR * std::sin(a), CircleR * (1 - std::cos(a)));
        s += line;
    }
    return s;
}

double arcTo(int i) { return CircleR * i * CircleStepDeg * M_PI / 180.0; }

/* The piece point nearest to a point of the circle. */
double pieceSAt(const tRoadRefLine* rl, int i)
{
    const double a = i * CircleStepDeg * M_PI / 180.0;
    const double x = CircleR * std::sin(a), y = CircleR * (1 - std::cos(a));
    double best = 1e9, s = -1;
    for (int k = 0; k < rl->Pieces.Count; ++k) {
        const auto* p = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, k));
        const double d = std::hypot(p->x[0] - x, p->y[0] - y);
        if (d < best) {
            best = d;
            s = p->s;
        }
    }
    EXPECT_LT(best, 1e-6);
    return s;
}

/* A DrvPylon marker (older field order) at s with lane reference 0. */
std::string pylonMarker(int k, double s, int sRef = 0)
{
    char buf[256];
    snprintf(buf, sizeof buf,
             "RL.2.Marker.%d.Type = DrvPylon\nRL.2.Marker.%d.ID = %d\n"
             "RL.2.Marker.%d.Param = %.15g %d 0 0 x 1 2\n",
             k, k, 50 + k, k, s, sRef);
    return buf;
}

} // namespace

// The older arc length of a point list through points of a circle is the arc of the circle at
// every point; the pieces' own s differs slightly, so every position moves.
TEST(RoadUpdateVersion, SMapOfPointsOnACircleIsTheirArcLength)
{
    RoadPtr road = readRoad("9.0", linkHead(circleSegment(true)));
    const tRoadLink* link = firstLink(road.get());
    ASSERT_NE(link, nullptr);
    tRoadSMap map;
    roadUpdateBuildSMap(&link->RefLine, &map);
    ASSERT_EQ(static_cast<int>(map.OldS.size()), link->RefLine.Pieces.Count);
    for (int i = 0; i <= CircleSteps; ++i) {
        const double s = pieceSAt(&link->RefLine, i);
        const int k = roadNodeListFind(&link->RefLine.Pieces, s, -1, nullptr);
        const int idx = std::fabs(static_cast<const tRoadRefLinePiece*>(
                                      roadNodeListGet(&link->RefLine.Pieces, k))->s - s) < 1e-9
                            ? k
                            : k + 1;
        EXPECT_NEAR(map.OldS[static_cast<size_t>(idx)], arcTo(i), 1e-9) << i;
    }
    /* The measures differ, or nothing would move. */
    EXPECT_GT(std::fabs(link->RefLine.Length - map.OldS.back()), 1e-6);
}

// Conversions of the four reference kinds, including positions before the start.
TEST(RoadUpdateVersion, ConvertSByReferenceKind)
{
    RoadPtr road = readRoad("9.0", linkHead(circleSegment(true)));
    const tRoadLink* link = firstLink(road.get());
    ASSERT_NE(link, nullptr);
    const tRoadRefLine* rl = &link->RefLine;
    tRoadSMap map;
    roadUpdateBuildSMap(rl, &map);
    const double Lo = map.OldS.back(), Ln = rl->Length;
    const double s3 = pieceSAt(rl, 3), s6 = pieceSAt(rl, 6);
    const double E[2] = {arcTo(1), arcTo(8)};
    const double P[2] = {pieceSAt(rl, 1), pieceSAt(rl, 8)};
    struct Case {
        int kind;
        double x;
        double expected;
    };
    const Case cases[] = {
        {0, arcTo(3), s3},
        {0, -1, 0},
        {0, Lo + 5, Ln},                       /* clipped to the end */
        {1, Lo - arcTo(6), Ln - s6},
        {1, Lo + 3, Ln},                       /* beyond the old start */
        {2, arcTo(3) - arcTo(1), s3 - P[0]},
        {2, -arcTo(1) - 2, -P[0]},             /* before the start */
        {3, arcTo(8) - arcTo(6), P[1] - s6},   /* backwards from the end entry */
        {3, arcTo(8) + 2, P[1]},
    };
    for (const Case& c : cases) {
        double out = -12345;
        ASSERT_EQ(roadUpdateConvertS(c.kind, map, E, c.x, &rl->Pieces, P, &out), 0)
            << c.kind << " " << c.x;
        EXPECT_NEAR(out, c.expected, 1e-9) << c.kind << " " << c.x;
    }
    double out = 0;
    EXPECT_EQ(roadUpdateConvertS(4, map, E, 1, &rl->Pieces, P, &out), -1);
    EXPECT_EQ(roadUpdateConvertS(0, tRoadSMap{}, E, 1, &rl->Pieces, P, &out), -1);
}

// A link of straights and turns keeps every position; lane reference 0 (no lane in those
// files) becomes 100, except for road markings, whose 0 is the centre line.
TEST(RoadUpdateVersion, StraightsAndTurnsKeepPositionsAndGetLaneReference100)
{
    const std::string segs = "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 50 0 0 0 0 0 0 0\n"
                             "Link.0.Seg.1.Type = TurnLeft\nLink.0.Seg.1.Param = 100 30 0 0 0 0 0 0\n"
                             "Link.0.Seg.2.Type = Straight\nLink.0.Seg.2.Param = 50 0 0 0 0 0 0 0\n";
    const std::string objs = pylonMarker(0, 70) + pylonMarker(1, 20, 1) +
                             "RL.2.RoadMarking.0.ID = 60 2\n"
                             "RL.2.RoadMarking.0 = 10 0 50 0 0 0 0.12 0 1 0 0 3 6 0 0 0 white\n";
    int rc = -1;
    RoadPtr road = readRoad("5.1", linkHead(segs) + objs, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Updating file - from version 5.1 to version 9.0"));
    EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "Failed to convert positions"));
    const tRoadMarker* a = static_cast<tRoadMarker*>(roadObjEntry(road.get(), 50)->Record);
    const tRoadMarker* b = static_cast<tRoadMarker*>(roadObjEntry(road.get(), 51)->Record);
    EXPECT_DOUBLE_EQ(a->s, 70);
    EXPECT_DOUBLE_EQ(b->s, 20);
    EXPECT_EQ(a->tRef, 100);
    EXPECT_EQ(b->tRef, 100);
    const auto* mark = static_cast<tRoadLineObj*>(roadObjEntry(road.get(), 60)->Record);
    EXPECT_DOUBLE_EQ(mark->M.sStart, 10);
    EXPECT_EQ(mark->M.tRef, 0);
}

// On a point list the positions move from the older arc length to the pieces' s: a marker at
// the arc length of a point ends up at that point; one of kind 1 beyond the old start at Ln.
TEST(RoadUpdateVersion, PointListPositionsMoveToTheCubicS)
{
    RoadPtr plain = readRoad("9.0", linkHead(circleSegment(true)));
    const tRoadRefLine* rl9 = &firstLink(plain.get())->RefLine;
    const double s4 = pieceSAt(rl9, 4), Ln = rl9->Length;

    RoadPtr road = readRoad("5.1", linkHead(circleSegment()) + pylonMarker(0, arcTo(4)) +
                                       pylonMarker(1, arcTo(CircleSteps) + 3, 1));
    EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "Failed to convert positions"));
    const tRoadMarker* a = static_cast<tRoadMarker*>(roadObjEntry(road.get(), 50)->Record);
    const tRoadMarker* b = static_cast<tRoadMarker*>(roadObjEntry(road.get(), 51)->Record);
    EXPECT_NEAR(a->s, s4, 1e-9);
    EXPECT_GT(std::fabs(a->s - arcTo(4)), 1e-6);
    EXPECT_NEAR(b->s, Ln, 1e-9);
    EXPECT_NEAR(a->Place.sRange[0], s4, 1e-6);
}

// Two lane sections of different length ratios: a marking measured on the second section is
// scaled once, by that section's ratio of new to old length.
TEST(RoadUpdateVersion, ObjectOnTheSecondLaneSectionIsScaledOnce)
{
    const std::string sections =
        "Link.0.LaneSection.0.ID = 4\n"
        "Link.0.LaneSection.0.Start = 0\n"
        "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
        "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
        "Link.0.LaneSection.1.ID = 7\n"
        "Link.0.LaneSection.1.Start = " + std::to_string(arcTo(2)) + "\n"
        "Link.0.LaneSection.1.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
        "Link.0.LaneSection.1.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
    const std::string mark = "RL.2.RoadMarking.0.ID = 60 7\n"
                             "RL.2.RoadMarking.0 = 10 0 20 0 0 0 0.12 0 1 0 0 3 6 0 0 0 white\n";
    RoadPtr road = readRoad("5.1", linkHead(circleSegment(), sections) + mark);
    EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "Failed to convert positions"));
    const tRoadLink* link = firstLink(road.get());
    const tRoadLaneSection* second = link->FirstLaneSection->Next;
    ASSERT_NE(second, nullptr);
    const double oldTotal = arcTo(CircleSteps), oldStart = std::stod(std::to_string(arcTo(2)));
    const double f = (link->RefLine.Length - second->s0) / (oldTotal - oldStart);
    const double f1 = second->s0 / oldStart;
    ASSERT_GT(std::fabs(f1 - 1), 1e-7);   /* scaling twice would show */
    const auto* m = static_cast<tRoadLineObj*>(roadObjEntry(road.get(), 60)->Record);
    EXPECT_NEAR(m->M.sStart, 10 * f, 1e-9);
    EXPECT_NEAR(m->M.sEnd, 20 * f, 1e-9);
}

// Two points closer than 0.015 m: the map loses a node, and the link keeps its positions.
TEST(RoadUpdateVersion, LinkWhoseMapFailsKeepsItsPositions)
{
    const std::string segs = "Link.0.Seg.0.Type = PointList\nLink.0.Seg.0.Param = 1 0 0 0 2 0 0 0\n"
                             "Link.0.Seg.0.PointList:\n\t0 0\n\t20 1\n"
                             "\t20.01 1\n\t40 0\n\t60 2\n";
    RoadPtr road = readRoad("5.1", linkHead(segs) + pylonMarker(0, 30));
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Failed to convert positions to 6.0\n"));
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Updating file - update of link 0 failed"));
    EXPECT_DOUBLE_EQ(static_cast<tRoadMarker*>(roadObjEntry(road.get(), 50)->Record)->s, 30);
}

namespace {

/* A DrvSpeed range (older field order) in m/s, valid along the line. */
std::string speedRange(int k, double s0, double s1)
{
    char buf[256];
    snprintf(buf, sizeof buf,
             "RL.2.Marker.%d.Type = DrvSpeed\nRL.2.Marker.%d.Param = %g 0 %g 0 0 0 x 1 20 ms\n",
             k, k, s0, s1);
    return buf;
}

struct SpeedAt {
    double s, sEnd, speed;
};

std::vector<SpeedAt> speedMarkers(tRoad* road)
{
    std::vector<SpeedAt> out;
    for (tRoadMarker* m : recordsOf<tRoadMarker>(road, OT_MarkerDrvSpeed)) {
        tRoadMarkerParam p = {};
        EXPECT_EQ(RoadGetMarker(road, m->Place.ObjId, &p), 0);
        out.push_back({p.DrvSpeed.s, p.DrvSpeed.sEnd, p.DrvSpeed.speed});
        roadParamClear(road, OT_MarkerDrvSpeed, &p);
    }
    std::sort(out.begin(), out.end(), [](const SpeedAt& a, const SpeedAt& b) { return a.s < b.s; });
    return out;
}

const std::string Straight1000 =
    "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000 0 0 0 0 0 0 0\n";

/* A sign (older token order) at height z on the lane reference, 0.6 m square. */
std::string sign(int mount, int k, double z, int laneRef, double forward = 0)
{
    char buf[320];
    snprintf(buf, sizeof buf,
             "RL.2.Mount.%d.%d = 0 %g 0 %g 0 0 0 %d 1 0 Limit Default 50 0.6 0.6 0 - - - 0 0 0 "
             "- - - 0 0 0\nRL.2.Mount.%d.%d.Size = 0.6 0.6\n",
             mount, k, z, forward, laneRef, mount, k);
    return buf;
}

} // namespace

// Speed ranges of an 8.0 file act from their start on; a gap behind a range gets an end marker
// of speed -1, adjacent ranges only one behind the last. A DrvStop marker is left as it was.
TEST(RoadUpdateVersion8, SpeedRangesBecomePointMarkersWithEndMarkers)
{
    struct Case {
        const char* name;
        double r[2][2];
        std::vector<SpeedAt> expected;
    };
    const Case cases[] = {
        {"gap", {{10, 50}, {80, 120}}, {{10, 10, 20}, {50, 50, -1}, {80, 80, 20}, {120, 120, -1}}},
        {"adjacent", {{10, 50}, {50, 90}}, {{10, 10, 20}, {50, 50, 20}, {90, 90, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = linkHead(Straight1000) + speedRange(0, c.r[0][0], c.r[0][1]) +
                                 speedRange(1, c.r[1][0], c.r[1][1]) +
                                 "RL.2.Marker.2.Type = DrvStop\nRL.2.Marker.2.ID = 70\n"
                                 "RL.2.Marker.2.Param = 60 0 0 0 x 1 3\n";
        int rc = -1;
        RoadPtr road = readRoad("8.0", body, &rc);
        EXPECT_EQ(rc, 0);
        const std::vector<SpeedAt> got = speedMarkers(road.get());
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].s, c.expected[i].s, 1e-9) << i;
            EXPECT_NEAR(got[i].sEnd, c.expected[i].sEnd, 1e-9) << i;
            EXPECT_NEAR(got[i].speed, c.expected[i].speed, 1e-9) << i;
        }
        EXPECT_EQ(recordsOf<tRoadMarker>(road.get(), OT_MarkerDrvStop).size(), 1u);
        EXPECT_DOUBLE_EQ(static_cast<tRoadMarker*>(roadObjEntry(road.get(), 70)->Record)->s, 60);
    }
    /* A current file keeps its ranges. */
    RoadPtr road = readRoad("9.0", linkHead(Straight1000) +
                                       "RL.2.Marker.0.Type = DrvSpeed\n"
                                       "RL.2.Marker.0.Param = 10 50 0 0 0 100 1 20 ms\n");
    EXPECT_EQ(speedMarkers(road.get()).size(), 1u);
}

// Two signs of a pole mount whose faces overlap are moved apart until 0.05 m remain; the pole
// height follows the top sign and the signs are placed relative to the mount, at the pole (no
// forward offset of their own).
TEST(RoadUpdateVersion8, OverlappingSignsOfAPoleMountEndFiveCentimetresApart)
{
    const std::string body = linkHead(Straight1000) + "RL.2.Mount.0.ID = 80\n"
                             "RL.2.Mount.0 = 100 0 -5 -1 2 1 0 0 0\n" +
                             sign(0, 0, 2.5, -1, 0.3) + sign(0, 1, 2.2, -1, -0.2);
    int rc = -1;
    RoadPtr road = readRoad("8.0", body, &rc);
    EXPECT_EQ(rc, 0);
    const auto* m = static_cast<tRoadMount*>(roadObjEntry(road.get(), 80)->Record);
    ASSERT_EQ(m->nSlots, 2);
    const tRoadMountSlot& top = m->Slots[0];
    const tRoadMountSlot& low = m->Slots[1];
    EXPECT_NEAR((top.Height - top.FaceHeight / 2) - (low.Height + low.FaceHeight / 2), 0.05,
                1e-9);
    EXPECT_NEAR(m->P.height, top.Height - 0.1 + 0.5 * top.FaceHeight, 1e-9);
    EXPECT_DOUBLE_EQ(m->P.armLength, 0);
    for (const tRoadMountSlot& s : {top, low}) {
        const auto* sg = reinterpret_cast<const tRoadTrfSign*>(s.Item);
        EXPECT_EQ(sg->LaneRef, 98);
        EXPECT_DOUBLE_EQ(sg->SlotHeight, s.Height);   /* the sign's own copy follows */
        EXPECT_DOUBLE_EQ(s.Forward, 0);
        EXPECT_DOUBLE_EQ(sg->SlotForward, 0);
    }
    EXPECT_TRUE(roadObjIsValid(road.get(), 80));
}

// A gantry at right angles over a road of 3.5 m to either side spans it with 1.5 m to spare on
// each end, 5 m high, its pole 1.5 m outside the right edge.
TEST(RoadUpdateVersion8, GantryOverASevenMetreRoad)
{
    const std::string body = linkHead(Straight1000) + "RL.2.Mount.0.ID = 80\n"
                             "RL.2.Mount.0 = 100 0 0 -1 1 6 0 0 0\n" +
                             sign(0, 0, 0, -1);
    RoadPtr road = readRoad("8.0", body);
    const auto* m = static_cast<tRoadMount*>(roadObjEntry(road.get(), 80)->Record);
    EXPECT_EQ(m->P.kind, 6);
    EXPECT_NEAR(m->P.armLength, 10, 1e-9);
    EXPECT_NEAR(m->P.height, 5, 1e-9);
    EXPECT_NEAR(m->P.t, -1.5, 1e-9);
    EXPECT_EQ(m->P.tRef, -1);
    EXPECT_EQ(reinterpret_cast<const tRoadTrfSign*>(m->Slots[0].Item)->LaneRef, 98);
}

namespace {

/* A junction at the origin with arms at 0 and 180 degrees, a 100 m link leaving arm 0 along x;
 * its right lane is object 6. */
std::string junctionRoad(const std::string& refLines)
{
    return "Junction.0.ID = 10\n"
           "Junction.0.Knot = 0 0 0\n"
           "Junction.0.Arm.0 = 0 0 10\n"
           "Junction.0.Arm.1 = 180 0 10\n"
           "Junction.0.MainArms = 0 1\n" +
           refLines +
           "Link.0.ID = 1\n"
           "Link.0.Junctions = 0 0 -1 -1\n"
           "Link.0.Node0 = 10 0 0 0\n"
           "Link.0.RL.ID = 2\n"
           "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 100 0 0 0 0 0 0 0\n"
           "Link.0.LaneSection.0.ID = 4\n"
           "Link.0.LaneSection.0.Start = 0\n"
           "Link.0.LaneSection.0.LaneL.0.ID = 5\n"
           "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
           "Link.0.LaneSection.0.LaneR.0.ID = 6\n"
           "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
           "MaxUsedObjId = 100\n";
}

} // namespace

// A junction line of a 6.0 file that starts on an ARP with its heading is tied to it; one that
// starts 0.002 m beside every ARP stays without.
TEST(RoadUpdateVersion, JunctionLinesAreTiedToTheArpsTheyStartAt)
{
    RoadPtr plain = readRoad("6.0", junctionRoad(""));
    const tRoadLane* lane =
        static_cast<const tRoadLane*>(roadObjEntry(plain.get(), 6)->Record);
    ASSERT_NE(lane, nullptr);
    /* An ARP at the link end in the junction: its heading is reversed for a line's start. */
    const tRoadARP* arp = nullptr;
    for (const tRoadARP* a : lane->ARP) {
        if (a != nullptr && (a->Flags & 0x80) != 0 && std::fabs(a->Pos[1]) > 1)
            arp = a;
    }
    ASSERT_NE(arp, nullptr);
    const double heading = std::atan2(-arp->Dir[1], -arp->Dir[0]) * 180 / M_PI;
    for (double off : {0.0, 0.002}) {
        SCOPED_TRACE(off);
        char rl[256];
        snprintf(rl, sizeof rl,
                 "Junction.0.RL.0 = %.15g %.15g %.15g 0 -30 40 90 0\nJunction.0.RL.0.ID = 90\n",
                 arp->Pos[0] + off, arp->Pos[1], heading);
        RoadPtr road = readRoad("6.0", junctionRoad(rl));
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Updating File - connect junction reference lines to ARPs"));
        ASSERT_EQ(RoadGetObjectType(road.get(), 90), OT_RefLine);
        tRoadRefLineParam p = {};
        ASSERT_EQ(RoadGetRefLine(road.get(), 90, &p), 0);
        EXPECT_EQ(p.StartRef, off == 0 ? arp->ObjId : -1);
        EXPECT_EQ(p.EndRef, -1);
    }
}

namespace {

struct Positions {
    std::map<int, double> linkLength;
    std::map<int, double> markerS;
    std::map<int, std::array<double, 3>> mountPos;
};

Positions positionsOf(const tRoad* road)
{
    Positions p;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        if (const tRoadLink* l = road->Links.Slots[i]; l != nullptr)
            p.linkLength[l->ObjId] = l->RefLine.Length;
    }
    for (int id = 0; id <= road->MaxUsedObjId; ++id) {
        const tRoadObj* e = roadObjEntry(road, id);
        if (e == nullptr)
            continue;
        if (roadMarkerIsType(e->Type))
            p.markerS[id] = static_cast<const tRoadMarker*>(e->Record)->Place.sRange[0];
        else if (e->Type == OT_Mount) {
            const double* x = static_cast<const tRoadMount*>(e->Record)->H.Place.Pos;
            p.mountPos[id] = {x[0], x[1], x[2]};
        }
    }
    return p;
}

constexpr int RouteId = 60;

/* The older model's length of a converted route, as its success report gives it. */
double convertedOldLength(const tRoad* road, int id, const char* name)
{
    const std::string head =
        "Conversion of the route " + std::to_string(id) + " '" + name + "' was successful";
    for (int i = 0; i < road->nMsgs; ++i) {
        const std::string text = road->Msgs[i].Text;
        const size_t at = text.find("old length");
        if (text.rfind(head, 0) == 0 && at != std::string::npos)
            return std::stod(text.substr(at + 10));
    }
    ADD_FAILURE() << "no success report for route " << id;
    return -1;
}

} // namespace

// Hand-made files of versions 5.1 to 8.0 (two links at a junction, one with a point list,
// markers, a mount, a route) read without errors and are written as 9.0; read again, the links,
// markers, mounts and the route stay where the update put them. The routes of the 5.1 and 6.0
// files are link lists of the older model across the junction and must come through their
// conversion with their id, name and length.
TEST(RoadUpdateVersion, OldFilesAreWrittenAsCurrentFilesThatReadBackTheSame)
{
    struct Case {
        const char* name;
        bool converted;
    };
    const Case cases[] = {{"OldRoad_51.rd", true},
                          {"OldRoad_60.rd", true},
                          {"OldRoad_70.rd", false},
                          {"OldRoad_80.rd", false}};
    for (const auto& [name, converted] : cases) {
        SCOPED_TRACE(name);
        const std::string text = fixture(name);
        ASSERT_FALSE(text.empty());
        InfoPtr in(InfoCreate());
        infoReadBuffer(in.get(), name, text.data(), text.size());
        RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadInfo(road.get(), in.get()), 0);
        for (int i = 0; i < road->nMsgs; ++i)
            EXPECT_NE(road->Msgs[i].Type, ROAD_MSG_ERR) << road->Msgs[i].Text;
        EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "Failed to convert positions"));
        const Positions first = positionsOf(road.get());
        ASSERT_EQ(first.linkLength.size(), 2u);
        ASSERT_GE(first.markerS.size(), 3u);
        ASSERT_EQ(first.mountPos.size(), 1u);
        ASSERT_EQ(RoadGetRouteCount(road.get()), 1);
        ASSERT_EQ(RoadGetRouteObjId(road.get(), 0), RouteId);
        EXPECT_STREQ(RoadRouteGetName(road.get(), RouteId), "Tour");
        const double length = RoadRouteGetLength(road.get(), RouteId);
        if (converted) {
            EXPECT_EQ(road->ModelFlags & ROAD_MF_OLD_ROUTES, 0u);
            const double old = convertedOldLength(road.get(), RouteId, "Tour");
            EXPECT_GT(old, 200);  /* both links and the passage between them */
            EXPECT_NEAR(length, old, 0.01);
        } else {
            EXPECT_GT(length, 100);
        }

        InfoPtr out(InfoCreate());
        ASSERT_EQ(RoadWriteInfo(road.get(), out.get(), nullptr), 0);
        const char* ident = nullptr;
        ASSERT_EQ(InfoGetString(&ident, out.get(), "FileIdent"), 0);
        EXPECT_STREQ(ident, "ZORRoad 9.0");
        int writtenId = -1;
        ASSERT_EQ(InfoGetInt(&writtenId, out.get(), "Route.0.ID"), 0);
        EXPECT_EQ(writtenId, RouteId);
        EXPECT_NE(InfoGetKeyKind(out.get(), "Route.0.DrvPath"), INFO_KEY_NONE);
        EXPECT_EQ(InfoGetKeyKind(out.get(), "Route.0.LinkList"), INFO_KEY_NONE);

        RoadPtr again(RoadNew());
        ASSERT_EQ(RoadReadInfo(again.get(), out.get()), 0);
        const Positions second = positionsOf(again.get());
        ASSERT_EQ(second.linkLength.size(), first.linkLength.size());
        for (const auto& [id, len] : first.linkLength)
            EXPECT_NEAR(second.linkLength.at(id), len, 1e-3) << id;
        ASSERT_EQ(second.markerS.size(), first.markerS.size());
        for (const auto& [id, s] : first.markerS) {
            ASSERT_EQ(second.markerS.count(id), 1u) << id;
            EXPECT_NEAR(second.markerS.at(id), s, 1e-3) << id;
        }
        for (const auto& [id, pos] : first.mountPos) {
            ASSERT_EQ(second.mountPos.count(id), 1u) << id;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(second.mountPos.at(id)[k], pos[k], 1e-3) << id;
        }
        ASSERT_EQ(RoadGetRouteCount(again.get()), 1);
        EXPECT_STREQ(RoadRouteGetName(again.get(), RouteId), "Tour");
        EXPECT_NEAR(RoadRouteGetLength(again.get(), RouteId), length, 1e-3);
    }
}

// A 6.0 route listing a link twice: no mapping keeps its length, so both attempts drop the paths
// they made, which deletes every route still running over them; the route under conversion is
// emptied first, given up and named by its own name to the end (ASan: no use after free).
TEST(RoadUpdateVersion, RouteListingALinkTwiceIsGivenUpByName)
{
    std::string text = fixture("OldRoad_60.rd");
    const std::string list = "Route.0.LinkList:\n";
    const size_t at = text.find(list);
    ASSERT_NE(at, std::string::npos);
    const size_t first = at + list.size();
    const std::string line = text.substr(first, text.find('\n', first) + 1 - first);
    text.insert(first + line.size(), line);
    InfoPtr in(InfoCreate());
    infoReadBuffer(in.get(), "OldRoad_60.rd", text.data(), text.size());
    RoadPtr road(RoadNew());
    RoadReadInfo(road.get(), in.get());
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Conversion of the route 60 'Tour' failed"));
    EXPECT_EQ(RoadGetRouteCount(road.get()), 0);
}

// Course nodes of the older model's routes on a version-5 link scale with the link's usable
// length; on a link whose s map fails (two points 0.01 m apart) they stay as they were instead
// of becoming infinite.
TEST(RoadUpdateVersion, LegacyCourseNodesFollowTheLinkAndStayWhenItsMapFails)
{
    const std::string failing = "Link.0.Seg.0.Type = PointList\nLink.0.Seg.0.Param = 1 0 0 0 2 0 0 0\n"
                                "Link.0.Seg.0.PointList:\n\t-1 -1 0 0\n\t-1 -1 20 1\n"
                                "\t-1 -1 20.01 1\n\t-1 -1 40 0\n\t-1 -1 60 2\n";
    struct Case {
        const char* name;
        std::string segs;
        bool scaled;
    };
    const Case cases[] = {{"circle", circleSegment(true), true}, {"failing map", failing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadPtr road = readRoad("9.0", linkHead(c.segs));
        tRoad* r = road.get();
        tRoadLink* link = firstLink(r);
        ASSERT_NE(link, nullptr);
        tRoadSMap map;
        roadUpdateBuildSMap(&link->RefLine, &map);
        const double Lo = map.OldS.empty() ? 0 : map.OldS.back(), Ln = link->RefLine.Length;

        /* The road as a 5.1 file leaves it: positions in the older measure, older routes. */
        r->FileVersionMajor = 5;
        r->FileVersionMinor = 1;
        r->ModelFlags |= ROAD_MF_OLD_ROUTES;
        const int route = roadLegacyAddRoute(r, -1);
        ASSERT_GE(route, 0);
        ASSERT_EQ(roadLegacyRouteAddLink(r, route, link->ObjId, 1), 0);
        ASSERT_EQ(roadLegacyRouteSetEntry(r, route, 0, 10, 0, 0.5), 0);
        ASSERT_EQ(roadLegacyRouteUpdate(r, route), 0);
        tRoadLegacyRoute* lr = roadLegacyRouteGet(r, route);
        ASSERT_NE(lr, nullptr);
        const auto given = [&]() {
            std::vector<double> s;
            const tRoadLegacyRouteElem* e = roadLegacyRouteElem(lr, 0);
            for (int j = 0; j < e->Path.Count; ++j) {
                const tRoadLegacyPathNode* n = roadLegacyPathNode(e, j);
                if (n->GivenS >= 0)
                    s.push_back(n->GivenS);
            }
            return s;
        };
        ASSERT_EQ(given().size(), 1u);

        roadUpdateFileVersion(r);
        const std::vector<double> after = given();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(std::isfinite(after[0]));
        EXPECT_NEAR(after[0], c.scaled ? 10 * Ln / Lo : 10, 1e-9);
    }
}


/*
 * Exercises the conversion of longitudinal positions between a reference line, its link and
 * objects such as lane sections, lane paths and segments. A fixture builds one small road and
 * answers geometry queries from a map keyed by object id, so each expected value follows from a
 * few round numbers. The map is reached through a global pointer and an operations override, which
 * SetUp installs before it creates the road and TearDown withdraws after the road is gone. Most
 * tests pass a value with a reference kind: 0 from the start, 1 from the end, 2 and 3 the same
 * within the junction-free range.
 */
#include "road/core/roadObjOps.h"
#include "road/core/roadRefConv.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadLink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using roadtest::RoadPtr;

namespace {

// Points at the current fixture's map, because the captureless lambda in GeomOps cannot hold it.
// The lambda dereferences it unchecked, so it must be set for as long as the override is
// installed.
std::map<int, tRoadRefGeom>* Geoms = nullptr;

const tRoadObjOps GeomOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = 1;
    o.TypeHi = 1299;
    o.Geom = [](const tRoad*, const tRoadObj* x, tRoadRefGeom* out) {
        auto it = Geoms->find(x->Id);
        // An object added without a map entry has no geometry. The tests use this to provoke
        // failure, simply by adding a bump beam.
        if (it == Geoms->end())
            return -1;
        *out = it->second;
        return 0;
    };
    return o;
}();

// Every object but the link shares this record; the fixture passes on only its address.
int refConvRecord;

/* A link of length 100 with junction-free range 10..90, its reference line, a lane section
 * from 40 of length 20, a lane path running backwards from 80 to 20, a segment from 30. */
class RoadRefConv : public ::testing::Test {
protected:
    void SetUp() override
    {
        Geoms = &geoms;
        roadObjOpsSetOverride(&GeomOps);
        road.reset(RoadNew());
        /* The registry checks a link against the road's link table. */
        linkRec = {};
        road->Links.Slots[0] = &linkRec;
        road->Links.n = 1;
        link = roadObjAdd(road.get(), -1, OT_Link, &linkRec, -1);
        line = add(OT_RefLine, link);
        section = add(OT_LaneSection, link);
        path = add(OT_LanePath, link);
        seg = add(OT_Segment, line);
        // The only object here without a parent. It stands for a reference line that belongs to no
        // link.
        freeLine = add(OT_RefLine, -1);
        geoms[link] = geom(0, 100, 1, 100, line, link);
        geoms[line] = geom(0, 100, 1, 100, line, link);
        geoms[section] = geom(40, 60, 1, 20, line, link);
        // With direction -1, distance x from the path's start lies at 80 - x on the line, so 10
        // becomes 70.
        geoms[path] = geom(80, 20, -1, 60, line, link);
        geoms[seg] = geom(30, 50, 1, 20, line, link);
        geoms[freeLine] = geom(0, 50, 1, 50, freeLine, -1);
        // geom() always fills in 10..90, which would not fit a line of length 50, so the range is
        // widened to the whole line.
        geoms[freeLine].J0 = 0;
        geoms[freeLine].J1 = 50;
    }
    void TearDown() override
    {
        // linkRec is a member of the fixture and not the road's to free, so it leaves the link
        // table before the road is destroyed.
        road->Links.Slots[0] = nullptr;
        road->Links.n = 0;
        road.reset();
        roadObjOpsSetOverride(nullptr);
        Geoms = nullptr;
    }
    static tRoadRefGeom geom(double d, double f, int c, double len, int lineId, int linkId)
    {
        tRoadRefGeom g = {};
        g.Start = d;
        g.End = f;
        g.Dir = c;
        g.Length = len;
        g.J0 = 10;
        g.J1 = 90;
        g.RefLineId = lineId;
        g.LinkId = linkId;
        return g;
    }
    int add(int type, int parent) { return roadObjAdd(road.get(), parent, type, &refConvRecord, -1); }
    const tRoadObj* entry(int id) const { return roadObjEntry(road.get(), id); }
    // Text of the last message in the road's list, or an empty string if there is none.
    std::string lastMsg()
    {
        tRoadErr* errs = nullptr;
        int n = RoadGetErrors(road.get(), &errs);
        return n > 0 ? errs[n - 1].Text : "";
    }

    std::map<int, tRoadRefGeom> geoms;
    tRoadLink linkRec;
    RoadPtr road;
    int link = -1, line = -1, section = -1, path = -1, seg = -1, freeLine = -1;
};

TEST_F(RoadRefConv, KindsOnAnObjectOfGivenLength)
{
    // Arguments are value, object length, source kind and destination kind. From the end, 30 of
    // 100 is 100 - 30 = 70 from the start. With only a length given, 2 and 3 act like 0 and 1.
    EXPECT_DOUBLE_EQ(roadConvertSRef(road.get(), 30, 100, 1, 0), 70);
    EXPECT_DOUBLE_EQ(roadConvertSRef(road.get(), 30, 100, 2, 0), 30);
    EXPECT_DOUBLE_EQ(roadConvertSRef(road.get(), 30, 100, 3, 2), 70);
    EXPECT_DOUBLE_EQ(roadConvertSRef(road.get(), 30, 100, 4, 0), -1);
    EXPECT_NE(lastMsg().find("Converting s - invalid longitudinal source reference '4'"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(roadConvertSRef(road.get(), 30, 100, 0, -1), -1);
    EXPECT_NE(lastMsg().find("destination reference '-1'"), std::string::npos);
}

TEST_F(RoadRefConv, ConvertSOnLinkUsesJunctionFreeRange)
{
    // 5 into the range 10..90 is 15 from the start, 100 - 15 = 85 from the end and 90 - 15 = 75
    // from the range's end.
    const struct { int to; double want; } cases[] = {{0, 15}, {1, 85}, {2, 5}, {3, 75}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RoadConvertS(road.get(), link, 5, 2, c.to), c.want) << c.to;
        EXPECT_DOUBLE_EQ(RoadConvertS(road.get(), line, 5, 2, c.to), c.want) << c.to;
    }
    EXPECT_DOUBLE_EQ(RoadConvertS(road.get(), link, 5, 5, 0), -10);
    EXPECT_DOUBLE_EQ(RoadConvertS(road.get(), section, 5, 2, 1), 15);   /* 2 acts as 0 */
    EXPECT_DOUBLE_EQ(RoadConvertS(road.get(), 9999, 5, 0, 1), -7);
    const int bump = add(OT_BumpBeam, line);
    EXPECT_DOUBLE_EQ(RoadConvertS(road.get(), bump, 5, 0, 1), -1);
}

TEST_F(RoadRefConv, CalcRefSMarginsAndModes)
{
    const tRoadObj* l = entry(line);
    // With the last argument 1, a position on the section's edge moves inside by 1e-7. The speed
    // marker below gets no such margin and stays at 40.
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, section, 0, 0, 0, 1), 40 + 1e-7);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_MarkerDrvSpeed, l, section, 0, 0, 0, 1), 40);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, path, 10, 0, 0, 0), 70);
    // From the end of the backward path the count runs up the line: 20 + 10 = 30.
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, path, 10, 1, 0, 0), 30);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, -1, 5, 2, 0, 0), 15);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, -1, 5, 3, 0, 0), 85);
    /* Segments are not clamped to their extent. */
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, seg, 25, 0, 0, 1), 55);
    /* Clamped to the reference object, then by mode. */
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), OT_BumpBeam, l, section, 30, 0, 0, 0), 60);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, l, -1, -0.5e-9, 0, 1, 0), 0);
    // Mode 2 keeps the position inside the junction-free range, so 2 is raised to 10 and 95
    // lowered to 90, each with the margin applied inwards.
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, l, -1, 2, 0, 2, 1), 10 + 1e-7);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, l, -1, 95, 0, 2, 1), 90 - 1e-7);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, l, -1, 5, 7, 0, 0), -1);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, l, 9999, 5, 0, 0, 0), -1);

    /* Reference line without link: mode 1 snaps to its ends, mode 3 refuses beyond them. */
    geoms[freeLine].End = 50.0000000005;   /* extent slightly beyond its length */
    const tRoadObj* fl = entry(freeLine);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, fl, -1, 50.0000000005, 0, 1, 0), 50);
    geoms[freeLine].End = 51;
    // 51 lies within the widened extent but beyond the line's length of 50, and mode 3 returns -1
    // instead of moving it.
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, fl, -1, 51, 0, 3, 0), -1);
    EXPECT_DOUBLE_EQ(roadObjCalcRefS(road.get(), -1, fl, -1, 49, 0, 3, 0), 49);
}

TEST_F(RoadRefConv, SToRefInvertsThePlacement)
{
    // Here s is a position on the line and the result is relative to the object. For the path, 70
    // is 80 - 70 = 10 from its start and 70 - 20 = 50 from its end. The section treats kind 3 as
    // kind 1: 60 - 45 = 15.
    const struct { int id; int kind; double s; double want; } cases[] = {
        {link, 0, 30, 30}, {link, 1, 30, 70}, {link, 2, 30, 20}, {link, 3, 30, 60},
        {freeLine, 2, 20, 20}, {freeLine, 3, 20, 30},
        {section, 0, 45, 5}, {section, 1, 45, 15}, {section, 3, 45, 15},
        {path, 0, 70, 10}, {path, 1, 70, 50},
    };
    for (const auto& c : cases) {
        double out = -123;
        EXPECT_EQ(roadObjSToRef(road.get(), c.s, c.kind, c.id, &out), 0);
        EXPECT_DOUBLE_EQ(out, c.want) << c.id << " " << c.kind;
    }
    // The odd start value shows that a failing call leaves the output untouched, be it for an
    // invalid kind, no object or an object without geometry.
    double out = -123;
    EXPECT_EQ(roadObjSToRef(road.get(), 5, 4, link, &out), -1);
    EXPECT_EQ(roadObjSToRef(road.get(), 5, 0, -1, &out), -1);
    EXPECT_EQ(roadObjSToRef(road.get(), 5, 0, add(OT_BumpBeam, line), &out), -1);
    EXPECT_DOUBLE_EQ(out, -123);
}

TEST_F(RoadRefConv, OffsetS)
{
    /* Through the reference object: 70 on the line, moved back by 5, relative to the path. */
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 5, 10, 0, 0, line, path, path, -1, 1), 15);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 5, 10, 0, 0, line, -1, path, -1, 1), 0)
        << "no object to measure the result from";
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 5, 50, 0, 0, line, path, -1, section, 0), 15);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 4, 10, 2, 0, line, -1, -1, -1, 2), 14);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 4, 10, 1, 0, line, -1, -1, -1, 2), 10);
    // Without a reference object the offset applies to the value itself: 10 - 4 = 6. Taking 12
    // from 10 falls below zero, which gives -1, or 0 when the fifth argument is 1.
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 4, 10, 0, 0, line, -1, -1, -1, 0), 6);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 12, 10, 0, 0, line, -1, -1, -1, 0), -1);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 12, 10, 0, 1, line, -1, -1, -1, 0), 0);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 12, 10, 2, 0, line, -1, -1, -1, 0), 20);
    EXPECT_DOUBLE_EQ(roadObjOffsetS(road.get(), 12, 10, 9, 0, line, -1, -1, -1, 0), -1);
}

TEST_F(RoadRefConv, SRangeOfPlacedObjects)
{
    // The beam has no map entry, yet its range is found: the geometry comes from the line and the
    // section.
    const int bump = add(OT_BumpBeam, line);
    tRoadPlaceParam p = {};
    p.sStart = 0;
    p.sEnd = 5;
    p.sRefStart = 0;
    p.sRefEnd = 0;
    p.tRef = 100;
    p.t = 1.5;
    double a[2], b[2];
    ASSERT_EQ(roadObjGetSRange(road.get(), entry(bump), section, &p, 0, 0, a, b), 0);
    EXPECT_DOUBLE_EQ(a[0], 40 + 1e-7);
    EXPECT_DOUBLE_EQ(b[0], 45);
    EXPECT_DOUBLE_EQ(a[1], 1.5);
    // An invalid start kind fails the call and also overwrites a[0] with -1, so the earlier result
    // does not survive.
    p.sRefStart = 9;
    EXPECT_EQ(roadObjGetSRange(road.get(), entry(bump), section, &p, 0, 0, a, b), -1);
    EXPECT_DOUBLE_EQ(a[0], -1);

    /* On a reference line without link, the end is cut at the line's end in mode 1. */
    const int onFree = add(OT_BumpBeam, freeLine);
    // Clearing the parameters also removes the invalid start kind set above.
    p = {};
    p.sStart = 10;
    p.sEnd = 60;
    ASSERT_EQ(roadObjGetSRange(road.get(), entry(onFree), -1, &p, 0, 1, a, b), 0);
    EXPECT_DOUBLE_EQ(b[0], 50);
    EXPECT_EQ(roadObjGetSRange(road.get(), entry(onFree), -1, &p, 0, 0, a, b), -1);
    // 10..60 would fit the link's length of 100, but a link is not itself placed on a reference
    // line.
    EXPECT_EQ(roadObjGetSRange(road.get(), entry(link), -1, &p, 0, 0, a, b), -1);
}

TEST_F(RoadRefConv, SegmentLateralReferenceAndCarryingLine)
{
    tRoadPlaceParam p = {};
    const struct { int type; int tRef; int want; } cases[] = {
        {OT_MarkerDrvSpeed, 3, -1}, {OT_MarkerDrvSpeed, 1, 0}, {OT_MarkerDrvSpeed, 100, 0},
        {OT_BumpBeam, 3, 0},
    };
    for (const auto& c : cases) {
        p.tRef = c.tRef;
        EXPECT_EQ(roadObjCheckSegLatRef(road.get(), seg, c.type, &p), c.want) << c.type;
    }
    // The combination refused on a segment is accepted on a lane section.
    p.tRef = 3;
    EXPECT_EQ(roadObjCheckSegLatRef(road.get(), section, OT_MarkerDrvSpeed, &p), 0);

    // Starting at 7 proves that ref is reset to -1 even when no entry is returned.
    int ref = 7;
    EXPECT_EQ(roadObjGetRefLineEntry(road.get(), OT_TrfSign, roadObjEntry(road.get(), link), &ref), nullptr);
    EXPECT_EQ(ref, -1);
    tRoadObj* l = roadObjEntry(road.get(), line);
    EXPECT_EQ(roadObjGetRefLineEntry(road.get(), OT_BumpBeam, roadObjEntry(road.get(), link), &ref), l);
    EXPECT_EQ(ref, -1);
    // A segment leads to its parent line and is itself reported as the reference object, whereas
    // the link above reports none.
    EXPECT_EQ(roadObjGetRefLineEntry(road.get(), OT_BumpBeam, roadObjEntry(road.get(), seg), &ref), l);
    EXPECT_EQ(ref, seg);
    EXPECT_EQ(roadObjGetRefLineEntry(road.get(), OT_BumpBeam, roadObjEntry(road.get(), section), &ref),
              nullptr);
    // The section that was refused for a bump beam is accepted for a barrier, so the result
    // depends on the placed type as well as on the parent.
    EXPECT_EQ(roadObjGetRefLineEntry(road.get(), OT_TrfBarrier,
                                     roadObjEntry(road.get(), section), &ref), l);
    EXPECT_EQ(ref, section);
    // A traffic light on a mount gets the mount's own entry back, not the line beneath it.
    const int mount = add(OT_Mount, line);
    EXPECT_EQ(roadObjGetRefLineEntry(road.get(), OT_TrfLight, roadObjEntry(road.get(), mount), &ref),
              roadObjEntry(road.get(), mount));
}

} // namespace

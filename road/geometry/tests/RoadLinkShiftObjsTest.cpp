// Objects on a link stay where they are on the ground when a connection segment grows the link
// at the end that is joined to a junction: bumps, markers, mounts with their signs, barriers and
// markings, measured from either end; barriers and markings laid from end to end still run from
// end to end; objects measured on a lane section or lane keep their place as their section does.
#include "road/geometry/roadLinkConnect.h"

#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace roadtest;

namespace {

constexpr double Gap = 5;   // m between the link's free end and the junction point

/* A 100 m straight link on the x axis whose end `node` lies Gap m from a junction at the
 * origin: node 0 at x 5 (the link runs to x 105, joined to the arm at 0 degrees), node 1 at
 * x -5 (the link comes from x -105, joined to the arm at 180 degrees). Arms 2 m long, so the
 * junction entry lies inside the connection segment. */
struct ShiftRoad : ConnectRoad {
    int node;
    int j = junction(0, 0);
    int armId = -1;
    int link = -1;

    explicit ShiftRoad(int n) : node(n)
    {
        const int a0 = arm(j, 0, 2), a180 = arm(j, 180, 2);
        armId = node == 0 ? a0 : a180;
        link = node == 0 ? straightLink(Gap, 0, Gap + 100, 0)
                         : straightLink(-Gap - 100, 0, -Gap, 0);
    }
    int line() const { return refLineId(r, link); }
    /* x of link s measured from the link's start before the connection. */
    double xAt(double s) const { return node == 0 ? Gap + s : -Gap - 100 + s; }
    const tRoadObjPlace* place(int id) const
    {
        return static_cast<const tRoadObjPlace*>(roadObjEntry(r, id)->Record);
    }
    /* The reference-line point at s (after an update). */
    void lineXY(double s, double xy[2]) const
    {
        ASSERT_EQ(roadRefLineGetXY(&linkRec(r, link)->RefLine, s, xy), 0);
    }
    /* Given start s and reference of an object (a mount's for a sign). */
    void givenStart(int id, double* s, int* ref) const
    {
        tRoadObjSPlace p;
        ASSERT_EQ(roadObjOpSPlace(r, roadObjEntry(r, id), &p), 0);
        *s = *p.s[0];
        *ref = *p.sRef[0];
    }
    /* A barrier or marking laid along the line (mode 0) from s0 to s1. */
    template <class P>
    static P along(double s0, int ref0, double s1, int ref1, double t)
    {
        P p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.sRefStart = ref0;
        p.sRefEnd = ref1;
        p.t = t;
        return p;
    }
    int barrier(int parent, double s0, int ref0, double s1, int ref1, double t = -5)
    {
        auto p = along<tRoadTrfBarrierParam>(s0, ref0, s1, ref1, t);
        p.kind = 1;
        return RoadAddSensorObject(r, parent, OT_TrfBarrier, &p, -1);
    }
    int marking(int parent, double s0, int ref0, double s1, int ref1, double t = 2)
    {
        auto p = along<tRoadMarkingParam>(s0, ref0, s1, ref1, t);
        p.width = 0.12;
        p.lineType = 1;
        return RoadAddSensorObject(r, parent, OT_RoadMarking, &p, -1);
    }
};

/* Objects starting 50 m from the start (reference 0, ending 10 m further on) or 50 m from the
 * end (reference 1, ending 10 m nearer the end): each starts at the same place of either link. */
struct Placed {
    int id;        /* the object whose placed point is checked */
    int sId;       /* the object holding its s: the mount of a sign, else itself */
    bool ranged;   /* has an end s whose point is checked too */
    double t;      /* lateral offset from the centre line; NaN: not known by hand */
};

using Adder = Placed (*)(ShiftRoad&, int ref);

Placed addBeam(ShiftRoad& m, int ref)
{
    tRoadBumpParam p = {};
    p.Beam.s = 50;
    p.Beam.sRef = ref;
    p.Beam.t = 1;
    p.Beam.height = 0.05;
    p.Beam.shape[0] = 2;
    p.Beam.shape[1] = p.Beam.shape[2] = p.Beam.shape[3] = 0.2;
    const int id = RoadAddBump(m.r, m.line(), OT_BumpBeam, &p);
    return {id, id, false, 1};
}

Placed addMarker(ShiftRoad& m, int ref)
{
    tRoadMarkerParam p = {};
    p.DrvSpeed.s = 50;   // a point: speed markers take their lateral place from their lane
    p.DrvSpeed.sRef = ref;
    p.DrvSpeed.dirValid = 1;
    p.DrvSpeed.speed = 10;
    p.DrvSpeed.unit = const_cast<char*>("ms");
    const int id = RoadAddMarkerAuto(m.r, m.line(), OT_MarkerDrvSpeed, &p);
    return {id, id, false, NAN};
}

Placed addSign(ShiftRoad& m, int ref)
{
    tRoadMountParam mp = {};
    mp.s = 50;
    mp.sRef = ref;
    mp.t = -6;
    mp.height = 3;
    mp.kind = 1;
    const int mount = RoadAddSensorObject(m.r, m.line(), OT_Mount, &mp, -1);
    tRoadTrfSignParam sp = {};
    sp.type = const_cast<char*>("Speed");
    sp.value = const_cast<char*>("50");
    sp.width = sp.height = 0.6;
    sp.slotHeight = 2;
    return {RoadAddSensorObject(m.r, mount, OT_TrfSign, &sp, -1), mount, false, NAN};
}

Placed addBarrier(ShiftRoad& m, int ref)
{
    const int id = m.barrier(m.line(), 50, ref, ref == 0 ? 60 : 40, ref);
    return {id, id, true, -5};
}

Placed addMarking(ShiftRoad& m, int ref)
{
    const int id = m.marking(m.line(), 50, ref, ref == 0 ? 60 : 40, ref);
    return {id, id, true, 2};
}

TEST(RoadLinkShiftObjs, ObjectsKeepTheirPlaceWhenTheJoinedEndGrows)
{
    const struct {
        const char* name;
        Adder add;
    } kinds[] = {{"beam", addBeam},       {"marker", addMarker}, {"sign", addSign},
                 {"barrier", addBarrier}, {"marking", addMarking}};
    for (const auto& k : kinds) {
        for (int node = 0; node < 2; ++node) {
            for (int ref = 0; ref < 2; ++ref) {
                SCOPED_TRACE(std::string(k.name) + " node " + std::to_string(node) + " ref " +
                             std::to_string(ref));
                ShiftRoad m(node);
                const Placed o = k.add(m, ref);
                ASSERT_GE(o.id, 0);
                ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
                const double x0 = m.xAt(50), x1 = m.xAt(60);   // start and end point, by hand
                double before[3];
                std::copy_n(m.place(o.id)->Pos, 3, before);
                if (o.id == o.sId) {   // a sign stands off its mount
                    EXPECT_NEAR(before[0], x0, 1e-6);
                }
                if (!std::isnan(o.t)) {
                    EXPECT_NEAR(before[1], o.t, 1e-6);
                }

                ASSERT_EQ(RoadConnectLinkToJunctionArm(m.r, m.armId, m.link, node, 0), 0);
                ASSERT_EQ(RoadBuilderFinish(m.r), 0);
                ASSERT_NEAR(RoadGetLinkLength(m.r, m.link), 100 + Gap, 1e-6);

                // Only s measured from the grown end grows, by the segment's length.
                double s = 0;
                int sRef = -1;
                m.givenStart(o.sId, &s, &sRef);
                EXPECT_EQ(sRef, ref);
                EXPECT_NEAR(s, ref == node ? 50 + Gap : 50, 1e-6);
                // The object is where it was: the start point and, for ranges, the end point.
                const tRoadObjPlace* pl = m.place(o.id);
                EXPECT_NEAR(pl->Pos[0], before[0], 1e-6);
                EXPECT_NEAR(pl->Pos[1], before[1], 1e-6);
                if (o.ranged) {
                    double xy[2];
                    m.lineXY(pl->sRange[1], xy);
                    EXPECT_NEAR(xy[0], x1, 1e-6);
                }
            }
        }
    }
}

TEST(RoadLinkShiftObjs, BarriersAndMarkingsFromEndToEndStillRunFromEndToEnd)
{
    for (int node = 0; node < 2; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        ShiftRoad m(node);
        const int barrier = m.barrier(m.line(), 0, 0, 0, 1);
        const int marking = m.marking(m.line(), 0, 0, 0, 1);
        // The same laid along a point list: its start is a place on the line and moves along.
        tRoadSensPoint pts[3] = {{0, 0}, {20, 1}, {40, 0}};
        tRoadMarkingParam mp = {};
        mp.width = 0.12;
        mp.lineType = 1;
        mp.mode = 2;
        mp.nPoints = 3;
        mp.points = pts;
        const int curve = RoadAddSensorObject(m.r, m.line(), OT_RoadMarking, &mp, -1);
        ASSERT_GE(curve, 0);
        ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);

        ASSERT_EQ(RoadConnectLinkToJunctionArm(m.r, m.armId, m.link, node, 0), 0);
        ASSERT_EQ(RoadBuilderFinish(m.r), 0);
        const double entry = RoadGetLinkJuncEntryS(m.r, m.link, node);
        // The arm is shorter than the gap: the junction entry lies inside the new segment.
        EXPECT_GT(node == 0 ? entry : 100 + Gap - entry, 0.5);
        EXPECT_LT(node == 0 ? entry : 100 + Gap - entry, Gap - 0.5);
        for (const int id : {barrier, marking}) {
            tRoadObjSPlace p;
            ASSERT_EQ(roadObjOpSPlace(m.r, roadObjEntry(m.r, id), &p), 0);
            EXPECT_EQ(*p.s[0], 0);
            EXPECT_EQ(*p.s[1], 0);
            // From the junction entry at the joined end to the far end of the whole link.
            const tRoadObjPlace* pl = m.place(id);
            EXPECT_NEAR(pl->sRange[0], node == 0 ? entry : 0, 1e-6);
            EXPECT_NEAR(pl->sRange[1], node == 0 ? 100 + Gap : entry, 1e-6);
        }
        tRoadObjSPlace p;
        ASSERT_EQ(roadObjOpSPlace(m.r, roadObjEntry(m.r, curve), &p), 0);
        EXPECT_NEAR(*p.s[0], node == 0 ? Gap : 0, 1e-6);
        EXPECT_NEAR(m.place(curve)->Pos[0], m.xAt(0), 1e-6);
    }
}

TEST(RoadLinkShiftObjs, ObjectsOnLaneSectionsAndLanesKeepTheirPlace)
{
    // Two lane sections, the second from link s 30. Objects on the section at the joined end
    // (or a lane of it) are measured from that end; the others follow their own section.
    const struct {
        int node;
        bool lastSection;   // on the last section, else on the first
        bool onLane;        // on a lane of that section, else on the section
        int ref;
    } cases[] = {
        {0, false, false, 0}, {0, false, true, 0}, {0, true, false, 0}, {0, false, false, 1},
        {1, true, false, 1},  {1, true, true, 1},  {1, false, false, 1}, {1, true, false, 0},
    };
    constexpr double S = 10;   // from the end of the section the object is measured from
    for (const auto& c : cases) {
        SCOPED_TRACE("node " + std::to_string(c.node) + (c.lastSection ? " last" : " first") +
                     (c.onLane ? " lane" : " section") + " ref " + std::to_string(c.ref));
        ShiftRoad m(c.node);
        const tRoadLaneSectionParam lsp = {30};
        ASSERT_GE(RoadAddLaneSection(m.r, m.link, &lsp), 0);
        ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
        const tRoadLink* lk = linkRec(m.r, m.link);
        ASSERT_NE(lk->FirstLaneSection, lk->LastLaneSection);
        const tRoadLaneSection* ls = c.lastSection ? lk->LastLaneSection : lk->FirstLaneSection;
        ASSERT_GT(ls->nLanes[1], 0);
        const int parent = c.onLane ? ls->Lanes[1][0]->ObjId : ls->ObjId;
        const double sectionEnd = c.lastSection ? 100 : 30;
        const double linkS = c.ref == 0 ? ls->s0 + S : sectionEnd - S;
        // 5 m long, away from the end it is measured from.
        const int id = m.barrier(parent, S, c.ref, S + 5, c.ref, 0);
        ASSERT_GE(id, 0);
        ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
        const double y = m.place(id)->Pos[1];
        ASSERT_NEAR(m.place(id)->Pos[0], m.xAt(linkS), 1e-6);

        ASSERT_EQ(RoadConnectLinkToJunctionArm(m.r, m.armId, m.link, c.node, 0), 0);
        ASSERT_EQ(RoadBuilderFinish(m.r), 0);
        EXPECT_NEAR(m.place(id)->Pos[0], m.xAt(linkS), 1e-6);
        EXPECT_NEAR(m.place(id)->Pos[1], y, 1e-6);
    }
}

} // namespace

// Connected trajectory lists: chaining along a reference line, closing a ring, detaching members
// (deletion and a polyline that loses its track), the state bits that allow the lists, and the
// propagation of a marking's line parameters along its list.
#include "road/geometry/roadTrack.h"

#include "road/core/roadSensObj.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using roadtest::RoadPtr;

// A road with one link whose reference line carries the objects under test. Add the objects first,
// then call build(): track() and ctlOf() read the tracks and list ids that the build makes.
struct CtlRoad {
    RoadPtr road{RoadNew()};
    // Initialised from road, so it must stay declared after it. The pointer is borrowed; road
    // frees the object.
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    explicit CtlRoad(std::vector<tRoadSegmentParam> segs = {roadeval::segment(ST_Straight, 100)})
    {
        roadeval::LinkSpec spec;
        spec.segs = std::move(segs);
        link = roadeval::addLink(r, spec);
        // Set by default because lists are not built without this bit. A test that wants other
        // bits changes StateFlags after construction and before build().
        r->StateFlags |= ROAD_SF_CTL_WANTED;
    }
    // The defaults give two markings equal line parameters, so markings that meet end to end can
    // chain. Passing another lineType keeps a neighbour out of the list. Points are needed just
    // for the polyline mode.
    int marking(double s0, double s1, double t = 0, int lineType = 1, int mode = 0, int n = 0,
                tRoadSensPoint* pts = nullptr)
    {
        tRoadMarkingParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = t;
        p.width = 0.12;
        p.lineType = lineType;
        p.patternLength1 = 3;
        p.patternLength2 = 6;
        p.mode = mode;
        p.nPoints = n;
        p.points = pts;
        return RoadAddSensorObject(r, link.RefLineId, OT_RoadMarking, &p, -1);
    }
    // Offset and kind are fixed, so barriers that meet differ in their s range alone and can
    // chain.
    int barrier(double s0, double s1)
    {
        tRoadTrfBarrierParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = -5;
        p.kind = 2;
        return RoadAddSensorObject(r, link.RefLineId, OT_TrfBarrier, &p, -1);
    }
    void build()
    {
        // The finish must come before the track lists, which are built on the finished line. A
        // failed ASSERT here leaves build() but not the calling test, which then runs on.
        ASSERT_EQ(RoadBuilderFinish(r), 0);
        ASSERT_EQ(roadTrackListsUpdate(r, 3), 0);
    }
    // Dereferences the lookup at once, so id must name an existing line object. The result itself
    // can be null, as for a polyline that lost its track.
    tRoadTrackList* track(int id) { return roadTrackLineObj(r, id, nullptr)->Track; }
    tRoadCtl* ctlOf(int id) { return roadCtlOf(r, track(id)->ctlId); }
    /* The numbers of a marking's record; its owned texts and points are released here. */
    tRoadMarkingParam get(int id)
    {
        tRoadMarkingParam p = {};
        EXPECT_EQ(RoadGetSensorObject(r, id, &p), 0);
        // The copy is taken before roadParamClear releases what p owns. Its pointers are then
        // nulled, so the result can be changed and passed to RoadSetSensorObject without reaching
        // freed memory.
        tRoadMarkingParam q = p;
        q.text = q.material = nullptr;
        q.points = nullptr;
        q.nPoints = 0;
        roadParamClear(r, OT_RoadMarking, &p);
        return q;
    }
};

// The state of a track outside any list: id -1, direction and offset 0, no neighbours. Detaching
// must restore all five, or a later walk could follow a stale link.
void expectUnlinked(const tRoadTrackList* t)
{
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ctlId, -1);
    EXPECT_EQ(t->ctlDir, 0);
    EXPECT_EQ(t->ctlOffset, 0);
    EXPECT_EQ(t->prev, nullptr);
    EXPECT_EQ(t->next, nullptr);
}

TEST(RoadCtl, MarkingsEndToEndFormOneOpenList)
{
    CtlRoad m;
    const int a = m.marking(0, 10), b = m.marking(10, 20), c = m.marking(20, 30);
    const int other = m.marking(30, 40, 0, 2);   // broken line: parameters differ
    ASSERT_GE(other, 0);
    m.build();
    tRoadCtl* ctl = m.ctlOf(a);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(RoadGetObjectType(m.r, ctl->objId), OT_ConTrajList);
    EXPECT_EQ(ctl->first, m.track(a));
    EXPECT_EQ(ctl->last, m.track(c));
    EXPECT_EQ(m.track(a)->next, m.track(b));
    EXPECT_EQ(m.track(c)->prev, m.track(b));
    EXPECT_EQ(ctl->closed, 0);
    EXPECT_NEAR(ctl->length, 30, 1e-5);
    // A member's offset is the length of the members before it: 0 for a, 10 for b and 20 for c,
    // with 30 for the whole list.
    EXPECT_NEAR(m.track(b)->ctlOffset, 10, 1e-5);
    EXPECT_NEAR(m.track(c)->ctlOffset, 20, 1e-5);
    EXPECT_EQ(ctl->startPos, m.track(a)->startPos);
    EXPECT_EQ(ctl->endPos, m.track(c)->endPos);
    expectUnlinked(m.track(other));
    // The broken line has a track but no partner, and a single track gets no list of its own, so
    // the count stays 1.
    EXPECT_EQ(m.r->Ctls.n, 1);

    // A second build finds the same list again.
    ASSERT_EQ(roadCtlBuild(m.r), 0);
    EXPECT_EQ(m.ctlOf(c), ctl);
    EXPECT_EQ(m.r->Ctls.n, 1);
}

TEST(RoadCtl, ListsExistOnlyWhileWantedAndAllowed)
{
    // The first value lacks the wanted bit; the second has it together with the no-build bit,
    // which wins. In both cases the build still succeeds and leaves the tracks unlinked.
    for (unsigned flags : {0u, ROAD_SF_CTL_WANTED | ROAD_SF_CTL_NO_BUILD}) {
        CtlRoad m;
        m.r->StateFlags = (m.r->StateFlags & ~ROAD_SF_CTL_WANTED) | flags;
        const int a = m.marking(0, 10);
        m.marking(10, 20);
        m.build();
        expectUnlinked(m.track(a));
        EXPECT_EQ(m.r->Ctls.n, 0);
    }
}

TEST(RoadCtl, ARingOfBarriersCloses)
{
    const double R = 30;
    CtlRoad m({roadeval::segment(ST_TurnLeft, R, 90), roadeval::segment(ST_TurnLeft, R, 90),
               roadeval::segment(ST_TurnLeft, R, 90), roadeval::segment(ST_TurnLeft, R, 90)});
    // The circumference, about 188.5 m. Each barrier covers a third, about 62.8 m, so c ends at
    // the point where a starts.
    const double L = 2 * M_PI * R;
    const int a = m.barrier(0, L / 3), b = m.barrier(L / 3, 2 * L / 3), c = m.barrier(2 * L / 3, L);
    ASSERT_GE(c, 0);
    m.build();
    tRoadCtl* ctl = m.ctlOf(a);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->closed, 1);
    // In a closed list the last member leads back to the first, so a walk along next must stop at
    // the first member again; it never meets null.
    EXPECT_EQ(m.track(c)->next, m.track(a));
    EXPECT_EQ(m.track(a)->prev, m.track(c));
    EXPECT_EQ(m.track(b)->ctlId, ctl->objId);
    EXPECT_EQ(m.r->Ctls.n, 1);
    // Extending a closed ring changes nothing.
    EXPECT_EQ(roadCtlExtend(m.r, c), -1);
    ASSERT_EQ(roadCtlBuild(m.r), 0);
    EXPECT_EQ(m.ctlOf(a)->closed, 1);
}

TEST(RoadCtl, DeletingTheMiddleOfThreeUnlinksTheOthers)
{
    CtlRoad m;
    const int a = m.marking(0, 10), b = m.marking(10, 20), c = m.marking(20, 30);
    m.build();
    // The id is saved because the deletion resets a's ctlId to -1, and the lookup below has to
    // show that the list object itself is gone.
    const int ctlId = m.track(a)->ctlId;
    ASSERT_GE(ctlId, 0);
    RoadDeleteObject(m.r, b);
    // Without b the neighbours no longer touch. Each would be a list of one, which is not kept.
    expectUnlinked(m.track(a));
    expectUnlinked(m.track(c));
    EXPECT_EQ(roadCtlOf(m.r, ctlId), nullptr);
    EXPECT_EQ(m.r->Ctls.n, 0);
    ASSERT_EQ(RoadBuilderFinish(m.r), 0);   // nothing dangles into the freed track
}

TEST(RoadCtl, DetachKeepsLongerListsConsistent)
{
    struct Case {
        int drop;                 /* index of the member that goes */
        int nLists;
        // -1 fills the unused second place; nLists bounds the loop below, so it is never used as
        // an index.
        int firstOf[2];           /* first members of the lists left */
        int lastOf[2];
    } cases[] = {
        {0, 1, {1, -1}, {4, -1}},
        {4, 1, {0, -1}, {3, -1}},
        {2, 2, {0, 3}, {1, 4}},
    };
    for (const Case& cs : cases) {
        CtlRoad m;
        int id[5];
        for (int i = 0; i < 5; ++i)
            id[i] = m.marking(10.0 * i, 10.0 * i + 10);
        m.build();
        RoadDeleteObject(m.r, id[cs.drop]);
        EXPECT_EQ(m.r->Ctls.n, cs.nLists) << cs.drop;
        for (int k = 0; k < cs.nLists; ++k) {
            tRoadCtl* ctl = m.ctlOf(id[cs.firstOf[k]]);
            ASSERT_NE(ctl, nullptr);
            EXPECT_EQ(ctl->first, m.track(id[cs.firstOf[k]]));
            EXPECT_EQ(ctl->last, m.track(id[cs.lastOf[k]]));
            EXPECT_EQ(ctl->startPos, ctl->first->startPos);
            EXPECT_EQ(ctl->endPos, ctl->last->endPos);
            EXPECT_EQ(ctl->first->prev, nullptr);
            EXPECT_EQ(ctl->last->next, nullptr);
            EXPECT_NEAR(ctl->length, 10.0 * (cs.lastOf[k] - cs.firstOf[k] + 1), 1e-5);
        }
        ASSERT_EQ(RoadBuilderFinish(m.r), 0);
        ASSERT_EQ(roadCtlBuild(m.r), 0);
    }
}

TEST(RoadCtl, APolylineLosingItsTrackLeavesTheListConsistent)
{
    CtlRoad m;
    // The points count from the marking's own start, so they cover s 10 to 20 and the polyline
    // fits between a and c.
    tRoadSensPoint pts[2] = {{0, 0}, {10, 0}};
    const int a = m.marking(0, 10), b = m.marking(10, 20, 0, 1, LK_Polyline, 2, pts);
    const int c = m.marking(20, 30);
    m.build();
    ASSERT_NE(m.ctlOf(a), nullptr);
    ASSERT_EQ(m.track(b)->ctlId, m.track(a)->ctlId);
    ASSERT_EQ(m.track(c)->ctlId, m.track(a)->ctlId);

    auto* o = roadTrackLineObj(m.r, b, nullptr);
    // One point is too few for a track, so the creation fails. The true count goes back right
    // after the call, since the record still holds two points.
    o->M.nPoints = 1;
    EXPECT_EQ(roadTrackListCreate(m.r, b, 0.5), -1);
    o->M.nPoints = 2;
    EXPECT_EQ(o->Track, nullptr);
    expectUnlinked(m.track(a));
    expectUnlinked(m.track(c));
    EXPECT_EQ(m.r->Ctls.n, 0);
    // The build now meets a marking without a track and must pass over it.
    ASSERT_EQ(roadCtlBuild(m.r), 0);
    RoadDeleteObject(m.r, a);
}

TEST(RoadCtl, LineParametersPropagateByDirection)
{
    CtlRoad m;
    // b runs backwards: its end meets a's end (code 3), so it joins against the list.
    tRoadSensPoint back[2] = {{10, 0}, {0, 0}};
    const int a = m.marking(0, 10, 0, 7);
    const int b = m.marking(10, 20, 0, 8, LK_Polyline, 2, back);
    m.build();
    // The build does not chain a and b by itself, so the test links them by hand with the code for
    // end to end.
    ASSERT_EQ(m.track(b)->ctlId, -1);
    ASSERT_EQ(roadCtlLink(m.r, a, b, 3), b);
    ASSERT_EQ(m.track(b)->ctlDir, -1);
    ASSERT_EQ(roadCtlCheck(m.r, m.ctlOf(a)), m.track(a)->ctlId);   // 7 against 8 matches

    tRoadMarkingParam p = m.get(a);
    p.t = 0.2;
    p.width = 0.2;
    // Not armed: the marking takes the change alone.
    ASSERT_EQ(RoadSetSensorObject(m.r, a, &p), 0);
    EXPECT_NEAR(m.get(b).t, 0, 1e-12);
    // Only t goes back; a keeps the width 0.2. The armed call below changes t alone, yet b
    // receives 0.2 as width too, so the width is passed on even when that call leaves it as it
    // was.
    p.t = 0;
    ASSERT_EQ(RoadSetSensorObject(m.r, a, &p), 0);

    ASSERT_EQ(RoadSetCtl(m.r, a, 1), 0);
    p.t = 0.2;
    ASSERT_EQ(RoadSetSensorObject(m.r, a, &p), 0);
    EXPECT_NEAR(m.get(a).t, 0.2, 1e-12);
    // b runs against a, so the same shift to one side has the opposite sign: 0.2 on a becomes -0.2
    // on b.
    EXPECT_NEAR(m.get(b).t, -0.2, 1e-12);
    EXPECT_NEAR(m.get(b).width, 0.2, 1e-12);
    EXPECT_EQ(m.get(a).lineType, 7);
    EXPECT_EQ(m.get(b).lineType, 8);
    EXPECT_EQ(m.track(a)->ctlFlags & 1, 0);   // consumed

    // Arming lasts for one change, so it is repeated before each edit that should reach b.
    ASSERT_EQ(RoadSetCtl(m.r, a, 1), 0);
    p.lineType = 9;   // dotted: dashes follow the width, the other member mirrored
    ASSERT_EQ(RoadSetSensorObject(m.r, a, &p), 0);
    EXPECT_EQ(m.get(b).lineType, 10);
    EXPECT_NEAR(m.get(b).patternLength1, 0.2, 1e-12);

    ASSERT_EQ(RoadSetCtl(m.r, a, 1), 0);
    p.sEnd = 9;       // a moved end is not carried along
    ASSERT_EQ(RoadSetSensorObject(m.r, a, &p), 0);
    EXPECT_NEAR(m.get(b).sEnd, 20, 1e-12);
}

TEST(RoadCtl, SetCtlArmsAndDisarms)
{
    CtlRoad m;
    const int a = m.marking(0, 10);
    m.build();
    // An id that is not in the table gives -7. A link exists but has no track to arm, which gives
    // -1.
    EXPECT_EQ(RoadSetCtl(m.r, 12345678, 1), -7);
    EXPECT_EQ(RoadSetCtl(m.r, m.link.ObjId, 1), -1);
    ASSERT_EQ(RoadSetCtl(m.r, a, 1), 0);
    // Arming sets bits 1 and 2 together, giving 3; disarming clears bit 1 and leaves 2.
    EXPECT_EQ(m.track(a)->ctlFlags, 3);
    ASSERT_EQ(RoadSetCtl(m.r, a, 0), 0);
    EXPECT_EQ(m.track(a)->ctlFlags, 2);   // material stays armed
    EXPECT_EQ(roadCtlPropagateBarrier(m.r, a, nullptr), -1);
}

} // namespace

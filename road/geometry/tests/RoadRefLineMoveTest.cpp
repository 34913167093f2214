/*
 * Runs the operations that move a reference line's start, turn the line round, or delete and split
 * lanes, and checks how everything measured along the line follows. The fixture builds a 300 m
 * link and hangs simple fake objects into the line's lists; an ops override lets the road code
 * reach their positions through fakeSPlace. A test changes the line, reads the given positions
 * back from the fakes, the lane sections and the profile nodes, and often runs an update to see
 * that the ground position held. The fakes have to leave the road before such an update and before
 * the road is freed.
 */
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadRefLineMove.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>

using namespace roadtest;

namespace {

/* A stand-in for the objects of a line's lists (bumps, markers, scene objects): their placement
 * head, then the given placement the moves work on. */
struct FakeObj {
    // Has to stay the first member: the registry record is a pointer to the FakeObj, and
    // fakeDelete casts it straight to tRoadObjPlace.
    tRoadObjPlace Place;
    // Start and end as given, each counted from the place that the Ref of the same index names, so
    // a value means nothing without its Ref.
    double s[2];
    // In these tests 0 and 2 count from the line's start and 1 and 3 from its end. Moving the
    // start therefore changes only values with 0 or 2.
    int32_t Ref[2];
    // Id of the lane section or lane the positions are measured on, or -1 for the line itself.
    int32_t DependsOn;
    // Not 0 for an object laid along a point list, which a lane split leaves as it is.
    int32_t nPoints;
};

// Hands out pointers into the fake, so the code under test writes its new values straight into it
// and a test can read them from the object. Only nPoints is passed as a plain value.
int fakeSPlace(tRoad*, tRoadObj* x, tRoadObjSPlace* out)
{
    auto* o = static_cast<FakeObj*>(x->Record);
    out->s[0] = &o->s[0];
    out->s[1] = &o->s[1];
    out->sRef[0] = &o->Ref[0];
    out->sRef[1] = &o->Ref[1];
    out->DependsOn = &o->DependsOn;
    out->nPoints = o->nPoints;
    return 0;
}

int fakeDelete(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    // The entry does not tell which list holds the object, so removal is tried on each of them.
    // This comes before roadObjDel because the parent and the record are read from the entry. The
    // FakeObj itself is not freed, as the fixture's deque owns it.
    for (int kind = 0; kind < OLK_N; ++kind)
        roadObjListRemove(roadRefLineGetObjList(road, e->Parent, kind),
                          static_cast<tRoadObjPlace*>(e->Record));
    roadObjDel(road, id);
    return 0;
}

// Members not set here stay zero. The type range runs from OT_BumpBeam to OT_RoadSurface, and one
// Delete and one SPlace serve all of it.
const tRoadObjOps FakeOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = OT_BumpBeam;
    o.TypeHi = OT_RoadSurface;
    o.Delete = fakeDelete;
    o.SPlace = fakeSPlace;
    return o;
}();

/* A straight link along x: a 100 m and a 200 m straight, sections at 0, 80 and 150, an
 * elevation node 120 m from the start and one 30 m from the end. */
class RefLineMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the road exists and removed after it is gone, so the same operations
        // hold for the road's whole life.
        roadObjOpsSetOverride(&FakeOps);
        road.reset(RoadNew());
        ASSERT_TRUE(road);
        tRoadLinkParam lp = linkParam(0, 0, 0, 300, 0);
        link = RoadAddLink(r(), &lp);
        ASSERT_GE(link, 0);
        line = refLineId(r(), link);
        // Kept because the tests delete this segment or insert another in front of it.
        first = addSeg(segParam(ST_Straight, 100));
        addSeg(segParam(ST_Straight, 200));
        // The link brings its own section at 0, so only the other two are added here.
        for (double s : {80.0, 150.0}) {
            const tRoadLaneSectionParam ls = {s};
            ASSERT_GE(RoadAddLaneSection(r(), link, &ls), 0);
        }
        ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);   /* the nodes measure on the line */
        profile = rec()->ZProfile[ROAD_ZP_ELEV];
        // One node counts from the start (s = 120), the other from the end (30, so s = 270 on the
        // 300 m line). A moved start must change the first number and leave the second.
        const tRoadNodeParam fromStart = {120, 1, U, U, U, 0, NI_Linear};
        const tRoadNodeParam fromEnd = {30, 2, U, U, U, 1, NI_Linear};
        ASSERT_GE(RoadAddZProfileNode(r(), profile->ObjId, &fromStart, -1, -1), 0);
        ASSERT_GE(RoadAddZProfileNode(r(), profile->ObjId, &fromEnd, -1, -1), 0);
        ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);
        ASSERT_DOUBLE_EQ(rl().Length, 300);
    }
    void TearDown() override
    {
        /* The fakes leave before the road: freeing a line frees what its lists hold by type. */
        for (const FakeObj& o : objs) {
            // A test may have dropped the object already, and its id may then belong to something
            // else. Comparing the record pointer makes sure that only the fake itself is deleted.
            // The road can be null here if SetUp stopped early.
            const tRoadObj* e = road ? roadObjEntry(r(), o.Place.ObjId) : nullptr;
            if (e != nullptr && e->Record == &o)
                RoadDeleteObject(r(), o.Place.ObjId);
        }
        road.reset();
        roadObjOpsSetOverride(nullptr);
    }
    tRoad* r() const { return road.get(); }
    tRoadLink* rec() const { return linkRec(r(), link); }
    tRoadRefLine& rl() const { return rec()->RefLine; }
    // Position -1 appends the segment, while the id of a segment puts the new one in front of it.
    int addSeg(tRoadSegmentParam p, int position = -1)
    {
        return RoadAddSegment(r(), line, &p, position, -1, -1);
    }
    std::vector<double> sectionStarts() const
    {
        std::vector<double> out;
        for (const tRoadLaneSection* ls = rec()->FirstLaneSection; ls; ls = ls->Next)
            out.push_back(ls->s0);
        return out;
    }
    /* The given s of the elevation nodes the user gave, in list order. */
    std::vector<double> nodeS() const
    {
        std::vector<double> out;
        for (int i = 0; i < profile->Nodes.Count; ++i) {
            const auto* n = static_cast<tRoadNode1D*>(roadNodeListGet(&profile->Nodes, i));
            // Nodes with the automatic reference are skipped, so the expected lists hold just the
            // two nodes from SetUp.
            if (n->RefObj != ROAD_NODE_AUTO_REF)
                out.push_back(n->sOffset);
        }
        return out;
    }
    // Puts a fake into the deque, the registry and one list of the line, in that order. References
    // returned earlier stay valid because emplace_back on a deque does not move its elements.
    // range0 and range1 are the resolved extent on the line, which only the split test needs.
    FakeObj& addObj(int type, int listKind, double s0, int ref0, double s1, int ref1,
                    int dependsOn = -1, double range0 = 0, double range1 = 0)
    {
        FakeObj& o = objs.emplace_back();
        // The id starts as -1, since roadObjAdd needs the object's address before it can give one.
        o = {{{0, 0, 0}, {range0, range1}, -1}, {s0, s1}, {ref0, ref1}, dependsOn, 0};
        o.Place.ObjId = roadObjAdd(r(), line, type, &o, -1);
        roadObjListInsert(r(), roadRefLineGetObjList(r(), roadObjEntry(r(), line), listKind),
                          &o.Place);
        return o;
    }

    // Takes the fakes out of the road but keeps them in objs, so their values can still be read
    // and TearDown finds no entry left to delete.
    void dropObjs()
    {
        for (const FakeObj& o : objs)
            RoadDeleteObject(r(), o.Place.ObjId);
    }

    RoadPtr road;
    int link = -1, line = -1, first = -1;
    tRoadZProfile* profile = nullptr;
    std::deque<FakeObj> objs;   /* the registry and the lists point into it */
};

// Removing the first 100 m puts the start at x = 100. Values counted from the start lose 100,
// those counted from the end stay.
TEST_F(RefLineMove, DeletingTheFirstSegmentShiftsWhatIsMeasuredFromTheStart)
{
    const tRoadLaneSection* s80 = rec()->FirstLaneSection->Next;
    // The section at 150 goes to 50 and keeps its ground, so offsets on it stay. The one at 80
    // would go to -20 but stops at 0, and the 20 m left over are taken from its objects: 10
    // becomes -10 and 50 becomes 30.
    const tRoadLaneSection* s150 = s80->Next;
    const struct {
        int type, list;
        double s0;
        int ref0;
        double s1;
        int ref1;
        int dependsOn;
        double want0, want1;
    } cases[] = {
        {OT_MarkerDrvSpeed, OLK_Marker, 130, 0, 130, 0, -1, 30, 30},
        /* From the end, or through the junction entry at the end: the end did not move. */
        {OT_BumpBeam, OLK_Bump, 20, 1, 5, 3, -1, 20, 5},
        /* A start at 0 marks the line's very start for these types; a beam's does not. */
        {OT_RoadMarking, OLK_RoadMarking, 0, 0, 140, 0, -1, 0, 40},
        {OT_BumpWave, OLK_Bump, 0, 2, 140, 1, -1, 0, 140},
        {OT_BumpBeam, OLK_Bump, 0, 0, 0, 0, -1, -100, -100},
        /* Measured on a later section: only the part that pushes the section below 0. */
        {OT_TrfBarrier, OLK_TrfBarrier, 10, 0, 50, 0, s80->ObjId, -10, 30},
        {OT_TrfBarrier, OLK_TrfBarrier, 10, 0, 50, 0, s150->ObjId, 10, 50},
        /* Traffic signs are placed through their mounts: their list is not walked. */
        {OT_TrfSign, OLK_TrfSign, 130, 0, 130, 0, -1, 130, 130},
    };
    // The fakes are added in the order of the table, so objs[i] belongs to cases[i] in the checks
    // below.
    for (const auto& c : cases)
        addObj(c.type, c.list, c.s0, c.ref0, c.s1, c.ref1, c.dependsOn);

    RoadDeleteObject(r(), first);
    // Read before any update, as the deletion itself shifts the values. The first section stays at
    // 0 and the second stops there: 80 - 100 is below 0.
    EXPECT_EQ(sectionStarts(), (std::vector<double>{0, 0, 50}));
    EXPECT_EQ(nodeS(), (std::vector<double>{20, 30}));
    EXPECT_DOUBLE_EQ(rl().StartPos[0], 100);
    EXPECT_DOUBLE_EQ(rl().StartPos[1], 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(objs[i].s[0], cases[i].want0) << i;
        EXPECT_DOUBLE_EQ(objs[i].s[1], cases[i].want1) << i;
    }

    dropObjs();   /* their own updates are not there */
    ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);
    EXPECT_DOUBLE_EQ(rl().Length, 200);
    double z = 0;
    // The node's 120 became 20, so its height of 1 must now be found at s = 20.
    ASSERT_EQ(roadLinkCalcZ(rec(), 20, 0, &z, nullptr, nullptr), 0);
    EXPECT_NEAR(z, 1, 1e-9) << "the node given at 120 stays where it was on the ground";
}

// The new 20 m lie before the old start, so the start goes to x = -20 and values counted from it
// grow by 20, as from 130 to 150. The first section still begins at 0 and just gets longer.
TEST_F(RefLineMove, PrependingAStraightMovesTheStartBack)
{
    FakeObj& fromStart = addObj(OT_MarkerDrvSpeed, OLK_Marker, 130, 0, 130, 2);
    FakeObj& fromEnd = addObj(OT_Geometry, OLK_Geometry, 10, 1, 10, 1);
    ASSERT_GE(addSeg(segParam(ST_Straight, 20), first), 0);
    EXPECT_EQ(rl().FirstSeg->P[0], 20);
    EXPECT_DOUBLE_EQ(rl().StartPos[0], -20);
    EXPECT_DOUBLE_EQ(rl().StartPos[1], 0);
    EXPECT_EQ(sectionStarts(), (std::vector<double>{0, 100, 170}));
    EXPECT_EQ(nodeS(), (std::vector<double>{140, 30}));
    EXPECT_DOUBLE_EQ(fromStart.s[0], 150);
    EXPECT_DOUBLE_EQ(fromStart.s[1], 150);
    EXPECT_DOUBLE_EQ(fromEnd.s[0], 10);

    dropObjs();
    ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);
    EXPECT_DOUBLE_EQ(rl().Length, 320);
    double xy[2];
    // The old start at the origin must now lie 20 m along the line, which shows that the shift and
    // the rebuilt course agree.
    ASSERT_EQ(roadRefLineGetXY(&rl(), 20, xy), 0);
    EXPECT_NEAR(xy[0], 0, 1e-9);
    EXPECT_NEAR(xy[1], 0, 1e-9);
}

TEST_F(RefLineMove, PrependedTurnIsLaidBackwardInItsForwardForm)
{
    /* A left turn laid backward from the old start bends to the right of the line behind it;
     * stored forward it is a right turn that ends at the old start along the old direction. */
    ASSERT_GE(addSeg(segParam(ST_TurnLeft, 50, 90), first), 0);
    EXPECT_EQ(rl().FirstSeg->Kind, ST_TurnRight);
    ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);
    // A quarter circle of radius 50, about 78.54 m. The old start is expected at this s, and the
    // section from 80 at about 158.54.
    const double arc = 50 * M_PI / 2;
    EXPECT_NEAR(rl().Length, 300 + arc, 1e-6);
    double xy[2], dir[2];
    ASSERT_EQ(roadRefLineGetXY(&rl(), arc, xy), 0);
    ASSERT_EQ(roadRefLineGetDir(r(), &rl(), arc, dir), 0);
    EXPECT_NEAR(xy[0], 0, 1e-6);
    EXPECT_NEAR(xy[1], 0, 1e-6);
    // Together with the point above this proves a smooth join: the turn ends at the origin,
    // heading along x like the old first straight.
    EXPECT_NEAR(dir[0], 1, 1e-6);
    EXPECT_NEAR(sectionStarts()[1], 80 + arc, 1e-9);
}

TEST_F(RefLineMove, DeletingAFirstSegmentNotYetBuiltShiftsByItsLength)
{
    /* Put in front in edit mode (the start stays) and deleted before any update. */
    RoadSetEditMode(r(), 1);
    const int front = addSeg(segParam(ST_Straight, 20), first);
    ASSERT_GE(front, 0);
    RoadSetEditMode(r(), 0);
    // No update has measured the segment, so the 20 m must come from its given values. Sections go
    // from 80 to 60 and from 150 to 130. Edit mode is off again by now, because with it on the
    // start would not follow.
    RoadDeleteObject(r(), front);
    EXPECT_DOUBLE_EQ(rl().StartPos[0], 20);
    EXPECT_EQ(sectionStarts(), (std::vector<double>{0, 60, 130}));
}

TEST_F(RefLineMove, NewFirstSegmentWithoutLengthMovesNothing)
{
    /* A point list of one point has an end but no length: moving by -1 would misplace all. */
    FakeObj& o = addObj(OT_MarkerDrvSpeed, OLK_Marker, 130, 0, 130, 0);
    // The values say one relative point, so the segment has a place to end at but is not built yet
    // and reports no usable length.
    tRoadSegmentParam p = segParam(ST_PointList, 1, 0, 0);
    double pt[3] = {5, 0, -1};
    p.nPoints = 1;
    p.Points = pt;
    ASSERT_GE(addSeg(p, first), 0);
    ASSERT_EQ(rl().FirstSeg->Kind, ST_PointList);
    // The insertion above succeeds although nothing could be moved. Calling the move directly
    // makes the refusal visible as -1, and the checks below then cover both attempts.
    EXPECT_EQ(roadRefLineMoveStart(r(), &rl(), 1), -1);

    EXPECT_EQ(rl().StartPos[0], 0);
    EXPECT_EQ(rl().StartDir[0], 1);
    EXPECT_EQ(rl().FirstSeg->P[0], 1) << "left in the form it was given";
    EXPECT_EQ(sectionStarts(), (std::vector<double>{0, 80, 150}));
    EXPECT_EQ(nodeS(), (std::vector<double>{120, 30}));
    EXPECT_EQ(o.s[0], 130);
}

TEST_F(RefLineMove, MoveWithoutLaneSectionsOrSegmentsDoesNothing)
{
    tRoadRefLine none = {};
    // A line without segments and a null line are both refused with -1. A link without lane
    // sections is no error: the call returns 0 and the start stays.
    EXPECT_EQ(roadRefLineMoveStart(r(), &none, 0), -1);
    EXPECT_EQ(roadRefLineMoveStart(r(), nullptr, 0), -1);
    tRoadLaneSection* last = rec()->LastLaneSection;
    rec()->LastLaneSection = nullptr;
    EXPECT_EQ(roadRefLineMoveStart(r(), &rl(), 0), 0);
    EXPECT_EQ(rl().StartPos[0], 0);
    // Put back so that the link is whole again when TearDown frees the road.
    rec()->LastLaneSection = last;
}

TEST_F(RefLineMove, AdjustOperations)
{
    FakeObj& beam = addObj(OT_BumpBeam, OLK_Bump, 30, 1, 40, 0);
    FakeObj& wave = addObj(OT_BumpWave, OLK_Bump, 20, 1, 0, 1);
    FakeObj& surface = addObj(OT_RoadSurface, OLK_RoadSurface, 30, 1, 30, 1);

    // Sections take the same lower limit as when a segment is deleted: 80 - 100 stops at 0, and
    // 150 becomes 50.
    EXPECT_EQ(RoadAdjustLaneSections(r(), link, -100), 0);
    EXPECT_EQ(sectionStarts(), (std::vector<double>{0, 0, 50}));
    // The last argument picks which reference is adjusted. With 1 only the node counted from the
    // end changes, 30 to 35. With 2 no node matches, which still counts as success.
    EXPECT_EQ(RoadAdjustZProfile(r(), link, 5, 1), 0);
    EXPECT_EQ(nodeS(), (std::vector<double>{120, 35}));
    EXPECT_EQ(RoadAdjustZProfile(r(), link, 5, 2), 0);
    EXPECT_EQ(nodeS(), (std::vector<double>{120, 35}));
    // Start and end are judged separately: the beam's start counts from the end and drops from 30
    // to 25, while its end counts from the start and keeps 40.
    EXPECT_EQ(RoadAdjustRefLineObjects(r(), line, -5, 1), 0);
    EXPECT_EQ(beam.s[0], 25);
    EXPECT_EQ(beam.s[1], 40);
    EXPECT_EQ(wave.s[0], 15);
    EXPECT_EQ(wave.s[1], 0) << "a wave's end at 0 stays at the line's end";
    EXPECT_EQ(surface.s[0], 30) << "road surfaces are not shifted";

    // The three calls run while the table is filled, each with an id of the wrong kind or an
    // unknown one. The loop then wants -7 and a message naming the operation, wherever it stands
    // among the messages so far.
    const struct {
        int rc;
        const char* op;
    } refused[] = {
        {RoadAdjustLaneSections(r(), line, 1), "adjusting lane sections"},
        {RoadAdjustZProfile(r(), 9999, 1, 0), "adjusting zprofile"},
        {RoadAdjustRefLineObjects(r(), link, 1, 0), "adjusting refline objects"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(c.rc, -7) << c.op;
        bool found = false;
        for (const std::string& m : msgsSince(r(), 0))
            found = found || m.find(c.op) != std::string::npos;
        EXPECT_TRUE(found) << c.op;
    }

    /* A reference line without link has no sections to measure against. */
    tRoadRefLine lone = {};
    const int loneId = roadObjAdd(r(), -1, OT_RefLine, &lone, -1);
    EXPECT_EQ(RoadAdjustRefLineObjects(r(), loneId, 1, 0), -1);
    // The line lives on the stack, so the registry must let go of it before the test returns.
    roadObjDel(r(), loneId);
}

// One reversal must swap ends, order and turning sense; a second must bring back the segment
// values exactly and the positions within rounding.
TEST_F(RefLineMove, ReversingTwiceRestoresTheLink)
{
    /* Turns and clothoids whose kinds and radii change with the direction. */
    addSeg(segParam(ST_TurnLeft, 100, 30));
    tRoadSegmentParam cloth = segParam(ST_ClothRight, 200, 50, 20);
    addSeg(cloth);
    ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);

    struct Seg {
        int id, kind;
        double P[8];
    };
    // Copies id, kind and the first eight values in chain order, so the lists stay comparable
    // after the live segments have changed.
    auto segs = [&] {
        std::vector<Seg> out;
        for (const tRoadSegment* s = rl().FirstSeg; s; s = s->Next) {
            Seg g = {s->ObjId, s->Kind, {}};
            std::copy(s->P, s->P + 8, g.P);
            out.push_back(g);
        }
        return out;
    };
    // Lists the ids of the lanes' ARP entries in a fixed walk over sections, sides and lanes, with
    // -1 for an empty entry. Equal lists mean that each entry is back in its old place.
    auto arps = [&] {
        std::vector<int> out;
        for (const tRoadLaneSection* ls = rec()->FirstLaneSection; ls; ls = ls->Next)
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < ls->nLanes[side]; ++i)
                    for (const tRoadARP* a : ls->Lanes[side][i]->ARP)
                        out.push_back(a != nullptr ? a->ObjId : -1);
        return out;
    };
    const std::vector<Seg> segs0 = segs();
    // A copy, since rl() refers to the live line. Only its plain numbers are used after the
    // reversal.
    const tRoadRefLine rl0 = rl();
    const std::vector<double> starts0 = sectionStarts();
    const std::vector<double> nodes0 = nodeS();
    const std::vector<int> arps0 = arps();
    const double L = rl0.Length;

    ASSERT_EQ(RoadReverseLink(r(), link), 0);
    const std::vector<Seg> segs1 = segs();
    ASSERT_EQ(segs1.size(), segs0.size());
    for (size_t i = 0; i < segs0.size(); ++i) {
        // The segments keep their ids but stand in opposite order, so the new segment i is the old
        // one counted from the back.
        const Seg& was = segs0[segs0.size() - 1 - i];
        const Seg& now = segs1[i];
        EXPECT_EQ(now.id, was.id) << i;
        // Indexed by the old kind, so the entries must follow the numeric order of the segment
        // kinds. Left and right change places for turns and clothoids; the other kinds map to
        // themselves.
        const int turned[] = {ST_Straight, ST_TurnRight, ST_TurnLeft, ST_ClothRight,
                              ST_ClothLeft, ST_Polynom, ST_PointList, ST_File, ST_Connect};
        EXPECT_EQ(now.kind, turned[was.kind]) << i;
        // Values that belong to the two ends trade places: the clothoid given with 200 and 50 now
        // has 50 and 200.
        if (was.kind == ST_ClothRight) {
            EXPECT_EQ(now.P[0], was.P[1]);
            EXPECT_EQ(now.P[1], was.P[0]);
            EXPECT_EQ(now.P[4], was.P[5]);
            EXPECT_EQ(now.P[5], was.P[4]);
        }
    }
    // The reversed line starts where the old one ended and looks the opposite way, hence the minus
    // signs on the direction.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rl().StartPos[i], rl0.EndPos[i], 1e-9) << i;
    EXPECT_NEAR(rl().StartDir[0], -rl0.EndDir[0], 1e-12);
    EXPECT_NEAR(rl().StartDir[1], -rl0.EndDir[1], 1e-12);
    EXPECT_NEAR(rl().Length, L, 1e-6);
    double xy[2];
    ASSERT_EQ(roadRefLineGetXY(&rl(), rl().Length, xy), 0);
    EXPECT_NEAR(xy[0], 0, 1e-6) << "the old start is the new end";
    EXPECT_NEAR(xy[1], 0, 1e-6);

    ASSERT_EQ(RoadReverseLink(r(), link), 0);
    const std::vector<Seg> segs2 = segs();
    for (size_t i = 0; i < segs0.size(); ++i) {
        EXPECT_EQ(segs2[i].id, segs0[i].id);
        EXPECT_EQ(segs2[i].kind, segs0[i].kind);
        // Compared without tolerance: swapping values twice loses nothing, unlike the positions
        // below, which are calculated.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(segs2[i].P[k], segs0[i].P[k]) << i << " " << k;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rl().StartPos[i], rl0.StartPos[i], 1e-9);
        EXPECT_NEAR(rl().EndPos[i], rl0.EndPos[i], 1e-9);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(rl().StartDir[i], rl0.StartDir[i], 1e-12);
        EXPECT_NEAR(rl().EndDir[i], rl0.EndDir[i], 1e-12);
    }
    const std::vector<double> starts2 = sectionStarts();
    ASSERT_EQ(starts2.size(), starts0.size());
    for (size_t i = 0; i < starts0.size(); ++i)
        EXPECT_NEAR(starts2[i], starts0[i], 1e-6) << i;
    const std::vector<double> nodes2 = nodeS();
    ASSERT_EQ(nodes2.size(), nodes0.size());
    for (size_t i = 0; i < nodes0.size(); ++i)
        EXPECT_NEAR(nodes2[i], nodes0[i], 1e-6) << i;
    EXPECT_EQ(arps(), arps0);
}

TEST(RefLineReverse, AbsolutePointListLiesWhereItLay)
{
    /* A point list of absolute points between two straights: the reversed line runs over the
     * same ground the other way. */
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam lp = linkParam(0, 0, 0, 70, 5);
    const int link = RoadAddLink(r, &lp);
    const int line = refLineId(r, link);
    tRoadSegmentParam straight = segParam(ST_Straight, 20);
    ASSERT_GE(RoadAddSegment(r, line, &straight, -1, -1, -1), 0);
    tRoadSegmentParam pl = segParam(ST_PointList, 1, 0, 1);
    // Four points of three numbers each, x and y first. They carry on from the first straight's
    // end at (20, 0), and the last straight runs from (60, 5) to x = 70.
    double pts[] = {30, 1, -1, 40, 4, -1, 50, 5, -1, 60, 5, -1};
    pl.nPoints = 4;
    pl.Points = pts;
    ASSERT_GE(RoadAddSegment(r, line, &pl, -1, -1, -1), 0);
    tRoadSegmentParam tail = segParam(ST_Straight, 10);
    ASSERT_GE(RoadAddSegment(r, line, &tail, -1, -1, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // A reference to the live line, so rl.Length is the old length here and the new one after the
    // reversal. L keeps the old value.
    const tRoadRefLine& rl = linkRec(r, link)->RefLine;
    const double L = rl.Length;
    // The ends alone are more than 70 m apart, so a shorter line would mean that a segment was not
    // built.
    ASSERT_GT(L, 69);
    const double at[] = {0.0, 0.2, 0.45, 0.6, 0.9, 1.0};
    std::vector<std::array<double, 2>> before;
    for (double f : at) {
        double xy[2];
        ASSERT_EQ(roadRefLineGetXY(&rl, f * L, xy), 0);
        before.push_back({xy[0], xy[1]});
    }

    ASSERT_EQ(RoadReverseLink(r, link), 0);
    EXPECT_NEAR(rl.Length, L, 1e-3);
    for (size_t k = 0; k < std::size(at); ++k) {
        double xy[2];
        // What lay at a fraction f of the length lies at 1 - f after the reversal; the point at
        // 0.2 is looked up at 0.8.
        ASSERT_EQ(roadRefLineGetXY(&rl, (1 - at[k]) * rl.Length, xy), 0);
        EXPECT_NEAR(xy[0], before[k][0], 1e-2) << at[k];
        EXPECT_NEAR(xy[1], before[k][1], 1e-2) << at[k];
    }
}

TEST_F(RefLineMove, ObjectsOfADeletedLaneGo)
{
    // Only a number that the objects depend on; the test needs no lane with this id.
    constexpr int Lane = 9001;
    addObj(OT_RoadMarking, OLK_RoadMarking, 0, 0, 10, 0, Lane);
    // A second marking directly after the first: deleting one while the list is walked must not
    // skip its neighbour.
    addObj(OT_RoadMarking, OLK_RoadMarking, 0, 0, 10, 0, Lane);
    const int keptMarking = addObj(OT_RoadMarking, OLK_RoadMarking, 0, 0, 10, 0, -1).Place.ObjId;
    addObj(OT_TrfBarrier, OLK_TrfBarrier, 0, 0, 10, 0, Lane);
    addObj(OT_BumpBeam, OLK_Bump, 5, 0, 5, 0, Lane);
    const int keptBump = addObj(OT_BumpBeam, OLK_Bump, 5, 0, 5, 0, 9002).Place.ObjId;
    // Depends on the lane too but has to stay, since geometry objects do not go with a lane.
    const int keptGeometry = addObj(OT_Geometry, OLK_Geometry, 5, 0, 5, 0, Lane).Place.ObjId;

    // -1 stands for no lane. The marking that depends on nothing also holds -1 and must not be
    // taken for a match.
    EXPECT_EQ(roadRefLineDelLaneObjects(r(), &rl(), -1), 0);
    EXPECT_EQ(roadRefLineDelLaneObjects(r(), &rl(), Lane), 0);
    const tRoadRefObjLists& lists = *rl().ObjLists;
    // The count is asserted first, because the next line reads the first item.
    ASSERT_EQ(lists.Lists[OLK_RoadMarking].Count, 1);
    EXPECT_EQ(lists.Lists[OLK_RoadMarking].Items[0]->ObjId, keptMarking);
    EXPECT_EQ(lists.Lists[OLK_TrfBarrier].Count, 0);
    ASSERT_EQ(lists.Lists[OLK_Bump].Count, 1);
    EXPECT_EQ(lists.Lists[OLK_Bump].Items[0]->ObjId, keptBump);
    EXPECT_EQ(lists.Lists[OLK_Geometry].Items[0]->ObjId, keptGeometry);
    EXPECT_EQ(roadRefLineDelLaneObjects(r(), nullptr, Lane), 0);
}

TEST_F(RefLineMove, SplittingALaneSectionRebindsMarkingsAndBarriers)
{
    /* Split at 100 with a new section 60 long: the old lane ran over [0, 160]. */
    constexpr int OldLane = 9001, NewLane = 9002;
    const struct {
        int type, list;
        // The resolved extent decides whether an object lies before, behind or across the split;
        // the given values below are then rewritten to suit.
        double range0, range1;
        double s0;
        int ref0;
        double s1;
        int ref1;
        int nPoints;
        // The old section's end comes back from 160 to 100, so values counted from it lose 60: 80
        // becomes 20, still at s = 80. Behind the split, values counted from the start lose 100:
        // 120 becomes 20 on the new lane.
        double want0;
        int wantRef0;
        double want1;
        int wantRef1, wantLane;
    } cases[] = {
        /* Before the split: unchanged, or L less from the old section's end. */
        {OT_RoadMarking, OLK_RoadMarking, 20, 80, 20, 0, 80, 0, 0, 20, 0, 80, 0, OldLane},
        {OT_TrfBarrier, OLK_TrfBarrier, 20, 80, 20, 0, 80, 1, 0, 20, 0, 20, 1, OldLane},
        /* Behind it: onto the new lane from its start, keeping its own end. */
        {OT_RoadMarking, OLK_RoadMarking, 120, 150, 120, 0, 150, 0, 0, 20, 0, 50, 0, NewLane},
        {OT_TrfBarrier, OLK_TrfBarrier, 120, 150, 40, 1, 10, 1, 0, 20, 0, 10, 1, NewLane},
        /* Across it: the old part ends at the old section's end. */
        {OT_RoadMarking, OLK_RoadMarking, 60, 130, 60, 0, 130, 0, 0, 60, 0, 0, 1, OldLane},
        {OT_RoadMarking, OLK_RoadMarking, 60, 130, 100, 1, 30, 1, 0, 40, 1, 0, 1, OldLane},
        /* Laid along a point list, or of other lanes or kinds: left alone. */
        {OT_RoadMarking, OLK_RoadMarking, 60, 130, 60, 0, 130, 0, 4, 60, 0, 130, 0, OldLane},
        {OT_BumpBeam, OLK_Bump, 120, 120, 120, 0, 120, 0, 0, 120, 0, 120, 0, OldLane},
    };
    for (const auto& c : cases) {
        FakeObj& o = addObj(c.type, c.list, c.s0, c.ref0, c.s1, c.ref1, OldLane, c.range0,
                            c.range1);
        o.nPoints = c.nPoints;
    }
    addObj(OT_RoadMarking, OLK_RoadMarking, 120, 0, 150, 0, 9003, 120, 150);

    // Without a new lane nothing may change. The second call would show it otherwise: a barrier
    // end already lowered from 80 to 20 would drop to -40.
    EXPECT_EQ(roadRefLineSplitLaneObjects(r(), &rl(), 100, 60, OldLane, -1), 0);
    EXPECT_EQ(objs[0].s[0], 20);
    EXPECT_EQ(roadRefLineSplitLaneObjects(r(), &rl(), 100, 60, OldLane, NewLane), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_DOUBLE_EQ(objs[i].s[0], c.want0) << i;
        EXPECT_EQ(objs[i].Ref[0], c.wantRef0) << i;
        EXPECT_DOUBLE_EQ(objs[i].s[1], c.want1) << i;
        EXPECT_EQ(objs[i].Ref[1], c.wantRef1) << i;
        EXPECT_EQ(objs[i].DependsOn, c.wantLane) << i;
    }
    EXPECT_EQ(objs.back().s[0], 120) << "another lane's marking";
}

} // namespace

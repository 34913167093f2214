// Junctions and junction arms: the arm ring and its order, main arms, kinds, the refusals of
// add, set and delete, lookups, and marking for the update.
#include "road/geometry/roadJunction.h"

#include "road/core/roadUpd.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

// Everything not set here stays zero from the empty initialiser, so Material is null unless a test
// sets it. Friction and speed type are fixed, which leaves the position as the only thing that
// differs between junctions.
tRoadJunctionParam juncParam(double x, double y, double z)
{
    tRoadJunctionParam p = {};
    p.x = x;
    p.y = y;
    p.z = z;
    p.Friction = 1.0;
    p.SpeedType = 7;
    return p;
}

// The angle is in degrees and is passed on as given, so -90 or 360 reach the add call unchanged
// and are normalised there. LinkId needs the explicit -1, the value for an arm without a link,
// because zeroing would leave 0.
tRoadJunctionArmParam armParam(double angle, double dist = 0, int kind = AD_Length)
{
    tRoadJunctionArmParam p = {};
    p.DistKind = kind;
    p.Dist = dist;
    p.Angle = angle;
    p.LinkId = -1;
    return p;
}

// A new road holding one junction at the origin. The road member owns the tRoad and r only borrows
// it. The order of the members matters: r is initialised from road, so road has to be declared
// first.
struct JuncFixture {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    int junc = -1;

    JuncFixture()
    {
        tRoadJunctionParam p = juncParam(0, 0, 0);
        junc = RoadAddJunction(r, &p);
    }
    // Looks the record up by object id on each call, so no record pointer is kept across calls
    // that add or delete objects.
    tRoadJunction* rec() const { return static_cast<tRoadJunction*>(roadObjEntry(r, junc)->Record); }
    // Returns the new arm's object id, or -1 when the add is refused.
    int add(double angle, double dist = 0)
    {
        tRoadJunctionArmParam p = armParam(angle, dist);
        return RoadAddJunctionArm(r, junc, &p);
    }
    // Object ids around the ring from the first arm, checking both directions agree.
    std::vector<int> ring() const
    {
        std::vector<int> ids;
        const tRoadJunction* j = rec();
        const tRoadJunctionArm* a = j->FirstArm;
        // An empty junction leaves early, since the checks after the loop read FirstArm->Prev.
        if (a == nullptr)
            return ids;
        // The size limit ends the walk after ten ids if the links never lead back to the first
        // arm. A junction holds at most eight arms, so such a ring then fails the comparison with
        // nArms instead of looping forever.
        do {
            EXPECT_EQ(a->Next->Prev, a);
            ids.push_back(a->ObjId);
            a = a->Next;
        } while (a != j->FirstArm && ids.size() <= 9);
        EXPECT_EQ(j->LastArm, j->FirstArm->Prev);
        EXPECT_EQ(static_cast<int>(ids.size()), j->nArms);
        return ids;
    }
    std::vector<int> mains() const
    {
        // Starts at -2 because -1 is a real answer, meaning no main arm; an output that was not
        // written would show up as -2.
        int m0 = -2, m1 = -2;
        EXPECT_EQ(RoadGetJunctionMainArms(r, junc, &m0, &m1), 0);
        return {m0, m1};
    }
    // The newest message is the last one in the list. It stays there until another is logged, so
    // read it directly after the call under test.
    std::string lastMsg() const { return r->nMsgs > 0 ? r->Msgs[r->nMsgs - 1].Text : ""; }
    int lastCode() const { return r->nMsgs > 0 ? r->Msgs[r->nMsgs - 1].Code : 0; }
};

TEST(RoadJunction, ArmsRingInAngleOrderWithMainArms)
{
    JuncFixture f;
    EXPECT_EQ(f.rec()->Kind, JK_Unclassified);
    EXPECT_EQ(f.mains(), (std::vector<int>{-1, -1}));
    // A lone arm fills both main arm places; the second arm added then takes place 1.
    const int a = f.add(90);
    EXPECT_EQ(f.mains(), (std::vector<int>{a, a}));
    const int b = f.add(90);            // equal angle: after the first, and main arm 1
    const int c = f.add(-90);           // stored as 270
    const int d = f.add(360);           // stored as 0: the new first arm
    // The stored angles are 0, 90, 90 and 270, which gives d, a, b, c. Although d is now the first
    // arm, the main arms stay a and b: they follow the order of adding, not the ring.
    EXPECT_EQ(f.ring(), (std::vector<int>{d, a, b, c}));
    EXPECT_EQ(f.mains(), (std::vector<int>{a, b}));
    EXPECT_DOUBLE_EQ(RoadGetJunctionArmAngle(f.r, c), 270);
    EXPECT_DOUBLE_EQ(RoadGetJunctionArmAngle(f.r, d), 0);

    tRoadJunctionInfo info = {};
    info.LinkId[4] = 77;
    // The info call takes the junction id, which is the index in the junction table, and hands
    // back the object id in ObjId. The two numbers must not be mixed up.
    ASSERT_EQ(RoadGetJunctionInfo(f.r, f.rec()->JuncId, &info), 0);
    EXPECT_EQ(info.nArms, 4);
    EXPECT_EQ(info.ObjId, f.junc);
    EXPECT_DOUBLE_EQ(info.Angle[3], 270);
    EXPECT_EQ(info.LinkId[0], -1);
    EXPECT_EQ(info.LinkId[4], 77);   // beyond the arm count: the caller's value stays

    // a and b are both at 90, so swapping them keeps the ring sorted. Swapping a at 90 with c at
    // 270 would break the angle order and is refused with -13.
    EXPECT_EQ(RoadSwitchJunctionArmOrder(f.r, f.junc, a, b), 0);
    EXPECT_EQ(f.ring(), (std::vector<int>{d, b, a, c}));
    EXPECT_EQ(RoadSwitchJunctionArmOrder(f.r, f.junc, a, c), -13);
    EXPECT_EQ(f.lastMsg(), "Switching arm order - operation not allowed, arm angles must be equal");
}

TEST(RoadJunction, NinthArmIsRefused)
{
    JuncFixture f;
    // Angles 0, 40 and so on up to 280 fill the eight places, so the arm at 350 is refused for the
    // count and not for its angle.
    for (int i = 0; i < 8; ++i)
        ASSERT_GE(f.add(i * 40), 0);
    // Counted before the refused add, to show that the refusal leaves no arm object behind. The
    // call itself returns -1, while -13 is the code of the logged message.
    const int objs = roadGetObjCount(f.r);
    EXPECT_EQ(f.add(350), -1);
    EXPECT_EQ(f.lastMsg(), "Adding junction arm - failed, maximum number of junction arms reached");
    EXPECT_EQ(f.lastCode(), -13);
    EXPECT_EQ(f.rec()->nArms, 8);
    EXPECT_EQ(roadGetObjCount(f.r), objs);
    EXPECT_EQ(f.ring().size(), 8u);
}

TEST(RoadJunction, NeighbourPlacementOnlyOnOneLineAndOnlyInTheSameJunction)
{
    JuncFixture f;
    const int a = f.add(0);
    const int b = f.add(180);
    tRoadJunctionArmParam p = armParam(0);
    const int c = RoadAddJunctionArmExt(f.r, f.junc, a, 1, &p);   // before a, though equal angle
    EXPECT_EQ(f.ring(), (std::vector<int>{c, a, b}));

    p = armParam(90);
    // An arm at 90 does not lie on the line of a, so the wish to stand before a is ignored.
    // Sorting by angle puts it between a at 0 and b at 180.
    const int d = RoadAddJunctionArmExt(f.r, f.junc, a, 1, &p);   // off the line: by angle
    EXPECT_EQ(f.ring(), (std::vector<int>{c, a, d, b}));

    // An arm of another junction as neighbour would join the wrong ring.
    tRoadJunctionParam jp = juncParam(50, 0, 0);
    const int other = RoadAddJunction(f.r, &jp);
    tRoadJunctionArmParam op = armParam(0);
    const int foreign = RoadAddJunctionArm(f.r, other, &op);
    const int objs = roadGetObjCount(f.r);
    p = armParam(0);
    EXPECT_EQ(RoadAddJunctionArmExt(f.r, f.junc, foreign, 0, &p), -1);
    EXPECT_EQ(roadGetObjCount(f.r), objs);
    EXPECT_EQ(f.ring(), (std::vector<int>{c, a, d, b}));
    const auto* oj = static_cast<tRoadJunction*>(roadObjEntry(f.r, other)->Record);
    EXPECT_EQ(oj->nArms, 1);
    // The other ring is untouched as well: its single arm is still its own neighbour.
    EXPECT_EQ(oj->FirstArm->Next, oj->FirstArm);
}

// One arrangement of arms and the kind expected for it. Entries of angles and dists with the same
// index describe one arm, so both lists need the same length; mainIdx holds indexes into them.
struct KindCase {
    const char* name;
    std::vector<double> angles, dists;
    std::vector<int> mainIdx;   // arms set as main arms, empty: as added
    int kind;
};

TEST(RoadJunction, KindsFollowTheArmArrangement)
{
    // The kind depends on the main arms, the angles and the distances. Main arms at 0 and 180 with
    // a branch at 0 are straight, and a distance of 5 on that branch makes it JK_StraightExt. Main
    // arms both at 0 with the third opposite at 180 are a fork, but 179.9 is already too far off
    // and gives JK_General.
    const KindCase cases[] = {
        {"straight", {0, 180}, {0, 0}, {}, JK_Straight},
        {"straight with branch", {0, 180, 0}, {0, 0, 0}, {0, 1}, JK_Straight},
        {"branch with distance", {0, 180, 0}, {0, 0, 5}, {0, 1}, JK_StraightExt},
        {"fork", {0, 0, 180}, {3, 4, 5}, {0, 1}, JK_Fork},
        {"fork off by 0.1", {0, 0, 179.9}, {0, 0, 0}, {0, 1}, JK_General},
        {"two arms", {0, 90}, {0, 0}, {}, JK_TwoArm},
        {"single arm", {0}, {0}, {}, JK_General},
    };
    for (const KindCase& c : cases) {
        JuncFixture f;
        std::vector<int> ids;
        for (size_t i = 0; i < c.angles.size(); ++i)
            ids.push_back(f.add(c.angles[i], c.dists[i]));
        if (!c.mainIdx.empty()) {
            ASSERT_EQ(RoadSetJunctionMainArms(f.r, f.junc, ids[c.mainIdx[0]], ids[c.mainIdx[1]]), 0);
        }
        EXPECT_EQ(RoadGetJunctionType(f.r, f.junc), c.kind) << c.name;
        // Becoming a fork resets the arm distances: the 3, 4 and 5 given above read back as 0.
        if (c.kind == JK_Fork) {
            for (int id : ids) {
                tRoadJunctionArmParam p = {};
                ASSERT_EQ(RoadGetJunctionArm(f.r, id, &p), 0);
                EXPECT_EQ(p.Dist, 0) << c.name;
            }
        }
    }
}

TEST(RoadJunction, SetMainArmsKeepsTheKindUntilTheUpdate)
{
    JuncFixture f;
    const int a = f.add(0), b = f.add(90), c = f.add(180);
    EXPECT_EQ(f.rec()->Kind, JK_General);
    // The main arms move from a and b, at 0 and 90, to a and c, which lie on one line at 0 and
    // 180.
    ASSERT_EQ(RoadSetJunctionMainArms(f.r, f.junc, a, c), 0);
    EXPECT_EQ(f.rec()->Kind, JK_General);
    EXPECT_EQ(roadJunctionUpdateKind(f.r, f.junc), 0);
    EXPECT_EQ(f.rec()->Kind, JK_General);   // the arm at 90 is off the line
    (void)b;

    tRoadJunctionParam jp = juncParam(9, 9, 0);
    const int other = RoadAddJunction(f.r, &jp);
    tRoadJunctionArmParam p = armParam(0);
    const int foreign = RoadAddJunctionArm(f.r, other, &p);
    // The two refusals differ: an arm that belongs to another junction gives -13, an object that
    // is no arm at all gives -7.
    EXPECT_EQ(RoadSetJunctionMainArms(f.r, f.junc, a, foreign), -13);
    EXPECT_EQ(f.lastMsg(), "Setting junction main arms - failed");
    EXPECT_EQ(RoadSetJunctionMainArms(f.r, f.junc, a, f.junc), -7);
}

TEST(RoadJunction, SetArmAngleStaysBetweenItsNeighbours)
{
    JuncFixture f;
    const int a = f.add(10), b = f.add(100), c = f.add(200), d = f.add(300);
    ASSERT_EQ(f.rec()->Kind, JK_General);
    tRoadJunctionArmParam p = armParam(150);
    // The neighbours of a are d at 300 and b at 100. Across the zero direction d counts as 300 -
    // 360 = -60, hence the range [-60,100], and 150 falls outside. The refused call leaves the
    // angle at 10.
    EXPECT_EQ(RoadSetJunctionArm(f.r, a, &p), -13);
    EXPECT_EQ(f.lastMsg(),
              "Setting junction arm failed - invalid angle 150, allowed range [-60,100]");
    EXPECT_DOUBLE_EQ(RoadGetJunctionArmAngle(f.r, a), 10);

    // 350 is the same direction as -10 and so lies inside the range. It is stored as 350, now the
    // largest angle, so a moves to the end of the ring and b becomes the first arm.
    p = armParam(350);
    EXPECT_EQ(RoadSetJunctionArm(f.r, a, &p), 0);
    EXPECT_DOUBLE_EQ(RoadGetJunctionArmAngle(f.r, a), 350);
    EXPECT_EQ(f.ring(), (std::vector<int>{b, c, d, a}));
}

TEST(RoadJunction, TurningAnArmOfALineTurnsTheOthers)
{
    JuncFixture f;
    const int a = f.add(0), b = f.add(0), c = f.add(180);
    ASSERT_EQ(RoadSetJunctionMainArms(f.r, f.junc, a, b), 0);
    // Brings the kind in line with the main arms before the turn, which relies on the junction
    // being a fork.
    ASSERT_EQ(roadJunctionUpdateKind(f.r, f.junc), 0);
    ASSERT_EQ(f.rec()->Kind, JK_Fork);
    // Turning a from 0 to 30 adds 30 to the others too: b goes from 0 to 30 and c from 180 to 210,
    // so the arrangement stays a fork.
    EXPECT_EQ(RoadSetJunctionArmAngle(f.r, a, 30), 0);
    EXPECT_DOUBLE_EQ(RoadGetJunctionArmAngle(f.r, b), 30);
    EXPECT_DOUBLE_EQ(RoadGetJunctionArmAngle(f.r, c), 210);
}

TEST(RoadJunction, DeletingArmsKeepsTwoAndMovesTheMainArms)
{
    JuncFixture f;
    const int a = f.add(0), b = f.add(90), c = f.add(200);
    // mains: a, b. Deleting a: its next arm is b = main arm 1, so its previous c takes over.
    RoadDeleteJunctionArm(f.r, a);
    EXPECT_EQ(f.mains(), (std::vector<int>{c, b}));
    EXPECT_EQ(f.ring(), (std::vector<int>{b, c}));
    EXPECT_FALSE(roadObjExists(f.r, a));

    RoadDeleteJunctionArm(f.r, b);
    EXPECT_EQ(f.lastMsg(), "Deleting junction arm failed - a junction needs at least two "
                           "junction arms, please delete junction instead");
    EXPECT_EQ(f.ring(), (std::vector<int>{b, c}));

    // The freed slot is taken again by the next arm.
    const int d = f.add(300);
    // The slot index is independent of the ring order: d at 300 comes last in the ring but takes
    // slot 0, which a left free.
    EXPECT_EQ(static_cast<tRoadJunctionArm*>(roadObjEntry(f.r, d)->Record)->ArmIdx, 0);
    // Main arm 0 (c) with next d not a main arm: d becomes main arm 0.
    ASSERT_EQ(RoadSetJunctionMainArms(f.r, f.junc, c, b), 0);
    RoadDeleteJunctionArm(f.r, c);
    EXPECT_EQ(f.mains(), (std::vector<int>{d, b}));
}

TEST(RoadJunction, TablesLookupsAndDeletion)
{
    JuncFixture f;
    tRoadJunctionParam p = juncParam(10, 20, 3);
    const int j2 = RoadAddJunction(f.r, &p);
    EXPECT_EQ(RoadGetJunctionCount(f.r), 2);
    EXPECT_EQ(RoadGetJunctionCount(nullptr), -1);
    EXPECT_EQ(RoadFindJunction(f.r, 10.5, 20, 3, 0.5, 1), -1);   // strict: equal misses
    EXPECT_EQ(RoadFindJunction(f.r, 10.5, 20, 3, 0.6, 1), j2);
    // The last argument limits the height difference and is strict as well: the position matches
    // exactly, but 3.5 is 0.5 away from 3.
    EXPECT_EQ(RoadFindJunction(f.r, 10, 20, 3.5, 1, 0.5), -1);

    tRoadJunctionInfo info = {};
    EXPECT_EQ(RoadGetJunctionInfo(f.r, 1, &info), 0);
    EXPECT_EQ(info.nArms, 0);
    EXPECT_EQ(RoadGetJunctionInfo(f.r, 5, &info), -13);

    f.add(0);
    f.add(180);
    RoadDeleteJunction(f.r, f.junc);
    EXPECT_EQ(RoadGetJunctionCount(f.r), 1);
    // After the deletion both ways to the junction fail: its table id 0 counts as invalid, and its
    // object id gives -7.
    EXPECT_EQ(roadJunctionIdInvalid(f.r, 0), 1);
    tRoadJunctionParam out = {};
    EXPECT_EQ(RoadGetJunction(f.r, f.junc, &out), -7);
    // The freed slot 0 is taken first.
    const int j3 = RoadAddJunction(f.r, &p);
    EXPECT_EQ(static_cast<tRoadJunction*>(roadObjEntry(f.r, j3)->Record)->JuncId, 0);
    EXPECT_EQ(RoadGetJunctionCount(f.r), 2);
    // Then the next one past the slots in use.
    const int j4 = RoadAddJunction(f.r, &p);
    EXPECT_EQ(static_cast<tRoadJunction*>(roadObjEntry(f.r, j4)->Record)->JuncId, 2);
}

TEST(RoadJunction, MaterialNameOnlyForOlderFiles)
{
    JuncFixture f;
    tRoadJunctionParam p = juncParam(1, 2, 3);
    char mat[] = "0.5,0.5,0.5";
    p.Material = mat;
    ASSERT_EQ(RoadSetJunction(f.r, f.junc, &p), 0);
    for (int major : {6, 7}) {
        f.r->FileVersionMajor = major;
        tRoadJunctionParam out = {};
        ASSERT_EQ(RoadGetJunction(f.r, f.junc, &out), 0);
        EXPECT_DOUBLE_EQ(out.y, 2);
        EXPECT_EQ(out.Material != nullptr, major == 6) << major;
        // Outside the edit state the returned string belongs to the caller and has to be freed; in
        // the edit state it must not be. For version 7 the pointer is null, which free accepts.
        if (f.r->StateFlags & ROAD_SF_EDIT)
            continue;
        free(out.Material);
    }
}

TEST(RoadJunction, VBoundaryDefaultsAndRange)
{
    JuncFixture f;
    const int a = f.add(0);
    double v = -1, ang = 0;
    // The two numbers after the arm select one of its boundary entries, and each may be 0 or 1. An
    // entry that was never set reads as value 0 with angle -10.
    ASSERT_EQ(RoadGetJunctionArmVBoundary(f.r, a, 1, 0, &v, &ang), 0);
    EXPECT_EQ(v, 0);
    EXPECT_NEAR(ang, -10, 1e-12);
    ASSERT_EQ(RoadSetJunctionArmVBoundary(f.r, a, 1, 1, 2.5, 30), 0);
    ASSERT_EQ(RoadGetJunctionArmVBoundary(f.r, a, 1, 1, &v, &ang), 0);
    EXPECT_EQ(v, 2.5);
    EXPECT_NEAR(ang, 30, 1e-12);
    // A selector out of range, 2 or -1, gives -1; an object that is not an arm gives -7.
    EXPECT_EQ(RoadSetJunctionArmVBoundary(f.r, a, 2, 0, 1, 1), -1);
    EXPECT_EQ(RoadGetJunctionArmVBoundary(f.r, a, 0, -1, &v, &ang), -1);
    EXPECT_EQ(RoadSetJunctionArmVBoundary(f.r, f.junc, 0, 0, 1, 1), -7);
}

TEST(RoadJunction, MarkingAJunctionMarksItsArmsAndItsUpdateFollows)
{
    JuncFixture f;
    tRoadObj* entry = roadObjEntry(f.r, f.junc);
    EXPECT_EQ(roadObjOpMarkInstead(f.r, OT_Junction, entry), 0);   // no arms: marked itself
    f.add(0);
    f.add(180);
    // The update has to empty the list of every phase first, so that the entry found at the end
    // can only come from the mark below. A phase list may be null, which counts as empty.
    EXPECT_EQ(RoadBuilderUpdate(f.r, 11), 0);
    for (int p = 0; p < MAX_PHASES; ++p)
        ASSERT_EQ(f.r->UpdLists[p] != nullptr ? f.r->UpdLists[p]->Count : 0, 0);
    EXPECT_EQ(f.rec()->Kind, JK_Straight);   // the update classified it
    roadUpdMarkObj(f.r, f.junc);
    // With arms present the junction is no longer marked directly; its arms are marked instead,
    // and the junction still reaches the PHASE_4 list as a result.
    EXPECT_EQ(roadObjOpMarkInstead(f.r, OT_Junction, entry), 1);
    EXPECT_GE(roadUpdListFind(f.junc, PHASE_4, f.r->UpdLists[PHASE_4]), 0);
}

} // namespace

namespace {

TEST(RoadJunction, ArmEndWithoutLinkAndArmSlotsAfterDeletion)
{
    JuncFixture f;
    tRoadJunctionParam p = juncParam(1, 2, 3);
    ASSERT_EQ(RoadSetJunction(f.r, f.junc, &p), 0);
    const int a = f.add(90, 4);
    f.add(180);
    f.add(270);
    double pos[3], dir[3];
    ASSERT_EQ(roadJunctionArmGetEnd(f.r, a, pos, dir), 0);
    // The arm points along 90 degrees with distance 4, so its end is (1, 2) + 4 * (0, 1) = (1, 6).
    // The height 3 comes from the junction, and the direction has length 1.
    EXPECT_NEAR(pos[0], 1, 1e-12);
    EXPECT_NEAR(pos[1], 6, 1e-12);
    EXPECT_EQ(pos[2], 3);
    EXPECT_NEAR(dir[1], 1, 1e-12);
    EXPECT_EQ(roadJunctionArmGetEnd(f.r, f.junc, pos, dir), -1);

    // Slot 0 freed: the arm in slot 2 stays valid though the junction has only 2 arms.
    RoadDeleteJunctionArm(f.r, a);
    // A link end names the junction by its table id and the arm by its slot index, not by object
    // ids.
    tRoadLinkEnd end = {};
    end.Junc = f.rec()->JuncId;
    end.Arm = 2;
    EXPECT_EQ(roadLinkEndArmInvalid(f.r, &end), 0);
    end.Arm = 0;
    EXPECT_EQ(roadLinkEndArmInvalid(f.r, &end), 1);
    int jo = -1, ao = -1, li = 0;
    EXPECT_EQ(roadJunctionArmLookup(f.r, end.Junc, 2, &jo, &ao, &li), 0);
    EXPECT_EQ(jo, f.junc);
    EXPECT_EQ(li, -1);
    // Both calls return -1: slot 2 holds an arm without a link, slot 0 holds no arm. For slot 0
    // the message gives the reason.
    EXPECT_EQ(RoadGetJunctionConnectedLink(f.r, f.junc, 2), -1);
    EXPECT_EQ(RoadGetJunctionConnectedLink(f.r, f.junc, 0), -1);
    EXPECT_EQ(f.lastMsg(), "Getting connected link for junction failed - invalid junction arm id '0'");
}

} // namespace

// Connecting link ends to junction arms and taking them off again: moving the end onto the
// junction with a connection segment, content kept in place, the ends accepted on the
// orthogonal straight of kind 10 and 20 junctions, the elevation rules, refusals that leave
// both sides as they were, disconnecting, and the connection queries.
#include "road/geometry/roadLinkConnect.h"

#include "road/core/roadUpd.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace roadtest;

namespace {

// A new fixture object is built for each test, so ids, connections and messages never carry over.
// ConnectRoad is a base and therefore constructed before j, whose initialiser already needs the
// road. Junction j sits at the origin at height 0.
struct LinkConnect : ::testing::Test, ConnectRoad {
    int j = junction(0, 0, 0);

    // Returns a reference into the live record, so a value read after a call shows the state after
    // it. A test that compares with an earlier state has to copy first. The node must be 0 or 1,
    // as nothing checks the index.
    const tRoadLinkEnd& end(int link, int node) const { return linkRec(r, link)->End[node]; }
    int elevId(int link) const { return linkRec(r, link)->ZProfile[ROAD_ZP_ELEV]->ObjId; }
    // Reads the height from the built pieces: the first entry for node 0, entry Count - 1 for node
    // 1. The list must not be empty, so run an update before asking.
    double elevAt(int link, int node) const
    {
        const tRoadNodeList& w = linkRec(r, link)->ZProfile[ROAD_ZP_ELEV]->Pieces;
        return static_cast<const tRoadNode1D*>(roadNodeListGet(&w, node == 0 ? 0 : w.Count - 1))->a;
    }
};

TEST_F(LinkConnect, NodeZeroGetsAConnectionSegmentAndKeepsItsContentInPlace)
{
    const int a0 = arm(j, 0);
    arm(j, 180);
    // The link starts 0.02 m from the junction point. That is too far to just move the end, so a
    // segment has to fill the gap; the next test shows 0.01 m closed without one.
    const int link = straightLink(0.02, 0, 100, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);   // nodes are placed on the built line
    // The first node lies 50 m from the start, at x = 50.02. The second is measured from the end,
    // 10 m before it, at x = 90. Connecting node 0 lengthens the line at its start, so the two
    // must be treated differently.
    const tRoadNode1DParam fromStart = {50, 0.3, -999, -999, -999, 0, 0};
    const tRoadNode1DParam fromEnd = {10, 0.4, -999, -999, -999, 1, 0};
    const int n0 = RoadAddNode1D(r, elevId(link), &fromStart, -1, -1);
    const int n1 = RoadAddNode1D(r, elevId(link), &fromEnd, -1, -1);
    ASSERT_GE(n1, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    const int oldFirst = RoadGetFirstSegment(r, refLineId(r, link));

    const int seg = roadLinkReconnectArm(r, a0, link, 0, 0);
    ASSERT_EQ(seg, 0);   // connected; the segment is the line's new first one
    const int conn = RoadGetFirstSegment(r, refLineId(r, link));
    ASSERT_NE(conn, oldFirst);
    EXPECT_NEAR(RoadGetSegmentLength(r, conn), 0.02, 1e-6);
    EXPECT_EQ(end(link, 0).ArmObjId, a0);
    EXPECT_EQ(end(link, 0).ConState, 1);
    EXPECT_EQ(armRec(a0)->LinkObjId, link);
    // Compared exactly: the end takes over the junction's own position instead of one summed up
    // along the line.
    EXPECT_EQ(end(link, 0).Pos[0], 0);

    // Nodes measured from the grown end move along; those from the other end stay.
    tRoadNode1DParam p = {};
    ASSERT_EQ(RoadGetNode1D(r, n0, &p), 0);
    // 50 + 0.02 of new line in front of it. Without this correction the node would slide 0.02 m
    // towards the junction.
    EXPECT_NEAR(p.s, 50.02, 1e-6);
    ASSERT_EQ(RoadGetNode1D(r, n1, &p), 0);
    EXPECT_EQ(p.s, 10);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    double xy[2];
    ASSERT_EQ(roadRefLineGetXY(&linkRec(r, link)->RefLine, 50.02, xy), 0);
    EXPECT_NEAR(xy[0], 50.02, 1e-6);   // the node at its old place
    // The line was 99.98 m long, from x = 0.02 to x = 100, and has gained the 0.02 m segment.
    EXPECT_NEAR(RoadGetLinkLength(r, link), 100, 1e-6);

    // Deleting the connection segment disconnects that end.
    EXPECT_EQ(RoadDeleteSegment(r, conn), 0);
    // Both directions of the connection are cleared: the arm names no link, and the end carries
    // -2, the value for an open end.
    EXPECT_EQ(armRec(a0)->LinkObjId, -1);
    EXPECT_EQ(end(link, 0).Junc, -2);
}

TEST_F(LinkConnect, CloseEndsAreMovedWithoutSegmentAndNodeOneLooksIntoTheJunction)
{
    const int a90 = arm(j, 90);
    arm(j, 270);
    // Runs down from (0, 50) with heading 270 to (0, 0.01), so node 1 stops 0.01 m short of the
    // junction on the side of arm 90.
    tRoadLinkParam lp = linkParam(0, 50, 270, 0, 0.01);
    const int link = RoadAddLink(r, &lp);
    tRoadSegmentParam s = segParam(ST_Straight, 49.99);
    const int only = RoadAddSegment(r, refLineId(r, link), &s, -1, -1, -1);

    tRoadJunction* jr = junc(j);
    // The result is the id of the segment that was already there, which together with the count of
    // one shows that nothing was inserted.
    EXPECT_EQ(roadLinkConnectArm(r, linkRec(r, link), 1, jr, armRec(a90)->ArmIdx), only);
    EXPECT_EQ(linkRec(r, link)->RefLine.nSegs, 1);
    EXPECT_EQ(end(link, 1).Pos[1], 0);
    EXPECT_NEAR(end(link, 1).Dir[0], 0, 1e-12);
    // Dir follows the link's running direction also at node 1. It therefore points into the
    // junction, (0, -1), against the 90 degrees of the arm.
    EXPECT_NEAR(end(link, 1).Dir[1], -1, 1e-12);
    EXPECT_EQ(RoadGetJunctionArmLink(r, a90), link);
    // The same connect again is refused: the arm holds the link, the end is connected.
    EXPECT_EQ(roadLinkConnectArm(r, linkRec(r, link), 1, jr, armRec(a90)->ArmIdx), -1);
    EXPECT_EQ(lastMsg(), "Road connect - arm " + std::to_string(armRec(a90)->ArmIdx) +
                             " of junction 0 (object " + std::to_string(j) +
                             ") is already connected");
    EXPECT_EQ(roadLinkConnectArm(r, linkRec(r, link), 1, jr, 7), -1);
    EXPECT_EQ(roadLinkConnectArm(r, linkRec(r, link), 2, jr, 1), -1);
    EXPECT_EQ(lastMsg(), "Road connect - invalid link node id '2'");
    // The public calls tell the errors apart where the internal one answers -1 for both: -13 for
    // an arm index the junction lacks, -7 for an object that is not an arm, here the link's own
    // id.
    EXPECT_EQ(RoadConnectLinkToJunction(r, j, 7, link, 0, 0), -13);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, link, link, 0, 0), -7);
    EXPECT_EQ(lastMsg(), "Connect link to junction arm failed - invalid junction arm object id '" +
                             std::to_string(link) + "'");
}

TEST_F(LinkConnect, ElevationGapsUpToOneMetrePassAndLargerOnesAreRefused)
{
    const int a0 = arm(j, 0), a180 = arm(j, 180);
    const int low = straightLink(0.01, 0, 100, 0, 0.5);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, low, 0, 0), 0);
    // Runs towards the junction, so node 1 is the end at arm 180. Its height of 1.5 is more than a
    // metre above the junction's 0, while the 0.5 of the first link passed.
    const int high = straightLink(-100, 0, -0.01, 0, 1.5);
    EXPECT_EQ(RoadConnectLinkToJunction(r, j, armRec(a180)->ArmIdx, high, 1, 0), -92);
    EXPECT_EQ(lastMsg(), "Connect link " + std::to_string(high) + " to junction " +
                             std::to_string(j) +
                             " failed - link node1 elevation (1.5) does not match junction "
                             "elevation (0)");
    // The connection made before the elevation test stays, on both sides.
    EXPECT_EQ(armRec(a180)->LinkObjId, high);
    EXPECT_EQ(end(high, 1).ArmObjId, a180);
}

TEST_F(LinkConnect, OptionZeroBringsTheEndToTheJunctionHeight)
{
    const int a180 = arm(j, 180);
    arm(j, 0);
    // Raises the junction from 0 to 0.5. The flat link at height 0 then has to climb at its end.
    RoadSetJunction(r, j, &(const tRoadJunctionParam&)juncParam(0, 0, 0.5));
    const int flat = straightLink(-100, 0, -0.01, 0, 0);
    const int given = straightLink(-0.01, 40, -100, 40, 0);   // runs away from its junction
    const int j2 = junction(0, 40, 0.5);
    const int b0 = arm(j2, 0);
    arm(j2, 180);
    // An inner node of 0.2 at 30 m gives this link a profile that is not constant, so a change
    // that shifted the whole profile would show at the far end.
    const tRoadNode1DParam mid = {30, 0.2, -999, -999, -999, 0, 0};
    RoadAddNode1D(r, elevId(given), &mid, -1, -1);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    // Has to be read after the update, which builds the pieces, and before the connection, which
    // changes the near end.
    const double farGiven = elevAt(given, 1);

    // The last argument is 1 here, where the other tests pass 0. The connected end is then
    // expected at the junction's 0.5 after the next update.
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a180, flat, 1, 1), 0);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, b0, given, 0, 1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    EXPECT_NEAR(elevAt(flat, 1), 0.5, 1e-9);
    // Only the connected end moves. The other keeps its 0, so the link now slopes.
    EXPECT_NEAR(elevAt(flat, 0), 0, 1e-9);
    EXPECT_NEAR(elevAt(given, 0), 0.5, 1e-9);
    EXPECT_NEAR(elevAt(given, 1), farGiven, 1e-9);
}

TEST_F(LinkConnect, StraightJunctionsAcceptEndsOnTheOrthogonalStraight)
{
    const int a0 = arm(j, 0), a180 = arm(j, 180);
    // Written straight into the record. An update would classify the junction again and undo it,
    // which is why it is set once more further down.
    junc(j)->Kind = JK_Straight;
    // 0.0149 m before the straight, 3 degrees off the arm: accepted where it lies.
    tRoadLinkParam lp = linkParam(-0.0149, 0.3, 3, 80, 4.5);
    const int link = RoadAddLink(r, &lp);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, link, 0, 0), 0);
    // Exactly the old x: the end is neither pulled to the centre nor given a segment.
    EXPECT_EQ(end(link, 0).Pos[0], -0.0149);
    EXPECT_EQ(end(link, 0).ArmObjId, a0);
    // Where the link's line, followed along its heading, meets x = 0: 0.3 + 0.0149 * tan(3
    // degrees) = 0.30078. LatOffset holds the same distance with the opposite sign.
    const double t2 = 0.3 + 0.0149 * std::tan(3 * M_PI / 180);
    EXPECT_NEAR(end(link, 0).LatOffset, -t2, 1e-12);
    // A repeated public connect of the same pair answers 0, whereas roadLinkConnectArm refuses it
    // with -1.
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, link, 0, 0), 0);   // again: nothing to do

    // The update places the end where it was accepted, on the straight.
    tRoadSegmentParam s = segParam(ST_Straight, 80);
    RoadAddSegment(r, refLineId(r, link), &s, -1, -1, -1);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    EXPECT_NEAR(end(link, 0).Pos[1], t2, 1e-12);
    junc(j)->Kind = JK_Straight;   // the update classifies two arms anew

    // 6 degrees off is refused; so is a second link on a held arm, and a held end elsewhere.
    tRoadLinkParam off = linkParam(-80, 0, 6, -0.01, 0);
    // The end under test is node 1, so its heading needs the 6 degrees too.
    off.Heading1 = 6;
    const int skew = RoadAddLink(r, &off);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a180, skew, 1, 0), -90);
    EXPECT_EQ(lastMsg(), "Connect link " + std::to_string(skew) + " to junction arm " +
                             std::to_string(a180) +
                             " failed - link point not on straight orthogonal to junction arm "
                             "angle");
    EXPECT_EQ(armRec(a180)->LinkObjId, -1);
    tRoadLinkParam second = linkParam(0.01, -2, 0, 50, -2);
    const int other = RoadAddLink(r, &second);
    // This end lies close to the straight with a fitting heading, so the refusal comes from the
    // arm being held: -100 and not -90.
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, other, 0, 0), -100);
    EXPECT_EQ(end(other, 0).ArmObjId, -1);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a180, link, 0, 0), -90);

    // Offsets below 0.015 m count as none; the internal connect moves an end the test refuses.
    tRoadLinkParam near = linkParam(-80, 0.00001, 0, -0.001, 0.00001);
    const int fine = RoadAddLink(r, &near);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a180, fine, 1, 0), 0);
    EXPECT_EQ(end(fine, 1).LatOffset, 0);
    // The arm has to be freed first. Otherwise the next connect would fail because the arm is
    // taken, not show how the skew end is treated.
    RoadDisconnectLinkFromJunctionArm(r, a180);
    // The internal call does not test the straight, so it takes the link refused with -90 above
    // and moves its end onto the centre.
    EXPECT_GE(roadLinkConnectArm(r, linkRec(r, skew), 1, junc(j), armRec(a180)->ArmIdx), 0);
    EXPECT_EQ(end(skew, 1).Pos[0], 0);
}

TEST_F(LinkConnect, ARefusedConnectionSegmentLeavesLinkAndArmAsTheyWere)
{
    const int a0 = arm(j, 0);
    arm(j, 180);
    const int link = straightLink(0.02, 0, 100, 0);
    const tRoadLinkEnd before = end(link, 0);
    const double pos[3] = {before.Pos[0], before.Pos[1], before.Pos[2]};
    // The 0.02 m gap needs a segment, and with no id to give the call fails while creating it.
    // That is the point where link and arm could be left half changed.
    r->NextObjId = -1;   // no automatic id is left for the segment
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, link, 0, 0), -1);
    // Puts the counter above every id in use, so that the last connect can create its segment.
    r->NextObjId = roadGetHighestObjId(r) + 1;
    EXPECT_EQ(armRec(a0)->LinkObjId, -1);
    EXPECT_EQ(end(link, 0).Junc, before.Junc);
    EXPECT_EQ(end(link, 0).ArmObjId, -1);
    EXPECT_EQ(end(link, 0).Pos[0], pos[0]);
    EXPECT_EQ(end(link, 0).Dir[0], 1);
    EXPECT_EQ(linkRec(r, link)->RefLine.nSegs, 1);
    // The same call now succeeds, so the failed attempt left nothing behind that blocks a second
    // one.
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, link, 0, 0), 0);
}

TEST_F(LinkConnect, DisconnectFreesBothSides)
{
    const int a0 = arm(j, 0), a180 = arm(j, 180);
    // An arm without a link has nothing to let go of and is an error, not a silent success.
    EXPECT_EQ(RoadDisconnectLinkFromJunctionArm(r, a0), -7);
    EXPECT_EQ(lastMsg(), "Disconnect failed");
    EXPECT_EQ(RoadDisconnectLinkFromJunction(r, j, 5), -13);

    const int link = straightLink(0.01, 0, 100, 0);
    ASSERT_EQ(RoadConnectLinkToJunctionArm(r, a0, link, 0, 0), 0);
    EXPECT_EQ(RoadDisconnectLinkFromJunction(r, j, armRec(a0)->ArmIdx), 0);
    tRoadLinkParam lp = {};
    ASSERT_EQ(RoadGetLink(r, link, &lp), 0);
    EXPECT_EQ(lp.Junc0, -2);
    EXPECT_EQ(RoadGetJunctionArmLink(r, a0), -1);

    // A link with both ends at one arm lets go of both in one call.
    tRoadLink* lk = linkRec(r, link);
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    // The state is written by hand and needs both directions: the ends name the arm, and the arm
    // names the link. Disconnecting starts from the arm's link and then looks for ends that name
    // this arm. Junc is the junction's index, JuncObjId its object id.
    for (tRoadLinkEnd& e : lk->End) {
        e.Junc = 0;
        e.JuncObjId = j;
        e.Arm = armRec(a180)->ArmIdx;
        e.ArmObjId = a180;
    }
    roadJunctionArmSetLink(r, 0, armRec(a180)->ArmIdx, lk->LinkId, link);
    EXPECT_EQ(RoadDisconnectLinkFromJunctionArm(r, a180), 0);
    EXPECT_EQ(lk->End[0].Junc, -2);
    EXPECT_EQ(lk->End[1].Junc, -2);
    // The junction entries of a freed node 1 fall back to the full length, so no stretch of the
    // link counts as lying inside a junction.
    for (double s : lk->End[1].sJuncEntry)
        EXPECT_EQ(s, lk->RefLine.Length);

    // An arm that names a link whose ends sit elsewhere: a warning, 0, and the arm stays.
    roadJunctionArmSetLink(r, 0, armRec(a180)->ArmIdx, lk->LinkId, link);
    EXPECT_EQ(RoadDisconnectLinkFromJunctionArm(r, a180), 0);
    EXPECT_EQ(lastMsg(), "Disconnect junction arm " + std::to_string(a180) + " failed - link " +
                             std::to_string(link) + " seems not to be connected");
}

TEST_F(LinkConnect, DeletingLinksAndJunctionsLeavesNoDanglingConnection)
{
    int arms[4];
    for (int i = 0; i < 4; ++i)
        arms[i] = arm(j, 90.0 * i);
    int links[4];
    for (int i = 0; i < 4; ++i) {
        const double c = std::cos(M_PI / 2 * i), s = std::sin(M_PI / 2 * i);
        links[i] = straightLink(0.01 * c, 0.01 * s, 50 * c, 50 * s);
        ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arms[i], links[i], 0, 0), 0);
    }
    // Lines run from each arm to the next, and the modulo leads arm 3 back to arm 0. Each arm is
    // thus named by two lines when its link or the junction is deleted.
    for (int i = 0; i < 4; ++i) {
        tRoadRefLineParam p = {};
        p.StartRef = arms[i];
        p.EndRef = arms[(i + 1) % 4];
        ASSERT_GE(RoadAddJunctionRefLine(r, j, &p), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    RoadDeleteLink(r, links[0]);
    EXPECT_EQ(RoadGetJunctionArmLink(r, arms[0]), -1);
    RoadDeleteJunction(r, j);
    // Starts at 1 because the record of links[0] is already gone and must not be looked up.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(end(links[i], 0).Junc, -2);
    // The update walks over what is left, so it must cope with the deleted link and junction.
    EXPECT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
}

TEST_F(LinkConnect, PossibleLinksSkipArmsBesideTheirOwnAtForks)
{
    const int own = arm(j, 90), beside = arm(j, 90), across = arm(j, 270);
    const int l0 = straightLink(0, 0.01, 0, 50);
    const int l1 = straightLink(5, 50, 0.01, 0.01);   // reaches the junction with node 1
    const int l2 = straightLink(0, -0.01, 0, -50);
    // No update runs in this test, so the kinds written here and below hold until the queries.
    junc(j)->Kind = JK_General;
    ASSERT_EQ(RoadConnectLinkToJunctionArm(r, own, l0, 0, 0), 0);
    ASSERT_EQ(RoadConnectLinkToJunctionArm(r, beside, l1, 1, 0), 0);
    ASSERT_EQ(RoadConnectLinkToJunctionArm(r, across, l2, 0, 0), 0);
    // The same two pointers go into every query and are freed once at the end, so each call,
    // refused ones included, must leave them fit for free().
    int* ids = nullptr;
    int* flags = nullptr;
    EXPECT_EQ(RoadGetPossibleInLinks(r, l0, &ids, &flags), 2);   // general junction: both
    EXPECT_EQ(ids[0], l1);
    // The flag is the node with which the found link touches the junction: l1 came in with node 1,
    // l2 with node 0.
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    junc(j)->Kind = JK_Fork;
    // At a fork l1 drops out, because its arm points the same way, 90 degrees, as the arm of l0.
    // Only the link across remains.
    ASSERT_EQ(RoadGetPossibleInLinks(r, l0, &ids, &flags), 1);
    EXPECT_EQ(ids[0], l2);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(RoadGetPossibleOutLinks(r, l0, &ids, &flags), 0);   // node 1 is open
    EXPECT_EQ(RoadGetPossibleOutLinks(r, 4711, &ids, &flags), -7);
    EXPECT_EQ(RoadGetPossibleOutLinks(nullptr, l0, &ids, &flags), -1);
    free(ids);
    free(flags);
}

TEST(RoadCheckPointAhead, AnswersByDistanceAndAngle)
{
    const double p0[2] = {1, 1}, d[2] = {1, 0};
    struct Case {
        double vx, vy;
        int expected;
        double cosine;
    };
    // Each case gives vx, vy, the answer and the cosine. At a right angle 5 m answers -1 but 12 m
    // answers 1, and even a point 20 m straight behind answers 1, so the angle only counts at
    // short range. At (3, 3), 4.24 m away, a cosine of 0.707 is enough. Equal points answer 0 with
    // cosine 0, not a division by zero.
    const Case cases[] = {{0.01, 0, 0, 1}, {0, 5, -1, 0}, {0, 12, 1, 0},
                          {3, 3, 1, std::sqrt(0.5)}, {0, 0, 0, 0}, {-20, 0, 1, -1}};
    for (const Case& c : cases) {
        const double p1[2] = {p0[0] + c.vx, p0[1] + c.vy};
        // Start values that no case can produce, so an output left unwritten fails the checks.
        double dist = -1, cosine = -2;
        EXPECT_EQ(roadCheckPointAhead(p0, p1, d, &dist, &cosine), c.expected) << c.vx << " " << c.vy;
        EXPECT_NEAR(cosine, c.cosine, 1e-12);
        EXPECT_NEAR(dist, std::hypot(c.vx, c.vy), 1e-12);
        // Both outputs are optional, and leaving them out must not change the answer.
        EXPECT_EQ(roadCheckPointAhead(p0, p1, d, nullptr, nullptr), c.expected);
    }
}

} // namespace

namespace {

TEST_F(LinkConnect, AConnectedCrossingHasARegularArea)
{
    // Arms at 0, 90, 180 and 270 degrees, 10 m long, main arms 0 and 180, four equal flat
    // links of 60 m running out of the junction.
    int arms[4], links[4];
    for (int i = 0; i < 4; ++i)
        arms[i] = arm(j, 90.0 * i);
    ASSERT_EQ(RoadSetJunctionMainArms(r, j, arms[0], arms[2]), 0);
    for (int i = 0; i < 4; ++i) {
        const double c = std::cos(M_PI / 2 * i), s = std::sin(M_PI / 2 * i);
        // The links start on the junction point itself, so no gap has to be closed and the length
        // stays 60 m.
        links[i] = straightLink(0, 0, 60 * c, 60 * s);
        ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arms[i], links[i], 0, 0), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    EXPECT_EQ(RoadCheckJunctionArea(r, j), 1);
    // The arms are 10 m long, so each link enters the junction 10 m from its node 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(RoadGetLinkJuncEntryS(r, links[i], 0), 10, 1e-6) << i;
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    EXPECT_EQ(RoadGetJunctionBadPatchCount(r), 0);
}

} // namespace

/*
 * Checks a link from adding it to querying its surface, and every test builds a road of its own.
 * The first tests go through add, read, change, reverse and delete and look at both the returned
 * codes and the stored record. The surface tests share a fixture that lays the line's pieces by
 * hand, so points, heights and lane queries can be asked without a full update. Where a test needs
 * an end offset, a junction entry or another length, it writes this straight into the link record
 * before asking. Object ids and link ids are different numbers: the first name an object of the
 * road, the second a slot in the link table.
 */
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "road/roadLib.h"
#include "road/core/roadUpd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace roadtest;

namespace {

// End 1 names a junction that does not exist and reads back as -2, while end 0, for which the test
// names none, reads back as -1. The arm of the unresolved end is lost as well: 0 goes in and -1
// comes out.
TEST(RoadLink, AddGetAndTheEndsJunctionState)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam p = linkParam(1, 2, 90, 1, 102);
    p.Node0[2] = 3;
    p.Node1[2] = 4;
    p.Friction = 0.8;
    p.SpeedType = 2;
    p.Junc1 = 5;   /* a junction the road does not have */
    p.Arm1 = 0;
    const int link = RoadAddLink(r, &p);
    ASSERT_GE(link, 0);
    const tRoadLink* rec = linkRec(r, link);
    EXPECT_EQ(rec->LinkId, 0);
    EXPECT_EQ(RoadGetObjectType(r, rec->RefLine.ObjId), OT_RefLine);
    EXPECT_EQ(RoadGetObjectParent(r, rec->RefLine.ObjId, nullptr), link);
    EXPECT_EQ(rec->RefLine.Link, rec);
    EXPECT_EQ(rec->End[0].z, 3);
    EXPECT_EQ(rec->End[1].Pos, rec->RefLine.EndPos);
    EXPECT_EQ(RoadGetLinkCount(r), 1);

    tRoadLinkParam got = {};
    ASSERT_EQ(RoadGetLink(r, link, &got), 0);
    EXPECT_EQ(got.Junc0, -1);
    EXPECT_EQ(got.Junc1, -2);
    EXPECT_EQ(got.Arm1, -1);
    EXPECT_EQ(got.Node1[1], 102);
    EXPECT_EQ(got.Node1[2], 4);
    EXPECT_DOUBLE_EQ(got.Heading0, 90);
    EXPECT_EQ(got.Friction, 0.8);
    EXPECT_EQ(got.SpeedType, 2);
    EXPECT_EQ(got.Material, nullptr);
    // The reference line is a known object but no link, which gives -1; an id that no object has
    // gives -7.
    EXPECT_EQ(RoadGetLink(r, rec->RefLine.ObjId, &got), -1);
    EXPECT_EQ(RoadGetLink(r, 9999, &got), -7);

    /* Through the generic interface, and into the lowest free slot. */
    const int second = RoadAddObject(r, -1, 0, OT_Link, &p, -1);
    EXPECT_EQ(linkRec(r, second)->LinkId, 1);
    // Deleting the first link frees slot 0 while the second keeps slot 1, so the third add gets
    // link id 0 again and not 2.
    RoadDeleteLink(r, link);
    EXPECT_EQ(RoadGetObjectType(r, link), -1);
    const int third = RoadAddLink(r, &p);
    EXPECT_EQ(linkRec(r, third)->LinkId, 0);
    tRoadLinkNodes nodes = {};
    // The argument here is the link id, not the object id: 1 finds the second link. Slots 0 and 1
    // are taken at this point, so 2 is the first id that fails.
    ASSERT_EQ(RoadGetLinkNodes(r, 1, &nodes), 0);
    EXPECT_EQ(nodes.ObjId, second);
    EXPECT_EQ(RoadGetLinkNodes(r, 2, &nodes), -12);
    EXPECT_EQ(RoadGetLinkNodes(r, 99, &nodes), -12);
    EXPECT_EQ(RoadAddLink(nullptr, &p), -1);
    /* With the freed slot taken again, the next link goes past the slots in use. */
    EXPECT_EQ(linkRec(r, RoadAddLink(r, &p))->LinkId, 2);
}

// A link brings a second object with it, its reference line, so an add can fail on either id.
// Whichever it is, nothing may remain: no object, no count and no used slot.
TEST(RoadLink, FailedAddLeavesTheRoadAsItWas)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam p = linkParam(0, 0, 0, 10, 0);
    const int first = RoadAddLinkWithId(r, &p, 50, 40);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(linkRec(r, 40)->RefLine.ObjId, 50);
    const int objects = r->nObjs;
    // Each pair is the reference line's id and the link's id. In {51, 40} the link's id is taken,
    // in {50, 41} the line's, so one of the two objects could have been made and the other not.
    for (auto ids : {std::pair{51, 40}, std::pair{50, 41}}) {
        const int before = r->nMsgs;
        EXPECT_EQ(RoadAddLinkWithId(r, &p, ids.first, ids.second), -1);
        EXPECT_EQ(msgsSince(r, before).back(), "Adding link - creating object failed");
        EXPECT_EQ(r->nObjs, objects);
        EXPECT_EQ(RoadGetLinkCount(r), 1);
        // Slot 0 holds the first link, so slot 1 is the one a failed add would have filled.
        EXPECT_EQ(r->Links.Slots[1], nullptr);
    }
}

// Both ends are free, so new node values reach the reference line: its end goes from (10, 0) to
// (10, 5).
TEST(RoadLink, SetMovesOpenEnds)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam p = linkParam(0, 0, 0, 10, 0);
    const int link = RoadAddLink(r, &p);
    p.Node1[1] = 5;
    p.Heading1 = 90;
    p.Junc1 = 3;   /* named but not connected */
    p.Friction = 0.5;
    EXPECT_EQ(RoadSetLink(r, link, &p), 0);
    const tRoadLink* rec = linkRec(r, link);
    EXPECT_EQ(rec->RefLine.EndPos[1], 5);
    // Headings are given in degrees and kept as a unit vector: 90 becomes (0, 1), with a rounding
    // error in the cosine and sine.
    EXPECT_NEAR(rec->RefLine.EndDir[1], 1, 1e-15);
    EXPECT_EQ(rec->End[1].ConState, 0);
    EXPECT_EQ(rec->Friction, 0.5);
    tRoadLinkParam got = {};
    ASSERT_EQ(RoadGetLink(r, link, &got), 0);
    EXPECT_EQ(got.Junc1, -2);
    EXPECT_EQ(RoadSetLink(r, 9999, &p), -7);
}

// Connection states travel with their ends: the unresolved junction, state 0, moves from end 1 to
// end 0, and the open end's state 1 goes the other way.
TEST(RoadLink, ReverseExchangesTheEnds)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam p = linkParam(0, 0, 0, 10, 0);
    p.Junc1 = 7;
    const int link = RoadAddLink(r, &p);
    tRoadLink* rec = linkRec(r, link);
    rec->End[0].LatOffset = 1.5;
    rec->End[0].sJuncEntry[0] = 4;
    EXPECT_EQ(RoadReverseLink(r, link), 0);
    EXPECT_EQ(rec->End[0].ConState, 0);
    EXPECT_EQ(rec->End[1].ConState, 1);
    // Reversing the direction swaps left and right, so the offset changes sign as it changes ends:
    // 1.5 at end 0 becomes -1.5 at end 1.
    EXPECT_EQ(rec->End[1].LatOffset, -1.5);
    EXPECT_EQ(rec->End[0].sJuncEntry[0], 0);
    EXPECT_EQ(RoadReverseLink(r, 9999), -7);
}

TEST(RoadLink, MovieSettingsOfTheLinkOrTheRoad)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam p = linkParam(0, 0, 0, 10, 0);
    const int link = RoadAddLink(r, &p);
    tRoadMovieParam m = {};
    // -2 says that the link has no settings of its own; once they are set the same call returns 0.
    EXPECT_EQ(RoadGetLinkMovie(r, link, &m), -2);
    // The strings filled in by the getter belong to the caller, after -2 as well as after 0. free
    // accepts null, so names that were not set need no test.
    free(m.BgGeoFName);
    free(m.BgGeoOptions);
    free(m.TerrainFName);
    tRoadMovieParam set = {};
    set.Val[0] = 0.25;
    // The field is a plain char*, but the text is a literal: it must be neither written to nor
    // freed, which is why only the strings of m are freed.
    set.TerrainFName = const_cast<char*>("hills.obj");
    EXPECT_EQ(RoadSetLinkMovie(r, link, &set), 0);
    EXPECT_EQ(RoadGetLinkMovie(r, link, &m), 0);
    EXPECT_EQ(m.Val[0], 0.25);
    EXPECT_STREQ(m.TerrainFName, "hills.obj");
    free(m.BgGeoFName);
    free(m.BgGeoOptions);
    free(m.TerrainFName);
    EXPECT_EQ(RoadGetLinkMovie(r, 9999, &m), -7);
}

/* A 100 m link from (0, 0) heading 90 degrees at height 3, built as the update would. */
class RoadLinkSurface : public ::testing::Test {
protected:
    // The line runs along +y, so on it s equals y and t, positive to the left, equals -x. The
    // point (0.5, 1) thus has s 1 and t -0.5; the expected values in the tests of this fixture
    // follow from that.
    void SetUp() override
    {
        road.reset(RoadNew());
        tRoadLinkParam p = linkParam(0, 0, 90, 0, 100);
        p.Node0[2] = 3;
        id = RoadAddLink(road.get(), &p);
        link = linkRec(road.get(), id);
        // Gives the line one straight geometry of 100 m in place of an update; without pieces
        // there would be nothing to evaluate points on.
        straightPieces(road.get(), &link->RefLine, 100);
    }
    RoadPtr road;
    int id = -1;
    // Points into the road's own record of the link, so it is valid only as long as that link
    // exists.
    tRoadLink* link = nullptr;
};

TEST_F(RoadLinkSurface, PointHeightAndNormal)
{
    double xy[2], dir[2];
    ASSERT_EQ(roadLinkCalcXY(link, 10, 2, xy, dir), 0);
    EXPECT_NEAR(xy[0], -2, 1e-12);
    EXPECT_NEAR(xy[1], 10, 1e-12);
    EXPECT_NEAR(dir[1], 1, 1e-12);

    /* Without profile pieces the surface is flat at the node 0 elevation. */
    double z = 0, zs = 1, zt = 1;
    ASSERT_EQ(roadLinkCalcZ(link, 50, -4, &z, &zs, &zt), 0);
    EXPECT_EQ(z, 3);
    EXPECT_EQ(zs, 0);
    EXPECT_EQ(zt, 0);
    const double st[2] = {100, 1};
    double xyz[3], n[3];
    ASSERT_EQ(roadLinkCalcXYZ(link, st, xyz, dir, n), 0);
    EXPECT_NEAR(xyz[1], 100, 1e-12);
    EXPECT_EQ(n[2], 1);
    tRoadLinkPoint pt = {};
    // s 20 and t 1 give the point (-1, 20), with the tangent along +y.
    ASSERT_EQ(roadLinkEvalPoint(road.get(), link, 20, 1, &pt), 0);
    EXPECT_EQ(pt.z, 3);
    EXPECT_NEAR(pt.Tangent[1], 1, 1e-12);
    EXPECT_NEAR(pt.x, -1, 1e-12);

    /* s within 1e-9 outside the line still evaluates; further out fails and leaves the output. */
    const struct { double s; int rv; } cases[] = {
        {-1e-10, 0}, {-1e-8, -1}, {100 + 1e-10, 0}, {100 + 1e-8, -1}, {100.5, -1}};
    for (const auto& c : cases) {
        // 42 is a marker: if it is still there after a failed call, the output was not touched.
        xy[0] = 42;
        EXPECT_EQ(roadLinkCalcXY(link, c.s, 0, xy, nullptr), c.rv) << c.s;
        if (c.rv != 0) {
            EXPECT_EQ(xy[0], 42);
        }
    }
    EXPECT_EQ(roadLinkCalcXYZById(road.get(), link->LinkId, 5, 0, xyz, nullptr), 0);
    // Comparisons with NaN are false, so a range test written as s < 0 or s > length would let it
    // through; it has to be refused like any s off the line.
    EXPECT_EQ(roadLinkCalcXYZById(road.get(), link->LinkId, NAN, 0, xyz, nullptr), -1);
    EXPECT_EQ(roadLinkCalcXYZById(road.get(), 3, 5, 0, xyz, nullptr), -1);

    double normal[2];
    ASSERT_EQ(roadLinkGetLaneNormal(road.get(), link, 30, 0, normal), 0);
    EXPECT_NEAR(normal[0], -1, 1e-12);
    double ref[3], refDir[3];
    ASSERT_EQ(roadLinkGetRefPoint(link, 30, ref, refDir), 0);
    EXPECT_NEAR(ref[1], 30, 1e-12);
    // The reference point lies in the ground plan: its z is 0 although the link's surface is at
    // height 3.
    EXPECT_EQ(ref[2], 0);
}

/* The extent of a link's reference line, as its own row will give it. */
const tRoadObjOps refLineGeom = [] {
    tRoadObjOps o = {};
    // Equal lower and upper type limit the override to reference lines.
    o.TypeLo = o.TypeHi = OT_RefLine;
    o.Geom = [](const tRoad*, const tRoadObj* x, tRoadRefGeom* g) {
        const auto* rl = static_cast<const tRoadRefLine*>(x->Record);
        *g = {};
        g->Dir = 1;
        // The start stays 0 from the clearing above, so the extent is the whole line, 0 to 100 for
        // the fixture's link.
        g->End = g->Length = g->J1 = rl->Length;
        g->RefLineId = rl->ObjId;
        g->LinkId = rl->Link != nullptr ? rl->Link->ObjId : -1;
        return 0;
    };
    return o;
}();

TEST_F(RoadLinkSurface, HeightFromTheThreeProfiles)
{
    // Must be in place before the update below, which builds the profile pieces that the height
    // queries read.
    roadObjOpsSetOverride(&refLineGeom);
    /* Elevation rising 1 in 100 from the node 0 height, slope 0.02, camber -0.01. */
    const double U = ROAD_NODE_UNSET;
    tRoadNodeParam elev[] = {{0, 3, U, U, U, 0, NI_Linear}, {100, 4, U, U, U, 0, NI_Linear}};
    tRoadNodeParam slope[] = {{0, 0.02, U, U, U, 0, NI_Linear}};
    tRoadNodeParam camber[] = {{0, -0.01, U, U, U, 0, NI_Linear}};
    // The order follows the link's ZProfile array: elevation, slope, camber. The first number of
    // each entry is its node count; a single node makes the profile constant along the link.
    tRoadZProfileParam p[] = {{2, elev, 1, 0}, {1, slope, 1, 0}, {1, camber, 1, 0}};
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(RoadSetZProfile(road.get(), link->ZProfile[k]->ObjId, &p[k]), 0);
    RoadBuilderUpdate(road.get(), PHASE_2);
    ASSERT_GT(link->ZProfile[0]->Pieces.Count, 0);

    double z = 0, zs = 0, zt = 0;
    ASSERT_EQ(roadLinkCalcZ(link, 50, 0, &z, &zs, &zt), 0);
    // Halfway between the heights 3 and 4; on the centre line slope and camber add nothing.
    EXPECT_NEAR(z, 3.5, 1e-12);
    EXPECT_NEAR(zs, 0.01, 1e-12);
    EXPECT_NEAR(zt, 0.02, 1e-12);
    /* At t = 2 slope and camber cancel in the height but not in its lateral derivative. */
    ASSERT_EQ(roadLinkCalcZ(link, 50, 2, &z, nullptr, &zt), 0);
    // Slope adds 0.02 * 2 = 0.04 and camber -0.01 * 2 * 2 = -0.04. The derivative is 0.02 + 2 *
    // -0.01 * 2 = -0.02.
    EXPECT_NEAR(z, 3.5, 1e-12);
    EXPECT_NEAR(zt, -0.02, 1e-12);
    EXPECT_EQ(roadLinkCalcZ(link, 100.5, 0, &z, nullptr, nullptr), -1);

    /* The normal leans against the gradient: down the slope to the left, up the road. */
    const double st[2] = {50, 0};
    double xyz[3], dir[2], n[3];
    ASSERT_EQ(roadLinkCalcXYZ(link, st, xyz, dir, n), 0);
    // Length of the unscaled normal (-zs, -zt, 1), taken along the road, to its left and upwards.
    const double len = std::sqrt(0.01 * 0.01 + 0.02 * 0.02 + 1);
    EXPECT_NEAR(n[0], 0.02 / len, 1e-12);   /* left is -x on a line heading along +y */
    EXPECT_NEAR(n[1], -0.01 / len, 1e-12);
    EXPECT_NEAR(n[2], 1 / len, 1e-12);

    /* Several lateral positions at one s give exactly what the single queries give; off the
     * line none is written. */
    const double ts[3] = {-3.5, 0, 2.25};
    double pts[3][3];
    ASSERT_EQ(roadLinkCalcXYZAtS(link, 37.3, 3, ts, pts), 0);
    for (int i = 0; i < 3; ++i) {
        double one[2], h = 0;
        ASSERT_EQ(roadLinkCalcXY(link, 37.3, ts[i], one, dir), 0);
        ASSERT_EQ(roadLinkCalcZ(link, 37.3, ts[i], &h, nullptr, nullptr), 0);
        // Compared exactly, not within a tolerance: the shared evaluation must come to the same
        // last bit as the single queries, so a change to the arithmetic of one has to be made in
        // the other.
        EXPECT_EQ(pts[i][0], one[0]) << i;
        EXPECT_EQ(pts[i][1], one[1]) << i;
        EXPECT_EQ(pts[i][2], h) << i;
    }
    pts[0][0] = 42;
    EXPECT_EQ(roadLinkCalcXYZAtS(link, 100.5, 3, ts, pts), -1);
    EXPECT_EQ(pts[0][0], 42);
    // The override is not tied to this road, so it is taken back for the tests that follow.
    roadObjOpsSetOverride(nullptr);
}

TEST_F(RoadLinkSurface, EdgeAndLaneQueriesFailCleanlyWithoutBorders)
{
    double t = 5, slope = 5;
    EXPECT_EQ(roadLinkGetEdgeT(link, 10, 0, &t, &slope), -1);
    // A failed edge query sets its outputs to 0 instead of leaving the 5 that was there.
    EXPECT_EQ(t, 0);
    EXPECT_EQ(slope, 0);
    t = 5;
    EXPECT_EQ(roadLinkGetMarginEdgeT(link, 10, 1, &t, nullptr), -1);
    EXPECT_EQ(t, 0);
    const int before = road->nMsgs;
    EXPECT_EQ(RoadGetLinkWidth(road.get(), id, 10, 1), -1);
    EXPECT_EQ(msgsSince(road.get(), before),
              std::vector<std::string>{"Getting width of link 0 (object " + std::to_string(id) +
                                       ") for s=10 failed"});
    EXPECT_EQ(RoadGetLinkBorderT(road.get(), id, 10, 0, &t), -12);
    EXPECT_EQ(RoadGetLinkMarginWidth(road.get(), id, 10, 0), -1);

    double st[2] = {20, 0}, tol = 0;
    const double P[2] = {0, 20};
    EXPECT_EQ(roadLinkIntersectEdge(road.get(), link, 0, P, 0, st, &tol), -1);
    // Unlike the edge queries above, the intersection leaves st as it was on failure.
    EXPECT_EQ(st[0], 20);
    tRoadLinkPoint pt = {};
    EXPECT_EQ(roadLinkEvalEdgePoint(road.get(), link, 10, 0, &pt), -1);
    double a[3], b[3], c[3], d[3], e[3], f[3];
    EXPECT_EQ(roadLinkGetCrossPoints(link, 10, a, b, c, d, e, f), -1);

    /* Lane codes: 100 none, 0 the centre line, 1/-1 the edges, 2..31 lanes, others refused. */
    const struct { int code, rv; } codes[] = {{100, 0}, {0, 0}, {1, -1}, {-1, -1}, {2, -1},
                                              {-31, -1}, {32, -1}, {-32, -1}};
    // The centre line and "none" need no borders, so they succeed with width and offset 0 in place
    // of the 9s; lanes and edges cannot be found here.
    for (const auto& c : codes) {
        double w = 9, tt = 9;
        EXPECT_EQ(RoadGetLaneWidth(road.get(), id, c.code, 10, &w, &tt), c.rv) << c.code;
        if (c.rv == 0) {
            EXPECT_EQ(w, 0) << c.code;
            EXPECT_EQ(tt, 0) << c.code;
        }
    }
    EXPECT_EQ(RoadGetLaneWidth(road.get(), 9999, 100, 10, nullptr, nullptr), -7);
}

TEST_F(RoadLinkSurface, EndOffsetsAndJunctionAreaLimits)
{
    // D is the length over which an offset fades out: at most 25, and shared when both ends have
    // one. For 40 m with two offsets it is 40 / 2 = 20, with one offset 25; for 10 m with one
    // offset the whole 10; for 60 m with two offsets 30 is cut to 25.
    const struct { double L, a0, a1, D; } cases[] = {
        {40, 1, 1, 20}, {40, 0, -2, 25}, {10, 0.5, 0, 10}, {60, 1, 1, 25}};
    for (const auto& c : cases) {
        link->RefLine.Length = c.L;
        link->End[0].LatOffset = c.a0;
        link->End[1].LatOffset = c.a1;
        EXPECT_EQ(roadLinkBuildEndOffsets(road.get(), link), 0);
        for (int e = 0; e < 2; ++e) {
            const tRoadLinkEnd& end = link->End[e];
            const double a = e == 0 ? c.a0 : c.a1;
            EXPECT_EQ(end.LatOffset, a);
            EXPECT_EQ(end.LatOffsetLen, a != 0 ? c.D : 0) << c.L << " " << e;
            // The offset follows a - 3a(x/D)^2 + 2a(x/D)^3. With a = -2 and D = 25 the
            // coefficients are 0.0096 and -0.000256, and at x = 25 the sum is -2 + 6 - 4 = 0. An
            // end without an offset has length and coefficients 0.
            EXPECT_NEAR(end.LatOffsetCoef[1], -3 * a / (c.D * c.D), 1e-15);
            EXPECT_NEAR(end.LatOffsetCoef[2], 2 * a / (c.D * c.D * c.D), 1e-15);
            /* The transition reaches 0 with zero slope at its length. */
            const double x = end.LatOffsetLen;
            EXPECT_NEAR(a + end.LatOffsetCoef[1] * x * x + end.LatOffsetCoef[2] * x * x * x, 0,
                        1e-12);
        }
    }
    // The last case left the length at 60. At 100 m the limit is 99 as a distance and 0.99 as a
    // share of the length.
    link->RefLine.Length = 100;
    EXPECT_DOUBLE_EQ(roadLinkJuncEntryLimit(road.get(), link, 0), 99);
    EXPECT_DOUBLE_EQ(roadLinkJuncEntryShare(road.get(), link, 0.45), 0.99);
    EXPECT_EQ(roadLinkIdInvalid(road.get(), link->LinkId), 0);
    // The result is 1 for an id that cannot be used: here an empty slot, below a null road.
    EXPECT_EQ(roadLinkIdInvalid(road.get(), 1), 1);
    EXPECT_EQ(roadLinkIdInvalid(nullptr, 0), 1);
    EXPECT_EQ(roadLinkEndArmInvalid(road.get(), &link->End[0]), 1);
}

TEST_F(RoadLinkSurface, QueriesOfLengthHeadingAndEntries)
{
    EXPECT_EQ(RoadGetLinkLength(road.get(), id), 100);
    EXPECT_DOUBLE_EQ(RoadGetLinkHeading(road.get(), id, 50), 90);
    EXPECT_DOUBLE_EQ(RoadGetLinkHeading(road.get(), id, 100), 90);
    // Off the line the heading is 0, not a negative code like that of the length query for an
    // unknown object.
    EXPECT_EQ(RoadGetLinkHeading(road.get(), id, 200), 0);
    link->End[1].sJuncEntry[0] = 95;
    EXPECT_EQ(RoadGetLinkJuncEntryS(road.get(), id, 1), 95);
    EXPECT_EQ(RoadGetLinkJuncEntryS(road.get(), id, 2), -1);
    EXPECT_EQ(RoadGetLinkLength(road.get(), 9999), -1);
}

} // namespace

namespace {

TEST_F(RoadLinkSurface, STWithSnappingToTheEndsAndJunctionEntries)
{
    double xy[2] = {0.5, 1}, st[2] = {0, 0}, offset = -1;
    int kind = -1;
    ASSERT_EQ(RoadGetLinkST(road.get(), id, 5, xy, st), 0);
    EXPECT_NEAR(st[0], 1, 1e-9);
    EXPECT_NEAR(st[1], -0.5, 1e-9);

    /* Ends: within the snap distance s goes to 0 and the point onto it. */
    ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 1, 2, xy, st, &offset, &kind), 0);
    EXPECT_EQ(st[0], 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(offset, 0);
    EXPECT_NEAR(xy[0], 0.5, 1e-9);
    EXPECT_NEAR(xy[1], 0, 1e-9);
    // Put back because the call before moved the point.
    xy[1] = 1;
    // A negative snap distance turns snapping off: s stays 1, while the nearer end and the
    // distance to it are still reported.
    ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 1, -1, xy, st, &offset, &kind), 0);
    EXPECT_NEAR(st[0], 1, 1e-9);
    EXPECT_EQ(kind, 0);
    EXPECT_NEAR(offset, 1, 1e-9);
    xy[1] = 99;
    ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 1, 2, xy, st, &offset, &kind), 0);
    EXPECT_EQ(st[0], 100);
    EXPECT_EQ(kind, 1);

    /* Junction entries at 10 and 90: offsets from the first one, snapping to the nearer. */
    link->End[0].sJuncEntry[0] = 10;
    link->End[1].sJuncEntry[0] = 90;
    /* Everything before the first entry counts as near it. */
    const struct { double y, snap, s, offset; int kind; } cases[] = {
        {50, 2, 50, 40, 2}, {11, 2, 10, 0, 2}, {89, 2, 90, 0, 3}, {5, 0, 10, 0, 2}};
    // y 50 is 40 from either entry and counts to the first, with offset 50 - 10 = 40. y 89 snaps
    // to the second, and the offset is then 0, not 80.
    for (const auto& c : cases) {
        xy[0] = 0;
        xy[1] = c.y;
        ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 2, c.snap, xy, st, &offset, &kind), 0)
            << c.y;
        EXPECT_NEAR(st[0], c.s, 1e-9) << c.y;
        EXPECT_NEAR(offset, c.offset, 1e-9) << c.y;
        EXPECT_EQ(kind, c.kind) << c.y;
    }
    /* Any of the four points; without a kind output the same. */
    xy[1] = 8;
    // s 8 is 2 from the entry at 10 and 8 from the start, so within 3 it snaps to the entry. The
    // offset is now 10, the same as s, where entries alone gave 0 at this place.
    ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 0, 3, xy, st, &offset, nullptr), 0);
    EXPECT_EQ(st[0], 10);
    EXPECT_EQ(offset, 10);
    const int before = road->nMsgs;
    EXPECT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 4, 3, xy, st, &offset, &kind), -1);
    EXPECT_EQ(msgsSince(road.get(), before),
              std::vector<std::string>{
                  "Getting link st - invalid limit value for longitudinal reference"});
    EXPECT_EQ(RoadGetLinkSTExt(road.get(), 9999, 5, 1, 2, xy, st, &offset, &kind), -7);

}

// The distance is counted along the link to the nearer end: x 97 is 3 from end 1, x 20 is 20 from
// end 0.
TEST(RoadLink, NodeNearerToAPoint)
{
    /* Along x, so that a point on the line projects with t exactly 0 (lateral limit 0 and a
     * road without lanes). */
    RoadPtr road(RoadNew());
    tRoadLinkParam p = linkParam(0, 0, 0, 100, 0);
    const int id = RoadAddLink(road.get(), &p);
    straightPieces(road.get(), &linkRec(road.get(), id)->RefLine, 100);
    const struct { double x; int end; double dist; } cases[] = {{97, 1, 3}, {20, 0, 20}};
    for (const auto& c : cases) {
        int end = -1;
        double dist = 0;
        const double xy[2] = {c.x, 0};
        ASSERT_EQ(RoadGetLinkNode(road.get(), id, xy, &end, &dist), 0);
        EXPECT_EQ(end, c.end);
        EXPECT_NEAR(dist, c.dist, 1e-9);
    }
    const double off[2] = {50, 30};
    int end = -1;
    double dist = 0;
    // 30 m beside the line is outside the lateral limit, so no end is chosen although s would be
    // valid.
    EXPECT_EQ(RoadGetLinkNode(road.get(), id, off, &end, &dist), -12);
}

TEST_F(RoadLinkSurface, SnappingNearBothEndsKeepsThePoint)
{
    // With 3 m of line and a snap distance of 2, the point at s 1 is within reach of both ends, 1
    // from the start and 2 from the end. s still goes to the nearer end, but the point is not
    // moved.
    straightPieces(road.get(), &link->RefLine, 3);
    double xy[2] = {0.2, 1}, st[2] = {0, 0}, offset = -1;
    int kind = -1;
    ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 1, 2, xy, st, &offset, &kind), 0);
    EXPECT_EQ(st[0], 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(xy[1], 1);
    xy[1] = 2;   /* nearer the end; a tie would go there too */
    ASSERT_EQ(RoadGetLinkSTExt(road.get(), id, 5, 1, 2, xy, st, &offset, &kind), 0);
    EXPECT_EQ(st[0], 3);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(xy[1], 2);
}

} // namespace

namespace {

TEST(RoadLink, AlignedReferencePointHeading)
{
    RoadPtr road(RoadNew());
    tRoadARP arp = {};
    arp.Pos[0] = 4;
    arp.Pos[1] = 5;
    arp.Dir[1] = -1;
    // The road keeps the address of arp and no copy: the changes made to it in the loop below show
    // up in the results, so arp has to outlive the object.
    const int id = roadObjAdd(road.get(), -1, OT_ARP, &arp, -1);
    // The heading is the direction's angle from 0 up to 360, and flag 0x80 turns it by half a
    // circle: 270 + 180 = 450 gives 90, and 180 + 180 = 360 gives 0. 0x100 changes nothing, and a
    // zero direction gives 0.
    const struct { unsigned flags; double dx, dy, heading; } cases[] = {
        {0, 0, -1, 270}, {0x80, 0, -1, 90}, {0x100, 0, -1, 270}, {0, 0, 0, 0}, {0x80, -1, 0, 0}};
    for (const auto& c : cases) {
        arp.Flags = static_cast<int32_t>(c.flags);
        arp.Dir[0] = c.dx;
        arp.Dir[1] = c.dy;
        double xy[2] = {0, 0}, heading = -1;
        ASSERT_EQ(RoadGetARP(road.get(), id, xy, &heading), 0);
        EXPECT_EQ(xy[1], 5);
        EXPECT_NEAR(heading, c.heading, 1e-12) << c.flags << " " << c.dx << " " << c.dy;
    }
    tRoadLinkParam p = linkParam(0, 0, 0, 10, 0);
    const int link = RoadAddLink(road.get(), &p);
    double heading = 0;
    // An object of another type gives -7 here, the same as an unknown id.
    EXPECT_EQ(RoadGetARP(road.get(), link, nullptr, &heading), -7);
    EXPECT_EQ(RoadGetARP(road.get(), 9999, nullptr, &heading), -7);
    // arp is declared after the road and so is destroyed before it; removing the object first
    // leaves the road no pointer to a dead local.
    roadObjDel(road.get(), id);
}

} // namespace

// Reference lines as objects: junction lines (add, get, set, delete, free with their junction
// or arm), the queries on lines and segments, and freezing and copying segment chains.
#include "road/geometry/roadRefLine.h"

#include "road/core/RoadPSpline.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace roadtest;

namespace {

// Positions are relative to the junction and headings are in degrees. The two shape values differ,
// so a mix-up of start and end would show. A reference of -1 leaves that end free.
tRoadRefLineParam lineParam(double x0, double y0, double h0, double x1, double y1, double h1,
                            int startRef = -1, int endRef = -1)
{
    tRoadRefLineParam p = {};
    p.StartPos[0] = x0;
    p.StartPos[1] = y0;
    p.EndPos[0] = x1;
    p.EndPos[1] = y1;
    p.StartHeading = h0;
    p.EndHeading = h1;
    p.Shape[0] = 0.25;
    p.Shape[1] = 0.75;
    p.StartRef = startRef;
    p.EndRef = endRef;
    return p;
}

// The road comes from the ConnectRoad base, which is built before the members, so j can already be
// created in it. The junction stands at (100, 50) with height 2, the offset behind the absolute
// numbers in the tests.
struct RefLineOps : ::testing::Test, ConnectRoad {
    int j = junction(100, 50, 2);
    // Looks up the record without checking the type, so it may only be given the id of an existing
    // reference line.
    tRoadRefLine* line(int id) const
    {
        return static_cast<tRoadRefLine*>(roadObjEntry(r, id)->Record);
    }
};

TEST_F(RefLineOps, AddedLineSitsInItsJunctionAndIsBuiltByTheUpdate)
{
    const tRoadRefLineParam p = lineParam(-10, 0, 0, 0, 10, 90);
    const int id = RoadAddJunctionRefLine(r, j, &p);
    ASSERT_GE(id, 0);
    tRoadRefLine* rl = line(id);
    EXPECT_EQ(junc(j)->nRefLines, 1);
    // The line's slot number must lead back to the line, as the junction keeps its lines in a
    // table.
    EXPECT_EQ(junc(j)->RefLines[rl->JuncSlot], rl);
    ASSERT_NE(rl->FirstSeg, nullptr);   // an automatic id brings its Connect segment
    EXPECT_EQ(rl->FirstSeg->Kind, ST_Connect);
    EXPECT_EQ(rl->StartPos[0], 90);     // relative to the junction
    EXPECT_EQ(rl->EndPos[2], 2);
    EXPECT_EQ(rl->EndFixed[1], 1);

    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);
    // The straight distance between the ends is the root of 200, about 14.14, and no curve can be
    // shorter.
    EXPECT_GT(RoadGetRefLineLength(r, id), 14.1);   // a curve from (90, 50) to (100, 60)
    EXPECT_NEAR(RoadGetRefLineHeading(r, id, 0), 0, 1e-9);
    EXPECT_NEAR(RoadGetRefLineHeading(r, id, RoadGetRefLineLength(r, id)), 90, 1e-6);

    tRoadRefLineParam out = {};
    ASSERT_EQ(RoadGetRefLine(r, id, &out), 0);
    // Stored as 90 but handed back as given: a free end is returned relative to the junction.
    EXPECT_EQ(out.StartPos[0], -10);
    EXPECT_EQ(out.EndPos[1], 10);
    EXPECT_NEAR(out.EndHeading, 90, 1e-9);
    EXPECT_EQ(out.Shape[0], 0.25);
    EXPECT_EQ(out.Shape[1], 0.75);

    // Set moves the free ends (relative again) and keeps the shape values as given.
    tRoadRefLineParam q = lineParam(-10, 0, 0, 0, -10, 270);
    ASSERT_EQ(RoadSetRefLine(r, id, &q), 0);
    // The new end is 50 - 10 = 40 at once, while the course waits for the update that the next
    // check finds pending.
    EXPECT_EQ(rl->EndPos[1], 40);
    EXPECT_TRUE(roadUpdIsPending(r, id));
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);
    EXPECT_NEAR(RoadGetRefLineHeading(r, id, RoadGetRefLineLength(r, id)), 270, 1e-6);
}

TEST_F(RefLineOps, CoincidingEndsGiveAnOpenEndAndLengthZero)
{
    // Start and end are the same point, so no course can be laid between them. The line is still
    // added, but its end counts as open.
    const tRoadRefLineParam p = lineParam(1, 1, 0, 1, 1, 0);
    const int id = RoadAddJunctionRefLine(r, j, &p);
    ASSERT_GE(id, 0);
    EXPECT_EQ(line(id)->EndFixed[1], 0);
    RoadBuilderUpdate(r, MAX_PHASES - 1);
    // Zero, not -1: the line exists and simply has no extent.
    EXPECT_EQ(RoadGetRefLineLength(r, id), 0);
}

TEST_F(RefLineOps, ALineWhoseConnectSegmentFailsIsNotLeftBehind)
{
    // The line takes the last id there is, so its Connect segment finds none.
    const int next = r->NextObjId;
    // With only one id left, the line itself gets it and the failure comes one step later, at the
    // segment. The line then has to be taken back from both the registry and the junction's table.
    r->NextObjId = ROAD_ID_MAX;
    const tRoadRefLineParam p = lineParam(0, 0, 0, 5, 0, 0);
    EXPECT_EQ(RoadAddJunctionRefLine(r, j, &p), -1);
    EXPECT_EQ(lastMsg(), "Adding reference line - memory allocation failed");
    EXPECT_EQ(RoadGetObjectType(r, ROAD_ID_MAX), -1);
    EXPECT_EQ(junc(j)->nRefLines, 0);
    // With the counter restored, the same call succeeds, so the failed attempt left the junction
    // usable.
    r->NextObjId = next;
    EXPECT_GE(RoadAddJunctionRefLine(r, j, &p), 0);
}

TEST_F(RefLineOps, ReferencesMustBeArmsPointsOrPathsUnlessAFileIsRead)
{
    // A link is an existing object but not one that a junction line may refer to, so the
    // parameters are refused for its type.
    const int link = straightLink(0, 0, 50, 0);
    const tRoadRefLineParam p = lineParam(0, 0, 0, 5, 0, 0, link, -1);
    EXPECT_EQ(RoadAddJunctionRefLine(r, j, &p), -1);
    EXPECT_EQ(lastMsg(), "Adding reference line to junction " + std::to_string(j) +
                             " - invalid reference line " + std::to_string(link));
    EXPECT_EQ(junc(j)->nRefLines, 0);
    EXPECT_EQ(RoadAddJunctionRefLine(r, link, &p), -1);   // the parent must be a junction

    // While the reading flag is set, the same parameters with the same link are accepted. The flag
    // is cleared right after the call so that the rest runs under normal rules.
    r->StateFlags |= ROAD_SF_READING;
    const int id = RoadAddJunctionRefLineWithId(r, j, &p, 500);
    r->StateFlags &= ~ROAD_SF_READING;
    EXPECT_EQ(id, 500);
    EXPECT_EQ(line(id)->FirstSeg, nullptr);   // an explicit id: the caller adds the segments
}

TEST_F(RefLineOps, GetGivesAbsolutePointsAtReferencedEnds)
{
    const int a = arm(j, 0), b = arm(j, 90);
    const tRoadRefLineParam p = lineParam(0, 0, 0, 0, 0, 0, a, -1);
    const int id = RoadAddJunctionRefLine(r, j, &p);
    ASSERT_GE(id, 0);
    tRoadRefLine* rl = line(id);
    // No update runs here, so the test enters by hand what it would have resolved: the arm's end
    // 10 m from the junction centre and an end direction pointing along -y, which is a heading of
    // 270.
    rl->StartPos[0] = 110;   // as the update resolves it from the arm
    rl->EndDir[0] = 0;
    rl->EndDir[1] = -1;
    tRoadRefLineParam out = {};
    ASSERT_EQ(RoadGetRefLine(r, id, &out), 0);
    EXPECT_EQ(out.StartPos[0], 110);   // absolute at the arm
    EXPECT_EQ(out.EndPos[0], 0);       // relative at the free end
    EXPECT_NEAR(out.EndHeading, 270, 1e-12);
    EXPECT_EQ(out.StartRef, a);

    // A line that ends at an arm is not deleted on request; it goes with its arm.
    RoadDeleteRefLine(r, id);
    // The delete call returns no value, so the refusal is seen in the message and in the line
    // still being there.
    EXPECT_EQ(lastMsg(), "Deleting reference line - it is not allowed to delete this "
                         "reference line");
    EXPECT_EQ(RoadGetObjectType(r, id), OT_RefLine);
    const int c = arm(j, 180);
    RoadDeleteJunctionArm(r, a);
    EXPECT_EQ(RoadGetObjectType(r, id), -1);
    // Runs over the slots and not over nRefLines, because a deleted line leaves a null slot
    // between the others.
    for (int i = 0; i < junc(j)->nRefLineSlots; ++i) {
        if (const tRoadRefLine* rl = junc(j)->RefLines[i]) {
            EXPECT_NE(rl->StartRef, a);
            EXPECT_NE(rl->EndRef, a);
        }
    }
    // What stays is the line the junction made itself between the two arms left.
    EXPECT_EQ(junc(j)->nRefLines, 1);
    EXPECT_GE(roadJunctionGetRefLine(r, j, c, b), 0);
}

TEST_F(RefLineOps, ACrossingGetsOneLinePerPairOfArms)
{
    int arms[4];
    for (int i = 0; i < 4; ++i)
        arms[i] = arm(j, 90.0 * i);
    const tRoadJunction* jr = junc(j);
    // Four arms make 4 * 3 / 2 = 6 pairs. The table below then shows that no pair is served twice
    // while another has none.
    ASSERT_EQ(jr->nRefLines, 6);
    int pairs[4][4] = {};
    for (int i = 0; i < jr->nRefLineSlots; ++i) {
        const tRoadRefLine* rl = jr->RefLines[i];
        if (rl == nullptr)
            continue;
        // Stays -1 if the reference is none of the four arms, which the two asserts after the loop
        // catch before the values are used as indexes.
        int from = -1, to = -1;
        for (int k = 0; k < 4; ++k) {
            from = rl->StartRef == arms[k] ? k : from;
            to = rl->EndRef == arms[k] ? k : to;
        }
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        // Smaller index first, so a line counts for its pair whichever arm it starts from.
        ++pairs[std::min(from, to)][std::max(from, to)];
    }
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b)
            EXPECT_EQ(pairs[a][b], 1) << a << " " << b;
    }
    ASSERT_EQ(RoadBuilderUpdate(r, PHASE_10), 0);
    for (int i = 0; i < jr->nRefLineSlots; ++i) {
        if (const tRoadRefLine* rl = jr->RefLines[i]) {
            EXPECT_GT(rl->Length, 10);   // from arm end to arm end, 10 m out each
        }
    }
    RoadDeleteJunction(r, j);   // lines, arms and junction go together
    // The junction was the only thing in the road, so a count of 0 proves that no arm, line or
    // segment was left over.
    EXPECT_EQ(roadGetObjCount(r), 0);
}

TEST_F(RefLineOps, DeleteFreesAFreeLineAndItsSlotIsReused)
{
    const tRoadRefLineParam p = lineParam(0, 0, 0, 5, 0, 0);
    const int a = RoadAddJunctionRefLine(r, j, &p);
    const int b = RoadAddJunctionRefLine(r, j, &p);
    // Read before the deletion, since the line's record is gone afterwards.
    const int slotA = line(a)->JuncSlot;
    RoadDeleteRefLine(r, a);
    EXPECT_EQ(RoadGetObjectType(r, a), -1);
    EXPECT_EQ(junc(j)->nRefLines, 1);
    // The slot is emptied and the others do not move up, so the slot numbers of the remaining
    // lines stay right.
    EXPECT_EQ(junc(j)->RefLines[slotA], nullptr);
    const int c = RoadAddJunctionRefLine(r, j, &p);
    EXPECT_EQ(line(c)->JuncSlot, slotA);
    // The table grows past its first capacity; deleting the junction frees every line.
    for (int i = 0; i < 6; ++i)
        ASSERT_GE(RoadAddJunctionRefLine(r, j, &p), 0);
    // Two lines were left after the slot was reused, and six more make eight.
    EXPECT_EQ(junc(j)->nRefLines, 8);
    RoadDeleteJunction(r, j);
    EXPECT_EQ(RoadGetObjectType(r, b), -1);
    EXPECT_EQ(RoadGetObjectType(r, c), -1);

    // A link's line deletes its link.
    const int link = straightLink(0, 0, 10, 0);
    RoadDeleteRefLine(r, refLineId(r, link));
    EXPECT_EQ(RoadGetObjectType(r, link), -1);
}

TEST_F(RefLineOps, SegmentQueriesWalkTheChain)
{
    // A straight of 30 m and a left turn of radius 20 m over 90 degrees, ending at (50, 20).
    tRoadLinkParam lp = linkParam(0, 0, 0, 50, 20);
    // The turn ends a quarter circle to the left, so the link's end heading has to be 90 to fit
    // the segments.
    lp.Heading1 = 90;
    const int link = RoadAddLink(r, &lp);
    const int rlId = refLineId(r, link);
    tRoadSegmentParam straight = segParam(ST_Straight, 30);
    tRoadSegmentParam turn = segParam(ST_TurnLeft, 20, 90);
    const int s1 = RoadAddSegment(r, rlId, &straight, -1, -1, -1);
    const int s2 = RoadAddSegment(r, rlId, &turn, -1, -1, -1);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);

    EXPECT_EQ(RoadGetNextSegment(r, s1), s2);
    EXPECT_EQ(RoadGetPrevSegment(r, s2), s1);
    // -1 marks either end of the chain; it is no error.
    EXPECT_EQ(RoadGetPrevSegment(r, s1), -1);
    EXPECT_EQ(RoadGetNextSegment(r, s2), -1);
    EXPECT_NEAR(RoadGetSegmentLength(r, s1), 30, 1e-9);
    // A segment's s is the length of all before it, here just the 30 m straight.
    EXPECT_NEAR(RoadGetSegmentS(r, s2), 30, 1e-9);
    EXPECT_NEAR(RoadGetSegmentLength(r, s2), 20 * M_PI / 2, 1e-6);
    unsigned flags = 99;
    EXPECT_EQ(RoadGetSegmentFlags(r, s1, &flags), 0);
    // The id of a line is not taken for a segment. The flags query answers with -7, the length
    // query with -1.
    EXPECT_EQ(RoadGetSegmentFlags(r, rlId, &flags), -7);
    EXPECT_EQ(RoadGetSegmentLength(r, rlId), -1);

    // The last segment's spline runs up to and including the end node.
    tRoadPSpline* sp = nullptr;
    const int n = RoadGetSegmentSpline(r, s2, &sp);
    ASSERT_GT(n, 1);
    const tRoadNodeList& pieces = static_cast<tRoadRefLine*>(roadObjEntry(r, rlId)->Record)->Pieces;
    // The turn's first node is the one at s = 30. From there to the end of the list is the number
    // of nodes the spline should have.
    const int first = roadNodeListFind(&pieces, 30, -1, nullptr);
    EXPECT_EQ(n, pieces.Count - first);
    EXPECT_NEAR(roadPSplineGetLength(sp), RoadGetSegmentLength(r, s2), 1e-6);
    // The caller gets the spline to keep and has to delete it.
    roadPSplineDelete(&sp);
    EXPECT_EQ(RoadGetSegmentSpline(r, 4711, &sp), -7);
    EXPECT_EQ(RoadGetFirstSegment(r, rlId), s1);
}

TEST_F(RefLineOps, FreezingKeepsTheCourseOfAConnectSegment)
{
    const int link = straightLink(0, 0, 30, 0);
    tRoadLink* lk = linkRec(r, link);
    tRoadSegmentParam c = segParam(ST_Connect);
    const int seg = RoadAddSegment(r, lk->RefLine.ObjId, &c, -1, -1, -1);
    // The target is set by hand, away from where the straight ends: (40, 5), arriving along y. The
    // connect segment must bend to reach it.
    lk->RefLine.EndPos[0] = 40;
    lk->RefLine.EndPos[1] = 5;
    lk->RefLine.EndDir[0] = 0;
    lk->RefLine.EndDir[1] = 1;
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);
    const double len = lk->RefLine.Length;
    double end[2];
    ASSERT_EQ(roadRefLineGetXY(&lk->RefLine, len, end), 0);

    ASSERT_EQ(roadRefLineFreezeConnectSegs(r, lk), 0);
    const tRoadSegment* s = static_cast<tRoadSegment*>(roadObjEntry(r, seg)->Record);
    // The connect segment has become a point list with a single point and keeps its id, so the old
    // id still finds it.
    EXPECT_EQ(s->Kind, ST_PointList);
    EXPECT_EQ(s->Points.Count, 1);
    EXPECT_EQ(s->P[2], 1);
    EXPECT_NEAR(s->P[1], 1, 1e-6);
    // Released from its end, the line keeps where the connect segment had brought it.
    lk->End[1].ConState = 0;
    // The end is set somewhere else on purpose. A segment still drawn to the link's end would
    // follow it to x = 0; the frozen one must stay at 40.
    lk->RefLine.EndPos[0] = 0;
    RoadBuilderUpdate(r, MAX_PHASES - 1);
    double xy[2];
    ASSERT_EQ(roadRefLineGetXY(&lk->RefLine, lk->RefLine.Length, xy), 0);
    EXPECT_NEAR(xy[0], 40, 1e-6);
    EXPECT_NEAR(xy[1], 5, 1e-6);
    EXPECT_NEAR(lk->RefLine.Length, len, 1e-3);
    // Each null argument has its own code: -110 for the road, -12 for the link.
    EXPECT_EQ(roadRefLineFreezeConnectSegs(nullptr, lk), -110);
    EXPECT_EQ(roadRefLineFreezeConnectSegs(r, nullptr), -12);
}

TEST_F(RefLineOps, CopyTailTakesTheSegmentsFromAPointOn)
{
    const int a = straightLink(0, 0, 30, 0);
    const int aLine = refLineId(r, a);
    tRoadSegmentParam turn = segParam(ST_TurnLeft, 20, 90);
    const int turnSeg = RoadAddSegment(r, aLine, &turn, -1, -1, -1);
    const int b = straightLink(0, 10, 5, 10);
    const int bLine = refLineId(r, b);
    linkRec(r, a)->End[1].ConState = 0;   // open ends: no connect segment closes the lines
    linkRec(r, b)->End[1].ConState = 0;
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);
    const double aLen = RoadGetRefLineLength(r, aLine);

    const double P[2] = {12, 0};
    // P is the point on the source line at s = 12, and both have to describe the same place.
    ASSERT_EQ(roadRefLineCopyTail(r, aLine, bLine, P, 12), 0);
    // The copy leaves marks on the source: the line's mark holds the target line and each copied
    // segment's mark holds its copy, so a caller can find the new objects.
    EXPECT_EQ(roadObjGetMark(r, aLine), bLine);
    const int turnCopy = roadObjGetMark(r, turnSeg);
    ASSERT_EQ(RoadGetObjectType(r, turnCopy), OT_Segment);
    const tRoadRefLine* bl = static_cast<tRoadRefLine*>(roadObjEntry(r, bLine)->Record);
    EXPECT_EQ(bl->nSegs, 3);   // its own first, the trimmed straight, the turn
    EXPECT_EQ(bl->LastSeg->ObjId, turnCopy);
    // The straight is cut at 12, so 30 - 12 = 18 m of it are copied. The turn behind it is copied
    // whole.
    EXPECT_NEAR(bl->LastSeg->Prev->Length, 18, 1e-9);
    EXPECT_NEAR(RoadGetRefLineLength(r, bLine), 5 + aLen - 12, 1e-6);

    // A point behind the end of the source leaves nothing to copy and is refused.
    EXPECT_EQ(roadRefLineCopyTail(r, aLine, bLine, P, aLen + 1), -1);
}

TEST_F(RefLineOps, ARefusedCopyLeavesTheConnectSegmentOfTheSource)
{
    const int a = straightLink(0, 0, 30, 0);
    tRoadLink* lk = linkRec(r, a);
    tRoadSegmentParam c = segParam(ST_Connect);
    const int seg = RoadAddSegment(r, lk->RefLine.ObjId, &c, -1, -1, -1);
    lk->RefLine.EndPos[0] = 40;
    lk->RefLine.EndPos[1] = 5;
    lk->RefLine.EndDir[0] = 0;
    lk->RefLine.EndDir[1] = 1;
    const int b = straightLink(0, 10, 5, 10);
    linkRec(r, b)->End[1].ConState = 0;
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);
    const double P[2] = {0, 0};
    const double len = lk->RefLine.Length;

    // The refusal has to come before anything is frozen, otherwise a failed copy would still
    // change the source line.
    EXPECT_EQ(roadRefLineCopyTail(r, lk->RefLine.ObjId, refLineId(r, b), P, len + 1), -1);
    EXPECT_EQ(static_cast<tRoadSegment*>(roadObjEntry(r, seg)->Record)->Kind, ST_Connect);
    /* A copy that goes ahead freezes it: the source is cut behind it afterwards. */
    ASSERT_EQ(roadRefLineCopyTail(r, lk->RefLine.ObjId, refLineId(r, b), P, 10), 0);
    EXPECT_EQ(static_cast<tRoadSegment*>(roadObjEntry(r, seg)->Record)->Kind, ST_PointList);
}

/* A segment's text record as the road file would give it, with its values' names. */
struct SegText {
    tRoadParTxt* p = nullptr;
    SegText() { roadParTxtNew(OT_Segment, &p); }
    ~SegText() { roadParTxtDelete(&p, OT_Segment); }
    // Replaces one text. The old one is freed and the new one duplicated with strdup, because the
    // record owns its texts and a literal could not be freed.
    void set(int k, const char* v)
    {
        free(p[k].Text);
        p[k].Text = strdup(v);
    }
    // An entry without text reads as an empty string, since building a std::string from null is
    // not allowed.
    std::string at(int k) const { return p[k].Text != nullptr ? p[k].Text : ""; }
};

TEST_F(RefLineOps, CopiedSegmentsKeepTheNamesOfTheirValues)
{
    const int a = straightLink(0, 0, 30, 0);
    const int aLine = refLineId(r, a);
    SegText txt;
    // The existing straight serves as a template, so only the entry that matters has to be
    // changed.
    ASSERT_EQ(roadObjToParTxt(r, RoadGetFirstSegment(r, aLine), OT_Segment, txt.p), 0);
    // Gives the length a name as well as a value: the segment is 20 m long, and the text must
    // survive the copy in this form.
    txt.set(1, "$LEN=20");
    const int named = roadAddObjectParTxtAuto(r, aLine, -1, OT_Segment, txt.p, -1);
    ASSERT_GE(named, 0);
    const int b = straightLink(0, 10, 5, 10);
    const int bLine = refLineId(r, b);
    linkRec(r, a)->End[1].ConState = 0;
    linkRec(r, b)->End[1].ConState = 0;
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);

    // Starting at 0 copies the whole source. The target then has its own 5 m, the 30 m straight
    // and the named 20 m.
    const double P[2] = {0, 0};
    ASSERT_EQ(roadRefLineCopyTail(r, aLine, bLine, P, 0), 0);
    const int copy = roadObjGetMark(r, named);
    ASSERT_EQ(RoadGetObjectType(r, copy), OT_Segment);
    SegText out;
    ASSERT_EQ(roadObjToParTxt(r, copy, OT_Segment, out.p), 0);
    EXPECT_EQ(out.at(1), "$LEN=20");
    EXPECT_NEAR(RoadGetRefLineLength(r, bLine), 5 + 30 + 20, 1e-6);
}

TEST_F(RefLineOps, AFrozenSegmentKeepsAPointTableWithoutNames)
{
    const int link = straightLink(0, 0, 30, 0);
    tRoadLink* lk = linkRec(r, link);
    SegText txt;
    ASSERT_EQ(roadObjToParTxt(r, RoadGetFirstSegment(r, lk->RefLine.ObjId), OT_Segment, txt.p), 0);
    char kind[8];
    // The record holds texts, so the kind has to be written as its number in digits.
    snprintf(kind, sizeof kind, "%d", static_cast<int>(ST_Connect));
    txt.set(0, kind);
    // A named value on the connect segment makes the entry keep a name table, which freezing then
    // has to convert to the layout of a point list.
    txt.set(1, "$C=0");
    const int seg = roadAddObjectParTxtAuto(r, lk->RefLine.ObjId, -1, OT_Segment, txt.p, -1);
    ASSERT_GE(seg, 0);
    lk->RefLine.EndPos[0] = 40;
    lk->RefLine.EndPos[1] = 5;
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES - 1), 0);

    ASSERT_EQ(roadRefLineFreezeConnectSegs(r, lk), 0);
    const tRoadParTxt* names = roadObjEntry(r, seg)->ParTxt;
    ASSERT_NE(names, nullptr);
    // The name table has to match the new kind: it now tells of one point, where the connect
    // segment had none.
    EXPECT_STREQ(names[29].Text, "1");
    ASSERT_NE(names[30].Arr, nullptr);
    // The point's three values were calculated by the freezing, so no names may be attached to
    // them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(names[30].Arr[i], nullptr);
    SegText out;
    ASSERT_EQ(roadObjToParTxt(r, seg, OT_Segment, out.p), 0);
    EXPECT_EQ(out.at(29), "1");
    ASSERT_NE(out.p[30].Arr, nullptr);
    // Written out again, the point is given in plain numbers; a $ would mean that a name had been
    // carried over.
    EXPECT_EQ(std::strchr(out.p[30].Arr[0], '$'), nullptr);
}

} // namespace

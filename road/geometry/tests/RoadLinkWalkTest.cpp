// A walk along a link's s (the pieces and the border record kept from the last point) gives the
// margin edges and the surface points that the point queries give at every s, and a walk along
// its reference line the line's points, normals and directions, bit for bit: on
// the demo roads and on a link with lane-section changes, a roadside lane, a lateral offset,
// free ends and all three height profiles, walked forward with the finish's steps back, through
// every node of every list and next to it, backward, in random order, and beyond the ends; and
// the box walks of the finish give the boxes of those points.
#include "road/eval/roadProject.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

const std::string DemoRoads =
    std::filesystem::path(KS_TEST_DATA_DIR "/../../../../examples/demo/Data/Road")
        .lexically_normal();

bool sameBits(const double* a, const double* b, int n)
{
    return std::memcmp(a, b, sizeof(double) * size_t(n)) == 0;
}

/* Both margin edges and the surface points on them at s: from the point queries, or from a
 * walk's sweep form together with the edges' slopes from the border values with a walk of its
 * own. */
struct Sample {
    int edgeRc, pointRc;
    double t[2], slope[2], xyz[2][3];
};

Sample points(const tRoadLink* link, double s)
{
    Sample r{};
    r.edgeRc = roadLinkGetMarginEdgesT(link, s, &r.t[0], &r.slope[0], &r.t[1], &r.slope[1]);
    r.pointRc = roadLinkCalcXYZAtS(link, s, 2, r.t, r.xyz);
    return r;
}

Sample walked(const tRoadLink* link, double s, tRoadLinkWalk* walk, tRoadLinkWalk* slopeWalk)
{
    Sample r{};
    r.pointRc = roadLinkMarginPointsAt(link, s, r.t, r.xyz, walk);
    const int lines[2] = {ROAD_BORDER_MARGIN_LEFT, ROAD_BORDER_MARGIN_RIGHT};
    double t[2];
    r.edgeRc = roadLinkBorderValues(link, s, 2, lines, t, r.slope, slopeWalk) == 0 ? 0 : -1;
    return r;
}

/* Walks the s values in their order and compares every sample with the point queries'. The
 * number of samples whose points evaluated. */
int walkEqualsPoints(const tRoadLink* link, const std::vector<double>& ss)
{
    tRoadLinkWalk walk{}, slopeWalk{};
    int evaluated = 0;
    for (double s : ss) {
        const Sample want = points(link, s);
        const Sample got = walked(link, s, &walk, &slopeWalk);
        EXPECT_EQ(got.edgeRc, want.edgeRc) << "s " << s;
        EXPECT_TRUE(sameBits(got.t, want.t, 2)) << "s " << s << " t " << got.t[0] << " "
                                                << want.t[0] << " " << got.t[1] << " "
                                                << want.t[1];
        EXPECT_TRUE(sameBits(got.slope, want.slope, 2)) << "s " << s;
        EXPECT_EQ(got.pointRc, want.pointRc) << "s " << s;
        if (want.pointRc == 0) {
            EXPECT_TRUE(sameBits(got.xyz[0], want.xyz[0], 6)) << "s " << s;
            evaluated++;
        }
        if (::testing::Test::HasFailure())
            return evaluated;
    }
    return evaluated;
}

/* The reference line's point, normal and direction at (s, t) with and without a walk. */
struct LineSample {
    int rc;
    double xyz[3], normal[3], dir[3];
};

LineSample linePoint(const tRoadRefLine* rl, double s, double t, tRoadRefLineWalk* walk)
{
    LineSample r{};
    r.rc = roadRefLineCalcXYZ(nullptr, rl, s, t, r.xyz, r.normal, r.dir, walk);
    return r;
}

bool sameLineSample(const LineSample& a, const LineSample& b)
{
    return a.rc == b.rc && (a.rc != 0 || (sameBits(a.xyz, b.xyz, 3) &&
                                          sameBits(a.normal, b.normal, 3) &&
                                          sameBits(a.dir, b.dir, 3)));
}

/* Walks the reference line through the s values in their order; the number that evaluated. */
int lineWalkEqualsPoints(const tRoadLink* link, const std::vector<double>& ss)
{
    tRoadRefLineWalk walk{};
    int evaluated = 0;
    for (double s : ss) {
        const LineSample want = linePoint(&link->RefLine, s, 1.25, nullptr);
        const LineSample got = linePoint(&link->RefLine, s, 1.25, &walk);
        EXPECT_TRUE(sameLineSample(got, want)) << "s " << s << " rc " << got.rc << " " << want.rc;
        if (::testing::Test::HasFailure())
            return evaluated;
        evaluated += want.rc == 0;
    }
    return evaluated;
}

/* The s of every node of the link's lists: line pieces, lane sections and their border records,
 * profile pieces and the ends. */
std::vector<double> nodesOf(const tRoadLink* link)
{
    std::vector<double> s = {0, link->RefLine.Length};
    auto add = [&](const tRoadNodeList& l, double offset) {
        for (int i = 0; i < l.Count; i++)
            s.push_back(offset + l.Items[i]->s);
    };
    add(link->RefLine.Pieces, 0);
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next) {
        add(ls->BorderRecs, ls->s0);
        s.push_back(ls->s0 + ls->Length);
    }
    for (const tRoadZProfile* zp : link->ZProfile)
        if (zp != nullptr)
            add(zp->Pieces, 0);
    return s;
}

/* Every node and the doubles next to it, within and just beyond 1e-9, sorted. */
std::vector<double> aroundNodes(const tRoadLink* link)
{
    std::vector<double> out;
    for (double n : nodesOf(link))
        for (double d : {0.0, 5e-10, 1e-9, 1.5e-9, 2e-9, 1e-6, 0.3})
            for (double v : {n - d, n + d}) {
                out.push_back(v);
                out.push_back(std::nextafter(v, -1e300));
                out.push_back(std::nextafter(v, 1e300));
            }
    out.push_back(-0.0);
    std::sort(out.begin(), out.end());
    return out;
}

/* The finish's sampling: steps of 2 from 0 to the end, stepping back 0.001 every 25 steps. */
std::vector<double> finishSteps(double length)
{
    std::vector<double> out;
    double s = 0, start = 0;
    for (;;) {
        out.push_back(s);
        if (s >= length)
            return out;
        if (s - start > 48) {
            start = s - 0.001;
            s = start;
            continue;
        }
        s = std::min(s + 2, length);
    }
}

/* A box walk's box and the s it closed at, against the same steps taken by hand with the
 * point queries (no walk); for the link's margin points and for its reference line's points.
 * The rules: the finish's, one that closes on any height once past 4 (rise -1), one on a small
 * rise, odd steps, and steps of 3e-10 through the 1e-9 around the ends; from the start, inside,
 * next to the end, within 1e-9 of it (where the search finds the line's last node, which no
 * walk keeps), at it and beyond both ends. */
void checkBoxWalks(const tRoadLink* link)
{
    const double L = link->RefLine.Length;
    auto widen = [](double b[6], const double* q) {
        for (int i = 0; i < 3; ++i) {
            b[i] = std::min(b[i], q[i]);
            b[i + 3] = std::max(b[i + 3], q[i]);
        }
    };
    const tRoadLinkBoxRule rules[] = {{2, 50, 10, 2}, {2, 50, 4, -1}, {1.3, 20, 4, 0.05},
                                      {0.7, 3, 0.5, 0}, {3e-10, 2e-8, 1e-8, 0}};
    for (double start :
         {0.0, 33.3, L - 1, L - 1e-8, L - 2e-9, L - 5e-10, L, L + 5e-10, L + 5, -3.0, -1e-8}) {
        tRoadLinkWalk walk{};
        tRoadRefLineWalk lineWalk{};
        for (const tRoadLinkBoxRule& rule : rules) {
            SCOPED_TRACE(testing::Message() << "start " << start << " step " << rule.Step);
            double want[6] = {1e9, 1e9, 1e9, -1e9, -1e9, -1e9}, got[6];
            std::copy(want, want + 6, got);
            double s = start;
            for (;;) {
                const Sample p = points(link, s);
                if (p.pointRc == 0)
                    for (const auto& q : p.xyz)
                        widen(want, q);
                const double span = s - start;
                if (s >= L || span > rule.MaxSpan ||
                    (want[5] - want[2] > rule.Rise && span > rule.RiseSpan))
                    break;
                s = std::min(s + rule.Step, L);
            }
            const double closed = roadLinkMarginBox(link, start, L, rule, got, &walk);
            EXPECT_TRUE(sameBits(&closed, &s, 1)) << closed << " " << s;
            EXPECT_TRUE(sameBits(got, want, 6));

            /* The reference line's: its points at t 0, closed by span alone. */
            double lineWant[6] = {1e9, 1e9, 1e9, -1e9, -1e9, -1e9}, lineGot[6];
            std::copy(lineWant, lineWant + 6, lineGot);
            s = start;
            for (;;) {
                double xyz[3];
                if (roadRefLineCalcXYZ(nullptr, &link->RefLine, s, 0, xyz, nullptr, nullptr) == 0)
                    widen(lineWant, xyz);
                if (s >= L || s - start > 6 * rule.MaxSpan)
                    break;
                s = std::min(s + 1.5 * rule.Step, L);
            }
            const double lineClosed = roadRefLineBox(nullptr, &link->RefLine, start, L,
                                                     1.5 * rule.Step, 6 * rule.MaxSpan, lineGot,
                                                     &lineWalk);
            EXPECT_TRUE(sameBits(&lineClosed, &s, 1)) << lineClosed << " " << s;
            EXPECT_TRUE(sameBits(lineGot, lineWant, 6));
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

/* All the walks of one link; the number of samples that evaluated. */
int checkLink(const tRoadLink* link, std::mt19937& rng)
{
    checkBoxWalks(link);
    auto both = [&](const std::vector<double>& ss) {
        const int lineEvaluated = lineWalkEqualsPoints(link, ss);
        const int evaluated = walkEqualsPoints(link, ss);
        EXPECT_GE(lineEvaluated, evaluated);
        return evaluated;
    };
    int evaluated = both(finishSteps(link->RefLine.Length));
    std::vector<double> ss = aroundNodes(link);
    evaluated += both(ss);
    std::reverse(ss.begin(), ss.end());
    evaluated += both(ss);
    std::shuffle(ss.begin(), ss.end(), rng);
    evaluated += both(ss);
    return evaluated;
}

TEST(RoadLinkWalk, EqualsThePointQueriesOnTheDemoRoads)
{
    std::mt19937 rng(7);
    int roads = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DemoRoads)) {
        SCOPED_TRACE(entry.path().filename().string());
        RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), entry.path().c_str()), 0);
        roads++;
        for (int i = 0; i < road->Links.nSlots; i++)
            if (const tRoadLink* link = road->Links.Slots[i]) {
                SCOPED_TRACE(i);
                EXPECT_GT(checkLink(link, rng), 100);
                if (HasFailure())
                    return;
            }
    }
    EXPECT_GE(roads, 8);
}

tRoadNodeParam node(double s, double v, int interp)
{
    return {s, v, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, interp};
}

TEST(RoadLinkWalk, EqualsThePointQueriesThroughSectionsOffsetsAndProfiles)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    /* Two links with free ends; the walk goes from one to the other and back. */
    tRoadLinkParam lp[2] = {linkParam(0, 0, 0, 150, 60), linkParam(0, 100, 90, 40, 200)};
    const int links[2] = {RoadAddLink(r, &lp[0]), RoadAddLink(r, &lp[1])};
    ASSERT_GE(std::min(links[0], links[1]), 0);
    for (int l : links) {
        for (tRoadSegmentParam sp :
             {segParam(ST_Straight, 40), segParam(ST_TurnLeft, 80, 60), segParam(ST_Straight, 30),
              segParam(ST_TurnRight, 50, 45), segParam(ST_Straight, 20)})
            ASSERT_GE(RoadAddSegment(r, refLineId(r, l), &sp, -1, -1, -1), 0);
        for (double s0 : {0.0, 35.5, 90.0, 140.0}) {
            const tRoadLaneSectionParam ls = {s0};
            ASSERT_GE(RoadAddLaneSection(r, l, &ls), 0);
        }
    }
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const tRoadLink* a = linkRec(r, links[0]);
    /* Lanes that widen differently in each section, a roadside lane in the second. */
    double w = 3;
    for (tRoadLaneSection* ls = a->FirstLaneSection; ls != nullptr; ls = ls->Next, w += 0.7) {
        tRoadLaneParam lp = {};
        int side = 0;
        const int lane = ls->Lanes[0][0]->ObjId;
        ASSERT_EQ(RoadGetLane(r, lane, &lp, &side), 0);
        free(lp.Nodes);
        lp.Nodes = nullptr;
        lp.nNodes = 0;
        lp.Width[0] = w;
        lp.Width[1] = w + 1.2;
        ASSERT_EQ(RoadSetLane(r, lane, &lp), 0);
    }
    ASSERT_GE(RoadAddRoadsideLane(r, a->FirstLaneSection->Next->ObjId, 1), 0);
    tRoadNodeParam offset[] = {node(0, 0, NI_Cubic), node(60, 1.5, NI_Cubic),
                               node(120, -0.5, NI_Cubic)};
    tRoadLateralOffsetParam op = {3, offset};
    ASSERT_GE(RoadAddLateralOffset(r, links[0], &op), 0);
    /* Elevation as a spline, slope piecewise linear, camber from a single node on. */
    std::vector<tRoadNodeParam> elev = {node(0, 10, NI_Cubic), node(25, 12, NI_Cubic),
                                        node(70, 9, NI_Cubic), node(120, 15, NI_Cubic)};
    std::vector<tRoadNodeParam> slope = {node(0, 0.02, NI_Linear), node(50, -0.03, NI_Linear),
                                         node(95, 0.01, NI_Linear)};
    std::vector<tRoadNodeParam> camber = {node(30, 0.001, NI_Linear)};
    const std::vector<tRoadNodeParam>* prof[3] = {&elev, &slope, &camber};
    for (int k = 0; k < 3; k++) {
        tRoadZProfileParam p = {int32_t(prof[k]->size()),
                                const_cast<tRoadNodeParam*>(prof[k]->data()), 1, 0};
        ASSERT_EQ(RoadSetZProfile(r, a->ZProfile[k]->ObjId, &p), 0) << k;
    }
    ASSERT_EQ(RoadBuilderFinish(r), 0);

    /* What the fixture must hold to test anything. */
    ASSERT_EQ(a->nLaneSections, 4);
    ASSERT_GT(a->RefLine.Pieces.Count, 4);
    for (const tRoadZProfile* zp : a->ZProfile)
        ASSERT_GE(zp->Pieces.Count, 2);
    ASSERT_GE(a->ZProfile[ROAD_ZP_ELEV]->Pieces.Count, 4);
    const tRoadLink* b = linkRec(r, links[1]);

    /* Each piece's lateral bounds span the margin edges at its two nodes (the last piece takes
     * the bounds of the one before), through the lane sections' changes. */
    for (const tRoadLink* link : {a, b}) {
        const tRoadNodeList& pcs = link->RefLine.Pieces;
        auto edgesAt = [&](int i, double e[2]) {
            double slope;
            roadLinkGetMarginEdgesT(link, pcs.Items[i]->s, &e[0], &slope, &e[1], &slope);
        };
        for (int i = 0; i < pcs.Count; i++) {
            const int j = std::min(i, pcs.Count - 2);
            double e0[2], e1[2];
            edgesAt(j, e0);
            edgesAt(j + 1, e1);
            const auto* pc = reinterpret_cast<const tRoadRefLinePiece*>(pcs.Items[i]);
            EXPECT_EQ(pc->tBound[0], std::min(e0[1], e1[1])) << i;
            EXPECT_EQ(pc->tBound[1], std::max(e0[0], e1[0])) << i;
        }
    }
    std::mt19937 rng(11);
    EXPECT_GT(checkLink(a, rng), 1000);
    EXPECT_GT(checkLink(b, rng), 1000);

    /* Inside the link the walk does keep what it found (the finish's steps read no list). */
    {
        tRoadLinkWalk kept{};
        double t[2], xyz[2][3];
        for (double s = 1; s < 100; s += 2)
            ASSERT_EQ(roadLinkMarginPointsAt(a, s, t, xyz, &kept), 0);
        EXPECT_EQ(kept.Link, a);
        EXPECT_NE(kept.Piece, nullptr);
        EXPECT_NE(kept.Rec, nullptr);
        EXPECT_EQ(kept.ProfKept, 1);
    }

    /* One walk over both links (or both reference lines) in turn starts again on each. */
    tRoadLinkWalk walk{};
    tRoadRefLineWalk lineWalk{};
    for (double s = 0; s < 150; s += 7.3)
        for (const tRoadLink* link : {a, b, a}) {
            const Sample want = points(link, s);
            const Sample got = walked(link, s, &walk, &walk);
            ASSERT_EQ(got.pointRc, want.pointRc) << s;
            EXPECT_TRUE(sameBits(got.t, want.t, 2) && sameBits(got.xyz[0], want.xyz[0], 6)) << s;
            EXPECT_TRUE(sameLineSample(linePoint(&link->RefLine, s, -2, &lineWalk),
                                       linePoint(&link->RefLine, s, -2, nullptr)))
                << s;
            EXPECT_EQ(lineWalk.Line, &link->RefLine);
        }
    EXPECT_NE(lineWalk.Piece, nullptr);
    EXPECT_NE(lineWalk.Elev, nullptr);
}

/* The span a walk keeps a search's answer for: every s in it passes each test, written out here
 * as the searches write it, and the first doubles beyond it fail, so the walk searches again
 * exactly where the search's answer may change; on s, on s + 1e-9 and on s - a base, on either
 * side of a bound, also next to bounds, 0 and far from 0. */
TEST(RoadLinkWalk, ASpanHoldsItsTestsAndEndsWhereOneFails)
{
    constexpr double Eps = 1e-9;
    auto direct = [&](const tRoadWalkTest& t, double base, double s) {
        const double v = t.On == ROAD_WT_S ? s : t.On == ROAD_WT_S_UP ? s + Eps : s - base;
        switch (t.Rel) {
        case ROAD_WT_GE: return v >= t.c;
        case ROAD_WT_LE: return v <= t.c;
        case ROAD_WT_LT: return v < t.c;
        case ROAD_WT_FAR: return std::fabs(v - t.c) > Eps;
        default: return std::fabs(v - t.c) >= Eps;
        }
    };
    int spans = 0;
    for (int on : {ROAD_WT_S, ROAD_WT_S_UP, ROAD_WT_LOCAL})
        for (int rel : {ROAD_WT_GE, ROAD_WT_LE, ROAD_WT_LT, ROAD_WT_FAR, ROAD_WT_FAR_EQ})
            for (double c : {0.0, 1e-9, -1e-9, 2.5, 437.25, 98765.4321})
                for (double base : {0.0, 120.0, 1e-7})
                    for (double d : {-3.0, -1e-9, -1.2e-9, -5e-10, 0.0, 5e-10, 1.3e-9, 1e-9, 0.7}) {
                        const tRoadWalkTest test{on, rel, c};
                        const double s0 = (on == ROAD_WT_LOCAL ? c + base : c) + d;
                        double span[2];
                        const bool holds = roadWalkSpan(&test, 1, base, s0, span);
                        SCOPED_TRACE(testing::Message() << on << " " << rel << " c " << c
                                                        << " base " << base << " s0 " << s0);
                        ASSERT_EQ(holds, direct(test, base, s0));
                        if (!holds)
                            continue;
                        spans++;
                        ASSERT_LE(span[0], s0);
                        ASSERT_GE(span[1], s0);
                        for (double end : {span[0], span[1]}) {
                            if (!std::isfinite(end))
                                continue;
                            EXPECT_TRUE(direct(test, base, end));
                            const double beyond = std::nextafter(end, end == span[0] ? -1e300 : 1e300);
                            EXPECT_FALSE(direct(test, base, beyond)) << "end " << end;
                        }
                    }
    EXPECT_GT(spans, 300);

    /* Two tests: the span is where both hold. */
    const tRoadWalkTest two[] = {{ROAD_WT_S, ROAD_WT_GE, 10}, {ROAD_WT_S, ROAD_WT_LT, 12}};
    double span[2];
    ASSERT_TRUE(roadWalkSpan(two, 2, 0, 11, span));
    EXPECT_EQ(span[0], 10);
    EXPECT_EQ(span[1], std::nextafter(12.0, 0.0));
    EXPECT_FALSE(roadWalkSpan(two, 2, 0, 12, span));
}

} // namespace

/* The kept spans end below a bound by roadNextBelow: it gives std::nextafter's bits toward -inf
 * at both zeros, the subnormals, the ends of the normal range, the largest values and both
 * infinities, and leaves NaN a NaN. */
TEST(RoadLinkWalk, NextBelowIsTheLibrarysNextAfterDown)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0,
                            -0.0,
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            -std::numeric_limits<double>::min(),
                            1.0,
                            -1.0,
                            12.0,
                            657.3399999999999,
                            -1e-9,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            inf,
                            -inf};
    for (const double x : cases) {
        const double want = std::nextafter(x, -inf), got = roadNextBelow(x);
        EXPECT_TRUE(sameBits(&got, &want, 1)) << x;
    }
    EXPECT_TRUE(std::isnan(roadNextBelow(std::numeric_limits<double>::quiet_NaN())));
}

/* The box walks take a piece's cubic as a constant where roadPolyConst finds one: it must give
 * Horner's bits at every finite u of either sign, zeros and the extremes included, and find
 * the constants of straight pieces, constant widths and flat profiles (whose zeros come with
 * either sign), but no cubic that moves or is not finite. */
TEST(RoadLinkWalk, APolynomialIsConstantOnlyWhereHornerGivesItsBitsEverywhere)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double c[4];
        int n;
        bool constant;
    };
    const Case cases[] = {
        {{3.5, 0, 0, 0}, 4, true},        {{-3.5, -0.0, 0, -0.0}, 4, true},
        {{0, 0, 0, 0}, 4, true},          {{-0.0, -0.0, -0.0}, 3, true},
        {{0, -0.0}, 2, true},             {{-0.0, 0}, 2, false},
        {{-0.0, -0.0}, 2, false},         {{0, -0.0, 0, 0}, 4, true},
        {{1, 1e-300, 0, 0}, 4, false},    {{1, 0, 0, 5e-324}, 4, false},
        {{inf, 0, 0, 0}, 4, false},       {{nan, 0, 0, 0}, 4, false},
        {{1, nan, 0, 0}, 4, false},       {{1, 0, inf, 0}, 4, false},
        {{2, 0}, 2, true},                {{-1, -0.0, -0.0}, 3, true}};
    const double us[] = {0.0, -0.0, 1e-300, -1e-300, 5e-324, -5e-324, 0.5, -0.5, 1e-9, -1e-9,
                         657.08, -657.08, 1e300, -1e300, 2.0, -3.0};
    for (const Case& k : cases) {
        double value = 0;
        const bool constant = roadPolyConst(k.c, k.n, &value);
        EXPECT_EQ(constant, k.constant) << k.c[0] << " " << k.c[1] << " n " << k.n;
        if (!constant)
            continue;
        for (const double u : us) {
            const double h = roadPolyHorner(k.c, k.n, u);
            EXPECT_TRUE(sameBits(&h, &value, 1)) << k.c[0] << " u " << u;
        }
    }
}

/* A straight link of constant width: lifted to a constant height (its profiles given as one
 * node each), where the box walks take the line's direction, the widths and the heights as
 * constants; then with an elevation of several pieces under its one border record, where the
 * walks keep the width's and the normal's constants from box to box but not the pieces' height.
 * Both give the boxes of the point queries. */
TEST(RoadLinkWalk, BoxWalksOnAStraightLinkOfConstantWidthEqualThePointQueries)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadLinkParam lp = linkParam(-20, 5, 0, 180, 5);
    const int link = RoadAddLink(r, &lp);
    ASSERT_GE(link, 0);
    tRoadSegmentParam sp = segParam(ST_Straight, 200);
    ASSERT_GE(RoadAddSegment(r, refLineId(r, link), &sp, -1, -1, -1), 0);
    const tRoadLaneSectionParam ls = {0};
    ASSERT_GE(RoadAddLaneSection(r, link, &ls), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const tRoadLink* a = linkRec(r, link);
    const double heights[3] = {7.25, 0.03, -0.002};
    for (int k = 0; k < 3; k++) {
        tRoadNodeParam n = node(50, heights[k], NI_Linear);
        tRoadZProfileParam p = {1, &n, 1, 0};
        ASSERT_EQ(RoadSetZProfile(r, a->ZProfile[k]->ObjId, &p), 0) << k;
    }
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    double z = 0;
    ASSERT_EQ(roadZProfileEval(a->ZProfile[ROAD_ZP_ELEV], 120, &z, nullptr), 0);
    ASSERT_EQ(z, 7.25);
    std::mt19937 rng(3);
    EXPECT_GT(checkLink(a, rng), 100);

    std::vector<tRoadNodeParam> elev = {node(0, 3, NI_Cubic), node(30, 4, NI_Cubic),
                                        node(75, 2.5, NI_Cubic), node(130, 6, NI_Cubic)};
    tRoadZProfileParam p = {int32_t(elev.size()), elev.data(), 1, 0};
    ASSERT_EQ(RoadSetZProfile(r, a->ZProfile[ROAD_ZP_ELEV]->ObjId, &p), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    ASSERT_GE(a->ZProfile[ROAD_ZP_ELEV]->Pieces.Count, 4);
    ASSERT_EQ(a->FirstLaneSection->BorderRecs.Count, 2);   /* one record and the end node */
    EXPECT_GT(checkLink(a, rng), 100);
}

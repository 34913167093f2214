// s/t lookup on a built hairpin: up 100 m, a left half circle of radius 50, down 100 m. A point
// between the legs has one projection on each leg and one on the far side of the circle, which
// the search modes choose between.
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "road/core/roadUpd.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roadtest;

namespace {

// Each test gets its own road holding one link and that link's reference line. SetUp builds the
// hairpin; a test that needs another shape calls build again, which replaces the road and with it
// link, line and L.
class RoadRefLineST : public ::testing::Test {
protected:
    void SetUp() override { build(true); }
    void build(bool hairpin)
    {
        road.reset(RoadNew());
        tRoadLinkParam lp = linkParam(0, 0, 90, 0, 0);
        lp.Junc1 = 5;   // free end
        link = RoadAddLink(r(), &lp);
        ASSERT_GE(link, 0);
        line = refLineId(r(), link);
        // The segments are added in driving order. A straight uses only P[0], its length; the turn
        // takes radius 50 in P[0] and 180 degrees in P[1].
        for (auto [kind, p0, p1] : {std::tuple{ST_Straight, 100.0, 0.0},
                                    std::tuple{ST_TurnLeft, 50.0, 180.0},
                                    std::tuple{ST_Straight, 100.0, 0.0}}) {
            // Without the hairpin the loop ends after the first straight, so the line runs from
            // (0, 0) to (0, 100) and L is 100.
            if (!hairpin && kind == ST_TurnLeft)
                break;
            tRoadSegmentParam sp = {};
            sp.Kind = kind;
            sp.P[0] = p0;
            sp.P[1] = p1;
            ASSERT_GE(RoadAddSegment(r(), line, &sp, -1, -1, -1), 0);
        }
        ASSERT_EQ(RoadBuilderUpdate(r(), 12), 0);
        // The length exists only after the builder update. For the hairpin it is 100 + 157.08 +
        // 100 = 357.08.
        L = linkRec(r(), link)->RefLine.Length;
        ASSERT_NEAR(L, hairpin ? 200 + 50 * M_PI : 100, 1e-6);
    }
    tRoad* r() const { return road.get(); }
    RoadPtr road;
    int link = -1, line = -1;
    double L = 0;
    // About 257.08. It holds for the hairpin only, as the short line ends at s 100.
    const double sDown = 100 + 50 * M_PI;   // start of the down leg
};

TEST_F(RoadRefLineST, ModesChooseAmongTheProjections)
{
    // (50, 30) on the up leg, (sDown + 50, 70) down, and through the circle's centre (-50, 100).
    const double between[2] = {-30, 50};
    // The turn starts at angle 0 as seen from the centre, so arc length is 50 times the angle. The
    // point lies at (20, -50) from the centre and its far projection opposite, at (-20, 50): 1.951
    // rad, hence s = 197.6 and t = 50 + 53.9 = 103.9.
    const double sFar = 100 + 50 * std::atan2(50, -20), tFar = 50 + std::hypot(20, 50);
    struct Case {
        const char* what;
        int mode;
        double search[5];   // direction, side flag, tolerance, start s, target t
        double s, t;
    } const cases[] = {
        {"closest", 0, {}, 50, 30},
        {"forward from 60", 1, {1, 0, 0, 60, 0}, sFar, tFar},
        {"forward from 200", 1, {1, 0, 0, 200, 0}, sDown + 50, 70},
        {"backward from 60", 1, {-1, 0, 0, 60, 0}, 50, 30},
        {"forward from before the line", 1, {1, 0, 0, -20, 0}, 50, 30},
        {"band around 70", 2, {1, 0, 5, 0, 70}, sDown + 50, 70},
        {"band around 30 backward", 2, {-1, 0, 5, L, 30}, 50, 30},
        {"no band: the first projection", 2, {1, 0, 5, 0, 0}, 50, 30},
    };
    // The three candidates are (50, 30), (197.6, 103.9) and (307.1, 70). Forward from 60 has
    // passed the first and from 200 also the second. A band of 70 +- 5 admits the third alone,
    // while 0 +- 5 admits none and falls back to the first one met.
    for (const Case& c : cases) {
        // st[0] carries the same start s as search[3], so a case cannot give the lookup two
        // different starts.
        double st[2] = {c.search[3], 0};
        ASSERT_EQ(RoadGetRefLineST(r(), line, c.mode, c.search, between, st), 0) << c.what;
        EXPECT_NEAR(st[0], c.s, 1e-2) << c.what;   // the pieces approximate the circle
        EXPECT_NEAR(st[1], c.t, 1e-2) << c.what;
    }
    // With the side flag the right-side projection is never in the band, yet it is the first.
    const double right[2] = {20, 50};   // (50, -20) up, (sDown + 50, 120) down
    // Without the flag t = -20 would match the band -25..-15 directly. With it, the same answer
    // has to come from the fallback.
    const double side[5] = {1, 1, 5, 0, -20};
    double st[2] = {0, 0};
    ASSERT_EQ(RoadGetRefLineST(r(), line, 2, side, right, st), 0);
    EXPECT_NEAR(st[0], 50, 1e-6);
    EXPECT_NEAR(st[1], -20, 1e-6);

    const double start[2] = {0, 0};
    // Mode 0 takes no search values, so null is accepted. st still holds 50 and -20 from the
    // lookup before, so the zeros are this call's output.
    ASSERT_EQ(RoadGetRefLineST(r(), line, 0, nullptr, start, st), 0);
    EXPECT_NEAR(st[0], 0, 1e-9);
    EXPECT_NEAR(st[1], 0, 1e-9);
}

TEST_F(RoadRefLineST, NotFoundAndInvalidCalls)
{
    // The foot point would be at s = -50, before the start of the line.
    build(false);   // one straight line: (100, -50) has no foot point on it
    const double nowhere[2] = {100, -50};
    double st[2] = {0, 0};
    int n = r()->nMsgs;
    ASSERT_EQ(RoadGetRefLineST(r(), line, 0, nullptr, nowhere, st), 0);   // s = -1 says it
    EXPECT_EQ(st[0], -1);
    EXPECT_EQ(msgsSince(r(), n),
              std::vector<std::string>{
                  "RoadGetRefLineST() - failed to calculate st for xy 100 -50\n"});
    const double fwd[5] = {1, 0, 0, 0, 0};
    n = r()->nMsgs;
    // The same miss is an error in mode 1, whereas mode 0 returns 0 and leaves it to the caller to
    // check s for -1.
    EXPECT_EQ(RoadGetRefLineST(r(), line, 1, fwd, nowhere, st), -1);
    ASSERT_EQ(r()->nMsgs, n + 1);
    // rfind with position 0 tests for a prefix; the search values that follow in the message are
    // not compared.
    EXPECT_EQ(std::string(r()->Msgs[n].Text).rfind("RoadGetRefLineST() - failed to calculate st "
                                                   "for xy 100 -50 (sStart", 0),
              0u);
    EXPECT_EQ(RoadGetRefLineST(r(), line, 3, fwd, nowhere, st), -1);
    // An id that names no object gives -7; an existing object of the wrong kind gives -1.
    EXPECT_EQ(RoadGetRefLineST(r(), 9999, 0, fwd, nowhere, st), -7);
    EXPECT_EQ(RoadGetRefLineST(r(), link, 0, fwd, nowhere, st), -1);   // not a reference line

    // The s of -1 left by the mode 0 miss would otherwise go in as the start of this lookup.
    st[0] = st[1] = 0;
    n = r()->nMsgs;
    EXPECT_EQ(roadRefLineGetST(r(), line, -1, nowhere, st), -1);
    ASSERT_EQ(r()->nMsgs, n + 1);
    EXPECT_EQ(std::string(r()->Msgs[n].Text).rfind("Getting reference line st - unable to get "
                                                   "st for reference line ", 0),
              0u);
    RoadSetEditMode(r(), 1);
    n = r()->nMsgs;
    EXPECT_EQ(roadRefLineGetST(r(), line, -1, nowhere, st), -1);
    EXPECT_EQ(r()->nMsgs, n);   // quiet while editing
    RoadSetEditMode(r(), 0);

}

// st[0] is input as well as output: from 0 the lookup stops on the up leg at 50, from 297.1 it
// finds the down leg at 307.1.
TEST_F(RoadRefLineST, PlainLookupStartsAtTheGivenS)
{
    const double between[2] = {-30, 50};
    double st[2] = {0, 0};
    ASSERT_EQ(roadRefLineGetST(r(), line, -1, between, st), 0);
    EXPECT_NEAR(st[0], 50, 1e-6);
    st[0] = sDown + 40;
    ASSERT_EQ(roadRefLineGetST(r(), line, -1, between, st), 0);
    EXPECT_NEAR(st[0], sDown + 50, 1e-6);
    EXPECT_NEAR(st[1], 70, 1e-6);
}

// A snapped point moves along the line's direction to the chosen end and keeps its lateral offset:
// (2, 1) becomes (2, 0). Codes 0 and 1 name start and end in mode 1, 2 and 3 in mode 2; with
// neither end near, the start's code is given and dist is counted from the start.
TEST_F(RoadRefLineST, LongRefSnapsToTheEndsAndMovesThePoint)
{
    struct Case {
        const char* what;
        int mode;
        double limit;
        double x, y, s0;    // point, start of the lookup
        double s, dist;
        int code;
        double px, py;   // the point afterwards
    } const cases[] = {
        {"on the start", 1, 5, 0, 0, 0, 0, 0, 0, 0, 0},
        {"near the start, right of it", 1, 5, 2, 1, 0, 0, 0, 0, 2, 0},
        {"near the end", 1, 5, -97, 3, L - 5, L, 0, 1, -97, 0},
        {"near neither", 1, 5, -30, 50, 0, 50, 50, 0, -30, 50},
        {"near both: the nearer, not moved", 1, 340, 2, 40, 0, 0, 0, 0, 2, 40},
        {"link start", 2, 5, 2, 1, 0, 0, 0, 2, 2, 0},
        {"link end", 2, 5, -97, 3, L - 5, L, 0, 3, -97, 0},
        {"link, near neither", 2, 5, -30, 50, 0, 50, 50, 2, -30, 50},
        {"mode 0 snaps within the limit", 0, 5, 2, 3, 0, 0, 0, 0, 2, 0},
        {"mode 0 without limit", 0, 0, 2, 3, 0, 3, 3, 0, 2, 3},
    };
    for (const Case& c : cases) {
        // The end cases start at L - 5 because (-97, 3) also has a foot point on the up leg, at s
        // 3. dist and code begin at -1, a value no case expects, so an output left unwritten
        // shows.
        double xy[2] = {c.x, c.y}, st[2] = {c.s0, 0}, dist = -1;
        int code = -1;
        ASSERT_EQ(RoadGetRefLineSTLongRef(r(), line, -1, c.mode, c.limit, xy, st, &dist, &code),
                  0)
            << c.what;
        EXPECT_NEAR(st[0], c.s, 1e-6) << c.what;
        EXPECT_NEAR(dist, c.dist, 1e-6) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_NEAR(xy[0], c.px, 1e-6) << c.what;
        EXPECT_NEAR(xy[1], c.py, 1e-6) << c.what;
    }
    double xy[2] = {0, 10}, st[2] = {0, 0}, dist;
    int code;
    const int n = r()->nMsgs;
    // The refused call must leave xy at (0, 10), since the next one measures its distance of 10
    // from there.
    EXPECT_EQ(RoadGetRefLineSTLongRef(r(), line, -1, 3, 5, xy, st, &dist, &code), -1);
    EXPECT_EQ(msgsSince(r(), n), std::vector<std::string>{"Getting reference line st - invalid "
                                                          "limit value for longitudinal "
                                                          "reference"});
    // Without the code output the mode is 0.
    EXPECT_EQ(RoadGetRefLineSTLongRef(r(), line, -1, 3, 0, xy, st, &dist, nullptr), 0);
    EXPECT_NEAR(dist, 10, 1e-6);
    EXPECT_EQ(RoadGetRefLineSTLongRef(r(), 9999, -1, 1, 5, xy, st, &dist, &code), -7);
}

} // namespace

/* The course lookups against the oracle's fixture (driver/tests/oracle_course.py): position,
 * normal, curvature, angle and s beside the course on a hand-made spline record, the 3-D
 * corrections, the position prediction and the cut point; then the reports and edge cases. */
#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<double>;

// Rows with the same key keep their order in the file, because a multimap inserts equal keys
// behind those already there. The knots rely on it: SetUp numbers the cubics by that order. A file
// that can't be opened gives an empty map, which the knot count in SetUp then turns into a
// failure.
std::multimap<std::string, Row> readLookupOracle()
{
    std::ifstream f(std::string(KS_DRIVER_DATA_DIR) + "/course_oracle.txt");
    std::multimap<std::string, Row> rows;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        Row r;
        double v;
        // Reading ends at the first token that isn't a number, so a row is as long as its leading
        // run of numbers.
        while (ls >> v)
            r.push_back(v);
        rows.emplace(key, r);
    }
    return rows;
}

// The tolerance is relative for values above 1 and absolute below: a wanted 200 may be off by
// 2e-7, a wanted 0.01 by 1e-9.
void expectRel(double got, double want, const std::string& what)
{
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

// The block comes from the driver's own allocator, 4 bytes per value, because the arrays become
// part of the instance's record and are released with a size of n * 4 again. The caller hands the
// pointer on to the record and doesn't free it itself.
float* floats(const std::vector<double>& v)
{
    auto* p = static_cast<float*>(ZORDrv_malloc((int)v.size() * 4));
    for (size_t i = 0; i < v.size(); ++i)
        p[i] = (float)v[i];
    return p;
}

/* An instance holding the fixture's spline record as its current course. */
struct OracleCourse : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    std::multimap<std::string, Row> rows = readLookupOracle();

    void SetUp() override
    {
        d = ZORDrv_New();
        std::vector<Row> knots;
        for (auto [it, end] = rows.equal_range("knot"); it != end; ++it)
            knots.push_back(it->second);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built course.
        ASSERT_EQ(knots.size(), 6u);
        const int n = (int)knots.size();
        tZORDrvSDC& c = d->SDC;
        c.n = n;
        std::vector<double> s, w(n, 0.01), wd(n, 2.0);
        for (const Row& k : knots)
            s.push_back(k[0]);
        c.s = floats(s);
        // Both coordinates of the raw road points are filled with s, so point 2 is (20, 20). The
        // course itself lies on the splines set below; the test of the full point record uses the
        // difference to tell the road point from the course point.
        c.x = floats(s);
        c.y = floats(s);
        c.Weight = floats(w);
        c.WidthLeft = floats(wd);
        c.WidthRight = floats(wd);
        // ZORDrv_SDCInit isn't called here, so the limits it would leave have to be set by hand.
        // The end reports and the clamping of s depend on sMax.
        c.sStart = s.front();
        c.sMax = s.back();
        d->SplX = ZORDrv_SplineAlloc(n);
        d->SplY = ZORDrv_SplineAlloc(n);
        for (int i = 0; i < n; ++i) {
            // A knot row holds s, then a, b, c, d of the x cubic and the same four of the y cubic.
            // The b values are the slopes at the knot, from which the normal is formed.
            const Row& k = knots[i];
            d->SplX->a[i] = (float)k[1]; d->SplX->b[i] = (float)k[2]; d->SplX->c[i] = (float)k[3]; d->SplX->d[i] = (float)k[4];
            d->SplY->a[i] = (float)k[5]; d->SplY->b[i] = (float)k[6]; d->SplY->c[i] = (float)k[7]; d->SplY->d[i] = (float)k[8];
        }
    }
    // Tests that take a spline pointer or the point count out of the instance must put it back
    // before this runs, or the instance no longer holds everything that SetUp gave it.
    void TearDown() override { ZORDrv_Finish(d); }

    // The old pointers are overwritten without being freed, so the profile has to be empty, or its
    // arrays released, before the call. s and v must have the same length, since n is taken from s
    // alone.
    void setProfile(tZORDrvSList& l, const std::vector<double>& s, const std::vector<double>& v)
    {
        l.n = (int)s.size();
        l.s = floats(s);
        l.v = floats(v);
    }
};

// Each pos row gives s, six lane and offset settings, the expected point and normal, and the
// interval index that must come back in the hint. The settings are written to the instance before
// the lookup because the position is shifted by them.
TEST_F(OracleCourse, PositionNormalCurvatureAngleAndS)
{
    int nPos = 0;
    for (auto [it, end] = rows.equal_range("pos"); it != end; ++it, ++nPos) {
        const Row& r = it->second;
        d->LaneWidth = r[1];
        d->nLaneShift = (int)r[2];
        d->LatShift = r[3];
        d->LatShiftSide = (int)r[4];
        d->OvtState = (int)r[5];
        d->SDCOffset = r[6];
        int hint = 3;   /* a wrong guess: the search must still find the interval */
        double x, y, nx, ny;
        EXPECT_EQ(ZORDrv_SDCGetPos(d, r[0], &hint, &x, &y, &nx, &ny, 1), 0);
        const std::string what = "pos s=" + std::to_string(r[0]) + " ovt=" + std::to_string((int)r[5]);
        expectRel(x, r[7], what + " x");
        expectRel(y, r[8], what + " y");
        expectRel(nx, r[9], what + " nx");
        expectRel(ny, r[10], what + " ny");
        EXPECT_EQ(hint, (int)r[11]) << what;
    }
    // Without the count, a fixture that had lost its pos rows would pass, as the loop would simply
    // not run.
    EXPECT_EQ(nPos, 15);
    // The settings of the last pos row would otherwise still be in the instance and shift the
    // lookups that follow.
    d->LaneWidth = d->LatShift = d->SDCOffset = 0;
    d->OvtState = d->nLaneShift = d->LatShiftSide = 0;
    for (auto [it, end] = rows.equal_range("curv"); it != end; ++it) {
        int hint = 0;
        expectRel(ZORDrv_SDCGetCurv(d, &hint, it->second[0], 1), it->second[1], "curv");
    }
    for (auto [it, end] = rows.equal_range("ang"); it != end; ++it)
        expectRel(ZORDrv_SDCGetAng(d, it->second[0], (int)it->second[1], 1), it->second[2], "ang");
    // A gets row holds the point to project, then s, the position and the interval index where the
    // projection starts, then the expected s, ds and t.
    for (auto [it, end] = rows.equal_range("gets"); it != end; ++it) {
        const Row& r = it->second;
        double s, ds, t;
        ZORDrv_SDCGetS(d, r[0], r[1], r[2], r[3], r[4], (int)r[5], &s, &ds, &t, 1);
        expectRel(s, r[6], "gets s");
        expectRel(ds, r[7], "gets ds");
        expectRel(t, r[8], "gets t");
    }
    EXPECT_TRUE(log.lines().empty());
}

// Two height profiles share the same 201 values of s: a steady climb of 5 %, 10 m high at s = 200,
// and a parabola with its top at s = 100. The parabola is 25 m lower at both ends and has a second
// derivative of -2/400 = -0.005 1/m, that is a crest radius of 200 m.
TEST_F(OracleCourse, ThreeDimensionalCorrections)
{
    std::vector<double> s, grade, crest;
    for (int k = 0; k <= 200; ++k) {
        s.push_back(k);
        grade.push_back(0.05 * k);
        crest.push_back(-(k - 100.0) * (k - 100.0) / 400);
    }
    d->VhclLength = 1.5;   /* below 2 m counts as 2 m */
    setProfile(d->SDC.ZPos, s, grade);
    for (auto [it, end] = rows.equal_range("slope"); it != end; ++it) {
        const Row& r = it->second;
        int hint = 0;
        double a = r[2];
        ZORDrv_SlopeCorr(d, r[0], r[1], &hint, &a);
        expectRel(a, r[3], "slope a=" + std::to_string(r[2]));
    }
    // Only the heights are exchanged; s and n stay valid because both profiles have 201 values.
    // The size passed must be that of the allocation, here 201 * 4 = 804 bytes.
    ZORDrv_free(d->SDC.ZPos.n * 4, d->SDC.ZPos.v);
    d->SDC.ZPos.v = floats(crest);
    for (auto [it, end] = rows.equal_range("crest"); it != end; ++it) {
        const Row& r = it->second;
        d->Long.Road3DRedCoef = r[3];
        int hint = 0;
        // ay and v go in as the unlimited values and are overwritten with the limited ones, so
        // they are loaded anew for each row.
        double ay = r[1], v = r[2];
        ZORDrv_SDCCrestLimit(d, r[0], &hint, &ay, &v);
        expectRel(v, r[5], "crest v=" + std::to_string(r[2]));
        expectRel(ay, r[4], "crest ay");
    }
    // The crest rows leave their coefficient behind; the slope rows on the same profile expect 0.
    d->Long.Road3DRedCoef = 0;
    for (auto [it, end] = rows.equal_range("slopecrest"); it != end; ++it) {
        const Row& r = it->second;
        int hint = 0;
        double a = r[2];
        ZORDrv_SlopeCorr(d, r[0], r[1], &hint, &a);
        expectRel(a, r[3], "slope on the crest");
    }

    for (auto [it, end] = rows.equal_range("latinc"); it != end; ++it) {
        const Row& r = it->second;
        ZORDrv_RoadFree(d);   /* a fresh profile per case */
        // Both ends carry the same value, so the inclination at s = 500 is r[0] itself, whatever
        // the interpolation does. The profile stores the tangent, not the angle.
        setProfile(d->SDC.LatInc, {0.0, 1000.0}, {r[0], r[0]});
        log.clear();
        d->ErrState = 0;
        const double got = ZORDrv_SDCGetLatInc(d, 500, r[1], r[2]);
        expectRel(got, r[3], "latinc tan=" + std::to_string(r[0]));
        expectRel(ZORDrv_SDCGetLatIncAng(d, 500), r[5], "latinc angle");
        // The tangent 0.5 is atan(0.5) = 26.565 degrees, the angle in the message. The text is
        // compared up to the acceleration value, which isn't pinned here.
        if (r[0] == 0.5) {
            ASSERT_EQ(log.lines().size(), 3u);
            EXPECT_EQ(log.lines()[0].level, 200);
            EXPECT_EQ(log.lines()[0].text.rfind("LatInc too big (t=0.000, s=500.000m, LatInc=26.565deg, ay_LatInc=", 0), 0u);
            EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Lateral acceleration is set to zero -> vehicle may stop here."}));
            EXPECT_EQ(log.lines()[2], (DrvLogLine{10, "Function: ZORDrv_SDCGetLatInc"}));
            EXPECT_EQ(d->ErrState, 200);
        } else {
            EXPECT_TRUE(log.lines().empty());
            /* the level-road equivalent maps the inclined value back */
            expectRel(ZORDrv_SDCLatIncFlat(d, 500, r[1], got), r[4], "latinc flat");
        }
    }
}

TEST_F(OracleCourse, PredictionAndCutPoint)
{
    for (auto [it, end] = rows.equal_range("predict"); it != end; ++it) {
        const Row& r = it->second;
        d->vx_l = r[1]; d->vy_l = r[2]; d->axVehicle = r[3]; d->ayVehicle = r[4]; d->vAbs = r[5];
        d->xVhcl = r[6]; d->yVhcl = r[7];
        // The yaw angle enters as its cosine and sine, so both have to be set from the same r[8].
        d->cosYaw = std::cos(r[8]);
        d->sinYaw = std::sin(r[8]);
        double x, y;
        ZORDrv_PredictPos(d, r[0], &x, &y);
        expectRel(x, r[9], "predict x");
        expectRel(y, r[10], "predict y");
    }
    for (auto [it, end] = rows.equal_range("cut"); it != end; ++it) {
        const Row& r = it->second;
        // A cut row lists two segments as x, y pairs, while the function takes separate x and y
        // arrays: the first runs from (r0, r1) to (r2, r3), the second from (r4, r5) to (r6, r7).
        const float ax[] = {(float)r[0], (float)r[2]}, ay[] = {(float)r[1], (float)r[3]};
        const float bx[] = {(float)r[4], (float)r[6]}, by[] = {(float)r[5], (float)r[7]};
        double cx, cy;
        int g, e;
        EXPECT_EQ(ZORDrv_GetCutPoint(d, ax, ay, bx, by, 0, 0, &cx, &cy, &g, &e), 0);
        expectRel(cx, r[8], "cut x");
        expectRel(cy, r[9], "cut y");
        EXPECT_EQ(g, (int)r[10]);
        EXPECT_EQ(e, (int)r[11]);
    }
    // The one array serves as x and y of both segments, so all four points are (1, 1) and no
    // direction exists. The call returns 1 instead of 0. That its report is the first line in the
    // log also shows that the rows above logged nothing.
    const float p[] = {1, 1};
    double cx, cy;
    int g, e;
    EXPECT_EQ(ZORDrv_GetCutPoint(d, p, p, p, p, 0, 0, &cx, &cy, &g, &e), 1);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{400, "Identical points."}));
    EXPECT_EQ(d->ErrState, 400);
}

/* The three curvatures of one call are the single look-ups' in their order, bit for bit, with
 * the same hints written: searched and computed intervals, wrong and right hints, s before the
 * start and beyond the end, no splines, an empty course and the host's road. */
TEST_F(OracleCourse, ThreeCurvaturesAreTheSingleLookups)
{
    // The list is static because the callback is a plain function pointer, and a lambda converts
    // to one only if it captures nothing. It outlives each comparison and is therefore cleared
    // before every use.
    static std::vector<double> asked;
    d->CbRoadEval = [](void*, tZORDrvCbReq* r) {
        asked.push_back(r->s);
        r->Curv = r->s / 100;
        return 0;
    };
    const struct {
        double s[3];
        int hints[3];
    } cases[] = {{{5, 25, 45}, {0, 0, 0}}, {{44, 48, 49}, {4, 4, 4}}, {{-3, 30, 59.5}, {5, 1, -2}},
                 {{55, 60, 61}, {3, 9, 0}}};
    auto expectSame = [&](const char* what) {
        for (const auto& c : cases) {
            int one[3], three[3];
            double want[3], got[3];
            // Each way of asking gets its own copy of the hints, since the lookups write the
            // interval they found back into them.
            std::copy(c.hints, c.hints + 3, one);
            std::copy(c.hints, c.hints + 3, three);
            asked.clear();
            for (int j = 0; j < 3; j++)
                want[j] = ZORDrv_SDCGetCurv(d, &one[j], c.s[j], 1);
            const std::vector<double> askedOne = asked;
            asked.clear();
            ZORDrv_SDCGetCurv3(d, three, c.s, got, 1);
            for (int j = 0; j < 3; j++) {
                // The bits are compared because == would let 0.0 pass for -0.0 and would fail on
                // two equal NaNs.
                EXPECT_EQ(std::bit_cast<uint64_t>(got[j]), std::bit_cast<uint64_t>(want[j])) << what << " s=" << c.s[j];
                EXPECT_EQ(three[j], one[j]) << what << " s=" << c.s[j];
            }
            // On the host's road this checks that the callback was asked for the same s in the
            // same order. In the other modes both lists are expected to match as well.
            EXPECT_EQ(asked, askedOne) << what;
        }
    };
    expectSame("searched");
    d->SDC.Equidist = 1;
    // An InvDs of 0.1 means points 10 m apart. The spacing needn't fit the fixture's knots,
    // because the two ways are compared with each other and not with the oracle.
    d->SDC.InvDs = 0.1f;
    expectSame("computed");
    d->SDC.Equidist = 0;
    // The pointer is kept and put back after the comparison, so that TearDown finds the spline in
    // the instance again.
    tZORDrvSpline* keep = d->SplY;
    d->SplY = nullptr;
    expectSame("no splines");
    d->SplY = keep;
    d->Lad.ControlMode = 2;
    expectSame("host");
    d->Lad.ControlMode = 0;
    const int n = d->SDC.n;
    d->SDC.n = 0;
    expectSame("empty");
    d->SDC.n = n;
}

TEST_F(OracleCourse, EndAndBeginOfTheRoad)
{
    d->IdentifyEndofCourse = 1;
    d->Time = 2;
    int hint = 0;
    double x, y, nx, ny;
    // The course ends at s = 60. Ten metres beyond it the position still follows the last cubic,
    // while the curvature asked for below is exactly 0.
    ZORDrv_SDCGetPos(d, 70, &hint, &x, &y, &nx, &ny, 1);
    EXPECT_EQ(hint, 5);   /* the last cubic continues */
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{102, "End of road identified (s=70.000m, roadlen=60.000m)"}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "\tsimulation time = 2.000 s"}));
    EXPECT_EQ(log.lines()[2], (DrvLogLine{10, "Function: ZORDrv_SDCGetPos"}));
    EXPECT_EQ(d->ErrState, 102);
    EXPECT_EQ(ZORDrv_SDCGetCurv(d, &hint, 70, 1), 0.0);

    /* s clamped to the end, reported once while the end stands */
    log.clear();
    d->ErrState = 0;
    for (int k = 0; k < 2; ++k) {
        double s, ds, t;
        // The point (200, 100) projects beyond the end. The returned s is cut to 60, but ds keeps
        // the full distance, so 55 + ds exceeds 60. ErrState isn't cleared between the two rounds,
        // and the second one adds no lines.
        ZORDrv_SDCGetS(d, 200, 100, 55, x, y, 4, &s, &ds, &t, 1);
        EXPECT_EQ(s, 60.0);
        EXPECT_GT(55 + ds, 60.0);
    }
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text.rfind("End of road identified (t=2.000, s=", 0), 0u);
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_SDCGetS"}));

    /* driving backwards before the start: reported whatever IdentifyEndofCourse says; in lap
     * driving only before the first lap begin */
    struct { int lap; double sLapBeginFirst; bool reported; } cases[] = {{0, 0, true}, {1, -20, false}, {1, 0, true}, {2, 0, false}};
    // The lookup is at s = -3. In lap mode 1 it is compared with the first lap begin: -3 lies
    // behind -20, so nothing is reported, but before 0, so the report comes. Mode 2 stays silent
    // even with a lap begin of 0.
    for (const auto& k : cases) {
        d->IdentifyEndofCourse = 0;
        d->MoveDir = -1;
        d->vAbs = 1;
        d->LapDriving = k.lap;
        d->SDC.sLapBeginFirst = k.sLapBeginFirst;
        log.clear();
        ZORDrv_SDCGetPos(d, -3, &hint, &x, &y, &nx, &ny, 1);
        EXPECT_EQ(!log.lines().empty(), k.reported) << "lap " << k.lap;
        if (k.reported) {
            EXPECT_EQ(log.lines()[0].text,
                      "Begin of road identified (s=-3.000m, roadstart=0.000m (for lap driving: 0.000m))");
        }
    }
}

/* The projection from a position's normal is the full one to the bit: along the course, before
 * and beyond its ends (the end clamp and its one report included), on every interval from any
 * hint, with a lane offset, on a course that turns against the y axis (negative slopes) and
 * without splines (zero normals of either sign). */
TEST_F(OracleCourse, ProjectionAtAPositionIsTheFullOne)
{
    d->IdentifyEndofCourse = 1;
    d->Time = 2;
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    auto compare = [&](const char* what) {
        for (double offs : {0.0, 0.7})
            for (double s0 : {-4.0, 0.0, 3.3, 17.0, 29.9, 44.4, 59.0, 60.0, 66.0})
                for (int hint0 : {0, 2, 5, 9}) {
                    d->SDCOffset = offs;
                    int hint = hint0;
                    double x, y, nx, ny;
                    d->ErrState = 0;
                    ZORDrv_SDCGetPos(d, s0, &hint, &x, &y, &nx, &ny, 0);
                    // The position lookup may itself have reported the end. Its error state is
                    // kept and restored before each projection, so that both start alike and the
                    // second doesn't inherit what the first one set.
                    const int err = d->ErrState;
                    // The three points are one near the course, one far off to the other side, and
                    // the position itself, where the offset to project is zero.
                    for (const auto& p : {std::pair{x + 3, y - 2}, std::pair{x - 40, y + 25}, std::pair{x, y}}) {
                        double s1, ds1, t1, s2, ds2, t2;
                        d->ErrState = err;
                        const size_t nLog = log.lines().size();
                        ZORDrv_SDCGetS(d, p.first, p.second, s0, x, y, hint, &s1, &ds1, &t1, 0);
                        const int err1 = d->ErrState;
                        const size_t log1 = log.lines().size();
                        d->ErrState = err;
                        ZORDrv_SDCGetSAtPos(d, p.first, p.second, s0, x, y, nx, ny, &s2, &ds2, &t2);
                        SCOPED_TRACE(testing::Message() << what << " offs " << offs << " s0 " << s0 << " hint "
                                                        << hint0 << " P " << p.first << "," << p.second);
                        EXPECT_TRUE(same(s1, s2)) << s1 << " " << s2;
                        EXPECT_TRUE(same(ds1, ds2)) << ds1 << " " << ds2;
                        EXPECT_TRUE(same(t1, t2)) << t1 << " " << t2;
                        EXPECT_EQ(err1, d->ErrState);
                        // Both sides are the number of lines one call added: the first from nLog
                        // to log1, the second from log1 to the present end.
                        EXPECT_EQ(log1 - nLog, log.lines().size() - log1);
                    }
                }
    };
    compare("course");
    for (int i = 0; i < d->SplX->n; ++i) {
        // The a values stay, so each cubic still starts at its old knot but leaves it in the
        // opposite direction. The pieces no longer need to meet, which doesn't matter as the two
        // projections are only compared with each other.
        d->SplY->b[i] = -d->SplY->b[i];
        d->SplY->c[i] = -d->SplY->c[i];
        d->SplY->d[i] = -d->SplY->d[i];
        d->SplX->b[i] = -d->SplX->b[i];
    }
    compare("turned course");
    tZORDrvSpline* keep = d->SplX;
    d->SplX = nullptr;
    compare("no splines");
    d->SplX = keep;
    d->SDCOffset = 0;
}

TEST_F(OracleCourse, PositionWithTangentIsPositionThenTangent)
{
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    auto compare = [&](const char* what) {
        // Mode 1 has no course source and mode 0 is the spline course; the combined call has to
        // agree with the separate ones in both.
        for (int mode : {0, 1})
            for (double s0 : {-4.0, 0.0, 3.3, 17.0, 29.9, 44.4, 59.0, 60.0, 66.0})
                for (int hint0 : {0, 2, 5, 9}) {
                    d->Lad.ControlMode = mode;
                    d->SDCOffset = 0.7;
                    int h1 = hint0, h2 = hint0;
                    double x1, y1, nx1, ny1, dx1, dy1, x2, y2, nx2, ny2, dx2, dy2;
                    ZORDrv_SDCGetPos(d, s0, &h1, &x1, &y1, &nx1, &ny1, 0);
                    // The tangent is asked for with h1 as the position lookup left it, not with
                    // hint0, so it belongs to the interval that was found.
                    ZORDrv_SDCGetTangent(d, s0, h1, 0, &dx1, &dy1);
                    ZORDrv_SDCGetPosTangent(d, s0, &h2, &x2, &y2, &nx2, &ny2, 0, &dx2, &dy2);
                    SCOPED_TRACE(testing::Message() << what << " mode " << mode << " s0 " << s0 << " hint " << hint0);
                    EXPECT_EQ(h1, h2);
                    for (auto [a, b] : {std::pair{x1, x2}, {y1, y2}, {nx1, nx2}, {ny1, ny2}, {dx1, dx2}, {dy1, dy2}})
                        EXPECT_TRUE(same(a, b)) << a << " " << b;
                }
    };
    compare("course");
    tZORDrvSpline* keep = d->SplY;
    d->SplY = nullptr;
    compare("no splines");
    d->SplY = keep;
    d->Lad.ControlMode = 0;
    d->SDCOffset = 0;
}

TEST_F(OracleCourse, ControlModesAndLaneShiftWrites)
{
    int hint = 4;
    // x and y start at 1 and the hint at 4, so that the zeros expected below prove that the call
    // wrote them.
    double x = 1, y = 1, nx, ny;
    /* no course source: an internal error, the origin, and the normal of the first cubic */
    d->Lad.ControlMode = 1;
    d->ErrState = 0;
    ZORDrv_SDCGetPos(d, 30, &hint, &x, &y, &nx, &ny, 1);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{400, "Lateral acceleration controlled, program bug"}));
    // This report has level 400 like others, yet it leaves the error state untouched.
    EXPECT_EQ(d->ErrState, 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(hint, 0);
    const double L = std::hypot((double)d->SplX->b[0], (double)d->SplY->b[0]);
    // The normal is the tangent turned left by 90 degrees, (-dy, dx) / L. It is taken at the start
    // of the first cubic, where the slopes are the b values, although s = 30 was asked for.
    EXPECT_NEAR(nx, -d->SplY->b[0] / L, 1e-12);
    /* ... without splines a zero normal */
    tZORDrvSpline* keep = d->SplX;
    d->SplX = nullptr;
    ZORDrv_SDCGetPos(d, 30, &hint, &x, &y, &nx, &ny, 1);
    EXPECT_EQ(nx, 0);
    EXPECT_EQ(ny, 0);
    d->SplX = keep;

    /* the host's road */
    d->Lad.ControlMode = 2;
    d->sRoad = 10;
    d->IdentifyEndofCourse = 1;
    // The tangent (0, 3) isn't of unit length on purpose: the lookup must divide by 3 to get nx =
    // -1, and the angle is atan2(3, 0) = pi / 2. A return value of 1, given here beyond s = 100,
    // signals the end of the road.
    d->CbRoadEval = [](void*, tZORDrvCbReq* r) {
        r->x = r->s;
        r->y = 2;
        r->dx = 0;
        r->dy = 3;
        r->Curv = 0.25;
        return r->s > 100 ? 1 : 0;
    };
    log.clear();
    hint = 3;
    ZORDrv_SDCGetPos(d, 150, &hint, &x, &y, &nx, &ny, 1);
    // sRel is counted from the vehicle's place on the road: 150 - 10 = 140.
    EXPECT_EQ(d->CbReq.sRel, 140);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(nx, -1);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(log.lines()[0], (DrvLogLine{102, "End of road identified (s=150.000m)"}));
    EXPECT_EQ(ZORDrv_SDCGetCurv(d, &hint, 50, 1), 0.25);
    EXPECT_NEAR(ZORDrv_SDCGetAng(d, 50, 0, 1), M_PI / 2, 1e-15);

    /* every position lookup writes the lane-shift results */
    d->Lad.ControlMode = 0;
    d->IdentifyEndofCourse = 0;
    d->LaneWidth = 3;
    d->LatShift = 1;
    d->LatShiftSide = 1;
    // The target is lane width times side, 3 * 1 = 3. LatShift and LatShiftTrg aren't reset
    // between the rows, so each row starts from what the one before left, and the order of the
    // rows matters.
    struct { int ovt; double shift, trg, lanes; } cases[] = {{12, 3, 3, 0}, {2, 0, 3, 3}, {5, 0, 3, 3}, {4, 0, 3, 0}};
    for (const auto& k : cases) {
        d->OvtState = k.ovt;
        ZORDrv_SDCGetPos(d, 30, &hint, &x, &y, &nx, &ny, 1);
        EXPECT_EQ(d->LatShift, k.shift) << k.ovt;
        EXPECT_EQ(d->LatShiftTrg, k.trg) << k.ovt;
        EXPECT_EQ(d->LatOffsLanes, k.lanes) << k.ovt;
    }
    /* an offset up to 1 mm leaves the point where it is */
    d->OvtState = 0;
    d->LaneWidth = d->LatShift = 0;
    d->SDCOffset = 0.001;
    double x0, y0;
    ZORDrv_SDCGetPos(d, 30, &hint, &x, &y, &nx, &ny, 1);
    d->SDCOffset = 0;
    ZORDrv_SDCGetPos(d, 30, &hint, &x0, &y0, &nx, &ny, 1);
    // Exact equality is meant: at 0.001 m the offset isn't applied at all, rather than applied and
    // lost in a tolerance.
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
}

TEST_F(OracleCourse, FullPointRecordAndEmptyProfiles)
{
    d->CornerCutCoef = 0.5;
    // The road is 2 + 2 = 4 m wide, and 4 - 3.95 comes out just under 0.05 in double. The floor of
    // 0.05 m is taken instead, which puts the borders at +0.025 and -0.025 m.
    d->VhclWidth = 3.95;   /* free width below 0.05 m: the floor */
    double s, x, y, z, dz, ddz, k, w, lw, rw, lx, ly, cx, cy, rx, ry;
    EXPECT_EQ(ZORDrv_SDCGet(d, 2, &s, &x, &y, &z, &dz, &ddz, &k, &w, &lw, &rw, &lx, &ly, &cx, &cy, &rx, &ry), 0);
    EXPECT_EQ(s, 20);
    // The weight is stored as a float; 0.01f differs from 0.01 by about 2e-10, hence the
    // tolerance.
    EXPECT_NEAR(w, 0.01, 1e-9);
    EXPECT_EQ(lw, 0.5 * 0.05);
    EXPECT_EQ(rw, -0.5 * 0.05);
    EXPECT_EQ(cx, 20);   /* the road point, not the course point */
    int hint = 0;
    double px, py, nx, ny;
    ZORDrv_SDCGetPos(d, 20, &hint, &px, &py, &nx, &ny, 1);
    EXPECT_EQ(x, px);
    EXPECT_EQ(k, ZORDrv_SDCGetCurv(d, &hint, 20, 1));
    // The border points start from the road point and go along the course normal by the signed
    // widths. rw is negative, so the same formula leads to the right side.
    EXPECT_NEAR(lx, cx + lw * nx, 1e-12);
    EXPECT_NEAR(ry, cy + rw * ny, 1e-12);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(ZORDrv_SDCGetNPoints(d), 6);
    // Valid indices run from 0 to 5; an index equal to the number of points is refused with -1.
    EXPECT_EQ(ZORDrv_SDCGet(d, 6, &s, &x, &y, &z, &dz, &ddz, &k, &w, &lw, &rw, &lx, &ly, &cx, &cy, &rx, &ry), -1);

    /* fewer than 5 height points: no slope or crest correction; no inclination profile: a stays */
    setProfile(d->SDC.ZPos, {0, 1, 2, 3}, {0, 1, 2, 3});
    double a = 2, v = 30, ay = 4;
    int zh = 0;
    ZORDrv_SlopeCorr(d, 1.5, 10, &zh, &a);
    ZORDrv_SDCCrestLimit(d, 1.5, &zh, &ay, &v);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(ay, 4);
    EXPECT_EQ(ZORDrv_SDCGetLatInc(d, 10, 1, 3.5), 3.5);
    EXPECT_EQ(ZORDrv_SDCGetLatIncAng(d, 10), 0);
    /* an inclination profile from s = 0 gives its first value before it */
    setProfile(d->SDC.LatInc, {0, 100}, {0.1, 0.2});
    // std::atan of a float is computed in single precision, so the wanted value itself is only
    // good to about 1e-7.
    EXPECT_NEAR(ZORDrv_SDCGetLatIncAng(d, -5), std::atan(0.1f), 1e-7);
}

} // namespace

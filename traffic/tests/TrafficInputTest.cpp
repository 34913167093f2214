/* Traffic input from files and paths with time and speed profile as the test run reads them:
 * the channel file's description, time column, name and channel sharing, interpolation at and
 * beyond its ends, a "vIFF" manoeuvre playing the speed column back; the PathST table's
 * refusals and estimated times. */
#include "traffic/PathST.h"
#include "traffic/TrafficIFF.h"

#include "trafficRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using trftest::LogLines;

class TrafficInputTest : public trftest::TrafficRun {
protected:
    std::string dir;
    void SetUp() override
    {
        TrafficRun::SetUp();
        char tmpl[] = "/tmp/ks_trf_iff_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        TrafficIFF_Delete();
        std::system(("rm -rf " + dir).c_str());
        TrafficRun::TearDown();
    }
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string p = dir + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    /* Reads the file through the module with the time column "t" and no objects. */
    int read(const std::string& path)
    {
        set("Traffic.IFF.FName", path);
        set("Traffic.IFF.Time.Name", "t");
        return TrafficIFF_Init(tr);
    }
};

TEST_F(TrafficInputTest, ChannelFileCases)
{
    struct {
        const char* what;
        const char* text;
        int rv;
        const char* msg;
    } cases[] = {
        {"named description", "#Name t a b\n0 1 2\n0.1 3 4\n", 0, nullptr},
        {"bare description with commas", "#t,a,b\n0 1 2\n0.1 3 4\n", 0, nullptr},
        {"repeated time and a comment line", "#t a\n0 1\n0.1 2\n # note\n0.1 3\n0.2 4\n", 0, nullptr},
        {"time going back", "#t a\n0 1\n0.2 2\n0.1 3\n", -1, "Traffic IFF: time channel must increase monotonous"},
        {"time not from zero", "#t a\n0.5 1\n0.6 2\n", -1, "Traffic IFF: time channel must start with zero"},
        {"one line", "#t a\n0 1\n", -1, "Traffic IFF: to few values"},
        {"no description", "0 1\n0.1 2\n", -1, "Traffic IFF: missing channel description"},
        {"no time column", "#x a\n0 1\n0.1 2\n", -1, "Traffic IFF: failed to find channel with name 't' in list"},
        {"a name of 64 characters", "#t aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n0 1\n0.1 2\n", -1,
         "longer than 63"},
        /* samples that are no number within the bound: refused with the file, line and channel */
        {"a NaN sample", "#t a\n0 1\n0.1 nan\n", -1, "Traffic IFF: file '"},
        {"an infinite sample", "#t a\n0 1\n0.1 -inf\n", -1, "line 3, channel 'a': '-inf' is no number within +-1e+12"},
        {"a huge sample", "#t a\n0 1e300\n0.1 2\n", -1, "line 2, channel 'a': '1e300' is no number within +-1e+12"},
    };
    for (const auto& c : cases) {
        LogLines log;
        EXPECT_EQ(read(file("f.txt", c.text)), c.rv) << c.what;
        if (c.msg) {
            EXPECT_TRUE(log.has(c.msg, 2)) << c.what << ": " << log.text();
        }
        if (c.rv == 0) {
            EXPECT_EQ(TrafficIFF_nChannels(), 1) << c.what;
            EXPECT_GE(TrafficIFF_nSamples(), 3) << c.what;
        } else {
            EXPECT_EQ(TrafficIFF_nChannels(), 0) << c.what;
        }
        TrafficIFF_Delete();
    }
}

TEST_F(TrafficInputTest, ChannelFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const std::string fifo = dir + "/fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {std::string("/dev/zero"), fifo, dir}) {
        LogLines log;
        EXPECT_EQ(read(p), -1) << p;
        EXPECT_TRUE(log.has("Traffic IFF: can't open file '" + p + "': ", 2)) << log.text();
        EXPECT_EQ(TrafficIFF_nChannels(), 0);
        TrafficIFF_Delete();
    }
    /* a name found in the search folders' SimInput is no missing file either */
    ASSERT_EQ(mkdir((dir + "/SimInput").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/SimInput/pipe").c_str(), 0600), 0);
    const char* dirs[] = {dir.c_str(), nullptr};
    InfoSetSearchDirs(dirs);
    LogLines log;
    EXPECT_EQ(read("pipe"), -1);
    InfoSetSearchDirs(nullptr);
    EXPECT_TRUE(log.has("Traffic IFF: can't open file 'pipe': not a regular file", 2)) << log.text();
}

/* A manoeuvre count far beyond the limit is refused before any loop runs over it. */
TEST_F(TrafficInputTest, ManoeuvreCountBeyondTheLimitIsRefusedAtOnce)
{
    car(0, 30, 10, {{"t 10", "v 10"}});
    obj(0, "Man.N", "2000000000");
    set("Traffic.N", "1");
    LogLines log;
    EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
    EXPECT_TRUE(log.has("Traffic object 0: Man.N = 2000000000 exceeds the limit of 10000 manoeuvres", 2)) << log.text();
}

/* A manoeuvre or start position that is not a finite number made the object stand or vanish. */
TEST_F(TrafficInputTest, NonFiniteManoeuvreAndStartValuesAreRefused)
{
    struct {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"Man.0.LongDyn", "v nan", "Traffic object 0: 'LongDyn' of manoever 0: 'nan' is not a finite number"},
        {"Man.0.Limit", "t inf", "Traffic object 0: 'Limit' of manoever 0: 'inf' is not a finite number"},
        {"Man.0.LatDyn", "y 1e999", "Traffic object 0: 'LatDyn' of manoever 0: '1e999' is not a finite number"},
        {"Init.Road", "nan 0", "Traffic object 0: Wrong initial position"},
        {"Init.Road", "30 nan", "Traffic object 0: Wrong initial position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        car(0, 30, 10, {{"t 10", "v 10"}});
        obj(0, c.key, c.value);
        set("Traffic.N", "1");
        LogLines log;
        EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
        EXPECT_TRUE(log.has(c.msg, 2)) << log.text();
        Traffic_Delete();
    }
}

TEST_F(TrafficInputTest, InterpolationAtTheEndsAndBetween)
{
    /* both forms of the description name the same columns */
    std::vector<double> col[2];
    const char* texts[2] = {"#Name a b c\n5 0 7\n6 0.5 8\n", "#a,b,c\n5,0,7\n6;0.5:8\n"};
    for (int k = 0; k < 2; k++) {
        set("Traffic.IFF.FName", file("d.txt", texts[k]));
        set("Traffic.IFF.Time.Name", "b");
        ASSERT_EQ(TrafficIFF_Init(tr), 0) << k;
        const tTrafficIFFChannel* c = TrafficIFF_GetChannel(0);
        col[k].assign(c->Values, c->Values + TrafficIFF_nSamples());
        TrafficIFF_Delete();
    }
    EXPECT_EQ(col[0], col[1]);
    EXPECT_EQ(col[0], (std::vector<double>{0, 0.5, 0.501}));

    /* a first interval of zero length: a time before it takes the first value */
    ASSERT_EQ(read(file("z.txt", "#t v\n0 5\n0 7\n1 9\n")), 0);
    double x = -1;
    EXPECT_EQ(TrafficIFF_Interp(0, -0.5, &x), 0);
    EXPECT_EQ(x, 0);
    EXPECT_TRUE(std::isfinite(x));
    TrafficIFF_Delete();
    ASSERT_EQ(read(file("f.txt", "#t v\n0 5\n1 7\n2 11\n")), 0);
    EXPECT_DOUBLE_EQ(TrafficIFF_EndTime(), 2);
    const tTrafficIFFChannel* t = TrafficIFF_GetChannel(0);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->Values[3], 2.001);   /* the appended sample */
    EXPECT_EQ(TrafficIFF_Interp(0, 1.5, &x), 0);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_EQ(TrafficIFF_Interp(0, 2, &x), 1);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_EQ(TrafficIFF_Interp(0, -0.5, &x), 0);   /* extrapolates the first interval */
    EXPECT_DOUBLE_EQ(x, -0.5);
    x = 42;
    EXPECT_EQ(TrafficIFF_Interp(1, 0.5, &x), -1);
    EXPECT_EQ(TrafficIFF_Interp(-1, 0.5, &x), -1);
    EXPECT_EQ(x, 42);
}

TEST_F(TrafficInputTest, FileNameLongLinesAndSharedChannels)
{
    std::string text = "#t v s\n0 10 30\n";
    std::string longLine = "1 12 40";
    longLine.append(30000, ' ');   /* beyond the default line buffer */
    text += longLine + "\n2 12 64\n";
    const std::string path = file("run.csv", text);
    set("Traffic.IFF.FName", path + " ASCII");   /* a short last word without '.' is cut */
    set("Traffic.IFF.Time.Name", "t");
    car(0, 30, 0, {{"t 10", "vIFF 0 1 0"}});
    obj(0, "IFF.Vel.Name", "v");
    car(1, 60, 0, {{"t 10", "v 0"}});
    obj(1, "IFF.Vel.Name", "v");
    car(2, 90, 0, {{"t 10", "v 0"}});
    obj(2, "IFF.Vel.Name", "v");
    obj(2, "IFF.Vel.Factor", "3.6");
    obj(2, "IFF.sRoad.Name", "s");
    obj(0, "UpdRate", "1000");
    start(3);
    EXPECT_EQ(TrafficIFF_nChannels(), 4);   /* time, v, v * 3.6, s */
    EXPECT_EQ(m(0).IFF.v, m(1).IFF.v);
    EXPECT_NE(m(0).IFF.v, m(2).IFF.v);
    double x = 0;
    EXPECT_EQ(TrafficIFF_Interp(m(2).IFF.v, 0.5, &x), 0);
    EXPECT_DOUBLE_EQ(x, 11 * 3.6);
    EXPECT_EQ(TrafficIFF_Interp(m(2).IFF.sRoad, 1.5, &x), 0);
    EXPECT_DOUBLE_EQ(x, 52);
    /* "vIFF": the speed column, and the end of the manoeuvre at the file's end */
    run(500);
    EXPECT_NEAR(p(0).PathVel, 11, 0.01);
    run(1600);
    EXPECT_EQ(m(0).ManNo, 1);
    EXPECT_NEAR(o(0).LongVel, 0, 1e-9);   /* list ended: hidden */
}

TEST_F(TrafficInputTest, PathSTTables)
{
    auto init = [&](const std::vector<std::string>& rows, double limit, double ramp, int abs) {
        trftest::setRows(tr, "M.PathST", rows);
        tPathST pst{};
        pst.Abs = abs;
        pst.RampTime = ramp;
        pst.LimitTime = limit;
        tTrafficPathSel sel{};
        sel.PathMode = 2;   /* no route: no route scaling */
        const int rv = PathST_Init(tr, &sel, &pst, "M.");
        const double total = pst.TotalTime;
        const int n = pst.nParts;
        PathST_Delete(&pst);
        return std::tuple{rv, total, n};
    };
    struct {
        const char* what;
        std::vector<std::string> rows;
        double limit, ramp;
        int rv;
        const char* msg;
    } cases[] = {
        {"one row", {"0 0 0 0 0 36"}, 10, 0, -1, nullptr},
        {"standstill first", {"0 0 0 0 0 0", "0 0 0 0 2 0", "10 0 0 0 2 36"}, 10, 0, -1,
         "M.PathST: standstill at same point not possible at first path part or velocity non zero"},
        {"standstill with speed", {"0 0 0 0 0 36", "10 0 0 0 1 36", "10 0 0 0 2 36"}, 10, 0, -1,
         "M.PathST: standstill at same point not possible at first path part or velocity non zero"},
        {"positive first time", {"0 0 0 0 1 36", "10 0 0 0 1 36"}, 10, 0, -1, "M.PathST: time at first point must be zero"},
        {"no time between two points", {"0 0 0 0 0 36", "10 0 0 0 0 36"}, 10, 0, -1,
         "M.PathST: time for point 1 must be above zero"},
        {"limit within the ramp", {"0 0 0 0 0 36", "10 0 0 0 1 36"}, 2, 2, -1, "M.PathST: the limit"},
        {"zero mean speed", {"0 0 0 0 0 0", "10 0 0 0 -1 0"}, 10, 0, -1,
         "M.PathST: time can't be estimated with zero mean velocity"},
        {"estimated time", {"0 0 0 0 0 36", "150 0 0 0 -1 72"}, 10, 0, 0,
         "M.PathST: estimated time for point 1 is 10.00s"},
        {"standstill after a move", {"0 0 0 0 0 36", "10 0 0 0 1 0", "10 0 0 0 2 0"}, 10, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        LogLines log;
        const auto [rv, total, n] = init(c.rows, c.limit, c.ramp, 1);
        EXPECT_EQ(rv, c.rv) << c.what;
        if (c.msg) {
            EXPECT_TRUE(log.has(c.msg)) << c.what << ": " << log.text();
        }
        if (std::string(c.what) == "estimated time") {
            EXPECT_NEAR(total, 10, 1e-9);
            EXPECT_EQ(n, 1);
            EXPECT_TRUE(log.has("M.PathST: estimated time for total minimaveuver is 10.00s"));
        }
    }
}

} // namespace

namespace {

/* A trajectory through the object step: absolute with a ramp from the object onto its first
 * point, then relative from wherever the object stands. */
TEST_F(TrafficInputTest, PathSTDrivesTheObject)
{
    car(0, 30, 10, {{"t 12", "s_abs_PathST 1 2"}, {"t 11", "s_abs_PathST 0"}});
    trftest::setRows(tr, "Traffic.0.Man.0.PathST", {"52.05 0 0 0 0 36", "152.05 0 0 0 10 36"});
    trftest::setRows(tr, "Traffic.0.Man.1.PathST", {"0 0 0 0 0 36", "50 3.5 0 0 10 0"});
    obj(0, "Man.TreatAtEnd", "FreezePos");
    LogLines log;
    start(1);
    ASSERT_EQ(m(0).Man[0].RoadEvalST, 1);
    run(2000);   /* the ramp: from 32.05 at 10 m/s onto the first point */
    EXPECT_NEAR(o(0).sRoad, 52.05, 0.1);
    run(5000);
    EXPECT_NEAR(o(0).sRoad, 102.05, 0.2);
    EXPECT_NEAR(p(0).PathVel, 10, 0.05);
    run(5000);
    EXPECT_NEAR(o(0).sRoad, 152.05, 0.2);
    EXPECT_EQ(m(0).ManIdx, 1);
    run(11000);   /* relative: 50 m on and 3.5 m to the left, to a stop */
    EXPECT_EQ(m(0).ManNo, 2);
    EXPECT_NEAR(o(0).sRoad, 202.05, 0.3);
    EXPECT_NEAR(o(0).tRoad, 3.5, 0.05);
    EXPECT_NEAR(o(0).LongVel, 0, 1e-9);
    EXPECT_FALSE(log.has("failed to", 2)) << log.text();
}

} // namespace

namespace {

/* Free motion: the pose from the file's channels at the object's own time, the speed from the
 * distance moved. */
TEST_F(TrafficInputTest, FreeMotionFollowsItsChannels)
{
    set("Traffic.IFF.FName", file("fm.txt", "#t x y yaw\n0 40 -1.75 0\n1 50 -1.75 0\n2 60 0 0.2\n"));
    set("Traffic.IFF.Time.Name", "t");
    obj(0, "Name", "F");
    obj(0, "ObjectClass", "Car");
    obj(0, "Route", "0 1");
    obj(0, "Init.Road", "40 0");   /* the object frame where the file starts */
    obj(0, "FreeMotion", "1");
    obj(0, "IFF.FM_tx.Name", "x");
    obj(0, "IFF.FM_ty.Name", "y");
    obj(0, "IFF.FM_rz.Name", "yaw");
    start(1);
    ASSERT_EQ(o(0).State, TrfState_FreeMotion);
    run(500);
    EXPECT_NEAR(o(0).t[0], 45, 1e-9);
    EXPECT_NEAR(o(0).t[1], -1.75, 1e-9);
    EXPECT_NEAR(p(0).PathVel, 10, 1e-6);
    EXPECT_NEAR(o(0).sRoad, 47.05, 0.01);
    EXPECT_NEAR(o(0).Distance, 5, 0.01);
    run(1000);
    EXPECT_NEAR(o(0).r[2], 0.1, 1e-9);
    EXPECT_NEAR(o(0).Tr2Fr0[3], std::sin(0.1), 1e-9);
    EXPECT_NEAR(o(0).rv[2], 0.2, 1e-6);
}

} // namespace

namespace {

/* A single-track object follows a trajectory at its rear axle by driving and steering. */
TEST_F(TrafficInputTest, PathSTSingleTrackFollowsAtTheRearAxle)
{
    car(0, 30, 10, {{"t 12", "s_abs_PathST 1 2"}});
    obj(0, "Motion.Kind", "4Wheel");
    trftest::setRows(tr, "Traffic.0.Man.0.PathST", {"52.05 0 0 0 0 36", "152.05 3.5 0 0 10 36"});
    obj(0, "Man.TreatAtEnd", "FreezePos");
    LogLines log;
    start(1);
    ASSERT_EQ(m(0).Man[0].RoadEvalST, 2);
    double worst = 0, side = 0;
    for (int k = 0; k < 11000; k++) {
        run(1);
        if (k > 3000) {
            worst = std::fmax(worst, std::fabs(m(0).Q.sCtrl_x_diff));
            side = std::fmax(side, std::fabs(m(0).Q.CoM_tRoad - m(0).Q.PathST_tRoad_trg_RA));
        }
    }
    EXPECT_LT(worst, 0.5);   /* along the target direction */
    EXPECT_LT(side, 0.3);    /* the centre of mass beside the rear-axle target */
    EXPECT_NEAR(m(0).Q.PathST_sRoad_trg_RA, 142.05, 0.1);
    EXPECT_GT(m(0).Q.PathST_tRoad_trg_RA, 3);
    EXPECT_NEAR(p(0).PathVel, 10, 0.5);
    EXPECT_FALSE(log.has("failed to", 2)) << log.text();
}

} // namespace

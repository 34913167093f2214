// The road callbacks of the driver host on roads read from a segment description: the speed
// entries of Driver_RoadEnv (none without a limit, each limit held over its region, equal limits
// merged), the route length handed out, and the model check's course range.
#include "driver/driverInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "driver/lib/ZORDrvInst.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/ExtInp.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DriverRoadEnv : public ::testing::Test {
protected:
    tZORDrvRoadEnv env{};
    void TearDown() override
    {
        std::free(env.Speed);
        std::free(env.Marker);
        std::free(env.ExtVel);
        RoadDelete(Env.Road);
        Env.Road = nullptr;
        Env.Route.ObjId = 0;
        Log_Reset();
    }
    void road(std::vector<std::string> def)
    {
        def.insert(def.begin(), "FileIdent ZORRoad 4.5");
        std::vector<const char*> lines;
        for (const auto& d : def)
            lines.push_back(d.c_str());
        lines.push_back(nullptr);
        tInfo* inf = InfoCreate();
        InfoSetText(inf, "Road.Definition", lines.data());
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfo(Env.Road, inf), 0);
        InfoDestroy(inf);
        Env.Route.ObjId = RoadGetRouteObjId(Env.Road, 0);
        ASSERT_GE(Env.Route.ObjId, 0);
    }
};

TEST_F(DriverRoadEnv, NoLimitGivesNoEntry)
{
    road({"Straight 1000"});
    ASSERT_EQ(Driver_RoadEnv(1000, &env), 0);
    EXPECT_EQ(env.nSpeed, 0);
    EXPECT_EQ(env.nExtVel, 0);
    EXPECT_NEAR(Driver_RoadGetLength(), 1000 - 0.01, 1e-3);
}

/* The limit the driver reads from the list at s: interpolated between entries, none before the
 * first, beyond the last or next to an entry without a limit (above 99 m/s). */
double limitAt(const tZORDrvRoadEnv& e, double s)
{
    constexpr double none = 999;
    if (e.nSpeed < 1 || s < e.Speed[0] || s > e.Speed[2 * (e.nSpeed - 1)])
        return none;
    int j = 0;
    while (j + 1 < e.nSpeed && e.Speed[2 * (j + 1)] <= s)
        ++j;
    if (j == e.nSpeed - 1)
        return e.Speed[2 * j + 1];
    const double s0 = e.Speed[2 * j], v0 = e.Speed[2 * j + 1], s1 = e.Speed[2 * j + 2], v1 = e.Speed[2 * j + 3];
    if (v0 > 99 || v1 > 99)
        return none;
    return v0 + (s - s0) * (v1 - v0) / (s1 - s0);
}

/* Each region's limit holds over the whole region, the last one to the route's end; the change
 * between two limits lies on the faster side. */
TEST_F(DriverRoadEnv, EachLimitHoldsOverItsRegion)
{
    constexpr double none = 999, kmh = 1 / 3.6;
    struct Span {
        double s0, s1, v;   /* the limit over [s0, s1] */
    };
    struct Case {
        const char* name;
        std::vector<std::string> def;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {"one limit to the end", {"Straight 1000", "Marker VelSign 100 0 30 kmh"}, {{0, 99.9, none}, {100, 999.9, 30 * kmh}}},
        {"slower, then faster",
         {"Straight 1000", "Marker VelSign 100 0 30 kmh", "Marker VelSign 400 0 80 kmh"},
         {{100, 400, 30 * kmh}, {400.5, 999.9, 80 * kmh}}},
        {"faster, then slower",
         {"Straight 1000", "Marker VelSign 100 0 80 kmh", "Marker VelSign 400 0 30 kmh"},
         {{100, 399.5, 80 * kmh}, {400, 999.9, 30 * kmh}}},
        {"a limit, then none", {"Straight 1000", "Marker VelSign 100 0 30 kmh", "Marker VelSign 400 0 -1 kmh"},
         {{100, 399.5, 30 * kmh}, {400.5, 999.9, none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        road(c.def);
        ASSERT_EQ(Driver_RoadEnv(1000, &env), 0);
        ASSERT_GE(env.nSpeed, 2);
        for (int i = 1; i < env.nSpeed; ++i)
            EXPECT_GT(env.Speed[2 * i], env.Speed[2 * i - 2] + 0.2) << "the course import keeps entries 0.2 m apart";
        for (const Span& sp : c.spans)
            for (double s = sp.s0; s <= sp.s1; s += 0.5)
                EXPECT_NEAR(limitAt(env, s), sp.v, 1e-6) << "s " << s;
        std::free(env.Speed);
        std::free(env.Marker);
        env = {};
        RoadDelete(Env.Road);
        Env.Road = nullptr;
    }
}

TEST_F(DriverRoadEnv, EqualLimitsMergeAndTheArrayGrows)
{
    /* two signs of the same limit one after the other: one region from the first to the end */
    road({"Straight 1000", "Marker VelSign 100 200 30 kmh", "Marker VelSign 300 200 30 kmh"});
    ASSERT_EQ(Driver_RoadEnv(1000, &env), 0);
    /* none up to the first sign, then 30 km/h from it to the end: no entry at the second sign */
    ASSERT_EQ(env.nSpeed, 4);
    const double want[4][2] = {{0, 999}, {99.5, 999}, {100, 30 / 3.6}, {1000, 30 / 3.6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(env.Speed[2 * i], want[i][0], 0.02) << i;
        EXPECT_NEAR(env.Speed[2 * i + 1], want[i][1], 1e-9) << i;
    }
    std::free(env.Speed);
    env = {};
    RoadDelete(Env.Road);
    Env.Road = nullptr;

    /* 150 changes: alternating limits every 10 m */
    std::vector<std::string> def = {"Straight 2000"};
    for (int i = 0; i < 150; ++i)
        def.push_back("Marker VelSign " + std::to_string(10 + 10 * i) + " 10 " + (i % 2 ? "50" : "70") + " kmh");
    road(def);
    ASSERT_EQ(Driver_RoadEnv(2000, &env), 0);
    EXPECT_GE(env.nSpeed, 300);
    for (int i = 1; i < env.nSpeed; ++i)
        EXPECT_GT(env.Speed[2 * i], env.Speed[2 * i - 2]) << i;
    for (int i = 1; i < 149; ++i)
        EXPECT_NEAR(limitAt(env, 10 + 10 * i + 5), (i % 2 ? 50 : 70) / 3.6, 1e-6) << i;
}

/* An external speed profile over the distance replaces the road's limits unless the external
 * input asks to consider road signs. */
TEST_F(DriverRoadEnv, ExternalSpeedProfile)
{
    road({"Straight 1000", "Marker VelSign 100 200 30 kmh"});
    const fs::path dir = fs::temp_directory_path() / ("ks_drvext_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "profile";
    std::ofstream(file) << "#QUORVANT1 - Do not remove this line!\n"
                        << "FileIdent = Kestrion-ExtInput 1\nChannels = Time Distance Velocity\nData:\n"
                        << "\t0 0 10\n\t10 100 12\n\t20 220 14\n";
    for (int consider : {0, 1}) {
        SCOPED_TRACE(consider);
        tInfo* tr = InfoCreate();
        InfoSetString(tr, "ExtInp.FName", file.c_str());
        InfoSetInt(tr, "ExtInp.RefCh", 56);
        InfoSetInt(tr, "ExtInp.Enabled", 1);
        InfoSetInt(tr, "ExtInp.ConsiderRoadSigns", consider);
        ASSERT_EQ(ExtInp_New(tr), 0);
        ASSERT_EQ(Driver_RoadEnv(1000, &env), 0);
        ASSERT_EQ(env.nExtVel, 3);
        EXPECT_EQ(env.ExtVel[2], 100);
        EXPECT_EQ(env.ExtVel[5], 14);
        if (consider)
            EXPECT_GE(env.nSpeed, 1);
        else
            EXPECT_EQ(env.nSpeed, 0);
        EXPECT_EQ(env.Speed != nullptr, consider == 1);
        std::free(env.Speed);
        std::free(env.ExtVel);
        std::free(env.Marker);
        env = {};
        ExtInp_Delete();
        InfoDestroy(tr);
    }
    fs::remove_all(dir);
}

TEST(DriverModelCheckRange, CourseRangeOfTheSelection)
{
    struct Case {
        std::vector<const char*> rows;
        double sStart, from, to;
        int rv;
    };
    const Case cases[] = {
        {{}, 0, 0, 1e100, 0},
        {{"50"}, 0, 50, 1e100, 0},
        {{"50", "200"}, 0, 50, 200, 0},
        {{"50", "200", "300"}, 0, 0, 1e100, 0},   /* three values: the whole course */
        {{"50", "200"}, 80, 80, 200, 0},          /* not before the manoeuvre's start */
        {{"700"}, 0, 700, 1e100, -1},             /* beyond the route */
        {{"200", "100"}, 0, 200, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        tInfo* sel = InfoCreate();
        if (!c.rows.empty()) {
            std::vector<const char*> lines = c.rows;
            lines.push_back(nullptr);
            InfoSetText(sel, "Driver.sCourse", lines.data());
        }
        double r[2];
        EXPECT_EQ(Driver_ModelCheckRange(sel, c.sStart, 657, r), c.rv);
        EXPECT_EQ(r[0], c.from);
        EXPECT_EQ(r[1], c.to);
        InfoDestroy(sel);
    }
    Log_Reset();
}

} // namespace

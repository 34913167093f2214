/* The car's loads: trim loads and their frames, vehicle loads of the test run, the sums per
 * body part and mounted body, and the mountings of the powertrain's bodies. */
#include "vehicle/CarCalc.h"
#include "vehicle/tests/carParamsData.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CarLoads : public ::testing::Test {
protected:
    carparams::ReadEnv env;
    LogCatcher log;
    void SetUp() override
    {
        /* the loads alone: a data set with nothing but what each test gives */
        InfoDestroy(env.vhcl);
        env.vhcl = InfoCreate();
        /* no reference point unless a test gives one: the last data set read leaves its own */
        RefPointInputSystem_Read(env.vhcl, car.RefPointInputSystem);
    }
    void set(const std::string& key, const char* value)
    {
        InfoSetString(env.vhcl, key.c_str(), value);
    }
    void setTr(const std::string& key, const char* value)
    {
        InfoSetString(env.tr, key.c_str(), value);
    }
    void refPoint(const char* p)
    {
        set("RefPointInputSystem", p);
        RefPointInputSystem_Read(env.vhcl, car.RefPointInputSystem);
    }
    void mount(int k, double x, double z)
    {
        car.Mount[k].Active = 1;
        car.Mount[k].JointPos[0] = x;
        car.Mount[k].JointPos[2] = z;
    }
    void trimLoad(int i, const char* mass, const char* mounted)
    {
        const std::string p = "TrimLoad." + std::to_string(i);
        set(p + ".mass", mass);
        set(p + ".pos", "1 0 0.5");
        set(p + ".I", "1 1 1");
        if (mounted)
            set(p + ".mounted", mounted);
    }
};

TEST_F(CarLoads, TrimLoadsFollowTheirFrames)
{
    struct Load {
        int i;
        const char* mass;
        const char* mounted;
    };
    struct Case {
        const char* what;
        bool cab;
        std::vector<Load> loads;
        double a, b, cab_, cabJ;
    } const cases[] = {
        {"loop stops at the first missing index", false, {{0, "10", ""}, {2, "30", "Fr1B"}}, 10, 0,
         0, 0},
        {"mass 0 is skipped, the next read", false,
         {{0, "10", "Fr1"}, {1, "0", nullptr}, {2, "30", "Fr1B"}}, 10, 30, 0, 0},
        {"FrCab without a cab goes to A", false, {{0, "10", "FrCab"}}, 10, 0, 0, 0},
        {"FrCab with a cab", true, {{0, "10", "FrCab"}}, 0, 0, 10, 10},
        {"FrPlf without a platform goes to B", false, {{0, "10", "FrPlf"}}, 0, 10, 0, 0},
        {"FrEng without an engine goes to A", false, {{0, "10", "FrEng"}}, 10, 0, 0, 0},
        {"an unknown frame drops the load silently", true, {{0, "10", "Roof"}}, 0, 0, 0, 0},
        {"one on a carrier frame is the corner's", false, {{0, "10", "Fr2FL"}}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        carparams::resetCar();
        InfoDestroy(env.vhcl);
        env.vhcl = InfoCreate();
        refPoint("0.5 0 0");
        if (c.cab)
            mount(MOUNT_CAB, 2.0, 1.0);
        for (const Load& l : c.loads)
            trimLoad(l.i, l.mass, l.mounted);
        const int nErr0 = Log_nError.load();
        EXPECT_EQ(Car_ReadLoads(env.vhcl), 0) << c.what;
        EXPECT_EQ(Log_nError.load(), nErr0) << c.what << log.text();
        EXPECT_DOUBLE_EQ(car.PartA.TrimLoads.mass, c.a) << c.what;
        EXPECT_DOUBLE_EQ(car.PartB.TrimLoads.mass, c.b) << c.what;
        EXPECT_DOUBLE_EQ(car.MountLoads[MOUNT_CAB].TrimLoads.mass, c.cab_) << c.what;
        EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].TrimLoad.mass, c.cabJ) << c.what;
        /* the totals carry the trim loads of their part */
        EXPECT_DOUBLE_EQ(car.PartA.Mass.mass, c.a + c.cab_) << c.what;
        EXPECT_DOUBLE_EQ(car.PartB.Mass.mass, c.b) << c.what;
    }
    /* the last case with a load read: shifted into Fr1, and from the cab joint */
    carparams::resetCar();
    mount(MOUNT_CAB, 2.0, 1.0);
    set("TrimLoad.0.mounted", "FrCab");
    ASSERT_EQ(Car_ReadLoads(env.vhcl), 0);
    EXPECT_DOUBLE_EQ(car.MountLoads[MOUNT_CAB].TrimLoads.pos[0], 0.5);
    EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].TrimLoad.pos[0], -1.5);
    EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].TrimLoad.pos[2], -0.5);
    EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].TrimLoad.I[1][1], 1.0);
}

TEST_F(CarLoads, UnreadableTrimLoadIsReportedAndSkipped)
{
    trimLoad(0, "10", "");
    set("TrimLoad.0.I", "1 2");
    trimLoad(1, "20", "");
    EXPECT_EQ(Car_ReadLoads(env.vhcl), 0);
    EXPECT_TRUE(log.has("TrimLoad 'TrimLoad.0' failed")) << log.text();
    EXPECT_DOUBLE_EQ(car.PartA.TrimLoads.mass, 20);
}

TEST_F(CarLoads, EngineTrimLoadsInTheEngineFrame)
{
    mount(MOUNT_ENG, 2.0, 0.5);
    /* engine axes turned 90 degrees about z */
    const double R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(car.Mount[MOUNT_ENG].Rot, R, sizeof R);
    trimLoad(0, "10", "FrEng");
    set("TrimLoad.0.RefFr", "FrEng");
    set("TrimLoad.0.I", "1 2 3");
    trimLoad(1, "20", "FrEng");
    trimLoad(2, "30", "FrEng");
    set("TrimLoad.2.RefFr", "FrX");
    EXPECT_EQ(Car_ReadLoads(env.vhcl), 0);
    EXPECT_TRUE(log.has("Unknown reference frame 'FrX', key 'TrimLoad.2.RefFr'")) << log.text();
    const tMount& e = car.Mount[MOUNT_ENG];
    EXPECT_DOUBLE_EQ(e.Body.mass, 60);
    EXPECT_DOUBLE_EQ(car.PartA.Mass.mass, 60);
    EXPECT_DOUBLE_EQ(car.PartA.TrimLoads.mass, 0);
    /* the first at engine (1, 0, 0.5): Fr1 (2, 1, 1); the others at (1, 0, 0.5) of Fr1 */
    const double x = (10 * 2.0 + 50 * 1.0) / 60, y = 10 * 1.0 / 60, z = (10 * 1.0 + 50 * 0.5) / 60;
    EXPECT_NEAR(e.Body.pos[0], x, 1e-12);
    EXPECT_NEAR(e.Body.pos[1], y, 1e-12);
    EXPECT_NEAR(e.Body.pos[2], z, 1e-12);
    EXPECT_NEAR(e.RelBody.pos[0], x - 2.0, 1e-12);
    EXPECT_NEAR(e.RelBody.pos[2], z - 0.5, 1e-12);
    /* the turned inertia: the first's xx and yy swap */
    tMassBody one;
    MassBody_Clear(&one);
    one.mass = 10;
    one.I[0][0] = 2;
    one.I[1][1] = 1;
    one.I[2][2] = 3;
    one.pos[0] = 2;
    one.pos[1] = 1;
    one.pos[2] = 1;
    tMassBody rest;
    MassBody_Clear(&rest);
    rest.mass = 50;
    rest.I[0][0] = rest.I[1][1] = rest.I[2][2] = 2;   /* 20 + 30 kg, 1 each */
    rest.pos[0] = 1;
    rest.pos[2] = 0.5;
    MassBody_Add(&one, &rest);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(e.Body.I[i][j], one.I[i][j], 1e-9) << i << j;
}

/* A mounted engine enters the equations as a body of its own: without mass, or without inertia
 * about its joint's axes, they would divide by zero. Its body is its trim loads on "FrEng" and
 * the powertrain bodies on its frame, which the powertrain hands over after the car's New. */
TEST_F(CarLoads, AMountedEngineNeedsABody)
{
    const struct {
        const char* what;
        bool engine;
        const char* mass;   /* trim load on FrEng, none when NULL */
        const char* pos;
        const char* I;
        double ptMass;      /* powertrain bodies on the engine frame, at the joint, I 1 1 1 */
        int rv;
    } cases[] = {
        {"no engine mount, no body", false, nullptr, nullptr, nullptr, 0, 0},
        {"mounted engine without a body", true, nullptr, nullptr, nullptr, 0, -1},
        {"a trim load on the engine", true, "100", "2 0 0.5", "1 1 1", 0, 0},
        {"a point mass at the joint", true, "100", "2 0 0.5", "0 0 0", 0, -1},
        {"a point mass below the joint", true, "100", "2 0 0.3", "0 0 0", 0, 0},
        {"a massless trim load", true, "0", "2 0 0.5", "1 1 1", 0, -1},
        {"the powertrain's engine body", true, nullptr, nullptr, nullptr, 150, 0},
    };
    const char* const msg = "Elastically mounted body 'Eng' without mass or inertia";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&car.Mount[MOUNT_ENG], 0, sizeof car.Mount[MOUNT_ENG]);
        InfoDestroy(env.vhcl);
        env.vhcl = InfoCreate();
        LogCatcher::text().clear();
        if (c.engine)
            mount(MOUNT_ENG, 2.0, 0.5);
        if (c.mass) {
            trimLoad(0, c.mass, "FrEng");
            set("TrimLoad.0.pos", c.pos);
            set("TrimLoad.0.I", c.I);
        }
        tMassBody& pt = car.Mount[MOUNT_ENG].PTBodies;
        MassBody_Clear(&pt);
        pt.mass = c.ptMass;
        pt.I[0][0] = pt.I[1][1] = pt.I[2][2] = c.ptMass > 0 ? 1.0 : 0.0;
        EXPECT_EQ(Car_ReadLoads(env.vhcl), c.rv);
        EXPECT_EQ(log.has(msg), c.rv < 0) << log.text();
    }
}

TEST_F(CarLoads, VehicleLoadsOfTheTestRun)
{
    refPoint("0.5 0 0.2");
    mount(MOUNT_CAB, 2.0, 1.0);
    const struct {
        int i;
        const char* mounted;
    } loads[] = {{0, nullptr}, {1, "Roof"}, {2, "FrEng"}, {3, "FrCab"}};
    for (const auto& l : loads) {
        const std::string p = "VehicleLoad." + std::to_string(l.i);
        setTr(p + ".mass", "80");
        setTr(p + ".pos", "1 0 0.5");
        if (l.mounted)
            setTr(p + ".mounted", l.mounted);
    }
    EXPECT_EQ(Car_ReadLoads(env.vhcl), 0);
    EXPECT_TRUE(log.has("VehicleLoad: Unknown mount frame 'Roof', key 'VehicleLoad.1.mounted'"))
        << log.text();
    EXPECT_TRUE(log.has("VehicleLoad: Unknown mount frame 'FrEng', key 'VehicleLoad.2.mounted'"));
    /* test-run positions stay as given */
    const tMassBody& a0 = car.PartA.VhclLoad[0];
    EXPECT_DOUBLE_EQ(a0.mass, 80);
    EXPECT_DOUBLE_EQ(a0.pos[0], 1.0);
    EXPECT_DOUBLE_EQ(a0.pos[2], 0.5);
    EXPECT_DOUBLE_EQ(car.PartA.VhclLoads.mass, 80);
    EXPECT_EQ(Car.Load[0].MountFrame, 0);
    EXPECT_DOUBLE_EQ(Car.Load[0].mass, 80);
    EXPECT_DOUBLE_EQ(Car.Load[0].t[2], 0.5);
    EXPECT_EQ(Car.Load[1].mass, 0.0);
    EXPECT_EQ(Car.Load[2].mass, 0.0);
    /* on the cab: Fr1 and from its joint */
    EXPECT_EQ(Car.Load[3].MountFrame, 2);
    const tCarMountLoads& cab = car.MountLoads[MOUNT_CAB];
    EXPECT_DOUBLE_EQ(cab.VhclLoad[3].mass, 80);
    EXPECT_DOUBLE_EQ(cab.VhclLoads.pos[0], 1.0);
    EXPECT_DOUBLE_EQ(cab.VhclLoadsJ.pos[0], -1.0);
    EXPECT_DOUBLE_EQ(cab.VhclLoadsJ.pos[2], -0.5);
    EXPECT_DOUBLE_EQ(car.Mount[MOUNT_CAB].Load.pos[0], -1.0);
    /* vehicle loads are not part of the frozen totals */
    EXPECT_EQ(car.PartA.Mass.mass, 0.0);
}

/* The cycle's step takes loads of unchanged bits no more; a reading of the loads in between
 * writes the slots, so the step after it takes them again (a load that differs from its last
 * value only in its inertia too). */
TEST_F(CarLoads, ReadingTheLoadsAgainIsTakenByTheNextCycle)
{
    setTr("VehicleLoad.0.mass", "80");
    setTr("VehicleLoad.0.pos", "1 0 0.5");
    ASSERT_EQ(Car_ReadLoads(env.vhcl), 0);
    Car.SimPhase = SP_Sim;
    Vhcl_MV_InMass();
    const tMassBody& prev = car.PartA.VhclLoadPrev[0];
    EXPECT_EQ(prev.mass, 80.0);
    EXPECT_EQ(prev.I[0][0], 0.0);

    setTr("VehicleLoad.0.I", "5 6 7");
    ASSERT_EQ(Car_ReadLoads(env.vhcl), 0);
    Vhcl_MV_InMass();
    EXPECT_EQ(prev.I[0][0], 5.0);
    EXPECT_EQ(prev.I[2][2], 7.0);
    EXPECT_EQ(car.PartA.VhclLoads.I[1][1], 6.0);

    /* the bits of a quantity's write count, a sign of zero too */
    Car.Load[0].t[1] = -0.0;
    Vhcl_MV_InMass();
    EXPECT_TRUE(std::signbit(car.PartA.VhclLoad[0].pos[1]));
    EXPECT_TRUE(std::signbit(prev.pos[1]));
    Car.SimPhase = 0;
}

TEST_F(CarLoads, UnreadableVehicleLoadEndsTheReading)
{
    for (int i : {0, 1}) {
        const std::string p = "VehicleLoad." + std::to_string(i);
        setTr(p + ".mass", "80");
        setTr(p + ".pos", "1 0 0.5");
    }
    setTr("VehicleLoad.0.I", "1 2");
    EXPECT_EQ(Car_ReadLoads(env.vhcl), -1);
    EXPECT_TRUE(log.has("VehicleLoad.0 failed")) << log.text();
    EXPECT_EQ(car.PartA.VhclLoads.mass, 0.0);
    EXPECT_EQ(Car.Load[1].mass, 0.0);
}

TEST_F(CarLoads, PowertrainMountings)
{
    refPoint("0.5 0 0");
    const int untouched = 42;
    for (tPTBodyMount& m : PTBodyMount)
        m.MountFrame = untouched;
    set("PowerTrain.GearBox.Bdy.Mounting", "Fr2RL");
    set("PowerTrain.GearBox.Bdy.pos", "1.5 0 0.3");
    set("PowerTrain.GearBox.Bdy.Ori", "90 0 0");
    set("PowerTrain.PowerSupply.BattHV.Bdy.1.Mounting", "Fr1");
    set("PowerTrain.PowerSupply.BattHV.Bdy.1.pos", "1 1 1");
    set("PowerTrain.PowerSupply.BattHV.Bdy.1.Ori", "0 0 0");

    setTr("~SimCore.DummyTestRun", "1");
    EXPECT_EQ(Car_ReadLoads(env.vhcl), 0);
    for (const tPTBodyMount& m : PTBodyMount)
        EXPECT_EQ(m.MountFrame, untouched);

    setTr("~SimCore.DummyTestRun", "0");
    EXPECT_EQ(Car_ReadLoads(env.vhcl), 0) << log.text();
    const tPTBodyMount& g = PTBodyMount[PTBdy_GearBox];
    EXPECT_EQ(g.MountFrame, 7);
    EXPECT_DOUBLE_EQ(g.pos[0], 1.0);
    EXPECT_DOUBLE_EQ(g.ori[0], 90 * 0.017453292);
    EXPECT_EQ(PTBodyMount[PTBdy_BattHV1].MountFrame, 0);
    EXPECT_EQ(PTBodyMount[PTBdy_BattHV0].MountFrame, untouched);   /* no Mounting key */
    EXPECT_EQ(PTBodyMount[PTBdy_Engine].MountFrame, untouched);

    set("PowerTrain.Motor.Bdy.Mounting", "FrX");
    set("PowerTrain.Motor.Bdy.pos", "0 0 0");
    set("PowerTrain.Motor.Bdy.Ori", "0 0 0");
    EXPECT_EQ(Car_ReadLoads(env.vhcl), -1);
    EXPECT_EQ(PTBodyMount[PTBdy_Motor].MountFrame, 29);
    EXPECT_TRUE(log.has("Unknown mount frame 'FrX', key 'PowerTrain.Motor.Bdy.Mounting'"));
}

TEST_F(CarLoads, MountingReader)
{
    int32_t frame = -1;
    double pos[3] = {9, 9, 9}, ori[3] = {9, 9, 9};
    /* without its Mounting key nothing is written */
    EXPECT_EQ(Car_ReadMounting(env.vhcl, "X", &frame, pos, ori), 0);
    EXPECT_EQ(frame, -1);
    EXPECT_EQ(pos[0], 9);

    /* from the engine's frame: placed by the engine mount, angles added */
    mount(MOUNT_ENG, 2.0, 0.5);
    const double R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(car.Mount[MOUNT_ENG].Rot, R, sizeof R);
    car.Mount[MOUNT_ENG].Ori[2] = 1.0;
    set("X.Mounting", "FrEng");
    set("X.RefFr", "FrEng");
    set("X.pos", "1 0 0");
    set("X.Ori", "0 0 10");
    EXPECT_EQ(Car_ReadMounting(env.vhcl, "X", &frame, pos, ori), 0);
    EXPECT_EQ(frame, 4);
    EXPECT_DOUBLE_EQ(pos[0], 2.0);
    EXPECT_DOUBLE_EQ(pos[1], 1.0);
    EXPECT_DOUBLE_EQ(pos[2], 0.5);
    EXPECT_DOUBLE_EQ(ori[2], 1.0 + 10 * 0.017453292);

    /* an unknown reference frame fails and reads as a vehicle point */
    set("X.RefFr", "FrQ");
    EXPECT_EQ(Car_ReadMounting(env.vhcl, "X", &frame, pos, ori), -1);
    EXPECT_DOUBLE_EQ(pos[0], 1.0);
    EXPECT_DOUBLE_EQ(ori[2], 10 * 0.017453292);

    /* a missing position fails, the angles still read; missing angles fail at once */
    set("X.RefFr", "FrD");
    InfoRemoveKey(env.vhcl, "X.pos");
    set("X.Ori", "0 0 20");
    EXPECT_EQ(Car_ReadMounting(env.vhcl, "X", &frame, pos, ori), -1);
    EXPECT_DOUBLE_EQ(ori[2], 20 * 0.017453292);
    set("X.pos", "3 0 0");
    InfoRemoveKey(env.vhcl, "X.Ori");
    EXPECT_EQ(Car_ReadMounting(env.vhcl, "X", &frame, pos, ori), -1);
}

} // namespace

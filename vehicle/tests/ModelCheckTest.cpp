/* The car's model check on the helper car: where it puts the car, what every way out leaves
 * behind (car as the check's copy, ignition off, the selection file only after a complete run),
 * the steering rack check, a failed allocation; and the mass and axle blocks of the report with
 * figures worked out from the helper car's and the demo car's data. */
#include "vehicle/Aero.h"
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "vehicle/CarSetup.h"
#include "vehicle/modelcheck/ModelCheckInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cartest::CarBuild;

/* What the test hook saw: the copy as the check made it. */
std::unique_ptr<tCarPriv> seenCopy;
bool failAllocation = false;

/* A check that moves the car: the run must put it back. */
void hook(int stage)
{
    if (stage == 0) {
        if (failAllocation)
            throw std::bad_alloc();
        return;
    }
    seenCopy = std::make_unique<tCarPriv>();
    std::memcpy(seenCopy.get(), carModelCheck.carCopy, sizeof car);
    EXPECT_EQ(std::memcmp(carModelCheck.carCopy, &car, sizeof car), 0);
    EXPECT_EQ(carModelCheck.sweepTable.n, Vehicle.nWheels);
    car.Fr1.t_0[2] += 1.0;
    car.Corner[0]->q[0] = 0.05;
}

class ModelCheckRun : public ::testing::Test {
protected:
    CarBuild cb;
    fs::path dir;
    tInfo* sel = nullptr;
    tInfo* simParam = nullptr;
    tInfo* steerInf = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        /* inside the test-run start: the car is not integrated */
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        dir = fs::temp_directory_path() / ("ks_carmc_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.c_str());
        sel = InfoCreate();
        simParam = InfoCreate();
        SimCore.SimParam = simParam;
        Log_Reset();
        ModelCheck_TestHook = hook;
        failAllocation = false;
        seenCopy.reset();
    }
    void TearDown() override
    {
        ModelCheck_TestHook = nullptr;
        seenCopy.reset();
        Steering_Delete();
        InfoDestroy(steerInf);
        InfoDestroy(sel);
        SimCore.SimParam = nullptr;
        InfoDestroy(simParam);
        SimCore.Dir.ModelCheck[0] = '\0';
        DrivMan.SteerBy = 0;
        Vehicle.Ignition = 0;
        fs::remove_all(dir);
        Log_Reset();
    }
    /* Selection keys, "key = value" lines; VehicleChar_BeforePre.DoIt 0 unless given. */
    void select(std::initializer_list<std::pair<const char*, const char*>> keys, bool withReport = true)
    {
        if (withReport)
            InfoSetString(sel, "VehicleChar_BeforePre.DoIt", "0");
        for (const auto& k : keys)
            InfoSetString(sel, k.first, k.second);
    }
    /* A steering whose rack follows the steering wheel: 1/80 m per rad. */
    void movingRack()
    {
        Steering_GenAngle_Register();
        steerInf = InfoCreate();
        InfoSetString(steerInf, "Steering.Kind", "GenAngle 1");
        InfoSetString(steerInf, "Steering.Rack2StWhl", "80");
        ASSERT_EQ(Steering_New(steerInf, CarCorner_LeftSteerAngleAt), 0);
    }
    fs::path selectionFile() const { return dir / "ModelCheck"; }
    bool carIsTheCopy() const { return seenCopy && std::memcmp(&car, seenCopy.get(), sizeof car) == 0; }
};

/* Nothing selected: the car stands at the start point, turned as the road there, the run ends
 * with car as the copy, the ignition off and the selection written back. */
TEST_F(ModelCheckRun, NothingSelectedPlacesRestoresAndWritesTheSelection)
{
    Env.StartPos.s = 100;
    Env.StartPos.Yaw = 0.3;
    select({{"SuspKnC.DoIt", "0"}});
    Vehicle.Ignition = 1;
    LogCatcher log;
    ASSERT_EQ(Car_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    ASSERT_TRUE(seenCopy);
    /* the route follows the right lane, centre at y -1.75 */
    EXPECT_NEAR(seenCopy->Fr1.t_0[0], 100, 1e-9);
    EXPECT_NEAR(seenCopy->Fr1.t_0[1], -1.75, 1e-9);
    EXPECT_NEAR(seenCopy->Fr1.r_zyx[2], 0.3, 1e-9);
    /* the equilibrium of a car that is not quite symmetric leans it by a trace */
    EXPECT_NEAR(seenCopy->Fr1.r_zyx[0], 0.0, 1e-6);
    EXPECT_TRUE(carIsTheCopy());
    EXPECT_EQ(Vehicle.Ignition, 0);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_PrepModelKO));
    EXPECT_EQ(carModelCheck.carCopy, nullptr);
    EXPECT_EQ(carModelCheck.sweepTable.row, nullptr);
    EXPECT_STREQ(carModelCheck.baseName, "ModelCheck");
    tInfo* back = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, back, selectionFile().c_str()), 0);
    EXPECT_EQ(iGetIntDef(back, "SuspKnC.DoIt", -1), 0);
    EXPECT_EQ(iGetIntDef(back, "VehicleChar_BeforePre.DoIt", -1), 0);
    InfoDestroy(back);
}

/* The rack check runs when the rig or the sweeps are selected; a rack that stays where it is
 * fails the run before anything is written, and the car is still put back. */
TEST_F(ModelCheckRun, SteeringRackCheck)
{
    const struct {
        const char* knc;
        const char* spmm;
        bool moving;
        int rv;
    } cases[] = {
        {"2", "0", false, -1}, {"0", "1", false, -1}, {"1", "0", false, -1},
        {"0", "0", false, 0},  {"2", "0", true, 0},   {"0", "1", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("SuspKnC ") + c.knc + ", SPMM " + c.spmm + (c.moving ? ", moving" : ""));
        if (c.moving && steerInf == nullptr)
            movingRack();
        select({{"SuspKnC.DoIt", c.knc}, {"SPMM.DoIt", c.spmm}});
        fs::remove(selectionFile());
        Log_Reset();
        LogCatcher log;
        DrivMan.SteerBy = SteerBy_Torque;
        EXPECT_EQ(Car_ModelCheck(sel), c.rv);
        EXPECT_EQ(log.has("ModelCheck KnC: None steering rack motion"), c.rv < 0) << log.text();
        EXPECT_EQ(fs::exists(selectionFile()), c.rv == 0);
        EXPECT_TRUE(carIsTheCopy());
        EXPECT_EQ(Vehicle.Ignition, 0);
        const bool rackChecked = std::strcmp(c.knc, "0") != 0 || std::strcmp(c.spmm, "0") != 0;
        /* the check steers by angle and leaves it so */
        EXPECT_EQ(DrivMan.SteerBy, rackChecked ? static_cast<uint32_t>(SteerBy_Angle)
                                               : static_cast<uint32_t>(SteerBy_Torque));
        /* a rig that runs after the rack check steers on for its own equilibrium */
        const bool rigRan = c.rv == 0 && std::strcmp(c.spmm, "1") == 0;
        if (rackChecked && !rigRan) {
            EXPECT_EQ(VehicleControl.Steering.Ang, 0.0);
            EXPECT_EQ(Steering.L.q, 0.0);
            EXPECT_EQ(Steering.SteerBy, SteerBy_Unknown);
        }
    }
}

/* No memory for the copy or the table: an error and -1 before any check; nothing is switched on. */
TEST_F(ModelCheckRun, FailedAllocationStopsBeforeAnyCheck)
{
    failAllocation = true;
    select({{"SuspKnC.DoIt", "2"}});
    DrivMan.SteerBy = SteerBy_Torque;
    LogCatcher log;
    EXPECT_EQ(Car_ModelCheck(sel), -1);
    EXPECT_EQ(Log_nError, 1);
    EXPECT_TRUE(log.has("not enough memory")) << log.text();
    EXPECT_FALSE(log.has("steering rack")) << log.text();
    EXPECT_EQ(DrivMan.SteerBy, static_cast<uint32_t>(SteerBy_Torque));   /* the rack check did not run */
    EXPECT_EQ(Vehicle.Ignition, 0);
    EXPECT_FALSE(fs::exists(selectionFile()));
    EXPECT_EQ(carModelCheck.carCopy, nullptr);
}

/* Failures before the copy: no start point leaves the car untouched. */
TEST_F(ModelCheckRun, NoStartPointLeavesTheCar)
{
    Env.StartPos.s = 2000;
    select({});
    auto before = std::make_unique<tCarPriv>();
    std::memcpy(before.get(), &car, sizeof car);
    LogCatcher log;
    EXPECT_EQ(Car_ModelCheck(sel), -1);
    EXPECT_TRUE(log.has("ModelCheck: ")) << log.text();
    EXPECT_EQ(std::memcmp(before.get(), &car, sizeof car), 0);
    EXPECT_FALSE(seenCopy);
    EXPECT_FALSE(fs::exists(selectionFile()));
}

/* A missing report key is the parameter layer's error, not a failure of the run; a selection
 * that cannot be written is an error, and the run still counts as complete. */
TEST_F(ModelCheckRun, MissingReportKeyAndUnwritableSelection)
{
    select({}, false);
    LogCatcher log;
    EXPECT_EQ(Car_ModelCheck(sel), 0);
    EXPECT_TRUE(log.has("VehicleChar_BeforePre.DoIt")) << log.text();
    EXPECT_EQ(Log_nError, 1);
    EXPECT_TRUE(fs::exists(selectionFile()));

    Log_Reset();
    LogCatcher log2;
    select({});
    const std::string missing = (dir / "no" / "such").string();
    std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", missing.c_str());
    EXPECT_EQ(Car_ModelCheck(sel), 0);
    EXPECT_TRUE(log2.has("Can't write modelcheck file '" + missing + "/ModelCheck'")) << log2.text();
    EXPECT_GE(Log_nError, 1);
    EXPECT_TRUE(carIsTheCopy());
    EXPECT_EQ(Vehicle.Ignition, 0);
}

TEST_F(ModelCheckRun, LogSwitchesOfTheSweeps)
{
    const struct {
        const char* log;
        int kin, frc;
    } cases[] = {{"", 0, 0}, {"*", 1, 1}, {"VariationKin", 1, 0}, {"x VariationFrc", 0, 1},
                 {"VariationFrc,VariationKin", 1, 1}, {"variationkin", 0, 0}};
    select({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        InfoSetString(simParam, "ModelCheck.Log", c.log);
        ASSERT_EQ(Car_ModelCheck(sel), 0);
        EXPECT_EQ(carModelCheck.logKin, c.kin);
        EXPECT_EQ(carModelCheck.logFrc, c.frc);
    }
}

/* ---------------- Report blocks ---------------- */

/* The text a block writes. */
template <class F> std::string printed(F print)
{
    FILE* f = std::tmpfile();
    if (f == nullptr)
        return "";
    print(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

bool hasLine(const std::string& text, const std::string& label, const std::string& values)
{
    return text.find(label + values + "\n") != std::string::npos;
}

class ReportBlocks : public ::testing::Test, public CarBuild {
protected:
    void SetUp() override
    {
        ASSERT_EQ(make(), 0);
        SimCore.State = SCState_StartSim;
        /* one step computes the mass sums and the tires' contact */
        run(1);
        ASSERT_EQ(lastRv, 0);
    }
    void TearDown() override { teardown(); }
};

/* The helper car: a 1000 kg body with its centre of mass 0.7 m up, four corners of 40 kg at
 * 0.298 m, axles 1.8 m apart, track 2 m, the dummy tire's 200000 N/m. */
TEST_F(ReportBlocks, MassBlockOfTheHelperCar)
{
    const std::string t = printed([](FILE* f) { ModelCheck_PrintMassBlock(f, 1); });
    EXPECT_EQ(t.rfind("\n______________________________________________________________________________\n\n"
                      "BASIC PARAMETERS         UNIT          TOTAL\n", 0),
              0u)
        << t;
    EXPECT_TRUE(hasLine(t, "Total mass               kg         ", "  1160.000")) << t;
    EXPECT_TRUE(hasLine(t, "Total weight             N          ", " 11374.960")) << t;
    /* (1000 * 0.7 + 160 * 0.298) / 1160 */
    EXPECT_TRUE(hasLine(t, "Total CoG height (FrD)   m          ", "     0.645")) << t;
    char fr0[32];
    std::snprintf(fr0, sizeof fr0, "%10.3f", car.Fr1.t_0[2] + (700.0 + 160 * 0.298) / 1160);
    EXPECT_TRUE(hasLine(t, "Total CoG height (Fr0)   m          ", fr0)) << t;
    EXPECT_TRUE(hasLine(t, "Sprung mass              kg         ", "  1000.000")) << t;
    EXPECT_TRUE(hasLine(t, "Sprung weight            N          ", "  9806.000")) << t;
    EXPECT_TRUE(hasLine(t, "Sprung roll inertia      kgm^2      ", "   300.000")) << t;
    EXPECT_TRUE(hasLine(t, "Sprung CoG height (FrD)  m          ", "     0.700")) << t;
    EXPECT_TRUE(hasLine(t, "Unsprung mass (total)    kg         ", "   160.000\n")) << t;
    EXPECT_TRUE(hasLine(t, "Wheelbase                m          ", "     1.800")) << t;
    EXPECT_EQ(t.find("WARNING"), std::string::npos);

    const std::string noFr0 = printed([](FILE* f) { ModelCheck_PrintMassBlock(f, 0); });
    EXPECT_EQ(noFr0.find("(Fr0)"), std::string::npos);

    /* contact points above each other: no wheelbase, and the warning ends the block */
    for (int i = 0; i < 4; i++)
        for (double& p : car.Contact[i]->P_t_0)
            p = 0.0;
    const std::string w = printed([](FILE* f) { ModelCheck_PrintMassBlock(f, 0); });
    const std::string warning = "Wheelbase                m               0.000\n\nWARNING: Wheelbase zero due to "
                                "missing road contact\n        (too high wheel carrier z-position or too small "
                                "tire radius)";
    ASSERT_GE(w.size(), warning.size());
    EXPECT_EQ(w.substr(w.size() - warning.size()), warning) << w;
}

TEST_F(ReportBlocks, AxleBlockSectionsTwinsAndRates)
{
    const std::string t = printed(ModelCheck_PrintAxleBlock);
    EXPECT_NE(t.find("Front axle:\n\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Rear axle:\n\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("Second"), std::string::npos) << t;
    /* the dummy tires' contact points lie under the carriers, tilted out by the camber */
    EXPECT_TRUE(hasLine(t, "Track width              m          ", "     2.006")) << t;
    EXPECT_TRUE(hasLine(t, "Tire rate                N/mm       ", "   200.000        200.000       200.000")) << t;
    /* caster and kingpin on the front axle only */
    const size_t rear = t.find("Rear axle:");
    EXPECT_LT(t.find("Caster Angle"), rear);
    EXPECT_EQ(t.find("Caster Angle", rear), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 80), "______________________________________________________________________________\n\n");

    /* values written by hand: contact points 3 m apart (1, 2, 2), toe and camber by sides, the
     * rear twins that add their forces and average their radii */
    const double pl[3] = {2.0, 1.0, 0.5}, pr[3] = {1.0, -1.0, -1.5};
    for (int k = 0; k < 3; k++) {
        car.Contact[0]->P_t_0[k] = pl[k];
        car.Contact[1]->P_t_0[k] = pr[k];
    }
    Car.Carrier[0].Toe = 0.01;
    Car.Carrier[1].Toe = -0.03;
    Car.Wheel[0].Camber = 0.02;
    Car.Wheel[1].Camber = 0.0;
    for (int i = 0; i < 4; i++) {
        car.Contact[i]->Frc_W[2] = 1000.0 * (i + 1);
        car.Contact[i]->CP_dist = 0.30;
    }
    car.TwinTiresOn[0] = 1;
    for (int i = 2; i < 4; i++) {
        car.ContactTwin[i] = &car.Corner[i]->tireTwin;
        car.ContactTwin[i]->Frc_W[2] = 500.0;
        car.ContactTwin[i]->CP_dist = 0.28;
    }
    const std::string twin = printed(ModelCheck_PrintAxleBlock);
    const size_t r = twin.find("Rear axle:");
    ASSERT_NE(r, std::string::npos);
    EXPECT_TRUE(hasLine(twin.substr(0, r), "Track width              m          ", "     3.000")) << twin;
    EXPECT_TRUE(hasLine(twin.substr(0, r), "Toe Angle                deg        ",
                        "    -0.573          0.573        -1.719"))
        << twin;
    EXPECT_TRUE(hasLine(twin.substr(0, r), "Camber Angle             deg        ",
                        "     0.573          1.146         0.000"))
        << twin;
    EXPECT_TRUE(hasLine(twin.substr(0, r), "Normal force             N          ",
                        "  3000.000       1000.000      2000.000"))
        << twin;
    EXPECT_TRUE(hasLine(twin.substr(r), "Normal force             N          ",
                        "  8000.000       3500.000      4500.000"))
        << twin;
    EXPECT_TRUE(hasLine(twin.substr(r), "Loaded tire radius       m          ",
                        "     0.290          0.290         0.290"))
        << twin;
    for (int i = 2; i < 4; i++)
        car.ContactTwin[i] = nullptr;
    car.TwinTiresOn[0] = 0;

    /* more axles add their sections in wheel order */
    Vehicle.nWheels = 8;
    const std::string four = printed(ModelCheck_PrintAxleBlock);
    const size_t a3 = four.find("Second Rear axle:"), a4 = four.find("Second Front axle:");
    EXPECT_LT(four.find("Rear axle:"), a3);
    EXPECT_LT(a3, a4);
    EXPECT_NE(a4, std::string::npos);
    Vehicle.nWheels = 4;
}

/* The demo car as its data set makes it: the figures of its masses (1130 kg body, four corners
 * of 24 kg carrier and 18.5 kg wheel; the body's weight at g = 9.806 m/s^2). */
TEST(ModelCheckDemoCar, MassBlock)
{
    const std::string data = KS_TEST_DATA_DIR "/../../../examples/demo/Data";
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Aero_Coeff6x1_Register();   /* DemoCar's aerodynamics */
    Vehicle_Init();
    SimCore.VhclReloaded = 1;
    SimCore.VhclClass = 1;
    SteeringDisabled = 1;
    BodyFrame_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", data.c_str());
    tInfo* vhcl = InfoCreate();
    tInfo* testRun = InfoCreate();
    SimCore.TestRunInf = testRun;
    cartest::HelperRoad road;
    ASSERT_EQ(road.build(true), 0);
    Env = Env_Template;
    Env.Road = road.road.get();
    Env.Route.ObjId = road.route;
    ASSERT_EQ(InfoRead(nullptr, vhcl, (data + "/Vehicle/DemoCar").c_str()), 0);
    ASSERT_EQ(InfoRead(nullptr, testRun, (data + "/TestRun/DemoRun").c_str()), 0);
    LogCatcher log;
    ASSERT_EQ(Car_New(vhcl), 0) << log.text();
    const std::string t = printed([](FILE* f) { ModelCheck_PrintMassBlock(f, 0); });
    EXPECT_TRUE(hasLine(t, "Total mass               kg         ", "  1300.000")) << t;
    EXPECT_TRUE(hasLine(t, "Sprung weight            N          ", " 11080.780")) << t;
    EXPECT_TRUE(hasLine(t, "Unsprung mass (total)    kg         ", "   170.000\n")) << t;

    Car_Delete();
    InfoDestroy(vhcl);
    SimCore.TestRunInf = nullptr;
    InfoDestroy(testRun);
    Env = Env_Template;
    road = cartest::HelperRoad{};
    BodyFrame_Cleanup();
    SimCore.Dir.Data[0] = '\0';
    SimCore.VhclReloaded = 0;
    Vehicle_Init();
    Model_Cleanup();
}

TEST(ModelCheckHelpers, FileNameBufferAndThreeIntegers)
{
    char other[8] = "";
    EXPECT_EQ(ModelCheck_FNamePrintf(other, "%s_%02d", "Sweep", 3), 8);
    EXPECT_STREQ(carModelCheck.fileName, "Sweep_03");
    EXPECT_STREQ(other, "");
    int a = -1, b = -1, c = -1;
    EXPECT_EQ(ModelCheck_Scan3Int("1 0 1", "%i,%i,%i", &a, &b, &c), 3);
    EXPECT_EQ(a + b + c, 2);
    EXPECT_EQ(ModelCheck_Scan3Int("4 x", "", &a, &b, &c), 1);
    EXPECT_EQ(ModelCheck_Scan3Int("", "", &a, &b, &c), 0);
}

} // namespace

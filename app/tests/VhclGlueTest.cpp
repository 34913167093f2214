/* The vehicle glue in-process: a Vehicle-class kind chosen by the data set's identity, the kinds
 * it cannot simulate, and the lifetime of the vehicle objects across test runs. */
#include "app/App.h"
#include "app/AppInt.h"
#include "app/User.h"
#include "app/tests/ProgramTestSupport.h"
#include "core/Core.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Counts {
    int news, calcs, deletes;
};
Counts counts;
int instance;

void* modelNew(tInfo*, void*, const char*)
{
    counts.news++;
    return &instance;
}
int modelCalc(void* inst, void*, double)
{
    counts.calcs += inst == &instance;
    return 0;
}
void modelDelete(void* inst)
{
    counts.deletes += inst == &instance;
}

std::string logText;
int logHook(int, const char* line)
{
    logText += line;
    return 1;
}

class VhclGlue : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        tModelClassDescr d{};
        d.Version = 1;
        Model_SetSlot(&d, MODEL_SLOT_NEW, modelNew);
        Model_SetSlot(&d, MODEL_SLOT_CALC, modelCalc);
        Model_SetSlot(&d, MODEL_SLOT_DELETE, modelDelete);
        ASSERT_EQ(Model_Register(ModelClass_Vehicle, "Foo", &d, 0), 0);
        PowerTrain_RegisterAll();
        counts = {};
        SimCore.VhclClass = VhclClass_Car;
        SimCore.Reco.Active = 0;
        SimCore.TestRunInf = InfoCreate();
        /* what Vhcl_Init does but the car's FMU proxies, which need the program's FMU import */
        Vehicle_Init();
        BodyFrame_Init();
        oldHook = Log_SetHook(logHook);
        logText.clear();
    }
    void TearDown() override
    {
        Vhcl_End();
        Vhcl_Cleanup();
        Log_SetHook(oldHook);
        InfoDestroy(SimCore.VehicleInf);
        SimCore.VehicleInf = nullptr;
        InfoDestroy(SimCore.TestRunInf);
        SimCore.TestRunInf = nullptr;
        SimCore.VhclReloaded = 0;
        Model_Cleanup();
    }
    /* The loader's part: a data set of this identity, loaded anew. */
    void load(const char* ident)
    {
        InfoDestroy(SimCore.VehicleInf);
        SimCore.VehicleInf = InfoCreate();
        InfoSetString(SimCore.VehicleInf, "FileIdent", ident);
        InfoSetString(SimCore.VehicleInf, "Brake.Kind", "none");
        InfoSetString(SimCore.VehicleInf, "PowerTrain.Kind", "Dummy");
        Vhcl_DataSetLoaded(SimCore.VehicleInf);
        SimCore.VhclReloaded = 1;
    }
    tLogHook oldHook = nullptr;
};

TEST_F(VhclGlue, VehicleClassKindRunsAndLivesUntilTheNextLoad)
{
    load("Kestrion-Car-Foo 1");
    EXPECT_EQ(Vehicle.KindData, VhclKind_Model);
    ASSERT_NE(Vehicle.ExtraData, nullptr);   /* empty without "VehicleModel.ExtraData" */
    ASSERT_EQ(Vhcl_New(), 0) << logText;
    EXPECT_EQ(Vehicle.KindUsed, VhclKind_Model);
    EXPECT_EQ(BrakeDisabled, 1);
    EXPECT_EQ(PowerTrainDisabled, 0);
    EXPECT_EQ(SteeringDisabled, 1);
    EXPECT_EQ(Vehicle.nWheels, 4);   /* the configuration defaults */
    EXPECT_EQ(counts.news, 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Vhcl_Calc(0.001), 0);
    EXPECT_EQ(counts.calcs, 3);

    /* a test-run end keeps the model; a start without a new load only renews road handles */
    Vhcl_Delete();
    SimCore.VhclReloaded = 0;
    ASSERT_EQ(Vhcl_New(), 0);
    EXPECT_EQ(counts.news, 1);
    EXPECT_EQ(counts.deletes, 0);
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
    EXPECT_EQ(counts.calcs, 4);

    /* the idle check sees what the model's last cycle left: its GetIdle does not look again */
    Vehicle.v = 5;
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
    Vehicle.v = 0;
    EXPECT_EQ(Vhcl_GetIdle(0.001), 1);
    EXPECT_EQ(AppVhcl.Speed, 5);
    EXPECT_EQ(User_Check_IsIdle(1), 0);
    Vehicle.Steer.Ang = 0.1;
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
    EXPECT_EQ(AppVhcl.Speed, 0);
    EXPECT_EQ(User_Check_IsIdle(1), 0) << "the steering still turned";
    Vehicle.Steer.Ang = 0;
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
    EXPECT_EQ(User_Check_IsIdle(1), 1);

    /* a new load deletes the old model first */
    load("Kestrion-Car-Foo 1");
    ASSERT_EQ(Vhcl_New(), 0);
    EXPECT_EQ(counts.deletes, 1);
    EXPECT_EQ(counts.news, 2);
    EXPECT_EQ(Vhcl_GetIdle(0.001), 1);
    Vhcl_End();
    EXPECT_EQ(counts.deletes, 2);
}

TEST_F(VhclGlue, KindsThatCannotBeSimulated)
{
    const struct {
        const char* ident;
        int kind;
    } cases[] = {
        {"Kestrion-Car-KS4SL 9", VhclKind_KS4SL},
        {"Kestrion-Trailer 9", VhclKind_Unknown},
    };
    for (const auto& c : cases) {
        load(c.ident);
        EXPECT_EQ(Vehicle.KindData, c.kind) << c.ident;
        logText.clear();
        EXPECT_EQ(Vhcl_New(), -2) << c.ident;
        EXPECT_NE(logText.find("Vehicle dataset: Unsupported vehicle kind"), std::string::npos) << c.ident;
        EXPECT_EQ(Vhcl_Calc(0.001), 0);
    }
    EXPECT_EQ(counts.news, 0);

    /* an unknown Vehicle-class kind fails the vehicle's bit only */
    load("Kestrion-Car-Bar 1");
    logText.clear();
    EXPECT_EQ(Vhcl_New(), -2);
    EXPECT_NE(logText.find("Car: Unknown vehicle kind 'Bar', version 1"), std::string::npos);
}

/* The powertrain of the data set: made with the other vehicle objects and stepped every cycle;
 * a kind it cannot make fails its bit and leaves the Dummy kind; one the data set marks as not
 * simulated gets the configuration reader and the outside idle set-up, and per cycle only the
 * output step. */
TEST_F(VhclGlue, PowerTrainIsMadeSteppedAndDeleted)
{
    const struct {
        const char* kind;
        const char* iDiff;   /* "PowerTrain.DL.iDiff", which the reader requires */
        int rv, disabled;
        const char* message;
    } cases[] = {
        {"Dummy", nullptr, 0, 0, nullptr},
        {"Foo 2", nullptr, -16, 0, "PowerTrain: Unknown kind 'Foo', version 2"},
        {"none", "3.5", 0, 1, nullptr},
        {"none", nullptr, -16, 1, "PowerTrain.DL.iDiff"},
    };
    const tSCState state0 = SimCore.State;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        load("Kestrion-Car-Foo 1");
        InfoSetString(SimCore.VehicleInf, "PowerTrain.Kind", c.kind);
        InfoSetString(SimCore.VehicleInf, "PowerTrain.GearBox.iForwardGears", "3.0 2.0 1.0");
        if (c.iDiff)
            InfoSetString(SimCore.VehicleInf, "PowerTrain.DL.iDiff", c.iDiff);
        logText.clear();
        EXPECT_EQ(Vhcl_New(), c.rv) << logText;
        EXPECT_EQ(PowerTrainDisabled, c.disabled);
        if (c.message) {
            EXPECT_NE(logText.find(c.message), std::string::npos) << logText;
        }
        /* a kind is in place either way, the Dummy one after a failure */
        EXPECT_EQ(Vehicle.PTPresent, 1);
        if (c.disabled && c.rv == 0) {
            EXPECT_EQ(Vehicle.iDiff, 3.5);
            EXPECT_EQ(Vehicle.nFGears, 3);
            /* an outside model's results pass through the output step alone */
            PowerTrain.IF.Engine_rotv = 123.0;
            EXPECT_EQ(PowerTrain.IF.OperationState, PTOperState_Drive);
            /* outside the run a wheel rolling at 1 m/s under a standing vehicle */
            SimCore.State = SCState_Idle;
            Vehicle.v = 0.0;
            Vehicle.Wheel[0]->vBelt = 1.0;
        }
        /* (the controller's first step only places its tolerance band) */
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(Vhcl_Calc(0.001), 0);
        SimCore.State = state0;
        if (c.disabled && c.rv == 0) {
            EXPECT_EQ(Vehicle.Engine_rotv, 123.0);
            EXPECT_EQ(Vehicle.OperationState, PTOperState_Drive);
            /* is held back by the idle wheel control: gain 50 N m per m/s */
            EXPECT_NEAR(Vehicle.Wheel[0]->Trq_T2W, -50.0, 1e-9);
        }
        Vhcl_End();
        EXPECT_EQ(Vehicle.PTPresent, 0);
    }

    /* the program's internal first run makes none: its tires' dummy wheels have no inertia */
    InfoSetString(SimCore.TestRunInf, "~SimCore.DummyTestRun", "1");
    load("Kestrion-Car-Foo 1");
    logText.clear();
    EXPECT_EQ(Vhcl_New(), 0) << logText;
    EXPECT_EQ(Vehicle.PTPresent, 0);
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
}

TEST_F(VhclGlue, DefaultDataSetIsABuiltInCar)
{
    tInfo* inf = InfoCreate();
    Vhcl_FillDefaultDataSet(inf);
    Vhcl_DataSetLoaded(inf);
    EXPECT_EQ(Vehicle.KindData, VhclKind_BuiltIn);
    EXPECT_EQ(Vehicle.ExtraData, nullptr);
    InfoDestroy(inf);
}

} // namespace

/* Ten test runs in one process that read the demo car anew each time: what each start makes,
 * the glue deletes before the next (the sanitizer build sees any leak at exit). */
namespace {

TEST(VhclGlueRuns, TenRunsReloadingTheVehicle)
{
    namespace fs = std::filesystem;
    fs::path root, proj, out;
    kstest::copyDemo("ks_vhclglue_", root, proj, out);
    {
        std::ofstream run(proj / "Data/TestRun/DemoRun", std::ios::app);
        run << "Vehicle.Reload = Always\n";
    }
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                      "-tstop", "0.05"},
                                     &code),
              0)
        << code;
    ASSERT_EQ(SimCore.State, SCState_Idle);
    const int nErr0 = Log_nError;
    for (int run = 0; run < 10; run++) {
        SCOPED_TRACE(run);
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Simulate; }));
        EXPECT_EQ(SimCore.VhclReloaded, 1);
        EXPECT_EQ(Vehicle.KindUsed, VhclKind_BuiltIn);
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    }
    EXPECT_EQ(Log_nError, nErr0);
    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace

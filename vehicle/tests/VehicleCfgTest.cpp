/* Vehicle configuration: kinds from the FileIdent, component switches, the configuration
 * summary of a Vehicle-class model's data set, start speeds and the Vehicle-class model. */
#include "brake_steer/Brake.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "records/DrivManRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "vehicle/Vehicle.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Owns one data set for the length of a scope. Do not copy it: the implicit copy would share the
// pointer and both destructors would destroy it.
struct InfoPtr {
    tInfo* p = InfoCreate();
    ~InfoPtr() { InfoDestroy(p); }
    void set(const char* k, const char* v) { InfoSetString(p, k, v); }
};

// The class word must end at a dash or at the white space before the version, so "Carx" is
// unknown. A name after a further dash selects a model kind, registered or not, except for the one
// name that has a kind of its own.
TEST(VehicleCfgTest, KindFromFileIdent)
{
    const struct {
        const char* ident;   /* nullptr: no key */
        int kind;
    } cases[] = {
        {"Kestrion-Car 9", VhclKind_BuiltIn},
        {"Kestrion-Car-Foo 1", VhclKind_Model},
        {"Kestrion-Car-KS4SL 9", VhclKind_KS4SL},
        {"Kestrion-Truck-Bar\t2", VhclKind_Model},
        {"Kestrion-Motorcycle 9", VhclKind_BuiltIn},
        {"Kestrion-Trailer 9", VhclKind_Unknown},
        {"Kestrion-Carx 9", VhclKind_Unknown},
        {"Car 9", VhclKind_Unknown},
        {"", VhclKind_Unknown},
        {"Kestrion-", VhclKind_Unknown},
        {nullptr, VhclKind_Unknown},
    };
    for (const auto& c : cases) {
        // A new data set for each case, so the case without a key does not see the ident of the
        // case before.
        InfoPtr inf;
        if (c.ident)
            inf.set("FileIdent", c.ident);
        EXPECT_EQ(Vehicle_GetFileIdentKind(inf.p), c.kind) << (c.ident ? c.ident : "(none)");
    }
    // A null data set is accepted and counts as unknown.
    EXPECT_EQ(Vehicle_GetFileIdentKind(nullptr), VhclKind_Unknown);
}

// Gives each test a fresh model registry, vehicle state and temporary data directory. These are
// process-wide globals, so TearDown has to put them back for the tests that follow.
class VehicleCfgEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        Brake_Dummy_Register();
        Vehicle_Init();
        SimCore.VhclClass = VhclClass_Car;
        SimCore.Reco.Active = 0;
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("vhclcfg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Misc");
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        DrivMan.Init = tDrivManInit{};
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        // An empty string again, because the directory it named has just been removed.
        SimCore.Dir.Data[0] = '\0';
        Model_Cleanup();
        Vehicle_Init();
        DrivMan.Init = tDrivManInit{};
    }
    // Writes a data file below Misc, with the header line put in front of the given text, and
    // returns its full path. The stream is a temporary that closes at the end of its statement, so
    // the file is complete before the path is returned.
    std::string file(const char* name, const std::string& text)
    {
        const std::filesystem::path p = dir / "Misc" / name;
        std::ofstream(p) << "#QUORVANT1 - Do not remove this line!\n" << text;
        return p.string();
    }
    std::filesystem::path dir;
};

TEST_F(VehicleCfgEnv, ComponentSwitches)
{
    // Has to outlive the table below, which keeps only the c_str() pointer.
    const std::string sep = file("BrakeDummy", "FileIdent = Kestrion-Brake-Dummy 9\n");
    // A component counts as switched off with no key, an empty kind, "none" or the special kind; a
    // named kind or a file name alone switches it on.
    const struct {
        const char* key;
        const char* value;
        int disabled;
    } cases[] = {
        {"Brake.Kind", "none", 1},
        {"Brake.Kind", "KS4SL", 1},
        {"Brake.Kind", "Dummy", 0},
        {"Brake.Kind", "", 1},
        {"Brake.FName", sep.c_str(), 0},
        {nullptr, nullptr, 1},
    };
    LogCatcher log;
    for (const auto& c : cases) {
        InfoPtr v;
        if (c.key)
            v.set(c.key, c.value);
        EXPECT_EQ(Vehicle_CompDisabled(v.p, "Brake"), c.disabled) << (c.key ? c.key : "") << " " << (c.value ? c.value : "");
    }
    // Switching a component off is a normal setting and must not be logged as an error.
    EXPECT_FALSE(log.has("ERROR")) << log.text();
}

TEST_F(VehicleCfgEnv, ExtraDataFromMisc)
{
    file("Extra", "Foo = 3\n");
    InfoPtr v;
    // Without the key the result is an empty data set, not null. The caller owns what is returned
    // and must destroy it.
    tInfo* none = Vehicle_ReadExtraData(v.p);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(iKeyExists(none, "Foo"));
    InfoDestroy(none);

    v.set("VehicleModel.ExtraData", "Extra");
    tInfo* extra = Vehicle_ReadExtraData(v.p);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(iGetIntDef(extra, "Foo", 0), 3);
    InfoDestroy(extra);

    LogCatcher log;
    v.set("VehicleModel.ExtraData", "Missing");
    // A named file that cannot be found gives null, which separates it from the case with no key.
    EXPECT_EQ(Vehicle_ReadExtraData(v.p), nullptr);
}

TEST_F(VehicleCfgEnv, DefaultsFillTheSummary)
{
    // Values that differ from the defaults, among them a wheel slot beyond the four default
    // wheels, show that the summary is reset and not just partly filled.
    Vehicle.nWheels = 8;
    Vehicle.WhlRotvStart[5] = 7.0;
    VehicleModelId = 1;
    Vehicle_nAxle = 2;
    VehicleCfg_SetDefaults(VhclClass_Car);
    EXPECT_EQ(VehicleModelId, 0);
    EXPECT_EQ(Vehicle_nAxle, 0);
    EXPECT_EQ(Vehicle.CfgValid, 1);
    EXPECT_EQ(Vehicle.nWheels, 4);
    EXPECT_EQ(Vehicle.WhlRotvStart[5], 0.0);
    EXPECT_EQ(Vehicle.nFGears, 5);
    // Gear tables are read with the gear number itself as index, so [2] is second gear. Reverse
    // ratios are stored negative.
    EXPECT_DOUBLE_EQ(Vehicle.iFGear[2], 1.9);
    EXPECT_DOUBLE_EQ(Vehicle.iBGear[1], -4.0);
    EXPECT_DOUBLE_EQ(Vehicle.WheelCfg[1].pos[1], 0.75);
    EXPECT_DOUBLE_EQ(Vehicle.BodyI[1][1], 2000);

    /* motorcycles and reconfigurations keep what they have */
    Vehicle.nWheels = 2;
    // The 2 just set must survive both calls: the first is turned away by the class, the second by
    // the active reconfiguration.
    VehicleCfg_SetDefaults(VhclClass_MCycle);
    EXPECT_EQ(Vehicle.nWheels, 2);
    SimCore.Reco.Active = 1;
    VehicleCfg_SetDefaults(VhclClass_Car);
    // Put back at once, since SimCore is a global that later code reads.
    SimCore.Reco.Active = 0;
    EXPECT_EQ(Vehicle.nWheels, 2);
}

TEST_F(VehicleCfgEnv, StartSpeeds)
{
    VehicleCfg_SetDefaults(VhclClass_Car);
    Vehicle.WhlRadius = 0.31;
    Vehicle.iDiff = 4;

    DrivMan.Init.Velocity = 0.5;
    DrivMan.Init.GearNo = 2;
    // A leftover that must be cleared: at 0.5 the vehicle is too slow for a running start and the
    // engine speed becomes 0.
    Vehicle.EngRotvStart = 99;
    EXPECT_EQ(Vehicle_SetStartSpeeds(), 0);
    EXPECT_EQ(Vehicle.EngRotvStart, 0.0);

    // Engine speed is velocity / wheel radius * final drive * gear ratio: 10 / 0.31 = 32.26, times
    // 4 = 129.03, times 1.9 = 245.16. Reverse uses the size of its ratio, so -4.0 still gives a
    // positive 516.13. Neutral and gears outside the tables use a factor of 1.
    const struct {
        int gear;
        double rotvMax;
        double want;
    } cases[] = {
        {2, 837.75804, 10 / 0.31 * 4 * 1.9},   /* 245.16 rad/s */
        {2, 200, 200},                          /* limited */
        {50, 837.75804, 10 / 0.31 * 4},         /* beyond the tables: as neutral */
        {-50, 837.75804, 10 / 0.31 * 4},
        {-1, 837.75804, 10 / 0.31 * 4 * 4.0},
        {0, 837.75804, 10 / 0.31 * 4},
    };
    for (const auto& c : cases) {
        // A slot that is not zero counts as already set and would be kept, so the slots are
        // cleared before each case.
        for (double& w : Vehicle.WhlRotvStart)
            w = 0.0;
        Vehicle.EngRotvMax = c.rotvMax;
        DrivMan.Init.Velocity = 10;
        DrivMan.Init.GearNo = c.gear;
        EXPECT_EQ(Vehicle_SetStartSpeeds(), 0);
        EXPECT_NEAR(Vehicle.EngRotvStart, c.want, 1e-9) << "gear " << c.gear;
        EXPECT_NEAR(Vehicle.DriveRotvStart, 10 / 0.31 * 4, 1e-9);
        EXPECT_NEAR(Vehicle.WhlRotvStart[3], 10 / 0.31, 1e-12);
        // With nWheels at 4, the slots from 4 on are not filled.
        EXPECT_EQ(Vehicle.WhlRotvStart[4], 0.0);
    }
    /* a set slot stays, and the engine follows the mean wheel */
    for (double& w : Vehicle.WhlRotvStart)
        w = 0.0;
    Vehicle.WhlRotvStart[1] = 3.0;
    Vehicle.EngRotvMax = 837.75804;
    DrivMan.Init.GearNo = 1;
    Vehicle_SetStartSpeeds();
    EXPECT_EQ(Vehicle.WhlRotvStart[1], 3.0);
    EXPECT_NEAR(Vehicle.WhlRotvStart[0], 10 / 0.31, 1e-12);
    // The first 4 is the number of wheels, the second the final drive: (3 * 32.26 + 3) / 4 =
    // 24.94, times 4 = 99.77 rad/s.
    EXPECT_NEAR(Vehicle.DriveRotvStart, (3 * 10 / 0.31 + 3.0) / 4 * 4, 1e-9);
    EXPECT_NEAR(10 / 0.31 * 4 * 1.9, 245.16, 0.005);

    /* slow but above idle speed: raised to idle; iDiff 0 counts as 1 */
    for (double& w : Vehicle.WhlRotvStart)
        w = 0.0;
    Vehicle.iDiff = 0;
    DrivMan.Init.Velocity = 1;
    DrivMan.Init.GearNo = 1;
    Vehicle_SetStartSpeeds();
    // The replacement is written back to the summary, so later readers do not meet the zero
    // either.
    EXPECT_EQ(Vehicle.iDiff, 1.0);
    EXPECT_DOUBLE_EQ(Vehicle.EngRotvStart, Vehicle.EngRotvIdle);
}

// Reads gear lists, final drive, idle speed and kinds from a data set. The number of ratios in a
// list sets the gear count, and the first ratio belongs to gear 1.
TEST_F(VehicleCfgEnv, PowerTrainGears)
{
    InfoPtr v;
    v.set("PowerTrain.DL.iDiff", "3.5");
    v.set("PowerTrain.GearBox.iForwardGears", "4 3 2 1.5 1.2 1 0.9 0.8 0.7");
    v.set("PowerTrain.GearBox.iBackwardGears", "-3.8");
    v.set("PowerTrain.Engine.nIdle", "1000");
    v.set("PowerTrain.PTKind", "HEV_Serial");
    VehicleCfg_SetDefaults(VhclClass_Car);
    ASSERT_EQ(VehicleCfg_ReadPowerTrain(v.p), 0);
    EXPECT_EQ(Vehicle.nFGears, 9);
    EXPECT_DOUBLE_EQ(Vehicle.iFGear[9], 0.7);
    EXPECT_EQ(Vehicle.nBGears, 1);
    EXPECT_DOUBLE_EQ(Vehicle.iBGear[1], -3.8);
    EXPECT_DOUBLE_EQ(Vehicle.iDiff, 3.5);
    EXPECT_EQ(Vehicle.PTKind, 5);
    // No gearbox kind was given, so this is the value for a missing key.
    EXPECT_EQ(Vehicle.GBKind, 1);
    // The data set gives revolutions per minute, the summary holds rad/s: 1000 * pi / 30 = 104.72.
    EXPECT_NEAR(Vehicle.EngRotvIdle, 104.719755, 1e-9);

    std::string many;
    // A list of 43 ratios is over the limit and makes the whole read fail; it is not cut to fit.
    for (int i = 0; i < 43; i++)
        many += "1 ";
    v.set("PowerTrain.GearBox.iForwardGears", many.c_str());
    LogCatcher log;
    EXPECT_EQ(VehicleCfg_ReadPowerTrain(v.p), -1);
    EXPECT_TRUE(log.has("Get VehicleCfg parameters: Invalid number of forward gears"));

    /* an unknown gearbox kind reads no gears */
    v.set("PowerTrain.GearBox.GBKind", "CVT");
    // The list of 43 ratios is still in the data set, so success here shows that the list is not
    // even looked at.
    ASSERT_EQ(VehicleCfg_ReadPowerTrain(v.p), 0);
    EXPECT_EQ(Vehicle.GBKind, 0);
    EXPECT_EQ(Vehicle.nFGears, 0);
}

/* The keys a Vehicle-class model's data set needs for VehicleCfg_Read. */
void modelDataSet(InfoPtr& v)
{
    v.set("Wheel.fl.pos", "3 0.8 0.3");
    v.set("Wheel.fr.pos", "3 -0.8 0.3");
    v.set("Wheel.rl.pos", "0 0.8 0.3");
    v.set("Wheel.rr.pos", "0 -0.8 0.3");
    v.set("Hitch.pos", "-1 0 0.4");
    v.set("Body.pos", "1.5 0 0.6");
    v.set("Body.mass", "1200");
    v.set("Body.I", "400 2100 2200");
}

// Checks the sizes derived from the data set. Positions are first shifted by the reference point,
// so 0.3 - 0.1 = 0.2 for the wheel height.
TEST_F(VehicleCfgEnv, ModelDataSetGeometry)
{
    InfoPtr v;
    modelDataSet(v);
    v.set("RefPointInputSystem", "0 0 0.1");
    v.set("Wheel.rl.I", "1 2.5 1");
    v.set("Wheel.fl.NomRadius", "0.33");
    VehicleCfg_SetDefaults(VhclClass_Car);
    ASSERT_EQ(VehicleCfg_Read(v.p, VhclClass_Car), 0);
    EXPECT_DOUBLE_EQ(Vehicle.WheelCfg[0].pos[2], 0.2);   /* less the reference point */
    EXPECT_DOUBLE_EQ(Vehicle.WhlIyy[2], 2.5);
    EXPECT_DOUBLE_EQ(Vehicle.WhlIyy[0], 1.0);
    // Left minus right wheel y, 0.8 - (-0.8) = 1.6; the wheel base is front minus rear x, 3 - 0.
    EXPECT_DOUBLE_EQ(Vehicle.TrackCfg, 1.6);
    EXPECT_DOUBLE_EQ(Vehicle.WheelBaseCfg, 3.0);
    EXPECT_DOUBLE_EQ(Vehicle.OverhangFront, 1.2);
    EXPECT_DOUBLE_EQ(Vehicle.OverhangRear, 1.0);
    // Axle positions count from the body's position at x = 1.5: 3 - 1.5 = 1.5 and 0 - 1.5 = -1.5.
    EXPECT_DOUBLE_EQ(Vehicle.AxleXFront, 1.5);
    EXPECT_DOUBLE_EQ(Vehicle.AxleXRear, -1.5);
    EXPECT_DOUBLE_EQ(Vehicle.BodyMass, 1200);
    EXPECT_DOUBLE_EQ(Vehicle.BodyIyy, 2100);
    // The mean over the four wheels: one radius comes from the data set, the other three keep the
    // default 0.31, which gives 0.315.
    EXPECT_NEAR(Vehicle.WhlRadius, (0.33 + 3 * 0.31) / 4, 1e-12);

    /* a skin inside the wheels warns and gives 0 */
    v.set("Vehicle.OuterSkin", "1 1 0.2 2 -1 1.5");
    LogCatcher log;
    ASSERT_EQ(VehicleCfg_Read(v.p, VhclClass_Car), 0);
    EXPECT_EQ(Vehicle.OverhangFront, 0.0);
    EXPECT_EQ(Vehicle.OverhangRear, 0.0);
    EXPECT_TRUE(log.has("smaller than the one of front axle"));
}

TEST_F(VehicleCfgEnv, ModelDataSetErrors)
{
    const struct {
        const char* key;
        const char* value;   /* nullptr: removed by an empty data set of that key */
        const char* message;
    } cases[] = {
        {"VehicleModel", "Vhcl_3Axle", "Get VehicleCfg parameters: reading wheel rl2 position failed"},
        {"Hitch.pos", "1 2", "Get VehicleCfg parameters: reading hitch position failed"},
        {"Vehicle.OuterSkin", "1 2 3 4 5 6 7", "Get VehicleCfg parameters: reading outerskin failed"},
        {"Body.pos", "1", "Get VehicleCfg parameters: reading body position failed"},
        {"Body.I", "1 2 3 4", "Get VehicleCfg parameters: reading body inertia failed"},
    };
    for (const auto& c : cases) {
        InfoPtr v;
        // Each case starts from a complete data set and spoils one key, so the expected message
        // can only come from that key.
        modelDataSet(v);
        v.set(c.key, c.value);
        LogCatcher log;
        EXPECT_EQ(VehicleCfg_Read(v.p, VhclClass_Car), -1) << c.key;
        EXPECT_TRUE(log.has(c.message)) << c.key;
    }
    InfoPtr v;
    LogCatcher log;
    // The data set is empty here, yet the message names the class: it is checked before any wheel
    // key is read.
    EXPECT_EQ(VehicleCfg_Read(v.p, VhclClass_MCycle), -1);
    EXPECT_TRUE(log.has("Get VehicleCfg parameters: unsupported vehicle class"));
}

/* A Vehicle-class kind of the test: counts its calls. */
struct TestModel {
    static inline int news = 0, calcs = 0, deletes = 0, decls = 0;
    // Only its address matters: New hands it out as the instance, and Calc and Delete count a call
    // only when they get the same pointer back.
    static inline int inst = 42;
    static void* New(tInfo*, void*, const char*)
    {
        news++;
        return &inst;
    }
    static int Calc(void* i, void*, double)
    {
        calcs += i == &inst;
        return 0;
    }
    static void Delete(void* i) { deletes += i == &inst; }
    static void Decl(void*) { decls++; }
};

// Follows a registered kind from New through Calc to Delete, then tries an unknown kind and a
// version that is too new.
TEST_F(VehicleCfgEnv, VehicleClassModel)
{
    tModelClassDescr d{};
    // Together with the next line this accepts data set versions 1 and 2: "Foo 2" is created below
    // and "Foo 3" refused.
    d.Version = 2;
    d.CompatVersion = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, TestModel::New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, TestModel::Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, TestModel::Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, TestModel::Decl);
    ASSERT_EQ(Model_Register(ModelClass_Vehicle, "Foo", &d, 0), 0);
    // The counters are static and keep their values when the test is repeated in one process.
    TestModel::news = TestModel::calcs = TestModel::deletes = 0;

    InfoPtr v;
    v.set("FileIdent", "Kestrion-Car-Foo 2");
    ASSERT_EQ(VhclModel_New(v.p), 0);
    EXPECT_EQ(TestModel::news, 1);
    EXPECT_EQ(VhclModel_Calc(0.001), 0);
    EXPECT_EQ(TestModel::calcs, 1);
    VhclModel_Delete();
    EXPECT_EQ(TestModel::deletes, 1);
    EXPECT_EQ(VhclModel_Calc(0.001), 0);   /* nothing runs after Delete */
    EXPECT_EQ(TestModel::calcs, 1);

    LogCatcher log;
    v.set("FileIdent", "Kestrion-Car-Bar 1");
    EXPECT_EQ(VhclModel_New(v.p), -1);
    EXPECT_TRUE(log.has("Car: Unknown vehicle kind 'Bar', version 1"));
    // A failed New leaves no current model behind.
    EXPECT_EQ(VhclModel_Descr(), nullptr);
    v.set("FileIdent", "Kestrion-Car-Foo 3");   /* newer than the kind */
    EXPECT_EQ(VhclModel_New(v.p), -1);
    // Delete after a failed New is allowed and does not reach the model's own delete, so the count
    // stays at 1.
    VhclModel_Delete();
    EXPECT_EQ(TestModel::deletes, 1);
}

TEST_F(VehicleCfgEnv, TireServicesAskForAModelAndATire)
{
    LogCatcher log;
    // The tire services look at the kind in use first. With a built-in vehicle that is the error;
    // with a model kind the check goes on to the missing tire data.
    Vehicle.KindUsed = VhclKind_BuiltIn;
    EXPECT_EQ(Tire_CheckIF(0, 1), -1);
    EXPECT_TRUE(log.has("Tire FL: Unsupported vehicle kind"));
    Vehicle.KindUsed = VhclKind_Model;
    EXPECT_EQ(Tire_CheckIF(1, 0), -1);
    EXPECT_TRUE(log.has("Tire FR: No tire data"));
    tTire t{};
    // The last argument asks for the twin tire. It is refused although the data set is null, so
    // the data set need not be valid here.
    EXPECT_EQ(UserVehicle(&t, nullptr, 0, 1, 1), -1);
    EXPECT_TRUE(log.has("UserVehicle: twin tire for tire=0 not supported"));
    InfoPtr v;
    EXPECT_EQ(UserVehicle(&t, v.p, 0, 1, 0), 0);   /* no tire named: none */
    EXPECT_EQ(Tire_Get(0), nullptr);
    // An index without a tire is no error: there is nothing to calculate and the result is 0.
    EXPECT_EQ(Tire_CalcSimByIndex(0.001, 30), 0);
}

} // namespace

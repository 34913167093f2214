/* The aerodynamics, engine-torque and tire checks of the model check on the car built in code:
 * the files they write, their samples against the models evaluated directly, and their
 * failures. */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using McDat = tAsciiCols;

McDat readMcDat(const fs::path& p) { return readAsciiCols(p.string()); }

std::string readMcText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class McComp : public ::testing::Test {
protected:
    cartest::CarBuild cb;
    fs::path dir;
    tInfo* sel = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        cb.run(1);
        DDict_Init();
        dir = fs::temp_directory_path() /
              ("ks_mccomp_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.c_str());
        SimCore.VehicleInf = cb.inf;
        carModelCheck.carCopy = nullptr;
        sel = InfoCreate();
        Log_Reset();
    }
    void TearDown() override
    {
        InfoDestroy(sel);
        SimCore.VehicleInf = nullptr;
        SimCore.Dir.ModelCheck[0] = '\0';
        DDict_Cleanup();
        if (!HasFailure())
            fs::remove_all(dir);
        Log_Reset();
    }
    void set(const char* k, const char* v) { InfoSetString(sel, k, v); }
    McDat dat(const std::string& name) const { return readMcDat(dir / (name + ".dat")); }
    std::string info(const std::string& name) const { return readMcText(dir / (name + ".dat.info")); }
    size_t datFiles() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().extension() == ".dat";
        return n;
    }
};

/* ---------------- Aerodynamics ---------------- */

class McAero : public McComp {
protected:
    void coeff6x1()
    {
        Aero_Coeff6x1_Register();
        cb.set("Aero.Kind", "Coeff6x1");
        cb.set("Aero.Ax", "2.2");
        cb.set("Aero.pos", "1.0 0 0.6");
        cb.set("Aero.lReference", "2.6");
        const char* rows[] = {"-180 0.3 0 0.1 0 0.02 0", "-90 0.1 1.2 0.2 0.05 0.01 0.1",
                              "-30 0.25 0.5 0.15 0.01 0.03 0.05", "0 0.3 0 0.1 0 0.02 0",
                              "30 0.25 -0.5 0.15 -0.01 0.03 -0.05", "90 0.1 -1.2 0.2 -0.05 0.01 -0.1",
                              "180 0.3 0 0.1 0 0.02 0", nullptr};
        InfoSetText(cb.inf, "Aero.Coeff", rows);
        Env.AirDensity = 1.205;
        ASSERT_EQ(Aero_New(cb.inf, &car.Aero, 1), 0);
        const double marker[3] = {1.0, 0.0, 0.6};
        for (int k = 0; k < 3; k++)
            car.AeroMarker_1[k] = marker[k];
        set("Aero.DoIt", "1");
    }
    void TearDown() override
    {
        Aero_Delete(&car.Aero);
        McComp::TearDown();
    }
};

/* The input file holds the table rows within the range, ends included; the sweep 101 samples
 * from -180 to 180 deg in 3.6 deg steps with the model's flow angle and the drag area. */
TEST_F(McAero, InputRowsAndSweep)
{
    coeff6x1();
    set("Aero.tau", "-90 90");
    LogCatcher log;
    ASSERT_EQ(ModelCheck_Aero(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    const McDat in = dat("Aero_in");
    EXPECT_EQ(in["tau"], (std::vector<double>{-90, -30, 0, 30, 90}));
    EXPECT_EQ(in["cSideF"], (std::vector<double>{1.2, 0.5, 0, -0.5, -1.2}));

    InfoRemoveKey(sel, "Aero.tau");
    ASSERT_EQ(ModelCheck_Aero(sel), 0);
    const McDat s = dat("Aero");
    ASSERT_EQ(s.rows, 101u);
    EXPECT_EQ(dat("Aero_in").rows, 7u);
    for (size_t i = 0; i < s.rows; i++) {
        EXPECT_NEAR(s["cDragA"][i], s["cDragF"][i] * 2.2, 1e-5) << i;
        EXPECT_NEAR(s["tau"][i], s["tau_1"][i], 1e-4) << i;
        /* the flow comes from the commanded wind direction */
        const double a = -180.0 + 3.6 * i;
        EXPECT_NEAR(std::cos(s["tau"][i] / 57.29577951), std::cos(a / 57.29577951), 1e-5) << i;
        EXPECT_NEAR(std::fabs(std::sin(s["tau"][i] / 57.29577951)), std::fabs(std::sin(a / 57.29577951)), 1e-5) << i;
    }
    EXPECT_NE(info("Aero").find("Aero.Ax = 2.2"), std::string::npos);
    EXPECT_NE(info("Aero").find("Aero.WindVel = 100"), std::string::npos);
    for (double w : Vehicle.Wind_v)
        EXPECT_EQ(w, 0.0);
}

/* Rear axle ahead of the front: the message, the input file whole, no sweep sample. */
TEST_F(McAero, AxlesInWrongOrder)
{
    coeff6x1();
    for (int i = 2; i < 4; i++)
        car.Corner[i]->frame.t_0[0] += 5.0;
    LogCatcher log;
    EXPECT_EQ(ModelCheck_Aero(sel), 0);
    EXPECT_TRUE(log.has("Front axle must be in front of rear axle")) << log.text();
    EXPECT_EQ(dat("Aero_in").rows, 7u);
    const McDat s = dat("Aero");
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.rows, 0u);
}

/* An active kind other than Coeff6x1 (here none): the message, no file, 0; not selected: 1. */
TEST_F(McAero, UnsupportedKindAndSelection)
{
    EXPECT_EQ(ModelCheck_Aero(sel), 1);
    set("Aero.DoIt", "1");
    LogCatcher log;
    EXPECT_EQ(ModelCheck_Aero(sel), 0);
    EXPECT_TRUE(log.has("ModelCheck Aero: Unsupported aerodynamics model active")) << log.text();
    EXPECT_EQ(datFiles(), 0u);
}

/* ---------------- Engine ---------------- */

class McEngine : public McComp {
protected:
    tInfo* pt = nullptr;
    tPowerTrain saved{};   /* the powertrain record as the other tests know it */
    void SetUp() override
    {
        McComp::SetUp();
        saved = PowerTrain;
        PowerTrain_RegisterAll();
        pt = InfoCreate();
        InfoSetString(pt, "PowerTrain.Engine.Kind", "Linear");
        InfoSetString(pt, "PowerTrain.Engine.PowerRatio", "200");
        InfoSetString(pt, "PowerTrain.Engine.SpeedRange", "1000 5000");
        InfoSetString(pt, "PowerTrain.Engine.Crankshaft.Orientation", "y-axis");
        InfoSetString(pt, "PowerTrain.Engine.Bdy.mass", "150");
        InfoSetString(pt, "PowerTrain.Engine.Bdy.I", "1 1 1");
        ASSERT_EQ(PTEngine_New(pt), 0);
        Vehicle.CfgValid = 1;
        Vehicle.WhlRadius = 0.3;
        Vehicle.iDiff = 3.5;
        Vehicle.nFGears = 2;
        Vehicle.iFGear[1] = 3.0;
        Vehicle.iFGear[2] = 1.5;
        Vehicle.nBGears = 1;
        Vehicle.iBGear[1] = 3.2;
    }
    void TearDown() override
    {
        PTEngine_Delete();
        PowerTrain = saved;
        InfoDestroy(pt);
        McComp::TearDown();
    }
};

/* With the defaults: the grid, 11 per-pedal and 5 per-speed files; power, drive power and the
 * car's mass on every line; the tank refilled at the end. */
TEST_F(McEngine, DefaultFiles)
{
    LogCatcher log;
    ASSERT_EQ(ModelCheck_EngineTrq(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    EXPECT_EQ(datFiles(), 1u + 11u + 5u);
    const McDat g = dat("EngineTrq");
    EXPECT_EQ(g.rows, 11u * 101u);
    char name[32];
    for (int i = 0; i < 11; i++) {
        std::snprintf(name, sizeof name, "EngineTrq_Gas%02d", i);
        const McDat d = dat(name);
        EXPECT_EQ(d.rows, 101u) << name;
        EXPECT_NEAR(d["Gas"][0], 0.1 * i, 1e-6) << name;
    }
    for (int j = 0; j < 5; j++) {
        std::snprintf(name, sizeof name, "EngineTrq_n%02d", j);
        const McDat d = dat(name);
        ASSERT_EQ(d.rows, 101u) << name;
        EXPECT_NEAR(d["nRot"][0], 2000.0 * j, 1e-2) << name;
        for (size_t k = 0; k < d.rows; k++) {
            const double w = d["nRot"][k] / 9.549296586;   /* rad/s */
            EXPECT_NEAR(d["Power"][k], d["Torque"][k] * w / 1000.0, 1e-3 + 1e-5 * std::fabs(d["Power"][k]));
            for (const char* gear : {"FGear.1.", "FGear.2.", "BGear.1."}) {
                const std::string G(gear);
                const double v = d[G + "vVehicle"][k] / 3.6;
                EXPECT_NEAR(d[G + "Pwr_drive"][k], d[G + "Frc_drive"][k] * v / 1000.0,
                            1e-3 + 1e-5 * std::fabs(d[G + "Pwr_drive"][k]));
            }
        }
        EXPECT_NEAR(d["FGear.1.iDriveLine"][0], 10.5, 1e-5);
        EXPECT_NEAR(d["BGear.1.iDriveLine"][0], -11.2, 1e-5);
    }
    /* the torque law of the engine at full load and 3000 rpm */
    const McDat p = dat("EngineTrq_Gas10");
    EXPECT_NEAR(p["Torque"][37], 200.0, 1e-3);
    const std::string i = info("EngineTrq_n02");
    EXPECT_NE(i.find("Vehicle.MassTotal = 1160\n"), std::string::npos) << i;
    EXPECT_NE(i.find("PT.GB.nFGears = 2\n"), std::string::npos) << i;
    EXPECT_EQ(PowerTrain.EngineCUIF.Ignition, 0);
    EXPECT_EQ(PowerTrain.Engine.FuelFlow_ext, 0.0);
    EXPECT_NEAR(PowerTrain.Engine.FuelLevel, 100.0, 1e-9);
}

/* No pedal steps: no grid sample and no per-pedal file; the per-speed files stay. A wheel radius
 * of 0 fails the check with its message. */
TEST_F(McEngine, StepsAndRadius)
{
    set("EngineTrq.GasPedal.Steps", "0");
    set("EngineTrq.RotSpeed.Steps", "1");
    ASSERT_EQ(ModelCheck_EngineTrq(sel), 0);
    EXPECT_EQ(dat("EngineTrq").rows, 0u);
    EXPECT_FALSE(fs::exists(dir / "EngineTrq_Gas00.dat"));
    EXPECT_EQ(dat("EngineTrq_n04").rows, 101u);

    Vehicle.WhlRadius = 0.0;
    LogCatcher log;
    EXPECT_EQ(ModelCheck_EngineTrq(sel), -1);
    EXPECT_TRUE(log.has("Vehicle config struct: Incorrect wheel radius Vehicle.Cfg.WhlRadius=0")) << log.text();
    EXPECT_EQ(Vehicle.WhlRadius, 0.3);
    set("EngineTrq.DoIt", "0");
    EXPECT_EQ(ModelCheck_EngineTrq(sel), 1);
}

/* ---------------- Tire ---------------- */

class McTire : public McComp {
protected:
    void demoTires()
    {
        const std::string path = KS_TEST_DATA_DIR "/../../../examples/demo/Data/Tire/DemoTire";
        for (int i = 0; i < 4; i++) {
            Tire_Delete(&car.TireObj[i]);
            ASSERT_EQ(Tire_New(&car.TireObj[i], path.c_str(), i, i & 1 ? -1 : 1, 0), 0);
        }
        CarCorner_TireGroupsNew();
        set("Tire.DoIt", "1");
    }
};

/* With the defaults: variation 0 writes 5 x 3 files of 101 samples, variation 2 five files at
 * 5000 N over the slip angles -30 .. 30 deg; the lateral force equals the tire evaluated
 * directly at the same inputs. */
TEST_F(McTire, DefaultsAndDirectEvaluation)
{
    demoTires();
    LogCatcher log;
    ASSERT_EQ(ModelCheck_Tire(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    char name[64];
    for (int f = 0; f < 5; f++)
        for (int m = 0; m < 3; m++) {
            std::snprintf(name, sizeof name, "Tire_Fz%03d_Slp_m%03d", f, m);
            EXPECT_EQ(dat(name).rows, 101u) << name;
        }
    EXPECT_FALSE(fs::exists(dir / "Tire_Fz005_Slp_m000.dat"));
    for (int a = 0; a < 5; a++) {
        std::snprintf(name, sizeof name, "Tire_Fz000_Slp_a%03d_m000", a);
        const McDat d = dat(name);
        ASSERT_EQ(d.rows, 101u) << name;
        EXPECT_NEAR(d["Alpha"][50], -30.0 + 15.0 * a, 3e-3) << name;   /* 0.017453292 rad per deg */
        EXPECT_NEAR(d["Frc_W.z"][50], 5000.0, 1e-2) << name;
    }
    const std::string i = info("Tire_Fz000_Alpha_m002");
    EXPECT_NE(i.find("Tire.PosStr = front left"), std::string::npos) << i;
    EXPECT_NE(i.find("Var.q3.Name = Alpha"), std::string::npos) << i;

    /* the slip-angle file at 4000 N and friction 1 against the tire evaluated directly */
    const McDat s = dat("Tire_Fz002_Alpha_m002");
    ASSERT_EQ(s.rows, 101u);
    tTire& T = car.TireObj[0];
    auto calc = Model_CalcFunc(&T.Descr);
    for (size_t k = 0; k < s.rows; k += 10) {
        tTireIF IF{};
        IF.TireCalcMode = TireCalcModelCheck;
        IF.muRoad = 1.0;
        IF.Frc_W[2] = 4000.0;
        IF.Alpha = s["Alpha"][k] / 57.29577951;
        const double v = 27.0;
        for (int n = 0; n < 5; n++) {
            IF.P_v0_W[0] = v;
            IF.P_v0_W[1] = IF.Alpha != 0.0 ? v * std::tan(IF.Alpha) : 0.0;
            IF.P_v0_W[2] = 0.0;
            IF.vBelt = v;
            IF.Rim_rotv = v / (IF.rBelt_eff > 0.0 ? IF.rBelt_eff : 0.3);
            calc(T.instance, &IF, 1000.0);
        }
        EXPECT_NEAR(s["Frc_W.y"][k], IF.Frc_W[1], 1e-3 * std::fabs(IF.Frc_W[1]) + 0.5) << k;
    }
}

/* "Tire.No" out of range means the front left tire; a wheel without tire model fails. */
TEST_F(McTire, WheelChoiceAndMissingTire)
{
    set("Tire.DoIt", "1");
    set("Tire.No", "9");
    set("Tire.Frc_z.Steps", "1");
    set("Tire.muRoad.Steps", "1");
    set("Tire.vWheel.Steps", "3");
    set("Tire.SlipAngle.Steps", "3");
    set("Tire.InclinAng.Steps", "1");
    set("Tire.TurnSlip.Steps", "1");
    set("Tire.Frc_zVar.Fz.Steps", "3");
    set("Tire.Frc_zVar.vWheel.Steps", "1");
    set("Tire.Frc_zVar.SlipAngle.Steps", "1");
    LogCatcher log;
    ASSERT_EQ(ModelCheck_Tire(sel), 0) << log.text();
    const std::string i = info("Tire_Fz000_Slp_m000");
    EXPECT_NE(i.find("Tire.No = 0\n"), std::string::npos) << i;
    EXPECT_NE(i.find("Tire.PosStr = front left"), std::string::npos) << i;
    /* variation 6 over a force range of zero width: both ends the force variation 5 used */
    const McDat d = dat("Tire_Slp000_Fz_m000");
    ASSERT_EQ(d.rows, 3u);
    for (double f : d["Frc_W.z"])
        EXPECT_NEAR(f, 5000.0, 1e-2);

    set("Tire.No", "1");
    Tire_Delete(&car.TireObj[1]);
    LogCatcher log2;
    EXPECT_EQ(ModelCheck_Tire(sel), -1);
    EXPECT_TRUE(log2.has("Tire front right not initialized")) << log2.text();
    set("Tire.DoIt", "0");
    EXPECT_EQ(ModelCheck_Tire(sel), 1);
}

} // namespace

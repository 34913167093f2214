/* The rig's run on the car built in code: the selection, the refused cars in their order, a
 * missing configurator, the sample rate, a results folder too long for the file name, the
 * equilibria with the head of the results file, the engine's unknowns, and a carrier without
 * mass that the formed equations reveal. */
#include "vehicle/testrig/testrigInt.h"

#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "records/DrivManRecord.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cartest::CarBuild;

class RigRun : public ::testing::Test {
protected:
    CarBuild cb;
    fs::path dir;
    tInfo* sel = nullptr;
    tInfo* steerInf = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        dir = fs::temp_directory_path() / ("ks_rig_" + std::to_string(::getpid()));
        fs::create_directories(dir / "Misc");
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.c_str());
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        sel = InfoCreate();
        InfoSetString(sel, "SPMM.DoIt", "1");
        InfoSetString(sel, "SPMM.nCycWait", "50");
        /* the run itself: the families have tests of their own */
        for (const char* f : {"Vertical", "Roll", "Steer", "LatComp", "AlignComp", "LongComp"})
            InfoSetString(sel, (std::string("SPMM.") + f + ".Active").c_str(), "0");
        /* a steering whose rack follows the steering wheel: 1/80 m per rad */
        Steering_GenAngle_Register();
        steerInf = InfoCreate();
        InfoSetString(steerInf, "Steering.Kind", "GenAngle 1");
        InfoSetString(steerInf, "Steering.Rack2StWhl", "80");
        ASSERT_EQ(Steering_New(steerInf, CarCorner_LeftSteerAngleAt), 0);
        SteeringDisabled = 0;
        Log_Reset();
    }
    void TearDown() override
    {
        Steering_Delete();
        InfoDestroy(steerInf);
        InfoDestroy(sel);
        SimCore.Dir.ModelCheck[0] = SimCore.Dir.Data[0] = '\0';
        SimCore.LogVerbose = 0;
        DrivMan.SteerBy = 0;
        fs::remove_all(dir);
        Log_Reset();
    }
    fs::path results() const { return dir / "SPMM_Results.txt"; }
    std::string resultsText() const
    {
        std::ifstream in(results());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    /* what every way out after the settings leaves */
    void expectCleanedUp(int phase)
    {
        EXPECT_EQ(Vehicle.RigMode, 0);
        EXPECT_EQ(Vehicle.PASMode, 0);
        EXPECT_EQ(Vehicle.RackLock, 0);
        EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(phase));
        EXPECT_EQ(spmm.results, nullptr);
        for (int i = 0; i < SPMM_NWHEELS; i++) {
            EXPECT_EQ(car.TireObj[i].IF.Rim_rotv, 0.0);
            EXPECT_EQ(car.Corner[i]->frame.Tr2Fr0[4], 1.0);
            EXPECT_EQ(car.Corner[i]->frame.t_0[2], 0.0);
        }
    }
};

/* Only exactly 1 runs the rig. */
TEST_F(RigRun, OnlyDoItOneRuns)
{
    for (const char* v : {"0", "2", "-1"}) {
        InfoSetString(sel, "SPMM.DoIt", v);
        LogCatcher log;
        EXPECT_EQ(SPMM_ModelCheck(sel), 0) << v;
        EXPECT_EQ(Log_nError, 0) << log.text();
        EXPECT_FALSE(fs::exists(results()));
    }
}

/* The refused cars in the order of the tests, each -1 through the clean-up, with nothing
 * written; every other car passes the tests. */
TEST_F(RigRun, RefusedCarsInOrder)
{
    VehicleModelId = 1;
    Vehicle_nAxle = 1;
    car.Mount[MOUNT_CAB].Active = 1;
    car.TwinTiresOn[0] = 1;
    car.TireObj[0].IF.Rim_rotv = 5.0;
    const char* const msgs[] = {"SPMM modelcheck does not support flexible vehicle body",
                                "SPMM modelcheck supports only 2-axle vehicle model",
                                "SPMM modelcheck does not support cab and platform bodies",
                                "SPMM modelcheck does not work with twin tires"};
    for (int k = 0; k < 4; k++) {
        Log_Reset();
        LogCatcher log;
        EXPECT_EQ(SPMM_ModelCheck(sel), -1);
        EXPECT_EQ(Log_nError, 1) << log.text();
        EXPECT_TRUE(log.has(msgs[k])) << log.text();
        EXPECT_FALSE(fs::exists(results()));
        expectCleanedUp(SP_PrepModelKO);
        switch (k) {
        case 0: VehicleModelId = 0; break;
        case 1: Vehicle_nAxle = 0; break;
        case 2: car.Mount[MOUNT_CAB].Active = 0; break;
        default: car.TwinTiresOn[0] = 0; break;
        }
    }
}

/* A settling cycle count above its limit is refused before anything runs, and the clean-up's
 * relaxations keep to the default count. */
TEST_F(RigRun, CycleCountAboveItsLimit)
{
    for (const char* v : {"1000001", "2000000000"}) {
        InfoSetString(sel, "SPMM.nCycWait", v);
        Log_Reset();
        LogCatcher log;
        EXPECT_EQ(SPMM_ModelCheck(sel), -1) << v;
        EXPECT_EQ(Log_nError, 1) << log.text();
        EXPECT_TRUE(log.has(std::string("SPMM modelcheck: 'SPMM.nCycWait' = ") + v +
                            " exceeds the limit of 1000000 cycles"))
            << log.text();
        EXPECT_EQ(spmm.nCycWait, 3000);
        EXPECT_FALSE(fs::exists(results()));
        expectCleanedUp(SP_PrepModelKO);
    }
}

/* A configurator that is not there fails the run before the results file; the sample rate is
 * read first and clamped. */
TEST_F(RigRun, MissingConfiguratorAndSampleRate)
{
    InfoSetString(sel, "SPMM.Configurator.FName", "NoSuchConfigurator");
    const struct {
        const char* rate;
        int decim;
    } cases[] = {{"0", 1000}, {"3", 333}, {"5000", 1}, {"5", 200}};
    for (const auto& c : cases) {
        InfoSetString(sel, "SPMM.UpdateRate", c.rate);
        Log_Reset();
        LogCatcher log;
        EXPECT_EQ(SPMM_ModelCheck(sel), -1);
        EXPECT_GE(Log_nError, 1) << log.text();
        EXPECT_EQ(spmm.decim, c.decim) << c.rate;
        EXPECT_FALSE(fs::exists(results()));
        EXPECT_FALSE(fs::exists(Plat_TempSibling((dir / "SPMM_Results.txt").c_str())));
        expectCleanedUp(SP_PrepModelKO);
    }
}

/* A results folder whose name leaves no room for the file's fails the run before the file is
 * opened, and names the folder. */
TEST_F(RigRun, ResultsFolderTooLongForTheFileName)
{
    std::ofstream(dir / "Misc" / "RigCfg") << "#QUORVANT1 - Do not remove this line!\nSome.Key = 1\n";
    InfoSetString(sel, "SPMM.Configurator.FName", "RigCfg");
    /* the folder and "/" fit, the file name does not */
    const std::string folder = dir.string() + "/" + std::string(SPMM_PATH_SIZE - dir.string().size() - 8, 'd');
    std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", folder.c_str());
    LogCatcher log;
    EXPECT_EQ(SPMM_ModelCheck(sel), -1);
    EXPECT_EQ(Log_nError, 1) << log.text();
    EXPECT_TRUE(log.has("SPMM modelcheck: results file name too long (folder '" + dir.string() + "/ddd"))
        << log.text();
    expectCleanedUp(SP_PrepModelKO);
}

/* The whole run without families: two equilibria, then the head and the set-up table of the
 * results file; in that state the relative quantities are 0 and the pads carry the car. */
TEST_F(RigRun, EquilibriumAndResultsHead)
{
    std::ofstream(dir / "Misc" / "RigCfg") << "#QUORVANT1 - Do not remove this line!\nSome.Key = 1\n";
    InfoSetString(sel, "SPMM.Configurator.FName", "RigCfg");
    LogCatcher log;
    ASSERT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    expectCleanedUp(SP_PrepModelKO);
    EXPECT_EQ(spmm.nUnknown, 8);
    ASSERT_TRUE(fs::exists(results()));
    const std::string t = resultsText();
    EXPECT_EQ(t.rfind(std::string(77, '#') + "\n# SPMM modelcheck configuration and derived results\n", 0), 0u) << t;
    EXPECT_NE(t.find("Creation Date     :  "), std::string::npos) << t;
    EXPECT_NE(t.find("Vehicle           :  -- unknown --"), std::string::npos) << t;
    EXPECT_NE(t.find("Susp Front        :  (vehicle parameter set)"), std::string::npos) << t;
    EXPECT_NE(t.find("Setup information:\n------------------\n\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Derived results:\n----------------\n"), std::string::npos) << t;

    /* the equilibrium the families start from: the body held, the carriers at rest */
    const tSPMMState& s = SPMM_init;
    double fz = 0.0;
    for (int i = 0; i < SPMM_NWHEELS; i++)
        fz += s.Wheel[i].fz;
    const double weight = (cartest::BodyMass + 4 * cartest::CornerMass) * cartest::G;
    EXPECT_NEAR(fz, weight, 1e-3 * weight);
    EXPECT_NEAR(s.Wheel[0].wc[0] - s.origin[0], 0.9, 1e-3);
    const size_t row = t.find("Normal force [N]    ");
    ASSERT_NE(row, std::string::npos);
    double v[4];
    ASSERT_EQ(std::sscanf(t.c_str() + row + 20, "%lf %lf %lf %lf", v, v + 1, v + 2, v + 3), 4);
    EXPECT_NEAR(v[0] + v[1] + v[2] + v[3], fz, 0.05);
}

/* A carrier without mass along its travel stops the run before the first solve. */
TEST_F(RigRun, MasslessCarrierIsRefused)
{
    tMassBody& m = car.Corner[0]->carrier;
    m.mass = 0.0;
    m.weight = 0.0;
    for (auto& r : m.I)
        for (double& x : r)
            x = 0.0;
    LogCatcher log;
    EXPECT_EQ(SPMM_ModelCheck(sel), -1);
    EXPECT_TRUE(log.has("SPMM modelcheck: the FL wheel carrier has no mass along its travel"))
        << log.text();
    EXPECT_FALSE(log.has("Calculating vehicle equilibrium")) << log.text();
    expectCleanedUp(SP_PrepModelKO);
}

/* With the elastically mounted engine the equilibrium has 13 unknowns, and the iteration print
 * shows 13 of each; an engine without inertia is refused before the solve. */
TEST_F(RigRun, EngineUnknowns)
{
    const double joint[3] = {1.6, 0.0, 0.4};
    tMount& m = car.Mount[MOUNT_ENG];
    MountTest_Activate(&m, joint);
    const double I[3] = {5.0, 6.0, 7.0}, com[3] = {0.0, 0.0, 0.0};
    MountTest_SetBody(&m.RelBody, 150.0, I, com);
    for (int k = 0; k < MOUNT_NGENFRC; k++) {
        m.GenFrcEl[k].El.Kind = MountFrcEl_Coeff;
        m.GenFrcEl[k].El.c = 1e5;
        m.GenFrcEl[k].El.cAmplify = 1.0;
    }
    Car_SelectEquations();
    SimCore.LogVerbose = 4;
    LogCatcher log;
    SPMM_ModelCheck(sel);
    EXPECT_EQ(spmm.nUnknown, 13);
    const std::string& t = LogCatcher::text();
    const size_t at = t.find("  1: x:");
    ASSERT_NE(at, std::string::npos) << t;
    const std::string line = t.substr(at, t.find('\n', at) - at);
    std::istringstream words(line.substr(line.find("x:") + 2));
    int nx = 0;
    for (std::string w; words >> w && w != "f:";)
        nx++;
    EXPECT_EQ(nx, 13) << line;
    int nf = 0;
    for (std::string w; words >> w;)
        nf++;
    EXPECT_EQ(nf, 13) << line;

    m.RelBody.I[1][1] = 0.0;
    Log_Reset();
    LogCatcher log2;
    EXPECT_EQ(SPMM_ModelCheck(sel), -1);
    EXPECT_TRUE(log2.has("SPMM modelcheck: the engine's mass and inertia do not hold")) << log2.text();
    EXPECT_FALSE(log2.has("Calculating vehicle equilibrium")) << log2.text();
}

} // namespace

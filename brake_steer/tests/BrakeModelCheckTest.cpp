// The brake model check: the demo-like hydraulic brake's result file and times, the pedal ramp,
// a brake that builds no torque, the unselected check and a kind without Calc, and a simulation
// after the check.
#include "brake_steer/tests/BrakeTestUtil.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The address of this variable serves as the non-null instance pointer of kind "NoCalc". Nothing
// is allocated, so there is nothing to free.
int noCalcNewMarker;
void* noCalcNew(tInfo*, tBrakeCfgIF*, const char*) { return &noCalcNewMarker; }

// Fixture that runs the check on real files. check() writes the selection file below Data/Misc,
// ModelCheck_Begin reads it, Brake_ModelCheck runs the brake made before, and readResult() parses
// what landed below out/MC. Process id and test name are part of the directory name, so tests
// running in parallel don't overwrite each other's results.
struct BrakeModelCheck : BrakeFixture {
    fs::path dir;
    void SetUp() override
    {
        // Runs first because registering the base kinds may call Model_Init; "NoCalc" is added to
        // the registry that remains after that.
        BrakeFixture::SetUp();
        /* again after a test that cleared the registry ran before */
        if (!Model_Lookup(ModelClass_Brake, "NoCalc")) {
            tModelClassDescr d{};
            // Only the New slot is filled. The kind can therefore be instantiated but offers no
            // Calc, which is the case FailuresAndUnselected needs.
            Model_SetSlot(&d, MODEL_SLOT_NEW, &noCalcNew);
            Model_RegisterStd(ModelClass_Brake, "NoCalc", &d);
        }
        dir = fs::temp_directory_path() / ("ks_bmc_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of a run with the same process id and test name; a stale result file
        // would break the test that expects none.
        fs::remove_all(dir);
        fs::create_directories(dir / "Data" / "Misc");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (dir / "Data").c_str());
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", (dir / "out").c_str());
        SimCore.Dir.ModelCheck[0] = '\0';
        SimCore.SimParam = InfoCreate();
        SimCore.TestRunInf = InfoCreate();
        // The tests compare Car.SimPhase with this value after a check, so it must be set before
        // one starts.
        Car_SetSimPhase(SP_PrepModel);
    }
    void TearDown() override
    {
        // The check and its output quantities are closed while the data sets in SimCore and the
        // output directory still exist. The base tear-down comes last and deletes the brake
        // together with its data set.
        ModelCheck_Close();
        OutQuant_Cleanup();
        InfoDestroy(SimCore.SimParam);
        InfoDestroy(SimCore.TestRunInf);
        SimCore.SimParam = SimCore.TestRunInf = nullptr;
        fs::remove_all(dir);
        BrakeFixture::TearDown();
    }
    /* the demo-like hydraulic brake from its data file */
    int makeDemoBrake()
    {
        // Overwrites vhcl without releasing it. A test that builds a second brake calls
        // Brake_Delete and InfoDestroy first.
        vhcl = InfoCreate();
        if (InfoRead(nullptr, vhcl, KS_TEST_DATA_DIR "/DemoHydBrake") < 0)
            return -1;
        return Brake_New(vhcl);
    }
    /* Starts the check with these selection lines and runs it with the car's phase setter
     * (as the vehicle glue) or the one given. */
    int check(const std::string& keys, tBrakeSetSimPhaseFunc setSimPhase = Car_SetSimPhase)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ModelCheck_Begin opens it.
        std::ofstream(dir / "Data" / "Misc" / "ModelCheck")
            << "#QUORVANT1 - Do not remove this line!\nOutputDir = MC\nFormat = ascii\n" << keys;
        // -99 keeps a failed start apart from the results of Brake_ModelCheck that the tests
        // expect: 0 for done, 1 for not selected and -1 for failed.
        if (ModelCheck_Begin() != 0)
            return -99;
        return Brake_ModelCheck(SimCore.ModelCheckInf, setSimPhase);
    }
    fs::path result(const char* name = "Brake_FullActivation.dat") const { return dir / "out" / "MC" / name; }
    /* the data file's column names and rows */
    void readResult(std::vector<std::string>& names, std::vector<std::vector<double>>& rows) const
    {
        std::ifstream in(result());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream ls(line);
            // The first line that is neither blank nor a comment holds the column names; the lines
            // after it are data.
            if (names.empty()) {
                for (std::string w; ls >> w;)
                    names.push_back(w);
                continue;
            }
            std::vector<double> r;
            // Extraction stops at the first word that is not a number, so a damaged line gives a
            // short row, which the size comparison below drops.
            for (double v; ls >> v;)
                r.push_back(v);
            if (r.size() == names.size())
                rows.push_back(r);
        }
    }
};

TEST_F(BrakeModelCheck, DemoBrakeResultFileAndTimes)
{
    ASSERT_EQ(makeDemoBrake(), 0);
    // Kept to show that the check hands the brake back with the same configuration pointer.
    tBrakeCfgIF* cfg = Brake.CfgIF;
    ASSERT_EQ(check("Brake.DoIt = 1\n"), 0) << LogCatcher::text();
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_PrepModel);
    EXPECT_EQ(Brake.CfgIF, cfg);

    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    readResult(names, rows);
    // Three common columns, then service and park torque alternating for eight wheels, then one
    // gradient per wheel. Wheel i has its torques at 3 + 2i and 4 + 2i and its gradient at 19 + i,
    // so the last wheel uses 17, 18 and 26.
    ASSERT_EQ(names.size(), 3u + 16 + 8) << LogCatcher::text();
    EXPECT_EQ(names[0], "Time");
    EXPECT_EQ(names[1], "Brake.Pedal");
    EXPECT_EQ(names[2], "Brake.Park");
    EXPECT_EQ(names[3], "Brake.Trq_WB_FL");
    EXPECT_EQ(names[4], "Brake.Trq_PB_FL");
    EXPECT_EQ(names[18], "Brake.Trq_PB_FR2");
    EXPECT_EQ(names[19], "Brake.trqGrad_FL");
    EXPECT_EQ(names[26], "Brake.trqGrad_FR2");
    EXPECT_GT(rows.size(), 300u);

    tInfo* info = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, info, (result().string() + ".info").c_str()), 0);
    char key[64];
    // Runs over all eight wheel slots although the car has four wheels: the unused ones must be
    // written as 0. The default of -1 makes a missing key fail in both branches.
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        SCOPED_TRACE(i);
        snprintf(key, sizeof key, "Brake.ResponseTime.%d", i);
        const double resp = iGetDoubleDef(info, key, -1);
        snprintf(key, sizeof key, "Brake.BuildUpTime.%d", i);
        const double build = iGetDoubleDef(info, key, -1);
        if (i < 4) {
            // The check runs in 1 ms cycles, so the response is accepted within one cycle, from 5
            // to 6 ms; the 1e-9 only absorbs rounding.
            EXPECT_GE(resp, 0.005 - 1e-9);
            EXPECT_LE(resp, 0.006 + 1e-9);
            EXPECT_GE(build, 0.075);
            EXPECT_LE(build, 0.080);
        } else {
            EXPECT_EQ(resp, 0);
            EXPECT_EQ(build, 0);
        }
    }
    EXPECT_EQ(iGetIntDef(info, "Brake.nAxle", 0), 2);
    EXPECT_NEAR(iGetDoubleDef(info, "Brake.ActivationTime", 0), 0.2, 0.0015);
    EXPECT_GT(iGetDoubleDef(info, "Brake.ReleaseTime", 0), iGetDoubleDef(info, "Brake.ActivationTime", 0));
    InfoDestroy(info);
}

// Records the torque of an untouched brake over 100 braked and 50 released cycles, then repeats
// the same pedal on a new brake that went through the check first. Any pressure, delay or lag
// state the check left behind would show as a deviation, and the assertion stops at the first
// cycle that has one.
TEST_F(BrakeModelCheck, SimulationAfterTheCheckBrakesAsIfItNeverRan)
{
    ASSERT_EQ(makeDemoBrake(), 0);
    std::vector<double> fresh;
    for (int k = 0; k < 150; k++) {
        run(1, 0.001, k < 100 ? 0.4 : 0);
        fresh.push_back(Brake.Trq_WB[0]);
    }
    /* a new brake of the same data set, checked first */
    Brake_Delete();
    InfoDestroy(vhcl);
    ASSERT_EQ(makeDemoBrake(), 0);
    ASSERT_EQ(check("Brake.DoIt = 1\n"), 0);
    for (int k = 0; k < 150; k++) {
        run(1, 0.001, k < 100 ? 0.4 : 0);
        ASSERT_NEAR(Brake.Trq_WB[0], fresh[k], 1e-6) << k;
    }
    // Also compares the torque that reached the vehicle's wheel record, not just the brake's own
    // output.
    EXPECT_NEAR(Vehicle.Wheel[0]->Trq_Brake, fresh.back(), 1e-6);
}

TEST_F(BrakeModelCheck, PedalRampTakesIncreaseDt)
{
    ASSERT_EQ(makeDemoBrake(), 0);
    ASSERT_EQ(check("Brake.DoIt = 1\nBrake.IncreaseDt = 0.2\nBrake.OutFName = Ramp\n"), 0);
    std::ifstream probe(result("Ramp_FullActivation.dat"));
    ASSERT_TRUE(probe.good());
    // readResult() reads the default file name only, so the renamed output is moved there.
    fs::rename(result("Ramp_FullActivation.dat"), result());
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    readResult(names, rows);
    // -1 means not found. If the pedal never reached 1, full would stay at -1 and the count below
    // could not be 200.
    int first = -1, full = -1;
    for (size_t r = 0; r < rows.size(); r++) {
        if (first < 0 && rows[r][1] > 0)
            first = (int)r;
        // The margin allows for the rounding of the ASCII output.
        if (full < 0 && rows[r][1] >= 1 - 1e-6)
            full = (int)r;
    }
    ASSERT_GE(first, 0);
    // 0.2 s in 1 ms steps is 200 increments. The first row above zero already holds 1/200 and the
    // last holds 1, hence the + 1 for counting both ends.
    EXPECT_EQ(full - first + 1, 200);
}

TEST_F(BrakeModelCheck, KindRunsInTheSimulationPhaseTheCarSets)
{
    ASSERT_EQ(make({{"Brake.Kind", "Fixed"}}), 0);   /* builds no torque: the check fails */
    LogCatcher log;
    EXPECT_EQ(check("Brake.DoIt = 1\n"), -1);
    // PhaseSeen is written on each Calc, so this is the phase of the last cycle. The expectation
    // after it shows that the phase found at the start was restored.
    EXPECT_EQ(BrakeSpy.PhaseSeen, (uint32_t)SP_Sim);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_PrepModel);
    /* without the car's setter the check runs in the phase it finds */
    ModelCheck_Close();
    // The previous check is closed first, since check() begins a new one. With no setter there is
    // nothing to switch the phase, and the kind sees SP_PrepModel.
    EXPECT_EQ(check("Brake.DoIt = 1\n", nullptr), -1);
    EXPECT_EQ(BrakeSpy.PhaseSeen, (uint32_t)SP_PrepModel);
}

TEST_F(BrakeModelCheck, FailuresAndUnselected)
{
    ASSERT_EQ(make({{"Brake.Kind", "Fixed"}}), 0);   /* BrakeSpy.Torque 0: builds no torque */
    // An unselected check returns 1 and must not calculate the brake even once, which the counter
    // confirms.
    EXPECT_EQ(check("Brake.DoIt = 0\n"), 1);
    EXPECT_EQ(BrakeSpy.nCalc, 0);
    ModelCheck_Close();
    {
        LogCatcher log;
        EXPECT_EQ(check("Brake.DoIt = 1\n"), -1);
        EXPECT_TRUE(log.has("\t No Brake Pressure BuildUp, Check model\n")) << LogCatcher::text();
    }
    /* phase 1 gives up after 10 s; then 10 s of settling */
    EXPECT_NEAR(BrakeSpy.nCalc, 10000 + 10000, 2);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_PrepModel);
    ModelCheck_Close();

    Brake_Delete();
    InfoDestroy(vhcl);
    ASSERT_EQ(make({{"Brake.Kind", "NoCalc"}}), 0);
    LogCatcher log;
    // The counter is compared afterwards because the message has to appear without being counted
    // as an error.
    const int nErr0 = Log_nError;
    EXPECT_EQ(check("Brake.DoIt = 1\n"), -1);
    EXPECT_TRUE(log.has("\tNo Brake System Model\n")) << LogCatcher::text();
    EXPECT_EQ(Log_nError, nErr0);   /* informational */
    // The failed run of "Fixed" above used the same file name, so this also shows that it left no
    // result file.
    EXPECT_FALSE(fs::exists(result()));
}

} // namespace

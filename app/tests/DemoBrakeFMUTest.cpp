// The demo car braked through an FMU: BrakeStopFMU runs BrakeStop with DemoCarFMU, whose brake
// kind is the FMU DemoBrakeFMU (wheel torques k_front and k_rear times the pedal, set to
// 1800 and 500 N m by the vehicle data set). With 30 % pedal that is 540 and 150 N m as the
// hydraulic brake of DemoCar gives after its build-up, so the car stops as in BrakeStop: 3.43
// m/s^2 from the brakes and the rolling resistance (DemoBrakeStopTest works the figure out from
// the torques and the tires).
#include "app/App.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using kstest::Erg;

class DemoBrakeFMU : public kstest::DemoProjectTest {
protected:
    DemoBrakeFMU() : DemoProjectTest("ks_brakefmu_") {}
};

/* The run as the README gives it, with the FMU imported by scripts/import-fmu. */
TEST_F(DemoBrakeFMU, BrakesToAStopAsTheHydraulicBrake)
{
    fs::remove_all(proj / "Plugins/DemoBrakeFMU");
    fs::remove(proj / "Plugins/DemoBrakeFMU.fmu");
    const std::string import = std::string("python3 '" KS_IMPORT_FMU "' '" KS_DEMO_FMU_DIR "/DemoBrakeFMU.fmu' '") +
                               proj.string() + "' > /dev/null";
    ASSERT_EQ(std::system(import.c_str()), 0);
    ASSERT_TRUE(fs::is_regular_file(proj / "Plugins/DemoBrakeFMU/binaries/linux64/DemoBrakeFMU.so"));

    const Erg e = kstest::runToErg(root, proj, out, "BrakeStopFMU", 12);
    ASSERT_GT(e.n, 5000u);
    size_t stop = e.n;
    for (size_t i = e.at(1.0); i < e.n && stop == e.n; i++)
        if (e["Car.vx"][i] < 0.01)
            stop = i;
    ASSERT_LT(stop, e.n) << "the car does not stop";

    /* the torques are there with the pedal, without a build-up */
    int braking = 0;
    for (size_t i = 0; i < stop; i++) {
        const double pedal = e["VC.Brake"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_FL"][i], 1800 * pedal, 1e-9) << e["Time"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_RR"][i], 500 * pedal, 1e-9) << e["Time"][i];
        if (e["Time"][i] < 1.0015)   /* the braking manoeuvre begins in the cycle after 1 s */
            continue;
        braking++;
        ASSERT_NEAR(pedal, 0.3, 1e-12) << e["Time"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_FL"][i], 540, 1e-9) << e["Time"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_FR"][i], 540, 1e-9) << e["Time"][i];
        ASSERT_NEAR(e["Brake.Trq_WB_RL"][i], 150, 1e-9) << e["Time"][i];
        ASSERT_NEAR(e["FMU.DemoBrakeFMU.Out.trq_front"][i], 540, 1e-9) << e["Time"][i];
        ASSERT_NEAR(e["FMU.DemoBrakeFMU.Out.trq_rear"][i], 150, 1e-9) << e["Time"][i];
        ASSERT_NEAR(e["UserOut_01"][i], 540, 1e-9) << e["Time"][i];
    }
    EXPECT_GT(braking, 5000);

    /* the body pitches on its springs, so Car.ax swings about the deceleration: its mean while
     * braking at full torque, from 2 s to the last record above 3 m/s */
    int checked = 0;
    double sum = 0;
    for (size_t i = e.at(2.0); i < stop && e["Car.vx"][i] > 3; i++, checked++)
        sum += -e["Car.ax"][i];
    EXPECT_GT(checked, 3000);
    EXPECT_NEAR(sum / checked, 3.43, 0.03 * 3.43);
    /* from 19.8 m/s at 1 s at the mean deceleration of 3.48 m/s^2 (the brakes' 3.43 and the
     * drag's mean over the stop, 0.05), the torques there at once: 5.69 s and 56.3 m */
    EXPECT_NEAR(e["Time"][stop] - 1.0, 5.69, 0.3);
    EXPECT_NEAR(e["Car.Distance"][stop] - e["Car.Distance"][e.at(1.0)], 56.3, 3.0);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t\tTest run 'BrakeStopFMU' finished"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

/* BrakeStopFMU before the FMU is imported: the run fails and its log names the missing archive
 * and the command that imports it, before the brake's unknown kind. */
TEST_F(DemoBrakeFMU, WithoutImportTheLogNamesTheArchiveAndTheImport)
{
    fs::remove_all(proj / "Plugins/DemoBrakeFMU");
    fs::remove(proj / "Plugins/DemoBrakeFMU.fmu");
    pid_t pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop",
                                                 "2", "BrakeStopFMU"});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    EXPECT_EQ(code, 1);
    const std::string log = kstest::firstLog(proj);
    const size_t missing = log.find("FMU 'DemoBrakeFMU': File '" + (proj / "Plugins/DemoBrakeFMU.fmu").string() +
                                    "' missing");
    ASSERT_NE(missing, std::string::npos) << log;
    EXPECT_NE(log.find("scripts/import-fmu", missing), std::string::npos) << log;
    EXPECT_GT(log.find("Brake: Unknown kind 'DemoBrakeFMU'"), missing) << log;
}

/* The FMU's tunable front gain changed through its quantity while the run brakes: the next cycle
 * brakes with it. */
TEST_F(DemoBrakeFMU, TunableGainWrittenWhileBraking)
{
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv",
                                      "SimParam.TAccel=1000", "-tstop", "12"},
                                     &code),
              0);
    const int err0 = Log_nError;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "BrakeStopFMU", nullptr, nullptr), 0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Simulate && SimCore.Time >= 3.0; }));
    tDDictEntry* k = DDictFind("FMU.DemoBrakeFMU.Par.k_front");
    tDDictEntry* trq = DDictFind("Brake.Trq_WB_FL");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(trq, nullptr);
    EXPECT_NEAR(trq->Read(trq->Addr), 540, 1e-9);
    EXPECT_EQ(k->Read(k->Addr), 1800);
    DDTypeInfo[k->Type].Write(k->Addr, 900);   /* as a front end writes a quantity */
    const double t = SimCore.Time;
    ASSERT_TRUE(kstest::runUntil([t] { return SimCore.Time > t; }));
    EXPECT_NEAR(trq->Read(trq->Addr), 270, 1e-9);
    EXPECT_NEAR(DDictFind("FMU.DemoBrakeFMU.Out.trq_front")->Read(DDictFind("FMU.DemoBrakeFMU.Out.trq_front")->Addr),
                270, 1e-9);
    SimCore_StopTestRun(0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    EXPECT_EQ(Log_nError, err0);
    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
}

}  // namespace

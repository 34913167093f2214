// Malformed vehicle, brake and tire data through the whole program in batch mode: each bad key
// must end the start with exit code 1 and an error naming it, never a run on to the end.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class VehicleInputRun : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override { kstest::copyDemo("ks_vhclin_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TEST_F(VehicleInputRun, BadDataEndsTheStartWithOne)
{
    struct Case {
        const char* file;      /* below Data, in the project copy */
        const char* line;      /* appended to it: a later key replaces an earlier one */
        const char* testRun;
        const char* expect;    /* in the program's output or log */
    };
    const Case cases[] = {
        {"Vehicle/DemoCarESP", "SV.qOri = nan", "BrakeStopESP", "Not a finite number 'nan' in 'SV.qOri'"},
        {"Vehicle/DemoCarESP", "SV.qOri = 0", "BrakeStopESP",
         "Brake: Orifice coefficient must be greater than zero, key 'SV.qOri' (0)"},
        {"Vehicle/DemoCarESP", "Pist_f.area = inf", "BrakeStopESP", "Not a finite number 'inf' in 'Pist_f.area'"},
        {"Vehicle/DemoCar", "Brake.System.PedalAct2pMC = nan", "BrakeStop",
         "Not a finite number 'nan' in 'Brake.System.PedalAct2pMC'"},
        {"Vehicle/DemoCar", "Brake.System.pWB2Trq = 14", "BrakeStop",
         "key 'Brake.System.pWB2Trq' needs 4 values, one per wheel, got 1"},
        {"Vehicle/DemoCar", "Body.mass = -1000", "DemoRun", "Illegal value for key 'Body.mass': mass -1000"},
        {"Vehicle/DemoCar", "Body.mass = NaN", "DemoRun", "Not a finite number 'NaN' in 'Body.mass'"},
        {"Vehicle/DemoCar", "Body.I = 300 2000 -2000", "DemoRun", "Illegal value for key 'Body.I': inertia zz -2000"},
        {"Vehicle/DemoCar", "Wheel.rl.I = 0.4 0 0.4", "DemoRun", "Illegal value for key 'Wheel.rl.I': inertia yy 0"},
        {"Vehicle/DemoCar", "Wheel.fr.I = 0.4 nan 0.4", "DemoRun", "Not a finite number 'nan' in 'Wheel.fr.I'"},
        {"Vehicle/DemoCar", "WheelCarrier.fl.mass = -20", "DemoRun",
         "Illegal value for key 'WheelCarrier.fl.mass': mass -20"},
        {"Vehicle/DemoCar", "Steering.Rack2StWhl = 1e999", "DemoRun",
         "Not a finite number '1e999' in 'Steering.Rack2StWhl'"},
        {"Tire/DemoTire", "Vertical.FNOMIN = nan", "DemoRun", "Not a finite number 'nan' in 'Vertical.FNOMIN'"},
        {"Tire/DemoTire_ZOR", "Radial.Stiffness = 0", "BrakeStopZOR",
         "Tire: Illegal value for key 'Radial.Stiffness': 0, must be positive"},
    };
    const fs::path data = proj / "Data";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        const std::string original = readFile(data / c.file);
        std::ofstream(data / c.file, std::ios::app) << c.line << "\n";
        fs::remove_all(proj / "SimOutput");

        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string(), "-tstop", "10", c.testRun});
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 10, &code), 0) << "still running after 10 s";
        kstest::reap(pid);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
        EXPECT_EQ(code, 1);
        const std::string text = readFile(out) + kstest::firstLog(proj);
        EXPECT_NE(text.find(c.expect), std::string::npos) << text;
        EXPECT_EQ(text.find("SIM_END\t"), std::string::npos) << text;

        std::ofstream(data / c.file, std::ios::trunc) << original;
    }
}

}  // namespace

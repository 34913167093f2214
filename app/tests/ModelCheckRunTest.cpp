// The vehicle model check of whole program runs on copies of the demo project: a run that selects
// nothing passes the check, leaves its report and the selection file in the check's output folder
// and simulates on; the demo's selection writes both vehicle reports and the suspension sweeps of
// DemoCar; a car whose steering rack does not move fails the start; the test run after a check
// simulates and ends as one without it.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "comm/Yux.h"
#include "comm/tests/YuxClient.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class ModelCheckRun : public kstest::DemoProjectTest {
protected:
    ModelCheckRun() : DemoProjectTest("ks_mcrun_") {}

    /* Replaces a "key = value" line of a project file. */
    void setKey(const fs::path& file, const std::string& key, const std::string& value)
    {
        std::string text = readFile(file);
        const std::regex re("\n" + std::regex_replace(key, std::regex("\\."), "\\.") + " = [^\n]*");
        ASSERT_TRUE(std::regex_search(text, re)) << file << " " << key;
        text = std::regex_replace(text, re, "\n" + key + " = " + value);
        std::ofstream(file, std::ios::binary) << text;
    }

    /* DemoRun with the model check in batch for 1 s; the exit code. */
    int run(const char* option = "-mc")
    {
        pid_t pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string(), option, "-kv",
                                                     "SimParam.TAccel=1000", "-tstop", "1", "DemoRun"});
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
        kstest::reap(pid);
        return code;
    }

    /* The check's output folder of the only host folder. */
    fs::path checkDir() const
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            return host.path() / "ModelCheck";
        return {};
    }
};

TEST_F(ModelCheckRun, NothingSelectedPassesAndTheRunGoesOn)
{
    for (const char* k : {"VehicleChar_BeforePre.DoIt", "VehicleChar_AfterPre.DoIt", "SuspKnC.DoIt", "SuspForceEl.DoIt"})
        setKey(proj / "Data/Misc/ModelCheck", k, "0");
    setKey(proj / "Data/Misc/ModelCheck", "Brake.DoIt", "1");
    EXPECT_EQ(run(), 0) << readFile(out) << kstest::firstLog(proj);
    const fs::path dir = checkDir();
    EXPECT_TRUE(fs::exists(dir / "ModelCheck.txt")) << dir;
    /* the selection written back as the run read it */
    const std::string sel = readFile(dir / "ModelCheck");
    EXPECT_NE(sel.find("\nSuspKnC.DoIt = 0\n"), std::string::npos) << sel;
    EXPECT_NE(sel.find("\nBrake.DoIt = 1\n"), std::string::npos) << sel;
    /* the brake's check ran with the same selection */
    EXPECT_TRUE(fs::exists(dir / "Brake_FullActivation.dat"));
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("1.000 s simulated"), std::string::npos) << log;
}

/* The cycles of the end phase that brings the car to rest ("Idle phase: %d cycles"), -1 without. */
int idleCycles(const std::string& log)
{
    std::smatch m;
    return std::regex_search(log, m, std::regex("Idle phase: (\\d+) cycles")) ? std::stoi(m[1]) : -1;
}

/* Column names and rows of an ASCII result file. */
struct Dat {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    double at(size_t r, const std::string& n) const
    {
        for (size_t c = 0; c < names.size(); c++)
            if (names[c] == n && r < rows.size())
                return rows[r][c];
        return NAN;
    }
};

Dat readDat(const fs::path& p)
{
    Dat d;
    std::istringstream in(readFile(p));
    std::string line;
    for (int n = 0; std::getline(in, line); n++) {
        std::istringstream ls(line);
        std::string w;
        double v;
        if (n == 0)
            while (ls >> w)
                d.names.push_back(w);
        else if (n > 1) {
            std::vector<double> r;
            while (ls >> v)
                r.push_back(v);
            if (!r.empty())
                d.rows.push_back(r);
        }
    }
    return d;
}

/* The demo's selection: both reports and the sweeps of DemoCar (springs 24000 N/m with l0
 * 0.29197 m in front, toe 0.15 rad/m, camber 0.01 rad and 0.2 rad/m, steering ratio 16), and
 * the run goes on. The figures from the data set by hand: the wheel base 2.7 - 0.1 m; the body
 * (1130 kg, 1700 kg m^2 about y, 1.001 m behind the front axle and 1.599 m ahead of the rear one)
 * as three masses on the axles and its centre, I / (a l), I / (b l) and m - I / (a b); the front
 * axle's load, the body's share b / l and the front carriers and wheels (85 kg) times g. */
TEST_F(ModelCheckRun, DemoSelectionReportsAndSweeps)
{
    EXPECT_EQ(run(), 0) << readFile(out) << kstest::firstLog(proj);
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    /* the operator switches the car off at the end as after a run without the check */
    EXPECT_EQ(log.find("Couldn't get idle"), std::string::npos) << log;
    EXPECT_LE(idleCycles(log), 10) << log;
    const fs::path dir = checkDir();
    const std::string rep = readFile(dir / "ModelCheck.txt");
    EXPECT_NE(rep.find("# Vehicle Characteristics in Design Configuration\n"), std::string::npos);
    EXPECT_NE(rep.find("WheelBase (WC)      :            2.600 m"), std::string::npos) << rep;
    /* by hand 653.181, 408.903 and 67.916 kg; the report takes the wheels where the kinematics
     * put them at the design position (their x moves with the side-view slopes, 0.15 and -0.12
     * m/m, by some micrometres), hence 0.01 kg */
    std::smatch red;
    ASSERT_TRUE(std::regex_search(rep, red, std::regex(R"(Red\.Masses +: +F: +([0-9.]+) kg +R: +([0-9.]+) kg +C: +([-0-9.]+) kg)")))
        << rep;
    EXPECT_NEAR(std::stod(red[1]), 653.181, 0.01);
    EXPECT_NEAR(std::stod(red[2]), 408.903, 0.01);
    EXPECT_NEAR(std::stod(red[3]), 67.916, 0.015);
    const size_t eq = rep.find("# Vehicle Characteristics in Equilibrium Configuration\n");
    ASSERT_NE(eq, std::string::npos) << rep;
    const size_t nf = rep.find("Normal force             N          ", eq);
    ASSERT_NE(nf, std::string::npos);
    EXPECT_NEAR(std::stod(rep.substr(nf + 36, 10)), (1130 * 1.599 / 2.6 + 85) * 9.806, 0.005 * 7648.2) << rep.substr(nf, 80);

    for (const char* v : {"Parallel", "AntiParallel", "Steering", "Brake", "Accel", "Side"}) {
        const Dat d = readDat(dir / (std::string("SuspKnC_") + v + ".dat"));
        ASSERT_EQ(d.rows.size(), 101u) << v;
        EXPECT_NEAR(d.at(0, "Time"), 4, 1e-4) << v;
        EXPECT_NEAR(d.at(100, "Time"), 104, 1e-3) << v;
    }
    const Dat par = readDat(dir / "SuspKnC_Parallel.dat");
    EXPECT_NEAR(par.at(0, "SuspFL.q0"), -50, 1e-3);
    EXPECT_NEAR(par.at(100, "SuspFL.q0"), 50, 1e-3);
    /* toe in minutes of arc per mm of travel: 0.15 rad/m; camber at -20 mm: 0.01 - 0.2 * 0.02 rad */
    EXPECT_NEAR(std::fabs(par.at(100, "ToeFL") - par.at(0, "ToeFL")) / 100.0, 0.51566, 1e-4);
    EXPECT_NEAR(std::fabs(par.at(30, "CamberFL")), 0.34377, 1e-3);
    const Dat st = readDat(dir / "SuspKnC_Steering.dat");
    EXPECT_NEAR(st.at(40, "Steer.i_StAng2rz"), 16.0, 0.16);
    EXPECT_NEAR(st.at(40, "Steer.i_qSteer2rz"), 3.4907, 0.035);

    for (const char* v : {"LengthForce_Parallel", "LengthForce_AntiParallel", "VelForce"}) {
        const Dat d = readDat(dir / (std::string("SuspForceEl_") + v + ".dat"));
        ASSERT_EQ(d.rows.size(), 101u) << v;
        EXPECT_NEAR(d.at(0, "Time"), 10030, 1e-2) << v;
    }
    const Dat frc = readDat(dir / "SuspForceEl_LengthForce_Parallel.dat");
    EXPECT_NEAR(frc.at(0, "SpringFL.l"), 200, 1e-3);
    EXPECT_NEAR(frc.at(100, "SpringFL.l"), 100, 1e-3);
    for (size_t r : {0u, 50u, 100u})
        EXPECT_NEAR(frc.at(r, "SpringFL.Frc"), 24000 * (0.29197 - frc.at(r, "SpringFL.l") / 1000), 0.5) << r;
    EXPECT_EQ(frc.at(50, "DampFL.Frc"), 0.0);
    const Dat vel = readDat(dir / "SuspForceEl_VelForce.dat");
    EXPECT_EQ(vel.at(0, "SpringFL.Frc"), 0.0);
    EXPECT_NE(vel.at(0, "DampFL.Frc"), 0.0);
    EXPECT_NE(log.find("1.000 s simulated"), std::string::npos) << log;
    /* the sweeps' sub-steps advanced the clock; the run's figures start from its own start */
    EXPECT_NE(log.find("(1.000 s simulated in "), std::string::npos) << log;

    /* the powertrain's drive-force characteristic, forward and backward */
    for (const char* v : {"for", "back"}) {
        const Dat d = readDat(dir / (std::string("PowerTrain_Engine_") + v + ".dat"));
        EXPECT_GE(d.rows.size(), 10u) << v;
    }
}

/* The check after the start conditions alone: the report, but no car check and so no selection
 * file written back. */
TEST_F(ModelCheckRun, AfterTheStartConditionsOnly)
{
    setKey(proj / "Data/Misc/ModelCheck", "SuspKnC.DoIt", "2");
    setKey(proj / "Data/Vehicle/DemoCar", "Steering.Kind", "Dummy");
    EXPECT_EQ(run("-mcafter"), 0) << readFile(out) << kstest::firstLog(proj);
    const fs::path dir = checkDir();
    EXPECT_TRUE(fs::exists(dir / "ModelCheck.txt")) << dir;
    EXPECT_FALSE(fs::exists(dir / "ModelCheck"));
}

TEST_F(ModelCheckRun, RackWithoutMotionFailsTheStart)
{
    setKey(proj / "Data/Misc/ModelCheck", "SuspKnC.DoIt", "2");
    setKey(proj / "Data/Vehicle/DemoCar", "Steering.Kind", "Dummy");
    EXPECT_EQ(run(), 1) << readFile(out);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("ModelCheck KnC: None steering rack motion"), std::string::npos) << log;
    EXPECT_NE(log.find("aborted"), std::string::npos) << log;
    const fs::path dir = checkDir();
    EXPECT_TRUE(fs::exists(dir / "ModelCheck.txt")) << dir;
    EXPECT_FALSE(fs::exists(dir / "ModelCheck"));
}

/* The test run after a check starts from its own start state and ends as without one: the
 * engine idles on its idle-speed controller (a check left pending would switch it off and stall
 * the engine, so the operator could not bring the car to rest), the tank holds the test run's
 * fuel although the engine-torque check refills it, and the road sensor is evaluated from the
 * first cycle. After the report that follows the start conditions, which changes no state, the
 * results equal those without a check bit for bit; after the checks before them, the powertrain
 * rig and the test rig leave their models' inner states (drive-line shafts, brake hydraulics)
 * slightly off rest, so the car's values agree to a small tolerance. */
TEST_F(ModelCheckRun, TheRunAfterACheckMatchesOneWithout)
{
    const std::string quants = "DStore.Quantities=\n\tCar.Fz* Car.Fr1.tz Car.Road.sRoad PT.Engine.FuelLevel PT.ECU.Load"
                               " PT.Engine.rotv Vhcl.OperationState";
    struct Case {
        const char* option;
        std::string log;
        kstest::Erg erg;
    } cases[] = {{"", {}, {}}, {"-mcafter", {}, {}}, {"-mc", {}, {}}};
    for (Case& c : cases) {
        std::vector<std::string> extra = {"-kv", quants};
        if (*c.option)
            extra.push_back(c.option);
        c.erg = kstest::runToErg(root, proj, out, "DemoRun", 1, extra);
        c.log = kstest::firstLog(proj);
        ASSERT_GT(c.erg.n, 900u) << c.option << c.log;
        EXPECT_EQ(c.log.find("Couldn't get idle"), std::string::npos) << c.option << c.log;
        EXPECT_LE(idleCycles(c.log), 10) << c.option << c.log;
    }
    const kstest::Erg& base = cases[0].erg;
    const std::vector<double>& rotv = base["PT.Engine.rotv"];
    ASSERT_EQ(rotv.size(), base.n);
    EXPECT_NEAR(rotv.back(), 800 * M_PI / 30, 1.0);   /* the demo engine's idle speed */
    EXPECT_GT(*std::max_element(base["PT.ECU.Load"].begin(), base["PT.ECU.Load"].end()), 0.01);

    for (const auto& [name, v] : base.ch) {
        if (name == "Time.WC")
            continue;
        EXPECT_EQ(cases[1].erg[name], v) << "-mcafter: " << name;
    }
    const kstest::Erg& mc = cases[2].erg;
    ASSERT_EQ(mc.n, base.n);
    for (const char* name : {"PT.Engine.FuelLevel", "Vhcl.OperationState", "Car.Road.sRoad"})
        EXPECT_EQ(mc[name], base[name]) << name;
    for (const char* name : {"PT.Engine.rotv", "PT.ECU.Load", "Car.FzFL", "Car.FzRR", "Car.Fr1.tz"}) {
        const std::vector<double>& a = base[name];
        const std::vector<double>& b = mc[name];
        ASSERT_EQ(a.size(), b.size()) << name;
        double dev = 0, mag = 0;
        for (size_t r = 0; r < a.size(); r++) {
            dev = std::max(dev, std::fabs(a[r] - b[r]));
            mag = std::max(mag, std::fabs(a[r]));
        }
        EXPECT_LE(dev, 1e-5 * mag) << name;
    }
}

/* The demo truck's rear axles stand behind its start point at the road's beginning: the start
 * conditions move it 1.1 m along the route, and the check places it there too. It had placed the
 * truck at s = 0, whose first car step lost the rear tires off the road ("Vehicle leaves road
 * ... TireNo=4") and aborted a run that starts cleanly without the check. With nothing selected
 * the run after the check starts where the one without it does; with the reports and the
 * suspension sweeps (the test rig takes two-axle cars only) it ends cleanly too. */
TEST_F(ModelCheckRun, ATruckWhoseRearAxlesStandBeforeTheRoadStartsAsWithout)
{
    const fs::path selFile = proj / "Data/Misc/ModelCheck";
    const std::string demoSel = readFile(selFile);
    std::ofstream(selFile, std::ios::binary) << std::regex_replace(demoSel, std::regex("\\.DoIt = 1"), ".DoIt = 0");
    const std::vector<std::string> quants = {"-kv", "DStore.Quantities=\n\tCar.Fz* Car.Road.sRoad"};
    const kstest::Erg base = kstest::runToErg(root, proj, out, "DemoRunTruck", 1, quants);
    const std::string baseLog = kstest::firstLog(proj);
    EXPECT_EQ(baseLog.find("ERROR"), std::string::npos) << baseLog;
    EXPECT_NE(baseLog.find("vehicle start moved from s=0.000 m to s=1.100 m"), std::string::npos) << baseLog;
    std::vector<std::string> mcArgs = quants;
    mcArgs.push_back("-mc");
    const kstest::Erg mc = kstest::runToErg(root, proj, out, "DemoRunTruck", 1, mcArgs);
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("1.000 s simulated"), std::string::npos) << log;
    ASSERT_GT(base.n, 900u);
    ASSERT_EQ(mc.n, base.n);
    EXPECT_EQ(mc["Car.Road.sRoad"][0], base["Car.Road.sRoad"][0]);
    for (const char* name : {"Car.FzFL", "Car.FzRL", "Car.FzRL2"})
        EXPECT_NEAR(mc[name][base.n - 1], base[name][base.n - 1], 1e-3 * std::fabs(base[name][base.n - 1])) << name;

    std::ofstream(selFile, std::ios::binary) << std::regex_replace(demoSel, std::regex("\nSPMM\\.DoIt = 1"), "\nSPMM.DoIt = 0");
    kstest::runToErg(root, proj, out, "DemoRunTruck", 1, mcArgs);
    EXPECT_EQ(kstest::firstLog(proj).find("ERROR"), std::string::npos) << kstest::firstLog(proj);
    EXPECT_TRUE(fs::exists(checkDir() / "ModelCheck"));
}

/* A request given on the command line of a program that a front end drives: the internal first
 * run checks its default vehicle and leaves the request to the first test run the front end
 * starts, which runs the check and uses the request up; the next start is a plain one. */
TEST_F(ModelCheckRun, AFrontEndStartUsesTheCommandLineRequestOnce)
{
    for (const char* k : {"VehicleChar_BeforePre.DoIt", "VehicleChar_AfterPre.DoIt", "SuspKnC.DoIt", "SuspForceEl.DoIt",
                          "SPMM.DoIt", "EngineTrq.DoIt", "PowerTrain.DoIt", "Tire.DoIt", "Driver.DoIt"})
        setKey(proj / "Data/Misc/ModelCheck", k, "0");
    yt::Broker broker;
    pid_t pid = kstest::spawnProgram(root, out,
                                     {"-projectdir", proj.string(), "-mc", "-tstop", "1", "-kv", "SimParam.TAccel=1000"},
                                     "YUXBROKERIP=127.0.0.1 YUXBROKERPORT=" + std::to_string(broker.Port));
    /* Whatever ends the test, the program does not outlive it. */
    struct Stop {
        pid_t pid;
        ~Stop()
        {
            if (pid > 0) {
                kill(pid, SIGTERM);
                kstest::reap(pid);
            }
        }
    } stop{pid};
    /* One bound for all the waits: two runs of 1 s at TAccel 1000 and the check take seconds; a
     * run that aborts (a car that cannot start) ends the wait at once. */
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto logHas = [&](const std::string& text, int n) {
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string log = kstest::firstLog(proj);
            int c = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                c++;
            if (c >= n)
                return true;
            if (log.find("SIM_ABORT") != std::string::npos)
                return false;
            int code = -1;
            if (Plat_WaitProcess(pid, 0, &code) != ETIMEDOUT) {
                stop.pid = -1;   /* ended (and reaped) before it was told to */
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    {
        yt::Client fe;
        const int port = broker.WaitRegistration(30.0);
        ASSERT_TRUE(port > 0 && fe.Connect(port) == 0 &&
                    fe.Hello(YUXCK_FrontEnd, 1u << 2, false, false, "test front end") == 0)
            << readFile(out);
        const std::string ready = "IDLE\t\tReady", done = "Test run 'DemoRun' finished";
        ASSERT_TRUE(logHas(ready, 1)) << kstest::firstLog(proj);
        std::error_code ec;
        fs::remove_all(checkDir(), ec);
        for (int n = 1; n <= 2; n++) {
            fe.AppMsg(2, yt::SimStartMsg(0, 0, -1, "DemoRun"));
            ASSERT_TRUE(logHas(done, n) && logHas(ready, n + 1)) << kstest::firstLog(proj);
            EXPECT_EQ(fs::exists(checkDir() / "ModelCheck.txt"), n == 1) << n;
            fs::remove_all(checkDir(), ec);
        }
    }
    kill(pid, SIGTERM);
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 60, &code), 0);
    kstest::reap(pid);
    stop.pid = -1;
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("Couldn't get idle"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

} // namespace

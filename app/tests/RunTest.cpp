// Runs the kestrion program itself on copies of the example project.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "app/tests/StoreQuants.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class ProgramRun : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        kstest::copyDemo("ks_run_", root, proj, out);
    }
    std::vector<pid_t> started;

    void TearDown() override
    {
        /* a failed check must not leave a program running */
        for (pid_t pid : started)
            kstest::reap(pid);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* Starts the program with its output in `out`; the process id. */
    pid_t start(const std::vector<std::string>& args)
    {
        pid_t pid = kstest::spawnProgram(root, out, args);
        started.push_back(pid);
        return pid;
    }

    int wait(pid_t pid, double timeout = 60)
    {
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, timeout, &code), 0);
        return code;
    }

    int run(const std::vector<std::string>& args) { return wait(start(args)); }

    /* The log of the (only) run so far, "" while there is none. */
    std::string logText() { return kstest::firstLog(proj); }
};

TEST_F(ProgramRun, DemoRunsToItsEnd)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "1", "DemoRun"}), 0) << readFile(out);
    std::string log = logText();
    size_t a = log.find("SIM_START\t"), b = log.find("SIMULATE\t"), c = log.find("SIM_END\t");
    ASSERT_NE(a, std::string::npos) << log;
    ASSERT_NE(b, std::string::npos) << log;
    ASSERT_NE(c, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(log.find("TCPU mean values"), std::string::npos);
    EXPECT_NE(log.find("Vehicle data set 'DemoCar' loaded"), std::string::npos);
    EXPECT_TRUE(fs::exists(proj / "SimOutput"));
    /* nothing answers the broker's address here: a note, not a warning a newcomer must chase */
    EXPECT_NE(log.find("\t\tYUX: no broker in reach; clients must connect to port"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
}

/* The demo's test run whose road is a segment description in the test run itself. */
TEST_F(ProgramRun, DescribedRoadRunsWithoutErrors)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "2", "SegDefStraight"}), 0)
        << readFile(out);
    const std::string log = logText();
    EXPECT_NE(log.find("Test run 'SegDefStraight': 2.000 s simulated"), std::string::npos) << log;
    EXPECT_NE(log.find(" 0 errors"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
}

/* The segment-described road is driven from its beginning: the car starts on the right-hand
 * lane at the start of the straight heading along it, and its route coordinate rises. */
TEST(DescribedRoad, DrivenForwardsFromItsBeginning)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_segdef_", root, proj, out);
    ASSERT_NO_FATAL_FAILURE(
        kstest::storeToo(proj / "Data/TestRun/SegDefStraight", "Car.Fr1.tx Car.Fr1.ty Car.Yaw"));
    const kstest::Erg e = kstest::runToErg(root, proj, out, "SegDefStraight", 2);
    ASSERT_GT(e.n, 1900u);
    const auto &x = e["Car.Fr1.tx"], &y = e["Car.Fr1.ty"], &yaw = e["Car.Yaw"], &s = e["Car.Road.sRoad"];
    /* the start correction moves the car a little along the road to put its wheels on it */
    EXPECT_GE(x[0], 0);
    EXPECT_LT(x[0], 3);
    EXPECT_NEAR(y[0], -1.75, 1e-3);
    EXPECT_NEAR(yaw[0], 0, 1e-6);
    EXPECT_LT(s[0], 5);
    for (size_t i = 1; i < e.n; i++) {
        ASSERT_GT(s[i], s[i - 1]) << i;
        ASSERT_GT(x[i], x[i - 1]) << i;
    }
    EXPECT_GT(s[e.n - 1] - s[0], 30);   /* 2 s from 72 km/h */
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

TEST_F(ProgramRun, BadInputEndsBatchModeWithOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* expect;   /* in the program's output or log */
    };
    fs::create_directories(root / "empty");
    const Case cases[] = {
        {"no project", {"-projectdir", (root / "empty").string(), "DemoRun"}, "Folder '"},
        {"unknown test run", {"-projectdir", proj.string(), "-tstop", "1", "NoSuchRun"}, "Test run 'NoSuchRun' not found"},
        {"unknown option", {"-frobnicate"}, "Unknown option '-frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(proj / "SimOutput");
        EXPECT_EQ(run(c.args), 1);
        std::string text = readFile(out) + (fs::exists(proj / "SimOutput") ? logText() : "");
        EXPECT_NE(text.find(c.expect), std::string::npos) << text;
    }

    /* broken simulation parameters */
    std::ofstream(proj / "Data/Config/SimParameters") << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n";
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", proj.string(), "DemoRun"}), 1);
    EXPECT_NE((readFile(out) + logText()).find("ERROR"), std::string::npos);
}

/* A vehicle-control kind nobody registered fails the test-run start. */
TEST_F(ProgramRun, UnknownVehicleControlKindFailsTheStart)
{
    std::string tr = readFile(proj / "Data/TestRun/DemoRun");
    std::ofstream(proj / "Data/TestRun/VCFoo") << tr << "VehicleControl.4.Kind = Foo 1\n";
    EXPECT_NE(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "1", "VCFoo"}), 0);
    const std::string log = logText();
    EXPECT_NE(log.find("VehicleControl: Unknown kind 'Foo', version 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("SIMULATE\t"), std::string::npos) << log;
}

/* The paths of every file below the test folder. */
std::vector<std::string> fileTree(const fs::path& dir, const fs::path& skip)
{
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path() != skip)
            all.push_back(e.path().string());
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(ProgramRun, UnformablePathsAndNamesThatLeadElsewhereWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        const char* expect;
    };
    const Case cases[] = {
        {{"-simoutput", std::string(5000, 'o')}, "can't be formed"},
        {{"-logdir", "/" + std::string(5000, 'l')}, "can't be formed"},
        {{"-hostdir", "../../x"}, "'../../x' is no folder name"},
        {{"-hostdir", ".."}, "'..' is no folder name"},
        {{"-hostdir", (root / "abs").string()}, "is no folder name"},
        {{"-subproject", "a/../../.."}, "is no folder name"},
        {{"-tstop", "0"}, "a time above 0 s is needed"},
        {{"-dstorebufsize", "-4"}, "a size above 0 bytes is needed"},
    };
    const auto before = fileTree(root, out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1].substr(0, 40));
        std::vector<std::string> args = {"-projectdir", proj.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("DemoRun");
        EXPECT_EQ(run(args), 1);
        EXPECT_NE(readFile(out).find(c.expect), std::string::npos) << readFile(out);
        EXPECT_EQ(fileTree(root, out), before);
    }
}

TEST_F(ProgramRun, SignalsOnceAndTwice)
{
    /* Once: an orderly shut-down of a program waiting in Idle. */
    pid_t pid = start({"-projectdir", proj.string()});
    for (int i = 0; i < 500 && logText().find("IDLE\t") == std::string::npos; i++)
        usleep(10000);
    ASSERT_NE(logText().find("IDLE\t"), std::string::npos);
    kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 0) << readFile(out) << logText();
    EXPECT_NE(logText().find("SHUTDOWN\t"), std::string::npos);

    /* Twice: the second signal ends the program at once. A long batch run is under way. */
    fs::remove_all(proj / "SimOutput");
    pid = start({"-projectdir", proj.string(), "-tstop", "600", "DemoRun"});
    for (int i = 0; i < 500 && logText().find("SIMULATE\t") == std::string::npos; i++)
        usleep(10000);
    ASSERT_NE(logText().find("SIMULATE\t"), std::string::npos);
    kill(pid, SIGINT);
    kill(pid, SIGTERM);   /* a distinct signal: two pending SIGINTs would merge into one */
    EXPECT_EQ(wait(pid), 1) << readFile(out) << logText();   /* a sanitizer's report, if any */
    EXPECT_NE((readFile(out) + logText()).find("Simulation program terminates"), std::string::npos)
        << readFile(out) << logText();
}

TEST_F(ProgramRun, FatalStartUpWithoutALinkEndsAndWithALinkWaitsForASignal)
{
    /* no link: nobody could end the fatal-error mode, so the program ends itself */
    EXPECT_EQ(run({"-noyux", "-projectdir", (root / "missing").string()}), 1);
    EXPECT_NE(readFile(out).find("Project folder"), std::string::npos) << readFile(out);

    /* with a link it waits in fatal-error mode, and a signal ends it in order */
    std::ofstream(proj / "Data/Config/SimParameters") << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n";
    pid_t pid = start({"-projectdir", proj.string()});
    for (int i = 0; i < 1000 && logText().find("FATAL ERROR") == std::string::npos; i++)
        usleep(10000);
    ASSERT_NE(logText().find("FATAL ERROR"), std::string::npos) << readFile(out) << logText();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 1);
    EXPECT_NE(logText().find("SHUTDOWN\t"), std::string::npos) << logText();
}

TEST_F(ProgramRun, SessionScriptAndSimEndValues)
{
    /* "+DemoRun": a SimEnd file "END" in the working directory with every quantity's value */
    ASSERT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.5", "+DemoRun"}), 0) << readFile(out);
    std::string end = readFile(root / "END");
    EXPECT_NE(end.find("FileIdent = Kestrion-TestRunFinished 1"), std::string::npos) << end;
    EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos);
    EXPECT_NE(end.find("Quant.Time = 0.5"), std::string::npos) << end;
    /* Time*2 of the in phase, before the last cycle's time step: its stored value 0.998 */
    EXPECT_NE(end.find("Quant.UserOut_00 = 0.99"), std::string::npos) << end;
}

TEST_F(ProgramRun, DumpDict)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-dict"}), 0) << readFile(out);
    std::string dict;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        dict = readFile(host.path() / "DataDict");
    EXPECT_NE(dict.find("FileIdent = Kestrion-DataDict 1"), std::string::npos) << dict;
    EXPECT_NE(dict.find(" = Time double s None"), std::string::npos) << dict;
    EXPECT_NE(dict.find(" = UserOut_09 double - IO_Out"), std::string::npos) << dict;
}

TEST_F(ProgramRun, PlugInterfacesFile)
{
    /* The system start writes the project's missing file; "-dump-plugifs" writes one and ends. */
    fs::remove_all(proj / "Plugins");   /* a run of the example project may have left one */
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-plugifs", "x"}), 0) << readFile(out);
    std::string dumped = readFile(root / "x");
    EXPECT_NE(dumped.find("FileIdent = Kestrion-PlugInterfaces 1\n"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("FileVersion = 90101\n"), std::string::npos);
    EXPECT_NE(dumped.find("Modelclasses:\n\tAero\n\tAirBrakeControl\n"), std::string::npos);
    EXPECT_EQ(readFile(proj / "Plugins" / "PlugInterfaces"), dumped);
    EXPECT_EQ(logText().find("SIM_START"), std::string::npos);

    /* An outdated file is rewritten, a current one left alone. */
    std::ofstream(proj / "Plugins" / "PlugInterfaces") << "FileVersion = 90100\n";
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-plugifs", "y"}), 0);
    EXPECT_NE(readFile(proj / "Plugins" / "PlugInterfaces").find("FileVersion = 90101"), std::string::npos);
    std::ofstream(proj / "Plugins" / "PlugInterfaces") << "FileVersion = 90101\n";
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-plugifs", "y"}), 0);
    EXPECT_EQ(readFile(proj / "Plugins" / "PlugInterfaces"), "FileVersion = 90101\n");
}

/* The lines of text key `key` ("key:" and its tab-indented lines) of a parameter file's text. */
std::string textBlock(const std::string& text, const std::string& key)
{
    size_t p = text.find("\n" + key + ":\n");
    if (p == std::string::npos)
        return "";
    size_t b = p + key.size() + 3, e = b;
    while (e < text.size() && text[e] == '\t')
        e = text.find('\n', e) + 1;
    return text.substr(b, e - b);
}

/* The vehicle, tire and steering classes announce their FMU proxies at program start; the
 * kinematics-and-compliance one only when SUSPKNCFMU asks for it. */
TEST_F(ProgramRun, PlugInterfacesOfTheVehicleClasses)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-plugifs", "x"}), 0) << readFile(out);
    std::string text = readFile(root / "x");
    const std::string efFrom = textBlock(text, "Modelclass.SuspExtFrcs.FromKS");
    EXPECT_NE(efFrom.find("\tCfgIF.nWheels \"\"\n"), std::string::npos) << text;
    EXPECT_NE(efFrom.find("\tlSpring_FL \"m\"\n"), std::string::npos);
    EXPECT_EQ(efFrom.find("_RL2"), std::string::npos);
    EXPECT_NE(textBlock(text, "Modelclass.SuspExtFrcs.ToKS").find("\tFrcSpring_FL \"N\"\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.Tire.Param.0.Name = Tire.ConsidersCalcMode\n"), std::string::npos);
    EXPECT_EQ(textBlock(text, "Modelclass.Tire.Param.0.Doc"),
              "\tDetermines, whether this model fully considers the tire calc mode\n"
              "\tinput signal. If not, for all calc modes except 6=TireCalcSim the\n"
              "\ttire model will not be invoked and substitute values are provided.\n"
              "\tOptional parameter, default is 0 (no)\n");
    EXPECT_NE(textBlock(text, "Modelclass.Tire.FromKS").find("\tFrc_W.x \"N\"\n"), std::string::npos);
    EXPECT_NE(textBlock(text, "Modelclass.Tire.ToKS").find("\tFrc_W.x \"N\"\n"), std::string::npos);
    EXPECT_NE(textBlock(text, "Modelclass.Steering.FromKS").find("\tCfgIF.Ang \"rad\"\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.Steering.Param.0.Name = Steering.SInputKind\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.Steering.Param.1.Name = Steering.PrefByDriver\n"), std::string::npos);
    for (const char* cls : {"Aero", "SuspEF_Spring", "SuspEF_Damper", "SuspEF_Buffer", "SuspEF_Stabi", "TireCPMod"})
        EXPECT_NE(textBlock(text, std::string("Modelclass.") + cls + ".ToKS"), "") << cls;
    EXPECT_EQ(text.find("Modelclass.SuspKnC."), std::string::npos);

    setenv("SUSPKNCFMU", "", 1);
    const int rv = run({"-projectdir", proj.string(), "-dump-plugifs", "y"});
    unsetenv("SUSPKNCFMU");
    ASSERT_EQ(rv, 0) << readFile(out);
    text = readFile(root / "y");
    const std::string from = textBlock(text, "Modelclass.SuspKnC.FromKS");
    EXPECT_EQ(std::count(from.begin(), from.end(), '\n'), 85 + 2 * 16) << from;
    for (const char* line : {"\tCfg.SuspNo \"\"\n", "\tCfg.WCBdy.I_2_1 \"kgm2\"\n", "\tCfg.WheelBdyOpp.G \"N\"\n",
                             "\tMain.Frc2WC.x \"N\"\n", "\tOpp.qppSteer \"m/s^2\"\n"})
        EXPECT_NE(from.find(line), std::string::npos) << line;
    const std::string to = textBlock(text, "Modelclass.SuspKnC.ToKS");
    EXPECT_EQ(std::count(to.begin(), to.end(), '\n'), 2 * 51);
    for (const char* line : {"\tMain.Kin.tx \"m\"\n", "\tOpp.dqCompOpp.Stabi \"\"\n", "\tMain.FrcSecSpring \"N\"\n"})
        EXPECT_NE(to.find(line), std::string::npos) << line;
    EXPECT_NE(text.find("Modelclass.SuspKnC.Param.4.Name = SuspKnC.FrcFrame\n"), std::string::npos);
    EXPECT_EQ(text.find("Modelclass.SuspKnC.Param.5."), std::string::npos);
}

TEST_F(ProgramRun, InformationOptions)
{
    EXPECT_EQ(run({"-version"}), 0);
    EXPECT_NE(readFile(out).find("Kestrion 9.1.1"), std::string::npos);
    EXPECT_EQ(run({"-h"}), 0);
    EXPECT_NE(readFile(out).find("Usage: kestrion [options] [testrun]"), std::string::npos);
    EXPECT_NE(readFile(out).find("-io"), std::string::npos);
    /* the options parsed and never read say so */
    EXPECT_NE(readFile(out).find("-bench, -qbench, -prec <n>, -KS91, -KS100, -KS10\n"
                                 "                       accepted for compatibility: they do nothing"),
              std::string::npos)
        << readFile(out);
    EXPECT_NE(readFile(out).find("(none as shipped: accepted, does"), std::string::npos);
    /* and they are accepted */
    EXPECT_EQ(run({"-bench", "-qbench", "-prec", "3", "-KS91", "-KS100", "-KS10", "-io", "-version"}), 0)
        << readFile(out);
}

/* ---- the quantities' keys, environment variables and files (quantities/QUANTITIES.md) ---- */

/* The value of "key = value" in a parameter file's text; "" when the key is missing. */
std::string keyValue(const std::string& text, const std::string& key)
{
    size_t p = text.find("\n" + key + " = ");
    if (p == std::string::npos)
        return "";
    p += key.size() + 4;
    return text.substr(p, text.find('\n', p) - p);
}

size_t count(const std::string& text, const std::string& s)
{
    size_t n = 0;
    for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1))
        n++;
    return n;
}

/* What a user adds to the example project, and the environment of the runs. */
class QuantitiesRun : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        std::ofstream(proj / "Data/Config/SimParameters", std::ios::app) << "DDictOverride:\n"
                                                                           "\t# name, number of states, first state\n"
                                                                           "\tSC.SimLoad.Mode 4 1\n";
        std::ofstream(root / "quants.txt") << "# pseudo quantities\nPseudo.Speed m/s\n\nPseudo.Count\n";
        std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::app)
            << "Session.Out:\n"
               "\tUserOut_01 = UserOut_01 + 1\n"
               "\tPseudo.Speed = 0.1\n"
               "\tUserOut_02 = Time >= 0.3 ? 1/0 : 0\n"
               "Audit.1.Cond = Time < 0.25\n"
               "Audit.1.Text = later than a quarter second\n"
               "Audit.2.Cond = UserOut_01 >= 0\n"
               "ErrorClass.2.WarningLimit = 100 5\n";
        setenv("KS_BIGAUDIT", "1", 1);
        setenv("KS_QUANTLIST", (root / "quants.txt").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KS_BIGAUDIT");
        unsetenv("KS_QUANTLIST");
        ProgramRun::TearDown();
    }
};

TEST_F(QuantitiesRun, DictionaryDumpWithOverridesAndPseudoQuantities)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-dict"}), 0) << readFile(out);
    std::string dict;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        dict = readFile(host.path() / "DataDict");
    EXPECT_EQ(keyValue(dict, "FileIdent"), "Kestrion-DataDict 1");
    std::map<std::string, std::string> byName;   /* name -> the rest of its line */
    const int n = std::stoi("0" + keyValue(dict, "nQuant"));
    std::string last;
    for (int k = 0; k < n; k++) {
        std::string line = keyValue(dict, "Quant." + std::to_string(k));
        size_t sp = line.find(' ');
        ASSERT_NE(sp, std::string::npos) << line;
        std::string name = line.substr(0, sp);
        EXPECT_LT(last, name);   /* sorted by name */
        last = name;
        byName[name] = line.substr(sp + 1);
    }
    EXPECT_EQ(keyValue(dict, "Quant." + std::to_string(n)), "");
    EXPECT_EQ(byName["Time"], "double s None 0 0");
    EXPECT_EQ(byName["SC.SimLoad.Mode"], "int - IO_In 4 1");   /* the override */
    EXPECT_EQ(byName["Pseudo.Speed"], "double m/s IO_In 0 0");
    EXPECT_EQ(byName["Pseudo.Count"], "double - IO_In 0 0");
    EXPECT_EQ(byName["UserOut_09"], "double - IO_Out 0 0");
    EXPECT_EQ(byName["Vhcl.FL.rotv"], "double rad/s None 0 0");   /* the vehicle record's wheels */
    EXPECT_EQ(byName["Vhcl.OperationError"], "int - None 3 -1");
    EXPECT_EQ(byName["VC.Key"], "int - VC 5 0");
    EXPECT_EQ(byName["VC.Lights.bm"], "uint - VC 0 0");
    EXPECT_EQ(byName.count("VC.BrakeLever"), 0u);   /* the car is no motorcycle */
    EXPECT_EQ(byName.count("VC.Rider.RollAng"), 0u);
}

TEST_F(QuantitiesRun, ScriptsAuditsAndSimEndValues)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.5", "+DemoRun"}), 0) << readFile(out);
    std::string end = readFile(root / "END");
    EXPECT_EQ(keyValue(end, "EndState"), "SIM_END");
    /* 17 significant digits: the value reads back to the double it was */
    EXPECT_EQ(keyValue(end, "Quant.Pseudo.Speed"), "0.10000000000000001");
    /* the values of the last stored cycle: the in phase's Time*2 before its time step */
    EXPECT_NEAR(std::strtod(keyValue(end, "Quant.UserOut_00").c_str(), nullptr),
                2 * (std::strtod(keyValue(end, "Quant.Time").c_str(), nullptr) - 0.001), 1e-12);
    EXPECT_GE(std::stod("0" + keyValue(end, "Quant.UserOut_01")), 500);   /* once in every out phase */
    EXPECT_EQ(keyValue(end, "Quant.SC.SimLoad.Mode"), "0");
    EXPECT_EQ(keyValue(end, "Quant.UserOut_02"), "inf");

    /* The car starts on the middle of the right lane of the demo's two-lane road: its lane
     * records name that lane (its middle 1.75 m right of the road's centre line, where the car's
     * lateral route coordinate is) and the opposite lane on its left. */
    const auto num = [&end](const char* key) { return std::stod(keyValue(end, key)); };
    EXPECT_EQ(keyValue(end, "Quant.Car.Road.Lane.Act.LaneId"), "0");
    EXPECT_EQ(keyValue(end, "Quant.Car.Road.Lane.Act.isRight"), "1");
    EXPECT_NEAR(num("Quant.Car.Road.Lane.Act.Width"), 3.5, 1e-9);
    EXPECT_NEAR(num("Quant.Car.Road.Lane.Act.tMidLane"), -1.75, 1e-9);
    EXPECT_NEAR(num("Quant.Car.Road.Lane.Act.tMidLane"), num("Quant.Car.Road.Route.DevDist"), 0.01);
    EXPECT_EQ(keyValue(end, "Quant.Car.Road.Lane.OnLeft.isRight"), "0");
    EXPECT_NEAR(num("Quant.Car.Road.Lane.OnLeft.tMidLane"), 1.75, 1e-9);
    EXPECT_EQ(keyValue(end, "Quant.Car.Road.Lane.OnRight.LaneId"), "-1");

    std::string log = logText();
    EXPECT_EQ(count(log, "WARNING\t\tAudit failed at T=0.25: later than a quarter second\n"), 1u) << log;
    EXPECT_EQ(count(log, "WARNING\t\tAudit failed at T=0.3: quantity 'UserOut_02' is inf\n"), 1u) << log;
    EXPECT_EQ(count(log, "Audit failed"), 2u) << log;   /* the conditions that hold say nothing */
}

TEST_F(QuantitiesRun, AFailedAuditWithoutTextShowsItsCondition)
{
    std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::app) << "Audit.3.Cond = Time > 0.1\n";
    ASSERT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.2", "DemoRun"}), 0) << readFile(out);
    std::string log = logText();
    EXPECT_EQ(count(log, "WARNING\t\tAudit failed at T=0: Time > 0.1\n"), 1u) << log;

    /* a condition that does not compile stops the start */
    std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::app) << "Audit.4.Cond = Time >\n";
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.2", "DemoRun"}), 1);
    log = logText();
    EXPECT_NE(log.find("ERROR\t\tRTExpr 'Audit.4.Cond', line 1, column 7"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_ABORT"), std::string::npos) << log;
}

} // namespace

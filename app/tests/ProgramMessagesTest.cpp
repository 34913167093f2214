// What the program says when it refuses to start: the option, file or key and the value, in one
// line on standard error; and the keys of a run's files that nothing read, named at its start
// with the key probably meant.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class ProgramMessages : public kstest::DemoProjectTest {
protected:
    ProgramMessages() : DemoProjectTest("ks_progmsg_") {}

    /* Runs the program with standard output and standard error apart; the exit code. */
    int run(const std::vector<std::string>& args)
    {
        std::string cmd = "cd '" + root.string() + "' && YUXPORT=0 exec '" KS_EXE "'";
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " > '" + out.string() + "' 2> '" + (root / "stderr.txt").string() + "' < /dev/null";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(Plat_Spawn(argv, &pid), 0);
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 60, &code), 0) << "still running: " << args.back();
        kstest::reap(pid);
        err = readFile(root / "stderr.txt");
        return code;
    }
    /* A file of the project with one line replaced (regex, multi-line). */
    void edit(const std::string& file, const std::string& pattern, const std::string& repl)
    {
        const std::string text = readFile(proj / file);
        const std::string changed = std::regex_replace(text, std::regex(pattern, std::regex::multiline), repl);
        ASSERT_NE(changed, text) << pattern;
        std::ofstream(proj / file, std::ios::binary) << changed;
    }

    std::string err;
};

/* Every option, folder and file the start-up refuses ends the program with 1 and one line on
 * standard error that names it and the value; nothing is taken in silence or waited for. */
TEST_F(ProgramMessages, RefusedStartUpsNameTheOptionOrFileInOneLine)
{
    const std::string p = proj.string();
    fs::create_directories(root / "NoConfig/Data/TestRun");
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Says;
    } cases[] = {
        {{"-projectdir", p, "-tstop", "abc", "DemoRun"}, {"Option '-tstop': a number is needed, not 'abc'"}},
        {{"-projectdir", p, "-tstop", "-1", "DemoRun"}, {"Option '-tstop': a time above 0 s is needed, not '-1'"}},
        {{"-projectdir", p, "-dt", "0", "DemoRun"}, {"Option '-dt': a cycle time above 0 s", "not '0'"}},
        {{"-projectdir", p, "-trfn", "X"}, {"Option '-trfn X': no test run is given"}},
        {{"-projectdir", p, "-configext", "nosuch", "DemoRun"},
         {"Option '-configext nosuch': no file '<name>.nosuch' in '" + p + "/Data/Config'"}},
        {{"-projectdir", p, "-siminput", "nosuch", "DemoRun"},
         {"Option '-siminput nosuch': folder '" + p + "/nosuch' not found"}},
        {{"-projectdir", (root / "missing").string(), "DemoRun"},
         {"Project folder '" + (root / "missing").string() + "' not found (option -projectdir)"}},
        {{"-projectdir", (root / "NoConfig").string(), "DemoRun"},
         {"Folder '" + (root / "NoConfig/Data/Config").string() + "' not found"}},
    };
    for (const auto& c : cases) {
        std::string words;
        for (size_t i = 2; i < c.Args.size(); i++)
            words += c.Args[i] + " ";
        SCOPED_TRACE(words);
        fs::remove_all(proj / "SimOutput");
        EXPECT_EQ(run(c.Args), 1) << readFile(out);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(err.rfind("kestrion: start-up failed: ", 0), 0u) << err;
        for (const auto& s : c.Says)
            EXPECT_NE(err.find(s), std::string::npos) << s << "\n" << err;
        EXPECT_EQ(err.find("Project directory"), std::string::npos) << err;
    }

    /* a missing configuration file is named, with the log that holds the rest */
    fs::remove(proj / "Data/Config/SimParameters");
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", p, "DemoRun"}), 1);
    EXPECT_NE(err.find("Simulation parameters not found (file '" + p + "/Data/Config/SimParameters'); log '"),
              std::string::npos)
        << err;

    /* what each refused value would have meant, as -h tells */
    EXPECT_EQ(run({"-h"}), 0);
    const std::string help = readFile(out);
    EXPECT_NE(help.find("-data <dir>          data folder, relative to the project folder"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  -dump-dict           write the data dictionary"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  -dump-plugifs <file> "), std::string::npos) << help;
}

/* A misspelt key of the test run, the vehicle or the simulation parameters is named at the start
 * with the key meant, whether that key is missing (the run then takes the default) or written
 * beside it; the demo's own files give no such warning. */
TEST_F(ProgramMessages, MisspeltKeysAreNamedWithTheKeyMeant)
{
    edit("Data/TestRun/BrakeStop", "^DrivMan.0.TimeLimit = 1$", "DrivMan.0.TimeLimt = 1");
    edit("Data/Config/SimParameters", "^SimParam.TAccel = .*$", "SimParam.TAcel = 1000");
    std::ofstream(proj / "Data/Vehicle/DemoCar", std::ios::app) << "Body.mas = 1400\n";
    EXPECT_EQ(run({"-projectdir", proj.string(), "-tstop", "0.1", "BrakeStop"}), 0) << err;
    const std::string log = kstest::firstLog(proj);
    for (const char* s : {"WARNING\t\tKey 'DrivMan.0.TimeLimt' in 'Data/TestRun/BrakeStop' is not used; did you mean "
                          "'DrivMan.0.TimeLimit'?\n",
                          "WARNING\t\tKey 'SimParam.TAcel' in 'Data/Config/SimParameters' is not used; did you mean "
                          "'SimParam.TAccel'?\n",
                          "WARNING\t\tKey 'Body.mas' in 'Data/Vehicle/DemoCar' is not used; did you mean "
                          "'Body.mass'?\n"})
        EXPECT_NE(log.find(s), std::string::npos) << s << log;
    /* said before the run begins */
    EXPECT_LT(log.find("Key 'Body.mas'"), log.find("SIMULATE\t")) << log;

    /* the demo's own files: a vehicle with its includes, a learning driver, the rest bus's
     * configuration variant */
    for (const char* f : {"Data/TestRun/BrakeStop", "Data/Config/SimParameters", "Data/Vehicle/DemoCar"})
        fs::copy_file(fs::path(KS_EXAMPLES "/demo") / f, proj / f, fs::copy_options::overwrite_existing);
    const std::vector<std::string> runs[] = {{"DemoRun"}, {"DemoDrive"}, {"-configext", "rbs", "BrakeStop"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.back());
        fs::remove_all(proj / "SimOutput");
        std::vector<std::string> args = {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.1"};
        args.insert(args.end(), r.begin(), r.end());
        EXPECT_EQ(run(args), 0) << err;
        EXPECT_EQ(kstest::firstLog(proj).find("WARNING"), std::string::npos) << kstest::firstLog(proj);
    }
}

/* A slip is named with the key meant wherever it is typed: by -kv for each kind of file, and in
 * the files no reader looked at before (the road, the tire data set, its property file, a
 * multibody axle); each run goes on with the default. */
TEST_F(ProgramMessages, MisspeltKeysOfEverySourceAreNamed)
{
    const std::string kv = "' given by -kv is not used; did you mean '";
    const struct {
        const char *Given, *Meant;
    } overrides[] = {
        {"SimParam.TAcel", "SimParam.TAccel"},          /* the simulation parameters */
        {"DrivMan.0.TimeLimt", "DrivMan.0.TimeLimit"},  /* the test run */
        {"Body.mas", "Body.mass"},                      /* the vehicle */
        {"Link.0.Frction", "Link.0.Friction"},          /* the road */
        {"Sde", "Side"},                                /* the tire data set */
        {"OSrate", "OSRate"},                           /* the multibody axle */
    };
    std::vector<std::string> args = {"-projectdir", proj.string(), "-tstop", "0.1"};
    for (const auto& o : overrides)
        args.insert(args.end(), {"-kv", std::string(o.Given) + "=1"});
    args.push_back("BrakeStopMcPherson");
    EXPECT_EQ(run(args), 0) << err;
    std::string log = kstest::firstLog(proj);
    for (const auto& o : overrides)
        EXPECT_NE(log.find("WARNING\t\tKey '" + std::string(o.Given) + kv + o.Meant + "'?\n"), std::string::npos)
            << o.Given << "\n" << log;
    EXPECT_EQ(log.find("Too many warnings"), std::string::npos) << log;

    const struct {
        const char *File, *Pattern, *Line, *Key, *Meant;
    } files[] = {
        {"Data/Road/DemoRoad", "^Link.0.RST = (.*)$", "Link.0.RST = $1\nLink.0.Frction = 0.5", "Link.0.Frction",
         "Link.0.Friction"},
        {"Data/Tire/DemoTire", "^Side = left$", "Sde = left", "Sde", "Side"},
        {"Data/Tire/DemoTire.tir", "^LMUX( +)= 1$", "LMUXX$1= 1", "Scale.LMUXX", "Scale.LMUX"},
        {"Data/Chassis/DemoMcPhersonF", "^OSRate = (.*)$", "OSrate = $1", "OSrate", "OSRate"},
        {"Data/Chassis/DemoMcPhersonF", "^Integrator = (.*)$", "Integrater = $1", "Integrater", "Integrator"},
    };
    for (const auto& f : files)
        edit(f.File, f.Pattern, f.Line);
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.1", "BrakeStopMcPherson"}),
              0)
        << err;
    log = kstest::firstLog(proj);
    for (const auto& f : files) {
        /* the road names its file as the road's search found it */
        const std::string said = "' is not used; did you mean '" + std::string(f.Meant) + "'?\n";
        const size_t at = log.find("WARNING\t\tKey '" + std::string(f.Key) + "' in '");
        ASSERT_NE(at, std::string::npos) << f.Key << "\n" << log;
        const std::string line = log.substr(at, log.find('\n', at) - at + 1);
        EXPECT_NE(line.find(std::string(f.File) + said), std::string::npos) << line;
    }

    /* a misspelt property file's key: the start fails, naming the keys and the data set */
    edit("Data/Tire/DemoTire", "^AdamsPropertyFile = ", "AdamsPropertyFiel = ");
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.1", "BrakeStop"}), 1);
    log = kstest::firstLog(proj);
    EXPECT_NE(log.find("No property file: neither 'AdamsPropertyFile' nor 'Model.PROPERTY_FILE_FORMAT' in '" +
                       (proj / "Data/Tire/DemoTire").string() + "'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Key 'AdamsPropertyFiel' in 'Data/Tire/DemoTire' is not used; did you mean "
                       "'AdamsPropertyFile'?"),
              std::string::npos)
        << log;
}

/* The warning limit counts what the models report, not the program's notes: four misspelt keys
 * are all named, four fallbacks all taken, and the run ends normally; four warnings of a model
 * within the interval are "Too many warnings", which fails the run. No run that logged an error
 * ends with 0. */
TEST_F(ProgramMessages, WarningLimitCountsTheModelsWarningsAndEndsTheRun)
{
    const std::string p = proj.string();
    edit("Data/TestRun/BrakeStop", "^DrivMan.0.TimeLimit = 1$",
         "DrivMan.0.TimeLimt = 1\nDrivMan.0.DistLimt = 5\nDrivMan.0.Labl = x\nDrivMan.0.SteerMod = Angle");
    edit("Data/TestRun/StepSteer", "^DrivMan.Init.GearNo = .*$", "DrivMan.Init.GearNo = 99");
    edit("Data/TestRun/StepSteer", "SteerMode = Angle", "SteerMode = Nonsense");
    edit("Data/TestRun/StepSteer", "^DrivMan.nDMan = 2$", "DrivMan.nDMan = 3");
    edit("Data/TestRun/StepSteer", "^DStore.Format = ",
         "DrivMan.2.TimeLimit = 1\nDrivMan.2.SteerMode = Nonsense\nDrivMan.2.LongDyn = VelControl 80\nDStore.Format = ");
    const struct {
        const char* Run;
        std::vector<std::string> Says;
    } ok[] = {
        {"BrakeStop",
         {"Key 'DrivMan.0.TimeLimt' in", "Key 'DrivMan.0.DistLimt' in", "Key 'DrivMan.0.Labl' in",
          "Key 'DrivMan.0.SteerMod' in"}},
        {"StepSteer",
         {"Gear 99 of 'DrivMan.Init.GearNo'", "Man 0: Unknown steer mode 'Nonsense'", "Man 1: Unknown steer mode",
          "Man 2: Unknown steer mode"}},
    };
    for (const auto& c : ok) {
        SCOPED_TRACE(c.Run);
        fs::remove_all(proj / "SimOutput");
        EXPECT_EQ(run({"-projectdir", p, "-kv", "SimParam.TAccel=1000", "-tstop", "0.5", c.Run}), 0) << err;
        const std::string log = kstest::firstLog(proj);
        for (const auto& s : c.Says)
            EXPECT_NE(log.find("WARNING\t\t" + s), std::string::npos) << s << "\n" << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
    }

    /* the values taken with a warning count no more than the misspelt keys: a negative limit and a
     * negative ramp, a time acceleration beyond its range and a second test-run name */
    fs::remove_all(proj / "SimOutput");
    edit("Data/TestRun/BrakeStop", "^DrivMan.1.Brake = .*$", "DrivMan.1.Brake = 0.3 0 -0.1\nDrivMan.1.DistLimit = -1");
    EXPECT_EQ(run({"-projectdir", p, "-kv", "SimParam.TAccel=5000", "-tstop", "0.5", "StepSteer", "BrakeStop"}), 0) << err;
    {
        const std::string log = kstest::firstLog(proj);
        for (const char* s : {"Man 1: Negative duration -0.1", "Man 1: Negative limit -1", "SimParam.TAccel = 5000",
                              "Two test runs"})
            EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
    }

    /* a model's warning for each wheel: the fourth is the error, and the start fails */
    edit("Data/Tire/DemoTire.tir", "^ANGLE( +)='radians'", "ANGLE$1='grad'");
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", p, "-kv", "SimParam.TAccel=1000", "-tstop", "0.5", "BrakeStop"}), 1);
    std::string log = kstest::firstLog(proj);
    size_t units = 0;
    for (size_t at = log.find("Unknown angle unit 'grad'"); at != std::string::npos;
         at = log.find("Unknown angle unit 'grad'", at + 1))
        units++;
    EXPECT_EQ(units, 3u) << log;
    EXPECT_NE(log.find("ERROR\t\tToo many warnings\n"), std::string::npos) << log;
    EXPECT_NE(err.find("SIM_ABORT, start failed at 0.000 s): Too many warnings"), std::string::npos) << err;
    fs::copy_file(fs::path(KS_EXAMPLES "/demo/Data/Tire/DemoTire.tir"), proj / "Data/Tire/DemoTire.tir",
                  fs::copy_options::overwrite_existing);

    /* an error after the run (its end file, in the working folder, cannot be written) is no
     * success either */
    fs::create_directories(root / "END");
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", p, "-kv", "SimParam.TAccel=1000", "-tstop", "0.2", "+StepSteer"}), 1);
    EXPECT_NE(err.find("(SIM_END with an error logged at 0.200 s): Can't write SimEnd file '" + root.string() + "/END'"),
              std::string::npos)
        << err;
}

}  // namespace

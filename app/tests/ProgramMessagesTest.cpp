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

}  // namespace

// The quantities' user-facing keys, environment variables and files, through whole runs of the
// program: dictionary overrides, pseudo quantities, session scripts, audits, the dictionary dump
// and the values of the SimEnd file.
#include "platform/Platform.h"

#include <gtest/gtest.h>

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

// A file that can't be opened gives "", the same as an empty one, so a check that a text is absent
// would also hold for a log that was never written.
std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* The "key = value" lines of a parameter file. */
std::map<std::string, std::string> readKeys(const fs::path& p)
{
    // A line is split at its first " = ", so "Audit.2.Cond = UserOut_01 >= 0" gives the key
    // "Audit.2.Cond" and the rest as value. Tab-indented lines belong to a multi-line value and
    // are skipped; of a repeated key the last value stays.
    std::map<std::string, std::string> keys;
    std::istringstream in(readText(p));
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        if (eq != std::string::npos && line[0] != '\t')
            keys[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return keys;
}

size_t count(const std::string& text, const std::string& s)
{
    size_t n = 0;
    for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1))
        n++;
    return n;
}

// Each test works on its own copy of the demo, with the same additions made by SetUp, so a test
// may append further lines before it calls run(). The copy goes after every test, failed or not;
// what a failure needs must therefore be in its message.
class QuantitiesRun : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ks_quant_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same name must go first: fs::copy without an overwrite option fails
        // on files that exist.
        fs::remove_all(root);
        proj = root / "demo";
        fs::create_directories(root);
        fs::copy(KS_EXAMPLES "/demo", proj, fs::copy_options::recursive);
        // hostDir() and logText() take the first entry they find, so results copied along from the
        // source tree could be read in place of this run's.
        fs::remove_all(proj / "SimOutput");
        out = root / "stdout.txt";

        /* what the user adds to the example project */
        std::ofstream(proj / "Data/Config/SimParameters", std::ios::app) << "DDictOverride:\n"
                                                                           "\t# name, number of states, first state\n"
                                                                           "\tSC.SimLoad.Mode 4 1\n";
        // The list holds a comment, a blank line, a name with a unit and one without; the
        // dictionary dump shows the missing unit as "-".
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
    }
    void TearDown() override
    {
        // With an error code the removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* Runs the program in the folder `root` with the pseudo-quantity list and the big audit on. */
    int run(const std::vector<std::string>& args)
    {
        // exec puts the program in the shell's place, so the process waited for is the program
        // itself. The words stand in single quotes, so none may contain one.
        std::string cmd = "cd '" + root.string() + "' && YUXPORT=0 KS_BIGAUDIT=1 KS_QUANTLIST='" +
                          (root / "quants.txt").string() + "' exec '" KS_EXE "' -projectdir '" + proj.string() + "'";
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " > '" + out.string() + "' 2>&1";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(Plat_Spawn(argv, &pid), 0);
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 60, &code), 0);
        return code;
    }
    fs::path hostDir()
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            return host.path();
        return {};
    }
    // Only reliable while the project holds a single log: directory order is unspecified, so
    // remove SimOutput before a second run.
    std::string logText()
    {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(hostDir() / "Log", ec))
            return readText(f.path());
        return "";
    }
};

TEST_F(QuantitiesRun, DictionaryDumpWithOverridesAndPseudoQuantities)
{
    ASSERT_EQ(run({"-dump-dict"}), 0) << readText(out);
    auto dict = readKeys(hostDir() / "DataDict");
    EXPECT_EQ(dict["FileIdent"], "Kestrion-DataDict 1");
    std::map<std::string, std::string> byName;   /* name -> the rest of its line */
    // A missing key reads as "", on which std::stoi throws and so fails the test.
    int n = std::stoi(dict["nQuant"]);
    std::string last;
    for (int k = 0; k < n; k++) {
        std::string line = dict["Quant." + std::to_string(k)];
        size_t sp = line.find(' ');
        ASSERT_NE(sp, std::string::npos) << line;
        std::string name = line.substr(0, sp);
        // Strictly less, so a name listed twice fails as well; the first name is compared with "".
        EXPECT_LT(last, name);   /* sorted by name */
        last = name;
        byName[name] = line.substr(sp + 1);
    }
    // The numbering runs from 0 to nQuant - 1, with no entry beyond the count.
    EXPECT_EQ(dict.count("Quant." + std::to_string(n)), 0u);
    EXPECT_EQ(byName["Time"], "double s None 0 0");
    EXPECT_EQ(byName["SC.SimLoad.Mode"], "int - IO_In 4 1");   /* the override */
    EXPECT_EQ(byName["Pseudo.Speed"], "double m/s IO_In 0 0");
    EXPECT_EQ(byName["Pseudo.Count"], "double - IO_In 0 0");
    EXPECT_EQ(byName["UserOut_09"], "double - IO_Out 0 0");
}

TEST_F(QuantitiesRun, ScriptsAuditsAndSimEndValues)
{
    ASSERT_EQ(run({"-kv", "SimParam.TAccel=1000", "-tstop", "0.5", "+DemoRun"}), 0) << readText(out);
    // run() makes root the working folder, which is where END is written.
    auto end = readKeys(root / "END");
    EXPECT_EQ(end["EndState"], "SIM_END");
    /* 17 significant digits: the value reads back to the double it was */
    EXPECT_EQ(end["Quant.Pseudo.Speed"], "0.10000000000000001");
    // Compared without a tolerance: both values read back exactly, and doubling a double does not
    // round.
    EXPECT_EQ(std::strtod(end["Quant.UserOut_00"].c_str(), nullptr), 2 * std::strtod(end["Quant.Time"].c_str(), nullptr));
    EXPECT_GE(std::stod(end["Quant.UserOut_01"]), 500);   /* once in every out phase of the run */
    EXPECT_EQ(end["Quant.SC.SimLoad.Mode"], "0");
    EXPECT_EQ(end["Quant.UserOut_02"], "inf");

    std::string log = logText();
    // The condition stays false from 0.25 s to the end at 0.5 s, yet is reported once, at the
    // first failure.
    EXPECT_EQ(count(log, "WARNING\t\tAudit failed at T=0.25: later than a quarter second\n"), 1u) << log;
    EXPECT_EQ(count(log, "WARNING\t\tAudit failed at T=0.3: quantity 'UserOut_02' is inf\n"), 1u) << log;
    EXPECT_EQ(count(log, "UserOut_01 >= 0"), 0u) << log;   /* holds: no message */
    EXPECT_EQ(count(log, "UserOut_00 must not be negative"), 0u);
    // The two messages above are the only ones, so an audit failing unexpectedly shows up here.
    EXPECT_EQ(count(log, "Audit failed"), 2u) << log;
}

TEST_F(QuantitiesRun, AFailedAuditWithoutTextShowsItsCondition)
{
    std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::app) << "Audit.3.Cond = Time > 0.1\n";
    // The run ends at 0.2 s, before the additions of SetUp fail at 0.25 s and 0.3 s.
    ASSERT_EQ(run({"-kv", "SimParam.TAccel=1000", "-tstop", "0.2", "DemoRun"}), 0) << readText(out);
    std::string log = logText();
    // Time > 0.1 is already false at T=0, and without a text the condition itself is the message.
    EXPECT_EQ(count(log, "WARNING\t\tAudit failed at T=0: Time > 0.1\n"), 1u) << log;

    /* a condition that does not compile stops the start */
    std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::app) << "Audit.4.Cond = Time >\n";
    // Otherwise logText() could return the log of the first run.
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-kv", "SimParam.TAccel=1000", "-tstop", "0.2", "DemoRun"}), 1);
    log = logText();
    // "Time >" has six characters, so column 7 is just past its end, where the right operand is
    // missing.
    EXPECT_NE(log.find("ERROR\t\tRTExpr 'Audit.4.Cond', line 1, column 7"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_ABORT"), std::string::npos) << log;
}

} // namespace

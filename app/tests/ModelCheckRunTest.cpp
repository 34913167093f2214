// The vehicle model check of whole program runs on copies of the demo project: a run that selects
// nothing passes the check, leaves its report and the selection file in the check's output folder
// and simulates on; a car whose steering rack does not move fails the start.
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

class ModelCheckRun : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override { kstest::copyDemo("ks_mcrun_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }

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

} // namespace

// Model-check helpers: the selection's weight, the report, the data files and the progress.
#include "quantities/ModelCheck.h"
#include "core/Core.h"
#include "params/Params.h"
#include "quantities/OutQuant.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder tree and fresh parameter sets, because SimCore is global and would
// otherwise carry paths and keys from one test to the next. Process id and test name in the folder
// name keep parallel runs apart.
class ModelCheckTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        Log_Reset();
        dir = fs::temp_directory_path() /
              ("ks_mc_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "Data" / "Misc");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (dir / "Data").c_str());
        // The output folder is only named here, not created, so ModelCheck_Begin has to make it
        // when a test needs it.
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", (dir / "out").c_str());
        // Emptied so that a path found here later comes from the test's own ModelCheck_Begin.
        SimCore.Dir.ModelCheck[0] = '\0';
        SimCore.SimParam = InfoCreate();
        SimCore.TestRunInf = InfoCreate();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so this closes whatever report or data file a
        // test left open, before the Infos and the folder go away.
        ModelCheck_Close();
        OutQuant_Cleanup();
        InfoDestroy(SimCore.SimParam);
        InfoDestroy(SimCore.TestRunInf);
        SimCore.SimParam = SimCore.TestRunInf = nullptr;
        fs::remove_all(dir);
        Log_Reset();
    }
    void selection(const std::string& text, const char* name = "ModelCheck")
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before anyone reads it. A second call with the same name replaces the text.
        std::ofstream(dir / "Data" / "Misc" / name) << "#QUORVANT1 - Do not remove this line!\n" << text;
    }
};

TEST_F(ModelCheckTest, SelectionWeights)
{
    // The weights add up. EngineTrq counts 1 and PowerTrain 10, so EngineTrq.DoIt = 1 alone gives
    // 11, and switching PowerTrain off leaves 1. With DoIt = 2 the 1 drops out but PowerTrain
    // still follows, which gives 10.
    const struct {
        const char* Keys;
        int         Weight;
    } cases[] = {
        {"", 0},
        {"Driver.DoIt = 1\n", 2},
        {"EngineTrq.DoIt = 1\n", 11},                          /* the power train follows it */
        {"EngineTrq.DoIt = 2\n", 10},                          /* counted only when exactly 1 */
        {"EngineTrq.DoIt = 1\nPowerTrain.DoIt = 0\n", 1},
        {"Driver.DoIt = 1\nVehicleChar_BeforePre.DoIt = 1\nAero.DoIt = 1\nEngineTrq.DoIt = 1\nTire.DoIt = 1\n"
         "SuspForceEl.DoIt = 1\nSuspKnC.DoIt = 1\nSPMM.DoIt = 1\nBrake.DoIt = 1\nVehicleChar_AfterPre.DoIt = 1\n",
         194},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        selection(c.Keys);
        EXPECT_EQ(ModelCheck_ReadSelection(), c.Weight);
        // Drops the selection just read, so that the next case starts from the new file.
        ModelCheck_Close();
    }
    // ModelCheck.FName picks another file in Data/Misc in place of the default. A name without a
    // file gives -1, which stays distinct from the weight 0 of an empty selection.
    InfoSetString(SimCore.SimParam, "ModelCheck.FName", "Other");
    selection("Tire.DoIt = 1\n", "Other");
    EXPECT_EQ(ModelCheck_ReadSelection(), 3);
    InfoSetString(SimCore.SimParam, "ModelCheck.FName", "Missing");
    ModelCheck_Close();
    EXPECT_EQ(ModelCheck_ReadSelection(), -1);
}

TEST_F(ModelCheckTest, ReportDataFilesAndProgress)
{
    selection("OutputDir = MCOut\nFormat = erg\nDriver.DoIt = 1\nTire.DoIt = 1\n");
    InfoSetString(SimCore.TestRunInf, "Vehicle", "DemoCar");
    InfoSetString(SimCore.TestRunInf, "Tire.0", "TA");
    InfoSetString(SimCore.TestRunInf, "Tire.1", "TB");
    EXPECT_EQ(ModelCheck_GetFile(), nullptr);
    ASSERT_EQ(ModelCheck_Begin(), 0);
    ASSERT_NE(ModelCheck_GetFile(), nullptr);
    fs::path out = dir / "out" / "MCOut";
    EXPECT_STREQ(SimCore.Dir.ModelCheck, out.c_str());
    fprintf(ModelCheck_GetFile(), "report line\n");
    // The report gets its final name only in ModelCheck_Close, so a reader does not meet half a
    // report.
    EXPECT_FALSE(fs::exists(out / "ModelCheck.txt"));

    /* the extension follows ModelCheck.Format, else the selection's Format */
    const struct {
        // A key set in SimParam stays for the cases after it, so the case without a key has to
        // come first. An empty Format counts as present: it overrides the selection's erg and
        // gives .dat.
        const char* SimFormat;   /* NULL: no key */
        const char* Ext;
    } cases[] = {{nullptr, ".erg"}, {"ascii", ".dat"}, {"", ".dat"}, {"mdf", ".erg"}};
    double x = 0.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SimFormat ? c.SimFormat : "(none)");
        if (c.SimFormat)
            InfoSetString(SimCore.SimParam, "ModelCheck.Format", c.SimFormat);
        ASSERT_EQ(OutQuant_Init(0), 0);
        OutQuant_DefDouble4(nullptr, "x", "", &x);
        // The order counts: quantities are defined first, because opening the file fixes the
        // columns, and OutQuant_Cleanup then puts the finished file in place.
        ASSERT_EQ(ModelCheck_OpenData("Sweep"), 0);
        ModelCheck_WriteHeader();
        OutQuant_WriteSample();
        ASSERT_EQ(OutQuant_Cleanup(), 0);
        fs::path file = out / (std::string("Sweep") + c.Ext);
        ASSERT_TRUE(fs::exists(file));
        tInfo* inf = InfoCreate();
        ASSERT_EQ(iReadFile(nullptr, inf, (file.string() + ".info").c_str(), "info"), 0);
        EXPECT_STREQ(iGetString(inf, "App.Version"), SimCoreInfo.Version);
        EXPECT_STREQ(iGetString(inf, "TestRun.Vehicle"), "DemoCar");
        EXPECT_STREQ(iGetString(inf, "TestRun.Tire.1"), "TB");
        // Two tyres were set in TestRunInf, so the list ends at Tire.1.
        EXPECT_FALSE(iKeyExists(inf, "TestRun.Tire.2"));
        InfoDestroy(inf);
        // The third case writes Sweep.dat like the second, and the fourth Sweep.erg like the
        // first. A file left over would satisfy their exists check.
        fs::remove(file);
    }

    EXPECT_EQ(ModelCheck_Progress(), 0);
    EXPECT_EQ(ModelCheck_TakeStatusRequest(), 0);
    // Driver weighs 2 and Tire 3, so 2 done gives 100 * 2 / 5 = 40. The step also raises a status
    // request, which the first take clears.
    ModelCheck_AddProgress(2);   /* of 2 + 3 */
    EXPECT_EQ(ModelCheck_Progress(), 40);
    EXPECT_EQ(ModelCheck_TakeStatusRequest(), 1);
    EXPECT_EQ(ModelCheck_TakeStatusRequest(), 0);

    ModelCheck_Close();
    EXPECT_EQ(ModelCheck_GetFile(), nullptr);
    EXPECT_EQ(SimCore.ModelCheckInf, nullptr);
    EXPECT_EQ(ModelCheck_Progress(), -1);
    std::ifstream in(out / "ModelCheck.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "report line");
    EXPECT_FALSE(fs::exists(Plat_TempSibling((out / "ModelCheck.txt").c_str())));
}

/* The results stay below the output folder: a selection cannot send them elsewhere. */
TEST_F(ModelCheckTest, OutputDirOutsideTheOutputFolderIsRefused)
{
    fs::create_directories(dir / "out");
    // The link leads from inside the output folder back to its parent, so 'up/mc' reads like a
    // subfolder but means dir/mc. The check therefore has to resolve links and not only '..'
    // parts. TearDown copes with the loop because fs::remove_all deletes a link without following
    // it.
    fs::create_symlink(dir, dir / "out" / "up");
    const std::string outside = (dir / "elsewhere").string();
    for (const std::string& od : {std::string("../../../outside/mc"), std::string("a/../../mc"), outside,
                                  std::string("up/mc")}) {
        SCOPED_TRACE(od);
        // With an empty log, the message found below belongs to the current case.
        Log_Reset();
        selection("OutputDir = " + od + "\nDriver.DoIt = 1\n");
        EXPECT_EQ(ModelCheck_Begin(), -1);
        EXPECT_EQ(ModelCheck_GetFile(), nullptr);
        EXPECT_NE(std::string(Log_MemoryText()).find("ModelCheck: OutputDir '" + od + "' leaves the output folder '" +
                                                     (dir / "out").string() + "'"),
                  std::string::npos)
            << Log_MemoryText();
        ModelCheck_Close();
    }
    // A refused name leaves no folder behind. Both 'a/../../mc' and 'up/mc' would have ended in
    // dir/mc.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "mc"));
    /* an absolute name inside the output folder is kept */
    selection("OutputDir = " + (dir / "out" / "abs").string() + "\nDriver.DoIt = 1\n");
    ASSERT_EQ(ModelCheck_Begin(), 0) << Log_MemoryText();
    EXPECT_STREQ(SimCore.Dir.ModelCheck, (dir / "out" / "abs").c_str());
}

// SetUp writes no selection file, so Begin has nothing to read and opens no report.
TEST_F(ModelCheckTest, BeginFailsWithoutSelection)
{
    EXPECT_EQ(ModelCheck_Begin(), -1);
    EXPECT_EQ(ModelCheck_GetFile(), nullptr);
}

} // namespace

#include "quantities/ExtInp.h"
#include "core/Core.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ExtInpTest : public ::testing::Test {
protected:
    fs::path dir;
    tInfo* tr = nullptr;

    void SetUp() override
    {
        Log_Reset();
        dir = fs::temp_directory_path() / ("ks_extinp_" + std::to_string(getpid()));
        fs::create_directories(dir);
        tr = InfoCreate();
    }
    void TearDown() override
    {
        ExtInp_Delete();
        InfoDestroy(tr);
        fs::remove_all(dir);
        Log_Reset();
    }
    std::string file(const std::string& name, const std::string& body)
    {
        fs::path p = dir / name;
        std::ofstream(p) << "#QUORVANT1 - Do not remove this line!\n" << body;
        return p.string();
    }
    void use(const std::string& path, int refCh = 0)
    {
        InfoSetString(tr, "ExtInp.FName", path.c_str());
        InfoSetInt(tr, "ExtInp.RefCh", refCh);
    }
};

const char* replay = "FileIdent = Kestrion-ExtInput 1\n"
                     "Channels = Time Distance SteerAng Gas Velocity Gear\n"
                     "Data:\n"
                     "\t0 0  0.0 0.2 10 2\n"
                     "\t1 10 0.1 0.6 10 2\n"
                     "\t2 20 0.3 0.4 12 3\n";

TEST_F(ExtInpTest, ReplayByTimeWithPause)
{
    use(file("run", replay));
    ASSERT_EQ(ExtInp_New(tr), 0);
    EXPECT_TRUE(ExtInp_ChannelIsActive(EXTINP_CH_STEERANG));
    EXPECT_TRUE(ExtInp_ChannelIsActive(EXTINP_CH_TIME));
    EXPECT_FALSE(ExtInp_ChannelIsActive(EXTINP_CH_BRAKE));

    double v, s;
    struct Case {
        double ref;
        int ch, rv;
        double value, slope;
    };
    const Case cases[] = {
        {0.5, EXTINP_CH_STEERANG, 0, 0.05, 0.1}, {1.5, EXTINP_CH_GAS, 0, 0.5, -0.2},
        {2.0, EXTINP_CH_VEL, 0, 12, 0},          {2.5, EXTINP_CH_VEL, 2, 12, 0},
        {-1, EXTINP_CH_GAS, 0, 0.2, 0},          {1, EXTINP_CH_BRAKE, 1, 0, 0},
    };
    for (const Case& c : cases) {
        v = s = 0;
        EXPECT_EQ(ExtInp_Interpolate(c.ref, c.ch, &v, &s), c.rv) << c.ref << " " << c.ch;
        if (c.rv != 1) {
            EXPECT_NEAR(v, c.value, 1e-12);
            EXPECT_NEAR(s, c.slope, 1e-12);
        }
    }
    EXPECT_EQ(ExtInp_Interpolate(0, 99, &v, &s), -1);

    ExtInp_SetRefOffset(10.0);
    ExtInp_Step(10.5, 0, 2);
    EXPECT_NEAR(ExtInp_IF[EXTINP_CH_STEERANG - 1].Value, 0.05, 1e-12);
    ExtInp_Step(11.0, 0, 3);   /* paused for 0.5 s: the replay stays at 0.5 */
    ExtInp_Step(11.5, 0, 2);
    EXPECT_NEAR(ExtInp_IF[EXTINP_CH_STEERANG - 1].Value, 0.1, 1e-12);

    double v0, swa, un, gasMax;
    int gear;
    ExtInp_GetStartValues(&v0, &swa, &un, &gasMax, &gear);
    EXPECT_EQ(v0, 10);
    EXPECT_EQ(swa, 0);
    EXPECT_DOUBLE_EQ(gasMax, 0.6);
    EXPECT_EQ(gear, 2);
    int n = 0;
    double* d = ExtInp_GetChannelData(EXTINP_CH_DIST, &n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d[2], 20);
    free(d);
    EXPECT_EQ(ExtInp_GetChannelData(EXTINP_CH_BRAKE, &n), nullptr);
}

TEST_F(ExtInpTest, ReplayByDistanceAndPedalFromPressure)
{
    use(file("run", "FileIdent = Kestrion-ExtInput 1\nChannels = Distance pMCPedal\nData:\n\t0 0\n\t10 50\n"),
        EXTINP_CH_DISTREF);
    InfoSetInt(tr, "ExtInp.BrakePedalFromPres", 1);
    static int mapDummy;
    Brake_HydSys_Ped2pMC = &mapDummy;
    ExtInp_Ped2pMCInverse = [](void* map, double p) { return map == &mapDummy ? p / 100 : -1; };
    ASSERT_EQ(ExtInp_New(tr), 0);
    ExtInp_Step(123.0, 5.0, 2);
    EXPECT_DOUBLE_EQ(ExtInp_IF[EXTINP_CH_PMC - 1].Value, 25);
    EXPECT_TRUE(ExtInp_IF[EXTINP_CH_BRAKE - 1].Active);
    EXPECT_DOUBLE_EQ(ExtInp_IF[EXTINP_CH_BRAKE - 1].Value, 0.25);
    ExtInp_Delete();
    EXPECT_EQ(Brake_HydSys_Ped2pMC, nullptr);   /* cleared at the end of the run */
    ExtInp_Ped2pMCInverse = nullptr;
}

TEST_F(ExtInpTest, BadFilesAreRefusedWithAMessage)
{
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"FileIdent = Kestrion-TestRun 9\n", "is no external-input file"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Wobble\nData:\n\t0 0\n", "unknown channel 'Wobble'"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas Gas\nData:\n\t0 0 0\n", "repeated channel 'Gas'"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData:\n\t0 0\n\t1\n", "row 2 of 'Data' holds 1 values"},
        /* the values add up to whole rows: once they shifted a column silently */
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData:\n\t0 0 1\n\t1\n", "row 1 of 'Data' holds 3"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData:\n\t0 0\n\tnan 1\n\t2 1\n",
         "Not a finite number 'nan' in 'Data'"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData:\n\t0 0\n\t1 -inf\n",
         "Not a finite number '-inf' in 'Data'"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData = 0 0 1 inf\n",
         "Not a finite number 'inf' in 'Data'"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData:\n\t#MATRIX1 2 2\n\t0 0 1 nan\n", "Not a finite number 'nan'"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Gas\nData:\n\t0\n", "reference channel 'Time' is missing"},
        {"FileIdent = Kestrion-ExtInput 1\nChannels = Time Gas\nData:\n\t1 0\n\t0 1\n", "reference decreases"},
    };
    for (const Case& c : cases) {
        Log_Reset();
        use(file("bad", c.body));
        EXPECT_EQ(ExtInp_New(tr), -1) << c.message;
        EXPECT_NE(std::string(Log_MemoryText()).find(c.message), std::string::npos) << Log_MemoryText();
        EXPECT_FALSE(ExtInp_ChannelIsActive(EXTINP_CH_GAS));
    }
    Log_Reset();
    use((dir / "missing").string());
    EXPECT_EQ(ExtInp_New(tr), -1);
    InfoSetString(tr, "ExtInp.FName", "");
    EXPECT_EQ(ExtInp_New(tr), 0);   /* no file named: nothing to replay */
    EXPECT_EQ(ExtInp_File_Enabled, 0);
}

/* Integer channels interpolate like the others; two samples at one reference make a step there.
 * A DistRef column is read but is not the reference of a distance replay. */
TEST_F(ExtInpTest, GearInterpolatesAndARepeatedReferenceIsAStep)
{
    use(file("gear", "FileIdent = Kestrion-ExtInput 1\nChannels = Distance DistRef Gear\nData:\n"
                     "\t0 100 2\n\t1 100 3\n\t2 100 3\n\t2 100 2\n\t3 100 2\n"),
        EXTINP_CH_DISTREF);
    ASSERT_EQ(ExtInp_New(tr), 0);
    struct Case {
        double ref, gear;
    };
    const Case cases[] = {{0.5, 2.5}, {1.0, 3}, {1.999, 3}, {2.0, 2}, {2.5, 2}};
    for (const Case& c : cases) {
        double g = -1;
        EXPECT_EQ(ExtInp_Interpolate(c.ref, EXTINP_CH_GEAR, &g, nullptr), 0);
        EXPECT_NEAR(g, c.gear, 1e-9) << c.ref;
    }
    int n = 0;
    double* d = ExtInp_GetChannelData(EXTINP_CH_DISTREF, &n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(n, 5);
    free(d);
}

} // namespace

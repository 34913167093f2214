// Output quantities: unit factors, the erg and ASCII files with their descriptions, the logs.
#include "quantities/OutQuant.h"
#include "core/Core.h"
#include "params/Params.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// SetUp removes the folder but does not create it, so a test that opens a file below it also shows
// that OutQuant_OpenFile makes missing folders. TearDown cleans up the quantities first, which
// finishes an open file before its folder is deleted.
class OutQuantTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        Log_Reset();
        dir = fs::temp_directory_path() /
              ("ks_oq_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override
    {
        OutQuant_Cleanup();
        fs::remove_all(dir);
        Log_Reset();
    }
};

TEST(OutQuantUnits, FactorsOfTheUnitTable)
{
    // A factor turns an SI value into the unit. The comparison is exact, so the table's rounded
    // constants count and not 180/pi in full precision: min is 60 * 57.29577951 and deg/mm is
    // 57.29577951 / 1000. The lookup is case-sensitive and gives 1 for a unit it does not know, as
    // with 'MM'.
    const struct {
        const char* Unit;
        double      Factor;
    } cases[] = {
        {"mm", 1000},          {"deg", 57.29577951},       {"deg/s", 57.29577951},         {"min", 3437.7467706},
        {"rpm", 9.549296586},  {"%", 100},                 {"kW", 0.001},                  {"km/h", 3.6},
        {"deg/mm", 0.05729577951}, {"mm/deg", 17.453292520882222}, {"s", 1}, {"N/mm", 1}, {"deg/deg", 1},
        {"Hz", 1},             {"", 1},                    {nullptr, 1},                   {"MM", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutQuant_UnitFactor(c.Unit), c.Factor) << (c.Unit ? c.Unit : "(null)");
}

TEST_F(OutQuantTest, ErgAndAsciiFilesWithTheirDescription)
{
    for (const char* fmt : {"erg", "ascii"}) {
        SCOPED_TRACE(fmt);
        bool ascii = !strcmp(fmt, "ascii");
        double q = 0.001, d = 1.0, v[3] = {1, 2, 3};
        int32_t i = 7;
        // The prefix carries its length, 5 for 'Susp.', and becomes part of the column name
        // Susp.q.
        tDDictPrefix pfx{const_cast<char*>("Susp."), 5, nullptr, 0};
        ASSERT_EQ(OutQuant_Init(-1), 0);
        ASSERT_EQ(OutQuant_DefDouble4(&pfx, "q", "mm", &q), 0);
        ASSERT_EQ(OutQuant_DefInt(nullptr, "i", "", &i), 0);
        ASSERT_EQ(OutQuant_DefDouble(nullptr, "d", "deg", &d), 0);
        // One call adds three columns, named vx, vy and vz without a dot, which makes six columns
        // in all.
        ASSERT_EQ(OutQuant_DefVecDouble4NoDot(nullptr, "v", "m", v), 0);
        fs::path file = dir / (ascii ? "out.dat" : "out.erg");
        ASSERT_EQ(OutQuant_OpenFile(file.c_str(), fmt), 0);
        EXPECT_EQ(OutQuant_DefDouble(nullptr, "late", "", &d), -1);   /* the columns are fixed by now */
        // Info lines are built in printf form. Reading them back below shows that a blank or a tab
        // after '=' is accepted and that a comment line does no harm.
        OutQuant_AddInfoLine("App.Version = %s", "1.0");
        OutQuant_AddInfoLine("TestRun.%s =\t%s", "Tire.0", "Tire A");
        OutQuant_AddInfoLine("# a comment");
        for (int k = 0; k < 3; k++) {
            // Quantities are registered by address, so a sample takes what the variables hold at
            // that moment: q is 0.001, 0.002 and 0.003 m and appears as 1, 2 and 3 mm.
            ASSERT_EQ(OutQuant_WriteSample(), 0);
            q += 0.001;
            i++;
        }
        EXPECT_FALSE(fs::exists(file));   /* appears whole at the end */
        ASSERT_EQ(OutQuant_Cleanup(), 0);
        ASSERT_TRUE(fs::exists(file));

        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string data = ss.str();
        if (ascii) {
            // Names come first, then units with '-' for an empty one, then one row per sample. The
            // 1 rad in d becomes 57.29577951 deg.
            EXPECT_EQ(data, "Susp.q\ti\td\tvx\tvy\tvz\nmm\t-\tdeg\tm\tm\tm\n"
                            "1\t7\t57.29577951\t1\t2\t3\n2\t8\t57.29577951\t1\t2\t3\n3\t9\t57.29577951\t1\t2\t3\n");
        } else {
            // A record is 28 bytes without padding: float q, int32 i, double d and three floats
            // for v. Offset 28 is thus the second sample, with q at 0, i at 4 and d at 8 inside
            // it.
            ASSERT_EQ(data.size(), 3u * (4 + 4 + 8 + 12));
            float fq;
            int32_t fi;
            double fd;
            // Copied out with memcpy because the bytes in the string need not be aligned for a
            // float or double.
            memcpy(&fq, data.data() + 28, 4);
            memcpy(&fi, data.data() + 28 + 4, 4);
            memcpy(&fd, data.data() + 28 + 8, 8);
            EXPECT_FLOAT_EQ(fq, 2.0f);
            EXPECT_EQ(fi, 8);
            EXPECT_DOUBLE_EQ(fd, 57.29577951);
        }
        tInfo* inf = InfoCreate();
        ASSERT_EQ(iReadFile(nullptr, inf, (file.string() + ".info").c_str(), "info"), 0);
        EXPECT_STREQ(iGetString(inf, "File.Format"), fmt);
        // Columns are numbered from 1 and vector parts count singly, so q, i, d, vx, vy, vz make
        // vz number 6. Type is the type in the file: a double defined through the '4' form shows
        // as float.
        EXPECT_STREQ(iGetString(inf, "File.At.1.Name"), "Susp.q");
        EXPECT_STREQ(iGetString(inf, "File.At.1.Type"), "float");
        EXPECT_STREQ(iGetString(inf, "File.At.1.Unit"), "mm");
        EXPECT_STREQ(iGetString(inf, "File.At.3.Type"), "double");
        EXPECT_STREQ(iGetString(inf, "File.At.6.Name"), "vz");
        EXPECT_STREQ(iGetString(inf, "App.Version"), "1.0");
        EXPECT_STREQ(iGetString(inf, "TestRun.Tire.0"), "Tire A");
        InfoDestroy(inf);
    }
}

TEST_F(OutQuantTest, LogsAreTakenOrReported)
{
    double x = 2.0, y = 1.0;
    int32_t i = 3;
    ASSERT_EQ(OutQuant_Init(0), 0);
    OutQuant_DefDouble4(nullptr, "x", "deg", &x);
    OutQuant_DefDouble4(nullptr, "y", "mm", &y);
    OutQuant_DefInt(nullptr, "i", "", &i);
    int err0 = Log_nError;
    EXPECT_EQ(OutQuant_EnableLog("nope"), -1);
    EXPECT_EQ(Log_nError, err0 + 1);
    EXPECT_NE(std::string(Log_MemoryText()).find("OutQuant_EnableLog(nope): No such quantity"), std::string::npos);
    EXPECT_EQ(OutQuant_EnableLog("x"), 0);
    // Enabling a log twice is accepted and does not double the entries, as n = 3 after three
    // LogValues calls shows.
    EXPECT_EQ(OutQuant_EnableLog("x"), 0);
    EXPECT_EQ(OutQuant_EnableLog("y"), 0);
    for (int k = 0; k < 3; k++, x += 1)
        OutQuant_LogValues();
    // Taking a log hands it to the caller, who releases it with OutQuant_FreeLog, and it then
    // counts as used when the cleanup looks for unused logs.
    tOutQuantLog* log = OutQuant_TakeLog("x");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->n, 3);
    EXPECT_EQ(log->v[0], 2.0);   /* SI, not in degrees */
    EXPECT_EQ(log->v[2], 4.0);
    OutQuant_FreeLog(log);
    // 'i' is a known quantity, but its log was not enabled, so there is none to take.
    EXPECT_EQ(OutQuant_TakeLog("i"), nullptr);
    EXPECT_EQ(OutQuant_WriteSample(), 0);   /* no file: nothing to do */
    EXPECT_EQ(OutQuant_Cleanup(), 0);
    std::string text = Log_MemoryText();
    EXPECT_NE(text.find("Quantity 'y': Data was logged but never used"), std::string::npos);
    EXPECT_EQ(text.find("Quantity 'x'"), std::string::npos);
    EXPECT_EQ(OutQuant_Cleanup(), 0);   /* nothing started */
}

TEST_F(OutQuantTest, NotSetUpAndUnwritable)
{
    double x = 0;
    // Before OutQuant_Init a definition is refused, while a cleanup has nothing to do and
    // succeeds.
    EXPECT_EQ(OutQuant_DefDouble4(nullptr, "x", "", &x), -1);
    EXPECT_EQ(OutQuant_Cleanup(), 0);

    ASSERT_EQ(OutQuant_Init(0), 0);
    fs::create_directories(dir);
    // A plain file stands where the path needs a folder, so the open fails whatever rights the
    // user has.
    std::ofstream(dir / "file") << "x";
    std::string bad = (dir / "file" / "out.erg").string();
    EXPECT_EQ(OutQuant_OpenFile(bad.c_str(), "erg"), -1);
    EXPECT_NE(std::string(Log_MemoryText()).find("Can't open file '" + bad + "' for writing"), std::string::npos);

    /* the define hook turns every declaration into a column */
    DDict_Init();
    double dq = 0;
    int32_t iq = 0;
    // While the hook is set, a declaration goes to OutQuant instead of the dictionary: DDictFind
    // does not know the name afterwards, but OutQuant_EnableLog does. Resetting the hook to null
    // ends this for later declarations.
    DDictSetDefineHook(OutQuant_DDictDef);
    DDefDouble(nullptr, "Hooked.d", "mm", &dq, DVA_None);
    DDefInt(nullptr, "Hooked.i", "", &iq, DVA_None);
    DDictSetDefineHook(nullptr);
    EXPECT_EQ(DDictFind("Hooked.d"), nullptr);
    EXPECT_EQ(OutQuant_EnableLog("Hooked.d"), 0);
    EXPECT_EQ(OutQuant_EnableLog("Hooked.i"), 0);
    fs::path ok = dir / "hook.dat";
    // The failed open above did not fix the columns or spoil the set-up, so the hooked quantities
    // could be added and a second open works.
    ASSERT_EQ(OutQuant_OpenFile(ok.c_str(), "ascii"), 0);
    dq = 0.002;
    iq = 5;
    OutQuant_WriteSample();
    OutQuant_Cleanup();
    std::ifstream in(ok);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    // The second line holds the units, so the values are in the third: 0.002 m as 2 mm, and 5.
    std::getline(in, l3);
    EXPECT_EQ(l1, "Hooked.d\tHooked.i");
    EXPECT_EQ(l3, "2\t5");
    DDict_Cleanup();
}

} // namespace

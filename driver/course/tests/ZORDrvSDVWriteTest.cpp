/* The course and speed-profile files: the names from the driver's file name, the descriptions
 * and tables, the printf spelling of their rows, a profile speed below 0.2 m/s, a course
 * description that cannot be created (no further course file), a write error after the open and
 * a name too long for the buffer (both reported), and no temporary file left behind. */
#include "driver/course/sdvInt.h"
#include "driver/course/tests/SdvTestSetup.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::vector<double>> table(const fs::path& p)
{
    std::vector<std::vector<double>> rows;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        std::vector<double> r;
        double x;
        while (is >> x)
            r.push_back(x);
        rows.push_back(r);
    }
    return rows;
}

struct SdvWrite : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("sdvwrite_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Data" / "Driver");
        d = ZORDrv_New();
        d->VhclWidth = 1.8;
        ASSERT_TRUE(sdvStraight(d, 21, 5.0));
        sdvFlatMap(d, 2, -4, 4, 20);
        setName("Data/Driver/Demo.input");
    }
    void TearDown() override
    {
        ZORDrv_Finish(d);
        fs::remove_all(dir);
    }
    void setName(const std::string& rel)
    {
        std::snprintf(d->DrvFName, sizeof d->DrvFName, "%s", (dir / rel).c_str());
    }
    bool noTmp() const
    {
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename().string().find(".tmp") != std::string::npos)
                return false;
        return true;
    }
};

TEST(SdvFileName, BaseCutAtInput)
{
    struct {
        const char *name, *want;
    } cases[] = {{"Data/Driver/Demo.input", "Data/Driver/Demo.sdc"},
                 {"Data/Driver/Demo", "Data/Driver/Demo.sdc"},
                 {"x.input.bak", "x.sdc"},
                 {"", ".sdc"}};
    for (const auto& c : cases) {
        char buf[64];
        ASSERT_TRUE(ZORDrv_SDVFileName(c.name, ".sdc", buf, sizeof buf));
        EXPECT_STREQ(buf, c.want);
    }
    char small[8];
    EXPECT_FALSE(ZORDrv_SDVFileName("Data/Driver/Demo", ".sdc", small, sizeof small));
}

TEST_F(SdvWrite, CourseAndProfileFiles)
{
    d->SplXWork = ZORDrv_SplineCopy(d->SplX);   /* the course writer reads the work splines */
    d->SplYWork = ZORDrv_SplineCopy(d->SplY);
    ZORDrv_SDCWrite(d);
    d->OutSdcv = 1;
    ASSERT_EQ(ZORDrv_SDVInit(d, 0), 0);
    const fs::path b = dir / "Data" / "Driver" / "Demo";
    for (const char* suf : {".sdc", ".sdc.gdl", ".sdc.info", ".sdv", ".sdv.gdl", ".sdv.info"})
        EXPECT_TRUE(fs::exists(b.string() + suf)) << suf;
    EXPECT_TRUE(noTmp());
    EXPECT_EQ(d->ErrState, 0);

    const std::string gdl = slurp(b.string() + ".sdc.gdl");
    EXPECT_EQ(gdl.substr(0, 35), "# Dateibeschreibung fuer ZOR-GRAPH\n");
    EXPECT_NE(gdl.find("file sdcfile {\n    \"\" formatted array of record {\n\ts :\tfloat\t# m\n"), std::string::npos);
    EXPECT_EQ(gdl.substr(gdl.size() - 8), "    }\n}\n");
    const std::string info = slurp(b.string() + ".sdc.info");
    EXPECT_EQ(info.substr(0, 41), "# Description file\n\nFile.Format =\t\tASCII\n");
    EXPECT_NE(info.find("File.At.14.Name =\ttrry\nFile.At.14.Type =\tFloat\nQuantity.trry.Unit = \tm\n"), std::string::npos);
    EXPECT_EQ(info.find("File.At.15"), std::string::npos);
    const std::string sinfo = slurp(b.string() + ".sdv.info");
    EXPECT_NE(sinfo.find("File.At.6.Name =\tt\n"), std::string::npos);
    EXPECT_EQ(sinfo.find("File.At.7"), std::string::npos);

    const auto sdc = table(b.string() + ".sdc");
    ASSERT_EQ(sdc.size(), 21u);
    for (const auto& r : sdc)
        ASSERT_EQ(r.size(), 14u);
    EXPECT_NEAR(sdc[4][0], 20, 1e-5);
    EXPECT_NEAR(sdc[4][9], 2 - 0.9, 1e-4);    /* left border y: width less half the vehicle */
    EXPECT_NEAR(sdc[4][13], -(2 - 0.9), 1e-4);
    const std::string line = slurp(b.string() + ".sdc").substr(0, 60);
    EXPECT_EQ(line.substr(0, 10), " 0.000000 ");
    EXPECT_NE(line.find("0.000000 0.000000"), std::string::npos);   /* one blank between dz and ddz */

    const auto sdv = table(b.string() + ".sdv");
    ASSERT_EQ((int)sdv.size(), (int)(d->SDC.sMax + 1.5) - 1);   /* iEnd rows */
    for (const auto& r : sdv)
        ASSERT_EQ(r.size(), 6u);
    EXPECT_NEAR(sdv[10][1], 20, 0.01);
    EXPECT_NEAR(sdv[10][5], 11 / 20.0, 1e-3);   /* running time including the row */
}

/* Every row of the three tables is spelled exactly as the files' printf formats spell its numbers
 * (the tools that read them match columns by blanks): a course far from the origin and slanted,
 * so that the rows hold negative, long and rounded numbers. */
TEST_F(SdvWrite, RowsKeepThePrintfSpelling)
{
    std::vector<SdcPoint> p;
    for (int i = 0; i < 41; ++i)
        p.push_back({-12345.678 + i * 4.2, 98765.4321 - i * 2.7});
    sdcSetPoints(d, p);
    ASSERT_TRUE(sdvBuildCourse(d));   /* the set-up's flat map stays */
    d->SplXWork = ZORDrv_SplineCopy(d->SplX);
    d->SplYWork = ZORDrv_SplineCopy(d->SplY);
    ZORDrv_SDCWrite(d);
    d->OutSdcv = 0;
    ASSERT_EQ(ZORDrv_SDVInit(d, 0), 0);
    ZORDrv_SDVTakeOver(d);
    d->SDV.SpNew = ZORDrv_SplineCopy(d->SDV.Sp);
    d->OperatingMode = 1006;   /* also the combined table, in the current directory */
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    const int rv = ZORDrv_SDVWrite(d);
    fs::current_path(cwd);
    ASSERT_EQ(rv, 0);
    ASSERT_EQ(d->ErrState, 0);

    /* each line read back as numbers and spelled again with the format */
    auto respelled = [](const std::string& line, const char* fmt, int n) {
        std::istringstream is(line);
        double v[14] = {};
        for (int i = 0; i < n; ++i)
            is >> v[i];
        char buf[1024];
        if (n == 14)
            std::snprintf(buf, sizeof buf, fmt, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                          v[11], v[12], v[13]);
        else
            std::snprintf(buf, sizeof buf, fmt, v[0], v[1], v[2], v[3], v[4], v[5]);
        return std::string(buf);
    };
    struct {
        fs::path file;
        const char* fmt;
        int n;
        int skip;   /* header lines */
    } tables[] = {
        {dir / "Data/Driver/Demo.sdc", " %f  %f  %f  %f  %f %f  %f  %f  %f  %f  %f  %f  %f  %f\n", 14, 0},
        {dir / "Data/Driver/Demo.sdv", " %f  %f  %f  %f  %f  %f\n", 6, 0},
        {dir / ".driver.road", "%12.4f  %12.4f  %12.4f   %12.4f  %12.4f  %12.4f\n", 6, 1},
    };
    for (const auto& t : tables) {
        std::istringstream in(slurp(t.file));
        std::string line;
        int rows = 0, negative = 0;
        for (int i = 0; std::getline(in, line); ++i) {
            if (i < t.skip)
                continue;
            ++rows;
            negative += line.find('-') != std::string::npos;
            ASSERT_EQ(line + "\n", respelled(line, t.fmt, t.n)) << t.file << " row " << i;
        }
        EXPECT_GT(rows, 30) << t.file;
        EXPECT_GT(negative, 0) << t.file;
    }
}

TEST_F(SdvWrite, SlowProfileIsWrittenAtTheFloorWithFiveSeconds)
{
    const int n = d->SDC.n;
    std::vector<float> v(n, 0.05f), w(n, 0.01f);
    d->SDV.SpNew = ZORDrv_GenApproxSpline(n, d->SDC.s, v.data(), w.data(), 0);
    d->SDV.iEnd = 3;
    ASSERT_EQ(ZORDrv_SDVWrite(d), 0);
    const auto sdv = table(dir / "Data" / "Driver" / "Demo.sdv");
    ASSERT_EQ(sdv.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(sdv[r][1], 0.2);
        EXPECT_EQ(sdv[r][5], 5.0 * (r + 1));
    }
    d->SDV.iEnd = 0;
    ASSERT_EQ(ZORDrv_SDVWrite(d), 0);
    EXPECT_EQ(fs::file_size(dir / "Data" / "Driver" / "Demo.sdv"), 0u);
}

TEST_F(SdvWrite, UncreatableDescriptionStopsTheCourseFiles)
{
    /* the description cannot be created in a folder that is a file */
    fs::remove_all(dir / "Data" / "Driver");
    std::ofstream(dir / "Data" / "Driver") << "x";
    ZORDrv_SDCWrite(d);
    ASSERT_GE(log.lines().size(), 2u);
    const std::string want = "Write static desired course '" + (dir / "Data/Driver/Demo.sdc.gdl").string() + "' (.sdc.gdl)\n";
    EXPECT_EQ(log.lines()[0], (DrvLogLine{320, want}));
    EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_SDCWrite"}));
    EXPECT_EQ(d->ErrState, 320);
    EXPECT_FALSE(fs::exists(dir / "Data" / "Driver" / "Demo.sdc.info"));
    EXPECT_FALSE(fs::exists(dir / "Data" / "Driver" / "Demo.sdc"));
}

TEST_F(SdvWrite, WriteErrorAndLongNameAreReported)
{
    d->OutSdcv = 0;
    ASSERT_EQ(ZORDrv_SDVInit(d, 0), 0);
    ZORDrv_SDVTakeOver(d);
    d->SDV.SpNew = ZORDrv_SplineCopy(d->SDV.Sp);
    d->SDV.iEnd = 5000;   /* a long table */
    /* files may not grow beyond 2 kB: the table's writes fail after its open */
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto prev = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &lim);
    const int rv = ZORDrv_SDVWrite(d);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, prev);
    EXPECT_EQ(rv, -1);
    const std::string name = (dir / "Data/Driver/Demo.sdv").string();
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines().end()[-2], (DrvLogLine{321, "Write static desired velocity '" + name + "' (.sdv)"}));
    EXPECT_EQ(log.lines().back(), (DrvLogLine{10, "Function: ZORDrv_SDVWrite"}));
    EXPECT_EQ(d->ErrState, 321);
    EXPECT_FALSE(fs::exists(name));   /* no torn table under its name */
    EXPECT_TRUE(noTmp());

    d->ErrState = 0;
    log.clear();
    std::string longName(1020, 'a');
    std::snprintf(d->DrvFName, sizeof d->DrvFName, "%s", longName.c_str());
    EXPECT_EQ(ZORDrv_SDVWrite(d), -1);
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].level, 320);
    EXPECT_EQ(log.lines()[0].text.rfind("Write static desired velocity '", 0), 0u);
    EXPECT_EQ(d->ErrState, 320);
}

} // namespace

/* The satellite navigation sensor: GPS time, the navigation-file reader and its failures, the
 * test-run start with its file names, orbits, elevation, delays, dilution of precision and the
 * receiver fix against the independent reference (oracle_gnav.py), and the update's channel,
 * mask and hiding rules. */
#include "sensors/GNavSensor.h"

#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/gnavInt.h"
#include "traffic/Contour.h"
#include "traffic/Traffic.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The reader tests use this file whole, and Header and Record cut their synthetic files from it.
// Both helpers count on eight header lines followed by records of eight lines each, so a
// replacement file must have the same layout.
const std::string kNav = std::string(KS_EXAMPLES) + "/demo/Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n";
const std::string kFix = std::string(KS_EXAMPLES) + "/../sensors/tests/data/gnav_oracle.txt";

// Filled by the log hook that SetUp installs. It lives at namespace scope because that hook is a
// lambda without captures and cannot reach a fixture member.
std::vector<std::string> logLines;

// The values are positional, so they must stay in the order in which the structure declares its
// members. The fixture sets them before each test because the expected delays are scaled with
// WGS84.c.
void SetWGS84()
{
    WGS84 = {299792458.0, 7.2921151467e-05, 6378137.0, 6356752.3142, 0.006694380004260827,
             0.006739496756586903, 3.986005e14};
}

std::string Slurp(const std::string& p)
{
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/* The first n lines of a text. */
std::string Lines(const std::string& text, int n)
{
    // pos ends just past the n-th newline, so the newline is part of the result: two lines of
    // "a\nb\nc" move pos from 0 to 2 to 4 and give "a\nb\n". With fewer than n newlines pos
    // becomes npos and the whole text comes back.
    size_t pos = 0;
    for (int i = 0; i < n && pos != std::string::npos; ++i) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos)
            ++pos;
    }
    return text.substr(0, pos);
}

// Matches any part of a logged line, so a test can name only the stable piece of a message and
// leave out paths or prefixes that vary.
bool Logged(const std::string& needle)
{
    for (const auto& l : logLines)
        if (l.find(needle) != std::string::npos)
            return true;
    return false;
}

// Reads the reference file into rows of numbers grouped by the first word of each line. A key that
// occurs on several lines gets one row per line, in file order, and the meaning of a column is
// known only to the test that reads it.
struct Oracle {
    std::vector<std::vector<double>> rows[16];
    std::map<std::string, std::vector<std::vector<double>>> byKey;
    Oracle()
    {
        std::ifstream f(kFix);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream is(line);
            std::string key;
            is >> key;
            std::vector<double> v;
            double x;
            // Stops at the first token that is not a number. A line with a key alone still adds a
            // row, an empty one.
            while (is >> x)
                v.push_back(x);
            byKey[key].push_back(v);
        }
    }
    // An unknown key inserts an empty list instead of failing, which is why tests check for
    // emptiness first. Rows held by reference stay valid while other keys are looked up, since
    // inserting into a std::map does not move its elements.
    const std::vector<std::vector<double>>& operator[](const char* k) { return byKey[k]; }
};

class GNavTest : public ::testing::Test {
protected:
    fs::path dir;
    // The hook goes in before GNavSensor_Init, so messages from the initialisation are collected
    // too. Each test starts from freshly initialised module globals and an empty log.
    void SetUp() override
    {
        Log_Reset();
        logLines.clear();
        Log_SetHook([](int, const char* line) {
            logLines.emplace_back(line);
            return 0;
        });
        GNavSensor_Init();
        SetWGS84();
        // The process id and the test name keep test processes that run in parallel out of each
        // other's directories.
        dir = fs::temp_directory_path() / ("gnav_" + std::to_string(::getpid()) + "_"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Removed before the clean-up, so nothing logged from here on lands in logLines.
        Log_SetHook(nullptr);
        GNavSensor_Cleanup();
        fs::remove_all(dir);
    }
    // The name may contain subdirectories, which are created on the way; Nav relies on this. The
    // stream is a temporary that closes at the end of its statement, so the file is complete on
    // disk when the path is returned.
    std::string Write(const std::string& name, const std::string& text)
    {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }
    /* The demo navigation file with its header and the records of the given PRNs, each record's
     * epoch line replaced by the given one. */
    static std::string Header(int version = 2)
    {
        std::string h = Lines(Slurp(kNav), 8);
        // Replaces the single version digit in the sixth column of the first line. Only a
        // one-digit version keeps the columns behind it in place.
        if (version != 2)
            h.replace(5, 1, std::to_string(version));
        return h;
    }
    static std::string Record(int prn, const char* epoch)
    {
        std::string all = Slurp(kNav);
        std::istringstream is(all);
        std::string line, out;
        int n = 0;
        bool take = false;
        while (std::getline(is, line)) {
            if (++n <= 8)
                continue;
            if ((n - 9) % 8 == 0) {
                take = std::stoi(line.substr(0, 2)) == prn;
                if (take) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%2d %s", prn, epoch);
                    // Two digits of PRN, a blank and an epoch of 19 characters make exactly the 22
                    // columns replaced, so the clock values behind them keep their positions. An
                    // epoch text of another length would shift them. The record's other seven
                    // lines, with their own reference time, stay as in the demo file.
                    line.replace(0, 22, buf);
                }
            }
            if (take)
                out += line + "\n";
        }
        return out;
    }
};

TEST_F(GNavTest, CalendarToGPSTime)
{
    // GPS weeks begin on Sunday. 1 January 2014 is a Wednesday, so noon is 3 * 86400 + 43200 =
    // 302400. The other rows cover the epoch itself, the last second of a week on day 366 of a
    // leap year, and 1 March 2000, where 31 + 29 + 1 = 61 shows that the century year counts as a
    // leap year.
    struct Case { int y, mo, d, h, mi, s, week, sow, doy; } cases[] = {
        {2014, 1, 1, 12, 0, 0, 1773, 302400, 1},
        {1980, 1, 6, 0, 0, 0, 0, 0, 6},
        {2016, 12, 31, 23, 59, 59, 1929, 604799, 366},
        {2000, 3, 1, 0, 0, 0, 1051, 259200, 61},
    };
    for (const Case& c : cases) {
        int32_t g[3];
        GNav_CalendarToGPSTime(c.y, c.mo, c.d, c.h, c.mi, c.s, g);
        EXPECT_EQ(g[0], c.week) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(g[1], c.sow) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(g[2], c.doy) << c.y << "-" << c.mo << "-" << c.d;
    }
    int32_t g[3];
    GNav_CalendarToGPSTime(1980, 1, 1, 0, 0, 0, g);   /* five days before the GPS epoch */
    // The week stays at 0 and the seconds go negative, to -432000, instead of borrowing a week.
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[1], -5 * 86400);
}

TEST_F(GNavTest, ReadsTheDemoFile)
{
    // The start second is noon, 302400, plus 16 leap seconds. The records expected below are those
    // of 10:00, that is 3 * 86400 + 36000 = 295200. Slots are indexed by PRN, so the loop runs
    // from 1.
    ASSERT_EQ(GNav_ReadRinexNav(kNav.c_str(), 1773, 302416, &gnavSensor), 0);
    for (int p = 1; p <= GNAV_NSAT; ++p) {
        const tGNavEphemeris& e = gnavSensor.Slot[p].Eph;
        EXPECT_EQ(e.PRN, p);
        EXPECT_EQ(e.tocWeek, 1773);
        EXPECT_EQ(e.tocSec, 295200);
        EXPECT_DOUBLE_EQ(e.toe, 295200.0);
        // The square root of the semi-major axis in metres: 5153.6 squared is about 26560 km. The
        // tolerance leaves room for the differences between satellites.
        EXPECT_NEAR(e.sqrtA, 5153.6, 0.6);
        EXPECT_DOUBLE_EQ(e.FitInterval, 4.0);
    }
    EXPECT_DOUBLE_EQ(gnavSensor.Alpha[0], 0.1118e-07);
    EXPECT_DOUBLE_EQ(gnavSensor.Beta[3], 0.1049e+07);
    std::snprintf(GNavSensor.RinexFName, sizeof GNavSensor.RinexFName, "%s", kNav.c_str());
    // Ten seconds before the end of the week: 604790 + 16 = 604806, less 604800 leaves 6, and both
    // the week and the day of the year move on by one.
    GNavSensor.SecOfWeek = 604790;
    GNavSensor.Week = 1773;
    GNavSensor.DayOfYear = 6;
    EXPECT_EQ(GNav_ReadLeapSeconds(&GNavSensor), 1);   /* into the next week */
    EXPECT_EQ(GNavSensor.LeapSec, 16);
    EXPECT_EQ(GNavSensor.SecOfWeek, 6);
    EXPECT_EQ(GNavSensor.Week, 1774);
    EXPECT_EQ(GNavSensor.DayOfYear, 7);
}

TEST_F(GNavTest, RecordRules)
{
    /* A later record of one PRN wins; a record from the future is skipped; PRN 40 is dropped. */
    std::string text = Header() + Record(3, "14  1  1  8  0  0.0") + Record(3, "14  1  1  9  0  0.0")
                     + Record(5, "14  1  1 10  0  0.0") + Record(5, "14  1  1 14  0  0.0")
                     + Record(7, "95  6 30  0  0  0.0");
    std::string rec = Record(9, "14  1  1 10  0  0.0");
    // Only the number in the first line changes. Slot 9 must stay empty, and PRN 11 behind it must
    // still be read, so the dropped record has to be passed over with all its eight lines.
    rec.replace(0, 2, "40");
    text += rec;
    /* A record whose last line has no fit interval. */
    std::string noFit = Record(11, "14  1  1 10  0  0.0");
    // Cuts the 19 characters in front of the final newline. The newline itself stays, so the
    // record keeps its eight lines and only the value is absent, which reads as 0.
    noFit.erase(noFit.size() - 20, 19);
    text += noFit;
    std::string p = Write("a.14n", text);
    ASSERT_EQ(GNav_ReadRinexNav(p.c_str(), 1773, 302416, &gnavSensor), 0);
    EXPECT_EQ(gnavSensor.Slot[3].Eph.tocSec, 295200 - 3600);
    EXPECT_EQ(gnavSensor.Slot[5].Eph.tocSec, 295200);
    int32_t g[3];
    GNav_CalendarToGPSTime(1995, 6, 30, 0, 0, 0, g);
    EXPECT_EQ(gnavSensor.Slot[7].Eph.tocWeek, g[0]);   /* 95 is 1995 */
    EXPECT_EQ(gnavSensor.Slot[9].Eph.PRN, 0);
    EXPECT_EQ(gnavSensor.Slot[11].Eph.PRN, 11);
    EXPECT_EQ(gnavSensor.Slot[11].Eph.FitInterval, 0);

    /* Only records after the start: nothing stored. */
    GNavSensor_Init();
    p = Write("b.14n", Header() + Record(1, "14  1  1 13  0  0.0") + Record(2, "14  1  2  0  0  0.0"));
    // A file without a usable record is no error for the reader. Callers have to recognise an
    // absent satellite by PRN 0 in its slot.
    ASSERT_EQ(GNav_ReadRinexNav(p.c_str(), 1773, 302416, &gnavSensor), 0);
    for (int s = 1; s <= GNAV_NSAT; ++s)
        EXPECT_EQ(gnavSensor.Slot[s].Eph.PRN, 0);
}

TEST_F(GNavTest, ReaderFailures)
{
    std::string good = Slurp(kNav);
    std::string eForm = Header() + Record(1, "14  1  1 10  0  0.0");
    // Starts behind the header, so that its keywords and coefficients stay intact and the failure
    // comes from the record's numbers.
    for (size_t i = Header().size(); i < eForm.size(); ++i)
        if (eForm[i] == 'D')
            eForm[i] = 'E';
    // One line short of the header, so its closing line is gone and no record follows.
    std::string noEnd = Lines(good, 7);
    std::string cut = Lines(good, 8 + 4);   /* a record without its last lines */
    std::string huge = Header() + Record(1, "14  1  1 10  0  0.0");
    // The search skips the header, whose coefficients may also contain "D-". An exponent of 999 is
    // beyond the range of a double, which ends near 308, and it is reported with the same message
    // as a wrong number format.
    huge.replace(huge.find("D-", Header().size()), 4, "D+999");   /* no finite number */
    std::string wrongType = good;
    // The file type begins in column 21 of the first line. The replacement has the same length, so
    // the columns behind it do not move.
    wrongType.replace(20, 10, "OBSERVATIO");
    struct Case { const char* name; std::string text; const char* msg; } cases[] = {
        {"v3", Header(3) + Record(1, "14  1  1 10  0  0.0"),
         "GNavSensor: Wrong RINEX version! Used version 3, but need version 2."},
        {"type", wrongType, "GNavSensor: Incorrect file type! Need Navigation Message File."},
        {"noend", noEnd, "no end of header"},
        {"eform", eForm, "D form expected"},
        {"cut", cut, "record ends early"},
        {"huge", huge, "D form expected"},
        {"empty", "", "empty file"},
    };
    for (const Case& c : cases) {
        logLines.clear();
        // Empties the slots for each case, so the PRN check below speaks for this file alone.
        // Several cases fail in the middle of a record, and that check shows that no part of it
        // reaches slot 1.
        GNavSensor_Init();
        std::string p = Write(c.name, c.text);
        EXPECT_EQ(GNav_ReadRinexNav(p.c_str(), 1773, 302416, &gnavSensor), -1) << c.name;
        EXPECT_TRUE(Logged(c.msg)) << c.name;
        EXPECT_EQ(gnavSensor.Slot[1].Eph.PRN, 0) << c.name;
    }
    logLines.clear();
    EXPECT_EQ(GNav_ReadRinexNav((dir / "none").c_str(), 1773, 0, &gnavSensor), -1);
    EXPECT_TRUE(Logged("GNavSensor: Can't open file \""));
    /* a pipe as the broadcast file: refused at once instead of blocking in open */
    const std::string fifo = (dir / "nav.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    logLines.clear();
    EXPECT_EQ(GNav_ReadRinexNav(fifo.c_str(), 1773, 0, &gnavSensor), -1);
    EXPECT_TRUE(Logged("GNavSensor: Can't open file \"" + fifo + "\": not a regular file"));
}

TEST_F(GNavTest, OrbitsElevationAndDelaysMatchTheOracle)
{
    Oracle o;
    ASSERT_FALSE(o["sat"].empty());
    ASSERT_EQ(GNav_ReadRinexNav(kNav.c_str(), 1773, 302416, &gnavSensor), 0);
    // Columns: PRN, time in the week, three of position, three of velocity, then the relativistic
    // correction.
    for (const auto& r : o["sat"]) {
        int prn = static_cast<int>(r[0]);
        tGNavSat s{};
        GNav_SatOrbit(r[1], &s, &gnavSensor.Slot[prn].Eph);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.PosECEF[i], r[2 + i], 1e-3) << prn;
            EXPECT_NEAR(s.VelECEF[i], r[5 + i], 1e-3) << prn;
        }
        EXPECT_NEAR(s.RelCorr, r[8], 1e-15) << prn;
    }
    const auto& rx = o["rx"][0];
    // Geodetic and Cartesian position both come from the reference row, so no conversion of the
    // module influences the comparison.
    GNavSensor.LLH[0] = rx[0];
    GNavSensor.LLH[1] = rx[1];
    GNavSensor.LLH[2] = rx[2];
    for (int i = 0; i < 3; ++i)
        GNavSensor.ECEF[i] = rx[3 + i];
    GNavSensor.ElevationMask = 10;
    for (const auto& r : o["elaz"]) {
        int prn = static_cast<int>(r[0]);
        tGNavSat& s = GNavSensor.Sat[prn];
        // The orbit has to come first: GNav_SatElevAzim gets only the PRN and takes the
        // satellite's position from Sat[prn]. The time 302421 is the start second 302416 plus five
        // seconds of simulation.
        GNav_SatOrbit(302421.0, &s, &gnavSensor.Slot[prn].Eph);
        GNav_SatElevAzim(prn, &GNavSensor);
        EXPECT_NEAR(s.elev, r[1], 1e-6) << prn;
        EXPECT_NEAR(s.azim, r[2], 1e-6) << prn;
        EXPECT_NEAR(s.geometricRange, r[3], 1e-3) << prn;
        // Strictly above the mask; a satellite at exactly 10 degrees does not count as visible.
        EXPECT_EQ(s.isVisible, r[1] > 10) << prn;
        // The ionosphere delay comes back in seconds and becomes metres through the speed of
        // light, whereas GNav_TropoDelay is compared below without any scaling.
        double iono = WGS84.c * GNav_IonoDelay(r[1], r[2], rx[0], rx[1], 302421.0,
                                               gnavSensor.Alpha, gnavSensor.Beta);
        EXPECT_NEAR(iono, r[4], 1e-6) << prn;
    }
    for (const auto& r : o["tropo"])
        EXPECT_NEAR(GNav_TropoDelay(r[0]), r[1], 1e-6) << r[0];
}

/* The oracle's receiver: its satellites above the mask on the channels, with its positions,
 * elevations and pseudo-ranges. */
class GNavSolutionTest : public GNavTest {
protected:
    Oracle o;
    // Sets up by hand the state that GNav_ReceiverSolution works on. A failed assertion here
    // leaves only this function, not the test that called it.
    void Load()
    {
        ASSERT_EQ(GNav_ReadRinexNav(kNav.c_str(), 1773, 302416, &gnavSensor), 0);
        const auto& rx = o["rx"][0];
        for (int i = 0; i < 3; ++i) {
            GNavSensor.LLH[i] = rx[i];
            GNavSensor.ECEF[i] = rx[3 + i];
        }
        int ch = 0;
        for (const auto& r : o["psr"]) {
            int prn = static_cast<int>(r[0]);
            tGNavSat& s = GNavSensor.Sat[prn];
            GNav_SatOrbit(302421.0, &s, &gnavSensor.Slot[prn].Eph);
            GNav_SatElevAzim(prn, &GNavSensor);
            s.PseudoRange = r[1];
            // Channels count from 1, hence the increment before use. SatNoDirectView below tells
            // the solver how many of them are filled.
            GNavSensor.Channel[++ch].PRN = prn;
        }
        GNavSensor.SatNoDirectView = ch;
        GNavSensor.ClockError = o["sol"][0][1];
    }
};

TEST_F(GNavSolutionTest, DopAndFixMatchTheOracle)
{
    Load();
    // Start second and elapsed time add up to 302421, the instant for which Load computed the
    // orbits.
    GNav_ReceiverSolution(302416, 5.0);
    const auto& d = o["dop"][0];
    const double got[7] = {GNavSensor.XDOP, GNavSensor.YDOP, GNavSensor.HDOP, GNavSensor.VDOP,
                           GNavSensor.PDOP, GNavSensor.TDOP, GNavSensor.GDOP};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(got[i], d[i], 1e-9) << i;
    /* the x-y term: the root of the covariance with its sign, finite also where it is negative */
    EXPECT_TRUE(std::isfinite(GNavSensor.XYDOP));
    // The value times its magnitude restores the signed covariance: for -0.04 the term is -0.2,
    // and -0.2 * 0.2 gives -0.04 again. A plain square root would yield NaN there.
    EXPECT_NEAR(GNavSensor.XYDOP * std::fabs(GNavSensor.XYDOP), GNavSensor.SolMat[1], 1e-12);
    const auto& s = o["sol"][0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(GNavSensor.ECEF_fromPsr[i], s[2 + i], 1e-3) << i;
        // The difference is true position minus computed fix, in that order.
        EXPECT_NEAR(GNavSensor.ECEF_Delta[i], GNavSensor.ECEF[i] - s[2 + i], 1e-3) << i;
    }
    EXPECT_NEAR(GNavSensor.ClockError_fromPsr, s[5], 1e-3);
    EXPECT_NEAR(GNavSensor.LLH_fromPsr[0], GNavSensor.LLH[0], 1e-7);
    EXPECT_NEAR(GNavSensor.LLH_fromPsr[1], GNavSensor.LLH[1], 1e-7);
    EXPECT_NEAR(GNavSensor.LLH_fromPsr[2], GNavSensor.LLH[2], 0.5);
}

TEST_F(GNavSolutionTest, FewSatellitesOrPoorGeometryKeepTheFix)
{
    Load();
    // A first valid solution, so that there is a fix and a dilution to be kept in the two steps
    // below.
    GNav_ReceiverSolution(302416, 5.0);
    double fix[3], gdop = GNavSensor.GDOP;
    std::memcpy(fix, GNavSensor.ECEF_fromPsr, sizeof fix);

    /* Three satellites: fix and dilution stay, the differences follow the true position. */
    GNavSensor.SatNoDirectView = 3;
    GNavSensor.ECEF[0] += 10;
    GNav_ReceiverSolution(302416, 5.0);
    EXPECT_EQ(GNavSensor.GDOP, gdop);
    EXPECT_EQ(GNavSensor.ECEF_fromPsr[0], fix[0]);
    EXPECT_NEAR(GNavSensor.ECEF_Delta[0], GNavSensor.ECEF[0] - fix[0], 1e-9);

    /* Four satellites bunched in one direction: new dilution above 20, no new fix. */
    GNavSensor.SatNoDirectView = 4;
    // Elevations run from 60.2 to 60.8 and azimuths alternate between 100.3 and 100, so the four
    // directions are almost the same and the geometry is nearly singular. The dilution is stored
    // even though the fix is then refused.
    for (int c = 1; c <= 4; ++c) {
        tGNavSat& s = GNavSensor.Sat[GNavSensor.Channel[c].PRN];
        s.elev = 60 + 0.2 * c;
        s.azim = 100 + 0.3 * (c % 2);
        s.PseudoRange += 1000;
    }
    GNav_ReceiverSolution(302416, 5.0);
    EXPECT_GT(GNavSensor.GDOP, 20);
    EXPECT_EQ(GNavSensor.ECEF_fromPsr[0], fix[0]);
    EXPECT_EQ(GNavSensor.ECEF_fromPsr[2], fix[2]);
}

/* A whole update of the satellites on the oracle's receiver. */
class GNavUpdateTest : public GNavSolutionTest {
protected:
    void Prepare(double mask)
    {
        Load();
        // Has to follow Load, which puts the reference clock error here. The update rate is set by
        // hand because GNavSensor_New does not run in these tests.
        GNavSensor.ClockError = 0;
        GNavSensor.ElevationMask = mask;
        GNavSensor.UpdRate = 10;
        GNavSensor.SecOfWeek = 302416;
        SimCore.Time = 5;
        // A fixed seed makes the random errors, and with them the checks, repeatable.
        gnavSensor.Rng.seed = 7;
    }
    void TearDown() override
    {
        // SimCore is shared by all tests of the program, so the time must not leak into the next
        // one.
        SimCore.Time = 0;
        GNavSolutionTest::TearDown();
    }
};

TEST_F(GNavUpdateTest, ChannelsTakeTheLowestPRNs)
{
    Prepare(-90);   /* every satellite in view */
    GNav_UpdateSatellites(302421.0);
    // The counts cover all satellites in view, however many channels there are. The channels
    // themselves fill in order of PRN, so channel c holds PRN c.
    EXPECT_EQ(GNavSensor.SatNoOverElevMask, 32);
    EXPECT_EQ(GNavSensor.SatNoDirectView, 32);
    for (int c = 1; c <= GNAV_NCHANNEL; ++c) {
        EXPECT_EQ(GNavSensor.Channel[c].PRN, c);
        EXPECT_EQ(GNavSensor.Channel[c].PseudoRange, GNavSensor.Sat[c].PseudoRange);
    }
}

TEST_F(GNavUpdateTest, BelowTheMaskNoAtmosphereErrors)
{
    Prepare(10);
    gnavSensor.CommonModeOn = gnavSensor.IonoModelOn = gnavSensor.TropoModelOn = 1;
    gnavSensor.EphErrStd = 3;
    gnavSensor.EphErrCorrTime = 1800;
    // A recognisable value, to tell whether a satellite below the mask has its ephemeris error
    // left alone, reset or advanced.
    GNavSensor.Sat[1].ephError = 2.5;
    GNav_UpdateSatellites(302421.0);
    int below = 0, above = 0;
    for (const auto& r : o["elaz"]) {
        const tGNavSat& s = GNavSensor.Sat[static_cast<int>(r[0])];
        if (s.isVisible) {
            ++above;
            EXPECT_GT(s.ionoError, 0.5);
            EXPECT_GT(s.tropoError, 2.0);
            EXPECT_NE(s.ephError, 0.0);
        } else {
            ++below;
            EXPECT_EQ(s.ionoError, 0.0);
            EXPECT_EQ(s.tropoError, 0.0);
        }
    }
    EXPECT_GT(below, 0);
    // At least four are needed for a new fix; with fewer, the position check at the end would
    // compare an old one.
    EXPECT_GT(above, 3);
    if (!GNavSensor.Sat[1].isVisible) {
        EXPECT_EQ(GNavSensor.Sat[1].ephError, 2.5);   /* kept while below */
    }
    /* The receiver removes the modelled delays: only the ephemeris errors remain. */
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(std::fabs(GNavSensor.ECEF_Delta[i]), 10.0);
}

TEST_F(GNavUpdateTest, TrafficBoxHidesTheOraclesSatellites)
{
    Prepare(10);
    const auto& b = o["box"][0];
    std::vector<int> hidden;
    for (double p : o["hidden"].empty() ? std::vector<double>{} : o["hidden"][0])
        hidden.push_back(static_cast<int>(p));
    // Guards against a test that passes without any satellite being hidden.
    ASSERT_FALSE(hidden.empty());
    ASSERT_EQ(Traffic_Init(), 0);
    Traffic.nObjs = 1;
    tTrafficObj* t = Traffic_GetByIdx(0);
    t->State = 1;
    t->DetectMask = TRAFFIC_DETECT_SENSORS;
    // The box row holds the lower corner in its first three columns and the upper corner in the
    // last three.
    double len = b[3] - b[0], wid = b[4] - b[1], hgt = b[5] - b[2];
    ASSERT_EQ(Contour_NewCuboid(&t->Envelope, "T", len, wid, hgt), 0);
    t->EnvGlobal = Contour_NewFaces(t->Envelope.nFaces);
    for (int k = 0; k < t->Envelope.nFaces; k++) {
        t->EnvGlobal[k].No = k;
        t->EnvGlobal[k].Len = t->Envelope.Faces[k].Len;
        t->EnvGlobal[k].HalfExt = t->Envelope.Faces[k].HalfExt;
    }
    const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The reference point of the cuboid is the middle of its face at the smallest x, not its
    // centre: for a box from x = 10 to 14 the origin lies at 10, halfway across in y and z.
    const double org[3] = {b[0], (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
    Contour_Update(&t->Envelope, t->EnvGlobal, R, org);
    GNavSensor.Mount.Pos_0[2] = 1.5;

    GNavSensor.DirectView = 1;
    GNav_UpdateSatellites(302421.0);
    int visible = 0;
    for (int p = 1; p <= GNAV_NSAT; ++p) {
        bool hid = std::find(hidden.begin(), hidden.end(), p) != hidden.end();
        visible += GNavSensor.Sat[p].isVisible;
        EXPECT_EQ(GNavSensor.Sat[p].DirectView, GNavSensor.Sat[p].isVisible && !hid) << p;
    }
    // Holds because the reference lists as hidden only satellites that are above the mask.
    EXPECT_EQ(GNavSensor.SatNoDirectView, visible - static_cast<int>(hidden.size()));
    EXPECT_EQ(GNavSensor.SatNoOverElevMask, visible);

    // The contour and its global faces were allocated by this test and are released separately,
    // before the traffic module is cleaned up. The pointer is cleared so that nothing finds the
    // freed faces.
    Contour_Free(&t->Envelope);
    Contour_FreeFaces(t->EnvGlobal);
    t->EnvGlobal = nullptr;
    Traffic.nObjs = 0;
    Traffic_Cleanup();
}

TEST_F(GNavTest, GaussMarkovStepUsesTheUpdateInterval)
{
    gnavSensor.Rng.seed = 11;
    /* With the same deviates, the step of rate 10 Hz and correlation 100 s is exp(-1/1000). */
    tRand keep = gnavSensor.Rng;
    double n = GNav_Deviate();
    gnavSensor.Rng = keep;
    double v = GNav_GaussMarkovStep(10, 2.0, 100, 1.0);
    // The interval is 1/10 s, so the old value decays by exp(-0.1/100) and the noise is scaled by
    // 2 * sqrt(1 - exp(-0.002)), about 0.0894. This pairing keeps the long-term deviation at 2
    // whatever the update rate.
    EXPECT_NEAR(v, std::exp(-0.001) + 2.0 * std::sqrt(1 - std::exp(-0.002)) * n, 1e-12);
    /* Many deviates: mean 0, variance 1. */
    double s = 0, s2 = 0;
    for (int i = 0; i < 20000; ++i) {
        double d = GNav_Deviate();
        s += d;
        s2 += d * d;
    }
    // For 20000 samples the standard errors are about 0.007 for the mean and 0.01 for the
    // variance, so the limits lie four to five deviations out. The seed above keeps the result the
    // same in each run.
    EXPECT_NEAR(s / 20000, 0, 0.03);
    EXPECT_NEAR(s2 / 20000, 1, 0.05);
}

} // namespace

namespace {

/* The test-run start against a data directory of its own. */
class GNavNewTest : public GNavTest {
protected:
    tInfo* inf = nullptr;
    // Static, so that the address given to BodyFrame_Register stays valid after a single test's
    // fixture is gone.
    static inline tBodyFrame fr1{};
    char dataKeep[sizeof SimCore.Dir.Data];
    void SetUp() override
    {
        GNavTest::SetUp();
        DDict_Init();
        BodyFrame_Init();
        // Makes the rotation the identity; left at zero, it would collapse every transformed
        // vector.
        fr1.Tr2Fr0[0] = fr1.Tr2Fr0[4] = fr1.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &fr1);
        std::memcpy(dataKeep, SimCore.Dir.Data, sizeof dataKeep);
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        SimCore.CycPerSec = 1000;
        Env = Env_Template;
        Env.GNav.Active = 1;
        Env.StartTime.Year = 2014;
        Env.StartTime.Month = 1;
        Env.StartTime.Day = 1;
        Env.StartTime.SecOfDay = 12 * 3600;
        inf = InfoCreate();
        // The mounting position is the one key a start cannot do without, as KeysAndFailures
        // shows.
        InfoSetString(inf, "Sensor.GNav.pos", "1 0 1.5");
    }
    void TearDown() override
    {
        // Undone in reverse: the base class comes last, since it removes the directory that
        // SimCore.Dir.Data pointed to.
        InfoDestroy(inf);
        std::memcpy(SimCore.Dir.Data, dataKeep, sizeof dataKeep);
        Env = Env_Template;
        DDict_Cleanup();
        GNavTest::TearDown();
    }
    // The directory carries the full year, the file name the three-digit day of the year and the
    // two-digit year: day 1 of 2014 is rinex_2014/brdc0010.14n.
    std::string Nav(int year, const char* file, const std::string& text)
    {
        return Write("Sensor/EphemRinex/rinex_" + std::to_string(year) + "/" + file, text);
    }
};

TEST_F(GNavNewTest, StartOfTheRun)
{
    Nav(2014, "brdc0010.14n", Slurp(kNav));
    ASSERT_EQ(GNavSensor_New(inf), 0);
    EXPECT_EQ(GNavSensor.Week, 1773);
    EXPECT_EQ(GNavSensor.SecOfWeek, 302416);   /* with the 16 leap seconds */
    EXPECT_EQ(GNavSensor.LeapSec, 16);
    EXPECT_EQ(GNavSensor.DayOfYear, 1);
    EXPECT_EQ(GNavSensor.GPSWeek, 1773);
    EXPECT_EQ(GNavSensor.secsOfWeek, 302416);
    EXPECT_EQ(GNavSensor.UpdRate, 10);
    // 1000 cycles per second divided by the default rate of 10.
    EXPECT_EQ(gnavSensor.CyclesPerUpd, 100);
    for (int p = 1; p <= GNAV_NSAT; ++p)
        EXPECT_EQ(gnavSensor.Slot[p].Eph.PRN, p);
    EXPECT_NE(DDictFind("Sensor.GNav.Receiver.channel16.PRN"), nullptr);
    EXPECT_NE(DDictFind("Sensor.GNav.Sat.sat32.PosECEF.z"), nullptr);
    // The navigation data enter the dictionary only with the ShowDDict key, which KeysAndFailures
    // sets.
    EXPECT_EQ(DDictFind("Sensor.GNav.RinexData.Klobuchar.Alpha1"), nullptr);
}

TEST_F(GNavNewTest, EarlyInTheYearAlsoReadsTheLastDayBefore)
{
    /* 01:00 on 1 January 2014: the file of 31 December 2013 follows and wins for its PRNs. */
    Env.StartTime.SecOfDay = 3600;
    std::string today = Header() + Record(1, "14  1  1  0  0  0.0") + Record(2, "14  1  1  0  0  0.0");
    std::string before = Header() + Record(2, "13 12 31 22  0  0.0");
    Nav(2014, "brdc0010.14n", today);
    Nav(2013, "brdc3650.13n", before);
    ASSERT_EQ(GNavSensor_New(inf), 0);
    EXPECT_EQ(gnavSensor.Slot[1].Eph.tocSec, 3 * 86400);
    // The file read last wins even though its record is older: Tuesday 22:00 is 252000, while
    // today's record for PRN 2 was at 259200. PRN 1 is only in today's file and keeps it.
    EXPECT_EQ(gnavSensor.Slot[2].Eph.tocSec, 2 * 86400 + 22 * 3600);
    EXPECT_TRUE(Logged("GNavSensor: Missing data for GPS satellit with pseudo random number 3\n"));

    /* Without the earlier file the start fails. */
    fs::remove(dir / "Sensor/EphemRinex/rinex_2013/brdc3650.13n");
    logLines.clear();
    EXPECT_EQ(GNavSensor_New(inf), -1);
    EXPECT_TRUE(Logged("brdc3650.13n\" doesn't exist"));
    EXPECT_TRUE(Logged("GNavSensor: Can't get parameters for GNavSensor"));
}

TEST_F(GNavNewTest, YearsBefore2010HaveTwoDigits)
{
    Env.StartTime.Year = 2005;
    Env.StartTime.Month = 1;
    Env.StartTime.Day = 1;
    // The two-digit year 05 is taken as 2005, while RecordRules has 95 as 1995. The start at noon
    // needs no file of the day before.
    std::string text = Header() + Record(1, "05  1  1 10  0  0.0");
    Nav(2005, "brdc0010.05n", text);
    ASSERT_EQ(GNavSensor_New(inf), 0);
    EXPECT_EQ(gnavSensor.Slot[1].Eph.PRN, 1);
    EXPECT_FALSE(Logged("doesn't exist"));
}

TEST_F(GNavNewTest, KeysAndFailures)
{
    Nav(2014, "brdc0010.14n", Slurp(kNav));
    struct Case { const char* key; const char* value; int rv; const char* msg; } cases[] = {
        {"Sensor.GNav.ReceiverClockError.corrTime", "0", -1,
         "GNavSensor: Correlation time has to be positive and non zero."},
        {"Sensor.GNav.EphError.corrTime", "-1", -1,
         "GNavSensor: Sensor.GNav.EphError.corrTime has to be positive and non zero."},
        {"Sensor.GNav.TropoError.corrTime", "0", -1,
         "GNavSensor: Sensor.GNav.TropoError.corrTime has to be positive and non zero."},
    };
    InfoSetString(inf, "Sensor.GNav.ReceiverClockError.Active", "1");
    InfoSetString(inf, "Sensor.GNav.CommonMode.Active", "1");
    logLines.clear();
    tInfo* bare = InfoCreate();
    EXPECT_EQ(GNavSensor_New(bare), -1);   /* no mounting */
    InfoDestroy(bare);
    EXPECT_TRUE(Logged("GNavSensor: Can't get parameters for GNavSensor"));
    // A fresh parameter set for each case, so one bad value cannot hide behind another. The clock
    // error and common mode are switched on because their correlation times matter only then.
    for (const Case& c : cases) {
        tInfo* one = InfoCreate();
        InfoSetString(one, "Sensor.GNav.pos", "1 0 1.5");
        InfoSetString(one, "Sensor.GNav.ReceiverClockError.Active", "1");
        InfoSetString(one, "Sensor.GNav.CommonMode.Active", "1");
        InfoSetString(one, c.key, c.value);
        logLines.clear();
        EXPECT_EQ(GNavSensor_New(one), c.rv) << c.key;
        EXPECT_TRUE(Logged(c.msg)) << c.key;
        EXPECT_TRUE(Logged("GNavSensor: Can't get parameters for GNavSensor")) << c.key;
        InfoDestroy(one);
    }
    /* A troposphere model needs no random-process keys; the ionosphere process still reads its. */
    InfoSetString(inf, "Sensor.GNav.TropoModel.Active", "1");
    // The same value that made the start fail above is harmless now, because the active model
    // takes the place of the random process.
    InfoSetString(inf, "Sensor.GNav.TropoError.corrTime", "0");
    InfoSetString(inf, "Sensor.GNav.IonoError.std", "4");
    InfoSetString(inf, "Sensor.GNav.ReceiverClockError.std", "0");
    InfoSetString(inf, "Sensor.GNav.UpdRate", "3");
    InfoSetString(inf, "Sensor.GNav.ShowDDict", "1");
    ASSERT_EQ(GNavSensor_New(inf), 0);
    EXPECT_EQ(gnavSensor.IonoErrStd, 4);
    EXPECT_EQ(gnavSensor.RcvClkErrOn, 0);   /* std 0 switches the clock process off */
    // Integer division: 1000 / 3 gives 333, so the real rate is slightly above 3 Hz.
    EXPECT_EQ(gnavSensor.CyclesPerUpd, 333);
    EXPECT_NE(DDictFind("Sensor.GNav.RinexData.Klobuchar.Beta4"), nullptr);
    EXPECT_NE(DDictFind("Sensor.GNav.RinexData.Sat_Ephemeris.sat32.C_rs"), nullptr);

    InfoSetString(inf, "Sensor.GNav.UpdRate", "5000");
    ASSERT_EQ(GNavSensor_New(inf), 0);
    // The rate is limited to one update per cycle, which keeps the cycle count from becoming 1000
    // / 5000 = 0.
    EXPECT_EQ(GNavSensor.UpdRate, 1000);
    EXPECT_EQ(gnavSensor.CyclesPerUpd, 1);

    Env.GNav.Active = 0;
    // An inactive sensor is a successful start, not a failure.
    EXPECT_EQ(GNavSensor_New(inf), 0);
    EXPECT_EQ(GNavSensor.Active, 0);
}

TEST_F(GNavNewTest, UpdatesEveryCyclesPerUpdAfterTheOffset)
{
    Nav(2014, "brdc0010.14n", Slurp(kNav));
    InfoSetString(inf, "Sensor.GNav.UpdRate", "100");
    InfoSetString(inf, "Sensor.GNav.nCycleOffset", "3");
    ASSERT_EQ(GNavSensor_New(inf), 0);
    SimCore.State = SCState_Simulate;
    std::vector<int> updates;
    for (int cyc = 0; cyc < 30; ++cyc) {
        SimCore.Time = cyc * 0.001;
        double before = GNavSensor.secsOfWeek;
        int prn = GNavSensor.Channel[1].PRN;
        GNavSensor_Calc();
        // An update is recognised by either sign, the time or the first channel, because the first
        // one may show in the channel alone.
        if (GNavSensor.secsOfWeek != before || GNavSensor.Channel[1].PRN != prn)
            updates.push_back(cyc);
    }
    SimCore.State = SCState_Idle;
    SimCore.Time = 0;
    /* cycles 0..2 skipped, then every 10th from 3; the first one has no time step */
    EXPECT_EQ(updates, (std::vector<int>{3, 13, 23}));
    // The time is that of the last update, cycle 23, and not that of the last cycle run, 29.
    EXPECT_NEAR(GNavSensor.secsOfWeek, 302416 + 0.023, 1e-9);
}

} // namespace

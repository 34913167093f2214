// Characteristics from measurements: single files and overview tables, the third-variable
// kinds, the fit selection, the parameter sections, and the demo tire's measurement fixture
// (tire/tests/oracle_tydexmeas.py) fitted and evaluated through a ZORTIRE tire.
#include "base/Model.h"
#include "params/Info.h"
#include "tire/TireZOR.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireMeasTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Rows = std::vector<std::vector<double>>;

const std::string kMeasData = KS_TEST_DATA_DIR;

using tirelibtest::CharsPtr;

// Sets the global GetMeasKind for one scope and puts the former value back at its end, also when
// an ASSERT leaves the test early. The initializer of old runs before the constructor body, so it
// still sees the value from outside.
struct MeasKind {
    int old = GetMeasKind;
    explicit MeasKind(int k) { GetMeasKind = k; }
    ~MeasKind() { GetMeasKind = old; }
};

/* Longitudinal and lateral sweeps of a simple curve at two loads; third: none, "INCLANGL" or
 * "ADDPARAM" with three values. */
tMeasBlock sweep(bool lateral, const char* third)
{
    // The order of the channels here must match the order in which the values are pushed into each
    // row below: slip, load, force, then MZ for a lateral block, then the third variable.
    tMeasBlock b;
    b.channels = {lateral ? "SLIPANGL" : "LONGSLIP", "FZ", lateral ? "FY" : "FX"};
    if (lateral)
        b.channels.push_back("MZ");
    if (third != nullptr)
        b.channels.push_back(third);
    // Without a third variable this gives 2 loads * 9 slips = 18 rows; with one, each load is
    // swept three times and the block has 54 rows.
    for (double fz : {2000.0, 4000.0})
        for (int t = 0; t < (third != nullptr ? 3 : 1); t++)
            for (int j = 0; j < 9; j++) {
                // Nine slips from -0.2 to 0.2 in steps of 0.05; the range checks and the number of
                // zero-load points in the tests rest on these ends.
                const double s = -0.2 + 0.05 * j;
                // The force grows in proportion to the load and by 10 % per step of the third
                // variable, so the third variable really has an effect on the points to be fitted.
                std::vector<double> r = {s, fz, fz * std::sin(2 * s) * (1 + 0.1 * t)};
                if (lateral)
                    r.push_back(-0.02 * r[2]);
                // The third variable takes the values -0.02, 0 and 0.02 for t = 0, 1, 2.
                if (third != nullptr)
                    r.push_back(0.02 * (t - 1));
                b.rows.push_back(r);
            }
    return b;
}

// True if a caught message has exactly this level and contains the part anywhere in its text.
bool said(int level, const std::string& part)
{
    for (const auto& m : TireMsgCatcher::msgs())
        if (m.first == level && m.second.find(part) != std::string::npos)
            return true;
    return false;
}

// Counts the messages that contain the part, whatever their level; a message holding it twice
// still counts once.
int countSaid(const std::string& part)
{
    int n = 0;
    for (const auto& m : TireMsgCatcher::msgs())
        n += m.second.find(part) != std::string::npos;
    return n;
}

// Text of an overview table with the single channel MEASFILE, so that each data row is one file
// name. The extra text goes between the header and the channels, which is where the tests put
// their parameter sections.
std::string overview(const std::vector<std::string>& files, const std::string& extra = "")
{
    std::string s = "**HEADER\nRELEASE   Release                                 1.3\n" + extra;
    s += "**CHANNELS\n" + measChan("MEASFILE") + "**DATA\n";
    for (const auto& f : files)
        s += f + "\n";
    return s + "**END\n";
}

} // namespace

TEST(MeasChars, SingleMeasurementFileIsOneRowNamingItself)
{
    TireMsgCatcher msgs;
    MeasKind kind(0);
    TempDir dir;
    // One file with both blocks: the 18 longitudinal and 18 lateral rows must end up in separate
    // records, as the message checked below shows.
    const std::string path = dir.write("single.tdx", measFileText({sweep(false, nullptr), sweep(true, nullptr)}));
    CharsPtr c(TireReadChars(path.c_str()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, 1);
    EXPECT_EQ(c->iaddparam, -1);
    EXPECT_EQ(countSaid("Longitudinal force (measured points): 18\nLateral force (measured points):      18\n"), 1);
    for (int k : {TIRE_FX, TIRE_FY, TIRE_MZ}) {
        ASSERT_NE(c->Fit[k], nullptr) << k;
        EXPECT_EQ(c->Dim[k], 2);
        // RangeMin and RangeMax hold three entries per characteristic: 3 * k is the load, 3 * k +
        // 1 the slip. The smallest measured load is 2000, so a minimum of 0 can come only from the
        // added support points.
        EXPECT_EQ(c->RangeMin[3 * k], 0.0);       // the zero-load points
        EXPECT_EQ(c->RangeMax[3 * k], 4000.0);
        EXPECT_DOUBLE_EQ(c->RangeMin[3 * k + 1], -0.2);
        EXPECT_DOUBLE_EQ(c->RangeMax[3 * k + 1], 0.2);
    }
    // 18 measured points plus three runs of 20 zero-load points over the slip range -0.2 to 0.2.
    // The support points thus count as present, while the message above names the measured ones
    // alone.
    EXPECT_EQ(c->Present[TIRE_FX], 18 + 60);
    // The lateral block has no MX channel, so this characteristic gets neither a fit nor points.
    EXPECT_EQ(c->Fit[TIRE_MX], nullptr);
    EXPECT_EQ(c->Present[TIRE_MX], 0);
    EXPECT_EQ(ZORTIRE_ErrInd, 0);
}

TEST(MeasChars, OverviewRowsAndParameterSections)
{
    TireMsgCatcher msgs;
    MeasKind kind(0);
    TempDir dir;
    std::vector<std::string> files;
    for (int r = 0; r < 3; r++) {
        // File 0 is longitudinal with 3 rows, files 1 and 2 are lateral with 4 and 5 rows. This
        // gives the 3 and 4 + 5 = 9 points expected in the message.
        tMeasBlock b = sweep(r > 0, nullptr);
        b.rows.resize(static_cast<size_t>(3 + r));
        // Column 1 is the load. Each file gets a load of its own, 1000, 2000 or 3000, so the upper
        // load limit of the lateral force shows that the last row of the table was read too.
        for (auto& row : b.rows)
            row[1] = 1000.0 * (r + 1);
        files.push_back(dir.write("m" + std::to_string(r) + ".tdx", measFileText({b})));
    }
    // OVALLDIA stands in both sections with different values and KROLRAD in the first alone. This
    // shows which section wins and that a value without a rival is kept.
    const std::string extra = "**CONSTANTS\nOVALLDIA  Overall diameter              m         0.5\n"
                              "KROLRAD   Rolling radius                m         0.3\n"
                              "**MODELPARAMETERS\nOVALLDIA  Overall diameter              m         0.6\n";
    const std::string path = dir.write("over.tdx", overview(files, extra));
    CharsPtr c(TireReadMeasChars(path.c_str(), " ", 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(countSaid("Longitudinal force (measured points): 3\nLateral force (measured points):      9\n"), 1);
    EXPECT_DOUBLE_EQ(c->Params->OverallDiam, 0.6);  // MODELPARAMETERS win over CONSTANTS
    EXPECT_DOUBLE_EQ(c->Params->RollRadius, 0.3);
    EXPECT_DOUBLE_EQ(c->RangeMax[3 * TIRE_FY], 3000.0);
}

/* The overview names its measurements relative to its own folder, wherever the program runs;
 * a name that exists as given (from the working folder) still means that file. */
TEST(MeasChars, RelativeNamesAreFoundBesideTheOverview)
{
    MeasKind kind(1);
    TempDir dir, work;
    // The number of rows marks the file: 3 for the one beside the overview, 5 for the one in the
    // working folder. The message with the point count then tells which of the two was read.
    const auto block = [](size_t rows) {
        tMeasBlock b = sweep(false, nullptr);
        b.rows.resize(rows);
        return measFileText({b});
    };
    dir.write("near.tdx", block(3));
    const std::string path = dir.write("over.tdx", overview({"near.tdx"}));
    char buf[4096];
    const std::string old = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    // In the first pass the working folder holds no near.tdx and the name leads to the overview's
    // folder. In the second pass the file written there takes precedence, although the other still
    // exists.
    for (size_t inWork : {0, 5}) {
        if (inWork > 0)
            work.write("near.tdx", block(inWork));
        TireMsgCatcher msgs;
        CharsPtr c(TireReadMeasChars(path.c_str(), " ", 1));
        // EXPECT and not ASSERT: leaving the test here would skip the chdir back and let the
        // following tests run in the temporary folder.
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(countSaid("Longitudinal force (measured points): " +
                            std::to_string(inWork > 0 ? inWork : 3) + "\n"), 1) << inWork;
    }
    ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(MeasChars, ThirdVariableKindsAndFitSelection)
{
    // Each case names the third variable of the longitudinal and of the lateral block, the
    // resulting iaddparam, and whether the pair is reported as wrong. ADDPARAM with INCLANGL
    // passes without the message; ADDPARAM for the lateral force alone does not.
    const struct {
        const char* lon;
        const char* lat;
        int iaddparam;
        bool wrong;
    } cases[] = {
        {"ADDPARAM", "ADDPARAM", 1, false},
        {"ADDPARAM", "INCLANGL", 0, false},
        {nullptr, "ADDPARAM", 0, true},
        {nullptr, nullptr, -1, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        TireMsgCatcher msgs;
        MeasKind kind(2);
        const std::string path = dir.write("k.tdx", measFileText({sweep(false, c.lon), sweep(true, c.lat)}));
        CharsPtr chars(TireReadMeasChars(path.c_str(), " ", 1));
        // The characteristics are returned in the reported case as well; the fatal message alone
        // does not stop the reading here.
        ASSERT_NE(chars, nullptr);
        EXPECT_EQ(chars->iaddparam, c.iaddparam);
        EXPECT_EQ(said(TIRE_MSG_FATAL, "\n\n Wrong dimensions of the characteristics:\n"
                                       "          Longitudinal force: -1\n"
                                       "          Lateral force     : 1\n"),
                  c.wrong);
        // kind 2: the lateral force alone
        EXPECT_EQ(chars->Fit[TIRE_FX], nullptr);
        ASSERT_NE(chars->Fit[TIRE_FY], nullptr);
        EXPECT_EQ(chars->Fit[TIRE_MZ], nullptr);
        // Load and slip are two dimensions, and a third variable of the lateral block adds one.
        // The longitudinal block has no influence on this.
        EXPECT_EQ(chars->Dim[TIRE_FY], c.lat != nullptr ? 3 : 2);
        EXPECT_EQ(countSaid("# "), 1);
    }
}

/* The demo tire's measurement: fitted within 1 N, and a ZORTIRE tire made from it follows the
 * Magic Formula it was measured from. The overview names its files relative to its folder. */
struct MeasFixture : ::testing::Test {
    // Folder to return to. It is stored before the change of folder, because TearDown runs even if
    // an ASSERT in SetUp fails and the test body is skipped.
    std::string oldDir;
    void SetUp() override
    {
        char buf[4096];
        oldDir = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
        ASSERT_EQ(chdir(kMeasData.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(oldDir.c_str()), 0); }
};

TEST_F(MeasFixture, FittedWithinOneNewton)
{
    TireMsgCatcher msgs;
    MeasKind kind(0);
    CharsPtr c(TireReadChars("meas_overview.tdx"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(countSaid("Longitudinal force (measured points): 147\nLateral force (measured points):      441\n"), 1);
    // Collects the reported differences in message order, with -2 after each finished fit. A
    // sequence 3.5, 0.8, -2 means that the fit ended with a difference of 0.8.
    std::vector<double> last;
    for (size_t i = 0; i < TireMsgCatcher::msgs().size(); i++) {
        const std::string& m = TireMsgCatcher::msgs()[i].second;
        if (m.rfind("Maximal difference between measured and calculated points = ", 0) == 0)
            last.push_back(std::atof(m.c_str() + m.find('=') + 1));
        if (m.rfind("Fitting process finished.", 0) == 0)
            last.push_back(-2);  // marks the end of one characteristic
    }
    int fits = 0;
    for (size_t i = 1; i < last.size(); i++)
        if (last[i] == -2) {
            // Only the value directly before a marker is the final difference; larger ones from
            // earlier steps of the same fit are allowed.
            fits++;
            EXPECT_LE(last[i - 1], 1.0);
            // Catches a fit that finished without reporting a difference: the entry before its
            // marker would then be the -2 of the previous one, which passes the upper limit.
            EXPECT_GE(last[i - 1], 0.0);
        }
    EXPECT_EQ(fits, 3);  // Fx, Fy, Mz: no overturning torque was measured
    EXPECT_EQ(c->Dim[TIRE_FX], 2);
    EXPECT_EQ(c->Dim[TIRE_FY], 3);
    EXPECT_EQ(c->iaddparam, 0);
    EXPECT_DOUBLE_EQ(c->Params->RollRadius, 0.307198);
    EXPECT_EQ(ZORTIRE_ErrInd, 0);
}

TEST_F(MeasFixture, ZorTireFollowsTheMeasuredFormula)
{
    // The lookup keeps the model from being registered twice when another test in the same program
    // has done it already.
    if (Model_Lookup(ModelClass_Tire, "ZORTIRE") == nullptr)
        Tire_ZORTIRE_Register();
    TireMsgCatcher msgs;
    MeasKind kind(0);
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Tire-ZORTIRE 2");
    InfoSetString(inf, "ITFName", (kMeasData + "/meas_overview.tdx").c_str());
    auto* z = static_cast<tTireZOR*>(TireZOR_New(inf, kMeasData.c_str(), 0, 1, 0));
    ASSERT_NE(z, nullptr);
    tTireInst* ti = z->Inst;
    ASSERT_EQ(ti->Ctx->Chars->Kind, 1);

    std::ifstream f(kMeasData + "/meas_check.txt");
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        double fz, kappa, fx, peakX, alpha, fy, peakY;
        s >> fz >> kappa >> fx >> peakX >> alpha >> fy >> peakY;
        // The tire runs at the friction value stored with the characteristics, so that the forces
        // can be compared with the formula directly.
        ti->Mu = ti->Ctx->Chars->Params->MuMeas;
        ti->Update = 0;
        ti->InclAngle = 0;
        ti->LongSlip = kappa;
        ti->SlipAngle = alpha;
        // Frc_A serves both ways: element 2 is the load given to the evaluation, elements 0 and 1
        // are the forces it returns.
        ti->Frc_A[2] = fz;
        TireCharEval(ti);
        // The tolerance is 2 % of the peak force, not of the force itself: with a peak of 4000 N
        // it is 80 N, also in rows where the force is close to zero.
        EXPECT_NEAR(ti->Frc_A[0], fx, 0.02 * peakX) << fz << " " << kappa;
        EXPECT_NEAR(ti->Frc_A[1], fy, 0.02 * peakY) << fz << " " << alpha;
        n++;
    }
    // Without this count a missing or empty check file would pass, because the loop would then
    // compare nothing.
    EXPECT_EQ(n, 18);
    // The road and the contact model are reached through z, so they are released before z itself.
    TireCommon_FreeRoad(&z->Common);
    TireCPMod_Delete(z->Common.CPMod);
    TireZOR_Delete(z);
    InfoDestroy(inf);
}

TEST(MeasChars, FileSmoothingFactorStaysForLaterFiles)
{
    TireMsgCatcher msgs;
    MeasKind kind(2);
    // rho_input is global and is changed by reading the first file; the old value is put back at
    // the end so that other tests do not inherit the smoothing.
    const double oldRho = rho_input;
    TempDir dir;
    const std::string data = measFileText({sweep(true, nullptr)});
    const std::string first = dir.write(
        "a.tdx", "**MODELPARAMETERS\nITSRHO    Smoothing                               0.001\n" + data);
    const std::string second = dir.write("b.tdx", data);
    // The order matters: only a.tdx contains ITSRHO, so the rho reported for b.tdx can only be the
    // one left over from the file before.
    for (const std::string& path : {first, second}) {
        // Cleared for each file; otherwise the messages of a.tdx would satisfy the check for b.tdx
        // and the banner would be counted twice.
        TireMsgCatcher::msgs().clear();
        CharsPtr c(TireReadMeasChars(path.c_str(), " ", 1));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(said(TIRE_MSG_LINE, ".... Approximation of the measurement with rho=0.001000 ..."))
            << path;
        EXPECT_FALSE(said(TIRE_MSG_LINE, "Interpolation of the measurement ..."));
        EXPECT_EQ(countSaid("ZORTire version"), 1);  // the banner of every read file
    }
    rho_input = oldRho;
}

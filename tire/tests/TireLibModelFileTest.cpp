// Tire model files: the demo MF52 file of oracle_tiremodel.py against the formulas off the grid,
// default parameters, the MODELREF check, which channels a block fills, the measurement path,
// value lists over lines, writer round trip, and the refusals of bad blocks and counts.
#include "tire/library/TireLib.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using tirelibtest::CharsPtr;

std::string dataFile(const char* name)
{
    return std::string(KS_TEST_DATA_DIR) + "/" + name;
}

double linForce(double fz, double s, double) { return 1000.0 + 0.5 * fz - 3000.0 * s; }
double zero(double, double, double) { return 0.0; }

// Asks for level and text in the same message, so the right words at the wrong level do not count.
bool hasMessage(int level, const std::string& text)
{
    for (const auto& m : TireMsgCatcher::msgs())
        if (m.first == level && m.second.find(text) != std::string::npos)
            return true;
    return false;
}

struct Eval {
    double fx, fy, mz, mx;
};

// Evaluates the grids without an instance. The flags and timers are set anew for each call, so no
// range state carries over from one point to the next. Note the order: the load comes first here
// but after the slips in TireCharEvalGrid.
Eval evalGrid(const tTireChars* c, double fz, double kappa, double alpha, double third = 0.0)
{
    int flags[4] = {0, 0, 0, 0};
    double timers[4] = {999, 999, 999, 999};
    Eval e{};
    TireCharEvalGrid(c, 0, 0, 0.0, flags, timers, kappa, alpha, third, fz, &e.fx, &e.fy, &e.mz, &e.mx);
    return e;
}

} // namespace

TEST(TireLibModelFile, DemoMF52FileMatchesTheFormulasOffTheGrid)
{
    TireMsgCatcher msg;
    CharsPtr c(TireReadChars(dataFile("mf52_demo_model.tdx").c_str()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(msg.count(TIRE_MSG_FATAL) + msg.count(TIRE_MSG_ERROR), 0);
    // Kind 2 marks characteristics read from model blocks; the measurement path below gives 1.
    EXPECT_EQ(c->Kind, 2);
    EXPECT_DOUBLE_EQ(c->Params->OverallDiam, 0.632);
    EXPECT_DOUBLE_EQ(c->Params->RollRadius, 0.307198);
    EXPECT_DOUBLE_EQ(c->Params->VertStiff, 210000);
    EXPECT_DOUBLE_EQ(c->Params->RollResist, 0.01);
    // The file has no overturning channel, and a missing characteristic is a null grid rather than
    // one full of zeros.
    EXPECT_EQ(c->Grid[TIRE_MX], nullptr);
    // One count per grid point: 11 loads times 81 slips, 891 in all.
    EXPECT_EQ(c->Present[TIRE_FX], 11 * 81);
    EXPECT_EQ(c->Present[TIRE_MZ], 11 * 81);

    std::ifstream in(dataFile("mf52_demo_check.txt"));
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ss(line);
        double fz, s, fx, fy, mz;
        ss >> fz >> s >> fx >> fy >> mz;
        // The row's slip goes in as both kappa and alpha, so one call serves the longitudinal and
        // the lateral columns.
        const Eval e = evalGrid(c.get(), fz, s, s);
        // The grids are coarse near the peaks: a few per cent of the load, 5 % of the torque scale.
        EXPECT_NEAR(e.fx, fx, 0.03 * fz) << line;
        EXPECT_NEAR(e.fy, fy, 0.03 * fz) << line;
        // The factor 0.03 turns the load into a torque scale. At 4000 N the forces may be off by
        // 120 N and the torque by 6 Nm.
        EXPECT_NEAR(e.mz, mz, 0.05 * 0.03 * fz) << line;
        rows++;
    }
    // A file that fails to open gives no lines and no error from getline, so the row count is what
    // notices it.
    EXPECT_EQ(rows, 15);
}

TEST(TireLibModelFile, ModelBlocksOnlyGiveGridsWithDefaultParameters)
{
    TempDir dir;
    std::string text = modelFile(linForce, linForce, linForce);
    // Cuts away everything ahead of the first model block, parameters and MODELREF line included.
    // The reader must fill in the defaults without a message.
    text = text.substr(text.find("**MODELDEFINITION"));
    TireMsgCatcher msg;
    CharsPtr c(TireReadChars(dir.write("m.tdx", text).c_str()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(msg.msgs().size(), 0u);
    EXPECT_DOUBLE_EQ(c->Params->OverallDiam, 0.58);
    EXPECT_DOUBLE_EQ(c->RangeMax[0], 8000.0);
    // The ranges are stored as 3 * characteristic + axis, so entry 4 is axis 1, the slip, of
    // characteristic 1.
    EXPECT_DOUBLE_EQ(c->RangeMin[4], -0.5);
    EXPECT_EQ(c->Dim[TIRE_FY], 2);
    // 1000 + 2000 - 300 = 2700 N, with 3 N allowed.
    EXPECT_NEAR(evalGrid(c.get(), 4000.0, 0.1, 0.1).fx, linForce(4000, 0.1, 0), 1e-3 * 3000);
}

TEST(TireLibModelFile, ModelRefMismatchesAreReportedAndTheFileIsUsed)
{
    const std::string ok = TireModelRefLine();
    // The line has fixed columns, and the cases below depend on it. The version starts at column
    // 50, where 50 + 13 characters restore the length of 63; the replaced model name fills the
    // first 18 so that the rest stays in its columns.
    EXPECT_EQ(ok.size(), 63u);
    struct Case {
        std::string ref;
        int level;
        const char* text;
    } cases[] = {
        {ok, -1, ""},
        {ok.substr(0, 50) + "4.2       ZOR", TIRE_MSG_ERROR, "(used version = 4.3, read version = 4.2)"},
        {"MODELREF  OTHER   " + ok.substr(18), TIRE_MSG_FATAL, "(used model = ZOR-TIRE, read model = OTHER)"},
        {"MODELREF  ZOR-TIRE", TIRE_MSG_FATAL, "(used model = ZOR-TIRE, read model = )"},
    };
    TempDir dir;
    for (const Case& k : cases) {
        std::string text = modelFile(linForce, linForce, linForce);
        // The line must occur in the text as written: with npos the replace below would throw.
        const size_t at = text.find(ok);
        text.replace(at, ok.size(), k.ref);
        TireMsgCatcher msg;
        CharsPtr c(TireReadChars(dir.write("ref.tdx", text).c_str()));
        // Even a mismatch reported at the fatal level does not stop the reading; the
        // characteristics are still returned.
        EXPECT_NE(c, nullptr) << k.ref;
        // A negative level stands for the matching line, which must stay silent.
        if (k.level < 0)
            EXPECT_EQ(msg.msgs().size(), 0u) << k.ref;
        else
            EXPECT_TRUE(hasMessage(k.level, k.text)) << k.ref;
    }
}

TEST(TireLibModelFile, LastChannelDecidesTheFilledCharacteristics)
{
    TempDir dir;
    auto mx = [](double fz, double, double) { return 0.01 * fz; };
    {
        CharsPtr c(TireReadChars(dir.write("mz.tdx", modelFile(linForce, linForce, zero)).c_str()));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Grid[TIRE_MX], nullptr);
        // The number of points is booked under the last channel of the lateral block, here the
        // aligning torque with 9 * 41 = 369. The side force keeps a count of 0, so Present does
        // not tell whether its grid is filled.
        EXPECT_EQ(c->Present[TIRE_FY], 0);
        EXPECT_EQ(c->Present[TIRE_MZ], 9 * 41);
        // The null grid evaluates to a moment of 0.
        EXPECT_EQ(evalGrid(c.get(), 3000, 0, 0.1).mx, 0.0);
    }
    CharsPtr c(TireReadChars(dir.write("mx.tdx", modelFile(linForce, linForce, zero, mx)).c_str()));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Grid[TIRE_MX], nullptr);
    EXPECT_EQ(c->Present[TIRE_MX], 9 * 41);
    const Eval e = evalGrid(c.get(), 3000, 0, 0.1);
    // 0.01 * 3000 = 30. The side force of the same block is 1000 + 1500 - 300 = 2200, so naming
    // the moment last has not displaced it.
    EXPECT_NEAR(e.mx, 30.0, 1e-3);
    EXPECT_NEAR(e.fy, linForce(3000, 0.1, 0), 0.5);
}

TEST(TireLibModelFile, DataSectionTakesTheMeasurementPath)
{
    TempDir dir;
    std::string text = modelFile(linForce, linForce, linForce);
    // The section is placed ahead of model blocks that would be usable by themselves; its presence
    // alone moves the file to the measurement path, and the blocks then fill no grid.
    text.insert(text.find("**MODELDEFINITION"), "**DATA\n1 2 3\n");
    TireMsgCatcher msg;
    // a table naming no measurement file: read as measurements, with nothing to fit
    CharsPtr c(TireReadChars(dir.write("meas.tdx", text).c_str()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, 1);
    EXPECT_TRUE(hasMessage(TIRE_MSG_LINE, "Longitudinal force (measured points): 0\n"));
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(c->Grid[k], nullptr);
}

TEST(TireLibModelFile, ValuesSpreadOverLinesAndShortLinesAreNoValues)
{
    // Fx on a 2 x 3 grid, one value per line with a short line between; lateral group 2 x 2.
    const std::string text = "**MODELDEFINITION\nFX\n**MODELCOEFFICIENTS\nndim  = 2\n"
                             "n_val =   2   3\n"
                             "x_val_min    [1 ... ndim] = 0 -1\n"
                             "x_val_max    [1 ... ndim] = 1000 1\nf_values\n"
                             "     1.0\n  2.0\n     2.0\n     3.0\n    4.0    5.0\n     6.0\n"
                             "**MODELDEFINITION\nMZ\n**MODELCOEFFICIENTS\nndim  = 2\n"
                             "n_val =   2   2\n"
                             "x_val_min    [1 ... ndim] = 0 -1\n"
                             "x_val_max    [1 ... ndim] = 1000 1\nf_values\n"
                             "   1   2   3   4\nf_values\n   5   6   7   8\n";
    TempDir dir;
    // Calls the model block reader directly, without the choice between model and measurement path
    // made by TireReadChars.
    CharsPtr c(TireReadModelFile(dir.write("v.tdx", text).c_str()));
    ASSERT_NE(c, nullptr);
    // The short line "  2.0" in the text must be passed over. If it counted, point 2 would be 2
    // instead of 3 and the later values would shift by one.
    const float want[6] = {1, 2, 3, 4, 5, 6};
    for (int p = 0; p < 6; p++)
        EXPECT_EQ(c->Grid[TIRE_FX]->Coef[p][0], want[p]) << p;
    // The MZ block has two value sets, the side force first and the torque second, so the torque
    // grid ends with 8 and not with 4.
    EXPECT_EQ(c->Grid[TIRE_MZ]->Coef[3][0], 8.0f);
    // Three values from -1 to 1 have a spacing of 1, which puts the middle node at 0.
    EXPECT_DOUBLE_EQ(c->Grid[TIRE_FX]->Axis[1][1], 0.0);
}

TEST(TireLibModelFile, WrittenCoefficientsReadBack)
{
    TempDir dir;
    auto f3 = [](double fz, double s, double g) { return 0.3 * fz * std::sin(3 * s) + 200 * g; };
    std::string text = "**MODELDEFINITION\nFXC\n**MODELCOEFFICIENTS\n";
    const std::vector<int> n = {4, 7, 4};
    const std::vector<double> lo = {0, -1, -0.1}, hi = {6000, 1, 0.1}, loA = {0, -0.4, -0.1},
                              hiA = {6000, 0.4, 0.1};
    // The MXC block carries three value sets, for side force, torque and overturning moment.
    // Together with FXC all four grids exist, as the loop below requires.
    text = modelBlock({"FXC"}, n, lo, hi, {gridValues(n, lo, hi, f3)}, 1)
           + modelBlock({"MXC"}, n, loA, hiA,
                        {gridValues(n, loA, hiA, f3), gridValues(n, loA, hiA, linForce),
                         gridValues(n, loA, hiA, zero)}, 1);
    CharsPtr a(TireReadChars(dir.write("a.tdx", text).c_str()));
    ASSERT_NE(a, nullptr);
    const std::string written = dir.path() + "/w.tdx";
    FILE* f = std::fopen(written.c_str(), "w");
    // This is a global, so it is set just around the write and put back before the reading. The
    // later check for 0 then shows that reading the file does not change it.
    rho_input = 0.25;
    TireWriteModelCoeffs(f, a.get());
    // Closing flushes the buffered text; the file has to be complete before it is read back.
    std::fclose(f);
    rho_input = 0.0;
    CharsPtr b(TireReadChars(written.c_str()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->iaddparam, 1);
    EXPECT_EQ(rho_input, 0.0);
    for (int k = 0; k < 4; k++) {
        const tGridSpline* ga = a->Grid[k];
        const tGridSpline* gb = b->Grid[k];
        ASSERT_NE(gb, nullptr) << k;
        ASSERT_EQ(ga->d, gb->d);
        for (int d = 0; d < ga->d; d++) {
            ASSERT_EQ(ga->Size[d], gb->Size[d]);
            // The values pass through decimal text, so axes and coefficients are compared with a
            // relative tolerance of 1e-6 instead of exactly.
            EXPECT_NEAR(ga->Axis[d][ga->Size[d] - 1], gb->Axis[d][gb->Size[d] - 1],
                        1e-6 * std::fabs(ga->Axis[d][ga->Size[d] - 1]));
            EXPECT_DOUBLE_EQ(a->RangeMin[3 * k + d], b->RangeMin[3 * k + d]);
        }
        for (int p = 0; p < ga->nPoints; p++)
            EXPECT_NEAR(gb->Coef[p][0], ga->Coef[p][0], 1e-6 * std::fabs(ga->Coef[p][0]) + 1e-30);
    }
}

TEST(TireLibModelFile, RefusedFilesAndBlocks)
{
    // This block and the lateral one below are sound by themselves. Each is refused only because
    // the other force is absent, and fx also serves as the good part of files spoiled elsewhere.
    const std::string fx = modelBlock({"FXC"}, {3, 3}, {0, -1}, {1000, 1},
                                      {gridValues({3, 3}, {0, -1}, {1000, 1}, linForce)});
    const std::string lat = modelBlock({"FYC"}, {3, 3}, {0, -1}, {1000, 1},
                                       {gridValues({3, 3}, {0, -1}, {1000, 1}, linForce),
                                        gridValues({3, 3}, {0, -1}, {1000, 1}, linForce)});
    // Each text spoils one thing. A good FX block does not save a file whose next block names an
    // unknown channel, a missing ndim is reported as 0, and 1000 * 1000 * 1000 points are refused
    // as more than the file can hold.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {fx, "No lateral force found."},
        {lat, "No longitudinal force found."},
        {"**MODELCOEFFICIENTS\nndim  = 2\n" + fx, "No channel defined in MODELDEFINITION"},
        {fx + "**MODELDEFINITION\nXYZ\n**MODELCOEFFICIENTS\nndim  = 2\n", "names no characteristic"},
        {"**MODELDEFINITION\nFX\n**MODELCOEFFICIENTS\nndim  = 4\n", "ndim = 4"},
        {"**MODELDEFINITION\nFX\n**MODELCOEFFICIENTS\nndim  = 3\nn_val =   1000   1000   1000\n"
         "f_values\n",
         "more than the file can hold"},
        {"**MODELDEFINITION\nFX\n**MODELCOEFFICIENTS\nf_values\n1 2 3 4 5 6\n", "ndim = 0"},
    };
    TempDir dir;
    for (const Case& k : cases) {
        TireMsgCatcher msg;
        EXPECT_EQ(TireReadChars(dir.write("bad.tdx", k.text).c_str()), nullptr) << k.message;
        EXPECT_TRUE(hasMessage(TIRE_MSG_FATAL, k.message)) << k.message;
    }
    TireMsgCatcher msg;
    // The directory exists but the file was never written, so the failure is in the opening and
    // not in the contents.
    EXPECT_EQ(TireReadChars((dir.path() + "/none.tdx").c_str()), nullptr);
    EXPECT_TRUE(hasMessage(TIRE_MSG_FATAL, "Could not open file"));
}

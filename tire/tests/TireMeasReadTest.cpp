// Tyre measurement files: blocks into the longitudinal and lateral records, channel mapping and
// conversion, the contact-axes transformation, refused and mixed blocks, and the two ends of the
// process (run in a child, the log read afterwards).
#include "base/Log.h"
#include "tire/TireZOR.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireMeasTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct MeasRead : ::testing::Test {
    // Declared first, so messages are already caught while the records and parameters are created,
    // and are still caught when the destructor frees p.
    TireMsgCatcher msgs;
    MeasForcePtr x{measForceNew()};
    MeasForcePtr y{measForceNew()};
    tTireParams* p = TireParamsNew("meas");

    ~MeasRead() override { TireParamsFree(p); }

    void read(const std::string& text, int transform = 0)
    {
        // The stream reads directly from the text, which therefore has to outlive it; mode "r"
        // means the buffer is not written despite the const_cast. Several calls add to the same x
        // and y.
        FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(f, nullptr);
        char kind[4];
        TireReadMeasFile(p, f, kind, transform, x.get(), y.get());
        std::fclose(f);
    }
    bool said(int level, const std::string& part) const
    {
        for (const auto& m : TireMsgCatcher::msgs())
            if (m.first == level && m.second.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Returns an empty string if the file cannot be opened, so a missing log fails the search in the
// tests and does not end them.
std::string slurp(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(MeasRead, LongitudinalThenLateralBlock)
{
    read(measFileText({{{"LONGSLIP", "FZ", "FX"}, {{0.1, 3000, 900}, {-0.1, 3000, -880}}},
                       {{"SLIPANGL", "INCLANGL", "FZ", "FYW", "MZ", "MX"},
                        {{0.05, 0.0, 4000, -1200, 40, 3}, {-0.05, 0.01, 4000, 1190, -41, -2},
                         {0.02, -0.01, 2000, -500, 10, 1}}}}));
    EXPECT_EQ(x->count[MEAS_FORCE], 2);
    EXPECT_EQ(x->count[MEAS_SLIP], 2);
    EXPECT_EQ(x->count[MEAS_MZ], 0);
    EXPECT_EQ(x->third, MEAS_THIRD_NONE);
    // Room for one point more than the two that are stored.
    EXPECT_EQ(x->nalloc, 3);
    EXPECT_DOUBLE_EQ(x->force[1], -880);
    EXPECT_DOUBLE_EQ(x->min[MEAS_FORCE], -880);
    EXPECT_DOUBLE_EQ(x->max[MEAS_FORCE], 900);

    // FYW, with W at its end, sets axis system 3. The channels stand in another order than in the
    // first block, and the values below show that they are assigned by name and not by position.
    EXPECT_EQ(y->axisSystem, 3);
    EXPECT_EQ(y->third, MEAS_THIRD_INCL);
    for (int k : {MEAS_SLIP, MEAS_INCL, MEAS_LOAD, MEAS_FORCE, MEAS_MZ, MEAS_MX})
        EXPECT_EQ(y->count[k], 3) << k;
    EXPECT_DOUBLE_EQ(y->slip[2], 0.02);
    EXPECT_DOUBLE_EQ(y->inclangl[1], 0.01);
    EXPECT_DOUBLE_EQ(y->Ztorque[1], -41);
    EXPECT_DOUBLE_EQ(y->Xtorque[2], 1);
    EXPECT_DOUBLE_EQ(y->min[MEAS_LOAD], 2000);
    EXPECT_EQ(msgs.count(TIRE_MSG_FATAL), 0);
}

TEST_F(MeasRead, ChannelNamesDecideRecordColumnAndAxes)
{
    // Upper and lower case are equal. The last letter of the force name gives the axes: C is 1, H
    // is 2, W is 3, and a plain FY is 0.
    const struct {
        std::vector<std::string> chans;
        bool lateral;
        int axis;
        int third;
    } cases[] = {
        {{"slipangl", "fz", "fyh"}, true, 2, MEAS_THIRD_NONE},
        {{"SLIPANGL", "inclangl", "FZ", "FYC"}, true, 1, MEAS_THIRD_INCL},
        {{"SLIPANGL", "ADDPARAM", "FZ", "FY"}, true, 0, MEAS_THIRD_ADDPARAM},
        {{"LONGSLIP", "FZW", "FYW", "FXW"}, false, 3, MEAS_THIRD_NONE},  // the last force decides
        {{"LONGSLIP", "FZ", "FX", "FY"}, true, 0, MEAS_THIRD_NONE},      // lateral: no LONGSLIP slip
    };
    for (const auto& c : cases) {
        x.reset(measForceNew());
        y.reset(measForceNew());
        TireMsgCatcher::msgs().clear();
        // The error indicator is global and would carry a refusal from one case into the next.
        ZORTIRE_ErrInd = 0;
        std::vector<double> row(c.chans.size(), 1.0);
        read(measFileText({{c.chans, {row}}}));
        tMeasForce* m = c.lateral ? y.get() : x.get();
        tMeasForce* other = c.lateral ? x.get() : y.get();
        if (c.chans[0] == "LONGSLIP" && c.lateral) {
            // FY last makes it lateral, where LONGSLIP names no slip: refused
            EXPECT_EQ(ZORTIRE_ErrInd, 101);
            EXPECT_EQ(m->count[MEAS_FORCE], 0);
            continue;
        }
        EXPECT_EQ(m->count[MEAS_FORCE], 1) << c.chans[0];
        EXPECT_EQ(other->count[MEAS_FORCE], 0);
        EXPECT_EQ(m->axisSystem, c.axis) << c.chans.back();
        EXPECT_EQ(m->third, c.third);
        // An additional parameter is counted in the inclination column too; only the value of
        // third tells the two apart.
        EXPECT_EQ(m->count[MEAS_INCL], c.third == MEAS_THIRD_NONE ? 0 : 1);
    }
}

TEST_F(MeasRead, ChannelConversionAndUnits)
{
    const std::string text = "**MEASURCHANNELS\n" + measChan("LONGSLIP", "%") + measChan("FZ", "kN")
                             + measChan("FX", "N", "2", "1", "0.5") + "**MEASURDATA\n50 4 3\n"
                             + "**END\n";
    read(text);
    ASSERT_EQ(x->count[MEAS_FORCE], 1);
    // The three numbers of the FX channel act as factor, shift before it and offset after it: 2 *
    // (3 + 1) + 0.5 = 8.5. The units turn 50 % into 0.5 and 4 kN into 4000 N.
    EXPECT_DOUBLE_EQ(x->force[0], 8.5);
    EXPECT_DOUBLE_EQ(x->load[0], 4000);
    EXPECT_DOUBLE_EQ(x->slip[0], 0.5);
}

TEST_F(MeasRead, DataHeadWithAWordIsSkippedAndItsChannelsStay)
{
    // The word after the first data head makes its two rows drop out, but the channels described
    // before it remain valid for the next head, which names none of its own.
    const std::string text = "**MEASURCHANNELS\n" + measChan("LONGSLIP") + measChan("FZ")
                             + measChan("FX") + "**MEASURDATA 2\n0.1 1000 300\n0.2 1000 500\n"
                             + "**MEASURDATA\n0.3 2000 700\n**END\n";
    read(text);
    ASSERT_EQ(x->count[MEAS_FORCE], 1);
    EXPECT_DOUBLE_EQ(x->force[0], 700);
}

TEST_F(MeasRead, RowsAppendBehindEarlierPoints)
{
    TempDir dir;
    const char* names[3] = {"a.tdx", "b.tdx", "c.tdx"};
    tTydexDataTable* table = dataTableNew();
    table->columns = 1;
    // File r has r + 1 rows with forces from 100 * r upwards, so each expected value tells its
    // file and row: 201 is the second row of the third file.
    for (int r = 0; r < 3; r++) {
        std::vector<std::vector<double>> rows;
        for (int i = 0; i <= r; i++)
            rows.push_back({0.01 * (i + 1), 1000.0 * (r + 1), 100.0 * r + i});
        const std::string path = dir.write(names[r], measFileText({{{"LONGSLIP", "FZ", "FX"}, rows}}));
        StoreData(path.c_str(), static_cast<int>(path.size()), table);
    }
    tTydexChanList* chans = chanListNew();
    // Each call reads the file named in row r of the table and appends to the same record, giving
    // 1 + 2 + 3 = 6 points.
    for (int r = 0; r < 3; r++)
        TireReadMeasFiles(p, chans, 1, r, table, x.get(), y.get());
    chanListFree(chans);
    dataTableFree(table);
    const double expected[6] = {0, 100, 101, 200, 201, 202};
    ASSERT_EQ(x->count[MEAS_FORCE], 6);
    EXPECT_EQ(x->nalloc, 7);
    for (int i = 0; i < 6; i++)
        EXPECT_DOUBLE_EQ(x->force[i], expected[i]);
}

TEST_F(MeasRead, HubAxesTurnIntoContactAxesOncePerFile)
{
    const tMeasBlock zero{{"SLIPANGL", "INCLANGL", "FZ", "FYH", "MZ"}, {{0.05, 0.0, 4000, 1000, 50}}};
    const tMeasBlock tilted{{"SLIPANGL", "INCLANGL", "FZ", "FYH", "MZ"}, {{0.05, 0.1, 4000, 1000, 50}}};
    // At zero inclination the transformation changes nothing, so this point shows the plain
    // values.
    read(measFileText({zero}), 1);
    EXPECT_DOUBLE_EQ(y->load[0], 4000);
    EXPECT_DOUBLE_EQ(y->force[0], 1000);
    EXPECT_DOUBLE_EQ(y->Ztorque[0], 50);
    read(measFileText({tilted}), 1);
    // The second file of the same kind is there for point 1: if earlier points were turned again,
    // its load would fall from 3880.18 to about 3721.6.
    read(measFileText({tilted}), 1);
    for (int i : {1, 2}) {
        // Load 4000 * cos(0.1) - 1000 * sin(0.1) = 3980.02 - 99.83; lateral force 1000 * cos(0.1)
        // + 4000 * sin(0.1) = 995.00 + 399.33.
        EXPECT_NEAR(y->load[i], 3880.18, 0.005);
        EXPECT_NEAR(y->force[i], 1394.34, 0.005);
        EXPECT_NEAR(y->Ztorque[i], 50 / std::cos(0.1), 1e-12);
    }
    EXPECT_DOUBLE_EQ(y->load[0], 4000);
    // The extremes follow the turned values: the measured load was 4000 in each file, and the
    // minimum is nevertheless 3880.18.
    EXPECT_NEAR(y->min[MEAS_LOAD], 3880.18, 0.005);
    EXPECT_DOUBLE_EQ(y->max[MEAS_LOAD], 4000);
}

TEST_F(MeasRead, WheelAxesRebuildMxOnlyWhereMeasured)
{
    // The rolling radius is the lever arm from which the overturning torque is rebuilt, so the
    // expected numbers depend on it.
    p->RollRadius = 0.3;
    read(measFileText({{{"SLIPANGL", "INCLANGL", "FZ", "FYW", "MZ", "MX"}, {{0.05, 0.1, 4000, 1000, 50, 7}}},
                       {{"SLIPANGL", "INCLANGL", "FZ", "FYW", "MZ"}, {{0.05, 0.1, 4000, 1000, 50}}}}),
         1);
    // The second block lacks MX: the overturning torque is left out, nothing rebuilt into it.
    EXPECT_EQ(y->count[MEAS_MX], 0);
    EXPECT_TRUE(said(TIRE_MSG_WARNING, "overturning torque"));
    // A new record, because the torque left out above would stay left out for files read into the
    // old one.
    y.reset(measForceNew());
    read(measFileText({{{"SLIPANGL", "INCLANGL", "FZ", "FYW", "MZ", "MX"}, {{0.05, 0.1, 4000, 1000, 50, 7}}}}),
         1);
    const double c = std::cos(0.1), s = std::sin(0.1);
    // Contact force times radius plus 50: 1394.34 * 0.3 + 50 = 468.30. The measured 7 does not
    // appear in the result; the MX channel only decides that the torque is built at all.
    EXPECT_NEAR(y->Xtorque[0], (1000 * c + 4000 * s) * 0.3 + 50, 1e-9);
    EXPECT_NEAR(y->Ztorque[0], 50 / c, 1e-12);
    EXPECT_NEAR(y->max[MEAS_MX], (1000 * c + 4000 * s) * 0.3 + 50, 1e-9);
    y.reset(measForceNew());
    read(measFileText({{{"SLIPANGL", "INCLANGL", "FZ", "FYW", "MZ"}, {{0.05, 0.1, 4000, 1000, 50}}}}), 1);
    // Without MX the torque is not created from the other values, while the aligning torque is
    // turned all the same.
    EXPECT_EQ(y->count[MEAS_MX], 0);
    EXPECT_NEAR(y->Ztorque[0], 50 / c, 1e-12);
}

TEST_F(MeasRead, BlocksMissingAVariableAreRefusedOrLeaveItOut)
{
    // no slip, no load, no channel before the data: refused, the tyre with it
    const std::string noChannel = "**MEASURDATA\n1 2 3\n**END\n";
    for (const std::string& text :
         {measFileText({{{"FZ", "FX"}, {{1000, 300}}}}), measFileText({{{"LONGSLIP", "FX"}, {{0.1, 300}}}}),
          noChannel}) {
        TireMsgCatcher::msgs().clear();
        ZORTIRE_ErrInd = 0;
        read(text);
        // A block that cannot be used sets the error indicator and gives one fatal message, but
        // the call returns and both records stay empty.
        EXPECT_EQ(ZORTIRE_ErrInd, 101) << text;
        EXPECT_EQ(msgs.count(TIRE_MSG_FATAL), 1);
        EXPECT_EQ(x->count[MEAS_FORCE], 0);
        EXPECT_EQ(y->count[MEAS_FORCE], 0);
    }
    // inclination and aligning torque only in the first block: both left out, never filled
    TireMsgCatcher::msgs().clear();
    ZORTIRE_ErrInd = 0;
    // All three blocks keep their points. The second has no inclination and no MZ, and the third
    // cannot bring them back: a column shorter than the force column would no longer match its
    // points.
    read(measFileText({{{"SLIPANGL", "INCLANGL", "FZ", "FY", "MZ"}, {{0.1, 0.02, 1000, 300, 5}}},
                       {{"SLIPANGL", "FZ", "FY"}, {{0.2, 1000, 500}}},
                       {{"SLIPANGL", "INCLANGL", "FZ", "FY", "MZ"}, {{0.3, 0.02, 1000, 600, 7}}}}));
    EXPECT_EQ(ZORTIRE_ErrInd, 0);
    EXPECT_EQ(y->count[MEAS_FORCE], 3);
    EXPECT_EQ(y->count[MEAS_INCL], 0);
    EXPECT_EQ(y->count[MEAS_MZ], 0);
    // One warning for the inclination and one for the aligning torque.
    EXPECT_EQ(msgs.count(TIRE_MSG_WARNING), 2);
    EXPECT_TRUE(said(TIRE_MSG_WARNING, "Measured inclination of the lateral force not in every block"));
}

TEST_F(MeasRead, ReaderStopsAtATabLikeAtTheEnd)
{
    read("**MEASURCHANNELS\n" + measChan("LONGSLIP") + measChan("FZ") + measChan("FX")
         + "**MEASURDATA\n0.1 1000 300\n0.2\t1000 500\n0.3 1000 600\n**END\n");
    EXPECT_EQ(ZORTIRE_ErrInd, 101);
    // The row before the tab is kept. The row containing it and the one after it are lost, and the
    // error indicator is set although a point was stored.
    ASSERT_EQ(x->count[MEAS_FORCE], 1);
    EXPECT_DOUBLE_EQ(x->force[0], 300);
}

/* The process ends: a child runs into it with the library's messages going to a log file. */
struct MeasEndDeathTest : ::testing::Test {
    TempDir dir;
    std::string log = dir.path() + "/end.log";

    // In the fast style the child is a fork that goes straight into the statement and shares the
    // folder and log name with the parent. The threadsafe style would start the program anew and
    // run the test with a fixture of its own.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    void intoLog() const
    {
        // To be called inside the EXPECT_EXIT statement: there it changes the message handler of
        // the child only, and the parent keeps its own.
        Log_OpenFile(log.c_str());
        TireErrorHandler = TireZOR_Message;
    }
};

TEST_F(MeasEndDeathTest, MissingMeasurementFileEndsWithCode1)
{
    tTireParams* p = TireParamsNew("x");
    MeasForcePtr x{measForceNew()}, y{measForceNew()};
    tTydexDataTable* table = dataTableNew();
    const std::string missing = dir.path() + "/missing.tdx";
    StoreData(missing.c_str(), static_cast<int>(missing.size()), table);
    // The empty pattern accepts whatever the child prints to stderr; its messages are looked up in
    // the log, which the parent can read once the child has ended.
    EXPECT_EXIT(
        {
            intoLog();
            TireReadMeasFiles(p, nullptr, 1, 0, table, x.get(), y.get());
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(slurp(log).find("Could not open file " + missing + ": No such file or directory\n"),
              std::string::npos)
        << slurp(log);
    {
        TireMsgCatcher msgs;
        // The same call once more in this process. With the end caught, the call returns, so the
        // message can be compared in full and the number of ends counted.
        FatalEndCatcher ends;
        TireReadMeasFiles(p, nullptr, 1, 0, table, x.get(), y.get());
        ASSERT_EQ(TireMsgCatcher::msgs().size(), 1u);
        EXPECT_EQ(TireMsgCatcher::msgs()[0].first, TIRE_MSG_FATAL);
        EXPECT_EQ(TireMsgCatcher::msgs()[0].second,
                  "Could not open file " + missing + ": No such file or directory\n");
        EXPECT_EQ(FatalEndCatcher::ends(), 1);
    }
    dataTableFree(table);
    TireParamsFree(p);
}

TEST_F(MeasEndDeathTest, BlockWithoutForceEndsWithCode1)
{
    // The block has slip, load and a torque but no FX or FY. Unlike a missing slip or load, which
    // is refused with an error indicator, this ends the process.
    const std::string path = dir.write("noforce.tdx", measFileText({{{"LONGSLIP", "FZ", "MZ"}, {{0.1, 1000, 3}}}}));
    EXPECT_EXIT(
        {
            intoLog();
            TireReadMeasChars(path.c_str(), " ", 1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(slurp(log).find("Either FX nor FY specified, please correct the **MEASURCHANNELS"),
              std::string::npos)
        << slurp(log);
}

} // namespace

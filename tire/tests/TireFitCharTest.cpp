// Fitting measured characteristics: the attempts and their messages, the inputs that take
// part, the check's difference table, and the end of the process after the last failure.
#include "base/Log.h"
#include "tire/TireZOR.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireMeasTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<double>>;

// Writes one measurement block from the channel names and rows and has it read into two force
// records at once. Only the asked one is moved out, the other is released on return. Each row must
// list its values in the order of chans.
MeasForcePtr record(const std::vector<std::string>& chans, const Rows& rows, bool lateral = true)
{
    MeasForcePtr x{measForceNew()}, y{measForceNew()};
    measReadText(measFileText({{chans, rows}}), x.get(), y.get());
    return lateral ? std::move(y) : std::move(x);
}

/* Points of a smooth surface over a 4 x 5 grid of load and slip, scaled by s. */
Rows smooth(double s, bool withMz = false)
{
    // The slip angle runs fastest: loads are 1000, 2000, 3000 and 4000 N, each with slips -0.1 to
    // 0.1 in steps of 0.05. Row 7, for example, is i = 1, j = 2, so 2000 N at slip 0. Tests pick
    // rows by this index.
    Rows r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 5; j++) {
            const double fz = 1000.0 + 1000 * i, a = -0.1 + 0.05 * j;
            const double f = s * (fz * std::sin(3 * a) + 0.01 * fz * a * a);
            r.push_back(withMz ? std::vector<double>{a, fz, f, 0.01 * f} : std::vector<double>{a, fz, f});
        }
    return r;
}

// Reduces the caught messages to the line and fatal ones, in order, so that a whole course of
// attempts compares as one list. The line with the maximal difference carries a computed number
// and is therefore shortened to "max".
std::vector<std::string> level0()
{
    std::vector<std::string> out;
    for (const auto& m : TireMsgCatcher::msgs())
        if (m.first == TIRE_MSG_LINE || m.first == TIRE_MSG_FATAL)
            out.push_back(m.second.rfind("Maximal difference", 0) == 0 ? "max" : m.second);
    return out;
}

// Sets the global rho_input for one scope and puts the old value back on leaving it, so that no
// case passes its rho to the next.
struct RhoInput {
    double old = rho_input;
    explicit RhoInput(double v) { rho_input = v; }
    ~RhoInput() { rho_input = old; }
};

const char* const Interp = "Interpolation of the measurement ...";
const char* const Check = "Checking of the fitting ...";
const char* const Failed = ".... Interpolation failed, therefore";
const char* const Done = "Fitting process finished.\n";

} // namespace

TEST(FitChar, AttemptsAndTheirMessages)
{
    // two equal points with different values make the interpolation singular; points on a
    // line through load and slip leave even the approximations singular
    Rows twin = smooth(1);
    // Row 7 has force 0 at 2000 N and slip 0, so its copy demands 50 at the very same place. No
    // surface can pass through both.
    twin.push_back(twin[7]);
    twin.back()[2] += 50;
    // Here the load is always 1000 + 25000 times the slip, so the two inputs are not independent
    // of each other.
    Rows line;
    for (int i = 0; i < 6; i++)
        line.push_back({0.02 * i, 1000.0 + 500 * i, 100.0 * i * i});
    const struct {
        const char* name;
        Rows rows;
        // 0 starts the chain of attempts with the interpolation. Any other value here goes
        // straight to an approximation with that rho, and its failure ends the fit without a
        // further attempt.
        double rho;
        // A singular system shows no check before the failure message. With the scale 1e13 the
        // check does run first: the forces reach about 1.2e16, where neighbouring doubles are 2
        // apart, and the next attempt then uses 1.e-2 instead of 1.e-6.
        std::vector<std::string> seq;
        bool fitted;
    } cases[] = {
        {"interpolated", smooth(1), 0, {"# Lateral force:", Interp, Check, "max", Done}, true},
        {"missed by the interpolation", smooth(1e13), 0,
         {"# Lateral force:", Interp, Check, "max", Failed,
          "      approximation of the measurement (rho=1.e-2) ...", Check, "max", Done},
         true},
        {"singular", twin, 0,
         {"# Lateral force:", Interp, Failed, "      approximation of the measurement (rho=1.e-6) ...",
          Check, "max", Done},
         true},
        {"file's own rho", smooth(1), 0.001,
         {"# Lateral force:", ".... Approximation of the measurement with rho=0.001000 ...", Check, "max",
          Done},
         true},
        {"nothing fits", line, 0,
         {"# Lateral force:", Interp, Failed, "      approximation of the measurement (rho=1.e-6) ...",
          ".... Approximation with rho=1.e-6 failed, therefore",
          "      next approximation of the measurement (rho=1.e-4) ...",
          "Approximation with rho=1.e-4 failed -> Exit\n"},
         false},
        {"nothing fits with the file's rho", line, 1e-3,
         {"# Lateral force:", ".... Approximation of the measurement with rho=0.001000 ...",
          "Approximation with rho=1.e-4 failed -> Exit\n"},
         false},
    };
    tTireParams* p = TireParamsNew("fit");
    for (const auto& c : cases) {
        TireMsgCatcher msgs;
        // Counts the fatal ends in place of leaving the process, so the loop can go on to look at
        // the null result. The death test below runs without it.
        FatalEndCatcher ends;
        RhoInput rho(c.rho);
        MeasForcePtr y = record({"SLIPANGL", "FZ", "FY"}, c.rows);
        tSmoothSpline* s = TireFitChar(2, p, y.get());
        EXPECT_EQ(level0(), c.seq) << c.name;
        EXPECT_EQ(s != nullptr, c.fitted) << c.name;
        EXPECT_EQ(FatalEndCatcher::ends(), c.fitted ? 0 : 1) << c.name;
        if (std::string(c.name) == "interpolated") {
            // the interpolation reproduces its points
            const double at[2] = {c.rows[3][1], c.rows[3][0]};
            EXPECT_NEAR(SmoothSplineEval(at, s), c.rows[3][2], 1e-6);
        }
        SmoothSplineFree(s);
    }
    TireParamsFree(p);
}

TEST(FitChar, InputsAndOrder)
{
    TireMsgCatcher msgs;
    tTireParams* p = TireParamsNew("fit");
    Rows rows = smooth(1, true);
    Rows withThird;
    for (size_t i = 0; i < rows.size(); i++)
        withThird.push_back({rows[i][0], (i % 3) * 0.01, rows[i][1], rows[i][2], rows[i][3]});
    Rows flatThird = withThird;
    for (auto& r : flatThird)
        r[1] = 0.0;

    MeasForcePtr y = record({"SLIPANGL", "INCLANGL", "FZ", "FY", "MZ"}, withThird);
    tSmoothSpline* s = TireFitChar(2, p, y.get());
    ASSERT_NE(s, nullptr);
    // n is the number of inputs that took part. The order M goes with it: 3 for three inputs, 2
    // for two.
    EXPECT_EQ(s->n, 3);
    EXPECT_EQ(s->M, 3);
    SmoothSplineFree(s);

    y = record({"SLIPANGL", "FZ", "FY", "MZ"}, rows);
    s = TireFitChar(3, p, y.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n, 2);
    EXPECT_EQ(s->M, 2);
    SmoothSplineFree(s);

    // an inclination that is 0 everywhere has no range: left out, and said so
    TireMsgCatcher::msgs().clear();
    y = record({"SLIPANGL", "INCLANGL", "FZ", "FY", "MZ"}, flatThird);
    s = TireFitChar(2, p, y.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n, 2);
    EXPECT_EQ(s->M, 2);
    // Entry 0 is the heading of the characteristic, so the notice stands directly after it and
    // before the first attempt.
    EXPECT_EQ(level0()[1], "Input third variable has the same value 0 at every point: left out of the fit");
    SmoothSplineFree(s);

    // no aligning torque: nothing, silently; a wrong index likewise
    y = record({"SLIPANGL", "FZ", "FY"}, smooth(1));
    TireMsgCatcher::msgs().clear();
    EXPECT_EQ(TireFitChar(3, p, y.get()), nullptr);
    EXPECT_EQ(TireFitChar(5, p, y.get()), nullptr);
    EXPECT_TRUE(TireMsgCatcher::msgs().empty());
    TireParamsFree(p);
}

TEST(FitChar, DifferenceTableOfTwoInputs)
{
    TireMsgCatcher msgs;
    tTireParams* p = TireParamsNew("fit");
    MeasForcePtr y = record({"SLIPANGL", "FZ", "FY"}, smooth(1));
    tSmoothSpline* s = TireFitChar(2, p, y.get());
    ASSERT_NE(s, nullptr);
    // Coordinates lie axis by axis: 20 loads first, then the 20 slips. Point 4 therefore has its
    // load at index 4 and its slip at 24.
    std::vector<double> coords(2 * 20), values(20);
    for (int i = 0; i < 20; i++) {
        coords[i] = y->load[i];
        coords[20 + i] = y->slip[i];
        values[i] = y->force[i] + (i == 4 ? 2.5 : 0.0);
    }
    TireMsgCatcher::msgs().clear();
    // The spline interpolates the unshifted forces, so the 2.5 added to point 4 is the only
    // difference left and becomes the result.
    EXPECT_NEAR(TireFitCheck(coords.data(), values.data(), s), 2.5, 1e-6);
    std::string text;
    // The table is joined from all its text messages, which makes the comparison independent of
    // how it is split among them.
    for (const auto& m : TireMsgCatcher::msgs())
        if (m.first == TIRE_MSG_TEXT)
            text += m.second;
    const std::string dashes = "----+" + std::string(4 * 13, '-') + "\n";
    const std::string head =
        "Difference > 1 N\n  i |     X_0         X_1      meas. point   calc. point \n" + dashes;
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    // one listed point: the one off by 2.5
    char start[64];
    std::snprintf(start, sizeof start, "  4    %10g  %10g  %10g", coords[4], coords[24], values[4]);
    // The row must begin exactly where the head ends, so no other point is listed before it.
    EXPECT_EQ(text.find(start), head.size()) << text;
    // Three line ends belong to the head and one to the row; a second listed point would give 5.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    SmoothSplineFree(s);

    tSmoothSpline* none = SmoothSplineNew(1, 1, 2);
    // Without points there is no difference to take, and the check answers -1. Its two messages
    // still come.
    none->N = 0;
    TireMsgCatcher::msgs().clear();
    EXPECT_EQ(TireFitCheck(coords.data(), values.data(), none), -1.0);
    EXPECT_EQ(level0(), (std::vector<std::string>{Check, "max"}));
    // Back to the point count the spline was created with, before it is freed.
    none->N = 1;
    SmoothSplineFree(none);
    TireParamsFree(p);
}

TEST(FitCharDeathTest, FailedLastApproximationEndsWithCode1)
{
    TempDir dir;
    const std::string log = dir.path() + "/end.log";
    tTireParams* p = TireParamsNew("fit");
    Rows line;
    for (int i = 0; i < 6; i++)
        line.push_back({0.02 * i, 1000.0 + 500 * i, 100.0 * i * i});
    MeasForcePtr y = record({"SLIPANGL", "FZ", "FY"}, line);
    // The block runs in a child process, so the message handler, the log and rho_input set in it
    // do not change for the tests that follow.
    EXPECT_EXIT(
        {
            Log_OpenFile(log.c_str());
            TireErrorHandler = TireZOR_Message;
            rho_input = 0;
            TireFitChar(2, p, y.get());
        },
        ::testing::ExitedWithCode(1), "");
    // The child has ended by now. Finding the message in its log shows that it was written out
    // before the exit.
    std::ifstream f(log);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("Approximation with rho=1.e-4 failed -> Exit\n"), std::string::npos) << text.str();
    TireParamsFree(p);
}

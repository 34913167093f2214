#include "numerics/ControlPID.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

tControlPID make(double k, double p, double i, double d, double tol, double lo, double hi)
{
    tControlPID pid;
    const double par[7] = {k, p, i, d, tol, lo, hi};
    ControlPID_Init(&pid, ControlPID_Kind_PID, 7, par);
    return pid;
}

bool isCleared(const tControlPID& c, int kind)
{
    tControlPID z{};
    z.Kind = kind;
    return std::memcmp(&c, &z, sizeof c) == 0;
}

}  // namespace

TEST(ControlPID, InitReadsParametersAndRefusesBadInput)
{
    struct Case {
        int kind, n;
        double k0, tol;
        int rv;
        double k, Tol;
    } cases[] = {
        {1, 7, 3, 0.4, 0, 3, 0.2},
        {1, 7, -2, -0.4, 0, 2, 0.2},      /* gain and tolerance by absolute value */
        {1, 7, 0, 0, -1, 0.001, 0},       /* k 0 is refused but the record stays usable */
    };
    for (const auto& c : cases) {
        tControlPID pid;
        std::memset(&pid, 0x5a, sizeof pid);
        const double par[7] = {c.k0, 1, 2, 3, c.tol, -5, 5};
        EXPECT_EQ(ControlPID_Init(&pid, c.kind, c.n, par), c.rv) << c.k0;
        EXPECT_DOUBLE_EQ(pid.k, c.k);
        EXPECT_DOUBLE_EQ(pid.Tol, c.Tol);
        EXPECT_EQ(pid.p, 1);
        EXPECT_EQ(pid.i, 2);
        EXPECT_EQ(pid.d, 3);
        EXPECT_EQ(pid.OutMin, -5);
        EXPECT_EQ(pid.OutMax, 5);
        EXPECT_EQ(pid.Band, 0);
        EXPECT_EQ(pid.Out, 0);
    }

    const double par[7] = {1, 1, 1, 1, 1, -1, 1};
    for (auto [kind, n] : {std::pair{1, 6}, std::pair{2, 7}}) {
        tControlPID pid;
        std::memset(&pid, 0x5a, sizeof pid);
        EXPECT_EQ(ControlPID_Init(&pid, kind, n, par), -1);
        EXPECT_TRUE(isCleared(pid, kind)) << kind << " " << n;
    }
}

TEST(ControlPID, ToleranceBandHoldsThenShiftsTheTarget)
{
    tControlPID pid = make(1, 1, 0, 0, 0.4, -100, 100);
    ControlPID_SetTarget(&pid, 10);
    pid.Out = 0.5;

    /* Inside the band: the output is held, the integral still grows. */
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0.1, 9.9), 0.5);
    EXPECT_EQ(pid.Band, 0);
    EXPECT_DOUBLE_EQ(pid.Target, 10);
    EXPECT_NEAR(pid.Integral, 0.1, 1e-12);

    /* Leaving it upward: still held this step, the target moves toward the actual value. */
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0.1, 9.7), 0.5);
    EXPECT_EQ(pid.Band, 1);
    EXPECT_DOUBLE_EQ(pid.Target, 9.8);

    /* Regulating toward 9.8 while below the nominal target. */
    EXPECT_NEAR(ControlPID_CalcDt(&pid, 0.1, 9.5), 0.3, 1e-12);
    EXPECT_EQ(pid.Band, 1);

    /* Crossing the nominal target ends the regulation and holds again. */
    EXPECT_NEAR(ControlPID_CalcDt(&pid, 0.1, 10.05), 0.3, 1e-12);
    EXPECT_EQ(pid.Band, 0);
    EXPECT_EQ(pid.Error, 0);
}

TEST(ControlPID, StepsLimitsAndZeroStep)
{
    /* Zero tolerance holds the first step, then regulates; the integral term uses dt. */
    tControlPID pid = make(1, 1, 0.5, 0.1, 0, -100, 100);
    ControlPID_SetTarget(&pid, 1);
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0.01, 0), 0);
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0.01, 0), 1.01);
    /* dt 0 gives the last result and leaves everything as it was. */
    tControlPID before = pid;
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0, 7), 1.01);
    EXPECT_DOUBLE_EQ(ControlPID_Calc(&pid, 0, 7), 1.01);
    EXPECT_EQ(std::memcmp(&before, &pid, sizeof pid), 0);

    /* Calc: the integral term without dt. */
    pid = make(1, 1, 0.5, 0.1, 0, -100, 100);
    ControlPID_SetTarget(&pid, 1);
    ControlPID_Calc(&pid, 0.01, 0);
    EXPECT_DOUBLE_EQ(ControlPID_Calc(&pid, 0.01, 0), 2.0);

    /* The limit applies to the result, not to the sum before the gain. */
    pid = make(2, 30, 0, 0, 0, -50, 50);
    ControlPID_SetTarget(&pid, 1);
    ControlPID_CalcDt(&pid, 0.01, 0);
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0.01, 0), 50);
    EXPECT_DOUBLE_EQ(pid.Out, 25);
    pid.Band = -1;
    ControlPID_SetTarget(&pid, -1);
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&pid, 0.01, 0), -50);

    /* Reset clears the run state, not the settings. */
    ControlPID_Reset(&pid);
    EXPECT_EQ(pid.Out, 0);
    EXPECT_EQ(pid.Integral, 0);
    EXPECT_EQ(pid.Band, 0);
    EXPECT_EQ(pid.k, 2);
}

TEST(ControlPID, SetOutPresetsIntegralAndClampsTheResult)
{
    tControlPID pid = make(2, 1, 0.5, 0, 0, -10, 10);
    ControlPID_SetTarget(&pid, 3);
    EXPECT_EQ(ControlPID_SetOut(&pid, 3, 8), 0);
    EXPECT_DOUBLE_EQ(pid.Out, 4);
    EXPECT_DOUBLE_EQ(pid.Integral, 8);
    EXPECT_EQ(ControlPID_SetOutDt(&pid, 3, 30, 0.1), 0);
    EXPECT_DOUBLE_EQ(pid.Out, 5);
    EXPECT_DOUBLE_EQ(pid.Integral, 100);
    EXPECT_EQ(ControlPID_SetOutDt(&pid, 3, -30, 0), 0);
    EXPECT_DOUBLE_EQ(pid.Out, -5);

    /* Away from the target the regulation continues from the preset output, without a jump. */
    tControlPID cont = make(1, 1, 0.5, 0, 0, -100, 100);
    ControlPID_SetTarget(&cont, 1);
    ASSERT_EQ(ControlPID_SetOutDt(&cont, 0, 5, 0.01), 0);
    EXPECT_DOUBLE_EQ(ControlPID_CalcDt(&cont, 0.01, 0), 5);   /* held while entering the band */
    EXPECT_NEAR(ControlPID_CalcDt(&cont, 0.01, 0), 5.005, 1e-12);

    tControlPID other{};
    other.Kind = 2;
    EXPECT_EQ(ControlPID_SetOut(&other, 0, 1), -1);
    EXPECT_EQ(ControlPID_CalcDt(&other, 0.1, 1), 0);
    ControlPID_SetTarget(&other, 4);
    EXPECT_EQ(other.Target, 0);
}

TEST(ControlPID, PrintWritesSixLines)
{
    tControlPID pid = make(2, 1, 0.5, 0.25, 0.4, -10, 10);
    ControlPID_SetTarget(&pid, 3);
    char* buf = nullptr;
    size_t len = 0;
    FILE* fp = open_memstream(&buf, &len);
    ControlPID_Print(&pid, fp);
    std::fclose(fp);
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<void*>(&pid));
    EXPECT_EQ(std::string(buf, len), std::string("Ctrl: ControlPID, ") + addr +
                                         "\n"
                                         "  target =\t3\t+-0.2\n"
                                         "  limits =\t-10 .. 10\n"
                                         "  k =\t\t2\n"
                                         "  pid =\t\t1\t0.5\t0.25\n"
                                         "  out =\t\t0\t0\t0\n");
    std::free(buf);
}

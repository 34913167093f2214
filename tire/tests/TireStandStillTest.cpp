// The stand-still model: the join with the rolling formulas at vMax, the inline rolling case
// against the full step, the state stiffness on a level road and its lengthwise floor, a quarter
// car held by a braked wheel against the oracle, the parameter errors, the rolling-torque fade,
// the state reset and the guards against a road normal that does not point upwards and a zero
// lateral speed limit.
#include "tire/TireStandStill.h"

#include "params/Info.h"
#include "tire/Tire.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SSFree {
    void operator()(tTireStandStill* ss) const { TireStandStill_Delete(ss); }
};
using SSPtr = std::unique_ptr<tTireStandStill, SSFree>;

struct StandStill : ::testing::Test {
    tInfo* inf = InfoCreate();
    tTireIF IF{};
    void SetUp() override { IF.Nev_0[2] = 1; }
    void TearDown() override { InfoDestroy(inf); }
    SSPtr make() { return SSPtr(TireStandStill_New(inf)); }
    void move(double vx, double vy, double vBelt)
    {
        IF.P_v0_W[0] = vx;
        IF.P_v0_W[1] = vy;
        IF.vBelt = vBelt;
    }
};

TEST_F(StandStill, JoinsTheRollingFormulasAtVMax)
{
    SSPtr ss = make();
    ASSERT_NE(ss, nullptr);
    for (double vx : {2.0 + 1e-9, -2.0 - 1e-9, 2.0}) {
        move(vx, 0.3, vx * 1.1);
        ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, 0.001), 0);
        const double s = vx * 0.1;
        EXPECT_NEAR(IF.Slp, s / std::fabs(vx), 1e-9) << vx;
        EXPECT_NEAR(IF.Alpha, std::atan2(0.3, std::fabs(vx)), 1e-9) << vx;
    }
    EXPECT_EQ(ss->Mode, 2);   /* the last, at exactly vMax, was the stand-still formula */
}

/* The rolling case inline gives what the full step gives, in every field of the interface and
 * of the model: either side of vMax, reversing, NaN and infinite speeds, a static evaluation. */
TEST_F(StandStill, RollingShortcutKeepsTheFullStepsBits)
{
    SSPtr ss = make();
    ASSERT_NE(ss, nullptr);
    const double vmax = ss->vMax;
    const double speeds[] = {vmax, std::nextafter(vmax, 3.0), -std::nextafter(vmax, 3.0), -vmax,
                             30.0, -30.0, 0.0, -0.0, 0.1, INFINITY, -INFINITY, NAN};
    for (const double vx : speeds) {
        for (const double vy : {0.3, -0.0, double(NAN)}) {
            for (const double dt : {0.001, 0.0}) {
                move(vx, vy, vx * 1.01 + 0.02);
                ss->zL = ss->zS = 0.001;
                tTireStandStill ssB;
                tTireIF ifB;
                std::memcpy(&ssB, ss.get(), sizeof ssB);
                std::memcpy(&ifB, &IF, sizeof ifB);
                const int rA = TireStandStill_Calc(ss.get(), &IF, dt);
                const int rB = TireStandStill_CalcRolling(&ssB, &ifB, dt);
                EXPECT_EQ(rA, rB) << vx << " " << vy << " " << dt;
                EXPECT_EQ(std::memcmp(&ssB, ss.get(), sizeof ssB), 0) << vx << " " << vy << " " << dt;
                EXPECT_EQ(std::memcmp(&ifB, &IF, sizeof ifB), 0) << vx << " " << vy << " " << dt;
            }
        }
    }
}

/* On a level road both states use their minimum stiffness, the lengthwise one raised to the
 * floor that lets it relax as fast as the sideways one (the defaults' 550 N/m to 25000 N/m):
 * one step from rest, compared with the same step on a road steep enough for the gradient law. */
TEST_F(StandStill, LevelRoadUsesTheMinimumStiffness)
{
    SSPtr ss = make();
    const double dt = 0.01;
    move(0, 0, 0.005);   /* s = 0.005 inside the smooth-sign band */
    ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, -1), 0);   /* resets the states */
    ss->zL = ss->zS = 0.001;
    move(0, 0.05, 0.005);
    ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, dt), 0);
    const auto expectF = [&](double s, double band, double k, double damp, double gmax, double z0) {
        const double u = std::fabs(s) / band;
        const double g = s / band * (1.5 * u - 0.5 * u * u * u);
        const double e = std::exp(-s * s / 100);
        double rate = (g / damp - k / damp * z0) * (1 - e) + s * e;
        rate = std::fmax(-gmax, std::fmin(gmax, rate));
        return rate * damp + (z0 + rate * dt) * k;
    };
    EXPECT_NEAR(ss->FL, expectF(0.005, 0.01, 125000 * 0.2, 10000, 0.15, 0.001), 1e-9);
    EXPECT_NEAR(ss->FS, expectF(0.05, 0.1, 125000 * 0.2, 10000, 1, 0.001), 1e-9);
    /* a slope of 10 % across gives the gradient law's lateral stiffness */
    const double fsLevel = ss->FS;
    IF.Nev_0[1] = 0.1;
    ss->zS = 0.001;
    ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, dt), 0);
    EXPECT_NEAR(ss->FS, expectF(0.05, 0.1, (0.1 * 3e6 - 50000) * 0.2, 10000, 1, 0.001), 1e-9);
    EXPECT_NE(ss->FS, fsLevel);
}

/* The floor of the lengthwise stiffness scales with the dampers' ratio; a file whose own
 * minimum lies above it, and a slope whose law does, keep their values. */
TEST_F(StandStill, LengthwiseStiffnessFloor)
{
    struct Case {
        const char *cLong, *dampLong, *dampSide;
        double slope, kL;
    } cases[] = {
        {"0.01", "10000", "10000", 0.0, 25000},            /* the defaults: the floor */
        {"0.01", "20000", "10000", 0.0, 50000},            /* a stiffer damper: the same time */
        {"0.01", "10000", "40000", 0.0, 6250},
        {"1", "10000", "10000", 0.0, 55000},               /* the file's own minimum */
        {"0.01", "10000", "10000", 0.2, (0.2 * 3e7 - 50000) * 0.01},   /* the slope law */
    };
    for (const Case& c : cases) {
        InfoSetString(inf, "StandStill.cLong", c.cLong);
        InfoSetString(inf, "StandStill.DampLong", c.dampLong);
        InfoSetString(inf, "StandStill.DampSide", c.dampSide);
        SSPtr ss = make();
        ASSERT_NE(ss, nullptr);
        IF.Nev_0[0] = -c.slope;
        move(0, 0, 0);
        ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, -1), 0);
        ss->zL = 0.01;   /* at rest the force is the spring's alone */
        ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, 0.001), 0);
        EXPECT_NEAR(ss->FL, 0.01 * c.kL, 1e-9 * c.kL) << c.cLong << " " << c.dampLong << " "
                                                        << c.dampSide << " " << c.slope;
    }
}

/* A quarter car (290 kg) held by a braked wheel on a linear tire (65000 N per unit slip),
 * against oracle_standstill_hold.py: a level road releasing the deflection left from a stop, a
 * level road under a steady 200 N push, a 15 % slope. The body settles within a few
 * centimetres and comes to rest: after the first second it moves less than 2 mm, and after 5 s
 * it is slower than 1e-4 m/s. */
TEST_F(StandStill, BrakedQuarterCarSettlesAgainstTheOracle)
{
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/standstill_hold.txt");
    ASSERT_TRUE(in) << "standstill_hold.txt";
    struct Row {
        double t, x, v;
    };
    struct Case {
        double slope, F0, z0, xEnd;
        std::vector<Row> rows;
    };
    std::vector<Case> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        if (line.rfind("case", 0) == 0) {
            std::string tag;
            Case c{};
            ls >> tag >> c.slope >> c.F0 >> c.z0 >> c.xEnd;
            cases.push_back(c);
        } else {
            ASSERT_FALSE(cases.empty());
            Row r{};
            double z = 0;
            ls >> r.t >> r.x >> r.v >> z;
            cases.back().rows.push_back(r);
        }
    }
    ASSERT_EQ(cases.size(), 3u);
    constexpr double m = 290, Ck = 65000, g = 9.81, dt = 1e-4;
    for (const Case& c : cases) {
        ASSERT_GT(c.rows.size(), 20u);
        SSPtr ss = make();
        ASSERT_NE(ss, nullptr);
        const double th = std::atan(c.slope);
        IF.Nev_0[0] = -std::sin(th);
        IF.Nev_0[2] = std::cos(th);
        move(0, 0, 0);
        ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, -1), 0);
        ss->zL = c.z0;
        double t = 0, x = 0, v = 0, x1 = 0, maxAfter1 = 0;
        for (const Row& r : c.rows) {
            for (; t < r.t - dt / 2; t += dt) {
                move(v, 0, 0);   /* the wheel held: belt speed 0 */
                ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, dt), 0);
                v += (Ck * IF.Slp - m * g * std::sin(th) + c.F0) / m * dt;
                x += v * dt;
            }
            EXPECT_NEAR(x, r.x, 5e-5) << c.slope << " " << c.F0 << " t " << r.t;
            EXPECT_NEAR(v, r.v, 2e-4) << c.slope << " " << c.F0 << " t " << r.t;
            if (r.t < 1 + dt / 2)
                x1 = x;
            else
                maxAfter1 = std::max(maxAfter1, std::fabs(x - x1));
        }
        EXPECT_LT(maxAfter1, 0.002) << c.slope << " " << c.F0;
        EXPECT_LT(std::fabs(v), 1e-4) << c.slope << " " << c.F0;
        EXPECT_NEAR(x, c.xEnd, 1e-5) << c.slope << " " << c.F0;
        EXPECT_LT(std::fabs(x), 0.02) << c.slope << " " << c.F0;
    }
}

TEST_F(StandStill, ParameterErrorsFailNew)
{
    const struct {
        const char* key;
        const char* msg;
    } cases[] = {
        {"StandStill.DampSide", "Damping of the standstill model must be positive."},
        {"StandStill.DampLong", "Damping of the standstill model must be positive."},
        {"StandStill.ForceSlip_grad", "Force-slip gradient of the standstill model must be positive."},
        {"StandStill.Vel_Stribeck", "Stribeck velocity of the standstill model must be positive."},
    };
    for (const auto& c : cases) {
        tInfo* bad = InfoCreate();
        InfoSetString(bad, c.key, "0");
        LogCatcher log;
        EXPECT_EQ(TireStandStill_New(bad), nullptr) << c.key;
        Log_Flush();
        EXPECT_TRUE(log.has(c.msg)) << c.key;
        InfoDestroy(bad);
    }
    InfoSetString(inf, "StandStill.vMax", "0");
    SSPtr ss = make();
    EXPECT_EQ(ss->vMax, 0.001);
    EXPECT_EQ(ss->vMaxInv, 1000);
}

TEST_F(StandStill, BeltSpeedZeroRemovesTheRollingTorque)
{
    SSPtr ss = make();
    /* each belt speed twice: the second time the fade is the one kept */
    for (double vBelt : {0.0, 0.0, 0.005, 0.005, 0.01, -0.02, -0.005, 0.005}) {
        IF.vBelt = vBelt;
        IF.Trq_W[1] = 10;
        EXPECT_EQ(TireStandStill_FadeRollTrq(ss.get(), &IF), 0);
        const double expect = std::fabs(vBelt) >= 0.01 ? 10 : 5 * (1 - std::cos(M_PI * vBelt / 0.01));
        EXPECT_NEAR(IF.Trq_W[1], expect, 1e-12) << vBelt;
    }
}

/* A standing tire's tiny lateral speeds: the slip angle's atan2(vy, vMaxLat) is taken as the
 * quotient only where the quotient is exact (a limit that is a power of two up to 1), so the
 * slip angle keeps the library's bits for every limit; signed zeros keep their sign. */
TEST_F(StandStill, TinyLateralSpeedsKeepTheLibrarysSlipAngle)
{
    uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    for (const char* lim : {"0.25", "0.3", "1", "0.0625", "2", "0.001"}) {
        InfoSetString(inf, "StandStill.vMaxLat", lim);
        SSPtr ss = make();
        ASSERT_NE(ss, nullptr);
        for (int i = 0; i < 4000; i++) {
            const double vy = i < 2 ? (i == 0 ? 0.0 : -0.0)
                                    : (next() < 0.5 ? -1 : 1) * std::pow(10.0, -320 + 318 * next());
            const double ax = ss->vMaxLat * next();
            move(i % 2 ? -ax : ax, vy, 0);
            ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, i % 7 ? 0.001 : 0.0), 0);
            const double want =
                tiremath::atan2(vy, ss->vMaxLat) * (ax * ss->vMaxLatInv) +
                ss->FS * (ss->vMaxLat - ax) * ss->vMaxLatInv * ss->ForceSlip_gradInv;
            ASSERT_EQ(std::memcmp(&IF.Alpha, &want, sizeof want), 0)
                << lim << " vy " << vy << ": " << IF.Alpha << " vs " << want;
        }
    }
}

/* Both states' rates against the plain formula, bit for bit, around the slip speeds where exp
 * rounds to one: signed zeros, NaN and infinite states, a NaN road normal and a damping so small
 * that its term overflows (NaN against NaN: its sign is the compiler's choice of operand order).
 * The rate limits are wide, so that no clamp hides a difference. */
TEST_F(StandStill, StateRatesKeepThePlainFormulasBits)
{
    const auto plain = [](double v, double band, double w, double D, double k, double z) {
        const double u = std::fabs(v) / band;
        const double g = u >= 1 ? (v > 0 ? 1 : -1) : (v / band) * (1.5 * u - 0.5 * u * u * u);
        const double e = tiremath::exp(-v * v * w);
        return std::clamp((g / D - k / D * z) * (1 - e) + v * e, -1e300, 1e300);
    };
    const auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    };
    const double speeds[] = {1e-9,   -1e-9,     0.0,  -0.0,  1e-300, -5e-324,
                             7.45e-8, -7.46e-8, 3e-7, 0.004, NAN};
    const double states[] = {0.001, -0.001, 0.0, -0.0, 1e308, -1e308, INFINITY, NAN};
    for (const char* damp : {"10000", "1e-310"}) {
        InfoSetString(inf, "StandStill.DampLong", damp);
        InfoSetString(inf, "StandStill.DampSide", damp);
        InfoSetString(inf, "StandStill.StateVarLong_gradmax", "1e300");
        InfoSetString(inf, "StandStill.StateVarSide_gradmax", "1e300");
        SSPtr ss = make();
        ASSERT_NE(ss, nullptr);
        for (const double n0 : {0.0, double(NAN)}) {
            IF.Nev_0[0] = IF.Nev_0[1] = n0;
            const double kL = std::max(std::clamp(std::fabs(n0) * ss->StiffLong_grad -
                                                      ss->StiffLong_offset,
                                                  ss->StiffLong_min, ss->StiffLong_max) *
                                           ss->cLong,
                                       ss->kLong_min);
            const double kS = std::clamp(std::fabs(n0) * ss->StiffSide_grad - ss->StiffSide_offset,
                                         ss->StiffSide_min, ss->StiffSide_max) * ss->cSide;
            for (const double v : speeds) {
                for (const double z : states) {
                    ss->zL = ss->zS = z;
                    move(0, v, v);   /* s = vBelt - vx = v, -0 included */
                    ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, 0.001), 0);
                    const double w = ss->Vel_StribeckInv2;
                    const double rL = plain(v, 0.01, w, ss->DampLong, kL, z);
                    const double rS = plain(v, 0.1, w, ss->DampSide, kS, z);
                    EXPECT_TRUE(same(ss->zLp, rL))
                        << damp << " n0 " << n0 << " v " << v << " z " << z << ": " << ss->zLp << " vs " << rL;
                    EXPECT_TRUE(same(ss->zSp, rS))
                        << damp << " n0 " << n0 << " v " << v << " z " << z << ": " << ss->zSp << " vs " << rS;
                }
            }
        }
    }
}

/* A zero lateral speed limit stays finite at rest; a zero longitudinal one only switches its
 * state off; a normal without upward component keeps the last slip values. */
TEST_F(StandStill, GuardsAtRestAndOnAWall)
{
    InfoSetString(inf, "StandStill.vMaxLat", "0");
    InfoSetString(inf, "StandStill.vMaxLong", "0");
    SSPtr ss = make();
    move(0, 0, 0);
    ASSERT_EQ(TireStandStill_Calc(ss.get(), &IF, 0.001), 0);
    EXPECT_TRUE(std::isfinite(IF.Alpha));
    EXPECT_TRUE(std::isfinite(IF.Slp));
    EXPECT_EQ(ss->zL, 0);

    IF.Slp = 0.25;
    IF.Alpha = 0.125;
    IF.Nev_0[2] = 0;
    IF.Nev_0[0] = 1;
    LogCatcher log;
    EXPECT_EQ(TireStandStill_Calc(ss.get(), &IF, 0.001), -1);
    Log_Flush();
    EXPECT_TRUE(log.has("Road normal vector must be positive for the stand still model"));
    EXPECT_EQ(IF.Slp, 0.25);
    EXPECT_EQ(IF.Alpha, 0.125);
}

} // namespace

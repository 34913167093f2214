/* The power map and the engine-speed limits: the two-gear identification against the oracle's
 * fixture (driver/learn/tests/oracle_powermap.py), the extrapolation rules, the fallbacks and the
 * reorganisation of the grid after gear 1. */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace learn_powermap_test {

constexpr double kRpm = 0.104719755, kToRpm = 9.549296586;

std::map<std::string, double> readPowerMapOracle()
{
    std::map<std::string, double> out;
    std::ifstream f(std::string(KS_LEARN_DATA_DIR) + "/powermap_oracle.txt");
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream is(line);
        std::string k;
        double v;
        if (is >> k >> v)
            out[k] = v;
    }
    return out;
}

double power(double n)
{
    const double u = n / (4000 * kRpm);
    return 50e3 * u * (2 - u);
}

struct PowerMapT : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    tZORDrvLearn* B = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        B = &d->LearnBlk;
        for (int i = 0; i < ZORDrv_nPwrMap; ++i)
            B->PowerMap.nEng[i] = (float)(500.0 * (i + 1) * kRpm);
        B->CH_MinInd = 100;
        B->CH_MaxInd = 0;
        d->Learn.nEngineIdle = 800 * kRpm;
        d->Learn.nEngineMax = 6500 * kRpm;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    /* Gears 1 .. n with ratios and the same power curve on the grid points lo .. hi. */
    void twoGears()
    {
        d->DecShift.nFGears = 2;
        B->nGears = 2;
        d->Lod.iFGearW[1] = 2;
        d->Lod.iFGearW[2] = 1;
        B->CH_MinInd = 1;
        B->CH_MaxInd = 11;
        for (int g = 1; g <= 2; ++g)
            for (int k = 1; k <= 11; ++k)
                B->PowerMap.Pwr[g][k] = (float)power(B->PowerMap.nEng[k]);
        for (int g = 0; g < 2; ++g) {
            d->Lod.LearnSaveNEngMin[g] = 1000 * kRpm;
            d->Lod.LearnSaveNEngMax[g] = 6000 * kRpm;
        }
    }
    double nmin(int g) const { return d->Lod.LearnSaveNEngMin[g - 1] * kToRpm; }
    double nmax(int g) const { return d->Lod.LearnSaveNEngMax[g - 1] * kToRpm; }
    bool logged(int level, const std::string& prefix) const
    {
        for (const auto& l : log.lines())
            if (l.level == level && l.text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(PowerMapT, TwoGearLimitsMatchTheOracle)
{
    const auto o = readPowerMapOracle();
    ASSERT_EQ(o.count("nmax1_rpm"), 1u);
    ASSERT_EQ(o.count("nmin2_rpm"), 1u);
    EXPECT_NEAR(o.at("step_rpm"), 5000.0 / 55, 1e-3);
    twoGears();
    EXPECT_EQ(ZORDrv_LearnNEng(d), 0);
    EXPECT_NEAR(nmax(1), o.at("nmax1_rpm"), 0.05);
    EXPECT_NEAR(nmin(2), o.at("nmin2_rpm"), 0.05);
    /* the figures of the analysis: the first step past 4/3 x 4000 rpm, and half of 3500 rpm */
    EXPECT_NEAR(nmax(1), 5364, 1);
    EXPECT_NEAR(nmin(2), 1750, 1);
    EXPECT_NEAR(nmin(1), 800, 1e-3);
    EXPECT_NEAR(nmax(2), 6500, 1e-3);
    EXPECT_EQ(d->ErrState, 0);
    /* handed on to the parameters' table */
    EXPECT_DOUBLE_EQ(d->Learn.nEngine_MaxSpeedMax[1], d->Lod.LearnSaveNEngMax[0]);
    EXPECT_DOUBLE_EQ(d->Learn.nEngine_MaxSpeedMin[2], d->Lod.LearnSaveNEngMin[1]);
}

TEST_F(PowerMapT, StandardSetTakesTheLearnedLimitsWhenAsked)
{
    twoGears();
    d->NoLearnNEng_S = 1;
    d->Lod.LearnSaveNEngMin2[1] = 1111 * kRpm;
    d->Lod.LearnSaveNEngMax2[0] = 4444 * kRpm;
    EXPECT_EQ(ZORDrv_LearnNEng(d), 0);
    EXPECT_NEAR(d->Learn.nEngine_StandardMax[1] * kToRpm, 5364, 1);
    EXPECT_NEAR(d->Learn.nEngine_StandardMin[2] * kToRpm, 1750, 1);
    EXPECT_NEAR(nmax(1), 4444, 1e-3);   /* back to the windows of the initialisation */
    EXPECT_NEAR(nmin(2), 1111, 1e-3);
}

TEST_F(PowerMapT, NoCrossingKeeps95PercentWithCode100)
{
    twoGears();
    /* the next gear never gives more: gear 2 delivers a tenth */
    for (int k = 1; k <= 11; ++k)
        B->PowerMap.Pwr[2][k] *= 0.1f;
    EXPECT_EQ(ZORDrv_LearnNEng(d), 0);
    EXPECT_NEAR(nmax(1), 0.95 * 6000, 1e-3);
    bool msg = false;
    const std::string head = "High optimal max. engine rpm (";
    for (const auto& l : log.lines())
        if (l.level == 100 && l.text.rfind(head, 0) == 0) {
            msg = true;
            EXPECT_NEAR(std::stod(l.text.substr(head.size())), 5700, 1e-3);
            EXPECT_NE(l.text.find("rpm) in gear 1."), std::string::npos);
        }
    EXPECT_TRUE(msg);
    EXPECT_EQ(d->ErrState, 100);

    /* in a learning run the window is open (999999 rpm): the 95 % are of the highest engine speed
     * the full-throttle run reached in the gear */
    d->Lod.LearnSaveNEngMax[0] = 999999 * kRpm;
    d->Learn.nEngine_MaxSpeedMax[1] = 6968 * kRpm;
    EXPECT_EQ(ZORDrv_LearnNEng(d), 0);
    EXPECT_NEAR(nmax(1), 0.95 * 6968, 1e-3);
    EXPECT_NEAR(d->Learn.nEngine_MaxSpeedMax[1] * kToRpm, 0.95 * 6968, 1e-3);
}

TEST_F(PowerMapT, EmptyOrSinglePointRangeChangesNothing)
{
    twoGears();
    for (auto range : {std::pair{100, 0}, std::pair{4, 4}}) {
        B->CH_MinInd = range.first;
        B->CH_MaxInd = range.second;
        EXPECT_EQ(ZORDrv_LearnNEng(d), 1);
        EXPECT_NEAR(nmin(1), 1000, 1e-3);
        EXPECT_NEAR(nmax(1), 6000, 1e-3);
        EXPECT_NEAR(nmax(2), 6000, 1e-3);
    }
}

TEST_F(PowerMapT, OneGearTakesIdleAndMaximum)
{
    twoGears();
    B->nGears = 1;
    EXPECT_EQ(ZORDrv_LearnNEng(d), 0);
    EXPECT_NEAR(nmin(1), 800, 1e-3);
    EXPECT_NEAR(nmax(1), 6500, 1e-3);
}

TEST_F(PowerMapT, ExtrapolationBelowTheFirstPointAndBeyondTheMinimum)
{
    d->DecShift.nFGears = 3;
    B->nGears = 0;   /* the extrapolation alone */
    B->CH_MinInd = 2;
    B->CH_MaxInd = 13;
    auto& M = B->PowerMap;
    /* gear 1: recorded from point 5 on, rising to point 8, falling beyond */
    const float rec[] = {0, 0, 0, 10e3f, 20e3f, 30e3f, 40e3f, 35e3f, 30e3f, 25e3f, 20e3f, 18e3f};
    for (int k = 2; k <= 13; ++k)
        M.Pwr[1][k] = rec[k - 2];
    /* gear 2: its lowest value (5 kW, twice) in the upper three quarters */
    const float low[] = {9e3f, 12e3f, 15e3f, 5e3f, 20e3f, 5e3f, 22e3f, 23e3f, 24e3f, 25e3f, 26e3f, 27e3f};
    for (int k = 2; k <= 13; ++k)
        M.Pwr[2][k] = low[k - 2];
    /* gear 3 recorded nothing */
    EXPECT_EQ(ZORDrv_LearnNEng(d), 0);
    for (int k = 2; k < 5; ++k)
        EXPECT_FLOAT_EQ(M.Pwr[1][k], 10e3f * M.nEng[k] / M.nEng[5]) << k;
    /* the falling tail is the reference: from its lowest point (13) nothing is left to extrapolate */
    EXPECT_FLOAT_EQ(M.Pwr[1][13], 18e3f);
    EXPECT_FLOAT_EQ(M.Pwr[1][8], 40e3f);
    /* gear 2: the extrapolation starts at the higher of the two minima (point 7) */
    for (int k = 8; k <= 13; ++k)
        EXPECT_FLOAT_EQ(M.Pwr[2][k], 5e3f * M.nEng[7] / M.nEng[k]) << k;
    EXPECT_FLOAT_EQ(M.Pwr[2][6], 20e3f);
    for (int k = 2; k <= 13; ++k)
        EXPECT_EQ(M.Pwr[3][k], 0.0f) << k;
}

TEST_F(PowerMapT, ReorganisedGridAfterGear1)
{
    auto& M = B->PowerMap;
    /* gear 1 recorded on the coarse grid up to 4000 rpm (index 7), peak at 3000 rpm */
    B->CH_MinInd = 1;
    B->CH_MaxInd = 7;
    for (int k = 1; k <= 7; ++k)
        M.Pwr[1][k] = (float)(1000.0 * k);
    B->LearnGear = 1;
    d->Learn.Engine_nPwrMax[1] = 3000 * kRpm;
    d->nEng = 3500 * kRpm;
    ZORDrv_LearnPowerMap(d);
    const float step = (float)((3000 * kRpm + 100) / 50);
    EXPECT_FLOAT_EQ(M.nEng[0], step);
    EXPECT_FLOAT_EQ(M.nEng[99], 100.0f * step);
    EXPECT_EQ(B->CH_MinInd, 100);
    EXPECT_EQ(B->CH_MaxInd, 0);
    /* resampled linearly up to the highest speed reached (4000 rpm): 0 at the first coarse point
     * (500 rpm) and below it, 1 kW more per 500 rpm above */
    int last = -1;
    for (int j = 0; j < 100 && M.nEng[j] <= (float)(4000 * kRpm); ++j) {
        const double n = M.nEng[j] * kToRpm;
        EXPECT_NEAR(M.Pwr[1][j], std::max(0.0, (n / 500 - 1) * 1000), 0.5) << j;
        last = j;
    }
    EXPECT_GT(last, 20);
}

TEST_F(PowerMapT, ReorganisationNeedsTwoPoints)
{
    auto& M = B->PowerMap;
    B->CH_MinInd = 0;
    B->CH_MaxInd = 0;
    M.Pwr[1][0] = 7e3f;
    d->Learn.Engine_nPwrMax[1] = 3000 * kRpm;
    ZORDrv_LearnPowerMap(d);
    EXPECT_FLOAT_EQ(M.nEng[0], (float)(500 * kRpm));
    EXPECT_FLOAT_EQ(M.nEng[99], (float)(50000 * kRpm));
    EXPECT_EQ(M.Pwr[1][0], 7e3f);
    EXPECT_EQ(B->CH_MaxInd, 0);
}

} // namespace

#include "quantities/DVA.h"
#include "core/Core.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DVATest : public ::testing::Test {
protected:
    double v = 0;
    int32_t n = 0;
    double none = 0, priv = 0;

    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        TimeGlobal = 100;
        DDefDouble(nullptr, "Q.v", "m/s", &v, DVA_VC);
        DDefInt(nullptr, "Q.n", "", &n, DVA_VC);
        DDefDouble(nullptr, "Q.none", "", &none, DVA_None);
        DDefDouble(nullptr, "Q.priv", "", &priv, DVA_Private);
        double* ro = &none;
        DDefFlags(DDefDouble(nullptr, "Q.ro", "", ro, DVA_VC), DDICT_FLAG_RDONLY);
    }
    void TearDown() override
    {
        DVA_ReleaseAll();
        DDict_Cleanup();
        Log_Reset();
    }
    /* one cycle: the model writes its value, then the access point applies the jobs */
    void cycle(double model, double dt = 0.1)
    {
        v = model;
        DVA_ApplyAtPlace(DVA_VC);
        TimeGlobal += dt;
    }
};

TEST_F(DVATest, ModesOverTheModelValue)
{
    struct Case {
        int mode;
        double factor, value, expect;
    };
    const Case cases[] = {
        {DVAMode_Abs, 0, 5, 5},
        {DVAMode_Off, 0, 5, 7},
        {DVAMode_Fac, 3, 0, 6},
        {DVAMode_FacOff, 3, 5, 11},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteRequest_helper("Q.v", c.mode, -1, 0, c.factor, c.value, nullptr), 0);
        cycle(2);
        EXPECT_DOUBLE_EQ(v, c.expect) << "mode " << c.mode;
    }
    EXPECT_EQ(DVA_nJobs(), 1);   /* a new job replaces the quantity's old one */
}

TEST_F(DVATest, RampReachesItsValueAndStopsOnRelease)
{
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_AbsRamp, -1, 1.0, 0, 10, nullptr), 0);
    cycle(0);
    EXPECT_DOUBLE_EQ(v, 0);      /* the ramp starts at the model value */
    for (int i = 0; i < 5; i++)
        cycle(0);
    EXPECT_NEAR(v, 5, 1e-9);     /* half way after 0.5 s */
    for (int i = 0; i < 5; i++)
        cycle(0);
    EXPECT_NEAR(v, 10, 1e-9);
    cycle(0);
    EXPECT_NEAR(v, 10, 1e-9);    /* and stays there */
    ASSERT_EQ(DVA_ReleaseQuant("Q.v"), 0);
    cycle(0);
    EXPECT_DOUBLE_EQ(v, 0);      /* the model's value again */
    EXPECT_EQ(DVA_ReleaseQuant("Q.v"), -1);
}

TEST_F(DVATest, DurationEndsTheJob)
{
    ASSERT_EQ(WriteRequest_helper("Q.n", DVAMode_Abs, 0.25, 0, 0, 3.6, nullptr), 0);
    n = 0;
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_EQ(n, 4);   /* rounded into the int */
    TimeGlobal += 0.3;
    n = 0;
    DVA_ApplyAtPlace(DVA_VC);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DVA_nJobs(), 0);
}

TEST_F(DVATest, PlacesAndRefusals)
{
    EXPECT_EQ(WriteRequest_helper("Q.none", DVAMode_Abs, -1, 0, 0, 1, nullptr), 0);
    for (int p = 0; p < DVA_nPlaces; p++)
        DVA_ApplyAtPlace(p);
    EXPECT_DOUBLE_EQ(none, 0);   /* None is never written */

    ASSERT_EQ(WriteRequest_helper("Q.priv", DVAMode_Off, -1, 0, 0, 1.5, nullptr), 0);
    DVA_ApplyAtPlace(DVA_Private);
    EXPECT_DOUBLE_EQ(priv, 0);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(DDictFind("Q.priv"), 2), 3.5);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(DDictFind("Q.v"), 2), 2);   /* no job: unchanged */

    int n0 = Log_nError;
    EXPECT_EQ(WriteRequest_helper("Q.unknown", DVAMode_Abs, -1, 0, 0, 1, nullptr), -1);
    EXPECT_EQ(WriteRequest_helper("Q.ro", DVAMode_Abs, -1, 0, 0, 1, nullptr), -1);
    EXPECT_EQ(WriteRequest_helper("Q.v", 9, -1, 0, 0, 1, nullptr), -1);
    EXPECT_EQ(Log_nError - n0, 3);
    EXPECT_NE(std::string(Log_MemoryText()).find("DVA: Unknown quantity 'Q.unknown'"), std::string::npos);
}

TEST_F(DVATest, OneShotValueAndExpressionJobs)
{
    ASSERT_EQ(DVA_WriteQuantValue(DDictFind("Q.v"), 7), 0);
    cycle(1);
    EXPECT_DOUBLE_EQ(v, 7);
    cycle(1);
    EXPECT_DOUBLE_EQ(v, 1);   /* applied once */

    n = 4;
    ASSERT_EQ(WriteRequest_helper("Q.v", DVAMode_Abs, -1, 0, 0, 0, "Q.n * 2 + 0.5"), 0);
    cycle(0);
    EXPECT_DOUBLE_EQ(v, 8.5);
    int n0 = Log_nError;
    EXPECT_EQ(WriteRequest_helper("Q.v", DVAMode_Abs, -1, 0, 0, 0, "Q.n * * 2"), -1);
    EXPECT_GT(Log_nError - n0, 0);
}

} // namespace

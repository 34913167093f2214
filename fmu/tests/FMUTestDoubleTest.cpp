#include "fmu/testing/FMUTestDouble.h"

#include <gtest/gtest.h>

/* The double must take the place of the stand-ins: a catalogued entry is found and runs. */
TEST(FMUTestDouble, ReplacesTheStandInsAndRecordsWhatItSaw)
{
    fmu_double::Reset();
    EXPECT_EQ(FMU_Find(3, "Damper::A"), nullptr);
    fmu_double::AddEntry(3, "Damper::A", "Aux");
    tFMU_Descr* e = FMU_Find(3, "Damper::A");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FMU_Find(4, "Damper::A"), nullptr);
    EXPECT_STREQ(FMU_GetAuxModel(e), "Aux");

    tFMU_Inst* inst = FMU_New(e, "Damper", "SuspExtFrcs", nullptr, 0.001);
    ASSERT_NE(inst, nullptr);
    double x = 0;
    fmu_double::RefuseAddr("missing");
    EXPECT_EQ(FMU_SetAddr(inst, "x", &x), 0);
    EXPECT_EQ(FMU_SetAddr(inst, "missing", &x), -1);
    fmu_double::SetStep([](fmu_double::Instance& i, double, void*) {
        *static_cast<double*>(i.addr["x"]) += 1;
        return 0;
    });
    EXPECT_EQ(FMU_Calc(inst, 0.001, nullptr), 0);
    EXPECT_EQ(x, 1);
    fmu_double::FailSteps(true);
    EXPECT_NE(FMU_Calc(inst, 0.001, nullptr), 0);
    EXPECT_EQ(fmu_double::Last()->stepDt.size(), 2u);
    EXPECT_EQ(fmu_double::LiveCount(), 1);
    FMU_Delete(inst);
    EXPECT_EQ(fmu_double::LiveCount(), 0);
    fmu_double::Reset();
}

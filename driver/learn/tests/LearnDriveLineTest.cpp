/* The engine torque net of the drive line: the fit of the rotating inertia and the driving
 * resistance from full-throttle samples of several gears, and the torque and power maxima built
 * from it. The samples are those of a car that obeys M k = (m + J k^2) ax + F0 + F2 v^2 exactly. */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace learn_driveline_test {

constexpr double kRpm = 0.104719755;

/* A net torque curve with its peak at 4000 rpm: 150 Nm there, 100 Nm at 1000 and 7000 rpm. */
double torque(double n)
{
    const double u = (n - 4000 * kRpm) / (3000 * kRpm);
    return 150 - 50 * u * u;
}

struct Car {
    double J, F0, F2;
};

struct DriveLineT : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    const double m = 1300, r = 0.3, iDiff = 3.9;
    const std::vector<double> ratios{3.3, 2.0, 1.4, 1.05};
    void SetUp() override
    {
        d = ZORDrv_New();
        d->Vehicle.Mass = m;
        d->Lod.rWheelW = r;
        d->Lod.iDiffW = iDiff;
        for (size_t g = 0; g < ratios.size(); ++g)
            d->Lod.iFGearW[g + 1] = ratios[g];
        d->LearnBlk.nGears = (int)ratios.size();
        ZORDrv_LearnDriveReset(d);
    }
    void TearDown() override { ZORDrv_Finish(d); }
    double k(int g) const { return ratios[g - 1] * iDiff / r; }
    /* full throttle in gear g from n0 to n1, one sample every 0.5 rad/s of engine speed */
    void runGear(const Car& c, int g, double n0, double n1)
    {
        for (double n = n0; n < n1; n += 0.5) {
            const double v = n / k(g);
            d->nEng = n;
            d->vx_l = v;
            d->ax_l = (torque(n) * k(g) - c.F0 - c.F2 * v * v) / (m + c.J * k(g) * k(g));
            ZORDrv_LearnDriveSample(d, g);
        }
    }
};

TEST_F(DriveLineT, LearnsInertiaAndResistanceAndTheNetTorqueOfEveryGear)
{
    const Car cars[] = {
        {0.16, 130, 0.40},   /* a compact car */
        {0.30, 0, 0.25},     /* no rolling resistance */
        {0, 200, 0},         /* nothing rotates, no air */
    };
    for (const Car& c : cars) {
        SCOPED_TRACE(c.J);
        ZORDrv_LearnDriveReset(d);
        for (int g = 1; g <= 4; ++g)
            runGear(c, g, 1500 * kRpm, 7000 * kRpm);
        ASSERT_EQ(ZORDrv_LearnDriveFit(d), 1);
        const auto& B = d->LearnBlk;
        EXPECT_NEAR(B.DriveJ, c.J, 2e-3);
        EXPECT_NEAR(B.DriveF0, c.F0, 2);
        EXPECT_NEAR(B.DriveF2, c.F2, 5e-3);
        for (int g = 1; g <= 4; ++g) {
            /* the peak of the curve, to the cell width of 10 rad/s */
            EXPECT_NEAR(d->Learn.Engine_TrqMax[g], 150, 0.5) << g;
            EXPECT_NEAR(d->Learn.Engine_nTrqMax[g], 4000 * kRpm, 10) << g;
            const double nP = d->Learn.Engine_nPwrMax[g];
            EXPECT_NEAR(d->Learn.Engine_PwrMax[g], torque(nP) * nP, 0.005 * torque(nP) * nP) << g;
        }
    }
}

TEST_F(DriveLineT, WithoutTwoGearsAtOneEngineSpeedTheRecordedMaximaStay)
{
    const Car c{0.16, 130, 0.4};
    d->Learn.Engine_TrqMax[1] = d->Learn.Engine_TrqMax[2] = 111;
    /* gear 1 below 2900 rpm, gear 2 above 3100: no cell in common */
    runGear(c, 1, 1500 * kRpm, 2900 * kRpm);
    runGear(c, 2, 3100 * kRpm, 6000 * kRpm);
    EXPECT_EQ(ZORDrv_LearnDriveFit(d), 0);
    EXPECT_EQ(d->Learn.Engine_TrqMax[1], 111);
    EXPECT_EQ(d->Learn.Engine_TrqMax[2], 111);
    /* a single gear of the vehicle: nothing to compare */
    ZORDrv_LearnDriveReset(d);
    runGear(c, 1, 1500 * kRpm, 7000 * kRpm);
    d->LearnBlk.nGears = 1;
    EXPECT_EQ(ZORDrv_LearnDriveFit(d), 0);
    EXPECT_EQ(d->Learn.Engine_TrqMax[1], 111);
}

TEST_F(DriveLineT, NoUnknownComesOutNegativeAndSamplesBeyondTheCellsAreDropped)
{
    /* a car pushed by a tail wind at low speed looks like one with a negative rolling
     * resistance: the fit holds it at 0 and takes the rest as well as it can */
    const Car c{0.16, -150, 0.4};
    for (int g = 1; g <= 4; ++g)
        runGear(c, g, 1500 * kRpm, 7000 * kRpm);
    ASSERT_EQ(ZORDrv_LearnDriveFit(d), 1);
    const auto& B = d->LearnBlk;
    EXPECT_GE(B.DriveJ, 0);
    EXPECT_EQ(B.DriveF0, 0);
    EXPECT_GE(B.DriveF2, 0);
    /* an engine speed past the last cell, or not a number, counts nowhere */
    ZORDrv_LearnDriveReset(d);
    d->nEng = 10.0 * (int)ZORDrv_nDriveCell + 1;
    ZORDrv_LearnDriveSample(d, 1);
    d->nEng = std::nan("");
    ZORDrv_LearnDriveSample(d, 1);
    d->nEng = 300;
    ZORDrv_LearnDriveSample(d, 0);
    ZORDrv_LearnDriveSample(d, ZORDrv_nPwrGear);
    int total = 0;
    for (const auto& row : B.DriveCells.n)
        for (int n : row)
            total += n;
    EXPECT_EQ(total, 0);
}

} // namespace learn_driveline_test

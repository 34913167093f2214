// The demo car on its multibody axles in dynamic mode, as the program runs them: each car stands
// on its wheels with its body as high as DemoCar's (its springs carry it at the axle's design
// position) and brakes like the demo car on its linear kinematics.
#include "app/tests/DemoSuspRun.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace mbs_axle_demo {

using kstest::Erg;

/* A car of the demo on a multibody axle: its standing and its braking test run and one of the
 * axle's own quantities, which the braking run stores (no braking run: the McPherson and
 * twist-beam cars brake in their own tests, DemoMcPhersonTest and DemoTwistBeamTest). */
struct Axle {
    const char* stand;
    const char* brake;
    const char* quantity;
};
const Axle Axles[] = {
    {"DemoRunDoubleWishbone", "BrakeStopDoubleWishbone", "DoubleWishbone.SuspF.WCL.tz"},
    {"DemoRunDoubleWishboneExt", "BrakeStopDoubleWishboneExt", "DoubleWishbone.SuspF.Subfrm.tz"},
    {"DemoRunFourLink", "BrakeStopFourLink", "FourLink.SuspR.WCL.tz"},
    {"DemoRunFourLinkExt", "BrakeStopFourLinkExt", "FourLink.SuspR.WCL.tz"},
    {"DemoRunMcPherson", nullptr, nullptr},
    {"DemoRunMcPhersonExt", nullptr, nullptr},
    {"DemoRunTwistBeam", nullptr, nullptr},
    {"DemoRunTwistBeamExt", nullptr, nullptr},
};

class DemoMultibodyAxle : public kstest::DemoSuspRun {
protected:
    DemoMultibodyAxle() : DemoSuspRun("ks_mbsaxle_") {}
};

using kstest::brakingDecel;

TEST_F(DemoMultibodyAxle, StandOnTheirWheelsAsHighAsTheDemoCar)
{
    const Erg ref = run("DemoRun", 10);
    ASSERT_GT(ref.n, 9000u);
    const double height = ref["Car.Fr1.tz"][ref.n - 1];
    const char* loads[] = {"Car.FzFL", "Car.FzFR", "Car.FzRL", "Car.FzRR"};
    for (const Axle& a : Axles) {
        SCOPED_TRACE(a.stand);
        const Erg e = run(a.stand, 10);
        ASSERT_NO_FATAL_FAILURE(expectStands(e));
        const size_t last = e.n - 1;
        /* the springs carry the body at the axles' design position: as high as DemoCar (the
         * cars rest within 0.15 mm of it) on DemoCar's corner loads (within 0.5 N) */
        EXPECT_NEAR(e["Car.Fr1.tz"][last], height, 0.3e-3);
        for (const char* q : loads)
            EXPECT_NEAR(e[q][last], ref[q][ref.n - 1], 3.0) << q;
    }
}

TEST_F(DemoMultibodyAxle, BrakeLikeTheLinearAxleAndStand)
{
    const Erg ref = run("BrakeStop", -1);
    ASSERT_GT(ref.n, 5000u);
    /* the README's figures: BrakeStop's mean 3.47 m/s^2, each axle's within 0.1 % of it */
    EXPECT_NEAR(brakingDecel(ref), 3.47, 0.005);
    for (const Axle& a : Axles) {
        if (a.brake == nullptr)
            continue;
        SCOPED_TRACE(a.brake);
        const Erg e = run(a.brake, -1);
        ASSERT_NO_FATAL_FAILURE(expectBrakesLike(e, ref, 0.001));
        EXPECT_EQ(e.ch.count(a.quantity), 1u);
    }
}

} // namespace mbs_axle_demo

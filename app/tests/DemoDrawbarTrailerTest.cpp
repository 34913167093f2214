// The demo car towing the demo drawbar trailer as the program runs it: standing (DemoRunDrawbar)
// and braking from 72 km/h with the trailer unbraked (BrakeStopDrawbar). The expected figures come
// from the data sets by hand (masses and their lever arms, the car's braking force, the tires'
// rolling resistance and radii, the car's drag, the hitch stiffness), not from the program.
#include "app/tests/DemoTowing.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

/* Named, not anonymous: the test files are compiled a few at a time as one unit. */
namespace demodrawbar {

using kstest::Erg;

using kstest::G;
constexpr double Deg = 0.017453292519943295;
/* DemoDrawbar: body 600, dolly 60, drawbar 20, four carriers and wheels of 35 kg */
constexpr double TrailerMass = 820.0;
/* DemoCar's static wheel loads: the body (1130 kg at x 1.699 m, 61.5 % of it on the front axle
 * at x 2.7 m, the rear at 0.1 m) and a corner's unsprung 42.5 kg */
constexpr double CarFzFront = 3824.0, CarFzRear = 2549.8;
/* The trailer's four wheels of 1 kg m^2 at their rolling radii: 42.05 kg. */
const kstest::TowBraking Braking{TrailerMass, 42.05};
using kstest::sum4;

class DemoDrawbarTrailer : public kstest::DemoTowingTest {
protected:
    DemoDrawbarTrailer() : DemoTowingTest("ks_demodrawbar_") {}
};

/* Standing: the body's weight is shared evenly by the pivot (x -1.5) and the rear axle (x -4.5)
 * about its centre of mass at x -3.0; the dolly, the drawbar resting on its hinge and the front
 * wheels load the dolly axle, so the hitch carries next to nothing and the car its own weight:
 * dolly axle (300 + 60 + 20 + 70) kg, rear axle (300 + 70) kg. */
TEST_F(DemoDrawbarTrailer, AtRestTheDollyAndTheRearAxleCarryTheTrailer)
{
    Erg e;
    ASSERT_NO_FATAL_FAILURE(standing("DemoRunDrawbar", "\tTr.Hitch.Frc2Tr.z Tr.Fr1.vz Tr.FzFL Tr.FzFR Tr.FzRL Tr.FzRR\n", e));
    const double dolly = 450.0 * G, rear = 370.0 * G;
    for (size_t i = 0; i < e.n; i++) {
        SCOPED_TRACE(e["Time"][i]);
        ASSERT_NEAR(sum4(e, "Tr.Fz", i) + e["Tr.Hitch.Frc2Tr.z"][i], TrailerMass * G, 0.01 * TrailerMass * G);
        ASSERT_NEAR(e["Tr.FzFL"][i] + e["Tr.FzFR"][i], dolly, 0.01 * dolly);
        ASSERT_NEAR(e["Tr.FzRL"][i] + e["Tr.FzRR"][i], rear, 0.01 * rear);
        for (const char* w : kstest::TowWheels) {
            const bool front = w[0] == 'F';
            ASSERT_NEAR(e[std::string("Tr.Fz") + w][i], (front ? dolly : rear) / 2, 0.01 * (front ? dolly : rear) / 2) << w;
            const double car = front ? CarFzFront : CarFzRear;
            ASSERT_NEAR(e[std::string("Car.Fz") + w][i], car, 0.01 * car) << w;
        }
        ASSERT_LT(std::fabs(e["Tr.Hitch.Frc2Tr.z"][i]), 20.0);
        if (e["Time"][i] <= 1.5) {
            ASSERT_LT(std::fabs(e["Tr.Fr1.vz"][i]), 1e-3);
        }
    }
    /* The figures the demo's README quotes, to 2 N: the drawbar's 20 kg on its hinge 0.6 m
     * ahead of the dolly axle load the dolly axle, a little of it reaches the hitch. */
    const size_t last = e.n - 1;
    EXPECT_NEAR(e["Tr.FzFL"][last] + e["Tr.FzFR"][last], 4436.0, 2.0);
    EXPECT_NEAR(e["Tr.FzRL"][last] + e["Tr.FzRR"][last], 3594.0, 2.0);
}

/* Braking with 30 % pedal: the unbraked trailer pushes the car through the drawbar. The car's
 * braking force, all tires' rolling resistance and the car's drag decelerate car, trailer and
 * all wheel inertias; the trailer's share of that, less its tires' rolling resistance, is the
 * push. The dolly stays straight behind the car. */
TEST_F(DemoDrawbarTrailer, BrakingTheUnbrakedTrailerPushes)
{
    Erg e;
    size_t pedal = 0;
    ASSERT_NO_FATAL_FAILURE(braking("BrakeStopDrawbar", "\tTr.Pvt.rz\n", e, pedal));
    const size_t end = e.n - 1;
    /* from 19.83 m/s at the pedal step at the mean 2.15 m/s^2, and the pressure's rise */
    EXPECT_NEAR(e["Time"][end] - e["Time"][pedal], 9.3, 0.45);
    EXPECT_NEAR(e["Car.Distance"][end] - e["Car.Distance"][pedal], 92.0, 4.5);
    EXPECT_LT(std::fabs(e["Car.vx"][end]), 0.01);

    /* The dolly stays straight, the trailer in line and with the car: the hitch points part by
     * no more than the push over the hitch's stiffness (1.79 kN / 1.4964e6 N/m = 1.2 mm). The
     * speeds are those of the two frames' origins: while the car pitches into the brake (to
     * 0.02 rad within 0.6 s of the pedal step) its origin's speed runs up to 0.12 m/s off the
     * trailer's; once the pitching died out they agree within 0.05 m/s. */
    for (size_t i = 0; i < e.n; i++) {
        SCOPED_TRACE(e["Time"][i]);
        ASSERT_LT(std::fabs(e["Tr.Yaw"][i]), 0.2 * Deg);
        ASSERT_LT(std::fabs(e["Tr.Pvt.rz"][i]), 0.5 * Deg);
        ASSERT_LT(std::fabs(e["Tr.Hitch.dt_0.x"][i]), 3e-3);
        ASSERT_NEAR(e["Tr.v"][i], e["Car.vx"][i], e["Time"][i] > 2.0 ? 0.05 : 0.15);
    }
    int n = 0;
    double axMin = 1e9, axMax = 0;
    /* from the full pedal until the tires' stand-still range near rest */
    for (size_t i = e.at(1.5); i < e.n && e["Car.vx"][i] > 3.0; i++, n++) {
        SCOPED_TRACE(e["Time"][i]);
        const double hitch = e["Tr.Hitch.Frc2Tr.x"][i];
        const double v = e["Car.vx"][i], fzCar = sum4(e, "Car.Fz", i), fzTrailer = sum4(e, "Tr.Fz", i);
        const double ax = Braking.ax(fzCar, fzTrailer, v);
        const double push = Braking.push(ax, fzTrailer);
        /* the deceleration, the hitch force and the trailer's momentum once the pitching after
         * the pedal step (at 1 s) died out */
        if (e["Time"][i] > 2.6) {
            axMin = std::min(axMin, ax);
            axMax = std::max(axMax, ax);
            ASSERT_NEAR(-e["Car.ax"][i], ax, 0.03 * ax);
            ASSERT_NEAR(hitch, -push, 0.05 * push);
            ASSERT_NEAR(TrailerMass * e["Tr.Fr1.ax"][i] - sum4(e, "Tr.Fx", i), hitch, 0.02 * std::fabs(hitch));
        }
    }
    ASSERT_GT(n, 1000);
    /* 2.18 m/s^2 at 16 m/s, 2.13 at 3 m/s (the drag falls off); the push 1.79 to 1.75 kN */
    EXPECT_NEAR(axMax, 2.179, 0.005);
    EXPECT_NEAR(axMin, 2.132, 0.005);
}

} // namespace demodrawbar

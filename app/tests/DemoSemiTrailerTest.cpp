// The demo car towing the demo semi-trailer as the program runs it: standing (DemoRunSemi) and
// braking from 72 km/h with the trailer unbraked (BrakeStopSemi), and the unknowns of the common
// start equilibrium behind a one-axle variant of the trailer. The expected figures come from the
// data sets by hand (masses, the car's braking force, the tires' rolling resistance and radii, the
// car's drag, the hitch stiffness), not from the program.
#include "app/tests/DemoTowing.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::Erg;
using kstest::readFile;

using kstest::G;
constexpr double CarMass = kstest::TowCarMass, TrailerMass = 640.0;   /* DemoTrailer with its wheels */
/* The trailer's four wheels of 1 kg m^2 at their rolling radii: 41.88 kg. */
const kstest::TowBraking Braking{TrailerMass, 41.88};
using kstest::sum4;

class DemoSemiTrailer : public kstest::DemoTowingTest {
protected:
    DemoSemiTrailer() : DemoTowingTest("ks_demosemi_") {}
};

/* Standing: the trailer's tongue load presses down on the car's hitch, the car's and the
 * trailer's wheels carry their own weights plus and minus it from the first cycle, and neither
 * body moves. */
TEST_F(DemoSemiTrailer, AtRestTheTongueLoadSharesTheWeights)
{
    Erg e;
    ASSERT_NO_FATAL_FAILURE(standing("DemoRunSemi", "\tTr.Hitch.Frc2Tr.z Tr.Hitch.dt_0.z Tr.Fr1.vz Tr.FzFL Tr.FzFR Tr.FzRL Tr.FzRR\n", e));
    for (size_t i = 0; i < e.n; i++) {
        SCOPED_TRACE(e["Time"][i]);
        const double tongue = e["Tr.Hitch.Frc2Tr.z"][i];
        ASSERT_GT(tongue, 0.0);
        ASSERT_NEAR(sum4(e, "Tr.Fz", i) + tongue, TrailerMass * G, 0.005 * TrailerMass * G);
        ASSERT_NEAR(sum4(e, "Car.Fz", i) - tongue, CarMass * G, 0.005 * CarMass * G);
        ASSERT_LT(std::fabs(e["Tr.Hitch.dt_0.z"][i]), 1e-3);
        /* Under the tongue load (its 360 N on the rear axle) the car's rear suspensions compress
         * by 10 mm and the wheels camber with them; from the start's equilibrium there, car and
         * trailer still settle by 0.2 mm, at up to 0.86 and 0.98 mm/s 0.15 s after the start
         * (without the camber gain within 5 um/s). */
        ASSERT_LT(std::fabs(e["Car.Fr1.tz"][i] - e["Car.Fr1.tz"][0]), 0.3e-3);
        if (e["Time"][i] <= 1.5) {
            ASSERT_LT(std::fabs(e["Car.Fr1.vz"][i]), 1e-3);
            ASSERT_LT(std::fabs(e["Tr.Fr1.vz"][i]), 1e-3);
        }
    }
}

/* Braking with 30 % pedal: the unbraked trailer pushes the car through the hitch. The car's
 * braking force, all tires' rolling resistance and the car's drag decelerate car, trailer and
 * all wheel inertias; the trailer's share of that, less its tires' rolling resistance, is the
 * push. */
TEST_F(DemoSemiTrailer, BrakingTheUnbrakedTrailerPushes)
{
    Erg e;
    size_t pedal = 0;
    ASSERT_NO_FATAL_FAILURE(braking("BrakeStopSemi", "\tTr.Con.ax\n", e, pedal));
    const size_t end = e.n - 1;
    /* from 19.83 m/s at the pedal step at the mean 2.34 m/s^2, and the pressure's rise */
    EXPECT_NEAR(e["Time"][end] - e["Time"][pedal], 8.56, 0.4);
    EXPECT_NEAR(e["Car.Distance"][end] - e["Car.Distance"][pedal], 84.8, 4.0);
    EXPECT_LT(std::fabs(e["Car.vx"][end]), 0.01);
    /* the trailer's speed along its axis; its body still pitches back when the car stands */
    EXPECT_LT(std::fabs(e["Tr.Fr1.vx"][end]), 0.01);

    for (size_t i = 0; i < e.n; i++) {
        SCOPED_TRACE(e["Time"][i]);
        ASSERT_NEAR(e["Tr.v"][i], e["Car.vx"][i], 0.05);
        ASSERT_LT(std::fabs(e["Tr.Yaw"][i]), 0.2 * 0.017453292519943295);
        ASSERT_LT(std::fabs(e["Tr.Hitch.dt_0.x"][i]), 3e-3);
    }
    double dtx = 0.0, pushSum = 0.0, axMin = 1e9, axMax = 0.0;
    int n = 0;
    /* from the full pedal until the tires' stand-still range near rest */
    for (size_t i = e.at(1.5); i < e.n && e["Car.vx"][i] > 3.0; i++, n++) {
        SCOPED_TRACE(e["Time"][i]);
        const double fzTrailer = sum4(e, "Tr.Fz", i), fzCar = sum4(e, "Car.Fz", i), v = e["Car.vx"][i];
        const double ax = Braking.ax(fzCar, fzTrailer, v);
        axMin = std::min(axMin, ax);
        axMax = std::max(axMax, ax);
        ASSERT_NEAR(-e["Car.ax"][i], ax, 0.03 * ax);
        const double hitch = e["Tr.Hitch.Frc2Tr.x"][i];
        const double push = Braking.push(ax, fzTrailer);
        ASSERT_NEAR(hitch, -push, 0.05 * push);
        pushSum += push;
        /* the trailer's momentum: its centre of mass, moved by the hitch and its tires; the Fr1
         * origin at the hitch follows it once the trailer's pitching after the pedal step died out */
        const double fx = sum4(e, "Tr.Fx", i);
        ASSERT_NEAR(TrailerMass * e["Tr.Con.ax"][i] - fx, hitch, 0.02 * std::fabs(hitch));
        if (e["Time"][i] > 2.6) {
            ASSERT_NEAR(TrailerMass * e["Tr.Fr1.ax"][i] - fx, hitch, 0.02 * std::fabs(hitch));
        }
        dtx += e["Tr.Hitch.dt_0.x"][i];
    }
    ASSERT_GT(n, 1000);
    /* 2.38 m/s^2 at 18.7 m/s, 2.31 at 3 m/s (the drag falls off); the push 1.56 to 1.52 kN */
    EXPECT_NEAR(axMax, 2.380, 0.01);
    EXPECT_NEAR(axMin, 2.312, 0.01);
    /* the hitch spring's deflection under the mean push (1.53 kN), c0 = 1.26052e6 N/m */
    EXPECT_NEAR(dtx / n, -pushSum / n / 1.26052e6, 0.1e-3);
}

/* The iteration lines of the common equilibrium list every unknown; counted at each solve's
 * first line: behind the two-axle car without mounted bodies, a one-axle semi-trailer gives the
 * car 7, the trailer 7, both together 14 (two passes) and the wheels 6. */
TEST_F(DemoSemiTrailer, UnknownsOfTheCommonEquilibrium)
{
    {
        std::string tr = readFile(proj / "Data/Trailer/DemoTrailer");
        tr = std::regex_replace(tr, std::regex("\nVehicleModel = Semi_2Axle\n"), "\nVehicleModel = Semi_1Axle\n");
        std::ofstream(proj / "Data/Trailer/DemoTrailer1") << tr;
        std::string run = readFile(proj / "Data/TestRun/DemoRunSemi");
        run = std::regex_replace(run, std::regex("\nTrailer = DemoTrailer\n"), "\nTrailer = DemoTrailer1\nLog.Verbose = 4\n");
        std::ofstream(proj / "Data/TestRun/SemiOneAxle") << run;
    }
    kstest::runToErg(root, proj, out, "SemiOneAxle", 0.005, {"-noyux"});
    const std::string log = kstest::firstLog(proj);
    std::vector<int> counts;
    std::istringstream in(log);
    std::string line;
    const std::regex re(R"(^\s*1: x:((?: +[-+0-9.e]+)+)   f:(?: +[-+0-9.e]+)+\s*$)");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, re)) {
            std::istringstream xs(m[1]);
            int k = 0;
            for (double v; xs >> v;)
                k++;
            counts.push_back(k);
        }
    EXPECT_EQ(counts, (std::vector<int>{7, 7, 14, 14, 6})) << log.substr(0, 20000);
}

} // namespace

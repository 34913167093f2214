/* The demo car towing an unbraked trailer, as the trailer tests work out their figures by hand
 * from the data sets: the braking with 30 % pedal (30 bar), DemoCar's 20 and 3 N m/bar a front
 * and rear wheel at the Magic Formula tire's rolling radius under the static loads (0.30728 m
 * front, 0.30802 m rear), 4489.6 N; the rolling resistance, 0.0103 of the wheel load (the
 * tire's 0.01 times its unloaded over its rolling radius); the drag of cw A 0.66 m^2 in air of
 * 1.205 kg/m^3; the car's wheel inertias at their rolling radii (0.85 kg m^2 and, on the rear
 * wheels, the neutral drive line's 0.466 kg m^2 each), 45.75 kg. And the tests' standing and
 * braking runs with their common checks. */
#ifndef KS_APP_TESTS_DEMOTOWING_H
#define KS_APP_TESTS_DEMOTOWING_H

#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace kstest {

constexpr double TowBrakeForce = 4489.6, TowRollRes = 0.0103, TowDragArea = 0.5 * 1.205 * 0.66;
constexpr double TowCarMass = 1300.0, TowCarWheelMass = 45.75;   /* DemoCar(Tow) */

constexpr const char* TowWheels[4] = {"FL", "FR", "RL", "RR"};

/* The sum of the four quantities head + FL, FR, RL, RR at record i. */
inline double sum4(const Erg& e, const std::string& head, size_t i)
{
    double s = 0.0;
    for (const char* w : TowWheels)
        s += e[head + w][i];
    return s;
}

/* Braking with the trailer of mass trailerMass (its wheel inertias as trailerWheelMass): the
 * car's braking force, all tires' rolling resistance and the car's drag decelerate car, trailer
 * and all wheel inertias (ax, at the car's and the trailer's wheel loads and the speed v); the
 * trailer's share of that, less its tires' rolling resistance, is its push on the hitch. */
struct TowBraking {
    double trailerMass, trailerWheelMass;
    double ax(double fzCar, double fzTrailer, double v) const
    {
        return (TowBrakeForce + TowRollRes * (fzCar + fzTrailer) + TowDragArea * v * v)
               / (TowCarMass + trailerMass + TowCarWheelMass + trailerWheelMass);
    }
    double push(double ax, double fzTrailer) const
    {
        return (trailerMass + trailerWheelMass) * ax - TowRollRes * fzTrailer;
    }
};

/* The towing demo runs with quantities added to their stores, on the test's own copy of the
 * project. */
class DemoTowingTest : public DemoProjectTest {
protected:
    using DemoProjectTest::DemoProjectTest;
    /* The standing run tr for 10 s: its records e, a log without errors and without warnings
     * of the start's calculation. */
    void standing(const char* tr, const char* quants, Erg& e)
    {
        append(tr, quants);
        e = runToErg(root, proj, out, tr, 10, {"-noyux"});
        ASSERT_GT(e.n, 9000u);
        const std::string log = firstLog(proj);
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_EQ(log.find("WARNING\t\tCalculating"), std::string::npos) << log;
    }
    /* The braking run tr for 15 s from 72 km/h, finished without errors: its records e and the
     * record of the pedal step. */
    void braking(const char* tr, const char* quants, Erg& e, size_t& pedal)
    {
        append(tr, quants);
        e = runToErg(root, proj, out, tr, 15, {"-noyux"});
        ASSERT_GT(e.n, 1000u);
        const std::string log = firstLog(proj);
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find("SIM_END\t\tTest run '" + std::string(tr) + "' finished"), std::string::npos) << log;
        EXPECT_NEAR(e["Car.vx"][0], 20.0, 1e-4);
        EXPECT_NEAR(e["Tr.v"][0], 20.0, 1e-3);
        pedal = 0;
        while (pedal < e.n && e["VC.Brake"][pedal] <= 0.0)
            pedal++;
        ASSERT_LT(pedal, e.n);
    }
};

} // namespace kstest

#endif

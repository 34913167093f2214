// Every multibody demo car in SteadyTurn's circle (72 km/h, the steering wheel at 8.25 deg) and
// in BrakeStop's stop, against DemoCar on its linear axles: each corners steadily, rolls about
// as DemoCar, loads its outer wheels and lifts none, and brakes straight and steadily. The
// twist-beam axles carry the rear share of the roll moment that their data give them (the static
// oracle app/tests/twistbeam_roll_oracle.py, fixture app/tests/data/twistbeam_roll_oracle.txt).
#include "app/tests/DemoOracle.h"
#include "app/tests/ErgFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace mbs_turn_demo {

using kstest::Erg;

/* A multibody car: its steady-turn and its braking run, and the steady lateral acceleration
 * (m/s^2) and roll (deg) examples/demo/README.md quotes of its turn (0: none quoted). */
struct Kind {
    const char* turn;
    const char* brake;
    double ay, rollDeg;
};
const Kind Kinds[] = {
    {"SteadyTurnMcPherson", "BrakeStopMcPherson", 0.94, 0.43},
    {"SteadyTurnMcPhersonExt", "BrakeStopMcPhersonExt", 0.94, 0.43},
    {"SteadyTurnDoubleWishbone", "BrakeStopDoubleWishbone", 0.83, 0.39},
    {"SteadyTurnDoubleWishboneExt", "BrakeStopDoubleWishboneExt", 0.84, 0.40},
    {"SteadyTurnFourLink", "BrakeStopFourLink", 0.87, 0.42},
    {"SteadyTurnFourLinkExt", "BrakeStopFourLinkExt", 0.87, 0.42},
    {"SteadyTurnTwistBeam", "BrakeStopTwistBeam", 1.06, 0.51},
    {"SteadyTurnTwistBeamExt", "BrakeStopTwistBeamExt", 0, 0},
};
constexpr double RefAy = 0.89, RefRollDeg = 0.43, Rad2Deg = 180 / M_PI;

class DemoMultibodyTurn : public kstest::DemoCopyTest {
protected:
    DemoMultibodyTurn() : DemoCopyTest("ks_mbsturn_") {}
    Erg run(const std::string& tr, const std::vector<std::string>& extra = {})
    {
        /* with "+" the program writes its end file END */
        std::vector<std::string> args = {"-noyux"};
        args.insert(args.end(), extra.begin(), extra.end());
        return kstest::runToErg(root, proj, out, "+" + tr, -1, args);
    }
    void expectCleanEnd()
    {
        const std::string end = kstest::readFile(root / "END"), log = kstest::firstLog(proj);
        EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos) << end;
        EXPECT_NE(end.find("nErrors = 0"), std::string::npos) << end;
        EXPECT_EQ(log.find("Model instability"), std::string::npos);
    }
    /* SteadyTurn on DemoCar, with the quantities the comparison needs */
    Erg reference()
    {
        return run("SteadyTurn", {"-kv", "DStore.Quantities=Car.ay Car.YawRate Car.Roll Car.Fz*"});
    }
};

/* Mean and standard deviation of a quantity from t0 to the end, or to the record before i1. */
struct Stat {
    double mean, sd;
};
Stat stat(const Erg& e, const std::string& q, size_t i0, size_t i1)
{
    const auto& v = e[q];
    i1 = std::min(i1, v.size());
    if (i1 <= i0)
        return {NAN, NAN};
    const double m = std::accumulate(v.begin() + i0, v.begin() + i1, 0.0) / double(i1 - i0);
    double s = 0;
    for (size_t i = i0; i < i1; i++)
        s += (v[i] - m) * (v[i] - m);
    return {m, std::sqrt(s / double(i1 - i0))};
}
Stat steady(const Erg& e, const std::string& q) { return stat(e, q, e.at(e["Time"].back() - 2.0), e.n); }

/* The rear axle's share of the lateral load transfer over the last 2 s. */
double rearShare(const Erg& e)
{
    const double r = steady(e, "Car.FzRR").mean - steady(e, "Car.FzRL").mean;
    const double f = steady(e, "Car.FzFR").mean - steady(e, "Car.FzFL").mean;
    return r / (r + f);
}

/* Over the last 2 s of the 8 s circle (the speed falls by 0.3 m/s over them, no driver holds it)
 * the yaw rate and the lateral acceleration are steady within 2 % (DemoCar: 0.3 and 0.95 %); the
 * body rolls within 25 % of DemoCar's roll, towards the outer (right) wheels, which carry more
 * than the inner ones on both axles; no wheel comes near lifting over the whole run. */
TEST_F(DemoMultibodyTurn, EveryKindCornersSteadilyAndRollsAsTheDemoCar)
{
    const Erg ref = reference();
    ASSERT_GT(ref.n, 7000u);
    const double roll0 = steady(ref, "Car.Roll").mean;
    ASSERT_GT(roll0, 0.005);
    /* the quoted figures, to their rounding */
    EXPECT_NEAR(steady(ref, "Car.ay").mean, RefAy, 0.006);
    EXPECT_NEAR(roll0 * Rad2Deg, RefRollDeg, 0.006);
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.turn);
        const Erg e = run(k.turn);
        ASSERT_GT(e.n, 7000u);
        expectCleanEnd();
        for (const char* q : {"Car.YawRate", "Car.ay"}) {
            const Stat s = steady(e, q);
            EXPECT_GT(s.mean, 0.0) << q;
            EXPECT_LT(s.sd, 0.02 * std::fabs(s.mean)) << q;
        }
        EXPECT_NEAR(steady(e, "Car.Roll").mean / roll0, 1.0, 0.25);
        if (k.ay > 0) {
            EXPECT_NEAR(steady(e, "Car.ay").mean, k.ay, 0.006);
            EXPECT_NEAR(steady(e, "Car.Roll").mean * Rad2Deg, k.rollDeg, 0.006);
        }
        EXPECT_GT(steady(e, "Car.FzFR").mean, steady(e, "Car.FzFL").mean + 100);
        EXPECT_GT(steady(e, "Car.FzRR").mean, steady(e, "Car.FzRL").mean + 100);
        for (const char* w : {"Car.FzFL", "Car.FzFR", "Car.FzRL", "Car.FzRR"})
            EXPECT_GT(*std::min_element(e[w].begin() + e.at(0.01), e[w].end()), 1000.0) << w;
    }
}

/* The twist beam's roll stiffness reaches the car: with its beam twisted 6800 N m/rad a joint the
 * static oracle gives the rear axle DemoCar's roll stiffness (springs and bar), so in the circle
 * it carries DemoCar's share of the load transfer (within 0.02; on the springs alone it carries
 * 0.31, and so it did while the beam's twist was missing from the forces the car feels), and
 * both kinds, which share their beam data, roll alike. The joint twists by the oracle's figure
 * per m of opposite wheel travel (within 5 %: the circle adds the side forces' share). */
TEST_F(DemoMultibodyTurn, TwistBeamAxlesCarryTheRollMomentOfTheirBeam)
{
    struct NoRow {};
    const auto fig = kstest::readOracleFixture<NoRow>(KS_APP_DATA "/twistbeam_roll_oracle.txt",
                                                     [](std::istringstream&, NoRow&) { return false; })
                         .fig;
    ASSERT_EQ(fig.count("roll_stiffness"), 1u);
    EXPECT_NEAR(fig.at("roll_stiffness") / fig.at("democar_rear_roll_stiffness"), 1.0, 0.02);
    EXPECT_NEAR(fig.at("bounce_wheel_rate"), 18500, 0.01 * 18500);

    const Erg ref = reference();
    const Erg tb = run("SteadyTurnTwistBeam");
    const Erg ext = run("SteadyTurnTwistBeamExt");
    ASSERT_GT(ref.n, 7000u);
    ASSERT_GT(tb.n, 7000u);
    ASSERT_GT(ext.n, 7000u);
    for (const char* q : {"Car.CRL.tz", "Car.CRR.tz", "TwistBeam.SuspR.TrlArmR.r_zyx.y"})
        ASSERT_EQ(tb.ch.count(q), 1u) << q;
    EXPECT_NEAR(rearShare(tb), rearShare(ref), 0.02);
    EXPECT_NEAR(rearShare(ext), rearShare(ref), 0.02);
    EXPECT_NEAR(steady(ext, "Car.Roll").mean / steady(tb, "Car.Roll").mean, 1.0, 0.02);

    const double opp = 0.5 * ((steady(tb, "Car.CRR.tz").mean - tb["Car.CRR.tz"][0])
                              - (steady(tb, "Car.CRL.tz").mean - tb["Car.CRL.tz"][0]));
    const double twist = steady(tb, "TwistBeam.SuspR.TrlArmR.r_zyx.y").mean
                         - tb["TwistBeam.SuspR.TrlArmR.r_zyx.y"][0];
    ASSERT_GT(opp, 0.002);
    EXPECT_NEAR(twist / opp, fig.at("twist_per_opposite_travel"), 0.05 * fig.at("twist_per_opposite_travel"));
}

/* From 72 km/h with 30 % pedal every car brakes straight (yaw rate below 0.005 rad/s), steadily
 * (the deceleration's standard deviation from 1.5 s, well after the pedal's step, to the last
 * record above 0.5 m/s below 0.05 m/s^2; its slow fall with the drag alone is 0.03) and on even
 * rear wheels that never come near lifting, also standing at the end. */
TEST_F(DemoMultibodyTurn, EveryKindBrakesStraightAndSteadily)
{
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.brake);
        const Erg e = run(k.brake, {"-kv", "DStore.Quantities=Car.vx Car.ax Car.YawRate Car.Fz*"});
        ASSERT_GT(e.n, 5000u);
        expectCleanEnd();
        const auto& vx = e["Car.vx"];
        size_t slow = e.at(1.5);
        while (slow < e.n && vx[slow] > 0.5)
            slow++;
        ASSERT_GT(slow, e.at(5.0));
        EXPECT_LT(stat(e, "Car.ax", e.at(1.5), slow).sd, 0.05);
        double yaw = 0, uneven = 0, low = 1e9;
        for (size_t i = e.at(0.01); i < e.n; i++) {
            yaw = std::max(yaw, std::fabs(e["Car.YawRate"][i]));
            uneven = std::max(uneven, std::fabs(e["Car.FzRL"][i] - e["Car.FzRR"][i]));
            low = std::min({low, e["Car.FzRL"][i], e["Car.FzRR"][i]});
        }
        EXPECT_LT(yaw, 0.005);
        EXPECT_LT(uneven, 20.0);
        EXPECT_GT(low, 1500.0);
        EXPECT_LT(std::fabs(vx.back()), 0.01);
    }
}

} // namespace mbs_turn_demo

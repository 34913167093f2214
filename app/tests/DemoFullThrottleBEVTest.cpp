// The demo's FullThrottleBEV run as the program runs it: the electric demo car stands on the
// brake, the selector goes to drive at 3 s and full throttle follows at 3.5 s. Its figures and
// its course are compared with powertrain/tests/oracle_bev.py, which computes the same run from
// the component equations and the demo data (fixture tests/data/bev_oracle.txt).
#include "app/tests/DemoOracle.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace demobev {

constexpr double Kmh = 1.0 / 3.6;

/* The oracle's fixture: its summary ("# key value") and its rows every 10 ms. */
struct Row {
    double t, vx, rotv, soc, volt;
};
using Oracle = kstest::OracleFixture<Row>;

Oracle readOracle()
{
    return kstest::readOracleFixture<Row>(KS_POWERTRAIN_DATA "/bev_oracle.txt", [](std::istringstream& ss, Row& r) {
        return static_cast<bool>(ss >> r.t >> r.vx >> r.rotv >> r.soc >> r.volt);
    });
}

/* The time at which the channel first reaches the value, linearly between the records; -1 when
 * it never does. */
double crossing(const kstest::Erg& e, const std::string& name, double value)
{
    const auto& x = e[name];
    const auto& t = e["Time"];
    for (size_t i = 1; i < e.n; i++)
        if (x[i] >= value)
            return t[i - 1] + (value - x[i - 1]) / (x[i] - x[i - 1]) * (t[i] - t[i - 1]);
    return -1;
}

class DemoFullThrottleBEV : public kstest::DemoCopyTest {
protected:
    DemoFullThrottleBEV() : DemoCopyTest("ks_fullthrottlebev_") {}
};

TEST_F(DemoFullThrottleBEV, DrivesElectricallyAsTheOracle)
{
    const Oracle o = readOracle();
    ASSERT_GT(o.rows.size(), 1400u);
    ASSERT_EQ(o.fig.count("t_100kmh"), 1u);

    /* as "kestrion -projectdir examples/demo -tstop 15 +FullThrottleBEV", storing the rear
     * tires' slip, the front wheels' loads and the pitch too */
    {
        const fs::path run = proj / "Data/TestRun/FullThrottleBEV";
        std::string tr = kstest::readFile(run);
        tr = std::regex_replace(tr, std::regex("\nDStore.Quantities:\n"),
                                "\nDStore.Quantities:\n\tCar.LongSlipRL Car.LongSlipRR Car.FzFL Car.FzFR Car.Pitch\n");
        std::ofstream(run, std::ios::binary) << tr;
    }
    const kstest::Erg e = kstest::runToErg(root, proj, out, "+FullThrottleBEV", 15, {"-noyux"});
    ASSERT_GT(e.n, 14000u);
    const std::string end = kstest::readFile(root / "END");
    EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos) << end;
    EXPECT_NE(end.find("nErrors = 0"), std::string::npos) << end;
    const auto& t = e["Time"];

    /* the operator switched the car on to Drive before 2 s; electric driving only */
    const size_t i2 = e.at(2.0);
    ASSERT_LT(i2, e.n);
    EXPECT_EQ(e["PT.Control.OperationState"][i2], 4);
    for (size_t i = e.at(3.5); i < e.n; i++)
        ASSERT_EQ(e["PT.Control.StrategyMode"][i], 4) << t[i];

    const double t100 = crossing(e, "Car.vx", 100 * Kmh), t20 = crossing(e, "Car.vx", 20 * Kmh);
    EXPECT_NEAR(t100, 12.32, 0.30);
    EXPECT_NEAR(t100 - 3.5, 8.82, 0.30);
    EXPECT_NEAR(t100 - t20, 7.53, 0.20);
    const size_t i100 = e.at(t100);
    ASSERT_LT(i100, e.n);
    EXPECT_NEAR(e["PT.Motor.rotv"][i100], 832.1, 12.0);
    EXPECT_EQ(e["PT.BCU.SOC_HV"][0], 80.0);
    EXPECT_NEAR(e["PT.BCU.SOC_HV"][i100], 79.12, 0.08);
    for (size_t i = e.at(3.6); i < i100; i++)
        ASSERT_LT(e["PT.PwrSupply.HV1.Voltage"][i], 360.0) << t[i];

    /* the launch: the motor's torque builds up over 0.2 s while the body pitches and the load
     * moves to the rear axle, so the rear tires stay below the slip of their peak force (about
     * 0.15) and no wheel lifts; the body pitches by less than 2.5 deg */
    for (size_t i = e.at(3.5); i < e.n; i++) {
        ASSERT_LT(std::max(e["Car.LongSlipRL"][i], e["Car.LongSlipRR"][i]), 0.10) << t[i];
        ASSERT_GT(std::min(e["Car.FzFL"][i], e["Car.FzFR"][i]), 0.0) << t[i];
        ASSERT_LT(std::fabs(e["Car.Pitch"][i]), 2.5 * M_PI / 180.0) << t[i];
    }

    /* the run and the oracle within 3 %: the figures, and from 5 s on speed and motor speed
     * every 10 ms. The launch's first second, where the body pitches and the rear wheels' slip
     * swings, the oracle's quasi-static axle loads leave out; so the charge is compared from
     * 6 s, after the launch. */
    const auto at = [&](const char* ch, double time) { return e[ch][e.at(time)]; };
    const size_t j6 = static_cast<size_t>(std::lround(6.0 / 0.01));
    ASSERT_LT(j6, o.rows.size());
    const double dropRun = at("PT.BCU.SOC_HV", 6.0) - e["PT.BCU.SOC_HV"][i100];
    const double dropOracle = o.rows[j6].soc - o.fig.at("soc_100kmh");
    const struct {
        const char* key;
        double run, oracle;
    } figs[] = {{"t_100kmh", t100, o.fig.at("t_100kmh")},
                {"t_20_100", t100 - t20, o.fig.at("t_20_100")},
                {"rotv_100kmh", e["PT.Motor.rotv"][i100], o.fig.at("rotv_100kmh")},
                {"voltage_100kmh", e["PT.PwrSupply.HV1.Voltage"][i100], o.fig.at("voltage_100kmh")},
                {"vx_end_kmh", at("Car.vx", 15.0 - 1e-3) / Kmh, o.fig.at("vx_end_kmh")},
                {"soc_drop_6s_100kmh", dropRun, dropOracle}};
    for (const auto& f : figs)
        EXPECT_NEAR(f.run / f.oracle, 1.0, 0.03) << f.key << " " << f.run << " " << f.oracle;
    double worstVx = 0, worstRotv = 0;
    for (const auto& r : o.rows) {
        if (r.t < 5.0)
            continue;
        const size_t i = e.at(r.t);
        if (i == e.n)
            break;
        worstVx = std::max(worstVx, std::fabs(e["Car.vx"][i] - r.vx) / (0.03 * r.vx + 0.05));
        worstRotv = std::max(worstRotv, std::fabs(e["PT.Motor.rotv"][i] - r.rotv) / (0.03 * r.rotv + 1.0));
    }
    EXPECT_LE(worstVx, 1.0);
    EXPECT_LE(worstRotv, 1.0);
}

} // namespace demobev

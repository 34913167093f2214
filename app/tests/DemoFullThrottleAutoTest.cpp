// The demo's FullThrottleAuto run as the program runs it: the automatic demo car stands in
// neutral for 3 s, is put in drive at full throttle against brake and park brake until 5 s
// (the converter stalls the engine), then accelerates while its control unit shifts up at
// 5500 rpm of the turbine, the lock-up left open.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace fullthrottleauto {

constexpr double KmhToMS = 1.0 / 3.6;
constexpr double RpmToRadS = M_PI / 30.0;

class DemoFullThrottleAuto : public kstest::DemoProjectTest {
protected:
    DemoFullThrottleAuto() : DemoProjectTest("ks_fullthrottleauto_") {}
};

TEST_F(DemoFullThrottleAuto, StallsOnTheBrakeThenShiftsUpInOrder)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "+FullThrottleAuto", 15, {"-noyux"});
    ASSERT_GT(e.n, 14000u);
    const std::string end = kstest::readFile(root / "END");
    EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos) << end;
    EXPECT_NE(end.find("nErrors = 0"), std::string::npos) << end;
    const auto& t = e["Time"];
    const auto& vx = e["Car.vx"];
    const auto& rotv = e["PT.Engine.rotv"];
    const auto& trg = e["PT.TCU.GB.GearNoTrg"];
    const auto& gear = e["PT.GearBox.GearNo"];
    const auto& turbine = e["PT.GearBox.Clutch.rotv_out"];
    EXPECT_NEAR(t[e.n - 1], 15.0, 1.5e-3);

    for (size_t i = 0; i < e.n; i++) {
        ASSERT_EQ(e["PT.ECU.Engine_on"][i], 1) << t[i];
        /* without outside writes the lock-up stays open all the run */
        ASSERT_EQ(e["PT.TCU.LockUp"][i], 0) << t[i];
        ASSERT_EQ(e["PT.TCU.GB.Clutch.Pos"][i], 1) << t[i];
        /* neutral before 3 s, first gear from the cycle the selector goes to drive */
        if (t[i] < 3.0 - 1e-9) {
            ASSERT_EQ(trg[i], 0) << t[i];
        }
    }
    EXPECT_EQ(trg[e.at(3.0)], 1);

    /* the car stands until the brakes let go at 5 s; from 4.5 s the engine holds the converter's
     * stall speed, where its full-load torque meets 0.0016 w^2: 299.59 rad/s (2861 rpm) */
    for (size_t i = 0; i < e.n && t[i] < 5.0 - 1e-9; i++) {
        ASSERT_LT(std::fabs(vx[i]), 0.01) << t[i];
        if (t[i] >= 4.5) {
            ASSERT_NEAR(rotv[i], 299.59, 3.0) << t[i];
        }
    }
    EXPECT_GT(vx[e.at(6.0)], 2.0);

    /* the target gear only ever rises by one, the engaged gear follows it in order */
    struct Shift {
        double t, kmh, turbinePrev;
        int to;
    };
    std::vector<Shift> up;
    for (size_t i = 1; i < e.n; i++) {
        ASSERT_GE(trg[i], trg[i - 1]) << "down-shift at " << t[i];
        ASSERT_LE(trg[i] - trg[i - 1], 1) << "skipped a gear at " << t[i];
        ASSERT_GE(gear[i], gear[i - 1]) << t[i];
        ASSERT_LE(gear[i] - gear[i - 1], 1) << t[i];
        if (trg[i] > trg[i - 1] && trg[i] >= 2)
            up.push_back({t[i], vx[i] / KmhToMS, turbine[i - 1], static_cast<int>(trg[i])});
    }
    /* each up-shift comes in the cycle in which the turbine reaches 5500 rpm */
    ASSERT_EQ(up.size(), 2u);
    const double kmh[] = {48.0, 80.1}, tol[] = {1.5, 2.0};
    for (size_t k = 0; k < up.size(); k++) {
        SCOPED_TRACE(up[k].to);
        EXPECT_EQ(up[k].to, static_cast<int>(k) + 2);
        EXPECT_NEAR(up[k].kmh, kmh[k], tol[k]);
        EXPECT_NEAR(up[k].turbinePrev, 5500 * RpmToRadS, 1.0);
        EXPECT_LT(turbine[e.at(up[k].t) - 2], 5500 * RpmToRadS);
    }
    EXPECT_EQ(gear[e.n - 1], 3);

    /* the engine stays well below its maximum speed (7000 rpm) */
    EXPECT_LT(*std::max_element(rotv.begin(), rotv.end()), 7000 * RpmToRadS * 0.9);
    EXPECT_GT(vx[e.n - 1] / KmhToMS, 95.0);
}

} // namespace fullthrottleauto

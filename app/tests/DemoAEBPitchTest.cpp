// The emergency brake on a car whose braking pitches the target out of the radar's view: the
// run DemoCrash at 60 km/h towards the car parked 120 m on, with the vehicle-control kind
// GenLongCtrl on the object sensor "OS" narrowed to 0.2 deg of vertical half aperture, so that
// any braking pitch takes the parked car out of view. The brake must not let go when it loses
// the target it brakes for: the car stops before the parked car without touching it.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

class DemoAEBPitch : public kstest::DemoProjectTest {
protected:
    DemoAEBPitch() : DemoProjectTest("ks_aebpitch_") {}
};

TEST_F(DemoAEBPitch, BrakingThatPitchesTheTargetOutOfViewStopsWithoutContact)
{
    std::string tr = kstest::readFile(proj / "Data/TestRun/DemoCrash");
    for (auto [from, to] : {std::pair<std::string, std::string>{"DrivMan.Init.Velocity = 36", "DrivMan.Init.Velocity = 60"},
                            {"Traffic.0.Init.Road = 50 0", "Traffic.0.Init.Road = 120 0"},
                            {"Sensor.Collision.* Sensor.Object.*", "Sensor.Collision.* Sensor.Object.* LongCtrl.AEB.*"}}) {
        const size_t at = tr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        tr.replace(at, from.size(), to);
    }
    tr += "VehicleControl.0.Kind = GenLongCtrl 1\n"
          "AEB.RefObjectSensorName = OS\n";
    std::ofstream(proj / "Data/TestRun/AEBPitch", std::ios::binary) << tr;
    const kstest::Erg e =
        kstest::runToErg(root, proj, out, "AEBPitch", 12, {"-noyux", "-kv", "Sensor.Object.0.theta=0.2"});
    ASSERT_GT(e.n, 1000u);
    const auto& v = e["Car.vx"];
    const auto& active = e["LongCtrl.AEB.IsActive"];
    const auto& tgt = e["Sensor.Object.OS.relvTgt.ObjId"];
    const auto& hits = e["Sensor.Collision.Vhcl.Fr1.Count"];
    size_t begin = 0;
    while (begin < e.n && active[begin] < 0.5)
        begin++;
    ASSERT_LT(begin, e.n) << "the emergency brake never acted";
    EXPECT_GT(v[begin], 15.0);
    /* what the run is for: the braking took the target out of view */
    bool lost = false;
    size_t rest = begin;
    for (; rest < e.n && std::fabs(v[rest]) > 0.1; rest++) {
        lost |= tgt[rest] < 0;
        ASSERT_GT(active[rest], 0.5) << "released at " << e["Time"][rest] << " s, " << v[rest] << " m/s";
    }
    EXPECT_TRUE(lost);
    ASSERT_LT(rest, e.n) << "never at rest";
    for (size_t i = 0; i < e.n; i++)
        ASSERT_EQ(hits[i], 0) << "contact at " << e["Time"][i] << " s";
    EXPECT_GT(e["LongCtrl.AEB.dDist"][e.n - 1], 0.5);
}

} // namespace

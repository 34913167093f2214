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

namespace fs = std::filesystem;

namespace {

class DemoAEBPitch : public kstest::DemoProjectTest {
protected:
    DemoAEBPitch() : DemoProjectTest("ks_aebpitch_") {}
};

TEST_F(DemoAEBPitch, BrakingThatPitchesTheTargetOutOfViewStopsWithoutContact)
{
    /* DemoCrash's set-up at 60 km/h with the car parked 120 m on, and the emergency brake */
    const std::string tr = "#QUORVANT1 - Do not remove this line!\n"
                           "FileIdent = Kestrion-TestRun 9\n"
                           "Vehicle = DemoCarSensors\n"
                           "Vehicle.Reload = Auto\n"
                           "Road.FName = DemoRoad\n"
                           "RandomSeed = 42\n"
                           "DrivMan.Init.Velocity = 60\n"
                           "DrivMan.nDMan = 1\n"
                           "Traffic.N = 1\n"
                           "Traffic.0.Name = Obstacle\n"
                           "Traffic.0.ObjectClass = Car\n"
                           "Traffic.0.ObjectKind = Movable\n"
                           "Traffic.0.Route = 0 1\n"
                           "Traffic.0.Init.Road = 120 0\n"
                           "Traffic.0.Man.TreatAtEnd = FreezePos\n"
                           "VehicleControl.0.Kind = GenLongCtrl 1\n"
                           "AEB.RefObjectSensorName = OS\n"
                           "DStore.Format = erg\n"
                           "DStore.Quantities:\n"
                           "\tCar.vx Car.Pitch Sensor.Collision.* Sensor.Object.OS.relvTgt.ObjId LongCtrl.AEB.*\n";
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

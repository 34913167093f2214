// A serial hybrid whose data set names no transmission control unit (the data set
// powertrain/tests/data/SerialCar: an automated motor gearbox with a backward gear) through the
// full-throttle run of the electric demo car: the gearbox, given no gear target, takes its first
// forward gear and the car drives forwards. Limited to the gear table, the target left "not
// set" engaged the backward gear and the car drove backwards with its motor turning forwards.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoSerialNoTCU : public kstest::DemoProjectTest {
protected:
    DemoSerialNoTCU() : DemoProjectTest("ks_serialnotcu_") {}
};

TEST_F(DemoSerialNoTCU, TheMotorGearboxTakesAForwardGearAndTheCarDrivesForwards)
{
    fs::copy_file(KS_POWERTRAIN_DATA "/SerialCar", proj / "Data/Vehicle/SerialCar");
    std::string tr = kstest::readFile(proj / "Data/TestRun/FullThrottleBEV");
    tr = std::regex_replace(tr, std::regex("\nVehicle = [^\n]*\n"), "\nVehicle = SerialCar\n");
    tr = std::regex_replace(tr, std::regex("\nDStore.Quantities:\n"),
                            "\nDStore.Quantities:\n\tPT.GearBoxM.GearNo Car.Distance\n");
    std::ofstream(proj / "Data/TestRun/SerialRun", std::ios::binary) << tr;
    const kstest::Erg e = kstest::runToErg(root, proj, out, "SerialRun", 10, {"-noyux"});
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ASSERT_GT(e.n, 1000u);
    EXPECT_EQ(kstest::readFile(proj / "Data/Vehicle/SerialCar").find("\nPowerTrain.TCU."), std::string::npos);
    for (size_t i = 0; i < e.n; i++)
        ASSERT_EQ(e["PT.GearBoxM.GearNo"][i], 1) << "at " << e["Time"][i];
    EXPECT_GT(e["Car.vx"][e.n - 1], 10.0);
    EXPECT_GT(e["PT.Motor.rotv"][e.n - 1], 0.0);
    EXPECT_GT(e["Car.Distance"][e.n - 1], 20.0);
}

} // namespace

// The demo car learns itself: DemoLearn, DemoCar standing on LearnArea, runs its driver's learning
// of the vehicle limits to the end. Its driver results file holds the learned keys; the idle
// speed is DemoCar's, the driven axle its rear axle, the top speed the one the car reaches on the
// same road under a speed control at 500 km/h that shifts by itself (a run of its own here).
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace demo_learn_test {

class DemoLearn : public kstest::DemoProjectTest {
protected:
    DemoLearn() : DemoProjectTest("ks_demolearn_") {}
};

/* The first number of a results-file key ("DriverResult.0.<name> = ..."), its words after it. */
std::vector<double> numbers(const std::string& text, const std::string& name)
{
    std::smatch m;
    const std::regex re("\nDriverResult\\.0\\." + std::regex_replace(name, std::regex("\\."), "\\.") +
                        "[ \t]*=[ \t]*([^\n]*)");
    std::vector<double> v;
    if (!std::regex_search(text, m, re))
        return v;
    std::istringstream in(m[1].str());
    for (double x; in >> x;)
        v.push_back(x);
    return v;
}

fs::path resultsFile(const fs::path& proj)
{
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        if (fs::exists(host.path() / "Driver/DLR.info"))
            return host.path() / "Driver/DLR.info";
    return {};
}

TEST_F(DemoLearn, LearnsIdleTopSpeedAndDrivenAxleOfDemoCar)
{
    /* the reference: the same car on the same road, speed control at 500 km/h, automatic shifts;
     * at full throttle in fifth gear it stands at its top speed (to 0.01 km/h) before 100 s */
    {
        std::ofstream f(proj / "Data/TestRun/TopSpeedRef");
        f << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n"
             "Vehicle = DemoCar\nVehicle.Reload = Auto\nRoad.FName = LearnArea\nRandomSeed = 42\n"
             "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelControl 500\n"
             "DStore.Format = erg\nDStore.Quantities:\n\tCar.vx PT.GearBox.GearNo\n";
    }
    const kstest::Erg ref = kstest::runToErg(root, proj, out, "TopSpeedRef", 100);
    ASSERT_GT(ref.n, 0u);
    const auto& vx = ref["Car.vx"];
    const double vTop = *std::max_element(vx.begin(), vx.end()) * 3.6;
    EXPECT_EQ(ref["PT.GearBox.GearNo"].back(), 5);
    EXPECT_NEAR(vx.back() * 3.6, vTop, 0.5);   /* it has settled */
    /* a compact car of 82 kW with a drag area of 0.66 m^2: about 200 km/h */
    EXPECT_GE(vTop, 180);
    EXPECT_LE(vTop, 210);

    /* the learning run: it ends by itself once the learning is done */
    const kstest::Erg learn = kstest::runToErg(root, proj, out, "DemoLearn", 900);
    /* braking from top speed and circling at the grip limit, the car keeps every wheel on the
     * road */
    for (const char* w : {"Car.FzFL", "Car.FzFR", "Car.FzRL", "Car.FzRR"}) {
        const auto& fz = learn[w];
        EXPECT_GT(*std::min_element(fz.begin(), fz.end()), 100) << w;
    }
    const std::string log = kstest::firstLog(proj);
    EXPECT_TRUE(std::regex_search(log, std::regex("Learning procedure successful finished \\(time = [0-9.]+\\)\\.")))
        << log;
    EXPECT_EQ(log.find("Learn procedure not finished"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;

    const fs::path dlr = resultsFile(proj);
    ASSERT_FALSE(dlr.empty());
    const std::string res = kstest::readFile(dlr);
    EXPECT_EQ(numbers(res, "Learn.Phase"), std::vector<double>{999});
    for (const char* key : {"Learn.nEngineIdle", "Learn.vIdle", "Learn.vMax", "Learn.ayMax", "Learn.PT_Kind"})
        EXPECT_FALSE(numbers(res, key).empty()) << key;
    EXPECT_NE(res.find("\nDriverResult.0.Knowl.Vehicle.Aero:\n"), std::string::npos);

    /* DemoPowerTrain.inc: idle 800 rpm, a rear drive line */
    const auto nIdle = numbers(res, "Learn.nEngineIdle");
    ASSERT_EQ(nIdle.size(), 1u);
    EXPECT_NEAR(nIdle[0], 800, 0.02 * 800);
    EXPECT_EQ(numbers(res, "Learn.PT_Kind"), std::vector<double>{1});
    const auto vMax = numbers(res, "Learn.vMax");
    ASSERT_EQ(vMax.size(), 1u);
    EXPECT_NEAR(vMax[0], vTop, 0.03 * vTop);
    /* the creep speed in first gear at idle: 800 rpm, wheel 0.316 m, 3.9 x 3.3 */
    const double vCreep = 800 * 0.104719755 * 0.316 / (3.9 * 3.3) * 3.6;
    const auto vIdle = numbers(res, "Learn.vIdle");
    ASSERT_EQ(vIdle.size(), 1u);
    EXPECT_NEAR(vIdle[0], vCreep, 0.03 * vCreep);
    /* the lateral limit of each gear from the second on near the tyres' grip */
    const auto ay = numbers(res, "Learn.ayMax");
    ASSERT_EQ(ay.size(), 5u);
    for (size_t g = 1; g < ay.size(); ++g) {
        EXPECT_GT(ay[g], 7.0) << g + 1;
        EXPECT_LT(ay[g], 11.0) << g + 1;
    }
    /* the engine-speed windows after the end: the next gear's lower bound at or below this one's
     * upper bound */
    std::smatch m;
    ASSERT_TRUE(std::regex_search(res, m, std::regex("Learn\\.nEngine\\.MaxSpeed:\n((\t[^\n]*\n)+)")));
    std::istringstream rows(m[1].str());
    std::vector<std::pair<double, double>> win;
    for (std::string line; std::getline(rows, line);) {
        if (line.find('#') != std::string::npos)
            continue;
        std::istringstream ls(line);
        double lo, hi;
        if (ls >> lo >> hi)
            win.emplace_back(lo, hi);
    }
    ASSERT_EQ(win.size(), 5u);
    for (size_t k = 0; k + 1 < win.size(); ++k)
        EXPECT_LE(win[k + 1].first, win[k].second) << k + 1;
}

} // namespace demo_learn_test

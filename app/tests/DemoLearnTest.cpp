// The demo car learns itself: DemoLearn, DemoCar standing on LearnArea, runs its driver's learning
// of the vehicle limits to the end. Its driver results file holds the learned keys; the idle
// speed is DemoCar's, the driven axle its rear axle, the top speed the one the car reaches on the
// same road under a speed control at 500 km/h that shifts by itself (a run of its own here); the
// engine torque and power of every gear are the engine map's net of the drive line (oracle
// app/tests/learn_torque_oracle.py, fixture app/tests/data/learn_torque_oracle.txt), and no
// learned lateral limit lies above what the car holds on a circle (SteadyCircle, driven on to
// its limit).
#include "app/tests/DemoOracle.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

/* The rows of a results-file table key ("DriverResult.0.<name>:" and its tab-indented lines), the
 * column-name line left out. */
std::vector<std::vector<double>> table(const std::string& text, const std::string& name)
{
    std::smatch m;
    std::vector<std::vector<double>> rows;
    const std::regex re("\nDriverResult\\.0\\." + std::regex_replace(name, std::regex("\\."), "\\.") +
                        ":\n((\t[^\n]*\n)+)");
    if (!std::regex_search(text, m, re))
        return rows;
    std::istringstream in(m[1].str());
    for (std::string line; std::getline(in, line);) {
        if (line.find('#') != std::string::npos)
            continue;
        std::istringstream ls(line);
        std::vector<double> row;
        for (double x; ls >> x;)
            row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

/* The most a car holds on the 100 m circle: SteadyCircle with its speed steps carried on (95 to
 * 110 km/h) until the car can go no faster or leaves the lane; the largest lateral acceleration
 * over 2 s (m/s^2) and the speed then (km/h). extra: more words for the program. */
struct Circle {
    double ay = 0, kmh = 0;
};
Circle circleLimit(const fs::path& root, const fs::path& proj, const fs::path& out, std::vector<std::string> extra = {})
{
    const int steps[] = {95, 100, 105, 110};
    extra.insert(extra.end(), {"-kv", "DrivMan.nDMan=11"});
    for (int k = 0; k < 4; ++k) {
        const std::string p = "DrivMan." + std::to_string(7 + k) + ".";
        extra.insert(extra.end(), {"-kv", p + "TimeLimit=8", "-kv", p + "LatDyn=Driver", "-kv",
                                   p + "LongDyn=VelControl " + std::to_string(steps[k])});
    }
    /* a car that cannot hold the circle spins off it, an end the run reports as an error: its
     * result file up to there is what counts */
    fs::remove_all(proj / "SimOutput");
    std::vector<std::string> args = {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "100"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("SteadyCircle");
    const pid_t pid = kstest::spawnProgram(root, out, args, "");
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 900, &code), 0);
    kstest::reap(pid);
    kstest::Erg sc;
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::directory_iterator(host.path(), ec))
            if (f.path().extension() == ".erg")
                sc = kstest::readErg(f.path());
    Circle c;
    if (sc.n < 2)
        return c;
    const auto& t = sc["Time"];
    const auto& ay = sc["Car.ay"];
    const auto& vx = sc["Car.vx"];
    double sum = 0, sv = 0;
    for (size_t i = 0, j = 0; i < sc.n; ++i) {
        sum += ay[i];
        sv += vx[i];
        while (t[i] - t[j] > 2.0) {
            sum -= ay[j];
            sv -= vx[j++];
        }
        if (t[i] - t[0] >= 2.0 && sum / double(i - j + 1) > c.ay) {
            c.ay = sum / double(i - j + 1);
            c.kmh = 3.6 * sv / double(i - j + 1);
        }
    }
    return c;
}

fs::path resultsFile(const fs::path& proj)
{
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        if (fs::exists(host.path() / "Driver/DLR.info"))
            return host.path() / "Driver/DLR.info";
    return {};
}

/* The quantities the clutch and braking checks read. */
const std::vector<std::string> kClutchAndStops = {
    "-kv", "DStore.Quantities=\n\tCar.vx Car.ax Car.Fz* DM.Brake DM.Clutch DM.GearNo PT.Engine.rotv PT.GearBox.rotv_in"};

/* The most the engine was off its gearbox's input speed where the clutch came fully in (its pedal
 * reaching 0), rad/s. */
double worstClosing(const kstest::Erg& e)
{
    const auto& c = e["DM.Clutch"];
    const auto& eng = e["PT.Engine.rotv"];
    const auto& in = e["PT.GearBox.rotv_in"];
    double worst = 0;
    for (size_t i = 1; i < e.n; ++i)
        if (c[i] <= 1e-6 && c[i - 1] > 1e-6)
            worst = std::max(worst, std::fabs(eng[i] - in[i]));
    return worst;
}

/* The stops of a run: the brake pedal on above 3 m/s for more than 0.5 s at a mean deceleration
 * above 2 m/s^2. For each, its start, mean deceleration, the lowest rear wheel load and the rear
 * wheel's quasi-static load at the mean deceleration: the standing car's less m a h / (2 l), with
 * DemoCar's 1300 kg, centre of mass 0.55 m high and wheelbase 2.6 m. */
struct Stop {
    double t, decel, fzMin, fzQs;
};
std::vector<Stop> stops(const kstest::Erg& e)
{
    const auto& t = e["Time"];
    const auto& vx = e["Car.vx"];
    const auto& ax = e["Car.ax"];
    const auto& b = e["DM.Brake"];
    const auto& rl = e["Car.FzRL"];
    const auto& rr = e["Car.FzRR"];
    std::vector<Stop> out;
    if (e.n == 0)
        return out;
    const double fzStatic = (rl[0] + rr[0]) / 2;
    for (size_t i = 1; i < e.n; ++i) {
        if (!(b[i] > 0.02 && b[i - 1] <= 0.02 && vx[i] > 3))
            continue;
        size_t j = i;
        double sum = 0, fz = 1e9;
        for (; j < e.n && b[j] > 0.02 && vx[j] > 0.5; ++j) {
            sum -= ax[j];
            fz = std::min({fz, rl[j], rr[j]});
        }
        const double mean = sum / double(std::max<size_t>(1, j - i));
        if (t[j - 1] - t[i] > 0.5 && mean > 2)
            out.push_back({t[i], mean, fz, fzStatic - 1300 * mean * 0.55 / (2 * 2.6)});
        i = j;
    }
    return out;
}

/* The clutch and braking checks of a learning run: no clutch comes in on an engine more than
 * 100 rad/s off its gearbox's speed, and in every stop the rear wheels keep at least half their
 * quasi-static load. */
void expectSmoothClutchAndStops(const kstest::Erg& e)
{
    EXPECT_LT(worstClosing(e), 100);
    const auto s = stops(e);
    EXPECT_GE(s.size(), 5u);   /* four brake runs before the gear changes and the stop from top speed */
    for (const Stop& st : s)
        EXPECT_GE(st.fzMin, 0.5 * st.fzQs) << "stop at " << st.t << " s, " << st.decel << " m/s^2";
    ASSERT_FALSE(s.empty());
    EXPECT_GT(s.back().decel, 8);   /* the last is the full braking */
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
    const kstest::Erg learn = kstest::runToErg(root, proj, out, "DemoLearn", 900, kClutchAndStops);
    /* braking from top speed and circling at the grip limit, the car keeps every wheel on the
     * road; the rear wheels unload most at the stop from top speed, which brakes at the front
     * axle's grip (1.15 g): to about 680 N of the 1180 N quasi-static. Its pedal rises over 1 s:
     * over 0.1 s the body pitched to 3.4 deg where it brakes at 2.7 deg and a rear wheel unloaded
     * to 50 N. The gear the stop ends in, first, comes in with the engine blipped to its speed:
     * it came in within one step at idle, 89 rad/s where first gear needed 326. */
    for (const char* w : {"Car.FzFL", "Car.FzFR", "Car.FzRL", "Car.FzRR"}) {
        const auto& fz = learn[w];
        EXPECT_GT(*std::min_element(fz.begin(), fz.end()), 100) << w;
    }
    expectSmoothClutchAndStops(learn);
    {
        /* the full braking's pedal, a half cosine over 1 s: from 2 % to 90 % of its top in 0.71 s
         * (over 0.1 s: 0.07 s) */
        const auto st = stops(learn);
        ASSERT_FALSE(st.empty());
        const auto& b = learn["DM.Brake"];
        const auto& t = learn["Time"];
        size_t i = learn.at(st.back().t), j = i;
        const double top = *std::max_element(b.begin() + i, b.begin() + std::min(learn.n, i + 3000));
        while (j < learn.n && b[j] < 0.9 * top)
            ++j;
        ASSERT_LT(j, learn.n);
        EXPECT_NEAR(t[j] - t[i], 0.71, 0.05);
    }
    const std::string log = kstest::firstLog(proj);
    EXPECT_TRUE(std::regex_search(log, std::regex("Learning procedure successful finished \\(time = [0-9.]+\\)\\.")))
        << log;
    EXPECT_EQ(log.find("Learn procedure not finished"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
    /* no slide, no locked wheel pair: the stop from top speed brakes on the tires' grip */
    EXPECT_EQ(log.find("critical situation"), std::string::npos) << log;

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
     * upper bound, every upper bound an engine speed the engine reaches (first gear's was 949999
     * rpm, 95 % of the window the learning opens) */
    const auto win = table(res, "Learn.nEngine.MaxSpeed");
    const auto nTop = numbers(res, "Learn.nEngineMax");
    ASSERT_EQ(win.size(), 5u);
    ASSERT_EQ(nTop.size(), 1u);
    for (size_t k = 0; k + 1 < win.size(); ++k) {
        ASSERT_EQ(win[k].size(), 2u);
        EXPECT_LE(win[k + 1][0], win[k][1]) << k + 1;
        EXPECT_LE(win[k][1], nTop[0] + 1) << k + 1;
    }

    /* Every gear's torque and power maxima, with the rotating parts' inertia and the driving
     * resistance learned from the run itself, are the engine map's net of the drive line: at the
     * engine speed where they were learned, and as the largest the gear's run reaches (its
     * window ends below the map's power peak in fifth gear). Within 5 %; the torque taken as
     * ax m r / i alone was 14 % low in second gear and 26 % in fifth. */
    struct Net {
        double rpm, trq, pwr;
    };
    const auto oracle = kstest::readOracleFixture<Net>(KS_APP_DATA "/learn_torque_oracle.txt",
                                                       [](std::istringstream& ss, Net& r) {
                                                           return static_cast<bool>(ss >> r.rpm >> r.trq >> r.pwr);
                                                       });
    ASSERT_GT(oracle.rows.size(), 100u);
    auto net = [&](double rpm, double Net::*col) {
        const auto& r = oracle.rows;
        auto hi = std::lower_bound(r.begin(), r.end(), rpm, [](const Net& a, double x) { return a.rpm < x; });
        if (hi == r.begin() || hi == r.end())
            return hi == r.end() ? r.back().*col : r.front().*col;
        const Net& a = *(hi - 1);
        const Net& b = *hi;
        return a.*col + (b.*col - a.*col) * (rpm - a.rpm) / (b.rpm - a.rpm);
    };
    const auto trq = table(res, "Learn.Engine.TrqMax");
    const auto pwr = table(res, "Learn.Engine.PwrMax");
    ASSERT_EQ(trq.size(), 5u);
    ASSERT_EQ(pwr.size(), 5u);
    for (int g = 1; g <= 5; ++g) {
        SCOPED_TRACE("gear " + std::to_string(g));
        const auto& T = trq[g - 1];
        const auto& P = pwr[g - 1];
        ASSERT_EQ(T.size(), 2u);
        ASSERT_EQ(P.size(), 2u);
        EXPECT_NEAR(T[1], net(T[0], &Net::trq), 0.05 * net(T[0], &Net::trq)) << T[0] << " rpm";
        EXPECT_NEAR(P[1], net(P[0], &Net::pwr), 0.05 * net(P[0], &Net::pwr)) << P[0] << " rpm";
        const std::string gk = "g" + std::to_string(g);
        EXPECT_NEAR(T[1], oracle.fig.at(gk + "_trq_max"), 0.05 * oracle.fig.at(gk + "_trq_max"));
        EXPECT_NEAR(P[1], oracle.fig.at(gk + "_pwr_max"), 0.05 * oracle.fig.at(gk + "_pwr_max"));
    }

    /* No learned lateral limit above the car's: the most the car holds on the 100 m circle, with
     * the speed steps of SteadyCircle carried on until it can go no faster (at about 104 km/h,
     * 8.28 m/s^2 over 2 s). The learning's ramp steer reaches a peak the car holds only briefly,
     * so the bound is 3 % above it (the learned peak is 8.43 m/s^2); the rows learned from a car
     * spun in the braking from top speed reached 10.35 m/s^2. */
    const auto aero = table(res, "Knowl.Vehicle.Aero");
    ASSERT_GE(aero.size(), 10u);
    /* The braking limits of the stop from top speed: DemoCar's front axle at its friction
     * (app/tests/brake_balance_oracle.py: 1.128 g on the dry road, the rear below its own), held
     * there by the learning's slip limiter a little below, and the drag on top; never beyond the
     * ideal braking's 1.183 g and the drag. */
    struct Lock {
        double lam, zIdeal, phiIdeal, zFront, zRear;
    };
    const auto bal = kstest::readOracleFixture<Lock>(KS_APP_DATA "/brake_balance_oracle.txt", [](std::istringstream& ss, Lock& r) {
        return static_cast<bool>(ss >> r.lam >> r.zIdeal >> r.phiIdeal >> r.zFront >> r.zRear);
    });
    ASSERT_EQ(bal.rows.size(), 10u);
    const double g = 9.81, zFront = bal.rows.back().zFront, zIdeal = bal.rows.back().zIdeal;
    for (const auto& row : aero) {
        const double v = row[0] / 3.6, drag = 0.5 * 1.205 * 0.66 * v * v / 1300;
        EXPECT_GE(-row[2], 0.95 * zFront * g) << row[0] << " km/h";
        EXPECT_LE(-row[2], zIdeal * g + drag + 0.3) << row[0] << " km/h";
    }
    const Circle circle = circleLimit(root, proj, out);
    const double ayHeld = circle.ay;
    EXPECT_GT(ayHeld, 7.5);
    for (const auto& row : aero) {
        ASSERT_EQ(row.size(), 4u);
        EXPECT_LE(row[3], 1.03 * ayHeld) << row[0] << " km/h";
    }
    for (size_t g = 1; g < ay.size(); ++g)
        EXPECT_LE(ay[g], 1.03 * ayHeld) << g + 1;
}

/* A car whose rear axle reaches its grip first: DemoCar with the brake balance it had before, 18
 * and 5 N m/bar (21.7 % on the rear, above the ideal share at the tires' friction). Its stop from
 * top speed brakes with less pedal once the rear wheels slip more than the front ones, so no
 * wheel pair locks, and it learns its braking and lateral limits within 15 % of DemoCar's own
 * (-10.1 to -11.4 m/s^2 against -10.9 to -11.9 braking, 7.6 to 8.4 m/s^2 against 8.2 to 8.4
 * lateral). Before, the slip limiter watched the front pair only: the rear pair locked from 1 s
 * into the stop, the locked car's measurements were left out, and the learning reported success
 * with a braking table of 0 at every speed and lateral limits of 2.7 to 7.3 m/s^2 below 60 km/h
 * (derived from the braking). A table of DemoCar's own, learned in the same test, is the
 * reference. */
TEST_F(DemoLearn, ARearAxleAtItsGripFirstIsBrakedWithLessPedalAndLearned)
{
    auto learnedAero = [&](const std::vector<std::string>& args) {
        const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoLearn", 900, args);
        const std::string log = kstest::firstLog(proj);
        EXPECT_TRUE(std::regex_search(log, std::regex("Learning procedure successful finished"))) << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_EQ(log.find("a wheel pair locks"), std::string::npos) << log;
        expectSmoothClutchAndStops(e);
        const fs::path dlr = resultsFile(proj);
        EXPECT_FALSE(dlr.empty());
        return dlr.empty() ? std::vector<std::vector<double>>{} : table(kstest::readFile(dlr), "Knowl.Vehicle.Aero");
    };
    const auto own = learnedAero(kClutchAndStops);
    std::string car = kstest::readFile(proj / "Data/Vehicle/DemoCar");
    car = std::regex_replace(car, std::regex("\nBrake\\.System\\.pWB2Trq = [^\n]*\n"), "\nBrake.System.pWB2Trq = 18 18 5 5\n");
    std::ofstream(proj / "Data/Vehicle/DemoCarRearBrake") << car;
    std::vector<std::string> rear = kClutchAndStops;
    rear.insert(rear.end(), {"-kv", "Vehicle=DemoCarRearBrake"});
    const auto aero = learnedAero(rear);
    ASSERT_GE(aero.size(), 10u);
    ASSERT_EQ(aero.size(), own.size());
    for (size_t i = 0; i < aero.size(); ++i) {
        ASSERT_EQ(aero[i].size(), 4u);
        ASSERT_EQ(aero[i][0], own[i][0]);
        EXPECT_LT(aero[i][2], -8.0) << aero[i][0] << " km/h";
        EXPECT_NEAR(aero[i][2], own[i][2], 0.15 * std::fabs(own[i][2])) << aero[i][0] << " km/h";
        EXPECT_NEAR(aero[i][3], own[i][3], 0.15 * own[i][3]) << aero[i][0] << " km/h";
    }
}

/* A car that loses its rear: DemoCar on rear tires of 85 % grip. In the open-loop lateral runs it
 * oversteers and spins (at about 377, 430, 496 and 573 s). The learning logs each spin, a warning
 * for the first of a phase, and keeps what it recorded from 1 s before the car yawed away until
 * the car is under control again out of its tables: the learned limit at the speed where the car
 * leaves the 100 m circle is at most 3 % above what it held there. Before, none of the spins was
 * logged, and the peaks of their build-up made the limit 8.54 m/s^2 at 100 km/h against the 8.16
 * held, more than DemoCar's own 8.39. */
TEST_F(DemoLearn, LosingTheRearIsLoggedAndKeptOutOfTheLearnedLimits)
{
    const std::string tire = kstest::readFile(proj / "Data/Tire/DemoTire");
    std::ofstream(proj / "Data/Tire/DemoTireRearGrip") << tire << "Scale.LMUX = 0.85\nScale.LMUY = 0.85\n";
    std::string car = kstest::readFile(proj / "Data/Vehicle/DemoCar");
    for (const char* w : {"Tire.2 = DemoTire\n", "Tire.3 = DemoTire\n"}) {
        const auto at = car.find(w);
        ASSERT_NE(at, std::string::npos) << w;
        car.replace(at, std::string(w).size(), std::string(w).substr(0, 17) + "RearGrip\n");
    }
    std::ofstream(proj / "Data/Vehicle/DemoCarRearGrip") << car;
    const std::vector<std::string> rearGrip = {"-kv", "Vehicle=DemoCarRearGrip"};

    std::vector<std::string> args = kClutchAndStops;
    args.insert(args.end(), rearGrip.begin(), rearGrip.end());
    const kstest::Erg learn = kstest::runToErg(root, proj, out, "DemoLearn", 900, args);
    ASSERT_GT(learn.n, 0u);
    /* the restarts after each spin shift and brake too */
    expectSmoothClutchAndStops(learn);
    const std::string log = kstest::firstLog(proj);
    const std::regex warn("WARNING\t+Learn procedure: critical situation in phase 410 \\(ZORDrv_LPhase_OLS_VConst\\) "
                          "at t=[0-9.]+s: the car slides; its measurements are not learned\\.");
    EXPECT_TRUE(std::regex_search(log, warn)) << log;
    /* every spin is reported, the further ones of a phase as information */
    size_t n = 0;
    for (size_t at = log.find("critical situation in phase"); at != std::string::npos;
         at = log.find("critical situation in phase", at + 1))
        ++n;
    EXPECT_GE(n, 3u) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Learning procedure successful finished"))) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const fs::path dlr = resultsFile(proj);
    ASSERT_FALSE(dlr.empty());
    const auto aero = table(kstest::readFile(dlr), "Knowl.Vehicle.Aero");
    ASSERT_GE(aero.size(), 10u);

    const Circle circle = circleLimit(root, proj, out, rearGrip);
    EXPECT_GT(circle.ay, 7.5);
    EXPECT_GT(circle.kmh, 95);
    /* the learned limit at the circle's speed, between its rows */
    double learned = -1;
    for (size_t i = 0; i + 1 < aero.size(); ++i)
        if (aero[i][0] <= circle.kmh && circle.kmh <= aero[i + 1][0])
            learned = aero[i][3] + (aero[i + 1][3] - aero[i][3]) * (circle.kmh - aero[i][0]) / (aero[i + 1][0] - aero[i][0]);
    EXPECT_GT(learned, 0.9 * circle.ay);
    EXPECT_LE(learned, 1.03 * circle.ay) << circle.kmh << " km/h";
}

} // namespace demo_learn_test

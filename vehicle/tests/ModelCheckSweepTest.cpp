/* The model check's reports, suspension sweeps and drive-unit mount grid on the default vehicle
 * data set with a steering of 1/80 m rack travel per rad: report figures worked out from the
 * data set, the sweep files against the python reference (tests/modelcheck_sweep_oracle.py), the
 * sweep table's set-up and step rules, and the mount grid's checks. */
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "vehicle/CarSetup.h"
#include "vehicle/modelcheck/ModelCheckInt.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the car's model check end to end and in single parts. The McCar fixture builds the car,
// road and steering in the program's global state, writes a selection file, and undoes it all
// after the test. Report tests read the text while the report is still open; sweep tests run the
// whole check and then parse the result files it left in the temporary folder. SweepTable skips
// the files and calls set-up, step and evaluation directly on a table of its own, in a car the
// check has already placed. The drive-unit grid needs only a parameter object, so its test uses no
// fixture.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* An ASCII result file: column names and rows. */
struct DatFile {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    // Gives -1 for a name that is not in the file. Tests use the sign on its own to assert that a
    // column is present or absent.
    int col(const std::string& n) const
    {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == n)
                return static_cast<int>(i);
        return -1;
    }
    // A missing column or row gives NAN, which compares unequal and lies within no tolerance, so a
    // wrong name fails the expectation instead of passing as a zero.
    double at(size_t r, const std::string& n) const
    {
        const int c = col(n);
        return c >= 0 && r < rows.size() ? rows[r][c] : NAN;
    }
};

// Splits the first line at white space into names, skips the second line, and takes the rest as
// number rows. Empty lines add no row, so rows.size() counts samples.
DatFile readDat(const fs::path& p)
{
    DatFile d;
    std::ifstream in(p);
    std::string line;
    for (int n = 0; std::getline(in, line); n++) {
        std::istringstream ls(line);
        if (n == 0) {
            std::string w;
            while (ls >> w)
                d.names.push_back(w);
            continue;
        }
        // The second header line holds no samples; letting it through could add a row and shift
        // the sample numbers.
        if (n == 1)
            continue;
        std::vector<double> r;
        double v;
        while (ls >> v)
            r.push_back(v);
        if (!r.empty())
            d.rows.push_back(r);
    }
    return d;
}

/* The reference values: name -> values by sample. */
std::map<std::string, std::vector<double>> oracle()
{
    std::map<std::string, std::vector<double>> m;
    std::ifstream in(KS_TEST_DATA_DIR "/modelcheck_sweeps.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A line is a name, a sample index and a value. The index decides the place in the vector,
        // so lines may come in any order, and an index that is left out stays 0.
        std::istringstream ls(line);
        std::string name;
        size_t i;
        double v;
        ls >> name >> i >> v;
        auto& vec = m[name];
        if (vec.size() <= i)
            vec.resize(i + 1);
        vec[i] = v;
    }
    return m;
}

// One complete car per test. Derived fixtures must run this SetUp first and this TearDown last,
// because they work on the car and the globals set here.
class McCar : public ::testing::Test {
protected:
    cartest::HelperRoad road;
    tInfo* vhcl = nullptr;
    tInfo* testRun = nullptr;
    tInfo* simParam = nullptr;
    tInfo* steerInf = nullptr;
    fs::path dir;

    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        Vehicle_Init();
        SimCore.VhclReloaded = 1;
        SimCore.VhclClass = 1;
        SteeringDisabled = 1;
        ASSERT_EQ(BodyFrame_Init(), 0);
        vhcl = InfoCreate();
        Car_WriteDefaultDataSet(vhcl);
        testRun = InfoCreate();
        InfoSetString(testRun, "Vehicle", "DefaultCar");
        InfoSetString(testRun, "~SimCore.DummyTestRun", "1");   /* the dummy tires, no tire files */
        SimCore.TestRunInf = testRun;
        SimCore.VehicleInf = vhcl;
        ASSERT_EQ(road.build(true), 0);
        Env = Env_Template;
        // Env holds a bare pointer to an object that the fixture's road owns, so the road has to
        // outlive its use through Env.
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
        LogCatcher log;
        ASSERT_EQ(Car_New(vhcl), 0) << log.text();
        Steering_GenAngle_Register();
        steerInf = InfoCreate();
        InfoSetString(steerInf, "Steering.Kind", "GenAngle 1");
        // 80 rad of steering wheel per metre of rack: a rack travel of 0.05 m takes 4 rad.
        InfoSetString(steerInf, "Steering.Rack2StWhl", "80");
        ASSERT_EQ(Steering_New(steerInf, CarCorner_LeftSteerAngleAt), 0);
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        SimCore.Time = 0;
        SimCore.DeltaT = 0.001;
        // Process id and test name make the folder unique, so tests running side by side do not
        // overwrite one another's Selection and result files.
        dir = fs::temp_directory_path()
              / ("ks_mcsweep_" + std::to_string(::getpid()) + "_"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A failed test leaves its folder behind, so one with the same name is emptied before use;
        // a stale result file could otherwise satisfy an existence check.
        fs::remove_all(dir);
        fs::create_directories(dir);
        /* the selections name the folder absolutely: it is the run's output folder */
        std::snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", dir.c_str());
        simParam = InfoCreate();
        InfoSetString(simParam, "ModelCheck.FName", (dir / "Selection").c_str());
        SimCore.SimParam = simParam;
        // The tests compare Log_nError with exact counts, so whatever the set-up logged is dropped
        // here.
        Log_Reset();
    }
    void TearDown() override
    {
        // Ends the report before its folder is removed. Some tests have closed it themselves by
        // now, so this can be a second call.
        ModelCheck_Close();
        SimCore.Dir.Output[0] = '\0';
        Steering_Delete();
        InfoDestroy(steerInf);
        Car_Delete();
        InfoDestroy(vhcl);
        // The globals let go of the test run before it is destroyed; the same order is kept for
        // SimParam below.
        SimCore.TestRunInf = nullptr;
        SimCore.VehicleInf = nullptr;
        InfoDestroy(testRun);
        SimCore.SimParam = nullptr;
        InfoDestroy(simParam);
        SimCore.Dir.ModelCheck[0] = '\0';
        // Env still points into the road object, so it is reset before the next line replaces that
        // object.
        Env = Env_Template;
        road = cartest::HelperRoad{};
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
        SimCore.State = SCState_Idle;
        DrivMan.SteerBy = 0;
        Vehicle.Ignition = 0;
        Vehicle_Init();
        Model_Cleanup();
        // After a failure the folder stays, so that the selection, report and sweep files can be
        // looked at.
        if (!HasFailure())
            fs::remove_all(dir);
        Log_Reset();
    }

    /* Writes the selection file with the keys and opens the report; the selection object. */
    tInfo* begin(std::initializer_list<std::pair<const char*, const char*>> keys)
    {
        std::ofstream f(dir / "Selection");
        // The keys of a test are written after these defaults. The design report test therefore
        // has VehicleChar_BeforePre.DoIt twice, 0 and then 1, and relies on the later one
        // counting.
        f << "#QUORVANT1 - Do not remove this line!\nOutputDir = " << dir.string() << "\nFormat = ascii\nVehicleChar_BeforePre.DoIt = 0\n";
        for (const auto& k : keys)
            f << k.first << " = " << k.second << "\n";
        // Closed before ModelCheck_Begin reads the file, as the text may still sit in the stream's
        // buffer.
        f.close();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a pointer.
        EXPECT_EQ(ModelCheck_Begin(), 0);
        return SimCore.ModelCheckInf;
    }
    /* The report as written so far. */
    std::string report()
    {
        // The report is still open for writing; without the flush the end of the text could be
        // missing from what is read back.
        std::fflush(ModelCheck_GetFile());
        // While the check is open the text is under the temporary sibling name, not under
        // ModelCheck.txt itself.
        return slurp(Plat_TempSibling((dir / "ModelCheck.txt").c_str()));
    }
    /* The sweep ranges of the demo selection. */
    static constexpr std::pair<const char*, const char*> KnCKeys[] = {
        {"SuspKnC.DoIt", "1"},
        {"SuspKnC.Parallel.SuspFL.q0", "-0.05 0.05"},
        {"SuspKnC.Parallel.SuspFR.q0", "-0.05 0.05"},
        {"SuspKnC.Parallel.SuspRL.q0", "-0.05 0.05"},
        {"SuspKnC.Parallel.SuspRR.q0", "-0.05 0.05"},
        {"SuspKnC.AntiParallel.SuspFL.q0", "-0.05 0.05"},
        {"SuspKnC.AntiParallel.SuspFR.q0", "0.05 -0.05"},
        {"SuspKnC.AntiParallel.SuspRL.q0", "-0.05 0.05"},
        {"SuspKnC.AntiParallel.SuspRR.q0", "0.05 -0.05"},
        {"SuspKnC.Steering.qSteer", "-0.05 0.05"},
        {"SuspKnC.Brake.Frc_Brake", "0 2000"},
    };
};

bool has(const std::string& t, const std::string& s)
{
    return t.find(s) != std::string::npos;
}

/* ---------------- Reports ---------------- */

TEST_F(McCar, DesignReportAxleGeometryAndReducedMasses)
{
    tInfo* sel = begin({{"VehicleChar_BeforePre.DoIt", "1"}});
    LogCatcher log;
    ASSERT_EQ(Car_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    const std::string t = report();
    const std::string hashes(77, '#');
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // heading opens the report.
    EXPECT_EQ(t.rfind(hashes + "\n# Vehicle Characteristics in Design Configuration\n" + hashes + "\n\nCreation Date     :  ", 0), 0u)
        << t;
    EXPECT_TRUE(has(t, "Vehicle           :  DefaultCar\n")) << t;
    EXPECT_TRUE(has(t, "Susp Front        :  (vehicle parameter set)\n"));
    EXPECT_TRUE(has(t, "WheelBase (WC)      :            1.800 m         (respective to ConBdy1)\n")) << t;
    EXPECT_TRUE(has(t, "                         F:      0.900 m   F/WB: +0.5\n")) << t;
    EXPECT_TRUE(has(t, "                         R:     -0.900 m   R/WB: -0.5\n")) << t;
    EXPECT_TRUE(has(t, "TrackWidth (WC)     :    F:      2.000 m\n                    :    R:      2.000 m\n")) << t;
    // 1000 kg at 9.806 m/s^2 is 9806 N. The centre of mass lies midway between the axles, so an
    // axle carries 4903 N and a single suspension 2451.5 N.
    EXPECT_TRUE(has(t, "AxleFz              :    F:   2451.500 N     RW:   2451.500 N  (per susp)\n")) << t;
    EXPECT_TRUE(has(t, "                         F:   4903.000 N     RA:   4903.000 N  (per axle)\n")) << t;
    EXPECT_TRUE(has(t, "AxleMass            :    F:    500.000 kg     R:    500.000 kg\n")) << t;
    // An axle's reduced mass is the inertia over its distance to the centre of mass times the
    // wheelbase: 2000 / (0.9 * 1.8) = 1234.568 kg. The coupling mass is the remainder, 1000 - 2 *
    // 1234.568 = -1469.136 kg, and may be negative.
    EXPECT_TRUE(has(t, "Red.Masses          :    F:   1234.568 kg     R:   1234.568 kg     C:  -1469.136 kg\n")) << t;
    EXPECT_TRUE(has(t, "     total          :    m:   1000.000 kg     I:   2000.000 kg*m^2 (respective to ConBdy1)\n"))
        << t;
    for (const char* w : {" WC FL  ", " WC FR  ", " WC RL  ", " WC RR  ", " CFL+Wheel", " CRR+Wheel", "   A.Load3",
                          "TrimLoadA CoM       :    -- not defined --\n"})
        EXPECT_TRUE(has(t, w)) << w;
    // Rows of second axles and of other bodies must not appear for a four-wheel car with one body.
    for (const char* w : {"WC RL2", "Susp Rear2", "Susp Front2", "Tire rear2", "CRL2+Wheel", "Cab.Bdy", "LoadA0 CoM"})
        EXPECT_FALSE(has(t, w)) << w;
    EXPECT_NE(t.find("\n\n" + std::string(79, '-') + "\n\n\n"), std::string::npos);
}

/* More axles add their rows; a zero wheelbase warns in the report and leaves non-finite reduced
 * masses, with nothing in the log; no report stream fails. */
TEST_F(McCar, DesignReportAxlesZeroWheelbaseAndNoStream)
{
    begin({});
    // Only the counts are raised; the car itself was built with four wheels. Moving the six wheel
    // frames to the origin of Fr1 then makes the wheelbase exactly zero.
    Vehicle.nWheels = 6;
    Vehicle_nAxle = 1;
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 3; k++)
            car.Corner[i]->frame.t_0[k] = car.Fr1.t_0[k];
    LogCatcher log;
    ASSERT_EQ(ModelCheck_VehicleCharBeforePre(), 0);
    // The counts go back to the real car before anything else, including the teardown, works with
    // them.
    Vehicle.nWheels = 4;
    Vehicle_nAxle = 0;
    const std::string t = report();
    for (const char* w : {"Susp Rear2", "Tire rear2 left", "Tire rear2 right", " WC RL2", " WC RR2", " CRL2+Wheel",
                          " CRR2+Wheel"})
        EXPECT_TRUE(has(t, w)) << w;
    EXPECT_FALSE(has(t, "Front2"));
    EXPECT_TRUE(has(t, "\nWARNING: No road contact in Design Configuration due to\n"
                       "         high wheel carrier z-position or too small tire radius\n\n"
                       "WheelBase (WC)      :            0.000 m"))
        << t;
    const size_t red = t.find("Red.Masses");
    // Stops the test if the row is missing, as substr with npos would throw.
    ASSERT_NE(red, std::string::npos);
    EXPECT_TRUE(has(t.substr(red, 80), "inf") || has(t.substr(red, 80), "nan")) << t.substr(red, 80);
    EXPECT_EQ(Log_nError, 0);
    EXPECT_FALSE(log.has("WARNING")) << log.text();

    // From here there is no report file, which is the state in which the function has to give -1
    // and log the reason.
    ModelCheck_Close();
    LogCatcher log2;
    EXPECT_EQ(ModelCheck_VehicleCharBeforePre(), -1);
    EXPECT_TRUE(log2.has("ModelCheck not initialized"));
}

TEST_F(McCar, ReportAfterPreProcessing)
{
    tInfo* sel = begin({{"VehicleChar_AfterPre.DoIt", "1"}});
    ASSERT_EQ(Car_ModelCheck(sel), 0);
    LogCatcher log;
    ASSERT_EQ(Car_VehicleCharAfterPre(sel), 0) << log.text();
    std::string t = report();
    EXPECT_TRUE(has(t, "\n\n\n" + std::string(77, '#') + "\n# Vehicle Characteristics in Equilibrium Configuration\n"));
    const size_t q = t.find("compression q0      :    ");
    ASSERT_NE(q, std::string::npos) << t;
    // The label is 25 characters long, so the row starts at q + 25 and runs to the line end. It
    // holds a number and a mark word for each wheel column.
    std::istringstream row(t.substr(q + 25, t.find('\n', q) - q - 25));
    int n = 0;
    double v;
    std::string mark;
    /* the springs of 24000 N/m from l0 0.1 m and the push buffers from 20 mm carry the body */
    while (row >> v >> mark) {
        // The spring force is zero at q0 = 0.05 m and the push buffer starts at 0.02 m, both with
        // 24000 N/m: 24000 * 0.0360729 + 24000 * 0.0660729 = 865.75 + 1585.75 = 2451.5 N, a
        // quarter of the weight.
        EXPECT_NEAR(v, 0.0860729, 1e-4);
        n++;
    }
    EXPECT_EQ(n, 4);
    const size_t nf = t.find("Normal force             N          ");
    ASSERT_NE(nf, std::string::npos);
    // Label and unit take 36 characters and the first value 10. It is the front axle's total,
    // hence the sum of contacts 0 and 1.
    EXPECT_NEAR(std::stod(t.substr(nf + 36, 10)), car.Contact[0]->Frc_W[2] + car.Contact[1]->Frc_W[2], 1e-3);
    /* four wheel columns, two more with rear twins */
    auto heads = [](const std::string& s) {
        // Reports are appended to the same file, so the search runs from the end to find the
        // heading of the newest one. The words after the 25 characters of label are the columns.
        const size_t w = s.rfind("\n                    :      FL");
        const std::string line = s.substr(w + 1, s.find('\n', w + 1) - w - 1);
        std::istringstream ls(line.substr(25));
        int k = 0;
        std::string word;
        while (ls >> word)
            k++;
        return k;
    };
    EXPECT_EQ(heads(t), 4);
    car.TwinTiresOn[0] = 1;
    ASSERT_EQ(Car_VehicleCharAfterPre(sel), 0);
    // Switched off straight after the call, so that the simulated twin tires are not left on for
    // the rest of the test and the teardown.
    car.TwinTiresOn[0] = 0;
    t = report();
    EXPECT_EQ(heads(t), 6);
    EXPECT_TRUE(has(t, "  TwinRL        ")) << t;
    /* not selected, and no report */
    InfoSetString(sel, "VehicleChar_AfterPre.DoIt", "0");
    // A report that is not selected gives 1, apart from 0 for written and -1 for an error.
    EXPECT_EQ(ModelCheck_VehicleCharAfterPre(sel), 1);
    InfoSetString(sel, "VehicleChar_AfterPre.DoIt", "1");
    ModelCheck_Close();
    // The selection from begin was SimCore.ModelCheckInf, which belongs to the check just closed,
    // so the last call gets an object of the test's own.
    tInfo* sel2 = InfoCreate();
    InfoSetString(sel2, "VehicleChar_AfterPre.DoIt", "1");
    EXPECT_EQ(ModelCheck_VehicleCharAfterPre(sel2), -1);
    InfoDestroy(sel2);
}

/* ---------------- Kinematics-and-compliance sweeps ---------------- */

TEST_F(McCar, KnCSweepFilesAgainstTheReference)
{
    // The file is written here by hand because begin takes an initializer list, which cannot be
    // made from a vector put together at run time.
    std::vector<std::pair<const char*, const char*>> keys(std::begin(KnCKeys), std::end(KnCKeys));
    // Zero steps still give one sample, so the Accel file ends up with a single row and is left
    // out of the loop over the 101-row files.
    keys.push_back({"SuspKnC.Accel.Steps", "0"});
    std::ofstream f(dir / "Selection");
    f << "#QUORVANT1 - Do not remove this line!\nOutputDir = " << dir.string() << "\nFormat = ascii\nVehicleChar_BeforePre.DoIt = 0\n";
    for (const auto& k : keys)
        f << k.first << " = " << k.second << "\n";
    f.close();
    ASSERT_EQ(ModelCheck_Begin(), 0);
    tInfo* sel = SimCore.ModelCheckInf;
    LogCatcher log;
    ASSERT_EQ(Car_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    /* three pre-steps and 101 samples of 1 s per variation, 5 of which have only one sample */
    EXPECT_NEAR(SimCore.Time, 5 * 104 + 4, 1e-6);
    const auto ref = oracle();

    for (const char* v : {"Parallel", "AntiParallel", "Steering", "Brake", "Side"}) {
        SCOPED_TRACE(v);
        const DatFile d = readDat(dir / (std::string("SuspKnC_") + v + ".dat"));
        ASSERT_EQ(d.rows.size(), 101u);
        // Time in a file counts from the start of its own variation: three pre-steps and the first
        // sample of 1 s give 4. SimCore.Time runs on over the whole check, to 5 * (3 + 101) + (3 +
        // 1) = 524 s.
        for (size_t r = 0; r < d.rows.size(); r++)
            ASSERT_NEAR(d.at(r, "Time"), 4.0 + r, 1e-4);
        EXPECT_TRUE(fs::exists(dir / (std::string("SuspKnC_") + v + ".dat.info")));
    }
    EXPECT_EQ(readDat(dir / "SuspKnC_Accel.dat").rows.size(), 1u);

    const DatFile par = readDat(dir / "SuspKnC_Parallel.dat");
    for (size_t r = 0; r < 101; r++) {
        // The files give travel in mm, the keys in m: -0.05 m appears as -50.
        EXPECT_NEAR(par.at(r, "SuspFL.q0"), ref.at("Par.q0")[r], 1e-3);
        // The reference holds magnitudes for toe and camber, so the sign is taken off before the
        // comparison.
        EXPECT_NEAR(std::fabs(par.at(r, "ToeFL")), ref.at("Par.absToe")[r], 1e-3);
        EXPECT_NEAR(std::fabs(par.at(r, "CamberFL")), ref.at("Par.absCamber")[r], 1e-4);
        EXPECT_NEAR(par.at(r, "SuspF.TrackWidth"), ref.at("Par.TrackF")[r], 1e-5);
    }
    /* 0.035 rad/m = 0.12032 min/mm */
    EXPECT_NEAR(std::fabs(par.at(100, "ToeFL") - par.at(0, "ToeFL")) / 100.0, 0.12032, 1e-4);
    const DatFile anti = readDat(dir / "SuspKnC_AntiParallel.dat");
    EXPECT_NEAR(anti.at(0, "SuspFR.q0"), 50.0, 1e-3);
    // q1 is the travel of the opposite wheel. The right wheel runs from 0.05 to -0.05 m and the
    // left one the other way, so the first sample has 50 mm and -50 mm.
    EXPECT_NEAR(anti.at(0, "SuspFR.q1"), -50.0, 1e-3);

    const DatFile st = readDat(dir / "SuspKnC_Steering.dat");
    for (size_t r = 0; r < 101; r++) {
        EXPECT_NEAR(st.at(r, "Steer.SteerAng"), ref.at("Steer.SteerAng")[r], 1e-3);
        EXPECT_NEAR(st.at(r, "Steer.q"), ref.at("Steer.q")[r], 1e-3);
    }
    // The ratios are compared at three samples away from the ends of the range, each against the
    // reference's first value, with a fixed tolerance of 0.16 and about 0.035.
    for (size_t r : {10u, 50u, 90u}) {
        EXPECT_NEAR(st.at(r, "Steer.i_StAng2rz"), ref.at("Steer.i_StAng2rz")[0], 0.01 * 16);
        EXPECT_NEAR(st.at(r, "Steer.i_qSteer2rz"), ref.at("Steer.i_qSteer2rz")[0], 0.01 * 3.4907);
    }
    /* steered wheels only */
    EXPECT_GE(st.col("SuspFL.CastorAng"), 0);
    EXPECT_GE(st.col("SuspFR.KingpinOffset"), 0);
    EXPECT_LT(st.col("SuspRL.CastorAng"), 0);
    EXPECT_GE(st.col("KinRollCenter_F.z"), 0);
    EXPECT_GE(st.col("KinRollCenter_R.y"), 0);
    EXPECT_LT(st.col("SuspRL2.q0"), 0);

    /* the brake force on the left wheels only, with its torque at the tire radius */
    const DatFile br = readDat(dir / "SuspKnC_Brake.dat");
    EXPECT_NEAR(br.at(100, "SuspFL.Frc2CExt_1.x"), 2000, 1e-2);
    // The last sample has the full 2000 N; with a lever arm of 0.31 m the torque is -620 Nm.
    EXPECT_NEAR(br.at(100, "SuspFL.Trq2CExt_1.y"), -2000 * 0.31, 1e-2);
    EXPECT_NEAR(br.at(100, "SuspRL.Frc2CExt_1.x"), 2000, 1e-2);
    EXPECT_EQ(br.at(100, "SuspFR.Frc2CExt_1.x"), 0.0);
    EXPECT_EQ(br.at(100, "SuspRR.Trq2CExt_1.y"), 0.0);
    /* the car is the check's copy again and the steering at rest */
    EXPECT_EQ(VehicleControl.Steering.Ang, 0.0);
    EXPECT_EQ(DrivMan.SteerBy, static_cast<uint32_t>(SteerBy_Angle));
}

/* ---------------- Force-element sweeps ---------------- */

TEST_F(McCar, ForceElementFilesAgainstTheReference)
{
    tInfo* sel = begin({{"SuspForceEl.DoIt", "1"},
                        {"SuspForceEl.LengthForce.Parallel.SuspFL.q0", "-0.05 0.05"},
                        {"SuspForceEl.LengthForce.Parallel.SuspFR.q0", "-0.05 0.05"},
                        {"SuspForceEl.LengthForce.Parallel.SuspRL.q0", "-0.05 0.05"},
                        {"SuspForceEl.LengthForce.Parallel.SuspRR.q0", "-0.05 0.05"},
                        {"SuspForceEl.VelForce.SuspFL.q0p", "-1 1"},
                        {"SuspForceEl.VelForce.SuspRR.q0p", "-1 1"}});
    LogCatcher log;
    ASSERT_EQ(Car_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    // A variation takes its first sample at 10030 s and the next ones 10 s apart, so the 101st
    // falls at 10030 + 100 * 10 = 11030 s.
    EXPECT_NEAR(SimCore.Time, 3 * 11030, 1e-6);
    const auto ref = oracle();
    for (const char* v : {"LengthForce_Parallel", "LengthForce_AntiParallel", "VelForce"}) {
        SCOPED_TRACE(v);
        const DatFile d = readDat(dir / (std::string("SuspForceEl_") + v + ".dat"));
        ASSERT_EQ(d.rows.size(), 101u);
        EXPECT_NEAR(d.at(0, "Time"), 10030, 1e-2);
        EXPECT_NEAR(d.at(1, "Time"), 10040, 1e-2);
    }
    const DatFile p = readDat(dir / "SuspForceEl_LengthForce_Parallel.dat");
    for (size_t r = 0; r < 101; r++) {
        EXPECT_NEAR(p.at(r, "SuspFL.q0"), ref.at("Par.q0")[r], 1e-3);
        EXPECT_NEAR(p.at(r, "SpringFL.Frc"), ref.at("Frc.SpringFrc")[r], 0.05);
        EXPECT_NEAR(p.at(r, "SpringFL.l"), ref.at("Frc.SpringL")[r], 1e-3);
        for (const char* b : {"BufferFL.Frc", "BufferRR.Frc"})
            EXPECT_NEAR(p.at(r, b), ref.at("Frc.BufferFrc")[r], 0.05) << b << " " << r;
        // The length sweep holds the wheels still at each position, so the dampers must add
        // nothing to the force.
        EXPECT_EQ(p.at(r, "DampFL.Frc"), 0.0);
    }
    // The spring gives 24000 * (q0 - 0.05 m): -2400 N at -0.05 m and zero at 0.05 m. The buffers
    // engage 0.02 m from the middle, so 0.03 m of buffer travel gives 720 N at one end and -720 N
    // at the other.
    EXPECT_NEAR(p.at(0, "SpringFL.Frc"), -2400, 0.05);
    EXPECT_NEAR(p.at(100, "SpringFL.Frc"), 0, 0.05);
    EXPECT_NEAR(p.at(0, "BufferFL.Frc"), -720, 0.05);
    EXPECT_NEAR(p.at(100, "BufferFL.Frc"), 720, 0.05);

    const DatFile vel = readDat(dir / "SuspForceEl_VelForce.dat");
    for (size_t r = 0; r < 101; r++) {
        const double v = vel.at(r, "DampFL.v");
        // Magnitudes on both sides keep the check independent of the sign conventions for damper
        // speed and force.
        EXPECT_NEAR(std::fabs(vel.at(r, "DampFL.Frc")), 24000 * std::fabs(v), 0.5) << r;
        EXPECT_EQ(vel.at(r, "SpringFL.Frc"), 0.0);
        EXPECT_EQ(vel.at(r, "BufferFL.Frc"), 0.0);
    }
    EXPECT_NEAR(std::fabs(vel.at(0, "DampFL.v")), 1.0, 1e-4);
}

/* A parameter error while the second variation is prepared fails the check after the first
 * file was written completely. */
TEST_F(McCar, ForceSweepSetupErrorStopsTheCheck)
{
    tInfo* sel = begin({{"SuspForceEl.DoIt", "1"}, {"SuspForceEl.LengthForce.AntiParallel.Frc_Side", "a b"}});
    LogCatcher log;
    EXPECT_EQ(Car_ModelCheck(sel), -1);
    EXPECT_EQ(readDat(dir / "SuspForceEl_LengthForce_Parallel.dat").rows.size(), 101u);
    // The variation that failed leaves no result file, and the one after it is not started.
    EXPECT_FALSE(fs::exists(dir / "SuspForceEl_LengthForce_AntiParallel.dat"));
    EXPECT_FALSE(fs::exists(dir / "SuspForceEl_VelForce.dat"));
}

/* ---------------- Sweep table ---------------- */

class SweepTable : public McCar {
protected:
    // The check's global table points straight into this vector, so it must keep its size while a
    // test runs.
    std::vector<tKnCSweepCorner> table;
    tInfo* sel = nullptr;
    void SetUp() override
    {
        McCar::SetUp();
        /* the car placed and in the check's equilibrium, as the sweeps find it */
        tInfo* s0 = begin({});
        ASSERT_EQ(Car_ModelCheck(s0), 0);
        // Ends the check that was run only to place the car; s0 is not used after this.
        ModelCheck_Close();
        Car_SetSimPhase(SP_Sim);
        DrivMan.SteerBy = SteerBy_Angle;
        // Room for eight wheels, although the car has four: tests of second axles raise the row
        // count without allocating again.
        table.assign(8, tKnCSweepCorner{});
        carModelCheck.sweepTable.n = 4;
        carModelCheck.sweepTable.row = table.data();
        sel = InfoCreate();
    }
    void TearDown() override
    {
        // The global pointer is cleared before the base teardown, so nothing there can reach the
        // rows through it.
        carModelCheck.sweepTable.n = 0;
        carModelCheck.sweepTable.row = nullptr;
        InfoDestroy(sel);
        McCar::TearDown();
    }
};

TEST_F(SweepTable, SetupRulesAndStep)
{
    /* brake force alone: left wheels, torque -r F; N 1 as N 2; keys of one or three numbers
     * ignored; a single rack number is the start only */
    InfoSetString(sel, "V.Frc_Brake", "100 300");
    InfoSetString(sel, "V.SuspFR.q0", "0.01");
    InfoSetString(sel, "V.SuspRL.q0", "0.01 0.02 0.03");
    InfoSetString(sel, "V.SuspRR.q0p", "0.5 1.5");
    // The name is the prefix of the keys, followed by the number of samples and the kind of
    // variation. One sample counts as two, so the increment is (300 - 100) / 1 = 200 and not a
    // division by zero.
    ModelCheck_SweepSetup(sel, "V", 1, 1);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const tKnCSweepCorner& R = table[i];
        const bool left = i % 2 == 0;
        EXPECT_EQ(R.FrcX.start, left ? 100.0 : 0.0);
        EXPECT_EQ(R.FrcX.inc, left ? 200.0 : 0.0);
        EXPECT_NEAR(R.TrqY.end, left ? -0.31 * 300 : 0.0, 1e-12);
        // SuspFR has one number and SuspRL three; only a pair makes a range, so both stay without
        // an increment.
        EXPECT_EQ(R.q0Key.inc, 0.0);
    }
    EXPECT_EQ(table[3].q0p.start, 0.5);
    EXPECT_EQ(table[3].q0p.inc, 1.0);
    EXPECT_EQ(table[3].q1.inc, 0.0);   /* kind 1: q1 from the zero group */

    /* step -3 takes the corner values of step -2 */
    ModelCheck_SweepSetStep(-3);
    // Start plus step times increment, with the step held at -2: 100 - 2 * 200 = -300 N. The
    // torque follows as -0.31 * -300 = 93 Nm.
    EXPECT_EQ(car.Corner[0]->Frc2CExt_1[0], 100.0 - 2 * 200.0);
    EXPECT_NEAR(car.Corner[0]->Trq2CExt_1[1], -0.31 * (100.0 - 400.0), 1e-9);
    // The rate key q0p ends up in q[1] of the corner: 0.5 - 2 * 1.0 = -1.5.
    EXPECT_EQ(car.Corner[3]->q[1], 0.5 - 2.0);
    EXPECT_EQ(car.Corner[1]->Frc2CExt_1[0], 0.0);

    /* parallel kind: q1 from the other wheel of the axle */
    InfoSetString(sel, "P.SuspFL.q0", "-0.05 0.05");
    InfoSetString(sel, "P.SuspFR.q0", "0.05 -0.05");
    ModelCheck_SweepSetup(sel, "P", 101, 2);
    EXPECT_EQ(table[0].q1.start, 0.05);
    EXPECT_EQ(table[1].q1.start, -0.05);
    // 101 samples have 100 intervals: (0.05 + 0.05) / 100 = 0.001 m.
    EXPECT_NEAR(table[0].q0.inc, 0.001, 1e-15);
    EXPECT_EQ(table[0].FrcX.start, 0.0);   /* cleared from the last variation */

    /* a rack range whose start is 0 leaves the steering wheel at 0 */
    InfoSetString(sel, "S.qSteer", "0 0.05");
    ModelCheck_SweepSetup(sel, "S", 11, 1);
    EXPECT_EQ(carModelCheck.steerAngSweep[1], 0.0);
    EXPECT_EQ(carModelCheck.steerAngSweep[2], 0.0);
    // Index 0 holds the increment, 1 the start and 2 the end. Eleven samples from 0 to 0.05 m give
    // 0.05 / 10 = 0.005 m.
    EXPECT_NEAR(carModelCheck.qSteer[0], 0.005, 1e-15);
    /* a single number: the start only, the search in whole degrees to and from it */
    InfoSetString(sel, "T.qSteer", "-0.01");
    ModelCheck_SweepSetup(sel, "T", 11, 1);
    EXPECT_EQ(carModelCheck.qSteer[1], -0.01);
    EXPECT_EQ(carModelCheck.qSteer[2], 0.0);
    // Turned back into degrees to show that the search stops on a whole degree and does not
    // interpolate to the exact rack position.
    const double a0 = carModelCheck.steerAngSweep[1] / 0.017453292;
    EXPECT_NEAR(a0, std::round(a0), 1e-6);
    EXPECT_NEAR(a0, -46.0, 1e-6);   /* 0.8 rad = 45.8 deg, just beyond */
    EXPECT_EQ(carModelCheck.steerAngSweep[2], 0.0);
    EXPECT_EQ(Steering.L.q, 0.0);   /* the interface cleared after the search */
}

/* The wheels of a second rear and second front axle read the keys of the first. */
TEST_F(SweepTable, SecondAxlesReadTheFirstAxlesKeys)
{
    carModelCheck.sweepTable.n = 8;
    InfoSetString(sel, "V.SuspRL.q0", "0.01 0.02");
    InfoSetString(sel, "V.SuspFR.Frc.z", "5 6");
    ModelCheck_SweepSetup(sel, "V", 2, 1);
    // Row 4 is the left wheel of the second rear axle and takes SuspRL's range; row 7, the right
    // wheel of the second front axle, takes SuspFR's. Rows 5 and 6 stay zero because their own
    // side has no key.
    EXPECT_EQ(table[4].q0.start, 0.01);
    EXPECT_EQ(table[5].q0.start, 0.0);
    EXPECT_EQ(table[7].FrcZ.end, 6.0);
    EXPECT_EQ(table[6].FrcZ.end, 0.0);
}

/* A rack that cannot reach the range stops the angle search with an error instead of turning the
 * steering wheel for ever. */
TEST_F(SweepTable, UnreachableRackEndsTheSearch)
{
    InfoSetString(sel, "V.qSteer", "-10 10");
    LogCatcher log;
    ModelCheck_SweepSetup(sel, "V", 11, 1);
    EXPECT_TRUE(log.has("rack position -10 m not reached")) << log.text();
    EXPECT_TRUE(log.has("rack position 10 m not reached")) << log.text();
    // Start and end of the range are searched separately, so an error at the first does not keep
    // the second from being tried.
    EXPECT_EQ(Log_nError, 2);
}

/* Straight ahead gives no turning circle; without rack motion the derivatives by rack travel use
 * the divisor 1e-6; front and rear values always come from wheels 0, 1 and 2, 3. */
TEST_F(SweepTable, EvaluationDivisorsAndTurningCircle)
{
    // No key starts with this name, so the set-up leaves cleared rows and the evaluation sees only
    // what the test writes into the corners.
    ModelCheck_SweepSetup(sel, "none", 2, 1);
    for (int i = 0; i < 4; i++)
        car.Corner[i]->tot[SUSP_RZ] = 0.0;
    VehicleControl.Steering.Ang = 0.0;
    ModelCheck_SweepEval();
    EXPECT_EQ(carModelCheck.trackCircleDiam, 0.0);
    car.Corner[0]->tot[SUSP_RZ] = 0.1;
    car.Corner[1]->tot[SUSP_RZ] = 0.1;
    ModelCheck_SweepEval();
    EXPECT_NEAR(table[0].dDisp_dqSteer[SUSP_RZ], 0.1 / 1e-6, 1e-3);
    // The inverse ratio uses the same substitute for the rack travel: 1e-6 / 0.1 = 1e-5.
    EXPECT_NEAR(carModelCheck.iqSteer2rz, 1e-5, 1e-12);
    // Twice the wheelbase over the sine of the steer angle: 3.6 / sin(0.1) is about 36.06 m.
    EXPECT_NEAR(carModelCheck.trackCircleDiam, 2 * 1.8 / std::sin(0.1), 1e-9);
    EXPECT_NEAR(carModelCheck.trackWidthF, 2.0062, 1e-3);
    /* the second axles do not change the front and rear figures */
    Vehicle.nWheels = 8;
    carModelCheck.sweepTable.n = 8;
    ModelCheck_SweepEval();
    // Back to the real wheel count before the expectations and the teardown.
    Vehicle.nWheels = 4;
    EXPECT_NEAR(carModelCheck.trackCircleDiam, 2 * 1.8 / std::sin(0.1), 1e-9);
    EXPECT_NEAR(carModelCheck.trackWidthF, 2.0062, 1e-3);
}

/* ---------------- Drive-unit mount grid ---------------- */

TEST(DriveUnitGrid, RangesListsAndChecks)
{
    // A null nAmpl leaves the key out and gives three amplitudes; a null message means no text is
    // checked. The numbers behind rv count only when it is 0. Example: 1 to 50 Hz in 21 values
    // gives steps of 49 / 20 = 2.45 Hz.
    struct Case {
        const char* ampl;
        const char* freq;
        const char* nAmpl;
        int rv;
        int nFreqs;
        double f0, fStep;
        int nAmpls;
        const char* message;
    } cases[] = {
        {"1 2", "1 50", nullptr, 0, 21, 1.0, 2.45, 3, nullptr},
        {"1 2", "0.5 20", nullptr, 0, 9, 1.0, 19.0 / 8, 3,
         "ModelCheck Drive Unit Mount: min. frequency >= 1.0Hz required. Value is set to 1.0Hz \n"},
        {"1 2", "0.2 0.5", nullptr, 0, 1, 1.0, 0, 3, "max. frequency >= 1.0 Hz required. Value is set to 1.0 Hz \n"},
        {"1 2", "1 50", "12", 0, 21, 1.0, 2.45, 8,
         "ModelCheck Drive Unit Mount: number of amplitudes <= 8 required. Value is set to 8"},
        {"0 2", "1 50", nullptr, -1, 0, 0, 0, 0, "ModelCheck Drive Unit Mount: amplitude > 0.0mm required"},
        {"2 1", "1 50", nullptr, -1, 0, 0, 0, 0, "ModelCheck Drive Unit Mount: max. amplitude >= min. amplitude required"},
        {"1 2", "20 10", nullptr, -1, 0, 0, 0, 0, "max. frequency >= min. frequency required"},
        {"1 2 3", "1 50", nullptr, -1, 0, 0, 0, 0, "ModelCheck Drive Unit Mount: Error reading Key AmplRange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ampl) + " / " + c.freq);
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "DriveUnitMount.AmplRange", c.ampl);
        InfoSetString(inf, "DriveUnitMount.FreqRange", c.freq);
        InfoSetString(inf, "DriveUnitMount.Components", "1 0 1");
        if (c.nAmpl)
            InfoSetString(inf, "DriveUnitMount.nAmpl", c.nAmpl);
        // Errors are counted per case, so one case's rejected input must not show up in the next.
        Log_Reset();
        LogCatcher log;
        tDriveUnitGrid g;
        EXPECT_EQ(ModelCheck_DriveUnitGrid(inf, &g), c.rv) << log.text();
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << log.text();
        }
        if (c.rv == 0) {
            // Raising a frequency to 1 Hz or cutting the amplitude count to 8 gives a message but
            // does not count as an error.
            EXPECT_EQ(Log_nError, 0) << log.text();
            ASSERT_EQ(static_cast<int>(g.freqs.size()), c.nFreqs);
            for (int i = 0; i < c.nFreqs; i++)
                EXPECT_NEAR(g.freqs[i], c.f0 + i * c.fStep, 1e-9);
            ASSERT_EQ(static_cast<int>(g.ampls.size()), c.nAmpls);
            EXPECT_EQ(g.ampls.front(), 1.0);
            EXPECT_NEAR(g.ampls.back(), 2.0, 1e-12);
            // The three flags packed into one number: "1 0 1" gives 1 + 0 + 4 = 5, so a flag in
            // the wrong place changes the sum.
            EXPECT_EQ(g.comps[0] + 2 * g.comps[1] + 4 * g.comps[2], 5);
            EXPECT_STREQ(g.outFName, "DriveUnitMount");
        }
        InfoDestroy(inf);
    }

    /* the components, the explicit lists (which still need both ranges) and the cycles */
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "DriveUnitMount.AmplRange", "1 2");
    InfoSetString(inf, "DriveUnitMount.FreqRange", "1 50");
    LogCatcher log;
    tDriveUnitGrid g;
    // Both ranges are there but Components is not, and it has no default.
    EXPECT_EQ(ModelCheck_DriveUnitGrid(inf, &g), -1);
    EXPECT_TRUE(log.has("ModelCheck Drive Unit Mount: Error reading Key Components")) << log.text();
    InfoSetString(inf, "DriveUnitMount.Components", "0 0 1");
    InfoSetString(inf, "DriveUnitMount.nSimCycles", "0");
    EXPECT_EQ(ModelCheck_DriveUnitGrid(inf, &g), -1);
    EXPECT_TRUE(log.has("ModelCheck Drive Unit Mount: nSimCycles >= 1 required"));
    InfoSetString(inf, "DriveUnitMount.nSimCycles", "5");
    InfoSetString(inf, "DriveUnitMount.UseDataTable", "1");
    InfoSetString(inf, "DriveUnitMount.FreqVec", "0.5 7 60");
    EXPECT_EQ(ModelCheck_DriveUnitGrid(inf, &g), -1);   /* no amplitude list */
    InfoSetString(inf, "DriveUnitMount.AmplVec", "3");
    InfoSetString(inf, "DriveUnitMount.FreqRange", "60 0.5");   /* not checked with lists */
    // A fresh object, so that the lists compared below cannot be left from the failed calls on g.
    tDriveUnitGrid t;
    EXPECT_EQ(ModelCheck_DriveUnitGrid(inf, &t), 0);
    // Listed frequencies are taken as they are: 0.5 Hz is not raised to 1 Hz as it would be in a
    // range.
    EXPECT_EQ(t.freqs, (std::vector<double>{0.5, 7, 60}));
    EXPECT_EQ(t.ampls, (std::vector<double>{3}));
    EXPECT_EQ(t.nSimCycles, 5);
    // The order of the two numbers is ignored with lists, but the key must still hold a pair, so a
    // single number fails.
    InfoSetString(inf, "DriveUnitMount.FreqRange", "1");
    EXPECT_EQ(ModelCheck_DriveUnitGrid(inf, &t), -1);
    InfoDestroy(inf);
}

} // namespace

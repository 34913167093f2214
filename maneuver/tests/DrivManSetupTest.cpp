// The manoeuvre test-run set-up: the initial state, the manoeuvre kinds as read from their
// texts, labels, start manoeuvres of a measurement, the gearbox, shift and controller settings,
// laps, driver and user-driver models, and that the end of the run frees it all. Test runs are
// parameter objects in memory, roads are built in code. Also the powertrain's operation
// state, which the vehicle operator waits for.
#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "fmu/FMU.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "maneuver/VehicleControl.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ExtInp.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Cut to eight digits. Values computed with this constant are compared to 1e-12, while comparisons
// against M_PI need about 1e-7: 90 degrees gives 1.57079628, and pi / 2 is 1.57079633.
constexpr double D2R = 0.017453292;
constexpr double Rpm = 0.104719755;

// Collects the log text from one clear() to the next. A test that expects the same message twice,
// or expects a message to be absent, has to clear it in between, or an earlier line would decide
// the result.
std::string setupLog;

// Appends to the text and does not replace it, so a check at the end of a test still finds a
// message logged at its start.
int setupLogHook(int, const char* line)
{
    setupLog += line;
    return 1;
}

// Matches a part of the text anywhere in the collected log. Expectations that end in a newline
// also pin the end of the message.
bool setupLogged(const std::string& part)
{
    return setupLog.find(part) != std::string::npos;
}

/* A user driver kind of the test: counts its live instances. */
int udLive = 0;
// The handle is the key text itself, not an allocation. UserDriverModel reads it back from the
// model instance to see which key the model was created for, and udDelete therefore has nothing to
// free.
void* udNew(tInfo*, void*, const char* key)
{
    ++udLive;
    return const_cast<char*>(key);   /* any non-NULL handle */
}
int udCalc(void*, double)
{
    return 0;
}
// Counts down and does not touch the handle, which is the caller's key text. A balance of 0 after
// the run means each udNew was matched by a delete.
void udDelete(void*)
{
    --udLive;
}

/* A test run, simulation parameters and vehicle data set in memory, a configured car with a
 * five-speed manual gearbox, the operator's built-in kind, and no road unless a test makes one.
 * The process-wide records the set-up writes are put back afterwards. */
class DrivManSetup : public ::testing::Test {
protected:
    // Brings up the model registry, the dictionary and the FMU part before the user driver, which
    // then declares its quantities. The log hook goes in ahead of UserDriver_Init so that its
    // messages are collected too.
    void SetUp() override
    {
        Model_Init();
        DDict_Init();
        FMU_Cleanup();
        FMU_Init();
        ErrClass_ResetDefaults();
        hookSaved = Log_SetHook(setupLogHook);
        setupLog.clear();
        ASSERT_EQ(UserDriver_Init(), 0);
        ASSERT_EQ(UserDriver_DeclQuants(), 0);
        VhclOperator_Register_ZOROperator();
        // The three parameter objects are held twice: SimCore points to them for the code under
        // test, and the fixture keeps its own pointers so that TearDown can free them.
        tr = SimCore.TestRunInf = InfoCreate();
        sp = SimCore.SimParam = InfoCreate();
        vh = SimCore.VehicleInf = InfoCreate();
        SimCore.DeltaT = 0.001;
        // Not the first start of the program. Start number 1 takes the idle operator's settings,
        // which ControllerAndIdleSettings asks for by setting it itself.
        SimCore.TestRun.StartNo = 2;
        // With a valid configuration the gear ratios come from Vehicle. GearBoxData sets this to 0
        // to make the start read the vehicle data set's tables instead.
        Vehicle.CfgValid = 1;
        Vehicle.GBKind = 1;
        Vehicle.nFGears = 5;
        Vehicle.nBGears = 1;
        // Gears count from 1: the ratios are 4, 2, 1.33, 1 and 0.8. A test can tell from iFGear[2]
        // == 2 that the index was not shifted.
        for (int g = 1; g <= 5; g++)
            Vehicle.iFGear[g] = 4.0 / g;
        Vehicle.iBGear[1] = 3.5;
        Vehicle.OverhangFront = 0.9;
        Vehicle.SteerByTorque = 0;
        Vehicle.TrailerLen = 0;
        Vehicle.nWheels = 0;
    }
    // Undoes SetUp in dependency order: the user driver and the measurement go while the
    // dictionary and the model registry still exist, then the parameter objects, and last the
    // global records are put back from the copies.
    void TearDown() override
    {
        UserDriver_Cleanup();
        ExtInp_Delete();
        FMU_Cleanup();
        Log_SetHook(hookSaved);
        ErrClass_ResetDefaults();
        DDict_Cleanup();
        Model_Cleanup();
        InfoDestroy(tr);
        InfoDestroy(sp);
        InfoDestroy(vh);
        // Has to come before SimCore is restored. DriverNeedsTheStartRoute stores its object
        // nowhere but in this field, so restoring first would lose the pointer and leak it.
        InfoDestroy(SimCore.ModelCheckInf);
        SimCore = simCoreSaved;
        Env = envSaved;
        Vehicle = vehicleSaved;
        // The public record is cleared as a whole, but of drivMan just the three groups that tests
        // fill by hand or a start fills from keys. Without this a later test would read its
        // predecessor's controller limits or gear count.
        DrivMan = tDrivMan{};
        drivMan.Ctrl = {};
        drivMan.GearBox = {};
        drivMan.Operator = {};
        // Reading a VelExtInput manoeuvre sets this flag to 1, and it lives outside the records
        // restored above.
        driver.ManFlag = 0;
        // Stays empty unless measurement() ran, so a test without a measurement file removes
        // nothing from the disk.
        if (!dataDir.empty())
            std::filesystem::remove_all(dataDir);
    }

    void set(const char* key, const char* value) { InfoSetString(tr, key, value); }
    // Writes one key of manoeuvre n into the test run: man(1, "LatDyn", ...) sets
    // "DrivMan.1.LatDyn". The value goes through "%s", so a percent sign in it is plain text and
    // not a format.
    void man(int n, const char* name, const char* value)
    {
        iSetStringF(tr, ("DrivMan." + std::to_string(n) + "." + name).c_str(), "%s", value);
    }
    /* The straight road's route on the environment, its start 10 m along it. */
    void useRoute()
    {
        // The route has to be in the road before RoadBuilderFinish closes it. Only then is the
        // road hung on the environment, where the set-up looks for the route by its object id.
        road.makeRoute();
        ASSERT_EQ(RoadBuilderFinish(road.r), 0);
        Env.Road = road.r;
        Env.Route.ObjId = road.route;
        Env.Route.Length = 1000;
        Env.StartPos.s = 10;
    }
    /* One manoeuvre read from keys without prefix, as a table row. */
    int read(std::initializer_list<std::pair<const char*, const char*>> keys, tDrivManManeuver& m, int no = 0)
    {
        // A parameter object of its own keeps the keys of one read away from the next. It is gone
        // on return, so the row cannot depend on it afterwards, and messages name no file for it.
        tInfo* inf = InfoCreate();
        for (const auto& k : keys)
            InfoSetString(inf, k.first, k.second);
        // The prefix is empty, so keys are written bare, "LatDyn" and not "DrivMan.0.LatDyn". The
        // number only labels the row and its messages here, as in "Man 7: ...". The row is not
        // entered in the manoeuvre list.
        const int rv = DrivMan_ReadManeuver(inf, &m, no, "");
        InfoDestroy(inf);
        return rv;
    }
    /* An external-input measurement of one sample row (time 0 and 1 s alike). */
    void measurement(const char* channels, const char* row)
    {
        // The process id in the name keeps test processes that run side by side from overwriting
        // each other's measurement.
        dataDir = std::filesystem::temp_directory_path() / ("ks_dmsetup_" + std::to_string(getpid()));
        std::filesystem::create_directories(dataDir);
        const std::filesystem::path file = dataDir / "meas";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ExtInp_New opens it.
        std::ofstream(file) << "#QUORVANT1 - Do not remove this line!\n"
                               "FileIdent = Kestrion-ExtInput 1\n"
                               "Channels = Time "
                            << channels << "\nData:\n\t0 " << row << "\n\t1 " << row << "\n";
        set("ExtInp.FName", file.c_str());
        // A fatal assertion inside a helper leaves only the helper. If the measurement does not
        // load, the calling test goes on and fails at its next expectation as well.
        ASSERT_EQ(ExtInp_New(tr), 0) << setupLog;
    }

    tInfo* tr = nullptr;
    tInfo* sp = nullptr;
    tInfo* vh = nullptr;
    roadahead::Straight road;
    std::filesystem::path dataDir;
    // The copies are taken when the fixture object is built, which is before SetUp writes to the
    // records. GoogleTest builds a new fixture for each test. They are plain member copies, so
    // what the pointers in them refer to is not duplicated.
    tSimCore simCoreSaved = SimCore;
    tEnv envSaved = Env;
    tVehicle vehicleSaved = Vehicle;
    tLogHook hookSaved = nullptr;
};

TEST_F(DrivManSetup, NoManoeuvreWithoutMeasurementFails)
{
    set("DrivMan.nDMan", "0");
    // An empty list alone is the failure, not the count 0 as such: StartManoeuvresGoInFront starts
    // with the same count because a measurement supplies manoeuvres.
    EXPECT_EQ(UserDriver_New(), -1);
    EXPECT_TRUE(setupLogged("DrivMan: No maneuver defined")) << setupLog;
}

/* A count far beyond any test run is refused before the list is sized or read by it. */
TEST_F(DrivManSetup, ManoeuvreCountBeyondTheLimitIsRefusedAtOnce)
{
    set("DrivMan.nDMan", "2000000000");
    EXPECT_EQ(UserDriver_New(), -1);
    EXPECT_TRUE(setupLogged("DrivMan: DrivMan.nDMan = 2000000000 exceeds the limit of 10000 manoeuvres")) << setupLog;
}

/* The initial state: operator, lane offset and the start position on the route for it. */
TEST_F(DrivManSetup, ReadInitTakesOperatorAndStartPosition)
{
    useRoute();
    set("DrivMan.Init.OperatorState", "poweron");
    set("DrivMan.Init.OperatorActive", "0");
    ASSERT_EQ(DrivMan_ReadInit(), 0) << setupLog;
    // A reference, so the second DrivMan_ReadInit below shows up in the same name without fetching
    // the record again.
    const tDrivManInit& init = DrivMan.Init;
    EXPECT_EQ(init.OperatorActive, 0);
    EXPECT_EQ(init.OperatorState, 3);
    EXPECT_EQ(init.StartS, 10);
    EXPECT_NEAR(init.StartPos[0], 10, 1e-6);
    EXPECT_NEAR(init.StartDir[0], 1, 1e-9);
    // The sideways position without a lane offset. The check after the second read needs the
    // difference to it, because the lane's own position on the road is not 0 by rule.
    const double y0 = init.StartPos[1];

    /* moving off: driving, whatever was asked; the lane offset moves the start to the left */
    set("DrivMan.Init.Velocity", "30");
    set("DrivMan.Init.LaneOffset", "1.2");
    // "poweron" and the inactive operator are still in the test run from the first read. A start
    // velocity of 30 overrides both: active 1 and state 4, the code of "drive".
    ASSERT_EQ(DrivMan_ReadInit(), 0) << setupLog;
    EXPECT_EQ(init.OperatorActive, 1);
    EXPECT_EQ(init.OperatorState, 4);
    EXPECT_EQ(DrivMan.LaneOffset, 1.2);
    EXPECT_NEAR(init.StartPos[1] - y0, 1.2, 1e-6);

    // An id that is not the route's. The start position cannot be found then, and the read fails
    // instead of keeping the last position.
    Env.Route.ObjId = 99999;
    EXPECT_EQ(DrivMan_ReadInit(), -1);
    EXPECT_TRUE(setupLogged("DrivMan Startposition: failed to get start position on route")) << setupLog;
}

TEST_F(DrivManSetup, OperatorStateWords)
{
    // "userN" maps to 5 + N, so "user12" is 17. The match covers the whole word and its case:
    // "drivex" and "Drive" are unknown. Unknown, empty and NULL all give 0, the same code as
    // "absent", so a caller cannot tell them apart by the code.
    const struct {
        const char* word;
        int code;
    } cases[] = {{"absent", 0}, {"poweroff", 1}, {"poweracc", 2}, {"poweron", 3}, {"drive", 4},
                 {"user0", 5},  {"user3", 8},    {"user12", 17},  {"keep", -1},   {"drivex", 0},
                 {"Drive", 0},  {"user", 0},     {"userx", 0},    {"", 0},        {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DrivMan_OperatorStateCode(c.word), c.code) << (c.word ? c.word : "(null)");
}

TEST_F(DrivManSetup, LabelsAreCheckedAndTheTableGrows)
{
    // Return values: 0 for added, -1 for a name that does not start with a letter, -2 for a name
    // already taken. The second call fails although its manoeuvre number differs, because the name
    // alone decides.
    EXPECT_EQ(DrivMan_AddLabel("Start", 0), 0);
    EXPECT_EQ(DrivMan_AddLabel("Start", 3), -2);
    EXPECT_TRUE(setupLogged("Label 'Start' already exists"));
    EXPECT_EQ(DrivMan_AddLabel("_x", 1), -1);
    EXPECT_TRUE(setupLogged("Label must start with an alphabetic letter, '_x'"));
    // Room is added seven entries at a time, and refused labels take none. The first label makes
    // 7; with the seven below there are 8, so the table grows to 14 and its old entries must
    // survive the move.
    EXPECT_EQ(drivMan.Use.nLabelAlloc, 7);
    const std::string longName(40, 'L');
    // Thirty letters plus one digit are 31 characters, the longest name that is kept whole. If
    // names were cut one character earlier, the digit would be lost and the second of these would
    // be refused as a duplicate.
    for (int i = 1; i <= 7; i++)
        ASSERT_EQ(DrivMan_AddLabel((longName.substr(0, 30) + std::to_string(i)).c_str(), i), 0);
    EXPECT_EQ(drivMan.Use.nLabel, 8);
    EXPECT_EQ(drivMan.Use.nLabelAlloc, 14);
    EXPECT_EQ(drivMan.Use.Label[0].ManNo, 0);
    EXPECT_EQ(drivMan.Use.Label[7].ManNo, 7);
    /* names are cut to 31 characters: a longer one clashes with its cut twin */
    ASSERT_EQ(DrivMan_AddLabel(longName.c_str(), 9), 0);
    EXPECT_EQ(std::string(drivMan.Use.Label[8].Name), longName.substr(0, 31));
    // Forty-one characters, different from the stored name only in the last one. Both are cut to
    // the same 31 letters, hence the duplicate.
    EXPECT_EQ(DrivMan_AddLabel((longName + "y").c_str(), 10), -2);
}

/* A refused label fails the start, but its manoeuvre is still in the list; "Begin" and "End" are
 * the first and the last manoeuvre. */
TEST_F(DrivManSetup, ManoeuvreWithBadLabelStillReads)
{
    set("DrivMan.nDMan", "2");
    man(0, "Label", "1a");
    man(0, "LongDyn", "Manual");
    man(1, "Label", "Brake");
    man(1, "LongDyn", "Manual");
    EXPECT_EQ(UserDriver_New(), -1);
    EXPECT_TRUE(setupLogged("Label must start with an alphabetic letter, '1a'")) << setupLog;
    EXPECT_EQ(drivMan.List.nMan, 2);
    // "1a" was dropped, so the labels read from the manoeuvres are just "Brake", and "Begin" and
    // "End" are appended after them. "End" carries 1, the index of the second of two manoeuvres.
    ASSERT_EQ(drivMan.Use.nLabel, 3);
    EXPECT_STREQ(drivMan.Use.Label[0].Name, "Brake");
    EXPECT_STREQ(drivMan.Use.Label[1].Name, "Begin");
    EXPECT_STREQ(drivMan.Use.Label[2].Name, "End");
    EXPECT_EQ(drivMan.Use.Label[2].ManNo, 1);
}

TEST_F(DrivManSetup, LateralKindsInSIUnits)
{
    tDrivManManeuver m;
    // The text is value, start and duration: 10 degrees become 0.17453292 rad, T1 is 1 + 0.5 = 1.5
    // s and the rate is 1 / 0.5 = 2. Keeping the inverse means the step need not divide by the
    // duration.
    ASSERT_EQ(read({{"LatDyn", "Step 10 1 0.5"}}, m), 0);
    EXPECT_EQ(m.LatKind, 2);
    EXPECT_EQ(m.SteerMode, 1);
    // Refers into m, so later reads into the same m are visible through it.
    const tDrivManLatRamp& s = m.Lat.Step.Steer;
    EXPECT_EQ(s.Active, 1);
    EXPECT_NEAR(s.Value, 0.17453292, 1e-12);
    EXPECT_EQ(s.T0, 1);
    EXPECT_EQ(s.T1, 1.5);
    EXPECT_EQ(s.Rate, 2);
    EXPECT_EQ(s.Smooth, 0);
    EXPECT_EQ(s.Offset, 0);
    EXPECT_EQ(s.Out[0], &DrivMan.Steer.Ang);
    EXPECT_EQ(s.Out[2], &DrivMan.Steer.AngAcc);
    EXPECT_EQ(m.Lat.Step.Rider.Active, 0);
    // A missing limit is stored as the largest double, so comparing the elapsed time with it does
    // not end the manoeuvre.
    EXPECT_EQ(m.TimeLimit, DBL_MAX);

    // The trailing 1 asks for a smooth ramp. For the same 0.5 s the expected rate is 1, half that
    // of the linear ramp, so the two shapes do not share one meaning of Rate.
    ASSERT_EQ(read({{"LatDyn", "Step 10 1 0.5 abs 1"}}, m), 0);
    EXPECT_EQ(m.Lat.Step.Steer.Smooth, 1);
    EXPECT_EQ(m.Lat.Step.Steer.Rate, 1);

    /* torque mode: Nm, and the rate and acceleration outputs go nowhere */
    ASSERT_EQ(read({{"SteerMode", "Torque"}, {"LatDyn", "Step 5 0 0.2 offset"}, {"Rider", "Lean 3 0 0"}}, m), 0);
    EXPECT_EQ(m.SteerMode, 2);
    EXPECT_EQ(m.Lat.Step.Steer.Value, 5);
    EXPECT_EQ(m.Lat.Step.Steer.Offset, 1);
    EXPECT_EQ(m.LatOffset, 1);
    EXPECT_EQ(m.Lat.Step.Steer.Out[0], &DrivMan.Steer.Trq);
    EXPECT_EQ(m.Lat.Step.Steer.Out[1], &drivMan.DummySink);
    /* a ramp of no length is a step, also for the rider */
    EXPECT_EQ(m.Lat.Step.Rider.Active, 1);
    EXPECT_NEAR(m.Lat.Step.Rider.Value, 3 * D2R, 1e-12);
    EXPECT_EQ(m.Lat.Step.Rider.Rate, 1e10);
    EXPECT_EQ(m.Lat.Step.Rider.Out[0], &DrivMan.Rider.RollAng);

    // 0.5 ms is shorter than the 1 ms step width from SetUp. The plain inverse would be 2000; 1e10
    // is expected instead, as for a ramp of no length.
    ASSERT_EQ(read({{"LatDyn", "Step 1 0 0.0005"}}, m), 0);
    EXPECT_EQ(m.Lat.Step.Steer.Rate, 1e10);

    ASSERT_EQ(read({{"LatDyn", "Driver 1.5"}, {"TimeLimit", "4"}, {"DistLimit", "100"}}, m), 0);
    EXPECT_EQ(m.LatKind, 1);
    EXPECT_EQ(m.Lat.Driver.LatOffsetTarget, 1.5);
    EXPECT_EQ(m.TimeLimit, 4);
    EXPECT_EQ(m.DistLimit, 100);

    /* a steering model that steers by torque makes "ByModel" torque mode */
    Vehicle.SteerByTorque = 1;
    ASSERT_EQ(read({{"LatDyn", "Step 5 0 1"}}, m), 0);
    EXPECT_EQ(m.SteerMode, 2);
    EXPECT_EQ(m.Lat.Step.Steer.Value, 5);
    // A mode named in the test run goes before what the steering model prefers, so the vehicle
    // still steering by torque does not matter here.
    ASSERT_EQ(read({{"SteerMode", "Angle"}, {"LatDyn", "Step 5 0 1"}}, m), 0);
    EXPECT_EQ(m.SteerMode, 1);
}

TEST_F(DrivManSetup, SinusAndItsChecks)
{
    tDrivManManeuver m;
    // Amplitude 3, frequency 0.5, start 1 s, two periods. The frequency is stored as its period, 1
    // / 0.5 = 2 s. Smooth is on when the text does not mention it, while the end flag is off.
    ASSERT_EQ(read({{"LatDyn", "Sinus 3 freq 0.5 1 2"}}, m), 0);
    EXPECT_EQ(m.LatKind, 3);
    const auto& s = m.Lat.Sinus;
    EXPECT_NEAR(s.Amplitude, 3 * D2R, 1e-12);
    EXPECT_EQ(s.Period, 2);
    EXPECT_EQ(s.T0, 1);
    EXPECT_EQ(s.nPeriods, 2);
    EXPECT_EQ(s.Smooth, 1);
    EXPECT_EQ(s.EndFlag, 0);
    EXPECT_EQ(s.Out[0], &DrivMan.Steer.Ang);

    // After "offset" come smooth, phase and end flag: 0, 90 and 1. The phase is stored in radians.
    // With smooth off no warning may appear, which is checked below.
    ASSERT_EQ(read({{"LatDyn", "Sinus 2 period 4 0 1.5 offset 0 90 1"}}, m), 0);
    EXPECT_EQ(s.Period, 4);
    EXPECT_EQ(s.Smooth, 0);
    EXPECT_NEAR(s.Phase, M_PI / 2, 1e-7);
    EXPECT_EQ(s.EndFlag, 1);
    EXPECT_EQ(m.LatOffset, 1);
    EXPECT_FALSE(setupLogged("PhaseOffset"));

    /* a smooth start and a phase do not go together: a warning, the values stay */
    ASSERT_EQ(read({{"LatDyn", "Sinus 2 period 4 0 1 abs 1 30"}}, m, 3), 0);
    EXPECT_TRUE(setupLogged("DM3 Sinus: PhaseOffset and Smooth not possible in combination")) << setupLog;

    const struct {
        const char* text;
        const char* msg;
    } bad[] = {
        {"Sinus 2 period 0 0 1", "DrivMan 4: Period time must be > 0.0"},
        {"Sinus 2 period -2 0 1", "DrivMan 4: Period time must be > 0.0"},
        {"Sinus 2 freq -1 0 1", "DrivMan 4: Frequency has to be >= 0.0"},
    };
    // A refused period is replaced by 1 in the row, not left at 0 or negative. The log is cleared
    // per case because the first two expect the same text.
    for (const auto& b : bad) {
        setupLog.clear();
        EXPECT_EQ(read({{"LatDyn", b.text}}, m, 4), -1) << b.text;
        EXPECT_TRUE(setupLogged(b.msg)) << b.text << ": " << setupLog;
        EXPECT_EQ(m.Lat.Sinus.Period, 1) << b.text;
    }
}

TEST_F(DrivManSetup, SinusSweepDurationAndRates)
{
    tDrivManManeuver m;
    ASSERT_EQ(read({{"LatDyn", "SinusSweep 5 10 freq 0.5 2 0 10 offset exp 1"}}, m), 0);
    EXPECT_EQ(m.LatKind, 4);
    const auto& s = m.Lat.SinusSweep;
    // An exponential sweep from f0 to f1 over n periods lasts n * ln(f1 / f0) / (f1 - f0): with
    // 0.5 Hz, 2 Hz and 10 periods that is 10 * 1.386294 / 1.5 = 9.241962 s. The rates below are
    // the end differences divided by it.
    const double T = 10 * std::log(4.0) / 1.5;
    EXPECT_NEAR(T, 9.241962, 1e-6);
    EXPECT_EQ(s.Mode, 2);
    EXPECT_EQ(s.T0, 0);
    EXPECT_NEAR(s.TEnd - s.T0, T, 1e-12);
    EXPECT_NEAR(s.InvDuration, 1 / T, 1e-12);
    EXPECT_NEAR(s.Amp0, 5 * D2R, 1e-12);
    EXPECT_NEAR(s.Amp1, 10 * D2R, 1e-12);
    EXPECT_NEAR(s.AmpRate, 5 * D2R / T, 1e-12);
    EXPECT_NEAR(s.Omega0, M_PI, 1e-12);
    EXPECT_NEAR(s.Omega1, 4 * M_PI, 1e-12);
    EXPECT_NEAR(s.OmegaRate, 3 * M_PI / T, 1e-12);
    EXPECT_EQ(s.EndFlag, 1);
    EXPECT_EQ(m.LatOffset, 1);

    /* equal frequencies: linear, 2n / (f0 + f1) */
    ASSERT_EQ(read({{"LatDyn", "SinusSweep 5 5 freq 1 1 0 3 abs exp"}}, m), 0);
    // The exponential formula would divide 0 by 0 here, so the mode becomes 1 although the text
    // says "exp". The duration is 2 * 3 / (1 + 1) = 3 s.
    EXPECT_EQ(s.Mode, 1);
    EXPECT_NEAR(s.TEnd, 3, 1e-12);
    EXPECT_EQ(s.AmpRate, 0);
    EXPECT_EQ(m.LatOffset, 0);

    /* periods become frequencies; one amplitude and one period serve both ends */
    ASSERT_EQ(read({{"LatDyn", "SinusSweep 2 period 2 0.5 1 4 abs cos"}}, m), 0);
    // Periods of 2 s and 0.5 s are 0.5 Hz and 2 Hz. Four periods take 2 * 4 / 2.5 = 3.2 s, and
    // with the start at 1 s the end is at 4.2 s.
    EXPECT_EQ(s.Mode, 3);
    EXPECT_EQ(s.Amp1, s.Amp0);
    EXPECT_NEAR(s.Omega0, M_PI, 1e-12);
    EXPECT_NEAR(s.Omega1, 4 * M_PI, 1e-12);
    EXPECT_NEAR(s.TEnd, 1 + 8 / 2.5, 1e-12);
    ASSERT_EQ(read({{"LatDyn", "SinusSweep 2 freq 3 0 1"}}, m), 0);
    EXPECT_NEAR(s.Omega1, 6 * M_PI, 1e-12);
    EXPECT_NEAR(s.TEnd, 1.0 / 3, 1e-12);

    /* exponential from 0 Hz starts at 1e-6 Hz */
    ASSERT_EQ(read({{"LatDyn", "SinusSweep 1 freq 0 2 0 1 abs exp"}}, m, 2), 0);
    EXPECT_TRUE(setupLogged("DrivMan 2: Frequency 0.0 changed to 1e-6 because of exponential mode.")) << setupLog;
    // The logarithm of f1 / f0 has no finite value for f0 = 0. With 1e-6 Hz the duration is
    // ln(2e6) / 2, about 7.25 s.
    EXPECT_NEAR(s.Omega0, 2 * M_PI * 1e-6, 1e-15);
    EXPECT_TRUE(std::isfinite(s.TEnd));

    ASSERT_EQ(read({{"LatDyn", "SinusSweep 1 freq 1 2 0 1 abs tri"}}, m, 2), 0);
    EXPECT_TRUE(setupLogged("DrivMan 2: Sinus Mode tri doesn't exist.")) << setupLog;
    EXPECT_EQ(s.Mode, 1);

    /* no periods at 0 Hz: nothing to sweep, and no rate that is not a number */
    ASSERT_EQ(read({{"LatDyn", "SinusSweep 1 3 freq 0 0 0 0"}}, m), 0);
    // Duration 0 has no inverse. The bounded 10000 takes its place, so the amplitude rate,
    // computed from amplitudes 1 and 3, stays finite.
    EXPECT_EQ(s.InvDuration, 10000);
    EXPECT_EQ(s.TEnd, 0);
    EXPECT_TRUE(std::isfinite(s.AmpRate));

    setupLog.clear();
    EXPECT_EQ(read({{"LatDyn", "SinusSweep 1 period 0 2 0 1"}}, m, 5), -1);
    EXPECT_TRUE(setupLogged("DrivMan 5: Period times has to be > 0.0")) << setupLog;
    // Both ends of a refused sweep stand at 1 Hz, that is 2 * pi rad/s, so the row holds usable
    // numbers even though the read returned -1.
    EXPECT_NEAR(s.Omega0, 2 * M_PI, 1e-12);
    EXPECT_NEAR(s.Omega1, 2 * M_PI, 1e-12);
    EXPECT_EQ(read({{"LatDyn", "SinusSweep 1 freq -1 2 0 1"}}, m, 5), -1);
    EXPECT_TRUE(setupLogged("DrivMan 5: Frequency has to be >= 0.0")) << setupLog;
}

TEST_F(DrivManSetup, UnknownKindsAreRefused)
{
    // Besides unknown words, the cases cover known kinds with too few numbers ("Step 10"), text in
    // place of numbers ("Step a b c"), something extra at the end ("Manual 1") and a longer word
    // that begins like a kind ("Driverx").
    const struct {
        const char* key;
        const char* text;
        const char* msg;
    } cases[] = {
        {"LatDyn", "Zigzag 1", "Man 7: Unknown LatDyn 'Zigzag 1'"},
        {"LatDyn", "Step 10", "Man 7: Unknown LatDyn 'Step 10'"},
        {"LatDyn", "Step a b c", "Man 7: Unknown LatDyn 'Step a b c'"},
        {"LatDyn", "Driverx", "Man 7: Unknown LatDyn 'Driverx'"},
        {"LongDyn", "Fly 10", "Man 7: Unknown LongDyn 'Fly 10'"},
        {"LongDyn", "VelControl", "Man 7: Unknown LongDyn 'VelControl'"},
        {"LongDyn", "Manual 1", "Man 7: Unknown LongDyn 'Manual 1'"},
        {"LongDyn", "Stop x", "Man 7: Unknown LongDyn 'Stop x'"},
    };
    for (const auto& c : cases) {
        setupLog.clear();
        tDrivManManeuver m;
        EXPECT_EQ(read({{c.key, c.text}}, m, 7), -1) << c.text;
        EXPECT_TRUE(setupLogged(c.msg)) << setupLog;
        // A refused text leaves kind 0 and not the kind whose keyword matched, so "Step 10" does
        // not stay behind as a step with missing values.
        EXPECT_EQ(m.LatKind, 0);
        EXPECT_EQ(m.LongKind, 0);
    }
}

/* A speed no vehicle reaches is refused naming key, value and file; a negative ramp duration or
 * limit has a meaning (a ramp of no length, a manoeuvre that ends in its first cycle), taken with
 * a warning that names key, value and file and says what is taken. */
TEST_F(DrivManSetup, NonsenseValuesAreRefusedAndMeaningfulOnesWarned)
{
    // Return value and log class belong together: -1 comes with an error, 0 with a warning or with
    // silence. The zero rows mark the border: a duration or limit of exactly 0 is ordinary and
    // must log nothing.
    const struct {
        const char* key;
        const char* text;
        int rv;
        const char* msg;   /* an error when rv is -1, else a warning; NULL: nothing logged */
    } cases[] = {
        {"LatDyn", "Step 30 0 -0.1", 0,
         "Man 7: Negative duration -0.1 in 'LatDyn' = 'Step 30 0 -0.1', file '(no associated file)': the ramp takes "
         "no time, a step at 0 s"},
        {"LatDyn", "Step 30 0 0", 0, nullptr},
        {"LongDyn", "VelControl 1e9", -1,
         "Man 7: Speed 1e+09 km/h out of range -1500..1500 in 'LongDyn' = 'VelControl 1e9', file '"},
        {"LongDyn", "VelControl -1e9", -1, "Man 7: Speed -1e+09 km/h out of range"},
        {"LongDyn", "VelControl 400", 0, nullptr},
        {"TimeLimit", "-8", 0, "Man 7: Negative limit -8 of 'TimeLimit', file '(no associated file)': the manoeuvre "
                               "ends in its first cycle"},
        {"TimeLimit", "0", 0, nullptr},
        {"DistLimit", "-1", 0, "Man 7: Negative limit -1 of 'DistLimit', file '"},
        {"Gas", "0.5 2 -2", 0, "Man 7: Negative duration -2 in 'Gas' = '0.5 2 -2', file '(no associated file)': the "
                               "ramp takes no time, a step at 2 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setupLog.clear();
        ErrClass_ResetDefaults();   /* each case within the warning limit */
        tDrivManManeuver m;
        // "Gas" is a key of the Manual kind, so its row also needs "LongDyn"; with the key alone
        // the pedal block would not be filled.
        if (std::string(c.key) == "Gas")
            EXPECT_EQ(read({{"LongDyn", "Manual"}, {c.key, c.text}}, m, 7), c.rv);
        else
            EXPECT_EQ(read({{c.key, c.text}}, m, 7), c.rv);
        // The log line is the class, two tabs and the message. The class is derived from the
        // expected return value, so a refusal that is merely logged as a warning fails here.
        if (c.msg)
            EXPECT_TRUE(setupLogged(std::string(c.rv < 0 ? "ERROR" : "WARNING") + "\t\t" + c.msg)) << setupLog;
        else
            EXPECT_EQ(setupLog.find("Man 7"), std::string::npos) << setupLog;
        /* what the warning says is what the manoeuvre does */
        if (std::string(c.text) == "Step 30 0 -0.1") {
            // The end falls together with the start. Taking the duration as written would put T1
            // at -0.1 s, before T0.
            EXPECT_EQ(m.Lat.Step.Steer.T1, m.Lat.Step.Steer.T0);
        }
        if (std::string(c.key) == "Gas") {
            EXPECT_EQ(m.Long.Manual.Gas.T1, 2);
        }
        if (std::string(c.text) == "-8") {
            // The negative limit is kept as it is and not raised to 0. Any elapsed time is already
            // beyond it, which ends the manoeuvre in its first cycle.
            EXPECT_EQ(m.TimeLimit, -8);
        }
    }
}

/* An unknown steer mode steers by angle, as the words other than the two named do, and says so. */
TEST_F(DrivManSetup, UnknownSteerModeWarnsAndSteersByAngle)
{
    // Needed to tell the words apart: with a torque-steered vehicle "ByModel" gives 2, while
    // "Angle" and the unknown word give 1. On an angle-steered one all three would give 1.
    Vehicle.SteerByTorque = 1;
    for (const char* mode : {"Nonsense", "Angle", "ByModel"}) {
        SCOPED_TRACE(mode);
        setupLog.clear();
        tDrivManManeuver m;
        EXPECT_EQ(read({{"SteerMode", mode}}, m, 3), 0);
        const bool unknown = std::string(mode) == "Nonsense";
        EXPECT_EQ(m.SteerMode, std::string(mode) == "ByModel" ? 2 : 1);
        // Compared with the flag and not just expected, so that the two valid words are also
        // checked for staying silent.
        EXPECT_EQ(setupLogged("Man 3: Unknown steer mode 'Nonsense' of 'SteerMode', file '"), unknown) << setupLog;
        EXPECT_EQ(setupLogged("steering by angle"), unknown);
    }
}

/* The steering controller needs the start route, and a preview time it can divide by. */
TEST_F(DrivManSetup, SteerControlOnTheRouteOnly)
{
    tDrivManManeuver m;
    // read() goes straight to the manoeuvre reader and so past the start that fills these settings
    // from keys. The 7 and the 600 degrees come back below as Pid.i and Pid.OutMax.
    drivMan.Ctrl.LatDyn = {1, 0.001, 7, 0.001, -600 * D2R, 600 * D2R, 1, 0.1};
    ASSERT_EQ(read({{"LatDyn", "SteerControl 0.2 0.5"}}, m), 0);
    EXPECT_TRUE(setupLogged("SteerControl maneuver disabled (works only on route)\n")) << setupLog;
    // Without a route the manoeuvre is switched off, not refused: the read returns 0 and the kind
    // is 0, so the test run can still start.
    EXPECT_EQ(m.LatKind, 0);

    useRoute();
    InfoSetString(sp, "DrivMan.Ctrl.ydiff.P", "2");
    ASSERT_EQ(read({{"LatDyn", "SteerControl -0.2 0.5"}}, m), 0) << setupLog;
    EXPECT_EQ(m.LatKind, 5);
    const auto& c = m.Lat.SteerControl;
    EXPECT_NE(c.RoadEval, nullptr);
    // The dead band is taken as a magnitude, so -0.2 in the text means 0.2. The 0.5 after it
    // becomes Pid.k and also scales the gain: P of 2 times 0.5 is GainP 1.
    EXPECT_EQ(c.DeadBand, 0.2);
    EXPECT_EQ(c.GainP, 1.0);
    EXPECT_NEAR(c.GainI, 0.15, 1e-12);
    EXPECT_NEAR(c.GainD, 0.05, 1e-12);
    EXPECT_NEAR(c.SteerRateMax, 500 * D2R, 1e-12);
    EXPECT_EQ(c.Pid.k, 0.5);
    EXPECT_EQ(c.Pid.i, 7);
    EXPECT_NEAR(c.Pid.OutMax, 600 * D2R, 1e-9);
    // The row was read outside the manoeuvre list, so no end of run will free its road handle. It
    // has to go before m is read again, which would overwrite the pointer.
    RoadDeleteEvalHandle(c.RoadEval);

    // Zero cannot be divided by and a negative preview has no use, so both fail. The message must
    // name the setting; the general "Unknown LatDyn" would send the user to the manoeuvre text,
    // which is correct.
    for (double tProg : {0.0, -1.0}) {
        setupLog.clear();
        drivMan.Ctrl.LatDyn.tProg = tProg;
        EXPECT_EQ(read({{"LatDyn", "SteerControl"}}, m), -1);
        EXPECT_TRUE(setupLogged("DrivMan.Ctrl.LatDyn.tProg")) << setupLog;
        EXPECT_FALSE(setupLogged("Unknown LatDyn")) << setupLog;
    }
}

TEST_F(DrivManSetup, LongitudinalKindsInSIUnits)
{
    // Set by hand, because read() does not run the start that loads them. The limits -0.2 and 1
    // and the 1.5 reappear in the row as Pid.OutMin, Pid.OutMax and TKeep.
    drivMan.Ctrl.LongDyn = {1, 1e-5, 0.1, 2e-5, -0.2, 1, 1, 1.5};
    drivMan.Ctrl.LongDynStart = {1, 5e-6, 0.01, 5e-9, 0, 1, 0, 0};
    tDrivManManeuver m;
    ASSERT_EQ(read({{"LongDyn", "VelControl -20"}, {"Gear", "3"}}, m), 0);
    EXPECT_EQ(m.LongKind, 6);
    const auto& v = m.Long.VelControl;
    // The sign of the speed goes into Backward, and Speed holds the magnitude: 20 / 3.6 = 5.56
    // m/s. Code that reads Speed alone would drive forward.
    EXPECT_NEAR(v.Speed, 5.555555555555555, 1e-12);
    EXPECT_EQ(v.Backward, 1);
    EXPECT_EQ(v.AutoShift, 1);
    EXPECT_EQ(m.LongGear, 1);
    EXPECT_EQ(v.EndWhenReached, 0);
    EXPECT_EQ(v.Gear, 3);
    EXPECT_EQ(v.TKeep, 1.5);
    EXPECT_EQ(v.Pid.k, 1);
    EXPECT_EQ(v.Pid.Tol, 0);
    EXPECT_EQ(v.Pid.OutMin, -0.2);
    EXPECT_EQ(v.Pid.OutMax, 1);
    // The default is 15 km/h. The start-off gas is that speed times the sensitivity: 1 * 4.17 is
    // limited to 1 here, while with sensitivity 0.1 further down it is 0.417 and stays unlimited.
    EXPECT_NEAR(v.StartOffVel, 4.166666666666667, 1e-12);
    EXPECT_EQ(v.StartOffGas, 1);
    EXPECT_EQ(v.PidStart.p, 5e-6);
    EXPECT_EQ(m.LongOffset, 0);

    /* band, sensitivity, end; no automatic shifting asked; the limits without the prefix */
    ASSERT_EQ(read({{"LongDyn", "VelControl 50 offset 3.6 0.1 1 0"}, {"Gear", "3"}, {"Ctrl.LongDyn.LimitHigh", "0.6"}}, m),
              0);
    EXPECT_NEAR(v.Speed, 50 / 3.6, 1e-12);
    // The text gives the width of the whole band: 3.6 km/h is 1 m/s, and Tol is half of it on
    // either side of the target speed.
    EXPECT_NEAR(v.Pid.Tol, 0.5, 1e-12);
    EXPECT_EQ(v.Pid.k, 0.1);
    EXPECT_EQ(v.Pid.OutMax, 0.6);
    EXPECT_EQ(v.EndWhenReached, 1);
    EXPECT_EQ(v.AutoShift, 0);
    // With this gearbox the "Gear" key counts only together with automatic shifting. That is off
    // here, so the 3 in the keys is ignored.
    EXPECT_EQ(v.Gear, 0);
    EXPECT_EQ(m.LongOffset, 1);
    EXPECT_NEAR(v.StartOffGas, 0.1 * 15 / 3.6, 1e-12);

    /* an automatic gearbox with manual mode shifts by aA and always takes the gear */
    Vehicle.GBKind = 2;
    ASSERT_EQ(read({{"LongDyn", "VelControl 30 -1 1 0 1 1"}, {"Gear", "2"}, {"StartOffVel", "-36"}}, m), 0);
    EXPECT_EQ(v.AutoShift, 1);
    // A negative band is no band. The start-off velocity below treats its sign differently: -36
    // km/h is taken as its magnitude, 10 m/s.
    EXPECT_EQ(v.Pid.Tol, 0);
    EXPECT_EQ(v.Gear, 2);
    EXPECT_EQ(v.StartOffVel, 10);
    ASSERT_EQ(read({{"LongDyn", "Driver"}}, m), 0);
    EXPECT_EQ(m.LongGear, 0);
    Vehicle.GBKind = 1;

    ASSERT_EQ(read({{"LongDyn", "Driver"}}, m), 0);
    EXPECT_EQ(m.LongKind, 1);
    EXPECT_EQ(m.LongGear, 1);
    EXPECT_EQ(m.Long.Driver.SpeedGiven, 0);
    ASSERT_EQ(read({{"LongDyn", "Driver 0 1 80"}}, m), 0);
    EXPECT_EQ(m.LongGear, 0);
    EXPECT_NEAR(m.Long.Driver.Speed, 80 / 3.6, 1e-12);
    EXPECT_EQ(m.Long.Driver.SpeedGiven, 1);
    // Plain driver manoeuvres leave the flag alone. Reading the first UserDriver one sets it,
    // although both kinds share LongKind 1 and differ just in IsUserDriver.
    EXPECT_EQ(DrivMan.UserDriverOn, 0);
    ASSERT_EQ(read({{"LongDyn", "UserDriver 72"}}, m), 0);
    EXPECT_EQ(m.LongKind, 1);
    EXPECT_EQ(m.Long.Driver.IsUserDriver, 1);
    EXPECT_NEAR(m.Long.Driver.Speed, 20, 1e-12);
    EXPECT_EQ(DrivMan.UserDriverOn, 1);

    ASSERT_EQ(read({{"LongDyn", "Stop"}}, m), 0);
    EXPECT_EQ(m.LongKind, 3);
    // "Stop" without numbers means a deceleration of 0.01 and a stop distance of 0, not an error.
    EXPECT_EQ(m.Long.Stop.Decel, 0.01);
    EXPECT_EQ(m.Long.Stop.StopDist, 0);
    EXPECT_EQ(m.LongGear, 1);
    ASSERT_EQ(read({{"LongDyn", "Stop 3 50"}}, m), 0);
    EXPECT_EQ(m.Long.Stop.Decel, 3);
    EXPECT_EQ(m.Long.Stop.StopDist, 50);
    ASSERT_EQ(read({{"LongDyn", "Backward 1 10"}}, m), 0);
    EXPECT_EQ(m.LongKind, 4);
    EXPECT_EQ(m.Long.Backward.Accel, 1);
    EXPECT_NEAR(m.Long.Backward.Speed, 10 / 3.6, 1e-12);
    EXPECT_EQ(m.LongGear, 1);

    // The text is well formed, but no measurement is loaded, so there is no speed to follow. The
    // message says that instead of calling the kind unknown.
    EXPECT_EQ(read({{"LongDyn", "VelExtInput 1"}}, m, 2), -1);
    EXPECT_TRUE(setupLogged("Man 2: Velocity profile not configured")) << setupLog;
}

TEST_F(DrivManSetup, ManualPedalBlocks)
{
    tDrivManManeuver m;
    ASSERT_EQ(read({{"LongDyn", "Manual"}, {"Gas", "0.5 1 2"}, {"Clutch", "0.2 0 1 offset"}, {"Gear", ""}}, m), 0);
    EXPECT_EQ(m.LongKind, 5);
    const auto& p = m.Long.Manual;
    // "0.5 1 2" is value, start and duration, so the ramp ends at 1 + 2 = 3 s. A pedal whose key
    // is missing stays inactive.
    EXPECT_EQ(p.Gas.Active, 1);
    EXPECT_EQ(p.Gas.Value, 0.5);
    EXPECT_EQ(p.Gas.T0, 1);
    EXPECT_EQ(p.Gas.T1, 3);
    EXPECT_EQ(p.Gas.Offset, 0);
    EXPECT_EQ(p.Gas.Out, &DrivMan.Gas);
    EXPECT_EQ(p.Clutch.Offset, 1);
    EXPECT_EQ(p.Clutch.Out, &DrivMan.Clutch);
    EXPECT_EQ(p.Brake.Active, 0);
    EXPECT_EQ(p.BrakePark.Active, 0);
    /* an empty gear key leaves the gear alone */
    EXPECT_EQ(p.Gear.Active, 0);
    /* the hand brake lever is the motorcycle's */
    ASSERT_EQ(read({{"LongDyn", "Manual"}, {"BrakeLever", "1"}, {"Gear", "2"}}, m), 0);
    EXPECT_EQ(p.BrakeLever.Active, 0);
    EXPECT_EQ(p.Gear.Active, 1);
    EXPECT_EQ(p.Gear.Value, 2);
    EXPECT_EQ(p.Gear.T1, 0);
    // Set on the global record after the car cases are done, since the lever is ignored for the
    // other class. TearDown puts it back.
    SimCore.VhclClass = VhclClass_MCycle;
    ASSERT_EQ(read({{"LongDyn", "Manual"}, {"BrakeLever", "1"}}, m), 0);
    EXPECT_EQ(p.BrakeLever.Active, 1);
    EXPECT_EQ(p.BrakeLever.Out, &DrivMan.BrakeLever);

    EXPECT_EQ(read({{"LongDyn", "Manual"}, {"Brake", "full 0 1"}}, m, 3), -1);
    EXPECT_TRUE(setupLogged("Man 3: Syntax error in 'Brake': 'full 0 1'")) << setupLog;
}

TEST_F(DrivManSetup, DriverNeedsTheStartRoute)
{
    set("DrivMan.nDMan", "1");
    man(0, "LatDyn", "Driver");
    man(0, "LongDyn", "Manual");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    // A missing route does not stop the start. The driver is not made, yet the manoeuvre in the
    // list keeps LatKind 1, so later code must look at the driver flags and not at the kind alone.
    EXPECT_TRUE(setupLogged("Maneuver using ZORDriver disabled (works only on route)\n"));
    EXPECT_EQ(DrivMan.DriverOn, 0);
    EXPECT_EQ(drivMan.Use.LatDriver, 0);
    EXPECT_EQ(drivMan.List.Man[0].LatKind, 1);

    /* a model check that asks for the driver needs it too; on a route it is made */
    setupLog.clear();
    // An empty text overwrites the driver manoeuvre, so the model check set up below is the one
    // thing left that asks for a driver.
    man(0, "LatDyn", "");
    SimCore.ModelCheckInf = InfoCreate();
    InfoSetString(SimCore.ModelCheckInf, "Driver.DoIt", "1");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_TRUE(setupLogged("Maneuver using ZORDriver disabled"));
    useRoute();
    /* the test's vehicle has no wheel radius: the driver's start fails with its own message */
    EXPECT_EQ(UserDriver_New(), -1);
    EXPECT_TRUE(setupLogged("ZORDriver: ")) << setupLog;
}

/* Gear ratios from the configured vehicle, or from the vehicle data set's tables. */
TEST_F(DrivManSetup, GearBoxData)
{
    set("DrivMan.nDMan", "1");
    man(0, "LongDyn", "Manual");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    // A reference to the global data: each further start in this test refills it, and the checks
    // after that start see the new values.
    const auto& gb = drivMan.GearBox;
    EXPECT_EQ(gb.nFGears, 5);
    EXPECT_EQ(gb.nBGears, 1);
    EXPECT_EQ(gb.iFGear[2], 2);
    EXPECT_EQ(gb.iBGear[1], 3.5);

    Vehicle.CfgValid = 0;
    // 44 ratios for a table that ends at gear 42. The surplus two are dropped without failing the
    // start. Since the ratio equals its gear number, iFGear[42] == 42 also shows that the table
    // starts at 1.
    std::string many;
    for (int i = 0; i < 44; i++)
        many += std::to_string(1 + i) + " ";
    InfoSetString(vh, "PowerTrain.GearBox.iForwardGears", many.c_str());
    InfoSetString(vh, "PowerTrain.GearBox.iBackwardGears", "3.1 2.9");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_EQ(gb.nFGears, 42);
    EXPECT_EQ(gb.iFGear[42], 42);
    EXPECT_EQ(gb.nBGears, 2);
    EXPECT_EQ(gb.iBGear[2], 2.9);

    // Without a valid configuration the data set is the only source of the ratios. A missing
    // backward table counts as 0 gears and fails the start.
    InfoRemoveKey(vh, "PowerTrain.GearBox.iBackwardGears");
    EXPECT_EQ(UserDriver_New(), -1);
    EXPECT_TRUE(setupLogged("DrivMan: Wrong number of backward gears, got 0 (0 .. 42)")) << setupLog;
    EXPECT_EQ(gb.nBGears, 0);
}

TEST_F(DrivManSetup, ShiftLimitsAndAutoShiftTimes)
{
    set("DrivMan.nDMan", "1");
    man(0, "LongDyn", "Manual");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    const auto& gb = drivMan.GearBox;
    // Without any key the limits are 4500 rev/min up and 1500 rev/min down, for backward gears
    // too.
    EXPECT_NEAR(gb.LimitF[3].Up, 471.2388975, 1e-7);
    EXPECT_NEAR(gb.LimitB[1].Down, 157.0796325, 1e-7);
    const auto& sh = drivMan.Shift;
    EXPECT_EQ(sh.dtDontShift, 0.2);
    EXPECT_EQ(sh.GasReduction, 0.8);
    // The phases are stored as end times from the start of the shift, not as lengths: 0.1 s,
    // another 0.1 s and another 0.25 s give 0.1, 0.2 and 0.45.
    EXPECT_NEAR(sh.tDeclutchEnd, 0.1, 1e-12);
    EXPECT_NEAR(sh.tClutchHoldEnd, 0.2, 1e-12);
    EXPECT_NEAR(sh.tEngageEnd, 0.45, 1e-12);

    /* rows are gears from 1, down then up; later gears keep the last row */
    InfoSetText(tr, "Driver.DecShift.nEngine.Limits", std::vector<const char*>{"1000 3000", "1200 3500", nullptr}.data());
    /* the vehicle's speeds of a gear replace the driver's; bad lines only warn */
    InfoSetText(vh, "DrivMan.nShift",
                std::vector<const char*>{"2 5000 1800", "-1 3000 -1000", "50 1 1", "3 4000", "4 1 1", nullptr}.data());
    // Both sources are filled to show the order: for GasReduction the vehicle's 0.7 wins over the
    // simulation parameters' 0.5, while dt_declutch is given in one place and taken from there.
    InfoSetString(sp, "DrivMan.AutoShift.dt_declutch", "0.2");
    InfoSetString(sp, "DrivMan.AutoShift.GasReduction", "0.5");
    InfoSetString(vh, "DrivMan.AutoShift.GasReduction", "0.7");
    InfoSetString(vh, "DrivMan.AutoShift.dt_enclutch", "0.5");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_NEAR(gb.LimitF[1].Up, 3000 * Rpm, 1e-9);
    EXPECT_NEAR(gb.LimitF[1].Down, 1000 * Rpm, 1e-9);
    // Here a row is gear, up, down, the reverse of the driver's rows. "2 5000 1800" replaces both
    // speeds of gear 2, which the driver's second row had set to 3500 and 1200.
    EXPECT_NEAR(gb.LimitF[2].Up, 5000 * Rpm, 1e-9);
    EXPECT_NEAR(gb.LimitF[2].Down, 1800 * Rpm, 1e-9);
    // The row "4 1 1" comes after the one with the syntax error and has no effect: gear 4 keeps
    // the driver's 3500.
    EXPECT_NEAR(gb.LimitF[4].Up, 3500 * Rpm, 1e-9);
    EXPECT_NEAR(gb.LimitF[42].Down, 1200 * Rpm, 1e-9);
    // A negative gear number addresses the backward gears. The sign of the speed is dropped: -1000
    // gives a down limit of 1000.
    EXPECT_NEAR(gb.LimitB[1].Up, 3000 * Rpm, 1e-9);
    EXPECT_NEAR(gb.LimitB[1].Down, 1000 * Rpm, 1e-9);
    EXPECT_NEAR(gb.LimitB[2].Up, 3500 * Rpm, 1e-9);
    // The messages count rows from 0, so the third row, "50 1 1", is called 2.
    EXPECT_TRUE(setupLogged("Key 'DrivMan.nShift', line 2: Gear number out of range")) << setupLog;
    EXPECT_TRUE(setupLogged("Key 'DrivMan.nShift', line 3: Syntax error")) << setupLog;
    EXPECT_EQ(sh.GasReduction, 0.7);
    // Changing one length moves the later end times with it: 0.2, then 0.2 + 0.1 = 0.3 with the
    // default hold, then 0.3 + 0.5 = 0.8.
    EXPECT_NEAR(sh.tDeclutchEnd, 0.2, 1e-12);
    EXPECT_NEAR(sh.tClutchHoldEnd, 0.3, 1e-12);
    EXPECT_NEAR(sh.tEngageEnd, 0.8, 1e-12);

    /* without the vehicle's key the simulation parameters' */
    InfoRemoveKey(vh, "DrivMan.nShift");
    InfoSetString(sp, "DrivMan.nShift", "5 6000 2000");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_NEAR(gb.LimitF[5].Up, 6000 * Rpm, 1e-9);
    // Gear 2 is back at the driver's 3500: each start computes the limits anew, so the 5000 of the
    // removed key does not linger.
    EXPECT_NEAR(gb.LimitF[2].Up, 3500 * Rpm, 1e-9);
}

TEST_F(DrivManSetup, ControllerAndIdleSettings)
{
    set("DrivMan.nDMan", "1");
    man(0, "LongDyn", "Manual");
    InfoSetString(sp, "DrivMan.Ctrl.LongDyn.LimitHigh", "3");
    InfoSetString(sp, "DrivMan.Ctrl.LatDyn.LimitLow", "-90");
    InfoSetString(sp, "DrivMan.Ctrl.LongDyn.Start.p", "0.5");
    InfoSetString(sp, "DrivMan.Idle.OperatorActive", "0");
    InfoSetString(sp, "DrivMan.Idle.OperatorState", "poweroff");
    SimCore.TestRun.StartNo = 1;
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    const auto& c = drivMan.Ctrl;
    // A gas limit above 1 is cut to 1, the full pedal. The lower limit was not given and keeps its
    // default of -0.2.
    EXPECT_EQ(c.LongDyn.LimitHigh, 1);
    EXPECT_EQ(c.LongDyn.LimitLow, -0.2);
    EXPECT_EQ(c.LongDyn.tKeep, 1);
    EXPECT_EQ(c.LongDynStart.p, 0.5);
    EXPECT_EQ(c.LongDynStart.i, 0.01);
    // Steering limits are given in degrees and kept in radians, here with the -90 from the
    // simulation parameters next to the default of 600 degrees.
    EXPECT_NEAR(c.LatDyn.LimitLow, -M_PI / 2, 1e-7);
    EXPECT_NEAR(c.LatDyn.LimitHigh, 600 * D2R, 1e-9);
    EXPECT_EQ(c.LatDyn.tKeep, 0.1);
    EXPECT_EQ(c.tClutchRelease, 1);
    /* the program's first start without a named test run takes the idle operator */
    EXPECT_EQ(drivMan.Operator.Idle.OperatorActive, 0);
    EXPECT_EQ(drivMan.Operator.Idle.OperatorState, 1);
    // The idle settings are not just stored but already applied to the operator: inactive, with
    // target state 1, the code of "poweroff".
    EXPECT_EQ(DrivMan.OperatorActive, 0);
    EXPECT_EQ(DrivMan.OperationState_trg, 1u);
}

/* Laps only on a closed route; the vehicle's front from the start. */
TEST_F(DrivManSetup, RouteAndLaps)
{
    useRoute();
    set("DrivMan.nDMan", "1");
    man(0, "LongDyn", "Manual");
    Vehicle.TrailerLen = 4;
    Vehicle.OverhangFront = 0.1;
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    const auto& lap = drivMan.Lap;
    EXPECT_EQ(lap.RouteLen, 1000);
    EXPECT_EQ(lap.DriveLaps, 0);
    EXPECT_EQ(lap.LapLen, 1000);
    EXPECT_EQ(DrivMan.Init.StartS, 10);
    // The front is expected 0.3 m ahead of the start at 10 m, so the overhang of 0.1 m is not
    // simply added.
    EXPECT_NEAR(drivMan.Pos.sFront, 10.3, 1e-12);

    // Closes the route from 800 m of loop behind a lead-in of 200 m. A lap is then 800 m and not
    // the route's full 1000 m, and laps are on without being asked for.
    road.loop(200, 800);
    Env.StartPos.s = 2;
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_EQ(lap.DriveLaps, 1);
    EXPECT_EQ(lap.RouteLoopStart, 200);
    EXPECT_EQ(lap.LapLen, 800);
    /* an attached trailer moves the start forward */
    EXPECT_EQ(DrivMan.Init.StartS, 4);
    EXPECT_TRUE(setupLogged("because of attached trailer")) << setupLog;
    set("DrivMan.DriveLaps", "0");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_EQ(lap.DriveLaps, 0);
    EXPECT_EQ(lap.LapLen, 1000);
}

/* What the step finds after the start: the list, the first steer mode, the start steering, a
 * snapshot's limits, commands, and the listing asked for by a command of manoeuvre 0. */
TEST_F(DrivManSetup, ListSteeringSnapshotAndDebugListing)
{
    set("DrivMan.nDMan", "3");
    set("DrivMan.Init.SteerAng", "-5");
    set("Snapshot.TimeLimit", "12");
    man(0, "SteerMode", "Torque");
    man(0, "LatDyn", "Step 10 1 0.5");
    man(0, "LongDyn", "Manual");
    man(0, "Gas", "0.3 0 1");
    man(0, "Cmds", "Debug Man");
    man(1, "TimeLimit", "5");
    man(1, "LongDyn", "VelControl 40 1 0.5 1");
    man(1, "EndCondition", "DM.ManTime > 3");
    man(2, "LatDyn", "Sinus 2 freq 1 0 3");
    SimCore.Snapshot = 1;
    // Comes first because the keys under "DrivMan.Init" are read here. UserDriver_New then sets
    // the steering wheel from that record, which gives the -5 degrees checked below.
    DrivMan_ReadInit();
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    const auto& l = drivMan.List;
    ASSERT_EQ(l.nMan, 3);
    // No start manoeuvres were put in front, so the first of the test run is at index 0. ManNo is
    // still -2, since no manoeuvre has begun.
    EXPECT_EQ(l.First, 0);
    EXPECT_EQ(l.ManState, 1);
    EXPECT_EQ(l.iJump, -1);
    EXPECT_EQ(DrivMan.ManNo, -2);
    EXPECT_EQ(DrivMan.SteerBy, 2u);
    EXPECT_NEAR(DrivMan.Steer.Ang, -5 * D2R, 1e-12);
    EXPECT_NE(l.Man[1].EndCondition, nullptr);
    EXPECT_EQ(l.Man[0].nCmds, 1);
    EXPECT_EQ(drivManSnapshot.TimeLimit, 12);
    // The test run gives only the snapshot's time limit. The missing distance limit becomes the
    // largest double and so does not end the run.
    EXPECT_EQ(drivManSnapshot.DistLimit, DBL_MAX);
    // The listing shows the input's units, not the stored ones: an absent limit prints as -1
    // though DBL_MAX is stored, angles print in degrees, and the speed tolerance prints as the
    // whole band of 1 km/h.
    EXPECT_TRUE(setupLogged("Man  0: No=0 Time=-1 Dist=-1 Activity=lat/long ExtInp=0\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".    Lat:  Step trq     A=+10.00 t0=1.000s t1=1.500s abs 0\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".      Gas          val=0.300 t0=0.00 dt=1.00 abs\n")) << setupLog;
    EXPECT_TRUE(setupLogged("Man  1: No=1 Time=5 Dist=-1 Activity=-/long ExtInp=0\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".    Long: VelCtrl 40.00km/h tol=1.00km/h sens=0.5 end autoshift abs\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".    Lat:  Sinus angle A=+2.00 T=1.000s n=3.00 t0=0.000s abs\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".    Cmd  0: [  0.000s;  -1.000m] 'Debug Man'\n")) << setupLog;
    EXPECT_TRUE(setupLogged("DrivMan Cfg Summary:\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".   DM Lat:\n")) << setupLog;
    EXPECT_TRUE(setupLogged(".   DM Long:\n")) << setupLog;
}

/* A manoeuvre that does not read is left out; the start fails. */
TEST_F(DrivManSetup, FailedManoeuvreIsDropped)
{
    set("DrivMan.nDMan", "3");
    man(0, "LongDyn", "Manual");
    man(1, "LongDyn", "Manual");
    man(1, "EndCondition", "(1 +");
    man(1, "Cmds", "Log \"never\"");
    man(2, "LongDyn", "Stop 2");
    man(2, "LatDyn", "Sinus 1 period -1 0 1");
    EXPECT_EQ(UserDriver_New(), -1);
    // Two drop out for different reasons: manoeuvre 1 has an end condition that does not parse,
    // and manoeuvre 2 a valid "Stop 2" but a negative sine period. One bad key is enough to lose
    // the whole row.
    ASSERT_EQ(drivMan.List.nMan, 1);
    EXPECT_EQ(drivMan.List.Man[0].No, 0);
    // Entry 1 is "End". It points to the last manoeuvre that was kept, index 0, and not to the
    // last one of the test run.
    EXPECT_EQ(drivMan.Use.Label[1].ManNo, 0);

    /* no manoeuvre at all */
    setupLog.clear();
    set("DrivMan.nDMan", "1");
    man(0, "LatDyn", "Spin");
    EXPECT_EQ(UserDriver_New(), -1);
    EXPECT_TRUE(setupLogged("DrivMan: No (or invalid) maneuver definition")) << setupLog;
}

TEST_F(DrivManSetup, StartManoeuvresOfAMeasurement)
{
    measurement("SteerAng Velocity Gear Gas", "0.01 1 1 0.3");
    tDrivManManeuver buf[2] = {};
    // At 0.01 rad and 1 m/s the measurement starts close enough to standstill that nothing needs
    // preparing. StartManBuilt is set all the same, so it does not mean that there are any.
    EXPECT_EQ(DrivMan_ExtInpStartMans(buf), 0);
    EXPECT_EQ(drivMan.Use.StartManBuilt, 1);
    // The old measurement has to be released before the next one is loaded with ExtInp_New.
    ExtInp_Delete();

    /* steering first, then the speed, at 72 km/h */
    measurement("SteerAng Velocity Gear Gas", "0.1 20 3 0.4");
    ASSERT_EQ(DrivMan_ExtInpStartMans(buf), 2) << setupLog;
    const tDrivManManeuver& st = buf[0];
    EXPECT_EQ(st.No, -1);
    EXPECT_EQ(st.ExtInpMode, 2);
    EXPECT_EQ(st.LatKind, 2);
    // The wheel is turned at 50 degrees per second: 0.1 rad takes about 0.115 s. The same time is
    // the length of the ramp and the limit of the manoeuvre, so it ends when the angle is reached.
    const double tSteer = 0.1 / (50 * D2R);
    EXPECT_NEAR(st.TimeLimit, tSteer, 1e-5);
    EXPECT_NEAR(st.Lat.Step.Steer.Value, 0.1, 1e-6);
    EXPECT_NEAR(st.Lat.Step.Steer.T1, tSteer, 1e-5);
    EXPECT_EQ(st.LongKind, 6);
    EXPECT_NEAR(st.Long.VelControl.Speed, 20, 1e-9);
    EXPECT_NEAR(st.Long.VelControl.Pid.Tol, 0.09 / 3.6, 1e-9);
    EXPECT_EQ(st.Long.VelControl.EndWhenReached, 0);
    EXPECT_EQ(st.Long.VelControl.AutoShift, 0);
    // The measured gas of 0.4 is the upper limit of the speed controller here, in place of full
    // gas.
    EXPECT_EQ(st.Long.VelControl.Pid.OutMax, 0.4);
    EXPECT_EQ(st.Long.VelControl.Pid.OutMin, -0.2);
    const tDrivManManeuver& sp2 = buf[1];
    EXPECT_EQ(sp2.No, -2);
    EXPECT_EQ(sp2.ExtInpMode, 2);
    EXPECT_EQ(sp2.LatKind, 1);
    EXPECT_EQ(sp2.TimeLimit, 200);
    // This one ends once the measured speed is reached; the 200 s limit keeps it from running on
    // when the vehicle cannot reach that speed. It also takes over the measured gear 3.
    EXPECT_EQ(sp2.Long.VelControl.EndWhenReached, 1);
    EXPECT_EQ(sp2.Long.VelControl.AutoShift, 1);
    EXPECT_EQ(sp2.Long.VelControl.Gear, 3);
    ExtInp_Delete();

    /* slow: the steering manoeuvre alone, with the pedals held */
    measurement("SteerAng Velocity Gear Gas", "-0.2 1 2 0.4");
    ASSERT_EQ(DrivMan_ExtInpStartMans(buf), 1) << setupLog;
    EXPECT_NEAR(buf[0].Lat.Step.Steer.Value, -0.2, 1e-6);
    EXPECT_EQ(buf[0].LongKind, 5);
    const auto& p = buf[0].Long.Manual;
    // The vehicle is held while the wheel turns: clutch down, gas at 0 and parking brake on,
    // although the measurement has gas 0.4. The gear is the measured one.
    EXPECT_EQ(p.Clutch.Active, 1);
    EXPECT_EQ(p.Clutch.Value, 1);
    EXPECT_EQ(p.Gas.Active, 1);
    EXPECT_EQ(p.Gas.Value, 0);
    EXPECT_EQ(p.BrakePark.Active, 1);
    EXPECT_EQ(p.Gear.Active, 1);
    EXPECT_EQ(p.Gear.Value, 2);
}

/* The lite driver follows the measured speed, given over time. */
TEST_F(DrivManSetup, VelExtInputNeedsATimeProfile)
{
    measurement("Velocity Gear", "10 2");
    InfoSetText(tr, "Driver.DecShift.nEngine.Limits", std::vector<const char*>{"1000 3000", "1200 3500", nullptr}.data());
    set("Driver.DecShift.tSwitchGear", "0.3");
    tDrivManManeuver m;
    ASSERT_EQ(read({{"LongDyn", "VelExtInput 1 0 1"}}, m), 0) << setupLog;
    EXPECT_EQ(m.LongKind, 2);
    EXPECT_EQ(m.ExtInpMode, 3);
    EXPECT_EQ(m.LongGear, 0);
    const auto& x = m.Long.VelExtInput;
    EXPECT_EQ(x.Restart, 1);
    EXPECT_EQ(x.tSwitchGear, 0.3);
    // Gear 0 has no limit. The first row is for gear 1 and the second for gear 2 and everything
    // above it, up to 42.
    EXPECT_EQ(x.nDownShift[0], 0);
    EXPECT_NEAR(x.nDownShift[1], 1000 * Rpm, 1e-9);
    EXPECT_NEAR(x.nUpShift[2], 3500 * Rpm, 1e-9);
    EXPECT_NEAR(x.nUpShift[42], 3500 * Rpm, 1e-9);
    EXPECT_EQ(x.VelocityFcn, &DrivMan_ExtInpVelocity);
    // Tells the driver part that a manoeuvre uses it. The flag is not part of the row, so TearDown
    // has to clear it.
    EXPECT_EQ(driver.ManFlag, 1);
    InfoRemoveKey(tr, "Driver.DecShift.nEngine.Limits");
    ASSERT_EQ(read({{"LongDyn", "VelExtInput"}}, m), 0) << setupLog;
    EXPECT_EQ(m.LongGear, 0);
    EXPECT_EQ(m.Long.VelExtInput.Restart, 0);
    // Without the rows the limits are 1500 and 4000 rev/min. The gearbox's own default for
    // shifting up is 4500, so the two sets are not interchangeable.
    EXPECT_NEAR(m.Long.VelExtInput.nDownShift[3], 1500 * Rpm, 1e-9);
    EXPECT_NEAR(m.Long.VelExtInput.nUpShift[3], 4000 * Rpm, 1e-9);
    ExtInp_Delete();

    set("ExtInp.RefCh", "56");
    // The channel is there, but the reference is distance and not time, so the profile cannot be
    // followed and the read fails.
    measurement("Distance Velocity", "5 10");
    EXPECT_EQ(read({{"LongDyn", "VelExtInput"}}, m, 6), -1);
    EXPECT_TRUE(setupLogged("Man 6: Velocity profile only supported with time as reference channel")) << setupLog;
}

/* With a measurement and no manoeuvre asking for it, the start manoeuvres go first and every
 * manoeuvre replays; the speed manoeuvre's driver is dropped silently without a route. */
TEST_F(DrivManSetup, StartManoeuvresGoInFront)
{
    measurement("SteerAng Velocity Gear Gas", "0.1 20 3 0.4");
    set("DrivMan.nDMan", "1");
    man(0, "LongDyn", "VelControl 50");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    const auto& l = drivMan.List;
    ASSERT_EQ(l.nMan, 3);
    // The index of the test run's own first manoeuvre, behind the two built ones. Those carry
    // negative numbers, so the test run's manoeuvre keeps its number 0 although it is third in the
    // list.
    EXPECT_EQ(l.First, 2);
    EXPECT_EQ(l.Man[0].No, -1);
    EXPECT_EQ(l.Man[1].No, -2);
    EXPECT_EQ(l.Man[2].No, 0);
    EXPECT_EQ(l.Man[2].ExtInpMode, 3);
    EXPECT_EQ(l.Man[0].ExtInpMode, 2);
    // The second start manoeuvre has lateral kind 1, the driver. It was built by the set-up and
    // not asked for by the user, so a message about it would only confuse.
    EXPECT_FALSE(setupLogged("Maneuver using ZORDriver disabled")) << setupLog;
    EXPECT_EQ(DrivMan.DriverOn, 0);

    /* a measurement alone is a test run */
    set("DrivMan.nDMan", "0");
    // The same count of 0 that fails without a measurement. The two built manoeuvres are the whole
    // list now.
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_EQ(l.nMan, 2);
}

/* The user driver model: none by default, an unknown kind refused, a registered one made and
 * deleted with the run. */
TEST_F(DrivManSetup, UserDriverModel)
{
    set("DrivMan.nDMan", "1");
    man(0, "LongDyn", "UserDriver");
    // A UserDriver manoeuvre without a kind is accepted: the flag is on but there is no instance,
    // so whoever calls the model has to test Inst and not just UserDriverOn.
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    EXPECT_TRUE(setupLogged("UserDriver_New(): Selected model is 'null'\n")) << setupLog;
    EXPECT_EQ(drivMan.UserModel.Inst, nullptr);
    EXPECT_EQ(DrivMan.UserDriverOn, 1);

    set("DrivMan.UserDriver.Kind", "Foo 1");
    // -2 sets a failing model apart from the -1 of a test run that does not read. The kind is
    // split at the blank into name and version.
    EXPECT_EQ(UserDriver_New(), -2);
    EXPECT_TRUE(setupLogged("UserDriver: Unknown kind 'Foo', version 1")) << setupLog;

    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &udNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &udCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &udDelete);
    ASSERT_EQ(Model_RegisterStd(ModelClass_UserDriver, "MyUD", &d), 0);
    set("DrivMan.UserDriver.Kind", "MyUD");
    ASSERT_EQ(UserDriver_New(), 0) << setupLog;
    // Exactly one instance, so the failed start before it left none behind and this start made no
    // second one.
    EXPECT_EQ(udLive, 1);
    EXPECT_STREQ(static_cast<const char*>(drivMan.UserModel.Inst), "DrivMan.UserDriver.Kind");
    UserDriver_Delete();
    EXPECT_EQ(udLive, 0);
    EXPECT_EQ(drivMan.UserModel.Inst, nullptr);
    EXPECT_EQ(DrivMan.UserDriverOn, 0);
}

/* The end of the run leaves nothing allocated (the leak check of the sanitizer build sees it);
 * the next start works from scratch. */
TEST_F(DrivManSetup, DeleteFreesEverythingAndANewStartWorks)
{
    useRoute();
    set("DrivMan.nDMan", "2");
    set("DrivMan.Cmds", "DM.ManTime > 1");
    InfoSetString(sp, "TestrunCmds", "1 + 1");
    man(0, "Label", "First");
    man(0, "LongDyn", "Manual");
    man(0, "Cmds", "Log \"hello\"\nEval DM.ManTime > 1");
    man(0, "EndCondition", "DM.ManTime > 2");
    man(1, "LatDyn", "SteerControl");
    man(1, "LongDyn", "VelControl 30");
    // The second start comes without a UserDriver_Delete in between, so it has to release the
    // first run's lists itself. Three labels after both rounds ("First", "Begin" and "End") show
    // that they do not pile up.
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(UserDriver_New(), 0) << setupLog;
        EXPECT_EQ(drivMan.List.nMan, 2);
        EXPECT_EQ(drivMan.Use.nLabel, 3);
        EXPECT_NE(drivMan.Cmds.TestrunCmds, nullptr);
        EXPECT_NE(drivMan.Cmds.ManeuverCmds, nullptr);
        EXPECT_NE(drivMan.List.Man[1].Lat.SteerControl.RoadEval, nullptr);
        EXPECT_NE(drivMan.Stop.StopMarker.Iter, nullptr);
    }
    // Set as if a manoeuvre were running; otherwise the -2 expected after the delete would already
    // have been there from the start.
    DrivMan.ManNo = 1;
    UserDriver_Delete();
    EXPECT_EQ(DrivMan.ManNo, -2);
    EXPECT_EQ(drivMan.List.Man, nullptr);
    EXPECT_EQ(drivMan.List.nMan, 0);
    EXPECT_EQ(drivMan.Use.Label, nullptr);
    EXPECT_EQ(drivMan.Use.nLabel, 0);
    EXPECT_EQ(drivMan.Cmds.TestrunCmds, nullptr);
    EXPECT_EQ(drivMan.Cmds.ManeuverCmds, nullptr);
    EXPECT_EQ(drivMan.Stop.StopMarker.Iter, nullptr);
    EXPECT_EQ(DrivMan.DriverOn, 0);
}

TEST_F(DrivManSetup, StartDriverLimitsTheStartGear)
{
    // Beyond the five forward gears of SetUp. The gear is limited with a message and the start
    // goes on, so the return value is 0.
    DrivMan.Init.GearNo = 99;
    EXPECT_EQ(DrivMan_StartDriver(), 0);
    EXPECT_EQ(DrivMan.Init.GearNo, 5);
    EXPECT_TRUE(setupLogged("Gear 99 of 'DrivMan.Init.GearNo', file '")) << setupLog;
    EXPECT_TRUE(setupLogged("is beyond the gearbox (-1..5): starting in gear 5")) << setupLog;
    EXPECT_EQ(DrivMan.Init.SelectorCtrl, 0);
    // With this gearbox kind the selector follows the sign of the gear. -3 is limited to -1, the
    // one backward gear, the selector goes to -1 as well, and the start clutch of 1 is cleared.
    Vehicle.GBKind = 3;
    DrivMan.Init.GearNo = -3;
    DrivMan.Init.Clutch = 1;
    EXPECT_EQ(DrivMan_StartDriver(), 0);
    EXPECT_EQ(DrivMan.Init.GearNo, -1);
    EXPECT_EQ(DrivMan.Init.SelectorCtrl, -1);
    EXPECT_EQ(DrivMan.Init.Clutch, 0);
    Vehicle.GBKind = 0;
    DrivMan.Init.GearNo = 2;
    EXPECT_EQ(DrivMan_StartDriver(), 0);
    // Without a gearbox there is no gear to start in, so 2 becomes 0, while the selector is set to
    // 1.
    EXPECT_EQ(DrivMan.Init.GearNo, 0);
    EXPECT_EQ(DrivMan.Init.SelectorCtrl, 1);
    /* a driver that was on is made again */
    DrivMan.DriverOn = 1;
    // The failure is the proof that the driver was really made anew: this fixture's vehicle is not
    // complete enough for a driver, and with the flag off the same call returned 0.
    EXPECT_EQ(DrivMan_StartDriver(), -1);
}

} // namespace

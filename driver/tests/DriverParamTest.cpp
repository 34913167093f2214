/* The driver's parameter keys: identification, the groups and their conditions, unit conversions,
 * the limits of counts and texts, the vehicle's values, the knowledge writer, the learning
 * question. */
#include "base/Log.h"
#include "core/SimCore.h"
#include "driver/Driver.h"
#include "driver/DriverParam.h"
#include "driver/lib/ZORDrvParam.h"
#include "maneuver/DrivMan.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The list lives in a function-local static because the log hook and the test bodies must reach
// the same one without passing it around. It outlasts a single test, so SetUp has to empty it, or
// messages of one case would satisfy or break the checks of the next.
std::vector<std::string>& errorLines()
{
    static std::vector<std::string> lines;
    return lines;
}

std::vector<std::string>& warningLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Installed as the log hook by SetUp. Kind 2 goes to the error list and kind 1 to the warning
// list; a message of another kind is dropped, so a test that needs plain log lines has to install
// its own hook, as MissingLearnedKeysAreNamed does.
int captureErrors(int kind, const char* line)
{
    if (kind == 2)
        errorLines().push_back(line);
    else if (kind == 1)
        warningLines().push_back(line);
    return 1;
}

// Looks for a part of a line, not the whole of it. A case may therefore give just the start or
// middle of a message and leave out what varies, such as the file name at its end.
bool errorLogged(const std::string& text)
{
    for (const auto& l : errorLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The callback works on process-wide objects (SimCore, Vehicle, drivMan, driver, AppStartInfo), so
// SetUp puts the fields these tests depend on back to a known state. Tests that walk through a
// table call TearDown and SetUp by hand for each row; the two must stay paired in that order.
struct DriverParamFixture : ::testing::Test {
    tInfo* tr = nullptr;
    // Allocated once per test object and not per SetUp: a table test reuses the same record, and
    // ZORDrv_ParamDefaults at the end of SetUp is what clears the values of the row before.
    std::unique_ptr<tZORDrvParam> par = std::make_unique<tZORDrvParam>();
    tLogHook oldHook = nullptr;

    void SetUp() override
    {
        errorLines().clear();
        warningLines().clear();
        ErrClass_ResetDefaults();   /* the warnings of earlier cases would count as too many */
        // The previous hook is kept for TearDown. A second SetUp without a TearDown between would
        // save captureErrors itself as the old hook and lose the first tr.
        oldHook = Log_SetHook(captureErrors);
        tr = InfoCreate();
        // This link is how keys reach the callback: set() writes into tr, while callback() hands
        // over nothing but the record.
        SimCore.TestRunInf = tr;
        SimCore.SimParam = nullptr;
        // One millisecond means 1000 cycles per second, which still allows more than one driver
        // step per cycle. With 0.002 the callback forces MultiStep to 1, see
        // StepAndLearningSwitches.
        SimCore.DeltaT = 0.001;
        SimCore.VhclClass = 1;
        AppStartInfo.ModelCheck = 0;
        // Clears the whole vehicle, so by default keys are not replaced by vehicle values. A test
        // that wants them must call vehicle() after SetUp, not before.
        Vehicle = tVehicle{};
        Vehicle_nAxle = 0;
        drivMan.Use.SteerByTrq = 0;
        // The addresses are handed over here, and PresetsAndHostFields changes
        // drivMan.Use.SteerByTrq only afterwards.
        Driver_SetManeuverList(&drivMan.List, &drivMan.Use);
        driver.StepDivisor = 1;
        driver.Learning = driver.LearnMaxSpeed = 0;
        ZORDrv_ParamDefaults(nullptr, par.get());
    }
    // The global pointer is cleared before the data behind it is destroyed, so SimCore never
    // refers to a freed tr. The hook goes back last.
    void TearDown() override
    {
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        Log_SetHook(oldHook);
    }
    void set(const char* key, const std::string& value) { InfoSetString(tr, key, value.c_str()); }
    // Runs on the record as it stands. After SetUp these are the defaults, but a second call in
    // the same test starts from what the first one left.
    int callback() { return Driver_ParamCallback(par.get()); }
    // Without an accepted identification the callback returns 0 and yet ignores the "Driver."
    // keys, so a test that sets keys needs this call or its values go unnoticed.
    void ident(const char* value = "ZORDriver 5") { set("Driver.ParamIdent", value); }
    /* A vehicle data set with plausible drive-line values. */
    void vehicle()
    {
        Vehicle.CfgValid = 1;
        Vehicle.iDiff = 4.1;
        Vehicle.WhlRadius = 0.32;
        Vehicle.EngRotvIdle = 80;
        Vehicle.nFGears = 6;
        Vehicle.nBGears = 1;
        // Gears count from 1 and entry 0 stays unused. Gear 2 gets 4.0 / 2 = 2.0, a value that is
        // exact in binary and so can be compared with EXPECT_EQ later on.
        for (int g = 1; g <= 6; ++g)
            Vehicle.iFGear[g] = 4.0 / g;
        Vehicle.iBGear[1] = -3.8;
        Vehicle.GBKind = 2;
        Vehicle.BodyMass = 1600;
        Vehicle.BodyMassCopy = 0;   /* no total published: the body's mass */
        // The distances to the car's ends are checked against these numbers: 1.3 + 0.9 = 2.2 to
        // the front and 1.4 + 0.8 = 2.2 to the rear. The rear axle and the right side are negative
        // here, while the record holds their amounts, 1.4 and 0.85.
        Vehicle.AxleXFront = 1.3;
        Vehicle.AxleXRear = -1.4;
        Vehicle.OverhangFront = 0.9;
        Vehicle.OverhangRear = 0.8;
        Vehicle.SkinY[0] = 0.9;
        Vehicle.SkinY[1] = -0.85;
    }
};

struct IdentCase {
    const char* ident;
    int callback;
    // NULL demands more than the absence of one message: then no error line at all may have been
    // logged.
    const char* message;
    bool read;   /* "Driver.Lat.DevMax" is taken */
};

TEST_F(DriverParamFixture, Identification)
{
    // Three outcomes are told apart. A known name with a known version is read; a known name with
    // another version, or an unknown name, is an error with its own text; a name without a version
    // or an empty text is accepted silently, but the keys are left alone.
    const IdentCase cases[] = {
        {"ZOR-DRIVER 2", 0, nullptr, true},
        {"ZORDriver 5", 0, nullptr, true},
        {"ZORDriver 6", -3,
         "Driver: Unsupported parameter version (got 'ZORDriver 6', expected 'ZORDriver 5' or 'ZOR-DRIVER 2')", false},
        {"ZOR-DRIVER 1", -3, "Driver: Unsupported parameter version (got 'ZOR-DRIVER 1'", false},
        {"Foo 5", -3, "Driver: Unsupported parameter format (got 'Foo 5', expected 'ZORDriver 5' or 'ZOR-DRIVER 2')",
         false},
        {"ZORDriver", 0, nullptr, false},
        {"", 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ident);
        // The framework has already run SetUp once, so each row first takes that state down. This
        // also holds for the last row, whose state the framework's own TearDown removes.
        TearDown();
        SetUp();
        ident(c.ident);
        set("Driver.Lat.DevMax", "0.77");
        EXPECT_EQ(callback(), c.callback);
        // Compares two truths, so it checks both directions: 0.77 must arrive where keys are read
        // and must not where the identification is turned down or incomplete.
        EXPECT_EQ(par->Lat.DevMax == 0.77, c.read);
        if (c.message != nullptr)
            EXPECT_TRUE(errorLogged(c.message));
        else
            EXPECT_TRUE(errorLines().empty());
    }
    // The reader called directly reports the unsupported version as -2, while the callback answers
    // the same case with -3. Code that tests for one of the numbers has to know which function it
    // called.
    ident("ZORDriver 6");
    EXPECT_EQ(Driver_ParamFileRead(tr, par.get()), -2);
    int cur = 0, old = 0;
    Driver_GetParamVersions(&cur, &old);
    EXPECT_EQ(cur, 5);
    EXPECT_EQ(old, 2);
}

TEST_F(DriverParamFixture, PresetsAndHostFields)
{
    // No identification is set, so what follows comes from the defaults and from the callback's
    // own presets, not from keys.
    EXPECT_EQ(callback(), 0);
    EXPECT_EQ(par->MultiStep, 2);
    // SetUp left the divisor at 1, so a 2 here shows that the callback passed MultiStep on to the
    // host.
    EXPECT_EQ(driver.StepDivisor, 2);
    EXPECT_EQ(par->OperatingMode, 0);
    EXPECT_EQ(par->LapDriving, 1);
    EXPECT_EQ(par->Long.nGGExp, 1);
    // Speeds are given in km/h and held in m/s: 10 / 3.6 = 2.78. The table is in single precision,
    // hence the tolerance.
    EXPECT_NEAR(par->Long.GGExp_v[0], 10 / 3.6, 1e-6);
    EXPECT_EQ(par->Long.GGExp_Acc[0], 1.5f);
    EXPECT_EQ(par->DecShift.nFGears, 5);
    EXPECT_EQ(par->Learn.Remember, 0);
    EXPECT_EQ(par->Long.SpeedFromRoad, 2);
    EXPECT_EQ(par->Knowl.Long.BrakeLeverFMax, 1);
    EXPECT_EQ(par->VehicleClass, 0);
    // A comparison of bytes, padding included. It holds only if driver.Param is a raw copy of the
    // record taken after the last change to it; a field set after the copy would show up here.
    EXPECT_EQ(std::memcmp(&driver.Param, par.get(), sizeof *par), 0);

    // The last three columns are the expected results. In class 3 a mass of 4000 or an additional
    // axle gives vehicle class 1, while 3000 without one gives 0; in class 1 even 5000 stays at 0.
    // The torque switch becomes 2 for the motorcycle and 1 otherwise.
    struct { int vhclClass, nAxle; double mass; int steerByTrq, cls, remember, sbt; } cases[] = {
        {2, 0, 200, 1, 2, 1, 2},   /* motorcycle: knowledge, steering by torque 2 */
        {3, 0, 4000, 0, 1, 0, 0},  /* heavy truck */
        {3, 0, 3000, 1, 0, 0, 1},
        {3, 1, 3000, 0, 1, 0, 0},  /* three axles */
        {1, 0, 5000, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Prints for example 301 for class 3 with one additional axle. The two class 3 rows
        // without one both show 300 and differ in their mass only.
        SCOPED_TRACE(c.vhclClass * 100 + c.nAxle);
        TearDown();
        SetUp();
        // These host values must follow SetUp, which would overwrite them with its own.
        SimCore.VhclClass = c.vhclClass;
        Vehicle_nAxle = c.nAxle;
        Vehicle.BodyMass = c.mass;
        drivMan.Use.SteerByTrq = c.steerByTrq;
        EXPECT_EQ(callback(), 0);
        EXPECT_EQ(par->VehicleClass, c.cls);
        EXPECT_EQ(par->Learn.Remember, c.remember);
        EXPECT_EQ(par->Lat.SteerByTorque, c.sbt);
    }
}

TEST_F(DriverParamFixture, StepAndLearningSwitches)
{
    // The first four columns are input, the last five what is expected. In the third row two steps
    // are asked for, but learning the limits brings both MultiStep and the divisor down to 1. In
    // the fourth, the maximal speed cancels that learning, so the two steps stay.
    struct { double dt; const char* multi; const char* vl; const char* ms; int multiStep, divisor, vlOut, learning, maxSpeed; }
        cases[] = {
            {0.002, "4", "0", "0", 1, 1, 0, 0, 0},   /* below 1000 cycles per second */
            {0.001, "4", "0", "0", 4, 4, 0, 0, 0},
            {0.001, "2", "1", "0", 1, 1, 1, 1, 0},   /* learning: whole steps */
            {0.001, "2", "1", "1", 2, 2, 0, 0, 1},   /* the maximal speed switches the other two off */
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.multi) + c.vl + c.ms);
        TearDown();
        SetUp();
        SimCore.DeltaT = c.dt;
        ident();
        set("Driver.MultiStep", c.multi);
        set("Driver.Learn.VehicleLimits", c.vl);
        set("Driver.Learn.MaxSpeed", c.ms);
        EXPECT_EQ(callback(), 0);
        EXPECT_EQ(par->MultiStep, c.multiStep);
        EXPECT_EQ(driver.StepDivisor, c.divisor);
        EXPECT_EQ(par->Learn.VehicleLimits, c.vlOut);
        EXPECT_EQ(driver.Learning, c.learning);
        EXPECT_EQ(driver.LearnMaxSpeed, c.maxSpeed);
    }
}

TEST_F(DriverParamFixture, KnowledgeGroupsNeedRemember)
{
    // The same keys are given in both rounds, and only the switch differs. A group that ignored
    // the switch would fail in the first round, one that is never read in the second.
    for (int remember : {0, 1}) {
        SCOPED_TRACE(remember);
        TearDown();
        SetUp();
        ident();
        set("Driver.Learn.Remember", std::to_string(remember));
        set("Driver.Learn.JerkYRed", "0.2");               /* group 9 */
        set("Driver.Learn.vMax", "180");
        set("Driver.Knowl.Lat.tPreview", "0.7");           /* group 12 */
        set("Driver.Knowl.Long.tStart", "0.4");            /* group 14 */
        set("Driver.Knowl.Vehicle.iFGear", "3.5 2.1 1.4");
        set("Driver.Knowl.Lat.StWhlAngleMax", "540");      /* group 11: always */
        set("Driver.Knowl.Long.tActionMin", "0.15");       /* group 13: always */
        // Taken after SetUp and before the callback, so it holds the defaults that the groups not
        // read must leave in place.
        const tZORDrvParam before = *par;
        EXPECT_EQ(callback(), 0);
        // 540 degrees are 9.42 rad in the record. The group is read in both rounds, hence the
        // check outside the branch.
        EXPECT_NEAR(par->Knowl.Lat.StWhlAngleMax, 540 * 0.017453292, 1e-12);
        EXPECT_EQ(par->Knowl.Long.tActionMin, 0.15);
        if (remember) {
            EXPECT_EQ(par->Learn.JerkYRed, 0.2);
            EXPECT_NEAR(par->Learn.vMax, 50, 1e-12);
            EXPECT_EQ(par->Knowl.Lat.tPreview, 0.7);
            EXPECT_EQ(par->Knowl.Long.tStart, 0.4);
            // The count comes from the number of values in the key, and the first value lands in
            // entry 1, not 0.
            EXPECT_EQ(par->Knowl.Vehicle.nFGear, 3);
            EXPECT_EQ(par->Knowl.Vehicle.iFGear[1], 3.5);
        } else {
            EXPECT_EQ(par->Learn.JerkYRed, before.Learn.JerkYRed);
            EXPECT_EQ(par->Knowl.Lat.tPreview, before.Knowl.Lat.tPreview);
            EXPECT_EQ(par->Knowl.Vehicle.nFGear, before.Knowl.Vehicle.nFGear);
        }
    }
}

/* With "Remember" the learned keys the driver writes are read back; those missing are named: a
 * warning when most are there (knowledge that lost some), a log line when a test run gives only
 * a few on purpose; the user's speed limit and the rider's roll are no learned keys. */
TEST_F(DriverParamFixture, MissingLearnedKeysAreNamed)
{
    // Static because the lambda below is used as a plain log hook and so cannot capture a local
    // variable.
    static std::vector<std::string> lines;
    // Unlike captureErrors this keeps messages of all kinds, with the kind as a leading digit,
    // since the last case expects a log line that is no warning.
    auto all = [](int kind, const char* line) {
        lines.push_back(std::to_string(kind) + line);
        return 1;
    };
    const struct {
        std::vector<const char*> Drop;   /* "*": all but the limits map */
        const char* Says;                /* "": nothing */
        bool Warning;
    } cases[] = {
        {{}, "", false},
        {{"Driver.Knowl.Lat.tPreview"}, "1 learned key is missing ('Driver.Knowl.Lat.tPreview')", true},
        {{"Driver.Knowl.Lat.tPreview", "Driver.Learn.vMax"}, "2 learned keys are missing", true},
        {{"*"}, "learned keys are missing ('Driver.Learn.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        TearDown();
        SetUp();
        ZORDrv_ParamDefaults(nullptr, par.get());
        /* knowledge of two learned steps and gears, as a learning run writes it */
        par->Learn.nLearn = 2;
        // Both speeds need a believable value: an nEngineMax of 0 would be written as 0 and then
        // refused as out of range when read back, which turns the expected 0 into -1.
        par->Learn.nEngineIdle = 84, par->Learn.nEngineMax = 628;   /* rad/s: 800 and 6000 rpm */
        auto& KV = par->Knowl.Vehicle;
        KV.nFGear = 2, KV.iFGear[1] = 3.5, KV.iFGear[2] = 2, KV.nBGear = 1, KV.iBGear[1] = -3.2;
        par->Knowl.Long.nSlipMax = 1;
        // Writes the knowledge into the very tr the callback reads, under the prefix of the input
        // keys. The writer also sets "Driver.ParamIdent", so no call of ident() is needed here.
        Driver_KnowledgeWrite(tr, "Driver.", nullptr, par.get(), 1);
        set("Driver.Learn.Remember", "1");
        for (const char* k : c.Drop)
            InfoRemoveKey(tr, k);
        // The loop serves as a condition with its own variable: the body runs once if there is a
        // key list and not at all if it is NULL, because keys is set to nullptr after the first
        // round.
        if (!c.Drop.empty() && std::string(c.Drop[0]) == "*")
            for (char** keys = InfoGetKeyList(tr, "Driver", INFO_KEYLIST_ALL); keys; keys = nullptr) {
                // The list was fetched before the first removal and is walked to its NULL end.
                // "Driver.Learn.Remember" has to survive, since without it the learned groups are
                // not read and nothing would be reported as missing.
                for (char** k = keys; *k; ++k)
                    if ((strstr(*k, ".Knowl.") || strstr(*k, ".Learn.")) && strcmp(*k, "Driver.Knowl.Vehicle.Aero") &&
                        strcmp(*k, "Driver.Learn.Remember"))
                        InfoRemoveKey(tr, *k);
                StrVec_Free(keys);
            }
        // Drops what the writing and removing above may have logged, so that only messages of the
        // callback are judged.
        lines.clear();
        // The collecting hook is active for the callback alone. Putting the former one back right
        // after it keeps the saved hook of SetUp and TearDown in order.
        const tLogHook old = Log_SetHook(all);
        // The counter is compared as a difference, so the check does not depend on where it stands
        // before the call.
        const int warn0 = Log_nWarn;
        const int rv = callback();
        Log_SetHook(old);
        std::string text;
        for (const auto& l : lines)
            text += l;
        EXPECT_EQ(rv, 0) << text;
        // With nothing missing, just the message about learned keys is forbidden; other log lines
        // may appear.
        if (!*c.Says) {
            EXPECT_EQ(text.find("learned key"), std::string::npos) << text;
            continue;
        }
        EXPECT_NE(text.find(c.Says), std::string::npos) << text;
        EXPECT_NE(text.find(": the driver takes the library's values for them"), std::string::npos) << text;
        EXPECT_EQ(Log_nWarn - warn0, c.Warning ? 1 : 0) << text;
        EXPECT_EQ(text.find("LimitSpeed"), std::string::npos) << text;
    }
}

TEST_F(DriverParamFixture, UnitsAndTables)
{
    ident();
    set("Driver.Learn.Remember", "1");
    set("Driver.Long.GGExp", "10 1.2 1.3 100 2 1.8");
    set("Driver.Long.DevMax", "36");
    set("Driver.Long.SDVRandom_A", "5");
    set("Driver.Lat.StAHandOverHand", "90");
    set("Driver.DecShift.nEngine.Limits", "800 4000 900 4500");
    set("Driver.Learn.PT_SlipMax", "10 20 30 40 50");
    set("Driver.Learn.Engine.PwrMax", "3000 50 5000 90");
    set("Driver.Learn.G2GearNo", "2.9");
    set("Driver.Knowl.Long.SlipMax", "36 15 4");
    set("Driver.Knowl.Vehicle.Aero", "10 1 -1 2  20 2 -2 3  15 3 -3 4  30 4 -4 5");
    EXPECT_EQ(callback(), 0);
    // A row of the table has three values, speed, acceleration and braking, so six values make two
    // rows. The second is 100 km/h = 27.78 m/s, 2 and 1.8.
    EXPECT_EQ(par->Long.nGGExp, 2);
    EXPECT_NEAR(par->Long.GGExp_v[1], 100 / 3.6, 1e-5);
    EXPECT_EQ(par->Long.GGExp_Brake[1], 1.8f);
    EXPECT_NEAR(par->Long.DevMax, 10, 1e-12);
    EXPECT_EQ(par->Long.SDVRandom_A, 5);   /* kept in km/h */
    EXPECT_NEAR(par->Lat.StAHandOverHand, 1.57079628, 1e-8);
    // The key holds a pair of lower and upper speed per gear, starting with gear 1. The third
    // value, 900 rpm, is therefore the minimum of gear 2: 94.2 rad/s.
    EXPECT_NEAR(par->DecShift.nEngMin[2], 900 * 0.104719755, 1e-9);
    EXPECT_NEAR(par->DecShift.nEngMax[1], 4000 * 0.104719755, 1e-9);
    EXPECT_EQ(par->DecShift.nEngMin[0], 0);   /* entry 0 keeps its value */
    // Percent become fractions. This list starts at entry 0, so entry 3 is the fourth value, 40 %
    // = 0.4.
    EXPECT_NEAR(par->Learn.PT_SlipMax[3], 0.4, 1e-12);   /* the fifth value is beyond the list */
    // Pairs of rpm and kW, stored from entry 1 in rad/s and W: the second pair, 5000 and 90, gives
    // 90000 W in entry 2.
    EXPECT_NEAR(par->Learn.Engine.PwrMax[2], 90000, 1e-9);
    EXPECT_NEAR(par->Learn.Engine.nPwrMax[1], 3000 * 0.104719755, 1e-9);
    // The gear number is cut to a whole number, not rounded: 2.9 becomes 2.
    EXPECT_EQ(par->Learn.G2GearNo, 2);
    EXPECT_EQ(par->Knowl.Long.nSlipMax, 1);
    EXPECT_NEAR(par->Knowl.Long.SlipMax_Long[0], 0.15, 1e-6);
    // Rows have four values with the speed first. The row with 30 km/h is dropped as well,
    // although it lies above 20, because reading stops at the first slower row.
    EXPECT_EQ(par->Knowl.Vehicle.Aero.n, 2);   /* 15 km/h after 20 ends the map */
    EXPECT_NEAR(par->Knowl.Vehicle.Aero.v[1], 20 / 3.6, 1e-12);
    // ay is the last of the four columns, so the second row "20 2 -2 3" gives 3.
    EXPECT_EQ(par->Knowl.Vehicle.Aero.ay[1], 3);
}

TEST_F(DriverParamFixture, UnreadableTableKeepsTheRecord)
{
    ident();
    set("Driver.Long.GGExp", "10 1.2");
    set("Driver.Lat.DevMax", "0.5");
    // Two values cannot fill a row of three. The table keeps its one preset row and the callback
    // reports -1, but reading goes on to the end.
    EXPECT_EQ(callback(), -1);
    EXPECT_TRUE(errorLogged("Wrong number of elements or syntax error in 'Driver.Long.GGExp'"));
    EXPECT_EQ(par->Long.nGGExp, 1);
    EXPECT_EQ(par->Lat.DevMax, 0.5);   /* the keys after it are still read */
}

TEST_F(DriverParamFixture, CountsAreLimitedToTheirTables)
{
    // Each row brings its own reader because the results lie in different fields. The key nFGears
    // appears twice on purpose: the number of learned steps must come out limited to 32 as well,
    // though no learned key is given.
    struct { const char* key; const char* value; std::function<int(const tZORDrvParam&)> get; int expect; } cases[] = {
        {"Driver.DecShift.nFGears", "99", [](const tZORDrvParam& p) { return p.DecShift.nFGears; }, 32},
        {"Driver.DecShift.nFGears", "99", [](const tZORDrvParam& p) { return p.Learn.nLearn; }, 32},
        {"Driver.DecShift.nBGears", "-4", [](const tZORDrvParam& p) { return p.DecShift.nBGears; }, 0},
        {"Driver.DecShift.nBGears", "40", [](const tZORDrvParam& p) { return p.DecShift.nBGears; }, 32},
        {"Driver.Junction.No", "99", [](const tZORDrvParam& p) { return p.Junction.No; }, 50},
        {"Driver.Junction.No", "-1", [](const tZORDrvParam& p) { return p.Junction.No; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        TearDown();
        SetUp();
        ident();
        set(c.key, c.value);
        EXPECT_EQ(callback(), 0);
        EXPECT_EQ(c.get(*par), c.expect);
    }

    TearDown();
    SetUp();
    ident();
    set("Driver.Learn.Remember", "1");
    // Forty values for a list that takes 32. They fill entries 1 to 32.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "3 ";
    set("Driver.Learn.ayMax", many);
    EXPECT_EQ(callback(), 0);
    EXPECT_EQ(par->Learn.nLearn, 32);
    EXPECT_EQ(par->Learn.ayMax[32], 3);
    // The entry behind the last valid one must stay untouched, which shows that surplus values are
    // dropped and not stored.
    EXPECT_EQ(par->Learn.ayMax[33], 0);
}

/* Learned and known values no vehicle can have are refused with key, value and file, and the
 * record keeps its own; a switch out of its two values and a list beyond its table are taken
 * with a warning that says what was taken. Values a real car learns stay allowed. */
TEST_F(DriverParamFixture, NonsenseLearnedValues)
{
    std::string gears5000;
    for (int i = 0; i < 5000; ++i)
        gears5000 += "1.5 ";
    // A row gives key, value, return code, message and a check that gets the record after and
    // before the call. Limits depend on the key: a forward ratio must be above 0, while a reverse
    // ratio of -3.2 is fine; gear 99 is refused against the five preset gears, while numbers below
    // the gearbox pass. Engine speeds in a table may fall from row to row, so 5900 rpm after 6000
    // is accepted and its 75 kW end up as 75000 W.
    struct {
        const char* key;
        std::string value;
        int rv;
        const char* msg;   /* error when rv is -1, warning otherwise; none when NULL */
        std::function<bool(const tZORDrvParam&, const tZORDrvParam&)> kept;
    } cases[] = {
        {"Driver.Learn.Engine.TrqMax", "4000\n4500 130\n5000 120", -1,
         "Driver: Line 1 of 'Driver.Learn.Engine.TrqMax' holds 1 values where a row has 2, file '",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Learn.Engine.nTrqMax[1] == b.Learn.Engine.nTrqMax[1]; }},
        {"Driver.Learn.nEngine.MaxSpeed", "800 6900 1\n2600 6300 1\n3700 6300 1", -1,
         "Line 1 of 'Driver.Learn.nEngine.MaxSpeed' holds 3 values where a row has 2", nullptr},
        {"Driver.Learn.Engine.PwrMax", "6000 76\n5900 75", 0, nullptr,
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Learn.Engine.PwrMax[2] == 75000; }},
        {"Driver.Knowl.Vehicle.rWheel", "-0.3", -1,
         "Driver: Value -0.3 of 'Driver.Knowl.Vehicle.rWheel' out of range (above 0 m), file '",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Knowl.Vehicle.rWheel == b.Knowl.Vehicle.rWheel; }},
        {"Driver.Knowl.Vehicle.iFGear", "3.3 0 1.4", -1,
         "Value 0 of 'Driver.Knowl.Vehicle.iFGear' out of range (a forward ratio above 0)",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Knowl.Vehicle.nFGear == b.Knowl.Vehicle.nFGear; }},
        {"Driver.Knowl.Vehicle.iBGear", "-3.2", 0, nullptr,
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Knowl.Vehicle.iBGear[1] == -3.2; }},
        {"Driver.Learn.ayMax", "0 8.3 -8.4", -1, "Value -8.4 of 'Driver.Learn.ayMax' out of range (at least 0 m/s^2)",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Learn.ayMax[2] == b.Learn.ayMax[2]; }},
        {"Driver.Learn.nEngineMax", "0", -1, "Value 0 of 'Driver.Learn.nEngineMax' out of range", nullptr},
        {"Driver.Learn.nEngineMax", "6968", 0, nullptr, nullptr},
        {"Driver.Knowl.Lat.tPreview", "1e9", -1,
         "Value 1e+09 of 'Driver.Knowl.Lat.tPreview' out of range (at most 10 s)",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Knowl.Lat.tPreview == b.Knowl.Lat.tPreview; }},
        {"Driver.Knowl.Long.tPreviewAcc", "1e9", -1, "'Driver.Knowl.Long.tPreviewAcc' out of range", nullptr},
        {"Driver.Learn.G2GearNo", "99", -1, "Value 99 of 'Driver.Learn.G2GearNo' out of range (a forward gear 1..5)",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Learn.G2GearNo == b.Learn.G2GearNo; }},
        {"Driver.Learn.G3GearNo", "-9999", 0, nullptr,
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Learn.G3GearNo == -9999; }},
        /* below the gearbox: "not set", which the library's learning set-up replaces with its warning */
        {"Driver.Learn.G2GearNo", "0", 0, nullptr,
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Learn.G2GearNo == 0; }},
        {"Driver.Learn.G3GearNo", "1", 0, nullptr,
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Learn.G3GearNo == 1; }},
        /* a slower row ends the map: the rows before it are the map, the rows after are not looked at */
        {"Driver.Knowl.Vehicle.Aero", "0 3 -10 8\n30 3 -10 8\n-5 3 -10 8", 0,
         "Driver: Row 3 of 'Driver.Knowl.Vehicle.Aero' has the speed -5 km/h, below the row before, file '",
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Knowl.Vehicle.Aero.n == 2; }},
        {"Driver.Learn.NEng_S", "2000000000", 0,
         "Value 2000000000 of 'Driver.Learn.NEng_S' is no switch (0 or 1), file '",
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Learn.NoLearnNEng_S == 0; }},
        {"Driver.Knowl.Vehicle.iFGear", gears5000, 0, "'Driver.Knowl.Vehicle.iFGear' holds 5000 values, file '",
         [](const tZORDrvParam& p, const tZORDrvParam&) { return p.Knowl.Vehicle.nFGear == 32; }},
        {"Driver.Knowl.Vehicle.Aero", "-20 3 -10 8\n30 3 -10 8", -1,
         "Value -20 of 'Driver.Knowl.Vehicle.Aero' out of range (a speed of at least 0 km/h)",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Knowl.Vehicle.Aero.n == b.Knowl.Vehicle.Aero.n; }},
        {"Driver.Learn.vnEng05", "36 -50", -1, "Value -50 of 'Driver.Learn.vnEng05' out of range", nullptr},
        {"Driver.Long.GGExp", "-10 1.5 1.5", -1, "Value -10 of 'Driver.Long.GGExp' out of range",
         [](const tZORDrvParam& p, const tZORDrvParam& b) { return p.Long.nGGExp == b.Long.nGGExp; }},
    };
    for (const auto& c : cases) {
        // The value is cut for the trace because the list of 5000 gears is 20000 characters long.
        SCOPED_TRACE(std::string(c.key) + " " + c.value.substr(0, 40));
        TearDown();
        SetUp();
        ident();
        set("Driver.Learn.Remember", "1");
        const tZORDrvParam before = *par;
        // A value with line breaks stands for a key of several lines and is stored as a text, so
        // that the reader can check the rows one by one; the others go in as a single string.
        if (c.value.find('\n') != std::string::npos) {
            std::vector<std::string> rows;
            // Splits at the line breaks; without a further one, e falls back to the end of the
            // text. For "6000 76\n5900 75" the rounds run from 0 to 7 and from 8 to 15, then b is
            // 16, beyond the size of 15, and the loop ends.
            for (size_t b = 0, e; b <= c.value.size(); b = e + 1) {
                e = std::min(c.value.find('\n', b), c.value.size());
                rows.push_back(c.value.substr(b, e - b));
            }
            // The pointers refer into the strings of rows and are gathered only once rows is
            // complete; taken while it grows, they could dangle after a reallocation.
            std::vector<const char*> lines;
            for (const auto& r : rows)
                lines.push_back(r.c_str());
            // InfoSetText gets no count, so the list has to end with a null pointer.
            lines.push_back(nullptr);
            InfoSetText(tr, c.key, lines.data());
        } else {
            set(c.key, c.value);
        }
        EXPECT_EQ(callback(), c.rv);
        bool warned = false;
        for (const auto& l : warningLines())
            warned = warned || (c.msg && l.find(c.msg) != std::string::npos);
        // The return code decides where the message must be: among the errors when it is negative,
        // among the warnings otherwise. A row without a message must leave both lists empty.
        if (c.msg)
            EXPECT_TRUE(c.rv < 0 ? errorLogged(c.msg) : warned) << c.msg << (errorLines().empty() ? "" : errorLines()[0]);
        else
            EXPECT_TRUE(errorLines().empty() && warningLines().empty());
        if (c.kept) {
            EXPECT_TRUE(c.kept(*par, before));
        }
    }
}

TEST_F(DriverParamFixture, Junctions)
{
    ident();
    set("Driver.Junction.No", "5");
    set("Driver.Junction.s_in", "10 20 30");
    set("Driver.Junction.Dir", "1.7 -1 0");
    EXPECT_EQ(callback(), 0);
    // The key asks for 5 junctions, but s_in has only 3 entries, so the number drops to 3. The
    // list s_out is not given yet and does not limit it.
    EXPECT_EQ(par->Junction.No, 3);
    EXPECT_EQ(par->Junction.s_in[2], 30);
    // The direction is cut to a whole number: 1.7 becomes 1.
    EXPECT_EQ(par->Junction.Dir[0], 1);

    set("Driver.Junction.s_out", "15 25");
    EXPECT_EQ(callback(), 0);
    // The number is worked out anew in the second call, and the shortest list given, s_out with 2
    // entries, now decides.
    EXPECT_EQ(par->Junction.No, 2);
}

TEST_F(DriverParamFixture, ScriptInterface)
{
    ident();
    // Each line mixes a function name with another word, once in front and once behind, so the
    // names must be found anywhere in a line.
    const char* lines[] = {"ManipSteer first", "then TestFunc", nullptr};
    InfoSetText(tr, "Driver.LuaIF.Function", lines);
    EXPECT_EQ(callback(), 0);
    EXPECT_EQ(par->LuaIF.nFunc, 0);   /* without a file name the functions are not read */

    set("Driver.LuaIF.FName", "drv.lua");
    EXPECT_EQ(callback(), 0);
    EXPECT_STREQ(par->LuaIF.FName, "drv.lua");
    EXPECT_EQ(par->LuaIF.ManipSteer, 1);
    EXPECT_EQ(par->LuaIF.TestFunc, 1);
    EXPECT_EQ(par->LuaIF.ManipAxy, 0);
    EXPECT_EQ(par->LuaIF.nFunc, 2);
}

TEST_F(DriverParamFixture, LongTextsAreCut)
{
    ident();
    const std::string longName(2000, 'a');
    set("Driver.LuaIF.FName", longName);
    set("Driver.DrvFName", longName);
    std::snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "/proj/SimOutput");
    EXPECT_EQ(callback(), 0);
    // 1023 characters and the closing zero fill a buffer of 1024 bytes; the rest of the 2000 is
    // dropped without an error.
    EXPECT_EQ(std::strlen(par->LuaIF.FName), 1023u);
    // The limit holds for the complete path: the output folder counts towards the 1023, and the
    // cut falls on the end of the name.
    EXPECT_EQ(std::strlen(par->DrvFName), 1023u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(par->DrvFName).rfind("/proj/SimOutput/aaa", 0), 0u);
}

TEST_F(DriverParamFixture, DriverFileNameStaysBelowTheOutputFolder)
{
    std::snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "/proj/SimOutput");
    // A path of NULL means the name must be refused. Two dots count only as a whole path element:
    // "a..b" passes, while ".." is refused at the start and in the middle, and with backslashes as
    // separators too.
    struct { const char* name; const char* path; } cases[] = {
        {"Run/drv", "/proj/SimOutput/Run/drv"},
        {"a..b", "/proj/SimOutput/a..b"},
        {"/etc/drv", nullptr},
        {"../drv", nullptr},
        {"Run/../../drv", nullptr},
        {"Run\\..\\drv", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ident();
        set("Driver.DrvFName", c.name);
        EXPECT_EQ(callback(), c.path != nullptr ? 0 : -1);
        // A refused name leaves the field empty, not filled with a part of the path.
        EXPECT_STREQ(par->DrvFName, c.path != nullptr ? c.path : "");
        EXPECT_EQ(errorLogged("'Driver.DrvFName'"), c.path == nullptr);
    }
}

TEST_F(DriverParamFixture, VehicleValuesReplaceTheKeys)
{
    vehicle();
    ident();
    set("Driver.Learn.Remember", "1");
    set("Driver.Knowl.Vehicle.iDiff", "3.2");
    set("Driver.Knowl.Vehicle.iFGear", "9 9");
    EXPECT_EQ(callback(), 0);
    // The key says 3.2 and the vehicle 4.1; the vehicle wins. The same goes for the gears, where
    // the key has two ratios and the record ends up with the vehicle's six.
    EXPECT_EQ(par->Knowl.Vehicle.iDiff, 4.1);
    EXPECT_EQ(par->Knowl.Vehicle.rWheel, 0.32);
    EXPECT_EQ(par->DecShift.nEngineIdle, 80);
    EXPECT_EQ(par->DecShift.nFGears, 6);
    EXPECT_EQ(par->Knowl.Vehicle.nFGear, 6);
    EXPECT_EQ(par->Knowl.Vehicle.iFGear[2], 2.0);
    EXPECT_EQ(par->Knowl.Vehicle.iBGear[1], -3.8);
    EXPECT_EQ(par->GBKind, 2);
    EXPECT_EQ(par->Vehicle.Mass, 1600);
    EXPECT_NEAR(par->Vehicle.Drv2CarEndFront, 2.2, 1e-12);
    EXPECT_NEAR(par->Vehicle.Drv2CarEndRear, 2.2, 1e-12);
    EXPECT_EQ(par->Vehicle.Drv2CarEndRight, 0.85);
    EXPECT_EQ(par->Vehicle.LenRear, 1.4);

    /* the whole car's mass where the vehicle publishes it (body plus wheels and axles) */
    Vehicle.BodyMassCopy = 1780;
    // The body's mass is still 1600, so the 1780 shows that the published total goes first as soon
    // as it is not 0.
    EXPECT_EQ(callback(), 0);
    EXPECT_EQ(par->Vehicle.Mass, 1780);

    Vehicle.nFGears = 42;   /* the vehicle's tables are larger than the driver's */
    EXPECT_EQ(callback(), 0);
    EXPECT_EQ(par->DecShift.nFGears, 32);
}

/* Known values the vehicle's own replace are taken whatever they are, a radius or ratio no
 * vehicle has with a warning that says what replaces it; learning the vehicle's limits chooses its
 * own learning gears, so a gear beyond the gearbox is only named. */
TEST_F(DriverParamFixture, ValuesSomethingElseReplacesAreTakenWithAWarning)
{
    // The checks look at the final record, so for wheel and ratios they expect the values set by
    // vehicle(), not those of the key. The gear number is the exception and stays at 99.
    const struct {
        const char* key;
        const char* value;
        const char* warning;
        std::function<bool(const tZORDrvParam&)> taken;
    } cases[] = {
        {"Driver.Knowl.Vehicle.rWheel", "0",
         "Driver: Value 0 of 'Driver.Knowl.Vehicle.rWheel' out of range (above 0 m), file '",
         [](const tZORDrvParam& p) { return p.Knowl.Vehicle.rWheel == 0.32; }},
        {"Driver.Knowl.Vehicle.iFGear", "3.3 0 1.4", "Value 0 of 'Driver.Knowl.Vehicle.iFGear' out of range",
         [](const tZORDrvParam& p) { return p.Knowl.Vehicle.iFGear[2] == 2.0 && p.Knowl.Vehicle.nFGear == 6; }},
        {"Driver.Knowl.Vehicle.iBGear", "0", "Value 0 of 'Driver.Knowl.Vehicle.iBGear' out of range",
         [](const tZORDrvParam& p) { return p.Knowl.Vehicle.iBGear[1] == -3.8; }},
        {"Driver.Learn.G2GearNo", "99",
         "Driver: Value 99 of 'Driver.Learn.G2GearNo' is beyond the gearbox (1..6), file '",
         [](const tZORDrvParam& p) { return p.Learn.G2GearNo == 99; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TearDown();
        SetUp();
        vehicle();
        ident();
        set("Driver.Learn.Remember", "1");
        // Gear 99 is taken only while the vehicle's limits are learned; without this switch the
        // same key is an error, see NonsenseLearnedValues. The range in the message is 1..6 here
        // because the vehicle has six gears, one more than the preset.
        if (std::string(c.key) == "Driver.Learn.G2GearNo")
            set("Driver.Learn.VehicleLimits", "1");
        set(c.key, c.value);
        EXPECT_EQ(callback(), 0) << (errorLines().empty() ? "" : errorLines()[0]);
        bool warned = false;
        for (const auto& l : warningLines())
            warned = warned || l.find(c.warning) != std::string::npos;
        EXPECT_TRUE(warned) << c.warning;
        EXPECT_TRUE(c.taken(*par));
    }
}

TEST_F(DriverParamFixture, WrongVehicleValuesKeepTheKeys)
{
    // Each row spoils one value of an otherwise plausible vehicle. As the test sets no keys, what
    // must stay in the record are the defaults: 3.84, 0.3 m and 1000 rpm, the latter as 104.7
    // rad/s.
    struct { std::function<void()> spoil; const char* message; std::function<bool(const tZORDrvParam&)> kept; } cases[] = {
        {[] { Vehicle.iDiff = 0; }, "Driver Interface: Incorrect drivelane differential ratio, got 0.000000",
         [](const tZORDrvParam& p) { return p.Knowl.Vehicle.iDiff == 3.84; }},
        {[] { Vehicle.WhlRadius = -0.1; }, "Driver Interface: Incorrect wheel radius, got -0.1000 m",
         [](const tZORDrvParam& p) { return p.Knowl.Vehicle.rWheel == 0.3; }},
        {[] { Vehicle.EngRotvIdle = 0; }, "Driver Interface: Incorrect idle engine speed, got      0.0rpm",
         [](const tZORDrvParam& p) { return std::fabs(p.DecShift.nEngineIdle - 1000 * 0.104719755) < 1e-9; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TearDown();
        SetUp();
        vehicle();
        // Has to come after vehicle(), which would set the value right again.
        c.spoil();
        EXPECT_EQ(callback(), -1);
        EXPECT_TRUE(errorLogged(c.message));
        EXPECT_TRUE(c.kept(*par));
    }

    TearDown();
    SetUp();
    vehicle();
    Vehicle.EngRotvIdle = 0;
    // The same idle speed of 0 was an error in the last row of the table; with this power train it
    // must pass.
    Vehicle.PTKind = 6;   /* no engine: no idle speed to give */
    EXPECT_EQ(callback(), 0);
}

TEST_F(DriverParamFixture, CruisingSpeedOfAModelCheck)
{
    ident();
    set("Driver.Long.CruisingSpeed", "72");
    EXPECT_EQ(callback(), 0);
    // The host keeps the speed in km/h as it was given, whereas the record is in m/s.
    EXPECT_EQ(driver.CruisingSpeed, 72);
    EXPECT_EQ(driver.ModelCheckRun, 0);
    // Outside a model check the 72 of the key does not reach the record, which gets 500 km/h
    // instead; in a model check it does, as 72 / 3.6 = 20 m/s.
    EXPECT_NEAR(par->Long.CruisingSpeed, 500 / 3.6, 1e-9);
    AppStartInfo.ModelCheck = 1;
    EXPECT_EQ(callback(), 0);
    // Reset directly after the call, before the checks. The driver keeps its own note of the run
    // in ModelCheckRun, so the next line still sees 1.
    AppStartInfo.ModelCheck = 0;
    EXPECT_EQ(driver.ModelCheckRun, 1);
    EXPECT_NEAR(par->Long.CruisingSpeed, 20, 1e-12);
}

// Writes the data to a file and returns its lines, for checks on what only the file shows. The
// process number in the name keeps test programs running side by side from sharing the file, and
// it is removed after reading.
std::vector<std::string> writtenLines(tInfo* inf)
{
    const std::string path = "/tmp/ks_driver_knowledge_" + std::to_string(getpid()) + ".info";
    // EXPECT and not ASSERT, because a fatal check returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_EQ(iWriteFile(inf, path.c_str()), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::remove(path.c_str());
    return lines;
}

TEST_F(DriverParamFixture, KnowledgeWrite)
{
    // Both values lie outside 0..1 on purpose. The writer limits them in the record passed to it,
    // not just in the output, which the checks after the call rely on.
    par->Knowl.Long.AccPosMax = 1.3;
    par->Knowl.Long.BrakePedalFMax = -0.2;
    par->Learn.nLearn = 2;
    par->Learn.Engine.nTrqMax[1] = 2000 * 0.104719755;
    par->Learn.Engine.TrqMax[1] = 180.5;
    par->Learn.Engine.nTrqMax[2] = 4000 * 0.104719755;
    par->Learn.Engine.TrqMax[2] = 210;
    par->Learn.vnEng05[1] = 10;
    par->Learn.vnEng05[2] = 20;
    par->Knowl.Lat.LimitSideSlip = 10 * 0.017453292;
    par->Knowl.Vehicle.nFGear = 2;
    par->Knowl.Vehicle.iFGear[1] = 3.5;
    par->Knowl.Vehicle.iFGear[2] = 2;
    par->Knowl.Long.nSlipMax = 1;
    par->Knowl.Long.SlipMax_v[0] = 10;
    // One eighth is exact in single precision, so the output is 12.50 without a rounding doubt.
    par->Knowl.Long.SlipMax_Long[0] = 0.125f;
    par->Knowl.Long.SlipMax_Side[0] = (float)(4 * 0.017453292);
    tInfo* inf = InfoCreate();
    // With 0 as the last argument the key RaceLearnRate is left out; the second call below passes
    // 1 and gets it.
    EXPECT_EQ(Driver_KnowledgeWrite(inf, "DriverResult.0.", nullptr, par.get(), 0), 0);
    EXPECT_EQ(par->Knowl.Long.AccPosMax, 1);
    EXPECT_EQ(par->Knowl.Long.BrakePedalFMax, 0);
    // The identification is written under "Driver." even though the prefix of the other keys is
    // "DriverResult.0.".
    EXPECT_STREQ(iGetStringDef(inf, "Driver.ParamIdent", ""), "ZORDriver 5");
    EXPECT_STREQ(iGetStringDef(inf, "DriverResult.0.Knowl.Long.AccPosMax", ""), "1.00");
    EXPECT_STREQ(iGetStringDef(inf, "DriverResult.0.Knowl.Lat.LimitSideSlip", ""), "10.000");
    EXPECT_STREQ(iGetStringDef(inf, "DriverResult.0.Knowl.Vehicle.iFGear", ""), "3.50000\t2.00000");
    // Converted back to the units of the keys: 10 and 20 m/s become 36 and 72 km/h, separated by a
    // tab.
    EXPECT_STREQ(iGetStringDef(inf, "DriverResult.0.Learn.vnEng05", ""), "36\t72");
    EXPECT_FALSE(iKeyExists(inf, "DriverResult.0.Learn.RaceLearnRate"));
    const char** trq = iGetTextOpt(inf, "DriverResult.0.Learn.Engine.TrqMax");
    // Fatal, since the following lines index the array and would read through a null pointer.
    ASSERT_NE(trq, nullptr);
    EXPECT_STREQ(trq[0], "# 'nEngine [rpm]'\t'Trq [Nm]'");
    EXPECT_STREQ(trq[1], "2000\t  180.50");
    EXPECT_STREQ(trq[2], "4000\t  210.00");
    // The heading and two rows for nLearn = 2, then the null pointer that ends the text.
    EXPECT_EQ(trq[3], nullptr);
    std::free(trq);
    const char** slip = iGetTextOpt(inf, "DriverResult.0.Knowl.Long.SlipMax");
    ASSERT_NE(slip, nullptr);
    EXPECT_STREQ(slip[0], "# 'Speed [kmh]'\t'LongSlip [%]'\t'SideSlipAng [deg]'");
    EXPECT_STREQ(slip[1], "36.00\t  12.50\t   4.00");
    std::free(slip);

    const auto lines = writtenLines(inf);
    // Guards the access to the second line below in case the file came out short.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "FileIdent = Kestrion-Driver 5");   /* after the header line */

    // The second result goes into the same data under its own prefix, so the two stand side by
    // side.
    Driver_KnowledgeWrite(inf, "DriverResult.1.", nullptr, par.get(), 1);
    EXPECT_TRUE(iKeyExists(inf, "DriverResult.1.Learn.RaceLearnRate"));
    InfoDestroy(inf);
}

TEST_F(DriverParamFixture, LearnRequested)
{
    // SetUp created tr without keys: missing switches count as no request, and so does a null
    // pointer.
    EXPECT_EQ(Driver_LearnRequested(tr), 0);
    EXPECT_EQ(Driver_LearnRequested(nullptr), 0);
    for (const char* key : {"Driver.Learn.VehicleLimits", "Driver.Learn.ControllerDyn", "Driver.Learn.MaxSpeed"}) {
        SCOPED_TRACE(key);
        // New data for each key, so that one switch alone must be enough to request learning.
        tInfo* inf = InfoCreate();
        InfoSetString(inf, key, "0");
        EXPECT_EQ(Driver_LearnRequested(inf), 0);
        // A switch of 2 counts as set, and the answer is still 1, not the value of the key.
        InfoSetString(inf, key, "2");
        EXPECT_EQ(Driver_LearnRequested(inf), 1);
        InfoDestroy(inf);
    }
}

}  // namespace

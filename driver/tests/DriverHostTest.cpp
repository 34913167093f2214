// The driver host on its own: the gas transfer maps and the memory limit of Driver_New, the
// commands handed to the instance from the manoeuvre's longitudinal kind, the results file and
// its "sdr" message, the log hook's levels, the lite set-up's restart flag and the names the
// driver library relies on.
#include "driver/Driver.h"
#include "driver/DriverParam.h"
#include "driver/driverInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvRBuf.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/course/ZORDrvSDC.h"
#include "driver/course/ZORDrvSDV.h"
#include "driver/lib/ZORDrvInit.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvMem.h"

#include "comm/Yux.h"
#include "driver/tests/Channel2Client.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "records/VehicleRecord.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The hook's signature has no room for a context pointer, so the captured lines live at namespace
// scope, each as its kind and its text. SetUp empties the list, and a test that checks several
// cases clears it again between them.
std::vector<std::pair<int, std::string>> hostLines;
int hostLogHook(int kind, const char* line)
{
    hostLines.emplace_back(kind, line);
    return 0;
}

// Runs each test on a reset driver record with the log captured. Tests that make their own
// instance with ZORDrv_New also end it themselves with ZORDrv_Finish, while what hangs on the
// driver record is left to Driver_Delete in TearDown.
class DriverHost : public ::testing::Test {
protected:
    tLogHook prev = nullptr;
    void SetUp() override
    {
        Log_Reset();
        hostLines.clear();
        // The hook goes in before Driver_Reset, so anything logged from there on is captured. The
        // previous hook is kept and put back at the end.
        prev = Log_SetHook(hostLogHook);
        Driver_Reset();
        DrivMan = tDrivMan{};
        // Zero initialisation would leave 0 here. The tests expect -1 for the stop distance and
        // time when no stop distance is given, so both start from that value.
        DrivMan.StopDist = DrivMan.StopTime = -1;
    }
    void TearDown() override
    {
        // Some tests have already called Driver_Delete when this runs, so it has to withstand a
        // second call on an emptied record.
        Driver_Delete();
        Log_SetHook(prev);
        Log_Reset();
    }
    // Looks for the text anywhere in each captured line, whatever its kind. Lines of earlier steps
    // count too, so a check that something was not logged has to come before the step that logs
    // it, or after a clear.
    static bool logged(const std::string& text)
    {
        for (const auto& l : hostLines)
            if (l.second.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Builds a parameter set whose gas transfer table has one "x y" text row per pair, six
    // decimals each. The caller destroys the result.
    static tInfo* gasTable(const std::vector<std::pair<double, double>>& rows)
    {
        tInfo* inf = InfoCreate();
        std::vector<std::string> text;
        for (const auto& r : rows)
            text.push_back(std::to_string(r.first) + " " + std::to_string(r.second));
        // The pointers are taken only once all rows are in place: a push_back may move the strings
        // and leave earlier c_str() pointers dangling.
        std::vector<const char*> lines;
        for (const auto& t : text)
            lines.push_back(t.c_str());
        // The null pointer ends the list of lines, as no count is passed along.
        lines.push_back(nullptr);
        InfoSetText(inf, "Driver.GasTransfer", lines.data());
        return inf;
    }
};

TEST_F(DriverHost, GasTransferMaps)
{
    /* without the key the pedals pass unchanged */
    tInfo* none = InfoCreate();
    EXPECT_EQ(Driver_GasMapsNew(none, Log_nError), 0);
    EXPECT_EQ(driver.GasMap, nullptr);
    EXPECT_EQ(driver.GasMapInv, nullptr);
    InfoDestroy(none);

    tInfo* one = gasTable({{0.5, 0.5}});
    EXPECT_EQ(Driver_GasMapsNew(one, Log_nError), -1);
    EXPECT_TRUE(logged("Too few points (1 < 2) for 'Driver.GasTransfer'"));
    // The map function logs its own reason only; the general failure line must not come from here.
    EXPECT_FALSE(logged("ZORDriver: Initialization failed"));
    InfoDestroy(one);

    /* 30 rows: the first 21 make the map, so x runs to 20 */
    std::vector<std::pair<double, double>> rows30;
    // Row i is (i, i/40), so the last row used, number 20, gives y = 20/40 = 0.5, which the
    // evaluation below checks. Rows 21 to 29 must have no effect.
    for (int i = 0; i < 30; ++i)
        rows30.push_back({(double)i, i / 40.0});
    tInfo* many = gasTable(rows30);
    ASSERT_EQ(Driver_GasMapsNew(many, Log_nError), 0);
    ASSERT_NE(driver.GasMap, nullptr);
    EXPECT_EQ(LinMap_GetCount(driver.GasMap), 21);
    // Index 19 is expected to give the x of row 20, counted from 0, and not that of row 19.
    EXPECT_NEAR(LinMap_GetXValue(driver.GasMap, 19), 20.0, 1e-9);
    EXPECT_NEAR(LinMap_Eval(driver.GasMap, 20.0), 0.5, 1e-6);
    // This pair is released by hand because the next Driver_GasMapsNew sets the same two pointers.
    // Clearing them keeps stale addresses from that call and from the teardown.
    LinMap_Delete(driver.GasMap);
    LinMap_Delete(driver.GasMapInv);
    driver.GasMap = driver.GasMapInv = nullptr;
    InfoDestroy(many);

    /* (0, 0), (0.5, 0.3), (1, 1): the driver's 0.25 is the vehicle's 0.15, and back */
    tInfo* three = gasTable({{0, 0}, {0.5, 0.3}, {1, 1}});
    ASSERT_EQ(Driver_GasMapsNew(three, Log_nError), 0);
    // The table may go before the maps are used: they must not refer back to it.
    InfoDestroy(three);
    tZORDrvInst* inst = ZORDrv_New();
    ASSERT_NE(inst, nullptr);
    tDrivManManeuver man{};
    man.LongKind = 1;
    inst->Dr.Gas = 0.25;
    // Forward map: 0.25 lies halfway between the rows at x = 0 and x = 0.5, so the result is
    // halfway between 0 and 0.3.
    Driver_TakeLongOutputs(inst, &man);
    EXPECT_NEAR(driver.Gas, 0.15, 1e-6);
    // The way back uses another point: a pedal of 0.3 is the second row's y, so the inverse map
    // has to return that row's x, 0.5.
    DrivMan.Gas = 0.3;
    Driver_HandOver(inst, &man, 0, 1);
    EXPECT_NEAR(inst->Dr.PedalFb[0], 0.5, 1e-6);
    EXPECT_NEAR(driver.Gas, 0.3, 1e-12);   /* the record keeps the unmapped pedal */
    ZORDrv_Finish(inst);
}

TEST_F(DriverHost, MemSizeLimitMustBePositive)
{
    tInfo* sp = InfoCreate();
    EXPECT_EQ(Driver_MemSizeLimit(sp), 50000000);
    InfoSetString(sp, "Driver.MemSizeLimit", "1000000");
    EXPECT_EQ(Driver_MemSizeLimit(sp), 1000000);
    // Must come before the zero value is tried, since the captured lines are not cleared in
    // between.
    EXPECT_FALSE(logged("MemSizeLimit"));
    InfoSetString(sp, "Driver.MemSizeLimit", "0");
    // A limit of zero does not fail the call: it logs the message and falls back to the same
    // default as a missing key.
    EXPECT_EQ(Driver_MemSizeLimit(sp), 50000000);
    EXPECT_TRUE(logged("Driver MemSizeLimit (0) must be > 0"));
    InfoDestroy(sp);
}

/* The commands that reach the instance from the manoeuvre's longitudinal kind. */
TEST_F(DriverHost, ReConFromTheLongitudinalKind)
{
    tZORDrvInst* inst = ZORDrv_New();
    ASSERT_NE(inst, nullptr);
    // One row is a manoeuvre and the remote-control fields expected from it. The record's speed is
    // in km/h while a and b are in SI units, so 80 / 3.6 m/s must come out as 80 and a backward
    // speed of 2 m/s as 7.2.
    struct Case {
        const char* what;
        int kind;
        double a, b;              /* Stop: decel, dist; Driver: speed m/s (0 none); Backward: speed, accel */
        double manDist;           /* of a running manoeuvre; -1: one not yet started (12 m of the last) */
        uint32_t mode;
        double speed, decel, stopDist, stopTime;
    };
    // A running stop has its travelled distance taken off: 50 - 12 = 38 m. Without a distance both
    // stop fields stay -1. A deceleration of 2 in the other rows is the value preset in the loop,
    // which these kinds leave alone.
    const Case cases[] = {
        {"Stop 3 50", 3, 3, 50, 12, 2, 0, 3, 38, 1},
        {"Stop 3 50 before its start", 3, 3, 50, -1, 2, 0, 3, 50, 1},
        {"Stop without distance", 3, 4, 0, 12, 2, 0, 4, -1, -1},
        {"Driver at 80 km/h", 1, 80 / 3.6, 0, 0, 1, 80, 2, -1, -1},
        {"Backward 2 m/s", 4, 2, 1.5, 0, 3, 7.2, 2, -1, -1},
        {"Manual", 5, 0, 0, 0, 0, 0, 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.ReCon.Accel = driver.ReCon.Decel = 2;   /* a Driver kind keeps them */
        DrivMan.StopDist = DrivMan.StopTime = -1;
        // For the manoeuvre not yet started, 12 m is what the previous one left behind. State 0
        // below tells the hand-over not to subtract it, so the full 50 m remain.
        DrivMan.ManDist = c.manDist < 0 ? 12 : c.manDist;
        tDrivManManeuver man{};
        man.State = c.manDist < 0 ? 0 : 1;
        man.LongKind = c.kind;
        if (c.kind == 3) {
            man.Long.Stop.Decel = c.a;
            man.Long.Stop.StopDist = c.b;
        } else if (c.kind == 1) {
            man.Long.Driver.Speed = c.a;
            man.Long.Driver.SpeedGiven = c.a > 0;
        } else if (c.kind == 4) {
            man.Long.Backward.Speed = c.a;
            man.Long.Backward.Accel = c.b;
        }
        /* the first cycle hands the new commands over at once */
        Driver_HandOver(inst, &man, 0, 1);
        EXPECT_EQ(driver.ReCon.DriveMode, c.mode);
        EXPECT_NEAR(driver.ReCon.Speed, c.speed, 1e-9);
        EXPECT_NEAR(driver.ReCon.Decel, c.decel, 1e-9);
        EXPECT_NEAR(driver.ReCon.StopDist, c.stopDist, 1e-9);
        EXPECT_NEAR(driver.ReCon.StopTime, c.stopTime, 1e-9);
        EXPECT_EQ(inst->Dr.DriveMode, (int32_t)c.mode);
        EXPECT_NEAR(inst->Dr.StopDist, c.stopDist, 1e-9);
        // The instance takes its speed in m/s, the record keeps km/h.
        EXPECT_NEAR(inst->Dr.Speed, c.speed / 3.6, 1e-9);
        // For a stop the remaining distance must also appear in the manoeuvre record, not just in
        // the commands.
        if (c.kind == 3) {
            EXPECT_NEAR(DrivMan.StopDist, c.stopDist, 1e-9);
        }
        // These two values must hold whatever the longitudinal kind, so they are checked in every
        // case.
        EXPECT_EQ(driver.ReCon.ADAS_LD_Coef, -99.0);
        EXPECT_EQ(driver.ReCon.ADAS_LD_T, 0.5);
    }
    ZORDrv_Finish(inst);
}

/* Later cycles: a new kind's commands reach the instance one cycle late, and with a step phase
 * other than 0 the vehicle state is not handed over while the commands are. */
TEST_F(DriverHost, CommandsOneCycleLateAndStateOnFullSteps)
{
    tZORDrvInst* inst = ZORDrv_New();
    ASSERT_NE(inst, nullptr);
    tDrivManManeuver stop{};
    stop.LongKind = 3;
    stop.Long.Stop.Decel = 3;
    stop.Long.Stop.StopDist = 50;
    tDrivManManeuver drive{};
    drive.LongKind = 1;
    drive.Long.Driver.Speed = 20;
    drive.Long.Driver.SpeedGiven = 1;
    // The last argument marks the first cycle, which skips the delay: mode 1 is in the instance at
    // once.
    Driver_HandOver(inst, &drive, 0, 1);
    EXPECT_EQ(inst->Dr.DriveMode, 1);
    Driver_HandOver(inst, &stop, 0, 0);
    EXPECT_EQ(inst->Dr.DriveMode, 1);   /* the command as it stood */
    EXPECT_EQ(driver.ReCon.DriveMode, 2u);
    // The second call with the same manoeuvre passes on what the first one put into the record, so
    // the mode changes from 1 to 2 only here.
    Driver_HandOver(inst, &stop, 0, 0);
    EXPECT_EQ(inst->Dr.DriveMode, 2);

    Vehicle.PoI[0] = 12.5;
    Vehicle.Engine_rotv = 300;
    SimCore.Time = 3;
    // Values that differ from the vehicle's 12.5 and 300, so that a copy made on the partial step
    // would show.
    inst->Dr.x = -1;
    inst->Dr.nEngine = 0;
    Driver_HandOver(inst, &stop, 1, 0);
    EXPECT_EQ(inst->Dr.x, -1);
    EXPECT_EQ(inst->Dr.nEngine, 0);
    // The accept flag follows the step phase: 0 on the partial step, 1 on the full one further
    // down, where position, engine speed and time arrive together.
    EXPECT_EQ(inst->Dr.AccStep, 0);
    EXPECT_EQ(inst->Dr.DriveMode, 2);
    Driver_HandOver(inst, &stop, 0, 0);
    EXPECT_EQ(inst->Dr.x, 12.5);
    EXPECT_EQ(inst->Dr.nEngine, 300);
    EXPECT_EQ(inst->Dr.Time, 3);
    EXPECT_EQ(inst->Dr.AccStep, 1);
    // The fixture resets neither the vehicle record nor the simulation time, so the test clears
    // what it set before the next one runs.
    Vehicle.PoI[0] = 0;
    Vehicle.Engine_rotv = 0;
    SimCore.Time = 0;
    ZORDrv_Finish(inst);
}

class DriverResults : public DriverHost {
protected:
    fs::path dir;
    void SetUp() override
    {
        DriverHost::SetUp();
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("ks_drvres_" + std::to_string(getpid()));
        fs::remove_all(dir);
        // The three parts join to <project>/SimOutput/host, under which the driver places its own
        // folder Driver.
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir.c_str());
        std::snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "SimOutput");
        std::snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "host");
    }
    void TearDown() override
    {
        // The base teardown comes first because Driver_Delete may still write the results file.
        // With the folder removed earlier, that write could bring it back.
        DriverHost::TearDown();
        SimCore.Dir.Project[0] = SimCore.Dir.SimOutput[0] = SimCore.Dir.Output[0] = '\0';
        fs::remove_all(dir);
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed text comparison.
    static std::string read(const fs::path& p)
    {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(DriverResults, EventsWriteTheFileThroughTmp)
{
    tInfo* tr = InfoCreate();
    ASSERT_EQ(Driver_ResultFNameNew(tr), 0);
    const fs::path file = dir / "SimOutput/host/Driver/DLR.info";
    EXPECT_EQ(fs::path(driver.ResultFName), file);
    // Driver_New is not run here, so the test supplies the results container that the callback
    // fills.
    driver.Results = InfoCreate();
    driver.FullOutput = 1;
    driver.LearnMaxSpeed = 1;
    tZORDrvParam par{};
    ZORDrv_ParamDefaults(nullptr, &par);
    // The log shows this time with three decimals, the file rounds it to 12.35.
    SimCore.Time = 12.345;
    // Each call is one event. The log counts them from 1, the keys in the file from 0, so the
    // second call is "event 2" in the log and DriverResult.1 in the file.
    Driver_ResultCallback(nullptr, &par);
    Driver_ResultCallback(nullptr, &par);
    EXPECT_EQ(driver.ResultCount, 2);
    EXPECT_TRUE(logged("Driver results: event 2 (t=  12.345s"));
    Driver_Delete();
    SimCore.Time = 0;
    ASSERT_TRUE(fs::exists(file));
    // The temporary sibling must be gone once the results stand under their final name.
    EXPECT_FALSE(fs::exists(Plat_TempSibling(file.c_str())));
    const std::string text = read(file);
    EXPECT_NE(text.find("FileIdent = Kestrion-Driver 5"), std::string::npos) << text;
    EXPECT_NE(text.find("DriverResult.nResult = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("DriverResult.0.Info.Time = 12.35"), std::string::npos) << text;
    EXPECT_NE(text.find("DriverResult.1.Learn.PhaseTxt = Inactive"), std::string::npos) << text;
    InfoDestroy(tr);
}

TEST_F(DriverResults, NoEventLeavesAnOldFile)
{
    tInfo* tr = InfoCreate();
    ASSERT_EQ(Driver_ResultFNameNew(tr), 0);
    const fs::path file = driver.ResultFName;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "old\n";
    // A container without any event: ResultCount is still 0, and deleting the driver must then
    // leave the file on disk as it is.
    driver.Results = InfoCreate();
    Driver_Delete();
    EXPECT_EQ(read(file), "old\n");
    InfoDestroy(tr);
}

/* A results name that leaves the output folder would let a test run replace any file. */
TEST_F(DriverResults, NamesLeavingTheFolderAreRefused)
{
    // A parent step in front, an absolute path, a parent step hidden behind a folder (a/../../x
    // ends up at ../x), the bare parent folder and a leading backslash.
    const char* bad[] = {"../x", "/tmp/x", "a/../../x", "..", "\\x"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        // Without this the message for one name would satisfy the check for the next.
        hostLines.clear();
        tInfo* tr = InfoCreate();
        InfoSetString(tr, "Driver.Learn.ResultFName", name);
        EXPECT_EQ(Driver_ResultFNameNew(tr), -1);
        EXPECT_EQ(driver.ResultFName, nullptr);
        EXPECT_TRUE(logged("'Driver.Learn.ResultFName'"));
        InfoDestroy(tr);
    }
    // A subfolder stays allowed, and the name is then taken relative to the Driver folder.
    tInfo* ok = InfoCreate();
    InfoSetString(ok, "Driver.Learn.ResultFName", "Learned/Car.info");
    EXPECT_EQ(Driver_ResultFNameNew(ok), 0);
    EXPECT_EQ(fs::path(driver.ResultFName), dir / "SimOutput/host/Driver/Learned/Car.info");
    InfoDestroy(ok);
}

// Recursive, so a thread that already holds the lock can take it again without blocking itself.
std::recursive_mutex sdrLock;
void sdrLockIt() { sdrLock.lock(); }
void sdrUnlockIt() { sdrLock.unlock(); }

/* A python3 front-end client gets one message per event and one for the written file. */
TEST_F(DriverResults, APython3ClientGetsTheResultMessages)
{
    if (std::system("python3 -c 'import struct, socket' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    std::vector<std::string> got;
    int rc = -1;
    // An ASSERT inside the lambda or the helper only leaves that function. This wrapper ends the
    // test as well when one fails on this thread.
    ASSERT_NO_FATAL_FAILURE(drvtest::runChannel2Client(
        KS_SDR_CLIENT, sdrLockIt, sdrUnlockIt,
        [] {
            tInfo* tr = InfoCreate();
            ASSERT_EQ(Driver_ResultFNameNew(tr), 0);
            driver.Results = InfoCreate();
            driver.LearnMaxSpeed = 1;
            tZORDrvParam par{};
            ZORDrv_ParamDefaults(nullptr, &par);
            Driver_ResultCallback(nullptr, &par);
            Driver_ResultCallback(nullptr, &par);
            // Deleting the driver belongs to the exchange: it writes the file and so causes the
            // third message.
            Driver_Delete();
            InfoDestroy(tr);
        },
        &got, &rc));
    EXPECT_EQ(rc, 0);
    // Each entry is message kind, event count and size in bytes: two events with the running
    // counts 1 and 2, then the written file with the final count 2.
    const std::vector<std::string> want = {"1 1 20", "1 2 20", "2 2 20"};
    EXPECT_EQ(got, want);
}

TEST(DriverResultMsg, TwentyBytesBigEndianCount)
{
    unsigned char b[20];
    Driver_EncodeResultMsg(b, 2, 0x01020304);
    // The kind sits in byte 8 and the count in the last four bytes, highest first. The count
    // 0x01020304 has four different bytes, so any swapped order would show as something other than
    // 1 2 3 4.
    const unsigned char want[20] = {'s', 'd', 'r', 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(b, want, 20), 0);
}

/* The log hook maps the library's levels onto the program's log. */
TEST_F(DriverHost, LogLevels)
{
    struct Case {
        int level;
        bool debug;
        const char* want;   /* nullptr: nothing logged */
    };
    // Levels 1, 102 and 201 appear only with debugging on, and level 0 not even then. Levels 250,
    // 300 and 400 carry their id, and 250 shows with or without debugging.
    const Case cases[] = {
        {1, false, nullptr},         {1, true, "\tmsg"},
        {0, true, nullptr},
        {102, false, nullptr},       {102, true, "\tmsg"},
        {150, true, "\tZORDriver: msg (id=150)"},
        {201, false, nullptr},       {201, true, "\tmsg"},
        {250, false, "ZORDriver: msg (id=250)"},
        {250, true, "msg (id=250)"},
        {300, false, "ZORDriver: msg (id=300)"},
        {400, true, "ZORDriver: msg (id=400)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        hostLines.clear();
        driver.Debug = c.debug;
        // The line end has to be stripped before the id is added, or "msg (id=150)" would not be
        // found in one piece.
        Driver_LogCallback(c.level, "%s\r\n", "msg");
        if (c.want == nullptr) {
            EXPECT_TRUE(hostLines.empty());
        } else {
            ASSERT_FALSE(hostLines.empty());
            EXPECT_NE(hostLines.back().second.find(c.want), std::string::npos) << hostLines.back().second;
        }
    }
    /* a text longer than the buffer is cut, not written past it */
    driver.Debug = 1;
    hostLines.clear();
    const std::string longText(5000, 'x');
    Driver_LogCallback(300, "%s", longText.c_str());
    ASSERT_FALSE(hostLines.empty());
    const std::string& line = hostLines.back().second;
    // Together the two checks place the cut between 1000 and 1099 characters without fixing the
    // exact buffer size.
    EXPECT_NE(line.find(std::string(1000, 'x')), std::string::npos);
    EXPECT_EQ(line.find(std::string(1100, 'x')), std::string::npos);
    driver.Debug = 0;
}

TEST_F(DriverHost, LiteRestartFlag)
{
    tDrivManManeuver list[3]{};
    list[0].LongKind = 2;
    list[1].LongKind = 2;
    list[2].LongKind = 2;
    list[0].No = 0;
    list[1].No = 1;
    // A reference to the global list, while saved is a real copy. The list is pointed at a local
    // array below, so it must be restored before the test returns.
    auto& l = drivMan.List;
    const auto saved = l;
    // Registers addresses, not contents, so the changes made through l afterwards are seen by the
    // driver.
    Driver_SetManeuverList(&drivMan.List, &drivMan.Use);
    l.Man = list;
    l.nMan = 3;
    l.iManPrev = 0;
    // iManPrev = 0 makes list[0] the previous manoeuvre. Going from it to list[1], another
    // manoeuvre of the same kind, needs no restart.
    EXPECT_EQ(Driver_LiteRestart(&list[1], true), 0);   /* VelExtInput after VelExtInput */
    EXPECT_EQ(Driver_LiteRestart(&list[0], true), 1);   /* the previous manoeuvre itself */
    list[0].LongKind = 3;
    EXPECT_EQ(Driver_LiteRestart(&list[1], true), 1);   /* after another kind */
    l.iManPrev = -1;
    EXPECT_EQ(Driver_LiteRestart(&list[1], true), 1);   /* no previous one */
    l = saved;
}

TEST_F(DriverHost, StatusAndIdentity)
{
    driver.Learning = 1;
    driver.LearnMaxSpeed = 1;
    driver.AdaptPhase = 310;
    // Learning counts 1 and the top-speed flag 2, so both give 3 and clearing Learning leaves 2.
    EXPECT_EQ(Driver_GetStatusBits(), 3);
    driver.Learning = 0;
    EXPECT_EQ(Driver_GetStatusBits(), 2);
    EXPECT_EQ(Driver_GetAdaptPhase(), 310);
    int reply[2] = {};
    Driver_GetIdentInfo(reply);
    EXPECT_EQ(reply[0], 8100000);
    EXPECT_EQ(reply[1], Driver_ParamVersion);
    EXPECT_STREQ(Driver_PhaseName(310), "Preview time brake");
    // A phase without a text gives its number followed by "(unknown)", so the caller still gets
    // something to show.
    EXPECT_STREQ(Driver_PhaseName(7), "7 (unknown)");
    EXPECT_STREQ(Driver_PhaseName(90), "90 (unknown)");   /* the full-throttle run's set-up has no text */
}

/* What the driver control relies on of the library and the host, under the names this code
 * gives them. */
TEST(DriverServices, NamesExist)
{
    // Taking the addresses is the real test: a function that is renamed or dropped breaks the
    // build or the link. The null check in the loop merely uses the table.
    const void* names[] = {
        (void*)&ZORDrv_Eval, (void*)&ZORDrv_AcceptStep /* the per-step copy of the commands */,
        (void*)&ZORDrv_Init, (void*)&ZORDrv_Finish, (void*)&ZORDrv_New, (void*)&ZORDrv_IniLad,
        (void*)&ZORDrv_FunLad, (void*)&ZORDrv_IniLod, (void*)&ZORDrv_FunLod, (void*)&ZORDrv_Init_KS,
        (void*)&ZORDrv_ParamSet, (void*)&ZORDrv_ParamGet, (void*)&ZORDrv_ParamNotify, (void*)&ZORDrv_Log,
        (void*)&ZORDrv_GetDevof3Points, (void*)&ZORDrv_TimeToDist, (void*)&ZORDrv_RBufInit,
        (void*)&ZORDrv_RoadGet, (void*)&ZORDrv_RoadGetFromZORROAD, (void*)&ZORDrv_ResetRoad,
        (void*)&ZORDrv_Th_Create_GenSDC, (void*)&ZORDrv_Th_Detach_GenSDC, (void*)&ZORDrv_Th_Create_GenSDV,
        (void*)&ZORDrv_Th_Detach_GenSDV, (void*)&ZORDrv_Th_Create_GENSDC_Curve, (void*)&ZORDrv_Th_Detach_GENSDC_Curve,
        (void*)&ZORDrv_Th_Create_GENSDC_Straight, (void*)&ZORDrv_Th_Detach_GENSDC_Straight,
        (void*)&ZORDrv_Th_Create_SDVDriveNewLap, (void*)&ZORDrv_Th_Detach_SDVDriveNewLap,
        (void*)&ZORDrv_Th_Create_AnaFGenSpSDV, (void*)&ZORDrv_Th_Detach_AnaFGenSpSDV,
        (void*)&ZORDrv_Th_Create_LearnAero, (void*)&ZORDrv_Th_Detach_LearnAero,
        (void*)&ZORDrv_Th_Create_LearnPowerMap, (void*)&ZORDrv_Th_Detach_LearnPowerMap,
        (void*)&ZORDrv_GetTarget /* the course preview */, (void*)&Driver_ObjByLane_Eval,
        (void*)&Driver_RoadIsLeftHand /* the driving side */, (void*)&Driver_ModelCheckCourse /* the course's model check */,
        (void*)&Driver_Calc,
    };
    for (const void* p : names)
        EXPECT_NE(p, nullptr);
}

} // namespace

namespace {

/* The whole start of the driver on the demo road and its cycles. */
class DriverOnDemoRoad : public ::testing::Test {
protected:
    tInfo* tr = nullptr;
    void SetUp() override
    {
        Log_Reset();
        // A static initialiser runs once per process, however many tests use this fixture.
        static const bool once = (Env_Init(), true);
        (void)once;
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
        tr = InfoCreate();
        // The global only borrows tr. TearDown clears it before destroying the parameters, so it
        // never points at freed ones.
        SimCore.TestRunInf = tr;
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        InfoSetString(tr, "Driver.ParamIdent", "ZORDriver 5");
        // Loads the road; the driver's start in the tests needs it, as it reads its course from
        // there.
        ASSERT_EQ(Env_New(), 0);
        DrivMan = tDrivMan{};
        DrivMan.Init.StartDir[0] = 1;
        DrivMan.StopDist = DrivMan.StopTime = -1;
        Driver_Reset();
        Driver_DeclQuants();
    }
    void TearDown() override
    {
        // Runs roughly backwards through the set-up: the driver goes while road, parameters and
        // dictionary still exist.
        Driver_Delete();
        Driver_Cleanup();
        Env_Cleanup();
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
        SimCore.Dir.Data[0] = '\0';
        SimCore.Time = 0;
        Vehicle.PoI[0] = 0;
        Log_Reset();
    }
};

/* The manoeuvres' list reaches the driver through the hook the application registers: a driver
 * started without it says so once in each run, and not at all with it. */
TEST_F(DriverOnDemoRoad, WithoutTheManeuverListEachRunWarnsOnce)
{
    // Static, so the lambda can use it without a capture; with a capture it would not convert to a
    // plain hook function.
    static int warned = 0;
    const tLogHook prev = Log_SetHook([](int kind, const char* line) {
        if (kind == 1 && std::strstr(line, "(Driver_SetManeuverList)"))
            warned++;
        return 0;
    });
    struct Case {
        bool registered;
        int warnings;   /* in each run */
    } const cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered);
        // The registration outlives a test, so the unregistered case has to clear it explicitly
        // rather than rely on a fresh start.
        if (c.registered)
            Driver_SetManeuverList(&drivMan.List, &drivMan.Use);
        else
            Driver_SetManeuverList(nullptr, nullptr);
        // The second run shows that the warning is armed again by a new start, and the three
        // cycles in each run show that it is not repeated per cycle.
        for (int run = 0; run < 2; run++) {
            warned = 0;
            ASSERT_EQ(Driver_New(tr), 0);
            tDrivManManeuver man{};
            man.LongKind = 1;
            for (int k = 0; k < 3; k++)
                Driver_Calc(&man);
            // The driver is deleted before counting, so a warning from any part of the run is
            // included.
            Driver_Delete();
            EXPECT_EQ(warned, c.warnings);
        }
    }
    Log_SetHook(prev);
}

TEST_F(DriverOnDemoRoad, StartsPassiveAndHandsTheStateOverOnFullSteps)
{
    // Has to be set before Driver_New, which turns it into the step divisor checked below.
    InfoSetString(tr, "Driver.MultiStep", "2");
    // The error counter is global, so the start is judged by its change and not by its value.
    const int err0 = Log_nError;
    ASSERT_EQ(Driver_New(tr), 0);
    EXPECT_EQ(Log_nError, err0);
    EXPECT_EQ(driver.Ready, 1);
    ASSERT_NE(driver.Inst, nullptr);
    EXPECT_NE(driver.LiteLong, nullptr);
    EXPECT_NE(driver.LiteLat, nullptr);
    EXPECT_EQ(Driver_IsLatPassive(), 1);
    EXPECT_EQ(Driver_IsLongPassive(), 1);
    EXPECT_EQ(driver.StepDivisor, 2);
    EXPECT_EQ(driver.Inst->HostStepsAccepted, 1);   /* the lateral half runs in phase 0 only */
    EXPECT_GT(driver.Inst->SDC.n, 300);
    EXPECT_NEAR(Driver_RoadGetLength(), RoadRouteGetLength(Env.Road, Env.Route.ObjId) - 0.01, 1e-3);

    tDrivManManeuver man{};
    man.LongKind = 1;
    Driver_LatActivate();
    Driver_LongActivate(&man);
    EXPECT_EQ(Driver_IsLatPassive(), 0);
    EXPECT_NE(driver.OutSet6, nullptr);
    /* cycles 1 and 3 are full steps, 2 and 4 are not */
    const double xs[] = {1, 2, 3, 4};
    // With a divisor of 2, cycle 1 copies x = 1, cycle 2 keeps it although the vehicle is at 2,
    // cycle 3 copies 3 and cycle 4 keeps that.
    const double want[] = {1, 1, 3, 3};
    for (int c = 0; c < 4; ++c) {
        SimCore.Time = 0.001 * (c + 1);
        Vehicle.PoI[0] = xs[c];
        ASSERT_EQ(Driver_Calc(&man), 0);
        EXPECT_EQ(driver.Inst->Dr.x, want[c]) << c;
    }
    EXPECT_EQ(driver.CycleCount, 4);
    EXPECT_EQ(driver.Inst->SkipStepCopy, 1);
    Driver_Delete();
    EXPECT_EQ(driver.Inst, nullptr);
    EXPECT_EQ(driver.Ready, 0);
}

} // namespace

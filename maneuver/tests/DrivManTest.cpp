#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "quantities/DDict.h"

#include "fmu/FMU.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string logText;

int logHook(int, const char* line)
{
    logText += line;
    return 1;
}

/* Program start and end of the manoeuvre module, with a fresh dictionary. */
class DrivManProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        DDict_Init();
        FMU_Cleanup();   /* the user driver registers its proxy anew */
        FMU_Init();
        oldHook = Log_SetHook(logHook);
        logText.clear();
        ASSERT_EQ(UserDriver_Init(), 0);
    }
    void TearDown() override
    {
        UserDriver_Cleanup();
        FMU_Cleanup();
        Log_SetHook(oldHook);
        DDict_Cleanup();
        Model_Cleanup();
        SimCore.VhclClass = VhclClass_Car;
    }
    void history(std::initializer_list<tDrivManRange> ranges)
    {
        ASSERT_GE(drivMan.Hist.nAlloc, static_cast<int>(ranges.size()));
        drivMan.Hist.n = 0;
        for (const tDrivManRange& r : ranges)
            drivMan.Hist.Range[drivMan.Hist.n++] = r;
    }
    tLogHook oldHook = nullptr;
};

TEST_F(DrivManProgram, InitClearsTheRecordsButNoManoeuvreHasStarted)
{
    DrivMan.Brake = 0.5;
    UserDriver.Gas = 0.3;
    ASSERT_EQ(UserDriver_Init(), 0);
    EXPECT_EQ(DrivMan.Brake, 0);
    EXPECT_EQ(UserDriver.Gas, 0);
    EXPECT_EQ(DrivMan.ManNo, -2);
    EXPECT_EQ(drivMan.Hist.n, 0);
    EXPECT_EQ(drivMan.Hist.nAlloc, 3);
}

/* The car offers no rider or hand-lever quantities, the motorcycle does; the hand brake is the
 * parking brake under a second name. */
TEST_F(DrivManProgram, QuantitiesDependOnTheVehicleClass)
{
    for (int cls : {VhclClass_Car, VhclClass_MCycle}) {
        SCOPED_TRACE(cls);
        DDict_Cleanup();
        DDict_Init();
        SimCore.VhclClass = cls;
        ASSERT_EQ(UserDriver_DeclQuants(), 0);
        for (const char* n : {"DM.ManNo", "DM.Lights.Indicator", "DM.OperationState_trg", "DM.UserSignal_4",
                              "DM.GearNo.Trgt", "DM.v.Trgt_LimitHi", "DM.Steer.SinusFreq", "Driver.UDrv.Active",
                              "Driver.GearNo_UDrvIn"})
            EXPECT_NE(DDictFind(n), nullptr) << n;
        const bool mc = cls == VhclClass_MCycle;
        for (const char* n : {"DM.Rider.RollAng", "DM.Rider.RollVel", "DM.BrakeLever"})
            EXPECT_EQ(DDictFind(n) != nullptr, mc) << n;

        const tDDictEntry* hand = DDictFind("DM.Handbrake");
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->Addr, &DrivMan.BrakePark);
        EXPECT_EQ(hand->Place, DVA_DM);
        const tDDictEntry* ind = DDictFind("DM.Lights.Indicator");
        EXPECT_EQ(ind->nStates, 3);
        EXPECT_EQ(ind->FirstState, -1);
        EXPECT_EQ(DDictFind("DM.ManNo")->Place, DVA_None);
        EXPECT_EQ(DDictFind("DM.v.Trgt")->Place, DVA_IO_In);
    }
}

TEST_F(DrivManProgram, HistoryText)
{
    history({{0, 2}, {5, 5}, {3, 3}});
    struct Case {
        int         size;
        const char* text;
        int         result;
    } cases[] = {
        {64, " 0-2,5,3", 9},
        {9, " 0-2,5,3", 9},    /* exactly room for the text and its NUL */
        {8, "*0-2,5", 7},
        {6, "*0-2", 5},
        {5, "*0-2", 5},
        {3, "*", 2},
        {2, "*", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[80];
        std::memset(buf, '#', sizeof(buf));
        EXPECT_EQ(DrivMan_Hist2Str(buf, c.size), c.result);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.size], '#');   /* nothing beyond the buffer */
    }
    EXPECT_TRUE(logText.empty()) << logText;

    char one[1] = {'#'};
    EXPECT_EQ(DrivMan_Hist2Str(one, 1), 0);
    EXPECT_EQ(one[0], '#');
    EXPECT_NE(logText.find("DrivMan_Hist2Str(): Buffer too small"), std::string::npos) << logText;

    history({});
    char buf[8];
    EXPECT_EQ(DrivMan_Hist2Str(buf, sizeof(buf)), 2);
    EXPECT_STREQ(buf, " ");
}

} // namespace

/* With the operator in charge an ignition request is a state request and the key stays. */
TEST(DrivManSetKey, GoesThroughTheOperatorWhenItIsActive)
{
    struct Case {
        int      active;
        int      on;
        uint32_t key;
        uint32_t trg;
    } cases[] = {
        {1, 1, 4, 3},
        {1, 0, 4, 1},
        {0, 1, 3, 0},
        {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active * 10 + c.on);
        DrivMan = tDrivMan{};
        DrivMan.OperatorActive = c.active;
        DrivMan.Key = 4;
        DrivMan_SetKey(c.on);
        EXPECT_EQ(DrivMan.Key, c.active ? 4u : c.key);
        EXPECT_EQ(DrivMan.OperationState_trg, c.trg);
    }
    DrivMan = tDrivMan{};
}

TEST(DrivManResetLap, ForgetsTheLap)
{
    drivMan.Lap.No = 3;
    drivMan.Lap.Time = 12;
    drivMan.Lap.LapLen = 800;
    DrivMan_ResetLap();
    EXPECT_EQ(drivMan.Lap.No, -1);
    for (double v : {drivMan.Lap.RouteLen, drivMan.Lap.RouteLoopStart, drivMan.Lap.LapLen, drivMan.Lap.sFrontPrev,
                     drivMan.Lap.Time, drivMan.Lap.StartTime, drivMan.Lap.Dist, drivMan.Lap.StartDist})
        EXPECT_EQ(v, -1);
    drivMan.Lap = {};
}

/* A text longer than the buffer is cut; the bytes behind it stay as they were. */
TEST(DrivManFormat, PrintCutsToTheBufferAndScanReads)
{
    char buf[12];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(DrivMan_SPrintf(buf, 8, "%s-%d", "Manoeuvre", 12), 12);
    EXPECT_STREQ(buf, "Manoeuv");
    EXPECT_EQ(buf[8], '#');
    EXPECT_EQ(DrivMan_SPrintf(buf, 8, "%d", 42), 2);
    EXPECT_STREQ(buf, "42");

    int a = 0;
    double b = 0;
    EXPECT_EQ(DrivMan_SScanf("7 2.5", "%d %lf", &a, &b), 2);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 2.5);
}

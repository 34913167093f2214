/* The driver library's API: value sets, multi-step mode, I/O set-up, parameter reading, the
 * live-instance counter and the finish with unfinished learning. */
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"
#include "driver/lib/tests/DrvTestRoad.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Checks the driver library's public calls by their return values, by instance fields and by the
// log lines that DrvLogCapture records. The tests create the capture before the first instance, so
// that an instance held by Inst finishes while the capture is still there. Tests that need the
// result of ZORDrv_Finish keep a plain pointer instead. A message and the "Function:" line naming
// its source are separate entries, the latter at level 10, so hasLine looks for each by itself.
bool hasLine(const DrvLogCapture& log, int level, const std::string& text)
{
    for (const auto& l : log.lines())
        if (l.level == level && l.text == text)
            return true;
    return false;
}

// Owns one instance and finishes it at the end of the scope, also when an ASSERT leaves the test
// early. It must not be copied, as both copies would finish the same instance.
struct Inst {
    tZORDrvInst* p = ZORDrv_New();
    ~Inst()
    {
        if (p != nullptr)
            ZORDrv_Finish(p);
    }
};

TEST(DrvApi, NewPresetsDefaultsAndSelf)
{
    DrvLogCapture log;
    Inst a;
    ASSERT_NE(a.p, nullptr);
    EXPECT_EQ(a.p->Self, a.p);
    EXPECT_EQ(a.p->Dr.StopDist, -1);
    EXPECT_EQ(a.p->Dr.StopTime, -1);
    EXPECT_EQ(a.p->SteerGainBase, 10);
    EXPECT_EQ(a.p->TransDurDef, 5);
    // Without this change the last check would pass even if the reset did nothing, since 10 is
    // already the preset.
    a.p->SteerGainBase = 3;
    ZORDrv_ResetDefaults(a.p);
    EXPECT_EQ(a.p->SteerGainBase, 10);
}

TEST(DrvApi, ValueSetsAndTheirRanges)
{
    DrvLogCapture log;
    Inst a;
    // 25 is one past the range of the address function but the last valid set of ZORDrv_GetVals,
    // so the two messages name different upper limits.
    EXPECT_EQ(ZORDrv_GetValsAdr(a.p, 25), nullptr);
    EXPECT_TRUE(hasLine(log, 400, "Wrong second parameter (set 25, allowed 1 ... 24)."));
    EXPECT_TRUE(hasLine(log, 10, "Function: ZORDrv_GetValsAdr"));
    EXPECT_EQ(ZORDrv_GetValsAdr(a.p, 0), nullptr);
    a.p->TrfInts[2] = 7;
    EXPECT_EQ(ZORDrv_GetVals(a.p, 25), 7.0);
    EXPECT_EQ(ZORDrv_GetVals(a.p, 26), 0.0);
    EXPECT_TRUE(hasLine(log, 400, "Wrong second parameter (set 26, allowed 1 ... 25)."));
    // A wrong set number is only reported; the error state of the instance stays untouched.
    EXPECT_EQ(a.p->ErrState, 0);

    /* Sets 1..17 share their doubles; from 18 on the two functions read different values. */
    for (int set = 1; set <= 24; ++set) {
        // The address points to the value itself, so what is written here shows up in later reads.
        // Each set gets its own number, set 3 for instance 103, so that mixed-up sets are noticed.
        double* adr = ZORDrv_GetValsAdr(a.p, set);
        ASSERT_NE(adr, nullptr) << set;
        *adr = 100.0 + set;
        if (set <= 17)
            EXPECT_EQ(ZORDrv_GetVals(a.p, set), 100.0 + set) << set;
        else
            EXPECT_NE(ZORDrv_GetVals(a.p, set), 100.0 + set) << set;
    }
    // The loop left 101 in set 1 and 102 in set 2; the two deviation functions have to read the
    // same values.
    EXPECT_EQ(ZORDrv_GetDevSDC(a.p), 101.0);
    EXPECT_EQ(ZORDrv_GetDevSDV(a.p), 102.0);
    EXPECT_EQ(ZORDrv_GetValsAdr(a.p, 23), &a.p->PreDynGain);
    EXPECT_EQ(ZORDrv_GetValsAdr(a.p, 24), &a.p->tYawProEff);
}

TEST(DrvApi, NullInstanceIsReportedNotUsed)
{
    DrvLogCapture log;
    EXPECT_EQ(ZORDrv_Eval(nullptr), 400);
    EXPECT_EQ(ZORDrv_Finish(nullptr), 400);
    EXPECT_EQ(ZORDrv_GetValsAdr(nullptr, 1), nullptr);
    // 0.0 could also be a real value, so only the log message tells a missing instance from a
    // zero.
    EXPECT_EQ(ZORDrv_GetVals(nullptr, 1), 0.0);
    EXPECT_EQ(ZORDrv_GetDevSDC(nullptr), 0.0);
    EXPECT_TRUE(hasLine(log, 400, "No drv struct available."));
    EXPECT_TRUE(hasLine(log, 10, "Function: ZORDrv_GetDevSDC"));
}

TEST(DrvApi, SetMultiStepTakesOnlyTwo)
{
    DrvLogCapture log;
    Inst a;
    a.p->MultiStep = 1;
    // The refusal returns -1, although its message is logged at level 400.
    EXPECT_EQ(ZORDrv_SetMultiStep(a.p, 1), -1);
    EXPECT_EQ(a.p->MultiStep, 1);
    EXPECT_TRUE(hasLine(log, 400, "Actually second argument has to be 2."));
    EXPECT_TRUE(hasLine(log, 10, "Function: ZORDrv_SetMultiStep"));
    EXPECT_EQ(ZORDrv_SetMultiStep(a.p, 2), 0);
    EXPECT_EQ(a.p->MultiStep, 2);
}

TEST(DrvApi, IOInitDefaultsAndMissingFunctions)
{
    DrvLogCapture log;
    {
        Inst a;
        tZORDrvIOFuncs io = drvTestIO();
        // The defaults are written into the caller's own record, which is why the checks below
        // look at io. ModelCheck is null already, since drvTestIO leaves it unset.
        io.ParamStore = nullptr;
        // Preset to 1 so that the 0 found afterwards must come from ZORDrv_IOInit.
        ZORDrv_Thread_Multi = 1;
        EXPECT_EQ(ZORDrv_IOInit(a.p, &io), 0);
        EXPECT_EQ(io.ParamStore, &ZORDrv_DefaultParamStore);
        EXPECT_EQ(io.ModelCheck, &ZORDrv_DefaultModelCheck);
        EXPECT_EQ(ZORDrv_Thread_Multi, 0);
        /* Mode 0 has no threads: installing primitives is refused with a warning. */
        EXPECT_EQ(ZORDrv_ThreadInit(a.p, nullptr, nullptr, nullptr), 200);
        EXPECT_TRUE(hasLine(log, 200, "No multithread mode (ZORDrv_Thread_Multi) defined."));
    }
    struct Case {
        void (*strip)(tZORDrvIOFuncs&);
        const char* msg;
        const char* func;
    } cases[] = {
        {[](tZORDrvIOFuncs& io) { io.InputFileRead = nullptr; }, "No function for reading driver input file (1).",
         "Function: ZORDrv_Config"},
        {[](tZORDrvIOFuncs& io) { io.RouteWidth = nullptr; }, "No function for reading driver road information.",
         "Function: ZORDrv_IOInit"},
        {[](tZORDrvIOFuncs& io) { io.DrivingSide = nullptr; }, "No function for reading driver road information.",
         "Function: ZORDrv_IOInit"},
    };
    for (const Case& c : cases) {
        // All captures share one list of lines, which the constructor empties. The last two cases
        // expect the same texts, so without this the third could pass on the lines of the second.
        DrvLogCapture log;   /* the finish of the previous case closed the log */
        Inst a;
        tZORDrvIOFuncs io = drvTestIO();
        c.strip(io);
        EXPECT_EQ(ZORDrv_IOInit(a.p, &io), 300) << c.msg;
        EXPECT_EQ(a.p->ErrState, 300);
        EXPECT_TRUE(hasLine(log, 300, c.msg));
        EXPECT_TRUE(hasLine(log, 10, c.func));
    }
}

TEST(DrvApi, ParamReadRejectsEmptyNameAndCutsLongOnes)
{
    DrvLogCapture log;
    ZORDrv_LogClose();   /* not active: a read would open "<name>.driver.prot" */
    Inst a;
    EXPECT_EQ(ZORDrv_ParamRead(a.p, ""), 400);
    EXPECT_EQ(ZORDrvLog.active, 0);
    // This looks in the working directory; a file of that name left there beforehand would fail
    // the check.
    EXPECT_EQ(access(".driver.prot", F_OK), -1);

    ZORDrv_LogInitHook(drvLogCaptureHook);
    EXPECT_EQ(ZORDrv_ParamRead(a.p, ""), 400);
    EXPECT_TRUE(hasLine(log, 400, "No drv struct or FName available."));
    EXPECT_EQ(ZORDrv_ParamRead(nullptr, "TestRun"), 400);
    tZORDrvIOFuncs io = drvTestIO();
    ASSERT_EQ(ZORDrv_IOInit(a.p, &io), 0);
    const std::string longName(3000, 'n');
    // A warning such as 200 is accepted here, as only the stored name matters.
    EXPECT_LT(ZORDrv_ParamRead(a.p, longName.c_str()), 300);
    // Of 3000 characters 1023 are kept, which with the terminating zero makes 1024.
    EXPECT_EQ(std::string(a.p->DrvFName), std::string(1023, 'n'));
}

// The store function is a plain function pointer without room for state, so the count is global
// and is set to 0 before each finish.
int gStored = 0;
void countStore(tZORDrvInst*, tZORDrvParam*)
{
    ++gStored;
}

TEST(DrvApi, FinishHandsOutParamsOfUnfinishedLearning)
{
    DrvLogCapture log;
    tZORDrvInst* a = ZORDrv_New();
    tZORDrvIOFuncs io = drvTestIO();
    io.ParamStore = countStore;
    ASSERT_EQ(ZORDrv_IOInit(a, &io), 0);
    a->Learn.VehicleLimits = 1;
    a->LearnBlk.Phase = 5;
    gStored = 0;
    EXPECT_EQ(ZORDrv_Finish(a), 202);
    EXPECT_EQ(gStored, 1);
    EXPECT_TRUE(hasLine(log, 202, "Learn procedure not finished, knowledge not complete."));

    tZORDrvInst* b = ZORDrv_New();
    ASSERT_EQ(ZORDrv_IOInit(b, &io), 0);
    b->Learn.ControllerDyn = 1;
    // Phase 999 counts as finished: no warning is returned, but the parameters are still handed
    // out once.
    b->LearnBlk.Phase = 999;
    gStored = 0;
    EXPECT_EQ(ZORDrv_Finish(b), 0);
    EXPECT_EQ(gStored, 1);

    tZORDrvInst* c = ZORDrv_New();
    ASSERT_EQ(ZORDrv_IOInit(c, &io), 0);
    gStored = 0;
    EXPECT_EQ(ZORDrv_Finish(c), 0);
    EXPECT_EQ(gStored, 0);
}

TEST(DrvApi, OnlyTheLastFinishClosesTheLog)
{
    DrvLogCapture log;
    const int before = Drv_nlwd_active;
    tZORDrvInst* a = ZORDrv_New();
    tZORDrvInst* b = ZORDrv_New();
    EXPECT_EQ(Drv_nlwd_active, before + 2);
    ZORDrv_Finish(a);
    EXPECT_EQ(ZORDrvLog.active, 1);
    ZORDrv_Finish(b);
    EXPECT_EQ(Drv_nlwd_active, before);
    // The log closes only when the count reaches 0. With before = 0 the count runs 2, 1, 0 and the
    // log ends inactive; with another instance alive it stays open.
    EXPECT_EQ(ZORDrvLog.active, before == 0 ? 0 : 1);
}

} // namespace

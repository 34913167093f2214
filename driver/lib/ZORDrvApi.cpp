/*
 * The driver library's API entry points other than the step (ZORDrvStep.cpp): creation,
 * connection to the host's callbacks, parameter reading and hand-out, finish and release, value
 * sets and targets. The live-instance counter decides when the memory statistic is reset (first
 * creation) and when the log is closed (last finish).
 */
#include "driver/lib/ZORDrvApi.h"

#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// ZORDrv_New raises this after a successful allocation and ZORDrv_Finish lowers it. ZORDrv_Delete
// leaves it alone, so an instance released by ZORDrv_Delete directly stays counted.
int Drv_nlwd_active = 0;

// The non-zero result counts as a failed read: ZORDrv_ParamRead passes it on to ZORDrv_ErrRaise.
int ZORDrv_DefaultReadInput(tZORDrvParam*)
{
    return 1;
}

// Does nothing, so that ZORDrv_ParamNotify can call the callback without testing for null.
void ZORDrv_DefaultParamStore(tZORDrvInst*, tZORDrvParam*)
{
}

void ZORDrv_DefaultModelCheck(tZORDrvInst*, tZORDrvParam*)
{
}

// Only logs, because without an instance there is no ErrState to raise. The value getters drop the
// returned 400 and give 0.0 or null instead.
static int noInstance(const char* func)
{
    ZORDrv_Log(400, "No drv struct available.");
    ZORDrv_Log(10, "Function: %s", func);
    return 400;
}

// Returns the instance's ErrState after the raise, not the level passed in.
static int raise(tZORDrvInst* inst, int level, const char* msg, const char* func)
{
    ZORDrv_Log(level, "%s", msg);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, level);
    return inst->ErrState;
}

void ZORDrv_ResetDefaults(tZORDrvInst* inst)
{
    inst->SteerGainBase = 10;
    inst->tGainFiltMin = 0.2;
    inst->tGainFiltSlow = 10;
    inst->TransDur = 1.0;
    inst->TransDurDef = 5.0;
}

tZORDrvInst* ZORDrv_New(void)
{
    // The zeroed block matters: whatever is not set below starts as 0 or null, including the
    // spline and table pointers that ZORDrv_Delete goes through.
    auto* inst = static_cast<tZORDrvInst*>(std::calloc(1, sizeof(tZORDrvInst)));
    if (inst == nullptr) {
        ZORDrv_Log(401, "Can't allocate new driver.");
        ZORDrv_Log(10, "Function: ZORDrv_New");
        return nullptr;
    }
    // Tested before the increment, so 0 means no other instance is counted. Once the last one has
    // finished, the next creation resets the peak again.
    if (Drv_nlwd_active == 0)
        ZORDrv_MemPeakReset();
    ++Drv_nlwd_active;

    ZORDrv_ResetDefaults(inst);
    inst->Dr.StopDist = -1;
    inst->Dr.StopTime = -1;
    inst->Lod.AxAyScale = 1.0;
    inst->Lod.GGExpScale = 1.0;
    inst->DrvCharScale = 1.0;
    inst->JunIdx = -99;   /* no junction requested yet */
    inst->Self = inst;
    inst->IO.InputFileRead = ZORDrv_DefaultReadInput;
    inst->IO.ParamStore = ZORDrv_DefaultParamStore;
    inst->IO.ModelCheck = ZORDrv_DefaultModelCheck;
    ZORDrv_RBufInit(&inst->Hist, 0, 0.0, 0.01, 1.5);
    return inst->Self;
}

int ZORDrv_IOInit(tZORDrvInst* inst, tZORDrvIOFuncs* io)
{
    if (ZORDrvLog.Banner) {
        ZORDrv_LogBanner(10);
        ZORDrv_LogBanner(0);
    }
    // Applied before the callback checks, so a new limit stays in force even if this call then
    // fails. Zero leaves the current limit as it is.
    if (io->MemSizeLimit != 0)
        ZORDrv_MemSizeLimitSet(io->MemSizeLimit);
    // The reader is mandatory; unlike the two callbacks below it gets no default here.
    if (io->InputFileRead == nullptr)
        return raise(inst, 300, "No function for reading driver input file (1).", "ZORDrv_Config");
    // The default is written into the caller's structure, so the host sees it there, and the copy
    // below takes it over.
    if (io->ParamStore == nullptr)
        io->ParamStore = ZORDrv_DefaultParamStore;
    if (io->ModelCheck == nullptr)
        io->ModelCheck = ZORDrv_DefaultModelCheck;
    // One missing road callback is enough to fail. The instance then keeps its previous callbacks
    // and IOReady.
    if (io->RouteEvalST == nullptr || io->RoadEnv == nullptr || io->RouteLength == nullptr
        || io->RouteLoop == nullptr || io->RouteWidth == nullptr || io->ObjByLaneEval == nullptr
        || io->DrivingSide == nullptr)
        return raise(inst, 300, "No function for reading driver road information.", "ZORDrv_IOInit");
    // The structure is copied, so later changes to the host's own one don't reach the instance.
    inst->IO = *io;
    inst->IOReady = 1;
    ZORDrv_Thread_Multi = 0;
    return 0;
}

// The result is the instance's ErrState, which is not cleared here; only the argument check
// returns a plain 400.
int ZORDrv_ParamRead(tZORDrvInst* inst, const char* fname)
{
    if (inst == nullptr || fname == nullptr || fname[0] == '\0') {
        ZORDrv_Log(400, "No drv struct or FName available.");
        ZORDrv_Log(10, "Function: ZORDrv_ParamRead");
        return 400;
    }
    /* About 30 kB: kept off the stack of the start thread. */
    auto par = std::make_unique<tZORDrvParam>();
    // Defaults go in before the reader runs, so entries it doesn't touch keep them.
    ZORDrv_ParamDefaults(nullptr, par.get());
    par->ParamStore = inst->IO.ParamStore;
    /* The caller's name may be longer than the field: cut it rather than overrun the record. */
    std::strncpy(par->DrvFName, fname, sizeof par->DrvFName - 1);
    // strncpy writes no terminator when the name fills the whole count, so the last byte is set
    // explicitly.
    par->DrvFName[sizeof par->DrvFName - 1] = '\0';

    // A log that is already open is kept, so further instances write to the same one. Otherwise
    // its name comes from the parameter file: "car" gives "car.driver.prot".
    if (!ZORDrvLog.active) {
        char logName[ZORDrv_TextLen + 16];
        std::snprintf(logName, sizeof logName, "%s.driver.prot", par->DrvFName);
        ZORDrv_LogOpen(logName);
    }
    const int rv = inst->IO.InputFileRead(par.get());
    // A failed read doesn't end the function: the error is raised, and ZORDrv_ParamSet still
    // applies the defaults plus whatever the reader filled in.
    if (rv != 0)
        ZORDrv_ErrRaise(inst, rv);
    ZORDrv_ParamSet(inst, par.get());
    return inst->ErrState;
}

// The record is freed on return, so the host's callback must copy what it wants to keep.
int ZORDrv_ParamNotify(tZORDrvInst* inst)
{
    auto par = std::make_unique<tZORDrvParam>();
    std::memset(par.get(), 0, sizeof(tZORDrvParam));
    ZORDrv_ParamGet(inst, par.get(), 1, 1);
    inst->IO.ParamStore(inst, par.get());
    return 1;
}

static void logSumCheck(tZORDrvInst* inst)
{
    const double t = inst->Time;
    // Below one second the sums are divided by 1, which also avoids dividing by zero at t = 0. A
    // sum of 50 prints as 2.500 after 20 s, but as 50.000 after 0.5 s.
    const double div = t >= 1.0 ? t : 1.0;
    const auto& S = inst->Sum;
    ZORDrv_Log(100, "(SumCheck / Sim.Time t) result of the Simulation (t=%f):", t);
    ZORDrv_Log(10, "\t  SumCheck.StWhlAngle     = %.3f", S.StWhlAngle / div);
    ZORDrv_Log(10, "\t  SumCheck.StWhlTorque    = %.3f", S.StWhlTorque / div);
    ZORDrv_Log(10, "\t  SumCheck.RiderRollAngle = %.3f", S.RiderRoll / div);
    ZORDrv_Log(10, "\t  SumCheck.gps            = %.3f", S.Gas / div);
    ZORDrv_Log(10, "\t  SumCheck.kps            = %.3f", S.Clutch / div);
    ZORDrv_Log(10, "\t  SumCheck.bpk            = %.3f", S.Brake / div);
    ZORDrv_Log(10, "\t  SumCheck.bhk            = %.3f", S.BrakeLever / div);
    // Scaled by a further 10: a sum of 400 after 20 s prints as 2.000.
    ZORDrv_Log(10, "\t  SumCheck.GearNo         = %.3f", S.GearNo / 10.0 / div);
    ZORDrv_Log(10, "\t  SumCheck.Dt             = %.3f", S.Dt / div);
    ZORDrv_Log(10, "\t  SumCheck.vact           = %.3f", S.vact / div);
    ZORDrv_Log(10, "\t  SumCheck.ax_l           = %.3f", S.ax_l / div);
    ZORDrv_Log(10, "\t  SumCheck.ay_l           = %.3f", S.ay_l / div);
    ZORDrv_Log(10, "\t  SumCheck.LatDev         = %.3f", S.LatDev / div);
    ZORDrv_Log(10, "\t  SumCheck.DevVel         = %.3f", S.DevVel / div);
    ZORDrv_Log(10, "\tSummary:");
    // These three totals are printed as they are, not divided by time.
    ZORDrv_Log(10, "\t  SumCheck.Longitudinal    = %.3f", S.Longitudinal);
    ZORDrv_Log(10, "\t  SumCheck.Lateral         = %.3f", S.Lateral);
    ZORDrv_Log(10, "\t  SumCheck.all             = %.3f", S.All);
    ZORDrv_Log(10, " ");
    ZORDrv_Log(10, " ");
    ZORDrv_Log(10, "\t  CheckMemoryInUse: Max. memory used = %u kB", (unsigned)(ZORDrv_MemPeakGet() / 1000));
    ZORDrv_Log(10, " ");
}

int ZORDrv_Finish(tZORDrvInst* inst)
{
    if (inst == nullptr)
        return noInstance("ZORDrv_Finish");
    // Cleared first, so the returned code covers only what is raised while finishing.
    inst->ErrState = 0;
    --Drv_nlwd_active;

    if (inst->Learn.VehicleLimits || inst->Learn.MaxSpeed)
        ZORDrv_StoreSpAero(inst, 2);
    // Must run before ZORDrv_ParamNotify, since it updates the learned engine-speed limits. It can
    // raise a code itself, such as 100 when no crossing between two gears is found, and that code
    // is then returned.
    if (inst->Learn.VehicleLimits)
        ZORDrv_LearnNEng(inst);
    if (ZORDrv_Learning(inst)) {
        // Phase 999 marks a completed procedure. Any other phase raises 202, but the partial
        // results are still handed out below.
        if (inst->LearnBlk.Phase != 999) {
            ZORDrv_Log(202, "Learn procedure not finished, knowledge not complete.");
            ZORDrv_Log(10, "Function: ZORDrv_Finish");
            ZORDrv_ErrRaise(inst, 202);
        }
        ZORDrv_ParamNotify(inst);
    } else if (inst->Learn.MaxSpeed) {
        ZORDrv_ParamNotify(inst);
    }
    if (inst->OperatingMode == 6666)
        logSumCheck(inst);
    // Saved now because ZORDrv_Delete frees the instance.
    const int err = inst->ErrState;
    ZORDrv_Delete(inst);
    // With two instances, finishing the first leaves the count at 1 and the log open; finishing
    // the second closes it. The memory check comes after the delete, when this instance's blocks
    // have been released.
    if (Drv_nlwd_active <= 0) {
        ZORDrv_CheckMemoryInUse();
        ZORDrv_LogClose();
    }
    return err;
}

void ZORDrv_Delete(tZORDrvInst* inst)
{
    if (inst == nullptr)
        return;
    ZORDrv_Th_Delete(inst);
    ZORDrv_RoadFree(inst);
    ZORDrv_EmptyHook();
    /* Also with longitudinal dynamics off: a speed-profile job installs its GG tables whether or
     * not the longitudinal block was set up, and the delete skips what was never made. */
    ZORDrv_LongDynDelete(inst);
    ZORDrv_SplineDelete(inst->SmoothSpline);
    /* The learned slots and the pending GG tables exist also when the release never ran. */
    for (tZORDrvSpline** p : {&inst->Lod.SpaxAccelLearn, &inst->Lod.SpaxBrakeLearn, &inst->Lod.Spay_vxLearn,
                              &inst->Lod.SpayCurvLearn, &inst->LearnBlk.Task.SpSDV, &inst->LearnBlk.Task.SpSDVNew}) {
        ZORDrv_SplineDelete(*p);
        *p = nullptr;
    }
    for (tZORDrvSpline** p : {&inst->Lod.TabGGExpAccNew, &inst->Lod.TabGGExpBrakeNew}) {
        ZORDrv_TableDelete(*p);
        *p = nullptr;
    }
    // Has to come last, as the steps above still read the instance. It pairs with the calloc in
    // ZORDrv_New.
    std::free(inst);
}

// A null instance also yields 0.0, so only the log tells it from a real zero.
double ZORDrv_GetDevSDC(tZORDrvInst* inst)
{
    if (inst == nullptr) {
        noInstance("ZORDrv_GetDevSDC");
        return 0.0;
    }
    return inst->Vals[1];
}

double ZORDrv_GetDevSDV(tZORDrvInst* inst)
{
    if (inst == nullptr) {
        noInstance("ZORDrv_GetDevSDV");
        return 0.0;
    }
    return inst->Vals[2];
}

// The pointer leads into the instance itself: writes take effect there directly, and it is invalid
// once the instance is deleted.
double* ZORDrv_GetValsAdr(tZORDrvInst* inst, int set)
{
    if (inst == nullptr) {
        noInstance("ZORDrv_GetValsAdr");
        return nullptr;
    }
    if (set < 1 || set > 24) {
        ZORDrv_Log(400, "Wrong second parameter (set %d, allowed 1 ... 24).", set);
        ZORDrv_Log(10, "Function: ZORDrv_GetValsAdr");
        return nullptr;
    }
    // Sets 1 to 17 index Vals directly, leaving element 0 out of reach; 18 to 22 map to ValsAdr[0]
    // to ValsAdr[4].
    if (set <= 17)
        return &inst->Vals[set];
    if (set <= 22)
        return &inst->ValsAdr[set - 18];
    return set == 23 ? &inst->PreDynGain : &inst->tYawProEff;
}

// Agrees with ZORDrv_GetValsAdr only for sets 1 to 17. Above that the same number selects another
// field: 18 is ValsLat[0] here but ValsAdr[0] there.
double ZORDrv_GetVals(tZORDrvInst* inst, int set)
{
    if (inst == nullptr) {
        noInstance("ZORDrv_GetVals");
        return 0.0;
    }
    if (set < 1 || set > 25) {
        ZORDrv_Log(400, "Wrong second parameter (set %d, allowed 1 ... 25).", set);
        ZORDrv_Log(10, "Function: ZORDrv_GetVals");
        return 0.0;
    }
    if (set <= 17)
        return inst->Vals[set];
    if (set <= 20)
        return inst->ValsLat[set - 18];
    if (set <= 22)
        return inst->ValsTrf[set - 21];
    // Sets 23 to 25 are integers, TrfInts[0] to TrfInts[2], converted to fit the common return
    // type.
    return (double)inst->TrfInts[set - 23];
}

int ZORDrv_SetMultiStep(tZORDrvInst* inst, int mode)
{
    // Any mode other than 2 is refused with -1 and leaves MultiStep unchanged.
    if (mode != 2) {
        ZORDrv_Log(400, "Actually second argument has to be 2.");
        ZORDrv_Log(10, "Function: ZORDrv_SetMultiStep");
        return -1;
    }
    inst->MultiStep = 2;
    return 0;
}

int ZORDrv_GetTarget(tZORDrvInst* inst, double ds, int* iSDC, int* iSDV, double* x, double* y,
                     double* dev, double* vTarget)
{
    // Returning 1 means no target: none of the output arguments has been written.
    if (ZORDrv_Learning(inst) || inst->LiteMode)
        return 1;
    const double s = inst->sRoad + ds;
    double dir = 0;
    ZORDrv_SDCGetPos(inst, s, x, y, &dir, iSDC);
    *dev = 0;   /* the course lookup of the control code gives no deviation yet */
    // During an active order swap with lod_ID 10 the speed lookup is skipped, so *iSDV keeps the
    // caller's value and -99 stands in for the speed.
    double v = inst->OrderSwap.Active && inst->Order.lod_ID == 10 ? -99.0 : ZORDrv_SDVGetVel(inst, s, iSDV, 1);
    const double vReq = std::fabs(inst->ReCon.Speed);
    // Mode 3 replaces the speed, mode 2 forces 0 and mode 1 only caps it: with a request of 20, 30
    // becomes 20 and 15 stays. The -99 passes through mode 1 unchanged, but modes 2 and 3
    // overwrite it.
    switch (inst->ReCon.DriveMode) {
    case 3: v = vReq; break;
    case 2: v = 0; break;
    case 1: if (v > vReq) v = vReq; break;
    default: break;
    }
    *vTarget = v;
    return 0;
}

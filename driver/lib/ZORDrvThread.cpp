/*
 * The job layer (see ZORDrvThread.h). Each job is one row of a table: its message name, the hint
 * for the create primitive, the snapshot its start takes, its work, and what its release
 * installs. Trace lines (OperatingMode 1002) go to the log at level 10.
 */
#include "driver/lib/ZORDrvThread.h"

#include "driver/course/ZORDrvSDC.h"
#include "driver/course/ZORDrvSDV.h"
#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <atomic>
#include <initializer_list>

// Runs each long job in two steps, a start and a later release, either inline or in a worker
// thread. create() saves the vehicle values the work needs, then calls work() directly or hands
// the job's fcn_ wrapper to the Create primitive. detach() installs the results and sets the job
// idle again. ThState, one word per job, carries the progress from one step to the next. The mode
// and the primitives are globals shared by all instances, and the mode has to be non-zero before
// ZORDrv_ThreadInit accepts the primitives.
int ZORDrv_Thread_Multi = 0;
tZORDrvThreadFuncs ZORDrv_thread = {nullptr, nullptr, nullptr};
// Policy and priority are defaults: DrvTh_Init copies them into the instance, so a later change
// reaches an instance only when DrvTh_Init runs for it again.
int ZORDrv_Thread_Policy = 0;
int ZORDrv_Thread_Prio = 17;

namespace {

const char kSrc[] = "DrvThread";

bool tracing(const tZORDrvInst* inst)
{
    return inst->OperatingMode == 1002;
}

/* GenSDC and GenSDV trace their time with 3 decimals, and their start and release lines name the
 * thread mode; the other jobs print "%f". */
bool shortTrace(int job)
{
    return job == ZORDrv_Job_GenSDC || job == ZORDrv_Job_GenSDV;
}

// kJobs is indexed directly with the job number, so its rows must stay in the order of the
// ZORDrv_Job_ constants. A new job needs a row here, a case in work(), and an entry in both macro
// lists below and in the header's list.
struct JobDescr {
    const char* job;    /* the name in the function names */
    const char* msg;    /* the name in the failure messages */
    const char* tid;    /* the name in the delete trace */
    // Passed unchanged to the Create primitive; has no effect in mode 0.
    int hint;
    tZORDrvJobFunc fcn;
};

// Moves ownership from the pending slot to the current one. The old spline is freed first, and the
// pending pointer is cleared so that one result cannot be owned by two slots. An empty pending
// slot leaves the current spline in use.
void installSlot(tZORDrvSpline** cur, tZORDrvSpline** pending)
{
    if (*pending == nullptr)
        return;
    ZORDrv_SplineDelete(*cur);
    *cur = *pending;
    *pending = nullptr;
}

/* The work of each job, run by its thread function or inline by the start. */
void work(tZORDrvInst* inst, int job)
{
    switch (job) {
    case ZORDrv_Job_AnaFGenSpSDV: ZORDrv_AnaFGenSpSDV(inst); break;
    case ZORDrv_Job_LearnPowerMap: ZORDrv_LearnPowerMap(inst); break;
    case ZORDrv_Job_LearnAero: LearnAero(inst); break;
    case ZORDrv_Job_GenSDC:
        /* The job builds on its own copy (the stored road on a reset): the cycle keeps reading
         * the current course until the release swaps the new one in. */
        if (inst->GenSDC_ResetRoad == 1 && tracing(inst))
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Fcn_GenSDC (t=%.3f) -> ZORDrv_ResetRoad\n", kSrc, __LINE__, inst->Time);
        // When the copy cannot be prepared, the build is skipped but the job still ends in state
        // 2; the release then finds out through ZORDrv_SDCJobTake whether there is a course to
        // install.
        if (ZORDrv_SDCJobPrepare(inst, inst->GenSDC_ResetRoad == 1) != 0)
            break;
        // The heading is logged in degrees: the factor is 180/pi, so a phi of 1.5708 rad prints as
        // 90.000.
        if (tracing(inst))
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Fcn_GenSDC (t=%.3f, s=%.3f, x=%.3f, y=%.3f, phi=%.3f) -> ZORDrv_SDCInit\n",
                       kSrc, __LINE__, inst->Time, inst->Start.s, inst->Start.x, inst->Start.y,
                       inst->Start.phi * 57.29577951);
        ZORDrv_SDCInit(inst);
        break;
    case ZORDrv_Job_GenSDV: ZORDrv_SDVInit(inst, inst->SDV.vStartGen); break;
    case ZORDrv_Job_GENSDC_Curve: ZORDrv_GenSDCCurve(inst); break;
    case ZORDrv_Job_GENSDC_Straight: ZORDrv_GenSDCStraight(inst); break;
    case ZORDrv_Job_SDVDriveNewLap: ZORDrv_SDVDriveNewLap(inst); break;
    default: break;
    }
}

// Thread side of a job. The result is always 0 and the state becomes 2 even if the work gave up
// early, so 2 means finished, not successful. The inline start bypasses this function, so its
// trace line appears only for threads.
int fcn(tZORDrvInst* inst, int job, const char* name)
{
    work(inst, job);
    /* Release: whoever reads the 2 also sees everything the job wrote. */
    std::atomic_ref<int32_t>(inst->ThState[job]).store(2, std::memory_order_release);
    if (tracing(inst))
        ZORDrv_Log(10, shortTrace(job) ? "%s,%d: ZORDrv_Th_Fcn_%s (t=%.3f, Tid=%ld)\n"
                                       : "%s,%d: ZORDrv_Th_Fcn_%s (t=%f, Tid=%ld)\n",
                   kSrc, __LINE__, name, inst->Time, (long)inst->ThTid[job]);
    return 0;
}

// The job function type takes only the instance, so each job gets its own wrapper that fixes the
// job number and passes the name for the trace.
#define ZORDRV_JOB_FCN(J)                                   \
    int fcn_##J(tZORDrvInst* inst)                          \
    {                                                       \
        return fcn(inst, ZORDrv_Job_##J, #J);               \
    }
ZORDRV_JOB_FCN(AnaFGenSpSDV)
ZORDRV_JOB_FCN(LearnPowerMap)
ZORDRV_JOB_FCN(LearnAero)
ZORDRV_JOB_FCN(GenSDC)
ZORDRV_JOB_FCN(GenSDV)
ZORDRV_JOB_FCN(GENSDC_Curve)
ZORDRV_JOB_FCN(GENSDC_Straight)
ZORDRV_JOB_FCN(SDVDriveNewLap)
#undef ZORDRV_JOB_FCN

const JobDescr kJobs[ZORDrv_nJobs] = {
    {"AnaFGenSpSDV", "GenSDCV", "GenSDCV_Tid", 10, fcn_AnaFGenSpSDV},
    {"LearnPowerMap", "LearnPowerMap", "LearnPowerMap_Tid", 20, fcn_LearnPowerMap},
    {"LearnAero", "LearnAero", "LearnAero_Tid", 20, fcn_LearnAero},
    {"GenSDC", "GenSDC", "GenSDC_Tid", 20, fcn_GenSDC},
    {"GenSDV", "GenSDV", "GenSDV_Tid", 20, fcn_GenSDV},
    {"GENSDC_Curve", "GENSDC_Curve", "GENSDC_Curve_Tid", 10, fcn_GENSDC_Curve},
    {"GENSDC_Straight", "GENSDC_Straight", "GENSDC_Straight_Tid", 10, fcn_GENSDC_Straight},
    {"SDVDriveNewLap", "SDVDriveNewLap", "SDVDriveNewLap_Tid", 20, fcn_SDVDriveNewLap},
};

// Copies the pose and speed at the start of the job, because the cycle may move the vehicle on
// while a worker is still computing. The caller chooses which road coordinate goes with them.
void snapshotPose(tZORDrvInst* inst, double s)
{
    inst->Start.s = s;
    inst->Start.x = inst->xVhcl;
    inst->Start.y = inst->yVhcl;
    inst->Start.phi = inst->Heading;
    inst->Start.v = inst->vx_l;
}

// Everything the work reads from the snapshot must be stored before the mode is looked at, since
// from there on the work may already be running.
void create(tZORDrvInst* inst, int job)
{
    const JobDescr& d = kJobs[job];
    int dummy = 0;
    switch (job) {
    case ZORDrv_Job_GenSDC: snapshotPose(inst, inst->sRoad); break;
    case ZORDrv_Job_GENSDC_Curve:
    case ZORDrv_Job_GENSDC_Straight: snapshotPose(inst, inst->sLearn); break;
    case ZORDrv_Job_GenSDV:
        // Relaxed order makes only this word atomic; it does not order any other data.
        std::atomic_ref<int32_t>(inst->Lod.sClampOn).store(0, std::memory_order_relaxed);
        inst->SDV.vStartGen = ZORDrv_SDVGetVel(inst, inst->sRoad, &dummy, 1);
        break;
    case ZORDrv_Job_SDVDriveNewLap:
        // The start speed is taken at the end of the lap, not at the present position: with sRoad
        // 4800 and sLapEnd 5000 it is the speed at 5000.
        inst->SDV.vStartGen = ZORDrv_SDVGetVel(inst, inst->SDC.sLapEnd, &dummy, 1);
        break;
    default: break;
    }

    if (tracing(inst)) {
        if (shortTrace(job))
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Create_%s (t=%.3f ZORDrv_Thread_Multi=%d)\n", kSrc, __LINE__, d.job,
                       inst->Time, ZORDrv_Thread_Multi);
        else
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Create_%s (t=%f)\n", kSrc, __LINE__, d.job, inst->Time);
    }
    // Inline mode: the work is done before the start returns, so plain stores are enough. Only
    // GenSDC and GenSDV pass through state 1 here; the others go straight from 0 to 2.
    if (ZORDrv_Thread_Multi == 0) {
        if (shortTrace(job))
            inst->ThState[job] = 1;
        work(inst, job);
        inst->ThState[job] = 2;
        return;
    }

    /* The state is 1 before the thread can run, so a quick worker's 2 is not overwritten. */
    inst->ThState[job] = 1;
    // A missing primitive counts as a failed creation (-1).
    const int rv = ZORDrv_thread.Create != nullptr ? ZORDrv_thread.Create(&inst->ThTid[job], d.hint, d.fcn, inst) : -1;
    if (rv == 0)
        return;
    // Back to idle, so that the job can be started again and is not waited for. Only the codes 22
    // and 11 are logged and raised as error 489.
    inst->ThState[job] = 0;
    if (rv == 22 || rv == 11) {
        ZORDrv_Log(489, "Can't create %s thread: %s\n", d.msg,
                   rv == 22 ? "The value of attr is invalid." : "System limitations have been reached.");
        ZORDrv_Log(10, "Function: ZORDrv_Th_Create_%s", d.job);
        ZORDrv_ErrRaise(inst, 489);
    }
}

// Puts all followers on one course point, with the preview point ahead of them: s = 120 and
// dsPreview = 15 give sPreview = 135.
void followersTo(tZORDrvInst* inst, int i, double s)
{
    for (int& k : inst->Follow.idx)
        k = i;
    for (double& p : inst->Follow.s)
        p = s;
    inst->Follow.sPreview = s + inst->Follow.dsPreview;
}

// Must run only after the state word has become 2; earlier, a worker could still be writing the
// pending slots that are emptied here.
void detach(tZORDrvInst* inst, int job)
{
    const JobDescr& d = kJobs[job];
    if (tracing(inst)) {
        if (shortTrace(job))
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Detach_%s (t=%.3f ZORDrv_Thread_Multi=%d)\n", kSrc, __LINE__, d.job,
                       inst->Time, ZORDrv_Thread_Multi);
        else
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Detach_%s (t=%f)\n", kSrc, __LINE__, d.job, inst->Time);
    }
    const bool learnCourse = job == ZORDrv_Job_GENSDC_Curve || job == ZORDrv_Job_GENSDC_Straight;
    switch (job) {
    case ZORDrv_Job_AnaFGenSpSDV: installSlot(&inst->LearnBlk.Task.SpSDV, &inst->LearnBlk.Task.SpSDVNew); break;
    // The four tables are independent: one that was not learned has an empty pending slot and
    // keeps its current spline.
    case ZORDrv_Job_LearnAero: {
        tZORDrvLod& L = inst->Lod;
        installSlot(&L.SpaxAccel, &L.SpaxAccelLearn);
        installSlot(&L.SpaxBrake, &L.SpaxBrakeLearn);
        installSlot(&L.Spay_vx, &L.Spay_vxLearn);
        installSlot(&L.SpayCurv, &L.SpayCurvLearn);
        break;
    }
    case ZORDrv_Job_GenSDC:
        /* Points, profiles and splines go in together; a failed job leaves the course as it was. */
        if (ZORDrv_SDCJobTake(inst)) {
            // Read after the take-over, so n and the points belong to the new course. A start
            // index outside 0..n-1, such as -1, gives s = 0, and the lateral control is then reset
            // to point 0 at position (0, 0).
            const int i = inst->GenSDC_StartIdx;
            const double s = i >= 0 && i < inst->SDC.n ? inst->SDC.s[i] : 0.0;
            followersTo(inst, i, s);
            // The old road coordinate refers to the replaced course, so it is moved to the start
            // point of the new one.
            inst->sRoad = s;
            const bool have = i >= 0 && i < inst->SDC.n;
            ZORDrv_LatDynCourseReset(inst, have ? i : 0, s, have ? inst->SDC.x[i] : 0.0, have ? inst->SDC.y[i] : 0.0);
        }
        break;
    case ZORDrv_Job_GenSDV:
    case ZORDrv_Job_SDVDriveNewLap: ZORDrv_SDVTakeOver(inst); break;   /* with the new GG tables */
    case ZORDrv_Job_GENSDC_Curve:
    case ZORDrv_Job_GENSDC_Straight:
        installSlot(&inst->SplX, &inst->SplXWork);
        installSlot(&inst->SplY, &inst->SplYWork);
        break;
    default: break;
    }
    // In mode 0 no thread was made, so there is no thread id to give back.
    if (ZORDrv_Thread_Multi != 0 && ZORDrv_thread.Detach != nullptr)
        ZORDrv_thread.Detach(&inst->ThTid[job]);
    // Unlike the GenSDC release, this keeps sRoad and restarts the followers from it, with the
    // vehicle's position at the release, not the one in the snapshot, as the reference.
    if (learnCourse) {
        inst->LapDriving = 0;
        inst->Follow.LapComp = 0;
        inst->CornerCutCoef = 0;   /* the generated course is driven as it is */
        // The course ends at its last point: points at s = 0, 10 and 20 give 20 for both values,
        // and an empty course gives 0.
        inst->SDC.sMax = inst->SDC.sLapEnd = inst->SDC.n > 0 ? inst->SDC.s[inst->SDC.n - 1] : 0.0;
        inst->Follow.idx[0] = inst->Follow.idx[1] = 0;
        for (double& p : inst->Follow.s)
            p = inst->sRoad;
        inst->Follow.sPreview = inst->sRoad + inst->Follow.dsPreview;
        inst->Follow.xRef = inst->xVhcl;
        inst->Follow.yRef = inst->yVhcl;
        ZORDrv_LatDynCourseReset(inst, 0, inst->sRoad, inst->xVhcl, inst->yVhcl);
    }
    // Comes last, because an idle state allows the next start, which may fill the same slots
    // again.
    inst->ThState[job] = 0;
}

} // namespace

// Returns 0 on success; otherwise the error is logged and raised and the instance's ErrState is
// returned. In mode 0 it fails with error 200 before any primitive is stored.
int ZORDrv_ThreadInit(tZORDrvInst* inst, int (*create)(int*, int, tZORDrvJobFunc, tZORDrvInst*),
                      int (*detach)(int*), int (*del)(int*))
{
    if (ZORDrv_Thread_Multi == 0) {
        ZORDrv_Log(200, "No multithread mode (ZORDrv_Thread_Multi) defined.");
        ZORDrv_Log(10, "Function: ZORDrv_ThreadInit");
        ZORDrv_ErrRaise(inst, 200);
        return inst->ErrState;
    }
    const char* missing = nullptr;
    // The chain stores and tests one primitive at a time and stops at the first null one, so only
    // that one is reported.
    if ((ZORDrv_thread.Create = create) == nullptr)
        missing = "No function for creating a thread.";
    else if ((ZORDrv_thread.Detach = detach) == nullptr)
        missing = "No function for detaching a thread.";
    else if ((ZORDrv_thread.Delete = del) == nullptr)
        missing = "No function for deleting a thread.";
    if (missing != nullptr) {
        ZORDrv_Log(300, "%s", missing);
        ZORDrv_Log(10, "Function: ZORDrv_ThreadInit");
        ZORDrv_ErrRaise(inst, 300);
        return inst->ErrState;
    }
    return 0;
}

void DrvTh_Init(tZORDrvInst* inst)
{
    // Only the listed jobs are set idle; LearnPowerMap, GenSDC and SDVDriveNewLap keep their
    // state.
    for (int j : {ZORDrv_Job_AnaFGenSpSDV, ZORDrv_Job_LearnAero, ZORDrv_Job_GenSDV, ZORDrv_Job_GENSDC_Curve,
                  ZORDrv_Job_GENSDC_Straight})
        inst->ThState[j] = 0;
    inst->ThPolicy = ZORDrv_Thread_Policy;
    inst->ThPrio = ZORDrv_Thread_Prio;
    if (tracing(inst))
        ZORDrv_Log(10, "%s,%d: DrvTh_Init (t=%f, Tid=%ld) Policy = %d  Prio = %d\n", kSrc, __LINE__, inst->Time,
                   0L, inst->ThPolicy, inst->ThPrio);
}

void ZORDrv_Th_Delete(tZORDrvInst* inst)
{
    if (ZORDrv_Thread_Multi == 0)
        return;
    if (tracing(inst))
        ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Delete (t=%f)\n", kSrc, __LINE__, inst->Time);
    for (int j = 0; j < ZORDrv_nJobs; ++j) {
        // An idle job has no thread to delete. A finished job that was not released yet is not
        // idle, so its thread id is passed to the primitive too.
        if (inst->ThState[j] == 0)
            continue;
        if (tracing(inst))
            ZORDrv_Log(10, "%s,%d: ZORDrv_Th_Delete, %s (t=%f)\n", kSrc, __LINE__, kJobs[j].tid, inst->Time);
        if (ZORDrv_thread.Delete != nullptr)
            ZORDrv_thread.Delete(&inst->ThTid[j]);
    }
}

// Generates the three public functions of each job as thin forwards, so the behaviour of all jobs
// is changed in create(), fcn() and detach(), not here.
#define ZORDRV_JOB_API(J)                                                       \
    void ZORDrv_Th_Create_##J(tZORDrvInst* inst) { create(inst, ZORDrv_Job_##J); } \
    int  ZORDrv_Th_Fcn_##J(tZORDrvInst* inst) { return fcn_##J(inst); }         \
    void ZORDrv_Th_Detach_##J(tZORDrvInst* inst) { detach(inst, ZORDrv_Job_##J); }
ZORDRV_JOB_API(AnaFGenSpSDV)
ZORDRV_JOB_API(LearnPowerMap)
ZORDRV_JOB_API(LearnAero)
ZORDRV_JOB_API(GenSDC)
ZORDRV_JOB_API(GenSDV)
ZORDRV_JOB_API(GENSDC_Curve)
ZORDRV_JOB_API(GENSDC_Straight)
ZORDRV_JOB_API(SDVDriveNewLap)
#undef ZORDRV_JOB_API

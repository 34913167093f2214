/*
 * Named cyclic jobs (see KSCJob.h).
 *
 * States: off --Setup--> armed --(due cycle)--> prepared (kind 2, by the due test or Prep)
 *         --PrepSetDone / Prep with done--> due --run with re-arm--> armed (next period).
 * A plain job goes from armed straight to due and runs in the same due test.
 */
#include "cosim/simnet/KSCJob.h"

#include "base/Log.h"

#include <memory>

namespace {

// A job fresh from KSCJob_New, or one whose KSCJob_Setup was refused, has kind none and fails this
// test.
bool isSetUp(const tKSCJob* job)
{
    return job && job->Kind != KSCJob_KindNone;
}

/* Advances the due cycle past c by whole periods and arms the job again. */
void rearm(tKSCJob* job, uint32_t c)
{
    job->LastCycle = c;
    if (c >= job->NextCycle) {
        // Ends only because Period is at least 1, which KSCJob_Setup ensures. With period 10 and
        // NextCycle 20, c = 20 gives PrevCycle 20 and NextCycle 30. With c = 18 the due cycle
        // stays at 20.
        while (job->NextCycle <= c) {
            job->PrevCycle = job->NextCycle;
            job->NextCycle += job->Period;
        }
    }
    job->State = KSCJob_Armed;
}

// Runs the callback of a due job, then decides whether to arm it again.
int run(tKSCJob* job, uint32_t c, int r, tKSCJobFunc fn, void* arg)
{
    if (fn)
        fn(job, arg, r);
    // The job is tested again because the callback receives it and may have set it up anew. A job
    // left due must be run with re-arm, or closed with KSCJob_SetDone, in the same cycle: one
    // cycle later it is overdue.
    if (r < 1 || !isSetUp(job))
        return KSCJob_DoSomething;   /* stays due until it is run with re-arm */
    // Also a guard against changes made by the callback: a job it moved back to prepared keeps
    // that state.
    if (c > job->NextCycle || job->State == KSCJob_Prepared)
        return KSCJob_DoSomething;
    rearm(job, c);
    return KSCJob_DoSomething;
}

} // namespace

tKSCJob* KSCJob_New(const char* name)
{
    if (!name)
        return nullptr;
    auto job = std::make_unique<tKSCJob>();
    job->Name = name;
    return job.release();   /* owned by the caller through KSCJob_Delete */
}

void KSCJob_Delete(tKSCJob* job)
{
    std::unique_ptr<tKSCJob> owned(job);
}

int KSCJob_Setup(tKSCJob* job, uint32_t offset, uint32_t period, int kind)
{
    if (!job)
        return KSCJob_Error;
    // The assignment below resets the whole record, so the name is carried across it. After
    // refused arguments the job keeps its name but is off.
    std::string name = std::move(job->Name);
    *job = tKSCJob{};
    job->Name = std::move(name);
    if (period == 0 || kind < KSCJob_KindPlain || kind > KSCJob_KindPrep)
        return KSCJob_Error;
    // The offset is itself the first due cycle: offset 5 and period 10 give 5, 15, 25.
    job->NextCycle = offset;
    job->PrevCycle = offset;
    job->Period = period;
    job->Kind = kind;
    job->State = KSCJob_Armed;
    return KSCJob_Success;
}

// Asked in the due cycle, a plain job runs at once. A kind-2 job only becomes prepared and reports
// DoNothing; it runs when asked again in that cycle after its data was marked done.
int KSCJob_DoJobQuiet(tKSCJob* job, uint32_t c, int r, tKSCJobFunc fn, void* arg)
{
    if (!isSetUp(job))
        return KSCJob_ErrInvalid;
    if (job->State == KSCJob_Armed && c == job->NextCycle) {
        if (job->Kind == KSCJob_KindPrep) {
            job->State = KSCJob_Prepared;
            return KSCJob_DoNothing;
        }
        job->State = KSCJob_Due;
        return run(job, c, r, fn, arg);
    }
    // A missed cycle is not caught up: the due test, both prepare calls and KSCJob_SetDone go on
    // returning ErrTime as the cycles advance, until KSCJob_Setup starts the job anew.
    if (job->NextCycle < c)
        return KSCJob_ErrTime;
    // A kind-2 job can be marked done ahead of time, so it may be in state due while its cycle is
    // still to come; it then waits here.
    if (job->State != KSCJob_Due || c < job->NextCycle)
        return KSCJob_DoNothing;
    return run(job, c, r, fn, arg);
}

int DoJob(tKSCJob* job, uint32_t c, int r, tKSCJobFunc fn, void* arg, const char* caller)
{
    int rv = KSCJob_DoJobQuiet(job, c, r, fn, arg);
    switch (rv) {
    case KSCJob_ErrInvalid:
    case KSCJob_ErrTime: {
        const char* name = job ? job->Name.c_str() : "";
        if (caller)
            LogErrF(EC_Sim, "%s: Error on DoJob for Job '%s'! rv=%s", caller, name, KSCJob_ResultName(rv));
        else
            LogErrF(EC_Sim, "KSCJob: Error on DoJob for Job '%s'! rv=%s", name, KSCJob_ResultName(rv));
        return KSCJob_Error;
    }
    case KSCJob_DoNothing: return KSCJob_OK;
    case KSCJob_DoSomething: return KSCJob_Success;
    default: return rv;
    }
}

// May be called before or after the due test of the cycle, since both move an armed job to
// prepared. While d stays below 1, each further call in that cycle runs the callback again.
int KSCJob_Prep(tKSCJob* job, uint32_t c, int d, tKSCJobFunc fn, void* arg)
{
    if (!job || job->Kind != KSCJob_KindPrep)
        return KSCJob_ErrInvalid;
    if (job->State == KSCJob_Armed && c == job->NextCycle) {
        job->State = KSCJob_Prepared;
    } else if (job->State == KSCJob_Due) {
        return job->NextCycle < c ? KSCJob_ErrTime : KSCJob_DoNothing;
    } else if (job->NextCycle < c) {
        return KSCJob_ErrTime;
    } else if (job->State != KSCJob_Prepared) {
        return KSCJob_DoNothing;
    }
    if (fn)
        fn(job, arg, d);
    if (d < 1)
        return KSCJob_DoSomething;
    // The callback may already have called KSCJob_PrepSetDone; its DoneCycle is then kept.
    if (c <= job->NextCycle && job->State != KSCJob_Due) {
        job->State = KSCJob_Due;
        job->DoneCycle = c;
    }
    return KSCJob_DoSomething;
}

// Accepted for an armed job too, ahead of its cycle: with NextCycle 20, a call at 18 stores
// DoneCycle 18 and the job runs at 20. A second call before that run returns Error.
int KSCJob_PrepSetDone(tKSCJob* job, uint32_t c)
{
    if (!job || job->Kind != KSCJob_KindPrep)
        return KSCJob_ErrInvalid;
    if (job->NextCycle < c)
        return KSCJob_ErrTime;
    if (job->State == KSCJob_Due)
        return KSCJob_Error;
    job->State = KSCJob_Due;
    job->DoneCycle = c;
    return KSCJob_Success;
}

// Records a run without calling a function. A due job is armed again, an armed one only gets its
// LastCycle, and a prepared one is refused because its data is still awaited.
int KSCJob_SetDone(tKSCJob* job, uint32_t c)
{
    if (!isSetUp(job))
        return KSCJob_ErrInvalid;
    if (job->NextCycle < c)
        return KSCJob_ErrTime;
    if (job->State == KSCJob_Prepared)
        return KSCJob_Error;
    job->LastCycle = c;
    if (job->State == KSCJob_Due)
        rearm(job, c);
    return KSCJob_Success;
}

int KSCJob_GetNextCycle(const tKSCJob* job)
{
    return isSetUp(job) ? (int)job->NextCycle : KSCJob_ErrInvalid;
}

int KSCJob_GetCycle(const tKSCJob* job)
{
    return isSetUp(job) ? (int)job->Period : KSCJob_ErrInvalid;
}

int KSCJob_GetLastCycle(const tKSCJob* job)
{
    return isSetUp(job) ? (int)job->LastCycle : KSCJob_ErrInvalid;
}

int KSCJob_GetDoneCycle(const tKSCJob* job)
{
    // DoneCycle is only written for kind 2, so a plain job is refused here.
    return job && job->Kind == KSCJob_KindPrep ? (int)job->DoneCycle : KSCJob_ErrInvalid;
}

const char* KSCJob_GetName(const tKSCJob* job)
{
    // The text belongs to the job: use it no longer than until the job is deleted or set up again.
    return job ? job->Name.c_str() : nullptr;
}

const char* KSCJob_ResultName(int rv)
{
    switch (rv) {
    case KSCJob_ErrTime: return "ErrTime";
    case KSCJob_ErrInvalid: return "ErrInvalid";
    case KSCJob_Error: return "Error";
    case KSCJob_OK: return "OK";
    case KSCJob_Success: return "Success";
    case KSCJob_DoNothing: return "DoNothing";
    case KSCJob_DoSomething: return "DoSomething";
    default: return "Unknown";
    }
}

void KSCJob_Trace(const tKSCJob*, uint32_t, const char*)
{
    /* a place for a debugger's break point; SimNet calls it at points of interest */
}

/*
 * Named cyclic jobs: a job is due every `period` cycles from an offset cycle on; the caller asks
 * it cycle by cycle whether it is due. A kind-2 job has a prepare and a done step between being
 * due and running, so that it can wait for data another step delivers (SimNet's "Sim_In").
 *
 * Used by one thread at a time (SimNet: the main thread); no locks. Cycles are unsigned 32-bit.
 */
#ifndef KS_COSIM_SIMNET_KSCJOB_H
#define KS_COSIM_SIMNET_KSCJOB_H

#include <cstdint>
#include <string>

enum {
    KSCJob_ErrTime = -3,      /* the due cycle passed without the job being run */
    KSCJob_ErrInvalid = -2,   /* not set up, or the wrong kind */
    KSCJob_Error = -1,
    KSCJob_OK = 0,            /* DoJob: nothing to do */
    KSCJob_Success = 1,
    KSCJob_DoNothing = 2,     /* not due in this cycle */
    KSCJob_DoSomething = 3    /* due in this cycle */
};

enum { KSCJob_KindNone = 0, KSCJob_KindPlain = 1, KSCJob_KindPrep = 2 };
enum { KSCJob_Off = 0, KSCJob_Armed = 1, KSCJob_Prepared = 2, KSCJob_Due = 3 };

struct tKSCJob {
    std::string Name;
    int      Kind = KSCJob_KindNone;
    int      State = KSCJob_Off;
    uint32_t NextCycle = 0;
    uint32_t PrevCycle = 0;
    uint32_t Period = 0;
    uint32_t DoneCycle = 0;   /* kind 2: the cycle it was marked done in */
    uint32_t LastCycle = 0;   /* the cycle of the last run */
};

/* Called when the job runs, with the re-arm (due test) or done (prepare step) flag. */
typedef void (*tKSCJobFunc)(tKSCJob* job, void* arg, int flag);

tKSCJob*    KSCJob_New(const char* name);          /* NULL for a NULL name */
void        KSCJob_Delete(tKSCJob* job);           /* NULL is ignored */
int         KSCJob_Setup(tKSCJob* job, uint32_t offset, uint32_t period, int kind);
int         KSCJob_DoJobQuiet(tKSCJob* job, uint32_t cycle, int rearm, tKSCJobFunc fn, void* arg);
/* The due test with messages: -1 (after logging -2 or -3), 0 not due, 1 ran. */
int         DoJob(tKSCJob* job, uint32_t cycle, int rearm, tKSCJobFunc fn, void* arg, const char* caller);
int         KSCJob_Prep(tKSCJob* job, uint32_t cycle, int done, tKSCJobFunc fn, void* arg);
int         KSCJob_PrepSetDone(tKSCJob* job, uint32_t cycle);
int         KSCJob_SetDone(tKSCJob* job, uint32_t cycle);
int         KSCJob_GetNextCycle(const tKSCJob* job);
int         KSCJob_GetCycle(const tKSCJob* job);   /* the period */
int         KSCJob_GetLastCycle(const tKSCJob* job);
int         KSCJob_GetDoneCycle(const tKSCJob* job);
const char* KSCJob_GetName(const tKSCJob* job);
const char* KSCJob_ResultName(int rv);
void        KSCJob_Trace(const tKSCJob* job, uint32_t cycle, const char* text);

#endif

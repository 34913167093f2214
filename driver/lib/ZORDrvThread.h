/*
 * The job layer: the long jobs of the course and speed-profile generation and of the learning
 * run through a start (ZORDrv_Th_Create_<job>), a thread function (ZORDrv_Th_Fcn_<job>) and a
 * release (ZORDrv_Th_Detach_<job>) that installs the results from their pending slots. In thread
 * mode 0 (what ZORDrv_IOInit leaves) the start runs the work at once and the job is finished
 * (state 2) when the start returns; otherwise the work runs in a thread made through the
 * primitives installed by ZORDrv_ThreadInit.
 *
 * State word per job: 0 idle -> 1 running (start, threads only) -> 2 finished (work done) -> 0
 * (release). Callers start only idle jobs and release only finished ones.
 *
 * Threads: the start and the release run in the thread that calls ZORDrv_Eval; only the work
 * and the state word 2 are written by a worker thread, the 2 with release order (a caller polling
 * the word from another thread reads it with acquire order). The GenSDC job builds on its own
 * copy of the course, which its release swaps in. No locks.
 */
#ifndef KS_DRIVER_LIB_ZORDRVTHREAD_H
#define KS_DRIVER_LIB_ZORDRVTHREAD_H

struct tZORDrvInst;

typedef int (*tZORDrvJobFunc)(tZORDrvInst* inst);
struct tZORDrvThreadFuncs {
    int (*Create)(int* tid, int hint, tZORDrvJobFunc func, tZORDrvInst* inst);
    int (*Detach)(int* tid);
    int (*Delete)(int* tid);
};

extern int ZORDrv_Thread_Multi;
extern tZORDrvThreadFuncs ZORDrv_thread;
extern int ZORDrv_Thread_Policy;
extern int ZORDrv_Thread_Prio;

int ZORDrv_ThreadInit(tZORDrvInst* inst, int (*create)(int*, int, tZORDrvJobFunc, tZORDrvInst*),
                      int (*detach)(int*), int (*del)(int*));
void DrvTh_Init(tZORDrvInst* inst);
void ZORDrv_Th_Delete(tZORDrvInst* inst);

#define ZORDRV_JOB_DECL(J)                          \
    void ZORDrv_Th_Create_##J(tZORDrvInst* inst);   \
    int  ZORDrv_Th_Fcn_##J(tZORDrvInst* inst);      \
    void ZORDrv_Th_Detach_##J(tZORDrvInst* inst);
ZORDRV_JOB_DECL(AnaFGenSpSDV)
ZORDRV_JOB_DECL(LearnPowerMap)
ZORDRV_JOB_DECL(LearnAero)
ZORDRV_JOB_DECL(GenSDC)
ZORDRV_JOB_DECL(GenSDV)
ZORDRV_JOB_DECL(GENSDC_Curve)
ZORDRV_JOB_DECL(GENSDC_Straight)
ZORDRV_JOB_DECL(SDVDriveNewLap)
#undef ZORDRV_JOB_DECL

#endif

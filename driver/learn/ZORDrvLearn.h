/*
 * The learning block of the driver instance: the learn phase machine's state, the learning task
 * whose speed the profile lookups return during a learning run, and the values the controllers
 * read of the learning. The learning procedures, which fill and advance it, complete the block;
 * until then it holds what the speed profile and the controllers already need.
 *
 * Threads: written in the thread that steps the driver; the AnaFGenSpSDV job writes only
 * Task.SpSDVNew, which its release (in the stepping thread) moves into Task.SpSDV. The task
 * lookups write SubPhase and Task.vAtVehicle in whichever thread calls them (the profile fit
 * during a learning run evaluates the task too).
 */
#ifndef KS_DRIVER_LEARN_ZORDRVLEARN_H
#define KS_DRIVER_LEARN_ZORDRVLEARN_H

#include <cstdint>

struct tZORDrvSpline;

/* Learn phases; the values are written to result files and compared by the host. */
enum : int32_t {
    ZORDrv_LPhase_Inactive = 0,
    ZORDrv_LPhase_Idle = 1,
    ZORDrv_LPhase_Idle_Stand = 10,
    ZORDrv_LPhase_Idle_Drive = 20,
    ZORDrv_LPhase_IdleFin = 30,
    ZORDrv_LPhase_Idle_Stand_gpfp = 35,
    ZORDrv_LPhase_Idle_Prep_bpfp = 40,
    ZORDrv_LPhase_Idle_Check_bpfp = 45,
    ZORDrv_LPhase_VMAX_Init = 90,
    ZORDrv_LPhase_VMAX = 100,
    ZORDrv_LPhase_VMAX_RT = 110,
    ZORDrv_LPhase_VMAX_CG = 120,
    ZORDrv_LPhase_VMAX_Brake = 130,
    ZORDrv_LPhase_VMAX_BrakeFin = 140,
    ZORDrv_LPhase_G2nEng05 = 200,
    ZORDrv_LPhase_G2nEng05_GPSp01 = 210,
    ZORDrv_LPhase_G2nEng05_GPS0 = 220,
    ZORDrv_LPhase_G2nEng05_BPKp01 = 230,
    ZORDrv_LPhase_G2nEng05_BPKm01 = 240,
    ZORDrv_LPhase_tPreviewAcc = 300,
    ZORDrv_LPhase_tPreviewBra = 310,
    ZORDrv_LPhase_OLS_VConst_Init = 400,
    ZORDrv_LPhase_OLS_VConst = 410,
    ZORDrv_LPhase_OLS_VMax = 420,
    ZORDrv_LPhase_tyawpro_Init = 500,
    ZORDrv_LPhase_tyawpro_VConst = 510,
    ZORDrv_LPhase_tyawpro = 520,
    ZORDrv_LPhase_tdynCheck = 560,
    ZORDrv_LPhase_CLS = 600,
    ZORDrv_LPhase_FIN = 999,
};

/* The task a learning run drives: its speed over the course coordinate s (m). */
struct tZORDrvLearnTask {
    int32_t Kind;           /* 1 periodic cosine, 2 constant, 3 cosine step, 4 task spline */
    double  dv;             /* m/s, speed change of the step */
    double  vStart;         /* m/s */
    double  s0;             /* m, start of the task */
    double  Len;            /* m, length of one cosine part */
    double  s1, s2;         /* m, begin and end of the step */
    double  sEnd;           /* m, end of the task */
    double  vAtVehicle;     /* m/s, task speed at the vehicle */
    double  sCheck, sDevStop;   /* m, window of the preview-time adaptation */
    tZORDrvSpline* SpSDV;      /* kind 4 spline the lookups read (owned) */
    tZORDrvSpline* SpSDVNew;   /* built by ZORDrv_AnaFGenSpSDV, taken over by its job's release */
};

struct tZORDrvLearn {
    int32_t Phase;          /* ZORDrv_LPhase_*; 1 at the start of a learning run */
    int32_t SubPhase;       /* 0 task set up, 1 task end reached, 2 critical branch, 3..5 OLS steps */
    int32_t KritFlag;       /* 0 normal, 1 stabilising, 2 restarting */
    double  tPhase;         /* s, start of the current phase or ramp */
    double  tMark, tMark2, tOLS;   /* s */
    double  GasSaved, GasStep, BrakeSaved, ClutchKrit;   /* pedal fractions 0..1 */
    int32_t LearnGear;
    int32_t nGears;
    int32_t AccLearnMode;   /* characteristic of the next LearnAero pass: 1 accel, 2 brake, 3 lateral */
    int32_t AdaptEvent;     /* a gain adaptation of the controllers is due */
    int32_t AdaptCountAcc, AdaptCountBra;
    double  DevVelAccMax, DevVelAccMaxLast;   /* m/s, speed deviations of the preview runs */
    double  DevVelBraMax, DevVelBraMaxLast;
    tZORDrvLearnTask Task;
};

#endif

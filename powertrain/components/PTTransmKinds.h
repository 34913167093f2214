/*
 * The clutch kinds (Dummy, Open, Closed, Manual, DVA, Converter), the gearbox kinds (Dummy,
 * NoGearBox, Manual, DVA, Automatic, Auto_Conv, Auto_AMT), the automatic transmission control
 * units (Automatic, Auto_Conv, Auto_AMT, Auto_Conv_AMT), the building blocks every stepped gearbox kind is made of (ratio table with the
 * timed ratio change, gear efficiencies or torque losses, park lock) and the motor gearboxes.
 *
 * A ratio change never interrupts the torque: it flows at the momentary ratio while the ratio
 * ramps, and the gear number switches only when the ramp ends. Interrupting the torque is the
 * clutch's task.
 *
 * Threads: the registrations run once in the main thread at program start; the News, the
 * DeclQuants and PTGearBoxM_New in the test-run start thread, the Deletes in the end thread
 * (they write the instances, powerTrain.GearBoxM and PowerTrain.GearBoxMIF); the Calcs and the
 * step helpers in the main thread, which alone writes the instances during the cycle. No locks.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_PTTRANSMKINDS_H
#define KS_POWERTRAIN_COMPONENTS_PTTRANSMKINDS_H

#include "numerics/NumUtil.h"
#include "powertrain/PowerTrain.h"

#include <cstdint>
#include <cstdio>

struct LinMap;
struct LinMap2D;

/* ---------------- Registrations ---------------- */

void PTClutch_Dummy_Register(void);
void PTClutch_Open_Register(void);
void PTClutch_Closed_Register(void);
void PTClutch_Manual_Register(void);
void PTClutch_DVA_Register(void);
void PTGearBox_Dummy_Register(void);
void PTGearBox_NoGearBox_Register(void);
void PTGearBox_Manual_Register(void);
void PTGearBox_DVA_Register(void);
void PTClutch_Converter_Register(void);
void PTGearBox_Automatic_Register(void);
void PTGearBox_Auto_Conv_Register(void);
void PTGearBox_Auto_AMT_Register(void);
void PTTransmCU_Automatic_Register(void);
void PTTransmCU_Auto_Conv_Register(void);
void PTTransmCU_Auto_AMT_Register(void);
void PTTransmCU_Auto_Conv_AMT_Register(void);
void PTClutch_DMF_Register(void);
void PTGearBox_CVT_Register(void);
void PTGearBox_DCT_Register(void);
void PTTransmCU_CVT_Register(void);
void PTTransmCU_DCT_Register(void);

/* ---------------- Dual-clutch transmission control unit ---------------- */

/* The unit's quantities on inst, or with spare 1 on the cleared static spare record. */
void PTTransmCU_DCT_DefQuants(void* inst, int spare);
/* One step of a handover from the outgoing clutch block to the incoming one (torque first, or
 * speed first), their integrators xIn and xOut moved. */
void PTTransmCU_DCT_ShiftType1(void* inClutch, void* outClutch, double* xIn, double* xOut, void* inst,
                               tPTTransmCUIF* IF, double dt);
void PTTransmCU_DCT_ShiftType2(void* inClutch, void* outClutch, double* xIn, double* xOut, void* inst,
                               tPTTransmCUIF* IF, double dt);

/* ---------------- Friction clutch ---------------- */

/* The instance of the Manual clutch, the friction element a dual-mass flywheel reuses: the
 * pedal travel between the two positions opens it; stuck it is a torsion spring, slipping a
 * speed-dependent friction; either way it transmits at most Trq_max. */
struct tPTClutchFriction {
    int32_t    CurveKind;        /* 1: the stick stiffness is the curve Curve */
    double     PedalPos;         /* 0..1, travel between ConnectPos and DisconnectPos */
    double     ConnectPos;       /* pedal at and below which the clutch is engaged */
    double     DisconnectPos;    /* pedal at and above which it is released */
    double     InvRange;         /* 1 / (DisconnectPos - ConnectPos) */
    double     lambda;           /* opening degree 0 closed .. 1 open */
    double     I_in, I_out;      /* kgm2 */
    double     drotv;            /* rad/s, slip speed rotv_in - rotv_out */
    tSmoothSat Fric;             /* slip friction: slope Nm/(rad/s), limit Trq_max Nm */
    double     Trq_In2Out;       /* Nm, transmitted */
    uint8_t    Stick;            /* 1 stuck, 0 slipping */
    double     c;                /* Nm/rad, linear stick stiffness */
    LinMap*    Curve;            /* rad -> Nm, owned */
    double     rot_in0, rot_out0;   /* rad, reference angles of the stuck spring */
    double     drot_Stick;       /* rad, filtered torsion angle (display only) */
};

/* One step of the friction element between IF's input and output sides (dt s). */
void PTClutch_FrictionCalc(tPTClutchFriction* m, tPTClutchIF* IF, double dt);
/* The keys of the friction element below prefix ("PowerTrain.Clutch."), in their order. -1 when
 * the stiffness curve fails (reported); the other problems only count as errors. */
int PTClutch_FrictionRead(tInfo* inf, tPTClutchFriction* m, const char* prefix);
/* The transmitted torque of one step for pedal pos between an input side (rot_in, rotv_in) and
 * an output side, with the stick state and its references updated; *phiShown the torsion angle
 * while stuck (limited when the limit moved the reference), 0 while slipping. Integrates nothing. */
double PTClutch_FrictionTrq(tPTClutchFriction* m, double pos, double rot_in, double rotv_in, double rot_out,
                            double rotv_out, double* phiShown);
/* The model-check lines of a clutch kind with its two inertias: 0, -1 without output. */
int PTClutch_ModelCheckInertias(const char* kind, double I_in, double I_out);

/* ---------------- Gearbox building blocks ---------------- */

/* Ratio table of a stepped gearbox with its gear selection and timed ratio change. */
struct tPTGearBoxGears {
    int32_t Mode;                /* 0 general, 1 only forward gears (>= 2), 2 one forward gear */
    int32_t nFGears;             /* 0..42 */
    double  iFwd[PT_NGEARS];     /* ratio of forward gear g at g; iFwd[0] = 0 */
    int32_t nBGears;             /* 0..42 */
    double  iBwd[PT_NGEARS];     /* ratio of gear -g at g (negative); iBwd[0] = 0 */
    int32_t GearNo;              /* selected gear */
    double  iGear;               /* ratio of the selected gear */
    double  i;                   /* current ratio */
    int32_t SwitchNGears;        /* gear steps of the running change, 0 none */
    double  didt;                /* 1/s, ratio rate of the running change */
    double  tSwitch;             /* s, duration of a ratio change */
};

/* Gear efficiencies or torque losses. */
enum { PTGB_LossNone = 0, PTGB_LossConstant, PTGB_LossEtaLinear2D, PTGB_LossLinear2D };
struct tPTGearBoxEff {
    int32_t   LossKind;
    double    Vel2ZeroSpeed;                 /* rad/s, below it a torque loss fades out */
    double    EtaFwd[PT_NGEARS], EtaBwd[PT_NGEARS];
    LinMap2D* EtaFwdMap[PT_NGEARS];          /* over input torque (Nm), input speed (rad/s) */
    LinMap2D* EtaBwdMap[PT_NGEARS];
    LinMap2D* TrqLossFwdMap[PT_NGEARS];      /* Nm, same axes */
    LinMap2D* TrqLossBwdMap[PT_NGEARS];
};

struct tPTGearBoxParkLock {
    int32_t Active;              /* the request value the anchor belongs to, 0 released */
    double  c;                   /* Nm/rad */
    double  d;                   /* Nm s/rad */
    double  rot0;                /* rad, output angle at engagement */
};

/* Keys are prefix + name, the prefix ending in a dot ("PowerTrain.GearBox."); name begins the
 * messages. The News return NULL after their messages. */
tPTGearBoxGears* PTGearBox_GearsNew(tInfo* inf, const char* prefix, const char* name);
void PTGearBox_GearsDelete(tPTGearBoxGears* g);
void PTGearBox_GearsDeclQuants(tPTGearBoxGears* g, const char* prefix);
/* Gear x at once, no change running afterwards; neutralOnPark: x = -9 is neutral. */
void PTGearBox_GearsSet(tPTGearBoxGears* g, int neutralOnPark, int x);
/* Follows IF's GearNoTrg with a timed ratio change; writes IF's GearNo and i (+ i_Ext). */
void PTGearBox_GearsSwitch(tPTGearBoxGears* g, tPTGearBoxIF* IF, double dt);

/* One step of a stepped gearbox between its input shaft and its output (the Manual kind's
 * step): I_in, I_out kgm2 of the gearbox itself. */
void PTGearBox_SteppedCalc(tPTGearBoxGears* g, const tPTGearBoxEff* e, double I_in, double I_out,
                           tPTGearBoxIF* IF, double dt);

/* A stepped gearbox's own parts: the Manual kind's instance. */
struct tPTGearBoxStepped {
    double           I_in, I_out;   /* kgm2 */
    tPTGearBoxEff*   Loss;          /* owned */
    tPTGearBoxGears* Gears;         /* owned */
};
/* The Manual kind's Calc: PTGearBox_SteppedCalc of the instance's parts, in the slot itself
 * rather than through a forwarding call. */
int PTGearBox_SteppedKindCalc(void* inst, tPTGearBoxIF* IF, double dt);
/* The Manual kind's repeat test (PT_SLOT_REPEATS). */
int PTGearBox_SteppedKindRepeats(void* inst, tPTGearBoxIF* trial, double dt);

/* The model-check lines of the ratio table (forward, then backward gears). */
void PTGearBox_ModelCheckRatios(FILE* f, const tPTGearBoxGears* g);

tPTGearBoxEff* PTGearBox_EffNew(tInfo* inf, int nFGears, int nBGears, const char* prefix, const char* name);
void PTGearBox_EffDelete(tPTGearBoxEff* e);
/* The output torque of gear g (negative: backward) at ratio i for input torque T at input speed
 * w; *etaOrLoss the efficiency used or the torque loss (untouched for "none"). */
void PTGearBox_EffApply(const tPTGearBoxEff* e, int g, double i, double T, double w, double* Trq_out,
                        double* etaOrLoss);

tPTGearBoxParkLock* PTGearBox_ParkLockNew(tInfo* inf, const char* prefix, const char* name);
void   PTGearBox_ParkLockDelete(tPTGearBoxParkLock* pl);
/* Nm at the output: the spring and damper anchored where the request began, 0 released. */
double PTGearBox_ParkLockCalc(tPTGearBoxParkLock* pl, const tPTGearBoxIF* IF);

/* ---------------- Motor gearboxes ---------------- */

/* Gearbox idx (0..7) behind motor idx: keys "PowerTrain.GearBoxM" (idx 0) or
 * "PowerTrain.GearBoxM<idx>", quantities "PT.GearBoxM." or "PT.GearBoxM<idx>.". 0 or -1. */
int  PTGearBoxM_New(tInfo* inf, int idx);
/* One sub-step: motor idx drives drive source ds of the drive line through gearbox idx. */
int  PTGearBoxM_Calc(double dt, int idx, int ds);
void PTGearBoxM_Delete(int idx);

#endif

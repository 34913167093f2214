/*
 * The generic drive lines of the class PTDriveLine (Dummy, GenFront, GenRear alias Gen4x2,
 * Gen4WD alias Gen4x4) and their toolkit: axle and centre differentials with their couplings
 * (class PTGenCoupling: Visco, Locked, DVA_Locked, TrqSensing, TrqVec), the hang-on coupling,
 * flexible half and drive shafts, wheel loss torques, the wheel torque balance with a holding
 * brake, the wheel integration and the stability search of the sub-step count.
 *
 * One record, MyDLGeneric, holds the state of the one generic drive line that exists at a time:
 * every generic New clears it and returns its address as the instance.
 *
 * Threads: New, DeclQuants and Delete (readers, coupling creation, stability search) run in the
 * test-run start and end threads and write MyDLGeneric, the coupling records and MyPTGeneric's
 * watched-state lists; Calc and the step helpers run in the main thread inside the powertrain's
 * sub-steps, which alone write MyDLGeneric then and allocate nothing. No locks.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_DRIVELINEGEN_H
#define KS_POWERTRAIN_COMPONENTS_DRIVELINEGEN_H

#include "base/Model.h"
#include "powertrain/PowerTrain.h"

#include <cstdint>
#include <cstdio>

struct tInfo;

/* Coupling positions (also the order of their parameter-file ids). */
enum {
    DLGenCplPos_FDiff = 1,
    DLGenCplPos_RDiff = 2,
    DLGenCplPos_CDiff = 3,
    DLGenCplPos_RDiff2 = 4,
    DLGenCplPos_FDiff2 = 5,
    DLGenCplPos_HangOn = 6,
    DLGenCplPos_CDiffF = 7,
    DLGenCplPos_CDiffR = 8
};
/* Coupling types. */
enum { CplType_Unknown = 0, CplType_NotLockable = 1, CplType_Lockable = 2, CplType_FullyActive = 3 };

struct tDLGenCplSlot;

/* What a coupling kind's Calc works on. */
struct tPTGenCouplingIF {
    tDLGenCplSlot* Slot;     /* back to the slot that owns it */
    double Trq_Ext2Cage;     /* Nm, in: the differential's total input torque times its ratio */
    double drotv_A2B;        /* rad/s, in: mount factor times the speed difference of the sides */
    double Trq_A2B;          /* Nm, out: coupling torque from A to B */
};

/* The coupling of one differential or of the hang-on coupling. */
struct tDLGenCplSlot {
    int32_t          CplPos;
    int32_t          CplType;
    tPTGenCouplingIF IF;
    tModelClassDescr Descr;  /* copy of the kind's descriptor; all slots NULL when none */
    void*            Inst;   /* NULL: no coupling (torque 0) */
};

typedef void* (*tPTGenCouplingNewFunc)(tInfo* inf, tDLGenCplSlot* slot, const char* key, const char* prefix);
typedef int   (*tPTGenCouplingCalcFunc)(void* inst, tPTGenCouplingIF* IF, double dt);

struct tDLGenDiff {
    double  i, i2;           /* ratio input to output and its square */
    int32_t Symmetric;       /* centre with TrqVec and a front ratio other than 0.5: split 50:50 */
    int32_t GearSet;         /* the centre gear was set once */
    int32_t Mount;           /* centre coupling mounting: 0 front2rear, 1 in2front, 2 in2rear */
    int32_t GearNo;          /* centre: selected gear, 1-based (DVA VC) */
    int32_t nGears;          /* centre: 0..4 */
    double  i_in2cent[4];
    double  Eta[4];
    double  TrqRatio_front;  /* share of the centre output going to the front */
    double  i_front, i_rear, i_front_rear;
    double  I_Cage, I_in, I_in_tot;   /* kgm2; I_in_tot = I_in + I_Cage / i2 */
    double  I_out_L, I_out_R;         /* kgm2 (centre: front and rear output) */
    tDLGenCplSlot Cpl;
    double  k;               /* Nm s/rad, gain of the stuck coupling */
    double  MountFac;
    signed char Stick;       /* a lockable coupling is stuck */
    double  Trq_Input, Trq_in_ext, Trq_in_tot, Trq_in_tot_last;   /* Nm */
    double  Trq_Cpl2B;       /* Nm, between the two outputs */
    double  rot_in, rotv_in; /* rad, rad/s */
    double  drotvAB, drotvAB_last;    /* rad/s */
    double  EtaAct;
    double  PwrI, PwrO;      /* W */
};

struct tDLGenShaft {
    double I;                /* kgm2 */
    double c;                /* Nm/rad */
    double d;                /* Nm s/rad */
    double dq, dqp;          /* rad, rad/s: twist and its rate */
    double Trq_c, Trq_d, Trq_sd;      /* Nm */
    double qpp, qp, q;       /* the shaft's own end: rad/s2, rad/s, rad */
};

struct tDLGenAxle {
    int32_t     HalfShaftFlex;
    int32_t     HasDiff;
    tDLGenDiff  D;
    tDLGenShaft HL, HR;
    double      J_w_rigid;   /* kgm2, the rigid step's outputs and wheels (dlgen::rigidInertia) */
};

struct tDLGenHangOn {
    signed char Stick;
    signed char Open;
    double rotv_open;        /* rad/s */
    double i, i2;
    double I_in, I_out;      /* kgm2 */
    tDLGenCplSlot Cpl;
    double k;                /* Nm s/rad */
    double drotv_Diff2o, drotv_Diff2o_last;   /* rad/s */
    double Trq_Cpl2B;        /* Nm */
    double Work;             /* the kinds' working value */
    double rotv;             /* rad/s */
    double PwrI, PwrO;       /* W */
};

struct tDLGenTrqLoss {
    int32_t Active;
    double  OmegaLim;        /* rad/s */
    double  Coeff_A;         /* Nm */
    double  Coeff_B;         /* Nm s/rad */
    double  Coeff_C;         /* Nm s2/rad2 */
    double  Trq;             /* Nm, result */
};

struct tDLGenWheel {
    double Iyy;              /* kgm2 */
    double Iyy_eff;          /* kgm2, used in the step */
    double rota;             /* rad/s2 */
    /* formed with Iyy_eff, held likewise through a cycle's sub-steps */
    double Iyy_hold;         /* kgm2, Iyy_eff + 0.001: the holding brake's inertia */
    double Trq_free;         /* Nm, the wheel's torque sum without a holding brake */
};

struct tDLGeneric {
    int32_t nWheels, FlexShaft, TrqExt2DiffOn, TrqExt2WheelOn;
    int32_t SetupFlag;       /* the stability search runs the kind's Calc */
    int32_t Holding;         /* the holding brake acts: a wheel brakes outside the end idle
                              * states (wheel inputs and state hold through a cycle's sub-steps) */
    int32_t AccelInState;    /* the simulation state lets the drive line accelerate
                              * (dlgen::accelAllowed(0)); set with Holding, held likewise */
    int32_t RigidRear;       /* GenRear set up for four wheels without extra sources, flexible
                              * shafts or a coupling in its differential: its Calc takes the
                              * folded step */
    double  Trq_Supp_Front;  /* Nm, about y of body frame 1 */
    double  Trq_Supp_Rear;   /* Nm, about y of body frame 1B */
    double  Trq_Supp_Eng[2]; /* Nm, about x and y of the engine frame */
    tDLGenAxle   FDiff, FDiff2, RDiff, RDiff2;
    tDLGenShaft  FShaft, RShaft;      /* front and rear drive shafts */
    tDLGenDiff   CDiff, CDiffF, CDiffR;
    tDLGenHangOn HangOn;
    tDLGenTrqLoss WFL, WFR, WRL, WRR;
    tDLGenWheel  Wheel[PT_NWHEELS];
};
extern tDLGeneric MyDLGeneric;

/* What a kind fills before and reads after one axle step. */
struct tDLGenAxleIO {
    double Trq_in, I_in;
    double Trq_L, Trq_R, I_L, I_R;           /* axles without differential */
    double TrqWhl_L, TrqWhl_R;
    double Iyy_L, Iyy_R, rot_L, rotv_L, rot_R, rotv_R;
    double rot_in, rotv_in;
    double q_L, qp_L, q_R, qp_R;
    double TrqShaft_L, TrqShaft_R;
    double rota_L, rota_R;
    double Trq_React;
    double PwrLoss, PwrShaft, PwrInert, PwrSpring;
};

/* ---------------- Set-up (start and end threads); 0 or -1 ---------------- */

int  DriveLine_Gen_AxleNew(tInfo* inf, tDLGenAxle* axle, const char* prefix, int position, int flexHalfShafts,
                           int hasDiff);
int  DriveLine_Gen_DiffNew(tInfo* inf, tDLGenDiff* diff, int position, const char* prefix);
/* The coupling below prefix ("PowerTrain.DL.FDiff.Cpl"); kindName (may be NULL, at least 64
 * bytes) gets the kind's name, "" for none. 0 also when none is configured. */
int  DriveLine_Gen_CplNew(tInfo* inf, const char* prefix, tDLGenCplSlot* slot, int position, char* kindName);
int  DriveLine_Gen_HangOnNew(tInfo* inf, tDLGenHangOn* h, int position, const char* prefix);
void DriveLine_Gen_ShaftNew(tInfo* inf, tDLGenShaft* shaft, const char* prefix);
void DriveLine_Gen_TrqLossNew(tInfo* inf, tDLGenTrqLoss* loss, const char* prefix);
void DriveLine_Gen_DiffDeclQuants(const char* prefix, tDLGenDiff* diff, int position);
void DriveLine_Gen_HangOnDeclQuants(const char* prefix, tDLGenHangOn* h);
void DriveLine_Gen_WheelDeclQuants(tDLGeneric* dl);
/* Watches one state (angle, speed, acceleration) in g's lists (30 at most): 0, -1 when full. */
int  DynOSRate_AddState(tPTGeneric* g, double* q, double* qp, double* qpp);
/* The stability search of the sub-step count with the kind's own Calc. */
int  DriveLine_Gen_FindOSRate(tInfo* inf, tDLGeneric* dl, tDynOSRate* osr, tPTDriveLineCalcFunc calc);
void DriveLine_Gen_Delete(void* dl);
/* "<prefix>.CplType" into slot->CplType (the coupling proxy). */
int  DriveLine_Gen_ReadCplType(tInfo* inf, tDLGenCplSlot* slot, const char* kindName, const char* prefix);

/* The numbers of a table key (any number a line) into buf (cap values): how many the key holds,
 * also beyond cap; -1 when it is missing. */
int  DriveLine_Gen_ReadValues(tInfo* inf, const char* key, double* buf, int cap);

/* ---------------- Step helpers (main thread, no allocation) ---------------- */

void   DriveLine_Gen_WheelTorques(tPTDriveLineIF* dlIF, tDLGeneric* dl, double* wheelTrq, double dt);
void   DriveLine_Gen_TrqLossCalc(tDLGenTrqLoss* loss, double rotv);
void   DriveLine_Gen_CDiffSetGear(tDLGenDiff* diff);
void   DriveLine_Gen_CDiffSplit(tDLGenDiff* diff, double Trq_in, double I_in, double drotvAB, double* TrqFront,
                                double* TrqRear, double* I_Front, double* I_Rear);
void   DriveLine_Gen_CDiffCplCalc(tDLGenDiff* diff, double dt);
void   DriveLine_Gen_CDiffStick(tDLGenDiff* diff, double TrqLock);
void   DriveLine_Gen_HangOnStick(tDLGenHangOn* h, double TrqLock);
double DriveLine_Gen_EtaFac(const tDLGenDiff* diff);
void   DriveLine_Gen_AxleCalc(tDLGenAxle* axle, tDLGenAxleIO* io, tPTDriveLineIF* dlIF, tDLGenWheel* wheels,
                              int leftWheel, const double* wheelTrq, int integrate, double dt);
double DriveLine_Gen_ShaftCalc(tDLGenShaft* shaft, int integrate, double dt, double Trq_in, double I_in,
                               double rot_far, double rotv_far);
void   DriveLine_Gen_WheelIntegrate(tDLGeneric* dl, tPTDriveLineIF* dlIF, double dt);
void   DriveLine_Gen_SuppTrqOut(tDLGeneric* dl, tPTDriveLineIF* dlIF);

/* ---------------- Kinds ---------------- */

void PTDriveLine_Dummy_Register(void);
void PTDriveLine_GenFront_Register(void);
void PTDriveLine_GenRear_Register(void);
void PTDriveLine_Gen4WD_Register(void);
void PTDriveLine_Gen2p2Front_Register(void);
void PTDriveLine_Gen2p2Rear_Register(void);
void PTDriveLine_GenAxle_Register(void);
/* The model-check report of the generic kind kindName into f. 0. */
int  DriveLine_Gen_ModelCheckWrite(FILE* f, const tDLGeneric* dl, const char* kindName);

void PTGenCoupling_Visco_Register(void);
void PTGenCoupling_Locked_Register(void);
void PTGenCoupling_DVA_Locked_Register(void);
void PTGenCoupling_TrqSensing_Register(void);
void PTGenCoupling_TrqVec_Register(void);

#endif

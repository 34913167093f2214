/*
 * Inside the automatic transmissions: the hydrodynamic converter characteristic that the clutch
 * kind "Converter" and the gearbox kind "Auto_Conv" share, and the records of the automatic
 * transmission control units (per gearbox a shift control and a clutch control, the lock-up
 * control of the converter kinds around them).
 *
 * The readers run in the test-run start thread, the steps in the main thread, which alone writes
 * the records during the cycle. The static spare record tTransmCU_Automatic (written by the end
 * thread only, through re-declarations) gives the quantities a valid address while an instance
 * is freed.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_PTTRANSMAUTOINT_H
#define KS_POWERTRAIN_COMPONENTS_PTTRANSMAUTOINT_H

#include "powertrain/PowerTrain.h"

#include <cstdint>
#include <string>

struct LinMap;

/* "not set" in the double target fields */
constexpr double PT_NOTSET_D = static_cast<double>(PT_NOTSET);

/* ---------------- Converter characteristic ---------------- */

/* Reads "k_E" (scaled by "Adjust") and "mue" below pre, both over the speed ratio 0..1. head
 * begins every message ("" or "<name>: "). Returns -1 after a message that fails the reader at
 * once (maps already made are freed); 0 otherwise, also after a message that fails it only at
 * its end (the caller compares the error count). mapFailsAtOnce: a map that cannot be built
 * fails at once. */
int PTConv_ReadChar(tInfo* inf, const std::string& pre, const std::string& head, int mapFailsAtOnce,
                    LinMap** kE, LinMap** mue);

/* Hydraulic state of one step. */
struct tPTConvHydr {
    double w_ratio;          /* speed ratio 0..1 */
    double k_E;              /* Nms^2 */
    double mue;              /* torque ratio turbine/pump */
    double Trq_p;            /* Nm, taken from the pump */
    double Trq_t;            /* Nm, given to the turbine */
};
/* Pump speed wp, turbine speed wt (rad/s). */
void PTConv_Hydraulic(const LinMap* kE, const LinMap* mue, double wp, double wt, tPTConvHydr* h);

/* ---------------- Automatic transmission control ---------------- */

enum { PTTCU_NBLOCKS = 1 + PT_NGEARBOXM };   /* main gearbox, motor gearboxes 0..7 */

enum { PTShift_Linear = 1, PTShift_Linear2D = 2 };
enum { PTRotvRef_Engine = 0, PTRotvRef_GearBoxIn, PTRotvRef_GearBoxOut };

struct tPTTransmCUShiftCtrl {
    int32_t nFGears, nBGears;
    int32_t GearRange;           /* 0 forward and backward, 1 forward only, 2 a single gear */
    int32_t GearNoTrg;           /* result of the decision, kept from step to step */
    int32_t GBIdx;               /* -1 main gearbox, 0..7 motor gearbox */
    int32_t SkipGears;           /* 0: a request is approached one gear at a time */
    int32_t ShiftAvoidMode;      /* 0 Basic, 1 DVA, 2 User */
    int32_t ShiftAvoid_active;
    double  AccLat_min;          /* m/s^2 */
    double  Speed_min;           /* m/s */
    double  AngSteer_min;        /* rad */
    tPTUserShiftAvoidFunc UserShiftAvoid;
    int32_t Kind;                /* PTShift_*, 0 none */
    int32_t RotvRef;             /* PTRotvRef_* */
    double  ShiftDelay;          /* s, least time between shifts */
    double  UpFwd[PT_NGEARS], DownFwd[PT_NGEARS];   /* rad/s by engaged gear (Linear) */
    double  UpBwd[PT_NGEARS], DownBwd[PT_NGEARS];   /* by number of the backward gear */
    LinMap* UpFwdMap[PT_NGEARS];  /* rad/s over accelerator position (Linear2D), owned */
    LinMap* DownFwdMap[PT_NGEARS];
    LinMap* UpBwdMap[PT_NGEARS];
    LinMap* DownBwdMap[PT_NGEARS];
    double  ManSpeed[2];         /* rad/s, lowest and highest input speed in manual operation */
    double  PassedTime;          /* s since the last gear change */
};

struct tPTTransmCUClCtrl {
    int32_t Phase;               /* 0 engaged or held, 1 opening, 2 changing gear, 3 closing */
    int32_t GBIdx;
    double  Pos;                 /* 0 closed .. 1 open, written to the clutch */
    double  Integ;               /* 0..1, state of the closing controller */
    double  Grad_open;           /* 1/s */
    double  Grad_open_minrotv;   /* 1/s */
    double  Grad_close;          /* 1/s */
    double  Clutch_lim_open;     /* position at which the clutch counts as open */
    double  Trq_lim_start;       /* Nm */
    double  I_Trq;               /* 1/(N m s) */
    double  rotv_lim_ctrl;       /* rad/s */
    double  I_rotv;              /* 1/rad */
    double  P_rotv;              /* s/rad */
};

struct tPTTransmCUGBCtrl {
    int32_t              Active;
    tPTTransmCUShiftCtrl SC;
    tPTTransmCUClCtrl    CC;
};

enum { PTLockUp_Linear = 0, PTLockUp_drotv, PTLockUp_dtrq };

/* The instance of the four automatic kinds. */
struct tPTTransmCUAuto {
    int32_t AutoWithMan;
    int32_t Trq_in_off_active;   /* 1: zero drive torque asked while the main gearbox shifts */
    int32_t LockUpMode;          /* 1 characteristic ("Linear2D"), 0 degree from outside */
    int32_t LockUpRotvRef;       /* PTRotvRef_* */
    int32_t LockUpStrategy;      /* PTLockUp_* */
    int32_t LockUpState;         /* 0 open, 1 moving, 2 closed */
    int32_t GearAtLockUp;
    int32_t CloseReq;
    int32_t HeldForShift;
    int32_t FirstGearNoMap;      /* last gear of "LockUp.nLock" + 1, 0 in outside mode */
    int32_t ClosedShifting;
    double  Curve[4];            /* a3, a2, a1, a0 of the open-loop closing */
    double  InvSyncTime;         /* 1/s */
    double  Delay;               /* s */
    double  PassedTime;          /* s since the lock-up last moved */
    double  CloseTime;           /* s spent closing */
    double  OpenLoopTime;        /* s since the open-loop closing began */
    double  SyncTime;            /* s */
    double  ClosedOpenLoopRatio;
    double  LockUp;              /* degree 0 open .. 1 closed */
    double  DegSwitch;           /* last closed-loop degree */
    double  RateSwitch;          /* 1/s */
    double  DisengRateFinal;     /* 1/s */
    double  PosFinal;            /* degree at which the lock-up counts as closed */
    double  ICtrlGain, PCtrlGain;
    double  GradOpen;            /* 1/s */
    double  IPart, PPart;
    LinMap* LockFwd[PT_NGEARS];  /* rad/s over accelerator position, owned */
    LinMap* LockBwd[PT_NGEARS];
    LinMap* UnlockFwd[PT_NGEARS];
    LinMap* UnlockBwd[PT_NGEARS];
    tPTTransmCUGBCtrl GB[PTTCU_NBLOCKS];
};
/* Same layout as an instance: where the quantities point while an instance is freed. */
extern tPTTransmCUAuto tTransmCU_Automatic;

/* The shift control of gearbox index (-1 main, 0..7 motor; above 7 counts as 7) from the keys
 * below kindPrefix ("PowerTrain.TCU."); label heads the messages. 0 or -1. */
int  PTTransmCU_ShiftCtrl_Read(tInfo* inf, tPTTransmCUShiftCtrl* sc, const char* kindPrefix, const char* label,
                               int index, const tPTTransmCUCfgIF* cfg);
/* The clutch control of gearbox index below prefix + "ClCtrl." ("ClCtrlM.", "ClCtrlM<k>."). 0. */
int  PTTransmCU_ClCtrl_Read(tInfo* inf, tPTTransmCUClCtrl* cc, const char* prefix, int index);
/* The target gear of one step into sc->GearNoTrg (and the park lock into the output block).
 * gbClutch 1: the speeds of the gearbox's own clutch, 0: of the start clutch. lowSpeed 1: the
 * down-shift at the lower manual speed. */
void PTTransmCU_ShiftCtrl_Decide(tPTTransmCUShiftCtrl* sc, tPTTransmCUIF* IF, int gbClutch, int lowSpeed);
/* One step of a clutch control around the gear changes; own 1 the gearbox's own clutch, 0 the
 * main gearbox's second (impeller) clutch. 0. */
int  PTTransmCU_ClCtrl_Calc(tPTTransmCUClCtrl* cc, tPTTransmCUShiftCtrl* sc, tPTTransmCUIF* IF, double dt,
                            int lowSpeed, int own);
void PTTransmCU_ShiftCtrl_DeclQuants(tPTTransmCUAuto* inst, int spare);
/* Frees every map of the instance and clears the pointers. */
void PTTransmCU_Auto_FreeMaps(tPTTransmCUAuto* inst);
/* The maps of one shift control. */
void PTTransmCU_ShiftCtrl_FreeMaps(tPTTransmCUShiftCtrl* sc);

/* "Linear2D" tables of speeds over the accelerator position, grouped by gear 1, 2, ... (rows:
 * gear, position, two speeds in rpm). */
struct tPTGearMapMsgs {
    const char* missing;         /* "%s: ...: missing values for %d. gear" */
    const char* twoRows;
    const char* ends;
    const char* mapA;            /* the map of column a */
    const char* mapB;
    const char* tooMany;
};
/* Reads the table tab (rows x 4, column after column) into mapsA / mapsB (columns 2 and 3),
 * gears 1.. last listed; returns the last gear listed, or -1 after the message (all maps of
 * both arrays freed). */
int PTTransmCU_ReadGearMaps(const double* tab, int rows, const char* label, const tPTGearMapMsgs& msg,
                            LinMap** mapsA, LinMap** mapsB);

#endif

/*
 * The open any-wheel-drive powertrain kind "OpenXWD" and the records of the two outside classes
 * it couples in: an outside drive line (class PTDriveLineXWD, 10) driven by the built-in engine
 * or traction motor, or an outside complete powertrain (class PowerTrainXWD, 12) under the
 * built-in control units. Neither class has a kind of its own here: outside-model proxies or user
 * code register them. The kind integrates the wheels itself from the wheel drive torques and
 * wheel-side inertias the outside model returns; without a selected outside model it runs in DVA
 * mode (its interface written by direct variable access, nothing stepped outside).
 *
 * One record (PTOpenXWD) for the whole process: New and Delete clear it. Threads: New, Delete
 * and the readers run in the test-run start and end threads and write the record, the component
 * records and powerTrain; Calc and the start conditions run in the main thread, which alone
 * writes them during the cycle (direct variable access writes in the same thread). No locks.
 */
#ifndef KS_POWERTRAIN_POWERTRAINXWD_H
#define KS_POWERTRAIN_POWERTRAINXWD_H

#include "powertrain/PowerTrain.h"

/* ---------------- Outside drive line (class PTDriveLineXWD) ---------------- */

struct tPTDriveLineXWDCfgIF {
    int    nWheels;
    double iDiff_mean;
    struct { int Pos; } ds0;            /* tPTDriveSourcePos of the one drive source */
};

struct tPTXWDTrq3 { double rx, ry, rz; };   /* Nm */
struct tPTXWDTrq2 { double rx, ry; };       /* Nm */

struct tPTXWDWheelIn { double rot, rotv; };                       /* rad, rad/s */
struct tPTXWDWheelOut { double Inert_in, Trq_Drive, Trq_Supp2WC; };   /* kgm2, Nm, Nm */

struct tPTDriveLineXWDIF {
    tPTDriveLineXWDCfgIF* CfgIF;
    struct { double Inert_in, Trq_in; } DriveIn;   /* kgm2, Nm of the driving side */
    tPTXWDWheelIn WheelIn[PT_NWHEELS];
    tPTXWDTrq3 Trq_Supp2Bdy1, Trq_Supp2Bdy1B;
    tPTXWDTrq2 Trq_Supp2BdyEng;
    double iDiff_mean;
    struct { double rot_in, rotv_in; } DriveOut;   /* rad, rad/s of the driving shaft */
    tPTXWDWheelOut WheelOut[PT_NWHEELS];
    struct { double PlanetGear, Diffs, Shafts, Spring_DL, Inert_DL; } PowerDelta;   /* W */
};

/* Slots of a PTDriveLineXWD kind: New (parameters, cfg, key) -> instance, Calc (instance, IF,
 * dt, source: -1 main gearbox, 0 motor gearbox 0), Delete, DeclQuants, 8 start conditions
 * (instance, wheel speeds [8], IF). */
typedef void* (*tPTDriveLineXWDNewFunc)(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* key);
typedef int   (*tPTDriveLineXWDCalcFunc)(void* inst, tPTDriveLineXWDIF* IF, double dt, int source);
typedef int   (*tPTDriveLineXWDStartCondFunc)(void* inst, const double* Wheel_rotv, tPTDriveLineXWDIF* IF);

/* ---------------- Outside complete powertrain (class PowerTrainXWD) ---------------- */

struct tPTXWDBattCfg { double SOC_min, SOC_max, Capacity, Voltage; };   /* %, %, Ah, V */

struct tPowerTrainXWDCfgIF {
    int nWheels;
    int PTKind;                          /* tPTKind */
    int ClKind;                          /* tPTClKind of the start clutch */
    int nMotor, nGearBoxM, nPlanetGear;
    struct {
        double iDiff_mean;
        struct { int Pos; } ds[PT_NDRIVESRC];
    } DriveLine;
    tPTControlGearBoxCfg GearBox;
    tPTControlGearBoxCfg GearBoxM[PT_NGEARBOXM];
    struct { double Ratio; } PlanetGear;
    tPTXWDBattCfg BattLV, BattHV;
    struct {
        double  Fuel_l2kWh;
        double  rotv_off, rotv_max, rotv_idle, rotv_opt;   /* rad/s */
        LinMap* TrqFull;
        LinMap* TrqDrag;
        LinMap* TrqOpt;
    } Engine;
    tPTControlMachineCfg ISG;
    tPTControlMachineCfg Motor[PT_NMOTORS];
};

struct tPTXWDMachineIn { double Load, Trq_trg, rotv_trg; };
struct tPTXWDClutchTrg { double Pos, rotv_out_trg, Trq_out_trg; };
struct tPTXWDGearBoxIn {
    int    GearNoTrg, GearNoTrg_dis, set_ParkBrake;
    double i_trg, rotv_in_trg, Trq_out_trg;
    tPTXWDClutchTrg Clutch, Clutch_dis;
};
struct tPTXWDMachineOut {
    double rotv, Trq, TrqMot_max, TrqGen_max, PwrElec;
    double i_M2W[PT_NWHEELS];
};
struct tPTXWDClutchState { double Pos, rotv_in, rotv_out, Trq_in, Trq_out, i_TrqIn2Out; };
struct tPTXWDGearBoxOut {
    int    GearNo, GearNo_dis;
    double Trq_DriveSrc_trg, i, rotv_in, rotv_out, Trq_in, Trq_out;
    tPTXWDClutchState Clutch, Clutch_dis;
};
struct tPTXWDBattOut { double SOC, SOH, Current, AOC, Temp, Energy, Pwr_max; };

struct tPowerTrainXWDIF {
    tPowerTrainXWDCfgIF* CfgIF;
    /* driver */
    int    Ignition;
    double Gas;
    int    SelectorCtrl;
    double Velocity;                     /* m/s */
    /* targets */
    struct { int set_ISC, FuelCutOff; double Load, Trq_trg, rotv_trg; } EngineIn;
    tPTXWDMachineIn ISGIn;
    struct { tPTXWDMachineIn m[PT_NMOTORS]; } MotorIn;
    tPTXWDClutchTrg ClutchIn;
    tPTXWDGearBoxIn GearBoxIn;
    struct { tPTXWDGearBoxIn GB_m[PT_NGEARBOXM]; } GearBoxM_In;
    struct { double Pwr_HV1toLV_trg; } PwrSupplyIn;   /* W */
    tPTXWDWheelIn WheelIn[PT_NWHEELS];
    /* measurements */
    int    ECU_Status;
    struct { int EngineOn; double rotv, Trq, TrqDrag, TrqFull, TrqOpt, FuelFlow; } EngineOut;
    int    MCU_Status;
    tPTXWDMachineOut ISGOut;
    struct { tPTXWDMachineOut m[PT_NMOTORS]; } MotorOut;
    int    TCU_Status;
    struct { double Pos, rotv_in, rotv_out, Trq_in, Trq_out, i_TrqIn2Out; } ClutchOut;
    tPTXWDGearBoxOut GearBoxOut;
    struct { tPTXWDGearBoxOut GB_m[PT_NGEARBOXM]; } GearBoxM_Out;
    int    BCU_Status;
    tPTXWDBattOut BattLVOut, BattHVOut;
    struct {
        double Pwr_LV, Pwr_HV1, Pwr_HV2, Voltage_LV, Voltage_HV1, Voltage_HV2;
        double Pwr_HV1toLV, Pwr_HV1toHV2, Pwr_HV1toLV_max, Pwr_HV1toHV2_max;
        double Eta_HV1toLV, Eta_HV1toHV2;
    } PwrSupplyOut;
    /* vehicle outputs */
    tPTXWDTrq3 Trq_Supp2Bdy1, Trq_Supp2Bdy1B;
    tPTXWDTrq2 Trq_Supp2BdyEng;
    double DL_iDiff_mean;
    tPTXWDWheelOut WheelOut[PT_NWHEELS];
    struct { double PlanetGear, Diffs, Shafts, Spring_DL, Inert_DL, Inert, PowerSupply; } PowerDelta;   /* W */
};

/* Slots of a PowerTrainXWD kind: New (parameters, cfg, key) -> instance (it fills cfg, as a rule
 * through PowerTrainXWD_ReadCfgIF), Calc (instance, IF, dt), Delete, DeclQuants, 8 start
 * conditions (instance, start record, IF). */
typedef void* (*tPowerTrainXWDNewFunc)(tInfo* inf, tPowerTrainXWDCfgIF* cfg, const char* key);
typedef int   (*tPowerTrainXWDCalcFunc)(void* inst, tPowerTrainXWDIF* IF, double dt);
typedef int   (*tPowerTrainXWDStartCondFunc)(void* inst, tPTStartCond* sc, tPowerTrainXWDIF* IF);

/* ---------------- The kind's record ---------------- */

struct tPTOpenXWD {
    struct { double Iyy, rota; } Wheel[PT_NWHEELS];   /* kgm2, rad/s2 */
    double Inert_in[PT_NWHEELS];                      /* kgm2 the outside model puts on the wheel */
    tPTClassSlot DL;                                  /* the outside drive line's kind and instance */
    tPTDriveLineXWDCfgIF DLCfg;
    tPTDriveLineXWDIF    DLIF;
    tPTClassSlot PT;                                  /* the outside powertrain's kind and instance */
    tPowerTrainXWDCfgIF PTCfg;
    tPowerTrainXWDIF    PTIF;
    /* maps made by PowerTrainXWD_ReadCfg, freed with the outside powertrain */
    LinMap* EngTrqFull;
    LinMap* EngTrqDrag;
    LinMap* EngTrqOpt;
    LinMap* ISGMot;
    LinMap* ISGGen;
    LinMap* MotMot[PT_NMOTORS];
    LinMap* MotGen[PT_NMOTORS];
    int ECU_used, BCU_used, MCU_used, TCU_used;
    int nWheels, nMotor, nGearBoxM;
    int DVAMode;                                      /* 1: no outside model selected */
    int Variant;                                      /* 0 WithEngine, 1 WithMotor, 2 outside powertrain */
    int WarnedInert;                                  /* a wheel without inertia was reported */
};
extern tPTOpenXWD PTOpenXWD;

void  PowerTrain_OpenXWD_Register(void);
void* PowerTrain_OpenXWD_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_OpenXWD_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_OpenXWD_Delete(void* inst);
int   PowerTrain_OpenXWD_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);
/* One step of the outside drive line; source -1 the main gearbox, 0 motor gearbox 0. The drive
 * line's Calc result, 0 without one. */
int   PowerTrain_OpenXWD_DLStep(tPTOpenXWD* rec, tPowerTrainIF* IF, double h, int source);

/* 1 when "<prefix>.Kind" or "<prefix>.FName" is given empty or no kind of class cls is named
 * below prefix; 0 when one is. */
int  PT_NoKindSelected(tInfo* inf, const char* prefix, int cls);
/* The outside drive line below "PowerTrain.DLXWD" into the record: 0 or -1 (cleaned up). */
int  PTDriveLineXWD_New(tInfo* inf);
/* "PowerTrain.DL.DriveSourcePos" into *pos; an unknown name logs and leaves *pos. */
void PTDriveLineXWD_ReadDriveSourcePos(tInfo* inf, const char* modelName, int* pos);
/* The drive line's configuration for an outside-model proxy: 0 or -1. */
int  PTDriveLineXWD_ReadCommon(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* kindName);
/* The outside powertrain's configuration for an outside-model proxy: PowerTrainXWD_ReadCfg, then
 * the record's configuration copied into cfg (when it is another record). 0 or -1. */
int  PowerTrainXWD_ReadCfgIF(tInfo* inf, tPowerTrainXWDCfgIF* cfg, const char* kindName);
/* The record's PTCfg from the keys below "PowerTrain.": 0 or -1. */
int  PowerTrainXWD_ReadCfg(tInfo* inf, const char* kindName);
/* The outside powertrain's Delete, its slots, PTCfg, PTIF and the owned maps cleared. */
void PowerTrainXWD_Release(tPTOpenXWD* rec);

#endif

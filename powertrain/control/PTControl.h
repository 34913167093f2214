/*
 * The powertrain control unit: the class PTControl (the frame that copies the component
 * measurements into PowerTrain.ControlIF, steps the selected kind once per cycle and applies
 * direct variable access at point PTC), the strategy library with its one record ptControl
 * (strategy modes, operation state machine, consumption counters, gas interpretation), the
 * mode blocks the control kinds assemble, the class PTControlOSM (operation state machine) and
 * the control kind Generic.
 *
 * Threads: New and Delete run in the test-run start and end threads while no cycle runs; they
 * write ptControl, the blocks and the control unit's part of PowerTrain and powerTrain. The
 * Calcs run in the main thread, which alone writes them during the cycle; the quantities read
 * them there. No locks: one control unit exists per process.
 */
#ifndef KS_POWERTRAIN_CONTROL_PTCONTROL_H
#define KS_POWERTRAIN_CONTROL_PTCONTROL_H

#include "powertrain/PowerTrain.h"

/* ======================= Numberings ======================= */

enum tPTStrategyMode {
    StratMode_None = -1,
    StratMode_StartStop = 0,
    StratMode_RegBrake,
    StratMode_RegDrag,
    StratMode_Coasting,
    StratMode_ElecDrive,
    StratMode_LoadShift,
    StratMode_Assist,
    StratMode_Boost,
    StratMode_EngDrive,
    StratMode_EngStart,
    StratMode_EngSync,
    StratMode_EngStop
};

enum tPTOSMFunc {
    OSMFunc_None = 0,
    OSMFunc_Absent,
    OSMFunc_PowerOff,
    OSMFunc_PowerAcc,
    OSMFunc_PowerOn,
    OSMFunc_Start,
    OSMFunc_SkipStart,
    OSMFunc_Drive,
    OSMFunc_Count
};

enum tPTGIMode { GIMode_Linear = 0, GIMode_Curve, GIMode_DVA, GIMode_Curve2D };

/* ======================= Library record ======================= */

struct tPTControlOSMCfg {
    int StartEngineWithSST;     /* 1: the start-stop button switches the states */
    int GBKind;
    int Func_used[OSMFunc_Count];
};

struct tPTControlOSMIF {
    tPTControlOSMCfg* CfgIF;
    int    Key, SST, SelectorCtrl, GearNoTrg;
    double Clutch, Gas, Brake;  /* 0..1 */
    double Velocity;            /* m/s */
    int    UserSignal[5];
    int    FuncReturn;          /* of the control kind: 1 done, 0 busy, -1 failed */
    int    OperationState, OperationError, OSMFunc;
};

struct tPTGasInterpret {
    int       Mode;             /* tPTGIMode */
    int       RefPoint;         /* 0 AtEngine, 1 AtWheels */
    double    TrqZero, TrqFull, TrqSpan;   /* Nm */
    LinMap*   Curve;            /* pedal -> Nm */
    LinMap2D* Map;              /* speed, pedal -> Nm */
    double    Trq_trg;          /* Nm, the demand D */
    double    rotv_idle;        /* rad/s */
    double    v_lim_TrqDrag;    /* m/s */
    int       useEngIdleSpeedMode;
};

struct tPTConsumpGroup {
    int    On;
    double Act, Avg, Abs;
};

struct tPTConsump {
    int    Reset;
    double Dist0;               /* m */
    double Fuel_l2kWh, kWh2l;
    tPTConsumpGroup Fuel, Elec, Comb_F, Comb_E;
};

struct tPTControlLib {
    int    SetManual;
    int    StrategyMode;
    int    StrategyMode_trg;
    int    StrategyMode_sel;
    double TrqRatio_f;
    double PwrExploited;        /* % */
    double EnginePwr_max;       /* W, -1 without full-load map */
    tPTConsump       Consump;
    tPTControlOSMCfg OSMCfg;
    tPTControlOSMIF  OSMIF;
    tPTClassSlot     OSM;       /* the state machine's kind */
    tPTGasInterpret  GasInterpret;
};
extern tPTControlLib ptControl;

/* ======================= Class frame ======================= */

/* "StartEngineWithSST" and "Velocity_max" (km/h as int, default 260) below
 * "PowerTrain.Control."; -1 when the reads raised the error count. */
int  PTControl_ReadCommon(tInfo* inf, tPTControlCfgIF* cfg, const char* kind);
/* Highest speed at which the full-load power still beats the aero drag in top gear; -1 in
 * cfg->Velocity_max when it cannot be computed. */
void PTControl_CalcVelocityMax(tPTControlCfgIF* cfg);

/* ======================= Operation state machine ======================= */

int  PTControlOSM_New(tInfo* vhcl);
int  PTControlOSM_Calc(double dt);
void PTControlOSM_Delete(void);
void PTControlOSM_Generic_Register(void);
void PTControl_Generic_Register(void);
/* The hybrid control kinds. */
void PTControl_Micro_Register(void);
void PTControl_Parallel_P1_Register(void);
void PTControl_Parallel_P2_Register(void);
void PTControl_AxleSplit_Register(void);
void PTControl_Serial_Register(void);
void PTControl_BEV_Register(void);
void PTControl_PowerSplit_Register(void);
/* Velocity_max of the parallel layouts (P2: the larger of hybrid and motor-0 power). */
void PTControl_Parallel_CalcVelocityMax(tPTControlCfgIF* cfg);
/* Velocity_max of the axle-split layout: the larger of the engine side (engine and ISG) and
 * the traction motors' side, each motor within its speed limit. */
void PTControl_AxleSplit_CalcVelocityMax(tPTControlCfgIF* cfg);

/* ======================= Strategy blocks ======================= */

struct tPTStratSOCBlock {       /* Boost, Assist, LoadShift (Ratio unused there) */
    int    Active, Machine, BattLevel;
    double SOC_lim_in, SOC_lim_out;     /* % */
    double Trq_lim_in, Trq_lim_out;     /* Nm offsets */
    double rotv_idle;                   /* rad/s */
    double Ratio;
};

struct tPTStratStartStop {
    int    Active, Machine, GBKind, BattLevel;
    int    Driven, SetAfterDriven, GearNoTrg_last, GearLatch;
    double SOC_lim_in, SOC_lim_out, v_lim;
    double Brake_lim_in, Brake_lim_out, Clutch_lim_in, Clutch_lim_out, Gas_lim_in, Gas_lim_out;
};

struct tPTStratCoasting {
    int    Active, Machine;
    long   EngineOn;
    int    BattLevel;
    double SOC_lim_in, SOC_lim_out, v_lim;
    double Gas_lim_in, Gas_lim_out, Brake_lim_in, Brake_lim_out;
};

struct tPTStratEngStartStop {
    int    Step, Machine;
    double EngStart_tObsv, EngStop_tObsv, tObsv_count;   /* s */
    double EngStop_P_ISG;                                /* Nm per rad/s */
};

struct tPTStratEngSync {
    int    State, Machine;
    double Grad_Clutch, Grad_EngTrq, rotv_idle;
};

struct tPTStratRegBrake {
    int    Active, Machine, nWheels, BattLevel;
    double SOC_lim_in, SOC_lim_out, v_lim, Trq_RegBrake_lim;
};

struct tPTStratRegDrag {
    int    Active, Machine, BattLevel;
    double SOC_lim_in, SOC_lim_out, v_lim, Trq_RegDrag_lim;
};

struct tPTStratElecDrive {
    int    Active, Machine, BattLevel;
    double v_lim_in, v_lim_out, SOC_lim_in, SOC_lim_out, TrqFac_lim_in, TrqFac_lim_out;
};

/* Row 0 the ISG, row i+1 motor i: entries 0..7 the machine-to-wheel ratios, 8..15 the
 * effective torque ratios per wheel slot (0: the machine does not drive that wheel). */
struct tPTStratRatioTable {
    double r[PT_NMOTORS + 1][2 * PT_NWHEELS];
};

struct tPTStratBattManRec {
    double Pwr_Gen_max;         /* W, <= 0 */
    double SOC_trg, SOC_min;    /* % */
    double Int_SOC, Int_Pwr;    /* W, <= 0 */
    double i_SOC, i_Pwr;
};

struct tPTStratBattMan {
    int Active, Machine, MachineCharge, DCDC, EngTrqOnly, BattLevel;
    tPTStratBattManRec LV, HV;
    int Suspend;
};

/* The machine blocks of index m (-1 the ISG, 0..7 the motors; larger taken as 7). */
tPTControlMachineIn&        PTStrat_MachIn(tPTControlIF* IF, int m);
tPTControlMachineOut&       PTStrat_MachOut(tPTControlIF* IF, int m);
const tPTControlMachineCfg& PTStrat_MachCfg(const tPTControlCfgIF* cfg, int m);

void PTStrat_DeclQuants(void);
void PTStrat_Reset(void);

int  PTStrat_GasInterpret_New(tPTGasInterpret* GI, tInfo* inf, const char* prefix, const char* name,
                              tPTControlCfgIF* cfg);
void PTStrat_GasInterpret_Calc(tPTGasInterpret* GI, const tPTControlIF* IF);
void PTStrat_GasInterpret_Delete(tPTGasInterpret* GI);

tPTStratSOCBlock* PTStrat_Boost_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m);
tPTStratSOCBlock* PTStrat_Assist_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m);
tPTStratSOCBlock* PTStrat_LoadShift_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                        int m);
tPTStratStartStop* PTStrat_StartStop_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                         int m);
tPTStratCoasting* PTStrat_Coasting_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                       int m);
tPTStratEngStartStop* PTStrat_EngStartStop_New(tInfo* inf, const char* prefix, const char* name,
                                               tPTControlCfgIF* cfg, int m);
tPTStratEngSync* PTStrat_EngSync_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m);

int PTStrat_Boost_Check(const tPTStratSOCBlock* b, const tPTControlIF* IF, int mode, double D, int S);
int PTStrat_Assist_Check(const tPTStratSOCBlock* b, const tPTControlIF* IF, int mode, double D, int S);
int PTStrat_LoadShift_Check(const tPTStratSOCBlock* b, const tPTControlIF* IF, int mode, double D, int S);
int PTStrat_StartStop_Check(tPTStratStartStop* b, const tPTControlIF* IF, int mode);
int PTStrat_Coasting_Check(const tPTStratCoasting* b, const tPTControlIF* IF, int mode);

int  PTStrat_Boost_Calc(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, double B, int F, int S);
int  PTStrat_Assist_Calc(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, double B, int F, int S);
int  PTStrat_LoadShift_Calc(const tPTStratSOCBlock* b, tPTControlIF* IF, double D, int S);
int  PTStrat_EngDrive_Calc(tPTControlIF* IF, double D);
void PTStrat_EngStartStop_Reset(tPTStratEngStartStop* b);
int  PTStrat_EngStart_Observe(tPTStratEngStartStop* b, double dt);
int  PTStrat_EngStop_Observe(tPTStratEngStartStop* b, double dt);
int  PTStrat_EngStart_Calc(tPTStratEngStartStop* b, tPTControlIF* IF);
int  PTStrat_EngStop_Calc(tPTStratEngStartStop* b, tPTControlIF* IF);
int  PTStrat_EngSync_Calc(tPTStratEngSync* b, tPTControlIF* IF, double D, double dt);

void PTStrat_Boost_Delete(tPTStratSOCBlock* b);
void PTStrat_Assist_Delete(tPTStratSOCBlock* b);
void PTStrat_LoadShift_Delete(tPTStratSOCBlock* b);
void PTStrat_StartStop_Delete(tPTStratStartStop* b);
void PTStrat_Coasting_Delete(tPTStratCoasting* b);
void PTStrat_EngStartStop_Delete(tPTStratEngStartStop* b);
void PTStrat_EngSync_Delete(tPTStratEngSync* b);

/* Electric modes, battery management and consumption. */
tPTStratRegBrake* PTStrat_RegBrake_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                       int m);
tPTStratRegDrag* PTStrat_RegDrag_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m);
tPTStratElecDrive* PTStrat_ElecDrive_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                         int m);
int  PTStrat_RegBrake_Check(const tPTStratRegBrake* b, const tPTControlIF* IF, int mode, double D, int S);
int  PTStrat_RegDrag_Check(const tPTStratRegDrag* b, const tPTControlIF* IF, int mode, double D, int S);
int  PTStrat_ElecDrive_Check(const tPTStratElecDrive* b, const tPTControlIF* IF, int mode, double D, int S);
void PTStrat_RegBrake_Calc(const tPTStratRegBrake* b, tPTControlIF* IF, const tPTStratRatioTable* rt, double D,
                           double X, int E, int S);
void PTStrat_RegDrag_Calc(const tPTStratRegDrag* b, tPTControlIF* IF, double D, int S);
void PTStrat_ElecDrive_Calc(const tPTStratElecDrive* b, tPTControlIF* IF, double D, int S);
void PTStrat_RegBrake_Delete(tPTStratRegBrake* b);
void PTStrat_RegDrag_Delete(tPTStratRegDrag* b);
void PTStrat_ElecDrive_Delete(tPTStratElecDrive* b);

tPTStratBattMan* PTStrat_BattMan_New(tInfo* inf, tPTControlCfgIF* cfg, const char* name, int m, int MachineCharge,
                                     int DCDC, int EngTrqOnly);
void PTStrat_BattMan_Calc(tPTStratBattMan* b, tPTControlIF* IF, int mode, double dt);
void PTStrat_BattMan_Delete(tPTStratBattMan* b);

double PTStrat_MachineEfficiency(const tPTControlMachineIn* in);
double PTStrat_MachineLimitsByBattery(tPTControlIF* IF, int m, int HV);
void   PTStrat_PwrExploited_Calc(const tPTControlIF* IF, double dt);

int  PTConsump_New(tPTConsump* C, tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int fuel,
                   int elec);
void PTConsump_Calc(tPTConsump* C, const tPTControlIF* IF, double dt);

#endif

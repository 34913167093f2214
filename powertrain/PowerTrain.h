/*
 * The powertrain: the model class PowerTrain with its kinds (Generic, Dummy, the hybrid and
 * electric kinds, the outside couplings), the frames of its component classes (engine, engine
 * control unit, electric machines and their control unit, start clutch, gearbox with
 * transmission control unit, drive line, battery control unit, power supply, control unit) and
 * the adaptive sub-step count.
 *
 * Records: PowerTrain holds every class's interface record in one fixed order, the class
 * interface IF last; powerTrain holds each class's selected kind (a copy of its descriptor and
 * the instance), its configuration and the frame's own state. Both are cleared at program start,
 * at every New and at every Delete. A kind keeps its interface and configuration addresses for
 * its lifetime: the records never move.
 *
 * One cycle: PowerTrain_Calc reads vehicle control and the wheel loads into IF, runs the start
 * conditions once in StartLastCycle, the kind's step (for Generic: the control unit once, then
 * OSRate sub-steps through the components) and writes IF into the vehicle record and the power
 * balance. Outside Start..Simulate an idle controller per wheel keeps the wheels rolling with
 * the vehicle.
 *
 * Threads: New and Delete (of the class and of every component) run in the test-run start and
 * end threads while no model cycle runs: they write PowerTrain, powerTrain and the vehicle
 * record's powertrain fields. Calc runs in the main thread, which alone writes both records
 * during the cycle; the vehicle, the status report and the test rigs read them there. The
 * registration (PowerTrain_RegisterAll) runs once in the main thread at program start. No locks.
 */
#ifndef KS_POWERTRAIN_POWERTRAIN_H
#define KS_POWERTRAIN_POWERTRAIN_H

#include "base/Model.h"
#include "numerics/ControlPID.h"
#include "numerics/MassBody.h"

#include <cstdint>

struct tInfo;
struct LinMap;
struct LinMap2D;

enum {
    PT_NWHEELS = 8,          /* wheel slots, indexed like the vehicle's wheels */
    PT_NMOTORS = 8,          /* traction motor slots (the ISG besides) */
    PT_NGEARBOXM = 8,        /* motor gearbox slots */
    PT_NDRIVESRC = 8,        /* drive-line sources */
    PT_NGEARS = 43,          /* ratio tables: gear k at index k, 1..42 used */
    PT_NBODIES = 13,         /* car bodies a component may sit on (MassBody_Fr* 0..12) */
    PT_NSTABSTATES = 30,     /* states the sub-step stability test may watch */
    PT_NOTSET = -99999       /* "not set" in every target field, int or double */
};

/* Numberings shared by the classes. */
enum tPTKind {
    PTKind_Generic = 0,
    PTKind_HEV_Parallel_P1,
    PTKind_HEV_Parallel_P2,
    PTKind_HEV_AxleSplit,
    PTKind_HEV_PowerSplit,
    PTKind_HEV_Serial,
    PTKind_BEV,
    PTKind_HEV_Any
};
enum tPTGBKind { GBKind_NoGearBox = 0, GBKind_Manual, GBKind_AutoWithManual, GBKind_AutoNoManual };
enum tPTClKind { ClKind_Closed = 0, ClKind_Open, ClKind_Friction, ClKind_Converter, ClKind_DualFriction };
enum tPTOperationState {
    PTOperState_Absent = 0,
    PTOperState_PowerOff,
    PTOperState_PowerAcc,
    PTOperState_PowerOn,
    PTOperState_Drive
};
enum tPTDriveSourcePos {
    DSrcPos_NoPosition = 0,
    DSrcPos_Center = 1,
    DSrcPos_Front = 2,
    DSrcPos_Rear = 3,
    DSrcPos_FL = 8,
    DSrcPos_FR = 9,
    DSrcPos_RL = 10,
    DSrcPos_RR = 11
};

/* A component body: the car body it is mounted on (0..12), its mounting angles and its mass,
 * inertia (vehicle frame) and position. */
struct tPTBody {
    int32_t   Mount;
    double    Angles[3];     /* rad */
    tMassBody Body;
};

/* ======================= Engine control unit ======================= */

struct tPTEngineCUCfgIF {
    double  rotv_off, rotv_max, rotv_idle, rotv_opt;   /* rad/s */
    LinMap* TrqFull;         /* Nm over rad/s; the engine's, NULL when none */
    LinMap* TrqDrag;
    LinMap* TrqOpt;
};

struct tPTEngineCUIF {
    tPTEngineCUCfgIF* CfgIF;
    int     Ignition;
    int     set_ISC;         /* idle-speed control requested */
    double  Trq_trg;         /* Nm, PT_NOTSET: none */
    double  Trq;             /* Nm, engine torque with the external torque */
    double  rotv_trg;        /* rad/s, PT_NOTSET: none */
    double  rotv;            /* rad/s */
    double  rot;             /* rad */
    double  FuelFlow;        /* l/s */
    int     Status;
    int     FuelCutOff;      /* PT_NOTSET: the unit decides; 1 cut off */
    signed char Engine_on;
    double  Load;            /* in: demand (PT_NOTSET: none); out: the engine's load 0..1 */
    double  TrqDrag, TrqFull, TrqOpt;   /* Nm at the current speed */
};

/* ======================= Engine ======================= */

struct tPTEngineCfgIF {
    double  FuelDensity;     /* kg/l, the tank's */
    tPTBody Bdy;             /* engine: mount and angles from the car, mass from PT_ReadBody */
    tPTBody Tank;            /* fuel tank likewise */
    double  rotv_off;        /* rad/s, below it the engine stops */
    double  rotv_max;
    double  rotv_idle;
    double  rotv_opt;        /* rad/s, best consumption */
    LinMap* TrqFull;         /* Nm over rad/s, NULL when not given */
    LinMap* TrqDrag;
    LinMap* TrqOpt;
    double  CrankAxis[3];    /* unit vector of the crankshaft, vehicle frame */
    int     OwnsMaps;        /* the class frees the three curves at Delete */
};

struct tPTEngineIF {
    tPTEngineCfgIF* CfgIF;
    int     Ignition;
    int     FuelCutOff;
    double  Load;            /* 0..1 */
    double  FuelLevel;       /* % */
    double  rot;             /* rad, crank (clutch input) */
    double  rotv;            /* rad/s */
    double  Trq;             /* Nm, on the crankshaft */
    double  Inert;           /* kgm2 */
    double  FuelFlow;        /* l/s */
};

/* ======================= Electric machines ======================= */

struct tPTMotorCfgIF {
    tPTBody Bdy;             /* not for the ISG */
    int     Level;           /* voltage level: 0 LV, 1 HV1, 2 HV2 */
    double  Ratio;           /* motor speed per driven-shaft speed */
    struct { LinMap* TrqMap; } Mot;   /* maximum motor torque over motor speed (the kind's) */
    double  rotv_Mot_max;    /* rad/s at the driven shaft */
    struct { LinMap* TrqMap; } Gen;   /* maximum generator torque over motor speed */
    double  rotv_Gen_max;
};

struct tPTMotorIF {
    tPTMotorCfgIF* CfgIF;
    double rot;              /* rad, driven shaft */
    double rotv;             /* rad/s */
    double Voltage;          /* V of the motor's level */
    double Load;             /* -1..1, negative: generator */
    double Trq;              /* Nm at the driven shaft */
    double Inert;            /* kgm2 reduced to the driven shaft */
    double PwrElec;          /* W, positive when drawn */
};

struct tPTMotorCUMachineCfg {
    double  Ratio;
    struct { LinMap* TrqMap; } Mot;
    double  rotv_Mot_max;
    struct { LinMap* TrqMap; } Gen;
    double  rotv_Gen_max;
};

struct tPTMotorCUCfgIF {
    int nMotor;
    tPTMotorCUMachineCfg ISG;
    tPTMotorCUMachineCfg Motor[PT_NMOTORS];
};

struct tPTMotorCUMachineIn {
    double Trq_trg;          /* Nm, PT_NOTSET: none */
    double Trq;              /* Nm */
    double rotv_trg;         /* rad/s, PT_NOTSET: none */
    double rotv;             /* rad/s */
    double PwrElec;          /* W */
};
struct tPTMotorCUMachineOut {
    double Load;             /* in: demand (PT_NOTSET: none); out: -1..1 */
    double TrqMot_max;       /* Nm, >= 0 */
    double TrqGen_max;       /* Nm, <= 0 */
};

struct tPTMotorCUIF {
    tPTMotorCUCfgIF* CfgIF;
    int Ignition;
    tPTMotorCUMachineIn  ISGIn;
    tPTMotorCUMachineIn  MotorIn[PT_NMOTORS];
    int Status;
    tPTMotorCUMachineOut ISGOut;
    tPTMotorCUMachineOut MotorOut[PT_NMOTORS];
};

/* ======================= Control unit: configuration blocks ======================= */

struct tPTControlMachineCfg {
    int     Level;           /* 0 LV, 1 HV1, 2 HV2 */
    double  Ratio;           /* from the crankshaft (ISG) or from the drive position */
    LinMap* TrqMotMap;       /* maximum motor torque over machine speed */
    double  rotv_Mot_max;    /* rad/s */
    LinMap* TrqGenMap;       /* maximum generator torque over speed */
    double  rotv_Gen_max;    /* rad/s */
};

struct tPTControlGearBoxCfg {
    int    GBKind;           /* tPTGBKind */
    int    ClKind;           /* the gearbox's own start element, tPTClKind */
    int    nFGears;
    double iForwardGears[PT_NGEARS];
    int    nBGears;
    double iBackwardGears[PT_NGEARS];
};

/* ======================= Transmission control unit ======================= */

struct tPTTransmCUCfgIF {
    int ClKind;              /* start clutch, from the clutch configuration */
    int nGearBoxM;           /* 0..8, set by the powertrain kind */
    tPTControlGearBoxCfg GearBox;
    tPTControlGearBoxCfg GearBoxM[PT_NGEARBOXM];
    int AutoWithMan;         /* 1: manual gear selection (selector 2) is accepted */
};

struct tPTTransmCUClutchIn {
    double rotv_in, rotv_out, rotv_out_trg;
    double Trq_in, Trq_out, Trq_out_trg;
    double i_TrqIn2Out;
};

struct tPTTransmCUGearBoxIn {
    int    GearNo;
    int    GearNo_dis;
    double i;
    double rotv_in, rotv_in_trg, rotv_out;
    double Trq_in, Trq_out, Trq_out_trg;
    tPTTransmCUClutchIn Clutch, Clutch_dis;
};

struct tPTTransmCUGearBoxOut {
    int    GearNoTrg;
    int    GearNoTrg_dis;
    int    set_ParkBrake;
    double Trq_DriveSrc_trg; /* Nm asked of the drive source while shifting, PT_NOTSET: none */
    double i_trg;
    struct { double Pos; } Clutch, Clutch_dis;   /* 0 closed .. 1 open */
};

struct tPTTransmCUIF {
    tPTTransmCUCfgIF* CfgIF;
    int    Ignition;
    int    SelectorCtrl;     /* 1 drive, 2 manual, 0 neutral, -1 reverse, -9 park */
    double Load;             /* gas pedal 0..1 */
    tPTTransmCUClutchIn  ClutchIn;
    tPTTransmCUGearBoxIn GearBoxIn;
    tPTTransmCUGearBoxIn GearBoxM_In[PT_NGEARBOXM];
    int    Status;
    struct { double Pos; } ClutchOut;
    tPTTransmCUGearBoxOut GearBoxOut;
    tPTTransmCUGearBoxOut GearBoxM_Out[PT_NGEARBOXM];
};

/* ======================= Clutch and gearbox ======================= */

struct tPTClutchCfgIF {
    int ClKind;              /* tPTClKind, set by the kind's New */
};

struct tPTClutchIF {
    tPTClutchCfgIF* CfgIF;
    double Pos;              /* 0 closed .. 1 open */
    double Inert_in;         /* kgm2, engine and ISG */
    double rot_out;          /* rad, gearbox input */
    double rotv_out;         /* rad/s */
    double Trq_in;           /* Nm, engine + external + ISG */
    double rot_in;           /* rad, crank */
    double rotv_in;          /* rad/s */
    double Trq_out;          /* Nm to the gearbox */
    double Inert_out;        /* kgm2 passed on */
    double i_TrqIn2Out;
    double Trq_SuppInert;    /* Nm, reaction of the accelerated inertias on the mounting */
};

/* Start record of a clutch kind's start conditions. */
struct tPTClutchStartCond {
    double Pos;              /* start clutch position */
    double rotv;             /* rad/s, start speed of the input side */
};

struct tPTGearBoxCfgIF {
    tPTBody Bdy;
    int    GBKind;           /* tPTGBKind */
    int    ClKind;           /* tPTClKind of the gearbox's own start element */
    int    nFGears;
    double iForwardGears[PT_NGEARS];
    int    nBGears;
    double iBackwardGears[PT_NGEARS];   /* negative ratios */
};

/* State of a gearbox-internal clutch. */
struct tPTGearBoxClutchOut {
    double rot_in, rotv_in, rot_out, rotv_out;
    double Trq_in, Trq_out;
    double i_TrqIn2Out;
};

struct tPTGearBoxIF {
    tPTGearBoxCfgIF* CfgIF;
    int    GearNoTrg;
    int    GearNoTrg_dis;
    int    set_parkBrake;
    double i_trg;
    double Inert_in;         /* kgm2 */
    double rot_out;          /* rad, from the drive line */
    double rotv_out;         /* rad/s */
    double Trq_in;           /* Nm */
    struct { double Pos; } ClutchIn, Clutch_dis_In;
    int    GearNo;
    int    GearNo_dis;
    double i;                /* speed ratio */
    double i_TrqIn2Out;
    double rot_in;           /* rad */
    double rotv_in;          /* rad/s */
    double Trq_out;          /* Nm to the drive line */
    double Inert_out;        /* kgm2 */
    double Trq_SuppInert;    /* Nm */
    tPTGearBoxClutchOut ClutchOut, Clutch_dis_Out;
};

/* Start record of a gearbox kind's start conditions. */
struct tPTGearBoxStartCond {
    int    GearNo;
    double rotv_out;         /* rad/s, start speed of the output */
    double Flag;             /* >= 0.1: the input starts at the engine speed */
    double Engine_rotv;      /* rad/s */
};

/* ======================= Drive line ======================= */

struct tPTDriveLineCfgIF {
    int    nWheels;
    double Wheel_Iyy[PT_NWHEELS];       /* kgm2 */
    double iDiff_mean;
    int    DriveSourcePos[PT_NDRIVESRC];   /* tPTDriveSourcePos */
    int    nDriveSource;                /* 1..8 */
};

struct tPTDriveLineIF {
    tPTDriveLineCfgIF* CfgIF;
    struct { double Trq_Brake, Trq_T2W, Trq_WhlBearing; } WheelIn[PT_NWHEELS];   /* Nm */
    struct { double Inert_in, Trq_in; } DriveIn[PT_NDRIVESRC];                     /* kgm2, Nm */
    double Trq_Supp2Bdy1[3];            /* Nm */
    double Trq_Supp2Bdy1B[3];
    double Trq_Supp2BdyEng[2];
    double iDiff_mean;
    struct { double rot, rotv, Trq_B2W, Trq_Drive, Trq_Supp2WC; } WheelOut[PT_NWHEELS];
    struct { double rot_in, rotv_in, i_D2W[PT_NWHEELS]; } DriveOut[PT_NDRIVESRC];
};

/* ======================= Battery control unit and power supply ======================= */

struct tPTBatteryCUCfg {
    struct { double SOC_min, SOC_max, Capacity, Voltage; } BattLV, BattHV;   /* %, Ah, V */
};

struct tPTBatteryCUIF {
    tPTBatteryCUCfg* CfgIF;
    int    Ignition;
    double Pwr_LV, Pwr_HV1, Pwr_HV2;            /* W */
    double Voltage_LV, Voltage_HV1, Voltage_HV2;   /* V */
    double Pwr_HV1toLV_trg;                     /* W, in and out; PT_NOTSET: none */
    double Pwr_HV1toLV, Pwr_HV1toHV2, Pwr_HV1toLV_max, Pwr_HV1toHV2_max;   /* W */
    double Eta_HV1toLV, Eta_HV1toHV2;
    int    Status;
    double SOC_LV, SOC_HV, SOH_LV, SOH_HV;      /* % */
    struct { double Current, AOC, Temp, Energy, Pwr_max; } BattLV, BattHV;   /* A, Ah, K, kWh, W */
};

struct tPTPowerSupplyCfg {
    struct {
        tPTBody Bdy[2];
        double  SOC_min, SOC_max;   /* % */
        double  Capacity;           /* Ah */
        double  Voltage_oc;         /* V */
    } BattLV, BattHV;
};

struct tPTPowerSupplyIF {
    tPTPowerSupplyCfg* CfgIF;
    double Pwr_HV1toLV_trg;                     /* W, PT_NOTSET: none */
    double Pwr_LV, Pwr_HV1, Pwr_HV2;            /* W */
    double Pwr_HV1toLV, Pwr_HV1toHV2, Pwr_HV1toLV_max, Pwr_HV1toHV2_max;
    double Eta_HV1toLV, Eta_HV1toHV2;
    double Voltage_LV, Voltage_HV1, Voltage_HV2;   /* V */
    struct { double Current, AOC, Energy, Temp, Pwr_max; } BattLV, BattHV;   /* A, Ah, kWh, K, W */
};

/* An electrical consumer on a level of the power supply: its owner writes the power every step,
 * the power supply the level's voltage. */
struct tPTPowerElement {
    double Pwr;              /* W */
    double Voltage;          /* V */
};

/* ======================= Control unit ======================= */

struct tPTControlCfgIF {
    int    PTKind;
    int    ClKind;           /* engine clutch K0 */
    int    nMotor;           /* besides the ISG, 0..8 */
    int    nGearBoxM;
    int    nPlanetGear;
    int    nWheels;
    double WheelRadius;      /* m */
    double Aero_Frcx;        /* N s2/m2 */
    double DL_iDiff_mean;
    struct { int Pos; } DriveSource[PT_NDRIVESRC];
    struct { double SOC_min, SOC_max, Capacity, Voltage; } BattLV, BattHV;
    struct {
        double  Fuel_l2kWh;
        double  rotv_max, rotv_idle, rotv_opt;   /* rad/s */
        LinMap* TrqFull;
        LinMap* TrqDrag;
        LinMap* TrqOpt;
    } Engine;
    tPTControlMachineCfg ISG;
    tPTControlMachineCfg Motor[PT_NMOTORS];
    tPTControlGearBoxCfg GearBox;
    tPTControlGearBoxCfg GearBoxM[PT_NGEARBOXM];
    struct { double Ratio; } PlanetGear;
    int    StartEngineWithSST;
    double Velocity_max;     /* m/s, -1 when it cannot be computed */
};

struct tPTControlMachineIn {
    double rotv, Trq, TrqMot_max, TrqGen_max, PwrElec;
    double i_M2W[PT_NWHEELS];           /* machine to wheel */
};
struct tPTControlClutchState {
    double Pos, rotv_in, rotv_out, Trq_in, Trq_out, TrqIn2Out;
};
struct tPTControlGearBoxIn {
    int    GearNo, GearNo_dis;
    double Trq_DriveSrc_trg, i, rotv_in, rotv_out, Trq_in, Trq_out;
    tPTControlClutchState Clutch, Clutch_dis;
};
struct tPTControlBattIn {
    double SOC, SOH, Current, AOC, Temp, Energy, Pwr_max;
};
struct tPTControlMachineOut {
    double Load, Trq_trg, rotv_trg;
};
struct tPTControlClutchTrg {
    double Pos, rotv_out_trg, Trq_out_trg;
};
struct tPTControlGearBoxOut {
    int    GearNoTrg, GearNoTrg_dis, set_ParkBrake;
    double i_trg, rotv_in_trg, Trq_out_trg;
    tPTControlClutchTrg Clutch, Clutch_dis;
};

struct tPTControlIF {
    tPTControlCfgIF* CfgIF;
    /* driver inputs */
    int    Key, SST, SelectorCtrl, GearNoTrg;
    double Clutch, Gas, Brake;           /* 0..1 */
    double Velocity;                     /* m/s */
    int    UserSignal[5];
    /* measurements */
    int    ECU_Status;
    struct { int Engine_on; double rotv, Trq, TrqDrag, TrqFull, TrqOpt, FuelFlow; } EngineIn;
    int    MCU_Status;
    tPTControlMachineIn ISGIn;
    tPTControlMachineIn MotorIn[PT_NMOTORS];
    int    TCU_Status;
    struct { double Pos, rotv_in, rotv_out, Trq_in, Trq_out, i_TrqIn2Out; } ClutchIn;
    tPTControlGearBoxIn GearBoxIn;
    tPTControlGearBoxIn GearBoxM_In[PT_NGEARBOXM];
    int    BCU_Status;
    tPTControlBattIn BattLVIn, BattHVIn;
    struct {
        double Pwr_LV, Pwr_HV1, Pwr_HV2, Voltage_LV, Voltage_HV1, Voltage_HV2;
        double Pwr_HV1toLV, Pwr_HV1toHV2, Pwr_HV1toLV_max, Pwr_HV1toHV2_max;
        double Eta_HV1toLV, Eta_HV1toHV2;
    } PwrSupplyIn;
    struct { double Trq_BrakeReg_trg; } WheelIn[PT_NWHEELS];
    struct { double Trq_trg; } DriveSrcIn[PT_NDRIVESRC];
    /* outputs */
    int    OperationState, OperationError, StrategyMode, Ignition;
    struct { int set_ISC, FuelCutOff; double Load, Trq_trg, rotv_trg; } EngineOut;
    tPTControlMachineOut ISGOut;
    tPTControlMachineOut MotorOut[PT_NMOTORS];
    tPTControlClutchTrg  ClutchOut;
    tPTControlGearBoxOut GearBoxOut;
    tPTControlGearBoxOut GearBoxM_Out[PT_NGEARBOXM];
    struct { double Pwr_HV1toLV_trg; } PwrSupplyOut;
    struct { double Trq_BrakeReg, Trq_BrakeReg_max; } WheelOut[PT_NWHEELS];
};

/* ======================= Powertrain class ======================= */

struct tPowerTrainCfgIF {
    int       nWheels;
    double    Iyy[PT_NWHEELS];      /* kgm2 */
    double    WheelRadius;          /* m */
    double    Aero_Frcx;            /* N s2/m2 */
    int       StartEngineWithSST;   /* 1: operation states by the start-stop button */
    int       PTKind;               /* tPTKind */
    int       GBKind;               /* tPTGBKind */
    int       nFGears;
    double    iForwardGears[PT_NGEARS];
    int       nBGears;
    double    iBackwardGears[PT_NGEARS];
    double    DL_iDiff_mean;
    double    Engine_rotv_max;      /* rad/s */
    double    Engine_rotv_idle;     /* rad/s */
    double    Velocity_max;         /* m/s, for the instruments */
    tMassBody Bdy[PT_NBODIES];      /* the component bodies summed per car body */
};

struct tPowerTrainIF {
    tPowerTrainCfgIF* CfgIF;
    int    Key, SST, SelectorCtrl, GearNoTrg;
    double Clutch, Gas, Brake;      /* 0..1 */
    double Velocity;                /* m/s */
    int    UserSignal[5];
    struct { double Trq_Brake, Trq_BrakeReg_trg, Trq_T2W, Trq_WhlBearing; } WheelIn[PT_NWHEELS];
    struct { double Trq_trg; } DriveSrcIn[PT_NDRIVESRC];
    int    Ignition;
    int    OperationState;          /* tPTOperationState */
    int    OperationError;          /* -1, 0, 1 */
    int    GearNo;
    double Engine_rotv;             /* rad/s */
    double Trq_Supp2Bdy1[3];        /* Nm, on the body frame Fr1 */
    double Trq_Supp2Bdy1B[3];       /* Nm, on Fr1B */
    double Trq_Supp2BdyEng[3];      /* Nm, on the elastically mounted engine */
    double DL_iDiff_mean;
    struct {
        double rot, rotv;           /* rad, rad/s */
        double Trq_B2W, Trq_Drive, Trq_Supp2WC, Trq_BrakeReg, Trq_BrakeReg_max;   /* Nm */
    } WheelOut[PT_NWHEELS];
};

/* Start record of the start-condition operations, built in StartLastCycle. */
struct tPTStartCond {
    int    GearNo;                  /* the manoeuvre's start gear */
    double Wheel_rotv[PT_NWHEELS];  /* rad/s */
    double Engine_rotv;             /* rad/s */
    double GearBoxOut_rotv;         /* rad/s */
    double Clutch;                  /* start clutch pedal */
};

struct tPowerTrain {
    tPTEngineCUIF EngineCUIF;
    tPTEngineIF   EngineIF;
    struct {
        double Trq_Ext2E;           /* Nm on the crankshaft (DVA VC) */
        double FuelFlow_ext;        /* l/s into the tank (DVA VC) */
        double FuelLevel;           /* % */
    } Engine;
    tPTMotorCUIF  MotorCUIF;
    tPTMotorIF    ISGIF;            /* machine index -1 */
    tPTMotorIF    MotorIF[PT_NMOTORS];
    tPTTransmCUIF TransmCUIF;
    tPTClutchIF   ClutchIF;
    tPTGearBoxIF  GearBoxIF;
    tPTGearBoxIF  GearBoxMIF[PT_NGEARBOXM];
    struct {
        double Trq_Ext2GB_In, Trq_Ext2GB_Out;   /* Nm (DVA VC) */
        double Inert_ExtIn, Inert_ExtOut;       /* kgm2 */
        double i_Ext;
    } GearBox;
    struct {
        int    Stage;               /* DVA VC */
        double Trq_R2GB_In, Trq_R2GB_Out;       /* Nm */
    } Retarder;
    tPTDriveLineIF DriveLineIF;
    struct { double Trq_ext[PT_NDRIVESRC]; } DL;   /* Nm per drive source (DVA VC) */
    tPTBatteryCUIF   BatteryCUIF;
    tPTPowerSupplyIF PowerSupplyIF;
    int           OSRate;           /* sub-steps of the current cycle */
    tPTControlIF  ControlIF;
    tPowerTrainIF IF;
};
extern tPowerTrain PowerTrain;

/* The motor interface of machine idx: -1 the ISG, 0..7 the traction motors; NULL outside. */
tPTMotorIF* PowerTrain_MotorIF(int idx);

/* ======================= Private record ======================= */

/* The selected kind of one class: a copy of its descriptor (all slots NULL when none) and the
 * instance it made. */
struct tPTClassSlot {
    tModelClassDescr Descr;
    void*            Inst;
};

struct tPTFuelTank {
    double FuelDensity;      /* kg/l */
    double FuelHeatValue;
    double TankVolume;       /* l */
    double TankVolume_inv;   /* 1/l */
    double Content;          /* l */
    double EnergyPerLitre;   /* heat value * density */
};

struct tPTConsumerList {
    tPTPowerElement** Elems; /* the entries' addresses (the entries never move); grown at New only */
    int n, cap;
};

/* The last look-up of one machine's limit curve: the motor control unit and the machine's kind
 * evaluate the same curve at the same speed in each sub-step, and the second takes the value
 * (the control unit leaves its look-up out where it needs no limit before the last sub-step). */
struct tPTCurveLookup {
    const LinMap* Map;       /* NULL: none yet */
    double        x, y;
};

/* What a machine's kind says of its last step: a step with the load command of these bits and a
 * shaft speed in [rotvLo, rotvHi] would write the same outputs again (and nothing else that is
 * read). rotvLo > rotvHi: no such step. */
struct tPTMotorSteady {
    uint64_t Load;
    double   rotvLo, rotvHi;   /* rad/s */
};

struct tPowerTrainPriv {
    struct { tPTClassSlot K; tPowerTrainCfgIF CfgIF; } PT;
    struct { tPTClassSlot K; tPTEngineCUCfgIF CfgIF; } EngineCU;
    struct { tPTClassSlot K; tPTEngineCfgIF CfgIF; tPTFuelTank Tank; } Engine;
    struct {
        tPTClassSlot    K;
        tPTMotorCUCfgIF CfgIF;
        /* 1: the kind's last step left what it writes in an early sub-step as that step would
         * write it again from the same commands (main thread; see PTMotorCU_Calc) */
        int             EarlySteady;
    } MotorCU;
    struct {
        tPTClassSlot      K;
        tPTMotorCfgIF     CfgIF;
        tPTPowerElement*  PwrElem;
        tPTCurveLookup    TrqLookup;   /* of the limit curve, main thread */
        tPTMotorSteady    Steady;      /* written by the kind, main thread */
    } ISG, Motor[PT_NMOTORS];
    struct { tPTClassSlot K; tPTTransmCUCfgIF CfgIF; } TransmCU;
    struct { tPTClassSlot K; tPTClutchCfgIF CfgIF; } Clutch;
    struct { tPTClassSlot K; tPTGearBoxCfgIF CfgIF; } GearBox, GearBoxM[PT_NGEARBOXM];
    struct { tPTClassSlot K; tPTDriveLineCfgIF CfgIF; } DriveLine;
    struct { tPTClassSlot K; tPTBatteryCUCfg Cfg; } BatteryCU;
    struct {
        tPTClassSlot      K;
        tPTPowerSupplyCfg Cfg;
        double            Pwr_LV_aux, Pwr_HV1_aux, Pwr_HV2_aux;   /* W */
        tPTConsumerList   Consumers[3];                          /* LV, HV1, HV2 */
    } PowerSupply;
    struct { tPTClassSlot K; tPTControlCfgIF CfgIF; } Control;
    tControlPID IdleCtrl[PT_NWHEELS];   /* the idle wheel control */
    double vxMin[PT_NWHEELS];           /* m/s, lowest wheel speed of the drive line */
    double DeltaT_Comp;                 /* s, the drive line's sub-step; -1 flexible shafts */
    /* W, for the power balance and the "PwrO"/"PwrI" quantities */
    double PwrO_Engine, PwrI_Clutch, PwrO_Clutch, PwrI_GearBox, PwrO_GearBox;
    /* 1 in the sub-steps of a Generic cycle before its last (main thread): the support torques,
     * the power terms and the wheel outputs in PowerTrain.IF are cleared or overwritten in every
     * sub-step and read only after the cycle, so those sub-steps leave them out
     * (PT_BooksSubStep) */
    int EarlySubStep;
    /* 1 in the sub-steps of a Generic cycle after its first (main thread): what a unit takes
     * from the cycle's inputs alone (wheel loads, vehicle speed, simulation state, the control
     * unit's commands) and what no sub-step changes is already in place and the same to the bit
     * (PT_CycleInputsInPlace) */
    int LaterSubStep;
    /* 1 in the sub-steps of a Generic cycle before its last two (main thread): a unit read in
     * the following sub-step and after the cycle only is read nowhere in these */
    int EarlierSubStep;
    /* 1 during a PowerTrain_Calc whose cycle does not form the power balance (PowerCalcOn set,
     * PowerBalance_Forms 0): the power terms that feed nothing but the balance's own quantities
     * are left out (PT_FormsPowerTerms); 0 outside it, so a unit stepped on its own forms them
     * whenever PowerCalcOn is set */
    int PwrTermsOff;
};
extern tPowerTrainPriv powerTrain;

/* Whether the current sub-step books what only a cycle's last sub-step decides: support torques,
 * the power terms of the drive line and the power balance, and the wheel outputs handed to the
 * vehicle. */
inline bool PT_BooksSubStep(void)
{
    return powerTrain.EarlySubStep == 0;
}

/* Whether an earlier sub-step of this cycle already copied or derived what depends only on the
 * cycle's inputs, which no sub-step changes. */
inline bool PT_CycleInputsInPlace(void)
{
    return powerTrain.LaterSubStep != 0;
}

/* ======================= Operation types of the kinds ======================= */
/* A kind stores exactly these types in its slots (Model_SetSlot); the frames call through them.
 * Delete, DeclQuants and the parameters-changed check have the common types of base/Model.h. */

enum {
    PT_SLOT_MODELCHECK = 6,
    PT_SLOT_REPEATS = 7,        /* of the ECU, engine, clutch and gearbox (see tPTRepeatsFunc) */
    PT_SLOT_STARTCOND = 8,      /* the parameters-changed slot of the engine, ECU, motor, MCU and control */
    PT_SLOT_PARAMSCHANGED = 9   /* of PowerTrain, clutch, gearbox, drive line and TCU */
};

typedef int (*tPTModelCheckFunc)(void* inst, tInfo* mcInf);   /* 0 or negative */
/* Slot 7 of the ECU, engine, clutch and gearbox kinds, int (void* inst, tPTxxxIF* trial,
 * double dt) with the class's interface type: whether a step with the inputs in trial (a copy of
 * the interface, which the call may write) would leave the instance as it is. The kind steps a
 * copy of its state on trial (or forms by name what its step writes there) and says 1 only when
 * that stayed the same to the bit and the step read no angle; the frame compares what the step
 * wrote into trial. A kind that says 1
 * integrates its angle as rot_in += rotv_in * dt and does nothing else with it. */

typedef void* (*tPowerTrainNewFunc)(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
typedef int   (*tPowerTrainCalcFunc)(void* inst, tPowerTrainIF* IF, double dt);
typedef int   (*tPowerTrainStartCondFunc)(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);

typedef void* (*tPTEngineNewFunc)(tInfo* inf, tPTEngineCfgIF* cfg, const char* key, const char* suffix);
typedef int   (*tPTEngineCalcFunc)(void* inst, tPTEngineIF* IF, double dt);

typedef void* (*tPTClutchNewFunc)(tInfo* inf, tPTClutchCfgIF* cfg, const char* key, const char* suffix);
typedef int   (*tPTClutchCalcFunc)(void* inst, tPTClutchIF* IF, double dt);
typedef int   (*tPTClutchStartCondFunc)(void* inst, const tPTClutchStartCond* sc, tPTClutchIF* IF);

typedef void* (*tPTGearBoxNewFunc)(tInfo* inf, tPTGearBoxCfgIF* cfg, const char* key, const char* suffix);
typedef int   (*tPTGearBoxCalcFunc)(void* inst, tPTGearBoxIF* IF, double dt);
typedef int   (*tPTGearBoxStartCondFunc)(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF);

typedef void* (*tPTDriveLineNewFunc)(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* key);
typedef int   (*tPTDriveLineCalcFunc)(void* inst, tPTDriveLineIF* IF, double dt);
typedef int   (*tPTDriveLineStartCondFunc)(void* inst, const double* Wheel_rotv, tPTDriveLineIF* IF);

typedef void* (*tPTEngineCUNewFunc)(tInfo* inf, tPTEngineCUCfgIF* cfg, const char* key);
typedef int   (*tPTEngineCUCalcFunc)(void* inst, tPTEngineCUIF* IF, double dt);
typedef void* (*tPTMotorNewFunc)(tInfo* inf, tPTMotorCfgIF* cfg, const char* key, const char* suffix);
typedef int   (*tPTMotorCalcFunc)(void* inst, tPTMotorIF* IF, double dt);
typedef void* (*tPTMotorCUNewFunc)(tInfo* inf, tPTMotorCUCfgIF* cfg, const char* key);
typedef int   (*tPTMotorCUCalcFunc)(void* inst, tPTMotorCUIF* IF, double dt);
typedef void* (*tPTTransmCUNewFunc)(tInfo* inf, tPTTransmCUCfgIF* cfg, const char* key);
typedef int   (*tPTTransmCUCalcFunc)(void* inst, tPTTransmCUIF* IF, double dt);
typedef int   (*tPTTransmCUStartCondFunc)(void* inst, const int* GearNo, tPTTransmCUIF* IF);
typedef void* (*tPTControlNewFunc)(tInfo* inf, tPTControlCfgIF* cfg, const char* key);
typedef int   (*tPTControlCalcFunc)(void* inst, tPTControlIF* IF, double dt);

/* ======================= Powertrain class frame ======================= */
/* All return 0 on success and -1 on failure unless said otherwise. */

/* Program start: clears both records (StrategyMode -1) and declares the classes' outside-model
 * proxies. */
int  PowerTrain_Init(void);
/* The kinds Generic and Dummy (and what later kinds add); once, from the vehicle's register. */
void PowerTrain_RegisterAll(void);
/* The class quantities below "PT." and, with the power balance on, "PwrD.PT.". */
int  PowerTrain_DeclQuants(void);
/* The powertrain of a test run from the vehicle data set; its bodies go to the car (see
 * tPTCarBodies). After an unknown kind or a failed kind New the Dummy kind runs and -1 is
 * returned. */
struct tPTCarBodies;
int  PowerTrain_New(tInfo* vhcl, const tPTCarBodies& car);
/* One cycle of dt s: the kind's result (negative on failure). */
int  PowerTrain_Calc(double dt);
/* The output step alone (the powertrain marked as disabled); 0. */
int  PowerTrain_CalcDisabled(void);
/* The operation state outside models get outside Simulate. */
int  PowerTrain_GetOperationState(void);
int  PowerTrain_Delete(void);
void PowerTrain_Cleanup(void);
/* In place of PowerTrain_New for a disabled powertrain: idle engine speed, state Drive, the idle
 * wheel control. */
int  PowerTrain_InitExtIdle(tInfo* vhcl);
int  PowerTrain_IdleCtrl_New(tInfo* inf);
void PowerTrain_IdleWheels(double dt);
/* The class configuration of an outside model from its parameters (messages name the kind). */
int  PowerTrain_ReadCfgIF(tInfo* inf, tPowerTrainCfgIF* cfg, const char* kindName);

/* Where the powertrain's New puts its bodies: the built-in car above it takes those on Fr1A,
 * Fr1B, the engine frame, the cab and the platform (AddBodies, Car_AddPTBodies) and one per
 * corner FL, FR, RL, RR, RL2, RR2, FL2, FR2 (AddCornerBodies, Car_AddPTBodies2). Empty (no
 * built-in car, or a vehicle-class model, which keeps its own masses): the bodies stay out. */
struct tPTCarBodies {
    int (*AddBodies)(const tMassBody* bA, const tMassBody* bB, const tMassBody* bEng,
                     const tMassBody* bCab, const tMassBody* bPlf);
    int (*AddCornerBodies)(const tMassBody* const b[PT_NWHEELS]);
};

/* What the model check's rig drives and reads above the powertrain: the vehicle control's step
 * (manoeuvre commands into the powertrain's inputs), the vehicle operator's step, the manoeuvres'
 * gearbox settings, whose shift speeds the rig's driver follows, and the mass of the built-in
 * car's body (CarMass, kg) and of each attached trailer (TrailerMass of 0 or 1, kg). Without the
 * first three the drive-force characteristic fails; without the masses the rig takes
 * Vehicle.BodyMassCopy alone. */
struct tDrivManGearBox;
struct tPTModelCheckRig {
    int (*VehicleControlCalc)(void);
    int (*OperatorCalc)(double dt);
    const tDrivManGearBox* GearBox;
    double (*CarMass)(void);
    double (*TrailerMass)(int index);
};

/* The powertrain's model check (selection parameters inf): the kind's report when
 * "VehicleChar_BeforePre.DoIt" is 1, then the drive-force characteristic. -1 when the
 * characteristic failed, else the report's result (0 without one). */
int  PowerTrain_ModelCheck(tInfo* inf, const tPTModelCheckRig& rig);
/* The drive-force characteristic: 1 not selected, 0 done, -1 failed. */
int  PowerTrain_ModelCheck_Run(tInfo* inf, const tPTModelCheckRig& rig);
/* One sweep of strategy mode (8 EngDrive, 7 Boost, 4 ElecDrive) in direction +1/-1 from the start
 * speed (m/s) into one data file: 0, or -1 when the file cannot be opened. */
int  PowerTrain_ModelCheck_DriveChar(int mode, int direction, double start, const tPTModelCheckRig& rig);

/* A component body: key.mass and key.I (both required with required set, else optional) into
 * body[0] (mass) and body[1..9] (the inertia turned into the vehicle frame by the mounting
 * angles, row by row). */
int  PT_ReadBody(tInfo* inf, const char* key, double body[10], const double angles[3], int required);
/* PT_ReadBody into a component body: mass and inertia replaced, mount and position kept. */
int  PT_ReadBodyInto(tInfo* inf, const char* key, tPTBody* bdy, int required);
/* The mounting rotation R = Rz(gamma) Ry(beta) Rx(alpha) of angles (alpha, beta, gamma), rows. */
void PT_MountRotation(const double angles[3], double R[3][3]);
/* Adds a component's body into slot mount (0..12) of cfg->Bdy; -1 for another mount. */
int  PT_AddBody(tPowerTrainCfgIF* cfg, const tMassBody* body, int mount);
/* The wheel loads of a powertrain integrating its own wheels: inertias scaled at low speed,
 * brake torques that cannot more than stop a wheel, the external torque per wheel. */
void PT_WheelLoads(double dt, const double* Iyy, double* IyyScaled, double* TrqExt);

/* Support torques: the x and y of the three accumulators cleared per sub-step; a reaction
 * torque booked about axis on mount body number mount. A sub-step that books nothing returns at
 * once, without a call (the Booked forms do the work). */
void PT_ResetSuppTrqBooked(void);
void PT_AddSuppTrqBooked(int mount, const double axis[3], double trq);
inline void PT_ResetSuppTrq(void)
{
    if (PT_BooksSubStep())
        PT_ResetSuppTrqBooked();
}
inline void PT_AddSuppTrq(int mount, const double axis[3], double trq)
{
    if (PT_BooksSubStep())
        PT_AddSuppTrqBooked(mount, axis, trq);
}

/* ======================= Component class frames ======================= */

/* Engine with fuel tank. */
int  PTEngine_New(tInfo* vhcl);
int  PTEngine_Calc(double dt);
int  PTEngine_Delete(void);
void PTEngine_Reset(void);
void PTEngine_DeclQuants(void);
int  PTEngine_ReadCommon(tInfo* inf, tPTEngineCfgIF* cfg, const char* label);

/* Start clutch and main gearbox. */
int  PTClutch_New(tInfo* vhcl);
int  PTClutch_Calc(double dt);
int  PTClutch_StartCond(const tPTClutchStartCond* sc);
int  PTClutch_Delete(void);
void PTClutch_Reset(void);
void PTClutch_DeclQuants(void);
int  PTClutch_ReadCommon(tInfo* inf, tPTClutchCfgIF* cfg, const char* label, const char* suffix);
int  PTGearBox_New(tInfo* vhcl);
int  PTGearBox_Calc(double dt);
int  PTGearBox_StartCond(const tPTGearBoxStartCond* sc);
int  PTGearBox_Delete(void);
void PTGearBox_Reset(void);
void PTGearBox_DeclQuants(void);
int  PTGearBox_ReadCommon(tInfo* inf, tPTGearBoxCfgIF* cfg, const char* label, const char* suffix);

/* A steady step of the ECU, the engine, the clutch and the gearbox: _Repeats says whether the
 * class's step, with its inputs taken now, would write its outputs and the kind's state as they
 * are (the angle a kind integrates aside); _Repeat is then that step without the kind's, the
 * inputs taken and the angle integrated as the kind would. Main thread, no side effects in
 * _Repeats. */
bool PTEngineCU_Repeats(double dt);
bool PTEngine_Repeats(double dt);
bool PTClutch_Repeats(double dt);
bool PTGearBox_Repeats(double dt);
/* The repeats, inline in the sub-steps: the other inputs (and the engine's tank) are in place,
 * as the test found them. */
inline void PTEngineCU_Repeat(double)
{
    PowerTrain.EngineCUIF.rot = PowerTrain.EngineIF.rot;
}
inline void PTEngine_Repeat(double)
{
    PowerTrain.EngineIF.rot = PowerTrain.ClutchIF.rot_in;
}
inline void PTClutch_Repeat(double dt)
{
    tPowerTrain& PT = PowerTrain;
    tPTClutchIF& IF = PT.ClutchIF;
    IF.rot_out = PT.GearBoxIF.rot_in;
    IF.rot_in += IF.rotv_in * dt;
    PT.ISGIF.rot = IF.rot_in;
}
inline void PTGearBox_Repeat(double dt)
{
    tPTGearBoxIF& IF = PowerTrain.GearBoxIF;
    IF.rot_in += IF.rotv_in * dt;
}
/* Whether machine idx's next step would repeat its last (the kind's tPTMotorSteady, with the
 * load command taken now); true without a kind. */
bool PTMotor_Repeats(int idx);
/* The ISG's step after a PTMotor_Repeats(-1) that said yes, early in a Generic cycle: the level
 * voltage taken. */
void PTMotor_RepeatISG(void);

/* Drive line. */
int  PTDriveLine_New(tInfo* vhcl);
int  PTDriveLine_CalcStep(double dt, int coupled);
int  PTDriveLine_Calc(double dt);
int  PTDriveLine_StartCond(const double* Wheel_rotv);
/* The drive sources' input torques cleared before the classes add theirs; in a Generic cycle's
 * later sub-steps only source 0 is rebuilt: no sub-step of that kind adds to the others, which
 * hold the first sub-step's external torques. Inline: asked in every sub-step. */
inline void PTDriveLine_ClearDriveTrq(void)
{
    if (PT_CycleInputsInPlace()) {
        PowerTrain.DriveLineIF.DriveIn[0].Trq_in = 0.0;
        return;
    }
    for (auto& d : PowerTrain.DriveLineIF.DriveIn)
        d.Trq_in = 0.0;
}
int  PTDriveLine_Delete(void);
void PTDriveLine_Reset(void);
void PTDriveLine_DeclQuants(void);
int  PTDriveLine_ReadCommon(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* label);

/* The model-check report of a component class (slot 6 of its kind): 0 without one. */
int  PTEngine_ModelCheck(tInfo* mcInf);
int  PTClutch_ModelCheck(tInfo* mcInf);
int  PTGearBox_ModelCheck(tInfo* mcInf);
int  PTDriveLine_ModelCheck(tInfo* mcInf);

/* Control unit, engine and motor control units, electric machines (idx -1 ISG, 0..3 traction
 * motors), transmission control unit, battery control unit and power supply. */
int  PTControl_New(tInfo* vhcl);
int  PTControl_Calc(double dt);
void PTControl_Delete(void);
int  PTEngineCU_New(tInfo* vhcl);
int  PTEngineCU_Calc(double dt);
int  PTEngineCU_Delete(void);
void PTEngineCU_DeclQuants(void);
int  PTMotor_New(tInfo* vhcl, int idx);
int  PTMotor_Calc(double dt, int idx);
void PTMotor_Delete(int idx);
/* The configuration of a machine that an outside unit serves, below "PowerTrain.Motor" + suffix;
 * the two torque curves belong to the caller on success, nothing is kept on failure. */
int  PTMotor_ReadCfgIF(tInfo* inf, tPTMotorCfgIF* cfg, const char* kindName, const char* suffix);
int  PTMotorCU_New(tInfo* vhcl);
int  PTMotorCU_Calc(double dt);
void PTMotorCU_Delete(void);
int  PTTransmCU_New(tInfo* vhcl);
int  PTTransmCU_Calc(double dt);
int  PTTransmCU_StartCond(const int* GearNo);   /* main gearbox, then motor gearboxes 0..7 */
void PTTransmCU_Delete(void);
/* "PowerTrain.TCU.AutoWithMan" (default 1) into cfg; -1 when the read failed. */
int  PTTransmCU_ReadCfgIF(tInfo* inf, tPTTransmCUCfgIF* cfg, const char* kindName);
/* The user's own shift avoidance: the decision and a hook run once per shift control that uses
 * it. Set from the user's project before the test run starts; NULL keeps what is stored. */
typedef int (*tPTUserShiftAvoidFunc)(void);
typedef void (*tPTUserShiftAvoidNewFunc)(void);
extern tPTUserShiftAvoidFunc    User_ShiftAvoidFunc;
extern tPTUserShiftAvoidNewFunc User_ShiftAvoid_New;
void PTTransmCU_SetUserShiftAvoidFunc(tPTUserShiftAvoidFunc fn);
void PTTransmCU_SetUserShiftAvoidNew(tPTUserShiftAvoidNewFunc fn);
int  PTBatteryCU_New(tInfo* vhcl);
int  PTBatteryCU_Calc(double dt);
void PTBatteryCU_Delete(void);
int  PTPowerSupply_New(tInfo* vhcl);
int  PTPowerSupply_Calc(double dt);
void PTPowerSupply_Delete(void);
/* A new consumer entry on level 0 LV, 1 HV1, 2 HV2, valid until the power supply is deleted; NULL
 * after "PowerTrain.PowerSupply: Out of memory." or for another level. At New only. */
tPTPowerElement* PTPowerSupply_AddConsumer(int level);

/* The outside-model (FMU) proxies of the classes, declared by PowerTrain_Init. */
void PTBattery_FMU_Register(void);
void PTBatteryCU_FMU_Register(void);
void PTClutch_FMU_Register(void);
void PTControl_FMU_Register(void);
void PTControlOSM_FMU_Register(void);
void PTEngine_FMU_Register(void);
void PTEngineCU_FMU_Register(void);
void PTGearBox_FMU_Register(void);
void PTDriveLine_FMU_Register(void);
void PTDriveLineXWD_FMU_Register(void);
void PTGenCoupling_FMU_Register(void);
void PTMotor_FMU_Register(void);
void PTMotorCU_FMU_Register(void);
void PTPowerSupply_FMU_Register(void);
void PTTransmCU_FMU_Register(void);
void PowerTrain_FMU_Register(void);
void PowerTrainXWD_FMU_Register(void);

/* ======================= Kinds Generic and Dummy ======================= */

/* The instance record of the Generic kind (and of the hybrid and electric kinds, since one
 * powertrain kind exists at a time). */
struct tDynOSRate {
    int     Active;          /* 0: the count stays at its initial value */
    int     OSRate;          /* the current sub-step count */
    int     OSRateMin;
    int     OSRateMax;
    int     StableCount;     /* adaptations since the last instability */
    int     StabCountReq;    /* calm adaptations needed before the count is lowered */
    int     nValues;
    int*    RevCount;        /* heap [nValues]: growing sign reversals in a row */
    double* Prev;            /* heap [nValues]: the values of the previous check */
};

struct tPTGeneric {
    tDynOSRate DynOSRate;
    int        nStabStates;
    double*    StabStates[PT_NSTABSTATES];      /* state derivatives the stability test watches */
    double*    StabStates_q[PT_NSTABSTATES];    /* and their states, for the set-up search */
    double*    StabStates_qp[PT_NSTABSTATES];
    struct {
        int       Active;
        int       Secondary;   /* 1: on the gearbox output */
        LinMap2D* Map;         /* Nm over shaft speed (rad/s) and stage */
        double    Ratio;
    } Retarder;
    int        nWheels;
    int        EngineSideRepeated;   /* the last cycle's early sub-steps repeated the engine side */
};
extern tPTGeneric MyPTGeneric;

void PowerTrain_Generic_Register(void);
void PowerTrain_Dummy_Register(void);
/* The Generic kind's operations (also for the kinds that build on it). */
void* PowerTrain_Generic_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_Generic_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_Generic_Delete(void* inst);
void  PowerTrain_Generic_DeclQuants(void* inst);
int   PowerTrain_Generic_ModelCheck(void* inst, tInfo* mcInf);
int   PowerTrain_Generic_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);

/* ======================= Adaptive sub-step count ======================= */

/* Keys below prefix + "DynOSRate.": Active (default defActive), OSRateInit (defOSRateInit),
 * OSRateMin (1, at least 1), OSRateMax (100), StabCountReq (5). */
void DynOSRate_New(tInfo* inf, const char* prefix, tDynOSRate* r, int defActive, int nValues,
                   int defOSRateInit);
void DynOSRate_Reset(tDynOSRate* r);
void DynOSRate_Delete(tDynOSRate* r);
/* Once per sub-step with the nValues watched values: 1 when one of them has reversed its sign
 * with growing magnitude more than 3 times in a row. */
int  DynOSRate_CheckStab(tDynOSRate* r, const double* values);
/* Once per cycle after the sub-steps: the count of the next cycle. 0. */
int  DynOSRate_Adapt(tDynOSRate* r);

#endif

/*
 * FMU proxies of the whole powertrain and of the any-wheel-drive powertrain. The PowerTrain
 * proxy alone looks at the simulation state after each step (the idle phase's pseudo operation
 * state).
 *
 * Tables in declaration order: parameters, then the ports in the order of their fields in the
 * interface record; only the first four wheels, motors and motor gearboxes are coupled.
 */
#include "powertrain/fmu/PTFMU.h"

#include "powertrain/fmu/ptFMUInt.h"
#include "core/SimCore.h"

namespace {

/* ---- PowerTrain ---- */

using tPTWheelIn = PTFMU_TYPEOF(tPowerTrainIF, WheelIn[0]);
using tPTWheelOut = PTFMU_TYPEOF(tPowerTrainIF, WheelOut[0]);

// One wheel's rows, with offsets counted from the start of that wheel's record. PowerTrainVars
// repeats them four times under "WheelIn.%s.", so the third wheel's first row becomes
// "WheelIn.RL.Trq_Brake" at the offset of WheelIn[0] plus 2 * sizeof(tPTWheelIn) plus the offset
// of Trq_Brake. Four rows for four wheels give 16 inputs. The record type comes through
// PTFMU_TYPEOF, and the group refuses to compile when its array elements are of another type.
constexpr tPTFMUVar PTWheelIn[] = {
    PTFMU_PORT(tPTWheelIn, "Trq_Brake", "Nm", DDT_Double, PTFMU_IN, Trq_Brake),
    PTFMU_PORT(tPTWheelIn, "Trq_BrakeReg_trg", "Nm", DDT_Double, PTFMU_IN, Trq_BrakeReg_trg),
    PTFMU_PORT(tPTWheelIn, "Trq_T2W", "Nm", DDT_Double, PTFMU_IN, Trq_T2W),
    PTFMU_PORT(tPTWheelIn, "Trq_WhlBearing", "Nm", DDT_Double, PTFMU_IN, Trq_WhlBearing),
};
// Each row carries its own direction, because the group entry that uses the table only says
// PTFMU_GROUP. A row marked PTFMU_IN here would turn that signal into an input on four wheels at
// once. Seven rows for four wheels make 28 outputs, all of FL declared before the first of FR.
constexpr tPTFMUVar PTWheelOut[] = {
    PTFMU_PORT(tPTWheelOut, "rot", "rad", DDT_Double, PTFMU_OUT, rot),
    PTFMU_PORT(tPTWheelOut, "rotv", "rad/s", DDT_Double, PTFMU_OUT, rotv),
    PTFMU_PORT(tPTWheelOut, "Trq_B2W", "Nm", DDT_Double, PTFMU_OUT, Trq_B2W),
    PTFMU_PORT(tPTWheelOut, "Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, Trq_Drive),
    PTFMU_PORT(tPTWheelOut, "Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2WC),
    PTFMU_PORT(tPTWheelOut, "Trq_BrakeReg", "Nm", DDT_Double, PTFMU_OUT, Trq_BrakeReg),
    PTFMU_PORT(tPTWheelOut, "Trq_BrakeReg_max", "Nm", DDT_Double, PTFMU_OUT, Trq_BrakeReg_max),
};
// Parameters have to stay ahead of the ports, and their order also fixes the layout of the
// configuration copy, whose element 0 is taken by the pseudo operation state flag. So nWheels
// lands in element 1, the four Iyy values in 2 to 5 and WheelRadius in 6; the 16 parameters need
// 17 elements. Inserting a parameter shifts those after it. The torque vectors are written out per
// component, since "%s" would name their elements FL, FR and so on instead of rx, ry and rz.
// DriveSrcIn steps over whole records but declares just Trq_trg of each, as d0 to d3.
constexpr tPTFMUVar PowerTrainVars[] = {
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.nWheels", "", DDT_Int, nWheels),
    PTFMU_PARAMS(tPowerTrainCfgIF, "CfgIF.%s.Iyy", "kgm2", DDT_Double, Iyy, 4),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.WheelRadius", "m", DDT_Double, WheelRadius),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.Aero_Frcx", "N", DDT_Double, Aero_Frcx),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.StartEngineWithSST", "", DDT_Int, StartEngineWithSST),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.PTKind", "", DDT_Int, PTKind),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.GBKind", "", DDT_Int, GBKind),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.nFGears", "", DDT_Int, nFGears),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.nBGears", "", DDT_Int, nBGears),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.DL_iDiff_mean", "", DDT_Double, DL_iDiff_mean),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.Engine_rotv_max", "rad/s", DDT_Double, Engine_rotv_max),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.Engine_rotv_idle", "rad/s", DDT_Double, Engine_rotv_idle),
    PTFMU_PARAM(tPowerTrainCfgIF, "CfgIF.Velocity_max", "m/s", DDT_Double, Velocity_max),
    PTFMU_PORT(tPowerTrainIF, "Key", "", DDT_Int, PTFMU_IN, Key),
    PTFMU_PORT(tPowerTrainIF, "SST", "", DDT_Int, PTFMU_IN, SST),
    PTFMU_PORT(tPowerTrainIF, "SelectorCtrl", "", DDT_Int, PTFMU_IN, SelectorCtrl),
    PTFMU_PORT(tPowerTrainIF, "GearNoTrg", "", DDT_Int, PTFMU_IN, GearNoTrg),
    PTFMU_PORT(tPowerTrainIF, "Clutch", "", DDT_Double, PTFMU_IN, Clutch),
    PTFMU_PORT(tPowerTrainIF, "Gas", "", DDT_Double, PTFMU_IN, Gas),
    PTFMU_PORT(tPowerTrainIF, "Brake", "", DDT_Double, PTFMU_IN, Brake),
    PTFMU_PORT(tPowerTrainIF, "Velocity", "m/s", DDT_Double, PTFMU_IN, Velocity),
    PTFMU_PORTS(tPowerTrainIF, "UserSignal.s%i", "", DDT_Int, PTFMU_IN, UserSignal, 5),
    PTFMU_SUBS(tPowerTrainIF, "WheelIn.%s.", tPTWheelIn, WheelIn, 4, PTWheelIn),
    PTFMU_PORTS(tPowerTrainIF, "DriveSrcIn.d%i.Trq_trg", "Nm", DDT_Double, PTFMU_IN, DriveSrcIn, 4, .Trq_trg),
    PTFMU_PORT(tPowerTrainIF, "Ignition", "", DDT_Int, PTFMU_OUT, Ignition),
    PTFMU_PORT(tPowerTrainIF, "OperationState", "", DDT_Int, PTFMU_OUT, OperationState),
    PTFMU_PORT(tPowerTrainIF, "OperationError", "", DDT_Int, PTFMU_OUT, OperationError),
    PTFMU_PORT(tPowerTrainIF, "GearNo", "", DDT_Int, PTFMU_OUT, GearNo),
    PTFMU_PORT(tPowerTrainIF, "Engine_rotv", "rad/s", DDT_Double, PTFMU_OUT, Engine_rotv),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2Bdy1.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[0]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2Bdy1.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[1]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2Bdy1.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[2]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2Bdy1B.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[0]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2Bdy1B.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[1]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2Bdy1B.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[2]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2BdyEng.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng[0]),
    PTFMU_PORT(tPowerTrainIF, "Trq_Supp2BdyEng.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng[1]),
    PTFMU_PORT(tPowerTrainIF, "DL_iDiff_mean", "", DDT_Double, PTFMU_OUT, DL_iDiff_mean),
    PTFMU_SUBS(tPowerTrainIF, "WheelOut.%s.", tPTWheelOut, WheelOut, 4, PTWheelOut),
};
// These entries describe configuration keys and set nothing: a default quoted here has to be kept
// in step by hand with the code that reads the key. The texts use the units a user enters, while
// the parameters above are declared in SI units, so 800rpm corresponds to about 83.8 rad/s and
// 260km/h to about 72.2 m/s. Keys and parameters don't map one to one either: iForwardGears is a
// list of ratios, whereas the FMU gets the count nFGears. An entry holds at most six lines; a
// seventh would not compile.
constexpr tPTFMUDoc PowerTrainDocs[] = {
    {"PowerTrain.PTKind", FMU_CFG_STRING, {"Specifies the kind of the powertrain model.", "Following kinds are supported: Generic,", "HEV_Parallel_P1, HEV_Parallel_P2, HEV_AxleSplit,", "HEV_PowerSplit, HEV_Serial, HEV_Any, BEV."}},
    {"PowerTrain.Control.StartEngineWithSST", FMU_CFG_STRING, {"Control element for switching operation states:", "1 = switch operation states with start button", "0 = switch operation states with key only", "Default is 1"}},
    {"PowerTrain.Control.Velocity_max", FMU_CFG_STRING, {"Specifies the vehicle maximum possible velocity", "for instruments.", "Default is 260km/h"}},
    {"PowerTrain.Engine.rotv_idle", FMU_CFG_STRING, {"Specifies the engine idle speed of the engine.", "Default is 800rpm"}},
    {"PowerTrain.Engine.rotv_max", FMU_CFG_STRING, {"Specifies the engine maximum speed of the engine.", "Default is 8000rpm"}},
    {"PowerTrain.GearBox.GBKind", FMU_CFG_STRING, {"Specifies the kind of the gearbox.", "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual."}},
    {"PowerTrain.GearBox.iForwardGears", FMU_CFG_STRING, {"State the transmission ratio for every single", "forward gear of the gearbox. Only required if", "manual gearbox or automatic gearbox with manual", "gear target are used."}},
    {"PowerTrain.GearBox.iBackwardGears", FMU_CFG_STRING, {"State the transmission ratio for every single", "backward gear of the gearbox. Only required if", "manual gearbox or automatic gearbox with manual", "gear target are used."}},
    {"PowerTrain.DL.iDiff_mean", FMU_CFG_STRING, {"Specifies the driveline mean differential ratio.", "Default is 3.0"}},
};

// The initializers are positional, so they must follow the field order of tPTFMUClass. The lambda
// captures nothing and therefore converts to the plain function pointer of the reader; it restores
// the record type from void*, which is right as long as this row is used with a tPowerTrainCfgIF,
// as PowerTrain_FMU_New does. It drops the suffix because the common reader takes none. The
// closing 1 requests the pseudo operation state setting that PowerTrain_FMU_Calc later looks up in
// the copy.
constexpr tPTFMUClass PowerTrainClass = {ModelClass_PowerTrain, "PowerTrain", "", PTFMU_STEP_CYCLE,
    [](tInfo* p, void* c, const char* k, const char* ) { return PowerTrain_ReadCfgIF(p, static_cast<tPowerTrainCfgIF*>(c), k); },
    "PowerTrain: Out of memory.", PowerTrainVars, PowerTrainDocs, 1};

/* ---- PowerTrainXWD ---- */

using tXWDCfg = tPowerTrainXWDCfgIF;
using tXWDIF = tPowerTrainXWDIF;

// Used once for BattLV and once for BattHV, giving names such as "CfgIF.BattHV.SOC_min", so a row
// added here adds two parameters and moves those declared after the batteries in the configuration
// copy. Both members must be of type tPTXWDBattCfg, or the group does not compile.
constexpr tPTFMUVar XWDBattCfg[] = {
    PTFMU_PARAM(tPTXWDBattCfg, "SOC_min", "%", DDT_Double, SOC_min),
    PTFMU_PARAM(tPTXWDBattCfg, "SOC_max", "%", DDT_Double, SOC_max),
    PTFMU_PARAM(tPTXWDBattCfg, "Capacity", "Ah", DDT_Double, Capacity),
    PTFMU_PARAM(tPTXWDBattCfg, "Voltage", "V", DDT_Double, Voltage),
};
// The starter generator and the four motors share these rows, which makes 3 * 5 = 15 inputs.
// "MotorIn.m2.Trq_trg" is found at the offset of MotorIn.m[0] plus 2 * sizeof(tPTXWDMachineIn)
// plus the offset of Trq_trg. The engine is not covered: its load and targets are separate rows in
// PowerTrainXWDVars.
constexpr tPTFMUVar XWDMachineIn[] = {
    PTFMU_PORT(tPTXWDMachineIn, "Load", "", DDT_Double, PTFMU_IN, Load),
    PTFMU_PORT(tPTXWDMachineIn, "Trq_trg", "Nm", DDT_Double, PTFMU_IN, Trq_trg),
    PTFMU_PORT(tPTXWDMachineIn, "rotv_trg", "rad/s", DDT_Double, PTFMU_IN, rotv_trg),
};
// Serves at two depths: directly for ClutchIn, and nested twice in every gearbox input. With five
// gearboxes that is 1 + 2 * 5 = 11 uses, so one more row means eleven more inputs. It has to be
// defined before XWDGearBoxIn, which takes its address and length at compile time.
constexpr tPTFMUVar XWDClutchTrg[] = {
    PTFMU_PORT(tPTXWDClutchTrg, "Pos", "", DDT_Double, PTFMU_IN, Pos),
    PTFMU_PORT(tPTXWDClutchTrg, "rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, rotv_out_trg),
    PTFMU_PORT(tPTXWDClutchTrg, "Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, Trq_out_trg),
};
// Groups may contain groups, with names and offsets adding up level by level:
// "GearBoxM_In.GB_m1.Clutch_dis.Pos" is the array start, plus one gearbox record, plus the offset
// of Clutch_dis, plus that of Pos. A nested group counts as one row, so nRows is 8 although a
// gearbox yields 6 + 2 * 3 = 12 inputs. The main gearbox and the four motor gearboxes together
// make 60.
constexpr tPTFMUVar XWDGearBoxIn[] = {
    PTFMU_PORT(tPTXWDGearBoxIn, "GearNoTrg", "", DDT_Int, PTFMU_IN, GearNoTrg),
    PTFMU_PORT(tPTXWDGearBoxIn, "GearNoTrg_dis", "", DDT_Int, PTFMU_IN, GearNoTrg_dis),
    PTFMU_PORT(tPTXWDGearBoxIn, "set_ParkBrake", "", DDT_Int, PTFMU_IN, set_ParkBrake),
    PTFMU_PORT(tPTXWDGearBoxIn, "i_trg", "", DDT_Double, PTFMU_IN, i_trg),
    PTFMU_PORT(tPTXWDGearBoxIn, "rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, rotv_in_trg),
    PTFMU_PORT(tPTXWDGearBoxIn, "Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, Trq_out_trg),
    PTFMU_SUB(tPTXWDGearBoxIn, "Clutch.", tPTXWDClutchTrg, Clutch, XWDClutchTrg),
    PTFMU_SUB(tPTXWDGearBoxIn, "Clutch_dis.", tPTXWDClutchTrg, Clutch_dis, XWDClutchTrg),
};
// The last row is an array inside a record that is itself repeated, so a full name can hold two
// marks: "MotorOut.m1.i_M2W.RL". This passes the compile-time check because each table's name part
// is checked against its own count and not the joined name. A machine gives 5 + 4 = 9 outputs, and
// the four i_M2W values of m0 come before rotv of m1. The starter generator and four motors make
// 45 in all.
constexpr tPTFMUVar XWDMachineOut[] = {
    PTFMU_PORT(tPTXWDMachineOut, "rotv", "rad/s", DDT_Double, PTFMU_OUT, rotv),
    PTFMU_PORT(tPTXWDMachineOut, "Trq", "Nm", DDT_Double, PTFMU_OUT, Trq),
    PTFMU_PORT(tPTXWDMachineOut, "TrqMot_max", "Nm", DDT_Double, PTFMU_OUT, TrqMot_max),
    PTFMU_PORT(tPTXWDMachineOut, "TrqGen_max", "Nm", DDT_Double, PTFMU_OUT, TrqGen_max),
    PTFMU_PORT(tPTXWDMachineOut, "PwrElec", "W", DDT_Double, PTFMU_OUT, PwrElec),
    PTFMU_PORTS(tPTXWDMachineOut, "i_M2W.%s", "", DDT_Double, PTFMU_OUT, i_M2W, 4),
};
// Covers the clutches within a gearbox, two for each of five gearboxes, hence 60 outputs from six
// rows. The separate ClutchOut ports in PowerTrainXWDVars carry the same six field names but are
// written out there one by one, so a change to this table does not reach them.
constexpr tPTFMUVar XWDClutchState[] = {
    PTFMU_PORT(tPTXWDClutchState, "Pos", "", DDT_Double, PTFMU_OUT, Pos),
    PTFMU_PORT(tPTXWDClutchState, "rotv_in", "rad/s", DDT_Double, PTFMU_OUT, rotv_in),
    PTFMU_PORT(tPTXWDClutchState, "rotv_out", "rad/s", DDT_Double, PTFMU_OUT, rotv_out),
    PTFMU_PORT(tPTXWDClutchState, "Trq_in", "Nm", DDT_Double, PTFMU_OUT, Trq_in),
    PTFMU_PORT(tPTXWDClutchState, "Trq_out", "Nm", DDT_Double, PTFMU_OUT, Trq_out),
    PTFMU_PORT(tPTXWDClutchState, "i_TrqIn2Out", "", DDT_Double, PTFMU_OUT, i_TrqIn2Out),
};
// Eight ports of the gearbox itself and two nested clutches of six make 20 outputs per gearbox, or
// 100 for the main one and the four at the motors. The clutch prefix keeps equal field names
// apart: "GearBoxOut.Trq_in" belongs to the gearbox and "GearBoxOut.Clutch.Trq_in" to its clutch.
// GearNo and GearNo_dis are integers, and declaring one as DDT_Double would stop the build.
constexpr tPTFMUVar XWDGearBoxOut[] = {
    PTFMU_PORT(tPTXWDGearBoxOut, "GearNo", "", DDT_Int, PTFMU_OUT, GearNo),
    PTFMU_PORT(tPTXWDGearBoxOut, "GearNo_dis", "", DDT_Int, PTFMU_OUT, GearNo_dis),
    PTFMU_PORT(tPTXWDGearBoxOut, "Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, Trq_DriveSrc_trg),
    PTFMU_PORT(tPTXWDGearBoxOut, "i", "", DDT_Double, PTFMU_OUT, i),
    PTFMU_PORT(tPTXWDGearBoxOut, "rotv_in", "rad/s", DDT_Double, PTFMU_OUT, rotv_in),
    PTFMU_PORT(tPTXWDGearBoxOut, "rotv_out", "rad/s", DDT_Double, PTFMU_OUT, rotv_out),
    PTFMU_PORT(tPTXWDGearBoxOut, "Trq_in", "Nm", DDT_Double, PTFMU_OUT, Trq_in),
    PTFMU_PORT(tPTXWDGearBoxOut, "Trq_out", "Nm", DDT_Double, PTFMU_OUT, Trq_out),
    PTFMU_SUB(tPTXWDGearBoxOut, "Clutch.", tPTXWDClutchState, Clutch, XWDClutchState),
    PTFMU_SUB(tPTXWDGearBoxOut, "Clutch_dis.", tPTXWDClutchState, Clutch_dis, XWDClutchState),
};
// Shared by the low and high voltage battery, giving 14 outputs. Unlike XWDBattCfg these rows
// point into the interface record. The units are not uniformly SI: Energy is in kWh while Pwr_max
// is in W, so a sum over power and time in joules has to be divided by 3.6e6 before it can be
// compared with Energy.
constexpr tPTFMUVar XWDBattOut[] = {
    PTFMU_PORT(tPTXWDBattOut, "SOC", "%", DDT_Double, PTFMU_OUT, SOC),
    PTFMU_PORT(tPTXWDBattOut, "SOH", "%", DDT_Double, PTFMU_OUT, SOH),
    PTFMU_PORT(tPTXWDBattOut, "Current", "A", DDT_Double, PTFMU_OUT, Current),
    PTFMU_PORT(tPTXWDBattOut, "AOC", "Ah", DDT_Double, PTFMU_OUT, AOC),
    PTFMU_PORT(tPTXWDBattOut, "Temp", "K", DDT_Double, PTFMU_OUT, Temp),
    PTFMU_PORT(tPTXWDBattOut, "Energy", "kWh", DDT_Double, PTFMU_OUT, Energy),
    PTFMU_PORT(tPTXWDBattOut, "Pwr_max", "W", DDT_Double, PTFMU_OUT, Pwr_max),
};
// The counts are fixed at compile time: four motors and four motor gearboxes are declared whatever
// nMotor and nGearBoxM say, so the FMU sees the full set and has to use those numbers to tell
// which are in use. The parameters come to 69, the eight drive source positions and the groups
// included, and fill elements 1 to 69 of the configuration copy. The drive sources are numbered
// ds0 to ds7, as "%s" has names for four elements only. Ignition is an input here but an output of
// PowerTrain, so its direction must not be copied from one table to the other.
constexpr tPTFMUVar PowerTrainXWDVars[] = {
    PTFMU_PARAM(tXWDCfg, "CfgIF.nWheels", "", DDT_Int, nWheels),
    PTFMU_PARAM(tXWDCfg, "CfgIF.PTKind", "", DDT_Int, PTKind),
    PTFMU_PARAM(tXWDCfg, "CfgIF.ClKind", "", DDT_Int, ClKind),
    PTFMU_PARAM(tXWDCfg, "CfgIF.nMotor", "", DDT_Int, nMotor),
    PTFMU_PARAM(tXWDCfg, "CfgIF.nGearBoxM", "", DDT_Int, nGearBoxM),
    PTFMU_PARAM(tXWDCfg, "CfgIF.nPlanetGear", "", DDT_Int, nPlanetGear),
    PTFMU_PARAM(tXWDCfg, "CfgIF.DriveLine.iDiff_mean", "", DDT_Double, DriveLine.iDiff_mean),
    PTFMU_PARAMS(tXWDCfg, "CfgIF.DriveLine.ds%i.Pos", "", DDT_Int, DriveLine.ds, 8, .Pos),
    PTFMU_SUB(tXWDCfg, "CfgIF.GearBox.", tPTControlGearBoxCfg, GearBox, ptFMU_GearBoxCfg),
    PTFMU_SUBS(tXWDCfg, "CfgIF.GearBoxM.GB_m%i.", tPTControlGearBoxCfg, GearBoxM, 4, ptFMU_GearBoxCfg),
    PTFMU_PARAM(tXWDCfg, "CfgIF.PlanetGear.Ratio", "", DDT_Double, PlanetGear.Ratio),
    PTFMU_SUB(tXWDCfg, "CfgIF.BattLV.", tPTXWDBattCfg, BattLV, XWDBattCfg),
    PTFMU_SUB(tXWDCfg, "CfgIF.BattHV.", tPTXWDBattCfg, BattHV, XWDBattCfg),
    PTFMU_PARAM(tXWDCfg, "CfgIF.Engine.Fuel_l2kWh", "kWh/l", DDT_Double, Engine.Fuel_l2kWh),
    PTFMU_PARAM(tXWDCfg, "CfgIF.Engine.rotv_off", "rad/s", DDT_Double, Engine.rotv_off),
    PTFMU_PARAM(tXWDCfg, "CfgIF.Engine.rotv_max", "rad/s", DDT_Double, Engine.rotv_max),
    PTFMU_PARAM(tXWDCfg, "CfgIF.Engine.rotv_idle", "rad/s", DDT_Double, Engine.rotv_idle),
    PTFMU_PARAM(tXWDCfg, "CfgIF.Engine.rotv_opt", "rad/s", DDT_Double, Engine.rotv_opt),
    PTFMU_SUB(tXWDCfg, "CfgIF.ISG.", tPTControlMachineCfg, ISG, ptFMU_MachineCfg),
    PTFMU_SUBS(tXWDCfg, "CfgIF.Motor.m%i.", tPTControlMachineCfg, Motor, 4, ptFMU_MachineCfg),
    PTFMU_PORT(tXWDIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tXWDIF, "Gas", "", DDT_Double, PTFMU_IN, Gas),
    PTFMU_PORT(tXWDIF, "SelectorCtrl", "", DDT_Int, PTFMU_IN, SelectorCtrl),
    PTFMU_PORT(tXWDIF, "Velocity", "m/s", DDT_Double, PTFMU_IN, Velocity),
    PTFMU_PORT(tXWDIF, "EngineIn.set_ISC", "", DDT_Int, PTFMU_IN, EngineIn.set_ISC),
    PTFMU_PORT(tXWDIF, "EngineIn.FuelCutOff", "", DDT_Int, PTFMU_IN, EngineIn.FuelCutOff),
    PTFMU_PORT(tXWDIF, "EngineIn.Load", "", DDT_Double, PTFMU_IN, EngineIn.Load),
    PTFMU_PORT(tXWDIF, "EngineIn.Trq_trg", "Nm", DDT_Double, PTFMU_IN, EngineIn.Trq_trg),
    PTFMU_PORT(tXWDIF, "EngineIn.rotv_trg", "rad/s", DDT_Double, PTFMU_IN, EngineIn.rotv_trg),
    PTFMU_SUB(tXWDIF, "ISGIn.", tPTXWDMachineIn, ISGIn, XWDMachineIn),
    PTFMU_SUBS(tXWDIF, "MotorIn.m%i.", tPTXWDMachineIn, MotorIn.m, 4, XWDMachineIn),
    PTFMU_SUB(tXWDIF, "ClutchIn.", tPTXWDClutchTrg, ClutchIn, XWDClutchTrg),
    PTFMU_SUB(tXWDIF, "GearBoxIn.", tPTXWDGearBoxIn, GearBoxIn, XWDGearBoxIn),
    PTFMU_SUBS(tXWDIF, "GearBoxM_In.GB_m%i.", tPTXWDGearBoxIn, GearBoxM_In.GB_m, 4, XWDGearBoxIn),
    PTFMU_PORT(tXWDIF, "PwrSupplyIn.Pwr_HV1toLV_trg", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV1toLV_trg),
    PTFMU_SUBS(tXWDIF, "WheelIn.%s.", tPTXWDWheelIn, WheelIn, 4, ptFMU_XWDWheelIn),
    PTFMU_PORT(tXWDIF, "ECU_Status", "", DDT_Int, PTFMU_OUT, ECU_Status),
    PTFMU_PORT(tXWDIF, "EngineOut.EngineOn", "", DDT_Int, PTFMU_OUT, EngineOut.EngineOn),
    PTFMU_PORT(tXWDIF, "EngineOut.rotv", "rad/s", DDT_Double, PTFMU_OUT, EngineOut.rotv),
    PTFMU_PORT(tXWDIF, "EngineOut.Trq", "Nm", DDT_Double, PTFMU_OUT, EngineOut.Trq),
    PTFMU_PORT(tXWDIF, "EngineOut.TrqDrag", "Nm", DDT_Double, PTFMU_OUT, EngineOut.TrqDrag),
    PTFMU_PORT(tXWDIF, "EngineOut.TrqFull", "Nm", DDT_Double, PTFMU_OUT, EngineOut.TrqFull),
    PTFMU_PORT(tXWDIF, "EngineOut.TrqOpt", "Nm", DDT_Double, PTFMU_OUT, EngineOut.TrqOpt),
    PTFMU_PORT(tXWDIF, "EngineOut.FuelFlow", "l/s", DDT_Double, PTFMU_OUT, EngineOut.FuelFlow),
    PTFMU_PORT(tXWDIF, "MCU_Status", "", DDT_Int, PTFMU_OUT, MCU_Status),
    PTFMU_SUB(tXWDIF, "ISGOut.", tPTXWDMachineOut, ISGOut, XWDMachineOut),
    PTFMU_SUBS(tXWDIF, "MotorOut.m%i.", tPTXWDMachineOut, MotorOut.m, 4, XWDMachineOut),
    PTFMU_PORT(tXWDIF, "TCU_Status", "", DDT_Int, PTFMU_OUT, TCU_Status),
    PTFMU_PORT(tXWDIF, "ClutchOut.Pos", "", DDT_Double, PTFMU_OUT, ClutchOut.Pos),
    PTFMU_PORT(tXWDIF, "ClutchOut.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, ClutchOut.rotv_in),
    PTFMU_PORT(tXWDIF, "ClutchOut.rotv_out", "rad/s", DDT_Double, PTFMU_OUT, ClutchOut.rotv_out),
    PTFMU_PORT(tXWDIF, "ClutchOut.Trq_in", "Nm", DDT_Double, PTFMU_OUT, ClutchOut.Trq_in),
    PTFMU_PORT(tXWDIF, "ClutchOut.Trq_out", "Nm", DDT_Double, PTFMU_OUT, ClutchOut.Trq_out),
    PTFMU_PORT(tXWDIF, "ClutchOut.i_TrqIn2Out", "", DDT_Double, PTFMU_OUT, ClutchOut.i_TrqIn2Out),
    PTFMU_SUB(tXWDIF, "GearBoxOut.", tPTXWDGearBoxOut, GearBoxOut, XWDGearBoxOut),
    PTFMU_SUBS(tXWDIF, "GearBoxM_Out.GB_m%i.", tPTXWDGearBoxOut, GearBoxM_Out.GB_m, 4, XWDGearBoxOut),
    PTFMU_PORT(tXWDIF, "BCU_Status", "", DDT_Int, PTFMU_OUT, BCU_Status),
    PTFMU_SUB(tXWDIF, "BattLVOut.", tPTXWDBattOut, BattLVOut, XWDBattOut),
    PTFMU_SUB(tXWDIF, "BattHVOut.", tPTXWDBattOut, BattHVOut, XWDBattOut),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_LV", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_LV),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_HV1", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV1),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_HV2", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV2),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Voltage_LV", "V", DDT_Double, PTFMU_OUT, PwrSupplyOut.Voltage_LV),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Voltage_HV1", "V", DDT_Double, PTFMU_OUT, PwrSupplyOut.Voltage_HV1),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Voltage_HV2", "V", DDT_Double, PTFMU_OUT, PwrSupplyOut.Voltage_HV2),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_HV1toLV", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV1toLV),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_HV1toHV2", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV1toHV2),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_HV1toLV_max", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV1toLV_max),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Pwr_HV1toHV2_max", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV1toHV2_max),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Eta_HV1toLV", "", DDT_Double, PTFMU_OUT, PwrSupplyOut.Eta_HV1toLV),
    PTFMU_PORT(tXWDIF, "PwrSupplyOut.Eta_HV1toHV2", "", DDT_Double, PTFMU_OUT, PwrSupplyOut.Eta_HV1toHV2),
    PTFMU_PORT(tXWDIF, "Trq_Supp2Bdy1.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1.rx),
    PTFMU_PORT(tXWDIF, "Trq_Supp2Bdy1.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1.ry),
    PTFMU_PORT(tXWDIF, "Trq_Supp2Bdy1.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1.rz),
    PTFMU_PORT(tXWDIF, "Trq_Supp2Bdy1B.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B.rx),
    PTFMU_PORT(tXWDIF, "Trq_Supp2Bdy1B.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B.ry),
    PTFMU_PORT(tXWDIF, "Trq_Supp2Bdy1B.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B.rz),
    PTFMU_PORT(tXWDIF, "Trq_Supp2BdyEng.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng.rx),
    PTFMU_PORT(tXWDIF, "Trq_Supp2BdyEng.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng.ry),
    PTFMU_PORT(tXWDIF, "DL_iDiff_mean", "", DDT_Double, PTFMU_OUT, DL_iDiff_mean),
    PTFMU_SUBS(tXWDIF, "WheelOut.%s.", tPTXWDWheelOut, WheelOut, 4, ptFMU_XWDWheelOut),
    PTFMU_PORT(tXWDIF, "PowerDelta.PlanetGear", "W", DDT_Double, PTFMU_OUT, PowerDelta.PlanetGear),
    PTFMU_PORT(tXWDIF, "PowerDelta.Diffs", "W", DDT_Double, PTFMU_OUT, PowerDelta.Diffs),
    PTFMU_PORT(tXWDIF, "PowerDelta.Shafts", "W", DDT_Double, PTFMU_OUT, PowerDelta.Shafts),
    PTFMU_PORT(tXWDIF, "PowerDelta.Spring_DL", "W", DDT_Double, PTFMU_OUT, PowerDelta.Spring_DL),
    PTFMU_PORT(tXWDIF, "PowerDelta.Inert_DL", "W", DDT_Double, PTFMU_OUT, PowerDelta.Inert_DL),
    PTFMU_PORT(tXWDIF, "PowerDelta.Inert", "W", DDT_Double, PTFMU_OUT, PowerDelta.Inert),
    PTFMU_PORT(tXWDIF, "PowerDelta.PowerSupply", "W", DDT_Double, PTFMU_OUT, PowerDelta.PowerSupply),
};
// An empty list leaves all text lines NULL: the key is still declared, and its explanation is
// found at the first entry of its family. Thus the ISG texts also describe the motors, and GearBox
// those of GearBoxM. The first member of a family has no number, so Motor, Motor1, Motor2 and
// Motor3 are four motors and DriveSourcePos to DriveSourcePos7 eight positions. Characteristic
// mappings are FMU_CFG_TEXT, while single values and ratio lists are FMU_CFG_STRING. Speeds are
// quoted in rpm though the matching parameters use rad/s: 2300rpm is about 240.9 rad/s.
constexpr tPTFMUDoc PowerTrainXWDDocs[] = {
    {"PowerTrain.PTKind", FMU_CFG_STRING, {"Specifies the kind of the OpenXWD powertrain model.", "Following kinds are supported: Generic,", "HEV_Parallel_P1,HEV_Parallel_P2, HEV_AxleSplit,", "HEV_PowerSplit, HEV_Serial, HEV_Any, BEV."}},
    {"PowerTrain.Engine.Fuel_l2kWh", FMU_CFG_STRING, {"Specifies the conversion factor for fuel", "from liter to kWh.", "Default is 8.48 kWh/l"}},
    {"PowerTrain.Engine.rotv_idle", FMU_CFG_STRING, {"Specifies the engine idle speed.", "Default is 800rpm"}},
    {"PowerTrain.Engine.rotv_off", FMU_CFG_STRING, {"Specifies the engine off speed.", "Default is 500rpm"}},
    {"PowerTrain.Engine.rotv_max", FMU_CFG_STRING, {"Specifies the engine maximum speed.", "Default is 8000rpm"}},
    {"PowerTrain.Engine.rotv_opt", FMU_CFG_STRING, {"Specifies the engine speed with optimal", "fuel consumption.", "Default is 2300rpm"}},
    {"PowerTrain.Engine.TrqFull", FMU_CFG_TEXT, {"One dimensional characteristic mapping", "for the maximum engine full torque."}},
    {"PowerTrain.Engine.TrqDrag", FMU_CFG_TEXT, {"One dimensional characteristic mapping", "for the maximum engine drag torque."}},
    {"PowerTrain.Engine.TrqOpt", FMU_CFG_TEXT, {"Optional. One dimensional characteristic mapping", "for engine torque with optimal consumption", "(minimal specific fuel consumptionn as function of", "engine speed)."}},
    {"PowerTrain.Clutch.ClKind", FMU_CFG_STRING, {"Specifies the clutch kind used.", "Following kinds are supported: Closed,", "Open, Friction, Converter."}},
    {"PowerTrain.nPlanetGear", FMU_CFG_STRING, {"Specifies the number of planetary gears for", "powersplit hybrid.", "Default is 0"}},
    {"PowerTrain.PlanetGear.Ratio", FMU_CFG_STRING, {"Specifies the ratio of the planetary gearbox", "between the ring and sun gear.", "Default is 2.6"}},
    {"PowerTrain.nGearBoxM", FMU_CFG_STRING, {"Specifies the number of gearboxes for electric", "motors (without integration starter motor).", "Default is 0"}},
    {"PowerTrain.GearBox.GBKind", FMU_CFG_STRING, {"Specifies the kind of the gearbox used.", "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual."}},
    {"PowerTrain.GearBoxM.GBKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM1.GBKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM2.GBKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM3.GBKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBox.ClKind", FMU_CFG_STRING, {"Specifies the internal clutch kind in the gearbox.", "Following kinds are supported: Closed, Open,Friction, Converter."}},
    {"PowerTrain.GearBoxM.ClKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM1.ClKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM2.ClKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM3.ClKind", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBox.iForwardGears", FMU_CFG_STRING, {"State the gearbox transmission ratio for", "every single forward gear."}},
    {"PowerTrain.GearBoxM.iForwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM1.iForwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM2.iForwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM3.iForwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBox.iBackwardGears", FMU_CFG_STRING, {"State the gearbox transmission ratio for", "every single backward gear."}},
    {"PowerTrain.GearBoxM.iBackwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM1.iBackwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM2.iBackwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.GearBoxM3.iBackwardGears", FMU_CFG_STRING, {}},
    {"PowerTrain.nMotor", FMU_CFG_STRING, {"Specifies the total number of electric motors", "(without integrated starter generator motor).", "Default is 0"}},
    {"PowerTrain.ISG.VoltageLevel", FMU_CFG_STRING, {"Specifies the voltage level of the power supply", "model to which the electric motor is connected.", "Following kinds are supported: LV, HV1, HV2"}},
    {"PowerTrain.Motor.VoltageLevel", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor1.VoltageLevel", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor2.VoltageLevel", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor3.VoltageLevel", FMU_CFG_STRING, {}},
    {"PowerTrain.ISG.Ratio", FMU_CFG_STRING, {"Ratio between electric motor shaft and driven shaft.", "Default is 1.0"}},
    {"PowerTrain.Motor.Ratio", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor1.Ratio", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor2.Ratio", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor3.Ratio", FMU_CFG_STRING, {}},
    {"PowerTrain.ISG.Mot.rotv_max", FMU_CFG_STRING, {"Maximum electric motor rotation speed.", "Default is 8000rpm"}},
    {"PowerTrain.Motor.Mot.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor1.Mot.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor2.Mot.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor3.Mot.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.ISG.Gen.rotv_max", FMU_CFG_STRING, {"Maximum electric generator rotation speed.", "Default is 8000rpm"}},
    {"PowerTrain.Motor.Gen.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor1.Gen.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor2.Gen.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.Motor3.Gen.rotv_max", FMU_CFG_STRING, {}},
    {"PowerTrain.ISG.Mot.TrqMap", FMU_CFG_TEXT, {"One dimensional charcteristic mapping for", "the maximum motor torque."}},
    {"PowerTrain.Motor.Mot.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.Motor1.Mot.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.Motor2.Mot.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.Motor3.Mot.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.ISG.Gen.TrqMap", FMU_CFG_TEXT, {"One dimensional charcteristic mapping for", "the maximum generator torque."}},
    {"PowerTrain.Motor.Gen.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.Motor1.Gen.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.Motor2.Gen.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.Motor3.Gen.TrqMap", FMU_CFG_TEXT, {}},
    {"PowerTrain.DL.iDiff_mean", FMU_CFG_STRING, {"Specifies the driveline mean differential ratio.", "Default is 3.0"}},
    {"PowerTrain.DL.nDriveSource", FMU_CFG_STRING, {"Specifies the number of possible drive sources", "of the driveline.", "Default is 1"}},
    {"PowerTrain.DL.DriveSourcePos", FMU_CFG_STRING, {"Specifies on which position the drive source ds", "is applied.", "Following kinds are supported: NoPosition,Center, Front, Rear, FL, FR, RL, RR"}},
    {"PowerTrain.DL.DriveSourcePos1", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos2", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos3", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos4", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos5", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos6", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos7", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.Active", FMU_CFG_STRING, {"Specifies if the low and/or high voltage batteries", "are implemented in the power supply model.", "Default is 1"}},
    {"PowerTrain.PowerSupply.BattHV.Active", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.Capacity", FMU_CFG_STRING, {"Total capacity of the voltage battery.", "Default is 10Ah"}},
    {"PowerTrain.PowerSupply.BattHV.Capacity", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.Voltage_oc", FMU_CFG_STRING, {"Battery open circuit (idle) voltage.", "Default is 12V"}},
    {"PowerTrain.PowerSupply.BattHV.Voltage_oc", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.SOC_min", FMU_CFG_STRING, {"Battery minimum admitted state of charge.", "Battery should not be discharged below this value.", "Default is 10%"}},
    {"PowerTrain.PowerSupply.BattHV.SOC_min", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.SOC_max", FMU_CFG_STRING, {"Battery maximum admitted state of charge.", "Battery should not be charged above this value.", "Default is 90%"}},
    {"PowerTrain.PowerSupply.BattHV.SOC_max", FMU_CFG_STRING, {}},
};

// Differs from PowerTrainClass in two settings besides its tables and reader: it is stepped as
// PTFMU_STEP_COMPONENT instead of once per cycle kind, and its last value is 0 because its
// interface declares no OperationState to replace. The reader's cast relies on New being given a
// tPowerTrainXWDCfgIF, which the typed signature generated by PTFMU_PROXY ensures.
constexpr tPTFMUClass PowerTrainXWDClass = {ModelClass_PowerTrainXWD, "PowerTrain.PTXWD", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PowerTrainXWD_ReadCfgIF(p, static_cast<tPowerTrainXWDCfgIF*>(c), k); },
    "PowerTrainXWD: Out of memory.", PowerTrainXWDVars, PowerTrainXWDDocs, 0};

} // namespace

// Spelled out rather than generated, since PTFMU_PROXY would also define a Calc that merely steps
// the FMU, and this class needs work after the step. The typed cfg parameter is what ties the
// record to PowerTrainClass; past this point it travels as void*.
void* PowerTrain_FMU_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key)
{
    // The class has no suffix, hence the null argument; its reader ignores that value. The result
    // is a tFMU_Inst pointer handed out as void*, and Calc casts it back to exactly that type.
    return ptFMU_New(PowerTrainClass, inf, cfg, key, nullptr);
}

// Steps the FMU by dt on the interface record and then, if configured, replaces one of its
// outputs. OperationState is an output port, so the replacement has to follow the step; done
// earlier, it could be overwritten by the value the FMU delivers. With the flag at 1 and the
// simulation not in SCState_Simulate, callers see the result of PowerTrain_GetOperationState; with
// the flag at 0 or in that state, the FMU's own value remains.
int PowerTrain_FMU_Calc(void* inst, tPowerTrainIF* IF, double dt)
{
    // The user data is the configuration copy, whose element 0 holds the flag as an integer and
    // not a parameter. The pointer is tested before use, so an instance without a copy is stepped
    // normally and keeps the FMU's operation state. A failed step returns -1 before the
    // replacement, leaving OperationState untouched by this function.
    auto* copy = static_cast<tPTFMUValue*>(FMU_GetUserData(static_cast<tFMU_Inst*>(inst)));
    if (ptFMU_Calc(inst, IF, dt) != 0)
        return -1;
    /* Outside Simulate the powertrain reports its substitute operation state to outside models. */
    if (copy && copy[0].i != 0 && SimCore.State != SCState_Simulate)
        IF->OperationState = PowerTrain_GetOperationState();
    // Reached only after a successful step; replacing the operation state cannot turn it into a
    // failure.
    return 0;
}

// Takes the pointer that PowerTrain_FMU_New returned. Calc reads the configuration copy through
// this instance, so no step may follow or overlap this call.
void PowerTrain_FMU_Delete(void* inst)
{
    // The shared routine suffices here, because this class keeps no resources beyond what
    // ptFMU_New set up for it.
    ptFMU_Delete(inst);
}

// Has to run before a model of this class can be created, as it makes both the functions and the
// FMU's declarations known.
void PowerTrain_FMU_Register(void)
{
    // Passes the hand-written Calc; registering a plain step instead would silently lose the
    // pseudo operation state. The template starts from a zeroed descriptor and sets the New, Calc
    // and Delete slots, so any other slot stays empty, and then has the tables of the class
    // declared.
    ptFMU_Register(PowerTrainClass, &PowerTrain_FMU_New, &PowerTrain_FMU_Calc, &PowerTrain_FMU_Delete);
}

// Generates New, Calc, Delete and Register for PowerTrainXWD, with Calc returning the result of
// the step unchanged: 0, or -1 for any non-zero FMU result. Work before or after the step would
// need the four functions written out as for PowerTrain, because PTFMU_PROXY_REST defines Calc as
// well. No semicolon follows, since the expansion ends with a function body.
PTFMU_PROXY(PowerTrainXWD, tPowerTrainXWDCfgIF, tPowerTrainXWDIF, PowerTrainXWDClass)

/*
 * FMU proxies of the powertrain control unit and of its operation-state machine.
 *
 * Tables in declaration order: parameters, then the ports in the order of their fields in the
 * interface record; only the first four wheels, motors and motor gearboxes are coupled.
 */
#include "powertrain/fmu/PTFMU.h"

#include "powertrain/fmu/ptFMUInt.h"

namespace {

/* ---- PTControl ---- */

using tCtlCfg = tPTControlCfgIF;
using tCtlIF = tPTControlIF;
using tCtlBattCfg = PTFMU_TYPEOF(tCtlCfg, BattLV);
using tCtlWheelOut = PTFMU_TYPEOF(tCtlIF, WheelOut[0]);

// One table serves both batteries: PTControlVars applies it to BattLV and again to BattHV under
// their own prefixes, giving names such as CfgIF.BattLV.SOC_min and 2 x 4 = 8 parameters. Its
// record type is taken from BattLV, so the reuse holds only as long as both members of the
// configuration have the same type.
constexpr tPTFMUVar CtlBattCfg[] = {
    PTFMU_PARAM(tCtlBattCfg, "SOC_min", "%", DDT_Double, SOC_min),
    PTFMU_PARAM(tCtlBattCfg, "SOC_max", "%", DDT_Double, SOC_max),
    PTFMU_PARAM(tCtlBattCfg, "Capacity", "Ah", DDT_Double, Capacity),
    PTFMU_PARAM(tCtlBattCfg, "Voltage", "V", DDT_Double, Voltage),
};
// Holds what the control unit receives from one electric machine. PTControlVars uses it for the
// ISG and for four motors. Each use brings 5 single values plus 4 elements of i_M2W, so a block
// has 9 inputs and the five machines together have 45. A line added here therefore adds five ports
// to the model, not one.
constexpr tPTFMUVar CtlMachineIn[] = {
    PTFMU_PORT(tPTControlMachineIn, "rotv", "rad/s", DDT_Double, PTFMU_IN, rotv),
    PTFMU_PORT(tPTControlMachineIn, "Trq", "Nm", DDT_Double, PTFMU_IN, Trq),
    PTFMU_PORT(tPTControlMachineIn, "TrqMot_max", "Nm", DDT_Double, PTFMU_IN, TrqMot_max),
    PTFMU_PORT(tPTControlMachineIn, "TrqGen_max", "Nm", DDT_Double, PTFMU_IN, TrqGen_max),
    PTFMU_PORT(tPTControlMachineIn, "PwrElec", "W", DDT_Double, PTFMU_IN, PwrElec),
    PTFMU_PORTS(tPTControlMachineIn, "i_M2W.%s", "", DDT_Double, PTFMU_IN, i_M2W, 4),
};
/* The main gearbox names its clutches' ratio "TrqIn2Out", the motor gearboxes "i_TrqIn2Out". */
constexpr tPTFMUVar CtlClutchState[] = {
    PTFMU_PORT(tPTControlClutchState, "Pos", "", DDT_Double, PTFMU_IN, Pos),
    PTFMU_PORT(tPTControlClutchState, "rotv_in", "rad/s", DDT_Double, PTFMU_IN, rotv_in),
    PTFMU_PORT(tPTControlClutchState, "rotv_out", "rad/s", DDT_Double, PTFMU_IN, rotv_out),
    PTFMU_PORT(tPTControlClutchState, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
    PTFMU_PORT(tPTControlClutchState, "Trq_out", "Nm", DDT_Double, PTFMU_IN, Trq_out),
};
// Takes over the five common clutch values and adds the ratio under the name the main gearbox
// uses. CtlMotorClutchState reads the same field, TrqIn2Out, and differs only in the name string.
// Keep the two apart: merging them would rename ports for one of the gearbox kinds.
constexpr tPTFMUVar CtlMainClutchState[] = {
    PTFMU_SHARE(tPTControlClutchState, CtlClutchState),
    PTFMU_PORT(tPTControlClutchState, "TrqIn2Out", "", DDT_Double, PTFMU_IN, TrqIn2Out),
};
// Common part of the main gearbox and the motor gearboxes, without their clutches. The clutches
// are left out because their ratio is named differently in the two cases, so each gearbox table
// adds its own clutch blocks after sharing this one. The gear numbers are integers, while the
// ratio i is a floating-point value like the speeds and torques.
constexpr tPTFMUVar CtlGearBoxIn[] = {
    PTFMU_PORT(tPTControlGearBoxIn, "GearNo", "", DDT_Int, PTFMU_IN, GearNo),
    PTFMU_PORT(tPTControlGearBoxIn, "GearNo_dis", "", DDT_Int, PTFMU_IN, GearNo_dis),
    PTFMU_PORT(tPTControlGearBoxIn, "Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_IN, Trq_DriveSrc_trg),
    PTFMU_PORT(tPTControlGearBoxIn, "i", "", DDT_Double, PTFMU_IN, i),
    PTFMU_PORT(tPTControlGearBoxIn, "rotv_in", "rad/s", DDT_Double, PTFMU_IN, rotv_in),
    PTFMU_PORT(tPTControlGearBoxIn, "rotv_out", "rad/s", DDT_Double, PTFMU_IN, rotv_out),
    PTFMU_PORT(tPTControlGearBoxIn, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
    PTFMU_PORT(tPTControlGearBoxIn, "Trq_out", "Nm", DDT_Double, PTFMU_IN, Trq_out),
};
// Complete input block of the main gearbox: 8 shared values plus 6 for each of the two clutches,
// 20 in all. Prefixes add up from the outside in, so the ratio of the first clutch becomes
// GearBoxIn.Clutch.TrqIn2Out. The trailing dot belongs to the prefix and must be kept, or the two
// name parts would run together.
constexpr tPTFMUVar CtlMainGearBoxIn[] = {
    PTFMU_SHARE(tPTControlGearBoxIn, CtlGearBoxIn),
    PTFMU_SUB(tPTControlGearBoxIn, "Clutch.", tPTControlClutchState, Clutch, CtlMainClutchState),
    PTFMU_SUB(tPTControlGearBoxIn, "Clutch_dis.", tPTControlClutchState, Clutch_dis, CtlMainClutchState),
};
// Counterpart of CtlMainClutchState for the motor gearboxes. The name string and the field differ
// on purpose here: the port is called i_TrqIn2Out but is bound to TrqIn2Out, since both gearbox
// kinds use the same clutch record.
constexpr tPTFMUVar CtlMotorClutchState[] = {
    PTFMU_SHARE(tPTControlClutchState, CtlClutchState),
    PTFMU_PORT(tPTControlClutchState, "i_TrqIn2Out", "", DDT_Double, PTFMU_IN, TrqIn2Out),
};
// Same structure as CtlMainGearBoxIn with the other clutch table. PTControlVars repeats it for
// four motor gearboxes, which makes 4 x 20 = 80 inputs. A value that both gearbox kinds need
// belongs in CtlGearBoxIn or CtlClutchState; one added here reaches the motor gearboxes only.
constexpr tPTFMUVar CtlMotorGearBoxIn[] = {
    PTFMU_SHARE(tPTControlGearBoxIn, CtlGearBoxIn),
    PTFMU_SUB(tPTControlGearBoxIn, "Clutch.", tPTControlClutchState, Clutch, CtlMotorClutchState),
    PTFMU_SUB(tPTControlGearBoxIn, "Clutch_dis.", tPTControlClutchState, Clutch_dis, CtlMotorClutchState),
};
// Used for the low-voltage and the high-voltage battery alike, 7 inputs each. State of charge and
// state of health are part of the battery block here, whereas the battery control unit delivers
// them as separate ports, SOC_LV, SOC_HV, SOH_LV and SOH_HV. Whoever connects the two models has
// to match them by meaning, not by name.
constexpr tPTFMUVar CtlBattIn[] = {
    PTFMU_PORT(tPTControlBattIn, "SOC", "%", DDT_Double, PTFMU_IN, SOC),
    PTFMU_PORT(tPTControlBattIn, "SOH", "%", DDT_Double, PTFMU_IN, SOH),
    PTFMU_PORT(tPTControlBattIn, "Current", "A", DDT_Double, PTFMU_IN, Current),
    PTFMU_PORT(tPTControlBattIn, "AOC", "Ah", DDT_Double, PTFMU_IN, AOC),
    PTFMU_PORT(tPTControlBattIn, "Temp", "K", DDT_Double, PTFMU_IN, Temp),
    PTFMU_PORT(tPTControlBattIn, "Energy", "kWh", DDT_Double, PTFMU_IN, Energy),
    PTFMU_PORT(tPTControlBattIn, "Pwr_max", "W", DDT_Double, PTFMU_IN, Pwr_max),
};
// Demands to one electric machine, the output side of CtlMachineIn. It is applied to the ISG and
// four motors as well, giving 5 x 3 = 15 outputs. Load has no unit, while torque and speed targets
// are in Nm and rad/s.
constexpr tPTFMUVar CtlMachineOut[] = {
    PTFMU_PORT(tPTControlMachineOut, "Load", "", DDT_Double, PTFMU_OUT, Load),
    PTFMU_PORT(tPTControlMachineOut, "Trq_trg", "Nm", DDT_Double, PTFMU_OUT, Trq_trg),
    PTFMU_PORT(tPTControlMachineOut, "rotv_trg", "rad/s", DDT_Double, PTFMU_OUT, rotv_trg),
};
// Targets for one clutch, shared more widely than the other blocks: by the separate clutch as
// ClutchOut, and by both clutches of the main gearbox and of each of the four motor gearboxes.
// That is 1 + 2 + 8 = 11 uses, so every line in this table stands for 11 outputs. Unlike the
// clutch inputs it carries no ratio, so one version is enough for both gearbox kinds.
constexpr tPTFMUVar CtlClutchTrg[] = {
    PTFMU_PORT(tPTControlClutchTrg, "Pos", "", DDT_Double, PTFMU_OUT, Pos),
    PTFMU_PORT(tPTControlClutchTrg, "rotv_out_trg", "rad/s", DDT_Double, PTFMU_OUT, rotv_out_trg),
    PTFMU_PORT(tPTControlClutchTrg, "Trq_out_trg", "Nm", DDT_Double, PTFMU_OUT, Trq_out_trg),
};
// Serves the main gearbox and the motor gearboxes without a variant, because the naming difference
// of the input side concerns only the clutch ratio, which is not an output. Each gearbox has 6
// values of its own and 3 for each of its two clutches, so 12 outputs, or 60 for the five
// gearboxes.
constexpr tPTFMUVar CtlGearBoxOut[] = {
    PTFMU_PORT(tPTControlGearBoxOut, "GearNoTrg", "", DDT_Int, PTFMU_OUT, GearNoTrg),
    PTFMU_PORT(tPTControlGearBoxOut, "GearNoTrg_dis", "", DDT_Int, PTFMU_OUT, GearNoTrg_dis),
    PTFMU_PORT(tPTControlGearBoxOut, "set_ParkBrake", "", DDT_Int, PTFMU_OUT, set_ParkBrake),
    PTFMU_PORT(tPTControlGearBoxOut, "i_trg", "", DDT_Double, PTFMU_OUT, i_trg),
    PTFMU_PORT(tPTControlGearBoxOut, "rotv_in_trg", "rad/s", DDT_Double, PTFMU_OUT, rotv_in_trg),
    PTFMU_PORT(tPTControlGearBoxOut, "Trq_out_trg", "Nm", DDT_Double, PTFMU_OUT, Trq_out_trg),
    PTFMU_SUB(tPTControlGearBoxOut, "Clutch.", tPTControlClutchTrg, Clutch, CtlClutchTrg),
    PTFMU_SUB(tPTControlGearBoxOut, "Clutch_dis.", tPTControlClutchTrg, Clutch_dis, CtlClutchTrg),
};
// Regenerative brake torque values of one wheel. The record type is derived from WheelOut[0],
// which stands for every element of the array. With four wheels the table yields 8 outputs, and
// the %s in the prefix used by PTControlVars is the place of the wheel's name.
constexpr tPTFMUVar CtlWheelOut[] = {
    PTFMU_PORT(tCtlWheelOut, "Trq_BrakeReg", "Nm", DDT_Double, PTFMU_OUT, Trq_BrakeReg),
    PTFMU_PORT(tCtlWheelOut, "Trq_BrakeReg_max", "Nm", DDT_Double, PTFMU_OUT, Trq_BrakeReg_max),
};

// Full variable list of the control unit: CfgIF entries refer to the configuration record, the
// others to the interface record. Array entries have a fixed count, so a configuration with nMotor
// = 2 still shows four motor blocks; drive sources run to 8 and user signals to 5. A last macro
// argument such as .Pos selects one member of each array element. ClutchIn is written out because
// its ratio field is i_TrqIn2Out, not the TrqIn2Out which the clutch tables read. The strings are
// the names seen from outside, so changing one breaks existing connections without a compile
// error.
constexpr tPTFMUVar PTControlVars[] = {
    PTFMU_PARAM(tCtlCfg, "CfgIF.PTKind", "", DDT_Int, PTKind),
    PTFMU_PARAM(tCtlCfg, "CfgIF.ClKind", "", DDT_Int, ClKind),
    PTFMU_PARAM(tCtlCfg, "CfgIF.nMotor", "", DDT_Int, nMotor),
    PTFMU_PARAM(tCtlCfg, "CfgIF.nGearBoxM", "", DDT_Int, nGearBoxM),
    PTFMU_PARAM(tCtlCfg, "CfgIF.nPlanetGear", "", DDT_Int, nPlanetGear),
    PTFMU_PARAM(tCtlCfg, "CfgIF.nWheels", "", DDT_Int, nWheels),
    PTFMU_PARAMS(tCtlCfg, "CfgIF.DriveSource.ds%i.Pos", "", DDT_Int, DriveSource, 8, .Pos),
    PTFMU_PARAM(tCtlCfg, "CfgIF.WheelRadius", "m", DDT_Double, WheelRadius),
    PTFMU_PARAM(tCtlCfg, "CfgIF.Aero_Frcx", "N", DDT_Double, Aero_Frcx),
    PTFMU_PARAM(tCtlCfg, "CfgIF.DL_iDiff_mean", "", DDT_Double, DL_iDiff_mean),
    PTFMU_SUB(tCtlCfg, "CfgIF.BattLV.", tCtlBattCfg, BattLV, CtlBattCfg),
    PTFMU_SUB(tCtlCfg, "CfgIF.BattHV.", tCtlBattCfg, BattHV, CtlBattCfg),
    PTFMU_PARAM(tCtlCfg, "CfgIF.Engine.Fuel_l2kWh", "kWh/l", DDT_Double, Engine.Fuel_l2kWh),
    PTFMU_PARAM(tCtlCfg, "CfgIF.Engine.rotv_max", "rad/s", DDT_Double, Engine.rotv_max),
    PTFMU_PARAM(tCtlCfg, "CfgIF.Engine.rotv_idle", "rad/s", DDT_Double, Engine.rotv_idle),
    PTFMU_PARAM(tCtlCfg, "CfgIF.Engine.rotv_opt", "rad/s", DDT_Double, Engine.rotv_opt),
    PTFMU_SUB(tCtlCfg, "CfgIF.ISG.", tPTControlMachineCfg, ISG, ptFMU_MachineCfg),
    PTFMU_SUBS(tCtlCfg, "CfgIF.Motor.m%i.", tPTControlMachineCfg, Motor, 4, ptFMU_MachineCfg),
    PTFMU_SUB(tCtlCfg, "CfgIF.GearBox.", tPTControlGearBoxCfg, GearBox, ptFMU_GearBoxCfg),
    PTFMU_SUBS(tCtlCfg, "CfgIF.GearBoxM.GB_m%i.", tPTControlGearBoxCfg, GearBoxM, 4, ptFMU_GearBoxCfg),
    PTFMU_PARAM(tCtlCfg, "CfgIF.PlanetGear.Ratio", "", DDT_Double, PlanetGear.Ratio),
    PTFMU_PARAM(tCtlCfg, "CfgIF.StartEngineWithSST", "", DDT_Int, StartEngineWithSST),
    PTFMU_PARAM(tCtlCfg, "CfgIF.Velocity_max", "m/s", DDT_Double, Velocity_max),
    PTFMU_PORT(tCtlIF, "Key", "", DDT_Int, PTFMU_IN, Key),
    PTFMU_PORT(tCtlIF, "SST", "", DDT_Int, PTFMU_IN, SST),
    PTFMU_PORT(tCtlIF, "SelectorCtrl", "", DDT_Int, PTFMU_IN, SelectorCtrl),
    PTFMU_PORT(tCtlIF, "GearNoTrg", "", DDT_Int, PTFMU_IN, GearNoTrg),
    PTFMU_PORT(tCtlIF, "Clutch", "", DDT_Double, PTFMU_IN, Clutch),
    PTFMU_PORT(tCtlIF, "Gas", "", DDT_Double, PTFMU_IN, Gas),
    PTFMU_PORT(tCtlIF, "Brake", "", DDT_Double, PTFMU_IN, Brake),
    PTFMU_PORT(tCtlIF, "Velocity", "m/s", DDT_Double, PTFMU_IN, Velocity),
    PTFMU_PORTS(tCtlIF, "UserSignal.s%i", "", DDT_Int, PTFMU_IN, UserSignal, 5),
    PTFMU_PORT(tCtlIF, "ECU_Status", "", DDT_Int, PTFMU_IN, ECU_Status),
    PTFMU_PORT(tCtlIF, "EngineIn.Engine_on", "", DDT_Int, PTFMU_IN, EngineIn.Engine_on),
    PTFMU_PORT(tCtlIF, "EngineIn.rotv", "rad/s", DDT_Double, PTFMU_IN, EngineIn.rotv),
    PTFMU_PORT(tCtlIF, "EngineIn.Trq", "Nm", DDT_Double, PTFMU_IN, EngineIn.Trq),
    PTFMU_PORT(tCtlIF, "EngineIn.TrqDrag", "Nm", DDT_Double, PTFMU_IN, EngineIn.TrqDrag),
    PTFMU_PORT(tCtlIF, "EngineIn.TrqFull", "Nm", DDT_Double, PTFMU_IN, EngineIn.TrqFull),
    PTFMU_PORT(tCtlIF, "EngineIn.TrqOpt", "Nm", DDT_Double, PTFMU_IN, EngineIn.TrqOpt),
    PTFMU_PORT(tCtlIF, "EngineIn.FuelFlow", "l/s", DDT_Double, PTFMU_IN, EngineIn.FuelFlow),
    PTFMU_PORT(tCtlIF, "MCU_Status", "", DDT_Int, PTFMU_IN, MCU_Status),
    PTFMU_SUB(tCtlIF, "ISGIn.", tPTControlMachineIn, ISGIn, CtlMachineIn),
    PTFMU_SUBS(tCtlIF, "MotorIn.m%i.", tPTControlMachineIn, MotorIn, 4, CtlMachineIn),
    PTFMU_PORT(tCtlIF, "TCU_Status", "", DDT_Int, PTFMU_IN, TCU_Status),
    PTFMU_PORT(tCtlIF, "ClutchIn.Pos", "", DDT_Double, PTFMU_IN, ClutchIn.Pos),
    PTFMU_PORT(tCtlIF, "ClutchIn.rotv_in", "rad/s", DDT_Double, PTFMU_IN, ClutchIn.rotv_in),
    PTFMU_PORT(tCtlIF, "ClutchIn.rotv_out", "rad/s", DDT_Double, PTFMU_IN, ClutchIn.rotv_out),
    PTFMU_PORT(tCtlIF, "ClutchIn.Trq_in", "Nm", DDT_Double, PTFMU_IN, ClutchIn.Trq_in),
    PTFMU_PORT(tCtlIF, "ClutchIn.Trq_out", "Nm", DDT_Double, PTFMU_IN, ClutchIn.Trq_out),
    PTFMU_PORT(tCtlIF, "ClutchIn.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, ClutchIn.i_TrqIn2Out),
    PTFMU_SUB(tCtlIF, "GearBoxIn.", tPTControlGearBoxIn, GearBoxIn, CtlMainGearBoxIn),
    PTFMU_SUBS(tCtlIF, "GearBoxM_In.GB_m%i.", tPTControlGearBoxIn, GearBoxM_In, 4, CtlMotorGearBoxIn),
    PTFMU_PORT(tCtlIF, "BCU_Status", "", DDT_Int, PTFMU_IN, BCU_Status),
    PTFMU_SUB(tCtlIF, "BattLVIn.", tPTControlBattIn, BattLVIn, CtlBattIn),
    PTFMU_SUB(tCtlIF, "BattHVIn.", tPTControlBattIn, BattHVIn, CtlBattIn),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_LV", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_LV),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_HV1", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV1),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_HV2", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV2),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Voltage_LV", "V", DDT_Double, PTFMU_IN, PwrSupplyIn.Voltage_LV),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Voltage_HV1", "V", DDT_Double, PTFMU_IN, PwrSupplyIn.Voltage_HV1),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Voltage_HV2", "V", DDT_Double, PTFMU_IN, PwrSupplyIn.Voltage_HV2),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_HV1toLV", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV1toLV),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_HV1toHV2", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV1toHV2),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_HV1toLV_max", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV1toLV_max),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Pwr_HV1toHV2_max", "W", DDT_Double, PTFMU_IN, PwrSupplyIn.Pwr_HV1toHV2_max),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Eta_HV1toLV", "", DDT_Double, PTFMU_IN, PwrSupplyIn.Eta_HV1toLV),
    PTFMU_PORT(tCtlIF, "PwrSupplyIn.Eta_HV1toHV2", "", DDT_Double, PTFMU_IN, PwrSupplyIn.Eta_HV1toHV2),
    PTFMU_PORTS(tCtlIF, "WheelIn.%s.Trq_BrakeReg_trg", "Nm", DDT_Double, PTFMU_IN, WheelIn, 4, .Trq_BrakeReg_trg),
    PTFMU_PORTS(tCtlIF, "DriveSrcIn.%i.Trq_trg", "Nm", DDT_Double, PTFMU_IN, DriveSrcIn, 8, .Trq_trg),
    PTFMU_PORT(tCtlIF, "OperationState", "", DDT_Int, PTFMU_OUT, OperationState),
    PTFMU_PORT(tCtlIF, "OperationError", "", DDT_Int, PTFMU_OUT, OperationError),
    PTFMU_PORT(tCtlIF, "StrategyMode", "", DDT_Int, PTFMU_OUT, StrategyMode),
    PTFMU_PORT(tCtlIF, "Ignition", "", DDT_Int, PTFMU_OUT, Ignition),
    PTFMU_PORT(tCtlIF, "EngineOut.set_ISC", "", DDT_Int, PTFMU_OUT, EngineOut.set_ISC),
    PTFMU_PORT(tCtlIF, "EngineOut.FuelCutOff", "", DDT_Int, PTFMU_OUT, EngineOut.FuelCutOff),
    PTFMU_PORT(tCtlIF, "EngineOut.Load", "", DDT_Double, PTFMU_OUT, EngineOut.Load),
    PTFMU_PORT(tCtlIF, "EngineOut.Trq_trg", "Nm", DDT_Double, PTFMU_OUT, EngineOut.Trq_trg),
    PTFMU_PORT(tCtlIF, "EngineOut.rotv_trg", "rad/s", DDT_Double, PTFMU_OUT, EngineOut.rotv_trg),
    PTFMU_SUB(tCtlIF, "ISGOut.", tPTControlMachineOut, ISGOut, CtlMachineOut),
    PTFMU_SUBS(tCtlIF, "MotorOut.m%i.", tPTControlMachineOut, MotorOut, 4, CtlMachineOut),
    PTFMU_SUB(tCtlIF, "ClutchOut.", tPTControlClutchTrg, ClutchOut, CtlClutchTrg),
    PTFMU_SUB(tCtlIF, "GearBoxOut.", tPTControlGearBoxOut, GearBoxOut, CtlGearBoxOut),
    PTFMU_SUBS(tCtlIF, "GearBoxM_Out.GB_m%i.", tPTControlGearBoxOut, GearBoxM_Out, 4, CtlGearBoxOut),
    PTFMU_PORT(tCtlIF, "PwrSupplyOut.Pwr_HV1toLV_trg", "W", DDT_Double, PTFMU_OUT, PwrSupplyOut.Pwr_HV1toLV_trg),
    PTFMU_SUBS(tCtlIF, "WheelOut.%s.", tCtlWheelOut, WheelOut, 4, CtlWheelOut),
};
// Explains configuration keys of the control unit, one string per line of text. The stated default
// speed is in km/h, but the parameter CfgIF.Velocity_max is in m/s: 260 km/h correspond to 260 /
// 3.6, about 72.2 m/s. Keep the unit in the text when changing a default, since the key and the
// parameter do not share it.
constexpr tPTFMUDoc PTControlDocs[] = {
    {"PowerTrain.Control.StartEngineWithSST", FMU_CFG_STRING, {"Control element for switching operation states:", "1 = switch operation states with start button", "0 = switch operation states with key only", "Default is 0"}},
    {"PowerTrain.Control.Velocity_max", FMU_CFG_STRING, {"Specifies the vehicle maximum possible velocity", "for instruments.", "Default is 260km/h"}},
};

// Ties the tables to the model class and its key prefix. The callback gets the configuration as an
// untyped pointer and casts it back to tPTControlCfgIF, which the compiler cannot check; the type
// must be the one named in the PTFMU_PROXY line for PTControl, or the reader would fill a record
// of another layout. Its result is returned unchanged. The last string argument has no name
// because PTControl_ReadCommon does not take one. The lambda captures nothing, so it can serve as
// a constant in this constexpr object.
constexpr tPTFMUClass PTControlClass = {ModelClass_PTControl, "PowerTrain.Control", "", PTFMU_STEP_CYCLE,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTControl_ReadCommon(p, static_cast<tPTControlCfgIF*>(c), k); },
    "PTControl: Out of memory.", PTControlVars, PTControlDocs, 0};

/* ---- PTControlOSM ---- */

constexpr tPTFMUVar PTControlOSMVars[] = {
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.StartEngineWithSST", "", DDT_Int, StartEngineWithSST),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.GBKind", "", DDT_Int, GBKind),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_None", "", DDT_Int, Func_used[OSMFunc_None]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_Absent", "", DDT_Int, Func_used[OSMFunc_Absent]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_PowerOff", "", DDT_Int, Func_used[OSMFunc_PowerOff]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_PowerAcc", "", DDT_Int, Func_used[OSMFunc_PowerAcc]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_PowerOn", "", DDT_Int, Func_used[OSMFunc_PowerOn]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_Start", "", DDT_Int, Func_used[OSMFunc_Start]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_SkipStart", "", DDT_Int, Func_used[OSMFunc_SkipStart]),
    PTFMU_PARAM(tPTControlOSMCfg, "CfgIF.Func_used.OSMFunc_Drive", "", DDT_Int, Func_used[OSMFunc_Drive]),
    PTFMU_PORT(tPTControlOSMIF, "Key", "", DDT_Int, PTFMU_IN, Key),
    PTFMU_PORT(tPTControlOSMIF, "SST", "", DDT_Int, PTFMU_IN, SST),
    PTFMU_PORT(tPTControlOSMIF, "SelectorCtrl", "", DDT_Int, PTFMU_IN, SelectorCtrl),
    PTFMU_PORT(tPTControlOSMIF, "GearNoTrg", "", DDT_Int, PTFMU_IN, GearNoTrg),
    PTFMU_PORT(tPTControlOSMIF, "Clutch", "", DDT_Double, PTFMU_IN, Clutch),
    PTFMU_PORT(tPTControlOSMIF, "Gas", "", DDT_Double, PTFMU_IN, Gas),
    PTFMU_PORT(tPTControlOSMIF, "Brake", "", DDT_Double, PTFMU_IN, Brake),
    PTFMU_PORT(tPTControlOSMIF, "Velocity", "m/s", DDT_Double, PTFMU_IN, Velocity),
    PTFMU_PORTS(tPTControlOSMIF, "UserSignal.s%i", "", DDT_Int, PTFMU_IN, UserSignal, 5),
    PTFMU_PORT(tPTControlOSMIF, "FuncReturn", "", DDT_Int, PTFMU_IN, FuncReturn),
    PTFMU_PORT(tPTControlOSMIF, "OperationState", "", DDT_Int, PTFMU_OUT, OperationState),
    PTFMU_PORT(tPTControlOSMIF, "OperationError", "", DDT_Int, PTFMU_OUT, OperationError),
    PTFMU_PORT(tPTControlOSMIF, "OSMFunc", "", DDT_Int, PTFMU_OUT, OSMFunc),
};

// The state machine has neither a reader callback nor documented keys, so its descriptor holds
// nullptr and an empty list; it shares the cycle step mode with PTControlClass. In
// PTControlOSMVars each Func_used element is listed separately, as the name ends in the enumerator
// and not in a number. A further OSMFunc_ value therefore needs its own line there to become
// visible as a parameter.
constexpr tPTFMUClass PTControlOSMClass = {ModelClass_PTControlOSM, "PowerTrain.ControlOSM", "", PTFMU_STEP_CYCLE,
    nullptr,
    "PTControlOSM: Out of memory.", PTControlOSMVars, {}, 0};

} // namespace

// The proxies stand after the end of the unnamed namespace so that what they define is not
// confined to this file; the tables and descriptors above stay private to it. Each line names the
// model, its configuration record, its interface record and its descriptor. The two record types
// must be those used in the descriptor's variable table, because parameters are described relative
// to the first and ports relative to the second.
PTFMU_PROXY(PTControl, tPTControlCfgIF, tPTControlIF, PTControlClass)
PTFMU_PROXY(PTControlOSM, tPTControlOSMCfg, tPTControlOSMIF, PTControlOSMClass)

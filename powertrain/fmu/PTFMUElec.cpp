/*
 * FMU proxies of the electrical side of the powertrain: battery, battery control unit, power
 * supply, electric motor and motor control unit.
 *
 * Tables in declaration order: parameters, then the ports in the order of their fields in the
 * interface record; only the first four wheels, motors and motor gearboxes are coupled.
 */
#include "powertrain/fmu/PTFMU.h"

#include "powertrain/fmu/ptFMUInt.h"

namespace {

/* ---- PTBattery ---- */

constexpr tPTFMUVar PTBatteryVars[] = {
    PTFMU_PARAM(tPTBatteryCfg, "CfgIF.SOC_init", "%", DDT_Double, SOC),
    PTFMU_PARAM(tPTBatteryCfg, "CfgIF.SOC_min", "%", DDT_Double, SOC_min),
    PTFMU_PARAM(tPTBatteryCfg, "CfgIF.SOC_max", "%", DDT_Double, SOC_max),
    PTFMU_PARAM(tPTBatteryCfg, "CfgIF.Capacity", "Ah", DDT_Double, Capacity),
    PTFMU_PARAM(tPTBatteryCfg, "CfgIF.Voltage", "V", DDT_Double, Voltage),
    PTFMU_PORT(tPTBatteryIF, "Current", "A", DDT_Double, PTFMU_IN, Current),
    PTFMU_PORT(tPTBatteryIF, "Voltage", "V", DDT_Double, PTFMU_OUT, Voltage),
    PTFMU_PORT(tPTBatteryIF, "AOC", "Ah", DDT_Double, PTFMU_OUT, AOC),
    PTFMU_PORT(tPTBatteryIF, "Energy", "kWh", DDT_Double, PTFMU_OUT, Energy),
    PTFMU_PORT(tPTBatteryIF, "Temp", "K", DDT_Double, PTFMU_OUT, Temp),
    PTFMU_PORT(tPTBatteryIF, "Pwr_max", "W", DDT_Double, PTFMU_OUT, Pwr_max),
};
// Keys and parameters are named differently in places: SOC is shown as CfgIF.SOC_init and
// Voltage_oc as CfgIF.Voltage. An empty text list belongs to a key explained by the entry just
// before it, so such pairs have to stay together. The stated defaults give a range of 10% to 90%
// of 10 Ah, that is 1 Ah to 9 Ah, with a start at 7 Ah. Body mass and inertia have no entry in
// PTBatteryVars and appear only as keys.
constexpr tPTFMUDoc PTBatteryDocs[] = {
    {"PowerTrain.PowerSupply.Batt.Capacity", FMU_CFG_STRING, {"Total capacity of the voltage battery.", "Default is 10Ah"}},
    {"PowerTrain.PowerSupply.Batt.Voltage_oc", FMU_CFG_STRING, {"Battery open circuit (idle) voltage.", "Default is 12V"}},
    {"PowerTrain.PowerSupply.Batt.SOC", FMU_CFG_STRING, {"Battery initial state of charge.", "Default is 70%"}},
    {"PowerTrain.PowerSupply.Batt.SOC_min", FMU_CFG_STRING, {"Battery minimum admitted state of charge.", "Battery should no be discharged below this value.", "Default is 10%"}},
    {"PowerTrain.PowerSupply.Batt.SOC_max", FMU_CFG_STRING, {"Battery maximum admitted state of charge.", "Battery should no be charged above this value.", "Default is 90%"}},
    {"PowerTrain.PowerSupply.Batt.0.Bdy.mass", FMU_CFG_STRING, {"Specifies the battery body mass."}},
    {"PowerTrain.PowerSupply.Batt.1.Bdy.mass", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.Batt.0.Bdy.I", FMU_CFG_STRING, {"Specifies the battery body inertia tensor."}},
    {"PowerTrain.PowerSupply.Batt.1.Bdy.I", FMU_CFG_STRING, {}},
};

// The callback restores the type tPTBatteryCfg, which must agree with the configuration type in
// the proxy line for PTBattery. PTBattery_ReadCfg takes one string more than the reader of the
// power supply; the callback passes a constant for it and leaves its own last argument unused. The
// electrical models all use the component step mode, in contrast to the cycle mode of the control
// models.
constexpr tPTFMUClass PTBatteryClass = {ModelClass_PTBattery, "PowerTrain.PowerSupply.Batt", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTBattery_ReadCfg(p, static_cast<tPTBatteryCfg*>(c), k, ""); },
    "Battery: Out of memory.", PTBatteryVars, PTBatteryDocs, 0};

/* ---- PTBatteryCU ---- */

using tBCUBattCfg = PTFMU_TYPEOF(tPTBatteryCUCfg, BattLV);
using tBCUBatt = PTFMU_TYPEOF(tPTBatteryCUIF, BattLV);

// Battery limits and ratings as the battery control unit sees them, applied to BattLV and BattHV
// for 8 parameters in all. The power supply has a similar table, but there the voltage comes from
// a field named Voltage_oc, so the tables cannot be exchanged even though the outside names are
// equal.
constexpr tPTFMUVar BCUBattCfg[] = {
    PTFMU_PARAM(tBCUBattCfg, "SOC_min", "%", DDT_Double, SOC_min),
    PTFMU_PARAM(tBCUBattCfg, "SOC_max", "%", DDT_Double, SOC_max),
    PTFMU_PARAM(tBCUBattCfg, "Capacity", "Ah", DDT_Double, Capacity),
    PTFMU_PARAM(tBCUBattCfg, "Voltage", "V", DDT_Double, Voltage),
};
// These battery values are declared as input and output at once, unlike the pure outputs of the
// battery and the power supply. The unit thus can take a value in and also hand it on under the
// same name. Temp comes before Energy here, while PSBatt has them the other way round; each table
// follows its own record, so do not copy the order from one to the other.
constexpr tPTFMUVar BCUBatt[] = {
    PTFMU_PORT(tBCUBatt, "Current", "A", DDT_Double, PTFMU_INOUT, Current),
    PTFMU_PORT(tBCUBatt, "AOC", "Ah", DDT_Double, PTFMU_INOUT, AOC),
    PTFMU_PORT(tBCUBatt, "Temp", "K", DDT_Double, PTFMU_INOUT, Temp),
    PTFMU_PORT(tBCUBatt, "Energy", "kWh", DDT_Double, PTFMU_INOUT, Energy),
    PTFMU_PORT(tBCUBatt, "Pwr_max", "W", DDT_Double, PTFMU_INOUT, Pwr_max),
};
// Mostly measured values of the power supply as inputs, with status, state of charge and state of
// health as outputs. Pwr_HV1toLV_trg is the exception among the power values: it is input and
// output, so the unit can receive a target and pass one on, and PTPowerSupply has an input of the
// same name and unit. The two battery blocks add 2 x 5 = 10 further variables in both directions.
// Direction matters to whoever connects the models, so a change from PTFMU_INOUT to PTFMU_IN
// removes an output.
constexpr tPTFMUVar PTBatteryCUVars[] = {
    PTFMU_SUB(tPTBatteryCUCfg, "CfgIF.BattLV.", tBCUBattCfg, BattLV, BCUBattCfg),
    PTFMU_SUB(tPTBatteryCUCfg, "CfgIF.BattHV.", tBCUBattCfg, BattHV, BCUBattCfg),
    PTFMU_PORT(tPTBatteryCUIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_LV", "W", DDT_Double, PTFMU_IN, Pwr_LV),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV1", "W", DDT_Double, PTFMU_IN, Pwr_HV1),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV2", "W", DDT_Double, PTFMU_IN, Pwr_HV2),
    PTFMU_PORT(tPTBatteryCUIF, "Voltage_LV", "V", DDT_Double, PTFMU_IN, Voltage_LV),
    PTFMU_PORT(tPTBatteryCUIF, "Voltage_HV1", "V", DDT_Double, PTFMU_IN, Voltage_HV1),
    PTFMU_PORT(tPTBatteryCUIF, "Voltage_HV2", "V", DDT_Double, PTFMU_IN, Voltage_HV2),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV1toLV_trg", "W", DDT_Double, PTFMU_INOUT, Pwr_HV1toLV_trg),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV1toLV", "W", DDT_Double, PTFMU_IN, Pwr_HV1toLV),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV1toHV2", "W", DDT_Double, PTFMU_IN, Pwr_HV1toHV2),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV1toLV_max", "W", DDT_Double, PTFMU_IN, Pwr_HV1toLV_max),
    PTFMU_PORT(tPTBatteryCUIF, "Pwr_HV1toHV2_max", "W", DDT_Double, PTFMU_IN, Pwr_HV1toHV2_max),
    PTFMU_PORT(tPTBatteryCUIF, "Eta_HV1toLV", "", DDT_Double, PTFMU_IN, Eta_HV1toLV),
    PTFMU_PORT(tPTBatteryCUIF, "Eta_HV1toHV2", "", DDT_Double, PTFMU_IN, Eta_HV1toHV2),
    PTFMU_PORT(tPTBatteryCUIF, "Status", "", DDT_Int, PTFMU_OUT, Status),
    PTFMU_PORT(tPTBatteryCUIF, "SOC_LV", "%", DDT_Double, PTFMU_OUT, SOC_LV),
    PTFMU_PORT(tPTBatteryCUIF, "SOC_HV", "%", DDT_Double, PTFMU_OUT, SOC_HV),
    PTFMU_PORT(tPTBatteryCUIF, "SOH_LV", "%", DDT_Double, PTFMU_OUT, SOH_LV),
    PTFMU_PORT(tPTBatteryCUIF, "SOH_HV", "%", DDT_Double, PTFMU_OUT, SOH_HV),
    PTFMU_SUB(tPTBatteryCUIF, "BattLV.", tBCUBatt, BattLV, BCUBatt),
    PTFMU_SUB(tPTBatteryCUIF, "BattHV.", tBCUBatt, BattHV, BCUBatt),
};

// Without a reader callback or documented keys, this descriptor offers the configuration only
// through the 8 CfgIF battery parameters in PTBatteryCUVars. PTMotorCUClass is built in the same
// way.
constexpr tPTFMUClass PTBatteryCUClass = {ModelClass_PTBatteryCU, "PowerTrain.BCU", "", PTFMU_STEP_COMPONENT,
    nullptr,
    "BCU: Out of memory.", PTBatteryCUVars, {}, 0};

/* ---- PTPowerSupply ---- */

using tPSBattCfg = PTFMU_TYPEOF(tPTPowerSupplyCfg, BattLV);
using tPSBatt = PTFMU_TYPEOF(tPTPowerSupplyIF, BattLV);

// The outside name stays Voltage, as in the other battery tables, although the field read is
// Voltage_oc, the open circuit voltage. Renaming the string to match the field would make this
// model differ from the battery and the battery control unit.
constexpr tPTFMUVar PSBattCfg[] = {
    PTFMU_PARAM(tPSBattCfg, "SOC_min", "%", DDT_Double, SOC_min),
    PTFMU_PARAM(tPSBattCfg, "SOC_max", "%", DDT_Double, SOC_max),
    PTFMU_PARAM(tPSBattCfg, "Capacity", "Ah", DDT_Double, Capacity),
    PTFMU_PARAM(tPSBattCfg, "Voltage", "V", DDT_Double, Voltage_oc),
};
// State of one battery as delivered by the supply, used for BattLV and BattHV with 5 outputs each.
// Current is an output here but an input of the single battery model, because the supply takes
// powers as its inputs. No state of charge is given, only the charge AOC in Ah.
constexpr tPTFMUVar PSBatt[] = {
    PTFMU_PORT(tPSBatt, "Current", "A", DDT_Double, PTFMU_OUT, Current),
    PTFMU_PORT(tPSBatt, "AOC", "Ah", DDT_Double, PTFMU_OUT, AOC),
    PTFMU_PORT(tPSBatt, "Energy", "kWh", DDT_Double, PTFMU_OUT, Energy),
    PTFMU_PORT(tPSBatt, "Temp", "K", DDT_Double, PTFMU_OUT, Temp),
    PTFMU_PORT(tPSBatt, "Pwr_max", "W", DDT_Double, PTFMU_OUT, Pwr_max),
};
// Inputs are the power target for the conversion from HV1 to LV and the powers of the three
// voltage levels; everything else is a result. The outputs carry the same names and units as the
// corresponding variables of PTBatteryCU, so both lists should be changed together. Efficiencies
// have no unit, powers are in W and battery energies in kWh, which makes a factor of 3,600,000
// between 1 kWh and 1 Ws.
constexpr tPTFMUVar PTPowerSupplyVars[] = {
    PTFMU_SUB(tPTPowerSupplyCfg, "CfgIF.BattLV.", tPSBattCfg, BattLV, PSBattCfg),
    PTFMU_SUB(tPTPowerSupplyCfg, "CfgIF.BattHV.", tPSBattCfg, BattHV, PSBattCfg),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV1toLV_trg", "W", DDT_Double, PTFMU_IN, Pwr_HV1toLV_trg),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_LV", "W", DDT_Double, PTFMU_IN, Pwr_LV),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV1", "W", DDT_Double, PTFMU_IN, Pwr_HV1),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV2", "W", DDT_Double, PTFMU_IN, Pwr_HV2),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV1toLV", "W", DDT_Double, PTFMU_OUT, Pwr_HV1toLV),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV1toHV2", "W", DDT_Double, PTFMU_OUT, Pwr_HV1toHV2),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV1toLV_max", "W", DDT_Double, PTFMU_OUT, Pwr_HV1toLV_max),
    PTFMU_PORT(tPTPowerSupplyIF, "Pwr_HV1toHV2_max", "W", DDT_Double, PTFMU_OUT, Pwr_HV1toHV2_max),
    PTFMU_PORT(tPTPowerSupplyIF, "Eta_HV1toLV", "", DDT_Double, PTFMU_OUT, Eta_HV1toLV),
    PTFMU_PORT(tPTPowerSupplyIF, "Eta_HV1toHV2", "", DDT_Double, PTFMU_OUT, Eta_HV1toHV2),
    PTFMU_PORT(tPTPowerSupplyIF, "Voltage_LV", "V", DDT_Double, PTFMU_OUT, Voltage_LV),
    PTFMU_PORT(tPTPowerSupplyIF, "Voltage_HV1", "V", DDT_Double, PTFMU_OUT, Voltage_HV1),
    PTFMU_PORT(tPTPowerSupplyIF, "Voltage_HV2", "V", DDT_Double, PTFMU_OUT, Voltage_HV2),
    PTFMU_SUB(tPTPowerSupplyIF, "BattLV.", tPSBatt, BattLV, PSBatt),
    PTFMU_SUB(tPTPowerSupplyIF, "BattHV.", tPSBatt, BattHV, PSBatt),
};
// Keys come in pairs, low voltage first with the text and high voltage second with an empty list,
// so the text of a pair has to be found at its first entry. Keep the order when adding keys,
// otherwise an empty entry would seem to belong to a different text. Active is documented as a key
// but has no parameter in PTPowerSupplyVars, so it cannot be seen among the CfgIF values.
constexpr tPTFMUDoc PTPowerSupplyDocs[] = {
    {"PowerTrain.PowerSupply.BattLV.Active", FMU_CFG_STRING, {"Specifies if the low and high voltage batteries", "are implemented.", "Default is 1"}},
    {"PowerTrain.PowerSupply.BattHV.Active", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.Capacity", FMU_CFG_STRING, {"Total capacity of the voltage battery.", "Default is 10Ah"}},
    {"PowerTrain.PowerSupply.BattHV.Capacity", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.Voltage_oc", FMU_CFG_STRING, {"Battery open circuit (idle) voltage.", "Default is 12V"}},
    {"PowerTrain.PowerSupply.BattHV.Voltage_oc", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.SOC_min", FMU_CFG_STRING, {"Battery minimum admitted state of charge.", "Battery should no be discharged below this value.", "Default is 10%"}},
    {"PowerTrain.PowerSupply.BattHV.SOC_min", FMU_CFG_STRING, {}},
    {"PowerTrain.PowerSupply.BattLV.SOC_max", FMU_CFG_STRING, {"Battery maximum admitted state of charge.", "Battery should no be charged above this value.", "Default is 90%"}},
    {"PowerTrain.PowerSupply.BattHV.SOC_max", FMU_CFG_STRING, {}},
};

// The callback casts to tPTPowerSupplyCfg, the type also given in the proxy line, and returns the
// reader's result. PTPowerSupply_ReadCfg needs no further string, so the last argument stays
// unnamed. The key prefix is also the beginning of the battery's prefix,
// PowerTrain.PowerSupply.Batt; the two remain separate models with their own class constants and
// records.
constexpr tPTFMUClass PTPowerSupplyClass = {ModelClass_PTPowerSupply, "PowerTrain.PowerSupply", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTPowerSupply_ReadCfg(p, static_cast<tPTPowerSupplyCfg*>(c), k); },
    "PowerSupply: Out of memory.", PTPowerSupplyVars, PTPowerSupplyDocs, 0};

/* ---- PTMotor ---- */

constexpr tPTFMUVar PTMotorVars[] = {
    PTFMU_PARAM(tPTMotorCfgIF, "CfgIF.Level", "", DDT_Int, Level),
    PTFMU_PARAM(tPTMotorCfgIF, "CfgIF.Ratio", "", DDT_Double, Ratio),
    PTFMU_PARAM(tPTMotorCfgIF, "CfgIF.rotv_Mot_max", "rad/s", DDT_Double, rotv_Mot_max),
    PTFMU_PARAM(tPTMotorCfgIF, "CfgIF.rotv_Gen_max", "rad/s", DDT_Double, rotv_Gen_max),
    PTFMU_PORT(tPTMotorIF, "rot", "rad", DDT_Double, PTFMU_IN, rot),
    PTFMU_PORT(tPTMotorIF, "rotv", "rad/s", DDT_Double, PTFMU_IN, rotv),
    PTFMU_PORT(tPTMotorIF, "Voltage", "V", DDT_Double, PTFMU_IN, Voltage),
    PTFMU_PORT(tPTMotorIF, "Load", "", DDT_Double, PTFMU_IN, Load),
    PTFMU_PORT(tPTMotorIF, "Trq", "Nm", DDT_Double, PTFMU_OUT, Trq),
    PTFMU_PORT(tPTMotorIF, "Inert", "kgm2", DDT_Double, PTFMU_OUT, Inert),
    PTFMU_PORT(tPTMotorIF, "PwrElec", "W", DDT_Double, PTFMU_OUT, PwrElec),
};
// The rotation speed defaults are given in rpm, while the parameters rotv_Mot_max and rotv_Gen_max
// are in rad/s: 8000 rpm correspond to 8000 x 2 x pi / 60, about 837.8 rad/s. The two torque maps
// are marked as text instead of string because they hold a table of values rather than a single
// entry. Maps, mass and inertia have no counterpart in PTMotorVars.
constexpr tPTFMUDoc PTMotorDocs[] = {
    {"PowerTrain.Motor.VoltageLevel", FMU_CFG_STRING, {"Specifies the voltage level (LV, HV1 or HV2)", "of the power supply model to which the electric", "motor is connected."}},
    {"PowerTrain.Motor.Ratio", FMU_CFG_STRING, {"Ratio between electric motor shaft and driven shaft.", "Default is 1.0"}},
    {"PowerTrain.Motor.Mot.rotv_max", FMU_CFG_STRING, {"Maximum electric motor rotation speed.", "Default is 8000rpm"}},
    {"PowerTrain.Motor.Mot.TrqMap", FMU_CFG_TEXT, {"One dimensional characteristic mapping for", "the maximum motor torque."}},
    {"PowerTrain.Motor.Gen.rotv_max", FMU_CFG_STRING, {"Maximum electric generator rotation speed.", "Default is 8000rpm"}},
    {"PowerTrain.Motor.Gen.TrqMap", FMU_CFG_TEXT, {"One dimensional characteristic mapping for", "the maximum generator torque."}},
    {"PowerTrain.Motor.Bdy.mass", FMU_CFG_STRING, {"Specifies the motor body mass."}},
    {"PowerTrain.Motor.Bdy.I", FMU_CFG_STRING, {"Specifies the motor body inertia tensor."}},
};

// Works like the battery descriptor: the untyped pointer is cast to tPTMotorCfgIF, and
// PTMotor_ReadCfgIF gets a constant as its additional string. If the configuration type of the
// motor changes, the cast, the parameter entries in PTMotorVars and the proxy line have to change
// together, as only the cast escapes the compiler's type check.
constexpr tPTFMUClass PTMotorClass = {ModelClass_PTMotor, "PowerTrain.Motor", ".", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTMotor_ReadCfgIF(p, static_cast<tPTMotorCfgIF*>(c), k, ""); },
    "Motor: Out of memory.", PTMotorVars, PTMotorDocs, 0};

/* ---- PTMotorCU ---- */

constexpr tPTFMUVar MCUMachineOut[] = {
    PTFMU_PORT(tPTMotorCUMachineOut, "Load", "", DDT_Double, PTFMU_INOUT, Load),
    PTFMU_PORT(tPTMotorCUMachineOut, "TrqMot_max", "Nm", DDT_Double, PTFMU_OUT, TrqMot_max),
    PTFMU_PORT(tPTMotorCUMachineOut, "TrqGen_max", "Nm", DDT_Double, PTFMU_OUT, TrqGen_max),
};
// The parameters of each motor stand directly after its inputs, so ports and parameters alternate
// from motor to motor. The blocks are written out because they mix two records, tPTMotorCUIF and
// tPTMotorCUCfgIF, while a PTFMU_SUBS entry covers only one. Each motor has 5 inputs and 3
// parameters, so 32 lines for four motors; a new value must be added to every block with the right
// index in both the name and the field. The outputs need only MCUMachineOut, with 3 entries for
// the ISG and each motor, where Load works in both directions.
constexpr tPTFMUVar PTMotorCUVars[] = {
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.nMotor", "", DDT_Int, nMotor),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.ISG.Ratio", "", DDT_Double, ISG.Ratio),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.ISG.rotv_Mot_max", "rad/s", DDT_Double, ISG.rotv_Mot_max),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.ISG.rotv_Gen_max", "rad/s", DDT_Double, ISG.rotv_Gen_max),
    PTFMU_PORT(tPTMotorCUIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tPTMotorCUIF, "ISGIn.Trq_trg", "Nm", DDT_Double, PTFMU_IN, ISGIn.Trq_trg),
    PTFMU_PORT(tPTMotorCUIF, "ISGIn.Trq", "Nm", DDT_Double, PTFMU_IN, ISGIn.Trq),
    PTFMU_PORT(tPTMotorCUIF, "ISGIn.rotv_trg", "rad/s", DDT_Double, PTFMU_IN, ISGIn.rotv_trg),
    PTFMU_PORT(tPTMotorCUIF, "ISGIn.rotv", "rad/s", DDT_Double, PTFMU_IN, ISGIn.rotv),
    PTFMU_PORT(tPTMotorCUIF, "ISGIn.PwrElec", "W", DDT_Double, PTFMU_IN, ISGIn.PwrElec),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m0.Trq_trg", "Nm", DDT_Double, PTFMU_IN, MotorIn[0].Trq_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m0.Trq", "Nm", DDT_Double, PTFMU_IN, MotorIn[0].Trq),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m0.rotv_trg", "rad/s", DDT_Double, PTFMU_IN, MotorIn[0].rotv_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m0.rotv", "rad/s", DDT_Double, PTFMU_IN, MotorIn[0].rotv),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m0.PwrElec", "W", DDT_Double, PTFMU_IN, MotorIn[0].PwrElec),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m0.Ratio", "", DDT_Double, Motor[0].Ratio),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m0.rotv_Mot_max", "rad/s", DDT_Double, Motor[0].rotv_Mot_max),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m0.rotv_Gen_max", "rad/s", DDT_Double, Motor[0].rotv_Gen_max),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m1.Trq_trg", "Nm", DDT_Double, PTFMU_IN, MotorIn[1].Trq_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m1.Trq", "Nm", DDT_Double, PTFMU_IN, MotorIn[1].Trq),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m1.rotv_trg", "rad/s", DDT_Double, PTFMU_IN, MotorIn[1].rotv_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m1.rotv", "rad/s", DDT_Double, PTFMU_IN, MotorIn[1].rotv),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m1.PwrElec", "W", DDT_Double, PTFMU_IN, MotorIn[1].PwrElec),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m1.Ratio", "", DDT_Double, Motor[1].Ratio),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m1.rotv_Mot_max", "rad/s", DDT_Double, Motor[1].rotv_Mot_max),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m1.rotv_Gen_max", "rad/s", DDT_Double, Motor[1].rotv_Gen_max),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m2.Trq_trg", "Nm", DDT_Double, PTFMU_IN, MotorIn[2].Trq_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m2.Trq", "Nm", DDT_Double, PTFMU_IN, MotorIn[2].Trq),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m2.rotv_trg", "rad/s", DDT_Double, PTFMU_IN, MotorIn[2].rotv_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m2.rotv", "rad/s", DDT_Double, PTFMU_IN, MotorIn[2].rotv),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m2.PwrElec", "W", DDT_Double, PTFMU_IN, MotorIn[2].PwrElec),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m2.Ratio", "", DDT_Double, Motor[2].Ratio),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m2.rotv_Mot_max", "rad/s", DDT_Double, Motor[2].rotv_Mot_max),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m2.rotv_Gen_max", "rad/s", DDT_Double, Motor[2].rotv_Gen_max),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m3.Trq_trg", "Nm", DDT_Double, PTFMU_IN, MotorIn[3].Trq_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m3.Trq", "Nm", DDT_Double, PTFMU_IN, MotorIn[3].Trq),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m3.rotv_trg", "rad/s", DDT_Double, PTFMU_IN, MotorIn[3].rotv_trg),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m3.rotv", "rad/s", DDT_Double, PTFMU_IN, MotorIn[3].rotv),
    PTFMU_PORT(tPTMotorCUIF, "MotorIn.m3.PwrElec", "W", DDT_Double, PTFMU_IN, MotorIn[3].PwrElec),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m3.Ratio", "", DDT_Double, Motor[3].Ratio),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m3.rotv_Mot_max", "rad/s", DDT_Double, Motor[3].rotv_Mot_max),
    PTFMU_PARAM(tPTMotorCUCfgIF, "CfgIF.Motor.m3.rotv_Gen_max", "rad/s", DDT_Double, Motor[3].rotv_Gen_max),
    PTFMU_PORT(tPTMotorCUIF, "Status", "", DDT_Int, PTFMU_OUT, Status),
    PTFMU_SUB(tPTMotorCUIF, "ISGOut.", tPTMotorCUMachineOut, ISGOut, MCUMachineOut),
    PTFMU_SUBS(tPTMotorCUIF, "MotorOut.m%i.", tPTMotorCUMachineOut, MotorOut, 4, MCUMachineOut),
};

// No keys are read or documented for this unit, so the motor count and the machine ratios and
// speed limits show up only as CfgIF parameters. As the variable table is constant, its four motor
// blocks are present whatever value nMotor has.
constexpr tPTFMUClass PTMotorCUClass = {ModelClass_PTMotorCU, "PowerTrain.MCU", "", PTFMU_STEP_COMPONENT,
    nullptr,
    "MCU: Out of memory.", PTMotorCUVars, {}, 0};

} // namespace

// Battery and motor use the suffix variant of the macro; they are also the two models whose
// readers take an additional string. The other three use the plain form. Each line must name the
// same configuration and interface records as the tables of its descriptor, and for models with a
// reader the same configuration type as the cast in the callback. The lines stay outside the
// unnamed namespace so that the proxies can be reached from other files, while their descriptors
// cannot.
PTFMU_PROXY_SUFFIX(PTBattery, tPTBatteryCfg, tPTBatteryIF, PTBatteryClass)
PTFMU_PROXY(PTBatteryCU, tPTBatteryCUCfg, tPTBatteryCUIF, PTBatteryCUClass)
PTFMU_PROXY(PTPowerSupply, tPTPowerSupplyCfg, tPTPowerSupplyIF, PTPowerSupplyClass)
PTFMU_PROXY_SUFFIX(PTMotor, tPTMotorCfgIF, tPTMotorIF, PTMotorClass)
PTFMU_PROXY(PTMotorCU, tPTMotorCUCfgIF, tPTMotorCUIF, PTMotorCUClass)

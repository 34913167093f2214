/*
 * FMU proxies of the mechanical side of the powertrain: engine, engine control unit, clutch,
 * gearbox, transmission control unit, drive-line coupling and the two drive lines.
 *
 * Tables in declaration order: parameters, then the ports in the order of their fields in the
 * interface record; only the first four wheels, motors and motor gearboxes are coupled.
 */
#include "powertrain/fmu/PTFMU.h"

#include "powertrain/fmu/ptFMUInt.h"

namespace {

/* ---- PTEngine ---- */

constexpr tPTFMUVar PTEngineVars[] = {
    PTFMU_PARAM(tPTEngineCfgIF, "CfgIF.FuelDensity", "kg/m^3", DDT_Double, FuelDensity),
    PTFMU_PARAM(tPTEngineCfgIF, "CfgIF.rotv_off", "rad/s", DDT_Double, rotv_off),
    PTFMU_PARAM(tPTEngineCfgIF, "CfgIF.rotv_max", "rad/s", DDT_Double, rotv_max),
    PTFMU_PARAM(tPTEngineCfgIF, "CfgIF.rotv_idle", "rad/s", DDT_Double, rotv_idle),
    PTFMU_PARAM(tPTEngineCfgIF, "CfgIF.rotv_opt", "rad/s", DDT_Double, rotv_opt),
    PTFMU_PORT(tPTEngineIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tPTEngineIF, "FuelCutOff", "", DDT_Int, PTFMU_IN, FuelCutOff),
    PTFMU_PORT(tPTEngineIF, "Load", "", DDT_Double, PTFMU_IN, Load),
    PTFMU_PORT(tPTEngineIF, "FuelLevel", "%", DDT_Double, PTFMU_IN, FuelLevel),
    PTFMU_PORT(tPTEngineIF, "rot", "rad", DDT_Double, PTFMU_IN, rot),
    PTFMU_PORT(tPTEngineIF, "rotv", "rad/s", DDT_Double, PTFMU_IN, rotv),
    PTFMU_PORT(tPTEngineIF, "Trq", "Nm", DDT_Double, PTFMU_OUT, Trq),
    PTFMU_PORT(tPTEngineIF, "Inert", "kgm2", DDT_Double, PTFMU_OUT, Inert),
    PTFMU_PORT(tPTEngineIF, "FuelFlow", "l/s", DDT_Double, PTFMU_OUT, FuelFlow),
};
constexpr tPTFMUDoc PTEngineDocs[] = {
    {"PowerTrain.Engine.rotv_idle", FMU_CFG_STRING, {"Specifies the engine idle speed.", "Default is 800rpm"}},
    {"PowerTrain.Engine.rotv_off", FMU_CFG_STRING, {"Specifies the engine off speed.", "Default is 500rpm"}},
    {"PowerTrain.Engine.rotv_max", FMU_CFG_STRING, {"Specifies the engine maximum speed.", "Default is 8000rpm"}},
    {"PowerTrain.Engine.rotv_opt", FMU_CFG_STRING, {"Specifies the engine speed with optimal", "fuel consumption.", "Default is 2300rpm"}},
    {"PowerTrain.Engine.TrqFull", FMU_CFG_TEXT, {"One dimensional characteristic mapping", "for the maximum engine full torque."}},
    {"PowerTrain.Engine.TrqDrag", FMU_CFG_TEXT, {"One dimensional characteristic mapping", "for the maximum engine drag torque."}},
    {"PowerTrain.Engine.TrqOpt", FMU_CFG_TEXT, {"One dimensional characteristic mapping", "for the engine torque with optimal", "consumption (minimal specific fuel consumption", "as function of engine speed)."}},
    {"PowerTrain.Engine.Crankshaft.Orientation", FMU_CFG_STRING, {"Specifies the engine crankshaft orientation.", "Possible values are: x-axis, y-axis"}},
    {"PowerTrain.Engine.Bdy.mass", FMU_CFG_STRING, {"Specifies the engine body mass."}},
    {"PowerTrain.Engine.Bdy.I", FMU_CFG_STRING, {"Specifies the engine body inertia tensor."}},
};

constexpr tPTFMUClass PTEngineClass = {ModelClass_PTEngine, "PowerTrain.Engine", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTEngine_ReadCommon(p, static_cast<tPTEngineCfgIF*>(c), k); },
    "Engine: Out of memory.", PTEngineVars, PTEngineDocs, 0};

/* ---- PTEngineCU ---- */

constexpr tPTFMUVar PTEngineCUVars[] = {
    PTFMU_PARAM(tPTEngineCUCfgIF, "CfgIF.rotv_off", "rad/s", DDT_Double, rotv_off),
    PTFMU_PARAM(tPTEngineCUCfgIF, "CfgIF.rotv_max", "rad/s", DDT_Double, rotv_max),
    PTFMU_PARAM(tPTEngineCUCfgIF, "CfgIF.rotv_idle", "rad/s", DDT_Double, rotv_idle),
    PTFMU_PARAM(tPTEngineCUCfgIF, "CfgIF.rotv_opt", "rad/s", DDT_Double, rotv_opt),
    PTFMU_PORT(tPTEngineCUIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tPTEngineCUIF, "set_ISC", "", DDT_Int, PTFMU_IN, set_ISC),
    PTFMU_PORT(tPTEngineCUIF, "Trq_trg", "Nm", DDT_Double, PTFMU_IN, Trq_trg),
    PTFMU_PORT(tPTEngineCUIF, "Trq", "Nm", DDT_Double, PTFMU_IN, Trq),
    PTFMU_PORT(tPTEngineCUIF, "rotv_trg", "rad/s", DDT_Double, PTFMU_IN, rotv_trg),
    PTFMU_PORT(tPTEngineCUIF, "rotv", "rad/s", DDT_Double, PTFMU_IN, rotv),
    PTFMU_PORT(tPTEngineCUIF, "rot", "rad", DDT_Double, PTFMU_IN, rot),
    PTFMU_PORT(tPTEngineCUIF, "FuelFlow", "l/s", DDT_Double, PTFMU_IN, FuelFlow),
    PTFMU_PORT(tPTEngineCUIF, "Status", "", DDT_Int, PTFMU_OUT, Status),
    PTFMU_PORT(tPTEngineCUIF, "FuelCutOff", "", DDT_Int, PTFMU_INOUT, FuelCutOff),
    /* The record keeps this flag in one byte: a 4-byte int variable would write past it. */
    PTFMU_PORT(tPTEngineCUIF, "Engine_on", "", DDT_Char, PTFMU_OUT, Engine_on),
    PTFMU_PORT(tPTEngineCUIF, "Load", "", DDT_Double, PTFMU_INOUT, Load),
    PTFMU_PORT(tPTEngineCUIF, "TrqDrag", "Nm", DDT_Double, PTFMU_OUT, TrqDrag),
    PTFMU_PORT(tPTEngineCUIF, "TrqFull", "Nm", DDT_Double, PTFMU_OUT, TrqFull),
    PTFMU_PORT(tPTEngineCUIF, "TrqOpt", "Nm", DDT_Double, PTFMU_OUT, TrqOpt),
};

constexpr tPTFMUClass PTEngineCUClass = {ModelClass_PTEngineCU, "PowerTrain.ECU", "", PTFMU_STEP_COMPONENT,
    nullptr,
    "ECU: Out of memory.", PTEngineCUVars, {}, 0};

/* ---- PTClutch ---- */

constexpr tPTFMUVar PTClutchVars[] = {
    PTFMU_PARAM(tPTClutchCfgIF, "CfgIF.ClKind", "", DDT_Int, ClKind),
    PTFMU_PORT(tPTClutchIF, "Pos", "", DDT_Double, PTFMU_IN, Pos),
    PTFMU_PORT(tPTClutchIF, "Inert_in", "kgm2", DDT_Double, PTFMU_IN, Inert_in),
    PTFMU_PORT(tPTClutchIF, "rot_out", "rad", DDT_Double, PTFMU_IN, rot_out),
    PTFMU_PORT(tPTClutchIF, "rotv_out", "rad/s", DDT_Double, PTFMU_IN, rotv_out),
    PTFMU_PORT(tPTClutchIF, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
    PTFMU_PORT(tPTClutchIF, "rot_in", "rad", DDT_Double, PTFMU_OUT, rot_in),
    PTFMU_PORT(tPTClutchIF, "rotv_in", "rad/s", DDT_Double, PTFMU_OUT, rotv_in),
    PTFMU_PORT(tPTClutchIF, "Trq_out", "Nm", DDT_Double, PTFMU_OUT, Trq_out),
    PTFMU_PORT(tPTClutchIF, "Inert_out", "kgm2", DDT_Double, PTFMU_OUT, Inert_out),
    PTFMU_PORT(tPTClutchIF, "i_TrqIn2Out", "", DDT_Double, PTFMU_OUT, i_TrqIn2Out),
    PTFMU_PORT(tPTClutchIF, "Trq_SuppInert", "Nm", DDT_Double, PTFMU_OUT, Trq_SuppInert),
};
constexpr tPTFMUDoc PTClutchDocs[] = {
    {"PowerTrain.Clutch.ClKind", FMU_CFG_STRING, {"Specifies the clutch kind of the user model.", "Possible values are: Closed, Open, Friction,", "Converter"}},
};

constexpr tPTFMUClass PTClutchClass = {ModelClass_PTClutch, "PowerTrain.Clutch", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* s) { return PTClutch_ReadCommon(p, static_cast<tPTClutchCfgIF*>(c), k, s); },
    "Clutch: Out of memory.", PTClutchVars, PTClutchDocs, 0};

/* ---- PTGearBox ---- */

constexpr tPTFMUVar PTGearBoxVars[] = {
    PTFMU_PARAM(tPTGearBoxCfgIF, "CfgIF.GBKind", "", DDT_Int, GBKind),
    PTFMU_PARAM(tPTGearBoxCfgIF, "CfgIF.ClKind", "", DDT_Int, ClKind),
    PTFMU_PARAM(tPTGearBoxCfgIF, "CfgIF.nFGears", "", DDT_Int, nFGears),
    PTFMU_PARAM(tPTGearBoxCfgIF, "CfgIF.nBGears", "", DDT_Int, nBGears),
    PTFMU_PORT(tPTGearBoxIF, "GearNoTrg", "", DDT_Int, PTFMU_IN, GearNoTrg),
    PTFMU_PORT(tPTGearBoxIF, "GearNoTrg_dis", "", DDT_Int, PTFMU_IN, GearNoTrg_dis),
    PTFMU_PORT(tPTGearBoxIF, "set_parkBrake", "", DDT_Int, PTFMU_IN, set_parkBrake),
    PTFMU_PORT(tPTGearBoxIF, "i_trg", "", DDT_Double, PTFMU_IN, i_trg),
    PTFMU_PORT(tPTGearBoxIF, "Inert_in", "kgm2", DDT_Double, PTFMU_IN, Inert_in),
    PTFMU_PORT(tPTGearBoxIF, "rot_out", "rad", DDT_Double, PTFMU_IN, rot_out),
    PTFMU_PORT(tPTGearBoxIF, "rotv_out", "rad/s", DDT_Double, PTFMU_IN, rotv_out),
    PTFMU_PORT(tPTGearBoxIF, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
    PTFMU_PORT(tPTGearBoxIF, "ClutchIn.Pos", "", DDT_Double, PTFMU_IN, ClutchIn.Pos),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_In.Pos", "", DDT_Double, PTFMU_IN, Clutch_dis_In.Pos),
    PTFMU_PORT(tPTGearBoxIF, "GearNo", "", DDT_Int, PTFMU_OUT, GearNo),
    PTFMU_PORT(tPTGearBoxIF, "GearNo_dis", "", DDT_Int, PTFMU_OUT, GearNo_dis),
    PTFMU_PORT(tPTGearBoxIF, "i", "", DDT_Double, PTFMU_OUT, i),
    PTFMU_PORT(tPTGearBoxIF, "i_TrqIn2Out", "", DDT_Double, PTFMU_OUT, i_TrqIn2Out),
    PTFMU_PORT(tPTGearBoxIF, "rot_in", "rad", DDT_Double, PTFMU_OUT, rot_in),
    PTFMU_PORT(tPTGearBoxIF, "rotv_in", "rad/s", DDT_Double, PTFMU_OUT, rotv_in),
    PTFMU_PORT(tPTGearBoxIF, "Trq_out", "Nm", DDT_Double, PTFMU_OUT, Trq_out),
    PTFMU_PORT(tPTGearBoxIF, "Inert_out", "kgm2", DDT_Double, PTFMU_OUT, Inert_out),
    PTFMU_PORT(tPTGearBoxIF, "Trq_SuppInert", "Nm", DDT_Double, PTFMU_OUT, Trq_SuppInert),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.rot_in", "rad", DDT_Double, PTFMU_OUT, ClutchOut.rot_in),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, ClutchOut.rotv_in),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.rot_out", "rad", DDT_Double, PTFMU_OUT, ClutchOut.rot_out),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.rotv_out", "rad/s", DDT_Double, PTFMU_OUT, ClutchOut.rotv_out),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.Trq_in", "Nm", DDT_Double, PTFMU_OUT, ClutchOut.Trq_in),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.Trq_out", "Nm", DDT_Double, PTFMU_OUT, ClutchOut.Trq_out),
    PTFMU_PORT(tPTGearBoxIF, "ClutchOut.i_TrqIn2Out", "", DDT_Double, PTFMU_OUT, ClutchOut.i_TrqIn2Out),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.rot_in", "rad", DDT_Double, PTFMU_OUT, Clutch_dis_Out.rot_in),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, Clutch_dis_Out.rotv_in),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.rot_out", "rad", DDT_Double, PTFMU_OUT, Clutch_dis_Out.rot_out),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.rotv_out", "rad/s", DDT_Double, PTFMU_OUT, Clutch_dis_Out.rotv_out),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.Trq_in", "Nm", DDT_Double, PTFMU_OUT, Clutch_dis_Out.Trq_in),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.Trq_out", "Nm", DDT_Double, PTFMU_OUT, Clutch_dis_Out.Trq_out),
    PTFMU_PORT(tPTGearBoxIF, "Clutch_dis_Out.i_TrqIn2Out", "", DDT_Double, PTFMU_OUT, Clutch_dis_Out.i_TrqIn2Out),
};
constexpr tPTFMUDoc PTGearBoxDocs[] = {
    {"PowerTrain.GearBox.GBKind", FMU_CFG_STRING, {"Specifies the gearbox kind.", "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual."}},
    {"PowerTrain.GearBox.ClKind", FMU_CFG_STRING, {"Specifies the clutch kind.", "Following kinds are supported: Closed,", "Open, Friction, Converter and DualFriction."}},
    {"PowerTrain.GearBox.iForwardGears", FMU_CFG_STRING, {"Transmission ratio for every single forward gear."}},
    {"PowerTrain.GearBox.iBackwardGears", FMU_CFG_STRING, {"Transmission ratio for every single backward gear."}},
    {"PowerTrain.GearBox.Bdy.mass", FMU_CFG_STRING, {"Specifies the gearbox body mass."}},
    {"PowerTrain.GearBox.Bdy.I", FMU_CFG_STRING, {"Specifies the gearbox body inertia tensor."}},
};

constexpr tPTFMUClass PTGearBoxClass = {ModelClass_PTGearBox, "PowerTrain.GearBox", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTGearBox_ReadCommon(p, static_cast<tPTGearBoxCfgIF*>(c), k, ""); },
    "GearBox: Out of memory.", PTGearBoxVars, PTGearBoxDocs, 0};

/* ---- PTTransmCU ---- */

constexpr tPTFMUVar PTTransmCUVars[] = {
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.ClKind", "", DDT_Int, ClKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.nGearBoxM", "", DDT_Int, nGearBoxM),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBox.GBKind", "", DDT_Int, GearBox.GBKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBox.ClKind", "", DDT_Int, GearBox.ClKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBox.nFGears", "", DDT_Int, GearBox.nFGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBox.nBGears", "", DDT_Int, GearBox.nBGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m0.GBKind", "", DDT_Int, GearBoxM[0].GBKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m0.ClKind", "", DDT_Int, GearBoxM[0].ClKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m0.nFGears", "", DDT_Int, GearBoxM[0].nFGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m0.nBGears", "", DDT_Int, GearBoxM[0].nBGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m1.GBKind", "", DDT_Int, GearBoxM[1].GBKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m1.ClKind", "", DDT_Int, GearBoxM[1].ClKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m1.nFGears", "", DDT_Int, GearBoxM[1].nFGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m1.nBGears", "", DDT_Int, GearBoxM[1].nBGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m2.GBKind", "", DDT_Int, GearBoxM[2].GBKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m2.ClKind", "", DDT_Int, GearBoxM[2].ClKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m2.nFGears", "", DDT_Int, GearBoxM[2].nFGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m2.nBGears", "", DDT_Int, GearBoxM[2].nBGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m3.GBKind", "", DDT_Int, GearBoxM[3].GBKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m3.ClKind", "", DDT_Int, GearBoxM[3].ClKind),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m3.nFGears", "", DDT_Int, GearBoxM[3].nFGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.GearBoxM.GB_m3.nBGears", "", DDT_Int, GearBoxM[3].nBGears),
    PTFMU_PARAM(tPTTransmCUCfgIF, "CfgIF.AutoWithMan", "", DDT_Int, AutoWithMan),
    PTFMU_PORT(tPTTransmCUIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tPTTransmCUIF, "SelectorCtrl", "", DDT_Int, PTFMU_IN, SelectorCtrl),
    PTFMU_PORT(tPTTransmCUIF, "Load", "", DDT_Double, PTFMU_IN, Load),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.rotv_in", "rad/s", DDT_Double, PTFMU_IN, ClutchIn.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.rotv_out", "rad/s", DDT_Double, PTFMU_IN, ClutchIn.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, ClutchIn.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.Trq_in", "Nm", DDT_Double, PTFMU_IN, ClutchIn.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.Trq_out", "Nm", DDT_Double, PTFMU_IN, ClutchIn.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, ClutchIn.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "ClutchIn.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, ClutchIn.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.GearNo", "", DDT_Int, PTFMU_IN, GearBoxIn.GearNo),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.GearNo_dis", "", DDT_Int, PTFMU_IN, GearBoxIn.GearNo_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.i", "", DDT_Double, PTFMU_IN, GearBoxIn.i),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.rotv_in_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxIn.Clutch.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxIn.Clutch_dis.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxIn.Clutch_dis.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.GearNo", "", DDT_Int, PTFMU_IN, GearBoxM_In[0].GearNo),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.GearNo_dis", "", DDT_Int, PTFMU_IN, GearBoxM_In[0].GearNo_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.i", "", DDT_Double, PTFMU_IN, GearBoxM_In[0].i),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].rotv_in_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m0.Clutch_dis.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[0].Clutch_dis.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.GearNo", "", DDT_Int, PTFMU_IN, GearBoxM_In[1].GearNo),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.GearNo_dis", "", DDT_Int, PTFMU_IN, GearBoxM_In[1].GearNo_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.i", "", DDT_Double, PTFMU_IN, GearBoxM_In[1].i),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].rotv_in_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m1.Clutch_dis.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[1].Clutch_dis.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.GearNo", "", DDT_Int, PTFMU_IN, GearBoxM_In[2].GearNo),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.GearNo_dis", "", DDT_Int, PTFMU_IN, GearBoxM_In[2].GearNo_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.i", "", DDT_Double, PTFMU_IN, GearBoxM_In[2].i),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].rotv_in_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m2.Clutch_dis.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[2].Clutch_dis.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.GearNo", "", DDT_Int, PTFMU_IN, GearBoxM_In[3].GearNo),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.GearNo_dis", "", DDT_Int, PTFMU_IN, GearBoxM_In[3].GearNo_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.i", "", DDT_Double, PTFMU_IN, GearBoxM_In[3].i),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].rotv_in_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.rotv_in", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.rotv_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.rotv_out", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.rotv_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.rotv_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.Trq_in", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.Trq_in),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.Trq_out", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.Trq_out),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.Trq_out_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_In.GB_m3.Clutch_dis.i_TrqIn2Out", "", DDT_Double, PTFMU_IN, GearBoxM_In[3].Clutch_dis.i_TrqIn2Out),
    PTFMU_PORT(tPTTransmCUIF, "Status", "", DDT_Int, PTFMU_OUT, Status),
    PTFMU_PORT(tPTTransmCUIF, "ClutchOut.Pos", "", DDT_Double, PTFMU_INOUT, ClutchOut.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.GearNoTrg", "", DDT_Int, PTFMU_INOUT, GearBoxOut.GearNoTrg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.GearNoTrg_dis", "", DDT_Int, PTFMU_INOUT, GearBoxOut.GearNoTrg_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.set_ParkBrake", "", DDT_Int, PTFMU_INOUT, GearBoxOut.set_ParkBrake),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, GearBoxOut.Trq_DriveSrc_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.i_trg", "", DDT_Double, PTFMU_INOUT, GearBoxOut.i_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.Clutch.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxOut.Clutch.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxOut.Clutch_dis.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxOut.Clutch_dis.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.GearNoTrg", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[0].GearNoTrg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.GearNoTrg_dis", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[0].GearNoTrg_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.set_ParkBrake", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[0].set_ParkBrake),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, GearBoxM_Out[0].Trq_DriveSrc_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.i_trg", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[0].i_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.Clutch.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[0].Clutch.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m0.Clutch_dis.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[0].Clutch_dis.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.GearNoTrg", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[1].GearNoTrg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.GearNoTrg_dis", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[1].GearNoTrg_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.set_ParkBrake", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[1].set_ParkBrake),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, GearBoxM_Out[1].Trq_DriveSrc_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.i_trg", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[1].i_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.Clutch.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[1].Clutch.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m1.Clutch_dis.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[1].Clutch_dis.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.GearNoTrg", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[2].GearNoTrg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.GearNoTrg_dis", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[2].GearNoTrg_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.set_ParkBrake", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[2].set_ParkBrake),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, GearBoxM_Out[2].Trq_DriveSrc_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.i_trg", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[2].i_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.Clutch.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[2].Clutch.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m2.Clutch_dis.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[2].Clutch_dis.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.GearNoTrg", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[3].GearNoTrg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.GearNoTrg_dis", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[3].GearNoTrg_dis),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.set_ParkBrake", "", DDT_Int, PTFMU_INOUT, GearBoxM_Out[3].set_ParkBrake),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, GearBoxM_Out[3].Trq_DriveSrc_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.i_trg", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[3].i_trg),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.Clutch.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[3].Clutch.Pos),
    PTFMU_PORT(tPTTransmCUIF, "GearBoxM_Out.GB_m3.Clutch_dis.Pos", "", DDT_Double, PTFMU_INOUT, GearBoxM_Out[3].Clutch_dis.Pos),
};
constexpr tPTFMUDoc PTTransmCUDocs[] = {
    {"PowerTrain.TCU.AutoWithMan", FMU_CFG_STRING, {"Specifies if the TCU supports manual gear", "selection (Manumatic); only for main gearbox", "(gearbox in combination with combustion engine).", "Default is 1"}},
};

constexpr tPTFMUClass PTTransmCUClass = {ModelClass_PTTransmCU, "PowerTrain.TCU", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTTransmCU_ReadCfgIF(p, static_cast<tPTTransmCUCfgIF*>(c), k); },
    "TCU: Out of memory.", PTTransmCUVars, PTTransmCUDocs, 0};

/* ---- PTGenCoupling ---- */

constexpr tPTFMUVar PTGenCouplingVars[] = {
    PTFMU_PARAM(tDLGenCplSlot, "CfgIF.CplPos", "", DDT_Int, CplPos),
    PTFMU_PARAM(tDLGenCplSlot, "CfgIF.CplType", "", DDT_Int, CplType),
    PTFMU_PORT(tPTGenCouplingIF, "Trq_Ext2Cage", "Nm", DDT_Double, PTFMU_IN, Trq_Ext2Cage),
    PTFMU_PORT(tPTGenCouplingIF, "drotv_A2B", "rad/s", DDT_Double, PTFMU_IN, drotv_A2B),
    PTFMU_PORT(tPTGenCouplingIF, "Trq_A2B", "Nm", DDT_Double, PTFMU_OUT, Trq_A2B),
};
constexpr tPTFMUDoc PTGenCouplingDocs[] = {
    {"PowerTrain.DL.Cpl.CplType", FMU_CFG_STRING, {"Apecifies the coupling type.", "Following coupling types are supported:", "Unknown, NotLockable, Lockable, FullyActive"}},
};

constexpr tPTFMUClass PTGenCouplingClass = {ModelClass_PTGenCoupling, "", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return DriveLine_Gen_ReadCplType(p, static_cast<tDLGenCplSlot*>(c), k, "PowerTrain.DL.Cpl"); },
    "Coupling: Out of memory.", PTGenCouplingVars, PTGenCouplingDocs, 0};

/* ---- PTDriveLine ---- */

constexpr tPTFMUVar PTDriveLineVars[] = {
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.nWheels", "", DDT_Int, nWheels),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.Wheel_Iyy_FL", "kgm2", DDT_Double, Wheel_Iyy[0]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.Wheel_Iyy_FR", "kgm2", DDT_Double, Wheel_Iyy[1]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.Wheel_Iyy_RL", "kgm2", DDT_Double, Wheel_Iyy[2]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.Wheel_Iyy_RR", "kgm2", DDT_Double, Wheel_Iyy[3]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.iDiff_mean", "", DDT_Double, iDiff_mean),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds0.Pos", "", DDT_Int, DriveSourcePos[0]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds1.Pos", "", DDT_Int, DriveSourcePos[1]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds2.Pos", "", DDT_Int, DriveSourcePos[2]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds3.Pos", "", DDT_Int, DriveSourcePos[3]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds4.Pos", "", DDT_Int, DriveSourcePos[4]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds5.Pos", "", DDT_Int, DriveSourcePos[5]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds6.Pos", "", DDT_Int, DriveSourcePos[6]),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.ds7.Pos", "", DDT_Int, DriveSourcePos[7]),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.FL.Trq_Brake", "Nm", DDT_Double, PTFMU_IN, WheelIn[0].Trq_Brake),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.FL.Trq_T2W", "Nm", DDT_Double, PTFMU_IN, WheelIn[0].Trq_T2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.FL.Trq_WhlBearing", "Nm", DDT_Double, PTFMU_IN, WheelIn[0].Trq_WhlBearing),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.FR.Trq_Brake", "Nm", DDT_Double, PTFMU_IN, WheelIn[1].Trq_Brake),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.FR.Trq_T2W", "Nm", DDT_Double, PTFMU_IN, WheelIn[1].Trq_T2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.FR.Trq_WhlBearing", "Nm", DDT_Double, PTFMU_IN, WheelIn[1].Trq_WhlBearing),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.RL.Trq_Brake", "Nm", DDT_Double, PTFMU_IN, WheelIn[2].Trq_Brake),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.RL.Trq_T2W", "Nm", DDT_Double, PTFMU_IN, WheelIn[2].Trq_T2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.RL.Trq_WhlBearing", "Nm", DDT_Double, PTFMU_IN, WheelIn[2].Trq_WhlBearing),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.RR.Trq_Brake", "Nm", DDT_Double, PTFMU_IN, WheelIn[3].Trq_Brake),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.RR.Trq_T2W", "Nm", DDT_Double, PTFMU_IN, WheelIn[3].Trq_T2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelIn.RR.Trq_WhlBearing", "Nm", DDT_Double, PTFMU_IN, WheelIn[3].Trq_WhlBearing),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d0.Inert_in", "kgm2", DDT_Double, PTFMU_IN, DriveIn[0].Inert_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d0.Trq_in", "Nm", DDT_Double, PTFMU_IN, DriveIn[0].Trq_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d1.Inert_in", "kgm2", DDT_Double, PTFMU_IN, DriveIn[1].Inert_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d1.Trq_in", "Nm", DDT_Double, PTFMU_IN, DriveIn[1].Trq_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d2.Inert_in", "kgm2", DDT_Double, PTFMU_IN, DriveIn[2].Inert_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d2.Trq_in", "Nm", DDT_Double, PTFMU_IN, DriveIn[2].Trq_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d3.Inert_in", "kgm2", DDT_Double, PTFMU_IN, DriveIn[3].Inert_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveIn.d3.Trq_in", "Nm", DDT_Double, PTFMU_IN, DriveIn[3].Trq_in),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[0]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[1]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[2]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1B.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[0]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1B.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[1]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1B.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[2]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2BdyEng.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng[0]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2BdyEng.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng[1]),
    PTFMU_PORT(tPTDriveLineIF, "iDiff_mean", "", DDT_Double, PTFMU_OUT, iDiff_mean),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FL.rot", "rad", DDT_Double, PTFMU_OUT, WheelOut[0].rot),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FL.rotv", "rad/s", DDT_Double, PTFMU_OUT, WheelOut[0].rotv),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FL.Trq_B2W", "Nm", DDT_Double, PTFMU_OUT, WheelOut[0].Trq_B2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FL.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[0].Trq_Drive),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FL.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[0].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FR.rot", "rad", DDT_Double, PTFMU_OUT, WheelOut[1].rot),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FR.rotv", "rad/s", DDT_Double, PTFMU_OUT, WheelOut[1].rotv),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FR.Trq_B2W", "Nm", DDT_Double, PTFMU_OUT, WheelOut[1].Trq_B2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FR.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[1].Trq_Drive),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.FR.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[1].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RL.rot", "rad", DDT_Double, PTFMU_OUT, WheelOut[2].rot),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RL.rotv", "rad/s", DDT_Double, PTFMU_OUT, WheelOut[2].rotv),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RL.Trq_B2W", "Nm", DDT_Double, PTFMU_OUT, WheelOut[2].Trq_B2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RL.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[2].Trq_Drive),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RL.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[2].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RR.rot", "rad", DDT_Double, PTFMU_OUT, WheelOut[3].rot),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RR.rotv", "rad/s", DDT_Double, PTFMU_OUT, WheelOut[3].rotv),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RR.Trq_B2W", "Nm", DDT_Double, PTFMU_OUT, WheelOut[3].Trq_B2W),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RR.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[3].Trq_Drive),
    PTFMU_PORT(tPTDriveLineIF, "WheelOut.RR.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[3].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d0.rot_in", "rad", DDT_Double, PTFMU_OUT, DriveOut[0].rot_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d0.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, DriveOut[0].rotv_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d0.i_D2W.FL", "", DDT_Double, PTFMU_OUT, DriveOut[0].i_D2W[0]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d0.i_D2W.FR", "", DDT_Double, PTFMU_OUT, DriveOut[0].i_D2W[1]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d0.i_D2W.RL", "", DDT_Double, PTFMU_OUT, DriveOut[0].i_D2W[2]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d0.i_D2W.RR", "", DDT_Double, PTFMU_OUT, DriveOut[0].i_D2W[3]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d1.rot_in", "rad", DDT_Double, PTFMU_OUT, DriveOut[1].rot_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d1.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, DriveOut[1].rotv_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d1.i_D2W.FL", "", DDT_Double, PTFMU_OUT, DriveOut[1].i_D2W[0]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d1.i_D2W.FR", "", DDT_Double, PTFMU_OUT, DriveOut[1].i_D2W[1]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d1.i_D2W.RL", "", DDT_Double, PTFMU_OUT, DriveOut[1].i_D2W[2]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d1.i_D2W.RR", "", DDT_Double, PTFMU_OUT, DriveOut[1].i_D2W[3]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d2.rot_in", "rad", DDT_Double, PTFMU_OUT, DriveOut[2].rot_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d2.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, DriveOut[2].rotv_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d2.i_D2W.FL", "", DDT_Double, PTFMU_OUT, DriveOut[2].i_D2W[0]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d2.i_D2W.FR", "", DDT_Double, PTFMU_OUT, DriveOut[2].i_D2W[1]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d2.i_D2W.RL", "", DDT_Double, PTFMU_OUT, DriveOut[2].i_D2W[2]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d2.i_D2W.RR", "", DDT_Double, PTFMU_OUT, DriveOut[2].i_D2W[3]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d3.rot_in", "rad", DDT_Double, PTFMU_OUT, DriveOut[3].rot_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d3.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, DriveOut[3].rotv_in),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d3.i_D2W.FL", "", DDT_Double, PTFMU_OUT, DriveOut[3].i_D2W[0]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d3.i_D2W.FR", "", DDT_Double, PTFMU_OUT, DriveOut[3].i_D2W[1]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d3.i_D2W.RL", "", DDT_Double, PTFMU_OUT, DriveOut[3].i_D2W[2]),
    PTFMU_PORT(tPTDriveLineIF, "DriveOut.d3.i_D2W.RR", "", DDT_Double, PTFMU_OUT, DriveOut[3].i_D2W[3]),
};
constexpr tPTFMUDoc PTDriveLineDocs[] = {
    {"PowerTrain.DL.iDiff_mean", FMU_CFG_STRING, {"Specifies the driveline mean differential ratio.", "Default is 3.0"}},
    {"PowerTrain.DL.nDriveSource", FMU_CFG_STRING, {"Specifies the number of possible drive sources", "to the driveline.", "Default is 1"}},
    {"PowerTrain.DL.DriveSourcePos", FMU_CFG_STRING, {"Specifies on which position the drive source ds", "is applied.", "Following kinds are supported: NoPosition, Center, Front, Rear, FL, FR, RL, RR"}},
    {"PowerTrain.DL.DriveSourcePos1", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos2", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos3", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos4", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos5", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos6", FMU_CFG_STRING, {}},
    {"PowerTrain.DL.DriveSourcePos7", FMU_CFG_STRING, {}},
};

constexpr tPTFMUClass PTDriveLineClass = {ModelClass_PTDriveLine, "PowerTrain.DL", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTDriveLine_ReadCommon(p, static_cast<tPTDriveLineCfgIF*>(c), k); },
    "DriveLine: Out of memory.", PTDriveLineVars, PTDriveLineDocs, 0};

/* ---- PTDriveLineXWD ---- */

constexpr tPTFMUVar PTDriveLineXWDVars[] = {
    PTFMU_PARAM(tPTDriveLineXWDCfgIF, "CfgIF.nWheels", "", DDT_Int, nWheels),
    PTFMU_PARAM(tPTDriveLineXWDCfgIF, "CfgIF.iDiff_mean", "", DDT_Double, iDiff_mean),
    PTFMU_PARAM(tPTDriveLineXWDCfgIF, "CfgIF.ds0.Pos", "", DDT_Int, ds0.Pos),
    PTFMU_PORT(tPTDriveLineXWDIF, "DriveIn.Inert_in", "kgm2", DDT_Double, PTFMU_IN, DriveIn.Inert_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "DriveIn.Trq_in", "Nm", DDT_Double, PTFMU_IN, DriveIn.Trq_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.FL.rot", "rad", DDT_Double, PTFMU_IN, WheelIn[0].rot),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.FL.rotv", "rad/s", DDT_Double, PTFMU_IN, WheelIn[0].rotv),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.FR.rot", "rad", DDT_Double, PTFMU_IN, WheelIn[1].rot),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.FR.rotv", "rad/s", DDT_Double, PTFMU_IN, WheelIn[1].rotv),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.RL.rot", "rad", DDT_Double, PTFMU_IN, WheelIn[2].rot),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.RL.rotv", "rad/s", DDT_Double, PTFMU_IN, WheelIn[2].rotv),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.RR.rot", "rad", DDT_Double, PTFMU_IN, WheelIn[3].rot),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelIn.RR.rotv", "rad/s", DDT_Double, PTFMU_IN, WheelIn[3].rotv),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2Bdy1.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1.rx),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2Bdy1.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1.ry),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2Bdy1.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1.rz),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2Bdy1B.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B.rx),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2Bdy1B.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B.ry),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2Bdy1B.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B.rz),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2BdyEng.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng.rx),
    PTFMU_PORT(tPTDriveLineXWDIF, "Trq_Supp2BdyEng.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng.ry),
    PTFMU_PORT(tPTDriveLineXWDIF, "iDiff_mean", "", DDT_Double, PTFMU_OUT, iDiff_mean),
    PTFMU_PORT(tPTDriveLineXWDIF, "DriveOut.rot_in", "rad", DDT_Double, PTFMU_OUT, DriveOut.rot_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "DriveOut.rotv_in", "rad/s", DDT_Double, PTFMU_OUT, DriveOut.rotv_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.FL.Inert_in", "kgm2", DDT_Double, PTFMU_OUT, WheelOut[0].Inert_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.FL.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[0].Trq_Drive),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.FL.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[0].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.FR.Inert_in", "kgm2", DDT_Double, PTFMU_OUT, WheelOut[1].Inert_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.FR.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[1].Trq_Drive),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.FR.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[1].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.RL.Inert_in", "kgm2", DDT_Double, PTFMU_OUT, WheelOut[2].Inert_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.RL.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[2].Trq_Drive),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.RL.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[2].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.RR.Inert_in", "kgm2", DDT_Double, PTFMU_OUT, WheelOut[3].Inert_in),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.RR.Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, WheelOut[3].Trq_Drive),
    PTFMU_PORT(tPTDriveLineXWDIF, "WheelOut.RR.Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, WheelOut[3].Trq_Supp2WC),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.PlanetGear", "W", DDT_Double, PTFMU_OUT, PowerDelta.PlanetGear),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Diffs", "W", DDT_Double, PTFMU_OUT, PowerDelta.Diffs),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Shafts", "W", DDT_Double, PTFMU_OUT, PowerDelta.Shafts),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Spring_DL", "W", DDT_Double, PTFMU_OUT, PowerDelta.Spring_DL),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Inert_DL", "W", DDT_Double, PTFMU_OUT, PowerDelta.Inert_DL),
};
constexpr tPTFMUDoc PTDriveLineXWDDocs[] = {
    {"PowerTrain.DL.iDiff_mean", FMU_CFG_STRING, {"Specifies the driveline mean differential ratio.", "Default is 3.0"}},
    {"PowerTrain.DL.DriveSourcePos", FMU_CFG_STRING, {"Specifies on which position the drive source ds", "is applied.", "Following kinds are supported: NoPosition,Center, Front, Rear, FL, FR, RL, RR"}},
};

constexpr tPTFMUClass PTDriveLineXWDClass = {ModelClass_PTDriveLineXWD, "PowerTrain.DLXWD", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTDriveLineXWD_ReadCommon(p, static_cast<tPTDriveLineXWDCfgIF*>(c), k); },
    "DriveLineXWD: Out of memory.", PTDriveLineXWDVars, PTDriveLineXWDDocs, 0};

} // namespace

void* PTEngine_FMU_New(tInfo* inf, tPTEngineCfgIF* cfg, const char* key, const char* suffix)
{
    (void)suffix;   /* the engine glue passes one; the engine FMU has one instance */
    return ptFMU_New(PTEngineClass, inf, cfg, key, nullptr);
}

int PTEngine_FMU_Calc(void* inst, tPTEngineIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTEngine_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTEngine_FMU_Register(void)
{
    ptFMU_Register(PTEngineClass, &PTEngine_FMU_New, &PTEngine_FMU_Calc, &PTEngine_FMU_Delete);
}

void* PTEngineCU_FMU_New(tInfo* inf, tPTEngineCUCfgIF* cfg, const char* key)
{
    return ptFMU_New(PTEngineCUClass, inf, cfg, key, nullptr);
}

int PTEngineCU_FMU_Calc(void* inst, tPTEngineCUIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTEngineCU_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTEngineCU_FMU_Register(void)
{
    ptFMU_Register(PTEngineCUClass, &PTEngineCU_FMU_New, &PTEngineCU_FMU_Calc, &PTEngineCU_FMU_Delete);
}

void* PTClutch_FMU_New(tInfo* inf, tPTClutchCfgIF* cfg, const char* key, const char* suffix)
{
    return ptFMU_New(PTClutchClass, inf, cfg, key, suffix);
}

int PTClutch_FMU_Calc(void* inst, tPTClutchIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTClutch_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTClutch_FMU_Register(void)
{
    ptFMU_Register(PTClutchClass, &PTClutch_FMU_New, &PTClutch_FMU_Calc, &PTClutch_FMU_Delete);
}

void* PTGearBox_FMU_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char* key, const char* suffix)
{
    return ptFMU_New(PTGearBoxClass, inf, cfg, key, suffix);
}

int PTGearBox_FMU_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTGearBox_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTGearBox_FMU_Register(void)
{
    ptFMU_Register(PTGearBoxClass, &PTGearBox_FMU_New, &PTGearBox_FMU_Calc, &PTGearBox_FMU_Delete);
}

void* PTTransmCU_FMU_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char* key)
{
    return ptFMU_New(PTTransmCUClass, inf, cfg, key, nullptr);
}

int PTTransmCU_FMU_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTTransmCU_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTTransmCU_FMU_Register(void)
{
    ptFMU_Register(PTTransmCUClass, &PTTransmCU_FMU_New, &PTTransmCU_FMU_Calc, &PTTransmCU_FMU_Delete);
}

void* PTGenCoupling_FMU_New(tInfo* inf, tDLGenCplSlot* cfg, const char* key, const char* suffix)
{
    return ptFMU_New(PTGenCouplingClass, inf, cfg, key, suffix);
}

int PTGenCoupling_FMU_Calc(void* inst, tPTGenCouplingIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTGenCoupling_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTGenCoupling_FMU_Register(void)
{
    ptFMU_Register(PTGenCouplingClass, &PTGenCoupling_FMU_New, &PTGenCoupling_FMU_Calc, &PTGenCoupling_FMU_Delete);
}

void* PTDriveLine_FMU_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* key)
{
    return ptFMU_New(PTDriveLineClass, inf, cfg, key, nullptr);
}

int PTDriveLine_FMU_Calc(void* inst, tPTDriveLineIF* IF, double dt)
{
    return ptFMU_Calc(inst, IF, dt);
}

void PTDriveLine_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTDriveLine_FMU_Register(void)
{
    ptFMU_Register(PTDriveLineClass, &PTDriveLine_FMU_New, &PTDriveLine_FMU_Calc, &PTDriveLine_FMU_Delete);
}

void* PTDriveLineXWD_FMU_New(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* key)
{
    return ptFMU_New(PTDriveLineXWDClass, inf, cfg, key, nullptr);
}

int PTDriveLineXWD_FMU_Calc(void* inst, tPTDriveLineXWDIF* IF, double dt, int source)
{
    (void)source;   /* one FMU serves every drive source */
    return ptFMU_Calc(inst, IF, dt);
}

void PTDriveLineXWD_FMU_Delete(void* inst)
{
    ptFMU_Delete(inst);
}

void PTDriveLineXWD_FMU_Register(void)
{
    ptFMU_Register(PTDriveLineXWDClass, &PTDriveLineXWD_FMU_New, &PTDriveLineXWD_FMU_Calc, &PTDriveLineXWD_FMU_Delete);
}

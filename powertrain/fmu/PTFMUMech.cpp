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
// Each entry becomes one configuration key of the engine class. FMU_CFG_TEXT entries, here the
// three torque mappings, go through FMU_AddConfigTxt, while the others go through
// FMU_AddConfigStr. An entry holds at most six lines of text; unused ones stay NULL and end the
// text, so TrqOpt with four lines stops at its fifth slot. A new key that holds a mapping needs
// FMU_CFG_TEXT to be registered like its neighbours.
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

// ptFMU_New works from this descriptor alone. It calls the reader with the FMU's parameter file
// and name before it copies the CfgIF rows, so the FMU gets the values the reader has put into the
// configuration. A non-zero result from the reader ends New with nullptr. The five parameters here
// lead to six allocated values, because slot 0 is kept for the pseudo operating state, which the
// closing 0 leaves unused. The reader takes no suffix, hence the unnamed last argument.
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

// Without a reader, New skips the read step and copies the four CfgIF values just as the caller
// passed them in, so they must be filled in before New is called. The empty document list makes
// ptFMU_Declare register variables but no configuration keys.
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
// The strings in the braces are consecutive lines of one description, not separate entries, so a
// sentence may run on from one to the next.
constexpr tPTFMUDoc PTClutchDocs[] = {
    {"PowerTrain.Clutch.ClKind", FMU_CFG_STRING, {"Specifies the clutch kind of the user model.", "Possible values are: Closed, Open, Friction,", "Converter"}},
};

// This reader also gets the suffix, so the keys it reads can differ between clutch instances. New
// replaces a null suffix by an empty string before the call, so the reader never sees a null
// pointer there. The same suffix is appended to PowerTrain.Clutch to form the instance prefix.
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
// These keys describe the configuration behind the CfgIF rows, but the two lists need not match
// one to one: the ratio lists and body data have a key and no row, while nFGears and nBGears have
// a row and no key here. Nothing links a key to a row, so a change to one list has to be carried
// over to the other by hand.
constexpr tPTFMUDoc PTGearBoxDocs[] = {
    {"PowerTrain.GearBox.GBKind", FMU_CFG_STRING, {"Specifies the gearbox kind.", "Following kinds are supported: NoGearBox,", "Manual, AutoWithManual, AutoNoManual."}},
    {"PowerTrain.GearBox.ClKind", FMU_CFG_STRING, {"Specifies the clutch kind.", "Following kinds are supported: Closed,", "Open, Friction, Converter and DualFriction."}},
    {"PowerTrain.GearBox.iForwardGears", FMU_CFG_STRING, {"Transmission ratio for every single forward gear."}},
    {"PowerTrain.GearBox.iBackwardGears", FMU_CFG_STRING, {"Transmission ratio for every single backward gear."}},
    {"PowerTrain.GearBox.Bdy.mass", FMU_CFG_STRING, {"Specifies the gearbox body mass."}},
    {"PowerTrain.GearBox.Bdy.I", FMU_CFG_STRING, {"Specifies the gearbox body inertia tensor."}},
};

// The suffix is dropped for the reader, which gets an empty string instead, so gearboxes with
// different suffixes are told apart by the parameter file and name of their FMU and not by
// suffixed keys. The suffix still reaches the instance prefix, since New builds that itself:
// PowerTrain.GearBox followed by the suffix.
constexpr tPTFMUClass PTGearBoxClass = {ModelClass_PTGearBox, "PowerTrain.GearBox", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTGearBox_ReadCommon(p, static_cast<tPTGearBoxCfgIF*>(c), k, ""); },
    "GearBox: Out of memory.", PTGearBoxVars, PTGearBoxDocs, 0};

/* ---- PTTransmCU ---- */

using tTCUCfg = tPTTransmCUCfgIF;
using tTCUIF = tPTTransmCUIF;

// These rows carry no "ClutchIn." or "Clutch." in their names because the group that uses them
// puts its own text in front, and their offsets count from the start of one tPTTransmCUClutchIn.
// The table is used once directly and twice in each of five gearbox blocks, so a row added here
// adds eleven inputs to the control unit.
constexpr tPTFMUVar TCUClutchIn[] = {
    PTFMU_PORT(tPTTransmCUClutchIn, "rotv_in", "rad/s", DDT_Double, PTFMU_IN, rotv_in),
    PTFMU_PORT(tPTTransmCUClutchIn, "rotv_out", "rad/s", DDT_Double, PTFMU_IN, rotv_out),
    PTFMU_PORT(tPTTransmCUClutchIn, "rotv_out_trg", "rad/s", DDT_Double, PTFMU_IN, rotv_out_trg),
    PTFMU_PORT(tPTTransmCUClutchIn, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
    PTFMU_PORT(tPTTransmCUClutchIn, "Trq_out", "Nm", DDT_Double, PTFMU_IN, Trq_out),
    PTFMU_PORT(tPTTransmCUClutchIn, "Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, Trq_out_trg),
    PTFMU_PORT(tPTTransmCUClutchIn, "i_TrqIn2Out", "", DDT_Double, PTFMU_IN, i_TrqIn2Out),
};
// A group inside a group: names and offsets add up level by level. For the second motor gearbox,
// "GearBoxM_In.GB_m1." plus "Clutch." plus "Trq_in" gives GearBoxM_In.GB_m1.Clutch.Trq_in, at the
// offset of that array element plus those of Clutch and Trq_in. One gearbox block comes to 9 own
// inputs and 2 times 7 clutch inputs, 23 in all.
constexpr tPTFMUVar TCUGearBoxIn[] = {
    PTFMU_PORT(tPTTransmCUGearBoxIn, "GearNo", "", DDT_Int, PTFMU_IN, GearNo),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "GearNo_dis", "", DDT_Int, PTFMU_IN, GearNo_dis),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "i", "", DDT_Double, PTFMU_IN, i),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "rotv_in", "rad/s", DDT_Double, PTFMU_IN, rotv_in),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "rotv_in_trg", "rad/s", DDT_Double, PTFMU_IN, rotv_in_trg),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "rotv_out", "rad/s", DDT_Double, PTFMU_IN, rotv_out),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "Trq_out", "Nm", DDT_Double, PTFMU_IN, Trq_out),
    PTFMU_PORT(tPTTransmCUGearBoxIn, "Trq_out_trg", "Nm", DDT_Double, PTFMU_IN, Trq_out_trg),
    PTFMU_SUB(tPTTransmCUGearBoxIn, "Clutch.", tPTTransmCUClutchIn, Clutch, TCUClutchIn),
    PTFMU_SUB(tPTTransmCUGearBoxIn, "Clutch_dis.", tPTTransmCUClutchIn, Clutch_dis, TCUClutchIn),
};
// An INOUT row is declared twice under the same name and offset, once as input and once as output,
// so the FMU can also see the value already in the record. Trq_DriveSrc_trg is the one plain
// output here. The clutch positions are single rows that reach into the nested record, as only Pos
// is coupled from each clutch.
constexpr tPTFMUVar TCUGearBoxOut[] = {
    PTFMU_PORT(tPTTransmCUGearBoxOut, "GearNoTrg", "", DDT_Int, PTFMU_INOUT, GearNoTrg),
    PTFMU_PORT(tPTTransmCUGearBoxOut, "GearNoTrg_dis", "", DDT_Int, PTFMU_INOUT, GearNoTrg_dis),
    PTFMU_PORT(tPTTransmCUGearBoxOut, "set_ParkBrake", "", DDT_Int, PTFMU_INOUT, set_ParkBrake),
    PTFMU_PORT(tPTTransmCUGearBoxOut, "Trq_DriveSrc_trg", "Nm", DDT_Double, PTFMU_OUT, Trq_DriveSrc_trg),
    PTFMU_PORT(tPTTransmCUGearBoxOut, "i_trg", "", DDT_Double, PTFMU_INOUT, i_trg),
    PTFMU_PORT(tPTTransmCUGearBoxOut, "Clutch.Pos", "", DDT_Double, PTFMU_INOUT, Clutch.Pos),
    PTFMU_PORT(tPTTransmCUGearBoxOut, "Clutch_dis.Pos", "", DDT_Double, PTFMU_INOUT, Clutch_dis.Pos),
};
// Two kinds of offsets share this table: CfgIF rows count from the configuration, which New reads,
// and the others from the interface record. Whether a row is a parameter or a port is decided at
// the innermost row, so a group over the configuration must lead to parameter rows only. The four
// GB_m blocks are declared whatever nGearBoxM says, because the table is fixed at compile time;
// they are named GB_m0 to GB_m3, each one complete before the next.
constexpr tPTFMUVar PTTransmCUVars[] = {
    PTFMU_PARAM(tTCUCfg, "CfgIF.ClKind", "", DDT_Int, ClKind),
    PTFMU_PARAM(tTCUCfg, "CfgIF.nGearBoxM", "", DDT_Int, nGearBoxM),
    PTFMU_SUB(tTCUCfg, "CfgIF.GearBox.", tPTControlGearBoxCfg, GearBox, ptFMU_GearBoxCfg),
    PTFMU_SUBS(tTCUCfg, "CfgIF.GearBoxM.GB_m%i.", tPTControlGearBoxCfg, GearBoxM, 4, ptFMU_GearBoxCfg),
    PTFMU_PARAM(tTCUCfg, "CfgIF.AutoWithMan", "", DDT_Int, AutoWithMan),
    PTFMU_PORT(tTCUIF, "Ignition", "", DDT_Int, PTFMU_IN, Ignition),
    PTFMU_PORT(tTCUIF, "SelectorCtrl", "", DDT_Int, PTFMU_IN, SelectorCtrl),
    PTFMU_PORT(tTCUIF, "Load", "", DDT_Double, PTFMU_IN, Load),
    PTFMU_SUB(tTCUIF, "ClutchIn.", tPTTransmCUClutchIn, ClutchIn, TCUClutchIn),
    PTFMU_SUB(tTCUIF, "GearBoxIn.", tPTTransmCUGearBoxIn, GearBoxIn, TCUGearBoxIn),
    PTFMU_SUBS(tTCUIF, "GearBoxM_In.GB_m%i.", tPTTransmCUGearBoxIn, GearBoxM_In, 4, TCUGearBoxIn),
    PTFMU_PORT(tTCUIF, "Status", "", DDT_Int, PTFMU_OUT, Status),
    PTFMU_PORT(tTCUIF, "ClutchOut.Pos", "", DDT_Double, PTFMU_INOUT, ClutchOut.Pos),
    PTFMU_SUB(tTCUIF, "GearBoxOut.", tPTTransmCUGearBoxOut, GearBoxOut, TCUGearBoxOut),
    PTFMU_SUBS(tTCUIF, "GearBoxM_Out.GB_m%i.", tPTTransmCUGearBoxOut, GearBoxM_Out, 4, TCUGearBoxOut),
};
// Only AutoWithMan gets a description; the other configuration values are offered to the FMU as
// parameters without a documented key of this class.
constexpr tPTFMUDoc PTTransmCUDocs[] = {
    {"PowerTrain.TCU.AutoWithMan", FMU_CFG_STRING, {"Specifies if the TCU supports manual gear", "selection (Manumatic); only for main gearbox", "(gearbox in combination with combustion engine).", "Default is 1"}},
};

// The cast from void* is unchecked, so the configuration handed to New must be a tPTTransmCUCfgIF,
// the same type the CfgIF offsets were taken from. A different type would compile inside this
// function and read the wrong memory. The proxy function generated with this class fixes the type
// for its callers.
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
// The key has the same stem, PowerTrain.DL.Cpl, that the reader of the class below is given, so a
// change of the stem must be made in both places.
constexpr tPTFMUDoc PTGenCouplingDocs[] = {
    {"PowerTrain.DL.Cpl.CplType", FMU_CFG_STRING, {"Apecifies the coupling type.", "Following coupling types are supported:", "Unknown, NotLockable, Lockable, FullyActive"}},
};

// Head and tail of the prefix are both empty, so the suffix alone is the prefix of the instance:
// the caller has to pass the full name of the coupling, not just an ending. The reader ignores
// that suffix and gets the fixed stem PowerTrain.DL.Cpl, so each coupling uses the same keys in
// its own FMU's parameter file. The configuration is a single coupling slot, which is also the
// type the two CfgIF rows are based on.
constexpr tPTFMUClass PTGenCouplingClass = {ModelClass_PTGenCoupling, "", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return DriveLine_Gen_ReadCplType(p, static_cast<tDLGenCplSlot*>(c), k, "PowerTrain.DL.Cpl"); },
    "Coupling: Out of memory.", PTGenCouplingVars, PTGenCouplingDocs, 0};

/* ---- PTDriveLine ---- */

using tDLWheelIn = PTFMU_TYPEOF(tPTDriveLineIF, WheelIn[0]);
using tDLDriveIn = PTFMU_TYPEOF(tPTDriveLineIF, DriveIn[0]);
using tDLWheelOut = PTFMU_TYPEOF(tPTDriveLineIF, WheelOut[0]);
using tDLDriveOut = PTFMU_TYPEOF(tPTDriveLineIF, DriveOut[0]);

// The record types of the drive line ports are taken from the first array element, so the offsets
// follow the interface if its fields move. With four wheels the three rows give twelve inputs,
// from WheelIn.FL.Trq_Brake to WheelIn.RR.Trq_WhlBearing.
constexpr tPTFMUVar DLWheelIn[] = {
    PTFMU_PORT(tDLWheelIn, "Trq_Brake", "Nm", DDT_Double, PTFMU_IN, Trq_Brake),
    PTFMU_PORT(tDLWheelIn, "Trq_T2W", "Nm", DDT_Double, PTFMU_IN, Trq_T2W),
    PTFMU_PORT(tDLWheelIn, "Trq_WhlBearing", "Nm", DDT_Double, PTFMU_IN, Trq_WhlBearing),
};
// Used for four drive inputs, so the names run from DriveIn.d0.Inert_in to DriveIn.d3.Trq_in.
constexpr tPTFMUVar DLDriveIn[] = {
    PTFMU_PORT(tDLDriveIn, "Inert_in", "kgm2", DDT_Double, PTFMU_IN, Inert_in),
    PTFMU_PORT(tDLDriveIn, "Trq_in", "Nm", DDT_Double, PTFMU_IN, Trq_in),
};
// The order inside one wheel is kept for all four: the five outputs of FL come first, then those
// of FR, RL and RR, 20 in all.
constexpr tPTFMUVar DLWheelOut[] = {
    PTFMU_PORT(tDLWheelOut, "rot", "rad", DDT_Double, PTFMU_OUT, rot),
    PTFMU_PORT(tDLWheelOut, "rotv", "rad/s", DDT_Double, PTFMU_OUT, rotv),
    PTFMU_PORT(tDLWheelOut, "Trq_B2W", "Nm", DDT_Double, PTFMU_OUT, Trq_B2W),
    PTFMU_PORT(tDLWheelOut, "Trq_Drive", "Nm", DDT_Double, PTFMU_OUT, Trq_Drive),
    PTFMU_PORT(tDLWheelOut, "Trq_Supp2WC", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2WC),
};
// The ratio row is itself an array inside an array element. Each piece of the name has its own
// mark and index, so drive 1 and wheel 2 give DriveOut.d1.i_D2W.RL. The "%s" mark picks from the
// four wheel names and therefore fits only a count of four. One drive makes 2 + 4 = 6 outputs,
// four drives make 24.
constexpr tPTFMUVar DLDriveOut[] = {
    PTFMU_PORT(tDLDriveOut, "rot_in", "rad", DDT_Double, PTFMU_OUT, rot_in),
    PTFMU_PORT(tDLDriveOut, "rotv_in", "rad/s", DDT_Double, PTFMU_OUT, rotv_in),
    PTFMU_PORTS(tDLDriveOut, "i_D2W.%s", "", DDT_Double, PTFMU_OUT, i_D2W, 4),
};
// The parameters expand to 1 + 4 + 1 + 8 = 14 values, so New allocates 15. Eight drive source
// positions are passed on, although only four drives have ports. The ports come to 20 inputs and
// 53 outputs. iDiff_mean appears twice on purpose of the names: CfgIF.iDiff_mean is the value
// copied once in New, while the output iDiff_mean lives in the interface record. The order of the
// rows is the order in which variables are declared.
constexpr tPTFMUVar PTDriveLineVars[] = {
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.nWheels", "", DDT_Int, nWheels),
    PTFMU_PARAMS(tPTDriveLineCfgIF, "CfgIF.Wheel_Iyy_%s", "kgm2", DDT_Double, Wheel_Iyy, 4),
    PTFMU_PARAM(tPTDriveLineCfgIF, "CfgIF.iDiff_mean", "", DDT_Double, iDiff_mean),
    PTFMU_PARAMS(tPTDriveLineCfgIF, "CfgIF.ds%i.Pos", "", DDT_Int, DriveSourcePos, 8),
    PTFMU_SUBS(tPTDriveLineIF, "WheelIn.%s.", tDLWheelIn, WheelIn, 4, DLWheelIn),
    PTFMU_SUBS(tPTDriveLineIF, "DriveIn.d%i.", tDLDriveIn, DriveIn, 4, DLDriveIn),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[0]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[1]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1[2]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1B.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[0]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1B.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[1]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2Bdy1B.rz", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2Bdy1B[2]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2BdyEng.rx", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng[0]),
    PTFMU_PORT(tPTDriveLineIF, "Trq_Supp2BdyEng.ry", "Nm", DDT_Double, PTFMU_OUT, Trq_Supp2BdyEng[1]),
    PTFMU_PORT(tPTDriveLineIF, "iDiff_mean", "", DDT_Double, PTFMU_OUT, iDiff_mean),
    PTFMU_SUBS(tPTDriveLineIF, "WheelOut.%s.", tDLWheelOut, WheelOut, 4, DLWheelOut),
    PTFMU_SUBS(tPTDriveLineIF, "DriveOut.d%i.", tDLDriveOut, DriveOut, 4, DLDriveOut),
};
// DriveSourcePos and its numbered forms 1 to 7 make eight keys, as many as the CfgIF.ds0.Pos to
// CfgIF.ds7.Pos parameters. The numbered ones have no lines, so their first slot is already NULL
// and they are registered as keys without a text; the description stands once, at the unnumbered
// key.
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

// The time step given to FMU_New is powerTrain.DeltaT_Comp, as for the other classes here, because
// their step kind is not PTFMU_STEP_CYCLE; that kind would select SimCore.DeltaT. The message is
// logged when the parameter copy cannot be allocated. New then still returns the instance, with
// none of its parameters bound, so that the caller's Delete can end it.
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
    PTFMU_SUBS(tPTDriveLineXWDIF, "WheelIn.%s.", tPTXWDWheelIn, WheelIn, 4, ptFMU_XWDWheelIn),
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
    PTFMU_SUBS(tPTDriveLineXWDIF, "WheelOut.%s.", tPTXWDWheelOut, WheelOut, 4, ptFMU_XWDWheelOut),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.PlanetGear", "W", DDT_Double, PTFMU_OUT, PowerDelta.PlanetGear),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Diffs", "W", DDT_Double, PTFMU_OUT, PowerDelta.Diffs),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Shafts", "W", DDT_Double, PTFMU_OUT, PowerDelta.Shafts),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Spring_DL", "W", DDT_Double, PTFMU_OUT, PowerDelta.Spring_DL),
    PTFMU_PORT(tPTDriveLineXWDIF, "PowerDelta.Inert_DL", "W", DDT_Double, PTFMU_OUT, PowerDelta.Inert_DL),
};
// The keys equal two of the plain drive line, yet they are registered again since each key belongs
// to a model class. One position key is enough, as this class has the single drive source ds0.
constexpr tPTFMUDoc PTDriveLineXWDDocs[] = {
    {"PowerTrain.DL.iDiff_mean", FMU_CFG_STRING, {"Specifies the driveline mean differential ratio.", "Default is 3.0"}},
    {"PowerTrain.DL.DriveSourcePos", FMU_CFG_STRING, {"Specifies on which position the drive source ds", "is applied.", "Following kinds are supported: NoPosition,Center, Front, Rear, FL, FR, RL, RR"}},
};

// The prefix PowerTrain.DLXWD sets the instance apart from one of the plain drive line, while the
// documented keys stay under PowerTrain.DL. With three parameters New allocates four values.
constexpr tPTFMUClass PTDriveLineXWDClass = {ModelClass_PTDriveLineXWD, "PowerTrain.DLXWD", "", PTFMU_STEP_COMPONENT,
    [](tInfo* p, void* c, const char* k, const char* ) { return PTDriveLineXWD_ReadCommon(p, static_cast<tPTDriveLineXWDCfgIF*>(c), k); },
    "DriveLineXWD: Out of memory.", PTDriveLineXWDVars, PTDriveLineXWDDocs, 0};

} // namespace

// New is written out for the engine because its signature has a suffix that must not reach the
// common code. Passing it on would change the instance prefix.
void* PTEngine_FMU_New(tInfo* inf, tPTEngineCfgIF* cfg, const char* key, const char* suffix)
{
    (void)suffix;   /* the engine glue passes one; the engine FMU has one instance */
    // With a null suffix the prefix is exactly PowerTrain.Engine. The result is nullptr if the
    // model kind is not found, the FMU lookup fails, the reader reports an error or FMU_New fails.
    return ptFMU_New(PTEngineClass, inf, cfg, key, nullptr);
}

// The engine takes this variant because its New is already defined above. The macros come after
// the descriptors since they name them, and the configuration and interface types given must be
// those used in the class's table: the offsets there are applied to raw memory without a check.
PTFMU_PROXY_REST(PTEngine, tPTEngineIF, PTEngineClass)

PTFMU_PROXY(PTEngineCU, tPTEngineCUCfgIF, tPTEngineCUIF, PTEngineCUClass)
PTFMU_PROXY_SUFFIX(PTClutch, tPTClutchCfgIF, tPTClutchIF, PTClutchClass)
PTFMU_PROXY_SUFFIX(PTGearBox, tPTGearBoxCfgIF, tPTGearBoxIF, PTGearBoxClass)
PTFMU_PROXY(PTTransmCU, tPTTransmCUCfgIF, tPTTransmCUIF, PTTransmCUClass)
PTFMU_PROXY_SUFFIX(PTGenCoupling, tDLGenCplSlot, tPTGenCouplingIF, PTGenCouplingClass)
PTFMU_PROXY(PTDriveLine, tPTDriveLineCfgIF, tPTDriveLineIF, PTDriveLineClass)

void* PTDriveLineXWD_FMU_New(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* key)
{
    // The configuration is copied during this call, so changes the caller makes to it afterwards
    // do not reach the FMU. The returned pointer is a tFMU_Inst passed as void*.
    return ptFMU_New(PTDriveLineXWDClass, inf, cfg, key, nullptr);
}

// Calc is written out because of the extra source argument, which the common ptFMU_Calc does not
// take.
int PTDriveLineXWD_FMU_Calc(void* inst, tPTDriveLineXWDIF* IF, double dt, int source)
{
    (void)source;   /* one FMU serves every drive source */
    // The interface must be a tPTDriveLineXWDIF, as the port offsets declared for this class count
    // from the start of that record.
    return ptFMU_Calc(inst, IF, dt);
}

// Takes only what PTDriveLineXWD_FMU_New returned, since the void* is cast back to tFMU_Inst
// without a check.
void PTDriveLineXWD_FMU_Delete(void* inst)
{
    // The common code frees the parameter copy first, because its address is stored in the
    // instance and can no longer be fetched once that is gone. It also clears the stored pointer
    // before FMU_Delete runs. If New could not allocate the copy, the stored pointer was never set
    // by it.
    ptFMU_Delete(inst);
}

// This class is registered by hand like its other functions, as its Calc has a signature of its
// own.
void PTDriveLineXWD_FMU_Register(void)
{
    // The descriptor has static storage, so a reference to it stays valid for the whole run. The
    // three functions must belong to the same class as the descriptor: New creates the instance
    // from it, and Calc and Delete work on the pointer that New returned.
    ptFMU_Register(PTDriveLineXWDClass, &PTDriveLineXWD_FMU_New, &PTDriveLineXWD_FMU_Calc, &PTDriveLineXWD_FMU_Delete);
}

/*
 * Stand-in for the transmission control unit's class glue (class PTTransmCU, key
 * "PowerTrain.TCU", default kind "null 1") until the clutches and gearboxes issue builds it and
 * deletes this file. Each sub-step begins with the control unit's clutch and gear targets in the
 * outputs and the clutch and gearbox state in the inputs; a registered kind may then overwrite
 * the outputs. The class quantities come with that issue.
 */
#include "powertrain/stubs/ptStandIn.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies inclusively from index 0 to the gear count, so a gearbox with nFGears 6 hands over seven
// entries, 0 to 6. The clamp to PT_NGEARS - 1 bounds that highest index; without it a larger count
// would drive the loops further. Entries above the count keep what they held.
void copyGearBoxCfg(tPTControlGearBoxCfg* dst, const tPTGearBoxCfgIF& gb)
{
    dst->GBKind = gb.GBKind;
    dst->ClKind = gb.ClKind;
    dst->nFGears = std::clamp(gb.nFGears, 0, PT_NGEARS - 1);
    dst->nBGears = std::clamp(gb.nBGears, 0, PT_NGEARS - 1);
    for (int k = 0; k <= dst->nFGears; k++)
        dst->iForwardGears[k] = gb.iForwardGears[k];
    for (int k = 0; k <= dst->nBGears; k++)
        dst->iBackwardGears[k] = gb.iBackwardGears[k];
}

void copyClutch(tPTTransmCUClutchIn* dst, const tPTGearBoxClutchOut& c)
{
    dst->rotv_in = c.rotv_in;
    dst->rotv_out = c.rotv_out;
    dst->Trq_in = c.Trq_in;
    dst->Trq_out = c.Trq_out;
    dst->i_TrqIn2Out = c.i_TrqIn2Out;
}

// Merges two sources into one input record: the gearbox's measured state and the control unit's
// targets. copyClutch fills only the state of a clutch, so its two targets are added separately.
// Trq_DriveSrc_trg is not touched here, so it keeps PT_NOTSET from New, or whatever a kind last
// wrote, from step to step.
void copyGearBox(tPTTransmCUGearBoxIn* in, tPTTransmCUGearBoxOut* out, const tPTGearBoxIF& gb,
                 const tPTControlGearBoxOut& trg)
{
    in->GearNo = gb.GearNo;
    in->GearNo_dis = gb.GearNo_dis;
    in->i = gb.i;
    in->rotv_in = gb.rotv_in;
    in->rotv_out = gb.rotv_out;
    in->Trq_in = gb.Trq_in;
    in->Trq_out = gb.Trq_out;
    copyClutch(&in->Clutch, gb.ClutchOut);
    copyClutch(&in->Clutch_dis, gb.Clutch_dis_Out);
    in->rotv_in_trg = trg.rotv_in_trg;
    in->Trq_out_trg = trg.Trq_out_trg;
    in->Clutch.rotv_out_trg = trg.Clutch.rotv_out_trg;
    in->Clutch.Trq_out_trg = trg.Clutch.Trq_out_trg;
    in->Clutch_dis.rotv_out_trg = trg.Clutch_dis.rotv_out_trg;
    in->Clutch_dis.Trq_out_trg = trg.Clutch_dis.Trq_out_trg;
    out->GearNoTrg = trg.GearNoTrg;
    out->GearNoTrg_dis = trg.GearNoTrg_dis;
    out->set_ParkBrake = trg.set_ParkBrake;
    out->i_trg = trg.i_trg;
    out->Clutch.Pos = trg.Clutch.Pos;
    out->Clutch_dis.Pos = trg.Clutch_dis.Pos;
}

// New and Calc both loop to this clamped count, which keeps a negative or too large nGearBoxM from
// indexing outside 0 to PT_NGEARBOXM - 1.
int nGearBoxM(void)
{
    return std::clamp(powerTrain.TransmCU.CfgIF.nGearBoxM, 0, static_cast<int>(PT_NGEARBOXM));
}

} // namespace

// Needs the configurations of the clutch and gearboxes filled in beforehand, since it copies them
// before a kind is created from them.
int PTTransmCU_New(tInfo* vhcl)
{
    tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
    // Must come first: it would otherwise wipe the PT_NOTSET marks and the CfgIF pointer set
    // below.
    std::memset(&IF, 0, sizeof IF);
    IF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& o : IF.GearBoxM_Out)
        o.Trq_DriveSrc_trg = PT_NOTSET;
    auto& S = powerTrain.TransmCU;
    // Cleared before the search, so when no kind is found, or its creation fails, Calc and
    // StartCond find no function to call.
    PT_SlotClear(&S.K);
    S.CfgIF.ClKind = powerTrain.Clutch.CfgIF.ClKind;
    copyGearBoxCfg(&S.CfgIF.GearBox, powerTrain.GearBox.CfgIF);
    for (int k = 0; k < nGearBoxM(); k++)
        copyGearBoxCfg(&S.CfgIF.GearBoxM[k], powerTrain.GearBoxM[k].CfgIF);
    IF.CfgIF = &S.CfgIF;
    PTKindRef ref;
    if (!PT_StandInFind(ref, vhcl, ModelClass_PTTransmCU, "PowerTrain.TCU", "null 1", InfoParamId_PTTransmCU))
        return 0;
    void* inst;
    if (PT_KindNew(ref, &inst, &S.CfgIF) < 0)
        return -1;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTTransmCU, inst);
    return 0;
}

// All outputs copied here are rewritten from the targets before the kind runs, so an output it
// leaves alone carries the control unit's target, not its own value of the step before. The kind's
// return value is handed on; without a kind it is 0.
int PTTransmCU_Calc(double dt)
{
    tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
    const tPTControlIF& C = PowerTrain.ControlIF;
    const tPTClutchIF& cl = PowerTrain.ClutchIF;
    IF.Ignition = C.Ignition;
    IF.SelectorCtrl = C.SelectorCtrl;
    IF.Load = C.Gas;
    IF.ClutchIn.rotv_in = cl.rotv_in;
    IF.ClutchIn.rotv_out = cl.rotv_out;
    IF.ClutchIn.Trq_in = cl.Trq_in;
    IF.ClutchIn.Trq_out = cl.Trq_out;
    IF.ClutchIn.i_TrqIn2Out = cl.i_TrqIn2Out;
    IF.ClutchIn.rotv_out_trg = C.ClutchOut.rotv_out_trg;
    IF.ClutchIn.Trq_out_trg = C.ClutchOut.Trq_out_trg;
    IF.ClutchOut.Pos = C.ClutchOut.Pos;
    copyGearBox(&IF.GearBoxIn, &IF.GearBoxOut, PowerTrain.GearBoxIF, C.GearBoxOut);
    for (int k = 0; k < nGearBoxM(); k++)
        copyGearBox(&IF.GearBoxM_In[k], &IF.GearBoxM_Out[k], PowerTrain.GearBoxMIF[k], C.GearBoxM_Out[k]);
    const tPTClassSlot& K = powerTrain.TransmCU.K;
    auto calc = PT_Slot<int(void*, tPTTransmCUIF*, double)>(K, MODEL_SLOT_CALC);
    return calc ? calc(K.Inst, &IF, dt) : 0;
}

// Asks the kind whether its start condition holds for GearNo; a kind without that slot, or no
// kind, gives 0.
int PTTransmCU_StartCond(const int* GearNo)
{
    const tPTClassSlot& K = powerTrain.TransmCU.K;
    auto start = PT_Slot<int(void*, const int*, tPTTransmCUIF*)>(K, PT_SLOT_STARTCOND);
    return start ? start(K.Inst, GearNo, &PowerTrain.TransmCUIF) : 0;
}

void PTTransmCU_Delete(void)
{
    PT_SlotDelete(&powerTrain.TransmCU.K);
}

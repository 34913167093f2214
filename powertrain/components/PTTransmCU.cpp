/*
 * The transmission control unit class PTTransmCU (file id 44, key "PowerTrain.TCU", default
 * kind "null 1": no unit). Each sub-step begins with the control unit's clutch and gear targets
 * copied into the outputs and the clutch and gearbox state into the inputs; a kind then
 * overwrites what it decides. Without a kind the targets pass unchanged. Status and the
 * Trq_DriveSrc_trg fields belong to the kinds: the class step never copies over them, and New
 * starts the latter at "not set".
 *
 * State: the interface in PowerTrain.TransmCUIF, kind, instance and configuration in
 * powerTrain.TransmCU, the user's shift-avoidance hooks in two globals the user's project sets
 * before the test run. New and Delete run in the test-run start and end threads, Calc in the
 * main thread, which alone writes the interface during the cycle.
 */
#include "powertrain/frame/ptFrameInt.h"
#include "powertrain/frame/ptGearBoxCfg.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cstring>

tPTUserShiftAvoidFunc User_ShiftAvoidFunc = nullptr;
tPTUserShiftAvoidNewFunc User_ShiftAvoid_New = nullptr;

namespace {

constexpr const char* ClassKey = "PowerTrain.TCU";

void copyClutch(tPTTransmCUClutchIn* dst, const tPTGearBoxClutchOut& c)
{
    dst->rotv_in = c.rotv_in;
    dst->rotv_out = c.rotv_out;
    dst->Trq_in = c.Trq_in;
    dst->Trq_out = c.Trq_out;
    dst->i_TrqIn2Out = c.i_TrqIn2Out;
}

void copyGearBoxState(tPTTransmCUGearBoxIn* in, const tPTGearBoxIF& gb)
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
}

/* With states the inputs from gearbox gb, with commands the targets and outputs from the
 * control unit's targets trg. */
void copyGearBox(tPTTransmCUGearBoxIn* in, tPTTransmCUGearBoxOut* out, const tPTGearBoxIF& gb,
                 const tPTControlGearBoxOut& trg, bool commands, bool states)
{
    if (states)
        copyGearBoxState(in, gb);
    if (!commands)
        return;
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

int nGearBoxM(void)
{
    return std::clamp(powerTrain.TransmCU.CfgIF.nGearBoxM, 0, static_cast<int>(PT_NGEARBOXM));
}

void declQuants(void)
{
    tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
    PTPrefix p("PT.TCU.");
    tDDictPrefix* q = p.get();
    DDefInt(q, "Status", "", &IF.Status, DVA_None);
    DDefDouble4(q, "Clutch.Pos", "", &IF.ClutchOut.Pos, DVA_None);
    tPTTransmCUGearBoxOut& go = IF.GearBoxOut;
    DDefDouble4(q, "GB.Clutch.Pos", "", &go.Clutch.Pos, DVA_None);
    DDefDouble4(q, "GB.Clutch_dis.Pos", "", &go.Clutch_dis.Pos, DVA_None);
    DDefInt(q, "GB.GearNoTrg", "", &go.GearNoTrg, DVA_None);
    DDefInt(q, "GB.GearNoTrg_dis", "", &go.GearNoTrg_dis, DVA_None);
    DDefDouble4(q, "GB.i_trg", "", &go.i_trg, DVA_None);
    DDefStates(DDefInt(q, "GB.set_ParkBrake", "", &go.set_ParkBrake, DVA_None), 2, 0);
    DDefDouble4(q, "GB.Trq_DriveSrc_trg", "Nm", &go.Trq_DriveSrc_trg, DVA_IO_Out);
    for (int k = 0; k < nGearBoxM(); k++) {
        if (k == 0)
            DDictPrefixSet(q, "PT.TCU.GB_M.");
        else
            DDictPrefixSet(q, "PT.TCU.GB_M%d.", k);
        tPTTransmCUGearBoxOut& m = IF.GearBoxM_Out[k];
        DDefDouble4(q, "Clutch.Pos", "", &m.Clutch.Pos, DVA_None);
        DDefInt(q, "GearNoTrg", "", &m.GearNoTrg, DVA_None);
        DDefStates(DDefInt(q, "set_ParkBrake", "", &m.set_ParkBrake, DVA_None), 2, 0);
        DDefDouble4(q, "Trq_DriveSrc_trg", "Nm", &m.Trq_DriveSrc_trg, DVA_IO_Out);
    }
}

} // namespace

int PTTransmCU_New(tInfo* vhcl)
{
    tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
    std::memset(&IF, 0, sizeof IF);
    IF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    for (auto& o : IF.GearBoxM_Out)
        o.Trq_DriveSrc_trg = PT_NOTSET;
    auto& S = powerTrain.TransmCU;
    PT_SlotDelete(&S.K);

    PTKindRef ref;
    /* the reference releases a separate file's binding on every way out */
    if (ref.identify(vhcl, ModelClass_PTTransmCU, ClassKey, "null 1", InfoParamId_PTTransmCU) != 0)
        return -1;
    if (ref.kind == "null")
        return 0;
    ref.descr = ref.lookup(ModelClass_PTTransmCU, ref.kind, ref.version);
    if (!ref.descr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", ClassKey, ref.kind.c_str(),
                ref.version < 0 ? 0 : ref.version);
        return -1;
    }
    void* inst = nullptr;
    auto fail = [&] {
        if (auto del = Model_DeleteFunc(ref.descr); del && inst)
            del(inst);
        PT_SlotClear(&S.K);
        return -1;
    };
    if (Model_NewFunc(ref.descr)) {
        S.CfgIF.ClKind = powerTrain.Clutch.CfgIF.ClKind;
        PT_GearBoxCfgForControl(&S.CfgIF.GearBox, powerTrain.GearBox.CfgIF);
        for (int k = 0; k < nGearBoxM(); k++)
            PT_GearBoxCfgForControl(&S.CfgIF.GearBoxM[k], powerTrain.GearBoxM[k].CfgIF);
        if (PT_KindNew(ref, &inst, &S.CfgIF) < 0 || !inst || !Model_DeleteFunc(ref.descr))
            return fail();
    }
    if (!Model_CalcFunc(ref.descr))
        return fail();
    IF.CfgIF = &S.CfgIF;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTTransmCU, inst);
    declQuants();
    return 0;
}

int PTTransmCU_Calc(double dt)
{
    tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
    const tPTControlIF& C = PowerTrain.ControlIF;
    const tPTClutchIF& cl = PowerTrain.ClutchIF;
    const tPTClassSlot& K = powerTrain.TransmCU.K;
    auto calc = PT_Slot<int(void*, tPTTransmCUIF*, double)>(K, MODEL_SLOT_CALC);
    /* the control unit sets its commands once a cycle; without a kind only this copy writes
     * them on, so after a cycle's first sub-step they are in place */
    const bool commands = calc || !PT_CycleInputsInPlace();
    if (commands) {
        IF.Ignition = C.Ignition;
        IF.SelectorCtrl = C.SelectorCtrl;
        IF.Load = C.Gas;
        IF.ClutchIn.rotv_out_trg = C.ClutchOut.rotv_out_trg;
        IF.ClutchIn.Trq_out_trg = C.ClutchOut.Trq_out_trg;
        IF.ClutchOut.Pos = C.ClutchOut.Pos;
    }
    /* without a kind the clutch's and gearboxes' states copied here are read by the control
     * unit alone, before the next cycle: the last sub-step's copy is the one it takes */
    const bool states = calc || PT_BooksSubStep();
    if (states) {
        IF.ClutchIn.rotv_in = cl.rotv_in;
        IF.ClutchIn.rotv_out = cl.rotv_out;
        IF.ClutchIn.Trq_in = cl.Trq_in;
        IF.ClutchIn.Trq_out = cl.Trq_out;
        IF.ClutchIn.i_TrqIn2Out = cl.i_TrqIn2Out;
    }
    if (!commands && !states)
        return 0;
    copyGearBox(&IF.GearBoxIn, &IF.GearBoxOut, PowerTrain.GearBoxIF, C.GearBoxOut, commands, states);
    for (int k = 0; k < nGearBoxM(); k++)
        copyGearBox(&IF.GearBoxM_In[k], &IF.GearBoxM_Out[k], PowerTrain.GearBoxMIF[k], C.GearBoxM_Out[k], commands,
                    states);
    return calc ? calc(K.Inst, &IF, dt) : 0;
}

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

int PTTransmCU_ReadCfgIF(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    cfg->AutoWithMan = iGetBoolDef(inf, "PowerTrain.TCU.AutoWithMan", 1);
    return PT_ErrCount() != err0 ? -1 : 0;
}

void PTTransmCU_SetUserShiftAvoidFunc(tPTUserShiftAvoidFunc fn)
{
    if (fn)
        User_ShiftAvoidFunc = fn;
}

void PTTransmCU_SetUserShiftAvoidNew(tPTUserShiftAvoidNewFunc fn)
{
    if (fn)
        User_ShiftAvoid_New = fn;
}

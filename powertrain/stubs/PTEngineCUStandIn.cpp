/*
 * Stand-in for the engine control unit's class glue (class PTEngineCU, key "PowerTrain.ECU")
 * until the engines and machines issue builds it and deletes this file. Each sub-step it copies
 * the control unit's engine targets and the engine's state into the interface and steps a
 * registered kind; without one the control unit's load reaches the engine unchanged. The class
 * quantities come with that issue.
 */
#include "powertrain/stubs/ptStandIn.h"

int PTEngineCU_New(tInfo* vhcl)
{
    auto& S = powerTrain.EngineCU;
    PT_SlotClear(&S.K);
    const tPTEngineCfgIF& eng = powerTrain.Engine.CfgIF;
    S.CfgIF = {eng.rotv_off, eng.rotv_max, eng.rotv_idle, eng.rotv_opt, eng.TrqFull, eng.TrqDrag, eng.TrqOpt};
    PowerTrain.EngineCUIF.CfgIF = &S.CfgIF;
    PTKindRef ref;
    if (!PT_StandInFind(ref, vhcl, ModelClass_PTEngineCU, "PowerTrain.ECU", nullptr, InfoParamId_PTEngineCU))
        return 0;
    void* inst;
    if (PT_KindNew(ref, &inst, &S.CfgIF) < 0)
        return -1;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTEngineCU, inst);
    return 0;
}

int PTEngineCU_Calc(double dt)
{
    tPTEngineCUIF& IF = PowerTrain.EngineCUIF;
    const tPTControlIF& C = PowerTrain.ControlIF;
    const tPTEngineIF& E = PowerTrain.EngineIF;
    const double ext = PowerTrain.Engine.Trq_Ext2E;
    IF.Ignition = C.Ignition;
    IF.set_ISC = C.EngineOut.set_ISC;
    IF.FuelCutOff = C.EngineOut.FuelCutOff;
    IF.Load = C.EngineOut.Load;
    IF.Trq_trg = C.EngineOut.Trq_trg;
    IF.rotv_trg = C.EngineOut.rotv_trg;
    IF.rot = E.rot;
    IF.rotv = E.rotv;
    IF.FuelFlow = E.FuelFlow;
    IF.Trq = E.Trq + ext;
    const tPTClassSlot& K = powerTrain.EngineCU.K;
    if (auto calc = PT_Slot<int(void*, tPTEngineCUIF*, double)>(K, MODEL_SLOT_CALC)) {
        calc(K.Inst, &IF, dt);
        IF.TrqDrag += PowerTrain.Engine.Trq_Ext2E;
        IF.TrqFull += PowerTrain.Engine.Trq_Ext2E;
        IF.TrqOpt += PowerTrain.Engine.Trq_Ext2E;
    }
    return 0;
}

int PTEngineCU_Delete(void)
{
    PT_SlotDelete(&powerTrain.EngineCU.K);
    return 0;
}

void PTEngineCU_DeclQuants(void)
{
}

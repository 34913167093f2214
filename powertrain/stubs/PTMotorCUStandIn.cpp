/*
 * Stand-in for the motor control unit's class glue (class PTMotorCU, key "PowerTrain.MCU")
 * until the engines and machines issue builds it and deletes this file. Each sub-step it copies
 * the control unit's machine targets and the machines' state into the interface and steps a
 * registered kind; without one the control unit's loads reach the machines unchanged.
 */
#include "powertrain/stubs/ptStandIn.h"

#include <algorithm>

namespace {

void copyMachine(tPTMotorCUMachineCfg* dst, const tPTMotorCfgIF& src)
{
    *dst = {src.Ratio, {src.Mot.TrqMap}, src.rotv_Mot_max, {src.Gen.TrqMap}, src.rotv_Gen_max};
}

int nMotor(void)
{
    return std::clamp(powerTrain.MotorCU.CfgIF.nMotor, 0, 4);
}

} // namespace

int PTMotorCU_New(tInfo* vhcl)
{
    auto& S = powerTrain.MotorCU;
    PT_SlotClear(&S.K);
    copyMachine(&S.CfgIF.ISG, powerTrain.ISG.CfgIF);
    for (int k = 0; k < nMotor(); k++)
        copyMachine(&S.CfgIF.Motor[k], powerTrain.Motor[k].CfgIF);
    PowerTrain.MotorCUIF.CfgIF = &S.CfgIF;
    PTKindRef ref;
    if (!PT_StandInFind(ref, vhcl, ModelClass_PTMotorCU, "PowerTrain.MCU", nullptr, InfoParamId_PTMotorCU))
        return 0;
    void* inst;
    if (PT_KindNew(ref, &inst, &S.CfgIF) < 0)
        return -1;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTMotorCU, inst);
    return 0;
}

int PTMotorCU_Calc(double dt)
{
    tPTMotorCUIF& IF = PowerTrain.MotorCUIF;
    const tPTControlIF& C = PowerTrain.ControlIF;
    IF.Ignition = C.Ignition;
    auto copy = [](tPTMotorCUMachineIn& in, tPTMotorCUMachineOut& out, const tPTControlMachineOut& trg,
                   const tPTMotorIF& m) {
        out.Load = trg.Load;
        in.Trq_trg = trg.Trq_trg;
        in.rotv_trg = trg.rotv_trg;
        in.Trq = m.Trq;
        in.rotv = m.rotv;
        in.PwrElec = m.PwrElec;
    };
    copy(IF.ISGIn, IF.ISGOut, C.ISGOut, PowerTrain.ISGIF);
    for (int k = 0; k < nMotor(); k++)
        copy(IF.MotorIn[k], IF.MotorOut[k], C.MotorOut[k], PowerTrain.MotorIF[k]);
    const tPTClassSlot& K = powerTrain.MotorCU.K;
    if (auto calc = PT_Slot<int(void*, tPTMotorCUIF*, double)>(K, MODEL_SLOT_CALC))
        calc(K.Inst, &IF, dt);
    return 0;
}

void PTMotorCU_Delete(void)
{
    PT_SlotDelete(&powerTrain.MotorCU.K);
}

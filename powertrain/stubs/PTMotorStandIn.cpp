/*
 * Stand-in for the electric machines' class glue (class PTMotor: the ISG, index -1, key
 * "PowerTrain.MotorISG", default "Starter 1"; traction motors 0 to 3, keys "PowerTrain.Motor",
 * "PowerTrain.Motor1" .., default "Mapping 1") until the engines and machines issue builds it
 * and deletes this file. A registered kind is stepped with the motor control unit's load; the
 * power-supply element and the class quantities come with that issue.
 */
#include "powertrain/stubs/ptStandIn.h"

#include "vehicle/PowerBalance.h"

#include <cstdio>

namespace {

struct tMotorClass {
    tPTClassSlot* K;
    tPTMotorCfgIF* Cfg;
};

bool motorClass(int idx, tMotorClass* m)
{
    if (idx == -1) {
        *m = {&powerTrain.ISG.K, &powerTrain.ISG.CfgIF};
        return true;
    }
    if (idx < 0 || idx > 3)
        return false;
    *m = {&powerTrain.Motor[idx].K, &powerTrain.Motor[idx].CfgIF};
    return true;
}

} // namespace

int PTMotor_New(tInfo* vhcl, int idx)
{
    tMotorClass m;
    if (!motorClass(idx, &m))
        return -1;
    PT_SlotClear(m.K);
    char suffix[8], key[32];
    if (idx < 0)
        std::snprintf(suffix, sizeof suffix, "ISG");
    else if (idx == 0)
        suffix[0] = '\0';
    else
        std::snprintf(suffix, sizeof suffix, "%d", idx);
    std::snprintf(key, sizeof key, "PowerTrain.Motor%s", suffix);
    const int fileId = idx < 0 ? InfoParamId_PTISG : InfoParamId_PTMotor0 + idx;
    PowerTrain_MotorIF(idx)->CfgIF = m.Cfg;
    PTKindRef ref;
    if (!PT_StandInFind(ref, vhcl, ModelClass_PTMotor, key, idx < 0 ? "Starter 1" : "Mapping 1", fileId))
        return 0;
    void* inst;
    if (PT_KindNew(ref, &inst, m.Cfg, suffix) < 0)
        return -1;
    PT_SlotKeep(m.K, ref, fileId, inst);
    return 0;
}

int PTMotor_Calc(double dt, int idx)
{
    tMotorClass m;
    if (!motorClass(idx, &m))
        return 0;
    tPTMotorIF& IF = *PowerTrain_MotorIF(idx);
    const tPTMotorCUIF& mcu = PowerTrain.MotorCUIF;
    IF.Load = idx < 0 ? mcu.ISGOut.Load : mcu.MotorOut[idx].Load;
    if (auto calc = PT_Slot<int(void*, tPTMotorIF*, double)>(*m.K, MODEL_SLOT_CALC))
        calc(m.K->Inst, &IF, dt);
    if (PowerCalcOn) {
        const double loss = IF.PwrElec - IF.Trq * IF.rotv;
        (idx < 0 ? PowerDelta.PT.ISG : PowerDelta.PT.Motor[idx]) = loss;
    }
    return 0;
}

void PTMotor_Delete(int idx)
{
    tMotorClass m;
    if (motorClass(idx, &m))
        PT_SlotDelete(m.K);
}

/*
 * The battery control unit (class PTBatteryCU, key "PowerTrain.BCU", default "null 1") and its
 * kinds "LV" and "LV_HV1" (also named "LV_HV1_HV2"): state of charge and state of health of the
 * batteries from their charge, for the control unit. The step reads the power supply's
 * interface of the previous sub-step.
 *
 * State: the slot and configuration in powerTrain.BatteryCU, the interface
 * PowerTrain.BatteryCUIF; New and Delete in the start and end threads, Calc in the main thread.
 */
#include "powertrain/components/PTElec.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <new>
#include <string>

namespace {

constexpr const char* ClassKey = "PowerTrain.BCU";

struct tBCU {
    double Capacity_LV, CapacityInv_LV;   /* Ah, 1/Ah */
    double Capacity_HV, CapacityInv_HV;
};

double inv(double x)
{
    return x != 0.0 ? 1.0 / x : 0.0;
}

void* bcuNew(const tPTBatteryCUCfg* cfg, const char* name)
{
    auto* b = new (std::nothrow) tBCU{};
    if (!b) {
        LogErrF(EC_Init, "%s: Out of memory.", name);
        return nullptr;
    }
    b->Capacity_LV = cfg->BattLV.Capacity;
    b->CapacityInv_LV = inv(b->Capacity_LV);
    b->Capacity_HV = cfg->BattHV.Capacity;
    b->CapacityInv_HV = inv(b->Capacity_HV);
    return b;
}

void* lvNew(tInfo*, tPTBatteryCUCfg* cfg, const char*)
{
    return bcuNew(cfg, "PowerTrain.BCU LV");
}

void* lvHv1New(tInfo*, tPTBatteryCUCfg* cfg, const char*)
{
    return bcuNew(cfg, "PowerTrain.BCU LV_HV1");
}

int lvCalc(void* inst, tPTBatteryCUIF* IF, double)
{
    const auto& b = *static_cast<tBCU*>(inst);
    if (IF->Ignition) {
        IF->SOH_LV = 100.0;
        IF->SOC_LV = IF->BattLV.AOC * b.CapacityInv_LV * 100.0;
    } else {
        IF->Pwr_HV1toLV_trg = 0.0;
        IF->SOH_LV = IF->SOC_LV = 0.0;
    }
    return 0;
}

int lvHv1Calc(void* inst, tPTBatteryCUIF* IF, double)
{
    const auto& b = *static_cast<tBCU*>(inst);
    if (IF->Ignition) {
        IF->SOC_LV = IF->BattLV.AOC * b.CapacityInv_LV * 100.0;
        IF->SOC_HV = IF->BattHV.AOC * b.CapacityInv_HV * 100.0;
        IF->SOH_LV = IF->SOH_HV = 100.0;
    } else {
        IF->SOC_LV = IF->SOC_HV = IF->SOH_LV = IF->SOH_HV = 0.0;
        IF->Pwr_HV1toLV_trg = 0.0;
    }
    return 0;
}

void bcuDelete(void* inst)
{
    delete static_cast<tBCU*>(inst);
}

tModelClassDescr descrOf(void* (*fnNew)(tInfo*, tPTBatteryCUCfg*, const char*),
                         int (*fnCalc)(void*, tPTBatteryCUIF*, double))
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &bcuDelete);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return d;
}

} // namespace

int PTBatteryCU_New(tInfo* vhcl)
{
    auto& S = powerTrain.BatteryCU;
    PT_SlotDelete(&S.K);
    /* a separate file stays bound to its id, which owns it from the end of this New */
    PTKindRef ref;
    if (ref.identify(vhcl, ModelClass_PTBatteryCU, ClassKey, "null 1", InfoParamId_PTBatteryCU) != 0)
        return -1;
    tInfo* inf = ref.inf;
    if (ref.kind == "null")
        return 0;
    const tModelClassDescr* d = ref.lookup(ModelClass_PTBatteryCU, ref.kind, ref.version);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", ClassKey, ref.kind.c_str(),
                ref.version < 0 ? 0 : ref.version);
        return -1;
    }
    void* inst = nullptr;
    if (auto fnNew = Model_SlotFunc<void*(tInfo*, tPTBatteryCUCfg*, const char*)>(d, MODEL_SLOT_NEW)) {
        const tPTPowerSupplyCfg& ps = powerTrain.PowerSupply.Cfg;
        S.Cfg.BattLV = {ps.BattLV.SOC_min, ps.BattLV.SOC_max, ps.BattLV.Capacity, ps.BattLV.Voltage_oc};
        S.Cfg.BattHV = {ps.BattHV.SOC_min, ps.BattHV.SOC_max, ps.BattHV.Capacity, ps.BattHV.Voltage_oc};
        inst = fnNew(inf, &S.Cfg, ref.kindKey.c_str());
        if (!inst)
            return -1;
    }
    if (!Model_DeleteFunc(d) || !Model_CalcFunc(d)) {
        if (auto del = Model_DeleteFunc(d); del && inst)
            del(inst);
        PT_SlotClear(&S.K);
        return -1;
    }
    PT_SlotSet(&S.K, d, inst);
    InfoParam_GetModelDescr(InfoParamId_PTBatteryCU, d, inst);
    tPTBatteryCUIF& IF = PowerTrain.BatteryCUIF;
    IF.CfgIF = &S.Cfg;
    if (auto decl = Model_DeclQuantsFunc(d))
        decl(inst);
    PTPrefix p("PT.BCU.");
    DDefInt(p.get(), "Status", "", &IF.Status, DVA_None);
    DDefDouble4(p.get(), "SOC_LV", "%", &IF.SOC_LV, DVA_None);
    DDefDouble4(p.get(), "SOC_HV", "%", &IF.SOC_HV, DVA_None);
    DDefDouble4(p.get(), "SOH_LV", "%", &IF.SOH_LV, DVA_None);
    DDefDouble4(p.get(), "SOH_HV", "%", &IF.SOH_HV, DVA_None);
    return 0;
}

int PTBatteryCU_Calc(double dt)
{
    tPTBatteryCUIF& IF = PowerTrain.BatteryCUIF;
    const tPTPowerSupplyIF& ps = PowerTrain.PowerSupplyIF;
    const tPTClassSlot& K = powerTrain.BatteryCU.K;
    auto calc = PT_Slot<int(void*, tPTBatteryCUIF*, double)>(K, MODEL_SLOT_CALC);
    /* without a kind the power supply reads only the cycle's two commands here, set in the
     * first sub-step, and the control unit the power supply's values only after the cycle */
    if (calc || !PT_CycleInputsInPlace()) {
        IF.Pwr_HV1toLV_trg = PowerTrain.ControlIF.PwrSupplyOut.Pwr_HV1toLV_trg;
        IF.Ignition = PowerTrain.IF.Ignition;
    }
    if (!calc && !PT_BooksSubStep())
        return 0;
    PT_CopyPowerSupply(IF, ps);
    auto batt = [](auto& dst, const auto& src) {
        dst.Current = src.Current;
        dst.AOC = src.AOC;
        dst.Temp = src.Temp;
        dst.Energy = src.Energy;
        dst.Pwr_max = src.Pwr_max;
    };
    batt(IF.BattLV, ps.BattLV);
    batt(IF.BattHV, ps.BattHV);
    return calc ? calc(K.Inst, &IF, dt) : 0;
}

void PTBatteryCU_Delete(void)
{
    PT_SlotDelete(&powerTrain.BatteryCU.K);
}

void PTBatteryCU_LV_Register(void)
{
    const tModelClassDescr d = descrOf(&lvNew, &lvCalc);
    Model_RegisterStd(ModelClass_PTBatteryCU, "LV", &d);
}

void PTBatteryCU_LV_HV1_Register(void)
{
    const tModelClassDescr d = descrOf(&lvHv1New, &lvHv1Calc);
    Model_RegisterStd(ModelClass_PTBatteryCU, "LV_HV1_HV2", &d);
    Model_RegisterStd(ModelClass_PTBatteryCU, "LV_HV1", &d);
}

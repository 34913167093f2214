/*
 * The batteries of the power supply (class PTBattery) and the kind "Chen": an open-circuit
 * voltage, optionally scaled by a curve over the state of charge, behind a series resistance R0
 * and two resistor-capacitor branches (R1 C1, R2 C2). A battery "<name>" reads its keys below
 * "PowerTrain.PowerSupply.Batt<name>." and shows its state below "PT.Batt<name>.".
 *
 * State: the wrapper and the kind's instance are heap records owned by the power-supply kind
 * that made them; AOC and the branch voltages U1, U2 carry the state from step to step. New and
 * Delete run in the start and end threads, Calc in the main thread. Before either record is
 * freed, its quantities are declared again on the placeholders below, so that the dictionary
 * never points into freed memory.
 */
#include "powertrain/components/PTElec.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* ChenName = "PowerTrain.PowerSupply.Batt Chen";

/* Placeholders for the quantities of a battery that is gone. */
double spareCurrent, spareAOC, spareEnergy, spareTemp, sparePwrMax, spareVoltOc;

enum { PwrMax_Const = 0, PwrMax_ByCurrent = 1, PwrMax_DVA = 2 };

struct tPTBattery_Chen {
    char    Name[24];
    double  Capacity;        /* Ah */
    double  CapacityInv;     /* 1/Ah */
    double  SOC;             /* % */
    double  R0;              /* Ohm */
    double  C1inv, C2inv;    /* 1/F */
    double  RC1inv, RC2inv;  /* 1/s */
    double  Voltage_oc;      /* V, nominal */
    LinMap* Curve;           /* factor over SOC in %, NULL: none */
    double  Volt_oc;         /* V, current open-circuit voltage */
    double  R0I;             /* V */
    double  U1, U2;          /* V over the two branches */
    int32_t PwrMaxKind;
    double  i_max;           /* A */
    double  Pwr_max;         /* W */
};

std::string keyOf(const char* name)
{
    return std::string("PowerTrain.PowerSupply.Batt") + name;
}

void declBattQuants(const char* name, double* cur, double* aoc, double* energy, double* temp, double* pmax)
{
    PTPrefix p(("PT.Batt" + std::string(name) + ".").c_str());
    DDefDouble4(p.get(), "Current", "A", cur, DVA_None);
    DDefDouble4(p.get(), "AOC", "Ah", aoc, DVA_IO_In);
    DDefDouble4(p.get(), "Energy", "kWh", energy, DVA_None);
    DDefDouble4(p.get(), "Temp", "K", temp, DVA_None);
    DDefDouble4(p.get(), "Pwr_max", "W", pmax, DVA_IO_In);
}

void declVoltOc(const char* name, double* v)
{
    PTPrefix p(("PT.Batt" + std::string(name) + ".").c_str());
    DDefDouble4(p.get(), "Volt_oc", "V", v, DVA_None);
}

void chenFree(tPTBattery_Chen* b)
{
    declVoltOc(b->Name, &spareVoltOc);
    LinMap_Delete(b->Curve);
    delete b;
}

/* |value| of key (default def); 0 is refused with the message. */
double nonZero(tInfo* inf, const std::string& pre, const char* key, double def)
{
    const double v = std::fabs(iGetDoubleDef(inf, (pre + key).c_str(), def));
    if (v == 0.0)
        LogErrF(EC_Init, "%s: Parameter '%s' must be positive and non zero", ChenName, (pre + key).c_str());
    return v;
}

/* The optional correction curve "VoltCorr_SOC": 0 (none or built), -1 after the message. */
int readCurve(tInfo* inf, const std::string& pre, LinMap** curve)
{
    const std::string key = pre + "VoltCorr_SOC";
    int rows = 0;
    double* t = iGetTableDef(inf, key.c_str(), nullptr, 2, &rows);
    if (!t)
        return iKeyExists(inf, key.c_str()) ? -1 : 0;
    std::unique_ptr<double, decltype(&std::free)> own(t, &std::free);
    if (rows < 1) {
        LogErrF(EC_Init, "%s: can't initialize curve '%s'", ChenName, key.c_str());
        return -1;
    }
    if (t[0] != 0.0) {
        LogErrF(EC_Init, "%s: first SOC value in curve '%s' must be zero", ChenName, key.c_str());
        return -1;
    }
    if (t[rows - 1] != 100.0) {
        LogErrF(EC_Init, "%s: last SOC value in curve '%s' must be 100", ChenName, key.c_str());
        return -1;
    }
    const double amp = iGetDoubleDef(inf, (key + ".Amplify").c_str(), 1.0);
    std::vector<float> y(rows);
    for (int k = 0; k < rows; k++)
        y[k] = static_cast<float>(t[rows + k] * amp);
    *curve = LinMap_NewDbl(t, y.data(), rows, 0);
    if (!*curve) {
        LogErrF(EC_Init, "%s: can't initialize curve '%s'", ChenName, key.c_str());
        return -1;
    }
    return 0;
}

void* chenNew(tInfo* inf, tPTBatteryCfg* cfg, const char*, const char* name)
{
    const int err0 = PT_ErrCount();
    auto* b = new (std::nothrow) tPTBattery_Chen{};
    if (!b) {
        LogErrF(EC_Init, "%s: Out of memory.", ChenName);
        return nullptr;
    }
    std::snprintf(b->Name, sizeof b->Name, "%s", name);
    const std::string pre = keyOf(name) + ".";
    b->Capacity = nonZero(inf, pre, "Capacity", 10.0);
    b->CapacityInv = b->Capacity > 0.0 ? 1.0 / b->Capacity : 0.0;
    b->R0 = std::fabs(iGetDoubleDef(inf, (pre + "R0").c_str(), 0.0012));
    const double R1 = nonZero(inf, pre, "R1", 0.0004);
    const double R2 = nonZero(inf, pre, "R2", 0.0011);
    const double C1 = nonZero(inf, pre, "C1", 4074.0);
    const double C2 = nonZero(inf, pre, "C2", 82000.0);
    if (R1 > 0.0 && C1 > 0.0) {
        b->C1inv = 1.0 / C1;
        b->RC1inv = 1.0 / (R1 * C1);
    }
    if (R2 > 0.0 && C2 > 0.0) {
        b->C2inv = 1.0 / C2;
        b->RC2inv = 1.0 / (R2 * C2);
    }
    b->Voltage_oc = std::fabs(iGetDoubleDef(inf, (pre + "Voltage_oc").c_str(), 12.0));
    readCurve(inf, pre, &b->Curve);
    const char* pk = iGetStringDef(inf, (pre + "PwrMax.Kind").c_str(), "Const");
    if (pk && std::strcmp(pk, "DVA") == 0) {
        b->PwrMaxKind = PwrMax_DVA;
    } else if (pk && std::strcmp(pk, "ByCurrent") == 0) {
        b->PwrMaxKind = PwrMax_ByCurrent;
        b->i_max = iGetDoubleDef(inf, (pre + "PwrMax.i_max").c_str(), 400.0);
    } else {
        b->PwrMaxKind = PwrMax_Const;
        b->Pwr_max = iGetDoubleDef(inf, (pre + "PwrMax.Pwr_max").c_str(), 100.0) * 1000.0;
    }
    cfg->SOC = std::clamp(iGetDoubleDef(inf, (pre + "SOC").c_str(), 70.0), 0.0, 100.0);
    cfg->SOC_min = iGetDoubleDef(inf, (pre + "SOC_min").c_str(), 10.0);
    cfg->SOC_max = iGetDoubleDef(inf, (pre + "SOC_max").c_str(), 90.0);
    cfg->Capacity = b->Capacity;
    cfg->Voltage = b->Voltage_oc;
    /* the mounting the powertrain seeded stays; mass and inertia where given */
    PT_ReadBodyInto(inf, (pre + "Bdy.0").c_str(), &cfg->Bdy[0], 0);
    PT_ReadBodyInto(inf, (pre + "Bdy.1").c_str(), &cfg->Bdy[1], 0);
    /* a learning run starts full, so that what is learnt does not depend on the charge */
    if (SimCore.Learning)
        cfg->SOC = cfg->SOC_max;
    b->SOC = cfg->SOC;
    declVoltOc(b->Name, &b->Volt_oc);
    if (PT_ErrCount() != err0) {
        chenFree(b);
        return nullptr;
    }
    return b;
}

int chenCalc(void* inst, tPTBatteryIF* IF, double dt)
{
    auto& b = *static_cast<tPTBattery_Chen*>(inst);
    const bool sim = SimCore.State == SCState_Simulate;
    const double I = IF->Current;
    IF->AOC -= I * dt / 3600.0;
    if (sim && IF->AOC < 0.0)
        LogErrText(EC_Sim, "Empty battery");
    IF->AOC = std::clamp(IF->AOC, 0.0, b.Capacity);
    b.SOC = IF->AOC * b.CapacityInv * 100.0;
    if (b.Curve)
        b.Volt_oc = b.Voltage_oc * LinMap_Eval(b.Curve, b.SOC);
    else
        b.Volt_oc = b.SOC <= 0.01 ? 0.0 : b.Voltage_oc;
    /* explicit step: both branches with their voltages of the previous step */
    b.U1 += (I * b.C1inv - b.U1 * b.RC1inv) * dt;
    b.U2 += (I * b.C2inv - b.U2 * b.RC2inv) * dt;
    b.R0I = b.R0 * I;
    double V = b.Volt_oc - b.R0I - b.U1 - b.U2;
    if (sim && V < 0.0)
        LogErrText(EC_Sim, "Zero battery voltage");
    IF->Voltage = V = std::max(V, 0.0);
    if (b.Curve) {
        /* mean open-circuit voltage over the charge held; an empty battery holds nothing */
        const double ocMean =
            b.SOC > 0.0 ? LinMap_EvalIntegral(b.Curve, b.SOC) * b.Voltage_oc / b.SOC : 0.0;
        IF->Energy = b.SOC > 0.0 ? (ocMean - b.R0I - b.U1 - b.U2) * IF->AOC * 0.001 : 0.0;
    } else {
        IF->Energy = V * IF->AOC * 0.001;
    }
    switch (b.PwrMaxKind) {
    case PwrMax_ByCurrent:
        IF->Pwr_max = b.i_max * V;
        break;
    case PwrMax_DVA:
        /* in Simulate the value is the outside writer's */
        if (!sim)
            IF->Pwr_max = 200000.0;
        break;
    default:
        IF->Pwr_max = b.Pwr_max;
        break;
    }
    return 0;
}

void chenDelete(void* inst)
{
    if (inst)
        chenFree(static_cast<tPTBattery_Chen*>(inst));
}

void chenDeclQuants(void* inst)
{
    if (auto* b = static_cast<tPTBattery_Chen*>(inst))
        declVoltOc(b->Name, &b->Volt_oc);
}

void wrapperFree(tPTBattery* b)
{
    declBattQuants(b->Name, &spareCurrent, &spareAOC, &spareEnergy, &spareTemp, &sparePwrMax);
    if (auto del = Model_DeleteFunc(&b->Descr); del && b->Inst)
        del(b->Inst);
    delete b;
}

} // namespace

tPTBattery* PTBattery_New(tInfo* inf, const char* name)
{
    const std::string key = keyOf(name);
    int ver = 0;
    const char* kind = FileIdent_CheckKind(inf, key.c_str(), nullptr, -1, -1, &ver);
    if (!kind)
        return nullptr;
    std::string value = kind;
    if (ver > 0) {
        value += ' ';
        value += std::to_string(ver);
    }
    int flags = 0;
    const tModelClassDescr* d = Model_LookupFlags(ModelClass_PTBattery, value.c_str(), &flags);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", key.c_str(), kind, ver < 0 ? 0 : ver);
        return nullptr;
    }
    auto* b = new (std::nothrow) tPTBattery{};
    if (!b) {
        LogErrF(EC_Init, "%s: Out of memory.", key.c_str());
        return nullptr;
    }
    b->Descr = *d;
    std::snprintf(b->Name, sizeof b->Name, "%s", name);
    auto fail = [b] {
        wrapperFree(b);
        return nullptr;
    };
    if (auto fnNew = Model_SlotFunc<void*(tInfo*, tPTBatteryCfg*, const char*, const char*)>(d, MODEL_SLOT_NEW)) {
        const auto& ps = std::strcmp(name, "LV") == 0 ? powerTrain.PowerSupply.Cfg.BattLV : powerTrain.PowerSupply.Cfg.BattHV;
        b->Cfg.Bdy[0] = ps.Bdy[0];
        b->Cfg.Bdy[1] = ps.Bdy[1];
        b->Inst = fnNew(inf, &b->Cfg, (key + ".Kind").c_str(), b->Name);
        if (!b->Inst || !Model_DeleteFunc(d))
            return fail();
        b->IF.AOC = b->Cfg.SOC / 100.0 * b->Cfg.Capacity;
    }
    if (!Model_CalcFunc(d))
        return fail();
    b->IF.CfgIF = &b->Cfg;
    if (auto decl = Model_DeclQuantsFunc(d))
        decl(b->Inst);
    declBattQuants(b->Name, &b->IF.Current, &b->IF.AOC, &b->IF.Energy, &b->IF.Temp, &b->IF.Pwr_max);
    return b;
}

int PTBattery_Calc(tPTBattery* b, double dt)
{
    auto calc = Model_SlotFunc<int(void*, tPTBatteryIF*, double)>(&b->Descr, MODEL_SLOT_CALC);
    return calc ? calc(b->Inst, &b->IF, dt) : 0;
}

void PTBattery_Delete(tPTBattery* b)
{
    if (b)
        wrapperFree(b);
}

int PTBattery_ReadCfg(tInfo* inf, tPTBatteryCfg* cfg, const char*, const char* name)
{
    const int err0 = PT_ErrCount();
    const std::string pre = keyOf(name) + ".";
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (pre + k).c_str(), def); };
    cfg->SOC = d("SOC", 70.0);
    cfg->SOC_min = d("SOC_min", 10.0);
    cfg->SOC_max = d("SOC_max", 90.0);
    cfg->Capacity = d("Capacity", 10.0);
    cfg->Voltage = d("Voltage_oc", 12.0);
    PT_ReadBodyInto(inf, (pre + "Bdy.0").c_str(), &cfg->Bdy[0], 1);
    PT_ReadBodyInto(inf, (pre + "Bdy.1").c_str(), &cfg->Bdy[1], 1);
    return PT_ErrCount() != err0 ? -1 : 0;
}

void PTBattery_Chen_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &chenNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &chenCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &chenDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &chenDeclQuants);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTBattery, "Chen", &d);
}

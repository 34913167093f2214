/*
 * The power supply (class PTPowerSupply, key "PowerTrain.PowerSupply", default "null 1"): up to
 * three voltage levels, LV with the battery "LV", HV1 with the battery "HV" and HV2 fed from HV1,
 * joined by DC/DC converters. The electrical consumers (the machines) register one entry each on
 * a level at their New and write their power into it every step; the step sums each level with
 * its auxiliary load, moves power through the converters, drives the batteries with the
 * resulting currents and writes the level voltages back into the entries.
 *
 * The currents of a step use the level voltages of the previous step; a level at 0 V or below
 * draws no current.
 *
 * Consumer entries never move once handed out (the machines keep their addresses): they live in
 * per-level stores that only grow, and each level's list in powerTrain.PowerSupply holds their
 * addresses, 5 at first and doubling when full. Lists and stores grow only at New and are freed
 * by PTPowerSupply_Delete (and forgotten when the powertrain clears its records).
 *
 * State: the slot, configuration and lists in powerTrain.PowerSupply, the interface
 * PowerTrain.PowerSupplyIF; written by New, AddConsumer and Delete in the start and end threads
 * and by Calc in the main thread.
 */
#include "powertrain/components/PTElec.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/PowerBalanceRecord.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* ClassKey = "PowerTrain.PowerSupply";
constexpr int FirstCapacity = 5;

/* What a level's list points into: the entries (stable addresses) and the address array. */
struct tLevelStore {
    std::deque<tPTPowerElement> Entries;
    std::vector<tPTPowerElement*> Addr;
};
std::array<tLevelStore, 3> levelStore;

void freeLists(void)
{
    for (int l = 0; l < 3; l++) {
        levelStore[l] = tLevelStore{};
        powerTrain.PowerSupply.Consumers[l] = tPTConsumerList{};
    }
}

struct tPTPowerSupplyInst {
    tPTBattery*        BattLV;
    tPTBattery*        BattHV;
    tPTPowerSupplyDCDC HV1toLV;
    tPTPowerSupplyDCDC HV1toHV2;
    int                HasHV2;
};

void copyBattCfg(decltype(tPTPowerSupplyCfg::BattLV)& dst, const tPTBattery& b)
{
    dst.Bdy[0] = b.Cfg.Bdy[0];
    dst.Bdy[1] = b.Cfg.Bdy[1];
    dst.SOC_min = b.Cfg.SOC_min;
    dst.SOC_max = b.Cfg.SOC_max;
    dst.Capacity = b.Cfg.Capacity;
    dst.Voltage_oc = b.Cfg.Voltage;
}

void kindDelete(void* inst)
{
    auto* s = static_cast<tPTPowerSupplyInst*>(inst);
    if (!s)
        return;
    PTBattery_Delete(s->BattLV);
    PTBattery_Delete(s->BattHV);
    LinMap_Delete(s->HV1toLV.EtaMap);
    LinMap_Delete(s->HV1toHV2.EtaMap);
    delete s;
}

/* The kinds' common New: LV always, HV and the converters as the kind has them. */
void* kindNew(tInfo* inf, tPTPowerSupplyCfg* cfg, const char* name, int hv, int hv2)
{
    auto* s = new (std::nothrow) tPTPowerSupplyInst{};
    if (!s) {
        LogErrF(EC_Init, "%s: Out of memory.", name);
        return nullptr;
    }
    auto fail = [s] {
        kindDelete(s);
        return nullptr;
    };
    s->BattLV = PTBattery_New(inf, "LV");
    if (!s->BattLV) {
        LogErrF(EC_Init, "%s: Failed to initialize LV battery", name);
        return fail();
    }
    copyBattCfg(cfg->BattLV, *s->BattLV);
    if (!hv)
        return s;
    s->BattHV = PTBattery_New(inf, "HV");
    if (!s->BattHV) {
        LogErrF(EC_Init, "%s: Failed to initialize HV battery", name);
        return fail();
    }
    copyBattCfg(cfg->BattHV, *s->BattHV);
    if (PTPowerSupply_DCDCNew(inf, &s->HV1toLV, "PowerTrain.PowerSupply.DCDC_HV1_LV.", name) < 0)
        return fail();
    if (hv2) {
        s->HasHV2 = 1;
        if (PTPowerSupply_DCDCNew(inf, &s->HV1toHV2, "PowerTrain.PowerSupply.DCDC_HV1_HV2.", name) < 0)
            return fail();
    }
    return s;
}

void* lvNew(tInfo* inf, tPTPowerSupplyCfg* cfg, const char*)
{
    return kindNew(inf, cfg, "PowerTrain.PowerSupply LV", 0, 0);
}
void* lvHv1New(tInfo* inf, tPTPowerSupplyCfg* cfg, const char*)
{
    return kindNew(inf, cfg, "PowerTrain.PowerSupply LV_HV1", 1, 0);
}
void* lvHv1Hv2New(tInfo* inf, tPTPowerSupplyCfg* cfg, const char*)
{
    return kindNew(inf, cfg, "PowerTrain.PowerSupply LV_HV1_HV2", 1, 1);
}

double currentOf(double P, double V)
{
    return V > 0.0 ? P / V : 0.0;
}

template <class Out>
void copyBattOut(Out& dst, const tPTBatteryIF& b)
{
    dst.AOC = b.AOC;
    dst.Energy = b.Energy;
    dst.Temp = b.Temp;
    dst.Pwr_max = b.Pwr_max;
}

int lvCalc(void* inst, tPTPowerSupplyIF* IF, double dt)
{
    auto& s = *static_cast<tPTPowerSupplyInst*>(inst);
    tPTBatteryIF& lv = s.BattLV->IF;
    IF->BattLV.Current = lv.Current = currentOf(IF->Pwr_LV, IF->Voltage_LV);
    PTBattery_Calc(s.BattLV, dt);
    IF->Voltage_LV = lv.Voltage;
    copyBattOut(IF->BattLV, lv);
    return 0;
}

int hvCalc(void* inst, tPTPowerSupplyIF* IF, double dt)
{
    auto& s = *static_cast<tPTPowerSupplyInst*>(inst);
    double eta = 1.0;
    const double hv1Side = PTPowerSupply_DCDCStep(&s.HV1toLV, IF->Pwr_HV1toLV_trg, 1, &eta);
    IF->Pwr_HV1toLV = s.HV1toLV.Pwr;
    IF->Pwr_HV1toLV_max = s.HV1toLV.Pwr_max;
    IF->Eta_HV1toLV = eta;
    IF->Pwr_LV -= IF->Pwr_HV1toLV;
    IF->Pwr_HV1 += hv1Side;
    if (s.HasHV2) {
        const double hv2Side = PTPowerSupply_DCDCStep(&s.HV1toHV2, IF->Pwr_HV2, 0, &eta);
        IF->Pwr_HV1toHV2 = s.HV1toHV2.Pwr;
        IF->Pwr_HV1toHV2_max = s.HV1toHV2.Pwr_max;
        IF->Eta_HV1toHV2 = eta;
        IF->Pwr_HV2 -= IF->Pwr_HV1toHV2;
        IF->Pwr_HV1 += hv2Side;
        IF->Voltage_HV2 = IF->Voltage_HV1 * s.HV1toHV2.fac_Voltage;
    }
    tPTBatteryIF& lv = s.BattLV->IF;
    tPTBatteryIF& hv = s.BattHV->IF;
    IF->BattLV.Current = lv.Current = currentOf(IF->Pwr_LV, IF->Voltage_LV);
    IF->BattHV.Current = hv.Current = currentOf(IF->Pwr_HV1, IF->Voltage_HV1);
    PTBattery_Calc(s.BattLV, dt);
    PTBattery_Calc(s.BattHV, dt);
    IF->Voltage_LV = lv.Voltage;
    IF->Voltage_HV1 = hv.Voltage;
    copyBattOut(IF->BattLV, lv);
    copyBattOut(IF->BattHV, hv);
    return 0;
}

void registerKind(const char* name, void* (*fnNew)(tInfo*, tPTPowerSupplyCfg*, const char*),
                  int (*fnCalc)(void*, tPTPowerSupplyIF*, double))
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &kindDelete);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTPowerSupply, name, &d);
}

void declClassQuants(void)
{
    tPTPowerSupplyIF& IF = PowerTrain.PowerSupplyIF;
    auto& S = powerTrain.PowerSupply;
    PTPrefix p("PT.PwrSupply.");
    tDDictPrefix* q = p.get();
    DDefDouble4(q, "LV.Pwr", "W", &IF.Pwr_LV, DVA_None);
    DDefDouble4(q, "HV1.Pwr", "W", &IF.Pwr_HV1, DVA_None);
    DDefDouble4(q, "HV2.Pwr", "W", &IF.Pwr_HV2, DVA_None);
    DDefDouble4(q, "LV.Pwr_aux", "W", &S.Pwr_LV_aux, DVA_VC);
    DDefDouble4(q, "HV1.Pwr_aux", "W", &S.Pwr_HV1_aux, DVA_VC);
    DDefDouble4(q, "HV2.Pwr_aux", "W", &S.Pwr_HV2_aux, DVA_VC);
    DDefDouble4(q, "LV.Voltage", "V", &IF.Voltage_LV, DVA_None);
    DDefDouble4(q, "HV1.Voltage", "V", &IF.Voltage_HV1, DVA_None);
    DDefDouble4(q, "HV2.Voltage", "V", &IF.Voltage_HV2, DVA_None);
    DDefDouble4(q, "Pwr_HV1toLV", "W", &IF.Pwr_HV1toLV, DVA_None);
    DDefDouble4(q, "Pwr_HV1toHV2", "W", &IF.Pwr_HV1toHV2, DVA_None);
    DDefDouble4(q, "Pwr_HV1toLV_max", "W", &IF.Pwr_HV1toLV_max, DVA_None);
    DDefDouble4(q, "Pwr_HV1toHV2_max", "W", &IF.Pwr_HV1toHV2_max, DVA_None);
    DDefDouble4(q, "Eta_HV1toLV", "", &IF.Eta_HV1toLV, DVA_None);
    DDefDouble4(q, "Eta_HV1toHV2", "", &IF.Eta_HV1toHV2, DVA_None);
}

} // namespace

int PTPowerSupply_New(tInfo* vhcl)
{
    auto& S = powerTrain.PowerSupply;
    PTPowerSupply_Delete();
    /* a separate file stays bound to its id, which owns it from the end of this New */
    PTKindRef ref;
    if (ref.identify(vhcl, ModelClass_PTPowerSupply, ClassKey, "null 1", InfoParamId_PTPowerSupply) != 0)
        return -1;
    tInfo* inf = ref.inf;
    if (ref.kind == "null")
        return 0;
    const tModelClassDescr* d = ref.lookup(ModelClass_PTPowerSupply, ref.kind, ref.version);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", ClassKey, ref.kind.c_str(),
                ref.version < 0 ? 0 : ref.version);
        return -1;
    }
    auto fnNew = Model_SlotFunc<void*(tInfo*, tPTPowerSupplyCfg*, const char*)>(d, MODEL_SLOT_NEW);
    void* inst = fnNew ? fnNew(inf, &S.Cfg, ref.kindKey.c_str()) : nullptr;
    if ((fnNew && !inst) || !Model_DeleteFunc(d) || !Model_CalcFunc(d)) {
        if (auto del = Model_DeleteFunc(d); del && inst)
            del(inst);
        PT_SlotClear(&S.K);
        return -1;
    }
    PT_SlotSet(&S.K, d, inst);
    InfoParam_GetModelDescr(InfoParamId_PTPowerSupply, d, inst);
    PowerTrain.PowerSupplyIF.CfgIF = &S.Cfg;
    S.Pwr_LV_aux = iGetDoubleDef(inf, "PowerTrain.PowerSupply.Pwr_LV_aux", 0.0);
    S.Pwr_HV1_aux = iGetDoubleDef(inf, "PowerTrain.PowerSupply.Pwr_HV1_aux", 0.0);
    S.Pwr_HV2_aux = iGetDoubleDef(inf, "PowerTrain.PowerSupply.Pwr_HV2_aux", 0.0);
    if (auto decl = Model_DeclQuantsFunc(d))
        decl(inst);
    declClassQuants();
    return 0;
}

namespace {

/* The level voltages into every consumer's entry of the three lists. */
void passVoltages(const tPTConsumerList* lists, const tPTPowerSupplyIF& IF)
{
    const double voltage[3] = {IF.Voltage_LV, IF.Voltage_HV1, IF.Voltage_HV2};
    for (int l = 0; l < 3; l++) {
        const tPTConsumerList& c = lists[l];
        for (int k = 0; k < c.n; k++)
            c.Elems[k]->Voltage = voltage[l];
    }
}

} // namespace

int PTPowerSupply_Calc(double dt)
{
    auto& S = powerTrain.PowerSupply;
    tPTPowerSupplyIF& IF = PowerTrain.PowerSupplyIF;
    const tPTBatteryCUIF& bcu = PowerTrain.BatteryCUIF;
    auto calc = PT_Slot<int(void*, tPTPowerSupplyIF*, double)>(S.K, MODEL_SLOT_CALC);
    /* without a kind here and in the battery control unit the consumers' sums are read by that
     * unit's copy in a cycle's last sub-step (the values of the one before) and after the cycle:
     * the sub-steps before the last two leave them out; the voltages stay in the first */
    if (!calc && powerTrain.EarlierSubStep &&
        !PT_Slot<int(void*, tPTBatteryCUIF*, double)>(powerTrain.BatteryCU.K, MODEL_SLOT_CALC)) {
        if (!PT_CycleInputsInPlace())
            passVoltages(S.Consumers, IF);
        return 0;
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (int l = 0; l < 3; l++) {
        const tPTConsumerList& c = S.Consumers[l];
        for (int k = 0; k < c.n; k++)
            sum[l] += c.Elems[k]->Pwr;
    }
    const double ign = bcu.Ignition ? 1.0 : 0.0;
    IF.Pwr_LV = (S.Pwr_LV_aux + sum[0]) * ign;
    IF.Pwr_HV1 = (S.Pwr_HV1_aux + sum[1]) * ign;
    IF.Pwr_HV2 = (S.Pwr_HV2_aux + sum[2]) * ign;
    IF.Pwr_HV1toLV_trg = bcu.Pwr_HV1toLV_trg;
    int rv = 0;
    if (calc)
        rv = calc(S.K.Inst, &IF, dt);
    /* without a kind nothing writes the level voltages: after a cycle's first sub-step the
     * entries hold them already */
    if (calc || !PT_CycleInputsInPlace())
        passVoltages(S.Consumers, IF);
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        auto& D = PowerDelta.PT;
        D.Battery_LV = -IF.BattLV.Current * IF.Voltage_LV;
        D.Battery_HV = -IF.BattHV.Current * IF.Voltage_HV1;
        D.PowerSupply = IF.BattLV.Current * IF.Voltage_LV + IF.BattHV.Current * IF.Voltage_HV1 - sum[0] - sum[1] -
                        sum[2];
    }
    return rv;
}

void PTPowerSupply_Delete(void)
{
    PT_SlotDelete(&powerTrain.PowerSupply.K);
    freeLists();
}

tPTPowerElement* PTPowerSupply_AddConsumer(int level)
{
    if (level < 0 || level > 2)
        return nullptr;
    tPTConsumerList& l = powerTrain.PowerSupply.Consumers[level];
    tLevelStore& st = levelStore[level];
    if (!l.Elems) {
        /* the powertrain cleared its records: what the store still holds belongs to no one */
        st = tLevelStore{};
        l = tPTConsumerList{};
    }
    try {
        if (l.n >= l.cap) {
            const int cap = l.cap > 0 ? 2 * l.cap : FirstCapacity;
            st.Addr.reserve(static_cast<size_t>(cap));
            l.cap = cap;
        }
        st.Entries.emplace_back();
        st.Addr.push_back(&st.Entries.back());
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "%s: Out of memory.", ClassKey);
        /* entries already handed out stay valid until Delete */
        st.Addr.clear();
        l = tPTConsumerList{};
        return nullptr;
    }
    l.Elems = st.Addr.data();
    l.n = static_cast<int>(st.Addr.size());
    return st.Addr.back();
}

int PTPowerSupply_DCDCNew(tInfo* inf, tPTPowerSupplyDCDC* conv, const char* prefix, const char* name)
{
    *conv = tPTPowerSupplyDCDC{};
    const std::string pre = prefix;
    conv->Pwr_max = std::fabs(iGetDoubleDef(inf, (pre + "Pwr_max").c_str(), 2.0)) * 1000.0;
    conv->Pwr_max_inv = conv->Pwr_max > 0.0 ? 1.0 / conv->Pwr_max : 0.0;
    const char* kind = iGetStringDef(inf, (pre + "EtaKind").c_str(), "Value");
    if (kind && std::strcmp(kind, "Map") == 0) {
        const std::string key = pre + "EtaMap";
        int rows = 0;
        double* t = iGetTableDef(inf, key.c_str(), nullptr, 2, &rows);
        std::unique_ptr<double, decltype(&std::free)> own(t, &std::free);
        if (!t || rows < 1) {
            LogErrF(EC_Init, "%s: can't initialize map '%s'", name, key.c_str());
            return -1;
        }
        if (t[0] != 0.0) {
            LogErrF(EC_Init, "%s: first value of normed power in '%s' must be zero", name, key.c_str());
            return -1;
        }
        if (t[rows - 1] != 1.0) {
            LogErrF(EC_Init, "%s: last value of normed power in '%s' must be one", name, key.c_str());
            return -1;
        }
        std::vector<float> y(rows);
        for (int k = 0; k < rows; k++) {
            if (t[rows + k] < 0.0) {
                LogErrF(EC_Init, "%s: efficiency value in '%s' must be positive", name, key.c_str());
                return -1;
            }
            y[k] = static_cast<float>(t[rows + k]);
        }
        conv->EtaMap = LinMap_NewDbl(t, y.data(), rows, 0);
        if (!conv->EtaMap) {
            LogErrF(EC_Init, "%s: can't initialize map '%s'", name, key.c_str());
            return -1;
        }
    } else {
        conv->Eta = iGetDoubleDef(inf, (pre + "Eta").c_str(), 1.0);
    }
    conv->fac_Voltage = std::fabs(iGetDoubleDef(inf, (pre + "fac_Voltage").c_str(), 2.5));
    return 0;
}

double PTPowerSupply_DCDCStep(tPTPowerSupplyDCDC* c, double P, int keepLast, double* eta)
{
    if (!(keepLast && P == static_cast<double>(PT_NOTSET)))
        c->Pwr = std::fmax(-c->Pwr_max, std::fmin(P, c->Pwr_max));
    const double e = c->EtaMap ? LinMap_Eval(c->EtaMap, std::fabs(c->Pwr * c->Pwr_max_inv)) : c->Eta;
    *eta = e;
    if (c->Pwr >= 0.0)
        return e != 0.0 ? c->Pwr / e : 0.0;
    return c->Pwr * e;
}

int PTPowerSupply_ReadCfg(tInfo* inf, tPTPowerSupplyCfg* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    auto read = [inf](const char* batt, decltype(tPTPowerSupplyCfg::BattLV)& b) {
        const std::string pre = std::string("PowerTrain.PowerSupply.") + batt + ".";
        if (!iGetIntDef(inf, (pre + "Active").c_str(), 1))
            return;
        b.SOC_min = iGetDoubleDef(inf, (pre + "SOC_min").c_str(), 10.0);
        b.SOC_max = iGetDoubleDef(inf, (pre + "SOC_max").c_str(), 90.0);
        b.Capacity = iGetDoubleDef(inf, (pre + "Capacity").c_str(), 10.0);
        b.Voltage_oc = iGetDoubleDef(inf, (pre + "Voltage_oc").c_str(), 12.0);
    };
    read("BattLV", cfg->BattLV);
    read("BattHV", cfg->BattHV);
    return PT_ErrCount() != err0 ? -1 : 0;
}

void PTPowerSupply_LV_Register(void)
{
    registerKind("LV", &lvNew, &lvCalc);
}

void PTPowerSupply_LV_HV1_Register(void)
{
    registerKind("LV_HV1", &lvHv1New, &hvCalc);
}

void PTPowerSupply_LV_HV1_HV2_Register(void)
{
    registerKind("LV_HV1_HV2", &lvHv1Hv2New, &hvCalc);
}

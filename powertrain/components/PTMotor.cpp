/*
 * The electric machine class frame (class PTMotor): the integrated starter generator, index -1,
 * key "PowerTrain.MotorISG", file id 35, default kind "Starter 1", and the traction motors 0 to
 * 3, keys "PowerTrain.Motor", "PowerTrain.Motor1" .., file ids 36 to 39, default "Mapping 1".
 * Each machine registers one consumer entry on its voltage level of the power supply at New: the
 * step reads its voltage from there and writes its electric power back.
 *
 * State: the interfaces PowerTrain.ISGIF and PowerTrain.MotorIF[0..3]; kind, configuration and
 * consumer entry in powerTrain.ISG and powerTrain.Motor[0..3]. The configuration's torque curves
 * belong to the kind's instance. New and Delete run in the start and end threads, Calc in the
 * main thread, which alone writes the interfaces and the consumer entries' power during the cycle.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/PowerBalanceRecord.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MotorMaxIdx = 3;   /* traction motors 0..3 exist */

struct tMotorSlot {
    tPTClassSlot* K;
    tPTMotorCfgIF* Cfg;
    tPTPowerElement** PwrElem;
    tPTMotorSteady* Steady;
};

bool motorSlot(int idx, tMotorSlot* s)
{
    if (idx == -1) {
        auto& M = powerTrain.ISG;
        *s = {&M.K, &M.CfgIF, &M.PwrElem, &M.Steady};
        return true;
    }
    if (idx < 0 || idx > MotorMaxIdx)
        return false;
    auto& M = powerTrain.Motor[idx];
    *s = {&M.K, &M.CfgIF, &M.PwrElem, &M.Steady};
    return true;
}

std::string suffixOf(int idx)
{
    return idx < 0 ? std::string("ISG") : idx == 0 ? std::string() : std::to_string(idx);
}

/* What a kind wrote into the configuration, forgotten; the mounting the powertrain copied from
 * the car stays. */
void clearCfg(tPTMotorCfgIF& c)
{
    c.Bdy.Body = tMassBody{};
    c.Level = 0;
    c.Ratio = 0.0;
    c.Mot.TrqMap = c.Gen.TrqMap = nullptr;
    c.rotv_Mot_max = c.rotv_Gen_max = 0.0;
}

/* A required two-column curve (speed in rpm, torque in Nm) over rad/s; NULL after msg. */
LinMap* readCurve(tInfo* inf, const std::string& key, const char* msg, const std::string& name)
{
    int rows = 0;
    double* t = iGetTable(inf, key.c_str(), 2, &rows);
    LinMap* map = nullptr;
    if (t && rows > 0) {
        std::vector<float> x(rows), y(rows);
        for (int k = 0; k < rows; k++) {
            x[k] = static_cast<float>(t[k] * PT_RpmToRadS);
            y[k] = static_cast<float>(t[rows + k]);
        }
        map = LinMap_NewFlt(x.data(), y.data(), rows, 0);
    }
    std::free(t);
    if (!map)
        LogErrF(EC_Init, msg, name.c_str(), key.c_str());
    return map;
}

} // namespace

int PTMotor_New(tInfo* vhcl, int idx)
{
    tMotorSlot s;
    if (!motorSlot(idx, &s)) {
        LogErrF(EC_Init, "PowerTrain.Motor: no electric machine with index %d", idx);
        return -1;
    }
    PT_SlotClear(s.K);
    *s.PwrElem = nullptr;
    *s.Steady = PT_MotorNotSteady;
    clearCfg(*s.Cfg);
    const std::string suffix = suffixOf(idx);
    const std::string key = "PowerTrain.Motor" + suffix;
    const int fileId = idx < 0 ? InfoParamId_PTISG : InfoParamId_PTMotor0 + idx;
    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTMotor, key.c_str(), idx < 0 ? "Starter 1" : "Mapping 1", fileId) != 0)
        return -1;
    void* inst = nullptr;
    const tModelDeleteFunc del = Model_DeleteFunc(ref.descr);
    auto fail = [&] {
        if (inst && del)
            del(inst);
        PT_SlotClear(s.K);
        *s.PwrElem = nullptr;
        clearCfg(*s.Cfg);
        return -1;
    };
    if (PT_KindNew(ref, &inst, s.Cfg, suffix.c_str()) < 0 || !inst || !del)
        return fail();
    /* checked before the power supply hands out an entry, which it cannot take back */
    if (!Model_CalcFunc(ref.descr))
        return fail();
    tPTPowerElement* elem = PTPowerSupply_AddConsumer(s.Cfg->Level);
    if (!elem) {
        LogErrF(EC_Init, "%s: Failed to register motor as power element", key.c_str());
        return fail();
    }
    *s.PwrElem = elem;
    tPTMotorIF& IF = *PowerTrain_MotorIF(idx);
    IF.CfgIF = s.Cfg;
    PT_SlotKeep(s.K, ref, fileId, inst);
    PTPrefix p(("PT.Motor" + suffix + ".").c_str());
    DDefDouble4(p.get(), "rot", "rad", &IF.rot, DVA_None);
    DDefDouble4(p.get(), "rotv", "rad/s", &IF.rotv, DVA_None);
    DDefDouble4(p.get(), "Voltage", "V", &IF.Voltage, DVA_None);
    DDefDouble4(p.get(), "Trq", "Nm", &IF.Trq, DVA_None);
    DDefDouble4(p.get(), "PwrElec", "W", &IF.PwrElec, DVA_None);
    return 0;
}

namespace {

/* The step of machine idx. */
inline int motorCalc(double dt, int idx)
{
    tMotorSlot s;
    if (!motorSlot(idx, &s))
        return 0;
    /* PowerTrain_MotorIF(idx) of a slot's index, without the call */
    tPTMotorIF& IF = idx < 0 ? PowerTrain.ISGIF : PowerTrain.MotorIF[idx];
    const tPTMotorCUIF& mcu = PowerTrain.MotorCUIF;
    IF.Load = idx < 0 ? mcu.ISGOut.Load : mcu.MotorOut[idx].Load;
    tPTPowerElement* elem = *s.PwrElem;
    IF.Voltage = elem ? elem->Voltage : 0.0;
    /* after a Generic cycle's first sub-step, which always steps (what came from outside the
     * sub-steps is overwritten there), a step the kind says would repeat its last is left out */
    const tPTMotorSteady& st = *s.Steady;
    const bool repeat = PT_CycleInputsInPlace() && std::bit_cast<uint64_t>(IF.Load) == st.Load &&
                        IF.rotv >= st.rotvLo && IF.rotv <= st.rotvHi;
    auto calc = PT_Slot<int(void*, tPTMotorIF*, double)>(*s.K, MODEL_SLOT_CALC);
    if (calc && !repeat)
        calc(s.K->Inst, &IF, dt);
    if (elem)
        elem->Pwr = IF.PwrElec;
    if (PT_FormsPowerTerms() && PT_BooksSubStep())
        (idx < 0 ? PowerDelta.PT.ISG : PowerDelta.PT.Motor[idx]) = IF.PwrElec - IF.Trq * IF.rotv;
    return 0;
}

} // namespace

bool PTMotor_Repeats(int idx)
{
    tMotorSlot s;
    if (!motorSlot(idx, &s) || !PT_Slot<int(void*, tPTMotorIF*, double)>(*s.K, MODEL_SLOT_CALC))
        return true;
    const tPTMotorIF& IF = idx < 0 ? PowerTrain.ISGIF : PowerTrain.MotorIF[idx];
    const tPTMotorCUIF& mcu = PowerTrain.MotorCUIF;
    const double load = idx < 0 ? mcu.ISGOut.Load : mcu.MotorOut[idx].Load;
    const tPTMotorSteady& st = *s.Steady;
    return std::bit_cast<uint64_t>(load) == st.Load && IF.rotv >= st.rotvLo && IF.rotv <= st.rotvHi;
}

void PTMotor_RepeatISG(void)
{
    /* the load command and the power are in place, as the test found them */
    const tPTPowerElement* elem = powerTrain.ISG.PwrElem;
    PowerTrain.ISGIF.Voltage = elem ? elem->Voltage : 0.0;
}

int PTMotor_Calc(double dt, int idx)
{
    return idx == -1 ? motorCalc(dt, -1) : motorCalc(dt, idx);
}

tPTCurveLookup* PT_MachineLookup(int idx)
{
    if (idx == -1)
        return &powerTrain.ISG.TrqLookup;
    return idx < 0 || idx > MotorMaxIdx ? nullptr : &powerTrain.Motor[idx].TrqLookup;
}

tPTMotorSteady* PT_MachineSteadyOf(const tPTMotorCfgIF* cfg)
{
    for (int idx = -1; idx <= MotorMaxIdx; idx++) {
        tMotorSlot s;
        if (motorSlot(idx, &s) && s.Cfg == cfg)
            return s.Steady;
    }
    return nullptr;
}

tPTCurveLookup* PT_MachineLookupOf(const tPTMotorCfgIF* cfg)
{
    for (int idx = -1; idx <= MotorMaxIdx; idx++) {
        tMotorSlot s;
        if (motorSlot(idx, &s) && s.Cfg == cfg)
            return PT_MachineLookup(idx);
    }
    return nullptr;
}

void PTMotor_Delete(int idx)
{
    tMotorSlot s;
    if (!motorSlot(idx, &s))
        return;
    /* its curves go with the instance: a new one may come at the same address */
    *PT_MachineLookup(idx) = tPTCurveLookup{};
    *s.Steady = PT_MotorNotSteady;
    PT_SlotDelete(s.K);
    /* the entry lives until the power supply goes; the curves went with the instance */
    *s.PwrElem = nullptr;
    s.Cfg->Mot.TrqMap = s.Cfg->Gen.TrqMap = nullptr;
}

int PTMotor_ReadCfgIF(tInfo* inf, tPTMotorCfgIF* cfg, const char* kindName, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string sfx = suffix ? suffix : "";
    const std::string pre = "PowerTrain.Motor" + sfx + ".";
    const std::string name = "PowerTrain.Motor" + sfx + " " + (kindName ? kindName : "");
    const std::string levelKey = pre + "VoltageLevel";
    const char* level = iGetString(inf, levelKey.c_str());
    if (level) {
        static const char* const Levels[3] = {"LV", "HV1", "HV2"};
        int l = -1;
        for (int k = 0; k < 3; k++)
            if (std::strcmp(level, Levels[k]) == 0)
                l = k;
        if (l < 0)
            LogErrF(EC_Init, "%s: %s = %s is not a valid PowerSupply voltage level", name.c_str(), levelKey.c_str(),
                    level);
        else
            cfg->Level = l;
    }
    cfg->Ratio = iGetDoubleDef(inf, (pre + "Ratio").c_str(), 1.0);
    cfg->Mot.TrqMap = readCurve(inf, pre + "Mot.TrqMap", "%s: Can't initalize maximum motor torque look-up table '%s'",
                                name);
    cfg->Gen.TrqMap = readCurve(inf, pre + "Gen.TrqMap",
                                "%s: Can't initalize maximum generator torque look-up table '%s'", name);
    cfg->rotv_Mot_max = iGetDoubleDef(inf, (pre + "Mot.rotv_max").c_str(), 8000.0) * PT_RpmToRadS;
    cfg->rotv_Gen_max = iGetDoubleDef(inf, (pre + "Gen.rotv_max").c_str(), 8000.0) * PT_RpmToRadS;
    if (sfx != "ISG")
        PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1);
    if (PT_ErrCount() == err0)
        return 0;
    /* nothing half-read is handed out: the caller owns the curves only on success */
    LinMap_Delete(cfg->Mot.TrqMap);
    LinMap_Delete(cfg->Gen.TrqMap);
    cfg->Mot.TrqMap = cfg->Gen.TrqMap = nullptr;
    return -1;
}

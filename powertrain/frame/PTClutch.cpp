/*
 * The start clutch class frame (class PTClutch, file id 45, key "PowerTrain.Clutch"): between
 * the crankshaft (engine and ISG) and the gearbox input. Each sub-step it takes the transmission
 * control unit's actuation and the gearbox input of the previous sub-step; the ISG turns with
 * the crank the clutch returns.
 *
 * State: the interface in PowerTrain, the kind and configuration in powerTrain.Clutch; New and
 * Delete in the start and end threads, Calc in the main thread.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <cstring>
#include <string>

void PTClutch_Reset(void)
{
    std::memset(&PowerTrain.ClutchIF, 0, sizeof PowerTrain.ClutchIF);
}

int PTClutch_New(tInfo* vhcl)
{
    tPTClutchCfgIF& cfg = powerTrain.Clutch.CfgIF;
    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTClutch, "PowerTrain.Clutch", nullptr, InfoParamId_PTClutch) != 0) {
        PT_SlotClear(&powerTrain.Clutch.K);
        return -1;
    }
    void* inst;
    if (PT_KindNew(ref, &inst, &cfg, "") < 0) {
        PT_SlotClear(&powerTrain.Clutch.K);
        return -1;
    }
    PowerTrain.ClutchIF.CfgIF = &cfg;
    PT_SlotKeep(&powerTrain.Clutch.K, ref, InfoParamId_PTClutch, inst);
    return 0;
}

namespace {

inline void takeInputs(tPTClutchIF& IF)
{
    const tPowerTrain& PT = PowerTrain;
    IF.Pos = PT.TransmCUIF.ClutchOut.Pos;
    IF.Inert_in = PT.EngineIF.Inert + PT.ISGIF.Inert;
    IF.rot_out = PT.GearBoxIF.rot_in;
    IF.rotv_out = PT.GearBoxIF.rotv_in;
    IF.Trq_in = PT.EngineIF.Trq + PT.Engine.Trq_Ext2E + PT.ISGIF.Trq;
}

} // namespace

int PTClutch_Calc(double dt)
{
    tPowerTrain& PT = PowerTrain;
    tPTClutchIF& IF = PT.ClutchIF;
    takeInputs(IF);
    const tPTClassSlot& K = powerTrain.Clutch.K;
    auto calc = PT_Slot<int(void*, tPTClutchIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &IF, dt) : 0;
    PT.ISGIF.rot = IF.rot_in;
    PT.ISGIF.rotv = IF.rotv_in;
    return rv;
}

bool PTClutch_Repeats(double dt)
{
    const tPTClutchIF& IF = PowerTrain.ClutchIF;
    tPTClutchIF trial;
    if (!PT_TrialRepeats(powerTrain.Clutch.K, IF, trial, dt, [](auto& t) { takeInputs(t); }))
        return false;
    /* the angles, which such a step reads nowhere */
    trial.rot_out = IF.rot_out;
    trial.rot_in = IF.rot_in;
    return Num_SameBits(&trial, &IF, sizeof trial);
}

int PTClutch_StartCond(const tPTClutchStartCond* sc)
{
    const tPTClassSlot& K = powerTrain.Clutch.K;
    auto start = PT_Slot<int(void*, const tPTClutchStartCond*, tPTClutchIF*)>(K, PT_SLOT_STARTCOND);
    return start ? start(K.Inst, sc, &PowerTrain.ClutchIF) : 0;
}

int PTClutch_Delete(void)
{
    PT_SlotDelete(&powerTrain.Clutch.K);
    PTClutch_Reset();
    return 0;
}

void PTClutch_DeclQuants(void)
{
    tPTClutchIF& IF = PowerTrain.ClutchIF;
    PTPrefix p("PT.Clutch.");
    DDefDouble4(p.get(), "Trq_in", "Nm", &IF.Trq_in, DVA_None);
    DDefDouble4(p.get(), "Trq_out", "Nm", &IF.Trq_out, DVA_None);
    DDefDouble4(p.get(), "rot_in", "rad", &IF.rot_in, DVA_None);
    DDefDouble4(p.get(), "rotv_in", "rad/s", &IF.rotv_in, DVA_None);
    DDefDouble4(p.get(), "rot_out", "rad", &IF.rot_out, DVA_None);
    DDefDouble4(p.get(), "rotv_out", "rad/s", &IF.rotv_out, DVA_None);
    DDefDouble4(p.get(), "i_TrqIn2Out", "", &IF.i_TrqIn2Out, DVA_None);
    DDefDouble4(p.get(), "PwrI", "W", &powerTrain.PwrI_Clutch, DVA_None);
    DDefDouble4(p.get(), "PwrO", "W", &powerTrain.PwrO_Clutch, DVA_None);
}

int PTClutch_ReadCommon(tInfo* inf, tPTClutchCfgIF* cfg, const char* label, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string sfx = suffix ? suffix : "";
    const std::string name = "PowerTrain.Clutch" + sfx + " " + (label ? label : "");
    const std::string key = "PowerTrain.Clutch" + sfx + ".ClKind";
    if (const char* s = iGetString(inf, key.c_str())) {
        static const char* const Kinds[] = {"Closed", "Open", "Friction", "Converter"};
        int k = -1;
        for (int i = 0; i < 4; i++)
            if (std::strcmp(s, Kinds[i]) == 0)
                k = i;
        if (k < 0)
            LogErrF(EC_Init, "%s: %s = %s is not a valid Clutch kind", name.c_str(), key.c_str(), s);
        else
            cfg->ClKind = k;
    }
    return PT_ErrCount() != err0 ? -1 : 0;
}

int PTClutch_ModelCheck(tInfo* mcInf)
{
    return PT_SlotModelCheck(powerTrain.Clutch.K, mcInf);
}

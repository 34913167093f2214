/*
 * Compliance kinds "Dummy" (a corner without compliance) and "SetZero" (clears chosen entries of
 * the corner's compliance vector, so that the compliance models listed before it act only on
 * the others).
 *
 * New and Delete run in the test-run start and end threads, Calc in the simulation thread.
 */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct tComDummy {
    int SuspNo;
};

void* dummyNew(tInfo*, tSuspKnCCfg* cfg, const char*, const char*)
{
    return new tComDummy {cfg->SuspNo};
}
int dummyCalc(void*, tSuspKnCIF*, tSuspKnCIF*, double)
{
    return 0;
}
void dummyDelete(void* m)
{
    delete static_cast<tComDummy*>(m);
}
void dummyDeclQuants(void*)
{
}

/* Only the ten plain words: the aliases of other kinds ("lShock" ...) are not names here. */
constexpr std::string_view QuantNames[SUSP_NKIN] = {"tx", "ty", "tz", "rx", "ry", "rz",
                                                    "lSpring", "lDamp", "lBuf", "lStabi"};
constexpr size_t MaxWord = 63;

void* setZeroNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Com_SetZero_New(inf, cfg, stem);
}

void setZeroDelete(void* m)
{
    delete static_cast<tSuspKnCSetZero*>(m);
}

} // namespace

void* SuspKnC_Com_SetZero_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    const int e0 = iGetErrorCount() + Log_nError;
    char label[96];
    std::snprintf(label, sizeof label, "%s %s", "Suspension KnC 'SetZero'",
                  SuspCorner_CornerName(cfg->SuspNo));
    auto rec = std::make_unique<tSuspKnCSetZero>();

    /* The stem ends in a dot; data sets write "<stem>Data.Names", and the doubled dot
     * "<stem>.Data.Names" is read when that is missing. */
    const std::string T = stem ? stem : "";
    std::string key = T + "Data.Names";
    if (!iKeyExists(inf, key.c_str()))
        key = T + ".Data.Names";
    const char* list = iGetStringDef(inf, key.c_str(), "");

    const char *ws = nullptr, *we = nullptr;
    for (const char* p = list; p && Str_NextWord(p, &ws, &we); p = we) {
        const std::string_view w(ws, std::min<size_t>(static_cast<size_t>(we - ws), MaxWord));
        const auto it = std::find(std::begin(QuantNames), std::end(QuantNames), w);
        if (it != std::end(QuantNames)) {
            if (rec->n >= SUSP_NKIN) {
                LogErrF(EC_Init, "%s '%s': Too many quantity defined", label, "SetZero");
                break;
            }
            rec->idx[rec->n++] = static_cast<int>(it - std::begin(QuantNames));
        } else if (w.front() != '~') {
            const std::string word(w);
            LogErrF(EC_Init, "%s '%s': Unknown quantity name '%s'", label, "SetZero",
                    word.c_str());
            break;
        }
    }
    if (iGetErrorCount() + Log_nError != e0)
        return nullptr;
    return rec.release();
}

int SuspKnC_Com_SetZero_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF*, double)
{
    const auto* r = static_cast<const tSuspKnCSetZero*>(model);
    for (int i = 0; i < r->n; i++)
        own->Com[r->idx[i]] = 0.0;
    return 0;
}

int SuspKnC_Com_Dummy_Register(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &dummyNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &dummyCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &dummyDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &dummyDeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC_Com, "Dummy", &d);
}

int SuspKnC_Com_SetZero_Register(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &setZeroNewSlot);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_Com_SetZero_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &setZeroDelete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC_Com, "SetZero", &d);
}

/*
 * The powertrain kind "Dummy": drives and integrates nothing, so that the frame keeps working
 * when no other kind can be created (PowerTrain_New installs it as the fallback). With it the
 * wheels stand still.
 */
#include "powertrain/PowerTrain.h"

namespace {

/* The instance: never read, only not NULL. */
int placeholder = 0;

void* dummyNew(tInfo*, tPowerTrainCfgIF*, const char*)
{
    return &placeholder;
}

int dummyCalc(void*, tPowerTrainIF*, double)
{
    return 0;
}

void dummyDelete(void*)
{
}

void dummyDeclQuants(void*)
{
}

} // namespace

void PowerTrain_Dummy_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &dummyNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &dummyCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &dummyDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &dummyDeclQuants);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PowerTrain, "Dummy", &d);
}

/*
 * Stands in for the two longitudinal learning procedures until they are built: they write pedals
 * 0; nothing is learned and no job is started.
 */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

tZORDrvStandIn ZORDrvStandIn;

static int learnLod(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nLearnLod;
    inst->Gas = inst->Brake = inst->BrakeLever = 0;
    if (ZORDrvStandIn.LongHook)
        ZORDrvStandIn.LongHook(inst);
    return 0;
}

int ZORDrv_LearnProcLod_DecSHift(tZORDrvInst* inst)
{
    return learnLod(inst);
}

int ZORDrv_LearnProcLod_NoDShift(tZORDrvInst* inst)
{
    return learnLod(inst);
}

/*
 * Stands in for the learning procedures until they are built: the lateral one writes steering 0,
 * the longitudinal ones pedals 0; nothing is learned and no job is started.
 */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

tZORDrvStandIn ZORDrvStandIn;

int ZORDrv_LearnProcLat(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nLearnLat;
    inst->Steer.Ang = inst->Steer.AngVel = inst->Steer.AngAcc = inst->Steer.Trq = 0;
    inst->GenSDC_ResetRoad = 0;
    if (ZORDrvStandIn.LatHook)
        ZORDrvStandIn.LatHook(inst);
    return 0;
}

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

int ZORDrv_LearnNEng(tZORDrvInst*)
{
    return 0;
}

int ZORDrv_LearnPowerMap(tZORDrvInst*)
{
    return 0;
}

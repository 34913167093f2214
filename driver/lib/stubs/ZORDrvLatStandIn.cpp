/* Stands in for the lateral control until it is built: the steering outputs are 0. */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

int ZORDrv_LatDynInit(tZORDrvInst*)
{
    return 0;
}

int ZORDrv_LatDynStart(tZORDrvInst*)
{
    return 0;
}

int ZORDrv_LatDynCoCo(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nLat;
    inst->Steer.Ang = inst->Steer.AngVel = inst->Steer.AngAcc = inst->Steer.Trq = 0;
    inst->Rider.RollAng = inst->Rider.RollVel = 0;
    if (ZORDrvStandIn.LatHook)
        ZORDrvStandIn.LatHook(inst);
    return 0;
}

void ZORDrv_EmptyHook(void)
{
}

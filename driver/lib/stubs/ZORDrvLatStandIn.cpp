/* Stands in for the lateral control until it is built: the steering outputs are 0. Its
 * initialisation already builds the driver's own course (the course source 0) and makes it the
 * current one, as the controller's will, so that the speed profile and the course files see the
 * course. */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

int ZORDrv_LatDynInit(tZORDrvInst* inst)
{
    if (inst == nullptr || inst->Lad.ControlMode != 0 || inst->SDC.n < 2)
        return 0;
    if (ZORDrv_SDCInit(inst) != 0 || inst->SplXWork == nullptr || inst->SplYWork == nullptr)
        return 0;
    ZORDrv_SplineDelete(inst->SplX);
    ZORDrv_SplineDelete(inst->SplY);
    inst->SplX = inst->SplXWork;
    inst->SplY = inst->SplYWork;
    inst->SplXWork = inst->SplYWork = nullptr;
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

/* Stands in for the longitudinal controller step until it is built: pedals 0, the gear kept. */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

tZORDrvStandIn ZORDrvStandIn;

int ZORDrv_LongDynCoCo(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nLong;
    inst->Gas = inst->Brake = inst->BrakeLever = inst->Clutch = inst->BrakePark = 0;
    if (ZORDrvStandIn.LongHook)
        ZORDrvStandIn.LongHook(inst);
    return 0;
}

/* Stands in for the traffic perception until it is built: no targets, no course requests. */
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

int ZORDrv_TrfSensor_Get(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nTrf;
    for (tZORDrvTrg& t : inst->Dr.Trg)
        t = tZORDrvTrg{};
    return 0;
}

void ZORDrv_ClearOrder(tZORDrvInst* inst)
{
    inst->Order.lad_ID = -1;
    inst->Order.lod_ID = -1;
}

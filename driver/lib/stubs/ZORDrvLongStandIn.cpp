/* Stands in for the starting, shifting and race-limit logic of the longitudinal controller until
 * they are built: no start phases (StartState stays 0), the gear kept (GearNoTrg = GearNo), clutch
 * and parking brake released, the race driver's relative speed factor 0. */
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/stubs/ZORDrvStandIn.h"

tZORDrvStandIn ZORDrvStandIn;

void ZORDrv_LongDynStartingLogic(tZORDrvInst* inst)
{
    ++ZORDrvStandIn.nLong;
    inst->Lod.StartState = 0;
    if (ZORDrvStandIn.LongHook)
        ZORDrvStandIn.LongHook(inst);
}

void ZORDrv_LongDynStartBegin(tZORDrvInst* inst)
{
    inst->Lod.StartState = 0;
}

void ZORDrv_LongDynStartGear(tZORDrvInst* inst)
{
    inst->Lod.StartState = 0;
}

void ZORDrv_LongDynGearClutch(tZORDrvInst* inst)
{
    inst->GearNoTrg = inst->GearNo;
    inst->Clutch = 0;
    inst->BrakePark = 0;
}

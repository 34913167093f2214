/*
 * Stand-in for the battery control unit's class glue (class PTBatteryCU, key "PowerTrain.BCU")
 * until the battery and hybrids issue builds it and deletes this file: it answers as the kind
 * "null", that is without a battery control unit.
 */
#include "powertrain/stubs/ptStandIn.h"

int PTBatteryCU_New(tInfo*)
{
    PT_SlotClear(&powerTrain.BatteryCU.K);
    return 0;
}

int PTBatteryCU_Calc(double)
{
    return 0;
}

void PTBatteryCU_Delete(void)
{
    PT_SlotClear(&powerTrain.BatteryCU.K);
}

/*
 * Stand-in for the power supply's class glue (class PTPowerSupply, key
 * "PowerTrain.PowerSupply") until the battery and hybrids issue builds it and deletes this file:
 * it answers as the kind "null", that is without a power supply.
 */
#include "powertrain/stubs/ptStandIn.h"

int PTPowerSupply_New(tInfo*)
{
    PT_SlotClear(&powerTrain.PowerSupply.K);
    return 0;
}

int PTPowerSupply_Calc(double)
{
    return 0;
}

void PTPowerSupply_Delete(void)
{
    PT_SlotClear(&powerTrain.PowerSupply.K);
}

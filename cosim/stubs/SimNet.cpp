/*
 * Stand-in for the instance coupling: keeps the vehicle data-set hook so the vehicle model can
 * install it at program start.
 */
#include "cosim/SimNet.h"

namespace {
tSimNet_DataSetHook dataSetHook = nullptr;
}

void SimNet_SetDataSetHook(tSimNet_DataSetHook hook)
{
    if (hook)
        dataSetHook = hook;
}

tSimNet_DataSetHook SimNet_GetDataSetHook(void)
{
    return dataSetHook;
}

/* No coupled instance exchanges traffic states yet. */
int SimNet_Trf_Update(void)
{
    return 0;
}

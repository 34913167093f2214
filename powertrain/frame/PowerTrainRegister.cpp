/*
 * The registration of the powertrain's own kinds at program start (main thread, before any
 * test run). Each kind adds its line here.
 */
#include "powertrain/PowerTrain.h"

void PowerTrain_RegisterAll(void)
{
    PowerTrain_Generic_Register();
    PowerTrain_Dummy_Register();
}

/*
 * Stand-in for the powertrain until its frame is built: every phase succeeds and does nothing,
 * and the public record stays zero.
 */
#include "powertrain/PowerTrain.h"

#include "powertrain/stubs/PowerTrainRecord.h"

tPowerTrainRec PowerTrain;

int PowerTrain_DeclQuants(void)
{
    return 0;
}

int PowerTrain_New(tInfo*)
{
    return 0;
}

int PowerTrain_Calc(double)
{
    return 0;
}

int PowerTrain_Delete(void)
{
    return 0;
}

/*
 * Stand-in for the cycle exchange of the instance coupling: the per-cycle steps, the test-run
 * steps, the traffic update and the last message of a stop do nothing yet.
 */
#include "cosim/simnet/simnetInt.h"

int SimNet_In(void)
{
    return 0;
}

int SimNet_Out(void)
{
    return 0;
}

int SimNet_TestRun_Start(void)
{
    return 0;
}

int SimNet_TestRun_End(void)
{
    return 0;
}

int SimNet_RampUpReady(void)
{
    return 1;
}

/* No coupled instance exchanges traffic states yet. */
int SimNet_Trf_Update(void)
{
    return 0;
}

void simnet_UDP_ReadFnc(const void*, int)
{
}

void simnet_SendFinal(void)
{
}

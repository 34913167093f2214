/*
 * The application's use of the data storage: set-up, sampling in the out phase, the end.
 */
#include "app/AppInt.h"

int AppStorage_Init(void)
{
    return 0;
}

void AppStorage_Out(void)
{
}

void AppStorage_Cleanup(void)
{
}

/*
 * Stand-in for the driver host until the driver library is built: the record exists, the
 * program-lifetime operations do nothing and no "Driver." quantity of the host is declared.
 */
#include "driver/Driver.h"

tDriver driver{};

void Driver_Reset(void) {}

int Driver_DeclQuants(void)
{
    return 0;
}

void Driver_PutVersionInfo(void) {}

void Driver_Cleanup(void) {}

/*
 * Stand-in for the driver host until the driver library is built: the record exists, the
 * program-lifetime operations do nothing and no "Driver." quantity of the host is declared.
 * Creating a driver fails as a driver without its library would, so a manoeuvre that needs one
 * fails the test-run start instead of running without it; every other operation does nothing
 * and both driver parts count as passive.
 */
#include "driver/Driver.h"

#include "core/Log.h"

tDriver driver{};

void Driver_Reset(void) {}

int Driver_DeclQuants(void)
{
    return 0;
}

void Driver_PutVersionInfo(void) {}

void Driver_Cleanup(void) {}

int Driver_New(tInfo*)
{
    LogErrF(EC_Init, "ZORDriver: Initialization failed");
    return -1;
}

int Driver_Calc(tDrivManManeuver*)
{
    return 0;
}

void Driver_Delete(void) {}
void Driver_SetPassive(void) {}
void Driver_SetLatPassive(void) {}
void Driver_ClrLatPassive(void) {}
void Driver_SetLongPassive(void) {}
void Driver_ClrLongPassive(void) {}
void Driver_LongActivate(tDrivManManeuver*) {}
void Driver_LatActivate(void) {}
void Driver_ResetOutputs(void) {}

int Driver_IsLatPassive(void)
{
    return 1;
}

int Driver_IsLongPassive(void)
{
    return 1;
}

void Driver_GetIdentInfo(int reply[2])
{
    reply[0] = 0;
    reply[1] = 0;
}

int Driver_GetAdaptPhase(void)
{
    return 0;
}

int Driver_GetStatusBits(void)
{
    return 0;
}

tZORDrvInst* Driver_GetInst(void)
{
    return nullptr;
}

tZORDrvInst* Driver_GetLiteLat(void)
{
    return nullptr;
}

tZORDrvInst* Driver_GetLiteLong(void)
{
    return nullptr;
}

int Driver_LodInit(tDrivManManeuver*)
{
    return 0;
}

int Driver_LodCalc(tDrivManManeuver*)
{
    return 0;
}

/*
 * Stand-in for the rest of the suspension until it is built: mounted bodies stay rigid, no
 * reports. Each function goes when the suspension part that owns it is built.
 */
#include "vehicle/Suspension.h"

#include "vehicle/Car.h"

namespace {

constexpr double Placeholder = 1e-9;           /* mass and inertia of an inactive mount */

} // namespace

void Mount_CalcFrc(void)
{
}

void SuspCorner_SumFrc(tSuspCorner* c)
{
    (void)c;
}

int Mount_ReadAll(tInfo* inf)
{
    (void)inf;
    for (int m = 0; m < MOUNT_N; m++) {
        tMount& mt = car.Mount[m];
        mt.Active = 0;
        mt.RelBody.mass = Placeholder;
        for (int k = 0; k < 3; k++)
            mt.RelBody.I[k][k] = Placeholder;
        car.MountTab[m] = &mt;
    }
    car.MountFirstActive = MOUNT_N;
    return 0;
}

int Mount_DeclQuants(void)
{
    return 0;
}

void Mount_DeleteFrcElems(void)
{
}

void CarCorner_PrintTireStatus(const char* title)
{
    (void)title;
}

void Car_PrintComments(const char* title)
{
    (void)title;
}

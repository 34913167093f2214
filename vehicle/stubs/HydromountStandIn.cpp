/*
 * Stand-in for the fluid-filled mount until its model is built: no element can be made, so a
 * "Hydromount" element fails its read with a message instead of running without a law.
 */
#include "vehicle/Mount.h"

#include "core/Log.h"

tHydromount* Hydromount_New(tInfo* inf, const char* prefix, double preload)
{
    (void)inf;
    (void)preload;
    LogErrF(EC_Init, "Force element %s: kind 'Hydromount' is not available", prefix);
    return nullptr;
}

double Hydromount_CalcFrc(tHydromount* hm, double l, double v, double dt)
{
    (void)hm;
    (void)l;
    (void)v;
    (void)dt;
    return 0.0;
}

void Hydromount_Reset(tHydromount* hm)
{
    (void)hm;
}

void Hydromount_Delete(tHydromount* hm)
{
    (void)hm;
}

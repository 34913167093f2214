/*
 * The trailer model's frame towards the vehicle glue: New of one or two trailers, their road
 * handles, the cycle with the hitch exchange between towing unit and trailer, and the tear-down.
 *
 * Order of a cycle: the first trailer takes the car's hitch, steps and hands its reaction back
 * to the car; then the second takes the first trailer's fresh rear hitch, steps and leaves its
 * reaction in the first trailer's Hitch2 block, which the first reads at its next step.
 *
 * Threads: New, Delete and the road handles in the test-run start and end threads; Calc in the
 * simulation thread (no allocation, no formatting). No locks.
 */
#include "vehicle/Trailer.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/NumUtil.h"
#include "vehicle/Aero.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cstdio>
#include <cstring>

int TrailerEq_nResCalls = 0;

namespace {

void copy(const double* a, double* b, int n)
{
    std::memcpy(b, a, sizeof(double) * n);
}

int wheelCount(const tTrailerModel* tr)
{
    const int n = tr->nWheel;
    return n < 0 ? 0 : n > TRAILER_NWHEELS ? TRAILER_NWHEELS : n;
}

int tireIndex(const tTrailerModel* tr, int i)
{
    return (tr->Index == 1 ? 20 : 10) + i;
}

tTireCommon* common(tTire* T)
{
    return T ? static_cast<tTireCommon*>(T->instance) : nullptr;
}

int roadHandlesOne(tTrailerModel* tr)
{
    for (int i = 0; i < TRAILER_NWHEELS; i++)
        for (tTire* T : {tr->Tire[i], tr->Tire[TRAILER_NWHEELS + i]})
            if (common(T) && Tire_GetRoadHandle(common(T)) < 0)
                return -1;
    GetIdle_ReadParams(SimCore.SimParam, &tr->GetIdle);
    return 0;
}

/* Appends " %8g" of each value while it fits into the buffer. */
void formatList(char* buf, size_t size, const char* head, int n, const double* v)
{
    size_t len = static_cast<size_t>(std::snprintf(buf, size, "%s", head));
    for (int k = 0; k < n && v; k++) {
        char one[48];
        const int m = std::snprintf(one, sizeof one, " %8g", v[k]);
        if (m < 0 || len + static_cast<size_t>(m) >= size)
            break;
        std::memcpy(buf + len, one, static_cast<size_t>(m) + 1);
        len += static_cast<size_t>(m);
    }
}

} // namespace

int Trailer_New(void)
{
    if (Trailer_NewOne(SimCore.TrailerInf[0], &Trailer, &trailer, 0) < 0)
        return -1;
    if (Vehicle_nTrailer == 2 && Trailer_NewOne(SimCore.TrailerInf[1], &Trailer2, &trailer2, 1) < 0)
        return -1;
    return 0;
}

void Trailer_DeleteOne(tTrailer* tp, tTrailerModel* tr)
{
    Trailer_SetSimPhase(tp, SP_End);
    for (double* v : {tp->Hitch.Frc2Tr, tp->Hitch.Trq2Tr, tp->Tow.Frc, tp->Tow.Trq, tp->Hitch2.Frc2Tr, tp->Hitch2.Trq2Tr})
        v[0] = v[1] = v[2] = 0.0;
    /* a record never wired (a start-up that failed before the models' init) holds nothing */
    if (!tr->Wired)
        return;
    const int n = wheelCount(tr);
    for (int i = 0; i < n; i++) {
        for (tCornerTireOut* o : {tr->TireOut[i], tr->TwinTireOut[i]}) {
            std::memset(o->Frc_W, 0, sizeof o->Frc_W);
            std::memset(o->FrcC, 0, sizeof o->FrcC);
        }
        for (tTrailerWheel* w : {&tp->Wheel[i], &tp->TwinWheel[i]})
            w->Fx = w->Fy = w->Fz = 0.0;
    }
    for (double* v : {tr->Hitch.Frc2Tr_0, tr->Hitch.Frc2Tr_1, tr->Hitch.Trq2Tr_0, tr->Hitch.Trq2Tr_1,
                      tr->Hitch2.Frc2Tr_0, tr->Hitch2.Trq2Tr_0})
        v[0] = v[1] = v[2] = 0.0;
    for (int i = 0; i < n; i++) {
        Tire_Delete(tr->Tire[i]);
        Tire_SetInstance(tireIndex(tr, i), 0, nullptr);
        if (Trailer_HasTwinTire(tr, i)) {
            Tire_Delete(tr->Tire[TRAILER_NWHEELS + i]);
            Tire_SetInstance(tireIndex(tr, i), 1, nullptr);
        }
    }
    if (tr->Hitch.Fric) {
        StickSlipFric_Delete(tr->Hitch.Fric);
        tr->Hitch.Fric = nullptr;
    }
    const int nAxle = tr->nAxle < 0 ? 0 : tr->nAxle > TRAILER_NAXLES ? TRAILER_NAXLES : tr->nAxle;
    for (int a = 0; a < nAxle; a++)
        SuspKnC_Delete(tr->Axle[a]);
    SuspExtFrcs_Delete(&tr->SuspExtFrcs);
    Aero_Delete(&tr->Aero);
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        for (tTire* T : {tr->Tire[i], tr->Tire[TRAILER_NWHEELS + i]})
            if (common(T))
                TireCommon_FreeRoad(common(T));
        /* the characteristic maps the next New's clear would otherwise lose */
        SuspFrcEl_Free(tr->Corner[i]);
    }
}

void Trailer_Delete(void)
{
    Trailer_DeleteOne(&Trailer, &trailer);
    Trailer_DeleteOne(&Trailer2, &trailer2);
    for (int k = 0; k < 3; k++)
        Vehicle.HitchFrc[k] = Vehicle.HitchTrq[k] = 0.0;
}

int Trailer_GetRoadHandles(void)
{
    if (roadHandlesOne(&trailer) < 0)
        return -1;
    if (Vehicle_nTrailer == 2 && roadHandlesOne(&trailer2) < 0)
        return -1;
    return 0;
}

void Trailer_DeleteRoadHandles(void)
{
    for (tTrailerModel* tr : {&trailer, &trailer2})
        for (tTire* T : tr->Tire)   /* NULL before the wiring */
            if (common(T))
                TireCommon_FreeRoad(common(T));
}

void Trailer_SetHitchInput(tTrailer* tp, tTrailerModel* tr)
{
    auto& T = tp->Tow;
    if (tr->Index == 0) {
        copy(Vehicle.Hitch, T.HitchPos, 3);
        copy(Vehicle.Hitch_v, T.HitchVel, 3);
        copy(Vehicle.Fr1.a_0, T.Acc, 3);
        copy(Vehicle.Fr1.r_zyx, T.r_zyx, 3);
        copy(Vehicle.Fr1.rv_zyx, T.rv_zyx, 3);
        copy(Vehicle.Fr1.Tr2Fr0, T.Tr2Fr0, 9);
    } else {
        copy(Trailer.Hitch2.t, T.HitchPos, 3);
        copy(Trailer.Hitch2.v, T.HitchVel, 3);
        copy(Trailer.Fr1.a, T.Acc, 3);
        copy(Trailer.Fr1.r, T.r_zyx, 3);
        copy(Trailer.Fr1.rv, T.rv_zyx, 3);
        copy(Trailer.Fr1.Tr2Fr0, T.Tr2Fr0, 9);
    }
}

void Trailer_PutHitchOutput(tTrailer* tp, tTrailerModel* tr)
{
    const int k = tr->Index == 1 ? 1 : 0;
    if (k == 0) {
        copy(tp->Tow.Frc, Vehicle.HitchFrc, 3);
        copy(tp->Tow.Trq, Vehicle.HitchTrq, 3);
    } else {
        copy(tp->Tow.Frc, Trailer.Hitch2.Frc2Tr, 3);
        copy(tp->Tow.Trq, Trailer.Hitch2.Trq2Tr, 3);
    }
    tBodyFrame& F = VehicleTr[k].Fr1;
    copy(tp->Fr1.t, F.t_0, 3);
    copy(tp->Fr1.v, F.v_0, 3);
    copy(tp->Fr1.a, F.a_0, 3);
    copy(tp->Fr1.r, F.r_zyx, 3);
    copy(tp->Fr1.rv, F.rv_zyx, 3);
    copy(tp->Fr1.Tr2Fr0, F.Tr2Fr0, 9);
}

int Trailer_Calc(double dt)
{
    Trailer_SetHitchInput(&Trailer, &trailer);
    if (Trailer_Step(&Trailer, &trailer, dt) < 0)
        return -1;
    Trailer_PutHitchOutput(&Trailer, &trailer);
    if (Vehicle_nTrailer == 2) {
        Trailer_SetHitchInput(&Trailer2, &trailer2);
        if (Trailer_Step(&Trailer2, &trailer2, dt) < 0)
            return -1;
        Trailer_PutHitchOutput(&Trailer2, &trailer2);
    }
    return 0;
}

int Trailer_ModelCheck(tInfo*)
{
    return 0;
}

int Trailer_VehicleCharAfterPre(tInfo*)
{
    return 0;
}

void Trailer_Cleanup(void)
{
    for (tTrailerModel* tr : {&trailer, &trailer2}) {
        SuspExtFrcs_Cleanup(tr->SuspExtFrcs);
        Aero_Cleanup();
    }
}

void TrailerEq_PrintIter(int n, const double* x, const double* f)
{
    char xs[512], fs[512];
    formatList(xs, sizeof xs, "x:", n, x);
    formatList(fs, sizeof fs, "f:", n, f);
    Log("%3d: %s   %s\n", TrailerEq_nResCalls, xs, fs);
}

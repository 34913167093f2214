/*
 * A scripted host traffic function for the driver's tests and bench, in the form of the host's
 * object-by-lane callback: it clears the answer, then copies the scripted lanes (up to three a
 * group, with their objects) and returns 0; the driving-side answer is scripted too. With
 * `overfill` the counts claim more lanes and objects than the records hold, as a faulty host might.
 */
#ifndef KS_DRIVER_TESTS_FAKETRAFFIC_H
#define KS_DRIVER_TESTS_FAKETRAFFIC_H

#include "driver/lib/ZORDrvInst.h"
#include "driver/traffic/ZORDrvTrf.h"

struct FakeTraffic {
    tZORDrvTrfOut out{};
    tZORDrvTrfIn lastIn{};
    int  leftHand = 0;
    int  result = 0;
    int  nCalls = 0;
    bool overfill = false;
    /* called before each answer, e.g. to move the objects */
    void (*script)(FakeTraffic& f, const tZORDrvTrfIn& in) = nullptr;
};

inline FakeTraffic& fakeTraffic()
{
    static FakeTraffic f;
    return f;
}

inline int fakeTrafficEval(void* in, void* out)
{
    FakeTraffic& f = fakeTraffic();
    ++f.nCalls;
    f.lastIn = *static_cast<tZORDrvTrfIn*>(in);
    if (f.script != nullptr)
        f.script(f, f.lastIn);
    auto* o = static_cast<tZORDrvTrfOut*>(out);
    *o = f.out;
    for (int g = 0; g < 3; ++g)
        for (int j = 0; j < 3; ++j) {
            tZORDrvTrfLane& L = o->Lanes[g][j];
            if (j < o->nLanes[g])
                L.Active = 1;
            if (f.overfill) {
                L.nObjF = L.nObjR = 15;
            }
        }
    if (f.overfill)
        o->nLanes[0] = o->nLanes[1] = o->nLanes[2] = 5;
    return f.result;
}

inline int fakeTrafficSide() { return fakeTraffic().leftHand; }

/* A driver instance on the scripted traffic (the script cleared): a car 1.8 m wide whose ends lie
 * 4 m ahead of and 1 m behind the driver, keeping 1.8 to 3.6 s and 6 to 250 m to the object
 * ahead and overtaking what is at least 10 km/h slower. */
inline void fakeTrafficInst(tZORDrvInst* inst)
{
    fakeTraffic() = FakeTraffic{};
    inst->IO.ObjByLaneEval = fakeTrafficEval;
    inst->IO.DrivingSide = fakeTrafficSide;
    auto& V = inst->Vehicle;
    V.Drv2CarEndFront = 4;
    V.Drv2CarEndRear = 1;
    V.Drv2CarEndLeft = V.Drv2CarEndRight = 0.9;
    inst->VhclWidth = 1.8;
    auto& P = inst->Traffic;
    P.TimeGapMin = 1.8;
    P.TimeGapMax = 3.6;
    P.DistMin = 6;
    P.DistMax = 250;
    P.EcoCoef = 0.75;
    P.Overtake_Rate = 1;
    P.Overtake_dSpeedMin = 10 / 3.6;
}

#endif

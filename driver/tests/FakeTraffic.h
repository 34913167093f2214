/*
 * A scripted host traffic function for the driver's tests and bench, in the form of the host's
 * object-by-lane callback: it clears the answer, then copies the scripted lanes (up to three a
 * group, with their objects) and returns 0; the driving-side answer is scripted too. With
 * `overfill` the counts claim more lanes and objects than the records hold, as a faulty host might.
 */
#ifndef KS_DRIVER_TESTS_FAKETRAFFIC_H
#define KS_DRIVER_TESTS_FAKETRAFFIC_H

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

#endif

/* The end of a sensor test that put traffic objects in place: each object's envelope and its
 * global faces freed, no object left, the traffic cleaned up. */
#ifndef KS_SENSORS_TESTS_SENSORTRAFFICTESTUTIL_H
#define KS_SENSORS_TESTS_SENSORTRAFFICTESTUTIL_H

#include "traffic/Contour.h"
#include "traffic/Traffic.h"

namespace sensortest {

inline void freeTrafficObjects()
{
    for (int i = 0; i < Traffic.nObjs; i++) {
        tTrafficObj* t = Traffic_GetByIdx(i);
        Contour_Free(&t->Envelope);
        Contour_FreeFaces(t->EnvGlobal);
        t->EnvGlobal = nullptr;
    }
    Traffic.nObjs = 0;
    Traffic_Cleanup();
}

} // namespace sensortest

#endif

/* Traffic objects of the sensor tests: a box put in place, and the end of a test that put
 * objects in place (each object's envelope and its global faces freed, no object left, the
 * traffic cleaned up). */
#ifndef KS_SENSORS_TESTS_SENSORTRAFFICTESTUTIL_H
#define KS_SENSORS_TESTS_SENSORTRAFFICTESTUTIL_H

#include "traffic/Contour.h"
#include "traffic/Traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sensortest {

/* Object i, seen by the sensors: a box of length l, width w, height h with its rear end's centre
 * at (x, y, 0), along x, its envelope and global faces made afresh; NULL when the traffic has no
 * room for it or the box could not be made (a failure of the test). */
inline tTrafficObj* putBox(int i, double x, double y, double l, double w, double h)
{
    Traffic.nObjs = std::max(Traffic.nObjs, i + 1);
    tTrafficObj* t = Traffic_GetByIdx(i);
    EXPECT_NE(t, nullptr);
    if (t == nullptr)
        return nullptr;
    t->ObjId = 16000000 + i;
    t->State = 1;
    t->DetectMask = TRAFFIC_DETECT_SENSORS;
    t->t[0] = x;
    t->t[1] = y;
    t->t[2] = 0;
    std::memset(t->Tr2Fr0, 0, sizeof t->Tr2Fr0);
    t->Tr2Fr0[0] = t->Tr2Fr0[4] = t->Tr2Fr0[8] = 1;
    Contour_Free(&t->Envelope);
    Contour_FreeFaces(t->EnvGlobal);
    const int made = Contour_NewCuboid(&t->Envelope, "T", l, w, h);
    EXPECT_EQ(made, 0);
    if (made != 0) {
        t->EnvGlobal = nullptr;
        return nullptr;
    }
    t->Envelope.Radius = std::sqrt(l * l + w * w / 4 + h * h / 4);
    t->EnvGlobal = Contour_NewFaces(t->Envelope.nFaces);
    for (int k = 0; k < t->Envelope.nFaces; k++) {
        t->EnvGlobal[k].No = k;
        t->EnvGlobal[k].Len = t->Envelope.Faces[k].Len;
        t->EnvGlobal[k].HalfExt = t->Envelope.Faces[k].HalfExt;
    }
    Contour_Update(&t->Envelope, t->EnvGlobal, t->Tr2Fr0, t->t);
    return t;
}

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

/*
 * Test helper: a route built in code for the driver library's road callbacks: a straight, an arc
 * and a straight in a row (any may be 0 long), with optional pylon gates, speed limits and a loop
 * answer, and an instance connected to it.
 */
#ifndef KS_DRIVER_LIB_TESTS_DRVTESTROAD_H
#define KS_DRIVER_LIB_TESTS_DRVTESTROAD_H

#include "driver/lib/ZORDrvApi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

struct DrvTestRoad {
    double L1 = 1000, R = 100, Arc = 0, L2 = 0;   /* m, m, rad (positive left), m */
    double Width = 2.0;                           /* m to each side */
    double Grade = 0, GradeStart = 0;             /* z = Grade (s - GradeStart) beyond GradeStart */
    int    Loop = 0;                              /* RouteLoop result */
    double LoopStart = 0, LoopLen = 0;
    std::vector<double> Speed;                    /* pairs s, v */
    std::vector<double> Marker;                   /* x, y, z, s, width */
    int    nEval = 0;

    double Length() const { return L1 + R * std::fabs(Arc) + L2; }

    /* Centre line at s: x, y, heading, curvature. */
    void Centre(double s, double* x, double* y, double* h, double* k) const
    {
        const double la = R * std::fabs(Arc);
        const double sg = Arc >= 0 ? 1.0 : -1.0;
        if (s <= L1) {
            *x = s; *y = 0; *h = 0; *k = 0;
            return;
        }
        if (s <= L1 + la) {
            const double a = (s - L1) / R;
            *x = L1 + R * std::sin(a);
            *y = sg * R * (1 - std::cos(a));
            *h = sg * a;
            *k = sg / R;
            return;
        }
        const double a = std::fabs(Arc);
        const double xe = L1 + R * std::sin(a), ye = sg * R * (1 - std::cos(a));
        *h = sg * a;
        *x = xe + (s - L1 - la) * std::cos(*h);
        *y = ye + (s - L1 - la) * std::sin(*h);
        *k = 0;
    }
};

inline DrvTestRoad& drvTestRoad()
{
    static DrvTestRoad r;
    return r;
}

inline int drvTestEvalST(double s, double t, double* out)
{
    DrvTestRoad& r = drvTestRoad();
    ++r.nEval;
    if (s < -1e-9 || s > r.Length() + 1e-3)   /* the length is handed out as a float */
        return -1;
    double x, y, h, k;
    r.Centre(std::min(s, r.Length()), &x, &y, &h, &k);
    for (int i = 0; i < 9; ++i)
        out[i] = 0;
    out[0] = x - t * std::sin(h);
    out[1] = y + t * std::cos(h);
    if (r.Grade != 0 && s > r.GradeStart) {
        out[2] = r.Grade * (s - r.GradeStart);
        out[3] = r.Grade;
    }
    out[5] = k;
    out[6] = k;
    return 0;
}

inline double* drvTestCopy(const std::vector<double>& v)
{
    if (v.empty())
        return nullptr;
    auto* p = static_cast<double*>(std::malloc(sizeof(double) * v.size()));
    std::memcpy(p, v.data(), sizeof(double) * v.size());
    return p;
}

inline int drvTestRoadEnv(double, tZORDrvRoadEnv* e)
{
    const DrvTestRoad& r = drvTestRoad();
    e->nSpeed = (int)r.Speed.size() / 2;
    e->Speed = drvTestCopy(r.Speed);
    e->nMarker = (int)r.Marker.size() / 5;
    e->Marker = drvTestCopy(r.Marker);
    e->nExtVel = 0;
    e->ExtVel = nullptr;
    return 0;
}
inline float drvTestLength() { return (float)drvTestRoad().Length(); }
inline int drvTestLoop(double* s, double* l)
{
    *s = drvTestRoad().LoopStart;
    *l = drvTestRoad().LoopLen;
    return drvTestRoad().Loop;
}
inline int drvTestWidth(double, double* out)
{
    out[0] = out[1] = drvTestRoad().Width;
    return 0;
}
inline int drvTestObjByLane(void*, void*) { return -2; }
inline int drvTestDrivingSide() { return 0; }
inline int drvTestReadInput(tZORDrvParam*) { return 0; }

inline tZORDrvIOFuncs drvTestIO()
{
    tZORDrvIOFuncs io{};
    io.InputFileRead = drvTestReadInput;
    io.RouteEvalST = drvTestEvalST;
    io.RoadEnv = drvTestRoadEnv;
    io.RouteLength = drvTestLength;
    io.RouteLoop = drvTestLoop;
    io.RouteWidth = drvTestWidth;
    io.ObjByLaneEval = drvTestObjByLane;
    io.DrivingSide = drvTestDrivingSide;
    return io;
}

#endif

/*
 * Test helper: point lists put into an instance's course record as the import leaves them
 * (arrays through the memory accounting, weight 0.01, zero flags), and the checks the course
 * tests share.
 */
#ifndef KS_DRIVER_COURSE_TESTS_SDCTESTCOURSE_H
#define KS_DRIVER_COURSE_TESTS_SDCTESTCOURSE_H

#include "driver/course/ZORDrvSDC.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvMem.h"

#include <cmath>
#include <string>
#include <vector>

struct SdcPoint {
    double x, y;
};

/* Replaces the course with the points; s is the distance along them unless given. */
inline void sdcSetPoints(tZORDrvInst* d, const std::vector<SdcPoint>& p, double width = 2.0,
                         const std::vector<double>& s = {})
{
    ZORDrv_RoadFree(d);
    tZORDrvSDC& c = d->SDC;
    const int n = (int)p.size();
    c.n = n;
    for (float** a : {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight, &c.Weight})
        *a = static_cast<float*>(ZORDrv_malloc(n * 4));
    c.PointFlags = static_cast<int32_t*>(ZORDrv_calloc(n, 4));
    double acc = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            acc += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
        c.s[i] = (float)(s.empty() ? acc : s[i]);
        c.x[i] = (float)p[i].x;
        c.y[i] = (float)p[i].y;
        c.WidthLeft[i] = c.WidthRight[i] = (float)width;
        c.Weight[i] = 0.01f;
    }
    c.sMax = c.sLapEnd = c.s[n - 1];
    c.sLapBegin = 0;
    d->RoadAvail = 1;
}

/* A circle of radius R in n points counter-clockwise from (R, 0); the last point lies gap metres
 * beyond the first. */
inline std::vector<SdcPoint> sdcCircle(double R, int n, double gap)
{
    std::vector<SdcPoint> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.push_back({R * std::cos(a), R * std::sin(a)});
    }
    p.push_back({R + gap, 0});
    return p;
}

/* Points along a polyline of straight pieces, spaced ds (the pieces' ends included). */
inline void sdcLine(std::vector<SdcPoint>& p, double x1, double y1, double ds)
{
    const SdcPoint a = p.back();
    const double L = std::hypot(x1 - a.x, y1 - a.y);
    const int k = std::max(1, (int)std::lround(L / ds));
    for (int i = 1; i <= k; ++i)
        p.push_back({a.x + (x1 - a.x) * i / k, a.y + (y1 - a.y) * i / k});
}

#endif

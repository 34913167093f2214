/*
 * The course import: the route is sampled through the host's road callbacks into the course
 * record (ZORDrvCourse.h), with a step that adapts to curvature and nearby speed changes,
 * threaded through pylon gates, with long gaps filled; a copy is stored for ZORDrv_ResetRoad.
 * Every array goes through the memory accounting; sizes are passed again when freed.
 */
#include "driver/lib/ZORDrvCourse.h"

#include "driver/course/ZORDrvSDC.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using zordrv_mem::allocN;
using zordrv_mem::freeN;
using zordrv_mem::resizeN;

// l.n is the size both arrays were allocated with, so it may be reset only after they have been
// freed.
void freeList(tZORDrvSList& l)
{
    freeN(l.s, l.n);
    freeN(l.v, l.n);
    l.n = 0;
}

// The old content of dst goes first, so a failure leaves an empty list and dst must not be the
// same list as src. An empty source is a success.
bool copyList(tZORDrvSList& dst, const tZORDrvSList& src)
{
    freeList(dst);
    if (src.n < 1)
        return true;
    dst.s = allocN<float>(src.n);
    dst.v = allocN<float>(src.n);
    if (dst.s == nullptr || dst.v == nullptr) {
        freeN(dst.s, src.n);
        freeN(dst.v, src.n);
        return false;
    }
    dst.n = src.n;
    std::memcpy(dst.s, src.s, sizeof(float) * src.n);
    std::memcpy(dst.v, src.v, sizeof(float) * src.n);
    return true;
}

// Leaves SpeedLim and ExtVel alone, so the learning course keeps them; ZORDrv_RoadFree releases
// these two itself.
void freeCourse(tZORDrvSDC& c)
{
    freeN(c.s, c.n);
    freeN(c.x, c.n);
    freeN(c.y, c.n);
    freeN(c.WidthLeft, c.n);
    freeN(c.WidthRight, c.n);
    freeN(c.Weight, c.n);
    freeN(c.PointFlags, c.n);
    c.n = 0;
    freeList(c.ZPos);
    freeList(c.LatInc);
}

void freeSaved(tZORDrvSDCSaved& c)
{
    freeN(c.s, c.n);
    freeN(c.x, c.n);
    freeN(c.y, c.n);
    freeN(c.WidthLeft, c.n);
    freeN(c.WidthRight, c.n);
    freeN(c.PointFlags, c.n);
    c.n = 0;
    freeList(c.ZPos);
    freeList(c.LatInc);
    freeList(c.SpeedLim);
    freeList(c.ExtVel);
}

void logErr(tZORDrvInst* inst, int code, const char* func, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Formats into a fixed buffer, cutting longer text, and logs it through "%s" so that a percent
// sign in the result is not read as a format again. The error is raised on the instance after
// logging.
void logErr(tZORDrvInst* inst, int code, const char* func, const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ZORDrv_Log(code, "%s", buf);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, code);
}

/* Copies the course into the stored copy; a failed allocation leaves the copy empty. */
void storeRoad(tZORDrvInst* inst)
{
    tZORDrvSDCSaved& d = inst->SDCSaved;
    const tZORDrvSDC& c = inst->SDC;
    freeSaved(d);
    if (c.n >= 1) {
        d.s = allocN<float>(c.n);
        d.x = allocN<float>(c.n);
        d.y = allocN<float>(c.n);
        d.WidthLeft = allocN<float>(c.n);
        d.WidthRight = allocN<float>(c.n);
        d.PointFlags = allocN<int32_t>(c.n);
        // Set before the check, because freeSaved needs the allocated size to release whichever
        // arrays did succeed.
        d.n = c.n;
        if (!d.s || !d.x || !d.y || !d.WidthLeft || !d.WidthRight || !d.PointFlags) {
            freeSaved(d);
            logErr(inst, 401, "ZORDrv_StoreRoad", "Not enough memory for the course. (n=%d)", c.n);
            return;
        }
        std::memcpy(d.s, c.s, sizeof(float) * c.n);
        std::memcpy(d.x, c.x, sizeof(float) * c.n);
        std::memcpy(d.y, c.y, sizeof(float) * c.n);
        std::memcpy(d.WidthLeft, c.WidthLeft, sizeof(float) * c.n);
        std::memcpy(d.WidthRight, c.WidthRight, sizeof(float) * c.n);
        std::memcpy(d.PointFlags, c.PointFlags, sizeof(int32_t) * c.n);
    }
    // The lists are copied even when the course has no points. If one of them fails, the points
    // are dropped as well, so the copy is never half filled.
    if (!copyList(d.ZPos, c.ZPos) || !copyList(d.LatInc, c.LatInc) || !copyList(d.SpeedLim, c.SpeedLim)
        || !copyList(d.ExtVel, c.ExtVel)) {
        freeSaved(d);
        logErr(inst, 401, "ZORDrv_StoreRoad", "Not enough memory for the course. (n=%d)", c.n);
    }
}

/* The straight course of the learning manoeuvres. */
void learnCourse(tZORDrvInst* inst)
{
    tZORDrvSDC& c = inst->SDC;
    freeCourse(c);
    // Ten points 100 m apart along the x axis, from 0 to 900 m, with zero width on both sides.
    const int n = 10;
    c.s = allocN<float>(n);
    c.x = allocN<float>(n);
    c.y = allocN<float>(n);
    c.WidthLeft = allocN<float>(n);
    c.WidthRight = allocN<float>(n);
    c.Weight = allocN<float>(n);
    c.PointFlags = allocN<int32_t>(n);
    c.n = n;
    if (!c.s || !c.x || !c.y || !c.WidthLeft || !c.WidthRight || !c.Weight || !c.PointFlags) {
        freeCourse(c);
        logErr(inst, 401, "ZORDrv_StoreRoad", "Not enough memory for the course. (n=%d)", n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        c.s[i] = c.x[i] = (float)(100.0 * i);
        c.y[i] = c.WidthLeft[i] = c.WidthRight[i] = 0;
        c.Weight[i] = 0.01f;
        c.PointFlags[i] = 0;
    }
    c.sMax = 900;
    inst->LapDriving = 0;
    // The road counts as available only if no earlier error is pending on the instance.
    if (inst->ErrState == 0)
        inst->RoadAvail = 1;
}

} // namespace

// Learning manoeuvres get the straight course, and no copy of it is stored. Otherwise the route is
// imported and then saved for ZORDrv_ResetRoad. The result is the error state of the instance,
// which may also hold an earlier error.
int ZORDrv_RoadGet(tZORDrvInst* inst)
{
    if (inst == nullptr) {
        // Without an instance there is nowhere to raise the error, so it is only logged and
        // returned.
        ZORDrv_Log(400, "No drv struct available.");
        ZORDrv_Log(10, "Function: ZORDrv_RoadGet");
        return 400;
    }
    if (ZORDrv_Learning(inst)) {
        learnCourse(inst);
        return inst->ErrState;
    }
    const int rv = ZORDrv_RoadGetFromZORROAD(inst);
    if (rv != 0)
        ZORDrv_ErrRaise(inst, rv);
    // Runs after a failed import too, and then saves whatever course the instance holds at that
    // moment.
    storeRoad(inst);
    return inst->ErrState;
}

// Puts the stored copy back into the course. Returns 0, or -1 with an error raised when there is
// no copy or memory runs out.
int ZORDrv_ResetRoad(tZORDrvInst* inst)
{
    const tZORDrvSDCSaved& d = inst->SDCSaved;
    tZORDrvSDC& c = inst->SDC;
    if (d.n <= 0) {
        logErr(inst, 489, "ZORDrv_ResetRoad", "Can't copy saved road data: no data available.\n");
        return -1;
    }
    const int n0 = c.n, n = d.n;
    // The chain stops at the first failure, so some arrays may already have the new length while
    // others still have the old one.
    if (!resizeN(c.s, n0, n) || !resizeN(c.x, n0, n) || !resizeN(c.y, n0, n) || !resizeN(c.WidthLeft, n0, n)
        || !resizeN(c.WidthRight, n0, n) || !resizeN(c.Weight, n0, n) || !resizeN(c.PointFlags, n0, n)) {
        /* Arrays of two sizes cannot be kept: drop the course rather than read beyond one. */
        c.n = std::max(n0, n);
        freeCourse(c);
        logErr(inst, 401, "ZORDrv_ResetRoad", "Not enough memory for the course. (n=%d)", n);
        return -1;
    }
    // The stored copy holds no weights. Points that existed before keep their present weight, and
    // only added ones get the default 0.01.
    for (int i = n0; i < n; ++i)
        c.Weight[i] = 0.01f;
    c.n = n;
    std::memcpy(c.s, d.s, sizeof(float) * n);
    std::memcpy(c.x, d.x, sizeof(float) * n);
    std::memcpy(c.y, d.y, sizeof(float) * n);
    std::memcpy(c.WidthLeft, d.WidthLeft, sizeof(float) * n);
    std::memcpy(c.WidthRight, d.WidthRight, sizeof(float) * n);
    std::memcpy(c.PointFlags, d.PointFlags, sizeof(int32_t) * n);
    // A list is replaced only if the stored one has entries; an empty stored list leaves the
    // current one in place.
    if (d.ZPos.n > 0)
        copyList(c.ZPos, d.ZPos);
    if (d.LatInc.n > 0)
        copyList(c.LatInc, d.LatInc);
    if (d.SpeedLim.n > 0)
        copyList(c.SpeedLim, d.SpeedLim);
    if (d.ExtVel.n > 0)
        copyList(c.ExtVel, d.ExtVel);
    return 0;
}

// Releases the road data of the instance: the job, the course, the stored copy, the samples and
// the splines.
void ZORDrv_RoadFree(tZORDrvInst* inst)
{
    ZORDrv_SDCJobFree(inst);
    freeCourse(inst->SDC);
    // freeCourse keeps these two lists, so they have to be released separately here.
    freeList(inst->SDC.SpeedLim);
    freeList(inst->SDC.ExtVel);
    freeSaved(inst->SDCSaved);
    auto& S = inst->SDVSamples;
    freeN(S.s, S.n);
    freeN(S.v, S.n);
    freeN(S.flags, S.n);
    S.n = 0;
    for (tZORDrvSpline** p : {&inst->SplX, &inst->SplY, &inst->SplXWork, &inst->SplYWork, &inst->SDV.Sp, &inst->SDV.SpNew}) {
        // The pointer is cleared after deletion so that the instance keeps no reference to a freed
        // spline.
        ZORDrv_SplineDelete(*p);
        *p = nullptr;
    }
}

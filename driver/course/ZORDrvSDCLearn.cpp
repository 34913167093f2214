/*
 * The courses of the lateral learning: a long straight (ZORDrv_GenSDCStraight) and a curve of
 * constant radius with transitions (ZORDrv_GenSDCCurve), both starting at the vehicle's position
 * in its direction of travel as the job's start snapshot (inst->Start) captured it. They replace
 * the road points of the course record; the learning procedure then has the course built from them
 * by the GenSDC job. The curve's radius makes the lateral acceleration half the learned maximum of
 * the current gear, and its circle lasts about 10 s at the start speed.
 *
 * At standstill the radius would be 0 and the transition steps would divide by zero: the radius
 * and the local radii are taken not below 1 m. The weights and flags of points beyond the old
 * count start as the road import starts them (0.01, 0), not undefined.
 *
 * Runs as the GENSDC_Curve or GENSDC_Straight job (worker thread, or inline); it writes the point
 * arrays while the current splines stay in use until the later course build replaces them.
 */
#include "driver/course/sdcInt.h"

#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kDeg = 0.017453292;
constexpr double kMinRadius = 1.0;   /* m */

/* Places the local points (first at the origin, x along the start direction) at the start pose
 * turned by angle, and writes them with their s into the course record. */
void place(tZORDrvInst* inst, const std::vector<double>& lx, const std::vector<double>& ly,
           const std::vector<double>& s, double angle)
{
    tZORDrvSDC& c = inst->SDC;
    const int n = (int)lx.size(), n0 = std::max(0, (int)c.n);
    if (!zordrv_sdc::resizePoints(c, n)) {
        zordrv_sdc::report(inst, 401, 401, "ZORDrv_GenSDC", "Can't allocate the learning course (%d points).", n);
        return;
    }
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double x0 = inst->Start.x, y0 = inst->Start.y;
    for (int i = 0; i < n; ++i) {
        const double dx = lx[i] - lx[0], dy = ly[i] - ly[0];
        c.s[i] = (float)s[i];
        c.x[i] = (float)(x0 + ca * dx - sa * dy);
        c.y[i] = (float)(y0 + sa * dx + ca * dy);
        c.WidthLeft[i] = c.WidthRight[i] = 0;
    }
    /* Weights and flags keep what the points had; points beyond the old count get the road's
     * defaults instead of whatever the grown block held. */
    for (int i = n0; i < n; ++i) {
        c.Weight[i] = 0.01f;
        c.PointFlags[i] = 0;
    }
}

} // namespace

void ZORDrv_GenSDCStraight(tZORDrvInst* inst)
{
    constexpr int n = 250;
    std::vector<double> lx(n), ly(n, 0.0), s(n);
    s[0] = inst->Start.s;
    for (int i = 0; i < n; ++i) {
        lx[i] = 10.0 * i;
        if (i > 0)
            s[i] = s[i - 1] + 10;
    }
    inst->LearnBlk.sLearnEnd = s[n - 1] - 250;
    place(inst, lx, ly, s, inst->Start.phi + inst->Learn.WeakSide * kDeg);
}

void ZORDrv_GenSDCCurve(tZORDrvInst* inst)
{
    const double v = inst->Start.v;
    const int g = std::clamp((int)inst->LearnBlk.LearnGear, 0, (int)ZORDrv_nGearMax + 1);
    const double a = 0.5 * inst->Learn.ayMax[g];
    const double side = inst->Learn.WeakSide;
    float R = a >= 1 ? (float)(v * v / a) : (float)(v * v);
    R = std::max(R, (float)kMinRadius);
    const int c = std::max(0, (int)(2 * v));
    const int n = c + 200;
    std::vector<double> lx(n), ly(n), s(n);
    lx[0] = ly[0] = 0;
    s[0] = inst->Start.s;
    for (int i = 1; i < 50; ++i) {
        lx[i] = 10.0 * i;
        ly[i] = 0;
        s[i] = s[i - 1] + 10;
    }
    auto localRadius = [&](int i) -> double {
        double u = 1;
        if (i < 100)
            u = (i - 49) * 0.02;
        else if (i >= c + 100)
            u = (c + 150 - i) * 0.02;
        const double rho = u < 1e-4 ? 1e4 * R : R / u;
        return std::max(rho, kMinRadius);
    };
    double theta = 0;
    for (int i = 50; i < c + 150; ++i) {
        const double rho = localRadius(i);
        theta = std::atan2(ly[i - 1] - ly[i - 2], lx[i - 1] - lx[i - 2]);
        const double d = 5 / rho;
        const double f = (float)(rho * std::sin(d));
        const double l = (float)(2 * rho * (1 - std::cos(d)) * side);
        const double dx = f * std::cos(theta) - l * std::sin(theta);
        const double dy = l * std::cos(theta) + f * std::sin(theta);
        lx[i] = lx[i - 1] + dx;
        ly[i] = ly[i - 1] + dy;
        s[i] = s[i - 1] + std::hypot(dx, dy);
    }
    inst->LearnBlk.sLearnEnd = s[c + 149] + 250;
    for (int i = c + 150; i < n; ++i) {
        lx[i] = lx[i - 1] + 10 * std::cos(theta);
        ly[i] = ly[i - 1] + 10 * std::sin(theta);
        s[i] = s[i - 1] + 10;
    }
    place(inst, lx, ly, s, inst->Start.phi);
}

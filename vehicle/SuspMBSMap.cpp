/*
 * Kinematic spline-map evaluation shared by the mapping kinematics and the multibody models.
 */
#include "vehicle/SuspMBSMap.h"

#include "numerics/MData.h"
#include "numerics/MassBody.h"
#include "numerics/SplineMap.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspMBSBush.h"

#include <cmath>

namespace {

/* tz, lSpring, lDamp, lBuf: the quantities that keep growing with the compression. */
constexpr int Extrap[] = {2, 6, 7, 8};

/* Clamps x into [start, end]; the excess beyond the range. */
inline double clampExcess(double& x, double start, double end)
{
    // The excess keeps its sign: with the range 0 to 0.1, x = 0.12 becomes 0.1 and 0.02 is
    // returned, while x = -0.03 becomes 0 and returns -0.03.
    if (x < start) {
        const double e = x - start;
        x = start;
        return e;
    }
    if (x > end) {
        const double e = x - end;
        x = end;
        return e;
    }
    return 0.0;
}

// Continues the listed components along the edge slope d; the others hold their edge value. The
// test k < n keeps a map with fewer components from being written past its end.
inline void extrapolate(int n, double e, double* val, const double* d)
{
    if (e == 0.0)
        return;
    for (int k : Extrap)
        if (k < n)
            val[k] += d[k] * e;
}

} // namespace

int SuspMBS_EvalMap1D(const SplineMap* map, double x, double* val, double* dx)
{
    const int n = map->vectorSize;
    // An empty map yields zeros and the same return value 0 as an evaluated one, so callers can't
    // tell them apart by the result.
    if (n < 1 || map->cells.empty() || !map->intervalFn) {
        for (int k = 0; k < n; k++)
            val[k] = dx[k] = 0.0;
        return 0;
    }
    const double e = clampExcess(x, map->xStart, map->xEnd);
    double u;
    const int i = map->intervalFn(map->xStart, map->invStep, map->intervalCount,
                                  map->xValues.data(), x, &u);
    const tSplineCell<float>* c = map->cells.data() + static_cast<size_t>(i) * n;
    // The polynomial is differentiated by u, so the slope needs the factor du/dx. Without a
    // positive invStep the factor is 1, which takes u to be in units of x.
    const double s = map->invStep > 0 ? map->invStep : 1.0;
    for (int k = 0; k < n; k++) {
        const double c0 = c[k].d, c1 = c[k].c, c2 = c[k].b, c3 = c[k].a;
        val[k] = ((c0 * u + c1) * u + c2) * u + c3;
        dx[k] = ((3.0 * c0 * u + 2.0 * c1) * u + c2) * s;
    }
    // Must follow the loop, since it adds to the value and uses the slope found at the clamped x.
    extrapolate(n, e, val, dx);
    return 0;
}

int SuspMBS_EvalMap2D(const SplineMap2D* map, double x1, double x2, double* val, double* dx1,
                      double* dx2)
{
    const int n = map->vectorSize;
    if (n < 1 || map->cells.empty() || !map->x1IntervalFn || !map->x2IntervalFn) {
        for (int k = 0; k < n; k++)
            val[k] = dx1[k] = dx2[k] = 0.0;
        return 0;
    }
    const double e1 = clampExcess(x1, map->x1Start, map->x1End);
    // The excess in x2 is dropped on purpose of the call: beyond its range the map stays at the x2
    // edge, and only x1 is extrapolated.
    clampExcess(x2, map->x2Start, map->x2End);
    double u, w;
    const int i2 = map->x2IntervalFn(map->x2Start, map->x2InvStep, map->x2IntervalCount,
                                     map->x2Values.data(), x2, &w);
    const int i1 = map->x1IntervalFn(map->x1Start, map->x1InvStep, map->x1IntervalCount,
                                     map->x1Values.data(), x1, &u);
    // x1 runs fastest: with 5 intervals in x1, i2 = 2 and i1 = 3 give cell 13, whose n components
    // start at 13 * n.
    const size_t cell = static_cast<size_t>(i2) * map->x1IntervalCount + i1;
    const tSplineCell2D<float>* c = map->cells.data() + cell * n;
    const double s1 = map->x1InvStep > 0 ? map->x1InvStep : 1.0;
    const double s2 = map->x2InvStep > 0 ? map->x2InvStep : 1.0;
    for (int k = 0; k < n; k++) {
        double P[4], D[4];
        // Each row is a cubic in u; the four results P are the coefficients of a cubic in w. D
        // holds their u derivatives, so the same w polynomial over D gives dx1.
        for (int r = 0; r < 4; r++) {
            const float* p = c[k].P[r];
            P[r] = ((p[0] * u + p[1]) * u + p[2]) * u + p[3];
            D[r] = (3.0 * p[0] * u + 2.0 * p[1]) * u + p[2];
        }
        val[k] = ((P[0] * w + P[1]) * w + P[2]) * w + P[3];
        dx1[k] = (((D[0] * w + D[1]) * w + D[2]) * w + D[3]) * s1;
        dx2[k] = ((3.0 * P[0] * w + 2.0 * P[1]) * w + P[2]) * s2;
    }
    extrapolate(n, e1, val, dx1);
    return 0;
}

void SuspMBS_SetMapValues10(MData* md, int i1, int i2, const tSuspKnCIF* IF)
{
    for (int k = 0; k < 10; k++)
        MData_SetValue(md, i1, i2, 0, k, IF->Kin[k]);
}

void SuspMBS_SetMapDiff6(MData* md, int i1, int i2, const tSuspKnCIF* IF, const double* ref)
{
    for (int k = 0; k < 6; k++)
        MData_SetValue(md, i1, i2, 0, k, IF->Kin[k] - ref[k]);
}

double SuspMBS_ReadTireDims(tSuspMBS_TireRad* tr, tInfo* inf)
{
    tr->NomRadius = iGetDouble(inf, "NomRadius");
    tr->RimRadius = iGetDoubleDef(inf, "RimRadius", -1.0);
    // -1 marks an absent rim radius, which is then derived: 0.32 - 0.2 * 0.6 = 0.20, leaving l0 =
    // 0.12.
    if (tr->RimRadius == -1.0)
        tr->RimRadius = tr->NomRadius - iGetDouble(inf, "NomWidth") * iGetDouble(inf, "AspectRatio");
    tr->l0 = tr->NomRadius - tr->RimRadius;
    tr->cRad = iGetDouble(inf, "Radial.Stiffness");
    tr->dRad = 20000.0;
    return tr->cRad;
}

int SuspMBS_LinkFrc(tSuspMBS_TireRad* tr, const tSuspMBS_Pnt* pnt)
{
    tr->dz = pnt->t_0[2] - tr->zRef;
    tr->dvz = pnt->v_0[2] - tr->vzRef;
    // l0 - dz is the compression, so the spring part is zero at dz = l0; a point moving up
    // relative to the reference lowers the force.
    tr->Frc = (tr->l0 - tr->dz) * tr->cRad - tr->dvz * tr->dRad;
    return 0;
}

double SuspMBS_CosBlend(double a)
{
    const double c = std::cos(a);
    const double h = 0.5 * c * c;
    // Rises from 0 at -pi/2 through 0.5 at 0 to 1 at pi/2, where both branches meet at 0.5. Beyond
    // that range it turns back.
    return a > 0.0 ? 1.0 - h : h;
}

void SuspMBS_AddScaledBody(tMassBody* dst, const tMassBody* src, double f)
{
    // Scaling works on a copy, so src stays unchanged; the weight is rebuilt from the scaled mass,
    // whatever src held.
    tMassBody b = *src;
    b.mass *= f;
    for (auto& row : b.I)
        for (double& e : row)
            e *= f;
    b.weight = -9.806 * b.mass;
    MassBody_Add(dst, &b);
}

/*
 * Tire characteristics: evaluation of the fitted (kind 1) and grid (kind 2) characteristics with
 * limited inputs and friction scaling, the out-of-range report, characteristics derived from
 * the other direction, and the conversion of fits into grids for model files.
 *
 * The characteristics are shared by every instance of one tyre file; evaluation writes only the
 * caller's range flags and timers (and the fit's own work buffer), and allocates nothing.
 */
#include "tire/library/tireLibInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double RadToDeg = 57.29577951;
constexpr double HalfPi = M_PI / 2.0;

// Limits v to [lo, hi] and stores the signed code of the input in flag: with code 1 and the range
// 0 to 8000, a load of 9000 gives 8000 and flag 1, a load of -5 gives 0 and flag -1. Inside the
// range the flag is not touched, so an earlier input's code survives. A NaN fails both comparisons
// and is passed on.
double limit(double v, double lo, double hi, int code, int* flag)
{
    if (v < lo) {
        *flag = -code;
        return lo;
    }
    if (v > hi) {
        *flag = code;
        return hi;
    }
    return v;
}

// Has no null check, unlike evalGrid: callers must have tested hasFit for k.
double evalFit(const tTireChars* c, int k, const double* in)
{
    return SmoothSplineEval(in, c->Fit[k]);
}

double evalGrid(const tTireChars* c, int k, const double* in)
{
    return c->Grid[k] != nullptr ? GridSplineEval(in, c->Grid[k]) : 0.0;
}

// Reads the lateral fit at a slip angle of twice the slip, so kappa 0.1 is looked up at 0.2 rad,
// and scales the result by the ratio of the friction values. The minus is needed because a
// positive slip angle gives a negative lateral force, while positive slip drives forward. The
// limited lateral inputs are left in the caller's in.
double fxFromFy(const tTireChars* c, int* flags, double fz, double kappa, double* in)
{
    TireCharClampGrid(TIRE_FY, c, flags, fz, std::clamp(2.0 * kappa, -HalfPi, HalfPi), 0.0, in);
    return -(c->Params->MuFxAccel / c->Params->MuFy) * evalFit(c, TIRE_FY, in);
}

// The reverse of fxFromFy: an angle of 0.2 rad is looked up at slip -0.1, at most -1. Only the
// magnitude is taken from the fit; the sign is set against that of alpha, which makes the derived
// curve symmetric.
double fyFromFx(const tTireChars* c, int* flags, double fz, double alpha)
{
    double in[3];
    TireCharClampGrid(TIRE_FX, c, flags, fz, -std::min(std::fabs(alpha) / 2.0, 1.0), 0.0, in);
    const double f = (c->Params->MuFy / c->Params->MuFxAccel) * std::fabs(evalFit(c, TIRE_FX, in));
    return alpha >= 0.0 ? -f : f;
}

// A fit counts only while Present is positive as well, so a characteristic can be switched off
// without freeing its fit.
bool hasFit(const tTireChars* c, int k)
{
    return c->Fit[k] != nullptr && c->Present[k] > 0;
}

} // namespace

// Serves fits and grids alike. The ranges lie three to a characteristic, so index 1 uses entries 3
// to 5. The flag is cleared first and thus describes this call alone; when several inputs are out
// of range the last one wins, so load and slip both too high leave 2.
void TireCharClampGrid(int idx, const tTireChars* c, int* flags, double fz, double slip,
                       double third, double* in)
{
    const double* lo = &c->RangeMin[3 * idx];
    const double* hi = &c->RangeMax[3 * idx];
    int* flag = &flags[idx];
    *flag = 0;
    in[0] = limit(fz, lo[0], hi[0], 1, flag);
    in[1] = limit(slip, lo[1], hi[1], 2, flag);
    // With two inputs the third is set to 0 and can raise no flag, whatever the caller passes.
    in[2] = c->Dim[idx] == 3 ? limit(third, lo[2], hi[2], 3, flag) : 0.0;
}

void TireCharRangeReport(int group, const tTireChars* c, int tyreNo, const int* flags,
                         double* timers, const double* in, const char* groupName)
{
    const int flag = flags[group];
    if (flag == 0 || timers[group] <= 10.0)
        return;
    timers[group] = 0.0;
    const int code = std::abs(flag);
    if (code == 3 && c->Dim[group == 0 ? TIRE_FX : TIRE_FY] == 2)
        return;

    // The layout of the input list depends on this exact text, while the name of the slip input
    // depends on group; a caller that rewords the group name gets the lateral layout.
    const bool longitudinal = std::strcmp(groupName, "longitudinal force") == 0;
    const char* bound = flag > 0 ? "maximal" : "minimal";
    const char* input = code == 1   ? "wheel load"
                        : code == 2 ? (group == 0 ? "longitudinal slip" : "side slip angle")
                        : c->iaddparam > 0 ? "additional parameter"
                                           : "inclination angle";
    tireReport(TIRE_MSG_MESSAGE, "Out of range of tyre %d in characteristics of %s:", tyreNo,
               groupName);
    tireReport(TIRE_MSG_LINE, "-> %s value of %s exceeded.", bound, input);
    tireReport(TIRE_MSG_LINE, "Input:");
    // Without an additional parameter the third input is an angle in radians and is printed in
    // degrees; otherwise it is printed unconverted.
    if (c->iaddparam <= 0) {
        if (longitudinal) {
            tireReport(TIRE_MSG_LINE, "  wheel load        = %9.2f N", in[0]);
            tireReport(TIRE_MSG_LINE, "  longitudinal slip = %9.2f %%", in[1] * 100.0);
            tireReport(TIRE_MSG_LINE, "  inclination angle = %9.2f deg", in[2] * RadToDeg);
        } else {
            tireReport(TIRE_MSG_LINE, "   wheel load        = %9.2f N", in[0]);
            tireReport(TIRE_MSG_LINE, "   side slip angle   = %9.2f deg", in[1] * RadToDeg);
            tireReport(TIRE_MSG_LINE, "   inclination angle = %9.2f deg", in[2] * RadToDeg);
        }
    } else if (longitudinal) {
        tireReport(TIRE_MSG_LINE, "   wheel load           = %9.2f N", in[0]);
        tireReport(TIRE_MSG_LINE, "   longitudinal slip    = %9.2f %%", in[1] * 100.0);
        tireReport(TIRE_MSG_LINE, "   additional parameter = %9.2f -", in[2]);
    } else {
        tireReport(TIRE_MSG_LINE, "   wheel load           = %9.2f N", in[0]);
        tireReport(TIRE_MSG_LINE, "   side slip angle      = %9.2f deg", in[1] * RadToDeg);
        tireReport(TIRE_MSG_LINE, "   additional parameter = %9.2f -", in[2]);
    }
}

void TireCharEvalGrid(const tTireChars* c, int tyreNo, int update, double dt, int* flags,
                      double* timers, double kappa, double alpha, double third, double fz,
                      double* fx, double* fy, double* mz, double* mx)
{
    double in[3];
    TireCharClampGrid(TIRE_FX, c, flags, fz, kappa, third, in);
    *fx = evalGrid(c, TIRE_FX, in);
    // Calls without update still set the range flags, but neither report nor advance the timer.
    if (update) {
        TireCharRangeReport(0, c, tyreNo, flags, timers, in, "longitudinal force");
        timers[0] += dt;
    }

    TireCharClampGrid(TIRE_FY, c, flags, fz, alpha, third, in);
    *fy = evalGrid(c, TIRE_FY, in);
    const double inFy[3] = {in[0], in[1], in[2]};
    double inM[3];
    const double* at = inFy;
    // The torque normally uses the limited inputs of the lateral force. Only with this setting is
    // it limited by its own ranges, in a separate array, so that inFy stays as it was for the
    // camber torque and the report.
    if (GetMeasKind == 3) {
        TireCharClampGrid(TIRE_MZ, c, flags, fz, alpha, third, inM);
        at = inM;
    }
    *mz = evalGrid(c, TIRE_MZ, at);
    at = inFy;
    if (c->Grid[TIRE_MX] != nullptr && GetMeasKind == 4) {
        TireCharClampGrid(TIRE_MX, c, flags, fz, alpha, third, inM);
        at = inM;
    }
    *mx = evalGrid(c, TIRE_MX, at);
    if (update) {
        TireCharRangeReport(1, c, tyreNo, flags, timers, inFy, "lateral force and aligning torque");
        timers[1] += dt;
    }
}

// Uses whichever fits exist: a missing longitudinal or lateral fit is replaced by one derived from
// the other direction, and both forces are 0 when neither is there. The torques are not derived;
// without a fit they are 0.
void TireCharEvalFit(const tTireChars* c, int tyreNo, int update, double dt, int* flags,
                     double* timers, double kappa, double alpha, double third, double fz,
                     double* fx, double* fy, double* mz, double* mx)
{
    double in[3] = {fz, kappa, 0.0};
    if (hasFit(c, TIRE_FX)) {
        TireCharClampGrid(TIRE_FX, c, flags, fz, kappa, third, in);
        *fx = evalFit(c, TIRE_FX, in);
    } else if (hasFit(c, TIRE_FY)) {
        *fx = fxFromFy(c, flags, fz, kappa, in);
    } else {
        *fx = 0.0;
    }
    if (update) {
        TireCharRangeReport(0, c, tyreNo, flags, timers, in, "longitudinal force");
        timers[0] += dt;
    }

    // The array still holds the longitudinal inputs. It is refilled because fyFromFx limits into
    // an array of its own, and the report below would otherwise print the slip as an angle.
    in[0] = fz;
    in[1] = alpha;
    in[2] = 0.0;
    if (hasFit(c, TIRE_FY)) {
        TireCharClampGrid(TIRE_FY, c, flags, fz, alpha, third, in);
        *fy = evalFit(c, TIRE_FY, in);
    } else if (hasFit(c, TIRE_FX)) {
        *fy = fyFromFx(c, flags, fz, alpha);
    } else {
        *fy = 0.0;
    }
    double inM[3];
    *mz = 0.0;
    if (hasFit(c, TIRE_MZ)) {
        TireCharClampGrid(TIRE_MZ, c, flags, fz, alpha, third, inM);
        *mz = evalFit(c, TIRE_MZ, inM);
    }
    *mx = 0.0;
    if (hasFit(c, TIRE_MX)) {
        TireCharClampGrid(TIRE_MX, c, flags, fz, alpha, third, inM);
        *mx = evalFit(c, TIRE_MX, inM);
    }
    if (update) {
        TireCharRangeReport(1, c, tyreNo, flags, timers, in,
                            "lateral force and aligning/camber torque");
        timers[1] += dt;
    }
}

// Scales the measured curves to the present friction: the slips are divided by lambda and the
// results multiplied by it, which keeps the slope at zero slip and moves the peak. With Mu 0.5 and
// MuMeas 1.0, a slip of 0.05 is looked up at 0.1 and the force is halved. Frc_A[2] is the load
// going in and must be set before; Trq_A[1] is left to the caller.
void TireCharEval(tTireInst* ti)
{
    tTireCtx* ctx = ti->Ctx;
    const tTireChars* c = ctx->Chars;
    const double lambda = ti->Mu / c->Params->MuMeas;
    ctx->FricScale = lambda;
    // Avoids a division by zero on a frictionless road: the large factor drives any slip to the
    // end of its range, and lambda then makes the results 0.
    const double b = lambda == 0.0 ? 1e8 : 1.0 / lambda;
    double fx, fy, mz, mx;
    const auto eval = c->Kind == 2 ? TireCharEvalGrid : TireCharEvalFit;
    eval(c, ti->TyreNo, ti->Update, ti->dt, ctx->RangeFlag, ctx->RangeTimer, ti->LongSlip * b,
         ti->SlipAngle * b, *ti->ThirdInput, ti->Frc_A[2], &fx, &fy, &mz, &mx);
    ti->Frc_A[0] = fx * lambda;
    ti->Frc_A[1] = fy * lambda;
    ti->Trq_A[0] = mx * lambda;
    ti->Trq_A[2] = mz * lambda;
}

namespace {

/* A grid of d axes with the given counts spanning [lo, hi] per axis; null on failure. */
tGridSpline* gridOver(int d, const int* n, const double* lo, const double* hi)
{
    tGridSpline* g = GridSplineNew(d, n);
    if (g == nullptr)
        return nullptr;
    // Spaces the knots evenly with both ends included: 5 knots over -1 to 1 lie at -1, -0.5, 0,
    // 0.5 and 1. An axis with one knot sits at the lower bound, which avoids dividing by zero.
    for (int k = 0; k < d; k++)
        for (int j = 0; j < n[k]; j++)
            g->Axis[k][j] = n[k] > 1 ? lo[k] + j * (hi[k] - lo[k]) / (n[k] - 1) : lo[k];
    return g;
}

/* Copy of the axes of src with the slip axis scaled and limited. */
tGridSpline* gridLike(const tGridSpline* src, double slipScale, double slipLimit)
{
    tGridSpline* g = GridSplineNew(src->d, src->Size);
    if (g == nullptr)
        return nullptr;
    for (int k = 0; k < src->d; k++)
        for (int j = 0; j < src->Size[k]; j++) {
            const double v = src->Axis[k][j];
            g->Axis[k][j] = k == 1 ? std::clamp(v * slipScale, -slipLimit, slipLimit) : v;
        }
    return g;
}

// Turns the flat point number into one index per axis. With sizes 3 and 4 and strides 4 and 1,
// point 6 has index 1 on the first axis and 2 on the second. A missing third axis reads as 0.
void gridPoint(const tGridSpline* g, int p, double* x)
{
    x[2] = 0.0;
    for (int k = 0; k < g->d; k++)
        x[k] = g->Axis[k][(p / g->Stride[k]) % g->Size[k]];
}

} // namespace

// Replaces all grids by samples of the fits, so the fits must still be there. The array n needs a
// count for each axis of the largest fit. On -1 the grids made so far stay in c and are released
// by TireCharFree.
int TireCharToGrid(tTireChars* c, const int* n)
{
    for (int k = 0; k < 4; k++) {
        GridSplineFree(c->Grid[k]);
        c->Grid[k] = nullptr;
        if (hasFit(c, k))
            c->Grid[k] = gridOver(c->Fit[k]->n, n, c->Fit[k]->Min, c->Fit[k]->Max);
    }
    if (c->Grid[TIRE_FX] == nullptr && c->Grid[TIRE_FY] != nullptr)
        c->Grid[TIRE_FX] = gridLike(c->Grid[TIRE_FY], 0.5, 1.0);
    if (c->Grid[TIRE_FY] == nullptr && c->Grid[TIRE_FX] != nullptr)
        c->Grid[TIRE_FY] = gridLike(c->Grid[TIRE_FX], 2.0, HalfPi);
    // Has to follow the two steps above, since it copies the lateral axes, which may only just
    // have been derived. The factor 1 and the huge limit leave the slip axis unchanged.
    if (c->Grid[TIRE_MZ] == nullptr && c->Grid[TIRE_FY] != nullptr)
        c->Grid[TIRE_MZ] = gridLike(c->Grid[TIRE_FY], 1.0, 1e300);
    if (c->Grid[TIRE_FX] == nullptr || c->Grid[TIRE_FY] == nullptr || c->Grid[TIRE_MZ] == nullptr)
        return -1;

    int flags[4] = {0, 0, 0, 0};
    double x[3], in[3];
    tGridSpline* gx = c->Grid[TIRE_FX];
    for (int p = 0; p < gx->nPoints; p++) {
        gridPoint(gx, p, x);
        double v;
        if (hasFit(c, TIRE_FX)) {
            TireCharClampGrid(TIRE_FX, c, flags, x[0], x[1], x[2], in);
            v = evalFit(c, TIRE_FX, in);
        } else {
            /* Less the value at zero slip, so that the derived force vanishes there. */
            v = fxFromFy(c, flags, x[0], x[1], in) - fxFromFy(c, flags, x[0], 0.0, in);
        }
        gx->Coef[p][0] = static_cast<float>(v);
    }

    const tGridSpline* gy = c->Grid[TIRE_FY];
    for (int p = 0; p < gy->nPoints; p++) {
        gridPoint(gy, p, x);
        double v;
        if (hasFit(c, TIRE_FY)) {
            TireCharClampGrid(TIRE_FY, c, flags, x[0], x[1], x[2], in);
            v = evalFit(c, TIRE_FY, in);
        } else {
            v = fyFromFx(c, flags, x[0], x[1]);
        }
        gy->Coef[p][0] = static_cast<float>(v);
    }
    /* The torque grids share the lateral axes whenever their fits share its axis count. */
    for (int k = TIRE_MZ; k <= TIRE_MX; k++) {
        tGridSpline* g = c->Grid[k];
        if (g == nullptr || !hasFit(c, k))
            continue;
        for (int p = 0; p < g->nPoints; p++) {
            gridPoint(g, p, x);
            TireCharClampGrid(k, c, flags, x[0], x[1], x[2], in);
            g->Coef[p][0] = static_cast<float>(evalFit(c, k, in));
        }
    }
    // Comes last because the splines are generated from the values stored in Coef[p][0] by the
    // loops above.
    for (int k = 0; k < 4; k++)
        if (c->Grid[k] != nullptr)
            GridSplineGenerate(c->Grid[k]);
    return 0;
}

// Clears the pointers too, so hasFit is false afterwards and TireCharFree can call this again. A
// model that still evaluates its fits would then return zero forces. The measurement lists are
// released even when c is null.
void TireCharFreeFits(tTireChars* c)
{
    if (c != nullptr)
        for (int k = 0; k < 4; k++) {
            SmoothSplineFree(c->Fit[k]);
            c->Fit[k] = nullptr;
        }
    tireMeasListsFree();
}

// Releases everything c owns, including Params, and c itself last, since the steps before read it.
// Instances share the object, so none may evaluate it after this.
void TireCharFree(tTireChars* c)
{
    if (c == nullptr)
        return;
    for (int k = 0; k < 4; k++) {
        GridSplineFree(c->Grid[k]);
        c->Grid[k] = nullptr;
    }
    TireCharFreeFits(c);
    TireParamsFree(c->Params);
    std::free(c);
}

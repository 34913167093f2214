/*
 * Fitting one measured characteristic with the smoothing spline: interpolation first, then
 * approximations with growing smoothing when the interpolation fails or misses its points, or
 * one approximation with the tyre file's own smoothing factor (rho_input). The check after the
 * interpolation is the only one that decides; the later ones report.
 *
 * The last approximation failing ends the whole process (TireFatalEnd): no characteristic
 * could be built from the measurement, and the caller has no fallback for it.
 *
 * Threads: runs in the test-run start thread; reads rho_input, which only the parameter reader
 * writes there.
 */
#include "tire/library/tireLibInt.h"

#include <cmath>
#include <vector>

namespace {

constexpr int MaxInputs = 10;

const char* const Heading[4] = {"# Longitudinal force:", "# Lateral force:", "# Aligning torque:",
                                "# Camber torque:"};
const char* const InputName[3] = {"wheel load", "slip", "third variable"};

} // namespace

double TireFitCheck(const double* coords, const double* values, tSmoothSpline* s)
{
    tireReport(TIRE_MSG_LINE, "Checking of the fitting ...");
    double maxDiff = -1.0;
    if (s != nullptr && s->N >= 1) {
        const int n = s->n < MaxInputs ? s->n : MaxInputs;
        bool listed = false;
        double x[MaxInputs];
        for (int i = 0; i < s->N; i++) {
            for (int j = 0; j < n; j++)
                x[j] = coords[s->Offset[j] + i];
            const double calc = SmoothSplineEval(x, s);
            const double d = std::fabs(calc - values[i]);
            if (d > maxDiff)
                maxDiff = d;
            if (!(d > 1.0) || TireErrorHandler == nullptr)
                continue;
            if (!listed) {
                listed = true;
                /* The limit is in the characteristic's unit; the heading says N for all. */
                tireReport(TIRE_MSG_TEXT, "Difference > 1 N\n");
                tireReport(TIRE_MSG_TEXT, "  i |");
                for (int j = 0; j < n; j++)
                    tireReport(TIRE_MSG_TEXT, "     X_%1d    ", j);
                tireReport(TIRE_MSG_TEXT, "  meas. point ");
                tireReport(TIRE_MSG_TEXT, "  calc. point ");
                tireReport(TIRE_MSG_TEXT, "\n");
                tireReport(TIRE_MSG_TEXT, "----+");
                for (int j = 0; j < n + 2; j++)
                    tireReport(TIRE_MSG_TEXT, "-------------");
                tireReport(TIRE_MSG_TEXT, "\n");
            }
            tireReport(TIRE_MSG_TEXT, "%3d  ", i);
            for (int j = 0; j < n; j++)
                tireReport(TIRE_MSG_TEXT, "  %10g", x[j]);
            tireReport(TIRE_MSG_TEXT, "  %10g", values[i]);
            tireReport(TIRE_MSG_TEXT, "  %10g", calc);
            tireReport(TIRE_MSG_TEXT, "  %10g ", d);
            tireReport(TIRE_MSG_TEXT, "\n");
        }
    }
    tireReport(TIRE_MSG_LINE, "Maximal difference between measured and calculated points = %e",
               maxDiff);
    return maxDiff;
}

tSmoothSpline* TireFitChar(int idx, const tTireParams* p, const tMeasForce* m)
{
    if (idx < 1 || idx > 4 || m == nullptr || p == nullptr)
        return nullptr;
    const int value = idx <= 2 ? MEAS_FORCE : idx == 3 ? MEAS_MZ : MEAS_MX;
    const int N = m->count[value];
    if (N < 1)
        return nullptr;
    const double* values = idx <= 2 ? m->force : idx == 3 ? m->Ztorque : m->Xtorque;
    tireReport(TIRE_MSG_LINE, Heading[idx - 1]);

    const int k = idx - 1;
    const double* const inputs[3] = {m->load, m->slip, m->inclangl};
    const int counts[3] = {m->count[MEAS_LOAD], m->count[MEAS_SLIP], m->count[MEAS_INCL]};
    const double scales[3] = {p->LoadScale[k], p->SlipScale[k], p->ThirdScale[k]};
    int use[3], n = 0;
    bool third = false;
    for (int j = 0; j < 3; j++) {
        if (counts[j] != N)
            continue;
        double lo = inputs[j][0], hi = inputs[j][0];
        for (int i = 1; i < N; i++) {
            lo = std::fmin(lo, inputs[j][i]);
            hi = std::fmax(hi, inputs[j][i]);
        }
        if (!(hi > lo)) {
            /* No range to normalize over. The third input is simply not fitted; load and slip
             * are placed by position when the characteristic is evaluated, so without them
             * the characteristic cannot be fitted at all. */
            tireReport(TIRE_MSG_LINE, "Input %s has the same value %g at every point: %s",
                       InputName[j], lo,
                       j == 2 ? "left out of the fit" : "no fit of this characteristic");
            if (j < 2)
                return nullptr;
            continue;
        }
        use[n++] = j;
        third = third || j == 2;
    }
    if (n == 0)
        return nullptr;
    tSmoothSpline* s = SmoothSplineNew(n, N, third ? 3 : 2);
    if (s == nullptr)
        return nullptr;

    std::vector<double> coords(static_cast<size_t>(n) * N), w(static_cast<size_t>(N), 1.0);
    std::vector<double> y(values, values + N), scale(static_cast<size_t>(n));
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < N; i++)
            coords[static_cast<size_t>(s->Offset[j] + i)] = inputs[use[j]][i];
        scale[static_cast<size_t>(j)] = scales[use[j]];
    }
    auto fit = [&](double rho) { return alpha2(coords.data(), y.data(), rho, w.data(), scale.data(), s); };
    auto check = [&] { return TireFitCheck(coords.data(), y.data(), s); };
    auto giveUp = [&]() -> tSmoothSpline* {
        tireReport(TIRE_MSG_FATAL, "Approximation with rho=1.e-4 failed -> Exit\n");
        coords = {};
        y = {};
        w = {};
        scale = {};
        tireFatalEnd();
        SmoothSplineFree(s);
        return nullptr;
    };

    if (rho_input != 0.0) {
        tireReport(TIRE_MSG_LINE, ".... Approximation of the measurement with rho=%f ...", rho_input);
        if (fit(rho_input) != 0)
            return giveUp();
        check();
    } else {
        tireReport(TIRE_MSG_LINE, "Interpolation of the measurement ...");
        bool done = false;
        if (fit(0.0) == 0) {
            if (check() <= 1e-5) {
                done = true;
            } else {
                tireReport(TIRE_MSG_LINE, ".... Interpolation failed, therefore");
                tireReport(TIRE_MSG_LINE, "      approximation of the measurement (rho=1.e-2) ...");
                if (fit(1e-2) == 0) {
                    check();
                    done = true;
                }
            }
        }
        if (!done) {
            tireReport(TIRE_MSG_LINE, ".... Interpolation failed, therefore");
            tireReport(TIRE_MSG_LINE, "      approximation of the measurement (rho=1.e-6) ...");
            if (fit(1e-6) == 0) {
                check();
                done = true;
            }
        }
        if (!done) {
            tireReport(TIRE_MSG_LINE, ".... Approximation with rho=1.e-6 failed, therefore");
            tireReport(TIRE_MSG_LINE, "      next approximation of the measurement (rho=1.e-4) ...");
            if (fit(1e-4) != 0)
                return giveUp();
            check();
        }
    }
    tireReport(TIRE_MSG_LINE, "Fitting process finished.\n");
    return s;
}

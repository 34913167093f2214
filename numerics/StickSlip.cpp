/*
 * Step function of the stick-slip friction element (see StickSlip.h).
 *
 * While sticking, a spring-damper law on the displacement since the sticking phase began builds
 * the sticking force; it is limited to 1.01 times the sticking limit so that exceeding the limit
 * is seen on the next new step, which switches to slipping. While slipping the force is the
 * sliding force against the velocity's sign; a sign change of the predicted velocity between two
 * new steps sticks again. Repeated calls within one step never change the phase.
 */
#include "numerics/StickSlip.h"

#include <cmath>

namespace {

/* -1, 0 or 1; 0 also for NaN, so an element without friction (muSum 0) gives no force. */
double signOf(double x)
{
    return (double)((x > 0) - (x < 0));
}

} // namespace

double StickSlipFric_Calc(StickSlipFric* fr, int newStep, double t, double x, double v, double a,
                          double N)
{
    if (newStep) {
        if (t > fr->t_last) {
            fr->t_prev = fr->t_last;
            fr->dt = t - fr->t_last;
        }
        fr->v_pred_prev = fr->v_pred;
        fr->F_saved = fr->F_stick;
    }
    fr->t_last = t;
    fr->v_pred = v + a * fr->dt;

    const double fSlide = std::fmax(0.0, fr->muSlip * N);
    const double fMax = std::fmax(0.0, fr->muStick * N);

    if (!fr->Slipping) {
        const double dx = x - fr->x0;
        fr->F_stick = fr->F_saved
                      + fr->Gain * (10 * dx + 10 * fr->v_pred + std::fabs(fr->v_pred) * a
                                    + 10 * a * std::fabs(dx));
        const double fn = fr->F_stick / fr->muSum;
        /* fmin drops a NaN of 0/0 in favour of the limit */
        fr->F = signOf(fn) * std::fmin(std::fabs(fn), 1.01 * fMax);
        if (newStep && std::fabs(fr->F) > fMax)
            fr->Slipping = 1;
    } else {
        fr->F = v >= 0 ? fSlide : -fSlide;
        const bool reversed = (fr->v_pred > 0 && fr->v_pred_prev < 0)
                              || (fr->v_pred < 0 && fr->v_pred_prev > 0);
        if (newStep && reversed) {
            fr->Slipping = 0;
            fr->x0 = x;
            fr->F_saved = fr->F_stick = fr->F * fr->muSum;
        }
    }
    return -fr->F;
}

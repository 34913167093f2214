/*
 * PID controller steps. CalcDt and Calc differ only in whether the integral term is scaled by
 * the step size; both share one step with that choice as a parameter.
 */
#include "numerics/ControlPID.h"

#include <algorithm>
#include <cmath>

int ControlPID_Init(tControlPID* pid, int kind, int n, const double* params)
{
    *pid = tControlPID{};
    // Stored even when refused below: the other functions test the kind and leave a record of an
    // unknown one alone.
    pid->Kind = kind;
    if (kind != ControlPID_Kind_PID || n != 7 || params == nullptr)
        return -1;

    int rv = 0;
    pid->k = std::fabs(params[0]);
    if (params[0] == 0) {
        pid->k = 0.001;   /* keeps the limits OutMin / k usable */
        rv = -1;
    }
    pid->p = params[1];
    pid->i = params[2];
    pid->d = params[3];
    pid->Tol = std::fabs(params[4]) * 0.5;
    pid->OutMin = params[5];
    pid->OutMax = params[6];
    return rv;
}

void ControlPID_SetTarget(tControlPID* pid, double value)
{
    if (pid->Kind != ControlPID_Kind_PID)
        return;
    pid->Target = pid->Target0 = value;
}

// Target, gains and limits stay: a Target shifted by Tol remains shifted until SetTarget or the
// next departure from the band.
void ControlPID_Reset(tControlPID* pid)
{
    if (pid->Kind != ControlPID_Kind_PID)
        return;
    pid->Band = 0;
    pid->Out = 0;
    pid->Integral = 0;
    pid->Error = 0;
    pid->dError = 0;
}

namespace {

double step(tControlPID* pid, double dt, double y, bool integralTimesDt)
{
    if (pid->Kind != ControlPID_Kind_PID)
        return 0;
    if (dt == 0)
        return pid->k * pid->Out;

    double e = pid->Target - y;
    double de = (e - pid->Error) / dt;
    double I = pid->Integral + e;

    bool crossed = (pid->Band == 1 && y > pid->Target0) || (pid->Band == -1 && y < pid->Target0);
    bool bandTest;
    // The crossing is judged against the nominal target, not the shifted one. This step's error is
    // dropped, so it enters neither Integral nor the stored Error.
    if (pid->Tol > 0 && crossed) {
        pid->Band = 0;
        e = 0;
        de = (0 - pid->Error) / dt;
        I = pid->Integral;
        bandTest = true;
    } else {
        bandTest = pid->Band == 0;
    }

    double h;
    if (bandTest) {
        // With Target0 10, Tol 0.5 and y 9, e is 1: Band becomes 1 and Target 9.5. This step still
        // holds the output; the next regulates on 9.5 - y.
        if (e < -pid->Tol) {
            pid->Band = -1;
            pid->Target = pid->Target0 + pid->Tol;
        } else if (e > pid->Tol) {
            pid->Band = 1;
            pid->Target = pid->Target0 - pid->Tol;
        }
        h = pid->Out;
    } else {
        h = pid->p * e + pid->d * de + pid->i * (integralTimesDt ? dt : 1.0) * I;
        // Takes effect only with Tol 0, as a crossing with a wider band was handled above. This
        // step still regulates; the next one holds.
        if ((pid->Band > 0 && y > pid->Target0) || (pid->Band < 0 && y < pid->Target0))
            pid->Band = 0;
    }

    pid->Error = e;
    pid->dError = de;
    pid->Integral = I;

    // Out is kept before the gain, so the limits are divided by it: k 2 and limits -1..4 keep Out
    // within -0.5..2.
    double lo = pid->OutMin / pid->k, hi = pid->OutMax / pid->k;
    if (h < lo)
        pid->Out = lo;
    else if (h > hi)
        pid->Out = hi;
    else
        pid->Out = h;
    return pid->k * pid->Out;
}

int setOut(tControlPID* pid, double y, double u, double iEff)
{
    if (pid->Kind != ControlPID_Kind_PID)
        return -1;
    u = u < pid->OutMin ? pid->OutMin : std::min(u, pid->OutMax);
    if (pid->k != 0)
        u /= pid->k;
    // With Target 10, y 8, p 1, iEff 0.5 and u 5, Integral becomes (5 - 2 * 1.5) / 0.5 = 4, and
    // the next sum is 2 + 0.5 * 6 = 5. An iEff of 0 cannot be solved for, so Integral then stays.
    if (iEff != 0)
        /* The next PID sum is p*e + iEff*(Integral + e) with e = Target - y: solved for u, so the
         * controller continues from u (the opposite sign of e would jump by 2*e*(p + iEff)). */
        pid->Integral = (u - (pid->Target - y) * (pid->p + iEff)) / iEff;
    pid->Out = u;
    pid->Band = pid->Error > pid->Tol ? -1 : pid->Error < -pid->Tol ? 1 : 0;
    return 0;
}

}  // namespace

double ControlPID_CalcDt(tControlPID* pid, double dt, double y)
{
    return step(pid, dt, y, true);
}

double ControlPID_Calc(tControlPID* pid, double dt, double y)
{
    return step(pid, dt, y, false);
}

int ControlPID_SetOutDt(tControlPID* pid, double y, double u, double dt)
{
    // Pairs with CalcDt at the same dt: i 0.5 and dt 0.01 weigh the sum by 0.005, whereas Calc
    // weighs it by 0.5.
    return setOut(pid, y, u, dt > 0 ? pid->i * dt : pid->i);
}

int ControlPID_SetOut(tControlPID* pid, double y, double u)
{
    return setOut(pid, y, u, pid->i);
}

void ControlPID_Print(const tControlPID* pid, FILE* fp)
{
    if (pid->Kind != ControlPID_Kind_PID)
        return;
    std::fprintf(fp, "Ctrl: ControlPID, %p\n", static_cast<const void*>(pid));
    std::fprintf(fp, "  target =\t%g\t+-%g\n", pid->Target, pid->Tol);
    std::fprintf(fp, "  limits =\t%g .. %g\n", pid->OutMin, pid->OutMax);
    std::fprintf(fp, "  k =\t\t%g\n", pid->k);
    std::fprintf(fp, "  pid =\t\t%g\t%g\t%g\n", pid->p, pid->i, pid->d);
    std::fprintf(fp, "  out =\t\t%g\t%g\t%g\n", pid->Out, pid->Error, pid->dError);
}

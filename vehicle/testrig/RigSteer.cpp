/*
 * The rig's steering test family: the steering wheel turns through a range while the body
 * stands at its reference and the wheels stand on free pads. From the front wheels' angles and
 * steering-axis quantities it derives the steering ratio near straight ahead, the steer angle
 * difference at +-25 deg and the kingpin geometry, and appends them to "SPMM_Results.txt".
 */
#include "vehicle/testrig/testrigInt.h"

#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "quantities/OutQuant.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double DegToRad = 0.017453292;
constexpr double Win5 = 0.08726646;                  /* rad, +-5 deg */
constexpr double Win20 = 0.34906584, Win30 = 0.52359876;   /* rad, 20 and 30 deg */

// Context for the motion and family callbacks. The pads belong to SPMM_RunFamily and are entered
// when the body starts.
struct tSteerFamily {
    const tSPMMPads* pads;
    double lo, hi;               /* rad */
    double c;
};

double steeringWheel(void*)
{
    return SPMM.swa;
}

// Sets only the speed; SPMM_SteerStep integrates the angle from it.
void setSteerRate(void*, double r)
{
    VehicleControl.Steering.AngVel = r;
}

void steerStep(void* ctx, int noSample)
{
    SPMM_SteerStep(static_cast<tSteerFamily*>(ctx)->pads, noSample);
}

// Name endings put behind the front wheels' prefixes. They must match the declared quantities;
// "kpgrdx" and "kpgrdy" are components of the vector declared as "kpgrd".
const char* const FrontLogs[] = {"steerangle", "scrubradius", "cas", "trail", "kpangle",
                                 "kpoffset", "kpgrdx", "kpgrdy"};

int steerBody(void* ctx, tSPMMPads* pads)
{
    auto* F = static_cast<tSteerFamily*>(ctx);
    F->pads = pads;
    int rv = OutQuant_EnableLog("swa") | OutQuant_EnableLog("steerratio") |
             OutQuant_EnableLog("fsteerangdiff");
    char name[32];
    for (int i = 0; i < 2; i++)
        for (const char* q : FrontLogs) {
            std::snprintf(name, sizeof name, "%s%s", SPMM_WheelPrefix[i], q);
            rv |= OutQuant_EnableLog(name);
        }
    if (rv != 0)
        return -1;
    // Sets the axle's steer angle for the prepared state, so the first step's ratio is formed from
    // a true difference and not from the cleared value. The zero time step makes the ratio itself
    // zero here.
    SPMM_CalcSteer(0.0);

    tSPMMMotion m{};
    m.lo = F->lo;
    m.hi = F->hi;
    m.c = F->c;
    m.unit = "deg";
    m.scale = SPMM_RadToDeg;
    m.x = steeringWheel;
    m.setRate = setSteerRate;
    m.step = steerStep;
    m.ctx = F;
    if (SPMM_RunMotion(&m) < 0)
        return -1;

    const double D = SPMM_RadToDeg;
    SPMMLogs logs;
    auto fit = [&](int i, const char* q, double lo, double hi) {
        std::snprintf(name, sizeof name, "%s%s", SPMM_WheelPrefix[i], q);
        return SPMM_FitLogs(logs, "swa", name, lo, hi);
    };
    SPMM_Result("\nSteering: %s\n\n", spmm.variantStr);
    // Fits the ratio for steering wheel angles within 5 deg of the reference and reads the line at
    // zero.
    SPMM_Result("Steering ratio at 0 degrees (Front):  %2.2f\n",
                SPMM_FitLogs(logs, "swa", "steerratio", -Win5, Win5).intercept);
    // The fit against the left wheel's angle between 20 and 30 deg is read at 25 deg. The
    // intercept is in radians and needs D, while the slope has no unit and multiplies the 25 deg
    // directly: 0.01 rad and 0.08 give 0.57 + 2.0, about 2.6 deg.
    const tSPMMFit p = SPMM_FitLogs(logs, "lfsteerangle", "fsteerangdiff", Win20, Win30);
    SPMM_Result("Front Steer Angle Difference (+25 deg):  %1.1f deg\n",
                D * p.intercept + 25.0 * p.slope);
    // The other direction uses the right wheel, with the window and the evaluation angle mirrored
    // to -25 deg.
    const tSPMMFit q = SPMM_FitLogs(logs, "rfsteerangle", "fsteerangdiff", -Win30, -Win20);
    SPMM_Result("Front Steer Angle Difference (-25 deg):  %1.1f deg\n",
                D * q.intercept - 25.0 * q.slope);
    for (int i = 0; i < 2; i++)
        SPMM_Result("Kingpin Inclination Angle (%s):  %2.1f deg\n", SPMM_WheelName[i],
                    fit(i, "kpangle", 0.0, 0.0).intercept * D);
    for (int i = 0; i < 2; i++)
        SPMM_Result("Kingpin Castor Angle (%s):       %2.1f deg\n", SPMM_WheelName[i],
                    fit(i, "cas", 0.0, 0.0).intercept * D);
    // The ground points use a fixed window of 5 deg to each side. The middle quarter chosen by 0,
    // 0 would reach 100 deg to each side with the default range.
    for (int i = 0; i < 2; i++) {
        SPMM_Result("Kingpin Ground Intersection X Position (%s):  %4.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "kpgrdx", -Win5, Win5).intercept);
        SPMM_Result("Kingpin Ground Intersection Y Position (%s):  %4.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "kpgrdy", -Win5, Win5).intercept);
    }
    for (int i = 0; i < 2; i++)
        SPMM_Result("Mechanical Trail (%s):  %2.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "trail", 0.0, 0.0).intercept);
    for (int i = 0; i < 2; i++)
        SPMM_Result("Kingpin Offset (%s):    %2.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "kpoffset", 0.0, 0.0).intercept);
    for (int i = 0; i < 2; i++)
        SPMM_Result("Scrub Radius (%s):      %2.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "scrubradius", 0.0, 0.0).intercept);
    return 0;
}

} // namespace

void SPMM_CalcSteer(double dt)
{
    tSPMMAxle* A = SPMM.Axle;
    // Must be read before SPMM_CalcQuants overwrites the axle angle with the new one.
    const double prev = A[0].steerangle;
    SPMM_CalcQuants();
    SPMM.swa = VehicleControl.Steering.Ang - SPMM_staruh.steerAng;
    SPMM.swt = Vehicle.Steer.Trq;
    const tSPMMWheel* W = SPMM.Wheel;
    A[0].steerangdiff = W[0].steerangle - W[1].steerangle;
    A[1].steerangdiff = W[2].steerangle - W[3].steerangle;
    const double L = 0.5 * (std::fabs(A[0].wbaseAbs) + std::fabs(A[1].wbaseAbs));
    // Ideal left wheel angle for the present right wheel angle, with both wheels turning about one
    // centre on the rear axle line. A wheelbase of 2.7 m, a track of 1.5 m and 20 deg on the right
    // give x = 2.154 m and about 24.5 deg.
    const double tau = std::tan(W[1].steerangle);
    const double x = L - std::fabs(A[0].trackAbs) * tau;
    SPMM.steeracker = x != 0.0 ? std::atan2(tau * L, x) : 0.0;
    const double d = A[0].steerangle - prev;
    // Steering wheel change over mean front wheel change in this cycle: 0.000279 rad over
    // 0.0000175 rad is a ratio of about 16. Below 1e-7 rad the quotient would be mostly rounding,
    // so the ratio is set to zero, as it is when negative.
    if (std::fabs(d) > 1e-7) {
        SPMM.steerratio = dt * VehicleControl.Steering.AngVel / d;
        if (SPMM.steerratio < 0.0)
            SPMM.steerratio = 0.0;
    } else {
        SPMM.steerratio = 0.0;
    }
}

void SPMM_SteerStep(const tSPMMPads* pads, int noSample)
{
    // The angle moves before the step so that the steering calculation already sees it;
    // SPMM_CalcSteer afterwards uses the same time step, which keeps wheel angle and ratio
    // consistent.
    VehicleControl.Steering.Ang += SPMM_Dt * VehicleControl.Steering.AngVel;
    SPMM_Step(pads);
    SPMM_CalcSteer(SPMM_Dt);
    if (!noSample)
        SPMM_Sample(std::fabs(VehicleControl.Steering.Ang) > 1e-4);
}

// Returns 0 without running when the family's Active key is zero. The range is read in degrees and
// the rate in rad/s.
int SPMM_TestSteer(tInfo* inf, tInfo* cfg)
{
    char prefix[SPMM_PREFIX_SIZE];
    if (!SPMM_FamilyPrefix(inf, "Steer.", prefix))
        return 0;
    tSteerFamily F{};
    double lo = -400.0, hi = 400.0;
    SPMM_ReadRange(inf, prefix, "range", &lo, &hi);
    F.lo = lo * DegToRad;
    F.hi = hi * DegToRad;
    char k[SPMM_KEY_SIZE];
    std::snprintf(k, sizeof k, "%srotv", prefix);
    const double rotv = iGetDoubleDef(inf, k, 0.279252672);
    F.c = SPMM_ReadFraction(inf, prefix, "Init.RelMin");

    tSPMMFamily f{};
    f.test = SPMM_TEST_STEER;
    f.key = "Steer.";
    f.nDefault = 1;
    f.arb = f.pas = f.b = 1;
    f.fileFmt = "SPMM_Steer_%02d";
    // Full path over rate: 2 * 800 deg at the default rate takes 100 s.
    f.duration = 2.0 * (F.hi - F.lo) / rotv;
    f.ctx = &F;
    f.body = steerBody;
    return SPMM_RunFamily(cfg, prefix, &f);
}

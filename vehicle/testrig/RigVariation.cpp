/*
 * The frame all six test families of the rig share: the loop over a family's variations
 * (defaults or the configurator's keys), the preparation of each variation from SPMM_init, its
 * result file with the info lines, the motion phases with a linear or a sine profile, and the
 * straight-line fits of the derived results.
 *
 * A variation: SPMM_PrepareVariation (car back to SPMM_init, rack to zero, SPMM_staruh taken),
 * output set-up and result file, the family's body (logs, motion, derived lines in
 * "SPMM_Results.txt"), output clean-up. Every failure inside a variation cleans the output up
 * before the family returns -1. Test-run start thread only (TestRig.h).
 */
#include "vehicle/testrig/testrigInt.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numbers>

const char* const SPMM_WheelName[SPMM_NWHEELS] = {"FL", "FR", "RL", "RR"};
// Same order and texts as the prefixes used to declare the quantities. The tests build log names
// from these, so a difference would leave the logs unfound.
const char* const SPMM_WheelPrefix[SPMM_NWHEELS] = {"lf", "rf", "lr", "rr"};

namespace {

// Used twice: a configured cycle duration above it is cut down to it, while a duration still above
// it when the variation is about to run is refused.
constexpr double DurationMax = 10000.0;   /* s */
// A sine only just touches its end values, and with finite steps the coordinate might stay short
// of them. Slightly smaller limits let the phase end: 0.1 is compared as 0.09999.
constexpr double SineShrink = 0.9999;     /* sine limits for the comparisons only */
constexpr double PrePosRate = 25.0;       /* the approach runs at this multiple of the rate */
constexpr double PhaseRigTimeMin = 600.0; /* s, least rig time a phase may take */
/* Variations of one family from the configurator ("<family>.N"): each runs minutes of rig time
 * into a file numbered with two digits; 2e9 never ended, even with nothing but its keys read. */
constexpr int VariationsMax = 100;

const char* const TestNames[] = {"Vertical",           "Roll",
                                 "Steering",           "Lateral Compliance",
                                 "Aligning Torque Compliance", "Longitudinal Compliance"};
const char* const SubtypeNames[SPMM_SUB_N] = {"",
                                              "Standard",
                                              "Friction",
                                              "In Phase",
                                              "Anti-Phase",
                                              "Without Trail In Phase",
                                              "Without Trail Anti-Phase",
                                              "With Trail In Phase",
                                              "With Trail Anti-Phase",
                                              "Braking",
                                              "Traction"};
/* by the switches FL FR RL RR as a four-bit number, FL the highest */
const char* const CarrierTexts[16] = {"",       "RR",     "RL",      "Rear",    "FR",      "RHS",
                                      "RL, FR", "RHS, RL", "FL",     "FL, RR",  "LHS",     "LHS, RR",
                                      "Front",  "RHS, FL", "LHS, FR", "All"};

const char* yesNo(bool b)
{
    return b ? "yes" : "no";
}

// Returns buf so that the call can stand inside a read call. The text lasts until the buffer is
// used for the next key.
const char* keyOf(const char* prefix, const char* suffix, char* buf, size_t n)
{
    std::snprintf(buf, n, "%s%s", prefix, suffix);
    return buf;
}

/* Rack coordinate q2 of the front left corner. */
double rackCoord(void)
{
    return car.Corner[0]->q[6];
}

// Zero counts as positive, so the result is usable as a factor without dropping the correction.
double sign(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

/* The settling steps of the preparation; outside the vertical family the steering wheel
 * turns the rack back to zero. */
void settle(const tSPMMPads* pads)
{
    const bool steer = SPMM.Var.test != SPMM_TEST_VERTICAL;
    const double s = sign(spmm.steerRatio);
    // The vertical family uses all waiting cycles. The others may stop early once the rack is
    // within its limit.
    for (int n = 0; n < spmm.nCycWait; n++) {
        SPMM_Step(pads);
        if (!steer)
            continue;
        // Moves the steering wheel a little against the remaining rack travel; the sign of the
        // steering ratio decides which way reduces it.
        VehicleControl.Steering.Ang -= s * rackCoord() * spmm.fac_Rack2Zero;
        // At least a tenth of the cycles runs before the early exit, so a rack that starts near
        // zero does not end the settling at once. With 5000 cycles the first possible exit is
        // after cycle 501.
        if (n + 1 > spmm.nCycWait / 10 && std::fabs(rackCoord()) < spmm.qRackLim)
            break;
    }
}

// Puts back the coordinates the rig integrates itself and stops their rates. The rack is not
// restored here; settle brings it to zero by turning the steering wheel.
void restoreFromInit(void)
{
    const tSPMMState& s = SPMM_init;
    tBodyFrame& F = car.Fr1;
    F.t_0[2] = s.heave;
    F.r_zyx[0] = s.roll;
    F.r_zyx[1] = s.pitch;
    F.v_0[2] = F.rv_zyx[0] = F.rv_zyx[1] = 0.0;
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        double* q = car.Corner[i]->q;
        q[0] = s.Wheel[i].q0;
        // The integration reads q[1] as speed and q[2] as acceleration, so both are cleared to
        // start the carrier at rest.
        q[1] = q[2] = 0.0;
    }
    VehicleControl.Steering.Ang = s.steerAng;
    VehicleControl.Steering.AngVel = 0.0;
    if (spmm.engine) {
        tMount& m = car.Mount[MOUNT_ENG];
        for (int k = 0; k < 3; k++)
            m.t[k] = s.engT[k];
        m.rx = s.engRx;
        m.ry = s.engRy;
    }
}

/* The state text of a motion phase ("State at +20mm"), logged with the state when verbose. */
void stateText(const char* head, double value, const char* unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%g%s", head, value, unit);
    if (spmm.verbose)
        SPMM_PrintState(text, SPMM.time);
}

// Returns -1 so that a motion phase can log and leave in one statement.
int phaseFailed(const char* what)
{
    LogErrF(EC_Init, "SPMM %s test: the motion does not reach %s", SPMM_TestName(SPMM.Var.test),
            what);
    return -1;
}

} // namespace

const char* SPMM_TestName(int test)
{
    return test >= 0 && test < 6 ? TestNames[test] : "";
}

void SPMM_SubtypeName(void)
{
    const int s = SPMM.Var.subtype;
    std::snprintf(spmm.subtypeName, sizeof spmm.subtypeName, "%s",
                  s >= 0 && s < SPMM_SUB_N ? SubtypeNames[s] : "");
}

// Reads the four switches as one number with FL as the highest bit. 1 1 0 0 is 12, "Front"; 1 0 1
// 0 is 10, "LHS". A nonzero switch counts as one, and the other tests get an empty text.
void SPMM_WheelCarrierStr(void)
{
    spmm.wheelCarrierStr[0] = '\0';
    if (SPMM.Var.test != SPMM_TEST_LONGCOMP)
        return;
    int bits = 0;
    for (int i = 0; i < SPMM_NWHEELS; i++)
        bits = 2 * bits + (SPMM.Var.wheelCarrier[i] != 0 ? 1 : 0);
    std::snprintf(spmm.wheelCarrierStr, sizeof spmm.wheelCarrierStr, "%s", CarrierTexts[bits]);
}

// Needs wheelCarrierStr of the same variation, so SPMM_WheelCarrierStr must run first. ARB, PAS
// and B on give "ARB PAS B"; a longitudinal test with only the front carriers adds " (Front)".
void SPMM_VariantStr(void)
{
    const tSPMMVar& v = SPMM.Var;
    char* out = spmm.variantStr;
    const size_t cap = sizeof spmm.variantStr;
    int n = 0;
    const struct {
        int on;
        const char* name;
    } sw[] = {{v.arb, "ARB"}, {v.pas, "PAS"}, {v.srl, "SRL"}, {v.b, "B"}};
    out[0] = '\0';
    for (const auto& s : sw)
        if (s.on)
            n += std::snprintf(out + n, cap - n, "%s%s", n > 0 ? " " : "", s.name);
    if (n == 0)
        n = std::snprintf(out, cap, "None");
    if (v.test == SPMM_TEST_LONGCOMP && std::strcmp(spmm.wheelCarrierStr, "All") != 0)
        std::snprintf(out + n, cap - n, " (%s)", spmm.wheelCarrierStr);
}

// Empty for the default motion, otherwise profile and duration such as " sin20.0". The leading
// space separates it from the variant text in the log.
void SPMM_MotionStr(void)
{
    const tSPMMVar& v = SPMM.Var;
    if (v.defaultMotion)
        spmm.motionStr[0] = '\0';
    else
        std::snprintf(spmm.motionStr, sizeof spmm.motionStr, " %s%.1f",
                      v.profile == SPMM_PROFILE_SIN ? "sin" : "lin", v.duration);
}

// lo and hi carry the defaults in and the result out. They change only if the key holds exactly
// one row of two values.
void SPMM_ReadRange(tInfo* inf, const char* prefix, const char* key, double* lo, double* hi)
{
    char k[SPMM_KEY_SIZE];
    keyOf(prefix, key, k, sizeof k);
    double buf[2] = {*lo, *hi};
    int rows = 0;
    if (iGetTableBufOpt(inf, k, buf, 2, 2, &rows) == 0 && rows == 1) {
        *lo = buf[0];
        *hi = buf[1];
    }
}

double SPMM_ReadFraction(tInfo* inf, const char* prefix, const char* key)
{
    char k[SPMM_KEY_SIZE];
    keyOf(prefix, key, k, sizeof k);
    double c = iGetDoubleDef(inf, k, 0.0);
    if (c > 1.0) {
        Log("\n%s%s <= 1.0 required. Value 1.0 is taken\n", prefix, key);
        c = 1.0;
    } else if (c < 0.0) {
        Log("\n%s%s >= 0.0 required. Value 0.0 is taken\n", prefix, key);
        c = 0.0;
    }
    return c;
}

// The prefix ends with the variation number, so the keys here begin with a dot. T0 is the duration
// that follows from range and rate. A result of 0 can still mean "do not run": the caller has to
// look at v.active afterwards.
int SPMM_ReadVariationConfig(tInfo* cfg, const char* prefix, double T0)
{
    tSPMMVar& v = SPMM.Var;
    char k[SPMM_KEY_SIZE];

    const char* s = iGetStringDef(cfg, keyOf(prefix, ".Config.ARB_PAS_SRL_B", k, sizeof k), "");
    if (s && *s) {
        int a[4];
        if (std::sscanf(s, "%d %d %d %d", &a[0], &a[1], &a[2], &a[3]) != 4) {
            LogErrF(EC_Init, "%s: Error reading key Config.ARB_PAS_SRL_B", prefix);
            return -1;
        }
        v.arb = a[0];
        v.pas = a[1];
        v.srl = a[2];
        v.b = a[3];
    }

    // The standard subtype keeps the linear profile and the duration already set by
    // variationSettings; its motion keys are not read.
    if (v.subtype != SPMM_SUB_STANDARD) {
        const char* p = iGetStringDef(cfg, keyOf(prefix, ".Config.Motion.Profile", k, sizeof k), "Lin");
        p = p ? p : "Lin";
        if (std::strcmp(p, "Lin") == 0) {
            v.profile = SPMM_PROFILE_LIN;
        } else if (std::strcmp(p, "Sin") == 0) {
            v.profile = SPMM_PROFILE_SIN;
        } else {
            Log("\n%s: Unsupported motion profile '%s'. 'Lin' is taken\n", prefix, p);
            v.profile = SPMM_PROFILE_LIN;
        }
        double T = iGetDoubleDef(cfg, keyOf(prefix, ".Config.Motion.CycleDuration", k, sizeof k), T0);
        if (T > DurationMax) {
            Log("\n%s: Cycle duration <= %.1f required. Value %.1f is taken\n", prefix, DurationMax,
                DurationMax);
            // Written as a negation so that a duration that is not a number also falls back to the
            // default.
            T = DurationMax;
        } else if (!(T > 0.0)) {
            Log("\n%s: Invalid motion duration <= 0.0. Default value is taken\n", prefix);
            T = T0;
        }
        v.duration = T;
        // Only a linear profile with exactly the default duration counts as default, since this
        // flag suppresses the motion text.
        v.defaultMotion = T == T0 && v.profile == SPMM_PROFILE_LIN ? 1 : 0;
    }

    if (v.test == SPMM_TEST_STEER && v.srl) {
        Log("\n%s: Steering Rack Lock can't be activated for Steering Test and remains inactive\n",
            prefix);
        // A locked rack would work against the motion this test imposes.
        v.srl = 0;
    }

    if (v.test == SPMM_TEST_LONGCOMP) {
        const char* w = iGetStringDef(cfg, keyOf(prefix, ".Config.WheelCarrier_FL_FR_RL_RR", k, sizeof k),
                                      "1 1 1 1");
        int a[4];
        if (!w || std::sscanf(w, "%d %d %d %d", &a[0], &a[1], &a[2], &a[3]) != 4) {
            LogErrF(EC_Init, "%s: Error reading key Config.WheelCarrier_FL_FR_RL_RR", prefix);
            return -1;
        }
        if (a[0] < 0 || a[1] < 0 || a[2] < 0 || a[3] < 0) {
            LogErrF(EC_Init, "%s: Invalid negative value in key Config.WheelCarrier_FL_FR_RL_RR",
                    prefix);
            return -1;
        }
        for (int i = 0; i < SPMM_NWHEELS; i++)
            v.wheelCarrier[i] = a[i];
        if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) {
            Log("\n %s: All wheelcarriers are deactivated through key "
                "Config.WheelCarrier_FL_FR_RL_RR. Test is deactivated\n",
                prefix);
            // Not an error: the cleared flag makes the family loop skip this variation and go on
            // with the next.
            v.active = 0;
            return 0;
        }
        // Braking needs the brake and traction must not have it, so the subtype overrules the
        // configured switch.
        if (v.subtype == SPMM_SUB_BRAKING && v.b == 0) {
            Log("\n%s: Brake can't be deactivated for Longitudinal Braking Test and remains active\n",
                prefix);
            v.b = 1;
        } else if (v.subtype == SPMM_SUB_TRACTION && v.b) {
            Log("\n%s: Brake can't be activated for Longitudinal Traction Test and remains inactive\n",
                prefix);
            v.b = 0;
        }
    }

    const char* name = iGetStringDef(cfg, keyOf(prefix, ".OptName", k, sizeof k), "");
    name = name ? name : "";
    if (std::strlen(name) > SPMM_OPTNAME_MAX)
        Log("\n%s: Optional name exceeds maximum size of %d characters and is therefore cut off\n",
            prefix, SPMM_OPTNAME_MAX);
    std::snprintf(v.optName, sizeof v.optName, "%s", name);
    return 0;
}

// Expects SPMM.Var and the name strings to be set already. On success the car stands settled,
// SPMM_staruh holds its state and the rack lock and power steering have their configured settings.
// On -1 the caller cleans up the output.
int SPMM_PrepareVariation(tSPMMPads* pads)
{
    std::snprintf(spmm.testName, sizeof spmm.testName, "%s", SPMM_TestName(SPMM.Var.test));
    if (spmm.verbose) {
        if (SPMM.Var.subtype == SPMM_SUB_NONE)
            Log("\nSPMM %s Test: Variation %s%s\n", spmm.testName, spmm.variantStr, spmm.motionStr);
        else
            Log("\nSPMM %s %s Test: Variation %s%s\n", spmm.testName, spmm.subtypeName,
                spmm.variantStr, spmm.motionStr);
    }
    // Clearing SPMM would also wipe the settings, so they are saved and put back. Time, cycle
    // counter and measured values start from zero.
    const tSPMMVar var = SPMM.Var;
    SPMM = tSPMM{};
    SPMM.Var = var;

    restoreFromInit();
    if (spmm.resetSteer)
        Steering_RestoreState();
    spmm.arbOff = var.arb == 0 ? 1 : 0;
    VehicleControl.Brake = var.b == 1 ? 1.0 : 0.0;
    VehicleControl.BrakePark = 0.0;
    SPMM_DefaultPads(pads);
    // During settling the rack has to move freely, so the lock stays off and the assistance in
    // mode 1 whatever the variation asks for.
    Vehicle.PASMode = 1;
    Vehicle.RackLock = 0;

    settle(pads);
    // Settling also ends when its cycles are used up, so the rack is checked again: the reference
    // must not be taken with a rack off centre.
    if (var.test != SPMM_TEST_VERTICAL && std::fabs(rackCoord()) > spmm.qRackLim) {
        LogErrF(EC_Init, "SPMM %s test: Failed to get steering rack to zero position",
                spmm.testName);
        return -1;
    }
    // The reference is taken before lock and assistance are switched, so it describes the settled
    // car.
    SPMM_GetState(&SPMM_staruh);
    Vehicle.RackLock = var.srl;
    Vehicle.PASMode = var.pas ? 2 : 1;
    return 0;
}

// Must follow SPMM_PrepareVariation, because the lines for rack lock, power steering, brake and
// stabilizer report what is set on the car at this moment, not the requested switches. The variant
// text is used as it stands, while the other strings are built again.
void SPMM_WriteInfo(void)
{
    const tSPMMVar& v = SPMM.Var;
    SPMM_SubtypeName();
    SPMM_WheelCarrierStr();
    SPMM_MotionStr();
    ModelCheck_WriteHeader();
    tInfo* vh = SimCore.VehicleInf;
    const char* kf = vh ? iGetStringDef(vh, "SuspF.Kin.0.FName", "") : "";
    const char* kr = vh ? iGetStringDef(vh, "SuspR.Kin.0.FName", "") : "";
    OutQuant_AddInfoLine("Vehicle.SuspF.KnCName = %s", kf ? kf : "");
    OutQuant_AddInfoLine("Vehicle.SuspR.KnCName = %s", kr ? kr : "");
    OutQuant_AddInfoLine("Vehicle.nAxle = %d", Vehicle.nWheels / 2);
    OutQuant_AddInfoLine("SPMM.Subtype = %s", spmm.subtypeName);
    OutQuant_AddInfoLine("SPMM.WheelCarrier = %s", spmm.wheelCarrierStr);
    OutQuant_AddInfoLine("SPMM.VariantStr = %s", spmm.variantStr);
    OutQuant_AddInfoLine("SPMM.MotionStr = %s", spmm.motionStr);
    OutQuant_AddInfoLine("SPMM.OptName = %s", v.optName);
    OutQuant_AddInfoLine("SPMM.MotionProfile = %s", v.profile == SPMM_PROFILE_SIN ? "Sine" : "Linear");
    OutQuant_AddInfoLine("SPMM.MotionDuration = %.1f", v.duration);
    OutQuant_AddInfoLine("SPMM.WheelStrapsOn = %s", yesNo(spmm.wheelStrap != 0));
    OutQuant_AddInfoLine("SPMM.SRLOn = %s", yesNo(Vehicle.RackLock != 0));
    OutQuant_AddInfoLine("SPMM.PASOn = %s", yesNo(Vehicle.PASMode == 2));
    OutQuant_AddInfoLine("SPMM.BOn = %s", yesNo(VehicleControl.Brake == 1.0));
    OutQuant_AddInfoLine("SPMM.ARBOn = %s", yesNo(spmm.arbOff == 0));
}

// Least-squares line through the points with lo <= x <= hi, both ends included. Limits of 0, 0
// mean the middle quarter of the x range. With no usable line the result is -1 and intercept and
// slope are zero.
int SPMM_LinFit(int n, const double* x, const double* y, double lo, double hi, double* intercept,
                double* slope)
{
    *intercept = *slope = 0.0;
    if (lo == 0.0 && hi == 0.0) {
        double xmin = 1e9, xmax = -1e9;
        for (int k = 0; k < n; k++) {
            xmin = std::fmin(xmin, x[k]);
            xmax = std::fmax(xmax, x[k]);
        }
        // An eighth of the range to each side of its middle: x from -5 to 5 gives a window from
        // -1.25 to 1.25.
        const double m = 0.5 * (xmin + xmax), w = (xmax - xmin) / 8.0;
        lo = m - w;
        hi = m + w;
    }
    int N = 0;
    double xm = 0.0, ym = 0.0;
    for (int k = 0; k < n; k++)
        if (lo <= x[k] && x[k] <= hi) {
            N++;
            xm += x[k];
            ym += y[k];
        }
    if (N == 0)
        return -1;
    xm /= N;
    ym /= N;
    // Sums are taken about the means. The points (1, 2) and (3, 6) have means 2 and 4, sxy = 4 and
    // sxx = 2, so the slope is 2 and the intercept 0.
    double sxy = 0.0, sxx = 0.0;
    for (int k = 0; k < n; k++)
        if (lo <= x[k] && x[k] <= hi) {
            sxy += (y[k] - ym) * (x[k] - xm);
            sxx += (x[k] - xm) * (x[k] - xm);
        }
    // A single point, or several with the same x, fixes no slope, and the division would fail.
    if (sxx == 0.0)
        return -1;
    *slope = sxy / sxx;
    *intercept = ym - *slope * xm;
    return 0;
}

// The object owns the logs it has taken, so pointers from get are valid only while it exists.
SPMMLogs::~SPMMLogs()
{
    for (int i = 0; i < n_; i++)
        OutQuant_FreeLog(log_[i]);
}

// Takes a log from the writer once and hands out the kept pointer afterwards; the roll fits ask
// for "troll" again and again. With all places in use the result is null, which SPMM_FitLogs
// treats as a failed fit.
const tOutQuantLog* SPMMLogs::get(const char* name)
{
    for (int i = 0; i < n_; i++)
        if (std::strcmp(name_[i], name) == 0)
            return log_[i];
    if (n_ == MAX)
        return nullptr;
    std::snprintf(name_[n_], sizeof name_[n_], "%s", name);
    log_[n_] = OutQuant_TakeLog(name);
    return log_[n_++];
}

// A missing log or a failed fit leaves zeros and rv = -1. A caller that reads only the intercept
// therefore prints zero. Logs of different length are compared over the shorter one.
tSPMMFit SPMM_FitLogs(SPMMLogs& logs, const char* xName, const char* yName, double lo, double hi)
{
    tSPMMFit f{0.0, 0.0, -1};
    const tOutQuantLog* x = logs.get(xName);
    const tOutQuantLog* y = logs.get(yName);
    if (x && y)
        f.rv = SPMM_LinFit(x->n < y->n ? x->n : y->n, x->v, y->v, lo, hi, &f.intercept, &f.slope);
    return f;
}

// Without an open results file the text is dropped, so the tests need no check of their own.
void SPMM_Result(const char* fmt, ...)
{
    if (!spmm.results)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(spmm.results, fmt, ap);
    va_end(ap);
}

int SPMM_PhaseStepLimit(double duration)
{
    // Ten times the cycle duration, but at least 600 s: 80 s allow 800 s, or 800000 steps of 1 ms,
    // while 20 s are raised from 200 s to 600 s. The upper bound of 2e9 keeps the conversion to
    // int in range.
    const double t = std::fmax(10.0 * duration, PhaseRigTimeMin);
    return static_cast<int>(std::fmin(t / SPMM_Dt, 2e9));
}

// Drives the coordinate from zero up to hi, down to lo and back to zero through the callbacks,
// after an optional approach without sampling. Expects the coordinate at its reference when it
// starts. A phase that does not reach its end within the step limit gives -1.
int SPMM_RunMotion(const tSPMMMotion* m)
{
    const tSPMMVar& v = SPMM.Var;
    const double T = v.duration;
    double lo = m->lo, hi = m->hi;
    /* a rate that is not positive never reaches the other end: refuse it before moving */
    if (!(hi > lo) || !(T > 0.0) || !std::isfinite(T) || !std::isfinite(lo) || !std::isfinite(hi)) {
        LogErrF(EC_Init, "SPMM %s test: invalid motion range %g .. %g or duration %g",
                SPMM_TestName(v.test), lo, hi, T);
        return -1;
    }
    const int limit = SPMM_PhaseStepLimit(T);
    // The full cycle covers the range twice: -5 to 5 deg in 80 s needs 0.25 deg/s.
    const double r = 2.0 * (hi - lo) / T;
    const bool sine = v.profile == SPMM_PROFILE_SIN;
    double A = 0.0, phi0 = 0.0, w = 0.0;
    if (sine) {
        A = 0.5 * (hi - lo);
        // Start phase at which a sine about the middle of the range passes zero. For -2 to 6 the
        // amplitude is 4 and the middle 2, so phi0 = asin(-0.5) = -30 deg. The clamp keeps asin
        // defined when zero lies outside the range.
        phi0 = std::asin(std::fmax(-1.0, std::fmin(1.0, -(hi + lo) / (2.0 * A))));
        w = 2.0 * std::numbers::pi / T;
        // Done after the amplitude is taken, so the motion keeps its full size and only the
        // comparisons use the smaller limits.
        lo *= SineShrink;
        hi *= SineShrink;
    }
    auto sineRate = [&](double t) { return A * w * std::cos(w * t + phi0); };
    // Steps until the condition turns false; false as a result means the limit was reached. The
    // sine rate is renewed before each sampled step from SPMM.time, which the step's sampling
    // advances.
    auto run = [&](auto cond, bool sampling) {
        for (int n = 0; cond(); n++) {
            if (n >= limit)
                return false;
            if (sine && sampling)
                m->setRate(m->ctx, sineRate(SPMM.time));
            m->step(m->ctx, sampling ? 0 : 1);
        }
        return true;
    };

    if (m->c != 0.0) {
        const double l = m->c * lo;
        // Negative start time, chosen so that a linear motion is back at zero at about time 0: a
        // start at -2.5 deg with 0.25 deg/s sets -10 s.
        SPMM.time = sine ? (std::asin(std::fmax(-1.0, std::fmin(1.0, l / A))) - phi0) / w : l / r;
        // The way to the start position is not recorded, so it may run at the higher rate.
        m->setRate(m->ctx, -PrePosRate * r);
        if (!run([&] { return m->x(m->ctx) > l; }, false))
            return phaseFailed("its start position");
        m->setRate(m->ctx, r);
        for (int n = 0; m->x(m->ctx) < 0.0; n++) {
            if (n >= limit)
                return phaseFailed("its start position");
            if (sine)
                m->setRate(m->ctx, sineRate(SPMM.time));
            m->step(m->ctx, 1);
            // These steps run without sampling, which would otherwise advance the time, so it is
            // counted here.
            SPMM.time += SPMM_Dt;
        }
    }

    if (m->onPhase)
        m->onPhase(m->ctx, 1);
    m->setRate(m->ctx, r);
    if (!run([&] { return m->x(m->ctx) < hi; }, true))
        return phaseFailed("its upper limit");
    // Prints the limit as requested, not the slightly reduced one of the sine.
    stateText("State at +", m->hi * m->scale, m->unit);

    if (m->onPhase)
        m->onPhase(m->ctx, 2);
    // A sine profile replaces this rate before its first step; it matters for the linear profile.
    m->setRate(m->ctx, -r);
    if (!run([&] { return m->x(m->ctx) > lo; }, true))
        return phaseFailed("its lower limit");
    stateText("State at ", m->lo * m->scale, m->unit);

    if (m->onPhase)
        m->onPhase(m->ctx, 3);
    m->setRate(m->ctx, r);
    if (!run([&] { return m->x(m->ctx) < 0.0; }, true))
        return phaseFailed("its start position");
    stateText("State back at ", 0.0, m->unit);
    return 0;
}

// Fills prefix, which must hold SPMM_PREFIX_SIZE characters, even when the result is 0. A family
// without an Active key counts as active.
int SPMM_FamilyPrefix(tInfo* inf, const char* key, char* prefix)
{
    std::snprintf(prefix, SPMM_PREFIX_SIZE, "%s%s", "SPMM.", key);
    char k[SPMM_KEY_SIZE];
    return iGetIntDef(inf, keyOf(prefix, "Active", k, sizeof k), 1) != 0 ? 1 : 0;
}

namespace {

/* Steps 3.1 to 3.3: the settings of variation i; 1 to skip it, 0 to run it, -1 failed. */
int variationSettings(tInfo* cfg, const char* famPrefix, const tSPMMFamily* f, int i)
{
    tSPMMVar& v = SPMM.Var;
    // Starts from a cleared structure so that nothing of the previous variation carries over, then
    // takes the family's defaults, which the keys below may replace.
    v = tSPMMVar{};
    v.active = 1;
    v.test = f->test;
    v.profile = SPMM_PROFILE_LIN;
    v.arb = f->arb;
    v.pas = f->pas;
    v.srl = f->srl;
    v.b = f->b;
    v.defaultMotion = 1;
    v.duration = f->duration;
    if (f->test == SPMM_TEST_LONGCOMP)
        for (int& w : v.wheelCarrier)
            w = 1;
    if (!cfg) {
        // Without a configurator the index selects the default subtype, so that table needs as
        // many entries as the family's nDefault.
        v.subtype = f->defaultSubtype ? f->defaultSubtype[i] : SPMM_SUB_NONE;
        if (v.subtype == SPMM_SUB_TRACTION)
            v.b = 0;
        return 0;
    }
    char prefix[SPMM_PREFIX_SIZE], k[SPMM_KEY_SIZE];
    std::snprintf(prefix, sizeof prefix, "%s%d", famPrefix, i);
    v.active = iGetIntDef(cfg, keyOf(prefix, ".Active", k, sizeof k), 1);
    // An inactive longitudinal variation goes on, so its remaining keys are still checked and a
    // bad one still fails; the last line then skips it.
    if (v.active == 0 && f->test != SPMM_TEST_LONGCOMP)
        return 1;
    if (f->subtypeKeys) {
        const char* s = iGetStringDef(cfg, keyOf(prefix, ".Subtype", k, sizeof k), "");
        s = s ? s : "";
        // Stays -1 unless the text equals one of the family's keys, so a missing subtype is
        // refused as well.
        v.subtype = -1;
        for (int j = 0; j < f->nSubtypeKeys; j++)
            if (std::strcmp(s, f->subtypeKeys[j]) == 0)
                v.subtype = f->subtypeOfKey[j];
        if (v.subtype < 0) {
            LogErrF(EC_Init, "%s: Please specify a valid subtype", prefix);
            return -1;
        }
    }
    if (SPMM_ReadVariationConfig(cfg, prefix, f->duration) != 0)
        return -1;
    return v.active == 0 ? 1 : 0;
}

int failVariation(void)
{
    OutQuant_Cleanup();
    return -1;
}

} // namespace

// Returns 0 when the loop is through, 1 when the simulation state changed and the rest is left
// out, and -1 on failure. A count of zero or less runs nothing.
int SPMM_RunFamily(tInfo* cfg, const char* prefix, const tSPMMFamily* f)
{
    char k[SPMM_KEY_SIZE];
    const int n = cfg ? iGetIntDef(cfg, keyOf(prefix, "N", k, sizeof k), 0) : f->nDefault;
    if (n > VariationsMax) {
        LogErrF(EC_Init, "%sN = %d exceeds the limit of %d variations", prefix, n, VariationsMax);
        return -1;
    }
    tSPMMPads pads{};
    for (int i = 0; i < n; i++) {
        const int st = variationSettings(cfg, prefix, f, i);
        if (st < 0)
            return -1;
        /* a default duration from a tiny rate key would step the rig for days */
        if (st == 0 && !(SPMM.Var.duration <= DurationMax)) {
            LogErrF(EC_Init, "%s%d: motion duration %g s exceeds the limit of %.0f s (range and rate keys)",
                    prefix, i, SPMM.Var.duration, DurationMax);
            return -1;
        }
        // With keysOnly the settings and the duration have been checked by now, but the car is not
        // touched and no file is made.
        if (st > 0 || spmm.keysOnly)
            continue;
        // Checked before each variation, as each may take long; a changed state ends the family
        // without an error.
        if (SimCore.State != spmm.simState) {
            OutQuant_Cleanup();
            return 1;
        }
        SPMM_SubtypeName();
        SPMM_WheelCarrierStr();
        // Comes after the carrier string, which it puts in brackets for the longitudinal test.
        SPMM_VariantStr();
        SPMM_MotionStr();
        if (SPMM_PrepareVariation(&pads) < 0)
            return failVariation();
        if (f->afterPrepare)
            f->afterPrepare(f->ctx);

        char name[64];
        std::snprintf(name, sizeof name, f->fileFmt, i);
        // The order matters: the writer is set up, then the quantities are declared and the info
        // lines added, and only then is the file opened.
        if (OutQuant_Init(-1) != 0)
            return failVariation();
        SPMM_DeclQuants();
        if (!f->infoAtEnd)
            SPMM_WriteInfo();
        if (ModelCheck_OpenData(name) != 0)
            return failVariation();
        if (f->body(f->ctx, &pads) < 0)
            return failVariation();
        OutQuant_Cleanup();
        ModelCheck_AddProgress(10);
    }
    // SPMM_Step zeroes the stabilizer forces while this flag is set, so a variation without it
    // must not affect steps after the family.
    spmm.arbOff = 0;
    return 0;
}

/*
 * The rig's three compliance test families: the body stays at its reference while the pads
 * ramp a load into the wheels: a lateral force (optionally acting behind the wheel centre by a
 * trail), a torque about the vertical axis, or a longitudinal force on chosen wheel carriers,
 * braked or driven. The ramped pad load is the moved coordinate of the common motion phases.
 * They derive force roll-centre heights, toe-in compliances and anti-dive or anti-squat force
 * angles and append them to "SPMM_Results.txt".
 */
#include "vehicle/testrig/testrigInt.h"

#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "quantities/OutQuant.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>

namespace {

// Ramps pad loads, samples the wheels' response and turns fitted lines into result lines. Each
// SPMM_Test function describes its family in a tCompKind; runCompFamily reads the keys into a
// tCompFamily and gives both to SPMM_RunFamily through callbacks. A body function settles the
// variation, and runComp enables the logs and starts the motion, whose step callback lands in one
// of the SPMM_*CompStep functions. These move the pad targets, step the rig, recompute the derived
// quantities and only then sample. The tCompFamily travels as ctx, while the wheel results live in
// the shared SPMM record.
constexpr double AlignZeroThreshold = 0.001;   /* Nm */

/* The state one compliance family hands to its step. */
struct tCompFamily {
    tInfo* inf;
    const char* prefix;
    // Set by the body function before runComp, since the step callbacks use it.
    tSPMMPads* pads;
    double lo, hi;               /* N or Nm */
    // Serves only to work out the default duration; the ramp itself follows rate, which the motion
    // sets through setRate.
    double rateKey;              /* N/s or Nm/s, of the default duration */
    double threshold;            /* N */
    double c;
    double rate;                 /* of the motion phases */
    double trail;                /* m, lateral WithTrail only */
    int antiPhase;
    // Copy of spmm.wheelStrap, taken when the longitudinal body starts.
    int straps;
    int iWheel;                  /* measured wheel */
};

/* One family's keys: range, rate key, threshold key (or none) and the start fraction. */
void readCommon(tCompFamily& F, tInfo* inf, const char* prefix, double lo, double hi,
                const char* rateKey, double rateDef, bool withThreshold)
{
    F.inf = inf;
    F.prefix = prefix;
    // The defaults go in first, as SPMM_ReadRange works on the same two variables.
    F.lo = lo;
    F.hi = hi;
    SPMM_ReadRange(inf, prefix, "range", &F.lo, &F.hi);
    char k[SPMM_KEY_SIZE];
    std::snprintf(k, sizeof k, "%s%s", prefix, rateKey);
    F.rateKey = iGetDoubleDef(inf, k, rateDef);
    F.threshold = AlignZeroThreshold;
    if (withThreshold) {
        std::snprintf(k, sizeof k, "%sFrc_ZeroThreshold", prefix);
        // Compared with a force magnitude later, so a negative entry counts as its absolute value.
        F.threshold = std::fabs(iGetDoubleDef(inf, k, 200.0));
    }
    F.c = SPMM_ReadFraction(inf, prefix, "Init.RelMin");
}

// In antiphase the odd wheels get the opposite sign: wheels 0 and 2 are loaded by +rate, 1 and 3
// by -rate. Wheel 0 is positive in both cases, which lets it serve as the moved coordinate.
double wheelSign(int i, int antiPhase)
{
    return antiPhase && (i & 1) ? -1.0 : 1.0;
}

// Reference load for the derived quantities, which use only the change of the vertical force
// against it.
double staticLoad(int i)
{
    return SPMM_staruh.Wheel[i].fz;
}

// Valid only for a ctx that points to the tCompFamily set up in runCompFamily.
tCompFamily* family(void* ctx)
{
    return static_cast<tCompFamily*>(ctx);
}

/* The motion and derived lines shared by the three families. */
int runComp(tCompFamily& F, double (*x)(void*), void (*step)(void*, int), const char* unit,
            const char* q0, const char* q1)
{
    // Logging must be on before the motion, because the fits afterwards read these logs. Failures
    // are collected over all wheels, and a single one stops the run before any load is applied.
    int rv = 0;
    char name[32];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        for (const char* q : {q0, q1}) {
            std::snprintf(name, sizeof name, "%s%s", SPMM_WheelPrefix[i], q);
            rv |= OutQuant_EnableLog(name);
        }
    if (rv != 0)
        return -1;
    tSPMMMotion m{};
    m.lo = F.lo;
    m.hi = F.hi;
    m.c = F.c;
    m.unit = unit;
    m.scale = 1.0;
    m.x = x;
    /* the step ramps the pad targets by the rate the phases set */
    m.setRate = [](void* ctx, double r) { family(ctx)->rate = r; };
    m.step = step;
    m.ctx = &F;
    return SPMM_RunMotion(&m);
}

// The load is x and the response is y, so the intercept is the response at zero load and the slope
// is the response per N or Nm. The names are built as in runComp and must stay the same for the
// logs to be found.
tSPMMFit fitWheel(SPMMLogs& logs, int i, const char* q0, const char* q1)
{
    char x[32], y[32];
    std::snprintf(x, sizeof x, "%s%s", SPMM_WheelPrefix[i], q0);
    std::snprintf(y, sizeof y, "%s%s", SPMM_WheelPrefix[i], q1);
    return SPMM_FitLogs(logs, x, y, 0.0, 0.0);
}

/* ---- lateral ---- */

double latX(void*)
{
    return SPMM.Wheel[0].f[1];
}

void latStep(void* ctx, int noSample)
{
    tCompFamily* F = family(ctx);
    SPMM_LatCompStep(F->pads, F->rate, F->trail, F->antiPhase, F->threshold, noSample);
}

// Runs once per variation, so phase and trail are set anew each time and nothing carries over from
// the variation before.
int latBody(void* ctx, tSPMMPads* pads)
{
    tCompFamily& F = *family(ctx);
    F.pads = pads;
    const int s = SPMM.Var.subtype;
    F.antiPhase = s == SPMM_SUB_WOTRAIL_ANTI || s == SPMM_SUB_WTRAIL_ANTI;
    F.trail = 0.0;
    if (s == SPMM_SUB_WTRAIL_IN || s == SPMM_SUB_WTRAIL_ANTI) {
        char k[SPMM_KEY_SIZE];
        std::snprintf(k, sizeof k, "%strail", F.prefix);
        // The key is in millimetres: the default of -30 becomes -0.03 m.
        F.trail = iGetDoubleDef(F.inf, k, -30.0) / 1000.0;
    }
    // Brings the wheel quantities up to date for the starting state, ahead of the first step.
    SPMM_CalcLatComp();
    if (runComp(F, latX, latStep, "N", "fy", "rch") < 0)
        return -1;
    SPMMLogs logs;
    SPMM_Result("\nLateral: %s\n\n", spmm.variantStr);
    // The height is a quotient with the lateral force below the line and cannot be computed at
    // zero force, so it is taken from the fitted line there. Metres become millimetres: 0.05 is
    // printed as 50.
    for (int i = 0; i < SPMM_NWHEELS; i++)
        SPMM_Result("Roll Force Center Height (%s): %4.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fitWheel(logs, i, "fy", "rch").intercept);
    return 0;
}

/* ---- aligning torque ---- */

double alignX(void*)
{
    return SPMM.Wheel[0].m[2];
}

void alignStep(void* ctx, int noSample)
{
    tCompFamily* F = family(ctx);
    SPMM_AlignCompStep(F->pads, F->rate, F->antiPhase, noSample);
}

int alignBody(void* ctx, tSPMMPads* pads)
{
    tCompFamily& F = *family(ctx);
    F.pads = pads;
    F.antiPhase = SPMM.Var.subtype == SPMM_SUB_ANTIPHASE;
    SPMM_CalcQuants();
    if (runComp(F, alignX, alignStep, "Nm", "mz", "steerangle") < 0)
        return -1;
    SPMMLogs logs;
    SPMM_Result("\nAligning: %s\n\n", spmm.variantStr);
    // The slope is in rad/Nm: 1e-5 is printed as 5.73e-04 deg/Nm.
    for (int i = 0; i < SPMM_NWHEELS; i++)
        SPMM_Result("Toe-in Compliance (%s): %1.2e deg/Nm\n", SPMM_WheelName[i],
                    SPMM_RadToDeg * fitWheel(logs, i, "mz", "steerangle").slope);
    return 0;
}

/* ---- longitudinal ---- */

double longX(void* ctx)
{
    // Follows the measured wheel, since wheel 0 carries no ramped load when its carrier is not
    // chosen.
    return SPMM.Wheel[family(ctx)->iWheel].f[0];
}

void longStep(void* ctx, int noSample)
{
    tCompFamily* F = family(ctx);
    SPMM_LongCompStep(F->pads, F->rate, F->straps, F->threshold, F->iWheel, noSample);
}

// Straps are used for every subtype but braking. longBody copies the flag, so it has to be set
// before the body runs.
void longStraps(void*)
{
    spmm.wheelStrap = SPMM.Var.subtype != SPMM_SUB_BRAKING ? 1 : 0;
}

int longBody(void* ctx, tSPMMPads* pads)
{
    tCompFamily& F = *family(ctx);
    F.pads = pads;
    F.straps = spmm.wheelStrap;
    F.iWheel = 0;
    // Takes the first chosen carrier: with only wheels 2 and 3 chosen this gives 2. The bound
    // keeps the index valid when none is chosen; the last wheel is measured then.
    while (F.iWheel < SPMM_NWHEELS - 1 && !SPMM.Var.wheelCarrier[F.iWheel])
        F.iWheel++;
    const bool braking = SPMM.Var.subtype == SPMM_SUB_BRAKING;
    // SPMM_CalcLongComp stores one angle under both names; the subtype decides which is logged and
    // fitted.
    const char* angle = braking ? "_antidive_angle" : "_antisquat_angle";
    SPMM_CalcLongComp();
    if (runComp(F, longX, longStep, "N", "fx", angle) < 0)
        return -1;
    SPMMLogs logs;
    SPMM_Result("\nLongitudinal: %s\n\n", spmm.subtypeName);
    for (int i = 0; i < SPMM_NWHEELS; i++)
        SPMM_Result(braking ? "Anti-Dive Force Tangent (%s): %2.1f deg\n"
                            : "Anti-Squat Force Tangent (%s): %2.1f deg\n",
                    SPMM_WheelName[i], SPMM_RadToDeg * fitWheel(logs, i, "fx", angle).intercept);
    return 0;
}

/* What sets one compliance family apart: its table row, key and file names, the range and rate
 * defaults, whether it reads a force threshold, its subtypes by key and its steps. */
struct tCompKind {
    int test;
    const char* key;
    const char* fileFmt;
    double lo, hi;                               /* N or Nm */
    const char* rateKey;
    double rateDef;
    bool withThreshold;
    // subs and subKeys run in parallel and both need nSubs entries, for entry i of one names entry
    // i of the other.
    const int32_t* subs;
    const char* const* subKeys;
    int nSubs;
    int (*body)(void* ctx, tSPMMPads* pads);
    // May be NULL; only the longitudinal family sets it.
    void (*afterPrepare)(void* ctx);
};

/* A compliance family's run: its keys, then the loop over its variations. */
int runCompFamily(tInfo* inf, tInfo* cfg, const tCompKind& k)
{
    char prefix[SPMM_PREFIX_SIZE];
    // A family without a prefix is no error: nothing runs and the result is 0.
    if (!SPMM_FamilyPrefix(inf, k.key, prefix))
        return 0;
    // Lives on this stack frame together with prefix, to which it points, so the ctx must not be
    // kept beyond SPMM_RunFamily.
    tCompFamily F{};
    readCommon(F, inf, prefix, k.lo, k.hi, k.rateKey, k.rateDef, k.withThreshold);
    tSPMMFamily f{};
    f.test = k.test;
    f.key = k.key;
    f.arb = f.pas = 1;
    f.b = k.test == SPMM_TEST_LATCOMP ? 0 : 1;
    f.fileFmt = k.fileFmt;
    // Time for twice the range at the given rate. The lateral defaults give 2 * 6000 N / 50 N/s =
    // 240 s, the aligning ones 2 * 600 Nm / 20 Nm/s = 60 s.
    f.duration = 2.0 * (F.hi - F.lo) / F.rateKey;
    f.ctx = &F;
    f.nDefault = k.nSubs;
    // One table serves twice: as the variations run by default and as the subtype behind each key.
    f.defaultSubtype = f.subtypeOfKey = k.subs;
    f.subtypeKeys = k.subKeys;
    f.nSubtypeKeys = k.nSubs;
    f.afterPrepare = k.afterPrepare;
    f.body = k.body;
    return SPMM_RunFamily(cfg, prefix, &f);
}

} // namespace

void SPMM_LatCompStep(tSPMMPads* pads, double rate, double trail, int antiPhase, double threshold,
                      int noSample)
{
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        double* t = pads->target[i];
        // The target accumulates from step to step, so a change of rate bends the ramp without a
        // jump.
        t[SPMM_PAD_FY] += wheelSign(i, antiPhase) * rate * SPMM_Dt;
        // Derived from the force just updated, not ramped on its own, so the two stay in a fixed
        // ratio: 1000 N with a trail of -0.03 m gives -30 Nm, and no trail gives 0.
        t[SPMM_PAD_TZ] = t[SPMM_PAD_FY] * trail;
    }
    SPMM_Step(pads);
    SPMM_CalcLatComp();
    // The flag tells SPMM_Sample whether wheel 0 has reached the threshold. Near zero force the
    // quotients behind the roll centre grow without bound and would spoil the fit.
    if (!noSample)
        SPMM_Sample(std::fabs(SPMM.Wheel[0].f[1]) >= threshold);
}

void SPMM_AlignCompStep(tSPMMPads* pads, double rate, int antiPhase, int noSample)
{
    // Only the torque target is moved here; the lateral force target is left as it was.
    for (int i = 0; i < SPMM_NWHEELS; i++)
        pads->target[i][SPMM_PAD_TZ] += wheelSign(i, antiPhase) * rate * SPMM_Dt;
    SPMM_Step(pads);
    SPMM_CalcQuants();
    if (!noSample)
        SPMM_Sample(std::fabs(SPMM.Wheel[0].m[2]) > AlignZeroThreshold);
}

void SPMM_LongCompStep(tSPMMPads* pads, double rate, int straps, double threshold, int iWheel,
                       int noSample)
{
    // Wheels whose carrier is not chosen keep their longitudinal target.
    for (int i = 0; i < SPMM_NWHEELS; i++)
        if (SPMM.Var.wheelCarrier[i])
            pads->target[i][SPMM_PAD_FX] += rate * SPMM_Dt;
    SPMM_Step(pads);
    // Comes after SPMM_Step so that any rotation from the step is undone, both at the driveline's
    // outputs and at the wheels, before the quantities are computed and the next step begins.
    if (straps)
        for (int i = 0; i < SPMM_NWHEELS; i++) {
            PowerTrain.IF.WheelOut[i].rot = PowerTrain.IF.WheelOut[i].rotv = 0.0;
            if (Vehicle.Wheel[i])
                Vehicle.Wheel[i]->rot = Vehicle.Wheel[i]->rotv = 0.0;
        }
    SPMM_CalcLongComp();
    if (!noSample)
        SPMM_Sample(std::fabs(SPMM.Wheel[iWheel].f[0]) >= threshold);
}

// Draws a force line through each contact point in the y-z plane and intersects the two lines of
// an axle to get its roll centre.
void SPMM_CalcLatComp(void)
{
    SPMM_CalcQuants();
    double r[SPMM_NWHEELS];
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        tSPMMWheel& w = SPMM.Wheel[i];
        // No lateral force means no slope; the zero in r also marks the wheel for the axle loop
        // below.
        if (w.f[1] == 0.0) {
            w.frc[0] = w.frc[1] = w.rch = r[i] = 0.0;
            continue;
        }
        // Change of vertical load per lateral force: 4200 N against a static 4000 N at 1000 N
        // gives 0.2.
        r[i] = (w.f[2] - staticLoad(i)) / w.f[1];
        w.frc[0] = w.cp[0];
        w.frc[1] = 0.0;
        // Height of the force line at y = 0: a slope of -0.2 through a contact point at y = 0.75 m
        // gives 0.15 m.
        w.rch = -r[i] * w.cp[1];
    }
    for (int a = 0; a < 2; a++) {
        const int L = 2 * a, R = 2 * a + 1;
        double* rc = SPMM.Axle[a].rc;
        // A wheel without a slope or two parallel lines leave no usable intersection, and equal
        // slopes would divide by zero below.
        if (r[L] == 0.0 || r[R] == 0.0 || r[L] == r[R]) {
            rc[0] = rc[1] = rc[2] = 0.0;
            continue;
        }
        const tSPMMWheel* W = SPMM.Wheel;
        rc[0] = 0.5 * (W[L].cp[0] + W[R].cp[0]);
        // Solves r[L] * y + rch[L] = r[R] * y + rch[R]. With slopes -0.2 and 0.1 and heights 0.15
        // and 0.075, y is -0.075 / -0.3 = 0.25 m, and the next line gives a height of 0.10 m.
        rc[1] = (W[R].rch - W[L].rch) / (r[L] - r[R]);
        rc[2] = r[L] * rc[1] + W[L].rch;
    }
}

// The angle is positive when a positive longitudinal force lightens the wheel: 3900 N against a
// static 4000 N at 1000 N gives atan(0.1), about 5.7 deg. A force of practically zero gives 0
// instead of a division.
void SPMM_CalcLongComp(void)
{
    SPMM_CalcQuants();
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        tSPMMWheel& w = SPMM.Wheel[i];
        const double a =
            std::fabs(w.f[0]) < 1e-15 ? 0.0 : std::atan((staticLoad(i) - w.f[2]) / w.f[0]);
        w.antidive_angle = w.antisquat_angle = a;
    }
}

int SPMM_TestLatComp(tInfo* inf, tInfo* cfg)
{
    // Static, as pointers to these tables are handed on. Both must keep the same order, and the
    // count passed below must match them.
    static const int32_t subs[] = {SPMM_SUB_WOTRAIL_IN, SPMM_SUB_WOTRAIL_ANTI, SPMM_SUB_WTRAIL_IN,
                                   SPMM_SUB_WTRAIL_ANTI};
    static const char* const keys[] = {"WithoutTrail_InPhase", "WithoutTrail_AntiPhase",
                                       "WithTrail_InPhase", "WithTrail_AntiPhase"};
    return runCompFamily(inf, cfg, {SPMM_TEST_LATCOMP, "LatComp.", "SPMM_LatComp_%02d", -3000.0,
                                    3000.0, "dFrc_dt", 50.0, true, subs, keys, 4, latBody, nullptr});
}

int SPMM_TestAlignComp(tInfo* inf, tInfo* cfg)
{
    static const int32_t subs[] = {SPMM_SUB_INPHASE, SPMM_SUB_ANTIPHASE};
    static const char* const keys[] = {"InPhase", "AntiPhase"};
    return runCompFamily(inf, cfg, {SPMM_TEST_ALIGNCOMP, "AlignComp.", "SPMM_AlignComp_%02d",
                                    -300.0, 300.0, "dTrq_dt", 20.0, false, subs, keys, 2,
                                    alignBody, nullptr});
}

int SPMM_TestLongComp(tInfo* inf, tInfo* cfg)
{
    static const int32_t subs[] = {SPMM_SUB_BRAKING, SPMM_SUB_TRACTION};
    static const char* const keys[] = {"Braking", "Traction"};
    const int rv = runCompFamily(inf, cfg, {SPMM_TEST_LONGCOMP, "LongComp.", "SPMM_LongComp_%02d",
                                            -3000.0, 3000.0, "dFrc_dt", 50.0, true, subs, keys, 2,
                                            longBody, longStraps});
    // Reset whatever the result, so that a strap from the traction variation does not stay on for
    // whatever runs next.
    spmm.wheelStrap = 0;
    return rv;
}

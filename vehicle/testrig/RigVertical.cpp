/*
 * The rig's vertical test family: the held body moves up and down over the wheels. Standard
 * unloads and loads the axles between multiples of their static loads at a constant heave
 * speed while a pitch controller keeps the axles' relative loads equal; Friction runs the body
 * through a travel range with the common motion phases (friction hysteresis shows in the
 * result file). The family writes result files only, no derived lines, and writes its info
 * lines after the motion so that "SPMM.MotionDuration" is the time the Standard motion took.
 */
#include "vehicle/testrig/testrigInt.h"

#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicle/Suspension.h"

#include <cmath>

namespace {

constexpr double StdPreRate = 25.0;   /* pre-load speed as a multiple of the heave speed */

struct tVertFamily {
    tInfo* inf;
    const char* prefix;
    tSPMMVertCtrl ctrl;
    const tSPMMPads* pads;       /* of the variation under way */
    double stdRelMax;            /* pre-load fraction of the upper load */
    double fricRelMin;           /* start fraction of the friction travel */
};

/* N, the current sums of the corners' tire loads. */
double axleLoad(int a)
{
    return car.Corner[2 * a]->tire.Frc_W[2] + car.Corner[2 * a + 1]->tire.Frc_W[2];
}

/* The same without the tires' damping part. */
double axleLoadStatic(int a)
{
    double s = 0.0;
    for (int i = 2 * a; i < 2 * a + 2; i++)
        s += car.Corner[i]->tire.Frc_W[2] + spmm.radialDamping[i] * car.Corner[i]->frame.v_0[2];
    return s;
}

bool allWheelsLoaded(void)
{
    for (int i = 0; i < SPMM_NWHEELS; i++)
        if (!(car.Corner[i]->tire.Frc_W[2] > 0.0))
            return false;
    return true;
}

/* "State at %gg" of a load multiple, or the text alone without one. */
void stateText(const char* text, const double* g)
{
    char buf[64];
    if (g)
        std::snprintf(buf, sizeof buf, "State at %gg", *g);
    if (spmm.verbose)
        SPMM_PrintState(g ? buf : text, SPMM.time);
}

double heave(void*)
{
    return SPMM.tbounce;
}

void setHeaveRate(void*, double r)
{
    car.Fr1.v_0[2] = r;
}

void frictionStep(void* ctx, int noSample)
{
    auto* F = static_cast<tVertFamily*>(ctx);
    SPMM_VerticalStep(F->pads, &F->ctrl, 0, noSample);
}

} // namespace

void SPMM_VerticalStep(const tSPMMPads* pads, tSPMMVertCtrl* ctrl, int control, int noSample)
{
    SPMM_Step(pads);
    SPMM_CalcQuants();
    SPMM_CalcRollCentres();
    if (!noSample)
        SPMM_Sample(std::fabs(SPMM.tbounce) > 1e-6);
    if (control) {
        const double front = axleLoadStatic(0), rear = axleLoadStatic(1);
        const double e = (rear / ctrl->rear0 - front / ctrl->front0) * 100.0;
        ctrl->pitchInt += ctrl->I_pitch * e;
        car.Fr1.rv_zyx[1] = ctrl->P_pitch * e + ctrl->pitchInt;
    }
}

namespace {

/* The Standard subtype's load cycle; 0 or -1 when a phase does not end. */
int standard(tVertFamily* F, const tSPMMPads* pads)
{
    double lo = 0.0, hi = 2.2;
    SPMM_ReadRange(F->inf, F->prefix, "Std.range", &lo, &hi);
    char k[SPMM_KEY_SIZE];
    std::snprintf(k, sizeof k, "%sStd.vel", F->prefix);
    const double v = iGetDoubleDef(F->inf, k, 2.9) * 0.001;
    const double c = F->stdRelMax;
    tSPMMVertCtrl& C = F->ctrl;
    C.front0 = axleLoad(0);
    C.rear0 = axleLoad(1);
    /* a heave speed of 0 or a load that is never reached would run for ever */
    const int limit = SPMM_PhaseStepLimit(0.0);
    auto run = [&](auto cond, int noSample) {
        for (int n = 0; cond(); n++) {
            if (n >= limit) {
                LogErrF(EC_Init, "SPMM Vertical test: the axle loads do not reach their target");
                return false;
            }
            SPMM_VerticalStep(pads, &C, 1, noSample);
        }
        return true;
    };
    auto below = [&](double f) { return axleLoad(0) < f * C.front0 && axleLoad(1) < f * C.rear0; };

    if (c != 0.0) {
        C.pitchInt = 0.0;
        setHeaveRate(nullptr, -StdPreRate * v);
        if (!run([&] { return below(c * hi); }, 1))
            return -1;
        setHeaveRate(nullptr, v);
        C.pitchInt = 0.0;
        if (!run([] { return SPMM.tbounce < 0.0; }, 1))
            return -1;
    }

    setHeaveRate(nullptr, v);
    if (!run([&] {
            return axleLoad(0) > lo * C.front0 && axleLoad(1) > lo * C.rear0 && allWheelsLoaded();
        }, 0))
        return -1;
    stateText(nullptr, &lo);

    C.pitchInt = 0.0;
    setHeaveRate(nullptr, -v);
    if (!run([&] { return hi * C.front0 > axleLoad(0) && hi * C.rear0 > axleLoad(1); }, 0))
        return -1;
    stateText(nullptr, &hi);

    setHeaveRate(nullptr, v);
    C.pitchInt = 0.0;
    if (!run([] { return SPMM.tbounce < 0.0; }, 0))
        return -1;
    stateText("State back at 1g", nullptr);
    SPMM.Var.duration = SPMM.time;
    return 0;
}

int friction(tVertFamily* F)
{
    double lo = -20.0, hi = 20.0;
    SPMM_ReadRange(F->inf, F->prefix, "Fric.range", &lo, &hi);
    tSPMMMotion m{};
    m.lo = lo / 1000.0;
    m.hi = hi / 1000.0;
    m.c = F->fricRelMin;
    m.unit = "mm";
    m.scale = 1000.0;
    m.x = heave;
    m.setRate = setHeaveRate;
    m.step = frictionStep;
    m.ctx = F;
    return SPMM_RunMotion(&m);
}

int verticalBody(void* ctx, tSPMMPads* pads)
{
    auto* F = static_cast<tVertFamily*>(ctx);
    F->pads = pads;
    SPMM_CalcQuants();
    SPMM_CalcRollCentres();
    const int rv = SPMM.Var.subtype == SPMM_SUB_STANDARD ? standard(F, pads) : friction(F);
    if (rv < 0)
        return -1;
    SPMM_WriteInfo();
    return 0;
}

/* s, Friction's default duration from its range and speed. */
double frictionDuration(tInfo* inf, const char* prefix)
{
    double lo = -20.0, hi = 20.0;
    SPMM_ReadRange(inf, prefix, "Fric.range", &lo, &hi);
    char k[SPMM_KEY_SIZE];
    std::snprintf(k, sizeof k, "%sFric.vel", prefix);
    return 2.0 * (hi - lo) / iGetDoubleDef(inf, k, 1.0);
}

} // namespace

int SPMM_TestVertical(tInfo* inf, tInfo* cfg)
{
    char prefix[SPMM_PREFIX_SIZE];
    if (!SPMM_FamilyPrefix(inf, "Vertical.", prefix))
        return 0;
    tVertFamily F{};
    F.inf = inf;
    F.prefix = prefix;
    char k[SPMM_KEY_SIZE];
    std::snprintf(k, sizeof k, "%sStd.P_pitch", prefix);
    F.ctrl.P_pitch = iGetDoubleDef(inf, k, 0.01);
    std::snprintf(k, sizeof k, "%sStd.I_pitch", prefix);
    F.ctrl.I_pitch = iGetDoubleDef(inf, k, 1e-4);
    F.stdRelMax = SPMM_ReadFraction(inf, prefix, "Std.Init.RelMax");
    F.fricRelMin = SPMM_ReadFraction(inf, prefix, "Fric.Init.RelMin");

    static const int32_t defaults[] = {SPMM_SUB_STANDARD, SPMM_SUB_FRICTION};
    static const char* const keys[] = {"Standard", "Friction"};
    tSPMMFamily f{};
    f.test = SPMM_TEST_VERTICAL;
    f.key = "Vertical.";
    f.nDefault = 2;
    f.defaultSubtype = defaults;
    f.subtypeKeys = keys;
    f.subtypeOfKey = defaults;
    f.nSubtypeKeys = 2;
    f.arb = 1;
    f.b = 1;
    f.fileFmt = "SPMM_Vertical_%02d";
    f.duration = frictionDuration(inf, prefix);
    f.infoAtEnd = 1;
    f.ctx = &F;
    f.body = verticalBody;
    return SPMM_RunFamily(cfg, prefix, &f);
}

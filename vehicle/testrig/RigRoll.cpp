/*
 * The rig's roll test family: the held body rolls over the wheels while two controllers keep
 * the axle loads at their static values (the pitch rate corrects the front load, the heave
 * velocity the rear load). From the logged roll moments and roll-centre quantities it derives
 * the roll stiffnesses, their distribution, the kinematic roll-centre heights and the virtual
 * swing arms and appends them to "SPMM_Results.txt".
 */
#include "vehicle/testrig/testrigInt.h"

#include "params/InfoAccess.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"
#include "vehicle/Suspension.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double DegToRad = 0.017453292;

// Context handed to the callbacks of both the motion and the family. It lives on the stack of
// SPMM_TestRoll, which outlasts the family loop; pads is set when the body starts.
struct tRollFamily {
    tSPMMCtrl ctrl;
    const tSPMMPads* pads;
    double lo, hi;               /* rad */
    double c;
};

double tireLoad(int i)
{
    return car.Corner[i]->tire.Frc_W[2];
}

// Tire load of one axle without its damping share: the radial damping times the vertical wheel
// speed is added back, so the controllers do not react to the motion's own speed. Axle 0 sums
// wheels 0 and 1, axle 1 sums wheels 2 and 3.
double axleLoadStatic(int a)
{
    double s = 0.0;
    for (int i = 2 * a; i < 2 * a + 2; i++)
        s += tireLoad(i) + spmm.radialDamping[i] * car.Corner[i]->frame.v_0[2];
    return s;
}

double roll(void*)
{
    return SPMM.troll;
}

void setRollRate(void*, double r)
{
    car.Fr1.rv_zyx[0] = r;
}

void rollStep(void* ctx, int noSample)
{
    auto* F = static_cast<tRollFamily*>(ctx);
    SPMM_RollStep(F->pads, &F->ctrl, noSample);
}

/* the integrals start again with the down and the back phase */
void rollPhase(void* ctx, int phase)
{
    auto* F = static_cast<tRollFamily*>(ctx);
    if (phase >= 2)
        F->ctrl.pitchInt = F->ctrl.vertInt = 0.0;
}

// Runs after the preparation has settled the car and before the roll begins, so the controllers
// aim at the loads of this variation's reference state.
void referenceLoads(void* ctx)
{
    auto* F = static_cast<tRollFamily*>(ctx);
    F->ctrl.front0 = tireLoad(0) + tireLoad(1);
    F->ctrl.rear0 = tireLoad(2) + tireLoad(3);
}

void logName(char* buf, size_t n, int i, const char* q)
{
    std::snprintf(buf, n, "%s%s", SPMM_WheelPrefix[i], q);
}

// The logs must be enabled before the motion, since the fits afterwards read what was logged on
// the way. A result of -1 makes SPMM_RunFamily clean up the output.
int rollBody(void* ctx, tSPMMPads* pads)
{
    auto* F = static_cast<tRollFamily*>(ctx);
    F->pads = pads;
    int rv = OutQuant_EnableLog("troll") | OutQuant_EnableLog("fmx") | OutQuant_EnableLog("rmx");
    char name[32];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        for (const char* q : {"_krch", "vsal", "vsaa"}) {
            logName(name, sizeof name, i, q);
            rv |= OutQuant_EnableLog(name);
        }
    if (rv != 0)
        return -1;
    // Brings troll, the tracks and the moments up to the prepared state before the motion reads
    // its coordinate for the first time.
    SPMM_CalcRoll();

    tSPMMMotion m{};
    m.lo = F->lo;
    m.hi = F->hi;
    m.c = F->c;
    m.unit = "deg";
    m.scale = SPMM_RadToDeg;
    m.x = roll;
    m.setRate = setRollRate;
    m.step = rollStep;
    m.onPhase = rollPhase;
    m.ctx = F;
    if (SPMM_RunMotion(&m) < 0)
        return -1;

    const double D = SPMM_RadToDeg;
    SPMMLogs logs;
    // Limits of 0, 0 select the middle quarter of the logged roll range, for example -1.25 to 1.25
    // deg of a range from -5 to 5 deg.
    auto fit = [&](int i, const char* q) {
        logName(name, sizeof name, i, q);
        return SPMM_FitLogs(logs, "troll", name, 0.0, 0.0);
    };
    SPMM_Result("\nRoll: %s\n\n", spmm.variantStr);
    /* mx is the wheel loads' moment on the car about +x: it opposes the roll, so the stiffness
     * is its slope with the sign turned */
    const double Kf = -SPMM_FitLogs(logs, "troll", "fmx", 0.0, 0.0).slope / D;
    // The slope is in Nm/rad, and dividing by the degrees per radian gives Nm/deg: a slope of
    // -60000 Nm/rad becomes about 1047 Nm/deg.
    const double Kr = -SPMM_FitLogs(logs, "troll", "rmx", 0.0, 0.0).slope / D;
    SPMM_Result("Roll Stiffness (Front): %5.0f Nm/deg\n", Kf);
    SPMM_Result("Roll Stiffness (Rear):  %5.0f Nm/deg\n", Kr);
    SPMM_Result("Roll Stiffness (Total): %5.0f Nm/deg\n", Kf + Kr);
    SPMM_Result("Roll Stiffness Distribution (Front):  %2.1f %%\n", 100.0 * Kf / (Kf + Kr));
    SPMM_Result("Roll Stiffness Distribution (Rear):   %2.1f %%\n", 100.0 * Kr / (Kf + Kr));
    // The intercept is the fitted value at zero roll, so these lines describe the car in its
    // reference position.
    for (int i = 0; i < SPMM_NWHEELS; i++)
        SPMM_Result("Kinematic Roll Center Height (%s): %4.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "_krch").intercept);
    for (int i = 0; i < SPMM_NWHEELS; i++)
        SPMM_Result("Virtual Swing Arm Length (%s): %6.0f mm\n", SPMM_WheelName[i],
                    1000.0 * fit(i, "vsal").intercept);
    for (int i = 0; i < SPMM_NWHEELS; i++)
        SPMM_Result("Virtual Swing Arm Angle (%s):  %2.1f deg\n", SPMM_WheelName[i],
                    fit(i, "vsaa").intercept * D);
    return 0;
}

} // namespace

// SPMM_CalcQuants has to come first: it supplies the roll angle, the absolute tracks and the wheel
// forces used here.
void SPMM_CalcRoll(void)
{
    SPMM_CalcQuants();
    SPMM_CalcRollCentres();
    tSPMMAxle* A = SPMM.Axle;
    A[0].sroll = Car.RollKin_F;
    A[1].sroll = Car.RollKin_R;
    // Load difference times half the track: 4200 N and 3800 N on a track of 1.5 m give 300 Nm.
    A[0].mx = (tireLoad(0) - tireLoad(1)) * std::fabs(A[0].trackAbs) / 2.0;
    A[1].mx = (tireLoad(2) - tireLoad(3)) * std::fabs(A[1].trackAbs) / 2.0;
    SPMM.tmx = A[0].mx + A[1].mx;

    const double fz[SPMM_NWHEELS] = {SPMM.Wheel[0].f[2], SPMM.Wheel[1].f[2], SPMM.Wheel[2].f[2],
                                     SPMM.Wheel[3].f[2]};
    // Load transfer relative to the mean wheel load of the axle: 4200 N and 3800 N give 0.1.
    const double qf = 2.0 * (fz[0] - fz[1]) / (fz[0] + fz[1]);
    const double qr = 2.0 * (fz[2] - fz[3]) / (fz[2] + fz[3]);
    SPMM.srwtc = std::fabs(qf - qr);
    const double t = SPMM.troll;
    // At zero roll there is no transfer to compare, and the division by t must not run. Otherwise
    // the sign is negative when the front-to-rear moment ratio is below the load ratio: moments
    // 600/600 = 1 against loads 4400/3600 = 1.22 give a negative value.
    if (t == 0.0)
        SPMM.srwtc = 0.0;
    else if ((A[0].mx / t) / (A[1].mx / t) - (fz[0] + fz[1]) / (fz[2] + fz[3]) < 0.0)
        SPMM.srwtc = -SPMM.srwtc;
}

// The controllers work on the loads of the step just done, and the rates they set are integrated
// in the next SPMM_Step, one cycle later.
void SPMM_RollStep(const tSPMMPads* pads, tSPMMCtrl* ctrl, int noSample)
{
    SPMM_Step(pads);
    SPMM_CalcRoll();
    if (!noSample)
        SPMM_Sample(std::fabs(SPMM.troll) > 1e-4);
    // Too little front load gives a positive pitch rate. With both gains at their defaults, an
    // error of 100 N sets 0.01 rad/s and adds 0.001 rad/s to the integral.
    const double ef = ctrl->front0 - axleLoadStatic(0);
    ctrl->pitchInt += ctrl->I_pitch * ef;
    car.Fr1.rv_zyx[1] = ctrl->P_pitch * ef + ctrl->pitchInt;
    // The error has the opposite order here: too much rear load must raise the body.
    const double er = axleLoadStatic(1) - ctrl->rear0;
    ctrl->vertInt += ctrl->I_vert * er;
    car.Fr1.v_0[2] = ctrl->P_vert * er + ctrl->vertInt;
}

int SPMM_TestRoll(tInfo* inf, tInfo* cfg)
{
    char prefix[SPMM_PREFIX_SIZE];
    if (!SPMM_FamilyPrefix(inf, "Roll.", prefix))
        return 0;
    tRollFamily F{};
    double lo = -5.0, hi = 5.0;
    SPMM_ReadRange(inf, prefix, "range", &lo, &hi);
    // The range key is in degrees, the rate key rotv in rad/s, so only the range is converted.
    F.lo = lo * DegToRad;
    F.hi = hi * DegToRad;
    char k[SPMM_KEY_SIZE];
    auto get = [&](const char* key, double def) {
        std::snprintf(k, sizeof k, "%s%s", prefix, key);
        return iGetDoubleDef(inf, k, def);
    };
    const double rotv = get("rotv", 0.004363323);
    F.ctrl.P_pitch = get("P_pitch", 1e-4);
    F.ctrl.P_vert = get("P_vert", 1e-4);
    F.ctrl.I_pitch = get("I_pitch", 1e-5);
    F.ctrl.I_vert = get("I_vert", 1e-5);
    F.c = SPMM_ReadFraction(inf, prefix, "Init.RelMin");

    tSPMMFamily f{};
    f.test = SPMM_TEST_ROLL;
    f.key = "Roll.";
    f.nDefault = 1;
    f.arb = f.pas = f.b = 1;
    f.fileFmt = "SPMM_Roll_%02d";
    // The path up, down and back is twice the range: 2 * 10 deg at the default rate takes 80 s.
    f.duration = 2.0 * (F.hi - F.lo) / rotv;
    f.ctx = &F;
    f.afterPrepare = referenceLoads;
    f.body = rollBody;
    return SPMM_RunFamily(cfg, prefix, &f);
}

/*
 * The tire check of the car's model check: the tire model of one wheel driven directly through
 * an interface record of the check's own, without the car around it, in eight variations of
 * steady operating conditions (long time steps, so each sample is the settled value). Each
 * variation writes one file per value of its outer two variables and one sample per value of
 * its inner variable.
 *
 * Interface values a variation sets neither through a variable nor as a fixed value keep what
 * the previous variations left. The tire's internal state stays as the final rest phase leaves
 * it; the car is restored from the model-check copy. Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double DegToRad = 0.017453292;
constexpr double RadToDeg = 57.29577951;
constexpr double RadiusDefault = 0.3;   /* m, in place of an effective radius not positive */
constexpr int FixedCount = 5;           /* outer values of variations 2 and 3 */
constexpr int RestCalls = 1000;
constexpr double LongStep = 1000.0;     /* s */
constexpr double TurnStep = 0.002;      /* s, variation 5 */

// These index tTireCheck::var and appear in the Variations table; V_N is the array size.
enum { V_FZ = 0, V_MU, V_VW, V_ALPHA, V_SLP, V_INCL, V_TURN, V_N };

const char* const PosText[8] = {"front left",  "front right", "rear left",   "rear right",
                                "rear2 left",  "rear2 right", "front2 left", "front2 right"};

// One row of the variation table: which variables are nested how, the time step, and how its files
// are named and labelled.
struct tVariation {
    int v1, v2, v3;              /* outer, middle, inner variable */
    bool vWheelFixed;            /* vWheel = vVehicle */
    double dt;                   /* s */
    const char* fmt;
    int args[3];                 /* variables whose indices the name shows (-1: none) */
    const char* q[4];            /* "Var.q0.Name" .. "Var.q3.Name" */
};

// The position in this table is the variation number v that the code below tests, as in v <= 5 or
// v == 5, so rows cannot be reordered or inserted without changing those tests.
const tVariation Variations[8] = {
    {V_MU, V_FZ, V_VW, false, LongStep, "%s_Fz%03d_Slp_m%03d", {V_FZ, V_MU, -1},
     {"muRoad", "Alpha", "Frc_W.z", "Slp"}},
    {V_MU, V_FZ, V_ALPHA, true, LongStep, "%s_Fz%03d_Alpha_m%03d", {V_FZ, V_MU, -1},
     {"muRoad", "Slp", "Frc_W.z", "Alpha"}},
    {V_ALPHA, V_FZ, V_VW, false, LongStep, "%s_Fz%03d_Slp_a%03d_m%03d", {V_FZ, V_ALPHA, V_MU},
     {"muRoad", "Alpha", "Frc_W.z", "Slp"}},
    {V_VW, V_FZ, V_ALPHA, false, LongStep, "%s_Fz%03d_Alpha_s%03d_m%03d", {V_FZ, V_VW, V_MU},
     {"muRoad", "Slp", "Frc_W.z", "Alpha"}},
    {V_INCL, V_FZ, V_ALPHA, true, LongStep, "%s_Fz%03d_Alpha_g%03d_m%03d", {V_FZ, V_INCL, V_MU},
     {"muRoad", "InclinAng", "Frc_W.z", "Alpha"}},
    {V_TURN, V_FZ, V_ALPHA, true, TurnStep, "%s_Fz%03d_Alpha_ts%03d_m%03d", {V_FZ, V_TURN, V_MU},
     {"muRoad", "TurnVel", "Frc_W.z", "Alpha"}},
    {V_MU, V_VW, V_FZ, false, LongStep, "%s_Slp%03d_Fz_m%03d", {V_VW, V_MU, -1},
     {"muRoad", "Alpha", "Slp", "Frc_W.z"}},
    {V_MU, V_ALPHA, V_FZ, true, LongStep, "%s_Alpha%03d_Fz_m%03d", {V_ALPHA, V_MU, -1},
     {"muRoad", "Slp", "Alpha", "Frc_W.z"}},
};

// The working state of one check. The targets of var point into this same object, at IF and
// vWheel, so it must not be copied or moved once they are set.
struct tTireCheck {
    tTireIF IF;
    tTireCheckVar var[V_N];
    double vWheel;               /* m/s */
    double vVehicle;             /* m/s */
    tModelCalcFunc calc;
    tModelDeclQuantsFunc decl;
    void* inst;
    int no;
    const char* fname;
    double fzUsed;               /* N, the vertical force variation 5 left */
    double frcW2Fz;
};

// n values with both ends included: 5 values from 2000 to 6000 give an increment of 1000. With a
// single value there is no division, and index 0 gives the start.
void setVar(tTireCheckVar& v, int n, double start, double end)
{
    v.n = n;
    v.start = start;
    v.end = end;
    v.i = 0;
    v.inc = n > 1 ? (end - start) / (n - 1) : end - start;
}

// Writes the value through the target into the tire's inputs and keeps the index, which writeFile
// later puts into the file name.
void apply(tTireCheckVar& v, int i)
{
    v.i = i;
    *v.target = v.start + i * v.inc;
}

/* A pair of numbers over its defaults (cap: how many the key may hold). */
void range(tInfo* inf, const char* key, double* lo, double* hi, int cap = 2)
{
    // The buffer starts with the defaults, so a missing key changes nothing and a single number
    // replaces only the lower end. A third number, where cap allows it, is read and dropped.
    double buf[3] = {*lo, *hi, 0.0};
    int rows = 0;
    iGetTableBufOpt(inf, key, buf, cap, 1, &rows);
    *lo = buf[0];
    *hi = buf[1];
}

/* Reads the keys of variation v into the variables. */
void readKeys(tTireCheck& C, tInfo* inf, int v)
{
    // The targets are left alone here; apply writes to them later. Variations 0 to 5 share one set
    // of keys, and 6 and 7, which sweep the vertical force, have their own.
    tTireCheckVar* V = C.var;
    C.vVehicle = iGetDoubleDef(inf, "Tire.vVehicle", 27.0);
    const double vv = C.vVehicle;
    if (v <= 5) {
        double a = 2000.0, b = 6000.0;
        range(inf, "Tire.Frc_z", &a, &b);
        // From variation 2 on a single load is used, three quarters up the range: 2000 to 6000 N
        // gives 5000 N.
        if (v >= 2)
            setVar(V[V_FZ], 1, a + 0.75 * (b - a), a + 0.75 * (b - a));
        else
            setVar(V[V_FZ], iGetIntDef(inf, "Tire.Frc_z.Steps", 5), a, b);
        a = 0.0;
        b = 1.0;
        range(inf, "Tire.muRoad", &a, &b);
        // Equal ends need one value only; more steps would write files of the same friction.
        const int nMu = a == b ? 1 : iGetIntDef(inf, "Tire.muRoad.Steps", 3);
        setVar(V[V_MU], nMu, a, b);
        a = 20.0;
        b = 50.0;
        range(inf, "Tire.vWheel", &a, &b);
        // In variation 3 the wheel speed is the outer variable and each value means another file,
        // so five values replace the 101 of an inner sweep. The slip angle is treated the same way
        // in variation 2.
        setVar(V[V_VW], v == 3 ? FixedCount : iGetIntDef(inf, "Tire.vWheel.Steps", 101), a, b);
        a = -30.0;
        b = 30.0;
        range(inf, "Tire.SlipAngle", &a, &b);
        setVar(V[V_ALPHA], v == 2 ? FixedCount : iGetIntDef(inf, "Tire.SlipAngle.Steps", 101),
               a * DegToRad, b * DegToRad);
        a = -3.0;
        b = 3.0;
        range(inf, "Tire.InclinAngle", &a, &b);
        setVar(V[V_INCL], iGetIntDef(inf, "Tire.InclinAng.Steps", 5), a * DegToRad, b * DegToRad);
        a = -1.0;
        b = 1.0;
        range(inf, "Tire.TurnSlip", &a, &b);
        // The key gives turn slip in 1/m, while the variable drives the rim's turning velocity;
        // multiplying by the vehicle speed converts it. At 27 m/s a slip of 1 becomes 27 rad/s.
        setVar(V[V_TURN], iGetIntDef(inf, "Tire.TurnSlip.Steps", 5), a * vv, b * vv);
        return;
    }
    // The load variation 5 used is the default here, so that variation must have run before.
    double a = C.fzUsed, b = C.fzUsed;
    range(inf, "Tire.Frc_zVar.Frc_z", &a, &b);
    setVar(V[V_FZ], iGetIntDef(inf, "Tire.Frc_zVar.Fz.Steps", 101), a, b);
    // Ten percent of the vehicle speed to either side, at most 4 m/s: 27 m/s gives 24.3 to 29.7,
    // and 60 m/s gives 56 to 64.
    const double d = std::min(0.1 * std::fabs(vv), 4.0);
    a = vv - d;
    b = vv + d;
    range(inf, "Tire.Frc_zVar.vWheel", &a, &b);
    setVar(V[V_VW], iGetIntDef(inf, "Tire.Frc_zVar.vWheel.Steps", 5), a, b);
    a = -10.0;
    b = 10.0;
    range(inf, "Tire.Frc_zVar.SlipAngle", &a, &b, 3);
    setVar(V[V_ALPHA], iGetIntDef(inf, "Tire.Frc_zVar.SlipAngle.Steps", 5), a * DegToRad,
           b * DegToRad);
    a = b = 1.0;
    range(inf, "Tire.Frc_zVar.muRoad", &a, &b);
    setVar(V[V_MU], iGetIntDef(inf, "Tire.Frc_zVar.muRoad.Steps", 1), a, b);
}

// Turns the variables into the motion the tire model sees; it must run after apply and before each
// change of operating point is calculated.
void inputs(tTireCheck& C)
{
    tTireIF& IF = C.IF;
    IF.P_v0_W[0] = C.vVehicle;
    // The slip angle is imposed through the sideways velocity: at 27 m/s and 0.1 rad it is about
    // 2.71 m/s.
    IF.P_v0_W[1] = IF.Alpha != 0.0 ? C.vVehicle * std::tan(IF.Alpha) : 0.0;
    IF.P_v0_W[2] = 0.0;
    IF.Rim_rot = 0.0;
    IF.vBelt = C.vWheel;
    // The rim speed follows from the belt speed. Until the effective radius is positive 0.3 m is
    // used, so 27 m/s gives 90 rad/s.
    IF.Rim_rotv = C.vWheel / (IF.rBelt_eff > 0.0 ? IF.rBelt_eff : RadiusDefault);
}

// Compares with the count taken when the check began, so an error logged anywhere since then ends
// it.
bool newError(void)
{
    return Log_nError != carModelCheck.nErrorStart;
}

void declare(tTireCheck& C)
{
    tTireIF& IF = C.IF;
    OutQuant_DefDouble4(nullptr, "Time", "s", &carModelCheck.time);
    OutQuant_DefDouble4(nullptr, "Slp", "%", &IF.Slp);
    OutQuant_DefDouble4(nullptr, "Alpha", "deg", &IF.Alpha);
    OutQuant_DefVecDouble4(nullptr, "Frc_W", "N", IF.Frc_W);
    OutQuant_DefVecDouble4(nullptr, "Trq_W", "Nm", IF.Trq_W);
    OutQuant_DefDouble4(nullptr, "Frc_W2Frc_z", "", &C.frcW2Fz);
    OutQuant_DefVecDouble4(nullptr, "P_v0_W", "m/s", IF.P_v0_W);
    OutQuant_DefDouble4(nullptr, "vBelt", "m/s", &IF.vBelt);
    OutQuant_DefDouble4(nullptr, "Rim_rotv", "rad/s", &IF.Rim_rotv);
    OutQuant_DefDouble4(nullptr, "muRoad", "", &IF.muRoad);
    OutQuant_DefDouble4(nullptr, "InclinAngle", "deg", &IF.InclinAngle);
    OutQuant_DefDouble4(nullptr, "TurnSlip", "1/m", &IF.TurnSlp);
    OutQuant_DefDouble4(nullptr, "rBelt_eff", "m", &IF.rBelt_eff);
    // While the hook is set, the quantities the tire model declares itself go to the output too.
    // It is taken off straight afterwards so that later definitions are not diverted.
    if (C.decl) {
        DDictSetDefineHook(OutQuant_DDictDef);
        C.decl(C.inst);
        DDictSetDefineHook(nullptr);
    }
}

// Called after the samples, so the inner variable appears with the value of the last sample.
void infoLines(tTireCheck& C)
{
    const tTireIF& IF = C.IF;
    ModelCheck_WriteHeader();
    OutQuant_AddInfoLine("Tire.No =          %d", C.no);
    OutQuant_AddInfoLine("Tire.PosStr =      %s", PosText[C.no]);
    OutQuant_AddInfoLine("Tire.FName =       %s", C.fname);
    OutQuant_AddInfoLine("%s", "\n");
    OutQuant_AddInfoLine("Var.vxVhcl =       %+.1f m/s", C.vVehicle);
    OutQuant_AddInfoLine("Var.InclinAngle =  %+.1f deg", IF.InclinAngle * RadToDeg);
    OutQuant_AddInfoLine("Var.TurnSlip =     %+.1f 1/m", IF.TurnSlp);
    OutQuant_AddInfoLine("Var.Alpha =        %+.1f deg", IF.Alpha * RadToDeg);
    OutQuant_AddInfoLine("Var.muRoad =       %.2f", IF.muRoad);
    OutQuant_AddInfoLine("Var.Frc_W.z =      %.0f N", IF.Frc_W[2]);
    OutQuant_AddInfoLine("Var.vWheel =       %+.2f  m/s", C.vWheel);
    OutQuant_AddInfoLine("Var.Slp =          %+.1f %%", IF.Slp * 100.0);
}

/* One file of variation v (the outer variables set): 0, or -1 when it could not be opened. */
int writeFile(tTireCheck& C, const tVariation& V, int v)
{
    // On -1 the output is left open for the caller, which calls OutQuant_Cleanup.
    tTireCheckVar& in = C.var[V.v3];
    if (OutQuant_Init(0) != 0)
        return -1;
    int idx[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++)
        idx[k] = V.args[k] >= 0 ? C.var[V.args[k]].i : 0;
    // Three indices are passed in each case; a format with two numbers ignores the last. In
    // variation 0, load index 2 and friction index 1 give Tire_Fz002_Slp_m001 with the default
    // base name.
    ModelCheck_FNamePrintf(carModelCheck.fileName, V.fmt, carModelCheck.baseName, idx[0], idx[1],
                           idx[2]);
    for (int k = 0; k < 4; k++)
        OutQuant_AddInfoLine("Var.q%d.Name = %s", k, V.q[k]);
    declare(C);
    if (ModelCheck_OpenData(carModelCheck.fileName) != 0)
        return -1;
    for (int i = 0; i < in.n; i++) {
        apply(in, i);
        inputs(C);
        // Five long steps make 5000 s per sample, enough to settle. Variation 5 steps by only
        // 0.002 s, so its first sample gets 100 calls, 0.2 s, and each later one 0.01 s. The time
        // runs on from file to file.
        const int calls = v == 5 && i == 0 ? 100 : 5;
        for (int k = 0; k < calls; k++) {
            C.calc(C.inst, &C.IF, V.dt);
            carModelCheck.time += V.dt;
        }
        const double* F = C.IF.Frc_W;
        // Horizontal force over vertical force: 3000 and 4000 N over 5000 N give 1. Without
        // vertical force the ratio is set to 0.
        C.frcW2Fz = F[2] != 0.0 ? std::hypot(F[0], F[1]) / F[2] : 0.0;
        OutQuant_WriteSample();
        // The loop stops but the file is still completed and 0 returned; runVariation sees the
        // error through its own newError call.
        if (newError())
            break;
    }
    infoLines(C);
    OutQuant_Cleanup();
    return 0;
}

/* Variation v: 0, or -1 when a file failed or an error was logged. */
int runVariation(tTireCheck& C, tInfo* inf, int v)
{
    const tVariation& V = Variations[v];
    // The turning velocity and inclination that variations 4 and 5 leave behind must not carry
    // over into the next variation.
    C.IF.Rim_turnv = 0.0;
    C.IF.InclinAngle = 0.0;
    for (tTireCheckVar& x : C.var)
        x.i = 0;
    readKeys(C, inf, v);
    // Friction is not swept in these variations, so the upper end of its range is used, 1.0 by
    // default.
    if (v >= 2 && v <= 5)
        C.IF.muRoad = C.var[V_MU].end;
    tTireCheckVar &o = C.var[V.v1], &m = C.var[V.v2], &in = C.var[V.v3];
    for (int i1 = 0; i1 < o.n && !newError(); i1++) {
        apply(o, i1);
        for (int i2 = 0; i2 < m.n; i2++) {
            apply(m, i2);
            if (v >= 2 && v <= 5)
                apply(C.var[V_FZ], 0);
            // Only set where the wheel speed is not itself a variable, since this would overwrite
            // the value apply has just written.
            if (V.vWheelFixed)
                C.vWheel = C.vVehicle;
            // One call at the middle of the inner range comes before each file. With 101 slip
            // angles from -30 to 30 degrees that is index 50, or 0 degrees.
            const int i3 = in.n / 2;
            in.i = i3;
            *in.target = in.start + i3 * in.inc;
            inputs(C);
            C.calc(C.inst, &C.IF, V.dt);
            if (writeFile(C, V, v) != 0 || newError()) {
                OutQuant_Cleanup();
                return -1;
            }
        }
    }
    // Variations 6 and 7 take this as their default load.
    if (v == 5)
        C.fzUsed = C.var[V_FZ].start;
    return newError() ? -1 : 0;
}

void restore(int phase)
{
    if (carModelCheck.carCopy != nullptr)
        std::memcpy(&car, carModelCheck.carCopy, sizeof car);
    Car_SetSimPhase(phase);
}

} // namespace

// Returns 1 when the check is not asked for, 0 when it is done and -1 on failure. The targets are
// set before the first variation, and the variations run in table order because later ones use
// what earlier ones leave.
int ModelCheck_Tire(tInfo* inf)
{
    if (iGetIntDef(inf, "Tire.DoIt", 0) != 1)
        return 1;
    const int nWheels = std::clamp<int>(Vehicle.nWheels, 0, CAR_NWHEELS);
    tTireCheck C{};
    // A wheel number the vehicle does not have falls back to wheel 0.
    C.no = iGetIntDef(inf, "Tire.No", 0);
    if (C.no < 0 || C.no >= nWheels)
        C.no = 0;
    const int phase = static_cast<int>(Car.SimPhase);
    Car_SetSimPhase(SP_Sim);
    carModelCheck.nErrorStart = Log_nError;
    char key[16];
    std::snprintf(key, sizeof key, "Tire.%d", C.no);
    // The name in the test run takes precedence; the vehicle's is used when that one is missing or
    // empty.
    const char* fn = SimCore.TestRunInf ? iGetStringDef(SimCore.TestRunInf, key, "") : "";
    if (!fn || !*fn)
        fn = SimCore.VehicleInf ? iGetStringDef(SimCore.VehicleInf, key, "") : "";
    C.fname = fn ? fn : "";

    tTire& T = car.TireObj[C.no];
    C.calc = Model_CalcFunc(&T.Descr);
    if (C.calc == nullptr || T.instance == nullptr) {
        LogErrF(EC_General, "Tire %s not initialized", PosText[C.no]);
        OutQuant_Cleanup();
        return -1;
    }
    C.decl = Model_DeclQuantsFunc(&T.Descr);
    C.inst = T.instance;
    const char* base = iGetStringDef(inf, "Tire.OutFName", "Tire");
    carModelCheck.baseName = base ? base : "Tire";
    carModelCheck.time = 0.0;
    C.IF.TireCalcMode = TireCalcModelCheck;
    tTireCheckVar* V = C.var;
    V[V_FZ].target = &C.IF.Frc_W[2];
    V[V_MU].target = &C.IF.muRoad;
    V[V_VW].target = &C.vWheel;
    V[V_ALPHA].target = &C.IF.Alpha;
    V[V_SLP].target = &C.IF.Slp;
    V[V_INCL].target = &C.IF.InclinAngle;
    V[V_TURN].target = &C.IF.Rim_turnv;

    for (int v = 0; v < 8; v++)
        if (runVariation(C, inf, v) < 0) {
            OutQuant_Cleanup();
            return -1;
        }

    /* the tire back to rest */
    const double fz = 0.5 * (V[V_FZ].start + V[V_FZ].end);
    // Replacing the contents keeps the address, so the variables' targets stay valid. The speeds
    // and slips are now zero, and the load set below is the middle of the last vertical force
    // range.
    C.IF = tTireIF{};
    C.IF.muRoad = 1.0;
    C.IF.TireCalcMode = TireCalcModelCheck;
    // Entries 0, 4 and 8 are the diagonal, so both frames become the identity.
    for (int k = 0; k < 9; k++)
        C.IF.C_Tr2Fr0[k] = C.IF.W_Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
    C.IF.Frc_W[2] = fz;
    // A tire model that does not find its own road contact is given a level road, with the normal
    // pointing up.
    if (Model_SlotInt(&T.Descr, TIRE_SLOT_OWNROADCONTACT) == 0)
        C.IF.Nev_0[2] = 1.0;
    // A thousand calls of 1000 s each let the tire's internal state settle at rest under this
    // load.
    for (int k = 0; k < RestCalls; k++)
        C.calc(C.inst, &C.IF, LongStep);
    ModelCheck_AddProgress(3);
    restore(phase);
    return 0;
}

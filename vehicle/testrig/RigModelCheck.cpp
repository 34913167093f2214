/*
 * The rig's run in the model check: its settings, the restrictions to the rigid two-axle car
 * without cab, platform and twin tires, the car at the origin, the two equilibria, the head of
 * "SPMM_Results.txt", the test families in their order and the clean-up that every way out
 * after the settings passes (results file closed, wheel carriers at rest, tire slips relaxed,
 * the rig switches of Vehicle off, the car's phase restored).
 *
 * The results file is written under a temporary name beside it and renamed when it is closed,
 * so a crash never leaves a torn file under its name. Car_ModelCheck restores its own copy of
 * car afterwards; the rig leaves the car as its last variation left it.
 */
#include "vehicle/testrig/testrigInt.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "numerics/NumSolve.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr double Tolerance = 1e-8;
constexpr double SlipMin = 1e-16;
constexpr const char* ResultsName = "SPMM_Results.txt";
const char* const WheelName[SPMM_NWHEELS] = {"FL", "FR", "RL", "RR"};

/* The unknown of corner i: the spring's unloaded length while it is open, else q0. */
double& cornerUnknown(int i)
{
    tSuspCorner* c = car.Corner[i];
    return c->spring.l0Free ? c->spring.offset : c->q[0];
}

double meanSteer(void)
{
    return 0.5 * (car.Corner[0]->tot[SUSP_RZ] + car.Corner[1]->tot[SUSP_RZ]);
}

void clearAccelerations(void)
{
    for (tBodyFrame* f : {&car.Fr1, &car.Fr1B})
        for (int k = 0; k < 3; k++)
            f->a_0[k] = f->alpha_0[k] = f->ra_zyx[k] = 0.0;
    car.FlexJoint.qpp[0] = car.FlexJoint.qpp[1] = 0.0;
    for (tMount& m : car.Mount) {
        for (int k = 0; k < 3; k++)
            m.a[k] = m.Frame.a_0[k] = m.Frame.alpha_0[k] = 0.0;
        m.rax = m.ray = 0.0;
    }
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        double* q = car.Corner[i]->q;
        q[2] = q[5] = q[8] = 0.0;
    }
}

/* The unknowns' current values, in the order of the residuals. */
void currentUnknowns(double* v)
{
    v[0] = car.Fr1.t_0[2];
    v[1] = car.Fr1.r_zyx[0];
    v[2] = car.Fr1.r_zyx[1];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        v[3 + i] = cornerUnknown(i);
    v[7] = VehicleControl.Steering.Ang;
    if (spmm.engine) {
        const tMount& m = car.Mount[MOUNT_ENG];
        for (int k = 0; k < 3; k++)
            v[8 + k] = m.t[k];
        v[11] = m.rx;
        v[12] = m.ry;
    }
}

int solve(void)
{
    for (int i = 0; i < SPMM_NUNK_MAX; i++)
        spmm.x[i] = 0.0;
    spmm.nIter = 0;
    return Num_NewtonSolve(spmm.nUnknown, SPMM_EquilibriumResidual, spmm.x, spmm.work, spmm.perm,
                           nullptr, Tolerance);
}

/* Step 9 of the run: body at the origin, every corner at rest without loads. */
void toOrigin(void)
{
    for (int k = 0; k < 3; k++)
        car.Fr1.t_0[k] = car.Fr1.r_zyx[k] = 0.0;
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        tSuspCorner* c = car.Corner[i];
        for (int j = 0; j < SUSP_NCOORD; j++) {
            c->q[3 * j] = c->q[3 * j + 1] = 0.0;
            c->GenFrc[j] = 0.0;
        }
        for (double* v : {c->Frc2C_1, c->Frc2C_2, c->Trq2C_1, c->Trq2C_2, c->Frc2CExt_1,
                          c->Trq2CExt_1, c->tire.FrcC, c->tire.TrqC})
            v[0] = v[1] = v[2] = 0.0;
    }
}

const char* orUnknown(const char* s)
{
    return s && *s ? s : "-- unknown --";
}

/* The tire of wheel i as named by the test run, else by the vehicle data set. */
const char* tireName(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "Tire.%d", i);
    const char* s = SimCore.TestRunInf ? iGetStringDef(SimCore.TestRunInf, key, "") : "";
    if (s && *s && std::strcmp(s, "-- unknown --") != 0)
        return s;
    return orUnknown(SimCore.VehicleInf ? iGetStringDef(SimCore.VehicleInf, key, "") : "");
}

void writeHead(FILE* fp)
{
    std::fputs("#############################################################################\n"
               "# SPMM modelcheck configuration and derived results\n"
               "#############################################################################\n",
               fp);
    char date[64];
    const time_t now = std::time(nullptr);
    SysStrFTime(date, sizeof date, "%Y-%m-%d  %H:%M:%S", &now);
    std::fprintf(fp, "\n%-18s:  %s\n", "Creation Date", date);
    std::fputs("\n\n", fp);
    std::fputs("Parameter Sets:\n---------------\n\n", fp);
    tInfo* tr = SimCore.TestRunInf;
    tInfo* vh = SimCore.VehicleInf;
    std::fprintf(fp, "%-18s:  %s\n", "Vehicle",
                 orUnknown(tr ? iGetStringDef(tr, "Vehicle", "") : ""));
    for (const char* s : {"Front", "Rear"}) {
        const char* key = s[0] == 'F' ? "SuspF.Kin.0.FName" : "SuspR.Kin.0.FName";
        const char* v = vh ? iGetStringDef(vh, key, "") : "";
        std::fprintf(fp, "%-18s:  %s\n", s[0] == 'F' ? "Susp Front" : "Susp Rear",
                     v && *v ? v : "(vehicle parameter set)");
    }
    const char* const label[SPMM_NWHEELS] = {"Tire front left", "Tire front right",
                                             "Tire rear left", "Tire rear right"};
    for (int i = 0; i < SPMM_NWHEELS; i++)
        std::fprintf(fp, "%-18s:  %s\n", label[i], tireName(i));
    std::fputs("\n\n", fp);
    std::fputs("Setup information:\n------------------\n\n", fp);
}

void writeSetup(FILE* fp)
{
    std::fputs("                      FL          FR          RL         RR\n"
               "---------------------------------------------------------------\n",
               fp);
    const struct {
        const char* label;
        double (*value)(const tSPMMWheel&);
    } rows[] = {
        {"X wheel center [mm] ", [](const tSPMMWheel& w) { return w.wc[0] * 1000.0; }},
        {"Y wheel center [mm] ", [](const tSPMMWheel& w) { return w.wc[1] * 1000.0; }},
        {"Z wheel center [mm] ", [](const tSPMMWheel& w) { return w.wc[2] * 1000.0; }},
        {"Toe [deg]           ", [](const tSPMMWheel& w) { return w.steer * SPMM_RadToDeg; }},
        {"Camber [deg]        ", [](const tSPMMWheel& w) { return w.cam * SPMM_RadToDeg; }},
        {"Normal force [N]    ", [](const tSPMMWheel& w) { return w.f[2]; }},
    };
    for (const auto& r : rows) {
        std::fputs(r.label, fp);
        for (const tSPMMWheel& w : SPMM.Wheel)
            std::fprintf(fp, "%8.2f   ", r.value(w));
        std::fputs("\n", fp);
    }
}

int openResults(void)
{
    /* a name cut short must not reach the file system */
    const int len = std::snprintf(spmm.resultsPath, sizeof spmm.resultsPath, "%s/%s",
                                  SimCore.Dir.ModelCheck, ResultsName);
    if (len < 0 || len >= static_cast<int>(sizeof spmm.resultsPath)) {
        spmm.resultsPath[0] = '\0';
        LogErrF(EC_Init, "SPMM modelcheck: results file name too long (folder '%s')",
                SimCore.Dir.ModelCheck);
        return -1;
    }
    spmm.results = std::fopen(Plat_TempSibling(spmm.resultsPath).c_str(), "w");
    if (!spmm.results) {
        LogErrF(EC_Init, "Can't open file '%s' for SPMM modelcheck", spmm.resultsPath);
        return -1;
    }
    return 0;
}

/* Closes the results file and puts it under its name; a file that could not be completed is
 * removed and reported. */
void closeResults(void)
{
    FILE* fp = spmm.results;
    if (!fp)
        return;
    spmm.results = nullptr;
    const std::string tmp = Plat_TempSibling(spmm.resultsPath);
    bool ok = std::ferror(fp) == 0 && std::fflush(fp) == 0 && Plat_FSync(fileno(fp)) == 0;
    ok = std::fclose(fp) == 0 && ok;
    if (!ok || Plat_Rename(tmp.c_str(), spmm.resultsPath) != 0) {
        LogErrF(EC_Init, "Can't write file '%s': %s", spmm.resultsPath, std::strerror(errno));
        Plat_Remove(tmp.c_str());
    }
}

bool hasTwin(int i)
{
    return (i == 2 || i == 3) && car.TwinTiresOn[0];
}

/* The clean-up's tire relaxation of wheel i: the carrier at rest at the origin, then the slip
 * angle and the longitudinal slip driven out, each within the settling's cycle count. */
void relaxTire(int i)
{
    tSuspCorner* c = car.Corner[i];
    tTire* T = &car.TireObj[i];
    T->IF.Rim_rotv = T->IF.Rim_rot = 0.0;
    if (hasTwin(i)) {
        tTireIF& tw = car.TireObj[CAR_NWHEELS + i - 2].IF;
        tw.Rim_rotv = tw.Rim_rot = 0.0;
    }
    tBodyFrame& f = c->frame;
    for (int k = 0; k < 9; k++)
        f.Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
    /* the tire reads the carrier-axis values, which equal the Fr0 ones at rest */
    for (int k = 0; k < 3; k++)
        f.t_0[k] = f.v_0[k] = f.omega_0[k] = f.v_1[k] = f.omega_1[k] = 0.0;
    auto setVy = [&f](double vy) { f.v_0[1] = f.v_1[1] = vy; };
    for (int n = 0; n < spmm.nCycWait && std::fabs(T->IF.Alpha) >= SlipMin; n++) {
        setVy(-400.0 * T->IF.Alpha);
        CarCorner_TireIn(c, T);
        CarCorner_TireCalc(SPMM_Dt, c, T);
    }
    setVy(0.0);
    for (int n = 0; n < spmm.nCycWait && std::fabs(T->IF.Slp) >= SlipMin; n++) {
        T->IF.Rim_rotv = -4000.0 * T->IF.Slp;
        CarCorner_TireIn(c, T);
        CarCorner_TireCalc(SPMM_Dt, c, T);
    }
    T->IF.Rim_rotv = 0.0;
}

int cleanUp(int rv, int phase)
{
    closeResults();
    for (int i = 0; i < SPMM_NWHEELS; i++)
        relaxTire(i);
    Vehicle.RigMode = Vehicle.PASMode = Vehicle.RackLock = 0;
    Car_SetSimPhase(phase);
    if (rv > 0)
        LogErrF(EC_Init, "Calculating SPMM aborted");
    return rv;
}

const char* restriction(void)
{
    if (VehicleModelId != 0)
        return "SPMM modelcheck does not support flexible vehicle body";
    if (Vehicle_nAxle != 0)
        return "SPMM modelcheck supports only 2-axle vehicle model";
    if (car.Mount[MOUNT_CAB].Active || car.Mount[MOUNT_PLF].Active)
        return "SPMM modelcheck does not support cab and platform bodies";
    if (car.TwinTiresOn[0])
        return "SPMM modelcheck does not work with twin tires";
    return nullptr;
}

/* Every settling, every variation's preparation and the clean-up's relaxations step up to
 * nCycWait cycles of 1 ms: 2e9 are 23 days of rig time per settling. 1e6 are 1000 s. */
constexpr int CycWaitDefault = 3000;
constexpr int CycWaitMax = 1000000;

/* The settings of the selection; -1 (with the default cycle count kept) when one is refused. */
int readSettings(tInfo* inf)
{
    spmm.verbose = iGetIntDef(inf, "SPMM.Verbose", 0);
    spmm.nCycWait = iGetIntDef(inf, "SPMM.nCycWait", CycWaitDefault);
    spmm.qRackLim = iGetDoubleDef(inf, "SPMM.qRackLim", 1e-6);
    spmm.fac_Rack2Zero = iGetDoubleDef(inf, "SPMM.fac_Rack2Zero", 2.0);
    spmm.resetSteer = iGetIntDef(inf, "SPMM.ResetSteer", 1);
    spmm.updateRate = std::clamp(iGetIntDef(inf, "SPMM.UpdateRate", 5), 1, 1000);
    spmm.decim = 1000 / spmm.updateRate;
    if (spmm.nCycWait > CycWaitMax) {
        LogErrF(EC_Init, "SPMM modelcheck: 'SPMM.nCycWait' = %d exceeds the limit of %d cycles",
                spmm.nCycWait, CycWaitMax);
        spmm.nCycWait = CycWaitDefault;
        return -1;
    }
    return 0;
}

/* Steps 9 to 18: the car on the rig in its equilibrium, the results file's head; 0 or -1. */
int setUp(void)
{
    toOrigin();
    for (int n = 0; n < spmm.nCycWait; n++)
        CarCorner_CalcKin(SPMM_Dt);
    spmm.refSteer = meanSteer();
    Car_SetSimPhase(SP_PrepModelKO);
    Vehicle.PASMode = 0;
    DrivMan.SteerBy = SteerBy_Angle;
    if (SPMM_CheckEquations() < 0)
        return -1;

    for (double& r : spmm.ref)
        r = 0.0;
    if (solve() > 0) {
        LogErrF(EC_Init, "Calculating vehicle equilibrium for SPMM modelcheck (nIter=%d)",
                spmm.nIter);
        return -1;
    }
    Car_SetSimPhase(SP_PrepWhlPlane);
    currentUnknowns(spmm.ref);
    if (solve() > 0) {
        LogErrF(EC_Init, "Calculating vehicle equilibrium for SPMM modelcheck (2) (nIter=%d)",
                spmm.nIter);
        return -1;
    }
    if (spmm.verbose)
        SPMM_PrintState("Initial state after set-up", 0.0);

    writeHead(spmm.results);
    SPMM_GetState(&SPMM_staruh);
    SPMM_CalcQuants();
    writeSetup(spmm.results);
    std::fputs("\n\n", spmm.results);
    std::fputs("Derived results:\n----------------\n", spmm.results);
    SPMM_GetState(&SPMM_init);
    return 0;
}

int runFamilies(tInfo* inf, tInfo* cfg)
{
    const struct {
        int (*run)(tInfo*, tInfo*);
        const char* failed;
    } families[] = {
        {SPMM_TestVertical, "Calculating SPMM vertical motion failed"},
        {SPMM_TestRoll, "Calculating SPMM roll motion failed"},
        {SPMM_TestSteer, "Calculating SPMM steering motion failed"},
        {SPMM_TestLatComp, "Calculating SPMM lateral compliance test failed"},
        {SPMM_TestAlignComp, "Calculating SPMM aligning torque compliance test failed"},
        {SPMM_TestLongComp, "Calculating SPMM longitudinal compliance test failed"},
    };
    for (const auto& f : families) {
        const int rv = f.run(inf, cfg);
        if (rv < 0)
            LogErrF(EC_Init, "%s", f.failed);
        if (rv != 0)
            return rv;
    }
    return 0;
}

/* The configurator named by the selection, read from the project's "Misc"; NULL without one. */
int readConfigurator(tInfo** cfg)
{
    *cfg = nullptr;
    if (!spmm.configurator[0])
        return 0;
    tInfo* inf = InfoCreate();
    if (!inf) {
        LogErrF(EC_Init, "SPMM modelcheck configurator: Memory allocation failed");
        return -1;
    }
    *cfg = inf;
    const char* path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Misc", spmm.configurator);
    return iReadFile(nullptr, inf, path, "SPMM modelcheck configurator") != 0 ? -1 : 0;
}

/* Steps 4 to 21 with the configurator destroyed on every path. */
int run(tInfo* inf)
{
    tInfo* cfg = nullptr;
    int rv = readConfigurator(&cfg);
    if (rv == 0) {
        for (int i = 0; i < SPMM_NWHEELS; i++) {
            const auto* tc = static_cast<const tTireCommon*>(car.TireObj[i].instance);
            spmm.radialDamping[i] = tc ? tc->RadialDamping : 0.0;
        }
        spmm.engine = car.Mount[MOUNT_ENG].Active ? 1 : 0;
        spmm.nUnknown = spmm.engine ? 13 : 8;
        SPMM = tSPMM{};
        SPMM_staruh = tSPMMState{};
        SPMM_init = tSPMMState{};
        spmm.arbOff = spmm.wheelStrap = 0;
        rv = openResults();
    }
    if (rv == 0)
        rv = setUp();
    if (rv == 0) {
        spmm.steerRatio = Steering.L.iSteer2q;
        if (std::fabs(spmm.steerRatio) < 1e-9) {
            LogErrF(EC_Init, "SPMM: failed to read steering ratio wheel->rack");
        } else {
            Car_SetSimPhase(SP_Sim);
            Vehicle.RigMode = 1;
            Vehicle.PASMode = 1;
            Vehicle.RackLock = 0;
            Steering_SaveState();
            rv = runFamilies(inf, cfg);
        }
    }
    InfoDestroy(cfg);
    return rv;
}

} // namespace

int SPMM_ModelCheck(tInfo* inf)
{
    const int phase = static_cast<int>(Car.SimPhase);
    spmm.simState = SimCore.State;
    if (iGetIntDef(inf, "SPMM.DoIt", 0) != 1)
        return 0;
    spmm.results = nullptr;
    /* read before the restrictions: the clean-up of a refused car relaxes its tires with this
     * run's cycle count, not with a previous run's */
    if (readSettings(inf) < 0)
        return cleanUp(-1, phase);
    if (const char* why = restriction()) {
        LogErrF(EC_Init, "%s", why);
        return cleanUp(-1, phase);
    }
    const char* name = iGetStringDef(inf, "SPMM.Configurator.FName", "");
    std::snprintf(spmm.configurator, sizeof spmm.configurator, "%s", name ? name : "");
    return cleanUp(run(inf), phase);
}

int SPMM_CheckKeys(tInfo* inf, tInfo* cfg)
{
    if (iGetIntDef(inf, "SPMM.DoIt", 0) != 1)
        return 0;
    if (readSettings(inf) < 0)
        return -1;
    spmm.keysOnly = 1;
    const int rv = runFamilies(inf, cfg);
    spmm.keysOnly = 0;
    spmm.wheelStrap = spmm.arbOff = 0;
    return rv < 0 ? -1 : 0;
}

void SPMM_EquilibriumResidual(const double* x, double* r, void*)
{
    spmm.nIter++;
    spmm.nEval++;
    const double* ref = spmm.ref;
    car.Fr1.t_0[2] = ref[0] + x[0];
    car.Fr1.r_zyx[0] = ref[1] + x[1];
    car.Fr1.r_zyx[1] = ref[2] + x[2];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        cornerUnknown(i) = ref[3 + i] + x[3 + i];
    VehicleControl.Steering.Ang = ref[7] + x[7];
    if (spmm.engine) {
        tMount& m = car.Mount[MOUNT_ENG];
        for (int k = 0; k < 3; k++)
            m.t[k] = ref[8 + k] + x[8 + k];
        m.rx = ref[11] + x[11];
        m.ry = ref[12] + x[12];
    }
    clearAccelerations();
    Car_Calc(0.0);

    r[0] = car.Fr1.a_0[2];
    r[1] = car.Fr1.ra_zyx[0];
    r[2] = car.Fr1.ra_zyx[1];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        r[3 + i] = car.Corner[i]->q[2];
    r[7] = meanSteer() - spmm.refSteer;
    if (spmm.engine) {
        const tMount& m = car.Mount[MOUNT_ENG];
        for (int k = 0; k < 3; k++)
            r[8 + k] = m.a[k];
        r[11] = m.rax;
        r[12] = m.ray;
    }
    SPMM_PrintIter(x, r);
}

void SPMM_PrintIter(const double* x, const double* r)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char xs[SPMM_NUNK_MAX * 24 + 8], fs[SPMM_NUNK_MAX * 24 + 8];
    int nx = std::snprintf(xs, sizeof xs, "x:");
    int nf = std::snprintf(fs, sizeof fs, "f:");
    for (int i = 0; i < spmm.nUnknown; i++) {
        nx += std::snprintf(xs + nx, sizeof xs - nx, " %8g", x[i]);
        nf += std::snprintf(fs + nf, sizeof fs - nf, " %8g", r[i]);
    }
    Log("%3d: %s   %s\n", spmm.nIter, xs, fs);
}

int SPMM_CheckEquations(void)
{
    if (spmm.engine) {
        SPMM_Eng_MV_Kin_Calc();
        SPMM_Eng_MV_Dyn_Calc();
    } else {
        SPMM_MV_Kin_Calc();
        SPMM_MV_Dyn_Calc();
    }
    int rv = 0;
    for (int k = 0; k < SPMM_NWHEELS; k++) {
        const double a = car.A[k][k];
        if (!(std::isfinite(a) && a > 0.0)) {
            LogErrF(EC_Init,
                    "SPMM modelcheck: the %s wheel carrier has no mass along its travel "
                    "(A[%d][%d] = %g)",
                    WheelName[k], k, k, a);
            rv = -1;
        }
    }
    if (!spmm.engine)
        return rv;
    /* the pivots of the engine block's LDL^T, in the order the dynamics takes them */
    enum { R0 = 4, N = 5 };
    static const char* const coord[N] = {"x", "y", "z", "rx", "ry"};
    double L[N][N] = {}, d[N];
    /* A pivot is held when it stands out of the rounding of the block's entries of its kind
     * (masses for x, y, z, inertias for rx, ry): a zero inertia turned by a small angle leaves
     * a pivot of some 1e-17 of the others, not an exact zero. */
    double scale[2] = {0.0, 0.0};
    for (int j = 0; j < N; j++)
        scale[j < 3 ? 0 : 1] = std::max(scale[j < 3 ? 0 : 1], std::fabs(car.A[R0 + j][R0 + j]));
    for (int j = 0; j < N; j++) {
        d[j] = car.A[R0 + j][R0 + j];
        for (int k = 0; k < j; k++)
            d[j] -= L[j][k] * L[j][k] * d[k];
        if (!(std::isfinite(d[j]) && d[j] > 1e-12 * scale[j < 3 ? 0 : 1])) {
            LogErrF(EC_Init,
                    "SPMM modelcheck: the engine's mass and inertia do not hold its joint "
                    "coordinate %s (pivot %g)",
                    coord[j], d[j]);
            return -1;
        }
        for (int i = j + 1; i < N; i++) {
            double s = car.A[R0 + i][R0 + j];
            for (int k = 0; k < j; k++)
                s -= L[i][k] * L[j][k] * d[k];
            L[i][j] = s / d[j];
        }
    }
    return rv;
}

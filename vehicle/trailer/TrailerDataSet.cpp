/*
 * One trailer from its data set ("Kestrion-Trailer 9"): model kind and equations, tires,
 * bodies and loads, wheel carriers and suspensions, hitch, aerodynamics and basic dimensions,
 * the combined bodies and geometric values the rest of the model works with, and finally its
 * quantities. Every position of the data set is stored relative to "RefPointInputSystem"; the
 * test run's loads are already in Fr1.
 *
 * Errors of New are class Initialization. Read failures of required keys are counted by the
 * parameter access layer and compared after the tires, after the wheel carriers and after the
 * suspensions only, so a missing kind-specific hitch key is reported while New returns 0 (the
 * test-run start sees the logged error). Every failure path tears the trailer down.
 *
 * Threads: the test-run start thread, while no cycle runs.
 */
#include "vehicle/Trailer.h"
#include "vehicle/trailer/TrailerEquations.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "numerics/NumUtil.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Converts angles given in degrees in the data set; the default articulation limit of 70 becomes
// about 1.2217 rad.
constexpr double Deg2Rad = 0.017453292;

// One model kind: the name used in the data set, its axle count and the three equation functions
// that Trailer_NewOne copies into the model.
struct tKindRow {
    const char* name;
    int nAxle;
    tTrailerEqFunc kin, dyn, rot;
};

// The row index is stored as ModelKind, so the rows must keep the order of the TrailerModel_
// constants. isDrawbar depends on it too: it takes every kind after Semi_3Axle as a drawbar
// trailer.
const tKindRow Kinds[5] = {
    {"Semi_1Axle", 1, Trailer_Semi1Axle_MV_Kin_Calc, Trailer_Semi1Axle_MV_Dyn_Calc,
     Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc},
    {"Semi_2Axle", 2, Trailer_Semi2Axle_MV_Kin_Calc, Trailer_Semi2Axle_MV_Dyn_Calc,
     Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc},
    {"Semi_3Axle", 3, Trailer_Semi3Axle_MV_Kin_Calc, Trailer_Semi3Axle_MV_Dyn_Calc,
     Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc},
    {"Drawbar_2Axle", 2, Trailer_Drawbar2Axle_MV_Kin_Calc, Trailer_Drawbar2Axle_MV_Dyn_Calc,
     Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc},
    {"Drawbar_3Axle", 3, Trailer_Drawbar3Axle_MV_Kin_Calc, Trailer_Drawbar3Axle_MV_Dyn_Calc,
     Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc},
};

/* Three values over the defaults in v. A required key that is missing counts as a failed read;
 * a key with fewer than three values is refused with a message (a vector with a missing
 * coordinate silently moved the point). false after a message. */
bool readVec(tInfo* inf, const char* key, double v[3], bool required)
{
    // Reading goes into a copy, so a table with one or two values cannot leave v half overwritten.
    double buf[3] = {v[0], v[1], v[2]};
    int rows = 0;
    const int r = required ? iGetTableBuf(inf, key, buf, 3, 1, &rows) : iGetTableBufOpt(inf, key, buf, 3, 1, &rows);
    // When nothing was read, v keeps the caller's default. That is a success for an optional key
    // and a failure for a required one.
    if (r != 0)
        return !required;
    if (rows != 3) {
        LogErrF(EC_Init, "Trailer: '%s' needs 3 values, got %d", key, rows);
        return false;
    }
    for (int k = 0; k < 3; k++)
        v[k] = buf[k];
    return true;
}

/* A body's mass (above 0 where required, else not negative) and its inertia's diagonal (not
 * negative); false after the message naming the key. */
bool bodyOk(const char* name, const tMassBody& b, bool massPositive)
{
    // The comparisons are negated so that a NaN, for which every ordered comparison is false, is
    // refused as well.
    if (massPositive ? !(b.mass > 0) : !(b.mass >= 0)) {
        LogErrF(EC_Init, "Trailer: '%s.mass' = %g must be %s", name, b.mass, massPositive ? "above 0" : "0 or more");
        return false;
    }
    for (int a = 0; a < 3; a++)
        if (!(b.I[a][a] >= 0)) {
            LogErrF(EC_Init, "Trailer: '%s.I' has the negative value %g on its diagonal", name, b.I[a][a]);
            return false;
        }
    return true;
}

/* A joint or hitch value that must not be negative; false after the message. */
bool notNegative(const char* key, double v)
{
    if (!(v >= 0)) {
        LogErrF(EC_Init, "Trailer: '%s' = %g must be 0 or more", key, v);
        return false;
    }
    return true;
}

void sub3(double* a, const double* b)
{
    for (int k = 0; k < 3; k++)
        a[k] -= b[k];
}

double dist3(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/* The wheel carrier's position as read (the design position of a drawbar trailer's front
 * corners is later taken from the pivot joint). */
const double* carrier(const tTrailerModel* tr, int i)
{
    return tr->Corner[i]->carrier.pos;
}

bool isDrawbar(const tTrailerModel* tr)
{
    return tr->ModelKind > TrailerModel_Semi_3Axle;
}

// The common way out of Trailer_NewOne: tears the trailer down and gives the -1 that New returns.
int fail(tTrailer* tp, tTrailerModel* tr)
{
    Trailer_DeleteOne(tp, tr);
    return -1;
}

/* Steps 10: the tires of the wheels (errors logged, checked by the caller). */
void newTires(tInfo* inf, tTrailerModel* tr)
{
    // Wheels are numbered from 10 for the first trailer and from 20 for the second, so wheel 3 of
    // the second is 23. A twin tire shares its partner's number and differs in the last argument
    // of Tire_New.
    const int base = tr->Index == 1 ? 20 : 10;
    for (int i = 0; i < tr->nWheel; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "Tire.%d", i);
        const char* name = iGetStringDef(inf, key, "");
        if (!name || !*name) {
            LogErrF(EC_Init, "Trailer: No key '%s' or empty entry", key);
            // The loop goes on after a missing name, so one run reports every wheel without a
            // tire. Trailer_NewOne then fails because the count of logged errors has changed.
            continue;
        }
        const std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Tire", name);
        const int side = i % 2 == 0 ? 1 : -1;
        Tire_New(tr->Tire[i], path.c_str(), base + i, side, 0);
        if (Trailer_HasTwinTire(tr, i))
            Tire_New(tr->Tire[TRAILER_NWHEELS + i], path.c_str(), base + i, side, 1);
    }
}

/* Steps 14 to 16: the test run's loads, in Fr1. */
void readTestRunLoads(tTrailer* tp, tTrailerModel* tr)
{
    tMassBody* loads[3] = {&tr->Load0, &tr->Load1, &tr->Load2};
    tInfo* run = SimCore.TestRunInf;
    // Without a test run the loop does not start and the loads stay as the caller cleared them.
    // MassBody_Clear must therefore have run on them before this function is called.
    for (int j = 0; j < 3 && run; j++) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "TrailerLoad.%d", j);
        tMassBody b;
        const int r = MassBody_ReadOptional(run, prefix, &b);
        // An absent load is skipped and the next index is still tried, so a test run may define
        // load 2 without load 1. A load that cannot be read ends the loop.
        if (r == 1)
            continue;
        if (r < 0) {
            LogErrF(EC_Init, "%s failed", prefix);
            break;
        }
        *loads[j] = b;
        MassBody_Add(&tr->Load, &b);
        MassBody_ZeroSmall(&tr->Load, 1e-10);
    }
    // Runs for all three loads, read or not, so the trailer's record also shows absent ones with
    // the cleared values.
    for (int j = 0; j < 3; j++) {
        tp->Load[j].mass = loads[j]->mass;
        tp->Load[j].tx = loads[j]->pos[0];
        tp->Load[j].ty = loads[j]->pos[1];
        tp->Load[j].tz = loads[j]->pos[2];
    }
}

/* Step 17: trim loads while the data set has "TrimLoad.<j>.mass" as a plain key. */
void readTrimLoads(tInfo* inf, tTrailerModel* tr)
{
    for (int j = 0;; j++) {
        char prefix[32], key[40];
        std::snprintf(prefix, sizeof prefix, "TrimLoad.%d", j);
        std::snprintf(key, sizeof key, "%s.mass", prefix);
        // The first index without a mass key ends the list: with TrimLoad.0 and TrimLoad.2 given,
        // the latter is never read.
        if (InfoGetKeyKind(inf, key) != 1)
            break;
        tMassBody b;
        const int r = MassBody_ReadOptional(inf, prefix, &b);
        if (r == 0) {
            // The shift to Fr1 has to come before the load is added, since the sum works out a
            // common centre from positions that must share one origin.
            sub3(b.pos, tr->RefPointInputSystem);
            MassBody_Add(&tr->TrimLoad, &b);
            MassBody_ZeroSmall(&tr->TrimLoad, 1e-10);
        } else if (r < 0) {
            LogErrF(EC_Init, "TrimLoad '%s' failed", prefix);
        }
    }
}

/* Step 18: pivot and drawbar of a drawbar trailer. false after a message. */
bool readDrawbar(tInfo* inf, tTrailerModel* tr)
{
    // Each check is called before "&& ok", so it runs even after an earlier one failed and one
    // start reports several wrong keys.
    bool ok = true;
    const double* ref = tr->RefPointInputSystem;
    tTrPivot& P = tr->Pvt;
    tTrDrawbar& D = tr->Drw;
    MassBody_Read(inf, "Pvt.Bdy", &P.Bdy);
    ok = bodyOk("Pvt.Bdy", P.Bdy, false) && ok;
    sub3(P.Bdy.pos, ref);
    ok = readVec(inf, "Pvt.Joint.pos", P.Joint.pos, false) && ok;
    sub3(P.Joint.pos, ref);
    // Bdy stays in Fr1 for the combined bodies built later, while Mass is the same body measured
    // from the pivot joint. The joint must already be in Fr1 when it is subtracted.
    P.Mass = P.Bdy;
    sub3(P.Mass.pos, P.Joint.pos);

    MassBody_Read(inf, "Drw.Bdy", &D.Bdy);
    ok = bodyOk("Drw.Bdy", D.Bdy, false) && ok;
    /* The drawbar carries its mass at its joint: its angle about y has no inertia but its own
     * (a zero gave a non-finite state at the start, naming nothing). The dolly's angle has the
     * front axle's too, so a zero pivot body is taken. */
    if (ok && !(D.Bdy.I[1][1] > 0)) {
        LogErrF(EC_Init, "Trailer: 'Drw.Bdy.I' = %g %g %g needs a pitch inertia (its second value) above 0",
                D.Bdy.I[0][0], D.Bdy.I[1][1], D.Bdy.I[2][2]);
        ok = false;
    }
    sub3(D.Bdy.pos, ref);
    ok = readVec(inf, "Drw.Joint.pos", D.Joint.pos, false) && ok;
    sub3(D.Joint.pos, ref);
    // From here on the drawbar's joint is measured from the pivot joint, not from the Fr1 origin.
    sub3(D.Joint.pos, P.Joint.pos);
    D.Mass = D.Bdy;
    sub3(D.Mass.pos, P.Joint.pos);
    // Two subtractions are needed because the drawbar joint is itself relative to the pivot. With
    // the pivot at x = 5, the drawbar joint at 6 and the mass at 7.5, the joint becomes 1 and the
    // mass 7.5 - 5 - 1 = 1.5.
    sub3(D.Mass.pos, D.Joint.pos);

    P.Joint.c = iGetDoubleDef(inf, "Pvt.Joint.c", 0);
    P.Joint.k = iGetDoubleDef(inf, "Pvt.Joint.k", 0);
    D.Joint.c = iGetDoubleDef(inf, "Drw.Joint.c", 0);
    D.Joint.k = iGetDoubleDef(inf, "Drw.Joint.k", 0);
    // These four are chained, so just the first negative value among them is reported; the result
    // still includes the earlier checks.
    ok = notNegative("Pvt.Joint.c", P.Joint.c) && notNegative("Pvt.Joint.k", P.Joint.k) &&
         notNegative("Drw.Joint.c", D.Joint.c) && notNegative("Drw.Joint.k", D.Joint.k) && ok;
    return ok;
}

/* Steps 36 to 38: stiffness and damping of the hitch. false: New fails. */
bool readHitchSprings(tInfo* inf, tTrailerModel* tr, double c0)
{
    const bool drawbar = isDrawbar(tr);
    // The ratio of stiffness to damping. It divides c0 below, which is why zero, negative and NaN
    // values are refused.
    const double ck = iGetDoubleDef(inf, "Hitch.c_k", drawbar ? 100 : 20);
    if (!(ck > 0)) {
        LogErrF(EC_Init, "%s", "Damping of trailer hitch must be greater than zero");
        return false;
    }
    const double c = iGetDoubleDef(inf, "Hitch.c", c0);
    // The default damping comes from c0, not from a stiffness given as "Hitch.c": a data set that
    // changes the stiffness alone keeps the damping of the default spring.
    const double k = iGetDoubleDef(inf, "Hitch.k", c0 / ck);
    for (int a = 0; a < 3; a++) {
        tr->Hitch.c[a] = c;
        tr->Hitch.k[a] = k;
    }
    // A drawbar's hitch gets a thousandth of the common stiffness and damping in z. This is done
    // before the per-axis keys are read, so a "Hitch.c_z" in the data set is taken as it stands.
    if (drawbar) {
        tr->Hitch.c[2] *= 0.001;
        tr->Hitch.k[2] *= 0.001;
    }
    static const char* const cKeys[3] = {"Hitch.c_x", "Hitch.c_y", "Hitch.c_z"};
    static const char* const kKeys[3] = {"Hitch.k_x", "Hitch.k_y", "Hitch.k_z"};
    for (int a = 0; a < 3; a++) {
        const double cv = iGetDoubleDef(inf, cKeys[a], tr->Hitch.c[a]);
        // A negative axis value is logged and the common value stays in place; the function still
        // returns true.
        if (cv < 0)
            LogErrF(EC_Init, "%s", "Spring value of trailer hitch must be greater than zero");
        else
            tr->Hitch.c[a] = cv;
        const double kv = iGetDoubleDef(inf, kKeys[a], tr->Hitch.k[a]);
        if (kv < 0)
            LogErrF(EC_Init, "%s", "Damper value of trailer hitch must be greater than zero");
        else
            tr->Hitch.k[a] = kv;
    }
    return true;
}

/* Step 40, FifthWheel: rotational springs, dampers and play. */
void readFifthWheel(tInfo* inf, tTrailerModel* tr)
{
    // Reads one common value and then one for each axis, with the common one as default. A
    // negative common value counts as 0. A negative axis value leaves out[a] untouched, which is
    // the 0 of the cleared record and not the common value, unlike in readHitchSprings.
    auto perAxis = [&](const char* common, const char* const keys[3], double out[3], const char* msg) {
        double v = iGetDoubleDef(inf, common, 0);
        if (v < 0) {
            LogErrF(EC_Init, "%s", msg);
            v = 0;
        }
        for (int a = 0; a < 3; a++) {
            const double va = iGetDoubleDef(inf, keys[a], v);
            if (va < 0)
                LogErrF(EC_Init, "%s", msg);
            else
                out[a] = va;
        }
    };
    static const char* const cKeys[3] = {"Hitch.FifthWheel.c_x", "Hitch.FifthWheel.c_y", "Hitch.FifthWheel.c_z"};
    static const char* const kKeys[3] = {"Hitch.FifthWheel.k_x", "Hitch.FifthWheel.k_y", "Hitch.FifthWheel.k_z"};
    perAxis("Hitch.FifthWheel.c", cKeys, tr->FifthWheel.c, "Spring value of trailer hitch must be greater than zero");
    perAxis("Hitch.FifthWheel.k", kKeys, tr->FifthWheel.k, "Damper value of trailer hitch must be greater than zero");
    double play[3] = {0, 0, 0};
    // The result is not needed: after a wrong number of values the message is logged and play is
    // still all zero.
    readVec(inf, "Hitch.FifthWheel.RotPlay", play, false);
    // The sign of the play is dropped and degrees become radians, so -2 gives 0.0349. The log
    // below converts back to degrees.
    for (int a = 0; a < 3; a++)
        tr->FifthWheel.Play[a] = std::fabs(play[a]) * Deg2Rad;
    if (SimCore.LogVerbose) {
        const double* c = tr->FifthWheel.c;
        const double* k = tr->FifthWheel.k;
        const double* p = tr->FifthWheel.Play;
        Log("HitchFifthWheel:\n");
        Log("Spring [Nm/rad]: %8.4f\t%8.4f\t%8.4f\n", c[0], c[1], c[2]);
        Log("Damper [Nms/rad]: %8.4f\t%8.4f\t%8.4f\n", k[0], k[1], k[2]);
        Log("Play [deg]: %8.4f\t%8.4f\t%8.4f\n", p[0] * 57.29577951, p[1] * 57.29577951, p[2] * 57.29577951);
    }
}

/* Step 45: the tire results before the first step. */
void initTireResults(tTrailerModel* tr)
{
    // Needs the frames that tr->Kin fills. The contact point is placed one rolling radius from the
    // wheel centre, against the cross product of the trailer's x axis and the wheel's y axis. On a
    // level trailer these are (1,0,0) and (0,1,0), the product is (0,0,1) and the point lies at
    // (0,0,-r).
    const double* R1 = tr->Fr1.Tr2Fr0;
    const double ex[3] = {R1[0], R1[3], R1[6]};
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        tSuspCorner* c = tr->Corner[i];
        const double* W = c->frame.Tr2Fr0;
        const double ey[3] = {W[1], W[4], W[7]};
        const double cr[3] = {ex[1] * ey[2] - ex[2] * ey[1], ex[2] * ey[0] - ex[0] * ey[2], ex[0] * ey[1] - ex[1] * ey[0]};
        const auto* tc = static_cast<const tTireCommon*>(tr->Tire[i]->instance);
        // Corners without a tire instance, such as those beyond the model's axles, get a radius of
        // 0.3.
        const double r = tc ? tc->KinRollRadius : 0.3;
        tCornerTireOut& o = c->tire;
        o.Z_W_0[0] = o.Z_W_0[1] = 0.0;
        o.Z_W_0[2] = 1.0;
        o.CP_dist = r;
        for (int k = 0; k < 3; k++)
            o.CP_0[k] = -r * cr[k];
        if (Trailer_HasTwinTire(tr, i))
            c->tireTwin.CP_dist = r;
    }
}

/* Step 46: the aero model, its marker and default reference length. */
void newAero(tInfo* inf, tTrailerModel* tr, int vhclClass)
{
    double marker[3] = {0, 0, 0};
    readVec(inf, "Aero.Marker.pos", marker, false);
    sub3(marker, tr->RefPointInputSystem);
    int rows = 0;
    double* skin = iGetTableDef(inf, "Vehicle.OuterSkin", nullptr, 1, &rows);
    // Without an outer skin of six values the length is 2 for each axle, so 6 for three axles. It
    // must be taken before the marker is moved to the pivot joint below, because the skin's values
    // are not relative to that joint.
    tr->Aero.lReference = skin && rows == 6 ? marker[0] - skin[0] : 2.0 * tr->nAxle;
    std::free(skin);
    if (isDrawbar(tr))
        sub3(marker, tr->Pvt.Joint.pos);
    std::memcpy(tr->Aero.RefPos_1, marker, sizeof marker);
    // Called last, so the reference position and length are already in the structure handed over.
    Aero_New(inf, &tr->Aero, vhclClass);
}

} // namespace

// Tabulates the pole of a four-bar hitch, the point where the lines of its two legs cross, for yaw
// angles of 0, 1, 2 and so on degrees. It turns one leg in small steps and solves the rest of the
// linkage at each. Returns the number of poles stored, at most TRAILER_NTRAPEZ; entries beyond
// that are not written.
int Trailer_TrapezPoles(double b1, double b2, double ab, double* X, double* Y)
{
    const double pi = 3.14159265358979323846;
    // The leg's length and starting angle follow from the symmetric position. With b1 = 0.4, b2 =
    // 0.8 and ab = 0.5, L is about 0.539 and phi about 0.381 rad.
    const double L = std::sqrt((b2 - b1) * (b2 - b1) / 4 + ab * ab);
    double phi = std::atan((b2 - b1) / (2 * ab));
    int n = 0;
    // A NaN angle, as from ab = 0 with equal widths, makes this condition false at once and no
    // pole is stored.
    while (phi < pi && n < TRAILER_NTRAPEZ) {
        const double J = -L * std::cos(phi);
        const double M = b1 + L * std::sin(phi);
        const double O = J * J + M * M;
        const double N = (b2 * b2 - J * J - M * M - L * L) / (2 * L);
        const double Q2 = O - N * N;
        // Leaves out leg angles at which the linkage cannot close, and keeps the root and the
        // divisions by O and b2 defined.
        if (O > 0 && Q2 >= 0 && b2 != 0) {
            const double Q = std::sqrt(Q2);
            const double R = (J * N + Q * M) / O;
            const double sg = (J + L * R) / b2;
            const double sd = (Q * J - M * N) / O;
            if (std::fabs(sg) <= 1 && std::fabs(sd) <= 1) {
                const double gamma = std::asin(sg) * 57.29577951;
                // gamma is in degrees and n doubles as the next whole degree wanted, so a pole is
                // stored when gamma reaches n. The small tolerance lets the symmetric position
                // count as degree 0 despite rounding.
                if (n - gamma < 1e-5) {
                    const double delta = std::asin(sd);
                    // The law of sines gives the distance from the front joint along the leg to
                    // the pole. In the example above the first pole is x = 0.5, y = 0. Parallel
                    // legs make the sine zero; the finite check then drops the result.
                    const double D = R * b1 / std::sin(phi - delta);
                    const double x = std::cos(phi) * D, y = -0.5 * b1 + std::sin(phi) * D;
                    if (std::isfinite(x) && std::isfinite(y)) {
                        X[n] = x;
                        Y[n] = y;
                        n++;
                    }
                }
            }
        }
        phi += 0.0001;
    }
    return n;
}

int Trailer_NewOne(tInfo* inf, tTrailer* tp, tTrailerModel* tr, int index)
{
    /* 1, 2 */
    const int nLog0 = Log_nError;
    // Error counts at entry. Later comparisons with them catch failures in calls that return
    // nothing, such as newTires.
    const int nRead0 = iGetErrorCount();
    if (!inf || FileIdent_Check(inf, "Trailer", 9, 9, nullptr) != 0)
        return fail(tp, tr);

    /* 3, 4 */
    const char* frameName = index == 1 ? "Trailer2_Fr1A" : "Trailer_Fr1A";
    const int vhclClass = index == 1 ? VhclClass_Trailer2 : VhclClass_Trailer;
    // The rest of the function relies on these zeros: a null tire instance means no tire, and
    // optional values that are not set stay 0. Trailer_WireRecord has to come after the clearing,
    // which would wipe the pointers it sets.
    std::memset(static_cast<void*>(tr), 0, sizeof *tr);
    std::memset(static_cast<void*>(tp), 0, sizeof *tp);
    tr->Index = index;
    Trailer_WireRecord(tr);
    tp->HitchCoupling = 1.0;
    Trailer_SetSimPhase(tp, SP_Init);

    /* 5, 6, 7 */
    tr->TwinTiresOn[1] = iGetIntDef(inf, "AxleR.TwinTiresOn", 0);
    // Index 0 is the front, 1 the rear and 2 the middle axle, matching corners 0 and 1, 2 and 3, 4
    // and 5. The flags are set before newTires asks Trailer_HasTwinTire.
    tr->TwinTiresOn[0] = iGetIntDef(inf, "AxleF.TwinTiresOn", 0);
    tr->TwinTiresOn[2] = iGetIntDef(inf, "AxleM.TwinTiresOn", 0);
    const char* aeroKind = iGetStringDef(inf, "Aero.Kind", "");
    // The kind is replaced in the data set held in memory, so Aero_New, which gets the same inf
    // later, finds the new name.
    if (aeroKind && std::strcmp(aeroKind, "ZORCar") == 0)
        InfoSetString(inf, "Aero.Kind", "Coeff6x1");
    tr->TrqT2W_withEffRollRadius =
        SimCore.SimParam ? iGetIntDef(SimCore.SimParam, "Vehicle.Tire.TrqT2W_withEffRollRadius", 1) : 1;
    // The values are passed by position, so their order here is part of the call to
    // ControlPID_Init.
    const double pid[7] = {iGetDoubleDef(inf, "PowerTrain.GetIdle.k", 1),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.p", 50),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.i", 0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.d", 0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.Tol", 0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.LimitLow", -1000),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.LimitHigh", 1000)};
    ControlPID_Init(&tr->IdleCtrl, 1, 7, pid);

    /* 8 */
    const std::string model = iGetStringDef(inf, "VehicleModel", "Semi_2Axle");
    const tKindRow* kind = nullptr;
    for (int k = 0; k < 5; k++)
        if (model == Kinds[k].name) {
            kind = &Kinds[k];
            tr->ModelKind = k;
        }
    if (!kind) {
        LogErrF(EC_Init, "Unknown trailer model '%s'", model.c_str());
        tr->nAxle = 1;
        return fail(tp, tr);
    }
    tr->nAxle = kind->nAxle;
    tr->nWheel = 2 * kind->nAxle;
    tr->Kin = kind->kin;
    tr->Dyn = kind->dyn;
    tr->Fr1_Tr2Fr0 = kind->rot;
    const bool drawbar = isDrawbar(tr);
    const int nWheel = tr->nWheel;

    /* 9 to 11 */
    BodyFrame_Register(frameName, &tr->Fr1);
    newTires(inf, tr);
    // Any error logged since entry fails New here, not just one from a tire.
    if (Log_nError != nLog0 || iGetErrorCount() != nRead0)
        return fail(tp, tr);

    /* 12, 13 */
    const double* ref = tr->RefPointInputSystem;
    if (!readVec(inf, "RefPointInputSystem", tr->RefPointInputSystem, false))
        return fail(tp, tr);
    const int nRead1 = iGetErrorCount();
    MassBody_Read(inf, "Body", &tr->Body);
    if (!bodyOk("Body", tr->Body, true))
        return fail(tp, tr);
    // Keeps the body's position as read, before the reference point is taken off. It is the
    // default of "Virtual.Frc.pos", from which the reference is subtracted later whether it was
    // read or not. With the body at 3 and the reference at 1 both end at 2; the shifted position
    // as default would give 1.
    double bodyPosIn[3];
    std::memcpy(bodyPosIn, tr->Body.pos, sizeof bodyPosIn);
    sub3(tr->Body.pos, ref);

    /* 14 to 18 */
    for (tMassBody* b : {&tr->TrimLoad, &tr->Load, &tr->Load0, &tr->Load1, &tr->Load2})
        MassBody_Clear(b);
    readTestRunLoads(tp, tr);
    readTrimLoads(inf, tr);
    if (drawbar && !readDrawbar(inf, tr))
        return fail(tp, tr);

    /* 19, 20 */
    for (int i = 0; i < nWheel; i++)
        WheelCarrier_Read(inf, tr->Corner[i], tr->Tire[i], tr->Tire[TRAILER_NWHEELS + i], Trailer_HasTwinTire(tr, i),
                          ref);
    // Corner 0 is front, 4 middle and 2 rear, so x must not increase in that order. Just the
    // even-numbered side is compared, and equal positions pass.
    if (tr->nAxle == 3 && (carrier(tr, 4)[0] > carrier(tr, 0)[0] || carrier(tr, 2)[0] > carrier(tr, 4)[0]))
        LogErrF(EC_Init, "The position of middle Wheel-Carrier must be between Front and Rear Wheel-Carrier");

    /* 21, and the wheel's spin equation, which divides by its inertia */
    if (iGetErrorCount() != nRead1)
        return fail(tp, tr);
    for (int i = 0; i < nWheel; i++) {
        const tSuspCorner* c = tr->Corner[i];
        const double J = c->wheel.I[1][1] + (Trailer_HasTwinTire(tr, i) ? c->wheelTwin.I[1][1] : 0.0);
        if (!(J > 0)) {
            LogErrF(EC_Init, "Trailer: wheel %s has the spin inertia %g kg m^2, it must be positive",
                    Trailer_WheelName(i), J);
            return fail(tp, tr);
        }
    }

    /* 22 to 25 */
    std::memcpy(tr->Virtual.Frc.pos, bodyPosIn, sizeof bodyPosIn);
    if (!readVec(inf, "Virtual.Frc.pos", tr->Virtual.Frc.pos, false))
        return fail(tp, tr);
    sub3(tr->Virtual.Frc.pos, ref);
    double trackSum = 0;
    for (int a = 0; a < tr->nAxle; a++) {
        const double w = dist3(carrier(tr, 2 * a), carrier(tr, 2 * a + 1));
        tr->Track[a] = w;
        // Carriers at the same point give an inverse of 1 in place of a division by zero.
        tr->TrackInv[a] = w != 0 ? 1.0 / w : 1.0;
        trackSum += w;
    }
    tr->TrackMean = trackSum / tr->nAxle;
    // A drawbar trailer's front corners turn with the pivot, so their carrierPos is measured from
    // its joint. carrier.pos stays in Fr1 and is what the distances below use.
    if (drawbar)
        for (int i = 0; i < 2; i++)
            sub3(tr->Corner[i]->carrierPos, tr->Pvt.Joint.pos);
    std::memcpy(tr->BodyPos0, tr->Body.pos, sizeof tr->BodyPos0);
    std::memcpy(tr->TrimLoadPos0, tr->TrimLoad.pos, sizeof tr->TrimLoadPos0);

    /* 26 */
    if (TrSusp_New(inf, tr) < 0 || iGetErrorCount() != nRead1)
        return fail(tp, tr);

    /* 27 to 30 */
    MassBody_Copy(&tr->BodyTrim, &tr->Body);
    MassBody_Add(&tr->BodyTrim, &tr->TrimLoad);
    if (drawbar) {
        MassBody_Add(&tr->BodyTrim, &tr->Pvt.Bdy);
        MassBody_Add(&tr->BodyTrim, &tr->Drw.Bdy);
    }
    MassBody_Copy(&tr->ConBdy1, &tr->BodyTrim);
    MassBody_Add(&tr->ConBdy1, &tr->Load);
    const double rot0[3] = {0, 0, 0};
    BodySensor_Attach(&tr->ConBdy1Sensor, tr->ConBdy1.pos, rot0, "", frameName);
    BodySensor_SetCalcFlags(&tr->ConBdy1Sensor, 259);
    MassBody_Copy(&tr->GenBdy1, &tr->ConBdy1);
    for (int i = 0; i < TRAILER_NWHEELS; i++)
        MassBody_Add(&tr->GenBdy1, &tr->Corner[i]->carrier);
    BodySensor_Attach(&tr->GenBdy1Sensor, tr->GenBdy1.pos, rot0, "", frameName);
    BodySensor_SetCalcFlags(&tr->GenBdy1Sensor, 259);
    tp->MassTotal = tr->GenBdy1.mass;
    tr->WheelBase = tr->nAxle == 1 ? 0.0
                                   : 0.5 * (dist3(carrier(tr, 0), carrier(tr, 2)) + dist3(carrier(tr, 1), carrier(tr, 3)));
    const double xG = tr->GenBdy1.pos[0];
    // Distances along x from the overall centre of mass, wheel carriers included, to the middle of
    // the front axle and of corners 2 and 3.
    tr->LengthF = std::fabs(0.5 * (carrier(tr, 0)[0] + carrier(tr, 1)[0]) - xG);
    tr->LengthR = std::fabs(0.5 * (carrier(tr, 2)[0] + carrier(tr, 3)[0]) - xG);
    tr->ArticulationAngle_max = iGetDoubleDef(inf, "ArticulationAngle_max", 70) * Deg2Rad;

    /* 31 */
    const std::string hk = iGetStringDef(inf, "Hitch.Kind", "");
    static const struct {
        const char* name;
        int kind;
    } hitchKinds[] = {{"", TrailerHitch_Ball},          {"Ball", TrailerHitch_Ball},
                      {"Trapez", TrailerHitch_Trapez},  {"BallFric", TrailerHitch_BallFric},
                      {"BallDamp", TrailerHitch_BallDamp}, {"FifthWheel", TrailerHitch_FifthWheel}};
    // Zero marks "not found"; an empty name is in the table and selects the ball hitch.
    tr->HitchKind = 0;
    for (const auto& h : hitchKinds)
        if (hk == h.name)
            tr->HitchKind = h.kind;
    if (tr->HitchKind == 0) {
        LogErrF(EC_Init, "Trailer: Unknown hitch kind '%s'", hk.c_str());
        return fail(tp, tr);
    }
    // The kind is changed before the kind-specific keys are read, so a drawbar trailer reads the
    // "Hitch.FifthWheel" keys whatever kind its data set names.
    if (drawbar && tr->HitchKind != TrailerHitch_FifthWheel) {
        LogWarnF(EC_Init, "Drawbar-Trailer supports only the hitch model 'FifthWheel'");
        tr->HitchKind = TrailerHitch_FifthWheel;
    }

    /* 32, 33 */
    double hitch[3] = {0, 0, 0};
    if (!readVec(inf, "Hitch.pos", hitch, true))
        return fail(tp, tr);
    sub3(hitch, ref);
    // Brings the hitch into the drawbar joint's system. The drawbar joint is already relative to
    // the pivot, so both are taken off: a hitch at x = 9, a pivot at 5 and a drawbar joint at 1
    // give 3.
    if (drawbar) {
        sub3(hitch, tr->Pvt.Joint.pos);
        sub3(hitch, tr->Drw.Joint.pos);
        if (hitch[2] != 0) {
            LogWarnF(EC_Init, "Drawbar-Trailer: Hitch-Position z is outside drawbar");
            hitch[2] = 0;
        }
    }
    // pos0 keeps the position as built, next to the working copy in pos.
    std::memcpy(tr->Hitch.pos0, hitch, sizeof hitch);
    std::memcpy(tr->Hitch.pos, hitch, sizeof hitch);
    /* the hitch force acts at the hitch point until a hitch kind moves it (Trapez) */
    std::memcpy(tr->Hitch.FrcPoint_1, hitch, sizeof hitch);
    double hitch2[3] = {0, 0, 0};
    if (!readVec(inf, "Hitch2.pos", hitch2, false))
        return fail(tp, tr);
    sub3(hitch2, ref);
    std::memcpy(tr->Hitch2.pos0, hitch2, sizeof hitch2);
    std::memcpy(tr->Hitch2.pos, hitch2, sizeof hitch2);

    /* 34, 35: below one point the frequency and with it the default stiffness have no value */
    const int nTPoints = iGetIntDef(inf, "Hitch.nTPoints", 60);
    if (nTPoints < 1) {
        LogErrF(EC_Init, "Trailer: 'Hitch.nTPoints' must be 1 or more, got %d", nTPoints);
        return fail(tp, tr);
    }
    // The default of 60 points gives 1 / 0.06 = 16.67 Hz.
    const double f = 1.0 / (nTPoints * 0.001);
    tr->Hitch.Freq = f;
    // The towing unit's mass: the car's for the first trailer, the first trailer's total for the
    // second. The first trailer must therefore be built before the second.
    const double m1 = index == 0 ? Vehicle.BodyMassCopy : Trailer.MassTotal;
    const double m2 = tr->ConBdy1.mass;
    /* 4 pi, not 4 pi^2 */
    const double c0 = m1 + m2 > 0 ? 12.566370614359172 * m1 * m2 / (m1 + m2) * f * f : 0.0;

    /* 36 to 39 */
    if (!readHitchSprings(inf, tr, c0))
        return fail(tp, tr);
    if (SimCore.LogVerbose) {
        const double* c = tr->Hitch.c;
        const double* k = tr->Hitch.k;
        Log("TrailerMassBody:  \t%8.2f kg\n", tr->ConBdy1.mass);
        Log("TrailerMassTotal: \t%8.2f kg\n", tr->GenBdy1.mass);
        Log("Hitch:\n");
        Log("Spring [N/m]: %8.2f\t%8.2f\t%8.2f\n", c[0], c[1], c[2]);
        Log("Damper [Ns/m]: %8.2f\t%8.2f\t%8.2f\n", k[0], k[1], k[2]);
    }

    /* 40 */
    switch (tr->HitchKind) {
    case TrailerHitch_Trapez:
        tr->Hitch.Trapez.b1 = iGetDouble(inf, "Hitch.Trapez.b1");
        tr->Hitch.Trapez.b2 = iGetDouble(inf, "Hitch.Trapez.b2");
        tr->Hitch.Trapez.ab = iGetDouble(inf, "Hitch.Trapez.ab");
        // Poles that are not reached keep the zeros of the cleared record, as the returned count
        // is not used.
        Trailer_TrapezPoles(tr->Hitch.Trapez.b1, tr->Hitch.Trapez.b2, tr->Hitch.Trapez.ab, tr->Hitch.TrapezPoleX,
                            tr->Hitch.TrapezPoleY);
        break;
    case TrailerHitch_BallFric: {
        const double adjust = iGetDouble(inf, "Hitch.Fric.Adjust");
        const double myH = iGetDouble(inf, "Hitch.Fric.myH");
        const double myG = iGetDouble(inf, "Hitch.Fric.myG");
        // The yaw inertias of body, trim loads and test-run loads are summed, so the friction's
        // last parameter changes with the load of the test run.
        const double Izz = tr->Body.I[2][2] + tr->TrimLoad.I[2][2] + tr->Load.I[2][2];
        tr->Hitch.Fric = StickSlipFric_New(myH, myG, 0.1 * adjust * Izz);
        tr->Hitch.FricFNorm = iGetDouble(inf, "Hitch.Fric.FNorm");
        break;
    }
    case TrailerHitch_BallDamp:
        tr->Hitch.Damp.k = iGetDouble(inf, "Hitch.Damp.k");
        break;
    case TrailerHitch_FifthWheel:
        readFifthWheel(inf, tr);
        break;
    default:
        break;
    }

    /* 41 */
    const double xHitch = drawbar ? hitch[0] + tr->Pvt.Joint.pos[0] + tr->Drw.Joint.pos[0] : hitch[0];
    // Defaults for "BasicDim.Length", which the read below may replace. The length is twice the
    // distance from the body's centre to the hitch, less 1: a hitch at x = 8 and a body at 4 give
    // 7. The lower limits keep the box from vanishing when the two are close. Trailer_SendAnim
    // uses these dimensions when there is no outer skin.
    tr->BasicDim.Length[0] = std::max(0.7, 2 * (xHitch - tr->Body.pos[0]) - 1);
    tr->BasicDim.Length[1] = 0.2 + tr->TrackMean;
    tr->BasicDim.Length[2] = std::max(0.5, 2 * tr->Body.pos[2]);
    if (!readVec(inf, "BasicDim.Length", tr->BasicDim.Length, false))
        return fail(tp, tr);

    /* 42 to 44 */
    for (int i = 0; i < TRAILER_NWHEELS; i++)
        for (tTire* T : {tr->Tire[i], tr->Tire[TRAILER_NWHEELS + i]})
            if (T->instance && Tire_GetRoadHandle(static_cast<tTireCommon*>(T->instance)) < 0)
                return fail(tp, tr);
    GetIdle_ReadParams(SimCore.SimParam, &tr->GetIdle);
    // Evaluates the kinematics once, so that the frames exist when initTireResults reads them.
    tr->Kin(tr);

    /* 45 to 48 */
    initTireResults(tr);
    newAero(inf, tr, vhclClass);
    if (AppStartInfo.Verbose) {
        Trailer_PrintCheck(tr, "Model parameters loaded");
        Trailer_PrintState(tr, "Model parameters loaded");
    }
    // Must run before the length is added up below, because it sets tp->RearOverhang.
    Trailer_SendAnim(inf, tp, tr);

    /* 49 */
    const int nTr = Vehicle_nTrailer;
    double xRear = carrier(tr, tr->nAxle == 1 ? 0 : 2)[0];
    // With two trailers the first one counts just as far back as its second hitch, where the next
    // begins.
    if (index == 0 && nTr == 2)
        xRear = tr->Hitch2.pos[0];
    // The drawbar trailer's hitch is put back into Fr1 by adding both joints: 5 + 1 + 3 = 9, less
    // xRear.
    double len = drawbar ? tr->Pvt.Joint.pos[0] - xRear + tr->Drw.Joint.pos[0] + tr->Hitch.pos[0]
                         : tr->Hitch.pos[0] - xRear;
    // Just the last trailer of the train adds its overhang, with at least 0.5 m.
    if (nTr != 2 || index == 1)
        len += std::max(tp->RearOverhang, 0.5);
    // The length is added to, not set, so each trailer built contributes its own part.
    Vehicle.TrailerLen += len;

    /* 50, 51 */
    Trailer_DeclQuantsOne(tp, tr, index == 1 ? "Tr2." : "Tr.");
    return 0;
}

/*
 * Pfeffer steering, mechanics: New reads the chain (ratio, springs, friction, damping, column
 * joint, torsion bar) and hands the assistance module its part; Calc integrates the chain with
 * the sub-steps fixed at New (semi-implicit Euler).
 *
 * Chain, from the driver down: steering wheel and upper column (I_col) - upper spring -
 * intermediate shaft (I_im) - joint - lower spring - pinion - rack (m_rack plus the wheels'
 * inertias). With the assistance at the column the torsion bar is the upper spring, else it
 * is part of the lower one.
 *
 * Quantities live in the instance; Delete moves them onto a dead store so that the dictionary
 * never points into freed memory.
 */
#include "brake_steer/SteerPfefferInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/CarRecord.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double Deg2Rad = 0.017453292;
constexpr double Pi = 3.14159265358979323846;
constexpr const char* RatioKey = "Steering.Rack2StWhl";
constexpr const char* MsgName = "Steering Pfeffer";

// Shared by all instances but copied into each one by New, so a function set later affects only
// steerings created after that.
tSteerPfefferUserColumnFunc* userColumn = nullptr;

// Lets each early return in New go through the full Delete, which frees the maps made so far and
// takes the quantities off the instance. A plain delete would do neither.
struct tPfDelete {
    void operator()(tPfeffer* p) const { Steering_Pfeffer_Delete(p); }
};
using tPfPtr = std::unique_ptr<tPfeffer, tPfDelete>;

/* ---------------- Parameters ---------------- */

/* Friction limits: one value for both sides, or the negative side first; absolute, times amp. */
void readLimits(tInfo* inf, const char* key, double def, double amp, double* fneg, double* fpos)
{
    // With amp 2 a single 75 gives 150 on both sides, and the pair -80 70 gives 160 for the
    // negative and 140 for the positive side. A failed read puts the default back on both.
    double v[2] = {def, def};
    int n = 0;
    if (iGetTableBufOpt(inf, key, v, 2, 1, &n) != 0 || n == 0)
        v[0] = v[1] = def;
    else if (n == 1)
        v[1] = v[0];
    *fneg = std::fabs(v[0]) * amp;
    *fpos = std::fabs(v[1]) * amp;
}

// Also clears the memory of the last reversal, so the element starts without force. The callers
// pass k and the limits already amplified.
void initFriction(tSteerPfefferFriction& e, double k, double fneg, double fpos, double cp)
{
    e = tSteerPfefferFriction{};
    e.k = k;
    e.Fneg = fneg;
    e.Fpos = fpos;
    e.cp = cp;
}

/* Ratio: 0 ok, -1 failed (message logged). */
int readRatio(tPfeffer& p, tInfo* inf, const tSteeringCfgIF* cfg)
{
    int n = 0;
    float* t = iGetTableFloatDef(inf, RatioKey, nullptr, 1, &n);
    // Only the number of values matters here; the constant or the characteristic is read again
    // below.
    free(t);
    // One value is a constant ratio. More values must form pairs, so an odd count is refused.
    if (n <= 0 || (n > 1 && n % 2 != 0)) {
        LogErrF(EC_Init, "%s: Missing steering ratio, key '%s'", MsgName, RatioKey);
        return -1;
    }
    if (n == 1) {
        const double v = iGetDoubleDef(inf, RatioKey, 0);
        // The substitute only keeps 1 / p.r finite while the remaining parameters are read. The
        // logged error makes New fail at its end.
        if (v == 0) {
            LogErrF(EC_Init, "Steering ratio rack/wheel '%s' not defined or zero.", RatioKey);
            p.r = 100 * cfg->PosSign;
        } else {
            p.r = v * cfg->PosSign;
        }
        // r (steering angle per rack travel) and iSteer2q (rack travel per angle) are reciprocal,
        // and Calc uses both. With r = 100 a rack travel of 0.01 m belongs to 1 rad at the pinion.
        p.iSteer2q = 1.0 / p.r;
        return 0;
    }
    if (Steering_RatioCharNew(inf, RatioKey, MsgName, &p.PosMap, &p.RatioMap, &p.InvMap, &p.RatioKind,
                              cfg->PosSign) < 0
        || !p.PosMap || !p.RatioMap || !p.InvMap) {
        LogErrF(EC_Init, "%s: Can't create steer ratio characteristic, key '%s'", MsgName, RatioKey);
        return -1;
    }
    // Value at the centre position only; with a characteristic Calc renews both numbers in each
    // sub-step.
    p.iSteer2q = LinMap_Eval(p.RatioMap, 0);
    p.r = 1.0 / p.iSteer2q;
    return 0;
}

/* The torsion bar map from the text key; 0, or -1 (the missing or empty text without a message). */
int readTorsionBarMap(tPfeffer& p, tInfo* inf)
{
    const char* key = "Steering.Mech.TorsBar.k";
    const char** lines = iGetTextOpt(inf, key);
    if (!lines)
        return -1;
    std::unique_ptr<const char*, decltype(&free)> own(lines, &free);
    if (!lines[0])
        return -1;
    const double amp = iGetDoubleDef(inf, "Steering.Mech.TorsBar.k.Amplify", 1);
    MData* md = MData_NewFromXYZLines(lines, "Steer Pfeffer torsion bar map", "velocity", "torsion bar angle", 0,
                                      0.2777777777777778, Deg2Rad, amp, 0.01);
    if (!md) {
        LogErrF(EC_Init, "Steer Pfeffer: can't initialize torsion bar map '%s'", key);
        return -1;
    }
    // Calc looks the map up with the absolute twist, so the map describes one side, starting from
    // the untwisted bar.
    if (MData_GetX2Value(md, 0) != 0) {
        LogErrF(EC_Init, "Steer Pfeffer: torsion bar angle of torsion bar map must begin with zero");
        MData_Delete(md);
        return -1;
    }
    p.TBMap = LinMap2D_NewFromMData(md, 1, 1);
    MData_Delete(md);
    if (!p.TBMap) {
        LogErrF(EC_Init, "Steer Pfeffer: can't initialize torsion bar map '%s'", key);
        return -1;
    }
    return 0;
}

/* ---------------- Column joint ---------------- */

struct tVec3 {
    double x, y, z;
};
tVec3 sub(const tVec3& a, const tVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
tVec3 cross(const tVec3& a, const tVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const tVec3& a, const tVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/* The angle between two directions; 0 when either has no length (no points, a straight shaft),
 * where the plain formula would give NaN. */
double angleBetween(const tVec3& a, const tVec3& b)
{
    const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b));
    if (!(la > 0) || !(lb > 0))
        return 0;
    // Rounding can push the cosine of parallel directions slightly beyond 1, where acos gives NaN;
    // hence the clamp.
    return std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0));
}

// An incomplete point counts as the origin. If no point is given, all shaft sections have length 0
// and the angles derived from them are 0.
tVec3 readPoint(tInfo* inf, const char* name)
{
    char key[128];
    std::snprintf(key, sizeof key, "Steering.Mech.Column.NonUform.DblCardan.%s", name);
    double v[3] = {0, 0, 0};
    int n = 0;
    if (iGetTableBufOpt(inf, key, v, 3, 1, &n) != 0 || n != 3)
        v[0] = v[1] = v[2] = 0;
    return {v[0], v[1], v[2]};
}

// Reduces the joint to the constants C1, C2, C3 and phi0, so that columnAngle needs no geometry. A
// straight shaft gives c1 = c2 = 1 and w = 0, hence C1 = C2 = 1 and C3 = 0, which passes angle and
// speed on unchanged.
void initDblCardan(tPfeffer& p, tInfo* inf)
{
    const tVec3 A = readPoint(inf, "PntA"), B = readPoint(inf, "PntB"), C = readPoint(inf, "PntC"),
                D = readPoint(inf, "PntD");
    const tVec3 ab = sub(B, A), bc = sub(C, B), cd = sub(D, C);
    // The angles derived from the points are only defaults for the keys below. They are turned
    // into degrees because the keys are in degrees and both take the same conversion back.
    const double defl1Def = angleBetween(ab, bc) / Deg2Rad;
    const double defl2Def = angleBetween(bc, cd) / Deg2Rad;
    const double planeDef = angleBetween(cross(ab, bc), cross(bc, cd)) / Deg2Rad;
    const char* pre = "Steering.Mech.Column.NonUform.DblCardan.";
    auto get = [&](const char* name, double def) {
        char key[128];
        std::snprintf(key, sizeof key, "%s%s", pre, name);
        return iGetDoubleDef(inf, key, def);
    };
    const double b1 = get("DeflAng1", defl1Def) * Deg2Rad;
    const double b2 = get("DeflAng2", defl2Def) * Deg2Rad;
    const double plane = get("PlaneAng", planeDef) * Deg2Rad;
    const double fork = get("ForkAng", 0) * Deg2Rad;
    char key[128];
    std::snprintf(key, sizeof key, "%sNPlane", pre);
    const int nPlane = iGetIntDef(inf, key, 1);
    p.offAng = get("UppAng_off", 0) * Deg2Rad;

    // NPlane decides whether each joint enters with the cosine of its deflection or with the
    // reciprocal.
    const double c1 = nPlane ? std::cos(b1) : 1.0 / std::cos(b1);
    const double c2 = nPlane ? std::cos(b2) : 1.0 / std::cos(b2);
    const double w = std::tan(fork - plane);
    p.C1 = (w * w + 1) * c2;
    p.C3 = (c2 * c2 - 1) * w;
    p.C2 = (c2 * c2 * w * w + 1) * c1;
    const double to = std::tan(p.offAng);
    // This is the output angle at input 0. columnAngle subtracts it, so that a centred steering
    // wheel means a centred lower shaft despite the offset.
    p.phi0 = std::atan(p.C1 * to / (p.C3 * to + p.C2));
}

/* The joint's transfer: output angle, output velocity and ratio. */
void columnAngle(const tPfeffer& p, double phi, double om, double h, double* out, double* omOut, double* ratio)
{
    // The velocity follows from the ratio in every case, so each branch has to deliver the ratio
    // as the derivative of its angle.
    switch (p.Joint) {
    case PfJoint_Curve: {
        // The curve covers one half turn and is repeated. An input of 4 rad is n = 1 and f =
        // 0.858, giving pi + curve(0.858). An input of -1 has f = -1, is looked up at 2.142 and
        // moved back by pi.
        const double n = std::trunc(phi / Pi);
        double f = (phi / Pi - n) * Pi;
        /* below zero the half turn is counted from the next lower multiple of pi; at an exact
         * negative multiple f is 0 and nothing moves, or -pi would map to -2 pi */
        double shift = 0;
        if (f < 0) {
            f += Pi;
            shift = Pi;
        }
        *out = n * Pi + LinMap_Eval(p.Curve, f) - shift;
        *ratio = LinMap_EvalSlope(p.Curve, f);
        break;
    }
    case PfJoint_DblCardan: {
        const double a = phi + p.offAng;
        const double c = std::cos(a), s = std::sin(a);
        const double t = c == 0 ? 0 : s / c;
        // atan only knows angles within a quarter turn either way. Whole half turns are added
        // first, then the result is moved by pi if it is more than pi/2 away from the input. For a
        // straight shaft and phi = 2, atan gives -1.142, the distance is 3.14, and adding pi leads
        // back to 2.
        const double y = std::atan(t * p.C1 / (t * p.C3 + p.C2));
        double o = std::trunc(phi / Pi) * Pi + y - p.phi0;
        if (o - phi > Pi / 2)
            o -= Pi;
        else if (phi - o > Pi / 2)
            o += Pi;
        *out = o;
        *ratio = p.C1 * p.C2
                 / (2 * p.C2 * p.C3 * s * c + p.C3 * p.C3 + p.C1 * p.C1
                    + c * c * (p.C2 * p.C2 - p.C1 * p.C1 - p.C3 * p.C3));
        break;
    }
    case PfJoint_User: {
        // New and the static branch of Calc also call the user function, with a step h of 0; a
        // function that integrates or divides by h has to allow for that.
        tSteerPfefferColumnIO io{phi, om, 0, 0};
        if (p.UserCol)
            p.UserCol(&io, h);
        *out = io.AngOut;
        *ratio = io.Ratio;
        break;
    }
    default:
        *out = phi;
        *ratio = 1;
        break;
    }
    *omOut = om * *ratio;
}

/* ---------------- Quantities ---------------- */

void declQuants(tPfeffer* p)
{
    // Binds the quantity names to the fields of the given instance. New calls it for the live
    // instance, Delete for the dead one, so the same names simply move to other addresses.
    tDDictPrefix* pfx = DDictPrefixNew("Steer.Pfeffer.Mech.");
    DDefDouble4(pfx, "DeltaAng", "rad", &p->DeltaAng, DVA_None);
    DDefDouble4(pfx, "DeltaAngVel", "rad/s", &p->DeltaAngVel, DVA_None);
    DDefDouble4(pfx, "Torsbar.TwistAng", "rad", &p->S.twist, DVA_None);
    DDefDouble4(pfx, "Torsbar.Trq_Twist", "Nm", &p->TrqTwist, DVA_None);
    DDefDouble4(pfx, "Trq_LowSprDamp", "Nm", &p->TrqLow, DVA_None);
    DDefDouble4(pfx, "Trq_UppSprDamp", "Nm", &p->TrqUpp, DVA_None);
    DDefDouble4(pfx, "Trq_Pinion", "Nm", &p->TrqPin, DVA_None);
    // These names exist only with an active sensor. Delete copies the flag to the dead instance,
    // otherwise they would keep pointing into freed memory.
    if (p->SensActive) {
        DDefDouble4(pfx, "TorqSens.Trq_Meas", "Nm", &p->TrqMeas, DVA_None);
        DDefDouble4(pfx, "TorqSens.Gain", "", &p->SensGain, DVA_VC);
        DDefDouble4(pfx, "TorqSens.Offset1", "Nm", &p->SensOff1, DVA_VC);
        DDefDouble4(pfx, "TorqSens.Offset2", "Nm", &p->SensOff2, DVA_VC);
    }
    DDefDouble4(pfx, "Torsbar.Trq_Fric", "Nm", &p->TrqTBFric, DVA_None);
    DDefDouble4(pfx, "Rack.Frc_Fric", "N", &p->FrcRackFric, DVA_None);
    DDefDouble4(pfx, "Column.Trq_Fric", "Nm", &p->TrqColFric, DVA_None);
    DDefDouble4(pfx, "Column.Trq_Damp", "Nm", &p->TrqColDamp, DVA_None);
    DDefDouble4(pfx, "Column.UppAng", "rad", &p->S.phiU, DVA_None);
    DDefDouble4(pfx, "Column.LowAng", "rad", &p->S.phiL, DVA_None);
    DDefDouble4(pfx, "Column.iUpp2Low", "", &p->S.iUpp2Low, DVA_None);
    DDefDouble4(pfx, "Rack.Frc_Damp", "N", &p->FrcRackDamp, DVA_None);
    DDictPrefixDelete(pfx);
    SteerPfeffer_PAMDeclQuants(p);
}

/* Where the quantities of a deleted instance point: a zeroed instance, never freed. */
tPfeffer& deadInstance()
{
    static tPfeffer* dead = new tPfeffer();
    return *dead;
}

// Covers both the parameter reader's errors and the log's. New compares the sum before and after,
// so an error logged by a helper that returns nothing is enough to reject the steering.
int errorSum()
{
    return iGetErrorCount() + Log_nError.load();
}

} // namespace

/* ---------------- Shared helpers ---------------- */

double SteerPfeffer_GetPos(tInfo* inf, const char* key, double def, bool strict)
{
    const double v = iGetDoubleDef(inf, key, def);
    // The negated comparisons refuse NaN as well. The default is returned after an error so that
    // divisions in New stay finite; the error count still makes New fail.
    if (strict ? !(v > 0) : !(v >= 0)) {
        LogErrF(EC_Init, strict ? "Steer Pfeffer: parameter '%s' must be positive and non zero"
                                : "Steer Pfeffer: parameter '%s' must be positive",
                key);
        return def;
    }
    return v;
}

// The force grows with travel s along an exponential: stiffness k at the start, levelling off at
// Fs. With Fs = 75 and k = 8e6 it reaches 63 %, about 47 N, after 75 / 8e6 = 9.4e-6 m. The sign of
// u selects the branch, p is a load that raises the output. The element has memory, so call it
// once per sub-step with continuous s.
void SteerPfeffer_Friction(tSteerPfefferFriction* e, double u, double s, double p)
{
    // The limit belongs to the sign of the present force, not to the direction of motion: just
    // after a reversal the old side's limit still holds.
    const double Fs = e->F >= 0 ? e->Fpos : e->Fneg;
    /* A limit of 0 (friction amplified by 0) is no friction; the branch formulas would divide
     * by it. */
    if (Fs == 0) {
        e->F = e->Fout = 0;
        return;
    }
    // Without stiffness the force stays at the 0 set by initFriction.
    if (e->k == 0)
        return;
    const int dir = u >= 0 ? 1 : -1;
    if (dir != e->Dir) {
        e->Dir = dir;
        // At a reversal the offset l is chosen so that the new branch begins at the present force.
        // Coming from 0.99 Fs and turning negative, l = ln(1.99) Fs / k, and the formula below
        // yields -Fs (1 - 1.99) = 0.99 Fs, without a jump. The clamp to 0.99 keeps the logarithm's
        // argument away from 0.
        e->sRev = s;
        e->F = std::clamp(e->F, -0.99 * Fs, 0.99 * Fs);
        e->l = dir > 0 ? -std::log(1 - e->F / Fs) * Fs / e->k : std::log(1 + e->F / Fs) * Fs / e->k;
    }
    const double sigma = e->l + (s - e->sRev);
    double F = dir > 0 ? Fs * (1 - std::exp(-sigma * e->k / Fs)) : -Fs * (1 - std::exp(sigma * e->k / Fs));
    e->F = std::clamp(F, -Fs, Fs);
    // The load acts on the output only. F stays unscaled because the next reversal computes its
    // offset from it; with cp = 0 both are equal.
    e->Fout = (1 + 0.5 * e->cp * p / Fs) * e->F;
}

void SteerPfeffer_SetUserColumn(tSteerPfefferUserColumnFunc* fn)
{
    // NULL is ignored, so a function once set cannot be withdrawn here.
    if (fn)
        userColumn = fn;
}

int SteerPfeffer_nSubSteps(const void* inst)
{
    return static_cast<const tPfeffer*>(inst)->nSub;
}

/* `SteerPfeffer_ColumnCurveNew`: the joint's half-turn curve made smooth and exact at pi. */
static LinMap* columnCurveNew(tInfo* inf)
{
    // The table's segment slopes are turned into a continuous ratio, which is then integrated into
    // a fine angle curve. Interpolating the table directly would make the ratio, and with it the
    // torque passed on, jump at each row. The caller owns the map.
    const char* key = "Steering.Mech.Column.NonUform.Curve";
    int rows = 0;
    double* t = iGetTableDef(inf, key, nullptr, 2, &rows);
    std::unique_ptr<double, decltype(&free)> own(t, &free);
    if (!t || rows < 2) {
        LogErrF(EC_Init, "Steer Pfeffer: Missing non-uniform angle relation, key '%s'", key);
        return nullptr;
    }
    // The exact half turn is required because columnAngle repeats the curve every pi.
    if (t[0] != 0 || t[rows - 1] != 180) {
        LogErrF(EC_Init, "Steer Pfeffer: non-uniform column angle curve '%s' must have a range from 0...pi", key);
        return nullptr;
    }
    std::vector<double> xi(rows), yo(rows);
    for (int i = 0; i < rows; i++) {
        xi[i] = t[i] * Pi / 180;
        yo[i] = t[rows + i] * Pi / 180;
    }
    std::vector<double> slope(rows - 1);
    for (int i = 0; i + 1 < rows; i++) {
        // Strictly rising input angles are needed, or the slope below would divide by 0.
        if (!(xi[i + 1] > xi[i]))
            return nullptr;   /* New reports it */
        slope[i] = (yo[i + 1] - yo[i]) / (xi[i + 1] - xi[i]);
    }
    /* ratio at the rows and the segment midpoints */
    std::vector<double> rx, ry;
    // Both ends get the same ratio, so it stays continuous where one half turn meets the next.
    // First and last slopes of 0.9 and 1.1 give 1.0 at both ends.
    const double ends = 0.5 * (slope.front() + slope.back());
    for (int i = 0; i < rows; i++) {
        rx.push_back(xi[i]);
        // An inner row takes the mean of its neighbouring slopes, a segment's midpoint the slope
        // itself, and the ratio runs linearly between them.
        ry.push_back(i == 0 || i == rows - 1 ? ends : 0.5 * (slope[i - 1] + slope[i]));
        if (i + 1 < rows) {
            rx.push_back(0.5 * (xi[i] + xi[i + 1]));
            ry.push_back(slope[i]);
        }
    }
    std::vector<float> fy(ry.begin(), ry.end());
    LinMap* ratio = LinMap_NewDbl(rx.data(), fy.data(), (int32_t)rx.size(), 0);
    if (!ratio)
        return nullptr;
    constexpr int N = 1800;
    // H is pi / 1800, a tenth of a degree, so N steps cover the half turn.
    constexpr float H = 0.0017453292f;
    std::vector<float> y(N + 1);
    float acc = 0;
    y[0] = 0;
    for (int i = 1; i <= N; i++) {
        acc += (float)LinMap_Eval(ratio, i * (double)H) * H;
        y[i] = acc;
    }
    LinMap_Delete(ratio);
    // Summing leaves the end slightly off pi, which would be a step in angle at each half turn.
    // The error is taken out in proportion to the travel: an excess of 0.0036 lowers the middle
    // point by 0.0018 and the last one by all of it.
    const double err = y[N] - Pi;
    std::vector<double> x(N + 1);
    for (int i = 0; i <= N; i++) {
        y[i] = (float)(y[i] - err * i / N);
        x[i] = Pi * i / N;
    }
    return LinMap_NewDbl(x.data(), y.data(), N + 1, 1);
}

/* ---------------- Phases ---------------- */

void* Steering_Pfeffer_New(tInfo* inf, tSteeringCfgIF* cfg, const char*)
{
    // Taken before the first read. Most readers below log an error and go on with a default; the
    // comparison near the end turns any of them into a failure.
    const int err0 = errorSum();
    tPfPtr pp(new tPfeffer());
    tPfeffer& p = *pp;
    if (readRatio(p, inf, cfg) < 0)
        return nullptr;

    auto pos = [&](const char* k, double def) { return SteerPfeffer_GetPos(inf, k, def, false); };
    auto posNZ = [&](const char* k, double def) { return SteerPfeffer_GetPos(inf, k, def, true); };
    // The amplification scales stiffness and limit alike, so the travel until sliding, Fs / k,
    // stays the same: 150 / 16e6 equals 75 / 8e6. A value of 0 switches the friction off.
    const double amp = pos("Steering.Mech.Fric.Amplify", 1);
    p.mRack = posNZ("Steering.Mech.Rack.mass", 3);
    p.travel = posNZ("Steering.Mech.Rack.travel", 0.08);
    const double rackFricK = pos("Steering.Mech.Rack.Fric.k", 8e6) * amp;
    const double cp = pos("Steering.Mech.Rack.Fric.cP", 13) * 1e-5;
    double fneg, fpos;
    readLimits(inf, "Steering.Mech.Rack.Fric.F_max", 75, amp, &fneg, &fpos);
    initFriction(p.S.fRack, rackFricK, fneg, fpos, cp);
    const double rackDampC = posNZ("Steering.Mech.Rack.Damp.c", 550);
    const double rackDampF = posNZ("Steering.Mech.Rack.Damp.F_max", 25);
    p.kMesh = posNZ("Steering.Mech.Mesh.k", 4e6);
    // Rotational stiffnesses are entered per degree and kept per radian: 3 becomes about 172.
    p.kH = posNZ("Steering.Mech.HardyD.k", 3) / Deg2Rad;

    // The value -999 marks that the key holds no single number; it is then read as a text with a
    // map over speed and twist.
    const double tbk = iGetDoubleDef(inf, "Steering.Mech.TorsBar.k", -999);
    if (tbk == -999) {
        if (readTorsionBarMap(p, inf) < 0)
            return nullptr;
        p.kTB = 2 / Deg2Rad;   /* until the first step reads the map */
    } else {
        p.kTB = posNZ("Steering.Mech.TorsBar.k", 2) / Deg2Rad;
    }
    p.kTBmax = posNZ("Steering.Mech.TorsBar.k_max", 200) / Deg2Rad;
    p.d = pos("Steering.Mech.TorsBar.d", 0.6);
    p.twistMax = posNZ("Steering.Mech.TorsBar.TwistAng_max", 5) * Deg2Rad;
    const double tbFricK = pos("Steering.Mech.TorsBar.Fric.k", 7000) * amp;
    readLimits(inf, "Steering.Mech.TorsBar.Fric.M_max", 0.01, amp, &fneg, &fpos);
    initFriction(p.S.fTB, tbFricK, fneg, fpos, 0);
    p.SensActive = iGetIntDef(inf, "Steering.Mech.TorqSens.Active", 0);
    p.SensGain = iGetDoubleDef(inf, "Steering.Mech.TorqSens.Gain", 1);
    p.SensOff1 = iGetDoubleDef(inf, "Steering.Mech.TorqSens.Offset1", 0);
    p.SensOff2 = iGetDoubleDef(inf, "Steering.Mech.TorqSens.Offset2", 0);
    p.ICol = posNZ("Steering.Mech.Column.I", 0.026);
    p.kCol = posNZ("Steering.Mech.Column.k", 12) / Deg2Rad;
    p.IIm = posNZ("Steering.Mech.Column.I_im", 0.001);
    const double colDampC = posNZ("Steering.Mech.Column.Damp.c", 0.06);
    const double colDampM = posNZ("Steering.Mech.Column.Damp.M_max", 0.1);
    const double colFricK = pos("Steering.Mech.Column.Fric.k", 7000) * amp;
    const double colFricM = pos("Steering.Mech.Column.Fric.M_max", 0.2) * amp;
    initFriction(p.S.fCol, colFricK, colFricM, colFricM, 0);

    Num_SmoothSatInit(&p.RackDamp, rackDampC, rackDampF);
    Num_SmoothSatInit(&p.ColDamp, colDampC, colDampM);
    // Springs in series add their compliances, so Calc works with the inverses. The non-zero
    // checks above keep these divisions finite.
    p.invICol = 1 / p.ICol;
    p.invIIm = 1 / p.IIm;
    p.invKH = 1 / p.kH;
    p.invKTB = 1 / p.kTB;
    p.invKCol = 1 / p.kCol;

    // With any other text, or none, Joint stays as constructed.
    const char* joint = iGetStringDef(inf, "Steering.Mech.Column.NonUform.Kind", "");
    if (!strcmp(joint, "Curve")) {
        p.Joint = PfJoint_Curve;
        p.Curve = columnCurveNew(inf);
        if (!p.Curve) {
            LogErrF(EC_Init, "Steer Pfeffer: can't initialize non-uniform column angle curve '%s'",
                    "Steering.Mech.Column.NonUform.Curve");
            return nullptr;
        }
    } else if (!strcmp(joint, "DblCardan")) {
        p.Joint = PfJoint_DblCardan;
        initDblCardan(p, inf);
    } else if (!strcmp(joint, "User")) {
        p.Joint = PfJoint_User;
        p.UserCol = userColumn;
    }

    if (SteerPfeffer_PAMNew(&p, inf) < 0)
        return nullptr;
    if (SimCore.TestRunInf)
        iSetStringIfAbsent(SimCore.TestRunInf, "Driver.MultiStep", "1");

    /* initial state: at rest at the initial steering-wheel angle */
    tSteeringIF& S = Steering;
    // Wheel and upper shaft start at the same angle, which leaves the upper spring without load.
    // The lower shaft follows through the joint, and the rack position is derived from the lower
    // shaft, so the lower spring is relaxed too. Starting elsewhere would release a jolt in the
    // first step.
    p.S.phiSw = p.S.phiU = S.WhlAng = cfg->Ang;
    double om = 0;
    columnAngle(p, cfg->Ang, 0, 0, &p.S.phiL, &om, &p.S.iUpp2Low);
    p.S.x = p.RatioKind ? LinMap_Eval(p.PosMap, p.S.phiL) : p.S.phiL * p.iSteer2q;
    S.L.q = S.R.q = p.S.x;

    // The names are bound before the last error check; if that fails, the owner's Delete moves
    // them to the dead instance again.
    declQuants(&p);
    if (errorSum() != err0)
        return nullptr;
    // Nothing is handed over through cfg until the steering is certain to be returned.
    cfg->SInputKind = SteerInput_AngleAndTorque;
    cfg->PrefByDriver = iGetIntDef(inf, "Steering.Mech.SteerByTorque", 1);
    return pp.release();
}

// Each sub-step goes from angles to spring torques, friction, assistance, accelerations and
// finally the new state. The order matters: the assistance needs the measured torque, the
// accelerations need the assistance.
int Steering_Pfeffer_Calc(void* inst, tSteeringIF* IF, double dt)
{
    tPfeffer& p = *static_cast<tPfeffer*>(inst);
    tPfState& s = p.S;
    const bool modelCheck = SimCore.ModelCheckInf != nullptr;

    // Rack travel follows from the wheel angle through joint and ratio alone, without forces or
    // elasticity. Rack position and speed in the state are left as they are.
    if (modelCheck && Vehicle.PASMode == 0) {
        /* static steering for the test rig */
        columnAngle(p, IF->WhlAng, 0, 0, &s.phiL, &s.omL, &s.iUpp2Low);
        if (p.RatioKind) {
            p.iSteer2q = LinMap_Eval(p.RatioMap, s.phiL);
            IF->L.q = IF->R.q = LinMap_Eval(p.PosMap, s.phiL);
        } else {
            IF->L.q = IF->R.q = s.phiL * p.iSteer2q;
        }
        IF->L.iSteer2q = IF->R.iSteer2q = p.iSteer2q;
        return 0;
    }
    // The interface keeps its previous results when nothing steers. The second test protects the
    // division by the number of sub-steps.
    if (IF->SteerBy == SteerBy_Unknown || p.nSub <= 0)
        return 0;

    // With dt = 0.001 and 10 sub-steps h is 1e-4 s. The small step is needed by the stiff springs
    // and end stops.
    const double h = dt / p.nSub;
    const bool byAngle = IF->SteerBy == SteerBy_Angle;
    const bool atCol = p.Pam.AssistAtCol != 0;
    for (int k = 0; k < p.nSub; k++) {
        // When steered by angle, the wheel's motion is imposed and held over the sub-steps, and
        // the wheel torque becomes a result.
        if (byAngle) {
            s.phiSw = IF->WhlAng;
            s.omSw = IF->WhlAngVel;
            s.alSw = IF->WhlAngAcc;
        }
        if (p.RatioKind) {
            // InvMap gives the pinion angle over the rack position, so its slope at the present
            // position is the local ratio.
            p.r = LinMap_EvalSlope(p.InvMap, s.x);
            p.iSteer2q = 1 / p.r;
        }
        IF->L.iSteer2q = IF->R.iSteer2q = p.iSteer2q;
        if (p.TBMap) {
            // Torque divided by twist gives the stiffness that reproduces the map at this twist: 4
            // Nm at 0.04 rad is 100 Nm/rad. The twist is that of the previous sub-step, and its
            // lower bound avoids 0/0 with an untwisted bar.
            const double tau = std::clamp(std::fabs(s.twist), 0.00017453292, p.twistMax);
            p.kTB = LinMap2D_Eval(p.TBMap, std::fabs(Vehicle.v), tau) / tau;
            p.invKTB = p.kTB != 0 ? 1 / p.kTB : 0;
        }

        columnAngle(p, s.phiU, s.omU, h, &s.phiL, &s.omL, &s.iUpp2Low);
        s.phiP = p.RatioKind ? LinMap_Eval(p.InvMap, s.x) : p.r * s.x;
        s.omP = p.r * s.v;
        p.DeltaAng = s.phiSw - s.phiP;
        p.DeltaAngVel = s.omSw - s.omP;

        // The mesh is a linear spring at the rack; seen from the pinion its stiffness scales with
        // the square of the ratio. 4e6 N/m at 0.01 m/rad act like 400 Nm/rad, a compliance of
        // 0.0025.
        const double invMesh = 1 / (p.kMesh * p.iSteer2q * p.iSteer2q);
        const double kUpp = atCol ? p.kTB : p.kCol;
        // The softest element dominates this series. Torsion bar and column spring swap places
        // with the location of the assistance, so each appears in exactly one of the two springs.
        const double kLow = 1 / (p.invKH + (atCol ? p.invKCol : p.invKTB) + invMesh);
        double tUpp = kUpp * (s.phiSw - s.phiU) + p.d * (s.omSw - s.omU);
        double tLow = kLow * (s.phiL - s.phiP) + p.d * (s.omL - s.omP);

        // With the bar in the lower spring its own twist has to be derived: elements in series
        // carry the same torque, so 5 Nm on a bar of 100 Nm/rad mean 0.05 rad.
        double theta = atCol ? s.phiSw - s.phiU : kLow * (s.phiL - s.phiP) * p.invKTB;
        // Beyond the limit the bar continues with kTBmax. At the column, with 2 and 200 Nm per
        // degree and a limit of 5 degrees, 6 degrees give 2 * 6 + 198 * 1 = 210 Nm, the same as 2
        // * 5 + 200 * 1. The twist is then cut to the limit, so the sensor sees no more than 10
        // Nm.
        if (std::fabs(theta) > p.twistMax) {
            const double extra = std::copysign((std::fabs(theta) - p.twistMax) * (p.kTBmax - p.kTB), theta);
            (atCol ? tUpp : tLow) += extra;
            theta = std::copysign(p.twistMax, theta);
        }
        s.twist = theta;
        p.TrqTwist = p.kTB * theta;
        // A true torque of 3 Nm with first offset 0.5, gain 2 and second offset 0.1 is measured as
        // 5.1 Nm. Without a sensor the assistance gets the true torque.
        p.TrqMeas = p.SensActive ? (p.TrqTwist - p.SensOff1) * p.SensGain + p.SensOff2 : p.TrqTwist;

        // The stop is a stiff spring with a damper, active only beyond the travel: 0.01 mm too far
        // already pushes back with 1000 N.
        double fStop = 0;
        if (s.x > p.travel)
            fStop = -1e8 * (s.x - p.travel) - 1e5 * s.v;
        else if (s.x < -p.travel)
            fStop = -1e8 * (s.x + p.travel) - 1e5 * s.v;

        p.FrcRackDamp = Num_SmoothSat(&p.RackDamp, s.v);
        p.TrqColDamp = Num_SmoothSat(&p.ColDamp, s.omSw);

        // The friction elements remember their last reversal, so each one runs exactly once per
        // sub-step, the torsion bar's on whichever spring contains the bar.
        SteerPfeffer_Friction(&s.fRack, s.v, s.x, s.pL + s.pR);
        SteerPfeffer_Friction(&s.fCol, s.omU, s.phiU, 0);
        if (atCol)
            SteerPfeffer_Friction(&s.fTB, s.omSw - s.omU, s.phiSw - s.phiU, 0);
        else
            SteerPfeffer_Friction(&s.fTB, s.omL - s.omP, s.phiL - s.phiP, 0);
        // Only the rack uses the load-dependent output; the other two have cp = 0 and load 0.
        p.FrcRackFric = s.fRack.Fout;
        p.TrqColFric = s.fCol.F;
        p.TrqTBFric = s.fTB.F;

        SteerPfeffer_PAMStep(&p, IF, p.TrqMeas, h);

        // Clears the model's own assistance after its step, so the check sees the plain mechanics;
        // assistance from outside still counts.
        if (modelCheck && Vehicle.PASMode == 1)
            IF->AssistFrc = IF->AssistTrqCol = IF->AssistTrqPin = 0;
        const double fAss = IF->AssistFrc + IF->AssistFrc_Ext;
        const double tCol = IF->AssistTrqCol + IF->AssistTrqCol_Ext;
        const double tPin = IF->AssistTrqPin + IF->AssistTrqPin_Ext;

        (atCol ? tUpp : tLow) += s.fTB.F;
        // The reported torques include damping, the part beyond the twist limit and the bar's
        // friction.
        p.TrqUpp = tUpp;
        p.TrqLow = tLow;
        p.TrqPin = tPin + tLow;

        // The same balance of the steering wheel is solved for the torque when the angle is given,
        // and for the acceleration when the torque is given.
        if (byAngle)
            IF->WhlTrq = p.ICol * s.alSw + tUpp + p.TrqColDamp;
        else
            s.alSw = (IF->WhlTrq - tUpp - p.TrqColDamp) * p.invICol;
        // The joint turns the lower shaft iUpp2Low times as fast as the upper one, so by the
        // balance of power the lower torque acts back multiplied by the same ratio.
        s.alU = (tCol + tUpp - p.TrqColFric - tLow * s.iUpp2Low) * p.invIIm;
        // The ratio turns the pinion torque into a rack force: 5 Nm at 100 rad/m push with 500 N.
        // The wheels' inertias move with the rack and belong to its mass.
        s.a = (fStop + p.r * p.TrqPin + IF->L.Frc + IF->R.Frc + fAss - p.FrcRackFric - p.FrcRackDamp)
              / (p.mRack + IF->L.Inert + IF->R.Inert);

        if (!byAngle) {
            // Velocity first, then position with the new velocity. The other order would be
            // explicit Euler, which feeds energy into an undamped spring and grows unstable.
            s.omSw += s.alSw * h;
            s.phiSw += s.omSw * h;
        }
        s.omU += s.alU * h;
        s.phiU += s.omU * h;
        // With a locked rack its position and speed are held while the shafts go on turning
        // against it.
        if (!Vehicle.RackLock) {
            s.v += s.a * h;
            s.x += s.v * h;
        }
    }
    if (!byAngle) {
        IF->WhlAng = s.phiSw;
        IF->WhlAngVel = s.omSw;
        IF->WhlAngAcc = s.alSw;
    }
    IF->L.q = IF->R.q = s.x;
    IF->L.qp = IF->R.qp = s.v;
    IF->L.qpp = IF->R.qpp = s.a;
    // Wheel forces reflected to the steering wheel through the ratio alone, without friction,
    // damping or assistance: 2000 N at 0.01 m/rad count as 20 Nm.
    IF->WhlTrqStatic = IF->L.Frc * IF->L.iSteer2q + IF->R.Frc * IF->R.iSteer2q;
    // Written as a negation so that a NaN position is caught too. It is checked only in the
    // simulation phase.
    if (Car.SimPhase == SP_Sim && !(std::fabs(s.x) <= 10)) {
        LogErrF(EC_Sim, "Steering Pfeffer: rack position too high due to numerial instability (please adapt the "
                        "value for integration substeps OSRate)\n");
        return -1;
    }
    return 0;
}

void Steering_Pfeffer_Delete(void* inst)
{
    auto* p = static_cast<tPfeffer*>(inst);
    if (!p)
        return;
    tPfeffer& dead = deadInstance();
    // The set of declared names depends on these two settings, so the dead instance takes them
    // over before it declares. Redirecting comes before freeing, or the dictionary would briefly
    // hold dangling addresses.
    dead.SensActive = p->SensActive;
    dead.Pam.Kind = p->Pam.Kind;
    declQuants(&dead);
    LinMap_Delete(p->PosMap);
    LinMap_Delete(p->RatioMap);
    LinMap_Delete(p->InvMap);
    LinMap2D_Delete(p->TBMap);
    LinMap_Delete(p->Curve);
    SteerPfeffer_PAMFree(p);
    delete p;
}

void Steering_Pfeffer_SaveState(void* inst)
{
    auto* p = static_cast<tPfeffer*>(inst);
    // The friction elements with their reversal points are part of S, so they are saved along with
    // angles and speeds. Parameters and maps are not.
    p->Saved = p->S;
}

void Steering_Pfeffer_RestoreState(void* inst)
{
    auto* p = static_cast<tPfeffer*>(inst);
    // Needs an earlier save; without one the state returns to the contents Saved was constructed
    // with.
    p->S = p->Saved;
}

void Steering_Pfeffer_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Steering_Pfeffer_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &Steering_Pfeffer_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &Steering_Pfeffer_Delete);
    // Slots 5 and 6 take the save and restore functions and have to be kept as a pair.
    Model_SetSlot(&d, 5, &Steering_Pfeffer_SaveState);
    Model_SetSlot(&d, 6, &Steering_Pfeffer_RestoreState);
    Model_SetSlot(&d, 10, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_Steering, "Pfeffer", &d);
}

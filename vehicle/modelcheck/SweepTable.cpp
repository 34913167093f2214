/*
 * The suspension sweep table of the model check: reading one variation's ranges into it, setting
 * a step's values on the standing car, reading the car back after the step (characteristic values
 * per rack travel and steering-wheel angle, steering ratios, turning circle, track widths,
 * wheelbases, force elements) with the contact points placed geometrically under the wheel
 * centres, since the sweeps run without a road, and the result quantities that come from it.
 *
 * The table (carModelCheck.sweepTable) is made by Car_ModelCheck; every variation starts with
 * ModelCheck_SweepSetup, which clears it. Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "numerics/Vec3.h"
#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/OutQuant.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr double FiveDeg = 0.08726646;   /* rad, probe angles of the steering direction */
constexpr double OneDeg = 0.017453292;   /* rad, step of the angle search */
constexpr double DefaultTireRadius = 0.28;
/* One-degree steps the angle search takes at most before it gives up: ten turns of the
 * steering wheel either way, far beyond any rack's travel. */
constexpr int MaxSearchSteps = 3600;
/* Divisor that stands in for a change of zero. */
constexpr double NoChange = 1e-6;

// A missing table counts as zero rows, so loops over nRows() do nothing and never reach row() with
// a null pointer. The count is also held to CAR_NWHEELS, because the same index goes into
// car.Corner and car.TireObj.
int nRows(void)
{
    return carModelCheck.sweepTable.row != nullptr ? std::clamp<int>(carModelCheck.sweepTable.n, 0, CAR_NWHEELS) : 0;
}

// No bounds check here: the index must lie below nRows().
tKnCSweepCorner& row(int i)
{
    return carModelCheck.sweepTable.row[i];
}

/* The wheel whose keys a wheel reads: the second axles read those of the first. */
int keyWheel(int i)
{
    // Wheels 4 and 5 read the keys of 2 and 3, wheels 6 and 7 those of 0 and 1.
    return i < 4 ? i : i < 6 ? i - 2 : i - 6;
}

// D is the number of intervals, not of points, and must not be 0. With start -0.1, end 0.1 and D =
// 4, inc is 0.05 and step 4 lands on the end.
void setRange(tKnCSweepRange& r, double start, double end, int D)
{
    r.inc = (end - start) / D;
    r.start = start;
    r.end = end;
}

/* A two-number range key: true and its ends when it holds exactly two numbers. */
bool readRange(tInfo* inf, const std::string& key, double out[2])
{
    // Read into a local buffer, so out keeps its old numbers when the key is missing or holds a
    // single number.
    double buf[2] = {0, 0};
    int rows = 0;
    if (iGetTableBufOpt(inf, key.c_str(), buf, 2, 1, &rows) != 0 || rows != 2)
        return false;
    out[0] = buf[0];
    out[1] = buf[1];
    return true;
}

// Puts the steering wheel at ang and recalculates the steering, so that the mean rack position
// read afterwards belongs to this angle.
void steerTo(double ang)
{
    VehicleControl.Steering.Ang = ang;
    CarCorner_SteerLoads();
    Steering_Calc(0.0);
}

/* The whole-degree steering-wheel angle, from 0 in steps of s degrees (down: lowering), at or
 * just beyond which the mean rack position reaches target; false when the search limit ends it
 * first. */
bool searchAngle(double target, double s, bool down, double* angle)
{
    double a = 0;
    steerTo(a);
    // The rack position is read anew after each steerTo. Going up with s = 1 and 0.001 m of rack
    // per degree, a target of 0.0205 m ends after 21 steps, at about 0.367 rad.
    for (int n = 0; down ? target < ModelCheck_MeanRackPos() : ModelCheck_MeanRackPos() < target; n++) {
        // Tested before the step, so at most 3600 steps are taken, 62.8 rad in all. The angle
        // handed back is then the last one tried, and findSteerAngles goes on with it after
        // logging the error.
        if (n >= MaxSearchSteps) {
            *angle = a;
            return false;
        }
        a += down ? -s * OneDeg : s * OneDeg;
        steerTo(a);
    }
    *angle = a;
    return true;
}

void findSteerAngles(const char* V, const double qs[2], int D)
{
    // The sign of the rack's slope around the middle tells which way to turn. Rack positions of
    // 0.004 m and -0.004 m at plus and minus five degrees give a positive slope and s = 1; with a
    // reversed rack s is -1, and lowering the rack means raising the angle. A slope of zero counts
    // as positive.
    steerTo(FiveDeg);
    const double mPlus = ModelCheck_MeanRackPos();
    steerTo(-FiveDeg);
    const double mMinus = ModelCheck_MeanRackPos();
    const double s = (mPlus - mMinus) / (2 * FiveDeg) < 0 ? -1.0 : 1.0;

    double a0 = 0, a1 = 0;
    /* a rack that cannot reach the range would turn the wheel for ever */
    if (!searchAngle(qs[0], s, true, &a0))
        LogErrF(EC_General, "ModelCheck %s: rack position %g m not reached by the steering wheel", V, qs[0]);
    if (!searchAngle(qs[1], s, false, &a1))
        LogErrF(EC_General, "ModelCheck %s: rack position %g m not reached by the steering wheel", V, qs[1]);
    // The searches leave the steering wheel at the last angle tried, so it is turned back to 0
    // before the sweep begins.
    steerTo(0.0);
    ModelCheck_ClearSteeringIF();
    // Stored as increment, start, end. The steps are equal in steering-wheel angle, not in rack
    // travel, so rack positions between the ends follow the steering's own ratio. With a0 = -0.35,
    // a1 = 0.35 and D = 4 the increment is 0.175 rad.
    carModelCheck.steerAngSweep[0] = (a1 - a0) / D;
    carModelCheck.steerAngSweep[1] = a0;
    carModelCheck.steerAngSweep[2] = a1;
}

double tireRadius(int i)
{
    // The instance pointer is untyped; the cast relies on a tTireCommon standing at its start.
    const auto* tc = static_cast<const tTireCommon*>(car.TireObj[i].instance);
    return tc != nullptr ? tc->NomRadius : DefaultTireRadius;
}

void logRange(const char* name, int N, const tKnCSweepRange& r, const char* W)
{
    Log("Susp%2s.%-10s: %3d [%12g; %12g] %12g\n", W, name, N, r.start, r.end, r.inc);
}

using vec3::dot;
using vec3::cross;
using vec3::mulMtV;

void normalize3(double v[3])
{
    // A zero vector stays as it is instead of turning into NaN.
    const double n = std::sqrt(dot(v, v));
    if (n > 0.0)
        for (int k = 0; k < 3; k++)
            v[k] /= n;
}

const double Identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

// Fills the table in layers whose order matters: clearing, steering range, tire radii, the
// car-wide force keys, then the keys of the single wheels, which replace what the car-wide ones
// set. The opposite wheels' ranges come last, once the rows have been read.
void ModelCheck_SweepSetup(tInfo* inf, const char* V, int N, int kind)
{
    // Intervals between N points: 5 points give 4. An N of 0 or 1 still gives 1, which keeps the
    // divisions by D defined.
    const int D = std::max(N, 2) - 1;
    const int n = nRows();

    ModelCheck_ClearSteeringIF();
    carModelCheck.qSteer[0] = carModelCheck.qSteer[1] = carModelCheck.qSteer[2] = 0;
    // ModelCheck_SweepEval takes differences against rackPos and steerAng, so the first step of a
    // variation is measured from 0 and not from the end of the previous variation.
    carModelCheck.rackPos = carModelCheck.dRackPos = 0;
    carModelCheck.steerAngSweep[0] = carModelCheck.steerAngSweep[1] = carModelCheck.steerAngSweep[2] = 0;
    carModelCheck.steerAng = carModelCheck.dSteerAng = carModelCheck.drz = 0;
    carModelCheck.iStAng2rz = carModelCheck.iqSteer2rz = carModelCheck.dSteerAng_dq = 0;
    // This also clears disp, the previous displacement that ModelCheck_SweepEval subtracts. It
    // must come before the tire radii are stored, or it would wipe them.
    for (int i = 0; i < n; i++)
        row(i) = tKnCSweepCorner{};

    const std::string v = V;
    /* a single number sets the start only */
    double qs[2] = {0, 0};
    int rows = 0;
    // The return value is not needed: without the key qs stays 0, 0, no search runs and the
    // steering wheel stands at 0 in each step. A lone -0.04 gives the range from -0.04 to 0.
    iGetTableBufOpt(inf, (v + ".qSteer").c_str(), qs, 2, 1, &rows);
    if (qs[0] != 0.0)
        findSteerAngles(V, qs, D);
    carModelCheck.qSteer[0] = (qs[1] - qs[0]) / D;
    carModelCheck.qSteer[1] = qs[0];
    carModelCheck.qSteer[2] = qs[1];

    for (int i = 0; i < n; i++)
        row(i).tireRadius = tireRadius(i);

    double r2[2];
    // Even rows only, so one wheel of each pair is loaded. The force acts a tire radius below the
    // wheel centre, which adds a torque of -r * F about y: with r = 0.3 m, -3000 N gives 900 Nm.
    if (readRange(inf, v + ".Frc_Brake", r2))
        for (int i = 0; i < n; i += 2) {
            const double r = row(i).tireRadius;
            setRange(row(i).FrcX, r2[0], r2[1], D);
            setRange(row(i).TrqY, -r * r2[0], -r * r2[1], D);
        }
    // Unlike braking, no torque is set with the force.
    if (readRange(inf, v + ".Frc_Accel", r2))
        for (int i = 0; i < n; i += 2)
            setRange(row(i).FrcX, r2[0], r2[1], D);
    // A side force acting r below the wheel centre turns about x with r * F: 1000 N at 0.3 m gives
    // 300 Nm.
    if (readRange(inf, v + ".Frc_Side", r2))
        for (int i = 0; i < n; i += 2) {
            const double r = row(i).tireRadius;
            setRange(row(i).FrcY, r2[0], r2[1], D);
            setRange(row(i).TrqX, r * r2[0], r * r2[1], D);
        }

    // The order must match the frc array in the loop below, since key k fills range k.
    static const char* const frcKey[6] = {".Frc.x", ".Frc.y", ".Frc.z", ".Trq.x", ".Trq.y", ".Trq.z"};
    for (int i = 0; i < n; i++) {
        char prefix[256];
        std::snprintf(prefix, sizeof prefix, "%s.Susp%s", V, ModelCheck_WheelName(keyWheel(i)));
        const std::string p = prefix;
        tKnCSweepCorner& R = row(i);
        if (readRange(inf, p + ".q0", r2))
            setRange(R.q0Key, r2[0], r2[1], D);
        if (readRange(inf, p + ".q0p", r2))
            setRange(R.q0pKey, r2[0], r2[1], D);
        tKnCSweepRange* frc[6] = {&R.FrcX, &R.FrcY, &R.FrcZ, &R.TrqX, &R.TrqY, &R.TrqZ};
        for (int k = 0; k < 6; k++)
            if (readRange(inf, p + frcKey[k], r2))
                setRange(*frc[k], r2[0], r2[1], D);
    }

    // A loop of its own, because a wheel needs its partner's q0Key and that row may come later. i
    // ^ 1 pairs 0 with 1 and 2 with 3. For kinds other than 2 and 3 the partner counts as standing
    // at zero.
    for (int i = 0; i < n; i++) {
        tKnCSweepCorner& R = row(i);
        R.q0 = R.q0Key;
        R.q0p = R.q0pKey;
        if ((kind == 2 || kind == 3) && n >= 3) {
            const tKnCSweepCorner& O = row(i ^ 1);
            R.q1 = O.q0Key;
            R.q1p = O.q0pKey;
        } else {
            R.q1 = R.zero;
            R.q1p = R.zero;
        }
    }

    if (carModelCheck.logKin || carModelCheck.logFrc) {
        Log("Pre='%s', N=%d\n", V, N);
        Log("%-14s: %3d [%12g; %12g] %12g\n", "SteerAng", N, carModelCheck.qSteer[1], carModelCheck.qSteer[2],
            carModelCheck.qSteer[0]);
        for (int i = 0; i < n; i++) {
            const tKnCSweepCorner& R = row(i);
            const char* W = ModelCheck_WheelName(i);
            if (carModelCheck.logKin) {
                logRange("q0", N, R.q0Key, W);
                logRange("q0p", N, R.q0pKey, W);
            }
            if (carModelCheck.logFrc) {
                logRange("Frc.x", N, R.FrcX, W);
                logRange("Frc.y", N, R.FrcY, W);
                logRange("Frc.z", N, R.FrcZ, W);
                logRange("Trq.x", N, R.TrqX, W);
                logRange("Trq.y", N, R.TrqY, W);
                logRange("Trq.z", N, R.TrqZ, W);
            }
        }
    }
}

// Step k runs from 0 at the start of the ranges to D at their end; negative k, the settling steps,
// extends the same line before the start. With start -0.1 and inc 0.05, k = 4 gives 0.1 and k = -2
// gives -0.2.
void ModelCheck_SweepSetStep(int k)
{
    VehicleControl.Steering.Ang = carModelCheck.steerAngSweep[0] * k + carModelCheck.steerAngSweep[1];
    /* the first settling step already takes the corner values of the second */
    const int kc = k == -3 ? -2 : k;
    auto at = [kc](tKnCSweepRange& r) { return r.inc * kc + r.start; };
    for (int i = 0, n = nRows(); i < n; i++) {
        tKnCSweepCorner& R = row(i);
        tSuspCorner* c = car.Corner[i];
        // Forces first, then torques: the copy into the corner below relies on entries 0 to 2 and
        // 3 to 5.
        tKnCSweepRange* frc[6] = {&R.FrcX, &R.FrcY, &R.FrcZ, &R.TrqX, &R.TrqY, &R.TrqZ};
        for (tKnCSweepRange* f : frc)
            f->value = at(*f);
        if (c == nullptr)
            continue;
        // q holds three entries per coordinate. Entries 6 and 7, which ModelCheck_SweepEval reads
        // as q2 and q2p, are not written here.
        c->q[0] = at(R.q0);
        c->q[1] = at(R.q0p);
        c->q[3] = at(R.q1);
        c->q[4] = at(R.q1p);
        for (int j = 0; j < 3; j++) {
            c->Frc2CExt_1[j] = frc[j]->value;
            c->Trq2CExt_1[j] = frc[3 + j]->value;
        }
    }
}

// Places the contact point one tire radius from the wheel centre, downwards within the wheel's own
// plane, and builds the contact axes from the spin axis and the body's z axis. The corner must
// already be calculated for the step, as its frame and displacements are read here.
void ModelCheck_SweepContactPoint(int i)
{
    if (i < 0 || i >= nRows() || car.Corner[i] == nullptr)
        return;
    tKnCSweepCorner& R = row(i);
    const tSuspCorner& c = *car.Corner[i];
    const double* B = c.body != nullptr ? c.body->Tr2Fr0 : Identity;
    const double* origin = c.body != nullptr ? c.body->t_0 : car.Fr1.t_0;

    double d[3];
    for (int k = 0; k < 3; k++) {
        R.C_0[k] = c.frame.t_0[k];
        d[k] = R.C_0[k] - origin[k];
    }
    // The transposed matrix turns a frame 0 vector into body axes, so C_1 is the wheel centre as
    // seen from the body.
    mulMtV(B, d, R.C_1);

    // The matrices are stored row by row with the axes as columns, so entries 2, 5 and 8 are the z
    // axis, and the loop below picks the wheel's y axis.
    const double z[3] = {B[2], B[5], B[8]};
    const double* W = c.frame.Tr2Fr0;
    for (int k = 0; k < 3; k++)
        R.spinAxis_0[k] = W[3 * k + 1];
    // Only x needs normalizing: a cambered spin axis is not at right angles to z, which shortens
    // the product, while the other two are products of perpendicular unit vectors. An upright
    // wheel with spin axis (0, 1, 0) gives x = (1, 0, 0) and wheelUp_0 = (0, 0, 1).
    double x[3], y[3];
    cross(R.spinAxis_0, z, x);
    normalize3(x);
    cross(z, x, y);
    cross(x, R.spinAxis_0, R.wheelUp_0);
    // FrW keeps its axes as rows, the other way round from the Tr2Fr0 matrices.
    for (int k = 0; k < 3; k++) {
        R.FrW[k] = x[k];
        R.FrW[3 + k] = y[k];
        R.FrW[6 + k] = z[k];
        R.contactOfs_0[k] = -R.tireRadius * R.wheelUp_0[k];
        R.P_0[k] = R.C_0[k] + R.contactOfs_0[k];
    }
    mulMtV(B, R.contactOfs_0, R.contactOfs_1);
    for (int k = 0; k < 3; k++) {
        R.P_1[k] = R.C_1[k] + R.contactOfs_1[k];
        // The bracket is the wheel centre without its displacement, so what remains is the contact
        // offset plus the displacement. An offset of -0.3 m in z and a tz of 0.05 m give -0.25 m.
        R.Mount2P_1[k] = R.P_1[k] - (R.C_1[k] - c.tot[SUSP_TX + k]);
    }
}

// Call once per step, after the corners are calculated: it overwrites the previous values it takes
// differences from, so a second call on the same state would find no change.
void ModelCheck_SweepEval(void)
{
    const int n = nRows();
    tCarModelCheck& M = carModelCheck;

    const double q = ModelCheck_MeanRackPos();
    const double dq = q - M.rackPos;
    const double ang = VehicleControl.Steering.Ang;
    const double dA = ang - M.steerAng;
    M.rackPos = q;
    M.dRackPos = dq;
    M.steerAng = ang;
    M.dSteerAng = dA;
    const tSuspCorner* c0 = n > 0 ? car.Corner[0] : nullptr;
    const tSuspCorner* c1 = n > 1 ? car.Corner[1] : nullptr;
    M.drz = c0 != nullptr && c1 != nullptr ? c0->tot[SUSP_RZ] - c1->tot[SUSP_RZ] : 0.0;
    // A standing rack or steering wheel would divide by zero. With 1e-6 in its place an unchanged
    // displacement still gives a rate of 0, but a changed one gives a very large rate.
    const double dqDiv = dq != 0.0 ? dq : NoChange;
    const double dADiv = dA != 0.0 ? dA : NoChange;

    for (int i = 0; i < n; i++) {
        const tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        tKnCSweepCorner& R = row(i);
        R.q0.value = c->q[0];
        R.q1.value = c->q[3];
        R.q2.value = c->q[6];
        R.q0p.value = c->q[1];
        R.q1p.value = c->q[4];
        R.q2p.value = c->q[7];
        // The difference has to be taken before disp is overwritten with the new displacement.
        for (int k = 0; k < 6; k++) {
            R.dDisp[k] = c->tot[k] - R.disp[k];
            R.disp[k] = c->tot[k];
            R.dDisp_dqSteer[k] = R.dDisp[k] / dqDiv;
            R.dDisp_dSteerAng[k] = R.dDisp[k] / dADiv;
        }
    }
    M.dSteerAng_dq = dADiv / dqDiv;

    // Ratios from the mean of the two front wheels: 0.0625 rad of wheel turn per rad of steering
    // wheel gives 16. A mean of zero gives 0 instead of a division by zero.
    if (n >= 2) {
        const double mA = 0.5 * (row(0).dDisp_dSteerAng[SUSP_RZ] + row(1).dDisp_dSteerAng[SUSP_RZ]);
        const double mQ = 0.5 * (row(0).dDisp_dqSteer[SUSP_RZ] + row(1).dDisp_dqSteer[SUSP_RZ]);
        M.iStAng2rz = mA != 0.0 ? 1.0 / mA : 0.0;
        M.iqSteer2rz = mQ != 0.0 ? 1.0 / mQ : 0.0;
    }

    double wb = 0.0;
    if (n >= 4) {
        auto ux = [](int i) { return car.Corner[i] != nullptr ? car.Corner[i]->carrier.pos[0] : 0.0; };
        wb = 0.5 * (ux(0) + ux(1)) - 0.5 * (ux(2) + ux(3));
        // The sign of the steering angle picks the wheel. With a wheelbase of 2.7 m and 30 degrees
        // of turn the diameter is 2 * 2.7 / 0.5 = 10.8 m; driving straight is reported as 0.
        const int w = ang > 0 ? 1 : 0;
        const double sn = std::sin(std::fabs(row(w).disp[SUSP_RZ]));
        M.trackCircleDiam = sn != 0.0 ? 2 * wb / sn : 0.0;
    }

    for (int i = 0; i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        tKnCSweepCorner& R = row(i);
        R.spring[0] = c->tot[SUSP_LSPRING];
        R.spring[1] = c->spring.frc;
        R.spring[2] = c->dq[0][SUSP_LSPRING];
        R.buffer[0] = c->tot[SUSP_LBUF];
        R.buffer[1] = c->buf.frc;
        R.buffer[2] = c->dq[0][SUSP_LBUF];
        R.stabi[0] = c->tot[SUSP_LSTABI];
        R.stabi[1] = c->stabi.frc;
        R.stabi[2] = c->dq[0][SUSP_LSTABI];
        R.damper[0] = c->tot[SUSP_LDAMP];
        R.damper[1] = c->velTot[SUSP_LDAMP];
        R.damper[2] = c->damp.frc;
        R.damper[3] = c->dq[0][SUSP_LDAMP];
        // Damper before stabilizer, unlike the blocks above: frcExtTot holds spring, buffer,
        // damper, stabilizer, each as external and total force.
        const tSuspFrcChar* el[4] = {&c->spring, &c->buf, &c->damp, &c->stabi};
        for (int e = 0; e < 4; e++) {
            R.frcExtTot[2 * e] = el[e]->frcExt;
            R.frcExtTot[2 * e + 1] = el[e]->frcTot;
        }
        R.axleFrc = -c->AxleFrc;
        ModelCheck_SweepContactPoint(i);
        // The geometric contact frame goes into the record that car.Contact names, or else into
        // the corner's own tire output. The indices are swapped because FrW has its axes as rows
        // and Tr_W2Fr0 as columns.
        tCornerTireOut* t = car.Contact[i] != nullptr ? car.Contact[i] : &c->tire;
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 3; k++)
                t->Tr_W2Fr0[3 * k + a] = R.FrW[3 * a + k];
        std::memcpy(t->P_t_0, R.P_0, sizeof R.P_0);
    }

    // The axle calculation gets a car-wide frame whose x runs from the middle of the rear contact
    // points to that of the front ones. This needs the contact points of the first four wheels,
    // hence a block after the loop.
    if (n >= 4) {
        double x[3];
        for (int k = 0; k < 3; k++)
            x[k] = 0.5 * (row(0).P_0[k] + row(1).P_0[k]) - 0.5 * (row(2).P_0[k] + row(3).P_0[k]);
        normalize3(x);
        const double* z = &row(0).FrW[6];
        double y[3];
        cross(z, x, y);
        const double F[9] = {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
        const double* up = &row(n - 1).FrW[6];
        for (int a = 0; a < n / 2; a++)
            if (car.Axle[a] != nullptr) {
                SuspKnC_CalcKinValues(car.Axle[a], F);
                SuspKnC_CalcRollCenter(car.Axle[a], up);
            }

        M.trackWidthF = row(0).P_1[1] - row(1).P_1[1];
        M.trackWidthR = row(2).P_1[1] - row(3).P_1[1];
        // Each axle's wheelbase uses its own current contact points and the other axle's reference
        // points. With wb = 2.7 m, a front mean of 0.01 m and a rear reference of 0.002 m,
        // wheelBaseF is 2.708 m.
        M.wheelBaseF = wb + 0.5 * (row(0).Mount2P_1[0] + row(1).Mount2P_1[0])
                       - 0.5 * (row(2).Mount2P_1Ref[0] + row(3).Mount2P_1Ref[0]);
        M.wheelBaseR = wb - 0.5 * (row(2).Mount2P_1[0] + row(3).Mount2P_1[0])
                       + 0.5 * (row(0).Mount2P_1Ref[0] + row(1).Mount2P_1Ref[0]);
    }
}

// The definitions hand over addresses, not values, so the corners, axles and table rows must stay
// where they are while samples are written.
void ModelCheck_SweepQuants(void)
{
    std::unique_ptr<tDDictPrefix, void (*)(tDDictPrefix*)> pfx(DDictPrefixNew("%s", ""), DDictPrefixDelete);
    if (!pfx)
        return;
    tDDictPrefix* p = pfx.get();
    static const char* const comp[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    const int n = nRows();
    for (int i = 0; i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        const char* W = ModelCheck_WheelName(i);
        for (int k = 0; k < 6; k++) {
            const char* unit = k < 3 ? "mm" : "deg";
            DDictPrefixSet(p, "Susp%s.%s", W, comp[k]);
            OutQuant_DefDouble4(p, "", unit, &c->tot[k]);
            OutQuant_DefDouble4(p, "_kin", unit, &c->kin[k]);
            OutQuant_DefDouble4(p, "_com", unit, &c->com[k]);
            OutQuant_DefDouble4(p, "_ext", unit, &c->ext[k]);
        }
    }
    for (int i = 0; i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        tKnCSweepCorner& R = row(i);
        DDictPrefixSet(p, "Susp%s.", ModelCheck_WheelName(i));
        OutQuant_DefVecDouble4(p, "Frc2CExt_1", "N", c->Frc2CExt_1);
        OutQuant_DefVecDouble4(p, "Trq2CExt_1", "Nm", c->Trq2CExt_1);
        OutQuant_DefVecDouble4(p, "C_1", "m", R.C_1);
        OutQuant_DefVecDouble4(p, "P_1", "m", R.P_1);
        OutQuant_DefVecDouble4(p, "Mount2P_1", "mm", R.Mount2P_1);
        // The steering-axis quantities are defined only for corners that have the Q2 coordinate.
        if (c->coordFlags & SUSP_COORD_Q2) {
            OutQuant_DefDouble4(p, "CastorAng", "deg", &c->CastorAng);
            OutQuant_DefDouble4(p, "KingpinAng", "deg", &c->KingpinAng);
            OutQuant_DefDouble4(p, "CastorOffset", "mm", &c->CastorOffset);
            OutQuant_DefDouble4(p, "KingpinOffset", "mm", &c->KingpinOffset);
        }
    }
    for (int a = 0; n >= 2 && a < n / 2; a++) {
        tSuspAxle* axle = car.Axle[a];
        if (axle == nullptr)
            continue;
        // Drops the first four characters, so a name such as "SuspF" gives KinRollCenter_F. A name
        // of four characters or fewer is kept whole, so the result is never empty through the cut.
        const char* name = SuspCorner_Name(axle->Main.index);
        if (std::strlen(name) > 4)
            name += 4;
        DDictPrefixSet(p, "KinRollCenter_%s", name);
        OutQuant_DefDouble4(p, ".y", "mm", &axle->RollCenter_y);
        OutQuant_DefDouble4(p, ".z", "mm", &axle->RollCenter_z);
    }
    OutQuant_DefDouble4(nullptr, "SuspF.TrackWidth", "m", &carModelCheck.trackWidthF);
    OutQuant_DefDouble4(nullptr, "SuspR.TrackWidth", "m", &carModelCheck.trackWidthR);
    OutQuant_DefDouble4(nullptr, "SuspF.WheelBase", "m", &carModelCheck.wheelBaseF);
    OutQuant_DefDouble4(nullptr, "SuspR.WheelBase", "m", &carModelCheck.wheelBaseR);
    OutQuant_DefDouble4(nullptr, "TrackCircleDiam", "m", &carModelCheck.trackCircleDiam);
}

/*
 * Suspension force elements of a corner (spring, secondary spring, damper with optional elastic
 * top mount, compression and rebound buffers, stabiliser) and the wheel-bearing friction: their
 * readers, run at test-run start, and their per-cycle forces.
 *
 * Sign: every element force is positive when it pushes body and carrier apart. Spring and push
 * buffer deflections are "acting length minus current length"; the damper sees the rate of its
 * length (negative in compression).
 *
 * The readers run in the test-run start thread and own the characteristic maps they build (freed
 * by SuspFrcEl_Free); the Calc functions run in the simulation thread and only evaluate.
 */
#include "vehicle/Suspension.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns a corner's parameters into force characteristics and evaluates them at the corner's
// current lengths and rates. The readers reduce an element to a coefficient or a map with
// amplification and offset, and they detect failure by comparing this sum of two error counters
// before and after. SuspFrcEl_ReadSpringStabi has to run before SuspFrcEl_ReadOthers, since it
// resets the buffer offsets the latter determines by moving the kinematics. Per cycle,
// CarCorner_CalcFrcElems goes through the corners and then couples the stabilisers axle by axle.
// The external forces must be stored by then, as they are summed into the totals.
int errorSum(void)
{
    return iGetErrorCount() + Log_nError;
}

// fmt must hold exactly one %s. A result longer than 127 characters is cut off.
std::string keyOf(const char* fmt, const char* s)
{
    char k[128];
    std::snprintf(k, sizeof k, fmt, s);
    return k;
}

/* Force of a characteristic at deflection (or speed) x, amplification included. */
double charFrc(const tSuspFrcChar& c, double x)
{
    return (c.map ? LinMap_Eval(c.map, x) : c.coef * x) * c.amplify;
}

/* Slope of a characteristic at x, amplification included. */
double charSlope(const tSuspFrcChar& c, double x)
{
    return (c.map ? LinMap_EvalSlope(c.map, x) : c.coef) * c.amplify;
}

void freeChar(tSuspFrcChar& c)
{
    // Also called for characteristics without a map, so LinMap_Delete has to accept null. Clearing
    // the pointer makes a second call harmless.
    LinMap_Delete(c.map);
    c.map = nullptr;
}

/* A linear characteristic as the two-point map (0, 0), (1, k) the buffer combinations work on. */
LinMap* linearAsMap(double k)
{
    const float x[2] = {0.0f, 1.0f};
    const float y[2] = {0.0f, static_cast<float>(k)};
    return LinMap_NewFlt(x, y, 2, 1);
}

tSuspAxle* axleOf(int index)
{
    // Two neighbouring wheels share an axle: indices 0 and 1 give axle 0, 2 and 3 give axle 1.
    if (index >= 0 && index < CAR_NWHEELS)
        return car.Axle[index >> 1];
    return Trailer_AxleOfIndex(index);   /* 10 + i and 20 + i */
}

/* The corner of a global index: the car's, or a trailer's. */
tSuspCorner* cornerOf(int index)
{
    if (index >= 0 && index < CAR_NWHEELS)
        return car.Corner[index];
    return Trailer_CornerOfIndex(index);
}

int nCarWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

void dampCalc(tSuspCorner& c, double dt)
{
    const double v = c.velTot[SUSP_LDAMP];
    double F;
    tDamperTopMount& tm = c.topMount;
    if (!tm.on) {
        // Both characteristics take a positive speed, so the sign is handled here. At v = -0.2 m/s
        // a push coefficient of 1500 gives +300 N; at v = 0.2 m/s a pull coefficient of 2500 gives
        // -500 N.
        if (v <= 0.0) {
            F = charFrc(c.dampPush, -v);
            c.dampPush.frc = F;
        } else {
            const double P = charFrc(c.dampPull, v);
            c.dampPull.frc = P;
            F = -P;
        }
    } else {
        // The mount is in series with the damper, so the damper's own rate is the total rate less
        // the mount's rate from the last step.
        const double u0 = v - tm.v;
        double g, h;
        if (u0 > 0.0) {
            g = charSlope(c.dampPull, u0);
            h = charFrc(c.dampPull, u0);
        } else {
            g = charSlope(c.dampPush, -u0);
            // h is counted positive in extension, hence the minus in compression. The slope g
            // needs none: speed and force both change sign, which cancels.
            h = -charFrc(c.dampPush, -u0);
        }
        const double dg = tm.d + g;
        if (dg == 0.0) {
            /* No damping at the mount nor in the damper: the mount sits in its steady state
             * instead of dividing by zero. */
            tm.l = tm.k != 0.0 ? h / tm.k : 0.0;
            tm.v = 0.0;
            tm.frc = -h;
        } else {
            // The damper is linearised about u0 and set equal to the mount: h + g * (tm.v - v_new)
            // = d * v_new + k * l_new. Solved for the new mount rate this is v_new = r + s *
            // l_new.
            const double r = (h + g * tm.v) / dg;
            const double s = -tm.k / dg;
            // Implicit Euler step for the mount deflection. With k not negative and dg positive, s
            // is at most 0 and the divisor at least 1, so a stiff mount does not make the step
            // blow up. Example: k = 100000, d = 500, g = 2000, h = 200, dt = 0.001 from rest gives
            // r = 0.08, s = -40, l = 0.0000769, v = 0.0769 and a force of about -46.2 N.
            tm.l = (tm.l + dt * r) / (1.0 - dt * s);
            tm.v = r + s * tm.l;
            tm.frc = -(tm.d * tm.v + tm.k * tm.l);
        }
        F = tm.frc;
    }
    c.damp.frc = F;
    c.damp.frcTot = F + c.damp.frcExt;
}

} // namespace

/* ---------------- reading ---------------- */

int SuspFrcEl_ReadChar(tInfo* inf, tSuspFrcChar* C, const char* key)
{
    // Tries a single number first and a two-column table second. The callers here ignore the
    // result and look at the error count instead, because a table that cannot be read returns 0 as
    // well.
    const std::string K = key;
    C->amplify = iGetDoubleDef(inf, (K + ".Amplify").c_str(), 1.0);
    if (C->amplify < 0.0) {
        LogErrF(EC_Init, "Negative amplification is set for '%s'", key);
    } else {
        C->coef = iGetDoubleDef(inf, key, -1.0);
        // -1.0 is the default for a missing number and leads on to the table. Other negative
        // values, such as -5, are reported as an error.
        if (C->coef != -1.0) {
            if (C->coef >= 0.0)
                return 0;
            LogErrF(EC_Init, "Negative stiffness is set for '%s'", key);
        } else {
            C->mapOn = 1;
            int rows = 0;
            float* t = iGetTableFloat(inf, key, 2, &rows);
            if (!t)
                return 0;   /* the table reader has logged it */
            // The characteristic owns its map, so an earlier one is freed before the pointer is
            // overwritten.
            freeChar(*C);
            // The table comes column by column: the first rows values are x, the next rows values
            // are y.
            C->map = rows > 0 ? LinMap_NewFlt(t, t + rows, rows, 0) : nullptr;
            std::free(t);
            if (!C->map) {
                LogErrF(EC_Init, "Can't initalize characteristic '%s'", key);
            } else {
                const double slope = LinMap_EvalSlope(C->map, 0.0);
                // Checked at zero deflection only. A flat start, slope 0, is accepted.
                if (slope >= 0.0)
                    return 0;
                LogErrF(EC_Init, "Characteristic '%s' with negative stiffness dF/-dl(0.0)=%g N/m)",
                        key, slope);
            }
        }
    }
    freeChar(*C);
    return -1;
}

// Finds the buffer length at which the wheel has travelled by tz, by Newton steps on the corner's
// compression q[0]. The outcome goes to *offset, which is 0 if no solution is found.
void SuspFrcEl_ReadTz0(tInfo* inf, double* offset, const char* key, tSuspCorner* c)
{
    const int e0 = errorSum();
    const std::string K = std::string(key) + ".tz0";
    const char* s = iGetString(inf, K.c_str());
    double tz = 0.0;
    char word[64] = "";
    if (s)
        std::sscanf(s, "%lg %63s", &tz, word);
    // Any second word starting with "pa" compresses the opposite corner by the same amount;
    // without it the other side stays at 0 during the search.
    const bool both = word[0] == 'p' && word[1] == 'a';
    tSuspAxle* axle = axleOf(c->index);
    tSuspCorner* m = c->mirror;
    bool kinFailed = false, converged = false;
    if (s && axle) {
        c->q[0] = 0.0;
        if (both && m)
            m->q[0] = 0.0;
        for (int it = 0; it < 20; it++) {
            if (SuspKnC_Calc(axle, 0.0) < 0) {
                kinFailed = true;
                break;
            }
            const double err = tz - c->tot[SUSP_TZ];
            if (std::fabs(err) < 0.0001) {
                converged = true;
                break;
            }
            // Derivative of tz by the compression. With tz = 0.05, a current value of 0.01 and a
            // derivative of 0.8, the step is 0.04 / 0.8 = 0.05. A zero derivative ends the search,
            // since the step would divide by it.
            const double dtz = c->dq[0][SUSP_TZ];
            if (dtz == 0.0)
                break;
            c->q[0] += err / dtz;
            if (both && m)
                m->q[0] += err / dtz;
        }
    }
    if (converged) {
        // The length has to be saved before the kinematics are run again at zero compression,
        // which overwrites tot.
        const double l = c->tot[SUSP_LBUF];
        c->q[0] = 0.0;
        if (m)
            m->q[0] = 0.0;
        SuspKnC_Calc(axle, 0.0);
        *offset = l;
        return;
    }
    c->q[0] = 0.0;
    if (m)
        m->q[0] = 0.0;
    // If the kinematics failed and logged their own error, no second message is added.
    if (s && (!kinFailed || errorSum() == e0))
        LogErrF(EC_Init, "%s %s:\xA0" "Can't detect for tz=%g the compression %s", "Suspension KnC",
                SuspCorner_CornerName(c->index), tz, K.c_str());
    *offset = 0.0;
}

void SuspFrcEl_ReadBuffer(tInfo* inf, tSuspFrcChar* C, tSuspCorner* c, const char* key, int push)
{
    // Reads one buffer, or two under key and key.1, and merges them into a single characteristic
    // so that the cycle evaluates just one. push tells which of two offsets is met first.
    tSuspFrcChar b1 {}, b2 {};
    SuspFrcEl_ReadChar(inf, &b1, key);
    SuspFrcEl_ReadTz0(inf, &b1.offset, key, c);

    const std::string K2 = std::string(key) + ".1";
    const char* mode = iKeyExists(inf, K2.c_str())
        ? iGetStringDef(inf, (K2 + ".Mode").c_str(), "none") : "none";
    const bool parallel = mode && std::strcmp(mode, "Parallel") == 0;
    const bool series = mode && std::strcmp(mode, "Series") == 0;

    freeChar(*C);
    if (!parallel && !series) {
        *C = b1;
        // The struct assignment has copied the pointer only. C needs its own map, because b1's is
        // freed next.
        C->map = b1.map ? LinMap_Copy(b1.map) : nullptr;
        freeChar(b1);
        return;
    }
    SuspFrcEl_ReadChar(inf, &b2, K2.c_str());
    SuspFrcEl_ReadTz0(inf, &b2.offset, K2.c_str(), c);

    // A buffer amplified by 0 gives no force, so the other one is used alone, with its own offset.
    // If both are 0, the second is taken and gives no force either.
    const tSuspFrcChar* alone = b1.amplify == 0.0 ? &b2 : b2.amplify == 0.0 ? &b1 : nullptr;
    if (alone) {
        *C = *alone;
        C->map = alone->map ? LinMap_Copy(alone->map) : nullptr;
    } else if (!b1.map && !b2.map && b1.offset == b2.offset) {
        const double k1 = b1.amplify * b1.coef, k2 = b2.amplify * b2.coef;
        *C = tSuspFrcChar {};
        C->offset = b1.offset;
        C->amplify = 1.0;
        // A coefficient of 0 counts as an absent buffer, in series too, which also keeps the
        // quotient below from becoming 0 / 0. For 20000 and 30000 N/m, parallel gives 50000 and
        // series 12000.
        if (b1.coef == 0.0)
            C->coef = k2;
        else if (b2.coef == 0.0)
            C->coef = k1;
        else
            C->coef = parallel ? k1 + k2 : k1 * k2 / (k1 + k2);
    } else {
        LinMap* m[2] = {nullptr, nullptr};
        tSuspFrcChar* b[2] = {&b1, &b2};
        for (int i = 0; i < 2; i++) {
            if (!b[i]->map) {
                m[i] = linearAsMap(b[i]->amplify * b[i]->coef);
            } else {
                m[i] = LinMap_Copy(b[i]->map);
                if (m[i] && b[i]->amplify != 1.0)
                    LinMap_Scale(m[i], b[i]->amplify);
            }
        }
        *C = tSuspFrcChar {};
        C->mapOn = 1;
        // The amplifications are already worked into the two maps; any value but 1 would apply
        // them again.
        C->amplify = 1.0;
        C->offset = b1.offset;
        if (m[0] && m[1]) {
            if (parallel) {
                const double o1 = b1.offset, o2 = b2.offset;
                if (o1 != o2) {
                    /* the buffer that touches first sets the offset; the other starts later */
                    const bool firstActs = push ? o1 > o2 : o1 < o2;
                    // A push buffer acts below its offset, so the larger one is met first; for a
                    // pull buffer it is the smaller one. With 0.10 and 0.08, push takes 0.10 and
                    // moves the second map by 0.02, while pull takes 0.08 and moves the first by
                    // 0.02.
                    C->offset = firstActs ? o1 : o2;
                    LinMap_ShiftX(firstActs ? &m[1] : &m[0], std::fabs(o1 - o2), 1);
                }
                // Tested again because the shift gets the address of the pointer and may have
                // changed it.
                if (m[0] && m[1])
                    C->map = LinMap_NewSum(m[0], m[1]);
            } else {
                C->map = LinMap_NewSeries(m[0], m[1]);
            }
        }
        LinMap_Delete(m[0]);
        LinMap_Delete(m[1]);
        if (!C->map)
            LogErrF(EC_Init, "Can't initalize characteristic '%s'", key);
    }
    freeChar(b1);
    freeChar(b2);
}

int SuspFrcEl_ReadSpringStabi(tInfo* inf, tSuspCorner* c, const char* S)
{
    const int e0 = errorSum();
    const std::string K = keyOf("%s.Spring", S);
    SuspFrcEl_ReadChar(inf, &c->spring, K.c_str());
    const std::string l0 = K + ".l0";
    // Without a given free length the corner is flagged instead, and SuspCorner_SpringFrc passes
    // this on to its caller.
    if (iKeyExists(inf, l0.c_str()) || c->spring.amplify == 0.0)
        c->spring.offset = iGetDouble(inf, l0.c_str());
    else
        c->spring.l0Free = 1;
    // No length gets below -1e99 or above 1e99, so SuspFrcEl_Calc finds neither buffer in contact.
    c->bufPush.offset = -1e99;
    c->bufPull.offset = 1e99;
    SuspFrcEl_ReadChar(inf, &c->stabi, keyOf("%s.Stabi", S).c_str());
    return errorSum() != e0 ? -1 : 0;
}

int WhlBearing_Read(tInfo* inf, tWhlBearing* b, const char* S)
{
    const std::string P = keyOf("%s.WhlBearing.", S);
    b->On = iGetIntDef(inf, (P + "On").c_str(), 0);
    if (b->On) {
        b->Amplify = iGetDoubleDef(inf, (P + "Amplify").c_str(), 1.0);
        b->Coeff = iGetDoubleDef(inf, (P + "Coeff").c_str(), 0.003);
        b->Radius = iGetDoubleDef(inf, (P + "Radius").c_str(), 0.03);
    }
    return 0;
}

int SuspFrcEl_ReadOthers(tInfo* inf, tSuspCorner* c, const char* S)
{
    const int e0 = errorSum();
    const std::string sec = keyOf("%s.SecSpring", S);
    if (iKeyExists(inf, sec.c_str())) {
        SuspFrcEl_ReadChar(inf, &c->secSpring, sec.c_str());
        // An amplification of 0 switches the element off, which saves its evaluation in the cycle.
        c->secSpringOn = c->secSpring.amplify != 0.0;
    }
    const std::string push = keyOf("%s.Buf_Push", S), pull = keyOf("%s.Buf_Pull", S);
    if (iKeyExists(inf, push.c_str()))
        SuspFrcEl_ReadBuffer(inf, &c->bufPush, c, push.c_str(), 1);
    else
        c->bufPush.offset = -1e99;
    if (iKeyExists(inf, pull.c_str()))
        SuspFrcEl_ReadBuffer(inf, &c->bufPull, c, pull.c_str(), 0);
    else
        c->bufPull.offset = 1e99;

    SuspFrcEl_ReadChar(inf, &c->dampPush, keyOf("%s.Damp_Push", S).c_str());
    SuspFrcEl_ReadChar(inf, &c->dampPull, keyOf("%s.Damp_Pull", S).c_str());
    // Push and pull meet at zero speed, where a remaining force would make the damper force jump
    // as the speed changes sign. A linear characteristic is zero there by itself, so only maps are
    // tested, amplification included.
    if (c->dampPush.map && c->dampPull.map) {
        const double fPush = c->dampPush.amplify * LinMap_Eval(c->dampPush.map, 0.0);
        const double fPull = c->dampPull.amplify * LinMap_Eval(c->dampPull.map, 0.0);
        if (std::fabs(fPush) > 0.01 || std::fabs(fPull) > 0.01)
            LogErrF(EC_Init, "Damp '%s': Non zero force for zero speed (Fpush=%+8.3fN, "
                    "Fpull=%+8.3fN)", SuspCorner_CornerName(c->index), fPush, fPull);
    }

    tDamperTopMount& tm = c->topMount;
    tm.on = iGetIntDef(inf, keyOf("%s.Damper.TopMnt.On", S).c_str(), 0);
    if (tm.on) {
        // A count of its own, so that the summary message below appears for errors of the top
        // mount and not for earlier ones.
        const int e1 = errorSum();
        const std::string kk = keyOf("%s.Damper.TopMnt.k", S), kd = keyOf("%s.Damper.TopMnt.d", S);
        tm.k = iGetDouble(inf, kk.c_str());
        tm.d = iGetDouble(inf, kd.c_str());
        if (tm.k < 0.0)
            LogErrF(EC_Init, "Negative value is set for '%s'", kk.c_str());
        if (tm.d < 0.0)
            LogErrF(EC_Init, "Negative value is set for '%s'", kd.c_str());
        if (errorSum() != e1)
            LogErrF(EC_Init, "Can't initialize Damper Top Mount");
    }
    WhlBearing_Read(inf, &c->bearing, S);
    return errorSum() != e0 ? -1 : 0;
}

/* ---------------- per cycle ---------------- */

int SuspFrcEl_Calc(tSuspCorner* c, double dt)
{
    /* spring, or the start conditions' substitute of a car corner before the test run */
    const double l = c->tot[SUSP_LSPRING];
    // Example: free length 0.30 m, current length 0.28 m and 25000 N/m give +500 N, pushing apart.
    double F = charFrc(c->spring, c->spring.offset - l);
    // The index test comes first because StartSpring is indexed by car wheel; trailer corners have
    // larger indices.
    if (c->index >= 0 && c->index < CAR_NWHEELS && Car.SimPhase <= SP_PrepWhlRoad
        && car.StartSpring[c->index].On) {
        const tCarSpringSubst& s = car.StartSpring[c->index];
        F = (s.l - l) * s.c;
    }
    c->spring.frc = F;
    c->spring.frcTot = F + c->spring.frcExt;

    if (c->secSpringOn) {
        // Driven by the wheel travel tz itself, without an offset, and its total has no external
        // part.
        c->secSpring.frc = charFrc(c->secSpring, c->tot[SUSP_TZ]);
        c->secSpring.frcTot = c->secSpring.frc;
    }

    dampCalc(*c, dt);

    const double lb = c->tot[SUSP_LBUF];
    c->buf.frc = 0.0;
    // Contact is tested before evaluation, so a buffer gives no force outside its range. The pull
    // buffer acts against extension and is therefore subtracted.
    if (lb < c->bufPush.offset) {
        c->bufPush.frc = charFrc(c->bufPush, c->bufPush.offset - lb);
        c->buf.frc += c->bufPush.frc;
    }
    if (lb > c->bufPull.offset) {
        c->bufPull.frc = charFrc(c->bufPull, lb - c->bufPull.offset);
        c->buf.frc -= c->bufPull.frc;
    }
    c->buf.frcTot = c->buf.frc + c->buf.frcExt;
    return 0;
}

int CarCorner_CalcFrcElems(double dt)
{
    int rv = 0;
    const int n = nCarWheels();
    for (int i = 0; i < n; i++)
        if (SuspFrcEl_Calc(car.Corner[i], dt) < 0)
            rv = -1;
    // The stabiliser needs the lengths of both sides, so it is left out of SuspFrcEl_Calc and done
    // here per pair. An axle with one wheel is skipped: n = 3 handles axle 0 only.
    for (int a = 0; 2 * a < n && a < CAR_NAXLES; a++) {
        if (2 * a + 1 >= n)
            break;
        tSuspCorner* L = car.Corner[2 * a];
        tSuspCorner* R = car.Corner[2 * a + 1];
        const double d = R->tot[SUSP_LSTABI] - L->tot[SUSP_LSTABI];
        // One evaluation of the left corner's characteristic serves both sides, so the two
        // internal forces are always equal and opposite. The external parts are added separately
        // and may differ.
        const double F = charFrc(L->stabi, d);
        L->stabi.frc = F;
        R->stabi.frc = -F;
        L->stabi.frcTot = F + L->stabi.frcExt;
        R->stabi.frcTot = -F + R->stabi.frcExt;
    }
    return rv;
}

int SuspCorner_SpringFrc(int index, double l, double* force)
{
    tSuspCorner* c = cornerOf(index);
    if (!c) {
        *force = 0.0;
        return 0;
    }
    // Not a pure query: the given length and the resulting force stay in the corner, while frcTot
    // is left alone.
    c->tot[SUSP_LSPRING] = l;
    const double F = charFrc(c->spring, c->spring.offset - l);
    c->spring.frc = F;
    *force = F;
    // 1 tells the caller that no free length was given, so the force rests on an offset that was
    // not read. An unknown corner gives 0 and no force.
    return c->spring.l0Free && c->spring.amplify != 0.0 ? 1 : 0;
}

int SuspCorner_StabiFrc(int index, double a, double b, double* force, double* mirrorForce)
{
    tSuspCorner* c = cornerOf(index);
    tSuspCorner* m = c ? c->mirror : nullptr;
    if (!c || !m) {
        *force = *mirrorForce = 0.0;
        return 0;
    }
    c->tot[SUSP_LSTABI] = a;
    m->tot[SUSP_LSTABI] = b;
    // a belongs to the corner of index, b to its mirror. Called with a left corner this is the
    // same right minus left as in CarCorner_CalcFrcElems.
    const double F = charFrc(c->stabi, b - a);
    c->stabi.frc = F;
    m->stabi.frc = -F;
    *force = F;
    *mirrorForce = -F;
    return 0;
}

void WhlBearing_Calc(tWhlBearing* b, double load, double w)
{
    // Example: 5000 N * 0.003 * 0.03 m * 1 = 0.45 Nm. The sign of the load does not matter.
    const double t = std::fabs(load) * b->Coeff * b->Radius * b->Amplify;
    // The torque acts against the rotation; a standing wheel, w = 0, gets the negative value.
    b->trq = w >= 0.0 ? -t : t;
}

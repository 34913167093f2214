/*
 * Traffic-object parameters: the keys "Traffic.<i>.*" of the test run, read in two passes by
 * Traffic_New. The first pass (Traffic_ReadObjClass) decides which records an object gets; the
 * second (Traffic_ReadObjParams) reads geometry, route, start position, motion parameters and
 * the sensors' view of the object. Every error is logged with class Initialization and fails the
 * object; warnings never do.
 *
 * The test run is outside data: counts of tables are limited before use and texts are copied
 * with their lengths bounded.
 */
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "traffic/Lights.h"
#include "params/InfoAccess.h"
#include "road/Road.h"
#include "records/VehicleRecord.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double RadPerDeg = 0.017453292;
constexpr double AngLimit = 0.34906584;   /* rad, 20 deg */

// Builds the full key name, so key(3, "Init.v") gives "Traffic.3.Init.v". The string is returned
// by value: a caller that takes c_str() of the result may use that pointer only within the same
// full expression.
std::string key(int i, const char* suffix)
{
    return "Traffic." + std::to_string(i) + "." + suffix;
}

std::string objName(int i)
{
    return "Traffic object " + std::to_string(i);
}

// Factor that turns a speed of the test run into m/s. Only the exact text "kmh" selects km/h (36 *
// 1/3.6 = 10 m/s); other texts count as m/s. The same factor goes to Init.v and to
// Traffic_ReadManeuvers, so the start speed and the manoeuvres share one unit.
double speedFactor(tInfo* inf)
{
    const char* u = iGetStringDef(inf, "Traffic.SpeedUnit", "ms");
    return u && std::strcmp(u, "kmh") == 0 ? 1 / 3.6 : 1.0;
}

/* The whitespace-separated words of a value. */
std::vector<std::string> words(const char* s)
{
    std::vector<std::string> out;
    if (!s)
        return out;
    const char* p = s;
    while (*p) {
        // The cast is needed because isspace is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            p++;
        const char* b = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p)))
            p++;
        // Trailing blanks leave b at the end of the text with p == b; without this test they would
        // add an empty word.
        if (p > b)
            out.emplace_back(b, p);
    }
    return out;
}

/* The numbers at the start of a value (or of the lines of a text key), at most cap. */
int readNumbers(tInfo* inf, const std::string& k, double* out, int cap, int* nGiven)
{
    *nGiven = 0;
    // The result is released below by a single free of the array, after the words have been copied
    // into strings of their own.
    const char** lines = iGetTextOpt(inf, k.c_str());
    if (!lines)
        return 0;
    int n = 0;
    for (int l = 0; lines[l]; l++)
        for (const std::string& w : words(lines[l])) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            // Reading ends at the first word that is not a number as a whole: "1 2 x 3" gives two
            // numbers. The goto leaves both loops and still passes the free.
            if (end == w.c_str() || *end)
                goto done;
            if (n < cap)
                out[n] = v;
            // Counting goes on beyond cap without storing, so *nGiven shows the caller that too
            // much was given: "1 2 3" with cap 2 returns 2 and sets *nGiven to 3.
            n++;
        }
done:
    std::free(lines);
    *nGiven = n;
    return n < cap ? n : cap;
}

// True only if the whole word is a decimal integer; "12a" and "" are refused. *v is written in
// either case, so it means something only after a true result.
bool isInt(const std::string& w, long* v)
{
    char* end = nullptr;
    *v = std::strtol(w.c_str(), &end, 10);
    return end != w.c_str() && *end == 0;
}

// The index in names is the class value, so the order of the table must agree with the TrfClass
// constants. The comparison is case-sensitive. -2 marks a text that is not in the table, which
// Traffic_ReadObjClass turns into a warning and the unknown class.
int classOf(const char* s)
{
    static const char* const names[] = {"Toy", "Animal", "People", "Bicycle", "Motorcycle", "Car",
                                        "Van", "Caravan", "Bus", "Coach", "Truck", "Truck_Semi"};
    if (std::strcmp(s, "Unknown") == 0)
        return TrfClass_Unknown;
    for (int k = 0; k < 12; k++)
        if (std::strcmp(s, names[k]) == 0)
            return k;
    return -2;
}

// Works like classOf: the table index is the class, -1 stands for the explicit "RCS_Unknown" and
// -2 for a text that is not in the table.
int rcsOf(const char* s)
{
    static const char* const names[] = {"RCS_Pedestrian", "RCS_Bicycle", "RCS_Motorcycle", "RCS_Car",
                                        "RCS_Truck", "RCS_GuardRailPost", "RCS_User1", "RCS_User2", "RCS_User3"};
    if (std::strcmp(s, "RCS_Unknown") == 0)
        return -1;
    for (int k = 0; k < 9; k++)
        if (std::strcmp(s, names[k]) == 0)
            return k;
    return -2;
}

/* "StatWithName" by default: no speed and no manoeuvre that ends later than at once. */
bool staticByDefault(tInfo* inf, int i, double vInit, int nMan)
{
    // An exact comparison: even a tiny start speed makes the object movable by default.
    if (vInit != 0)
        return false;
    for (int j = 0; j < nMan; j++) {
        const char* lim = iGetStringDef(inf, key(i, ("Man." + std::to_string(j) + ".Limit").c_str()).c_str(), "");
        char word[64];
        double v = 1;
        // Both a word and a number are required. "t 0" keeps the object static, while "t 5", a
        // lone word or a missing limit makes it movable. The width 63 leaves room in word for the
        // terminating zero.
        if (!lim || std::sscanf(lim, "%63s %lg", word, &v) != 2 || v != 0)
            return false;
    }
    return true;
}

/* The object's slot of traffic.Motions, zeroed. */
tTrafficMotion* newMotion(int i)
{
    // The records live in one table with a slot per object, so p.Motion points into
    // traffic.Motions. A missing table and an index beyond its size are reported alike.
    if (!traffic.Motions || i < 0 || i >= traffic.nAlloc) {
        LogErrF(EC_Init, "Traffic object %d: failed to allocate memory for motion model", i);
        return nullptr;
    }
    tTrafficMotion* m = &traffic.Motions[i];
    *m = tTrafficMotion{};
    /* no file channel until the file input names one */
    m->IFF = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    m->ManNo = m->ManNoReq = m->ManIdx = m->ManExec = -1;
    return m;
}

/* The single-track model's keys below "Traffic.<i>.Motion." of a 4Wheel or 2Wheel object. */
int readSingleTrack(tInfo* inf, int i, tTrafficObj& o, tTrafficObjPriv& p, const char* name)
{
    // Needs Length, Fr12CoM, hc, Mass and the path selection to be set already, and p.Motion to be
    // non-null. readMotion calls it last for that reason.
    tTrafficMotion& m = *p.Motion;
    const std::string mk = key(i, "Motion.");
    auto dbl = [&](const char* k, double def) { return iGetDoubleDef(inf, (mk + k).c_str(), def); };
    const double len = o.Length;
    // By default each overhang is a sixth of the length, up to a cap: 4.1 m gives 0.683 m at both
    // ends. The two-number key "Overhang" read below replaces both single values.
    m.OverhangFront = dbl("OverhangFront", std::fmin(1.5, len / 6));
    m.OverhangRear = dbl("OverhangRear", std::fmin(2.5, len / 6));
    double oh[2];
    int nGiven = 0;
    readNumbers(inf, mk + "Overhang", oh, 2, &nGiven);
    if (nGiven != 0 && nGiven != 2) {
        LogErrF(EC_Init, "%s: overhang parameter invalid", name);
        return -1;
    }
    if (nGiven == 2) {
        m.OverhangFront = oh[0];
        m.OverhangRear = oh[1];
    }
    // Distances from the centre of mass to the front and rear axle. Fr12CoM counts from the rear
    // end, so a length of 4.1 with Fr12CoM 2.05 and overhangs of 0.683 gives lf = lr = 1.367 and a
    // wheelbase L of 2.733 m.
    m.lf = len - p.Fr12CoM - m.OverhangFront;
    m.lr = p.Fr12CoM - m.OverhangRear;
    m.L = m.lf + m.lr;
    // Only a warning at this point; overhangs that together exceed the length make L negative, and
    // the wheelbase test further down then fails the object.
    if (m.OverhangFront > len || m.OverhangRear > len || m.OverhangFront + m.OverhangRear > len)
        LogWarnF(EC_Init, "%s: dimension length smaller than total of overhang parameters", name);
    // Both markers are given from the rear end and stored relative to the centre of mass. The
    // limits keep one at least 0.05 m ahead of the rear axle and the other at least 0.05 m behind
    // it, so they cannot coincide. With the 4.1 m defaults they lie at 3.417 - 2.05 = 1.367 and
    // 0.483 - 2.05 = -1.567.
    m.Fr12Mar_forw = std::fmax(dbl("lenFr12Mar_forw", len - m.OverhangFront), m.OverhangRear + 0.05) - p.Fr12CoM;
    m.Fr12Mar_backw = std::fmin(dbl("lenFr12Mar_backw", m.OverhangRear - 0.2), m.OverhangRear - 0.05) - p.Fr12CoM;

    m.MarkerHandle = RoadNewEvalHandle(Env.Road, 0, 4, ("Traffic " + std::to_string(i) + " DST marker").c_str());
    if (!m.MarkerHandle) {
        LogErrF(EC_Init, "%s: failed to get road handle", name);
        return -1;
    }
    // The marker handle is separate from PathSel.Handle and must be put on the same route in the
    // same path mode. A dynamic path (PathMode 2) has no route object to select.
    if (p.PathSel.PathMode != 2 &&
        RoadRouteSelect(m.MarkerHandle, p.PathSel.RouteObjId, p.PathSel.PathMode == 0 ? 1 : 0) != 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", name, p.PathSel.RouteObjId);
        return -1;
    }
    m.Cf = dbl("Cf", 140000);
    m.Cr = dbl("Cr", 120000);
    const bool four = o.MotionKind == TrfMotion_4Wheel;
    const double Idef[2][3] = {{650, 2600, 2600}, {25, 100, 100}};
    for (int k = 0; k < 3; k++)
        m.I[k] = Idef[four ? 0 : 1][k];
    double I[3];
    // The three inertias are given together or not at all; a partial list is an error and does not
    // mix with the defaults.
    readNumbers(inf, mk + "I", I, 3, &nGiven);
    if (nGiven != 0 && nGiven != 3) {
        LogErrF(EC_Init, "%s: inertia parameter invalid", name);
        return -1;
    }
    if (nGiven == 3)
        for (int k = 0; k < 3; k++)
            m.I[k] = I[k];
    // Written as !(x > 0) so that a NaN is refused as well. A 2Wheel object needs just a positive
    // I[2]; its other two inertias may be 0.
    if (!(m.Mass > 0) || !(m.I[2] > 0) || (four && (!(m.I[0] > 0) || !(m.I[1] > 0)))) {
        LogErrF(EC_Init, "%s: mass and inertia must be positive", name);
        return -1;
    }
    // An inertia of 0, which only a 2Wheel object can still have in I[0] or I[1], gets the inverse
    // 0 instead of a division by zero.
    for (int k = 0; k < 3; k++)
        m.invI[k] = m.I[k] > 0 ? 1 / m.I[k] : 0;
    // The default stiffness grows with mass times centre height: 1300 kg at hc 0.8 m gives 1040 /
    // 0.0104719752, about 99313. The default damping is a tenth of the stiffness in use, so a
    // given C_roll changes D_roll too.
    m.C_roll = dbl("C_roll", m.Mass * p.hc / 0.0104719752);
    m.D_roll = dbl("D_roll", 0.1 * m.C_roll);
    m.C_pitch = dbl("C_pitch", m.Mass * p.hc / 0.0034906584);
    m.D_pitch = dbl("D_pitch", 0.1 * m.C_pitch);
    // Overrides a given C_pitch as well. D_pitch was derived before this step and keeps its value.
    if (len > 13)
        m.C_pitch = 0;   /* long vehicles do not pitch on their suspension */
    // The steering limits are given in degrees and stored in radians: the default of 40 becomes
    // about 0.698.
    m.SteerCtrl.Ang_max = dbl("SteerCtrl.Ang_max", 40) * RadPerDeg;
    m.SteerCtrl.AngVel_max = dbl("SteerCtrl.AngVel_max", 500) * RadPerDeg;
    m.SteerCtrl.p = dbl("SteerCtrl.p", 5);
    m.SteerCtrl.i = dbl("SteerCtrl.i", 2);
    m.SteerCtrl.d = dbl("SteerCtrl.d", 0.5);
    // Given in km/h and stored in m/s: 0.2 becomes about 0.056.
    m.SteerCtrl.VelLimStr2ST = dbl("SteerCtrl.VelLimStr2ST", 0.2) / 3.6;
    m.SteerCtrl.PilotOn = iGetIntDef(inf, (mk + "SteerCtrl.PilotOn").c_str(), 1);
    // The defaults scale with the wheelbase, so L must be computed before: 2.733 m gives 0.847 and
    // 0.957.
    m.SteerCtrl.PT2_s1 = dbl("SteerCtrl.Pilot.PT2_s1", 0.31 * m.L);
    m.SteerCtrl.PT2_s2 = dbl("SteerCtrl.Pilot.PT2_s2", 0.35 * m.L);

    /* the derived constants and the steering feed-forward divide by these */
    if (!(m.L > 0)) {
        LogErrF(EC_Init, "%s: wheelbase (lf + lr = %g m) must be positive; check 'Basics.Fr12CoM', "
                         "'Motion.OverhangFront' and 'Motion.OverhangRear'",
                name, m.L);
        return -1;
    }
    if (!(m.Cf > 0) || !(m.Cr > 0)) {
        LogErrF(EC_Init, "%s: parameter '%s' must be positive", name, !(m.Cf > 0) ? "Motion.Cf" : "Motion.Cr");
        return -1;
    }
    if (!(m.SteerCtrl.Ang_max > 0)) {
        LogErrF(EC_Init, "%s: parameter '%s' must be positive", name, "Motion.SteerCtrl.Ang_max");
        return -1;
    }
    // Constants derived once from the checked values, so a later change to L, Cf, Cr, lf, lr or
    // Ang_max requires computing them again. L_sinAngMax for a wheelbase of 2.733 m and 40 degrees
    // is 2.733 / 0.643 = 4.25 m.
    m.L_sinAngMax = m.L / std::sin(m.SteerCtrl.Ang_max);
    m.L_Cf_Cr = m.L * m.Cf * m.Cr;
    // The sign shows which axle's stiffness moment prevails. With lf = lr = 1.367 and the default
    // stiffnesses it is 164000 - 191333 = -27333, so the front prevails.
    m.Cr_lr_Cf_lf = m.Cr * m.lr - m.Cf * m.lf;
    m.Cf_Cr_L2 = m.Cf * m.Cr * m.L * m.L;
    return 0;
}

/* Step 13: the motion parameters of an object with a motion record. */
int readMotion(tInfo* inf, int i, tTrafficObj& o, tTrafficObjPriv& p, const char* name)
{
    tTrafficMotion& m = *p.Motion;
    // Default masses indexed by MotionKind, in the order Course, 4Wheel, 2Wheel, Pedestrian, Ball;
    // the order must follow the kinds table in Traffic_ReadObjParams.
    static const double massDef[5] = {1300, 1300, 280, 80, 0.43};
    m.Mass = massDef[o.MotionKind >= 0 && o.MotionKind < 5 ? o.MotionKind : 0];
    // Each read uses the value so far as its default, so "Motion.mass" wins over "LVD.mass", which
    // wins over the table.
    m.Mass = iGetDoubleDef(inf, key(i, "LVD.mass").c_str(), m.Mass);
    m.Mass = iGetDoubleDef(inf, key(i, "Motion.mass").c_str(), m.Mass);
    if (o.MotionKind == TrfMotion_Ball) {
        if (p.PathSel.PathMode == 2) {
            LogErrF(EC_Init, "%s: ball model not supported on dynamic path", name);
            return -1;
        }
        m.Ball = static_cast<tTrafficBall*>(std::calloc(1, sizeof(tTrafficBall)));
        if (!m.Ball) {
            LogErrF(EC_Init, "%s: failed to allocate memory for ball model", name);
            return -1;
        }
        if (Traffic_BallParamsRead(inf, i, m.Ball) != 0) {
            LogErrF(EC_Init, "%s: failed to get ball model parameters", name);
            return -1;
        }
        return 0;
    }
    // A pedestrian takes nothing but its mass from here; the smoothing keys below are not read for
    // it.
    if (o.MotionKind == TrfMotion_Pedestrian)
        return 0;
    const std::string mk = key(i, "Motion.");
    auto dbl = [&](const char* k, double def) { return iGetDoubleDef(inf, (mk + k).c_str(), def); };
    auto in = [&](const char* k, int def) { return iGetIntDef(inf, (mk + k).c_str(), def); };
    m.Smooth_xuv.Active = in("Smooth_xuv.Active", 1);
    const double sf = dbl("Smooth_xuv.s_filter", o.Length / 2);
    // Guards the division: a filter length of practically zero, or a negative one, switches the
    // smoothing off even if Active was set to 1. The default for a 4.1 m object is 2.05 m, stored
    // as 0.488.
    if (sf < 1e-6) {
        m.Smooth_xuv.Active = 0;
        m.Smooth_xuv.inv_s_filter = 0;
    } else {
        m.Smooth_xuv.inv_s_filter = 1 / sf;
    }
    if (o.MotionKind == TrfMotion_Course) {
        m.Smooth_tRoad.Active = in("Smooth_tRoad.Active", 1);
        m.Smooth_tRoad.p = dbl("Smooth_tRoad.rzCtrl.p", 1);
        m.Smooth_tRoad.i = dbl("Smooth_tRoad.rzCtrl.i", 0.5);
        m.Smooth_tRoad.d = dbl("Smooth_tRoad.rzCtrl.d", 0);
        m.Smooth_tRoad.PT2_t1 = dbl("Smooth_tRoad.PT2_t1", 0.0115);
        m.Smooth_tRoad.PT2_t2 = dbl("Smooth_tRoad.PT2_t2", 1.435);
        m.Smooth_RotAng.Active = in("Smooth_RotAng.Active", 1);
        m.Smooth_RotAng.s_filter = dbl("Smooth_RotAng.s_filter", o.Length / 2);
        return 0;
    }
    // Reached by the 4Wheel and 2Wheel kinds; the others have returned above.
    return readSingleTrack(inf, i, o, p, name);
}

/* Route, RouteObjId or DynPath: the object's road description. */
int readPathSel(tInfo* inf, tRoad* road, int i, tTrafficObj& o, tTrafficObjPriv& p, const char* name)
{
    // The keys are tried in the order Route, RouteObjId, DynPath and the first one present
    // decides. Route takes a route index and RouteObjId an object id; either accepts a route name
    // instead. Both idx and id are filled whichever form was used.
    tTrafficPathSel& ps = p.PathSel;
    const std::string kRoute = key(i, "Route"), kObj = key(i, "RouteObjId"), kDyn = key(i, "DynPath");
    const bool byIdx = iKeyExists(inf, kRoute.c_str()) != 0;
    if (byIdx || iKeyExists(inf, kObj.c_str())) {
        const std::vector<std::string> w = words(iGetStringDef(inf, (byIdx ? kRoute : kObj).c_str(), ""));
        long flag = 0;
        // The value must be exactly a route and an integer flag, such as "2 0". A route name that
        // contains a blank splits into further words and is refused.
        if (w.size() != 2 || !isInt(w[1], &flag)) {
            LogErrF(EC_Init, "%s: Wrong number of route parameter", name);
            return -1;
        }
        long v = 0;
        int idx, id;
        if (isInt(w[0], &v)) {
            if (v < 0) {
                LogErrF(EC_Init, byIdx ? "%s: Route Id must be positive" : "%s: Route object Id must be positive", name);
                return -1;
            }
            idx = byIdx ? static_cast<int>(v) : RoadGetRouteIdx(road, static_cast<int>(v));
            id = byIdx ? RoadGetRouteObjId(road, static_cast<int>(v)) : static_cast<int>(v);
        } else {
            idx = RoadGetRouteIdxByName(road, w[0].c_str());
            id = RoadGetRouteObjIdByName(road, w[0].c_str());
            if (idx < 0 || id < 0) {
                LogErrF(EC_Init, "%s: Wrong route name '%s'", name, w[0].c_str());
                return -1;
            }
        }
        // The flag is inverted: "2 0" selects PathMode 1, and a flag other than 0 selects PathMode
        // 0.
        ps.PathMode = flag == 0 ? 1 : 0;
        ps.RouteIdx = idx;
        ps.RouteObjId = o.RouteObjId = id;
        return 0;
    }
    if (iKeyExists(inf, kDyn.c_str())) {
        double ids[20];
        int nGiven = 0;
        int n = readNumbers(inf, kDyn, ids, 20, &nGiven);
        if (n <= 0) {
            LogErrF(EC_Init, "%s: No parameter found for dynamic path object Id", name);
            return -1;
        }
        // Surplus ids are dropped with a warning. This limit must come before the loop below,
        // because iv holds just TRAFFIC_MAX_DYNPATH entries while ids can hold 20.
        if (n > TRAFFIC_MAX_DYNPATH) {
            LogWarnF(EC_Init, "%s: Maximum number of dynamic paths exceeded. Value is limited to %d paths.", name,
                     TRAFFIC_MAX_DYNPATH);
            n = TRAFFIC_MAX_DYNPATH;
        }
        int32_t iv[TRAFFIC_MAX_DYNPATH];
        /* an id beyond the integers (or not a number) names no path object */
        for (int k = 0; k < n; k++)
            iv[k] = std::isfinite(ids[k]) && std::fabs(ids[k]) < 2147483647.0 ? static_cast<int32_t>(ids[k]) : -1;
        // PathMode 2 with both route numbers at -1 marks an object without a route; the later
        // steps test the mode before they select or look up a route.
        ps.PathMode = 2;
        ps.RouteIdx = -1;
        ps.RouteObjId = o.RouteObjId = -1;
        return Traffic_SetDynPath(i, n, iv, 1);
    }
    LogErrF(EC_Init, "%s: No parameter found for route/path selection", name);
    return -1;
}

/* The start lane "L<n>" or "R<n>": its centre, or the error with t 0. */
double startLane(tTrafficObjPriv& p, double s, const char* item, const char* name)
{
    // Needs PathSel.Handle with its route already selected, since the lanes are evaluated at s on
    // that route. Lane numbers count from 0, so "L0" is the first entry on the left.
    const size_t len = std::strlen(item);
    if (len >= 2 && p.PathSel.PathMode != 2 && p.PathSel.Handle) {
        tRoadRouteEvalIn in{};
        in.s = s;
        tRoadRouteEvalExtOut out{};
        long n = -1;
        const bool left = item[0] == 'L';
        if (RoadRouteEvalExt(p.PathSel.Handle, nullptr, 0, &in, &out) == 0 && isInt(item + 1, &n) && n >= 0) {
            const int count = left ? out.Lanes.nLeft : out.Lanes.nRight;
            // The number is checked against the lanes present at s and against the array size
            // before it is used as an index.
            if (n < count && n < ROAD_EVAL_MAX_LANES) {
                const tRoadLaneLayoutEntry& e = left ? out.Lanes.Left[n] : out.Lanes.Right[n];
                // A lane narrower than 1 mm at s counts as not there. In PathMode 0 the lateral
                // position refers to the path, so its offset is taken off: a lane centre at 5.25
                // with a path offset of 1.75 gives 3.5.
                if (e.Width >= 0.001)
                    return e.t - (p.PathSel.PathMode == 0 ? out.PathOffset : 0);
            }
        }
    }
    LogErrF(EC_Init, "%s: start lane information could not be used '%s'", name, item);
    return 0;
}

} // namespace

// Fills a with sine and cosine pairs for rx, ry and rz, in the order Traffic_RotZYXOf expects. If
// sc is given it receives the last two pairs: sin ry, cos ry, sin rz, cos rz.
void Traffic_RotZYX(const double r[3], double R[9], double sc[4])
{
    double a[6];
    Traffic_SinCos(r[0], &a[0], &a[1]);
    Traffic_SinCos(r[1], &a[2], &a[3]);
    Traffic_SinCos(r[2], &a[4], &a[5]);
    if (sc)
        std::memcpy(sc, a + 2, 4 * sizeof(double));
    Traffic_RotZYXOf(a, R);
}

// Row-major product Rz * Ry * Rx, which turns object axes into the outer frame. With rz = 90
// degrees and the other angles 0, R[0] = 0 and R[3] = 1, so the object's x axis points along the
// outer y axis.
void Traffic_RotZYXOf(const double a[6], double R[9])
{
    const double sx = a[0], cx = a[1], sy = a[2], cy = a[3], sz = a[4], cz = a[5];
    R[0] = cz * cy;
    R[1] = cz * sy * sx - sz * cx;
    R[2] = cz * sy * cx + sz * sx;
    R[3] = sz * cy;
    R[4] = sz * sy * sx + cz * cx;
    R[5] = sz * sy * cx - cz * sx;
    R[6] = -sy;
    R[7] = cy * sx;
    R[8] = cy * cx;
}

// Must run before Traffic_ReadObjParams, which relies on the class, the motion record and the
// driver slot set here. Returns -1 if the object must fail.
int Traffic_ReadObjClass(tInfo* inf, int i)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    const std::string name = objName(i);
    o.ObjectKind = TrfObjKind_Movable;
    p.Rand.seed = static_cast<uint32_t>(SimCore_GetRandomSeed());

    const char* given = iGetStringDef(inf, key(i, "Name").c_str(), "");
    std::snprintf(o.Name, sizeof o.Name, "%s", given ? given : "");
    if (given && std::strlen(given) > TRAFFIC_NAME_LEN)
        LogWarnF(EC_Init, "Traffic %d: name '%s' too long; was renamed to '%s'", i, given, o.Name);

    const char* cls = iGetStringDef(inf, key(i, "ObjectClass").c_str(), "Unknown");
    p.ObjectClass = classOf(cls ? cls : "Unknown");
    if (p.ObjectClass == -2) {
        LogWarnF(EC_Init, "%s: Invalid Object-Class ", name.c_str());
        p.ObjectClass = TrfClass_Unknown;
    }

    // A free-motion object gets a motion record, but its start speed, manoeuvres, driver and
    // ObjectKind are not read.
    if (iGetIntDef(inf, key(i, "FreeMotion").c_str(), 0) != 0) {
        o.State = TrfState_FreeMotion;
        p.Motion = newMotion(i);
        if (!p.Motion)
            return -1;
    } else {
        o.vInit = iGetDoubleDef(inf, key(i, "Init.v").c_str(), 0) * speedFactor(inf);
        const int nMan = iGetIntDef(inf, key(i, "Man.N").c_str(), 0);
        // Checked before the loops over the manoeuvres. A negative count passes, lets those loops
        // run zero times and is stored as 0 further down.
        if (nMan > TRF_MAX_MAN) {
            LogErrF(EC_Init, "Traffic object %d: Man.N = %d exceeds the limit of %d manoeuvres", i, nMan, TRF_MAX_MAN);
            return -1;
        }
        const char* tae = iGetStringDef(inf, key(i, "Man.TreatAtEnd").c_str(), "Hide");
        const int treat = tae && std::strcmp(tae, "FreezePos") == 0   ? TrfTreatAtEnd_FreezePos
                          : tae && std::strcmp(tae, "FreezeVel") == 0 ? TrfTreatAtEnd_FreezeVel
                                                                      : TrfTreatAtEnd_Hide;
        for (int j = 0; j < nMan; j++) {
            const char* ld = iGetStringDef(inf, key(i, ("Man." + std::to_string(j) + ".LongDyn").c_str()).c_str(), "");
            // A prefix test: one manoeuvre whose LongDyn begins with "auto" is enough to give the
            // object its driver, hence the break.
            if (ld && std::strncmp(ld, "auto", 4) == 0) {
                if (!traffic.Drivers || i >= traffic.nAlloc) {
                    LogErrF(EC_Init, "Traffic object %d: failed to allocate memory for autonomous driver", i);
                    return -1;
                }
                p.AutoDrv = &traffic.Drivers[i];   /* its slot, zeroed */
                *p.AutoDrv = tAutoDrv{};
                p.AutoDrv->CollisionWithId = -1;
                break;
            }
        }
        // The null default tells a missing key from a given one; only a missing key lets start
        // speed and manoeuvres decide.
        const char* kind = iGetStringDef(inf, key(i, "ObjectKind").c_str(), nullptr);
        if (!kind)
            kind = staticByDefault(inf, i, o.vInit, nMan) ? "StatWithName" : "Movable";
        if (std::strcmp(kind, "Movable") == 0) {
            o.ObjectKind = TrfObjKind_Movable;
            o.State = TrfState_Moving;
            p.Motion = newMotion(i);
            if (!p.Motion)
                return -1;
            p.Motion->nMan = nMan > 0 ? nMan : 0;
            p.Motion->TreatAtEnd = treat;
            // Takes an explicit "Movable" without speed or manoeuvres and a TreatAtEnd other than
            // the default Hide. Traffic_ReadObjParams then gives the object the road-handle
            // settings of a static one.
            p.Motion->Standing = std::fabs(o.vInit) <= 1e-6 && nMan == 0 && treat != TrfTreatAtEnd_Hide;
        } else {
            // Texts other than "Movable" and "StatWithName" end up as StatNoName. Static objects
            // return here, without a motion record of their own and without lights.
            o.ObjectKind = std::strcmp(kind, "StatWithName") == 0 ? TrfObjKind_StatWithName : TrfObjKind_StatNoName;
            o.State = TrfState_Static;
            return 0;
        }
    }

    // The comparison relies on the class order: Motorcycle and the classes after it get lights,
    // while Toy, Animal, People and Bicycle do not.
    if (p.ObjectClass > TrfClass_Bicycle) {
        p.Lighting = iGetLongDef(inf, key(i, "Lighting").c_str(), 0);
        p.Lights = Lights_New(name.c_str());
        if (!p.Lights)
            return 0;
        if (o.State == TrfState_Moving) {
            Lights_SetIgnition(p.Lights, 1);
            // A moving object starts with its main light on at night or in poor visibility: Time
            // 5.5 is enough, as is a VisRangeInFog of 500 at noon.
            if (Env.Time < 6 || Env.Time > 18 || Env.RainRate > 1 || Env.VisRangeInFog < 600)
                Lights_SetMainLight(p.Lights, 2);
        }
        Lights_ReadCustom(p.Lights, inf, ("Traffic." + std::to_string(i) + ".").c_str());
    }
    return 0;
}

// Checks *s against the route or path and may change it: on a closed route a start outside is
// moved round the loop. It runs twice per object, for the given position and after the shift to
// the centre of mass; suffix tells the two apart in the log.
int Traffic_CheckStartPos(tTrafficObjPriv* priv, double* s, const char* name, const char* suffix)
{
    const tTrafficPathSel& ps = priv->PathSel;
    double e = 0;
    if (ps.PathMode == 2) {
        // On a dynamic path the limit is the end of the first path as it leads to the second; -1
        // stands for no second one. With no path at all e stays 0, so 0 is the one position
        // accepted.
        if (ps.nDynPath > 0) {
            const int next = ps.nDynPath >= 2 ? ps.DynPathIds[1] : -1;
            if (RouteUtils_GetElemEntryExit(ps.DynPathIds[0], -1, next, nullptr, &e, nullptr) != 0) {
                LogErrF(EC_Init, "%s: failed to get road end on dynamic path", name);
                return -1;
            }
        }
    } else {
        const tRU_Route* r = RouteUtils_GetRoute(ps.RouteObjId);
        if (!r) {
            LogErrF(EC_Init, "%s: failed to get handle for route info%s", name, suffix);
            return -1;
        }
        e = r->Length;
        double loopS = 0, loopLen = 0;
        if (r->Closed && Env.Road && RoadRouteGetLoopByIdx(Env.Road, r->Idx, &loopS, &loopLen) > 0) {
            if (*s < 0) {
                // A negative start makes sense only if the loop begins at the start of the route,
                // where running backwards leads to its end: -5 on a 1000 m route becomes 995.
                if (!(loopS < 0.001)) {
                    LogErrF(EC_Init, "%s: Start road position must be positive%s", name, suffix);
                    return -1;
                }
                *s += r->Length;
            }
            // Beyond the end the object re-enters the loop, not the route's start: with a length
            // of 1000 and a loop of 800 beginning at 200, 1050 becomes 250.
            if (*s > r->Length && loopLen > 0)
                *s -= loopLen;
            return 0;
        }
    }
    if (*s < 0) {
        LogErrF(EC_Init, "%s: Start road position must be positive%s", name, suffix);
        return -1;
    }
    if (*s > e) {
        LogErrF(EC_Init, "%s: Start road position is outside of route/path length%s", name, suffix);
        return -1;
    }
    return 0;
}

// The order of the steps matters: dimensions come before the contour, the path before the road
// handle, the handle before the start lane, and the motion parameters after all of these. Returns
// 0, or -1 at the first error.
int Traffic_ReadObjParams(tInfo* inf, tRoad* road, int i)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    const std::string nm = objName(i);
    const char* name = nm.c_str();
    o.ObjNo = i;
    o.ObjId = ObjId_Offset[3] + i;
    const char* info = iGetStringDef(inf, key(i, "Info").c_str(), "");
    std::snprintf(o.Info, sizeof o.Info, "%s", info ? info : "");

    o.Length = 4.1;
    o.Width = 1.7;
    o.Height = 1.2;
    o.zOff = 0.2;
    o.lOff = 0;
    const char* dim = iGetStringDef(inf, key(i, "Basics.Dimension").c_str(), "");
    if (dim && dim[0]) {
        int used = 0;
        char rest = 0;
        // %n stores how many characters were used, and the second scan looks for anything but
        // blanks after them: "4 2 1.5 x" is refused, as is "4 2". It runs only if three numbers
        // were read, so used is valid then.
        if (std::sscanf(dim, "%lg %lg %lg%n", &o.Length, &o.Width, &o.Height, &used) != 3 ||
            std::sscanf(dim + used, " %c", &rest) == 1) {
            LogErrF(EC_Init, "%s: Wrong Dimension parameter", name);
            return -1;
        }
    }
    if (!(o.Length > 0) || !(o.Width > 0) || !(o.Height > 0)) {
        LogErrF(EC_Init, "%s: Dimension values must be positive", name);
        return -1;
    }
    const char* off = iGetStringDef(inf, key(i, "Basics.Offset").c_str(), "");
    // One number is enough: "0.3" sets zOff and leaves lOff at 0.
    if (off && off[0] && std::sscanf(off, "%lg %lg", &o.zOff, &o.lOff) < 1) {
        LogErrF(EC_Init, "%s: Wrong Offsets (z,lOff)", name);
        return -1;
    }
    // Height of the object's middle above its reference: 1.2 / 2 + 0.2 = 0.8 for the defaults.
    p.hc = o.Height / 2 + o.zOff;

    // Length and Width are passed by address and can be changed by the contour, so values derived
    // from them must be computed after this call.
    if (Contour_Read(inf, &o.Envelope, name, key(i, "Basics.").c_str(), &o.Length, &o.Width, o.Height) != 0)
        return -1;
    if (o.Envelope.Kind != ContourKind_User && Contour_NewCuboid(&o.Envelope, name, o.Length, o.Width, o.Height) != 0)
        return -1;
    if (o.Envelope.nFaces > 0) {
        o.EnvGlobal = Contour_NewFaces(o.Envelope.nFaces);
        if (!o.EnvGlobal) {
            LogErrF(EC_Init, "%s: failed to allocate memory for envelope (inertial frame)", name);
            return -1;
        }
        // EnvGlobal mirrors the envelope face by face. Number, length and half extent do not
        // depend on the object's position, so they are copied once here.
        for (int k = 0; k < o.Envelope.nFaces; k++) {
            o.Envelope.Faces[k].No = o.EnvGlobal[k].No = k;
            o.EnvGlobal[k].Len = o.Envelope.Faces[k].Len;
            o.EnvGlobal[k].HalfExt = o.Envelope.Faces[k].HalfExt;
        }
    }
    // Distance from the middle of the rear end, at half height, to the farthest front corner,
    // hence the full length but half the width and height: the defaults give sqrt(0.7225 + 16.81 +
    // 0.36) = 4.23 m.
    o.Envelope.Radius = std::sqrt(o.Width * o.Width / 4 + o.Length * o.Length + o.Height * o.Height / 4);

    // Measured from the rear end forward, by default half the length; CoM2Front is the rest up to
    // the front.
    p.Fr12CoM = iGetDoubleDef(inf, key(i, "Basics.Fr12CoM").c_str(), o.Length / 2);
    p.CoM2Front = o.Length - p.Fr12CoM;
    p.Fr12CoM_b = o.Length - p.CoM2Front;

    const char* mk = iGetStringDef(inf, key(i, "Motion.Kind").c_str(), "Course");
    static const char* const kinds[] = {"Course", "4Wheel", "2Wheel", "Pedestrian", "Ball"};
    // The index in kinds is the motion kind. A text that is not in the table silently stays
    // Course, which is why the loop starts at 1.
    o.MotionKind = TrfMotion_Course;
    for (int k = 1; k < 5 && mk; k++)
        if (std::strcmp(mk, kinds[k]) == 0)
            o.MotionKind = k;

    if (readPathSel(inf, road, i, o, p, name) != 0)
        return -1;

    // Depends on the motion kind and on what the first pass found: a moving Course car gets 34, a
    // static car 1 and a static animal 160.
    int bump;
    if (o.MotionKind == TrfMotion_Pedestrian || o.MotionKind == TrfMotion_Ball)
        bump = 1;
    else if (p.Motion && !p.Motion->Standing)
        bump = 34;
    else
        bump = p.ObjectClass >= TrfClass_Car ? 1 : 160;
    /* the road's curvature only for the motions that read it (Traffic_MovePath's lateral
     * smoothing); the driver of an autonomous object takes its curvature from its horizon */
    const int flags = o.MotionKind == TrfMotion_Course || o.MotionKind == TrfMotion_Pedestrian ? 551 : 519;
    p.PathSel.Handle = Traffic_RoadHandleNew(road, bump, flags, name);
    if (!p.PathSel.Handle) {
        LogErrF(EC_Init, "%s: failed to get road handle", name);
        return -1;
    }
    if (p.PathSel.PathMode != 2 &&
        RoadRouteSelect(p.PathSel.Handle, p.PathSel.RouteObjId, p.PathSel.PathMode == 0 ? 1 : 0) != 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", name, p.PathSel.RouteObjId);
        return -1;
    }
    // Created for each object, also for one that follows a route; a dynamic path passes -1 as its
    // route object.
    p.PathSel.DynPath = RouteUtils_DynPathNew(o.RouteObjId, TRAFFIC_MAX_DYNPATH);
    if (!p.PathSel.DynPath)
        return -1;

    const char* ir = iGetStringDef(inf, key(i, "Init.Road").c_str(), "");
    if (ir && ir[0]) {
        char item[64] = "";
        double s = 0;
        // Accepts "50", "50 -1.5" or "50 R0": a position s, then optionally a lateral offset or a
        // start lane.
        const int got = std::sscanf(ir, "%lg %63s", &s, item);
        // The scan accepts "nan" and "inf". A NaN would slip through Traffic_CheckStartPos, where
        // it is neither below 0 nor beyond the end.
        if (got < 1 || !std::isfinite(s)) {
            LogErrF(EC_Init, "%s: Wrong initial position", name);
            return -1;
        }
        o.sRoadInit = s;
        // Has to come before startLane, which evaluates the road at the corrected position.
        if (Traffic_CheckStartPos(&p, &o.sRoadInit, name, "") != 0)
            return -1;
        if (got == 2 && (item[0] == 'L' || item[0] == 'R'))
            o.tRoadInit = startLane(p, o.sRoadInit, item, name);
        else
            o.tRoadInit = got == 2 ? std::strtod(item, nullptr) : 0;
        if (!std::isfinite(o.tRoadInit)) {
            LogErrF(EC_Init, "%s: Wrong initial position", name);
            return -1;
        }
    }

    const char* ori = iGetStringDef(inf, key(i, "Init.Orientation").c_str(), "");
    if (ori && ori[0]) {
        double r[3];
        if (std::sscanf(ori, "%lg %lg %lg", &r[0], &r[1], &r[2]) != 3) {
            LogErrF(EC_Init, "%s: Wrong Orientation parameter", name);
            return -1;
        }
        // Given in degrees, stored in radians. Roll and pitch are then limited with their sign
        // kept, so -25 degrees becomes -20; yaw has no limit, and a ball always starts with roll
        // 0.
        for (int k = 0; k < 3; k++)
            o.rInit[k] = r[k] * RadPerDeg;
        if (o.MotionKind == TrfMotion_Ball) {
            o.rInit[0] = 0;
        } else if (std::fabs(o.rInit[0]) > AngLimit) {
            LogWarnF(EC_Init, "%s: rx angle too high. Value is limited to %g deg", name, 20.0);
            o.rInit[0] = std::copysign(AngLimit, o.rInit[0]);
        }
        if (std::fabs(o.rInit[1]) > AngLimit) {
            LogWarnF(EC_Init, "%s: ry angle too high. Value is limited to %g deg", name, 20.0);
            o.rInit[1] = std::copysign(AngLimit, o.rInit[1]);
        }
    }
    Traffic_RotZYX(o.rInit, o.RotInit);
    // The given position is that of the rear end; this moves it to the centre of mass along the
    // start heading. From s 100 with Fr12CoM 2.05, a yaw of 0 gives s 102.05, while 90 degrees
    // adds 2.05 to t instead. The shift can leave the route, so the position is checked again.
    o.sRoadInit += p.Fr12CoM * std::cos(o.rInit[2]);
    o.tRoadInit += p.Fr12CoM * std::sin(o.rInit[2]);
    if (Traffic_CheckStartPos(&p, &o.sRoadInit, name, " (2)") != 0)
        return -1;

    // Static objects have no motion record and skip this.
    if (p.Motion && readMotion(inf, i, o, p, name) != 0) {
        LogErrF(EC_Init, "%s: Failed to get motion model parameters", name);
        return -1;
    }

    double attr[TRAFFIC_NATTRIB];
    int nGiven = 0;
    const int na = readNumbers(inf, key(i, "Attrib"), attr, TRAFFIC_NATTRIB, &nGiven);
    // Attributes that were not given keep their present value; surplus ones are dropped with a
    // warning.
    for (int k = 0; k < na; k++)
        o.Attrib[k] = attr[k];
    if (nGiven > TRAFFIC_NATTRIB)
        LogWarnF(EC_Init, "%s: only %d attributes are taken into account", name, TRAFFIC_NATTRIB);

    const char* rcs = iGetStringDef(inf, key(i, "RCSClass").c_str(), "RCS_Unknown");
    o.RCSClass = rcsOf(rcs ? rcs : "RCS_Unknown");
    if (o.RCSClass == -2)
        LogWarnF(EC_Init, "%s: Invalid RCS-Class ", name);

    const char* dm = iGetStringDef(inf, key(i, "DetectMask").c_str(), "1 1");
    o.DetectMask = 0;
    // A missing key means both bits, an empty value means none. "1 0" leaves the object visible to
    // sensors without its boundary points.
    if (dm && dm[0]) {
        int a = 0, b = 1;   /* a single number keeps the boundary points */
        if (std::sscanf(dm, "%d %d", &a, &b) < 1) {
            LogErrF(EC_Init, "%s: Wrong parameters for detection mask", name);
            return -1;
        }
        o.DetectMask = static_cast<uint8_t>((a ? TRAFFIC_DETECT_SENSORS : 0) | (b ? TRAFFIC_DETECT_BOUNDINFO : 0));
    }

    if (p.Motion && Traffic_ReadManeuvers(inf, i, speedFactor(inf)) != 0)
        return -1;

    // Comes after readMotion because the driver needs the final mass.
    if (p.AutoDrv) {
        if (AutoDrv_New(inf, i, ("Traffic." + std::to_string(i) + ".").c_str(), p.Motion ? p.Motion->Mass : 0) != 0)
            return -1;
        // OuterSkin holds two opposite corners: rear, left, bottom in 0 to 2 and front, right, top
        // in 3 to 5. Radius is therefore measured from the middle of the rear lower edge and takes
        // the full height.
        auto fill = [](tTrafficEgoPart& e, const double* sk) {
            e.xRear = sk[0];
            e.Width = sk[1] - sk[4];
            e.Length = sk[3] - sk[0];
            e.Height = sk[5] - sk[2];
            e.Radius = std::sqrt(e.Width * e.Width / 4 + e.Length * e.Length + e.Height * e.Height);
        };
        fill(traffic.Ego[0], Vehicle.OuterSkin);
        // Entry 0 is the vehicle itself, 1 and 2 are its trailers; further trailers are ignored.
        // The table is shared, so each object with a driver writes the same values again.
        for (int k = 0; k < Vehicle_nTrailer && k < 2; k++)
            fill(traffic.Ego[1 + k], VehicleTr[k].OuterSkin);
        const double rearToAxle = Vehicle.OverhangRear;
        traffic.Ego[0].Extent = Vehicle_nTrailer > 0 ? Vehicle.WheelCfg[0].pos[0] + Vehicle.TrailerLen
                                                     : Vehicle.WheelBaseCfg + rearToAxle;
    }
    return 0;
}

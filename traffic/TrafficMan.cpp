/*
 * Traffic manoeuvre parameters: the manoeuvre list of one object from the test run
 * ("Traffic.<i>.Man.*"), checked manoeuvre by manoeuvre, with the compiled start and end
 * conditions and the object's update interval.
 *
 * The texts are outside data: every word is bounded (at most 31 characters; longer words are
 * refused with the field's message) and every count checked. Every refusal is logged with class
 * Initialization and leaves the object without manoeuvres (all allocated here freed). Runs in
 * the test-run start thread.
 */
#include "traffic/PathST.h"
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/RTExpr.h"
#include "road/Road.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Every %31s scan format below has this width written into it and every word buffer holds WordMax
// + 1 characters for the closing zero. Changing the value means changing the formats with it.
constexpr int WordMax = 31;      /* characters of a key word */
constexpr int MaxMan = TRF_MAX_MAN;
// Stands in for "no limit" while staying finite, so later comparisons and copies of a limit need
// no special case. limit() stores it for a negative or absent number.
constexpr double Unlimited = 1e99;

/* Length of the first whitespace-separated word of s. */
size_t firstWordLen(const char* s)
{
    // The cast matters: isspace() is undefined for negative values, which a plain char gives for
    // bytes above 127 where char is signed.
    while (*s && std::isspace(static_cast<unsigned char>(*s)))
        s++;
    size_t n = 0;
    while (s[n] && !std::isspace(static_cast<unsigned char>(s[n])))
        n++;
    return n;
}

/* The n-th (from 0) whitespace-separated word's length, 0 when there is none. */
size_t wordLen(const char* s, int n)
{
    // Words are counted without copying them, so a word of any length can be measured before a
    // bounded scan reads it. For "LaneChange 1 L2" and n = 2 the result is 2; for n = 3 it is 0.
    for (int k = 0;; k++) {
        while (*s && std::isspace(static_cast<unsigned char>(*s)))
            s++;
        if (!*s)
            return 0;
        const char* b = s;
        while (*s && !std::isspace(static_cast<unsigned char>(*s)))
            s++;
        if (k == n)
            return static_cast<size_t>(s - b);
    }
}

bool isOffsetOrNew(const char* w)
{
    // These two words are compared without regard to case, unlike the manoeuvre key words, which
    // go through strcmp() or a scan format and must match exactly.
    return strcasecmp(w, "offset") == 0 || strcasecmp(w, "new") == 0;
}

/* An integer word: the whole word read as a decimal number. */
bool intWord(const char* w, long* v)
{
    char* end = nullptr;
    *v = std::strtol(w, &end, 10);
    // The first test refuses a word without any digits, the second one with something after them:
    // "12" passes, "12a" and "abc" do not. A sign is accepted, so callers check the range
    // themselves.
    return end != w && *end == 0;
}

// Reads the manoeuvres of one object, writing straight into the object, its private part and its
// motion through the references. It is filled by a brace list in Traffic_ReadManeuvers(), so the
// order of the fields must stay in step with that list. Methods returning int as a status give 0
// for success and -1 after a logged refusal; laneChange() and pathChange() add 1 for "recognised".
struct tReader {
    tInfo* inf;
    int i;
    const char* name;          /* "Traffic object <i>" */
    tTrafficObj& o;
    tTrafficObjPriv& p;
    tTrafficMotion& m;
    double unitFactor;
    int cps;                   /* cycles per second */
    // Starts from the object's own setting; man() raises it to cps when a manoeuvre needs a value
    // in every cycle, and nothing lowers it again.
    int rate;                  /* updates per second */
    // Set by longDyn() and read by roadEvalDefault(). It is not reset between manoeuvres, so it
    // also holds for those after the one that set it.
    bool rearAxle = false;

    std::string key(int j, const char* word) const
    {
        // Object 3, manoeuvre 0 and word "Limit" give "Traffic.3.Man.0.Limit".
        return "Traffic." + std::to_string(i) + ".Man." + std::to_string(j) + "." + word;
    }
    const char* str(int j, const char* word) const
    {
        // A null result is replaced so that the parsers can look at the first character without a
        // test of their own.
        const char* v = iGetStringDef(inf, key(j, word).c_str(), "");
        return v ? v : "";
    }
    double dbl(int j, const char* word, double def) const { return iGetDoubleDef(inf, key(j, word).c_str(), def); }
    // The format must take exactly the object name and then the manoeuvre number. Messages needing
    // other arguments call LogErrF() directly. The fixed -1 lets callers log and leave in one
    // statement.
    int fail(const char* fmt, int j) const
    {
        LogErrF(EC_Init, fmt, name, j);
        return -1;
    }

    int limit(int j, tTrafficMan& man)
    {
        const char* s = str(j, "Limit");
        char w[WordMax + 1] = "";
        // The start value -1 marks a missing number. For "t" and "s" it then becomes Unlimited,
        // while "t_abs" and "s_abs" refuse it because they need a value above zero.
        double v = -1;
        // Measured before the scan, because %31s would cut a longer word and hand its remainder to
        // the next conversion.
        if (firstWordLen(s) > WordMax)
            return fail("%s: Unsupported limitation of manoever %d", j);
        // A blank text makes sscanf() return EOF, which is below 1, so each manoeuvre must state a
        // limit.
        if (std::sscanf(s, "%31s %lg", w, &v) < 1)
            return fail("%s: Invalid limitation of manoever %d", j);
        if (std::strcmp(w, "t") == 0) {
            man.LimitKind = TrfMan_Limit_t;
        } else if (std::strcmp(w, "t_abs") == 0) {
            man.LimitKind = TrfMan_Limit_tAbs;
            // Written as a negation so that a NaN would be refused as well; v <= 0 would let it
            // through.
            if (!(v > 0))
                return fail("%s: Invalid limitation of manoever %d", j);
        } else if (std::strcmp(w, "s") == 0) {
            man.LimitKind = TrfMan_Limit_s;
        } else if (std::strcmp(w, "s_abs") == 0) {
            man.LimitKind = TrfMan_Limit_sAbs;
            if (!(v > 0))
                return fail("%s: Invalid limitation of manoever %d", j);
        } else {
            return fail("%s: Unsupported limitation of manoever %d", j);
        }
        // "t 5" stores 5, while "t" and "t -1" both store 1e99.
        man.LimitValue = v < 0 ? Unlimited : v;
        return 0;
    }

    // Tries the forms with their own scan formats first, then key word plus numbers, then bare
    // words. limit() must have run before, since some combinations are refused by LimitKind and
    // the PathST form copies LimitValue.
    int longDyn(int j, tTrafficMan& man)
    {
        const char* s = str(j, "LongDyn");
        double x = 0, y = 0;
        int f1 = 0, f2 = 0;
        // All three numbers are required. An incomplete "s_abs_IFF 0" falls through to the general
        // form below, where the word is unknown, and is refused there.
        if (std::sscanf(s, "s_abs_IFF %lg %d %d", &x, &f1, &f2) == 3) {
            man.LongDyn = TrfMan_Long_sAbsIFF;
            man.sIFF.t0 = x;
            man.sIFF.RelTime = f1;
            man.sIFF.Filter = f2;
            man.sIFF.T1 = dbl(j, "s_abs_IFF.PT2_t1", 0.00075);
            man.sIFF.T2 = dbl(j, "s_abs_IFF.PT2_t2", 0.09375);
            // This key belongs to the object and not to one manoeuvre, so all its s_abs_IFF
            // manoeuvres share the same reference point.
            const char* pnt = iGetStringDef(inf, ("Traffic." + std::to_string(i) + ".IFF.InputPntST").c_str(), "CoM");
            if (pnt && std::strcmp(pnt, "RearAxle") == 0) {
                if (o.MotionKind != TrfMotion_4Wheel && o.MotionKind != TrfMotion_2Wheel) {
                    LogErrF(EC_Init, "%s: input of rear axle position only supported for singletrack model", name);
                    return -1;
                }
                rearAxle = true;
            }
            // A negative channel index means that the input file gave no such channel; 0 is a
            // valid index.
            if (m.IFF.sRoad < 0)
                return fail("%s: no road coordinate channel specified for manoever %d", j);
            // Only the first manoeuvre sets the initial road position: the curve's value at t0, so
            // that the object begins on the prescribed course.
            if (j == 0)
                TrafficIFF_Interp(m.IFF.sRoad, x, &o.sRoadInit);
            man.sIFF.YawChan = m.IFF.Yaw > 0;
            return 0;
        }
        // The ramp time is optional, so the count tells the forms apart: 1 for the mode alone, 2
        // with a ramp time.
        const int nPst = std::sscanf(s, "s_abs_PathST %d %lg", &f1, &x);
        if (nPst >= 1) {
            man.LongDyn = TrfMan_Long_sAbsPathST;
            man.PathST.Abs = f1;
            // A ramp time counts only for absolute motion. "s_abs_PathST 1 0.5" gives 0.5, while
            // "s_abs_PathST 0 0.5" and "s_abs_PathST 1" give 0.
            man.PathST.RampTime = f1 && nPst == 2 ? x : 0;
            if (man.LimitKind == TrfMan_Limit_s || man.LimitKind == TrfMan_Limit_sAbs)
                return fail("%s: manoever %d combination not supported (PathST as function of distance)", j);
            // An absolute path that starts later must be reached from wherever the object then is,
            // so it needs a ramp of at least 0.001. Manoeuvre 0 may start on it directly.
            if (f1 && j > 0 && man.PathST.RampTime < 0.001)
                return fail("%s: manoever %d ('PathST') supports zero ramping time for absolut motion only in first "
                            "maneuver 0",
                            j);
            man.PathST.LimitTime = man.LimitValue;
            const std::string pre = "Traffic." + std::to_string(i) + ".Man." + std::to_string(j) + ".";
            if (PathST_Init(inf, &p.PathSel, &man.PathST, pre.c_str()) != 0)
                return fail("%s: failed to initialize the manoever %d", j);
            // latDyn() runs next and would parse the user's text over the lateral kind set below.
            // Replacing the text here keeps the path in charge of both directions.
            InfoSetString(inf, key(j, "LatDyn").c_str(), "");
            man.LatDyn = TrfMan_Lat_PathST;
            return 0;
        }
        if (std::sscanf(s, "vIFF %lg %d %d", &x, &f1, &f2) == 3) {
            man.LongDyn = TrfMan_Long_vIFF;
            man.vIFF.t0 = x;
            man.vIFF.RelTime = f1;
            man.vIFF.Filter = f2;
            man.vIFF.T1 = dbl(j, "vIFF.PT2_t1", 0.00075);
            man.vIFF.T2 = dbl(j, "vIFF.PT2_t2", 0.09375);
            if (m.IFF.v < 0)
                return fail("%s: no velocity channel specified for manoever %d", j);
            if (j == 0)
                TrafficIFF_Interp(m.IFF.v, x, &o.vInit);
            return 0;
        }
        if (firstWordLen(s) > WordMax)
            return fail("%s: Unknown longitudinal motion in manoever %d (1)", j);
        char w[WordMax + 1] = "";
        const int n = std::sscanf(s, "%31s %lg %lg", w, &x, &y);
        // Two conversions mean a key word with its number; the second number is used by "s" and
        // "s_abs" alone, as the end speed, and is 0 when left out.
        if (n >= 2) {
            if (std::strcmp(w, "v") == 0) {
                man.LongDyn = TrfMan_Long_v;
                // Only the speeds of "v" and "auto" go through unitFactor; accelerations and
                // distances are taken as written.
                man.vTrg = x * unitFactor;
            } else if (std::strcmp(w, "a") == 0) {
                man.LongDyn = TrfMan_Long_a;
                man.aMan = x;
            } else if (std::strcmp(w, "s") == 0 || std::strcmp(w, "s_abs") == 0) {
                // "s" ends after one character and "s_abs" does not, which is enough here because
                // the branch admits just these two words.
                const bool rel = w[1] == 0;
                man.LongDyn = rel ? TrfMan_Long_s : TrfMan_Long_sAbs;
                man.sTrg = x;
                man.vEnd = n == 3 ? y : 0;
                if (man.LimitKind == TrfMan_Limit_s)
                    return fail(rel ? "%s: manoever %d combination not supported (distance 's' as function of "
                                      "distance 's')"
                                    : "%s: manoever %d combination not supported (absolute road coordinate 's_abs' "
                                      "as function of distance 's')",
                                j);
                if (man.LimitKind == TrfMan_Limit_sAbs)
                    return fail(rel ? "%s: manoever %d combination not supported (distance 's' as function of "
                                      "absolute road coordinate 's_abs')"
                                    : "%s: manoever %d combination not supported (absolute road coordinate 's_abs' "
                                      "as function of absolute road coordinate 's_abs')",
                                j);
            } else if (std::strcmp(w, "auto") == 0) {
                man.LongDyn = TrfMan_Long_auto;
                man.vDes = x * unitFactor;
            } else {
                return fail("%s: Unknown longitudinal motion in manoever %d (1)", j);
            }
            return 0;
        }
        // The bare words are compared with the entire text, so anything after them leads to the
        // refusal at the end. A blank text is legal and means no longitudinal motion.
        if (std::strcmp(s, "s_abs_User") == 0)
            man.LongDyn = TrfMan_Long_sAbsUser;
        else if (std::strcmp(s, "vUser") == 0)
            man.LongDyn = TrfMan_Long_vUser;
        else if (std::strcmp(s, "aUser") == 0)
            man.LongDyn = TrfMan_Long_aUser;
        else if (s[0] == 0)
            man.LongDyn = TrfMan_None;
        else
            return fail("%s: Unknown longitudinal motion in manoever %d (2)", j);
        return 0;
    }

    /* 1 when the text is a lane change (stored), 0 when it is none, -1 after a refusal. */
    int laneChange(int j, const char* s, tTrafficMan& man)
    {
        int f = 0, n = 0, d = 0;
        char w[WordMax + 1] = "", lane[WordMax + 1] = "";
        bool rel = false, newPath = false;
        // The first number selects relative (0) or absolute (1). The longest relative form is
        // tried first, because the three-number scan would also accept "LaneChange 0 1 0 new" and
        // lose the last word.
        if (std::sscanf(s, "LaneChange %d %d %d %31s", &f, &n, &d, w) == 4 && f == 0 && isOffsetOrNew(w)) {
            rel = true;
            newPath = strcasecmp(w, "new") == 0;
        } else if (std::sscanf(s, "LaneChange %d %d %d", &f, &n, &d) == 3 && f == 0) {
            rel = true;
        } else if (std::sscanf(s, "LaneChange %d", &f) == 1 && f == 1) {
            /* the lane word: the third word of the text */
            if (wordLen(s, 2) > WordMax)
                return fail("%s: Unknown lane in manoever %d", j);
            const int k = std::sscanf(s, "LaneChange %d %31s %31s", &f, lane, w);
            // Without a lane word the text counts as no lane change. latDyn() then finds no other
            // form for it either and refuses it as unknown.
            if (k < 2)
                return 0;
            newPath = k == 3 && isOffsetOrNew(w) && strcasecmp(w, "new") == 0;
        } else {
            return 0;
        }
        man.LatDyn = TrfMan_Lat_LaneChange;
        man.Lane.NewPath = newPath;
        if (rel) {
            man.Lane.Abs = 0;
            man.Lane.nLanes = n;
            man.Lane.DrivingOnly = d;
            return 1;
        }
        long k = -1;
        // "L2" or "R0" is the expected shape. The digit test on the second character is needed
        // besides intWord(), because strtol() also takes a sign: "L+2" would otherwise pass as
        // lane 2.
        if ((lane[0] != 'L' && lane[0] != 'R') || std::strlen(lane) < 2 || !intWord(lane + 1, &k) || k < 0 ||
            !std::isdigit(static_cast<unsigned char>(lane[1])))
            return fail("%s: Unknown lane in manoever %d", j);
        man.Lane.Abs = 1;
        // Side is 0 for the left and 1 for the right, so "R0" gives Side 1 and LaneNo 0.
        man.Lane.Side = lane[0] == 'R';
        man.Lane.LaneNo = static_cast<int32_t>(k);
        man.Lane.DrivingOnly = 0;
        return 1;
    }

    /* 1 when the text is a route or path change (stored), 0 when none, -1 after a refusal. */
    int pathChange(int j, const char* s, tTrafficMan& man)
    {
        char route[256] = "";
        int f = 0, follow = 0;
        // %255s matches the 256-byte buffer. Both spellings of a route change lead to the same
        // result; the PathChange form needs a leading 0, as 1 announces a list of ids.
        bool isRoute = std::sscanf(s, "RouteChange %255s %d", route, &follow) == 2;
        if (!isRoute)
            isRoute = std::sscanf(s, "PathChange %d %255s %d", &f, route, &follow) == 3 && f == 0;
        if (isRoute) {
            man.LatDyn = TrfMan_Lat_RouteChange;
            // Mode is 1 when the last number is 0, otherwise 0. The value 2 is kept for the id
            // list further down.
            man.Path.Mode = follow == 0 ? 1 : 0;
            long idx = 0;
            // A word that reads as a number is taken as a route index from 0 to count - 1, so a
            // route whose name is purely numeric cannot be addressed by that name.
            if (intWord(route, &idx)) {
                if (idx >= RoadGetRouteCount(Env.Road))
                    return fail("%s: Unknown route in manoever %d", j);
                if (idx < 0)
                    return fail("%s: Route in manoever %d must be positive", j);
                man.Path.RouteIdx = static_cast<int32_t>(idx);
            } else {
                man.Path.RouteIdx = RoadGetRouteIdxByName(Env.Road, route);
                if (man.Path.RouteIdx < 0) {
                    LogErrF(EC_Init, "%s: Wrong route name '%s' in manoever %d", name, route, j);
                    return -1;
                }
            }
            man.Path.RouteObjId = RoadGetRouteObjId(Env.Road, man.Path.RouteIdx);
            return 1;
        }
        int ids[5];
        // One to five ids are read, and the count includes the leading 1: "PathChange 1 17 18"
        // gives k = 3 and stores two ids. A sixth id would be ignored.
        const int k = std::sscanf(s, "PathChange %d %d %d %d %d %d", &f, &ids[0], &ids[1], &ids[2], &ids[3], &ids[4]);
        if (k >= 2 && f == 1) {
            man.LatDyn = TrfMan_Lat_RouteChange;
            man.Path.Mode = 2;
            man.Path.nIds = k - 1;
            for (int c = 0; c < k - 1; c++)
                man.Path.Ids[c] = ids[c];
            return 1;
        }
        return 0;
    }

    // Must follow longDyn(), which may already have chosen the lateral kind for a PathST
    // manoeuvre. When no form matches and the text is blank, LatDyn keeps what it held.
    int latDyn(int j, tTrafficMan& man)
    {
        const char* s = str(j, "LatDyn");
        double x = 0, y = 0;
        int f1 = 0, f2 = 0, n;
        // "y_abs 2" does not match this format: after the "y" the scan expects a number and meets
        // "_", so nothing is converted and the next format gets its turn.
        if ((n = std::sscanf(s, "y %lg %lg", &x, &y)) >= 1) {
            man.LatDyn = TrfMan_Lat_y;
            man.yTrg = x;
            man.vyEnd = n == 2 ? y : 0;
            return 0;
        }
        if ((n = std::sscanf(s, "y_abs %lg %lg", &x, &y)) >= 1) {
            man.LatDyn = TrfMan_Lat_yAbs;
            man.yTrg = x;
            man.vyEnd = n == 2 ? y : 0;
            return 0;
        }
        if (std::sscanf(s, "y_abs_IFF %lg %d %d", &x, &f1, &f2) == 3) {
            man.LatDyn = TrfMan_Lat_yAbsIFF;
            man.yIFF.t0 = x;
            man.yIFF.RelTime = f1;
            man.yIFF.Filter = f2;
            man.yIFF.T1 = dbl(j, "y_abs_IFF.PT2_t1", 0.00075);
            man.yIFF.T2 = dbl(j, "y_abs_IFF.PT2_t2", 0.09375);
            if (m.IFF.tRoad < 0)
                return fail("%s: no lateral position channel specified for manoever %d", j);
            if (j == 0)
                TrafficIFF_Interp(m.IFF.tRoad, x, &o.tRoadInit);
            return 0;
        }
        int rv = laneChange(j, s, man);
        // The helper's three-way result is folded into this method's two: recognised becomes 0,
        // refused stays -1, and 0 lets the search go on.
        if (rv != 0)
            return rv < 0 ? -1 : 0;
        rv = pathChange(j, s, man);
        if (rv < 0)
            return -1;
        if (rv > 0) {
            /* a change limited to no time still takes one cycle */
            if (man.LimitKind == TrfMan_Limit_t && man.LimitValue <= 1e-6)
                man.LimitValue = SimCore.DeltaT;
            return 0;
        }
        if (std::sscanf(s, "FollowPath %lg", &x) == 1) {
            man.LatDyn = TrfMan_Lat_FollowPath;
            man.Follow.A = x;
            // A shared flag of the simulation core, so reading such a manoeuvre has an effect
            // outside the object.
            SimCore.RandomSeedUsed = 1;
            return 0;
        }
        if (std::strcmp(s, "y_abs_User") == 0)
            man.LatDyn = TrfMan_Lat_yAbsUser;
        else if (s[0] != 0)
            return fail("%s: Unknown lateral motion in manoever %d", j);
        return 0;
    }

    int sup(int j, const char* word, tTrafficManSup& sp, const tTrafficMan& man, bool longitudinal)
    {
        const char* s = str(j, word);
        // Switched off first, so that each early return leaves a defined kind.
        sp.Kind = TrfMan_Sup_off;
        double a = 0, per = 0;
        if (std::strcmp(s, "off") == 0 || s[0] == 0)
            return 0;
        if (std::sscanf(s, "sinus %lg %lg", &a, &per) == 2) {
            // The range test relies on the order of the enumeration: every absolute road
            // coordinate kind must lie between sAbs and sAbsPathST. The same order is used in
            // man(). Relative "s" stays outside and may carry a sinus.
            if (longitudinal && man.LongDyn >= TrfMan_Long_sAbs && man.LongDyn <= TrfMan_Long_sAbsPathST) {
                LogErrF(EC_Init,
                        "%s: manoever combination not supported (absolute road coordinate 's_abs' with "
                        "longitudinal superimposed motion 'sinus')",
                        name);
                return -1;
            }
            sp.Kind = TrfMan_Sup_sinus;
            sp.Amp = a;
            sp.Period = per;
            // A period of 0 gives a constant zero angle instead of a division by zero; a period of
            // 4 gives about 1.571.
            sp.Omega = per != 0 ? 2 * M_PI / per : 0;
            return 0;
        }
        return fail(longitudinal ? "%s: Unknown longitudinal superimposed motion in manoever %d"
                                 : "%s: Unknown lateral superimposed motion in manoever %d",
                    j);
    }

    // Picks the value used when the RoadEvalST key is absent: 0, 1 or 2. It needs both motion
    // kinds already set, and both directions must prescribe the position in the same way to give a
    // non-zero result for non-pedestrians.
    int roadEvalDefault(const tTrafficMan& man) const
    {
        const int L = man.LongDyn, T = man.LatDyn;
        const bool sShape = L >= TrfMan_Long_s && L <= TrfMan_Long_sAbsPathST;
        if (o.MotionKind == TrfMotion_Pedestrian)
            return (T >= TrfMan_Lat_y && T <= TrfMan_Lat_PathST && (L == TrfMan_None || sShape)) ||
                           (T == TrfMan_None && sShape)
                       ? 1
                       : 0;
        if (L == TrfMan_Long_sAbsUser && T == TrfMan_Lat_yAbsUser)
            return 1;
        if (L == TrfMan_Long_sAbsIFF && T == TrfMan_Lat_yAbsIFF)
            return rearAxle ? 2 : 1;
        if (L == TrfMan_Long_sAbsPathST && T == TrfMan_Lat_PathST)
            return o.MotionKind == TrfMotion_4Wheel || o.MotionKind == TrfMotion_2Wheel ? 2 : 1;
        return 0;
    }

    /* A number word that is not finite ("nan", "inf", 1e999) made the object stand or vanish:
     * refused with the key. */
    int finiteWords(int j) const
    {
        for (const char* word : {"Limit", "LongDyn", "LatDyn", "LongSup", "LatSup"}) {
            const char* s = str(j, word);
            for (const char* p = s; *p;) {
                p += std::strspn(p, " \t");
                // The length is 0 only when the text ended in blanks; without the break that
                // follows, the loop still ends, but an empty word would be examined.
                const size_t len = std::strcspn(p, " \t");
                if (len == 0)
                    break;
                const std::string w(p, len);
                char* end = nullptr;
                const double v = std::strtod(w.c_str(), &end);
                // Only words read entirely as a number are judged. "1e999" overflows to infinity
                // and is refused, while "5x" is left to the parser of its field.
                if (end != w.c_str() && *end == 0 && !std::isfinite(v)) {
                    LogErrF(EC_Init, "%s: '%s' of manoever %d: '%s' is not a finite number", name, word, j, w.c_str());
                    return -1;
                }
                p += len;
            }
        }
        return 0;
    }

    // The order of the calls is fixed: limit() before longDyn(), longDyn() before latDyn() and
    // sup(), and both motion kinds before the road evaluation default. After -1 the entry may be
    // half filled, and the caller frees the whole list.
    int man(int j, tTrafficMan& man)
    {
        if (finiteWords(j) != 0 || limit(j, man) != 0)
            return -1;
        const char* ec = str(j, "EndCondition");
        if (ec[0]) {
            const std::string n = std::string(name) + " end condition of manoever " + std::to_string(j);
            // The compiled condition belongs to the manoeuvre and is deleted by freeList().
            if (UDF_Compile(&man.EndCond, ec, n.c_str()) < 0)
                return -1;
        }
        if (longDyn(j, man) != 0 || latDyn(j, man) != 0)
            return -1;
        if (sup(j, "LongSup", man.LongSup, man, true) != 0 || sup(j, "LatSup", man.LatSup, man, false) != 0)
            return -1;
        man.Visib = iGetIntDef(inf, key(j, "Visib").c_str(), 1);
        man.RoadEvalST = iGetIntDef(inf, key(j, "RoadEvalST").c_str(), roadEvalDefault(man));
        const int L = man.LongDyn, T = man.LatDyn;
        // These motions follow user values, file channels or a path, so they are updated in every
        // cycle. One such manoeuvre decides the rate for the whole object and overrides both
        // UpdRate and the adaptive setting.
        if (L == TrfMan_Long_aUser || L == TrfMan_Long_vUser || L == TrfMan_Long_vIFF || L == TrfMan_Long_sAbsUser ||
            L == TrfMan_Long_sAbsIFF || L == TrfMan_Long_sAbsPathST || T == TrfMan_Lat_yAbsUser ||
            T == TrfMan_Lat_yAbsIFF) {
            rate = cps;
            p.AdaptRate = 0;
        }
        // On a dynamic path the first manoeuvre may not use absolute positions or an absolute
        // distance limit. Later manoeuvres are not tested here.
        if (p.PathSel.PathMode == 2 && j == 0 &&
            ((L >= TrfMan_Long_sAbs && L <= TrfMan_Long_sAbsPathST) || T == TrfMan_Lat_yAbsUser ||
             T == TrfMan_Lat_yAbsIFF || man.LimitKind == TrfMan_Limit_sAbs))
            return fail("%s: Manoever %d not supported in combination with dynamic path", 0);
        return 0;
    }
};

// Walks over all nMan entries, including those that man() has not reached, which are still as the
// allocation left them. nMan must therefore equal the allocated count until the loop is done.
// Pointers and count are cleared afterwards, so a second call finds no list.
void freeList(tTrafficMotion& m)
{
    UDF_Delete(m.StartCond);
    m.StartCond = nullptr;
    if (m.Man) {
        for (int k = 0; k < m.nMan; k++) {
            UDF_Delete(m.Man[k].EndCond);
            PathST_Delete(&m.Man[k].PathST);
            std::free(m.Man[k].Buffer);
        }
        Traffic_BlockFree(m.Man);
        m.Man = nullptr;
    }
    m.nMan = 0;
}

} // namespace

// Expects m.nMan and the object's motion kind to be set already. Returns 0 with the list, start
// condition, controller gains and update interval in place, or -1 with list and start condition
// released.
int Traffic_ReadManeuvers(tInfo* inf, int i, double unitFactor)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    tTrafficMotion& m = *p.Motion;
    char name[40];
    std::snprintf(name, sizeof name, "Traffic object %d", i);
    const std::string pk = "Traffic." + std::to_string(i) + ".";
    // -1 lies before the first valid index, so no manoeuvre is selected yet.
    m.ManIdx = m.ManExec = m.ManNo = m.ManNoReq = -1;

    int cps = SimCore.CycPerSec;
    // A step of 0.001 s gives 1000 cycles per second, which is also the value taken when no step
    // is known.
    if (cps <= 0)
        cps = SimCore.DeltaT > 0 ? static_cast<int>(std::lround(1 / SimCore.DeltaT)) : 1000;
    // A step longer than 2 s would round to 0 cycles and later divide by zero.
    if (cps <= 0)
        cps = 1;
    tReader r{inf, i, name, o, p, m, unitFactor, cps, 200};
    const int upd = iGetIntDef(inf, (pk + "UpdRate").c_str(), 200);
    p.AdaptRate = 0;
    // A negative rate asks for the adaptive mode with 200 as its base. Values from 0 to 49 are
    // raised to 50.
    if (upd < 0) {
        r.rate = 200;
        p.AdaptRate = 1;
    } else {
        r.rate = upd < 50 ? 50 : upd;
    }
    /* a rate above the cycles per second would give no cycle per update */
    if (r.rate > cps)
        r.rate = cps;
    // By default neighbouring objects get different offsets from 0 to 4.
    p.nCycleOffset = iGetIntDef(inf, (pk + "nCycleOffset").c_str(), i % 5);

    const char* sc = iGetStringDef(inf, (pk + "Man.StartCondition").c_str(), "");
    if (sc && sc[0]) {
        const std::string n = std::string(name) + " start condition";
        if (UDF_Compile(&m.StartCond, sc, n.c_str()) < 0) {
            freeList(m);
            return -1;
        }
    }
    const char* tae = iGetStringDef(inf, (pk + "Man.TreatAtEnd").c_str(), "Hide");
    // Any other word falls back to Hide without a message.
    m.TreatAtEnd = tae && std::strcmp(tae, "FreezePos") == 0   ? TrfTreatAtEnd_FreezePos
                   : tae && std::strcmp(tae, "FreezeVel") == 0 ? TrfTreatAtEnd_FreezeVel
                                                               : TrfTreatAtEnd_Hide;
    if (m.nMan > 0) {
        // A ball has no manoeuvre list, so the count is dropped before anything is allocated. Its
        // whole step is done by Traffic_BallStep() with the time step passed in.
        if (o.MotionKind == TrfMotion_Ball) {
            m.nMan = 0;
            m.TreatAtEnd = TrfTreatAtEnd_Hide;
            return 0;
        }
        if (m.nMan > MaxMan) {
            LogErrF(EC_Init, "%s: %d manoevers exceed the limit of %d", name, m.nMan, MaxMan);
            freeList(m);
            return -1;
        }
        m.Man = static_cast<tTrafficMan*>(Traffic_BlockCalloc(static_cast<size_t>(m.nMan), sizeof(tTrafficMan)));
        if (!m.Man) {
            LogErrF(EC_Init, "%s: failed to allocate memory for maneuvers", name);
            freeList(m);
            return -1;
        }
        // Manoeuvres are read in ascending order and the first refusal drops the complete list, so
        // a partly read one is never kept.
        for (int j = 0; j < m.nMan; j++)
            if (r.man(j, m.Man[j]) != 0) {
                freeList(m);
                return -1;
            }
    }
    auto ctrl = [&](const char* k, double def) { return iGetDoubleDef(inf, (pk + "sRouteCtrl." + k).c_str(), def); };
    m.sRouteCtrl.P = ctrl("P", 1);
    m.sRouteCtrl.I = ctrl("I", 1);
    m.sRouteCtrl.D = ctrl("D", 0);
    m.sRouteCtrl.PT2_s1 = ctrl("PT2_s1", 1.55);
    m.sRouteCtrl.PT2_s2 = ctrl("PT2_s2", 1.75);
    // Computed after the loop because man() may have raised the rate. The division rounds down:
    // 1000 cycles at rate 300 give 3 cycles per update. The rate is never above cps, so n is at
    // least 1.
    const int n = cps / r.rate;
    p.nCycUpd = p.UpdCount = n;
    p.invN = 1.0 / n;
    // The time one update covers: 5 cycles of 0.001 s give 0.005 s.
    p.dtUpd = n * SimCore.DeltaT;
    return 0;
}

/*
 * Traffic follow models: the class frame (New, Calc, GetDesiredDist, Update, Delete on a
 * traffic object's follow slot) and the kinds "Generic" and "HDM".
 *
 * HDM design notes:
 * - The ranges [min, max] of the 13 driver parameters are shared by all HDM objects of a test
 *   run: the first HDM New reads them below "Traffic.AutoDrv.Long.HDM." and marks them read; an
 *   HDM Delete (or a failing New) clears the mark, so the next test run reads them again. Each
 *   object places itself in the ranges with its seven object parameters p0..p6.
 * - Without extensions ("ActivateHDM" 0, mode 1, or dt <= 0) a step is one evaluation of the
 *   improved intelligent-driver model with the constant-acceleration heuristic (IIDM-ACC).
 * - With extensions the model perceives the first two objects ahead and the traffic light with
 *   errors (Gauss-Markov processes driven by the object's own random generator), stores what it
 *   perceives in ring buffers allocated at New (at most 402 samples) and acts on the state one
 *   reaction time ago, extrapolated; the time gap follows the speeds, an urgency state widens the
 *   blending towards the heuristic, and the output is noisy and quantised to action points.
 *   Mode 3 resets all of it. A step allocates nothing.
 */
#include "traffic/TrfFollow.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "numerics/NumUtil.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the car-following side of traffic objects: a slot picks a model kind by name, creates one
// instance through that kind's function table and later asks it for an acceleration or a desired
// distance. Calls go through a record filled afresh from object and slot, so a model sees its
// surroundings only there and answers there. Generic keeps nothing but constants, while HDM
// carries history from step to step and shares its parameter ranges between instances through one
// global. The kinds must be registered before a slot is created, and a slot without a model yields
// fallback values instead of a model's answer.
constexpr int Cls = ModelClass_TrfFollow;
constexpr double NoModelAcc = 11;    /* m/s^2: no limit from the follow model */
constexpr int MaxHistory = 402;      /* samples of a reaction buffer */

/* ---------------- class frame ---------------- */

void clearSlotModel(tTrfFollowSlot* slot)
{
    // The function table goes together with the instance, so a Calc or Delete on a cleared slot
    // finds neither. That makes a second Delete harmless and lets New start from a slot in any
    // state, though New does not free an instance that the slot still holds.
    slot->Descr = tModelClassDescr{};
    slot->Inst = nullptr;
}

int callCalc(tTrfFollowSlot* slot, tTrfFollowIF* IF)
{
    auto calc = Model_SlotFunc<int(void*, tTrfFollowIF*)>(&slot->Descr, MODEL_SLOT_CALC);
    // An empty slot ends here with -1. TrfFollow_Calc turns that into NoModelAcc, so an object
    // without a model is not held back, and TrfFollow_GetDesiredDist turns it into -1.
    if (!calc || !slot->Inst)
        return -1;
    return calc(slot->Inst, IF);
}

/* The record of mode 0 from the object and its slot, every field written once (the entries past
 * the counts and the outputs 0): zeroing the whole record first stored most of it twice. Without
 * the inputs (the desired distance's record, whose one object ahead is the caller's) it holds no
 * limit, object or light: no kind reads them there, and copying them cost more than the kind. */
void fillIF(tTrfFollowIF& IF, const tTrafficObj* obj, const tTrfFollowSlot* slot, double accLimit, bool inputs = true)
{
    IF.Mode = TrfFollow_ModeAcc;
    IF.Id = obj ? obj->ObjId : -1;
    IF.TGapFac = 1;
    IF.v = obj ? obj->LongVel : 0;
    IF.vTrg = slot->DesrSpd;
    IF.a = obj ? obj->LongAcc : 0;
    IF.AccLimit = accLimit;
    IF.AccCapa = slot->AccCapa;
    IF.DecUrgent = slot->DecUrgent;
    // The counts are clamped because they bound the loops below and the models' own loops over
    // fixed arrays. A negative count becomes 0, and entries past the capacity are dropped.
    IF.nLimits = inputs ? std::clamp<int32_t>(slot->nSpeedLim, 0, TRFFOLLOW_NLIMITS) : 0;
    for (int k = 0; k < TRFFOLLOW_NLIMITS; k++) {
        const bool on = k < IF.nLimits;
        IF.Limit[k].v = on ? slot->SpeedLim[k].v : 0;
        IF.Limit[k].ds = on ? slot->SpeedLim[k].ds : 0;
    }
    IF.nAhead = inputs ? std::clamp<int32_t>(slot->nTargets, 0, TRFFOLLOW_NAHEAD) : 0;
    for (int k = 0; k < TRFFOLLOW_NAHEAD; k++) {
        const bool on = k < IF.nAhead;
        IF.Ahead[k].Value = on ? slot->Targets[k].ObjId : 0;
        IF.Ahead[k].v = on ? slot->Targets[k].v : 0;
        IF.Ahead[k].a = on ? slot->Targets[k].a : 0;
        IF.Ahead[k].ds = on ? slot->Targets[k].ds : 0;
    }
    // A distance of -1 means no light to the models, since they test the distance for being above
    // 0 and not the id.
    IF.TrfLightId = inputs ? slot->TLId : -1;
    IF.TrfLightDist = inputs ? slot->dDist2TL : -1;
    IF.Acc = 0;
    IF.DesiredDist = 0;
}

/* ---------------- Generic ---------------- */

/* What Calc reads, the desired distance's first; the adaption times as their inverses. */
struct tGeneric {
    double TimeGap;            /* s */
    double DistStand;          /* m */
    double RelSpdRef;          /* m/s */
    double PCtrlSpd;           /* 1/s */
    double AccMax;             /* m/s^2 */
    double DecComf;            /* m/s^2, negative */
    double DecMax;             /* m/s^2, negative */
    double invTAdaptDist;          /* 1/s */
    double invTAdaptRelSpd_low;    /* 1/s */
    double invTAdaptRelSpd_high;   /* 1/s */
};

void* Generic_New(tInfo* inf, tTrfFollowNew* cfg, int objIdx, const char*, const char* prefix)
{
    char name[64];
    std::snprintf(name, sizeof name, "Traffic follow '%s' object %d", "Generic", objIdx);
    const std::string k = std::string(prefix) + "Long.Gen.";
    auto get = [&](const char* key) { return iGetDouble(inf, (k + key).c_str()); };
    // A failed read shows only as a growth of the two error counters, so their sum is taken before
    // the reads and compared after them. All parameters are read before the comparison, which lets
    // one start report several bad keys at once.
    const int n0 = iGetErrorCount() + Log_nError;
    /* read every update: in the run's region beside the objects' other blocks */
    std::unique_ptr<tGeneric, void (*)(void*)> g(static_cast<tGeneric*>(Traffic_BlockCalloc(1, sizeof(tGeneric))),
                                                 Traffic_BlockFree);
    if (!g)
        return nullptr;
    const double distPreview = get("DistPreview");
    // Forcing the sign accepts a deceleration entered as 2 or as -2. The rest of the model relies
    // on both values being negative or zero, for example as the lower end of a clamp.
    g->DecComf = -std::fabs(get("DecComf"));
    g->DecMax = -std::fabs(get("DecMax"));
    g->AccMax = get("AccMax");
    g->PCtrlSpd = get("PCtrlSpd");
    g->DistStand = get("DistStand");
    g->TimeGap = get("TimeGap");
    g->RelSpdRef = get("RelSpdRef");
    const double tAdaptDist = get("TAdaptDist");
    const double tAdaptLow = get("TAdaptRelSpd_low");
    const double tAdaptHigh = get("TAdaptRelSpd_high");
    if (iGetErrorCount() + Log_nError != n0)
        return nullptr;
    const struct { const char* key; double value; } positive[] = {
        {"TAdaptDist", tAdaptDist}, {"TAdaptRelSpd_low", tAdaptLow}, {"TAdaptRelSpd_high", tAdaptHigh}};
    // The comparison is negated so that a value that is not a number is refused too. The test must
    // precede the inversions below, where a zero would give an infinite gain.
    for (const auto& p : positive)
        if (!(p.value > 0)) {
            LogErrF(EC_Init, "%s: parameter '%s' must be positive and non zero", name, p.key);
            return nullptr;
        }
    g->invTAdaptDist = 1 / tAdaptDist;
    g->invTAdaptRelSpd_low = 1 / tAdaptLow;
    g->invTAdaptRelSpd_high = 1 / tAdaptHigh;
    cfg->AccMax = g->AccMax;
    cfg->DecMax = g->DecMax;
    cfg->DecComf = g->DecComf;
    cfg->AccCapaUse = 1;
    cfg->DistPreview = distPreview;
    cfg->TimeReact = 0;
    // Ownership passes to the slot here, and Generic_Delete gives the block back. On the earlier
    // returns the smart pointer frees it with the same Traffic_BlockFree.
    return g.release();
}

/* Distance to slow from v to vl with the speed controller that saturates at DecComf. */
double genericBrakeDist(const tGeneric& g, double v, double vl)
{
    if (v <= vl)
        return 0;
    const double dec = std::fabs(g.DecComf);
    const double m = std::fabs(g.DecComf / g.PCtrlSpd);
    if (v - vl <= m)
        return (v * v - vl * vl) / ((v - vl) * g.PCtrlSpd);
    const double vm = m + vl;
    return (vm * vm - vl * vl) / dec + (v * v - vm * vm) / (2 * dec);
}

// Forms a speed-control acceleration first and then only lowers it, for the object ahead, the
// traffic light and the caller's limit in turn. The smallest demand therefore wins. The instance
// is read but never written, so a desired-distance query between two steps cannot disturb the next
// one, and the update mode has nothing to reset.
int Generic_Calc(void* inst, tTrfFollowIF* IF)
{
    const tGeneric& g = *static_cast<const tGeneric*>(inst);
    const double v = IF->v;
    if (IF->Mode == TrfFollow_ModeDesiredDist) {
        if (IF->nAhead > 0)
            IF->DesiredDist = g.TimeGap * v * IF->TGapFac + g.DistStand + (v - IF->Ahead[0].v) * g.RelSpdRef;
        return 0;
    }
    if (IF->Mode == TrfFollow_ModeUpdate)
        return 0;

    double vt = IF->vTrg;
    // The limit in force counts only when above 0, whereas for the limits ahead 0 is a real target
    // and only negative values are skipped.
    if (IF->nLimits > 0 && IF->Limit[0].v > 0)
        vt = std::min(vt, IF->Limit[0].v);
    for (int k = 1; k < IF->nLimits && k < 3; k++) {
        const double vl = IF->Limit[k].v;
        if (vl < 0)
            continue;
        // A limit ahead takes effect once the braking distance no longer fits into the distance
        // left. In the example of 99 m above, a limit 120 m ahead is still ignored and one 90 m
        // ahead sets the target speed.
        if (genericBrakeDist(g, v, vl) > IF->Limit[k].ds && vl < vt)
            vt = vl;
    }
    double acc = std::clamp((vt - v) * g.PCtrlSpd, g.DecComf, g.AccMax);

    if (IF->nAhead > 0) {
        const double s = IF->Ahead[0].ds;
        // The gap error is turned into a speed by the adaption time and added to the speed
        // difference, so one number covers both. With 10 m too much gap, an adaption time of 10 s
        // and a leader 3 m/s slower, e is 1 - 3 = -2 m/s and the object brakes.
        const double e = (s - g.DistStand - g.TimeGap * v * IF->TGapFac) * g.invTAdaptDist + IF->Ahead[0].v - v;
        double c;
        // The gain changes at RelSpdRef, and the second branch starts from the value the first one
        // reaches there, so the acceleration does not jump. Copying the sign of e makes approach
        // and falling back symmetric.
        if (std::fabs(e) <= g.RelSpdRef)
            c = e * g.invTAdaptRelSpd_low;
        else
            c = std::copysign(g.RelSpdRef * g.invTAdaptRelSpd_low + (std::fabs(e) - g.RelSpdRef) * g.invTAdaptRelSpd_high, e);
        // Under half a metre the demand grows by 3 m/s^2 per metre missing: a gap of 0.2 m takes
        // off another 0.9 m/s^2. DecMax still bounds the sum below.
        if (s < 0.5)
            c -= (0.5 - s) * 3;
        acc = std::min(acc, std::max(c, g.DecMax));
    }
    const double d = IF->TrfLightDist;
    // The light matters only if no object stands before it and it lies within twice the
    // comfortable braking distance plus twice the standstill distance. The demand is then the
    // constant deceleration that stops exactly at the light: at 10 m/s and 25 m it is -100 / 50 =
    // -2 m/s^2. Testing d > 0 first also protects the division.
    if (d > 0 && d < 2 * g.DistStand + v * v / std::fabs(g.DecComf) && (IF->nAhead == 0 || d <= IF->Ahead[0].ds))
        acc = std::min(acc, -v * v / (2 * d));
    IF->Acc = std::min(acc, IF->AccLimit);
    return 0;
}

void Generic_Delete(void* inst)
{
    Traffic_BlockFree(inst);
}

/* ---------------- HDM: shared ranges ---------------- */

enum {
    R_DistPreview, R_AccMax, R_DecComf, R_ExpTrgSpeed, R_DistStand, R_TimeGap_HighSpd, R_TimeGap_LowSpd,
    R_TimeReact, R_SDAcc, R_SDrelAppRate, R_SDrelDist, R_ExploitAccCapa, R_SpeedLimitCompl, R_nRanges
};

struct tRangeDef {
    const char* Key;
    double      Min, Max;
    const char* Text;
};
// The rows are indexed by the R_ enumerators, so both lists must keep the same order. The numbers
// are the defaults used when a key has no value.
constexpr tRangeDef RangeDefs[R_nRanges] = {
    {"DistPreview", 100, 400, "preview distance"},
    {"AccMax", 0.5, 3.5, "maximum acceleration"},
    {"DecComf", 0.5, 2.5, "comfort deceleration"},
    {"ExpTrgSpeed", 2, 6, "target speed exponent"},
    {"DistStand", 0.5, 3.5, "standstill distance"},
    {"TimeGap_HighSpd", 0.3, 1.5, "time gap (high speed)"},
    {"TimeGap_LowSpd", 0.5, 2.6, "time gap (low speed)"},
    {"TimeReact", 0.3, 1.3, "reaction time"},
    {"SDAcc", 0.05, 0.15, "standard deviation of acceleration"},
    {"SDrelAppRate", 0.005, 0.015, "standard deviation of relative approach rate"},
    {"SDrelDist", 0.05, 0.15, "standard deviation of relative distance"},
    {"ExploitAccCapa", 0.3, 1, "exploitation of acceleration capability"},
    {"SpeedLimitCompl", 0.8, 1.4, "speed limit compliance"},
};

// One copy serves all HDM instances, so a write during one object's creation changes the behaviour
// of the others. Read tells whether the content is valid for the current run.
struct tHDMShared {
    bool   Read;
    double Range[R_nRanges][2];
    double DecMax;             /* m/s^2, negative */
    double TolMergeVhcl;       /* 0..1 */
    double TPersistAcc, TPersistDist, TAdaptTimeGap;   /* s */
    double vLow, vHigh;        /* m/s, time-gap blending */
    int    AccDiscret;
    double DistMaxAccEstimate; /* m */
    double PCtrlStand;         /* 1/s */
    double DevRed_SpeedMin;    /* m/s */
    double DevRed_DistMin;     /* m */
    double DevRed_ScaleDist0;
} hdm{};

// Fills the shared record in place and reports failure by -1. The caller sets Read only after
// success, so a failed attempt leaves the next New to read everything again.
int readShared(tInfo* inf, const char* name)
{
    const std::string k = "Traffic.AutoDrv.Long.HDM.";
    const int n0 = iGetErrorCount() + Log_nError;
    for (int r = 0; r < R_nRanges; r++) {
        const tRangeDef& d = RangeDefs[r];
        double buf[16];
        int rows = 0;
        const int rc = iGetTableBufOpt(inf, (k + d.Key).c_str(), buf, 16, 1, &rows);
        double lo = d.Min, hi = d.Max;
        if (rc == 0 && rows == 2) {
            lo = buf[0];
            hi = buf[1];
        } else if (rc != 0 || rows != 0) {
            // Besides exactly two values, only a key without a value is accepted, and it keeps the
            // defaults. One value, three values or text that does not convert is an error rather
            // than a silent default.
            if (!(rc == 1 && rows == 0 && !iKeyHasValue(inf, (k + d.Key).c_str()))) {
                LogErrF(EC_Init, "%s: Wrong number of values for %s", name, d.Text);
                return -1;
            }
        }
        // Equal ends are refused as well, so a parameter cannot be pinned by giving the same
        // number twice.
        if (lo >= hi) {
            LogErrF(EC_Init, "%s: Minimum value for %s must be lower", name, d.Text);
            return -1;
        }
        if (lo < 0 || hi < 0) {
            LogErrF(EC_Init, "%s: Values for %s must be positive", name, d.Text);
            return -1;
        }
        // The cap at 1 comes after the order check on purpose: a range of 1 to 1.5 passes and then
        // collapses to 1 for every object, which would be refused if the cap came first.
        if (r == R_ExploitAccCapa) {
            lo = std::min(lo, 1.0);
            hi = std::min(hi, 1.0);
        }
        hdm.Range[r][0] = lo;
        hdm.Range[r][1] = hi;
    }
    hdm.DecMax = -std::fabs(iGetDouble(inf, (k + "DecMax").c_str()));
    hdm.TolMergeVhcl = std::clamp(iGetDouble(inf, (k + "TolMergeVhcl").c_str()), 0.0, 1.0);
    hdm.TPersistAcc = iGetDouble(inf, (k + "TPersistAcc").c_str());
    hdm.TPersistDist = iGetDouble(inf, (k + "TPersistDist").c_str());
    hdm.TAdaptTimeGap = iGetDouble(inf, (k + "TAdaptTimeGap").c_str());
    const double v0 = Env.Road ? RoadGetRSTSpeed(Env.Road, 0) : -1;
    const double v2 = Env.Road ? RoadGetRSTSpeed(Env.Road, 2) : -1;
    // The road's own speeds are used where there are any above 0. The fallbacks equal 50 and 100
    // km/h.
    hdm.vLow = v0 > 0 ? v0 : 13.888888888888889;
    hdm.vHigh = v2 > 0 ? v2 : 27.77777777777778;
    hdm.AccDiscret = iGetIntDef(inf, (k + "AccDiscret").c_str(), 1);
    hdm.DistMaxAccEstimate = iGetDoubleDef(inf, (k + "DistMaxAccEstimate").c_str(), 50);
    hdm.PCtrlStand = iGetDoubleDef(inf, (k + "PCtrlStand").c_str(), 0.8);
    hdm.DevRed_SpeedMin = iGetDoubleDef(inf, (k + "DevRed.SpeedMin").c_str(), 1);
    hdm.DevRed_DistMin = iGetDoubleDef(inf, (k + "DevRed.DistMin").c_str(), 20);
    hdm.DevRed_ScaleDist0 = iGetDoubleDef(inf, (k + "DevRed.ScaleDist0").c_str(), 0.5);
    return iGetErrorCount() + Log_nError != n0 ? -1 : 0;
}

/* ---------------- HDM: instance ---------------- */

struct GMFree {
    void operator()(tGaussMarkov* g) const { GaussMarkov_Delete(g); }
};
using GMPtr = std::unique_ptr<tGaussMarkov, GMFree>;

/* One observation of an object ahead or of the traffic light (then v is the distance's rate,
 * the negative own speed, and a, dv unused). */
struct tSample {
    double t, v, a, s, dv;
};

/* The observations of one object ahead, newest last, in a ring of N samples. */
struct tHistory {
    std::vector<tSample> Buf;
    int Head = 0;              /* next write position */
    int Count = 0;
    int Id = -1;               /* the object it was filled for */
    void Clear() { Head = Count = 0; }
    void Push(const tSample& s)
    {
        Buf[Head] = s;
        Head = (Head + 1) % static_cast<int>(Buf.size());
        Count = std::min(Count + 1, static_cast<int>(Buf.size()));
    }
    const tSample& At(int k) const   /* k = 0 the oldest */
    {
        const int n = static_cast<int>(Buf.size());
        // Head - Count can go down to -n, and the added 2 * n keeps the left side of the modulo
        // positive. With n = 5, a full ring and Head = 2, the oldest sample is at (2 - 5 + 10) % 5
        // = 2, the very slot the next Push overwrites.
        return Buf[(Head - Count + k + 2 * n) % n];
    }
};

/* The delayed state at time tt: interpolated, the oldest while the history does not cover tt and
 * the run is young, else none (false). */
bool delayedState(const tHistory& h, double tt, double runTime, double tReact, tSample& out)
{
    if (h.Count == 0)
        return false;
    const tSample& oldest = h.At(0);
    if (oldest.t > tt) {
        // Early in the run no history can reach back far enough, so the oldest sample stands in
        // for the delayed one. Later a short history means that the object has just appeared, and
        // the driver does not perceive it until its first sample is one reaction time old.
        if (runTime < 1.5 * tReact) {
            out = oldest;
            return true;
        }
        return false;
    }
    // The search runs from the newest sample back to the first one not later than tt. The newest
    // itself is returned without interpolation, as it has no successor; that happens when the
    // delay is zero or negative.
    for (int k = h.Count - 1; k >= 0; k--) {
        const tSample& a = h.At(k);
        if (a.t > tt)
            continue;
        if (k == h.Count - 1 || a.t == tt) {
            out = a;
            return true;
        }
        const tSample& b = h.At(k + 1);
        // Samples lie at strictly rising times because RunTime grows with each step, so the
        // divisor is positive. For samples at 1.0 and 1.1 s and tt = 1.025 s, w is 0.25.
        const double w = (tt - a.t) / (b.t - a.t);
        out = {tt, a.v + w * (b.v - a.v), a.a + w * (b.a - a.a), a.s + w * (b.s - a.s), a.dv + w * (b.dv - a.dv)};
        return true;
    }
    return false;
}

// History, error processes and urgency belong to one object ahead and move together when two
// objects exchange places.
struct tLeader {
    tHistory Hist;
    GMPtr    W1, W2;           /* speed and distance errors */
    double   Urgency = 0;
};

// Holds the constants derived at New beside the state of the running step. The error processes
// stay null and the histories unsized while ActivateHDM is 0, so code that uses them must run only
// with the extensions or check first. The published quantities point into this struct, hence it
// must not move in memory.
struct tHDM {
    int    ObjIdx = 0;
    int    ActivateHDM = 0;
    double a_max = 0, b = 0, inv_b = 0, delta = 0;
    double s0 = 0;
    double T = 0, T_high = 0, T_ratio = 0;
    double T_react = 0;
    double sigma_acc = 0, inv_sigma_acc = 0;
    double sigma_relAppRate = 0;
    double sigma_relDist = 0;
    double ExploitAccCapa = 0;
    double SpeedLimitCompl = 0;
    double a_delta_b = 0;
    GMPtr  WAcc;
    tRand  Rng{};
    int    ApLevel = 0;
    double a = 0;              /* usable acceleration of the step */
    double Blend = 0;
    double LastAcc = 0;
    double b_urg = -0.1;
    double RememberedLimit = -1;
    double PercTLDist = 0, PercGap0 = 0, PercVel0 = 0;   /* quantities */
    int    N = 0;
    std::array<tLeader, TRFFOLLOW_NAHEAD> Lead;
    tHistory TLHist;
    int    TLId = -1;
    GMPtr  WTL;
    double RunTime = 0;
    double dt = 0;
    bool   Quants = false;
    std::string QPrefix;
};

/* Placeholders of the per-object quantities once an instance is gone. */
struct {
    double T, TLDist, Gap0, Vel0;
} hdmPlaceholder{};

// Called once with the instance's own variables and again at deletion with the static
// placeholders. The second call redirects the same names to memory that outlives the instance.
// QPrefix is kept from New so that both calls build identical names.
void hdmDeclare(tHDM& h, bool placeholder)
{
    if (!h.Quants)
        return;
    tDDictPrefix* pfx = DDictPrefixNew("%s", h.QPrefix.c_str());
    DDefDouble(pfx, "TGap", "s", placeholder ? &hdmPlaceholder.T : &h.T, DVA_None);
    DDefDouble(pfx, "TrfLight.dDist", "m", placeholder ? &hdmPlaceholder.TLDist : &h.PercTLDist, DVA_None);
    DDefDouble(pfx, "Ahead0.dDist", "m", placeholder ? &hdmPlaceholder.Gap0 : &h.PercGap0, DVA_None);
    DDefDouble(pfx, "Ahead0.vel", "m/s", placeholder ? &hdmPlaceholder.Vel0 : &h.PercVel0, DVA_None);
    DDictPrefixDelete(pfx);
}

void HDM_Delete(void* inst)
{
    auto* h = static_cast<tHDM*>(inst);
    // Cleared before the null test, so any HDM deletion forces a fresh read. Instances still alive
    // keep using the old content of the shared record until then.
    hdm.Read = false;   /* the next test run reads the shared ranges again */
    if (!h)
        return;
    hdmDeclare(*h, true);
    delete h;
}

double noise(tHDM& h, tGaussMarkov* gm)
{
    // The number is drawn even without a process, so a missing one does not shift the random
    // sequence of the draws that follow. The order of the calls in a step is part of a run's
    // reproducibility for the same reason.
    const double w = Traffic_RandNormal(&h.Rng, 0, 1);
    return gm ? GaussMarkov_Calc(gm, h.dt, w) : 0;
}

double rangeVal(int r, double x)
{
    return hdm.Range[r][0] + (hdm.Range[r][1] - hdm.Range[r][0]) * x;
}

// Reads the shared ranges if needed, maps the object's parameters into them, then builds the
// buffers if the extensions are on. Until the instance exists a failure can simply return null;
// afterwards it must go through fail, because the quantities may already point into the instance.
void* HDM_New(tInfo* inf, tTrfFollowNew* cfg, int objIdx, const char* kindKey, const char* prefix)
{
    char name[64];
    std::snprintf(name, sizeof name, "Traffic follow '%s' object %d", "HDM", objIdx);
    int ver = -1;
    if (!FileIdent_CheckModelclass(inf, Cls, kindKey, 0, 1, &ver))
        return nullptr;
    if (!hdm.Read) {
        if (readShared(inf, name) < 0)
            return nullptr;
        hdm.Read = true;
    }
    auto hp = std::make_unique<tHDM>();
    tHDM* h = hp.get();
    auto fail = [&hp](tHDM*) -> void* {
        HDM_Delete(hp.release());   /* also clears the mark that the shared ranges were read */
        return nullptr;
    };
    h->ObjIdx = objIdx;
    h->dt = cfg->dt;

    const std::string pkey = std::string(prefix) + "Long.HDM.Param";
    double p[16];
    int rows = 0;
    const int rc = iGetTableBufOpt(inf, pkey.c_str(), p, 16, 1, &rows);
    if (rc == 1 && !iKeyHasValue(inf, pkey.c_str())) {
        // Without object parameters the driver sits in the middle of every range. With the default
        // ranges that gives an AccMax of 2 m/s^2, a DecComf of 1.5 m/s^2 and a reaction time of
        // 0.8 s.
        std::fill(p, p + 7, 0.5);
    } else if (rc != 0 || rows != 7) {
        LogErrF(EC_Init, "%s: Wrong number of values for object parameters", name);
        return fail(h);
    }
    for (int k = 0; k < 7; k++)
        p[k] = std::clamp(p[k], 0.0, 1.0);
    h->a_max = rangeVal(R_AccMax, p[3]);
    // Two parameters share the comfort deceleration, each with half the weight, and higher values
    // make the driver gentler. With p[1] = 1 and p[6] = 0 the result is the middle of the range,
    // and with both at 1 it is the lower end.
    h->b = rangeVal(R_DecComf, 1 - 0.5 * (p[1] + p[6]));
    h->delta = rangeVal(R_ExpTrgSpeed, 1 - p[6]);
    h->s0 = rangeVal(R_DistStand, p[1]);
    h->T_high = h->T = rangeVal(R_TimeGap_HighSpd, p[1]);
    h->T_ratio = rangeVal(R_TimeGap_LowSpd, p[1]) / h->T_high;
    // One step is taken off the reaction time here and added again where TimeReact is reported.
    // The result is negative when the reaction time is shorter than a step.
    h->T_react = rangeVal(R_TimeReact, 1 - p[5]) - cfg->dt;
    h->sigma_acc = rangeVal(R_SDAcc, 1 - p[2]);
    if (h->sigma_acc == 0)
        hdm.AccDiscret = 0;   /* for all objects */
    h->inv_sigma_acc = h->sigma_acc > 0 ? 1 / h->sigma_acc : 0;
    h->sigma_relAppRate = rangeVal(R_SDrelAppRate, 1 - p[0]);
    h->sigma_relDist = rangeVal(R_SDrelDist, 1 - p[0]);
    h->ExploitAccCapa = rangeVal(R_ExploitAccCapa, p[3]);
    h->SpeedLimitCompl = rangeVal(R_SpeedLimitCompl, 1 - p[4]);
    cfg->DistPreview = rangeVal(R_DistPreview, p[6]);
    if (h->b <= 0) {
        LogErrF(EC_Init, "%s: comfort deceleration parameter must be positive and non zero", name);
        return fail(h);
    }
    h->inv_b = 1 / h->b;
    h->a_delta_b = h->a_max * h->delta / h->b;
    // The index makes the sequences of two objects differ, while the global seed makes a whole run
    // repeatable.
    h->Rng.seed = static_cast<uint32_t>(objIdx + SimCore_GetRandomSeed());
    cfg->AccMax = h->a_max;
    cfg->DecMax = hdm.DecMax;
    cfg->DecComf = -h->b;
    cfg->AccCapaUse = h->ExploitAccCapa;
    cfg->TimeReact = 0;

    if (SimParam_IsAddQuant("Traffic-AutoDrv")) {
        const tTrafficObj* obj = Traffic_GetByIdx(objIdx);
        const std::string objName = obj ? obj->Name : std::to_string(objIdx);
        h->QPrefix = "Traffic." + objName + ".AutoDrv.HDM.";
        h->Quants = true;
        hdmDeclare(*h, false);
    }

    const int n0 = iGetErrorCount() + Log_nError;
    h->ActivateHDM = iGetInt(inf, (std::string(prefix) + "Long.HDM.ActivateHDM").c_str());
    if (iGetErrorCount() + Log_nError != n0)
        return fail(h);
    // Everything below serves the extensions only. An instance that returns here has a reported
    // reaction time of 0 and no buffers.
    if (h->ActivateHDM == 0)
        return hp.release();

    cfg->TimeReact = h->T_react + cfg->dt;
    h->WAcc.reset(GaussMarkov_New(cfg->dt, hdm.TPersistAcc));
    for (tLeader& l : h->Lead) {
        l.W1.reset(GaussMarkov_New(cfg->dt, hdm.TPersistDist));
        l.W2.reset(GaussMarkov_New(cfg->dt, hdm.TPersistDist));
    }
    h->WTL.reset(GaussMarkov_New(cfg->dt, hdm.TPersistDist));
    const double nReact = h->T_react / cfg->dt;
    // Two more than the whole steps in the delay, so that the ring always spans it: for 0.75 s and
    // steps of 0.1 s, N is 7 + 2 = 9 and the samples cover 0.8 s. A step size of 0 gives an
    // infinite quotient, which is mapped past MaxHistory and ends in the error below instead of an
    // invalid integer conversion.
    h->N = (std::isfinite(nReact) ? static_cast<int>(std::max(nReact, 0.0)) : MaxHistory) + 2;
    if (h->N > MaxHistory) {
        LogErrF(EC_Init, "%s: size of maximum reaction buffer reached", name);
        return fail(h);
    }
    try {
        for (tLeader& l : h->Lead)
            l.Hist.Buf.assign(h->N, tSample{});
        h->TLHist.Buf.assign(h->N, tSample{});
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "%s: failed to allocate reaction buffer", name);
        return fail(h);
    }
    return hp.release();
}

/* w(x): 0 below vLow, 1 above vHigh, linear between. */
double blendOf(double x)
{
    // The two comparisons also cover vLow >= vHigh: any ordinary speed then returns 0 or 1 and the
    // division by zero is not reached.
    if (x <= hdm.vLow)
        return 0;
    if (x >= hdm.vHigh)
        return 1;
    return (x - hdm.vLow) / (hdm.vHigh - hdm.vLow);
}

/* The free-road term. */
double freeRoad(const tHDM& h, double v, double vTrg)
{
    // Below the target the acceleration fades to 0 as v approaches it: at half the target speed
    // with an exponent of 4 it is 1 - 1/16, or about 94 % of h.a. A target of 0 at standstill
    // takes r as 1 and yields 0. Above the target the result lies between 0 and -h.b, and both
    // branches meet at 0 where v equals vTrg.
    if (v <= vTrg) {
        const double r = vTrg > 0 ? v / vTrg : 1;
        return h.a * (1 - std::pow(r, h.delta));
    }
    return -h.b * (1 - std::pow(vTrg / v, h.a_delta_b));
}

/* One obstacle of the IIDM-ACC evaluation. */
struct tObstacle {
    double s;                  /* m, gap */
    double v;                  /* m/s */
    double a;                  /* m/s^2 */
    bool   standing;           /* the stop line: no s0, no blending */
};

// Computes the acceleration towards one obstacle, first from the ratio of desired to actual gap
// and then, for moving objects only, blended with the heuristic. It includes the free-road term,
// so callers can take the minimum over several obstacles. h.a must have been set for this step,
// and urgency is both read and updated when given.
double iidmAcc(tHDM& h, const tTrfFollowIF& IF, double vTrg, const tObstacle& o, bool ext, double* urgency)
{
    const double v = IF.v;
    const double af = freeRoad(h, v, vTrg);
    double acc = af;
    if (o.s > 0) {
        const double sStar = std::max(0.05, h.T * v * IF.TGapFac - (o.v - v) * 0.5 * v / std::sqrt(h.a * h.b)) +
                             (o.standing ? 0 : h.s0);
        // z is above 1 when the gap is too small. At z = 1 the interaction term is 0, so at or
        // below the target speed the object neither gains nor loses speed at the desired gap. With
        // z = 2 the demand is -3 times h.a.
        const double z = sStar / o.s;
        if (v <= vTrg)
            acc = z >= 1 ? h.a * (1 - z * z) : (af > 0 ? af * (1 - std::pow(z, 2 * h.a / af)) : af);
        else
            acc = af + (z >= 1 ? h.a * (1 - z * z) : 0);
    }
    acc = std::max(acc, hdm.DecMax);
    if (o.standing || hdm.TolMergeVhcl <= 0)
        return acc;

    // The floor keeps the heuristic's quotient defined when both vehicles stand and the leader
    // does not accelerate, where it would otherwise be 0 / 0.
    const double vl = std::max(o.v, 0.001);
    const double dv = v - vl;
    const double al = std::min(o.a, h.a);
    double s = o.s;
    if (ext && dv > 0)
        s = std::max(s - h.T_react * dv, 0.01);
    s = std::max(s, 0.01);
    // The heuristic assumes that the leader keeps its acceleration. The first case covers a leader
    // that stops before the gap closes, the second one a leader still moving then. With v = 20, vl
    // = 15, s = 50 and no leader acceleration, 75 <= 0 fails and the result is -25 / 100 = -0.25
    // m/s^2.
    double cah = vl * dv <= -2 * s * al ? al * v * v / (vl * vl - 2 * s * al) : al - dv * dv * (dv >= 0) / (2 * s);
    cah = std::max(cah, hdm.DecMax);
    // The heuristic may only soften braking. Where the gap model already demands no more than it,
    // the gap model stands and the urgency ends at once instead of fading.
    if (acc >= cah) {
        if (urgency)
            *urgency = 0;
        return acc;
    }
    double B = h.b;
    if (ext && urgency) {
        const double bu = std::fabs(h.b_urg);
        double target = o.s < 2 * h.s0 ? (2 * h.s0 - o.s) / (2 * h.s0) : 0;
        if (dv > 0)
            target += dv / 3;
        target = std::clamp(target, 0.0, 1.0);
        *urgency = std::clamp(*urgency + (target - *urgency) * h.dt / (h.T_react + h.dt), 0.0, 1.0);
        // B moves from the magnitude of b_urg at urgency 0 to the comfort value at 1. Both are
        // above 0, which the division in the tanh below needs.
        B = *urgency * (h.b - bu) + bu;
    }
    const double c = hdm.TolMergeVhcl;
    // The tanh limits how far the result may fall below the heuristic, at most by B. With acc =
    // -2, cah = -0.25, B = 1.5 and c = 1, it gives -0.25 - 1.5 * 0.823, about -1.48 m/s^2. A
    // smaller c keeps a share of the gap model's harder braking.
    acc = (1 - c) * acc + c * (cah + B * std::tanh((acc - cah) / B));
    return std::max(acc, hdm.DecMax);
}

/* Step 1: the speed limits lower vTrg. */
double limitSpeed(tHDM& h, const tTrfFollowIF& IF)
{
    double vTrg = IF.vTrg;
    double lim[3] = {-1, -1, -1};
    const int n = std::min<int>(IF.nLimits, 3);
    for (int k = 0; k < n; k++)
        lim[k] = IF.Limit[k].v > 0 ? IF.Limit[k].v * h.SpeedLimitCompl : IF.Limit[k].v;
    if (n > 0 && lim[0] > 0)
        vTrg = std::min(vTrg, lim[0]);
    // As the object slows, the braking distance shrinks and could fall below the distance left
    // again, which would make the target jump back up. The remembered limit holds the target down
    // as long as it is still listed ahead; once it leaves those entries it is forgotten.
    if (h.RememberedLimit >= 0) {
        bool still = false;
        for (int k = 1; k < n; k++)
            still = still || std::fabs(lim[k] - h.RememberedLimit) <= 0.001;
        if (still)
            vTrg = std::min(vTrg, h.RememberedLimit);
        else
            h.RememberedLimit = -1;
    }
    const double v = IF.v;
    for (int k = 1; k < n; k++) {
        const double vl = lim[k];
        if (vl < 0 || vl >= vTrg)
            continue;
        // The divisor is the free-road deceleration at the present speed, so the distance matches
        // what freeRoad will do. From 20 to 10 m/s with h.b = 1.5 and an exponent of 5.33, it is
        // 300 / (0.975 * 1.5), about 205 m. The case v <= vl avoids 0 / 0 at equal speeds.
        const double dist = v <= vl ? 0 : (v * v - vl * vl) / ((1 - std::pow(vl / v, h.a_delta_b)) * h.b);
        if (IF.Limit[k].ds < dist) {
            vTrg = vl;
            h.RememberedLimit = vl;
        }
    }
    return vTrg;
}

// Puts the instance back to the start of a run, with the time gap already settled for the given
// speed. Without it the gap would creep towards its value over TAdaptTimeGap. The random generator
// is left running, so the errors after a reset differ from those at the start.
void hdmReset(tHDM& h, double v)
{
    h.RememberedLimit = -1;
    if (!h.ActivateHDM)
        return;
    h.Blend = blendOf(v);
    h.T = ((1 - h.T_ratio) * h.Blend + h.T_ratio) * h.T_high;
    for (tLeader& l : h.Lead) {
        l.Hist.Clear();
        l.Hist.Id = -1;
        l.Urgency = 0;
        for (tGaussMarkov* g : {l.W1.get(), l.W2.get()})
            if (g)
                GaussMarkov_Reset(g);
    }
    h.TLHist.Clear();
    h.TLId = -1;
    for (tGaussMarkov* g : {h.WAcc.get(), h.WTL.get()})
        if (g)
            GaussMarkov_Reset(g);
    h.LastAcc = 0;
    h.ApLevel = 0;
    h.RunTime = 0;
}

/* Steps 3 to 9: the step with the extensions. */
double hdmExtended(tHDM& h, const tTrfFollowIF& IF, double vTrg)
{
    const double v = IF.v;
    const double dt = h.dt;
    const double vMin = hdm.DevRed_SpeedMin;
    // Scales the perception errors and the output noise down to 0 at standstill, so that a waiting
    // object does not jitter. With vMin = 1 m/s, a speed of 0.4 m/s leaves 40 % of them.
    const double g = v < vMin ? (v < 0.001 ? 0 : std::clamp(v / vMin, 0.0, 1.0)) : 1;
    const bool tl = IF.TrfLightDist > 0;
    const int nAhead = std::clamp<int>(IF.nAhead, 0, TRFFOLLOW_NAHEAD);

    /* speed-dependent time gap */
    double vb = v;
    for (int i = 0; i < nAhead; i++)
        vb = std::min(vb, IF.Ahead[i].v);
    // A light ahead selects the low-speed time gap whatever the speeds are. Otherwise the slowest
    // of the own vehicle and the objects ahead decides, so the gap already adapts on approach to a
    // queue.
    const double target = tl ? blendOf(0) : blendOf(vb);
    h.Blend = std::clamp(h.Blend + (target - h.Blend) * dt / (hdm.TAdaptTimeGap + dt), 0.0, 1.0);
    h.T = (h.Blend * (1 - h.T_ratio) + h.T_ratio) * h.T_high;

    /* the buffers follow their objects */
    int want[TRFFOLLOW_NAHEAD];
    for (int i = 0; i < TRFFOLLOW_NAHEAD; i++)
        want[i] = i < nAhead ? static_cast<int>(IF.Ahead[i].Value) : -1;
    // When the two objects ahead exchange places, say from 7, 9 to 9, 7, their records are
    // exchanged too and the driver goes on perceiving both. Without this, both histories would be
    // cleared below and both objects would be unseen for a reaction time.
    if (h.Lead[0].Hist.Id != want[0] && h.Lead[0].Hist.Id == want[1] && h.Lead[1].Hist.Id == want[0])
        std::swap(h.Lead[0], h.Lead[1]);
    for (int i = 0; i < TRFFOLLOW_NAHEAD; i++)
        if (h.Lead[i].Hist.Id != want[i]) {
            h.Lead[i].Hist.Clear();
            h.Lead[i].Hist.Id = want[i];
            h.Lead[i].Urgency = 0;
        }

    // Reduces the errors at short range, down to a floor. With the default values a gap of 15 m
    // gives 0.75, and 10 m or less gives 0.5.
    const auto distFac = [](double gap) {
        return gap >= hdm.DevRed_DistMin ? 1.0 : std::max(gap / hdm.DevRed_DistMin, hdm.DevRed_ScaleDist0);
    };
    const double tt = h.RunTime - h.T_react;
    tObstacle lead[TRFFOLLOW_NAHEAD];
    bool present[TRFFOLLOW_NAHEAD] = {false, false};
    for (int i = 0; i < nAhead; i++) {
        double vl = IF.Ahead[i].v, gap = IF.Ahead[i].ds;
        const double u = distFac(gap);
        if (g > 0) {
            const double w1 = noise(h, h.Lead[i].W1.get());
            const double w2 = noise(h, h.Lead[i].W2.get());
            if (vl > vMin)
                vl -= gap * u * g * h.sigma_relAppRate * w1;
            // The error acts on the logarithm of the gap, so it is relative to the distance and
            // the perceived gap stays positive.
            if (gap > 0)
                gap = std::exp(std::log(gap) + u * g * h.sigma_relDist * w2);
        }
        h.Lead[i].Hist.Push({h.RunTime, vl, IF.Ahead[i].a, gap, vl - v});
        // The sample just pushed is too new to be used unless the delay is gone. The delayed one
        // is carried forward over the reaction time below, from its own gap rate and the leader's
        // acceleration.
        tSample d;
        if (!delayedState(h.Lead[i].Hist, tt, h.RunTime, h.T_react, d))
            continue;
        const double accD = d.v < 0.001 ? 0 : d.a;
        // The leader's acceleration is trusted less with distance: with the default of 50 m it
        // counts 80 % at 10 m and not at all from 50 m on. The floor of 1e-6 on the gap matters
        // because iidmAcc skips its gap term for a gap of 0 or less.
        const double fac = std::max(0.0, 1 - d.s / hdm.DistMaxAccEstimate);
        lead[i] = {std::max(d.s + h.T_react * d.dv, 1e-6), std::max(d.v + accD * h.T_react * fac, 0.0), accD, false};
        present[i] = true;
    }

    bool tlPresent = false;
    double tlDist = 0;
    if (tl) {
        // A different light starts a new history, or the delayed distance would be interpolated
        // between two stop lines.
        if (IF.TrfLightId != h.TLId) {
            h.TLHist.Clear();
            h.TLId = IF.TrfLightId;
        }
        double d = IF.TrfLightDist;
        if (g > 0) {
            const double w = noise(h, h.WTL.get());
            d = std::exp(std::log(d) + distFac(d) * g * h.sigma_relDist * w);
        }
        h.TLHist.Push({h.RunTime, -v, 0, d, 0});
        tSample s;
        if (delayedState(h.TLHist, tt, h.RunTime, h.T_react, s)) {
            tlDist = std::max(s.s + h.T_react * s.v, 1e-6);
            tlPresent = true;
        }
    } else if (h.TLId != -1 || h.TLHist.Count) {
        h.TLHist.Clear();
        h.TLId = -1;
    }
    h.PercTLDist = tlPresent ? tlDist : -1;
    h.PercGap0 = present[0] ? lead[0].s : -1;
    h.PercVel0 = present[0] ? lead[0].v : -1;

    double acc = freeRoad(h, v, vTrg);
    bool any = false;
    for (int i = 0; i < TRFFOLLOW_NAHEAD; i++) {
        if (!present[i])
            continue;
        const double ai = iidmAcc(h, IF, vTrg, lead[i], true, &h.Lead[i].Urgency);
        // The first perceived object replaces the free-road value, and each further one can only
        // lower it. Objects not yet perceived have no influence.
        acc = any ? std::min(acc, ai) : ai;
        any = true;
    }
    if (present[0] && lead[0].s < 0.5)
        acc = std::max(acc - (0.5 - lead[0].s) * 3, hdm.DecMax);
    if (tlPresent)
        acc = std::min(acc, iidmAcc(h, IF, vTrg, {tlDist, 0, 0, true}, true, nullptr));
    acc = std::min(acc, IF.AccLimit);
    // The noise comes after the cap and may lift the value above AccLimit, but TrfFollow_Calc
    // applies the limit once more to whatever the model returns.
    if (g > 0 && h.sigma_acc > 0)
        acc += g * h.sigma_acc * noise(h, h.WAcc.get());

    double nearest = 1e300;
    if (present[0])
        nearest = lead[0].s;
    if (tlPresent)
        nearest = std::min(nearest, tlDist);
    // Close behind an obstacle at walking pace, the models and the noise are replaced by a smooth
    // approach to a gentle stop with a time constant of 0.2 s. With steps of 0.01 s each one
    // covers about 4.8 % of the difference. LastAcc is stored before the quantisation, so this
    // filter works on the continuous value.
    if (v < vMin && nearest < 2 * h.s0)
        acc = h.LastAcc + dt / (0.2 + dt) * (std::min(-v * hdm.PCtrlStand, 0.0) - h.LastAcc);
    h.LastAcc = acc;

    if (hdm.AccDiscret && h.sigma_acc > 0) {
        const double x = acc * h.inv_sigma_acc;
        int level = static_cast<int>(std::trunc(x));
        const double rem = std::fabs(x - level);
        const bool beyond = (acc > 0 && x > h.ApLevel) || (acc < 0 && x < h.ApLevel);
        // The threshold depends on the level held, which stops flicker between two levels. With
        // sigma_acc = 0.1, an acceleration of 0.26 is x = 2.6: from level 2 the remainder 0.6
        // stays under 0.7 and the output remains 0.2, while from level 3 it exceeds 0.3 and the
        // output remains 0.3.
        if (rem > (beyond ? 0.7 : 0.3))
            level += acc > 0 ? 1 : -1;
        acc = level * h.sigma_acc;
        h.ApLevel = level;
    }
    return acc;
}

int HDM_Calc(void* inst, tTrfFollowIF* IF)
{
    tHDM& h = *static_cast<tHDM*>(inst);
    // The bound at -0.1 keeps the width of the heuristic's blending above 0.
    h.b_urg = IF->DecUrgent < -0.1 ? IF->DecUrgent : -0.1;
    // Recomputed on every call, whatever the mode, since all formulas use h.a. The floor of 0.1
    // keeps the square roots and quotients defined when the object has no acceleration capability
    // left.
    h.a = std::max(std::min(h.a_max, h.ExploitAccCapa * IF->AccCapa), 0.1);
    const double v = IF->v;
    switch (IF->Mode) {
    case TrfFollow_ModeDesiredDist:
        if (IF->nAhead > 0)
            IF->DesiredDist = h.s0 + std::max(0.0, h.T * v * IF->TGapFac - (IF->Ahead[0].v - v) * 0.5 * v / std::sqrt(h.a * h.b));
        return 0;
    case TrfFollow_ModeUpdate:
        hdmReset(h, v);
        return 0;
    case TrfFollow_ModeAcc:
    case TrfFollow_ModeAccBasic:
        break;
    default:
        return -1;
    }
    h.RunTime += h.dt;
    const double vTrg = limitSpeed(h, *IF);
    if (!h.ActivateHDM || IF->Mode == TrfFollow_ModeAccBasic || h.dt <= 0) {
        const bool lead = IF->nAhead > 0;
        // Without the extensions only one obstacle is considered, the nearer of light and first
        // object.
        const bool tl = IF->TrfLightDist > 0 && (!lead || IF->TrfLightDist < IF->Ahead[0].ds);
        double acc;
        if (tl)
            acc = iidmAcc(h, *IF, vTrg, {IF->TrfLightDist, 0, 0, true}, false, nullptr);
        else if (lead)
            acc = iidmAcc(h, *IF, vTrg, {IF->Ahead[0].ds, IF->Ahead[0].v, IF->Ahead[0].a, false}, false, nullptr);
        else
            acc = std::max(freeRoad(h, v, vTrg), hdm.DecMax);
        IF->Acc = std::min(acc, IF->AccLimit);
        return 0;
    }
    IF->Acc = hdmExtended(h, *IF, vTrg);
    return 0;
}

} // namespace

/* ---------------- class frame ---------------- */

int TrfFollow_New(tInfo* inf, int index, tTrfFollowSlot* slot, const char* prefix, double dt)
{
    if (!slot || !prefix)
        return -1;
    clearSlotModel(slot);
    const std::string key = std::string(prefix) + "Long";
    if (iKeyHasValue(inf, (key + ".FName").c_str())) {
        LogErrF(EC_Init, "%s: Model in external file not supported", key.c_str());
        return -1;
    }
    const std::string kindKey = key + ".Kind";
    std::string kind = "Generic";
    int version = 0;
    if (const char* value = iGetStringDef(inf, kindKey.c_str(), nullptr); value && *value) {
        char buf[128] = "";
        // A value such as "HDM 1" yields the name and the version, and a name alone keeps version
        // 0. The width in the format leaves room for the terminating zero in buf.
        if (std::sscanf(value, "%127s %d", buf, &version) < 1)
            version = 0;
        kind = buf;
    }
    const std::string lookup = kind + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(Cls, lookup.c_str());
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", key.c_str(), kind.c_str(), version);
        return -1;
    }
    slot->Descr = *d;
    auto newFn = Model_SlotFunc<void*(tInfo*, tTrfFollowNew*, int, const char*, const char*)>(d, MODEL_SLOT_NEW);
    auto calcFn = Model_SlotFunc<int(void*, tTrfFollowIF*)>(d, MODEL_SLOT_CALC);
    auto delFn = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DELETE);
    tTrfFollowNew cfg{};
    cfg.dt = dt;
    if (newFn && calcFn)
        slot->Inst = newFn(inf, &cfg, index, kindKey.c_str(), prefix);
    // An instance is accepted only together with a Delete function. The slot is cleared on
    // failure, so no half-made model can be called later, and the model's figures are copied into
    // the slot only after success.
    if (!slot->Inst || !delFn) {
        if (slot->Inst && delFn)
            delFn(slot->Inst);
        clearSlotModel(slot);
        return -1;
    }
    slot->AccMax = cfg.AccMax;
    slot->DecMax = cfg.DecMax;
    slot->DecComf = cfg.DecComf;
    slot->DistPreview = cfg.DistPreview;
    slot->TimeReact = cfg.TimeReact;
    if (auto decl = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DECLQUANTS))
        decl(slot->Inst);
    return 0;
}

double TrfFollow_Calc(const tTrafficObj* obj, tTrfFollowSlot* slot, double, double accLimit)
{
    if (!slot)
        return NoModelAcc;
    tTrfFollowIF IF;
    fillIF(IF, obj, slot, accLimit);
    if (callCalc(slot, &IF) != 0)
        return NoModelAcc;
    // The cap is applied here as well, so a model need not respect accLimit itself.
    return std::min(IF.Acc, accLimit);
}

double TrfFollow_GetDesiredDist(const tTrafficObj* obj, tTrfFollowSlot* slot, double TGapFac, double v, double vLead)
{
    if (!slot)
        return -1;
    tTrfFollowIF IF;
    fillIF(IF, obj, slot, NoModelAcc, false);
    // These assignments must follow fillIF, which writes every field. The speeds come from the
    // caller, so a distance can be asked for a situation other than the object's present one.
    IF.Mode = TrfFollow_ModeDesiredDist;
    IF.TGapFac = TGapFac;
    IF.v = v;
    IF.nAhead = 1;
    IF.Ahead[0] = {0, vLead, 0, 0};
    // Preset so that a model which leaves the field alone reports no distance.
    IF.DesiredDist = -1;
    if (callCalc(slot, &IF) != 0)
        return -1;
    return IF.DesiredDist;
}

int TrfFollow_Update(const tTrafficObj* obj, tTrfFollowSlot* slot)
{
    if (!slot)
        return -1;
    tTrfFollowIF IF;
    fillIF(IF, obj, slot, NoModelAcc);
    IF.Mode = TrfFollow_ModeUpdate;
    return callCalc(slot, &IF) != 0 ? -1 : 0;
}

void TrfFollow_Delete(tTrfFollowSlot* slot)
{
    if (!slot)
        return;
    if (auto del = Model_SlotFunc<void(void*)>(&slot->Descr, MODEL_SLOT_DELETE); del && slot->Inst)
        del(slot->Inst);
    clearSlotModel(slot);
}

int TrfFollow_Register(void)
{
    tModelClassDescr g{};
    Model_SetSlot(&g, MODEL_SLOT_NEW, &Generic_New);
    Model_SetSlot(&g, MODEL_SLOT_CALC, &Generic_Calc);
    Model_SetSlot(&g, MODEL_SLOT_DELETE, &Generic_Delete);
    tModelClassDescr h{};
    h.Version = 1;
    Model_SetSlot(&h, MODEL_SLOT_NEW, &HDM_New);
    Model_SetSlot(&h, MODEL_SLOT_CALC, &HDM_Calc);
    Model_SetSlot(&h, MODEL_SLOT_DELETE, &HDM_Delete);
    // Both kinds are registered even if the first one fails, and the error of the first takes
    // precedence in the result.
    const int rg = Model_RegisterStd(Cls, "Generic", &g);
    const int rh = Model_RegisterStd(Cls, "HDM", &h);
    return rg < 0 ? rg : rh;
}

/*
 * roadEvalLinkBody.h: the steps of a link point (the segment search, the lateral class, the
 * height) inline for the two files that run them in every evaluation: the link surface
 * (RoadEvalLink.cpp, RoadGeoEval) and the route location's link part (RoadRouteEval.cpp). The
 * out-of-line entry points are roadEval.h's roadEvalLinkSegSearch, roadEvalClassifyLateral and
 * roadEvalLinkHeight.
 */
#ifndef KS_ROAD_EVAL_ROADEVALLINKBODY_H
#define KS_ROAD_EVAL_ROADEVALLINKBODY_H

#include "road/eval/roadEval.h"
#include "road/eval/roadProject.h"
#include "road/eval/roadProjectPiece.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace roadlink {

/* Each file that includes this header has its own copy of the steps: as functions of the file
 * the optimiser treats them as it did when they lived in the link file alone. */
namespace {

constexpr double Eps = 1e-9;
/* how far outside its margins a point of the link may lie */
constexpr double MarginTol = 5e-4;

double cubic(const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }
double cubicD(const double c[4], double x) { return (3.0 * c[3] * x + 2.0 * c[2]) * x + c[1]; }

bool isClosed(const tRoadRefLine* rl)
{
    return std::fabs(rl->StartPos[0] - rl->EndPos[0]) <= Eps &&
           std::fabs(rl->StartPos[1] - rl->EndPos[1]) <= Eps;
}

/* The plain range's end below the bumps' extent (bLo, bHi) or above it, whichever side leaves
 * more of [lo, hi]; s <= nextafter(bLo, -inf) is s < bLo, as the bumps' own test reads. */
void plainAroundBumps(const tRoadLink* link, double& lo, double& hi)
{
    const auto* iv = static_cast<const tRoadBumpInterval*>(link->BumpIntervals.Entries);
    if (iv == nullptr || link->BumpIntervals.n <= 0)
        return;
    double bLo = HUGE_VAL, bHi = -HUGE_VAL;
    for (int i = 0; i < link->BumpIntervals.n; i++)
        for (int k = 0; k < iv[i].n; k++) {
            /* the bounds the bump evaluation compares s with; a NaN bound never holds */
            const tRoadBump* b = iv[i].entries[k].bump;
            const double a = b->Place.sRange[0] - Eps, z = b->Place.sRange[1] + Eps;
            if (std::isnan(a) || std::isnan(z))
                continue;
            bLo = a < bLo ? a : bLo;
            bHi = z > bHi ? z : bHi;
        }
    if (bLo > bHi)
        return;
    if (bLo - lo >= hi - bHi)
        hi = std::fmin(hi, std::nextafter(bLo, -HUGE_VAL));
    else
        lo = std::fmax(lo, std::nextafter(bHi, HUGE_VAL));
}

/* The plain range inside the flat range [lo, hi]: where centreLineOffset returns +0 (neither
 * end transition's test holds) and no bump of the link holds s. */
void plainRange(const tRoadLink* link, double lo, double hi, tRoadEvalFacts& f)
{
    const tRoadLinkEnd& e0 = link->End[0];
    const tRoadLinkEnd& e1 = link->End[1];
    if (e0.LatOffsetLen > 0) {
        const double a = e0.LatOffsetLen - Eps;   /* the start's cubic below a */
        lo = a > lo ? a : lo;
    }
    if (e1.LatOffsetLen > 0) {
        /* The end's cubic where L - s < len. L - s falls as s grows (rounding keeps that), so
         * the first b from L - len downwards with L - b >= len bounds s from above. */
        const double L = link->RefLine.Length, len = e1.LatOffsetLen;
        if (!std::isfinite(L) || !std::isfinite(len))
            return;
        double b = L - len;
        while (!(L - b >= len))
            b = std::nextafter(b, -HUGE_VAL);
        hi = b < hi ? b : hi;
    }
    plainAroundBumps(link, lo, hi);
    f.PlainLo = lo;
    f.PlainHi = hi;
}

/* Whether the line's cubic is its constant c0 at every finite x: the other coefficients +0
 * bit for bit (the sum of a +0 or -0 product and +0 is +0) and c0 finite and not -0 (c0 + +0
 * is c0 then; -0 + +0 would give +0). */
bool constLine(const double c[4])
{
    const double zero[3] = {0, 0, 0};
    return std::memcmp(c + 1, zero, sizeof zero) == 0 && std::isfinite(c[0]) &&
           !(c[0] == 0 && std::signbit(c[0]));
}

/* The handle's facts about the link's profiles, offsets and bumps, found out afresh. */
const tRoadEvalFacts& findLinkFacts(tRoadEvalHandle* h, const tRoadLink* link,
                                    uint32_t serial)
{
    tRoadEvalFacts& f = h->Facts;
    /* the kept range's plain fact was found against the facts replaced here */
    f.RangePlain = 0;
    f.RangeSmallTe = 0;
    /* facts found without a finish hold for this evaluation only: no link matches them */
    f.Link = serial != 0 ? link : nullptr;
    f.LinkSerial = serial;
    f.Flat = 0;
    f.PlainLo = HUGE_VAL;
    f.PlainHi = -HUGE_VAL;
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    for (const tRoadZProfile* prof : link->ZProfile) {
        if (prof == nullptr || prof->ZeroPiece == 0 || prof->Pieces.Count != 2 ||
            prof->Pieces.Items == nullptr || prof->Pieces.Items[0] == nullptr)
            return f;
        const tRoadNodeHead* hd = prof->Pieces.Items[0];
        const double a = hd->s - Eps, b = hd->sNext + Eps;
        if (std::isnan(a) || std::isnan(b))
            return f;
        lo = a > lo ? a : lo;
        hi = b < hi ? b : hi;
    }
    f.Flat = 1;
    f.sLo = lo;
    f.sHi = hi;
    plainRange(link, lo, hi, f);
    return f;
}

/* The handle's facts about border record rec, found out afresh. */
const tRoadEvalFacts& findRecFacts(tRoadEvalHandle* h,
                                   const tRoadLaneBorderRec* rec, uint32_t serial)
{
    tRoadEvalFacts& f = h->Facts;
    /* as the link's facts: without a finish no record matches them afterwards */
    f.Rec = serial != 0 ? rec : nullptr;
    f.RecSerial = serial;
    f.Const = constLine(rec->Line[BL_EdgeL]) && constLine(rec->Line[BL_EdgeR]) &&
              constLine(rec->Line[BL_MarginL]) && constLine(rec->Line[BL_MarginR]) &&
              constLine(rec->Line[BL_Centre]);
    f.EdgeT[0] = rec->Line[BL_EdgeL][0];
    f.EdgeT[1] = rec->Line[BL_EdgeR][0];
    f.MarginT[0] = rec->Line[BL_MarginL][0];
    f.MarginT[1] = rec->Line[BL_MarginR][0];
    f.Centre = rec->Line[BL_Centre][0];
    return f;
}

/* Value and first two s derivatives of a profile at s from its cached piece; 1 when it has no
 * pieces, -1 when none holds s. */
int profileEval(const tRoadZProfile* prof, double s, int* idx, int travel, double v[3])
{
    if (prof == nullptr || prof->Pieces.Count <= 0 || prof->Pieces.Items == nullptr)
        return 1;
    const tRoadNodeList& list = prof->Pieces;
    int i = *idx;
    const int n = list.Count;
    /* A flat profile on its cached piece: the cubic's value and derivatives are +0. */
    if (prof->ZeroPiece != 0 && i == 0 && n == 2) {
        const tRoadNodeHead* hd = list.Items[0];
        if (s >= hd->s - Eps && s <= hd->sNext + Eps) {
            v[0] = v[1] = v[2] = 0;
            return 0;
        }
    }
    /* The cached piece and its neighbour in the travel direction before a search. */
    auto holds = [&](int k) {
        const tRoadNodeHead* hd = list.Items[k];
        return s >= hd->s - Eps && (s < hd->sNext - Eps || (k == n - 2 && s <= hd->sNext + Eps));
    };
    if (!(i >= 0 && i < n - 1 && holds(i))) {
        const int next = travel ? i + 1 : i - 1;
        if (i >= 0 && next >= 0 && next < n - 1 && holds(next))
            i = next;
        else if (n == 1)
            i = std::fabs(s - list.Items[0]->s) <= Eps ? 0 : -1;
        else
            i = roadNodeListFind(&list, s, -1, nullptr);
    }
    if (i < 0)
        return -1;
    *idx = i;
    const auto* nd = reinterpret_cast<const tRoadNode1D*>(list.Items[i]);
    const double u = s - nd->Head.s;
    v[0] = ((nd->d * u + nd->c) * u + nd->b) * u + nd->a;
    v[1] = (3.0 * nd->d * u + 2.0 * nd->c) * u + nd->b;
    v[2] = 6.0 * nd->d * u + 2.0 * nd->c;
    return 0;
}

/* The handle's facts about the link's profiles (tRoadEvalFacts), found again after a new
 * finish or on another link. Inline: every evaluation asks them. */
inline const tRoadEvalFacts& linkFacts(tRoadEvalHandle* h,
                                       const tRoadLink* link)
{
    const tRoadEvalFacts& f = h->Facts;
    const uint32_t serial = h->Road->FinishSerial;
    /* both paths give the handle's own record: the caller reads it at a known place */
    if (!(f.Link == link && f.LinkSerial == serial))
        findLinkFacts(h, link, serial);
    return h->Facts;
}

/* Whether the handle's three profile pieces are the first ones. */
inline bool profilesOnFirstPiece(const tRoadEvalHandle* h)
{
    return (h->ProfileIdx[0] | h->ProfileIdx[1] | h->ProfileIdx[2]) == 0;
}

/* Whether all three profiles take profileEval's flat shortcut for s: flat profiles, each on its
 * cached piece 0, s on all three pieces. */
inline bool allFlatAt(tRoadEvalHandle* h, const tRoadLink* link, double s)
{
    if (!profilesOnFirstPiece(h))
        return false;
    const tRoadEvalFacts& f = linkFacts(h, link);
    return f.Flat != 0 && s >= f.sLo && s <= f.sHi;
}

/* The handle's facts about border record rec (tRoadEvalFacts), found again after a new finish
 * or for another record. Inline: every evaluation asks them. */
inline const tRoadEvalFacts& recFacts(tRoadEvalHandle* h,
                                      const tRoadLaneBorderRec* rec)
{
    const tRoadEvalFacts& f = h->Facts;
    const uint32_t serial = h->Road->FinishSerial;
    if (!(f.Rec == rec && f.RecSerial == serial))
        findRecFacts(h, rec, serial);
    return h->Facts;
}

/* The lateral shift of the link's centre line at s: start and end transitions. */
double centreLineOffset(const tRoadLink* link, double s)
{
    const tRoadLinkEnd& e0 = link->End[0];
    const tRoadLinkEnd& e1 = link->End[1];
    if (e0.LatOffsetLen > 0 && s < e0.LatOffsetLen - Eps) {
        const double c[4] = {e0.LatOffset, e0.LatOffsetCoef[0], e0.LatOffsetCoef[1],
                             e0.LatOffsetCoef[2]};
        return cubic(c, s);
    }
    const double r = link->RefLine.Length - s;
    if (e1.LatOffsetLen > 0 && r < e1.LatOffsetLen) {
        const double c[4] = {e1.LatOffset, e1.LatOffsetCoef[0], e1.LatOffsetCoef[1],
                             e1.LatOffsetCoef[2]};
        return cubic(c, r);
    }
    return 0;
}

/* The cached border record when it still holds the link s. */
bool cachedBorderHolds(tRoadEvalHandle* h, const tRoadLink* link, double s)
{
    tRoadLaneSection* ls = h->LaneSection;
    tRoadLaneBorderRec* rec = h->BorderRec;
    if (ls == nullptr || rec == nullptr || ls->LinkIdx != link->LinkId)
        return false;
    const double local = s - ls->s0;
    if (local < Eps || local >= ls->Length - Eps)
        return false;   /* the section's ends follow the lookup's own rule */
    const double rs = local - rec->Head.s;
    if (rs < -Eps || local >= rec->Head.sNext - Eps)
        return false;
    h->SectionS = local;
    h->BorderS = rs < 0 ? 0 : rs;
    return true;
}

/* The handle's range facts (tRoadEvalFacts Range) for section ls and record rec of link, found
 * out afresh. The lateral class's tests before its lookup keep ls and rec for a link s when
 * neither link end's rule holds (|s| and |s - L| above Eps) and cachedBorderHolds's four
 * bounds hold; each bound, moved inwards by a margin m, bounds the range. m is 1e-7 m plus
 * 1e-12 of the largest magnitude involved, against roundings of at most a few 1e-16 of it, so
 * that inside the range every test holds as the evaluation computes it. */
void findRecRange(tRoadEvalHandle* h, const tRoadLink* link,
                  const tRoadLaneSection* ls, const tRoadLaneBorderRec* rec,
                  uint32_t serial)
{
    tRoadEvalFacts& f = h->Facts;
    f.RangeLink = link;
    f.RangeSection = ls;
    f.RangeRec = rec;
    f.RangeSerial = serial;
    f.RangeLo = HUGE_VAL;
    f.RangeHi = -HUGE_VAL;
    f.RangeConst = 0;
    f.RangeOnLink = 0;
    f.RangePlain = 0;
    f.RangeSmallTe = 0;
    /* no range without a finish: the kept range's test needs no look at the serial's value */
    if (serial == 0 || ls == nullptr || rec == nullptr || ls->LinkIdx != link->LinkId)
        return;
    const double len = link->RefLine.Length, s0 = ls->s0;
    const double v[5] = {len, s0, ls->Length, rec->Head.s, rec->Head.sNext};
    double mag = 0;
    for (const double x : v) {
        if (!std::isfinite(x))
            return;
        mag = std::fabs(x) > mag ? std::fabs(x) : mag;
    }
    /* A range is kept only where 3 mag is finite (else m and so lo are +inf): every s in it
     * (0 < s <= mag) then gives a finite section s and record s (at most 2 mag and 3 mag before
     * rounding), which the kept range's lines take unchecked. */
    const double m = 1e-7 + 1e-12 * (3 * mag);
    const double lo = std::fmax(std::fmax(Eps, s0 + Eps), s0 + rec->Head.s - Eps) + m;
    const double hi =
        std::fmin(std::fmin(len - Eps, s0 + ls->Length - Eps), s0 + rec->Head.sNext - Eps) - m;
    if (lo <= hi) {
        f.RangeLo = lo;
        f.RangeHi = hi;
        const tRoadEvalFacts& rf = recFacts(h, rec);
        f.RangeConst = rf.Const != 0;
        f.RangeEdgeT[0] = rf.EdgeT[0];
        f.RangeEdgeT[1] = rf.EdgeT[1];
        f.RangeMarginT[0] = rf.MarginT[0];
        f.RangeMarginT[1] = rf.MarginT[1];
        f.RangeCentre = rf.Centre;
        f.RangeBand[0] = rf.EdgeT[1] - Eps;
        f.RangeBand[1] = rf.EdgeT[0] + Eps;
        f.RangeBand[2] = rf.MarginT[1] - MarginTol;
        f.RangeBand[3] = rf.MarginT[0] + MarginTol;
        /* the link point's tests s < S0 - Eps and s > S1 + Eps fail for every s in the range */
        f.RangeOnLink = lo >= roadEvalLinkS(link, 0) - Eps && hi <= roadEvalLinkS(link, 1) + Eps;
        /* the link facts of this finish first (a new look clears RangePlain), then the range
         * against their plain range (empty unless flat) */
        const tRoadEvalFacts& lf = linkFacts(h, link);
        f.RangePlain = lo >= lf.PlainLo && hi <= lf.PlainHi;
        /* Constant lines whose edges and margin bounds lie below 1e150 in magnitude: a t that
         * passed the margin test and either edge, the height's lateral term, lie there too. */
        const auto small = [](double x) { return std::fabs(x) < 1e150; };
        f.RangeSmallTe = f.RangePlain != 0 && rf.Const != 0 && small(f.RangeBand[2]) &&
                         small(f.RangeBand[3]) && small(rf.EdgeT[0]) && small(rf.EdgeT[1]);
    }
}

/* The tangent at the handle's s on its piece pc. */
inline void setTangentOn(tRoadEvalHandle* h, const tRoadRefLinePiece* pc)
{
    const double u = h->s - pc->s;
    /* a straight piece checked in this evaluation: the derivative is (x[1], y[1]) */
    if (h->SegEnds.For == pc && h->SegEnds.Straight != 0 && std::isfinite(u)) {
        h->Tangent[0] = h->SegEnds.Tan[0];
        h->Tangent[1] = h->SegEnds.Tan[1];
        h->TangentZ = 0;
        return;
    }
    const double dx = (3.0 * pc->x[3] * u + 2.0 * pc->x[2]) * u + pc->x[1];
    const double dy = (3.0 * pc->y[3] * u + 2.0 * pc->y[2]) * u + pc->y[1];
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
        h->Tangent[0] = dx / len;
        h->Tangent[1] = dy / len;
    }
    h->TangentZ = 0;
}

/* The edge, margin and centre lines of record rec at the handle's BorderS: for lanes of
 * constant width (cnst, the constants given) the cubics' values known from the record, at a
 * finite BorderS (finite: known to be). */
inline void borderLines(tRoadEvalHandle* h, const tRoadLaneBorderRec* rec,
                        bool cnst, const double edge[2],
                        const double margin[2], double centre,
                        bool finite = false)
{
    const double x = h->BorderS;
    if (cnst && (finite || std::fabs(x) < HUGE_VAL)) {
        h->EdgeT[0] = edge[0];
        h->EdgeT[1] = edge[1];
        h->EdgeSlopeR = 0;
        h->MarginT[0] = margin[0];
        h->MarginT[1] = margin[1];
        h->CentreOffset = centre;
    } else {
        h->EdgeT[0] = cubic(rec->Line[BL_EdgeL], x);
        h->EdgeT[1] = cubic(rec->Line[BL_EdgeR], x);
        h->EdgeSlopeR = cubicD(rec->Line[BL_EdgeR], x);
        h->MarginT[0] = cubic(rec->Line[BL_MarginL], x);
        h->MarginT[1] = cubic(rec->Line[BL_MarginR], x);
        h->CentreOffset = cubic(rec->Line[BL_Centre], x);
    }
}

/* The lateral class's look-up of the lane section and border record at link s outside the
 * kept range: the link ends, the handle's record, the link's search; their lines into the
 * handle. */
int classifyLookup(tRoadEvalHandle* h, const tRoadLink* link, double s)
{
    const double len = link->RefLine.Length;
    const tRoadLaneSection* first = link->FirstLaneSection;
    const tRoadLaneSection* last = link->LastLaneSection;
    tRoadLaneSection* ls = nullptr;
    tRoadLaneBorderRec* rec = nullptr;
    const tRoadEvalFacts& rf = h->Facts;
    const uint32_t serial = h->Road->FinishSerial;
    if (std::fabs(s) <= Eps && first != nullptr && first->BorderRecs.Count > 0) {
        ls = const_cast<tRoadLaneSection*>(first);
        rec = reinterpret_cast<tRoadLaneBorderRec*>(ls->BorderRecs.Items[0]);
        h->SectionS = h->BorderS = 0;
    } else if (std::fabs(s - len) <= Eps && last != nullptr && last->BorderRecs.Count > 0) {
        ls = const_cast<tRoadLaneSection*>(last);
        rec = reinterpret_cast<tRoadLaneBorderRec*>(
            ls->BorderRecs.Items[ls->BorderRecs.Count - 1]);
        h->SectionS = ls->Length;
        h->BorderS = 0;
    } else if (cachedBorderHolds(h, link, s)) {
        ls = h->LaneSection;
        rec = h->BorderRec;
    } else if (roadLinkGetBorderRecAt(link, s, &h->SectionS, &h->BorderS, &ls, &rec) != 0) {
        return -1;
    }
    if (!(rf.RangeRec == rec && rf.RangeSection == ls && rf.RangeLink == link &&
          rf.RangeSerial == serial))
        findRecRange(h, link, ls, rec, serial);
    h->LaneSection = ls;
    h->BorderRec = rec;
    const tRoadEvalFacts& f = recFacts(h, rec);
    borderLines(h, rec, f.Const != 0, f.EdgeT, f.MarginT, f.Centre);
    return 0;
}

/* The lateral class of t against the handle's lines, the class-1 band being [edgeLo, edgeHi]
 * (the right edge minus and the left edge plus 1e-9). */
inline void setClass(tRoadEvalHandle* h, double t, double edgeLo,
                     double edgeHi)
{
    if (t >= edgeLo && t <= edgeHi)
        h->Class = 1;
    else if (t > h->EdgeT[0] && t <= h->MarginT[0])
        h->Class = 2;
    else if (t < h->EdgeT[1] && t >= h->MarginT[1])
        h->Class = 3;
    else
        h->Class = 0;
}

/* What a kept border-record range holding the link s tells the link point's later steps
 * (tRoadEvalFacts RangeOnLink, RangePlain); false outside a kept range. */
struct RangeHit {
    bool OnLink = false;
    bool Plain = false;
    bool SmallTe = false;   /* Plain, with the lateral term below 1e150 (RangeSmallTe) */
};

/* The body of roadEvalClassifyLateral; hit, when given, takes what a kept range holding s tells
 * (RangeHit, left as it is outside one), band, when given, takes
 * the margin test's bounds (the right margin minus and the left margin plus MarginTol). */
inline int classifyLateral(tRoadEvalHandle* h, double s,
                           RangeHit* hit = nullptr,
                           double* band = nullptr)
{
    const tRoadLink* link = h->Link;
    if (link == nullptr)
        return -1;
    const tRoadEvalFacts& rf = h->Facts;
    const uint32_t serial = h->Road->FinishSerial;
    const bool kept = rf.RangeRec == h->BorderRec && rf.RangeSection == h->LaneSection &&
                      rf.RangeLink == link && rf.RangeSerial == serial;
    if (kept && s >= rf.RangeLo && s <= rf.RangeHi) {
        /* inside the kept range the look-up's tests take the kept record, as
         * cachedBorderHolds; the range is that record's and the handle holds it already */
        const tRoadLaneSection* ls = h->LaneSection;
        const tRoadLaneBorderRec* rec = h->BorderRec;
        const double local = s - ls->s0;
        const double rs = local - rec->Head.s;
        h->SectionS = local;
        /* the range starts m - 1e-9 past the record's start, far above the roundings of lo and
         * rs: rs is above 0 here, and the look-up's clamp of it to 0 never acts */
        h->BorderS = rs;
        /* BorderS is finite inside a kept range (findRecRange) */
        borderLines(h, rec, rf.RangeConst != 0, rf.RangeEdgeT, rf.RangeMarginT, rf.RangeCentre,
                    true);
        if (hit != nullptr) {
            hit->OnLink = rf.RangeOnLink != 0;
            hit->Plain = rf.RangePlain != 0;
            hit->SmallTe = rf.RangeSmallTe != 0;
        }
        if (rf.RangeConst != 0) {
            /* the lines are the Range lines: their bounds as formed with the range */
            setClass(h, h->t, rf.RangeBand[0], rf.RangeBand[1]);
            if (band != nullptr) {
                band[0] = rf.RangeBand[2];
                band[1] = rf.RangeBand[3];
            }
            return 0;
        }
    } else if (classifyLookup(h, link, s) != 0) {
        return -1;
    }
    setClass(h, h->t, h->EdgeT[1] - Eps, h->EdgeT[0] + Eps);
    if (band != nullptr) {
        band[0] = h->MarginT[1] - MarginTol;
        band[1] = h->MarginT[0] + MarginTol;
    }
    return 0;
}

/* The flat profiles' height, gradient, grade, slope and curvatures and the link's friction:
 * with finite terms (squares included) every product of the profiles' sums has a +0 factor, so
 * each sum is +0: height, grade and slope +0, the vertical curvatures +0 / 1. The gradient is
 * formed as the sums below form it, its zeros take their signs from the tangent. */
inline void flatHeight(tRoadEvalHandle* h, const tRoadLink* link,
                       bool vcurv)
{
    h->z = 0;
    if (h->GradFlag || vcurv) {
        const double G = 0, D = 0;
        h->Grade = G;
        h->Slope = D;
        const double tx = h->Tangent[0], ty = h->Tangent[1];
        h->Grad[0] = G * tx - D * ty;
        h->Grad[1] = G * ty + D * tx;
        if (vcurv)
            h->VCurv[0] = h->VCurv[1] = 0;
    }
    h->Friction = link->Friction;
}

/* The handle's own link with every profile on its cached first piece and none of them skipped:
 * where the plain range gives the flat height directly. */
inline bool plainOpen(const tRoadEvalHandle* h, const tRoadLink* link)
{
    constexpr int NoProfiles = ROAD_BM_NO_ELEV | ROAD_BM_NO_SLOPE | ROAD_BM_NO_CAMBER;
    return (h->BumpMask & NoProfiles) == 0 && profilesOnFirstPiece(h) && link == h->Link;
}

/* The body of roadEvalLinkHeight; plain tells the handle's s inside a kept range within the
 * plain range of the link facts, which hold (RangeHit Plain, for link the handle's link),
 * smallTe that range's lateral term known below 1e150 (RangeHit SmallTe). */
inline int linkHeight(tRoadEvalHandle* h, const tRoadLink* link,
                      bool plain = false, bool smallTe = false)
{
    constexpr int NoProfiles = ROAD_BM_NO_ELEV | ROAD_BM_NO_SLOPE | ROAD_BM_NO_CAMBER;
    const bool vcurv = (h->OutFlags & ROAD_EO_VCURV) != 0;
    /* the plain shortcut below, its lateral term's test known to hold */
    if (smallTe && plainOpen(h, link)) {
        flatHeight(h, link, vcurv);
        return 0;
    }
    const double s = h->s, t = h->t;
    double te = t;
    switch (h->Class) {
    case 2: te = h->EdgeT[0]; break;
    case 3: te = h->EdgeT[1]; break;
    case 0: te = t > h->EdgeT[0] ? h->EdgeT[0] : (t < h->EdgeT[1] ? h->EdgeT[1] : t); break;
    default: break;
    }
    static constexpr int SkipBit[3] = {ROAD_BM_NO_ELEV, ROAD_BM_NO_SLOPE, ROAD_BM_NO_CAMBER};
    /* In the link's plain range the flat shortcut below is taken with a +0 shift d, and the
     * bumps (of the handle's link) add nothing: the same values without d and the bump call. */
    if (plainOpen(h, link) && std::fabs(te) < 1e150) {
        if (plain) {
            flatHeight(h, link, vcurv);
            return 0;
        }
        const tRoadEvalFacts& f = linkFacts(h, link);
        if (s >= f.PlainLo && s <= f.PlainHi) {
            flatHeight(h, link, vcurv);
            return 0;
        }
    }
    const double d = centreLineOffset(link, s);
    const double e = te - d;
    /* Three flat profiles on their cached pieces give +0 throughout, as profileEval would. */
    const bool flat = (h->BumpMask & NoProfiles) == 0 && allFlatAt(h, link, s);
    if (flat && std::fabs(te) < 1e150 && std::fabs(d) < 1e150) {
        flatHeight(h, link, vcurv);
        if (h->BumpMask > 0)
            roadEvalBumps(h);
        return 0;
    }
    double v[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    if (!flat) {
        v[0][0] = link->End[0].z;
        for (int k = 0; k < 3; k++) {
            if ((h->BumpMask & SkipBit[k]) != 0)
                continue;
            const int rv = profileEval(link->ZProfile[k], s, &h->ProfileIdx[k], h->Travel, v[k]);
            if (rv < 0)
                return -1;
        }
    }
    const double ze = v[0][0], o = v[1][0], c = v[2][0];
    h->z = ze + o * te + c * (e * e - d * d);
    if (h->GradFlag || vcurv) {
        const double G = v[1][1] * te + v[0][1] + v[2][1] * e * e;
        const double D = 2.0 * e * c + o;
        h->Grade = G;
        h->Slope = D;
        const double tx = h->Tangent[0], ty = h->Tangent[1];
        h->Grad[0] = G * tx - D * ty;
        h->Grad[1] = G * ty + D * tx;
        if (vcurv) {
            h->VCurv[0] = (e * e * v[2][2] + v[0][2] + te * v[1][2]) / std::pow(1.0 + G * G, 1.5);
            h->VCurv[1] = 2.0 * c / std::pow(1.0 + D * D, 1.5);
        }
    }
    h->Friction = link->Friction;
    if (h->BumpMask > 0)
        roadEvalBumps(h);
    return 0;
}

/* The body of roadEvalLinkSegSearch (found, when given, takes the piece found; hit as
 * classifyLateral's for the s found). The trace of the first projection is written with trace
 * only: it is read (RoadRouteEvalExtPath) only after a route's link part, which writes it, took
 * the point; the link surface's own point step leaves it. */
inline int linkSegSearch(tRoadEvalHandle* h, double tol, double u0,
                         int neighbours, const double p[3],
                         bool trace = true,
                         const tRoadRefLinePiece** found = nullptr,
                         RangeHit* hit = nullptr)
{
    const tRoadLink* link = h->Link;
    const tRoadRefLine* rl = &link->RefLine;
    const int n = roadRefLineNPieces(rl);
    int idx = h->PieceIdx;
    if (idx < 0 || idx >= n)
        return -1;
    const tRoad* road = h->Road;
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, idx);
    double u = 0, t = 0;
    int rv = roadproj::projectKept(pc, &h->SegEnds, road->LinkMaxIter, tol, h->LatBand, u0, p,
                                   &u, &t, road->Finished ? road->FinishSerial : 0);
    if (trace) {
        h->TraceProjPiece = rv >= 0 ? idx : -1;
        h->TraceProjU = u;
        h->TraceProjT = t;
        h->TraceProjTol = tol;
    }
    if (rv < 0) {
        if (!neighbours)
            return -1;
        const double sOld = pc->s + u0;
        const int up = u0 >= 0.5 * pc->ds - Eps ? 1 : -1;
        const bool closed = isClosed(rl);
        for (const int dir : {up, -up}) {
            int k = idx + dir;
            if (k < 0 || k >= n) {
                if (!closed)
                    continue;
                k = k < 0 ? n - 1 : 0;
            }
            const tRoadRefLinePiece* nb = roadRefLinePieceAt(rl, k);
            double un = sOld - nb->s;
            un = un < 0 ? 0 : (un > nb->ds ? nb->ds : un);
            /* its own results, taken on success (which writes both): the first projection's
             * stay in registers */
            double uk = 0, tk = 0;
            rv = roadSegProjectPoint(nb, road->LinkMaxIter, tol, h->LatBand, un, p, &uk, &tk);
            if (rv >= 0) {
                u = uk;
                t = tk;
                idx = k;
                pc = nb;
                break;
            }
        }
        if (rv < 0)
            return -1;
    }
    const double len = rl->Length;
    double s = pc->s + u;
    s = s < 0 ? 0 : (s > len ? len : s);
    /* A jump across the seam of a closed loop is not a step along it. */
    const double sOld = h->s;
    /* the jump's length first: it is short but for the rare seam crossing */
    if (std::fabs(sOld - s) > 10.000000001 && (h->State & ROAD_EH_GLOBAL) == 0 &&
        h->LastLinkId == link->ObjId &&
        ((sOld < 1.999999999 && s > len - 1.999999999) ||
         (s < 1.999999999 && sOld > len - 1.999999999)))
        return -1;
    h->Travel = s >= sOld ? 1 : 0;
    h->PieceIdx = idx;
    h->s = s;
    h->t = t;
    /* the piece PieceIdx names, for a caller that goes on with it */
    if (found != nullptr)
        *found = pc;
    double band[2];
    if (classifyLateral(h, s, hit, band) != 0)
        return -1;
    return band[0] <= t && t <= band[1] ? 0 : -1;
}

} // namespace

} // namespace roadlink

#endif

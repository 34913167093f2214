/*
 * Merging sampled data into a link's profiles: the heights, slopes and cambers of a file
 * segment's data replace the profile's working pieces over the segment's s range.
 *
 * The samples become a temporary spline over their own s; its used part is laid into the
 * working list at the segment's start. In relative mode the samples are shifted so that they
 * join the profile's value at the start; in absolute mode they keep their values. The pieces
 * before and after the merged range are rebuilt as Hermite cubics so the profile stays joined.
 */
#include "road/geometry/roadFileSeg.h"
#include "road/core/RoadSpline.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"

#include <cmath>

namespace {

constexpr double Eps = 1e-9;

tRoadNode1D& nodeAt(tRoadNodeList& l, int i) { return *static_cast<tRoadNode1D*>(roadNodeListGet(&l, i)); }

/* The last node at or before s (0 when s lies before every node). */
int holding(const tRoadNodeList& l, double s)
{
    int k = 0;
    for (int i = 0; i < l.Count; ++i) {
        if (l.Items[i]->s <= s + Eps)
            k = i;
        else
            break;
    }
    return k;
}

double evalAt(const tRoadNodeList& l, double s)
{
    double v = 0;
    roadNodeListEvalPoly(&l, s, &v, nullptr);
    return v;
}

/* The node's cubic as the Hermite curve to the next node's value and slope. */
void rebuildCubic(tRoadNodeList& l, int i)
{
    if (i < 0 || i + 1 >= l.Count)
        return;
    tRoadNode1D& a = nodeAt(l, i);
    const tRoadNode1D& b = nodeAt(l, i + 1);
    const double ds = b.Head.s - a.Head.s;
    if (ds <= Eps)
        return;
    double h[4], c[4];
    roadHermiteToPoly(a.a, b.a, a.b * ds, b.b * ds, h);
    roadPolyScale(3, ds, 1, h, c);
    a.a = c[0];
    a.b = c[1];
    a.c = c[2];
    a.d = c[3];
}

const tRoadDataChannel* channelOf(const tRoadDataFile* df, int kind)
{
    return kind == ROAD_ZP_ELEV ? df->Height : kind == ROAD_ZP_SLOPE ? df->Slope : df->Third;
}

} // namespace

int roadZProfileMergeSamples(tRoad* road, double s0, double L, int kind, const tRoadDataFile* df,
                             const tRoadMergeParam* mp, tRoadNodeList* work, int elevHasNodes)
{
    const tRoadDataChannel* ch = df != nullptr ? channelOf(df, kind) : nullptr;
    if (df == nullptr || df->n <= 0 || df->s == nullptr || ch == nullptr || ch->n <= 0)
        return 0;
    const bool rev = mp->Reversed != 0;
    const double vScale = kind == ROAD_ZP_SLOPE && rev ? -mp->ValueScale : mp->ValueScale;
    const double sLast = df->s[df->n - 1];

    tRoadNodeList tmp = {0, 0, NK_Node1D, -1, nullptr};
    for (int j = 0; j < ch->n; ++j) {
        const tRoadDataNode& d = ch->Nodes[rev ? ch->n - 1 - j : j];
        if (d.Idx < 0 || d.Idx >= df->n)
            continue;
        tRoadNode1D n{};
        n.Head.Id = -1;
        const double s = mp->sScale * (rev ? sLast - df->s[d.Idx] : df->s[d.Idx]);
        n.sOffset = s;
        n.Value = vScale * d.Value;
        n.Slope = ROAD_NODE_UNSET;
        n.Interp = NI_Cubic;
        n.RefObj = -1;
        roadNodeListInsert(road, &tmp, s, &n, -1);
    }
    if (tmp.Count < 2) {
        roadNodeListClear(road, &tmp);
        return 0;
    }
    auto endSlope = [&](int which) {
        if (!mp->EndSlope)
            return 0.0;
        const double v = ch->Slope[rev ? 1 - which : which];
        return std::fabs(v - ROAD_NODE_UNSET) <= Eps ? ROAD_NODE_UNSET : (rev ? -v : v);
    };
    tRoadNode1D& first = nodeAt(tmp, 0);
    tRoadNode1D& last = nodeAt(tmp, tmp.Count - 1);
    first.Slope = endSlope(0);
    last.Slope = endSlope(1);
    roadNodeListComplete(road, &tmp, NI_Cubic, mp->Smoothing, first.Head.s, first.Value, first.Slope,
                         0, last.Head.s, last.Value, last.Slope, 0);

    /* The used part [w, C] of the samples. */
    const double firstS = tmp.Items[0]->s;
    double w = firstS < 0 ? firstS : 0;
    double C = tmp.Items[tmp.Count - 1]->s;
    if (!rev && mp->Range[1] >= 0 && mp->Range[1] < C)
        C = mp->Range[1];
    if (mp->Range[0] >= 0 && mp->Range[0] <= firstS)
        w = mp->Range[0];
    double vw = 0, vC = 0;
    if (tmp.Count < 3 || roadNodeListEvalPoly(&tmp, w, &vw, nullptr) < 0 ||
        roadNodeListEvalPoly(&tmp, C, &vC, nullptr) < 0) {
        roadNodeListClear(road, &tmp);
        return 0;
    }

    /* Where the samples lie on the link. */
    const double p = s0 + mp->sOffset, q = p + C - w;
    if (p < 0 && q < 0) {
        roadNodeListClear(road, &tmp);
        return 0;
    }
    const double J = p < 0 ? 0 : std::min(L, p);
    const double I = q < 0 ? 0 : std::min(L, q);
    if (std::fabs(J - I) <= Eps) {
        roadNodeListClear(road, &tmp);
        return 0;
    }
    double vJ = 0, vI = 0;
    if (work->Count > 0) {
        vJ = evalAt(*work, J);
        vI = std::fabs(I - L) <= Eps ? nodeAt(*work, work->Count - 1).Value : evalAt(*work, I);
        const int a = holding(*work, J) + (J >= Eps ? 1 : 0);
        const int b = holding(*work, I);
        if (a <= b)
            roadNodeListDelRange(road, work, a, b);
    }
    double delta = 0;
    if (mp->Mode == 0) {
        tRoadNode1D n{};
        n.Head.Id = -1;
        n.Interp = NI_Cubic;
        n.RefObj = -1;
        n.Slope = ROAD_NODE_UNSET;
        n.Value = n.a = vJ;
        roadNodeListInsert(road, work, J, &n, -1);
        n.Value = n.a = vJ + vC - vw;
        roadNodeListInsert(road, work, I, &n, -1);
        delta = vJ - vw;
    }

    /* The samples from the one holding w to the one holding C. */
    int from = holding(tmp, w);
    if (tmp.Items[from]->s < w - Eps)
        ++from;
    int to = holding(tmp, C);
    if (tmp.Items[to]->s < C - Eps && to + 1 < tmp.Count)
        ++to;
    double firstIns = -1, lastIns = -1, lastA = 0;
    for (int i = from; i <= to; ++i) {
        tRoadNode1D n = nodeAt(tmp, i);
        n.Head.Id = -1;
        n.a += delta;
        n.Value = n.a;
        const double s = J + n.Head.s - w;
        if (s > L + Eps)
            break;
        roadNodeListInsert(road, work, s, &n, -1);
        if (firstIns < 0)
            firstIns = s;
        lastIns = s;
        lastA = n.a;
    }
    roadNodeListClear(road, &tmp);
    if (lastIns < 0)
        return 0;

    if (kind == ROAD_ZP_ELEV && !elevHasNodes) {
        for (int i = holding(*work, lastIns) + 1; i < work->Count; ++i) {
            nodeAt(*work, i).a += lastA - vI;
            nodeAt(*work, i).Value = nodeAt(*work, i).a;
        }
    }
    const int fi = holding(*work, firstIns);
    if (J >= Eps && fi > 0)
        rebuildCubic(*work, fi - 1);
    if (I < L - Eps)
        rebuildCubic(*work, holding(*work, lastIns));
    return 0;
}

void roadZProfileMergeFileSegs(tRoad* road, tRoadZProfile* profile, tRoadLink* link)
{
    const int kind = profile->Kind;
    const double L = link->RefLine.Length;
    for (tRoadSegment* seg = link->RefLine.FirstSeg; seg != nullptr; seg = seg->Next) {
        const tRoadSegFile* f = seg->File;
        if (seg->Kind != ST_File || f == nullptr || f->Data == nullptr)
            continue;
        const int use = kind == ROAD_ZP_ELEV ? f->UseElev : kind == ROAD_ZP_SLOPE ? f->UseSlope
                                                                                 : f->UseCamber;
        const auto* df = static_cast<const tRoadDataFile*>(f->Data);
        const double dataLen = df->n > 0 && df->s != nullptr ? df->s[df->n - 1] : 0;
        if (use == 0 || dataLen <= Eps)
            continue;
        tRoadMergeParam mp{};
        mp.Smoothing = kind == ROAD_ZP_ELEV ? seg->P[2] : kind == ROAD_ZP_SLOPE ? seg->P[3] : 0;
        mp.ValueScale = kind == ROAD_ZP_ELEV ? seg->P[5] : 1;
        mp.Mode = static_cast<int>(kind == ROAD_ZP_ELEV ? seg->P[4] : kind == ROAD_ZP_SLOPE ? seg->P[6] : seg->P[7]);
        mp.sScale = f->xyScale * seg->Length / dataLen;
        mp.Range[0] = mp.Range[1] = -1;
        mp.Reversed = f->Reversed;
        mp.EndSlope = 1;
        profile->ZeroPiece = 0;
        roadZProfileMergeSamples(road, seg->s0, L, kind, df, &mp, &profile->Pieces,
                                 profile->Nodes.Count > 0);
    }
    if (kind == ROAD_ZP_ELEV)
        roadZProfileMergeMeshBumps(road, profile, link);
}

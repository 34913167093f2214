/*
 * RoadFinish.cpp: the builder finish. It runs the builder update over all phases, sums the link
 * lengths, puts boxes around the pieces of every link (following the outer margin edges), and
 * builds a quadtree of those boxes whose leaves list the boxes that may hold a point. Only a
 * finished road is evaluated; any change clears the finished flag until the next finish.
 *
 * State: tRoad.Finished 0 -> 1 here; state flag 0x4 while a finish runs (cleared whatever the
 * outcome), 0x8 from the first finish on. See roadFinish.h for threads.
 */
#include "road/geometry/roadFinish.h"

#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadProject.h"
#include "road/roadLib.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>
#include <limits>

namespace {

constexpr double kEmptyMin = 1e9, kEmptyMax = -1e9;

void boxEmpty(double b[6])
{
    b[0] = b[1] = b[2] = kEmptyMin;
    b[3] = b[4] = b[5] = kEmptyMax;
}

void boxAddPoint(double b[6], double x, double y, double z)
{
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::min(b[2], z);
    b[3] = std::max(b[3], x);
    b[4] = std::max(b[4], y);
    b[5] = std::max(b[5], z);
}

void boxAddBox(double b[6], const double o[6])
{
    for (int i = 0; i < 3; i++) {
        b[i] = std::min(b[i], o[i]);
        b[i + 3] = std::max(b[i + 3], o[i + 3]);
    }
}

int progress(tRoad* road, double percent)
{
    if (!road->ProgressReports)
        return 0;
    return roadProgress(road, 0, "Creating bounding boxes ...", percent, 77.7) == 1 ? 1 : 0;
}

/* The box-dirty bit of a registry entry: set when the scheduler recomputed the object, cleared
 * when its boxes are made. */
constexpr unsigned kBoxDirty = 0x2;

/* Whether the object's boxes are made again: it has none yet or it changed since they were. */
bool boxesDue(tRoad* road, int objId, bool haveBoxes)
{
    tRoadObj* e = roadObjEntry(road, objId);
    const bool due = !haveBoxes || e == nullptr || (e->Flags & kBoxDirty) != 0;
    roadObjEntryClearFlags(e, kBoxDirty);
    return due;
}

/* The lookup box of a stored link box. */
tRoadBox lookupBox(tRoadLink* link, const tRoadLinkBox& lb)
{
    return {{lb.Min[0], lb.Min[1], lb.Min[2]}, {lb.Max[0], lb.Max[1], lb.Max[2]}, 2, 0, lb.s0, lb.s1,
            link, nullptr, nullptr, nullptr};
}

/* The lookup boxes of a finish, written over those of the last one in place: where every box
 * comes out as it was (the finish after the routes of a read, a change that moved no surface),
 * the tree of the last finish, whose leaves point into the same vector, serves unchanged. */
class tBoxSink {
public:
    explicit tBoxSink(tRoadMapVector<tRoadBox>& boxes) : boxes_(boxes) {}
    void put(const tRoadBox& b)
    {
        if (n_ < boxes_.size()) {
            if (!same(boxes_[n_], b)) {
                boxes_[n_] = b;
                changed_ = true;
            }
        } else {
            boxes_.push_back(b);   /* may move the vector: a grown list is a changed one */
            changed_ = true;
        }
        ++n_;
    }
    /* Whether any box differs from the last finish's; drops the boxes beyond the new count. */
    bool close()
    {
        if (n_ != boxes_.size()) {
            boxes_.resize(n_);
            changed_ = true;
        }
        return changed_;
    }

private:
    static bool same(const tRoadBox& a, const tRoadBox& b)
    {
        return std::equal(a.Min, a.Min + 3, b.Min) && std::equal(a.Max, a.Max + 3, b.Max) &&
               a.Kind == b.Kind && a.s0 == b.s0 && a.s1 == b.s1 && a.Link == b.Link &&
               a.RefLine == b.RefLine && a.PatchNo == b.PatchNo && a.Patch == b.Patch &&
               a.Junction == b.Junction;
    }
    tRoadMapVector<tRoadBox>& boxes_;
    size_t n_ = 0;
    bool changed_ = false;
};

/* Boxes along one link: s in steps of 2 over both outer margin edges; a piece closes after 50,
 * or after 10 when its height extent passes 2, and the next starts 0.001 before its end. An
 * unchanged link hands its stored boxes on. boxes: room for the pieces, kept from link to link. */
void linkBoxes(tRoad* road, tRoadLink* link, tBoxSink& out, std::vector<tRoadLinkBox>& boxes)
{
    /* A recomputed reference line moves the link: its bit stays for the line's own boxes. */
    const bool lineMoved = roadObjEntryTestFlags(roadObjEntry(road, link->RefLine.ObjId), kBoxDirty) != 0;
    if (!boxesDue(road, link->ObjId, link->Boxes != nullptr && !lineMoved)) {
        for (int i = 0; i < link->nBoxes; i++)
            out.put(lookupBox(link, link->Boxes[i]));
        return;
    }
    const tRoadRefLine& rl = link->RefLine;
    const double end = rl.Length;
    double all[6];
    boxEmpty(all);
    boxAddPoint(all, rl.StartPos[0], rl.StartPos[1], rl.StartPos[2]);
    boxAddPoint(all, rl.EndPos[0], rl.EndPos[1], rl.EndPos[2]);

    boxes.clear();
    /* Both margin edges every 2 m, the line and the profiles found once; the box needs the
     * points alone (no slopes, normal, tangent or height derivatives). */
    constexpr tRoadLinkBoxRule rule{2, 50, 10, 2};
    tRoadLinkWalk walk{};   /* the pieces and the border record of the last step */
    for (double start = 0;;) {
        double piece[6];
        boxEmpty(piece);
        const double s = roadLinkMarginBox(link, start, end, rule, piece, &walk);
        const tRoadLinkBox lb{{piece[0], piece[1], piece[2] - 1},
                              {piece[3], piece[4], piece[5] + 1}, start, s};
        const tRoadBox b = lookupBox(link, lb);
        const double bb[6] = {b.Min[0], b.Min[1], b.Min[2], b.Max[0], b.Max[1], b.Max[2]};
        boxAddBox(all, bb);
        out.put(b);
        boxes.push_back(lb);
        if (s >= end)
            break;
        start = s - 0.001;
    }
    if (all[5] - all[2] < 0.25) {
        const double grow = 0.5 * (0.25 - (all[5] - all[2]));
        all[2] -= grow;
        all[5] += grow;
    }
    std::copy(all, all + 6, link->BBox);
    roadStorePut(roadStoreOf(road), link->Boxes, size_t(link->nBoxes) * sizeof(tRoadLinkBox));
    link->Boxes = nullptr;
    link->nBoxes = 0;
    if (!boxes.empty()) {
        link->Boxes = static_cast<tRoadLinkBox*>(roadStoreGet(roadStoreOf(road), boxes.size() * sizeof(tRoadLinkBox)));
        if (link->Boxes != nullptr) {
            std::copy(boxes.begin(), boxes.end(), link->Boxes);
            link->nBoxes = int(boxes.size());
        }
    }
}

/* The boxes of a node under construction: a run of the builder's one list. */
struct tBoxRun {
    const tRoadBox* const* Box;
    size_t n;
};

/* The split of each axis (x, y) of a rectangle {min x, min y, max x, max y}: from four 64-bin
 * histograms of the boxes' minima and maxima, filled in one pass, the position that leaves the
 * most boxes wholly on its poorer side; the rectangle's max where no split pays. */
void chooseSplits(tBoxRun boxes, const double rect[4], double split[2])
{
    const int n = int(boxes.n);
    double lo[2], extent[2];
    for (int a = 0; a < 2; a++) {
        lo[a] = rect[a];
        extent[a] = rect[a + 2] - rect[a];
        split[a] = rect[a + 2];
    }
    if (!(extent[0] >= 2) && !(extent[1] >= 2))   /* an axis narrower than 2 is never split */
        return;
    int minH[2][64] = {}, maxH[2][64] = {};
    /* Both axes in the lanes of one register, with the operations of one value at a time:
     * truncated, within 0..63 (_mm_max_pd(q, 0) is std::max(0.0, q), so NaN goes to bin 0). */
    const __m128d low = _mm_loadu_pd(lo), ext = _mm_loadu_pd(extent), zero = _mm_setzero_pd(),
                  top = _mm_set1_pd(63.0), scale = _mm_set1_pd(64.0);
    auto bins = [&](const double* v) {
        const __m128d q = (_mm_loadu_pd(v) - low) * scale / ext;
        const __m128i b = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(q, zero), top));
        return std::array<int, 2>{_mm_cvtsi128_si32(b), _mm_cvtsi128_si32(_mm_srli_si128(b, 4))};
    };
    for (size_t i = 0; i < boxes.n; i++) {
        const tRoadBox* b = boxes.Box[i];
        const std::array<int, 2> mins = bins(b->Min), maxs = bins(b->Max);
        for (int a = 0; a < 2; a++) {
            minH[a][mins[a]]++;
            maxH[a][maxs[a]]++;
        }
    }
    for (int a = 0; a < 2; a++) {
        const double ext = extent[a];
        if (!(ext >= 2))
            continue;
        /* Candidate k separates L, the boxes whose max bin is below k, from R, those whose min
         * bin is k or above (all n but those below). Its score (the smaller) and then L + R rank
         * it: both in one key. Among the best keys the position nearest the half width wins,
         * the earlier on equal distance. */
        const int* mins = minH[a];
        const int* maxs = maxH[a];
        /* One pass: a greater key restarts the candidates, an equal one competes by distance.
         * R only falls with k, so once it is below the best score no later key reaches it. */
        uint64_t best = 0;
        int L = 0, below = 0, bestK = 0;
        double bestDist = 0;
        for (int k = 1; k < 64; k++) {
            L += maxs[k - 1];
            below += mins[k - 1];
            const int R = n - below;
            if (R < int(best >> 32))
                break;
            const uint64_t key = uint64_t(std::min(L, R)) << 32 | uint32_t(L + R);
            if (key < best)
                continue;
            const double dist = std::fabs(k * ext / 64 - ext / 2);
            if (key > best || dist < bestDist) {
                best = key;
                bestK = k;
                bestDist = dist;
            }
        }
        if (int(best >> 32) <= n / 4)   /* no split pays, whichever position is best */
            continue;
        split[a] = lo[a] + bestK * ext / 64;
    }
}

/* What the tree's nodes are built from: the tree (its boxes and blocks) and one list, in which a
 * node's children's lists go behind its own, each in the node's order, and are dropped once its
 * subtree stands (List up to Top); the sides of the split each box of a node lies on. Both vectors
 * only grow, so that no slot is cleared more than once. */
struct tTreeBuild {
    tRoadQuadTree& Tree;
    tRoadMapVector<const tRoadBox*> List;
    size_t Top = 0;
    tRoadMapVector<uint8_t> Sides;
};

/* The children of a box by where it lies on each axis (bit 0 below split x, 1 below split y, 2
 * above split x, 3 above split y): child c = 2 (above y) + (above x) where both its sides hold. */
constexpr std::array<uint8_t, 16> kChildrenOfSides = [] {
    std::array<uint8_t, 16> t{};
    for (unsigned s = 0; s < 16; s++)
        for (unsigned c = 0; c < 4; c++)
            if ((s >> (2 * (c & 1)) & 1) && (s >> (1 + 2 * (c >> 1)) & 1))
                t[s] |= uint8_t(1u << c);
    return t;
}();

/* Where each box lies on each axis (its sides, for kChildrenOfSides) and the children's counts:
 * a box goes where it overlaps the lower or upper part of each axis strictly; none goes right of
 * a split at the rectangle's max x, nor above one at its max y (no max is above +inf). Inside:
 * every box overlaps the rectangle strictly (a node's boxes below the root are those that
 * overlap its rectangle so), and only the split is compared. */
template <bool Inside>
void boxSides(const tRoadBox* const* box, size_t n, const double rect[4], double sx, double sy,
              uint8_t* sides, size_t count[4])
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double rightOf = sx != rect[2] ? sx : inf, aboveOf = sy != rect[3] ? sy : inf;
    size_t perSides[16] = {};
    /* Both axes in the lanes of one register: the comparisons' masks are the sides' bits. */
    const __m128d split = _mm_set_pd(sy, sx), beyond = _mm_set_pd(aboveOf, rightOf);
    const __m128d rectLo = _mm_loadu_pd(rect), rectHi = _mm_loadu_pd(rect + 2);
    for (size_t i = 0; i < n; i++) {
        const tRoadBox* b = box[i];
        const __m128d lo = _mm_loadu_pd(b->Min), hi = _mm_loadu_pd(b->Max);
        unsigned below = unsigned(_mm_movemask_pd(_mm_cmplt_pd(lo, split)));
        unsigned above = unsigned(_mm_movemask_pd(_mm_cmpgt_pd(hi, beyond)));
        if constexpr (!Inside) {
            below &= unsigned(_mm_movemask_pd(_mm_cmpgt_pd(hi, rectLo)));
            above &= unsigned(_mm_movemask_pd(_mm_cmplt_pd(lo, rectHi)));
        }
        const unsigned s = below | above << 2;
        sides[i] = uint8_t(s);
        perSides[s]++;
    }
    for (unsigned s = 0; s < 16; s++)
        for (unsigned c = 0; c < 4; c++)
            count[c] += (kChildrenOfSides[s] >> c & 1) * perSides[s];
}

/* The node over rect of the boxes List[begin, end); inside as for boxSides. */
const tRoadQuadNode* buildNode(tTreeBuild& tb, const double rect[4], size_t begin, size_t end,
                               bool inside)
{
    tRoadQuadNode* node = tb.Tree.Nodes.take(1);
    *node = {};
    tRoadMapVector<const tRoadBox*>& list = tb.List;
    const size_t n = end - begin;
    double split[2] = {rect[2], rect[3]};
    if (n >= 11)
        chooseSplits({list.data() + begin, n}, rect, split);
    const double sx = split[0], sy = split[1];
    if (sx == rect[2] && sy == rect[3]) {
        node->Kind = 2;
        const tRoadBox** boxes = tb.Tree.Lists.take(n + 1);
        std::copy(list.begin() + ptrdiff_t(begin), list.begin() + ptrdiff_t(end), boxes);
        boxes[n] = nullptr;
        node->Boxes = {boxes, n + 1};
        return node;
    }
    node->Kind = 1;
    node->Split[0] = sx;
    node->Split[1] = sy;
    /* The children's counts first, so that their lists take their room at once. */
    tRoadMapVector<uint8_t>& sides = tb.Sides;
    if (sides.size() < n)
        sides.resize(n);
    size_t count[4] = {};
    (inside ? boxSides<true> : boxSides<false>)(list.data() + begin, n, rect, sx, sy, sides.data(),
                                                count);
    size_t at[4], from[4];
    from[0] = at[0] = tb.Top;
    for (int c = 1; c < 4; c++)
        from[c] = at[c] = at[c - 1] + count[c - 1];
    tb.Top = at[3] + count[3];
    if (list.size() < tb.Top)
        list.resize(tb.Top);
    for (size_t i = 0; i < n; i++) {
        const tRoadBox* b = list[begin + i];
        for (unsigned m = kChildrenOfSides[sides[i]]; m != 0; m &= m - 1)
            list[at[std::countr_zero(m)]++] = b;
    }
    for (int c = 0; c < 4; c++) {
        if (count[c] == 0)
            continue;
        const bool right = (c & 1) != 0, above = (c & 2) != 0;
        const double q[4] = {right ? sx : rect[0], above ? sy : rect[1], right ? rect[2] : sx,
                             above ? rect[3] : sy};
        node->Child[c] = buildNode(tb, q, from[c], at[c], true);
    }
    tb.Top = from[0];
    return node;
}

/* Boxes along a link's reference line: s in steps of 3, a piece closes after 300 and the next
 * starts 0.1 before its end; kept while the line is unchanged. They serve the line's own
 * queries and stay out of the road's box. boxes: room for the pieces, kept from line to line. */
void refLineBoxes(tRoad* road, tRoadRefLine& rl, std::vector<tRoadBox>& boxes)
{
    if (!boxesDue(road, rl.ObjId, rl.Boxes != nullptr))
        return;
    const double end = rl.Length;
    double all[6];
    boxEmpty(all);
    boxAddPoint(all, rl.StartPos[0], rl.StartPos[1], rl.StartPos[2]);
    boxAddPoint(all, rl.EndPos[0], rl.EndPos[1], rl.EndPos[2]);

    boxes.clear();
    tRoadRefLineWalk walk{};
    for (double start = 0;;) {
        double piece[6];
        boxEmpty(piece);
        const double s = roadRefLineBox(road, &rl, start, end, 3, 300, piece, &walk);
        if (piece[0] <= piece[3]) {   /* a piece where no point evaluated gets no box */
            tRoadBox b{};
            for (int i = 0; i < 2; i++) {
                const double grow = piece[i + 3] - piece[i] < 0.4 ? 0.2 : 0.0;
                b.Min[i] = piece[i] - grow;
                b.Max[i] = piece[i + 3] + grow;
            }
            b.Min[2] = piece[2] - 1;
            b.Max[2] = piece[5] + 1;
            b.Kind = 3;
            b.s0 = start;
            b.s1 = s;
            b.RefLine = &rl;
            const double bb[6] = {b.Min[0], b.Min[1], b.Min[2], b.Max[0], b.Max[1], b.Max[2]};
            boxAddBox(all, bb);
            boxes.push_back(b);
        }
        if (s >= end)
            break;
        start = s - 0.1;
    }
    if (all[5] - all[2] < 0.25) {
        const double grow = 0.5 * (0.25 - (all[5] - all[2]));
        all[2] -= grow;
        all[5] += grow;
    }
    std::copy(all, all + 6, rl.BBox);
    roadStorePut(roadStoreOf(road), rl.Boxes, size_t(rl.nBoxes) * sizeof(tRoadBox));
    rl.Boxes = nullptr;
    rl.nBoxes = 0;
    if (!boxes.empty()) {
        rl.Boxes = static_cast<tRoadBox*>(roadStoreGet(roadStoreOf(road), boxes.size() * sizeof(tRoadBox)));
        if (rl.Boxes != nullptr) {
            std::copy(boxes.begin(), boxes.end(), rl.Boxes);
            rl.nBoxes = int(boxes.size());
        }
    }
}

/* The box of a patch's 16 control points, z grown by 1. */
void patchBox(const tRoadPatch& p, double b[6])
{
    boxEmpty(b);
    for (const auto* net : {&p.U0, &p.U1, &p.V0, &p.V1, &p.Inner})
        for (int k = 0; k < 4; k++)
            boxAddPoint(b, (*net)[0][k], (*net)[1][k], (*net)[2][k]);
    b[2] -= 1;
    b[5] += 1;
}

/* A junction's overall box (its centre +-1, widened by its patches) and its kind-1 boxes: arm
 * patches in arm order, the central patch once in place of a main arm without patch. The
 * straight kinds 10 and 20 have no patch boxes. The count of boxes added to `out`. */
int junctionBoxes(tRoadJunction& j, tBoxSink& out)
{
    boxEmpty(j.BBox);
    boxAddPoint(j.BBox, j.x - 1, j.y - 1, j.z - 1);
    boxAddPoint(j.BBox, j.x + 1, j.y + 1, j.z + 1);
    if (j.Kind == JK_Straight || j.Kind == JK_Fork || j.FirstArm == nullptr)
        return 0;
    int n = 0;
    bool centralDone = false;
    auto add = [&](const tRoadPatch& p) {
        tRoadBox b{};
        double bb[6];
        patchBox(p, bb);
        std::copy(bb, bb + 3, b.Min);
        std::copy(bb + 3, bb + 6, b.Max);
        b.Kind = 1;
        b.PatchNo = p.Id;
        b.Patch = &p;
        b.Junction = &j;
        boxAddBox(j.BBox, bb);
        out.put(b);
        n++;
    };
    const tRoadJunctionArm* arm = j.FirstArm;
    for (int k = 0; k < j.nArms && arm != nullptr; k++, arm = arm->Next) {
        if (arm->Patch != nullptr && arm->Patch->State >= 0) {
            add(*arm->Patch);
        } else if ((arm == j.MainArm[0] || arm == j.MainArm[1]) && !centralDone &&
                   j.CentralPatch.State >= 0) {
            add(j.CentralPatch);
            centralDone = true;
        }
    }
    /* Scene objects on the junction's reference lines widen the box once they exist. */
    return n;
}

/* About the number of lookup boxes a finish makes: a link's stored count, or one for every
 * 52 m of a flat link (pieces close after 50 in steps of 2), and a patch a junction arm. */
size_t boxCountEstimate(const tRoad* road)
{
    size_t n = 0;
    for (int i = 0; i < road->Links.nSlots; i++)
        if (const tRoadLink* link = road->Links.Slots[i])
            n += std::max(size_t(link->nBoxes), size_t(link->RefLine.Length / 52) + 1);
    for (int i = 0; i < road->Junctions.nSlots; i++)
        if (const tRoadJunction* j = road->Junctions.Slots[i])
            n += size_t(std::max(j->nArms, 0)) + 1;
    return n;
}

/* 0, or 1 when the progress hook cancelled. */
int buildBoxes(tRoad* road, tBoxSink& out)
{
    if (progress(road, 0))
        return 1;
    road->nLookupBoxes = 0;
    boxEmpty(road->BBox);

    const int nJuncs = road->Junctions.n;
    const int everyJ = std::max(1, nJuncs / 10);
    int doneJ = 0;
    for (int i = 0; i < road->Junctions.nSlots; i++) {
        tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr)
            continue;
        road->nLookupBoxes += junctionBoxes(*j, out);
        boxAddBox(road->BBox, j->BBox);
        if (++doneJ % everyJ == 0 && progress(road, doneJ * 20.0 / nJuncs))
            return 1;
    }

    const int nLinks = road->Links.n;
    const int every = std::max(1, nLinks / 10);
    int done = 0;
    std::vector<tRoadLinkBox> pieces;
    for (int i = 0; i < road->Links.nSlots; i++) {
        tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        linkBoxes(road, link, out, pieces);
        boxAddBox(road->BBox, link->BBox);
        road->nLookupBoxes += link->nBoxes;
        if (++done % every == 0 && progress(road, 20 + done * 80.0 / nLinks))
            return 1;
    }
    if (progress(road, 100))
        return 1;

    std::vector<tRoadBox> linePieces;
    for (int i = 0; i < road->Links.nSlots; i++)
        if (tRoadLink* link = road->Links.Slots[i])
            refLineBoxes(road, link->RefLine, linePieces);
    /* Road markings (kind 4 along their tracks) and background images (the box of the rotated
     * image) are boxed here once their records exist; neither takes part in the lookup tree. */
    return 0;
}

/* Bump intervals and markers of every link, rebuilt from its reference line; in edit mode a
 * link whose update is still due keeps its lists. Junction lists join with junction bumps. */
void buildLinkLists(tRoad* road)
{
    const bool edit = (road->StateFlags & ROAD_SF_EDIT) != 0;
    for (int i = 0; i < road->Links.nSlots; i++) {
        tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        const tRoadObj* e = roadObjEntry(road, link->ObjId);
        if (edit && e != nullptr && (e->Flags & 0xF00400u) != 0)
            continue;
        roadLinkFreeBumpIntervals(link);
        int n = 0;
        link->BumpIntervals.Entries =
            roadRefLineBuildBumpIntervals(road, link->RefLine.ObjId, 0xFFFF, &n);
        link->BumpIntervals.n = n;
        roadLinkUpdateMarkerRegions(road, link, 1);
    }
    for (int i = 0; i < road->Junctions.nSlots; i++) {
        if (tRoadJunction* j = road->Junctions.Slots[i])
            roadJunctionUpdateBumpIntervals(road, j, 1);
    }
}

int finishClose(tRoad* road, int rv)
{
    roadObjTrimHighest(road);
    road->StateFlags &= ~unsigned(ROAD_SF_FINISHING);
    road->FinishBits |= 2;
    return rv;
}

} // namespace

const tRoadQuadNode* roadQuadTreeFind(const tRoad* road, const double p[2])
{
    if (road == nullptr || road->QuadTree == nullptr || road->QuadTree->Root == nullptr)
        return nullptr;
    const double* b = road->BBox;
    if (!(p[0] >= b[0] && p[0] <= b[3] && p[1] >= b[1] && p[1] <= b[4]))
        return nullptr;
    const tRoadQuadNode* n = road->QuadTree->Root;
    while (n != nullptr && n->Kind == 1)
        n = n->Child[2 * (p[1] > n->Split[1]) + (p[0] > n->Split[0])];
    return n;
}

void roadQuadTreeFree(tRoad* road)
{
    if (road == nullptr)
        return;
    delete road->QuadTree;
    road->QuadTree = nullptr;
}

int roadMarkAllForUpdate(tRoad* road)
{
    roadUpdMarkAllPending(road);
    if (road != nullptr)
        road->Finished = 0;
    return 0;
}

int RoadBuilderUpdateAll(tRoad* road)
{
    if (road == nullptr)
        return -110;
    return RoadBuilderUpdate(road, MAX_PHASES);
}

int RoadBuilderFinish(tRoad* road)
{
    if (road == nullptr)
        return -110;
    if (road->Links.n == 0 && road->Junctions.n == 0 && road->BgImages.n == 0) {
        road->Finished = 1;
        road->FinishSerial = roadNextFinishSerial();
        if ((road->StateFlags & ROAD_SF_EDIT) == 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Road builder finish - no links, no junctions and no background images "
                       "defined");
        return finishClose(road, -9);
    }
    if ((road->StateFlags & ROAD_SF_FINISHING) != 0) {
        roadMsgAdd(road, 0, ROAD_MSG_TRACE, "\nBuilder Finish is already done\n");
        return 2;
    }
    if (road->Finished)
        return 2;

    road->StateFlags |= ROAD_SF_FINISHING | ROAD_SF_FINISHED_ONCE;
    roadMsgAdd(road, 0, ROAD_MSG_TRACE, "\n-------- ROADBUILDER ------- FINISH --------------");
    const double t0 = roadClock();
    road->Finished = 0;
    const double t1 = roadClock();
    int rv = RoadBuilderUpdate(road, MAX_PHASES);
    if (rv != 0)
        return finishClose(road, rv);

    const double t2 = roadClock();
    roadJunctionCountPatches(road, &road->nPatches, &road->nPatchesFailed);
    road->TotalLength = 0;
    for (int i = 0; i < road->Links.nSlots; i++)
        if (road->Links.Slots[i] != nullptr)
            road->TotalLength += road->Links.Slots[i]->RefLine.Length;
    buildLinkLists(road);

    /* The new boxes go over the old tree's, so the two never live at once (the finish's peak);
     * its nodes stay only where no box and not the rectangle changed. */
    std::unique_ptr<tRoadQuadTree> tree(road->QuadTree);
    road->QuadTree = nullptr;
    if (!tree)
        tree = std::make_unique<tRoadQuadTree>();
    if (tree->Boxes.empty())   /* a first list: sized once, not grown by copies */
        tree->Boxes.reserve(boxCountEstimate(road));
    tBoxSink sink(tree->Boxes);
    if (buildBoxes(road, sink) != 0) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Road builder finish - failed to create bounding boxes");
        return finishClose(road, 1);
    }
    const double t3 = roadClock();
    const double rect[4] = {road->BBox[0], road->BBox[1], road->BBox[3], road->BBox[4]};
    if (sink.close() || !tree->Root || !std::equal(rect, rect + 4, tree->Rect)) {
        tree->Root = nullptr;
        tree->Nodes.clear();
        tree->Lists.clear();
        tTreeBuild tb{*tree, {}, 0, {}};
        /* Room for the lists of a path down the tree: on the generated roads they reach 2.3
         * times the boxes (a split's children hold about 1.4 times its boxes). */
        tb.List.reserve(tree->Boxes.size() * 5 / 2);
        for (const tRoadBox& b : tree->Boxes)
            tb.List.push_back(&b);
        tb.Top = tb.List.size();
        std::copy(rect, rect + 4, tree->Rect);
        tree->Root = buildNode(tb, rect, 0, tb.List.size(), false);
    }
    road->QuadTree = tree.release();
    const double t4 = roadClock();

    roadUpdateRoutes(road);
    /* Flat profiles are known once here, so that every evaluation can skip them. */
    for (int i = 0; i < road->Links.nSlots; i++)
        if (tRoadLink* link = road->Links.Slots[i]; link != nullptr)
            for (tRoadZProfile* zp : link->ZProfile)
                roadZProfileMarkZero(zp);
    road->Finished = 1;
    road->FinishSerial = roadNextFinishSerial();
    roadMsgAdd(road, 0, ROAD_MSG_TRACE,
               "Total BuilderFinish Time %fms BuilderUpdate Time %fms BB Time %fms LS Time %fms",
               (t4 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3, (t4 - t3) * 1e3);

    double* h = road->HeaderBBox;
    const double* b = road->BBox;
    for (int i = 0; i < 3; i++) {
        h[i] = std::min(h[i], b[i] - 10);
        h[i + 3] = std::max(h[i + 3], b[i + 3] + 10);
    }
    road->BBox[2] = std::clamp(road->BBox[2], -9990.0, 9990.0);
    road->BBox[5] = std::clamp(road->BBox[5], -9990.0, 9990.0);
    return finishClose(road, 0);
}

void RoadGetBBox(const tRoad* road, double min[3], double max[3])
{
    if (road == nullptr || (road->Links.n == 0 && road->Junctions.n == 0)) {
        min[0] = min[1] = -100;
        min[2] = -1;
        max[0] = max[1] = 100;
        max[2] = 1;
        return;
    }
    const double* b = road->Terrain != nullptr ? road->HeaderBBox : road->BBox;
    std::copy(b, b + 3, min);
    std::copy(b + 3, b + 6, max);
}

int RoadGetLookupBoxCount(const tRoad* road)
{
    return road != nullptr ? road->nLookupBoxes : 0;
}

/* ---------------- Height at a point of the plane ---------------- */

namespace {

double boxDist2(const double b[6], double x, double y)
{
    const double dx = x < b[0] ? b[0] - x : (x > b[3] ? x - b[3] : 0.0);
    const double dy = y < b[1] ? b[1] - y : (y > b[4] ? y - b[4] : 0.0);
    return dx * dx + dy * dy;
}

/* The link's box from the last finish; before its first finish the box of its end points. */
void linkPlaneBox(const tRoadLink& link, double b[6])
{
    if (link.nBoxes > 0) {
        std::copy(link.BBox, link.BBox + 6, b);
        return;
    }
    boxEmpty(b);
    boxAddPoint(b, link.RefLine.StartPos[0], link.RefLine.StartPos[1], link.RefLine.StartPos[2]);
    boxAddPoint(b, link.RefLine.EndPos[0], link.RefLine.EndPos[1], link.RefLine.EndPos[2]);
}

} // namespace

double RoadGetZAtXY(tRoad* road, const double xy[2])
{
    if (road == nullptr || xy == nullptr || (road->Links.n == 0 && road->Junctions.n == 0))
        return 0;
    const double x = xy[0], y = xy[1];
    auto atPoint = [&](double px, double py) {
        return std::fabs(px - x) <= 1e-9 && std::fabs(py - y) <= 1e-9;
    };
    for (int i = 0; i < road->Links.nSlots; i++) {
        const tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        const tRoadRefLine& rl = link->RefLine;
        if (atPoint(rl.StartPos[0], rl.StartPos[1]))
            return rl.StartPos[2];
        if (atPoint(rl.EndPos[0], rl.EndPos[1]))
            return rl.EndPos[2];
    }
    for (int i = 0; i < road->Junctions.nSlots; i++) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j != nullptr && atPoint(j->x, j->y))
            return j->z;
    }
    if (road->Terrain != nullptr) {
        double z = 0, normal[3];
        if (roadGetTerrainZ(road, x, y, &z, normal) == 0)
            return z;
    }

    /* The first link whose box holds the point, else the one whose box lies nearest. */
    const tRoadLink* best = nullptr;
    double bestD2 = 1e9;
    for (int i = 0; i < road->Links.nSlots && bestD2 > 0; i++) {
        const tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        double b[6] = {};
        linkPlaneBox(*link, b);
        const double d2 = boxDist2(b, x, y);
        if (d2 < bestD2) {
            best = link;
            bestD2 = d2;
        }
    }
    if (best != nullptr) {
        const tRoadRefLine& rl = best->RefLine;
        double s = 0, t = 0, z = 0;
        if (roadRefLineCalcST(&rl, xy, &s, &t, -1, 15, 1e-6, nullptr, nullptr, nullptr,
                              nullptr) == 0 &&
            roadZProfileEval(best->ZProfile[ROAD_ZP_ELEV], s, &z, nullptr) == 0)
            return z;
        /* No projection or no profile there: the nearer end point. */
        const double d0 = std::hypot(rl.StartPos[0] - x, rl.StartPos[1] - y);
        const double d1 = std::hypot(rl.EndPos[0] - x, rl.EndPos[1] - y);
        return d0 <= d1 ? rl.StartPos[2] : rl.EndPos[2];
    }
    if (road->Links.n == 0) {
        const tRoadJunction* nearest = nullptr;
        double nearD2 = 1e9;
        for (int i = 0; i < road->Junctions.nSlots; i++) {
            const tRoadJunction* j = road->Junctions.Slots[i];
            if (j == nullptr)
                continue;
            const double d2 = (j->x - x) * (j->x - x) + (j->y - y) * (j->y - y);
            if (d2 < nearD2) {
                nearest = j;
                nearD2 = d2;
            }
        }
        if (nearest != nullptr)
            return nearest->z;
    }
    return 0;
}

/* ---------------- Thinning node lists ---------------- */

namespace {

tRoadNodeList* thinnableList(tRoadObj* e)
{
    if (e == nullptr || e->Record == nullptr)
        return nullptr;
    switch (e->Type) {
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile:
        return &static_cast<tRoadZProfile*>(e->Record)->Nodes;
    case OT_Lane:
        return &static_cast<tRoadLane*>(e->Record)->WidthNodes;
    case OT_LatOffset:
        return &static_cast<tRoadLateralOffset*>(e->Record)->Nodes;
    default:
        return nullptr;
    }
}

void thinOne(tRoad* road, int ownerId, tRoadNodeList* list, double tolerance, int option)
{
    /* Fewer than two nodes leave nothing to thin; the owner is rebuilt all the same. */
    roadNodeListThin(road, list, tolerance, option);
    roadUpdMarkObj(road, ownerId);
}

} // namespace

int RoadThinNodeLists(tRoad* road, int id, int kind, double tolerance, int option)
{
    if (road == nullptr)
        return -1;
    if (id >= 0) {
        if (id >= road->ObjTableSize)
            return -7;
        tRoadObj* e = roadObjEntry(road, id);
        tRoadNodeList* list = thinnableList(e);
        if (list == nullptr)
            return -1;
        thinOne(road, id, list, tolerance, option);
        return 0;
    }
    if (kind != OT_ElevProfile && kind != OT_SlopeProfile && kind != OT_CamberProfile &&
        kind != OT_Lane && kind != OT_LatOffset)
        return -1;
    for (int i = 0; i < road->Links.nSlots; i++) {
        tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        if (kind == OT_Lane) {
            for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
                for (int side = 0; side < 2; side++)
                    for (int k = 0; k < ls->nLanes[side]; k++)
                        if (tRoadLane* lane = ls->Lanes[side][k])
                            thinOne(road, lane->ObjId, &lane->WidthNodes, tolerance, option);
        } else if (kind == OT_LatOffset) {
            if (link->LatOffset != nullptr)
                thinOne(road, link->LatOffset->ObjId, &link->LatOffset->Nodes, tolerance,
                        option);
        } else if (tRoadZProfile* p = link->ZProfile[kind - OT_ElevProfile]) {
            if (p->ObjId >= 0)
                thinOne(road, p->ObjId, &p->Nodes, tolerance, option);
        }
    }
    return 0;
}

/* ---------------- Checks around the finish ---------------- */

int roadCheckJuncArms(tRoad* road)
{
    if (road == nullptr)
        return 0;
    for (int i = 0; i < road->Junctions.nSlots; i++) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr || j->Arms == nullptr)
            continue;
        for (int a = 0; a < j->nArmSlots; a++) {
            const tRoadJunctionArm* arm = j->Arms[a];
            if (arm != nullptr && arm->LinkId == -1)
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Junction %h - unconnected junction arm (object %h)", j->ObjId,
                           arm->ObjId);
        }
    }
    return 0;
}

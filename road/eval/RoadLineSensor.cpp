/*
 * The road side of the line sensor: finds the markings and barriers around a moving sensor and
 * hands each out as a polyline of road points inside a field-of-view polygon.
 *
 * A line is a ring of points sampled every ptDist along the track lists of a chain (one of the
 * road's connected trajectory lists, or one lone track); it grows at both ends while its end
 * points lie in the range circle and is trimmed at both ends after every search. The search
 * itself (locating the sensor, refreshing the rings, collecting new lines from at most 25 links
 * and junctions around) runs only after a horizontal move of more than 1 m, so most cycles only
 * clip the rings to the polygon and copy them out. Rings and outputs are fixed-size: an
 * evaluation allocates nothing.
 */
#include "road/eval/roadLineSensor.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadSensObj.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;
constexpr int Ring = ROAD_LS_RING;

int ringNext(int k) { return k + 1 == Ring ? 0 : k + 1; }
int ringPrev(int k) { return k == 0 ? Ring - 1 : k - 1; }

bool inRange(const tRoadLineSensor* ls, double x, double y)
{
    const double dx = x - ls->x, dy = y - ls->y;
    // range2 is the square of range + 1, so the circle is wider than the nominal range by the
    // distance the sensor may move before the next search: with range 50, points up to 51 away
    // count as inside.
    return dx * dx + dy * dy - ls->range2 <= Eps;
}

int nPieces(const tRoadRefLine* rl) { return rl->Pieces.Items != nullptr ? rl->Pieces.Count : 0; }

const tRoadRefLinePiece* pieceAt(const tRoadRefLine* rl, int k)
{
    return reinterpret_cast<const tRoadRefLinePiece*>(rl->Pieces.Items[k]);
}

/* Zeroes a line but keeps its eval handles. */
void freeLine(tRoadLineSensorLine* l)
{
    // The handles are made once per line slot when the sensor is created. Wiping them here would
    // lose them, and the slot could not evaluate points again.
    tRoadEvalHandle* back = l->evalBack;
    tRoadEvalHandle* fwd = l->evalFwd;
    std::memset(static_cast<void*>(l), 0, sizeof *l);
    l->evalBack = back;
    l->evalFwd = fwd;
    // -1 marks a free slot, because 0 may be a real id.
    l->lineId = -1;
    l->outFirst = l->outLast = -1;
}

double sCtlOf(const tRoadTrackList* m, double sTrack)
{
    // Turns a position on one track list into one along the whole chain. With ctlOffset 100 and
    // length 50, sTrack 10 gives 110, or 140 when the list runs against the chain.
    return m->ctlDir == -1 ? m->ctlOffset + m->length - sTrack : m->ctlOffset + sTrack;
}

/* The members' list direction, +1 for a lone track. */
int listDir(const tRoadTrackList* m) { return m->ctlDir == -1 ? -1 : 1; }

/* Line attributes of the object a track belongs to; false for an object that is not there. The
 * records keep no detection value of their own, so every marking and barrier is seen. */
bool lineAttributes(tRoad* road, const tRoadTrackList* t, tRoadLineSensorLine* l)
{
    int type = 0;
    const tRoadLineObj* o = roadTrackLineObj(road, t->objId, &type);
    if (o == nullptr)
        return false;
    if (type == OT_RoadMarking) {
        l->type = o->M.lineType;
        l->width = static_cast<float>(o->M.width);
        l->height = static_cast<float>(o->M.dim2);
        l->colorCode = o->M.opt3;
    } else {
        // Barriers have no line type of their own in this record, so they all report this fixed
        // one.
        l->type = 12;
        l->width = static_cast<float>(o->B.width);
        l->height = static_cast<float>(o->B.height);
        l->colorCode = o->B.opt3;
    }
    return true;
}

/* ---------------- Locating ---------------- */

/* Tries the patches of a junction from an arm (or the first) around the ring of arms. */
bool tryJunction(tRoadLineSensor* ls, tRoadJunction* j, tRoadJunctionArm* start)
{
    tRoadJunctionArm* a = start != nullptr ? start : j->FirstArm;
    if (a == nullptr)
        return false;
    const double xy[2] = {ls->x, ls->y};
    const double uv0[2] = {0.5, 0.5};
    bool centralTried = false;
    tRoadJunctionArm* const first = a;
    // Bounds the walk in case the ring of arms does not lead back to the arm it started from.
    int guard = ROAD_JUNC_MAX_ARMS * 2 + 2;
    do {
        const tRoadPatch* patch = nullptr;
        // Both main arms stand for the one central patch, so it is projected onto just once,
        // whichever of them comes first.
        if (a == j->MainArm[0] || a == j->MainArm[1]) {
            if (!centralTried)
                patch = &j->CentralPatch;
            centralTried = true;
        } else {
            patch = a->Patch;
        }
        double uv[2];
        if (patch != nullptr && roadPatchProjectXY(patch, 100, 0.01, uv0, xy, uv) == 0) {
            ls->link = nullptr;
            ls->junction = j;
            // The arm is remembered so that the next search begins with the patch that held the
            // sensor last.
            ls->junctionNode = a;
            ls->s = ls->sMin = ls->sMax = 0;
            ls->dir = 0;
            ls->seg = -1;
            ls->located = 1;
            return true;
        }
        a = a->Next;
    } while (a != nullptr && a != first && --guard > 0);
    return false;
}

void notLocated(tRoadLineSensor* ls)
{
    ls->link = nullptr;
    ls->junction = nullptr;
    ls->junctionNode = nullptr;
    ls->seg = -1;
    ls->s = ls->sMin = ls->sMax = 0;
    ls->dir = 0;
    // Besides marking failure, this makes the next evaluation search again even if the sensor has
    // not moved.
    ls->located = 0;
}

/* ---------------- Collecting ---------------- */

bool visit(tRoadLineSensor* ls, int objId)
{
    // Links and junctions share this list. An id is entered before its neighbours are followed,
    // which ends the recursion on closed road networks; a full list ends it as well.
    if (ls->nVisited >= ROAD_LS_MAX_VISITED)
        return false;
    for (int i = 0; i < ls->nVisited; ++i)
        if (ls->visited[i] == objId)
            return false;
    ls->visited[ls->nVisited++] = objId;
    return true;
}

int startLine(tRoadLineSensor* ls, tRoadTrackList* T);

void collectRefLine(tRoadLineSensor* ls, const tRoadRefLine* rl)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    // Bit 1 of kinds selects markings, bit 2 barriers.
    for (const int bit : {1, 2}) {
        if ((ls->kinds & bit) == 0)
            continue;
        const tRoadObjList& list = rl->ObjLists->Lists[bit == 1 ? OLK_RoadMarking : OLK_TrfBarrier];
        for (int i = 0; i < list.Count; ++i) {
            const auto* o = reinterpret_cast<const tRoadLineObj*>(list.Items[i]);
            tRoadTrackList* T = o != nullptr ? o->Track : nullptr;
            if (T == nullptr || T->nElem <= 0)
                continue;
            // Cheap rejection: the bounding box of the track list must overlap the square around
            // the sensor. startLine then looks for a point that really lies in the circle. Its
            // result is not used, so a line without a free slot is left out.
            if (ls->x - ls->range <= T->xMax && ls->y - ls->range <= T->yMax &&
                T->xMin <= ls->x + ls->range && T->yMin <= ls->y + ls->range)
                startLine(ls, T);
        }
    }
}

tRoadJunction* junctionAt(tRoad* road, const tRoadLink* link, int end)
{
    const int j = link->End[end].Junc;
    // An index outside the table means that there is no junction at this end of the link.
    if (j < 0 || j >= road->Junctions.nSlots || road->Junctions.Slots == nullptr)
        return nullptr;
    return road->Junctions.Slots[j];
}

bool inBox(const tRoadLineSensor* ls, const tRoadJunction* j)
{
    // Tests the junction's reference point and not its extent. The box is set by
    // roadLineSensorLocate, which therefore has to run before collecting.
    return ls->xMin <= j->x && j->x <= ls->xMax && ls->yMin <= j->y && j->y <= ls->yMax;
}

void collectJunction(tRoadLineSensor* ls, tRoadJunction* J, const tRoadLink* from);

// Calls collectJunction and is called by it, spreading outwards from the sensor. The from argument
// keeps either one from turning straight back to where it came from.
void collectLink(tRoadLineSensor* ls, tRoadLink* L, const tRoadJunction* from)
{
    if (!visit(ls, L->ObjId))
        return;
    collectRefLine(ls, &L->RefLine);
    tRoadJunction* j0 = junctionAt(ls->road, L, 0);
    tRoadJunction* j1 = junctionAt(ls->road, L, 1);
    if (j0 != nullptr && j0 != from && inBox(ls, j0))
        collectJunction(ls, j0, L);
    // A link that starts and ends at the same junction follows it once.
    if (j1 != nullptr && j1 != from && j1 != j0 && inBox(ls, j1))
        collectJunction(ls, j1, L);
}

void collectJunction(tRoadLineSensor* ls, tRoadJunction* J, const tRoadLink* from)
{
    if (!visit(ls, J->ObjId))
        return;
    for (int i = 0; i < J->nRefLines; ++i)
        collectRefLine(ls, J->RefLines != nullptr ? J->RefLines[i] : nullptr);
    roadJunctionForEachArm(J, [&](tRoadJunctionArm* a) {
        // An arm may have no link. The sensor's own link and the one just left need no second
        // visit.
        tRoadLink* l = roadJunctionArmLink(ls->road, a);
        if (l != nullptr && l != ls->link && l != from)
            collectLink(ls, l, J);
    });
}

/* ---------------- Lines ---------------- */

/* The line with this id, or a free one (reset), or NULL. */
tRoadLineSensorLine* lineFor(tRoadLineSensor* ls, int id, bool* exists)
{
    tRoadLineSensorLine* freeOne = nullptr;
    *exists = false;
    // The scan goes on past a free slot, because the id may still turn up further on; stopping
    // early could start the same line twice.
    for (tRoadLineSensorLine& l : ls->line) {
        if (l.lineId == id) {
            *exists = true;
            return &l;
        }
        if (l.lineId == -1 && freeOne == nullptr)
            freeOne = &l;
    }
    return freeOne;
}

int startLine(tRoadLineSensor* ls, tRoadTrackList* T)
{
    // Track lists of one chain share the chain id and so become a single line, whichever of them
    // is found first. A lone track goes by its object id.
    const int id = T->ctlId >= 0 ? T->ctlId : T->objId;
    bool exists = false;
    tRoadLineSensorLine* l = lineFor(ls, id, &exists);
    if (exists)
        return 0;
    if (l == nullptr)
        return -1;
    freeLine(l);
    const int d = listDir(T);
    // Height passed to the first evaluation, taken from the end of the track list where the walk
    // below begins.
    double hint = d == 1 ? (T->startPos != nullptr ? T->startPos[2] : 0)
                         : (T->endPos != nullptr ? T->endPos[2] : 0);
    // Walks elements and knots in chain direction until one lies in the circle. That knot becomes
    // the seed of the ring, which then grows from it both ways.
    for (int ie = 0; ie < T->nElem; ++ie) {
        const int e = d == 1 ? ie : T->nElem - 1 - ie;
        const tRoadTrackElem& el = T->elem[e];
        if (el.knot == nullptr)
            continue;
        for (int ik = 0; ik < el.nKnot; ++ik) {
            const tRoadTrackKnot& k = el.knot[d == 1 ? ik : el.nKnot - 1 - ik];
            if (!inRange(ls, k.cx[0], k.cy[0]))
                continue;
            const double p[3] = {k.cx[0], k.cy[0], hint};
            tRoadGeoEvalOut g;
            if (RoadGeoEval(l->evalBack, nullptr, p, &g) != 0)
                break;   /* the walk goes on with the next element */
            tRoadLineSensorPt& q = l->pt[0];
            q.x = g.x;
            q.y = g.y;
            q.z = g.z;
            // Knot positions count from the start of their element, so the element's offset is
            // added to get the position on the track list.
            q.sTrack = k.u + el.offset;
            q.sCtl = sCtlOf(T, q.sTrack);
            q.elem = e;
            q.member = T;
            l->first = l->last = 0;
            l->wrapped = 0;
            l->memberBack = l->memberFwd = T;
            // The id is set after the seed point has been evaluated; until then the slot stays
            // free, so a failed start costs nothing.
            l->lineId = id;
            lineAttributes(ls->road, T, l);
            // Both ends grow from the same seed. If neither can, the line keeps one point: it is
            // not put out, and the next refresh drops it.
            roadLineSensorExtend(ls, l, -1);
            roadLineSensorExtend(ls, l, 1);
            return 0;
        }
    }
    return -1;
}

/* ---------------- Clipping ---------------- */

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

/* Where the segment from the outer point P0 to the inner point P1 enters the polygon: the
 * entering crossing nearest to P1 (edges whose direction does not enter are left out). */
bool entryCrossing(const tRoadLineSensor* ls, const double (*poly)[2], int nPoly,
                   const tRoadLineSensorPt& P0, const tRoadLineSensorPt& P1, double out[3])
{
    const double dx = P1.x - P0.x, dy = P1.y - P0.y;
    double best = -1;
    for (int i = 0; i < nPoly; ++i) {
        const double ex = ls->edge[i][0], ey = ls->edge[i][1];
        // A positive c means that the segment crosses this edge inwards, which holds for a polygon
        // listed clockwise with x to the right and y up.
        const double c = cross(dx, dy, ex, ey);
        if (c < -Eps || std::fabs(c) <= Eps)
            continue;
        const double qx = poly[i][0] - P0.x, qy = poly[i][1] - P0.y;
        // m is the position along the segment, n the one along the edge. From (-5, 5) to (5, 5)
        // across the edge (0, 0) to (0, 10), c is 100 and both are 0.5, so the crossing is at (0,
        // 5).
        const double m = cross(qx, qy, ex, ey) / c;
        const double n = cross(qx, qy, dx, dy) / c;
        if (m < 0 || m > 1 || n < -Eps || n > 1 + Eps)
            continue;
        // On a polygon with notches the segment may enter more than once; the largest m is the
        // entry next to the inner point.
        best = std::max(best, m);
    }
    if (best < 0)
        return false;
    out[0] = P0.x + best * dx;
    out[1] = P0.y + best * dy;
    out[2] = P0.z + best * (P1.z - P0.z);
    return true;
}

/* The two crossings of a segment whose ends both lie outside, nearest to its start first. */
bool throughCrossings(const tRoadLineSensor* ls, const double (*poly)[2], int nPoly,
                      const tRoadLineSensorPt& P0, const tRoadLineSensorPt& P1, double a[3],
                      double b[3])
{
    const double dx = P1.x - P0.x, dy = P1.y - P0.y;
    double ms[2];
    int n = 0;
    for (int i = 0; i < nPoly && n < 2; ++i) {
        const double ex = ls->edge[i][0], ey = ls->edge[i][1];
        const double c = cross(dx, dy, ex, ey);
        // An edge parallel to the segment has no single crossing. Unlike entryCrossing this takes
        // both signs of c, as one crossing enters and the other leaves.
        if (std::fabs(c) < Eps)
            continue;
        const double qx = poly[i][0] - P0.x, qy = poly[i][1] - P0.y;
        const double m = cross(qx, qy, ex, ey) / c;
        const double k = cross(qx, qy, dx, dy) / c;
        if (m < -Eps || m > 1 + Eps || k < -Eps || k > 1 + Eps)
            continue;
        /* A crossing through a corner is met by both of its edges: it counts once. */
        if (n == 1 && std::fabs(m - ms[0]) <= Eps)
            continue;
        ms[n++] = m;
    }
    // A segment that merely touches a corner has one distinct crossing and leaves nothing to show.
    if (n < 2)
        return false;
    if (ms[1] < ms[0])
        std::swap(ms[0], ms[1]);
    for (int i = 0; i < 2; ++i) {
        double* o = i == 0 ? a : b;
        o[0] = P0.x + ms[i] * dx;
        o[1] = P0.y + ms[i] * dy;
        o[2] = P0.z + ms[i] * (P1.z - P0.z);
    }
    return true;
}

void copyPt(double out[3], const tRoadLineSensorPt& p)
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

/* ---------------- Polynomial form ---------------- */

/* Coefficients in x of the cubic h((x - a) / L) given by its coefficients in w. */
void cubicToAbsolute(const double h[4], double a, double L, double out[4])
{
    const double s = 1.0 / L;
    /* w = s x - s a = s (x - a): expand sum h_k s^k (x - a)^k. */
    out[0] = out[1] = out[2] = out[3] = 0;
    const double binom[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    double sk = 1;
    for (int k = 0; k < 4; ++k) {
        double am = 1;   /* (-a)^(k - j) built from the top power down */
        // For k = 2 and a = 3, the factors for x^2, x and 1 come out as 1, -6 and 9, that is (x -
        // 3)^2, scaled by h[2] and s^2. L must not be zero.
        for (int j = k; j >= 0; --j) {
            out[j] += h[k] * sk * binom[k][j] * am;
            am *= -a;
        }
        sk *= s;
    }
}

double quartic(const double c[5], double x)
{
    return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0];
}
double quarticD(const double c[5], double x)
{
    return ((4 * c[4] * x + 3 * c[3]) * x + 2 * c[2]) * x + c[1];
}

/* The cubic in absolute x matching the quartic's values and slopes at a and b. */
void hermitePiece(const double c[5], double a, double b, double out[4])
{
    const double L = b - a;
    const double p0 = quartic(c, a), p1 = quartic(c, b);
    // Slopes are per unit of x, but the cubic below runs over w from 0 to 1, hence the factor L.
    const double m0 = quarticD(c, a) * L, m1 = quarticD(c, b) * L;
    // Hermite form: the value is p0 at w = 0 and p1 at w = 1, with slopes m0 and m1. Two pieces
    // that meet at a split share value and slope there, so the join has no kink.
    const double h[4] = {p0, m0, 3 * (p1 - p0) - 2 * m0 - m1, 2 * (p0 - p1) + m0 + m1};
    cubicToAbsolute(h, a, L, out);
}

} // namespace

/* ---------------- Search steps ---------------- */

int roadLineSensorAdvance(tRoadLineSensor* ls)
{
    tRoadLink* link = ls->link;
    const tRoadRefLine* rl = link != nullptr ? &link->RefLine : nullptr;
    const int count = rl != nullptr ? nPieces(rl) : 0;
    const double p[2] = {ls->x, ls->y};
    double u = 0, t = 0;
    int found = -1;
    auto tryPiece = [&](int k, double u0) {
        // The last entry of the list closes the reference line and has no stretch to project onto,
        // so the highest usable index is count - 2.
        if (k < 0 || k > count - 2)
            return false;
        if (roadSegProjectPoint(pieceAt(rl, k), 10, 1e-4, nullptr, u0, p, &u, &t) < 0)
            return false;
        found = k;
        return true;
    };
    const int seg = ls->seg;
    if (count >= 2) {
        // The likeliest pieces come first: the last one from its old position, the next from its
        // start, the previous from its end. The order matters, as the first success ends the
        // search.
        const bool near =
            (seg >= 0 && seg <= count - 2 && tryPiece(seg, ls->s - pieceAt(rl, seg)->s)) ||
            (seg < count - 2 && tryPiece(seg + 1, 0)) ||
            (seg >= 1 && seg - 1 <= count - 2 && tryPiece(seg - 1, pieceAt(rl, seg - 1)->ds));
        if (!near) {
            // Otherwise up to 101 more pieces ahead are tried and then as many behind, starting in
            // the middle of each since nothing better is known.
            for (int k = seg + 2; k <= std::min(seg + 102, count - 2) && found < 0; ++k)
                tryPiece(k, 0.5 * pieceAt(rl, k)->ds);
            for (int k = seg - 2; k >= std::max(seg - 102, 0) && found < 0; --k)
                if (k <= count - 2)
                    tryPiece(k, 0.5 * pieceAt(rl, k)->ds);
        }
    }
    if (found < 0) {
        // Clearing the link lets roadLineSensorLocate go on to its other sources.
        ls->link = nullptr;
        ls->seg = -1;
        ls->s = 0;
        return -1;
    }
    const double s = pieceAt(rl, found)->s + u;
    // The direction changes just for moves of more than 0.002 along the link, so a sensor at rest
    // keeps its last one in spite of small noise.
    if (s > ls->s + 0.002)
        ls->dir = 1;
    else if (s < ls->s - 0.002)
        ls->dir = -1;
    ls->s = s;
    ls->junction = nullptr;
    ls->seg = found;
    ls->sMin = std::max(s - ls->range, 0.0);
    ls->sMax = std::min(s + ls->range, rl->Length);
    ls->located = 1;
    return 0;
}

int roadLineSensorLocate(tRoadLineSensor* ls)
{
    // The box is renewed before any locating, because collecting tests junctions against it.
    ls->xMin = ls->x - ls->range;
    ls->xMax = ls->x + ls->range;
    ls->yMin = ls->y - ls->range;
    ls->yMax = ls->y + ls->range;
    // Goes from cheap to costly: the last link, the last junction, then the boxes of the quadtree
    // leaf around the sensor.
    if (ls->link != nullptr && roadLineSensorAdvance(ls) == 0)
        return 0;
    if (ls->junction != nullptr && tryJunction(ls, ls->junction, ls->junctionNode))
        return 0;
    const double p[2] = {ls->x, ls->y};
    if (const tRoadQuadNode* leaf = roadQuadTreeFind(ls->road, p); leaf != nullptr) {
        for (const tRoadBox* b : leaf->Boxes) {
            // The first empty entry ends the leaf's boxes.
            if (b == nullptr)
                break;
            // Height is tested too, which tells roads that cross above one another apart.
            if (ls->x < b->Min[0] || ls->x > b->Max[0] || ls->y < b->Min[1] ||
                ls->y > b->Max[1] || ls->z < b->Min[2] || ls->z > b->Max[2])
                continue;
            if (b->Kind == 2 && b->Link != nullptr) {
                const tRoadRefLine* rl = &b->Link->RefLine;
                const int count = nPieces(rl);
                int k = 0;
                // Picks the first piece that starts at or after the box's s0, capped at the last
                // usable one. It is merely a starting point, as the advance also tries the
                // neighbours.
                while (k < count - 2 && pieceAt(rl, k)->s < b->s0 - Eps)
                    ++k;
                ls->link = b->Link;
                ls->junction = nullptr;
                ls->dir = 1;
                ls->seg = k;
                /* Start the projection at the box's piece rather than at a stale s. */
                ls->s = count >= 2 ? pieceAt(rl, k)->s : 0;
                // On failure the link has been cleared again and the next box gets its turn.
                if (roadLineSensorAdvance(ls) == 0)
                    return 0;
            } else if (b->Kind == 1 && b->Junction != nullptr) {
                if (tryJunction(ls, b->Junction, nullptr))
                    return 0;
            }
        }
    }
    notLocated(ls);
    return -1;
}

void roadLineSensorRefresh(tRoadLineSensor* ls)
{
    for (tRoadLineSensorLine& l : ls->line) {
        if (l.lineId == -1)
            continue;
        // A single point gives no line. Freeing the slot lets the collecting that follows start
        // the line afresh.
        if (l.first == l.last) {
            freeLine(&l);
            continue;
        }
        auto in = [&](int k) { return inRange(ls, l.pt[k].x, l.pt[k].y); };
        int i = l.first;
        while (i != l.last && !in(i))
            i = ringNext(i);
        // The loop also stops at the last point, so this tells a point in range from a ring that
        // lies wholly outside.
        if (!in(i)) {
            freeLine(&l);
            continue;
        }
        int j = l.last;
        while (j != i && !in(j))
            j = ringPrev(j);
        // One point outside the circle stays at each end, so that the line still reaches across
        // the border: with indices 10 to 20 and 13 to 18 in range, 12 to 19 remain.
        l.first = i == l.first ? i : ringPrev(i);
        l.last = j == l.last ? j : ringNext(j);
        // Trimming may have moved an end onto another track list, and extending has to continue
        // from the list that holds the end point.
        l.memberBack = l.pt[l.first].member;
        l.memberFwd = l.pt[l.last].member;
        l.wrapped = l.first > l.last;
        // Does nothing at an end that still lies outside the circle. A failed evaluation gives up
        // the whole line.
        if (roadLineSensorExtend(ls, &l, -1) < 0 || roadLineSensorExtend(ls, &l, 1) < 0)
            freeLine(&l);
    }
}

// Returns 1 when the new end lies outside the circle or at the chain end, 2 when the chain end was
// already held, 0 when there was nothing to do or the ring is full, and -1 when a point cannot be
// evaluated.
int roadLineSensorExtend(tRoadLineSensor* ls, tRoadLineSensorLine* l, int side)
{
    const bool fwd = side > 0;
    tRoadTrackList* mem = fwd ? l->memberFwd : l->memberBack;
    tRoadEvalHandle* eval = fwd ? l->evalFwd : l->evalBack;
    if (mem == nullptr)
        return 0;
    const tRoadLineSensorPt* end = &l->pt[fwd ? l->last : l->first];
    if (!inRange(ls, end->x, end->y))
        return 0;
    int a = listDir(mem);
    int elem = end->elem;
    // Next position on the track list. A list that runs against the chain is walked backwards:
    // from sTrack 40 with ptDist 2, growing forward leads to 38.
    double f = end->sTrack + side * a * ls->ptDist;
    /* Each pass adds a point or ends: the ring bounds the loop. */
    for (;;) {
        bool changed = false, clamped = false;
        if (elem < 0 || elem >= mem->nElem)
            return -1;
        const bool low = f < -Eps, high = f > mem->length + Eps;
        const int lastElem = mem->nElem - 1;
        if ((low && elem > 0) || (high && elem < lastElem) || (!low && !high)) {
            /* Inside the member, or an element short enough to be stepped over: every element
             * border gets a point. */
            const tRoadTrackElem* e = &mem->elem[elem];
            // A step across an element border is cut short at the border. With an element from 0
            // to 30, a step to 31 becomes 30 on the next element, and the following one goes on
            // from there.
            if (f < e->offset - Eps) {
                if (--elem < 0)
                    return -1;
                f = mem->elem[elem].offset + mem->elem[elem].length;
            } else if (f > e->offset + e->length + Eps) {
                if (++elem > lastElem)
                    return -1;
                f = mem->elem[elem].offset;
            }
        } else {
            // prev and next follow the chain, so on a reversed list the low end leads to next and
            // the high end to prev.
            tRoadTrackList* nb = low ? (mem->ctlDir == -1 ? mem->next : mem->prev)
                                     : (mem->ctlDir == -1 ? mem->prev : mem->next);
            if (nb != nullptr && nb->nElem > 0) {
                // Decides at which end the neighbour is entered. Leaving a list at its low end
                // leads to the end of a neighbour with the same direction, but to the start of one
                // that runs the other way.
                const bool atStart = low ? nb->ctlDir != mem->ctlDir : nb->ctlDir == mem->ctlDir;
                mem = nb;
                elem = atStart ? 0 : nb->nElem - 1;
                f = atStart ? 0 : nb->length;
                changed = true;
            } else {
                // Nothing follows: the line ends exactly at the end of the track list instead of
                // one step beyond it.
                f = low ? 0 : mem->length;
                clamped = true;
            }
        }
        const tRoadTrackElem& e = mem->elem[elem];
        double xy[2];
        if (roadTrackElemEvalXY(&e, f - e.offset, xy, nullptr, nullptr) != 0)
            return -1;
        // The height of the previous point goes in with the new position, as the track itself
        // gives just x and y here.
        const double p[3] = {xy[0], xy[1], end->z};
        tRoadGeoEvalOut g;
        if (RoadGeoEval(eval, nullptr, p, &g) != 0)
            return -1;
        // The end of the chain is in the ring already. Without this check each refresh would add
        // the same point once more.
        if ((changed || clamped) && mem == end->member && std::fabs(f - end->sTrack) <= Eps)
            return 2;
        int k;
        if (fwd) {
            k = ringNext(l->last);
            // No older point is overwritten: a full ring stops growing at this end.
            if (k == l->first)
                return 0;   /* ring full */
            if (k == 0)
                l->wrapped = 1;
            l->last = k;
        } else {
            k = ringPrev(l->first);
            if (k == l->last)
                return 0;
            if (k == Ring - 1)
                l->wrapped = 1;
            l->first = k;
        }
        tRoadLineSensorPt& q = l->pt[k];
        q.x = g.x;
        q.y = g.y;
        q.z = g.z;
        q.sTrack = f;
        q.sCtl = sCtlOf(mem, f);
        q.elem = elem;
        q.member = mem;
        end = &q;
        if (changed) {
            (fwd ? l->memberFwd : l->memberBack) = mem;
            // The neighbour may run the other way, so the sign of the step is worked out again.
            a = listDir(mem);
        }
        // The first point beyond the circle is kept before stopping, so the line covers the whole
        // range.
        if (!inRange(ls, q.x, q.y) || clamped)
            return 1;
        f += side * a * ls->ptDist;
    }
}

// Returns 1 if part of the line is to be put out. outFirst and outLast then bound the ring points,
// with clipA and clipB replacing the end points where the clip flags are set. Both at -1 with
// result 1 mean that clipA to clipB is all there is.
int roadLineSensorClip(const tRoadLineSensor* ls, tRoadLineSensorLine* l,
                       const double (*poly)[2], int nPoly)
{
    l->clipStart = l->clipEnd = 0;
    l->outFirst = l->outLast = -1;
    auto in = [&](int k) {
        const double p[2] = {l->pt[k].x, l->pt[k].y};
        return roadPointInPolygon(p, nPoly, poly) != 0;
    };
    const bool fIn = in(l->first), lIn = in(l->last);
    if (fIn) {
        copyPt(l->clipA, l->pt[l->first]);
        l->clipStart = 1;
    }
    if (lIn) {
        copyPt(l->clipB, l->pt[l->last]);
        l->clipEnd = 1;
    }
    // With both ends inside, the whole ring goes out; the points between are not tested.
    if (fIn && lIn) {
        l->outFirst = l->first;
        l->outLast = l->last;
        return 1;
    }
    if (fIn) {
        for (int k = l->first; k != l->last; k = ringNext(k)) {
            const int n = ringNext(k);
            // The line is followed up to the first point outside, whose place in the output is
            // taken by the crossing. A part that comes back into the polygon later is left out.
            if (in(n))
                continue;
            if (!entryCrossing(ls, poly, nPoly, l->pt[n], l->pt[k], l->clipB))
                return 0;
            l->clipEnd = 1;
            l->outFirst = l->first;
            l->outLast = n;
            return 1;
        }
        return 0;
    }
    if (lIn) {
        // Same as above from the other end: walks back from the last point, so the part next to it
        // is the one that is kept.
        for (int k = l->last; k != l->first; k = ringPrev(k)) {
            const int p = ringPrev(k);
            if (in(p))
                continue;
            if (!entryCrossing(ls, poly, nPoly, l->pt[p], l->pt[k], l->clipA))
                return 0;
            l->clipStart = 1;
            l->outFirst = p;
            l->outLast = l->last;
            return 1;
        }
        return 0;
    }
    /* Both ends outside: the first and the last inside point, if any. */
    int i = l->first;
    while (i != l->last && !in(i))
        i = ringNext(i);
    if (i != l->last) {
        int j = l->last;
        // Ends at i at the latest, which is known to be inside. Both ring ends are outside, so the
        // neighbours taken next exist on either side.
        while (!in(j))
            j = ringPrev(j);
        const int pi = ringPrev(i), nj = ringNext(j);
        if (!entryCrossing(ls, poly, nPoly, l->pt[pi], l->pt[i], l->clipA) ||
            !entryCrossing(ls, poly, nPoly, l->pt[nj], l->pt[j], l->clipB))
            return 0;
        l->clipStart = l->clipEnd = 1;
        l->outFirst = pi;
        l->outLast = nj;
        return 1;
    }
    // No point lies inside, but a segment may still cut through the polygon between two of them;
    // the first one that does is put out.
    for (int k = l->first; k != l->last; k = ringNext(k)) {
        if (throughCrossings(ls, poly, nPoly, l->pt[k], l->pt[ringNext(k)], l->clipA,
                             l->clipB)) {
            l->outFirst = l->outLast = -1;
            return 1;
        }
    }
    return 0;
}

/* ---------------- Public functions ---------------- */

tRoadLineSensor* RoadNewLineSensor(tRoad* road, int, double ptDist, double range, int kinds,
                                   int nLineMax, int nPolyMax)
{
    /* Without a polygon slot a one-point polygon would write its edge into an empty array. */
    if (road == nullptr || nLineMax < 1 || nPolyMax < 1)
        return nullptr;
    auto ls = std::make_unique<tRoadLineSensor>();
    ls->road = road;
    ls->ptDist = ptDist;
    ls->range = range;
    ls->range2 = (range + 1) * (range + 1);
    ls->nLineMax = nLineMax;
    ls->nPolyMax = nPolyMax;
    // Beyond this range the spacing is too fine for the ring to cover it all. It is just a
    // warning, and the sensor is still created.
    if (range > 100 * ptDist)
        RoadLogWarn(1, "%sline sensor range (%.1f) exceeds max range (%.1f)",
                    roadGetMsgPrefix(road), range, 100 * ptDist);
    // 0 stands for both markings and barriers.
    ls->kinds = kinds == 0 ? 3 : kinds;
    notLocated(ls.get());
    ls->line.resize(static_cast<size_t>(nLineMax));
    ls->edge.resize(static_cast<size_t>(nPolyMax));
    ls->scratch25 = std::make_unique<tRoadLineSensorOut25>();
    for (tRoadLineSensorLine& l : ls->line) {
        freeLine(&l);
        l.evalBack = RoadNewEvalHandle(road, 168, 1, nullptr);
        l.evalFwd = RoadNewEvalHandle(road, 168, 1, nullptr);
        if (l.evalBack == nullptr || l.evalFwd == nullptr) {
            // Goes through the delete function because the handles made so far are raw pointers,
            // which the destructor alone would not release.
            RoadDeleteLineSensor(ls.release());
            return nullptr;
        }
    }
    road->StateFlags |= ROAD_SF_KEEP_TRACKS | ROAD_SF_CTL_WANTED;
    roadTrackListsUpdate(road, ls->kinds);
    return ls.release();
}

void RoadDeleteLineSensor(tRoadLineSensor* ls)
{
    if (ls == nullptr)
        return;
    for (tRoadLineSensorLine& l : ls->line) {
        // The handles are released by hand first; the owner below then destroys the sensor with
        // its other members on return.
        RoadDeleteEvalHandle(l.evalBack);
        RoadDeleteEvalHandle(l.evalFwd);
    }
    std::unique_ptr<tRoadLineSensor> owned(ls);
}

int RoadLineSensorEval(tRoadLineSensor* ls, const tRoadLineSensorIn* in, tRoadLineSensorOut* out)
{
    if (ls == nullptr || in == nullptr || out == nullptr || in->poly == nullptr ||
        out->det == nullptr)
        return -1;
    const int nPoly = in->nPoly;
    // One point means no clipping, three or more form a polygon, and two are refused. The upper
    // limit protects the edge array.
    if (!(nPoly == 1 || (nPoly >= 3 && nPoly <= ls->nPolyMax)))
        return -1;
    // The distance counts from the place of the last search and not from the last call, so slow
    // creeping adds up until it triggers one. A change of height alone does not.
    const double dx = in->x - ls->x, dy = in->y - ls->y;
    if (ls->located == 0 || dx * dx + dy * dy > 1.000000001) {
        ls->x = in->x;
        ls->y = in->y;
        ls->z = in->z;
        roadLineSensorLocate(ls);
        // Refreshing comes before collecting: it frees slots for new lines, and lines that are
        // still held are then recognised by their id and not started again.
        roadLineSensorRefresh(ls);
        ls->nVisited = 0;
        std::fill(std::begin(ls->visited), std::end(ls->visited), -1);
        if (ls->link != nullptr)
            collectLink(ls, ls->link, nullptr);
        else if (ls->junction != nullptr)
            collectJunction(ls, ls->junction, nullptr);
    }
    const double (*poly)[2] = in->poly;
    for (int i = 0; i < nPoly; ++i) {
        const int n = i + 1 == nPoly ? 0 : i + 1;
        // Edge i runs from corner i to the next, the last one back to corner 0. Clipping reads
        // these, so they are built on each call, even without a search.
        ls->edge[i] = {poly[n][0] - poly[i][0], poly[n][1] - poly[i][1]};
    }
    int nDet = 0;
    for (tRoadLineSensorLine& l : ls->line) {
        if (l.lineId == -1 || l.first == l.last)
            continue;
        if (nPoly > 2) {
            if (!roadLineSensorClip(ls, &l, poly, nPoly))
                continue;
        } else {
            l.clipStart = l.clipEnd = 0;
            l.outFirst = l.first;
            l.outLast = l.last;
        }
        // At most one record per line slot is written, so det must have room for nLineMax of them.
        tRoadLineSensorDet& d = out->det[nDet++];
        if (l.outFirst == -1 || l.outLast == -1) {
            std::memcpy(d.pt[0], l.clipA, sizeof l.clipA);
            std::memcpy(d.pt[1], l.clipB, sizeof l.clipB);
            d.nPt = 2;
        } else {
            int n = 0;
            // The test for the end sits at the bottom of the loop, so the last point is put out
            // too, and the walk passes the wrap of the ring where needed.
            for (int k = l.outFirst;; k = ringNext(k)) {
                if (n == ROAD_LS_DET_POINTS)
                    break;   /* cut: the last point is not added */
                if (k == l.outFirst && l.clipStart)
                    std::memcpy(d.pt[n], l.clipA, sizeof l.clipA);
                else if (k == l.outLast && l.clipEnd)
                    std::memcpy(d.pt[n], l.clipB, sizeof l.clipB);
                else
                    copyPt(d.pt[n], l.pt[k]);
                ++n;
                if (k == l.outLast)
                    break;
            }
            d.nPt = n;
        }
        d.lineId = l.lineId;
        d.width = l.width;
        d.height = l.height;
        d.type = l.type;
        d.colorCode = l.colorCode;
        d.reserved = 0;
    }
    out->nDet = nDet;
    return 0;
}

tRoadLineSensor* RoadNewLineSensor25(tRoad* road, int unused, double ptDist, double range,
                                     int kinds)
{
    return RoadNewLineSensor(road, unused, ptDist, range, kinds, ROAD_LS25_LINES, ROAD_LS25_POLY);
}

int RoadLineSensorEval25(tRoadLineSensor* ls, const tRoadLineSensorIn25* in,
                         tRoadLineSensorOut25* out)
{
    /* The records hold 25 lines and 10 polygon points: a larger state would overrun them. */
    if (ls == nullptr || in == nullptr || out == nullptr || ls->nLineMax > ROAD_LS25_LINES ||
        in->nPoly > ROAD_LS25_POLY)
        return -1;
    const tRoadLineSensorIn i = {in->poly, in->nPoly, in->x, in->y, in->z};
    tRoadLineSensorOut o = {out->det, 0};
    const int rv = RoadLineSensorEval(ls, &i, &o);
    // After a failure the count is 0, so the caller does not read old records.
    out->nDet = rv == 0 ? o.nDet : 0;
    return rv;
}

int RoadLineSensorEvalPoly(tRoadLineSensor* ls, const tRoadLineSensorPolyIn* in,
                           tRoadLineSensorPolyOut* out)
{
    if (ls == nullptr || in == nullptr || out == nullptr)
        return -1;
    tRoadLineSensorIn25 in25;
    std::memcpy(in25.poly, in->poly, sizeof in25.poly);
    in25.nPoly = in->nPoly;
    in25.x = in->x;
    in25.y = in->y;
    in25.z = in->z;
    // Kept in the sensor because the record is large and nothing may be allocated here; the next
    // call overwrites it.
    tRoadLineSensorOut25& lines = *ls->scratch25;
    if (RoadLineSensorEval25(ls, &in25, &lines) != 0)
        return -1;
    out->nDet = 0;
    const double* M = in->M;
    for (int li = 0; li < lines.nDet; ++li) {
        const tRoadLineSensorDet& d = lines.det[li];
        const int n = d.nPt;
        if (n <= 0)
            continue;
        auto hd2 = [&](int k) {
            const double ex = d.pt[k][0] - in->x, ey = d.pt[k][1] - in->y;
            return ex * ex + ey * ey;
        };
        // The polyline is read from the end nearer to the sensor, so that the cut below drops the
        // far part and not the near one.
        const bool reverse = hd2(0) > hd2(n - 1);
        double pts[ROAD_LS_DET_POINTS][3];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const double* p = d.pt[reverse ? n - 1 - i : i];
            const double v[3] = {p[0] - in->origin[0], p[1] - in->origin[1], p[2] - in->origin[2]};
            // Multiplies by the transpose of M taken row by row, which for a rotation matrix is
            // its inverse.
            const double xs = M[0] * v[0] + M[3] * v[1] + M[6] * v[2];
            const double ys = M[1] * v[0] + M[4] * v[1] + M[7] * v[2];
            // A curve y(x) cannot follow a steep step, so the line is cut there: with slopeMax 1,
            // a step of 2 in x and 3 in y ends it.
            if (m > 0 && std::fabs(ys - pts[m - 1][1]) > in->slopeMax * std::fabs(xs - pts[m - 1][0]))
                break;
            pts[m][0] = xs;
            pts[m][1] = ys;
            pts[m][2] = 0;
            ++m;
        }
        // The count goes up at the very end, so a record whose fit fails is reused for the next
        // line.
        tRoadLineSensorPolyDet& r = out->det[out->nDet];
        std::memset(&r, 0, sizeof r);
        if (roadPolyFit(4, m, pts, r.c) != 0)
            continue;
        r.xStart = pts[0][0];
        r.xEnd = pts[m - 1][0];
        r.xSplit = r.xEnd;
        r.nPiece = 1;
        const double* c = r.c;
        // With almost no x^4 term the fit is a cubic already and is copied as it is.
        if (std::fabs(c[4]) > 1e-9) {
            /* Inflection points: y'' = 12 c4 x^2 + 6 c3 x + 2 c2. */
            const double A = 12 * c[4], B = 6 * c[3], C = 2 * c[2];
            const double disc = B * B - 4 * A * C;
            bool split = false;
            if (disc >= 0) {
                const double sq = std::sqrt(disc);
                double r1 = (-B - sq) / (2 * A), r2 = (-B + sq) / (2 * A);
                // A negative A swaps the order of the two roots.
                if (r1 > r2)
                    std::swap(r1, r2);
                // At least one root must lie in the range, and r1 is preferred. For x from 5 to
                // 60, roots 10 and 40 split at 10, roots -3 and 40 at 40, and roots -3 and 80 not
                // at all.
                if (r2 >= r.xStart && r1 <= r.xEnd && !(r1 < r.xStart && r2 > r.xEnd)) {
                    const double xs = r1 > r.xStart && r1 < r.xEnd ? r1 : r2;
                    if (xs >= 0.5) {
                        r.xSplit = xs;
                        // Each side of the inflection gets a cubic of its own, matched to the
                        // quartic at both of its ends.
                        hermitePiece(c, r.xStart, xs, r.piece1);
                        hermitePiece(c, xs, r.xEnd, r.piece2);
                        r.nPiece = 2;
                        split = true;
                    }
                }
            }
            // Without a split one cubic is fitted to the points anew, as dropping the x^4 term
            // would shift the curve.
            if (!split && roadPolyFit(3, m, pts, r.piece1) != 0)
                continue;
        } else {
            std::memcpy(r.piece1, c, 4 * sizeof(double));
        }
        r.lineId = d.lineId;
        r.width = d.width;
        r.height = d.height;
        r.type = d.type;
        r.colorCode = d.colorCode;
        r.reserved = 0;
        ++out->nDet;
    }
    return 0;
}

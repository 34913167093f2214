/*
 * The detection record all autonomous drivers share: the horizon's query and result block, the
 * candidates of the current driver and the links and junctions its horizon covers. Made at the
 * test-run start once the boundary records exist, freed at the end.
 */
#include "traffic/AutoDrv.h"

#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

tTrfDetect* TrfDetect = nullptr;

namespace {

/* The grid: cells of CellSize m hashed into a power-of-two bucket table, each bucket a doubly
 * linked list of traffic indices. A point that is not finite sits in no cell: the search
 * never takes it as a candidate either. An object's node holds what the search reads of it (its
 * cell, its point's x and y, the link to the next) in one piece, so that walking a bucket
 * touches one line an object and not the objects' records. */
constexpr double CellSize = 128;
constexpr int64_t CellMax = int64_t(1) << 40;   /* cell numbers kept apart from the hash's overflow */
constexpr int64_t Nowhere = INT64_MIN;

using Node = tTrfGridNode;
static_assert(Node{}.cx == Nowhere, "a fresh node sits in no cell");

struct Grid {
    std::vector<int32_t> head;          /* per bucket: first index, -1 none */
    std::vector<Node> node;             /* per object */
    std::vector<double> box;            /* per object: its cell's x and y bounds, lo <= p < hi,
                                         * NaN none (see place) */
    std::vector<int32_t> near;          /* the last search's result: room for every object */
    uint64_t mask = 0;
    double maxRadius = 0;
    double maxCorner = 0;               /* the largest |Length| + |HalfWidth|, m: no rectangle corner
                                         * lies farther from its reference point (infinite for
                                         * one that is not a number) */
} grid;

int64_t cellOf(double x)
{
    /* x is finite where q is: the division by a power of two does not overflow */
    const double q = x / CellSize;
    if (!(std::fabs(q) < double(CellMax)))
        return !std::isfinite(q) ? Nowhere : q < 0 ? -CellMax : CellMax;
    /* the floor by truncation: std::floor is a library call on the baseline instruction set */
    const int64_t c = int64_t(q);
    return q < double(c) ? c - 1 : c;
}

size_t bucketOf(int64_t x, int64_t y)
{
    const uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
    return size_t((h ^ (h >> 29)) & grid.mask);
}

void unlink(int i)
{
    Node& e = grid.node[i];
    if (e.cx == Nowhere)
        return;
    std::fill_n(&grid.box[4 * static_cast<size_t>(i)], 4, NAN);
    const int p = e.prev, n = e.next;
    if (p >= 0)
        grid.node[p].next = n;
    else
        grid.head[bucketOf(e.cx, e.cy)] = n;
    if (n >= 0)
        grid.node[n].prev = p;
    e.cx = Nowhere;
}

/* The node into the cell of its point, when that is another cell (or none). */
void relink(int i, const double Q[3])
{
    Node& e = grid.node[i];
    const int64_t x = cellOf(Q[0]), y = cellOf(Q[1]);
    if (x == e.cx && y == e.cy)
        return;
    unlink(i);
    if (x == Nowhere || y == Nowhere)
        return;
    e.cx = x;
    e.cy = y;
    /* the bounds only where they name the cell alone, not at the clamped ends; cell -1 ends
     * at -0, where the quotient stops rounding to -0 (cell 0) */
    const bool inner = x > -CellMax && x < CellMax && y > -CellMax && y < CellMax;
    double* b2 = &grid.box[4 * static_cast<size_t>(i)];
    const int64_t c[2] = {x, y};
    for (int k = 0; k < 2; k++) {
        b2[2 * k] = inner ? double(c[k]) * CellSize : NAN;
        b2[2 * k + 1] = !inner ? NAN : c[k] == -1 ? -0.0 : double(c[k] + 1) * CellSize;
    }
    int32_t& h = grid.head[bucketOf(x, y)];
    e.prev = -1;
    e.next = h;
    if (h >= 0)
        grid.node[h].prev = i;
    h = i;
}

/* The boundary records may be gone already: their slots are only looked up in a grid that
 * holds them. */
void gridFree()
{
    grid = Grid{};
    TrfGridMove = tTrfGridMove{};
}

bool gridNew()
{
    gridFree();
    const int n = Traffic.nObjs > 0 ? Traffic.nObjs : 0;
    /* eight buckets an object: a search's few cells then rarely share a bucket with another
     * occupied cell (at two an object a search walked 2.4 nodes of other cells, of 9) */
    size_t buckets = 64;
    while (buckets < 8 * static_cast<size_t>(n))
        buckets *= 2;
    try {
        grid.head.assign(buckets, -1);
        grid.node.assign(n, Node{});
        grid.box.assign(4 * static_cast<size_t>(n), NAN);
        grid.near.assign(n, -1);
    } catch (const std::bad_alloc&) {
        grid = Grid{};
        return false;
    }
    grid.mask = buckets - 1;
    TrfGridMove = tTrfGridMove{grid.node.data(), grid.box.data(), grid.node.size()};
    for (int i = 0; i < n; i++) {
        tTrafficBoundInfo* b = traffic.ObjsPriv[i].BoundInfo;
        if (!b)
            continue;
        b->GridSlot = i + 1;
        /* a radius that is not a number makes the search's distance test pass at any distance */
        grid.maxRadius = std::isfinite(b->Radius) ? std::max(grid.maxRadius, b->Radius) : 1e300;
        const double corner = std::fabs(b->Length) + std::fabs(b->HalfWidth);
        grid.maxCorner = std::isfinite(corner) ? std::max(grid.maxCorner, corner) : INFINITY;
        TrfDetect_GridMove(i + 1, b->Q);
    }
    return true;
}

} // namespace

tTrfGridMove TrfGridMove{};

void TrfDetect_GridRelink(int i, const double Q[3])
{
    relink(i, Q);
}

double TrfDetect_GridMaxRadius(void)
{
    return grid.maxRadius;
}

namespace {

/* The objects near P (see TrfDetect_GridNear); with dir, those of TrfDetect_GridNearAhead. A
 * rectangle's corners lie within Length + HalfWidth of its reference point (its axes are unit),
 * so an object whose point lies more than maxCorner behind P along dir, and 1 m more against
 * rounding, has no corner ahead of P: it is left out. Within reach in y (x) such points lie
 * beyond a bound in x (y) where dir has an x (y) part, so the search's square is cut to the box
 * around the rest first (on a road along x or y about half the cells). Without dir the factors
 * are 0 and the least distance 0: every object passes. */
int near(const double P[3], double reach, const double* dir, const int32_t** idx)
{
    int32_t* a = grid.near.data();
    *idx = a;
    if (grid.node.empty() || !(reach >= 0))
        return 0;
    double lo[2] = {-reach, -reach}, hi[2] = {reach, reach};   /* m, about P */
    const double behind = grid.maxCorner + 1;
    const bool half = dir != nullptr && behind < INFINITY;
    const double ux = half ? dir[0] : 0, uy = half ? dir[1] : 0, least = half ? -behind : 0;
    if (half) {
        for (int k = 0; k < 2; k++) {
            /* u_k (p_k - P_k) >= -behind - |u_j| reach; a bound that is not a number cuts nothing */
            const double u = dir[k], w = behind + std::fabs(dir[1 - k]) * reach;
            if (u > 0)
                lo[k] = std::max(lo[k], -w / u);
            else if (u < 0)
                hi[k] = std::min(hi[k], w / -u);
        }
    }
    const int64_t x0 = cellOf(P[0] + lo[0]), x1 = cellOf(P[0] + hi[0]);
    const int64_t y0 = cellOf(P[1] + lo[1]), y1 = cellOf(P[1] + hi[1]);
    if (x0 == Nowhere || x1 == Nowhere || y0 == Nowhere || y1 == Nowhere)
        return 0;
    /* the cells' objects whose point lies within the box; the point is the one the last move
     * placed, which the boundary record holds as well */
    int n = 0;   /* each index once: within the room */
    const Node* node = grid.node.data();
    for (int64_t x = x0; x <= x1; x++)
        for (int64_t y = y0; y <= y1; y++)
            for (int i = grid.head[bucketOf(x, y)]; i >= 0;) {
                const Node& e = node[i];
                const double dx = e.x - P[0], dy = e.y - P[1];
                if (e.cx == x && e.cy == y && dx >= lo[0] && dx <= hi[0] && dy >= lo[1] && dy <= hi[1] &&
                    !(dx * ux + dy * uy < least))
                    a[n++] = i;
                i = e.next;
            }
    return n;
}

} // namespace

int TrfDetect_GridNear(const double P[3], double reach, const int32_t** idx)
{
    return near(P, reach, nullptr, idx);
}

int TrfDetect_GridNearAhead(const double P[3], double reach, const double dir[2], const int32_t** idx)
{
    return near(P, reach, dir, idx);
}

int TrfDetect_New(int capacity)
{
    TrfDetect_Delete();
    auto* r = static_cast<tTrfDetect*>(std::calloc(1, sizeof(tTrfDetect)));
    auto* c = static_cast<tTrfDetectCand*>(
        std::calloc(static_cast<size_t>(capacity > 0 ? capacity : 1), sizeof(tTrfDetectCand)));
    if (!r || !c) {
        std::free(r);
        std::free(c);
        LogErrF(EC_Init, "Traffic: failed to allocate memory for autonomous traffic detection module");
        return -1;
    }
    r->Cand = c;
    r->Capacity = capacity > 0 ? capacity : 0;
    if (!gridNew()) {
        std::free(r);
        std::free(c);
        LogErrF(EC_Init, "Traffic: failed to allocate memory for autonomous traffic detection module");
        return -1;
    }
    TrfDetect = r;
    return 0;
}

void TrfDetect_Delete(void)
{
    gridFree();
    if (!TrfDetect)
        return;
    std::free(TrfDetect->Cand);
    std::free(TrfDetect);
    TrfDetect = nullptr;
}

void TrfDetect_FillReq(const tTrafficObj* obj, const tTrafficObjPriv* priv, double ahead)
{
    tEHorizonReq& q = TrfDetect->Req;
    q.ReqLength = ahead + priv->CoM2Front;
    q.S = obj->sRoad;
    q.nPath = 0;
    const tTrafficPathSel& sel = priv->PathSel;
    if (sel.PathMode == 2) {
        const int n = sel.nDynPath < EHORIZON_MAX_ELEMS ? sel.nDynPath : EHORIZON_MAX_ELEMS;
        q.nPath = n > 0 ? n : 0;
        for (int k = 0; k < q.nPath; k++)
            q.PathIds[k] = sel.DynPathIds[k];
        /* on a junction the position runs along the connection, whose stored lengths differ */
        if (obj->onJunction && sel.DynPathExit[0] > 0)
            q.S = obj->sRoad * (sel.DynPathLen[0] / sel.DynPathExit[0]);
    }
}

int TrfDetect_InitHorizon(int i)
{
    if (i < 0 || i >= Traffic.nObjs)
        return 0;
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    tAutoDrv* d = p.AutoDrv;
    if (!d || !TrfDetect || !d->Horizon)
        return 0;
    d->range = d->DistPreview;
    TrfDetect_FillReq(&o, &p, d->DistPreview);
    /* a failure repeats at the driver's first step */
    EHorizon_Update(d->Horizon, &TrfDetect->Req);
    return 0;
}

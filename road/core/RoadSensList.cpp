/* Sensor object lists (oriented boxes of the scene objects) and traffic sign lists: prepared
 * once from a finished road, then asked many times per second for what lies in an area. */
#include "road/core/roadSensList.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadSensObj.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Shared tolerance for near-zero vector lengths, for positions along a track and for key
// comparisons in the area queries.
constexpr double Eps = 1e-9;
constexpr double DegToRad = 0.017453292519943295;

/* One box: its centre and id first, as every record of an x/y index begins. */
struct tRoadSensBoxRec {
    // Must stay the first member: the index is handed a pointer to `key`, and both the queries and
    // the deletion treat that pointer as the address of the whole record.
    double  key[3];
    int32_t objId;
    tRoadSensBox box;
};

/* Local frame Rz(yaw) Ry(pitch) Rx(roll): its first two columns. */
void frameAxes(double yaw, double pitch, double roll, double x[3], double y[3])
{
    // Angles are in radians. With yaw at 90 degrees and no pitch or roll, x becomes (0, 1, 0) and
    // y becomes (-1, 0, 0); a positive pitch tips x downwards.
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch),
                 sp = std::sin(pitch), cr = std::cos(roll), sr = std::sin(roll);
    x[0] = cy * cp;
    x[1] = sy * cp;
    x[2] = -sp;
    y[0] = cy * sp * sr - sy * cr;
    y[1] = sy * sp * sr + cy * cr;
    y[2] = cp * sr;
}

// Allocates one record and hands it to the list's index, which keeps it until
// RoadSensObjListDelete. Returns false when memory runs out or the index refuses the record;
// callers then stop adding boxes for the current object.
bool addBox(tRoadSensObjList* list, int objId, int cls, const double c[3], const double x[3],
            const double y[3], double length, double width, double height)
{
    auto* rec = static_cast<tRoadSensBoxRec*>(calloc(1, sizeof(tRoadSensBoxRec)));
    if (rec == nullptr)
        return false;
    std::memcpy(rec->key, c, sizeof rec->key);
    rec->objId = objId;
    tRoadSensBox& b = rec->box;
    b.length = length;
    b.width = width;
    b.height = height;
    std::memcpy(b.xAxis, x, sizeof b.xAxis);
    std::memcpy(b.yAxis, y, sizeof b.yAxis);
    // Copies three doubles starting at `b.x`, so the three centre coordinates have to stay
    // adjacent in tRoadSensBox.
    std::memcpy(&b.x, c, 3 * sizeof(double));
    b.objId = objId;
    b.cls = cls;
    // After a failed insert nothing else refers to the record, so it is freed here.
    if (roadXYIndexInsert(&list->Index, rec->key, rec->key) != 0) {
        free(rec);
        return false;
    }
    return true;
}

/* A box of the frame (x, y) whose centre lies at p plus the local offset. */
bool addFrameBox(tRoadSensObjList* list, int objId, int cls, const double p[3], double yaw,
                 double pitch, double roll, const double off[3], double length, double width,
                 double height)
{
    double x[3], y[3], z[3];
    frameAxes(yaw, pitch, roll, x, y);
    // The third axis is the cross product x × y, which keeps the frame right-handed.
    z[0] = x[1] * y[2] - x[2] * y[1];
    z[1] = x[2] * y[0] - x[0] * y[2];
    z[2] = x[0] * y[1] - x[1] * y[0];
    double c[3];
    // Turns the local offset into road coordinates. With a yaw of 90 degrees, an offset of (0.1,
    // 0, 0) shifts the centre by 0.1 along the road's y axis.
    for (int i = 0; i < 3; ++i)
        c[i] = p[i] + off[0] * x[i] + off[1] * y[i] + off[2] * z[i];
    return addBox(list, objId, cls, c, x, y, length, width, height);
}

// Depth, width and height of a light's box by its type. A type that matches no branch, such as 13,
// gives three zeros.
void lightSize(int type, double* d, double* w, double* h)
{
    struct Size {
        double d, w, h;
    };
    Size s = {0, 0, 0};
    if (type >= 0 && type <= 5)
        s = {0.42, 0.26, 0.78};
    else if (type == 6)
        s = {0.25, 0.15, 0.45};
    else if (type >= 7 && type <= 10)
        s = {0.42, 0.26, 0.52};
    else if (type == 11 || type == 12)
        s = {0.575, 0.35, 0.7};
    else if (type == 14)
        s = {0.47, 0.26, 0.26};
    else if (type == 15)
        s = {0.47, 0.26, 0.52};
    *d = s.d;
    *w = s.w;
    *h = s.h;
}

// Finds the slot an item hangs on. The result is null if the id has no entry, the entry is not a
// mount or the slot number is out of range; callers then fall back to zero angles.
const tRoadMountSlot* slotOf(tRoad* road, const tRoadMountItem* item)
{
    const tRoadObj* me = roadObjEntry(road, item->MountId);
    if (me == nullptr || me->Type != OT_Mount)
        return nullptr;
    const auto* m = static_cast<const tRoadMount*>(me->Record);
    return item->Slot >= 0 && item->Slot < m->nSlots ? &m->Slots[item->Slot] : nullptr;
}

/* Cross-section of a barrier by kind and post kind. */
struct BarrierSection {
    int cls;
    double length, width;   /* 0: the spacing, resp. the barrier width */
    // When set, a post box takes `length` and `width` from here; otherwise barrierBoxes uses the
    // spacing and the barrier's own width, so that neighbouring boxes join up.
    bool perPost;           /* length and width fixed */
    double postLat;         /* times side */
    double postZ;
    // Posts with this flag get horizontal axes and so stand vertically on a slope; the others tilt
    // with the track.
    bool upright;
    double bandH, bandZ;    /* 0: no band */
};

// Picks the boxes that stand for a barrier. False means that this kind, or this combination of
// kind and post kind, has none, and the barrier is left out.
bool barrierSection(const tRoadTrfBarrierParam& b, BarrierSection* s)
{
    const double w = b.width, h = b.height, d = b.spacing;
    *s = {};
    if (b.kind >= 1 && b.kind <= 3) {
        s->upright = true;
        // Height of the band and height of its centre. The centre lies half a band below h, so the
        // top edge is level with h: with h = 1 and kind 2 the band is 0.62 high, centred at 0.69,
        // and reaches from 0.38 to 1.
        const double band[3][2] = {{0.3, h - 0.15}, {0.62, h - 0.31}, {0.94, h - 0.47}};
        s->bandH = band[b.kind - 1][0];
        s->bandZ = band[b.kind - 1][1];
        switch (b.postKind) {
        // The braces build a complete new section before it is assigned, so the band values set
        // above can be read on the right and survive. The offset (w - 0.1) / 2 puts the outer face
        // of a 0.1 wide post level with the barrier's edge: w = 0.5 gives 0.2, a post from 0.15 to
        // 0.25. The centre at h / 2 - 0.1 lets a box of height h reach 0.1 below the track point.
        case 1: *s = {20, 0.1, 0.1, true, (w - 0.1) / 2, h / 2 - 0.1, true, s->bandH, s->bandZ}; break;
        case 2: *s = {21, 0.055, 0.1, true, (w - 0.1) / 2, h / 2 - 0.1, true, s->bandH, s->bandZ}; break;
        case 99: *s = {22, d, w, false, 0, h / 2, true, s->bandH, s->bandZ}; break;
        case 100: *s = {23, d, w, false, 0, h / 2, true, s->bandH, s->bandZ}; break;
        default: return false;
        }
        return true;
    }
    // These kinds are solid bodies without a band, one box per spacing, resting on the track point
    // because the centre is at h / 2.
    switch (b.kind) {
    case 5: *s = {22, d, w, false, 0, h / 2, false, 0, 0}; return true;
    case 6: *s = {23, d, w, false, 0, h / 2, false, 0, 0}; return true;
    case 7: *s = {23, d, w, false, 0, h / 2, true, 0, 0}; return true;
    default: return false;
    }
}

// Scales v to length 1. A vector that is nearly zero has no direction: it stays unchanged and
// false is returned.
bool unitOf(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l < Eps)
        return false;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
    return true;
}

// State carried through one build of a list, so that all reference lines share the target list,
// the flags and a single evaluation handle.
struct Collector {
    tRoad* road;
    tRoadSensObjList* list;
    int flags;
    tRoadEvalHandle* h;   /* made on the first barrier */
    // Remembers the attempt, not its success: if the handle cannot be made, later barriers give up
    // at once instead of trying again.
    bool triedHandle;
};

// Steps along the barrier's track by its spacing and adds a post box, a band box or both at each
// position.
void barrierBoxes(Collector& c, const tRoadObjPlace* pl)
{
    tRoad* road = c.road;
    const int id = pl->ObjId;
    auto* o = reinterpret_cast<tRoadLineObj*>(const_cast<tRoadObjPlace*>(pl));
    const tRoadTrfBarrierParam& b = o->B;
    if (b.mode > 2)
        return;
    // The track list is made on demand. `o->Track` is read again afterwards, since everything
    // below depends on it.
    if (o->Track == nullptr && roadTrackListCreate(road, id, 0.5) < 0)
        return;
    if (o->Track == nullptr)
        return;
    if (!c.triedHandle) {
        c.triedHandle = true;
        c.h = RoadNewEvalHandle(road, 168, 7, "SensObjList");
    }
    if (c.h == nullptr)
        return;
    BarrierSection sec;
    if (!barrierSection(b, &sec))
        return;
    const int tRef = b.tRef;
    const int side = tRef >= 1 || ((tRef == 0 || tRef == 100) && b.t < 0) ? 1 : -1;
    // Facing of the boxes: from the sign of t when tRef is 0 or 100, else from the side of the
    // lane the barrier depends on, else from the sign of tRef. A t of exactly 0 counts as
    // negative.
    int o1;
    const tRoadObj* dep = roadObjEntry(road, o->H.DependsOn);
    if (tRef == 0 || tRef == 100)
        o1 = b.t > 0 ? 1 : -1;
    else if (dep != nullptr && dep->Type == OT_Lane)
        o1 = static_cast<const tRoadLane*>(dep->Record)->Side == 0 ? 1 : -1;
    else
        o1 = tRef < 0 ? -1 : 1;
    // f multiplies both the x and the y axis. Reversing two axes is a half turn, so the frame
    // stays right-handed and the box fills the same space, only facing the other way.
    const double f = road->DrivingSide == 1 ? -o1 : o1;
    // ROAD_SOL_BARRIERS asks for both parts, the other two flags for one part each. A section
    // without a band never yields band boxes.
    const bool posts = (c.flags & (ROAD_SOL_BARRIERS | ROAD_SOL_POSTS)) != 0;
    const bool bands = (c.flags & (ROAD_SOL_BARRIERS | ROAD_SOL_BANDS)) != 0 && sec.bandH > 0;
    if (!posts && !bands)
        return;
    const tRoadTrackList* tl = o->Track;
    const double d = b.spacing;
    // The spacing is the loop's step and a divisor, so it has to be positive; written this way the
    // test also turns down NaN. At least one element is needed because `elem[0]` is read below.
    if (!(d > 0) || tl->nElem <= 0)
        return;
    /* Pattern positions count from the start of the connected list the track belongs to. */
    double q = d / 2;
    if (tl->ctlId >= 0 && tl->ctlOffset > 0) {
        // Finds the first pattern position on this track. With d = 4 the positions in the
        // connected list are 2, 6, 10; a track starting at offset 5 gets n = ceil(0.75) = 1 and q
        // = 1.5 * 4 - 5 = 1, which is position 6. Eps keeps a position that falls exactly on the
        // track's start from being lost to rounding.
        const double n = std::ceil(tl->ctlOffset / d - 0.5 - Eps);
        q = (std::max(n, 0.0) + 0.5) * d - tl->ctlOffset;
    }
    // q runs in the direction of the connected list. If the track runs the opposite way, the same
    // place is found at length - q in the track's own measure.
    const bool against = tl->ctlDir == -1;
    int e = 0;
    double z = tl->elem[0].zStart;
    for (; q < tl->length - Eps; q += d) {
        const double ct = against ? tl->length - q : q;
        // e is kept between positions, so the search usually moves little. It goes forwards or
        // backwards because ct falls when the track runs against the list; in that case the first
        // position walks from element 0 to the far end.
        while (e < tl->nElem - 1 && ct > tl->elem[e].offset + tl->elem[e].length - Eps)
            ++e;
        while (e > 0 && ct < tl->elem[e].offset - Eps)
            --e;
        const tRoadTrackElem& el = tl->elem[e];
        // The Eps in the search can leave ct just outside the chosen element, so the local
        // position is clamped to it.
        const double u = std::clamp(ct - el.offset, 0.0, el.length);
        // The height found at the previous position is passed in through P[2], starting from the
        // track's zStart. A position that fails to evaluate leaves z as it was.
        double P[3] = {0, 0, z}, N[3], T[3], L[3];
        if (roadTrackElemEval(c.h, &el, u, P, N, T, L, nullptr) != 0)
            continue;
        z = P[2];
        // Lateral direction without its vertical part. Offsets across the barrier are measured
        // horizontally, even where the surface is banked.
        double Lh[3] = {L[0], L[1], 0};
        if (!unitOf(Lh))
            continue;
        if (posts) {
            double x[3] = {f * T[0], f * T[1], sec.upright ? 0 : f * T[2]};
            double y[3] = {f * L[0], f * L[1], sec.upright ? 0 : f * L[2]};
            const double lat = sec.postLat * side;
            const double cen[3] = {P[0] + lat * Lh[0], P[1] + lat * Lh[1], P[2] + sec.postZ};
            // An axis without a direction only skips this box, while a failed addBox ends the
            // whole barrier. The order of the conditions makes that difference.
            if (unitOf(x) && unitOf(y) &&
                !addBox(c.list, id, sec.cls, cen, x, y, sec.perPost ? sec.length : d,
                        sec.perPost ? sec.width : b.width, b.height))
                return;
        }
        if (bands) {
            // The band follows the slope along the track but stays level across it. Each one is d
            // long and centred d from the next, so together they form a continuous strip.
            double x[3] = {f * T[0], f * T[1], f * T[2]};
            double y[3] = {f * Lh[0], f * Lh[1], 0};
            // Sets the 0.05 thick band level with the edge opposite the posts, hence -side. A
            // width of 0.5 with side 1 gives -0.225, a band from -0.25 to -0.2.
            const double lat = (b.width - 0.05) / 2 * -side;
            const double cen[3] = {P[0] + lat * Lh[0], P[1] + lat * Lh[1], P[2] + sec.bandZ};
            if (unitOf(x) && !addBox(c.list, id, 30, cen, x, y, d, 0.05, sec.bandH))
                return;
        }
    }
}

// Expands one object into its placed instances and adds a box for each. Any type other than guide
// post and tree strip is handled as a geometry object.
void instanceBoxes(Collector& c, int id, int type)
{
    tRoad* road = c.road;
    if (!roadObjIsValid(road, id))
        return;
    tRoadSensObjInstance* inst = nullptr;
    int n = 0;
    if (type == OT_GuidePost)
        n = roadGuidePostInstances(road, id, &inst);
    else if (type == OT_TreeStrip)
        n = roadTreeStripInstances(road, id, 1, 10, &inst);
    else
        n = roadGeoObjInstances(road, id, 1, &inst);
    const tRoadObj* e = roadObjEntry(road, id);
    // A count of zero or below, or a missing array, adds nothing.
    for (int i = 0; i < n && inst != nullptr; ++i) {
        const tRoadSensObjInstance& in = inst[i];
        const double p[3] = {in.x, in.y, in.z};
        double off[3] = {0, 0, 0}, len = 0, wid = 0, hei = 0;
        int cls = 0;
        if (type == OT_GuidePost) {
            cls = 40;
            len = 0.12, wid = 0.13, hei = 1.15;
            // Half the width of 0.13, so one side face passes through the instance's position. The
            // height offset makes the box reach from 0.1 below that position to 1.05 above it.
            off[1] = 0.065;
            off[2] = 0.475;
        } else if (type == OT_TreeStrip) {
            cls = 50;
            // Only a slim trunk is modelled, not the crown. With a scale of 1 the box is 8 high
            // and centred at 3.9, from -0.1 to 7.9; a scaleZ of 2 gives -0.1 to 15.9, so the foot
            // always reaches 0.1 below the instance's position.
            len = 0.2 * in.scaleX, wid = 0.2 * in.scaleY, hei = 8 * in.scaleZ;
            off[2] = 4 * in.scaleZ - 0.1;
        } else {
            cls = 60;
            // Three minima followed by three maxima in the object's own frame. A range from -1 to
            // 3 in x gives a length of 4 and a centre offset of 1.
            const double* bb = static_cast<const tRoadGeoObj*>(e->Record)->P.SensorBBox;
            len = bb[3] - bb[0], wid = bb[4] - bb[1], hei = bb[5] - bb[2];
            for (int k = 0; k < 3; ++k)
                off[k] = (bb[k] + bb[k + 3]) / 2;
        }
        // Instance angles are in degrees, whereas the frame needs radians.
        if (!addFrameBox(c.list, id, cls, p, in.heading * DegToRad, in.pitch * DegToRad,
                         in.roll * DegToRad, off, len, wid, hei))
            break;
    }
    // The instance array belongs to this function once the call returns, and it is released after
    // a normal end and after an early break alike.
    free(inst);
}

// Adds the boxes of all objects on one reference line whose kind is selected by the flags. A
// missing line or one without object lists adds nothing.
void collect(Collector& c, const tRoadRefLine* rl)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    tRoad* road = c.road;
    const auto& L = rl->ObjLists->Lists;
    auto each = [&](int kind, auto fn) {
        const tRoadObjList& list = L[kind];
        for (int i = 0; i < list.Count; ++i)
            if (list.Items[i] != nullptr)
                fn(list.Items[i]);
    };
    // Posts and bands come from the same barrier, so the three flags share one pass and
    // barrierBoxes sorts out which parts are wanted.
    if ((c.flags & (ROAD_SOL_BARRIERS | ROAD_SOL_POSTS | ROAD_SOL_BANDS)) != 0)
        each(OLK_TrfBarrier, [&](const tRoadObjPlace* p) { barrierBoxes(c, p); });
    if ((c.flags & ROAD_SOL_GEOMETRY) != 0)
        each(OLK_Geometry, [&](const tRoadObjPlace* p) { instanceBoxes(c, p->ObjId, OT_Geometry); });
    if ((c.flags & ROAD_SOL_GUIDEPOSTS) != 0)
        each(OLK_GuidePost, [&](const tRoadObjPlace* p) { instanceBoxes(c, p->ObjId, OT_GuidePost); });
    if ((c.flags & ROAD_SOL_TREES) != 0)
        each(OLK_TreeStrip, [&](const tRoadObjPlace* p) { instanceBoxes(c, p->ObjId, OT_TreeStrip); });
    if ((c.flags & ROAD_SOL_LIGHTS) != 0)
        each(OLK_TrfLight, [&](const tRoadObjPlace* p) {
            const auto* l = reinterpret_cast<const tRoadTrfLight*>(p);
            const tRoadMountSlot* s = slotOf(road, &l->I);
            double dd, w, h;
            lightSize(l->LightType, &dd, &w, &h);
            // Moves the centre forward by half the depth, so the rear face sits at the light's
            // position: a depth of 0.42 puts the centre 0.21 ahead.
            const double off[3] = {dd / 2, 0, 0};
            addFrameBox(c.list, p->ObjId, 12, p->Pos, s != nullptr ? s->WYaw : 0,
                        s != nullptr ? s->WPitch : 0, s != nullptr ? s->WRoll : 0, off, dd, w, h);
        });
    if ((c.flags & ROAD_SOL_SIGNS) != 0)
        each(OLK_TrfSign, [&](const tRoadObjPlace* p) {
            const auto* sg = reinterpret_cast<const tRoadTrfSign*>(p);
            const tRoadMountSlot* s = slotOf(road, &sg->I);
            // Half of the 0.005 plate thickness, so that the back of the plate lies at the sign's
            // position.
            const double off[3] = {0.0025, 0, 0};
            addFrameBox(c.list, p->ObjId, 11, p->Pos, s != nullptr ? s->WYaw : 0,
                        s != nullptr ? s->WPitch : 0, s != nullptr ? s->WRoll : 0, off, 0.005,
                        s != nullptr ? s->Width : 0, s != nullptr ? s->FaceHeight : 0);
        });
    if ((c.flags & ROAD_SOL_POLES) != 0)
        each(OLK_Mount, [&](const tRoadObjPlace* p) {
            const auto* m = reinterpret_cast<const tRoadMount*>(p);
            // Mounts of other kinds get no pole box.
            if (m->P.kind != 1 && m->P.kind != 5)
                return;
            // The mount's position is the foot of the pole, so the centre is raised by half the
            // pole's height along its tilted axis.
            const double off[3] = {0, 0, m->PoleHeight / 2};
            addFrameBox(c.list, p->ObjId, 10, p->Pos, m->HeadingRes, m->Pitch, m->Roll, off,
                        2 * m->Thickness, 2 * m->Thickness, m->PoleHeight);
        });
}

/* Entries of one sorted axis whose key lies in [lo, hi]: [first, last) indices. */
void axisRange(double* const* items, int n, int axis, double lo, double hi, int* first, int* last)
{
    // The items must be sorted in ascending order of this axis. Both limits are widened by Eps,
    // and equal keys are all taken: keys 1, 2, 2, 5 with lo = hi = 2 give the range [1, 3).
    auto key = [axis](const double* rec) { return rec[axis]; };
    *first = static_cast<int>(std::lower_bound(items, items + n, lo - Eps,
                                               [&](const double* r, double v) { return key(r) < v; }) -
                              items);
    *last = static_cast<int>(std::upper_bound(items, items + n, hi + Eps,
                                              [&](double v, const double* r) { return v < key(r); }) -
                             items);
}

/* The walk both area queries share: fn(record) for each entry inside the polygon, in the sorted
 * order of the axis with fewer candidates, until fn returns false. */
template <class Fn>
void areaWalk(const tRoadXYIndex& idx, const tRoadSensArea* area, Fn fn)
{
    const int n = area->nPoints;
    // Bounding rectangle of the polygon. The start values lie beyond any road coordinate, so the
    // first point replaces them.
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], area->Points[i][k]);
            hi[k] = std::max(hi[k], area->Points[i][k]);
        }
    int f[2], l[2];
    axisRange(idx.ByX, idx.Count, 0, lo[0], hi[0], &f[0], &l[0]);
    axisRange(idx.ByY, idx.Count, 1, lo[1], hi[1], &f[1], &l[1]);
    if (l[0] <= f[0] || l[1] <= f[1])
        return;
    // Walks the shorter candidate range: with 500 entries by x and 20 by y, the 20 are tested.
    // Ties go to x. The order in which fn sees the entries therefore depends on the area.
    const int axis = l[0] - f[0] <= l[1] - f[1] ? 0 : 1;
    const int other = 1 - axis;
    double* const* items = axis == 0 ? idx.ByX : idx.ByY;
    for (int i = f[axis]; i < l[axis]; ++i) {
        const double* rec = items[i];
        // The rectangle test on the other axis is cheap and spares most candidates the polygon
        // test.
        if (rec[other] < lo[other] - Eps || rec[other] > hi[other] + Eps)
            continue;
        // Only the record's own position is tested. A box whose centre lies outside is not
        // reported, even if a part of it reaches into the area.
        if (roadPointInPolygon(rec, n, area->Points) == 0)
            continue;
        if (!fn(rec))
            return;
    }
}

// Both area queries call this first, because areaWalk itself reads the points without checking the
// area.
bool areaValid(const tRoadSensArea* area)
{
    /* The polygon array holds 10 points: a larger count would read past it. */
    return area != nullptr && area->nPoints >= 1 && area->nPoints <= ROAD_SENS_AREA_MAX_POINTS;
}

// Copies at most size - 1 characters and always ends the text; longer text is cut and null becomes
// an empty string. size has to be at least 1.
void copyText(char* dst, size_t size, const char* src)
{
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

void fillSignInfo(tRoad* road, const tRoadTrfSign* s, tRoadTrfSignInfo* out)
{
    // Clears everything first, so direction, route distance and the sensor values stay zero until
    // a caller sets them. Callers must therefore write those fields after this call, not before
    // it.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->ObjId = s->I.Place.ObjId;
    std::memcpy(out->Pos, s->I.Place.Pos, sizeof out->Pos);
    std::memcpy(out->FaceDir, s->I.Dir, sizeof out->FaceDir);
    out->Height = s->SlotHeight;
    out->Attr = s->Attr;
    copyText(out->Type, sizeof out->Type, s->SignType != nullptr ? s->SignType->Name : nullptr);
    copyText(out->Value, sizeof out->Value, s->Value);
    out->TypeNo = s->SignType != nullptr ? s->SignType->No : -1;
    out->Width = s->Width;
    out->Height2 = s->Height;
    out->Flag = static_cast<char>(s->Flag);
    for (int k = 0; k < 2; ++k) {
        const tRoadTrfSignSuppl* su = s->Suppl[k];
        // An empty supplement slot stays all zero, with TypeNo 0, while a supplement that is
        // present but has no type gets TypeNo -1.
        if (su == nullptr)
            continue;
        copyText(out->Suppl[k].Type, sizeof out->Suppl[k].Type,
                 su->Type != nullptr ? su->Type->Name : nullptr);
        copyText(out->Suppl[k].Value, sizeof out->Suppl[k].Value, su->Value);
        out->Suppl[k].TypeNo = su->Type != nullptr ? su->Type->No : -1;
        out->Suppl[k].Width = su->Width;
        out->Suppl[k].Height = su->Height;
    }
    (void)road;
}

// Expects idx >= 0, which its callers check first. Roads with the old route model keep routes in a
// slot array that can have gaps, hence the null test.
bool routeExists(tRoad* road, int idx)
{
    if ((road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0)
        return idx < road->OldRoutes.nSlots && road->OldRoutes.Slots[idx] != nullptr;
    return RoadGetRouteObjId(road, idx) >= 0;
}

} // namespace

/* ---------------- Sensor object lists ---------------- */

tRoadSensObjList* RoadSensObjListNew(tRoad* road, int flags)
{
    if (road == nullptr || flags == 0)
        return nullptr;
    auto* list = static_cast<tRoadSensObjList*>(calloc(1, sizeof(tRoadSensObjList)));
    if (list == nullptr)
        return nullptr;
    list->Road = road;
    // Has to run before collecting, since barrierBoxes reads the connection offset and direction
    // from the track lists.
    if ((flags & (ROAD_SOL_BARRIERS | ROAD_SOL_POSTS | ROAD_SOL_BANDS)) != 0)
        roadTrackListsUpdateIfNeeded(road, 3);
    Collector c = {road, list, flags, nullptr, false};
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (tRoadLink* link = road->Links.Slots[i])
            collect(c, &link->RefLine);
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        for (int k = 0; j != nullptr && j->RefLines != nullptr && k < j->nRefLineSlots; ++k)
            collect(c, j->RefLines[k]);
    }
    // One handle has served all barriers, so it is released only after links and junctions are
    // both done. It is still null if no barrier needed it.
    RoadDeleteEvalHandle(c.h);
    return list;
}

void RoadSensObjListDelete(tRoadSensObjList* list)
{
    if (list == nullptr)
        return;
    // ByX and ByY refer to the same records, so freeing through one of them releases each record
    // once. This must come before the index gives up its arrays.
    for (int i = 0; i < list->Index.Count; ++i)
        free(list->Index.ByX[i]);
    roadXYIndexFree(&list->Index);
    free(list);
}

int RoadSensObjListCount(const tRoadSensObjList* list)
{
    return list != nullptr ? list->Index.Count : 0;
}

// Fills the caller's Boxes array, which needs room for nMax pointers. The pointers lead into the
// list and are valid only until it is deleted.
int RoadSensObjListInArea(const tRoadSensObjList* list, const tRoadSensArea* area,
                          tRoadSensObjResult* result)
{
    if (result == nullptr)
        return 0;
    result->n = 0;
    if (list == nullptr || !areaValid(area) || result->Boxes == nullptr || area->nMax <= 0 ||
        list->Index.Count == 0)
        return 0;
    int n = 0;
    areaWalk(list->Index, area, [&](const double* rec) {
        result->Boxes[n++] = &reinterpret_cast<const tRoadSensBoxRec*>(rec)->box;
        // Ends the walk when the array is full. The boxes kept are the first in axis order, not
        // the nearest ones.
        return n < area->nMax;
    });
    result->n = n;
    return n;
}

/* ---------------- Traffic sign lists ---------------- */

tRoadTrfSignList* RoadTrfSignListNew(tRoad* road, int routeIndex, int nTypes, const int* types)
{
    if (road == nullptr || (routeIndex >= 0 && !routeExists(road, routeIndex)))
        return nullptr;
    auto* list = static_cast<tRoadTrfSignList*>(calloc(1, sizeof(tRoadTrfSignList)));
    if (list == nullptr)
        return nullptr;
    // The list keeps its own copy of the types, so the caller's array may go away. Without types
    // both the count and the pointer stay zero.
    if (nTypes > 0 && types != nullptr) {
        list->Types = static_cast<int*>(malloc(static_cast<size_t>(nTypes) * sizeof(int)));
        if (list->Types == nullptr) {
            free(list);
            return nullptr;
        }
        std::memcpy(list->Types, types, static_cast<size_t>(nTypes) * sizeof(int));
        list->nTypes = nTypes;
    }
    // The selection has to be complete before it is filled. Its Types pointer is borrowed from the
    // list, which alone frees the array.
    list->Sel.Road = road;
    list->Sel.nTypes = list->nTypes;
    list->Sel.Types = list->Types;
    roadTrfSignListFill(&list->Sel);
    return list;
}

void RoadTrfSignListDelete(tRoadTrfSignList* list)
{
    if (list == nullptr)
        return;
    // Only the index is released here; unlike the box lists, this list does not free the records
    // its index points to.
    roadXYIndexFree(&list->Sel.Index);
    free(list->Types);
    free(list);
}

int RoadTrfSignListInArea(const tRoadTrfSignList* list, const tRoadSensArea* area,
                          tRoadTrfSignResult* result)
{
    if (result == nullptr)
        return 0;
    std::memset(static_cast<void*>(result), 0, sizeof *result);
    if (list == nullptr || !areaValid(area) || list->Sel.Index.Count == 0)
        return 0;
    /* Nearest first: keep (distance, sign) pairs, fill the records once at the end. */
    struct Hit {
        double d2;
        const tRoadTrfSign* sign;
    } hits[ROAD_TRF_SIGN_HITS];
    int n = 0;
    const double* sp = area->SensPos;
    areaWalk(list->Sel.Index, area, [&](const double* rec) {
        const auto* s = reinterpret_cast<const tRoadTrfSign*>(rec);
        const double* p = s->I.Place.Pos;
        const double dx = p[0] - sp[0], dy = p[1] - sp[1], dz = p[2] - sp[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        // Insertion into an ascending list. The strict comparison leaves signs at equal distance
        // in the order they were found.
        int at = n;
        while (at > 0 && hits[at - 1].d2 > d2)
            --at;
        // The list is full and this sign is farther than all of it, or equally far as the last;
        // the walk still goes on, as a nearer sign may follow.
        if (at >= ROAD_TRF_SIGN_HITS)
            return true;
        // Index of the last slot to shift into; in a full list the farthest hit drops out. With
        // room for 3 and distances 1, 4, 9, a new 2 gives at = 1 and keep = 2, and the result is
        // 1, 2, 4.
        const int keep = std::min(n, int(ROAD_TRF_SIGN_HITS) - 1);
        for (int i = keep; i > at; --i)
            hits[i] = hits[i - 1];
        hits[at] = {d2, s};
        n = std::min(n + 1, int(ROAD_TRF_SIGN_HITS));
        return true;
    });
    for (int i = 0; i < n; ++i) {
        tRoadTrfSignInfo& info = result->Info[i];
        fillSignInfo(list->Sel.Road, hits[i].sign, &info);
        // Vector from the sensor to the sign in road axes, not turned into the sensor's heading.
        for (int k = 0; k < 3; ++k)
            info.SensDiff[k] = info.Pos[k] - sp[k];
        info.SensDist2 = hits[i].d2;
    }
    result->n = n;
    return n;
}

int RoadGetTrfSign(tRoad* road, int id, tRoadTrfSignInfo* info)
{
    // The type check comes first, as the record is cast to a sign below. A null info gives the
    // same code as a wrong id.
    if (roadObjCheck(road, "get traffic sign object", id, OT_TrfSign) != 0 || info == nullptr)
        return -7;
    fillSignInfo(road, static_cast<const tRoadTrfSign*>(roadObjEntry(road, id)->Record), info);
    return 0;
}

// Returns the number of signs or a negative code. The array in *out passes to the caller, who has
// to free it; it stays null when no sign is found.
int RoadGetTrfSignList(tRoad* road, int routeIndex, tRoadTrfSignInfo** out)
{
    if (road == nullptr)
        return -110;
    // -1 stands for all links of the road, 0 and above for a route that must exist; anything lower
    // is refused.
    if (out == nullptr || (routeIndex >= 0 && !routeExists(road, routeIndex)) || routeIndex < -1)
        return -21;
    if (roadCheckBusy(road) != 0)
        return -6;
    *out = nullptr;
    int n = 0, cap = 0;
    auto push = [&](const tRoadTrfSign* s, int dir, double dist) {
        if (n == cap) {
            // Capacity grows 16, 32, 64 and so on. The block can move, so entries are reached
            // through *out and no pointer to one is kept across a push.
            const int c2 = cap == 0 ? 16 : 2 * cap;
            void* p = roadReallocZero(*out, cap, c2, static_cast<int>(sizeof(tRoadTrfSignInfo)));
            if (p == nullptr)
                return false;
            *out = static_cast<tRoadTrfSignInfo*>(p);
            cap = c2;
        }
        fillSignInfo(road, s, &(*out)[n]);
        (*out)[n].Dir = dir;
        (*out)[n].RouteDist = dist;
        ++n;
        return true;
    };
    if (routeIndex == -1) {
        for (int i = 0; i < road->Links.nSlots; ++i) {
            tRoadLink* link = road->Links.Slots[i];
            const tRoadObjList* signs = link != nullptr ? roadLinkGetObjList(road, link, OLK_TrfSign)
                                                        : nullptr;
            for (int k = 0; signs != nullptr && k < signs->Count; ++k) {
                const auto* s = reinterpret_cast<const tRoadTrfSign*>(signs->Items[k]);
                // Distance from the start of the link, since s on the reference line need not be 0
                // there. The direction is always 1 here, as there is no route to compare with.
                if (s != nullptr && !push(s, 1, s->I.s - roadEvalLinkS(link, 0))) {
                    free(*out);
                    *out = nullptr;
                    return -4;
                }
            }
        }
        return n;
    }
    /* Along a route: every link it passes, in its direction. */
    tRoadRouteLinkInfo* links = nullptr;
    const int nl = RoadRouteGetLinkList(road, routeIndex, &links);
    for (int e = 0; e < nl; ++e) {
        const tRoadRouteLinkInfo& li = links[e];
        const tRoadObj* le = roadObjEntry(road, li.LinkObjId);
        // An entry whose id does not lead to a link is passed over, and the walk continues with
        // the next one.
        tRoadLink* link = le != nullptr && le->Type == OT_Link ? static_cast<tRoadLink*>(le->Record)
                                                               : nullptr;
        const tRoadObjList* signs = link != nullptr ? roadLinkGetObjList(road, link, OLK_TrfSign)
                                                    : nullptr;
        const int dir = li.Along ? 1 : -1;
        for (int k = 0; signs != nullptr && k < signs->Count; ++k) {
            // Against the link's direction the list is read from its end, so signs come out in
            // travel order.
            const int idx = dir == 1 ? k : signs->Count - 1 - k;
            const auto* s = reinterpret_cast<const tRoadTrfSign*>(signs->Items[idx]);
            if (s == nullptr)
                continue;
            // Distance from the route's origin. With s0 = 100, a reference line of 50 and a sign
            // at s = 10, the result is 110 along the link and 100 + 40 = 140 against it.
            const double dist = dir == 1 ? li.s0 + s->I.s : li.s0 + (li.RefLineLength - s->I.s);
            if (!push(s, dir, dist)) {
                free(links);
                free(*out);
                *out = nullptr;
                return -4;
            }
        }
    }
    free(links);
    return n;
}

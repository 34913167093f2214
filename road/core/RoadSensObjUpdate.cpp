/*
 * Scene objects in the builder update: resolving and checking each object's place, placing
 * mounts with the signs and lights in their slots, the instances of guide-post rows, tree strips
 * and geometry objects, and mirroring the objects of a reversed reference line.
 *
 * A check first clears the object's validity; only a complete placement sets it again, so users
 * that test validity never see a half-placed object.
 */
#include "road/core/roadSensObj.h"

#include "road/core/RoadPSpline.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"
#include "road/geometry/roadTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One tolerance for stations and offsets as well as for components of direction vectors. Two
// stations closer than this count as equal, and a vector whose parts are all below it counts as
// having no direction.
constexpr double Eps = 1e-9;
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;

using Mat3 = double[3][3];

void matMul(const Mat3 a, const Mat3 b, Mat3 out)
{
    // The product is built in a local matrix and copied at the end, so out may be the same array
    // as a or b.
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    memcpy(out, r, sizeof r);
}

/* Rz(yaw) Ry(pitch) Rx(roll). */
void rotZYX(double yaw, double pitch, double roll, Mat3 out)
{
    // The columns of the result are the forward, left and up axes of the turned frame. Forward is
    // (cz*cy, sz*cy, -sy): yaw 90 degrees with no pitch gives (0, 1, 0), and a positive pitch
    // points it downwards.
    const double cz = std::cos(yaw), sz = std::sin(yaw);
    const double cy = std::cos(pitch), sy = std::sin(pitch);
    const double cx = std::cos(roll), sx = std::sin(roll);
    const Mat3 z = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const Mat3 y = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const Mat3 x = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    Mat3 zy;
    matMul(z, y, zy);
    matMul(zy, x, out);
}

// Gives 0 for a vector with no usable length, so that rounding noise in two tiny components cannot
// turn into an arbitrary angle.
double atan2z(double y, double x)
{
    return std::fabs(y) < Eps && std::fabs(x) < Eps ? 0.0 : std::atan2(y, x);
}

// Finds the reference line an object belongs to through its parent. One mount in between is
// stepped over, so an object hanging on a mount gets the line of that mount. The result is null
// for any other parent, and callers test for that.
tRoadObj* lineEntryOf(tRoadObj* e)
{
    tRoadObj* p = e != nullptr ? e->Parent : nullptr;
    if (p != nullptr && p->Type == OT_Mount)
        p = p->Parent;
    return p != nullptr && p->Type == OT_RefLine ? p : nullptr;
}

// The entry's type is not checked here. The cast holds because callers pass what lineEntryOf
// returned, which is null or an entry of type OT_RefLine.
tRoadRefLine* refLineOfEntry(tRoadObj* line)
{
    return line != nullptr ? static_cast<tRoadRefLine*>(line->Record) : nullptr;
}

// Null has two meanings here: there is no line, or the line has no link. Code that needs lanes
// treats both alike; surfaceUpdate and roadGeoObjInstances look at the line itself, because they
// also work without a link.
tRoadLink* linkOfLine(tRoadObj* line)
{
    tRoadRefLine* rl = refLineOfEntry(line);
    return rl != nullptr ? rl->Link : nullptr;
}

/* Point and height at (s, t) on a reference line; 0 or -1. */
int pointAt(tRoad* road, tRoadObj* line, double s, double t, double xyz[3],
            double dir[3] = nullptr, double normal[3] = nullptr)
{
    // These locals take the outputs the caller did not ask for; the lateral vector is dropped in
    // every case.
    double d[3], lat[3], n[3];
    return roadRefObjCalcXYZ(road, line, s, t, xyz, dir != nullptr ? dir : d, lat,
                             normal != nullptr ? normal : n);
}

/* The t of the middle of a lane (or of a line) by lane code at s; 0 or -1. */
int laneMiddleT(tRoadLink* link, double s, int code, double* t)
{
    *t = 0;
    // The offset has already been set to 0, so a caller that ignores the result, as
    // placeItemOverLane does, works with the reference line itself when there is no link.
    if (link == nullptr)
        return -1;
    double w = 0, slope = 0;
    return roadLinkGetLaneBordersT(link, s, code, &w, t, &slope) == 0 ? 0 : -1;
}

void finishValid(tRoad* road, tRoadObj* e)
{
    roadObjSetValid(road, e->Id);
}

/* ---------------- Mounts ---------------- */

struct MountCtx {
    // What stays the same for all slots of one mount during an update. The link is null for a line
    // without one, and lane codes then resolve to offset 0.
    tRoad* road;
    tRoadMount* m;
    tRoadRefLine* rl;
    tRoadLink* link;
};

// Places one item: the offset (forward, left, up) is applied in the mount's frame, the slot's own
// angles are added to get the world angles, and the world position is converted back to s and t on
// the line. The mount's position has to be set before this is called.
void placeItemCommon(const MountCtx& c, tRoadMountSlot& slot, const Mat3 frame, int dir,
                     const double off[3], const char* dbgFormat)
{
    auto* item = reinterpret_cast<tRoadMountItem*>(slot.Item);
    Mat3 F;
    memcpy(F, frame, sizeof F);
    // Negating the forward and left axes is a half turn about the up axis, so the frame stays a
    // proper rotation. The offset turns with it: with an unrotated frame and direction 1, the
    // offset (0.04, -0.5, 2) moves the item by (-0.04, 0.5, 2).
    if (dir == 1) {
        for (int i = 0; i < 3; ++i) {
            F[i][0] = -F[i][0];
            F[i][1] = -F[i][1];
        }
    }
    for (int i = 0; i < 3; ++i)
        item->Place.Pos[i] = c.m->H.Place.Pos[i] + F[i][0] * off[0] + F[i][1] * off[1] +
                             F[i][2] * off[2];
    // The slot angles are relative to the frame after the half turn, so the same slot yaw turns an
    // item from its own facing, whichever way it faces.
    Mat3 r, R;
    rotZYX(slot.Yaw, slot.Pitch, slot.Roll, r);
    matMul(F, r, R);
    for (int i = 0; i < 3; ++i)
        item->Dir[i] = R[i][0];
    if (std::fabs(R[0][0]) < Eps && std::fabs(R[1][0]) < Eps) {
        slot.WYaw = 0;
        slot.WPitch = M_PI / 2;
        slot.WRoll = atan2z(R[0][1], R[1][1]);
    } else {
        // The inverse of rotZYX away from the vertical: yaw and pitch come from the forward axis
        // in the first column, roll from the last row, where the common factor cos(pitch) cancels
        // inside atan2.
        slot.WYaw = atan2z(R[1][0], R[0][0]);
        slot.WPitch = atan2z(-R[2][0], std::sqrt(R[0][0] * R[0][0] + R[1][0] * R[1][0]));
        slot.WRoll = atan2z(R[2][1], R[2][2]);
    }
    double s = item->s, t = 0;
    const double s0 = item->s;
    if (c.rl == nullptr ||
        roadRefLineCalcST(c.rl, item->Place.Pos, &s, &t, -1, 15, 1e-6, &s0, nullptr, nullptr,
                          nullptr) != 0) {
        // Without a line, or when the position cannot be converted, the item takes over the
        // mount's own s and t, so its station is set on both paths. The trace message is written
        // for callers that pass a format, which placeItem does not.
        if (dbgFormat != nullptr)
            roadMsgAdd(c.road, -2, ROAD_MSG_TRACE, dbgFormat, c.m->H.Place.ObjId, c.m->H.st[0],
                       item->Place.Pos[0], item->Place.Pos[1], item->Place.Pos[2]);
        s = c.m->H.st[0];
        t = c.m->H.st[1];
    }
    item->s = s;
    item->t = t;
    item->Place.sRange[0] = item->Place.sRange[1] = s;
}

// Slot offsets for items fixed directly to the pole or line. Lateral counts to the right while the
// frame's second axis points left, hence the minus sign. For kind 5, with thickness 0.08, a
// Forward of 0.02 puts the item 0.10 in front of the mount; kind 3 leaves the thickness out.
void placeItem(const MountCtx& c, tRoadMountSlot& slot, const Mat3 frame, int dir)
{
    const double fwd = slot.Forward + (c.m->P.kind == 3 ? 0.0 : c.m->Thickness);
    const double off[3] = {fwd, -slot.Lateral, slot.Height};
    placeItemCommon(c, slot, frame, dir, off, nullptr);
}

// Any item that is not a sign is read as a light, here and in itemDirection. A further kind of
// mount item would need its own branch in both.
int itemLaneRef(const tRoadObjPlace* item)
{
    const auto* i = reinterpret_cast<const tRoadMountItem*>(item);
    return i->Type == OT_TrfSign ? reinterpret_cast<const tRoadTrfSign*>(item)->LaneRef
                                 : reinterpret_cast<const tRoadTrfLight*>(item)->LaneRef;
}

int itemDirection(const tRoadObjPlace* item)
{
    const auto* i = reinterpret_cast<const tRoadMountItem*>(item);
    return i->Type == OT_TrfSign ? reinterpret_cast<const tRoadTrfSign*>(item)->Direction
                                 : reinterpret_cast<const tRoadTrfLight*>(item)->Direction;
}

// Places an item hanging from an arm. The lane code selects a base offset b along the arm and a
// base height d: 99 is the end of the arm, 98 the pole itself with both at 0, and an ordinary lane
// code is the middle of that lane at pole height.
void placeItemOverLane(const MountCtx& c, tRoadMountSlot& slot, const Mat3 frame, int a)
{
    const tRoadMount* m = c.m;
    const int ref = itemLaneRef(slot.Item);
    double b = 0, d = 0;
    bool divide = false;
    if (ref == 99) {
        // The factor a undoes the half turn that placeItemCommon makes for a = 1. With an arm of
        // 5, a = 1 gives b = -5 in the turned frame and a = -1 gives b = 5 in the unturned one;
        // both points lie 5 to the left of the mount.
        b = -a * m->ArmLength;
    } else if (ref == 100) {
        b = -a * m->H.st[1];
        d = m->PoleHeight;
        divide = true;
    } else if (ref != 98) {
        double tm = 0;
        laneMiddleT(c.link, m->H.st[0], ref, &tm);
        // The distance from pole to lane middle, measured in the direction the frame faces. For a
        // negative tRef with the pole at t = -6 and the lane middle at -2, a = -1 gives b = 4, so
        // the item hangs 4 to the left of the pole.
        b = m->P.tRef < 0 ? a * (m->H.st[1] - tm) : a * (tm - m->H.st[1]);
        d = m->PoleHeight;
        divide = true;
    }
    // Here b is a distance straight across the road, but the offset runs along an arm turned by
    // Heading, so it has to grow by 1/cos: 4 across at 60 degrees is 8 along the arm. Codes 98 and
    // 99 skip this because they are already lengths along the arm.
    if (divide && std::fabs(m->Heading) >= Eps && std::fabs(b) >= Eps)
        b /= std::cos(m->Heading);
    const double off[3] = {m->Thickness + slot.Forward, b - slot.Lateral, d + slot.Height};
    placeItemCommon(c, slot, frame, a, off, "mp at mount %d s %f: calc st from xy=%f %f %f failed\n");
}

/* Resolved start of a mount on its line (mode 0); 0 or -1. */
int mountResolve(tRoad* road, tRoadObj* entry, tRoadMount* m, double st[2])
{
    // A mount is a single point, so the same s and reference go in as start and end, and the
    // resolved end is thrown away. Only the parameters and DependsOn are read, which lets
    // roadMountFindExisting call this for a trial that is not registered.
    const tRoadPlaceParam place = {m->P.s, m->P.s, m->P.t, m->P.sRef, m->P.sRef, m->P.tRef};
    double end[2];
    return roadObjGetSRange(road, entry, m->H.DependsOn, &place, 0, 0, st, end);
}

// Zero is a sign of its own: -2 and -5 match, 0 and 3 do not.
bool sameSign(int a, int b) { return (a > 0) == (b > 0) && (a < 0) == (b < 0); }

// Decides whether a new item can share an existing mount at the same station. Kinds 6 and 8 match
// whatever the lateral reference is, 7 and 9 need the same side, and the rest need the same
// reference, t and s.
bool mountMatches(const tRoadMount* m, const tRoadMount* trial)
{
    const int k = m->P.kind;
    if (k == 6 || k == 8)
        return true;
    if (k == 7 || k == 9)
        return sameSign(m->P.tRef, trial->P.tRef);
    return m->P.tRef == trial->P.tRef && std::fabs(m->P.t - trial->P.t) <= Eps &&
           std::fabs(m->P.s - trial->P.s) <= Eps;
}

/* ---------------- Line objects: barriers and markings ---------------- */

struct LineMsgs {
    const char* invalidDef;
    const char* invalidLength;
    const char* invalidPoint;
};

// Barriers and markings share this path: the parameters are read from B or M into locals first and
// the rest works on those. Every outcome returns 0, so the validity of the object is what tells a
// caller whether it was placed.
int lineObjUpdate(tRoad* road, tRoadObj* e, tRoadLineObj* o)
{
    const bool barrier = e->Type == OT_TrfBarrier;
    tRoadObj* line = lineEntryOf(e);
    tRoadRefLine* rl = refLineOfEntry(line);
    tRoadLink* link = linkOfLine(line);
    const int id = e->Id;
    const double sStart = barrier ? o->B.sStart : o->M.sStart;
    const double sEnd = barrier ? o->B.sEnd : o->M.sEnd;
    const double t0 = barrier ? o->B.t : o->M.t;
    int tRef = barrier ? o->B.tRef : o->M.tRef;
    const int mode = barrier ? o->B.mode : o->M.mode;
    const int nPts = barrier ? o->B.nPoints : o->M.nPoints;
    const tRoadSensPoint* pts = barrier ? o->B.points : o->M.points;
    const tRoadPlaceParam place = {sStart, sEnd, t0, barrier ? o->B.sRefStart : o->M.sRefStart,
                                   barrier ? o->B.sRefEnd : o->M.sRefEnd, tRef};
    const int sMode = barrier || mode == 0 ? 2 : 1;
    double a[2] = {0, 0}, b[2] = {0, 0};
    const int rc = roadObjGetSRange(road, e, o->H.DependsOn, &place, sMode, sMode, a, b);
    // The start must lie before the end only when there is no point list, because the points later
    // bring their own extent. If the range did resolve, the position is still filled in although
    // the object stays invalid.
    if (rc != 0 || rl == nullptr || (nPts <= 0 && !(a[0] < b[0] - Eps))) {
        if (rc == 0 && line != nullptr)
            pointAt(road, line, a[0], a[1], o->H.Place.Pos);
        if (barrier)
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Traffic barrier %h ignored - invalid definition",
                       id);
        else
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Road marking %h ignored - invalid definition %g %g", id, a[0], b[0]);
        return 0;
    }
    // Mode 0 has to cover at least 0.001 of station. The Eps test above rejects just empty or
    // backward ranges and would let a sliver such as 0.0005 pass.
    if (mode == 0 && std::fabs(b[0] - a[0]) < 0.001) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   barrier ? "Traffic barrier %h ignored - invalid length %g"
                           : "Road marking %h ignored - invalid length %g",
                   id, std::fabs(b[0] - a[0]));
        return 0;
    }
    // For an object that depends on a lane, just the sign of the lane code is kept, so -3 becomes
    // -1. This affects the points below; start and end were already resolved with the full code.
    const tRoadObj* dep = roadObjEntry(road, o->H.DependsOn);
    if (dep != nullptr && dep->Type == OT_Lane && tRef != 0)
        tRef = tRef > 0 ? 1 : -1;

    // The curve of the previous update goes before either branch runs, so an object that no longer
    // uses mode 2 does not keep an outdated one.
    roadPSplineDelete(&o->Curve);
    if (nPts <= 0) {
        o->Mode = mode;
        o->H.Place.sRange[0] = a[0];
        o->H.Place.sRange[1] = b[0];
        o->H.tRange[0] = std::min(a[1], b[1]);
        o->H.tRange[1] = std::max(a[1], b[1]);
    } else {
        // The array is allocated on first need and written over by later updates. Code that raises
        // the number of points has to free it and reset the pointer, so that it is allocated again
        // at the new size.
        if (o->Abs == nullptr) {
            o->Abs = static_cast<double(*)[2]>(calloc(static_cast<size_t>(nPts), sizeof(double[2])));
            if (o->Abs == nullptr)
                return 0;
        }
        double sMin = 1e300, sMax = -1e300, tMin = 1e300, tMax = -1e300;
        for (int i = 0; i < nPts; ++i) {
            // Points are offsets from the resolved start, and t is taken from the lane middle at
            // the point's own station, so the list follows a lane of varying position. With start
            // 100, ds 5, dt 0.5, t0 0 and a lane middle of -1.75, the point is s = 105, t = -1.25.
            // Without a link, t counts from the reference line.
            const double s = a[0] + pts[i].ds;
            double t = t0 + pts[i].dt;
            if (link != nullptr) {
                double tm = 0;
                if (laneMiddleT(link, s, tRef, &tm) != 0)
                    return 0;
                t += tm;
            }
            // One point off the line rejects the whole object. The message reports the ds from the
            // definition, not the resulting station.
            if (s < 0 || s > rl->Length) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           barrier ? "Traffic Barrier %h ignored - invalid point list definition at s=%f"
                                   : "Road Marking %h ignored - invalid point list definition at s=%f",
                           id, pts[i].ds);
                return 0;
            }
            o->Abs[i][0] = s;
            o->Abs[i][1] = t;
            sMin = std::min(sMin, s);
            sMax = std::max(sMax, s);
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
        o->H.Place.sRange[0] = sMin;
        o->H.Place.sRange[1] = sMax;
        o->H.tRange[0] = tMin;
        o->H.tRange[1] = tMax;
        // In mode 2 the points become a fitted curve, whose length is checked in place of the
        // station range. A curve that is too short is deleted again, so a rejected object holds
        // none.
        if (mode == 2) {
            o->Mode = 2;
            o->Curve = roadPSplineFit(nPts, o->Abs, barrier ? 0 : 2, 0, nullptr, nullptr, nullptr);
            const double len = o->Curve != nullptr ? roadPSplineGetLength(o->Curve) : 0.0;
            if (o->Curve == nullptr || len < 0.001) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           barrier ? "Traffic barrier %h ignored - invalid length %g"
                                   : "Road marking %h ignored - invalid length %g",
                           id, o->Curve != nullptr ? len : 0.0);
                roadPSplineDelete(&o->Curve);
                return 0;
            }
        } else if (!barrier) {
            /* A polyline: consecutive points must not coincide. */
            o->Mode = 1;
            // The start value is a dummy: the distance for the first point is computed against it
            // but ignored through i > 0. Distances are taken between world positions, since steps
            // in s do not have the same length on the ground in a bend.
            double prev[2] = {0, 0};
            for (int i = 0; i < nPts; ++i) {
                double xy[2];
                if (roadRefLineCalcXY(road, rl, o->Abs[i][0], o->Abs[i][1], xy, nullptr, 0) != 0)
                    return 0;
                const double d = std::hypot(xy[0] - prev[0], xy[1] - prev[1]);
                if (i > 0 && d < 0.001) {
                    roadMsgAdd(road, -2, ROAD_MSG_WARN,
                               "Road marking %h ignored - invalid min. dist between points %g", id,
                               d);
                    return 0;
                }
                prev[0] = xy[0];
                prev[1] = xy[1];
            }
        }
        // With a point list, the first and last points replace the resolved start and end. They
        // need not be the extremes: for ds values 5, 0 and 10 the object starts at offset 5, while
        // its station range begins at offset 0.
        a[0] = o->Abs[0][0];
        a[1] = o->Abs[0][1];
        b[0] = o->Abs[nPts - 1][0];
        b[1] = o->Abs[nPts - 1][1];
    }
    o->H.st[0] = a[0];
    o->H.st[1] = a[1];
    pointAt(road, line, a[0], a[1], o->EndXYZ[0]);
    pointAt(road, line, b[0], b[1], o->EndXYZ[1]);
    memcpy(o->H.Place.Pos, o->EndXYZ[0], sizeof o->H.Place.Pos);
    finishValid(road, e);
    // Tracks are built only if the object already has one or the road keeps them. This step comes
    // after the object was made valid, so a failure has to clear the validity again and detach the
    // track.
    if (o->Track != nullptr || (road->StateFlags & ROAD_SF_KEEP_TRACKS) != 0) {
        if (roadTrackListCreate(road, id, 0.5) < 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       barrier ? "Traffic barrier %h ignored - invalid point list definitions"
                               : "Road marking %h ignored - invalid point list definitions",
                       id);
            roadObjClearValid(road, id);
            roadCtlDetach(road, &o->Track);
        }
    }
    return 0;
}

/* ---------------- The rest ---------------- */

int resolve(tRoad* road, tRoadObj* e, const tRoadPlaceParam& place, int mode, double a[2],
            double b[2])
{
    // Reads DependsOn through a pointer to the common head, so every record passed here has to
    // begin with a tRoadSensObj. Both ends are resolved with the same mode.
    return roadObjGetSRange(road, e, static_cast<tRoadSensObj*>(e->Record)->DependsOn, &place,
                            mode, mode, a, b);
}

void placeAt(tRoad* road, tRoadObj* e, const double st[2])
{
    auto* h = static_cast<tRoadSensObj*>(e->Record);
    h->st[0] = st[0];
    h->st[1] = st[1];
    pointAt(road, lineEntryOf(e), st[0], st[1], h->Place.Pos);
}

// Bridges and tunnels need a link for its edges and junction entries, so one on a line without a
// link is rejected along with an empty or backward range.
int bridgeUpdate(tRoad* road, tRoadObj* e, tRoadSimpleObj* o)
{
    const bool bridge = e->Type == OT_Bridge;
    const tRoadPlaceParam place =
        bridge ? tRoadPlaceParam{o->Bridge.sStart, o->Bridge.sEnd, 0, o->Bridge.sRefStart,
                                 o->Bridge.sRefEnd, 0}
               : tRoadPlaceParam{o->Tunnel.sStart, o->Tunnel.sEnd, 0, o->Tunnel.sRefStart,
                                 o->Tunnel.sRefEnd, 0};
    double a[2], b[2];
    tRoadObj* line = lineEntryOf(e);
    tRoadLink* link = linkOfLine(line);
    if (resolve(road, e, place, 1, a, b) != 0 || link == nullptr || !(a[0] < b[0] - Eps)) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   bridge ? "Bridge %h ignored - invalid definition"
                          : "Tunnel %h ignored - invalid definition",
                   e->Id);
        return 0;
    }
    // The range is cut to the stretch between the junction entries at the two link ends. With
    // entries at 10 and 70, a bridge from 5 to 80 becomes 10 to 70, and all values below use the
    // cut range.
    const double j0 = link->End[0].sJuncEntry[0], j1 = link->End[1].sJuncEntry[0];
    a[0] = std::max(a[0], j0);
    b[0] = std::min(b[0], j1);
    o->H.Place.sRange[0] = a[0];
    o->H.Place.sRange[1] = b[0];
    const double mL = bridge ? o->Bridge.marginLeft : o->Tunnel.marginLeft;
    const double mR = bridge ? o->Bridge.marginRight : o->Tunnel.marginRight;
    const double skew[2] = {(bridge ? o->Bridge.skewStart : o->Tunnel.skewStart) * DegToRad,
                            (bridge ? o->Bridge.skewEnd : o->Tunnel.skewEnd) * DegToRad};
    double widest = 0;
    const double ends[2] = {a[0], b[0]};
    for (int k = 0; k < 2; ++k) {
        double l = 0, r = 0, ls = 0, rs = 0;
        roadLinkGetEdgesT(link, ends[k], &l, &ls, &r, &rs);
        // The road may be wider at one end, so the larger edge-to-edge width counts. Widths of 7
        // and 10.5 with margins of 1 on both sides give 12.5.
        widest = std::max(widest, l - r);
        double P[2];
        if (roadLinkCalcXY(link, ends[k], 0, P, nullptr) != 0)
            continue;
        // The skewed end line through the reference line is cut with both road edges. Entries 0
        // and 1 of sEdge hold the two sides at the start, 2 and 3 those at the end; where no
        // intersection is found, the end counts as square and takes its plain station.
        for (int side = 0; side < 2; ++side) {
            double st[2] = {ends[k], 0};
            o->sEdge[2 * k + side] =
                roadLinkIntersectEdge(road, link, side, P, skew[k], st, nullptr) == 0 ? st[0]
                                                                                      : ends[k];
        }
    }
    o->Width = mL + mR + widest;
    placeAt(road, e, a);
    finishValid(road, e);
    return 0;
}

int surfaceUpdate(tRoad* road, tRoadObj* e, tRoadSurface* o)
{
    const tRoadPlaceParam place = {o->P.sStart, o->P.sEnd, o->P.t, o->P.sRefStart, o->P.sRefEnd,
                                   o->P.tRef};
    // Set to zero because placeAt below also uses the start on the path where resolving failed.
    double a[2] = {0, 0}, b[2] = {0, 0};
    tRoadObj* line = lineEntryOf(e);
    tRoadRefLine* rl = refLineOfEntry(line);
    if (resolve(road, e, place, 1, a, b) != 0 || rl == nullptr) {
        placeAt(road, e, a);
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Road surface %h ignored - invalid definition", e->Id);
        return 0;
    }
    const double L = std::fabs(b[0] - a[0]);
    const double w = std::max(o->P.width1, o->P.width2);
    o->Length = L;
    o->Width = w;
    double ang = o->P.heading * DegToRad;
    double sMin, sMax, tMin, tMax;
    // A relative surface is a world rectangle turned from the line's direction at the start,
    // centred across t, and then projected back to get its ranges. Otherwise the rectangle is laid
    // out in s and t directly and extends from t to one side: start (10, 2), length 20, width 3
    // and heading 0 cover s 10 to 30 and t 2 to 5.
    if (o->P.relative != 0) {
        double xy[2], dir[2] = {1, 0};
        if (roadRefLineCalcXY(road, rl, a[0], a[1], xy, dir, 0) != 0)
            return 0;
        if (std::fabs(dir[0]) >= Eps || std::fabs(dir[1]) >= Eps)
            ang += std::atan2(dir[1], dir[0]);
        const double corners[4][2] = {{0, -w / 2}, {L, -w / 2}, {L, w / 2}, {0, w / 2}};
        double pts[4][2];
        for (int i = 0; i < 4; ++i)
            roadLocalToGlobal2D(xy, std::sin(ang), std::cos(ang), corners[i][0], corners[i][1],
                                pts[i]);
        if (roadRefLineProjectPoints(road, rl, a[0], 10, 4, pts, &sMin, &tMin, &sMax, &tMax) != 0)
            return 0;
    } else {
        const double c = std::cos(ang), s = std::sin(ang);
        const double cs[4][2] = {{0, 0}, {L * c, L * s}, {-w * s, w * c},
                                 {L * c - w * s, L * s + w * c}};
        sMin = tMin = 1e300;
        sMax = tMax = -1e300;
        // Once rotated, any of the four corners can be the extreme one, so all take part in the
        // ranges. At 90 degrees, for example, the width reaches back to smaller s than the start.
        for (const auto& p : cs) {
            sMin = std::min(sMin, a[0] + p[0]);
            sMax = std::max(sMax, a[0] + p[0]);
            tMin = std::min(tMin, a[1] + p[1]);
            tMax = std::max(tMax, a[1] + p[1]);
        }
    }
    o->H.Place.sRange[0] = sMin;
    o->H.Place.sRange[1] = sMax;
    o->H.tRange[0] = tMin;
    o->H.tRange[1] = tMax;
    o->H.st[0] = a[0];
    o->H.st[1] = a[1];
    /* Height at the low corner of the ranges. */
    double xyz[3] = {0, 0, 0};
    // The corner of the ranges need not have a computable point, so the start of the surface is
    // the fallback.
    if (pointAt(road, line, sMin, tMin, xyz) != 0)
        pointAt(road, line, a[0], a[1], xyz);
    // A line without a link whose parent is a junction takes the height from the junction's
    // surface at the same x and y. If the junction gives none, the height from the line stays.
    if (rl->Link == nullptr && line->Parent != nullptr && line->Parent->Type == OT_Junction) {
        double p[3] = {xyz[0], xyz[1], 0}, n[3];
        if (roadJunctionGetZ(road, line->Parent->Id, p, n) == 0)
            xyz[2] = p[2];
    }
    memcpy(o->H.Place.Pos, xyz, sizeof xyz);
    finishValid(road, e);
    return 0;
}

// A case that breaks out of the switch ends in finishValid; a rejected one returns early and
// leaves the validity cleared.
int simpleUpdate(tRoad* road, tRoadObj* e, tRoadSimpleObj* o)
{
    double a[2] = {0, 0}, b[2] = {0, 0};
    tRoadObj* line = lineEntryOf(e);
    tRoadRefLine* rl = refLineOfEntry(line);
    switch (e->Type) {
    case OT_RoadPainting: {
        const tRoadPlaceParam p = {o->Paint.s, o->Paint.s, o->Paint.t, o->Paint.sRef,
                                   o->Paint.sRef, o->Paint.tRef};
        if (resolve(road, e, p, 1, a, b) != 0 || rl == nullptr) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Road painting %h ignored - invalid definition",
                       e->Id);
            return 0;
        }
        placeAt(road, e, a);
        // A painting is centred on its station, and the range is cut to the line: station 2 with
        // length 6 covers 0 to 5, not -1 to 5.
        o->H.Place.sRange[0] = std::max(a[0] - o->Paint.length / 2, 0.0);
        o->H.Place.sRange[1] = std::min(a[0] + o->Paint.length / 2, rl->Length);
        break;
    }
    case OT_GuidePost: {
        const tRoadPlaceParam p = {o->Post.sStart, o->Post.sEnd, o->Post.t, o->Post.sRefStart,
                                   o->Post.sRefEnd, o->Post.laneRef};
        // Start and end may coincide, which is how a single post is defined. The tree strip below
        // needs a real length instead.
        if (resolve(road, e, p, 2, a, b) != 0 || a[0] > b[0] + Eps) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Guide post(s) %h ignored - invalid definition",
                       e->Id);
            return 0;
        }
        placeAt(road, e, a);
        o->H.Place.sRange[0] = a[0];
        o->H.Place.sRange[1] = b[0];
        break;
    }
    case OT_TreeStrip: {
        const tRoadPlaceParam p = {o->Tree.sStart, o->Tree.sEnd, o->Tree.t, o->Tree.sRefStart,
                                   o->Tree.sRefEnd, o->Tree.laneRef};
        if (resolve(road, e, p, 1, a, b) != 0 || !(a[0] < b[0] - Eps)) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Tree strip %h ignored - invalid definition",
                       e->Id);
            return 0;
        }
        placeAt(road, e, a);
        o->H.Place.sRange[0] = a[0];
        o->H.Place.sRange[1] = b[0];
        // LaneId stays -1 unless the lane found at the start is the very one the code names and
        // its type is 20. Code 2 means side 0 with index 0, code -3 side 1 with index 1.
        // roadTreeStripInstances uses the id to let trees stand on that lane.
        o->LaneId = -1;
        const int ref = o->Tree.laneRef;
        if (tRoadLink* link = linkOfLine(line)) {
            double dt = 0;
            const tRoadLane* lane = roadLinkFindLaneAtST(road, link, a[0], a[1], &dt);
            const bool named = lane != nullptr &&
                               ((ref >= 2 && lane->Side == 0 && lane->Idx == ref - 2) ||
                                (ref <= -2 && lane->Side == 1 && lane->Idx == -ref - 2));
            if (named && lane->Type == 20)
                o->LaneId = lane->ObjId;
        }
        break;
    }
    case OT_SignPlate: {
        const tRoadPlaceParam p = {o->Plate.s, o->Plate.s, o->Plate.t, o->Plate.sRef,
                                   o->Plate.sRef, o->Plate.tRef};
        if (resolve(road, e, p, 1, a, b) != 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Sign plate %h ignored - invalid definition",
                       e->Id);
            return 0;
        }
        placeAt(road, e, a);
        o->H.Place.sRange[0] = o->H.Place.sRange[1] = a[0];
        break;
    }
    // roadSensObjUpdate sends six types here, so what is left for this branch is bridges and
    // tunnels, which set their validity themselves.
    default: return bridgeUpdate(road, e, o);
    }
    finishValid(road, e);
    return 0;
}

int geoObjUpdate(tRoad* road, tRoadObj* e, tRoadGeoObj* o)
{
    const tRoadPlaceParam p = {o->P.sStart, o->P.sEnd, o->P.t, o->P.sRefStart, o->P.sRefEnd,
                               o->P.laneRef};
    double a[2], b[2];
    // Equal start and end are accepted and stand for a single object; only a backward range is
    // rejected.
    if (resolve(road, e, p, 1, a, b) != 0 || a[0] > b[0] + Eps) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Geometry object(s) %h ignored - invalid definition",
                   e->Id);
        return 0;
    }
    placeAt(road, e, a);
    o->H.Place.sRange[0] = a[0];
    o->H.Place.sRange[1] = b[0];
    finishValid(road, e);
    return 0;
}

/* ---------------- Instances ---------------- */

struct Instances {
    std::vector<tRoadSensObjInstance> v;
    /* A new array the caller frees (an empty row still gets one). */
    int handOut(tRoadSensObjInstance** out)
    {
        const size_t n = v.size();
        auto* a = static_cast<tRoadSensObjInstance*>(
            malloc(sizeof(tRoadSensObjInstance) * (n > 0 ? n : 1)));
        // On failure *out is left alone. The same goes for the early returns of 0 in the instance
        // functions, so a caller should set its pointer to null beforehand if it frees it
        // regardless of the count.
        if (a == nullptr)
            return -4;
        if (n > 0)
            memcpy(a, v.data(), sizeof(tRoadSensObjInstance) * n);
        *out = a;
        return static_cast<int>(n);
    }
};

// Ties the evaluation handle to the scope, so each early return of the instance functions releases
// it. Copying is forbidden because two copies would delete the same handle. Creation can fail, so
// users test h before evaluating.
struct EvalHandle {
    tRoadEvalHandle* h;
    EvalHandle(tRoad* road, int mask, int flags) : h(RoadNewEvalHandle(road, mask, flags, "sensobj")) {}
    ~EvalHandle() { RoadDeleteEvalHandle(h); }
    EvalHandle(const EvalHandle&) = delete;
    EvalHandle& operator=(const EvalHandle&) = delete;
};

// Terrain height is optional: it takes both a terrain on the road and an available lookup
// function. On false, the caller decides whether to keep another height or drop the instance.
bool terrainZ(tRoad* road, double x, double y, double* z)
{
    double n[3];
    return road->Terrain != nullptr && roadGetTerrainZ != nullptr &&
           roadGetTerrainZ(road, x, y, z, n) == 0;
}

/* Next pseudo-random value as a fraction of 2^31 - 1. */
double randFrac(uint32_t* state)
{
    return roadRandNext(state) / 2147483647.0;
}

} // namespace

/* ---------------- Entry points ---------------- */

int roadSensObjUpdate(tRoad* road, tRoadObj* e)
{
    if (road == nullptr || e == nullptr || e->Record == nullptr)
        return 0;
    // Mounts leave before the clearing below, because roadMountUpdate clears the mount together
    // with its items and marks dependants itself.
    if (e->Type == OT_Mount)
        return roadMountUpdate(road, static_cast<tRoadMount*>(e->Record)) < 0 ? 0 : 0;
    roadObjClearValid(road, e->Id);
    // Dependants are marked before the outcome is known, so they are also updated when this object
    // turns out invalid.
    roadUpdMarkDependants(road, e);
    switch (e->Type) {
    case OT_TrfBarrier:
    case OT_RoadMarking: return lineObjUpdate(road, e, static_cast<tRoadLineObj*>(e->Record));
    case OT_Geometry: return geoObjUpdate(road, e, static_cast<tRoadGeoObj*>(e->Record));
    case OT_RoadSurface: return surfaceUpdate(road, e, static_cast<tRoadSurface*>(e->Record));
    case OT_RoadPainting: case OT_GuidePost: case OT_Bridge: case OT_Tunnel: case OT_TreeStrip:
    case OT_SignPlate: return simpleUpdate(road, e, static_cast<tRoadSimpleObj*>(e->Record));
    // Signs and lights end up here: they get their place and their validity from the update of the
    // mount that holds them.
    default: return 0;
    }
}

int roadMountUpdate(tRoad* road, tRoadMount* m)
{
    tRoadObj* e = roadObjEntry(road, m->H.Place.ObjId);
    // The id in the record must lead back to this same record. A record that is not registered
    // gives -1 and nothing is changed.
    if (e == nullptr || e->Record != m)
        return -1;
    roadObjClearValid(road, e->Id);
    // The items are cleared with the mount because their positions derive from it; any early
    // return below then leaves no item valid at an old place.
    for (int i = 0; i < m->nSlots; ++i)
        roadObjClearValid(road, m->Slots[i].Item->ObjId);
    /* Highest first, equal heights in their order: a mount holds a few slots, so an insertion
     * sort (stable, without the temporary buffer a library sort takes). */
    for (int i = 1; i < m->nSlots; ++i) {
        const tRoadMountSlot x = m->Slots[i];
        int k = i;
        for (; k > 0 && x.Height > m->Slots[k - 1].Height; --k)
            m->Slots[k] = m->Slots[k - 1];
        m->Slots[k] = x;
    }
    // Each item stores the index of its slot, so these have to be rewritten after the sort has
    // moved slots around.
    for (int i = 0; i < m->nSlots; ++i)
        reinterpret_cast<tRoadMountItem*>(m->Slots[i].Item)->Slot = i;

    double st[2] = {0, 0};
    if (mountResolve(road, e, m, st) != 0)
        return -1;
    m->H.st[0] = st[0];
    m->H.st[1] = st[1];
    m->H.Place.sRange[0] = m->H.Place.sRange[1] = st[0];
    tRoadObj* line = lineEntryOf(e);
    double dir[2] = {0, 0};
    if (line == nullptr ||
        roadRefObjCalcXYZN(road, line, st[0], st[1], m->H.Place.Pos, dir, m->Normal) != 0)
        return 0;
    const MountCtx c = {road, m, refLineOfEntry(line), linkOfLine(line)};
    const int kind = m->P.kind;

    // Kind 4 uses no frame: its one item sits at the mount's own point and is directed along the
    // surface normal. The mount then keeps the slot's Height as Thickness and its Width as
    // ArmLength, so readers of those two fields have to look at the kind first.
    if (kind == 4) {
        if (m->nSlots != 1 || m->Slots[0].Kind != 0)
            return 0;
        auto* item = reinterpret_cast<tRoadMountItem*>(m->Slots[0].Item);
        memcpy(item->Place.Pos, m->H.Place.Pos, sizeof item->Place.Pos);
        memcpy(item->Dir, m->Normal, sizeof item->Dir);
        item->s = st[0];
        item->t = st[1];
        m->Thickness = m->Slots[0].Height;
        m->ArmLength = m->Slots[0].Width;
        m->PoleHeight = 0;
        roadObjSetValid(road, e->Id);
        return 0;
    }
    const double base = atan2z(dir[1], dir[0]);
    Mat3 frame;
    // Kind 0 has no pole: it follows the direction of the line and ignores the mount's own
    // heading, pitch and roll.
    if (kind == 0) {
        m->HeadingRes = base;
        m->Thickness = m->ArmLength = m->PoleHeight = 0;
        rotZYX(base, 0, 0, frame);
        for (int i = 0; i < m->nSlots; ++i)
            placeItem(c, m->Slots[i], frame, itemDirection(m->Slots[i].Item));
    } else if (kind >= 6 && kind <= 9) {
        double h = base + m->Heading;
        int side = 1;
        // A mount with tRef of 1 or more is turned by half a circle so that its arm reaches back
        // over the road. The half turn is added or subtracted depending on h, which keeps the
        // angle small: 0.5 becomes about 3.64, and 4 becomes about 0.86.
        if (m->P.tRef >= 1) {
            h += h > M_PI + Eps ? -M_PI : M_PI;
            side = -1;
        }
        m->HeadingRes = h;
        m->Thickness = kind <= 7 ? 0.3 : 0.08;
        m->ArmLength = m->P.armLength;
        m->PoleHeight = m->P.height;
        rotZYX(h, m->Pitch, m->Roll, frame);
        // Multiplying by side cancels the half turn of the frame for the items. An item with
        // direction 1 faces the same way on both sides of the road, turned once by the frame or
        // once by placeItemCommon.
        for (int i = 0; i < m->nSlots; ++i)
            placeItemOverLane(c, m->Slots[i], frame, itemDirection(m->Slots[i].Item) * side);
    } else {
        m->HeadingRes = base + m->Heading;
        m->Thickness = kind == 5 ? 0.08 : 0.04;
        m->ArmLength = 0;
        m->PoleHeight = m->P.height;
        rotZYX(m->HeadingRes, m->Pitch, m->Roll, frame);
        for (int i = 0; i < m->nSlots; ++i)
            placeItem(c, m->Slots[i], frame, itemDirection(m->Slots[i].Item));
    }
    // Runs after all slots are placed, so nothing that depends on an item sees it valid before its
    // siblings have their new positions.
    for (int i = 0; i < m->nSlots; ++i) {
        tRoadObj* ie = roadObjEntry(road, m->Slots[i].Item->ObjId);
        if (ie == nullptr)
            continue;
        roadObjSetValid(road, ie->Id);
        roadUpdMarkDependants(road, ie);
    }
    roadObjSetValid(road, e->Id);
    roadUpdMarkDependants(road, e);
    return 0;
}

// Looks for a mount on the line that a new item could share, and returns its id or -1. The trial
// only carries the wanted parameters; nothing is registered or changed on the road. Kind 4 is
// excluded since it holds a single item.
int roadMountFindExisting(tRoad* road, tRoadObj* lineEntry, tRoadMount* trial)
{
    if (road == nullptr || lineEntry == nullptr || lineEntry->Type != OT_RefLine ||
        (road->StateFlags & (ROAD_SF_READING | ROAD_SF_NODES_UNTRACKED | 0x40000u)) != 0)
        return -1;
    const auto* rl = static_cast<const tRoadRefLine*>(lineEntry->Record);
    if (rl == nullptr || rl->ObjLists == nullptr || trial->P.kind == 4)
        return -1;
    /* The trial is resolved as an unregistered object of the line. */
    tRoadObj probe = {};
    // mountResolve needs an entry with a parent, so a temporary one on the stack stands in, with
    // -1 as an id that belongs to no object.
    probe.Id = -1;
    probe.Type = OT_Mount;
    probe.Parent = lineEntry;
    probe.Record = trial;
    double st[2];
    double xyz[3], dir[2], normal[3];
    if (mountResolve(road, &probe, trial, st) != 0 ||
        roadRefObjCalcXYZN(road, lineEntry, st[0], st[1], xyz, dir, normal) != 0)
        return -1;
    const tRoadObjList& list = rl->ObjLists->Lists[OLK_Mount];
    const auto mountAt = [&list](int i) {
        return reinterpret_cast<const tRoadMount*>(list.Items[i]);
    };
    // The search relies on the list being ordered by resolved start, so that mounts at the same
    // station are neighbours.
    int i = roadObjListFind(&list, st[0]);
    if (i >= 0) {
        /* Back over equal starts to the last one, then examine them from there backwards. */
        while (i + 1 < list.Count && std::fabs(mountAt(i + 1)->H.Place.sRange[0] - st[0]) <= Eps)
            ++i;
        for (; i >= 0; --i) {
            const tRoadMount* m = mountAt(i);
            if (m->P.sRef != trial->P.sRef || std::fabs(m->H.Place.sRange[0] - st[0]) > Eps ||
                !roadObjIsValid(road, m->H.Place.ObjId))
                break;
            if (mountMatches(m, trial))
                return m->H.Place.ObjId;
        }
    }
    for (int k = 0; k < list.Count; ++k) {
        const tRoadMount* m = mountAt(k);
        if (m->P.sRef != trial->P.sRef || std::fabs(m->P.s - trial->P.s) > Eps)
            break;
        if (mountMatches(m, trial))
            return m->H.Place.ObjId;
    }
    return -1;
}

// Returns the number of posts, 0 when the object is missing, invalid or not on a link, and -4 when
// the handle or the array cannot be allocated.
int roadGuidePostInstances(tRoad* road, int id, tRoadSensObjInstance** out)
{
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Type != OT_GuidePost || !roadObjIsValid(road, id))
        return 0;
    auto* o = static_cast<tRoadSimpleObj*>(e->Record);
    tRoadObj* line = lineEntryOf(e);
    tRoadLink* link = linkOfLine(line);
    if (link == nullptr)
        return 0;
    EvalHandle h(road, 1, 263);
    if (h.h == nullptr)
        return -4;
    // Too small a spacing means a single post. The step of -1 is a marker that ends the loop after
    // its first pass, which also avoids an endless loop for spacing 0.
    const double step = o->Post.spacing <= 0.001 ? -1 : o->Post.spacing;
    Instances inst;
    // Eps keeps the last post when the summed steps overshoot the end slightly. A range of 0 to
    // 100 with spacing 25 gives five posts, at 0, 25, 50, 75 and 100.
    for (double s = o->H.Place.sRange[0]; s <= o->H.Place.sRange[1] + Eps; s += step) {
        double tm = 0;
        if (laneMiddleT(link, s, o->Post.laneRef, &tm) == 0) {
            const tRoadLinkEvalIn in = {link->LinkId, 1, s, tm + o->Post.t, 0, 0, 0};
            tRoadLinkEvalOut ev = {};
            if (RoadLinkEval(h.h, nullptr, &in, &ev) == 0) {
                double hd = std::atan2(ev.Long[1], ev.Long[0]);
                // Posts with a negative lane code are turned by half a circle. The sum is not
                // wrapped, so the heading can go up to 360 degrees.
                if (o->Post.laneRef < 0)
                    hd += M_PI;
                inst.v.push_back({ev.x, ev.y, ev.z, 0, 0, hd * RadToDeg, 1, 1, 1, id,
                                  o->Post.options, nullptr});
            }
        }
        if (step < 0)
            break;
    }
    return inst.handOut(out);
}

int roadTreeStripInstances(tRoad* road, int id, int terrain, double latLimit,
                           tRoadSensObjInstance** out)
{
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Type != OT_TreeStrip || !roadObjIsValid(road, id))
        return 0;
    auto* o = static_cast<tRoadSimpleObj*>(e->Record);
    const tRoadTreeStripParam& p = o->Tree;
    tRoadLink* link = linkOfLine(lineEntryOf(e));
    if (link == nullptr)
        return 0;
    EvalHandle h(road, 1, 775), hs(road, 0, 512);
    if (h.h == nullptr || hs.h == nullptr)
        return -4;
    // The sequence starts from the same seed on each call, so an unchanged strip gets the same
    // trees every time.
    uint32_t state = 1;
    const double step = p.spacing <= 0.01 ? 100 : p.spacing;
    const auto scale = [](double base, double v, double r) {
        // Maps r from 0 to 1 onto the range base/(v+1) to base*(v+1). With base 4 and v 1 the size
        // runs from 2 to 8, and r = 0.5 gives 5.
        return base * (1 / (v + 1) + (v + 1 - 1 / (v + 1)) * r);
    };
    Instances inst;
    for (double s = o->H.Place.sRange[0]; s <= o->H.Place.sRange[1] + Eps; s += step) {
        double tm = 0;
        if (laneMiddleT(link, s, p.laneRef, &tm) != 0)
            continue;
        double f = 0;
        const bool spread = std::fabs(p.spread) >= Eps;
        if (spread)
            f = p.spread * roadRandNext(&state) / 2147483648.0;
        // With code 1 or -1 the trees spread to one side of the border, with -1 towards negative
        // t; for other codes the spread is centred. With spread 4, a draw of 1 and t 0, the offset
        // is 1 for code 1, -1 for code -1 and -1 (1 minus 2) for code 2.
        if (p.laneRef == -1)
            f = -f;
        double lat = p.t + f;
        if (spread && p.laneRef != 1 && p.laneRef != -1)
            lat -= p.spread / 2;
        const tRoadLinkEvalIn in = {link->LinkId, 1, s, tm, 0, 0, 0};
        tRoadLinkEvalOut ev = {};
        if (RoadLinkEval(h.h, nullptr, &in, &ev) != 0)
            continue;
        const double x = ev.x + lat * ev.Lat[0], y = ev.y + lat * ev.Lat[1];
        // All four numbers are drawn before a tree can be dropped below. A different latLimit or
        // terrain setting therefore removes trees without changing the size or heading of the
        // others.
        const double rh = randFrac(&state), rx = randFrac(&state), ry = randFrac(&state),
                     rz = randFrac(&state);
        /* Edges measured from the border point the tree is offset from. */
        if (latLimit >= 0 && (lat > ev.Width[0] + latLimit || lat < -(ev.Width[1] + latLimit)))
            continue;
        double z = ev.z;
        const bool noLane = o->LaneId == -1;
        // A strip without its own lane takes the terrain height if asked to. Otherwise, or when
        // the terrain gives none, the surface at the tree's position decides: a hit of Class 1
        // drops the tree unless it is on the strip's own lane.
        if (!(noLane && terrain != 0 && terrainZ(road, x, y, &z))) {
            const tRoadGeoEvalExtIn gi = {x, y, ev.z, std::cos(0.0), std::sin(0.0)};
            tRoadGeoEvalExtOut go = {};
            if (RoadGeoEvalExt(hs.h, nullptr, &gi, &go) == 0) {
                if (go.Class == 1 && (noLane || go.LaneId != o->LaneId))
                    continue;
                z = go.z;
            } else {
                // Set again rather than left alone, since the failed terrain lookup was given z to
                // write to.
                z = ev.z;
            }
        }
        // The heading is random between 10 and 170 degrees. Width in x and y is drawn separately,
        // so the tree is not simply scaled as a whole.
        inst.v.push_back({x, y, z, 0, 0, 10 + 160 * rh, scale(p.width, p.widthVar, rx),
                          scale(p.width, p.widthVar, ry), scale(p.height, p.heightVar, rz), id,
                          p.model, nullptr});
    }
    return inst.handOut(out);
}

int roadGeoObjInstances(tRoad* road, int id, int terrain, tRoadSensObjInstance** out)
{
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Type != OT_Geometry || !roadObjIsValid(road, id))
        return 0;
    auto* o = static_cast<tRoadGeoObj*>(e->Record);
    const tRoadGeoObjParam& p = o->P;
    tRoadObj* line = lineEntryOf(e);
    tRoadRefLine* rl = refLineOfEntry(line);
    if (rl == nullptr)
        return 0;
    tRoadLink* link = rl->Link;
    const bool canTerrain = terrain != 0 && road->Terrain != nullptr;
    EvalHandle h(road, 1, 263);
    if (h.h == nullptr)
        return -4;
    const double step = p.spacing <= 0.001 ? -1 : p.spacing;
    Instances inst;
    for (double s = o->H.Place.sRange[0]; s <= o->H.Place.sRange[1] + Eps; s += step) {
        // The normal starts straight up, so an instance whose surface evaluation failed gets no
        // tilt from followTerrain.
        double t = p.t, x = 0, y = 0, z = 0, hd = 0, nrm[3] = {0, 0, 1};
        bool ok = true;
        if (link != nullptr) {
            double tm = 0;
            if (laneMiddleT(link, s, p.laneRef, &tm) != 0) {
                ok = false;
            } else {
                t += tm;
                const tRoadLinkEvalIn in = {link->LinkId, 1, s, t, 0, 0, 0};
                tRoadLinkEvalOut ev = {};
                // If the link evaluation fails, the object is still placed, from the reference
                // line's x and y and the link's height. A terrain height replaces that where there
                // is one.
                if (RoadLinkEval(h.h, nullptr, &in, &ev) != 0) {
                    double xy[2], dir[2] = {1, 0};
                    roadRefLineCalcXY(road, rl, s, t, xy, dir, 0);
                    x = xy[0];
                    y = xy[1];
                    hd = std::atan2(dir[1], dir[0]);
                    double zl = 0;
                    roadLinkCalcZ(link, s, t, &zl, nullptr, nullptr);
                    z = zl;
                    if (canTerrain)
                        terrainZ(road, x, y, &z);
                } else {
                    x = ev.x;
                    y = ev.y;
                    z = ev.z;
                    hd = std::atan2(ev.Long[1], ev.Long[0]);
                    memcpy(nrm, ev.Normal, sizeof nrm);
                    // Off Class 1 the terrain takes precedence over the evaluated height. On a
                    // link a failed lookup is ignored and the object stays, whereas on a line
                    // without a link it drops the object.
                    if (ev.Class != 1 && canTerrain)
                        terrainZ(road, x, y, &z);
                }
            }
        } else {
            // A line without a link is evaluated by the id of its entry, not by a LinkId, and t
            // counts from the line because there are no lanes.
            const tRoadLinkEvalIn in = {line->Id, 1, s, t, 0, 0, 0};
            tRoadLinkEvalOut ev = {};
            if (RoadRefLineEval(h.h, nullptr, &in, &ev) != 0) {
                double xy[2], dir[2] = {1, 0};
                roadRefLineCalcXY(road, rl, s, t, xy, dir, 0);
                x = xy[0];
                y = xy[1];
                hd = std::atan2(dir[1], dir[0]);
                ok = canTerrain && terrainZ(road, x, y, &z);
            } else {
                x = ev.x;
                y = ev.y;
                z = ev.z;
                hd = std::atan2(ev.Long[1], ev.Long[0]);
                memcpy(nrm, ev.Normal, sizeof nrm);
                if (ev.Class != 1 && canTerrain)
                    ok = terrainZ(road, x, y, &z);
            }
        }
        if (ok) {
            const double heading = hd + p.heading * DegToRad;
            double pitch = p.pitch * DegToRad, roll = p.roll * DegToRad;
            if (p.followTerrain != 0) {
                // The normal is split into its parts along and across the heading, which give the
                // slopes for pitch and roll. Pitch has to be updated first, because the roll is
                // divided by the cosine of the new pitch. On level ground both terms are 0.
                pitch += std::asin(nrm[0] * std::cos(heading) + nrm[1] * std::sin(heading));
                roll -= std::asin(nrm[1] * std::cos(heading) - nrm[0] * std::sin(heading)) /
                        std::cos(pitch);
            }
            inst.v.push_back({x, y, z + p.zOffset, roll * RadToDeg, pitch * RadToDeg,
                              heading * RadToDeg, p.scaleX, p.scaleY, p.scaleZ, id, p.options,
                              p.file});
        }
        if (step < 0)
            break;
    }
    return inst.handOut(out);
}

/* ---------------- Reversal ---------------- */

namespace {

// Headings here are in degrees, and values from 0 up to 360 stay in that range: 90 becomes 270 and
// 200 becomes 20.
double turnHeading(double h) { return h < 180 ? h + 180 : h - 180; }
// Mirrors a lane code by its sign. Code 100 is kept, as it refers to the reference line and not to
// a lane on one side.
int negRef(int r) { return r == 100 ? r : -r; }

/* Start and end of a two-ended object read the other way. */
void reverseEnds(double& s0, double& s1, int& r0, int& r1)
{
    // With equal references, both are mirrored and the values trade places: 10 to 30 from one end
    // becomes 30 to 10 from the other. With different references, swapping the values is enough,
    // since each distance then belongs to the opposite end.
    if (r0 == r1) {
        r0 = roadReverseSRef(r0);
        r1 = r0;
    }
    std::swap(s0, s1);
}

} // namespace

// Rewrites just the definitions of the objects. Positions, ranges and validity are left to the
// next update, for which each object is marked at the end of the loop.
int roadRefLineReverseObjects(tRoad* road, tRoadRefLine* rl)
{
    if (road == nullptr || rl == nullptr || rl->ObjLists == nullptr)
        return 0;
    const unsigned saved = road->StateFlags;
    // The edit flag is off while the objects are rewritten. It is restored after the loop, so a
    // return added inside the loop would have to restore it too.
    road->StateFlags &= ~unsigned(ROAD_SF_EDIT);
    for (int kind = 0; kind < OLK_N; ++kind) {
        const tRoadObjList& list = rl->ObjLists->Lists[kind];
        for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
            tRoadObjPlace* place = list.Items[i];
            tRoadObj* e = roadObjEntry(road, place->ObjId);
            // Skips an object whose id no longer leads to this record, so a stale list item cannot
            // alter another object.
            if (e == nullptr || e->Record != place || !roadIsSceneType(e->Type))
                continue;
            switch (e->Type) {
            case OT_Mount: {
                auto* m = reinterpret_cast<tRoadMount*>(place);
                tRoadMountParam p = m->P;
                p.t = -p.t;
                // The special codes 100 and -99 do not name a side and stay as they are, while t
                // changes its sign regardless.
                if (p.tRef != 100 && p.tRef != -99)
                    p.tRef = -p.tRef;
                p.sRef = roadReverseSRef(p.sRef);
                m->P = p;
                m->P.heading = roadMountNormHeading(p.heading, p.kind);
                // The mount keeps its heading twice, in degrees in P and in radians in Heading.
                // roadMountUpdate reads the latter, so both have to change together.
                m->Heading = m->P.heading * DegToRad;
                break;
            }
            case OT_TrfSign: {
                auto* s = reinterpret_cast<tRoadTrfSign*>(place);
                s->LaneRef = negRef(s->LaneRef);
                s->Direction = -s->Direction;
                // Direction and lateral offset turn with the line, so the item keeps its side of
                // the pole and the way it faces in the world.
                s->SlotLateral = -s->SlotLateral;
                break;
            }
            case OT_TrfLight: {
                auto* l = reinterpret_cast<tRoadTrfLight*>(place);
                l->LaneRef = negRef(l->LaneRef);
                l->Direction = -l->Direction;
                l->SlotLateral = -l->SlotLateral;
                break;
            }
            case OT_TrfBarrier:
            case OT_RoadMarking: {
                auto* o = reinterpret_cast<tRoadLineObj*>(place);
                const bool barrier = e->Type == OT_TrfBarrier;
                const int type = e->Type;
                /* The record goes back in through its own conversion. */
                alignas(double) unsigned char buf[sizeof(tRoadTrfBarrierParam) +
                                                  sizeof(tRoadMarkingParam)] = {};
                void* rec = buf;
                // Works on a copy, because the conversion below writes to the same record the
                // parameters come from. The buffer has room for either type, and
                // roadSensObjParamClear releases what the copy holds.
                roadSensObjParamCopy(type, barrier ? static_cast<void*>(&o->B)
                                                   : static_cast<void*>(&o->M), rec);
                auto* b = static_cast<tRoadTrfBarrierParam*>(rec);
                auto* mk = static_cast<tRoadMarkingParam*>(rec);
                double& s0 = barrier ? b->sStart : mk->sStart;
                double& s1 = barrier ? b->sEnd : mk->sEnd;
                double& t = barrier ? b->t : mk->t;
                int& r0 = barrier ? b->sRefStart : mk->sRefStart;
                int& r1 = barrier ? b->sRefEnd : mk->sRefEnd;
                int& tRef = barrier ? b->tRef : mk->tRef;
                const int n = barrier ? b->nPoints : mk->nPoints;
                tRoadSensPoint* pts = barrier ? b->points : mk->points;
                t = -t;
                tRef = negRef(tRef);
                if (n > 0) {
                    // Only the start reference matters for a point list, as the points are offsets
                    // from it. Their order is kept while ds and dt change sign, so stations may
                    // now run downwards; lineObjUpdate copes by taking minimum and maximum.
                    r0 = roadReverseSRef(r0);
                    for (int k = 0; k < n; ++k) {
                        pts[k].ds = -pts[k].ds;
                        pts[k].dt = -pts[k].dt;
                    }
                } else {
                    reverseEnds(s0, s1, r0, r1);
                    if (!barrier) {
                        // Types 7 and 8 trade places, as do 9 and 10; the others map to
                        // themselves. A marking with points skips this, because its points keep
                        // their order and it still runs the same way in the world.
                        static const int Swap[13] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 10, 9, 11, 12};
                        if (mk->lineType >= 0 && mk->lineType <= 12)
                            mk->lineType = Swap[mk->lineType];
                    }
                }
                if (barrier)
                    roadBarrierFromParam(road, b, o);
                else
                    roadMarkingFromParam(road, mk, o);
                roadSensObjParamClear(type, rec);
                break;
            }
            case OT_TreeStrip:
            case OT_GuidePost: {
                auto* o = reinterpret_cast<tRoadSimpleObj*>(place);
                if (e->Type == OT_TreeStrip) {
                    o->Tree.t = -o->Tree.t;
                    o->Tree.laneRef = negRef(o->Tree.laneRef);
                    reverseEnds(o->Tree.sStart, o->Tree.sEnd, o->Tree.sRefStart, o->Tree.sRefEnd);
                } else {
                    o->Post.t = -o->Post.t;
                    o->Post.laneRef = negRef(o->Post.laneRef);
                    reverseEnds(o->Post.sStart, o->Post.sEnd, o->Post.sRefStart, o->Post.sRefEnd);
                }
                break;
            }
            case OT_Geometry: {
                auto* o = reinterpret_cast<tRoadGeoObj*>(place);
                tRoadGeoObjParam p = {};
                roadSensObjParamCopy(OT_Geometry, &o->P, &p);
                p.t = -p.t;
                p.laneRef = negRef(p.laneRef);
                reverseEnds(p.sStart, p.sEnd, p.sRefStart, p.sRefEnd);
                // The heading is relative to the line's direction, which has turned by 180
                // degrees, so the object needs the same turn to stand as before.
                p.heading = turnHeading(p.heading);
                roadGeoObjFromParam(road, &p, o);
                roadSensObjParamClear(OT_Geometry, &p);
                break;
            }
            case OT_RoadPainting:
            case OT_SignPlate: {
                auto* o = reinterpret_cast<tRoadSimpleObj*>(place);
                const bool paint = e->Type == OT_RoadPainting;
                double& t = paint ? o->Paint.t : o->Plate.t;
                int& tRef = paint ? o->Paint.tRef : o->Plate.tRef;
                int& sRef = paint ? o->Paint.sRef : o->Plate.sRef;
                double& hd = paint ? o->Paint.heading : o->Plate.heading;
                t = -t;
                tRef = negRef(tRef);
                sRef = roadReverseSRef(sRef);
                hd = turnHeading(hd);
                if (const char* tex = paint ? o->Paint.texture : o->Plate.texture)
                    roadMaterialSetStr(road, &o->Mat, tex, 1, 1, 0);
                break;
            }
            case OT_RoadSurface: {
                auto* o = reinterpret_cast<tRoadSurface*>(place);
                // Surfaces of kind 4 keep their definition. The break leaves only the switch, so
                // they are still marked for update below.
                if (o->P.kind == 4)
                    break;
                o->P.t = -o->P.t;
                o->P.tRef = negRef(o->P.tRef);
                o->P.sRefStart = roadReverseSRef(o->P.sRefStart);
                o->P.sRefEnd = roadReverseSRef(o->P.sRefEnd);
                std::swap(o->P.sStart, o->P.sEnd);
                o->P.heading = turnHeading(o->P.heading);
                o->Length = std::fabs(o->P.sEnd - o->P.sStart);
                o->Width = std::max(o->P.width1, o->P.width2);
                break;
            }
            case OT_Bridge: {
                auto* o = reinterpret_cast<tRoadSimpleObj*>(place);
                // Left and right as well as start and end trade places. The skew angles change
                // ends but not sign, since a half turn leaves the angle between the end line and
                // the road the same.
                std::swap(o->Bridge.marginLeft, o->Bridge.marginRight);
                std::swap(o->Bridge.skewStart, o->Bridge.skewEnd);
                reverseEnds(o->Bridge.sStart, o->Bridge.sEnd, o->Bridge.sRefStart,
                            o->Bridge.sRefEnd);
                break;
            }
            case OT_Tunnel: {
                auto* o = reinterpret_cast<tRoadSimpleObj*>(place);
                std::swap(o->Tunnel.marginLeft, o->Tunnel.marginRight);
                std::swap(o->Tunnel.skewStart, o->Tunnel.skewEnd);
                reverseEnds(o->Tunnel.sStart, o->Tunnel.sEnd, o->Tunnel.sRefStart,
                            o->Tunnel.sRefEnd);
                break;
            }
            default: break;
            }
            roadUpdMarkObj(road, place->ObjId);
        }
    }
    road->StateFlags = saved;
    return 0;
}

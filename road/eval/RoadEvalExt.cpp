/*
 * Evaluation at a link's s/t or on a given link or reference line, the extended point
 * evaluation (link s/t, surface frame, driving direction, ids of link, junction and lane) and
 * the lane list at a point for a heading.
 */
#include "road/eval/roadEval.h"

#include "road/eval/roadProject.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "numerics/Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tolerance for the heading components and for t at lane borders; a t within it counts as lying on
// the reference line.
constexpr double Eps = 1e-9;

bool isNaN3(double x, double y, double z)
{
    return std::isnan(x) || std::isnan(y) || std::isnan(z);
}

using vec3::cross;

void normalize(double v[3])
{
    // A zero vector is left as it is, so a degenerate direction comes back as zeros instead of
    // NaN.
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

/* The output of RoadLinkEval and RoadRefLineEval from the handle's last point. */
void fillLinkOut(const tRoadEvalHandle* h, tRoadLinkEvalOut* out)
{
    const int f = h->OutFlags;
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    // The normal is worked out even when it is not asked for, because Lat is built from it.
    double n[3];
    roadEvalNormal(h, n);
    if ((f & ROAD_EO_NORMAL) != 0)
        std::memcpy(out->Normal, n, sizeof n);
    if ((f & (ROAD_EO_LONG | ROAD_EO_LAT)) != 0) {
        // The plan tangent with the grade as its z gives the direction along the road. A tangent
        // of (1, 0) and a grade of 0.75 make a vector of length 1.25, so Long becomes (0.8, 0,
        // 0.6). Asking for Lat alone writes Long too.
        double lon[3] = {h->Tangent[0], h->Tangent[1], h->Grade};
        normalize(lon);
        std::memcpy(out->Long, lon, sizeof lon);
        if ((f & ROAD_EO_LAT) != 0)
            cross(n, lon, out->Lat);
    }
    if ((f & ROAD_EO_GRADE) != 0)
        out->Grade = h->Grade;
    if ((f & ROAD_EO_SLOPE) != 0)
        out->Slope = h->Slope;
    if ((f & ROAD_EO_WIDTH) != 0) {
        // Widths are measured from CentreOffset, not from t = 0. Edges at 4.5 and -3 with an
        // offset of 0.5 give 4 and 3.5.
        out->Width[0] = std::fabs(h->EdgeT[0] - h->CentreOffset);
        out->Width[1] = std::fabs(h->EdgeT[1] - h->CentreOffset);
    }
    // Without a link or a piece there is no curve to read, and Curv keeps the zero that the
    // callers have put there.
    if ((f & ROAD_EO_CURV) != 0 && h->Link != nullptr && h->PieceIdx >= 0) {
        const auto* pc = reinterpret_cast<const tRoadRefLinePiece*>(
            h->Link->RefLine.Pieces.Items[h->PieceIdx]);
        // The curvature wants s within the piece: s = 130 on a piece that starts at 100 is passed
        // as 30.
        out->Curv = roadSegCurvature(pc, h->s - pc->s);
    }
    out->Class = roadEvalGetClass(h);
}

/* s/t evaluation on a link (RoadLinkEval, RoadRefLineEval on a link's line). */
int linkEvalST(tRoadEvalHandle* h, const char* prefix, tRoadLink* link, const tRoadLinkEvalIn* in,
               tRoadLinkEvalOut* out)
{
    // The handle is first taken off any junction, because s and t are now meant on this link and a
    // remembered patch or arm would contradict them.
    h->nEvals++;
    h->Class = 0;
    h->Junction = nullptr;
    h->Patch = nullptr;
    h->ArmIdx = -1;
    for (tRoadEvalArmSlot& a : h->ArmSlots) {
        a.PieceIdx = -1;
        a.s = a.t = 0;
    }
    // The old link is dropped only on a change of link, so repeated calls on one link keep what
    // the handle remembers of it.
    if (h->Link != link) {
        roadEvalDropLink(h);
        h->Link = link;
    }
    roadEvalClearResult(h);
    h->s = in->s;
    h->t = in->t;
    // The steps run in this order and the first failure ends the chain, so the height is taken
    // only once the lateral place and x/y are known. On failure out is left untouched.
    if (roadEvalClassifyLateral(h, in->s) != 0 || roadEvalSegST(h, &link->RefLine) != 0 ||
        roadEvalLinkHeight(h, link) != 0) {
        roadEvalLogErr(prefix, "st %.2f %.2f (xy %f %f) not found on link %d", in->s, in->t, h->x,
                       h->y, link->LinkId);
        return ROAD_ERR_OFF_ROAD;
    }
    if (isNaN3(h->x, h->y, h->z))
        return ROAD_ERR_NAN;
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    fillLinkOut(h, out);
    return 0;
}

/* The registry record of an object of a type, NULL when there is none. */
void* recordOf(tRoad* road, int id, int type)
{
    // Negative ids stand for no object. The type must match as well, since the callers cast the
    // record straight to their own type.
    if (id < 0)
        return nullptr;
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == type ? e->Record : nullptr;
}

} // namespace

int RoadLinkEval(tRoadEvalHandle* h, const char* prefix, const tRoadLinkEvalIn* in,
                 tRoadLinkEvalOut* out)
{
    if (const int rv = roadEvalCheckHandle(h, prefix, 0); rv != 0)
        return rv;
    tRoad* road = h->Road;
    // The id is checked before it is used as an index into Slots.
    if (roadLinkIdInvalid(road, in->Obj))
        return ROAD_ERR_EVAL_LINK;
    tRoadLink* link = road->Links.Slots[in->Obj];
    // A nonzero Mode means that the caller gives s and t; zero means x, y and z.
    if (in->Mode != 0)
        return linkEvalST(h, prefix, link, in, out);
    const double p[3] = {in->x, in->y, in->z};
    tRoadGeoEvalOut g;
    const int rv = RoadGeoEval(h, nullptr, p, &g);
    if (rv == ROAD_ERR_NAN)
        return rv;
    // RoadGeoEval may find the point on any surface. A hit on a junction or on another link is a
    // failure here, although the handle then stays at the place that was found.
    if (rv != 0 || h->Junction != nullptr || h->Link != link) {
        roadEvalLogErr(prefix, "xy (%f %f) not found on link %d", in->x, in->y, in->Obj);
        return ROAD_ERR_OFF_ROAD;
    }
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    fillLinkOut(h, out);
    out->s = h->s;
    out->t = h->t;
    return 0;
}

int RoadRefLineEval(tRoadEvalHandle* h, const char* prefix, const tRoadLinkEvalIn* in,
                    tRoadLinkEvalOut* out)
{
    if (const int rv = roadEvalCheckHandle(h, prefix, 0); rv != 0)
        return rv;
    tRoad* road = h->Road;
    /* Only reference lines: another type's record must never be read as one. */
    auto* rl = static_cast<tRoadRefLine*>(recordOf(road, in->Obj, OT_RefLine));
    if (rl == nullptr)
        return ROAD_ERR_EVAL_REFLINE;
    // With s and t on a link's own line, the work is the same as for the link itself.
    if (in->Mode != 0 && rl->Link != nullptr)
        return linkEvalST(h, prefix, rl->Link, in, out);
    tRoadJunction* junction = nullptr;
    // A line without a link may belong to a junction. When its parent is of another type, recordOf
    // gives null and the search below starts from what the handle already remembers.
    if (rl->Link == nullptr) {
        int type = 0;
        const int parent = RoadGetObjectParent(road, in->Obj, &type);
        junction = static_cast<tRoadJunction*>(recordOf(road, parent, OT_Junction));
    }
    double p[3] = {in->x, in->y, in->z};
    double s = in->s, t = in->t;
    if (in->Mode != 0) {
        double xy[2], dir[2];
        // The line's s and t are turned into a plan position, which is then evaluated like any
        // other point. The caller's z stays in p and helps to choose between surfaces above each
        // other.
        if (roadRefLineCalcXY(road, rl, s, t, xy, dir, 0) != 0) {
            roadEvalLogErr(prefix, "xy (%f %f) not found on refline %d", h->x, h->y, in->Obj);
            return ROAD_ERR_OFF_ROAD;
        }
        p[0] = xy[0];
        p[1] = xy[1];
    } else {
        const int n = rl->Pieces.Items != nullptr ? rl->Pieces.Count - 1 : 0;
        bool hit = false;
        for (int i = 0; i < n && !hit; i++) {
            const auto* pc = reinterpret_cast<const tRoadRefLinePiece*>(rl->Pieces.Items[i]);
            // The projection depends on where it starts, so each piece is tried from its middle
            // and from near both ends: 10, 1 and 19 on a piece of length 20. The first hit ends
            // the search, so an earlier piece wins over a later one.
            for (const double share : {0.5, 0.05, 0.95}) {
                double u = 0, tt = 0;
                if (roadSegProjectPointStd(pc, share * pc->ds, p, &u, &tt) >= 0) {
                    s = pc->s + u;
                    t = tt;
                    hit = true;
                    break;
                }
            }
        }
    }
    // roadEvalLocateSearch begins with the handle's junction, so setting it here makes the line's
    // own junction the first surface to be tried.
    if (junction != nullptr) {
        roadEvalDropLink(h);
        h->Junction = junction;
    }
    h->s = s;
    h->t = t;
    tRoadGeoEvalOut g;
    if (RoadGeoEval(h, nullptr, p, &g) != 0) {
        roadEvalLogErr(prefix, "xy (%f %f) not found on refline %d", p[0], p[1], in->Obj);
        return ROAD_ERR_OFF_ROAD;
    }
    // The evaluation leaves the s and t of the surface it found. For a line without a link these
    // are replaced by the values on the line itself; for a link's line the found ones stay.
    if (rl->Link == nullptr) {
        h->s = s;
        h->t = t;
    }
    // The line's direction replaces the surface's tangent before fillLinkOut derives Long and Lat
    // from it. If it cannot be had or has no length, the found tangent stays.
    double d[2] = {h->Tangent[0], h->Tangent[1]};
    if (roadRefLineGetDir(road, rl, h->s, d) == 0) {
        const double l = std::hypot(d[0], d[1]);
        if (l > 0) {
            h->Tangent[0] = d[0] / l;
            h->Tangent[1] = d[1] / l;
        }
    }
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    fillLinkOut(h, out);
    out->s = h->s;
    out->t = h->t;
    return 0;
}

namespace {

/* RoadGeoEvalExt's fields from the located handle h for the output flags f. Every field is
 * written but the frame vectors (Normal, Long, Lat), written only where f asks for one of them,
 * and the padding. */
void geoEvalExtFill(tRoadEvalHandle* h, const tRoadGeoEvalExtIn* in, int f, tRoadGeoEvalExtOut* out)
{
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    // On a junction link is null, even if the handle still holds one, and everything below tests
    // this variable.
    const tRoadLink* link = h->Junction == nullptr ? h->Link : nullptr;
    tRoadEvalPlace place;
    roadEvalPlaceFill(h, &place);
    out->s = place.s;
    out->t = place.t;
    out->OnJunction = place.OnJunction;
    out->Friction = h->Friction;
    out->Class = place.Class;
    // These are set here because roadGeoEvalExtFor does not clear the output first.
    out->DistAhead = out->DistBehind = out->tDrv = 0;
    out->JuncAheadObjId = 0;
    // The short path takes both ids from the place and leaves the remembered link, junction and
    // lane ids of the handle alone.
    if (f == 0) {
        out->DirSign = 0;
        out->LinkObjId = place.LinkObjId;
        out->JuncObjId = place.JuncObjId;
        out->LaneId = -1;
        return;
    }
    double n[3], lat[3];
    roadEvalNormal(h, n);
    const double T[3] = {h->Tangent[0], h->Tangent[1], h->TangentZ};
    cross(n, T, lat);
    normalize(lat);
    const bool frame = (f & (ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT)) != 0;
    if (frame) {
        double lon[3];
        // Long is rebuilt from Lat and the normal, so the three vectors are perpendicular even if
        // the tangent does not lie exactly in the surface.
        cross(lat, n, lon);
        normalize(lon);
        std::memcpy(out->Normal, n, sizeof n);
        std::memcpy(out->Lat, lat, sizeof lat);
        std::memcpy(out->Long, lon, sizeof lon);
    }
    /* The lateral vector gives the sign even when it is not asked for. */
    const bool noHeading = std::fabs(in->hx) < Eps && std::fabs(in->hy) < Eps;
    // This is the z part of heading cross Lat. With Lat = (0, 1), the heading (1, 0) gives 1 and
    // (-1, 0) gives -1. No heading counts as 1, and a heading exactly along Lat gives 0 and so -1.
    const int sign = noHeading || in->hx * lat[1] - in->hy * lat[0] > 0 ? 1 : -1;
    out->DirSign = sign;
    if (link != nullptr)
        h->LastLinkId = link->ObjId;
    // On a junction this is still the last link the handle was on, and on a link JuncObjId is
    // likewise the last junction. Both are -1 until there was one.
    out->LinkObjId = h->LastLinkId;
    if (h->Junction != nullptr)
        h->LastJuncId = h->Junction->ObjId;
    out->JuncObjId = h->LastJuncId;

    int laneId = -1;
    if (link != nullptr && h->LaneSection != nullptr && h->BorderRec != nullptr) {
        const tRoadLaneSection* ls = h->LaneSection;
        const tRoadLaneBorderRec* rec = h->BorderRec;
        const double t = h->t, x = h->BorderS;
        const int first = t > Eps ? 0 : 1;
        /* the side of t first; the other only while no lane holds t */
        for (int k = 0; k < 2 && laneId < 0; k++) {
            const int side = k == 0 ? first : 1 - first;
            // The smaller count keeps i valid for both the border record and the lane section.
            const int nl = std::min(rec->nLanes[side], ls->nLanes[side]);
            for (int i = 0; i < nl && laneId < 0 && rec->Lanes[side] != nullptr; i++) {
                const tRoadLanePoly& pl = rec->Lanes[side][i];
                const double c = ((pl.c[3] * x + pl.c[2]) * x + pl.c[1]) * x + pl.c[0];
                const double hw = 0.5 * (((pl.w[3] * x + pl.w[2]) * x + pl.w[1]) * x + pl.w[0]);
                // Each lane owns its border away from the reference line, so neighbours never both
                // hold a point. On side 0 a lane with centre 1.75 and width 3.5 holds t = 3.5 but
                // not t = 0; its outer neighbour starts just above 3.5.
                const bool holds = side == 0 ? c - hw < t - Eps && t <= c + hw + Eps
                                             : c - hw - Eps <= t && t < c + hw - Eps;
                if (holds)
                    laneId = ls->Lanes[side][i]->ObjId;
            }
        }
        // A lane bordering the reference line does not hold t = 0, so there the heading decides.
        // With a negative DrivingSide, sign 1 takes the first lane of side 1 and sign -1 that of
        // side 0; a positive one swaps them.
        if (laneId < 0 && std::fabs(t) <= Eps) {
            const int drv = h->Road->DrivingSide;
            if (drv < 0 && ls->nLanes[1] >= 2)
                laneId = ls->Lanes[sign > 0 ? 1 : 0][0]->ObjId;
            else if (drv > 0 && ls->nLanes[0] >= 2)
                laneId = ls->Lanes[sign > 0 ? 0 : 1][0]->ObjId;
        }
        // Where no lane holds the point, the last lane id is reported again instead of -1.
        if (laneId < 0)
            laneId = h->LaneId;
        h->LaneId = laneId;
    }
    out->LaneId = laneId;

    if ((f & ROAD_EO_DRIVING) != 0) {
        // Long and Lat turn together and the normal stays, which keeps the handedness of the
        // frame. Without a frame flag they were not written and must not be touched.
        if (sign < 0 && frame) {
            for (int i = 0; i < 3; i++) {
                out->Long[i] = -out->Long[i];
                out->Lat[i] = -out->Lat[i];
            }
        }
        if (link != nullptr) {
            /* The link ends where its junction entries are, not at its line's ends. */
            const double s0 = roadEvalLinkS(link, 0), s1 = roadEvalLinkS(link, 1);
            // With the link from s = 10 to 210 and the point at 60, sign 1 gives 150 ahead and 50
            // behind, and sign -1 gives 50 ahead and 150 behind.
            out->tDrv = sign > 0 ? h->t : -h->t;
            out->DistAhead = sign > 0 ? s1 - h->s : h->s - s0;
            out->DistBehind = sign > 0 ? h->s - s0 : s1 - h->s;
            out->JuncAheadObjId = link->End[sign > 0 ? 1 : 0].JuncObjId;
        } else {
            // On a junction there is none ahead, shown as -1; 0 means that the driving output was
            // not asked for.
            out->JuncAheadObjId = -1;
        }
    }
}

} // namespace

int RoadGeoEvalExt(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalExtIn* in,
                   tRoadGeoEvalExtOut* out)
{
    const double p[3] = {in->x, in->y, in->z};
    if (const int rv = roadEvalPoint(h, prefix, p); rv != 0)
        return rv;
    // The output is cleared only after the point is found, so a failed call leaves the caller's
    // old values.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    geoEvalExtFill(h, in, h->OutFlags, out);
    return 0;
}

// Takes the output flags from the caller instead of the handle, and uses them as they come,
// without the bits that RoadInitEvalHandle adds for the driving output. The output is not cleared,
// so frame vectors that were not asked for keep their former contents.
int roadGeoEvalExtFor(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalExtIn* in, int flags,
                      tRoadGeoEvalExtOut* out)
{
    const double p[3] = {in->x, in->y, in->z};
    if (const int rv = roadEvalPoint(h, prefix, p); rv != 0)
        return rv;
    geoEvalExtFill(h, in, flags, out);
    return 0;
}

int RoadGeoEvalLanes(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalLanesIn* in,
                     tRoadGeoEvalLanesOut* out)
{
    const double p[3] = {in->x, in->y, in->z};
    if (const int rv = roadEvalPoint(h, prefix, p); rv != 0)
        return rv;
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    // On a junction the call still succeeds, with an output of zeros. Unlike in geoEvalExtFill, a
    // zero heading counts here as against the line, since the product must be above 0.
    if (h->Junction == nullptr && h->Link != nullptr)
        roadEvalFillLanes(h, h->Tangent[0] * in->hx + h->Tangent[1] * in->hy > 0, out);
    return 0;
}

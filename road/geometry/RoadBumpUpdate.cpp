/*
 * The builder update of bumps (placement, covered ranges, validity, derived values) and the s
 * intervals of a reference line that the evaluation finds its bumps by.
 */
#include "road/geometry/roadBump.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Two stages share the placed s range of each bump. roadBumpUpdate resolves the placement to a
// reference point, derives kind-specific values, stores the covered s and t ranges and sets the
// valid flag last. roadRefLineBuildBumpIntervals then takes the valid bumps of one line, sweeps
// along s and cuts the line at bump starts and ends, so the bumps must be updated before it runs.
// It may also shorten a stored range. A junction keeps one such interval array per reference line
// slot, and roadJunctionBumpIntervals lends them out.
constexpr double Eps = 1e-9;
constexpr double Pi = 3.14159265358979323846;

// A null format keeps the warn lambda in roadBumpUpdate silent, which is the case for a mesh with
// a data file. Types without a case of their own share the wave text.
const char* warnFormat(int type, bool fileMesh)
{
    switch (type) {
    case OT_BumpBeam: return "Beam %h ignored - invalid definition";
    case OT_BumpCone: return "Cone %h ignored - invalid definition";
    case OT_BumpFriction: return "Friction stripe %h ignored - invalid definition";
    case OT_BumpMesh: return fileMesh ? nullptr : "Mesh %h ignored - invalid definition";
    case OT_BumpLatProfile: return "Lateral profile %h ignored - invalid definition";
    default: return "Wave %h ignored - invalid definition";
    }
}

// The corners are relative to the bump's reference point and unrotated; coverRect turns and shifts
// them.
struct Rect {
    double c[4][2];   /* corners (along, left) */
};

/* The covered s and t ranges of a rectangle kind; false when the extent is degenerate. */
bool coverRect(tRoad* road, tRoadBump* b, const tRoadRefLine* rl, const Rect& r, double sn,
               double cs, int angleMode)
{
    // In this mode the rotation happens directly in (s, t), ignoring the line's curvature. A beam
    // of length 2 and half width 0.5 turned by 90 degrees covers s from refS - 0.5 to refS + 0.5
    // and t from refT to refT + 2. This branch returns true even for a zero extent, so a caller
    // that cares must test the size itself.
    if (angleMode == 0) {
        double sMin = 1e300, sMax = -1e300, tMin = 1e300, tMax = -1e300;
        for (const auto& p : r.c) {
            const double ds = p[0] * cs - p[1] * sn, dt = p[0] * sn + p[1] * cs;
            sMin = std::min(sMin, ds);
            sMax = std::max(sMax, ds);
            tMin = std::min(tMin, dt);
            tMax = std::max(tMax, dt);
        }
        b->Place.sRange[0] = b->refS + sMin;
        b->Place.sRange[1] = b->refS + sMax;
        b->tMin = b->refT + tMin;
        b->tMax = b->refT + tMax;
        return true;
    }
    // Otherwise the rectangle is straight in x and y, so its corners are placed from Place.Pos and
    // projected back onto the line to get the ranges. Place.Pos must therefore be computed before
    // this call.
    double pts[4][2];
    for (int i = 0; i < 4; ++i)
        roadLocalToGlobal2D(b->Place.Pos, sn, cs, r.c[i][0], r.c[i][1], pts[i]);
    return roadRefLineProjectPoints(road, rl, b->refS, 10, 4, pts, &b->Place.sRange[0], &b->tMin,
                                    &b->Place.sRange[1], &b->tMax) == 0 &&
           b->Place.sRange[1] - b->Place.sRange[0] >= Eps;
}

/* The heading's sine and cosine: the angle alone in (s, t), or added to the line's direction. */
void heading(double angle, int angleMode, const double dir[2], double* sn, double* cs)
{
    // In the second mode a direction of about zero length adds nothing, which leaves the angle as
    // it is.
    double a = angle;
    if (angleMode != 0 && (std::fabs(dir[0]) >= Eps || std::fabs(dir[1]) >= Eps))
        a += std::atan2(dir[1], dir[0]);
    *sn = std::sin(a);
    *cs = std::cos(a);
}

/* Mesh extent and origin offsets; false without a grid. */
bool meshExtent(tRoadBump* b, tRoadBumpMesh* m, double* L, double* W)
{
    *L = *W = 0;
    const tRoadMeshGrid* g = m->grid;
    if (g == nullptr || g->nU < 1 || g->nV < 1)
        return false;
    // The grid is stored unscaled and the mesh holds reciprocal scales: with invScaleU 0.5 a total
    // of 10 becomes a length of 20.
    const double su = 1.0 / m->invScaleU, sv = 1.0 / m->invScaleV;
    if (m->dataFile == nullptr) {
        *L = g->totalU * su;
        *W = g->totalV * sv;
        m->offS = m->offT = 0;
        return true;
    }
    // For a data file the first and last cell widths are taken off and ramp lengths put in their
    // place. With totalU 12, outer cells of 1 each, scale 1 and ramps 2 and 3, L is 12 - 1 - 1 + 5
    // = 15. The du and dv arrays are read up to index nU and nV, so they need one entry more than
    // that count.
    const double a = m->ramp[0], bb = m->ramp[1], c = m->ramp[2], e = m->ramp[3];
    *L = (g->totalU - g->du[0] - g->du[g->nU]) * su + a + bb;
    *W = (g->totalV - g->dv[0] - g->dv[g->nV]) * sv + c + e;
    const double D = g->vOffset * sv, S = m->sn, C = m->cs;
    // The offsets depend on the quadrant of the heading, told by the signs of sine and cosine. At
    // angle 0 with a = 2, c = 1 and D = 0.5, offS is 2 and offT is 0.5.
    if (S >= 0 && C >= 0) {
        m->offS = a * C - (c - D) * S;
        m->offT = a * S + (c - D) * C;
    } else if (S >= 0) {
        m->offS = -bb * C - (e - D) * S;
        m->offT = a * S - (e + D) * C;
    } else if (C <= 0) {
        m->offS = -bb * C + (c + D) * S;
        m->offT = -e * C - bb * S - D * C;
    } else {
        m->offS = a * C + (c + D) * S;
        m->offT = c * C - D * C - bb * S;
    }
    // The reference point itself moves here, and coverRect adds its (s, t) extents to the moved
    // point. The caller has to assign refS and refT afresh before each call, or the offsets would
    // add up over repeated updates.
    b->refS -= m->offS;
    b->refT -= m->offT;
    return true;
}

/* A data-file mesh on a link feeds the link's profiles from its channels. */
void meshFeedProfiles(tRoad* road, const tRoadBumpMesh* m, const tRoadRefLine* rl)
{
    tRoadLink* link = rl->Link;
    if (m->dataFile == nullptr || link == nullptr)
        return;
    // The order of the flags matches the ZProfile index: elevation, slope, camber. Only channels
    // in use rebuild their profile.
    const int use[3] = {m->useElev, m->useSlope, m->useCamber};
    for (int k = 0; k < 3; ++k) {
        if (use[k] != 0 && link->ZProfile[k] != nullptr)
            roadZProfileUpdate(road, link->ZProfile[k]);
    }
    // The junctions at the link's ends follow after the profiles, whichever channels are in use. A
    // negative id is an end without a junction.
    for (const tRoadLinkEnd& end : link->End) {
        if (end.JuncObjId < 0)
            continue;
        // The type is checked as well as the pointer, because the record comes back untyped and
        // the cast would hide a different object.
        int type = -1;
        auto* j = static_cast<tRoadJunction*>(roadObjGetData(road, end.JuncObjId, &type));
        if (j != nullptr && type == OT_Junction)
            roadJunctionUpdate(road, j);
    }
}

} // namespace

// Returns 0 on every path; whether the bump is usable shows only in its valid flag.
int roadBumpUpdate(tRoad* road, tRoadBump* b)
{
    if (road == nullptr || b == nullptr)
        return 0;
    const int id = b->Place.ObjId;
    // The flag is dropped first and set again only after a successful run, so an early exit leaves
    // the bump invalid.
    roadObjClearValid(road, id);
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return 0;
    // These kinds sit at one reference point, while the others need a start and an end s. The
    // distinction selects the mode passed to roadObjGetSRange.
    const bool pointKind = b->type == OT_BumpBeam || b->type == OT_BumpCone ||
                           b->type == OT_BumpMesh;
    auto* mesh = b->type == OT_BumpMesh ? static_cast<tRoadBumpMesh*>(b->data) : nullptr;
    const bool fileMesh = mesh != nullptr && mesh->dataFile != nullptr;
    const tRoadPlaceParam place = {b->sStart, b->sEnd, b->t, b->sRefStart, b->sRefEnd, b->tRef};
    double start[2] = {0, 0}, end[2] = {0, 0}, dir[3] = {0, 0, 0};
    const int mode = pointKind ? 0 : 2;
    // Kind data and a parent are preconditions for all that follows. The switch dereferences the
    // data without another check, relying on this test.
    int rc = b->data != nullptr && e->Parent != nullptr ? 0 : -1;
    if (rc == 0)
        rc = roadObjGetSRange(road, e, b->dependsOnId, &place, mode, mode, start, end);
    // A mesh takes its position from the full x, y, z calculation; the other kinds use the x, y
    // one.
    if (rc == 0 && mesh != nullptr) {
        double lat[3], normal[3];
        rc = roadRefObjCalcXYZ(road, e->Parent, start[0], start[1], b->Place.Pos, dir, lat, normal);
    } else if (rc == 0) {
        rc = roadRefObjCalcXY(road, e->Parent, start[0], start[1], b->Place.Pos, dir);
    }
    // The parent may be of another type, so its record is cast only after the type test. A bump on
    // any other parent ends as invalid below.
    const tRoadRefLine* rl =
        e->Parent != nullptr && e->Parent->Type == OT_RefLine
            ? static_cast<const tRoadRefLine*>(e->Parent->Record)
            : nullptr;
    const auto warn = [&] {
        if (const char* f = warnFormat(b->type, fileMesh))
            roadMsgAdd(road, -2, ROAD_MSG_WARN, f, id);
    };
    // Dependants are marked on failure too, since they may have been built from the bump's earlier
    // valid state.
    if (rc != 0 || rl == nullptr) {
        warn();
        roadUpdMarkDependants(road, e);
        return 0;
    }
    const double s0 = start[0], t0 = start[1], s1 = end[0];
    // Set before the switch because coverRect and meshExtent read these fields, and meshExtent
    // changes them.
    b->refS = s0;
    b->refT = t0;
    bool valid = false;
    switch (b->type) {
    case OT_BumpBeam: {
        auto* d = static_cast<tRoadBumpBeam*>(b->data);
        heading(d->angle, d->angleMode, dir, &d->sn, &d->cs);
        // The beam starts at the reference point and runs forward by its length, with half its
        // width on either side. The cone below is centred on the point instead.
        const double w = d->halfWidth, L = d->length;
        const Rect r = {{{0, -w}, {L, -w}, {L, w}, {0, w}}};
        valid = coverRect(road, b, rl, r, d->sn, d->cs, d->angleMode);
        break;
    }
    case OT_BumpCone: {
        auto* d = static_cast<tRoadBumpCone*>(b->data);
        heading(d->angle, d->angleMode, dir, &d->sn, &d->cs);
        const double a = d->outerA, w = d->outerB;
        const Rect r = {{{-a, -w}, {a, -w}, {a, w}, {-a, w}}};
        valid = coverRect(road, b, rl, r, d->sn, d->cs, d->angleMode);
        break;
    }
    case OT_BumpFriction: {
        auto* d = static_cast<tRoadBumpFriction*>(b->data);
        heading(d->angle, d->angleMode, dir, &d->sn, &d->cs);
        // The length comes from the resolved s range, so a range given backwards still yields a
        // positive length. The strip then extends from the reference point to the left by its
        // width.
        d->length = std::fabs(s1 - s0);
        const double L = d->length, W = d->width;
        const Rect r = {{{0, 0}, {L, 0}, {L, W}, {0, W}}};
        valid = coverRect(road, b, rl, r, d->sn, d->cs, d->angleMode);
        break;
    }
    case OT_BumpMesh: {
        // The heading must come before meshExtent, which reads sn and cs to pick its quadrant.
        heading(mesh->angle, mesh->angleMode, dir, &mesh->sn, &mesh->cs);
        double L = 0, W = 0;
        const bool grid = meshExtent(b, mesh, &L, &W);
        const Rect r = {{{0, 0}, {L, 0}, {L, W}, {0, W}}};
        // Without a grid the extent is zero and the ranges are not computed at all.
        valid = grid && coverRect(road, b, rl, r, mesh->sn, mesh->cs, mesh->angleMode);
        b->parentId = rl->ObjId;
        // coverRect accepts a zero extent in its (s, t) mode, so both sizes are tested here. A
        // mesh must also begin on the line, between 0 and its length; its end may lie beyond.
        if (valid && (b->Place.sRange[1] - b->Place.sRange[0] <= Eps ||
                      b->tMax - b->tMin <= Eps || b->Place.sRange[0] < 0 ||
                      b->Place.sRange[0] > rl->Length))
            valid = false;
        if (valid) {
            /* The profiles merge only valid meshes: this one is, before they are rebuilt. */
            roadObjSetValid(road, id);
            meshFeedProfiles(road, mesh, rl);
        }
        break;
    }
    case OT_BumpWave: {
        auto* d = static_cast<tRoadBumpWave*>(b->data);
        /* A wavelength of about 0 gives no wave numbers: an invalid definition, not NaN. */
        if (s1 - s0 <= Eps || !(d->waveLength > Eps)) {
            warn();
            break;
        }
        b->Place.sRange[0] = s0;
        b->Place.sRange[1] = s1;
        d->sn = std::sin(d->angle);
        d->cs = std::cos(d->angle);
        d->length = s1 - s0;
        b->tMin = t0 - d->halfWidth;
        b->tMax = t0 + d->halfWidth;
        d->halfHeight = d->height / 2;
        // These are wave numbers along s and t. A wavelength of 2 at angle 0 gives kx = Pi and ky
        // = 0, one full period every 2 units of s.
        d->kx = d->cs * 2 * Pi / d->waveLength;
        d->ky = d->sn * 2 * Pi / d->waveLength;
        // Each ramp gets half a cosine period over its length, Pi / length. A ramp of length 0
        // stores 0 and avoids the division.
        const double lens[4] = {d->ramp[0], d->ramp[1], d->latRamp[0], d->latRamp[1]};
        for (int k = 0; k < 4; ++k)
            d->kRamp[k] = lens[k] > 0 ? Pi / lens[k] : 0.0;
        valid = true;
        break;
    }
    case OT_BumpLatProfile: {
        const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
        if (s1 - s0 <= Eps) {
            warn();
            break;
        }
        // The last position is taken as the full width, so tPos has to be ascending. With t0 = 1
        // and a width of 3 the range is 1 to 4, or -2 to 1 on the right side. An empty profile has
        // width 0.
        const double w = lp->n > 0 ? lp->tPos[lp->n - 1] : 0.0;
        b->Place.sRange[0] = s0;
        b->Place.sRange[1] = s1;
        b->tMin = lp->rightSide == 0 ? t0 : t0 - w;
        b->tMax = lp->rightSide == 0 ? t0 + w : t0;
        valid = true;
        break;
    }
    default: break;
    }
    // For a mesh this repeats the flag set before its profiles were fed; the other kinds become
    // valid only here.
    if (valid)
        roadObjSetValid(road, id);
    roadUpdMarkDependants(road, e);
    return 0;
}

/* ---------------- Bump intervals ---------------- */

namespace {

// Working form of an interval while its end and entry flags can still change; pack turns the
// finished list into the flat result.
struct Building {
    double s0, s1;
    uint32_t mask;
    std::vector<tRoadBumpIntervalEntry> entries;
};

bool isLatProfile(const tRoadBump* b) { return b->type == OT_BumpLatProfile; }
double lowS(const tRoadBump* b) { return b->Place.sRange[0]; }
double highS(const tRoadBump* b) { return b->Place.sRange[1]; }

/* The intervals in one block: the array first, then every interval's entries. */
tRoadBumpInterval* pack(const std::vector<Building>& built, int* count)
{
    size_t nEntries = 0;
    for (const Building& v : built)
        nEntries += v.entries.size();
    // One allocation holds everything, so a single free releases the result and the entry pointers
    // live exactly as long as the array.
    const size_t head = built.size() * sizeof(tRoadBumpInterval);
    auto* block = static_cast<char*>(malloc(head + nEntries * sizeof(tRoadBumpIntervalEntry)));
    if (block == nullptr)
        return nullptr;
    auto* out = reinterpret_cast<tRoadBumpInterval*>(block);
    auto* ent = reinterpret_cast<tRoadBumpIntervalEntry*>(block + head);
    for (size_t i = 0; i < built.size(); ++i) {
        const Building& v = built[i];
        tRoadBumpInterval& o = out[i];
        o.s0 = v.s0;
        o.s1 = v.s1;
        // The slot count equals the entry count: the block has no room to append entries later.
        o.n = o.nSlots = static_cast<int32_t>(v.entries.size());
        o.kindMask = v.mask;
        o.entries = v.entries.empty() ? nullptr : ent;
        if (!v.entries.empty())
            memcpy(ent, v.entries.data(), v.entries.size() * sizeof(tRoadBumpIntervalEntry));
        ent += v.entries.size();
    }
    *count = static_cast<int>(built.size());
    return out;
}

} // namespace

// Sweep example on a line of length 100 with bump A from 10 to 30 and B from 20 to 40: the result
// is 0-10 empty, 10-20 with A, 20-30 with A and B, 30-40 with B and 40-100 empty. The caller owns
// the block and releases it with roadBumpIntervalsFree. No matching bump gives null and a count of
// 0.
tRoadBumpInterval* roadRefLineBuildBumpIntervals(tRoad* road, int refLineId, int mask, int* count)
{
    if (count != nullptr)
        *count = 0;
    if (road == nullptr || roadObjCheck(road, nullptr, refLineId, OT_RefLine) != 0)
        return nullptr;
    const auto* rl = static_cast<const tRoadRefLine*>(roadObjEntry(road, refLineId)->Record);
    if (rl == nullptr || rl->ObjLists == nullptr)
        return nullptr;
    // The sweep takes starts in list order, so the list has to be ascending in the start of the s
    // range.
    const tRoadObjList& list = rl->ObjLists->Lists[OLK_Bump];
    std::vector<tRoadBump*> all;
    for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
        tRoadBump* b = roadBumpOfPlace(list.Items[i]);
        if (roadObjIsValid(road, b->Place.ObjId) && (mask & (1 << b->kind)) != 0)
            all.push_back(b);
    }
    if (all.empty())
        return nullptr;
    const size_t N = all.size();
    const double len = rl->Length;
    std::vector<Building> out;
    out.reserve(2 * N + 2);
    size_t b = 0;
    // The stretch before the first bump becomes an empty interval of its own.
    if (lowS(all[0]) > 0)
        out.push_back({0, lowS(all[0]), 0, {}});
    // c and d are the start and end of the interval built last; b is the index of the first bump
    // not yet entered. The initial values make the first round open at the first bump's start.
    double c = lowS(all[0]), d = highS(all[0]);
    bool more = true;
    // Each round adds at most one interval, and the bound ends the loop even if the ranges stop it
    // from advancing.
    for (size_t guard = 0; guard < 4 * N + 8; ++guard) {
        Building* prev = out.empty() ? nullptr : &out.back();
        // An empty interval with no bump left is the tail of the line, so nothing can follow it.
        if (prev != nullptr && prev->entries.empty() && b >= N)
            break;
        double h = 0;
        size_t g = 0;
        // The next cut h is the start of the next bump when that lies before the current end,
        // otherwise the current end. In the example, B's start at 20 wins over A's end at 30.
        if (more && b < N && d > lowS(all[b])) {
            h = lowS(all[b]);
            g = b + 1;
        } else {
            if (c == d)
                break;
            h = d;
            g = b;
        }
        if (h >= len)
            break;
        // Bumps with exactly the same start enter together, which avoids intervals of zero length
        // between them.
        size_t succ = g;
        while (succ < N && lowS(all[succ]) == h)
            ++succ;
        more = succ < N;
        Building cur{h, 0, 0, {}};
        if (prev != nullptr) {
            for (tRoadBumpIntervalEntry& en : prev->entries) {
                tRoadBump* eb = en.bump;
                // Flag 0x2 marks the interval in which a bump ends. It goes on the previous
                // interval's entry, because only now is it known that the bump does not continue.
                if (h >= highS(eb)) {
                    en.flags |= 0x2;
                    continue;
                }
                // Lateral profiles of one kind do not overlap: a new one starting at h ends the
                // running one.
                const tRoadBump* cut = nullptr;
                for (size_t k = b; isLatProfile(eb) && k < succ && k < N; ++k) {
                    if (isLatProfile(all[k]) && all[k]->kind == eb->kind && all[k] != eb) {
                        cut = all[k];
                        break;
                    }
                }
                if (cut != nullptr) {
                    // This writes to the bump itself, not just to the interval, so its stored
                    // range stays shortened until the bump's next update.
                    eb->Place.sRange[1] = lowS(cut);
                    continue;
                }
                // Flag 0x1 marks the interval in which a bump starts, so it is cleared when the
                // entry is carried over.
                cur.entries.push_back({en.flags & ~0x1, eb});
                cur.mask |= 1u << eb->kind;
            }
        }
        for (size_t k = b; k < succ && k < N; ++k) {
            tRoadBump* nb = all[k];
            // Of several lateral profiles with one kind starting at the same s, the first in the
            // list is kept.
            if (isLatProfile(nb) && (cur.mask & (1u << nb->kind)) != 0)
                continue;
            cur.entries.push_back({0x1, nb});
            cur.mask |= 1u << nb->kind;
        }
        double e = len;
        if (!cur.entries.empty()) {
            // The interval lasts until its first bump ends, or to the end of the line.
            e = highS(cur.entries[0].bump);
            for (const tRoadBumpIntervalEntry& en : cur.entries)
                e = std::min(e, highS(en.bump));
            e = std::min(e, len);
        } else if (more) {
            // In a gap the end is provisional: it takes the end of the next bump, so that the next
            // round finds that bump's start before d and cuts the gap there.
            tRoadBump* sb = all[succ];
            if (highS(sb) > len)
                sb->Place.sRange[1] = len;
            e = highS(sb);
        }
        cur.s1 = e;
        // A bump starting inside the previous interval shortens it, as B does in the example from
        // 10-30 to 10-20.
        if (prev != nullptr && h < prev->s1)
            prev->s1 = h;
        out.push_back(std::move(cur));
        d = e;
        if (h < e || more) {
            c = h;
            b = succ;
        } else {
            break;
        }
    }
    return pack(out, count);
}

void roadBumpIntervalsFree(tRoadBumpInterval** intervals, int* count)
{
    if (intervals != nullptr) {
        free(*intervals);   /* one block with the entries */
        *intervals = nullptr;
    }
    if (count != nullptr)
        *count = 0;
}

// The junction owns its arrays and releases the old ones first. With rebuild 0 the call only
// frees, leaving the pointer null and the count 0.
void roadJunctionUpdateBumpIntervals(tRoad* road, tRoadJunction* j, int rebuild)
{
    if (j == nullptr)
        return;
    // Freeing Buf is enough, since the entries lie in the same block as the intervals.
    for (int i = 0; i < j->nSpare && j->Spare != nullptr; ++i)
        free(j->Spare[i].Buf);
    free(j->Spare);
    j->Spare = nullptr;
    j->nSpare = 0;
    if (!rebuild || road == nullptr || j->nRefLineSlots <= 0 || j->RefLines == nullptr)
        return;
    const int n = j->nRefLineSlots;
    // Entries stay parallel to the reference line slots. Zeroed memory gives an empty slot a null
    // buffer and a count of 0, which the accessor can return as they are.
    j->Spare = static_cast<tRoadJunction::tSpare*>(calloc(static_cast<size_t>(n),
                                                          sizeof(tRoadJunction::tSpare)));
    if (j->Spare == nullptr)
        return;
    j->nSpare = n;
    for (int i = 0; i < n; ++i) {
        const tRoadRefLine* rl = j->RefLines[i];
        if (rl == nullptr)
            continue;
        int cnt = 0;
        j->Spare[i].Buf = roadRefLineBuildBumpIntervals(road, rl->ObjId, 0xFFFF, &cnt);
        j->Spare[i].Value = cnt;
    }
}

// The returned array still belongs to the junction and is valid until its next interval update.
// count must not be null; a slot out of range gives null and 0.
const tRoadBumpInterval* roadJunctionBumpIntervals(const tRoadJunction* j, int slot, int* count)
{
    *count = 0;
    if (j == nullptr || slot < 0 || slot >= j->nSpare || j->Spare == nullptr)
        return nullptr;
    *count = j->Spare[slot].Value;
    return static_cast<const tRoadBumpInterval*>(j->Spare[slot].Buf);
}

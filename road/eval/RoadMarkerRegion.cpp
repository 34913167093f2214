/*
 * The marker region list of a link: its reference line cut into stretches, each with the
 * markers in effect there. Built when the road is finished and kept by the link (Markers).
 *
 * A range marker stays in effect from its start until it ends or until the next marker of the
 * same kind and direction validity begins: that marker replaces it, and the replaced marker's
 * end on the line is cut back to where the new one starts (the only change made to a marker).
 */
#include "road/eval/roadMarker.h"
#include "road/geometry/roadLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

/* The entries grow from 7 slots, doubling. */
bool addEntry(tRoadMarkerRegion& r, tRoadMarker* m, int flags)
{
    if (r.n >= r.nSlots) {
        const int slots = r.nSlots > 0 ? r.nSlots * 2 : 7;
        void* p = realloc(r.entries, static_cast<size_t>(slots) * sizeof(tRoadMarkerRegionEntry));
        if (p == nullptr)
            return false;
        r.entries = static_cast<tRoadMarkerRegionEntry*>(p);
        r.nSlots = slots;
    }
    r.entries[r.n++] = {flags, m};
    r.kindMask |= 1 << (m->kind & 31);
    return true;
}

/* The region array, 7 regions first, doubling. */
struct Regions {
    tRoadMarkerRegion* a = nullptr;
    int n = 0, slots = 0;

    tRoadMarkerRegion* add()
    {
        if (n >= slots) {
            const int s = slots > 0 ? slots * 2 : 7;
            void* p = realloc(a, static_cast<size_t>(s) * sizeof(tRoadMarkerRegion));
            if (p == nullptr)
                return nullptr;
            a = static_cast<tRoadMarkerRegion*>(p);
            slots = s;
        }
        a[n] = {};
        return &a[n++];
    }
    void release()
    {
        roadMarkerRegionsFree(a, n);
        a = nullptr;
        n = slots = 0;
    }
};

} // namespace

void roadMarkerRegionsFree(tRoadMarkerRegion* regions, int count)
{
    for (int i = 0; i < count && regions != nullptr; ++i)
        free(regions[i].entries);
    free(regions);
}

tRoadMarkerRegion* roadLinkCollectMarkers(tRoad* road, int linkObjId, int mask, int* count)
{
    if (count != nullptr)
        *count = 0;
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, linkObjId) : nullptr;
    if (e == nullptr || e->Type != OT_Link || e->Record == nullptr)
        return nullptr;
    const auto* link = static_cast<const tRoadLink*>(e->Record);
    const tRoadRefLine& rl = link->RefLine;
    if (rl.ObjLists == nullptr)
        return nullptr;
    const double L = rl.Length;

    std::vector<tRoadMarker*> cm;
    const tRoadObjList& list = rl.ObjLists->Lists[OLK_Marker];
    for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
        tRoadMarker* m = roadMarkerOfPlace(list.Items[i]);
        if (m->kind >= 0 && m->kind < 32 && (mask & (1 << m->kind)) != 0 &&
            roadObjIsValid(road, m->Place.ObjId))
            cm.push_back(m);
    }
    if (cm.empty())
        return nullptr;
    const int nm = static_cast<int>(cm.size());
    const auto startOf = [&](int i) { return cm[static_cast<size_t>(i)]->Place.sRange[0]; };
    const auto endOf = [&](int i) { return cm[static_cast<size_t>(i)]->Place.sRange[1]; };

    Regions rs;
    rs.slots = 0;
    if (startOf(0) > 0) {
        tRoadMarkerRegion* r0 = rs.add();
        if (r0 == nullptr)
            return nullptr;
        /* Cut back to the first marker's start below. */
        r0->s0 = 0;
        r0->s1 = endOf(0);
    }
    double runEnd = endOf(0), runStart = startOf(0);
    int next = 0;
    /* Every pass either takes a new marker or drops a carried one: bounded. */
    for (int guard = 4 * nm + 8; guard > 0 && (next < nm || runEnd >= runStart); --guard) {
        const tRoadMarkerRegion* prev = rs.n > 0 ? &rs.a[rs.n - 1] : nullptr;
        if (prev != nullptr && prev->n == 0 && next >= nm)
            break;
        double g;
        int from = next;
        if (next < nm && runEnd > startOf(next)) {
            g = startOf(next);
            from = next + 1;
        } else {
            g = runEnd;
        }
        if (g >= L - Eps)
            break;
        int endIdx = from;
        while (endIdx < nm && std::fabs(startOf(endIdx) - g) <= Eps)
            ++endIdx;

        tRoadMarkerRegion* r = rs.add();
        if (r == nullptr) {
            rs.release();
            return nullptr;
        }
        prev = rs.n > 1 ? &rs.a[rs.n - 2] : nullptr;
        r->s0 = g;
        if (prev != nullptr) {
            for (int i = 0; i < prev->n; ++i) {
                tRoadMarkerRegionEntry& pe = prev->entries[i];
                tRoadMarker* pm = pe.marker;
                if (pm->Place.sRange[1] <= g) {
                    pe.flags |= 0x2;
                    continue;
                }
                bool replaced = false;
                if ((pm->flags & MF_Range) != 0) {
                    for (int j = next; j < endIdx; ++j) {
                        tRoadMarker* nm2 = cm[static_cast<size_t>(j)];
                        if (nm2->kind == pm->kind && nm2->dirValid == pm->dirValid) {
                            pm->Place.sRange[1] = nm2->Place.sRange[0];
                            replaced = true;
                        }
                    }
                }
                if (replaced) {
                    pe.flags |= 0x2;
                    continue;
                }
                if (!addEntry(*r, pm, pe.flags & ~0x3)) {
                    rs.release();
                    return nullptr;
                }
            }
        }
        for (int j = next; j < endIdx; ++j) {
            if (!addEntry(*r, cm[static_cast<size_t>(j)], 0x1)) {
                rs.release();
                return nullptr;
            }
        }
        if (r->n > 0) {
            double s1 = L;
            for (int i = 0; i < r->n; ++i)
                s1 = std::min(s1, r->entries[i].marker->Place.sRange[1]);
            r->s1 = s1;
        } else if (endIdx < nm) {
            tRoadMarker* coming = cm[static_cast<size_t>(endIdx)];
            if (coming->Place.sRange[1] > L)
                coming->Place.sRange[1] = L;
            r->s1 = coming->Place.sRange[1];
        } else {
            r->s1 = L;
        }
        if (prev != nullptr) {
            tRoadMarkerRegion& p = rs.a[rs.n - 2];
            p.s1 = std::min(p.s1, g);
        }
        runStart = g;
        runEnd = r->s1;
        next = endIdx;
    }
    if (rs.n == 0) {
        rs.release();
        return nullptr;
    }
    if (rs.n < rs.slots) {
        void* p = realloc(rs.a, static_cast<size_t>(rs.n) * sizeof(tRoadMarkerRegion));
        if (p != nullptr)
            rs.a = static_cast<tRoadMarkerRegion*>(p);
    }
    if (count != nullptr)
        *count = rs.n;
    return rs.a;
}

void roadLinkUpdateMarkerRegions(tRoad* road, tRoadLink* link, int rebuild)
{
    if (link == nullptr)
        return;
    roadMarkerRegionsFree(static_cast<tRoadMarkerRegion*>(link->Markers.Entries), link->Markers.n);
    link->Markers = {};
    if (!rebuild)
        return;
    int n = 0;
    link->Markers.Entries = roadLinkCollectMarkers(road, link->ObjId, 0xFFFF, &n);
    link->Markers.n = n;
}

tRoadMarker* roadMarkerRegionFindMarker(const tRoadMarkerRegion* regions, int count, int idx,
                                        int kind, int dirValid, int* entry)
{
    if (entry != nullptr)
        *entry = -1;
    if (regions == nullptr || count <= 0 || idx < 0 || idx >= count)
        return nullptr;
    const tRoadMarkerRegion& r = regions[idx];
    for (int i = 0; i < r.n; ++i) {
        tRoadMarker* m = r.entries[i].marker;
        if (m->kind == kind && m->dirValid == dirValid) {
            if (entry != nullptr)
                *entry = i;
            return m;
        }
    }
    return nullptr;
}

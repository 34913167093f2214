/*
 * The marker region list of a link: its reference line cut into stretches, each with the
 * markers in effect there. Built when the road is finished and kept by the link (Markers).
 *
 * A range marker stays in effect from its start until it ends or until the next marker of the
 * same kind and direction validity begins: that marker replaces it, and the replaced marker's
 * end on the line is cut back to where the new one starts (the only change made to a marker).
 */
#include "road/eval/roadMarker.h"
#include "road/core/roadStore.h"
#include "road/geometry/roadLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double Eps = 1e-9;

/* The entries grow from 7 slots, doubling, in blocks of the road's store. */
bool addEntry(tRoadStore* st, tRoadMarkerRegion& r, tRoadMarker* m, int flags)
{
    if (r.n >= r.nSlots) {
        const int slots = r.nSlots > 0 ? r.nSlots * 2 : 7;
        constexpr size_t E = sizeof(tRoadMarkerRegionEntry);
        void* p = roadStoreMove(st, r.entries, size_t(r.nSlots) * E, size_t(slots) * E, size_t(r.n) * E);
        if (p == nullptr)
            return false;
        r.entries = static_cast<tRoadMarkerRegionEntry*>(p);
        r.nSlots = slots;
    }
    r.entries[r.n++] = {flags, m};
    r.kindMask |= 1 << (m->kind & 31);
    return true;
}

constexpr size_t RegionBytes = sizeof(tRoadMarkerRegion);

/* Gives back the entries of regions [0, n) and the array of `slots` regions. */
void regionsPut(tRoadStore* st, tRoadMarkerRegion* regions, int n, int slots)
{
    for (int i = 0; i < n && regions != nullptr; ++i)
        roadStorePut(st, regions[i].entries, size_t(regions[i].nSlots) * sizeof(tRoadMarkerRegionEntry));
    roadStorePut(st, regions, size_t(slots) * RegionBytes);
}

/* The region array, 7 regions first, doubling. */
struct Regions {
    tRoadStore* st = nullptr;
    tRoadMarkerRegion* a = nullptr;
    int n = 0, slots = 0;

    tRoadMarkerRegion* add()
    {
        if (n >= slots) {
            const int s = slots > 0 ? slots * 2 : 7;
            void* p = roadStoreMove(st, a, size_t(slots) * RegionBytes, size_t(s) * RegionBytes,
                                    size_t(n) * RegionBytes);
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
        regionsPut(st, a, n, slots);
        a = nullptr;
        n = slots = 0;
    }
};

/* The markers taken, in a block of the store given back with the scope. */
struct Taken {
    tRoadStore* st;
    tRoadMarker** m;
    int slots;
    int n = 0;
    ~Taken() { roadStorePut(st, m, size_t(slots) * sizeof(tRoadMarker*)); }
    tRoadMarker* operator[](int i) const { return m[i]; }
};

} // namespace

void roadMarkerRegionsFree(tRoad* road, tRoadMarkerRegion* regions, int count)
{
    regionsPut(roadStoreOf(road), regions, count, count);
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

    tRoadStore* st = roadStoreOf(road);
    const tRoadObjList& list = rl.ObjLists->Lists[OLK_Marker];
    if (list.Count <= 0 || list.Items == nullptr)
        return nullptr;
    Taken cm{st, static_cast<tRoadMarker**>(roadStoreGet(st, size_t(list.Count) * sizeof(tRoadMarker*))),
             list.Count};
    if (cm.m == nullptr)
        return nullptr;
    for (int i = 0; i < list.Count; ++i) {
        tRoadMarker* m = roadMarkerOfPlace(list.Items[i]);
        if (m->kind >= 0 && m->kind < 32 && (mask & (1 << m->kind)) != 0 &&
            roadObjIsValid(road, m->Place.ObjId))
            cm.m[cm.n++] = m;
    }
    if (cm.n == 0)
        return nullptr;
    const int nm = cm.n;
    const auto startOf = [&](int i) { return cm[i]->Place.sRange[0]; };
    const auto endOf = [&](int i) { return cm[i]->Place.sRange[1]; };

    Regions rs;
    rs.st = st;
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
                        tRoadMarker* nm2 = cm[j];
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
                if (!addEntry(st, *r, pm, pe.flags & ~0x3)) {
                    rs.release();
                    return nullptr;
                }
            }
        }
        for (int j = next; j < endIdx; ++j) {
            if (!addEntry(st, *r, cm[j], 0x1)) {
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
            tRoadMarker* coming = cm[endIdx];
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
        /* Kept by the link with exactly its regions, so that it goes back by their count. */
        void* p = roadStoreMove(st, rs.a, size_t(rs.slots) * RegionBytes, size_t(rs.n) * RegionBytes,
                                size_t(rs.n) * RegionBytes);
        if (p == nullptr) {
            rs.release();
            return nullptr;
        }
        rs.a = static_cast<tRoadMarkerRegion*>(p);
        rs.slots = rs.n;
    }
    if (count != nullptr)
        *count = rs.n;
    return rs.a;
}

void roadLinkUpdateMarkerRegions(tRoad* road, tRoadLink* link, int rebuild)
{
    if (link == nullptr)
        return;
    roadMarkerRegionsFree(road, static_cast<tRoadMarkerRegion*>(link->Markers.Entries), link->Markers.n);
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

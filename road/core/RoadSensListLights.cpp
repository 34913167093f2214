/* Traffic light lists: the lights of a link, of every control, and along a route. */
#include "road/core/roadSensList.h"

#include "road/core/roadSensObj.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadMarker.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadPathAttr.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;
constexpr int WholeCtrl = 16;   /* light type of an entry standing for a whole control */

const tRoadTrfLightCtrl* ctrlOf(tRoad* road, int id)
{
    const tRoadObj* ce = roadObjEntry(road, id);
    return ce != nullptr && ce->Type == OT_Control
               ? static_cast<const tRoadTrfLightCtrl*>(ce->Record) : nullptr;
}

/* The control part of an entry: its id, copies of its name and text, its parameters. */
bool fillCtrl(const tRoadTrfLightCtrl* c, int ctrlId, tRoadTrfLightEntry* e)
{
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->CtrlName = roadStrDup(c != nullptr ? c->Name : nullptr, "");
    e->CtrlText = roadStrDup(c != nullptr ? c->StartCond : nullptr, "");
    if (e->CtrlName == nullptr || e->CtrlText == nullptr)
        return false;
    e->CtrlId = ctrlId;
    if (c != nullptr) {
        e->InitState = c->InitState;
        std::memcpy(e->PhaseTimes, c->PhaseTimes, sizeof e->PhaseTimes);
    }
    return true;
}

bool fillEntry(tRoad* road, const tRoadTrfLight* l, tRoadTrfLightEntry* e)
{
    if (!fillCtrl(ctrlOf(road, l->CtrlId), l->CtrlId, e))
        return false;
    e->ObjId = l->I.Place.ObjId;
    e->LightType = l->LightType;
    e->Dir = l->Direction;
    e->Pos = l->I.s;
    std::memcpy(e->xyz, l->I.Place.Pos, sizeof e->xyz);
    return true;
}

/* A growing entry array handed to the caller; on failure everything is freed. */
struct EntryList {
    tRoadTrfLightEntry* items = nullptr;
    int n = 0, cap = 0;

    /* The next entry, zeroed, or NULL without memory. */
    tRoadTrfLightEntry* next()
    {
        if (n == cap) {
            const int c = cap == 0 ? 16 : 2 * cap;
            void* p = roadReallocZero(items, cap, c, static_cast<int>(sizeof(tRoadTrfLightEntry)));
            if (p == nullptr)
                return nullptr;
            items = static_cast<tRoadTrfLightEntry*>(p);
            cap = c;
        }
        return &items[n];
    }
    /* Counts the entry next() gave when its filling succeeded. */
    bool commit(bool filled)
    {
        if (filled)
            ++n;
        else if (n < cap) {   /* a half-filled entry: its copies go with it */
            free(items[n].CtrlName);
            free(items[n].CtrlText);
            items[n].CtrlName = items[n].CtrlText = nullptr;
        }
        return filled;
    }
    int fail()
    {
        RoadTrfLightEntriesFree(items, n);
        items = nullptr;
        n = 0;
        return -4;
    }
};

/* One entry per light of a control, in the control's light order. */
bool roadTrfLightListAppendCtrl(tRoad* road, const tRoadTrfLightCtrl* c, EntryList& list)
{
    for (int i = 0; i < c->nLightSlots && c->Lights != nullptr; ++i) {
        const tRoadTrfLight* l = c->Lights[i];
        if (l == nullptr)
            continue;
        tRoadTrfLightEntry* e = list.next();
        if (e == nullptr || !list.commit(fillEntry(road, l, e)))
            return false;
    }
    return true;
}

/* The older route model: the lights of each element's link (all elements but the last), each
 * 2 m before the light as seen along its direction. */
int appendOldRoute(tRoad* road, int routeIndex, EntryList& list)
{
    tRoadRouteLinkInfo* links = nullptr;
    const int nl = roadLegacyRouteGetLinkList(road, routeIndex, &links);
    if (nl < 0)
        return -21;
    for (int k = 0; k + 1 < nl; ++k) {
        const tRoadRouteLinkInfo& li = links[k];
        const tRoadObj* le = roadObjEntry(road, li.LinkObjId);
        tRoadLink* link = le != nullptr && le->Type == OT_Link ? static_cast<tRoadLink*>(le->Record)
                                                               : nullptr;
        const tRoadObjList* lights = link != nullptr ? roadLinkGetObjList(road, link, OLK_TrfLight)
                                                     : nullptr;
        const bool fwd = li.Along != 0;
        const double s0 = link != nullptr ? roadEvalLinkS(link, 0) : 0;
        const double s1 = link != nullptr ? roadEvalLinkS(link, 1) : 0;
        for (int j = 0; lights != nullptr && j < lights->Count; ++j) {
            const auto* l = reinterpret_cast<const tRoadTrfLight*>(
                lights->Items[fwd ? j : lights->Count - 1 - j]);
            if (l == nullptr)
                continue;
            tRoadTrfLightEntry* e = list.next();
            if (e == nullptr || !list.commit(fillEntry(road, l, e))) {
                free(links);
                return -4;
            }
            e->Dir = fwd ? l->Direction : -l->Direction;
            const double along = fwd ? l->I.s - s0 : s1 - l->I.s;
            e->Pos = li.s0 + along - 2.0 * e->Dir;
        }
    }
    free(links);
    return 0;
}

/* The current route model: stop markers tied to a control on the driving path's elements. */
int appendRoute(tRoad* road, int routeIndex, EntryList& list)
{
    const tRoadRoute* r = roadRouteAtSlot(road, routeIndex);
    if (r == nullptr)
        return -21;
    const tRoadDrvPath* dp = r->DrvPath;
    for (int k = 0; dp != nullptr && k < dp->nElems; ++k) {
        const tRoadDrvPathElem& el = dp->Elems[k];
        const tRoadPathObjList* objs = roadPathObjListOf(el.Path);
        for (int j = 0; objs != nullptr && j < objs->n; ++j) {
            const double s = objs->Items[j].s;
            if (s < el.s0 - Eps || s > el.s1 + Eps)
                continue;
            const tRoadObj* me = roadObjEntry(road, objs->Items[j].ObjId);
            if (me == nullptr || me->Type != OT_MarkerDrvStop)
                continue;
            const auto* m = static_cast<const tRoadMarker*>(me->Record);
            const auto* st = static_cast<const tRoadMarkerValDrvStop*>(m->values);
            const tRoadTrfLightCtrl* c = st != nullptr ? ctrlOf(road, st->ctrlId) : nullptr;
            if (c == nullptr)
                continue;
            tRoadTrfLightEntry* e = list.next();
            if (e == nullptr || !list.commit(fillCtrl(c, st->ctrlId, e)))
                return -4;
            e->ObjId = -1;
            e->LightType = WholeCtrl;
            e->Dir = 1;
            e->Pos = s - el.s0 + el.RouteS0;
            std::memcpy(e->xyz, m->Place.Pos, sizeof e->xyz);
        }
    }
    return 0;
}

} // namespace

void RoadTrfLightEntriesFree(tRoadTrfLightEntry* entries, int n)
{
    if (entries == nullptr)
        return;
    for (int i = 0; i < n; ++i) {
        free(entries[i].CtrlName);
        free(entries[i].CtrlText);
    }
    free(entries);
}

int RoadGetLinkTrfLights(tRoad* road, int linkIndex, tRoadTrfLightEntry** out)
{
    if (road == nullptr)
        return -110;
    if (out == nullptr || linkIndex < 0 || linkIndex >= road->Links.nSlots ||
        road->Links.Slots[linkIndex] == nullptr)
        return -1;
    if (roadCheckBusy(road) != 0)
        return -6;
    *out = nullptr;
    tRoadLink* link = road->Links.Slots[linkIndex];
    const tRoadObjList* lights = roadLinkGetObjList(road, link, OLK_TrfLight);
    int n = 0;
    for (int k = 0; lights != nullptr && k < lights->Count; ++k) {
        const auto* l = reinterpret_cast<const tRoadTrfLight*>(lights->Items[k]);
        if (l == nullptr || roadObjEntry(road, l->CtrlId) == nullptr)
            continue;
        void* p = roadReallocZero(*out, n, n + 1, static_cast<int>(sizeof(tRoadTrfLightEntry)));
        if (p == nullptr || !fillEntry(road, l, &static_cast<tRoadTrfLightEntry*>(p)[n])) {
            RoadTrfLightEntriesFree(static_cast<tRoadTrfLightEntry*>(p != nullptr ? p : *out),
                                    p != nullptr ? n + 1 : n);
            *out = nullptr;
            return -4;
        }
        *out = static_cast<tRoadTrfLightEntry*>(p);
        ++n;
    }
    return n;
}

int RoadGetTrfLightList(tRoad* road, int routeIndex, tRoadTrfLightEntry** out)
{
    if (road == nullptr)
        return -110;
    if (out == nullptr || routeIndex < -1)
        return -21;
    if (roadCheckBusy(road) != 0)
        return -6;
    *out = nullptr;
    EntryList list;
    int rc = 0;
    if (routeIndex == -1) {
        const auto& table = road->TrfLightCtrls;
        for (int i = 0; i < table.nSlots && table.Slots != nullptr && rc == 0; ++i)
            if (table.Slots[i] != nullptr && !roadTrfLightListAppendCtrl(road, table.Slots[i], list))
                rc = -4;
    } else if ((road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0) {
        rc = appendOldRoute(road, routeIndex, list);
    } else {
        rc = appendRoute(road, routeIndex, list);
    }
    if (rc < 0) {
        list.fail();
        return rc;
    }
    *out = list.items;
    return list.n;
}

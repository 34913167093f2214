/* Traffic light lists: the lights of a link and the lights along a route. */
#include "road/core/roadSensList.h"

#include "road/core/roadSensObj.h"
#include "road/geometry/roadLink.h"

#include <cstdlib>
#include <cstring>

namespace {

bool fillEntry(tRoad* road, const tRoadTrfLight* l, tRoadTrfLightEntry* e)
{
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    const tRoadObj* ce = roadObjEntry(road, l->CtrlId);
    const auto* c = ce != nullptr && ce->Type == OT_Control
                        ? static_cast<const tRoadTrfLightCtrl*>(ce->Record) : nullptr;
    e->CtrlName = roadStrDup(c != nullptr ? c->Name : nullptr, "");
    e->CtrlText = roadStrDup(c != nullptr ? c->StartCond : nullptr, "");
    if (e->CtrlName == nullptr || e->CtrlText == nullptr)
        return false;
    e->CtrlId = l->CtrlId;
    e->ObjId = l->I.Place.ObjId;
    e->LightType = l->LightType;
    e->Dir = l->Direction;
    e->Pos = l->I.s;
    std::memcpy(e->xyz, l->I.Place.Pos, sizeof e->xyz);
    if (c != nullptr) {
        e->InitState = c->InitState;
        std::memcpy(e->PhaseTimes, c->PhaseTimes, sizeof e->PhaseTimes);
    }
    return true;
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

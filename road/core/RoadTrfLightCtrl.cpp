/*
 * Traffic-light controls (type 670): named groups of the lights that switch together and of the
 * driver stop markers at which vehicles wait for them, with the phase times the traffic-light
 * model reads at test-run start.
 *
 * The road keeps the controls in a table with holes; each control keeps its lights and stop
 * markers in lists with holes (a removed member leaves an empty slot the next one fills).
 */
#include "road/core/roadSensObj.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadMarker.h"
#include "road/roadLib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps a null string null, so the caller can't tell a null source from a failed copy by the
// result alone.
char* dupOrNull(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

// The type test guards the cast of the untyped record: an unknown id or an object of another type
// gives null, which callers treat as "no such control".
tRoadTrfLightCtrl* ctrlOf(const tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_Control ? static_cast<tRoadTrfLightCtrl*>(e->Record)
                                                 : nullptr;
}

// Walks the whole slot table past its holes and compares names exactly, case included. exceptId
// lets a control keep its own name when it is set again; -1 excludes nobody, because a control
// enters the table only with an id of 0 or more.
tRoadTrfLightCtrl* findByName(const tRoad* road, const char* name, int exceptId)
{
    const auto& t = road->TrfLightCtrls;
    for (int i = 0; i < t.nSlots && t.Slots != nullptr; ++i) {
        tRoadTrfLightCtrl* c = t.Slots[i];
        if (c != nullptr && c->Id != exceptId && c->Name != nullptr && strcmp(c->Name, name) == 0)
            return c;
    }
    return nullptr;
}

/* Room for one more pointer in a list with holes: 2 slots first, doubled when full. The index
 * of the first empty slot, or -1 without memory. */
template <class T>
int freeSlot(int count, int* nSlots, T*** slots)
{
    // count must be the number of filled slots: as long as it is below nSlots a hole exists and
    // nothing grows. With 2 slots both filled, the list grows to 4, slots 2 and 3 are cleared, and
    // the search below returns 2.
    if (*slots == nullptr || count >= *nSlots) {
        const int n = *slots == nullptr ? 2 : *nSlots * 2;
        // The cap also keeps the doubling within int: nSlots never passes 2^28 here, so twice that
        // still fits.
        if (n <= 0 || n > (1 << 28))
            return -1;
        // On failure realloc leaves the old block alone, and *slots and *nSlots are written only
        // after success, so the list stays usable.
        auto* p = static_cast<T**>(realloc(*slots, sizeof(T*) * static_cast<size_t>(n)));
        if (p == nullptr)
            return -1;
        // realloc leaves the added part uninitialised; it must read as empty slots for every walk
        // that skips holes.
        for (int i = *slots == nullptr ? 0 : *nSlots; i < n; ++i)
            p[i] = nullptr;
        *slots = p;
        *nSlots = n;
    }
    // The slot is only found, not reserved: the caller has to store its pointer there and raise
    // its count, or the next call returns the same index.
    for (int i = 0; i < *nSlots; ++i) {
        if ((*slots)[i] == nullptr)
            return i;
    }
    return -1;
}

// Members are compared by address. m must not be null, since a null would match the first hole;
// the callers test it beforehand.
template <class T>
int findMember(T* const* slots, int nSlots, const T* m)
{
    for (int i = 0; i < nSlots && slots != nullptr; ++i) {
        if (slots[i] == m)
            return i;
    }
    return -1;
}

/* Set step of add and set; -1 when the name is taken by another control. */
int setParams(tRoad* road, tRoadTrfLightCtrl* c, const tRoadTrfLightCtrlParam* p)
{
    // The name is checked before anything is written, so a refused name leaves the control exactly
    // as it was. A null or empty name passes this step and keeps the current one.
    if (p->name != nullptr) {
        if (const tRoadTrfLightCtrl* other = findByName(road, p->name, c->Id)) {
            roadMsgAdd(road, -1, ROAD_MSG_ERR,
                       "Setting traffic light control name failed - '%s' already in use by "
                       "traffic light control %h",
                       p->name, other->Id);
            return -1;
        }
        if (p->name[0] != '\0') {
            // The old name is released only once the copy exists, so a failed copy keeps the old
            // name and the other parameters are still set.
            char* name = strdup(p->name);
            if (name != nullptr) {
                free(c->Name);
                c->Name = name;
            }
        }
    }
    c->InitState = p->initState;
    free(c->StartCond);
    // Unlike the name, a null start condition is taken over and clears the stored one.
    c->StartCond = dupOrNull(p->startCond);
    memcpy(c->PhaseTimes, p->phaseTimes, sizeof c->PhaseTimes);
    roadUpdMarkObj(road, c->Id);
    return 0;
}

// Same pattern as ctrlOf, for traffic lights: null unless the id names an entry of that very type.
tRoadTrfLight* lightOf(const tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_TrfLight ? static_cast<tRoadTrfLight*>(e->Record)
                                                  : nullptr;
}

// Two tests in a row: the entry's type must be a marker's before its record may be read as one,
// then the marker's own type narrows it to a driver stop marker.
tRoadMarker* stopMarkerOf(const tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    auto* m = e != nullptr && roadMarkerIsType(e->Type) ? static_cast<tRoadMarker*>(e->Record)
                                                        : nullptr;
    return m != nullptr && m->type == OT_MarkerDrvStop ? m : nullptr;
}

// Makes the marker's values on first use, filled with zeros, and may return null without memory.
// The cast holds only for driver stop markers, so m should come from stopMarkerOf.
tRoadMarkerValDrvStop* stopValues(tRoadMarker* m)
{
    if (m->values == nullptr)
        m->values = calloc(1, sizeof(tRoadMarkerValDrvStop));
    return static_cast<tRoadMarkerValDrvStop*>(m->values);
}

} // namespace

/* ---------------- Adding, reading, changing, deleting ---------------- */

int RoadAddTrfLightCtrl(tRoad* road, int, const tRoadTrfLightCtrlParam* param, int wantedId)
{
    // The type argument is unnamed and ignored; what is created is an OT_Control in any case.
    if (road == nullptr || param == nullptr)
        return -1;
    const bool named = param->name != nullptr && param->name[0] != '\0';
    if (named && road->TrfLightCtrls.n > 0) {
        if (const tRoadTrfLightCtrl* c = findByName(road, param->name, -1)) {
            // With no particular id wanted, a taken name counts as a request for the existing
            // control: its id is returned and the parameters passed in are not applied to it. A
            // caller that insists on an id gets -1 instead, as the existing control can't take on
            // that id.
            if (wantedId == -1) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Adding traffic light control - using already existing control with "
                           "name '%s'",
                           param->name);
                return c->Id;
            }
            roadMsgAdd(road, -1, ROAD_MSG_ERR,
                       "Adding traffic light control - control with name '%s' already exists",
                       param->name);
            return -1;
        }
    }
    auto& table = road->TrfLightCtrls;
    // The slot is secured before the object is created, so running out of memory here leaves no
    // entry in the registry to undo.
    const int slot = freeSlot(table.n, &table.nSlots, &table.Slots);
    auto* c = slot >= 0 ? static_cast<tRoadTrfLightCtrl*>(calloc(1, sizeof(tRoadTrfLightCtrl)))
                        : nullptr;
    if (c == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding traffic light control - memory allocation failed");
        return -1;
    }
    c->Slot = slot;
    // The registry entry points at c as its record, which is how ctrlOf finds it later. If this
    // fails, c is freed and the table needs no repair, because its slot is still empty.
    const int id = roadObjAdd(road, -1, OT_Control, c, wantedId);
    if (id < 0) {
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding traffic light control - creating object failed");
        free(c);
        return -1;
    }
    // Must precede setParams, which uses the id to exempt the control from the name check and to
    // mark it.
    c->Id = id;
    /* The name is free (checked above): only a failed copy leaves it unset. */
    setParams(road, c, param);
    if (c->Name == nullptr) {
        // Takes the first unused number: with CtrlTL000 and CtrlTL001 present the new control
        // becomes CtrlTL002. The control itself is not in the table yet, so the search sees only
        // the others.
        for (int k = 0;; ++k) {
            char name[32];
            snprintf(name, sizeof name, "CtrlTL%03d", k);
            if (findByName(road, name, -1) == nullptr) {
                c->Name = strdup(name);
                break;
            }
        }
    }
    // Only now do table walks such as findByName see the control; slot and count change together,
    // as freeSlot relies on the count.
    table.Slots[slot] = c;
    ++table.n;
    // Registration builds the successor lists that roadUpdMarkObj walks, so this mark has to
    // follow it; the one inside setParams ran before they were built.
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddControl(tRoad* road, int type, const tRoadTrfLightCtrlParam* param)
{
    // Accepts OT_Control alone and passes -1 as the wanted id, so a name already in use yields the
    // existing control's id.
    if (road == nullptr || type != OT_Control)
        return -1;
    return RoadAddTrfLightCtrl(road, type, param, -1);
}

int RoadGetTrfLightCtrl(tRoad* road, int id, tRoadTrfLightCtrlParam* out)
{
    if (int rc = roadObjCheck(road, "Getting control", id, -1); rc != 0)
        return rc;
    // The id check above is made without a particular type; an object of another type is turned
    // away here with -1.
    const tRoadTrfLightCtrl* c = ctrlOf(road, id);
    if (c == nullptr || out == nullptr)
        return -1;
    out->initState = c->InitState;
    // The caller receives its own copies of both strings and has to free them; a string the
    // control lacks comes out as null.
    out->name = dupOrNull(c->Name);
    out->startCond = dupOrNull(c->StartCond);
    memcpy(out->phaseTimes, c->PhaseTimes, sizeof out->phaseTimes);
    return 0;
}

int RoadSetTrfLightCtrl(tRoad* road, int id, const tRoadTrfLightCtrlParam* param)
{
    if (int rc = roadObjCheck(road, "Setting control", id, -1); rc != 0)
        return rc;
    tRoadTrfLightCtrl* c = ctrlOf(road, id);
    if (c == nullptr || param == nullptr)
        return -1;
    // A name held by another control gives -1 and changes nothing.
    return setParams(road, c, param);
}

void RoadDeleteTrfLightCtrl(tRoad* road, int id)
{
    if (roadObjCheck(road, "Deleting control", id, -1) != 0)
        return;
    // The type test keeps an id of some other object from being deleted through this call.
    if (ctrlOf(road, id) != nullptr)
        roadTrfLightCtrlFree(road, id);
}

// Members are treated differently: the lights outlive the control and only lose their reference to
// it, while the stop markers are freed with it. The registry entry and the table slot go after the
// members, and the record itself last.
void roadTrfLightCtrlFree(tRoad* road, int id)
{
    tRoadTrfLightCtrl* c = ctrlOf(road, id);
    if (c == nullptr)
        return;
    free(c->Name);
    free(c->StartCond);
    c->Name = c->StartCond = nullptr;
    for (int i = 0; i < c->nLightSlots; ++i) {
        if (c->Lights[i] != nullptr)
            c->Lights[i]->CtrlId = -1;
    }
    free(c->Lights);
    c->Lights = nullptr;
    c->nLights = c->nLightSlots = 0;
    /* Out of the list first: freeing a marker asks its control to let it go. */
    for (int i = 0; i < c->nStopMarkerSlots; ++i) {
        tRoadMarker* m = c->StopMarkers[i];
        // With the slot emptied, a request to remove this marker finds no member in
        // roadTrfLightCtrlDelStopMarker and returns -1, leaving the count alone; the counts are
        // reset together after the loop.
        c->StopMarkers[i] = nullptr;
        if (m != nullptr && m->type == OT_MarkerDrvStop)
            roadMarkerFree(road, &m);
    }
    free(c->StopMarkers);
    c->StopMarkers = nullptr;
    c->nStopMarkers = c->nStopMarkerSlots = 0;
    // Comes after the marker loop, because ctrlOf can resolve the control's id only while its
    // entry exists. The record c is still read below and is freed by this function.
    roadObjDel(road, id);
    auto& table = road->TrfLightCtrls;
    // The count drops only if the slot really holds this control, so a record that never reached
    // the table can't disturb it.
    if (c->Slot >= 0 && c->Slot < table.nSlots && table.Slots[c->Slot] == c) {
        table.Slots[c->Slot] = nullptr;
        --table.n;
    }
    free(c);
    road->StateFlags |= ROAD_SF_MODIFIED;
    roadClearFinished(road);
}

void roadTrfLightCtrlsFree(tRoad* road)
{
    if (road == nullptr)
        return;
    auto& table = road->TrfLightCtrls;
    // Each call empties its own slot and neither moves nor shrinks the array, so walking by index
    // stays valid while controls disappear.
    for (int i = 0; i < table.nSlots && table.Slots != nullptr; ++i) {
        if (table.Slots[i] != nullptr)
            roadTrfLightCtrlFree(road, table.Slots[i]->Id);
    }
}

// RoadBuilderUpdate calls this as its last step when it runs through PHASE_10. The result of each
// mark is ignored, and the return value is 0 in every case.
int roadTrfLightCtrlMarkAll(tRoad* road)
{
    if (road == nullptr)
        return 0;
    const auto& table = road->TrfLightCtrls;
    for (int i = 0; i < table.nSlots && table.Slots != nullptr; ++i) {
        if (table.Slots[i] != nullptr)
            roadUpdMarkDependants(road, roadObjEntry(road, table.Slots[i]->Id));
    }
    return 0;
}

/* ---------------- Members ---------------- */

int roadTrfLightCtrlAddLight(tRoad* road, int ctrlId, int lightId)
{
    tRoadTrfLightCtrl* c = ctrlOf(road, ctrlId);
    tRoadTrfLight* l = lightOf(road, lightId);
    if (c == nullptr || l == nullptr)
        return -1;
    // Adding a member again succeeds without a second entry: it only renews the light's reference
    // and notes no change.
    if (findMember(c->Lights, c->nLightSlots, l) >= 0) {
        l->CtrlId = ctrlId;
        return 0;
    }
    const int k = freeSlot(c->nLights, &c->nLightSlots, &c->Lights);
    // Nothing has been written to the light at this point, so a failure leaves its reference as it
    // was.
    if (k < 0)
        return -1;
    c->Lights[k] = l;
    l->CtrlId = ctrlId;
    ++c->nLights;
    roadObjNoteChange(road, ctrlId, 4);
    return 0;
}

int roadTrfLightCtrlDelLight(tRoad* road, int ctrlId, int lightId)
{
    tRoadTrfLightCtrl* c = ctrlOf(road, ctrlId);
    tRoadTrfLight* l = lightOf(road, lightId);
    // A missing control, a missing light and a light that belongs elsewhere all end as k = -1, and
    // then nothing is modified.
    const int k = c != nullptr && l != nullptr ? findMember(c->Lights, c->nLightSlots, l) : -1;
    if (k < 0)
        return -1;
    l->CtrlId = -1;
    // Leaves a hole instead of closing the gap, so other members keep their indices; freeSlot
    // hands the hole out again.
    c->Lights[k] = nullptr;
    --c->nLights;
    roadObjNoteChange(road, ctrlId, 4);
    return 0;
}

int roadTrfLightCtrlAddStopMarker(tRoad* road, int ctrlId, int markerId)
{
    tRoadTrfLightCtrl* c = ctrlOf(road, ctrlId);
    tRoadMarker* m = stopMarkerOf(road, markerId);
    // Values are made here if the marker has none, so that the reference back to the control can
    // be stored before success is reported.
    tRoadMarkerValDrvStop* v = m != nullptr ? stopValues(m) : nullptr;
    if (c == nullptr || v == nullptr)
        return -1;
    if (findMember(c->StopMarkers, c->nStopMarkerSlots, m) < 0) {
        const int k = freeSlot(c->nStopMarkers, &c->nStopMarkerSlots, &c->StopMarkers);
        if (k < 0)
            return -1;
        c->StopMarkers[k] = m;
        ++c->nStopMarkers;
        roadObjNoteChange(road, ctrlId, 4);
    }
    // Written for an existing member too, so a repeated add restores the marker's side of the
    // link, although a change is noted only for a new member.
    v->ctrlId = ctrlId;
    v->linkState = 2;
    return 0;
}

int roadTrfLightCtrlDelStopMarker(tRoad* road, int ctrlId, int markerId)
{
    tRoadTrfLightCtrl* c = ctrlOf(road, ctrlId);
    tRoadMarker* m = stopMarkerOf(road, markerId);
    const int k = c != nullptr && m != nullptr
                      ? findMember(c->StopMarkers, c->nStopMarkerSlots, m) : -1;
    if (k < 0)
        return -1;
    c->StopMarkers[k] = nullptr;
    --c->nStopMarkers;
    // The marker is already out of the list; if its values can't be made, only the reference back
    // is skipped and the removal still counts.
    if (tRoadMarkerValDrvStop* v = stopValues(m)) {
        v->ctrlId = -1;
        v->linkState = 4;
    }
    roadObjNoteChange(road, ctrlId, 4);
    return 0;
}

namespace {

/* The two id checks of the public membership operations. */
bool checkPair(tRoad* road, const char* ctrlOp, int ctrlId, const char* memberOp, int memberId,
               int memberType)
{
    // The member is not checked when the control's id fails. Callers turn a failure of either
    // check into -7, whatever code roadObjCheck gave.
    return roadObjCheck(road, ctrlOp, ctrlId, OT_Control) == 0 &&
           roadObjCheck(road, memberOp, memberId, memberType) == 0;
}

} // namespace

int RoadAddTrfLightToCtrl(tRoad* road, int ctrlId, int lightId)
{
    if (!checkPair(road, "Adding traffic light to control - invalid control objId", ctrlId,
                   "Adding traffic light to control - invalid traffic light objId", lightId,
                   OT_TrfLight))
        return -7;
    // Past the id checks, a remaining -1 means the light list could not grow.
    return roadTrfLightCtrlAddLight(road, ctrlId, lightId);
}

int RoadDelTrfLightFromCtrl(tRoad* road, int ctrlId, int lightId)
{
    if (!checkPair(road, "Removing traffic light to control - invalid control objId", ctrlId,
                   "Removing traffic light to control - invalid traffic light objId", lightId,
                   OT_TrfLight))
        return -7;
    // Here -1 tells that both ids are valid but the light is not a member of this control.
    return roadTrfLightCtrlDelLight(road, ctrlId, lightId);
}

int RoadAddStopMarkerToCtrl(tRoad* road, int ctrlId, int markerId)
{
    if (!checkPair(road, "Adding stop marker to control - invalid control objId", ctrlId,
                   "Adding stop marker to control - invalid stop marker objId", markerId,
                   OT_MarkerDrvStop))
        return -7;
    return roadTrfLightCtrlAddStopMarker(road, ctrlId, markerId);
}

int RoadDelStopMarkerFromCtrl(tRoad* road, int ctrlId, int markerId)
{
    if (!checkPair(road, "Removing stop marker to control - invalid control objId", ctrlId,
                   "Removing stop marker to control - invalid stop marker objId", markerId,
                   OT_MarkerDrvStop))
        return -7;
    return roadTrfLightCtrlDelStopMarker(road, ctrlId, markerId);
}

/* ---------------- Lists ---------------- */

int RoadGetTrfLightCtrlList(tRoad* road, tRoadTrfLightCtrlInfoVec* vec)
{
    if (road == nullptr)
        return -110;
    if (vec == nullptr)
        return -1;
    const auto& table = road->TrfLightCtrls;
    // Entries are appended to what the vector holds; a count without an array is taken as empty.
    const int old = vec->count > 0 && vec->elems != nullptr ? vec->count : 0;
    if (table.n <= 0)
        return old;
    if (old > INT32_MAX - table.n)
        return -4;   /* a count no vector can reach */
    const int n = old + table.n;
    /* Built aside: on a failure the caller's vector keeps exactly what it had. */
    auto* grown = static_cast<tRoadTrfLightCtrlInfo*>(
        malloc(sizeof(tRoadTrfLightCtrlInfo) * static_cast<size_t>(n)));
    if (grown == nullptr)
        return -4;
    // New entries are filled in behind the old ones, which are copied last. With 3 old entries and
    // 2 controls, n is 5, indices 3 and 4 are written first, then 0 to 2.
    int k = old;
    for (int i = 0; i < table.nSlots && table.Slots != nullptr; ++i) {
        const tRoadTrfLightCtrl* c = table.Slots[i];
        if (c == nullptr)
            continue;
        tRoadTrfLightCtrlInfo& e = grown[k];
        // A missing string becomes an empty one here, so a null can only mean that the copy
        // failed. RoadGetTrfLightCtrl, by contrast, hands out null.
        e.name = strdup(c->Name != nullptr ? c->Name : "");
        e.startCond = strdup(c->StartCond != nullptr ? c->StartCond : "");
        if (e.name == nullptr || e.startCond == nullptr) {
            free(e.name);
            free(e.startCond);
            // Starts at old, because the entries below it have not been copied yet and hold no
            // valid pointers. The current entry's strings were freed just above, where free
            // accepts the null one.
            for (int j = old; j < k; ++j) {
                free(grown[j].name);
                free(grown[j].startCond);
            }
            free(grown);
            return -4;
        }
        e.id = c->Id;
        e.lightType = 16;
        e.initState = c->InitState;
        memcpy(e.phaseTimes, c->PhaseTimes, sizeof e.phaseTimes);
        ++k;
    }
    if (old > 0)
        memcpy(grown, vec->elems, sizeof(tRoadTrfLightCtrlInfo) * static_cast<size_t>(old));
    // Only the array is freed: the old entries' strings are now owned by the copied entries, and
    // freeing them would leave those dangling.
    free(vec->elems);
    vec->elems = grown;
    vec->count = k;
    return k;
}

int RoadGetTrfLightCtrlIds(tRoad* road, int** ids)
{
    if (road == nullptr)
        return -110;
    const auto& table = road->TrfLightCtrls;
    // No controls is -1 here, whereas RoadGetTrfLightCtrlList returns the vector's count for it.
    // *ids is assigned only on success, and the caller then frees the array.
    if (table.n <= 0 || ids == nullptr)
        return -1;
    int* a = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(table.n)));
    if (a == nullptr)
        return -4;
    int k = 0;
    for (int i = 0; i < table.nSlots && table.Slots != nullptr; ++i) {
        if (table.Slots[i] != nullptr)
            a[k++] = table.Slots[i]->Id;
    }
    *ids = a;
    // The number of ids written, in slot order, which need not be the order of creation since
    // holes are reused.
    return k;
}

int RoadGetTrfLightCtrlLights(tRoad* road, int ctrlId, tRoadTrfLightCtrlLightList* out)
{
    if (roadObjCheck(road, "Getting traffic lights of controller", ctrlId, OT_Control) != 0)
        return -7;
    if (out == nullptr)
        return -1;
    // Not tested for null, because the check above has already required an OT_Control.
    const tRoadTrfLightCtrl* c = ctrlOf(road, ctrlId);
    // Cleared before anything can fail, so an empty control or a memory error leaves a valid empty
    // list.
    out->elems = nullptr;
    out->count = 0;
    if (c->nLights <= 0)
        return 0;
    auto* a = static_cast<tRoadTrfLightCtrlLight*>(
        malloc(sizeof(tRoadTrfLightCtrlLight) * static_cast<size_t>(c->nLights)));
    if (a == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Getting traffic lights of controller -  memory error");
        return -4;
    }
    int k = 0;
    // The array has room for nLights entries, so k is bounded as well as the slot index.
    for (int i = 0; i < c->nLightSlots && k < c->nLights; ++i) {
        const tRoadTrfLight* l = c->Lights[i];
        if (l == nullptr)
            continue;
        // Values are copied, so the list stays readable after a light is changed or deleted. The
        // caller frees the array.
        a[k++] = {l->I.Place.Pos[0], l->I.Place.Pos[1], l->I.Place.Pos[2], l->I.Dir[0],
                  l->I.Dir[1], l->I.Dir[2], l->LightType, l->I.Place.ObjId};
    }
    out->elems = a;
    out->count = k;
    return 0;
}

int RoadGetTrfLightCtrlStopMarkers(tRoad* road, int ctrlId, tRoadTrfLightCtrlMarkerList* out)
{
    if (roadObjCheck(road, "Getting stop lines of controller", ctrlId, OT_Control) != 0)
        return -7;
    if (out == nullptr)
        return -1;
    const tRoadTrfLightCtrl* c = ctrlOf(road, ctrlId);
    // Same contract as for the lights: emptied first, 0 for a control without stop markers, and an
    // array of plain ids that the caller frees.
    out->ids = nullptr;
    out->count = 0;
    if (c->nStopMarkers <= 0)
        return 0;
    auto* a = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(c->nStopMarkers)));
    if (a == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Getting stop marker of controller -  memory error");
        return -4;
    }
    int k = 0;
    for (int i = 0; i < c->nStopMarkerSlots && k < c->nStopMarkers; ++i) {
        if (c->StopMarkers[i] != nullptr)
            a[k++] = c->StopMarkers[i]->Place.ObjId;
    }
    out->ids = a;
    out->count = k;
    return 0;
}

/* ---------------- Operation-table row ---------------- */

int roadTrfLightCtrlOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    // The generic arguments carry the parameters untyped; a->Param must point to a
    // tRoadTrfLightCtrlParam, as nothing here can check it.
    return RoadAddTrfLightCtrl(road, a->Type, static_cast<const tRoadTrfLightCtrlParam*>(a->Param),
                               a->WantedId);
}

int roadTrfLightCtrlOpGet(tRoad* road, int id, int, void* param)
{
    // The unnamed int is not used; param must have room for a tRoadTrfLightCtrlParam, whose
    // strings the caller then owns.
    return RoadGetTrfLightCtrl(road, id, static_cast<tRoadTrfLightCtrlParam*>(param));
}

int roadTrfLightCtrlOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetTrfLightCtrl(road, id, static_cast<const tRoadTrfLightCtrlParam*>(param));
}

int roadTrfLightCtrlOpDelete(tRoad* road, int id)
{
    RoadDeleteTrfLightCtrl(road, id);
    // The deletion reports no result, so 0 is returned even when the id named no control.
    return 0;
}

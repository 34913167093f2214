/*
 * Scene objects: adding (with the mount merge), reading, changing and deleting them, the
 * questions about mounts, signs and lights, and their rows of the operation table.
 *
 * A sign or light lives in a slot of its mount: deleting the mount deletes them, and a light's
 * control membership follows its control id.
 */
#include "road/core/roadSensObj.h"

#include "road/core/RoadPSpline.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"
#include "road/geometry/roadTrack.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;

char* dupOrNull(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

tRoadRefLine* refLineOf(tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_RefLine ? static_cast<tRoadRefLine*>(e->Record) : nullptr;
}

/* The reference line an entry (reference line or mount) stands on. */
tRoadObj* lineOfEntry(tRoadObj* e)
{
    if (e != nullptr && e->Type == OT_Mount)
        e = e->Parent;
    return e != nullptr && e->Type == OT_RefLine ? e : nullptr;
}

tRoadMount* mountOf(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_Mount ? static_cast<tRoadMount*>(e->Record) : nullptr;
}

/* The list an object sits in, without creating a list table (the line may be going). */
tRoadObjList* listOf(tRoad* road, int refLineId, int type)
{
    tRoadRefLine* rl = refLineOf(road, refLineId);
    const int kind = roadSensObjListKind(type);
    return rl != nullptr && rl->ObjLists != nullptr && kind >= 0 ? &rl->ObjLists->Lists[kind]
                                                                 : nullptr;
}

int refLineIdOf(const void* rec, int type)
{
    if (type == OT_TrfSign || type == OT_TrfLight)
        return -1;
    return static_cast<const tRoadSensObj*>(rec)->RefLineId;
}

void mountSetFromParam(tRoadMount* m, const tRoadMountParam* p)
{
    m->P = *p;
    m->P.heading = roadMountNormHeading(p->heading, p->kind);
    m->Roll = p->roll * DegToRad;
    m->Pitch = p->pitch * DegToRad;
    m->Heading = m->P.heading * DegToRad;
}

/* Frees what a light or sign owns (texts, supplementary signs). */
void freeItemOwned(int type, void* rec)
{
    if (type != OT_TrfSign)
        return;
    auto* s = static_cast<tRoadTrfSign*>(rec);
    free(s->Value);
    free(s->Style);
    free(s->Options);
    s->Value = s->Style = s->Options = nullptr;
    for (tRoadTrfSignSuppl*& sup : s->Suppl) {
        if (sup != nullptr) {
            free(sup->Value);
            free(sup->Style);
            free(sup);
            sup = nullptr;
        }
    }
}

/* Frees what a record owns, without touching lists or the registry. */
void freeOwned(tRoad* road, int type, void* rec)
{
    switch (type) {
    case OT_Mount: {
        auto* m = static_cast<tRoadMount*>(rec);
        roadStorePut(roadStoreOf(road), m->Slots, sizeof(tRoadMountSlot) * size_t(m->nSlotsAlloc));
        m->Slots = nullptr;
        m->nSlots = m->nSlotsAlloc = 0;
        break;
    }
    case OT_TrfSign: freeItemOwned(type, rec); break;
    case OT_TrfBarrier:
    case OT_RoadMarking: {
        auto* o = static_cast<tRoadLineObj*>(rec);
        roadSensObjParamClear(type, type == OT_TrfBarrier ? static_cast<void*>(&o->B)
                                                         : static_cast<void*>(&o->M));
        roadMaterialDelete(road, &o->Mat[0]);
        roadMaterialDelete(road, &o->Mat[1]);
        free(o->Abs);
        o->Abs = nullptr;
        roadPSplineDelete(&o->Curve);
        break;
    }
    case OT_RoadPainting: case OT_GuidePost: case OT_Bridge: case OT_Tunnel: case OT_TreeStrip:
    case OT_SignPlate: {
        auto* o = static_cast<tRoadSimpleObj*>(rec);
        roadSensObjParamClear(type, &o->Paint);
        roadMaterialDelete(road, &o->Mat);
        break;
    }
    case OT_Geometry: roadSensObjParamClear(type, &static_cast<tRoadGeoObj*>(rec)->P); break;
    case OT_RoadSurface: {
        auto* o = static_cast<tRoadSurface*>(rec);
        roadSensObjParamClear(type, &o->P);
        roadMaterialDelete(road, &o->Mat);
        break;
    }
    default: break;
    }
}

/* Takes a sign or light out of its mount's slots; later slots move down. */
void removeFromMount(tRoad* road, tRoadMountItem* item)
{
    tRoadMount* m = mountOf(road, item->MountId);
    const int k = item->Slot;
    item->Slot = -1;
    if (m == nullptr || k < 0 || k >= m->nSlots || m->Slots[k].Item != &item->Place)
        return;
    for (int i = k; i + 1 < m->nSlots; ++i) {
        m->Slots[i] = m->Slots[i + 1];
        reinterpret_cast<tRoadMountItem*>(m->Slots[i].Item)->Slot = i;
    }
    --m->nSlots;
}

size_t recordSize(int type)
{
    switch (type) {
    case OT_Mount: return sizeof(tRoadMount);
    case OT_TrfSign: return sizeof(tRoadTrfSign);
    case OT_TrfLight: return sizeof(tRoadTrfLight);
    case OT_TrfBarrier: case OT_RoadMarking: return sizeof(tRoadLineObj);
    case OT_Geometry: return sizeof(tRoadGeoObj);
    case OT_RoadSurface: return sizeof(tRoadSurface);
    default: return sizeof(tRoadSimpleObj);
    }
}

/* A record is a block of the road's store (a road holds one a sign, light and scene object),
 * given back with the size of its type. */
void* recordNew(tRoad* road, int type)
{
    return roadStoreGetZero(roadStoreOf(road), recordSize(type));
}

void recordFree(tRoad* road, int type, void* rec)
{
    roadStorePut(roadStoreOf(road), rec, recordSize(type));
}

/* Takes over a light's record fields (add and set). */
void lightFromParam(tRoadTrfLight* l, const tRoadTrfLightParam* p)
{
    l->LightType = p->type;
    l->LaneRef = p->laneRef;
    l->Direction = p->direction <= 0 ? -1 : 1;
    l->SlotHeight = p->slotHeight;
    l->SlotLateral = p->slotLateral;
    l->SlotForward = p->slotForward;
    l->SlotRoll = p->slotRoll * DegToRad;
    l->SlotPitch = p->slotPitch * DegToRad;
    l->SlotYaw = p->slotYaw * DegToRad;
    l->DspIdx = RoadGetTrfLightDspList != nullptr
                    ? RoadGetTrfLightDspList(p->type, &l->DspWidth, &l->DspHeight)
                    : -1;
}

/* Record fields of the simple types as add and set take them. */
int simpleFromParam(tRoad* road, int type, const void* p, tRoadSimpleObj* o)
{
    roadSensObjParamClear(type, &o->Paint);
    if (roadSensObjParamCopy(type, p, &o->Paint) != 0)
        return -19;
    const char* texture = nullptr;
    switch (type) {
    case OT_RoadPainting: texture = o->Paint.texture; break;
    case OT_GuidePost:
        if (o->Post.spacing < 0)
            o->Post.spacing = 0;
        break;
    case OT_Bridge: texture = o->Bridge.texture; break;
    case OT_Tunnel: texture = o->Tunnel.texture; break;
    case OT_TreeStrip:
        if (o->Tree.spacing < 0)
            o->Tree.spacing = 0;
        roadUpdateDataFileName(road, &o->Tree.model, 1);
        break;
    case OT_SignPlate: texture = o->Plate.texture; break;
    default: break;
    }
    if (texture != nullptr)
        roadMaterialSetStr(road, &o->Mat, texture, 1, 1, 0);
    return 0;
}

int surfaceFromParam(tRoad* road, const tRoadSurfaceParam* p, tRoadSurface* o)
{
    roadSensObjParamClear(OT_RoadSurface, &o->P);
    if (roadSensObjParamCopy(OT_RoadSurface, p, &o->P) != 0)
        return -19;
    o->Length = std::fabs(o->P.sEnd - o->P.sStart);
    o->Width = std::max(o->P.width1, o->P.width2);
    if (o->P.texture != nullptr)
        roadMaterialSetStr(road, &o->Mat, o->P.texture, 1, 1, 0);
    return 0;
}

/* The head's placement fields from the record it keeps. */
void headPlace(int type, void* rec)
{
    auto* h = static_cast<tRoadSensObj*>(rec);
    double s0 = 0;
    switch (type) {
    case OT_Mount: s0 = static_cast<tRoadMount*>(rec)->P.s; break;
    case OT_TrfBarrier: s0 = static_cast<tRoadLineObj*>(rec)->B.sStart; break;
    case OT_RoadMarking: s0 = static_cast<tRoadLineObj*>(rec)->M.sStart; break;
    case OT_Geometry: s0 = static_cast<tRoadGeoObj*>(rec)->P.sStart; break;
    case OT_RoadSurface: s0 = static_cast<tRoadSurface*>(rec)->P.sStart; break;
    case OT_RoadPainting: s0 = static_cast<tRoadSimpleObj*>(rec)->Paint.s; break;
    case OT_SignPlate: s0 = static_cast<tRoadSimpleObj*>(rec)->Plate.s; break;
    default: s0 = static_cast<tRoadSimpleObj*>(rec)->Post.sStart; break;
    }
    /* Sorted by the given start until the update resolves it. */
    h->Place.sRange[0] = h->Place.sRange[1] = s0;
}

bool paintingAllowed(const tRoad* road, const char* texture)
{
    return (road->StateFlags & ROAD_SF_NODES_UNTRACKED) != 0 || road->FileVersionMajor > 6 ||
           road->FileVersionMinor == 99 || texture != nullptr;
}

/* The lateral reference a segment parent restricts. */
int latRefOf(int type, const void* p)
{
    switch (type) {
    case OT_TrfBarrier: return static_cast<const tRoadTrfBarrierParam*>(p)->tRef;
    case OT_RoadMarking: return static_cast<const tRoadMarkingParam*>(p)->tRef;
    case OT_GuidePost: return static_cast<const tRoadGuidePostParam*>(p)->laneRef;
    case OT_TreeStrip: return static_cast<const tRoadTreeStripParam*>(p)->laneRef;
    case OT_Geometry: return static_cast<const tRoadGeoObjParam*>(p)->laneRef;
    case OT_RoadSurface: return static_cast<const tRoadSurfaceParam*>(p)->tRef;
    default: return 0;
    }
}

double faceHeading(const double dir[3])
{
    if (std::fabs(dir[0]) < 1e-9 && std::fabs(dir[1]) < 1e-9)
        return 0;
    double a = std::atan2(dir[1], dir[0]) * RadToDeg;
    if (a < 0)
        a = 360 - std::fmod(-a, 360.0);
    else if (a > 360)
        a = std::fmod(a, 360.0);
    return a;
}

/* Adds a sign or light on its mount; the new id or -1. */
int addItem(tRoad* road, tRoadObj* mountEntry, int type, const void* param, int wantedId)
{
    auto* mount = static_cast<tRoadMount*>(mountEntry->Record);
    tRoadObj* line = lineOfEntry(mountEntry);
    auto* rl = line != nullptr ? static_cast<tRoadRefLine*>(line->Record) : nullptr;
    if (mount == nullptr || rl == nullptr || rl->ObjLists == nullptr)
        return -1;
    void* rec = recordNew(road, type);
    if (rec == nullptr)
        return -1;
    auto* item = static_cast<tRoadMountItem*>(rec);
    item->Type = type;
    item->MountId = mountEntry->Id;
    item->Slot = -1;
    item->Place.ObjId = -1;
    const int id = roadObjAdd(road, mountEntry->Id, type, rec, wantedId);
    if (id < 0) {
        recordFree(road, type, rec);
        return -1;
    }
    item->Place.ObjId = id;
    auto fail = [&]() {
        roadSensObjFree(road, type, rec);
        return -1;
    };
    int slot = -1;
    if (type == OT_TrfSign) {
        auto* sign = static_cast<tRoadTrfSign*>(rec);
        if (roadTrfSignFromParam(road, static_cast<const tRoadTrfSignParam*>(param), sign) != 0)
            return fail();
        roadObjClearValid(road, id);
        slot = roadMountAddItem(road, mount, 0, sign->SlotHeight, sign->SlotLateral, sign->SlotForward,
                                sign->SlotRoll, sign->SlotPitch, sign->SlotYaw, sign->SlotWidth,
                                sign->SlotHeight2, &item->Place);
    } else {
        auto* light = static_cast<tRoadTrfLight*>(rec);
        const auto* p = static_cast<const tRoadTrfLightParam*>(param);
        light->CtrlId = p->ctrlId;
        lightFromParam(light, p);
        double w = 0, h = 0;
        roadTrfLightTypeSize(p->type, &w, &h);
        roadObjClearValid(road, id);
        slot = roadMountAddItem(road, mount, 1, light->SlotHeight, light->SlotLateral,
                                light->SlotForward, light->SlotRoll, light->SlotPitch,
                                light->SlotYaw, w, h, &item->Place);
    }
    if (slot < 0)
        return fail();
    roadMountUpdate(road, mount);
    if (roadObjListInsert(road, &rl->ObjLists->Lists[roadSensObjListKind(type)], &item->Place) != 0)
        return fail();
    if (type == OT_TrfLight) {
        const int ctrl = static_cast<tRoadTrfLight*>(rec)->CtrlId;
        if (ctrl != -1)
            roadTrfLightCtrlAddLight(road, ctrl, id);
    }
    return id;
}

/* Builds, registers and lists an object placed on a reference line; the id or -1. */
int addPlaced(tRoad* road, tRoadObj* lineEntry, int refId, int type, const void* param,
              int wantedId)
{
    tRoadObj* line = lineOfEntry(lineEntry);
    auto* rl = line != nullptr ? static_cast<tRoadRefLine*>(line->Record) : nullptr;
    if (rl == nullptr)
        return -1;
    const bool onLine = lineEntry->Type == OT_RefLine;
    switch (type) {
    case OT_RoadPainting:
        if (!paintingAllowed(road, static_cast<const tRoadPaintingParam*>(param)->texture))
            return -1;
        break;
    case OT_SignPlate:
        if (!paintingAllowed(road, static_cast<const tRoadSignPlateParam*>(param)->texture) &&
            (road->ModelFlags & ROAD_MF_SEGDEF) == 0)
            return -1;
        break;
    case OT_Bridge:
    case OT_Tunnel:
        if (rl->Link == nullptr)
            return -1;
        break;
    case OT_Geometry:
        if (static_cast<const tRoadGeoObjParam*>(param)->file == nullptr)
            return -1;
        break;
    default: break;
    }

    void* rec = recordNew(road, type);
    if (rec == nullptr)
        return -1;
    auto* h = static_cast<tRoadSensObj*>(rec);
    h->Type = type;
    h->RefLineId = line->Id;
    h->DependsOn = refId;
    h->Place.ObjId = -1;
    int rc = 0;
    switch (type) {
    case OT_Mount: {
        auto* m = static_cast<tRoadMount*>(rec);
        mountSetFromParam(m, static_cast<const tRoadMountParam*>(param));
        if (onLine && (road->StateFlags & (ROAD_SF_READING | ROAD_SF_NODES_UNTRACKED | 0x40000u)) == 0) {
            const int existing = roadMountFindExisting(road, lineEntry, m);
            if (existing >= 0) {
                freeOwned(road, type, rec);
                recordFree(road, type, rec);
                return existing;
            }
        }
        m->Slots = static_cast<tRoadMountSlot*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadMountSlot)));
        if (m->Slots == nullptr)
            rc = -1;
        m->nSlotsAlloc = 1;
        break;
    }
    case OT_TrfBarrier:
        rc = roadBarrierFromParam(road, static_cast<const tRoadTrfBarrierParam*>(param),
                                  static_cast<tRoadLineObj*>(rec));
        break;
    case OT_RoadMarking:
        rc = roadMarkingFromParam(road, static_cast<const tRoadMarkingParam*>(param),
                                  static_cast<tRoadLineObj*>(rec));
        break;
    case OT_Geometry: {
        tRoadGeoObjParam p = *static_cast<const tRoadGeoObjParam*>(param);
        if ((road->StateFlags & (ROAD_SF_EDIT | ROAD_SF_READING)) == ROAD_SF_EDIT &&
            p.file != nullptr && p.file[0] != '\0' && RoadGetObjectBB != nullptr) {
            int value = 0;
            RoadGetObjectBB(p.file, p.SensorBBox, p.SensorBBox + 3, &value);
            p.value13 = 1;
        }
        rc = roadGeoObjFromParam(road, &p, static_cast<tRoadGeoObj*>(rec));
        break;
    }
    case OT_RoadSurface: {
        const auto* p = static_cast<const tRoadSurfaceParam*>(param);
        /* A kind-4 record is not taken over. */
        if (p->kind != 4)
            rc = surfaceFromParam(road, p, static_cast<tRoadSurface*>(rec));
        break;
    }
    default: {
        auto* o = static_cast<tRoadSimpleObj*>(rec);
        o->LaneId = -1;
        rc = simpleFromParam(road, type, param, o);
        if (rc == 0 && type == OT_RoadPainting && road->FileVersionMajor <= 5)
            o->Paint.heading = -o->Paint.heading;
        break;
    }
    }
    if (rc != 0) {
        freeOwned(road, type, rec);
        recordFree(road, type, rec);
        return -1;
    }
    headPlace(type, rec);
    const int id = roadObjAdd(road, lineEntry->Id, type, rec, wantedId);
    if (id < 0) {
        freeOwned(road, type, rec);
        recordFree(road, type, rec);
        return -1;
    }
    h->Place.ObjId = id;
    tRoadObjList* list = roadRefLineGetObjList(road, line, roadSensObjListKind(type));
    if (list == nullptr || roadObjListInsert(road, list, &h->Place) != 0) {
        roadSensObjFree(road, type, rec);
        return -1;
    }
    return id;
}

} // namespace

/* ---------------- Adding ---------------- */

int RoadAddSensorObject(tRoad* road, int parentId, int type, const void* param, int wantedId)
{
    static const char* const Op = "Adding sensor object";
    if (roadObjCheck(road, Op, parentId, -1) != 0 || roadCheckBusy(road) != 0)
        return -1;
    if (type < OT_Mount || type > OT_RoadSurface) {
        roadMsgAdd(road, -19, ROAD_MSG_ERR, "Adding sensor object - invalid object type '%d'",
                   type);
        return -1;
    }
    if (!roadIsSceneType(type) || param == nullptr)
        return -1;
    tRoadPlaceParam lat = {};
    lat.tRef = latRefOf(type, param);
    if (roadObjCheckSegLatRef(road, parentId, type, &lat) != 0) {
        roadMsgAdd(road, -17, ROAD_MSG_ERR, "Adding sensor object - invalid parameters");
        return -1;
    }
    int refId = -1;
    tRoadObj* lineEntry = roadObjGetRefLineEntry(road, type, roadObjEntry(road, parentId), &refId);
    if (lineEntry == nullptr) {
        roadMsgAdd(road, -19, ROAD_MSG_ERR, "Adding sensor object - failed to get parent");
        return -1;
    }
    if (refId != -1) {
        const tRoadObj* dep = roadObjEntry(road, refId);
        if (!roadObjCanDependOn(road, type, lineEntry->Type, dep != nullptr ? dep->Type : -1)) {
            roadMsgAdd(road, -19, ROAD_MSG_ERR,
                       "Adding sensor object - invalid dependsOn object type");
            return -1;
        }
    }
    if (lineEntry->Type == OT_RefLine) {
        const auto* rl = static_cast<const tRoadRefLine*>(lineEntry->Record);
        if (rl == nullptr || rl->nSegs < 1) {
            roadMsgAdd(road, -19, ROAD_MSG_ERR, "Adding sensor object - invalid reference line");
            return -1;
        }
    }
    const int id = type == OT_TrfSign || type == OT_TrfLight
                       ? addItem(road, lineEntry, type, param, wantedId)
                       : addPlaced(road, lineEntry, refId, type, param, wantedId);
    if (id >= 0) {
        roadUpdRegister(road, id);
        roadUpdMarkObj(road, id);
    }
    return id;
}

int roadAddSensorObjectAuto(tRoad* road, int parentId, int type, const void* param)
{
    return RoadAddSensorObject(road, parentId, type, param, -1);
}

int roadMountAddItem(tRoad* road, tRoadMount* m, int kind, double height, double lateral, double forward,
                     double roll, double pitch, double yaw, double width, double faceHeight,
                     tRoadObjPlace* item)
{
    if (m == nullptr)
        return -1;
    if (m->Slots == nullptr || m->nSlotsAlloc - m->nSlots <= 1) {
        const int n = m->nSlotsAlloc + 2;
        constexpr size_t S = sizeof(tRoadMountSlot);
        void* p = roadStoreMove(roadStoreOf(road), m->Slots, S * size_t(m->nSlotsAlloc), S * size_t(n),
                                S * size_t(m->nSlots));
        if (p == nullptr)
            return -1;
        m->Slots = static_cast<tRoadMountSlot*>(p);
        m->nSlotsAlloc = n;
    }
    int k = 0;
    while (k < m->nSlots && m->Slots[k].Height >= height)
        ++k;
    for (int i = m->nSlots; i > k; --i) {
        m->Slots[i] = m->Slots[i - 1];
        reinterpret_cast<tRoadMountItem*>(m->Slots[i].Item)->Slot = i;
    }
    m->Slots[k] = {kind, height, lateral, forward, roll, pitch, yaw, width, faceHeight,
                   0, 0, 0, item};
    reinterpret_cast<tRoadMountItem*>(item)->Slot = k;
    ++m->nSlots;
    return k;
}

/* ---------------- Changing ---------------- */

int RoadSetSensorObject(tRoad* road, int id, const void* param)
{
    if (int rc = roadObjCheckReady(road, "set sensor object", id, -1); rc != 0)
        return rc;
    tRoadObj* e = roadObjEntry(road, id);
    const int type = e->Type;
    if (!roadIsSceneType(type))
        return roadMsgAdd(road, -1, ROAD_MSG_ERR, "Set sensor object - invalid object type '%d'",
                          type);
    if (param == nullptr)
        return -19;
    roadUpdMarkObj(road, id);
    roadObjClearValid(road, id);
    void* rec = e->Record;
    switch (type) {
    case OT_Mount:
        mountSetFromParam(static_cast<tRoadMount*>(rec), static_cast<const tRoadMountParam*>(param));
        return 0;
    case OT_TrfSign:
        return roadTrfSignFromParam(road, static_cast<const tRoadTrfSignParam*>(param),
                                    static_cast<tRoadTrfSign*>(rec));
    case OT_TrfLight: {
        auto* l = static_cast<tRoadTrfLight*>(rec);
        const auto* p = static_cast<const tRoadTrfLightParam*>(param);
        lightFromParam(l, p);
        tRoadMount* m = mountOf(road, l->I.MountId);
        if (m != nullptr && l->I.Slot >= 0 && l->I.Slot < m->nSlots) {
            tRoadMountSlot& s = m->Slots[l->I.Slot];
            roadTrfLightTypeSize(p->type, &s.Width, &s.FaceHeight);
            s.Height = l->SlotHeight;
            s.Lateral = l->SlotLateral;
            s.Forward = l->SlotForward;
            s.Roll = l->SlotRoll;
            s.Pitch = l->SlotPitch;
            s.Yaw = l->SlotYaw;
            roadUpdMarkObj(road, l->I.MountId);
        }
        if (p->ctrlId != l->CtrlId) {
            if (l->CtrlId != -1)
                roadTrfLightCtrlDelLight(road, l->CtrlId, id);
            l->CtrlId = p->ctrlId;
            if (p->ctrlId != -1)
                roadTrfLightCtrlAddLight(road, p->ctrlId, id);
        }
        return 0;
    }
    case OT_TrfBarrier: {
        const auto* p = static_cast<const tRoadTrfBarrierParam*>(param);
        if (roadCtlPropagateBarrier(road, id, p) == 0)
            return 0;
        return roadBarrierFromParam(road, p, static_cast<tRoadLineObj*>(rec));
    }
    case OT_RoadMarking: {
        const auto* p = static_cast<const tRoadMarkingParam*>(param);
        if (roadCtlPropagateMarking(road, id, p) == 0)
            return 0;
        return roadMarkingFromParam(road, p, static_cast<tRoadLineObj*>(rec));
    }
    case OT_Geometry:
        return roadGeoObjFromParam(road, static_cast<const tRoadGeoObjParam*>(param),
                                   static_cast<tRoadGeoObj*>(rec));
    case OT_RoadSurface: {
        const auto* p = static_cast<const tRoadSurfaceParam*>(param);
        if (p->kind == 4)
            return -19;
        return surfaceFromParam(road, p, static_cast<tRoadSurface*>(rec));
    }
    default:
        return simpleFromParam(road, type, param, static_cast<tRoadSimpleObj*>(rec));
    }
}

/* ---------------- Reading ---------------- */

int RoadGetSensorObject(tRoad* road, int id, void* param)
{
    if (roadObjCheck(road, "get sensor object", id, -1) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    const tRoadObj* e = roadObjEntry(road, id);
    const int type = e->Type;
    if (!roadIsSceneType(type))
        return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                          "Get sensor object - object %h has invalid object type '%d'", id, type);
    if (param == nullptr)
        return -1;
    const void* rec = e->Record;
    const bool materials = RoadLibVersionMajor <= 6;
    switch (type) {
    case OT_Mount:
        *static_cast<tRoadMountParam*>(param) = static_cast<const tRoadMount*>(rec)->P;
        return 0;
    case OT_TrfSign: {
        const auto* s = static_cast<const tRoadTrfSign*>(rec);
        if (s->SignType == nullptr)
            return -19;
        auto* p = static_cast<tRoadTrfSignParam*>(param);
        *p = {};
        p->type = dupOrNull(s->SignType->Name);
        p->value = dupOrNull(s->Value);
        p->style = dupOrNull(s->Style);
        p->flag = s->Flag;
        p->width = s->Width;
        p->height = s->Height;
        if (const tRoadTrfSignSuppl* u = s->Suppl[0]) {
            p->suppl1Type = u->Type != nullptr ? dupOrNull(u->Type->Name) : nullptr;
            p->suppl1Value = dupOrNull(u->Value);
            p->suppl1Style = dupOrNull(u->Style);
            p->suppl1Flag = u->Flag;
            p->suppl1Width = u->Width;
            p->suppl1Height = u->Height;
        }
        if (const tRoadTrfSignSuppl* u = s->Suppl[1]) {
            p->suppl2Type = u->Type != nullptr ? dupOrNull(u->Type->Name) : nullptr;
            p->suppl2Value = dupOrNull(u->Value);
            p->suppl2Style = dupOrNull(u->Style);
            p->suppl2Flag = u->Flag;
            p->suppl2Width = u->Width;
            p->suppl2Height = u->Height;
        }
        p->direction = s->Direction;
        p->laneRef = s->LaneRef;
        p->attr = s->Attr;
        p->slotHeight = s->SlotHeight;
        p->slotLateral = s->SlotLateral;
        p->slotForward = s->SlotForward;
        p->slotRoll = s->SlotRoll * RadToDeg;
        p->slotPitch = s->SlotPitch * RadToDeg;
        p->slotYaw = s->SlotYaw * RadToDeg;
        p->slotWidth = s->SlotWidth;
        p->slotHeight2 = s->SlotHeight2;
        p->options = dupOrNull(s->Options);
        return 0;
    }
    case OT_TrfLight: {
        const auto* l = static_cast<const tRoadTrfLight*>(rec);
        auto* p = static_cast<tRoadTrfLightParam*>(param);
        *p = {l->CtrlId, l->LightType, l->LaneRef, l->Direction, l->SlotHeight, l->SlotLateral,
              l->SlotForward, l->SlotRoll * RadToDeg, l->SlotPitch * RadToDeg,
              l->SlotYaw * RadToDeg};
        return 0;
    }
    case OT_TrfBarrier:
        return roadBarrierToParam(static_cast<const tRoadLineObj*>(rec),
                                  static_cast<tRoadTrfBarrierParam*>(param));
    case OT_RoadMarking:
        return roadMarkingToParam(static_cast<const tRoadLineObj*>(rec),
                                  static_cast<tRoadMarkingParam*>(param));
    case OT_Geometry:
        return roadSensObjParamCopy(type, &static_cast<const tRoadGeoObj*>(rec)->P, param) == 0
                   ? 0 : -4;
    case OT_RoadSurface:
        return roadSensObjParamCopy(type, &static_cast<const tRoadSurface*>(rec)->P, param) == 0
                   ? 0 : -4;
    default: {
        if (roadSensObjParamCopy(type, &static_cast<const tRoadSimpleObj*>(rec)->Paint, param) != 0)
            return -4;
        if (!materials) {
            char** tex = nullptr;
            switch (type) {
            case OT_RoadPainting: tex = &static_cast<tRoadPaintingParam*>(param)->texture; break;
            case OT_Bridge: tex = &static_cast<tRoadBridgeParam*>(param)->texture; break;
            case OT_Tunnel: tex = &static_cast<tRoadTunnelParam*>(param)->texture; break;
            case OT_SignPlate: tex = &static_cast<tRoadSignPlateParam*>(param)->texture; break;
            default: break;
            }
            if (tex != nullptr) {
                free(*tex);
                *tex = nullptr;
            }
        }
        return 0;
    }
    }
}

/* ---------------- Deleting ---------------- */

void roadSensObjFree(tRoad* road, int type, void* rec)
{
    if (rec == nullptr)
        return;
    const auto* place = static_cast<const tRoadObjPlace*>(rec);
    const int id = place->ObjId;
    /* While the whole road goes, its lines' lists and its mounts' slots go whole after their
     * objects: no object is taken out of them. Undrawn, the record goes with the store and the
     * entry with the registry; only a light's entry is asked for, by its control. */
    const bool roadGoes = (road->StateFlags & ROAD_SF_DELETING) != 0;
    const bool whole = roadGoesWhole(road);
    tRoadObj* e = whole && type != OT_TrfLight ? nullptr : roadObjEntry(road, id);
    const bool registered = e != nullptr && e->Record == rec;
    int refLineId = refLineIdOf(rec, type);
    if (type == OT_TrfBarrier || type == OT_RoadMarking)
        roadCtlDetach(road, &static_cast<tRoadLineObj*>(rec)->Track);
    if (type == OT_TrfSign || type == OT_TrfLight) {
        auto* item = static_cast<tRoadMountItem*>(rec);
        if (!roadGoes) {
            tRoadObj* me = roadObjEntry(road, item->MountId);
            if (me != nullptr && me->Type == OT_Mount)
                refLineId = static_cast<tRoadMount*>(me->Record)->H.RefLineId;
            removeFromMount(road, item);
        }
        if (type == OT_TrfLight) {
            const int ctrl = static_cast<tRoadTrfLight*>(rec)->CtrlId;
            if (ctrl != -1 && registered)
                roadTrfLightCtrlDelLight(road, ctrl, id);
        }
    }
    freeOwned(road, type, rec);
    if (tRoadObjList* list = !roadGoes ? listOf(road, refLineId, type) : nullptr)
        roadObjListRemove(list, place);
    if (whole)
        return;
    if (registered) {
        e->Record = nullptr;
        roadObjDel(road, id);
    }
    recordFree(road, type, rec);
}

void RoadDeleteSensorObject(tRoad* road, int id)
{
    if (roadObjCheck(road, "delete sensor object", id, -1) != 0)
        return;
    tRoadObj* e = roadObjEntry(road, id);
    if (!roadIsSceneType(e->Type))
        return;
    if (e->Type == OT_Mount) {
        auto* m = static_cast<tRoadMount*>(e->Record);
        while (m->nSlots > 0) {
            tRoadObjPlace* item = m->Slots[m->nSlots - 1].Item;
            const int type = reinterpret_cast<tRoadMountItem*>(item)->Type;
            roadSensObjFree(road, type, item);
        }
    } else {
        roadUpdMarkDependants(road, e);
    }
    roadSensObjFree(road, e->Type, e->Record);
}

void roadRefLineFreeObjects(tRoad* road, tRoadRefLine* rl)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    static const int Order[] = {OLK_GuidePost, OLK_Geometry, OLK_RoadPainting, OLK_SignPlate,
                                OLK_TreeStrip, OLK_TrfSign, OLK_TrfLight, OLK_TrfBarrier,
                                OLK_RoadMarking, OLK_Mount, OLK_Bridge, OLK_Tunnel,
                                OLK_RoadSurface};
    static const int Types[] = {OT_GuidePost, OT_Geometry, OT_RoadPainting, OT_SignPlate,
                                OT_TreeStrip, OT_TrfSign, OT_TrfLight, OT_TrfBarrier,
                                OT_RoadMarking, OT_Mount, OT_Bridge, OT_Tunnel, OT_RoadSurface};
    /* While the whole road goes a mount owns only its slots, a block of the store (its signs
     * and lights are in lists of their own): mounts go unvisited. */
    const bool whole = roadGoesWhole(road);
    for (size_t k = 0; k < sizeof Order / sizeof Order[0]; ++k) {
        tRoadObjList& list = rl->ObjLists->Lists[Order[k]];
        while (!(whole && Types[k] == OT_Mount) && list.Count > 0 && list.Items != nullptr) {
            tRoadObjPlace* o = list.Items[list.Count - 1];
            roadObjListRemoveIdx(&list, list.Count - 1);
            roadSensObjFree(road, Types[k], o);
        }
        roadObjListFree(road, &list);
    }
}

/* ---------------- Questions ---------------- */

int RoadGetMountIds(tRoad* road, int id, int** ids)
{
    if (int rc = roadObjCheckReady(road, "getting mount objIds", id, -1); rc != 0)
        return rc;
    tRoadObj* e = roadObjEntry(road, id);
    tRoadRefLine* rl = nullptr;
    if (e->Type == OT_Link)
        rl = &static_cast<tRoadLink*>(e->Record)->RefLine;
    else if (e->Type == OT_RefLine)
        rl = static_cast<tRoadRefLine*>(e->Record);
    else
        return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                          "Getting mount object ids - invalid parent type '%d'", e->Type);
    const tRoadObjList* list = rl->ObjLists != nullptr ? &rl->ObjLists->Lists[OLK_Mount] : nullptr;
    if (list == nullptr || list->Count <= 0 || ids == nullptr)
        return 0;
    *ids = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(list->Count)));
    if (*ids == nullptr)
        return -4;
    for (int i = 0; i < list->Count; ++i)
        (*ids)[i] = list->Items[i]->ObjId;
    return list->Count;
}

namespace {

int mountItemIds(tRoad* road, int mountId, int kind, int** ids)
{
    if (int rc = roadObjCheckReady(road, "getting mount object", mountId, OT_Mount); rc != 0)
        return rc;
    const tRoadMount* m = mountOf(road, mountId);
    if (m->nSlots <= 0 || ids == nullptr)
        return 0;
    *ids = nullptr;
    int n = 0;
    for (int i = 0; i < m->nSlots; ++i)
        n += m->Slots[i].Kind == kind;
    if (n == 0)
        return 0;
    *ids = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(n)));
    if (*ids == nullptr)
        return -4;
    n = 0;
    for (int i = 0; i < m->nSlots; ++i) {
        if (m->Slots[i].Kind == kind)
            (*ids)[n++] = m->Slots[i].Item->ObjId;
    }
    return n;
}

/* Height above the mount, face heading and reference direction of a sign or light. */
void itemPose(tRoad* road, const tRoadMountItem* item, double* height, double* heading,
              double* refDir)
{
    const tRoadMount* m = mountOf(road, item->MountId);
    *height = m != nullptr ? item->Place.Pos[2] - m->H.Place.Pos[2] : 0;
    *heading = faceHeading(item->Dir);
    *refDir = m != nullptr ? (m->HeadingRes - m->Heading) * RadToDeg : 0;
}

} // namespace

int RoadGetMountSignIds(tRoad* road, int mountId, int** ids)
{
    return mountItemIds(road, mountId, 0, ids);
}

int RoadGetMountLightIds(tRoad* road, int mountId, int** ids)
{
    return mountItemIds(road, mountId, 1, ids);
}

int RoadGetTrfSignDesc(tRoad* road, int id, tRoadTrfSignDesc* out)
{
    if (int rc = roadObjCheckReady(road, "getting traffic sign object", id, OT_TrfSign); rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    const auto* s = static_cast<const tRoadTrfSign*>(roadObjEntry(road, id)->Record);
    *out = {};
    out->x = s->I.Place.Pos[0];
    out->y = s->I.Place.Pos[1];
    itemPose(road, &s->I, &out->height, &out->heading, &out->refDir);
    out->valid = roadObjIsValid(road, id) ? 1 : 0;
    out->type = s->SignType != nullptr ? dupOrNull(s->SignType->Name) : nullptr;
    out->style = dupOrNull(s->Style);
    out->width = s->Width;
    out->height2 = s->Height;
    if (const tRoadTrfSignSuppl* u = s->Suppl[0]) {
        out->suppl1Type = u->Type != nullptr ? dupOrNull(u->Type->Name) : nullptr;
        out->suppl1Style = dupOrNull(u->Style);
        out->suppl1Width = u->Width;
        out->suppl1Height = u->Height;
    }
    if (const tRoadTrfSignSuppl* u = s->Suppl[1]) {
        out->suppl2Type = u->Type != nullptr ? dupOrNull(u->Type->Name) : nullptr;
        out->suppl2Style = dupOrNull(u->Style);
        out->suppl2Width = u->Width;
        out->suppl2Height = u->Height;
    }
    return 0;
}

int RoadGetTrfLightDesc(tRoad* road, int id, tRoadTrfLightDesc* out)
{
    if (int rc = roadObjCheckReady(road, "getting traffic light object", id, OT_TrfLight); rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    const auto* l = static_cast<const tRoadTrfLight*>(roadObjEntry(road, id)->Record);
    *out = {};
    out->x = l->I.Place.Pos[0];
    out->y = l->I.Place.Pos[1];
    itemPose(road, &l->I, &out->height, &out->heading, &out->refDir);
    out->type = l->LightType;
    out->valid = roadObjIsValid(road, id) ? 1 : 0;
    return 0;
}

int RoadGetTrfLightCtrlId(tRoad* road, int id)
{
    if (roadObjCheckReady(road, "getting traffic light object", id, OT_TrfLight) != 0)
        return -1;
    return static_cast<const tRoadTrfLight*>(roadObjEntry(road, id)->Record)->CtrlId;
}

int RoadGetMountDesc(tRoad* road, int id, tRoadMountDesc* out)
{
    if (int rc = roadObjCheckReady(road, "getting mount object", id, OT_Mount); rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    const tRoadMount* m = mountOf(road, id);
    *out = {};
    out->x = m->H.Place.Pos[0];
    out->y = m->H.Place.Pos[1];
    out->z = m->H.Place.Pos[2];
    out->thickness = m->Thickness;
    out->armLength = m->ArmLength;
    out->poleHeight = m->PoleHeight;
    out->heading = m->HeadingRes * RadToDeg;
    out->refDir = (m->HeadingRes - m->Heading) * RadToDeg;
    out->kind = m->P.kind;
    out->valid = roadObjIsValid(road, id) ? 1 : 0;
    return 0;
}

int RoadGetSensObjInstances(tRoad* road, int id, int flag, tRoadSensObjInstance** list)
{
    if (int rc = roadObjCheckReady(road, "getting sensor object list", id, -1); rc != 0)
        return rc;
    if (list == nullptr || *list != nullptr)
        return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                          "Getting sensor object list - invalid parameter 'list'");
    switch (roadObjEntry(road, id)->Type) {
    case OT_GuidePost: return roadGuidePostInstances(road, id, list);
    case OT_TreeStrip: return roadTreeStripInstances(road, id, flag, -1, list);
    case OT_Geometry: return roadGeoObjInstances(road, id, flag, list);
    default: return 0;
    }
}

int RoadMountExists(tRoad* road, int id, const tRoadMountParam* param)
{
    if (roadObjCheckReady(road, "mount exists", id, -1) != 0 || param == nullptr)
        return -1;
    tRoadObj* e = roadObjEntry(road, id);
    if (e->Type == OT_Link)
        e = roadObjEntry(road, static_cast<tRoadLink*>(e->Record)->RefLine.ObjId);
    if (e == nullptr || e->Type != OT_RefLine)
        return -1;
    tRoadMount trial = {};
    trial.H.Type = OT_Mount;
    trial.H.RefLineId = e->Id;
    trial.H.DependsOn = -1;
    mountSetFromParam(&trial, param);
    return roadMountFindExisting(road, e, &trial);
}

/* ---------------- Operation-table row ---------------- */

int roadSensObjOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddSensorObject(road, a->ParentId, a->Type, a->Param, a->WantedId);
}

int roadSensObjOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetSensorObject(road, id, param);
}

int roadSensObjOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetSensorObject(road, id, param);
}

int roadSensObjOpDelete(tRoad* road, int id)
{
    RoadDeleteSensorObject(road, id);
    return 0;
}

int roadSensObjOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    return roadSensObjUpdate(road, entry);
}

void roadSensObjOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    if (x == nullptr || x->Parent == nullptr)
        return;
    /* A sign or light is placed by its mount's update. */
    if (phase == PHASE_VIRTUAL && (x->Type == OT_TrfSign || x->Type == OT_TrfLight))
        visit(ctx, x->Parent->Id, PHASE_7);
    else if (phase == PHASE_7 && x->Parent->Type == OT_RefLine)
        visit(ctx, x->Parent->Id, PHASE_8);
}

void roadSensObjOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                               void* ctx)
{
    if (phase != PHASE_7 || x == nullptr || x->Record == nullptr)
        return;
    const tRoadObj* line = x->Parent;
    if (line != nullptr && line->Type == OT_Mount) {
        visit(ctx, line->Id, PHASE_7);
        line = line->Parent;
    }
    if (line == nullptr || line->Type != OT_RefLine)
        return;
    roadUpdVisitLinePlace(road, line, static_cast<const tRoadSensObj*>(x->Record)->DependsOn, 1,
                          visit, ctx);
}

int roadSensObjOpSPlace(tRoad*, tRoadObj* x, tRoadObjSPlace* out)
{
    if (x == nullptr || x->Record == nullptr || x->Type == OT_TrfSign || x->Type == OT_TrfLight)
        return -1;
    auto* h = static_cast<tRoadSensObj*>(x->Record);
    out->DependsOn = &h->DependsOn;
    switch (x->Type) {
    case OT_Mount: {
        auto* m = static_cast<tRoadMount*>(x->Record);
        out->s[0] = &m->P.s;
        out->sRef[0] = &m->P.sRef;
        return 0;
    }
    case OT_TrfBarrier:
    case OT_RoadMarking: {
        auto* o = static_cast<tRoadLineObj*>(x->Record);
        if (x->Type == OT_TrfBarrier) {
            *out = {{&o->B.sStart, &o->B.sEnd}, {&o->B.sRefStart, &o->B.sRefEnd}, &h->DependsOn,
                    o->B.nPoints};
        } else {
            *out = {{&o->M.sStart, &o->M.sEnd}, {&o->M.sRefStart, &o->M.sRefEnd}, &h->DependsOn,
                    o->M.nPoints};
        }
        return 0;
    }
    case OT_Geometry: {
        auto* o = static_cast<tRoadGeoObj*>(x->Record);
        *out = {{&o->P.sStart, &o->P.sEnd}, {&o->P.sRefStart, &o->P.sRefEnd}, &h->DependsOn, 0};
        return 0;
    }
    case OT_RoadSurface: {
        auto* o = static_cast<tRoadSurface*>(x->Record);
        *out = {{&o->P.sStart, &o->P.sEnd}, {&o->P.sRefStart, &o->P.sRefEnd}, &h->DependsOn, 0};
        return 0;
    }
    default: break;
    }
    auto* o = static_cast<tRoadSimpleObj*>(x->Record);
    switch (x->Type) {
    case OT_RoadPainting:
        out->s[0] = &o->Paint.s;
        out->sRef[0] = &o->Paint.sRef;
        return 0;
    case OT_SignPlate:
        out->s[0] = &o->Plate.s;
        out->sRef[0] = &o->Plate.sRef;
        return 0;
    case OT_GuidePost:
        *out = {{&o->Post.sStart, &o->Post.sEnd}, {&o->Post.sRefStart, &o->Post.sRefEnd},
                &h->DependsOn, 0};
        return 0;
    case OT_TreeStrip:
        *out = {{&o->Tree.sStart, &o->Tree.sEnd}, {&o->Tree.sRefStart, &o->Tree.sRefEnd},
                &h->DependsOn, 0};
        return 0;
    case OT_Bridge:
        *out = {{&o->Bridge.sStart, &o->Bridge.sEnd}, {&o->Bridge.sRefStart, &o->Bridge.sRefEnd},
                &h->DependsOn, 0};
        return 0;
    case OT_Tunnel:
        *out = {{&o->Tunnel.sStart, &o->Tunnel.sEnd}, {&o->Tunnel.sRefStart, &o->Tunnel.sRefEnd},
                &h->DependsOn, 0};
        return 0;
    default: return -1;
    }
}

/* The material slot of a scene object (which: 0 rail or the object's, 1 post), NULL none. */
tRoadMaterial** roadSensObjMaterialSlot(tRoadObj* entry, int which)
{
    if (entry == nullptr || entry->Record == nullptr)
        return nullptr;
    switch (entry->Type) {
    case OT_TrfBarrier:
        return which == 0 || which == 1 ? &static_cast<tRoadLineObj*>(entry->Record)->Mat[which]
                                        : nullptr;
    case OT_RoadMarking:
        return which == 0 ? &static_cast<tRoadLineObj*>(entry->Record)->Mat[0] : nullptr;
    case OT_RoadPainting: case OT_Bridge: case OT_Tunnel: case OT_SignPlate:
        return which == 0 ? &static_cast<tRoadSimpleObj*>(entry->Record)->Mat : nullptr;
    case OT_RoadSurface:
        return which == 0 ? &static_cast<tRoadSurface*>(entry->Record)->Mat : nullptr;
    default: return nullptr;
    }
}

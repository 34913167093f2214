/*
 * Markers: adding, reading, changing and deleting them, their builder update, mirroring when a
 * link is reversed, and their depends-on id.
 *
 * The fill of a kind serves add and set alike and never changes the object type. Placement
 * rules every kind shares: the driver, wind and manoeuvre kinds lie at a fixed lateral place by
 * their direction validity (right road edge along the line, left edge against it); only range
 * kinds read from an older road file keep an end position of their own.
 */
#include "road/eval/roadMarker.h"
#include "road/eval/roadEvalInt.h"
#include "road/eval/roadPathAttr.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tolerance for comparing positions and speeds: differences or values below it count as zero, so
// rounding alone cannot switch a marker on or make two equal ends look different.
constexpr double Eps = 1e-9;
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;

// Pylons and user markers keep the lateral position they are given; for the other kinds
// placeCommon replaces it.
bool fixedLateral(int type)
{
    return type != OT_MarkerDrvPylon && type != OT_MarkerUser;
}

/* Range kinds keep a separate end only as an older road file gave it. */
bool ownEnd(const tRoad* road)
{
    // Outside reading, a range kind gets its end from its start, whatever end the caller passes.
    if ((road->StateFlags & ROAD_SF_READING) == 0)
        return false;
    // While reading, versions up to 7.x and 8.0 pass this test; from 8.1 on the end follows the
    // start.
    return road->FileVersionMajor <= 7 ||
           (road->FileVersionMajor == 8 && road->FileVersionMinor == 0);
}

char* dupOrNull(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

// Gives the field its own heap copy of s, or null for null. The copy is made before the old string
// is freed, so s may be the very string the field holds.
void replaceStr(char** field, const char* s)
{
    char* copy = dupOrNull(s);
    free(*field);
    *field = copy;
}

// Returns the marker's value block and creates it on first use, so a later set keeps the block and
// the strings in it. It is zeroed because replaceStr frees what a field held before, and that has
// to be null the first time. T must be the layout that belongs to the marker's type, as nothing
// here checks it.
template <class T>
T* valuesOf(tRoadMarker* m)
{
    if (m->values == nullptr)
        m->values = calloc(1, sizeof(T));
    return static_cast<T*>(m->values);
}

// Gives null for a null entry, for an entry of another type and for one whose Record was already
// cleared; callers rely on this one test before they touch the record.
tRoadMarker* markerOf(const tRoadObj* e)
{
    return e != nullptr && roadMarkerIsType(e->Type) ? static_cast<tRoadMarker*>(e->Record)
                                                      : nullptr;
}

/* Longitudinal and lateral placement shared by every kind. */
void placeCommon(tRoad* road, tRoadMarker* m, double s, double sEnd, int sRef, int sEndRef,
                 double t, int tRef, int dirValid, bool range)
{
    m->s = s;
    m->sRef = sRef;
    // A point kind passes range as false and so ends where it starts, even while an old file is
    // read.
    if (range && ownEnd(road)) {
        m->sEnd = sEnd;
        m->sEndRef = sEndRef;
    } else {
        m->sEnd = s;
        m->sEndRef = sRef;
    }
    // With dirValid 1 a speed marker gets tRef -1 and t -0.5, with -1 it gets tRef 1 and t 0.5,
    // and the t and tRef passed in are dropped. A value other than 1 or -1 also takes the second
    // pair here; roadMarkerUpdate later refuses to place such a marker.
    if (fixedLateral(m->type)) {
        m->tRef = dirValid == 1 ? -1 : 1;
        m->t = dirValid == 1 ? -0.5 : 0.5;
    } else {
        m->tRef = tRef;
        m->t = t;
    }
    m->dirValid = dirValid;
    // These are the positions as given, measured from their references. roadMarkerUpdate
    // overwrites them with the resolved range along the reference line.
    m->Place.sRange[0] = m->s;
    m->Place.sRange[1] = m->sEnd;
}

int dspList(int type, double value) { return RoadGetMarkerDspList(type, value); }

/* The fill of the marker's own type from a parameter record. */
int fill(tRoad* road, tRoadMarker* m, const void* param, bool setMode)
{
    const auto* p = static_cast<const tRoadMarkerParam*>(param);
    switch (m->type) {
    case OT_MarkerDrvSpeed: return roadMarkerSetDrvSpeed(road, m, &p->DrvSpeed);
    case OT_MarkerEnvWind: return roadMarkerSetEnvWind(road, m, &p->EnvWind);
    case OT_MarkerDrvStop: return roadMarkerSetDrvStop(road, m, &p->DrvStop);
    case OT_MarkerUser: return roadMarkerSetUser(road, m, &p->User, setMode ? 1 : 0);
    case OT_MarkerDrvPylon: {
        const tRoadMarkerParamDrvPylon& q = p->DrvPylon;
        m->kind = MK_DrvPylon;
        placeCommon(road, m, q.s, q.s, q.sRef, q.sRef, q.t, q.tRef, q.dirValid, false);
        replaceStr(&m->options, q.options);
        auto* v = valuesOf<tRoadMarkerValDrvPylon>(m);
        if (v == nullptr)
            return -1;
        v->width = q.width;
        m->flags = MF_Point | MF_Active;
        m->dspList = dspList(m->type, 0.0);
        return 0;
    }
    case OT_MarkerDrivManTrigger: {
        const tRoadMarkerParamDrivManTrigger& q = p->DrivManTrigger;
        m->kind = MK_DrivManTrigger;
        placeCommon(road, m, q.s, q.s, q.sRef, q.sRef, 0, 0, q.dirValid, false);
        replaceStr(&m->options, q.options);
        auto* v = valuesOf<tRoadMarkerValTrigger>(m);
        if (v == nullptr)
            return -1;
        v->value0 = q.value0;
        v->value1 = q.value1;
        m->flags = MF_Point | MF_Active;
        m->dspList = dspList(m->type, 0.0);
        return 0;
    }
    case OT_MarkerDrivManCmd:
    // Command and jump share one parameter layout and one value block; only the kind tells them
    // apart.
    case OT_MarkerDrivManJump: {
        const tRoadMarkerParamDrivManCmd& q = p->DrivManCmd;
        m->kind = m->type == OT_MarkerDrivManCmd ? MK_DrivManCmd : MK_DrivManJump;
        placeCommon(road, m, q.s, q.s, q.sRef, q.sRef, 0, 0, q.dirValid, false);
        replaceStr(&m->options, q.options);
        auto* v = valuesOf<tRoadMarkerValCmd>(m);
        if (v == nullptr)
            return -1;
        // A null command is replaced by a literal before copying, so a null field afterwards can
        // only mean that the allocation failed.
        replaceStr(&v->cmd, q.cmd != nullptr ? q.cmd : "");
        if (v->cmd == nullptr)
            return -1;
        m->flags = MF_Point | MF_Active;
        m->dspList = dspList(m->type, 0.0);
        return 0;
    }
    default:
        return -1;
    }
}

/* What a marker record owns, without touching its list or registry entry. */
void freeOwned(tRoad* road, tRoadMarker* m)
{
    if (m->nvNames != nullptr)
        roadUserMarkerFreeParams(road, m->kind, &m->nvNames);
    free(m->nvNames);   /* a kind outside the table: the names cannot be counted */
    m->nvNames = nullptr;
    roadUserMarkerFreeValues(road, m->kind, &m->values);
    free(m->options);
    m->options = nullptr;
    roadMarkerPathsRelease(road, m);
    roadMaterialDelete(road, &m->material);
}

// Returns null when the id is gone or belongs to something other than a reference line, so callers
// can use it while a line is being removed.
tRoadRefLine* refLineOf(const tRoad* road, int refLineId)
{
    const tRoadObj* e = roadObjEntry(road, refLineId);
    return e != nullptr && e->Type == OT_RefLine ? static_cast<tRoadRefLine*>(e->Record) : nullptr;
}

bool isPathType(int type)
{
    return type == OT_LanePath || type == OT_UserPath || type == OT_ConPath;
}

// True only for a path whose geometry can be read and whose direction is not 1. A missing object,
// another type or a failed lookup counts as not reversed.
bool reversedPath(const tRoad* road, const tRoadObj* x)
{
    tRoadRefGeom g{};
    return x != nullptr && isPathType(x->Type) && roadObjOpGeom(road, x, &g) == 0 && g.Dir != 1;
}

} // namespace

// markerOf casts Record to a marker on the strength of this test, so a number accepted here must
// belong to a type whose record is a tRoadMarker. A new marker type also needs its case in fill,
// RoadGetMarker and roadMarkerParamClear.
int roadMarkerIsType(int type)
{
    return (type >= 400 && type <= 402) || (type >= 420 && type <= 422) || type == 440 ||
           type == 460;
}

/* ---------------- Fills ---------------- */

int roadMarkerSetDrvSpeed(tRoad* road, tRoadMarker* m, const tRoadMarkerParamDrvSpeed* p)
{
    m->kind = MK_DrvSpeed;
    placeCommon(road, m, p->s, p->sEnd, p->sRef, p->sEndRef, p->t, p->tRef, p->dirValid, true);
    replaceStr(&m->options, p->options);
    auto* v = valuesOf<tRoadMarkerValDrvSpeed>(m);
    if (v == nullptr)
        return -1;
    // The speed is held in metres per second and the caller's unit is kept beside it, so
    // RoadGetMarker can convert back: 36 km/h is held as 10 and read as 36 again.
    v->speed = roadConvSpeed(p->speed, p->unit, "ms");
    replaceStr(&v->unit, p->unit);
    // A limit of zero or below leaves the marker in place but inactive. The test and the display
    // list use the speed in the caller's unit, not the converted one.
    m->flags = MF_Range | (p->speed > Eps ? MF_Active : 0);
    m->dspList = dspList(m->type, p->speed);
    return 0;
}

int roadMarkerSetEnvWind(tRoad* road, tRoadMarker* m, const tRoadMarkerParamEnvWind* p)
{
    m->kind = MK_EnvWind;
    placeCommon(road, m, p->s, p->sEnd, p->sRef, p->sEndRef, 0, 0, p->dirValid, true);
    replaceStr(&m->options, p->options);
    auto* v = valuesOf<tRoadMarkerValEnvWind>(m);
    if (v == nullptr)
        return -1;
    v->speed = roadConvSpeed(p->speed, p->unit, "ms");
    // Given in degrees and held in radians: 90 becomes about 1.5708, and RoadGetMarker multiplies
    // by RadToDeg on the way out.
    v->angle = p->angle * DegToRad;
    replaceStr(&v->unit, p->unit);
    // Unlike the speed limit, a negative wind speed counts as active; only a value around zero
    // switches the marker off.
    m->flags = MF_Range | (std::fabs(p->speed) < Eps ? 0 : MF_Active);
    m->dspList = dspList(m->type, p->speed);
    return 0;
}

int roadMarkerSetDrvStop(tRoad* road, tRoadMarker* m, const tRoadMarkerParamDrvStop* p)
{
    m->kind = MK_DrvStop;
    placeCommon(road, m, p->s, p->s, p->sRef, p->sRef, p->t, p->tRef, p->dirValid, false);
    replaceStr(&m->options, p->options);
    // Has to be read before valuesOf creates the block, after which a new marker could not be told
    // from an existing one.
    const bool fresh = m->values == nullptr;
    auto* v = valuesOf<tRoadMarkerValDrvStop>(m);
    if (v == nullptr)
        return -1;
    // The zeroed block would otherwise claim controller id 0, and the comparison below would try
    // to detach the marker from a controller it never joined.
    if (fresh)
        v->ctrlId = -1;
    v->stopTime = p->stopTime;
    m->flags = MF_Point | MF_Active;
    m->dspList = dspList(m->type, p->stopTime);
    // Keeps the controllers' lists of stop markers in step with ctrlId. Changing from 12 to 15
    // removes the marker from 12 and adds it to 15; the same id again touches neither, and -1
    // stands for no controller. The marker's ObjId must be valid by now, since it is what the
    // controller is given.
    if (p->ctrlId != v->ctrlId) {
        if (v->ctrlId != -1)
            roadTrfLightCtrlDelStopMarker(road, v->ctrlId, m->Place.ObjId);
        if (p->ctrlId != -1)
            roadTrfLightCtrlAddStopMarker(road, p->ctrlId, m->Place.ObjId);
    }
    v->ctrlId = p->ctrlId;
    v->stopMode = p->stopMode;
    return 0;
}

// Fills a marker whose value layout is described at run time by a registered type. An unknown type
// name gives an error and -1 when adding, but a warning and -18 when setting; in both cases the
// marker is still untouched.
int roadMarkerSetUser(tRoad* road, tRoadMarker* m, const tRoadMarkerParamUser* p, int setMode)
{
    const tRoadUserMarkerType* type = RoadFindUserMarkerType(road, p->typeName);
    if (type == nullptr) {
        if (setMode == 0) {
            roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - unknown user defined marker '%s'",
                       p->typeName);
            return -1;
        }
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Setting marker -  unknown user defined marker '%s'",
                   p->typeName);
        return -18;
    }
    m->kind = type->idx;
    placeCommon(road, m, p->s, p->sEnd, p->sRef, p->sEndRef, p->t, p->tRef, p->dirValid, true);
    if (m->values == nullptr) {
        // At least one byte is requested, so that a type without members still gets a block and
        // null keeps meaning that the allocation failed.
        m->values = calloc(1, type->size > 0 ? static_cast<size_t>(type->size) : 1);
        if (m->values == nullptr)
            return -1;
    }
    auto* block = static_cast<char*>(m->values);
    const auto* from = static_cast<const char*>(p->values);
    // Values are copied member by member because strings need copies of their own; one memcpy of
    // the block would leave the marker sharing pointers with the caller. With no values given, the
    // block stays as it is, which for a new marker means all zero.
    for (int j = 0; j < type->nMembers && from != nullptr; ++j) {
        const int off = type->members[j].Offset;
        switch (type->members[j].Letter) {
        case 's':
        case 'S': {
            char* old = nullptr;
            const char* given = nullptr;
            // The pointers are moved by memcpy since the block is raw bytes addressed by offset,
            // not a typed struct. The old string is freed only after the new one is copied, and is
            // null in a fresh block.
            memcpy(&old, block + off, sizeof old);
            memcpy(&given, from + off, sizeof given);
            char* copy = dupOrNull(given);
            free(old);
            memcpy(block + off, &copy, sizeof copy);
            break;
        }
        case 'd': memcpy(block + off, from + off, 8); break;
        case 'f':
        case 'i': memcpy(block + off, from + off, 4); break;
        default: break;
        }
    }
    m->flags = MF_Range | (p->active != 0 ? MF_Active : 0);
    m->dspList = dspList(m->type, p->active != 0 ? 1.0 : 0.0);
    return 0;
}

/* ---------------- Add, get, set, delete ---------------- */

int RoadAddMarker(tRoad* road, int parentId, int type, const tRoadMarkerParam* param, int wantedId)
{
    const char* op = "Adding marker";
    if (roadObjCheck(road, op, parentId, -1) != 0 || roadCheckBusy(road) != 0)
        return -1;
    if (!roadMarkerIsType(type)) {
        roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - unknown marker type '%d'", type);
        return -1;
    }
    if (param == nullptr) {
        roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - invalid parameters");
        return -1;
    }
    /* Only the lateral reference is checked here, which every layout with one holds. */
    tRoadPlaceParam lat = {};
    // Wind and the manoeuvre kinds carry no lateral reference in their parameters, so their check
    // runs with the zeroed one.
    switch (type) {
    case OT_MarkerDrvSpeed: lat.tRef = param->DrvSpeed.tRef; break;
    case OT_MarkerDrvStop: lat.tRef = param->DrvStop.tRef; break;
    case OT_MarkerDrvPylon: lat.tRef = param->DrvPylon.tRef; break;
    case OT_MarkerUser: lat.tRef = param->User.tRef; break;
    default: break;
    }
    if (roadObjCheckSegLatRef(road, parentId, type, &lat) != 0) {
        roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - invalid parameters");
        return -1;
    }
    int dependsOnId = -1;
    // Markers are stored with a reference line, whatever object the caller names. The lookup
    // yields that line and, through dependsOnId, the object the position is measured from; -1
    // there means the line itself.
    tRoadObj* lineEntry =
        roadObjGetRefLineEntry(road, type, roadObjEntry(road, parentId), &dependsOnId);
    if (lineEntry == nullptr) {
        roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - failed to get parent");
        return -1;
    }
    const tRoadObj* owner = lineEntry->Parent;
    if (owner == nullptr || (owner->Type != OT_Link && owner->Type != OT_Junction)) {
        roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - unknown or invalid parent (%h) object",
                   lineEntry->Id);
        return -1;
    }
    // The dependency is checked before anything is allocated. An id that no longer resolves is
    // passed on as type -1.
    if (dependsOnId != -1) {
        const tRoadObj* dep = roadObjEntry(road, dependsOnId);
        const int depType = dep != nullptr ? dep->Type : -1;
        if (!roadObjCanDependOn(road, type, lineEntry->Type, depType)) {
            roadMsgAdd(road, -18, ROAD_MSG_ERR, "Adding marker - invalid dependsOn object type %d",
                       depType);
            return -1;
        }
    }
    tRoadObjList* list = roadRefLineGetObjList(road, lineEntry, OLK_Marker);
    if (list == nullptr)
        return -1;

    /* A block of the road's store, given back there (roadMarkerFree, roadMarkerOpFree). */
    auto* m = static_cast<tRoadMarker*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadMarker)));
    if (m == nullptr)
        return -1;
    m->type = type;
    m->dependsOnId = dependsOnId;
    m->refLineId = lineEntry->Id;
    m->Place.ObjId = -1;
    // Registration comes before the fill because the fill of a stop marker hands the object id to
    // its traffic light controller.
    const int id = roadObjAdd(road, lineEntry->Id, type, m, wantedId);
    if (id < 0) {
        // The marker owns nothing yet and is in no list, so returning the block is enough.
        roadStorePut(roadStoreOf(road), m, sizeof(tRoadMarker));
        return -1;
    }
    m->Place.ObjId = id;
    // The fill must come before the insertion, as it sets the s range of the place that goes into
    // the list. If either fails, roadMarkerFree undoes the registration, a controller link and the
    // owned strings together.
    if (fill(road, m, param, false) != 0 || roadObjListInsert(road, list, &m->Place) != 0) {
        roadMarkerFree(road, &m);
        return -1;
    }
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddMarkerAuto(tRoad* road, int parentId, int type, const tRoadMarkerParam* param)
{
    return RoadAddMarker(road, parentId, type, param, -1);
}

// Fills out with the marker's current definition. Strings and user values are fresh copies that
// belong to the caller, who releases them with roadMarkerParamClear. The chosen member of out is
// reset without freeing what it held, so a record being reused has to be cleared first. Returns -7
// for a bad id, -6 while the road is busy, -18 for a user type no longer known and -1 otherwise.
int RoadGetMarker(tRoad* road, int id, tRoadMarkerParam* out)
{
    if (roadObjCheck(road, "Getting marker", id, -1) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    const tRoadObj* e = roadObjEntry(road, id);
    tRoadMarker* m = markerOf(e);
    if (m == nullptr || out == nullptr)
        return -1;
    const auto speedOut = [](double ms, const char* unit) {
        return roadConvSpeed(ms, "ms", unit);
    };
    switch (m->type) {
    case OT_MarkerDrvSpeed: {
        const auto* v = static_cast<const tRoadMarkerValDrvSpeed*>(m->values);
        tRoadMarkerParamDrvSpeed& q = out->DrvSpeed;
        q = {};
        q.s = q.sEnd = m->s;
        q.sRef = q.sEndRef = m->sRef;
        q.t = m->t;
        q.tRef = m->tRef;
        q.dirValid = m->dirValid;
        // A marker without a value block still reads successfully, with neutral values in place of
        // the missing ones.
        q.speed = v != nullptr ? speedOut(v->speed, v->unit) : 0;
        q.unit = v != nullptr ? dupOrNull(v->unit) : nullptr;
        q.options = dupOrNull(m->options);
        return 0;
    }
    case OT_MarkerDrvStop: {
        const auto* v = static_cast<const tRoadMarkerValDrvStop*>(m->values);
        tRoadMarkerParamDrvStop& q = out->DrvStop;
        q = {};
        q.s = m->s;
        q.t = m->t;
        q.sRef = m->sRef;
        q.tRef = m->tRef;
        q.dirValid = m->dirValid;
        q.stopMode = v != nullptr ? v->stopMode : 0;
        q.ctrlId = v != nullptr ? v->ctrlId : -1;
        q.stopTime = v != nullptr ? v->stopTime : 0;
        q.options = dupOrNull(m->options);
        return 0;
    }
    case OT_MarkerDrvPylon: {
        const auto* v = static_cast<const tRoadMarkerValDrvPylon*>(m->values);
        tRoadMarkerParamDrvPylon& q = out->DrvPylon;
        q = {};
        q.s = m->s;
        q.t = m->t;
        q.sRef = m->sRef;
        q.tRef = m->tRef;
        q.dirValid = m->dirValid;
        q.width = v != nullptr ? v->width : 0;
        q.options = dupOrNull(m->options);
        return 0;
    }
    case OT_MarkerDrivManCmd:
    case OT_MarkerDrivManJump: {
        const auto* v = static_cast<const tRoadMarkerValCmd*>(m->values);
        tRoadMarkerParamDrivManCmd& q = out->DrivManCmd;
        q = {};
        q.s = m->s;
        q.sRef = m->sRef;
        q.dirValid = m->dirValid;
        q.cmd = v != nullptr ? dupOrNull(v->cmd) : nullptr;
        q.options = dupOrNull(m->options);
        return 0;
    }
    case OT_MarkerDrivManTrigger: {
        const auto* v = static_cast<const tRoadMarkerValTrigger*>(m->values);
        tRoadMarkerParamDrivManTrigger& q = out->DrivManTrigger;
        q = {};
        q.s = m->s;
        q.sRef = m->sRef;
        q.dirValid = m->dirValid;
        q.value0 = v != nullptr ? v->value0 : 0;
        q.value1 = v != nullptr ? v->value1 : 0;
        q.options = dupOrNull(m->options);
        return 0;
    }
    case OT_MarkerEnvWind: {
        const auto* v = static_cast<const tRoadMarkerValEnvWind*>(m->values);
        tRoadMarkerParamEnvWind& q = out->EnvWind;
        q = {};
        q.s = m->s;
        q.sEnd = m->sEnd;
        q.sRef = m->sRef;
        q.sEndRef = m->sEndRef;
        q.dirValid = m->dirValid;
        q.speed = v != nullptr ? speedOut(v->speed, v->unit) : 0;
        q.angle = v != nullptr ? v->angle * RadToDeg : 0;
        q.unit = v != nullptr ? dupOrNull(v->unit) : nullptr;
        q.options = dupOrNull(m->options);
        return 0;
    }
    case OT_MarkerUser: {
        const tRoadUserMarkerType* type = RoadGetUserMarkerType(road, m->kind);
        if (type == nullptr)
            return -18;
        tRoadMarkerParamUser& q = out->User;
        q = {};
        q.s = m->s;
        q.sEnd = m->sEnd;
        q.t = m->t;
        q.sRef = m->sRef;
        q.sEndRef = m->sEndRef;
        q.tRef = m->tRef;
        q.dirValid = m->dirValid;
        q.active = (m->flags & MF_Active) != 0 ? 1 : 0;
        q.typeName = dupOrNull(type->name);
        // If copying the values fails, the call still succeeds and reports null values; the other
        // fields remain usable.
        if (m->values != nullptr && roadUserMarkerCopyParams(type, m->values, &q.values) != 0)
            q.values = nullptr;
        return 0;
    }
    default:
        return -1;
    }
}

int RoadSetMarker(tRoad* road, int id, const tRoadMarkerParam* param)
{
    if (roadObjCheck(road, "Setting marker", id, -1) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    tRoadMarker* m = markerOf(roadObjEntry(road, id));
    if (m == nullptr || param == nullptr)
        return -1;
    roadUpdMarkObj(road, id);
    // The value block was allocated for the layout of the present type, so a different type name
    // is refused before the fill. Otherwise members would be written at offsets that do not belong
    // to this block.
    if (m->type == OT_MarkerUser) {
        const int idx = RoadFindUserMarkerTypeIdx(road, param->User.typeName);
        if (idx < 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Setting marker - unknown user defined marker '%s'", param->User.typeName);
            return -18;
        }
        if (idx != m->kind) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Setting marker -  it is not allowed to change the marker type");
            return -18;
        }
    }
    return fill(road, m, param, true);
}

int RoadDeleteMarker(tRoad* road, int id)
{
    if (int rc = roadObjCheck(road, "Deleting marker", id, -1); rc != 0)
        return rc;
    tRoadObj* e = roadObjEntry(road, id);
    tRoadMarker* m = markerOf(e);
    if (m == nullptr)
        return -1;
    return roadMarkerFree(road, &m);
}

// Takes the marker out of everything that refers to it, frees it and sets the caller's pointer to
// null. The result is 0 only if the registry held this very record; -1 can therefore also come
// back after the memory was released.
int roadMarkerFree(tRoad* road, tRoadMarker** marker)
{
    if (marker == nullptr || *marker == nullptr)
        return -1;
    tRoadMarker* m = *marker;
    if (road != nullptr)
        ++road->IterChanges;   /* marker iterators keep the last marker reported */
    tRoadObj* e = road != nullptr ? roadObjEntry(road, m->Place.ObjId) : nullptr;
    // Comparing the record guards against a marker that was never registered, or an id that now
    // stands for another object; in that case the registry entry is left alone.
    const bool registered = e != nullptr && e->Record == m;
    // Must run before freeOwned, which releases the value block that ctrlId is read from. The
    // controller may already be gone, hence the lookup.
    if (road != nullptr && m->type == OT_MarkerDrvStop && m->values != nullptr) {
        const int ctrl = static_cast<const tRoadMarkerValDrvStop*>(m->values)->ctrlId;
        if (ctrl != -1 && roadObjEntry(road, ctrl) != nullptr)
            roadTrfLightCtrlDelStopMarker(road, ctrl, m->Place.ObjId);
    }
    freeOwned(road, m);
    /* Without creating a list table: the line may be on its way out. */
    if (tRoadRefLine* rl = road != nullptr ? refLineOf(road, m->refLineId) : nullptr;
        rl != nullptr && rl->ObjLists != nullptr)
        roadObjListRemove(&rl->ObjLists->Lists[OLK_Marker], &m->Place);
    if (registered) {
        // Cleared first so that the registry no longer reaches the record: markerOf then gives
        // null and roadMarkerOpFree has nothing to free a second time.
        e->Record = nullptr;
        roadObjDel(road, m->Place.ObjId);
    }
    roadStorePut(roadStoreOf(road), m, sizeof(tRoadMarker));
    *marker = nullptr;
    return registered ? 0 : -1;
}

void roadRefLineFreeMarkers(tRoad* road, tRoadObjList* list)
{
    if (list == nullptr)
        return;
    /* While the whole road goes, every marker is a listed owner of the registry (its type frees
     * its record), which frees what it owns: only the list goes here. */
    while (!roadGoesWhole(road) && list->Count > 0 && list->Items != nullptr) {
        // Working from the end, each marker leaves the list before it is freed. The count so drops
        // in every round, and the list does not keep a pointer to a place that lies inside a freed
        // marker.
        const int last = list->Count - 1;
        tRoadMarker* m = roadMarkerOfPlace(list->Items[last]);
        roadObjListRemoveIdx(list, last);
        if (roadMarkerFree(road, &m) != 0)
            break;
    }
    roadObjListFree(road, list);
}

/* ---------------- Builder update ---------------- */

int roadMarkerUpdate(tRoad* road, tRoadMarker* m)
{
    if (road == nullptr || m == nullptr)
        return 0;
    // Drops what the previous run left and clears the valid mark first, so that an early return
    // below cannot leave the marker valid with an old position.
    roadMarkerPathsRelease(road, m);
    const int id = m->Place.ObjId;
    roadObjClearValid(road, id);
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return 0;

    const tRoadPlaceParam place = {m->s, m->sEnd, m->t, m->sRef, m->sEndRef, m->tRef};
    double start[2] = {0, 0}, end[2] = {0, 0};
    double xyz[3] = {0, 0, 0}, dir[3], lat[3], normal[3] = {0, 0, 1};
    // Yields reference line coordinates, index 0 being s and index 1 being t. The given s, t and
    // their references stay as the user defined them; only the resolved copies are written below.
    int rc = roadObjGetSRange(road, e, m->dependsOnId, &place, 2, 2, start, end);
    if (rc == 0)
        rc = roadRefObjCalcXYZ(road, e->Parent, start[0], start[1], xyz, dir, lat, normal);
    if (rc != 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Marker %h ('%s') ignored - invalid definition (%g, %g)",
                   id, RoadGetUserMarkerTypeName(road, m->kind), start[0], end[0]);
        return 0;
    }
    if (m->dirValid != 1 && m->dirValid != -1) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Marker %h ignored - invalid direction validity '%d' defined", id, m->dirValid);
        return 0;
    }
    m->sRL = start[0];
    m->tRL = start[1];
    m->Place.sRange[0] = start[0];
    m->Place.sRange[1] = end[0];
    for (int i = 0; i < 3; ++i) {
        m->Place.Pos[i] = xyz[i];
        m->normal[i] = normal[i];
    }
    // Reached only with a complete position. Objects that depend on this marker are marked for
    // update after that, and not when the marker was ignored.
    roadObjSetValid(road, id);
    roadUpdMarkDependants(road, e);
    return 0;
}

/* ---------------- Reversal ---------------- */

int roadRefLineReverseMarkers(tRoad* road, tRoadRefLine* rl)
{
    if (road == nullptr || rl == nullptr || rl->ObjLists == nullptr)
        return 0;
    // The edit flag is off while the markers are marked for update, and the whole flag word is put
    // back afterwards.
    const unsigned saved = road->StateFlags;
    road->StateFlags &= ~unsigned(ROAD_SF_EDIT);
    const tRoadObjList& list = rl->ObjLists->Lists[OLK_Marker];
    for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
        tRoadMarker* m = roadMarkerOfPlace(list.Items[i]);
        // The direction validity is relative to the line, so it flips for every marker, including
        // those placed on a path.
        m->dirValid = -m->dirValid;
        const tRoadObj* dep = m->dependsOnId != -1 ? roadObjEntry(road, m->dependsOnId) : nullptr;
        // Only markers measured from a reference line need new coordinates; one placed on another
        // object keeps its distances to that object.
        if (m->dependsOnId == -1 || (dep != nullptr && dep->Type == OT_RefLine)) {
            // Start and end change places, each taking its reversed reference along: s 10 and sEnd
            // 30 become s 30 and sEnd 10. The new start reference is held in a local because the
            // next line overwrites the field it comes from.
            const int sRef = roadReverseSRef(m->sEndRef);
            m->sEndRef = roadReverseSRef(m->sRef);
            m->sRef = sRef;
            if (m->tRef != 100)
                m->tRef = -m->tRef;
            // The result agrees with the fixed place from placeCommon: dirValid 1 with tRef -1 and
            // t -0.5 turns into -1 with 1 and 0.5. A tRef of 100 stays as it is, while t changes
            // sign even then.
            m->t = -m->t;
            std::swap(m->s, m->sEnd);
        }
        roadUpdMarkObj(road, m->Place.ObjId);
    }
    road->StateFlags = saved;
    return 0;
}

/* ---------------- Depends-on id ---------------- */

int roadMarkerGetDependsOn(tRoad* road, const tRoadObj* entry)
{
    const tRoadMarker* m = markerOf(entry);
    if (m == nullptr)
        return -1;
    if (m->dependsOnId != -1)
        return m->dependsOnId;
    const tRoadRefLine* rl = refLineOf(road, m->refLineId);
    return rl != nullptr && rl->Link != nullptr ? rl->Link->ObjId : m->refLineId;
}

// Changes the object the marker's position is measured from. With keepPosition the given values
// are recomputed so that the marker stays where it is; without it the same numbers now count from
// the new object, so the marker may move.
int roadMarkerSetDependsOn(tRoad* road, tRoadObj* entry, int targetId, int keepPosition)
{
    tRoadMarker* m = markerOf(entry);
    if (m == nullptr)
        return -1;
    // Brings Place.sRange up to date, since the conversion below starts from the resolved
    // position. It comes before the target lookup and the comparison of ids.
    RoadBuilderUpdate(road, PHASE_7);
    const tRoadObj* target = roadObjEntry(road, targetId);
    if (target != nullptr && (target->Type == OT_Link || target->Type == OT_RefLine))
        targetId = -1;
    if (m->dependsOnId == targetId)
        return 0;
    const int oldId = m->dependsOnId;
    if (oldId >= 0)
        roadUpdMarkObj(road, oldId);
    if (keepPosition) {
        const tRoadObj* oldObj = roadObjEntry(road, oldId);
        const tRoadObj* newObj = roadObjEntry(road, targetId);
        int kinds[2] = {m->sRef, m->sEndRef};
        // Noted before s changes. A marker whose start and end were given alike gets one
        // conversion for both, so the two cannot drift apart.
        const bool sameGiven = std::fabs(m->s - m->sEnd) <= Eps && m->sRef == m->sEndRef;
        for (int& k : kinds) {
            // When exactly one of the two objects is a path running against its line, start and
            // end trade roles, and the reference kind is reversed to match.
            if (reversedPath(road, oldObj) != reversedPath(road, newObj))
                k = roadReverseSRef(k);
            // Leaving a path for something that is not a path shifts kinds 0 and 1 to 2 and 3: a
            // kind of 1 becomes 3. roadRefLineMovePathObjects folds them the other way when it
            // tests the kind.
            if (oldObj != nullptr && isPathType(oldObj->Type) &&
                (newObj == nullptr || !isPathType(newObj->Type)) && (k == 0 || k == 1))
                k += 2;
        }
        const int conv = targetId != -1 ? targetId : m->refLineId;
        double given = 0;
        // Distance and kind are replaced together, and only if the conversion works; after a
        // failure the old pair stays, so a distance is not combined with a kind it was not
        // computed for.
        if (roadObjSToRef(road, m->Place.sRange[0], kinds[0], conv, &given) == 0) {
            m->s = given;
            m->sRef = kinds[0];
        }
        if (sameGiven) {
            m->sEnd = m->s;
            m->sEndRef = m->sRef;
        } else if (roadObjSToRef(road, m->Place.sRange[1], kinds[1], conv, &given) == 0) {
            m->sEnd = given;
            m->sEndRef = kinds[1];
        }
    }
    m->dependsOnId = targetId;
    /* The placing object decides which updates the marker's follows and where it lies. */
    roadUpdUnregister(road, m->Place.ObjId);
    roadUpdRegister(road, m->Place.ObjId);
    roadUpdMarkObj(road, m->Place.ObjId);
    if (targetId >= 0)
        roadUpdMarkObj(road, targetId);
    return 0;
}

/* A lane section was split at `start`: markers on the old lane path from there on follow the
 * new lane path where they are; those before it that count from the path's far end keep their
 * place on the now shorter old path. */
int roadRefLineMovePathObjects(tRoad* road, tRoadRefObjLists* lists, double start, double length,
                               int oldPathId, int newPathId)
{
    if (road == nullptr || lists == nullptr || oldPathId == -1 || newPathId == -1)
        return 0;
    const tRoadObj* oldPath = roadObjEntry(road, oldPathId);
    tRoadRefGeom g{};
    // Is -1 for a path running against the reference line. A path that is missing or has no
    // readable geometry is treated as running along it.
    const int dir = oldPath != nullptr && roadObjOpGeom(road, oldPath, &g) == 0 && g.Dir < 0 ? -1 : 1;
    /* Ids first: changing the depends-on id updates the road. */
    const tRoadObjList& list = lists->Lists[OLK_Marker];
    std::vector<int> ids;
    for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
        if (roadMarkerOfPlace(list.Items[i])->dependsOnId == oldPathId)
            ids.push_back(list.Items[i]->ObjId);
    }
    for (int id : ids) {
        tRoadMarker* m = markerOf(roadObjEntry(road, id));
        // Looked up afresh because the calls for earlier ids update the road, so a marker may be
        // gone or may depend on something else by now.
        if (m == nullptr || m->dependsOnId != oldPathId)
            continue;
        if (m->Place.sRange[0] >= start - Eps) {
            // The final 1 asks to keep the position, so the marker stays in place and only its
            // reference moves to the new path.
            RoadSetObjectDependsOn(road, id, newPathId, 1);
            continue;
        }
        const int r = m->sRef >= 2 ? m->sRef - 2 : m->sRef;
        // These are the markers counted from the end that the split cut off: kind 1 on a path
        // along the line, kind 0 on one against it. Say a path of 100 is split at 60 with length
        // 40: a marker 50 before its end lies at 50. It now gets 50 - 40 = 10, and 10 before the
        // new end at 60 is 50 again.
        if ((r == 1 && dir == 1) || (r == 0 && dir == -1)) {
            m->s -= length;
            m->sEnd -= length;
            roadUpdMarkObj(road, id);
        }
    }
    return 0;
}

/* ---------------- Parameter records ---------------- */

void roadUserMarkerParamClear(tRoad* road, void* record)
{
    auto* p = static_cast<tRoadMarkerParamUser*>(record);
    if (p == nullptr)
        return;
    // The values go first, because the type name is needed to find the layout that tells which
    // members are strings to free.
    if (p->values != nullptr) {
        const int kind = RoadFindUserMarkerTypeIdx(road, p->typeName);
        roadUserMarkerFreeValues(road, kind, &p->values);
    }
    free(p->typeName);
    p->typeName = nullptr;
}

// Releases the strings and values in a parameter record, such as one filled by RoadGetMarker, but
// not the record itself. The type must be the one the record was filled for, as it selects the
// union member; the pointers must come from the heap.
void roadMarkerParamClear(tRoad* road, int type, void* record)
{
    if (record == nullptr)
        return;
    auto* p = static_cast<tRoadMarkerParam*>(record);
    const auto clear = [](char*& s) {
        // Setting the pointer to null makes a second clear of the same record harmless.
        free(s);
        s = nullptr;
    };
    switch (type) {
    case OT_MarkerDrvSpeed: clear(p->DrvSpeed.unit); clear(p->DrvSpeed.options); break;
    case OT_MarkerDrvStop: clear(p->DrvStop.options); break;
    case OT_MarkerDrvPylon: clear(p->DrvPylon.options); break;
    case OT_MarkerDrivManCmd:
    case OT_MarkerDrivManJump: clear(p->DrivManCmd.cmd); clear(p->DrivManCmd.options); break;
    case OT_MarkerDrivManTrigger: clear(p->DrivManTrigger.options); break;
    case OT_MarkerEnvWind: clear(p->EnvWind.unit); clear(p->EnvWind.options); break;
    case OT_MarkerUser: roadUserMarkerParamClear(road, record); break;
    default: break;
    }
}

/* ---------------- Operation-table row ---------------- */

int roadMarkerOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddMarker(road, a->ParentId, a->Type, static_cast<const tRoadMarkerParam*>(a->Param),
                         a->WantedId);
}

int roadMarkerOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetMarker(road, id, static_cast<tRoadMarkerParam*>(param));
}

int roadMarkerOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetMarker(road, id, static_cast<const tRoadMarkerParam*>(param));
}

int roadMarkerOpDelete(tRoad* road, int id)
{
    return RoadDeleteMarker(road, id);
}

// An entry that is not a marker gives null, which roadMarkerUpdate accepts and answers with 0.
int roadMarkerOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    return roadMarkerUpdate(road, markerOf(entry));
}

void roadMarkerOpFree(tRoad* road, tRoadObj* entry)
{
    /* The registry goes: its lists are gone already, only the record is left. */
    tRoadMarker* m = markerOf(entry);
    if (m == nullptr)
        return;
    // Unlike roadMarkerFree, this leaves controllers, the line's list and the registry entry alone
    // and releases only the memory.
    freeOwned(road, m);
    roadStorePut(roadStoreOf(road), m, sizeof(tRoadMarker));
    entry->Record = nullptr;
}

// Once a marker is through PHASE_7, its parent is due in PHASE_8; in other phases nothing follows
// from it.
void roadMarkerOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    if (x != nullptr && phase == PHASE_7 && x->Parent != nullptr)
        visit(ctx, x->Parent->Id, PHASE_8);
}

// Reports what has to be up to date before the marker can be placed in PHASE_7: the line and,
// where one is set, the object it depends on. RoadAddMarker and roadMarkerSetDependsOn register
// the marker after setting dependsOnId, so that this answer fits.
void roadMarkerOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx)
{
    const tRoadMarker* m = markerOf(x);
    const tRoadObj* line = m != nullptr ? x->Parent : nullptr;
    if (phase != PHASE_7 || m == nullptr || line == nullptr || line->Type != OT_RefLine)
        return;
    roadUpdVisitLinePlace(road, line, m->dependsOnId, 0, visit, ctx);
}

// Hands out pointers into the marker itself, not copies: a write through them changes the marker
// directly, and they hold only as long as it exists. Marking the marker for update is not done
// here.
int roadMarkerOpSPlace(tRoad*, tRoadObj* x, tRoadObjSPlace* out)
{
    tRoadMarker* m = markerOf(x);
    if (m == nullptr)
        return -1;
    out->s[0] = &m->s;
    out->s[1] = &m->sEnd;
    out->sRef[0] = &m->sRef;
    out->sRef[1] = &m->sEndRef;
    out->DependsOn = &m->dependsOnId;
    return 0;
}

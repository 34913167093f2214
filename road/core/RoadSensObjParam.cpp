/*
 * Scene object records: the parameter records' texts and point lists, the kind defaults and
 * normalisation applied when a record is taken over, the traffic-sign type table and the
 * traffic-light face sizes.
 */
#include "road/core/roadSensObj.h"

#include "road/core/RoadPSpline.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Pi / 180: sign records carry their slot angles in degrees, while the sign object keeps radians.
constexpr double DegToRad = 0.017453292519943295;

char* dupOrNull(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

// Sets an owned text field to a heap copy of s. A null s clears the field, and the field must hold
// null or a heap block because its old value is freed.
void replaceStr(char** field, const char* s)
{
    // Copy before freeing, so that s may point at the field's own current text.
    char* copy = dupOrNull(s);
    free(*field);
    *field = copy;
}

/* The addresses of a record's owned texts, held in place: clearing a record is called for every
 * scene object, so naming its texts costs no allocation. */
class tTextFields {
public:
    tTextFields() = default;
    // Takes one address per text, so the count follows from the argument list. The addresses point
    // into the record and are valid only while the record stays in place.
    template <class... Field>
    tTextFields(Field... fields) : fields_{fields...}, n_(sizeof...(Field))
    {
        // A type with more than ten texts stops the build here; raise Max along with it.
        static_assert(sizeof...(Field) <= Max);
    }
    char** const* begin() const { return fields_.data(); }
    char** const* end() const { return fields_.data() + n_; }

private:
    // Must be at least the longest list returned by textsOf.
    static constexpr size_t Max = 10;   /* the most any type has (traffic signs) */
    std::array<char**, Max> fields_{};
    size_t n_ = 0;
};

/* The owned texts of a record of a type. */
tTextFields textsOf(int type, void* rec)
{
    switch (type) {
    case OT_TrfSign: {
        auto* p = static_cast<tRoadTrfSignParam*>(rec);
        return {&p->type, &p->value, &p->style, &p->suppl1Type, &p->suppl1Value, &p->suppl1Style,
                &p->suppl2Type, &p->suppl2Value, &p->suppl2Style, &p->options};
    }
    case OT_TrfBarrier: {
        auto* p = static_cast<tRoadTrfBarrierParam*>(rec);
        return {&p->text, &p->railMaterial, &p->postMaterial};
    }
    case OT_RoadMarking: {
        auto* p = static_cast<tRoadMarkingParam*>(rec);
        return {&p->text, &p->material};
    }
    case OT_RoadPainting: {
        auto* p = static_cast<tRoadPaintingParam*>(rec);
        return {&p->texture, &p->options};
    }
    case OT_GuidePost: return {&static_cast<tRoadGuidePostParam*>(rec)->options};
    case OT_Bridge: return {&static_cast<tRoadBridgeParam*>(rec)->texture};
    case OT_Tunnel: return {&static_cast<tRoadTunnelParam*>(rec)->texture};
    case OT_TreeStrip: return {&static_cast<tRoadTreeStripParam*>(rec)->model};
    case OT_SignPlate: {
        auto* p = static_cast<tRoadSignPlateParam*>(rec);
        return {&p->texture, &p->options};
    }
    case OT_Geometry: {
        auto* p = static_cast<tRoadGeoObjParam*>(rec);
        return {&p->file, &p->options};
    }
    case OT_RoadSurface: {
        auto* p = static_cast<tRoadSurfaceParam*>(rec);
        return {&p->text, &p->texture};
    }
    // An empty set makes the callers' loops do nothing, which suits types whose records are
    // handled as plain values here.
    default: return {};
    }
}

/* The point list of barriers and markings. */
bool pointsOf(int type, void* rec, int32_t** n, tRoadSensPoint*** pts)
{
    // Hands out addresses of the count and the list rather than their values, so that callers can
    // replace both inside the record. The outputs are left untouched when the result is false.
    if (type == OT_TrfBarrier) {
        auto* p = static_cast<tRoadTrfBarrierParam*>(rec);
        *n = &p->nPoints;
        *pts = &p->points;
        return true;
    }
    if (type == OT_RoadMarking) {
        auto* p = static_cast<tRoadMarkingParam*>(rec);
        *n = &p->nPoints;
        *pts = &p->points;
        return true;
    }
    return false;
}

// Returns a heap copy that the caller owns, or null for an empty list, a missing source or a
// failed allocation. A byte copy is used, so the point type has to remain trivially copyable.
tRoadSensPoint* copyPoints(int n, const tRoadSensPoint* src)
{
    if (n <= 0 || src == nullptr)
        return nullptr;
    auto* p = static_cast<tRoadSensPoint*>(malloc(sizeof(tRoadSensPoint) * static_cast<size_t>(n)));
    if (p != nullptr)
        memcpy(p, src, sizeof(tRoadSensPoint) * static_cast<size_t>(n));
    return p;
}

// Reads the road's flags directly, so road must not be null.
bool isEditing(const tRoad* road) { return (road->StateFlags & ROAD_SF_EDIT) != 0; }

/* Display hook answers for one sign face. */
int signDsp(const tRoadTrfSignType* type, const char* style, double w, double h, float* dw,
            float* dh)
{
    *dw = *dh = 0;
    // Without a type or an installed hook the index is -1 and both sizes stay 0. Callers test the
    // index for >= 0 before relying on the sizes.
    if (type == nullptr || RoadGetTrfSignDspList == nullptr)
        return -1;
    return RoadGetTrfSignDspList(type->Name, style != nullptr ? style : "Default", w, h, dw, dh);
}

// Frees a supplementary sign with its own texts and nulls the caller's pointer, which is passed by
// reference. Type is not freed, since it belongs to the road's type table.
void freeSuppl(tRoadTrfSignSuppl*& s)
{
    if (s == nullptr)
        return;
    free(s->Value);
    free(s->Style);
    free(s);
    s = nullptr;
}

} // namespace

// Maps an object type to its list kind; -1 means that the type has no list, as with OT_Control.
int roadSensObjListKind(int type)
{
    switch (type) {
    case OT_Mount: return OLK_Mount;
    case OT_TrfSign: return OLK_TrfSign;
    case OT_TrfLight: return OLK_TrfLight;
    case OT_TrfBarrier: return OLK_TrfBarrier;
    case OT_RoadMarking: return OLK_RoadMarking;
    case OT_RoadPainting: return OLK_RoadPainting;
    case OT_GuidePost: return OLK_GuidePost;
    case OT_Bridge: return OLK_Bridge;
    case OT_Tunnel: return OLK_Tunnel;
    case OT_TreeStrip: return OLK_TreeStrip;
    case OT_SignPlate: return OLK_SignPlate;
    case OT_Geometry: return OLK_Geometry;
    case OT_RoadSurface: return OLK_RoadSurface;
    default: return -1;
    }
}

// The byte size has to match the structure that textsOf and pointsOf cast to for the same type,
// because roadSensObjParamCopy copies exactly this many bytes. 0 marks an unknown type.
int roadSensObjParamSize(int type)
{
    switch (type) {
    case OT_Mount: return sizeof(tRoadMountParam);
    case OT_TrfSign: return sizeof(tRoadTrfSignParam);
    case OT_TrfLight: return sizeof(tRoadTrfLightParam);
    case OT_TrfBarrier: return sizeof(tRoadTrfBarrierParam);
    case OT_RoadMarking: return sizeof(tRoadMarkingParam);
    case OT_RoadPainting: return sizeof(tRoadPaintingParam);
    case OT_GuidePost: return sizeof(tRoadGuidePostParam);
    case OT_Bridge: return sizeof(tRoadBridgeParam);
    case OT_Tunnel: return sizeof(tRoadTunnelParam);
    case OT_TreeStrip: return sizeof(tRoadTreeStripParam);
    case OT_SignPlate: return sizeof(tRoadSignPlateParam);
    case OT_Geometry: return sizeof(tRoadGeoObjParam);
    case OT_RoadSurface: return sizeof(tRoadSurfaceParam);
    case OT_Control: return sizeof(tRoadTrfLightCtrlParam);
    default: return 0;
    }
}

// Releases what the record owns, not the record itself, and leaves plain number fields as they
// were. Freed pointers become null and the point count 0, so a second call does no harm.
void roadSensObjParamClear(int type, void* rec)
{
    if (rec == nullptr)
        return;
    // The control record's two texts are released here, since textsOf has no entry for this type.
    if (type == OT_Control) {
        auto* p = static_cast<tRoadTrfLightCtrlParam*>(rec);
        replaceStr(&p->name, nullptr);
        replaceStr(&p->startCond, nullptr);
        return;
    }
    for (char** s : textsOf(type, rec))
        replaceStr(s, nullptr);
    int32_t* n = nullptr;
    tRoadSensPoint** pts = nullptr;
    if (pointsOf(type, rec, &n, &pts)) {
        free(*pts);
        *pts = nullptr;
        *n = 0;
    }
}

// Overwrites dst without freeing anything, so dst must be uninitialised or cleared beforehand.
// Returns -1 for bad arguments and -4 when a text could not be duplicated.
int roadSensObjParamCopy(int type, const void* src, void* dst)
{
    const int size = roadSensObjParamSize(type);
    if (size <= 0 || src == nullptr || dst == nullptr)
        return -1;
    // After this dst still holds the source's pointers; the steps below replace the listed texts
    // and the point list with copies.
    memcpy(dst, src, static_cast<size_t>(size));
    int rc = 0;
    for (char** s : textsOf(type, dst)) {
        // A failed duplicate leaves null in the field instead of the source's pointer. The loop
        // carries on after a failure, so the remaining texts are not left shared and dst can be
        // cleared normally.
        if (*s != nullptr && (*s = strdup(*s)) == nullptr)
            rc = -4;
    }
    int32_t* n = nullptr;
    tRoadSensPoint** pts = nullptr;
    if (pointsOf(type, dst, &n, &pts)) {
        // Count and list are kept in step: a negative count becomes 0, and a list that ends up
        // null also sets the count to 0, so nobody indexes a missing list.
        if (*n < 0)
            *n = 0;
        *pts = copyPoints(*n, *pts);
        if (*pts == nullptr)
            *n = 0;
    }
    return rc;
}

// Gives pointers to the record's own start and end fields, so writing through them changes the
// record and they last only as long as it does. The point count is a snapshot. Types without such
// a range return -1 with out zeroed.
int roadSensObjParamSPlace(int type, void* rec, tRoadObjSPlace* out)
{
    *out = {};
    switch (type) {
    case OT_TrfBarrier: {
        auto* p = static_cast<tRoadTrfBarrierParam*>(rec);
        *out = {{&p->sStart, &p->sEnd}, {&p->sRefStart, &p->sRefEnd}, nullptr, p->nPoints};
        return 0;
    }
    case OT_RoadMarking: {
        auto* p = static_cast<tRoadMarkingParam*>(rec);
        *out = {{&p->sStart, &p->sEnd}, {&p->sRefStart, &p->sRefEnd}, nullptr, p->nPoints};
        return 0;
    }
    default: return -1;
    }
}

/* ---------------- Normalisation ---------------- */

double roadMountNormHeading(double h, int kind)
{
    // fmod keeps the sign and leaves a value strictly between -360 and 360, so one turn added or
    // removed is enough. For example 630 becomes 270 and then -90, while 180 and -180 both stay as
    // they are.
    h = std::fmod(h, 360.0);
    if (h > 180)
        h -= 360;
    else if (h < -180)
        h += 360;
    // These kinds allow only 45 degrees to either side. The clamp must follow the wrap: 350 first
    // becomes -10 and is kept, whereas clamping first would give 45.
    if (kind >= 6 && kind <= 9)
        h = std::clamp(h, -45.0, 45.0);
    return h;
}

void roadTrfLightTypeSize(int type, double* width, double* height)
{
    // Size used by every type not picked out below. Types 7 to 10 change only the height, giving
    // 0.26 by 0.52.
    double w = 0.26, h = 0.78;
    if (type == 6) {
        w = 0.15;
        h = 0.45;
    } else if (type >= 7 && type <= 10) {
        h = 0.52;
    } else if (type == 11 || type == 12) {
        w = 0.35;
        h = 0.7;
    } else if (type == 13) {
        w = h = 0.35;
    } else if (type == 14) {
        w = h = 0.26;
    } else if (type == 15) {
        w = 0.21;
        h = 0.42;
    }
    *width = w;
    *height = h;
}

/* ---------------- Sign type table ---------------- */

tRoadTrfSignType* roadTrfSignTypeIntern(tRoad* road, const char* name)
{
    if (road == nullptr || name == nullptr)
        return nullptr;
    const unsigned hash = roadStrHash(name);
    // A reference to the bucket itself, so that assigning head below links the new entry into the
    // table.
    tRoadTrfSignType*& head = road->TrfSignTypes[hash % ROAD_SIGN_TYPE_BUCKETS];
    for (tRoadTrfSignType* t = head; t != nullptr; t = t->Next) {
        // Different names can share a bucket, and even a hash, so the text decides; comparing
        // hashes first avoids most string comparisons.
        if (t->Hash == hash && strcmp(t->Name, name) == 0)
            return t;
    }
    auto* t = static_cast<tRoadTrfSignType*>(calloc(1, sizeof(tRoadTrfSignType)));
    if (t == nullptr || (t->Name = strdup(name)) == nullptr) {
        // Nothing else is owned at this point: either t is null, which free accepts, or its name
        // failed to allocate.
        free(t);
        return nullptr;
    }
    t->Hash = hash;
    /* The number is a 16-bit counter. */
    t->No = road->nTrfSignTypes & 0xffff;
    // After 65535 the counter goes back to 0.
    road->nTrfSignTypes = (road->nTrfSignTypes + 1) & 0xffff;
    t->Next = head;
    head = t;
    return t;
}

// Looks a name up without adding it. Type numbers are never negative, so -19 cannot be mistaken
// for one.
int RoadGetTrfSignTypeId(tRoad* road, const char* name)
{
    if (road == nullptr || name == nullptr)
        return -19;
    const unsigned hash = roadStrHash(name);
    for (const tRoadTrfSignType* t = road->TrfSignTypes[hash % ROAD_SIGN_TYPE_BUCKETS];
         t != nullptr; t = t->Next) {
        if (t->Hash == hash && strcmp(t->Name, name) == 0)
            return t->No;
    }
    return -19;
}

// Signs and supplementary signs keep plain pointers to these entries, so none of them may use its
// type after this call.
void roadTrfSignTypesFree(tRoad* road)
{
    if (road == nullptr)
        return;
    for (tRoadTrfSignType*& head : road->TrfSignTypes) {
        while (head != nullptr) {
            // Next has to be read before its entry is freed. Moving head along leaves each bucket
            // null, ready for new entries.
            tRoadTrfSignType* next = head->Next;
            free(head->Name);
            free(head);
            head = next;
        }
    }
    road->nTrfSignTypes = 0;
}

int roadTrfSignTypeNo(tRoad*, const tRoadObjPlace* sign)
{
    // The cast is valid only when the placement passed in is the start of a traffic sign object.
    const auto* s = reinterpret_cast<const tRoadTrfSign*>(sign);
    return s != nullptr && s->SignType != nullptr ? s->SignType->No : -1;
}

/* ---------------- Records into objects ---------------- */

int roadBarrierFromParam(tRoad* road, const tRoadTrfBarrierParam* p, tRoadLineObj* obj)
{
    // Mode 1 is refused for barriers, and mode 2 needs at least three points. These checks precede
    // the clearing, so a record refused here leaves the object unchanged.
    if (p == nullptr || obj == nullptr || p->mode == 1 || (p->mode == 2 && p->nPoints <= 2))
        return -19;
    tRoadTrfBarrierParam& b = obj->B;
    // Frees the old texts and points before the copy overwrites their pointers. For that reason p
    // must not be the object's own record.
    roadSensObjParamClear(OT_TrfBarrier, &b);
    if (roadSensObjParamCopy(OT_TrfBarrier, p, &b) != 0)
        return -19;
    const int k = b.kind;
    // Sizes that are zero or negative take the default of the kind; for example kind 4 with no
    // sizes becomes 0.82 wide and 1.07 high. This must come before the materials, whose scales use
    // spacing and height.
    if (b.width <= 0)
        b.width = k >= 1 && k <= 3 ? 0.155 : k == 4 || k == 5 ? 0.82 : 0.0;
    if (b.height <= 0)
        b.height = k == 1 || k == 2 ? 0.75 : k == 3 ? 1.05 : k == 4 || k == 5 ? 1.07
                 : k == 6 || k == 7 ? 5.0 : b.height;
    if (b.spacing <= 0.1)
        b.spacing = 3;

    /* Built-in material names stand for textures scaled by the barrier's own dimensions. */
    const auto builtIn = [&b](const char* name, double* su, double* sv) -> const char* {
        if (name == nullptr)
            return nullptr;
        if (strcmp(name, "DefaultGR0") == 0 || strcmp(name, "DefaultGR1") == 0) {
            *su = b.spacing;
            *sv = b.railScaleV;
            return "Textures/Infrastructure/GuardRail_1.jpg";
        }
        if (strcmp(name, "DefaultJB0") == 0 || strcmp(name, "DefaultJB1") == 0) {
            *su = b.spacing;
            *sv = b.height;
            return "Textures/Infrastructure/Concrete_1.jpg";
        }
        return nullptr;
    };
    double su = 0, sv = 0;
    if (const char* tex = builtIn(b.railMaterial, &su, &sv)) {
        replaceStr(&b.railMaterial, tex);
        b.railScaleU = su;
        b.railScaleV = sv;
    }
    if (const char* tex = builtIn(b.postMaterial, &su, &sv)) {
        // A built-in post name is never kept as a post material. Its texture moves to the rail if
        // the rail has none, otherwise it is dropped, so slot 1 is set only from a custom post
        // material.
        replaceStr(&b.postMaterial, nullptr);
        if (b.railMaterial == nullptr) {
            replaceStr(&b.railMaterial, tex);
            b.railScaleU = su;
            b.railScaleV = sv;
        }
    }
    if (b.railMaterial != nullptr)
        roadMaterialSetStr(road, &obj->Mat[0], b.railMaterial, b.railScaleU, b.railScaleV, 3);
    if (b.postMaterial != nullptr)
        roadMaterialSetStr(road, &obj->Mat[1], b.postMaterial, b.postScaleU, b.postScaleV, 3);

    // The points were just replaced, so data held for the earlier list is discarded.
    free(obj->Abs);
    obj->Abs = nullptr;
    roadPSplineDelete(&obj->Curve);
    obj->Mode = b.mode;
    return 0;
}

int roadMarkingFromParam(tRoad* road, const tRoadMarkingParam* p, tRoadLineObj* obj)
{
    if (p == nullptr || obj == nullptr)
        return -19;
    // Only types 1 to 12 are accepted. The message appears only while editing, but the call fails
    // either way.
    if (p->lineType < 1 || p->lineType > 12) {
        if (isEditing(road))
            roadMsgAdd(road, -19, ROAD_MSG_ERR,
                       "Adding/setting road marking - invalid line type '%d'", p->lineType);
        return -19;
    }
    // Mode 2 needs at least three points and mode 1 at least two; other modes have no minimum.
    if ((p->mode == 2 && p->nPoints <= 2) || (p->mode == 1 && p->nPoints <= 1))
        return -19;
    tRoadMarkingParam& m = obj->M;
    roadSensObjParamClear(OT_RoadMarking, &m);
    if (roadSensObjParamCopy(OT_RoadMarking, p, &m) != 0)
        return -19;
    const int lt = m.lineType;
    // For these line types both pattern lengths follow the width, so the lengths given in the
    // record are ignored: a width of 0.5 gives 0.5 and 0.5.
    if (lt == 3 || lt == 6 || lt == 9 || lt == 10)
        m.patternLength1 = m.patternLength2 = m.width;
    if (m.material != nullptr)
        roadMaterialSetStr(road, &obj->Mat[0], m.material, m.scaleU, m.scaleV, 3);
    free(obj->Abs);
    obj->Abs = nullptr;
    if (m.nPoints > 0) {
        // One zeroed pair of doubles per point, sized from the copied count, which is 0 whenever
        // the list is missing.
        obj->Abs = static_cast<double(*)[2]>(calloc(static_cast<size_t>(m.nPoints),
                                                    sizeof(double[2])));
        if (obj->Abs == nullptr)
            return -19;
    }
    roadPSplineDelete(&obj->Curve);
    obj->Mode = m.mode;
    return 0;
}

// Applies as much of the record as it can: a failed type or supplementary sign sets the result to
// -19, but the remaining fields are still taken over.
int roadTrfSignFromParam(tRoad* road, const tRoadTrfSignParam* p, tRoadTrfSign* sign)
{
    if (p == nullptr || sign == nullptr)
        return -19;
    int rc = 0;
    sign->SignType = nullptr;
    if (p->type != nullptr && (sign->SignType = roadTrfSignTypeIntern(road, p->type)) == nullptr)
        rc = -19;
    replaceStr(&sign->Value, p->value);
    // An empty option text is stored as null, so readers need to test only for null.
    replaceStr(&sign->Options, p->options != nullptr && p->options[0] != '\0' ? p->options
                                                                              : nullptr);
    replaceStr(&sign->Style, p->style != nullptr ? p->style : "Default");
    sign->Flag = p->flag;
    sign->Width = static_cast<float>(p->width);
    sign->Height = static_cast<float>(p->height);
    // Reduced to a plain sign: 1 and above give 1, while 0 and negative values give -1.
    sign->Direction = p->direction >= 1 ? 1 : -1;
    sign->LaneRef = p->laneRef;
    sign->Attr = p->attr;
    sign->SlotHeight = p->slotHeight;
    sign->SlotLateral = p->slotLateral;
    sign->SlotForward = p->slotForward;
    sign->SlotRoll = p->slotRoll * DegToRad;
    sign->SlotPitch = p->slotPitch * DegToRad;
    sign->SlotYaw = p->slotYaw * DegToRad;

    struct SupplIn {
        const char *type, *value, *style;
        int flag;
        double w, h;
    };
    const SupplIn in[2] = {
        {p->suppl1Type, p->suppl1Value, p->suppl1Style, p->suppl1Flag, p->suppl1Width,
         p->suppl1Height},
        {p->suppl2Type, p->suppl2Value, p->suppl2Style, p->suppl2Flag, p->suppl2Width,
         p->suppl2Height},
    };
    for (int i = 0; i < 2; ++i) {
        tRoadTrfSignSuppl*& s = sign->Suppl[i];
        // No type means no supplementary sign, so one left from an earlier record is removed.
        if (in[i].type == nullptr || in[i].type[0] == '\0') {
            freeSuppl(s);
            continue;
        }
        // An existing supplementary sign is reused and overwritten; a new one starts zeroed, which
        // replaceStr needs because it frees the old text pointers.
        if (s == nullptr && (s = static_cast<tRoadTrfSignSuppl*>(
                                 calloc(1, sizeof(tRoadTrfSignSuppl)))) == nullptr) {
            rc = -19;
            continue;
        }
        if ((s->Type = roadTrfSignTypeIntern(road, in[i].type)) == nullptr)
            rc = -19;
        replaceStr(&s->Value, in[i].value);
        replaceStr(&s->Style, in[i].style != nullptr ? in[i].style : "Default");
        s->Flag = in[i].flag;
        s->Width = static_cast<float>(in[i].w);
        s->Height = static_cast<float>(in[i].h);
    }

    /* The slot takes the display size: supplementary signs hang below with 0.02 gaps. */
    sign->DspIdx = signDsp(sign->SignType, sign->Style, sign->Width, sign->Height,
                           &sign->DspWidth, &sign->DspHeight);
    // These sizes from the record stand when the main face has no display index; otherwise they
    // are replaced below.
    sign->SlotWidth = p->slotWidth;
    sign->SlotHeight2 = p->slotHeight2;
    for (tRoadTrfSignSuppl* s : sign->Suppl) {
        if (s != nullptr)
            s->DspIdx = signDsp(s->Type, s->Style, s->Width, s->Height, &s->DspWidth,
                                &s->DspHeight);
    }
    if (sign->DspIdx >= 0) {
        double w = sign->DspWidth, h = sign->DspHeight;
        for (const tRoadTrfSignSuppl* s : sign->Suppl) {
            // An index of 0 keeps a supplementary sign out of the slot size.
            if (s == nullptr || s->DspIdx == 0)
                continue;
            w = std::max(w, static_cast<double>(s->DspWidth));
            // Widths take the maximum and heights add up: a 0.6 by 0.6 face with a 0.8 by 0.3 sign
            // below it needs a slot of 0.8 by 0.92.
            h += 0.02 + s->DspHeight;
        }
        sign->SlotWidth = w;
        sign->SlotHeight2 = h;
    }

    /* Already on a mount: its slot follows. */
    tRoadObj* me = roadObjEntry(road, sign->I.MountId);
    // Record is untyped, so the object's type is checked before the cast.
    auto* mount = me != nullptr && me->Type == OT_Mount ? static_cast<tRoadMount*>(me->Record)
                                                        : nullptr;
    // The mount holds its own copy of the slot values, so this has to run after the final width
    // and height are known. The range check covers a sign without a valid slot.
    if (mount != nullptr && sign->I.Slot >= 0 && sign->I.Slot < mount->nSlots) {
        tRoadMountSlot& slot = mount->Slots[sign->I.Slot];
        slot.Height = sign->SlotHeight;
        slot.Lateral = sign->SlotLateral;
        slot.Forward = sign->SlotForward;
        slot.Roll = sign->SlotRoll;
        slot.Pitch = sign->SlotPitch;
        slot.Yaw = sign->SlotYaw;
        slot.Width = sign->SlotWidth;
        slot.FaceHeight = sign->SlotHeight2;
    }
    return rc;
}

// Refreshes both the unscaled box and the scaled one in the record, and returns the value reported
// by the hook. A null object gives 0.
int roadGeoObjUpdateBBox(tRoadGeoObj* obj)
{
    if (obj == nullptr)
        return 0;
    double* raw = obj->RawBox;
    int value = 0;
    if (RoadGetObjectBB == nullptr || obj->P.file == nullptr ||
        RoadGetObjectBB(obj->P.file, raw, raw + 3, &value) < 0) {
        const double fallback[6] = {-1, -1, 0, 1, 1, 1};
        memcpy(raw, fallback, sizeof fallback);
    }
    // Both corners hold x, y, z in turn, so i % 3 picks the axis: entry 4, the maximum y, uses
    // scaleY. With scaleX 2 the fallback spans -2 to 2 in x.
    const double scale[3] = {obj->P.scaleX, obj->P.scaleY, obj->P.scaleZ};
    for (int i = 0; i < 6; ++i)
        obj->P.SensorBBox[i] = raw[i] * scale[i % 3];
    obj->BBValue = value;
    return value;
}

int roadGeoObjFromParam(tRoad* road, const tRoadGeoObjParam* p, tRoadGeoObj* obj)
{
    if (p == nullptr || obj == nullptr)
        return -19;
    if (p->file == nullptr || p->file[0] == '\0') {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding/setting geometry object - no geometry object file defined");
        return -19;
    }
    // The old name is detached so that clearing the record does not free it; it is needed for the
    // comparison below and must be freed on each way out from here.
    char* oldFile = obj->P.file;
    obj->P.file = nullptr;
    roadSensObjParamClear(OT_Geometry, &obj->P);
    if (roadSensObjParamCopy(OT_Geometry, p, &obj->P) != 0) {
        free(oldFile);
        return -19;
    }
    // May change the stored name, so the comparison with the old name waits until after it.
    roadUpdateDataFileName(road, &obj->P.file, 1);
    const bool sameFile = oldFile != nullptr && obj->P.file != nullptr &&
                          strcmp(oldFile, obj->P.file) == 0;
    free(oldFile);
    if (obj->P.spacing < 0)
        obj->P.spacing = 0;
    /* The scaled box starts as given. */
    if ((road->StateFlags & (ROAD_SF_EDIT | ROAD_SF_NODES_UNTRACKED)) != 0) {
        // Here only the unscaled box is queried, and the record's SensorBBox remains what the
        // caller supplied. If the query fails, BBValue keeps its earlier value.
        int value = 0;
        if (RoadGetObjectBB != nullptr &&
            RoadGetObjectBB(obj->P.file, obj->RawBox, obj->RawBox + 3, &value) >= 0)
            obj->BBValue = value;
    } else if ((road->StateFlags & ROAD_SF_READING) != 0 || sameFile) {
        // While reading, or when the file is unchanged, the supplied box is taken over without
        // asking the hook.
        memcpy(obj->RawBox, p->SensorBBox, sizeof obj->RawBox);
    } else {
        // A new file outside those states gets both boxes worked out afresh, replacing the
        // supplied SensorBBox.
        roadGeoObjUpdateBBox(obj);
    }
    return 0;
}

/* ---------------- Objects into records ---------------- */

int roadBarrierToParam(const tRoadLineObj* obj, tRoadTrfBarrierParam* out)
{
    roadSensObjParamCopy(OT_TrfBarrier, &obj->B, out);
    // Above major version 6 the material texts are left out of the result; freeing them here
    // affects only the copies, not the object.
    if (RoadLibVersionMajor > 6) {
        replaceStr(&out->railMaterial, nullptr);
        replaceStr(&out->postMaterial, nullptr);
    }
    return 0;
}

// Works like roadBarrierToParam: out must own nothing on entry, and the caller clears it
// afterwards.
int roadMarkingToParam(const tRoadLineObj* obj, tRoadMarkingParam* out)
{
    roadSensObjParamCopy(OT_RoadMarking, &obj->M, out);
    if (RoadLibVersionMajor > 6)
        replaceStr(&out->material, nullptr);
    return 0;
}

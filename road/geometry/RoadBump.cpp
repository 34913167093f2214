/*
 * Bumps: adding, reading, changing and deleting them, the conversions of beams, cones, friction
 * patches and waves, the high-resolution switch of meshes, freeing and reversing the bumps of a
 * line, and their operation-table row. Meshes and lateral profiles convert in RoadBumpMesh.cpp,
 * the builder update and the intervals are in RoadBumpUpdate.cpp.
 *
 * The conversions only store parameters: nonsense values surface in the update, which decides
 * whether a bump is valid.
 */
#include "road/geometry/roadBump.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// One tolerance for two tests: a length within it of zero counts as zero, and a lateral step
// slightly below zero through rounding still passes.
constexpr double Eps = 1e-9;
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;

char* dupOrNull(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

// The copy is made before the old string is freed, so `s` may point at the field's own text. A
// null `s` empties the field.
void replaceStr(char** field, const char* s)
{
    char* copy = dupOrNull(s);
    free(*field);
    *field = copy;
}

// Turns a length into a scale and a scale back into a length: 4 gives 0.25 and 0.25 gives 4. Zero
// stays zero, so a length that was not given survives the way there and back without a division by
// zero.
double invOrZero(double len) { return std::fabs(len) <= Eps ? 0.0 : 1.0 / len; }

/* Only a material the bump does not have yet is made: materials change through their own
 * operations. */
void setMaterial(tRoad* road, tRoadBump* b, const char* text, double lenU, double lenV)
{
    // One given length is enough for mode 1: lengths 2 and 0 give scales 0.5 and 0 with mode 1,
    // while 0 and 0 give mode 0.
    const int mode = lenU != 0.0 || lenV != 0.0 ? 1 : 0;
    roadMaterialSetStr(road, &b->material, text, invOrZero(lenU), invOrZero(lenV), mode);
}

/* Appearance and texture lengths come back only for files of major version 6 and older. */
void getMaterial(const tRoad* road, const tRoadBump* b, char** text, double* lenU, double* lenV)
{
    *text = nullptr;
    *lenU = 0;
    if (lenV != nullptr)
        *lenV = 0;
    // This is not an error: the caller keeps the null text and zero lengths set above.
    if (road->FileVersionMajor > 6 || b->material == nullptr)
        return;
    *text = dupOrNull(b->material->Text);
    *lenU = invOrZero(b->material->SizeU);
    if (lenV != nullptr)
        *lenV = invOrZero(b->material->SizeV);
}

// Storage for the values of one bump kind. The first conversion allocates it zeroed and later ones
// write into the same block, so `T` must belong to the bump's type, which stays fixed once the
// bump exists. Null is returned only when the allocation fails.
template <class T>
T* kindData(tRoadBump* b)
{
    if (b->data == nullptr)
        b->data = calloc(1, sizeof(T));
    return static_cast<T*>(b->data);
}

// Places a bump that sits at one station: start and end are kept equal, in position and in
// reference, so code that reads a range works for it too.
void setPoint(tRoadBump* b, double s, double t, int sRef, int tRef)
{
    b->sStart = b->sEnd = s;
    b->sRefStart = b->sRefEnd = sRef;
    b->t = t;
    b->tRef = tRef;
    // Only these two bits change. Others, such as BF_HRV, outlast a new conversion.
    b->flags = (b->flags & ~BF_LatProfile) | BF_Shape;
}

// Places a bump that covers a range. The two positions are stored as given, even when the start is
// the larger one; the kinds that need a length take the absolute difference themselves.
void setRange(tRoadBump* b, double s0, double s1, double t, int r0, int r1, int tRef)
{
    b->sStart = s0;
    b->sEnd = s1;
    b->t = t;
    b->sRefStart = r0;
    b->sRefEnd = r1;
    b->tRef = tRef;
    b->flags = (b->flags & ~BF_LatProfile) | BF_Shape;
}

// The type is checked before the cast, so an id that is unknown or names another kind of object
// gives null.
tRoadRefLine* refLineOf(const tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_RefLine ? static_cast<tRoadRefLine*>(e->Record) : nullptr;
}

/* The conversion of a record into the bump by its object type. */
int convert(tRoad* road, int type, const tRoadBumpParam* p, tRoadBump* b)
{
    // `type` decides which member of the parameter record is read, so it must be the type the
    // record was filled for. Adding, setting and reversing all come through here; the checks on
    // lateral steps are left to those callers.
    switch (type) {
    case OT_BumpBeam: return roadBumpSetBeam(road, &p->Beam, b);
    case OT_BumpCone: return roadBumpSetCone(road, &p->Cone, b);
    case OT_BumpFriction: return roadBumpSetFriction(road, &p->Friction, b);
    case OT_BumpMesh: return roadBumpSetMesh(road, &p->Mesh, b);
    case OT_BumpLatProfile: return roadBumpSetLatProfile(road, &p->LatProfile, b);
    case OT_BumpWave: return roadBumpSetWave(road, &p->Wave, b);
    default: return -1;
    }
}

/* What a bump owns, by kind; the record itself stays. */
void freeOwned(tRoad* road, tRoadBump* b)
{
    // Pointers are set to null once freed, so running this twice on the same bump does no harm. It
    // also copes with a half-converted bump, which the failure paths of the add rely on.
    free(b->options);
    b->options = nullptr;
    free(b->hrvName);
    b->hrvName = nullptr;
    roadMaterialDelete(road, &b->material);
    if (b->data == nullptr)
        return;
    // What the block points to has to go before the block itself, as its addresses are stored only
    // there.
    if (b->type == OT_BumpMesh) {
        auto* m = static_cast<tRoadBumpMesh*>(b->data);
        // The grid is released here only when the mesh has no data file; otherwise just the name
        // and the block go.
        if (m->dataFile == nullptr)
            roadMeshDataDelete(&m->grid);
        free(m->fname);
    } else if (b->type == OT_BumpLatProfile) {
        auto* lp = static_cast<tRoadBumpLatProfile*>(b->data);
        free(lp->values);
        free(lp->tPos);
        free(lp->pieces);
    }
    free(b->data);
    b->data = nullptr;
}

/* A file segment's mesh: the file segment updates it on its own. */
bool fileSegMesh(const tRoadBump* b)
{
    if (b->type != OT_BumpMesh || b->data == nullptr)
        return false;
    const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
    // Both conditions count: a mesh with a data file but without this mode bit is treated like any
    // other bump.
    return m->dataFile != nullptr && (m->mode & 0x2) != 0;
}

} // namespace

// A range test, so the bump types must stay next to each other in the enumeration, with
// OT_BumpBeam first and OT_BumpWave last.
int roadBumpIsType(int type) { return type >= OT_BumpBeam && type <= OT_BumpWave; }

// The checked way from a registry entry to its bump. A null entry, an entry of another type and an
// entry whose record is already cleared all give null, so callers need a single test.
tRoadBump* roadBumpOf(const tRoadObj* e)
{
    return e != nullptr && roadBumpIsType(e->Type) ? static_cast<tRoadBump*>(e->Record) : nullptr;
}

/* ---------------- Conversions ---------------- */

int roadBumpSetBeam(tRoad* road, const tRoadBeamParam* p, tRoadBump* b)
{
    auto* d = kindData<tRoadBumpBeam>(b);
    if (d == nullptr)
        return -1;
    b->kind = BK_Beam;
    setPoint(b, p->s, p->t, p->sRef, p->tRef);
    setMaterial(road, b, p->material, p->texLenU, p->texLenV);
    replaceStr(&b->options, p->options);
    // Angles are degrees in the parameters and radians in the bump; the getters turn them back.
    d->angle = p->angle * DegToRad;
    d->height = p->height;
    // The shape holds the width, then the lengths of the rise, the top and the fall, stored as
    // running ends. For a shape of 3, 0.5, 1, 0.5 and a height of 0.1: halfWidth 1.5, aEnd 0.5,
    // bEnd 1.5, length 2, kUp 0.2 and kDown -0.2.
    d->halfWidth = std::fabs(p->shape[0]) / 2;
    d->aEnd = p->shape[1];
    d->bEnd = p->shape[1] + p->shape[2];
    d->length = d->bEnd + p->shape[3];
    d->kUp = p->height / p->shape[1];
    d->kDown = -p->height / p->shape[3];
    d->friction = p->friction;
    d->angleMode = p->angleMode;
    return 0;
}

namespace {

/* Outer and inner radius of a pair: the larger magnitude meets the road. */
void conePair(double r1, double r2, double* outer, double* inner)
{
    // Signs and order of the two radii do not matter: 0.5 and -2 give an outer radius of 2 and an
    // inner one of 0.5.
    const double a = std::fabs(r1), c = std::fabs(r2);
    *outer = a >= c ? a : c;
    const double r = a >= c ? c : a;
    // The inner radius is raised to 0.001 and then kept 0.005 below the outer one, so the flank
    // never becomes vertical. Radii 1 and 0 give 1 and 0.001; radii 1 and 1 give 1 and 0.995.
    const double in = r > 0.001 ? r : 0.001;
    *inner = *outer - in > 0.005 ? in : *outer - 0.005;
}

} // namespace

int roadBumpSetCone(tRoad* road, const tRoadConeParam* p, tRoadBump* b)
{
    auto* d = kindData<tRoadBumpCone>(b);
    if (d == nullptr)
        return -1;
    b->kind = BK_Cone;
    setPoint(b, p->s, p->t, p->sRef, p->tRef);
    setMaterial(road, b, p->material, p->texLenU, p->texLenV);
    replaceStr(&b->options, p->options);
    d->angle = p->angle * DegToRad;
    d->height = p->height;
    // The first two shape values make one pair and the last two the other, each sorted on its own.
    conePair(p->shape[0], p->shape[1], &d->outerA, &d->innerA);
    conePair(p->shape[2], p->shape[3], &d->outerB, &d->innerB);
    d->friction = p->friction;
    d->angleMode = p->angleMode;
    return 0;
}

int roadBumpSetFriction(tRoad* road, const tRoadFrictionParam* p, tRoadBump* b)
{
    auto* d = kindData<tRoadBumpFriction>(b);
    if (d == nullptr)
        return -1;
    b->kind = BK_Friction;
    setRange(b, p->sStart, p->sEnd, p->t, p->sRefStart, p->sRefEnd, p->tRef);
    setMaterial(road, b, p->material, p->texLenU, p->texLenV);
    replaceStr(&b->options, p->options);
    d->angle = p->angle * DegToRad;
    d->friction = p->friction;
    // The absolute difference gives a range entered backwards the same length: 30 to 10 is 20,
    // like 10 to 30. The references play no part in it.
    d->length = std::fabs(p->sEnd - p->sStart);
    d->width = std::fabs(p->width);
    d->angleMode = p->angleMode;
    return 0;
}

int roadBumpSetWave(tRoad*, const tRoadWaveParam* p, tRoadBump* b)
{
    auto* d = kindData<tRoadBumpWave>(b);
    if (d == nullptr)
        return -1;
    b->kind = BK_Wave;
    setRange(b, p->sStart, p->sEnd, p->t, p->sRefStart, p->sRefEnd, p->tRef);
    // Unlike the other conversions in this section, this one sets no material.
    replaceStr(&b->options, p->options);
    d->angle = p->angle * DegToRad;
    d->height = p->height;
    d->length = std::fabs(p->sEnd - p->sStart);
    d->halfWidth = std::fabs(p->width) / 2;
    d->waveLength = p->waveLength;
    d->friction = p->friction;
    d->ramp[0] = std::fabs(p->ramp[0]);
    d->ramp[1] = std::fabs(p->ramp[1]);
    d->latRamp[0] = std::fabs(p->latRamp[0]);
    d->latRamp[1] = std::fabs(p->latRamp[1]);
    // Ramps that do not fit together are both replaced by half the length, whatever their ratio
    // was: ramps of 3 and 2 on a length of 4 become 2 and 2, so the wave rises to the middle and
    // falls from there.
    if (d->ramp[0] + d->ramp[1] > d->length)
        d->ramp[0] = d->ramp[1] = d->length / 2;
    // The same rule across the road, measured against the full width: with a halfWidth of 1.5,
    // ramps of 2 and 2 exceed 3 and become 1.5 each.
    if (d->latRamp[0] + d->latRamp[1] > 2 * d->halfWidth)
        d->latRamp[0] = d->latRamp[1] = d->halfWidth;
    return 0;
}

namespace {

/* What beams and cones give back alike: their place, angle, height, friction and material. */
template <class P, class D>
void getPointBump(tRoad* road, const tRoadBump* b, const D* d, P* p)
{
    // Works for both kinds because their data blocks and parameter records use the same field
    // names. A point bump has equal ends, so the start alone is read.
    p->s = b->sStart;
    p->t = b->t;
    p->sRef = b->sRefStart;
    p->tRef = b->tRef;
    p->angle = d->angle * RadToDeg;
    p->height = d->height;
    p->friction = d->friction;
    p->angleMode = d->angleMode;
    getMaterial(road, b, &p->material, &p->texLenU, &p->texLenV);
    // The caller owns this copy, like the material text, and releases both with
    // roadBumpParamClear.
    p->options = dupOrNull(b->options);
}

} // namespace

int roadBumpGetBeam(tRoad* road, const tRoadBump* b, tRoadBeamParam* p)
{
    const auto* d = static_cast<const tRoadBumpBeam*>(b->data);
    *p = {};
    // The record was cleared first, so after this failure it holds no stray pointers and may still
    // be passed to roadBumpParamClear.
    if (d == nullptr)
        return -1;
    getPointBump(road, b, d, p);
    // Turns the running ends back into single lengths: aEnd 0.5, bEnd 1.5 and length 2 give 0.5, 1
    // and 0.5. A width entered as negative comes back positive.
    p->shape[0] = 2 * d->halfWidth;
    p->shape[1] = d->aEnd;
    p->shape[2] = d->bEnd - d->aEnd;
    p->shape[3] = d->length - d->bEnd;
    return 0;
}

int roadBumpGetCone(tRoad* road, const tRoadBump* b, tRoadConeParam* p)
{
    const auto* d = static_cast<const tRoadBumpCone*>(b->data);
    *p = {};
    if (d == nullptr)
        return -1;
    getPointBump(road, b, d, p);
    // The sorted and limited radii come back, not the ones entered: a pair given as 0.5 and -2
    // reads as 2 and 0.5.
    p->shape[0] = d->outerA;
    p->shape[1] = d->innerA;
    p->shape[2] = d->outerB;
    p->shape[3] = d->innerB;
    return 0;
}

/* ---------------- Add, get, set, delete ---------------- */

int RoadAddBumpWithId(tRoad* road, int parentId, int type, const tRoadBumpParam* param,
                      int wantedId)
{
    // The add first checks the arguments and finds the line and its list, all before anything is
    // allocated, so those failures can simply return. After that the bump is built, registered and
    // put into the list, and each failure has to undo the steps already taken.
    const char* op = "Adding bump";
    if (roadObjCheck(road, op, parentId, -1) != 0 || roadCheckBusy(road) != 0)
        return -1;
    if (!roadBumpIsType(type)) {
        roadMsgAdd(road, -17, ROAD_MSG_ERR, "Adding bump - unknown bump type '%d'", type);
        return -1;
    }
    if (param == nullptr) {
        roadMsgAdd(road, -17, ROAD_MSG_ERR, "Adding bump - invalid parameters");
        return -1;
    }
    // Only the lateral reference is filled in, as this is all the segment check gets from the
    // parameters.
    tRoadPlaceParam lat = {};
    switch (type) {
    case OT_BumpFriction: lat.tRef = param->Friction.tRef; break;
    case OT_BumpLatProfile: lat.tRef = param->LatProfile.side; break;
    case OT_BumpWave: lat.tRef = param->Wave.tRef; break;
    // Beams, cones and meshes are all read through the beam record here, so tRef must keep the
    // same position in these three records.
    default: lat.tRef = param->Beam.tRef; break;
    }
    if (roadObjCheckSegLatRef(road, parentId, type, &lat) != 0) {
        roadMsgAdd(road, -17, ROAD_MSG_ERR, "Adding bump - invalid parameters");
        return -1;
    }
    tRoadObj* parent = roadObjEntry(road, parentId);
    int dependsOnId = -1;
    // The parent may be an object on a line rather than the line itself. The bump is then owned by
    // the line found here, and `dependsOnId` names the object its place depends on, or stays -1.
    tRoadObj* lineEntry = roadObjGetRefLineEntry(road, type, parent, &dependsOnId);
    if (lineEntry == nullptr) {
        roadMsgAdd(road, -19, ROAD_MSG_ERR, "Adding bump - failed to get parent");
        return -1;
    }
    if (dependsOnId != -1) {
        const tRoadObj* dep = roadObjEntry(road, dependsOnId);
        if (!roadObjCanDependOn(road, type, lineEntry->Type, dep != nullptr ? dep->Type : -1)) {
            roadMsgAdd(road, -19, ROAD_MSG_ERR, "Adding bump - invalid dependsOn object type");
            return -1;
        }
    }
    // The owner has to be a reference line: roadBumpFree looks the line up by this type, and with
    // any other owner the bump would stay in the list after it was freed.
    if (lineEntry->Type != OT_RefLine) {
        roadMsgAdd(road, -17, ROAD_MSG_ERR, "Adding bump - invalid parent type '%d'",
                   parent->Type);
        return -1;
    }
    // Fetched before the allocation, so there is nothing to clean up when it fails.
    tRoadObjList* list = roadRefLineGetObjList(road, lineEntry, OLK_Bump);
    if (list == nullptr)
        return -1;
    auto* b = static_cast<tRoadBump*>(calloc(1, sizeof(tRoadBump)));
    if (b == nullptr)
        return -1;
    b->dependsOnId = dependsOnId;
    b->parentId = lineEntry->Id;
    // No id yet. Zero cannot serve as the mark, so the zeroed record needs this set by hand until
    // roadObjAdd returns one.
    b->Place.ObjId = -1;
    b->type = type;
    if (type == OT_BumpLatProfile) {
        /* The add checks in its own order: points, increments, transition types, side. */
        const tRoadLatProfileParam& q = param->LatProfile;
        bool ok = q.n > 0 && q.dt != nullptr && q.values != nullptr;
        for (int i = 0; ok && i < q.n; ++i) {
            // The tolerance lets rounding through: a step of -1e-10 passes, one of -0.01 is
            // refused. The loop ends at the first bad step, so one message is given at most.
            if (q.dt[i] < -Eps) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Adding/setting lateral profile ignored - all 'dt' values must be "
                           "positive (dt[%d]=%g)",
                           i, q.dt[i]);
                ok = false;
            }
        }
        if (!ok || roadBumpSetLatProfile(road, &q, b) != 0) {
            // The conversion may have stored strings or arrays before it failed, so the contents
            // go first and the record after them.
            freeOwned(road, b);
            free(b);
            return -1;
        }
    } else if (convert(road, type, param, b) != 0) {
        freeOwned(road, b);
        free(b);
        return -1;
    }
    // Until this succeeds the registry does not know the bump, which is why the failure path frees
    // it directly instead of through roadBumpFree.
    const int id = roadObjAdd(road, lineEntry->Id, type, b, wantedId);
    if (id < 0) {
        freeOwned(road, b);
        free(b);
        return -1;
    }
    b->Place.ObjId = id;
    // The bump is registered by now, so roadBumpFree has to do the cleaning: it also removes the
    // registry entry, which would otherwise point at freed memory.
    if (roadObjListInsert(road, list, &b->Place) != 0) {
        roadBumpFree(road, &b);
        return -1;
    }
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddBump(tRoad* road, int parentId, int type, const tRoadBumpParam* param)
{
    // A wanted id of -1 asks for no particular id.
    return RoadAddBumpWithId(road, parentId, type, param, -1);
}

// Fills the member of `out` that matches the bump's type. Strings and arrays in it are copies
// owned by the caller, to be released with roadBumpParamClear and the same type. Returns -7 for a
// failed id check, -6 when the road is busy and -1 when there is no bump or no output record.
int RoadGetBump(tRoad* road, int id, tRoadBumpParam* out)
{
    if (roadObjCheck(road, "Getting bump", id, -1) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    const tRoadBump* b = roadBumpOf(roadObjEntry(road, id));
    if (b == nullptr || out == nullptr)
        return -1;
    switch (b->type) {
    case OT_BumpBeam: return roadBumpGetBeam(road, b, &out->Beam);
    case OT_BumpCone: return roadBumpGetCone(road, b, &out->Cone);
    case OT_BumpMesh: return roadBumpGetMesh(road, b, &out->Mesh);
    case OT_BumpLatProfile: return roadBumpGetLatProfile(road, b, &out->LatProfile);
    case OT_BumpFriction: {
        const auto* d = static_cast<const tRoadBumpFriction*>(b->data);
        tRoadFrictionParam& q = out->Friction;
        q = {};
        q.sStart = b->sStart;
        q.sEnd = b->sEnd;
        q.t = b->t;
        q.sRefStart = b->sRefStart;
        q.sRefEnd = b->sRefEnd;
        q.tRef = b->tRef;
        q.angle = d->angle * RadToDeg;
        q.friction = d->friction;
        q.width = d->width;
        q.angleMode = d->angleMode;
        getMaterial(road, b, &q.material, &q.texLenU, &q.texLenV);
        q.options = dupOrNull(b->options);
        return 0;
    }
    case OT_BumpWave: {
        const auto* d = static_cast<const tRoadBumpWave*>(b->data);
        tRoadWaveParam& q = out->Wave;
        q = {};
        q.sStart = b->sStart;
        q.sEnd = b->sEnd;
        q.t = b->t;
        q.sRefStart = b->sRefStart;
        q.sRefEnd = b->sRefEnd;
        q.tRef = b->tRef;
        q.angle = d->angle * RadToDeg;
        q.height = d->height;
        // The bump stores half of the width, so it is doubled here.
        q.width = 2 * d->halfWidth;
        q.waveLength = d->waveLength;
        q.friction = d->friction;
        // These are the ramps after fitting: if they were too long for the wave when set, the
        // halved values come back.
        q.ramp[0] = d->ramp[0];
        q.ramp[1] = d->ramp[1];
        q.latRamp[0] = d->latRamp[0];
        q.latRamp[1] = d->latRamp[1];
        q.options = dupOrNull(b->options);
        return 0;
    }
    default: return -1;
    }
}

// Overwrites the values of an existing bump. Its type cannot change: the record is read as the
// type the bump already has, so the caller must have filled that member.
int RoadSetBump(tRoad* road, int id, const tRoadBumpParam* param)
{
    if (roadObjCheck(road, "Setting bump", id, -1) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    tRoadBump* b = roadBumpOf(roadObjEntry(road, id));
    if (b == nullptr || param == nullptr)
        return -1;
    // Marked before the parameters are checked, so the bump is due for an update even if a lateral
    // profile is refused below.
    roadUpdMarkObj(road, id);
    if (b->type == OT_BumpLatProfile) {
        const tRoadLatProfileParam& q = param->LatProfile;
        // These checks run before the conversion touches anything, so a refused profile leaves the
        // old values in place.
        if (q.n <= 0 || q.dt == nullptr || q.values == nullptr)
            return -17;
        for (int i = 0; i < q.n; ++i) {
            if (q.dt[i] < -Eps) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Adding/setting lateral profile ignored - all 'dt' values must be "
                           "positive (dt[%d]=%g)",
                           i, q.dt[i]);
                return -17;
            }
        }
    }
    return convert(road, b->type, param, b);
}

void RoadDeleteBump(tRoad* road, int id)
{
    if (roadObjCheck(road, "Deleting bump", id, -1) != 0)
        return;
    tRoadBump* b = roadBumpOf(roadObjEntry(road, id));
    if (b != nullptr) {
        /* A mesh that fed the link's profiles takes its heights with it. */
        roadBumpMeshTouchProfiles(road, b);
        roadBumpFree(road, &b);
    }
}

// Takes a bump out of its line's list and the registry, frees it and clears the caller's pointer.
// The memory is released even when the result is -1, which only says that the registry did not
// hold this bump.
int roadBumpFree(tRoad* road, tRoadBump** bump)
{
    if (bump == nullptr || *bump == nullptr)
        return -1;
    tRoadBump* b = *bump;
    tRoadObj* e = road != nullptr ? roadObjEntry(road, b->Place.ObjId) : nullptr;
    // The entry must point back at this very bump. If the id is still -1 or its entry holds
    // another record, the registry is left alone.
    const bool registered = e != nullptr && e->Record == b;
    freeOwned(road, b);
    // The line is looked up by id rather than through a stored pointer, so a line that is already
    // gone just skips this step.
    if (tRoadRefLine* rl = road != nullptr ? refLineOf(road, b->parentId) : nullptr;
        rl != nullptr && rl->ObjLists != nullptr)
        roadObjListRemove(&rl->ObjLists->Lists[OLK_Bump], &b->Place);
    if (registered) {
        // Cleared before the entry is deleted, so that roadBumpOpFree, if it is called for this
        // entry, finds no bump and does not free it a second time.
        e->Record = nullptr;
        roadObjDel(road, b->Place.ObjId);
    }
    free(b);
    *bump = nullptr;
    return registered ? 0 : -1;
}

void roadRefLineFreeBumps(tRoad* road, tRoadObjList* list)
{
    if (list == nullptr)
        return;
    // Works from the end, and takes each item off the list before freeing it. The count therefore
    // drops on each pass, whatever roadBumpFree returns, and the loop ends.
    while (list->Count > 0 && list->Items != nullptr) {
        const int last = list->Count - 1;
        tRoadBump* b = roadBumpOfPlace(list->Items[last]);
        roadObjListRemoveIdx(list, last);
        roadBumpFree(road, &b);
    }
    roadObjListFree(road, list);
}

/* ---------------- High-resolution visualisation ---------------- */

tRoadBump* roadBumpMeshOf(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return nullptr;
    // A file segment stands for the mesh bump it carries, so callers may pass the id of either.
    // Any other kind of segment, or a file without a mesh, gives null.
    if (e->Type == OT_Segment) {
        const auto* seg = static_cast<const tRoadSegment*>(e->Record);
        if (seg == nullptr || seg->Kind != ST_File || seg->File == nullptr ||
            seg->File->MeshBumpId == -1)
            return nullptr;
        e = roadObjEntry(road, seg->File->MeshBumpId);
    }
    tRoadBump* b = roadBumpOf(e);
    return b != nullptr && b->type == OT_BumpMesh ? b : nullptr;
}

int RoadSetBumpHRV(tRoad* road, int id, int on)
{
    if (roadObjCheck(road, "Setting bump high resolution visualization", id, -1) != 0)
        return -7;
    tRoadBump* b = roadBumpMeshOf(road, id);
    if (b == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Setting bump high resolution visualization - only available for mesh bumps");
        return -1;
    }
    if (on != 0)
        b->flags |= BF_HRV;
    else
        b->flags &= ~BF_HRV;
    // Only the display is told of the switch; the bump itself is not marked for an update.
    road->StateFlags |= 0x20u;   /* the visualisation changed */
    return 0;
}

int RoadGetBumpHRV(tRoad* road, int id)
{
    if (roadObjCheck(road, "Getting bump high resolution visualization", id, -1) != 0)
        return -7;
    const tRoadBump* b = roadBumpMeshOf(road, id);
    if (b == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting bump high resolution visualization - only available for mesh bumps");
        return -1;
    }
    // Reduced to 0 or 1, so that a negative result can only be an error.
    return (b->flags & BF_HRV) != 0 ? 1 : 0;
}

/* ---------------- Reversal ---------------- */

namespace {

// The value 100 is no signed side and stays as it is; others change sign, so 1 becomes -1 and 0
// stays 0.
int negLat(int r) { return r == 100 ? r : -r; }
// Half a turn that keeps an angle from 0 up to 360 in that range: 90 becomes 270, and 270 becomes
// 90.
double turnAngle(double a) { return a < 180 ? a + 180 : a - 180; }

} // namespace

// Adapts the bumps to a line that now runs the other way. Each one is read into a parameter
// record, mirrored there and converted back, so the derived values in its data are worked out
// anew.
int roadRefLineReverseBumps(tRoad* road, tRoadRefLine* rl)
{
    if (road == nullptr || rl == nullptr || rl->ObjLists == nullptr ||
        rl->ObjLists->Lists[OLK_Bump].Count == 0)
        return 0;
    // The whole state word is kept and put back after the loop, so the edit flag is off only while
    // the bumps are read and converted.
    const unsigned saved = road->StateFlags;
    road->StateFlags &= ~unsigned(ROAD_SF_EDIT);
    const tRoadObjList& list = rl->ObjLists->Lists[OLK_Bump];
    for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
        tRoadBump* b = roadBumpOfPlace(list.Items[i]);
        if (fileSegMesh(b))
            continue;
        tRoadBumpParam p;
        // Zeroed so that the clearing after a failed read meets null pointers instead of leftover
        // stack contents.
        memset(&p, 0, sizeof p);
        if (RoadGetBump(road, b->Place.ObjId, &p) != 0) {
            roadBumpParamClear(b->type, &p);
            continue;
        }
        bool apply = true;
        switch (b->type) {
        case OT_BumpBeam:
        case OT_BumpCone:
            // The position keeps its number and only its reference turns. Cones are handled
            // through the beam record too, which needs these fields in the same place in both.
            p.Beam.sRef = roadReverseSRef(p.Beam.sRef);
            p.Beam.tRef = negLat(p.Beam.tRef);
            p.Beam.t = -p.Beam.t;
            p.Beam.angle = turnAngle(p.Beam.angle);
            break;
        case OT_BumpMesh:
            p.Mesh.sRef = roadReverseSRef(p.Mesh.sRef);
            p.Mesh.tRef = negLat(p.Mesh.tRef);
            p.Mesh.t = -p.Mesh.t;
            p.Mesh.angle = turnAngle(p.Mesh.angle);
            break;
        case OT_BumpFriction:
            // The two ends are not exchanged, as a friction patch has no values that belong to one
            // end; its length is an absolute difference and stays the same.
            p.Friction.sRefStart = roadReverseSRef(p.Friction.sRefStart);
            p.Friction.sRefEnd = roadReverseSRef(p.Friction.sRefEnd);
            p.Friction.tRef = negLat(p.Friction.tRef);
            p.Friction.t = -p.Friction.t;
            p.Friction.angle = turnAngle(p.Friction.angle);
            break;
        case OT_BumpWave: {
            tRoadWaveParam& q = p.Wave;
            // What was the end is now met first, so positions, references and ramps all change
            // places together. A wave from 10 to 30 with ramps 1 and 2 becomes one from 30 to 10
            // with ramps 2 and 1, each position with its reference turned.
            std::swap(q.sStart, q.sEnd);
            // Held in a temporary because the next line overwrites sRefEnd before sRefStart can
            // take its value.
            const int r0 = roadReverseSRef(q.sRefEnd);
            q.sRefEnd = roadReverseSRef(q.sRefStart);
            q.sRefStart = r0;
            std::swap(q.ramp[0], q.ramp[1]);
            // Left and right change places as well, so the lateral ramps are exchanged along with
            // the sign of `t`.
            std::swap(q.latRamp[0], q.latRamp[1]);
            q.tRef = negLat(q.tRef);
            q.t = -q.t;
            break;
        }
        case OT_BumpLatProfile: {
            tRoadLatProfileParam& q = p.LatProfile;
            std::swap(q.sStart, q.sEnd);
            const int r0 = roadReverseSRef(q.sRefEnd);
            q.sRefEnd = roadReverseSRef(q.sRefStart);
            q.sRefStart = r0;
            std::swap(q.rampLen[0], q.rampLen[1]);
            std::swap(q.rampType[0], q.rampType[1]);
            q.side = negLat(q.side);
            // The conversion is called directly here, without the step check that adding and
            // setting make first, so it is repeated. A profile with a negative step keeps its old
            // values.
            for (int k = 0; k < q.n && q.dt != nullptr; ++k)
                apply = apply && q.dt[k] >= -Eps;
            break;
        }
        default: apply = false; break;
        }
        if (apply)
            convert(road, b->type, &p, b);
        // Has to follow the conversion, which still reads these strings and arrays. It also runs
        // when nothing was applied, as the read allocated them in either case.
        roadBumpParamClear(b->type, &p);
        roadUpdMarkObj(road, b->Place.ObjId);
    }
    road->StateFlags = saved;
    return 0;
}

// Releases what a getter allocated inside a parameter record; the record itself stays with the
// caller. `type` must be the one the record was filled for, since it decides which fields are
// taken as pointers.
void roadBumpParamClear(int type, void* record)
{
    if (record == nullptr)
        return;
    auto* p = static_cast<tRoadBumpParam*>(record);
    // Takes the pointer by reference and sets it to null, so clearing a record twice is harmless.
    const auto clear = [](auto*& x) {
        free(x);
        x = nullptr;
    };
    switch (type) {
    case OT_BumpBeam:
    case OT_BumpCone: clear(p->Beam.material); clear(p->Beam.options); break;
    case OT_BumpFriction: clear(p->Friction.material); clear(p->Friction.options); break;
    // A wave record has no material to release, matching its conversion and getter.
    case OT_BumpWave: clear(p->Wave.options); break;
    case OT_BumpMesh:
        clear(p->Mesh.du);
        clear(p->Mesh.dv);
        clear(p->Mesh.z);
        clear(p->Mesh.fname);
        clear(p->Mesh.material);
        clear(p->Mesh.options);
        break;
    case OT_BumpLatProfile:
        clear(p->LatProfile.values);
        clear(p->LatProfile.dt);
        clear(p->LatProfile.material);
        clear(p->LatProfile.options);
        break;
    default: break;
    }
}

/* ---------------- Operation-table row ---------------- */

int roadBumpOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddBumpWithId(road, a->ParentId, a->Type,
                             static_cast<const tRoadBumpParam*>(a->Param), a->WantedId);
}

int roadBumpOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetBump(road, id, static_cast<tRoadBumpParam*>(param));
}

int roadBumpOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetBump(road, id, static_cast<const tRoadBumpParam*>(param));
}

int roadBumpOpDelete(tRoad* road, int id)
{
    RoadDeleteBump(road, id);
    // RoadDeleteBump reports nothing back, so the table sees success even for an id that was
    // refused.
    return 0;
}

int roadBumpOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    return roadBumpUpdate(road, roadBumpOf(entry));
}

void roadBumpOpFree(tRoad* road, tRoadObj* entry)
{
    /* The registry goes: the lists are gone already, only the record is left. */
    tRoadBump* b = roadBumpOf(entry);
    if (b == nullptr)
        return;
    freeOwned(road, b);
    free(b);
    entry->Record = nullptr;
}

void roadBumpOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    // Once a bump has finished PHASE_7, its line is due for PHASE_8. An entry without a parent has
    // nothing to pass on.
    if (x != nullptr && phase == PHASE_7 && x->Parent != nullptr)
        visit(ctx, x->Parent->Id, PHASE_8);
}

// Names what must be done before a bump's PHASE_7: whatever its place on the line needs and, for a
// bump on a lane, the widths. Widths belong to the section, so for a lane its parent is visited.
void roadBumpOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                            void* ctx)
{
    const tRoadBump* b = roadBumpOf(x);
    const tRoadObj* line = b != nullptr ? x->Parent : nullptr;
    if (phase != PHASE_7 || b == nullptr || line == nullptr || line->Type != OT_RefLine)
        return;
    const tRoadObj* dep = roadUpdVisitLinePlace(road, line, b->dependsOnId, 0, visit, ctx);
    /* A bump on a lane waits for its lane section's widths. */
    if (dep != nullptr && (dep->Type == OT_LaneSection || dep->Type == OT_Lane))
        visit(ctx, dep->Type == OT_Lane && dep->Parent != nullptr ? dep->Parent->Id : dep->Id,
              PHASE_2);
}

// Hands out addresses inside the bump, so the caller can move it in place. They are valid only
// while the bump exists, and a change made through them does not mark the bump for an update by
// itself.
int roadBumpOpSPlace(tRoad*, tRoadObj* x, tRoadObjSPlace* out)
{
    tRoadBump* b = roadBumpOf(x);
    if (b == nullptr)
        return -1;
    out->s[0] = &b->sStart;
    out->s[1] = &b->sEnd;
    out->sRef[0] = &b->sRefStart;
    out->sRef[1] = &b->sRefEnd;
    out->DependsOn = &b->dependsOnId;
    return 0;
}

void roadLinkFreeBumpIntervals(tRoadLink* link)
{
    auto* iv = static_cast<tRoadBumpInterval*>(link->BumpIntervals.Entries);
    // This works on a local copy of the pointer, so the link's own field would keep the old
    // address; the next line clears it together with the rest.
    roadBumpIntervalsFree(&iv, &link->BumpIntervals.n);
    link->BumpIntervals = {};
}

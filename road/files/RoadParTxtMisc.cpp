/*
 * Material, movie and texture texts: settings that are not part of an object's parameter
 * record but are read and written as text all the same, with their NamedValue names kept.
 */
#include "road/files/roadFiles.h"
#include "road/geometry/roadBump.h"
#include "road/roadLib.h"
#include "road/geometry/roadLink.h"

#include <cstdlib>
#include <cstring>

namespace {

void freeSlots(char** texts, int n)
{
    for (int i = 0; i < n; ++i) {
        free(texts[i]);
        texts[i] = nullptr;
    }
}

char* dupOrNull(const char* s)
{
    return s != nullptr ? strdup(s) : nullptr;
}

/* Copies the texts into a name record (old names freed) for the slot parsers to work on. */
void copyInto(char** names, char* const* texts, int n)
{
    for (int i = 0; i < n; ++i) {
        free(names[i]);
        names[i] = dupOrNull(texts[i]);
    }
}

tRoadMovie* movieOf(tRoad* road, int linkId, bool create, bool* isLink)
{
    *isLink = false;
    tRoadMovie** slot = &road->Movie;
    if (RoadGetObjectType(road, linkId) == OT_Link) {
        tRoadLink* link = static_cast<tRoadLink*>(roadObjGetData(road, linkId, nullptr));
        if (link != nullptr) {
            slot = &link->Movie;
            *isLink = true;
        }
    }
    if (*slot == nullptr && create)
        *slot = static_cast<tRoadMovie*>(calloc(1, sizeof(tRoadMovie)));
    return *slot;
}

/* The seven numbers of the settings, in the order of the road file. */
constexpr int MovieVals[7] = {0, 1, 2, 4, 5, 6, 7};

} // namespace

/* ---------------- Materials ---------------- */

char** roadObjMaterialNames(tRoad* road, int id, int which)
{
    if (road == nullptr)
        return nullptr;
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return nullptr;
    tRoadMaterial** slot = roadObjMaterialSlot(road, e, which);
    if (slot == nullptr)
        return nullptr;
    if (*slot == nullptr && (*slot = roadMaterialNew()) == nullptr)
        return nullptr;
    tRoadMaterial* m = *slot;
    if (m->ParTxtNames == nullptr)
        m->ParTxtNames = static_cast<char**>(calloc(ROAD_MATERIAL_PARTXT_N, sizeof(char*)));
    return m->ParTxtNames;
}

int roadGetMaterialParTxt(tRoad* road, int id, int which, tRoadMaterialParTxt* parTxt)
{
    if (parTxt == nullptr)
        return -1;
    for (char*& t : parTxt->Texts)
        t = nullptr;   /* the record is empty: nothing to free */
    tRoadMaterialParam mp = {};
    const int got = id == -1 ? -1 : RoadGetObjectMaterial(road, id, which, &mp);
    char** names = got == 0 ? roadObjMaterialNames(road, id, which) : nullptr;
    if (got != 0 || names == nullptr) {
        free(mp.Text);
        const char* defaults[ROAD_MATERIAL_PARTXT_N] = {nullptr, "0", "0", "0", "0", "0",
                                                        "0",     "1", "1", "0", "0", "0"};
        for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i)
            parTxt->Texts[i] = dupOrNull(defaults[i]);
        return -1;
    }
    const unsigned flags = road->StateFlags;
    int rc = roadObjFmtStr(flags, names[0], mp.Text, &parTxt->Texts[0]);
    const int ints[6] = {mp.MirrorU, mp.MirrorV, mp.SizeModeU, mp.SizeModeV, mp.AlignU, mp.AlignV};
    for (int i = 0; i < 6; ++i)
        rc |= roadObjFmtInt(flags, names[1 + i], &ints[i], &parTxt->Texts[1 + i]);
    const float floats[5] = {mp.SizeU, mp.SizeV, mp.OffsetU, mp.OffsetV, mp.Rotation};
    for (int i = 0; i < 5; ++i)
        rc |= roadObjNamedValueFormat(flags, names[7 + i], &floats[i], RVK_Float,
                                      &parTxt->Texts[7 + i]);
    free(mp.Text);
    return rc != 0 ? -1 : 0;
}

int roadSetMaterialParTxt(tRoad* road, int id, int which, tRoadMaterialParTxt* parTxt)
{
    if (parTxt == nullptr)
        return -1;
    char** names = roadObjMaterialNames(road, id, which);
    if (names == nullptr)
        return -1;
    copyInto(names, parTxt->Texts, ROAD_MATERIAL_PARTXT_N);
    tRoadMaterialParam mp = {};
    roadParTxtTakeStr(&names[0], &mp.Text);
    int* ints[6] = {&mp.MirrorU, &mp.MirrorV, &mp.SizeModeU, &mp.SizeModeV, &mp.AlignU, &mp.AlignV};
    for (int i = 0; i < 6; ++i)
        roadParTxtTakeInt(&names[1 + i], ints[i]);
    float* floats[5] = {&mp.SizeU, &mp.SizeV, &mp.OffsetU, &mp.OffsetV, &mp.Rotation};
    for (int i = 0; i < 5; ++i)
        roadParTxtTakeFloat(1, &names[7 + i], floats[i]);
    /* The material record may be replaced by the set: keep the names apart meanwhile. */
    char* kept[ROAD_MATERIAL_PARTXT_N];
    for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i) {
        kept[i] = names[i];
        names[i] = nullptr;
    }
    const int rc = RoadSetObjectMaterial(road, id, which, &mp);
    free(mp.Text);
    char** now = roadObjMaterialNames(road, id, which);
    for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i) {
        if (now != nullptr) {
            free(now[i]);
            now[i] = kept[i];
        } else {
            free(kept[i]);
        }
    }
    return rc;
}

void roadMaterialParTxtClear(tRoadMaterialParTxt* parTxt)
{
    if (parTxt != nullptr)
        freeSlots(parTxt->Texts, ROAD_MATERIAL_PARTXT_N);
}

/* ---------------- Movie settings ---------------- */

int roadGetMovieParTxt(tRoad* road, int linkId, tRoadMovieParTxt* parTxt)
{
    if (road == nullptr)
        return -110;
    if (parTxt == nullptr)
        return -1;
    for (char*& t : parTxt->Texts)
        t = nullptr;
    bool isLink = false;
    const tRoadMovie* mv = movieOf(road, linkId, false, &isLink);
    const unsigned flags = road->StateFlags;
    if (mv == nullptr) {
        /* A link without settings of its own shows the road's numbers, without names. */
        if (isLink && road->Movie != nullptr) {
            for (int i = 0; i < 7; ++i)
                roadObjFmtDbl(flags, nullptr, &road->Movie->Val[MovieVals[i]], &parTxt->Texts[i]);
        }
        return -1;
    }
    char* const* names = mv->ParTxt != nullptr ? mv->ParTxt->Texts : nullptr;
    const auto nm = [names](int i) { return names != nullptr ? names[i] : nullptr; };
    int rc = 0;
    for (int i = 0; i < 7; ++i)
        rc |= roadObjFmtDbl(flags, nm(i), &mv->Val[MovieVals[i]], &parTxt->Texts[i]);
    rc |= roadObjFmtStr(flags, nm(7), mv->BgGeoFName, &parTxt->Texts[7]);
    rc |= roadObjNamedValueFormat(flags, nullptr, mv->BgGeoOptions, RVK_Raw, &parTxt->Texts[8]);
    rc |= roadObjFmtStr(flags, nm(9), mv->TerrainFName, &parTxt->Texts[9]);
    return rc != 0 ? -1 : 0;
}

int roadSetMovieParTxt(tRoad* road, int linkId, tRoadMovieParTxt* parTxt)
{
    if (road == nullptr)
        return -110;
    if (parTxt == nullptr)
        return -1;
    bool isLink = false;
    tRoadMovie* mv = movieOf(road, linkId, true, &isLink);
    if (mv == nullptr)
        return -1;
    if (mv->ParTxt == nullptr &&
        (mv->ParTxt = static_cast<tRoadMovieParTxt*>(calloc(1, sizeof(tRoadMovieParTxt)))) ==
            nullptr)
        return -1;
    char** names = mv->ParTxt->Texts;
    copyInto(names, parTxt->Texts, ROAD_MOVIE_PARTXT_N);
    free(mv->BgGeoFName);
    free(mv->BgGeoOptions);
    free(mv->TerrainFName);
    mv->BgGeoFName = mv->BgGeoOptions = mv->TerrainFName = nullptr;
    for (int i = 0; i < 7; ++i)
        roadParTxtTakeDbl(&names[i], &mv->Val[MovieVals[i]]);
    mv->Val[3] = mv->Val[2] * mv->Val[2];
    roadParTxtTakeStr(&names[7], &mv->BgGeoFName);
    roadParTxtTakeRaw(&names[8], &mv->BgGeoOptions);
    roadParTxtTakeStr(&names[9], &mv->TerrainFName);
    return 0;
}

void roadMovieParTxtClear(tRoadMovieParTxt* parTxt)
{
    if (parTxt != nullptr)
        freeSlots(parTxt->Texts, ROAD_MOVIE_PARTXT_N);
}

/* ---------------- Textures ---------------- */

int roadSetTextureParTxt(tRoad* road, int index, const char* text)
{
    if (road == nullptr)
        return -110;
    if (index != 0 && index != 1)
        return -23;
    tRoadMovieTexture& tex = road->MovieTex[index];
    free(tex.FName);
    free(tex.ParTxt);
    tex.FName = tex.ParTxt = nullptr;
    if (text == nullptr)
        return 0;
    char* copy = strdup(text);
    if (copy == nullptr)
        return -4;
    char* name = roadNamedValueName(copy);
    const char* value = roadValueToken(copy, 1);
    if (value != nullptr) {
        tex.FName = value[0] != '\0' ? strdup(value) : nullptr;
        tex.ParTxt = name;
    } else {
        free(name);
    }
    free(copy);
    return 0;
}

int roadGetTextureParTxt(tRoad* road, int index, char** out)
{
    if (road == nullptr)
        return -110;
    if ((index != 0 && index != 1) || out == nullptr)
        return -23;
    *out = nullptr;
    const tRoadMovieTexture& tex = road->MovieTex[index];
    return roadObjFmtStr(road->StateFlags, tex.ParTxt, tex.FName, out);
}

/* ---------------- Visualisation value of mesh bumps ---------------- */

namespace {

/* Only mesh bumps and segments carry the value; NULL name slot for a segment without mesh. */
bool hrvObject(tRoad* road, int id, char*** nameSlot)
{
    *nameSlot = nullptr;
    const int type = RoadGetObjectType(road, id);
    if (type != OT_BumpMesh && type != OT_Segment)
        return false;
    if (tRoadBump* b = roadBumpMeshOf(road, id))
        *nameSlot = &b->hrvName;
    return true;
}

} // namespace

int roadSetHRVParTxt(tRoad* road, int id, char* text)
{
    char** nameSlot = nullptr;
    if (road == nullptr || !hrvObject(road, id, &nameSlot))
        return -1;
    if (nameSlot != nullptr) {
        free(*nameSlot);
        *nameSlot = nullptr;
    }
    if (text == nullptr)
        return -1;
    char* name = roadNamedValueName(text);
    const char* value = roadValueToken(text, 0);
    if (value == nullptr) {
        free(name);
        return -1;
    }
    int on = 0;
    roadValueParse(value, &on, RVK_Int);
    if (nameSlot != nullptr)
        *nameSlot = name;
    else
        free(name);
    return RoadSetBumpHRV(road, id, on);
}

int roadGetHRVParTxt(tRoad* road, int id, char** out)
{
    char** nameSlot = nullptr;
    if (road == nullptr || out == nullptr || !hrvObject(road, id, &nameSlot))
        return -1;
    const int v = RoadGetBumpHRV(road, id);
    if (v < 0)
        return v;
    return roadObjFmtInt(road->StateFlags, nameSlot != nullptr ? *nameSlot : nullptr, &v, out);
}

int roadSetHRVText(tRoad* road, int id, const char* text)
{
    if (text == nullptr)
        return -1;
    char* copy = strdup(text);
    if (copy == nullptr)
        return -4;
    const int rc = roadSetHRVParTxt(road, id, copy);
    free(copy);
    return rc;
}

int roadGetHRVText(tRoad* road, int id, char** out)
{
    if (out != nullptr) {
        free(*out);
        *out = nullptr;
    }
    return roadGetHRVParTxt(road, id, out);
}

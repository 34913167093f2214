/*
 * Materials: the appearance of links, lanes, junctions, bumps, markers and scene objects, either
 * a colour or a texture file with its placement. A material is set from a text: three or four
 * numbers are a colour, one of nine names is a colour, anything else names a texture file.
 */
#include "road/core/roadInt.h"
#include "road/roadLib.h"
#include "road/geometry/roadJunction.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a text into an appearance and works out where a texture falls on a surface.
// roadMaterialSet and roadMaterialSetStr store the text, let its file name be updated, then have
// applyText read the stored form: first as numbers, then against this table, then as a texture
// name. A texture is marked by -1 in the colour channels, while a colour has no texture name.
// roadMaterialSet replaces what is there, whereas roadMaterialSetStr only fills an empty slot.
// roadMaterialTexCoord uses the stored placement, and roadObjMaterialSlot finds an object's slot.
constexpr struct { const char* Name; float R, G, B; } ColourNames[] = {
    {"black", 0, 0, 0},  {"white", 1, 1, 1},   {"red", 1, 0, 0},
    {"green", 0, 1, 0},  {"blue", 0, 0, 1},    {"yellow", 1, 1, 0},
    {"cyan", 0, 1, 1},   {"magenta", 1, 0, 1}, {"grey", 0.5f, 0.5f, 0.5f},
};

// Drops the texture, so that a material is never both. Only the sizes are reset; mirroring,
// alignment, offset and rotation keep their values.
void setColour(tRoadMaterial* mat, float r, float g, float b, float a)
{
    free(mat->TexFName);
    free(mat->TexUnit);
    mat->TexFName = nullptr;
    mat->TexUnit = nullptr;
    mat->Red = r;
    mat->Green = g;
    mat->Blue = b;
    mat->Alpha = a;
    mat->SizeU = 0;
    mat->SizeV = 0;
}

/* Reads the material text as a colour or, failing that, as a texture file. The texture
 * placement comes from `tex` when given; otherwise the material keeps what it has. */
int applyText(tRoadMaterial* mat, const tRoadMaterialParam* tex)
{
    const char* text = mat->Text != nullptr ? mat->Text : "";
    float c[4] = {1, 1, 1, 1};
    // One non-blank character separates the numbers. "1,0.5,0" gives n = 3 and leaves alpha at its
    // preset 1; "1,0.5,0,0.2" gives 4.
    int n = sscanf(text, "%f%*1s%f%*1s%f%*1s%f", &c[0], &c[1], &c[2], &c[3]);
    if (n >= 3) {
        setColour(mat, c[0], c[1], c[2], c[3]);
        return 0;
    }
    // The match is exact and case-sensitive: "Red" is not found and becomes a texture name.
    for (const auto& colour : ColourNames) {
        if (strcmp(text, colour.Name) == 0) {
            setColour(mat, colour.R, colour.G, colour.B, 1);
            return 0;
        }
    }
    // Both copies are made before anything is freed, so a failure leaves the material as it was.
    char* file = strdup(text);
    char* unit = strdup("m");
    if (file == nullptr || unit == nullptr) {
        free(file);
        free(unit);
        return -1;
    }
    free(mat->TexFName);
    free(mat->TexUnit);
    mat->TexFName = file;
    mat->TexUnit = unit;
    mat->Red = mat->Green = mat->Blue = -1;
    mat->Alpha = 1;
    // roadMaterialSetStr passes null because it has already written the placement itself.
    if (tex != nullptr) {
        mat->MirrorU = tex->MirrorU;
        mat->MirrorV = tex->MirrorV;
        mat->SizeModeU = tex->SizeModeU;
        mat->SizeModeV = tex->SizeModeV;
        mat->AlignU = tex->AlignU;
        mat->AlignV = tex->AlignV;
        mat->SizeU = tex->SizeU;
        mat->SizeV = tex->SizeV;
        mat->OffsetU = tex->OffsetU;
        mat->OffsetV = tex->OffsetV;
        mat->Rotation = tex->Rotation;
    }
    return 0;
}

/* Stores a copy of a non-empty text as the material text, in the current form of data-file
 * names; false without memory. */
bool setText(tRoad* road, tRoadMaterial* mat, const char* text)
{
    // The material's own text may be passed in; copying and freeing are then skipped.
    if (mat->Text != text) {
        char* copy = strdup(text);
        if (copy == nullptr)
            return false;
        free(mat->Text);
        mat->Text = copy;
    }
    // Gets the address of the pointer and may replace the string, so read mat->Text afterwards,
    // not the argument.
    roadUpdateDataFileName(road, &mat->Text, 1);
    return true;
}

/* One direction of roadMaterialTexCoord; false for a size mode or alignment out of range. */
bool texCoord1(int mirror, int sizeMode, double size, double extent, int align, double offset,
               int side, double coord, double* scaled)
{
    // Here h is the length one texture repeat covers and k the repeats per unit. For extent 10 and
    // size 2.5, mode 0 stretches one repeat (h 10, k 0.1), mode 1 takes size as a length (h 2.5, k
    // 0.4) and mode 2 as a repeat count (h 4, k 0.25).
    double m = mirror == 1 ? -1 : 1;
    double h = 0;
    double k = 0;
    switch (sizeMode) {
    case 0:
        h = extent;
        k = std::fabs(extent) < 1e-9 ? 0 : 1 / extent;
        break;
    case 1:
        h = std::fabs(size) < 1e-9 ? 1 : size;
        k = 1 / h;
        break;
    case 2:
        if (std::fabs(extent) < 1e-9) {
            h = 0;
            k = 0;
        } else if (std::fabs(size) < 1e-9) {
            k = 1 / extent;
            h = extent;
        } else {
            k = size / extent;
            h = extent / size;
        }
        break;
    default:
        return false;
    }
    // The sign is applied here and again in the result, so the offset shifts the texture
    // coordinate by -offset * k, mirrored or not.
    double o = offset * m;
    switch (align) {
    // Centres one repeat: extent 10 and h 2.5 start at 3.75, so coordinate 5 gives (5 - 3.75) *
    // 0.4 = 0.5, the middle of the texture.
    case 0: o += (extent - h) * 0.5; break;
    // Alignments 1 and 2 start at opposite edges, and the side swaps them.
    case 1: o += side == 0 ? extent : 0; break;
    case 2: o += side != 0 ? extent : 0; break;
    default: return false;
    }
    *scaled = (coord - o) * k * m;
    return true;
}

} // namespace

tRoadMaterial* roadMaterialNew(void)
{
    return static_cast<tRoadMaterial*>(calloc(1, sizeof(tRoadMaterial)));
}

// Frees all the material owns and nulls the caller's pointer, so a second call does nothing.
void roadMaterialDelete(tRoad*, tRoadMaterial** material)
{
    if (material == nullptr || *material == nullptr)
        return;
    tRoadMaterial* mat = *material;
    free(mat->TexData);
    free(mat->Text);
    free(mat->TexFName);
    free(mat->TexUnit);
    if (mat->ParTxtNames != nullptr) {
        for (int i = 0; i < 12; ++i)
            free(mat->ParTxtNames[i]);
        free(mat->ParTxtNames);
    }
    free(mat);
    *material = nullptr;
}

int roadMaterialSet(tRoad* road, const tRoadMaterialParam* param, tRoadMaterial** material)
{
    if (material == nullptr)
        return -1;
    // Passing no text removes the material, and the result is -1 even so.
    if (param == nullptr || param->Text == nullptr) {
        roadMaterialDelete(road, material);
        return -1;
    }
    if (*material == nullptr && (*material = roadMaterialNew()) == nullptr)
        return -1;
    tRoadMaterial* mat = *material;
    bool ok = true;
    // An empty text is kept as null, but applyText still runs and takes over the placement.
    if (param->Text[0] == '\0') {
        free(mat->Text);
        mat->Text = nullptr;
    } else {
        ok = setText(road, mat, param->Text);
    }
    if (ok && applyText(mat, param) == 0)
        return 0;
    roadMaterialDelete(road, material);   /* without memory the object has no material */
    return -1;
}

// Text is a copy that the caller frees.
int roadMaterialGet(tRoad*, const tRoadMaterial* material, tRoadMaterialParam* out)
{
    if (material == nullptr || out == nullptr)
        return -1;
    out->Text = material->Text != nullptr ? strdup(material->Text) : nullptr;
    out->MirrorU = material->MirrorU;
    out->MirrorV = material->MirrorV;
    out->SizeModeU = material->SizeModeU;
    out->SizeModeV = material->SizeModeV;
    out->AlignU = material->AlignU;
    out->AlignV = material->AlignV;
    out->SizeU = material->SizeU;
    out->SizeV = material->SizeV;
    out->OffsetU = material->OffsetU;
    out->OffsetV = material->OffsetV;
    out->Rotation = material->Rotation;
    return 0;
}

void roadMaterialSetStr(tRoad* road, tRoadMaterial** material, const char* text, double sizeU,
                        double sizeV, int mode)
{
    if (material == nullptr)
        return;
    /* Files of version 7 and newer carry their materials in the current form. */
    if (road != nullptr && road->FileVersionMajor > 6 && (road->StateFlags & ROAD_SF_READING) != 0)
        return;
    // Never overwrites a material that is already there.
    if (*material != nullptr || text == nullptr)
        return;
    if ((*material = roadMaterialNew()) == nullptr)
        return;
    tRoadMaterial* mat = *material;

    auto su = static_cast<float>(sizeU);
    auto sv = static_cast<float>(sizeV);
    switch (mode) {
    case 1:
        mat->SizeModeU = mat->SizeModeV = 1;
        mat->AlignU = 1;
        mat->AlignV = 0;
        mat->SizeU = su;
        mat->SizeV = sv;
        break;
    case 2:
        mat->SizeModeU = mat->SizeModeV = 1;
        mat->AlignU = 0;
        mat->AlignV = 2;
        mat->SizeU = su;
        mat->SizeV = sv;
        break;
    case 3:
        // A direction without a size is stretched over the extent: sizes 2 and 0 give modes 1 and
        // 0.
        mat->SizeModeU = std::fabs(sizeU) >= 1e-9 ? 1 : 0;
        mat->SizeModeV = std::fabs(sizeV) >= 1e-9 ? 1 : 0;
        mat->SizeU = su;
        mat->SizeV = sv;
        break;
    default:
        mat->SizeU = 1;
        mat->SizeV = 1;
        break;
    }

    // Leaves a material with neither colour nor texture name.
    if (text[0] == '\0') {
        mat->SizeU = mat->SizeV = 0;
        mat->Red = mat->Green = mat->Blue = -1;
        mat->Alpha = 1;
        return;
    }
    // The sizes chosen above survive for a texture; a colour resets them to 0.
    if (!setText(road, mat, text) || applyText(mat, nullptr) != 0)
        roadMaterialDelete(road, material);
}

// The outputs are written only on success; -1 leaves them untouched.
int roadMaterialTexCoord(const tRoadMaterial* material, double extentU, double extentV, double u,
                         double v, float* outU, float* outV, int sideU, int sideV)
{
    if (material == nullptr)
        return -1;
    const tRoadMaterial& m = *material;
    double U = 0;
    double V = 0;
    if (!texCoord1(m.MirrorU, m.SizeModeU, m.SizeU, extentU, m.AlignU, m.OffsetU, sideU, u, &U) ||
        !texCoord1(m.MirrorV, m.SizeModeV, m.SizeV, extentV, m.AlignV, m.OffsetV, sideV, v, &V))
        return -1;
    // Rotation is skipped when both directions are stretched to the extent.
    if (std::fabs(m.Rotation) < 1e-9 || (m.SizeModeU == 0 && m.SizeModeV == 0)) {
        *outU = static_cast<float>(-U);
        *outV = static_cast<float>(-V);
    } else {
        // Degrees to radians. At 90 degrees, U = 1 and V = 0 give (0, -1) instead of the unrotated
        // (-1, 0).
        double a = -m.Rotation * 0.017453292519943295;
        *outU = static_cast<float>(-(std::cos(a) * U + std::sin(a) * V));
        *outV = static_cast<float>(std::sin(a) * U - std::cos(a) * V);
    }
    return 0;
}

// Returns the address of the pointer, not the material, so a caller can create or delete through
// it. It is valid only while the record lives.
tRoadMaterial** roadObjMaterialSlot(tRoad*, tRoadObj* entry, int which)
{
    if (entry == nullptr || entry->Record == nullptr)
        return nullptr;
    /* Network objects have one material only. */
    if (which == 0) {
        switch (entry->Type) {
        case OT_Link: return &static_cast<tRoadLink*>(entry->Record)->Material;
        case OT_Lane: return &static_cast<tRoadLane*>(entry->Record)->Material;
        case OT_Junction: return &static_cast<tRoadJunction*>(entry->Record)->Material;
        case OT_JunctionArm: return &static_cast<tRoadJunctionArm*>(entry->Record)->Material;
        case OT_Segment: {
            /* The texture material of a file segment's data. */
            auto* seg = static_cast<tRoadSegment*>(entry->Record);
            return seg->File != nullptr ? &seg->File->Material : nullptr;
        }
        default: break;
        }
        /* Bumps keep their one material in the bump record. */
        if (roadBumpIsType(entry->Type))
            return &static_cast<tRoadBump*>(entry->Record)->material;
    }
    // Reached directly when which is not 0, and by types not handled above.
    return roadSensObjMaterialSlot(entry, which);
}

/*
 * Bump sections of a road file: "<parent key>.Bump.<k>" with Type, ID, Param (the kind's values
 * in file order), Options, Material.0, and per kind the lateral profile table, the mesh file or
 * the mesh grid, and the mesh's visualisation switch.
 */
#include "road/files/roadFileObjSec.h"
#include "road/files/roadParTxtRec.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadQuery.h"
#include "road/roadLib.h"
#include "params/Info.h"
#include "params/StrVec.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The index of a word is its kind: the text lookup returns it and the writer indexes with it, so
// the order has to match the BK_ values that typeOfKind and orderOf switch on.
const char* const BumpWords[] = {"Beam", "Cone", "Friction", "Mesh", "LatProfile",
                                 "LatProfileRSL", "LatProfileRSR", "Wave"};
// One past the last index of BumpWords. It bounds both lookups and doubles as the result for a
// word that names no kind, so it has to grow with the table.
constexpr int BumpOther = 8;

// The three lateral profile kinds share one object type, so the type alone can't give back the
// word of a section; the writer takes bump->kind for that.
int typeOfKind(int kind)
{
    switch (kind) {
    case BK_Beam: return OT_BumpBeam;
    case BK_Cone: return OT_BumpCone;
    case BK_Friction: return OT_BumpFriction;
    case BK_Mesh: return OT_BumpMesh;
    case BK_LatProfile:
    case BK_LatProfileRSL:
    case BK_LatProfileRSR: return OT_BumpLatProfile;
    case BK_Wave: return OT_BumpWave;
    default: return -1;
    }
}

/* Param token orders (record slots in file order). */
constexpr int BeamOrder[] = {0, 2, 1, 3, 15, 10, 4, 5, 7, 8, 9, 6};
// Entry i is the record slot of the i-th Param token: here the second token goes to slot 2, the
// third to slot 1 and the fifth to slot 15. The writer walks the same tables, so a changed entry
// moves a value in reading and writing alike.
constexpr int ConeOrder[] = {0, 2, 1, 3, 15, 10, 4, 5, 6, 8, 7, 9};
constexpr int FrictionOrder[] = {0, 3, 1, 4, 2, 5, 13, 7, 6, 8};
constexpr int WaveOrder[] = {0, 3, 1, 4, 2, 5, 10, 6, 7, 8, 9, 14, 13, 11, 12};
// Slot 7 is left out because readBump sets it itself; slots from 13 on are filled from other keys
// of the section.
constexpr int LatOrder[] = {0, 3, 1, 4, 2, 5, 6, 8, 10, 9, 11, 12};
// The first nine tokens end with slots 24 and 25, the grid's two counts, which readMeshGrid needs.
// The last four are optional and are taken from Param only from version 6 on.
constexpr int MeshOrder[] = {0, 2, 1, 3, 23, 18, 4, 24, 25, 14, 15, 16, 17};
constexpr int MeshRequired = 9;
constexpr int MeshFileOrder[] = {10, 11, 12, 13, 6, 7, 8, 9};

/* Slots of the record fields the older material keys fill: appearance, texture length u, v. */
struct tOldMatSlots {
    int Appearance, TexU, TexV;
};
// A slot of -1 means the type has no such field: a lateral profile has one texture length, and a
// wave has no material at all, which makes readOldMaterial return at once.
tOldMatSlots oldMatSlots(int type)
{
    switch (type) {
    case OT_BumpBeam:
    case OT_BumpCone: return {13, 11, 12};
    case OT_BumpFriction: return {11, 9, 10};
    case OT_BumpMesh: return {21, 19, 20};
    case OT_BumpLatProfile: return {14, 13, -1};
    default: return {-1, -1, -1};
    }
}

// Slots holds n record slots in file order, and the first nRequired of them must be given. Only
// for meshes do the two numbers differ.
struct tOrder {
    const int* Slots;
    int n;
    int nRequired;
};
// The file's major version matters for meshes only: below 6 nine tokens are taken, later up to
// thirteen. The default branch serves the lateral profiles, so a kind without a type has to be
// sorted out before the call.
tOrder orderOf(int kind, int major)
{
    switch (kind) {
    case BK_Beam: return {BeamOrder, 12, 12};
    case BK_Cone: return {ConeOrder, 12, 12};
    case BK_Friction: return {FrictionOrder, 10, 10};
    case BK_Wave: return {WaveOrder, 15, 15};
    case BK_Mesh: return {MeshOrder, major < 6 ? MeshRequired : 13, MeshRequired};
    default: return {LatOrder, 12, 12};
    }
}

char* dup(const char* s)
{
    return s != nullptr ? strdup(s) : nullptr;
}

/* A count slot's value; -1 when it holds no whole number. */
int countOf(const char* text)
{
    // Missing text, text that is no whole number and a real -1 all give -1, so callers need just
    // one test for a count below 1.
    int v = -1;
    if (text == nullptr || roadValueParse(text, &v, RVK_Int) != 0)
        return -1;
    return v;
}

/* The lateral profile's points: rows of t increment and value. */
bool readProfile(tInfo* info, const std::string& b, tRoadParTxt* rec)
{
    // Each row holds an increment and then a value. The rows "0.5 0.01" and "0.5 0.02" give the
    // increments {0.5, 0.5} in slot 18, the values {0.01, 0.02} in slot 17 and the count "2" in
    // slot 16.
    int rows = 0;
    char** tbl = InfoGetStringTable(info, (b + ".Profile").c_str(), -2, &rows);
    if (tbl == nullptr || rows < 1) {
        StrVec_Free(tbl);
        return false;
    }
    auto** values = static_cast<char**>(calloc(static_cast<size_t>(rows), sizeof(char*)));
    auto** dts = static_cast<char**>(calloc(static_cast<size_t>(rows), sizeof(char*)));
    char* count = roadIntToStr(rows);
    if (values == nullptr || dts == nullptr || count == nullptr) {
        free(values);
        free(dts);
        free(count);
        StrVec_Free(tbl);
        return false;
    }
    // The strings move to the new arrays without being copied. Their places in the table are
    // cleared so that freeing the table can't free them a second time.
    for (int r = 0; r < rows; ++r) {
        dts[r] = tbl[2 * r];
        values[r] = tbl[2 * r + 1];
        tbl[2 * r] = tbl[2 * r + 1] = nullptr;
    }
    StrVec_Free(tbl);
    // The record is changed only from here on, after every allocation has succeeded, so a failed
    // read leaves it as it was.
    roadTextFree(rec[16].Text);
    rec[16].Text = count;
    rec[17].Arr = values;
    rec[18].Arr = dts;
    return true;
}

/* The mesh grid of a mesh without file: nU + 1 u spacings, nV + 1 v spacings and nV lines of nU
 * elevations (value i of line j: u-line i, v-line j), kept per u-line. */
bool readMeshGrid(tInfo* info, const std::string& b, tRoadParTxt* rec)
{
    // The counts come from Param, so the record must have been filled from it before this call.
    const int nU = countOf(rec[24].Text);
    const int nV = countOf(rec[25].Text);
    // The upper limit of 2^24 keeps nU + 1 and nV + 1 within int. The product of both can still
    // exceed int, which is why the index below is computed as size_t.
    if (nU < 1 || nV < 1 || nU >= (1 << 24) || nV >= (1 << 24))
        return false;
    char** du = InfoGetFixedStringTable(info, (b + ".DeltaU").c_str(), nU + 1, 1);
    char** dv = InfoGetFixedStringTable(info, (b + ".DeltaV").c_str(), nV + 1, 1);
    char** z = InfoGetFixedStringTable(info, (b + ".Elevation").c_str(), -nU, nV);
    auto** rows = static_cast<char***>(calloc(static_cast<size_t>(nU), sizeof(char**)));
    bool ok = du != nullptr && dv != nullptr && z != nullptr && rows != nullptr;
    // The outer array starts zeroed, so when an allocation fails halfway the cleanup can free all
    // nU entries, the unset ones being null.
    for (int i = 0; ok && i < nU; ++i) {
        rows[i] = static_cast<char**>(calloc(static_cast<size_t>(nV), sizeof(char*)));
        ok = rows[i] != nullptr;
    }
    if (!ok) {
        if (rows != nullptr) {
            for (int i = 0; i < nU; ++i)
                free(rows[i]);
            free(rows);
        }
        StrVec_Free(du);
        StrVec_Free(dv);
        StrVec_Free(z);
        return false;
    }
    // Turns the file's lines into one array per u-line. With nU = 3 and nV = 2, the last elevation
    // is z[1 * 3 + 2] = z[5] and becomes rows[2][1]. Moved entries are cleared because z is freed
    // afterwards.
    for (int j = 0; j < nV; ++j) {
        for (int i = 0; i < nU; ++i) {
            rows[i][j] = z[static_cast<size_t>(j) * nU + i];
            z[static_cast<size_t>(j) * nU + i] = nullptr;
        }
    }
    StrVec_Free(z);
    /* The string lists end with a NULL the record does not need: they serve as its arrays. */
    rec[26].Arr = du;
    rec[27].Arr = dv;
    rec[28].Rows = rows;
    return true;
}

/* Mesh file and its eight values; false without a usable file key. */
bool readMeshFile(tRoad* road, tInfo* info, const std::string& b, tRoadParTxt* rec)
{
    std::string v;
    if (!roadObjSecGetStr(info, b.c_str(), "File", &v))
        return false;
    tRoadObjSecTokens t(v.c_str());
    char* name = nullptr;
    if (t.next(&name) != 0 || name == nullptr)
        return false;   /* a lone "-": no file */
    // The call gets the address of name, so slot 5 must take the pointer only afterwards.
    roadUpdateCrgFileName(road, &name, 1);
    roadTextFree(rec[5].Text);
    rec[5].Text = name;
    std::string add;
    // The eight values are optional: without the key, or with fewer tokens, the mesh still counts
    // as read from a file.
    if (roadObjSecGetStr(info, b.c_str(), "FileAddParams", &add)) {
        tRoadObjSecTokens ta(add.c_str());
        roadObjSecFill(ta, rec, MeshFileOrder, 8, 0);
    }
    return true;
}

// Fills appearance and texture lengths from the older keys. It is called only when
// roadObjSecNewMaterialKeys gives 0 for the road.
void readOldMaterial(tInfo* info, const std::string& b, int type, tRoadParTxt* rec)
{
    const tOldMatSlots s = oldMatSlots(type);
    if (s.Appearance < 0)
        return;
    std::string v;
    if (roadObjSecGetStr(info, b.c_str(), "Material", &v)) {
        roadTextFree(rec[s.Appearance].Text);
        rec[s.Appearance].Text = dup(v.c_str());
    }
    if (type == OT_BumpLatProfile) {
        // A lateral profile has a single texture length under its own key, with 1.0 as the preset;
        // the other types read up to two lengths from Material.Tex and have no preset here.
        std::string tex = "1.0";
        roadObjSecGetStr(info, b.c_str(), "Material.sTex", &tex);
        tRoadObjSecTokens t(tex.c_str());
        char* tok = nullptr;
        if (t.next(&tok) == 0 && tok != nullptr) {
            roadTextFree(rec[s.TexU].Text);
            rec[s.TexU].Text = tok;
        } else {
            free(tok);
        }
        return;
    }
    if (roadObjSecGetStr(info, b.c_str(), "Material.Tex", &v)) {
        const int order[2] = {s.TexU, s.TexV};
        tRoadObjSecTokens t(v.c_str());
        roadObjSecFill(t, rec, order, 2, 0);
    }
}

/* Files before 6.0 give a lateral profile's side as any number: its sign picks the edge. */
void normaliseSide(tRoadParTxt* rec)
{
    // "-3" becomes "-1", while "4" and "0" become "1". Text that is no whole number stays as it
    // is. Slot 5 is the side only in a lateral profile; in a mesh record it holds the file name.
    int side = 0;
    if (roadValueParse(rec[5].Text, &side, RVK_Int) != 0 || side == 1 || side == -1)
        return;
    roadTextFree(rec[5].Text);
    rec[5].Text = strdup(side < 0 ? "-1" : "1");
}

/* Reads one section into a new bump; its id or -1. */
int readBump(tRoad* road, tInfo* info, const std::string& b, int kind, int wantedId, int refObj)
{
    // The kind must be one that typeOfKind knows; roadReadBumpsIn skips the others. The object is
    // added only in the last step, so a section that fails on the way leaves no bump behind.
    const int type = typeOfKind(kind);
    const int major = road->FileVersionMajor;
    std::string param;
    if (!roadObjSecGetStr(info, b.c_str(), "Param", &param))
        return -1;
    tRoadParTxtRec rec(type);
    if (!rec)
        return -1;
    tRoadParTxt* r = rec.get();
    const tOrder o = orderOf(kind, major);
    tRoadObjSecTokens tokens(param.c_str());
    if (roadObjSecFill(tokens, r, o.Slots, o.n, o.nRequired) < 0)
        return -1;

    if (type == OT_BumpLatProfile) {
        rec.set(7, "1");   /* profiles read from a file join their points linearly */
        if (!readProfile(info, b, r))
            return -1;
        if (major < 6)
            normaliseSide(r);
    } else if (type == OT_BumpMesh) {
        // A file takes precedence, and the grid keys are tried only without a usable one. A mesh
        // with neither is not created.
        if (!readMeshFile(road, info, b, r) && !readMeshGrid(info, b, r))
            return -1;
        if (major < 6) {
            // Before version 6 Param stops after nine tokens, so slot 17, the thirteenth token of
            // later files, is filled from a key of its own, starting from 1.
            int tt = 1;
            InfoGetInt(&tt, info, (b + ".TransitionType").c_str());
            rec.take(17, roadIntToStr(tt));
        }
    }
    if (roadObjSecNewMaterialKeys(road) == 0)
        readOldMaterial(info, b, type, r);

    // The options slot differs by type. It follows the material slots, for example 11 to 13 and
    // then 14 for beam and cone; in a wave, which has none, it follows the last Param slot, 14.
    const int optSlot = type == OT_BumpBeam || type == OT_BumpCone ? 14
                        : type == OT_BumpFriction                  ? 12
                        : type == OT_BumpMesh                      ? 22
                                                                   : 15;
    std::string opts;
    if (roadKeyMayHold(road, b, "Options") &&
        roadObjSecGetStr(info, b.c_str(), "Options", &opts))
        rec.set(optSlot, opts.c_str());
    // Checks the texts of the whole record, so it has to come after the last slot is filled and
    // before the object is added.
    if (!roadReadFinite(road, b.c_str(), type, r))
        return -1;
    return roadAddObjectParTxtGiven(road, refObj, 0, type, r, -1, -1, wantedId);
}

/* ---------------- Writing ---------------- */

/* Blank-separated texts, an empty one as "". */
std::string joinTexts(const std::vector<const char*>& texts)
{
    // The texts "1", null and "2" become 1 "" 2. Without the quotes the empty one would vanish and
    // the later values would move up one place when read back.
    std::string s;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            s += ' ';
        s += texts[i] != nullptr && *texts[i] != '\0' ? texts[i] : "\"\"";
    }
    return s;
}

// InfoSetText gets a list ended by a null pointer. The pointers refer to the strings in lines,
// which must stay unchanged until the call is done.
void setLines(tInfo* info, const std::string& key, const std::vector<std::string>& lines)
{
    std::vector<const char*> l;
    l.reserve(lines.size() + 1);
    for (const std::string& s : lines)
        l.push_back(s.c_str());
    l.push_back(nullptr);
    InfoSetText(info, key.c_str(), l.data());
}

constexpr int MeshFileSlot[] = {5};

// Keeps the reader's precedence: a mesh with a file name writes only the file keys, even if it
// also has grid data.
void writeMeshData(tInfo* info, const std::string& b, const tRoadParTxt* r)
{
    if (r[5].Text != nullptr && r[5].Text[0] != '\0') {
        roadObjSecWriteTokens(info, b.c_str(), "File", r, MeshFileSlot, 1);
        roadObjSecWriteTokens(info, b.c_str(), "FileAddParams", r, MeshFileOrder, 8);
        return;
    }
    const int nU = countOf(r[24].Text);
    const int nV = countOf(r[25].Text);
    if (nU < 1 || nV < 1 || r[26].Arr == nullptr || r[27].Arr == nullptr || r[28].Rows == nullptr)
        return;
    // There is one spacing more than the count, nU + 1 here and nV + 1 below, as readMeshGrid asks
    // for.
    setLines(info, b + ".DeltaU",
             {joinTexts(std::vector<const char*>(r[26].Arr, r[26].Arr + nU + 1))});
    setLines(info, b + ".DeltaV",
             {joinTexts(std::vector<const char*>(r[27].Arr, r[27].Arr + nV + 1))});
    /* Line j holds v-line j of every u-line. */
    std::vector<std::string> z;
    std::vector<const char*> col(static_cast<size_t>(nU));
    for (int j = 0; j < nV; ++j) {
        for (int i = 0; i < nU; ++i)
            col[static_cast<size_t>(i)] = r[28].Rows[i][j];
        z.push_back(joinTexts(col));
    }
    setLines(info, b + ".Elevation", z);
}

// Expects the count and both arrays to have been checked by the caller. Each line gives the
// increment first and then the value, the order in which readProfile splits it.
void writeProfile(tInfo* info, const std::string& b, const tRoadParTxt* r)
{
    const int n = countOf(r[16].Text);
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(joinTexts({r[18].Arr[i], r[17].Arr[i]}));
    setLines(info, b + ".Profile", rows);
}

/* Does the mesh hold data to write: a loaded file or a grid. */
bool meshHasData(const tRoadBump* b)
{
    // The cast holds only for a bump of type OT_BumpMesh, so the type has to be tested before this
    // is called.
    const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
    return m != nullptr && (m->dataFile != nullptr || m->grid != nullptr);
}

} // namespace

// Two further words are accepted for the RSL and RSR profiles. They are not kept: a section read
// as LatProfileML is written as LatProfileRSL. A null word counts as unknown.
int roadBumpKindFromStr(const char* word)
{
    if (word == nullptr)
        return BumpOther;
    for (int i = 0; i < BumpOther; ++i) {
        if (strcmp(BumpWords[i], word) == 0)
            return i;
    }
    if (strcmp(word, "LatProfileML") == 0)
        return BK_LatProfileRSL;
    if (strcmp(word, "LatProfileMR") == 0)
        return BK_LatProfileRSR;
    return BumpOther;
}

const char* roadBumpKindToStr(int kind)
{
    return kind >= 0 && kind < BumpOther ? BumpWords[kind] : "Unknown";
}

// For callers without a tRoadKeyNames for the parent key; those that have one can pass it to
// roadReadBumpsIn directly.
int roadReadBumps(tRoad* road, tInfo* info, const char* key, int parentId)
{
    return key != nullptr ? roadReadBumpsIn(road, info, key, parentId, tRoadKeyNames(road, key))
                          : 0;
}

int roadReadBumpsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                    const tRoadKeyNames& held)
{
    if (road == nullptr || info == nullptr || key == nullptr || !held.mayHoldList("Bump"))
        return 0;
    const std::string base = std::string(key) + ".Bump.";
    std::string b;
    // The first number without a Type ends the list, while an unknown Type only skips its section.
    // If Bump.1 has an unknown word, Bump.2 is still read; if Bump.1 has no Type, it is not.
    for (int k = 0; held.mayHoldElement(k); ++k) {
        roadNumberedKey(b, base, k);
        std::string word;
        if (!roadObjSecGetStr(info, b.c_str(), "Type", &word))
            break;
        // Without other information from the ID key, the bump gets no wanted id and refers to its
        // parent.
        int wantedId = -1;
        int refObj = parentId;
        roadObjSecReadId(road, info, b.c_str(), parentId, &wantedId, &refObj);
        const int kind = roadBumpKindFromStr(word.c_str());
        if (kind == BumpOther)
            continue;   /* no bump: its other keys belong to nothing */
        const int id = readBump(road, info, b, kind, wantedId, refObj);
        const int nMat = kind == BK_Wave ? 0 : 1;
        // Runs also when readBump failed, then with id -1. Such a failure isn't reported through
        // the return value, which is 0 in every case.
        roadObjSecReadCommon(road, info, b.c_str(), id, nMat);
        std::string hrv;
        if (id >= 0 && roadObjSecGetStr(info, b.c_str(), "HRV", &hrv))
            roadSetHRVText(road, id, hrv.c_str());
    }
    return 0;
}

/* The bump sections of one reference line below rlKey. */
void roadWriteRefLineBumps(tRoad* road, tInfo* info, const char* rlKey, int refLineId,
                           tRoadObjList* list, tRoadWriteState* ws)
{
    if (list == nullptr)
        return;
    // Counts the sections written and not the list entries, since a gap would end the reader's
    // loop. If the second of three bumps belongs to a file segment, the others become Bump.0 and
    // Bump.1.
    int number = 0;
    for (int i = 0; i < list->Count; ++i) {
        const int id = list->Items[i] != nullptr ? list->Items[i]->ObjId : -1;
        tRoadBump* bump = roadBumpOf(roadObjEntry(road, id));
        if (bump == nullptr)
            continue;
        if (bump->type == OT_BumpMesh) {
            const auto* m = static_cast<const tRoadBumpMesh*>(bump->data);
            if (m != nullptr && (m->mode & 2) != 0)
                continue;   /* a file segment's mesh: the segment writes it */
        }
        const std::string b = std::string(rlKey) + ".Bump." + std::to_string(number++);
        // Both the bump's id and that of its reference object are noted in ws, the state from
        // which RoadWriteInfo takes MaxUsedObjId at the end.
        roadWriteNoteId(ws, id);
        const int ref = roadObjSecRefObj(road, id, refLineId);
        roadWriteNoteId(ws, ref);
        roadInfoSetFmt(info, b.c_str(), "ID", "%i %i", id, ref);
        // Type is written before the checks that may skip the rest. The number is used up by then,
        // and a section without Type would keep the reader from the bumps behind it.
        InfoSetString(info, (b + ".Type").c_str(), roadBumpKindToStr(bump->kind));
        if (bump->type == OT_BumpMesh && ((bump->flags & BF_HRV) != 0 || bump->hrvName != nullptr)) {
            char* hrv = nullptr;
            if (roadGetHRVText(road, id, &hrv) == 0 && hrv != nullptr)
                InfoSetString(info, (b + ".HRV").c_str(), hrv);
            free(hrv);
        }
        if (bump->type == OT_BumpMesh && !meshHasData(bump))
            continue;
        tRoadParTxtRec rec(bump->type);
        if (!rec || roadGetObjectParTxt(road, id, bump->type, rec.get()) != 0)
            continue;
        const tRoadParTxt* r = rec.get();
        // writeProfile uses the count and both arrays unchecked, so a profile lacking one of them
        // gets neither Param nor Profile.
        if (bump->type == OT_BumpLatProfile &&
            (countOf(r[16].Text) < 1 || r[17].Arr == nullptr || r[18].Arr == nullptr))
            continue;
        // Writing uses the token order of the current file version, whatever version the road was
        // read from.
        const tOrder o = orderOf(bump->kind, ROAD_FILE_MAJOR);
        roadObjSecWriteTokens(info, b.c_str(), "Param", r, o.Slots, o.n);
        roadObjSecWriteCommon(road, info, b.c_str(), id, bump->type == OT_BumpWave ? 0 : 1, ws);
        if (bump->type == OT_BumpMesh)
            writeMeshData(info, b, r);
        else if (bump->type == OT_BumpLatProfile)
            writeProfile(info, b, r);
    }
}

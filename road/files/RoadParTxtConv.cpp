/*
 * Conversion between registered objects and their text records: an object's parameters are
 * formatted with the NamedValue names its registry entry keeps, and a text record is parsed into
 * the type's parameter record while its names are taken out into a name record.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/files/roadParTxtLayout.h"
#include "road/eval/roadEvalInt.h"
#include "road/eval/roadMarker.h"
#include "road/core/roadUpd.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace roadpartxt;

namespace {

/* A segment's slots 9 to 28: the parameters of its file, which count only with a file given. */
constexpr uint32_t SegFileSlots = ((1u << 20) - 1) << 9;

bool writeMode(const tRoad* road)
{
    return (road->StateFlags & ROAD_SF_WRITING) != 0;
}

/* Name k of a name record; NULL without one. */
const char* nameAt(const tRoadParTxt* names, int k)
{
    return names != nullptr ? names[k].Text : nullptr;
}

// The caller picks T to match the slot's kind (double for SK_Dbl, int32_t for SK_Int and the enum
// kinds, char* for SK_Str and SK_Raw). Nothing checks the match here, so a wrong kind in a layout
// table reads or writes bytes of the neighbouring fields.
template <class T>
T* field(void* param, const tSlot& s)
{
    return reinterpret_cast<T*>(static_cast<char*>(param) + s.Off);
}

const char* enumWord(tSlotKind kind, int v)
{
    // The default case serves SK_N3. formatScalar calls this for the four enum kinds alone, so a
    // further enum kind needs a case here as well as there.
    switch (kind) {
    case SK_RST: return roadSpeedTypeToStr(v);
    case SK_N1: return roadNoneStdToStr(v);
    case SK_N2: return roadStdTypeToStr(v);
    default: return roadStandardToStr(v);
    }
}

/* Traffic-sign texts that the writer shows as "-" when missing. */
bool signDashSlot(int type, int k)
{
    return type == OT_TrfSign && (k == 6 || k == 8 || k == 12 || k == 14);
}

// Converts one slot and returns 0 when it worked. Kinds without a field of their own (counts,
// arrays, kept slots, user values) fall to the default, which leaves the slot NULL and reports
// success; roadObjToParTxt fills those slots afterwards by other means.
int formatScalar(tRoad* road, int type, int k, const tSlot& s, void* param,
                 const tRoadParTxt* names, char** slot)
{
    const unsigned flags = road->StateFlags;
    const char* name = nameAt(names, k);
    switch (s.Kind) {
    case SK_Dbl: return roadObjFmtDbl(flags, name, field<double>(param, s), slot);
    case SK_Flt: {
        const float f = *field<float>(param, s);
        return roadObjNamedValueFormat(flags, name, &f, RVK_Float, slot);
    }
    case SK_Int: return roadObjFmtInt(flags, name, field<int32_t>(param, s), slot);
    case SK_Str: {
        const char* v = *field<char*>(param, s);
        // The dash appears in write mode only; at other times a missing text goes on as NULL, so a
        // reader of the record can still tell it from a text.
        if (v == nullptr && writeMode(road) && signDashSlot(type, k))
            v = "-";
        return roadObjFmtStr(flags, name, v, slot);
    }
    // A raw text is passed without a name, and as the string itself, where the numeric kinds pass
    // the address of their field.
    case SK_Raw: return roadObjNamedValueFormat(flags, nullptr, *field<char*>(param, s), RVK_Raw,
                                                slot);
    case SK_RST:
    case SK_N1:
    case SK_N2:
    case SK_N3:
        // In write mode the enum goes out as its word and in other modes as its number. takeScalar
        // reads these kinds with the integer reader.
        if (writeMode(road))
            return roadObjFmtStr(flags, name, enumWord(s.Kind, *field<int32_t>(param, s)), slot);
        return roadObjFmtInt(flags, name, field<int32_t>(param, s), slot);
    default: return 0;
    }
}

/* Doubles of a parameter array (points, pairs) into a sub-array with the names kept. */
int formatDblArray(tRoad* road, const tSub& sub, void* param, const tRoadParTxt* names,
                   tRoadParTxt* parTxt)
{
    const int n = *reinterpret_cast<int32_t*>(static_cast<char*>(param) + sub.CntOff);
    const double* vals = *reinterpret_cast<double**>(static_cast<char*>(param) + sub.PtrOff);
    if (n <= 0 || vals == nullptr)
        return 0;
    // The count is formatted with flags 0 and no name, so it stays a plain number that
    // roadParTxtSlotCount can read back to size the array.
    int rc = roadObjFmtInt(0, nullptr, &n, &parTxt[sub.CountSlot].Text);
    const int len = n * sub.Per;
    auto** arr = static_cast<char**>(calloc(static_cast<size_t>(len), sizeof(char*)));
    if (arr == nullptr)
        return -1;
    // The array goes into the record before its elements are made, so a later failure leaves it
    // owned by the record, whose count slot was filled just before, and roadParTxtClear can find
    // its length.
    parTxt[sub.ArrSlot].Arr = arr;
    /* Names only for the elements the name record had. */
    const int nNamed = names != nullptr && names[sub.ArrSlot].Arr != nullptr
                           ? roadParTxtSlotCount(names, sub.CountSlot) * sub.Per
                           : 0;
    // With 4 points of 3 values and a name record that counts 2 points, len is 12 and nNamed is 6:
    // elements 0 to 5 may carry names, 6 to 11 get none. An element that fails sets rc, but the
    // rest are still formatted.
    for (int i = 0; i < len; ++i) {
        const char* name = i < nNamed ? names[sub.ArrSlot].Arr[i] : nullptr;
        if (roadObjFmtDbl(road->StateFlags, name, &vals[i], &arr[i]) != 0)
            rc = -1;
    }
    return rc;
}

/* The node list of a profile, lane or lateral offset; in write mode only. */
int formatNodes(tRoad* road, int id, const tSub& sub, tRoadParTxt* parTxt)
{
    if (!writeMode(road))
        return 0;
    tRoadNode1DList list = {};
    // The list comes back with an Elems array that this function owns, so each way out after this
    // call frees it, also the one for a negative result.
    const int r = RoadGetObjectNode1DList(road, id, &list);
    int rc = r < 0 ? -1 : 0;
    if (r >= 0 && list.Count > 0 && list.Elems != nullptr) {
        auto** arr = static_cast<char**>(
            calloc(static_cast<size_t>(list.Count) * ROAD_NODE_PARTXT_N, sizeof(char*)));
        if (arr == nullptr) {
            free(list.Elems);
            return -1;
        }
        parTxt[sub.ArrSlot].Arr = arr;
        // The count text is written last, once every node has its texts. A reader of the record
        // therefore sees either a full array with its count or neither of them.
        bool allMade = true;
        for (int i = 0; i < list.Count; ++i) {
            const tRoadObj* ne = roadObjEntry(road, list.Elems[i].Id);
            const tRoadParTxt* nn = ne != nullptr ? ne->ParTxt : nullptr;
            // A node object's own name record is read here as a plain array of text pointers, one
            // a slot, which is the shape roadNodeToParTxt takes. Names thus come from each node
            // and not from the name record of the profile that holds it.
            if (roadNodeToParTxt(road, reinterpret_cast<char* const*>(nn), &list.Elems[i],
                                 arr + static_cast<size_t>(i) * ROAD_NODE_PARTXT_N) != 0)
                allMade = false;
        }
        if (allMade) {
            const int n = list.Count;
            roadObjFmtInt(0, nullptr, &n, &parTxt[sub.CountSlot].Text);
        } else {
            /* Without its count the half-made array could not be freed: drop it. */
            roadStrArrayFree(arr, list.Count * ROAD_NODE_PARTXT_N);
            // roadStrArrayFree releases the strings alone, so the array of pointers needs its own
            // free.
            free(arr);
            parTxt[sub.ArrSlot].Arr = nullptr;
            rc = -1;
        }
    }
    free(list.Elems);
    return rc;
}

/* A mesh's grid: counts, axis spacings (doubles) and elevations (floats); only for a mesh
 * without data file whose counts are both positive. */
int formatMeshGrid(tRoad* road, void* param, const tRoadParTxt* names, tRoadParTxt* parTxt)
{
    const auto* p = static_cast<const tRoadMeshParam*>(param);
    int rc = 0;
    // Both counts are written even for a mesh with a data file or without a grid, so slots 24 and
    // 25 are filled while 26 to 28 stay NULL.
    rc |= roadObjFmtInt(0, nullptr, &p->nU, &parTxt[24].Text);
    rc |= roadObjFmtInt(0, nullptr, &p->nV, &parTxt[25].Text);
    if ((p->fname != nullptr && p->fname[0] != '\0') || p->nU <= 0 || p->nV <= 0 ||
        p->du == nullptr || p->dv == nullptr || p->z == nullptr)
        return rc;
    const int nU = p->nU, nV = p->nV;
    // Names are used only when the name record has the same grid size. With another size its
    // arrays have other lengths, and the indices below would run past their ends.
    const bool named = names != nullptr && roadParTxtSlotCount(names, 24) == nU &&
                       roadParTxtSlotCount(names, 25) == nV;
    const auto axis = [&](int slot, const double* v, int n) {
        auto** arr = static_cast<char**>(calloc(static_cast<size_t>(n), sizeof(char*)));
        if (arr == nullptr)
            return -1;
        parTxt[slot].Arr = arr;
        int r = 0;
        for (int i = 0; i < n; ++i) {
            const char* nm = named && names[slot].Arr != nullptr ? names[slot].Arr[i] : nullptr;
            r |= roadObjFmtDbl(road->StateFlags, nm, &v[i], &arr[i]);
        }
        return r;
    };
    // An axis has one entry more than its count: nU = 3 gives 4 texts in slot 26. subLen and
    // takeMeshGrid apply the same rule, so the three must change together.
    rc |= axis(26, p->du, nU + 1);
    rc |= axis(27, p->dv, nV + 1);
    auto*** rows = static_cast<char***>(calloc(static_cast<size_t>(nU), sizeof(char**)));
    if (rows == nullptr)
        return -1;
    // The zeroed row table is handed to the record at once. If a row can't be allocated, the rows
    // made so far are still reached through slot 28, and the missing ones are NULL, which the
    // clearing code accepts.
    parTxt[28].Rows = rows;
    for (int i = 0; i < nU; ++i) {
        rows[i] = static_cast<char**>(calloc(static_cast<size_t>(nV), sizeof(char*)));
        if (rows[i] == nullptr)
            return -1;
        for (int j = 0; j < nV; ++j) {
            // Elevations lie row by row: with nV = 4, element i = 2, j = 1 is z[9]. They are
            // doubles in the parameter record and are narrowed to float before formatting.
            const float f = static_cast<float>(p->z[static_cast<size_t>(i) * nV + j]);
            const char* nm = named && names[28].Rows != nullptr && names[28].Rows[i] != nullptr
                                 ? names[28].Rows[i][j]
                                 : nullptr;
            rc |= roadObjNamedValueFormat(road->StateFlags, nm, &f, RVK_Float, &rows[i][j]);
        }
    }
    return rc;
}

} // namespace

// Writes the node's texts to out[0] to out[8] in the slot order of Node1DSlots, which
// nodesFromParTxt reads back. The id and the reference object never take a name. A value that
// fails does not stop the others; out then holds a mix of made and missing texts and the result is
// -1.
int roadNodeToParTxt(tRoad* road, char* const* names, const tRoadNode1DElem* node, char** out)
{
    if (road == nullptr || node == nullptr || out == nullptr)
        return -1;
    const unsigned flags = road->StateFlags;
    const auto nm = [names](int k) { return names != nullptr ? names[k] : nullptr; };
    int rc = 0;
    rc |= roadObjFmtInt(flags, nullptr, &node->Id, &out[0]);
    rc |= roadObjFmtInt(flags, nullptr, &node->RefObj, &out[1]);
    rc |= roadObjFmtDbl(flags, nm(2), &node->sOffset, &out[2]);
    for (int i = 0; i < 4; ++i)
        rc |= roadObjFmtDbl(flags, nm(3 + i), &node->Val[i], &out[3 + i]);
    rc |= roadObjFmtInt(flags, nm(7), &node->sRefKind, &out[7]);
    rc |= roadObjFmtInt(flags, nm(8), &node->Interp, &out[8]);
    return rc != 0 ? -1 : 0;
}

void roadNode1DListFree(tRoadNode1DList** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    free((*list)->Elems);
    free(*list);
    *list = nullptr;
}

namespace {

/* count node sub-records (ROAD_NODE_PARTXT_N texts each) into out, their texts taken; false
 * when one does not convert. */
bool nodesFromParTxt(int count, char** nodes, tRoadNode1DElem* out)
{
    // Each take goes through `ok`, so the first text that fails ends the work at once. Results of
    // 0 and above both count as converted. Texts taken before the failure are gone from the
    // sub-records, so the input can't simply be converted a second time.
    for (int i = 0; i < count; ++i) {
        char** s = nodes + static_cast<size_t>(i) * ROAD_NODE_PARTXT_N;
        tRoadNode1DElem& n = out[i];
        bool ok = roadParTxtTakeInt(&s[0], &n.Id) >= 0;
        ok = ok && roadParTxtTakeInt(&s[1], &n.RefObj) >= 0;
        ok = ok && roadParTxtTakeDbl(&s[2], &n.sOffset) >= 0;
        for (int k = 0; ok && k < 4; ++k)
            ok = roadParTxtTakeDbl(&s[3 + k], &n.Val[k]) >= 0;
        ok = ok && roadParTxtTakeInt(&s[7], &n.sRefKind) >= 0;
        ok = ok && roadParTxtTakeInt(&s[8], &n.Interp) >= 0;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

int roadNodeListFromParTxt(int count, char** nodes, tRoadNode1DList** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (count <= 0 || nodes == nullptr)
        return -1;
    auto* list = static_cast<tRoadNode1DList*>(calloc(1, sizeof(tRoadNode1DList)));
    if (list == nullptr)
        return -1;
    list->Elems = static_cast<tRoadNode1DElem*>(calloc(static_cast<size_t>(count), sizeof(tRoadNode1DElem)));
    if (list->Elems == nullptr) {
        free(list);
        return -1;
    }
    list->Count = count;
    // On failure the whole list is freed and *out stays NULL, so a caller never owns a partly
    // filled list.
    if (!nodesFromParTxt(count, nodes, list->Elems)) {
        roadNode1DListFree(&list);
        return -1;
    }
    *out = list;
    return 0;
}

// The parameter record is read from the road, then the slots are filled in steps: plain fields,
// sub-arrays, and last the slots that need special handling. Errors are collected and not returned
// at once, so after -1 the record may be partly filled and still has to be cleared by its owner.
int roadObjToParTxt(tRoad* road, int id, int type, tRoadParTxt* parTxt)
{
    const tLayout* l = layoutOf(type);
    if (road == nullptr || parTxt == nullptr)
        return -1;
    // A type without a layout has no text record: this is success with parTxt untouched, unlike a
    // NULL road or record.
    if (l == nullptr)
        return 0;
    for (int k = 0; k < l->nSlots; ++k)
        parTxt[k].Text = nullptr;   /* the record is empty: nothing to free */
    if (l->Slots == nullptr)
        return -1;

    // The names come from the registry entry and are optional; without an entry or a name record
    // the values are formatted without names.
    const tRoadObj* entry = roadObjEntry(road, id);
    const tRoadParTxt* names = entry != nullptr ? entry->ParTxt : nullptr;
    const tParamHold hold(road, type);
    void* param = hold.get();
    if (param == nullptr)
        return -1;
    /* A profile's get answers its node count. */
    const int got = RoadGetObject(road, id, type, param);
    // The range test needs the three profile types to keep neighbouring numbers. For other types a
    // positive answer of the get is an error.
    const bool profile = type >= OT_ElevProfile && type <= OT_CamberProfile;
    if (got < 0 || (got > 0 && !profile))
        return -1;

    int rc = 0;
    for (int k = 0; k < l->nSlots; ++k) {
        if (formatScalar(road, type, k, l->Slots[k], param, names, &parTxt[k].Text) != 0)
            rc = -1;
    }
    // Node lists are fetched from the road by id, the other arrays are read from the parameter
    // record. Sub-arrays with CntOff -1 have no field to read: those of a mesh are left to
    // formatMeshGrid, that of a road surface stays empty.
    for (int i = 0; i < l->nSubs; ++i) {
        const tSub& sub = l->Subs[i];
        if (sub.Kind == SUB_Nodes)
            rc |= formatNodes(road, id, sub, parTxt);
        else if (sub.CntOff >= 0)
            rc |= formatDblArray(road, sub, param, names, parTxt);
    }
    if (type == OT_BumpMesh)
        rc |= formatMeshGrid(road, param, names, parTxt);
    // Slots 0 and 1 of a node are SK_Keep and were skipped by the loop above. They take the id and
    // the object the node depends on, with -1 for a 2D node.
    if (type == OT_Node1D || type == OT_Node2D) {
        const int refObj = type == OT_Node1D ? RoadGetObjectDependsOn(road, id) : -1;
        rc |= roadObjFmtInt(0, nullptr, &id, &parTxt[0].Text);
        rc |= roadObjFmtInt(0, nullptr, &refObj, &parTxt[1].Text);
    }
    // The parameters of a user marker share one text in slot 9, built from the type name and the
    // values, with the names kept in the marker's registry record.
    if (type == OT_MarkerUser) {
        const auto* rec = entry != nullptr ? static_cast<const tRoadMarker*>(entry->Record) : nullptr;
        const auto* p = static_cast<const tRoadMarkerParamUser*>(param);
        roadTextFree(parTxt[9].Text);
        parTxt[9].Text = nullptr;
        if (roadUserMarkerFormatParams(road, rec != nullptr ? rec->nvNames : nullptr, p->typeName,
                                       p->values, &parTxt[9].Text) != 0)
            rc = -1;
    }
    return rc != 0 ? -1 : 0;
}

int roadGetObjectParTxt(tRoad* road, int id, int type, tRoadParTxt* parTxt)
{
    if (road == nullptr)
        return -1;
    // An edited road that isn't finished is brought up to date before its parameters are read. The
    // comparison holds only when ROAD_SF_EDIT is the sole bit set among those in the mask.
    if ((road->StateFlags & 0x50003u) == ROAD_SF_EDIT && !road->Finished)
        RoadBuilderUpdate(road, MAX_PHASES);
    // The type picks both the layout and the parameter record, so an id of another type is refused
    // before either is used.
    if (RoadGetObjectType(road, id) != type)
        return -1;
    return roadObjToParTxt(road, id, type, parTxt);
}

namespace {

// Moves one text into its field. The callers treat a negative result alone as failure, so the 1
// for a kind without a field passes as "nothing to do".
int takeScalar(const tSlot& s, void* param, char** slot)
{
    switch (s.Kind) {
    case SK_Dbl: return roadParTxtTakeDbl(slot, field<double>(param, s));
    case SK_Flt: return roadParTxtTakeFloat(1, slot, field<float>(param, s));
    case SK_Int:
    case SK_RST:
    case SK_N1:
    case SK_N2:
    case SK_N3: return roadParTxtTakeInt(slot, field<int32_t>(param, s));
    case SK_Str: {
        char** target = field<char*>(param, s);
        // The old string is released and the pointer set to NULL first, so a take that yields
        // nothing leaves NULL behind and no dangling pointer.
        free(*target);
        *target = nullptr;
        return roadParTxtTakeStr(slot, target);
    }
    case SK_Raw: {
        char** target = field<char*>(param, s);
        free(*target);
        *target = nullptr;
        return roadParTxtTakeRaw(slot, target);
    }
    default: return 1;
    }
}

/* Points or pairs into a new array of doubles of the parameter record. */
int takeDblArray(const tSub& sub, void* param, tRoadParTxt* parTxt)
{
    // The old pointer is overwritten and not freed, so the record must hold no array yet; toParam
    // sees to that by clearing it, or its caller by passing a zeroed record.
    auto* cnt = reinterpret_cast<int32_t*>(static_cast<char*>(param) + sub.CntOff);
    auto** ptr = reinterpret_cast<double**>(static_cast<char*>(param) + sub.PtrOff);
    const int n = roadParTxtSlotCount(parTxt, sub.CountSlot);
    *cnt = 0;
    // roadParTxtSlotCount answers MaxElems + 1 for a count that is too large, which makes it an
    // error here, while an absent or zero count is just an empty array.
    if (n > MaxElems)
        return -1;
    if (n <= 0 || parTxt[sub.ArrSlot].Arr == nullptr)
        return 0;
    const int len = n * sub.Per;
    auto* vals = static_cast<double*>(calloc(static_cast<size_t>(len), sizeof(double)));
    if (vals == nullptr)
        return -1;
    *ptr = vals;
    *cnt = n;
    // Pointer and count are already in the record, so after a failed text the values belong to
    // param and go when it is cleared.
    for (int i = 0; i < len; ++i) {
        if (roadParTxtTakeDbl(&parTxt[sub.ArrSlot].Arr[i], &vals[i]) < 0)
            return -1;
    }
    return 0;
}

/* A mesh's counts and, for a mesh without file, its spacings and elevations. */
int takeMeshGrid(void* param, tRoadParTxt* parTxt)
{
    auto* p = static_cast<tRoadMeshParam*>(param);
    const int nU = roadParTxtSlotCount(parTxt, 24), nV = roadParTxtSlotCount(parTxt, 25);
    // The product is made in long long, so it can't overflow an int before it is compared with the
    // limit.
    if (nU > MaxElems || nV > MaxElems || static_cast<long long>(nU) * nV > MaxElems)
        return -1;
    p->nU = nU;
    p->nV = nV;
    if (nU > 0)
        p->du = static_cast<double*>(calloc(static_cast<size_t>(nU) + 1, sizeof(double)));
    if (nV > 0)
        p->dv = static_cast<double*>(calloc(static_cast<size_t>(nV) + 1, sizeof(double)));
    if ((nU > 0 && p->du == nullptr) || (nV > 0 && p->dv == nullptr))
        return -1;
    // A mesh with a file, or one lacking a count or an array, ends here with success: it keeps its
    // counts and zeroed axes, and z stays NULL.
    const bool file = p->fname != nullptr && p->fname[0] != '\0';
    if (file || nU <= 0 || nV <= 0 || parTxt[26].Arr == nullptr || parTxt[27].Arr == nullptr ||
        parTxt[28].Rows == nullptr)
        return 0;
    p->z = static_cast<double*>(calloc(static_cast<size_t>(nU) * nV, sizeof(double)));
    if (p->z == nullptr)
        return -1;
    for (int i = 0; i <= nU; ++i)
        if (roadParTxtTakeDbl(&parTxt[26].Arr[i], &p->du[i]) < 0)
            return -1;
    for (int i = 0; i <= nV; ++i)
        if (roadParTxtTakeDbl(&parTxt[27].Arr[i], &p->dv[i]) < 0)
            return -1;
    // A missing row is an error here, although copySub would carry such a gap over as NULL.
    for (int i = 0; i < nU; ++i) {
        if (parTxt[28].Rows[i] == nullptr)
            return -1;
        for (int j = 0; j < nV; ++j)
            if (roadParTxtTakeDbl(&parTxt[28].Rows[i][j], &p->z[static_cast<size_t>(i) * nV + j]) < 0)
                return -1;
    }
    return 0;
}

/* clearFirst: param may hold what must be freed, and is zeroed before it is filled. */
int toParam(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
            std::vector<tRoadNode1DElem>* nodes, int type, bool clearFirst)
{
    if (nodes != nullptr)
        nodes->clear();
    // These two types carry no parameters in a text record, so there is nothing to convert and
    // param isn't touched.
    if (type == OT_Route || type == OT_DrvPath)
        return 0;
    const tLayout* l = layoutOf(type);
    if (l == nullptr || l->Slots == nullptr || parTxt == nullptr || param == nullptr)
        return -1;
    if (clearFirst) {
        // The order matters: roadParamClearType frees through the pointers in the record, and
        // zeroing it first would lose them.
        roadParamClearType(road, type, param);
        memset(param, 0, static_cast<size_t>(roadParamSize(type)));
    }
    if (type == OT_Link)
        static_cast<tRoadLinkParam*>(param)->Friction = 1.0;   /* an empty friction is 1 */

    /* A segment's file parameters count only with a file given. */
    const bool fileSeg = type == OT_Segment && parTxt[9].Text != nullptr && parTxt[9].Text[0] != 0;
    uint32_t fields = fieldSlots(*l);
    if (type == OT_Segment && !fileSeg)
        fields &= ~SegFileSlots;
    // Each round takes the lowest set bit and then clears it: fields 0b1010 gives k = 1, leaves
    // 0b1000, gives k = 3 and ends at 0. Slots are thus converted in rising order.
    for (; fields != 0; fields &= fields - 1) {
        const int k = std::countr_zero(fields);
        if (takeScalar(l->Slots[k], param, &parTxt[k].Text) < 0)
            return -1;
    }
    // Receives the nodes when the caller passed no vector, and is dropped on return.
    std::vector<tRoadNode1DElem> unwanted;
    for (int i = 0; i < l->nSubs; ++i) {
        const tSub& sub = l->Subs[i];
        if (sub.Kind == SUB_Nodes) {
            const int n = roadParTxtSlotCount(parTxt, sub.CountSlot);
            if (n > MaxElems)
                return -1;
            if (n > 0 && parTxt[sub.ArrSlot].Arr != nullptr) {
                /* The texts are taken also when nobody wants the nodes. */
                std::vector<tRoadNode1DElem>& into = nodes != nullptr ? *nodes : unwanted;
                into.assign(static_cast<size_t>(n), tRoadNode1DElem{});
                if (!nodesFromParTxt(n, parTxt[sub.ArrSlot].Arr, into.data())) {
                    into.clear();
                    return -1;
                }
            }
        } else if (sub.CntOff >= 0 && takeDblArray(sub, param, parTxt) != 0) {
            return -1;
        }
    }
    if (type == OT_BumpMesh && takeMeshGrid(param, parTxt) != 0)
        return -1;
    // This comes last because the values are defined through typeName, which the field loop has
    // taken from slot 8 by now.
    if (type == OT_MarkerUser) {
        auto* p = static_cast<tRoadMarkerParamUser*>(param);
        return roadUserMarkerDefine(road, umNames, p->typeName, parTxt[9].Text, &p->values);
    }
    return 0;
}

} // namespace

int roadParTxtToParamNodes(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
                           std::vector<tRoadNode1DElem>* nodes, int type)
{
    return toParam(road, umNames, parTxt, param, nodes, type, true);
}

// param must be all zero bytes on entry. The string fields are freed before they are filled, so
// leftover bytes would be passed to free.
int roadParTxtToZeroedParam(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
                            std::vector<tRoadNode1DElem>* nodes, int type)
{
    return toParam(road, umNames, parTxt, param, nodes, type, false);
}

int roadParTxtToParam(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
                      tRoadNode1DList** nodes, int type)
{
    if (nodes != nullptr)
        *nodes = nullptr;
    std::vector<tRoadNode1DElem> elems;
    const int rc = roadParTxtToParamNodes(road, umNames, parTxt, param, &elems, type);
    // The list is handed out even when rc is negative, for instance when the nodes converted but a
    // later step failed, so the caller has to look at *nodes also after an error.
    if (nodes != nullptr && !elems.empty()) {
        /* As the conversion made it before a failure later in the record: the caller frees. */
        auto* list = static_cast<tRoadNode1DList*>(calloc(1, sizeof(tRoadNode1DList)));
        const size_t bytes = elems.size() * sizeof(tRoadNode1DElem);
        if (list == nullptr || (list->Elems = static_cast<tRoadNode1DElem*>(malloc(bytes))) == nullptr) {
            free(list);
            return -1;
        }
        memcpy(list->Elems, elems.data(), bytes);
        list->Count = static_cast<int32_t>(elems.size());
        *nodes = list;
    }
    return rc;
}

namespace {

/* The first of n texts whose number is not finite; NULL when there is none. */
const char* firstNonFinite(char* const* texts, int n)
{
    // The answer points into the record itself and holds only as long as that text does.
    if (texts == nullptr)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        if (!roadValueTextFinite(texts[i]))
            return texts[i];
    }
    return nullptr;
}

} // namespace

const char* roadParTxtNonFinite(int type, const tRoadParTxt* parTxt)
{
    return roadParTxtNonFiniteIn(type, parTxt, ~0u);
}

// Bit k of slots stands for slot k: 1u << 5 looks at slot 5 alone. An array is looked at when the
// bit of its array slot is set, whatever the bit of its count slot. The first offending text is
// returned, plain slots before arrays.
const char* roadParTxtNonFiniteIn(int type, const tRoadParTxt* parTxt, uint32_t slots)
{
    const tLayout* l = layoutOf(type);
    if (l == nullptr || l->Slots == nullptr || parTxt == nullptr)
        return nullptr;
    const bool fileSeg = type == OT_Segment && parTxt[9].Text != nullptr && parTxt[9].Text[0] != 0;
    uint32_t numbers = numberSlots(*l) & slots;
    if (type == OT_Segment && !fileSeg)
        numbers &= ~SegFileSlots;
    for (; numbers != 0; numbers &= numbers - 1) {
        const int k = std::countr_zero(numbers);
        if (!roadValueTextFinite(parTxt[k].Text))
            return parTxt[k].Text;
    }
    for (int i = 0; i < l->nSubs; ++i) {
        const tSub& sub = l->Subs[i];
        if ((slots & (1u << sub.ArrSlot)) == 0)
            continue;
        // A count of zero or over the limit gives no usable array length, so the array is passed
        // over.
        const int n = roadParTxtSlotCount(parTxt, sub.CountSlot);
        if (n <= 0 || n > MaxElems)
            continue;
        const char* bad = nullptr;
        switch (sub.Kind) {
        case SUB_Nodes: bad = firstNonFinite(parTxt[sub.ArrSlot].Arr, n * ROAD_NODE_PARTXT_N); break;
        case SUB_Strings:
            // A sub-array without a field in the parameter record, as for a road surface, is never
            // converted, so its texts are not judged.
            if (sub.CntOff >= 0)
                bad = firstNonFinite(parTxt[sub.ArrSlot].Arr, n * sub.Per);
            break;
        case SUB_AxisU:
        case SUB_AxisV: bad = firstNonFinite(parTxt[sub.ArrSlot].Arr, n + 1); break;
        case SUB_Grid: {
            // For the grid n counts the rows (slot 24) and slot 25 gives the length of each row. A
            // NULL row counts as having nothing to report.
            const int nV = roadParTxtSlotCount(parTxt, 25);
            for (int r = 0; r < n && bad == nullptr && parTxt[sub.ArrSlot].Rows != nullptr; ++r)
                bad = firstNonFinite(parTxt[sub.ArrSlot].Rows[r], nV);
            break;
        }
        }
        if (bad != nullptr)
            return bad;
    }
    return nullptr;
}

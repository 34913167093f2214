/*
 * Road markings (604) and traffic barriers (603) in road files: one section per object below a
 * reference line's key, its record in the section value, the points of a point-list object in
 * "<S>.PointList" (two columns). Barriers of older files stand in TrfBarrier sections with their
 * material appearances in the value; the writer always writes the TrafficBarrier form.
 */
#include "road/files/roadFileTrfScene.h"

#include "road/files/roadParTxtLayout.h"
#include "road/files/roadParTxtRec.h"
#include "road/geometry/roadQuery.h"
#include "params/Info.h"
#include "params/StrVec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace roadtrfscene {

// On failure `*out` keeps its old contents, so a caller has to test the result before using it. On
// success the text is copied, which detaches it from the parameter library's own buffer before
// further library calls are made.
bool getStr(tInfo* info, const std::string& key, std::string* out)
{
    const char* v = nullptr;
    if (InfoGetString(&v, info, key.c_str()) != 0 || v == nullptr)
        return false;
    *out = v;
    return true;
}

// Same contract as the string overload, for the key buffers that the read loops use again for each
// section.
bool getStr(tInfo* info, const char* key, tRoadKeyBuf* out)
{
    const char* v = nullptr;
    if (InfoGetString(&v, info, key) != 0 || v == nullptr)
        return false;
    out->assign(v);
    return true;
}

// The minor number counts only when the major numbers are equal. Against 8.99, a 9.0 file passes
// and an 8.98 file does not.
bool fileAtLeast(const tRoad* road, int major, int minor)
{
    const int fMajor = road->FileVersionMajor, fMinor = road->FileVersionMinor;
    return fMajor > major || (fMajor == major && fMinor >= minor);
}

// `*out` is cleared first, so callers can free it whatever the result. `cur_` moves on with each
// call, which lets one value be split over several fills: the older lights in the mount code
// alternate between two records this way.
int tTokenFill::next(char** out, const tRoadParTxt* owner)
{
    *out = nullptr;
    return roadTokenNextAfterEqFor(owner, out, &cur_);
}

// `order[i]` is the record slot of token i, while bit i of `dashOk` belongs to the token position
// and not to the slot. A result of 1 is accepted just where that bit is set. On false the slots
// before the bad token are already filled, so the record is only partly read and callers drop it.
bool tTokenFill::fill(tRoadParTxt* rec, const int* order, int n, unsigned long long dashOk)
{
    for (int i = 0; i < n; ++i) {
        char* tok = nullptr;
        const int r = next(&tok, rec);
        if (r < 0 || (r == 1 && ((dashOk >> i) & 1ull) == 0)) {
            roadTextFree(tok);
            return false;
        }
        // The slot owns its text, so the old one goes before the token moves in.
        roadTextFree(rec[order[i]].Text);
        rec[order[i]].Text = tok;
    }
    return true;
}

void negateText(char** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    // The parser gets a writable copy; when parsing or formatting fails, the slot still has its
    // old text. A name attached to the value is passed back to the formatter, so only the sign of
    // the number changes.
    std::string copy = *slot;
    char* name = nullptr;
    double v = 0;
    if (roadNamedValueParse(copy.data(), &name, &v, RVK_Double, nullptr) != 0) {
        free(name);
        return;
    }
    v = -v;
    char* out = nullptr;
    if (roadNamedValueFormat(0, name, &v, RVK_Double, &out) == 0 && out != nullptr) {
        roadTextFree(*slot);
        *slot = out;
    }
    free(name);
}

// An absent or empty tag writes no key at all.
void writeTag(tRoad* road, tInfo* info, const std::string& key, int objId)
{
    const char* tag = RoadGetObjectTag(road, objId);
    if (tag != nullptr && tag[0] != '\0')
        InfoSetString(info, (key + ".Tag").c_str(), tag);
}

} // namespace roadtrfscene

using namespace roadtrfscene;

namespace {

enum class tKind { Marking, Barrier, OldBarrier };

// In these tables the index is the token position and the value is the record slot: the second
// token of a marking goes to slot 8, its start reference. The marking and barrier tables serve
// both reading and writing, so changing an entry changes the file format in both directions.
constexpr int MarkingOrder[17] = {0, 8, 1, 9, 2, 10, 3, 4, 11, 12, 15, 6, 5, 7, 13, 14, 16};
constexpr int BarrierOrder[17] = {0, 7, 1, 8, 2, 9, 3, 4, 10, 12, 5, 6, 13, 14, 11, 16, 17};
// The last two tokens go straight to the appearance slots 18 and 21. Slot 11 has no token here,
// and readKind fills it in.
constexpr int OldBarrierOrder[16] = {0, 7, 1, 8, 2, 9, 3, 4, 10, 12, 5, 6, 13, 14, 18, 21};

/* Slots of the point count and of the mode in each record. */
constexpr int MarkingCount = 19, BarrierCount = 24, ModeSlot = 12;

const char* sectionWord(tKind k)
{
    return k == tKind::Marking ? "RoadMarking" : k == tKind::Barrier ? "TrafficBarrier"
                                                                     : "TrfBarrier";
}

/* Older files give the start and end references of markings as "24" (start) and "324" (end). */
void olderRefWord(tRoadParTxtRec& rec, int slot)
{
    const char* t = rec.text(slot);
    if (t == nullptr)
        return;
    // Whole texts are compared and other words stay as they are, so this can run on files of any
    // version without a version test.
    if (strcmp(t, "24") == 0)
        rec.set(slot, "0");
    else if (strcmp(t, "324") == 0)
        rec.set(slot, "1");
}

/* Up to two tokens of "<key>" into two slots; a missing key or token gives "0". */
void texLengths(tInfo* info, const std::string& key, tRoadParTxtRec& rec, int slotU, int slotV,
                bool zeroWhenMissing)
{
    std::string v;
    const bool have = getStr(info, key, &v);
    // Without `zeroWhenMissing`, a missing key leaves both slots untouched; the zeros then apply
    // only to tokens missing from a key that exists.
    if (!have && !zeroWhenMissing)
        return;
    // The filler reads from the buffer of `v`, so `v` has to outlive it.
    tTokenFill tok(v.c_str());
    const int slots[2] = {slotU, slotV};
    for (int slot : slots) {
        char* t = nullptr;
        if (have && tok.next(&t) == 0 && t != nullptr)
            rec.take(slot, t);
        else {
            // A token that was refused may still have returned text, which is not stored and has
            // to be freed here.
            free(t);
            rec.set(slot, "0");
        }
    }
}

/* The appearance and texture lengths of barriers in files before 6.99 (TrafficBarrier form). */
void olderBarrierMaterials(tInfo* info, std::string_view S, tRoadParTxtRec& rec)
{
    // Each entry names the appearance slot; the two texture lengths follow directly after it, 18
    // giving 19 and 20, and 21 giving 22 and 23.
    const struct {
        const char* Key;
        int Slot;
    } Mats[2] = {{".G.Material", 18}, {".P.Material", 21}};
    for (const auto& m : Mats) {
        std::string v;
        const std::string mk = std::string(S) + m.Key;
        if (!getStr(info, mk, &v) || v.empty())
            continue;
        rec.set(m.Slot, v.c_str());
        texLengths(info, mk + ".Tex", rec, m.Slot + 1, m.Slot + 2, false);
    }
}

/* "<S>.PointList" into the count slot and the points slot; false without a usable table. */
bool readPoints(tRoad* road, tInfo* info, std::string_view S, tRoadParTxtRec& rec,
                int countSlot)
{
    int rows = 0;
    char** cells = roadKeyMayHold(road, S, "PointList")
                       ? InfoGetStringTable(info, tRoadSubKey(S, "PointList").c_str(), -2, &rows)
                       : nullptr;
    // A row has two cells, so the row limit is half the element limit. A refused table still sets
    // the count to "0", which keeps count and points in agreement.
    if (cells == nullptr || rows <= 0 || rows > roadpartxt::MaxElems / 2) {
        StrVec_Free(cells);
        rec.set(countSlot, "0");
        return false;
    }
    // The count is in points, not cells: three rows store "3" beside an array of six strings.
    rec.set(countSlot, std::to_string(rows).c_str());
    rec.get()[countSlot + 1].Arr = cells;   /* the record frees the strings and the array */
    return true;
}

// Sections are numbered from 0 and the first missing number ends the list. A section that exists
// but cannot be used is skipped, and reading goes on with the next number.
void readKind(tRoad* road, tInfo* info, const char* key, int parentId, tKind kind,
              const tRoadKeyNames& held)
{
    const int type = kind == tKind::Marking ? OT_RoadMarking : OT_TrfBarrier;
    if (!held.mayHoldList(sectionWord(kind)))
        return;
    const bool newMaterials = roadObjSecNewMaterialKeys(road) != 0;
    const tRoadKeyBuf head(key, ".");
    const tRoadKeyBuf word(head, sectionWord(kind));
    const tRoadKeyBuf base(word, ".");
    tRoadKeyBuf S;
    tRoadKeyBuf value;
    for (int k = 0; held.mayHoldElement(k); ++k) {
        S.setNumbered(base, k);
        if (!getStr(info, S.c_str(), &value))
            break;
        // The parent is the default reference object; the call below receives both variables by
        // address and may replace them.
        int wantedId = -1, refObj = parentId;
        roadObjSecReadId(road, info, S.c_str(), parentId, &wantedId, &refObj);

        tRoadParTxtRec rec(type, RoadPooled);
        if (!rec)
            continue;
        tTokenFill tok(value.c_str());
        bool ok = false;
        // The masks mark the token positions where "-" is allowed: the 17th token of a marking,
        // and the 15th and 16th of an older barrier, which are its two appearances.
        switch (kind) {
        case tKind::Marking: ok = tok.fill(rec.get(), MarkingOrder, 17, 1ull << 16); break;
        case tKind::Barrier: ok = tok.fill(rec.get(), BarrierOrder, 17, 0); break;
        case tKind::OldBarrier: ok = tok.fill(rec.get(), OldBarrierOrder, 16, 3ull << 14); break;
        }
        if (!ok)
            continue;
        switch (kind) {
        case tKind::Marking:
            olderRefWord(rec, 8);
            olderRefWord(rec, 9);
            break;
        case tKind::Barrier:
            if (!newMaterials)
                olderBarrierMaterials(info, S, rec);
            break;
        case tKind::OldBarrier:
            rec.set(11, "2");
            // Lengths are read only for an appearance that has a text; if its key is missing, both
            // become "0".
            if (rec.text(18) != nullptr)
                texLengths(info, std::string(S.view()) + ".Tex0", rec, 19, 20, true);
            if (rec.text(21) != nullptr)
                texLengths(info, std::string(S.view()) + ".Tex1", rec, 22, 23, true);
            break;
        }
        const int countSlot = kind == tKind::Marking ? MarkingCount : BarrierCount;
        const bool hasPoints = readPoints(road, info, S, rec, countSlot);
        // The mode is compared as text, so only exactly "0" lets an object through without points.
        const char* mode = rec.text(ModeSlot);
        /* A point-list object without points is left out without a word. */
        if (!hasPoints && (mode == nullptr || strcmp(mode, "0") != 0))
            continue;

        if (!roadReadFinite(road, S.c_str(), type, rec.get()))
            continue;
        // The add takes the texts out of the record, so `rec` must not be read after this call.
        const int id =
            roadAddObjectParTxtGiven(road, refObj, 0, type, rec.get(), -1, -1, wantedId);
        if (id < 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       kind == tKind::Marking ? "Reading %s.RoadMarking.%d - failed\n"
                                              : "Reading %s.TrfBarrier.%d - failed\n",
                       key, k);
        // An older barrier asks for no material sections, because its appearances came with the
        // value and its lengths from the Tex keys.
        const int nMaterials = kind == tKind::Marking ? 1 : kind == tKind::Barrier ? 2 : 0;
        roadObjSecReadCommon(road, info, S.c_str(), id, nMaterials);
    }
}

/* "<S>.PointList" as a text key of "x y" lines. */
void writePoints(tInfo* info, const std::string& S, const tRoadParTxt* rec, int countSlot)
{
    const int n = roadParTxtSlotCount(rec, countSlot);
    char** pts = rec[countSlot + 1].Arr;
    if (n <= 0 || pts == nullptr)
        return;
    std::vector<std::string> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        char* line = roadFmtNew("%s %s", pts[2 * i], pts[2 * i + 1]);
        // A line that could not be formatted becomes an empty row, so the number of rows still
        // equals the count.
        rows.emplace_back(line != nullptr ? line : "");
        free(line);
    }
    // The pointers refer to the strings in `rows`, so they are collected only once `rows` is
    // complete. The extra element is the closing null.
    std::vector<const char*> lines;
    lines.reserve(rows.size() + 1);
    for (const std::string& r : rows)
        lines.push_back(r.c_str());
    lines.push_back(nullptr);
    InfoSetText(info, (S + ".PointList").c_str(), lines.data());
}

// `i` walks the object list while `k` numbers the sections. `k` advances only after a record was
// obtained, so no gap appears, and a gap would end the list for readKind. If the second of three
// objects fails, the others become sections 0 and 1.
void writeKind(tRoad* road, tInfo* info, const char* key, const tRoadObj* line, tKind kind,
               tRoadWriteState* ws)
{
    const bool marking = kind == tKind::Marking;
    const int type = marking ? OT_RoadMarking : OT_TrfBarrier;
    const int listKind = marking ? OLK_RoadMarking : OLK_TrfBarrier;
    const tRoadObjList* list = roadRefLineFindObjList(line, listKind);
    if (list == nullptr)
        return;
    int k = 0;
    for (int i = 0; i < list->Count; ++i) {
        const tRoadObjPlace* obj = list->Items[i];
        if (obj == nullptr)
            continue;
        const int id = obj->ObjId;
        tRoadParTxtRec rec(type);
        if (!rec || roadGetObjectParTxt(road, id, type, rec.get()) != 0)
            continue;   /* left out; takes no number */
        const std::string S =
            std::string(key) + "." + sectionWord(kind) + "." + std::to_string(k++);
        // Without an attach id, the reference line itself is given as the reference object.
        const int ref = roadObjListAttachId(road, listKind, obj);
        roadWriteObjId(ws, info, S.c_str(), id, ref >= 0 ? ref : line->Id);
        const int* order = marking ? MarkingOrder : BarrierOrder;
        // This inner `i` is a token position and hides the list index of the loop.
        const auto t = [&](int i) { return rec.text(order[i]); };
        roadInfoSetFmt(info, S.c_str(), nullptr,
                       "%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s", t(0), t(1), t(2),
                       t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10), t(11), t(12), t(13),
                       t(14), t(15), t(16));
        roadObjSecWriteCommon(road, info, S.c_str(), id, marking ? 1 : 2, ws);
        writePoints(info, S, rec.get(), marking ? MarkingCount : BarrierCount);
    }
}

} // namespace

// The key names are collected here for a single use, after the null test because they are built
// from `key`.
void roadReadLineSceneObjects(tRoad* road, tInfo* info, const char* key, int parentId)
{
    if (key != nullptr)
        roadReadLineSceneObjectsIn(road, info, key, parentId, tRoadKeyNames(road, key));
}

// Takes the key names from the caller, so that roadReadTrfSceneObjectsIn can use one collection
// for these objects and for the mounts. Both barrier forms are tried whatever the file version,
// each with its own numbering from 0.
void roadReadLineSceneObjectsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                                const tRoadKeyNames& held)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return;
    readKind(road, info, key, parentId, tKind::Marking, held);
    readKind(road, info, key, parentId, tKind::Barrier, held);
    readKind(road, info, key, parentId, tKind::OldBarrier, held);
}

// A null road or an unknown reference line writes nothing.
void roadWriteLineSceneObjects(tRoad* road, tInfo* info, const char* key, int refLineId,
                               tRoadWriteState* ws)
{
    const tRoadObj* line = road != nullptr ? roadObjEntry(road, refLineId) : nullptr;
    if (line == nullptr || info == nullptr || key == nullptr)
        return;
    writeKind(road, info, key, line, tKind::Marking, ws);
    writeKind(road, info, key, line, tKind::Barrier, ws);
}

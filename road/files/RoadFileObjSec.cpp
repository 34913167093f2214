/*
 * What every object section of a road file shares: the ID key with the wanted id and the
 * reference object, materials, the tag and the options text; and where each kind keeps its
 * options once the object exists.
 */
#include "road/files/roadFileObjSec.h"
#include "road/roadLib.h"
#include "road/core/roadSensObj.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadQuery.h"
#include "params/Info.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

tRoadSubKey subKey(const char* key, const char* sub)
{
    const char* name = sub != nullptr ? sub : "";
    return key != nullptr && *key != '\0' ? tRoadSubKey(key, name) : tRoadSubKey(name, "");
}

/* The field that holds an object's options text, NULL for kinds without one. Tree strips and
 * road surfaces keep their file's options text as model and texture name. */
char** optionsField(tRoad* road, int objId)
{
    tRoadObj* e = road != nullptr ? roadObjEntry(road, objId) : nullptr;
    if (e == nullptr || e->Record == nullptr)
        return nullptr;
    void* rec = e->Record;
    if (roadBumpIsType(e->Type))
        return &static_cast<tRoadBump*>(rec)->options;
    if (roadMarkerIsType(e->Type))
        return &static_cast<tRoadMarker*>(rec)->options;
    switch (e->Type) {
    case OT_TrfSign: return &static_cast<tRoadTrfSign*>(rec)->Options;
    case OT_RoadPainting: return &static_cast<tRoadSimpleObj*>(rec)->Paint.options;
    case OT_GuidePost: return &static_cast<tRoadSimpleObj*>(rec)->Post.options;
    case OT_SignPlate: return &static_cast<tRoadSimpleObj*>(rec)->Plate.options;
    case OT_TreeStrip: return &static_cast<tRoadSimpleObj*>(rec)->Tree.model;
    case OT_Geometry: return &static_cast<tRoadGeoObj*>(rec)->P.options;
    case OT_RoadSurface: return &static_cast<tRoadSurface*>(rec)->P.texture;
    default: return nullptr;
    }
}

} // namespace

namespace {

const char* secText(tInfo* info, const char* key, const char* sub)
{
    const char* v = nullptr;
    /* Most lookups are of a whole key, and most of those find nothing: no key to build. */
    const bool whole = sub == nullptr || *sub == '\0';
    if (info == nullptr ||
        InfoGetString(&v, info, whole ? (key != nullptr ? key : "") : subKey(key, sub).c_str()) != 0)
        return nullptr;
    return v;
}

} // namespace

/* The parameter library's text may change under later calls: the readers keep a copy. */
bool roadObjSecGetStr(tInfo* info, const char* key, const char* sub, std::string* out)
{
    const char* v = secText(info, key, sub);
    if (v != nullptr && out != nullptr)
        *out = v;
    return v != nullptr;
}

bool roadObjSecGetStr(tInfo* info, const char* key, const char* sub, tRoadKeyBuf* out)
{
    const char* v = secText(info, key, sub);
    if (v != nullptr && out != nullptr)
        out->assign(v);
    return v != nullptr;
}

int roadObjSecNewMaterialKeys(const tRoad* road)
{
    const int major = road->FileVersionMajor;
    return major > 6 || (major == 6 && road->FileVersionMinor == ROAD_FILE_DEV_MINOR) ? 1 : 0;
}

int roadObjSecReadId(tRoad* road, tInfo* info, const char* secKey, int parentId, int* wantedId,
                     int* refObjId)
{
    (void)road;
    int id = -1;
    int ref = -1;
    int n = 0;
    std::string v;
    if (roadObjSecGetStr(info, secKey, "ID", &v)) {
        int ids[2] = {-1, -1};
        n = roadScanInts(v.c_str(), ids, 2);
        id = ids[0];
        ref = ids[1];
        if (n < 0)
            n = 0;
        if (n < 1)
            id = -1;
        if (n < 2)
            ref = -1;
    }
    if (wantedId != nullptr)
        *wantedId = id;
    if (refObjId != nullptr)
        *refObjId = ref == -1 ? parentId : ref;
    return n;
}

const char* roadObjSecGetOptions(tRoad* road, int objId)
{
    char** f = optionsField(road, objId);
    return f != nullptr ? *f : nullptr;
}

int roadObjSecSetOptions(tRoad* road, int objId, const char* text)
{
    char** f = optionsField(road, objId);
    if (f == nullptr)
        return 0;
    if (text != nullptr && *f != nullptr && strcmp(*f, text) == 0)
        return 0;   /* already kept (read into the record before the add) */
    char* copy = nullptr;
    if (text != nullptr && (copy = strdup(text)) == nullptr)
        return -4;
    free(*f);
    *f = copy;
    return 0;
}

void roadObjSecReadCommon(tRoad* road, tInfo* info, const char* secKey, int objId, int nMaterials)
{
    if (road == nullptr || info == nullptr || secKey == nullptr)
        return;
    if (objId >= 0 && roadObjSecNewMaterialKeys(road) != 0) {
        for (int n = 0; n < nMaterials && n < 2; ++n)
            roadReadMaterial(road, info, objId, secKey, n);
    }
    roadReadObjTag(road, info, objId, secKey);
    std::string opts;
    if (objId >= 0 && roadKeyMayHold(road, secKey, "Options") &&
        roadObjSecGetStr(info, secKey, "Options", &opts))
        roadObjSecSetOptions(road, objId, opts.c_str());
}

void roadObjSecWriteCommon(tRoad* road, tInfo* info, const char* secKey, int objId, int nMaterials,
                           tRoadWriteState* /*ws*/)
{
    if (road == nullptr || info == nullptr || secKey == nullptr)
        return;
    tRoadObj* e = roadObjEntry(road, objId);
    if (e == nullptr)
        return;
    for (int n = 0; n < nMaterials && n < 2; ++n) {
        tRoadMaterial** slot = roadObjMaterialSlot(road, e, n);
        if (slot != nullptr && *slot != nullptr)
            roadWriteMaterialN(road, info, secKey, objId, *slot, 0, n);
    }
    roadWriteOptions(info, secKey, roadObjSecGetOptions(road, objId));
    /* Tags would otherwise be lost on every round trip. */
    if (e->Tag != nullptr && e->Tag[0] != '\0')
        InfoSetString(info, subKey(secKey, "Tag").c_str(), e->Tag);
}

namespace {

uint64_t nameHash(std::string_view name)
{
    const uint64_t h = std::hash<std::string_view>{}(name);
    return h != 0 ? h : 1;
}

} // namespace

tRoadKeyParents::tEntry* tRoadKeyParents::find(uint64_t h) const
{
    if (index_.empty())
        return nullptr;
    const size_t mask = index_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const uint32_t n = index_[i];
        if (n == 0)
            return nullptr;
        if (entries_[n - 1].Hash == h)
            return const_cast<tEntry*>(&entries_[n - 1]);
    }
}

tRoadKeyParents::tEntry* tRoadKeyParents::findOrAdd(uint64_t h)
{
    /* A parent gets its lists and names from keys that mostly stand together. */
    for (size_t k = entries_.size(), back = 0; k > 0 && back < 4; --k, ++back)
        if (entries_[k - 1].Hash == h)
            return &entries_[k - 1];
    if (tEntry* e = find(h))
        return e;
    if ((entries_.size() + 1) * 2 > index_.size()) {
        index_.assign(index_.size() < 1024 ? 1024 : index_.size() * 2, 0);
        const size_t mask = index_.size() - 1;
        for (size_t n = 0; n < entries_.size(); ++n) {
            size_t i = entries_[n].Hash & mask;
            while (index_[i] != 0)
                i = (i + 1) & mask;
            index_[i] = uint32_t(n + 1);
        }
    }
    const size_t mask = index_.size() - 1;
    size_t i = h & mask;
    while (index_[i] != 0)
        i = (i + 1) & mask;
    entries_.push_back({h, 0, 0, 0});
    index_[i] = uint32_t(entries_.size());
    return &entries_.back();
}

namespace {

/* The filter's word and its two bits from the hash's high half (the index slot comes from the
 * low bits). */
size_t filterWord(uint64_t h, size_t nWords)
{
    return size_t(((h >> 32) * uint64_t(nWords)) >> 32);
}

uint64_t filterBits(uint64_t h)
{
    return (uint64_t(1) << ((h >> 20) & 63)) | (uint64_t(1) << ((h >> 14) & 63));
}

} // namespace

void tRoadKeyParents::seal()
{
    filter_.assign(entries_.size() / 4 + 1, 0);
    anyNames_ = anyWords_ = 0;
    for (const tEntry& e : entries_) {
        filter_[filterWord(e.Hash, filter_.size())] |= filterBits(e.Hash);
        anyNames_ |= e.Names;
        anyWords_ |= e.Words;
    }
}

bool tRoadKeyParents::filterMay(uint64_t h) const
{
    if (filter_.empty())
        return true;   /* not sealed: every parent may be held */
    const uint64_t bits = filterBits(h);
    return (filter_[filterWord(h, filter_.size())] & bits) == bits;
}

uint64_t tRoadKeyParents::hashOf(std::string_view parent)
{
    return nameHash(parent);
}

size_t tRoadKeyParents::add(std::string_view parent, std::string_view word)
{
    tEntry* e = findOrAdd(nameHash(parent));
    e->Words |= roadKeyNameBits(word);
    return size_t(e - entries_.data());
}

void tRoadKeyParents::addElement(size_t place, uint32_t count)
{
    entries_[place].Count = std::max(entries_[place].Count, count);
}

void tRoadKeyParents::addName(uint64_t parentHash, uint64_t nameBits)
{
    findOrAdd(parentHash)->Names |= nameBits;
}

void tRoadKeyParents::bits(std::string_view parent, uint64_t* names, uint64_t* lists,
                           uint32_t* count) const
{
    *names = 0;
    *lists = 0;
    *count = 0;
    const uint64_t h = nameHash(parent);
    if (!filterMay(h))
        return;
    const tEntry* e = nullptr;
    /* The readers ask for a link's own key again after its lane sections'. */
    for (size_t k = near_ > 0 ? near_ - 1 : 0, end = std::min(near_ + 8, entries_.size()); k < end;
         ++k)
        if (entries_[k].Hash == h) {
            e = &entries_[k];
            break;
        }
    if (e == nullptr && (e = find(h)) == nullptr)
        return;
    near_ = size_t(e - entries_.data());
    *names = e->Names;
    *lists = e->Words;
    *count = e->Count;
}

namespace {

/* One above the number the digits at p stand for (up to a non-digit), saturated: an element
 * number of a list. */
uint32_t elementCount(const char* p, const char* end)
{
    uint64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if ((v = v * 10 + uint64_t(*p - '0')) >= 0xffffffffull)
            return 0xffffffffu;
    return uint32_t(v + 1);
}

/* The length of the part a and b (n bytes each) have in common from their start, a word at a
 * time. */
size_t commonPrefix(const char* a, const char* b, size_t n)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            memcpy(&x, a + i, 8);
            memcpy(&y, b + i, 8);
            if (x != y)
                return i + size_t(std::countr_zero(x ^ y)) / 8;
        }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

void tRoadKeyParentsScope::Fill(tRoad* road, const tInfo* info)
{
    if (road == nullptr || info == nullptr || road_ != nullptr)
        return;
    /* The dots of the key before that are remembered: in a name with more, those past them are
     * found again. */
    constexpr size_t MaxDots = 64;
    struct tScan {
        tRoadKeyParents& Found;
        std::string_view Last;     /* the list added last, and its parent's place */
        size_t LastPlace;
        std::string_view Parent;   /* the parent of the key before, and its hash */
        uint64_t ParentHash;
        std::string_view Prev;     /* the key before */
        size_t nDots;              /* its dots' offsets, in order */
        uint32_t Dots[MaxDots];
    } scan{parents_, {}, 0, {}, 0, {}, 0, {}};
    InfoForEachKeyName(
        info,
        [](void* ctx, const char* name, size_t len) {
            tScan& sc = *static_cast<tScan*>(ctx);
            /* Each part [part, dot) followed by a numbered one: its list [name, dot) and parent
             * [name, part - 1); each followed by another one, a name with keys below it. The
             * names of a file's objects stand together and share their first parts with the
             * name before: a dot of the name before that lies inside the part both names have
             * in common is a dot of this one with the same part before it, and but for the last
             * such dot the same part after it, so what follows those was found with the name
             * before: only what follows the last common dot is new. */
            const char* const end = name + len;
            const size_t common = commonPrefix(name, sc.Prev.data(), std::min(len, sc.Prev.size()));
            size_t k = sc.nDots;
            while (k > 0 && sc.Dots[k - 1] >= common)
                --k;
            sc.nDots = k;
            sc.Prev = std::string_view(name, len);
            /* The bits of a part (not the first) that is a recorded name; 0 for any other. */
            const auto recordedBits = [name](const char* p, const char* e) -> uint64_t {
                const std::string_view n(p, size_t(e - p));
                if (p == name || !roadKeyRecordedStart(p, n.size()))
                    return 0;
                const uint64_t bits = roadKeyNameBits(n);
                return roadKeyRecorded(n, bits) ? bits : 0;
            };
            /* The part [part, dot) followed by a numbered one (dot + 1 < end). */
            const auto numbered = [&sc, name, end](const char* part, const char* dot) {
                if (part > name && dot[1] >= '0' && dot[1] <= '9') {
                    const std::string_view list(name, size_t(dot - name));
                    if (list != sc.Last) {
                        sc.LastPlace =
                            sc.Found.add(std::string_view(name, size_t(part - 1 - name)),
                                         std::string_view(part, size_t(dot - part)));
                        sc.Last = list;
                    }
                    sc.Found.addElement(sc.LastPlace, elementCount(dot + 1, end));
                }
            };
            const char* last = nullptr;   /* the last dot */
            uint64_t leafBits = 0;   /* of the part after it; 0: it cannot be a recorded name */
            const char* part = name;
            bool more = true;
            if (k > 0) {
                /* The last common dot: only what follows it is new. */
                last = name + sc.Dots[k - 1];
                if (last + 1 < end)
                    numbered(k >= 2 ? name + sc.Dots[k - 2] + 1 : name, last);
                else
                    more = false;
                part = last + 1;
            }
            while (more) {
                /* Parts are short: a loop beats a call. */
                const char* dot = part;
                while (dot < end && *dot != '.')
                    ++dot;
                if (dot == end) {
                    leafBits = recordedBits(part, end);
                    break;
                }
                last = dot;
                if (sc.nDots < MaxDots)
                    sc.Dots[sc.nDots++] = uint32_t(dot - name);
                /* A recorded name with keys below it: "Link.0.ElevationProfile.ID". */
                if (const uint64_t inner = recordedBits(part, dot))
                    sc.Found.addName(
                        tRoadKeyParents::hashOf(std::string_view(name, size_t(part - 1 - name))),
                        inner);
                if (dot + 1 >= end)
                    break;
                numbered(part, dot);
                part = dot + 1;
            }
            if (last == nullptr)
                return;
            if (leafBits == 0)
                return;
            const std::string_view parent(name, size_t(last - name));
            if (parent != sc.Parent || sc.Parent.data() == nullptr) {
                sc.Parent = parent;
                sc.ParentHash = tRoadKeyParents::hashOf(parent);
            }
            sc.Found.addName(sc.ParentHash, leafBits);
        },
        &scan);
    parents_.seal();
    road_ = road;
    prev_ = road->ReadKeyParents;
    road->ReadKeyParents = &parents_;
}

void tRoadKeyParentsScope::Close()
{
    if (road_ != nullptr)
        road_->ReadKeyParents = prev_;
    road_ = nullptr;
    parents_ = tRoadKeyParents();
}

bool roadReadMayHold(const tRoad* road, const char* key, const char* word)
{
    if (road == nullptr || key == nullptr || word == nullptr)
        return true;
    return roadKeyMayHoldList(road, key, word);
}

bool roadKeyMayHoldName(const tRoad* road, std::string_view key, uint64_t nameBits)
{
    if (road != nullptr && road->ReadKeyParents != nullptr &&
        !roadKeyBitsIn(road->ReadKeyParents->anyNames(), nameBits))
        return false;
    return tRoadKeyNames(road, key).mayHoldName(nameBits);
}

bool roadKeyMayHoldLists(const tRoad* road, std::string_view key, uint64_t wordBits)
{
    if (road != nullptr && road->ReadKeyParents != nullptr &&
        !roadKeyBitsIn(road->ReadKeyParents->anyWords(), wordBits))
        return false;
    return tRoadKeyNames(road, key).mayHoldLists(wordBits);
}

tRoadKeyNames::tRoadKeyNames(const tRoad* road, std::string_view key)
{
    if (road != nullptr && road->ReadKeyParents != nullptr)
        road->ReadKeyParents->bits(key, &names_, &lists_, &count_);
}

int roadReadKeyObjects(tRoad* road, tInfo* info, const char* key, int parentId)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return 0;
    /* The key's lists found once for all kinds. */
    const tRoadKeyNames held(road, key);
    if (!held.mayHoldAnyList())
        return 0;
    roadReadBumpsIn(road, info, key, parentId, held);
    roadReadMarkersIn(road, info, key, parentId, held);
    roadReadSceneObjectsIn(road, info, key, parentId, held);
    return 0;
}

/* ---------------- Tokens ---------------- */

namespace {

void skipEqBlanks(const char** cur)
{
    while (**cur == ' ' || **cur == '\t' || **cur == '=')
        ++*cur;
}

} // namespace

int tRoadObjSecTokens::next(char** out, const tRoadParTxt* owner)
{
    *out = nullptr;
    skipEqBlanks(&cur_);
    const int r = roadTokenNextFor(owner, out, &cur_);
    if (r >= 0)
        ++n_;
    return r;
}

const char* tRoadObjSecTokens::rest()
{
    skipEqBlanks(&cur_);
    return cur_;
}

int roadObjSecFill(tRoadObjSecTokens& tokens, tRoadParTxt* rec, const int* order, int n,
                   int nRequired, unsigned dashOk)
{
    int got = 0;
    for (int i = 0; i < n; ++i) {
        char* tok = nullptr;
        const int r = tokens.next(&tok, rec);
        if (r < 0)
            return i < nRequired ? -1 : got;
        if (r == 1 && i < nRequired && i < 32 && (dashOk & (1u << i)) == 0)
            return -1;
        roadTextFree(rec[order[i]].Text);
        rec[order[i]].Text = tok;
        ++got;
    }
    return got;
}

int roadObjSecWriteTokens(tInfo* info, const char* key, const char* sub, const tRoadParTxt* rec,
                          const int* order, int n)
{
    std::string v;
    for (int i = 0; i < n; ++i) {
        const char* t = rec[order[i]].Text;
        if (i > 0)
            v += ' ';
        /* The writer's "%s": an empty value among several stays a place of its own. */
        v += t != nullptr && *t != '\0' ? t : (n > 1 ? "\"\"" : "");
    }
    return InfoSetString(info, subKey(key, sub).c_str(), v.c_str());
}

int roadObjSecRefObj(tRoad* road, int objId, int refLineId)
{
    tRoadObj* e = roadObjEntry(road, objId);
    int on = -1;
    if (e != nullptr && e->Record != nullptr) {
        if (roadBumpIsType(e->Type))
            on = static_cast<tRoadBump*>(e->Record)->dependsOnId;
        else if (roadMarkerIsType(e->Type))
            on = static_cast<tRoadMarker*>(e->Record)->dependsOnId;
        else if (roadIsSceneType(e->Type) && e->Type != OT_TrfSign && e->Type != OT_TrfLight)
            on = static_cast<tRoadSensObj*>(e->Record)->DependsOn;
    }
    return on >= 0 ? on : refLineId;
}

/* ---------------- Writing ---------------- */

int roadWriteRefLineObjects(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr || road->Objs == nullptr)
        return 0;
    const std::vector<int> ids = roadRefLineIds(road);

    const std::string pre = prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "." : "";
    for (int id : ids) {
        const tRoadObj* e = roadObjEntry(road, id);
        tRoadObjList* lists = roadRefLineFindObjList(e, OLK_Bump);
        if (lists == nullptr)
            continue;   /* a line without object lists holds no objects */
        const std::string k = pre + "RL." + std::to_string(id);
        roadWriteRefLineScene(road, info, k.c_str(), id, e, ws);
        roadWriteRefLineMarkers(road, info, k.c_str(), id, roadRefLineFindObjList(e, OLK_Marker),
                                ws);
        roadWriteRefLineBumps(road, info, k.c_str(), id, roadRefLineFindObjList(e, OLK_Bump), ws);
    }
    return 0;
}

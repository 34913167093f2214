/*
 * roadFileObjSec.h: the object sections of a road file: bumps, markers and scene objects, each
 * a numbered section "<parent key>.<Kind>.<k>" below a reference line's key "<P>RL.<id>" (the
 * writer) or below the key of another network object (links, segments, lane sections, lanes,
 * paths, junction reference lines), which is then their default reference object.
 *
 * Every section shares the keys ID ("%d %d": wanted id and reference object), Material.<n>,
 * Tag and Options; the helpers below read and write them for all kinds. Section readers always
 * return 0: a section that cannot be read is skipped (or ends its kind's list) and reading goes
 * on.
 *
 * Threads: like the rest of the road-file code, one road handle used by one thread at a time.
 */
#ifndef KS_ROAD_FILES_ROADFILEOBJSEC_H
#define KS_ROAD_FILES_ROADFILEOBJSEC_H

#include "road/files/roadFiles.h"
#include "platform/PlatMemAlloc.h"

#include <array>
#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

/* ---------------- Common keys (RoadFileObjSec.cpp) ---------------- */

/* "<secKey>.ID": wanted id (default -1, automatic) and reference object (default, and for a
 * second number of -1, the parent). Returns the count of numbers read (0, 1 or 2). */
int  roadObjSecReadId(tRoad* road, tInfo* info, const char* secKey, int parentId, int* wantedId,
                      int* refObjId);
/* After the add: Material.0 (and .1 when nMaterials is 2) in files of 6.99 and later and when
 * the object exists, then Tag (with objId -1 the tag setter refuses and reports), then Options,
 * set on the object where its kind keeps them. */
void roadObjSecReadCommon(tRoad* road, tInfo* info, const char* secKey, int objId, int nMaterials);
/* The object's materials (0 .. nMaterials-1, those it has), Options, and Tag when non-empty. */
void roadObjSecWriteCommon(tRoad* road, tInfo* info, const char* secKey, int objId, int nMaterials,
                           tRoadWriteState* ws);

/* The options text an object keeps (bumps, markers, and the scene objects with options), NULL
 * for none; the set replaces it with a copy (no change for kinds without options). */
const char* roadObjSecGetOptions(tRoad* road, int objId);
int  roadObjSecSetOptions(tRoad* road, int objId, const char* text);
/* 1 for files of version 6.99 and later, where materials stand in "<S>.Material.<n>". */
int  roadObjSecNewMaterialKeys(const tRoad* road);
/* Copy of the string key "<key>.<sub>" (sub may be NULL); false when missing. */
bool roadObjSecGetStr(tInfo* info, const char* key, const char* sub, std::string* out);
/* The same into a reader's buffer, which keeps its room from one object to the next. */
bool roadObjSecGetStr(tInfo* info, const char* key, const char* sub, tRoadKeyBuf* out);

/* The tokens of a section value, in file order. Blanks and equal signs before a token are
 * skipped. next: 0 a token (*out NULL for an empty one, ""), 1 a "-" (not given), -1 the value
 * ended. */
class tRoadObjSecTokens {
public:
    explicit tRoadObjSecTokens(const char* value) : cur_(value != nullptr ? value : "") {}
    /* owner: the record the token is made for (roadPoolText). */
    int next(char** out, const tRoadParTxt* owner = nullptr);
    /* The rest of the value after the tokens read, blanks and equal signs skipped. */
    const char* rest();
    int count() const { return n_; }

private:
    const char* cur_;
    int n_ = 0;
};
/* Fills record slots order[0..n) from the tokens; tokens from nRequired on may be missing (the
 * value ends) or "-". A required token that is missing, or "-" while its bit in dashOk is clear,
 * gives -1; else the count of tokens taken. */
int  roadObjSecFill(tRoadObjSecTokens& tokens, tRoadParTxt* rec, const int* order, int n,
                    int nRequired, unsigned dashOk = 0);
/* "<key>.<sub>" (sub may be NULL) = slots order[0..n) blank-separated, an empty slot as "". */
int  roadObjSecWriteTokens(tInfo* info, const char* key, const char* sub, const tRoadParTxt* rec,
                           const int* order, int n);
/* The reference object an object section names in its ID: the object the object's s and t are
 * measured on, or the reference line (refLineId) when that is the line itself. */
int  roadObjSecRefObj(tRoad* road, int objId, int refLineId);

/* ---------------- Section readers and the writer ----------------
 * Each reads all sections of its kinds below the key with parentId as default reference
 * object; every caller calls the three in this order (roadReadKeyObjects does). */
int  roadReadBumps(tRoad* road, tInfo* info, const char* key, int parentId);
int  roadReadMarkers(tRoad* road, tInfo* info, const char* key, int parentId);
int  roadReadSceneObjects(tRoad* road, tInfo* info, const char* key, int parentId);
int  roadReadKeyObjects(tRoad* road, tInfo* info, const char* key, int parentId);
/* The same with the names below the key found once for all kinds (held, of that key). */
class tRoadKeyNames;
int  roadReadBumpsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                     const tRoadKeyNames& held);
int  roadReadMarkersIn(tRoad* road, tInfo* info, const char* key, int parentId,
                       const tRoadKeyNames& held);
int  roadReadSceneObjectsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                            const tRoadKeyNames& held);

/* The numbered sections a file holds, by the hashes of their parents' names with the bits of
 * each list's word: "RL.1" with "Mount" of "RL.1.Mount.0.ID" (each part of a name followed by
 * one that starts with a digit); and for every key of a recorded name (RoadKeyNamesRecorded)
 * the bits of that name at its parent: "RL.1.Mount.0" with "Tag", also where keys stand below
 * the name: "Link.0" with "ElevationProfile" of "Link.0.ElevationProfile.ID"; and for each
 * parent one above the highest element number of its lists. While one is set on the road,
 * roadReadKeyObjects reads the sections of the parents it holds alone, and a reader of one kind
 * probes the lists it holds alone, up to their highest element: the sections of any other key
 * would be probed kind by kind, each probe a lookup that finds nothing (twenty a segment or
 * lane, most of the lookups of a road of 10 000 links). roadReadKeyObjects finds a parent's
 * entry once for all its kinds. */
class tRoadKeyParents {
public:
    /* The list "<parent>.<word>": the parent's place, for its elements. */
    size_t add(std::string_view parent, std::string_view word);
    /* An element "<parent>.<word>.<number...>" of a list of the parent at place: the parent's
     * count becomes at least number + 1. */
    void addElement(size_t place, uint32_t count);
    /* A key "<parent>.<name>" of a recorded name (a part of the key's name), or a key below
     * it, the parent by its hash, the name by its bits (roadKeyNameBits). */
    void addName(uint64_t parentHash, uint64_t nameBits);
    /* After the last add: makes the filter the look-ups ask first. */
    void seal();
    /* The bits (roadKeyNameBits) of the last names of the keys directly below the parent and of
     * the words of its lists, and the count that every element number of its lists is below; 0
     * for a parent that holds neither. */
    void bits(std::string_view parent, uint64_t* names, uint64_t* lists, uint32_t* count) const;

    static uint64_t hashOf(std::string_view parent);
    /* The bits of every name and list word of any parent (after seal). */
    uint64_t anyNames() const { return anyNames_; }
    uint64_t anyWords() const { return anyWords_; }

private:
    /* The parents in the order the pass met them first, which is about the order in which the
     * readers ask for them: a parent asked for is mostly the one found last, the one before it
     * or one of the few after it. Most parents asked for hold nothing and stop at the filter;
     * the index of all of them is read only for the rest. At 10 000 links a slot table of all
     * parents (3 MB) cost a cache miss on nearly every question. */
    struct tEntry {
        uint64_t Hash;    /* the parent name's, never 0 */
        uint64_t Words;   /* the bits of each list's word */
        uint64_t Names;   /* the bits of each last name of a key below it */
        uint32_t Count;   /* above the highest element number of all its lists */
    };
    tEntry* find(uint64_t hash) const;      /* through the index */
    tEntry* findOrAdd(uint64_t hash);
    bool filterMay(uint64_t hash) const;
    tPlatBigVector<tEntry> entries_;   /* a large file's on huge pages, as the index */
    tPlatBigVector<uint32_t> index_;  /* open addressing: an entry's number + 1, 0 for none */
    std::vector<uint64_t> filter_;    /* two bits a parent, about 16 bits a parent; empty: none */
    mutable size_t near_ = 0;         /* the entry found last */
    uint64_t anyNames_ = ~uint64_t(0), anyWords_ = ~uint64_t(0);
};
/* Whether the file may hold sections "<key>.<word>.<k>": false only while the sections of a
 * file are known (tRoadKeyParentsScope) and it holds none. */
bool roadReadMayHold(const tRoad* road, const char* key, const char* word);

/* The bits of a key's last name among a parent's names, two of 64 (FNV-1a, so a reader's
 * literal names cost nothing to hash): a name counts as held when both its bits are set. Names
 * the file does not hold have both bits among those of held names now and then, and are then
 * looked up as before; with one bit a name a reference line does not hold shared the bit of
 * one it holds on every link ("TreeStrip" that of "Mount"). */
constexpr uint64_t RoadKeyNameHash0 = 14695981039346656037ull;
constexpr uint64_t roadKeyNameStep(uint64_t h, char c)
{
    return (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
}
/* The two bits of a name from its hash (RoadKeyNameHash0 and a step for each character). */
constexpr uint64_t roadKeyHashBits(uint64_t h)
{
    return (uint64_t(1) << ((h ^ (h >> 32)) & 63)) | (uint64_t(1) << ((h >> 26) & 63));
}
constexpr uint64_t roadKeyNameBits(std::string_view name)
{
    uint64_t h = RoadKeyNameHash0;
    for (const char c : name)
        h = roadKeyNameStep(h, c);
    return roadKeyHashBits(h);
}
/* Whether all the bits of a name are among the set ones. */
constexpr bool roadKeyBitsIn(uint64_t set, uint64_t bits)
{
    return (set & bits) == bits;
}
/* The names whose keys the pass over a file's key names records at their parents: the optional
 * keys the readers look up through tRoadKeyNames. Only these: every object has an ID, and
 * recording it would give every parent a slot (300 000 at 10 000 links). A name is recorded
 * when its length and first character are those of one of them and its bits are all among
 * theirs (roadKeyRecorded); for any other name mayHold answers true. */
inline constexpr std::string_view RoadKeyRecordedNames[] = {
    "Tag",   "Options", "Movie", "Friction", "HRV", "Width", "LateralCenterLineOffset",
    "LateralOffset", "ElevationProfile", "SlopeProfile", "CamberProfile", "PointList"};
constexpr uint64_t RoadKeyNamesRecorded = [] {
    uint64_t bits = 0;
    for (const std::string_view n : RoadKeyRecordedNames)
        bits |= roadKeyNameBits(n);
    return bits;
}();
/* By length, a bit for each first character (its low six bits) of a recorded name: the pass
 * hashes only the parts that pass this (hardly any part of a road file's names does). */
inline constexpr auto RoadKeyRecordedStarts = [] {
    std::array<uint64_t, 32> t{};
    for (const std::string_view n : RoadKeyRecordedNames)
        t[n.size()] |= uint64_t(1) << (static_cast<unsigned char>(n[0]) & 63);
    return t;
}();
constexpr bool roadKeyRecordedStart(const char* p, size_t n)
{
    return n > 0 && n < RoadKeyRecordedStarts.size() &&
           ((RoadKeyRecordedStarts[n] >> (static_cast<unsigned char>(p[0]) & 63)) & 1) != 0;
}
/* Whether the pass records the name (its bits those given). */
constexpr bool roadKeyRecorded(std::string_view name, uint64_t bits)
{
    return roadKeyRecordedStart(name.data(), name.size()) &&
           roadKeyBitsIn(RoadKeyNamesRecorded, bits);
}
static_assert(!roadKeyRecorded("ID", roadKeyNameBits("ID")) &&
                  !roadKeyRecorded("Type", roadKeyNameBits("Type")) &&
                  !roadKeyRecorded("Param", roadKeyNameBits("Param")),
              "names every object section has would give every parent a slot");
/* The keys "<key>.<name>" (name a single part, "Tag", "Options") a file may hold below one
 * key, and the keys below them, found once for the key: while the keys of a file are known
 * (tRoadKeyParentsScope), a recorded name that no key "<key>.<name>" or "<key>.<name>.<...>"
 * has answers false, and its look-ups, which would find nothing, are left out; otherwise every
 * name answers true. A road file's optional keys are
 * mostly absent: ten to twenty of them a link. */
class tRoadKeyNames {
public:
    tRoadKeyNames(const tRoad* road, std::string_view key);
    bool mayHold(std::string_view name) const
    {
        const uint64_t bits = roadKeyNameBits(name);
        return !roadKeyRecorded(name, bits) || mayHoldName(bits);
    }
    /* The same for a recorded name (roadKeyRecorded) whose bits are given. */
    bool mayHoldName(uint64_t bits) const { return roadKeyBitsIn(names_, bits); }
    /* The same for the sections "<key>.<word>.<k>" (roadReadMayHold); for the list of the word
     * whose bits (roadKeyNameBits) are given. */
    bool mayHoldList(std::string_view word) const { return mayHoldLists(roadKeyNameBits(word)); }
    bool mayHoldLists(uint64_t wordBits) const { return roadKeyBitsIn(lists_, wordBits); }
    /* Whether the key may hold any list. */
    bool mayHoldAnyList() const { return lists_ != 0; }
    /* Whether element k of any of its lists may stand in the file, "<key>.<word>.<k>" or a key
     * below it: false once k is past the highest of them, where a list's reader would look up
     * its end in vain. */
    bool mayHoldElement(int k) const { return k >= 0 && static_cast<uint32_t>(k) < count_; }

private:
    uint64_t names_ = ~uint64_t(0);
    uint64_t lists_ = ~uint64_t(0);
    uint32_t count_ = ~uint32_t(0);
};
/* tRoadKeyNames(road, key).mayHold(name) and mayHoldList(word) for a single question: a name or
 * list word that no key of the file has answers false without the key's look-up (most files
 * hold no Tag, Options or HRV at all, and the question is asked for nearly every object). */
/* For a recorded name (roadKeyRecorded) by its bits. */
bool roadKeyMayHoldName(const tRoad* road, std::string_view key, uint64_t nameBits);
bool roadKeyMayHoldLists(const tRoad* road, std::string_view key, uint64_t wordBits);
/* Inline, so that a literal name's bits are found by the compiler. */
inline bool roadKeyMayHold(const tRoad* road, std::string_view key, std::string_view name)
{
    const uint64_t bits = roadKeyNameBits(name);
    return !roadKeyRecorded(name, bits) || roadKeyMayHoldName(road, key, bits);
}
inline bool roadKeyMayHoldList(const tRoad* road, std::string_view key, std::string_view word)
{
    return roadKeyMayHoldLists(road, key, roadKeyNameBits(word));
}
/* Sets road->ReadKeyParents from the names of info's keys for the scope's life (the names
 * must not change meanwhile); the one set before comes back after. */
class tRoadKeyParentsScope {
public:
    tRoadKeyParentsScope() = default;
    void Fill(tRoad* road, const tInfo* info);
    void Close();   /* the one before back, the memory freed */
    ~tRoadKeyParentsScope() { Close(); }
    tRoadKeyParentsScope(const tRoadKeyParentsScope&) = delete;
    tRoadKeyParentsScope& operator=(const tRoadKeyParentsScope&) = delete;

private:
    tRoad* road_ = nullptr;
    const tRoadKeyParents* prev_ = nullptr;
    tRoadKeyParents parents_;
};
/* All object sections of every reference line, below "<prefix>.RL.<id>". */
int  roadWriteRefLineObjects(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);

/* The sections of one reference line's object lists below its key "<P>RL.<id>". */
struct tRoadObjList;
void roadWriteRefLineBumps(tRoad* road, tInfo* info, const char* rlKey, int refLineId,
                           tRoadObjList* list, tRoadWriteState* ws);
void roadWriteRefLineMarkers(tRoad* road, tInfo* info, const char* rlKey, int refLineId,
                             tRoadObjList* list, tRoadWriteState* ws);
void roadWriteRefLineScene(tRoad* road, tInfo* info, const char* rlKey, int refLineId,
                           const tRoadObj* rlEntry, tRoadWriteState* ws);

/* One bridge or tunnel value from the string key into a new object, with "<key>.Tag"; the new id
 * or -1 (missing, incomplete or refused). Also the bridge and tunnel markers of older files. */
int  roadReadBridge(tRoad* road, tInfo* info, const char* key, int wantedId, int refObjId);
int  roadReadTunnel(tRoad* road, tInfo* info, const char* key, int wantedId, int refObjId);

/* Word tables of bump kinds and marker kinds. */
int         roadBumpKindFromStr(const char* word);    /* 8 for NULL or other words */
const char* roadBumpKindToStr(int kind);              /* "Unknown" for others */
int         roadMarkerKindFromStr(const char* word);  /* 7 for NULL or other words */
const char* roadMarkerKindToStr(int kind);            /* "Unknown" outside 0..6 */

/* Road markings, traffic barriers and mounts (with signs and lights), in their own files. */
void roadReadTrfSceneObjects(tRoad* road, tInfo* info, const char* key, int parentId);
void roadReadTrfSceneObjectsIn(tRoad* road, tInfo* info, const char* key, int parentId,
                               const tRoadKeyNames& held);
void roadWriteTrfSceneObjects(tRoad* road, tInfo* info, const char* key, int refLineId,
                              tRoadWriteState* ws);

#endif

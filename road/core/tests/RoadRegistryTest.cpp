#include "road/core/roadInt.h"
#include "road/core/roadObjOps.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/roadLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using roadtest::RoadPtr;

namespace {

int dummyRecord;
void* rec() { return &dummyRecord; }

long residentKiB()
{
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string format(tRoad* road, const char* fmt, ...)
{
    char out[1024] = {};
    va_list ap;
    va_start(ap, fmt);
    roadMsgFormat(road, out, fmt, ap);
    va_end(ap);
    return out;
}

} // namespace

TEST(RoadRegistry, AutomaticIdsFollowTheCursor)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), i);
    roadObjDel(r, 2);
    EXPECT_EQ(roadGetObjCount(r), 4);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 2);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 5);
    EXPECT_EQ(RoadIsFinished(r), 0);
    EXPECT_NE(r->StateFlags & 0x20u, 0u);

    /* While a file is read, deleted ids are not handed out again. */
    r->StateFlags |= 0x1;
    roadObjDel(r, 2);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 6);
    EXPECT_EQ(roadGetHighestObjId(r), 6);
}

TEST(RoadRegistry, WantedIdsAndTheirLimits)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), 100), 100);
    EXPECT_EQ(r->ObjTableSize, 128);
    EXPECT_EQ(roadGetHighestObjId(r), 100);
    EXPECT_EQ(r->NextObjId, 0);

    struct { int Id; int Want; } cases[] = {
        {14999999, -1}, {15000000, -1}, {16777214, -1}, {2147483642, -1}, {2147483647, -1},
        {14999998, 14999998}, {16777215, 16777215}, {100, -1},
    };
    for (const auto& c : cases) {
        int before = roadGetObjCount(r);
        EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), c.Id), c.Want) << c.Id;
        EXPECT_EQ(roadGetObjCount(r), before + (c.Want >= 0 ? 1 : 0)) << c.Id;
    }
    EXPECT_EQ(r->nMsgs, 0);   /* API callers are not told */
    EXPECT_EQ(roadObjAdd(r, -1, 999, rec(), -1), -1);

    RoadSetEditMode(r, 1);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), 15000000), -1);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), 100), -1);
    ASSERT_EQ(r->nMsgs, 2);
    EXPECT_STREQ(r->Msgs[0].Text,
                 "Adding object - object id '15000000' is in reserved range (15000000 16777214)");
    EXPECT_EQ(r->Msgs[0].Code, -7);
    EXPECT_STREQ(r->Msgs[1].Text, "Adding object - object id '100' already in use");
}

TEST(RoadRegistry, AFarIdCostsMemoryByObjectsNotById)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    long before = residentKiB();
    EXPECT_EQ(roadObjAdd(r, -1, OT_Route, rec(), 2000000000), 2000000000);
    EXPECT_EQ(r->ObjTableSize, 2147483642);
    EXPECT_LT(residentKiB() - before, 16 * 1024);
    EXPECT_LT(r->Objs->Pages.size(), 1u << 16);
    EXPECT_EQ(roadObjCheck(r, "x", 2000000000, OT_Route), 0);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Route, rec(), -1), 0);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Route, rec(), -1), 1);
    roadObjDel(r, 2000000000);
    EXPECT_EQ(roadObjExists(r, 2000000000), 0);
}

/* Entries come from blocks that grow with the road: across many blocks every id keeps its
 * entry where it was made, with its parent and children, and a reused entry starts empty. */
/* Ids as a road editor gives them (runs of a link's objects 1000 apart), a far id taken before
 * any other and ids the cursor hands out above the highest: every id finds its entry, the gaps
 * none, the runs cost pages and not a slot per id, the early far id moves into the pages once
 * their range reaches it, and a walk visits the entries in id order. */
TEST(RoadRegistry, SpacedIdsFindTheirEntriesAndWalkInIdOrder)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    constexpr int Links = 300, PerLink = 35, Step = 1000;
    std::vector<int> ids;
    auto add = [&](int wanted) {
        const int id = roadObjAdd(r, -1, OT_Link, rec(), wanted);
        ASSERT_GE(id, 0) << wanted;
        ids.push_back(id);
    };
    add(Links * Step + 5);   /* far above the count so far: hashed */
    EXPECT_EQ(r->Objs->Far.size(), 1u);
    add(2000000000);
    for (int k = 0; k < Links; ++k)
        for (int j = 0; j < PerLink; ++j)
            add(k * Step + j);
    roadSetNextObjId(r, Links * Step);
    for (int i = 0; i < 100; ++i)
        add(-1);   /* the cursor's ids: around the early far one */
    std::sort(ids.begin(), ids.end());

    for (int id : ids) {
        const tRoadObj* e = roadObjEntry(r, id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->Id, id);
    }
    for (int id : {PerLink, Step - 1, 7 * Step + PerLink, Links * Step + 200, 1999999999})
        EXPECT_EQ(roadObjEntry(r, id), nullptr) << id;
    EXPECT_EQ(r->Objs->Far.size(), 1u);   /* only the id near 2^31 */
    size_t pages = 0;
    for (const auto& p : r->Objs->Pages)
        pages += p != nullptr;
    EXPECT_LE(pages, 2u * Links + 4);

    std::vector<int> walked;
    roadObjForEach(r, [&](const tRoadObj* e) { walked.push_back(e->Id); });
    EXPECT_EQ(walked, ids);

    roadObjDel(r, 3 * Step + 1);
    roadObjDel(r, 2000000000);
    EXPECT_EQ(roadObjEntry(r, 3 * Step + 1), nullptr);
    EXPECT_EQ(roadObjExists(r, 2000000000), 0);
    EXPECT_EQ(roadGetObjCount(r), static_cast<int>(ids.size()) - 2);
}

TEST(RoadRegistry, EntriesStayPutAndStartEmptyAcrossTheStoresChunks)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    constexpr int N = 10000;   /* entries across several of the store's chunks */
    std::vector<tRoadObj*> at;
    int link = roadObjAdd(r, -1, OT_Link, rec(), -1);
    at.push_back(roadObjEntry(r, link));
    for (int i = 1; i < N; ++i) {
        ASSERT_EQ(roadObjAdd(r, link, OT_LaneSection, rec(), -1), i);
        at.push_back(roadObjEntry(r, i));
    }
    std::vector<tRoadObj*> distinct(at);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(roadObjChildren(roadObjEntry(r, link)).n, N - 1);
    for (int i = 0; i < N; ++i) {
        tRoadObj* e = roadObjEntry(r, i);
        ASSERT_EQ(e, at[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(e->Id, i);
        ASSERT_EQ(e->Type, i == 0 ? OT_Link : OT_LaneSection) << i;
        ASSERT_EQ(e->Parent, i == 0 ? nullptr : at[0]) << i;
    }

    /* Leave marks on entries, delete them, and take the entries again. */
    for (int i = 3; i < N; i += 3) {
        tRoadObj* e = roadObjEntry(r, i);
        e->Tag = strdup("t");
        ASSERT_EQ(roadObjSetMark(r, i, 7), 0);
        roadObjSetUserType(r, i, 2005);
        ASSERT_EQ(roadObjAddDepend(r, i, i - 1), 0);
        roadObjDel(r, i);
    }
    EXPECT_EQ(roadGetObjCount(r), N - (N - 1) / 3);
    for (int i = 3; i < N; i += 3) {
        ASSERT_EQ(roadObjAdd(r, -1, OT_Route, rec(), -1), i);
        const tRoadObj* e = roadObjEntry(r, i);
        EXPECT_EQ(e->Tag, nullptr);
        EXPECT_EQ(roadObjGetMark(r, i), -1);
        EXPECT_EQ(roadObjUserType(r, i), 0);
        EXPECT_EQ(e->Parent, nullptr);
        EXPECT_EQ(roadObjChildren(e).n, 0);
        EXPECT_EQ(e->Deps, nullptr);
        EXPECT_EQ(e->SucLists, nullptr);
        EXPECT_EQ(RoadGetObjectType(r, i), OT_Route);
        EXPECT_EQ(roadObjDependsOn(roadObjEntry(r, i - 1)).n, 0) << i;
    }
    EXPECT_EQ(roadObjAdd(r, -1, OT_Route, rec(), -1), N);
    EXPECT_EQ(roadGetObjCount(r), N + 1);
}

TEST(RoadRegistry, CursorBeyondTheTableRefusesAutomaticIds)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int next : {2147483646, 2147483642, -5}) {
        roadSetNextObjId(r, next);
        EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), -1) << next;
    }
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), 7), 7);   /* wanted ids keep their rules */
    EXPECT_EQ(roadGetObjCount(r), 1);

    /* An automatic id that reaches the reserved range moves the cursor past it. */
    roadSetNextObjId(r, 14999999);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 14999999);
    EXPECT_EQ(r->NextObjId, 16777215);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 16777215);
    roadObjResetNextId(r);
    EXPECT_EQ(r->NextObjId, 0);
}

TEST(RoadRegistry, EntryCheckMessages)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    roadObjAdd(r, -1, OT_Link, rec(), 0);
    roadObjAdd(r, -1, OT_Area, rec(), 1);
    roadObjAdd(r, -1, OT_Lane, nullptr, 2);
    /* A link record that its road's link table does not hold. */
    EXPECT_EQ(roadObjCheck(r, "getting lane width", 0, OT_Link), -12);
    EXPECT_STREQ(r->Msgs[r->nMsgs - 1].Text, "getting lane width - link 0 seems not to exist");
    struct { int Id, Type, Code; const char* Text; } cases[] = {
        {5, -1, -7, "op - invalid object id '5'"},      /* in the table, above the highest */
        {-1, -1, -7, "op - invalid object id '-1'"},
        {0, OT_Lane, -1, "op - invalid object type (got '40' expected '101')"},
        {1, -1, -1, "op - unknown type '1100' for object 1"},
        {2, -1, -1, "op - empty object"},
    };
    for (const auto& c : cases) {
        int n = r->nMsgs;
        EXPECT_EQ(roadObjCheck(r, "op", c.Id, c.Type), c.Code) << c.Id;
        ASSERT_EQ(r->nMsgs, n + 1);
        EXPECT_STREQ(r->Msgs[n].Text, c.Text);
    }
    EXPECT_EQ(roadObjCheck(r, nullptr, 9, -1), -7);
    EXPECT_EQ(roadObjCheck(nullptr, "op", 0, -1), -110);
    EXPECT_EQ(roadObjTypeName(999), std::string("Invalid"));
    EXPECT_EQ(roadObjTypeName(1300), std::string("Background image"));
}

/* Only a type with a name is added: the first and last named types are, numbers around them and
 * far outside are not. */
TEST(RoadRegistry, AddsOnlyNamedTypes)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int type : {-1, 0, 19, 22, 999, 1301, 1 << 20})
        EXPECT_EQ(roadObjAdd(r, -1, type, rec(), -1), -1) << type;
    EXPECT_EQ(r->nObjs, 0);
    for (int type : {OT_Junction, OT_ConPath, OT_BgImage}) {
        const int id = roadObjAdd(r, -1, type, rec(), -1);
        ASSERT_GE(id, 0) << type;
        EXPECT_EQ(RoadGetObjectType(r, id), type);
    }
}

TEST(RoadRegistry, ReferenceFormOfExistingIds)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    roadObjAdd(r, -1, OT_Link, rec(), 12);
    EXPECT_EQ(format(r, "%h", 12), "12");
    RoadSetEditMode(r, 1);
    EXPECT_EQ(format(r, "%h %h", 12, 13), "<ref=12> 13");
}

/* A change list keeps each id once, in the order of its first note, with the bits of all its
 * notes: across the growths of its arrays and index, and with ids that share index slots. */
TEST(RoadRegistry, ChangeNotesKeepEachIdOnceInFirstNoteOrder)
{
    tRoadChangeList list{};
    std::vector<int> ids;
    for (int k = 0; k < 3000; ++k)
        ids.push_back(k % 2 == 0 ? 7 + 65536 * k : 2147483641 - 3 * k);   /* large and colliding ids */
    for (size_t k = 0; k < ids.size(); ++k) {
        ASSERT_EQ(roadChangeListNote(&list, ids[k], 2), 1);
        if (k % 3 == 0) {
            ASSERT_EQ(roadChangeListNote(&list, ids[k], 8), 1);   /* the last id again */
        }
        ASSERT_EQ(roadChangeListNote(&list, ids[k / 2], 4), 1);   /* an id noted before */
    }
    ASSERT_EQ(roadChangeListNote(&list, ids[5], 1), 1);
    ASSERT_EQ(list.n, static_cast<int>(ids.size()));
    for (size_t k = 0; k < ids.size(); ++k) {
        EXPECT_EQ(list.Ids[k], ids[k]);
        EXPECT_EQ(list.Bits[k],
                  (k < ids.size() / 2 ? 2 | 4 : 2) | (k == 5 ? 1 : 0) | (k % 3 == 0 ? 8 : 0))
            << k;
    }
    free(list.Ids);
    free(list.Bits);
    free(list.Index);
}

TEST(RoadRegistry, ParentsDependenciesAndChangeNotes)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    int link = roadObjAdd(r, -1, OT_Link, rec(), -1);
    int ls = roadObjAdd(r, link, OT_LaneSection, rec(), -1);
    int lane = roadObjAdd(r, ls, OT_Lane, rec(), -1);
    int type = 0;
    EXPECT_EQ(RoadGetObjectParent(r, lane, &type), ls);
    EXPECT_EQ(type, OT_LaneSection);
    EXPECT_EQ(RoadGetObjectParentType(r, ls), OT_Link);
    EXPECT_EQ(RoadGetObjectParent(r, link, &type), -1);
    EXPECT_EQ(RoadGetObjectType(r, lane), OT_Lane);

    tRoadChangeList& links = r->ChangeLists[0];
    ASSERT_EQ(links.n, 1);
    EXPECT_EQ(links.Bits[0], 2 | 4);
    roadChangeListClear(r, OT_Link);
    roadObjDel(r, lane);
    ASSERT_EQ(links.n, 1);
    EXPECT_EQ(links.Bits[0], 4);

    EXPECT_EQ(roadObjAddDepend(r, link, ls), 0);
    EXPECT_EQ(roadObjAddDepend(r, link, ls), 0);
    tRoadObj* L = roadObjEntry(r, link);
    tRoadObj* S = roadObjEntry(r, ls);
    EXPECT_EQ(roadObjDependants(L).n, 1);
    EXPECT_EQ(roadObjDependsOn(S).n, 1);
    EXPECT_EQ(roadObjAddDepend(r, link, 99), -1);
    int other = roadObjAdd(r, -1, OT_Junction, rec(), -1);
    EXPECT_EQ(roadObjMoveDepend(r, 0, ls, link, other), 0);
    EXPECT_EQ(roadObjDependants(L).n, 0);
    EXPECT_EQ(roadObjPtrListHas(r, S, &roadObjDependants(roadObjEntry(r, other))), 1);

    /* Deleting the link leaves its lane section registered, without a dangling parent. */
    roadObjDel(r, link);
    EXPECT_EQ(RoadGetObjectParent(r, ls, &type), -1);
    EXPECT_EQ(links.Bits[0], 4 | 1);
}

TEST(RoadRegistry, WhileTheWholeRoadGoesAnEntryFreesWhatItOwnsAndNamesNothingFreed)
{
    /* The whole road's deletion (RoadDelete) drops entries without mending the lists of the
     * others. A link with more children than a short list holds (a larger block of the store),
     * each section with a tag and dependencies both ways, and a lane under one section: ASan
     * sees any entry written after it was freed, LSan any list or tag left behind. */
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    constexpr int N = 40;
    const int link = roadObjAdd(r, -1, OT_Link, rec(), -1);
    std::vector<int> sections;
    for (int i = 0; i < N; ++i) {
        const int ls = roadObjAdd(r, link, OT_LaneSection, rec(), -1);
        ASSERT_GE(ls, 0);
        ASSERT_EQ(RoadSetObjectTag(r, ls, "section"), 0);
        ASSERT_EQ(roadObjAddDepend(r, link, ls), 0);
        ASSERT_EQ(roadObjAddDepend(r, ls, link), 0);
        sections.push_back(ls);
    }
    const int lane = roadObjAdd(r, sections[0], OT_Lane, rec(), -1);
    ASSERT_GT(roadObjChildren(roadObjEntry(r, link)).nSlots, 32);
    const int before = roadGetObjCount(r);

    r->StateFlags |= ROAD_SF_DELETING;
    /* Children before their parent, as a road frees its parts, except the lane, whose
     * section goes first: the lane loses its parent as on any deletion. */
    for (int ls : sections) {
        roadObjDel(r, ls);
        EXPECT_EQ(roadObjEntry(r, ls), nullptr) << ls;
    }
    EXPECT_EQ(roadObjEntry(r, lane)->Parent, nullptr);
    EXPECT_EQ(roadGetObjCount(r), before - N);
    roadObjDel(r, link);
    roadObjDel(r, lane);
    EXPECT_EQ(roadGetObjCount(r), before - N - 2);
    r->StateFlags &= ~ROAD_SF_DELETING;
}

/* The whole road's deletion reads only the entries listed as owners of a tag or kept texts: every
 * way such an entry comes and goes must leave nothing behind (LSan) and free nothing twice
 * (ASan), and the list stays within twice the objects however often the tags change. */
TEST(RoadRegistry, DeletingTheRoadFreesTheTagsAndTextsOfEveryOwner)
{
    struct Case {
        const char* what;
        void (*make)(tRoad* r, int link);
    };
    static const Case cases[] = {
        {"tags set once", [](tRoad* r, int link) {
             for (int i = 0; i < 100; ++i)
                 ASSERT_EQ(RoadSetObjectTag(r, roadObjAdd(r, link, OT_LaneSection, rec(), -1), "a"), 0);
         }},
        {"one tag set again and again", [](tRoad* r, int link) {
             const int ids[2] = {roadObjAdd(r, link, OT_LaneSection, rec(), -1),
                                 roadObjAdd(r, link, OT_LaneSection, rec(), -1)};
             for (int i = 0; i < 5000; ++i)   /* in turns: each time a new owner to list */
                 ASSERT_EQ(RoadSetObjectTag(r, ids[i % 2], "b"), 0);
         }},
        {"tagged objects deleted, their ids taken by untagged and tagged ones", [](tRoad* r, int link) {
             for (int round = 0; round < 3000; ++round) {
                 const int id = roadObjAdd(r, link, OT_LaneSection, rec(), -1);
                 ASSERT_EQ(RoadSetObjectTag(r, id, "c"), 0);
                 roadObjDel(r, id);   /* the next round takes the same id (and entry block) */
             }
             const int plain = roadObjAdd(r, link, OT_LaneSection, rec(), -1);
             const int tagged = roadObjAdd(r, link, OT_LaneSection, rec(), -1);
             ASSERT_GE(plain, 0);
             ASSERT_EQ(RoadSetObjectTag(r, tagged, "d"), 0);
         }},
        {"kept texts of a node", [](tRoad* r, int) {
             tRoadObj* e = roadObjEntry(r, roadObjAdd(r, -1, OT_Node1D, rec(), -1));
             ASSERT_EQ(roadParTxtNew(OT_Node1D, &e->ParTxt), 0);
             e->ParTxt[3].Text = strdup("x");
             roadObjNoteOwner(r, e);
         }},
    };
    for (const Case& c : cases) {
        tRoad* r = RoadNew();
        const int link = roadObjAdd(r, -1, OT_Link, rec(), -1);
        c.make(r, link);
        EXPECT_LE(r->Objs->Owners.size(), 2 * static_cast<size_t>(roadGetObjCount(r)) + 1025) << c.what;
        RoadDelete(r);
    }
}

TEST(RoadRegistry, CompactTrimAndMarks)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    roadObjAdd(r, -1, OT_Link, rec(), 0);
    roadObjCompactTable(r);
    EXPECT_EQ(r->ObjTableSize, 2);
    EXPECT_EQ(r->NextObjId, 1);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 1);
    EXPECT_EQ(roadObjAdd(r, -1, OT_Link, rec(), -1), 2);
    EXPECT_EQ(r->ObjTableSize, 4);

    roadObjAdd(r, -1, OT_Link, rec(), 40);
    roadObjDel(r, 40);
    EXPECT_EQ(roadGetHighestObjId(r), 40);
    roadObjTrimHighest(r);
    EXPECT_EQ(roadGetHighestObjId(r), 2);

    EXPECT_EQ(roadObjSetMark(r, 1, 5), 0);
    EXPECT_EQ(roadObjGetMark(r, 1), 5);
    roadObjResetMarks(r);
    EXPECT_EQ(roadObjGetMark(r, 1), -1);
    EXPECT_EQ(roadObjSetMark(r, 30, 5), -1);

    roadObjClearValid(r, 1);
    EXPECT_EQ(roadObjIsValid(r, 1), 0);
    RoadSetEditMode(r, 1);
    roadObjReportInvalid(r);
    ASSERT_EQ(r->nMsgs, 1);
    EXPECT_STREQ(r->Msgs[0].Text, "Invalid 'Link' object: <ref=1>");
}

namespace {
int nFreed = 0;
void freeRecord(tRoad*, tRoadObj* entry)
{
    free(entry->Record);
    entry->Record = nullptr;
    ++nFreed;
}
} // namespace

/* The highest id that compaction and trimming find: in the last filled slot of the pages, below
 * a page its deletions emptied and pages never made, or among the far ids above them. */
TEST(RoadRegistry, CompactAndTrimFindTheHighestEntry)
{
    struct Case {
        const char* what;
        std::vector<int> add, del;
        int highest;
    };
    const Case cases[] = {
        {"last slot of a page", {0, 1, 63}, {}, 63},
        {"a page emptied by its deletion", {0, 1, 64, 3000}, {3000, 64}, 1},
        {"pages of spaced ids", {0, 1000, 1001, 2000, 2034}, {2034}, 2000},
        {"a far id", {0, 5, 2000000000}, {}, 2000000000},
        {"a far id deleted", {0, 5, 2000000000}, {2000000000}, 5},
    };
    for (const Case& c : cases) {
        for (const bool trim : {false, true}) {
            RoadPtr road(RoadNew());
            tRoad* r = road.get();
            for (int id : c.add)
                ASSERT_EQ(roadObjAdd(r, -1, OT_Route, rec(), id), id) << c.what;
            for (int id : c.del)
                roadObjDel(r, id);
            if (trim)
                roadObjTrimHighest(r);
            else
                roadObjCompactTable(r);
            EXPECT_EQ(roadGetHighestObjId(r), c.highest) << c.what << (trim ? " (trim)" : "");
            if (!trim) {
                EXPECT_GT(r->ObjTableSize, c.highest) << c.what;
            }
        }
    }
}

TEST(RoadRegistry, DeletingTheRoadFreesEveryEntry)
{
    static const tRoadObjOps testOps = {OT_Node1D, OT_Node1D, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, freeRecord, nullptr, nullptr, 0,
                                        nullptr, nullptr, nullptr, nullptr};
    roadObjOpsSetOverride(&testOps);
    nFreed = 0;
    tRoad* road = RoadNew();
    int parent = roadObjAdd(road, -1, OT_Link, rec(), -1);
    for (int i = 0; i < 1000; ++i) {
        int id = roadObjAdd(road, parent, OT_Node1D, malloc(24), -1);
        ASSERT_GE(id, 0);
        if (i > 0)
            roadObjAddDepend(road, id - 1, id);
    }
    roadObjEntry(road, 5)->Tag = strdup("tag");
    RoadDelete(road);
    EXPECT_EQ(nFreed, 1000);
    roadObjOpsSetOverride(nullptr);
}

/* A parent's children and dependants lists grow in the road's store (past 32 slots and past
 * its largest small block) with their order kept; a removal's hole is filled first, and
 * deleting the entries gives each list back. */
TEST(RoadRegistry, ChildrenListsKeepOrderAcrossTheirGrowth)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    const int parent = roadObjAdd(r, -1, OT_Link, rec(), -1);
    std::vector<int> kids;
    for (int i = 0; i < 70; ++i) {
        kids.push_back(roadObjAdd(r, parent, OT_LaneSection, rec(), -1));
        const tRoadObjPtrList& c = roadObjChildren(roadObjEntry(r, parent));
        ASSERT_EQ(c.n, i + 1);
        const unsigned atLeast = std::max(i + 1, 2);
        EXPECT_EQ(c.nSlots, static_cast<int>(std::bit_ceil(atLeast)));
        for (int k = 0; k <= i; ++k)
            ASSERT_EQ(c.Slots[k]->Id, kids[static_cast<size_t>(k)]) << i;
        for (int k = i + 1; k < c.nSlots; ++k)
            ASSERT_EQ(c.Slots[k], nullptr);
        /* each kid depends on the parent: the dependants list grows alike */
        ASSERT_EQ(roadObjAddDepend(r, parent, kids.back()), 0);
    }
    roadObjDel(r, kids[5]);
    const int late = roadObjAdd(r, parent, OT_LaneSection, rec(), -1);
    EXPECT_EQ(roadObjChildren(roadObjEntry(r, parent)).Slots[5]->Id, late);
    EXPECT_EQ(roadObjDependants(roadObjEntry(r, parent)).n, 69);
    kids[5] = late;   /* it took the id given back */
    for (size_t k = 0; k + 1 < kids.size(); ++k)
        roadObjDel(r, kids[k]);
    roadObjDel(r, parent);
    EXPECT_EQ(roadObjEntry(r, kids.back())->Parent, nullptr);
}

/*
 * Tests the sorted containers along a road: node lists that own their nodes, object lists that
 * only point to objects, and an index that sorts points by x and by y. Node searches return the
 * interval that holds s, with a tolerance of 1e-9 at the nodes, and insertions and deletions must
 * keep order, links and registry entries in step. Small wrapper structs release each list at the
 * end of its scope. The registration tests also install a global operations override and remove it
 * again.
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using roadtest::RoadPtr;

namespace {

// Derives from the library struct so that a List can be passed to its functions directly. It
// begins empty, with no array, and the destructor clears it. Since that uses Road, a List must go
// out of scope before its road does, which declaring it after the road ensures.
struct List : tRoadNodeList {
    tRoad* Road;
    List(int kind, tRoad* road = nullptr, int owner = -1) : tRoadNodeList{0, 0, kind, owner,
                                                                          nullptr}, Road(road) {}
    ~List() { roadNodeListClear(Road, this); }
    // Valid only for indexes from 0 to Count - 1; there is no check.
    double s(int i) const { return Items[i]->s; }
};

// Stops at the first refused value and leaves the nodes inserted before it in the list. A null
// record asks for a node with default content.
int insertAll(List& l, std::initializer_list<double> ss)
{
    for (double s : ss) {
        if (roadNodeListInsert(l.Road, &l, s, nullptr, -1) < 0)
            return -1;
    }
    return 0;
}

TEST(RoadNodeList, FindTable)
{
    List l(NK_Node2D);
    ASSERT_EQ(insertAll(l, {0, 10, 20}), 0);
    // 9.9999999 is 1e-7 short of the node at 10 and stays in interval 0; 9.9999999995 is only
    // 5e-10 short and counts as on the node. The end, 20, belongs to the last interval, so the
    // highest result is Count - 2.
    const struct { double s; int want; } cases[] = {
        {0, 0}, {20, 1}, {9.9999999, 0}, {9.9999999995, 1}, {20.000001, -1}, {-0.5, -1},
        {15, 1}, {10.0000000005, 1}, {std::nan(""), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roadNodeListFind(&l, c.s, -1, nullptr), c.want) << c.s;
    EXPECT_EQ(roadNodeListFind(nullptr, 1, -1, nullptr), -1);
}

/* The search over lists of every length from 2 nodes (odd and even counts, a power of two and
 * one more) finds the interval of each s: at, just below and just above every node and between
 * them. A NaN is no s: it is neither found nor inserted, so the list stays sorted. */
TEST(RoadNodeList, FindOverEveryLength)
{
    for (int n = 2; n <= 17; n++) {
        List l(NK_Node2D);
        for (int k = 0; k < n; k++)
            ASSERT_GE(roadNodeListInsert(nullptr, &l, 3.0 * k, nullptr, -1), 0);
        for (int k = 0; k < n; k++)
            for (double d : {-2e-9, -0.5e-9, 0.0, 0.5e-9, 2e-9, 1.5}) {
                const double s = 3.0 * k + d;
                // For nodes 0, 3, 6: 3 - 2e-9 lies in interval 0, while 3 - 0.5e-9 already counts
                // as node 3 and gives 1. The last node gives n - 2 = 1, and 7.5 is beyond the end
                // and gives -1.
                int want = s < 3.0 * (n - 1) - 1e-9 ? k - (d < -1e-9) : n - 2;
                if (s < -1e-9 || s > 3.0 * (n - 1) + 1e-9)
                    want = -1;
                EXPECT_EQ(roadNodeListFind(&l, s, -1, nullptr), want) << n << " nodes, s " << s;
            }
        // Comparisons with NaN are false, so a search built on them could put it at an arbitrary
        // place and break the order.
        EXPECT_LT(roadNodeListInsert(nullptr, &l, std::nan(""), nullptr, -1), 0);
        ASSERT_EQ(l.Count, n);
        for (int k = 0; k < n; k++)
            EXPECT_EQ(l.s(k), 3.0 * k);
    }
}

TEST(RoadNodeList, HintedFindReportsDirection)
{
    List l(NK_Node2D);
    ASSERT_EQ(insertAll(l, {0, 10, 20, 30}), 0);
    // 7 is not a direction the search reports, so it shows whether dir was written.
    int dir = 7;
    // 25 lies one interval after the hint, so dir becomes 1. The next call goes one interval back
    // from its hint and gets 0.
    EXPECT_EQ(roadNodeListFind(&l, 25, 1, &dir), 2);
    EXPECT_EQ(dir, 1);
    dir = 7;
    EXPECT_EQ(roadNodeListFind(&l, 15, 2, &dir), 1);
    EXPECT_EQ(dir, 0);
    dir = 7;
    EXPECT_EQ(roadNodeListFind(&l, 5, 2, &dir), 0);   /* two intervals back: binary search */
    EXPECT_EQ(dir, 7);
    EXPECT_EQ(roadNodeListFind(&l, 12, 1, &dir), 1);
}

/* A walk's search finds what the plain search finds, from any last piece: forward in small and
 * large steps, backwards, at the nodes and within the tolerance around them, off both ends, NaN,
 * and nodes closer than the tolerance. */
TEST(RoadNodeList, FindAlongAgreesWithThePlainSearch)
{
    List l(NK_Node2D);
    ASSERT_EQ(insertAll(l, {0, 10, 10.0000000001, 20, 30, 45}), 0);
    const double walk[] = {0, 2, 4, 9.9999999995, 10, 10.0000000005, 12, 19.9999999999, 20,
                           20.0000000001, 35, 44.9999999995, 45, 45.0000000005, 46, 15, 3,
                           -1e-10, -1, 31, std::nan("")};
    // The starts include -1 and indexes past the last interval, so an unusable last value must not
    // be trusted as a position.
    for (int start = -1; start < 7; start++) {
        int last = start;
        for (double s : walk) {
            const int want = roadNodeListFind(&l, s, -1, nullptr);
            // last is input and output. After a miss it holds -1, and the next search has to
            // recover from that.
            EXPECT_EQ(roadNodeListFindAlong(&l, s, &last), want) << s << " from " << start;
            EXPECT_EQ(last, want);
        }
    }
    int last = 0;
    EXPECT_EQ(roadNodeListFindAlong(nullptr, 1, &last), -1);
}

TEST(RoadNodeList, InsertKeepsOrderAndLinks)
{
    List l(NK_Node2D);
    // The first insertion allocates two slots; the third finds them full and doubles the array to
    // four.
    EXPECT_EQ(roadNodeListInsert(nullptr, &l, 10, nullptr, -1), 0);
    EXPECT_EQ(l.Capacity, 2);
    EXPECT_EQ(roadNodeListInsert(nullptr, &l, 0, nullptr, -1), 0);       /* in front */
    EXPECT_EQ(roadNodeListInsert(nullptr, &l, 5, nullptr, -1), 1);       /* between */
    EXPECT_EQ(l.Capacity, 4);
    const tRoadNodeHead* at5 = l.Items[1];
    const tRoadNodeHead* at10 = l.Items[2];
    EXPECT_EQ(roadNodeListInsert(nullptr, &l, 30, nullptr, -1), 3);      /* appended */
    ASSERT_EQ(l.Count, 4);
    /* Registry entries point at the nodes: an insertion moves pointers, never nodes. */
    EXPECT_EQ(l.Items[1], at5);
    EXPECT_EQ(l.Items[2], at10);
    // The links are those of the final order 0, 5, 10, 30: the node at 5 points to 10, and the one
    // at 10 has ds = 30 - 10 = 20. The last node has no successor and a ds of 0.
    EXPECT_DOUBLE_EQ(l.Items[1]->sNext, 10);
    EXPECT_DOUBLE_EQ(l.Items[2]->ds, 20);
    EXPECT_DOUBLE_EQ(l.Items[3]->ds, 0);

    /* Replacement at equal s keeps the count and takes the new content. */
    tRoadNode2D rec = {};
    // The id has to be set by hand: the zeroed struct would hold 0, which is a possible registry
    // id, while -1 means none.
    rec.Head.Id = -1;
    rec.x = 42;
    // 5e-10 from the node at 10 is within the tolerance, so no fifth node appears. The node takes
    // over the record's content and the new s as well.
    EXPECT_EQ(roadNodeListInsert(nullptr, &l, 10.0000000005, &rec, -1), 2);
    EXPECT_EQ(l.Count, 4);
    EXPECT_DOUBLE_EQ(reinterpret_cast<tRoadNode2D*>(l.Items[2])->x, 42);
    EXPECT_DOUBLE_EQ(l.s(2), 10.0000000005);

    List neg(NK_Node2D);
    ASSERT_EQ(insertAll(neg, {-10, 0}), 0);
    EXPECT_EQ(roadNodeListInsert(nullptr, &neg, -5, nullptr, -1), -1);
    EXPECT_EQ(roadNodeListInsert(nullptr, &neg, -15, nullptr, -1), 0);

    List bad(12);
    // A kind without a node size cannot be allocated, so the insertion is refused.
    EXPECT_EQ(roadNodeListInsert(nullptr, &bad, 1, nullptr, -1), -1);
    EXPECT_EQ(roadNodeSize(0), -1);
    EXPECT_EQ(roadNodeSize(10), -1);
}

TEST(RoadNodeList, DeletionRepairsAndFreesArray)
{
    List l(NK_Node2D);
    // A capacity set beforehand is used for the first allocation. The fourth node then doubles it
    // to 6.
    l.Capacity = 3;
    ASSERT_EQ(insertAll(l, {0, 10, 20, 30}), 0);
    EXPECT_EQ(l.Capacity, 6);
    EXPECT_EQ(roadNodeListDelIdx(nullptr, &l, 3), 0);
    // The node that becomes last gets its own s as sNext and a ds of 0, as if it had been appended
    // last. The vacated slot is nulled.
    EXPECT_DOUBLE_EQ(l.Items[2]->sNext, 20);
    EXPECT_DOUBLE_EQ(l.Items[2]->ds, 0);
    EXPECT_EQ(l.Items[3], nullptr);
    EXPECT_EQ(roadNodeListDelIdx(nullptr, &l, 3), -1);
    EXPECT_EQ(roadNodeListDel(nullptr, &l, l.Items[0]), 0);
    EXPECT_DOUBLE_EQ(l.s(0), 10);
    // The address of something that is not in the list: deletion by pointer looks it up among the
    // items and refuses it.
    int other = 0;
    EXPECT_EQ(roadNodeListDel(nullptr, &l, &other), -1);

    roadNodeListDelRange(nullptr, &l, 0, l.Count - 1);
    EXPECT_EQ(l.Count, 0);
    EXPECT_EQ(l.Items, nullptr);
    EXPECT_EQ(roadNodeListInsert(nullptr, &l, 1, nullptr, -1), 0);
    // Freeing the array kept Capacity at 6, so the list allocates at its former size again.
    EXPECT_EQ(l.Capacity, 6);
    /* Emptied node by node, the list still has its array: a clear frees it. */
    EXPECT_EQ(roadNodeListDelIdx(nullptr, &l, 0), 0);
    EXPECT_EQ(l.Count, 0);
    ASSERT_NE(l.Items, nullptr);
    roadNodeListClear(nullptr, &l);
    EXPECT_EQ(l.Items, nullptr);
}

TEST(RoadNodeList, ResortAndMerge)
{
    List l(NK_Node2D);
    ASSERT_EQ(insertAll(l, {0, 10, 20}), 0);
    // Writing s directly leaves order and links stale, and the searches rely on both. Resorting
    // turns 25, 10, 20 into 10, 20, 25 and rebuilds the links.
    l.Items[0]->s = 25;   /* moved by its owner */
    roadNodeListResort(nullptr, &l);
    ASSERT_EQ(l.Count, 3);
    EXPECT_DOUBLE_EQ(l.s(0), 10);
    EXPECT_DOUBLE_EQ(l.s(2), 25);
    EXPECT_DOUBLE_EQ(l.Items[1]->sNext, 25);

    List other(NK_Node2D);
    ASSERT_EQ(insertAll(other, {5, 20, 30}), 0);
    // 20 occurs in both lists and replaces instead of adding, so 3 + 3 nodes give 5. The source
    // list is only read.
    EXPECT_EQ(roadNodeListMerge(nullptr, &l, &other), 0);
    EXPECT_EQ(l.Count, 5);   /* 5, 10, 20, 25, 30 */
    EXPECT_EQ(other.Count, 3);
    List wrongKind(NK_Node1D);
    EXPECT_EQ(roadNodeListMerge(nullptr, &l, &wrongKind), -1);
}

/* Nodes of a list with an owner are registry objects under it and get registered. */
TEST(RoadNodeList, OwnedNodesAreRegisteredAndAutomaticNodesDoNotReplace)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    // Static because the callback is a captureless lambda, which can reach no local variable. It
    // is zeroed at run time since its value would survive a repeated test.
    static int registered;
    registered = 0;
    // Also static: the override is passed by address and has to outlive its use.
    static const tRoadObjOps ops = [] {
        tRoadObjOps o = {};
        o.TypeLo = o.TypeHi = OT_Node1D;
        o.Predecessors = [](tRoad*, const tRoadObj*, int, tRoadUpdVisit, void*) { ++registered; };
        return o;
    }();
    roadObjOpsSetOverride(&ops);
    // The owner needs only some address as its record; its content does not matter here.
    int record = 0;
    int owner = roadObjAdd(road.get(), -1, OT_ElevProfile, &record, -1);
    ASSERT_GE(owner, 0);
    {
        // The inner scope destroys the list while the road still exists. Its nodes leave the
        // registry with it, and the count afterwards is 1, the owner alone.
        List l(NK_Node1D, road.get(), owner);
        ASSERT_EQ(insertAll(l, {0, 10}), 0);
        EXPECT_EQ(registered, 2);
        const int id = l.Items[1]->Id;
        ASSERT_GE(id, 0);
        // The registry entry points at the node itself, so a node that moved in memory without an
        // update here would leave it dangling.
        EXPECT_EQ(roadObjEntry(road.get(), id)->Record, l.Items[1]);
        EXPECT_EQ(RoadGetObjectParent(road.get(), id, nullptr), owner);

        tRoadNode1D autoNode = {};
        autoNode.Head.Id = -1;
        // This reference marks the node as automatic. Such a node gives way to one already at its
        // s: the call reports ROAD_NODE_AUTO_EXISTS and neither changes the list nor registers an
        // object.
        autoNode.RefObj = ROAD_NODE_AUTO_REF;
        autoNode.Value = 5;
        const int objs = roadGetObjCount(road.get());
        EXPECT_EQ(roadNodeListInsert(road.get(), &l, 10, &autoNode, -1), ROAD_NODE_AUTO_EXISTS);
        EXPECT_EQ(l.Count, 2);
        EXPECT_EQ(roadGetObjCount(road.get()), objs);
        EXPECT_EQ(l.Items[1]->Id, id);

        /* The same record with the node's id replaces the content in place. */
        autoNode.Head.Id = id;
        EXPECT_EQ(roadNodeListInsert(road.get(), &l, 10, &autoNode, id), 1);
        EXPECT_DOUBLE_EQ(reinterpret_cast<tRoadNode1D*>(l.Items[1])->Value, 5);
        EXPECT_EQ(roadObjEntry(road.get(), id)->Record, l.Items[1]);

        roadNodeListResort(road.get(), &l);
        EXPECT_EQ(roadObjEntry(road.get(), id)->Record, l.Items[1]);
        EXPECT_EQ(roadGetObjCount(road.get()), objs);

        EXPECT_EQ(roadNodeListDelIdx(road.get(), &l, 1), 0);
        // Deleting the node must also remove its entry, or the id would still lead to freed
        // memory.
        EXPECT_EQ(roadObjEntry(road.get(), id), nullptr);
    }
    EXPECT_EQ(roadGetObjCount(road.get()), 1);
    roadObjOpsSetOverride(nullptr);

    /* Without an owner nothing is registered. */
    registered = 0;
    roadObjOpsSetOverride(&ops);
    // The road is given but the owner is -1, and the owner is what decides: no id is assigned and
    // the callback stays silent.
    List free(NK_Node1D, road.get(), -1);
    ASSERT_EQ(insertAll(free, {0, 1}), 0);
    EXPECT_EQ(free.Items[0]->Id, -1);
    EXPECT_EQ(registered, 0);
    roadObjOpsSetOverride(nullptr);
}

/* ---------------- Object lists and the x/y index ---------------- */

struct Obj : tRoadObjPlace {
    // Start and end of the range are both s, so an object covers no length until a test sets
    // sRange[1]. The id -1 means unregistered.
    explicit Obj(double s = 0, double x = 0, double y = 0) : tRoadObjPlace{{x, y, 0}, {s, s}, -1} {}
};

// Frees the slots at the end of its scope. The objects are the tests' own locals, so the list must
// not free them.
struct ObjList : tRoadObjList {
    tRoad* road;
    explicit ObjList(tRoad* r = nullptr) : tRoadObjList{0, 0, nullptr}, road(r) {}
    ~ObjList() { roadObjListFree(road, this); }
    // Compares addresses, since objects with equal starts could not be told apart by value.
    int indexOf(const Obj& o) const
    {
        for (int i = 0; i < Count; ++i)
            if (Items[i] == &o)
                return i;
        return -1;
    }
};

TEST(RoadObjList, EqualStartsGoBehindExceptAtTheFirst)
{
    /* The slots are the allocator's without a road and the road store's with one. */
    RoadPtr road(RoadNew());
    for (tRoad* r : {static_cast<tRoad*>(nullptr), road.get()}) {
        ObjList l(r);
        Obj a(5), b(10), c(10), d(10), e(10);
        // b to e all start at 10, and each goes behind those already there, so insertion order is
        // kept. The fifth object makes the capacity 8.
        for (Obj* o : {&a, &b, &c, &d, &e})
            ASSERT_EQ(roadObjListInsert(r, &l, o), 0);
        EXPECT_EQ(l.indexOf(a), 0);
        EXPECT_EQ(l.indexOf(b), 1);
        EXPECT_EQ(l.indexOf(e), 4);
        EXPECT_EQ(l.Capacity, 8);
        for (int i = l.Count; i < l.Capacity; ++i)
            EXPECT_EQ(l.Items[i], nullptr) << i;   /* grown slots are cleared */

        // Inserted into 5, 7, 9. A start of 5, or one within 1e-9 of it, goes behind the first
        // object; 4.99 goes in front, and 8 lands between 7 and 9.
        const struct { double s; int want; } cases[] = {{5, 1}, {4.9999999995, 1}, {4.99, 0}, {8, 2}};
        for (const auto& cs : cases) {
            ObjList m(r);
            Obj x(5), y(7), z(9), n(cs.s);
            for (Obj* o : {&x, &y, &z, &n})
                ASSERT_EQ(roadObjListInsert(r, &m, o), 0);
            EXPECT_EQ(m.indexOf(n), cs.want) << cs.s;
        }
        EXPECT_EQ(roadObjListInsert(r, &l, nullptr), -1);
    }
}

TEST(RoadObjList, FindRemoveAndSort)
{
    ObjList l;
    Obj a(0), b(10), c(20), stranger(3);
    for (Obj* o : {&a, &b, &c})
        ASSERT_EQ(roadObjListInsert(nullptr, &l, o), 0);
    // Unlike the node search, this one never misses here: before the first start it gives 0 and
    // after the last start the last index. In between it is the last object that starts at or
    // before s.
    EXPECT_EQ(roadObjListFind(&l, -3), 0);
    EXPECT_EQ(roadObjListFind(&l, 25), 2);
    EXPECT_EQ(roadObjListFind(&l, 10), 1);
    EXPECT_EQ(roadObjListFind(&l, 15), 1);

    // Removing an object that is not in the list changes nothing.
    roadObjListRemove(&l, &stranger);
    EXPECT_EQ(l.Count, 3);
    roadObjListRemove(&l, &b);
    EXPECT_EQ(l.Count, 2);
    EXPECT_EQ(l.indexOf(c), 1);

    // The list is not told about the new start, so a is out of order until the sort.
    a.sRange[0] = 30;   /* moved during an update */
    roadObjListSort(nullptr, &l);
    EXPECT_EQ(l.indexOf(c), 0);
    EXPECT_EQ(l.indexOf(a), 1);
}

TEST(RoadObjList, CoverSplitsAtStartsAndEnds)
{
    RoadPtr road(RoadNew());
    int rec = 0;
    Obj a(2), b(4);
    // a now reaches from 2 to 6 and b from 4 to 8, so they overlap between 4 and 6.
    a.sRange[1] = 6;
    b.sRange[1] = 8;
    /* A type that frees no record of its own: these records are the test's. */
    a.ObjId = roadObjAdd(road.get(), -1, OT_Mount, &rec, -1);
    b.ObjId = roadObjAdd(road.get(), -1, OT_Mount, &rec, -1);
    ObjList l;
    roadObjListInsert(nullptr, &l, &a);
    roadObjListInsert(nullptr, &l, &b);
    int n = 0;
    tRoadCover* cover = roadObjListCover(road.get(), &l, 10, &n);
    ASSERT_NE(cover, nullptr);
    /* [0,2) empty, [2,4) a, [4,6) a b, [6,8) b, [8,10) empty */
    ASSERT_EQ(n, 5);
    const int objs[] = {0, 1, 2, 1, 0};
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(cover[i].nObjs, objs[i]) << i;
    EXPECT_DOUBLE_EQ(cover[0].s0, 0);
    EXPECT_DOUBLE_EQ(cover[4].s1, 10);
    EXPECT_EQ(cover[1].Objs[0].Flags, 1);
    // The entries carry object arrays of their own, so the count is needed to free them along with
    // the outer array.
    roadFreeEntryArray(cover, n);

    // Objects that are no longer valid are left out of the cover. With none remaining the result
    // is null, not one empty piece.
    roadObjClearValid(road.get(), a.ObjId);
    roadObjClearValid(road.get(), b.ObjId);
    EXPECT_EQ(roadObjListCover(road.get(), &l, 10, &n), nullptr);
    roadFreeEntryArray(nullptr, 3);
}

TEST(RoadXYIndex, SortsBothAxesAndGrows)
{
    tRoadXYIndex idx = {};
    double recs[12][2];
    for (int i = 0; i < 12; ++i) {
        // 7 and 12 share no factor, so i * 7 mod 12 yields every value from 0 to 11 once (0, 7, 2,
        // 9, ...), while y simply falls from 11 to 0.
        recs[i][0] = (i * 7) % 12;   /* x order differs from y order */
        recs[i][1] = 11 - i;
        ASSERT_EQ(roadXYIndexInsert(&idx, recs[i], recs[i]), 0);
        // Nine entries fit into 10 slots. The tenth fills them, and the arrays double at once and
        // not only with the eleventh.
        if (i == 8) {
            EXPECT_EQ(idx.Capacity, 10);
        }
        if (i == 9) {
            EXPECT_EQ(idx.Capacity, 20);
        }
    }
    // Both arrays point to the same records, one in x order and one in y order, so each is checked
    // on its own coordinate.
    for (int i = 1; i < idx.Count; ++i) {
        EXPECT_LE(idx.ByX[i - 1][0], idx.ByX[i][0]);
        EXPECT_LE(idx.ByY[i - 1][1], idx.ByY[i][1]);
    }
    const double key[2] = {5.5, 2.5};
    // Both axes hold 0 to 11, so position equals value: the last x not above 5.5 is at 5 and the
    // last y not above 2.5 at 2. Axis 2 does not exist.
    EXPECT_EQ(roadXYIndexFind(&idx, key, 0), 5);
    EXPECT_EQ(roadXYIndexFind(&idx, key, 1), 2);
    EXPECT_EQ(roadXYIndexFind(&idx, key, 2), -1);
    roadXYIndexFree(&idx);

    tRoadTrfSignSel sel = {};
    // A selection without a road to search is refused, just like a null one.
    EXPECT_EQ(roadTrfSignListFill(&sel), -1);
    EXPECT_EQ(roadTrfSignListFill(nullptr), -1);
}

} // namespace

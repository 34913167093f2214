// Text parameter records: layouts, copies, conversion to and from objects, and the names that
// registry entries keep through adding, setting and writing.
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtLayout.h"
#include "road/files/roadParTxtRec.h"
#include "road/geometry/roadLink.h"
#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using roadtest::RoadPtr;

namespace {

/* A record that frees itself. */
struct TxtRecord {
    int type;
    tRoadParTxt* p = nullptr;
    explicit TxtRecord(int t) : type(t) { EXPECT_EQ(roadParTxtNew(t, &p), 0); }
    ~TxtRecord() { roadParTxtDelete(&p, type); }
    void set(int k, const char* v)
    {
        free(p[k].Text);
        p[k].Text = v != nullptr ? strdup(v) : nullptr;
    }
    std::string at(int k) const { return p[k].Text != nullptr ? p[k].Text : "<null>"; }
};

char** strArray(std::initializer_list<const char*> v)
{
    auto** a = static_cast<char**>(calloc(v.size(), sizeof(char*)));
    size_t i = 0;
    for (const char* s : v)
        a[i++] = s != nullptr ? strdup(s) : nullptr;
    return a;
}

struct LinkRoad {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink built;
    int link = -1;
    LinkRoad()
    {
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 100)};
        built = roadeval::addLink(r, spec);
        link = built.ObjId;
    }
    /* A link record: straight from (0,0) to (100,0), friction and road type as given. */
    static void fill(TxtRecord& t, const char* z0, const char* friction, const char* rst)
    {
        const char* v[15] = {"0", "0", z0, "100", "0", "0", "0", "0", friction,
                             "-1", "-1", "-1", "-1", rst, nullptr};
        for (int k = 0; k < 15; ++k)
            t.set(k, v[k]);
    }
};

} // namespace

TEST(RoadParTxt, SlotCountsFollowTheTypeLayouts)
{
    struct Case {
        int type, slots;
    };
    const Case cases[] = {{OT_Junction, 6},     {OT_Link, 15},      {OT_Segment, 31},
                          {OT_Node1D, 9},       {OT_Lane, 9},       {OT_LatOffset, 2},
                          {OT_BumpMesh, 29},    {OT_TrfSign, 30},   {OT_TrfBarrier, 26},
                          {OT_RoadSurface, 14}, {OT_MarkerUser, 10}, {OT_LanePath, 4},
                          {OT_ConPath, 10},     {OT_Route, -1},     {OT_BgImage, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(roadParTxtCount(c.type), c.slots) << c.type;
    /* A reader's record keeps its slots in itself: every type's record fits. */
    int most = 0;
    for (int type = 0; type < 2000; ++type)
        most = std::max(most, roadParTxtCount(type));
    EXPECT_LE(most, ROAD_PARTXT_MAX_SLOTS);
    /* ... and a conversion holds every type's parameter record in place. */
    for (int type = 0; type < 2000; ++type)
        EXPECT_LE(roadParamSize(type), static_cast<int>(roadpartxt::tParamHold::InPlace)) << type;
    EXPECT_FALSE(tRoadParTxtRec(OT_BgImage));
    EXPECT_TRUE(tRoadParTxtRec(OT_Segment));

    /* Types added with an empty parameter record have no text record; others are refused. */
    tRoadParTxt* p = reinterpret_cast<tRoadParTxt*>(1);
    EXPECT_EQ(roadParTxtNew(OT_Route, &p), 0);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<tRoadParTxt*>(1);
    EXPECT_EQ(roadParTxtNew(OT_BgImage, &p), -1);
    EXPECT_EQ(p, nullptr);
}

// Every record type with filled slots and sub-arrays copies deeply and clears clean (ASan
// reports a leak, a double free or an access beyond an array).
/* A count slot reads as strtol reads it in base 10 after blanks and tabs: 0 for no number or one
 * below 1, one more than the largest count for anything above it; a table of edge cases. */
TEST(RoadParTxt, CountSlotsReadAsStrtol)
{
    const int most = 1 << 24;   /* the largest count a record takes */
    const struct {
        const char* Text;
        int Want;
    } cases[] = {
        {"3", 3},          {"  3", 3},        {"\t12", 12},     {"007", 7},       {"3x", 3},
        {"5 ", 5},         {"+4", 4},         {"-2", 0},         {"0", 0},         {"x", 0},
        {"", 0},           {" \n6", 6},       {"123456789", most + 1},            {"16777216", most},
        {"16777217", most + 1},               {"00000000016", 16}, {"99999999999999999999", most + 1},
    };
    TxtRecord rec(OT_Lane);
    for (const auto& c : cases) {
        rec.set(7, c.Text);
        EXPECT_EQ(roadParTxtSlotCount(rec.p, 7), c.Want) << '"' << c.Text << '"';
    }
    rec.set(7, nullptr);
    EXPECT_EQ(roadParTxtSlotCount(rec.p, 7), 0);
}

TEST(RoadParTxt, EveryRecordCopiesAndClearsClean)
{
    for (int type = 0; type < 1300; ++type) {
        const int n = roadParTxtCount(type);
        if (n < 0)
            continue;
        TxtRecord src(type);
        for (int k = 0; k < n; ++k)
            src.set(k, "2");
        /* Arrays behind every count slot, sized by the count of 2. */
        std::vector<int> arrSlots;
        const auto arr = [&](int slot, int len) {
            arrSlots.push_back(slot);
            std::vector<const char*> v(static_cast<size_t>(len), "$n=1");
            auto** a = static_cast<char**>(calloc(static_cast<size_t>(len), sizeof(char*)));
            for (int i = 0; i < len; ++i)
                a[i] = strdup(v[static_cast<size_t>(i)]);
            free(src.p[slot].Text);
            src.p[slot].Arr = a;
        };
        switch (type) {
        case OT_Segment: arr(30, 6); break;
        case OT_ElevProfile: case OT_SlopeProfile: case OT_CamberProfile: arr(3, 18); break;
        case OT_Lane: arr(8, 18); break;
        case OT_LatOffset: arr(1, 18); break;
        case OT_BumpLatProfile: arr(17, 2); arr(18, 2); break;
        case OT_TrfBarrier: arr(25, 4); break;
        case OT_RoadMarking: arr(20, 4); break;
        case OT_RoadSurface: arr(13, 2); break;
        case OT_BumpMesh: {
            arr(26, 3);
            arr(27, 3);
            free(src.p[28].Text);
            src.p[28].Rows = static_cast<char***>(calloc(2, sizeof(char**)));
            src.p[28].Rows[0] = strArray({"1", "2"});
            src.p[28].Rows[1] = strArray({"3", "$g=4"});
            break;
        }
        default: break;
        }
        TxtRecord dup(type);
        ASSERT_EQ(roadParTxtDup(src.p, dup.p, type), 0) << type;
        for (int k = 0; k < n; ++k) {
            if (src.p[k].Text == nullptr)
                continue;
            EXPECT_NE(dup.p[k].Text, src.p[k].Text) << type << " slot " << k;
        }
        if (type == OT_BumpMesh) {
            arrSlots.push_back(28);
            EXPECT_STREQ(dup.p[28].Rows[1][1], "$g=4");
        }
        /* A move makes the same record; the source keeps copies of what the conversion does not
         * take (its counts among them) and its arrays, which its clear still frees by the counts. */
        TxtRecord moved(type);
        ASSERT_EQ(roadParTxtMove(src.p, moved.p, type), 0) << type;
        size_t left = 0;
        for (int k = 0; k < n; ++k) {
            if (std::find(arrSlots.begin(), arrSlots.end(), k) != arrSlots.end()) {
                EXPECT_NE(moved.p[k].Arr, src.p[k].Arr) << type << " slot " << k;
                EXPECT_EQ(moved.p[k].Arr == nullptr, dup.p[k].Arr == nullptr)
                    << type << " slot " << k;
                continue;
            }
            EXPECT_STREQ(moved.p[k].Text, dup.p[k].Text) << type << " slot " << k;
            if (src.p[k].Text != nullptr) {
                EXPECT_STREQ(src.p[k].Text, dup.p[k].Text) << type << " slot " << k;
                EXPECT_NE(src.p[k].Text, moved.p[k].Text) << type << " slot " << k;
                ++left;
            }
        }
        EXPECT_LT(left, static_cast<size_t>(n)) << type;   /* something moved */
        if (type == OT_BumpMesh) {
            EXPECT_STREQ(moved.p[28].Rows[1][1], "$g=4");
        }
        roadParTxtClear(moved.p, type);
        roadParTxtClear(dup.p, type);
        roadParTxtClear(dup.p, type);   /* a second clear finds only NULL slots */
    }
}

TEST(RoadParTxt, CopiesFollowTheCountSlots)
{
    /* A segment without points copies and clears without touching slot 30. */
    TxtRecord seg(OT_Segment);
    seg.set(0, "0");
    seg.set(29, "0");
    TxtRecord segCopy(OT_Segment);
    ASSERT_EQ(roadParTxtDup(seg.p, segCopy.p, OT_Segment), 0);
    EXPECT_EQ(segCopy.p[30].Arr, nullptr);

    /* A mesh with nu but no nv copies only its scalar slots. */
    TxtRecord mesh(OT_BumpMesh);
    mesh.set(24, "2");
    mesh.set(25, "0");
    free(mesh.p[26].Text);
    mesh.p[26].Arr = strArray({"0", "1", "2"});
    TxtRecord meshCopy(OT_BumpMesh);
    ASSERT_EQ(roadParTxtDup(mesh.p, meshCopy.p, OT_BumpMesh), 0);
    EXPECT_EQ(meshCopy.at(24), "2");
    EXPECT_EQ(meshCopy.p[26].Arr, nullptr);

    /* A shallow lane copy shares the scalar texts but owns its node sub-records. */
    TxtRecord lane(OT_Lane);
    lane.set(0, "3.5");
    lane.set(7, "1");
    free(lane.p[8].Text);
    lane.p[8].Arr = strArray({"-1", "-1", "0", "3", "-999", "-999", "-999", "0", "1"});
    tRoadParTxt shallow[9];
    ASSERT_EQ(roadParTxtCopy(lane.p, shallow, OT_Lane, 0), 0);
    EXPECT_EQ(shallow[0].Text, lane.p[0].Text);
    ASSERT_NE(shallow[8].Arr, nullptr);
    EXPECT_NE(shallow[8].Arr[3], lane.p[8].Arr[3]);
    EXPECT_STREQ(shallow[8].Arr[3], "3");
    roadStrArrayFree(shallow[8].Arr, 9);
    free(shallow[8].Arr);
}

TEST(RoadParTxt, LinkKeepsItsNamedValueThroughAddAndGet)
{
    LinkRoad f;
    TxtRecord rec(OT_Link);
    LinkRoad::fill(rec, "$Z=0", nullptr, "2");
    rec.set(1, "20");
    rec.set(3, "$X=5");   /* the end point's x */
    rec.set(4, "20");
    const int id = roadAddObjectParTxtAuto(f.r, -1, -1, OT_Link, rec.p, -1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(rec.at(3), "$X=5");   /* the caller's record is not changed */

    TxtRecord out(OT_Link);
    ASSERT_EQ(roadGetObjectParTxt(f.r, id, OT_Link, out.p), 0);
    tRoadLinkParam lp = {};
    ASSERT_EQ(RoadGetLink(f.r, id, &lp), 0);
    char want[64];
    snprintf(want, sizeof want, "$X=%.15g", lp.Node1[0]);
    free(lp.Material);
    EXPECT_EQ(out.at(3), want);
    EXPECT_EQ(out.at(2), "$Z=0");
    EXPECT_EQ(out.at(8), "1");      /* an empty friction is 1 */
    EXPECT_EQ(out.at(13), "2");     /* outside write mode the road type is a number */
    EXPECT_EQ(out.at(14), "");

    roadParTxtClear(out.p, OT_Link);
    f.r->StateFlags |= ROAD_SF_WRITING;
    ASSERT_EQ(roadGetObjectParTxt(f.r, id, OT_Link, out.p), 0);
    f.r->StateFlags &= ~ROAD_SF_WRITING;
    EXPECT_EQ(out.at(13), "motorway");

    /* Asked as another type: -1 and the record untouched. */
    TxtRecord junc(OT_Junction);
    junc.set(0, "keep");
    EXPECT_EQ(roadGetObjectParTxt(f.r, id, OT_Junction, junc.p), -1);
    EXPECT_EQ(junc.at(0), "keep");
}

/* An entry keeps a name record only where it names a value: a record that is given away or
 * copied alike, and the names come back on a get either way. */
TEST(RoadParTxt, EntriesKeepNameRecordsOnlyWithNames)
{
    struct Case {
        const char* EndX;
        bool Given;
        bool Kept;
    };
    const Case cases[] = {{"5", false, false}, {"5", true, false}, {"$X=5", false, true},
                          {"$X=5", true, true}, {"$(X=5)", true, true}};
    for (const Case& c : cases) {
        LinkRoad f;
        TxtRecord rec(OT_Link);
        LinkRoad::fill(rec, "0", nullptr, "2");
        rec.set(1, "20");
        rec.set(3, c.EndX);
        rec.set(4, "20");
        const int id = c.Given ? roadAddObjectParTxtGiven(f.r, -1, 0, OT_Link, rec.p, -1, -1, -1)
                               : roadAddObjectParTxt(f.r, -1, 0, OT_Link, rec.p, -1, -1, -1);
        ASSERT_GE(id, 0) << c.EndX;
        const tRoadParTxt* names = roadObjEntry(f.r, id)->ParTxt;
        EXPECT_EQ(names != nullptr, c.Kept) << c.EndX << ' ' << c.Given;
        EXPECT_EQ(roadParTxtHasNames(names, OT_Link), c.Kept);

        TxtRecord out(OT_Link);
        ASSERT_EQ(roadGetObjectParTxt(f.r, id, OT_Link, out.p), 0);
        EXPECT_EQ(out.at(3), c.Kept ? "$X=5" : "5") << c.EndX << ' ' << c.Given;
        EXPECT_EQ(out.at(1), "20");
    }
}

TEST(RoadParTxt, ConversionFailuresAndDefaults)
{
    tRoad* r = RoadNew();
    TxtRecord link(OT_Link);
    LinkRoad::fill(link, "$name", nullptr, "1");   /* no equals sign: no value */
    tRoadLinkParam lp = {};
    EXPECT_EQ(roadParTxtToParam(r, nullptr, link.p, &lp, nullptr, OT_Link), -1);
    EXPECT_EQ(link.at(0), "<null>");   /* slots before it are already names */
    EXPECT_EQ(link.at(2), "name");     /* the failing slot keeps its name */
    EXPECT_EQ(link.at(3), "100");      /* slots after it keep their texts */
    roadParamClear(r, OT_Link, &lp);

    TxtRecord junc(OT_Junction);
    junc.set(0, "1");
    tRoadJunctionParam jp = {};
    ASSERT_EQ(roadParTxtToParam(r, nullptr, junc.p, &jp, nullptr, OT_Junction), 0);
    EXPECT_EQ(jp.Friction, 0.0);   /* only a link's friction defaults to 1 */
    roadParamClear(r, OT_Junction, &jp);

    TxtRecord empty(OT_Link);
    tRoadLinkParam lp2 = {};
    ASSERT_EQ(roadParTxtToParam(r, nullptr, empty.p, &lp2, nullptr, OT_Link), 0);
    EXPECT_EQ(lp2.Friction, 1.0);
    roadParamClear(r, OT_Link, &lp2);

    /* A lane's width nodes come out as a list of their own; a node that does not convert fails
     * the record and leaves no list. */
    for (const char* second : {"4.25", "$w"}) {
        SCOPED_TRACE(second);
        TxtRecord lane(OT_Lane);
        lane.set(0, "3");
        lane.set(7, "2");
        free(lane.p[8].Text);
        lane.p[8].Arr = strArray({"-1", "-1", "0", "3", "0", "0", "0", "0", "1",
                                  "-1", "5", "50", second, "0", "0", "0", "1", "1"});
        tRoadLaneParam ln = {};
        tRoadNode1DList* nodes = reinterpret_cast<tRoadNode1DList*>(1);
        const int rc = roadParTxtToParam(r, nullptr, lane.p, &ln, &nodes, OT_Lane);
        if (second[0] == '$') {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(nodes, nullptr);
        } else {
            ASSERT_EQ(rc, 0);
            ASSERT_NE(nodes, nullptr);
            ASSERT_EQ(nodes->Count, 2);
            EXPECT_EQ(nodes->Elems[0].Val[0], 3.0);
            EXPECT_EQ(nodes->Elems[1].RefObj, 5);
            EXPECT_EQ(nodes->Elems[1].sOffset, 50.0);
            EXPECT_EQ(nodes->Elems[1].Val[0], 4.25);
            EXPECT_EQ(nodes->Elems[1].sRefKind, 1);
        }
        roadNode1DListFree(&nodes);
        roadParamClear(r, OT_Lane, &ln);
    }
    RoadDelete(r);
}

// The reader's check answers the first number of a record, in slot order, that is not finite;
// a segment's file values count only with a file.
TEST(RoadParTxt, NonFiniteNumbersOfARecord)
{
    TxtRecord seg(OT_Segment);
    seg.set(0, "0");
    seg.set(1, "100");
    seg.set(13, "nan");   /* a file value */
    seg.set(29, "1");
    free(seg.p[30].Text);
    seg.p[30].Arr = strArray({"0", "inf", "0"});
    EXPECT_STREQ(roadParTxtNonFinite(OT_Segment, seg.p), "inf");
    seg.set(9, "hill.crg");
    EXPECT_STREQ(roadParTxtNonFinite(OT_Segment, seg.p), "nan");
    seg.set(2, "$p=-inf");
    EXPECT_STREQ(roadParTxtNonFinite(OT_Segment, seg.p), "$p=-inf");

    /* text slots are no number's; a count is */
    TxtRecord link(OT_Link);
    LinkRoad::fill(link, "0", "1", "1");
    link.set(14, "inf");   /* the material */
    EXPECT_EQ(roadParTxtNonFinite(OT_Link, link.p), nullptr);
    TxtRecord lane(OT_Lane);
    lane.set(7, "1e999");
    EXPECT_STREQ(roadParTxtNonFinite(OT_Lane, lane.p), "1e999");
}

TEST(RoadParTxt, SetReplacesNamesAndRefusesOtherTypes)
{
    LinkRoad f;
    TxtRecord rec(OT_Link);
    LinkRoad::fill(rec, "$A=1", "$F=0.8", "0");
    ASSERT_EQ(roadSetObjectParTxt(f.r, f.link, OT_Link, rec.p), 0);
    LinkRoad::fill(rec, "$B=2", nullptr, "0");
    ASSERT_EQ(roadSetObjectParTxt(f.r, f.link, OT_Link, rec.p), 0);
    TxtRecord out(OT_Link);
    ASSERT_EQ(roadGetObjectParTxt(f.r, f.link, OT_Link, out.p), 0);
    EXPECT_EQ(out.at(2), "$B=2");
    EXPECT_EQ(out.at(8), "1");   /* the first set's friction name is gone */

    EXPECT_EQ(roadSetObjectParTxt(f.r, f.link, OT_Junction, rec.p), -1);

    /* A failing conversion changes nothing and stores no message. */
    const int nMsgs = f.r->nMsgs;
    LinkRoad::fill(rec, "$broken", nullptr, "0");
    EXPECT_EQ(roadSetObjectParTxt(f.r, f.link, OT_Link, rec.p), -1);
    EXPECT_EQ(f.r->nMsgs, nMsgs);
    roadParTxtClear(out.p, OT_Link);
    ASSERT_EQ(roadGetObjectParTxt(f.r, f.link, OT_Link, out.p), 0);
    EXPECT_EQ(out.at(2), "$B=2");
}

TEST(RoadParTxt, LaneWidthNodesOnlyInWriteMode)
{
    LinkRoad f;
    const int lane = f.built.LaneId[0];
    ASSERT_GE(lane, 0);
    ASSERT_EQ(RoadBuilderUpdate(f.r, MAX_PHASES), 0);   /* the section gets its length */
    tRoadNodeParam np = {};
    np.s = 10;
    np.Value = 3.25;
    np.Slope = np.c = np.d = -999;
    np.Interp = 1;
    const int node = RoadAddLaneWidth(f.r, lane, &np, -1, -1);
    ASSERT_GE(node, 0);
    /* The node keeps a name of its own. */
    TxtRecord nodeRec(OT_Node1D);
    ASSERT_EQ(roadGetObjectParTxt(f.r, node, OT_Node1D, nodeRec.p), 0);
    EXPECT_EQ(nodeRec.at(0), std::to_string(node));
    nodeRec.set(3, "$W=3.25");
    ASSERT_EQ(roadSetObjectParTxt(f.r, node, OT_Node1D, nodeRec.p), 0);

    TxtRecord out(OT_Lane);
    ASSERT_EQ(roadGetObjectParTxt(f.r, lane, OT_Lane, out.p), 0);
    EXPECT_EQ(out.p[7].Text, nullptr);
    EXPECT_EQ(out.p[8].Arr, nullptr);

    roadParTxtClear(out.p, OT_Lane);
    f.r->StateFlags |= ROAD_SF_WRITING;
    ASSERT_EQ(roadGetObjectParTxt(f.r, lane, OT_Lane, out.p), 0);
    f.r->StateFlags &= ~ROAD_SF_WRITING;
    const int n = roadParTxtSlotCount(out.p, 7);
    ASSERT_GE(n, 1);
    bool named = false;
    for (int i = 0; i < n; ++i)
        named = named || std::string(out.p[8].Arr[i * 9 + 3]) == "$W=3.25";
    EXPECT_TRUE(named);
}

TEST(RoadParTxt, AddsWithoutRecordOrNewEntry)
{
    LinkRoad f;
    TxtRecord lp(OT_LanePath);
    EXPECT_EQ(roadAddObjectParTxtAuto(f.r, -1, -1, OT_BgImage, lp.p, -1), -1);
    /* A lane section at the start of the link is the existing one: its id, no names kept. */
    const int first = f.built.LaneSectionId;
    TxtRecord ls(OT_LaneSection);
    ls.set(0, "$S=0");
    const int nObjs = f.r->nObjs;
    const int id = roadAddObjectParTxtAuto(f.r, f.link, -1, OT_LaneSection, ls.p, -1);
    if (f.r->nObjs == nObjs) {
        EXPECT_EQ(id, first);
        EXPECT_EQ(roadObjEntry(f.r, first)->ParTxt, nullptr);
    }
}

TEST(RoadParTxt, KeepNamedValuesNeedsEditMode)
{
    RoadPtr road(RoadNew());
    EXPECT_EQ(roadSetKeepNamedValues(road.get()), -1);
    EXPECT_EQ(road->StateFlags & ROAD_SF_KEEP_NAMED, 0u);
    RoadSetEditMode(road.get(), 1);
    EXPECT_EQ(roadSetKeepNamedValues(road.get()), 0);
    EXPECT_NE(road->StateFlags & ROAD_SF_KEEP_NAMED, 0u);
}

TEST(RoadParTxt, MaterialMovieAndTextureTexts)
{
    LinkRoad f;
    tRoadMaterialParTxt mat;
    EXPECT_EQ(roadGetMaterialParTxt(f.r, -1, 0, &mat), -1);
    const char* want[12] = {nullptr, "0", "0", "0", "0", "0", "0", "1", "1", "0", "0", "0"};
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(mat.Texts[i], want[i]) << i;
    roadMaterialParTxtClear(&mat);

    /* A barrier keeps a named u scale in each of its two materials. */
    tRoadTrfBarrierParam bp = {};
    bp.sEnd = 50;
    bp.kind = 1;
    const int barrier =
        RoadAddSensorObject(f.r, f.built.RefLineId, OT_TrfBarrier, &bp, -1);
    ASSERT_GE(barrier, 0);
    for (int which = 0; which < 2; ++which) {
        tRoadMaterialParTxt in = {};
        in.Texts[0] = strdup("rail.png");   /* a texture keeps its scales */
        in.Texts[3] = strdup("1");   /* a u scale is given */
        in.Texts[7] = strdup("$U=2.5");
        ASSERT_EQ(roadSetMaterialParTxt(f.r, barrier, which, &in), 0);
        roadMaterialParTxtClear(&in);
        ASSERT_EQ(roadGetMaterialParTxt(f.r, barrier, which, &mat), 0);
        EXPECT_STREQ(mat.Texts[7], "$U=2.5");
        roadMaterialParTxtClear(&mat);
    }
    EXPECT_EQ(roadObjMaterialNames(f.r, barrier, 2), nullptr);

    /* A link's own movie settings are made by the first set. */
    tRoadMovieParTxt mv = {};
    mv.Texts[0] = strdup("$Step=0.5");
    mv.Texts[7] = strdup("bg.obj");
    ASSERT_EQ(roadSetMovieParTxt(f.r, f.link, &mv), 0);
    roadMovieParTxtClear(&mv);
    ASSERT_EQ(roadGetMovieParTxt(f.r, f.link, &mv), 0);
    EXPECT_STREQ(mv.Texts[0], "$Step=0.5");
    EXPECT_STREQ(mv.Texts[7], "bg.obj");
    roadMovieParTxtClear(&mv);

    char* tex = nullptr;
    EXPECT_EQ(roadSetTextureParTxt(f.r, 0, "   "), 0);
    ASSERT_EQ(roadGetTextureParTxt(f.r, 0, &tex), 0);
    EXPECT_STREQ(tex, "");
    free(tex);
    EXPECT_EQ(roadSetTextureParTxt(f.r, 1, "$T=grass.png"), 0);
    ASSERT_EQ(roadGetTextureParTxt(f.r, 1, &tex), 0);
    EXPECT_STREQ(tex, "$T=grass.png");
    free(tex);
    EXPECT_EQ(roadSetTextureParTxt(f.r, 2, "x"), -23);
}

/* A reader's record takes its texts from the thread's buffer while it is the innermost such
 * record, from the heap otherwise; what an object keeps never points into the buffer. */
TEST(RoadParTxt, PooledRecordsTextsAndWhatOutlivesThem)
{
    tRoadParTxtRec outer(OT_Link, RoadPooled);
    outer.set(3, "outer");
    EXPECT_TRUE(roadPoolHolds(outer.text(3)));
    {
        tRoadParTxtRec inner(OT_Link, RoadPooled);
        inner.set(3, "inner");
        EXPECT_TRUE(roadPoolHolds(inner.text(3)));
        outer.set(4, "late");   /* not the innermost: a text of its own */
        EXPECT_FALSE(roadPoolHolds(outer.text(4)));
        inner.clear();          /* innermost: its room is used again */
        inner.set(3, "again");
        EXPECT_STREQ(inner.text(3), "again");
    }
    const char* cur = "12 $(N=1 2) \"q r\" -";
    for (int k : {5, 6, 7}) {
        char* tok = nullptr;
        ASSERT_EQ(roadTokenNextAfterEqFor(outer.get(), &tok, &cur), 0);
        EXPECT_TRUE(roadPoolHolds(tok));
        outer.take(k, tok);
    }
    char* dash = nullptr;
    EXPECT_EQ(roadTokenNextAfterEqFor(outer.get(), &dash, &cur), 1);
    EXPECT_EQ(dash, nullptr);
    EXPECT_STREQ(outer.text(3), "outer");
    EXPECT_STREQ(outer.text(4), "late");
    EXPECT_STREQ(outer.text(5), "12");
    EXPECT_STREQ(outer.text(6), "$(N=1 2)");
    EXPECT_STREQ(outer.text(7), "q r");

    /* Texts of every length up to past the short copies come out as they went in, whole after
     * the next text is made behind them. */
    for (size_t n = 0; n <= 40; ++n) {
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t += static_cast<char>('a' + i % 26);
        outer.set(9, t.c_str());
        outer.set(10, "z");
        EXPECT_TRUE(roadPoolHolds(outer.text(9)));
        EXPECT_EQ(outer.text(9), t);
        EXPECT_STREQ(outer.text(10), "z");
    }

    /* A text longer than the buffer's room comes from the heap; a record that is not pooled
     * never uses the buffer. */
    const std::string big(100000, '7');
    outer.set(8, big.c_str());
    EXPECT_FALSE(roadPoolHolds(outer.text(8)));
    EXPECT_EQ(outer.text(8), big);
    tRoadParTxtRec plain(OT_Link);
    plain.set(3, "x");
    EXPECT_FALSE(roadPoolHolds(plain.text(3)));

    /* The texts a move hands on are the buffer's no longer: copies. */
    TxtRecord kept(OT_Link);
    outer.set(3, "$X=5");
    ASSERT_EQ(roadParTxtMove(outer.get(), kept.p, OT_Link), 0);
    EXPECT_FALSE(roadPoolHolds(kept.p[3].Text));
    EXPECT_FALSE(roadPoolHolds(kept.p[5].Text));
    EXPECT_FALSE(roadPoolHolds(kept.p[4].Text));   /* a heap text moved as it was */
    EXPECT_EQ(outer.text(4), nullptr);
    outer.clear();
    outer.set(3, "overwritten");
    EXPECT_EQ(kept.at(3), "$X=5");
    EXPECT_EQ(kept.at(5), "12");
}

/* A token made at the buffer's end lies in it when its terminator still fits, else it comes
 * from the heap; either way whole and with the cursor behind it. */
TEST(RoadParTxt, TokensAtTheEndOfTheBuffer)
{
    for (const size_t len : {1, 3, 8, 16, 17, 40}) {
        for (const int over : {-1, 0, 1, 2}) {
            SCOPED_TRACE(std::to_string(len) + " " + std::to_string(over));
            tRoadParTxtRec rec(OT_Link, RoadPooled);
            rec.set(3, "a");
            const char* top = rec.text(3);
            /* The bytes from top to the buffer's end. */
            size_t room = 0;
            for (size_t step = size_t(1) << 16; step > 0; step /= 2)
                if (roadPoolHolds(top + room + step))
                    room += step;
            room += 1;
            /* Leave len + over bytes behind a filler. */
            const std::string filler(room - 2 - 1 - len - over, 'f');
            rec.set(4, filler.c_str());
            ASSERT_TRUE(roadPoolHolds(rec.text(4)));
            const std::string value = std::string(len, '7') + " 8";
            const char* cur = value.c_str();
            char* tok = nullptr;
            ASSERT_EQ(roadTokenNextAfterEqFor(rec.get(), &tok, &cur), 0);
            EXPECT_EQ(roadPoolHolds(tok), over >= 1);
            EXPECT_EQ(std::string(tok), std::string(len, '7'));
            EXPECT_EQ(cur, value.c_str() + len);
            rec.take(5, tok);
            EXPECT_EQ(rec.text(4), filler);
        }
    }
}

/* A pooled record given to an object, or one its reader keeps (copied into the buffer for the
 * add): the names the object keeps outlive the record and the buffer's next use, and a kept
 * record is not changed. */
TEST(RoadParTxt, PooledRecordGivenOrKeptKeepsItsNames)
{
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "kept");
        LinkRoad f;
        int id = -1;
        {
            tRoadParTxtRec rec(OT_Link, RoadPooled);
            TxtRecord plain(OT_Link);
            LinkRoad::fill(plain, "0", nullptr, "2");
            for (int k = 0; k < roadParTxtCount(OT_Link); ++k)
                if (plain.p[k].Text != nullptr)
                    rec.set(k, plain.p[k].Text);
            rec.set(1, "20");
            rec.set(3, "$X=5");
            rec.set(4, "20");
            id = given ? roadAddObjectParTxtGiven(f.r, -1, 0, OT_Link, rec.get(), -1, -1, -1)
                       : roadAddObjectParTxt(f.r, -1, 0, OT_Link, rec.get(), -1, -1, -1);
            ASSERT_GE(id, 0);
            if (!given) {
                EXPECT_STREQ(rec.text(3), "$X=5");
                EXPECT_STREQ(rec.text(1), "20");
                EXPECT_TRUE(roadPoolHolds(rec.text(3)));
            }
            const tRoadParTxt* names = roadObjEntry(f.r, id)->ParTxt;
            ASSERT_NE(names, nullptr);
            for (int k = 0; k < roadParTxtCount(OT_Link); ++k)
                EXPECT_FALSE(roadPoolHolds(names[k].Text)) << k;
        }
        tRoadParTxtRec next(OT_Link, RoadPooled);
        for (int k = 0; k < 16; ++k)
            next.set(k, "################");
        TxtRecord out(OT_Link);
        ASSERT_EQ(roadGetObjectParTxt(f.r, id, OT_Link, out.p), 0);
        EXPECT_EQ(out.at(3), "$X=5");
        EXPECT_EQ(out.at(1), "20");
    }
}

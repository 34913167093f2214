// Junctions in road files: arms, boundaries, materials, reference lines, both historic forms,
// and write-read-write stability.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "bench/roadJunctionGrid.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "params/StrVec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using roadtest::InfoPtr;

using roadtest::RoadPtr;

using roadfiletest::infoFrom;
namespace {

// Checks that junctions keep their keys and values when a road is written to an info object, read
// into a fresh road and written again, and how reading treats incomplete, older and extreme input.
// Roads come from API calls, from literal key text or from a generated grid. What a write produced
// is flattened into a map from key to text, so two writes can be compared as maps once FileCreator
// is taken out. Each test has its own roads and infos; the state they share is the library's
// named-value expansion switch, which the helper that lists keys turns off and puts back.
std::string stringValue(tInfo* info, const std::string& key)
{
    const char* v = nullptr;
    return InfoGetString(&v, info, key.c_str()) == 0 && v != nullptr ? v : "<none>";
}

/* Every string key with its value, as written (names not expanded). */
std::map<std::string, std::string> writtenKeys(tInfo* info)
{
    // The switch belongs to the library and not to this info, so the old setting is kept here and
    // restored before returning; otherwise later reads would see names unexpanded.
    const int expand = InfoGetNamedValueExpansion();
    InfoSetNamedValueExpansion(0);
    std::map<std::string, std::string> out;
    char** list = InfoGetKeyList(info, nullptr, INFO_KEYLIST_ALL);
    // A null list yields an empty map. The list itself ends with a null entry, so no count is
    // needed.
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i)
        out[list[i]] = stringValue(info, list[i]);
    StrVec_Free(list);
    InfoSetNamedValueExpansion(expand);
    return out;
}

// Returns null both for a slot past the table and for a slot that is empty, so callers assert on
// the result before using it.
tRoadJunction* junction(const tRoad* road, int slot)
{
    return slot < road->Junctions.nSlots ? road->Junctions.Slots[slot] : nullptr;
}

void setMaterial(tRoad* road, int id, const char* text)
{
    // Fields left at zero show up as the zeros in the written material row; the two sizes of 0.5
    // are its eighth and ninth fields, counting the text as the first.
    tRoadMaterialParam m = {};
    m.Text = const_cast<char*>(text);
    m.SizeU = m.SizeV = 0.5f;
    // ASSERT_EQ needs a function returning void, and a failure leaves this helper but not the test
    // that called it.
    ASSERT_EQ(RoadSetObjectMaterial(road, id, 0, &m), 0);
}

/* A four-arm junction with materials on the junction and one arm, a boundary of its own on
 * another arm, and a second junction of two arms. */
RoadPtr apiRoad()
{
    RoadPtr road(RoadNew());
    tRoadJunctionParam jp = {};
    jp.x = 100;
    jp.y = 50;
    jp.z = 2;
    jp.Friction = 0.8;
    jp.SpeedType = 2;
    const int j = RoadAddJunction(road.get(), &jp);
    int arms[4];
    // Arm k gets angle 90 * k and distance 12 + k, so each arm can be told apart in the file. Arm
    // 3 has 270 and 15 and is the one measured by radius, which is written as "270 1 15".
    for (int k = 0; k < 4; ++k) {
        tRoadJunctionArmParam ap = {};
        ap.Angle = 90.0 * k;
        ap.DistKind = k == 3 ? AD_Radius : AD_Length;
        ap.Dist = 12 + k;
        arms[k] = RoadAddJunctionArm(road.get(), j, &ap);
    }
    // The API takes object ids here, while the file stores positions in the arm list: these two
    // arms are written as "1 3".
    RoadSetJunctionMainArms(road.get(), j, arms[1], arms[3]);
    // The indices 1, 0 select the second of the four number pairs in the BPMBoundary key; the
    // other three pairs keep their defaults.
    RoadSetJunctionArmVBoundary(road.get(), arms[2], 1, 0, 0.5, -20);
    setMaterial(road.get(), j, "cobbles.png");
    setMaterial(road.get(), arms[1], "grey");

    tRoadJunctionParam jq = {};
    jq.x = -40;
    // A friction of 1 is left out by the writer, unlike the 0.8 of the first junction, so this
    // junction covers the missing key.
    jq.Friction = 1;
    jq.SpeedType = 7;
    const int j2 = RoadAddJunction(road.get(), &jq);
    int arms2[2];
    for (int k = 0; k < 2; ++k) {
        tRoadJunctionArmParam ap = {};
        ap.Angle = 180.0 * k + 30;
        ap.Dist = 8;
        arms2[k] = RoadAddJunctionArm(road.get(), j2, &ap);
    }
    RoadSetJunctionMainArms(road.get(), j2, arms2[0], arms2[1]);
    RoadBuilderFinish(road.get());
    return road;
}

/* The highest number of all ID keys. */
int highestIdKey(const std::map<std::string, std::string>& k)
{
    // Ids count from the ".ID" keys alone. MaxUsedObjId does not end that way and so cannot prove
    // itself right, and ids inside table rows are not seen. Without an ID key the result is 0.
    int maxId = 0;
    for (const auto& [key, v] : k) {
        if (key.size() > 3 && key.compare(key.size() - 3, 3, ".ID") == 0)
            maxId = std::max(maxId, atoi(v.c_str()));
    }
    return maxId;
}

std::map<std::string, std::string> written(tRoad* road)
{
    InfoPtr out(InfoCreate());
    // EXPECT and not ASSERT, because this function returns a value; after a failed write the map
    // still comes back and the comparison in the caller reports the rest.
    EXPECT_EQ(RoadWriteInfo(road, out.get(), nullptr), 0);
    auto k = writtenKeys(out.get());
    // Both sides of a comparison must drop this key, so a caller holding its own map of a first
    // write erases it there too.
    k.erase("FileCreator");
    return k;
}

} // namespace

TEST(RoadFileJunction, WriteReadWriteIsStable)
{
    RoadPtr road = apiRoad();
    InfoPtr first(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(road.get(), first.get(), nullptr), 0);
    const auto k1 = writtenKeys(first.get());

    EXPECT_EQ(k1.at("Junction.0.Knot"), "100 50 2");
    EXPECT_EQ(k1.at("Junction.0.RST"), "motorway");
    EXPECT_EQ(k1.at("Junction.0.Friction"), "0.8");
    EXPECT_EQ(k1.at("Junction.0.MainArms"), "1 3");
    EXPECT_EQ(k1.at("Junction.0.Arm.3"), "270 1 15");
    EXPECT_EQ(k1.at("Junction.0.Material.0"), "cobbles.png 0 0 0 0 0 0 0.5 0.5 0 0 0");
    // The trailing space is part of the check: it shows that the text ends after "grey" and is
    // followed by the numeric fields.
    EXPECT_EQ(k1.at("Junction.0.Arm.1.Material.0").substr(0, 5), "grey ");
    // The pair 0.5 -20 set through the API stands second, after 0 10 and before 0 -10 and 0 10,
    // the defaults of this arm.
    EXPECT_EQ(k1.at("Junction.0.Arm.2.BPMBoundary"), "0 10 0.5 -20 0 -10 0 10");
    EXPECT_EQ(k1.count("Junction.0.Arm.0.BPMBoundary"), 0u);   /* the default */
    EXPECT_EQ(k1.count("Junction.1.Friction"), 0u);
    EXPECT_EQ(k1.count("Junction.1.Material.0"), 0u);

    RoadPtr back(RoadNew());
    EXPECT_EQ(RoadReadInfo(back.get(), first.get()), 0);
    EXPECT_EQ(RoadGetJunctionCount(back.get()), 2);
    const tRoadJunction* j = junction(back.get(), 0);
    ASSERT_NE(j, nullptr);
    ASSERT_NE(j->Material, nullptr);
    ASSERT_NE(j->Arms[1]->Material, nullptr);
    // The "1 3" of the file has been turned back into pointers into the arm list, so identity is
    // compared and not just an index.
    EXPECT_EQ(j->MainArm[0], j->Arms[1]);
    EXPECT_EQ(j->Arms[3]->DistKind, AD_Radius);

    auto k2 = written(back.get());
    auto k1w = k1;
    k1w.erase("FileCreator");
    EXPECT_EQ(k2, k1w);
    // The written maximum must match the ids in the file, since a reader hands out new ids above
    // it.
    EXPECT_EQ(k1.at("MaxUsedObjId"), std::to_string(highestIdKey(k1)));
}

TEST(RoadFileJunction, FailuresAndWarnings)
{
    // Leaves out MainArms on purpose: the first block needs the key missing, and the second adds
    // it together with its own faulty keys.
    const std::string j0 = "FileIdent = ZORRoad 9.0\n"
                           "Junction.0.ID = 10\n"
                           "Junction.0.Knot = 0 0 0\n"
                           "Junction.0.Arm.0 = 0 0 10\n"
                           "Junction.0.Arm.0.ID = 11\n"
                           "Junction.0.Arm.1 = 180 0 10\n"
                           "Junction.0.Arm.1.ID = 12\n";
    const std::string j1 = "Junction.1.ID = 20\n"
                           "Junction.1.Knot = 50 0 0\n"
                           "Junction.1.MainArms = 0 1\n";
    {
        /* Without MainArms the junction fails and nothing after it is read. */
        RoadPtr road(RoadNew());
        InfoPtr in = infoFrom(j0 + j1);
        EXPECT_EQ(RoadReadInfo(road.get(), in.get()), -13);
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Reading junction 'Junction.0' failed"));
        // A type of -1 means that the id is unknown, so junction 20 was never created although its
        // own keys come after the failure.
        EXPECT_EQ(RoadGetObjectType(road.get(), 20), -1);
    }
    {
        /* Seven boundary numbers keep the default; six numbers of a reference line are
         * ignored with a warning, the junction stays. */
        RoadPtr road(RoadNew());
        InfoPtr in = infoFrom(j0 + "Junction.0.MainArms = 0 1\n"
                                   "Junction.0.Arm.1.BPMBoundary = 1 20 1 20 1 20 1\n"
                                   "Junction.0.RL.0 = 1 2 0 0 5 6\n"
                                   "Junction.0.RL.0.ID = 13\n");
        EXPECT_EQ(RoadReadInfo(road.get(), in.get()), 0);
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Key 'Junction.0.RL.0' ignored"));
        EXPECT_EQ(RoadGetObjectType(road.get(), 10), OT_Junction);
        EXPECT_EQ(RoadGetObjectType(road.get(), 13), -1);
        // The starting values differ from the expected 0 and 10, so a getter that wrote nothing
        // would be noticed. Had the seven numbers been used, the first pair would give 1 and 20.
        double v = -1, a = 0;
        RoadGetJunctionArmVBoundary(road.get(), 12, 0, 0, &v, &a);
        EXPECT_DOUBLE_EQ(v, 0);
        EXPECT_NEAR(a, 10, 1e-9);
    }
}

TEST(RoadFileJunction, ReferenceLinesRelativeToTheJunction)
{
    RoadPtr road(RoadNew());
    InfoPtr in = infoFrom("FileIdent = ZORRoad 9.0\n"
                          "Junction.0.ID = 10\n"
                          "Junction.0.Knot = 100 200 0\n"
                          "Junction.0.MainArms = 0 1\n"
                          "Junction.0.Arm.0 = 0 0 10\n"
                          "Junction.0.Arm.0.ID = 11\n"
                          "Junction.0.Arm.1 = 180 0 10\n"
                          "Junction.0.Arm.1.ID = 12\n"
                          "Junction.0.RL.0 = -5 1 -90 0.5 5 -1 450 0.25 11 12\n"
                          "Junction.0.RL.0.ID = 13\n"
                          "Junction.0.RL.0.RefObject = -1 -1\n"
                          "Junction.0.RL.0.Tag = crossing\n");
    RoadReadInfo(road.get(), in.get());
    ASSERT_EQ(RoadGetObjectType(road.get(), 13), OT_RefLine);
    tRoadRefLineParam p = {};
    ASSERT_EQ(RoadGetRefLine(road.get(), 13, &p), 0);
    // The row ends in the references 11 and 12, so a StartRef of 11 would mean that the separate
    // RefObject key had not won.
    EXPECT_EQ(p.StartRef, -1);   /* RefObject replaced the two integers */
    EXPECT_DOUBLE_EQ(p.Shape[1], 0.25);

    InfoPtr out(InfoCreate());
    RoadWriteInfo(road.get(), out.get(), nullptr);
    // Headings are brought into one turn: -90 + 360 = 270 and 450 - 360 = 90. The positions stay
    // as in the file, not shifted by the knot at 100 200, and the references move from the row to
    // their own key.
    EXPECT_EQ(value(out.get(), "Junction.0.RL.0"), "-5 1 270 0.5 5 -1 90 0.25");
    EXPECT_EQ(value(out.get(), "Junction.0.RL.0.RefObject"), "-1 -1");
    EXPECT_EQ(value(out.get(), "Junction.0.RL.0.ID"), "13");
}

TEST(RoadFileJunction, Version5ArmLists)
{
    RoadPtr road(RoadNew());
    // The junction reader is called directly, with no FileIdent key in the text, so the version
    // that selects the old list form is set by hand.
    road->FileVersionMajor = 5;
    road->FileVersionMinor = 1;
    InfoPtr in = infoFrom("Junction.0.Knot = 1 2 3\n"
                          "Junction.0.ArmAlpha = 0 120 240\n"
                          "Junction.0.ArmRadius = 5 6 7\n"
                          "Junction.0.MainArms = 0 2\n"
                          "Junction.0.ID = 30\n"
                          "Junction.1.Knot = 1 2 3\n"
                          "Junction.1.ArmAlpha = 0 180\n"
                          "Junction.1.MainArms = 0 2\n");
    ASSERT_EQ(roadReadJunction(road.get(), in.get(), "Junction.0"), 0);
    const tRoadJunction* j = junction(road.get(), 0);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->ObjId, 30);
    ASSERT_EQ(j->nArms, 3);
    // The two lists are matched by position: arm k takes entry k of ArmRadius, giving 5, 6 and 7,
    // and its kind is radius without the file saying so.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(j->Arms[k]->DistKind, AD_Radius);
        EXPECT_DOUBLE_EQ(j->Arms[k]->Dist, 5 + k);
    }
    EXPECT_EQ(j->MainArm[1], j->Arms[2]);
    /* A main arm beyond the list fails the junction. */
    EXPECT_LT(roadReadJunction(road.get(), in.get(), "Junction.1"), 0);
    // The second junction had begun to be read when it failed; the count of 1 shows that nothing
    // of it stays behind.
    EXPECT_EQ(RoadGetJunctionCount(road.get()), 1);
}

TEST(RoadFileJunction, HugeIdsKeepTheRegistrySmall)
{
    RoadPtr road(RoadNew());
    InfoPtr in = infoFrom("FileIdent = ZORRoad 9.0\n"
                          "MaxUsedObjId = 2000000000\n"
                          "Junction.0.ID = 1999999999\n"
                          "Junction.0.Knot = 0 0 0\n"
                          "Junction.0.MainArms = 0 1\n"
                          "Junction.0.Arm.0 = 0 0 10\n"
                          "Junction.0.Arm.1 = 180 0 10\n"
                          "Link.0.ID = 1999999998\n"
                          "Link.0.Junctions = -1 -1 -1 -1\n"
                          "Link.0.Node0 = 0 100 0 0\n"
                          "Link.0.Seg.0.Type = Straight\n"
                          "Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0\n");
    EXPECT_EQ(RoadReadInfo(road.get(), in.get()), 0);
    EXPECT_EQ(RoadGetObjectType(road.get(), 1999999999), OT_Junction);
    EXPECT_EQ(RoadGetObjectType(road.get(), 1999999998), OT_Link);
    EXPECT_NEAR(RoadGetTotalLength(road.get()), 1000, 1e-6);
    /* Arms without ID take ids above the file's maximum; the table stays sparse. */
    const tRoadJunction* j = junction(road.get(), 0);
    ASSERT_NE(j, nullptr);
    // The largest id in use is 1999999999, so counting on from that would give exactly 2000000000.
    // Being strictly above it shows that the file's MaxUsedObjId was respected.
    EXPECT_GT(j->Arms[0]->ObjId, 2000000000);
    // A table with room for every id up to the largest would need about two billion entries; the
    // bound on paged ids fails if the pages between are allocated.
    EXPECT_LT(road->Objs->PagedIds(), 1000u * ROAD_OBJ_PAGE_SLOTS);

    InfoPtr out(InfoCreate());
    RoadWriteInfo(road.get(), out.get(), nullptr);
    const auto k = writtenKeys(out.get());
    // The maximum is worked out anew from the ids written, which now include those given to the
    // arms, and is not copied from the file that was read.
    EXPECT_EQ(k.at("MaxUsedObjId"), std::to_string(highestIdKey(k)));
    EXPECT_EQ(k.at("Junction.0.ID"), "1999999999");
}

TEST(RoadFileJunction, JunctionGridRoundTrips)
{
    /* Links name their junctions' arms by the numbers the junction writer gave them. */
    benchgrid::Grid g = benchgrid::junctionGrid(false);
    // The pointer takes over the road that the grid built, so it is released with the test.
    RoadPtr road(g.road);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    InfoPtr first(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(road.get(), first.get(), nullptr), 0);
    auto k1 = writtenKeys(first.get());
    EXPECT_EQ(k1.at("nJunctions"), "12");

    RoadPtr back(RoadNew());
    EXPECT_EQ(RoadReadInfo(back.get(), first.get()), 0);
    EXPECT_EQ(back->Links.n, 17);
    EXPECT_NEAR(RoadGetTotalLength(back.get()), RoadGetTotalLength(road.get()), 1e-6);
    // Slots may have gaps, so the walk goes to nSlots and skips nulls, whereas Links.n counts the
    // links present.
    for (int i = 0; i < back->Links.nSlots; ++i) {
        const tRoadLink* l = back->Links.Slots[i];
        if (l != nullptr) {
            EXPECT_GE(l->End[0].Junc, 0);
            EXPECT_GE(l->End[1].Junc, 0);
        }
    }
    k1.erase("FileCreator");
    auto k2 = written(back.get());
    // Key by key and not as whole maps, so a failure names the key with both values. This pass
    // finds keys that are missing or changed, the next one keys that were added.
    for (const auto& [key, v] : k1) {
        const auto it = k2.find(key);
        EXPECT_TRUE(it != k2.end() && it->second == v)
            << key << ": " << v << " / " << (it != k2.end() ? it->second : "<none>");
    }
    for (const auto& [key, v] : k2)
        EXPECT_EQ(k1.count(key), 1u) << "new key " << key << " = " << v;
}

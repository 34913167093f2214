/* Traffic furniture items of the segment-based road description: signs and lights on mounts,
 * barriers and road markings. Each test reads a one-straight road, then gives an item line (the
 * words behind the kind word) to the reader of its kind with the reference line as parent. */
#include "road/files/roadSegDef.h"

#include "road/core/roadSensObj.h"
#include "road/files/roadFiles.h"
#include "road/files/roadRename.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/files/tests/roadSegDefTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using roadtest::RoadPtr;
using segdeftest::ParTxt;

using tReader = void (*)(tRoad*, int, int, double, int);

// Fixture that holds a fresh road of one 200 m straight for each test. A test calls item() with a
// reader and a line, then looks up what was made with ids() and checks its record through ParTxt,
// its place through parentOf() or placedOn() and its warnings through msgs(). Table-driven tests
// replace the road per case, so object counts and list positions refer to one item alone.
class SegDefTrf : public ::testing::Test {
protected:
    // Owns the road. After a reset the new road is empty, so readRoad() has to run before item():
    // segment() needs a segment, and refLine_ still holds the id from the old road.
    RoadPtr road_{RoadNew()};
    int refLine_ = -1;

    // A failed assertion here makes GoogleTest skip the test body, so no test runs on a half-read
    // road.
    void SetUp() override { ASSERT_EQ(readRoad(), 0); }

    // Returns the reader's result for the caller to assert on and renews refLine_ from link 0, the
    // link made from the straight.
    int readRoad()
    {
        // The null pointer ends the list, as the call passes no count.
        const char* lines[] = {"FileIdent ZORRoad 4.5", "Default 3.5 3.5 1.0 1.0 1 1 0 0 0 0 0 0",
                               "Straight 200", nullptr};
        const int rc = RoadReadSegDefLines(road_.get(), lines, nullptr);
        refLine_ = roadGetLinkRefLineObjId(road_.get(), 0);
        return rc;
    }
    /* The item line behind its kind word, read by `fn` on the reference line (or, keeping
     * NamedValues, on the segment). */
    void item(tReader fn, const std::string& line, bool nv = false)
    {
        // Taken before the reader runs, so msgs() leaves out what reading the road or an earlier
        // item on the same road reported.
        msgMark_ = static_cast<int>(roadtest::msgsSince(road_.get(), 0).size());
        // The line is handed over apart from the road and has to be set before fn is called, as fn
        // gets no text of its own. The string belongs to the caller and outlives both calls.
        roadSegDefSetLine(line.c_str());
        // The flag stays set on this road, so later items on it would keep their NamedValues too,
        // even with nv false. A test that needs both ways has to start a new road in between.
        if (nv)
            road_->StateFlags |= ROAD_SF_KEEP_NAMED;
        fn(road_.get(), nv ? segment() : refLine_, segment(), 0, nv ? 1 : 0);
    }
    // at(0) throws if the road has no segment, which ends the test with an error instead of
    // passing a wrong id to a reader.
    int segment() { return ids(OT_Segment).at(0); }
    // Walks the ids upwards with the highest one included, so the result is sorted by id. Tests
    // rely on this order when they pair mounts[i] with signs[i] or expect the first lane word's
    // object first.
    std::vector<int> ids(int type)
    {
        std::vector<int> out;
        for (int id = 0; id <= roadGetHighestObjId(road_.get()); ++id)
            if (RoadGetObjectType(road_.get(), id) == type)
                out.push_back(id);
        return out;
    }
    // Gives -1 both for an id without an entry and for an object without a parent, so a comparison
    // with a real id fails instead of reading through a null pointer.
    int parentOf(int id)
    {
        const tRoadObj* e = roadObjEntry(road_.get(), id);
        return e != nullptr && e->Parent != nullptr ? e->Parent->Id : -1;
    }
    /* What a scene object is measured on: the segment it depends on, else its reference line. */
    int placedOn(int id)
    {
        int type = 0;
        // The cast holds only for records that begin with the scene object part, so pass mounts,
        // barriers or markings here. The type written by the call is not checked.
        const auto* h = static_cast<const tRoadSensObj*>(roadObjGetData(road_.get(), id, &type));
        return h != nullptr && h->DependsOn >= 0 ? h->DependsOn : parentOf(id);
    }
    /* Messages of the last item that contain `part`. */
    std::vector<std::string> msgs(const std::string& part)
    {
        // Holds copies of the matching texts, in the order they were reported. Callers check the
        // size, as a warning given twice counts as wrong too.
        std::vector<std::string> out;
        for (const std::string& m : roadtest::msgsSince(road_.get(), msgMark_))
            if (m.find(part) != std::string::npos)
                out.push_back(m);
        return out;
    }
    // Text 0 of the material is its texture. An empty result means either that the object has no
    // such material or that it has no texture, and the tables below use "" for both.
    std::string material(int id, int which)
    {
        // Zeroed first, so the clear below works on defined pointers even if the get fails. The
        // text is copied into `out` before the clear.
        tRoadMaterialParTxt m = {};
        std::string out;
        if (roadGetMaterialParTxt(road_.get(), id, which, &m) == 0 && m.Texts[0] != nullptr)
            out = m.Texts[0];
        roadMaterialParTxtClear(&m);
        return out;
    }
    // Number of messages on the road just before the last item was read.
    int msgMark_ = 0;
};

/* Sign words behind the start, length and name: t, lanes, kind, style, height, k, h, width,
 * height, first supplementary sign, its style and size, second supplementary sign, its style and
 * size. */
std::string sign(const std::string& t, const std::string& lanes, const std::string& kind,
                 const std::string& h, const std::string& suppl1, const std::string& suppl2,
                 const std::string& options = "")
{
    // With "3", "l", "p", "0", "-", "-" this gives "20 0 Stop 3 l p Default 2.6 1 0 0 0 - Default
    // 0 0 - Default 0 0". A "-" stands for no supplementary sign, but its style and size words
    // must still follow. k is fixed at 1 here; the size test builds its own line to vary it.
    return "20 0 Stop " + t + " " + lanes + " " + kind + " Default 2.6 1 " + h + " 0 0 " +
           suppl1 + " Default 0 0 " + suppl2 + " Default 0 0 " + options;
}

/* Light words behind the start and length: type, t, lanes, kind, control, height, facing, h,
 * unused, initial state, then the control's five phase times and its start condition. */
std::string light(const std::string& s, const std::string& lanes, const std::string& ctrl)
{
    // Here the length is 0, the type 3 and t 4. An unnamed control has to be passed as two quote
    // characters: an empty string would leave no word, and the words behind it would move up one
    // place.
    return s + " 0 3 4 " + lanes + " p " + ctrl + " 2.6 0 90 0 1 10 3 20 2 0 always";
}

TEST(SegDefTrfWords, LaneCodesAndMountKinds)
{
    // A lane number n from 0 to 5 gives n + 2, negative on the right: l5 is 7 and r0 is -2, which
    // leaves 1 and -1 for the bare road edges. Number 6, a capital letter, an empty word and "lr"
    // give -99, although "rl" is a valid 0.
    const struct {
        const char* w;
        int code;
    } lanes[] = {{"r", -1}, {"l", 1},  {"c", 0},   {"cr", 0},  {"cl", 0},  {"rl", 0}, {"r0", -2},
                 {"r5", -7}, {"l0", 2}, {"l5", 7}, {"r6", -99}, {"lr", -99}, {"", -99}, {"R", -99}};
    for (const auto& c : lanes)
        EXPECT_EQ(roadSegDefLaneCode(c.w), c.code) << c.w;
    EXPECT_EQ(roadSegDefLaneCode(nullptr), -99);
    // The whole word has to match, so "pp" gives 0 like an unknown letter. None of these letters
    // gives 5.
    const struct {
        const char* w;
        int kind;
    } kinds[] = {{"p", 1}, {"d", 2}, {"f", 3}, {"r", 4}, {"b", 6},
                 {"h", 7}, {"x", 0}, {"", 0},  {"pp", 0}};
    for (const auto& c : kinds)
        EXPECT_EQ(roadSegDefLightKind(c.w), c.kind) << c.w;
}

TEST_F(SegDefTrf, SignOnTwoLaneWordsMakesTwoMountsTheRightOneMirrored)
{
    // Lane words are worked off in list order, so mount 0 is the right one with t = -4 and mount 1
    // the left one with t = 4. Keeping NamedValues lets the offset be checked as text.
    item(roadSegDefTrfSign, sign("$T=4", "r,l", "p", "0", "-", "-"), true);
    const std::vector<int> mounts = ids(OT_Mount), signs = ids(OT_TrfSign);
    ASSERT_EQ(mounts.size(), 2u);
    ASSERT_EQ(signs.size(), 2u);
    const ParTxt m0(road_.get(), mounts[0], OT_Mount), m1(road_.get(), mounts[1], OT_Mount);
    EXPECT_EQ(m0.text(1), "$T=-4");   /* the name stays with the changed value */
    EXPECT_EQ(m1.text(1), "$T=4");
    EXPECT_EQ(m0.num(8), -1);
    EXPECT_EQ(m1.num(8), 1);
    EXPECT_EQ(m0.num(0), 20);
    EXPECT_EQ(m0.num(9), 1);
    EXPECT_EQ(placedOn(mounts[0]), segment());
    for (size_t i = 0; i < 2; ++i) {
        // Each sign hangs on its own mount; the two do not share one.
        EXPECT_EQ(parentOf(signs[i]), mounts[i]);
        const ParTxt s(road_.get(), signs[i], OT_TrfSign);
        EXPECT_EQ(s.text(0), "Stop");
        EXPECT_EQ(s.num(19), i == 0 ? -1 : 1);
        EXPECT_EQ(s.num(22), 0);   /* on a road edge the sign sits at the mount */
    }
    /* Only the mirrored offset's name is worth a warning. */
    const auto w = msgs("changed sign");
    // The left mount keeps +4 as written and therefore gives no message.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("Converting traffic sign - NamedValue '$T=4' for lateral offset of mount "
                        "changed sign - please check your test series"),
              std::string::npos);
}

TEST_F(SegDefTrf, SignNamesOfOlderTextsAreRenamed)
{
    // The rename table is not part of the road: it is filled before the item is read and applies
    // to whatever is read until it is cleared.
    ASSERT_EQ(roadRenameBuiltinAdd(RRB_SignNames, "Stop", "Stop_205"), 0);
    ASSERT_EQ(roadRenameBuiltinAdd(RRB_SignNames, "Suppl1", "Suppl_1020"), 0);
    item(roadSegDefTrfSign, sign("3", "l,r", "p", "0", "Suppl1", "-"));
    // Cleared before the next assertion, which may leave the test early; the names would otherwise
    // carry over into later tests.
    roadRenameBuiltinClear();
    const std::vector<int> signs = ids(OT_TrfSign);
    ASSERT_EQ(signs.size(), 2u);
    for (int id : signs) {
        const ParTxt s(road_.get(), id, OT_TrfSign);
        EXPECT_EQ(s.text(0), "Stop_205");
        EXPECT_EQ(s.text(6), "Suppl_1020");
    }
}

TEST_F(SegDefTrf, SignSizeFromGeoDataAndDirectionFromK)
{
    // Heights add up with 0.02 for each supplementary sign, while the width is that of the widest
    // plate. With both: 0.8 + 0.32 + 0.22 = 1.34 high and max(0.6, 0.9, 0.5) = 0.9 wide. The last
    // case has only the narrow second plate, so the sign's own 0.6 stays.
    const struct {
        const char* s1;
        const char* s2;
        const char* k;
        double height, width;
    } cases[] = {
        /* Sign 0.6 x 0.8, first supplementary 0.9 x 0.3, second 0.5 x 0.2. */
        {"-", "-", "1", 0.8, 0.6},
        {"Suppl1", "-", "1", 0.8 + 0.3 + 0.02, 0.9},
        {"Suppl1", "Suppl2", "0", 0.8 + 0.3 + 0.02 + 0.2 + 0.02, 0.9},
        {"-", "Suppl2", "-1", 0.8 + 0.2 + 0.02, 0.6},
    };
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(readRoad(), 0);
        // GeoData starts with a value for slot 3, followed by width and height for the sign and
        // both supplementary signs. The sizes are given in all cases, but those of a plate named
        // "-" must not count. Movie stands last because its value contains a blank.
        std::string line = "20 0 Stop 3 l p Default 2.6 " + std::string(c.k) + " 0 0 0 " + c.s1 +
                           " Default 0 0 " + c.s2 +
                           " Default 0 0 GeoData=5,0.6,0.8,0.9,0.3,0.5,0.2,0 Attr=7 Movie=a b";
        item(roadSegDefTrfSign, line);
        const std::vector<int> signs = ids(OT_TrfSign);
        ASSERT_EQ(signs.size(), 1u) << c.s1 << c.s2;
        const ParTxt s(road_.get(), signs[0], OT_TrfSign);
        EXPECT_NEAR(s.num(28), c.height, 1e-6) << c.s1 << c.s2;
        EXPECT_NEAR(s.num(27), c.width, 1e-6) << c.s1 << c.s2;
        EXPECT_EQ(s.num(3), 5);
        EXPECT_EQ(s.num(1), 7);
        EXPECT_EQ(s.text(29), "a b");
        // Only k = 1 gives -1 here; both 0 and -1 give 1.
        EXPECT_EQ(s.num(18), std::string(c.k) == "1" ? -1 : 1) << c.k;
    }
    /* Without GeoData every size is 0.666. */
    road_.reset(RoadNew());
    ASSERT_EQ(readRoad(), 0);
    // One supplementary sign makes two plates of 0.666 and one gap, 1.352 high, while the width
    // stays that of one plate.
    item(roadSegDefTrfSign, sign("3", "l", "p", "0", "S1", "-"));
    const ParTxt s(road_.get(), ids(OT_TrfSign).at(0), OT_TrfSign);
    EXPECT_NEAR(s.num(28), 0.666 * 2 + 0.02, 1e-6);
    EXPECT_NEAR(s.num(27), 0.666, 1e-6);
}

TEST_F(SegDefTrf, SignHeadingOnMountDependsOnMountKindAndLane)
{
    /* A pole turns with the sign; a gantry's heading is limited to 45 degrees, and over a lane
     * the sign hangs straight. */
    const struct {
        const char* kind;
        const char* lanes;
        const char* h;
        // Heading left to the sign once the mount has taken its share. The gantry at the edge
        // takes 45 of the 90 degrees, so 45 remain; the pole takes all of them, so 0 remains.
        double slot24;
        // Sideways offset of the sign from its mount. The lines give t = 3, which goes to the sign
        // when it hangs over a lane and to the mount otherwise.
        double slot22;
    } cases[] = {
        {"p", "l0", "90", 0, 0},     /* a pole's kind puts the sign at the mount */
        {"p", "r", "200", 0, 0},     /* 200 is -160 on the mount, 360 apart */
        {"b", "r", "90", 45, 0},     /* gantry at the road edge: 90 less the mount's 45 */
        {"b", "l0", "90", 0, 3},     /* gantry over a lane */
        {"h", "l2", "-80", 0, 3},
        {"r", "l1", "30", 0, 3},
    };
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(readRoad(), 0);
        // The angle goes in as text and is compared after the split between mount and sign, so a
        // change to the mount's limit shows up in slot 24.
        item(roadSegDefTrfSign, sign("3", c.lanes, c.kind, c.h, "-", "-"));
        const std::vector<int> signs = ids(OT_TrfSign);
        ASSERT_EQ(signs.size(), 1u) << c.kind << c.lanes;
        const ParTxt s(road_.get(), signs[0], OT_TrfSign);
        EXPECT_NEAR(s.num(24), c.slot24, 1e-9) << c.kind << " " << c.lanes << " " << c.h;
        EXPECT_NEAR(s.num(22), c.slot22, 1e-9) << c.kind << " " << c.lanes;
    }
}

TEST_F(SegDefTrf, UnnamedLightsGetControlsCountedPerReading)
{
    // Three items make four lights but three controls, since a control belongs to the item and not
    // to the lane word.
    item(roadSegDefTrfLight, light("30", "l", "\"\""));
    item(roadSegDefTrfLight, light("60", "r,l", "\"\""));
    item(roadSegDefTrfLight, light("90", "l", "Main"));
    std::vector<std::string> names;
    for (int id : ids(OT_Control))
        names.push_back(ParTxt(road_.get(), id, OT_Control).text(0));
    EXPECT_EQ(names, (std::vector<std::string>{"TL000", "TL001", "Main"}));

    // Index 0 comes from the first item, 1 and 2 from the second item's "r,l", and 3 from the
    // third.
    const std::vector<int> lights = ids(OT_TrfLight), mounts = ids(OT_Mount);
    ASSERT_EQ(lights.size(), 4u);
    ASSERT_EQ(mounts.size(), 4u);
    /* The second item's two lights share its control; the right one's offset is mirrored. */
    const ParTxt l1(road_.get(), lights[1], OT_TrfLight), l2(road_.get(), lights[2], OT_TrfLight);
    EXPECT_EQ(l1.num(0), ids(OT_Control)[1]);
    EXPECT_EQ(l2.num(0), ids(OT_Control)[1]);
    EXPECT_EQ(l1.num(1), 3);
    EXPECT_EQ(l1.num(3), 1);
    EXPECT_EQ(l1.num(2), -1);
    EXPECT_EQ(l2.num(2), 1);
    EXPECT_EQ(ParTxt(road_.get(), mounts[1], OT_Mount).num(1), -4);
    EXPECT_EQ(ParTxt(road_.get(), mounts[2], OT_Mount).num(1), 4);
    EXPECT_EQ(ParTxt(road_.get(), mounts[2], OT_Mount).num(9), 1);
    // Control of the first item: initial state 1, first phase time 10 and the start condition
    // taken over as text.
    const ParTxt c(road_.get(), ids(OT_Control)[0], OT_Control);
    EXPECT_EQ(c.num(1), 1);
    EXPECT_EQ(c.num(5), 10);
    EXPECT_EQ(c.num(2), 0);
    EXPECT_EQ(c.text(7), "always");

    /* The next reading starts its names again. */
    road_.reset(RoadNew());
    // Without this restart of the count the name below would be TL002.
    ASSERT_EQ(readRoad(), 0);
    item(roadSegDefTrfLight, light("30", "l", "\"\""));
    ASSERT_EQ(ids(OT_Control).size(), 1u);
    EXPECT_EQ(ParTxt(road_.get(), ids(OT_Control)[0], OT_Control).text(0), "TL000");
}

TEST_F(SegDefTrf, BarrierLaneListsAndTypes)
{
    // "b" gives a left and a right barrier with codes 1 and -1. "C" gives a mirrored pair with
    // code 0, or a single barrier when t is 0. A height of 0 becomes the type's own, such as 1 for
    // GuardRail and 5 for a wall; 0.1 is also too low for JerseyBarrier and becomes 3, while 0.8
    // for GuardRail2 is kept.
    const struct {
        const char* line;
        std::vector<double> t;      /* per barrier */
        // Has to be as long as `t`, because one index runs through both.
        std::vector<int> code;
        int kind;
        double height;
        // Expected textures of materials 0 and 1. JerseyBarrier2 with only MatB given shows b.png
        // in both, whereas GuardRail2 keeps its own default in the first.
        const char* mat0;
        const char* mat1;
        int shown = 1;   /* the visibility flag, stored inverted */
    } cases[] = {
        {"0 100 2 b GuardRail 0 -1 -1 0 0", {2, -2}, {1, -1}, 1, 1,
         "Textures/Infrastructure/GuardRail_1.jpg", "Textures/Infrastructure/GuardRail_1.jpg"},
        /* Its defaults go into the record's texture slots, which the barrier takes as well. */
        {"0 100 0 C GuardRail2 0.8 -1 -1 0 0 MatB=b.png", {0}, {0}, 2, 0.8,
         "Textures/Infrastructure/GuardRail_1.jpg", "b.png"},
        {"0 100 1.5 C GuardRail3 0 -1 -1 0 0", {1.5, -1.5}, {0, 0}, 3, 1,
         "Textures/Infrastructure/GuardRail_1.jpg", "Textures/Infrastructure/GuardRail_1.jpg"},
        {"0 100 2 l JerseyBarrier 0.1 -1 -1 0 0", {2}, {1}, 4, 3,
         "Textures/Infrastructure/Concrete_1.jpg", ""},
        {"0 100 2 r JerseyBarrier2 2 -1 -1 0 0 MatB=b.png MatBXY=2:3", {-2}, {-1}, 5, 2, "b.png",
         "b.png"},
        {"0 100 2 l Wall1 0 -1 -1 0 0 MatA=a.png", {2}, {1}, 6, 5, "a.png", ""},
        {"0 100 2 l Wall2 0 -1 -1 0 0", {2}, {1}, 7, 5, "white", ""},
        {"0 100 2 l Wall2 0 -1 -1 111111111111 0", {2}, {1}, 7, 5, "white", "", 0},
        /* An unknown type keeps its low height and gets no texture; r0 is no barrier side. */
        {"0 100 2 l,r0 Fence 0.5 -1 -1 0 0", {2}, {1}, 0, 0.5, "", ""},
    };
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(readRoad(), 0);
        item(roadSegDefTrfBarrier, c.line);
        const std::vector<int> b = ids(OT_TrfBarrier);
        // Stops the test on a wrong count, as the loop below indexes the expected values by
        // barrier.
        ASSERT_EQ(b.size(), c.t.size()) << c.line;
        // A lane word that is no barrier side, such as r0, is passed over in silence while the
        // rest of the list still counts.
        EXPECT_TRUE(msgs("ignored").empty()) << c.line;
        for (size_t i = 0; i < b.size(); ++i) {
            const ParTxt r(road_.get(), b[i], OT_TrfBarrier);
            EXPECT_EQ(r.num(2), c.t[i]) << c.line << " #" << i;
            EXPECT_EQ(r.num(9), c.code[i]) << c.line << " #" << i;
            EXPECT_EQ(r.num(10), c.kind) << c.line;
            EXPECT_EQ(r.num(5), c.height) << c.line;
            EXPECT_EQ(r.num(11), 2);
            EXPECT_EQ(r.num(13), c.shown) << c.line;
            EXPECT_EQ(material(b[i], 0), c.mat0) << c.line;
            EXPECT_EQ(material(b[i], 1), c.mat1) << c.line;
        }
    }
}

TEST_F(SegDefTrf, BarrierNamedValuesPointsAndScales)
{
    // NamedValues are not kept here, so each "$" word is replaced by its value: $T=2 becomes -2 on
    // the right barrier and $V=1 makes both invisible. The three pairs at the end are the points.
    item(roadSegDefTrfBarrier, "10 50 $T=2 b $K=GuardRail 0 -1 -1 $V=1 0 MatAXY=2:0.5 5 1 10 1.5 "
                               "10 1.5");
    const std::vector<int> b = ids(OT_TrfBarrier);
    ASSERT_EQ(b.size(), 2u);
    const ParTxt r(road_.get(), b[1], OT_TrfBarrier);
    EXPECT_EQ(r.num(2), -2);
    EXPECT_EQ(r.num(13), 0);
    EXPECT_EQ(r.num(12), 2);
    /* (0, 0) first; the repeated last pair dropped. */
    ASSERT_EQ(r.num(24), 3);
    // Two texts for each of the three points. The assertion above makes sure that six entries
    // exist before the range is read.
    const std::vector<std::string> pts(r.rec[25].Arr, r.rec[25].Arr + 6);
    EXPECT_EQ(pts, (std::vector<std::string>{"0", "0", "5", "1", "10", "1.5"}));
    // Only the right barrier of the pair has its offset mirrored. The two messages checked next
    // also come once per item, not once per barrier.
    EXPECT_EQ(msgs("changed sign").size(), 1u);
    EXPECT_EQ(msgs("Converting traffic barrier - mapping of NamedValue for guard rail type not "
                   "possible ($K=GuardRail) - please check your test series")
                  .size(),
              1u);
    EXPECT_EQ(msgs("Converting traffic barrier - mapping of NamedValue for invisible flag not "
                   "possible ($V=1) - please check your test series")
                  .size(),
              1u);
    tRoadMaterialParTxt m = {};
    ASSERT_EQ(roadGetMaterialParTxt(road_.get(), b[0], 0, &m), 0);
    EXPECT_STREQ(m.Texts[3], "1");
    // Compared as numbers, so the way the scale is written as text does not matter. MatAXY=2:0.5
    // puts 2 in text 7 and 0.5 in text 8.
    EXPECT_EQ(strtod(m.Texts[7], nullptr), 2);
    EXPECT_EQ(strtod(m.Texts[8], nullptr), 0.5);
    roadMaterialParTxtClear(&m);
}

TEST_F(SegDefTrf, LinesRunningToTheSegmentEndHangOnIt)
{
    // A length of -2 ties the object to the segment, whereas the marking with -1 below stays on
    // the reference line.
    item(roadSegDefTrfBarrier, "10 -2 2 l GuardRail 0 -1 -1 0 0");
    item(roadSegDefRoadMarking, "10 -2 2 l Line 0.1 3 6 0 0 0 t.png");
    item(roadSegDefRoadMarking, "10 -1 2 l Line 0.1 3 6 0 0 0 t.png");
    const std::vector<int> b = ids(OT_TrfBarrier), m = ids(OT_RoadMarking);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(placedOn(b[0]), segment());
    EXPECT_EQ(placedOn(m[0]), segment());
    EXPECT_EQ(placedOn(m[1]), refLine_);
    // Checked for the -2 barrier and for the -1 marking: both carry this flag although they are
    // placed on different objects.
    EXPECT_EQ(ParTxt(road_.get(), b[0], OT_TrfBarrier).num(8), 1);
    EXPECT_EQ(ParTxt(road_.get(), m[1], OT_RoadMarking).num(9), 1);
}

TEST_F(SegDefTrf, MarkingLinesDotsAndPoints)
{
    // Markings count sides the other way round from barriers: "l" gives a negative offset and "r"
    // a positive one. A width of 0 or -1 becomes 0.15, and dash 0 with gap -2 becomes 3 and 6.
    // Dotted types ignore both words and use the width for dash and gap, so 0.12 gives 0.12 twice.
    const struct {
        const char* line;
        std::vector<double> t;
        int type;
        double width, dash, gap;
        int mode;
        // Points stored, including a leading (0, 0) that is added when the line does not begin
        // with it: "1 0.5 2 1" gives 3, while four pairs starting with "0 0" stay 4.
        int points;
    } cases[] = {
        /* "b": the left one is mirrored for markings. */
        {"0 100 2 b BrokenLine 0.2 4 8 0 0 0 tex.png", {-2, 2}, 2, 0.2, 4, 8, 0, 0},
        {"0 100 0.5 C DottedLine 0.12 4 8 0 0 0 tex.png", {0.5, -0.5}, 3, 0.12, 0.12, 0.12, 0, 0},
        {"0 100 0 C DottedDblLineR 0 0 0 0 0 0 tex.png", {0}, 10, 0.15, 0.15, 0.15, 0, 0},
        {"0 100 1 r Line -1 0 -2 0 0 0 tex.png", {1}, 1, 0.15, 3, 6, 0, 0},
        /* Point lists: fewer than four pairs, or m 0, lay a polyline; else a smooth curve. */
        {"0 100 1 l Line 0.1 3 6 0 0 0 tex.png 1 0.5 2 1", {-1}, 1, 0.1, 3, 6, 1, 3},
        {"0 100 1 l Line 0.1 3 6 0 0 1 tex.png 0 0 1 0.5 2 1 3 1.5", {-1}, 1, 0.1, 3, 6, 2, 4},
        {"0 100 1 l Line 0.1 3 6 0 0 0 tex.png 0 0 1 0.5 2 1 3 1.5", {-1}, 1, 0.1, 3, 6, 1, 4},
    };
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(readRoad(), 0);
        item(roadSegDefRoadMarking, c.line);
        const std::vector<int> m = ids(OT_RoadMarking);
        ASSERT_EQ(m.size(), c.t.size()) << c.line;
        EXPECT_TRUE(msgs("ignored").empty()) << c.line;
        for (size_t i = 0; i < m.size(); ++i) {
            const ParTxt r(road_.get(), m[i], OT_RoadMarking);
            EXPECT_EQ(r.num(2), c.t[i]) << c.line << " #" << i;
            EXPECT_EQ(r.num(11), c.type) << c.line;
            EXPECT_NEAR(r.num(3), c.width, 1e-9) << c.line;
            EXPECT_NEAR(r.num(6), c.dash, 1e-9) << c.line;
            EXPECT_NEAR(r.num(5), c.gap, 1e-9) << c.line;
            EXPECT_EQ(r.num(12), c.mode) << c.line;
            EXPECT_EQ(r.num(19), c.points) << c.line;
            // The value without a PolygonOffset option; the options test gets 6 with
            // PolygonOffset=2.
            EXPECT_EQ(r.num(14), 4);
            EXPECT_EQ(r.num(13), 1);
            EXPECT_EQ(material(m[i], 0), "tex.png") << c.line;
        }
    }
}

TEST_F(SegDefTrf, MarkingOptionsAndNamedValues)
{
    // The texture is written as two quote characters so that the options behind it keep their
    // place. "l" mirrors the offset of a marking, hence -1 and the warning about $T.
    item(roadSegDefRoadMarking, "0 100 $T=1 l $L=Line 0.1 3 6 $V=0 0 0 \"\" PolygonOffset=2 "
                                "ColorIdx=3 MatXY=2:4");
    const std::vector<int> m = ids(OT_RoadMarking);
    ASSERT_EQ(m.size(), 1u);
    const ParTxt r(road_.get(), m[0], OT_RoadMarking);
    EXPECT_EQ(r.num(2), -1);
    EXPECT_EQ(r.num(14), 6);
    EXPECT_EQ(r.num(15), 3);
    EXPECT_EQ(r.num(11), 1);
    EXPECT_EQ(material(m[0], 0), "");   /* an empty texture word: no material */
    EXPECT_EQ(msgs("Converting road marking - NamedValue '$T=1' for lateral offset changed sign")
                  .size(),
              1u);
    EXPECT_EQ(msgs("mapping of line type NamedValue not possible ($L=Line)").size(), 1u);
    EXPECT_EQ(msgs("mapping of invisible flag NamedValue not possible ($V=0)").size(), 1u);
}

TEST_F(SegDefTrf, WrongLinesWarnOnceAndAddNothing)
{
    // The lines break off early, have "-" where a value is needed or give one scale instead of
    // two. An unnamed control is written as "" and accepted elsewhere, but "-" in its place is
    // refused. The long sign name has 32 characters.
    const struct {
        tReader fn;
        const char* line;
        const char* warning;   /* nullptr: left out without message */
    } cases[] = {
        {roadSegDefTrfSign, "20 0", "TrafficSign ignored: wrong parameters"},
        {roadSegDefTrfSign, "20 0 Stop - l p", "TrafficSign ignored: wrong parameters"},
        {roadSegDefTrfSign, "20 0 Stop 3 l p Default 2.6 1 0 0 0 - Default 0 0",
         "TrafficSign ignored: wrong parameters"},
        {roadSegDefTrfSign, "20 0 Stop 3 l p Default 2.6 - 0 0 0 - Default 0 0 - Default 0 0",
         "TrafficSign ignored: wrong parameters"},
        {roadSegDefTrfSign,
         "20 0 ThisSignNameIsLongerThan31Chars_ 3 l p Default 2.6 1 0 0 0 - Default 0 0 - Default "
         "0 0",
         nullptr},
        {roadSegDefTrfLight, "30 0 3 4 l p - 2.6 0 90 0 1 10 3 20 2 0 always",
         "TrafficLight ignored: wrong parameters"},
        {roadSegDefTrfLight, "30 0 3 4 l p \"\" 2.6 0 90 0 1 10 3 20 2 0",
         "TrafficLight ignored: wrong parameters"},
        {roadSegDefTrfBarrier, "0 100 2 b", "TrafficBarrier ignored: wrong parameters"},
        {roadSegDefTrfBarrier, "0 100 2 b GuardRail 0 -1 -1 0", "TrafficBarrier ignored: wrong parameters"},
        {roadSegDefTrfBarrier, "0 100 2 b GuardRail 0 -1 -1 0 0 MatAXY=2", nullptr},
        {roadSegDefRoadMarking, "0 100 2 b Line 0.1 3 6 0 0 0", "RoadMarking ignored: wrong parameters"},
        {roadSegDefRoadMarking, "0 100 2 b Line 0.1 3 6 0 0 0 t.png MatXY=2", nullptr},
    };
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(readRoad(), 0);
        item(c.fn, c.line);
        // Covers the helper objects too: a refused sign or light must not leave its mount or
        // control behind.
        for (int type : {OT_Mount, OT_TrfSign, OT_TrfLight, OT_Control, OT_TrfBarrier,
                         OT_RoadMarking})
            EXPECT_TRUE(ids(type).empty()) << c.line << " type " << type;
        // Searches for the common word first, so a second message of any kind with "ignored"
        // breaks the count, even for a line with "b" that would have made two objects.
        const std::vector<std::string> w = msgs("ignored");
        if (c.warning == nullptr) {
            EXPECT_TRUE(w.empty()) << c.line;
        } else {
            ASSERT_EQ(w.size(), 1u) << c.line;
            EXPECT_NE(w[0].find(c.warning), std::string::npos) << c.line;
        }
    }
}

} // namespace

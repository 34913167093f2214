// Older names in road files: rename tables of a road, the built-in tables by file version, sign
// names and the manoeuvre command of older command markers.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/files/roadRename.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadBump.h"
#include "road/roadLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace roadfiletest;

namespace {

/* Built-in rows exist only for a test: empty them again whatever the test did. */
class Rename : public ProjectDir {
protected:
    void TearDown() override
    {
        // roadRenameBuiltinAdd takes no road, so its rows belong to the process and outlive the
        // RoadPtr of a test. A row left behind would reach the roads of a later test.
        roadRenameBuiltinClear();
        // The override replaces the base version, so the clean-up of the project directory has to
        // be called by hand.
        ProjectDir::TearDown();
    }

    // Makes an empty road that looks as if it had been read from a file of the given version. The
    // update functions choose their tables by FileVersionMajor, so no file is needed.
    static RoadPtr roadOfVersion(int major)
    {
        RoadPtr road(RoadNew());
        road->FileVersionMajor = major;
        road->FileVersionMinor = 0;
        return road;
    }

    /* The name after an update, and whether the names-updated flag came up. */
    template <class F>
    static std::pair<std::string, bool> updated(int major, const char* name, F update)
    {
        RoadPtr road = roadOfVersion(major);
        // The update may put another string in place of this one, so it has to be a heap copy, and
        // what is freed afterwards is whatever s points to by then.
        char* s = strdup(name);
        update(road.get(), &s, 1);
        // The pair copies the text into a std::string, which must happen before s is freed.
        std::pair<std::string, bool> out{s, (road->StateFlags & ROAD_SF_NAMES_UPDATED) != 0};
        free(s);
        return out;
    }
};

/* A sign's text record with the three type names (NULL leaves a field empty). */
struct SignRec {
    // Slots 0, 6 and 12 hold the names. The others stay zeroed, so the destructor can pass their
    // null texts to free, which ignores them.
    tRoadParTxt Slots[30] = {};
    // Renaming swaps the texts in place, so they are heap copies that the record owns, not the
    // literals of the test.
    SignRec(const char* main, const char* s1, const char* s2)
    {
        Slots[0].Text = main != nullptr ? strdup(main) : nullptr;
        Slots[6].Text = s1 != nullptr ? strdup(s1) : nullptr;
        Slots[12].Text = s2 != nullptr ? strdup(s2) : nullptr;
    }
    ~SignRec()
    {
        for (auto& s : Slots)
            free(s.Text);
    }
    // An empty field comes back as "<null>", which keeps it apart from an empty string and makes
    // it comparable with EXPECT_EQ.
    std::string at(int slot) const { return Slots[slot].Text ? Slots[slot].Text : "<null>"; }
};

TEST_F(Rename, AssetNamesPassTheTablesOfTheirFileVersion)
{
    // The rows are chained on purpose: the new name of one table is the old name of a later one.
    // For a version 6 file "grass.png" becomes "grass2.png" by the texture table and then
    // "grass3.png" by the 3-D object table.
    roadRenameBuiltinAdd(RRB_Textures, "grass.png", "grass2.png");
    roadRenameBuiltinAdd(RRB_Models3D, "tree.obj", "tree2.obj");
    roadRenameBuiltinAdd(RRB_Objects3D, "grass2.png", "grass3.png");
    roadRenameBuiltinAdd(RRB_Objects3D, "tree2.obj", "tree3.obj");
    roadRenameBuiltinAdd(RRB_HeightData, "hills.crg", "hills2.crg");
    roadRenameBuiltinAdd(RRB_Crg, "hills2.crg", "hills3.crg");
    roadRenameBuiltinAdd(RRB_Crg, "town.crg", "town2.crg");
    struct Case {
        int major;
        const char* name;
        bool dataFile;   /* else an external road-data file */
        const char* expected;
    };
    // The cases fix where each table stops: textures apply at 6 but not 7, 3-D models at 7 but not
    // 8, 3-D objects and CRG names at 8 but not 9. Height data applies at 5 and not at 7. So
    // "tree.obj" stays as it is at 8, although "tree2.obj" is still renamed there.
    const Case cases[] = {
        /* A texture renamed in turn by the 3-D object table. */
        {6, "grass.png", true, "grass3.png"},
        {7, "grass.png", true, "grass.png"},
        {7, "tree.obj", true, "tree3.obj"},
        {8, "tree.obj", true, "tree.obj"},
        {8, "tree2.obj", true, "tree3.obj"},
        {9, "tree2.obj", true, "tree2.obj"},
        {6, "unknown.png", true, "unknown.png"},
        {5, "hills.crg", false, "hills3.crg"},
        {7, "hills.crg", false, "hills.crg"},
        {8, "town.crg", false, "town2.crg"},
        {9, "town.crg", false, "town.crg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + " " + c.name);
        const auto [name, flagged] =
            c.dataFile ? updated(c.major, c.name, roadUpdateDataFileName)
                       : updated(c.major, c.name, roadUpdateCrgFileName);
        EXPECT_EQ(name, c.expected);
        // The flag must come up exactly when the name changed. An update that finds no row may not
        // raise it.
        EXPECT_EQ(flagged, strcmp(c.name, c.expected) != 0);
    }
}

TEST_F(Rename, CommandTextsOfOlderFiles)
{
    struct Case {
        int major;
        const char* cmd;
        const char* expected;
    };
    // Up to version 6 the fourth word decides. With 0 the command becomes DVArel and keeps just
    // the name, dropping the value and any tail; with 1 the mode becomes 0. Another mode, a
    // missing word or another command leaves the text alone. Tabs and repeated blanks separate
    // words too.
    const Case cases[] = {
        {6, "DVAwr X 2 0", "DVArel X"},
        {5, "DVAwr\tSpeed  1.5\t0 tail", "DVArel Speed"},
        {6, "DVAwr X 2 1", "DVAwr X 2 0"},
        {6, "DVAwr X 2 7", "DVAwr X 2 7"},
        {6, "DVAwr X", "DVAwr X"},
        {6, "DVArd X 2 0", "DVArd X 2 0"},
        {6, "", ""},
        {7, "DVAwr X 2 0", "DVAwr X 2 0"},
        {9, "DVAwr X 2 1", "DVAwr X 2 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + " '" + c.cmd + "'");
        RoadPtr road = roadOfVersion(c.major);
        char* s = strdup(c.cmd);
        roadUpdateDVACmd(road.get(), &s);
        EXPECT_STREQ(s, c.expected);
        free(s);
    }
}

TEST_F(Rename, SignNamesFromTheRoadsTablesAndTheSecondTable)
{
    // Both lists end with a null pointer and are matched by position. "Stop" stands in them twice,
    // so "Never" would show up if the search ran on past the first match.
    const char* olds[] = {"Stop", "Yield", "Stop", nullptr};
    const char* news[] = {"StopSign", "GiveWay", "Never", nullptr};
    SignRec rec("Stop", "Yield", nullptr);
    roadRenameSignNames(rec.Slots, olds, news);
    EXPECT_EQ(rec.at(0), "StopSign");   /* the first entry wins */
    EXPECT_EQ(rec.at(6), "GiveWay");
    EXPECT_EQ(rec.at(12), "<null>");

    /* The road's own tables of key 601 apply; a table of another key does not, and the
     * built-in table is only added to a road without tables. */
    roadRenameBuiltinAdd(RRB_SignNames, "Limit", "Speed");
    RoadPtr road = roadOfVersion(5);
    const char* otherOld[] = {"Yield", nullptr};
    const char* otherNew[] = {"Other", nullptr};
    // This table would turn "Yield" into "Other" and is added first. The later "GiveWay" therefore
    // proves that the key was looked at, not just the order.
    ASSERT_EQ(roadRenameTableAdd(road.get(), 602, otherOld, otherNew), 0);
    ASSERT_EQ(roadRenameTableAdd(road.get(), 601, olds, news), 0);
    // "Limit" is known to the built-in table alone. It must survive, because this road already has
    // tables of its own.
    SignRec rec2("Limit", "Yield", "Stop");
    EXPECT_EQ(roadUpdateSignNames(road.get(), rec2.Slots), 0);
    EXPECT_EQ(rec2.at(0), "Limit");
    EXPECT_EQ(rec2.at(6), "GiveWay");
    EXPECT_EQ(rec2.at(12), "StopSign");

    // Without tables, the first update hangs the built-in table on the road itself, hence one
    // entry in nRenames afterwards.
    RoadPtr fresh = roadOfVersion(5);
    SignRec rec3("Limit", nullptr, nullptr);
    roadUpdateSignNames(fresh.get(), rec3.Slots);
    EXPECT_EQ(rec3.at(0), "Speed");
    EXPECT_EQ(fresh->nRenames, 1);

    // The second table works on the result of the first: the same record goes from "Limit" to
    // "Speed" to "Speed2". It applies although the road has a table by now.
    roadRenameBuiltinAdd(RRB_SignNames6, "Speed", "Speed2");
    roadUpdateSignNames6(fresh.get(), rec3.Slots);
    EXPECT_EQ(rec3.at(0), "Speed2");
}

TEST_F(Rename, TableAddRefusesBadListsAndFreeEmptiesTheRoad)
{
    RoadPtr road(RoadNew());
    const char* two[] = {"a", "b", nullptr};
    const char* one[] = {"c", nullptr};
    // A null road, a null list and lists of different length (two names against one) are refused.
    // The count of 0 below shows that a refused call leaves nothing half added.
    EXPECT_EQ(roadRenameTableAdd(nullptr, 601, two, two), -1);
    EXPECT_EQ(roadRenameTableAdd(road.get(), 601, nullptr, two), -1);
    EXPECT_EQ(roadRenameTableAdd(road.get(), 601, two, one), -1);
    EXPECT_EQ(road->nRenames, 0);
    ASSERT_EQ(roadRenameTableAdd(road.get(), 601, two, two), 0);
    // A second table under the same key is kept beside the first, not merged into it or refused.
    ASSERT_EQ(roadRenameTableAdd(road.get(), 601, one, one), 0);
    EXPECT_EQ(road->nRenames, 2);
    roadRenameTablesFree(road.get());
    EXPECT_EQ(road->nRenames, 0);
    EXPECT_EQ(road->Renames, nullptr);
    /* A road deleted with its tables frees them (the leak check sees it). */
    ASSERT_EQ(roadRenameTableAdd(road.get(), 601, two, two), 0);
}

// Read from a file: a 6.0 file gets the newer command and texture, a 9.0 file renames nothing
// and keeps its unchanged flag.
TEST_F(Rename, FilesOfVersionSixAreRenamedAndCurrentFilesAreNot)
{
    roadRenameBuiltinAdd(RRB_Textures, "asphalt.png", "asphalt2.png");
    const std::string body =
        "MaxUsedObjId = 999\n"
        "Link.0.ID = 1\nLink.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\n"
        "Link.0.RL.ID = 2\nLink.0.Seg.0.ID = 3\nLink.0.Seg.0.Type = Straight\n"
        "Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0\n"
        "Link.0.LaneSection.0.ID = 16\nLink.0.LaneSection.0.Start = 0\n"
        "Link.0.LaneSection.0.LaneL.0.ID = 17\n"
        "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
        "RL.2.Marker.0.ID = 200 2\nRL.2.Marker.0.Type = DrivManCmd\n"
        "RL.2.Marker.0.Param = 150 0 1 \"DVAwr X 2 0\"\n"
        "RL.2.Bump.0.ID = 100 2\nRL.2.Bump.0.Type = Friction\n"
        "RL.2.Bump.0.Param = 30 0 40 0 0 0 0 0.5 0 3\n";
    struct Case {
        const char* version;
        const char* material;   /* the material keys of the version */
        const char* cmd;
        const char* texture;
        bool modified;
    };
    // The texture is the same in both files, but 6.0 writes it as a bare name and 9.0 as a
    // numbered material with parameters, so the key line has to change with the version.
    const Case cases[] = {
        {"6.0", "RL.2.Bump.0.Material = asphalt.png\n", "DVArel X", "asphalt2.png", true},
        {"9.0", "RL.2.Bump.0.Material.0 = asphalt.png 1 0 1 1 2 0 0.5 0.25 0 0 0\n", "DVAwr X 2 0",
         "asphalt.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        writeRoad("old.rd", body + c.material, c.version);
        RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), path("old.rd").c_str()), 0);
        tRoadObj* marker = roadObjEntry(road.get(), 200);
        ASSERT_NE(marker, nullptr);
        const auto* m = static_cast<const tRoadMarker*>(marker->Record);
        // The values of a marker are an untyped pointer; for this type the first thing it points
        // to is the command text.
        EXPECT_STREQ(*static_cast<char* const*>(m->values), c.cmd);
        tRoadObj* bump = roadObjEntry(road.get(), 100);
        ASSERT_NE(bump, nullptr);
        const tRoadMaterial* mat = static_cast<const tRoadBump*>(bump->Record)->material;
        ASSERT_NE(mat, nullptr);
        EXPECT_STREQ(mat->Text, c.texture);
        EXPECT_EQ((road->StateFlags & ROAD_SF_MODIFIED) != 0, c.modified);
        // The flag that the update functions raise is down again once the reading is over. For the
        // 6.0 file the change shows as ROAD_SF_MODIFIED instead.
        EXPECT_EQ(road->StateFlags & ROAD_SF_NAMES_UPDATED, 0u);
    }
}

} // namespace

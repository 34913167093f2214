/*
 * Exercises a road handle from creation to deletion: the defaults RoadNew sets, country, file
 * state, settings, texts, route-model update and the cleanup in RoadDelete. Tests build their own
 * handles, usually inside a RoadPtr, and read struct fields beside the accessors, so a changed
 * default or flag bit shows up here. What the tests share is global: RoadLibVersionMajor, the
 * three delete hooks and the hook counter. A test that changes one of the library's globals puts
 * it back before it ends.
 */
#include "road/core/roadInt.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using roadtest::RoadPtr;
using roadtest::CFree;

namespace {

// One counter serves all three hooks, which receive only the road and so have no other place to
// report to. The test must zero it before the delete.
int nDelNotify = 0;
void countDelNotify(tRoad*) { ++nDelNotify; }

} // namespace

TEST(RoadHandle, FreshHandleHasItsDefaults)
{
    RoadPtr road(RoadNew());
    ASSERT_NE(road, nullptr);
    tRoad* r = road.get();
    // A road with nothing in it already counts as finished.
    EXPECT_EQ(RoadIsFinished(r), 1);
    EXPECT_EQ(r->FileVersionMajor, 9);
    EXPECT_EQ(r->FileVersionMinor, 0);
    EXPECT_EQ(r->OutputOptions, 15);
    EXPECT_EQ(r->ModelFlags, 0u);
    EXPECT_EQ(r->StateFlags, 0u);
    EXPECT_EQ(r->DrivingSide, -1);
    EXPECT_EQ(r->CurRoute, -1);
    EXPECT_EQ(r->Links.n, 0);
    // Capacity is preset although the list is empty, so n and nSlots have to be checked
    // separately.
    EXPECT_EQ(r->Links.nSlots, 2);
    EXPECT_EQ(r->Junctions.n, 0);
    EXPECT_EQ(r->nMsgSlots, 4);
    EXPECT_EQ(r->nOldSegSlots, 5);
    EXPECT_DOUBLE_EQ(r->LinkEPS, 1e-5);
    EXPECT_DOUBLE_EQ(r->JuncEPS, 1e-4);
    EXPECT_EQ(r->LinkMaxIter, 10);
    EXPECT_EQ(r->JuncMaxIter, 100);
    EXPECT_DOUBLE_EQ(r->DigSmooth[0], 0.25);
    EXPECT_EQ(r->OldDefSwitches[2], 1);
    EXPECT_EQ(r->OldDefSwitches[3], 1);
    // Speeds are kept as km/h divided by 3.6: 50 / 3.6 is about 13.89 m/s. Entry 2 holds -1 in
    // place of a speed.
    EXPECT_DOUBLE_EQ(r->RSTSpeed[0], 50 / 3.6);
    EXPECT_DOUBLE_EQ(r->RSTSpeed[2], -1);
    EXPECT_DOUBLE_EQ(r->RSTSpeed[4], 70 / 3.6);
    // The box starts inverted, lower bound 1e9 and upper bound -1e9, so the first point taken in
    // by minimum and maximum replaces both.
    EXPECT_EQ(r->BBox[0], 1e9);
    EXPECT_EQ(r->BBox[5], -1e9);
    EXPECT_EQ(r->HeaderBBox[2], 1e9);
    ASSERT_NE(r->Movie, nullptr);
    EXPECT_DOUBLE_EQ(r->Movie->Val[0], 0.2);
    EXPECT_DOUBLE_EQ(r->Movie->Val[3], 0.0001);
    EXPECT_STREQ(roadGetMsgPrefix(r), "Road: ");
    EXPECT_EQ(r->ObjTableSize, 32);
    EXPECT_EQ(r->MaxUsedObjId, -1);
    EXPECT_EQ(r->NextObjId, 0);
    // Index -1 reads the settings word, which starts at 0; index 5 is refused with -1, and a null
    // handle gives -110.
    EXPECT_EQ(RoadGetSettings(r, 5), -1);
    EXPECT_EQ(RoadGetSettings(r, -1), 0);
    EXPECT_EQ(RoadGetSettings(nullptr, -1), -110);
    EXPECT_EQ(roadCheckBusy(r), 0);
    EXPECT_EQ(roadIsRouteModel(r, 7), 1);
    EXPECT_EQ(roadIsRouteModel(r, 6), 0);
}

TEST(RoadHandle, CountryIsACopyOutsideEditModeAndOwnInside)
{
    RoadPtr road(RoadNew());
    // Outside edit mode the caller owns the returned string, hence the CFree holder. In edit mode
    // the getter returns the handle's own pointer, which the caller must not free.
    std::unique_ptr<char, CFree> copy(RoadGetCountry(road.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "DEU");
    EXPECT_NE(copy.get(), road->Country);

    // Neither an empty nor a null country is taken over; the later check still finds "DEU".
    RoadSetCountry(road.get(), "");
    RoadSetCountry(road.get(), nullptr);
    RoadSetEditMode(road.get(), 1);
    // Edit mode raises four bits together: 0x800000 + 0x8000 + 0x4000 + 0x2. Switching it off has
    // to clear all four, since the word must return to 0.
    EXPECT_EQ(road->StateFlags, 0x80C002u);
    EXPECT_EQ(RoadGetCountry(road.get()), road->Country);
    EXPECT_STREQ(road->Country, "DEU");

    RoadSetEditMode(road.get(), 2);   /* neither on nor off */
    EXPECT_EQ(road->StateFlags, 0x80C002u);
    RoadSetEditMode(road.get(), 0);
    EXPECT_EQ(road->StateFlags, 0u);

    RoadSetCountry(road.get(), "FRA");
    std::unique_ptr<char, CFree> fra(RoadGetCountry(road.get()));
    EXPECT_STREQ(fra.get(), "FRA");
    // Setting Country leaves the FB text unset: the two are stored separately.
    EXPECT_EQ(RoadGetCountryFB(road.get()), nullptr);
}

TEST(RoadHandle, FileStateFollowsVersionAndModification)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    // Want is 1 for a modified road whatever its version, 2 for an unmodified one with an older
    // file version, and 0 otherwise. 8.99 counts as current, and so does 9.-1 once ModelFlags has
    // 0x40.
    struct { int Major, Minor; unsigned ModelFlags; int Modified; int Want; } cases[] = {
        {9, 0, 0, 0, 0},  {9, 0, 0, 1, 1},     {8, 0, 0, 0, 2},   {8, 99, 0, 0, 0},
        {9, -1, 0, 0, 2}, {9, -1, 0x40, 0, 0}, {8, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        r->FileVersionMajor = c.Major;
        r->FileVersionMinor = c.Minor;
        r->ModelFlags = c.ModelFlags;
        RoadSetModified(r, c.Modified);
        EXPECT_EQ(RoadGetFileState(r), c.Want) << c.Major << "." << c.Minor;
    }
    // The last case left version 8.0 with the modified mark, state 1. The result must be 0 and not
    // 2, so dropping the mark alone would not be enough.
    roadMarkSaved(r);
    EXPECT_EQ(RoadGetFileState(r), 0);
    EXPECT_EQ(RoadGetFileState(nullptr), -110);
}

TEST(RoadHandle, AccessorsToleratesNoHandle)
{
    // These calls return nothing to compare; the test passes them by getting through without a
    // crash.
    RoadDelete(nullptr);
    RoadSetVerbose(nullptr, 1);
    RoadSetEditMode(nullptr, 1);
    RoadSetCountry(nullptr, "X");
    RoadSetModified(nullptr, 1);
    int one = 1;
    RoadSetSettings(nullptr, -1, &one);
    // The value for a missing handle depends on the function: -5 or -110 for the status calls, an
    // empty text for the prefix, null for the country and 0 for the length.
    EXPECT_EQ(RoadIsFinished(nullptr), -5);
    EXPECT_EQ(RoadGetGenBridges(nullptr), -5);
    EXPECT_EQ(roadGetSegDefFlag(nullptr), -5);
    EXPECT_EQ(roadGradeInPercent(nullptr), -5);
    EXPECT_STREQ(roadGetMsgPrefix(nullptr), "");
    EXPECT_EQ(RoadGetCountry(nullptr), nullptr);
    EXPECT_EQ(RoadGetTotalLength(nullptr), 0);
    EXPECT_EQ(RoadSetMovieTexture(nullptr, 0, "a"), -110);
    EXPECT_EQ(roadUpdateRouteModel(nullptr, 7), -110);
}

TEST(RoadHandle, PlainSettersAndTexts)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    int bits = 1;
    // Set stores 1, Add brings in 4, and the word reads 5. The Add at index 3 must leave the word
    // at index -1 alone.
    RoadSetSettings(r, -1, &bits);
    bits = 4;
    RoadAddSettings(r, -1, &bits);
    RoadAddSettings(r, 3, &bits);
    EXPECT_EQ(RoadGetSettings(r, -1), 5);

    // The value acts as a switch: 7 reads back as 1.
    RoadSetGenBridges(r, 7);
    EXPECT_EQ(RoadGetGenBridges(r), 1);
    roadSetSegDefFlag(r, 1);
    EXPECT_EQ(roadGetSegDefFlag(r), 1);
    roadSetSegDefFlag(r, 0);
    EXPECT_EQ(roadGetSegDefFlag(r), 0);

    EXPECT_EQ(RoadSetFileCreator(r, ""), -1);
    EXPECT_EQ(RoadSetFileCreator(r, "Editor 6.0.3"), 0);
    EXPECT_STREQ(r->FileCreator, "Editor 6.0.3");

    // A list that begins with its terminator has no lines and is refused, so the following get
    // still finds no description.
    const char* empty[] = {nullptr};
    EXPECT_EQ(RoadSetDescription(r, empty), -1);
    char** none = nullptr;
    EXPECT_EQ(RoadGetDescription(r, &none), -1);
    const char* lines[] = {"first", "second", nullptr};
    EXPECT_EQ(RoadSetDescription(r, lines), 0);
    // The returned list ends with a null entry and belongs to the caller, who releases it with
    // roadStrListFree.
    char** got = nullptr;
    ASSERT_EQ(RoadGetDescription(r, &got), 0);
    EXPECT_STREQ(got[0], "first");
    EXPECT_STREQ(got[1], "second");
    EXPECT_EQ(got[2], nullptr);
    roadStrListFree(&got);

    // Slot 2 is out of range, while 0 and 1 exist. Reading a slot that was never set gives -1, not
    // an empty name.
    EXPECT_EQ(RoadSetMovieTexture(r, 2, "a.png"), -23);
    EXPECT_EQ(RoadSetMovieTexture(r, 1, "terrain.png"), 0);
    char* tex = nullptr;
    EXPECT_EQ(RoadGetMovieTexture(r, 0, &tex), -1);
    ASSERT_EQ(RoadGetMovieTexture(r, 1, &tex), 0);
    EXPECT_STREQ(tex, "terrain.png");
    free(tex);

    // A null prefix is stored as an empty one, so the getter still returns a usable string.
    RoadSetMsgPrefix(r, nullptr);
    EXPECT_STREQ(roadGetMsgPrefix(r), "");
}

TEST(RoadHandle, OlderLibraryVersionSelectsTheOlderRouteModel)
{
    // RoadNew reads this global while it builds the handle, so it is lowered for that one call and
    // restored before the assertion, which could leave the test early.
    char saved = RoadLibVersionMajor;
    RoadLibVersionMajor = 6;
    RoadPtr old(RoadNew());
    RoadLibVersionMajor = saved;
    ASSERT_NE(old, nullptr);
    // Bit 0x10 marks the older route model. The later update to 7 has to clear it.
    EXPECT_EQ(old->ModelFlags & 0x10u, 0x10u);
    EXPECT_EQ(old->OutputOptions, 0);
    EXPECT_EQ(roadUpdateRouteModel(old.get(), 6), 0);

    RoadPtr cur(RoadNew());
    // Going back from 7 to 6 is refused. Asking for the model the road already has succeeds and
    // adds no message.
    EXPECT_EQ(roadUpdateRouteModel(cur.get(), 6), -1);
    EXPECT_EQ(roadUpdateRouteModel(cur.get(), 7), 0);
    EXPECT_EQ(cur->nMsgs, 0);
    EXPECT_EQ(roadUpdateRouteModel(cur.get(), 5), 0);

    EXPECT_EQ(roadUpdateRouteModel(old.get(), 7), 0);
    EXPECT_EQ(old->ModelFlags & 0x10u, 0u);
    ASSERT_EQ(old->nMsgs, 2);   // then the finish of the empty road warns
    EXPECT_EQ(old->Msgs[0].Type, 2);
    EXPECT_EQ(old->Msgs[0].Code, -2);
    EXPECT_STREQ(old->Msgs[0].Text, "Updating route from version 9.0 to version 9.0");
    EXPECT_STREQ(old->Msgs[1].Text,
                 "Road builder finish - no links, no junctions and no background images defined");
}

TEST(RoadHandle, DeleteFreesEverythingAndCallsTheHooks)
{
    roadDelNotify1 = countDelNotify;
    roadDelNotify2 = countDelNotify;
    roadDelNotify3 = countDelNotify;
    nDelNotify = 0;
    // A raw pointer, because the test calls RoadDelete itself and then checks the counter; a
    // RoadPtr would delete the handle a second time.
    tRoad* road = RoadNew();
    ASSERT_NE(road, nullptr);
    /* Give the handle everything it owns directly; ASan reports anything left behind. */
    RoadSetCountryFB(road, "AUT");
    RoadSetFileCreator(road, "x");
    const char* lines[] = {"a", nullptr};
    RoadSetDescription(road, lines);
    RoadSetMovieTexture(road, 0, "road.png");
    // Strings and blocks handed over here come from the C allocator (strdup, calloc). Storage from
    // new must not take their place, as it cannot be released with free.
    road->MovieTex[1].ParTxt = strdup("t");
    road->Movie->BgGeoFName = strdup("bg.obj");
    road->StartTexts[1] = strdup("s");
    road->RSTUnit = strdup("kmh");
    road->DefText = strdup("def");
    // Three nested blocks: the slot array, the area and its points. Freeing an outer one first
    // would lose the inner ones.
    road->Areas.nSlots = road->Areas.n = 1;
    road->Areas.Slots = static_cast<tRoadArea**>(calloc(1, sizeof(tRoadArea*)));
    road->Areas.Slots[0] = static_cast<tRoadArea*>(calloc(1, sizeof(tRoadArea)));
    road->Areas.Slots[0]->Points = static_cast<double*>(calloc(6, sizeof(double)));
    roadMsgAdd(road, -1, 1, "e");
    roadMsgAdd(road, -2, 2, "w");
    tRoadErr* errs = nullptr;
    // The test frees neither the error list nor the warning texts, so RoadDelete has to release
    // both.
    EXPECT_EQ(RoadGetErrors(road, &errs), 1);
    char** warns = nullptr;
    EXPECT_EQ(RoadGetMsgTexts(road, 2, &warns), 1);
    RoadDelete(road);
    // One call from each hook adds up to 3.
    EXPECT_EQ(nDelNotify, 3);
    RoadHooksReset();
}

/*
 * Checks the dummy tire without reading a tire file: the data set it writes, the tires built from
 * it and the road handle they hold. Tires go into a table addressed by wheel number and twin
 * index, which outlives the local tTire objects, so the test that fills it also empties it before
 * returning.
 */
#include "tire/Tire.h"

#include "core/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TireDummyDataSet, HasTheIdentityAndSixBodyKeys)
{
    tInfo* inf = InfoCreate();
    Tire_WriteDummyDataSet(inf);
    EXPECT_STREQ(iGetStringDef(inf, "FileIdent", ""), "Kestrion-Tire-Dummy 1");
    const char* keys[][2] = {{"Wheel.mass", "0.001"},      {"Wheel.I", "0.0\t0.0\t0.0"},
                             {"Carrier.mass", "0.0"},      {"Carrier.I", "0.0\t0.0\t0.0"},
                             {"WheelCarrier.mass", "0.0"}, {"WheelCarrier.I", "0.0\t0.0\t0.0"}};
    for (const auto& k : keys)
        EXPECT_STREQ(iGetStringDef(inf, k[0], ""), k[1]) << k[0];
    // The values above would still match if extra keys were written; the count of 7, FileIdent
    // plus six body keys, rules that out.
    char** all = InfoGetKeyList(inf, "", INFO_KEYLIST_ALL);
    int n = 0;
    // The list ends with a null pointer and may itself be null. The caller owns each string and
    // the array, which goes last because the loop reads from it.
    for (char** k = all; k && *k; ++k) {
        ++n;
        free(*k);
    }
    EXPECT_EQ(n, 7);
    free(all);
    InfoDestroy(inf);
}

/* Any file name gives a dummy tire that is stored in the table; an empty name gives -1 and the
 * tire stays out of the table. */
TEST(TireNew, GivesEveryWheelTheDummyKind)
{
    tTire fr{}, rlTwin{}, none{};
    ASSERT_EQ(Tire_New(&fr, "MyTire", 1, -1, 0), 0);
    ASSERT_EQ(Tire_New(&rlTwin, "MyTire", 2, 1, 1), 0);
    EXPECT_EQ(Tire_New(&none, "", 3, -1, 0), -1);

    EXPECT_EQ(Tire_Get(1), &fr);
    EXPECT_EQ(Tire_GetInstance(2, 1), &rlTwin);
    // Wheel 2 was stored only at twin index 1, so index 0 must stay empty.
    EXPECT_EQ(Tire_GetInstance(2, 0), nullptr);
    EXPECT_EQ(Tire_Get(3), nullptr);

    const auto* tc = static_cast<const tTireCommon*>(fr.instance);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->TireNo, 1);
    EXPECT_EQ(tc->Side, -1);
    EXPECT_EQ(tc->Twin, 0);
    EXPECT_EQ(tc->NomRadius, 0.31);
    EXPECT_EQ(tc->KinRollRadius, 0.31);
    EXPECT_EQ(tc->RimRadius, 0.2);
    EXPECT_EQ(tc->NomWidth, 0.2);
    EXPECT_EQ(tc->FLoadMax, 6000);
    EXPECT_EQ(tc->RadialStiffness, 200000);
    EXPECT_EQ(tc->RadialDamping, 2000);
    EXPECT_EQ(static_cast<const tTireCommon*>(rlTwin.instance)->Twin, 1);
    EXPECT_EQ(Model_SlotInt(&fr.Descr, TIRE_SLOT_OWNROADCONTACT), 0);
    EXPECT_STREQ(iGetStringDef(fr.tireFile, "FileIdent", ""), "Kestrion-Tire-Dummy 1");
    // The tire refused with -1 still holds a data set, so it needs deleting too.
    EXPECT_STREQ(iGetStringDef(none.tireFile, "Wheel.mass", ""), "0.001");

    Tire_DeleteInstance(1);
    EXPECT_EQ(Tire_Get(1), nullptr);
    EXPECT_EQ(fr.instance, nullptr);
    Tire_Delete(&rlTwin);
    // Empties the slot so that the table cannot keep the address of this local.
    Tire_SetInstance(2, 1, nullptr);
    EXPECT_EQ(rlTwin.instance, nullptr);
    EXPECT_EQ(rlTwin.tireFile, nullptr);   /* a twin tire owns its data set */
    Tire_Delete(&none);
    Tire_Delete(&none);                    /* deleting again does nothing */
    Tire_Delete(nullptr);
}

TEST(TireRoadHandle, IsKeptOrReportedMissing)
{
    tTireCommon tc{};
    tc.TireNo = 4;
    {
        LogCatcher log;
        EXPECT_EQ(Tire_GetRoadHandle(&tc), -1);
        // Flushed before the search, while the catcher is still in scope.
        Log_Flush();
        EXPECT_TRUE(log.has("Tire 4: failed to get road handle"));
    }
    /* a tire that holds a handle keeps it */
    tc.RoadHandle = reinterpret_cast<tRoadEvalHandle*>(&tc);
    EXPECT_EQ(Tire_GetRoadHandle(&tc), 0);
    EXPECT_EQ(tc.RoadHandle, reinterpret_cast<tRoadEvalHandle*>(&tc));
    // The handle was merely the address of tc, so it is cleared before the free call.
    tc.RoadHandle = nullptr;
    TireCommon_FreeRoad(&tc);
    TireCommon_FreeRoad(nullptr);
    EXPECT_EQ(tc.RoadHandle, nullptr);
}

} // namespace

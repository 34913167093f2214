/*
 * Checks how the per-type operation calls answer when a type has nothing to do, when a host hook
 * takes over, and when the road is empty or the record is null. The calls find a type's row
 * through roadObjOps and fall back to a fixed answer, which differs by operation. Area types go on
 * to global hook pointers, so a test that replaces one must call RoadHooksReset afterwards.
 */
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/core/roadObjOps.h"
#include "road/roadLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using roadtest::RoadPtr;

namespace {

int areaHookCalls = 0;
// Returns the id it was given, so the result shows that the id arrived as well as that the hook
// was called.
int areaGetHook(tRoad*, int id, void*) { ++areaHookCalls; return id; }

void countVisit(void* ctx, int, int) { ++*static_cast<int*>(ctx); }

} // namespace

TEST(RoadObjOps, TypesWithoutOperationsAnswerNone)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int type : {-1, 0, 403, 410, 470, 650, 1000, 1004, 1200, 99999}) {
        tRoadObjAddArgs args{type, -1, 0, nullptr, -1, -1, -1};
        EXPECT_EQ(roadObjOpAdd(r, &args), -1) << type;
        EXPECT_EQ(roadObjOpGet(r, 0, type, nullptr), -1) << type;
        EXPECT_EQ(roadObjOpSet(r, 0, type, nullptr), -1) << type;
        EXPECT_EQ(roadObjOpDelete(r, 0, type), -1) << type;
        // Update answers 0 rather than -1: having nothing to update is no failure. The visitor
        // calls likewise leave the count at 0.
        EXPECT_EQ(roadObjOpUpdate(r, type, nullptr, 0), 0) << type;
        roadObjOpFree(r, type, nullptr);
        int visits = 0;
        roadObjOpSuccessors(r, type, nullptr, 0, countVisit, &visits);
        roadObjOpPredecessors(r, type, nullptr, 0, countVisit, &visits);
        EXPECT_EQ(visits, 0) << type;
        EXPECT_EQ(roadObjOpDependantBits(type), 0u) << type;
        EXPECT_EQ(roadObjOpMarkInstead(r, type, nullptr), 0) << type;
    }
    EXPECT_EQ(roadObjOpAdd(r, nullptr), -1);
    /* A type with operations finds the row that holds it. */
    const int withOps[] = {OT_Link,   OT_Lane,        OT_ARP,     OT_MarkerDrvStop, OT_MarkerUser,
                           OT_Mount,  OT_Tunnel,      OT_Control, OT_RoadSurface,   OT_BgImage,
                           1100};
    for (int type : withOps) {
        // A row may serve a range of types, so the check is that the type lies within the row's
        // bounds, not that it equals one of them.
        const tRoadObjOps* ops = roadObjOps(type);
        EXPECT_LE(ops->TypeLo, type);
        EXPECT_GE(ops->TypeHi, type);
    }
}

TEST(RoadObjOps, AreasGoThroughTheHostHooks)
{
    RoadPtr road(RoadNew());
    EXPECT_EQ(roadObjOpGet(road.get(), 3, 1100, nullptr), -1);   /* default hook */
    EXPECT_EQ(roadObjOpSet(road.get(), 3, 1100, nullptr), -1);
    areaHookCalls = 0;   /* also when the test runs again (--gtest_repeat) */
    roadGetArea = areaGetHook;
    EXPECT_EQ(roadObjOpGet(road.get(), 3, 1100, nullptr), 3);
    EXPECT_EQ(areaHookCalls, 1);
    RoadHooksReset();
}

TEST(RoadObjOps, StubsAnswerTheirNoneResult)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    EXPECT_EQ(roadObjExists(r, 0), 0);
    EXPECT_EQ(roadParamSize(OT_BgImage), 0);
    EXPECT_EQ(RoadBuilderUpdate(r, 12), 0);
    EXPECT_EQ(roadMarkAllForUpdate(r), 0);
    EXPECT_EQ(RoadBuilderFinish(r), -9);   // empty road
    EXPECT_EQ(RoadAddLanePaths(r), 0);
    EXPECT_EQ(roadJunctionAutoConPaths(r, 0), 0);
    char* name = strdup("tex.png");
    char* before = name;
    // The function gets the address of the pointer and so could swap the string; here pointer and
    // heap copy must stay the same.
    roadUpdateDataFileName(r, &name, 1);
    EXPECT_EQ(name, before);
    free(name);
    // A non-null start value, never dereferenced, proves that the call itself sets the output to
    // null. Without an output address the call answers -1.
    void* record = reinterpret_cast<void*>(1);
    EXPECT_EQ(roadParamNew(OT_BgImage, &record), 0);   /* a type without parameter record */
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(roadParamNew(460, nullptr), -1);
    /* The free and delete stubs have nothing to free: they must not touch empty slots. */
    roadLinkFree(r, nullptr);
    roadJunctionFree(r, nullptr);
    roadDataFileDelete(r, nullptr);
    roadPathsDeleteAll(r);
    roadRoutesDeleteAll(r);
    roadOldRoutesDeleteAll(r);
    roadTrfLightCtrlsFree(r);
    roadTrfSignTypesFree(r);
    roadBgImagesDeleteAll(r);
    roadRenameTablesFree(r);
}

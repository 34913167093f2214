/* Both trailers freshly initialised on an empty data set, for the trailer tests. */
#ifndef KS_VEHICLE_TESTS_TRAILERTESTUTIL_H
#define KS_VEHICLE_TESTS_TRAILERTESTUTIL_H

#include "core/base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Trailer.h"

#include <gtest/gtest.h>

#include <string>

class TrailerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        SimCore.VhclReloaded = 1;
        ASSERT_EQ(BodyFrame_Init(), 0);
        Trailer_Init();
        inf = InfoCreate();
    }
    void TearDown() override
    {
        for (tTrailerModel* tr : {&trailer, &trailer2}) {
            SuspExtFrcs_Delete(&tr->SuspExtFrcs);
            for (tSuspAxle* a : tr->Axle)
                SuspKnC_Delete(a);
        }
        InfoDestroy(inf);
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
        Trailer_Init();
        Model_Cleanup();
    }
    void set(const char* key, const char* value) { InfoSetString(inf, key, value); }
    /* Gives the record a model kind with its axle and wheel counts, and its corners the link to
     * their kinematics configuration that reading the wheel carriers makes. */
    static void shape(tTrailerModel& tr, int kind)
    {
        static const int axles[5] = {1, 2, 3, 2, 3};
        tr.ModelKind = kind;
        tr.nAxle = axles[kind];
        tr.nWheel = 2 * tr.nAxle;
        for (tSuspCorner* c : tr.Corner) {
            c->kinIF.SuspNo = c->index;
            c->knc.Cfg = &c->kinIF;
        }
    }
    tInfo* inf = nullptr;
};

#endif

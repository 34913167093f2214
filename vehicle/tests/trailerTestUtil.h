/* Both trailers freshly initialised on an empty data set, for the trailer tests; the start of a
 * vehicle with trailers read from a data folder. */
#ifndef KS_VEHICLE_TESTS_TRAILERTESTUTIL_H
#define KS_VEHICLE_TESTS_TRAILERTESTUTIL_H

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

/* The model classes a car with trailers needs, the log, the error classes, the dictionary, the
 * body frames, the vehicle and the trailers freshly initialised, and the data folder set; 0, or
 * -1 when the body frames fail (nothing after them is started). */
inline int TrailerTest_StartVehicle(const std::string& dataDir)
{
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Aero_Dummy_Register();
    Aero_Coeff6x1_Register();
    Log_Reset();
    ErrClass_ResetDefaults();
    DDict_Init();
    if (BodyFrame_Init() != 0)
        return -1;
    Vehicle_Init();
    Trailer_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dataDir.c_str());
    return 0;
}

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

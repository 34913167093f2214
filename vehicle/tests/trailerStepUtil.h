/* The demo's trailer data set (DemoTrailer) made into the first trailer on a straight road with a
 * route, with the modules its New and step need: for the tests of the trailer step and its start
 * conditions. */
#ifndef KS_VEHICLE_TESTS_TRAILERSTEPUTIL_H
#define KS_VEHICLE_TESTS_TRAILERSTEPUTIL_H

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/trailerTestUtil.h"

#include <gtest/gtest.h>

#include <string>

class TrailerDemoFixture : public ::testing::Test {
protected:
    const std::string DemoData = std::string(KS_TEST_DATA_DIR) + "/../../../examples/demo/Data";
    tInfo* inf = nullptr;
    tInfo* run = nullptr;          /* the test run's keys (loads) */
    cartest::HelperRoad road;      /* straight along x, its route on the right lane */

    void SetUp() override
    {
        ASSERT_EQ(road.build(true), 0);
        Env = Env_Template;
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
        DrivMan.Init = tDrivManInit{};
        ASSERT_EQ(TrailerTest_StartVehicle(DemoData), 0);
        run = InfoCreate();
        SimCore.TestRunInf = run;
        SimCore.LogVerbose = 0;
        SimCore.VhclReloaded = 1;
        AppStartInfo.DiagOutput = 0;
        Vehicle_nTrailer = SimCore.nTrailer = 1;
        Vehicle.BodyMassCopy = 1160;   /* DemoCarTow */
        inf = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        ASSERT_EQ(InfoRead(&msgs, inf, (DemoData + "/Trailer/DemoTrailer").c_str()), 0);
        SimCore.TrailerInf[0] = inf;
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; i++)
            Trailer.Tow.Tr2Fr0[i] = I[i];
    }
    void TearDown() override
    {
        Trailer_DeleteRoadHandles();
        Trailer_Delete();
        SimCore.TrailerInf[0] = nullptr;
        SimCore.TestRunInf = nullptr;
        InfoDestroy(inf);
        InfoDestroy(run);
        for (int id : {InfoParamId_TrAero, InfoParamId_Tr2Aero})
            InfoParam_Bind(id, nullptr);
        Vehicle_nTrailer = SimCore.nTrailer = 0;
        Env = Env_Template;
        DrivMan.Init = tDrivManInit{};
        DDict_Cleanup();
        BodyFrame_Cleanup();
        Trailer_Init();
        Vehicle_Init();
        Model_Cleanup();
        SimCore.State = SCState_Idle;
        SimCore.VhclReloaded = 0;
        SimCore.LogVerbose = 0;
        AppStartInfo.DiagOutput = 0;
        ErrClass_ResetDefaults();
        Log_Reset();
    }
    void set(const char* key, const char* value) { InfoSetString(inf, key, value); }
    /* The first trailer from the data set, with its tires' road handles. */
    int make()
    {
        if (Trailer_NewOne(inf, &Trailer, &trailer, 0) < 0)
            return -1;
        return Trailer_GetRoadHandles();
    }
    /* The trailer torn down and made again (New registers its frames anew). */
    int remake()
    {
        Trailer_DeleteRoadHandles();
        Trailer_Delete();
        BodyFrame_Cleanup();
        if (BodyFrame_Init() != 0)
            return -1;
        return make();
    }
    /* 20 m along the road, its wheels on it about where they carry the trailer */
    void onRoad()
    {
        trailer.Fr1.t_0[0] = 20;
        trailer.Fr1.t_0[2] = 0.075;
        trailer.Kin(&trailer);
    }
};

#endif

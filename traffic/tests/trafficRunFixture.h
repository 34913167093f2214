/* The fixture of the traffic tests that run objects: the demo road through the environment at
 * 1000 cycles per second, seed 42, cars set up from manoeuvre triples, and stepping. */
#ifndef KS_TRAFFIC_TESTS_TRAFFICRUNFIXTURE_H
#define KS_TRAFFIC_TESTS_TRAFFICRUNFIXTURE_H

#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"
#include "traffic/TrfFollow.h"

#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "trafficTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace trftest {

// Sets up the demo road and the traffic module for each test and takes them down again. A test
// first describes its objects with car, autoKeys or obj, which only write parameters; start then
// sets their number and has Traffic_New read them, and run steps them. Keys written after start
// therefore have no effect until the next start. The accessors o, p and m reach the records
// directly; start may move the arrays, so references are to be fetched again after it.
class TrafficRun : public ::testing::Test {
protected:
    // The same object as SimCore.TestRunInf. TearDown destroys it through tr, so a test that
    // replaces it must set both.
    tInfo* tr = nullptr;
    void SetUp() override
    {
        Env_Init();
        Log_Reset();
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.TestRunInf = tr = InfoCreate();
        SimCore.SimParam = InfoCreate();
        // The step, the rate and the 0.001 in run have to agree.
        SimCore.DeltaT = 0.001;
        SimCore.CycPerSec = 1000;
        SimCore.RandomSeed = 42;
        SimCore.SimNetId = -1;   /* the program's own, not a SimNet application */
        set("FileIdent", "Kestrion-TestRun 9");
        set("Road.FName", "DemoRoad");
        // Env_New finds the road through the keys set above, so they come first.
        ASSERT_EQ(Env_New(), 0);
        ASSERT_NE(Env.Road, nullptr);
        ASSERT_EQ(Traffic_Init(), 0);
        Anim_SetSendHook([](int, const void*, int) {});
    }
    void TearDown() override
    {
        // The hook goes first, so that the cleanup below sends nothing to a test's hook.
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        // The traffic goes before the road it stands on, and the dictionary last.
        Traffic_Cleanup();
        Env_Cleanup();
        InfoDestroy(tr);
        InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.SimParam = nullptr;
        SimCore.Dir.Data[0] = 0;
        DDict_Cleanup();
    }
    void set(const std::string& k, const std::string& v) { InfoSetString(tr, k.c_str(), v.c_str()); }
    // obj(3, "Init.v", "36") sets the key Traffic.3.Init.v.
    void obj(int i, const std::string& k, const std::string& v) { set("Traffic." + std::to_string(i) + "." + k, v); }
    /* One car on the route's right lane at s, speed v, with the manoeuvres given as
     * {Limit, LongDyn, LatDyn} triples. */
    void car(int i, double s, double v, const std::vector<std::vector<std::string>>& mans)
    {
        obj(i, "Name", "C" + std::to_string(i));
        obj(i, "ObjectClass", "Car");
        obj(i, "Route", "0 1");
        obj(i, "Init.Road", std::to_string(s) + " 0");
        obj(i, "Init.v", std::to_string(v));
        obj(i, "Man.N", std::to_string(mans.size()));
        for (size_t j = 0; j < mans.size(); j++) {
            const std::string m = "Man." + std::to_string(j) + ".";
            obj(i, m + "Limit", mans[j][0]);
            // A shorter list leaves the key unset, so the module's default holds. The limit itself
            // is required.
            if (mans[j].size() > 1)
                obj(i, m + "LongDyn", mans[j][1]);
            if (mans[j].size() > 2)
                obj(i, m + "LatDyn", mans[j][2]);
        }
    }
    /* the driver, follow-model and LVD keys of an autonomous object */
    void autoKeys(int i, double cautious = 0.5, int updRate = 0)
    {
        // A static, so that the model is registered once per program and not for every object or
        // test.
        static const int registered = TrfFollow_Register();
        (void)registered;
        obj(i, "AutoDrv.UpdRate", std::to_string(updRate));
        obj(i, "AutoDrv.AccLatMax", "4");
        obj(i, "AutoDrv.Cautious", std::to_string(cautious));
        const char* gen[][2] = {{"DistPreview", "150"}, {"DecComf", "-2"}, {"DecMax", "-6"}, {"AccMax", "2"},
                                {"PCtrlSpd", "0.5"}, {"DistStand", "5"}, {"TimeGap", "1.5"}, {"RelSpdRef", "0"},
                                {"TAdaptDist", "2"}, {"TAdaptRelSpd_low", "2"}, {"TAdaptRelSpd_high", "1"}};
        for (auto& g : gen)
            obj(i, std::string("AutoDrv.Long.Gen.") + g[0], g[1]);
        obj(i, "LVD.AxMax", "9");
        obj(i, "LVD.vMax", "180");
        obj(i, "LVD.Pmax", "80");
        obj(i, "LVD.tBuildUp", "0.2");
    }
    void start(int n)
    {
        set("Traffic.N", std::to_string(n));
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    }
    void run(int cycles)
    {
        // The assertion ends only this function, at the first failed step; the calling test goes
        // on.
        for (int k = 0; k < cycles; k++)
            ASSERT_EQ(Traffic_Calc(0.001), 0);
    }
    tTrafficObj& o(int i) { return traffic.Objs[i]; }
    tTrafficObjPriv& p(int i) { return traffic.ObjsPriv[i]; }
    tTrafficMotion& m(int i) { return *traffic.ObjsPriv[i].Motion; }
};

} // namespace trftest

#endif

#include "vehicle/tests/carParamsData.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct DefaultSet {
    tInfo* inf = InfoCreate();
    DefaultSet(int vhclClass, int modelId, int kindUsed)
    {
        SimCore.VhclClass = vhclClass;
        VehicleModelId = modelId;
        Vehicle.KindUsed = kindUsed;
        Car_WriteDefaultDataSet(inf);
    }
    ~DefaultSet()
    {
        InfoDestroy(inf);
        SimCore.VhclClass = 0;
        VehicleModelId = 0;
        Vehicle.KindUsed = 0;
    }
    std::string str(const char* key) { return iGetStringDef(inf, key, "<none>"); }
    bool has(const char* key) { return InfoGetKeyKind(inf, key) != INFO_KEY_NONE; }
    std::vector<std::string> keys()
    {
        std::vector<std::string> out;
        char** l = InfoGetKeyList(inf, nullptr, INFO_KEYLIST_ALL);
        for (char** p = l; p && *p; p++) {
            out.emplace_back(*p);
            std::free(*p);
        }
        std::free(l);
        return out;
    }
};

TEST(CarDefaultDataSet, RigidCar)
{
    DefaultSet d(1, 0, 1);
    EXPECT_EQ(d.str("FileIdent"), "Kestrion-Car 9");
    EXPECT_EQ(iGetDoubleDef(d.inf, "Body.mass", 0), 1000);
    EXPECT_EQ(Vehicle_GetFileIdentKind(d.inf), VhclKind_BuiltIn);
    for (const char* k : {"BodyA.mass", "BodyB.mass", "Flex.JointFr1Fr1B.pos"})
        EXPECT_FALSE(d.has(k)) << k;
    /* the wheel inertias are written twice: the later value stands */
    EXPECT_EQ(d.str("Wheel.rr.I"), "  0.4  1.0  0.4");
    EXPECT_EQ(d.str("WheelCarrier.fr.pos"), "  1.9 -1.0  0.298");
    /* no aero model, but the key is there */
    EXPECT_EQ(InfoGetKeyKind(d.inf, "Aero.Kind"), INFO_KEY_STRING);
    EXPECT_EQ(d.str("Aero.Kind"), "");
    EXPECT_EQ(d.str("SuspF.Kin.0.L.tx"), "0     0     0");
    EXPECT_EQ(d.str("SuspR.Kin.0.L.dtx"), "0     0     0");
    EXPECT_FALSE(d.has("SuspR.Kin.0.L.tx"));
    EXPECT_EQ(d.str("SuspF.Kin.0.L.rz"), "0.003 0.035 5");
    EXPECT_EQ(d.str("SuspR.Kin.0.L.rz"), "0.003 0.035 0");

    /* all five characteristics of both suspensions are the same two-point table */
    for (const char* S : {"SuspF.", "SuspR."})
        for (const char* e : {"Spring", "Buf_Pull", "Buf_Push", "Damp_Pull", "Damp_Push"}) {
            const std::string key = std::string(S) + e;
            const char** l = iGetTextOpt(d.inf, key.c_str());
            std::vector<std::string> lines;
            for (const char** p = l; p && *p; p++)
                lines.emplace_back(*p);
            std::free(l);   /* the array only: the lines are the object's */
            EXPECT_EQ(lines, (std::vector<std::string>{"0.0\t0.0", "1.0\t24000.0"})) << key;
        }
}

/* The flexible car's joint goes under the keys the car's reader takes. */
TEST(CarDefaultDataSet, FlexibleCarWithItsJoint)
{
    DefaultSet d(1, 1, 1);
    EXPECT_FALSE(d.has("Body.mass"));
    EXPECT_EQ(iGetDoubleDef(d.inf, "BodyA.mass", 0), 500);
    EXPECT_EQ(d.str("BodyB.pos"), "  0.1    0.0    0.7");
    EXPECT_EQ(d.str("Flex.JointFr1Fr1B.pos"), "  2.0    0.0    0.7");
    EXPECT_EQ(d.str("Flex.JointFr1Fr1B.Kind"), "Coeff");
    EXPECT_EQ(iGetDoubleDef(d.inf, "Flex.JointFr1Fr1B.k.x", 0), 10000);
    EXPECT_EQ(iGetDoubleDef(d.inf, "Flex.JointFr1Fr1B.k.y", 0), 10000);
    EXPECT_EQ(iGetDoubleDef(d.inf, "Flex.JointFr1Fr1B.d.x", 0), 1000);
    EXPECT_EQ(iGetDoubleDef(d.inf, "Flex.JointFr1Fr1B.d.y", 0), 1000);
    for (const char* k : {"JointFr1Fr1B.pos", "JointFr1Fr1B.k", "JointFr1Fr1B.d"})
        EXPECT_FALSE(d.has(k)) << k;
}

TEST(CarDefaultDataSet, OtherClassesAndTheKS4SLKind)
{
    EXPECT_EQ(DefaultSet(3, 0, 1).str("FileIdent"), "Kestrion-Truck 9");
    DefaultSet sl(1, 0, VhclKind_KS4SL);
    EXPECT_EQ(sl.keys(), std::vector<std::string>{"FileIdent"});
    EXPECT_EQ(sl.str("FileIdent"), "Kestrion-Car-KS4SL 9");
}

/* The car reads its own default data set, the flexible one with its joint. */
TEST(CarDefaultDataSet, ReadByTheCarWithoutError)
{
    for (int modelId : {0, 1}) {
        SCOPED_TRACE(modelId);
        carparams::ReadEnv env;
        LogCatcher log;
        InfoDestroy(env.vhcl);
        env.vhcl = InfoCreate();
        SimCore.VhclClass = 1;
        VehicleModelId = modelId;
        Vehicle.KindUsed = VhclKind_BuiltIn;
        Car_WriteDefaultDataSet(env.vhcl);
        const int n0 = Log_nError;
        EXPECT_EQ(Car_ReadParams(env.vhcl), 0) << log.text();
        EXPECT_EQ(Log_nError, n0) << log.text();
        if (modelId == 1) {
            EXPECT_EQ(car.FlexJoint.Kind, 1);
            EXPECT_NEAR(car.FlexJoint.pos[0], 2.0, 1e-12);
            EXPECT_NEAR(car.FlexJoint.k[1], 10000 * 57.29577951, 1e-6);
            EXPECT_NEAR(car.FlexJoint.d[0], 1000 * 57.29577951, 1e-6);
        }
        SimCore.VhclClass = 0;
        Vehicle.KindUsed = 0;
    }
}

} // namespace

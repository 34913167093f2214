/* The car's parameter reader: limits, body parts, flexible joint, aero defaults, point of
 * interest and axle geometry, on the default car built in code. */
#include "vehicle/tests/carParamsData.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "vehicle/CarReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double DegToRad = 0.017453292;

class CarParams : public ::testing::Test {
protected:
    carparams::ReadEnv env;
    LogCatcher log;
    /* A value with line breaks becomes a text key, one table row a line. */
    void set(const char* key, const char* value)
    {
        const std::string v = value;
        if (v.find('\n') == std::string::npos) {
            InfoSetString(env.vhcl, key, value);
            return;
        }
        std::vector<std::string> rows;
        for (size_t p = 0;;) {
            const size_t q = v.find('\n', p);
            rows.push_back(v.substr(p, q == std::string::npos ? q : q - p));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
        std::vector<const char*> lines;
        for (const std::string& r : rows)
            lines.push_back(r.c_str());
        lines.push_back(nullptr);
        InfoSetText(env.vhcl, key, lines.data());
    }
    void del(const char* key) { InfoRemoveKey(env.vhcl, key); }
    int read() { return Car_ReadParams(env.vhcl); }
    /* A flexible car with the joint kind "TrqLin" and the given maps about x and y. */
    void trqLinJoint(const char* mapX, const char* mapY)
    {
        VehicleModelId = 1;
        set("Flex.JointFr1Fr1B.pos", "1.0 0 0.7");
        set("Flex.JointFr1Fr1B.Kind", "TrqLin");
        set("Flex.JointFr1Fr1B.k.x", mapX);
        set("Flex.JointFr1Fr1B.k.y", mapY);
        set("Flex.JointFr1Fr1B.d.x", "1");
        set("Flex.JointFr1Fr1B.d.y", "2");
    }
};

TEST_F(CarParams, DefaultCarReadsCleanAndFillsItsGeometry)
{
    ASSERT_EQ(read(), 0) << log.text();
    EXPECT_NEAR(car.LimitRoll, 80 * DegToRad, 1e-12);
    EXPECT_NEAR(car.TrackRadius_max, 1000, 0);
    EXPECT_EQ(car.TrqT2W_withEffRollRadius, 1);
    /* the whole body is split, both halves together are the body again */
    EXPECT_NEAR(car.PartA.Body.mass + car.PartB.Body.mass, 1000, 1e-9);
    EXPECT_NEAR(car.PartA.Mass.mass, 500, 1e-9);
    for (int a : {0, 1}) {
        EXPECT_NEAR(car.track[a], 2.0, 1e-12);
        EXPECT_NEAR(car.trackInv[a], 0.5, 1e-12);
        EXPECT_NEAR(CarGeom.TrackWidth[a], 2.0, 1e-12);
    }
    EXPECT_NEAR(car.trackMean, 2.0, 1e-12);
    EXPECT_NEAR(car.WheelBase, 1.8, 1e-12);
    EXPECT_NEAR(CarGeom.WheelBase, 1.8, 1e-12);
    /* body and carriers: centre of mass at x 1.0 of 1160 kg, carriers at 1.9 and 0.1 */
    EXPECT_NEAR(car.GenBdy1.mass, 1160, 1e-9);
    EXPECT_NEAR(car.lFront2CoM, 0.9, 1e-9);
    EXPECT_NEAR(car.lRear2CoM, 0.9, 1e-9);
    EXPECT_NEAR(CarGeom.lFront + CarGeom.lRear, 1.8, 1e-9);
    /* the point of interest: wheel centre, twice the wheel height */
    EXPECT_NEAR(car.PoI.pos[0], 1.0, 1e-12);
    EXPECT_NEAR(car.PoI.pos[2], 2 * 0.298, 1e-12);
    EXPECT_NEAR(car.xFront2PoI, 0.9, 1e-12);
    /* the markers default to the body's centre of mass */
    EXPECT_NEAR(car.AeroMarker_1[0], 1.0, 1e-12);
    EXPECT_NEAR(car.AeroMarker_1[2], 0.7, 1e-12);
    EXPECT_NEAR(car.VirtualBPoA[2], 0.7, 1e-12);
    EXPECT_NEAR(car.Aero.lReference, 2.5, 0);
    /* sensors on their frames: rear jacks on Fr1B, the centres with flags 259 */
    ASSERT_NE(car.Jack[2].Sensor.Frame, nullptr);
    EXPECT_EQ(car.Jack[2].Sensor.Frame->Id, 1);
    EXPECT_EQ(car.Jack[0].Sensor.Frame->Id, 0);
    EXPECT_NEAR(car.Jack[3].Sensor.pos[1], -1.0, 1e-12);
    EXPECT_EQ(car.GenBdy1Sensor.CalcFlags, 259);
    EXPECT_EQ(car.HitchMount.Frame->Id, 1);
    EXPECT_NEAR(car.JackC[2], 1e6, 0);
    EXPECT_NEAR(car.PartA.BodyPos0[0], car.PartA.Body.pos[0], 0);
}

TEST_F(CarParams, LimitsAndJacksOfTheSimulationParameters)
{
    InfoSetString(env.sim, "Vehicle.Limit.Roll", "-90");
    InfoSetString(env.sim, "Vehicle.TrackRadius_max", "-500");
    InfoSetString(env.sim, "Vehicle.Jack.c", "1 2 3");
    InfoSetString(env.sim, "Vehicle.Jack.k", "1 2");   /* not three: default kept */
    InfoSetString(env.sim, "Car.Jack.tzv_max", "0.5");
    ASSERT_EQ(read(), 0) << log.text();
    EXPECT_DOUBLE_EQ(car.LimitRoll, 90 * DegToRad);
    EXPECT_DOUBLE_EQ(car.LimitPitch, 80 * DegToRad);
    EXPECT_EQ(car.TrackRadius_max, 500);
    EXPECT_EQ(car.JackC[2], 3);
    EXPECT_EQ(car.JackK[1], 10000);
    EXPECT_EQ(car.JackTzvMax, 0.5);
}

/* Body 1000 kg at x 1.5, front carriers at 3, rear at 0: halves in front and behind. */
TEST_F(CarParams, BodySplitIntoTwoHalves)
{
    struct Case {
        const char* I;
        double xA, xB;
    } const cases[] = {
        {"300 1000 1000", 2.25, 0.75},   /* r 1, limited by the axles to 0.75 */
        {"300 0 1000", 2.5, 0.5},        /* r 0: the halves 1 m apart from the centre */
    };
    carparams::writeCorners(env.vhcl, 3.0, 0.0);
    set("Body.pos", "1.5 0 0.7");
    for (const Case& c : cases) {
        carparams::resetCar();
        set("Body.I", c.I);
        ASSERT_EQ(read(), 0) << log.text();
        EXPECT_DOUBLE_EQ(car.PartA.Body.mass, 500) << c.I;
        EXPECT_DOUBLE_EQ(car.PartB.Body.mass, 500) << c.I;
        EXPECT_DOUBLE_EQ(car.PartA.Body.pos[0], c.xA) << c.I;
        EXPECT_DOUBLE_EQ(car.PartB.Body.pos[0], c.xB) << c.I;
        EXPECT_DOUBLE_EQ(car.PartA.Body.pos[2], 0.7) << c.I;
        EXPECT_DOUBLE_EQ(car.PartA.Body.weight, -9.806 * 500) << c.I;
    }
}

TEST_F(CarParams, PartBodiesReplaceTheSplit)
{
    set("RefPointInputSystem", "0.5 0 0");
    set("BodyA.mass", "600");
    set("BodyA.pos", "2.5 0 0.6");
    set("BodyA.I", "100 200 300");
    ASSERT_EQ(read(), 0) << log.text();
    EXPECT_EQ(car.PartA.Body.mass, 600);
    EXPECT_DOUBLE_EQ(car.PartA.Body.pos[0], 2.0);
    EXPECT_EQ(car.PartB.Body.mass, 0);
    EXPECT_EQ(car.PartB.Body.I[1][1], 0);
    /* markers at the body's centre in input coordinates, then shifted: A's own centre */
    EXPECT_DOUBLE_EQ(car.AeroMarker_1[0], 2.0);
    EXPECT_DOUBLE_EQ(car.VirtualPoA[2], 0.6);
}

/* Masses and inertias the equations of motion cannot use fail the read, naming key and value. */
TEST_F(CarParams, ImpossibleBodyMassesAndInertiasFail)
{
    struct Case {
        const char* key;
        const char* value;
        const char* msg;   /* "" for a read that succeeds */
    } const cases[] = {
        {"Body.mass", "-1000", "Vehicle: Illegal value for key 'Body.mass': mass -1000, must be positive"},
        {"Body.mass", "0", "Vehicle: Illegal value for key 'Body.mass': mass 0, must be positive"},
        {"Body.I", "300 2000 -1", "Vehicle: Illegal value for key 'Body.I': inertia zz -1, must be 0 or more"},
        {"Body.I", "0 0 0", ""},
        {"BodyA.mass", "-5", "Vehicle: Illegal value for key 'BodyA.mass': mass -5, must be 0 or more"},
        {"BodyA.mass", "0", "Vehicle: Illegal value for keys 'BodyA.mass' and 'BodyB.mass': mass 0 in all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        carparams::resetCar();
        if (std::string(c.key).rfind("BodyA", 0) == 0) {
            set("BodyA.pos", "2.5 0 0.6");
            set("BodyA.I", "100 200 300");
        }
        set(c.key, c.value);
        LogCatcher::text().clear();
        EXPECT_EQ(read(), *c.msg ? -1 : 0) << log.text();
        if (*c.msg) {
            EXPECT_TRUE(log.has(c.msg)) << log.text();
        }
        InfoRemoveKey(env.vhcl, "BodyA.mass");
        set("Body.mass", "1000");
        set("Body.I", "300 2000 2000");
    }
}

TEST_F(CarParams, TorqueMapsOfTheFlexibleJoint)
{
    trqLinJoint("0 0\n5 100", "-1 -10\n0 0\n1 10");
    ASSERT_EQ(read(), 0) << log.text();
    const tFlexJoint& j = car.FlexJoint;
    EXPECT_EQ(j.Kind, 2);
    ASSERT_NE(j.kMap[0], nullptr);
    ASSERT_NE(j.kMap[1], nullptr);
    EXPECT_EQ(j.kMap[2], nullptr);
    /* mirrored through the origin */
    EXPECT_EQ(LinMap_GetCount(j.kMap[0]), 3);
    const double a = static_cast<float>(5 * DegToRad);
    EXPECT_NEAR(LinMap_Eval(j.kMap[0], -a), -100, 1e-3);
    EXPECT_NEAR(LinMap_Eval(j.kMap[0], 0.5 * a), 50, 1e-3);
    EXPECT_EQ(LinMap_GetCount(j.kMap[1]), 3);
    EXPECT_DOUBLE_EQ(j.d[1], 2 * 57.29577951);
    EXPECT_DOUBLE_EQ(j.kAmplify[0], 1.0);
    EXPECT_EQ(j.kAmplify[2], 0.0);
    EXPECT_DOUBLE_EQ(j.pos[0], 1.0);
}

TEST_F(CarParams, FlexibleJointFaults)
{
    /* a map above 0 degrees is built all the same; the read fails through the error */
    trqLinJoint("2 0\n5 100", "0 0\n1 1");
    EXPECT_EQ(read(), -1);
    EXPECT_TRUE(log.has("Vehicle: Angle minimum of torque mapping has to be <= 0.0, key "
                        "'Flex.JointFr1Fr1B.k.x'"))
        << log.text();
    EXPECT_EQ(car.FlexJoint.Kind, 0);
    EXPECT_EQ(car.FlexJoint.kMap[0], nullptr);

    carparams::resetCar();
    LinMap* m = nullptr;
    EXPECT_EQ(Car_ReadTrqMap(env.vhcl, "Flex.JointFr1Fr1B.k.x", &m), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(LinMap_Eval(m, static_cast<float>(2 * DegToRad)), 0, 1e-4);
    LinMap_Delete(m);

    m = nullptr;
    set("Flex.JointFr1Fr1B.k.x", "0 0");
    EXPECT_EQ(Car_ReadTrqMap(env.vhcl, "Flex.JointFr1Fr1B.k.x", &m), -2);
    EXPECT_TRUE(log.has("Vehicle: Too few mapping point, key 'Flex.JointFr1Fr1B.k.x'"));
    set("Flex.JointFr1Fr1B.k.x", "-1 0\n-2 1");
    EXPECT_EQ(Car_ReadTrqMap(env.vhcl, "Flex.JointFr1Fr1B.k.x", &m), -2);
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(log.has("Vehicle: Failed to initialize torque mapping"));
    EXPECT_EQ(Car_ReadTrqMap(env.vhcl, "Flex.NoSuchKey", &m), -1);

    carparams::resetCar();
    set("Flex.JointFr1Fr1B.Kind", "Spring");
    EXPECT_EQ(read(), -1);
    EXPECT_TRUE(log.has("Vehicle: Missing or unknown entry 'Spring', key 'Flex.JointFr1Fr1B.Kind'"));
    EXPECT_EQ(car.FlexJoint.Kind, 0);
    /* the rest was still read */
    EXPECT_NEAR(car.WheelBase, 1.8, 1e-12);
}

/* Every round frees the maps of the round before (the car's Delete, here the reset, calls
 * the free); LeakSanitizer watches the whole binary. */
TEST_F(CarParams, TorqueMapsAreFreedRoundAfterRound)
{
    trqLinJoint("0 0\n5 100", "0 0\n5 100");
    for (int round = 0; round < 10; round++) {
        carparams::resetCar();
        ASSERT_EQ(read(), 0) << log.text();
        ASSERT_NE(car.FlexJoint.kMap[0], nullptr);
    }
    Car_FreeParams();
    EXPECT_EQ(car.FlexJoint.kMap[0], nullptr);
    EXPECT_EQ(car.FlexJoint.kMap[1], nullptr);
    EXPECT_EQ(car.FlexJoint.Kind, 0);
}

TEST_F(CarParams, OuterSkinGivesTheReferenceLength)
{
    struct Case {
        const char* skin;
        double l;
    } const cases[] = {{"-1.5\n2\n0\n1\n-1\n1.4", 2.5}, {"0.5\n2\n0", 2.5}};
    for (const Case& c : cases) {
        carparams::resetCar();
        set("Vehicle.OuterSkin", c.skin);
        set("Aero.Marker.pos", "4");
        ASSERT_EQ(read(), 0) << log.text();
        EXPECT_DOUBLE_EQ(car.Aero.RefPos_1[0], 4.0);
        EXPECT_DOUBLE_EQ(car.Aero.RefPos_1[2], 0.7);   /* the rest from the default */
        /* six values: marker x - 1st value */
        EXPECT_DOUBLE_EQ(car.Aero.lReference, c.skin[0] == '-' ? 5.5 : c.l) << c.skin;
    }
}

TEST_F(CarParams, ZeroTrackIsReportedAndStaysFinite)
{
    set("WheelCarrier.fr.pos", "1.9 1.0 0.298");
    set("Wheel.fr.pos", "1.9 1.0 0.298");
    EXPECT_EQ(read(), -1);
    EXPECT_TRUE(log.has("Track width must be non-zero (front 0, rear 2)")) << log.text();
    EXPECT_EQ(car.track[0], 0.0);
    EXPECT_EQ(car.trackInv[0], 1.0);
    EXPECT_EQ(car.trackInv[1], 0.5);
    EXPECT_EQ(CarGeom.TrackWidth[0], 0.0);
}

TEST_F(CarParams, PointOfInterestOfDataSetAndTestRun)
{
    set("RefPointInputSystem", "1 0 0");
    set("Sensor.PoI.pos", "3 0.5");
    ASSERT_EQ(read(), 0) << log.text();
    /* the data set's point is shifted, its missing z taken from the default */
    EXPECT_DOUBLE_EQ(car.PoI.pos[0], 2.0);
    EXPECT_DOUBLE_EQ(car.PoI.pos[1], 0.5);
    EXPECT_DOUBLE_EQ(car.PoI.pos[2], 2 * 0.298);
    EXPECT_EQ(car.PoI.CalcFlags, 259);

    carparams::resetCar();
    InfoSetString(env.tr, "Sensor.PoI.pos", "3 0.5 1");
    ASSERT_EQ(read(), 0) << log.text();
    EXPECT_DOUBLE_EQ(car.PoI.pos[0], 3.0);   /* test-run points are Fr1 already */
    EXPECT_DOUBLE_EQ(car.PoI.pos[2], 1.0);
    /* the axle distances follow the point: front carriers at 1.9 - 1 */
    EXPECT_DOUBLE_EQ(car.xFront2PoI, 0.9 - 3.0);
}

TEST_F(CarParams, ReadsOnAfterAFailureButNotAfterTheSuspension)
{
    del("Hitch.pos");
    set("Virtual.PoA", "5 6 7");
    EXPECT_EQ(read(), -1);
    EXPECT_TRUE(log.has("Can't get parameters for body sensor 'Hitch'")) << log.text();
    EXPECT_DOUBLE_EQ(car.VirtualPoA[1], 6);
    EXPECT_NEAR(car.WheelBase, 1.8, 1e-12);

    carparams::resetCar();
    set("Hitch.pos", "0 0 0.4");
    del("SuspR.Spring");
    EXPECT_EQ(read(), -1);
    EXPECT_EQ(car.PartA.Body.mass, 0.0);   /* nothing after the suspension */
    EXPECT_EQ(car.PoI.Frame, nullptr);
}

} // namespace

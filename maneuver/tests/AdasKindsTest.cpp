// The driver-assistance kinds AccelCtrl, GenLongCtrl and GenLatCtrl with a played object, line
// and road sensor: the demands against adas_oracle.py, the pedal controller's hold, the brake and
// warning times on a closing target, the emergency brake's default gains on a lagging brake, the
// lane boundaries and the assist torque, and the refusals of New.
#include "maneuver/AdasKinds.h"

#include "adasTestUtil.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/LineSensor.h"
#include "sensors/ObjectSensor.h"
#include "sensors/RoadSensor.h"
#include "maneuver/Env.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

using adastest::oracle;

class AdasKinds : public ::testing::Test {
protected:
    tInfo* inf = nullptr;
    tObjectSensor objSens[2]{};
    tLineSensor lineSens{};
    tRoadSensor roadSens{};
    tTrafficObj* trf = nullptr;   /* the one traffic object the radar sees */
    int trfOffset0 = 0;
    double steerTrq = 0;
    int32_t ldSensorId = 7, lineIdxL = 7, lineIdxR = 7;
    std::optional<adastest::LogLines> log;

    void SetUp() override
    {
        Log_Reset();
        log.emplace();
        DDict_Init();
        inf = InfoCreate();
        std::strcpy(objSens[0].mount.name, "RadarL");
        std::strcpy(objSens[1].mount.name, "FrontRadar");
        objSens[1].mount.pos[0] = 3.5;
        for (tObjectSensor& s : objSens)
            s.relvTgt.ObjId = -1;
        ObjectSensor = objSens;
        ObjectSensorCount = 2;
        std::strcpy(lineSens.mount.name, "LN00");
        LineSensor = &lineSens;
        LineSensorCount = 1;
        roadSens.Name = "RP00";
        RoadSensor = &roadSens;
        RoadSensorCount = 1;
        Traffic_Init();
        trfOffset0 = ObjId_Offset[3];
        ObjId_Offset[3] = 16000000;
        Traffic.nObjs = 1;
        trf = Traffic_GetByIdx(0);
        trf[0].ObjId = 16000000;
        Vehicle = tVehicle{};
        Vehicle.OuterSkin[1] = 0.9;    /* y left */
        Vehicle.OuterSkin[4] = -0.9;   /* y right: 1.8 m wide */
        Vehicle.OuterSkin[3] = 4.0;    /* x front */
        Vehicle.KindUsed = VhclKind_BuiltIn;
        SimCore.VhclClass = 1;
        SimCore.State = SCState_Simulate;
        AppStartInfo.ModelCheck = 0;
        DrivMan = tDrivMan{};
        VehicleControl = tVehicleControl{};
        DDefDouble(nullptr, "Steer.AssistTrqCol_Ext", "Nm", &steerTrq, DVA_IO_Out);
        DDefInt(nullptr, "LDSwitches.LDSensorId", "", &ldSensorId, DVA_VC);
        DDefInt(nullptr, "LDSwitches.LineIdxL", "", &lineIdxL, DVA_VC);
        DDefInt(nullptr, "LDSwitches.LineIdxR", "", &lineIdxR, DVA_VC);
    }
    void TearDown() override
    {
        ObjectSensor = nullptr;
        ObjectSensorCount = 0;
        LineSensor = nullptr;
        LineSensorCount = 0;
        RoadSensor = nullptr;
        RoadSensorCount = 0;
        Traffic.nObjs = 0;
        Traffic_Cleanup();
        ObjId_Offset[3] = trfOffset0;
        SimCore.State = SCState_Unknown;
        InfoDestroy(inf);
        DDict_Cleanup();
        Vehicle = tVehicle{};
        log.reset();
        Log_Reset();
    }
    void set(const std::string& key, const std::string& value) { InfoSetString(inf, key.c_str(), value.c_str()); }
};

/* ---------------- AccelCtrl ---------------- */

TEST_F(AdasKinds, AccelCtrlSetSpeedFromTheInitialVelocity)
{
    const struct { double vInit, want; } cases[] = {{10.0, 10.0}, {5 / 3.6, 100 / 3.6}};
    for (const auto& c : cases) {
        DrivMan.Init.Velocity = c.vInit;
        ASSERT_NE(AccelCtrl_New(inf, "VehicleControl.0.Kind"), nullptr) << log->all();
        EXPECT_NEAR(AccelCtrl.ACC.DesiredSpd, c.want, 1e-12) << c.vInit;
        AccelCtrl_Delete(&AccelCtrl);
    }
    set("AccelCtrl.ACC.DesrSpd", "72");
    ASSERT_EQ(AccelCtrl_New(inf, ""), &AccelCtrl);
    EXPECT_NEAR(AccelCtrl.ACC.DesiredSpd, 20, 1e-12);
    AccelCtrl_Delete(&AccelCtrl);
    EXPECT_EQ(AccelCtrl.ACC.IsActive, 0);
    EXPECT_EQ(AccelCtrl.DesiredAx, ACCELCTRL_NONE);
}

TEST_F(AdasKinds, AccelCtrlDemandsOfTheACC)
{
    set("AccelCtrl.ACC.DesrSpd", "108");   /* 30 m/s */
    void* h = AccelCtrl_New(inf, "");
    ASSERT_NE(h, nullptr) << log->all();
    const struct {
        const char* name;
        double v;
        int dtct;
        double d, dv;
    } cases[] = {
        {"acc_free20", 20, 0, 0, 0},   /* aV 0.769 below AxMax */
        {"acc_free40", 40, 0, 0, 0},   /* aV -0.769 limited to -0.35 */
        {"acc_target", 25, 1, 30, -5}, /* aD -2.667 limited to AxMin */
        {"acc_target_far", 25, 1, 80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccelCtrl.ACC.IsActive = 1;
        AccelCtrl.ACC.DesiredSpd = 30;
        Vehicle.v = c.v;
        objSens[0].relvTgt.dtct = c.dtct;
        objSens[0].relvTgt.NearPnt.ds_p = c.d;
        objSens[0].relvTgt.NearPnt.dv_p = c.dv;
        ASSERT_EQ(AccelCtrl_Calc(h, 0.001), 0);
        EXPECT_NEAR(AccelCtrl.DesiredAx, oracle(c.name), 1e-9);
        EXPECT_EQ(AccelCtrl.ACC.DesiredAx, AccelCtrl.DesiredAx);
    }
    EXPECT_NEAR(AccelCtrl.Time2Collision, 0, 1e-12);   /* dv 0: not approaching */
    objSens[0].relvTgt.NearPnt.dv_p = -5;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_NEAR(AccelCtrl.Time2Collision, 16, 1e-12);

    /* the driver brakes: the ACC disengages and stays off, the manoeuvre's pedals pass */
    DrivMan.Brake = 0.3;
    VehicleControl.Brake = 0.3;
    VehicleControl.Gas = 0;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_EQ(AccelCtrl.ACC.IsActive, 0);
    EXPECT_EQ(AccelCtrl.DesiredAx, ACCELCTRL_NONE);
    EXPECT_EQ(VehicleControl.Brake, 0.3);
    EXPECT_EQ(VehicleControl.Gas, 0);
    DrivMan.Brake = 0;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_EQ(AccelCtrl.ACC.IsActive, 0) << "only the key or a write engages it again";
    EXPECT_EQ(AccelCtrl.ACC.DesiredSpd, Vehicle.v);   /* the set speed follows the vehicle */
    AccelCtrl_Delete(h);
}

TEST_F(AdasKinds, AccelCtrlPedalControllerHoldsItsSumAtTheLimit)
{
    set("AccelCtrl.DesrAccelFunc", "DVA");
    set("AccelCtrl.p", "0.5");
    set("AccelCtrl.i", "0");
    void* h = AccelCtrl_New(inf, "");
    ASSERT_NE(h, nullptr);
    /* nothing writes DesiredAx: the pedals pass */
    VehicleControl.Gas = 0.2;
    VehicleControl.Brake = 0;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_EQ(VehicleControl.Gas, 0.2);
    /* with the integrator at the gas 0, P = 1.4 makes the sum 1.4: gas 1, and the integrator is
     * held at 1 - P, so that the next sum is exactly 1 */
    VehicleControl.Gas = 0;
    AccelCtrl_Calc(h, 0.001);
    AccelCtrl.DesiredAx = 2.8;
    Vehicle.PoI_a_1[0] = 0;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_EQ(VehicleControl.Gas, 1);
    EXPECT_EQ(VehicleControl.Brake, 0);
    VehicleControl.Gas = 0;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_NEAR(VehicleControl.Gas, 1.0, 1e-12);
    /* a demand below the vehicle's: brake */
    AccelCtrl.DesiredAx = -1;
    Vehicle.PoI_a_1[0] = 0;
    for (int k = 0; k < 3; k++)
        AccelCtrl_Calc(h, 0.001);
    EXPECT_EQ(VehicleControl.Gas, 0);
    EXPECT_GT(VehicleControl.Brake, 0);
    /* outside Simulate nothing happens */
    SimCore.State = SCState_StartSim;
    VehicleControl.Brake = 0.123;
    AccelCtrl_Calc(h, 0.001);
    EXPECT_EQ(VehicleControl.Brake, 0.123);
    AccelCtrl_Delete(h);
}

TEST_F(AdasKinds, AccelCtrlRefusals)
{
    set("AccelCtrl.DesrAccelFunc", "Foo");
    EXPECT_EQ(AccelCtrl_New(inf, ""), nullptr);
    EXPECT_TRUE(log->has("AccelCtrl: no supported function 'Foo' for ax calculation")) << log->all();
    set("AccelCtrl.DesrAccelFunc", "DVA");
    ObjectSensorCount = 0;
    EXPECT_EQ(AccelCtrl_New(inf, ""), nullptr);
    EXPECT_TRUE(log->has("AccelCtrl.ACC: no ObjectSensor found with the name 'RadarL'")) << log->all();
}

/* ---------------- GenLongCtrl ---------------- */

class GenLong : public AdasKinds {
protected:
    tGenLongCtrl* r = nullptr;
    double t = 0;
    const double dt = 0.001;

    void make()
    {
        r = static_cast<tGenLongCtrl*>(GenLongCtrl_New(inf, "VehicleControl.0.Kind"));
        ASSERT_NE(r, nullptr) << log->all();
        GenLongCtrl_DeclQuants(r);
        EXPECT_NEAR(r->MountOffset, 0.5, 1e-12);
    }
    void TearDown() override
    {
        GenLongCtrl_Delete(r);
        AdasKinds::TearDown();
    }
    /* The traffic object 16000000 at gap d from the vehicle front, closing at dv. */
    void target(double d, double closing, int id = 16000000)
    {
        tObjectSensorObj& tg = objSens[1].relvTgt;
        tg.ObjId = id;
        tg.dtct = 1;
        tg.NearPnt.ds_p = d + 0.5;
        tg.NearPnt.dv_p = -closing;
        objSens[1].TimeStamp = t;
    }
    void step()
    {
        ASSERT_EQ(GenLongCtrl_Calc(r, dt), 0);
        t += dt;
    }
};

TEST_F(GenLong, BrakeAndWarningTimesOnASteadilyClosingTarget)
{
    make();
    Vehicle.v = 20;
    trf[0].LongVel = 10;
    double tWarn2 = -1, tBrake = -1;
    for (int k = 0; k < 2500 && tBrake < 0; k++) {
        target(30 - 10 * t, 10);
        const double now = t;
        step();
        if (k == 0) {
            EXPECT_NEAR(r->Time2Brake, oracle("aeb_t2b"), 1e-9);
            EXPECT_NEAR(r->Time2Collision, oracle("aeb_t2c"), 1e-9);
            EXPECT_NEAR(r->Decel_req, oracle("aeb_decel_req"), 1e-9);
            EXPECT_EQ(r->FCW.WarnLevel, 1);   /* 3 s < 1.033 + 2 s at once */
            EXPECT_EQ(r->IsActive, 0);
        }
        if (tWarn2 < 0 && r->FCW.WarnLevel == 2)
            tWarn2 = now;
        if (r->IsActive)
            tBrake = now;
    }
    EXPECT_NEAR(tWarn2, oracle("aeb_t_warn2"), 2 * dt);
    EXPECT_NEAR(tBrake, oracle("aeb_t_brake"), 2 * dt);
    EXPECT_EQ(r->Decel_trg, 6);
    /* braking: the pedal controller asks for the brake */
    Vehicle.PoI_a_1[0] = 0;
    for (int k = 0; k < 20; k++) {
        target(30 - 10 * t, 10);
        step();
    }
    EXPECT_GT(VehicleControl.Brake, 0);
    EXPECT_EQ(VehicleControl.Gas, 0);
}

TEST_F(GenLong, CloseTargetBrakesAtOnceAndTheBrakeHoldsAtRest)
{
    make();
    Vehicle.v = 5;
    trf[0].LongVel = 0;
    target(4, 5);
    step();
    EXPECT_EQ(r->Time2Brake, 0);
    EXPECT_EQ(r->Time2Collision, -1);
    EXPECT_EQ(r->Decel_req, 6);
    EXPECT_EQ(r->IsActive, 1);
    EXPECT_EQ(r->FCW.WarnLevel, 2);
    /* at rest 6 m behind it (times not evaluated): held for t_wait 5 s, then released */
    Vehicle.v = 0;
    double released = -1;
    const double t0 = t;
    for (int k = 0; k < 6000 && released < 0; k++) {
        target(6, 0);
        step();
        if (!r->IsActive)
            released = t - t0;
    }
    EXPECT_NEAR(released, 5.0, 2 * dt);
    EXPECT_EQ(r->Decel_trg, -1);
    EXPECT_EQ(r->FCW.WarnLevel, 0) << "a target whose times were not evaluated raises no warning";
}

/* The pedal controller on a car whose full pedal gives 11 m/s^2 through a brake that builds up
 * pressure with a lag of 57 ms and a tire that follows with one of 50 ms: with the default gains
 * the deceleration settles on the target; with an integral gain of 3 the same loop crosses over
 * beyond what the lags allow and the brake pulses in a limit cycle of about 2 m/s^2. */
TEST_F(GenLong, DefaultGainsSettleOnABrakeThatBuildsUpPressureWithALag)
{
    const auto ripple = [&](const char* gain) {
        if (gain)
            set("AEB.i", gain);
        make();
        Vehicle.v = 10;
        trf[0].LongVel = 0;
        double pressure = 0, ax = 0, lo = 1e9, hi = -1e9;
        for (int k = 0; k < 3000; k++) {
            target(4, 5);   /* within dist_min: brakes at once */
            Vehicle.PoI_a_1[0] = ax;
            step();
            pressure += (VehicleControl.Brake - pressure) * dt / 0.057;
            ax += (-11 * pressure - ax) * dt / 0.05;
            if (k >= 1500) {
                lo = std::min(lo, ax);
                hi = std::max(hi, ax);
            }
        }
        EXPECT_NEAR((lo + hi) / 2, -6, 0.1) << (gain ? gain : "default");
        GenLongCtrl_Delete(r);
        r = nullptr;
        return hi - lo;
    };
    EXPECT_LT(ripple(nullptr), 0.1) << "the default gains settle";
    EXPECT_GT(ripple("3"), 1.0) << "the fixture shows a limit cycle";
}

/* The target the braking began for drops out of view (the braking's pitch took it out of the
 * vertical aperture): the braking goes on, also when it comes back and goes again, until the car
 * stands; at rest it is released after t_wait as behind a standing target. */
TEST_F(GenLong, ATargetLostFromViewWhileBrakingKeepsTheBrake)
{
    make();
    Vehicle.v = 10;
    trf[0].LongVel = 0;
    Vehicle.PoI_a_1[0] = 0;
    target(4, 10);
    step();
    ASSERT_EQ(r->IsActive, 1);
    auto lose = [&](double seconds) {
        for (int k = 0; k < static_cast<int>(seconds / dt); k++) {
            objSens[1].relvTgt.ObjId = -1;
            objSens[1].relvTgt.dtct = 0;
            step();
            ASSERT_EQ(r->IsActive, 1) << t;
            ASSERT_EQ(r->Decel_trg, 6) << t;
        }
    };
    ASSERT_NO_FATAL_FAILURE(lose(0.5));
    EXPECT_GT(VehicleControl.Brake, 0) << "the pedal controller goes on braking";
    for (int k = 0; k < 10; k++) {
        target(3.5, 8);
        step();
    }
    ASSERT_NO_FATAL_FAILURE(lose(2.0));   /* longer than a second: still the same braking */
    Vehicle.v = 0;
    double released = -1;
    const double t0 = t;
    for (int k = 0; k < 6000 && released < 0; k++) {
        objSens[1].relvTgt.ObjId = -1;
        step();
        if (!r->IsActive)
            released = t - t0;
    }
    EXPECT_NEAR(released, 5.0, 2 * dt);
    EXPECT_EQ(r->Decel_trg, -1);
}

/* The brake begins from the released pedals, not from the manoeuvre's full throttle. Once the car
 * stands behind the target (within dist_min: no release after t_wait), a lurch above 0.2 m/s
 * does not release it (one timer for the time at rest and the time in motion did): the car is
 * held, brake on and no gas, until the brake is switched off. In motion, before any stop, the
 * braking still ends 0.25 s after no deceleration is needed. */
TEST_F(GenLong, TheBrakeHoldsTheCarItStoppedThroughALurch)
{
    make();
    Vehicle.v = 10;
    trf[0].LongVel = 0;
    Vehicle.PoI_a_1[0] = 0;
    VehicleControl.Gas = 1;
    VehicleControl.Brake = 0;
    target(40, 0.5);   /* far and hardly closing: no braking, the integrator follows the gas */
    step();
    ASSERT_EQ(r->IsActive, 0);
    VehicleControl.Gas = 1;
    target(4, 10);
    step();
    ASSERT_EQ(r->IsActive, 1);
    EXPECT_EQ(VehicleControl.Gas, 0) << "no throttle as the emergency brake begins";
    EXPECT_GT(VehicleControl.Brake, 0);

    const auto run = [&](double v, double seconds, double brakeMin) {
        Vehicle.v = v;
        for (int k = 0; k < static_cast<int>(seconds / dt); k++) {
            VehicleControl.Gas = 1;   /* the manoeuvre's start-off asks for gas */
            VehicleControl.Brake = 0;
            target(2, v);
            step();
            ASSERT_EQ(r->IsActive, 1) << t;
            ASSERT_EQ(VehicleControl.Gas, 0) << t;
            ASSERT_GT(VehicleControl.Brake, brakeMin) << t;
        }
    };
    ASSERT_NO_FATAL_FAILURE(run(0, 1.0, 0));
    EXPECT_EQ(VehicleControl.Brake, 1) << "at rest the controller holds the full pedal";
    ASSERT_NO_FATAL_FAILURE(run(0.3, 0.1, 0.9));   /* the lurch */
    ASSERT_NO_FATAL_FAILURE(run(0, 10.0, 0.9));    /* beyond t_wait: the target within dist_min */
    r->SwitchedOn = 0;
    VehicleControl.Gas = 0.5;
    step();
    EXPECT_EQ(r->IsActive, 0);
    EXPECT_EQ(VehicleControl.Gas, 0.5) << "switched off, the pedals pass";

    /* in motion: a target that stops closing needs no deceleration (-1): released after 0.25 s */
    r->SwitchedOn = 1;
    Vehicle.v = 10;
    target(4, 10);
    step();
    ASSERT_EQ(r->IsActive, 1);
    double released = -1;
    const double t0 = t;
    for (int k = 0; k < 1000 && released < 0; k++) {
        target(20, -1);
        step();
        if (!r->IsActive)
            released = t - t0;
    }
    EXPECT_NEAR(released, 0.25, 2 * dt);
}

TEST_F(GenLong, SwitchedOffNonTrafficTargetsAndStalledApproach)
{
    set("AEB.SwitchedOn", "0");
    make();
    Vehicle.v = 5;
    VehicleControl.Gas = 0.4;
    VehicleControl.Brake = 0;
    target(4, 5);
    step();
    EXPECT_EQ(r->IsActive, 0);
    EXPECT_EQ(VehicleControl.Gas, 0.4);
    EXPECT_EQ(VehicleControl.Brake, 0);
    EXPECT_EQ(r->FCW.WarnLevel, 2) << "the warning still works";
    GenLongCtrl_Delete(r);
    r = nullptr;

    InfoDestroy(inf);
    inf = InfoCreate();
    make();
    /* a road object (no traffic object): nothing evaluated, no braking, no warning */
    Vehicle.v = 20;
    for (int k = 0; k < 100; k++) {
        target(2, 10, 1234);
        step();
        EXPECT_EQ(r->Time2Brake, -1);
        EXPECT_EQ(r->IsActive, 0);
        EXPECT_EQ(r->FCW.WarnLevel, 0);
    }
    /* a decelerating target whose closing speed falls at 1 m/s^2 */
    trf[0].LongAcc = -2;
    target(30, 10.1);
    step();
    t += 0.1 - dt;
    target(30, 10);
    step();
    EXPECT_NEAR(r->dDecel, -1, 1e-9);
    EXPECT_NEAR(r->Time2Collision, oracle("aeb_t2c_decel"), 1e-9);
    EXPECT_EQ(r->IsActive, 0);
    /* then at 5 m/s^2: the closing speed reaches 0 before contact, the time has no value */
    t += 0.1 - dt;
    target(30, 9.5);
    step();
    EXPECT_NEAR(r->dDecel, -5, 1e-9);
    EXPECT_TRUE(std::isnan(r->Time2Collision));
    EXPECT_EQ(r->IsActive, 0);
    EXPECT_EQ(r->FCW.WarnLevel, 0);
}

TEST_F(GenLong, NoSensor)
{
    set("AEB.RefObjectSensorName", "Nope");
    EXPECT_EQ(GenLongCtrl_New(inf, ""), nullptr);
    ObjectSensorCount = 0;
    EXPECT_EQ(GenLongCtrl_New(nullptr, ""), nullptr);
    EXPECT_TRUE(log->has("VehicleControl GenLongCtrl: no ObjectSensor found with the name 'FrontRadar'")) << log->all();
}

/* ---------------- GenLatCtrl ---------------- */

class GenLat : public AdasKinds {
protected:
    tGenLatCtrl* r = nullptr;
    void make()
    {
        r = static_cast<tGenLatCtrl*>(GenLatCtrl_New(inf, "VehicleControl.0.Kind"));
        ASSERT_NE(r, nullptr) << log->all();
        GenLatCtrl_DeclQuants(r);
    }
    void TearDown() override
    {
        GenLatCtrl_Delete(r);
        AdasKinds::TearDown();
    }
    void lane(double width, double devDist, int laneId = 0, int type = 0)
    {
        roadSens.Lane.Act.LaneId = laneId;
        roadSens.Lane.Act.Type = type;
        roadSens.Lane.Act.Width = width;
        roadSens.Path.DevDist = devDist;
    }
};

TEST_F(GenLat, RoadSensorLane)
{
    set("LatCtrl.LineDetectMode", "RoadSensor");
    make();
    EXPECT_EQ(r->LineDetectMode, 0);
    EXPECT_NEAR(r->LaneWidth_min, 1.9, 1e-12);   /* the 1.8 m car plus 0.1 m */
    EXPECT_NEAR(r->WheelW, 0.18, 1e-12);
    Vehicle.v = 10;
    lane(3.5, 0.3);
    const tVehicleControl before = VehicleControl;
    ASSERT_EQ(GenLatCtrl_Calc(r, 0.001), 0);
    EXPECT_EQ(r->ValidPairExists, 1);
    EXPECT_NEAR(r->DistToLeft, 1.45, 1e-12);
    EXPECT_NEAR(r->DistToRight, 2.05, 1e-12);
    EXPECT_NEAR(r->DevDist, 0.3, 1e-12);
    EXPECT_EQ(r->LDW.IsActive, 0) << "LDW never works in road-sensor mode";
    EXPECT_EQ(std::memcmp(&before, &VehicleControl, sizeof before), 0) << "VehicleControl untouched";

    /* 1.5 m is narrower than the car: no pair, the distances stay */
    lane(1.5, 0);
    Vehicle.v = 20;
    steerTrq = 0;
    GenLatCtrl_Calc(r, 0.001);
    EXPECT_EQ(r->ValidPairExists, 0);
    EXPECT_EQ(r->LKAS.IsActive, 0);
    EXPECT_EQ(steerTrq, 0) << "no LKAS torque";
    EXPECT_NEAR(r->DistToLeft, 1.45, 1e-12);
}

TEST_F(GenLat, LineSlotsAndPairs)
{
    make();
    Vehicle.v = 10;
    lineSens.nLine_Left = 3;
    lineSens.LLines[0].Type = 1;
    lineSens.LLines[0].Width = 0.12;
    lineSens.LLines[0].tPos = 1.6;
    lineSens.LLines[1].Type = 10;
    lineSens.LLines[1].Width = 0.3;
    lineSens.LLines[1].tPos = 1.9;
    lineSens.LLines[2].Type = 1;
    lineSens.LLines[2].Width = 0.12;
    lineSens.LLines[2].tPos = 5.0;
    lineSens.nLine_Right = 1;
    lineSens.RLines[0].Type = 1;
    lineSens.RLines[0].Width = 0.15;
    lineSens.RLines[0].tPos = -1.8;
    ASSERT_EQ(GenLatCtrl_Calc(r, 0.001), 0);
    EXPECT_EQ(r->StdL.exists, 1);
    EXPECT_EQ(r->StdL.Idx, 0);
    EXPECT_EQ(r->PrioL.exists, 1);
    EXPECT_EQ(r->PrioL.Idx, 1);
    EXPECT_EQ(r->PrioR.exists, 0);
    EXPECT_EQ(r->ValidPairExists, 1);
    EXPECT_NEAR(r->DistToLeft, 1.6, 1e-12);
    EXPECT_NEAR(r->DistToRight, 1.8, 1e-12);
    EXPECT_EQ(lineIdxL, 0);
    EXPECT_EQ(lineIdxR, 0);
    EXPECT_EQ(ldSensorId, 0);
    /* 1.5 m between the lines: no pair, the switches reset */
    lineSens.RLines[0].tPos = 0.1;
    GenLatCtrl_Calc(r, 0.001);
    EXPECT_EQ(r->ValidPairExists, 0);
    EXPECT_EQ(ldSensorId, -1);
}

TEST_F(GenLat, AssistTorqueLimitFilterAndMinimumSpeed)
{
    set("LatCtrl.LineDetectMode", "RoadSensor");
    make();
    lane(3.5, 0);
    /* below 55 km/h: no torque */
    Vehicle.v = 50 / 3.6;
    steerTrq = 1;
    GenLatCtrl_Calc(r, 0.001);
    EXPECT_EQ(r->LKAS.IsActive, 0);
    EXPECT_EQ(r->AssistTrq, 0);
    EXPECT_EQ(steerTrq, 0);

    /* on the centre line the target curvature is the road's: a raw 3 Nm limited to 2 */
    Vehicle.v = 20;
    roadSens.Path.CurveXY = 3.0 / (2.05 * 400);
    GenLatCtrl_Calc(r, 0.001);
    EXPECT_EQ(r->LKAS.IsActive, 1);
    EXPECT_NEAR(r->CurveXY_trg, roadSens.Path.CurveXY, 1e-15);
    EXPECT_EQ(r->AssistTrq_raw, 2);
    EXPECT_NEAR(r->AssistTrq, 0.5, 1e-12);   /* a quarter of the difference per 1 ms */
    GenLatCtrl_Calc(r, 0.001);
    EXPECT_NEAR(r->AssistTrq, 0.5 + 1.5 / 4, 1e-12);
    EXPECT_EQ(steerTrq, r->AssistTrq);
    EXPECT_TRUE(std::isfinite(r->AssistTrq));
}

TEST_F(GenLat, RefusalsOfNew)
{
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"LKAS.sigma_beta2y", "0", "VehicleControl GenLatCtrl: parameter 'LKAS.sigma_beta2y' must be non zero"},
        {"LKAS.sigma_beta", "-1", "VehicleControl GenLatCtrl: parameter 'LKAS.sigma_beta' must not be negative"},
        {"LKAS.sigma_v_dbl", "-0.5", "VehicleControl GenLatCtrl: parameter 'LKAS.sigma_v_dbl' must not be negative"},
        {"LatCtrl.RefLineSensorName", "LN99", "VehicleControl GenLatCtrl: no LineSensor found with the name 'LN99'"},
        {"LatCtrl.RefRoadSensorName", "RP99", "VehicleControl GenLatCtrl: no RoadSensor found with the name 'RP99'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        InfoDestroy(inf);
        inf = InfoCreate();
        set(c.key, c.value);
        log->clear();
        EXPECT_EQ(GenLatCtrl_New(inf, ""), nullptr);
        EXPECT_TRUE(log->has(c.message)) << log->all();
    }
    InfoDestroy(inf);
    inf = InfoCreate();
    set("LKAS.sigma_beta", "0");
    set("LKAS.sigma_v_dbl", "0");
    EXPECT_EQ(GenLatCtrl_New(inf, ""), nullptr);
    roadSens.PreviewMode = 1;
    set("LKAS.sigma_v_dbl", "0.5");
    EXPECT_EQ(GenLatCtrl_New(inf, ""), nullptr);
    EXPECT_TRUE(log->has("Preview mode of RoadSensor 'RP00' must be 'Along Route Centerline'"));
    SimCore.VhclClass = 2;
    EXPECT_EQ(GenLatCtrl_New(inf, ""), nullptr);
    EXPECT_TRUE(log->has("VehicleControl GenLatCtrl: motorcycle not supported"));
    SimCore.VhclClass = 1;
    Vehicle.OuterSkin[1] = 2;
    EXPECT_EQ(GenLatCtrl_New(inf, ""), nullptr);
    EXPECT_TRUE(log->has("vehicle width must be 0...2.5, check Vehicle Outer Skin y data"));
}

/* The three kinds are found by the chain's lookup once registered. */
TEST_F(AdasKinds, KindsRegister)
{
    Model_Init();
    EXPECT_EQ(VehicleControl_Register_AccelCtrl(), 0);
    EXPECT_EQ(VehicleControl_Register_GenLongCtrl(), 0);
    EXPECT_EQ(VehicleControl_Register_GenLatCtrl(), 0);
    for (const char* k : {"AccelCtrl", "GenLongCtrl", "GenLatCtrl"})
        EXPECT_NE(Model_Lookup(ModelClass_VehicleControl, k), nullptr) << k;
    Model_Cleanup();
}

} // namespace

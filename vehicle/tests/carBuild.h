/* A car built in code for the tests and benchmarks of the car's cycle: the body, carriers and wheels of the
 * default vehicle data set (1000 kg body, four 20 kg carriers with 20 kg wheels, front axle at
 * x 1.9, rear at 0.1, track 2 m), its linear suspension, the dummy tires, on a road built in
 * code: a straight 1000 m link along x from the origin with a route whose s is 0 at the origin.
 * The springs are preloaded so that the car stands still on that road as placed. */
#ifndef KS_VEHICLE_TESTS_CARBUILD_H
#define KS_VEHICLE_TESTS_CARBUILD_H

#include "base/Model.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "road/Road.h"
#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLane.h"
#include "tire/Tire.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/tests/MountTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace cartest {

constexpr double G = 9.806;
constexpr double BodyMass = 1000.0;
constexpr double CornerMass = 40.0;       /* carrier and wheel */
constexpr double TireStiffness = 200000;  /* the dummy tire's */
constexpr double TireRadius = 0.31;
constexpr double WheelZ = 0.298;          /* carrier and wheel height in Fr1 */
constexpr double SpringRate = 24000;      /* N/m, the default suspension's */
constexpr double LSpring0 = 0.15;         /* m, spring length at q0 0 */
constexpr double Dt = 0.001;

/* The body's weight shared by the axles (centre of mass at x 1.0, axles at 1.9 and 0.1). */
inline double bodyLoadPerCorner()
{
    return 0.25 * BodyMass * G;
}

struct HelperRoad {
    roadtest::RoadPtr road{RoadNew()};
    int link = -1;
    int route = -1;
    /* A straight 1000 m along x from the origin, one 3.5 m lane a side; the route follows the
     * right lane's path, so its s is the x coordinate. */
    int build(bool withRoute)
    {
        if (!demoRoadDir.empty())
            return readDemo();
        tRoad* r = road.get();
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 1000)};
        const roadeval::BuiltLink b = roadeval::addLink(r, spec);
        link = b.ObjId;
        if (link < 0)
            return -1;
        if (editLanes && editLanes(r, b) != 0)
            return -1;
        if (RoadBuilderUpdate(r, MAX_PHASES) != 0)
            return -1;
        if (!withRoute)
            return RoadBuilderFinish(r) == 0 ? 0 : -1;
        int type = -1;
        const int lanePath =
            static_cast<tRoadLane*>(roadObjGetData(r, b.LaneId[1], &type))->LanePathId;
        route = RoadAddRoute(r);
        const int drv = RoadRouteAddDrvPath(r, route, -1);
        if (RoadAddPathToDrvPath(r, drv, lanePath) != 0)
            return -1;
        for (const int more : routePaths)
            if (RoadAddPathToDrvPath(r, drv, more) != 0)
                return -1;
        if (RoadRouteUpdate(r, route) != 0)
            return -1;
        return RoadBuilderFinish(r) == 0 ? 0 : -1;
    }

    /* Changes the built link's lanes before the road's update when set: 0, or -1 to fail. It may
     * name the lane paths the route takes after the first section's right lane. */
    std::function<int(tRoad*, const roadeval::BuiltLink&)> editLanes;
    std::vector<int> routePaths;

    /* The road folder of the demo project when its own road is wanted: DemoRoad read as the
     * program reads it, its route "Route" starting at the origin heading east. */
    std::string demoRoadDir;
    int readDemo()
    {
        const char* dirs[] = {demoRoadDir.c_str(), nullptr};
        RoadSetDataDirs(dirs);
        tRoad* r = road.get();
        const int rv = RoadReadFile(r, "DemoRoad");
        const char* none[] = {"", nullptr};
        RoadSetDataDirs(none);
        if (rv != 0)
            return -1;
        route = RoadGetRouteObjIdByName(r, "Route");
        int* links = nullptr;
        if (RoadGetLinkObjIds(r, &links) > 0)
            link = links[0];
        std::free(links);
        return route >= 0 && link >= 0 ? 0 : -1;
    }
};

class CarBuild {
public:
    CarBuild() = default;
    CarBuild(const CarBuild&) = delete;
    CarBuild& operator=(const CarBuild&) = delete;
    ~CarBuild() { teardown(); }

    void set(const char* key, const std::string& value) { InfoSetString(inf, key, value.c_str()); }
    void setText(const char* key, const char* l0, const char* l1)
    {
        const char* lines[] = {l0, l1, nullptr};
        InfoSetText(inf, key, lines);
    }

    /* The suspension keys of the default data set; the spring's free length is chosen so that
     * the spring carries springLoad (N) at q0 0. */
    void suspension(const char* S, double springLoad)
    {
        auto k = [&](const char* rest) { return std::string(S) + "." + rest; };
        set(k("Kin.N").c_str(), "1");
        set(k("Kin.0.Kind").c_str(), "Linear2D");
        set(k("Kin.0.L.InputSide").c_str(), "left");
        set(k("Kin.0.L.tx").c_str(), "0 0 0");
        set(k("Kin.0.L.ty").c_str(), "0 0 0");
        set(k("Kin.0.L.tz").c_str(), "0 1 0");
        set(k("Kin.0.L.rx").c_str(), "0.01 0 0");
        set(k("Kin.0.L.ry").c_str(), "0 0 0");
        char rz[64];
        std::snprintf(rz, sizeof rz, "0.003 0.035 %.12g", S[4] == 'F' ? frontSteerSlope : 0.0);
        set(k("Kin.0.L.rz").c_str(), rz);
        for (const char* l : {"lSpring", "lDamp", "lBuf", "lStabi"})
            set(k((std::string("Kin.0.L.") + l).c_str()).c_str(), "0.15 -1.0 0.0");
        set(k("Com.N").c_str(), "0");
        set(k("Spring.Amplify").c_str(), "1");
        char l0[32];
        std::snprintf(l0, sizeof l0, "%.12g", LSpring0 + springLoad / SpringRate);
        set(k("Spring.l0").c_str(), l0);
        for (const char* e : {"Spring", "Buf_Pull", "Buf_Push", "Damp_Pull", "Damp_Push"})
            setText(k(e).c_str(), "0.0\t0.0", "1.0\t24000.0");
        set(k("Buf_Pull.tz0").c_str(), "-0.02");
        set(k("Buf_Pull.Amplify").c_str(), "1");
        set(k("Buf_Push.tz0").c_str(), "0.02");
        set(k("Buf_Push.Amplify").c_str(), "1");
        set(k("Damp_Pull.Amplify").c_str(), "1");
        set(k("Damp_Push.Amplify").c_str(), "1");
        set(k("Stabi.Amplify").c_str(), "1");
        set(k("Stabi").c_str(), "10000");
    }

    void corners()
    {
        static const char* const sn[4] = {"fl", "fr", "rl", "rr"};
        for (int i = 0; i < 4; i++) {
            char key[64], pos[64];
            std::snprintf(pos, sizeof pos, "%g %g %g", i < 2 ? 1.9 : 0.1, i & 1 ? -1.0 : 1.0,
                          WheelZ);
            for (const char* part : {"WheelCarrier", "Wheel"}) {
                std::snprintf(key, sizeof key, "%s.%s.mass", part, sn[i]);
                set(key, "20");
                std::snprintf(key, sizeof key, "%s.%s.pos", part, sn[i]);
                set(key, pos);
                std::snprintf(key, sizeof key, "%s.%s.I", part, sn[i]);
                set(key, part[5] == 'C' ? "0.3 0.3 0.3" : "0.4 1.0 0.4");
            }
        }
    }

    static int attach(tBodySensor* bs, const double pos[3], const char* name)
    {
        const double rot[3] = {0, 0, 0};
        if (BodySensor_Attach(bs, pos, rot, name, "Vehicle_Fr1A") != 0)
            return -1;
        BodySensor_SetCalcFlags(bs, BODYSENSOR_CALC_FR0 | BODYSENSOR_CALC_BODY);
        return 0;
    }

    /* The car standing on the road at route s 0 heading along it (Fr1 origin at the origin,
     * lifted by `above` metres), phase 7, state Simulate. 0, or -1 when a step failed. */
    int make(bool withRoute = true, double above = 0.0)
    {
        built = true;
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        car.MassTermsChanged = 1;   /* a new car: the cycle keeps no sums of the one before */
        Vehicle_Init();
        Vehicle.nWheels = 4;
        Vehicle_nAxle = 0;
        Vehicle_nTrailer = 0;
        VehicleModelId = 0;
        SteeringDisabled = 1;
        SimCore.VhclReloaded = 1;
        SimCore.TestRun.StartNo++;
        SimCore.LogVerbose = 0;
        SimCore.Time = 0.0;
        AppStartInfo.ModelCheck = 0;
        if (BodyFrame_Init() != 0)
            return -1;

        tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
        for (int a = 0; a < 4; a++) {
            car.Axle[a] = axles[a];
            car.Corner[2 * a] = &axles[a]->Main;
            car.Corner[2 * a + 1] = &axles[a]->Opp;
        }
        CarCorner_Init();
        for (int i = 0; i < CAR_NWHEELS; i++) {
            tSuspCorner* c = car.Corner[i];
            c->kinIF.SuspNo = i;
            c->knc.Cfg = &c->kinIF;
            c->body = &car.Fr1;
            car.CarrierRec[i] = c->q;
            car.Contact[i] = &c->tire;
            car.Tire[i] = &car.TireObj[i].IF;
        }
        if (BodyFrame_Register("Vehicle_Fr1A", &car.Fr1) == nullptr)
            return -1;
        if (BodyFrame_Register("Vehicle_Fr1B", &car.Fr1B) == nullptr)
            return -1;
        for (int i = 0; i < 9; i++)
            car.Fr1.Tr2Fr0[i] = car.Fr1B.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;

        inf = InfoCreate();
        corners();
        suspension("SuspF", bodyLoadPerCorner() + extraCornerLoad);
        suspension("SuspR", bodyLoadPerCorner() + extraCornerLoad);
        if (CarSusp_ReadAxles(inf) != 0)
            return -1;
        if (CarSusp_NewExtFrcs(inf) != 0)
            return -1;
        for (int i = 0; i < 4; i++) {
            /* the built-in dummy data set: no file is named */
            if (Tire_New(&car.TireObj[i], "", i, i & 1 ? -1 : 1, 0) != -1
                || car.TireObj[i].instance == nullptr)
                return -1;
            Vehicle.WhlIyy[i] = car.Corner[i]->wheel.I[1][1];
        }
        CarCorner_TireGroupsNew();

        /* body: mass records fixed to Fr1 */
        tCarBodyPart& A = car.PartA;
        A.Body.mass = BodyMass;
        A.Body.weight = -G * BodyMass;
        A.Body.I[0][0] = 300;
        A.Body.I[1][1] = A.Body.I[2][2] = 2000;
        const double bodyPos[3] = {1.0, 0.0, 0.7};
        for (int i = 0; i < 3; i++)
            A.BodyPos0[i] = A.Body.pos[i] = bodyPos[i];
        MassBody_Copy(&A.Mass, &A.Body);
        for (int b = 0; b < MOUNT_N; b++) {
            MountTest_Placeholder(&car.Mount[b]);
            car.MountTab[b] = &car.Mount[b];
        }
        car.MountFirstActive = MOUNT_N;

        const double zero[3] = {0, 0, 0};
        if (attach(&car.PartA.Con.Sensor, zero, "ConA") != 0)
            return -1;
        if (attach(&car.PartB.Con.Sensor, zero, "ConB") != 0)
            return -1;
        if (attach(&car.ConBdy1Sensor.Sensor, zero, "ConBdy1") != 0)
            return -1;
        if (attach(&car.GenBdy1Sensor, zero, "GenBdy1") != 0)
            return -1;
        if (attach(&car.PoI, zero, "PoI") != 0)
            return -1;
        const double hitch[3] = {0.0, 0.0, 0.4};
        if (attach(&car.HitchMount, hitch, "Hitch") != 0)
            return -1;
        for (int j = 0; j < CAR_NJACKS; j++) {
            const double p[3] = {j < 2 ? 1.6 : 0.4, j & 1 ? -0.7 : 0.7, JackZ};
            if (attach(&car.Jack[j].Sensor, p, "Jack") != 0)
                return -1;
            car.JackTab[j] = &car.Jack[j];
        }
        for (int i = 0; i < 3; i++) {
            car.JackC[i] = 1e6;
            car.JackK[i] = 1e4;
        }
        car.JackTzvMax = 0.1;
        car.LimitRoll = car.LimitPitch = 80 * 0.017453292;
        car.TrackRadius_max = 1000.0;
        Car.SlotCar.Deviation = -1.0;
        Car_SelectEquations();

        if (road.build(withRoute) != 0)
            return -1;
        Env = Env_Template;
        Env.Road = road.road.get();
        Env.Route.ObjId = withRoute ? road.route : -1;
        Env.StartPos.s = 0.0;
        if (Car_InitRoadData(inf) != 0)
            return -1;
        if (Car_GetRoadHandles(inf) != 0)
            return -1;

        /* wheels in the road by the deflection that carries the corner's load */
        const double defl =
            (bodyLoadPerCorner() + extraCornerLoad + CornerMass * G) / TireStiffness;
        car.Fr1.t_0[2] = TireRadius - defl - WheelZ + above;
        Car.SimPhase = SP_Sim;
        SimCore.State = SCState_Simulate;
        return 0;
    }

    /* Springs at their free length: nothing inside the car pushes while it hangs in the air. */
    void unloadSprings()
    {
        for (int i = 0; i < 4; i++)
            car.Corner[i]->spring.offset = LSpring0;
    }

    /* n car cycles as the simulation runs them. */
    void run(int n, double dt = Dt)
    {
        for (int k = 0; k < n; k++) {
            SimCore.CycleNo++;
            lastRv = Car_Calc(dt);
            if (SimCore.State == SCState_Simulate)
                SimCore.Time += dt;
        }
    }

    double sumFz() const
    {
        double s = 0.0;
        for (int i = 0; i < 4; i++)
            s += Car.Wheel[i].Fz;
        return s;
    }

    void teardown()
    {
        if (!built)
            return;
        built = false;
        Car_DeleteRoadHandles();
        CarCorner_DeleteTires();
        CarSusp_DeleteExtFrcs();
        InfoDestroy(inf);
        inf = nullptr;
        Env = Env_Template;
        BodyFrame_Cleanup();
        road = HelperRoad{};
        SimCore.VhclReloaded = 0;
        SimCore.State = SCState_Idle;
        SimCore.LogVerbose = 0;
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        car.MassTermsChanged = 1;   /* a new car: the cycle keeps no sums of the one before */
        Vehicle_Init();
        Vehicle_nAxle = 0;
        Model_Cleanup();
    }

    static constexpr double JackZ = 0.03;   /* m, jack points in Fr1 */
    /* N per corner that a body mounted on the car adds; set before make() */
    double extraCornerLoad = 0.0;
    /* rad/m, the front wheels' steer angle per steer-rack travel; set before make() */
    double frontSteerSlope = 5.0;
    tInfo* inf = nullptr;
    HelperRoad road;
    int lastRv = 0;
    bool built = false;
};

} // namespace cartest

#endif

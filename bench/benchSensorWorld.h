/*
 * The world of the sensor benchmarks: the demo road without traffic, the vehicle frame
 * Fr1A unturned at the origin, an empty surrounding-area registry and an empty vehicle data set
 * for the sensor's keys. A benchmark sets what its sensor needs of SimCore, calls start, then
 * makes its sensor; its own destructor ends the sensor before this one ends the world. A
 * benchmark that builds its own world starts from benchSensorTestRun.
 */
#ifndef KS_BENCH_BENCHSENSORWORLD_H
#define KS_BENCH_BENCHSENSORWORLD_H

#include "core/BodyFrameRecord.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/Surrounding.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include <cmath>
#include <cstdio>
#include <string>

/* The core of a sensor benchmark's run: the environment's registry once, the dictionary, the
 * animation link muted, 1 ms cycles, empty simulation parameters and a test run on DemoRoad
 * (the demo project's data); the test run's parameter set, also SimCore.TestRunInf. */
inline tInfo* benchSensorTestRun()
{
    static const bool envOnce = (Env_Init(), true);
    (void)envOnce;
    DDict_Init();
    Anim_SetSendHook([](int, const void*, int) {});
    SimCore.CycPerSec = 1000;
    SimCore.DeltaT = 0.001;
    tInfo* tr = SimCore.TestRunInf = InfoCreate();
    SimCore.SimParam = InfoCreate();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
    InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
    InfoSetString(tr, "Road.FName", "DemoRoad");
    return tr;
}

struct SensorBenchWorld {
    tBodyFrame fr1 {};
    tInfo* tr = nullptr;
    tInfo* vhcl = nullptr;

    /* false when the environment, the traffic or the frame could not be made */
    bool start()
    {
        SimCore.RandomSeed = 42;
        tr = benchSensorTestRun();
        SimCore.VehicleInf = vhcl = InfoCreate();
        if (Env_New() != 0 || Traffic_Init() != 0)
            return false;
        BodyFrame_Init();
        if (BodyFrame_Register("Vehicle_Fr1A", &fr1) == nullptr)
            return false;
        for (int i = 0; i < 3; i++)
            fr1.Tr2Fr0[4 * i] = fr1.Tr2Fr0_T[4 * i] = 1;
        Surrounding_Init();
        return true;
    }

    /* The sensor's keys "Sensor.<kind>.<key>". */
    template <size_t N>
    void setKeys(const char* kind, const char* const (&keys)[N][2])
    {
        for (const auto& k : keys)
            InfoSetString(vhcl, ("Sensor." + std::string(kind) + "." + k[0]).c_str(), k[1]);
    }

    /* No object in any slot of the area. */
    static void clearArea(tSurrounding& a)
    {
        for (int k = 0; k < a.Capacity; k++) {
            a.Objs[k].Kind = -1;
            a.Objs[k].ObjId = -1;
            a.Objs[k].Serial = 0;
        }
    }

    /* Object k of the area: a box of the given size standing d m ahead of the sensor position S
     * at the azimuth az (rad), its centre at height z, valid, unturned, with its ids from k. */
    static tSurroundingObj& placeObj(tSurrounding& a, int k, const double* S, double d, double az, double z,
                                     const double size[3], int roadObjType)
    {
        tSurroundingObj& it = a.Objs[k];
        it = tSurroundingObj{};
        it.Slot = k;
        it.ObjId = 1000 + k;
        it.Serial = 100000 + k;
        it.Kind = 0;
        it.RoadObjType = roadObjType;
        it.Valid = 1;
        it.Length = size[0];
        it.Width = size[1];
        it.Height = size[2];
        it.Pos[0] = S[0] + d * std::cos(az);
        it.Pos[1] = S[1] + d * std::sin(az);
        it.Pos[2] = z;
        for (int i = 0; i < 3; i++)
            it.Rot[4 * i] = 1;
        return it;
    }

    ~SensorBenchWorld()
    {
        Surrounding_Delete();
        SimCore.State = SCState_Idle;
        BodyFrame_Cleanup();
        Traffic_Cleanup();
        Env_Cleanup();
        SimCore.VehicleInf = nullptr;
        if (vhcl)
            InfoDestroy(vhcl);
        if (tr)
            InfoDestroy(tr);
        if (SimCore.SimParam)
            InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.SimParam = nullptr;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        DDict_Cleanup();
    }
};

#endif

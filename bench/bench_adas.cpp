// The traffic follow model HDM, the electronic horizon, the scratchpad and the three
// driver-assistance kinds, each in its per-cycle step.
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "traffic/EHorizon.h"
#include "comm/SPad.h"
#include "maneuver/AdasKinds.h"
#include "records/EnvRecord.h"
#include "traffic/TrfFollow.h"
#include "records/VehicleControlRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"
#include "sensors/LineSensor.h"
#include "sensors/ObjectSensor.h"
#include "sensors/RoadSensor.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Measures one cycle of each component with inputs that change from cycle to cycle. The follow
// model, the horizon and the scratchpad each have a set-up of their own. The assistance kinds
// share AdasBench, which plays the sensors, one traffic object and the vehicle, and kindCalc,
// which makes a kind from the parameter set, then moves the inputs and steps it in turn. Data
// passes through global records such as Env, Vehicle, VehicleControl and the sensor pointers, so
// each set-up has to be undone before the next benchmark starts.
void set(tInfo* inf, const char* key, const char* value)
{
    InfoSetString(inf, key, value);
}

/* One HDM step with every extension on (reaction time, perception errors, two leaders, a
 * traffic light, time-gap blending, noise and action points) behind two moving leaders. */
void BM_TrfFollow_HDM_Extended(benchmark::State& state)
{
    // The kinds go into a fresh registry before TrfFollow_New, which has to find the one named in
    // the parameter set.
    Model_Init();
    TrfFollow_Register();
    tInfo* inf = InfoCreate();
    set(inf, "Traffic.0.Long.Kind", "HDM");
    set(inf, "Traffic.AutoDrv.Long.HDM.DecMax", "9");
    set(inf, "Traffic.AutoDrv.Long.HDM.TolMergeVhcl", "0.9");
    set(inf, "Traffic.AutoDrv.Long.HDM.TPersistAcc", "2");
    set(inf, "Traffic.AutoDrv.Long.HDM.TPersistDist", "5");
    set(inf, "Traffic.AutoDrv.Long.HDM.TAdaptTimeGap", "10");
    set(inf, "Traffic.0.Long.HDM.ActivateHDM", "1");
    tTrfFollowSlot slot{};
    tTrafficObj obj{};
    // The step of 0.01 is the same here, in TrfFollow_Calc and in the advance of t; change all
    // three together.
    if (TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01) != 0)
        state.SkipWithError("TrfFollow_New failed");
    slot.DesrSpd = 25;
    slot.AccCapa = 5;
    slot.DecUrgent = -4;
    slot.nSpeedLim = 2;
    slot.SpeedLim[0] = {27, 0};
    slot.SpeedLim[1] = {15, 300};
    slot.nTargets = 2;
    slot.TLId = 3;
    double t = 0;
    for (auto _ : state) {
        // The vehicle's own speed swings between 19 and 21, and the first leader's last value
        // between 30 and 40, more slowly.
        obj.LongVel = 20 + std::sin(t);
        slot.Targets[0] = {16000001, 18, -0.2, 35 + 5 * std::sin(0.3 * t)};
        slot.Targets[1] = {16000002, 19, 0.1, 70};
        // Falls from 150 towards 50 and jumps back each time t passes a multiple of 100, that is
        // every 10000 cycles; at t = 30 it is 120. The light is thus approached again and again
        // but not reached.
        slot.dDist2TL = 150 - std::fmod(t, 100);
        benchmark::DoNotOptimize(TrfFollow_Calc(&obj, &slot, 0.01, 11));
        t += 0.01;
    }
    TrfFollow_Delete(&slot);
    InfoDestroy(inf);
    Model_Cleanup();
}
BENCHMARK(BM_TrfFollow_HDM_Extended);

/* An update that adds five new points on a straight route (2 m spacing, 10 m further on). */
void BM_EHorizon_UpdateFivePoints(benchmark::State& state)
{
    const char* def[] = {"FileIdent ZORRoad 4.5", "Straight 100000", nullptr};
    tInfo* inf = InfoCreate();
    InfoSetText(inf, "Road.Definition", def);
    Env.Road = RoadNew();
    // The route has to reach the 99000 m at which the loop turns back; the road of 100000 m leaves
    // 1000 m ahead of that point.
    if (RoadReadInfo(Env.Road, inf) != 0 || RoadRouteGetLength(Env.Road, RoadGetRouteObjId(Env.Road, 0)) < 99000)
        state.SkipWithError("road not read");
    const tEHorizonCfg cfg{EHorizon_RouteFollow, RoadGetRouteObjId(Env.Road, 0), EHORIZON_CURV | EHORIZON_GRADE, 5, 2, 200};
    tEHorizon* eh = EHorizon_New(&cfg, "Bench");
    if (!eh)
        state.SkipWithError("EHorizon_New failed");
    tEHorizonReq req{};
    SimCore.State = SCState_StartSim;
    /* the whole horizon before the run, then one update in the run: from then on every update
     * drops and adds five points */
    const auto start = [&] {
        SimCore.State = SCState_StartSim;
        req.S = 10;
        EHorizon_Update(eh, &req);
        SimCore.State = SCState_Simulate;
        req.S = 20;
        EHorizon_Update(eh, &req);
    };
    start();
    for (auto _ : state) {
        // start ends at S = 20, so the first timed update is at 30 and the last before a restart
        // at 99000, 8898 updates in all.
        req.S += 10;
        if (req.S > 99000) {
            // Rebuilding the whole horizon is not timed. S then goes on to 30, so this round
            // measures an ordinary update too.
            state.PauseTiming();
            start();
            req.S += 10;
            state.ResumeTiming();
        }
        // The count must be that of the points new in this update, not of the whole horizon: 10 m
        // further at 2 m spacing makes 5.
        if (EHorizon_Update(eh, &req) != 0 || EHorizon_GetNPoints(eh) != 5) {
            state.SkipWithError("not five new points");
            break;
        }
    }
    // The horizon goes before the road it was built on, and Env.Road is cleared so that no later
    // benchmark sees the deleted road.
    EHorizon_Delete(eh);
    RoadDelete(Env.Road);
    Env.Road = nullptr;
    InfoDestroy(inf);
    SimCore.State = SCState_Unknown;
}
BENCHMARK(BM_EHorizon_UpdateFivePoints);

/* A note of five fields started, filled and finished (the message only queues). */
void BM_SPad_FiveFieldNote(benchmark::State& state)
{
    SPad_Init(nullptr, 2, nullptr);
    const char* const fields[] = {"t", "v", "name", "n", "vec", nullptr};
    const double vec[] = {1.5, 2.25, -3};
    int k = 0;
    for (auto _ : state) {
        // Finished notes stay queued, so the queue is emptied, untimed, after 99999 of them;
        // otherwise memory would grow with the number of iterations.
        if (++k == 100000) {
            state.PauseTiming();
            SPad_Clear();
            k = 1;
            state.ResumeTiming();
        }
        tSPadNote* n = SPad_StartNote("Bench", 100000, 1, fields, 1.0 * k, 2.0);
        // The values follow the order of the names in fields: 12.5 for t, 0.001 * k for v, the
        // text for name, k for n and three numbers for vec.
        SPad_AddDouble(n, 12.5);
        SPad_AddDouble(n, 0.001 * k);
        SPad_AddString(n, "object 7");
        SPad_AddInt(n, k);
        SPad_AddDoubleVec(n, vec, 3);
        if (SPad_FinishNote(n) != 0) {
            state.SkipWithError("note not finished");
            break;
        }
    }
    SPad_Cleanup();
}
BENCHMARK(BM_SPad_FiveFieldNote);

/* The assistance kinds: sensors played by the benchmark, the vehicle at 25 m/s. */
struct AdasBench {
    tInfo* inf = InfoCreate();
    tObjectSensor obj[2]{};
    /* the line record is large: on the heap, not on the benchmark's stack */
    std::unique_ptr<tLineSensor> lineStore = std::make_unique<tLineSensor>();
    // Refers into lineStore, so it has to be declared after it.
    tLineSensor& line = *lineStore;
    tRoadSensor road{};
    tTrafficObj* trf = nullptr;   /* the radar's target */
    double steer = 0;
    int32_t ld[3] = {};
    AdasBench()
    {
        // The dictionary comes first because the quantities at the end of this constructor go into
        // it. The globals set in between point into this object, which therefore has to stay in
        // place while a kind runs.
        DDict_Init();
        std::strcpy(obj[0].mount.name, "RadarL");
        std::strcpy(obj[1].mount.name, "FrontRadar");
        for (tObjectSensor& s : obj) {
            // Both radars report the same target, the traffic object set up below. Its closing
            // speed fits the other records: 22 m/s for the target less 25 m/s for the vehicle is
            // -3.
            s.relvTgt.ObjId = 16000000;
            s.relvTgt.dtct = 1;
            s.relvTgt.NearPnt.ds_p = 60;
            s.relvTgt.NearPnt.dv_p = -3;
        }
        ObjectSensor = obj;
        ObjectSensorCount = 2;
        std::strcpy(line.mount.name, "LN00");
        // Left lines have positive positions, right lines negative ones. The inner pair at 1.6 and
        // -1.9 makes a lane 3.5 m wide with its middle at -0.15, so the vehicle is a little left
        // of centre; the outer pair lies beyond it.
        line.nLine_Left = line.nLine_Right = 2;
        line.LLines[0].Type = 1;
        line.LLines[0].Width = 0.12;
        line.LLines[0].tPos = 1.6;
        line.LLines[1].Type = 10;
        line.LLines[1].Width = 0.3;
        line.LLines[1].tPos = 2.0;
        line.RLines[0].Type = 1;
        line.RLines[0].Width = 0.12;
        line.RLines[0].tPos = -1.9;
        line.RLines[1].Type = 10;
        line.RLines[1].Width = 0.3;
        line.RLines[1].tPos = -2.2;
        LineSensor = &line;
        LineSensorCount = 1;
        road.Name = "RP00";
        RoadSensor = &road;
        RoadSensorCount = 1;
        Traffic_Init();
        // With this offset, id 16000000 stands for the traffic object of index 0.
        ObjId_Offset[3] = 16000000;
        Traffic.nObjs = 1;
        trf = Traffic_GetByIdx(0);
        trf->ObjId = 16000000;
        trf->LongVel = 22;
        Vehicle.OuterSkin[1] = 0.9;
        Vehicle.OuterSkin[4] = -0.9;
        Vehicle.OuterSkin[3] = 4;
        Vehicle.KindUsed = VhclKind_BuiltIn;
        Vehicle.v = 25;
        SimCore.VhclClass = 1;
        SimCore.State = SCState_Simulate;
        DDefDouble(nullptr, "Steer.AssistTrqCol_Ext", "Nm", &steer, DVA_IO_Out);
        DDefInt(nullptr, "LDSwitches.LDSensorId", "", &ld[0], DVA_VC);
        DDefInt(nullptr, "LDSwitches.LineIdxL", "", &ld[1], DVA_VC);
        DDefInt(nullptr, "LDSwitches.LineIdxR", "", &ld[2], DVA_VC);
    }
    ~AdasBench()
    {
        // The sensor records die with this object, so the global pointers are cleared. The
        // dictionary is cleaned up in this body too, while steer and ld still exist.
        ObjectSensor = nullptr;
        ObjectSensorCount = 0;
        LineSensor = nullptr;
        LineSensorCount = 0;
        RoadSensor = nullptr;
        RoadSensorCount = 0;
        Traffic.nObjs = 0;
        Traffic_Cleanup();
        SimCore.State = SCState_Unknown;
        InfoDestroy(inf);
        DDict_Cleanup();
    }
    /* the vehicle's motion the kinds see change a little every cycle */
    void move(double t)
    {
        obj[0].relvTgt.NearPnt.ds_p = obj[1].relvTgt.NearPnt.ds_p = 60 + 10 * std::sin(t);
        // Only FrontRadar gets a new time stamp; RadarL keeps its 0.
        obj[1].TimeStamp = t;
        Vehicle.PoI_a_1[0] = 0.1 * std::sin(3 * t);
        road.Path.DevDist = 0.2 * std::sin(t);
    }
};

// The three functions are template arguments, so one loop serves every kind. prep may be null;
// otherwise it runs before New, which reads the parameter set. On each way out b is destroyed
// last, after Delete where a kind was made.
template <void* (*New)(tInfo*, const char*), int (*Calc)(void*, double), void (*Delete)(void*)>
void kindCalc(benchmark::State& state, void (*prep)(tInfo*))
{
    AdasBench b;
    if (prep)
        prep(b.inf);
    void* h = New(b.inf, "VehicleControl.0.Kind");
    if (!h) {
        state.SkipWithError("New failed");
        return;
    }
    double t = 0;
    for (auto _ : state) {
        // The move is part of the figure: three sines and a few stores a cycle.
        b.move(t);
        Calc(h, 0.001);
        benchmark::DoNotOptimize(VehicleControl.Gas);
        t += 0.001;
    }
    Delete(h);
}

void BM_AccelCtrl_Calc(benchmark::State& state)
{
    // Without a prep function the parameter set stays empty, so the kind runs on its defaults.
    kindCalc<AccelCtrl_New, AccelCtrl_Calc, AccelCtrl_Delete>(state, nullptr);
}
BENCHMARK(BM_AccelCtrl_Calc);

void BM_GenLongCtrl_Calc(benchmark::State& state)
{
    kindCalc<GenLongCtrl_New, GenLongCtrl_Calc, GenLongCtrl_Delete>(state, nullptr);
}
BENCHMARK(BM_GenLongCtrl_Calc);

void BM_GenLatCtrl_Calc_LineSensor(benchmark::State& state)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // kindCalc takes.
    kindCalc<GenLatCtrl_New, GenLatCtrl_Calc, GenLatCtrl_Delete>(state, [](tInfo* inf) {
        InfoSetString(inf, "LKAS.Vel_min", "30");
    });
}
BENCHMARK(BM_GenLatCtrl_Calc_LineSensor);

void BM_GenLatCtrl_Calc_RoadSensor(benchmark::State& state)
{
    // Differs from the benchmark above in the LineDetectMode key alone. Of the two sources only
    // the road sensor's DevDist changes from cycle to cycle, within 0.2 either way; the line
    // positions stay fixed.
    kindCalc<GenLatCtrl_New, GenLatCtrl_Calc, GenLatCtrl_Delete>(state, [](tInfo* inf) {
        InfoSetString(inf, "LatCtrl.LineDetectMode", "RoadSensor");
        InfoSetString(inf, "LKAS.Vel_min", "30");
    });
}
BENCHMARK(BM_GenLatCtrl_Calc_RoadSensor);

} // namespace

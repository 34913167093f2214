// The animation link's message store, and the ideal sensors' per-cycle steps: one object-sensor evaluation (nearest point, three view
// columns) of 100 traffic boxes within the observation radius and of 100 beyond it, the
// collision sensor's cycle with 100 distant objects, the slip-angle sensors' cycle per
// sensor, a free-space update of 24 segments with 50 traffic boxes in view, an FSpace Plus result
// block of 24 segments, a traffic-sign update and a line-sensor update on DemoRoad without
// re-collection. A step that allocates fails its benchmark.
#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DStore.h"
#include "sensors/Anim.h"
#include "sensors/CollisionSensor.h"
#include "sensors/FSpaceSensor.h"
#include "sensors/InertialSensor.h"
#include "sensors/LineSensor.h"
#include "sensors/ObjectSensor.h"
#include "sensors/TSignSensor.h"
#include "sensors/fspaceInt.h"
#include "sensors/objectSensorInt.h"
#include "sensors/testing/GPUSensorDouble.h"
#include "traffic/Contour.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "allocCounter.h"

namespace {

// The frame registered as Vehicle_Fr1A. It is registered by address, so it lives at file scope;
// each World resets it, and the benchmarks move it by writing its fields directly.
tBodyFrame benchFr1;

void set(tInfo* inf, const char* key, const char* value)
{
    InfoSetString(inf, key, value);
}

/* n cars of the traffic module, placed by hand afterwards: boxes spread over the view at
 * distances from d0 on. The module keeps room for 10 objects until a test run asks for more. */
bool boxes(tInfo* tr, int n, double d0)
{
    set(tr, "Traffic.N", std::to_string(n).c_str());
    for (int i = 0; i < n; i++) {
        const std::string p = "Traffic." + std::to_string(i);
        set(tr, (p + ".Name").c_str(), std::string("B").append(std::to_string(i)).c_str());
        set(tr, (p + ".ObjectClass").c_str(), "Car");
        set(tr, (p + ".Route").c_str(), "0 1");
        set(tr, (p + ".Init.Road").c_str(), (std::to_string(10 + i) + " 0").c_str());
    }
    if (Traffic_New(tr, Env.Road) != 0 || Traffic.nObjs != n)
        return false;
    for (int i = 0; i < n; i++) {
        tTrafficObj* t = Traffic_GetByIdx(i);
        // Integer division puts 25 boxes on each bearing, 5 m apart. With n = 100 the bearings are
        // -0.225, -0.075, 0.075 and 0.225 rad and the distances run from d0 to d0 + 120; with n =
        // 50 just the two negative bearings are filled. Example: i = 60 gives d = d0 + 50 and az =
        // (2 - 1.5) * 0.15 = 0.075.
        const double d = d0 + (i % 25) * 5.0, az = ((i / 25) - 1.5) * 0.15;
        t->t[0] = d * std::cos(az);
        t->t[1] = d * std::sin(az);
        t->t[2] = 0.75;
        // Turns the boxes by up to 0.3 rad either way, varied between boxes but the same in every
        // run, so that times stay comparable.
        const double yaw = 0.3 * std::sin(i);
        const double R[9] = {std::cos(yaw), -std::sin(yaw), 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 1};
        std::memcpy(t->Tr2Fr0, R, sizeof R);
        // Derives the global envelope from the pose, so it has to follow the writes to t and
        // Tr2Fr0. No benchmark here steps the traffic afterwards, so the boxes keep this place.
        Contour_Update(&t->Envelope, t->EnvGlobal, t->Tr2Fr0, t->t);
    }
    return true;
}

// The simulation around one benchmark: environment with DemoRoad, empty vehicle info, body frame,
// traffic module. It works on globals such as SimCore and Env, so only one may exist at a time. A
// benchmark declares it first and cleans up its own sensor module before returning, because the
// destructor then takes away the infos and the registry.
struct World {
    tInfo* vhcl = nullptr;
    tInfo* tr = nullptr;
    World()
    {
        static const bool envOnce = (Env_Init(), true);   /* a second registration warns */
        (void)envOnce;
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_SOURCE_DIR "/examples/demo/Data");
        // tr and SimCore.TestRunInf are the same info, so keys set through tr are seen by the
        // modules. The road name has to be in it before Env_New is called.
        SimCore.TestRunInf = tr = InfoCreate();
        SimCore.SimParam = InfoCreate();
        set(tr, "FileIdent", "Kestrion-TestRun 9");
        set(tr, "Road.FName", "DemoRoad");
        // A failure is only recorded and the set-up goes on, so the destructor has the same work
        // to do either way. Benchmarks that need the road or traffic test ok before going on.
        ok = Env_New() == 0;
        Anim_InvalidateMsgs();   /* every set-up publishes its viewer message again */
        // Swallows the viewer messages, so that nothing is sent during a measurement.
        Anim_SetSendHook([](int, const void*, int) {});
        SimCore.VehicleInf = vhcl = InfoCreate();
        SimCore.CycPerSec = 1000;
        BodyFrame_Init();
        benchFr1 = tBodyFrame{};
        BodyFrame_Register("Vehicle_Fr1A", &benchFr1);
        // Elements 0, 4 and 8 are the diagonal of the 3 x 3 rotation. With the identity and a zero
        // position, coordinates in the vehicle frame equal global ones, which is why boxes can
        // place its cars around the origin.
        benchFr1.Tr2Fr0[0] = benchFr1.Tr2Fr0[4] = benchFr1.Tr2Fr0[8] = 1;
        Traffic_Init();
    }
    bool ok = false;
    ~World()
    {
        // Leaves the simulating state before anything is torn down. The modules go first, then the
        // infos they were set up from, and the global pointers are cleared so that the next World
        // does not meet a dangling one.
        SimCore.State = SCState_Idle;
        Traffic_Delete();
        Traffic_Cleanup();
        BodyFrame_Cleanup();
        Env_Cleanup();
        InfoDestroy(vhcl);
        InfoDestroy(tr);
        InfoDestroy(SimCore.SimParam);
        SimCore.VehicleInf = SimCore.TestRunInf = SimCore.SimParam = nullptr;
        Anim_SetSendHook(nullptr);
        DDict_Cleanup();
    }
};

// Common body of the two object-sensor benchmarks; d0 is the distance of the nearest box. It calls
// the evaluation directly rather than a whole sensor cycle, and afterwards checks both the
// allocations and the number of observed objects, so that a fast but wrong result cannot pass.
void ObjectSensorEval(benchmark::State& state, double d0)
{
    World w;
    if (!w.ok || !boxes(w.tr, 100, d0)) {
        state.SkipWithError("traffic set-up failed");
        return;
    }
    set(w.vhcl, "Sensor.Object.N", "1");
    set(w.vhcl, "Sensor.Object.0.name", "OS");
    set(w.vhcl, "Sensor.Object.0.pos", "0 0 0.5");
    set(w.vhcl, "Sensor.Object.0.rot", "0 0 0");
    set(w.vhcl, "Sensor.Object.0.range", "150");
    set(w.vhcl, "Sensor.Object.0.alpha", "60");
    set(w.vhcl, "Sensor.Object.0.alpha_sgm", "20");
    set(w.vhcl, "Sensor.Object.0.theta", "10");
    set(w.vhcl, "Sensor.Object.0.tracking", "ClosestObject");
    set(w.vhcl, "Sensor.Object.0.CalcClass", "NearestPoint");
    if (ObjectSensor_Init() != 0 || ObjectSensor_New() != 0 || ObjectSensorCount != 1) {
        state.SkipWithError("object sensor set-up failed");
        return;
    }
    tObjectSensorPriv* p = ObjectSensor_GetPrivByIdx(0);
    // The measured cost is meant for three view columns, so alpha and alpha_sgm above have to
    // yield just that; a changed split would make the times incomparable.
    if (p->view.nHor != 3) {
        state.SkipWithError("not three columns");
        ObjectSensor_Cleanup();
        return;
    }
    // Set by hand to the height in the pos key, because the loop calls ObjectSensor_Eval without a
    // step that would move the mount.
    ObjectSensor[0].mount.Pos_0[2] = 0.5;
    // Taken after all set-up, so that only the loop counts. Comparing once after the loop keeps
    // the check out of the timing; the same pattern returns in the benchmarks below.
    const long before = nAllocs;
    for (auto _ : state) {
        ObjectSensor_Eval(&ObjectSensor[0], p);
        benchmark::DoNotOptimize(ObjectSensor[0].nObsv);
    }
    if (nAllocs != before)
        state.SkipWithError("the evaluation allocated");
    else if (ObjectSensor[0].nObsv != (d0 < 100 ? 100 : 0))
        state.SkipWithError("unexpected number of observed objects");
    ObjectSensor_Cleanup();
}

void BM_ObjectSensorEval_Within(benchmark::State& state) { ObjectSensorEval(state, 10); }
void BM_ObjectSensorEval_Beyond(benchmark::State& state) { ObjectSensorEval(state, 200); }

void BM_CollisionSensorCalc_Distant(benchmark::State& state)
{
    World w;
    if (!w.ok || !boxes(w.tr, 100, 200)) {
        state.SkipWithError("traffic set-up failed");
        return;
    }
    Vehicle = tVehicle{};
    // Two opposite corners of the outer box as x, y, z: 3.15 m long, 2.24 m wide and 1.25 m high.
    // The nearest traffic box starts 200 m away, so no contact can arise.
    const double skin[6] = {-0.05, 1.12, 0.248, 3.1, -1.12, 1.498};
    std::memcpy(Vehicle.OuterSkin, skin, sizeof skin);
    Vehicle.Fr1.Tr2Fr0[0] = Vehicle.Fr1.Tr2Fr0[4] = Vehicle.Fr1.Tr2Fr0[8] = 1;
    Vehicle.nWheels = 4;
    set(w.vhcl, "Sensor.Collision.Active", "1");
    CollisionSensor_Init();
    if (CollisionSensor_New(w.vhcl) != 0 || !CollisionSensor.Active) {
        state.SkipWithError("collision sensor set-up failed");
        return;
    }
    SimCore.State = SCState_Simulate;
    const long before = nAllocs;
    for (auto _ : state) {
        CollisionSensor_Calc();
        benchmark::DoNotOptimize(CollisionSensor.ObjId);
    }
    if (nAllocs != before)
        state.SkipWithError("the cycle allocated");
    else if (CollisionSensor.ObjId != -1)
        state.SkipWithError("a distant object touched");
    CollisionSensor_Delete();
    // Vehicle is a global that World does not reset; later benchmarks would otherwise inherit this
    // skin and wheel count.
    Vehicle = tVehicle{};
}

void BM_SAngleSensorCalc_PerSensor(benchmark::State& state)
{
    World w;
    constexpr int n = 10;
    set(w.vhcl, "Sensor.SAngle.N", std::to_string(n).c_str());
    for (int i = 0; i < n; i++) {
        const std::string pfx = "Sensor.SAngle." + std::to_string(i);
        set(w.vhcl, (pfx + ".name").c_str(), std::string("A").append(std::to_string(i)).c_str());
        set(w.vhcl, (pfx + ".pos").c_str(), "1 0 0.7");
    }
    if (SAngleSensor_Init() != 0 || SAngleSensor_New() != 0 || SAngleSensorCount != n) {
        state.SkipWithError("slip-angle set-up failed");
        return;
    }
    // The frame is not rotated, so the global and the body-fixed components are the same and both
    // are filled alike. With the yaw rate of 0.3, a sensor 1 m ahead moves sideways at 0.3 against
    // 20 forwards, a slip angle of about 0.015 rad in size rather than a trivial zero.
    benchFr1.v_0[0] = benchFr1.v_1[0] = 20;
    benchFr1.omega_0[2] = benchFr1.omega_1[2] = 0.3;
    SimCore.State = SCState_Simulate;
    const long before = nAllocs;
    for (auto _ : state) {
        SimCore.CycleNo++;
        benchFr1.CycleNo = -1;   /* the frame's derived values are refreshed once per cycle */
        SAngleSensor_Calc(0.001);
        benchmark::DoNotOptimize(SAngleSensor[0].Ang);
    }
    if (nAllocs != before)
        state.SkipWithError("the cycle allocated");
    // One pass updates all ten sensors, so 1000 passes report 10,000 items; the time per sensor is
    // the time per pass divided by n.
    state.SetItemsProcessed(state.iterations() * n);   /* items: sensor updates */
    SAngleSensor_Cleanup();
}

void BM_FSpaceSensorCalc_24Segm50Obj(benchmark::State& state)
{
    World w;
    if (!w.ok || !boxes(w.tr, 50, 10)) {
        state.SkipWithError("traffic set-up failed");
        return;
    }
    set(w.vhcl, "Sensor.FSpace.N", "1");
    set(w.vhcl, "Sensor.FSpace.0.name", "FS");
    set(w.vhcl, "Sensor.FSpace.0.pos", "0 0 0.5");
    set(w.vhcl, "Sensor.FSpace.0.rot", "0 0 0");
    set(w.vhcl, "Sensor.FSpace.0.range", "150");
    set(w.vhcl, "Sensor.FSpace.0.alpha", "60");
    set(w.vhcl, "Sensor.FSpace.0.theta", "10");
    set(w.vhcl, "Sensor.FSpace.0.nHorSegm", "24");
    set(w.vhcl, "Sensor.FSpace.0.nCycleOffset", "0");
    if (FSpaceSensor_Init() != 0 || FSpaceSensor_New() != 0 || FSpaceSensorCount != 1 || FSpaceSensor[0].nSegm != 24) {
        state.SkipWithError("free-space set-up failed");
        return;
    }
    SimCore.State = SCState_Simulate;
    const long before = nAllocs;
    for (auto _ : state) {
        // Both numbers change in each pass: the cycle moves on, and -1 in the frame matches no
        // cycle, so its derived values are computed again as in a real cycle.
        SimCore.CycleNo++;
        benchFr1.CycleNo = -1;
        FSpaceSensor_Calc();
        benchmark::DoNotOptimize(FSpaceSensor[0].segm[0].ds);
    }
    // Counts the segments that report an object. Each spans 60 / 24 = 2.5 degrees while the 50
    // boxes lie on two bearings only, so most segments may stay free and four hits are enough to
    // prove that boxes are seen.
    int hit = 0;
    for (int j = 0; j < 24; j++)
        hit += FSpaceSensor[0].segm[j].ObjId != -1;
    if (nAllocs != before)
        state.SkipWithError("the update allocated");
    else if (FSpaceSensor_GetPrivByIdx(0)->nObsAreas < 50 || hit < 4)
        state.SkipWithError("the boxes are not in view");
    FSpaceSensor_Cleanup();
}

void BM_FSpaceSensorResult_24Segm(benchmark::State& state)
{
    World w;
    if (!w.ok || !boxes(w.tr, 1, 20)) {
        state.SkipWithError("traffic set-up failed");
        return;
    }
    GPUSensorDouble_Reset(1);
    // World does not put this flag back, so each way out of the function from here on has to clear
    // it, or later benchmarks would run with it set.
    SimCore.TestRun.GPUSensorAllowed = 1;
    set(w.vhcl, "Sensor.FSpace.N", "1");
    set(w.vhcl, "Sensor.FSpace.0.name", "FS");
    set(w.vhcl, "Sensor.FSpace.0.pos", "0 0 0.5");
    set(w.vhcl, "Sensor.FSpace.0.rot", "0 0 0");
    set(w.vhcl, "Sensor.FSpace.0.range", "150");
    set(w.vhcl, "Sensor.FSpace.0.alpha", "60");
    set(w.vhcl, "Sensor.FSpace.0.theta", "10");
    set(w.vhcl, "Sensor.FSpace.0.nHorSegm", "24");
    set(w.vhcl, "Sensor.FSpace.0.nCycleOffset", "0");
    set(w.vhcl, "Sensor.FSpace.0.Plus.Active", "1");
    set(w.vhcl, "Sensor.FSpace.0.Plus.AddQuants", "RadialVel MaterialId CosIncid");
    set(w.vhcl, "Sensor.FSpace.Plus.Latency", "0 1");
    set(w.vhcl, "Sensor.FSpace.Plus.Quantities", "1");
    set(w.vhcl, "Sensor.FSpace.Plus.CycleOffsetIgnore", "0");
    tGPUSensor* g = GPUSensorDouble_Get(0);
    // The block is 395 bytes long: 11 bytes in front, then 24 records of 16 bytes, each with four
    // values of 4 bytes. Another choice of AddQuants could change the record size, and the block
    // built below would no longer fit.
    if (FSpaceSensor_Init() != 0 || FSpaceSensor_New() != 0 || !g || FSpaceSensor_GetPrivByIdx(0)->resultSize != 24 * 16 + 11) {
        state.SkipWithError("FSpace Plus set-up failed");
        SimCore.TestRun.GPUSensorAllowed = 0;
        return;
    }
    SimCore.State = SCState_Simulate;
    FSpaceSensor_Calc();   /* the pose of the job */
    std::vector<unsigned char> block(24 * 16 + 11, 0);
    for (int j = 0; j < 24; j++) {
        // Distances run from 20 to 43 m, so the last segment holds exactly 43, a value the check
        // after the loop can compare without tolerance. Odd segments carry an object id, even ones
        // -1, so that both cases are parsed.
        const float ds = 20.0f + j;
        const int32_t obj = j % 2 ? 16000000 : -1, mat = 3;
        const float cosI = 0.5f;
        // Record 23 starts at 11 + 368 = 379 and ends at 395, the end of the block. The odd offset
        // leaves the values unaligned, hence the copies by memcpy.
        unsigned char* r = block.data() + 11 + 16 * j;
        std::memcpy(r, &ds, 4);
        std::memcpy(r + 4, &obj, 4);
        std::memcpy(r + 8, &mat, 4);
        std::memcpy(r + 12, &cosI, 4);
    }
    GPUSensorDouble_SetResult(g, block);
    const long before = nAllocs;
    int rv = 0;
    for (auto _ : state) {
        g->received = block.size();   /* the same block arrives again */
        // Collects the codes of all passes, so that a single failing parse still shows after the
        // loop.
        rv |= FSpaceSensor_Result(g);
        benchmark::DoNotOptimize(FSpaceSensor[0].segm[23].dv);
    }
    if (nAllocs != before)
        state.SkipWithError("the parse allocated");
    else if (rv != 0 || FSpaceSensor[0].segm[23].ds != 43)
        state.SkipWithError("the block was not taken");
    FSpaceSensor_Cleanup();
    SimCore.TestRun.GPUSensorAllowed = 0;
}

void BM_TSignSensorCalc_DemoRoad(benchmark::State& state)
{
    World w;
    set(w.vhcl, "Sensor.TSign.N", "1");
    set(w.vhcl, "Sensor.TSign.0.name", "TS");
    set(w.vhcl, "Sensor.TSign.0.pos", "3.1 0 1.2");
    set(w.vhcl, "Sensor.TSign.0.rot", "0 0 0");
    set(w.vhcl, "Sensor.TSign.0.range", "120");
    set(w.vhcl, "Sensor.TSign.0.alpha", "40");
    set(w.vhcl, "Sensor.TSign.0.theta", "20");
    set(w.vhcl, "Sensor.TSign.0.UpdRate", "1000");
    set(w.vhcl, "Sensor.TSign.0.SignSelection", "All");
    // Moves the frame to the right of the road's reference line. This has to come after World,
    // whose constructor zeroes the frame, and is undone on both ways out.
    benchFr1.t_0[1] = -1.75;
    if (!w.ok || TSignSensor_Init() != 0 || TSignSensor_New(w.vhcl) != 0 || TSignSensorCount != 1) {
        state.SkipWithError("traffic-sign set-up failed");
        benchFr1.t_0[1] = 0;
        return;
    }
    SimCore.State = SCState_Simulate;
    const long before = nAllocs;
    for (auto _ : state) {
        // UpdRate equals the 1000 cycles per second set by World, so an update is due in every
        // pass; with a lower rate, part of the passes would measure idle cycles.
        SimCore.CycleNo++;
        benchFr1.CycleNo = -1;
        TSignSensor_Calc();
        benchmark::DoNotOptimize(TSignSensor[0].nSign);
    }
    if (nAllocs != before)
        state.SkipWithError("the update allocated");
    else if (TSignSensor[0].nSign != 1)
        state.SkipWithError("the speed sign was not seen");
    TSignSensor_Cleanup();
    benchFr1.t_0[1] = 0;
}

void BM_LineSensorCalc_DemoRoad(benchmark::State& state)
{
    World w;
    set(w.vhcl, "Sensor.Line.N", "1");
    set(w.vhcl, "Sensor.Line.0.name", "LN");
    set(w.vhcl, "Sensor.Line.0.pos", "3.1 0 1.2");
    set(w.vhcl, "Sensor.Line.0.rot", "0 10 0");
    set(w.vhcl, "Sensor.Line.0.range", "40");
    set(w.vhcl, "Sensor.Line.0.alpha", "60");
    set(w.vhcl, "Sensor.Line.0.theta", "40");
    set(w.vhcl, "Sensor.Line.0.UpdRate", "1000");
    /* standing on the right lane 20 m along the first straight: the tracks are collected once */
    benchFr1.t_0[0] = Vehicle.Fr1.t_0[0] = 20;
    // The registered frame and Vehicle.Fr1 are separate records and have to be moved together: the
    // sensor sits on the first, the tracks are collected around the second.
    benchFr1.t_0[1] = Vehicle.Fr1.t_0[1] = -1.75;
    // Shared by the failure path and the normal end, so that neither leaves the vehicle standing
    // at 20 m for later benchmarks.
    auto restore = [] {
        benchFr1.t_0[0] = benchFr1.t_0[1] = 0;
        Vehicle = tVehicle{};
    };
    if (!w.ok || LineSensor_Init() != 0 || LineSensor_New(w.vhcl) != 0 || LineSensorCount != 1) {
        state.SkipWithError("line-sensor set-up failed");
        restore();
        return;
    }
    SimCore.State = SCState_Simulate;
    SimCore.CycleNo++;
    benchFr1.CycleNo = -1;
    LineSensor_Calc();   /* the first update collects at the vehicle's position */
    // Taken after the first update, so that the collection of tracks does not count as an
    // allocation of the steady state. The vehicle stands still, so the loop does not collect
    // again.
    const long before = nAllocs;
    for (auto _ : state) {
        SimCore.CycleNo++;
        benchFr1.CycleNo = -1;
        LineSensor_Calc();
        benchmark::DoNotOptimize(LineSensor[0].nLine_Left);
    }
    if (nAllocs != before)
        state.SkipWithError("the update allocated");
    else if (LineSensor[0].nLine_Left != 1 || LineSensor[0].LLines[0].nP <= 0)
        state.SkipWithError("the centre line was not seen");
    LineSensor_Cleanup();
    restore();
}

} // namespace

BENCHMARK(BM_ObjectSensorEval_Within)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectSensorEval_Beyond)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionSensorCalc_Distant)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SAngleSensorCalc_PerSensor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FSpaceSensorCalc_24Segm50Obj)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FSpaceSensorResult_24Segm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TSignSensorCalc_DemoRoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineSensorCalc_DemoRoad)->Unit(benchmark::kMicrosecond);

/* A 216-byte vehicle message: stored in the main and the vehicle store and recorded in the
 * result file's info. The stores are emptied outside the timing whenever they are full. */
static void BM_Anim_PublishVhclMsg(benchmark::State& state)
{
    // Runs without World: publishing needs only the data store and a result file, which has to
    // exist before the first message for the recording to be part of the measurement.
    DStore_Init();
    SimCore.DStore.File = DStoreCreate();
    // Filler bytes except for the first two; byte 1 repeats the message id 11 passed to
    // Anim_PublishMsg.
    std::vector<unsigned char> msg(216, 0x5a);
    msg[0] = 0;
    msg[1] = 11;
    int n = 0;
    for (auto _ : state) {
        // n counts the messages since the stores were last emptied. Without the reset, passes
        // beyond ANIM_MAX_MSGS would meet full stores and no longer measure storing.
        if (n == ANIM_MAX_MSGS) {
            state.PauseTiming();
            Anim_InvalidateMsgs();
            Anim_InvalidateMsgsVhcl();
            n = 0;
            state.ResumeTiming();
        }
        Anim_PublishMsg(11, msg.data(), (int)msg.size());
        n++;
    }
    Anim_Cleanup();
    DStore_Cleanup();
    // Cleared after the clean-up, so that the global does not keep pointing to a store that is
    // gone.
    SimCore.DStore.File = nullptr;
}
BENCHMARK(BM_Anim_PublishVhclMsg);

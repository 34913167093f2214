/* The camera tests' fixture: the demo road of the traffic tests, the vehicle frame Fr1A at the
 * origin heading along x, the demo camera "CA" as a vehicle file of its own (with keys replaced
 * per test), the animation messages caught, and an area of hand-made items in front of the
 * camera for the detection tests. */
#ifndef KS_SENSORS_CAMERA_TESTS_CAMFIXTURE_H
#define KS_SENSORS_CAMERA_TESTS_CAMFIXTURE_H

#include "sensors/camera/cameraInt.h"

#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "sensors/Surrounding.h"
#include "traffic/tests/trafficRunFixture.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace camtest {

inline std::vector<std::vector<unsigned char>>* sent = nullptr;

class CameraRun : public trftest::TrafficRun {
protected:
    tBodyFrame fr1{};
    tInfo* vh = nullptr;
    tInfo* tr1 = nullptr;
    std::vector<std::vector<unsigned char>> msgs;
    void SetUp() override
    {
        TrafficRun::SetUp();
        ASSERT_EQ(BodyFrame_Init(), 0);
        fr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &fr1), nullptr);
        for (int i = 0; i < 3; i++)
            fr1.Tr2Fr0[4 * i] = fr1.Tr2Fr0_T[4 * i] = 1;
        Surrounding_Init();
        CameraSensor_Init();
        SimCore.VehicleInf = vh = InfoCreate();
        SimCore.TestRun.NotFirst = 1;
        SimCore.State = SCState_Idle;
        SimCore.CycleNo = 0;
        Vehicle_nTrailer = 0;
        sent = &msgs;
        Anim_SetSendHook([](int, const void* d, int n) {
            const auto* b = static_cast<const unsigned char*>(d);
            if (sent)
                sent->emplace_back(b, b + n);
        });
    }
    void TearDown() override
    {
        sent = nullptr;
        CameraSensor_Cleanup();
        Surrounding_Delete();
        SimCore.State = SCState_Idle;
        SimCore.VehicleInf = nullptr;
        SimCore.TrailerInf[0] = nullptr;
        SimCore.TestRun.NotFirst = 0;
        Vehicle_nTrailer = 0;
        InfoDestroy(vh);
        InfoDestroy(tr1);
        BodyFrame_Cleanup();
        TrafficRun::TearDown();
    }
    void key(const std::string& k, const std::string& v, tInfo* inf = nullptr)
    {
        InfoSetString(inf ? inf : vh, k.c_str(), v.c_str());
    }
    /* the demo camera "CA" as camera i of a data set, with some keys replaced ("<none>" drops one) */
    void camera(int i, const std::map<std::string, std::string>& over = {}, tInfo* inf = nullptr)
    {
        std::map<std::string, std::string> k = {
            {"name", i ? "CA" + std::to_string(i) : "CA"}, {"pos", "2.0 0 1.3"}, {"rot", "0 0 0"},
            {"CycleTime", "100"}, {"nCycleOffset", "0"}, {"Visualization", "1"}, {"VisColor", "0 1 0"},
            {"FoV", "40 30"}, {"Range", "1 150"}, {"Resolution", "640 480"}, {"ResolutionFactor", "0.5"},
            {"nObj", "5"}, {"Type", "Mono"}, {"AccuracyDistance", "0 0"}, {"Threshold", "0 0.5"},
            {"FocalLength", "0.01"}};
        for (const auto& [a, b] : over)
            k[a] = b;
        for (const auto& [a, b] : k)
            if (b != "<none>")
                key("Sensor.Camera." + std::to_string(i) + "." + a, b, inf);
    }
    const std::vector<unsigned char>* msg54() const
    {
        for (const auto& m : msgs)
            if (m.size() >= 4 && m[0] == 0 && m[1] == 54)
                return &m;
        return nullptr;
    }
    static bool logHas(const std::string& s) { return std::string(Log_MemoryText()).find(s) != std::string::npos; }
};

/* One camera over an area of our own: items are boxes placed relative to the camera. */
class CameraArea : public CameraRun {
protected:
    tSurrounding area{};
    std::vector<tSurroundingObj> items = std::vector<tSurroundingObj>(16);
    int serial = 1;
    double S[3] = {0, 0, 0};
    tRoad* road = nullptr;
    /* camera 0 with the keys replaced; nCameras counts cameras the test set up besides */
    void start(const std::map<std::string, std::string>& over = {}, int nCameras = 1)
    {
        key("Sensor.Camera.N", std::to_string(nCameras));
        camera(0, over);
        ASSERT_EQ(CameraSensor_New(), 0);
        ASSERT_EQ(CameraSensorCount, nCameras);
        for (int k = 0; k < static_cast<int>(items.size()); k++) {
            items[k] = tSurroundingObj{};
            items[k].Slot = k;
            items[k].ObjId = -1;
            items[k].Kind = -1;
            items[k].RCSClass = -1;
        }
        area.Capacity = static_cast<int32_t>(items.size());
        area.Objs = items.data();
        tCameraSensor& c = CameraSensor[0];
        c.Surr = &area;
        c.SurrIdx = -1;
        /* no sign or light descriptions of the road for hand-made items */
        if (Env.Road)
            road = Env.Road;
        Env.Road = nullptr;
        Env.RainRate = 0;
        Env.VisRangeInFog = 1000;
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        BodySensor_CalcKinSim(&c.Mount);
        std::memcpy(S, c.Mount.Pos_0, sizeof S);
    }
    void TearDown() override
    {
        if (road)
            Env.Road = road;
        CameraRun::TearDown();
    }
    /* a road item of the type, centred dx ahead, dy left, dz up of the camera, turned by yaw
     * about z and then pitch about y */
    tSurroundingObj& put(int k, int id, int type, double dx, double dy, double dz, double L, double W, double H,
                         double yaw = 0, double pitch = 0)
    {
        tSurroundingObj& it = items[k];
        if (it.Kind == -1)
            area.nRoadObj++;
        it.ObjId = id;
        it.Serial = serial++;
        it.Kind = 0;
        it.RoadObjType = type;
        it.Valid = 1;
        it.RCSClass = 5;
        it.Length = L;
        it.Width = W;
        it.Height = H;
        it.Pos[0] = S[0] + dx;
        it.Pos[1] = S[1] + dy;
        it.Pos[2] = S[2] + dz;
        const double cz = std::cos(yaw), sz = std::sin(yaw), cy = std::cos(pitch), sy = std::sin(pitch);
        const double R[9] = {cz * cy, -sz, cz * sy, sz * cy, cz, sz * sy, -sy, 0, cy};
        std::memcpy(it.Rot, R, sizeof R);
        return it;
    }
    void remove(int k)
    {
        items[k] = tSurroundingObj{};
        items[k].Slot = k;
        items[k].ObjId = -1;
        items[k].Kind = -1;
        items[k].RCSClass = -1;
        area.nRoadObj--;
    }
    /* one update of the camera (the follow step takes new items) */
    void update()
    {
        SimCore.CycleNo++;
        Camera_Update(&CameraSensor[0], &CameraSensorOut[0]);
    }
    const tCameraTrack& rec(int k) const { return CameraSensor[0].Track[k]; }
    const tCameraSensorOut& out() const { return CameraSensorOut[0]; }
    /* the output entry of an object id, or NULL */
    const tCameraObj* find(int id) const
    {
        for (int j = 0; j < CameraSensor[0].nObj; j++)
            if (out().Obj[j].ObjID == id)
                return &out().Obj[j];
        return nullptr;
    }
};

} // namespace camtest

#endif

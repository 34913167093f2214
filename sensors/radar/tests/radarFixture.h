/* The radar tests' fixture: the demo road and traffic of the traffic tests, the vehicle frame
 * Fr1A at the origin heading along x, the demo's RCS and antenna files, and the demo radar "RA"
 * as a vehicle file of its own; kept animation messages are caught. */
#ifndef KS_SENSORS_RADAR_TESTS_RADARFIXTURE_H
#define KS_SENSORS_RADAR_TESTS_RADARFIXTURE_H

#include "sensors/radar/radarInt.h"

#include "core/BodyFrameRecord.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "sensors/Surrounding.h"
#include "traffic/tests/trafficRunFixture.h"
#include "vehicle/BodyFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace radartest {

inline std::vector<std::vector<unsigned char>>* sent = nullptr;

class RadarRun : public trftest::TrafficRun {
protected:
    tBodyFrame fr1{};
    tInfo* vh = nullptr;
    std::vector<std::vector<unsigned char>> msgs;
    void SetUp() override
    {
        TrafficRun::SetUp();
        ASSERT_EQ(BodyFrame_Init(), 0);
        fr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &fr1), nullptr);   /* clears the record */
        for (int i = 0; i < 3; i++)
            fr1.Tr2Fr0[4 * i] = fr1.Tr2Fr0_T[4 * i] = 1;
        Surrounding_Init();
        RadarSensor_Init();
        SimCore.VehicleInf = vh = InfoCreate();
        SimCore.State = SCState_Idle;
        SimCore.CycleNo = 0;
        SimCore.Time = 0;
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
        RadarSensor_Cleanup();
        Surrounding_Delete();
        SimCore.State = SCState_Idle;
        SimCore.VehicleInf = nullptr;
        InfoDestroy(vh);
        BodyFrame_Cleanup();
        TrafficRun::TearDown();
    }
    void key(const std::string& k, const std::string& v) { InfoSetString(vh, k.c_str(), v.c_str()); }
    /* the demo radar "RA" as sensor i, with some keys replaced */
    void radar(int i, const std::map<std::string, std::string>& over = {})
    {
        std::map<std::string, std::string> k = {
            {"name", i ? "RA" + std::to_string(i) : "RA"}, {"pos", "3.1 0.4 0.5"}, {"rot", "0 0 0"},
            {"Frequency", "76.5"}, {"Range_min", "0.5"}, {"Range_max", "150"}, {"FoV", "20 10"},
            {"AccuracyDistance", "0"}, {"AccuracyAzimuth", "0.1"}, {"AccuracySpeed", "0"},
            {"ResolutionDistance", "0.5"}, {"ResolutionAzimuth", "2"}, {"ResolutionSpeed", "0.5"},
            {"Separability", "1"}, {"TransmitPower", "10"}, {"SystemLosses", "0"}, {"NoiseBandWidth", "1e5"},
            {"NoiseFigure", "10"}, {"ProbFalseAlarmIdx", "6"}, {"ProbDetectMin", "0.5"}, {"CycleTime", "50"},
            {"nCycleOffset", "0"}, {"Latency", "0"}, {"MaxNumObj", "8"}, {"GainFName", "RadarGain_Demo"},
            {"movietheme", "Red"}};
        for (const auto& [a, b] : over)
            k[a] = b;
        for (const auto& [a, b] : k)
            if (b != "<none>")
                key("Sensor.Radar." + std::to_string(i) + "." + a, b);
    }
    const std::vector<unsigned char>* msg31() const
    {
        for (const auto& m : msgs)
            if (m.size() >= 4 && m[0] == 0 && m[1] == 31)
                return &m;
        return nullptr;
    }
    /* one simulated cycle of the radar at 1000 cycles per second */
    int cycle()
    {
        SimCore.CycleNo++;
        const int rc = RadarSensor_Calc(0.001);
        if (SimCore.State == SCState_Simulate)
            SimCore.Time += 0.001;
        return rc;
    }
};

} // namespace radartest

#endif

/*
 * The raw-signal sensors' own data files, found in the project's Data/Sensor folder: a lidar's
 * beams file, an ultrasonic sensor's sound-lobe map (with a 3D field-of-view or an SPA
 * detection) and a radar's transceiver configuration. The input's first byte chooses the kind
 * (its distance from '0' modulo 6, '0'..'5' in the seeds: '0' lidar, '1' and '2' ultrasonic
 * with a 3D field of view and SPA, '3' radar; '4' is the lidar without echo separation, whose
 * point lists grow with the beams' rays, '5' the radar whose detections carry each virtual
 * receiver's values), the rest is the file, and the sensor's New reads
 * it for one sensor of plausible keys: taken or refused with a message, without a crash, an
 * allocation the file does not pay for or a leak. The log, the render processes' messages and
 * the animation messages go nowhere, so that the output stays bounded.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/fuzz/fuzzInfo.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/LidarRSI.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/RadarRSI.h"
#include "sensors/rsi/USonicRSI.h"
#include "vehicle/BodyFrame.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string lidar(const char* sepaDist)
{
    return std::string("Sensor.LidarRSI.N = 1\nSensor.LidarRSI.Latency = 0 1\nSensor.LidarRSI.Visualization = 1\n"
                       "Sensor.LidarRSI.Sensitivity = 0.5\nSensor.LidarRSI.CycleOffsetIgnore = 0\n"
                       "Sensor.LidarRSI.SleepTime = 0\nSensor.LidarRSI.0.name = LI0\nSensor.LidarRSI.0.pos = 2 0 1.5\n"
                       "Sensor.LidarRSI.0.rot = 0 0 0\nSensor.LidarRSI.0.CycleTime = 100\n"
                       "Sensor.LidarRSI.0.nCycleOffset = 0\nSensor.LidarRSI.0.ExtMotion = 1\n"
                       "Sensor.LidarRSI.0.Range = 0.5 150\nSensor.LidarRSI.0.Wavelength = 905e-9\n"
                       "Sensor.LidarRSI.0.TransmitPower = 50\nSensor.LidarRSI.0.SepaDist = ") +
           sepaDist +
           "\nSensor.LidarRSI.0.ReceptionArea = 1\nSensor.LidarRSI.0.Threshold = 1\n"
           "Sensor.LidarRSI.0.VisColor = Green\nSensor.LidarRSI.0.IntensityGain:\n\t0 1\n\t100 0.5\n"
           "Sensor.LidarRSI.0.BeamsFName = FuzzFile\n";
}

std::string usonic(const char* detection)
{
    return std::string("Sensor.USonicRSI.N = 1\nSensor.USonicRSI.Latency = 0 1\nSensor.USonicRSI.Reflections = 2\n"
                       "Sensor.USonicRSI.Sensitivity = 0.5\nSensor.USonicRSI.Detection = ") +
           detection +
           "\nSensor.USonicRSI.Visualization = 0\nSensor.USonicRSI.Scattering = 0\n"
           "Sensor.USonicRSI.Quantities = 1\nSensor.USonicRSI.CycleOffsetIgnore = 0\n"
           "Sensor.USonicRSI.0.name = USFL\nSensor.USonicRSI.0.pos = 3.8 0.6 0.5\n"
           "Sensor.USonicRSI.0.rot = 0 0 0\nSensor.USonicRSI.0.CycleTime = 40\n"
           "Sensor.USonicRSI.0.nCycleOffset = 0\nSensor.USonicRSI.0.FoV = 60 30\n"
           "Sensor.USonicRSI.0.Range = 0.1 5\nSensor.USonicRSI.0.nRays = 10 10\n"
           "Sensor.USonicRSI.0.nEchoesMax = 3\nSensor.USonicRSI.0.Frequency = 48\n"
           "Sensor.USonicRSI.0.TransTime = 1\nSensor.USonicRSI.0.EchoSepa = 0.5\n"
           "Sensor.USonicRSI.0.VisColor = Green\nSensor.USonicRSI.0.ThresSPA = 1 0.1\n"
           "Sensor.USonicRSI.0.CrossEchoes = 1\nSensor.USonicRSI.0.SLobeFName = FuzzFile\n";
}

std::string radar(const char* outputType)
{
    return std::string("Sensor.RadarRSI.N = 1\nSensor.RadarRSI.Latency = 0 1\nSensor.RadarRSI.Reflections = 2\n"
                       "Sensor.RadarRSI.Visualization = 1\nSensor.RadarRSI.CycleOffsetIgnore = 0\n"
                       "Sensor.RadarRSI.0.name = RR0\nSensor.RadarRSI.0.pos = 3.8 0 0.5\n"
                       "Sensor.RadarRSI.0.rot = 0 0 0\nSensor.RadarRSI.0.CycleTime = 50\n"
                       "Sensor.RadarRSI.0.nCycleOffset = 0\nSensor.RadarRSI.0.FoV = 90 20\n"
                       "Sensor.RadarRSI.0.Range = 0.5 200\nSensor.RadarRSI.0.nRays = 100 10\n"
                       "Sensor.RadarRSI.0.Frequency = 77\nSensor.RadarRSI.0.TransmitPower = 10\n"
                       "Sensor.RadarRSI.0.NoiseBandwidth = 1e6\nSensor.RadarRSI.0.SystemLosses = 3\n"
                       "Sensor.RadarRSI.0.NoiseFigure = 10\nSensor.RadarRSI.0.NoiseTemperature = 290\n"
                       "Sensor.RadarRSI.0.NoiseScaling = 0\nSensor.RadarRSI.0.OutputType = ") +
           outputType +
           "\nSensor.RadarRSI.0.DiscreteRange = 0 200 256 0\n"
           "Sensor.RadarRSI.0.DiscreteDopplerVel = -50 50 128 0\n"
           "Sensor.RadarRSI.0.DiscreteAngle = -60 60 32 32\nSensor.RadarRSI.0.FilterRD = 8 2 1 50\n"
           "Sensor.RadarRSI.0.FilterAngle = 4 1 1\nSensor.RadarRSI.0.PeakRD = 1\n"
           "Sensor.RadarRSI.0.PeakAngle = 1\nSensor.RadarRSI.0.VisColor = Cyan\n"
           "Sensor.RadarRSI.0.nMaxDetections = 100\nSensor.RadarRSI.0.AntennaFName = FuzzFile\n";
}

/* the library every New reads last: one material, so that a taken file runs New to its end */
const char* kMaterialLib = "#QUORVANT1 - Do not remove this line!\nFileIdent = MaterialLib 9\nMaterials.N = 1\n"
                           "Material.1.Name = Asphalt\nMaterial.1.Radar.Permittivity = 4.0\n"
                           "Material.1.Radar.Scattering = 10\nMaterial.1.RadarLeg.Permittivity = 4.0\n"
                           "Material.1.RadarLeg.Scattering = 10\nMaterial.1.RadarLeg.Scatter = 1\n"
                           "Material.1.USonic.Reflection = 0.9\nMaterial.1.USonic.Scattering = 20\n"
                           "Material.1.Lidar.ReflectionType = diffuse\nMaterial.1.Lidar.Reflectance = 0.1 0.1\n";

tBodyFrame frame;

int dropMsg(int, const void*, int)
{
    return 0;
}

tInfo* keys(const std::string& text)
{
    return fuzzInfoFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "rsikeys");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
        RSI_SendMsg = dropMsg;
        Anim_SetSendHook([](int, const void*, int) {});
        DDict_Init();
        BodyFrame_Init();
        frame.Tr2Fr0[0] = frame.Tr2Fr0[4] = frame.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &frame);
        SimCore.DeltaT = 0.001;
        SimCore.CycPerSec = 1000;
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.TestRun.NotFirst = 1;
        const std::string d = ksFuzzTempDir("ks_fuzz_rsisensorfile");
        std::filesystem::create_directories(d + "/Sensor");
        ksFuzzWriteFile(d + "/Sensor/MaterialLib", kMaterialLib, std::strlen(kMaterialLib));
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", d.c_str());
        return d;
    }();
    if (size < 1)
        return 0;
    const int kind = ((data[0] - '0') % 6 + 6) % 6;
    ksFuzzWriteFile(dir + "/Sensor/FuzzFile", data + 1, size - 1);
    SimCore_GPUSensor_Init();
    SimCore_GPUSensor_Register("fuzz", 1, 0, 7, -1);
    tInfo* inf = keys(kind == 0 || kind == 4 ? lidar(kind == 0 ? "0.1" : "0")
                      : kind == 3 || kind == 5 ? radar(kind == 3 ? "0" : "2")
                                               : usonic(kind == 1 ? "3DFoV" : "SPA"));
    SimCore.VehicleInf = inf;
    if (kind == 0 || kind == 4) {
        LidarRSI_Init();
        (void)LidarRSI_New();
        LidarRSI_Cleanup();
    } else if (kind == 3 || kind == 5) {
        RadarRSI_Init();
        (void)RadarRSI_New();
        RadarRSI_Cleanup();
    } else {
        USonicRSI_Init();
        (void)USonicRSI_New();
        USonicRSI_Cleanup();
    }
    SimCore.VehicleInf = nullptr;
    InfoDestroy(inf);
    for (int id : {110, 111, 112, 113})   /* the files' objects go with their bindings */
        InfoParam_Bind(id, nullptr);
    SimCore_GPUSensor_Cleanup();
    DDict_Cleanup();   /* the quantities a taken sensor declared */
    DDict_Init();
    return 0;
}

/* The raw-signal sensors' shared frame (see sensors/rsi/RSI.h). */
#include "sensors/rsi/RSI.h"

#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/SensorCycle.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Carries what the raw-signal sensors have in common: starting a render job, reading a sensor's
// head and the material library, and packing the shared pieces of configuration messages. A sensor
// kind reads its heads first, then builds its message from RSI_PutConfigHead, RSI_PutMount and
// RSI_PutNames, which write into the caller's buffer at fixed offsets. Materials are read and
// checked as a whole before the first block goes out. Follow-up messages such as the lidar's beam
// parts go through the pointer declared here, which can be set to another function with the same
// signature.
tRSISendFunc RSI_SendMsg = YuxsMtSendSafelyAppMsg;

// Tries to start one job on g. Returns 1 when started, 2 while the GPU sensor is still busy, 3
// when it has been processing too long, 4 when there is none or its state allows no job, and 0
// when nothing was started because time hasn't begun or the connection failed.
int RSI_SendDataVector(tGPUSensor* g, double* resultTime, int rcvStart, int rcvEnd)
{
    if (g == nullptr)
        return 4;
    const int st = SimCore_GPUSensor_GetState(g);
    // Filled before the state is judged, so a caller turned away as busy still gets the time of
    // the last result. It is read again once the job has started.
    if (resultTime)
        *resultTime = SimCore_GPUSensor_GetResultTime(g);
    switch (st) {
    case GPUState_Ready:
        break;
    case GPUState_Processing:
    case GPUState_ProcessingFirst:
    case GPUState_Buffering:
        return 2;
    case GPUState_ProcessingTooLong:
        return 3;
    default:
        return 4;
    }
    if (!(SimCore.Time > 0))
        return 0;
    const int client = SimCore_GPUSensor_GetYuxID(g);
    const int rc = YuxsMtSendClientData(client, SimCore.Time);
    if (rc == 0) {
        Log("Unable to send data vector to GPUSensor %s.%d (id=%d, status=%02x)\n", SimCore_GPUSensor_GetName(g),
            SimCore_GPUSensor_GetID(g), client, YuxsMtClientStatus(client));
    } else if (rc < 0) {
        // A negative code means the connection is broken: the GPU sensor is disabled with the
        // reason, and no job is marked as started.
        char text[160];
        std::snprintf(text, sizeof text, "Connection problem: %s", yuxStrError(rc));
        SimCore_GPUSensor_Disable(g, text);
        return 0;
    }
    SimCore_GPUSensor_JobStart(g, rcvStart, rcvEnd);
    if (resultTime)
        *resultTime = SimCore_GPUSensor_GetResultTime(g);
    return 1;
}

// The code is the position in the list plus one: "Cyan" is 1, "Green" 7, "Violet" 9. No text, an
// unknown name or different capitals give 0. The codes go out in the configuration message, so
// reordering the list changes what is sent, and the loop bound must match its length.
int RSI_ColorCode(const char* text)
{
    static const char* const names[] = {"Cyan", "Blue", "Pink", "Red", "Yellow", "Orange", "Green", "Magenta", "Violet"};
    if (text == nullptr)
        return 0;
    for (int i = 0; i < 9; i++)
        if (std::strcmp(text, names[i]) == 0)
            return i + 1;
    return 0;
}

int RSI_ReadSensorFile(tInfo* inf, const char* name)
{
    // The data directory's Sensor folder is tried first and the bare name only after that, so a
    // file there wins over one of the same name elsewhere.
    const std::string joined = std::string(SimCore.Dir.Data) + "/Sensor/" + name;
    char* path = InfoFindFile(joined.c_str(), 0);
    if (path == nullptr)
        path = InfoFindFile(name, 0);
    if (path == nullptr)
        return -1;
    const int rc = iReadFile(nullptr, inf, path, "Sensor");
    std::free(path);
    // Only a negative result counts as failure; a positive one is taken as read.
    return rc < 0 ? -1 : 0;
}

// Sends the materials in blocks of at most RSI_MAT_PER_MSG and returns the number of blocks. One
// material more than a full block makes two, the second holding a single record; none at all sends
// nothing. Each head gives the block's number from 0, the total and its own record count.
int RSI_SendMaterials(const tRSIMaterial* m, int n)
{
    const int nBlocks = (n + RSI_MAT_PER_MSG - 1) / RSI_MAT_PER_MSG;
    unsigned char buf[RSI_MAX_MSG];
    for (int b = 0; b < nBlocks; b++) {
        const int first = b * RSI_MAT_PER_MSG;
        const int cnt = n - first < RSI_MAT_PER_MSG ? n - first : RSI_MAT_PER_MSG;
        RSI_PutU16(buf, 48 * 256);
        RSI_PutU16(buf + 2, static_cast<uint16_t>(b));
        RSI_PutI32(buf + 4, nBlocks);
        RSI_PutI32(buf + 8, cnt);
        unsigned char* p = buf + 12;
        for (int i = 0; i < cnt; i++, p += RSI_MAT_SIZE) {
            const tRSIMaterial& r = m[first + i];
            RSI_PutF32(p, r.RadarPerm);
            RSI_PutF32(p + 4, r.RadarScat);
            RSI_PutF32(p + 8, r.RadarLegPerm);
            RSI_PutF32(p + 12, r.RadarLegScat);
            RSI_PutI32(p + 16, r.RadarLegScatter);
            RSI_PutF32(p + 20, r.USonicRefl);
            RSI_PutF32(p + 24, r.USonicScat);
            RSI_PutI32(p + 28, r.LidarType);
            RSI_PutF32(p + 32, r.LidarRefl[0]);
            RSI_PutF32(p + 36, r.LidarRefl[1]);
            RSI_PutF32(p + 40, r.LidarCosCrit);
        }
        Anim_PublishMsg(48, buf, static_cast<int>(p - buf));
    }
    return nBlocks;
}

namespace {
// Gives -1 so that callers can return it directly. A null text means the particular reason has
// been logged already or there is none to add.
int matFail(const char* what)
{
    if (what)
        LogErrF(EC_Init, "%s: %s", "MaterialLib", what);
    LogErrF(EC_Init, "%s: Reading MaterialLib failed.", "MaterialLib");
    return -1;
}
} // namespace

// Reads the library into a local vector and sends it only when each material has passed, so a bad
// entry near the end means that none are sent.
int RSI_ReadMaterialLib(void)
{
    tInfo* inf = InfoCreate();
    if (inf == nullptr)
        return matFail(nullptr);
    InfoParam_Bind(113, inf);
    InfoParam_MarkForDeletion(113);
    if (RSI_ReadSensorFile(inf, "MaterialLib") != 0) {
        LogErrF(EC_Init, "%s: Error reading QuorVant!", "MaterialLib");
        return matFail(nullptr);
    }
    if (std::strcmp(iGetStringDef(inf, "FileIdent", ""), "MaterialLib 9") != 0)
        return matFail("FileIdent not valid!");
    const int n = iGetIntDef(inf, "Materials.N", 0);
    // Checked before the vector is sized, so a wrong number in the file can't ask for a huge or
    // negative allocation.
    if (n < 0 || n > RSI_MAX_MATERIALS) {
        LogErrF(EC_Init, "%s: Materials.N = %d is outside 0..%d", "MaterialLib", n, (int)RSI_MAX_MATERIALS);
        return matFail(nullptr);
    }
    std::vector<tRSIMaterial> mats(static_cast<size_t>(n));
    const double d2r = M_PI / 180.0;
    for (int i = 1; i <= n; i++) {
        // Materials are numbered from 1 in the file and from 0 in the vector.
        tRSIMaterial& r = mats[static_cast<size_t>(i - 1)];
        auto key = [i](const char* k) { return "Material." + std::to_string(i) + "." + k; };
        r.RadarPerm = static_cast<float>(iGetDouble(inf, key("Radar.Permittivity").c_str()));
        // Scattering angles are given in degrees and kept in radians, here and for the other two
        // scattering values.
        r.RadarScat = static_cast<float>(iGetDouble(inf, key("Radar.Scattering").c_str()) * d2r);
        if (r.RadarPerm < 0 || r.RadarScat < 0)
            return matFail("Wrong Radar Parameter!");
        r.RadarLegPerm = static_cast<float>(iGetDouble(inf, key("RadarLeg.Permittivity").c_str()));
        r.RadarLegScat = static_cast<float>(iGetDouble(inf, key("RadarLeg.Scattering").c_str()) * d2r);
        r.RadarLegScatter = iGetIntDef(inf, key("RadarLeg.Scatter").c_str(), 0);
        if (r.RadarLegPerm < 0 || r.RadarLegScat < 0 || r.RadarLegScatter < 0)
            return matFail("Wrong Radar Parameter!");
        r.USonicRefl = static_cast<float>(iGetDouble(inf, key("USonic.Reflection").c_str()));
        r.USonicScat = static_cast<float>(iGetDouble(inf, key("USonic.Scattering").c_str()) * d2r);
        if (r.USonicRefl < 0 || r.USonicScat < 0)
            return matFail("Wrong USonic Parameter!");
        // The position in this list is the code sent as LidarType, and the value 2 tested below is
        // "transmissive". Changing the order breaks both.
        static const char* const types[] = {"diffuse", "specular", "transmissive", "retroreflective"};
        const char* t = iGetStringDef(inf, key("Lidar.ReflectionType").c_str(), "");
        r.LidarType = -1;
        for (int k = 0; k < 4; k++)
            if (std::strcmp(t, types[k]) == 0)
                r.LidarType = k;
        if (r.LidarType < 0)
            return matFail("Wrong Lidar Reflection Type!");
        int rows = 0;
        float* refl = iGetTableFloat(inf, key("Lidar.Reflectance").c_str(), -2, &rows);
        // Exactly one row of two values is expected. The table is freed on both paths, and freeing
        // null is harmless.
        if (refl == nullptr || rows != 1) {
            std::free(refl);
            return matFail("Wrong Lidar Reflectance Parameter!");
        }
        r.LidarRefl[0] = refl[0];
        r.LidarRefl[1] = refl[1];
        std::free(refl);
        if (r.LidarRefl[0] < 0 || r.LidarRefl[1] < 0)
            return matFail("Lidar Reflectance Parameters have to be non-negative!");
        r.LidarCosCrit = 0;
        if (r.LidarType == 2) {
            const double a = iGetDoubleDef(inf, key("Lidar.CriticalAngle").c_str(), 90.0);
            if (!(a >= 0 && a <= 90))
                return matFail("Wrong Lidar CriticalAngle!");
            // Stored as a cosine: a critical angle of 60 degrees gives about 0.5, and the default
            // of 90 practically 0, the value the other reflection types get.
            r.LidarCosCrit = static_cast<float>(std::cos(a * 0.017453292));
        }
    }
    RSI_SendMaterials(mats.data(), n > 0 ? n : 0);
    return 0;
}

// Reads the part of a sensor's parameters that the kinds share and takes a GPU sensor for it.
// Cycle values come first because the assignment needs them, and a bad one is refused before a GPU
// sensor is taken. The result is 0, or -1 on failure, when head may be partly filled.
int RSI_ReadSensorHead(tInfo* inf, const char* pre, const char* label, int cycleRule, tSensorCycle* cycle,
                       int offsetIgnore, int gpuType, tBodySensor* mount, tRSISensorHead* head)
{
    char key[160];
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    const auto fail = [&](const char* msg) {
        LogErrF(EC_Init, msg, label);
        return -1;
    };
    const int e0 = iGetErrorCount();
    head->CycleTime = iGetLong(inf, k(".CycleTime"));
    if (iGetErrorCount() != e0)
        return -1;
    if (head->CycleTime < 1)
        return fail("%s: cycle time must have a positive non-zero value");
    if (cycleRule == RSI_CYCLES_BY_DT) {
        const double dt = SimCore.DeltaT > 0 ? SimCore.DeltaT : 0.001;
        // The cast drops the fraction: 25 ms at a step of 0.01 s is 2.5 and becomes 2 cycles.
        // Without a valid step, 1 ms is assumed.
        head->nCycles = static_cast<int>(head->CycleTime * 0.001 / dt);
    } else {
        head->nCycles = static_cast<int>(head->CycleTime * 0.001 * SimCore.CycPerSec);
    }
    head->nCycleOffset = iGetLong(inf, k(".nCycleOffset"));
    if (iGetErrorCount() != e0)
        return -1;
    if (head->nCycleOffset < 0)
        return fail("%s: Cycle offset must have a non-negative value");
    // A caller without its own cycle passes null, and CycleControl is then not read. A missing key
    // means Internal; any word other than the two is an error.
    if (cycle != nullptr) {
        const char* cc = iGetStringDef(inf, k(".CycleControl"), "Internal");
        const int external = std::strcmp(cc, "External") == 0;
        if (!external && std::strcmp(cc, "Internal") != 0)
            return fail("%s: CycleControl must be Internal or External");
        if (SensorCycle_Init(cycle, head->CycleTime, head->nCycleOffset, head->nCycles, external, offsetIgnore) != 0)
            return fail("%s: Cycle parameters are invalid invalid");
    }
    head->Instance = SimCore_GPUSensor_Assign(head->nCycles, head->nCycleOffset, gpuType);
    if (head->Instance == nullptr)
        return fail("%s: Not enough free GPUSensors available: a GPU sensor render process must run and be set up "
                    "in the start-up file (GPU.Sensor.N, GPU.Sensor.<i>.*; the demo's is 'StartupUSonic')");
    if (BodySensor_ReadMountNamed(inf, pre, mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(mount, 1);
    return 0;
}

// Writes the first 12 bytes of a configuration. The message id sits in the upper byte of the first
// word, so 47 becomes 12032. The counter word is 0 here, while the lidar's follow-up messages
// count from 1.
void RSI_PutConfigHead(unsigned char* buf, int msgId, int n)
{
    RSI_PutU16(buf, static_cast<uint16_t>(msgId * 256));
    RSI_PutU16(buf + 2, 0);
    RSI_PutI32(buf + 4, n);
    RSI_PutI32(buf + 8, SimCore.RandomSeed);
}

// Fills 24 bytes: position at 0, 4 and 8, rotation at 12, 16 and 20. Callers place their next
// field at 24.
void RSI_PutMount(unsigned char* p, const double pos[3], const double rot[3])
{
    for (int j = 0; j < 3; j++) {
        RSI_PutF32(p + 4 * j, static_cast<float>(pos[j]));
        RSI_PutF32(p + 12 + 4 * j, static_cast<float>(rot[j]));
    }
}

int RSI_FrameId(const tBodyFrame* frame)
{
    const int fid = frame ? frame->Id : 0;
    // Ids 0 to 28 pass unchanged; 29, a negative id or no frame at all becomes 0.
    return fid >= 0 && fid <= 28 ? fid : 0;
}

// Packs n names with their terminating zeros and moves *p behind the last one, so "Top" takes 4
// bytes. There is no check against the buffer's end: the caller must have 16 bytes per name left,
// which LidarRSI_CheckConfigSize counts in. A name over 15 characters stops with -1, with the
// earlier names already written.
int RSI_PutNames(unsigned char** p, int n, const char* kind, const char* (*name)(int i))
{
    for (int i = 0; i < n; i++) {
        const char* s = name(i);
        const size_t len = std::strlen(s);
        if (len > 15) {
            LogErrF(EC_Init, "%s: sensor name string too long \t\t(%d > %d) characters", kind, static_cast<int>(len), 15);
            return -1;
        }
        std::memcpy(*p, s, len + 1);
        *p += len + 1;
    }
    return 0;
}

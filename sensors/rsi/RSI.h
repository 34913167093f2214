/*
 * What the raw-signal sensors share: the data-vector send and job start, colour codes, the
 * material library message and the message conventions (little-endian, at most 16384 bytes,
 * first word the animation id times 256).
 *
 * Threads: the builders and the library reading run in the test-run start thread; the
 * data-vector send in the main thread (Calc, Trigger).
 */
#ifndef KS_SENSORS_RSI_RSI_H
#define KS_SENSORS_RSI_RSI_H

#include <cstdint>
#include <cstring>

struct tBodyFrame;
struct tBodySensor;
struct tGPUSensor;
struct tInfo;
struct tSensorCycle;

enum { RSI_MAX_MSG = 16384, RSI_MAT_PER_MSG = 370, RSI_MAT_SIZE = 44 };
/* The materials a library may hold ("Materials.N"): bounded before the table is made. */
enum { RSI_MAX_MATERIALS = 10000 };

/* Follow-up messages go here (channel 1, not kept); the tests replace it. */
typedef int (*tRSISendFunc)(int channel, const void* data, int len);
extern tRSISendFunc RSI_SendMsg;

/* The data-vector send: 0 not sent, 1 sent and job started, 2 a job still running or its
 * result not consumed, 3 ProcessingTooLong, 4 no instance or any other state. */
int RSI_SendDataVector(tGPUSensor* g, double* resultTime, int rcvStart, int rcvEnd);
/* ".VisColor" text to its code; 0 for an unknown text. */
int RSI_ColorCode(const char* text);
int RSI_ReadSensorFile(tInfo* inf, const char* name);
int RSI_ReadMaterialLib(void);

struct tRSIMaterial {
    float   RadarPerm, RadarScat, RadarLegPerm, RadarLegScat;
    int32_t RadarLegScatter;
    float   USonicRefl, USonicScat;
    int32_t LidarType;
    float   LidarRefl[2];
    float   LidarCosCrit;
};
/* Publishes the material messages (id 48) in blocks of 370; the number of blocks. */
int RSI_SendMaterials(const tRSIMaterial* m, int n);

/* ---- What every kind's sensor keys and configuration message share ---- */

/* How a kind turns its cycle time into cycles: by the cycles per second of the simulation, or by
 * its time step (1 ms without one). */
enum { RSI_CYCLES_PER_SEC = 0, RSI_CYCLES_BY_DT = 1 };

/* The head of one sensor's keys below pre, errors of class 1 with the label as "%s":
 * ".CycleTime" (ms, at least 1), ".nCycleOffset" (not negative), then, with a cycle record,
 * ".CycleControl" ("Internal" or "External") and the update cycle (offsetIgnore for the first
 * update); a kind without one counts its cycles itself. Then the render-process instance of the
 * GPU sensor type (tGPUSensorType) and the mounting ".name", ".pos", ".Mounting" with position
 * kinematics. 0, or -1 after the logged error. */
struct tRSISensorHead {
    int32_t CycleTime;         /* ms */
    int32_t nCycleOffset;
    int32_t nCycles;
    tGPUSensor* Instance;
};
int RSI_ReadSensorHead(tInfo* inf, const char* pre, const char* label, int cycleRule, tSensorCycle* cycle,
                       int offsetIgnore, int gpuType, tBodySensor* mount, tRSISensorHead* head);

/* Configuration messages: the header of animation id times 256, 0, the number of sensors and the
 * random seed in 12 bytes. */
void RSI_PutConfigHead(unsigned char* buf, int msgId, int n);
/* A sensor block's mounting: position (m) and rotation (rad), six floats. */
void RSI_PutMount(unsigned char* p, const double pos[3], const double rot[3]);
/* The body frame's id as the render processes take it: 0 to 28, else 0. */
int  RSI_FrameId(const tBodyFrame* frame);
/* The n names after the blocks at *p, each NUL-terminated, *p moved past them; 0, or -1 with
 * "%s: sensor name string too long" (class 1, the kind as "%s") for a name beyond 15. */
int  RSI_PutNames(unsigned char** p, int n, const char* kind, const char* (*name)(int i));

/* Little-endian writers. */
inline void RSI_PutU16(unsigned char* p, uint16_t v) { p[0] = v & 0xff; p[1] = v >> 8; }
inline void RSI_PutI32(unsigned char* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = u & 0xff; p[1] = (u >> 8) & 0xff; p[2] = (u >> 16) & 0xff; p[3] = u >> 24;
}
inline void RSI_PutF32(unsigned char* p, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    RSI_PutI32(p, static_cast<int32_t>(u));
}
inline int32_t RSI_GetI32(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline float RSI_GetF32(const unsigned char* p)
{
    const uint32_t u = static_cast<uint32_t>(RSI_GetI32(p));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

#endif

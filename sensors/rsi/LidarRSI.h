/*
 * The lidar raw-signal sensor: sends a beam table to a render process, which traces the beams
 * and returns scan points; and the raw-signal camera, whose only part here is reserving render
 * processes at test-run start.
 *
 * Threads: Init and Cleanup at program start and end; New (with its pauses between the
 * intensity-gain messages) in the test-run start thread; Calc, Trigger and ResultIn in the
 * main thread in Simulate. The main thread reads LidarRSI and LidarRSICount only while the
 * start thread is not running. Outside code may write the external-motion values through the
 * quantities (out phase).
 */
#ifndef KS_SENSORS_RSI_LIDARRSI_H
#define KS_SENSORS_RSI_LIDARRSI_H

#include <cstdint>

struct tGPUSensor;

/* One scan point; what each value means is the render process's business. */
struct tLidarRSIPoint {
    int32_t  BeamID;       /* array A */
    uint32_t EchoWord;     /* array B, bit for bit */
    double   TimeOF;       /* ns */
    double   LengthOF;     /* m */
    double   Origin[3];    /* array E */
    double   Intensity;    /* array D x 1000 */
    double   PulseTime;    /* array F x 3.3356409519815204 */
    int32_t  nRefl;        /* array G */
};

struct tLidarRSI {
    int32_t ScanNumber;
    double  ScanTime;
    int32_t nScanPoints;
    tLidarRSIPoint* Point;
    double  tx_ext, ty_ext, tz_ext;
    double  rx_ext, ry_ext, rz_ext;
};

extern tLidarRSI* LidarRSI;
extern int LidarRSICount, LidarRSICountMax;
/* The lidar's follow-up message counter (beams and intensity-gain messages). */
extern uint16_t GlobalMsgCount;

int  LidarRSI_Init(void);
int  LidarRSI_Cleanup(void);
/* Test-run start: the vehicle's "Sensor.LidarRSI.*" sensors; 0 or negative. */
int  LidarRSI_New(void);
int  LidarRSI_Calc(double dt);
int  LidarRSI_Trigger(int i, double rcvStartMs, double rcvEndMs, double* resultTime);
int  LidarRSI_FindByName(const char* name);
tLidarRSI* LidarRSI_GetByIdx(int i);
int  LidarRSI_ResultIn(tGPUSensor* g);
int  LidarRSI_CheckConfigSize(int n);
/* One sensor's beam table (6 floats per beam) in parts of 680 beams. */
int  LidarRSI_SendBeams(int sensor, const float width[2], const int rays[2], const float* beams, int nBeams);
/* The point room of a sensor: 3 per beam with a separability distance, else one per ray. */
int64_t LidarRSI_PointCapacity(double sepaDist, int nBeams, const int rays[2]);

/* The set-up values a test looks at. */
struct tLidarRSIInfo {
    int    nBeams, PointCap;
    float  ReceptionArea;
};
int  LidarRSI_GetInfo(int i, tLidarRSIInfo* out);

/* Sets up n sensors directly (name, point room, instance); the tests and benchmarks use it. */
struct tLidarRSISetup {
    const char* Name;
    int         PointCap;
    tGPUSensor* Instance;
};
int  LidarRSI_SetUp(const tLidarRSISetup* s, int n);

/* Reserves "Sensor.CameraRSI.nProcesses" render processes (vehicle and trailers) as VDS. */
int  CameraRSI_New(void);

#endif

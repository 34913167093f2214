/*
 * The legacy radar raw-signal sensor: the older radar interface of the render processes, one
 * channel per received path. Its own offset and period counters, no external trigger.
 *
 * Threads: Init and Cleanup at program start and end; New in the test-run start thread; Calc
 * and ResultIn in the main thread in Simulate. The main thread reads RadarRSILeg and
 * RadarRSILegCount only while the start thread is not running.
 */
#ifndef KS_SENSORS_RSI_RADARRSILEG_H
#define KS_SENSORS_RSI_RADARRSILEG_H

#include <cstdint>

struct tGPUSensor;

struct tRadarRSILegChan {
    double  TimeOF, LengthOF;
    double  e_hh, e_hv, e_vh, e_vv;
    double  Dir_Tx_azi, Dir_Tx_ele, Dir_Rx_azi, Dir_Rx_ele;
    double  dshift;
    int32_t nRefl;
};

struct tRadarRSILeg {
    int32_t nChans;
    double  TimeFired;
    tRadarRSILegChan* Chan;   /* nChansMax entries */
};

extern tRadarRSILeg* RadarRSILeg;
extern int RadarRSILegCount;

int  RadarRSILeg_Init(void);
int  RadarRSILeg_Cleanup(void);
/* Test-run start: the vehicle's "Sensor.RadarRSILeg.*" sensors; 0 or negative. */
int  RadarRSILeg_New(void);
int  RadarRSILeg_Calc(double dt);
int  RadarRSILeg_FindByName(const char* name);
int  RadarRSILeg_ResultIn(tGPUSensor* g);
int  RadarRSILeg_CheckConfigSize(int n);

/* What the tests look at: a sensor's update counters and its speed separability (m/s). */
struct tRadarRSILegCounters {
    int Countdown, OffsetCount, nCycles, nCycleOffset;
    double SepaSpeed;
    float RayLengthMin;
};
int  RadarRSILeg_GetCounters(int i, tRadarRSILegCounters* out);

/* Sets up n sensors directly (name, channel room, instance); the tests use it. 0, or -1. */
struct tRadarRSILegSetup {
    const char* Name;
    int         nChansMax;
    tGPUSensor* Instance;
};
int  RadarRSILeg_SetUp(const tRadarRSILegSetup* s, int n);

#endif

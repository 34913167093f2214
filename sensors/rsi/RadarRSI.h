/*
 * The radar raw-signal sensor: a radar front end whose signal chain a render process runs;
 * this module reads its parameters and transceiver file, sends the configuration, gain maps
 * and transceiver tables, and enters each result's detections into the public records.
 *
 * Threads: Init and Cleanup at program start and end; the set-up and the message builders in
 * the test-run start thread; Calc, Trigger and ResultIn in the main thread in Simulate. The
 * main thread reads RadarRSI and RadarRSICount only while the start thread is not running.
 */
#ifndef KS_SENSORS_RSI_RADARRSI_H
#define KS_SENSORS_RSI_RADARRSI_H

#include <cstdint>

struct tGPUSensor;

struct tRadarRSI {
    int32_t  nDetections;
    double   TimeFired;
    double*  Detection;      /* output types 0, 1: nMaxDetections x 5 */
    double** DetectionVRx;   /* output type 2: nMaxDetections blocks of 2 x (receivers + 1) */
};

extern tRadarRSI* RadarRSI;
extern int RadarRSICount;

int  RadarRSI_Init(void);
int  RadarRSI_Cleanup(void);
/* Test-run start: the vehicle's "Sensor.RadarRSI.*" sensors, their instances, quantities and
 * messages; 0 or negative. */
int  RadarRSI_New(void);
int  RadarRSI_Calc(double dt);
int  RadarRSI_Trigger(int i, double rcvStartMs, double rcvEndMs, double* resultTime);
int  RadarRSI_FindByName(const char* name);
tRadarRSI* RadarRSI_GetByIdx(int i);
int  RadarRSI_ResultIn(tGPUSensor* g);

/* For user code; -1 for an index outside 0 .. RadarRSICount - 1. GetNVRx: the number of
 * virtual receivers for output type 2, else -1. */
int  RadarRSI_GetNVRx(int i);
int  RadarRSI_GetMaxDetections(int i);
int  RadarRSI_GetCycleTime(int i);
int  RadarRSI_GetOutputType(int i);

/* Steps of the set-up, open for the tests. */
int  RadarRSI_CheckDiscretization(const char* label, double min, double max, double samples, double zeroPad);
/* Bytes a sensor adds to its instance's result. */
int64_t RadarRSI_ResultSize(int outputType, int nMaxDetections, int nVRx);
int  RadarRSI_CheckConfigSize(int n);
/* One antenna map (kind 1 receive, 2 transmit) in parts of 4085 values; nMsgs is the number of
 * messages of that kind over all sensors. 0, or -1 after its message. */
int  RadarRSI_SendGainMap(int sensor, int kind, const float fov[2], int cols, int rows, const float* map, int nMsgs);

/* Sets up n sensors directly; the tests and the benchmarks use it. 0, or -1. */
struct tRadarRSISetup {
    const char* Name;
    int         OutputType;
    int         nMaxDetections;
    int         nVRx;
    tGPUSensor* Instance;
};
int  RadarRSI_SetUp(const tRadarRSISetup* s, int n);

#endif

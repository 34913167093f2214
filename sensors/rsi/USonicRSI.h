/*
 * The ultrasonic raw-signal sensor: parking-distance sensors whose sound propagation a render
 * process computes; each result becomes per-sensor echo lists sorted by arrival time.
 *
 * Threads: Init and Cleanup at program start and end; the set-up and the message builders in
 * the test-run start thread; Calc, Trigger and ResultIn in the main thread in Simulate. The
 * main thread reads USonicRSI and USonicRSICount only while the start thread is not running.
 */
#ifndef KS_SENSORS_RSI_USONICRSI_H
#define KS_SENSORS_RSI_USONICRSI_H

#include <cstdint>

struct tGPUSensor;

/* The most columns a sound-lobe map may have (SoundLobe.FoV / SoundLobe.DeltaFoV + 1, horizontal). */
#define USONICRSI_LOBE_MAX_COLS 100000

struct tUSonicRSIEcho {
    double  TimeOF, LengthOF, SPA, SPL;
    int32_t nRefl, Tx;
    double  TimeFired;
};

struct tUSonicRSI {
    int32_t nEchoes;
    tUSonicRSIEcho* Echo;   /* nEchoesMax entries */
};

extern tUSonicRSI* USonicRSI;
extern int USonicRSICount, USonicRSICountMax;

int  USonicRSI_Init(void);
int  USonicRSI_Cleanup(void);
/* Test-run start: the vehicle's "Sensor.USonicRSI.*" sensors, their instances, quantities and
 * messages; 0 or negative. */
int  USonicRSI_New(void);
int  USonicRSI_Calc(double dt);
/* An externally triggered update (receive window in ms): the data-vector send's code, 5 for a
 * bad index or window, 6 for a sensor not triggered from outside, 2 without instance. */
int  USonicRSI_Trigger(int i, double rcvStartMs, double rcvEndMs, double* resultTime);
int  USonicRSI_SendConfig(void);
int  USonicRSI_SendThresSPA(void);
int  USonicRSI_FindByName(const char* name);
tUSonicRSI* USonicRSI_GetByIdx(int i);
int  USonicRSI_ResultIn(tGPUSensor* g);

/* The message builders: 0, or -1 when a message would exceed 16384 bytes. */
int  USonicRSI_CheckConfigSize(int n);
int  USonicRSI_SendCrossEchoes(const float* matrix, int n);
int  USonicRSI_SendSoundLobe(int sensor, int type, const float fov[2], const float dFov[2], float spa0Range,
                             const float* map, int nValues);

/* Sets up n sensors directly (names, echo capacity, instance, maximum range); the program's
 * test-run start and the tests use it. 0, or -1 when memory is short. */
struct tUSonicRSISetup {
    const char* Name;
    int         nEchoesMax;
    tGPUSensor* Instance;
    double      RangeMax;
};
int  USonicRSI_SetUp(const tUSonicRSISetup* s, int n);

#endif

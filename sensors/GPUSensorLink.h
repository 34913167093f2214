/*
 * The GPU sensor link as the free-space sensor uses it: instances of outside render processes
 * that take a job per update and hand back a result buffer. The link itself belongs to the
 * radar and camera sensors (sensors/gpu/GPUSensor.cpp).
 *
 * Threads: Assign and the size setters run in the test-run start thread; the state, job and
 * result calls in the main thread.
 */
#ifndef KS_SENSORS_GPUSENSORLINK_H
#define KS_SENSORS_GPUSENSORLINK_H

#include <cstddef>

struct tGPUSensor;

enum {
    GPUSensorType_FSpace = 0,
    GPUSensorState_Disabled = 0, GPUSensorState_Assigned = 2, GPUSensorState_Ready = 3,
    GPUSensorState_JobRunning = 4, GPUSensorState_JobRunning2 = 5, GPUSensorState_ResultComplete = 7
};

/* A free or matching instance for the sensor type, NULL when none. */
tGPUSensor* SimCore_GPUSensor_Assign(int updCycles, int cycleOffset, int sensorType);
int         SimCore_GPUSensor_GetState(const tGPUSensor* g);
int         SimCore_GPUSensor_GetID(const tGPUSensor* g);
const char* SimCore_GPUSensor_GetName(const tGPUSensor* g);
int         SimCore_GPUSensor_GetYuxID(const tGPUSensor* g);
size_t      SimCore_GPUSensor_GetDataSize(const tGPUSensor* g);
void        SimCore_GPUSensor_SetDataSize(tGPUSensor* g, size_t size);
size_t      SimCore_GPUSensor_GetResultSize(const tGPUSensor* g);
void        SimCore_GPUSensor_SetResultSize(tGPUSensor* g, size_t size);
const unsigned char* SimCore_GPUSensor_GetResultBuf(const tGPUSensor* g);
const unsigned char* SimCore_GPUSensor_GetResultEnd(const tGPUSensor* g);
void        SimCore_GPUSensor_JobStart(tGPUSensor* g, int cyclesToUpdate, int cyclesToResult);
void        SimCore_GPUSensor_ResultDone(tGPUSensor* g);
/* Logs "GPUSensor <label>: <text>" (class 7) and disables the instance. */
void        SimCore_GPUSensor_Disable(tGPUSensor* g, const char* text);

#endif

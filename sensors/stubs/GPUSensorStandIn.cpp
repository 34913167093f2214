/*
 * Stand-in for the GPU sensor link until it is built: no instance is ever free, so an FSpace
 * Plus sensor fails its test-run start; every other call has no instance to act on.
 */
#include "sensors/GPUSensorLink.h"

tGPUSensor* SimCore_GPUSensor_Assign(int, int, int) { return nullptr; }
int         SimCore_GPUSensor_GetState(const tGPUSensor*) { return GPUSensorState_Disabled; }
int         SimCore_GPUSensor_GetID(const tGPUSensor*) { return -1; }
const char* SimCore_GPUSensor_GetName(const tGPUSensor*) { return ""; }
int         SimCore_GPUSensor_GetYuxID(const tGPUSensor*) { return -1; }
size_t      SimCore_GPUSensor_GetDataSize(const tGPUSensor*) { return 0; }
void        SimCore_GPUSensor_SetDataSize(tGPUSensor*, size_t) {}
size_t      SimCore_GPUSensor_GetResultSize(const tGPUSensor*) { return 0; }
void        SimCore_GPUSensor_SetResultSize(tGPUSensor*, size_t) {}
const unsigned char* SimCore_GPUSensor_GetResultBuf(const tGPUSensor*) { return nullptr; }
const unsigned char* SimCore_GPUSensor_GetResultEnd(const tGPUSensor*) { return nullptr; }
void        SimCore_GPUSensor_JobStart(tGPUSensor*, int, int) {}
void        SimCore_GPUSensor_ResultDone(tGPUSensor*) {}
void        SimCore_GPUSensor_Disable(tGPUSensor*, const char*) {}

/*
 * Test double of the GPU sensor link: a few instances whose state and result buffer the tests
 * set. Its object file replaces the real link in a test, fuzz or benchmark binary that links it.
 * Assign hands out the first instance that is free or already serves the sensor type, so all
 * sensors of one type share instance 0 unless a test marks it taken.
 */
#ifndef KS_SENSORS_TESTING_GPUSENSORDOUBLE_H
#define KS_SENSORS_TESTING_GPUSENSORDOUBLE_H

#include "sensors/GPUSensorLink.h"

#include <cstdint>
#include <string>
#include <vector>

struct tGPUSensor {
    int    state = GPUSensorState_Disabled;
    int    type = -1;                 /* -1 free */
    int    id = 0;
    int    yuxId = 0;
    std::string name;
    size_t dataSize = 0, resultSize = 0;
    std::vector<unsigned char> result;  /* the result buffer */
    size_t received = 0;               /* bytes received into it; ResultDone rewinds to 0 */
    int    nJobs = 0, lastUpd = -1, lastRes = -1;
    int    nDone = 0, nDisabled = 0, nAssigned = 0;
    std::string lastDisableText;
};

/* n fresh instances (ids 0..n-1, communication client ids 100 + i). */
void        GPUSensorDouble_Reset(int n);
tGPUSensor* GPUSensorDouble_Get(int i);
/* Sets the received result of an instance and marks it complete. */
void        GPUSensorDouble_SetResult(tGPUSensor* g, const std::vector<unsigned char>& bytes);

#endif

/*
 * The free-space sensor's private record and the helpers its two files share (the own
 * computation and FSpace Plus), for those files and their tests.
 */
#ifndef KS_SENSORS_FSPACEINT_H
#define KS_SENSORS_FSPACEINT_H

#include "sensors/FSpaceSensor.h"
#include "sensors/SensorView.h"

struct tFSpaceSensorPriv {
    int32_t movietheme;
    int32_t ExtMotion;
    int32_t nObsAreas;         /* faces kept at the last update */
    int32_t nCycleOffset, cycleCount, offsetCount, nCycle;
    tSensorView view;
    tGPUSensor* gpu;           /* FSpace Plus instance (not owned) */
    int32_t RadialVel, MaterialId, ObjectId, CosIncid;
    int32_t resultSize;        /* bytes of this sensor's result block */
};

tFSpaceSensorPriv* FSpaceSensor_GetPrivByIdx(int index);

namespace fspace {

/* The data vector sender; tests replace it (the communication library's by default). */
extern int (*SendClientData)(int client, double t);
/* Set once any sensor asked for FSpace Plus segment quantities. */
extern bool PlusQuantsEver;
/* FSpace Plus set-up at New after the quantities (sizes, wait marks, message 44). */
void PlusNew(void);
/* One FSpace Plus update after the pose update. */
void PlusUpdate(tFSpaceSensor& fs, tFSpaceSensorPriv& p);

} // namespace fspace

#endif

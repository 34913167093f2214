/* The traffic-sign sensor's private record, for its file and its tests. */
#ifndef KS_SENSORS_TSIGNSENSORINT_H
#define KS_SENSORS_TSIGNSENSORINT_H

#include "sensors/SensorView.h"
#include "sensors/TSignSensor.h"

struct tRoadTrfSignList;

struct tTSignSelType {
    char    TypeName[32];
    int32_t TypeId;
    int32_t nSign;             /* 0 .. TSIGN_MAX_PER_TYPE */
    tTSignDetection Sign[TSIGN_MAX_PER_TYPE];
};

struct tTSignSensorPriv {
    tRoadTrfSignList* SignList;   /* owned; NULL with NoSigns */
    int32_t SelMode;           /* 0 all types, 1 selected types */
    int32_t nSelType;
    uint8_t NoSigns;
    uint8_t ExtMotion;
    int32_t nCycleOffset, CycleCount, OffsetCount, nCycles;
    int32_t PosInFrB;
    double  PosRef[3];         /* m */
    double  Range2;            /* m^2 */
    double  Area[4][2];        /* m, search polygon in sensor x/y */
    tSensorView View;
    tTSignSelType SelType[TSIGN_MAX_SELTYPES];
};

tTSignSensorPriv* TSignSensor_GetPrivByIdx(int index);

#endif

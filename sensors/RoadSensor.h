/*
 * Road sensors: ideal road information ahead of the vehicle, evaluated once per cycle at a
 * preview point (along the route, at a mount on the vehicle, or the road markers passed) and
 * published as quantities and in the record array RoadSensor, which the lateral control reads
 * by name. The lane helpers the vehicle and the traffic use live below them
 * (sensors/RoadSensorLanes.h).
 *
 * Threads: RoadSensor_New and RoadSensor_Delete run in the test-run start and end threads while
 * no model cycle runs and write the records and RoadSensorCount; RoadSensor_Calc runs in the main
 * thread's cycle and writes the results; readers run in the main thread. No locks.
 */
#ifndef KS_SENSORS_ROADSENSOR_H
#define KS_SENSORS_ROADSENSOR_H

#include <cstdint>

#include "road/eval/RoadSensorLanes.h"
#include "vehicle/BodySensor.h"

struct tInfo;

enum { ROADSENSOR_NATTRIB = 32 };

enum tRoadSensorMode { RoadSensMode_AlongRoute = 0, RoadSensMode_AlongVhcl = 1, RoadSensMode_OnlyRoadMarker = 2 };

/* The preview point on the route or on the path that follows it. */
struct tRoadSensorBlock {
    double t[3];               /* m, global point */
    double Fr[9];              /* row-major; columns: longitudinal, lateral, normal */
    double ex[3], ey[3], ez[3];   /* longitudinal, lateral, normal unit vectors */
    double LongSlope;          /* rad */
    double LatSlope;           /* rad */
    double CurveXY;            /* 1/m */
    double DevAng;             /* rad, vehicle yaw relative to the heading */
    double DevDist;            /* m, offset of the vehicle to the left */
};

/* One road sensor. */
struct tRoadSensor {
    tBodySensor Mount;         /* the real mount in mode 1; else on Vehicle_Fr1A, only the name */
    const char* Name;          /* the name looked up: Mount.name once the sensor is made */
    int32_t PreviewMode;       /* tRoadSensorMode */
    double  PreviewDist;       /* m */
    int32_t onRoad;            /* 0 after a failed evaluation in this cycle */
    double  Pnt[3];            /* m, mode 1: road point under the sensor point */
    double  Normal[3];         /* mode 1: surface normal there */
    double  sPreview;          /* m, route s of the preview point */
    struct {
        tRoadSensorLaneLayout Layout;
        tLaneInfo Act, OnLeft, OnRight;
    } Lane;
    tRoadSensorBlock Route, Path;
    double  RMarkerAttrib[ROADSENSOR_NATTRIB];   /* -1 until a marker sets it */
};

/* The road sensors of the test run by index; 0 outside a test run. */
extern tRoadSensor* RoadSensor;
extern int          RoadSensorCount;

/* Program start: room for 5 sensors. 0. */
int  RoadSensor_Init(void);
/* Test-run start with the vehicle data set: 0, or -1 after the logged failure. */
int  RoadSensor_New(tInfo* inf);
/* One cycle (state Simulate): 0. */
int  RoadSensor_Calc(double dt);
/* Test-run end: quantities parked, handles freed, records cleared. */
void RoadSensor_Delete(void);
/* Program end. 0. */
int  RoadSensor_Cleanup(void);
/* The quantities of the current sensors (0) or the same names over the parking record (1). */
void RoadSensor_DeclQuants(int toParking);

/* The index of the first sensor of that name, -1 when none. */
int          RoadSensor_FindByName(const char* name);
tRoadSensor* RoadSensor_GetByIdx(int index);

#endif

/*
 * Line sensors: the road's markings and barriers around the vehicle, split into lines left and
 * right of each sensor, nearest first, within the footprint of the sensor's view on the road.
 * All sensors share one road-side line-sensor state. A module-wide selection ("LDSwitches")
 * publishes the points of one left and one right line of one sensor ("LineDetect"). The lane
 * assistance looks a sensor up by name and reads its record.
 *
 * Threads: New and Delete (test-run start and end threads) write the arrays, the count, the
 * eval handles and the road-side state while no cycle runs; Calc (main thread, state Simulate)
 * writes the lines, pos, rotG, TimeStamp and the line-detection outputs; readers run in the
 * main thread. No locks.
 */
#ifndef KS_SENSORS_LINESENSOR_H
#define KS_SENSORS_LINESENSOR_H

#include <cstdint>

#include "vehicle/BodySensor.h"

struct tInfo;

enum {
    LINESENSOR_MAXLINES = 100,     /* lines per side */
    LINESENSOR_MAXPOINTS = 200,    /* points per line */
    LINESENSOR_QUANTLINES = 10,    /* lines per side with quantities */
    LINESENSOR_LDPOINTS = 30,      /* points of the line-detection outputs */
    LINESENSOR_PRIOLINE = 10       /* line kind of a priority line */
};

struct tLineSensorLine {
    int32_t Id;                /* road object id; -1 cleared */
    int32_t Type;              /* line kind of the road, 0 .. 12 */
    int32_t ColorCode;
    double  Width;             /* m */
    double  Height;            /* m */
    int32_t nP;                /* points, at most LINESENSOR_MAXPOINTS */
    double  P[LINESENSOR_MAXPOINTS][3];    /* m, global */
    double  Ps[LINESENSOR_MAXPOINTS][3];   /* m, sensor axes from the sensor origin (or body-frame
                                              axes from the reference point with PosInFrB) */
    double  tPos;              /* m, lateral offset of the line at x = 0 of Ps, positive to the left */
};

struct tLineSensor {
    tBodySensor mount;
    double  range;             /* m */
    double  alpha;             /* rad, half horizontal aperture */
    double  theta;             /* rad, half vertical aperture */
    double  rot[3];            /* rad */
    double  rx_ext, ry_ext, rz_ext;   /* rad */
    double  tx_ext, ty_ext, tz_ext;   /* m, body-frame axes */
    double  pos[3];            /* m, global sensor origin at the last evaluated update */
    double  rotG[9];           /* sensor to global axes, row-major */
    double  TimeStamp;         /* s */
    int32_t UpdRate;           /* Hz */
    int32_t nLine_Left;
    tLineSensorLine LLines[LINESENSOR_MAXLINES];
    int32_t nLine_Right;
    tLineSensorLine RLines[LINESENSOR_MAXLINES];
};

struct tLineSensorPriv;

extern tLineSensor* LineSensor;
extern int          LineSensorCount;

int  LineSensor_Init(void);
/* 0, -1, or -2 when a rot table cannot be read. */
int  LineSensor_New(tInfo* inf);
int  LineSensor_Calc(void);
void LineSensor_Delete(void);
int  LineSensor_Cleanup(void);
void LineSensor_DeclQuants(int scratch);
/* The index of the sensor of that name, -1 when none. */
int  LineSensor_FindByName(const char* name);
tLineSensor* LineSensor_GetByIdx(int index);

#endif

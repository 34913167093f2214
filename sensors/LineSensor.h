/*
 * The line sensors as the lane assistance reads them: the painted lines seen left and right of
 * the vehicle.
 *
 * Threads: written by the sensors in the main thread's cycle and at the test-run start; the
 * readers run in the same threads.
 */
#ifndef KS_SENSORS_LINESENSOR_H
#define KS_SENSORS_LINESENSOR_H

#include <cstdint>

enum { LINESENSOR_MAXLINES = 10, LINESENSOR_PRIOLINE = 10 /* type of a priority line */ };

struct tLineSensorLine {
    int32_t Type;              /* line type; 10 a priority line */
    double  Width;             /* m */
    double  tPos;              /* m, lateral position, positive to the left */
};

struct tLineSensor {
    const char*     Name;
    int32_t         nLinesL, nLinesR;              /* lines seen on each side, nearest first */
    tLineSensorLine LinesL[LINESENSOR_MAXLINES];
    tLineSensorLine LinesR[LINESENSOR_MAXLINES];
};

/* The line sensors of the test run by index; NULL and 0 without any. */
extern tLineSensor* LineSensor;
extern int          LineSensorCount;

/* The index of the sensor of that name, -1 when none. */
int LineSensor_FindByName(const char* name);

#endif

/*
 * Pylon detection: the road's pylon markers stand for pairs of pylons; every cycle the four
 * outer-skin corners of the vehicle (frame Vehicle_Fr1A) are compared with them. A new hit gives
 * a log line (when asked for) and a "PylonHit" note; two quantities give the jut-out beyond the
 * pylons in the cycle and at most since the test-run start.
 *
 * Threads: Init (program start), New (test-run start thread) and Delete (test-run end thread,
 * program end) write the whole record; Calc (main thread, Simulate state only) writes Org, ex,
 * ey, OCg, the jut-outs and the pylons' Hit flags. Nothing else reads it. No locks.
 */
#ifndef KS_SENSORS_PYLONDETECT_H
#define KS_SENSORS_PYLONDETECT_H

#include <cstdint>

struct tBodyFrame;

struct tPylon {
    int32_t No;          /* +k left, -k right pylon of the k-th marker (from 1) */
    int32_t RefObjId;    /* marker parent without a route; -1 with one */
    double  s;           /* m, the marker's s */
    double  Pos[3];      /* m, global */
    double  Dir[3];      /* direction at the marker */
    int32_t Hit;         /* 1: hit in the last computed cycle */
};

enum { PYLON_FL = 0, PYLON_FR, PYLON_RL, PYLON_RR };

struct tPylonDetect {
    double  OC[4][3];     /* m, outer-skin corners in the vehicle frame: FL, FR, RL, RR */
    double  OverAll[2];   /* m, length and width */
    double  BBRadius;     /* m */
    double  BBRadius2;    /* m^2 */
    tBodyFrame* Fr1A;
    double  Org[3];       /* m, frame origin x, y; z 0 */
    double  ex[3], ey[3]; /* horizontal unit vectors of the frame's x and y axes */
    double  OCg[4][2];    /* m, corners in global x, y */
    double  xMin, xMax;
    double  xMinW, xMaxW;
    double  yMin, yMax;
    double  yMinW, yMaxW;
    double  MaxJutOut;    /* m */
    double  CurJutOut;    /* m */
    int32_t nPylons;      /* 0: detection off */
    tPylon* Pylons;       /* owned */
    int32_t LogPre, LogSim;
    int32_t nSPNotesMax;
};

extern tPylonDetect PylonDetect;

void PylonDetect_Init(void);
/* Always 0: a failure only switches the detection off (with a warning where there is a cause). */
int  PylonDetect_New(void);
/* 0; 1 when there are no pylons (Simulate state only). */
int  PylonDetect_Calc(double dt);
void PylonDetect_Delete(void);

#endif

/*
 * Radar sensor: object-list radars mounted on the vehicle. Each sensor sees the items of its
 * surrounding-object area, decides with a physical model (radar equation, RCS and antenna-gain
 * maps, clutter, noise, resolution, occlusion, ghost and false targets) which it detects, and
 * publishes up to 100 object records with stable output slots as quantities.
 *
 * Sources: RadarConfig.cpp (records, keys, maps, quantities, viewer message, phases),
 * RadarCycle.cpp (schedule, bookkeeping, visibility, noise), RadarSignal.cpp (signal model),
 * RadarSize.cpp (size estimate), RadarRoad.cpp (road context, ghosts, false targets),
 * RadarList.cpp (groups, occlusion, published list).
 *
 * Threads: New and Delete (test-run start and end threads) write every record, RadarCount and
 * RCSMaps while no cycle runs; Calc (main thread) writes Obj, ObjOut, Out and the private
 * records; the data dictionary reads ObjOut and Out in the main thread. No locks.
 */
#ifndef KS_SENSORS_RADAR_RADARSENSOR_H
#define KS_SENSORS_RADAR_RADARSENSOR_H

#include <cstdint>

#include "vehicle/BodySensor.h"

struct LinMap;
struct LinMap2D;
struct tSurrounding;

enum { RADAR_NCLASS = 9, RADAR_MAXOBJ = 100, RADAR_NSMOOTH = 8, RADAR_HISTLEN = 20 };
/* Bounds of the keys that size arrays: "Sensor.Radar.N" sensors, "Range_max" in m. */
enum { RADAR_MAX_SENSORS = 1000, RADAR_RANGE_MAX = 10000 };
enum { RadarSm_RCS = 0, RadarSm_DistX, RadarSm_DistY, RadarSm_VrelX, RadarSm_VrelY, RadarSm_Length,
       RadarSm_Width, RadarSm_Signal };

/* RCS map of one class: values over aspect angle (rad, equidistant axis). */
struct tRCSMap {
    LinMap* Map;               /* NULL: the class has no map */
    int32_t Type;              /* 0 m^2, 1 "10log10" (dB m^2), 2 "20log10" */
};

/* One published object record. */
struct tRadarObjOut {
    int32_t ObjId;             /* -1 empty slot; negative ids for ghosts (-id) and false targets (-2) */
    double  Dist, DistX, DistY, DistZ;   /* m, sensor frame */
    double  Vrel, VrelX, VrelY;          /* m/s */
    double  ArelX;             /* m/s^2 */
    double  Length, Width;     /* m */
    int32_t LengthClass, WidthClass;
    double  Elev;              /* rad, not published */
    double  RCS;               /* dB m^2 */
    double  SignalStrength;    /* dBW */
    double  SNR;               /* dB */
    double  ProbDetect;
    int32_t DynProp;           /* 0 none, 1 stationary, 2 stopped, 3 moving along, 4 against */
    int32_t ProbExist;         /* existence counter 0..7 */
    double  ProbObst;
    int32_t MeasStat;          /* 0 started, 1 new, 3 measured */
    int32_t GroupId;           /* not published */
    int32_t LeftInGroup;
    double  RelCourseAngle;    /* rad */
};

struct tRadarOut {
    uint32_t RolCount;
    int32_t nObj;
    int32_t RelvTgt;
    int32_t nLanesL, nLanesR;
    double  DistToLeftBorder, DistToRightBorder;   /* m */
};

/* A point of an object's visible box. */
struct tRadarPt {
    double s[3];               /* m, sensor frame */
    double g[3];               /* m, global */
    double Az, El;             /* rad */
};

struct tRadarObj {
    int32_t Slot;              /* output slot, -1 none */
    int32_t ItemIdx;           /* area slot of the item, -1 none */
    int32_t Tracked;
    int32_t RcsClass;          /* 0..8 */
    int32_t Visible;
    double  TimePrev;          /* s */
    double  Aspect, AspectMin, AspectMax;   /* rad */
    double  AzimNoisy;         /* rad */
    double  VisLength, VisWidth;            /* m */
    double  Gain;              /* dB */
    double  AtmLoss;           /* dB, not positive */
    tRadarPt Pt[8];
    tRadarPt Centre;
    tRadarPt *PtMaxAz, *PtMinAz, *PtMinEl, *PtMaxEl;
    double  FootXMin, FootXMax, FootYMin, FootYMax;   /* m, sensor frame */
    double  TrueX, TrueY, TrueZ;       /* m */
    double  TrueVx, TrueVy, TrueVz;    /* m/s */
    double  TrueDist;          /* m */
    double  TrueVrad;          /* m/s */
    double  VxPrev;            /* m/s */
    double  TrueAz, TrueEl;    /* rad */
    double  AbsV[3];           /* m/s, global */
    double  OccAz, OccEl;      /* 0..1 */
    tRadarObjOut Meas;
    tRadarObj* NextInGroup;
    int32_t Seq;
};

struct tRadarSmoother {
    double  Hist[RADAR_HISTLEN];   /* newest first */
    double  Target, Prev;
    int32_t Count, Size, Id;
};
struct tRadarHist {
    tRadarSmoother S[RADAR_NSMOOTH];
};

struct tRadarSensor {
    tRadarObj*    Obj;         /* one per area slot */
    tRadarObjOut* ObjOut;      /* MaxNumObj published records */
    tRadarOut*    Out;
    int32_t MaxNumObj;
    int32_t SurrIdx;
    tSurrounding* Surr;
    tBodySensor Mount;
    double  Rot[3];            /* rad */
    double  Tr2Glob[3][3];     /* sensor to global, column 0 the boresight */
    double  TrMount[3][3];
    int32_t Active;
    int32_t RelvTgt;           /* object id, then its output slot */
    double  Frequency;         /* Hz */
    double  Range_max, Range_min;   /* m */
    double  FoVAzim, FoVElev;  /* rad, full angles */
    double  AccuracyAzimuth;   /* rad, three-sigma */
    double  AccuracyDistance;  /* m */
    double  AccuracySpeed;     /* m/s */
    double  ResolutionAzimuth; /* rad */
    double  ResolutionDistance;/* m */
    double  ResolutionSpeed;   /* m/s */
    double  Separability;
    double  Attenuation;       /* dB/km */
    double  TransmitPower;     /* dBm */
    double  NoiseBandWidth;    /* Hz */
    double  NoiseFigure;       /* dB */
    double  SystemLosses;      /* dB */
    double  NoisePower;        /* dBW */
    double  DetectThreshold;
    double  ProbDetectMin;
    double  ScanRange[2], BeamWidth[2];   /* rad */
    double  AntennaEff;
    LinMap2D* GainMap;         /* dB over azimuth, elevation (rad) */
    char    GainFName[256];
    uint32_t RolCount;
    int32_t nLanesL, nLanesR;
    double  DistToLeftBorder, DistToRightBorder;   /* m */
};

extern tRadarSensor* RadarSensor;
extern int           RadarCount;
extern tRCSMap       RCSMaps[RADAR_NCLASS];

int  RadarSensor_Init(void);
/* Test-run start: the sensors of the vehicle file. 0 (also without sensors) or -1, RadarCount 0. */
int  RadarSensor_New(void);
/* Every cycle: set-up in StartLastCycle, detection and publication in Simulate. 0 or -1. */
int  RadarSensor_Calc(double dt);
int  RadarSensor_Delete(void);
int  RadarSensor_Cleanup(void);
void RadarSensor_DeclQuants(int toDummies);
void RadarSensor_ResetAll(void);
int  RadarSensor_GetIdxByName(const char* name);
tRadarSensor* RadarSensor_GetByIdx(int i);

#endif

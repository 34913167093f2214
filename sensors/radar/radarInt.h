/* The radar sensor's private records and the steps its sources share (see RadarSensor.h). */
#ifndef KS_SENSORS_RADAR_RADARINT_H
#define KS_SENSORS_RADAR_RADARINT_H

#include "sensors/radar/RadarSensor.h"

#include "numerics/NumUtil.h"

struct tRoadEvalHandle;
struct tSurroundingObj;
struct tInfo;

extern const char* const RadarClassName[RADAR_NCLASS];
extern const double RadarTransmission[RADAR_NCLASS];
extern const float RadarThreshold[11];

/* A half-space of the field of view: inside when N·(P - S) >= 0. */
struct tRadarPlane {
    double N[3];
    double Off;                /* N·S */
};

struct tRadarSensorPriv {
    tRadarObj** ObjList;       /* candidates, then ghosts, then false targets */
    int32_t nList;             /* entries of ObjList in use */
    int32_t nCand;
    int32_t nObj;
    double  Lambda;            /* m */
    int32_t Idx;
    int32_t Colour;            /* 0..9 */
    tRoadEvalHandle* RoadLanes;
    int32_t Counter, Period, Offset, Latency;   /* cycles */
    tRadarHist* Hist;          /* one per area slot */
    tRadarHist** HistOf;       /* history of each ObjList entry */
    int32_t* Slot;             /* MaxNumObj entries: -1 free, 1 used */
    int32_t FalsePosActive;
    int32_t nGhost;
    int32_t nGhostRec;         /* two per traffic object */
    tRadarObj* Ghost;
    tRoadEvalHandle *RoadGhost1, *RoadGhost2;
    double  ClutterObjMean;
    int32_t nFalse;
    int32_t nFalseRec;         /* 2·int(ClutterObjMean + 1) */
    tRadarObj* False;
    tRadarHist* FalseHist;     /* histories of ghosts and false targets (never averaged across ids) */
    int32_t DetectRoadObjs;
    tRadarPlane PlaneR, PlaneL, PlaneD, PlaneU;
    double  Bore[3];
    LinMap* ClutterMap;        /* dBW over distance (m) */
    int32_t Ready;
    int32_t nSlots;            /* area capacity the Obj array was made for */
    double* AspectBuf;         /* cell values of the aspect average, sized at New */
    int32_t nAspectBuf;
};

extern tRadarSensorPriv* radarSensor;
extern tRand radarRand;

/* random helpers (RadarCycle.cpp) */
double Radar_Uniform(void);
double Radar_Normal(void);
double Radar_Bounded(double limit);
double Radar_MovAvg(tRadarSmoother* s, double v, int id);
double Radar_HeldNoise(tRadarSmoother* s, double limit, double v, int id);
void   Radar_ResetHist(tRadarHist* h);

/* RadarConfig.cpp */
int    Radar_ReadRCSMap(int cls);
int    Radar_ReadGainMap(tRadarSensor* s, const char* fname);
double Radar_Attenuation(double fGHz, double rainRate, double visFog);
double Radar_NoisePower(double tempK, double bandWidth, double noiseFigure);
void   Radar_ReleaseObj(tRadarSensorPriv* p, tRadarObj* o);
int    Radar_AnimMsg(unsigned char* buf, int cap);
int    Radar_Capacity(void);

/* RadarCycle.cpp */
void   Radar_SetPlanes(tRadarSensor* s, tRadarSensorPriv* p);
int    Radar_Visibility(const tRadarSensor* s, const tRadarSensorPriv* p, const tSurroundingObj* it, tRadarObj* o);
int    Radar_Detect(int i, double now);
void   Radar_Publish(int i);
int    Radar_Bookkeeping(tRadarSensor* s, tRadarSensorPriv* p);
int    Radar_MissingMap(tRadarSensor* s);

/* RadarSignal.cpp */
double Radar_Power(const tRadarSensor* s, const tRadarSensorPriv* p, double gain, double rcs, double dist,
                   double atmLoss);
double Radar_ProbDetect(double threshold, double snr);
int    Radar_ClutterMap(tRadarSensor* s, tRadarSensorPriv* p);
double Radar_AspectAvg(const tRadarSensor* s, tRadarSensorPriv* p, const tRCSMap* m, double aMin, double aMax);
double Radar_MapToDb(const tRCSMap* m, double aspect);
/* a group head's RCS becomes the mean of its group's (in m^2) */
void   Radar_GroupRcs(tRadarSensorPriv* p);
void   Radar_Signal(tRadarSensor* s, tRadarSensorPriv* p);
void   Radar_Existence(tRadarSensor* s, tRadarSensorPriv* p);

/* RadarSize.cpp */
/* resolution cells an object of length l and width w covers at distance r and aspect a */
double Radar_CellCount(const tRadarSensor* s, double l, double w, double r, double aspect);
/* reflection probability of one cell at distance r with occluded fractions occAz, occEl */
double Radar_ReflProb(double r, double occAz, double occEl);
/* 1 when a known object of previous length class k with e reflecting cells keeps its size */
int    Radar_SizeFrozen(int k, int e);
int    Radar_LengthClass(double l);
int    Radar_WidthClass(double w);
void   Radar_Size(tRadarSensor* s, tRadarSensorPriv* p);

/* RadarRoad.cpp */
void   Radar_Lanes(tRadarSensor* s, tRadarSensorPriv* p);
void   Radar_ObstProb(tRadarSensor* s, tRadarSensorPriv* p);
int    Radar_Ghosts(tRadarSensor* s, tRadarSensorPriv* p);
double Radar_GhostProb(double e, double dist);
void   Radar_FalseTargets(tRadarSensor* s, tRadarSensorPriv* p);
void   Radar_SkinLimits(double* yL, double* yR);

/* RadarList.cpp */
void   Radar_Groups(tRadarSensor* s, tRadarSensorPriv* p);
int    Radar_Behind(const tRadarObj* p, const tRadarObj* q);
void   Radar_Occlusion(tRadarSensor* s, tRadarSensorPriv* p);
void   Radar_RelvTgt(tRadarSensor* s, tRadarSensorPriv* p);
void   Radar_Tracks(tRadarSensor* s, tRadarSensorPriv* p);

#endif

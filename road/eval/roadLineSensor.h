/*
 * roadLineSensor.h: the road side of the line sensor (RoadLineSensor.cpp).
 *
 * A state keeps up to nLineMax lines, each a ring of ROAD_LS_RING road points sampled every
 * ptDist along the track lists of one marking or barrier chain (a connected trajectory list, or
 * one lone track). A search (locate the sensor on a link or junction, refresh the lines, collect
 * new ones from the links and junctions around) runs only after a horizontal move of more than
 * 1 m or after a failed search; every other evaluation only clips the rings to the polygon.
 *
 * Threads: RoadNewLineSensor and RoadDeleteLineSensor run in the test-run start and end threads;
 * RoadLineSensorEval runs in the main thread and writes only the state and its eval handles
 * (the road is read, never written, while the main thread evaluates).
 */
#ifndef KS_ROAD_EVAL_ROADLINESENSOR_H
#define KS_ROAD_EVAL_ROADLINESENSOR_H

#include "road/core/roadInt.h"

#include <array>
#include <memory>
#include <vector>

struct tRoadTrackList;
struct tRoadJunction;
struct tRoadJunctionArm;

enum { ROAD_LS_MAX_VISITED = 25 };

/* One ring point. */
struct tRoadLineSensorPt {
    double  x, y, z;
    double  sTrack;              /* length position on the member's track, m */
    double  sCtl;                /* position along the connected list (list direction), m */
    int32_t elem;                /* element index in the member */
    tRoadTrackList* member;
};

struct tRoadLineSensorLine {
    tRoadLineSensorPt pt[ROAD_LS_RING];
    double  clipA[3], clipB[3];  /* where the line enters and leaves the field of view */
    tRoadTrackList* memberBack;  /* member at the first and last ring point */
    tRoadTrackList* memberFwd;
    tRoadEvalHandle* evalBack;   /* owned; for points added at the first and the last end */
    tRoadEvalHandle* evalFwd;
    int32_t clipStart, clipEnd;
    int32_t first, last;         /* ring indices */
    int32_t wrapped;
    int32_t lineId;              /* -1 free */
    int32_t outFirst, outLast;   /* delivered ring range; both -1: only clipA, clipB */
    int32_t colorCode, type;
    float   width, height;
};

struct tRoadLineSensor {
    double  x, y, z;             /* sensor position at the last search */
    double  s;                   /* on the current link's reference line, m */
    double  sMin, sMax;
    int32_t seg;                 /* current reference-line piece, -1 none */
    double  xMin, yMin, xMax, yMax;   /* search box */
    tRoadLink* link;
    tRoadJunction* junction;
    tRoadJunctionArm* junctionNode;   /* the arm whose patch held the sensor */
    double  ptDist;              /* m */
    double  range;               /* m */
    double  range2;              /* (range + 1)^2, m^2 */
    std::vector<tRoadLineSensorLine> line;
    std::vector<std::array<double, 2>> edge;
    int32_t nLineMax, nPolyMax;
    tRoad*  road;
    int32_t kinds;               /* 1 markings, 2 barriers */
    int32_t dir;                 /* +1, -1 along s, 0 not known */
    int32_t located;
    int32_t nVisited;
    int32_t visited[ROAD_LS_MAX_VISITED];
    /* Lines of the older forms, kept here so that the polynomial form allocates nothing. */
    std::unique_ptr<tRoadLineSensorOut25> scratch25;
};

/* Search steps, exposed for the tests. */
int  roadLineSensorLocate(tRoadLineSensor* ls);
int  roadLineSensorAdvance(tRoadLineSensor* ls);
void roadLineSensorRefresh(tRoadLineSensor* ls);
/* 0 nothing to add, 1 stopped at the range or at the chain's clamped end, 2 end of the chain,
 * -1 a point could not be evaluated. side: +1 forward (last end), -1 backward (first end). */
int  roadLineSensorExtend(tRoadLineSensor* ls, tRoadLineSensorLine* line, int side);
/* Clips a line to the polygon in ls->edge (nPoly > 2): 1 delivered, 0 not. */
int  roadLineSensorClip(const tRoadLineSensor* ls, tRoadLineSensorLine* line,
                        const double (*poly)[2], int nPoly);

#endif

/*
 * Evaluation of the kinematic spline maps of the suspension models: values and slopes with the
 * arguments clamped into the map, and tz and the spring, damper and buffer lengths continued
 * linearly beyond the range of the (first) argument; beside them the other small helpers every
 * multibody kind shares: storing a sweep point into a grid map, the tire radial spring and the
 * mass share of link bodies.
 *
 * Threads: the map evaluations only read the map, allocate nothing and may run in any thread.
 * The tire spring lives in the kind's model record: the start thread writes it in the kind's
 * New (SuspMBS_ReadTireDims), the main thread in its Calc (SuspMBS_LinkFrc). No locks.
 */
#ifndef KS_VEHICLE_SUSPMBSMAP_H
#define KS_VEHICLE_SUSPMBSMAP_H

struct SplineMap;
struct SplineMap2D;
struct MData;
struct tInfo;
struct tSuspKnCIF;
struct tMassBody;
struct tSuspMBS_Pnt;

/* The tire radial spring of one wheel: a vertical spring-damper between a point of the wheel
 * carrier and a reference height that moves with the compression. */
struct tSuspMBS_TireRad {
    double tz0;        /* m, height offset, set by the kind after its start solution */
    double zRef;       /* m, reference height, set before each evaluation */
    double vzRef;      /* m/s */
    double Frc;        /* N, radial force */
    double NomRadius;  /* m */
    double RimRadius;  /* m */
    double cRad;       /* N/m */
    double dRad;       /* N s/m, always 20000 */
    double l0;         /* m, unstressed length NomRadius - RimRadius */
    double dz;         /* m, height of the point above zRef at the last evaluation */
    double dvz;        /* m/s */
};

/* values and dy/dx at x (vectorSize each); always 0 */
int SuspMBS_EvalMap1D(const SplineMap* map, double x, double* val, double* dx);
/* values, d/dx1 and d/dx2 at (x1, x2); always 0 */
int SuspMBS_EvalMap2D(const SplineMap2D* map, double x1, double x2, double* val, double* dx1,
                      double* dx2);


/* The ten kinematic values Kin of the interface record as elements 0..9 of grid point
 * (i1, i2, 0); stored as floats, indices outside the grid ignored. */
void   SuspMBS_SetMapValues10(MData* md, int i1, int i2, const tSuspKnCIF* IF);
/* Kin tx .. rz minus ref[0..5] as elements 0..5 of grid point (i1, i2, 0). */
void   SuspMBS_SetMapDiff6(MData* md, int i1, int i2, const tSuspKnCIF* IF, const double* ref);
/* Dimensions and radial stiffness from the tire's parameters; cRad. A missing required key is
 * reported by the getter and reads as 0. */
double SuspMBS_ReadTireDims(tSuspMBS_TireRad* tr, tInfo* inf);
/* dz, dvz and Frc from the carrier point; the force may turn negative; always 0. */
int    SuspMBS_LinkFrc(tSuspMBS_TireRad* tr, const tSuspMBS_Pnt* pnt);
/* Mass share in [0, 1] of a link at elevation angle a: 0 at -pi/2, 0.5 at 0, 1 at pi/2. */
double SuspMBS_CosBlend(double a);
/* Adds src with mass and inertia times f (position kept) to dst with MassBody_Add. */
void   SuspMBS_AddScaledBody(tMassBody* dst, const tMassBody* src, double f);

#endif

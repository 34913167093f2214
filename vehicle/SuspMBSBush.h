/*
 * The attachment point and the bushing record that every multibody suspension kind shares. The
 * kind's kinematics writes the points' positions and velocities; the bushing force routine
 * reads them and fills the bushing's work values.
 *
 * Threads: the records belong to one model record and are written and read by the thread that
 * runs that model: the start thread writes them in the kind's New (read, frame, Length0,
 * quantities), the main thread in its Calc (the work values, and the slopes c of the
 * characteristic directions). Nothing here keeps state of its own; no locks.
 */
#ifndef KS_VEHICLE_SUSPMBSBUSH_H
#define KS_VEHICLE_SUSPMBSBUSH_H

#include <cstdint>

struct LinMap;
struct tInfo;
struct tDDictPrefix;

/* An attachment point on a body. The McPherson kind keeps the body-fixed vector (from the
 * body's centre of mass, body axes) in pDesign. */
struct tSuspMBS_Pnt {
    double pDesign[3];     /* m, design vector, owned by the kind */
    double t_0[3];         /* m, current position, reference axes */
    double v_0[3];         /* m/s, current velocity, reference axes */
    const double* Tr2Fr0;  /* rotation (9, row-major) of the carrying body, owned by the body */
};

/* One translational direction of a bushing. */
struct tSuspMBS_BushDir {
    int32_t IsMap;         /* 1: the stiffness is the characteristic Map */
    double c;              /* N/m; for a characteristic its last slope, -1 before the first */
    LinMap* Map;           /* deflection (m) to force (N), owned by the bushing, or null */
};

/* A bushing between the body A that carries its axes and a partner B. */
struct tSuspMBS_Bush {
    int32_t WithRot;       /* 1 when any cT is non-zero */
    double t[3];           /* m, deflection of B relative to A, bushing axes */
    double v[3];           /* m/s, its rate */
    double dPos[3];        /* m, position of B minus that of A, reference axes */
    double dVel[3];        /* m/s */
    double r[3];           /* rad, rx, ry, rz of B's bushing frame relative to A's */
    double Frc[3];         /* N, force of A on B, bushing axes */
    double Trq[3];         /* N m, torque of A on B, bushing axes */
    double Frc_0[3];       /* N, Frc in reference axes */
    double Trq_0[3];       /* N m */
    double wRot[3];        /* rad/s, bushing axes */
    double wTrans[3];      /* the direction last given to the state setter */
    tSuspMBS_BushDir Dir[3];
    double k[3];           /* N s/m */
    double Length0[3];     /* m, deflection without spring force, bushing axes */
    double cT[3];          /* N m/rad */
    double kT[3];          /* N m s/rad */
    double Trq_KO[3];      /* N m, preload torque */
    double pos[3];         /* m, body coordinates */
    double pntaxis[3];     /* m, a point on the bushing's x axis */
    double pntplane[3];    /* m, a point in its x-y plane */
    double TrFrBush2Bdy[9];  /* bushing axes into A's body axes; columns ex, ey, ez */
    double TrFrBush2Fr0[9];  /* bushing axes into reference axes, at the last evaluation */
};

/* Reads the keys "<body>.Bush<name>." and builds the frame: 0, or -1 (logged, EC_Init); the
 * record is left as far as reading got. */
int    SuspMBS_ReadBush(tInfo* inf, const char* body, const char* name, tSuspMBS_Bush* b);
/* The fifteen quantities "Bush<name>.Frc.x" ... "Bush<name>.rz" under the kind's prefix. */
void   SuspMBS_BushName(tDDictPrefix* pfx, const char* name, tSuspMBS_Bush* b);
void   SuspMBS_PrintBush(const char* label, const tSuspMBS_Bush* b);
/* Length0 from body axes into bushing axes (each call turns once more). */
void   SuspMBS_BushTransform(tSuspMBS_Bush* b);
/* Force (and with WithRot the torque) of A on B; dt 0 drops only the rotational damping. */
void   SuspMBS_BushFrc(tSuspMBS_Bush* b, const tSuspMBS_Pnt* A, const tSuspMBS_Pnt* B, double dt);
/* set != 0: t = defl and the undamped spring forces; always wTrans = u; u . Frc. */
double SuspMBS_BushSetState(tSuspMBS_Bush* b, int set, const double* defl, const double* u);
/* 0 without WithRot; set != 0: r = angles and the undamped torques; wRot from the angle rates
 * w; wRot . Trq. */
double SuspMBS_RotFromAngles(tSuspMBS_Bush* b, int set, const double* angles, const double* w);
/* Frees the characteristics that exist (once, when the kind is deleted). */
void   SuspMBS_FreeBushMaps(tSuspMBS_Bush* b);

#endif

/*
 * The built-in car's public record Car: read by the rest of the program (the steering, the
 * brake's model check and the power balance ask its simulation phase) and published as "Car."
 * quantities. The car (vehicle/Car.h) writes it; its private record car stays with the car.
 *
 * Wheel order everywhere: 0..7 = FL, FR, RL, RR, RL2, RR2, FL2, FR2. Twin tires only on wheels
 * 2, 3 (rear axle) and 4, 5 (second rear axle). Vectors are x, y, z; 3x3 matrices nine doubles
 * by rows. "_0" Fr0 axes, "_1" Fr1 axes.
 *
 * Threads: Car is written by the test-run start thread during the car's New and by the
 * simulation thread in the cycle (the start conditions and model checks run in the start thread
 * while no cycle runs); the main thread does not read it meanwhile. No locks.
 */
#ifndef KS_RECORDS_CARRECORD_H
#define KS_RECORDS_CARRECORD_H

#include <cstdint>

/* The elastically mounted bodies' slots: cab, platform, engine. */
enum {
    MOUNT_CAB = 0,
    MOUNT_PLF = 1,
    MOUNT_ENG = 2,
    MOUNT_N = 3            /* records; MountFirstActive 3 means none is active */
};

enum {
    CAR_NWHEELS = 8,
    CAR_NTWINS = 4,        /* twin tires of wheels 2..5 */
    CAR_NAXLES = 4,
    CAR_NJACKS = 4,        /* FL, FR, RL, RR */
    CAR_NLOADS = 4,        /* vehicle load slots */
    CAR_NEQ = 26,          /* rows of A and B: the largest variant's coordinates */
    CAR_NLANES = 30        /* lanes per side of the road record's lane layout */
};

/* ---------------- Simulation phase ---------------- */

enum tCarSimPhase {
    SP_Unknown = 0,         /* program start */
    SP_Init = 1,            /* the car's New */
    SP_PrepModelKO = 2,     /* start conditions and model check */
    SP_PrepModel = 3,
    SP_PrepWhlPlane = 4,
    SP_PrepOrientation = 5,
    SP_PrepWhlRoad = 6,
    SP_Sim = 7,             /* end of the start conditions; the test run */
    SP_End = 8,             /* an equilibrium of the start conditions failed */
    SP_EndIdleGet = 9,      /* set by Car_Calc from the simulation state */
    SP_EndIdleSet = 10,
    SP_Idle = 11,
    SP_nPhases = 12
};

/* ---------------- Public record ---------------- */

/* One wheel's outputs, 27 doubles; entries 8..11 of Car.Wheel are the twins of wheels 2..5. */
struct tCarWheel {
    double tC[3];            /* m, wheel-carrier position (carrier frame t_0) */
    double tP[3];            /* m, tire contact point */
    double muRoad;
    double Camber;           /* rad, sign mirrored for left wheels */
    double InclinAngle;      /* rad */
    double vx, vy, vz;       /* m/s */
    double WheelSpd_;        /* rad/s */
    double WheelTurnSpd_;    /* rad/s */
    double Radius;           /* m */
    double v;                /* m/s, circumferential speed */
    double SlipAngle;        /* rad */
    double LongSlip;
    double TurnSlip;         /* 1/m */
    double Fx, Fy, Fz;       /* N */
    double TrqOvert, TrqRoll, TrqAlign;   /* Nm */
    double Trq_T2W;          /* Nm, tire to wheel */
    double rot;              /* rad, wheel rotation angle */
};

/* One corner's wheel-carrier outputs, 18 doubles. */
struct tCarCarrier {
    double t[3];             /* m, carrier position */
    double r[3];             /* rad, carrier angles */
    double Toe;              /* rad */
    double SteerAngle;       /* rad */
    double Spare;            /* filled by the output glue */
    double C_a_0[3];         /* m/s^2, carrier acceleration ("C.a_0") */
    double Glue[6];          /* further values of the output glue */
};

/* Public state of one elastically mounted body, copied from its record every cycle. */
struct tCarMountOut {
    double t[3], v[3], a[3]; /* m, m/s, m/s^2, joint coordinates */
    double rx, ry;           /* rad */
    double rvx, rvy;         /* rad/s */
    double rax, ray;         /* rad/s^2 */
};

struct tCarLoadOut {
    int32_t MountFrame;      /* MassBody_Fr* code */
    double  mass;            /* kg */
    double  t[3];            /* m */
};

/* The public part of the road record: from SensPos up to the path values. */
struct tCarRoadOut {
    double SensPos[3], t[3], GCS[3], Normal[3];
    double sRoad;
    int32_t LinkObjId, onJunction, JuncObjId, nextJuncObjId;
    double s2nextJunc, s2lastJunc;
    double RouteLongSlope, RouteLatSlope, RouteCurveXY, RouteCurveZ, RouteDevAng, RouteDevDist;
    double PathLongSlope, PathLatSlope, PathCurveXY, PathCurveZ, PathDevAng, PathDevDist;
};

struct tCar {
    double   dt;             /* s, step of the last car calculation */
    uint32_t SimPhase;       /* tCarSimPhase */
    double   Distance;       /* m */
    double   sRoad;          /* m */
    struct {
        double t[3], v[3], a[3];      /* m, m/s, m/s^2 */
        double r[3], rv[3], ra[3];    /* rad, rad/s, rad/s^2 */
        double Tr2Fr0[9];
    } Fr1;
    struct {
        double r[2], rv[2], ra[2];    /* flexible-frame joint angles about x and y */
    } Fr1B;
    tCarMountOut Mount[MOUNT_N];      /* cab, platform, engine */
    struct {
        double t[3];
        double Tr2Fr0[9];
    } FrW;
    struct {
        double t[3];                  /* m, ConBdy1 centre of mass in Fr0 */
        double v_0[3], v_1[3];        /* m/s */
        double a_0[3], a_1[3];        /* m/s^2 */
        double v, vHori;              /* m/s */
        double atHori, alHori;        /* m/s^2 */
    } Con;
    double SideSlipAngle, SideSlipAngle2;   /* rad */
    double SideSlipAngleVel;                /* rad/s */
    double TrackRadius;                     /* m */
    double TrackCurv;                       /* 1/m */
    struct {
        double t[3];
        double v_1[3];
        double a_0[3], a_1[3];
    } Gen;
    double Roll, RollVel, RollAcc;
    double RollKin_F, RollKin_R;
    double Pitch, PitchVel, PitchAcc;
    double Yaw, YawRate, YawAcc;
    double AeroMarker_0[3];           /* m, aerodynamic reference point in Fr0 */
    tCarWheel   Wheel[CAR_NWHEELS + CAR_NTWINS];
    tCarCarrier Carrier[CAR_NWHEELS];
    struct {
        double Frc_1[3], Frc_0[3];    /* N, inputs */
        double Trq_1[3], Trq_0[3];    /* Nm, inputs */
    } Virtual, VirtualB;
    tCarLoadOut Load[CAR_NLOADS];
    struct {
        double t[3], v[3];            /* hitch point in Fr0 */
        double Frc2Car[3];            /* N, trailer on car, Fr0 */
        double Trq2Car[3];            /* Nm */
    } Hitch;
    struct {
        double tz[CAR_NJACKS];        /* m, commanded lift (inputs) */
    } Jack;
    int32_t StandbyMode;              /* 0 free, 1 standby, 2 along the wheel base only */
    struct {
        double Deviation;             /* m; negative: slot car off */
    } SlotCar;
    tCarRoadOut Road;
};

extern tCar Car;

/* The mountings of the powertrain's component bodies (PTBodyMount): the car reads them from the
 * vehicle data set at the test-run start (Car_ReadParams), the powertrain's New reads them back.
 * Mounting of one powertrain component body: */
struct tPTBodyMount {
    double  pos[3];           /* m, Fr1 coordinates (or from the engine frame) */
    double  ori[3];           /* rad */
    int32_t MountFrame;       /* MassBody_Fr* code, 29 for an unknown name */
};

/* Entries of PTBodyMount, in this order. */
enum {
    PTBdy_Engine = 0,
    PTBdy_EngineTank,
    PTBdy_GearBox,
    PTBdy_BattLV0,
    PTBdy_BattLV1,
    PTBdy_BattHV0,
    PTBdy_BattHV1,
    PTBdy_Motor,
    PTBdy_Motor1,
    PTBdy_Motor2,
    PTBdy_Motor3,
    PTBdy_GearBoxM,
    PTBdy_GearBoxM1,
    PTBdy_GearBoxM2,
    PTBdy_GearBoxM3,
    PTBdy_N = 15
};
extern tPTBodyMount PTBodyMount[PTBdy_N];

#endif

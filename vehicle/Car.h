/*
 * The built-in car: its public record Car (records/CarRecord.h: read by the rest of the program,
 * published as "Car." quantities), its private record car (bodies, corners, tire interfaces,
 * measuring points and everything the generated equations of motion read and write), the
 * simulation phase and the choice of the generated equation functions behind four pointers.
 *
 * Wheel order everywhere: 0..7 = FL, FR, RL, RR, RL2, RR2, FL2, FR2. Twin tires only on wheels
 * 2, 3 (rear axle) and 4, 5 (second rear axle). Vectors are x, y, z; 3x3 matrices nine doubles
 * by rows. "_0" Fr0 axes, "_1" Fr1 axes.
 *
 * car is one block of fixed size: the reset clears it with zeros and then wires the pointer
 * tables into it, so nothing in it owns memory outside what its operations free explicitly.
 *
 * Threads: Car and car are written by the test-run start thread during New and by the
 * simulation thread in the cycle (the start conditions and model checks run in the start thread
 * while no cycle runs); the main thread reads neither meanwhile. No locks. The generated
 * equations keep a module-level workspace and are not reentrant.
 */
#ifndef KS_VEHICLE_CAR_H
#define KS_VEHICLE_CAR_H

#include "core/BodyFrameRecord.h"
#include "base/Model.h"
#include "core/VhclHelpers.h"
#include "numerics/MassBody.h"
#include "records/CarRecord.h"
#include "tire/Tire.h"
#include "vehicle/BodySensor.h"
#include "vehicle/Mount.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/startcond/VhclStartCond.h"

#include <cstdint>

struct tInfo;
struct LinMap;
struct tRoadEvalHandle;
struct tSuspExtFrcs;

/* ---------------- Private record ---------------- */

/* A frame of the road record: Tr2Fr0 (columns are the axes), origin, axes. */
struct tCarFrame {
    double Tr2Fr0[9];
    double t[3];
    double ex[3], ey[3], ez[3];
};

/* Route and path frames: like tCarFrame without origin. */
struct tCarAxes {
    double Tr2Fr0[9];
    double ex[3], ey[3], ez[3];
};

struct tCarLane {
    double  Width;            /* m */
    double  tMid;             /* m */
    int32_t Type;
    int32_t Index;            /* 0..29 in its list */
};

struct tCarLaneRec {
    int32_t LaneId;
    int32_t isRight;
    double  Width;            /* m */
    double  tMidLane;         /* m */
    int32_t Type;
};

/* The car's road-evaluation record with the embedded road sensor. */
struct tCarRoad {
    tCarFrame FrW;            /* wheel frame from the four contact points */
    tCarFrame FrYaw;          /* at the FrW origin, turned by the body's yaw only */
    tRoadEvalHandle* RouteHandle;   /* "FARoadSensor Route" */
    tRoadEvalHandle* PathHandle;    /* "FARoadSensor Path" */
    tRoadEvalHandle* GeoHandle;     /* "FARoadSensor Geo" */
    double SensPos[3];        /* m, sensor point in Fr0 */
    double t[3];              /* m, road point under it */
    double GCS[3];            /* rad, rad, m */
    double Normal[3];
    double sRoad;             /* m */
    struct {
        int32_t nLeft, nRight;
        double  Head[4];      /* further header values */
        tCarLane Left[CAR_NLANES], Right[CAR_NLANES];
    } LaneLayout;
    struct {
        tCarLaneRec Act, OnLeft, OnRight;
    } Lane;
    int32_t LinkObjId, onJunction, JuncObjId, nextJuncObjId;
    double s2nextJunc, s2lastJunc;     /* m */
    tCarAxes RouteFr;
    struct { double LongSlope, LatSlope, CurveXY, CurveZ, DevAng, DevDist; } Route;
    tCarAxes PathFr;
    struct { double LongSlope, LatSlope, CurveXY, CurveZ, DevAng, DevDist; } Path;
    int32_t WithCurveXY, WithCurveZ;
    double FrontAxle_x;       /* m */
};

/* The aerodynamics interface between the record and its kind, 14 doubles. */
struct tAeroIF {
    double ApproachVel_1[3];  /* m/s, air relative to the body, body axes (in) */
    double tau_1;             /* rad, flow angle in (-pi, pi] (in) */
    double PoA_1[3];          /* m, point of attack (out) */
    double Frc_1[3];          /* N, body axes (out) */
    double Trq_1[3];          /* Nm (out) */
    double tau_1Wrapped;      /* rad, tau_1 in [0, 2 pi) (in) */
};

/* One aerodynamics record of a body that meets the air. */
struct tAero {
    int32_t    Version, CompatVersion;
    tModelSlot New, Calc, Delete, DeclQuants;
    tModelSlot Slot5, Slot6, Slot7;
    tModelSlot ParamsChanged;
    void*   Instance;         /* NULL without a model */
    double  lReference;       /* m */
    double  RefPos_1[3];      /* m, aero reference point, body axes */
    tAeroIF IF;
    double  RefPos_0[3];      /* m */
    double  Wind_0[3];        /* m/s, effective wind (written by Calc) */
    double  BodyVel_0[3];     /* m/s */
    double  BodyTr2Fr0[9];
    int32_t CrosswindKind;    /* 0 "Step", 1 "Linear" */
    double  WindIn_0[3];      /* m/s */
    double  WindPrev_0[3];
    double  WindLat;          /* m/s, lateral wind of the build-up */
    double  ChangeEx_0[3];    /* at the last wind change: body x axis, */
    double  ChangeRefPos_0[3];/* reference point */
    double  ChangeWindLat;    /* and lateral wind */
    /* 1 while the owner knows no reader of the flow angles: without a kind they then feed
     * nothing and keep their values */
    int32_t FlowAngleUnread;
};

/* The joint between Fr1A and Fr1B of a flexible frame. */
struct tFlexJoint {
    double  pos[3];           /* m, Fr1 coordinates */
    int32_t Kind;             /* 0 none, 1 "Coeff", 2 "TrqLin" */
    double  k[3];             /* N m/rad about x, y (z 0), kind 1 */
    double  d[3];             /* N m s/rad, kinds 1 and 2 */
    LinMap* kMap[3];          /* torque over angle about x, y (third empty), kind 2 */
    double  kAmplify[3];
    double  dAmplify[3];
    double  q[2], qp[2], qpp[2];   /* rad, rad/s, rad/s^2 about x and y */
    double  Trq_B2A[2];       /* Nm, elastic part ("Car.Fr1B.Trq_B2A.x", ".y") */
    double  Trq_B2A_ext[2];   /* Nm, external part (input) */
};

/* A body sensor at a centre of mass with the outputs of the car's road part. */
struct tCarConSensor {
    tBodySensor Sensor;
    double Roll_X, Pitch_X;   /* rad, against FrW */
    double t_X[3], v_X[3], a_X[3];   /* FrW axes */
};

/* Mass records of one frame part (A front, B rear). */
struct tCarBodyPart {
    tMassBody Body;           /* BodyA / BodyB */
    double    BodyPos0[3];    /* m, its centre of mass from the Fr1 origin, Fr1 axes */
    tMassBody TrimLoads;
    double    TrimLoadsPos0[3];
    tMassBody VhclLoads;      /* sum of VhclLoad */
    /* VhclLoads and Mass: the part's terms of the sums with the mounted bodies' loads, ConBdy1
     * their sum */
    tMassBody Mass;           /* MassA / MassB */
    tMassBody ConBdy1;        /* "A.ConBdy1" / "B.ConBdy1" */
    tMassBody VhclLoad[CAR_NLOADS];
    tMassBody VhclLoadPrev[CAR_NLOADS];   /* each slot as it was at its last change */
    tCarConSensor Con;        /* ConA / ConB */
    tMassBody GenBdy1;        /* "A.GenBdy1" / "B.GenBdy1" */
};

/* Fr1 sums of the loads on one mounted body, which tMount does not keep. */
struct tCarMountLoads {
    tMassBody TrimLoads;
    tMassBody VhclLoads;
    tMassBody VhclLoad[CAR_NLOADS];
    tMassBody VhclLoadPrev[CAR_NLOADS];
    tMassBody VhclLoadsJ;     /* VhclLoads with the positions taken from the joint */
};

struct tCarJack {
    int8_t  Valid;            /* 1 once the ground point was found this lift */
    tRoadEvalHandle* RoadHandle;    /* "Jack %d" */
    double  Ground[3];        /* m, Fr0 */
    double  tz;               /* m, current lift */
    tBodySensor Sensor;       /* mounting point ("Jack.fl" ..) */
    double  Frc[3];           /* N, Fr0 */
};

/* Kinematic pitch centre of one side. */
struct tCarPitchCenter {
    double x_1, y_1, z_1;     /* m, Fr1 */
    double x, z;              /* m */
};

/* The start conditions' substitute for a corner's spring while the phase is 6 or lower. */
struct tCarSpringSubst {
    int8_t On;
    double l;                 /* m */
    double c;                 /* N/m */
};

/* User hooks of the per-cycle calculation: A sees and may change the body's state before the
 * kinematics, B its accelerations after the dynamics; both are copied back into Fr1. */
struct tCarUserStateA {
    double v_0[3], t_0[3], r_zyx[3], rv_zyx[3];
};
struct tCarUserStateB {
    double a_0[3], ra_zyx[3];
};
typedef void (*tCarUserFuncA)(tCarUserStateA* state);
typedef void (*tCarUserFuncB)(tCarUserStateB* state);

struct tCarPriv {
    double dt;                                   /* s, step of the current Car_Calc */
    double RefPointInputSystem[3];               /* m, subtracted from positions on reading */
    tSuspAxle*      Axle[CAR_NAXLES];            /* front, rear, second rear, second front */
    tSuspCorner*    Corner[CAR_NWHEELS];
    double*         CarrierRec[CAR_NWHEELS];     /* each corner's q0, qp0, qpp0 .. qpp2 block */
    tSuspFrcChar*   CornerFrc[CAR_NWHEELS];      /* each corner's force elements */
    tCornerTireOut* Contact[CAR_NWHEELS];
    tCornerTireOut* ContactTwin[CAR_NWHEELS];    /* 2..5 only */
    tTireIF*        Tire[CAR_NWHEELS];
    tTireIF*        TireTwin[CAR_NWHEELS];       /* 2..5 only */

    /* Axle records in memory order, each with its two corners. */
    tSuspAxle AxleF, AxleF2, AxleR, AxleR2;
    tCarPitchCenter KinPitchCenter_L, KinPitchCenter_R;
    int32_t TwinTiresOn[2];                      /* rear, second rear */
    double  SteerRatioF2;                        /* "Steering.RatioAxleF2" */
    tCarSpringSubst StartSpring[CAR_NWHEELS];
    double  ContactFr[9];                        /* frame spanned by the contact points */
    double  ContactFr_ez[3];

    /* Tire objects with their interfaces: 8 in wheel order, then the twins of wheels 2..5. */
    tTire TireObj[CAR_NWHEELS + CAR_NTWINS];

    tBodyFrame   Fr1;                            /* "Vehicle_Fr1A" */
    tCarBodyPart PartA;                          /* body part A (front) */
    tBodyFrame   Fr1B;                           /* "Vehicle_Fr1B"; a copy of Fr1 when rigid */
    tFlexJoint   FlexJoint;
    tCarBodyPart PartB;                          /* body part B (rear) */

    /* Whole car. */
    tMassBody     ConBdy1Frozen;                 /* MassA and MassB */
    tMassBody     ConBdy1;                       /* A's and B's ConBdy1 */
    tCarConSensor ConBdy1Sensor;                 /* "car.ConBdy1." */
    double        ConBdy1_vHori;                 /* m/s */
    double        ConBdy1_v_Yaw[3], ConBdy1_a_Yaw[3];
    tBodySensor   GenBdy1Sensor;                 /* "car.GenBdy1." */
    tMassBody     GenBdy1;                       /* A's and B's GenBdy1 */
    int32_t       GenInertiasPending;            /* the GenBdy1 inertias of A, B and the car
                                                    (or the whole records) left out of the last
                                                    sums */

    tMount         Mount[MOUNT_N];               /* cab, platform, engine */
    tCarMountLoads MountLoads[MOUNT_N];
    tMount*        MountTab[MOUNT_N];
    int32_t        MountFirstActive;             /* first slot looked at; 3 when none is active */
    double Trq_Supp2Bdy1[3];                     /* Nm, powertrain support torques, Fr1 */
    double Trq_Supp2Bdy1B[3];
    double Trq_Supp2BdyEng[2];

    tCarRoad Road;

    tAero  Aero;
    double AeroMarker_1[3], AeroMarker_0[3];     /* m */
    double AeroWind_0[3];                        /* m/s */
    double AeroBodyRot[9];
    double AeroBodyVel_0[3];                     /* m/s */
    double Aero_vres_1[3];                       /* m/s */
    double Aero_tau_1;                           /* rad */
    double Aero_Frc_1[3];                        /* N */
    double Aero_Trq_1[3];                        /* Nm */
    double Aero_tau2_1;                          /* rad */

    struct {
        double Frc2Car[3];                       /* N, Fr0 */
        double Trq2Car[3];                       /* Nm, Fr0 */
    } Hitch;
    tBodySensor HitchMount;

    double   JackC[3];                           /* N/m */
    double   JackK[3];                           /* N s/m */
    double   JackTzvMax;                         /* m/s */
    tCarJack Jack[CAR_NJACKS];
    tCarJack* JackTab[CAR_NJACKS];

    double VirtualFrc_1[3], VirtualTrq_1[3];     /* N, Nm, Fr1 */
    double VirtualBFrc_1[3], VirtualBTrq_1[3];   /* Fr1B */
    double VirtualPoA[3], VirtualBPoA[3];        /* m, Fr1 ("Virtual.PoA", "VirtualB.PoA") */

    struct {
        int32_t State;
        tRoadEvalHandle* Handle;                 /* "SlotCar" */
        double  Pos_x;                           /* m */
        double  t;                               /* m, lateral deviation */
        double  ex[3], ey[3], ez[3];
    } SlotCar;

    tBodySensor PoI;

    tSuspExtFrcs* ExtFrcs;                       /* external suspension forces, or NULL */
    int32_t ExtFrcsInModelCheck;
    tVhclStartCond vhclStartCond;                /* the start settings of this test run */

    /* Generated equations: A (lower triangle of the variant's rows) and B, for the print. */
    double A[CAR_NEQ][CAR_NEQ];
    double B[CAR_NEQ];

    tCarUserFuncA UserFuncA;
    tCarUserFuncB UserFuncB;
    tGetIdle Idle;

    double  TrackRadius_max;                     /* m */
    double  LimitRoll, LimitPitch;               /* rad, absolute */
    int32_t TrqT2W_withEffRollRadius;

    /* Axle geometry of the parameter reader, axles front, rear, second rear, second front. A
     * zero track keeps the reciprocal 1 so that divisions by it stay finite. */
    double track[CAR_NAXLES];                    /* m */
    double trackInv[CAR_NAXLES];                 /* 1/m */
    double trackMean;                            /* m */
    double xFront2PoI, xRear2PoI, WheelBase;     /* m, axle x from the point of interest */
    double lFront2CoM, lRear2CoM;                /* m, axles from GenBdy1's centre of mass */

    /* The vehicle loads (Car.Load) as Vhcl_MV_InMass last took them into the load slots; 0 in
     * LoadsTakenValid after the reset and the loads' reading, which write the slots too. */
    tCarLoadOut LoadsTaken[CAR_NLOADS];
    int32_t     LoadsTakenValid;
    /* Set by every writer of the mass sums' terms (the parts' Mass and VhclLoads, the mounted
     * bodies' VhclLoads; Car_MassTermsChanged): the cycle's sums are formed again. */
    int32_t     MassTermsChanged;
};

extern tCarPriv car;

/* The wheels with a twin tire as bits of their index: 2, 3 by the rear axle's flag, 4, 5 by the
 * second rear axle's. Taken once before a loop over the wheels: the flags live in car, which any
 * store of the loop might change as far as the compiler knows, so a test per wheel reloads them
 * (only the set-up writes them). */
inline unsigned Car_TwinMask(void)
{
    return (car.TwinTiresOn[0] ? 0x0cu : 0u) | (car.TwinTiresOn[1] ? 0x30u : 0u);
}

/* The selected variant's generated functions. */
extern void (*Vhcl_MV_Kin_Calc)(void);
extern void (*Vhcl_MV_Dyn_Calc)(void);
extern void (*Vhcl_MV_Fr1_Tr2Fr0_Calc)(void);
extern void (*Vhcl_Log_AnB)(const char* title);

/* Stores the phase when it differs from the current one, and then drops the power balance's
 * kept answers (they belong to the phase left). */
void Car_SetSimPhase(int phase);
/* Fills the four equation pointers from VehicleModelId, Vehicle_nAxle and the mounted bodies'
 * Active flags. An axle code outside 0..2 leaves them; another model id logs
 * "Unknown VehicleModelId %d" and takes the rigid rows. */
void Car_SelectEquations(void);
/* Runs the model check "VehicleChar_AfterPre"; -1 when it fails, else 0. */
int  Car_VehicleCharAfterPre(tInfo* inf);

/* The model check's report after pre-processing. */
int  ModelCheck_VehicleCharAfterPre(tInfo* inf);
int  VhclStartCond_Read(tInfo* inf);
/* The car's static start at a test-run start, as the start kind of the settings asks: at rest
 * on its wheels under its loads, its wheels rolling without slip, placed at the start point of
 * the road (moved forward when its rear wheels would stand before the route's beginning);
 * phase 7. 0; -1 (phase 8) when a solve fails, an error was logged or a mounted body has no
 * mass; -2 (phase 8) when the core's state changed meanwhile (a stop request). */
int  Car_StartCond(void);
/* m: how far along the route the start point is moved so that the rearmost wheel stands on the
 * road (0 when it does, off a route, and on a closed route). */
double Car_StartRouteOffset(void);
/* The car's static equilibrium where the model check has put the body frame, without the test-run
 * start's road placement, wheel speeds and load ramp; 0, or -1 when a solve fails. */
int  Car_StartCondMC(void);
/* The built-in car's share of the model check, with the selection object; 0 when it reached its
 * end, -1 on failure. */
int  Car_ModelCheck(tInfo* inf);

#endif

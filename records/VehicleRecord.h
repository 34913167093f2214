/*
 * The generic vehicle record: the one record through which the driver, sensors, traffic,
 * powertrain, viewer, co-simulation and front end see the ego vehicle, whatever model computes
 * it. The vehicle model writes blocks 1 to 7 every cycle; the configuration summary changes
 * only at a test-run start. Its functions (program start, the quantities, the wheel names) are in
 * vehicle/Vehicle.h.
 *
 * Wheels: the logical index (loops, quantities, per-wheel arrays) runs FL, FR, RL, RR, RL2, RR2,
 * FL2, FR2; the eight records lie in axle order FL, FR, FL2, FR2, RL, RR, RL2, RR2 and Wheel[i]
 * maps the logical index to its record. A motorcycle uses logical 0 (front) and 2 (rear).
 *
 * Threads: written and read in the main thread and in the test-run start and end threads, which
 * never run while the model cycle runs; no locks. The tire tables likewise.
 */
#ifndef KS_RECORDS_VEHICLERECORD_H
#define KS_RECORDS_VEHICLERECORD_H

#include "core/BodyFrameRecord.h"

#include <cstdint>

struct tInfo;

enum {
    VEHICLE_NWHEELS = 8,      /* wheels of the vehicle itself */
    VEHICLE_NGEARS = 43       /* gear-ratio tables, index 1..42 used */
};

/* Vehicle kinds (tVehicle::KindUsed, KindData). */
enum tVhclKind {
    VhclKind_Unknown = 0,
    VhclKind_BuiltIn = 1,
    VhclKind_Model = 2,
    VhclKind_KS4SL = 3
};

/* One wheel's outputs; the field names are the quantity names below "Vhcl.<wheel>.". */
struct tVehicleWheel {
    double tx, ty, tz;          /* m, wheel centre */
    double rx, ry, rz;          /* rad */
    double LongSlip;
    double SideSlip;            /* rad */
    double Fx, FxTwin;          /* N, interleaved with the twin tire's */
    double Fy, FyTwin;
    double Fz, FzTwin;
    double Trq_T2W;             /* Nm, tire to wheel */
    double Trq_WhlBearing;      /* Nm */
    double Trq_Brake;           /* Nm */
    double Trq_B2WC;            /* Nm, brake to wheel carrier */
    double vBelt;               /* m/s */
    double rot;                 /* rad */
    double rotv;                /* rad/s */
    double Trq_Drive;           /* Nm */
    double Trq_DL2WC;           /* Nm, drive line to wheel carrier */
    /* Regenerative braking, no quantities: what the powertrain gives, its maximum, and what the
     * brake asks for. */
    double Trq_Reg;             /* Nm */
    double Trq_Reg_max;         /* Nm */
    double Trq_Reg_trg;         /* Nm */
};

struct tVehicleWheelCfg {
    double pos[3];              /* m, relative to the input reference point */
    double NomRadius;           /* m */
    double RimRadius;           /* m */
    double WhlOffset;           /* m, lateral offset from the carrier, positive on the left */
    double NomWidth;            /* m */
    double WhlOffsetNeg;        /* m, -WhlOffset */
    double TwinWidth;           /* m, 0 without a twin tire */
    double FLoadMax;            /* N */
};

/* Doubles marked "4-byte" reach the front end as 4-byte floats. */
struct tVehicle {
    /* 1. Road and motion */
    double sRoad;               /* m, route coordinate */
    double tRoad;               /* m, lateral offset (4-byte) */
    double Distance;            /* m, driven */
    double v;                   /* m/s (4-byte) */

    /* 2. Point of interest */
    double PoI[3];              /* m */
    double PoI_v[3];            /* m/s ("PoI.v", 4-byte) */
    double PoI_a[3];            /* m/s^2 ("PoI.a", 4-byte) */
    double PoI_GCS_Long;        /* rad ("PoI.GCS.Long") */
    double PoI_GCS_Lat;         /* rad */
    double PoI_GCS_Elev;        /* m */
    double PoI_v_1[3];          /* m/s, vehicle axes ("PoI.vx_1" ..., 4-byte) */
    double PoI_a_1[3];          /* m/s^2 ("PoI.ax_1" ..., 4-byte) */

    /* 3. Hitch and frame Fr1 */
    double Hitch[3];            /* m, hitch point in Fr0 (4-byte) */
    double Hitch_v[3];          /* m/s, its velocity */
    double HitchFrc[3];         /* N, the trailer's force on the car, Fr0 */
    double HitchTrq[3];         /* Nm, its torque */
    tBodyFrame Fr1;             /* the vehicle frame; t_0 is "Fr1.x" .. */

    /* 4. Attitude (all but Yaw 4-byte) */
    double Yaw, YawRate, YawAcc;         /* rad, rad/s, rad/s^2 */
    double Roll, RollVel, RollAcc;
    double Pitch, PitchVel, PitchAcc;
    double Fr1B_rx, Fr1B_ry;             /* rad, rear body of a flexible frame */

    /* 5. Wheels */
    tVehicleWheel WheelRec[VEHICLE_NWHEELS];   /* axle order */
    tVehicleWheel* Wheel[VEHICLE_NWHEELS];     /* logical order */
    double Trq_DriveSrc_trg[8];   /* Nm, per drive source; -99999 no request (brake to powertrain) */
    double Trq_Supp2Bdy1[3];      /* Nm, powertrain support torques on the front body part */
    double Trq_Supp2Bdy1B[3];     /* Nm, on the rear body part */
    double Trq_Supp2BdyEng[2];    /* Nm, on the engine body (x, y) */

    /* 6. Steering and driver signals */
    struct {
        double Ang;               /* rad (4-byte) */
        double Vel;               /* rad/s */
        double Acc;               /* rad/s^2 */
        double Trq;               /* Nm */
    } Steer;
    double SteerSpare[2];         /* no writer */
    double AeroMarker_0[3];       /* m, aerodynamic reference point, Fr0 (from the car) */
    double Wind_v[3];             /* m/s, wind at the vehicle, Fr0 ("Wind.v", 4-byte) */
    int32_t Ignition;             /* 2 states */
    int32_t OperationState;       /* 5 states */
    int32_t OperationError;       /* 3 states from -1 */
    double  Engine_rotv;          /* rad/s ("Engine.rotv", 4-byte) */
    int32_t GearNo;

    /* 7. Road part, from the car every cycle */
    struct {
        double t_0[3];            /* m, origin of the car's road reference frame */
        double Tr2Fr0[9];
    } FrW;
    struct {
        int32_t LinkObjId;
        int32_t onJunction;       /* 2 states */
        int32_t JuncObjId;
        int32_t nextJuncObjId;
        double  s2nextJunc;       /* m (4-byte) */
        double  s2lastJunc;       /* m (4-byte) */
        double  Values[12];       /* further values of the car's road record */
        double  Doubles[4];
    } Road;

    /* 8. Extra vehicle data of kinds 2 and 3 (made by the vehicle loader), else NULL */
    tInfo* ExtraData;
    /* The car's skin file ("Movie.Skin.FName"), a heap copy from the car's New to its Delete */
    char*  MovieSkinFName;

    /* 9. Configuration summary, cleared and filled at every test-run start */
    int32_t CfgValid;
    double  TrailerLen;           /* m, added up by the attached trailers' New */
    double  BodyPosCopy[3];
    double  AxleXFrontCopy, AxleXRearCopy;
    double  SkinY[2];
    double  AxleXFront, AxleXRear;
    double  WheelBaseCfg;         /* m */
    double  TrackCfg;             /* m */
    double  OverhangFront;        /* m */
    double  OverhangRear;         /* m */
    double  BodyMassCopy;         /* kg */
    double  BodyI[3][3];          /* kg m^2, diagonal filled */
    int32_t nWheels;              /* 4, 6 or 8 when configured */
    double  WhlRadius;            /* m */
    double  iDiff;
    int32_t nFGears, nBGears;
    double  iFGear[VEHICLE_NGEARS];
    double  iBGear[VEHICLE_NGEARS];
    int32_t GBKind;               /* 0 none, 1 Manual, 2 AutoWithManual, 3 AutoNoManual */
    int32_t PTKind;
    int32_t SteerByTorque;        /* 1: the steering is driven by torque */
    int32_t StartEngineWithSST;
    double  WhlIyy[VEHICLE_NWHEELS];   /* kg m^2 */
    double  EngRotvIdle, EngRotvMax;   /* rad/s */
    double  vMax;                 /* m/s */
    double  AeroDragFactor;       /* N s^2/m^2 */
    uint8_t HasESP;
    double  WhlRotvStart[VEHICLE_NWHEELS];   /* rad/s */
    double  DriveRotvStart, EngRotvStart;    /* rad/s */
    double  StartRot[3];          /* rad: roll, yaw, pitch */
    double  StartPos[3];          /* m */
    double  StartDistance;        /* m */
    double  OuterSkin[6];         /* m */
    double  BodyPos[3];           /* m */
    double  BodyMass;             /* kg */
    double  BodyIyy;              /* kg m^2 */
    double  HitchPos[3];          /* m */
    tVehicleWheelCfg WheelCfg[VEHICLE_NWHEELS];
    uint8_t FlexJointOn;          /* 1 for a flexible frame */
    double  FlexJointPos[3];      /* m, 0 for a rigid frame */
    double  SlotCarPos_x;         /* m, "SlotCar.Pos_x" */

    /* 10. State flags of other modules */
    int32_t TireFlatRoad;         /* non-zero: every tire works on the flat road */
    int32_t PTPresent;            /* the powertrain is simulated */
    int32_t PTModelCheck;         /* the powertrain's model check runs */
    int32_t StateFlagSpare;
    int32_t MC_Progress;          /* the model check's progress counter */
    int32_t MC_TotalWeight;       /* and its total weight */
    int32_t RigMode;              /* 1 while the test rig's variations run */
    int32_t PASMode;              /* test rig: 0 outside, 1 assistance off, 2 on */
    int32_t RackLock;             /* test rig: non-zero keeps the rack where it is */

    /* 11. Vehicle kinds, the last two fields */
    int32_t KindUsed;             /* tVhclKind */
    int32_t KindData;             /* tVhclKind of the loaded data set; survives Vehicle_Init */
};

extern tVehicle Vehicle;
extern int VehicleModelId;      /* 0 rigid body, 1 flexible frame */
extern int Vehicle_nAxle;       /* axle code: 0 two axles, 1 three, 2 four */
extern int Vehicle_nTrailer;    /* 0..2 */
/* 1 when the vehicle data set switches the steering off (the application's vehicle glue sets it
 * at the test-run start; the car's cycle reads it). */
extern int32_t SteeringDisabled;

/* 1 when the vehicle data set switches the built-in powertrain off (set with the two above). */
extern int32_t PowerTrainDisabled;

/* The trailers' counterparts of Vehicle (first and second trailer), written by the trailer
 * model. */
extern tVehicle VehicleTr[2];

/* Short wheel names of the record's wheel indices (records/WheelNames.cpp), which the vehicle,
 * the brakes and the powertrain name their quantities by; "" for an index outside the class's
 * table. */
const char* Vehicle_WheelNameByClass(int vhclClass, int idx);
const char* Vehicle_WheelName(int idx);    /* the simulation core's vehicle class */
const char* Trailer_WheelName(int idx);    /* FL, FR, RL, RR, ML, MR */

#endif

/*
 * Wheel corners and axles: the records through which everything acting at one wheel position
 * meets (suspension coordinates, kinematics and compliance results, force elements, wheel
 * bearing, tire results, carrier forces and bodies), and the axle record that holds the two
 * corners of an axle with their kinematics and compliance models.
 *
 * Corner index: 0..7 the car (FL, FR, RL, RR, RL2, RR2, FL2, FR2), 10..15 the first trailer,
 * 20..25 the second; even indices are left corners, the mirror corner is index xor 1.
 * Ten-value blocks hold tx, ty, tz, rx, ry, rz, lSpring, lDamp, lBuf, lStabi in this order.
 * Frames: "_0" global, "_1" body (Fr1), "_2" wheel carrier (Fr2), "_W" the tire's wheel frame.
 * Vectors are x, y, z; 3x3 matrices are nine doubles by rows.
 *
 * Threads: corners and axles live inside the car and trailer records. The test-run start thread
 * fills them while no model cycle runs; the main thread updates them every cycle; the end thread
 * frees their characteristic maps. Nobody reads them across threads meanwhile; no locks.
 */
#ifndef KS_VEHICLE_SUSPCORNER_H
#define KS_VEHICLE_SUSPCORNER_H

#include "core/BodyFrameRecord.h"
#include "base/Model.h"
#include "numerics/MassBody.h"

#include <cstdint>

struct tInfo;
struct LinMap;
struct tSuspCorner;

enum {
    SUSP_NKIN = 10,         /* kinematic quantities of a ten-value block */
    SUSP_NCOORD = 3,        /* suspension coordinates q0, q1, q2 */
    SUSP_KNC_NOPS = 8       /* descriptor slots a kinematics-and-compliance model keeps */
};

/* Index of each quantity in a ten-value block. */
enum {
    SUSP_TX = 0, SUSP_TY, SUSP_TZ, SUSP_RX, SUSP_RY, SUSP_RZ,
    SUSP_LSPRING, SUSP_LDAMP, SUSP_LBUF, SUSP_LSTABI
};

/* Bits of tSuspCorner::coordFlags. */
enum {
    SUSP_COORD_Q0 = 1 << 0,   /* own compression */
    SUSP_COORD_Q1 = 1 << 1,   /* compression of the mirror corner */
    SUSP_COORD_Q2 = 1 << 2    /* steering coordinate */
};

/* Characteristic of one suspension force element. A positive spring or buffer force pushes the
 * element apart. */
struct tSuspFrcChar {
    int32_t mapOn;         /* 1: a table was given */
    int32_t l0Free;        /* spring only: 1 when no "l0" was given (the start conditions find it) */
    LinMap* map;           /* force over deflection, owned by the corner; NULL without table */
    double  coef;          /* N/m (spring, buffer, stabiliser) or N s/m (damper) without table */
    double  offset;        /* m, length at which the element begins to act; the spring's l0 */
    double  amplify;       /* factor on the force */
    double  frc;           /* N, the element's force */
    double  frcExt;        /* N, added from outside ("Frc_ext") */
    double  frcTot;        /* N, frc + frcExt ("Frc_tot") */
    double  genFrc[SUSP_NCOORD];   /* N, frcTot projected on q0, q1, q2 */
};

/* Elastic top mount of the damper. */
struct tDamperTopMount {
    int32_t on;
    double  k;             /* N/m */
    double  d;             /* N s/m */
    double  l;             /* m, deflection state ("TopMnt.l") */
    double  v;             /* m/s, deflection rate ("TopMnt.v") */
    double  frc;           /* N */
};

/* Wheel-bearing friction. */
struct tWhlBearing {
    int32_t On;
    double  Coeff;         /* friction coefficient */
    double  Radius;        /* m */
    double  Amplify;
    double  trq;           /* Nm, friction torque on the wheel */
};

/* Results of one tire of a corner, copied from the tire interface every cycle. */
struct tCornerTireOut {
    char   onRoad;         /* road-area class at the contact point ("onRoad") */
    double vBelt;          /* m/s */
    double CP_dist;        /* m, wheel centre to contact point */
    double P_t_0[3];       /* m, contact point ("P.t_0") */
    double P_v0_W[3];      /* m/s, contact-point velocity relative to the road ("P.v01_W") */
    double CP_0[3];        /* m, wheel centre to contact point ("CP_0") */
    double Z_W_0[3];       /* road normal ("Z_W_0") */
    double FrcC[3];        /* N, tire force at the wheel centre, carrier axes ("Tire.FrcC") */
    double TrqC[3];        /* Nm, tire torque at the wheel centre, carrier axes; y written 0 */
    double Frc_W[3];       /* N, tire force, wheel frame ("Tire.Frc_W") */
    double Trq_W[3];       /* Nm, tire torque, wheel frame ("Tire.Trq_W") */
    double Trq_T2W;        /* Nm, tire to wheel about the spin axis */
    double reserved;       /* only ever zeroed */
    double Tr_W2Fr0[9];    /* wheel frame to global */
};

struct tSuspKnCCfg;

/* Interface record of one corner to its kinematics and compliance models. The fields from Cfg to
 * qppSteer are the input block, those from Kin to FrcSecSpring the output block. */
struct tSuspKnCIF {
    tSuspKnCCfg* Cfg;              /* the corner's configuration */
    double Frc2WC[3];              /* N, force on the carrier in the frame FrcFrame chooses */
    double Trq2WC[3];              /* Nm, torque on the carrier, same frame */
    double FrcSpring;              /* N, total forces of the elements */
    double FrcDamp;
    double FrcStabi;
    double FrcBuf;
    double qComp, qpComp, qppComp;     /* m, m/s, m/s^2: own compression q0 */
    double qSteer, qpSteer, qppSteer;  /* m, m/s, m/s^2: steering coordinate q2 */
    double Kin[SUSP_NKIN];         /* m and rad, from the kinematics models */
    double Com[SUSP_NKIN];         /* m and rad, from the compliance models */
    double dqComp[SUSP_NKIN];      /* derivatives by q0 (rotations rad/m) */
    double dqSteer[SUSP_NKIN];     /* derivatives by q2 */
    double dqCompOpp[SUSP_NKIN];   /* derivatives by the mirror compression q1 */
    double FrcSecSpring;           /* N, secondary-spring force a model reports; cleared each step */
};

/* Configuration of one corner handed to a model's New; the last five fields are its answers. */
struct tSuspKnCCfg {
    int32_t    SuspNo;             /* corner index */
    tMassBody* WheelBdy;
    tMassBody* TwinWheelBdy;
    tMassBody* WCBdy;
    tInfo*     TireInf;            /* parameters of the corner's tire */
    tMassBody* WheelBdyOpp;        /* the same four of the mirror corner */
    tMassBody* TwinWheelBdyOpp;
    tMassBody* WCBdyOpp;
    tInfo*     TireInfOpp;
    int32_t    DoubleSided;        /* 1: this model computes both corners */
    int32_t    JointType;          /* carrier angle order: 0 "FREEZXY", 1 "FREEYZX" */
    int32_t    FrcFrame;           /* frame of Frc2WC/Trq2WC: 0 carrier, 1 wheel, 2 body */
    int32_t    Use_qSteer;
    int32_t    Use_qCompOpp;
};

/* The operations a created model keeps of its kind's descriptor: the version word and slots 1 to
 * 8 (New, Calc, Delete, DeclQuants and the animation operation in slot 7 are used). */
struct tSuspKnCOps {
    int32_t    Version;
    tModelSlot Slot[SUSP_KNC_NOPS];
};

/* One created kinematics or compliance model of an axle. */
struct tSuspKnCModel {
    tSuspKnCOps A;                 /* the main (left) corner's model */
    tSuspKnCOps B;                 /* the opposite (right) corner's model */
    void*       HandleA;
    void*       HandleB;
    int32_t     DoubleSided;       /* 1: HandleA computes both corners, no HandleB */
};

/* Models in creation order, which is their calling order. Grows to 12 from empty, then doubles;
 * new room is zeroed. */
struct tSuspKnCModelList {
    int32_t        capacity;
    int32_t        count;
    tSuspKnCModel* entries;
};

/* One wheel corner. */
struct tSuspCorner {
    int32_t      index;                    /* global corner index */
    tSuspCorner* mirror;                   /* the other corner of the axle */
    /* q0, q0p, q0pp (m, own compression), q1, q1p, q1pp (the mirror's q0 triple),
     * q2, q2p, q2pp (m, steering coordinate) */
    double q[3 * SUSP_NCOORD];
    double shiftOut;                       /* m, "Wheel.ShiftOutwards", negated on the right */
    double kin[SUSP_NKIN];                 /* from the kinematics models */
    double com[SUSP_NKIN];                 /* from the compliance models */
    double ext[SUSP_NKIN];                 /* offsets written from outside */
    double tot[SUSP_NKIN];                 /* kin + com + ext */
    double vel[SUSP_NKIN];                 /* rates from the coordinate rates */
    double velExt[SUSP_NKIN];              /* first six from outside; last four non-kinematic rates */
    double velTot[SUSP_NKIN];              /* the four lengths: vel + velExt; first six stay 0 */
    double dq[SUSP_NCOORD][SUSP_NKIN];     /* derivatives by q0, q1, q2 */
    double angCos[3];                      /* cosines of total rx, ry, rz */
    double angSin[3];
    double angRateMat[9];                  /* angle rates to carrier angular velocity, body axes */
    double maggi[SUSP_NCOORD][3];          /* rad/m, (rx, ry, rz) by q0, q1, q2 ("Maggi") */
    double transDq[SUSP_NCOORD][3];        /* (tx, ty, tz) by q0, q1, q2 */
    double omegaDq[SUSP_NCOORD][3];        /* angRateMat * maggi: rad/s per unit coordinate rate */
    double carrierPos[3];                  /* m, design position of the carrier, vehicle reference */
    tBodyFrame frame;                      /* the carrier's frame ("Vehicle_Fr2FL" ...) */
    double rotRel[9];                      /* carrier relative to the body it is mounted on */
    tBodyFrame* body;                      /* the body the corner is mounted on */
    /* What the vehicle equations read, body axes. */
    struct {
        double rot[9];                     /* rotRel again */
        double trans[3];                   /* m, total tx, ty, tz */
        double transDq0[3];                /* transDq of q0 */
        double omegaDq0[3];                /* omegaDq of q0 */
        double bias[6];                    /* translational, then angular bias accelerations */
    } eqIn;
    tSuspKnCIF knc;                        /* interface to the kinematics and compliance */
    int32_t coordFlags;                    /* SUSP_COORD_* */
    int32_t rotOrder;                      /* 1: R = Ry Rz Rx ("FREEYZX"); else R = Rz Rx Ry */
    int32_t frcFrame;                      /* force input frame: 0 carrier, 1 wheel, 2 body */
    double CastorAng;                      /* rad */
    double CastorOffset;                   /* m */
    double KingpinAng;                     /* rad */
    double KingpinOffset;                  /* m */
    double axisDir[3];                     /* instantaneous compression axis, global unit vector */
    double axisPnt[3];                     /* m, a point on it, global */
    double kingpin[6];                     /* m: compression axis in the lateral plane (3), then
                                              steering axis at the ground (3) */
    tSuspKnCCfg kinIF;                     /* configuration for the models */
    tMassBody kinWheel;                    /* copies for the models, vehicle coordinates */
    tMassBody kinWheelTwin;
    tMassBody kinCarrier;
    tSuspFrcChar spring;                   /* "Frc" */
    tSuspFrcChar secSpring;
    tSuspFrcChar damp;                     /* damper totals */
    tSuspFrcChar dampPull;                 /* extension ("Damp_Pull") */
    tSuspFrcChar dampPush;                 /* compression ("Damp_Push") */
    tDamperTopMount topMount;
    tSuspFrcChar buf;                      /* buffer totals */
    tSuspFrcChar bufPull;                  /* rebound ("Buf_Pull") */
    tSuspFrcChar bufPush;                  /* compression ("Buf_Push") */
    tSuspFrcChar stabi;
    double AxleFrc;                        /* N, axle load of the corner */
    int32_t secSpringOn;                   /* 1: the secondary spring amplifies non-zero */
    tWhlBearing bearing;
    tCornerTireOut tire;                   /* the corner's tire */
    tCornerTireOut tireTwin;               /* its twin tire (car corners 2 to 5 only) */
    double GenFrc[SUSP_NCOORD];            /* N, generalized forces on q0, q1, q2 */
    double GenInert[SUSP_NCOORD];          /* kg, generalized inertia on q0, q1, q2 */
    double trqB2WC;                        /* Nm, brake torque on the carrier */
    double trqDL2WC;                       /* Nm, drive-line torque on the carrier */
    double TrqGyro_2[3];                   /* Nm, gyroscopic torque, carrier axes (y stays 0) */
    double Frc2C_1[3];                     /* N, total force on the carrier, body axes */
    double Frc2C_2[3];                     /* N, carrier axes */
    double Frc2C_W[3];                     /* N, wheel axes (only when frcFrame is 1) */
    double Frc2CExt_0[3];                  /* N, external force on the carrier, global */
    double Frc2CExt_1[3];
    double Frc2CExt_2[3];
    double Trq2C_1[3];                     /* Nm, total torque on the carrier, body axes */
    double Trq2C_2[3];
    double Trq2C_W[3];                     /* Nm, wheel axes (only when frcFrame is 1) */
    double Trq2CExt_1[3];
    double Trq2CExt_2[3];
    tMassBody wheel;                       /* after set-up: mass, spin inertia yy, position */
    tMassBody wheelTwin;
    tMassBody carrier;                     /* carrier with the wheels' masses and trim loads */
    tMassBody trimLoad;                    /* trim loads on this carrier */
    double twinOffset[3];                  /* m, (0, half the twin-tire distance, 0) */
    double angOf[3];                       /* rad, the angles angSin and angCos were taken of */
    /* Caster and kingpin values put off while nothing reads them (SuspKnC.cpp): the inputs of
     * the last cycle that would have changed them, taken when a reader comes. */
    struct {
        double w[3], u[3];                 /* omegaDq and transDq of q2 */
        double B[9];                       /* the body's rotation */
        double t0[3];                      /* frame.t_0 */
        double Q[3], T[9];                 /* tire contact point and wheel rotation */
        double M[9];                       /* reference frame */
    } kinValIn;
    int32_t kinValPending;                 /* 1: kinValIn holds inputs not yet taken */
    /* A linear-only axle's corner (SuspKnC.cpp, SuspKin.cpp): the Linear record whose gradients
     * dq holds, or NULL, and the one transDq, maggi and eqIn.transDq0 were copied of; 1 when its
     * q2 turns the carrier in every cycle, 1 when its compression gradients fail the step's
     * check, and the pairs of rows whose sums need the record's last two columns. Cleared by
     * SuspKnC_New and _Delete (start and end threads), set by each step (the start thread's in
     * New, the main thread's every cycle); nothing else reads them. */
    const void* linDqOf;
    const void* kinDqOf;
    int32_t linSteers;
    int32_t linDqRefused;
    int32_t linFullPairs;
};

/* Tandem balance beam of the second rear axle. */
struct tSuspBogie {
    int32_t Active;
    double  Iyy;           /* kg m^2, about the pivot */
    double  Damp;          /* N m s/rad */
    double  roty_max;      /* rad, travel limit */
    double  lever1;        /* m, pivot to the rear axle */
    double  lever2;        /* m, pivot to the second rear axle */
    struct {
        double qpp;        /* rad/s^2 */
        double qp;         /* rad/s */
        double q;          /* rad */
    } L, R;
};

/* One axle: its two corners and their models. */
struct tSuspAxle {
    tSuspCorner Main;                      /* left corner (even index) */
    tSuspCorner Opp;                       /* right corner (index + 1) */
    double RollCenter_0[3];                /* m, global */
    double RollCenter_1[3];                /* m, body frame of the main corner */
    double RollCenter_y;                   /* m, from the contact-point midpoint towards the left */
    double RollCenter_z;                   /* m, above that midpoint */
    tSuspKnCModelList KinModels;           /* kinematics (and multibody) models */
    tSuspKnCModelList ComModels;           /* compliance models */
    tSuspBogie Bogie;                      /* second rear axle only */
};

/* Corner names (index scheme above); every other index gives "" from all of them. */
const char* SuspCorner_Name(int index);        /* suspension name, the key prefix: "SuspF" ... */
const char* SuspCorner_CornerName(int index);  /* "front left" ..., for messages */
const char* SuspCorner_ShortName(int index);   /* "fl" ..., in keys such as "WheelCarrier.fl" */

/* The ten quantity words: index of a word (also "lShock" 7, "lBump" 8, "aStabi" 9; exact match)
 * or -1; the word of 0..9, else "". */
int         SuspKnC_KinQuantIndex(const char* name);
const char* SuspKnC_KinQuantName(int i);

/* Word keys, read with iGetStringDef and compared exactly. Side: "left" 1, "right" 2,
 * "left+right" 3, anything else (also missing or empty) 0. Rotation order: "zyx" 1, "zxy" 2,
 * else 0. */
enum { SUSP_SIDE_NONE = 0, SUSP_SIDE_LEFT = 1, SUSP_SIDE_RIGHT = 2, SUSP_SIDE_BOTH = 3 };
enum { SUSP_ROT_REFUSED = 0, SUSP_ROT_ZYX = 1, SUSP_ROT_ZXY = 2 };
int SuspKnC_GetSideWord(tInfo* inf, const char* key);
int SuspKnC_GetRotOrderWord(tInfo* inf, const char* key);

/* Quantities of a corner under "<prefix>C<wheel>." and the force-element prefixes; the
 * generalized ones of coordinate c. Both run in the test-run start thread. */
void SuspCorner_DeclQuants(tSuspCorner* c, const char* prefix, const char* wheel);
void SuspCorner_DeclGenQuants(tSuspCorner* c, const char* prefix, const char* wheel, int coord);

/* Values of a car corner that feed only their quantities in the simulation phase (SuspGenFrc.cpp
 * forms them while a reader takes them): 1 when a reader takes the quantity of car corner index,
 * or when the corner declared none of that name (then nobody can say). The names are kept by
 * SuspCorner_DeclQuants (start thread) and read in the simulation thread, never at once. */
enum { SUSP_READ_GENINERT0 = 0, SUSP_READ_GENINERT1, SUSP_NREAD };
int SuspCorner_QuantRead(int index, int which);

/* Releases the characteristic maps of the corner's force elements (end thread). */
void SuspFrcEl_Free(tSuspCorner* c);

#endif

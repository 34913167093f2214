/*
 * Trailer model: the records of the first and the second trailer and what the vehicle frame calls
 * of them.
 *
 * Each trailer has a public record (Trailer, Trailer2), read by quantities, sensors, powertrain,
 * co-simulation and animation, and a private record (trailer, trailer2) with the configuration,
 * six wheel corners (global corner and tire index 10 + i and 20 + i) and the multibody state the
 * generated trailer equations work on. Wheels 0..5 are FL, FR, RL, RR, ML, MR; the axle records
 * lie front, rear, middle. "_0" Fr0 (global, z up), "_1" the trailer body frame Fr1 (for hitch
 * values the hitch frame: Fr1, or the drawbar frame of a drawbar trailer), 3x3 matrices by rows.
 *
 * Threads: Trailer_Init and the quantity declaration run in the main thread at program start;
 * the test-run start thread (New, start conditions) fills both records while no cycle runs; the
 * simulation thread steps them and writes the public records, which the main thread's other
 * modules read between the steps; the end thread clears them. No locks. The start equilibria's
 * work state (vehicle/trailer) belongs to the start thread alone; the step keeps only, per
 * trailer, the run in which it reported a state that left the numbers.
 */
#ifndef KS_VEHICLE_TRAILER_H
#define KS_VEHICLE_TRAILER_H

#include "core/BodyFrameRecord.h"
#include "core/VhclHelpers.h"
#include "numerics/ControlPID.h"
#include "numerics/MassBody.h"
#include "tire/Tire.h"
#include "vehicle/BodySensor.h"
#include "vehicle/Car.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspExtFrcs.h"

#include <cstddef>
#include <cstdint>

struct tInfo;
struct StickSlipFric;
struct tTrailerModel;

enum {
    TRAILER_NAXLES = 3,
    TRAILER_NWHEELS = 6,
    TRAILER_NTIRES = 12,          /* wheels 0..5, then their twins 0..5 */
    TRAILER_NROWS = 14,           /* rows of the largest equation system */
    TRAILER_NTRAPEZ = 90          /* points of the trapezoid pole table */
};

/* Key "VehicleModel". Kinds above Semi_3Axle are drawbar trailers (pivot and drawbar bodies). */
enum tTrailerModelKind {
    TrailerModel_Semi_1Axle = 0,
    TrailerModel_Semi_2Axle = 1,
    TrailerModel_Semi_3Axle = 2,
    TrailerModel_Drawbar_2Axle = 3,
    TrailerModel_Drawbar_3Axle = 4
};

/* Key "Hitch.Kind". */
enum tTrailerHitchKind {
    TrailerHitch_Ball = 1,
    TrailerHitch_Trapez = 2,
    TrailerHitch_BallFric = 3,
    TrailerHitch_BallDamp = 4,
    TrailerHitch_FifthWheel = 5
};

/* Results of one wheel (or twin tire; a twin's rot and Trq_Ext2Whl are not published). */
struct tTrailerWheel {
    double WheelSpd;       /* rad/s */
    double WheelTurnSpd;   /* rad/s */
    double Radius;         /* m, given by the tire */
    double v;              /* m/s, WheelSpd * KinRollRadius (0 without tire data) */
    double SlipAngle;      /* rad */
    double LongSlip;
    double TurnSlip;       /* 1/m */
    double Camber;         /* rad */
    double InclinAngle;    /* rad */
    double Fx, Fy, Fz;     /* N */
    double TrqOvert, TrqRoll, TrqAlign;   /* Nm */
    double rot;            /* rad */
    double Trq_Ext2Whl;    /* Nm, input: external torque on the wheel */
};

/* Rotation state of one wheel. */
struct tTrWheelRot {
    double rot;            /* rad */
    double rotv;           /* rad/s */
    double rota;           /* rad/s^2 */
    double TrqFricAvail;   /* Nm, the brake's total wheel torque (>= 0 acts) */
    double TrqFric;        /* Nm, applied friction torque (result) */
    double TrqExt;         /* Nm, from Trq_Ext2Whl */
};

/* A test-run load of the public record: mass and centre of mass in Fr1. */
struct tTrailerLoad {
    double mass, tx, ty, tz;
};

/* The public record. */
struct tTrailer {
    double  LastDt;                /* s */
    int32_t SimPhase;              /* 0..11, set with Trailer_SetSimPhase */
    struct {
        double Frc_1[3], Frc_0[3]; /* N */
        double Trq_1[3], Trq_0[3]; /* Nm */
    } Virtual;
    tTrailerLoad Load[3];
    double HitchCoupling;          /* 1 after Init and New */
    struct {
        double t[3], v[3];         /* m, m/s, trailer side, Fr0 */
        double Frc2Tr[3], Trq2Tr[3];          /* N, Nm on the trailer, Fr0 */
        double Frc2TrExt_1[3], Trq2TrExt_1[3];/* input, hitch frame */
    } Hitch;
    struct {
        double HitchPos[3], HitchVel[3], Acc[3];  /* inputs, Fr0 */
        double Frc[3], Trq[3];                    /* outputs: on the towing unit */
        double r_zyx[3], rv_zyx[3];               /* inputs */
        double Tr2Fr0[9];                         /* input */
    } Tow;
    struct {
        double t[3], v[3];                        /* rear hitch, Fr0 */
        double Frc2Tr[3], Trq2Tr[3];              /* from the second trailer */
    } Hitch2;
    struct {
        double t[3], v[3], a[3], r[3], rv[3];
        double Tr2Fr0[9];
    } Fr1;
    struct { double rz, rzv, rza; } Pvt;
    struct { double ry, ryv, rya; } Drw;
    struct {
        double t_0[3], v_0[3], a_0[3];
        double v_1[3], a_1[3];
    } Con;
    double v, vHori, atHori, alHori;
    double SideSlipAngle, SideSlipAngle2, SideSlipAngleVel;
    double Roll, RollVel, RollAcc;
    double Pitch, PitchVel, PitchAcc;
    double Yaw, YawVel, YawAcc;
    double SSAngle;
    double ArtAngle, ArtAngleVel;
    tTrailerWheel Wheel[TRAILER_NWHEELS];
    tTrailerWheel TwinWheel[TRAILER_NWHEELS];
    struct { double t[3], r[3]; } Corner[TRAILER_NWHEELS];
    double MassTotal;              /* kg, with the unsprung masses */
    double RearOverhang;           /* m, >= 0 */
};

typedef void (*tTrailerEqFunc)(tTrailerModel* tr);

/* The pivot (drawbar trailers): turns about z of Fr1 at Joint.pos. Mass is the body with its
 * centre of mass from the joint (what the equations use), Bdy the body as read. */
struct tTrPivot {
    tMassBody Mass;
    tMassBody Bdy;
    struct { double pos[3]; double c, k; } Joint;   /* m from the reference point; Nm/rad, Nms/rad */
    double Tr2Fr0[9];
    double rz, rzv, rza;           /* rad, rad/s, rad/s^2 */
    double Trq;                    /* Nm about the pivot axis */
};

/* The drawbar: turns about y of the pivot frame at Joint.pos (pivot axes, from the pivot). */
struct tTrDrawbar {
    tMassBody Mass;
    tMassBody Bdy;
    struct { double pos[3]; double c, k; } Joint;
    double Tr2Fr0[9];              /* also the hitch frame of a drawbar trailer */
    double ry, ryv, rya;
    double Trq;                    /* Nm about the drawbar axis */
};

/* The private record. Fields the generated equations address keep their places. */
struct tTrailerModel {
    int32_t Index;                 /* 0 first, 1 second trailer */
    int32_t ModelKind;             /* tTrailerModelKind */

    /* towing unit as copied before each step */
    struct {
        struct { double t_0[3], v_0[3], a_0[3]; } Hitch;
        struct { double Tr2Fr0[9], r_zyx[3], rv_zyx[3]; } Fr1;
    } Vhcl;
    tBodyFrame Fr1;                /* trailer body; g_1 holds gravity in Fr1 axes */

    double RefPointInputSystem[3]; /* m */

    /* pointer tables into this record (Trailer_WireRecord) */
    tSuspAxle*      Axle[TRAILER_NAXLES];       /* front, rear, middle */
    tSuspCorner*    Corner[TRAILER_NWHEELS];
    double*         q[TRAILER_NWHEELS];         /* the corner's coordinate block */
    tSuspFrcChar*   Spring[TRAILER_NWHEELS];
    tCornerTireOut* TireOut[TRAILER_NWHEELS];
    tCornerTireOut* TwinTireOut[TRAILER_NWHEELS];
    tTrWheelRot*    Rot[TRAILER_NWHEELS];
    tTire*          Tire[TRAILER_NTIRES];

    tMassBody Body;
    double    BodyPos0[3];
    tMassBody TrimLoad;
    double    TrimLoadPos0[3];
    tMassBody Load;                /* sum of the three test-run loads */
    tMassBody Load0, Load1, Load2; /* as read */
    tMassBody LoadPrev[3];         /* as the step last took them over */

    tTrPivot   Pvt;
    tTrDrawbar Drw;

    tBodySensor ConBdy1Sensor;
    tMassBody   ConBdy1;           /* BodyTrim plus Load */
    tMassBody   BodyTrim;          /* Body plus TrimLoad (plus pivot and drawbar) */
    tBodySensor GenBdy1Sensor;
    tMassBody   GenBdy1;           /* ConBdy1 plus the unsprung bodies */
    double  LengthF, LengthR;      /* m */
    int32_t nAxle, nWheel;

    tSuspAxle     Axles[TRAILER_NAXLES];
    tSuspExtFrcs* SuspExtFrcs;     /* NULL without an external model */
    tTrWheelRot   WheelRot[TRAILER_NWHEELS];
    int32_t       TwinTiresOn[TRAILER_NAXLES];   /* front, rear, middle */
    tTire         Tires[TRAILER_NTIRES];

    struct {
        double t_0[3], v_0[3], a_0[3];      /* trailer side, Fr0 */
        double dt_0[3], dv_0[3], da_0[3];   /* towing minus trailer side, Fr0 */
        double dt_1[3], dv_1[3], da_1[3];   /* the same, hitch frame */
        double dr_0[3], drv_0[3];
        double Frc2Tr_0[3];
        double FrcPoint_1[3];
        double Frc2Tr_1[3];
        double Trq2Tr_0[3];
        double Trq2Tr_1[3];
        double pos0[3];                     /* design position (Fr1, or drawbar axes) */
        double pos[3];                      /* working copy */
        double c[3], k[3];                  /* N/m, Ns/m */
        double Freq;                        /* 1/s */
        struct { double k; } Damp;
        struct { double ab, b1, b2; } Trapez;
        double TrapezPoleX[TRAILER_NTRAPEZ], TrapezPoleY[TRAILER_NTRAPEZ];
        StickSlipFric* Fric;
        double FricFNorm;                   /* N */
    } Hitch;
    int32_t HitchKind;             /* tTrailerHitchKind */
    struct { double c[3], k[3], Play[3]; } FifthWheel;
    double ArtAngle, ArtAngleVel;
    double ArticulationAngle_max;  /* rad */

    struct {
        double t_0[3], v_0[3], a_0[3];
        double Frc2Tr_0[3];
        double pos[3];                      /* working copy: the force point (Fr1) */
        double Trq2Tr_0[3];
        double pos0[3];                     /* design position */
    } Hitch2;

    tAero Aero;

    struct {
        double FrcTot_1[3];
        struct { double pos[3]; } Frc;
        double TrqTot_1[3];
    } Virtual;

    double A[TRAILER_NROWS][TRAILER_NROWS];   /* only the lower n x n triangle is written */
    double B[TRAILER_NROWS];

    tGetIdle    GetIdle;
    tControlPID IdleCtrl;
    double  TrackMean;             /* m */
    double  WheelBase;             /* m, 0 for one axle */
    int32_t Wired;
    int32_t LiveLoads;
    struct { double Length[3]; } BasicDim;   /* length, width, height */
    int32_t TrqT2W_withEffRollRadius;
    tTrailerEqFunc Kin, Dyn, Fr1_Tr2Fr0;
    /* per axle (front, rear, middle): track width and its inverse (1 for a zero width; both 0
     * for an axle the kind lacks) */
    double Track[TRAILER_NAXLES];      /* m */
    double TrackInv[TRAILER_NAXLES];   /* 1/m */
};

extern tTrailer Trailer, Trailer2;
extern tTrailerModel trailer, trailer2;

/* ---------------- Lifecycle and cycle ----------------
 * Trailer_New, _Delete, the road handles and the start conditions run in the test-run start and
 * end threads; Trailer_Calc in the simulation thread, without allocation. All return 0 or -1. */

/* One or two trailers from SimCore.TrailerInf (the second only when Vehicle_nTrailer is 2). A
 * failing second trailer leaves the first as it is. */
int  Trailer_New(void);
/* One trailer from its data set; a failure tears it down before returning -1. */
int  Trailer_NewOne(tInfo* inf, tTrailer* tp, tTrailerModel* tr, int index);
/* Both trailers torn down (always both), then the car's hitch force and torque zeroed. */
void Trailer_Delete(void);
void Trailer_DeleteOne(tTrailer* tp, tTrailerModel* tr);
int  Trailer_GetRoadHandles(void);
void Trailer_DeleteRoadHandles(void);
/* One step of the first trailer, then of the second; the second's hitch reaction reaches the
 * first at its next step. */
int  Trailer_Calc(double dt);
/* The towing unit's hitch, acceleration and attitude into tp->Tow (car or first trailer). */
void Trailer_SetHitchInput(tTrailer* tp, tTrailerModel* tr);
/* The hitch reaction to the towing unit, and the body frame into VehicleTr[Index]. */
void Trailer_PutHitchOutput(tTrailer* tp, tTrailerModel* tr);
/* The trailers' share of the model check and of the report after pre-processing: nothing. 0. */
int  Trailer_ModelCheck(tInfo* inf);
int  Trailer_VehicleCharAfterPre(tInfo* inf);
void Trailer_Cleanup(void);

/* One trailer step (simulation thread, or the start thread with dt 0 in the phases 2 to 6): 0,
 * or -1 after an error logged during a full step (SimPhase 8 then) or a failed suspension
 * kinematics (SimPhase kept). */
int  Trailer_Step(tTrailer* tp, tTrailerModel* tr, double dt);
/* The parts of the step the start conditions use alone: the state into the public record; the
 * common first part of the two end paths; the towing block into the private record (only in
 * SimPhase 5 and 7); the body velocities in Fr1 and the corners' generalized forces. */
void Trailer_PublishState(tTrailer* tp, const tTrailerModel* tr);
void Trailer_PrepIdle(tTrailer* tp, tTrailerModel* tr);
void Trailer_TakeHitchInputs(const tTrailer* tp, tTrailerModel* tr);
void Trailer_CalcGenFrc(tTrailerModel* tr);

/* Static start of the trailers alone (test-run start thread): each trailer in turn, 0 or -1 (a
 * stop request too). One trailer: 0, -1 a phase failed or an error was logged, -2 the core's
 * state changed; SimPhase 8 after both. */
int  Trailer_StartCond(void);
int  Trailer_StartCondOne(tTrailer* tp, tTrailerModel* tr);
/* Residuals of the trailer's equilibria in the solver's form; data is a tTrailerPair. */
struct tTrailerPair {
    tTrailer*      tp;
    tTrailerModel* tr;
};
void Trailer_GlsModelKO(const double* x, double* f, void* data);
void Trailer_GlsModel(const double* x, double* f, void* data);
void Trailer_GlsTireSlip(const double* x, double* f, void* data);
void Trailer_PrintEquilState(const tTrailerModel* tr);
/* Places the trailer at the towing unit's hitch on the start route, turned into the road's frame
 * (and the start heading), moving at the start speed along its x axis. Works on a route only;
 * failures are logged (class 1) and end only the placement. */
void Trailer_PlaceOnRoute(tTrailerModel* tr);

/* Common static equilibrium of the car and its semi-trailers in the start position, then the
 * wheel spins of all: 0 (also at once for a drawbar first trailer), -1, -2 (state changed). */
int  CarTrailer_StartCond(void);
/* Its residual functions: no data in phase 1, a tTrailerPair in 2 and 3, a tCarTrailerData in
 * 4 and 5. */
struct tCarTrailerData {
    tTrailer*      tp1;
    tTrailer*      tp2;
    tTrailerModel* tr1;
    tTrailerModel* tr2;
    int            second;   /* 1 when the second trailer takes part */
};
void CarTrailer_GlsCar(const double* x, double* f, void* data);
void CarTrailer_GlsTrailer(const double* x, double* f, void* data);
void CarTrailer_GlsModel(const double* x, double* f, void* data);
void CarTrailer_GlsTireSlip(const double* x, double* f, void* data);

/* Residual-call counter of the car-and-trailer equilibrium, which TrailerEq_PrintIter shows. */
extern int TrailerEq_nResCalls;
/* One log line of the equilibrium: the counter, "x:" with the n unknowns, "f:" with the n
 * residuals (each list cut where it would pass 512 bytes). */
void TrailerEq_PrintIter(int n, const double* x, const double* f);

/* ---------------- Quantities ----------------
 * "Tr." for the first trailer; "Tr2." too when Vehicle_nTrailer is 2. 0. */
int  Trailer_DeclQuants(void);
/* All quantities of one trailer under the prefix; wires an unwired record first. 0. */
int  Trailer_DeclQuantsOne(tTrailer* tp, tTrailerModel* tr, const char* prefix);
/* "SP unknown" .. "SP Idle" for 0..11, "" otherwise. */
const char* Trailer_SimPhaseName(int phase);

/* ---------------- Reports (log) ---------------- */
int  Trailer_PrintCheck(const tTrailerModel* tr, const char* comment);
void Trailer_PrintAnB(const tTrailerModel* tr, const char* comment);
void Trailer_PrintState(const tTrailerModel* tr, const char* comment);

/* ---------------- Animation set-up (end of New) ---------------- */
constexpr int TRAILER_ANIMMSG_SIZE = 216, TRAILER_WHEELMSG_HEAD = 8, TRAILER_WHEELMSG_WHEEL = 32;
/* The movie skin's info key, the skin box (also into VehicleTr), RearOverhang, messages 12
 * and 16 and the suspensions' animation messages. */
void Trailer_SendAnim(tInfo* inf, tTrailer* tp, tTrailerModel* tr);
/* "Anim.Trailer.<index>.MovieSkin" into buf (always terminated); the characters it needed. */
int  Trailer_FormatSkinKey(char* buf, size_t size, int index);

/* The trapezoid linkage's pole table from b1, b2, ab (m): at most TRAILER_NTRAPEZ points, one per
 * whole degree of the linkage angle; the number of points. */
int  Trailer_TrapezPoles(double b1, double b2, double ab, double* x, double* y);

/* Program start: both records zero and wired, HitchCoupling 1, trailer2.Index 1. */
void Trailer_Init(void);
/* The trailer brakes' view of the trailers, for TrBrake_New: axle count, hitch and tire radius,
 * body mass of trailer 0 or 1. */
struct tTrBrakeTrailers;
const tTrBrakeTrailers& Trailer_BrakeView(void);
/* Fills the pointer tables, initialises the corners, identity frames, gravity; Wired 1. */
void Trailer_WireRecord(tTrailerModel* tr);
void Trailer_SetSimPhase(tTrailer* tp, int phase);
/* 1 when wheel i has a twin tire (front, rear, middle switch by i / 2, i >= 4 the middle). */
int  Trailer_HasTwinTire(const tTrailerModel* tr, int i);

/* Corners: all six cleared, index 10 + i (20 + i), mirror i ^ 1, body Fr1, identity carrier. */
void Trailer_InitCorners(tTrailerModel* tr);
/* Test-run start: force elements, external forces, kinematics models, carrier frames; 0 or -1 at
 * the first failing step (which logged). */
int  TrSusp_New(tInfo* inf, tTrailerModel* tr);
/* Per step (no allocation): 0, or -1 when an axle's kinematics fails. */
int  TrSusp_CalcKin(tTrailerModel* tr, double dt);
void TrSusp_CalcFrcElems(tTrailerModel* tr, double dt);
/* External suspension forces: 1 without a model; In 0, Calc the model's 0 or -1. */
int  TrSusp_ExtFrcsIn(tTrailerModel* tr);
int  TrSusp_ExtFrcsCalc(tTrailerModel* tr, double dt);

/* One tire of a corner (the twin's result block for a twin tire) in simulation phase phase. */
void   TrCorner_TireCalc(double dt, tSuspCorner* c, tTire* T, int phase);
/* One rotation step of a wheel with the brake as friction; the new angle. */
double TrWheel_RotStep(const tSuspCorner* c, tTrWheelRot* s, double dt);

/* The corner of global index 10..15 (first trailer) or 20..25 (second), else NULL; the same for
 * its axle. */
tSuspCorner* Trailer_CornerOfIndex(int index);
tSuspAxle*   Trailer_AxleOfIndex(int index);

#endif

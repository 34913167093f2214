/*
 * Tire model class: the per-wheel tire object, the interface record through which it exchanges
 * every signal with its wheel corner, the calc modes, and the data all tire kinds share.
 *
 * Frames of the interface: 0 global; C wheel carrier (y along the spin axis); W contact frame
 * (origin at the contact point, x along the wheel heading in the road plane, z the road
 * normal). Vectors are x, y, z; 3x3 matrices are nine doubles by rows.
 *
 * Threads: tires are made and deleted in the test-run start and end threads (the vehicle's and
 * trailers' New and Delete) while no model cycle runs; the interface is written and read by the
 * main thread in the cycle. No locks.
 */
#ifndef KS_TIRE_TIRE_H
#define KS_TIRE_TIRE_H

#include "base/Model.h"

#include <cstdint>

struct tInfo;
struct tDDictEntry;
struct tRoadEvalHandle;
struct tRoadGeoEvalOut;
struct tTireStandStill;

enum {
    TIRE_NINSTANCES = 26      /* tire indices 0..25 of the whole combination */
};

/* What the tire computes, set by the corner from the car's simulation phase. Only modes 3, 5
 * and 6 see the real road; the others use the flat road. */
enum tTireCalcMode {
    TireCalcOff = 0,               /* phases 0, 9, 10, 11 */
    TireCalcInit = 1,              /* "SP Init" */
    TireCalcPrepModel = 2,         /* "SP PrepModel (KO)", "SP PrepModel" */
    TireCalcPrepOrientation = 3,   /* "SP PrepOrientation" */
    TireCalcPrepWhlPlane = 4,      /* "SP PrepWhlPlane" */
    TireCalcPrepWhlRoad = 5,       /* "SP PrepWhlRoad" */
    TireCalcSim = 6,               /* "SP Sim" */
    TireCalcEnd = 7,               /* "SP End" */
    TireCalcModelCheck = 8         /* the model check's own tabulation, not a phase */
};

/* Descriptor slot 9 of a tire kind holds OwnRoadContact: the kind evaluates the road and
 * transforms its forces itself. Slot 10, where a kind has one, holds its step of several tires
 * at once (tTireCalcGroupFunc), which Tire_CalcSet calls for the tires of that kind. */
enum { TIRE_SLOT_OWNROADCONTACT = 9, TIRE_SLOT_CALCGROUP = 10 };

/* The tire interface. The fields from P_v0_W to vBelt are what a tire FMU exchanges. */
struct tTireIF {
    double  P_v0_W[3];       /* m/s, contact-point velocity relative to the road, frame W */
    double  Rim_rotv;        /* rad/s, rim speed about the spin axis (vehicle) */
    double  Rim_turnv;       /* rad/s, carrier turning speed about the road normal */
    double  InclinAngle;     /* rad, wheel plane against the road normal */
    double  muRoad;          /* road friction at the contact point */
    double  Rim_rot;         /* rad, rim angle (vehicle) */
    double  Frc_W[3];        /* N, tire force on the wheel, frame W */
    double  Trq_W[3];        /* Nm, tire torque about the contact point, frame W */
    double  Slp;             /* longitudinal slip */
    double  Alpha;           /* rad, slip angle */
    double  TurnSlp;         /* 1/m */
    double  rBelt_eff;       /* m, effective rolling radius */
    double  vBelt;           /* m/s, belt speed */
    double  WC_t_0[3];       /* m, wheel centre, frame 0 (twin: shifted by TwinOffset_0) */
    double  WC_v_C[3];       /* m/s, wheel-centre velocity, frame C */
    double  C_omega_C[3];    /* rad/s, carrier angular velocity, frame C */
    double  C_Tr2Fr0[9];     /* frame C to frame 0; column 2 is the spin axis */
    double  Frc_C[3];        /* N, tire force at the wheel centre, frame C */
    double  Trq_C[3];        /* Nm, tire torque about the wheel centre, frame C */
    double  rLoaded;         /* m, wheel centre to contact point */
    int32_t onRoad;          /* road-area class: 0 off road, 1 lanes or junction, 2, 3 margins */
    double  P_t_0[3];        /* m, contact point, frame 0 */
    double  WC2P_0[3];       /* m, wheel centre to contact point, frame 0 */
    double  Nev_0[3];        /* road normal, frame 0 */
    double  W_Tr2Fr0[9];     /* frame W to frame 0 (columns x_W, y_W, Nev_0) */
    int32_t TireCalcMode;    /* tTireCalcMode */
    double  TwinOffset_0[3]; /* m, twin offset, frame 0 (zero for single tires) */
    double  TwinOffset_C[3]; /* m, twin offset, frame C */
    int32_t FlatRoad;        /* non-zero: the tire works on the flat road (its owner's flag) */
};

/* What a contact-point modifier gets and changes. */
struct tTireCPModIF {
    double  CP_0[3];         /* m, contact point, frame 0 */
    double  CP_Vel_0[3];     /* m/s, road surface velocity at the contact point */
    double  Nev_0[3];        /* road normal */
    double  Fric;            /* friction coefficient */
    int32_t onRoad;          /* road-area class */
};

/* A contact-point modifier attached to a tire (class TireCPMod), owned by the tire class. */
typedef void* (*tTireCPModNewFunc)(tInfo* inf, int tireNo, int side, int twin);
struct tTireCPMod {
    tTireCPModNewFunc    New;
    tModelCalcFunc       Calc;
    tModelDeleteFunc     Delete;
    tModelDeclQuantsFunc DeclQuants;
    void*                instance;
};

/* Rolling-resistance laws (tTireCommon::RollResistKind). */
enum {
    TireRollResist_None = 0,
    TireRollResist_TrqLoad = 1,
    TireRollResist_TrqVelocity = 2,
    TireRollResist_TrqLoadVel = 3
};

/* The first member of every kind instance. */
struct tTireCommon {
    int32_t TireNo;              /* wheel index 0..25 */
    int32_t Side;                /* +1 left, -1 right */
    int32_t Twin;                /* 1: the twin tire of a wheel */
    /* 1: the kind's step writes Frc_W.x, .y, Trq_W and vBelt on every way through it, so the
     * class contact leaves them to it; 0 (TireCommon_Init): the contact zeroes them and sets
     * vBelt from the kinematic rolling radius. */
    int32_t StepWritesForces;
    double  KinRollRadius;       /* m */
    double  RadialStiffness;     /* N/m */
    double  RadialDamping;       /* N s/m */
    int32_t RollResistKind;      /* TireRollResist_* */
    double  RollResistFactor;
    double  FLoadMax;            /* N */
    double  NomWidth;            /* m */
    double  NomRadius;           /* m, unloaded */
    double  RimRadius;           /* m */
    tTireStandStill* StandStill; /* owned by the kind */
    tTireCPMod*      CPMod;      /* owned by the class */
    tRoadEvalHandle* RoadHandle; /* the tire's own evaluation handle on the road of Env */
    tDDictEntry*     MuRoadQuant;/* the wheel's friction quantity (direct variable access) */
    /* Tires of one kind with one key go through the kind's group step together; a kind whose
     * step differs by the data set (form, use mode) gives each form its own key at New. */
    int32_t GroupKey;
};

/* The per-wheel tire object. */
struct tTire {
    tModelClassDescr Descr;      /* copy of the kind's descriptor; the class calls through it */
    void*            instance;   /* the kind instance, beginning with tTireCommon */
    tInfo*           tireFile;   /* the tire data set */
    tTireIF          IF;
};

/* The operations of a tire kind, stored in its descriptor slots. */
typedef void* (*tTireNewFunc)(tInfo* inf, const char* dir, int tireNo, int side, int twin);
typedef int   (*tTireCalcFunc)(void* inst, void* IF, double dt);   /* IF is a tTireIF */
/* the step of n tires of one kind: the kind instances and their interfaces */
typedef int   (*tTireCalcGroupFunc)(void* const* inst, void* const* IF, int n, double dt);

/* Registers every built-in tire kind (Dummy, RTTire, ZORTIRE, MF 5.2 and 6.1, the TameTire,
 * MF-Swift and FTire adapters) from one table; called from Vhcl_Register. */
void Tire_RegisterAll(void);
/* A tire's wheel name for messages and quantities: "" for a negative index or until a name
 * source is given. */
const char* Tire_WheelName(int tireNo);    /* 0..9 vehicle, 10..19 first trailer, 20.. second */
/* The names follow the vehicle class, which the vehicle knows: it gives the source (tire index
 * to name, NULL read as "") before any tire is made. */
typedef const char* (*tTireWheelNameFunc)(int tireNo);
void Tire_SetWheelNames(tTireWheelNameFunc names);
void Tire_Dummy_Register(void);
void Tire_RTTire_Register(void);   /* the real-time table tire, tire/TireRTTire.h */

/* Makes the tire of wheel tireNo (0..25) from its file: 0, -1 (the built-in dummy data set
 * was used), -2 (no or unknown kind), -3 (the kind's New failed). Only 0 stores the tire in the
 * tire table. side +1 for a left and -1 for a right wheel. A file that failed for the previous
 * wheel is not read again: the next wheel naming it gets the dummy data set silently. A
 * property file named by several wheels is parsed once per test run (tire 0 starts one). */
int  Tire_New(tTire* tire, const char* fname, int tireNo, int side, int twin);
int  Tire_NewFromFile(tTire* tire, const char* fname, int tireNo, int side, int twin);
/* Frees the kind instance with its road handle and attachment and clears the slots. A main
 * tire's data set stays with its parameter binding; a twin tire's goes with the tire. */
void Tire_Delete(tTire* tire);

/* Tire instances by tire index 0..25, filled by the vehicle (a second table for the twin tires).
 * Indices outside are ignored by the setters and give NULL from the getters. */
void   Tire_SetInstance(int idx, int twin, tTire* tire);
tTire* Tire_GetInstance(int idx, int twin);
tTire* Tire_Get(int idx);
void   Tire_DeleteInstance(int idx);   /* Tire_Delete, then the slot is cleared */

/* The calc mode of a car simulation phase. Inline: every corner asks it every cycle. */
inline int Tire_CalcModeOfPhase(int phase)
{
    static constexpr int modes[] = {TireCalcOff,        TireCalcInit,  TireCalcPrepModel,
                                    TireCalcPrepModel,  TireCalcPrepWhlPlane,
                                    TireCalcPrepOrientation, TireCalcPrepWhlRoad, TireCalcSim,
                                    TireCalcEnd};
    return phase >= 1 && phase <= 8 ? modes[phase] : TireCalcOff;
}
/* Writes the built-in dummy tire data set into inf. */
void Tire_WriteDummyDataSet(tInfo* inf);

void TireCommon_Init(tTireCommon* tc);
/* 0, or -1 for a NULL argument or a missing required key. */
int  TireCommon_Read(tTireCommon* tc, tInfo* inf, int tireNo, int side, int twin);
void TireCommon_WriteDims(tInfo* inf, double kinRollRadius, double radialStiffness,
                          double radialDamping, double fLoadMax, double nomWidth,
                          double nomRadius, double aspectRatio, double rimRadius);
/* 0 when the tire has a road evaluation handle or gets one; -1 with
 * "Tire <n>: failed to get road handle" otherwise. */
int  Tire_GetRoadHandle(tTireCommon* tc);
/* Releases the tire's road evaluation handle and clears it. */
void TireCommon_FreeRoad(tTireCommon* tc);

/* Contact point, contact frame, contact velocities and the radial force (Frc_W.z, not limited:
 * negative when the wheel lifts). The per-cycle path: no allocation. */
void Tire_RoadContact(tTireCommon* tc, tTireIF* IF, double dt);
/* A set of tires (a car's wheels) grouped once, when its tires are made, as their step takes
 * them: a tire whose kind does its road contact itself alone, the others in groups of at most
 * TIRE_NLANES of one kind's group step and key, whose contacts and steps go side by side. */
enum { TIRE_NLANES = 4, TIRE_SET_MAX = 16 };
struct tTireGroup {
    tTireCalcGroupFunc Step;     /* NULL: the kind has none, each tire takes its own step */
    int32_t            n;
    tTire*             T[TIRE_NLANES];
    tTireCommon*       Common[TIRE_NLANES];
    tTireIF*           IF[TIRE_NLANES];
    void*              Inst[TIRE_NLANES];   /* for Step: the kind instances and interfaces */
    void*              VIF[TIRE_NLANES];
};
struct tTireSet {
    int32_t    nOwn, nGroups;
    tTire*     Own[TIRE_SET_MAX];
    tTireGroup Groups[TIRE_SET_MAX];
};
/* Groups n <= TIRE_SET_MAX tires (NULL entries and tires without a kind instance are left
 * out); the tires stay where they are while the set is used. 0, or -1 for more tires. */
int  Tire_SetGroups(tTireSet* set, tTire* const* tires, int n);
/* The step of a set's tires: for each, the road contact, the kind's step and the force
 * transformation, or the kind's own step where it does its contact itself. The per-cycle path:
 * no allocation. */
void Tire_CalcSet(const tTireSet* set, double dt);
/* Frc_W, Trq_W to Frc_C, Trq_C about the (main) wheel centre. Inline: every wheel's step ends
 * with it. Written out element by element: scalar code, no pairs packed through the stack. */
inline void Tire_TransformForces(tTireCommon*, tTireIF* IF)
{
    const double* W = IF->W_Tr2Fr0;
    const double* C = IF->C_Tr2Fr0;
    const double* F = IF->Frc_W;
    const double* T = IF->Trq_W;
    const double F0 = W[0] * F[0] + W[1] * F[1] + W[2] * F[2];
    const double F1 = W[3] * F[0] + W[4] * F[1] + W[5] * F[2];
    const double F2 = W[6] * F[0] + W[7] * F[1] + W[8] * F[2];
    const double l0 = IF->WC2P_0[0] + IF->TwinOffset_0[0];
    const double l1 = IF->WC2P_0[1] + IF->TwinOffset_0[1];
    const double l2 = IF->WC2P_0[2] + IF->TwinOffset_0[2];
    /* the torque about the wheel centre: T0 + l x F0 */
    const double T0 = (W[0] * T[0] + W[1] * T[1] + W[2] * T[2]) + (l1 * F2 - l2 * F1);
    const double T1 = (W[3] * T[0] + W[4] * T[1] + W[5] * T[2]) + (l2 * F0 - l0 * F2);
    const double T2 = (W[6] * T[0] + W[7] * T[1] + W[8] * T[2]) + (l0 * F1 - l1 * F0);
    IF->Frc_C[0] = C[0] * F0 + C[3] * F1 + C[6] * F2;
    IF->Frc_C[1] = C[1] * F0 + C[4] * F1 + C[7] * F2;
    IF->Frc_C[2] = C[2] * F0 + C[5] * F1 + C[8] * F2;
    IF->Trq_C[0] = C[0] * T0 + C[3] * T1 + C[6] * T2;
    IF->Trq_C[1] = C[1] * T0 + C[4] * T1 + C[7] * T2;
    IF->Trq_C[2] = C[2] * T0 + C[5] * T1 + C[8] * T2;
}

/* The contact-point modifier of a tire file ("TireCPMod.Kind"); NULL for none. */
tTireCPMod* TireCPMod_New(tInfo* inf, int tireNo, int side, int twin);
/* Passes a road result through the modifier; the resulting road-area class. */
int  TireCPMod_Calc(tTireCPMod* cp, tRoadGeoEvalOut* road, double dt, double vel[3]);
void TireCPMod_Delete(tTireCPMod* cp);

#endif

/*
 * The model records of the multibody suspension kinds "TwistBeam" (a non-steered twist-beam
 * axle, 14 coordinates: each trailing arm joined to the torsion beam by a joint with three
 * torsion springs) and "TwistBeamExtend" (the arms held to the beam by bushings instead, 20
 * coordinates), and their equation functions. The kind's New fills the record and the
 * coordinate tables qRef, qpRef, qppRef; the equation functions write the kinematic results,
 * A, B and the accelerations.
 *
 * Both records begin with the same twist-beam part (tSuspTwistBeam_Core), so that one set of
 * kind hooks serves both.
 *
 * Coordinates (TwistBeam): 0..2 TorsBeam t; 3..5 TorsBeam rotations z, x, y; 6..8 TrlArmL
 * rotations z, y, x; 9 WCL r_z; 10..12 TrlArmR; 13 WCR r_z. TwistBeamExtend: 0..2 TorsBeam t;
 * 3..5 TrlArmL t; 6..8 TrlArmR t; 9..11 TorsBeam rotations z, x, y; 12..14 TrlArmL z, y, x;
 * 15 WCL r_z; 16..18 TrlArmR; 19 WCR r_z.
 *
 * The one-time terms of the implicit step (Init) are kept in each record, not once per kind,
 * so that two axles of one kind keep their own.
 *
 * Threads: New (start thread) writes everything, the one-time terms included; afterwards the
 * main thread's Calc writes the kinematic results, A, B and the accelerations. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBS_TWISTBEAM_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBS_TWISTBEAM_H

#include "vehicle/mbs_susp/SuspMBSEqns.h"

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/mbs/Mbs.h"

enum { SUSP_TWISTBEAM_NQ = 14, SUSP_TWISTBEAMEXT_NQ = 20 };

/* A moving body's state; angles are stored by axis x, y, z whatever their sequence. */
struct tSuspTB_State {
    double t[3], v[3], a[3];                   /* m, m/s, m/s^2 (translating bodies only) */
    double r[3], rv[3], ra[3];                 /* rad, rad/s, rad/s^2 */
    double Tr2Fr0[9];                          /* row-major */
};

/* Everything of one side. */
struct tSuspTB_Side {
    tMassBody Wheel, Carrier, TrailArm;
    tMassBody Damper, Spring;                  /* generalised carrier only */
    tSuspTB_State WC;                          /* the carrier: r_z against its arm */
    tSuspTB_State TrlArm;                      /* r_zyx against the beam (and t: Extend) */
    struct { double t[3]; double Tr2Fr0[9]; double Frc2WC[3], Trq2WC[3]; } Whl;

    double StaticCamber, StaticToe;            /* rad */
    /* arm-to-beam joint (TwistBeam only): torsion per axis, preload angles */
    double cT_TA[3], kT_TA[3], r0_TA[3];       /* N m/rad, N m s/rad, rad */
    double Trq2TorsBeam[3];                    /* N m */
    /* carrier-to-arm joint: only the z components act */
    double cT_WC[3], kT_WC[3], rz0_WC;
    double Trq2TrailArm[3];                    /* N m, x and y stay 0 */

    /* design vectors, m (each the second point minus the first) */
    double TrsBeam2TrlArm[3], TrlArm2TrsBeam[3];
    double TrlArm2Carrier[3], Carrier2TrlArm[3], Carrier2Wheel[3];
    double Vhcl2TrlArm[3], TrlArm2Vhcl[3];
    double Vhcl2Spring[3], Vhcl2Damper[3], Carrier2Spring[3], Carrier2Damper[3];
    double Wheel2Plung[3];

    /* attachment points */
    tSuspMBS_Pnt TrlArm2VhclP, Vhcl2TrlArmP;   /* arm-to-vehicle bushing */
    tSuspMBS_Pnt TrlArmBush2TorsBeamP, TorsBeam2TrlArmP;   /* arm-to-beam bushing (Extend) */
    tSuspMBS_Pnt SpringUppP, SpringLowP, DampUppP, DampLowP;
    tSuspMBS_Pnt Wheel2PlungP;

    tSuspMBS_Bush Bush2Vhcl;
    tSuspMBS_Bush Bush2TorsBeam;               /* Extend only */

    /* force vectors, N: on the vehicle at the upper point, and the reaction on the carrier */
    double SpringFrc[3], SpringFrcWC[3];
    double DamperFrc[3], DamperFrcWC[3];
    double Frc2Wheel;                          /* N, tire link force */
    double tz_RefWheel2WC;                     /* m, z of the current wheel centre */
    const tSuspMBS_TireRad* Tire;              /* the frame's tire link of this side */
};

struct tSuspTwistBeam_Core {
    int SuspNo;
    int CalcMode;
    int OSRate;
    double dano;                               /* acceleration weight */
    double Vehicle_Tr2Fr0[9];                  /* the identity */
    tMassBody TorsBeam;
    tSuspTB_State Beam;                        /* t and r_zxy against the vehicle */
    double Vhcl2TorsBeam[3];
    tSuspTB_Side S[2];                         /* left, right */
};

/* The constant terms of the implicit step: force derivatives by the coordinates (K) and by
 * the rates (D), row-major, from the design position. */
template <int N> struct tSuspTB_InitTerms {
    int Done;                                  /* 1 once Init ran on this record */
    double K[N * N];
    double D[N * N];
};

struct tSuspMBS_TwistBeam {
    tSuspTwistBeam_Core C;
    double A[SUSP_TWISTBEAM_NQ * SUSP_TWISTBEAM_NQ];
    double B[SUSP_TWISTBEAM_NQ];
    double* qRef[SUSP_TWISTBEAM_NQ];
    double* qpRef[SUSP_TWISTBEAM_NQ];
    double* qppRef[SUSP_TWISTBEAM_NQ];
    tSuspTB_InitTerms<SUSP_TWISTBEAM_NQ> Init;
    tMbsWork Mbs;                              /* evaluator workspace of this record */
};

struct tSuspMBS_TwistBeamExtend {
    tSuspTwistBeam_Core C;
    double A[SUSP_TWISTBEAMEXT_NQ * SUSP_TWISTBEAMEXT_NQ];
    double B[SUSP_TWISTBEAMEXT_NQ];
    double* qRef[SUSP_TWISTBEAMEXT_NQ];
    double* qpRef[SUSP_TWISTBEAMEXT_NQ];
    double* qppRef[SUSP_TWISTBEAMEXT_NQ];
    tSuspTB_InitTerms<SUSP_TWISTBEAMEXT_NQ> Init;
    tMbsWork Mbs;                              /* evaluator workspace of this record */
};

/* The equation functions (vehicle/generated). */
void Susp_TwistBeam_MV_Kin_Calc(tSuspMBS_TwistBeam* m);
void Susp_TwistBeam_MV_Dyn_Calc(tSuspMBS_TwistBeam* m, double h, double dano);
void Susp_TwistBeam_MV_Init_Calc(tSuspMBS_TwistBeam* m);
void Susp_TwistBeamExtend_MV_Kin_Calc(tSuspMBS_TwistBeamExtend* m);
void Susp_TwistBeamExtend_MV_Dyn_Calc(tSuspMBS_TwistBeamExtend* m, double h, double dano);
void Susp_TwistBeamExtend_MV_Init_Calc(tSuspMBS_TwistBeamExtend* m);

/* The equation set a kind calls; tests replace it with a double of their own. */
template <class M> using tSuspTB_Eqns = tSuspMBS_Eqns<M>;
tSuspTB_Eqns<tSuspMBS_TwistBeam>* SuspKnC_TwistBeam_Eqns(void);
tSuspTB_Eqns<tSuspMBS_TwistBeamExtend>* SuspKnC_TwistBeamExtend_Eqns(void);

/* The kinds' operations (vehicle/mbs_susp/SuspKnC_TwistBeam*.cpp, on SuspMBSFrame.h). */
struct tInfo;
struct tSuspKnCCfg;
struct tSuspKnCIF;
struct tSuspMBSFrame;
int   SuspKnC_TwistBeam_Register(void);
void* SuspKnC_TwistBeam_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_TwistBeam_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_TwistBeam_Delete(void* inst);
void  SuspKnC_TwistBeam_SendAnim(void* inst, int a, int b);
void  SuspKnC_TwistBeam_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_TwistBeam_PreloadResidual(const double* x, double* f, void* ctx);
tSuspMBS_TwistBeam* SuspKnC_TwistBeam_Model(void* inst);
/* The animation message of an instance (196 bytes). */
const unsigned char* SuspKnC_TwistBeam_AnimMsg(void* inst);

int   SuspKnC_TwistBeamExtend_Register(void);
void* SuspKnC_TwistBeamExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_TwistBeamExtend_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_TwistBeamExtend_Delete(void* inst);
void  SuspKnC_TwistBeamExtend_SendAnim(void* inst, int a, int b);
void  SuspKnC_TwistBeamExtend_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_TwistBeamExtend_PreloadResidual(const double* x, double* f, void* ctx);
tSuspMBS_TwistBeamExtend* SuspKnC_TwistBeamExtend_Model(void* inst);
const unsigned char* SuspKnC_TwistBeamExtend_AnimMsg(void* inst);

#endif

/*
 * The model record of the multibody suspension kind "DoubleWishboneExtend": the steered
 * double-wishbone axle whose lower wishbones, stabiliser bar and steering box sit on a subframe
 * (four bushings to the vehicle, two to the steering box); per side a carrier on a lower and an
 * upper wishbone (two bushings each), a tie rod to the rack, spring, damper, a stabiliser bar
 * half with its link; 45 coordinates. The kind's New fills the record and the coordinate tables
 * qRef, qpRef, qppRef; the equation functions write the kinematic results, A, B and the
 * accelerations.
 *
 * Coordinates: 0..2 WCL t; 3..5 WCR t; 6..8 StrBox t; 9..11 Subframe t; 12..14 WishLowL
 * rotations z, y, x; 15..17 WishUppL z, y, x; 18, 19 StrRodL z, x; 20, 21 StbLinkL y, x;
 * 22 StbBarL y; 23..25 WCL rotations z, x, y; 26..39 the right twins of 12..25; 40, 41 StrBox
 * z, x; 42..44 Subframe z, y, x.
 *
 * Threads: New (start thread) writes everything, dQdq and dQdqp last; afterwards the main
 * thread's Calc writes the kinematic results, the rack's travel, A, B, the accelerations and the
 * workspace Mbs, and only reads dQdq and dQdqp. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBS_DOUBLEWISHBONEEXTEND_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBS_DOUBLEWISHBONEEXTEND_H

#include "vehicle/mbs_susp/SuspMBSEqns.h"

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/mbs/Mbs.h"

enum { SUSP_DWX_NQ = 45, SUSP_DWX_NPRE = 43 };

/* A moving body's state; angles are stored by axis x, y, z whatever their sequence. */
struct tSuspDWX_State {
    double t[3], v[3], a[3];                   /* m, m/s, m/s^2 (translating bodies only) */
    double r[3], rv[3], ra[3];                 /* rad, rad/s, rad/s^2 */
    double Tr2Fr0[9];                          /* row-major */
};

/* The five bushings of a side that its kinematics map follows, in the map's order. */
enum { DWX_BUSH_LOWF = 0, DWX_BUSH_LOWR, DWX_BUSH_UPPF, DWX_BUSH_UPPR, DWX_BUSH_ROD, DWX_BUSH_NMAP };
/* The subframe's bushings: four to the vehicle, two to the steering box. */
enum { DWX_SUB_FL = 0, DWX_SUB_RL, DWX_SUB_FR, DWX_SUB_RR, DWX_SUB_BOXL, DWX_SUB_BOXR, DWX_SUB_N };

/* Everything of one side. */
struct tSuspDWX_Side {
    tMassBody Wheel, Carrier, WishLow, WishUpp, SteerRod, StabiBar, StabiLink;
    tMassBody Damper, Spring;                  /* generalised carrier only */
    tSuspDWX_State WC, WishLowS, WishUppS, StrRodS, StbBarS, StbLinkS;
    struct { double t[3]; double Tr2Fr0[9]; double Frc2WC[3], Trq2WC[3]; } Whl;

    double StaticCamber, StaticToe;            /* rad */
    int SpringFrcOnWC, DamperFrcOnWC, BushFrcOnWC;

    /* design vectors, m (each the second point minus the first's centre of gravity) */
    double Vhcl2Carrier[3], Sub2StabiBar[3], Vhcl2Spring[3], Vhcl2Damper[3];
    double Carrier2Wheel[3], Carrier2WishLow[3], Carrier2WishUpp[3], Carrier2StrRod[3],
        Carrier2StLink[3], Carrier2Spring[3], Carrier2Damper[3];
    double WishLow2Carrier[3], WishUpp2Carrier[3], StrRod2Carrier[3];
    double Sub2WishF[3], Sub2WishR[3], WishLow2SubF[3], WishLow2SubR[3];
    double Vhcl2WishUppF[3], Vhcl2WishUppR[3], WishUpp2VhclF[3], WishUpp2VhclR[3];
    double WishLow2StLink[3], WishLow2Spring[3], WishLow2Damper[3];
    double StrRack2StrRod[3], StrRod2StrRack[3];
    double StBar2StLink[3], StLink2StBar[3], StLink2Carrier[3];
    double Wheel2Plung[3];

    /* attachment points: the body's end at its bushing and the partner's */
    tSuspMBS_Pnt WishLow2SubFP, Sub2WishFP, WishLow2SubRP, Sub2WishRP;
    tSuspMBS_Pnt WishUpp2VhclFP, Vhcl2WishUppFP, WishUpp2VhclRP, Vhcl2WishUppRP;
    tSuspMBS_Pnt StrRod2StrRackP, StrRack2StrRodP;
    tSuspMBS_Pnt StLinkP, Carrier2StLinkP, WishLow2StLinkP;
    tSuspMBS_Pnt SpringUppP, SpringLowWCP, SpringLowWLP, DampUppP, DampLowWCP, DampLowWLP;
    tSuspMBS_Pnt Wheel2PlungP;

    tSuspMBS_Bush Bush[DWX_BUSH_NMAP];         /* lower F, R (to the subframe); upper F, R; rod */
    tSuspMBS_Bush BushStabiLink;

    /* force vectors, N: on the vehicle at the upper point, and the reaction on the carrier or
     * on the lower wishbone (the other place keeps its last value) */
    double SpringFrc[3], SpringFrcWC[3], SpringFrcWL[3];
    double DamperFrc[3], DamperFrcWC[3], DamperFrcWL[3];
    /* the stabiliser-link bushing's load on the carrier or wishbone (bushing axes) and on the
     * link (global axes) */
    double StLinkFrcWC[3], StLinkTrqWC[3], StLinkFrcWL[3], StLinkTrqWL[3];
    double StLinkFrc_0[3], StLinkTrq_0[3];
    double FrcSecSpring;                       /* N, the carrier's secondary spring force */
    double Frc2Wheel;                          /* N, tire link force */
    double tz_RefWheel2WishLow;                /* m */
    const tSuspMBS_TireRad* Tire;              /* the frame's tire link of this side */
};

struct tSuspMBS_DoubleWishboneExtend {
    int CornerIdx;
    int WithSteering;                          /* always 1 once set up */
    int CalcMode;
    int OSRate;
    double dano;                               /* acceleration weight */
    double Vehicle_Tr2Fr0[9];                  /* the identity */
    tSuspDWX_Side S[2];                        /* left, right */
    tMassBody SteerRack, SteerBox, Subframe;
    tSuspDWX_State Rack;                       /* travel t[1], v[1], a[1]; the box's rotation */
    tSuspDWX_State StrBox, Sub;
    double Trq_y;                              /* N m, stabiliser torque */
    /* design vectors of the shared bodies, m */
    double Vhcl2Sub[3], Vhcl2StrBox[3], StrBox2StrRack[3];
    double Vhcl2SubP[4][3], Sub2Vhcl[4][3];    /* FL, RL, FR, RR */
    double Sub2StrBox[2][3], StrBox2Sub[2][3]; /* L, R */
    tSuspMBS_Pnt Vhcl2SubPt[4], SubPt2Vhcl[4]; /* the body mounts' ends: vehicle, subframe */
    tSuspMBS_Pnt Sub2StrBoxP[2], StrBox2SubP[2];
    tSuspMBS_Bush SubBush[DWX_SUB_N];
    int SpringFrcOnWC, DamperFrcOnWC;
    double A[SUSP_DWX_NQ * SUSP_DWX_NQ];
    double B[SUSP_DWX_NQ];
    double* qRef[SUSP_DWX_NQ];
    double* qpRef[SUSP_DWX_NQ];
    double* qppRef[SUSP_DWX_NQ];
    /* the force elements' Jacobians on A's pattern (lower triangle), written once in New */
    double dQdq[SUSP_DWX_NQ * SUSP_DWX_NQ];
    double dQdqp[SUSP_DWX_NQ * SUSP_DWX_NQ];
    tMbsWork Mbs;                              /* evaluator workspace of this record */
};

/* The equation functions (vehicle/generated/Susp_DoubleWishboneExtend.cpp). */
void Susp_DoubleWishboneExtend_MV_Kin_Calc(tSuspMBS_DoubleWishboneExtend* m);
void Susp_DoubleWishboneExtend_MV_Dyn_Calc(tSuspMBS_DoubleWishboneExtend* m, double h, double dano);
void Susp_DoubleWishboneExtend_MV_Init_Calc(tSuspMBS_DoubleWishboneExtend* m);

/* The equation set the kind calls; tests replace it with a double of their own. */
using tSuspDWX_Eqns = tSuspMBS_Eqns<tSuspMBS_DoubleWishboneExtend>;
tSuspDWX_Eqns* SuspKnC_DoubleWishboneExtend_Eqns(void);

/* The kind's operations (vehicle/mbs_susp/SuspKnC_DoubleWishboneExtend.cpp). */
struct tInfo;
struct tSuspKnCCfg;
struct tSuspKnCIF;
struct tSuspMBSFrame;
struct tSuspMBSCtx;
/* The residuals' context: the model, the left and the right interface record. */
typedef tSuspMBSCtx SuspKnC_DoubleWishboneExtend_NewtonCtx;
int   SuspKnC_DoubleWishboneExtend_Register(void);
void* SuspKnC_DoubleWishboneExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey,
                                       const char* stem);
int   SuspKnC_DoubleWishboneExtend_Calc(void* inst, tSuspKnCIF* left, tSuspKnCIF* right, double dt);
void  SuspKnC_DoubleWishboneExtend_Delete(void* inst);
void  SuspKnC_DoubleWishboneExtend_Anim(void* inst, int a, int b);
void  SuspKnC_DoubleWishboneExtend_Eval(void* inst, tSuspKnCIF* left, tSuspKnCIF* right, double h,
                                        int withOutputs);
void  SuspKnC_DoubleWishboneExtend_StaticResidual(const double* x, double* f, void* ctx);
void  SuspKnC_DoubleWishboneExtend_StartResidual(const double* x, double* f, void* ctx);
void  SuspKnC_DoubleWishboneExtend_IterReport(int nIter, int n, const double* x, const double* f);
void  SuspKnC_DoubleWishboneExtend_DefQuants(void* inst);
tSuspMBS_DoubleWishboneExtend* SuspKnC_DoubleWishboneExtend_Model(void* inst);
/* The animation message of an instance (516 bytes). */
const unsigned char* SuspKnC_DoubleWishboneExtend_AnimMsg(void* inst);

#endif

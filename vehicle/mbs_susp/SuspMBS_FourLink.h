/*
 * The model records of the multibody suspension kinds "FourLink" (a non-steered four-link axle,
 * 38 coordinates) and "FourLinkExtend" (the same axle on a subframe, 44 coordinates), and their
 * equation functions. The kind's New fills the record and the coordinate tables qRef, qpRef,
 * qppRef; the equation functions write the kinematic results, A, B and the accelerations.
 *
 * Both records begin with the same four-link part (tSuspFourLink_Core), so that one set of kind
 * hooks serves both; the extended record adds the subframe.
 *
 * Coordinates (FourLink): 0..2 WCL t; 3..5 WCR t; 6..8 WishLowL z, x, y; 9..11 WishUppL;
 * 12 TrlArmL z; 13..15 StrRodL z, x, y; 16, 17 StbLinkL y, x; 18 StbBarL y; 19..21 WCL
 * rotations z, x, y; 22..37 the right twins of 6..21. FourLinkExtend inserts the subframe's
 * translations as 6..8 and appends its rotations z, y, x as 41..43.
 *
 * Threads: New (start thread) writes everything (Jq, Jqp only there); afterwards the main
 * thread's Calc writes the kinematic results, A, B, the accelerations and the workspace Mbs.
 * No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBS_FOURLINK_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBS_FOURLINK_H

#include "vehicle/mbs_susp/SuspMBSEqns.h"

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/mbs/Mbs.h"

enum { SUSP_FOURLINK_NQ = 38, SUSP_FOURLINKEXT_NQ = 44 };

/* A moving body's state; angles are stored by axis x, y, z whatever their sequence. */
struct tSuspFL_State {
    double t[3], v[3], a[3];                   /* m, m/s, m/s^2 (translating bodies only) */
    double r[3], rv[3], ra[3];                 /* rad, rad/s, rad/s^2 */
    double Tr2Fr0[9];                          /* row-major */
};

/* Everything of one side. */
struct tSuspFL_Side {
    tMassBody Wheel, Carrier, WishLow, WishUpp, SteerRod, TrailArm, StabiBar, StabiLink;
    tMassBody Damper, Spring;                  /* generalised carrier only */
    tSuspFL_State WC, WishLowS, WishUppS, StrRodS, TrlArmS, StbBarS, StbLinkS;
    struct { double t[3]; double Tr2Fr0[9]; double Frc2WC[3], Trq2WC[3]; } Whl;

    double StaticCamber, StaticToe;            /* rad */
    double cT, kT;                             /* trailing-arm torsion, N m/rad, N m s/rad */
    double Trq2WC_z;                           /* N m, trailing-arm torque */
    int SpringFrcOnWC, DamperFrcOnWC, BushFrcOnWC;

    /* design vectors, m (each the second point minus the first) */
    double Vhcl2Carrier[3], Vhcl2StabiBar[3], Vhcl2TrlArm[3], Vhcl2StrRod[3], Vhcl2WishLow[3],
        Vhcl2WishUpp[3], Vhcl2Spring[3], Vhcl2Damper[3];
    double Carrier2Wheel[3], Carrier2WishLow[3], Carrier2WishUpp[3], Carrier2StrRod[3],
        Carrier2TrlArm[3], Carrier2StLink[3], Carrier2Spring[3], Carrier2Damper[3];
    double WishLow2Carrier[3], WishUpp2Carrier[3], StrRod2Carrier[3], TrlArm2Carrier[3];
    double WishLow2Vhcl[3], WishUpp2Vhcl[3], StrRod2Vhcl[3], TrlArm2Vhcl[3];
    double WishLow2StLink[3], WishLow2Spring[3], WishLow2Damper[3];
    double StBar2StLink[3], StLink2StBar[3], StLink[3];
    double Wheel2Plung[3];

    /* attachment points: the link's end at its bushing and the other body's end */
    tSuspMBS_Pnt WishLow2VhclP, Vhcl2WishLowP, WishUpp2VhclP, Vhcl2WishUppP, StrRod2VhclP,
        Vhcl2StrRodP, TrlArm2VhclP, Vhcl2TrlArmP, StLinkP, Carrier2StLinkP, WishLow2StLinkP;
    tSuspMBS_Pnt SpringUppP, SpringLowWCP, SpringLowWLP, DampUppP, DampLowWCP, DampLowWLP;
    tSuspMBS_Pnt Wheel2PlungP;

    tSuspMBS_Bush BushWishLow, BushWishUpp, BushSteerRod, BushTrailArm, BushStabiLink;

    /* force vectors, N: on the vehicle at the upper point, and the reaction on the carrier or
     * on the lower wishbone (the other slot stays 0) */
    double SpringFrc[3], SpringFrcWC[3], SpringFrcWL[3];
    double DamperFrc[3], DamperFrcWC[3], DamperFrcWL[3];
    /* the stabiliser-link bushing's load on the carrier or wishbone (bushing axes) and on the
     * link (global axes) */
    double StLinkFrcWC[3], StLinkTrqWC[3], StLinkFrcWL[3], StLinkTrqWL[3];
    double StLinkFrc_0[3], StLinkTrq_0[3];
    double Frc2Wheel;                          /* N, tire link force */
    const tSuspMBS_TireRad* Tire;              /* the frame's tire link of this side */
};

struct tSuspFourLink_Core {
    int SuspNo;
    int CalcMode;
    int OSRate;
    double dano;                               /* acceleration weight */
    double Vehicle_Tr2Fr0[9];                  /* the identity */
    tSuspFL_Side S[2];                         /* left, right */
    double Trq_y;                              /* N m, stabiliser torque */
};

struct tSuspMBS_FourLink {
    tSuspFourLink_Core C;
    double A[SUSP_FOURLINK_NQ * SUSP_FOURLINK_NQ];
    double B[SUSP_FOURLINK_NQ];
    double* qRef[SUSP_FOURLINK_NQ];
    double* qpRef[SUSP_FOURLINK_NQ];
    double* qppRef[SUSP_FOURLINK_NQ];
    /* the frozen force Jacobians (lower triangle on A's pattern), written once by Init */
    double Jq[SUSP_FOURLINK_NQ * SUSP_FOURLINK_NQ];
    double Jqp[SUSP_FOURLINK_NQ * SUSP_FOURLINK_NQ];
    tMbsWork Mbs;                              /* evaluator workspace of this record */
};
typedef tSuspMBS_FourLink tSuspFourLinkMV;

struct tSuspMBS_FourLinkExtend {
    tSuspFourLink_Core C;
    tMassBody Subframe;
    tSuspFL_State Subfrm;                      /* r_zyx */
    double Vhcl2Sub[3], Vhcl2SubB[4][3], Sub2Bush[4][3];   /* FL, RL, FR, RR */
    tSuspMBS_Pnt Sub2BushP[4], Vhcl2BushP[4];
    tSuspMBS_Bush BushSub[4];                  /* FL, RL, FR, RR */
    double A[SUSP_FOURLINKEXT_NQ * SUSP_FOURLINKEXT_NQ];
    double B[SUSP_FOURLINKEXT_NQ];
    double* qRef[SUSP_FOURLINKEXT_NQ];
    double* qpRef[SUSP_FOURLINKEXT_NQ];
    double* qppRef[SUSP_FOURLINKEXT_NQ];
    /* the force Jacobians (lower triangle on A's pattern), written once by Init */
    double Jq[SUSP_FOURLINKEXT_NQ * SUSP_FOURLINKEXT_NQ];
    double Jqp[SUSP_FOURLINKEXT_NQ * SUSP_FOURLINKEXT_NQ];
    tMbsWork Mbs;                              /* evaluator workspace of this record */
    double Joint2WishLow[2][3], Joint2WishUpp[2][3];   /* m, the carriers' ball joints, L, R */
};

/* The equation functions (vehicle/generated). */
void Susp_FourLink_MV_Kin_Calc(tSuspMBS_FourLink* m);
void Susp_FourLink_MV_Dyn_Calc(tSuspMBS_FourLink* m, double h, double dano);
void Susp_FourLink_MV_Init_Calc(tSuspMBS_FourLink* m);
void Susp_FourLinkExtend_MV_Kin_Calc(tSuspMBS_FourLinkExtend* m);
void Susp_FourLinkExtend_MV_Dyn_Calc(tSuspMBS_FourLinkExtend* m, double h, double dano);
void Susp_FourLinkExtend_MV_Init_Calc(tSuspMBS_FourLinkExtend* m);

/* The equation set a kind calls; tests replace it with a double of their own. */
template <class M> using tSuspFL_Eqns = tSuspMBS_Eqns<M>;
tSuspFL_Eqns<tSuspMBS_FourLink>* SuspKnC_FourLink_Eqns(void);
tSuspFL_Eqns<tSuspMBS_FourLinkExtend>* SuspKnC_FourLinkExtend_Eqns(void);

/* The kinds' operations (vehicle/mbs_susp/SuspKnC_FourLink*.cpp, on SuspMBSFrame.h). */
struct tInfo;
struct tSuspKnCCfg;
struct tSuspKnCIF;
struct tSuspMBSFrame;
int   SuspKnC_FourLink_Register(void);
void* SuspKnC_FourLink_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_FourLink_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_FourLink_Delete(void* inst);
void  SuspKnC_FourLink_SendAnim(void* inst, int a, int b);
void  SuspKnC_FourLink_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_FourLink_PreloadResidual(const double* x, double* f, void* ctx);
tSuspMBS_FourLink* SuspKnC_FourLink_Model(void* inst);
/* The animation message of an instance (468 bytes). */
const unsigned char* SuspKnC_FourLink_AnimMsg(void* inst);

int   SuspKnC_FourLinkExtend_Register(void);
void* SuspKnC_FourLinkExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_FourLinkExtend_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_FourLinkExtend_Delete(void* inst);
void  SuspKnC_FourLinkExtend_SendAnim(void* inst, int a, int b);
void  SuspKnC_FourLinkExtend_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_FourLinkExtend_PreloadResidual(const double* x, double* f, void* ctx);
tSuspMBS_FourLinkExtend* SuspKnC_FourLinkExtend_Model(void* inst);
const unsigned char* SuspKnC_FourLinkExtend_AnimMsg(void* inst);

int   SuspKnC_FourLinkModExtend_Register(void);
void* SuspKnC_FourLinkModExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_FourLinkModExtend_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_FourLinkModExtend_Delete(void* inst);
void  SuspKnC_FourLinkModExtend_SendAnim(void* inst, int a, int b);

#endif

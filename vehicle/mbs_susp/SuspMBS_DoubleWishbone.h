/*
 * The model record of the multibody suspension kind "DoubleWishbone" (per side a carrier
 * guided by a lower and an upper wishbone on two bushings each, a steering rod to a common
 * rack, spring, damper, a stabiliser bar half with its link; 34 coordinates) and its equation
 * functions. The kind's New fills the record and the coordinate tables qRef, qpRef, qppRef; the
 * equation functions write the kinematic results, A, B and the accelerations.
 *
 * Coordinates: 0..2 WCL t; 3..5 WCR t; 6..8 WishLowL rotations z, y, x; 9..11 WishUppL z, y, x;
 * 12, 13 StrRodL z, x; 14, 15 StbLinkL y, x; 16 StbBarL y; 17..19 WCL rotations z, x, y;
 * 20..33 the right twins of 6..19.
 *
 * Threads: New (start thread) writes everything, dQdq and dQdqp last; afterwards the main
 * thread's Calc writes the kinematic results, the rack's travel, A, B, the accelerations and the
 * workspace Mbs, and only reads dQdq and dQdqp. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBS_DOUBLEWISHBONE_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBS_DOUBLEWISHBONE_H

#include "vehicle/mbs_susp/SuspMBSEqns.h"

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/mbs/Mbs.h"

enum { SUSP_DOUBLEWISHBONE_NQ = 34 };

/* A moving body's state; angles are stored by axis x, y, z whatever their sequence. */
struct tSuspDW_State {
    double t[3], v[3], a[3];                   /* m, m/s, m/s^2 (translating bodies only) */
    double r[3], rv[3], ra[3];                 /* rad, rad/s, rad/s^2 */
    double Tr2Fr0[9];                          /* row-major */
};

/* The five bushings of a side that its kinematics map follows, in the map's order. */
enum { DW_BUSH_LOWF = 0, DW_BUSH_LOWR, DW_BUSH_UPPF, DW_BUSH_UPPR, DW_BUSH_ROD, DW_BUSH_NMAP };

/* Everything of one side. */
struct tSuspDW_Side {
    tMassBody Wheel, Carrier, WishLow, WishUpp, SteerRod, StabiBar, StabiLink;
    tMassBody Damper, Spring;                  /* generalised carrier only */
    tSuspDW_State WC, WishLowS, WishUppS, StrRodS, StbBarS, StbLinkS;
    struct { double t[3]; double Tr2Fr0[9]; double Frc2WC[3], Trq2WC[3]; } Whl;

    double StaticCamber, StaticToe;            /* rad */
    int SpringFrcOnWC, DamperFrcOnWC, BushFrcOnWC;

    /* design vectors, m (each the second point minus the first) */
    double Vhcl2Carrier[3], Vhcl2StabiBar[3], Vhcl2WishLowF[3], Vhcl2WishLowR[3],
        Vhcl2WishUppF[3], Vhcl2WishUppR[3], Vhcl2Spring[3], Vhcl2Damper[3];
    double Carrier2Wheel[3], Carrier2WishLow[3], Carrier2WishUpp[3], Carrier2StrRod[3],
        Carrier2StLink[3], Carrier2Spring[3], Carrier2Damper[3];
    double WishLow2Carrier[3], WishUpp2Carrier[3], StrRod2Carrier[3];
    double WishLow2VhclF[3], WishLow2VhclR[3], WishUpp2VhclF[3], WishUpp2VhclR[3];
    double WishLow2StLink[3], WishLow2Spring[3], WishLow2Damper[3];
    double StrRack2StrRod[3], StrRod2StrRack[3];
    double StBar2StLink[3], StLink2StBar[3], StLink2Carrier[3];
    double Wheel2Plung[3];

    /* attachment points: the body's end at its bushing and the partner's */
    tSuspMBS_Pnt WishLow2VhclFP, Vhcl2WishLowFP, WishLow2VhclRP, Vhcl2WishLowRP;
    tSuspMBS_Pnt WishUpp2VhclFP, Vhcl2WishUppFP, WishUpp2VhclRP, Vhcl2WishUppRP;
    tSuspMBS_Pnt StrRod2StrRackP, StrRack2StrRodP;
    tSuspMBS_Pnt StLinkP, Carrier2StLinkP, WishLow2StLinkP;
    tSuspMBS_Pnt SpringUppP, SpringLowWCP, SpringLowWLP, DampUppP, DampLowWCP, DampLowWLP;
    tSuspMBS_Pnt Wheel2PlungP;

    tSuspMBS_Bush Bush[DW_BUSH_NMAP];          /* lower F, R; upper F, R; rod to rack */
    tSuspMBS_Bush BushStabiLink;

    /* force vectors, N: on the vehicle at the upper point, and the reaction on the carrier or
     * on the lower wishbone (the other place keeps its last value) */
    double SpringFrc[3], SpringFrcWC[3], SpringFrcWL[3];
    double DamperFrc[3], DamperFrcWC[3], DamperFrcWL[3];
    /* the stabiliser-link bushing's load on the carrier or wishbone (bushing axes) and on the
     * link (global axes) */
    double StLinkFrcWC[3], StLinkTrqWC[3], StLinkFrcWL[3], StLinkTrqWL[3];
    double StLinkFrc_0[3], StLinkTrq_0[3];
    double Frc2Wheel;                          /* N, tire link force */
    double tz_RefWheel2WishLow;                /* m */
    const tSuspMBS_TireRad* Tire;              /* the frame's tire link of this side */
};

struct tSuspMBS_DoubleWishbone {
    int SuspNo;
    int WithSteering;                          /* the key's value as read */
    int CalcMode;
    int Integrator;                            /* 1: LEIF, the only one */
    int OSRate;
    double dano;                               /* acceleration weight */
    double Vehicle_Tr2Fr0[9];                  /* the identity */
    tSuspDW_Side S[2];                         /* left, right */
    tMassBody SteerRack;
    tSuspDW_State Rack;                        /* travel t[1], v[1], a[1] */
    double Vhcl2StrRack[3];
    int SpringFrcOnWC, DamperFrcOnWC;
    double Trq_y;                              /* N m, stabiliser torque */
    double A[SUSP_DOUBLEWISHBONE_NQ * SUSP_DOUBLEWISHBONE_NQ];
    double B[SUSP_DOUBLEWISHBONE_NQ];
    double* qRef[SUSP_DOUBLEWISHBONE_NQ];
    double* qpRef[SUSP_DOUBLEWISHBONE_NQ];
    double* qppRef[SUSP_DOUBLEWISHBONE_NQ];
    /* the force elements' Jacobians on A's pattern (lower triangle), written once in New */
    double dQdq[SUSP_DOUBLEWISHBONE_NQ * SUSP_DOUBLEWISHBONE_NQ];
    double dQdqp[SUSP_DOUBLEWISHBONE_NQ * SUSP_DOUBLEWISHBONE_NQ];
    tMbsWork Mbs;                              /* evaluator workspace of this record */
};

/* The equation functions (vehicle/generated). */
void Susp_DoubleWishbone_MV_Kin_Calc(tSuspMBS_DoubleWishbone* m);
void Susp_DoubleWishbone_MV_Dyn_Calc(tSuspMBS_DoubleWishbone* m, double h, double dano);
void Susp_DoubleWishbone_MV_Init_Calc(tSuspMBS_DoubleWishbone* m);

/* The equation set the kind calls; tests replace it with a double of their own. */
using tSuspDW_Eqns = tSuspMBS_Eqns<tSuspMBS_DoubleWishbone>;
tSuspDW_Eqns* SuspKnC_DoubleWishbone_Eqns(void);

/* The kind's operations (vehicle/mbs_susp/SuspKnC_DoubleWishbone.cpp, on SuspMBSFrame.h). */
struct tInfo;
struct tSuspKnCCfg;
struct tSuspKnCIF;
struct tSuspMBSFrame;
int   SuspKnC_DoubleWishbone_Register(void);
void* SuspKnC_DoubleWishbone_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_DoubleWishbone_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_DoubleWishbone_Delete(void* inst);
void  SuspKnC_DoubleWishbone_SendAnim(void* inst, int a, int b);
void  SuspKnC_DoubleWishbone_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_DoubleWishbone_PreloadResidual(const double* x, double* f, void* ctx);
tSuspMBS_DoubleWishbone* SuspKnC_DoubleWishbone_Model(void* inst);
/* The animation message of an instance (516 bytes). */
const unsigned char* SuspKnC_DoubleWishbone_AnimMsg(void* inst);

#endif

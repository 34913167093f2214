/*
 * Kinematics and compliance of an axle: the manager that reads which model kinds the vehicle
 * data choose, creates them per corner, runs them every cycle and sums their results into the
 * corners; the characteristic values (steering axis, roll and pitch centre); the side
 * configuration the kinds share; the simple kinematics kinds (Dummy, Linear, Linear2D, Linear3D).
 *
 * Model operations of the three classes (SuspKnC 40, SuspKnC_Kin 41, SuspKnC_Com 42), as kept in
 * the descriptor slots: New (1), Calc (2), Delete (3), DeclQuants (4), animation (7).
 *
 * Threads: SuspKnC_New and SuspKnC_Delete run in the test-run start and end threads and write
 * the axle (model lists, corner set-up) and the manager's table of separate files it owns;
 * SuspKnC_Calc and the characteristic values run in the simulation thread. The main thread reads
 * none of it while the start or end thread writes. No locks.
 */
#ifndef KS_VEHICLE_SUSPKNC_H
#define KS_VEHICLE_SUSPKNC_H

#include "vehicle/SuspCorner.h"

struct tInfo;

typedef void* (*tSuspKnCNewFunc)(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey,
                                 const char* stem);
typedef int   (*tSuspKnCCalcFunc)(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
typedef void  (*tSuspKnCDeleteFunc)(void* model);
typedef void  (*tSuspKnCDeclQuantsFunc)(void* model);
typedef void  (*tSuspKnCAnimFunc)(void* model, int a, int b);

enum { SUSPKNC_SLOT_ANIM = 7 };

int  SuspKnC_RegisterAll(void);                           /* 1 */
int  SuspKnC_New(tInfo* inf, tSuspAxle* axle);            /* 0 or -1 */
int  SuspKnC_Calc(tSuspAxle* axle, double dt);            /* 0 or -1 */
void SuspKnC_Delete(tSuspAxle* axle);
void SuspKnC_SendAnim(tSuspAxle* axle);
void SuspKnC_DeclQuants(tSuspAxle* axle, const char* prefix);
/* M: rows of a matrix whose columns are the reference axes in global coordinates. */
void SuspKnC_CalcKinValues(tSuspAxle* axle, const double M[9]);
void SuspKnC_CalcRollCenter(tSuspAxle* axle, const double up[3]);
/* out: centre global (3), in the front corner's body frame (3), distance from the rear contact
 * point, height above it. */
void SuspKnC_CalcPitchCenter(tSuspCorner* front, tSuspCorner* rear, double out[8],
                             const double up[3]);
int  SuspKnC_AddModel(tSuspAxle* axle, const tSuspKnCModel* entry, int isKin);   /* 0 */
/* 1: a kinematics-and-compliance parameter file; 0: a mapping file read into the axle, or a file
 * that cannot be read; -1 on failure. */
int  SuspKnC_CheckFileIdent(tInfo* inf, tSuspAxle* axle, const char* fname, const char* label);

/* Side configuration of a model, read below the key prefix P (ending in a dot). */
struct tSuspKnCSideCfg {
    int  Side;            /* SUSP_SIDE_LEFT for an even corner index, else SUSP_SIDE_RIGHT */
    int  ValidSide;       /* word of P "ValidSide", default "left+right" */
    int  InputSide;       /* word of P "InputSide", default "left" */
    int  RotOrder;        /* SUSP_ROT_*: "zyx" 1, "zxy" 2 (default), refused 0 */
    char Prefix[68];      /* data prefix D: P "L." or P "R." */
    int  Mirror;          /* 1: this corner uses the other side's data */
    int  Sign[SUSP_NKIN][7];   /* mirror sign of coordinate k over force input l */
    int  Reverse[7];      /* argument reversal per force input; cleared here */
};
/* 1 when the valid side excludes the corner's side, else 0. Logs nothing. */
int SuspKnC_ReadSideCfg(tInfo* inf, tSuspKnCSideCfg* cfg, int corner, const char* prefix);

/* Simple kinematics kinds. */
struct tSuspKnCLinear {
    double Const[SUSP_NKIN];
    double Comp[SUSP_NKIN];
    double CompOpp[SUSP_NKIN];
    double Steer[SUSP_NKIN];
};
void* SuspKnC_Kin_Linear_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
void* SuspKnC_Kin_Linear2D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
void* SuspKnC_Kin_Linear3D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
int   SuspKnC_Kin_Linear_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_Kin_Linear_Delete(void* model);
void  SuspKnC_Kin_Linear_Mirror(tSuspKnCLinear* rec, const tSuspKnCLinear* copy, int withSteer);
int   SuspKnC_Kin_Dummy_Register(void);
int   SuspKnC_Kin_Linear_Register(void);
int   SuspKnC_Kin_Linear2D_Register(void);
int   SuspKnC_Kin_Linear3D_Register(void);

/* Compliance kind SetZero: the indices (order of the ten quantities) it clears in Com. */
struct tSuspKnCSetZero {
    int n;
    int idx[SUSP_NKIN];
};
void* SuspKnC_Com_SetZero_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
int   SuspKnC_Com_SetZero_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);

/* Kinds built elsewhere, registered through SuspKnC_RegisterAll. */
int SuspKnC_MapNL_Register(void);
int SuspKnC_Kin_Sleeve_Register(void);
int SuspKnC_Kin_Crank_Register(void);
int SuspKnC_Kin_SemiTrailingArm_Register(void);
int SuspKnC_Com_Dummy_Register(void);
int SuspKnC_Com_SetZero_Register(void);
int SuspKnC_Com_CoeffConstFr1_Register(void);
int SuspKnC_Com_CoeffConstFr2_Register(void);
int SuspKnC_Com_Coeff1DFr1_Register(void);
int SuspKnC_Com_Coeff1DFr2_Register(void);
int SuspKnC_Com_Displace1DFr1_Register(void);
int SuspKnC_Com_Displace1DFr2_Register(void);
int SuspKnC_Com_Displace2DFr1_Register(void);
int SuspKnC_Com_Displace2DFr2_Register(void);
int SuspKnC_McPherson_Register(void);
int SuspKnC_McPhersonExtend_Register(void);
int SuspKnC_FourLink_Register(void);
int SuspKnC_FourLinkExtend_Register(void);
int SuspKnC_FourLinkModExtend_Register(void);
int SuspKnC_TwistBeam_Register(void);
int SuspKnC_TwistBeamExtend_Register(void);
int SuspKnC_DoubleWishbone_Register(void);
int SuspKnC_DoubleWishboneExtend_Register(void);
/* Reads a KnC mapping file from "Chassis" into the axle's model lists: 0 or -1. */
int KnCMap_ReadFile(tInfo* inf, tSuspAxle* axle, const char* fname);

#endif

/*
 * Kinematics and compliance of an axle: the manager that reads which model kinds the vehicle
 * data choose, creates them per corner, runs them every cycle and sums their results into the
 * corners; the characteristic values (steering axis, roll and pitch centre); the side
 * configuration the kinds share; the simple kinematics kinds (Dummy, Linear, Linear2D, Linear3D);
 * the geometric kinematics kinds (Sleeve, Crank, SemiTrailingArm); the compliance kinds over
 * force inputs (CoeffConst, Coeff1D, Displace1D, Displace2D), whose outputs pass a 0.01 s lag.
 *
 * Model operations of the three classes (SuspKnC 40, SuspKnC_Kin 41, SuspKnC_Com 42), as kept in
 * the descriptor slots: New (1), Calc (2), Delete (3), DeclQuants (4), animation (7).
 *
 * Threads: SuspKnC_New and SuspKnC_Delete run in the test-run start and end threads and write
 * the axle (model lists, corner set-up) and the manager's table of separate files it owns;
 * SuspKnC_Calc and the characteristic values run in the simulation thread. The main thread reads
 * none of it while the start or end thread writes. A model's record (maps, lag states) is
 * written by its New and Delete in those threads and by its Calc in the simulation thread,
 * never at the same time. No locks. The names of each axle's roll-centre, caster and kingpin
 * quantities are written by SuspKnC_DeclQuants in the start thread and read by
 * SuspKnC_RollCenterRead and SuspKnC_KinValuesRead in the simulation thread, never at the same
 * time.
 */
#ifndef KS_VEHICLE_SUSPKNC_H
#define KS_VEHICLE_SUSPKNC_H

#include "vehicle/SuspCorner.h"

#include <cstdio>
#include <string>

struct tInfo;
struct LinMap;
struct LinMap2D;
struct SplineMapDbl;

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
/* The same for the sides whose read[side] is non-zero; a side nobody reads keeps the inputs of
 * its last cycle that would have changed its values and takes them when it is read again, so
 * its values are then those of a call every cycle. */
void SuspKnC_CalcKinValuesRead(tSuspAxle* axle, const double M[9], const int read[2]);
/* 1 when a reader takes any of the side's caster and kingpin quantities, or when it declared
 * none (as SuspKnC_RollCenterRead). */
int  SuspKnC_KinValuesRead(const tSuspAxle* axle, int side);
void SuspKnC_CalcRollCenter(tSuspAxle* axle, const double up[3]);
/* 1 when a reader takes any of the axle's roll-centre quantities (DDictIsRead), or when the axle
 * declared none; asks the dictionary, so callers keep the answer until DDictReadGen changes.
 * The names are kept by SuspKnC_DeclQuants (start thread) and read in the simulation thread. */
int  SuspKnC_RollCenterRead(const tSuspAxle* axle);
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
    int  Side = 0;        /* SUSP_SIDE_LEFT for an even corner index, else SUSP_SIDE_RIGHT */
    int  ValidSide = 0;   /* word of P "ValidSide", default "left+right" */
    int  InputSide = 0;   /* word of P "InputSide", default "left" */
    int  RotOrder = 0;    /* SUSP_ROT_*: "zyx" 1, "zxy" 2 (default), refused 0 */
    std::string Prefix;   /* data prefix D: P "L." or P "R.", any length */
    int  Mirror = 0;      /* 1: this corner uses the other side's data */
    int  Sign[SUSP_NKIN][7] = {};   /* mirror sign of coordinate k over force input l */
    int  Reverse[7] = {};           /* argument reversal per force input; cleared here */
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

/* Geometric kinematics kinds: the carrier slides (Sleeve), swings on an arm about a lateral axis
 * (Crank) or about a skewed axis through two chassis points (SemiTrailingArm). */
struct tSuspKnCSleeve {
    double Toe;
    double Camber;
};
struct tSuspKnCCrank {
    double Toe;
    double Camber;
    double lCrank;      /* m, arm length */
};
struct tSuspKnCSemiTrailingArm {
    double Toe;
    double Camber;
    SplineMapDbl* map;  /* tx, ty, tz, rx, ry, rz over the swing angle */
};
void* SuspKnC_Kin_Sleeve_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
int   SuspKnC_Kin_Sleeve_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void* SuspKnC_Kin_Crank_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
int   SuspKnC_Kin_Crank_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void* SuspKnC_Kin_SemiTrailingArm_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem);
int   SuspKnC_Kin_SemiTrailingArm_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_Kin_SemiTrailingArm_Delete(void* model);

/* Force inputs of the compliance kinds: 0..2 Frc2WC, 3..5 Trq2WC, 6 FrcDamp. */
enum { SUSPKNC_NFRC = 7 };
/* 0..5 for "Frc.x" ... "Trq.z" and their "FrcOpp.x" ... "TrqOpp.z" words, 7 for "FrcDamp" and
 * "FrcDampOpp", else -1; *opposite 1 for an opposite word, else 0. */
int SuspKnC_ForceIndex(const char* word, int* opposite);
/* The field of force input index of the record, NULL outside 0..6. */
const double* SuspKnC_ForceInput(const tSuspKnCIF* r, int index);
/* Replaces rotation angles (rx, ry, rz) of R = Rz Ry Rx by those of the same matrix as
 * R = Rz Rx Ry. */
void SuspKnC_RotZyxToZxy(double r[3]);

/* Compliance kind CoeffConst: Com(k) = C(k, own forces 0..6, opposite forces 7..13) through the
 * lag; rows 6..9 are kept but never used. */
struct tSuspKnCCoeffConst {
    double C[SUSP_NKIN][2 * SUSPKNC_NFRC];
    double lag[6];
};
tSuspKnCCoeffConst* SuspKnC_Com_CoeffConst_Alloc(void);   /* zeroed; freed by _Delete */
/* Multiplies the own (mirrorOwn) and opposite (mirrorOpp) columns of the motion rows (all with
 * row < 0, else only that row when below 6) by the side's mirror signs. */
void  SuspKnC_Com_CoeffConst_Mirror(tSuspKnCCoeffConst* m, int mirrorOwn, int mirrorOpp,
                                    const tSuspKnCSideCfg* side, int row);
void* SuspKnC_Com_CoeffConst_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem, int fr1);
int   SuspKnC_Com_CoeffConst_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_Com_CoeffConst_Delete(void* model);

/* Compliance kind Coeff1D: per own force input, coefficients over the own compression. */
struct tSuspKnCCoeff1DMap {
    int     force;
    LinMap* coeff;
    double  lag[SUSP_NKIN];
};
struct tSuspKnCCoeff1D {
    int nMap;
    int nOut;
    int out[SUSP_NKIN];
    tSuspKnCCoeff1DMap map[SUSPKNC_NFRC];
};
void* SuspKnC_Com_Coeff1D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem, int fr1);
int   SuspKnC_Com_Coeff1D_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_Com_Coeff1D_Delete(void* model);

/* Compliance kind Displace1D: displacements over one force of the own or opposite corner. */
struct tSuspKnCDisplace1D {
    int nOut;
    int out[SUSP_NKIN];
    int force;
    int opposite;
    LinMap* disp;
    double lag[SUSP_NKIN];
};
void* SuspKnC_Com_Displace1D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey,
                                 const char* stem, int fr1);
int   SuspKnC_Com_Displace1D_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_Com_Displace1D_Delete(void* model);

/* Compliance kind Displace2D: displacements over (compression, steering or a force) and a force. */
struct tSuspKnCDisplace2D {
    int mode;           /* 0 qComp, 1 qSteer, 2 own force, then the second argument */
    int nOut;
    int out[SUSP_NKIN];
    int force;
    int opposite;
    int steer;
    int comp;
    LinMap2D* disp;
    double lag[SUSP_NKIN];
};
void* SuspKnC_Com_Displace2D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey,
                                 const char* stem, int fr1);
int   SuspKnC_Com_Displace2D_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_Com_Displace2D_Delete(void* model);

/* Kinematics kind MapNL: up to three 1-D and two 2-D spline maps of the ten quantities over the
 * own compression q, the steering coordinate s and the opposite compression o (kinds 1..8; 0
 * does nothing). All maps have equidistant axes; the record owns them. */
struct SplineMap;
struct SplineMap2D;
struct MData;
struct tSuspKinMapNL {
    int steer;          /* 1: the second argument of kinds 2 and 4 is s, else o */
    int order;          /* 1: the steering argument precedes the opposite compression */
    int legacy;         /* 1: a version-1 file with three words ("Data2" for the second map) */
    int kind;
    SplineMap*   map1D[3];
    SplineMap2D* map2D[2];
};
void* SuspKnC_MapNL_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_MapNL_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt);
void  SuspKnC_MapNL_Delete(void* model);
tSuspKinMapNL* SuspKnC_MapNL_Alloc(int kind);   /* zeroed, maps empty; freed by _Delete */
/* Reflects a grid of ten values per point into a new one (ty, rx, rz negated; with reverse the
 * second axis reversed and negated); frees the old one. NULL when memory is short. */
MData* SuspKnC_MapNL_MirrorMap(MData* md, int reverse);
/* Resamples a grid (a 1-D one given as one x1 point over x2 is transposed) to at least 17
 * equidistant points per axis through a spline over its listed axes; frees the old grid. NULL
 * after a message under head. */
MData* SuspKnC_MapNL_ResampleMap(MData* md, const char* head);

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
/* Reads a KnC mapping file from "Chassis" into the axle's model lists: 0, -1 (missing file or
 * identity, any fault of the data), -2 (wrong identity kind), -3 (unsupported version). */
int KnCMap_ReadFile(tInfo* inf, tSuspAxle* axle, const char* fname);
/* The next line that is neither blank nor a comment, without its line end, in the reader's
 * buffer (valid until the next call); NULL at the end. *lineNo counts every line read. */
const char* KnCMap_GetLine(FILE* fp, int* lineNo);
/* Reports a first count below 2 or (min2 >= 0) a second count below min2; -1 after a report. */
int KnCMap_CheckDims(int n1, int n2, int min2, const char* name, const char* fname);

#endif

/*
 * ZORTire, the maker's tire library: its globals and message levels, the instances and the pool
 * of read tyre files, the characteristics with their model files, the tyre parameter record
 * read from TYDEX files, the smoothing spline over scattered points, the cubic grid spline, the
 * relaxation filter and the instance records they work on.
 *
 * The library is procedural with module-level globals (callbacks, switches, error indicator).
 * Messages go through TireErrorHandler with a level; the numerical routines instead print fixed
 * messages themselves and return small result codes. All values are SI after reading.
 *
 * Threads: files are read, fitted and splined in the test-run start thread (the tire kind's
 * New); TireErrorHandler, rho_input, ZORTIRE_ErrInd, GetMeasKind and the section line lists of
 * the last read measurement are written there without locks while no model cycle runs. A
 * fatal measurement or fitting error ends the whole process from that thread. The main thread only evaluates (GridSplineEval,
 * SmoothSplineEval, TireRelax) on records it does not share with another thread at that time.
 */
#ifndef KS_TIRE_LIBRARY_TIRELIB_H
#define KS_TIRE_LIBRARY_TIRELIB_H

#include <cstdio>

/* ---- Globals and messages ---- */

/* Message levels of TireErrorHandler. */
enum {
    TIRE_MSG_LINE = 0,      /* information line */
    TIRE_MSG_TEXT = 1,      /* text without line end */
    TIRE_MSG_MESSAGE = 2,
    TIRE_MSG_WARNING = 100,
    TIRE_MSG_FATAL = 101,
    TIRE_MSG_ERROR = 200
};

typedef int (*tTireMsgFunc)(int level, const char* fmt, ...);

extern tTireMsgFunc TireErrorHandler; /* null: the library is silent */
extern int ZORTIRE_ErrInd;            /* 0, or 101 after a fatal reading error */
extern double rho_input;              /* smoothing factor of the characteristic fit (ITSRHO) */
extern int GetMeasKind;               /* 0 all, 1 Fx, 2 Fy, 3 Mz, 4 Mx */

/* The default printer: formats the text and prints it with the level's frame on stdout.
 * Returns the result of the last output call. */
int TireMessage(int level, const char* fmt, ...);

/* Case-blind compares over A..Z; -1, 0 or 1. */
int strCaseCmp(const char* a, const char* b);
int strNCaseCmp(const char* a, const char* b, int n);

/* ---- Tyre parameters (TYDEX "**MODELPARAMETERS", "**CONSTANTS", "**MODELPARAMETERS2D") ---- */

struct tLineList;

struct tTireParams {
    int     CorrSwitch;        /* ITCTSCYN: characteristic correction on */
    double  CorrCurvFactor;    /* CURVTRSF */
    double  CorrFzMax;         /* N, ZETRTO: ETRTO maximal wheel load */
    double  CorrCoeff[6];      /* CTSCOSFY, CTSCALFY, CTSCARFY, CTSCOSMZ, CTSCALMZ, CTSCARMZ */
    double  OverallDiam;       /* m, OVALLDIA */
    double  RollRadius;        /* m, KROLRAD */
    double  NomWidth;          /* m, NOMWIDTH */
    double  AspectRatio;       /* ASPRATIO */
    double  MuFy;              /* ITFYVMY */
    double  MuFxAccel;         /* ITFXAVMY */
    double  MuFxDecel;         /* ITFXDVMY */
    double  MuMz;              /* ITMZVMY */
    double  VertStiff;         /* N/m, ITVS */
    double  VertDamp;          /* Ns/m, ITVD */
    double  RelaxLenLong;      /* m, ITRLLO */
    double  RelaxLenLat;       /* m, ITRLLA */
    double  SlipCoeffLong;     /* ITSSCLO */
    double  SlipCoeffLat;      /* ITSSCLA */
    double  RollResist;        /* ITRORETL: torque/load */
    double  MuMeas;            /* ITTIROMY, at least 1e-5 */
    double  LeverFyMz;         /* m, ITLFYTZ */
    double  Reserved0;
    double  LoadScale[4];      /* ITLDCL, ITLDCS, ITLDCTZ, ITLDCTX (Fx, Fy, Mz, Mx) */
    double  Reserved1;
    double  SlipScale[4];      /* ITSPCL, ITSPCS, ITSPCTZ, ITSPCTX */
    double  Reserved2;
    double  ThirdScale[4];     /* ITIACL, ITIACS, ITIACTZ, ITIACTX */
    char*   FitFileName;       /* ITFITFIL, heap */
    char    Reserved3[8];
    double  NomDiam;           /* m, NOMDIAME */
    double  RimDiam;           /* m, RIMDIAM */
    double  RimWidth;          /* m, RIMWIDTH */
    double  InflPress;         /* Pa, INFLPRES */
    double  TyreTemp;          /* K, INTYTEMP */
    double  AmbTemp;           /* K, AMBITEMP */
    char*   Identity;          /* IDENTITY, heap */
    char*   PartNum;           /* PARTNUM, heap */
    int     nContour;          /* ITCRSCYZ point count, 0 = no contour */
    double  RadiusRatio;       /* rolling radius / half overall diameter */
    double  ContourWork[3];    /* road contact: [1] y, [2] z of the current contour point */
    double* ContourY;          /* m, from 0, increasing */
    double* ContourZ;          /* m, below the wheel centre, negative */
    double* ContourAngle;      /* rad, slope of the segment ending at each point */
    double  EllipseHalfWidth;  /* m, one-point form; 0 when given point by point */
    double  EllipseHeight;     /* m */
};

tTireParams* TireParamsNew(const char* fname);
void TireParamsRead(const tLineList* lines, tTireParams* p);
void TireParamsRead2D(const tLineList* lines, tTireParams* p);
void TireParamsWrite(FILE* fp, const tTireParams* p);
void TireParamsFree(tTireParams* p);

/* ---- Smoothing spline over scattered points ---- */

struct tSmoothSpline {
    int     n;          /* inputs, 1..9 */
    int     N;          /* points */
    int     M;          /* order */
    int     c;          /* polynomial terms */
    int*    Offset;     /* j * N for input j */
    double* Coord;      /* normalized coordinates, input after input */
    double* Coef;       /* N kernel coefficients, then c polynomial ones */
    double* Work;       /* normalized evaluation point */
    double* Min;
    double* Max;
    double* Centre;
    double* HalfRange;
    double* Scale;      /* half range of each input after normalization */
};

tSmoothSpline* SmoothSplineNew(int n, int N, int M);
/* 0 ok, 1 singular (or all points of one input equal), 2 weight <= 0 with rho != 0,
 * 3 order not 2..4 or no memory. The coefficients change only on 0. */
int alpha2(const double* x, const double* y, double rho, const double* w,
           const double* scale, tSmoothSpline* s);
double SmoothSplineEval(const double* x, tSmoothSpline* s);
void SmoothSplineFree(tSmoothSpline* s);

/* ---- Cubic grid spline ---- */

struct tGridSpline {
    int      d;          /* dimensions */
    int      nCoef;      /* 4^d coefficients per grid point */
    int      nPoints;    /* product of the grid sizes */
    int*     Size;       /* grid size per dimension */
    int*     Stride;     /* point stride per dimension, last dimension 1 */
    int*     CStride;    /* coefficient stride 4^(d-1-k) */
    double** Axis;       /* strictly increasing values per dimension */
    float**  Coef;       /* per grid point 4^d; [0] is the grid value before generation */
};

tGridSpline* GridSplineNew(int d, const int* sizes);
int GridSplineGenerate(tGridSpline* g);
int GridSplineGenerateFrom(double* const* axes, const double* values, tGridSpline* g);
double GridSplineEval(const double* x, const tGridSpline* g);
void GridSplineFree(tGridSpline* g);

/* ---- Instances (the records the per-step code works on) ---- */

struct tTireChars {
    tTireParams*   Params;       /* owned */
    int            iaddparam;    /* > 0: third input is the additional parameter */
    int            Present[4];   /* Fx, Fy, Mz, Mx */
    int            Dim[4];
    double         RangeMin[12]; /* per characteristic: load N, slip, third input */
    double         RangeMax[12];
    int            Kind;         /* 1 fitted, 2 grid */
    tSmoothSpline* Fit[4];
    tGridSpline*   Grid[4];
    double         PeakFz[10];   /* N */
    double         PeakMuPos[10];
    double         PeakSlopePos[9];
    double         PeakMuNeg[10];
    double         PeakSlopeNeg[9];
};

struct tTireInst;
typedef int (*tTireRoadEvalFunc)(void* road, int, double* pos, void* result);

/* What the road evaluation function writes, in this order (the layout of the road's point
 * evaluation result). */
struct tTireRoadResult {
    double x, y, z;       /* m, evaluated point and road height */
    double Normal[3];     /* unit road normal */
    int    Area;          /* road-area class, 0 off road */
    int    Unused;
    double Mu;            /* friction coefficient */
};

/* The TYDEX road routine: time, estimated contact point, job, tyre number, road file name. */
typedef int (*tTireTydexRoadFunc)(double time, const double* p0, int job, int tyreNo,
                                  const char* roadFile);

struct tTireCtx {
    int               RoadKind;       /* 0 flat, 1 TYDEX road, 2 road evaluation function */
    tTireRoadEvalFunc RoadEval;
    void*             TydexRoad;
    tTireChars*       Chars;          /* shared pool entry */
    double            Relax[12];      /* previous set, current set: Fx Fy - Mx - Mz */
    double            FzMax;          /* N */
    double            RelaxBase;      /* m, relaxation base length L0 */
    double            FricScale;
    int               RangeFlag[4];
    double            RangeTimer[4];  /* s */
};

struct tTireInst {
    tTireCtx* Ctx;
    void*     Road;
    char*     TydexRoadData;
    double*   ThirdInput;
    int       Update;           /* 1 when time advances in this step */
    double    dt;               /* s */
    double    Time;             /* s */
    int       Job;              /* 0 equilibrium, 2 init, 3 reset, 4 step, 12 reset without Fxy */
    int       TyreNo;
    double    WC_Pos[3];        /* m, global */
    double    WC_Rot[9];        /* carrier axes as columns, rows stored */
    double    WC_Vel[3];        /* m/s, carrier frame */
    double    WC_RotVel[3];     /* rad/s, carrier frame */
    double    SpinRate;         /* rad/s */
    double    AddParam;
    double    Frc_0[3];         /* N */
    double    Frc_K[3];
    double    Frc_KWork[3];
    double    Frc_A[3];         /* N, Fx Fy Fz in the wheel-plane frame */
    double    Frc_C[3];
    double    Trq_0[3];         /* Nm */
    double    Trq_K[3];
    double    Trq_WC_K[3];
    double    Trq_A[3];         /* Nm, Mx My Mz in the wheel-plane frame */
    double    Trq_C[3];
    double    LongSlip;
    double    LongSlipState;
    double    SlipAngle;        /* rad */
    double    SlipAngleState;
    double    InclAngle;        /* rad */
    int       RoadArea;
    double    Mu;
    double    CP_0[3];          /* m */
    double    RoadNormal_0[3];
    double    R0;               /* m, unloaded radius */
    double    RollRadius;       /* m */
    double    LoadedRadius;     /* m */
    double    CPVec_A[3];       /* m */
    double    NomWidth;         /* m */
    double    AspectRatio;
    double    DeflOffset;       /* m */
    double    VertStiff;        /* N/m */
    double    VertDamp;         /* Ns/m */
    double    ContactFrame[9];  /* global to K of the last step, kept when the rolling direction
                                 * is undefined (spin axis along the road normal) */
};

/* First-order lag of Fx, Fy, Mx, Mz of the instance at rolling speed v > 0 (m/s). */
void TireRelax(tTireInst* ti, double v);

/* ---- Library entry points, instances and the tyre pool ----
 *
 * A tyre file is read once and its characteristics are shared by every instance made from the
 * same name through the pool; an entry lives while an instance holds it. Creation and deletion
 * run in the test-run start and end threads, never while the main thread evaluates instances.
 */

typedef int (*tTireEvalFunc)(tTireInst* ti, double vRoll);
/* time, contact-point vx in the contact frame, deflection, -deflection velocity, &alpha, &kappa,
 * &Fz: may change the three addressed values before the tyre routine runs. */
typedef void (*tTireInManiFunc)(double time, double vx, double defl, double negDeflVel,
                                double* alpha, double* kappa, double* fz);

extern tTireEvalFunc TIRAEval;         /* set to tira by every creation */
extern tTireInManiFunc TireTIRAInMani; /* set from every creation, may be null */

extern const char* ZORTIRE_LibVersion;
extern const char* ZORTIRE_BuiltVersion;
extern const char* ZORTIRE_CompileBy;
extern const char* ZORTIRE_CompileSystem;
extern const char* ZORTIRE_CompileTime;

enum { TIRE_POOL_SIZE = 255, TIRE_INFO_TEXT = 128 };

struct tTirePoolEntry {
    char*       Name;      /* heap copy of the name given to TireCreateMeas */
    tTireChars* Chars;     /* owned by the pool */
    int         RefCount;  /* live instances using the entry */
};

extern tTirePoolEntry TirePool[TIRE_POOL_SIZE];
extern int TirePoolCount;

struct tTireInfo {
    double NomDiam;                   /* m */
    double RimDiam;                   /* m */
    double RimWidth;                  /* m */
    char   Identity[TIRE_INFO_TEXT];
    char   PartNum[TIRE_INFO_TEXT];
    double OverallDiam;               /* m */
    double AspectRatio;
    double NomWidth;                  /* m */
    double InflPress;                 /* Pa */
    double TyreTemp;                  /* K */
    double AmbTemp;                   /* K */
    double RollRadius;                /* m */
    double RelaxLenLong;              /* m */
    double RelaxLenLat;               /* m */
    double SlipCoeffLong;
    double SlipCoeffLat;
    double RollResist;
    double MuMeas;
    double Reserved;
    double VertStiff;                 /* N/m */
    double VertDamp;                  /* Ns/m */
    double FzRange[8];                /* N: min, max of Fx, Fy, Mz, Mx */
    double SlipRange[8];
    double ThirdRange[8];
};

/* A new instance, or null after the level-101 messages. roadEval(road, 0, pos, result) serves
 * road kind 2; the TYDEX road routine is only stored. */
tTireInst* TireCreateMeas(const char* fname, void* road, tTireRoadEvalFunc roadEval,
                          char* tydexRoadData, void* tydexRoadFunc, tTireMsgFunc msgFunc,
                          tTireInManiFunc inMani);
void TireDelete(tTireInst* ti);
void TirePoolFree(void);
/* 0, 1 for a null instance, 2 for a null record. */
int TireGetInfo(const tTireInst* ti, tTireInfo* info);
int tira(tTireInst* ti, double vRoll);
/* One step of the instance: 0, the tyre routine's non-zero result, ZORTIRE_ErrInd, or -1 for
 * the unsupported TYDEX road (the forces then are those of job 3). */
int TireCalc(tTireInst* ti);
/* Contact geometry of the step; O the orientation. W maps global vectors into K, the columns of
 * A are A's axes in the global frame; AtWt = A^T W^T (K to A), WA = W A (A to K). 0, or -1 for
 * the TYDEX road. */
int TireGetRoad(tTireInst* ti, const double* O, double* W, double* Wt, double* A, double* At,
                double* AtWt, double* WA);
/* Contact frame of a road plane of slopes s[0] (along x), s[1] (along y) under a wheel of
 * orientation O. W and Wt are left as given when the spin axis stands on the road plane. */
void TireContactFrame(const double* s, const double* O, double* W, double* Wt, double* incl);
/* Slips of the step from the contact-point velocity in K; *vRoll the rolling speed. */
void TireSlip(tTireInst* ti, double vx, double vy, double* vRoll);
int tira_dummy(tTireInst* ti);
void TireBanner(void);

/* ---- Characteristics ---- */

enum { TIRE_FX = 0, TIRE_FY = 1, TIRE_MZ = 2, TIRE_MX = 3 };

void TireCharEval(tTireInst* ti);
void TireCharEvalFit(const tTireChars* c, int tyreNo, int update, double dt, int* flags,
                     double* timers, double kappa, double alpha, double third, double fz,
                     double* fx, double* fy, double* mz, double* mx);
void TireCharEvalGrid(const tTireChars* c, int tyreNo, int update, double dt, int* flags,
                      double* timers, double kappa, double alpha, double third, double fz,
                      double* fx, double* fy, double* mz, double* mx);
/* Limits (load, slip, third input) to the ranges of characteristic idx into in[3]. */
void TireCharClampGrid(int idx, const tTireChars* c, int* flags, double fz, double slip,
                       double third, double* in);
void TireCharRangeReport(int group, const tTireChars* c, int tyreNo, const int* flags,
                         double* timers, const double* in, const char* groupName);
/* Grids of n[0] x n[1] (x n[2]) points from the fits; 0, or -1 when a grid cannot be made. */
int TireCharToGrid(tTireChars* c, const int* n);
void TireCharFree(tTireChars* c);
void TireCharFreeFits(tTireChars* c);

/* ---- Model files ---- */

tTireChars* TireReadChars(const char* fname);
tTireChars* TireReadModelFile(const char* fname);
/* Fitted characteristics of a TYDEX measurement file, or null. */
tTireChars* TireReadMeasChars(const char* fname, const char* chanText, int readFlag);
void TireCheckModelRef(const char* line);
const char* TireModelRefLine(void);
void TireWriteModelCoeffs(FILE* fp, const tTireChars* c);

/* ---- 3-vectors and row-major 3x3 matrices ---- */

double vecDotN(const double* a, const double* b, int n);
void vecFill(double* v, int n, double value);
void mat3Mul(const double* A, const double* B, double* C);
void mat3MulCol(const double* A, const double* B, int j, double* v);
void mat3MulVec(const double* A, const double* v, double* w);
double vec3Dot(const double* a, const double* b, double* out);
void mat3Copy(const double* A, double* B);
void mat3Identity(double* A);
void mat3Transpose(const double* A, double* B);
double vec3Norm(const double* v);
void vec3Scale(double s, const double* v, double* w);
void mat3FromRows(const double* r0, const double* r1, const double* r2, double* A);
void mat3SetColUnit(double* A, int j, const double* v);
void vec3Add(const double* a, const double* b, double* w);
void vec3Sub(const double* a, const double* b, double* w);
void mat3SetColCrossUnit(const double* A, int i, const double* B, int j, double* C, int k);
void mat3SetColCross(const double* A, int i, const double* B, int j, double* C, int k);
void vec3Cross(const double* a, const double* b, double* w);
void mat3CopyCol(const double* A, int i, double* B, int j);
void vec3Copy(const double* v, double* w);

#endif

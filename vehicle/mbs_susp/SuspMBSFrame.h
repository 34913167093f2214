/*
 * The frame every multibody suspension kind of the kinematics-and-compliance class builds on:
 * the keys all kinds share, the start-up order (start condition, kinematics and compliance
 * sweeps into maps), the model evaluation with its two residuals, the cycle step in its three
 * modes (maps, static equilibrium, sub-stepped integration "LEIF") and Delete. A kind hands the
 * frame a descriptor of hooks for what is its own (bodies, force elements, bushings, print,
 * quantities, animation) and an instance record that begins with tSuspMBSFrame.
 *
 * Threads: the start thread writes the whole instance in New; afterwards only the main thread
 * (Calc, the animation operation, Delete) writes it: the model state, the side records' outputs,
 * the per-instance Newton scratch and counters. Two instances never share scratch, so nothing
 * here is shared between axles. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBSFRAME_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBSFRAME_H

#include "vehicle/SuspMBSMap.h"

#include <string>
#include <vector>

struct tInfo;
struct tMassBody;
struct tSuspKnCCfg;
struct tSuspKnCIF;
struct SplineMap2D;
struct LinMap2D;

enum { SUSPMBS_CALC_DYN = 0, SUSPMBS_CALC_STAT = 1, SUSPMBS_CALC_MAP = 2 };
enum { SUSPMBS_NMAPVAL_MAX = 40, SUSPMBS_NQ_MAX = 64 };
/* The compliance maps by direction of action, then component Fx, Fy, Mx, My, Mz. */
enum { SUSPMBS_COM_LL = 0, SUSPMBS_COM_LR, SUSPMBS_COM_RR, SUSPMBS_COM_RL, SUSPMBS_COM_N };

struct tSuspMBSFrame;

/* What a kind gives the frame. Every hook gets the instance (which starts with the frame). */
struct tSuspMBSKind {
    const char* Name;          /* "McPherson": messages, registration */
    const char* LowName;       /* "mcpherson": the kind's own step messages */
    int nQ;                    /* coordinates */
    int nPre;                  /* start-condition unknowns */
    int nMapVal;               /* values per kinematics grid point (10 and the bushing states) */
    int OSRateDefault;
    int NegateForces;          /* 1: spring, damper and buffer magnitudes are stored negated */
    /* New, steps 3 to 5: tire links, bodies, bushings, points, geometry, coordinate table.
     * 0, or -1 after a message (a failed bushing read is flagged in BushReadFailed). */
    int (*Read)(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg);
    /* Model evaluation pieces. */
    void (*SetInputs)(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp);
    void (*Kin)(tSuspMBSFrame* f);
    void (*ForceElemGeometry)(tSuspMBSFrame* f);
    /* the force vectors from the stored magnitudes, the tire links, the bushings (step h) */
    void (*Forces)(tSuspMBSFrame* f, double h);
    void (*Dyn)(tSuspMBSFrame* f, double h, double w);
    /* Kin of both sides and the kind's extra result values */
    void (*KinValues)(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right);
    /* values 10.. of a side's grid point from the model's current bushing states */
    void (*MapExtras)(tSuspMBSFrame* f, int side, double* vals);
    /* secondary spring force of a side: set 1 from the map values, 0 from the model's state,
     * projected on the map's derivatives by qComp */
    double (*SecSpring)(tSuspMBSFrame* f, int side, int set, const double* vals, const double* d);
    /* start condition: the preload values from p (nPre), then the accelerations in its order */
    void (*PreloadSet)(tSuspMBSFrame* f, const double* p);
    void (*PreloadBase)(tSuspMBSFrame* f, double* base);
    void (*PreloadF)(tSuspMBSFrame* f, double* out);
    void (*Print)(tSuspMBSFrame* f);
    /* generalised carriers of both sides (mass, Ixx, Iyy, Izz) */
    void (*GenCarrier)(tSuspMBSFrame* f, double left[4], double right[4]);
    void (*Init)(tSuspMBSFrame* f);
    void (*DefQuants)(tSuspMBSFrame* f);
    void (*FreeBushes)(tSuspMBSFrame* f);
    /* 1: the sides are coupled; the second map axis is the opposite compression, the weight w
     * comes from "dano" and there are no steering keys */
    int Coupled;
    /* 1: the left map is looked up at the Opp record's qSteer, the right one at the Main's */
    int SteerFromOpp;
    /* 1: no stabiliser; the corner's stabiliser force is never asked for */
    int NoStabi;
    /* the kind's name in the static step's message; LowName when null */
    const char* StepName;
    /* 1: the start condition's unknowns leave a direction that changes no residual (the twist
     * beam's pair of sideways arm-bushing offsets, which the arms' joint torques balance): it is
     * solved with least-norm steps, which leave that direction where it starts */
    int PreloadLeastNorm;
    /* for the message of a start condition that fails: what residual i of PreloadF is (a body
     * and direction), and what unknown i is with the keys that set it (*shared: one value for
     * both sides); null: no such message */
    const char* (*PreloadRow)(int i);
    const char* (*PreloadWhat)(int i, bool* shared);
    /* the first rate in which two bushings that share a preload differ ("key" value against
     * "key" value); false when none does */
    bool (*PreloadPairDiff)(const tSuspMBSFrame* f, std::string* out);
};

/* The common head of every kind's instance. */
struct tSuspMBSFrame {
    int SuspNo;                /* left (Main) corner; the right one is SuspNo + 1 */
    int CalcMode;
    int OSRate;                /* sub-steps per Calc */
    double w;                  /* acceleration weight of the position update */
    const tSuspMBSKind* Kind;

    SplineMap2D* KinMap[2];    /* left, right: over (qComp, qSteer) */
    LinMap2D* ComMap[SUSPMBS_COM_N][5];

    int nSteps_qSteer, nSteps_qComp, nSteps_qCompC, nSteps_Frc;
    double qSteer_max, qComp_max, qCompC_max, Frc_max, Trq_max;

    /* the coordinate table of the model record */
    double** qRef;
    double** qpRef;
    double** qppRef;
    const double* B;           /* right side of A qpp = B, nQ values */
    /* the record's evaluator workspace: its rhsOnly spares a static residual's difference
     * columns the mass matrix and the solution */
    struct tMbsWork* Mbs;

    tSuspMBS_TireRad Tire[2];

    /* force magnitudes as the kind stores them (signed by its convention) */
    double FrcSpring[2], FrcDamp[2], FrcBuf[2], TrqStabi;
    int FrcSign;               /* -1: the kind negates spring, damper and buffer */
    /* force-element geometry of the last evaluation */
    double lSpring[2], lDamp[2], lBuf[2], sStabi[2], StabiLever[2];

    int BushReadFailed;        /* a bushing block failed to read: New fails after all are read */
    int Diverged = 0;          /* the dynamic step left the kinematics: logged once */

    /* Newton scratch and counters of this instance */
    int n, nIter, nCallsTotal;
    int nSolvesNew = -1;       /* sweep points solved in New; -1 outside New (no budget) */
    std::vector<double> x, base, work, fbuf;
    std::vector<int> piv;
};

struct tSuspMBSCtx {
    tSuspMBSFrame* f;
    tSuspKnCIF* main;
    tSuspKnCIF* opp;
};

/* New after the kind allocated its zeroed instance: steps 1 to 17. 0, or -1 after a message
 * (the caller deletes the instance). */
int  SuspMBS_FrameNew(tSuspMBSFrame* f, const tSuspMBSKind* kind, tInfo* inf, tSuspKnCCfg* cfg);
int  SuspMBS_FrameCalc(tSuspMBSFrame* f, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
/* The frame of a kind's instance, which every kind's instance starts with. */
inline tSuspMBSFrame* SuspMBS_InstFrame(void* inst) { return static_cast<tSuspMBSFrame*>(inst); }
/* The generalised carriers (mass, Ixx, Iyy, Izz) of both sides of an instance, by its kind. */
inline void SuspMBS_InstGenCarrier(void* inst, double left[4], double right[4])
{
    tSuspMBSFrame* f = SuspMBS_InstFrame(inst);
    f->Kind->GenCarrier(f, left, right);
}
/* Frees the maps and the bushings' characteristics (a partly built instance too). */
void SuspMBS_FrameFree(tSuspMBSFrame* f);
/* Before a kind frees its instance: the quantities declared over the instance's bytes
 * [inst, inst + size) move to a slot of their own. The dictionary keeps every name, and a later
 * test run whose axle declares fewer of them under the same prefix (one kind after its extended
 * form) would otherwise store through freed memory. */
void SuspMBS_ParkQuants(const void* inst, size_t size);
/* One model evaluation with step h (h = 0: static). */
void SuspMBS_FrameEval(tSuspMBSFrame* f, tSuspKnCIF* main, tSuspKnCIF* opp, double h);
/* The residuals in the solver's form; ctx is a tSuspMBSCtx. */
void SuspMBS_FrameEquilResidual(const double* x, double* fv, void* ctx);
void SuspMBS_FramePreloadResidual(const double* x, double* fv, void* ctx);
/* Reads the frame keys (step 2); 0, or -1 after a message. */
int  SuspMBS_FrameReadKeys(tSuspMBSFrame* f, tInfo* inf);
/* A body of a kind: MassBody_ReadMassInertia, then a negative mass or a negative value on the
 * inertia's diagonal is refused with the key (it only showed later as a model instability that
 * named none). 0, or -1 after the message (body cleared). */
int  SuspMBS_ReadBody(tInfo* inf, const char* name, tMassBody* body);
/* Whether a bushing read without a failure still lacks a direction's stiffness: a missing
 * characteristic (the getter named the key) leaves no map, and the axle's solves then ran for
 * minutes on a bushing without that stiffness. */
bool SuspMBS_BushIncomplete(const struct tSuspMBS_Bush* b);
/* 1 when every q and qp is a number. */
int  SuspMBS_FrameStateFinite(const tSuspMBSFrame* f);
/* rx, ry, rz of a row-major wheel rotation (Cardan z, x, y). */
void SuspMBS_AnglesZXY(const double* A, double r[3]);

#endif

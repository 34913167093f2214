/*
 * Inside the Pfeffer steering kind: the instance shared by the mechanics (SteerPfeffer.cpp) and
 * the power-assistance module (SteerPfefferPAM.cpp). Not for other modules.
 */
#ifndef KS_BRAKE_STEER_STEERPFEFFERINT_H
#define KS_BRAKE_STEER_STEERPFEFFERINT_H

#include "brake_steer/SteerPfeffer.h"
#include "numerics/ControlPID.h"
#include "numerics/NumUtil.h"

struct LinMap;
struct LinMap2D;

enum { PfPAM_HPS = 0, PfPAM_EPSapa_s, PfPAM_EPSapa_e, PfPAM_EPSc_s, PfPAM_EPSc_e, PfPAM_DVA, PfPAM_User };
enum { PfBoost_Curve = 0, PfBoost_Map, PfBoost_DVA, PfBoost_User };
enum { PfJoint_None = 0, PfJoint_Curve, PfJoint_DblCardan, PfJoint_User };

/* Everything SaveState and RestoreState copy: integrator states, friction elements, and the
 * assistance module's states. */
struct tPfState {
    double x, v, a;              /* m, m/s, m/s^2: rack */
    double phiSw, omSw, alSw;    /* rad..: steering wheel and upper column */
    double phiU, omU, alU;       /* intermediate shaft */
    double phiL, omL, iUpp2Low;  /* after the joint */
    double phiP, omP;            /* pinion angle of the rack */
    double twist;                /* rad, torsion bar twist of the last step */
    tSteerPfefferFriction fRack, fCol, fTB;
    /* assistance */
    double pL, pR, VolL, VolR;   /* Pa, m^3 */
    double qM, qpM, qppM;        /* motor */
    double qS, qpS, qppS;        /* ball screw */
    double qN, qpN, qppN;        /* ball nut */
    double TrqL;                 /* Nm, belt torque of the previous step */
    tSteerPfefferFriction fNut, fScrew;
};

struct tPfPAM {
    int    Kind = PfPAM_HPS;
    int    AssistAtCol = 0;
    int    BoostKind = PfBoost_Curve;
    int    NegateBoost = 0;        /* curve and map follow the sign of iSteer2q */
    LinMap*   Curve = nullptr;
    LinMap2D* Map = nullptr;
    tSteerPfefferUserPAMFunc*   UserPAM = nullptr;
    tSteerPfefferUserBoostFunc* UserBoost = nullptr;
    /* hydraulic */
    double A = 0;                  /* m^2 piston area */
    double Pmin = 0;               /* Pa */
    double Cq = 0, AOrf = 0;       /* -, m^2 */
    double V = 0;                  /* m^3 cylinder */
    double invRho = 0;             /* m^3/kg */
    double K = 0;                  /* Pa bulk modulus */
    double PumpCap = 0;            /* m^3/rad */
    double Pdrop = 0;              /* Pa */
    int    WithPresLag = 1;
    /* electric */
    double Kt = 0;                 /* Nm/A */
    double iMotor = 0;             /* RCBN2Motor.Ratio */
    double pRCBN = 0;              /* m/rad, RCBN.Ratio */
    double Visc = 0, IMot = 0;
    double BeltK = 0, BeltD = 0;
    double NutMass = 0, ScrewI = 0, RcbnK = 0, RcbnD = 0;
    double HousK = 0, HousD = 0;
    double Lambda = 1;
    tControlPID Pid{};
    /* quantities */
    double pDeltaStat = 0, pDelta = 0, pLStat = 0, pRStat = 0, TrqPump = 0;
    double iAStat = 0, TrqDemand = 0, TrqE = 0, iA = 0;
    double aFM = 0, aFS = 0, aFN = 0;   /* filtered accelerations */
};

struct tPfeffer {
    /* ratio */
    int     RatioKind = 0;             /* 0 constant, else a table */
    LinMap* PosMap = nullptr;          /* rack over wheel angle */
    LinMap* RatioMap = nullptr;
    LinMap* InvMap = nullptr;          /* wheel angle over rack */
    double  r = 0;                     /* rad/m */
    double  iSteer2q = 0;              /* m/rad */
    /* mechanics */
    double  mRack = 0, travel = 0;     /* kg, m */
    double  kMesh = 0;                 /* N/m */
    double  kH = 0, kTB = 0, kTBmax = 0, kCol = 0;   /* Nm/rad */
    double  invKH = 0, invKTB = 0, invKCol = 0;
    double  d = 0;                     /* Nm s/rad, both springs */
    double  twistMax = 0;              /* rad */
    LinMap2D* TBMap = nullptr;         /* Nm over (m/s, rad) */
    int     SensActive = 0;
    double  SensGain = 1, SensOff1 = 0, SensOff2 = 0;
    double  ICol = 0, invICol = 0, IIm = 0, invIIm = 0;
    tSmoothSat RackDamp{}, ColDamp{};
    int     Joint = PfJoint_None;
    LinMap* Curve = nullptr;           /* joint output over 0..pi */
    double  C1 = 1, C2 = 1, C3 = 0, phi0 = 0, offAng = 0;   /* double cardan */
    tSteerPfefferUserColumnFunc* UserCol = nullptr;
    int     nSub = 0;
    tPfPAM  Pam;
    tPfState S{};
    tPfState Saved{};
    /* quantities of the mechanics */
    double  DeltaAng = 0, DeltaAngVel = 0, TrqTwist = 0, TrqLow = 0, TrqUpp = 0, TrqPin = 0;
    double  TrqMeas = 0, TrqTBFric = 0, FrcRackFric = 0, TrqColFric = 0, TrqColDamp = 0, FrcRackDamp = 0;
};

/* The assistance module: parameters and sub-step count (New, after the mechanics; 0 or -1),
 * its quantities, its step, and its maps freed. */
int  SteerPfeffer_PAMNew(tPfeffer* p, tInfo* inf);
void SteerPfeffer_PAMDeclQuants(tPfeffer* p);
void SteerPfeffer_PAMStep(tPfeffer* p, tSteeringIF* IF, double trqMeas, double h);
void SteerPfeffer_PAMFree(tPfeffer* p);

/* Parameter checks of both parts: the value of key (default def) refused when negative
 * (strict: at most 0) with an error; the default is used then. */
double SteerPfeffer_GetPos(tInfo* inf, const char* key, double def, bool strict);

#endif

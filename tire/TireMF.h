/*
 * The Magic Formula tire kinds MF52 (fit type 6, also read as 5) and MF61 (fit type 61): one
 * code for both, the fit type switching on the 6.1 terms (inflation pressure, own vertical
 * force, speed-dependent free radius, 6.1 overturning and rolling resistance). Coefficients come
 * from the tire data set under the short section prefixes of the property-file reader.
 *
 * Threads: New and Delete run in the test-run start and end threads; Calc in whichever thread
 * drives the tire (main cycle, static equilibrium, model check) and touches only its instance;
 * the group step (slot 10) the instances of its group, the first one's Group block among them,
 * and reads the others' coefficients, which nothing writes after New.
 * The main thread reads the declared quantities (Dx, Dy, Press) meanwhile; only Calc and
 * direct variable access at IO_In (Press) write them. Delete and a failing New move the
 * quantities to module storage first, which nothing but the data dictionary reads.
 */
#ifndef KS_TIRE_TIREMF_H
#define KS_TIRE_TIREMF_H

#include "tire/Tire.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

/* The coefficients, by the names of the property file (scaling factors "L..."). Keys not read
 * for the fit type or use mode stay 0 (scaling factors 1); the switches among them are 0 or 1.
 * T is double for a tire, and one value per tire for the tires that step side by side. */
template <class T>
struct tTireMFCoeffsOf {
    /* model, dimensions, vertical */
    T VXLOW, LONGVL;                                        /* m/s */
    T UNLOADED_RADIUS, WIDTH, RIM_RADIUS, RIM_WIDTH;        /* m */
    T ASPECT_RATIO;
    T NOMPRES, INFLPRES;                                    /* bar (read in Pa) */
    T Q_RE0, Q_V1, Q_V2, Q_FZ1, Q_FZ2, Q_FCX, Q_FCY, PFZ1;
    T VERTICAL_STIFFNESS, VERTICAL_DAMPING;                 /* N/m, N s/m */
    T BREFF, DREFF, FREFF;
    T FNOMIN;                                               /* N */
    /* longitudinal */
    T PCX1, PDX1, PDX2, PDX3, PEX1, PEX2, PEX3, PEX4, PKX1, PKX2, PKX3;
    T PHX1, PHX2, PVX1, PVX2, PPX1, PPX2, PPX3, PPX4;
    T RBX1, RBX2, RBX3, RCX1, REX1, REX2, RHX1;
    /* rolling resistance */
    T      RollTrqLoadVel;                                       /* "Roll.Kind" TrqLoadVel */
    T RollPress, RollA, RollB, RollC, RollAlpha, RollBeta;
    T QSY1, QSY2, QSY3, QSY4, QSY5, QSY6, QSY7, QSY8;
    /* lateral */
    T PCY1, PDY1, PDY2, PDY3, PEY1, PEY2, PEY3, PEY4, PEY5;
    T PKY1, PKY2, PKY3, PKY4, PKY5, PKY6, PKY7;
    T PPY1, PPY2, PPY3, PPY4, PPY5;
    T PHY1, PHY2, PHY3, PVY1, PVY2, PVY3, PVY4;
    T RBY1, RBY2, RBY3, RBY4, RCY1, REY1, REY2, RHY1, RHY2;
    T RVY1, RVY2, RVY3, RVY4, RVY5, RVY6;
    /* aligning */
    T QBZ1, QBZ2, QBZ3, QBZ4, QBZ5, QBZ6, QBZ9, QBZ10, QCZ1;
    T QDZ1, QDZ2, QDZ3, QDZ4, QDZ6, QDZ7, QDZ8, QDZ9, QDZ10, QDZ11, PPZ1, PPZ2;
    T QEZ1, QEZ2, QEZ3, QEZ4, QEZ5, QHZ1, QHZ2, QHZ3, QHZ4;
    T SSZ1, SSZ2, SSZ3, SSZ4;
    /* overturning */
    T QSX1, QSX2, QSX3, QSX4, QSX5, QSX6, QSX7, QSX8, QSX9, QSX10, QSX11, QSX12, QSX13,
        QSX14, PPMX1;
    /* turn slip and contact length */
    T PECP1, PECP2, PDXP1, PDXP2, PDXP3, PKYP1, PDYP1, PDYP2, PDYP3, PDYP4;
    T PHYP1, PHYP2, PHYP3, PHYP4, QDTP1, QBRP1, QCRP1, QCRP2, QDRP1, QDRP2;
    T Q_RA1, Q_RA2, PA1, PA2, a_min;                        /* a_min m */
    /* transient */
    T LONGITUDINAL_STIFFNESS, PCFX1, PCFX2, PCFX3;          /* N/m */
    T LATERAL_STIFFNESS, PCFY1, PCFY2, PCFY3;               /* N/m */
    T PTX1, PTX2, PTX3, PTY1, PTY2, QTZ1, MBELT;
    T      RelaxWithRamp;
    T RelaxVSwitch, RelaxVZero, RelaxTZero;                 /* m/s, m/s, s */
    /* scaling */
    T LFZO, LCX, LMUX, LEX, LKX, LHX, LVX, LCY, LMUY, LEY, LKY, LHY, LVY, LRES, LTR, LMX,
        LVMX, LMY, LXAL, LYKA, LVYKA, LS, LSGKP, LSGAL, LGYR, LMP, LGAX, LGAY, LGAZ, LKYC, LKZC;
    /* ranges (angles in rad, pressures in bar) */
    T      RangeConsider;
    T ALPMIN, ALPMAX, CAMMIN, CAMMAX, KPUMIN, KPUMAX, FZMIN, FZMAX, PRESMIN, PRESMAX;
    T muRoad;                                               /* friction of the data set */
    /* derived when the tire is made, the step's terms of the coefficients alone */
    T SinHalfPiQDRP1;                                       /* sin(pi/2 QDRP1), turn slip */
    T RollPressPow;                                         /* RollPress^RollAlpha */
};
using tTireMFCoeffs = tTireMFCoeffsOf<double>;


/* Terms of the inflation pressure, the road friction and the parameters alone, kept while
 * the bits of dpi and muRoad stay the same (see refreshSlow in TireMF.cpp). */
struct tTireMFSlow {
    int    valid;
    double dpi, muRoad;           /* -, the inputs they were formed for */
    double LMUX, LMUY, LMUYd;     /* friction scalings on this road */
    double Br0;                   /* QBZ9 LKY / LMUYd */
    double Cx, Cy;                /* shape factors */
    double R0Fz0p;                /* m/N */
    double KyaFz0p;               /* N, PKY1 Fz0' */
    double KyaFz0pP;              /* N, KyaFz0p times its pressure factor */
    double FnCz;                  /* m, FNOMIN / Cz (Cz with its pressure factor) */
    double SaFz0p;                /* N, PTY2 Fz0' */
    double mPTX3;                 /* -PTX3 */
    double pMux, pKxk, pKya, pKyaFz, pKyg, pMuy, pDt, pDr, pMx, pCz, pCfx, pCfy;
};

/* The coefficients of the tires that step side by side with a tire as their first, one value a
 * tire in each member (TireMF.cpp fills it when the tires change). */
enum { TIREMF_NLANES = 4 };
struct tTireMFGroup {
    uint64_t Members[TIREMF_NLANES];   /* the tires' Id, 0 for none yet */
    tTireMFCoeffsOf<std::array<double, TIREMF_NLANES>> c;
};

struct tTireMF {
    tTireCommon Common;           /* first: the class sees a tTireCommon */
    uint64_t    Id;               /* unique among the tires made in this process */
    std::unique_ptr<tTireMFGroup> Group;   /* made with the tire: no allocation in the step */
    int         HasPropFile;
    std::string PropFile;         /* resolved path of the property file */
    timespec    PropMTime;
    int32_t     Mirror;           /* 1: data set made for the other side */
    int         FitType;          /* 6 or 61 */
    int         UseMode;          /* "Model.USE_MODE" mod 100 */
    int         Digit;            /* its last digit, 0 taken as 1 */
    tTireMFCoeffs c;
    /* derived */
    double FreeRadius;            /* m */
    double Re0;                   /* m, nominal effective rolling radius */
    double Cz, CzInv;             /* N/m, m/N */
    double LONGVLInv;             /* s/m */
    double Fz0p;                  /* N, LFZO * FNOMIN */
    double SideSign;              /* -1 mirrored, else 1 */
    double AlpLo, AlpHi;          /* rad, range bounds in order: slip angle */
    double KpuLo, KpuHi;          /* -, slip */
    double CamLo, CamHi;          /* rad, inclination */
    double PresLo, PresHi;        /* bar, pressure (6.1) */
    /* per step, kept for the next step and the quantities */
    double Fx, Fy;                /* N */
    double Dx, Dy;                /* N, peak forces */
    double Kxk, Kya;              /* N, N/rad */
    double SlipSlope;             /* the pure-slip Fx curve's slope at the lagged slip over its
                                   * slope at zero (1 before the first step) */
    double a;                     /* m, contact half-length */
    double kappaS, alphaS;        /* relaxed slip and slip angle (rad) */
    double phiS, phitS;           /* 1/m, relaxed turn slip and spin */
    double zSpin;                 /* 1/m, spin state of the spin moment */
    double kSpin;                 /* previous spin moment relative to its peak */
    double zeta[9];               /* turn-slip factors of the last step (turn slip only) */
    double Press;                 /* bar, inflation pressure (6.1) */
    int         StepKind;         /* the step's code: 2 for the 6.1 fit type, + 1 with turn slip */
    int         RollKind;         /* the rolling resistance's form, kRoll... */
    tTireMFSlow slow;
};

/* forms of the rolling resistance: the full sum, the load-speed kind, the moment of the shifts
 * (QSY1 and QSY2 zero), QSY1 alone (5.2, QSY2 to QSY4 zero) */
enum { kRollGeneral, kRollLoadVel, kRollShifts, kRollConst };

void Tire_MF52_Register(void);
void Tire_MF61_Register(void);

#endif

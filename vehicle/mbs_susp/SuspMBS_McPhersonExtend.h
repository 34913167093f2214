/*
 * The model record of the multibody suspension kind "McPhersonExtend" (a whole McPherson axle
 * with an elastically mounted subframe, stabiliser and steering box; 41 coordinates) and its
 * equation functions (vehicle/generated/Susp_McPhersonExtend.cpp, on the multibody evaluator of
 * vehicle/mbs). The kind completes the record with its own fields.
 *
 * Coordinates: 0 DampL travel; 1..3 WCL x, y, z; 4 DampR; 5..7 WCR; 8..10 StrBox x, y, z;
 * 11..13 Subfrm x, y, z; 14..16 WshbL z, y, x; 17, 18 StrRodL z, x; 19, 20 StbLinkL y, x;
 * 21 StbBarL y; 22..24 WCL z, x, y; 25..35 the right twins of 14..24; 36, 37 StrBox z, x;
 * 38..40 Subfrm z, y, x.
 *
 * The linearised bushing terms dBdq, dBdqp belong to the record, like every intermediate term
 * (the evaluator's workspace Mbs): two records of the kind share nothing, so both axles of a
 * vehicle step with their own coefficients.
 *
 * Threads: New (start thread) writes everything; afterwards the main thread's Calc writes the
 * kinematic results, A, B, the accelerations and the workspace. Kin and Dyn of different
 * records may interleave.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBS_MCPHERSONEXTEND_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBS_MCPHERSONEXTEND_H

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/mbs/Mbs.h"

enum { SUSP_MCPHEXT_NQ = 41 };

/* Vector quantities hold x, y, z; the coordinates take them in the order of the sequence. */
struct tSuspMcPhX_Carrier {
    double t[3], v[3], a[3];                   /* m, m/s, m/s^2 */
    double r_zxy[3], rv_zxy[3], ra_zxy[3];     /* rad, rad/s, rad/s^2 */
    double Tr2Fr0[9];
};
struct tSuspMcPhX_Subframe {
    double t[3], v[3], a[3];
    double r_zyx[3], rv_zyx[3], ra_zyx[3];
    double Tr2Fr0[9];
};
struct tSuspMcPhX_ZX { double z, x; };
struct tSuspMcPhX_YX { double y, x; };
struct tSuspMcPhX_StrBox {
    double t[3], v[3], a[3];
    tSuspMcPhX_ZX r_zx, rv_zx, ra_zx;
    double Tr2Fr0[9];
};
struct tSuspMcPhX_Damper {
    double t, v, a;                            /* m, m/s, m/s^2 along the strut axis */
    double Tr2Fr0[9];
};
struct tSuspMcPhX_Wishbone {
    double r_zyx[3], rv_zyx[3], ra_zyx[3];
    double Tr2Fr0[9];
};
struct tSuspMcPhX_StrRod {
    tSuspMcPhX_ZX r_zx, rv_zx, ra_zx;
    double Tr2Fr0[9];
};
struct tSuspMcPhX_StbLink {
    tSuspMcPhX_YX r_yx, rv_yx, ra_yx;
    double Tr2Fr0[9];
};
struct tSuspMcPhX_StbBar {
    double r_y, rv_y, ra_y;
    double Tr2Fr0[9];
};
struct tSuspMcPhX_Wheel {
    double t[3];                               /* m, wheel centre */
    double Tr2Fr0[9];
    double Frc[3];                             /* N, reference axes, at the centre; z stays 0 */
    double Trq[3];                             /* N m, reference axes */
};

struct tSuspMBS_McPhersonExtend {
    int SuspNo;
    int IntegMode;                             /* mode word, 1: the equation functions below */
    double theta;                              /* weight of the implicit terms, 1.0 */

    tMassBody CarrierL, CarrierR, WheelL, WheelR, DamperL, DamperR, WishboneL, WishboneR,
        SteerRodL, SteerRodR, SteerBox, SteerRack, Subframe, StabiBarL, StabiBarR, StabiLinkL,
        StabiLinkR;
    double Vehicle_Tr2Fr0[9];                  /* the reference: the identity */

    tSuspMcPhX_Carrier WCL, WCR;
    tSuspMcPhX_Damper DampL, DampR;
    tSuspMcPhX_Wishbone WshbL, WshbR;
    tSuspMcPhX_StrRod StrRodL, StrRodR;
    tSuspMcPhX_StbLink StbLinkL, StbLinkR;
    tSuspMcPhX_StbBar StbBarL, StbBarR;
    tSuspMcPhX_StrBox StrBox;
    tSuspMcPhX_Subframe Subfrm;
    struct { double t_y, v_y, a_y; double Tr2Fr0[9]; } StrRack;   /* m, m/s, m/s^2, box y */

    /* design positions of the free bodies' centres of mass, reference axes, m */
    double Vhcl2CarrierL[3], Vhcl2CarrierR[3], Vhcl2Sub[3], Vhcl2StrBox[3];
    /* joint vectors, m, in the axes of the body they start from */
    double Carrier2WheelL[3], Carrier2WishbnL[3], Carrier2StrRodL[3], Carrier2DamperL[3],
        Wishbn2CarrierL[3], StrRod2CarrierL[3], Sub2StabiBarL[3], StBar2StLinkL[3],
        StLink2StBarL[3];
    double Carrier2WheelR[3], Carrier2WishbnR[3], Carrier2StrRodR[3], Carrier2DamperR[3],
        Wishbn2CarrierR[3], StrRod2CarrierR[3], Sub2StabiBarR[3], StBar2StLinkR[3],
        StLink2StBarR[3];
    double StrBox2StrRack[3];

    double StaticToeL, StaticCamberL, StaticToeR, StaticCamberR;   /* rad */
    double DampFrameL[9], DampFrameR[9];       /* strut frames in carrier axes; column 2: axis */

    tSuspMcPhX_Wheel WhlL, WhlR;               /* centre, rotation and load of each wheel */
    double WishJointL[3], WishJointR[3];       /* m, carrier-wishbone joint, reference axes */

    /* the 42 force points, by force element (left, right, then the shared ones) */
    tSuspMBS_Pnt Carrier2StLinkL, StLink2CarrierL, SpringFrc2WCL, SpringFrc2DampL, DampFrc2WCL,
        DampFrc2DampL, DampL2Vhcl, Vhcl2DampL, WishLow2SubFL, WishLow2SubRL, Sub2WishFL,
        Sub2WishRL, StrRod2StrRackL, StrRack2StrRodL, Wheel2PlungL;
    tSuspMBS_Pnt Carrier2StLinkR, StLink2CarrierR, SpringFrc2WCR, SpringFrc2DampR, DampFrc2WCR,
        DampFrc2DampR, DampR2Vhcl, Vhcl2DampR, WishLow2SubFR, WishLow2SubRR, Sub2WishFR,
        Sub2WishRR, StrRod2StrRackR, StrRack2StrRodR, Wheel2PlungR;
    tSuspMBS_Pnt Sub2StrBoxL, Sub2StrBoxR, StrBox2SubL, StrBox2SubR, SubFL2Vhcl, SubRL2Vhcl,
        SubFR2Vhcl, SubRR2Vhcl, Vhcl2SubFL, Vhcl2SubRL, Vhcl2SubFR, Vhcl2SubRR;

    double SpringFrcL[3], DamperFrcL[3], SpringFrcR[3], DamperFrcR[3];   /* N, reference axes */
    struct { double Frc2Wheel; } PlungL, PlungR;                        /* N, upwards */
    struct { double Trq_y; } StabiBar;         /* N m, reference y: + on the left half */

    /* the sixteen bushings; the first body named carries the axes */
    struct {
        tSuspMBS_Bush WishLF2Sub, WishLR2Sub, WishRF2Sub, WishRR2Sub, StrRodL2Rack, StrRodR2Rack,
            StLinkL2WC, StLinkR2WC, SubL2StrBox, SubR2StrBox, SubFL2Vhcl, SubRL2Vhcl, SubFR2Vhcl,
            SubRR2Vhcl, Vhcl2DampL, Vhcl2DampR;
    } Bush;

    double A[SUSP_MCPHEXT_NQ * SUSP_MCPHEXT_NQ];   /* row-major, lower triangle */
    double B[SUSP_MCPHEXT_NQ];
    /* coordinate table: qpp of k at [k], qp at [41 + k], q at [82 + k] */
    double* qTab[3 * SUSP_MCPHEXT_NQ];
    /* stiffness and damping terms on the pattern, lower triangle (zero until linearised) */
    double dBdq[SUSP_MCPHEXT_NQ * SUSP_MCPHEXT_NQ];
    double dBdqp[SUSP_MCPHEXT_NQ * SUSP_MCPHEXT_NQ];

    tMbsWork Mbs;                              /* evaluator workspace of this record */
};

/* The kind's description and its analysis, formed on first use; null with an error logged when
 * the description is inconsistent. */
const tMbsDescr* Susp_McPhersonExtend_Descr(void);
const tMbsPlan* Susp_McPhersonExtend_Plan(void);
/* Points the coordinate table at the coordinate fields and the force points' Tr2Fr0 at their
 * bodies' rotations: what the kind's New does. 0, or -1 (logged). */
int Susp_McPhersonExtend_Bind(tSuspMBS_McPhersonExtend* m);

void Susp_McPhersonExtend_MV_Kin_Calc(tSuspMBS_McPhersonExtend* m);
void Susp_McPhersonExtend_MV_Dyn_Calc(tSuspMBS_McPhersonExtend* m, double h, double theta);
void Susp_McPhersonExtend_MV_Kin_Nop(void);
void Susp_McPhersonExtend_MV_Dyn_Nop(void);
/* two further empty functions of the set; nothing calls them */
void Susp_McPhersonExtend_MV_Nop1(void);
void Susp_McPhersonExtend_MV_Nop2(void);

/* The kind's operations (vehicle/mbs_susp/SuspKnC_McPhersonExtend.cpp, on SuspMBSFrame.h). */
struct tInfo;
struct tSuspKnCCfg;
struct tSuspKnCIF;
int   SuspKnC_McPhersonExtend_Register(void);
void* SuspKnC_McPhersonExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey,
                                  const char* stem);
int   SuspKnC_McPhersonExtend_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_McPhersonExtend_Delete(void* inst);
void  SuspKnC_McPhersonExtend_SendAnim(void* inst, int a, int b);
void  SuspKnC_McPhersonExtend_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_McPhersonExtend_PreloadResidual(const double* x, double* f, void* ctx);
/* The model record of an instance, for inspection (its frame: SuspMBS_InstFrame). */
tSuspMBS_McPhersonExtend* SuspKnC_McPhersonExtend_Model(void* inst);

#endif

/*
 * The model record of the multibody suspension kind "McPherson" (one axle, a McPherson corner on
 * each side, 30 coordinates) and its equation functions. The kind's New fills the record and
 * the coordinate tables qRef, qpRef, qppRef; the equation functions (vehicle/generated/
 * Susp_McPherson.cpp, on the multibody evaluator of vehicle/mbs) write the kinematic results,
 * A, B and the accelerations. The kind completes the record with its own fields.
 *
 * Coordinates: 0 DampL travel; 1..3 WCL x, y, z; 4 DampR; 5..7 WCR; 8..10 WshbL z, y, x;
 * 11, 12 StrRodL z, x; 13, 14 StbLinkL y, x; 15 StbBarL y; 16..18 WCL rotations z, x, y;
 * 19..29 the right twins of 8..18.
 *
 * Threads: New (start thread) writes everything; afterwards the main thread's Calc writes the
 * kinematic results, A, B, the accelerations and the per-record evaluator workspace. Kin and Dyn
 * of different records may interleave: each record carries its own workspace.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBS_MCPHERSON_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBS_MCPHERSON_H

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/mbs/Mbs.h"

enum { SUSP_MCPHERSON_NQ = 30 };

/* Angles are stored by axis x, y, z; the coordinates take them in the order of the sequence. */
struct tSuspMcPh_Carrier {
    double t[3], v[3], a[3];                   /* m, m/s, m/s^2 */
    double r_zxy[3], rv_zxy[3], ra_zxy[3];     /* rad, rad/s, rad/s^2 */
    double Tr2Fr0[9];
};
struct tSuspMcPh_Damper {
    double t, v, a;                            /* m, m/s, m/s^2 along the damper axis */
    double Tr2Fr0[9];
};
struct tSuspMcPh_Wishbone {
    double r_zyx[3], rv_zyx[3], ra_zyx[3];
    double Tr2Fr0[9];
};
struct tSuspMcPh_TwoAngles {                   /* steering rod: z, x; stabilizer link: y, x */
    double r[2], rv[2], ra[2];                 /* in the order of the sequence */
    double Tr2Fr0[9];
};
struct tSuspMcPh_BarHalf {
    double r_y, rv_y, ra_y;
    double Tr2Fr0[9];
};
struct tSuspMcPh_Wheel {
    double t[3];                               /* m, wheel centre */
    double Tr2Fr0[9];
    double Frc2WC[3];                          /* N, reference axes; z is never written */
    double Trq2WC[3];                          /* N m */
};

struct tSuspMBS_McPherson {
    int SuspNo;
    int CalcMode;                              /* 0 Dyn, 1 Stat, 2 Map */
    int IntegMode;                             /* 1: the equation functions below */
    int OSRate;                                /* sub-steps per cycle */
    double theta;                              /* weight of the implicit terms, 1.0 */

    tMassBody WheelL, WheelR;
    tMassBody CarrierL, CarrierR, DamperL, DamperR, WishLowL, WishLowR, SteerRodL, SteerRodR,
        StabiLinkL, StabiLinkR;
    tMassBody StabiBarL, StabiBarR;            /* halves of StabiBar */
    tMassBody Vehicle;
    double Vehicle_Tr2Fr0[9];                  /* the reference: the identity */

    tSuspMcPh_Carrier WCL, WCR;
    tSuspMcPh_Damper DampL, DampR;
    tSuspMcPh_Wishbone WshbL, WshbR;
    tSuspMcPh_TwoAngles StrRodL, StrRodR;
    tSuspMcPh_TwoAngles StbLinkL, StbLinkR;
    tSuspMcPh_BarHalf StbBarL, StbBarR;

    /* joint vectors, m: Vhcl* in reference axes, the others in the axes of their first body */
    double Vhcl2CarrierL[3], Vhcl2CarrierR[3], Vhcl2StrRack[3], Vhcl2StabiBarL[3],
        Vhcl2StabiBarR[3];
    double Carrier2WheelL[3], Carrier2WishbnL[3], Carrier2StrRodL[3], Carrier2DamperL[3],
        Wishbn2CarrierL[3], StrRod2CarrierL[3], StBar2StLinkL[3], StLink2StBarL[3];
    double Carrier2WheelR[3], Carrier2WishbnR[3], Carrier2StrRodR[3], Carrier2DamperR[3],
        Wishbn2CarrierR[3], StrRod2CarrierR[3], StBar2StLinkR[3], StLink2StBarR[3];

    double StaticToeL, StaticCamberL, StaticToeR, StaticCamberR;   /* rad */
    double DampFrameL[9], DampFrameR[9];       /* damper axes into carrier axes: columns w, u, v */

    struct { double t_y, v_y, a_y; double Tr2Fr0[9]; } StrRack;   /* m, m/s, m/s^2 */

    /* the 30 attachment points, by force element (left, then the right twins) */
    tSuspMBS_Pnt Vhcl2DampL, DampL2Vhcl, StrRod2StrRackL, StrRack2StrRodL, StLink2CarrierL,
        Carrier2StLinkL, Wishbn2VhclFL, Vhcl2WishFL, Wishbn2VhclRL, Vhcl2WishRL, DampFrc2DampL,
        DampFrc2WCL, SpringFrc2DampL, SpringFrc2WCL, Wheel2PlungL;
    tSuspMBS_Pnt Vhcl2DampR, DampR2Vhcl, StrRod2StrRackR, StrRack2StrRodR, StLink2CarrierR,
        Carrier2StLinkR, Wishbn2VhclFR, Vhcl2WishFR, Wishbn2VhclRR, Vhcl2WishRR, DampFrc2DampR,
        DampFrc2WCR, SpringFrc2DampR, SpringFrc2WCR, Wheel2PlungR;

    tSuspMcPh_Wheel WhlL, WhlR;
    double Frc2WheelL, Frc2WheelR;             /* N, radial tyre force, upwards */
    double SpringFrcL[3], DamperFrcL[3], SpringFrcR[3], DamperFrcR[3];   /* N, on the carrier */
    double Trq_y;                              /* N m, stabilizer torque, both sides */

    /* the ten bushings; the first body named carries the axes */
    struct {
        tSuspMBS_Bush Vhcl2DampL, WishLF2Vhcl, WishLR2Vhcl, StrRodL2Rack, StLinkL2WC;
        tSuspMBS_Bush Vhcl2DampR, WishRF2Vhcl, WishRR2Vhcl, StrRodR2Rack, StLinkR2WC;
    } Bush;

    double A[SUSP_MCPHERSON_NQ * SUSP_MCPHERSON_NQ];     /* row-major, lower triangle */
    double B[SUSP_MCPHERSON_NQ];
    double* qppRef[SUSP_MCPHERSON_NQ];
    double* qpRef[SUSP_MCPHERSON_NQ];
    double* qRef[SUSP_MCPHERSON_NQ];
    double dQdq[SUSP_MCPHERSON_NQ * SUSP_MCPHERSON_NQ];
    double dQdqp[SUSP_MCPHERSON_NQ * SUSP_MCPHERSON_NQ];

    tMbsWork Mbs;                              /* evaluator workspace of this record */
};

/* The kind's description and its analysis (pattern, elimination), formed on first use; null
 * with an error logged when the description is inconsistent. */
const tMbsDescr* Susp_McPherson_Descr(void);
const tMbsPlan* Susp_McPherson_Plan(void);
/* Points qRef, qpRef, qppRef at the coordinate fields and the attachment points' Tr2Fr0 at
 * their bodies' rotations: what the kind's New does. 0, or -1 (logged). */
int Susp_McPherson_Bind(tSuspMBS_McPherson* m);

void Susp_McPherson_MV_Kin_Calc(tSuspMBS_McPherson* m);
void Susp_McPherson_MV_Dyn_Calc(tSuspMBS_McPherson* m, double h, double theta);
/* The frozen bushing Jacobians dQdq and dQdqp on the pattern, from the state in the record
 * (the kind's New calls it once, at the design position at rest). Runs the kinematics. */
void Susp_McPherson_MV_Init_Calc(tSuspMBS_McPherson* m);
/* Writes A * qpp = B of the record to the log (title may be null); changes nothing. */
void Susp_McPherson_Log_AnB(const char* title, const tSuspMBS_McPherson* m);
void Susp_McPherson_MV_Kin_Nop(tSuspMBS_McPherson* m);
void Susp_McPherson_MV_Dyn_Nop(tSuspMBS_McPherson* m, double h, double theta);


/* The kind's operations (vehicle/mbs_susp/SuspKnC_McPherson.cpp, on SuspMBSFrame.h). */
struct tInfo;
struct tSuspKnCCfg;
struct tSuspKnCIF;
int   SuspKnC_McPherson_Register(void);
void* SuspKnC_McPherson_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_McPherson_Calc(void* inst, tSuspKnCIF* main, tSuspKnCIF* opp, double dt);
void  SuspKnC_McPherson_Delete(void* inst);
void  SuspKnC_McPherson_SendAnim(void* inst, int a, int b);
void  SuspKnC_McPherson_EquilResidual(const double* x, double* f, void* ctx);
void  SuspKnC_McPherson_PreloadResidual(const double* x, double* f, void* ctx);
/* The model record of an instance, for inspection (its frame: SuspMBS_InstFrame). */
tSuspMBS_McPherson* SuspKnC_McPherson_Model(void* inst);

#endif

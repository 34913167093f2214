/*
 * The trailer variants on the Kane assembler (KaneAsm.h), as one evaluator driven by a
 * description per variant, the way VhclCarBase serves the car's variants.
 *
 * A trailer is a chain of body groups: the trailer body Fr1 (rows 0..5: the Fr1 origin in Fr0,
 * the angles about x, y, z with R = Rz Ry Rx; the rates are the angles' derivatives), on which a
 * drawbar trailer hangs its dolly and drawbar, each adding a row: the dolly (Pvt) turns by Pvt.rz
 * about Fr1's z axis at Pvt.Joint.pos (Fr1), the drawbar (Drw) by Drw.ry about the dolly's y axis
 * at Drw.Joint.pos (dolly axes, from the pivot). Each has its mass and inertia (Pvt.Mass,
 * Drw.Mass) at its joint and its weight at its centre of mass Mass.pos (own axes, from the joint);
 * corners 0 and 1 ride on the dolly (carrierPos from the pivot, dolly axes), the hitch point, the
 * hitch force point and the hitch loads on the drawbar (drawbar axes, from the hinge), and the
 * joint torques Pvt.Trq, Drw.Trq enter their own rows only. On Fr1 ride three mass
 * records, each at its own centre of mass: Body at BodyPos0, TrimLoad at TrimLoadPos0, Load at
 * its own pos (the centre-of-mass fields of Body and TrimLoad do not enter). Each corner of the
 * variant adds its wheel carrier with one row, in the order of the record's corner table, its
 * centre of mass at the carrier origin (the carrier record's pos does not enter). Four force
 * elements act on the trailer body: the hitch (Hitch.Frc2Tr_0 at Hitch.FrcPoint_1, torque
 * Hitch.Trq2Tr_0), the rear coupling (Hitch2.Frc2Tr_0 at the force point Hitch2.pos, torque
 * Hitch2.Trq2Tr_0), both in Fr0 axes; the aerodynamics (Aero.IF Frc_1 at PoA_1, Trq_1) and the
 * virtual load (Virtual.FrcTot_1 at Virtual.Frc.pos, Virtual.TrqTot_1), both in Fr1 axes.
 * Points are in Fr1 from its origin. The coupling points whose motion is computed are Hitch.pos
 * and the rear coupling's design point Hitch2.pos0.
 *
 * The kinematics fills the variant's workspace and the frames; the dynamics of the same step
 * reads the workspace (and writes none of it), forms A qpp = B, solves it, writes the
 * accelerations and stores the lower triangle of rows 0..n-1 of A and B[0..n-1] as assembled;
 * the rest of the record's A and B is left as it was. Nothing is tested: a singular system gives
 * non-finite accelerations, which the trailer step's state check reports.
 *
 * Internal to vehicle/generated. Threads: the thread that steps the trailers (simulation thread;
 * the test-run start thread runs the kinematics while no cycle runs). A workspace serves one
 * record at a time: Kin and Dyn of one record run as a pair. The main thread reads nothing here.
 */
#ifndef KS_VEHICLE_GENERATED_KANETRAILER_H
#define KS_VEHICLE_GENERATED_KANETRAILER_H

#include "vehicle/Trailer.h"
#include "vehicle/generated/KaneAsm.h"

enum {
    KTRL_ROW_CORNER = 6,      /* first corner row of a semi-trailer */
    KTRL_ROW_PVT = 6,         /* drawbar trailers: the pivot angle, */
    KTRL_ROW_DRW = 7,         /* the drawbar angle */
    KTRL_ROW_CORNER_DRW = 8,  /* and their first corner row */
    KTRL_NGROUP_MAX = 3       /* Fr1, and for a drawbar trailer the dolly and the drawbar */
};

/* One variant: its corners, the first slots of the record's corner table, and whether it is a
 * drawbar trailer (then rows 6 and 7 are the pivot and hinge angles, the corners follow from row
 * 8, and corners 0 and 1 ride on the dolly). */
struct tKaneTrailerVariant {
    int  nCorner;             /* 2, 4 or 6 */
    bool drawbar;
};

/* What a variant's kinematics leaves for its dynamics. */
struct tKaneTrailerWork {
    tKaneFr1     fr;                         /* R, the angle axes, omega, velocity-product alpha */
    tKaneGroup   g[KTRL_NGROUP_MAX];         /* the chain of groups, Fr1 first */
    tKaneCarrier c[TRAILER_NWHEELS];         /* per carrier: lever, rotation, partial velocities */
    double       rHitch[3];                  /* m, hitch point from its group's origin, Fr0 */
    double       rHitch2[3];                 /* m, rear coupling point from the Fr1 origin, Fr0 */
};

constexpr int KaneTrailer_CornerRow(const tKaneTrailerVariant& v)
{
    return v.drawbar ? KTRL_ROW_CORNER_DRW : KTRL_ROW_CORNER;
}

constexpr int KaneTrailer_Rows(const tKaneTrailerVariant& v)
{
    return KaneTrailer_CornerRow(v) + v.nCorner;
}

/* Fr1's Tr2Fr0 and omega_0, the hitch points' t_0 and v_0, the carrier frames (t_0, v_0,
 * omega_0, Tr2Fr0, and the carrier-axis v_1, omega_1 the tires take), and the workspace. */
void KaneTrailer_Kin(const tKaneTrailerVariant& v, tTrailerModel* tr, tKaneTrailerWork* w);
/* A and B from the workspace of this record's kinematics, the loads and the mass records; the
 * accelerations of every row, then Fr1.alpha_0, the hitch points' a_0 and the carriers' a_0,
 * alpha_0, then A and B. */
void KaneTrailer_Dyn(const tKaneTrailerVariant& v, tTrailerModel* tr, const tKaneTrailerWork& w);
/* Fr1's Tr2Fr0 from its angles alone; the same for every variant. */
void KaneTrailer_Rot(tTrailerModel* tr);

#endif

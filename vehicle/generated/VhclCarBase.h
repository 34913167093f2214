/*
 * What the rigid two-axle variants share: the car body with its six mass records and its loads,
 * the four wheel carriers, and the bodies mounted elastically on the car body (cab, platform,
 * engine), all on the Kane assembler (KaneAsm.h). A variant is the car plus its
 * list of mounted bodies; rows 0..9 are the car's in every variant, each mounted body takes five
 * more rows from its base row on.
 *
 * Internal to vehicle/generated. Simulation thread only, like the variants.
 */
#ifndef KS_VEHICLE_GENERATED_VHCLCARBASE_H
#define KS_VEHICLE_GENERATED_VHCLCARBASE_H

#include "vehicle/generated/KaneAsm.h"

struct tMount;

enum { VHCL_NCORNER = 4, VHCL_ROW_CORNER = 6, VHCL_NQ_CAR = 10 };

/* What a variant's kinematics leaves for its dynamics, for the car part. */
struct tVhclCarWork {
    tKaneFr1     fr;                       /* R, the angle axes, omega, velocity-product alpha */
    tKaneCarrier c[VHCL_NCORNER];          /* per carrier: lever, rotation, partial velocities */
};

/* Which slots of a mounted body's force tables enter a variant's equations. */
struct tVhclMountUse {
    int nOnBody;        /* FrcOnBody 0 .. n-1 on the mounted body */
    int nOnFr1A;        /* FrcOnFr1A 0 .. n-1 on the car body */
    int nOnFr1B;        /* FrcOnFr1B 0 .. n-1 on the car body */
    int withLoads;      /* the mount's TrimLoad and Load ride on it besides RelBody */
};

/* Variant Car's kinematics: Fr1 and Fr1B rotation and angular velocity, the carrier frames. */
void VhclCar_Kin(tVhclCarWork* w);
/* The car body's loads (aero, virtual, support, hitch, jacks) as one force at the Fr1 origin
 * and the moment about it, Fr0 axes. */
void VhclCar_BodyLoads(const tKaneFr1& fr, double F[3], double M[3]);
/* The car's ten bodies into sys with the body loads F, M (which may carry mount reactions). */
void VhclCar_AddBodies(tKaneSys* sys, const tVhclCarWork& w, const double F[3],
                       const double M[3]);
/* The car's accelerations from qpp[0..9], then Fr1's, Fr1B's and the carriers' a_0, alpha_0. */
void VhclCar_Results(const tVhclCarWork& w, const double* qpp);
/* qpp[0..9] as the acceleration fields hold them, for the print. */
void VhclCar_ReadQpp(double* qpp);

/* A mounted body's kinematics into its frame. */
void VhclMount_Kin(const tKaneFr1& fr, tMount* mt, tKaneMounted* mk);
/* The mounted body and its mount's forces into sys from row base on; the reactions on the car
 * body are added to F, M (see VhclCar_BodyLoads), so call it before VhclCar_AddBodies. The
 * support torques, about the mounted body's own x and y axes, have no reaction (NULL: none). */
void VhclMount_Add(tKaneSys* sys, const tKaneFr1& fr, const tKaneMounted& mk, const tMount* mt,
                   const tVhclMountUse& use, const double* suppTrq, int base, double F[3],
                   double M[3]);
/* The mounted body's accelerations from qpp[base .. base+4], then its frame's a_0, alpha_0. */
void VhclMount_Results(const tKaneFr1& fr, const tKaneMounted& mk, tMount* mt,
                       const double* qpp, int base);
/* qpp[base .. base+4] as the mount record holds them, for the print. */
void VhclMount_ReadQpp(const tMount* mt, double* qpp, int base);

#endif

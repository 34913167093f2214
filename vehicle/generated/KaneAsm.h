/*
 * A small assembler of Kane's equations for the car variants: rigid bodies whose motion is the
 * car body's (Fr1: origin translation in Fr0 and the angles phi, theta, psi with R = Rz Ry Rx)
 * plus, for each wheel carrier, one coordinate of its own. Rows 0..2 are the Fr1 origin, rows
 * 3..5 the angle rates; a carrier names its row.
 *
 * The angle rates are generalized speeds, not the angular velocity: omega = E rv with the
 * columns e_phi, e_theta, e_psi of E. Lever arms, partial velocities and inertias are in Fr0 axes.
 *
 * Everything works on caller-owned records: no allocation, no state, no logging but the print.
 */
#ifndef KS_VEHICLE_GENERATED_KANEASM_H
#define KS_VEHICLE_GENERATED_KANEASM_H

#include "core/BodyFrame.h"
#include "numerics/MassBody.h"

enum { KANE_NMAX = 26 };

/* The car body's rotation and what follows from its angles and rates. */
struct tKaneFr1 {
    double R[9];           /* Fr1 to Fr0, by rows */
    double e[3][3];        /* e_phi, e_theta, e_psi (Fr0) */
    double omega[3];       /* rad/s, Fr0 */
    double alpha0[3];      /* rad/s^2, angular acceleration with all angle accelerations zero */
};

/* One wheel carrier after its kinematics, Fr0 axes. */
struct tKaneCarrier {
    double r[3];           /* m, centre of mass from the Fr1 origin */
    double Q[9];           /* carrier to Fr0: R times the carrier's rotation in Fr1 */
    double Vc[3];          /* m/m, partial velocity of its coordinate */
    double Wc[3];          /* rad/m, partial angular velocity */
    double w[3];           /* m/s, velocity relative to Fr1 */
    double Om[3];          /* rad/s, angular velocity relative to Fr1 */
    double omega[3];       /* rad/s, its angular velocity */
};

/* Bodies fixed to Fr1 lumped about the Fr1 origin (Fr1 axes). */
struct tKaneRigid {
    double m;              /* kg */
    double s[3];           /* kg m, first moment */
    double J[9];           /* kg m^2, inertia about the origin */
    double sW[3];          /* N m, weights times positions */
    double W;              /* N, total weight along z of Fr0 */
};

/* The system A qpp = B of n rows; only the lower triangle of A is kept. */
struct tKaneSys {
    int    n;
    double A[KANE_NMAX][KANE_NMAX];
    double B[KANE_NMAX];
};

void Kane_RotZYX(const double r[3], double R[9]);
void Kane_Fr1Kin(const double r[3], const double rv[3], tKaneFr1* fr);
/* Carrier kinematics: centre of mass at refPos + trans (Fr1), carrier rotation rot in Fr1,
 * partial velocities dt, dr per unit rate qp of its coordinate; writes t_0, v_0, omega_0,
 * Tr2Fr0 and the carrier-axis v_1, omega_1 of its frame. */
void Kane_CarrierKin(const tKaneFr1& fr, const double t0[3], const double v0[3],
                     const double refPos[3], const double trans[3], const double rot[9],
                     const double dt[3], const double dr[3], double qp, tKaneCarrier* ck,
                     tBodyFrame* frame);

void Kane_Begin(tKaneSys* sys, int n);
void Kane_RigidBegin(tKaneRigid* rig);
/* Adds a body with its centre of mass at pos (Fr1) and its inertia in Fr1 axes. */
void Kane_RigidAdd(tKaneRigid* rig, const tMassBody* body, const double pos[3]);
/* Loads on the car body into a force at the Fr1 origin and a moment about it, Fr0 axes. The
 * force Frc acts at pos (Fr1 coordinates); Frc and Trq are in Fr1 axes for AddLoad1, in Fr0
 * axes for AddLoad0. NULL leaves a part out. */
void Kane_AddLoad1(const double R[9], const double Frc[3], const double pos[3],
                   const double Trq[3], double F[3], double M[3]);
void Kane_AddLoad0(const double R[9], const double Frc[3], const double pos[3],
                   const double Trq[3], double F[3], double M[3]);
/* The lumped Fr1 bodies with their weights and the loads F, M of Kane_AddLoad*. */
void Kane_AddRigidFr1(tKaneSys* sys, const tKaneFr1& fr, const tKaneRigid& rig,
                      const double F[3], const double M[3]);
/* One carrier body (inertia in carrier axes) with its weight, the force and torque on it in
 * carrier axes, the bias accelerations (translational, angular; Fr1 axes) and the generalized
 * force on its row. */
void Kane_AddCarrier(tKaneSys* sys, const tKaneFr1& fr, const tKaneCarrier& ck,
                     const tMassBody* body, const double bias[6], const double Frc_2[3],
                     const double Trq_2[3], double genFrc, int row);

/* Root-free LDL^T in the natural order, no pivoting, no pivot test: each pivot inverted once
 * and multiplied. Rows 0..2 share the pivot A[0][0] (they do not couple), so one reciprocal
 * serves them: n - 2 divisions. Needs A[1][0] = A[2][0] = A[2][1] = A[5][2] = 0 and
 * A[0][0] = A[1][1] = A[2][2], as the Fr1 rows give; a singular A gives non-finite qpp. */
void Kane_Solve(const tKaneSys* sys, double* qpp);
/* The car body's angular acceleration from the solved angle accelerations ra. */
void Kane_Fr1Alpha(const tKaneFr1& fr, const double ra[3], double alpha[3]);
/* A carrier's a_0 and alpha_0 from the solved motion. */
void Kane_CarrierAcc(const tKaneFr1& fr, const tKaneCarrier& ck, const double a0[3],
                     const double alpha[3], const double dt[3], const double dr[3],
                     const double bias[6], double qpp, tBodyFrame* frame);
/* Lower triangle of the n rows into A (row length ld) and B; the upper triangle is untouched. */
void Kane_Store(const tKaneSys* sys, double* A, int ld, double* B);
/* The print: a title line, then per row the row's entries of A, zeros up to column n, qpp, B. */
void Kane_LogAnB(const char* title, const double* A, int ld, const double* B,
                 const double* qpp, int n);

/* A body on a five-coordinate joint on the car body: the joint frame sits at jointPos (Fr1)
 * with Fr1's axes; the body's origin is displaced from it by t along the Fr1 axes and the body
 * is turned by rx about x, then by ry about the turned y axis (no turn about z). Its rows are
 * t x, y, z, rx, ry. Fr0 axes unless said otherwise. */
struct tKaneMounted {
    double rM[3];          /* m, origin from the Fr1 origin */
    double Q[9];           /* body axes to Fr0: R Rx(rx) Ry(ry) */
    double ex[3], ey[3];   /* the axes of rx and ry */
    double w[3];           /* m/s, origin velocity relative to Fr1 */
    double Om[3];          /* rad/s, angular velocity relative to Fr1 */
    double omega[3];       /* rad/s */
    double sx, cx;         /* sine and cosine of rx */
    double rvx, rvy;       /* rad/s */
};

/* The mounted body's kinematics; writes t_0, v_0, omega_0 and Tr2Fr0 of its frame. */
void Kane_MountedKin(const tKaneFr1& fr, const double t0[3], const double v0[3],
                     const double jointPos[3], const double t[3], const double v[3], double rx,
                     double ry, double rvx, double rvy, tKaneMounted* mk, tBodyFrame* frame);
/* A force (Fr0) at pos (body axes, from its origin) into the resultant F and the moment M
 * about the body's origin. */
void Kane_MountedLoad(const tKaneMounted& mk, const double Frc0[3], const double pos[3],
                      double F[3], double M[3]);
/* The mounted body, its records lumped about its origin in its own axes (Kane_RigidAdd), with
 * its weights and the applied loads F, M about its origin, into rows 0..5 and row .. row+4. */
void Kane_AddMounted(tKaneSys* sys, const tKaneFr1& fr, const tKaneMounted& mk,
                     const tKaneRigid& rig, const double F[3], const double M[3], int row);
/* Its frame's a_0 and alpha_0 from the solved motion; acc: a x, y, z (Fr1 axes), rax, ray. */
void Kane_MountedAcc(const tKaneFr1& fr, const tKaneMounted& mk, const double a0[3],
                     const double alpha[3], const double acc[5], tBodyFrame* frame);

#endif

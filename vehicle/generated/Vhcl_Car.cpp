/*
 * Equations of motion of the two-axle rigid car without mounted bodies (variant Car): ten
 * coordinates, x, y, z of the Fr1 origin (Fr0), the body angles phi, theta, psi (R = Rz Ry Rx)
 * and the wheel travel q0 of FL, FR, RL, RR. Ten bodies: six mass records fixed to Fr1 and the
 * four wheel carriers, each carrier moving relative to Fr1 as its corner kinematics says.
 *
 * Kane's equations, assembled over a table of bodies (KaneAsm.h): the bodies fixed to Fr1 are
 * first lumped into one rigid body about the Fr1 origin, each carrier adds its own row. A is
 * symmetric positive definite for positive masses and inertias; it is solved by a root-free
 * LDL^T without pivoting and without a pivot test (a zero mass gives non-finite accelerations).
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "core/Log.h"
#include "vehicle/Car.h"
#include "vehicle/generated/KaneAsm.h"

namespace {

enum { NQ = 10, NCORNER = 4, ROW_CORNER = 6 };

/* What the kinematics leaves for the dynamics. */
struct tCarWork {
    tKaneFr1 fr;                  /* R, the angle axes, omega and the velocity-product alpha */
    tKaneCarrier c[NCORNER];      /* per carrier: lever, rotation, partial velocities */
} W;

/* The six mass records fixed to Fr1, with the centre of mass the equations use. */
struct tFr1Body {
    const tMassBody* body;
    const double*    pos;         /* Fr1 axes, from the Fr1 origin */
};

void fr1Bodies(tFr1Body out[6])
{
    out[0] = {&car.PartA.Body, car.PartA.BodyPos0};
    out[1] = {&car.PartA.TrimLoads, car.PartA.TrimLoadsPos0};
    out[2] = {&car.PartA.VhclLoads, car.PartA.VhclLoads.pos};
    out[3] = {&car.PartB.Body, car.PartB.BodyPos0};
    out[4] = {&car.PartB.TrimLoads, car.PartB.TrimLoadsPos0};
    out[5] = {&car.PartB.VhclLoads, car.PartB.VhclLoads.pos};
}

/* The loads on the rigid car body, as one force at the Fr1 origin and one moment about it (Fr0
 * axes). In this variant part B moves with Fr1, so the flexible joint's torque cancels. */
void bodyLoads(const tKaneFr1& fr, double F[3], double M[3])
{
    F[0] = F[1] = F[2] = 0.0;
    M[0] = M[1] = M[2] = 0.0;
    const double* R = fr.R;
    /* Fr1 axes: aero, virtual loads of both parts, powertrain support torques */
    Kane_AddLoad1(R, car.Aero.IF.Frc_1, car.Aero.IF.PoA_1, car.Aero.IF.Trq_1, F, M);
    Kane_AddLoad1(R, car.VirtualFrc_1, car.VirtualPoA, car.VirtualTrq_1, F, M);
    Kane_AddLoad1(R, car.VirtualBFrc_1, car.VirtualBPoA, car.VirtualBTrq_1, F, M);
    Kane_AddLoad1(R, nullptr, nullptr, car.Trq_Supp2Bdy1, F, M);
    Kane_AddLoad1(R, nullptr, nullptr, car.Trq_Supp2Bdy1B, F, M);
    /* Fr0 axes: the trailer at the hitch, the jacks */
    Kane_AddLoad0(R, car.Hitch.Frc2Car, car.HitchMount.pos, car.Hitch.Trq2Car, F, M);
    for (int j = 0; j < CAR_NJACKS; j++)
        Kane_AddLoad0(R, car.Jack[j].Frc, car.Jack[j].Sensor.pos, nullptr, F, M);
}

} // namespace

void Vhcl_Car_MV_Fr1_Tr2Fr0_Calc(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void Vhcl_Car_MV_Kin_Calc(void)
{
    tBodyFrame& fr1 = car.Fr1;
    Kane_Fr1Kin(fr1.r_zyx, fr1.rv_zyx, &W.fr);
    for (int i = 0; i < 9; i++) {
        fr1.Tr2Fr0[i] = W.fr.R[i];
        car.Fr1B.Tr2Fr0[i] = W.fr.R[i];
    }
    for (int i = 0; i < 3; i++) {
        fr1.omega_0[i] = W.fr.omega[i];
        car.Fr1B.omega_0[i] = W.fr.omega[i];
    }
    for (int k = 0; k < NCORNER; k++) {
        const tSuspCorner* c = car.Corner[k];
        Kane_CarrierKin(W.fr, fr1.t_0, fr1.v_0, c->carrierPos, c->eqIn.trans, c->eqIn.rot,
                        c->eqIn.transDq0, c->eqIn.omegaDq0, c->q[1], &W.c[k],
                        &car.Corner[k]->frame);
    }
}

void Vhcl_Car_MV_Dyn_Calc(void)
{
    tKaneSys sys;
    Kane_Begin(&sys, NQ);

    /* The bodies fixed to Fr1 as one rigid body about the Fr1 origin, with their weights. */
    tFr1Body fixed[6];
    fr1Bodies(fixed);
    tKaneRigid lump;
    Kane_RigidBegin(&lump);
    for (const tFr1Body& b : fixed)
        Kane_RigidAdd(&lump, b.body, b.pos);
    double F[3], M[3];
    bodyLoads(W.fr, F, M);
    Kane_AddRigidFr1(&sys, W.fr, lump, F, M);

    /* The carriers, each with its own row. */
    for (int k = 0; k < NCORNER; k++) {
        const tSuspCorner* c = car.Corner[k];
        Kane_AddCarrier(&sys, W.fr, W.c[k], &c->carrier, c->eqIn.bias, c->Frc2C_2, c->Trq2C_2,
                        c->GenFrc[0], ROW_CORNER + k);
    }

    double qpp[NQ];
    Kane_Solve(&sys, qpp);

    tBodyFrame& fr1 = car.Fr1;
    for (int i = 0; i < 3; i++) {
        fr1.a_0[i] = qpp[i];
        fr1.ra_zyx[i] = qpp[3 + i];
    }
    for (int k = 0; k < NCORNER; k++)
        car.Corner[k]->q[2] = qpp[ROW_CORNER + k];

    Kane_Fr1Alpha(W.fr, qpp + 3, fr1.alpha_0);
    for (int i = 0; i < 3; i++)
        car.Fr1B.alpha_0[i] = fr1.alpha_0[i];
    for (int k = 0; k < NCORNER; k++) {
        tSuspCorner* c = car.Corner[k];
        Kane_CarrierAcc(W.fr, W.c[k], fr1.a_0, fr1.alpha_0, c->eqIn.transDq0, c->eqIn.omegaDq0,
                        c->eqIn.bias, qpp[ROW_CORNER + k], &c->frame);
    }

    Kane_Store(&sys, &car.A[0][0], CAR_NEQ, car.B);
}

void Vhcl_Car_Log_AnB(const char* title)
{
    double qpp[NQ];
    for (int i = 0; i < 3; i++) {
        qpp[i] = car.Fr1.a_0[i];
        qpp[3 + i] = car.Fr1.ra_zyx[i];
    }
    for (int k = 0; k < NCORNER; k++)
        qpp[ROW_CORNER + k] = car.Corner[k] ? car.Corner[k]->q[2] : 0.0;
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, NQ);
}

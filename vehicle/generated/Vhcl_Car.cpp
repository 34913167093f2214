/*
 * Equations of motion of the two-axle rigid car without mounted bodies (variant Car): ten
 * coordinates, x, y, z of the Fr1 origin (Fr0), the body angles phi, theta, psi (R = Rz Ry Rx)
 * and the wheel travel q0 of FL, FR, RL, RR. Ten bodies: six mass records fixed to Fr1 and the
 * four wheel carriers, each carrier moving relative to Fr1 as its corner kinematics says.
 *
 * Kane's equations, assembled over the car's bodies (VhclCarBase.h): the bodies fixed to Fr1
 * are first lumped into one rigid body about the Fr1 origin, each carrier adds its own row. A is
 * symmetric positive definite for positive masses and inertias; it is solved by a root-free
 * LDL^T without pivoting and without a pivot test (a zero mass gives non-finite accelerations).
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarBase.h"

namespace {

/* What the kinematics leaves for the dynamics. */
tVhclCarWork W;

} // namespace

void Vhcl_Car_MV_Fr1_Tr2Fr0_Calc(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void Vhcl_Car_MV_Kin_Calc(void)
{
    VhclCar_Kin(&W);
}

void Vhcl_Car_MV_Dyn_Calc(void)
{
    tKaneSys sys;
    Kane_Begin(&sys, VHCL_NQ_CAR);
    double F[3], M[3];
    VhclCar_BodyLoads(W.fr, F, M);
    VhclCar_AddBodies(&sys, W, F, M);

    double qpp[VHCL_NQ_CAR];
    Kane_Solve(&sys, qpp);
    VhclCar_Results(W, qpp);
    Kane_Store(&sys, &car.A[0][0], CAR_NEQ, car.B);
}

void Vhcl_Car_Log_AnB(const char* title)
{
    double qpp[VHCL_NQ_CAR];
    VhclCar_ReadQpp(qpp);
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, VHCL_NQ_CAR);
}

/*
 * Equations of motion of the two-axle rigid car with an elastically mounted engine (variant
 * CarEng): variant Car's ten coordinates and bodies plus the engine (mount record 2) on its
 * five-coordinate joint, rows 10..14: t x, y, z (Fr1 axes), rx, ry. The engine's mass is its
 * RelBody, centre of mass relative to the engine origin in engine axes.
 *
 * Of the mount's force tables the engine takes FrcOnBody 0..3 and the car body FrcOnFr1A 0..3;
 * the fifth point and the other reaction table do not enter. The powertrain's support torques
 * act about the engine's own x and y axes without reaction. Everything of variant Car holds:
 * the kinematic outputs, the storage of A and B, the solution (13 divisions for 15 rows) and the
 * print.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarBase.h"

namespace {

enum { NQ = 15, ROW_ENG = 10 };

constexpr tVhclMountUse EngUse = {4, 4, 0, 0};

struct tCarEngWork {
    tVhclCarWork car;
    tKaneMounted eng;
} W;

tMount& engine()
{
    return car.Mount[MOUNT_ENG];
}

} // namespace

void Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void Vhcl_CarEng_MV_Kin_Calc(void)
{
    VhclCar_Kin(&W.car);
    VhclMount_Kin(W.car.fr, &engine(), &W.eng);
}

void Vhcl_CarEng_MV_Dyn_Calc(void)
{
    tKaneSys sys;
    Kane_Begin(&sys, NQ);
    double F[3], M[3];
    VhclCar_BodyLoads(W.car.fr, F, M);
    VhclMount_Add(&sys, W.car.fr, W.eng, &engine(), EngUse, car.Trq_Supp2BdyEng, ROW_ENG, F, M);
    VhclCar_AddBodies(&sys, W.car, F, M);

    double qpp[NQ];
    Kane_Solve(&sys, qpp);
    VhclCar_Results(W.car, qpp);
    VhclMount_Results(W.car.fr, W.eng, &engine(), qpp, ROW_ENG);
    Kane_Store(&sys, &car.A[0][0], CAR_NEQ, car.B);
}

void Vhcl_CarEng_Log_AnB(const char* title)
{
    double qpp[NQ];
    VhclCar_ReadQpp(qpp);
    VhclMount_ReadQpp(&engine(), qpp, ROW_ENG);
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, NQ);
}

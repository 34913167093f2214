/*
 * Equations of motion of the two-axle rigid car with an elastically mounted cab and platform
 * (variant CarCab): variant Car's ten coordinates and bodies plus the cab (mount record 0, rows
 * 10..14) and the platform (record 1, rows 15..19), each on its five-coordinate joint: t x, y, z
 * (Fr1 axes), rx, ry. Each carries RelBody, TrimLoad and Load, centres of mass relative to its
 * origin in its own axes: sixteen mass records in all.
 *
 * Both are always bodies of this system, whichever is active: an inactive one keeps its
 * placeholder masses and its force slots stay zero, so its rows stay solvable. All five slots of
 * each force table enter. An elastically mounted engine is no body here: its mass and the
 * support torques on it do not enter. Variant Car's kinematic outputs come out unchanged; the
 * solution takes 18 divisions for 20 rows.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarBase.h"

namespace {

enum { NQ = 20, NMOUNT = 2 };

constexpr tVhclMountUse CabUse = {MOUNT_NPOINTS, MOUNT_NPOINTS, MOUNT_NPOINTS, 1};
constexpr int MountIdx[NMOUNT] = {MOUNT_CAB, MOUNT_PLF};
constexpr int MountRow[NMOUNT] = {10, 15};

struct tCarCabWork {
    tVhclCarWork car;
    tKaneMounted m[NMOUNT];   /* cab, platform */
} W;

} // namespace

void Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void Vhcl_CarCab_MV_Kin_Calc(void)
{
    VhclCar_Kin(&W.car);
    for (int b = 0; b < NMOUNT; b++)
        VhclMount_Kin(W.car.fr, &car.Mount[MountIdx[b]], &W.m[b]);
}

void Vhcl_CarCab_MV_Dyn_Calc(void)
{
    tKaneSys sys;
    Kane_Begin(&sys, NQ);
    double F[3], M[3];
    VhclCar_BodyLoads(W.car.fr, F, M);
    for (int b = 0; b < NMOUNT; b++)
        VhclMount_Add(&sys, W.car.fr, W.m[b], &car.Mount[MountIdx[b]], CabUse, nullptr,
                      MountRow[b], F, M);
    VhclCar_AddBodies(&sys, W.car, F, M);

    double qpp[NQ];
    Kane_Solve(&sys, qpp);
    VhclCar_Results(W.car, qpp);
    for (int b = 0; b < NMOUNT; b++)
        VhclMount_Results(W.car.fr, W.m[b], &car.Mount[MountIdx[b]], qpp, MountRow[b]);
    Kane_Store(&sys, &car.A[0][0], CAR_NEQ, car.B);
}

void Vhcl_CarCab_Log_AnB(const char* title)
{
    double qpp[NQ];
    VhclCar_ReadQpp(qpp);
    for (int b = 0; b < NMOUNT; b++)
        VhclMount_ReadQpp(&car.Mount[MountIdx[b]], qpp, MountRow[b]);
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, NQ);
}

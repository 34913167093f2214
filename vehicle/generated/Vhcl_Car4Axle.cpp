/*
 * Equations of motion of the rigid four-axle vehicle (variant Car4Axle): 24 coordinates, x, y, z
 * of the Fr1 origin (Fr0), the body angles phi, theta, psi (R = Rz Ry Rx), the wheel travel q0 of
 * the eight corners FL, FR, RL, RR, RL2, RR2, FL2, FR2 (rows 6..13, wheel order, whatever order
 * the axle records lie in), then the cab (mount record 0, rows 14..18) and the platform (record
 * 1, rows 19..23), each on its five-coordinate joint: t x, y, z (Fr1 axes), rx, ry. Twenty mass
 * records: six fixed to Fr1, the eight carriers, RelBody, TrimLoad and Load of each mounted
 * body (the TrimLoad at its centre of mass as read, TrimLoadPos0).
 *
 * The rear frame part Fr1B moves with Fr1: its joint point and the joint torque cancel and are
 * not read. Cab and platform are always bodies of the system: an inactive one keeps its 1e-9
 * placeholders and is solved, but not integrated. All five slots of the three force tables and
 * the generalized pairs of both enter; no support torque acts on them (the engine support
 * torque is not read). The solution takes 22 divisions for 24 rows and tests no pivot; the
 * body accelerations use the angle accelerations of this call.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclMountUse Use = {MOUNT_NPOINTS, MOUNT_NPOINTS, MOUNT_NPOINTS, 1, 1, 0};
constexpr tVhclVariant Variant = {8, 2, {{MOUNT_CAB, Use}, {MOUNT_PLF, Use}}, 0};
static_assert(VhclCar_Rows(Variant) == 24 && VhclCar_Rows(Variant) <= CAR_NEQ);

tVhclWork W;

} // namespace

void Vhcl_Car4Axle_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_Car4Axle_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_Car4Axle_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

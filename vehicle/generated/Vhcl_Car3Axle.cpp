/*
 * Equations of motion of the rigid three-axle vehicle (variant Car3Axle): the four-axle vehicle
 * without its second front axle. 22 coordinates: x, y, z of the Fr1 origin (Fr0), the body angles
 * phi, theta, psi (R = Rz Ry Rx), the wheel travel q0 of the six corners FL, FR, RL, RR, RL2, RR2
 * (rows 6..11, wheel order), then the cab (mount record 0, rows 12..16) and the platform
 * (record 1, rows 17..21), each on its five-coordinate joint: t x, y, z (Fr1 axes), rx, ry.
 * Eighteen mass records: six fixed to Fr1, the six carriers, RelBody, TrimLoad and Load of each
 * mounted body (the TrimLoad at its centre of mass as read, TrimLoadPos0).
 *
 * The corner slots FL2 and FR2 are neither read nor written, whatever they hold. The rear frame
 * part Fr1B moves with Fr1: its joint point and the joint torque cancel and are not read. Cab and
 * platform are always bodies of the system: an inactive one keeps its 1e-9 placeholders and is
 * solved, but not integrated. The rotation alone writes Fr1's Tr2Fr0 only; Fr1B's copy is the
 * kinematics'. The solution takes 20 divisions for 22 rows and tests no pivot.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread, or the start thread while no cycle runs).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclMountUse Use = {MOUNT_NPOINTS, MOUNT_NPOINTS, MOUNT_NPOINTS, 1, 1, 0};
constexpr tVhclVariant Variant = {6, 2, {{MOUNT_CAB, Use}, {MOUNT_PLF, Use}}, 0};
static_assert(VhclCar_Rows(Variant) == 22 && VhclCar_Rows(Variant) <= CAR_NEQ);

tVhclWork W;

} // namespace

void Vhcl_Car3Axle_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_Car3Axle_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_Car3Axle_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

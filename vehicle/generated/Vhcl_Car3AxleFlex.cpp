/*
 * Equations of motion of the three-axle vehicle with a flexible frame (variant Car3AxleFlex):
 * 24 coordinates. Rows 0..5 x, y, z of the Fr1 origin (Fr0) and the front half's angles phi,
 * theta, psi (R_A = Rz Ry Rx); 6 and 7 the joint angles bx about Fr1's x axis and by about the
 * turned y axis (R_B = R_A Rx(bx) Ry(by)); 8..13 the wheel travel q0 of FL, FR, RL, RR, RL2, RR2;
 * 14..18 the cab (mount record 0) on the front half and 19..23 the platform (record 1) on the
 * rear half, each on its five-coordinate joint: t x, y, z along its half's axes, rx, ry.
 *
 * The rear half Fr1B turns about the joint point car.FlexJoint.pos: part B's records, the four
 * rear carriers, the hitch, the rear jacks, the rear virtual load, the rear support torque and
 * the platform ride on it, their points in design coordinates. The front half carries part A's
 * records, FL, FR and the cab. Eighteen mass records in all, each with its own mass (into A)
 * and weight (into B); the trim loads of cab and platform at TrimLoadPos0. All five slots of
 * each mount's force tables enter, FrcOnFr1A on the front half and FrcOnFr1B on the rear; a
 * generalized pair's reaction acts at the joint point on the half that carries the body. The
 * joint torque (elastic plus external part, x and y in Fr1 axes) acts +T on the front half and
 * -T on the rear half, so it reaches the joint rows only.
 *
 * Cab and platform are bodies of the system whether or not they are mounted: an inactive one
 * keeps its 1e-9 placeholders, so its rows stay solvable. The solution takes 22 divisions and
 * tests no pivot; a zero mass gives non-finite accelerations, which the car's state check
 * reports. The corner slots FL2 and FR2 are neither read nor written.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread, or the start thread while no cycle runs).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/Mount.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclMountUse Use = {MOUNT_NPOINTS, MOUNT_NPOINTS, MOUNT_NPOINTS, 1, 1, 0};
constexpr tVhclVariant Variant = {6, 2, {{MOUNT_CAB, Use, 0}, {MOUNT_PLF, Use, 1}}, 1};
static_assert(VhclCar_Rows(Variant) == 24 && VhclCar_Rows(Variant) <= CAR_NEQ);

tVhclWork W;

} // namespace

void Vhcl_Car3AxleFlex_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_Car3AxleFlex_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_Car3AxleFlex_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_Car3AxleFlex_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

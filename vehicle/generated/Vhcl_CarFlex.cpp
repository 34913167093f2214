/*
 * Equations of motion of the two-axle car with a flexible frame (variant CarFlex): twelve
 * coordinates, x, y, z of the Fr1 origin (Fr0), the front half's angles phi, theta, psi
 * (R_A = Rz Ry Rx), the joint angles bx about Fr1's x axis and by about the turned y axis
 * (R_B = R_A Rx(bx) Ry(by), rows 6 and 7), and the wheel travel q0 of FL, FR, RL, RR (rows 8
 * to 11). The rear half Fr1B turns about the joint point car.FlexJoint.pos; part B's records,
 * the rear carriers, the hitch, the rear jacks, the rear virtual load and the rear support
 * torque are on it, their points in design coordinates. The joint torque (elastic part plus
 * external part, x and y in Fr1 axes) acts +T on the front half and -T on the rear half.
 *
 * Besides Fr1's and the carriers' outputs the kinematics writes Fr1B's t_0, v_0, omega_0 and
 * Tr2Fr0, the dynamics its a_0 and alpha_0. A is solved without pivoting or pivot test (ten
 * divisions); a zero mass gives non-finite accelerations, which the car's state check reports.
 * Used only when cab, platform and engine are all rigidly mounted.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclVariant Variant = {4, 0, {}, 1};
static_assert(VhclCar_Rows(Variant) == 12 && VhclCar_Rows(Variant) <= CAR_NEQ);

tVhclWork W;

} // namespace

void Vhcl_CarFlex_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_CarFlex_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_CarFlex_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

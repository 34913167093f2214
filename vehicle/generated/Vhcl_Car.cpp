/*
 * Equations of motion of the two-axle rigid car without mounted bodies (variant Car): ten
 * coordinates, x, y, z of the Fr1 origin (Fr0), the body angles phi, theta, psi (R = Rz Ry Rx)
 * and the wheel travel q0 of FL, FR, RL, RR. Ten bodies: six mass records fixed to Fr1 and the
 * four wheel carriers, each carrier moving relative to Fr1 as its corner kinematics says.
 *
 * Kane's equations on the rigid variants' evaluator (VhclCarBase.h): A is symmetric positive
 * definite for positive masses and inertias; it is solved by a root-free LDL^T without pivoting
 * and without a pivot test (a zero mass gives non-finite accelerations).
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclVariant Variant = {4, 0, {}, 0};

tVhclWork W;

} // namespace

void Vhcl_Car_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_Car_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_Car_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_Car_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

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

#include "vehicle/Mount.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclVariant Variant = {4, 1, {{MOUNT_ENG, {4, 4, 0, 0, 0, 1}}}, 0};

tVhclWork W;

} // namespace

void Vhcl_CarEng_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_CarEng_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_CarEng_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

/*
 * Equations of motion of the two-axle car with a flexible frame and an elastically mounted
 * engine (variant CarFlexEng): variant CarFlex's twelve coordinates and bodies plus the engine
 * (mount record 2) on its five-coordinate joint on the front half, rows 12..16: t x, y, z (Fr1
 * axes), rx, ry. The engine's mass is its RelBody, centre of mass relative to the engine origin
 * in engine axes; it moves with the front half only, so it couples neither with the frame joint
 * nor with the strokes.
 *
 * Of the mount's force tables the engine takes FrcOnBody 0..3 and the front half FrcOnFr1A 0..3;
 * the fifth point and the rear half's table do not enter, nor does the mount orientation. The
 * generalized pair acts on the engine at its origin and, opposite, on the front half at the
 * joint; the powertrain's support torques act about the engine's own x and y axes without
 * reaction. Everything of variant CarFlex holds: the kinematic outputs, the storage of A and B,
 * the solution (15 divisions for 17 rows) and the print.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/Mount.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclVariant Variant = {4, 1, {{MOUNT_ENG, {4, 4, 0, 0, 0, 1}, 0}}, 1};
static_assert(VhclCar_Rows(Variant) == 17 && VhclCar_Rows(Variant) <= CAR_NEQ);

tVhclWork W;

} // namespace

void Vhcl_CarFlexEng_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_CarFlexEng_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_CarFlexEng_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_CarFlexEng_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

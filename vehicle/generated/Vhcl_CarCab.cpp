/*
 * Equations of motion of the two-axle rigid car with an elastically mounted cab and platform
 * (variant CarCab): variant Car's ten coordinates and bodies plus the cab (mount record 0, rows
 * 10..14) and the platform (record 1, rows 15..19), each on its five-coordinate joint: t x, y, z
 * (Fr1 axes), rx, ry. Each carries RelBody, TrimLoad and Load, centres of mass relative to its
 * origin in its own axes (the TrimLoad's its own position): sixteen mass records in all.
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

#include "vehicle/Mount.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclMountUse Use = {MOUNT_NPOINTS, MOUNT_NPOINTS, MOUNT_NPOINTS, 1, 0, 0};
constexpr tVhclVariant Variant = {4, 2, {{MOUNT_CAB, Use}, {MOUNT_PLF, Use}}, 0};

tVhclWork W;

} // namespace

void Vhcl_CarCab_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_CarCab_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_CarCab_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

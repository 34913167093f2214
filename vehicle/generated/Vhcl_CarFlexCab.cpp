/*
 * Equations of motion of the two-axle car with a flexible frame, an elastically mounted cab and
 * an elastically mounted platform (variant CarFlexCab): variant CarFlex's twelve coordinates and
 * bodies plus the cab (mount record 0) on the front half, rows 12..16, and the platform (record
 * 1) on the rear half, rows 17..21, each on its five-coordinate joint: t x, y, z along its
 * half's axes, rx, ry. The platform's joint point is in design coordinates, so it turns with the
 * rear half about the frame joint. Each body carries RelBody, TrimLoad (at its centre of mass as
 * read, TrimLoadPos0) and Load, centres of mass relative to its origin in its own axes.
 *
 * Both are always bodies of this system, whichever is active: an inactive one keeps its
 * placeholder masses and its force slots stay zero, so its rows stay solvable. All five slots of
 * each force table enter, FrcOnFr1A on the front half and FrcOnFr1B on the rear half; the
 * generalized pair's reaction acts at the joint on the half that carries the body. An
 * elastically mounted engine is no body here: its mass and the support torques on it do not
 * enter. Variant CarFlex's kinematic outputs come out unchanged; the solution takes 20
 * divisions for 22 rows.
 *
 * The kinematics fills a module-level workspace that the dynamics of the same cycle reads, so
 * the functions are not reentrant (simulation thread only).
 */
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"
#include "vehicle/Mount.h"
#include "vehicle/generated/VhclCarEval.h"

namespace {

constexpr tVhclMountUse Use = {MOUNT_NPOINTS, MOUNT_NPOINTS, MOUNT_NPOINTS, 1, 1, 0};
constexpr tVhclVariant Variant = {4, 2, {{MOUNT_CAB, Use, 0}, {MOUNT_PLF, Use, 1}}, 1};
static_assert(VhclCar_Rows(Variant) == 22 && VhclCar_Rows(Variant) <= CAR_NEQ);

tVhclWork W;

} // namespace

void Vhcl_CarFlexCab_MV_Kin_Calc(void) { VhclCar_Kin<Variant>(&W); }
void Vhcl_CarFlexCab_MV_Dyn_Calc(void) { VhclCar_Dyn<Variant>(W); }
void Vhcl_CarFlexCab_MV_Fr1_Tr2Fr0_Calc(void) { VhclCar_Rot(); }
void Vhcl_CarFlexCab_Log_AnB(const char* title) { VhclCar_Log(Variant, title); }

/*
 * Equations of motion of the one-axle semi-trailer (variant Semi_1Axle): the two-axle
 * semi-trailer without its rear axle. Eight coordinates, x, y, z of the Fr1 origin (Fr0), the
 * body angles about x, y, z (R = Rz Ry Rx) and the suspension coordinate q0 of FL and FR. Five
 * bodies: the trailer body, its trim load and its loads fixed to Fr1, and the two wheel
 * carriers.
 *
 * Kane's equations on the trailer evaluator (KaneTrailer.h). The kinematics fills a module-level
 * workspace that the dynamics of the same record and step reads; both trailers of this variant
 * share it, so the two run as a pair per record and are not reentrant.
 */
#include "vehicle/trailer/TrailerEquations.h"

#include "vehicle/generated/KaneTrailer.h"

namespace {

constexpr tKaneTrailerVariant Variant = {2, false};

tKaneTrailerWork W;

} // namespace

void Trailer_Semi1Axle_MV_Kin_Calc(tTrailerModel* tr) { KaneTrailer_Kin(Variant, tr, &W); }
void Trailer_Semi1Axle_MV_Dyn_Calc(tTrailerModel* tr) { KaneTrailer_Dyn(Variant, tr, W); }
void Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr) { KaneTrailer_Rot(tr); }

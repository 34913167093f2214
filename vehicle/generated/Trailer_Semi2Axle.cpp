/*
 * Equations of motion of the two-axle semi-trailer (variant Semi_2Axle, the default): ten
 * coordinates, x, y, z of the Fr1 origin (Fr0), the body angles about x, y, z (R = Rz Ry Rx)
 * and the suspension coordinate q0 of FL, FR, RL, RR. Seven bodies: the trailer body, its trim
 * load and its loads fixed to Fr1, and the four wheel carriers, each moving relative to Fr1 as
 * its corner kinematics says. The towing vehicle holds the trailer through the hitch loads
 * alone.
 *
 * Kane's equations on the trailer evaluator (KaneTrailer.h). The kinematics fills a module-level
 * workspace that the dynamics of the same record and step reads; both trailers of this variant
 * share it, so the two run as a pair per record and are not reentrant.
 */
#include "vehicle/trailer/TrailerEquations.h"

#include "vehicle/generated/KaneTrailer.h"

namespace {

constexpr tKaneTrailerVariant Variant = {4, false};

tKaneTrailerWork W;

} // namespace

void Trailer_Semi2Axle_MV_Kin_Calc(tTrailerModel* tr) { KaneTrailer_Kin(Variant, tr, &W); }
void Trailer_Semi2Axle_MV_Dyn_Calc(tTrailerModel* tr) { KaneTrailer_Dyn(Variant, tr, W); }
void Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr) { KaneTrailer_Rot(tr); }

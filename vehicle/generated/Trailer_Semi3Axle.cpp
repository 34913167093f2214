/*
 * Equations of motion of the three-axle semi-trailer (variant Semi_3Axle): twelve coordinates,
 * x, y, z of the Fr1 origin (Fr0), the body angles about x, y, z (R = Rz Ry Rx) and the
 * suspension coordinate q0 of FL, FR, RL, RR, ML, MR. The middle axle is stored last (corners 4
 * and 5) wherever it stands along the trailer. Nine bodies: the trailer body, its trim load and
 * its loads fixed to Fr1, and the six wheel carriers.
 *
 * Kane's equations on the trailer evaluator (KaneTrailer.h). The kinematics fills a module-level
 * workspace that the dynamics of the same record and step reads; both trailers of this variant
 * share it, so the two run as a pair per record and are not reentrant.
 */
#include "vehicle/trailer/TrailerEquations.h"

#include "vehicle/generated/KaneTrailer.h"

namespace {

constexpr tKaneTrailerVariant Variant = {6, false};

tKaneTrailerWork W;

} // namespace

void Trailer_Semi3Axle_MV_Kin_Calc(tTrailerModel* tr) { KaneTrailer_Kin(Variant, tr, &W); }
void Trailer_Semi3Axle_MV_Dyn_Calc(tTrailerModel* tr) { KaneTrailer_Dyn(Variant, tr, W); }
void Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr) { KaneTrailer_Rot(tr); }

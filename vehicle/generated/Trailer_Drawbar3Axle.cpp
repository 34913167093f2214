/*
 * Equations of motion of the three-axle drawbar trailer (variant Drawbar_3Axle): fourteen
 * coordinates, x, y, z of the Fr1 origin (Fr0), the body angles about x, y, z (R = Rz Ry Rx), the
 * dolly's angle Pvt.rz about Fr1's z axis at the pivot, the drawbar's angle Drw.ry about the
 * dolly's y axis at the hinge, and the suspension coordinate q0 of FL, FR (on the dolly), RL, RR,
 * ML, MR (on the body; the middle axle is stored last). The dolly and the drawbar carry their
 * mass at their joints and their weight at their centres of mass; the towing vehicle holds the
 * drawbar through the hitch loads alone.
 *
 * Kane's equations on the trailer evaluator (KaneTrailer.h). The kinematics fills a module-level
 * workspace that the dynamics of the same record and step reads; both trailers of this variant
 * share it, so the two run as a pair per record and are not reentrant.
 */
#include "vehicle/trailer/TrailerEquations.h"

#include "vehicle/generated/KaneTrailer.h"

namespace {

constexpr tKaneTrailerVariant Variant = {6, true};

tKaneTrailerWork W;

} // namespace

void Trailer_Drawbar3Axle_MV_Kin_Calc(tTrailerModel* tr) { KaneTrailer_Kin(Variant, tr, &W); }
void Trailer_Drawbar3Axle_MV_Dyn_Calc(tTrailerModel* tr) { KaneTrailer_Dyn(Variant, tr, W); }
void Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel* tr) { KaneTrailer_Rot(tr); }

/* A FourLinkExtend record filled with random data for the equation tests: geometry, points,
 * masses, bushing axes, static toe and camber, and its coordinate tables bound as the kind's New
 * binds them. Loads and the Jacobians stay zero. */
#ifndef KS_VEHICLE_MBS_TESTS_FLXFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_FLXFIXTURE_H

#include "vehicle/generated/Susp_FourLinkExtend.h"

#include <memory>
#include <random>

constexpr int FLX_NQ = SUSP_FOURLINKEXT_NQ;
constexpr int FLX_NPNT = 44;

/* 0..35 the 18 points of each side as for FourLink (plunger, 3 on the carrier, 4 on the lower
 * wishbone, one each on upper wishbone, trailing arm, steering rod and link, 3 on the subframe,
 * 3 on the vehicle); 36..43 per mount its subframe point, then its vehicle point */
tSuspMBS_Pnt* FLX_Point(tSuspMBS_FourLinkExtend* m, int k);
std::unique_ptr<tSuspMBS_FourLinkExtend> FLX_New(std::mt19937& rng);
void FLX_SetState(tSuspMBS_FourLinkExtend* m, const double* q, const double* qp);
/* the six masses that move with the carrier of side s; the five of the subframe tree */
double FLX_CarrierGroupMass(const tSuspMBS_FourLinkExtend* m, int s);
double FLX_SubframeGroupMass(const tSuspMBS_FourLinkExtend* m);
/* every mass body of the record, for loops over all of them */
int FLX_Bodies(tSuspMBS_FourLinkExtend* m, tMassBody** out);

#endif

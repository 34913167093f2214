/*
 * Test fixture of the DoubleWishboneExtend record: a zero-filled record bound as the kind's New
 * would, with random design points from which every offset is derived the way the New derives
 * them (so at zero coordinates each bushing point meets its counterpart), random bushing frames
 * and masses (products of inertia too: nothing may read them), random states and loads.
 */
#ifndef KS_VEHICLE_MBS_TESTS_DWXFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_DWXFIXTURE_H

#include "vehicle/generated/Susp_DoubleWishboneExtend.h"

#include <memory>
#include <random>

using tDwx = tSuspMBS_DoubleWishboneExtend;
constexpr int Dwx_NQ = SUSP_DWX_NQ;

/* The mass records, in the body order of the description: per side carrier, wheel, lower,
 * upper wishbone, tie rod (0..4 left, 5..9 right), then box, rack, subframe, bar half L, link L,
 * bar half R, link R (10..16). */
constexpr int Dwx_NBody = 17;
tMassBody* Dwx_Body(tDwx* m, int k);

std::unique_ptr<tDwx> Dwx_New(std::mt19937& rng);
void Dwx_RandomState(tDwx* m, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp);
void Dwx_RandomLoads(tDwx* m, std::mt19937& rng, double amp);
/* Random stiffness and damping terms on the pattern. */
void Dwx_RandomTerms(tDwx* m, std::mt19937& rng, double amp);
/* Every load input zero (forces, torques, the rack at rest keeps its travel). */
void Dwx_ZeroLoads(tDwx* m);

inline double& Dwx_q(tDwx* m, int k) { return *m->qRef[k]; }
inline double& Dwx_qp(tDwx* m, int k) { return *m->qpRef[k]; }
inline double& Dwx_qpp(tDwx* m, int k) { return *m->qppRef[k]; }

/* Kin then Dyn. */
void Dwx_Eval(tDwx* m, double h, double f = 0.6);

#endif

/*
 * Test fixture of the McPhersonExtend record: a zero-filled record bound as the kind's New
 * would, random but consistent geometry and masses, random states and loads.
 */
#ifndef KS_VEHICLE_MBS_TESTS_MCPHXFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_MCPHXFIXTURE_H

#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"

#include <memory>
#include <random>

using tMcPhX = tSuspMBS_McPhersonExtend;
constexpr int McPhX_NQ = SUSP_MCPHEXT_NQ;

/* The 17 mass records, in the order of the parameter log. */
tMassBody* McPhX_Body(tMcPhX* m, int k);
/* The 42 force points and the 16 bushings, in record order. */
tSuspMBS_Pnt* McPhX_Point(tMcPhX* m, int k);
tSuspMBS_Bush* McPhX_Bush(tMcPhX* m, int k);

/* A bound record with random geometry (vectors, strut frames, wheel angles, bushing axes) and
 * masses (products of inertia set too: nothing may read them); state at rest, no loads. */
std::unique_ptr<tMcPhX> McPhX_New(std::mt19937& rng);
/* Random q, qp; the rack travel, rate and acceleration of their own amplitude. */
void McPhX_RandomState(tMcPhX* m, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp);
/* Random loads of every force input (wheel forces with z 0). */
void McPhX_RandomLoads(tMcPhX* m, std::mt19937& rng, double amp);
void McPhX_ZeroLoads(tMcPhX* m);
/* Random symmetric stiffness and damping terms on the pattern. */
void McPhX_RandomTerms(tMcPhX* m, std::mt19937& rng, double amp);

inline double& McPhX_q(tMcPhX* m, int k) { return *m->qTab[2 * McPhX_NQ + k]; }
inline double& McPhX_qp(tMcPhX* m, int k) { return *m->qTab[McPhX_NQ + k]; }
inline double& McPhX_qpp(tMcPhX* m, int k) { return *m->qTab[k]; }

/* Kin then Dyn. */
void McPhX_Eval(tMcPhX* m, double h, double theta = 1.0);

#endif

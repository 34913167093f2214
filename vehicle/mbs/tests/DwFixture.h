/*
 * Test fixture of the DoubleWishbone record: a zero-filled record bound as the kind's New
 * would, with random design points from which every offset is derived the way the New derives
 * them (so at zero coordinates each bushing point meets its counterpart), random bushing frames
 * and masses (products of inertia too: nothing may read them), random states and loads.
 */
#ifndef KS_VEHICLE_MBS_TESTS_DWFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_DWFIXTURE_H

#include "vehicle/generated/Susp_DoubleWishbone.h"

#include <memory>
#include <random>

using tDw = tSuspMBS_DoubleWishbone;
constexpr int Dw_NQ = SUSP_DOUBLEWISHBONE_NQ;

/* Side s's design points (vehicle axes), kept for the kinematics tests. */
struct tDwDesign {
    double WC[3], J2WishLow[3], J2WishUpp[3], J2StrRod[3], LowF[3], LowR[3], UppF[3], UppR[3];
    double Rod[3], Link[3], BarJoint[3], BarPivot[3], SpringUpp[3], SpringLow[3], DampUpp[3],
        DampLow[3];
};

/* twin: the right side's data equal the left's (points, frames, masses, angles); otherwise
 * the right points mirror the left's y with their own x and z */
std::unique_ptr<tDw> Dw_New(std::mt19937& rng, tDwDesign design[2] = nullptr, bool twin = false);
/* The mass records of side s: carrier, wheel, lower, upper wishbone, tie rod, bar half, link. */
tMassBody* Dw_Body(tDw* m, int s, int k);
void Dw_RandomState(tDw* m, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp);
void Dw_RandomLoads(tDw* m, std::mt19937& rng, double amp);
/* Random stiffness and damping terms on the pattern. */
void Dw_RandomTerms(tDw* m, std::mt19937& rng, double amp);

inline double& Dw_q(tDw* m, int k) { return *m->qRef[k]; }
inline double& Dw_qp(tDw* m, int k) { return *m->qpRef[k]; }
inline double& Dw_qpp(tDw* m, int k) { return *m->qppRef[k]; }
inline bool Dw_IsLeft(int k) { return k < 3 || (k >= 6 && k < 20); }

/* Kin then Dyn. */
void Dw_Eval(tDw* m, double h, double f = 0.6);

#endif

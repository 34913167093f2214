/*
 * Test fixture of the McPherson record: fills a record from authored design points of a left
 * corner (the right one its mirror in y), as the kind's New would, and sets states and loads.
 */
#ifndef KS_VEHICLE_MBS_TESTS_MCPHFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_MCPHFIXTURE_H

#include "vehicle/mbs_susp/SuspMBS_McPherson.h"

#include <memory>
#include <random>

/* The left corner's design points (reference axes, m). */
struct tMcPhDesign {
    double wheel[3], joint2Wish[3], joint2StrRod[3];
    double dampUpp[3], dampLow[3], springUpp[3], springLow[3], topMount[3];
    double wishF[3], wishR[3], rackBush[3], barBearing[3], barJoint[3], linkBush[3];
    double rimRadius;
    double toe, camber;                        /* rad, right wheel; the left has the opposite */
};
const tMcPhDesign& McPh_Design();

/* A zero-filled record built from d, its tables bound; masses as in McPh_SetMasses(1). */
std::unique_ptr<tSuspMBS_McPherson> McPh_New(const tMcPhDesign& d = McPh_Design());
/* Masses and inertias scaled by s (0: none). */
void McPh_SetMasses(tSuspMBS_McPherson* m, double s);
/* Random q, qp (every coordinate) and rack travel and speed of the amplitudes given. */
void McPh_RandomState(tSuspMBS_McPherson* m, std::mt19937& rng, double qAmp, double qpAmp);
/* Random loads of every force input (wheel forces with z 0, torques, spring, damper, tyre,
 * bar torque, bushing Frc and Trq). */
void McPh_RandomLoads(tSuspMBS_McPherson* m, std::mt19937& rng, double amp);
/* Zero every force input. */
void McPh_ZeroLoads(tSuspMBS_McPherson* m);
/* Random symmetric Jacobians on the pattern. */
void McPh_RandomJacobians(tSuspMBS_McPherson* m, std::mt19937& rng, double amp);

/* Kin then Dyn. */
void McPh_Eval(tSuspMBS_McPherson* m, double h, double theta = 1.0);

#endif

/*
 * Stick-slip friction element: a Coulomb friction force with a sticking phase for one relative
 * motion (hitch and overrun-brake friction of the trailer). The record and its New/Delete live in
 * numerics/NumUtil.h. Runs in the simulation thread on
 * records its caller owns.
 */
#ifndef KS_NUMERICS_STICKSLIP_H
#define KS_NUMERICS_STICKSLIP_H

#include "numerics/NumUtil.h"

/* One call: newStep 1 for the first call of a simulation step, 0 for repeated calls within it
 * (only new steps advance the stick/slip state). t in s, x in m, v in m/s, a the rate input,
 * N the normal force in N. Returns the friction force on the caller's side (-F). */
double StickSlipFric_Calc(StickSlipFric* fric, int newStep, double t, double x, double v, double a,
                          double N);

#endif

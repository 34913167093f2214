/*
 * The public face of the numerics module: lookup maps, grid maps, spline maps, the Newton
 * solver, matrix inversion and the small numeric helpers.
 */
#ifndef KS_NUMERICS_NUMERICS_H
#define KS_NUMERICS_NUMERICS_H

#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "numerics/NumSolve.h"
#include "numerics/NumUtil.h"
#include "numerics/SplineMap.h"

#endif

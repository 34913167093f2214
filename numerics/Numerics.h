/*
 * The public face of the numerics module: lookup maps, grid maps, spline maps, their mapping
 * entries in parameter files and binary forms, the Newton solver, matrix inversion, rigid-body
 * mass properties and the small numeric helpers.
 */
#ifndef KS_NUMERICS_NUMERICS_H
#define KS_NUMERICS_NUMERICS_H

#include "numerics/LinMap.h"
#include "numerics/Mapping.h"
#include "numerics/MassBody.h"
#include "numerics/MData.h"
#include "numerics/NumSolve.h"
#include "numerics/NumUtil.h"
#include "numerics/SplineMap.h"

#endif

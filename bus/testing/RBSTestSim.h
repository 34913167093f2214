/*
 * RBSTestSim: releasing what the description readers, the mapping readers and the CAN layer
 * built into a simulation, for tests and fuzz targets (the rest bus's own deletion belongs to
 * its lifecycle, which these do not run).
 */
#ifndef KS_BUS_TESTING_RBSTESTSIM_H
#define KS_BUS_TESTING_RBSTESTSIM_H

#include "bus/rbs/RBS.h"

/* Frees the frames, mapping lists, ECUs, routing tables and slots of r; r itself stays. */
void RBSTest_FreeSimContents(tRBS* r);

#endif

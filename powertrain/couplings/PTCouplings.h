/*
 * The couplings to outside powertrain programs: the PowerTrain kinds "AVL_CRUISE" (a CRUISE
 * vehicle project run by its library, signals through the interface modules of the model) and
 * "GT_SUITE" (a GT model advanced through the GT link library), and the class PTCruiseIF whose
 * kinds serve the CRUISE interface modules.
 *
 * Both libraries are loaded at the test-run start (start thread) and unloaded at its end (end
 * thread); the main thread steps them in between. Quantities that point into a library are
 * parked on spare variables before it is unloaded.
 */
#ifndef KS_POWERTRAIN_COUPLINGS_PTCOUPLINGS_H
#define KS_POWERTRAIN_COUPLINGS_PTCOUPLINGS_H

/* The kind "AVL_CRUISE" with its two interface-module kinds; nothing with KS_CRUISE_SKIPREGISTER
 * set. 0. */
int PowerTrain_AVL_CRUISE_Register(void);
/* The interface-module kinds "ZOR_IF_Kestrion" and "KS-DVA" of the class PTCruiseIF. */
int PTCruiseIF_Main_Register(void);
int PTCruiseIF_DVA_Register(void);
/* The kind "GT_SUITE". 0. */
int PowerTrain_GT_SUITE_Register(void);

#endif

/*
 * Internal to the manoeuvre module's step: the driver's indicator hand-over, kept apart so that
 * its mapping can be exercised without a driver library. Main thread only.
 */
#ifndef KS_MANEUVER_DRIVMANINT_H
#define KS_MANEUVER_DRIVMANINT_H

/* Indicator lever for a lane-change phase of the driver model (1..5): phases 1 and 2 point to the
 * overtaking side (left in right-hand traffic), phase 5 back, phases 3 and 4 off. */
int  drivMan_LaneChangeIndicator(int phase, int leftHandTraffic);

/* One cycle of the hand-over: while the driver reports a phase and manages the indicator it sets
 * DM.Lights.Indicator and is remembered as having switched it; once it stops, an indicator it
 * switched is cleared once. */
void drivMan_DriverIndicator(int phase, int managed, int leftHandTraffic);

/* The driver switched the indicator and has not cleared it yet. */
int  drivMan_DriverSwitchedIndicator(void);
/* At a manoeuvre start of another lateral kind: an indicator the driver switched goes off. */
void drivMan_ClearDriverIndicator(void);

#endif

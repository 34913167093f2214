/*
 * The built-in car's animation data: fills the geometry part of Vehicle's configuration summary
 * (skin box, overhangs, body, hitch, wheels, flexible joint), records the skin in the result
 * file's info and publishes the car's viewer messages (geometry 11, wheels 15, mounted bodies
 * 23, and the skin 25 during a reconfiguration).
 *
 * Threads: the test-run start thread, at the end of the car's New, while no cycle runs.
 */
#ifndef KS_VEHICLE_CARANIM_H
#define KS_VEHICLE_CARANIM_H

struct tInfo;

/* At the end of Car_New, once the car's parameters are loaded. A refused message does not stop
 * the rest. */
void Car_SendAnimData(tInfo* vhcl);
/* The wheel values of Vehicle.WheelCfg[i] (its position is set by Car_SendAnimData). */
void Car_SetWheelAnimCfg(int i);
/* Called by Car_Delete; the car keeps no animation state to free. */
void Car_RoadDelete(void);

#endif

/*
 * The built-in car's quantities: "Car." and "car." over the records Car and car, the power
 * balance's "PwrD.", "PwrS.", "PwrL." and the car's road quantities "Car.Road.".
 *
 * Which wheels, twin tires, bogie, flexible-frame and power quantities exist follows the vehicle
 * as it is at the call (wheel count, twin-tire flags, VehicleModelId, PowerCalcOn, the bogie
 * switch) and the optional groups of "DataDict.AddQuants". The dictionary keeps what an earlier
 * declaration defined.
 *
 * Threads: the main thread's declaration phase and the car's New in the test-run start thread
 * (no cycle runs then). The only state kept is whether the optional "Bdy1" group was ever
 * declared (read by the cycle, which never runs at the same time); each front-left .. tire
 * object's friction entry is written for the tire's road contact.
 */
#ifndef KS_VEHICLE_CARQUANTS_H
#define KS_VEHICLE_CARQUANTS_H

#include "base/Log.h"   /* KS_PRINTF */

#include <cstddef>

/* Declares all of the car's quantities in their fixed order. 0. */
int Car_DeclQuants(void);
/* The "Car.Road." quantities of the car's road record. 0. */
int Car_DeclRoadQuants(void);
/* Whether the optional "Bdy1" group ("car.ConBdy1.", "car.GenBdy1.") was declared since the
 * program started: the dictionary keeps its entries, a reader can take them only then. */
bool Car_Bdy1QuantsDeclared(void);
/* printf into buf of size bytes (truncated, always terminated); the length written. */
int Car_FmtName(char* buf, size_t size, const char* fmt, ...) KS_PRINTF(3, 4);

#endif

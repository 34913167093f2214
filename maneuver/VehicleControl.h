/*
 * Vehicle control: the record VehicleControl that stands between the manoeuvre commands and the
 * vehicle models. Each cycle the manoeuvre commands are copied into it and a chain of up to ten
 * vehicle-control models (kinds of the model class VehicleControl, or FMUs) may overwrite them,
 * each seeing what the previous one left; vehicle, brake, steering and powertrain read their
 * driver inputs only from here. The module also owns the ego vehicle's lighting record.
 *
 * Lifecycle: the chain is built at every test-run start (VehicleControl_New) and lives through
 * the test-run end and the idle cycles after it, until the next start, a reconfiguration or the
 * program end (VehicleControl_Delete).
 *
 * A kind reads and writes the global record directly; its operations have the types below.
 *
 * Threads: written and read by the main thread in the model cycle; the test-run start thread
 * sets it up while no cycle runs. No locks.
 */
#ifndef KS_MANEUVER_VEHICLECONTROL_H
#define KS_MANEUVER_VEHICLECONTROL_H

#include "records/VehicleControlRecord.h"

#include <cstdint>

struct tInfo;

enum { VEHICLECONTROL_NSLOTS = 10 };

/* Operations of a vehicle-control kind (slots 1 to 4 of its descriptor). New gets the key
 * "VehicleControl.<n>.Kind", or "FileIdent" for parameters of a separate file; NULL is failure.
 * Calc gets the cycle time in s; a negative result is failure, anything else success.
 * DeclQuants is called with NULL at registration and with the handle after New. */
typedef void* (*tVehicleControlNewFunc)(tInfo* inf, const char* key);
typedef int   (*tVehicleControlCalcFunc)(void* handle, double dt);
typedef void  (*tVehicleControlDeleteFunc)(void* handle);
typedef void  (*tVehicleControlDeclQuantsFunc)(void* handle);

/* Program start: clears the chain and the record, copies the manoeuvre commands once and
 * registers the FMU proxy of the class with the record's fields as ports. 0. */
int VehicleControl_Init(void);
/* The "VC." quantities ("VC.BrakeLever" and "VC.Rider.*" only for motorcycles); the lamp mask
 * "VC.Lights.bm" reads 0 until a test run's lights exist. 0. */
int VehicleControl_DeclQuants(void);
/* Test-run start (inf: the test run): deletes the previous chain, builds the new one from the
 * "VehicleControl.<n>" keys of the vehicle data set or the test run, creates the ego lights.
 * 0, or -1 after the reason was logged. */
int VehicleControl_New(tInfo* inf);
/* One cycle: commands from DrivMan, ego lights, the chain, brake and reverse lamps. 0, or -1
 * when a model failed (the later ones are skipped). */
int VehicleControl_Calc(void);
/* After the access point VC: the lamp states of the record into the ego lights and the lamp
 * mask "VC.Lights.bm". 0. */
int VehicleControl_CalcLights(void);
/* Deletes every model of the chain, the parameter files read for it and the ego lights. */
void VehicleControl_Delete(void);

/* The FMU proxy's adapter operations. */
void* VehicleControl_FMU_New(tInfo* inf, const char* key);
int   VehicleControl_FMU_Calc(void* inst, double dt);
void  VehicleControl_FMU_Delete(void* inst);

#endif

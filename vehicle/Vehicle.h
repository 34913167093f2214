/*
 * The functions of the generic vehicle record (its type and globals are in records/VehicleRecord.h),
 * the one record through which the driver, sensors, traffic,
 * powertrain, viewer, co-simulation and front end see the ego vehicle, whatever model computes
 * it. The vehicle model writes blocks 1 to 7 every cycle; the configuration summary changes
 * only at a test-run start. Also: the wheel names of all vehicle classes and the tables of tire
 * instances by tire index.
 *
 * Wheels: the logical index (loops, quantities, per-wheel arrays) runs FL, FR, RL, RR, RL2, RR2,
 * FL2, FR2; the eight records lie in axle order FL, FR, FL2, FR2, RL, RR, RL2, RR2 and Wheel[i]
 * maps the logical index to its record. A motorcycle uses logical 0 (front) and 2 (rear).
 *
 * Threads: written and read in the main thread and in the test-run start and end threads, which
 * never run while the model cycle runs; no locks. The tire tables likewise.
 */
#ifndef KS_VEHICLE_VEHICLE_H
#define KS_VEHICLE_VEHICLE_H

#include "records/VehicleRecord.h"
#include "records/VehicleState.h"   /* Vehicle_ClearState, Vehicle_SetStartSpeeds */
#include "tire/Tire.h"   /* TIRE_NINSTANCES */

#include <cstdint>

struct tInfo;
struct tTire;

/* Program start: zeroes the record but KindData (copied into KindUsed) and sets the Wheel table. */
int  Vehicle_Init(void);
/* The "Vhcl." quantities; wheel quantities for max(4, nWheels) wheels (two for a motorcycle). */
int  Vehicle_DeclQuants(void);

const char* Vehicle_ModelIdName(int modelId);   /* "CarFlex" for 1, else "Generic" */

/* ---------------- Vehicle configuration and vehicle-class models ----------------
 * Threads: the test-run start thread sets the kinds, switches, configuration summary and the
 * Vehicle-class model's pointers while no model cycle runs; the main thread reads them in the
 * cycle. Program start and end run in the main thread. No locks. */

struct tModelClassDescr;

/* tVhclKind of a data set's FileIdent. */
int    Vehicle_GetFileIdentKind(tInfo* vhcl);
/* The data set's extra file ("VehicleModel.ExtraData" in "Misc"): a new object (empty without
 * that key), or NULL when the file cannot be read. */
tInfo* Vehicle_ReadExtraData(tInfo* vhcl);
/* 1 when the built-in component (a model class name such as "Steering") is not simulated. */
int    Vehicle_CompDisabled(tInfo* vhcl, const char* comp);
void   VehicleCfg_SetDefaults(int vhclClass);
int    VehicleCfg_Read(tInfo* vhcl, int vhclClass);
int    VehicleCfg_ReadPowerTrain(tInfo* vhcl);
int    Vehicle_Reconfigure(void);
int    BodyFrame_AnyMissing(void);

int    VhclModel_New(tInfo* vhcl);
int    VhclModel_Calc(double dt);
void   VhclModel_Delete(void);
void   VhclModel_DeclQuants(void);
/* The registered kind that VhclModel_New took (NULL when none runs). */
const tModelClassDescr* VhclModel_Descr(void);

/* Services for a Vehicle-class model. */
int    UserVehicle(tTire* tire, tInfo* vhcl, int tireNo, int newArg, int twin);
int    Tire_CalcSim(double dt, tTire* tire);
int    Tire_CalcSimByIndex(double dt, int tireNo);
int    Tire_CheckIF(int tireNo, int wantSTI);

/* ---- Default data set and viewer messages ---- */

/* Fills a vehicle object with the default data set (a test run that names no vehicle); the keys
 * are added to what the object holds. */
void Car_WriteDefaultDataSet(tInfo* inf);
/* The instruments message (as instruments message 0 and animation message 22) from the
 * configuration summary; "Instruments.Engine_rotv_Max" and "Instruments.vMax" of the data set
 * replace the scale ends. */
void Vehicle_SendInstruments(tInfo* vhcl);
/* Animation messages 11 (geometry) and 15 (wheels); -1 and nothing sent for class 2 and classes
 * above 3. */
int  Vehicle_SendAnimCfg(int vhclClass);

#endif

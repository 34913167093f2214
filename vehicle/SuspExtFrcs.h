/*
 * External suspension forces (model class 23, SuspExtFrcs): an exchangeable model that gets the
 * lengths and length rates of every wheel's spring, damper, buffer and stabiliser and returns an
 * external force for each, which the corners add to their force elements ("Frc_ext").
 *
 * Built-in kinds: "Dummy" (no forces) and "SuspComponent", which hands each element type to a
 * component model of the classes SuspEF_Spring, SuspEF_Damper, SuspEF_Buffer, SuspEF_Stabi
 * (24 to 27; their kinds come from user code or FMUs). Each "SuspComponent" instance keeps its
 * own record, so car and trailers may all use it in one run.
 *
 * A kind's operations, stored with Model_SetSlot in exactly these types: New
 * tSuspExtFrcsNewFunc (parameters, configuration, the key its kind came from) -> instance or
 * NULL; Calc tModelCalcFunc (instance, tSuspExtFrcsIF* as void*, dt) -> 0 or negative; Delete
 * tModelDeleteFunc; DeclQuants tModelDeclQuantsFunc; slot 8 tModelParamsChangedFunc. Component
 * kinds the same, their Calc with a tSuspEFIF.
 *
 * Wheel entries: the car FL, FR, RL, RR, RL2, RR2, FL2, FR2; the trailers FL, FR, RL, RR, ML, MR.
 *
 * Threads: New and Delete in the test-run start and end threads, Calc in the simulation thread,
 * never at the same time; the handle belongs to its vehicle record. No locks.
 */
#ifndef KS_VEHICLE_SUSPEXTFRCS_H
#define KS_VEHICLE_SUSPEXTFRCS_H

#include "base/Model.h"
#include "vehicle/Suspension.h"

#include <cstdint>

enum {
    SUSPEXTFRCS_NWHEELS = 8,
    SUSPEXTFRCS_NOPS = 8      /* descriptor slots a created model keeps (1 New .. 8) */
};

/* Handed to every New of the class and of the component classes. */
struct tSuspExtFrcsCfg {
    int32_t VehicleClassId;   /* 1 car, 4 first trailer, 5 second trailer */
    int32_t nWheels;          /* wheel count of that vehicle */
};

/* Inputs m and m/s, outputs N. */
struct tSuspExtFrcsIF {
    double lSpring[SUSPEXTFRCS_NWHEELS], vSpring[SUSPEXTFRCS_NWHEELS];
    double lDamp[SUSPEXTFRCS_NWHEELS], vDamp[SUSPEXTFRCS_NWHEELS];
    double lBuf[SUSPEXTFRCS_NWHEELS], vBuf[SUSPEXTFRCS_NWHEELS];
    double lStabi[SUSPEXTFRCS_NWHEELS], vStabi[SUSPEXTFRCS_NWHEELS];
    double FrcSpring[SUSPEXTFRCS_NWHEELS];
    double FrcDamp[SUSPEXTFRCS_NWHEELS];
    double FrcBuf[SUSPEXTFRCS_NWHEELS];
    double FrcStabi[SUSPEXTFRCS_NWHEELS];
};

/* What a created model keeps of its kind's descriptor: the version pair and slots 1 to 8. */
struct tSuspExtFrcsOps {
    int32_t    Version;
    int32_t    CompatVersion;
    tModelSlot Slot[SUSPEXTFRCS_NOPS];
};

/* One vehicle's model; exists only when the data set names one. */
struct tSuspExtFrcs {
    int32_t         present;  /* 1 */
    tSuspExtFrcsOps Ops;
    void*           instance; /* what the kind's New returned */
    tSuspExtFrcsCfg Cfg;      /* kept here: New gets its address */
    tSuspExtFrcsIF  IF;
};

/* Interface of a component model: length (m, in), rate (m/s, in), force (N, out). */
struct tSuspEFIF {
    double l[SUSPEXTFRCS_NWHEELS];
    double v[SUSPEXTFRCS_NWHEELS];
    double Frc[SUSPEXTFRCS_NWHEELS];
};

/* One component of "SuspComponent"; all zero when its kind is "NotUsed". */
struct tSuspComponentBlock {
    tSuspExtFrcsOps Ops;
    void*           instance;
    tSuspEFIF       IF;
};

/* The "SuspComponent" instance: spring, damper, stabiliser, buffer (this order). */
struct tSuspComponent {
    tSuspComponentBlock Spring, Damper, Stabi, Buffer;
};

typedef void* (*tSuspExtFrcsNewFunc)(tInfo* inf, const tSuspExtFrcsCfg* cfg, const char* key);

/* SuspExtFrcs_New and _Delete: see vehicle/Suspension.h. New reads "SuspExtFrcs.Kind" (or the
 * separate file of "SuspExtFrcs.FName"); a missing kind is no model. Kinds are found by name
 * alone; "SuspExtFrcs: Unknown kind '%s', version %d" (class Initialization) for an unknown one.
 * Any error logged by the kind's New or DeclQuants fails it; a failed New leaves *handle NULL. */

/* The kind's Calc with the handle's interface: -1 when it returns a negative value, else 0. */
int  SuspExtFrcs_Calc(tSuspExtFrcs* h, double dt);
/* Program end: nothing to do. */
void SuspExtFrcs_Cleanup(tSuspExtFrcs* h);

/* Register phase. */
void SuspExtFrcs_Dummy_Register(void);
void SuspExtFrcs_SuspComponent_Register(void);

#endif

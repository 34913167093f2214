/*
 * FMU proxies of the vehicle model classes Aero, SuspExtFrcs, SuspEF_Spring, SuspEF_Damper,
 * SuspEF_Buffer, SuspEF_Stabi and SuspKnC: each registration announces the class's adapter (New,
 * Calc, Delete in a tModelClassDescr) and what an FMU of that class exchanges, so that a kind
 * the data set names but no compiled code provides can be an FMU.
 *
 * An adapter's New names the instance after its class, creates it with SimCore.DeltaT and binds
 * its "CfgIF." parameters to a small record it attaches to the instance (FMU_SetUserData); Delete
 * frees that record and the instance. Calc only copies what the FMU needs and steps it.
 *
 * The KnC adapter keeps its own record (tSuspKnCFMU) with the auxiliary kind's operations and
 * instance; the FMU works on a copy of both corners' interface blocks (tSuspKnCFMUIO).
 *
 * Threads: the registrations run once in the main thread at program start, before any data set
 * is read. New and Delete run in the test-run start and end threads, Calc in the simulation
 * thread, never at the same time for one instance; the adapters keep no module state. No locks.
 */
#ifndef KS_VEHICLE_VHCLFMU_H
#define KS_VEHICLE_VHCLFMU_H

#include "base/Model.h"
#include "numerics/MassBody.h"
#include "vehicle/SuspCorner.h"

struct tInfo;
struct tFMU_Inst;

/* Registrations, in the order the car's program-start init calls them. */
void Aero_FMU_Register(void);
void SuspExtFrcs_FMU_Register(void);
void SuspEF_Spring_FMU_Register(void);
void SuspEF_Damper_FMU_Register(void);
void SuspEF_Buffer_FMU_Register(void);
void SuspEF_Stabi_FMU_Register(void);
void SuspKnC_FMU_Register(void);   /* only with the environment variable SUSPKNCFMU */

/* ---- Kinematics and compliance ---- */

/* What the adapter keeps per corner model. */
struct tSuspKnCFMU {
    tModelClassDescr AuxDescr;   /* version pair and slots 1..8 of the auxiliary kind; zero without */
    void*            AuxInst;    /* the auxiliary kind's instance, or NULL */
    tFMU_Inst*       Inst;       /* the FMU instance */
};

/* Attached to the FMU instance; the FMU's variables are positions in it. */
struct tSuspKnCFMUIO {
    tSuspKnCCfg Cfg;          /* the corner's configuration; body pointers lead to the copies below */
    tMassBody   WheelBdy, TwinWheelBdy, WCBdy, WheelBdyOpp, TwinWheelBdyOpp, WCBdyOpp;
    tSuspKnCIF  Main;         /* this corner's input and output blocks */
    tSuspKnCIF  Opp;          /* the other corner's */
};

/* One body of the KnC configuration: its parameter name and record (NULL while declaring). */
struct tSuspKnCFMUBody {
    const char* Name;
    tMassBody*  Body;
};

void* SuspKnC_FMU_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem);
int   SuspKnC_FMU_Calc(void* model, tSuspKnCIF* IF, tSuspKnCIF* IFopp, double dt);   /* 0 or -1 */
void  SuspKnC_FMU_Delete(void* model);
/* With an instance binds the 14 values of every listed body (table ended by a NULL name) by
 * address; without one declares them as parameters of class cls. 0, or -1 when one failed. */
int   SuspKnC_FMU_BodyParams(tFMU_Inst* inst, const tSuspKnCFMUBody* bodies, int cls);

#endif

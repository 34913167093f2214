/*
 * The brake kinds' own entry points, for the registrations and the tests; the rest of the
 * program reaches them only through the model-class registry.
 */
#ifndef KS_BRAKE_STEER_BRAKEKINDS_H
#define KS_BRAKE_STEER_BRAKEKINDS_H

#include "brake_steer/Brake.h"

void* Brake_Dummy_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key);
int   Brake_Dummy_Calc(void* inst, tBrakeIF* IF, double dt);

void* Brake_Hyd_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key);
int   Brake_Hyd_Calc(void* inst, tBrakeIF* IF, double dt);
void  Brake_Hyd_Delete(void* inst);
void  Brake_Hyd_DeclQuants(void* inst);

void* HydBrakeSystem_PresDistrib_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   HydBrakeSystem_PresDistrib_Calc(void* inst, tHydBrakeSystemIF* IF, double dt);
void  HydBrakeSystem_PresDistrib_Delete(void* inst);

void* HydBrakeControl_HydBasic_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   HydBrakeControl_HydBasic_Calc(void* inst, tHydBrakeControlIF* IF, double dt);
void  HydBrakeControl_HydBasic_Delete(void* inst);
void  HydBrakeControl_HydBasic_DeclQuants(void* inst);

void* HydBrakeControl_HydHIL_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   HydBrakeControl_HydHIL_Calc(void* inst, tHydBrakeControlIF* IF, double dt);
void  HydBrakeControl_HydHIL_Delete(void* inst);

void* AirBrakeControl_AirBasic_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   AirBrakeControl_AirBasic_Calc(void* inst, void* IF, double dt);
void  AirBrakeControl_AirBasic_Delete(void* inst);
void  AirBrakeControl_AirBasic_DeclQuants(void* inst);

/* The brake class's kind, run directly on Brake (the model check): whether it has a Calc, and
 * one Calc with dt (its result; 0 without a Calc). */
int Brake_KindHasCalc(void);
int Brake_KindCalc(double dt);


/* The quantity prefix of a brake unit by vehicle class: "", "Tr." or "Tr2.". */
const char* Brake_UnitPrefix(int vehicleClassId);
/* The brake record of a unit by vehicle class. */
tBrakeIF* Brake_UnitRecord(int vehicleClassId);

#endif

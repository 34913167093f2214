/*
 * FMU proxies of the brake classes Brake, HydBrakeSystem and HydBrakeControl: when a data set
 * names an FMU of the catalogue instead of a compiled kind, the model registry hands out these
 * operations, which run the FMU with the class's interface record.
 *
 * Threads: the Register functions run once at program start (Brake_Init); New and Delete in the
 * test-run start and end threads, Calc in the main thread. The proxies keep no module state.
 */
#ifndef KS_BRAKE_STEER_BRAKEFMU_H
#define KS_BRAKE_STEER_BRAKEFMU_H

#include "brake_steer/Brake.h"

void Brake_FMU_Register(void);
void HydBrakeSystem_FMU_Register(void);
void HydBrakeControl_FMU_Register(void);

void* Brake_FMU_New(tInfo* inf, tBrakeCfgIF* cfg, const char* key);
int   Brake_FMU_Calc(void* inst, tBrakeIF* IF, double dt);
void  Brake_FMU_Delete(void* inst);

void* HydBrakeSystem_FMU_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   HydBrakeSystem_FMU_Calc(void* inst, tHydBrakeSystemIF* IF, double dt);
void  HydBrakeSystem_FMU_Delete(void* inst);

void* HydBrakeControl_FMU_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
int   HydBrakeControl_FMU_Calc(void* inst, tHydBrakeControlIF* IF, double dt);
void  HydBrakeControl_FMU_Delete(void* inst);

#endif

/*
 * The hybrid and electric powertrain kinds "HEV_Parallel", "HEV_AxleSplit", "HEV_Serial", "BEV"
 * and "HEV_PowerSplit". All reuse the Generic kind's
 * instance record MyPTGeneric (one powertrain kind exists at a time) and its component frames;
 * they differ in the machines they create and in how the sub-step passes torques between them.
 *
 * Threads: the registrations once in the main thread at program start; New and Delete in the
 * test-run start and end threads (they write MyPTGeneric, the components and powerTrain); Calc
 * and the start conditions in the main thread, which alone writes them during the cycle.
 */
#ifndef KS_POWERTRAIN_KINDS_PTHYBRIDKINDS_H
#define KS_POWERTRAIN_KINDS_PTHYBRIDKINDS_H

#include "powertrain/PowerTrain.h"

void PowerTrain_HEV_Parallel_Register(void);
void PowerTrain_HEV_AxleSplit_Register(void);
void PowerTrain_HEV_Serial_Register(void);
void PowerTrain_BEV_Register(void);
void PowerTrain_HEV_PowerSplit_Register(void);

void* PowerTrain_HEV_Parallel_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_HEV_Parallel_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_HEV_Parallel_Delete(void* inst);
void  PowerTrain_HEV_Parallel_DeclQuants(void* inst);
int   PowerTrain_HEV_Parallel_ModelCheck(void* inst, tInfo* mcInf);

void* PowerTrain_HEV_AxleSplit_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_HEV_AxleSplit_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_HEV_AxleSplit_Delete(void* inst);
void  PowerTrain_HEV_AxleSplit_DeclQuants(void* inst);
int   PowerTrain_HEV_AxleSplit_ModelCheck(void* inst, tInfo* mcInf);
int   PowerTrain_HEV_AxleSplit_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);

void* PowerTrain_HEV_Serial_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_HEV_Serial_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_HEV_Serial_Delete(void* inst);
void  PowerTrain_HEV_Serial_DeclQuants(void* inst);
int   PowerTrain_HEV_Serial_ModelCheck(void* inst, tInfo* mcInf);
int   PowerTrain_HEV_Serial_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);

void* PowerTrain_BEV_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_BEV_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_BEV_Delete(void* inst);
void  PowerTrain_BEV_DeclQuants(void* inst);
int   PowerTrain_BEV_ModelCheck(void* inst, tInfo* mcInf);
int   PowerTrain_BEV_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);

void* PowerTrain_HEV_PowerSplit_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_HEV_PowerSplit_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_HEV_PowerSplit_Delete(void* inst);
void  PowerTrain_HEV_PowerSplit_DeclQuants(void* inst);
int   PowerTrain_HEV_PowerSplit_ModelCheck(void* inst, tInfo* mcInf);
int   PowerTrain_HEV_PowerSplit_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF);

#endif

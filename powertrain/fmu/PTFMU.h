/*
 * FMU proxies of the seventeen powertrain model classes. Each class X has X_FMU_Register
 * (declared in powertrain/PowerTrain.h, called by PowerTrain_Init), X_FMU_New, X_FMU_Calc and
 * X_FMU_Delete; the class glue calls the last three through the proxy's descriptor exactly as it
 * calls a built-in kind.
 *
 * New binds the FMU's "CfgIF." parameters to a copy of the configuration record made then (the
 * instance's user data); later changes of the record do not reach the FMU. Calc exchanges the
 * ports with the interface record around one FMU step: 0, or -1 when the step failed.
 *
 * Threads: Register in the main thread at program start; New in the test-run start thread,
 * Delete in the end thread (they write the instance and its copy), Calc in the main thread. The
 * proxies keep no state of their own and take no lock.
 */
#ifndef KS_POWERTRAIN_FMU_PTFMU_H
#define KS_POWERTRAIN_FMU_PTFMU_H

#include "powertrain/PowerTrain.h"
#include "powertrain/PowerTrainXWD.h"
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/components/PTElec.h"
#include "powertrain/control/PTControl.h"

struct tInfo;

void* PTBattery_FMU_New(tInfo* inf, tPTBatteryCfg* cfg, const char* key, const char* suffix);
int   PTBattery_FMU_Calc(void* inst, tPTBatteryIF* IF, double dt);
void  PTBattery_FMU_Delete(void* inst);
void* PTBatteryCU_FMU_New(tInfo* inf, tPTBatteryCUCfg* cfg, const char* key);
int   PTBatteryCU_FMU_Calc(void* inst, tPTBatteryCUIF* IF, double dt);
void  PTBatteryCU_FMU_Delete(void* inst);
void* PTPowerSupply_FMU_New(tInfo* inf, tPTPowerSupplyCfg* cfg, const char* key);
int   PTPowerSupply_FMU_Calc(void* inst, tPTPowerSupplyIF* IF, double dt);
void  PTPowerSupply_FMU_Delete(void* inst);
void* PTMotor_FMU_New(tInfo* inf, tPTMotorCfgIF* cfg, const char* key, const char* suffix);
int   PTMotor_FMU_Calc(void* inst, tPTMotorIF* IF, double dt);
void  PTMotor_FMU_Delete(void* inst);
void* PTMotorCU_FMU_New(tInfo* inf, tPTMotorCUCfgIF* cfg, const char* key);
int   PTMotorCU_FMU_Calc(void* inst, tPTMotorCUIF* IF, double dt);
void  PTMotorCU_FMU_Delete(void* inst);
void* PTEngine_FMU_New(tInfo* inf, tPTEngineCfgIF* cfg, const char* key, const char* suffix);
int   PTEngine_FMU_Calc(void* inst, tPTEngineIF* IF, double dt);
void  PTEngine_FMU_Delete(void* inst);
void* PTEngineCU_FMU_New(tInfo* inf, tPTEngineCUCfgIF* cfg, const char* key);
int   PTEngineCU_FMU_Calc(void* inst, tPTEngineCUIF* IF, double dt);
void  PTEngineCU_FMU_Delete(void* inst);
void* PTClutch_FMU_New(tInfo* inf, tPTClutchCfgIF* cfg, const char* key, const char* suffix);
int   PTClutch_FMU_Calc(void* inst, tPTClutchIF* IF, double dt);
void  PTClutch_FMU_Delete(void* inst);
void* PTGearBox_FMU_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char* key, const char* suffix);
int   PTGearBox_FMU_Calc(void* inst, tPTGearBoxIF* IF, double dt);
void  PTGearBox_FMU_Delete(void* inst);
void* PTTransmCU_FMU_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char* key);
int   PTTransmCU_FMU_Calc(void* inst, tPTTransmCUIF* IF, double dt);
void  PTTransmCU_FMU_Delete(void* inst);
void* PTGenCoupling_FMU_New(tInfo* inf, tDLGenCplSlot* cfg, const char* key, const char* suffix);
int   PTGenCoupling_FMU_Calc(void* inst, tPTGenCouplingIF* IF, double dt);
void  PTGenCoupling_FMU_Delete(void* inst);
void* PTDriveLine_FMU_New(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* key);
int   PTDriveLine_FMU_Calc(void* inst, tPTDriveLineIF* IF, double dt);
void  PTDriveLine_FMU_Delete(void* inst);
void* PTDriveLineXWD_FMU_New(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* key);
int   PTDriveLineXWD_FMU_Calc(void* inst, tPTDriveLineXWDIF* IF, double dt, int source);
void  PTDriveLineXWD_FMU_Delete(void* inst);
void* PTControl_FMU_New(tInfo* inf, tPTControlCfgIF* cfg, const char* key);
int   PTControl_FMU_Calc(void* inst, tPTControlIF* IF, double dt);
void  PTControl_FMU_Delete(void* inst);
void* PTControlOSM_FMU_New(tInfo* inf, tPTControlOSMCfg* cfg, const char* key);
int   PTControlOSM_FMU_Calc(void* inst, tPTControlOSMIF* IF, double dt);
void  PTControlOSM_FMU_Delete(void* inst);
void* PowerTrain_FMU_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char* key);
int   PowerTrain_FMU_Calc(void* inst, tPowerTrainIF* IF, double dt);
void  PowerTrain_FMU_Delete(void* inst);
void* PowerTrainXWD_FMU_New(tInfo* inf, tPowerTrainXWDCfgIF* cfg, const char* key);
int   PowerTrainXWD_FMU_Calc(void* inst, tPowerTrainXWDIF* IF, double dt);
void  PowerTrainXWD_FMU_Delete(void* inst);

#endif

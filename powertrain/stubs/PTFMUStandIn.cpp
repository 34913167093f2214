/*
 * Stand-in for the outside-model (FMU) proxies of the powertrain classes until the FMU issue
 * declares them and deletes this file: no class has a proxy yet, so a kind that no compiled
 * registration answers stays unknown.
 */
#include "powertrain/PowerTrain.h"

void PTBattery_FMU_Register(void) {}
void PTBatteryCU_FMU_Register(void) {}
void PTClutch_FMU_Register(void) {}
void PTControl_FMU_Register(void) {}
void PTControlOSM_FMU_Register(void) {}
void PTEngine_FMU_Register(void) {}
void PTEngineCU_FMU_Register(void) {}
void PTGearBox_FMU_Register(void) {}
void PTDriveLine_FMU_Register(void) {}
void PTDriveLineXWD_FMU_Register(void) {}
void PTGenCoupling_FMU_Register(void) {}
void PTMotor_FMU_Register(void) {}
void PTMotorCU_FMU_Register(void) {}
void PTPowerSupply_FMU_Register(void) {}
void PTTransmCU_FMU_Register(void) {}
void PowerTrain_FMU_Register(void) {}
void PowerTrainXWD_FMU_Register(void) {}

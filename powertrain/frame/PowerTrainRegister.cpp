/*
 * The registration of the powertrain's own kinds at program start (main thread, before any
 * test run). Each kind adds its line here.
 */
#include "powertrain/PowerTrain.h"
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/control/PTControl.h"
#include "powertrain/components/PTElec.h"
#include "powertrain/components/PTEngineKinds.h"
#include "powertrain/components/PTMotorKinds.h"
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/kinds/PTHybridKinds.h"
#include "powertrain/PowerTrainXWD.h"
#include "powertrain/couplings/PTCouplings.h"

// Makes the powertrain's model kinds known to the registry, one call per kind, grouped by
// component class. A class New later looks up the kind named in the parameters by class, name and
// version, and fails with an "Unknown kind" message if it is not registered. A kind whose line is
// dropped here therefore still builds, but a data set naming it is refused at test-run start. The
// calls return nothing, so this function cannot report a failure.
void PowerTrain_RegisterAll(void)
{
    PowerTrain_Generic_Register();
    PowerTrain_Dummy_Register();
    // The hybrid and electric kinds can be registered side by side although they share the record
    // MyPTGeneric: it is written by their New, and one powertrain kind exists at a time.
    PowerTrain_HEV_Parallel_Register();
    PowerTrain_HEV_AxleSplit_Register();
    PowerTrain_OpenXWD_Register();
    PowerTrain_HEV_Serial_Register();
    PowerTrain_BEV_Register();
    PowerTrain_HEV_PowerSplit_Register();
    PTEngineCU_Basic_Register();
    PTEngine_Dummy_Register();
    PTEngine_Linear_Register();
    PTEngine_DVA_Register();
    PTEngine_Sherpa_Register();
    PTEngine_Mapping_Register();
    PTMotorCU_Basic_Register();
    PTMotor_Starter_Register();
    PTMotor_Mapping_Register();
    PTClutch_Dummy_Register();
    PTClutch_Open_Register();
    PTClutch_Closed_Register();
    PTClutch_Manual_Register();
    PTClutch_DVA_Register();
    PTClutch_Converter_Register();
    PTClutch_DMF_Register();
    // The look-up takes the class as well as the name, so a gearbox kind is not confused with a
    // clutch kind of the same name.
    PTGearBox_Dummy_Register();
    PTGearBox_NoGearBox_Register();
    PTGearBox_Manual_Register();
    PTGearBox_DVA_Register();
    PTGearBox_Automatic_Register();
    PTGearBox_Auto_Conv_Register();
    PTGearBox_Auto_AMT_Register();
    PTGearBox_CVT_Register();
    PTGearBox_DCT_Register();
    PTTransmCU_Automatic_Register();
    PTTransmCU_Auto_Conv_Register();
    PTTransmCU_Auto_AMT_Register();
    PTTransmCU_Auto_Conv_AMT_Register();
    PTTransmCU_CVT_Register();
    PTTransmCU_DCT_Register();
    PTControl_Generic_Register();
    PTControl_Micro_Register();
    PTControl_Parallel_P1_Register();
    PTControl_Parallel_P2_Register();
    PTControl_AxleSplit_Register();
    PTControl_Serial_Register();
    PTControl_BEV_Register();
    PTControl_PowerSplit_Register();
    PTControlOSM_Generic_Register();
    PTDriveLine_Dummy_Register();
    PTDriveLine_GenFront_Register();
    PTDriveLine_GenRear_Register();
    PTDriveLine_Gen4WD_Register();
    PTDriveLine_Gen2p2Front_Register();
    PTDriveLine_Gen2p2Rear_Register();
    PTDriveLine_GenAxle_Register();
    PTGenCoupling_Visco_Register();
    PTGenCoupling_Locked_Register();
    PTGenCoupling_DVA_Locked_Register();
    PTGenCoupling_TrqSensing_Register();
    PTGenCoupling_TrqVec_Register();
    // The hybrid kinds create the power supply, with its batteries, before their other components.
    PTBattery_Chen_Register();
    PTBatteryCU_LV_Register();
    PTBatteryCU_LV_HV1_Register();
    PTPowerSupply_LV_Register();
    PTPowerSupply_LV_HV1_Register();
    PTPowerSupply_LV_HV1_HV2_Register();
    PowerTrain_AVL_CRUISE_Register();
    PowerTrain_GT_SUITE_Register();
}

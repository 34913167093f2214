/*
 * The registrations of the engine, engine control unit, electric machine and motor control unit
 * kinds, called once by PowerTrain_RegisterAll in the main thread at program start.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_PTENGINEKINDS_H
#define KS_POWERTRAIN_COMPONENTS_PTENGINEKINDS_H

void PTEngineCU_Basic_Register(void);
void PTEngine_Dummy_Register(void);
void PTEngine_Linear_Register(void);
void PTEngine_DVA_Register(void);      /* user kinds: no version test of a separate file */
void PTEngine_Sherpa_Register(void);
void PTEngine_Mapping_Register(void);
void PTMotorCU_Basic_Register(void);

#endif

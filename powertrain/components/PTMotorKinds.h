/*
 * The registrations of the electric machine kinds "Starter" and "Mapping" (class PTMotor),
 * called once by PowerTrain_RegisterAll in the main thread at program start.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_PTMOTORKINDS_H
#define KS_POWERTRAIN_COMPONENTS_PTMOTORKINDS_H

void PTMotor_Starter_Register(void);
void PTMotor_Mapping_Register(void);

#endif

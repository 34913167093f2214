/*
 * The kinematics-and-compliance test rig of the vehicle model check: the built-in two-axle car
 * held by its body, moved in heave, roll and pitch, its wheels on pads. SPMM_ModelCheck is the
 * entry Car_ModelCheck calls; the rig's equations of motion (the wheel carriers and the
 * elastically mounted engine with the body prescribed) have the form of the car's own generated
 * equations: four functions per variant, working on fixed fields of car (vehicle/Car.h).
 *
 * Threads: test-run start thread only, while no model cycle runs. The rig and its equations
 * keep module-level state and write the same car fields (A, B, frames) as the car's equations:
 * not reentrant, never beside a car cycle. Nothing here is read by another thread.
 */
#ifndef KS_VEHICLE_TESTRIG_TESTRIG_H
#define KS_VEHICLE_TESTRIG_TESTRIG_H

struct tInfo;

/* The rig with the model-check selection: 0 when it did not run or every selected test family
 * completed, -1 on a failure, 1 when a family stopped because the simulation state changed. */
int SPMM_ModelCheck(tInfo* inf);

/* Plain variant: the four wheel carriers on their travel q0 (rows 0..3). */
void SPMM_MV_Kin_Calc(void);
void SPMM_MV_Dyn_Calc(void);
void SPMM_MV_Fr1_Tr2Fr0_Calc(void);
void SPMM_Log_AnB(const char* title);

/* Engine variant: the plain rows and the engine on its five-coordinate joint (rows 4..8:
 * t x, y, z in Fr1 axes, rx, ry). */
void SPMM_Eng_MV_Kin_Calc(void);
void SPMM_Eng_MV_Dyn_Calc(void);
void SPMM_Eng_MV_Fr1_Tr2Fr0_Calc(void);
void SPMM_Eng_Log_AnB(const char* title);

#endif

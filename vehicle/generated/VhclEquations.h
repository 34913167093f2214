/*
 * The generated equations of motion of the car's variants: four functions each, working on fixed
 * fields of the private car record (vehicle/Car.h). Kinematics first, then, in the same cycle
 * and with unchanged kinematic inputs, the dynamics: it forms A qpp = B, solves it and writes the
 * accelerations. The print logs the variant's rows of A, qpp and B under a title (NULL is "").
 *
 * Threads: simulation thread only (and the start conditions and model checks while no cycle
 * runs). Each variant keeps a module-level workspace between kinematics and dynamics, so the
 * functions are not reentrant.
 */
#ifndef KS_VEHICLE_GENERATED_VHCLEQUATIONS_H
#define KS_VEHICLE_GENERATED_VHCLEQUATIONS_H

/* The car body's yaw angle with its sine and cosine as the car's yaw frame formed them after
 * the step; the next kinematics takes the pair while the angle keeps its bits. +0 at first. */
extern double VhclCar_YawKept[3];

void Vhcl_Car_MV_Kin_Calc(void);
void Vhcl_Car_MV_Dyn_Calc(void);
void Vhcl_Car_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car_Log_AnB(const char* title);

void Vhcl_CarEng_MV_Kin_Calc(void);
void Vhcl_CarEng_MV_Dyn_Calc(void);
void Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarEng_Log_AnB(const char* title);

void Vhcl_CarCab_MV_Kin_Calc(void);
void Vhcl_CarCab_MV_Dyn_Calc(void);
void Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarCab_Log_AnB(const char* title);

void Vhcl_Car3Axle_MV_Kin_Calc(void);
void Vhcl_Car3Axle_MV_Dyn_Calc(void);
void Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car3Axle_Log_AnB(const char* title);

void Vhcl_Car4Axle_MV_Kin_Calc(void);
void Vhcl_Car4Axle_MV_Dyn_Calc(void);
void Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car4Axle_Log_AnB(const char* title);

void Vhcl_CarFlex_MV_Kin_Calc(void);
void Vhcl_CarFlex_MV_Dyn_Calc(void);
void Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarFlex_Log_AnB(const char* title);

void Vhcl_CarFlexEng_MV_Kin_Calc(void);
void Vhcl_CarFlexEng_MV_Dyn_Calc(void);
void Vhcl_CarFlexEng_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarFlexEng_Log_AnB(const char* title);

void Vhcl_CarFlexCab_MV_Kin_Calc(void);
void Vhcl_CarFlexCab_MV_Dyn_Calc(void);
void Vhcl_CarFlexCab_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarFlexCab_Log_AnB(const char* title);

void Vhcl_Car3AxleFlex_MV_Kin_Calc(void);
void Vhcl_Car3AxleFlex_MV_Dyn_Calc(void);
void Vhcl_Car3AxleFlex_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car3AxleFlex_Log_AnB(const char* title);

void Vhcl_Car4AxleFlex_MV_Kin_Calc(void);
void Vhcl_Car4AxleFlex_MV_Dyn_Calc(void);
void Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car4AxleFlex_Log_AnB(const char* title);

#endif

/*
 * Stand-in for the geometric kinematics kinds (Sleeve, Crank, SemiTrailingArm) and the compliance
 * coefficient and displacement kinds until they are built: their registrations register nothing
 * yet, so data choosing them are refused as an unknown kind.
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_Kin_Sleeve_Register(void) { return 0; }
int SuspKnC_Kin_Crank_Register(void) { return 0; }
int SuspKnC_Kin_SemiTrailingArm_Register(void) { return 0; }
int SuspKnC_Com_CoeffConstFr1_Register(void) { return 0; }
int SuspKnC_Com_CoeffConstFr2_Register(void) { return 0; }
int SuspKnC_Com_Coeff1DFr1_Register(void) { return 0; }
int SuspKnC_Com_Coeff1DFr2_Register(void) { return 0; }
int SuspKnC_Com_Displace1DFr1_Register(void) { return 0; }
int SuspKnC_Com_Displace1DFr2_Register(void) { return 0; }
int SuspKnC_Com_Displace2DFr1_Register(void) { return 0; }
int SuspKnC_Com_Displace2DFr2_Register(void) { return 0; }

/*
 * Stand-in for the support-torque helpers of the drive-line toolkit until the drive-line issue
 * builds them and deletes this file: the reaction torques of the components booked per sub-step
 * on the body frame they are mounted on.
 */
#include "powertrain/PowerTrain.h"

#include "vehicle/PowerBalance.h"

void PT_ResetSuppTrq(void)
{
    tPowerTrainIF& IF = PowerTrain.IF;
    for (int k = 0; k < 2; k++)
        IF.Trq_Supp2Bdy1[k] = IF.Trq_Supp2Bdy1B[k] = IF.Trq_Supp2BdyEng[k] = 0.0;
    if (PowerCalcOn)
        PowerDelta.PT.Inert = 0.0;
}

void PT_AddSuppTrq(int mount, const double axis[3], double trq)
{
    tPowerTrainIF& IF = PowerTrain.IF;
    double* acc = mount == 0 || mount == 3 ? IF.Trq_Supp2Bdy1 : mount == 1 || mount == 2 ? IF.Trq_Supp2Bdy1B
                                                                                       : IF.Trq_Supp2BdyEng;
    for (int k = 0; k < 3; k++)
        acc[k] -= axis[k] * trq;
    if (PowerCalcOn)
        PowerDelta.PT.Inert += trq * IF.Engine_rotv;
}

/*
 * Support torques: the reaction torques of the engine, motors and gearboxes booked per sub-step
 * on the body frame each is mounted on. Every powertrain kind clears the accumulators at the
 * start of a sub-step and books into them during it (main thread). Only the last sub-step's
 * sums reach the vehicle: the earlier sub-steps of a Generic cycle book nothing.
 */
#include "powertrain/PowerTrain.h"
#include "powertrain/frame/ptFrameInt.h"

#include "records/PowerBalanceRecord.h"

void PT_ResetSuppTrqBooked(void)
{
    tPowerTrainIF& IF = PowerTrain.IF;
    /* z as well: booking subtracts all three components, and a z left standing would grow
     * without bound with a tilted crankshaft */
    for (int k = 0; k < 3; k++)
        IF.Trq_Supp2Bdy1[k] = IF.Trq_Supp2Bdy1B[k] = IF.Trq_Supp2BdyEng[k] = 0.0;
    if (PT_FormsPowerTerms())
        PowerDelta.PT.Inert = 0.0;
}

void PT_AddSuppTrqBooked(int mount, const double axis[3], double trq)
{
    tPowerTrainIF& IF = PowerTrain.IF;
    /* mount codes: 0 and 3 body frame 1, 1 and 2 frame 1B, 4 and above the engine frame */
    double* acc = mount == 0 || mount == 3   ? IF.Trq_Supp2Bdy1
                  : mount == 1 || mount == 2 ? IF.Trq_Supp2Bdy1B
                                             : IF.Trq_Supp2BdyEng;
    for (int k = 0; k < 3; k++)
        acc[k] -= axis[k] * trq;
    if (PT_FormsPowerTerms())
        PowerDelta.PT.Inert += trq * IF.Engine_rotv;
}

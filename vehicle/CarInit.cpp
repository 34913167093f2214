/*
 * The built-in car's program start (Car_Init): the cleared record, the steering's start and the
 * registration of the car's FMU proxies, which is why it is built with the FMU-linked part of the
 * vehicle rather than in CarSetup.cpp. (The co-simulation's data set of the car is chosen by the
 * caller, the application's vehicle glue: the coupling stands above the car.)
 */
#include "vehicle/CarSetup.h"

#include "brake_steer/Steering.h"
#include "core/SimCore.h"
#include "tire/TireFMU.h"
#include "vehicle/VhclFMU.h"

#include <cstdlib>
#include <cstring>

void Car_Init(void)
{
    std::memset(&Car, 0, sizeof Car);
    Car_Reset();
    Steering_Init();
    /* The proxies in this order. The kinematics proxy stays out unless asked for, so that a
     * kinematics kind the data set names is not looked up among FMUs by default. */
    Aero_FMU_Register();
    SuspExtFrcs_FMU_Register();
    SuspEF_Spring_FMU_Register();
    SuspEF_Damper_FMU_Register();
    SuspEF_Buffer_FMU_Register();
    SuspEF_Stabi_FMU_Register();
    if (std::getenv("SUSPKNCFMU"))
        SuspKnC_FMU_Register();
    Tire_FMU_Register();
    TireCPMod_FMU_Register();
}

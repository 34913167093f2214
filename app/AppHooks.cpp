/*
 * The calls up, in one place. A model that reads or calls a model above it gets what it needs in
 * one of two ways. Where a caller stands above both sides (the vehicle glue for the powertrain's
 * New, the model checks and the trailer brakes, the car for its steering), that caller hands it
 * in as an argument, so that a forgotten one does not compile; the views the glue hands in are
 * made here. Where the calls keep the form their callers rely on (the traffic's step runs from
 * the module table like every module's, the driver's New and step are called by the manoeuvres
 * with the test run and the manoeuvre alone), a hook is registered here, once at start-up, and
 * the model that finds its hook missing warns once a run.
 *
 * Threads: App_RegisterHooks runs in the main thread at start-up, before any module's Init; the
 * views are made in the test-run start thread, where they are used.
 */
#include "app/AppInt.h"

#include "cosim/SimNet.h"
#include "driver/Driver.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"
#include "maneuver/VhclOperator.h"
#include "powertrain/PowerTrain.h"
#include "traffic/Traffic.h"
#include "vehicle/Car.h"
#include "vehicle/CarSetup.h"
#include "vehicle/Trailer.h"

void App_RegisterHooks(void)
{
    /* SimNet's exchange of the traffic states does nothing while no SimNet application runs */
    Traffic_SetCoupling(SimNet_Trf_Update);
    Driver_SetManeuverList(&drivMan.List, &drivMan.Use);
}

tPTCarBodies App_PTCarBodies(void)
{
    return {Car_AddPTBodies, Car_AddPTBodies2};
}

tPTModelCheckRig App_PTModelCheckRig(void)
{
    return {VehicleControl_Calc, VhclOperator_Calc, &drivMan.GearBox, [] { return car.GenBdy1.mass; },
            [](int k) { return k == 0 ? Trailer.MassTotal : Trailer2.MassTotal; }};
}

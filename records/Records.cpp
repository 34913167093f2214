/*
 * The shared per-cycle records' global instances: the vehicle record and its trailers', the
 * public car record, vehicle control, the public manoeuvre record, the environment and the power
 * balance. Their writers and readers are the model folders above; this layer only holds them.
 */
#include "records/CarRecord.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "records/PowerBalanceRecord.h"
#include "records/VehicleRecord.h"
#include "records/VehicleControlRecord.h"

#include <cstdint>

tVehicle Vehicle;
tVehicle VehicleTr[2];
int VehicleModelId = 0;
int Vehicle_nAxle = 0;
int Vehicle_nTrailer = 0;
int32_t SteeringDisabled = 1;
int32_t PowerTrainDisabled = 1;

tVehicleControl VehicleControl{};

tCar Car;
tPTBodyMount PTBodyMount[PTBdy_N];

tDrivMan DrivMan{};

const tEnv Env_Template = [] {
    tEnv e{};
    e.Route.ObjId = -1;
    e.Link.ObjId = -1;
    e.StartTime.SecOfDay = 50400;   /* 14:00 */
    e.StartTime.YearDay = 1;
    e.StartTime.Year = 2014;
    e.StartTime.Month = 1;
    e.StartTime.Day = 1;
    e.Temperature = 20;        /* until a test run replaces it with kelvin */
    e.AirDensity = 1.205;
    e.AirPressure = 1.013;
    e.AirHumidity = 60;        /* until a test run replaces it with a fraction */
    e.SolarRadiation = 400;
    e.VisRangeInFog = 1000;
    return e;
}();

tEnv Env = Env_Template;
int32_t GCSOn = 0;
int ObjId_Offset[4] = {0, 0, 0, 0};

int32_t     PowerCalcOn;
tPowerDelta PowerDelta;
tPowerStore PowerStore;
tPowerLoss  PowerLoss;

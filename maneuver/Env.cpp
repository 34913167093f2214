/*
 * The environment record and its template. The environment's phases (road, start position,
 * weather, wind) fill it at every test-run start.
 */
#include "maneuver/Env.h"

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

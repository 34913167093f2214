/*
 * The driver's parameter keys: the "Driver." keys of the test run, the vehicle data and the host
 * presets become one tZORDrvParam; the learned knowledge is written back as keys of the driver
 * results. Keys give speeds in km/h, angles in deg, engine speeds in rpm, percentages in % and
 * powers in kW; the record holds SI units.
 *
 * Threads: all of it runs in the test-run start thread (the callback, reached through
 * ZORDrv_ParamRead, and Driver_LearnRequested) or the end thread (the knowledge writer). The
 * callback writes driver.StepDivisor, Learning, LearnMaxSpeed, CruisingSpeed, ModelCheckRun and
 * the host's record copies (Driver.h), which the main thread reads in the cycles after.
 */
#ifndef KS_DRIVER_DRIVERPARAM_H
#define KS_DRIVER_DRIVERPARAM_H

struct tInfo;
struct tZORDrvInst;
struct tZORDrvParam;

enum { Driver_ParamVersion = 5, Driver_ParamVersionOldest = 2 };

/* Fills the record the library hands over (holding its defaults) from the presets, the vehicle
 * and the test run's keys. 0; -3 for a wrong "Driver.ParamIdent"; -1 when an error was logged. */
int  Driver_ParamCallback(tZORDrvParam* par);
/* Reads the "Driver." keys of inf into the record: 0, or -2 for a wrong identification. */
int  Driver_ParamFileRead(tInfo* inf, tZORDrvParam* par);
/* Writes the identification, the knowledge below prefix (for example "DriverResult.0.") and the
 * file identity into inf; limits the record's pedal maxima to 0..1. Always 0. */
int  Driver_KnowledgeWrite(tInfo* inf, const char* prefix, tZORDrvInst* inst, tZORDrvParam* par, int fullOutput);
/* 1 when the test run lets the driver learn (vehicle limits, controller dynamics or maximal
 * speed), else 0. */
int  Driver_LearnRequested(tInfo* testRun);
void Driver_GetParamVersions(int* current, int* oldest);

#endif

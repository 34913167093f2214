/*
 * The built-in car's lifecycle: the reset that wires the car's tables, the set-up of one car for
 * a test run in its fixed order, the release of everything that set-up made, and the additions
 * of the powertrain's bodies. Car_Init lives in CarInit.cpp, since it registers FMU proxies
 * that only the FMU-linked part of the vehicle may reach.
 *
 * Car_New goes on after a wrong file identity or an unknown model kind so that one start reports
 * every problem of the data set; it stops at the first step that leaves nothing to build on
 * (tires, parameters, road data, road handles, steering). What it made stays until Car_Delete.
 */
#include "vehicle/CarSetup.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/CarAnim.h"
#include "vehicle/CarCalc.h"
#include "vehicle/CarParams.h"
#include "vehicle/CarQuants.h"
#include "vehicle/CarReport.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

tCarUserFuncA userFuncA = nullptr;
tCarUserFuncB userFuncB = nullptr;

/* A tire whose key was missing holds a dummy data set that no tire instance owns. */
bool ownsDummyFile[CAR_NWHEELS] = {};
/* Something of a car exists that Car_Delete must free. */
bool carMade = false;
/* The steering was made by Car_New (and so is the car's to delete). */
bool steeringMade = false;

void identity(double m[9])
{
    for (int i = 0; i < 9; i++)
        m[i] = i % 4 == 0 ? 1.0 : 0.0;
}

int wheelCount(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool isTwin(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

/* Slot of wheel i's twin in TireObj (wheels 2..5 only). */
tTire* twinObj(int i)
{
    return &car.TireObj[CAR_NWHEELS + i - 2];
}

/* The first non-empty "Tire.%d" for wheel i, the test run before the data set, with the
 * fallbacks of the second rear (to the rear) and second front (to the front) axle. The key last
 * looked up goes to lastKey, the parameter object that named the tire to *from. */
const char* tireName(tInfo* vhcl, int i, char* lastKey, size_t size, tInfo** from)
{
    int tries[2] = {i, -1};
    if (i == 4 || i == 5)
        tries[1] = i - 2;
    else if (i == 6 || i == 7)
        tries[1] = i - 6;
    for (int n : tries) {
        if (n < 0)
            continue;
        Car_FormatKey(lastKey, size, "Tire.%d", n);
        for (tInfo* inf : {SimCore.TestRunInf, vhcl}) {
            const char* s = inf ? iGetStringDef(inf, lastKey, "") : "";
            if (s && *s) {
                *from = inf;
                return s;
            }
        }
    }
    return nullptr;
}

/* Without its "Vehicle" key a test run gets the default data set, which names no tires: the
 * user mistyped or left out the key, so that is what the message says (once, not per wheel). */
bool testRunNamesNoVehicle(tInfo* vhcl)
{
    tInfo* tr = SimCore.TestRunInf;
    if (!tr)
        return false;
    const char* v = iGetStringDef(tr, "Vehicle", "");
    const char* t0 = vhcl ? iGetStringDef(vhcl, "Tire.0", "") : "";
    if ((v && *v) || (t0 && *t0))
        return false;
    LogErrF(EC_Init, "Test run '%s' names no vehicle (no key 'Vehicle' or empty entry in '%s'), and the "
            "default data set has no tires (no key 'Tire.0' in the test run)",
            SimCore.TestRun.Name, InfoGetFileName(tr));
    return true;
}

/* -2 when any tire failed, else 0. */
int newTires(tInfo* vhcl, int dummy)
{
    bool failed = false, noVehicleSaid = false;
    const int n = wheelCount();
    for (int i = 0; i < n; i++) {
        const int side = i % 2 == 0 ? 1 : -1;
        if (dummy) {
            Tire_New(&car.TireObj[i], "", i, side, 0);
            continue;
        }
        char key[32];
        tInfo* from = nullptr;
        const char* name = tireName(vhcl, i, key, sizeof key, &from);
        const std::string path = name ? EnvUtils_PathJoin(3, SimCore.Dir.Data, "Tire", name) : std::string();
        /* a tire file that is not there is named with the key and the file that named it */
        const bool missing = name && !EnvUtils_IsFile(path.c_str());
        if (missing)
            LogErrF(EC_Init, "Tire: Can't read file '%s': not found (key '%s' in '%s')", path.c_str(), key,
                    InfoGetFileName(from));
        if (!name && !noVehicleSaid && testRunNamesNoVehicle(vhcl))
            noVehicleSaid = true;
        else if (!name && !noVehicleSaid)
            LogErrF(EC_Init, "No key '%s' or empty entry", key);
        if (!name || missing) {
            car.TireObj[i] = tTire{};
            car.TireObj[i].tireFile = InfoCreate();
            Tire_WriteDummyDataSet(car.TireObj[i].tireFile);
            ownsDummyFile[i] = true;
            failed = true;
            continue;
        }
        if (Tire_New(&car.TireObj[i], path.c_str(), i, side, 0) != 0)
            failed = true;
        if (isTwin(i) && Tire_New(twinObj(i), path.c_str(), i, side, 1) != 0)
            failed = true;
    }
    return failed ? -2 : 0;
}

/* Mean unloaded radius of the tires that have parameters; 0.3 when none has. */
double meanTireRadius(void)
{
    const int n = wheelCount();
    double sum = 0.0;
    int cnt = 0;
    for (int i = 0; i < n; i++) {
        const auto* tc = static_cast<const tTireCommon*>(car.TireObj[i].instance);
        if (!tc)
            continue;
        sum += tc->NomRadius;
        cnt++;
    }
    return cnt > 0 ? sum / cnt : 0.3;
}

void copyBodyToVehicle(void)
{
    Car_FormGenInertias();
    Vehicle.BodyMassCopy = car.GenBdy1.mass;
    std::memcpy(Vehicle.BodyI, car.GenBdy1.I, sizeof Vehicle.BodyI);
}

/* Step 21: what the rest of the program reads of the car's configuration. */
void publishConfig(void)
{
    const int n = wheelCount();
    for (int k = 0; k < 3; k++)
        Vehicle.BodyPosCopy[k] = car.PoI.pos[k];
    Vehicle.AxleXFrontCopy = car.xFront2PoI;
    Vehicle.AxleXRearCopy = car.xRear2PoI;
    Vehicle.AxleXFront = car.lFront2CoM;
    Vehicle.AxleXRear = car.lRear2CoM;
    Vehicle.WheelBaseCfg = car.WheelBase;
    Vehicle.TrackCfg = car.trackMean;
    copyBodyToVehicle();
    Vehicle.WhlRadius = meanTireRadius();
    const char* trailer = SimCore.TestRunInf ? iGetStringDef(SimCore.TestRunInf, "Trailer", "") : "";
    if (trailer && *trailer)
        Vehicle.TrailerLen = -car.HitchMount.pos[0];
    for (int i = 0; i < n; i++)
        Vehicle.WhlIyy[i] = CarCorner_WheelSpinInertia(i);
}

/* Steps 7 and 8: -1 when the model kind is unknown (model and axle count stay). */
int readModelKind(tInfo* vhcl)
{
    static const char* const kindKey = "VehicleModel.Kind";
    const std::string kind = iGetStringDef(vhcl, kindKey, "");
    if (kind.empty() || kind == "Car" || kind == "RigidBody") {
        VehicleModelId = 0;
    } else if (kind == "CarFlex" || kind == "FlexBody") {
        VehicleModelId = 1;
    } else {
        LogErrF(EC_Init, "Vehicle: Unknown vehicle model kind '%s', key '%s'", kind.c_str(), kindKey);
        return -1;
    }
    static const struct {
        const char* name;
        int axleCode, nWheels;
    } models[] = {{"Vhcl_2Axle", 0, 4}, {"Vhcl_3Axle", 1, 6}, {"Vhcl_4Axle", 2, 8}};
    const std::string model = iGetStringDef(vhcl, "VehicleModel", "Vhcl_2Axle");
    for (const auto& m : models) {
        if (model == m.name) {
            Vehicle_nAxle = m.axleCode;
            Vehicle.nWheels = m.nWheels;
            return 0;
        }
    }
    LogErrF(EC_Init, "Vehicle: Unknown vehicle axle number '%s'", model.c_str());
    return -1;
}

} // namespace

int Car_FormatKey(char* buf, size_t size, const char* fmt, ...)
{
    if (!buf || size == 0)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    if (n < 0)
        buf[0] = '\0';
    return n;
}

void Car_Reset(void)
{
    Car.StandbyMode = 0;
    for (int i = 0; i < CAR_NWHEELS; i++)
        Car.Wheel[i].rot = 0.0;
    Car.SlotCar.Deviation = -1.0;
    Car_ResetParams();   /* what the last reading allocated, before car is cleared */
    std::memset(&car, 0, sizeof car);
    PowerLoss = tPowerLoss{};
    PowerStore = tPowerStore{};
    PowerDelta = tPowerDelta{};

    tSuspAxle* axles[CAR_NAXLES] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < CAR_NAXLES; a++) {
        car.Axle[a] = axles[a];
        car.Corner[2 * a] = &axles[a]->Main;
        car.Corner[2 * a + 1] = &axles[a]->Opp;
    }
    for (int i = 0; i < CAR_NWHEELS; i++) {
        tSuspCorner* c = car.Corner[i];
        car.CarrierRec[i] = c->q;
        car.Contact[i] = &c->tire;
        car.Tire[i] = &car.TireObj[i].IF;
        if (i >= 2 && i <= 5) {
            car.ContactTwin[i] = &c->tireTwin;
            car.TireTwin[i] = &twinObj(i)->IF;
        }
    }
    for (int b = 0; b < MOUNT_N; b++)
        car.MountTab[b] = &car.Mount[b];
    for (int j = 0; j < CAR_NJACKS; j++)
        car.JackTab[j] = &car.Jack[j];
    CarCorner_Init();
    identity(car.Fr1.Tr2Fr0);
    identity(car.Fr1B.Tr2Fr0);
    identity(Car.Fr1.Tr2Fr0);
    identity(car.Road.FrW.Tr2Fr0);
    identity(car.Road.FrYaw.Tr2Fr0);
    Car_SelectEquations();
}

int Car_New(tInfo* vhcl)
{
    const int nParErr0 = iGetErrorCount();
    const int nErr0 = Log_nError;
    int r = 0;

    Car_Reset();
    for (bool& b : ownsDummyFile)
        b = false;
    carMade = true;
    steeringMade = false;

    if (FileIdent_Check(vhcl, "Car", 9, 9, nullptr) != 0)
        r = -3;
    Car_SetSimPhase(SP_Init);
    car.TwinTiresOn[0] = iGetIntDef(vhcl, "AxleR.TwinTiresOn", 0);
    car.TwinTiresOn[1] = iGetIntDef(vhcl, "AxleR2.TwinTiresOn", 0);
    readModelKind(vhcl);
    PowerCalcOn = SimCore.SimParam ? iGetIntDef(SimCore.SimParam, "SimParam.PowerCalcOn", 1) : 1;
    const int dummy = SimCore.TestRunInf ? iGetIntDef(SimCore.TestRunInf, "~SimCore.DummyTestRun", 0) : 0;

    if (newTires(vhcl, dummy) != 0)
        return -2;
    CarCorner_TireGroupsNew();
    if (Car_ReadParams(vhcl) < 0)
        return -3;
    Car_SelectEquations();
    if (userFuncA)
        car.UserFuncA = userFuncA;
    if (userFuncB)
        car.UserFuncB = userFuncB;
    if (Car_InitRoadData(vhcl) < 0)
        return -4;
    car.SlotCar.Pos_x = iGetDoubleDef(vhcl, "SlotCar.Pos_x", car.Road.FrontAxle_x);
    Car.SlotCar.Deviation = SimCore.SimParam ? iGetDoubleDef(SimCore.SimParam, "SlotCar.Deviation", -1.0) : -1.0;
    if (Car_GetRoadHandles(vhcl) < 0)
        return -5;
    Car_DeclQuants();
    Vehicle_DeclQuants();
    Vhcl_MV_Kin_Calc();
    Car_CalcBodyKin();
    Car_UpdateMassProps();

    if (iGetErrorCount() != nParErr0 || Log_nError != nErr0)
        return r != 0 ? r : -1;
    if (r != 0)
        return r;

    publishConfig();
    if (!SteeringDisabled) {
        steeringMade = true;
        if (Steering_New(vhcl, CarCorner_LeftSteerAngleAt) < 0)
            return -1;
    } else if (Steering_NewDisabled(vhcl, CarCorner_LeftSteerAngleAt) != 0) {
        return -1;
    }
    if (AppStartInfo.Verbose) {
        Car_PrintComments("Model parameters loaded");
        CarCorner_PrintTireStatus("Model parameters loaded");
    }
    std::free(Vehicle.MovieSkinFName);
    const char* skin = iGetStringDef(vhcl, "Movie.Skin.FName", "");
    Vehicle.MovieSkinFName = strdup(skin ? skin : "");
    Car_SendAnimData(vhcl);
    return 0;
}

void Car_Delete(void)
{
    if (!carMade)
        return;
    carMade = false;
    CarCorner_TireGroupsDelete();
    const int n = wheelCount();
    for (int i = 0; i < n; i++) {
        Tire_Delete(&car.TireObj[i]);
        Tire_SetInstance(i, 0, nullptr);
        if (ownsDummyFile[i]) {
            InfoDestroy(car.TireObj[i].tireFile);
            car.TireObj[i].tireFile = nullptr;
            ownsDummyFile[i] = false;
        }
        if (isTwin(i)) {
            Tire_Delete(twinObj(i));
            Tire_SetInstance(i, 1, nullptr);
        }
    }
    CarSusp_DeleteExtFrcs();
    Aero_Delete(&car.Aero);
    if (steeringMade) {
        Steering_Delete();
        steeringMade = false;
    }
    Car_RoadDelete();
    Car_FreeParams();
    Car.YawRate = 0.0;
    if (SimCore.Reco.Active)
        Car.Distance = Vehicle.StartDistance;   /* the driven distance carries over */
    std::free(Vehicle.MovieSkinFName);
    Vehicle.MovieSkinFName = nullptr;
    Mount_DeleteFrcElems();
    Car_DeleteRoadHandles();
}

void Car_Cleanup(void)
{
    Aero_Cleanup();
    CarCorner_DeleteTires();
    if (!SteeringDisabled)
        Steering_Cleanup();
}

int Car_AddPTBodies(const tMassBody* bA, const tMassBody* bB, const tMassBody* bEng,
                    const tMassBody* bCab, const tMassBody* bPlf)
{
    tCarBodyPart& A = car.PartA;
    tCarBodyPart& B = car.PartB;
    /* A body on a mounted part goes to its Fr1 sum and, relative to the joint, to the record
     * the equations of that part read. */
    auto relToJoint = [](tMassBody* dst, const tMassBody* b, const tMount& m) {
        tMassBody rel = *b;
        for (int k = 0; k < 3; k++)
            rel.pos[k] -= m.JointPos[k];
        MassBody_Add(dst, &rel);
        MassBody_ZeroSmall(dst, 1e-10);
    };
    MassBody_Add(&A.TrimLoads, bA);
    MassBody_Add(&B.TrimLoads, bB);
    tMount& eng = car.Mount[MOUNT_ENG];
    if (eng.Active) {
        MassBody_Add(&eng.Body, bEng);
        relToJoint(&eng.RelBody, bEng, eng);
    } else {
        MassBody_Add(&A.TrimLoads, bEng);
    }
    tMount& plf = car.Mount[MOUNT_PLF];
    if (plf.Active) {
        MassBody_Add(&car.MountLoads[MOUNT_PLF].TrimLoads, bPlf);
        relToJoint(&plf.TrimLoad, bPlf, plf);
    } else {
        MassBody_Add(&B.TrimLoads, bPlf);
    }
    tMount& cab = car.Mount[MOUNT_CAB];
    if (cab.Active) {
        MassBody_Add(&car.MountLoads[MOUNT_CAB].TrimLoads, bCab);
        relToJoint(&cab.TrimLoad, bCab, cab);
    } else {
        MassBody_Add(&A.TrimLoads, bCab);
    }
    for (const tMassBody* b : {bA, bEng, bCab})
        MassBody_Add(&A.Mass, b);
    for (const tMassBody* b : {bB, bPlf})
        MassBody_Add(&B.Mass, b);
    Car_CalcMassSums(0);
    copyBodyToVehicle();
    return 0;
}

int Car_AddPTBodies2(const tMassBody* const b[CAR_NWHEELS])
{
    for (int i = 0; i < CAR_NWHEELS; i++) {
        tSuspCorner* c = car.Corner[i];
        if (!c || !b[i])
            continue;
        tMassBody body = *b[i];
        for (int k = 0; k < 3; k++)
            body.pos[k] = c->carrier.pos[k];
        MassBody_Add(&c->trimLoad, &body);
        MassBody_Add(&c->carrier, &body);
    }
    Car_CalcMassSums(0);
    copyBodyToVehicle();
    return 0;
}

void Car_SetUserFuncA(tCarUserFuncA f)
{
    userFuncA = f;
}

void Car_SetUserFuncB(tCarUserFuncB f)
{
    userFuncB = f;
}

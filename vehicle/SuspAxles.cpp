/*
 * Wheel carrier, wheel and axle set-up of the car at test-run start: the bodies of each corner
 * (the tire file may override the masses), twin tires, the tire file's lateral wheel shift, trim
 * loads mounted on a carrier, the axle position checks, the characteristics and the kinematics
 * and compliance models of every axle; at the end of the run their release.
 *
 * Test-run start and end threads only; the corners are those of car (vehicle/Car.h).
 */
#include "vehicle/Suspension.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/CarParams.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int nCarWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool hasTwin(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

/* The wheel's body inside the carrier: its spin inertia stays with the wheel (the drive line
 * turns it), everything else moves into the carrier. */
void absorbWheel(tMassBody& carrier, tMassBody& wheel)
{
    const double spin = wheel.I[1][1];
    wheel.I[1][1] = 0.0;
    MassBody_Add(&carrier, &wheel);
    std::memset(wheel.I, 0, sizeof wheel.I);
    wheel.I[1][1] = spin;
    MassBody_ZeroSmall(&carrier, 1e-10);
    MassBody_ZeroSmall(&wheel, 1e-10);
}

void readTrimLoads(tInfo* inf, tSuspCorner* c)
{
    MassBody_Clear(&c->trimLoad);
    char frameName[16];
    std::snprintf(frameName, sizeof frameName, "Fr2%.7s", Vehicle_WheelNameByClass(1, c->index));
    for (int k = 0;; k++) {
        char massKey[48], prefix[40], mountKey[56];
        std::snprintf(massKey, sizeof massKey, "%s.%d.mass", "TrimLoad", k);
        if (!iKeyExists(inf, massKey))
            break;
        std::snprintf(prefix, sizeof prefix, "%s.%d", "TrimLoad", k);
        tMassBody load;
        const int r = MassBody_ReadOptional(inf, prefix, &load);
        if (r < 0) {
            LogErrF(EC_Init, "TrimLoad '%s' failed", prefix);
            continue;
        }
        if (r == 1)
            continue;
        std::snprintf(mountKey, sizeof mountKey, "%s.mounted", prefix);
        const char* frame = iGetStringDef(inf, mountKey, "");
        if (!frame || std::strcmp(frame, frameName) != 0)
            continue;
        std::memcpy(load.pos, c->carrier.pos, sizeof load.pos);
        MassBody_Add(&c->trimLoad, &load);
        MassBody_ZeroSmall(&c->trimLoad, 1e-10);
    }
}

} // namespace

int WheelCarrier_Read(tInfo* inf, tSuspCorner* c, tTire* T, tTire* T2, int twin,
                      const double ref[3])
{
    const char* n = SuspCorner_ShortName(c->index);
    const char* name = SuspCorner_CornerName(c->index);
    char key[48];
    std::snprintf(key, sizeof key, "WheelCarrier.%s", n);
    /* The wheel's spin equation divides by its inertia about y. The tire file's data may replace
     * these (the data set without tire has none), so the vehicle's own keys are checked. */
    if (MassBody_Read(inf, key, &c->carrier) >= 0)
        Car_CheckMassBody(&c->carrier, key, false, 0);
    std::snprintf(key, sizeof key, "Wheel.%s", n);
    if (MassBody_Read(inf, key, &c->wheel) >= 0)
        Car_CheckMassBody(&c->wheel, key, false, 2);
    for (int k = 0; k < 3; k++) {
        c->carrier.pos[k] -= ref[k];
        c->wheel.pos[k] -= ref[k];
    }
    tInfo* tireFile = T ? T->tireFile : nullptr;
    if (tireFile) {
        MassProp_ReadKeepPos(tireFile, "Carrier", &c->carrier);
        MassProp_ReadKeepPos(tireFile, "Wheel", &c->wheel);
    }

    c->twinOffset[0] = c->twinOffset[1] = c->twinOffset[2] = 0.0;
    double d[3];
    for (int k = 0; k < 3; k++)
        d[k] = c->wheel.pos[k] - c->carrier.pos[k];
    const bool right = c->index & 1;
    if (twin) {
        if (std::fabs(d[0]) > 0.001 || std::fabs(d[2]) > 0.001) {
            LogWarnF(EC_Init, "Suspension %s: Wheel and carrier must have the same x- and "
                     "z-position", name);
            c->wheel.pos[0] = c->carrier.pos[0];
            c->wheel.pos[2] = c->carrier.pos[2];
        }
        c->wheelTwin = c->wheel;
        c->wheelTwin.pos[1] = c->carrier.pos[1] - d[1];
        const double dy = std::fabs(d[1]);
        c->twinOffset[1] = dy;
        /* the main tire sits outboard, the twin inboard, on both sides (y to the left) */
        if (T) {
            T->IF.TwinOffset_C[0] = T->IF.TwinOffset_C[2] = 0.0;
            T->IF.TwinOffset_C[1] = right ? -dy : dy;
        }
        if (T2) {
            T2->IF.TwinOffset_C[0] = T2->IF.TwinOffset_C[2] = 0.0;
            T2->IF.TwinOffset_C[1] = right ? dy : -dy;
        }
    } else {
        if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 0.001)
            LogWarnF(EC_Init, "Suspension %s: Wheel and carrier must have the same position",
                     name);
        std::memcpy(c->wheel.pos, c->carrier.pos, sizeof c->wheel.pos);
    }

    /* the models get the bodies as given, in vehicle coordinates */
    c->kinIF.SuspNo = c->index;
    c->kinIF.WheelBdy = &c->kinWheel;
    c->kinIF.TwinWheelBdy = &c->kinWheelTwin;
    c->kinIF.WCBdy = &c->kinCarrier;
    c->kinIF.TireInf = tireFile;
    c->kinWheel = c->wheel;
    c->kinWheelTwin = c->wheelTwin;
    c->kinCarrier = c->carrier;
    for (int k = 0; k < 3; k++) {
        c->kinWheel.pos[k] += ref[k];
        c->kinWheelTwin.pos[k] += ref[k];
        c->kinCarrier.pos[k] += ref[k];
    }
    c->knc.Cfg = &c->kinIF;

    absorbWheel(c->carrier, c->wheel);
    if (twin)
        absorbWheel(c->carrier, c->wheelTwin);

    c->shiftOut = 0.0;
    if (!twin && tireFile) {
        const double s = iGetDoubleDef(tireFile, "Wheel.ShiftOutwards", 0.0);
        c->shiftOut = right ? -s : s;
    }

    readTrimLoads(inf, c);
    MassBody_Add(&c->carrier, &c->trimLoad);
    std::memcpy(c->carrierPos, c->carrier.pos, sizeof c->carrierPos);
    return 0;
}

int CarSusp_ReadAxles(tInfo* inf)
{
    CarCorner_Init();
    const int n = nCarWheels();
    for (int i = 0; i < n; i++) {
        const int twin = hasTwin(i) ? 1 : 0;
        tTire* T2 = i >= 2 && i <= 5 ? &car.TireObj[CAR_NWHEELS + i - 2] : nullptr;
        WheelCarrier_Read(inf, car.Corner[i], &car.TireObj[i], T2, twin, car.RefPointInputSystem);
    }

    /* axle order along x; larger x is further forward. Only logged. */
    auto x = [](int i) { return car.Corner[i]->carrierPos[0]; };
    if (Vehicle_nAxle != 0 && n >= 6 && (x(4) > x(2) || x(5) > x(3)))
        LogErrF(EC_Init, "The x-position of the second rear axle must be behind the first rear axle");
    if (Vehicle_nAxle == 2 && n >= 8
        && (x(6) > x(0) || x(7) > x(1) || x(6) < x(2) || x(7) < x(3)))
        LogErrF(EC_Init, "The x-position of the second front axle must be behind the first front "
                "axle");

    for (int i = 0; i < n; i++)
        if (SuspFrcEl_ReadSpringStabi(inf, car.Corner[i], SuspCorner_Name(i)) < 0)
            return -2;

    if (n > 1) {
        for (int a = 0; a < n / 2; a++)
            if (SuspKnC_New(inf, car.Axle[a]) < 0)
                return -4;
        for (int a = 0; a < n / 2; a++)
            SuspKnC_DeclQuants(car.Axle[a], "Car.");
    }
    if (Vehicle_nAxle == 2)
        car.SteerRatioF2 = iGetDoubleDef(inf, "Steering.RatioAxleF2", 0.8);
    for (int i = 0; i < n; i++)
        BodyFrame_Register(BodyFrame_Name(5 + i), &car.Corner[i]->frame);
    return 0;
}

int CarSusp_NewExtFrcs(tInfo* inf)
{
    const int n = nCarWheels();
    int rv = 0;
    for (int i = 0; i < n; i++)
        if (SuspFrcEl_ReadOthers(inf, car.Corner[i], SuspCorner_Name(i)) < 0)
            rv = -1;
    if (rv < 0)
        return -1;
    if (SuspExtFrcs_New(inf, &car.ExtFrcs, 1, n) < 0)
        return -3;
    if (CarSusp_ReadBogie(inf) < 0)
        return -2;
    return 0;
}

void CarSusp_DeleteExtFrcs(void)
{
    const int n = nCarWheels();
    for (int a = 0; a < n / 2; a++)
        if (car.Axle[a])
            SuspKnC_Delete(car.Axle[a]);
    SuspExtFrcs_Delete(&car.ExtFrcs);
    /* the characteristic maps go with the run; the next reset clears the corners */
    for (tSuspCorner* c : car.Corner)
        if (c)
            SuspFrcEl_Free(c);
}

/*
 * Force elements of the mounted bodies (see Mount.h): the reader, the force laws, the user
 * function tables and the release of what an element owns.
 *
 * The reader works in the test-run start thread; the laws run every cycle in the simulation
 * thread and allocate nothing. The user tables are written by user code before a test run
 * starts and only read by the reader.
 */
#include "vehicle/Mount.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

tUserFrcElFunc UserFrcElFuncCab[MOUNT_NELEMIDS];
tUserFrcElFunc UserFrcElFuncPlf[MOUNT_NELEMIDS];
tUserFrcElFunc UserFrcElFuncEng[MOUNT_NELEMIDS];

tUserFrcElFunc* const UserTables[MOUNT_N] = {UserFrcElFuncCab, UserFrcElFuncPlf,
                                             UserFrcElFuncEng};

struct tKindName {
    const char* name;
    int kind;
};
constexpr tKindName KindNames[] = {
    {"Coeff", MountFrcEl_Coeff},
    {"Curve", MountFrcEl_Curve},
    {"DVA", MountFrcEl_DVA},
    {"User", MountFrcEl_User},
    {"Hydromount", MountFrcEl_Hydromount},
};

/* Point elements rest this far along their axis per unit of its z component. */
constexpr double PointX0Eng = 0.1;
constexpr double PointX0CabPlf = 0.2;

void setUserFunc(const char* who, tUserFrcElFunc* table, tUserFrcElFunc func, int id)
{
    if (func == nullptr)
        return;
    /* A negative id would write before the table. */
    if (id < 0 || id >= MOUNT_NELEMIDS) {
        LogErrF(EC_Init, "%s: force element Id %d not supported", who, id);
        return;
    }
    table[id] = func;
}

/* A characteristic of two columns into *map: 0, or -1 after its message. The map's slope at
 * 0 goes to *slope (0 without a map). */
int readChar(tInfo* inf, const std::string& key, LinMap** map, const char* negText, double* slope)
{
    *slope = 0.0;
    int rows = 0;
    float* t = iGetTableFloat(inf, key.c_str(), 2, &rows);
    if (t == nullptr) {
        LogErrF(EC_Init, "Missing characteristic '%s'", key.c_str());
        return -1;
    }
    *map = rows > 0 ? LinMap_NewFlt(t, t + rows, rows, 0) : nullptr;
    std::free(t);
    if (*map == nullptr) {
        LogErrF(EC_Init, "Can't initalize characteristic '%s'", key.c_str());
        return -1;
    }
    *slope = LinMap_EvalSlope(*map, 0.0);
    if (*slope < 0.0)
        LogErrF(EC_Init, "Characteristic '%s' with %s", key.c_str(), negText);
    return 0;
}

void freeOwned(tMountFrcEl* el)
{
    LinMap_Delete(el->SpringMap);
    LinMap_Delete(el->DamperMap);
    Hydromount_Delete(el->Hydromount);
    el->SpringMap = nullptr;
    el->DamperMap = nullptr;
    el->Hydromount = nullptr;
}

} // namespace

void Mount_DeleteFrcElems(void)
{
    for (tMount& m : car.Mount) {
        for (tMountGenFrcEl& g : m.GenFrcEl)
            freeOwned(&g.El);
        for (tMountFrcPoint& p : m.FrcPoint)
            for (tMountFrcEl& el : p.El)
                freeOwned(&el);
    }
}

int Mount_ReadFrcElem(tInfo* inf, int idx, const char* E, tMountFrcEl* el, const double* comX,
                      const double* comY, const double load[3], const double axis[3], int id)
{
    const std::string pre = E;
    freeOwned(el);
    el->UserFunc = nullptr;

    const char* kindName = iGetStringDef(inf, (pre + ".Kind").c_str(), "Coeff");
    int kind = -1;
    for (const tKindName& k : KindNames)
        if (std::strcmp(kindName, k.name) == 0)
            kind = k.kind;
    /* A generalized joint coordinate has no fluid chamber to model. */
    if (kind < 0 || (kind == MountFrcEl_Hydromount && id < MOUNT_NGENFRC)) {
        LogWarnF(EC_Init, "No supported kind '%s' for force element %s. 'Coeff' is taken",
                 kindName, E);
        kind = MountFrcEl_Coeff;
    }
    el->Kind = kind;

    el->Preload = id >= MOUNT_NGENFRC
                      ? load[0] * axis[0] + load[1] * axis[1] + load[2] * axis[2]
                      : load[2];

    if (kind == MountFrcEl_User) {
        if (idx >= 0 && idx < MOUNT_N && id >= 0 && id < MOUNT_NELEMIDS)
            el->UserFunc = UserTables[idx][id];
        return 0;
    }
    if (kind == MountFrcEl_Hydromount) {
        el->Hydromount = Hydromount_New(inf, E, el->Preload);
        return el->Hydromount != nullptr ? 0 : -1;
    }

    int rv = 0;
    double k = 0.0;
    if (kind == MountFrcEl_Coeff || kind == MountFrcEl_DVA) {
        el->c = iGetDouble(inf, (pre + ".Spring.c").c_str());
        el->d = iGetDouble(inf, (pre + ".Damper.d").c_str());
        if (el->c < 0.0)
            LogErrF(EC_Init, "Force element %s with negative stiffness", E);
        if (el->d < 0.0)
            LogErrF(EC_Init, "Force element %s with negative damping", E);
        k = el->c;
    } else {   /* Curve: the damper table is read even when the spring's failed */
        double slope = 0.0;
        if (readChar(inf, pre + ".Spring.Data", &el->SpringMap, "negative stiffness", &k) < 0)
            rv = -1;
        if (readChar(inf, pre + ".Damper.Data", &el->DamperMap, "negative damping", &slope) < 0)
            rv = -1;
    }

    el->cAmplify = iGetDoubleDef(inf, (pre + ".Spring.Amplify").c_str(), 1.0);
    el->dAmplify = iGetDoubleDef(inf, (pre + ".Damper.Amplify").c_str(), 1.0);
    double x0 = 0.0;
    switch (id) {
    case 0:
    case 1:
        break;
    case 2:
        x0 = k != 0.0 ? el->Preload / k : 0.0;
        break;
    case 3:
        x0 = k != 0.0 ? -el->Preload * *comY / k : 0.0;
        break;
    case 4:
        x0 = k != 0.0 ? -el->Preload * *comX / k : 0.0;
        break;
    default:
        x0 = axis[2] * (idx == MOUNT_ENG ? PointX0Eng : PointX0CabPlf);
        break;
    }
    el->x0 = iGetDoubleDef(inf, (pre + ".Spring.x0").c_str(), x0);
    return rv;
}

void Mount_FrcElCalc(tMountFrcEl* el, double l, double v, double dt)
{
    switch (el->Kind) {
    case MountFrcEl_DVA:
        /* In Simulate the force is the one written from outside (or the last one computed). */
        if (SimCore.State == SCState_Simulate)
            return;
        [[fallthrough]];
    case MountFrcEl_Coeff:
        el->Frc = (el->x0 - l) * el->c * el->cAmplify - v * el->d * el->dAmplify;
        return;
    case MountFrcEl_Curve: {
        /* A characteristic that could not be built adds nothing rather than crash the cycle. */
        const double fs = el->SpringMap ? LinMap_Eval(el->SpringMap, el->x0 - l) : 0.0;
        const double fd = el->DamperMap ? LinMap_Eval(el->DamperMap, v) : 0.0;
        el->Frc = el->cAmplify * fs - el->dAmplify * fd;
        return;
    }
    case MountFrcEl_User:
        if (el->UserFunc != nullptr)
            el->Frc = el->UserFunc(dt, l, v);
        return;
    case MountFrcEl_Hydromount:
        if (el->Hydromount != nullptr)
            el->Frc = Hydromount_CalcFrc(el->Hydromount, l, v, dt);
        return;
    default:
        return;
    }
}

void Set_UserCabFrcElFunc(tUserFrcElFunc func, int id)
{
    setUserFunc("Set_UserCabFrcElFunc", UserFrcElFuncCab, func, id);
}

void Set_UserPlfFrcElFunc(tUserFrcElFunc func, int id)
{
    setUserFunc("Set_UserPlfFrcElFunc", UserFrcElFuncPlf, func, id);
}

void Set_UserEngFrcElFunc(tUserFrcElFunc func, int id)
{
    setUserFunc("Set_UserEngFrcElFunc", UserFrcElFuncEng, func, id);
}

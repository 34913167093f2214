/*
 * Vehicle helpers (see core/VhclHelpers.h).
 *
 * GetIdle keeps its own copy of the velocities it ramps: the vehicle models recompute parts of
 * the frame from other states after each step, and the ramp must not restart from those values.
 */
#include "core/VhclHelpers.h"

#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>


namespace {

constexpr double kDeg = 0.017453292519943295;   /* rad per degree */
constexpr double kKmh = 1.0 / 3.6;              /* m/s per km/h */

double refPoint[3];   /* input reference point, m */

double readLimit(tInfo* inf, const char* key, double def, double toSI)
{
    double v = std::fabs(iGetDoubleDef(inf, key, def)) * toSI;
    if (!(v >= 0.1))   /* also a value that is not a number */
        return 0.1;
    return std::min(v, 1e38);
}

/* x within -lim..lim; a value that is not a number counts as rest, so the ramp can end. */
double clampSym(double x, double lim)
{
    if (std::isnan(x))
        return 0;
    return std::clamp(x, -lim, lim);
}

/* Ramps state towards zero by at most decel*dt per component, mirrors it into out and puts the
 * change over dt into acc. true when all three are zero. */
bool ramp3(double state[3], double out[3], double acc[3], double decel, double dt)
{
    const double step = decel * dt;
    bool rest = true;
    for (int i = 0; i < 3; i++) {
        double old = state[i];
        double now = std::fabs(old) <= step ? 0.0 : old - std::copysign(step, old);
        state[i] = now;
        out[i] = now;
        acc[i] = (now - old) / dt;
        rest = rest && now == 0.0;
    }
    return rest;
}

} // namespace

/* ---------------- Bringing a body to rest ---------------- */

void GetIdle_ReadParams(tInfo* inf, tGetIdle* gi)
{
    *gi = tGetIdle{};
    gi->BodyDecel = readLimit(inf, "GetIdle.BodyDecel", 4, 1);
    gi->RotVelDecel = readLimit(inf, "GetIdle.RotVelDecel", 20, kDeg);
    gi->Limit.BodyVel = readLimit(inf, "GetIdle.Limit.BodyVel", 500, kKmh);
    gi->Limit.BodyAcc = readLimit(inf, "GetIdle.Limit.BodyAcc", 100, 1);
    gi->Limit.RotVel = readLimit(inf, "GetIdle.Limit.RotVel", 1000, kDeg);
    gi->Limit.RotAcc = readLimit(inf, "GetIdle.Limit.RotAcc", 10000, kDeg);
}

int GetIdle_Calc(tBodyFrame* fr, tGetIdle* gi, double dt)
{
    if (dt <= 0)
        dt = DeltaT;

    if (!gi->Started) {
        for (int i = 0; i < 3; i++) {
            gi->v_1[i] = clampSym(fr->v_1[i], gi->Limit.BodyVel);
            gi->omega_1[i] = clampSym(fr->omega_1[i], gi->Limit.RotVel);
            gi->rv_zyx[i] = clampSym(fr->rv_zyx[i], gi->Limit.RotVel);
        }
        gi->Started = 1;
    }

    if (!(dt > 0)) {
        /* Without a cycle time no time passes: the frame stays as it is. */
        for (int i = 0; i < 3; i++)
            if (gi->v_1[i] != 0 || gi->omega_1[i] != 0 || gi->rv_zyx[i] != 0)
                return 0;
        return 1;
    }

    /* The ramp never decelerates harder than the acceleration limits allow. */
    const double bodyDecel = std::min(gi->BodyDecel, gi->Limit.BodyAcc);
    const double rotDecel = std::min(gi->RotVelDecel, gi->Limit.RotAcc);
    bool rest = ramp3(gi->v_1, fr->v_1, fr->a_1, bodyDecel, dt);
    rest = ramp3(gi->omega_1, fr->omega_1, fr->alpha_1, rotDecel, dt) && rest;
    rest = ramp3(gi->rv_zyx, fr->rv_zyx, fr->ra_zyx, rotDecel, dt) && rest;
    return rest ? 1 : 0;
}

/* ---------------- Input reference point ---------------- */

int RefPointInputSystem_Read(tInfo* inf, double out[3])
{
    int rows = 0;
    double* tab = iGetTableDef(inf, "RefPointInputSystem", nullptr, 1, &rows);
    for (int i = 0; i < 3; i++)
        refPoint[i] = tab && i < rows ? tab[i] : 0.0;
    std::free(tab);
    std::memcpy(out, refPoint, sizeof refPoint);
    return 0;
}

void RefPointInputSystem_Sub(double pos[3])
{
    for (int i = 0; i < 3; i++)
        pos[i] -= refPoint[i];
}

void RefPointInputSystem_Add(double pos[3])
{
    for (int i = 0; i < 3; i++)
        pos[i] += refPoint[i];
}

/* ---------------- Names ---------------- */

const char* SPState_Name(int phase)
{
    static constexpr const char* names[] = {
        "SP unknown",         "SP Init",         "SP PrepModel (KO)", "SP PrepModel",
        "SP PrepWhlPlane",    "SP PrepOrientation", "SP PrepWhlRoad", "SP Sim",
        "SP End",             "SP End IdleGet",  "SP End IdleSet",    "SP Idle",
    };
    if (phase < 0 || phase >= (int)std::size(names))
        return "";
    return names[phase];
}

const char* VhclClass_Name(int cls)
{
    switch (cls) {
    case VhclClass_Car: return "Car";
    case VhclClass_MCycle: return "MCycle";
    case VhclClass_Truck: return "Truck";
    case VhclClass_Trailer: return "Trailer";
    case VhclClass_Trailer2: return "Trailer2";
    default: return "Generic";
    }
}

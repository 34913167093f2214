/*
 * Tire kind ZORTIRE (see TireZOR.h). The library does its own road contact, so the kind
 * registers with OwnRoadContact and fills the contact geometry and the forces at the wheel
 * centre itself. Keys of the tire file override what the tyre file says: the common data is
 * seeded from the tyre file before it is read, and the radial stiffness and damping read go
 * back into the library instance so that its load follows them.
 */
#include "tire/TireZOR.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "road/Road.h"
#include "tire/adapters/TireAdapter.h"
#include "tire/library/TireLib.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <memory>
#include <string>

namespace {

constexpr const char* KindName = "ZORTIRE";
constexpr int KindVersion = 2;

/* The library's road record is the layout of the road's point evaluation result. */
static_assert(sizeof(tTireRoadResult) == sizeof(tRoadGeoEvalOut));
static_assert(offsetof(tTireRoadResult, Normal) == offsetof(tRoadGeoEvalOut, Normal));
static_assert(offsetof(tTireRoadResult, Area) == offsetof(tRoadGeoEvalOut, Class));
static_assert(offsetof(tTireRoadResult, Mu) == offsetof(tRoadGeoEvalOut, Friction));

int roadEval(void* road, int, double* pos, void* result)
{
    return RoadGeoEval(static_cast<tRoadEvalHandle*>(road), nullptr, pos,
                       static_cast<tRoadGeoEvalOut*>(result));
}

/* The car frees its tires' road handles at every test-run end and gets new ones at the next
 * start, also for a vehicle it keeps: the instance evaluates the handle the tire holds now, never
 * the one it was made with. */
void useRoadHandle(tTireZOR* z)
{
    tTireInst* ti = z->Inst;
    ti->Road = z->Common.RoadHandle;
    ti->Ctx->RoadEval = roadEval;
    ti->Ctx->RoadKind = ti->Road != nullptr ? 2 : 0;
}

struct ZorFree {
    void operator()(tTireZOR* z) const
    {
        TireCPMod_Delete(z->Common.CPMod);
        z->Common.CPMod = nullptr;
        TireCommon_FreeRoad(&z->Common);
        TireDelete(z->Inst);
        delete z;
    }
};
using ZorPtr = std::unique_ptr<tTireZOR, ZorFree>;

/* Checks "FileIdent": kind ZORTIRE, version 2 or none. */
bool checkIdent(tInfo* inf, int tireNo)
{
    const std::string ident = iGetStringDef(inf, "FileIdent", "");
    char kind[128] = "";
    int ver = 0;
    const int n = std::sscanf(ident.c_str(), "Kestrion-Tire-%127s %d", kind, &ver);
    if (n < 1) {
        LogErrF(EC_Init, "Tire %d: Wrong syntax in tire kind information (FileIdent=%s)", tireNo,
                ident.c_str());
        return false;
    }
    if (std::strcmp(kind, KindName) != 0) {
        LogErrF(EC_Init, "Tire %d: Wrong Kind (got '%s', expected '%s %d')", tireNo, ident.c_str(),
                KindName, KindVersion);
        return false;
    }
    if (ver != KindVersion && ver != 0) {
        LogErrF(EC_Init, "Tire %d '%s': Wrong version (got %d, expected %d)", tireNo, KindName, ver,
                KindVersion);
        return false;
    }
    return true;
}

void results(tTireIF* IF, const tTireInst* ti, bool withLoad)
{
    if (withLoad) {
        IF->muRoad = ti->Mu;
        IF->Frc_W[2] = ti->Frc_KWork[2];
    }
    IF->Frc_W[0] = ti->Frc_KWork[0];
    IF->Frc_W[1] = ti->Frc_KWork[1];
    IF->Slp = ti->LongSlip;
    IF->Alpha = ti->SlipAngle;
    IF->InclinAngle = ti->InclAngle;
    for (int i = 0; i < 3; i++) {
        IF->Trq_W[i] = ti->Trq_WC_K[i];
        IF->Nev_0[i] = ti->RoadNormal_0[i];
    }
    IF->rLoaded = ti->LoadedRadius;
    TireAdapter_OwnContactResults(IF, ti->RoadArea, ti->Frc_C, ti->Trq_C, ti->CP_0,
                                  ti->RollRadius, true);
}

/* The model check: a static wheel at the given load, found by moving the centre height until
 * the library's load matches. The wheel stands at the origin, so it stands on the flat road:
 * the project's road there may lie at any height or not exist. */
int calcModelCheck(tTireZOR* z, tTireIF* IF, double dt)
{
    tTireInst* ti = z->Inst;
    const tTireCommon& tc = z->Common;
    const double g = IF->InclinAngle;
    const double cg = std::cos(g), sg = std::sin(g);
    ti->Update = 1;
    ti->dt = dt;
    ti->Time = SimCore.Time;
    ti->Job = 0;
    ti->Mu = IF->muRoad;
    const double O[9] = {1, 0, 0, 0, cg, -sg, 0, sg, cg};
    std::copy(O, O + 9, ti->WC_Rot);
    double h = cg * (tc.KinRollRadius - IF->Frc_W[2] / tc.RadialStiffness);
    ti->WC_Vel[0] = IF->P_v0_W[0];
    ti->WC_Vel[1] = IF->P_v0_W[1];
    ti->WC_Vel[2] = 0.0;
    std::fill(ti->WC_RotVel, ti->WC_RotVel + 3, 0.0);
    ti->SpinRate = IF->vBelt / tc.KinRollRadius;
    ti->AddParam = 0.0;
    if (IF->Frc_W[2] < 0.0)
        IF->Frc_W[2] = 0.001;
    const int roadKind = ti->Ctx->RoadKind;
    ti->Ctx->RoadKind = 0;
    for (int round = 0; round < 1000; round++) {
        ti->WC_Pos[0] = ti->WC_Pos[1] = 0.0;
        ti->WC_Pos[2] = h;
        TireCalc(ti);
        const double d = IF->Frc_W[2] - ti->Frc_KWork[2];
        if (std::fabs(d) <= 0.1)
            break;
        h -= d / tc.RadialStiffness * cg;
    }
    ti->Ctx->RoadKind = roadKind;
    results(IF, ti, false);
    return 0;
}

} // namespace

int TireZOR_Message(int level, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt != nullptr ? fmt : "", ap);
    va_end(ap);
    if (level == TIRE_MSG_FATAL || level == TIRE_MSG_ERROR)
        LogErrF(EC_General, "ZORTire: %s (%d)", text, level);
    return n;
}

int TireZOR_GetInfo(const tTireInst* ti, tTireInfo* info)
{
    const int rv = TireGetInfo(ti, info);
    if (rv != 0)
        return rv;
    tTireInfo& f = *info;
    if (f.OverallDiam <= 0)
        f.OverallDiam = 0.6;
    if (f.RimWidth <= 0)
        f.RimWidth = 0.18415;
    else if (f.RimWidth >= 1)
        f.RimWidth *= 0.0254;               /* given in inches */
    if (f.AspectRatio >= 10)
        f.AspectRatio *= 0.01;              /* given in percent */
    if (f.NomWidth <= 0)
        f.NomWidth = 0.235;
    else if (f.NomWidth >= 1)
        f.NomWidth *= 0.001;                /* given in millimetres */
    if (f.TyreTemp <= 0)
        f.TyreTemp = 293.15;
    if (f.AmbTemp <= 0)
        f.AmbTemp = 293.15;
    if (f.NomDiam <= 0)
        f.NomDiam = f.OverallDiam > 0 ? f.OverallDiam * 1.05
                                      : 2 * f.AspectRatio * f.NomWidth + 0.4064;
    if (f.RollRadius <= 0)
        f.RollRadius = 0.5 * f.NomDiam * 0.95;
    if (f.RimDiam <= 0)
        f.RimDiam = f.NomDiam - 2 * f.AspectRatio * f.NomWidth;
    for (int k = 0; k < 4; k++) {
        double* fz = &f.FzRange[2 * k];
        double* s = &f.SlipRange[2 * k];
        double* t = &f.ThirdRange[2 * k];
        if (fz[0] > fz[1])
            fz[0] = fz[1] = 0;
        if (s[1] < s[0])
            s[0] = s[1] = 0;
        if (s[1] < 0.15) {
            s[0] = -0.15;
            s[1] = 0.15;
        }
        if (t[0] > t[1])
            t[0] = t[1] = 0;
    }
    return 0;
}

void* TireZOR_New(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    if (!checkIdent(inf, tireNo))
        return nullptr;
    ZorPtr z(new tTireZOR{});
    /* A present but empty name fails without a message of its own (the getter would report it
     * as missing): the tire class then says that the initialisation failed. */
    const char* given = iGetStringDef(inf, "ITFName", nullptr);
    if (given != nullptr && given[strspn(given, " \t")] == '\0')
        return nullptr;
    std::string path;
    if (TireAdapter_PropertyPath(inf, dir, "ITFName", path) != 0)
        return nullptr;

    tTireCommon& tc = z->Common;
    TireCommon_Init(&tc);
    tc.TireNo = tireNo;
    Tire_GetRoadHandle(&tc);
    z->Inst = TireCreateMeas(path.c_str(), tc.RoadHandle, tc.RoadHandle ? roadEval : nullptr,
                             nullptr, nullptr, TireZOR_Message, nullptr);
    if (z->Inst == nullptr) {
        TireMessage(TIRE_MSG_FATAL, "Couldn't initialize the tire -> Exit");
        return nullptr;
    }

    tTireInfo info{};
    TireZOR_GetInfo(z->Inst, &info);
    tc.KinRollRadius = info.RollRadius;
    tc.RadialStiffness = info.VertStiff;
    tc.RadialDamping = info.VertDamp;
    tc.NomRadius = info.NomDiam / 2;
    tc.RimRadius = info.RimDiam / 2;
    tc.NomWidth = info.NomWidth;
    tc.FLoadMax = std::max({0.0, info.FzRange[1], info.FzRange[3], info.FzRange[5], info.FzRange[7]});
    if (TireCommon_Read(&tc, inf, tireNo, side, twin) != 0)
        return nullptr;

    z->Inst->VertStiff = tc.RadialStiffness;
    z->Inst->VertDamp = tc.RadialDamping;
    z->Inst->AddParam = 0.0;
    z->Inst->Update = 1;
    return z.release();
}

int TireZOR_Calc(void* inst, void* vIF, double dt)
{
    auto* z = static_cast<tTireZOR*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    const int mode = IF->TireCalcMode;
    if (mode == TireCalcModelCheck)
        return calcModelCheck(z, IF, dt);

    tTireInst* ti = z->Inst;
    useRoadHandle(z);
    std::copy(IF->WC_t_0, IF->WC_t_0 + 3, ti->WC_Pos);
    std::copy(IF->C_Tr2Fr0, IF->C_Tr2Fr0 + 9, ti->WC_Rot);
    std::copy(IF->WC_v_C, IF->WC_v_C + 3, ti->WC_Vel);
    std::copy(IF->C_omega_C, IF->C_omega_C + 3, ti->WC_RotVel);
    ti->SpinRate = IF->Rim_rotv;

    bool stop = false;
    switch (mode) {
    case TireCalcInit:
        ti->Job = 3;
        ti->Update = 0;
        ti->Time = 0.0;
        stop = true;
        break;
    case TireCalcPrepModel:
    case TireCalcPrepOrientation:
        ti->Job = 12;
        ti->Update = 0;
        stop = true;
        break;
    case TireCalcPrepWhlPlane:
    case TireCalcPrepWhlRoad:
        ti->Job = 12;
        ti->Update = 0;
        break;
    default:                         /* off, simulation, end */
        ti->Job = 4;
        ti->Update = 1;
        ti->dt = dt;
        ti->Time += dt;
        break;
    }
    if (stop) {
        std::fill(ti->WC_Vel, ti->WC_Vel + 3, 0.0);
        ti->SpinRate = 0.0;
    }

    const int rv = TireCalc(ti);
    if (rv < 0) {
        LogErrF(EC_Sim, "ZORTire: Tire %d returns error %d", z->Common.TireNo, rv);
        return -1;
    }
    if (ti->RoadArea == 0 && mode == TireCalcSim) {
        LogErrF(EC_Sim, "Vehicle leaves road at x=%.2g, y=%.2g (SP Sim/7)", IF->WC_t_0[0],
                IF->WC_t_0[1]);
        return -1;
    }
    results(IF, ti, true);
    /* the contact point's velocity over the road in the contact frame, as the library slips it */
    double r[3], w[3], vC[3];
    for (int i = 0; i < 3; i++)
        r[i] = ti->CP_0[i] - ti->WC_Pos[i];
    double rC[3];
    for (int j = 0; j < 3; j++)
        rC[j] = ti->WC_Rot[j] * r[0] + ti->WC_Rot[3 + j] * r[1] + ti->WC_Rot[6 + j] * r[2];
    w[0] = rC[1] * ti->WC_RotVel[2] - rC[2] * ti->WC_RotVel[1];
    w[1] = rC[2] * ti->WC_RotVel[0] - rC[0] * ti->WC_RotVel[2];
    w[2] = rC[0] * ti->WC_RotVel[1] - rC[1] * ti->WC_RotVel[0];
    for (int i = 0; i < 3; i++)
        vC[i] = ti->WC_Vel[i] - w[i];
    double v0[3];
    for (int i = 0; i < 3; i++)
        v0[i] = ti->WC_Rot[3 * i] * vC[0] + ti->WC_Rot[3 * i + 1] * vC[1] + ti->WC_Rot[3 * i + 2] * vC[2];
    for (int i = 0; i < 3; i++)
        IF->P_v0_W[i] = ti->ContactFrame[3 * i] * v0[0] + ti->ContactFrame[3 * i + 1] * v0[1]
                        + ti->ContactFrame[3 * i + 2] * v0[2];
    return 0;
}

void TireZOR_Delete(void* inst)
{
    auto* z = static_cast<tTireZOR*>(inst);
    if (z == nullptr)
        return;
    TireDelete(z->Inst);
    delete z;
}

void Tire_ZORTIRE_Register(void)
{
    tModelClassDescr d{};
    d.Version = 0;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, TireZOR_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, TireZOR_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, TireZOR_Delete);
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 1);
    Model_RegisterStd(ModelClass_Tire, KindName, &d);
}

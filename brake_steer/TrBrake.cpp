/*
 * The trailer brake's glue: identifies each trailer's brake kind in its data set (or a separate
 * brake file), makes it for the trailer's wheel count, steps it after the vehicle's brake and
 * hands the wheel totals on. The kinds themselves are brake_steer/TrBrakeKinds.cpp (and any
 * kind of the brake class).
 *
 * State: TrBrake, TrBrake2 (the records, brake_steer/Brake.h) and Trbrake, Trbrake2 (what the
 * glue keeps of the kinds). After Init and Delete both are zero.
 */
#include "brake_steer/TrBrake.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "records/VehicleRecord.h"

#include <cstdio>
#include <string>

tBrakeIF TrBrake{};
tBrakeIF TrBrake2{};
tTrBrakeGlue Trbrake{};
tTrBrakeGlue Trbrake2{};

namespace {

tTrBrakeTrailers trailers{};   /* given to TrBrake_New, kept until TrBrake_Delete */

struct tUnit {
    tBrakeIF* B;
    tTrBrakeGlue* G;
    int FileId;
    int VhclClass;
    const char* Prefix;
};

tUnit unitOf(int k)
{
    return k == 0 ? tUnit{&TrBrake, &Trbrake, InfoParamId_TrBrake, VhclClass_Trailer, "Tr.Brake."}
                  : tUnit{&TrBrake2, &Trbrake2, InfoParamId_Tr2Brake, VhclClass_Trailer2, "Tr2.Brake."};
}

int loadedTrailers(void)
{
    const int n = SimCore.nTrailer;
    return n < 0 ? 0 : n > 2 ? 2 : n;
}

void release(const tIdentifiedParams& ip, int fileId)
{
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(fileId);
}

/* Steps 1 to 9 of the New of one trailer's brake: 0 or -1. */
int newOne(int k)
{
    const tUnit u = unitOf(k);
    tInfo* trInf = SimCore.TrailerInf[k];
    const int nErr0 = iGetErrorCount();
    tIdentifiedParams ip{};
    tInfo* inf = Vehicle_IdentifyParams(&ip, trInf, ModelClass_Brake, "Brake", "NoBrake 1");
    if (!inf)
        return -1;
    if (!ip.KindName) {
        release(ip, u.FileId);
        return -1;
    }
    InfoParam_Bind(u.FileId, inf);
    const std::string kind = ip.KindName;
    const int version = ip.Version < 0 ? 0 : ip.Version;
    const std::string value = kind + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(ModelClass_Brake, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake", kind.c_str(), version);
        release(ip, u.FileId);
        return -1;
    }

    tTrBrakeGlue& g = *u.G;
    g = tTrBrakeGlue{};
    /* Without the key the trailer's own axle count: a two-axle trailer brakes all four wheels. */
    const int own = trailers.NAxle ? trailers.NAxle(k) : 0;
    const int nAxle = iGetIntDef(trInf, "nAxle", own > 0 ? own : 1);
    int n = 2 * nAxle;
    n = n < 0 ? 0 : n > BRAKE_NWHEELS ? BRAKE_NWHEELS : n;
    g.nWheels = n;
    g.Cfg.VehicleClassId = u.VhclClass;
    g.Cfg.nWheels = n;
    u.B->CfgIF = &g.Cfg;

    g.Descr.Slot[MODEL_SLOT_NEW - 1] = d->Slot[MODEL_SLOT_NEW - 1];
    if (auto newFn = Model_SlotFunc<void*(tInfo*, tBrakeCfgIF*, const char*)>(d, MODEL_SLOT_NEW)) {
        g.instance = newFn(inf, &g.Cfg, ip.SeparateFile ? "FileIdent" : "Brake.Kind");
        if (!g.instance) {
            release(ip, u.FileId);
            return -1;
        }
        InfoParam_GetModelDescr(u.FileId, d, g.instance);
    }
    for (int s : {MODEL_SLOT_CALC, MODEL_SLOT_DELETE, MODEL_SLOT_DECLQUANTS})
        g.Descr.Slot[s - 1] = d->Slot[s - 1];
    if (auto decl = Model_SlotFunc<void(void*)>(&g.Descr, MODEL_SLOT_DECLQUANTS))
        decl(g.instance);
    TrBrake_DeclQuantsOne(u.B, n, u.Prefix);
    release(ip, u.FileId);
    return iGetErrorCount() != nErr0 ? -1 : 0;
}

/* One brake's step: its kind, then the totals. The kind's result. */
int calcOne(int k, double dt)
{
    const tUnit u = unitOf(k);
    tBrakeIF& B = *u.B;
    B.T_env = Env.Temperature;
    int rv = 0;
    if (auto calc = Model_SlotFunc<int(void*, tBrakeIF*, double)>(&u.G->Descr, MODEL_SLOT_CALC))
        rv = calc(u.G->instance, &B, dt);
    const int n = u.G->nWheels;
    for (int i = 0; i < n; i++)
        B.Trq_tot[i] = B.Trq_WB[i] + B.Trq_PB[i] + B.Trq_ext[i];
    return rv;
}

} // namespace

const tTrBrakeTrailers& TrBrake_Trailers(void)
{
    return trailers;
}

int TrBrake_Init(void)
{
    TrBrake = tBrakeIF{};
    TrBrake2 = tBrakeIF{};
    Trbrake = tTrBrakeGlue{};
    Trbrake2 = tTrBrakeGlue{};
    trailers = tTrBrakeTrailers{};
    return 0;
}

void TrBrake_DeclQuantsOne(tBrakeIF* B, int nWheels, const char* prefix)
{
    const int n = nWheels < 0 ? 0 : nWheels > BRAKE_NWHEELS ? BRAKE_NWHEELS : nWheels;
    tDDictPrefix* pfx = DDictPrefixNew("%s", prefix ? prefix : "");
    char name[64];
    for (int i = 0; i < n; i++) {
        const char* w = Trailer_WheelName(i);
        std::snprintf(name, sizeof name, "Trq_WB_%s", w);
        DDefDouble4(pfx, name, "Nm", &B->Trq_WB[i], DVA_None);
        std::snprintf(name, sizeof name, "Trq_PB_%s", w);
        DDefDouble4(pfx, name, "Nm", &B->Trq_PB[i], DVA_None);
        std::snprintf(name, sizeof name, "Trq_Reg_trg_%s", w);
        DDefDouble4(pfx, name, "Nm", &B->Trq_Reg_trg[i], DVA_None);
        std::snprintf(name, sizeof name, "Trq_%s_ext", w);
        DDefDouble4(pfx, name, "Nm", &B->Trq_ext[i], DVA_VC);
        std::snprintf(name, sizeof name, "Trq_%s_tot", w);
        DDefDouble4(pfx, name, "Nm", &B->Trq_tot[i], DVA_None);
    }
    DDictPrefixDelete(pfx);
}

int TrBrake_DeclQuants(void)
{
    TrBrake_DeclQuantsOne(&TrBrake, Trbrake.nWheels, "Tr.Brake.");
    if (loadedTrailers() == 2)
        TrBrake_DeclQuantsOne(&TrBrake2, Trbrake2.nWheels, "Tr2.Brake.");
    return 0;
}

int TrBrake_New(const tTrBrakeTrailers& view)
{
    trailers = view;
    if (newOne(0) < 0)
        return -1;
    if (loadedTrailers() == 2 && newOne(1) < 0)
        return -1;
    return 0;
}

int TrBrake_Calc(double dt)
{
    if (SimCore.State == SCState_StartSim) {
        TrBrake.Pedal = 0;
        TrBrake2.Pedal = 0;
    }
    if (calcOne(0, dt) < 0)
        return -1;
    if (loadedTrailers() == 2 && calcOne(1, dt) < 0)
        return -1;
    return 0;
}

int TrBrake_Delete(void)
{
    for (int k = 0; k < 2; k++) {
        const tUnit u = unitOf(k);
        tTrBrakeGlue& g = *u.G;
        for (int s : {MODEL_SLOT_NEW, MODEL_SLOT_CALC, MODEL_SLOT_DECLQUANTS})
            g.Descr.Slot[s - 1].Func = nullptr;
        auto del = Model_SlotFunc<void(void*)>(&g.Descr, MODEL_SLOT_DELETE);
        if (g.instance && del)
            del(g.instance);
        g = tTrBrakeGlue{};
        *u.B = tBrakeIF{};
    }
    trailers = tTrBrakeTrailers{};
    return 0;
}

int TrBrake_Cleanup(void)
{
    return 0;
}

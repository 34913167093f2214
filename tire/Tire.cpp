/*
 * The tire class: creation of a wheel's tire from its data set, the data all kinds share, the
 * road contact and force transformation that the class does for most kinds, the contact-point
 * modifier, the kind Dummy, the tire instance tables by tire index with their wheel names, and
 * the grouping of a set of tires for their steps, made once with the tires.
 *
 * Ownership: a main tire's data set belongs to the parameter binding of its wheel (bound again
 * at the next start); a twin tire's data set belongs to the tire and goes with Tire_Delete.
 *
 * Threads: creation and deletion run in the test-run start and end threads; the failure memory
 * of Tire_New is only touched there. Tire_RoadContact and Tire_TransformForces run wherever the
 * corner calls them and touch only the tire's own data.
 */
#include "tire/Tire.h"
#include "tire/TireInt.h"
#include "tire/TireMF.h"
#include "tire/TirFile.h"
#include "tire/TireZOR.h"
#include "tire/adapters/TireFTire.h"
#include "tire/adapters/TireMFSwift.h"
#include "tire/adapters/TireTame.h"

#include "base/Log.h"
#include "records/EnvRecord.h"
#include "numerics/Vec3.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DVA.h"
#include "road/Road.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

/* Parameter-file id of a main tire by tire index: the car's wheels, then both trailers'. */
int tireParamId(int tireNo)
{
    if (tireNo >= 0 && tireNo <= 7)
        return InfoParamId_TireFL + tireNo;
    if (tireNo >= 10 && tireNo <= 15)
        return InfoParamId_TrTireFL + tireNo - 10;
    if (tireNo >= 20 && tireNo <= 25)
        return InfoParamId_Tr2TireFL + tireNo - 20;
    return InfoParamId_None;
}

/* The previous Tire_New: a broken file is read and reported for the first wheel naming it. */
struct {
    std::string fname;
    bool ok = true;
} lastNew;

/* ---- kind Dummy ---- */

void* dummyNew(tInfo*, const char*, int tireNo, int side, int twin)
{
    auto tc = std::make_unique<tTireCommon>();
    TireCommon_Init(tc.get());
    tc->TireNo = tireNo;
    tc->Side = side;
    tc->Twin = twin;
    tc->KinRollRadius = 0.31;
    tc->RadialStiffness = 200000;
    tc->RadialDamping = 2000;
    tc->RollResistKind = TireRollResist_None;
    tc->FLoadMax = 6000;
    tc->NomWidth = 0.2;
    tc->NomRadius = 0.31;
    tc->RimRadius = 0.2;
    return tc.release();
}

int dummyCalc(void* inst, void* vIF, double)
{
    auto* IF = static_cast<tTireIF*>(vIF);
    /* the wheel's belt speed (rim speed times this radius) is what the idle wheel control of the
     * powertrain follows: without it a rolling wheel reads as standing and is driven up */
    IF->rBelt_eff = static_cast<const tTireCommon*>(inst)->KinRollRadius;
    IF->Slp = 0;
    IF->Alpha = 0;
    IF->Frc_W[0] = IF->Frc_W[1] = 0;
    IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
    return 0;
}

void dummyDelete(void* inst)
{
    std::unique_ptr<tTireCommon>(static_cast<tTireCommon*>(inst));
}

const char* axleWord(int tireNo)
{
    return tireNo <= 1 ? "front" : tireNo <= 3 ? "rear" : "rear2";
}

} // namespace

void Tire_Dummy_Register(void)
{
    tModelClassDescr d{};
    d.Version = 0;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, dummyNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, dummyCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, dummyDelete);
    Model_SetSlot(&d, 8, ParamsChanged_IgnoreCheck);
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 0);
    Model_RegisterStd(ModelClass_Tire, "Dummy", &d);
}

void Tire_RegisterAll(void)
{
    /* Every built-in kind; a new kind adds its line here and nowhere else. */
    static constexpr void (*const kinds[])(void) = {
        Tire_Dummy_Register,    Tire_RTTire_Register,   Tire_ZORTIRE_Register,
        Tire_MF52_Register,     Tire_MF61_Register,     Tire_TameTire_Register,
        Tire_TASS_MF_Register,  Tire_FTire_Register,
    };
    for (const auto reg : kinds)
        reg();
}

/* The instance tables and the wheel names -------------------------------------------------- */

namespace {

tTire* tireTable[2][TIRE_NINSTANCES];   /* [0] main tires, [1] twin tires */

/* Constant-initialised, so that a name source given during static initialisation stays. */
tTireWheelNameFunc wheelNameSource = nullptr;

bool tireIdxValid(int idx)
{
    return idx >= 0 && idx < TIRE_NINSTANCES;
}

} // namespace

void Tire_SetWheelNames(tTireWheelNameFunc names)
{
    wheelNameSource = names;
}

const char* Tire_WheelName(int tireNo)
{
    if (tireNo < 0 || wheelNameSource == nullptr)
        return "";
    const char* name = wheelNameSource(tireNo);
    return name != nullptr ? name : "";
}

/* The tables once guarded only the upper end; a negative index wrote before them. */
void Tire_SetInstance(int idx, int twin, tTire* tire)
{
    if (tireIdxValid(idx))
        tireTable[twin ? 1 : 0][idx] = tire;
}

tTire* Tire_GetInstance(int idx, int twin)
{
    return tireIdxValid(idx) ? tireTable[twin ? 1 : 0][idx] : nullptr;
}

tTire* Tire_Get(int idx)
{
    return Tire_GetInstance(idx, 0);
}

void Tire_DeleteInstance(int idx)
{
    if (!tireIdxValid(idx))
        return;
    Tire_Delete(tireTable[0][idx]);
    tireTable[0][idx] = nullptr;
}

void Tire_WriteDummyDataSet(tInfo* inf)
{
    if (!inf)
        return;
    InfoSetString(inf, "FileIdent", "Kestrion-Tire-Dummy 1");
    InfoSetString(inf, "Wheel.mass", "0.001");
    InfoSetString(inf, "Wheel.I", "0.0\t0.0\t0.0");
    InfoSetString(inf, "Carrier.mass", "0.0");
    InfoSetString(inf, "Carrier.I", "0.0\t0.0\t0.0");
    InfoSetString(inf, "WheelCarrier.mass", "0.0");
    InfoSetString(inf, "WheelCarrier.I", "0.0\t0.0\t0.0");
}

int Tire_New(tTire* tire, const char* fname, int tireNo, int side, int twin)
{
    const std::string name = fname ? fname : "";
    if (tireNo == 0) {
        lastNew = {};
        TirFile_ForgetShared();
    }
    const bool skip = !lastNew.ok && name == lastNew.fname;
    /* The wheels of a test run share one parse of a property file they all name. */
    struct ShareReads {
        ShareReads() { TirFile_ShareReads(1); }
        ~ShareReads() { TirFile_ShareReads(0); }
    } share;
    const int rv = Tire_NewFromFile(tire, skip ? "" : name.c_str(), tireNo, side, twin);
    lastNew.fname = name;
    lastNew.ok = rv == 0;
    return rv;
}

int Tire_NewFromFile(tTire* tire, const char* fname, int tireNo, int side, int twin)
{
    if (!tire)
        return -3;
    const int nErr0 = Log_nError;
    *tire = tTire{};
    tire->tireFile = InfoCreate();
    if (!tire->tireFile)
        return -3;
    const std::string name = fname ? fname : "";

    int rv = 0;
    if (name.empty() || iReadFile(nullptr, tire->tireFile, name.c_str(), "Tire") != 0) {
        InfoDestroy(tire->tireFile);
        tire->tireFile = InfoCreate();
        Tire_WriteDummyDataSet(tire->tireFile);
        rv = -1;
    }

    const char* variant = FileIdent_CheckVariant(tire->tireFile, "Tire", -1, -1, nullptr);
    const std::string kind = variant ? variant : "";
    const int id = twin ? InfoParamId_None : tireParamId(tireNo);
    if (id != InfoParamId_None)
        InfoParam_Bind(id, tire->tireFile);

    int res = rv;
    const tModelClassDescr* d = variant ? Model_Lookup(ModelClass_Tire, kind.c_str()) : nullptr;
    if (!d) {
        res = -2;
    } else {
        tire->Descr = *d;
        auto* newFn = Model_SlotFunc<void*(tInfo*, const char*, int, int, int)>(&tire->Descr,
                                                                                 MODEL_SLOT_NEW);
        if (newFn) {
            const size_t slash = name.rfind('/');
            const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash);
            tire->instance = newFn(tire->tireFile, dir.c_str(), tireNo, side, twin ? 1 : 0);
        }
        if (!tire->instance) {
            res = -3;
        } else {
            if (id != InfoParamId_None)
                InfoParam_GetModelDescr(id, &tire->Descr, tire->instance);
            if (auto decl = Model_DeclQuantsFunc(&tire->Descr))
                decl(tire->instance);
        }
    }

    if ((res == -2 || res == -3) && Log_nError == nErr0 && !name.empty())
        LogErrF(EC_Init, "%s, file '%s' (%s %s)",
                res == -2 ? "Unknown tire kind" : "Tire initialisation failed", name.c_str(),
                axleWord(tireNo), side == 1 ? "left" : "right");
    if (id != InfoParamId_None)
        InfoParam_MarkForDeletion(id);
    else if (res < -1 && twin) {
        /* No instance keeps the twin's data set: free it now. */
        InfoDestroy(tire->tireFile);
        tire->tireFile = nullptr;
    }
    if (res == 0)
        Tire_SetInstance(tireNo, twin, tire);
    return res;
}

void Tire_Delete(tTire* tire)
{
    if (!tire)
        return;
    tModelClassDescr& d = tire->Descr;
    d.Slot[MODEL_SLOT_NEW - 1].Func = nullptr;
    d.Slot[MODEL_SLOT_CALC - 1].Func = nullptr;

    bool ownsFile = false;
    if (auto* tc = static_cast<tTireCommon*>(tire->instance)) {
        ownsFile = tc->Twin || tireParamId(tc->TireNo) == InfoParamId_None;
        TireCPMod_Delete(tc->CPMod);
        tc->CPMod = nullptr;
        TireCommon_FreeRoad(tc);
        if (auto del = Model_DeleteFunc(&d))
            del(tire->instance);
    }
    d.Slot[MODEL_SLOT_DELETE - 1].Func = nullptr;
    tire->instance = nullptr;
    if (ownsFile) {
        InfoDestroy(tire->tireFile);
        tire->tireFile = nullptr;
    }
}

/* ---- common data ---- */

void TireCommon_Init(tTireCommon* tc)
{
    if (!tc)
        return;
    TireCommon_FreeRoad(tc);
    *tc = tTireCommon{};
    tc->TireNo = -1;
    tc->KinRollRadius = 0.3;
    tc->RadialStiffness = 550000;
    tc->RadialDamping = 8750;
    tc->FLoadMax = 6000;
    tc->NomWidth = 0.2;
    tc->NomRadius = 0.3;
    tc->RimRadius = 0.19;
}

int TireCommon_Read(tTireCommon* tc, tInfo* inf, int tireNo, int side, int twin)
{
    const int nErr0 = iGetErrorCount();
    if (!tc || !inf)
        return -1;
    iRenameKey(inf, "Radial.c", "Radial.Stiffness");
    iRenameKey(inf, "Radial.k", "Radial.Damping");
    iRenameKey(inf, "WheelCarrier", "Carrier");

    tc->TireNo = tireNo;
    tc->Side = side;
    tc->Twin = twin;
    /* The models divide by the rolling radius and the radial stiffness. */
    bool refused = false;
    auto positive = [&](const char* key, double v) {
        if (iKeyHasValue(inf, key) && !(v > 0)) {
            LogErrF(EC_Init, "Tire: Illegal value for key '%s': %g, must be positive", key, v);
            refused = true;
        }
        return v;
    };
    tc->KinRollRadius = positive("KinRollRadius", iGetDoubleDef(inf, "KinRollRadius", tc->KinRollRadius));
    tc->RadialStiffness = positive("Radial.Stiffness", iGetDoubleDef(inf, "Radial.Stiffness", tc->RadialStiffness));
    tc->RadialDamping = iGetDoubleDef(inf, "Radial.Damping", tc->RadialDamping);
    tc->RollResistFactor = 0;
    tc->FLoadMax = iGetDoubleDef(inf, "FLoadMax", tc->FLoadMax);
    tc->NomWidth = iGetDoubleDef(inf, "NomWidth", tc->NomWidth);
    tc->NomRadius = iGetDoubleDef(inf, "NomRadius", tc->NomRadius);

    const double aspect = iGetDoubleDef(inf, "AspectRatio", -1);
    const double rimDef = aspect > 0 ? tc->NomRadius - aspect * tc->NomWidth : tc->RimRadius;
    tc->RimRadius = iGetDoubleDef(inf, "RimRadius", rimDef);

    const std::string rr = iGetStringDef(inf, "RollResist.Kind", "");
    tc->RollResistKind = TireRollResist_None;
    if (rr.empty() || rr == "none") {
    } else if (rr == "TrqLoad") {
        tc->RollResistKind = TireRollResist_TrqLoad;
        iRenameKey(inf, "RollResist.TrqLoad", "RollResist.Factor");
    } else if (rr == "TrqVelocity") {
        tc->RollResistKind = TireRollResist_TrqVelocity;
        iRenameKey(inf, "RollResist.TrqVelocity", "RollResist.Factor");
    } else if (rr == "TrqLoadVel") {
        tc->RollResistKind = TireRollResist_TrqLoadVel;
    } else if (rr == "FLoad" || rr == "FVelocity") {
        LogErrF(EC_Init, "Roll resist kind '%s' not supported anymore", rr.c_str());
    } else {
        LogErrF(EC_Init, "Unknown tire roll resist kind '%s' for key 'RollResist.Kind'",
                rr.c_str());
    }
    if (tc->RollResistKind == TireRollResist_TrqLoad ||
        tc->RollResistKind == TireRollResist_TrqVelocity)
        tc->RollResistFactor = iGetDouble(inf, "RollResist.Factor");

    tc->CPMod = TireCPMod_New(inf, tireNo, side, twin);
    if (!tc->RoadHandle)
        Tire_GetRoadHandle(tc);
    return iGetErrorCount() != nErr0 || refused ? -1 : 0;
}

void TireCommon_WriteDims(tInfo* inf, double kinRollRadius, double radialStiffness,
                          double radialDamping, double fLoadMax, double nomWidth,
                          double nomRadius, double aspectRatio, double rimRadius)
{
    if (!inf)
        return;
    const auto put = [inf](const char* key, double v, bool zeroOk) {
        if (v > 0 || (zeroOk && v == 0))
            InfoSetDouble(inf, key, v);
    };
    put("KinRollRadius", kinRollRadius, false);
    put("Radial.Stiffness", radialStiffness, false);
    put("Radial.Damping", radialDamping, true);
    put("FLoadMax", fLoadMax, false);
    put("NomWidth", nomWidth, false);
    put("NomRadius", nomRadius, false);
    put("AspectRatio", aspectRatio, false);
    put("RimRadius", rimRadius, false);
}

int Tire_GetRoadHandle(tTireCommon* tc)
{
    if (!tc)
        return -1;
    if (tc->RoadHandle)
        return 0;
    char owner[32];
    std::snprintf(owner, sizeof owner, "Tire %d", tc->TireNo);
    tc->RoadHandle = Env.Road ? RoadNewEvalHandle(Env.Road, 1, 0x81, owner) : nullptr;
    if (!tc->RoadHandle) {
        LogErrF(EC_Init, "%s: failed to get road handle", owner);
        return -1;
    }
    return 0;
}

void TireCommon_FreeRoad(tTireCommon* tc)
{
    if (!tc)
        return;
    RoadDeleteEvalHandle(tc->RoadHandle);
    tc->RoadHandle = nullptr;
}

/* ---- contact-point modifier ---- */

tTireCPMod* TireCPMod_New(tInfo* inf, int tireNo, int side, int twin)
{
    int ver = 0;
    const char* k = FileIdent_CheckKind(inf, "TireCPMod", "null 1", -1, -1, &ver);
    if (!k || std::strcmp(k, "null") == 0)
        return nullptr;
    const std::string kind = k;
    char value[300];
    std::snprintf(value, sizeof value, "%s %d", kind.c_str(), ver);
    const tModelClassDescr* d = Model_Lookup(ModelClass_TireCPMod, value);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "TireCPMod", kind.c_str(), ver);
        return nullptr;
    }
    auto cp = std::make_unique<tTireCPMod>();
    cp->New = Model_SlotFunc<void*(tInfo*, int, int, int)>(d, MODEL_SLOT_NEW);
    if (cp->New)
        cp->instance = cp->New(inf, tireNo, side, twin);
    cp->Calc = Model_CalcFunc(d);
    if (!cp->instance || !cp->Calc) {
        if (cp->instance && Model_DeleteFunc(d))
            Model_DeleteFunc(d)(cp->instance);
        return nullptr;
    }
    cp->Delete = Model_DeleteFunc(d);
    cp->DeclQuants = Model_DeclQuantsFunc(d);
    if (cp->DeclQuants)
        cp->DeclQuants(cp->instance);
    return cp.release();
}

int TireCPMod_Calc(tTireCPMod* cp, tRoadGeoEvalOut* road, double dt, double vel[3])
{
    if (!cp || !road)
        return road ? road->Class : 0;
    tTireCPModIF cif{};
    cif.CP_0[0] = road->x;
    cif.CP_0[1] = road->y;
    cif.CP_0[2] = road->z;
    for (int i = 0; i < 3; i++) {
        cif.CP_Vel_0[i] = vel ? vel[i] : 0;
        cif.Nev_0[i] = road->Normal[i];
    }
    cif.Fric = road->Friction;
    cif.onRoad = road->Class;
    if (cp->Calc && cp->instance)
        cp->Calc(cp->instance, &cif, dt);
    road->x = cif.CP_0[0];
    road->y = cif.CP_0[1];
    road->z = cif.CP_0[2];
    for (int i = 0; i < 3; i++) {
        if (vel)
            vel[i] = cif.CP_Vel_0[i];
        road->Normal[i] = cif.Nev_0[i];
    }
    road->Friction = cif.Fric;
    road->Class = cif.onRoad;
    return cif.onRoad;
}

void TireCPMod_Delete(tTireCPMod* cp)
{
    if (!cp)
        return;
    cp->New = nullptr;
    cp->Calc = nullptr;
    cp->DeclQuants = nullptr;
    if (cp->Delete && cp->instance)
        cp->Delete(cp->instance);
    std::unique_ptr<tTireCPMod>{cp};
}

/* ---- road contact ---- */

namespace {

/* The contacts of a group of tires go side by side, lane by lane, like their Magic Formula
 * steps: the road is asked tire by tire, the geometry of the contact is one loop over the
 * lanes for each quantity. */
constexpr int kLanes = 4;
using L = std::array<double, kLanes>;

/* What the road gives a tire: the query point, the road point, the normal taken and the road
 * surface's velocity (zero where it stands still). */
struct RoadAt {
    double Q[3], p[3], n[3], vel[3];
};

/* The road under a tire: its evaluation (or the flat road), the friction and road-area class
 * into the interface. Per tire: the road's evaluation is its own. */
void roadAt(tTireCommon* tc, tTireIF* IF, double dt, RoadAt& r)
{
    const double Q[3] = {IF->WC_t_0[0] + IF->WC2P_0[0], IF->WC_t_0[1] + IF->WC2P_0[1],
                         IF->WC_t_0[2] + IF->WC2P_0[2]};
    const int mode = IF->TireCalcMode;
    const bool realRoad = (mode == TireCalcPrepOrientation || mode == TireCalcPrepWhlRoad ||
                           mode == TireCalcSim) && !IF->FlatRoad;

    /* not zero-filled: RoadGeoEval writes every field, the other ways each one that is read */
    tRoadGeoEvalOut road;
    r.vel[0] = r.vel[1] = r.vel[2] = 0;
    if (!realRoad) {
        road.x = Q[0];
        road.y = Q[1];
        road.z = 0;
        road.Normal[0] = road.Normal[1] = 0;
        road.Normal[2] = 1;
        road.Friction = 1;
        road.Class = 1;
    } else if (RoadGeoEval(tc->RoadHandle, nullptr, Q, &road) != 0) {
        road.x = Q[0];
        road.y = Q[1];
        road.z = IF->P_t_0[2];
        for (int i = 0; i < 3; i++)
            road.Normal[i] = IF->Nev_0[i];
        road.Friction = 1;
        road.Class = 0;
    } else if (tc->CPMod) {
        TireCPMod_Calc(tc->CPMod, &road, dt, r.vel);
    }

    /* without any write job the friction passes unchanged: the lookup is skipped */
    IF->muRoad = tc->MuRoadQuant && DVA_nJobs() > 0
                     ? DVA_ApplyToValue(tc->MuRoadQuant, road.Friction)
                     : road.Friction;
    IF->onRoad = road.Class;

    /* a normal too steep to stand on is not taken: the last one stays */
    const double* ns = road.Normal[2] > 0.4 ? road.Normal : IF->Nev_0;
    for (int i = 0; i < 3; i++) {
        r.Q[i] = Q[i];
        r.n[i] = ns[i];
    }
    r.p[0] = road.x;
    r.p[1] = road.y;
    r.p[2] = road.z;
}

/* The contacts of m <= kLanes tires from their roads: the contact frame (x along the wheel
 * heading in the road plane, z the normal), the contact point, the loaded radius, the contact
 * velocities, the radial force and the inclination. Lanes without a tire take the first's. */
template <bool Wide>
[[gnu::always_inline]] inline void contactLanes(tTireCommon* const* tcs, tTireIF* const* IFs, const RoadAt* roads,
                                              int m)
{
    int src[kLanes];
    for (int l = 0; l < kLanes; l++)
        src[l] = l < m ? l : 0;

    /* the spin axis (the carrier's y column) and the normal */
    L a[3], n[3], xW[3], yW[3], lx;
    for (int i = 0; i < 3; i++)
        for (int l = 0; l < kLanes; l++) {
            a[i][l] = IFs[src[l]]->C_Tr2Fr0[3 * i + 1];
            n[i][l] = roads[src[l]].n[i];
        }
    for (int l = 0; l < kLanes; l++) {
        xW[0][l] = a[1][l] * n[2][l] - a[2][l] * n[1][l];
        xW[1][l] = a[2][l] * n[0][l] - a[0][l] * n[2][l];
        xW[2][l] = a[0][l] * n[1][l] - a[1][l] * n[0][l];
        lx[l] = std::sqrt(xW[0][l] * xW[0][l] + xW[1][l] * xW[1][l] + xW[2][l] * xW[2][l]);
    }
    for (int l = 0; l < kLanes; l++) {
        xW[0][l] /= lx[l];
        xW[1][l] /= lx[l];
        xW[2][l] /= lx[l];
        yW[0][l] = n[1][l] * xW[2][l] - n[2][l] * xW[1][l];
        yW[1][l] = n[2][l] * xW[0][l] - n[0][l] * xW[2][l];
        yW[2][l] = n[0][l] * xW[1][l] - n[1][l] * xW[0][l];
    }

    /* the contact point: the road point moved along the frame's x and y into the wheel plane,
     * or a far road point as it is */
    L d[3], c[3], cy, s1, s2, dist, nomR;
    for (int i = 0; i < 3; i++)
        for (int l = 0; l < kLanes; l++)
            d[i][l] = roads[src[l]].p[i] - IFs[src[l]]->WC_t_0[i];
    bool far[kLanes];
    for (int l = 0; l < kLanes; l++) {
        nomR[l] = tcs[src[l]]->NomRadius;
        far[l] = IFs[src[l]]->TireCalcMode == TireCalcSim;
    }
    for (int l = 0; l < kLanes; l++) {
        cy[l] = yW[0][l] * a[0][l] + yW[1][l] * a[1][l] + yW[2][l] * a[2][l];
        dist[l] = std::sqrt(d[0][l] * d[0][l] + d[1][l] * d[1][l] + d[2][l] * d[2][l]);
        s1[l] = -(xW[0][l] * d[0][l] + xW[1][l] * d[1][l] + xW[2][l] * d[2][l]);
        s2[l] = -(a[0][l] * d[0][l] + a[1][l] * d[1][l] + a[2][l] * d[2][l]) / cy[l];
    }
    for (int l = 0; l < kLanes; l++)
        far[l] = far[l] && dist[l] > nomR[l] + 0.5;
    for (int i = 0; i < 3; i++)
        for (int l = 0; l < kLanes; l++)
            c[i][l] = far[l] ? d[i][l] : d[i][l] + s1[l] * xW[i][l] + s2[l] * yW[i][l];

    /* The spin axis along the road normal (or no normal at all) leaves no wheel heading: the
     * last contact frame and contact vector are kept rather than run on with NaN. */
    for (int l = 0; l < m; l++) {
        if (lx[l] > 1e-12) [[likely]]
            continue;
        double* W = IFs[l]->W_Tr2Fr0;
        if (vec3::dot(W, W) == 0 && vec3::dot(W + 3, W + 3) == 0)
            W[0] = W[4] = W[8] = 1;
        for (int i = 0; i < 3; i++) {
            xW[i][l] = W[3 * i];
            yW[i][l] = W[3 * i + 1];
            n[i][l] = W[3 * i + 2];
            c[i][l] = IFs[l]->WC2P_0[i];
        }
    }

    /* the tail: loaded radius, contact velocities, radial force, inclination */
    L v[3], w[3], u[3], rL, r, sinIncl, Fz, turnv, P[3];
    for (int i = 0; i < 3; i++)
        for (int l = 0; l < kLanes; l++) {
            const double* C = IFs[src[l]]->C_Tr2Fr0;
            const double* vC = IFs[src[l]]->WC_v_C;
            const double* wC = IFs[src[l]]->C_omega_C;
            v[i][l] = C[3 * i] * vC[0] + C[3 * i + 1] * vC[1] + C[3 * i + 2] * vC[2];
            w[i][l] = C[3 * i] * wC[0] + C[3 * i + 1] * wC[1] + C[3 * i + 2] * wC[2];
        }
    for (int l = 0; l < kLanes; l++) {
        const tTireCommon* tc = tcs[src[l]];
        rL[l] = std::sqrt(c[0][l] * c[0][l] + c[1][l] * c[1][l] + c[2][l] * c[2][l]);
        const double cn = c[0][l] * n[0][l] + c[1][l] * n[1][l] + c[2][l] * n[2][l];
        r[l] = cn < 0 ? rL[l] : -rL[l];
        /* The spin axis lies in the plane of yW and n, so a . n is the sine of the inclination.
         * Its arc sine keeps every digit of a small angle, where the arc cosine of yW . a (one
         * less a rounding error) made 2e-8 rad of a level wheel. */
        sinIncl[l] = std::clamp(a[0][l] * n[0][l] + a[1][l] * n[1][l] + a[2][l] * n[2][l], -1.0, 1.0);
        const double nv = n[0][l] * v[0][l] + n[1][l] * v[1][l] + n[2][l] * v[2][l];
        Fz[l] = (tc->NomRadius - r[l]) * tc->RadialStiffness - nv * tc->RadialDamping;
        turnv[l] = n[0][l] * w[0][l] + n[1][l] * w[1][l] + n[2][l] * w[2][l];
    }
    for (int l = 0; l < kLanes; l++) {
        const double* rv = roads[src[l]].vel;
        /* a road that stands still subtracts +0, which leaves every sum as it is */
        u[0][l] = v[0][l] + (w[1][l] * c[2][l] - w[2][l] * c[1][l]) - rv[0];
        u[1][l] = v[1][l] + (w[2][l] * c[0][l] - w[0][l] * c[2][l]) - rv[1];
        u[2][l] = v[2][l] + (w[0][l] * c[1][l] - w[1][l] * c[0][l]) - rv[2];
    }
    for (int l = 0; l < kLanes; l++) {
        P[0][l] = xW[0][l] * u[0][l] + xW[1][l] * u[1][l] + xW[2][l] * u[2][l];
        P[1][l] = yW[0][l] * u[0][l] + yW[1][l] * u[1][l] + yW[2][l] * u[2][l];
        P[2][l] = n[0][l] * u[0][l] + n[1][l] * u[1][l] + n[2][l] * u[2][l];
    }
    tiremath::Lanes<Wide>::asin(sinIncl.data(), kLanes);

    for (int l = 0; l < m; l++) {
        const tTireCommon* tc = tcs[l];
        tTireIF* IF = IFs[l];
        double* W = IF->W_Tr2Fr0;
        for (int i = 0; i < 3; i++) {
            W[3 * i] = xW[i][l];
            W[3 * i + 1] = yW[i][l];
            W[3 * i + 2] = n[i][l];
            IF->WC2P_0[i] = c[i][l];
            IF->P_t_0[i] = IF->WC_t_0[i] + c[i][l];
            IF->Nev_0[i] = n[i][l];
            IF->P_v0_W[i] = P[i][l];
        }
        IF->rLoaded = rL[l];
        IF->Frc_W[2] = Fz[l];
        IF->Rim_turnv = turnv[l];
        IF->InclinAngle = sinIncl[l];
        /* a car whose state is not finite is reported by the car, not once per tire and cycle */
        const double* Q = roads[l].Q;
        if (IF->onRoad == 0 && IF->rLoaded <= tc->NomRadius && std::isfinite(Q[0]) && std::isfinite(Q[1]))
            LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g TireNo=%d", Q[0], Q[1], tc->TireNo);
        if (!tc->StepWritesForces) {
            IF->vBelt = IF->Rim_rotv * tc->KinRollRadius;
            IF->Frc_W[0] = IF->Frc_W[1] = 0;
            IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
        }
    }
}

/* The road contacts of m <= kLanes tires, compiled for the x86-64 base set and for processors
 * with AVX2 (tiremath::Lanes), the same bits. */
template <bool Wide>
[[gnu::always_inline]] inline void contactGroupOn(tTireCommon* const* tcs, tTireIF* const* IFs, int m, double dt)
{
    RoadAt roads[kLanes];
    for (int l = 0; l < m; l++)
        roadAt(tcs[l], IFs[l], dt, roads[l]);
    contactLanes<Wide>(tcs, IFs, roads, m);
}
[[gnu::target("arch=x86-64-v3")]] void contactGroupAvx2(tTireCommon* const* tcs, tTireIF* const* IFs, int m, double dt)
{
    contactGroupOn<true>(tcs, IFs, m, dt);
}
void contactGroupBase(tTireCommon* const* tcs, tTireIF* const* IFs, int m, double dt)
{
    contactGroupOn<false>(tcs, IFs, m, dt);
}
void contactGroup(tTireCommon* const* tcs, tTireIF* const* IFs, int m, double dt)
{
    if (tiremath::hasX86V3())
        contactGroupAvx2(tcs, IFs, m, dt);
    else
        contactGroupBase(tcs, IFs, m, dt);
}

} // namespace

void Tire_RoadContact(tTireCommon* tc, tTireIF* IF, double dt)
{
    contactGroup(&tc, &IF, 1, dt);
}

int Tire_SetGroups(tTireSet* set, tTire* const* tires, int n)
{
    static_assert(TIRE_NLANES == kLanes);
    *set = tTireSet{};
    if (n > TIRE_SET_MAX)
        return -1;
    for (int i = 0; i < n; i++) {
        tTire* T = tires[i];
        if (!T || !T->instance)
            continue;
        if (Model_SlotInt(&T->Descr, TIRE_SLOT_OWNROADCONTACT) != 0) {
            set->Own[set->nOwn++] = T;
            continue;
        }
        auto* tc = static_cast<tTireCommon*>(T->instance);
        auto* step = Model_SlotFunc<int(void* const*, void* const*, int, double)>(&T->Descr, TIRE_SLOT_CALCGROUP);
        /* the first group of its step and key with a lane free, else a new one */
        tTireGroup* g = nullptr;
        for (int k = 0; k < set->nGroups && !g; k++) {
            tTireGroup& h = set->Groups[k];
            if (h.Step == step && h.Common[0]->GroupKey == tc->GroupKey && h.n < kLanes)
                g = &h;
        }
        if (!g) {
            g = &set->Groups[set->nGroups++];
            g->Step = step;
        }
        g->T[g->n] = T;
        g->Common[g->n] = tc;
        g->IF[g->n] = &T->IF;
        g->Inst[g->n] = T->instance;
        g->VIF[g->n++] = &T->IF;
    }
    return 0;
}

void Tire_CalcSet(const tTireSet* set, double dt)
{
    for (int i = 0; i < set->nOwn; i++) {
        tTire* T = set->Own[i];
        if (auto* calc = Model_CalcFunc(&T->Descr))
            calc(T->instance, &T->IF, dt);
    }
    for (int k = 0; k < set->nGroups; k++) {
        const tTireGroup& g = set->Groups[k];
        contactGroup(g.Common, g.IF, g.n, dt);
        if (g.Step) {
            g.Step(g.Inst, g.VIF, g.n, dt);
        } else {
            for (int i = 0; i < g.n; i++)
                if (auto* calc = Model_CalcFunc(&g.T[i]->Descr))
                    calc(g.T[i]->instance, g.IF[i], dt);
        }
        for (int i = 0; i < g.n; i++)
            Tire_TransformForces(g.Common[i], g.IF[i]);
    }
}

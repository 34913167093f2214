/*
 * The tire class: creation of a wheel's tire from its data set, the data all kinds share, the
 * road contact and force transformation that the class does for most kinds, the contact-point
 * modifier, the kind Dummy, and the tire instance tables by tire index with their wheel names.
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
#include "records/Env.h"
#include "numerics/Vec3.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DVA.h"
#include "road/Road.h"

#include <algorithm>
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

using vec3::cross;
using vec3::dot;
using vec3::mulMV;

inline double norm(const double v[3])
{
    return Tire_SqrtNonNeg(dot(v, v));
}

/* Column k of the row-major matrix M dotted with v: the products and sums of dot(column, v). */
inline double dotCol(const double M[9], int k, const double v[3])
{
    return M[k] * v[0] + M[3 + k] * v[1] + M[6 + k] * v[2];
}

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

/* The contact frame as stored in the interface. */
inline const double* storedFrame(const tTireIF* IF)
{
    const double* W = IF->W_Tr2Fr0;
#if defined(__GNUC__)
    asm("" : "+r"(W));
#endif
    return W;
}

/* The contact from its frame on: the loaded radius, the contact point, the contact velocities,
 * the radial force and the inclination, for both ways of finding the frame. */
inline void contactTail(const tTireCommon* tc, tTireIF* IF, const double Q[3],
                        const double a[3], const double* W,
                        const double n[3],
                        const double c[3],
                        const double* roadVel)
{
    IF->rLoaded = norm(c);
    IF->WC2P_0[0] = c[0];
    IF->WC2P_0[1] = c[1];
    IF->WC2P_0[2] = c[2];
    IF->P_t_0[0] = IF->WC_t_0[0] + c[0];
    IF->P_t_0[1] = IF->WC_t_0[1] + c[1];
    IF->P_t_0[2] = IF->WC_t_0[2] + c[2];
    IF->Nev_0[0] = n[0];
    IF->Nev_0[1] = n[1];
    IF->Nev_0[2] = n[2];

    /* the values of the contact frame first, so that it leaves the registers before the
     * velocities come in: the signed radius, the inclination's sine */
    const double r = dot(c, n) < 0 ? IF->rLoaded : -IF->rLoaded;
    /* The spin axis lies in the plane of yW and n, so a . n is the sine of the inclination.
     * Its arc sine keeps every digit of a small angle, where the arc cosine of yW . a (one
     * less a rounding error) made 2e-8 rad of a level wheel. */
    const double sinIncl = std::clamp(dot(a, n), -1.0, 1.0);

    /* a car whose state is not finite is reported by the car, not once per tire and cycle */
    if (IF->onRoad == 0 && IF->rLoaded <= tc->NomRadius && std::isfinite(Q[0]) && std::isfinite(Q[1]))
        LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g TireNo=%d", Q[0], Q[1],
                tc->TireNo);

    double v[3], w[3], wxc[3], u[3];
    mulMV(IF->C_Tr2Fr0, IF->WC_v_C, v);
    IF->Frc_W[2] = (tc->NomRadius - r) * tc->RadialStiffness - dot(n, v) * tc->RadialDamping;
    mulMV(IF->C_Tr2Fr0, IF->C_omega_C, w);
    IF->Rim_turnv = dot(n, w);
    cross(w, c, wxc);
    u[0] = v[0] + wxc[0];
    u[1] = v[1] + wxc[1];
    u[2] = v[2] + wxc[2];
    /* a road that stands still subtracts +0, which leaves every sum as it is */
    if (roadVel) {
        u[0] -= roadVel[0];
        u[1] -= roadVel[1];
        u[2] -= roadVel[2];
    }
    IF->P_v0_W[0] = dotCol(W, 0, u);
    IF->P_v0_W[1] = dotCol(W, 1, u);
    IF->P_v0_W[2] = dot(n, u);

    if (!tc->StepWritesForces) {
        IF->vBelt = IF->Rim_rotv * tc->KinRollRadius;
        IF->Frc_W[0] = IF->Frc_W[1] = 0;
        IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
    }
    /* the library call last: nothing is left to keep across it */
    IF->InclinAngle = std::asin(sinIncl);
}

/* The spin axis along the road normal (or no normal at all) leaves no wheel heading: the last
 * contact frame and contact vector are kept rather than run on with NaN. The query point and
 * the spin axis are formed again here from the interface, which nothing has changed since. */
void contactKeptFrame(const tTireCommon* tc, tTireIF* IF,
                                                   const double* roadVel)
{
    const double Q[3] = {IF->WC_t_0[0] + IF->WC2P_0[0], IF->WC_t_0[1] + IF->WC2P_0[1],
                         IF->WC_t_0[2] + IF->WC2P_0[2]};
    const double a[3] = {IF->C_Tr2Fr0[1], IF->C_Tr2Fr0[4], IF->C_Tr2Fr0[7]};
    if (dot(IF->W_Tr2Fr0, IF->W_Tr2Fr0) == 0 && dot(IF->W_Tr2Fr0 + 3, IF->W_Tr2Fr0 + 3) == 0)
        IF->W_Tr2Fr0[0] = IF->W_Tr2Fr0[4] = IF->W_Tr2Fr0[8] = 1;
    double n[3], c[3];
    for (int i = 0; i < 3; i++) {
        n[i] = IF->W_Tr2Fr0[3 * i + 2];
        c[i] = IF->WC2P_0[i];
    }
    contactTail(tc, IF, Q, a, IF->W_Tr2Fr0, n, c, roadVel);
}

/* The contact frame from the road normal (n0, n1, n2) on, and the tail. */
inline void contactFrame(const tTireCommon* tc, tTireIF* IF,
                         const double Q[3], const tRoadGeoEvalOut& road,
                         const double* vel, double n0, double n1, double n2)
{
    const double n[3] = {n0, n1, n2};
    const double a[3] = {IF->C_Tr2Fr0[1], IF->C_Tr2Fr0[4], IF->C_Tr2Fr0[7]};
    double xW[3], yW[3], c[3];
    cross(a, n, xW);
    const double lx = norm(xW);
    if (!(lx > 1e-12)) [[unlikely]] {
        contactKeptFrame(tc, IF, vel);
        return;
    }
    xW[0] /= lx;
    xW[1] /= lx;
    xW[2] /= lx;
    cross(n, xW, yW);
    /* the frame stored while it is in registers */
    double* W = IF->W_Tr2Fr0;
    W[0] = xW[0];
    W[1] = yW[0];
    W[2] = n[0];
    W[3] = xW[1];
    W[4] = yW[1];
    W[5] = n[1];
    W[6] = xW[2];
    W[7] = yW[2];
    W[8] = n[2];
    /* the contact point's divisor */
    const double cy = dot(yW, a);
    /* the frame from here on read back where it was stored, not kept in registers or on the
     * stack beside it */
    const double* Wf = storedFrame(IF);
    /* the wheel centre to the road point, formed where it is used */
    const double d[3] = {road.x - IF->WC_t_0[0], road.y - IF->WC_t_0[1], road.z - IF->WC_t_0[2]};
    const double dist = norm(d);
    /* the mode asked again rather than kept across the road's evaluation: nothing changes it */
    if (IF->TireCalcMode == TireCalcSim && dist > tc->NomRadius + 0.5) {
        c[0] = d[0];
        c[1] = d[1];
        c[2] = d[2];
    } else {
        const double s1 = -dotCol(Wf, 0, d);
        const double s2 = -dot(a, d) / cy;
        c[0] = d[0] + s1 * Wf[0] + s2 * Wf[1];
        c[1] = d[1] + s1 * Wf[3] + s2 * Wf[4];
        c[2] = d[2] + s1 * Wf[6] + s2 * Wf[7];
    }
    contactTail(tc, IF, Q, a, Wf, n, c, vel);
}

} // namespace

void Tire_RoadContact(tTireCommon* tc, tTireIF* IF, double dt)
{
    const double Q[3] = {IF->WC_t_0[0] + IF->WC2P_0[0], IF->WC_t_0[1] + IF->WC2P_0[1],
                         IF->WC_t_0[2] + IF->WC2P_0[2]};
    const int mode = IF->TireCalcMode;
    const bool realRoad = (mode == TireCalcPrepOrientation || mode == TireCalcPrepWhlRoad ||
                           mode == TireCalcSim) && !IF->FlatRoad;

    /* not zero-filled: RoadGeoEval writes every field, the other ways each one that is read */
    tRoadGeoEvalOut road;
    double roadVel[3];
    const double* vel = nullptr;   /* the road surface's velocity, none when it stands still */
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
        roadVel[0] = roadVel[1] = roadVel[2] = 0;
        TireCPMod_Calc(tc->CPMod, &road, dt, roadVel);
        vel = roadVel;
    }

    /* without any write job the friction passes unchanged: the lookup is skipped */
    IF->muRoad = tc->MuRoadQuant && DVA_nJobs() > 0
                     ? DVA_ApplyToValue(tc->MuRoadQuant, road.Friction)
                     : road.Friction;
    IF->onRoad = road.Class;

    /* one choice of the source, not one per component */
    const double* ns = road.Normal[2] > 0.4 ? road.Normal : IF->Nev_0;
    if (ns[2] == 1.0)
        contactFrame(tc, IF, Q, road, vel, ns[0], ns[1], 1.0);
    else
        contactFrame(tc, IF, Q, road, vel, ns[0], ns[1], ns[2]);
}

void Tire_CalcGroup(tTire* const* tires, int n, double dt)
{
    /* at most a car's and its twins' tires go together; more are taken in turns */
    constexpr int kMax = 16;
    for (int i0 = 0; i0 < n; i0 += kMax) {
        const int m = n - i0 < kMax ? n - i0 : kMax;
        tTire* const* T = tires + i0;
        bool done[kMax] = {};
        for (int i = 0; i < m; i++) {
            if (!T[i] || !T[i]->instance) {
                done[i] = true;
                continue;
            }
            if (Model_SlotInt(&T[i]->Descr, TIRE_SLOT_OWNROADCONTACT) != 0) {
                if (auto* calc = Model_CalcFunc(&T[i]->Descr))
                    calc(T[i]->instance, &T[i]->IF, dt);
                done[i] = true;
                continue;
            }
            Tire_RoadContact(static_cast<tTireCommon*>(T[i]->instance), &T[i]->IF, dt);
        }
        /* the kinds' steps: a group step for all tires of its kind at once */
        for (int i = 0; i < m; i++) {
            if (done[i])
                continue;
            auto* group = Model_SlotFunc<int(void* const*, void* const*, int, double)>(&T[i]->Descr,
                                                                                      TIRE_SLOT_CALCGROUP);
            if (!group) {
                if (auto* calc = Model_CalcFunc(&T[i]->Descr))
                    calc(T[i]->instance, &T[i]->IF, dt);
                continue;
            }
            void* inst[kMax];
            void* IFs[kMax];
            int k = 0;
            for (int j = i; j < m; j++)
                if (!done[j] && Model_SlotFunc<int(void* const*, void* const*, int, double)>(
                                    &T[j]->Descr, TIRE_SLOT_CALCGROUP) == group) {
                    inst[k] = T[j]->instance;
                    IFs[k++] = &T[j]->IF;
                    if (j > i)
                        done[j] = true;
                }
            group(inst, IFs, k, dt);
        }
        for (int i = 0; i < m; i++)
            if (T[i] && T[i]->instance &&
                Model_SlotInt(&T[i]->Descr, TIRE_SLOT_OWNROADCONTACT) == 0)
                Tire_TransformForces(static_cast<tTireCommon*>(T[i]->instance), &T[i]->IF);
    }
}


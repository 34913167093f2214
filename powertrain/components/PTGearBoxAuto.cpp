/*
 * The automatic gearbox kinds, each a Manual gearbox (ratio table with timed change, gear
 * losses) with a park lock, commanded by an automatic transmission control unit:
 * - "Automatic": behind a torque converter that the clutch class provides (clutch "Converter");
 * - "Auto_Conv": with its own converter (pump, turbine, lock-up clutch) and an optional impeller
 *   disconnect clutch between the engine side and the pump (Clutch_dis_In.Pos -99999: none);
 * - "Auto_AMT": an automated manual gearbox with its own friction clutch; with one forward and
 *   no backward gear it is a direct drive without clutch.
 *
 * The park lock holds the output at the angle it had when set_parkBrake was set; its torque is
 * added to Trq_out last. The gearbox-internal clutch state lives in ClutchOut: pump/turbine
 * (Auto_Conv) or clutch input/gearbox input shaft (Auto_AMT).
 *
 * Threads: New and Delete in the test-run start and end threads, Calc in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Keeps a tiny opening from splitting off the pump: with a disconnect position of 0.9, command
// values up to 9e-7 still count as connected.
constexpr double OpenEps = 1e-6;   /* impeller opening at and below which it counts as connected */
constexpr double StickPos = 0.01;  /* AMT clutch position at and below which it sticks */

/* What the three kinds share, first in each instance. */
struct tGBStepped {
    // Carried by the shaft behind the clutch (I_in) and by the output (I_out); shaftStep reflects
    // the first through the ratio squared.
    double              I_in, I_out;   /* kgm2 */
    // The three owned parts are null until steppedNew makes them and null again after steppedFree.
    tPTGearBoxEff*      Loss;          /* owned */
    tPTGearBoxGears*    Gears;         /* owned */
    tPTGearBoxParkLock* Park;          /* owned */
};

struct tGBAutomatic {
    tGBStepped B;
};

struct tGBAutoConv {
    tGBStepped  B;
    LinMap*     kEMap;                 /* speed ratio -> Nms^2 (Adjust applied), owned */
    LinMap*     mueMap;
    double      cI_in, cI_out;         /* kgm2, pump and turbine side */
    tPTConvHydr H;
    double      LU_DisconnectPos;
    // 0 is locked and 1 is open. The value scales the spring-damper torque by 1 - LU_open and
    // blends the reported torque ratio.
    double      LU_open;               /* 0..1 */
    double      LU_c, LU_d;            /* Nm/rad, Nms/rad */
    // The twist of the lock-up spring is the pump angle minus the turbine angle, each counted from
    // its reference. While the clutch is open the references follow the angles, so the twist
    // restarts at zero.
    double      LU_ref_p, LU_ref_t;    /* rad */
    double      Trq_Spring;            /* Nm */
    double      Imp_DisconnectPos;
    double      Imp_open;              /* 0..1 */
    double      Imp_c, Imp_d;
    // Same scheme as the lock-up clutch, between the engine side (ref_e) and the pump (ref_p).
    double      Imp_ref_e, Imp_ref_p;  /* rad */
    double      Imp_Trq_Spring;        /* Nm */
};

struct tGBAutoAMT {
    tGBStepped B;
    uint8_t    Direct;                 /* 1: one forward and no backward gear, no clutch */
    uint8_t    Stick;                  /* 1 stuck */
    double     Pos;                    /* 0..1 */
    double     cI_in, cI_out;          /* kgm2 */
    tSmoothSat Fric;                   /* slip friction: slope, limit Trq_max */
    double     c;                      /* Nm/rad */
    double     drotv;                  /* rad/s, clutch input minus output speed */
    double     Trq_In2Out;             /* Nm */
    // The torsion while stuck is (input angle - ref_c) - (output angle - ref_s). Calc moves ref_c
    // when the torsion would exceed the clutch limit.
    double     ref_c, ref_s;           /* rad, stick reference angles */
    double     drot_Stick;             /* rad, filtered torsion angle */
};

std::string keyPrefix(const char* suffix)
{
    return std::string("PowerTrain.GearBox") + (suffix ? suffix : "") + ".";
}

std::string instName(const char* kind)
{
    return std::string("PowerTrain.GearBox ") + kind;
}

// An inertia of zero or less is reported and replaced by the default of that key, which keeps
// later divisions by it defined.
double readInertia(tInfo* inf, const std::string& key, double def, const char* what)
{
    double v = iGetDoubleDef(inf, key.c_str(), def);
    if (v <= 0.0) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
        v = def;
    }
    return v;
}

// Also runs after a steppedNew that stopped half-way, when some of the pointers are still null.
// The reset at the end leaves no pointer to freed parts.
void steppedFree(tGBStepped& b)
{
    PTGearBox_GearsDelete(b.Gears);
    PTGearBox_ParkLockDelete(b.Park);
    PTGearBox_EffDelete(b.Loss);
    b = tGBStepped{};
}

/* Steps 3 and 4 of the common New: inertias, gears (copied into cfg), park lock, losses, body.
 * -1 when something could not be made. */
int steppedNew(tGBStepped& b, tInfo* inf, tPTGearBoxCfgIF* cfg, const std::string& pre, const std::string& name)
{
    // The order matters: the loss model needs the gear counts, so the gears come first. On -1 the
    // parts made so far stay in b, and the caller's Delete releases them.
    b.I_in = readInertia(inf, pre + "I_in", 0.0001, "Gearbox input inertia");
    b.I_out = readInertia(inf, pre + "I_out", 0.05, "Gearbox output inertia");
    b.Gears = PTGearBox_GearsNew(inf, pre.c_str(), name.c_str());
    if (!b.Gears)
        return -1;
    const tPTGearBoxGears& g = *b.Gears;
    cfg->nFGears = g.nFGears;
    cfg->nBGears = g.nBGears;
    // Gear k is stored at index k; index 0 and the indices above the gear count become 0. With
    // five forward gears, entries 1 to 5 carry ratios.
    for (int k = 0; k < PT_NGEARS; k++) {
        cfg->iForwardGears[k] = k >= 1 && k <= g.nFGears ? g.iFwd[k] : 0.0;
        cfg->iBackwardGears[k] = k >= 1 && k <= g.nBGears ? g.iBwd[k] : 0.0;
    }
    cfg->GBKind = GBKind_AutoWithManual;
    b.Park = PTGearBox_ParkLockNew(inf, pre.c_str(), name.c_str());
    if (!b.Park)
        return -1;
    b.Loss = PTGearBox_EffNew(inf, g.nFGears, g.nBGears, pre.c_str(), name.c_str());
    if (!b.Loss)
        return -1;
    return PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0 ? -1 : 0;
}

/* The start state of the gear set; the input at the output speed times the ratio. */
void steppedStart(tGBStepped& b, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    // The gear has to be set first, because the number and ratio copied into IF below come from
    // the gear set. An output speed of 50 rad/s and ratio 3 give an input speed of 150.
    PTGearBox_GearsSet(b.Gears, 1, sc->GearNo);
    IF->rotv_out = sc->rotv_out;
    IF->GearNo = b.Gears->GearNo;
    IF->i = b.Gears->i;
    IF->rotv_in = IF->rotv_out * IF->i;
}

/* ... and the internal clutch: output at the shaft speed, input at the engine's when asked. */
void clutchStart(tPTGearBoxIF* IF, const tPTGearBoxStartCond* sc)
{
    // Relies on steppedStart having filled IF->rotv_out and IF->i. With output 10 rad/s, ratio 4
    // and an engine at 80, the clutch starts with 80 against 40, a slip of 40 rad/s. Without the
    // flag both sides start equal.
    IF->ClutchOut.rotv_out = IF->rotv_out * IF->i;
    const double in = sc->Flag >= 0.1 ? sc->Engine_rotv : IF->rotv_out * IF->i;
    IF->ClutchOut.rotv_in = in;
    IF->rotv_in = in;
}

// Null means that no report file is open; the ModelCheckInfo functions then return -1.
FILE* modelCheckHead(const char* kind, const tGBStepped& b)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return nullptr;
    std::fprintf(f, "### GearBox.Kind = %s\n", kind);
    std::fprintf(f, "GearBox.I_in =            %10.7f\n", b.I_in);
    std::fprintf(f, "GearBox.I_out =           %10.7f\n", b.I_out);
    return f;
}

/* Output torque through the losses and the ratio of torque given by the input torque T at
 * shaft speed w; then the park lock. */
void outputTorque(tGBStepped& b, tPTGearBoxIF* IF, double T, double w)
{
    double eta = 1.0;
    // Needs the gear number and ratio of this step, so callers run PTGearBox_GearsSwitch before
    // it.
    PTGearBox_EffApply(b.Loss, IF->GearNo, IF->i, T, w, &IF->Trq_out, &eta);
    // Taken before the park lock torque is added, so the ratio describes only gears and losses.
    // Input torque 100 and output 285 give 2.85; at zero input torque the plain ratio i stands in
    // for the undefined quotient.
    IF->i_TrqIn2Out = T != 0.0 ? IF->Trq_out / T : IF->i;
    IF->Trq_out += PTGearBox_ParkLockCalc(b.Park, IF);
}

/* The shaft behind the internal clutch (torque T, inertia J on it): follows the output through
 * the ratio, or turns freely in neutral. Returns the shaft speed. */
double shaftStep(tGBStepped& b, tPTGearBoxIF* IF, tPTGearBoxClutchOut& c, double T, double J, double dt)
{
    // A ratio of 0 means neutral. Callers must have switched gears already and must have set
    // Trq_SuppInert, because the neutral branch adds to it.
    const double i = IF->i;
    if (i != 0.0) {
        // In gear the shaft has no motion of its own: its speed is dictated by the output and its
        // inertia is carried by the output. J = 0.01, i = 4 and I_out = 0.05 give 0.16 + 0.05 =
        // 0.21 kgm2.
        c.rotv_out = IF->rotv_out * i;
        IF->Inert_out = J * i * i + b.I_out;
    } else {
        // In neutral the shaft is integrated from its own torque, and the output carries only
        // I_out.
        c.rotv_out += dt * T / J;
        IF->Trq_SuppInert += T;
        IF->Inert_out = b.I_out;
    }
    // The angle uses the speed just updated, in gear as well as in neutral.
    c.rot_out += c.rotv_out * dt;
    return c.rotv_out;
}

tModelClassDescr baseDescr(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return d;
}

/* The kind name of the vehicle's start clutch; "" when none can be identified. */
std::string vehicleClutchKind(tInfo* inf)
{
    // The vehicle's own parameters take precedence; the gearbox's set is the fallback when SimCore
    // holds none.
    tInfo* vhcl = SimCore.VehicleInf ? SimCore.VehicleInf : inf;
    tIdentifiedParams ip{};
    tInfo* ci = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_PTClutch, "PowerTrain.Clutch", nullptr);
    // Copied into a string before ci may be destroyed, so the result does not depend on the
    // parameter set.
    std::string kind = ci && ip.KindName ? ip.KindName : "";
    // Only a set that came from a separate file is destroyed here.
    if (ci && ip.SeparateFile)
        InfoDestroy(ci);
    return kind;
}

} // namespace

/* ---------------- Automatic ---------------- */

void PTGearBox_Automatic_Delete(void* inst)
{
    auto* m = static_cast<tGBAutomatic*>(inst);
    if (!m)
        return;
    steppedFree(m->B);
    delete m;
}

// The clutch is checked before anything is allocated, so these early returns need no cleanup.
void* PTGearBox_Automatic_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string name = instName("Automatic");
    const std::string clKind = vehicleClutchKind(inf);
    if (clKind.empty())
        return nullptr;
    if (clKind != "Converter") {
        LogErrF(EC_Init, "%s: With Automatic-GearBox, the Clutch 'Converter' must be taken", name.c_str());
        return nullptr;
    }
    auto* m = new (std::nothrow) tGBAutomatic{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    // The error count also catches problems that were reported but bridged with a default, such as
    // an inertia of zero.
    if (steppedNew(m->B, inf, cfg, keyPrefix(suffix), name) < 0 || PT_ErrCount() != err0) {
        PTGearBox_Automatic_Delete(m);
        return nullptr;
    }
    return m;
}

// PTGearBox_SteppedCalc does the whole gearbox step. The park lock comes after it because it adds
// to the Trq_out of that step.
int PTGearBox_Automatic_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    tGBStepped& b = static_cast<tGBAutomatic*>(inst)->B;
    PTGearBox_SteppedCalc(b.Gears, b.Loss, b.I_in, b.I_out, IF, dt);
    IF->Trq_out += PTGearBox_ParkLockCalc(b.Park, IF);
    return 0;
}

int PTGearBox_Automatic_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    steppedStart(static_cast<tGBAutomatic*>(inst)->B, sc, IF);
    return 0;
}

// The quantities are declared only on request, by naming "GearBox-Automatic" among the additional
// ones.
void PTGearBox_Automatic_DeclQuants(void* inst)
{
    if (inst && SimParam_IsAddQuant("GearBox-Automatic"))
        PTGearBox_GearsDeclQuants(static_cast<tGBAutomatic*>(inst)->B.Gears, "PT.GearBox.Auto.");
}

int PTGearBox_Automatic_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tGBAutomatic*>(inst);
    FILE* f = m ? modelCheckHead("Automatic", m->B) : nullptr;
    if (!f)
        return -1;
    PTGearBox_ModelCheckRatios(f, m->B.Gears);
    return 0;
}

/* ---------------- Auto_Conv ---------------- */

void PTGearBox_Auto_Conv_Delete(void* inst)
{
    auto* m = static_cast<tGBAutoConv*>(inst);
    if (!m)
        return;
    steppedFree(m->B);
    LinMap_Delete(m->kEMap);
    LinMap_Delete(m->mueMap);
    delete m;
}

void* PTGearBox_Auto_Conv_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string name = instName("Auto_Conv");
    auto* m = new (std::nothrow) tGBAutoConv{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    const std::string pre = keyPrefix(suffix);
    if (steppedNew(m->B, inf, cfg, pre, name) < 0) {
        PTGearBox_Auto_Conv_Delete(m);
        return nullptr;
    }
    // Tells the rest of the powertrain through cfg that this gearbox brings its own converter.
    cfg->ClKind = ClKind_Converter;
    const std::string cp = pre + "Conv.";
    m->cI_in = readInertia(inf, cp + "I_in", 0.0001, "GearBox converter input inertia");
    m->cI_out = readInertia(inf, cp + "I_out", 0.0001, "GearBox converter output inertia");
    if (PTConv_ReadChar(inf, cp, name + ": ", 1, &m->kEMap, &m->mueMap) < 0) {
        PTGearBox_Auto_Conv_Delete(m);
        return nullptr;
    }
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (cp + k).c_str(), def); };
    m->LU_c = d("LockUp.c", 1000.0);
    m->LU_d = d("LockUp.d", 50.0);
    m->LU_DisconnectPos = d("LockUp.DisconnectPos", 0.9);
    m->Imp_c = d("Impeller.c", 1000.0);
    m->Imp_d = d("Impeller.d", 50.0);
    m->Imp_DisconnectPos = d("Impeller.DisconnectPos", 0.9);
    // Refuses the instance if anything was reported since entry, even though each value has a
    // usable default by now.
    if (PT_ErrCount() != err0) {
        PTGearBox_Auto_Conv_Delete(m);
        return nullptr;
    }
    return m;
}

// One step runs from the engine side to the output: torques of the impeller clutch, converter and
// lock-up clutch from the old speeds, then the pump and engine motion, then the gear change, the
// turbine shaft and the output torque.
int PTGearBox_Auto_Conv_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    auto& m = *static_cast<tGBAutoConv*>(inst);
    tPTGearBoxClutchOut& c = IF->ClutchOut;

    /* impeller disconnect clutch between the engine side and the pump */
    const double pI = IF->Clutch_dis_In.Pos;
    double TI = 0.0;
    // Closed: engine side and pump are one mass, so no spring torque is needed. The value -99999
    // for a gearbox without this clutch also ends here.
    if (pI <= 0.0) {
        m.Imp_open = 0.0;
    } else if (pI >= m.Imp_DisconnectPos) {
        m.Imp_open = 1.0;
        // The references follow both angles while open, so the spring starts without twist when
        // the clutch closes again.
        m.Imp_ref_e = IF->rot_in;
        m.Imp_ref_p = c.rot_in;
    } else {
        // The divisor is positive here, as 0 < pI < Imp_DisconnectPos. Position 0.45 with
        // disconnect position 0.9 gives an opening of 0.5 and passes half of the spring-damper
        // torque.
        m.Imp_open = pI / m.Imp_DisconnectPos;
        if (m.Imp_open > OpenEps)
            TI = (m.Imp_c * ((IF->rot_in - m.Imp_ref_e) - (c.rot_in - m.Imp_ref_p)) + m.Imp_d * (IF->rotv_in - c.rotv_in))
                 * (1.0 - m.Imp_open);
    }
    m.Imp_Trq_Spring = TI;
    const bool connected = m.Imp_open <= OpenEps;
    // Connected, the pump carries the engine-side inertia and takes the input torque directly.
    // Otherwise it has only its own inertia and is driven by the spring torque TI.
    const double Jp = connected ? IF->Inert_in + m.cI_in : m.cI_in;
    const double Tpi = connected ? IF->Trq_in : TI;
    c.Trq_in = Tpi;

    // Speeds at the start of the step. The converter and the lock-up damper both use them, so
    // their torques belong to the same state.
    const double wp = c.rotv_in, wt = c.rotv_out;
    PTConv_Hydraulic(m.kEMap, m.mueMap, wp, wt, &m.H);

    /* lock-up clutch between pump and turbine */
    const double pL = IF->ClutchIn.Pos;
    double TL = 0.0;
    // Tested first, so the division below is reached only with 0 < pL < LU_DisconnectPos, even if
    // the disconnect position is set to 0.
    if (pL >= m.LU_DisconnectPos) {
        m.LU_open = 1.0;
        m.LU_ref_p = c.rot_in;
        m.LU_ref_t = c.rot_out;
    } else {
        m.LU_open = pL <= 0.0 ? 0.0 : pL / m.LU_DisconnectPos;
        // Positive when the pump leads the turbine. It acts in parallel with the fluid: taken from
        // the pump below and added to the turbine torque.
        TL = (m.LU_c * ((c.rot_in - m.LU_ref_p) - (c.rot_out - m.LU_ref_t)) + m.LU_d * (wp - wt)) * (1.0 - m.LU_open);
    }
    m.Trq_Spring = TL;
    c.Trq_out = m.H.Trq_t + TL;
    // Blends between 1 for a locked clutch and the converter's torque ratio for an open one: half
    // open with mue 2 gives 1.5.
    c.i_TrqIn2Out = (1.0 - m.LU_open) + m.LU_open * m.H.mue;

    // Input torque 200, pump torque 150 and lock-up torque 30 leave 20 Nm; on 0.2 kgm2 that is 100
    // rad/s2, or 0.1 rad/s in a 1 ms step.
    const double ap = (Tpi - m.H.Trq_p - TL) / Jp;
    // Assigned, not added: it starts the sum for this step. The separate engine side and, in
    // neutral, the turbine shaft add to it later.
    IF->Trq_SuppInert = Jp * ap;
    c.rotv_in += ap * dt;
    c.rot_in += c.rotv_in * dt;

    if (connected) {
        IF->rotv_in = c.rotv_in;
        // Engine and pump angle grow by the same amount, so the twist against the impeller
        // references does not change while connected.
        IF->rot_in += c.rotv_in * dt;
    } else {
        /* a massless engine side cannot be integrated alone: it follows no torque then */
        const double ae = IF->Inert_in > 0.0 ? (IF->Trq_in - TI) / IF->Inert_in : 0.0;
        IF->Trq_SuppInert += IF->Inert_in * ae;
        IF->rotv_in += ae * dt;
        IF->rot_in += IF->rotv_in * dt;
    }

    // Has to precede the next two calls, which read the ratio and gear number it leaves in IF.
    PTGearBox_GearsSwitch(m.B.Gears, IF, dt);
    const double ws = shaftStep(m.B, IF, c, c.Trq_out, m.cI_out + m.B.I_in, dt);
    outputTorque(m.B, IF, c.Trq_out, ws);
    return 0;
}

int PTGearBox_Auto_Conv_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    // The order is fixed: clutchStart uses the ratio and output speed that steppedStart sets, and
    // then overwrites the input speed.
    steppedStart(static_cast<tGBAutoConv*>(inst)->B, sc, IF);
    clutchStart(IF, sc);
    return 0;
}

void PTGearBox_Auto_Conv_DeclQuants(void* inst)
{
    if (!inst || !SimParam_IsAddQuant("GearBox-Auto_Conv"))
        return;
    // The dictionary receives addresses inside the heap instance, so these quantities are valid
    // only as long as it lives.
    auto& m = *static_cast<tGBAutoConv*>(inst);
    PTGearBox_GearsDeclQuants(m.B.Gears, "PT.GearBox.Auto_Conv.");
    PTPrefix p("PT.GearBox.Auto_Conv.Conv.");
    DDefDouble4(p.get(), "k_E", "Nms^2", &m.H.k_E, DVA_None);
    DDefDouble4(p.get(), "mue", "", &m.H.mue, DVA_None);
    DDefDouble4(p.get(), "w_ratio", "", &m.H.w_ratio, DVA_None);
    DDefDouble4(p.get(), "Trq_in", "Nm", &m.H.Trq_p, DVA_None);
    DDefDouble4(p.get(), "Trq_out", "Nm", &m.H.Trq_t, DVA_None);
    DDefDouble4(p.get(), "Trq_Spring", "Nm", &m.Trq_Spring, DVA_None);
    DDefDouble4(p.get(), "Impeller.Trq_Spring", "Nm", &m.Imp_Trq_Spring, DVA_None);
}

int PTGearBox_Auto_Conv_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tGBAutoConv*>(inst);
    FILE* f = m ? modelCheckHead("Auto_Conv", m->B) : nullptr;
    if (!f)
        return -1;
    std::fprintf(f, "GearBox.Conv.I_in =       %10.7f\n", m->cI_in);
    std::fprintf(f, "GearBox.Conv.I_out =      %10.7f\n", m->cI_out);
    PTGearBox_ModelCheckRatios(f, m->B.Gears);
    return 0;
}

/* ---------------- Auto_AMT ---------------- */

void PTGearBox_Auto_AMT_Delete(void* inst)
{
    auto* m = static_cast<tGBAutoAMT*>(inst);
    if (!m)
        return;
    steppedFree(m->B);
    delete m;
}

void* PTGearBox_Auto_AMT_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string name = instName("Auto_AMT");
    auto* m = new (std::nothrow) tGBAutoAMT{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    const std::string pre = keyPrefix(suffix);
    if (steppedNew(m->B, inf, cfg, pre, name) < 0) {
        PTGearBox_Auto_AMT_Delete(m);
        return nullptr;
    }
    cfg->ClKind = ClKind_Friction;
    // Uses the gear counts that steppedNew has just written to cfg. In the direct drive the clutch
    // keys are not read, and the clutch fields stay 0.
    if (cfg->nFGears == 1 && cfg->nBGears == 0) {
        m->Direct = 1;
    } else {
        const std::string cp = pre + "Clutch.";
        m->cI_in = readInertia(inf, cp + "I_in", 0.0001, "Clutch input inertia");
        m->cI_out = readInertia(inf, cp + "I_out", 0.0001, "Clutch output inertia");
        const double raw = iGetDoubleDef(inf, (cp + "Trq_max").c_str(), 300.0);
        // The limit is kept within 1 to 1e6 Nm, so it is never zero or negative.
        const double trqMax = std::clamp(raw, 1.0, 1e6);
        const double slope0 = raw > 1e6 ? 100000.0 : 0.1 * trqMax;
        // The default slope is a tenth of the limit, so Trq_max 300 gives 30. The clamp caps it at
        // 1000, which is therefore the default for every limit from 10000 Nm upwards.
        const double slope = std::clamp(iGetDoubleDef(inf, (cp + "slope").c_str(), slope0), 1.0, 1000.0);
        Num_SmoothSatInit(&m->Fric, slope, trqMax);
        // The lower bound of 0.001 keeps the division by c in the torsion limit of Calc defined.
        m->c = std::clamp(iGetDoubleDef(inf, (cp + "c").c_str(), 1500.0), 0.001, 1e100);
    }
    if (PT_ErrCount() != err0) {
        PTGearBox_Auto_AMT_Delete(m);
        return nullptr;
    }
    return m;
}

// The clutch branch finds the torque from torsion and slip, then integrates the input side; the
// direct branch passes the input torque through. Both leave T and the shaft inertia Js for the
// common gear, shaft and output steps at the end.
int PTGearBox_Auto_AMT_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    auto& m = *static_cast<tGBAutoAMT*>(inst);
    tPTGearBoxClutchOut& c = IF->ClutchOut;
    c.Trq_in = IF->Trq_in;
    double T, Js;
    if (m.Direct) {
        T = IF->Trq_in;
        m.Trq_In2Out = T;
        m.Pos = 0.0;
        c.i_TrqIn2Out = 1.0;
        // The input side copies the shaft motion left by the previous call, as shaftStep updates
        // it only further below.
        c.rotv_in = c.rotv_out;
        c.rot_in = c.rot_out;
        IF->rotv_in = c.rotv_out;
        IF->rot_in = c.rot_out;
        // Without a clutch the engine-side inertia is rigidly attached, so it is added to the
        // shaft.
        Js = m.B.I_in + IF->Inert_in;
    } else {
        const double p = std::clamp(IF->ClutchIn.Pos, 0.0, 1.0);
        m.Pos = p;
        const double s = c.rotv_in - c.rotv_out;
        m.drotv = s;
        // Sticking depends on the clutch position alone, not on the slip. On entry both angles
        // become references, so the torsion starts at zero.
        if (!m.Stick && p <= StickPos) {
            m.Stick = 1;
            m.ref_c = c.rot_in;
            m.ref_s = c.rot_out;
        } else if (m.Stick && p > StickPos) {
            m.Stick = 0;
        }
        const double trqMax = m.Fric.limit;
        const double F = Num_SmoothSat(&m.Fric, s);
        if (m.Stick) {
            double phi = (c.rot_in - m.ref_c) - (c.rot_out - m.ref_s);
            // The spring may not carry more than the clutch limit. With 300 Nm and 1500 Nm/rad the
            // torsion is held at 0.2 rad; ref_c moves along so that the formula above gives
            // exactly that value, and the clutch slips on.
            if (std::fabs(m.c * phi) > trqMax) {
                phi = std::copysign(trqMax / m.c, phi);
                m.ref_c = c.rot_in - phi - (c.rot_out - m.ref_s);
            }
            // Takes over a tenth of the difference per call, independent of dt, so a different
            // step size changes how fast the spring torque builds up.
            m.drot_Stick += 0.1 * (phi - m.drot_Stick);
        } else {
            // After release the torsion fades by 5 percent per call rather than vanishing at once,
            // which avoids a jump in torque.
            m.drot_Stick -= 0.05 * m.drot_Stick;
        }
        // Outside the states from SCState_StartWait to SCState_Simulate the spring part is held at
        // zero and only slip friction transmits torque.
        if (SimCore.State < SCState_StartWait || SimCore.State > SCState_Simulate)
            m.drot_Stick = 0.0;
        // The sum is limited before it is scaled by the position: spring 200 plus friction 150 at
        // p = 0.25 gives 300 * 0.75 = 225 Nm.
        T = std::clamp(m.c * m.drot_Stick + F, -trqMax, trqMax) * (1.0 - p);
        m.Trq_In2Out = T;
        c.i_TrqIn2Out = 1.0 - p;
        const double Jc = IF->Inert_in + m.cI_in;
        // The clutch torque T brakes the input side here and drives the shaft in shaftStep, so
        // both sides must use the same value.
        const double a = (IF->Trq_in - T) / Jc;
        IF->Trq_SuppInert = Jc * a;
        c.rotv_in += a * dt;
        c.rot_in += c.rotv_in * dt;
        IF->rotv_in = c.rotv_in;
        IF->rot_in = c.rot_in;
        Js = m.B.I_in + m.cI_out;
    }
    c.Trq_out = T;
    PTGearBox_GearsSwitch(m.B.Gears, IF, dt);
    const double ws = shaftStep(m.B, IF, c, T, Js, dt);
    outputTorque(m.B, IF, T, ws);
    return 0;
}

int PTGearBox_Auto_AMT_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    steppedStart(static_cast<tGBAutoAMT*>(inst)->B, sc, IF);
    clutchStart(IF, sc);
    return 0;
}

void PTGearBox_Auto_AMT_DeclQuants(void* inst)
{
    // These quantities carry fixed "PT.C.Man." names without a gearbox suffix. In the direct drive
    // only the torque among them changes; slip and torsion stay 0.
    if (!inst || !SimParam_IsAddQuant("GearBox-Auto_AMT"))
        return;
    auto& m = *static_cast<tGBAutoAMT*>(inst);
    PTGearBox_GearsDeclQuants(m.B.Gears, "PT.GearBox.Auto_AMT.");
    DDefDouble(nullptr, "PT.C.Man.Trq_In2Out", "Nm", &m.Trq_In2Out, DVA_None);
    DDefDouble(nullptr, "PT.C.Man.Pos", "", &m.Pos, DVA_None);
    DDefDouble(nullptr, "PT.C.Man.Trq_fric", "Nm", &m.Fric.y, DVA_None);
    DDefDouble(nullptr, "PT.C.Man.Trq_max_fric", "Nm", &m.Fric.limit, DVA_None);
    DDefDouble(nullptr, "PT.C.Man.drotv_In2Out", "rad/s", &m.drotv, DVA_None);
    DDefDouble(nullptr, "PT.C.Man.drot_Stick", "rad", &m.drot_Stick, DVA_None);
}

// For a direct drive both clutch inertias are reported as 0, because New does not read them.
int PTGearBox_Auto_AMT_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tGBAutoAMT*>(inst);
    FILE* f = m ? modelCheckHead("Auto_AMT", m->B) : nullptr;
    if (!f)
        return -1;
    std::fprintf(f, "GearBox.Clutch.I_in =     %10.7f\n", m->cI_in);
    std::fprintf(f, "GearBox.Clutch.I_out =    %10.7f\n", m->cI_out);
    PTGearBox_ModelCheckRatios(f, m->B.Gears);
    return 0;
}

/* ---------------- Registrations ---------------- */

void PTGearBox_Automatic_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_Automatic_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_Automatic_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_Automatic_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_Automatic_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_Automatic_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_Automatic_StartCond);
    Model_RegisterStd(ModelClass_PTGearBox, "Automatic", &d);
}

void PTGearBox_Auto_Conv_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_Auto_Conv_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_Auto_Conv_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_Auto_Conv_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_Auto_Conv_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_Auto_Conv_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_Auto_Conv_StartCond);
    Model_RegisterStd(ModelClass_PTGearBox, "Auto_Conv", &d);
}

void PTGearBox_Auto_AMT_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_Auto_AMT_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_Auto_AMT_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_Auto_AMT_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_Auto_AMT_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_Auto_AMT_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_Auto_AMT_StartCond);
    Model_RegisterStd(ModelClass_PTGearBox, "Auto_AMT", &d);
}

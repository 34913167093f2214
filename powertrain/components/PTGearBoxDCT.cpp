/*
 * The gearbox kind "DCT": a dual-clutch transmission behind the engine (never a motor gearbox).
 * Two friction clutches on one drum drive two input shafts: shaft 1 carries gear 1, the odd
 * gears and the reverse gear, shaft 2 the even gears. The current gear (GearNo) is geared to the
 * output on its shaft; a pre-selected gear (GearNo_dis) on the other shaft pulls that shaft
 * towards its synchronous speed by the fraction nFit/1000 per sub-step. Both clutch torques reach
 * the output through their shafts' gears, so the torque hands over while the control unit
 * crosses the two clutch positions.
 *
 * Gear changes: a pre-selection is taken only while the target equals the current gear; a target
 * equal to the pre-selected gear swaps current and pre-selected gear in one sub-step (the clutch
 * named "ClutchIn" is then the other physical clutch); changes among reverse, neutral and gear 1
 * (all on shaft 1) and into neutral happen at once; any other target waits for its pre-selection.
 * A pre-selected reverse gear gives the idle shaft the backward ratio.
 *
 * Stick logic: at most one clutch sticks, and only while the other is open; a stuck clutch
 * releases only when both are open. Both clutches closed from the start therefore never stick
 * and transmit their friction characteristics alone.
 *
 * Threads: New, DeclQuants and Delete in the test-run start and end threads (they write the
 * instance and the quantities' addresses; the static spare receives them while an instance is
 * freed), Calc and the start conditions in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int MaxGears = PT_NGEARS - 1;
constexpr double StickPos = 0.01;
const char* const Name = "PowerTrain.GearBox DCT";

struct tDCTClutch {
    uint8_t    Stick;
    double     Pos;                /* 0 closed .. 1 open */
    double     I_out;              /* kgm2 */
    tSmoothSat Fric;               /* Nm over rad/s of slip */
    double     drotv;              /* rad/s, drum minus shaft */
    double     Trq;                /* Nm, transmitted */
    double     rot_in0, rot_out0;  /* rad, stick references of drum and shaft */
    double     drot;               /* rad, filtered torsion angle */
    double     rotv_in, rotv_out;  /* rad/s, published */
    double     Trq_in, Trq_out;    /* Nm, published */
};

struct tGearBoxDCT {
    int32_t nFGears;
    double  iFwd[PT_NGEARS];       /* gear k at index k, 0 neutral */
    int32_t nBGears;               /* 0 or 1 */
    double  iBwd[PT_NGEARS];       /* reverse at index 1 (negative) */
    int32_t GearTrg, GearTrg_dis;  /* clamped targets */
    double  Shaft_i[2];            /* ratio engaged on shaft 1 and shaft 2 */
    double  Sync;                  /* fraction of the speed gap closed per sub-step */
    double  Shaft_I_in[2];         /* kgm2 */
    double  I_out;                 /* kgm2 */
    double  Shaft_rotv[2];         /* rad/s */
    double  Shaft_rot[2];          /* rad */
    double  Shaft_Trq_in[2];       /* Nm, each clutch to its shaft */
    int32_t DragCurve;             /* 0 "Linear", 1 "Curve" */
    LinMap* Drag;                  /* rad/s -> Nm, owned */
    double  TrqLossCoeff;          /* Nm/(rad/s) */
    double  Shaft_Eta[2];          /* Nm, drag of each shaft */
    tPTGearBoxEff* Loss;           /* owned */
    tDCTClutch Cl[2];
    double  Clutch_I_in;           /* kgm2, drum */
    double  Clutch_c;              /* Nm/rad */
    tPTGearBoxParkLock* ParkLock;  /* owned */
};

tGearBoxDCT DCTSpare;

void declQuants(tGearBoxDCT* g)
{
    PTPrefix p("PT.GearBox.DCT.");
    tDDictPrefix* q = p.get();
    DDefDouble(q, "Clutch.1.rotv_in", "rad/s", &g->Cl[0].rotv_in, DVA_None);
    DDefDouble(q, "Clutch.2.rotv_in", "rad/s", &g->Cl[1].rotv_in, DVA_None);
    DDefDouble(q, "Clutch.1.rotv_out", "rad/s", &g->Cl[0].rotv_out, DVA_None);
    DDefDouble(q, "Clutch.2.rotv_out", "rad/s", &g->Cl[1].rotv_out, DVA_None);
    DDefDouble(q, "Clutch.1.Trq_in", "Nm", &g->Cl[0].Trq_in, DVA_None);
    DDefDouble(q, "Clutch.2.Trq_in", "Nm", &g->Cl[1].Trq_in, DVA_None);
    DDefDouble(q, "Clutch.1.Trq_out", "Nm", &g->Cl[0].Trq_out, DVA_None);
    DDefDouble(q, "Clutch.2.Trq_out", "Nm", &g->Cl[1].Trq_out, DVA_None);
    DDefDouble(q, "Shaft.1.rotv_in", "rad/s", &g->Shaft_rotv[0], DVA_None);
    DDefDouble(q, "Shaft.2.rotv_in", "rad/s", &g->Shaft_rotv[1], DVA_None);
    DDefDouble(q, "Shaft.1.Trq_in", "Nm", &g->Shaft_Trq_in[0], DVA_None);
    DDefDouble(q, "Shaft.2.Trq_in", "Nm", &g->Shaft_Trq_in[1], DVA_None);
    DDefDouble(q, "Shaft.1.i", "", &g->Shaft_i[0], DVA_None);
    DDefDouble(q, "Shaft.2.i", "", &g->Shaft_i[1], DVA_None);
    if (SimParam_IsAddQuant("GearBox-DCT")) {
        DDefDouble(q, "Shaft.1.Eta", "Nm", &g->Shaft_Eta[0], DVA_None);
        DDefDouble(q, "Shaft.2.Eta", "Nm", &g->Shaft_Eta[1], DVA_None);
    }
}

void freeDCT(tGearBoxDCT* g)
{
    /* the dictionary must never keep the address of freed memory */
    DCTSpare = tGearBoxDCT{};
    declQuants(&DCTSpare);
    PTGearBox_ParkLockDelete(g->ParkLock);
    PTGearBox_EffDelete(g->Loss);
    LinMap_Delete(g->Drag);
    delete g;
}

double readPositive(tInfo* inf, const std::string& key, double def, const char* what)
{
    double v = iGetDouble(inf, key.c_str());
    if (!(v > 0.0)) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
        v = def;
    }
    return v;
}

/* A one-column ratio table into tab[1..]: the count (0 when absent and optional), -1 after the
 * message when it has more than cap values. */
int readRatios(tInfo* inf, const std::string& key, bool required, double* tab, int cap, bool backward)
{
    int rows = 0;
    double* v = required ? iGetTable(inf, key.c_str(), 1, &rows) : iGetTableDef(inf, key.c_str(), nullptr, 1, &rows);
    if (!v)
        return 0;
    std::unique_ptr<double, decltype(&std::free)> own(v, &std::free);
    if (rows > cap) {
        if (backward)
            LogErrF(EC_Init, "%s: Wrong number of backward gears, got %d but only one possible", Name, rows);
        else
            LogErrF(EC_Init, "%s: Wrong number of forward gears, got %d (%d .. %d)", Name, rows, 0, MaxGears);
        return -1;
    }
    if (!PT_GearRatiosOk(Name, key.c_str(), v, rows, !backward))
        return -1;
    for (int k = 0; k < rows; k++)
        tab[k + 1] = v[k];
    return rows;
}

double ratioOf(const tGearBoxDCT& g, int gear)
{
    return gear < 0 ? g.iBwd[1] : g.iFwd[gear];
}

/* shaft 2 (index 1) carries the even gears above 1 */
int shaftOf(int gear)
{
    return gear > 1 && gear % 2 == 0 ? 1 : 0;
}

} // namespace

void PTGearBox_DCT_Delete(void* inst)
{
    if (inst)
        freeDCT(static_cast<tGearBoxDCT*>(inst));
}

void* PTGearBox_DCT_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    if (suffix && suffix[0] != '\0') {
        LogErrF(EC_Init, "%s: DCT model can only be used together with an engine", Name);
        return nullptr;
    }
    const int err0 = PT_ErrCount();
    auto* g = new (std::nothrow) tGearBoxDCT{};
    if (!g) {
        LogErrF(EC_Init, "%s: Out of memory.", Name);
        return nullptr;
    }
    auto fail = [g]() -> void* {
        freeDCT(g);
        return nullptr;
    };
    const std::string pre = "PowerTrain.GearBox.";
    g->Shaft_I_in[0] = readPositive(inf, pre + "Shaft1.I_in", 0.0001, "Gearbox input inertia");
    g->Shaft_I_in[1] = readPositive(inf, pre + "Shaft2.I_in", 0.0001, "Gearbox input inertia");
    g->I_out = readPositive(inf, pre + "I_out", 0.05, "Gearbox output inertia");
    const int nF = readRatios(inf, pre + "iForwardGears", true, g->iFwd, MaxGears, false);
    if (nF < 0)
        return fail();
    const int nB = readRatios(inf, pre + "iBackwardGears", false, g->iBwd, 1, true);
    if (nB < 0)
        return fail();
    g->nFGears = nF;
    g->nBGears = nB;
    cfg->nFGears = nF;
    cfg->nBGears = nB;
    for (int k = 0; k < PT_NGEARS; k++) {
        cfg->iForwardGears[k] = g->iFwd[k];
        cfg->iBackwardGears[k] = g->iBwd[k];
    }
    g->Loss = PTGearBox_EffNew(inf, nF, nB, pre.c_str(), Name);

    const std::string modeKey = pre + "TrqLossMode";
    const char* mode = iGetString(inf, modeKey.c_str());
    if (mode && std::strcmp(mode, "Linear") == 0) {
        g->TrqLossCoeff = iGetDouble(inf, (pre + "TrqLossCoeff").c_str());
    } else if (mode && std::strcmp(mode, "Curve") == 0) {
        g->DragCurve = 1;
        const std::string key = pre + "TrqLossMap";
        int rows = 0;
        float* t = iGetTableFloat(inf, key.c_str(), 2, &rows);
        std::unique_ptr<float, decltype(&std::free)> own(t, &std::free);
        if (t && rows > 0) {
            std::vector<float> x(rows), y(rows);
            for (int r = 0; r < rows; r++) {
                x[r] = static_cast<float>(t[r] * PT_RpmToRadS);
                y[r] = t[rows + r];
            }
            g->Drag = LinMap_NewFlt(x.data(), y.data(), rows, 0);
        }
        if (!g->Drag) {
            LogErrF(EC_Init, "%s: Can't initialize torque loss look-up table '%s'", Name, key.c_str());
            return fail();
        }
    } else if (mode) {
        LogErrF(EC_Init, "%s: Unknown value '%s' for '%s'", Name, mode, modeKey.c_str());
        return fail();
    }

    g->ParkLock = PTGearBox_ParkLockNew(inf, pre.c_str(), Name);
    const double nFit = iGetDouble(inf, (pre + "nFit").c_str());
    if (!(nFit > 0.0))
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", "nFit");
    g->Sync = nFit > 0.0 ? nFit / 1000.0 : 0.05;
    g->Clutch_I_in = readPositive(inf, pre + "Clutch.I_in", 0.0001, "Clutch input inertia");
    g->Cl[0].I_out = readPositive(inf, pre + "Clutch1.I_out", 0.0001, "Clutch output inertia");
    g->Cl[1].I_out = readPositive(inf, pre + "Clutch2.I_out", 0.0001, "Clutch output inertia");
    const double trqMax = std::clamp(iGetDouble(inf, (pre + "Clutch.Trq_max").c_str()), 1.0, 1e6);
    const double slope = std::clamp(iGetDouble(inf, (pre + "Clutch.slope").c_str()), 1.0, 1000.0);
    Num_SmoothSatInit(&g->Cl[0].Fric, slope, trqMax);
    Num_SmoothSatInit(&g->Cl[1].Fric, slope, trqMax);
    g->Clutch_c = std::clamp(iGetDouble(inf, (pre + "Clutch.c").c_str()), 0.001, 1e100);

    if (!g->Loss || !g->ParkLock || PT_ErrCount() != err0)
        return fail();
    cfg->GBKind = GBKind_AutoWithManual;
    cfg->ClKind = ClKind_DualFriction;
    if (PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0 || PT_ErrCount() != err0)
        return fail();
    g->Cl[0].Pos = g->Cl[1].Pos = 1.0;
    return g;
}

int PTGearBox_DCT_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    auto& g = *static_cast<tGearBoxDCT*>(inst);
    tDCTClutch* Cl = g.Cl;
    const int g0 = IF->GearNo;
    const int cur0 = shaftOf(g0);
    const double J[2] = {Cl[0].I_out + g.Shaft_I_in[0], Cl[1].I_out + g.Shaft_I_in[1]};
    const double Jd = IF->Inert_in + g.Clutch_I_in;
    double wd = IF->ClutchOut.rotv_in, qd = IF->ClutchOut.rot_in;

    IF->ClutchOut.Trq_in = IF->Clutch_dis_Out.Trq_in = IF->Trq_in;
    for (int k = 0; k < 2; k++) {
        Cl[k].Trq_in = IF->Trq_in;
        Cl[k].rotv_in = IF->rotv_in;
        Cl[k].rotv_out = g.Shaft_rotv[k];
    }

    Cl[cur0].Pos = IF->ClutchIn.Pos;
    Cl[1 - cur0].Pos = IF->Clutch_dis_In.Pos;
    for (int k = 0; k < 2; k++)
        Cl[k].drotv = wd - g.Shaft_rotv[k];

    /* stick states: one clutch at most, and only against an open partner */
    const bool closed0 = Cl[0].Pos <= StickPos, closed1 = Cl[1].Pos <= StickPos;
    auto release = [&](int k) {
        Cl[k].Stick = 0;
        Cl[k].rot_in0 = 0.0;
        Cl[k].rot_out0 = g.Shaft_rot[k];
    };
    if (Cl[0].Stick || Cl[1].Stick) {
        if (!closed0 && !closed1) {
            release(0);
            release(1);
        }
    } else if (closed0 != closed1) {
        const int k = closed0 ? 0 : 1;
        Cl[k].Stick = 1;
        Cl[k].rot_in0 = qd;
        Cl[k].rot_out0 = g.Shaft_rot[k];
        release(1 - k);
    } else if (!closed0) {
        release(0);
        release(1);
    }

    const bool running = SimCore.State >= SCState_StartWait && SimCore.State <= SCState_Simulate;
    for (int k = 0; k < 2; k++) {
        tDCTClutch& c = Cl[k];
        const double F = Num_SmoothSat(&c.Fric, c.drotv);
        const double trqMax = c.Fric.limit;
        if (c.Stick) {
            double phi = (qd - c.rot_in0) - (g.Shaft_rot[k] - c.rot_out0);
            if (std::fabs(g.Clutch_c * phi) > trqMax) {
                phi = std::copysign(trqMax / g.Clutch_c, phi);
                c.rot_in0 = qd - phi - (g.Shaft_rot[k] - c.rot_out0);
            }
            c.drot += 0.1 * (phi - c.drot);
        } else {
            c.drot -= 0.05 * c.drot;
        }
        if (!running)
            c.drot = 0.0;
        c.Trq = std::clamp(g.Clutch_c * c.drot + F, -trqMax, trqMax) * (1.0 - c.Pos);
        c.Trq_out = c.Trq;
        g.Shaft_Trq_in[k] = c.Trq;
    }

    const double a = (IF->Trq_in - Cl[0].Trq - Cl[1].Trq) / Jd;
    IF->Trq_SuppInert = Jd * a;
    wd += a * dt;
    qd += wd * dt;
    IF->ClutchOut.rotv_in = IF->Clutch_dis_Out.rotv_in = IF->rotv_in = wd;
    IF->ClutchOut.rot_in = IF->Clutch_dis_Out.rot_in = IF->rot_in = qd;
    IF->ClutchOut.Trq_out = Cl[cur0].Trq;
    IF->ClutchOut.i_TrqIn2Out = 1.0 - Cl[cur0].Pos;
    IF->Clutch_dis_Out.Trq_out = Cl[1 - cur0].Trq;
    IF->Clutch_dis_Out.i_TrqIn2Out = 1.0 - Cl[1 - cur0].Pos;

    /* gear selection */
    const int t = std::clamp(PT_GearTargetOrKeep(IF->GearNoTrg, g0), -g.nBGears, g.nFGears);
    const int tDis = std::clamp(PT_GearTargetOrKeep(IF->GearNoTrg_dis, IF->GearNo_dis), -g.nBGears,
                                g.nFGears);
    g.GearTrg = t;
    g.GearTrg_dis = tDis;
    if (t == g0) {
        IF->GearNo_dis = tDis;
    } else if (t == 0 || (g0 <= 1 && t <= 1)) {
        IF->GearNo = t;
    } else if (t == IF->GearNo_dis) {
        IF->GearNo_dis = g0;
        IF->GearNo = t;
    }
    const int G = IF->GearNo, D = IF->GearNo_dis;

    /* ratios and the gears the loss model sees, per shaft */
    int gearOf[2] = {0, 0};
    if (G == -1) {
        gearOf[0] = -1;
    } else if (G != 0) {
        const int cs = shaftOf(G);
        gearOf[cs] = G;
        gearOf[1 - cs] = D != G ? D : 0;
    }
    for (int k = 0; k < 2; k++) {
        g.Shaft_i[k] = gearOf[k] != 0 ? ratioOf(g, gearOf[k]) : 0.0;
        if (g.Shaft_i[k] == 0.0)
            gearOf[k] = 0;
    }
    IF->i = G == 0 ? 0.0 : ratioOf(g, G);

    for (int k = 0; k < 2; k++)
        g.Shaft_Eta[k] = g.DragCurve ? LinMap_Eval(g.Drag, g.Shaft_rotv[k]) : g.TrqLossCoeff * g.Shaft_rotv[k];

    const int cur = G == 0 ? 0 : shaftOf(G), oth = 1 - cur;
    auto freeShaft = [&](int k) { g.Shaft_rotv[k] += dt * (Cl[k].Trq - g.Shaft_Eta[k]) / J[k]; };
    if (G == 0) {
        IF->Inert_out = g.I_out;
        freeShaft(0);
    } else {
        IF->Inert_out = g.Shaft_i[0] * g.Shaft_i[0] * J[0] + g.Shaft_i[1] * g.Shaft_i[1] * J[1] + g.I_out;
        g.Shaft_rotv[cur] = IF->rotv_out * g.Shaft_i[cur];
    }
    if (D != 0)
        g.Shaft_rotv[oth] += (IF->rotv_out * g.Shaft_i[oth] - g.Shaft_rotv[oth]) * g.Sync;
    else
        freeShaft(oth);
    for (int k = 0; k < 2; k++)
        g.Shaft_rot[k] += g.Shaft_rotv[k] * dt;
    IF->ClutchOut.rotv_out = g.Shaft_rotv[cur];
    IF->ClutchOut.rot_out = g.Shaft_rot[cur];
    IF->Clutch_dis_Out.rotv_out = g.Shaft_rotv[oth];
    IF->Clutch_dis_Out.rot_out = g.Shaft_rot[oth];

    double T[2] = {0.0, 0.0}, eta = 1.0;
    for (int k = 0; k < 2; k++)
        PTGearBox_EffApply(g.Loss, gearOf[k], g.Shaft_i[k], Cl[k].Trq, g.Shaft_rotv[k], &T[k], &eta);
    IF->Trq_out = T[0] + T[1];
    IF->i_TrqIn2Out = IF->Trq_in != 0.0 ? IF->Trq_out / IF->Trq_in : IF->i;
    IF->Trq_out += PTGearBox_ParkLockCalc(g.ParkLock, IF);
    return 0;
}

int PTGearBox_DCT_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    auto& g = *static_cast<tGearBoxDCT*>(inst);
    const int G = std::clamp(sc->GearNo, -g.nBGears, g.nFGears);
    IF->GearNo = G;
    IF->rotv_out = sc->rotv_out;
    IF->i = G == 0 ? 0.0 : ratioOf(g, G);
    const int cs = shaftOf(G);
    g.Shaft_rotv[cs] = IF->ClutchOut.rotv_out = IF->rotv_out * IF->i;
    g.Shaft_rotv[1 - cs] = IF->Clutch_dis_Out.rotv_out = 0.0;
    IF->Clutch_dis_Out.rotv_in = sc->Engine_rotv;
    const double w = g.Cl[cs].Pos < 0.1 ? IF->rotv_out * IF->i : sc->Engine_rotv;
    IF->ClutchOut.rotv_in = IF->rotv_in = w;
    return 0;
}

void PTGearBox_DCT_DeclQuants(void* inst)
{
    if (inst)
        declQuants(static_cast<tGearBoxDCT*>(inst));
}

int PTGearBox_DCT_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* g = static_cast<tGearBoxDCT*>(inst);
    FILE* f = ModelCheck_GetFile();
    if (!g || !f)
        return -1;
    std::fprintf(f, "### GearBox.Kind = %s\n", "DCT");
    std::fprintf(f, "GearBox.I_in_1 =          %10.7f\n", g->Shaft_I_in[0]);
    std::fprintf(f, "GearBox.I_in_2 =          %10.7f\n", g->Shaft_I_in[1]);
    std::fprintf(f, "GearBox.I_out =           %10.7f\n", g->I_out);
    std::fprintf(f, "GearBox.Clutch.I_in =     %10.7f\n", g->Clutch_I_in);
    std::fprintf(f, "GearBox.Clutch.I_out_1 =  %10.7f\n", g->Cl[0].I_out);
    std::fprintf(f, "GearBox.Clutch.I_out_2 =  %10.7f\n", g->Cl[1].I_out);
    std::fprintf(f, "Ratio forward  gears [%d]: ", g->nFGears);
    for (int k = 1; k <= g->nFGears; k++)
        std::fprintf(f, "  %10.7f", g->iFwd[k]);
    std::fprintf(f, "\n");
    std::fprintf(f, "Ratio backward gears [%d]: ", g->nBGears);
    for (int k = 1; k <= g->nBGears; k++)
        std::fprintf(f, "  %10.7f", g->iBwd[k]);
    std::fprintf(f, "\n\n");
    return 0;
}

void PTGearBox_DCT_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_DCT_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_DCT_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_DCT_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_DCT_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_DCT_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_DCT_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTGearBox, "DCT", &d);
}

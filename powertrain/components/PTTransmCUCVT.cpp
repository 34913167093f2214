/*
 * The transmission control unit kind "CVT", the partner of the CVT gearbox behind a friction
 * start clutch. It drives off on the clutch (an integrator that opens near idle, closes at a
 * fixed rate while the slip is small and under a slip-torque control while it is large) and
 * sets the ratio target from the accelerator:
 *   - "SpeedEnv": an engine speed envelope over accelerator position and vehicle speed;
 *   - "SingleTrack": the engine's optimal operation line (power -> speed, built once from the
 *     engine's optimal torque curve), and the torque of that operating point asked of the engine.
 * Below 2.5 m/s, or while the clutch is more than 0.1 open, the unit asks for Ratio_max.
 *
 * Threads: New, DeclQuants and Delete in the test-run start and end threads (they write the
 * instance and the quantities' addresses; the static spare receives them while an instance is
 * freed), Calc and the start conditions in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const Name = "PowerTrain.TCU CVT";
constexpr int LinePoints = 1000;
constexpr double RadSToRpm = 9.549296586;

struct tTransmCUCVT {
    int32_t   SingleTrack;        /* 1 optimal operation line, 0 speed envelope */
    double    Ratio_max, Ratio_min;
    double    rotv_min;           /* rad/s, lowest target on the optimal line */
    double    rotv_max, rotv_idle;   /* rad/s, the engine's */
    LinMap2D* Envelope;           /* (position, m/s) -> rad/s, owned */
    LinMap*   Line;               /* W -> rad/s, owned */
    double    Eng_rotv_trg;       /* rpm */
    double    Eng_Trq_trg;        /* Nm */
    double    LoadEnv;            /* filtered accelerator (envelope) */
    double    Pwr_max;            /* W, end of the optimal line */
    double    rotv_Pwr_max;       /* rad/s */
    double    LoadLine;           /* filtered accelerator (optimal line) */
    double    PowerDemand;        /* W */
    double    omega_trg;          /* rad/s */
    double    Clutch_I;           /* 0 closed .. 1 open */
    double    Grad_open_minrotv;  /* 1/s */
    double    Grad_close;         /* 1/s */
    double    I_Trq;              /* 1/(Nm s) */
    double    rotv_lim_ctrl;      /* rad/s */
};

tTransmCUCVT CVTSpare;

void declQuants(tTransmCUCVT* c)
{
    if (!SimParam_IsAddQuant("TCU-CVT"))
        return;
    PTPrefix p("PT.TCU.CVT.");
    DDefDouble(p.get(), "Eng_rotv_trg", "rpm", &c->Eng_rotv_trg, DVA_None);
    DDefDouble(p.get(), "Eng_Trq_trg", "Nm", &c->Eng_Trq_trg, DVA_None);
    DDefDouble(p.get(), "PowerDemand", "W", &c->PowerDemand, DVA_None);
    DDefDouble(p.get(), "omega_trg", "rad/s", &c->omega_trg, DVA_None);
    DDefDouble(p.get(), "Clutch_I", "", &c->Clutch_I, DVA_None);
}

void freeCVT(tTransmCUCVT* c)
{
    declQuants(&CVTSpare);
    LinMap2D_Delete(c->Envelope);
    LinMap_Delete(c->Line);
    delete c;
}

/* The optimal operation line from the engine's optimal torque curve: 0 or -1 after the message. */
int buildLine(tTransmCUCVT* c)
{
    const LinMap* trqOpt = powerTrain.Engine.CfgIF.TrqOpt;
    if (!trqOpt) {
        LogErrF(EC_Init, "%s: Fuel consumption map or optimal torque look-up table missing in engine.", Name);
        return -1;
    }
    std::vector<float> w(LinePoints), P(LinePoints);
    const float step = static_cast<float>((c->rotv_max - c->rotv_idle) / (LinePoints - 1));
    w[0] = static_cast<float>(c->rotv_idle);
    for (int k = 1; k < LinePoints; k++)
        w[k] = w[k - 1] + step;
    /* the power must grow along the axis: a falling stretch is held just above the maximum */
    P[0] = 0.0f;
    double M = 0.0;
    int n = 0;
    for (int k = 1; k < LinePoints; k++) {
        const double p = LinMap_Eval(trqOpt, w[k]) * w[k];
        if (p > P[k - 1])
            n = k;
        if (p >= M) {
            M = p;
            P[k] = static_cast<float>(p);
        } else {
            P[k] = static_cast<float>(M + 0.001);
        }
    }
    c->Pwr_max = P[n];
    c->rotv_Pwr_max = w[n];
    c->Line = n > 1 ? LinMap_NewFlt(P.data(), w.data(), n, 0) : nullptr;
    if (!c->Line) {
        LogErrF(EC_Init, "%s: Optimal operation line couldn't be initialized.", Name);
        return -1;
    }
    return 0;
}

int readEnvelope(tInfo* inf, tTransmCUCVT* c)
{
    const char* key = "PowerTrain.TCU.SpeedEnvelope";
    const char** lines = iGetTextOpt(inf, key);
    std::unique_ptr<const char*, decltype(&std::free)> own(lines, &std::free);
    MData* md = lines ? MData_NewFromXYZLines(lines, Name, "position", "velocity", 0, 1.0, PT_KmhToMS, PT_RpmToRadS,
                                              0.001)
                      : nullptr;
    if (md) {
        c->Envelope = LinMap2D_NewFromMData(md, 1, 1);
        MData_Delete(md);
    }
    if (!c->Envelope) {
        LogErrF(EC_Init, "%s: can't initialize 2D speed envelope map '%s'", Name, key);
        return -1;
    }
    return 0;
}

} // namespace

void PTTransmCU_CVT_Delete(void* inst)
{
    if (inst)
        freeCVT(static_cast<tTransmCUCVT*>(inst));
}

void* PTTransmCU_CVT_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    if (cfg->GearBox.GBKind < GBKind_AutoNoManual) {
        LogErrF(EC_Init, "%s: Please select a gearbox model with CVT.", Name);
        if (cfg->ClKind != ClKind_Friction)
            LogErrF(EC_Init, "%s: Please select the clutch model 'Friction'", Name);
        return nullptr;
    }
    if (cfg->ClKind != ClKind_Friction) {
        LogErrF(EC_Init, "%s: Please select the clutch model 'Friction'", Name);
        return nullptr;
    }
    auto* c = new (std::nothrow) tTransmCUCVT{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", Name);
        return nullptr;
    }
    const char* mode = iGetStringDef(inf, "PowerTrain.TCU.ControlMode", "SpeedEnv");
    c->SingleTrack = mode && std::strcmp(mode, "SingleTrack") == 0;
    c->Ratio_max = cfg->GearBox.iForwardGears[0];
    c->Ratio_min = cfg->GearBox.iForwardGears[1];
    auto d = [&](const char* k, double def) {
        return iGetDoubleDef(inf, (std::string("PowerTrain.TCU.ClCtrl.") + k).c_str(), def);
    };
    c->Grad_open_minrotv = d("Grad_open_minrotv", 10.0);
    c->Grad_close = d("Grad_close", 15.0);
    c->I_Trq = d("I_Trq", 0.1);
    c->rotv_lim_ctrl = d("rotv_lim_ctrl", 100.0) * PT_RpmToRadS;
    c->Clutch_I = 1.0;
    c->rotv_max = powerTrain.Engine.CfgIF.rotv_max;
    c->rotv_idle = powerTrain.Engine.CfgIF.rotv_idle;
    bool ok;
    if (c->SingleTrack) {
        c->rotv_min = iGetDoubleDef(inf, "PowerTrain.TCU.rotv_min", 1200.0) * PT_RpmToRadS;
        ok = buildLine(c) == 0;
        if (!ok)
            LogErrF(EC_Init, "%s: Power Map couldn't be created", Name);
    } else {
        ok = readEnvelope(inf, c) == 0;
    }
    if (!ok || PT_ErrCount() != err0) {
        freeCVT(c);
        return nullptr;
    }
    cfg->AutoWithMan = 0;
    return c;
}

int PTTransmCU_CVT_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    auto& c = *static_cast<tTransmCUCVT*>(inst);
    tPTTransmCUGearBoxOut& out = IF->GearBoxOut;
    const int sel = IF->SelectorCtrl;
    if (!IF->Ignition) {
        out.GearNoTrg = 0;
        out.i_trg = c.Ratio_max;
        IF->ClutchOut.Pos = 1.0;
        out.set_ParkBrake = sel == -9;
        out.Trq_DriveSrc_trg = PT_NOTSET_D;
        return 0;
    }

    /* driving-off clutch */
    if (IF->ClutchOut.Pos != PT_NOTSET_D)
        c.Clutch_I = IF->ClutchOut.Pos;
    const double we = std::fabs(IF->ClutchIn.rotv_in);
    if (we < 1.01 * c.rotv_idle)
        c.Clutch_I += c.Grad_open_minrotv * dt;
    else if (std::fabs(IF->ClutchIn.rotv_in - IF->ClutchIn.rotv_out) > c.rotv_lim_ctrl)
        c.Clutch_I -= (IF->ClutchIn.Trq_in - IF->ClutchIn.Trq_out) * c.I_Trq * dt;
    else
        c.Clutch_I -= c.Grad_close * dt;
    c.Clutch_I = std::clamp(c.Clutch_I, 0.0, 1.0);
    IF->ClutchOut.Pos = c.Clutch_I;

    const double f = dt / (dt + 0.1);
    const double v = Vehicle.v;
    const bool drivingOff = v < 2.5 || IF->ClutchOut.Pos > 0.1;
    const double wOut = IF->GearBoxIn.rotv_out;
    const double i = IF->GearBoxIn.i;
    const bool outside = out.i_trg != PT_NOTSET_D;

    if (!c.SingleTrack) {
        if (outside)
            return 0;
        if (sel > 0) {
            c.LoadEnv += (IF->Load - c.LoadEnv) * f;
            if (drivingOff) {
                out.i_trg = c.Ratio_max;
            } else {
                const double w = LinMap2D_Eval(c.Envelope, c.LoadEnv, v);
                c.Eng_rotv_trg = w * RadSToRpm;
                /* a standing output cannot take a ratio from the speeds: keep the current one */
                const double r = wOut != 0.0 ? i + (w / wOut - i) * f : i;
                out.i_trg = std::clamp(r, c.Ratio_min, c.Ratio_max);
            }
        } else if (sel == -1) {
            out.i_trg = -c.Ratio_max;
        } else {
            out.i_trg = 0.0;
            if (sel == -9)
                out.set_ParkBrake = 1;
        }
        return 0;
    }

    c.LoadLine += (IF->Load - c.LoadLine) * f;
    c.PowerDemand = c.LoadLine * c.Pwr_max;
    c.omega_trg = std::max(LinMap_Eval(c.Line, c.PowerDemand), c.rotv_min);
    c.Eng_rotv_trg = c.omega_trg * RadSToRpm;
    if (!outside) {
        if (sel == -1) {
            out.i_trg = -c.Ratio_max;
        } else if (sel <= 0) {
            out.i_trg = 0.0;
            if (sel == -9)
                out.set_ParkBrake = 1;
        } else if (drivingOff) {
            out.i_trg = c.Ratio_max;
        } else {
            const double r = wOut != 0.0 ? i + (c.omega_trg / wOut - i) * f : i;
            if (r > c.Ratio_max) {
                out.i_trg = c.Ratio_max;
            } else if (r < c.Ratio_min) {
                out.i_trg = c.Ratio_min;
                if (wOut * c.Ratio_min > c.omega_trg) {
                    c.omega_trg = wOut * c.Ratio_min;
                    c.Eng_rotv_trg = c.omega_trg * RadSToRpm;
                }
            } else {
                out.i_trg = r;
            }
        }
    }
    if (we < c.rotv_idle + 10.0 || PowerTrain.EngineIF.Trq < 0.1 || c.omega_trg <= 0.0) {
        c.Eng_Trq_trg = out.Trq_DriveSrc_trg = PT_NOTSET_D;
    } else {
        c.Eng_Trq_trg = out.Trq_DriveSrc_trg = c.PowerDemand / c.omega_trg;
    }
    return 0;
}

int PTTransmCU_CVT_StartCond(void*, const int*, tPTTransmCUIF* IF)
{
    IF->GearBoxOut.GearNoTrg = 1;
    return 0;
}

void PTTransmCU_CVT_DeclQuants(void* inst)
{
    if (inst)
        declQuants(static_cast<tTransmCUCVT*>(inst));
}

void PTTransmCU_CVT_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTTransmCU_CVT_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTTransmCU_CVT_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTTransmCU_CVT_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTTransmCU_CVT_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTTransmCU_CVT_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTTransmCU, "CVT", &d);
}

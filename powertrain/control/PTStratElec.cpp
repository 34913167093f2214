/*
 * The electric part of the strategy library: regenerative braking and drag, electric driving,
 * the battery management (an SOC and a net-power integrator per voltage level that load the
 * engine with a charging torque and feed the low-voltage net by the DC/DC converter), the
 * machine efficiency and battery limits, the exploited-power figure and the consumption
 * counters.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptStratInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "powertrain/frame/ptFrameInt.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

using ptstrat::Keys;
using ptstrat::alloc;

// One over 3.6e6, so it turns watt-seconds into kWh: 3.6 million of them give 1.0.
constexpr double kJ2kWh = 2.7778e-7;   /* as the consumption figures have always used it */

double socOf(const tPTControlIF* IF, int level)
{
    return level != 0 ? IF->BattHVIn.SOC : IF->BattLVIn.SOC;
}

// Judges the thresholds against the battery level the machine hangs on. It just logs; the caller
// keeps the values as read.
void socWarn(const tPTControlCfgIF* cfg, const char* name, const char* mode, int level, double in, double out)
{
    const double lo = level != 0 ? cfg->BattHV.SOC_min : cfg->BattLV.SOC_min;
    const double hi = level != 0 ? cfg->BattHV.SOC_max : cfg->BattLV.SOC_max;
    if (in < lo || in > hi)
        LogWarnF(EC_Init, "%s %s mode: SOC_lim_in is outside of battery SOC limits", name, mode);
    if (out < lo || out > hi)
        LogWarnF(EC_Init, "%s %s mode: SOC_lim_out is outside of battery SOC limits", name, mode);
}

double sym(double x, double lim)
{
    // The generator limit usually arrives negative, and std::clamp needs its lower bound not above
    // the upper one, so the magnitude spans the range.
    const double a = std::fabs(lim);
    return std::clamp(x, -a, a);
}

} // namespace

/* ======================= Electric modes ======================= */

tPTStratRegBrake* PTStrat_RegBrake_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                       int m)
{
    auto* b = alloc<tPTStratRegBrake>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, std::string(prefix) + "RegBrake.");
    // An inactive block is still returned as a valid record, since null means a failed allocation.
    // The Check function answers 0 for it.
    b->Active = k.i("Active", 1);
    if (!b->Active)
        return b;
    b->Machine = m;
    b->nWheels = cfg->nWheels;
    b->BattLevel = PTStrat_MachCfg(cfg, m).Level;
    const double s = k.d("SOC_lim", 75.0), r = k.d("SOC_lim_range", 5.0);
    // Charging modes start below the band and end above it: 75 with range 5 enters up to 72.5 and
    // holds up to 77.5, so the mode does not flicker around one threshold.
    b->SOC_lim_in = s - r / 2;
    b->SOC_lim_out = s + r / 2;
    // The parameter is in km/h, the vehicle velocity in m/s: 2.0 becomes about 0.56.
    b->v_lim = k.d("v_lim", 2.0) / 3.6;
    b->Trq_RegBrake_lim = k.d("Trq_RegBrake_lim", 2.0);
    socWarn(cfg, name, "RegBrake", b->BattLevel, b->SOC_lim_in, b->SOC_lim_out);
    return b;
}

tPTStratRegDrag* PTStrat_RegDrag_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg, int m)
{
    auto* b = alloc<tPTStratRegDrag>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, std::string(prefix) + "RegDrag.");
    b->Active = k.i("Active", 1);
    if (!b->Active)
        return b;
    b->Machine = m;
    b->BattLevel = PTStrat_MachCfg(cfg, m).Level;
    b->v_lim = k.d("v_lim", 5.0) / 3.6;
    // The sign of the parameter does not matter; PTStrat_RegDrag_Check negates the magnitude
    // itself.
    b->Trq_RegDrag_lim = std::fabs(k.d("Trq_RegDrag_lim", 2.0));
    const double s = k.d("SOC_lim", 75.0), r = k.d("SOC_lim_range", 5.0);
    b->SOC_lim_in = s - r / 2;
    b->SOC_lim_out = s + r / 2;
    socWarn(cfg, name, "RegDrag", b->BattLevel, b->SOC_lim_in, b->SOC_lim_out);
    return b;
}

tPTStratElecDrive* PTStrat_ElecDrive_New(tInfo* inf, const char* prefix, const char* name, tPTControlCfgIF* cfg,
                                         int m)
{
    auto* b = alloc<tPTStratElecDrive>(name);
    if (!b)
        return nullptr;
    const Keys k(inf, std::string(prefix) + "ElecDrive.");
    b->Active = k.i("Active", 1);
    if (!b->Active)
        return b;
    b->Machine = m;
    b->BattLevel = PTStrat_MachCfg(cfg, m).Level;
    const double v = k.d("v_lim", 50.0), vr = k.d("v_lim_range", 5.0);
    // Electric driving starts below the speed band and ends above it: 50 with range 5 enters up to
    // 47.5 km/h and holds up to 52.5 km/h, both stored in m/s.
    b->v_lim_in = (v - vr / 2) / 3.6;
    b->v_lim_out = (v + vr / 2) / 3.6;
    b->TrqFac_lim_in = std::clamp(k.d("TrqFac_lim_in", 100.0) / 100.0, 0.0, 1.0);
    b->TrqFac_lim_out = std::clamp(k.d("TrqFac_lim_out", 90.0) / 100.0, 0.0, 1.0);
    const double s = k.d("SOC_lim", 40.0), r = k.d("SOC_lim_range", 5.0);
    // This mode drains the battery, so the band is mirrored against the regenerative modes: 40
    // with range 5 enters from 42.5 and holds down to 37.5.
    b->SOC_lim_in = s + r / 2;
    b->SOC_lim_out = s - r / 2;
    socWarn(cfg, name, "ElecDrive", b->BattLevel, b->SOC_lim_in, b->SOC_lim_out);
    return b;
}

// Returns 1 when regenerative braking may run. The current mode picks the SOC threshold, the wide
// one while RegBrake is already active; a positive demand D or a nonzero S rules it out.
int PTStrat_RegBrake_Check(const tPTStratRegBrake* b, const tPTControlIF* IF, int mode, double D, int S)
{
    if (!b || !b->Active || S)
        return 0;
    const bool own = mode == StratMode_RegBrake;
    if (socOf(IF, b->BattLevel) > (own ? b->SOC_lim_out : b->SOC_lim_in) || D > 0.0 || IF->Velocity < b->v_lim)
        return 0;
    // The wheel count bounds the index into WheelIn. One wheel asking for more than the limit is
    // enough.
    const int n = std::clamp(b->nWheels, 0, static_cast<int>(PT_NWHEELS));
    for (int w = 0; w < n; w++)
        if (IF->WheelIn[w].Trq_BrakeReg_trg > b->Trq_RegBrake_lim)
            return 1;
    return 0;
}

int PTStrat_RegDrag_Check(const tPTStratRegDrag* b, const tPTControlIF* IF, int mode, double D, int S)
{
    if (!b || !b->Active || S)
        return 0;
    const bool own = mode == StratMode_RegDrag;
    // The entry speed applies just to starting the mode. Once in RegDrag it holds down to
    // standstill, and the demand may rise to zero: with the default 2.0 it enters at D below -2
    // and stays at -1.
    if (socOf(IF, b->BattLevel) > (own ? b->SOC_lim_out : b->SOC_lim_in) || IF->Velocity < (own ? 0.0 : b->v_lim))
        return 0;
    return own ? D <= 0.0 : D < -b->Trq_RegDrag_lim;
}

int PTStrat_ElecDrive_Check(const tPTStratElecDrive* b, const tPTControlIF* IF, int mode, double D, int S)
{
    if (!b || !b->Active || S)
        return 0;
    const bool own = mode == StratMode_ElecDrive;
    // The cast serves the accessor's signature; the input is just read here. TrqMot_max is the
    // limit as it stands now, so a limit already narrowed by the battery also narrows electric
    // driving.
    const double mot = PTStrat_MachIn(const_cast<tPTControlIF*>(IF), b->Machine).TrqMot_max;
    return socOf(IF, b->BattLevel) >= (own ? b->SOC_lim_out : b->SOC_lim_in) &&
           IF->Velocity <= (own ? b->v_lim_out : b->v_lim_in) &&
           std::fabs(D) <= (own ? b->TrqFac_lim_out : b->TrqFac_lim_in) * mot;
}

void PTStrat_RegBrake_Calc(const tPTStratRegBrake* b, tPTControlIF* IF, const tPTStratRatioTable* rt, double D,
                           double X, int E, int S)
{
    // Sets the machine torque from the wheels' brake requests. E zero means the engine follows D
    // meanwhile; E nonzero means the machine also takes over the drag share X.
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    if (S) {
        mo.Trq_trg = 0.0;
        return;
    }
    const tPTControlMachineIn& mi = PTStrat_MachIn(IF, b->Machine);
    // Row 0 of the ratio table belongs to machine -1, motor k has row k + 1.
    const int row = b->Machine < 0 ? 0 : std::min(b->Machine, PT_NMOTORS - 1) + 1;
    const int n = std::clamp(b->nWheels, 0, static_cast<int>(PT_NWHEELS));
    double W = 0.0;
    bool any = false;
    for (int w = 0; w < n; w++) {
        // The second half of a row holds the ratios effective through the clutch. A zero ratio
        // means no torque reaches that wheel, and skipping it also avoids the division by zero.
        const double ratio = rt ? rt->r[row][PT_NWHEELS + w] : 0.0;
        if (ratio == 0.0)
            continue;
        const double t = std::fabs(IF->WheelIn[w].Trq_BrakeReg_trg / ratio);
        // The smallest machine torque wins, so no driven wheel is braked beyond its request: 300
        // and 200 Nm at ratio 10 need 30 and 20, and 20 is taken.
        W = any ? std::min(W, t) : t;
        any = true;
    }
    const bool fwd = mi.rotv >= 0.0;
    // Braking torque opposes the rotation, hence negative when the machine turns forward or stands
    // still.
    W = fwd ? -W : W;
    const double G = std::fabs(mi.TrqGen_max);
    if (!E) {
        mo.Trq_trg = std::clamp(W, -G, G);
        // The inner maximum keeps the clamp range valid even if the full-load torque lies below
        // the drag torque.
        IF->EngineOut.Trq_trg =
            std::clamp(D, IF->EngineIn.TrqDrag, std::max(IF->EngineIn.TrqDrag, IF->EngineIn.TrqFull));
        return;
    }
    // The drag share adds to the braking in its direction: W = -20 and X = -5 give -25 going
    // forward. The generator limit is applied after the sum.
    if (D < 0.0)
        W = fwd ? W - std::fabs(X) : W + std::fabs(X);
    mo.Trq_trg = std::clamp(W, -G, G);
}

void PTStrat_RegDrag_Calc(const tPTStratRegDrag* b, tPTControlIF* IF, double D, int S)
{
    PTStrat_MachOut(IF, b->Machine).Trq_trg = S ? 0.0 : sym(D, PTStrat_MachIn(IF, b->Machine).TrqGen_max);
}

void PTStrat_ElecDrive_Calc(const tPTStratElecDrive* b, tPTControlIF* IF, double D, int S)
{
    PTStrat_MachOut(IF, b->Machine).Trq_trg = S ? 0.0 : sym(D, PTStrat_MachIn(IF, b->Machine).TrqMot_max);
}

void PTStrat_RegBrake_Delete(tPTStratRegBrake* b)
{
    // Null is harmless here, which deleteMotorBlocks relies on when newMotorBlocks stopped halfway
    // and left empty slots.
    delete b;
}
void PTStrat_RegDrag_Delete(tPTStratRegDrag* b)
{
    delete b;
}
void PTStrat_ElecDrive_Delete(tPTStratElecDrive* b)
{
    delete b;
}

/* ======================= Battery management ======================= */

tPTStratBattMan* PTStrat_BattMan_New(tInfo* inf, tPTControlCfgIF* cfg, const char* name, int m, int MachineCharge,
                                     int DCDC, int EngTrqOnly)
{
    auto* b = alloc<tPTStratBattMan>(name);
    if (!b)
        return nullptr;
    const std::string base = std::string(name) + ".BattMan.";
    // Stored before the Active test because PTStrat_BattMan_Calc looks up the machine for an
    // inactive block too.
    b->Machine = std::clamp(m, -1, PT_NMOTORS - 1);
    b->Active = Keys(inf, base).i("Active", 1);
    if (!b->Active)
        return b;
    b->MachineCharge = MachineCharge;
    b->DCDC = DCDC;
    b->EngTrqOnly = EngTrqOnly;
    b->BattLevel = PTStrat_MachCfg(cfg, b->Machine).Level;
    auto rec = [&](tPTStratBattManRec& r, const char* lvl, double socMin) {
        const Keys k(inf, base + lvl);
        // Charging power is negative throughout the battery management. The parameter is in kW and
        // its sign is ignored: 2.0 becomes -2000 W.
        r.Pwr_Gen_max = -1000.0 * std::fabs(k.d("Pwr_Gen_max", 2.0));
        r.SOC_trg = k.d("SOC_trg", 70.0);
        r.i_SOC = k.d("i_SOC", 50.0);
        r.i_Pwr = k.d("i_Pwr", 1.0);
        r.SOC_min = socMin;
    };
    rec(b->LV, "LV.", cfg->BattLV.SOC_min);
    rec(b->HV, "HV.", cfg->BattHV.SOC_min);
    return b;
}

namespace {
/* Steps a and b of the integrators with the level's SOC and net power. */
void integrate(tPTStratBattManRec& R, double soc, double P, double dt)
{
    // Below the target the SOC integrator winds towards more charging: SOC 68 against 70 with
    // i_SOC 50 and dt 0.01 adds -1 W per step, down to Pwr_Gen_max.
    if (soc < R.SOC_trg) {
        R.Int_SOC = std::clamp(R.Int_SOC + R.i_SOC * (soc - R.SOC_trg) * dt, R.Pwr_Gen_max, 0.0);
    } else {
        // At the target the charging power built up so far moves to the power integrator, so the
        // sum of both does not jump when the SOC part is zeroed.
        R.Int_Pwr += R.Int_SOC;
        R.Int_SOC = 0.0;
    }
    // A positive net power P is a drain and raises the charging until P is balanced; a negative P
    // unwinds it. Each integrator is limited on its own, so their sum can reach twice Pwr_Gen_max
    // and the caller limits it again.
    R.Int_Pwr = std::clamp(R.Int_Pwr - R.i_Pwr * P * dt, R.Pwr_Gen_max, 0.0);
}
void clearInt(tPTStratBattManRec& R)
{
    R.Int_SOC = 0.0;
    R.Int_Pwr = 0.0;
}
} // namespace

// Expects the engine torque target of this cycle to be set already, since the charging load is
// added on top of it.
void PTStrat_BattMan_Calc(tPTStratBattMan* b, tPTControlIF* IF, int mode, double dt)
{
    tPTControlMachineOut& mo = PTStrat_MachOut(IF, b->Machine);
    const tPTControlMachineIn& mi = PTStrat_MachIn(IF, b->Machine);
    if (!b->Active) {
        clearInt(b->LV);
        clearInt(b->HV);
        IF->PwrSupplyOut.Pwr_HV1toLV_trg = 0.0;
        // In the other modes the machine target is left as it is, and with EngTrqOnly it is left
        // in every mode.
        if (mode == StratMode_EngDrive && !b->EngTrqOnly)
            mo.Trq_trg = 0.0;
        return;
    }
    if (b->MachineCharge) {
        const bool hv = b->BattLevel != 0;
        tPTStratBattManRec& R = hv ? b->HV : b->LV;
        const double n = mi.rotv;
        if (mode != StratMode_EngDrive) {
            clearInt(R);
        } else if (n > 0.0 && !b->Suspend) {
            const double soc = hv ? IF->BattHVIn.SOC : IF->BattLVIn.SOC;
            const double P = hv ? IF->PwrSupplyIn.Pwr_HV1 : IF->PwrSupplyIn.Pwr_LV;
            integrate(R, soc, P, dt);
            // Power to torque: -2000 W at 200 rad/s gives -10 Nm.
            const double H = std::clamp(R.Int_SOC + R.Int_Pwr, R.Pwr_Gen_max, 0.0) / n;
            // Negative while the engine has torque to spare, positive when its target exceeds full
            // load.
            const double U = IF->EngineOut.Trq_trg - IF->EngineIn.TrqFull;
            if (b->EngTrqOnly) {
                IF->EngineOut.Trq_trg -= std::max(H, U);
            } else {
                // With negative charging torques the maximum is the weakest one. H = -15 and U =
                // -10 give M = -10, which lifts the engine target from 90 to its full 100. A
                // target of 110 gives M = 10, so the engine drops to 100 and the machine drives
                // with 10.
                const double M = std::max({H, mi.TrqGen_max, U});
                IF->EngineOut.Trq_trg -= M;
                mo.Trq_trg = M;
            }
        } else {
            clearInt(R);
            if (!b->EngTrqOnly)
                mo.Trq_trg = 0.0;
        }
    }
    if (b->DCDC) {
        // An HV battery at its minimum must not feed the low-voltage net. Clearing the integrators
        // makes the converter start again from zero afterwards.
        if (IF->BattHVIn.SOC <= b->HV.SOC_min) {
            clearInt(b->LV);
            IF->PwrSupplyOut.Pwr_HV1toLV_trg = 0.0;
        } else {
            integrate(b->LV, IF->BattLVIn.SOC, IF->PwrSupplyIn.Pwr_LV, dt);
            // The integrators are zero or negative while the converter target counts positive from
            // HV to LV, so -500 becomes 500 W.
            IF->PwrSupplyOut.Pwr_HV1toLV_trg = -std::clamp(b->LV.Int_SOC + b->LV.Int_Pwr, b->LV.Pwr_Gen_max, 0.0);
        }
    }
}

void PTStrat_BattMan_Delete(tPTStratBattMan* b)
{
    delete b;
}

/* ======================= Machine helpers ======================= */

double PTStrat_MachineEfficiency(const tPTControlMachineIn* in)
{
    // Motoring divides mechanical by electrical power, generating the reverse: 8 kW out of 10 kW
    // is 0.8 either way. Near zero, or when the signs disagree, the quotient means nothing and 1.0
    // stands.
    const double Pm = in->rotv * in->Trq, Pe = in->PwrElec;
    double eta = 1.0;
    if (Pm < -0.001 && Pe < -0.001)
        eta = Pe / Pm;
    else if (Pm > 0.001 && Pe > 0.001)
        eta = Pm / Pe;
    return std::clamp(eta, 0.0, 1.0);
}

// Narrows the machine's torque limits to what the battery can still give or take beside the other
// consumers, and returns the battery's own generator limit, not the stored one.
double PTStrat_MachineLimitsByBattery(tPTControlIF* IF, int m, int HV)
{
    tPTControlMachineIn& mi = PTStrat_MachIn(IF, m);
    double L = HV ? IF->BattHVIn.Pwr_max : IF->BattLVIn.Pwr_max;
    // What the rest of the net draws, this machine taken out.
    const double O = (HV ? IF->PwrSupplyIn.Pwr_HV1 : IF->PwrSupplyIn.Pwr_LV) - mi.PwrElec;
    L -= 50.0;
    // With L = 10000 and other consumers at 1000 W, the machine may draw 9000 W or feed back 11000
    // W, as the consumers absorb part of it.
    double G = std::min(-L - O, 0.0), M = std::max(L - O, 0.0);
    const double Pm = mi.rotv * mi.Trq, Pe = mi.PwrElec;
    const bool clear = (Pm < -0.001 && Pe < -0.001) || (Pm > 0.001 && Pe > 0.001);
    const double eta = PTStrat_MachineEfficiency(&mi);
    if (clear && eta > 0.0) {
        // From electrical to shaft power: losses let the generator take more at the shaft and
        // leave the motor less. At 0.9, 9000 W become 8100 and -11000 W about -12222.
        G /= eta;
        M *= eta;
    }
    // The floor avoids dividing by zero at standstill.
    const double s = std::max(std::fabs(mi.rotv), 1e-5);
    mi.TrqMot_max = std::min(mi.TrqMot_max, M / s);
    mi.TrqGen_max = std::max(mi.TrqGen_max, G / s);
    return G / s;
}

void PTStrat_PwrExploited_Calc(const tPTControlIF* IF, double dt)
{
    // A reference to the published figure, which is also the memory of the filter at the end.
    double& a = ptControl.PwrExploited;
    if (IF->OperationState != PTOperState_Drive || !IF->CfgIF) {
        a = 0.0;
        return;
    }
    const tPTControlCfgIF& cfg = *IF->CfgIF;
    const int nMot = std::clamp(cfg.nMotor, 0, static_cast<int>(PT_NMOTORS));
    double b;
    if (cfg.PTKind == PTKind_HEV_Serial || cfg.PTKind == PTKind_BEV) {
        if (nMot == 0) {
            a = 0.0;
            return;
        }
        double A = 0.0, U = 0.0;
        for (int k = 0; k < nMot; k++) {
            const auto& m = IF->MotorIn[k];
            // The speed floor keeps the available power from vanishing at standstill.
            A += std::max(m.rotv, 10.4719755) * m.TrqMot_max;
            U += m.Trq * m.rotv;
        }
        if (A == 0.0) {
            a = 0.0;
            return;
        }
        b = U / A * 100.0;
    } else {
        if (!cfg.Engine.TrqFull) {
            a = 0.0;
            return;
        }
        const int mode = ptControl.StrategyMode;
        if (mode == StratMode_EngStart || mode == StratMode_EngStop) {
            // Feeding back the old value holds the figure during engine start and stop.
            b = a;
        } else {
            double A;
            // The range test relies on the numeric order of the strategy modes. Inside it the
            // engine is rated at its present speed, elsewhere by its peak power, which
            // PTConsump_New must have computed.
            if (mode >= StratMode_LoadShift && mode <= StratMode_EngDrive) {
                const double s = std::max(IF->EngineIn.rotv, 104.719755);
                A = s * LinMap_Eval(cfg.Engine.TrqFull, s);
            } else {
                A = ptControl.EnginePwr_max;
            }
            if (A == 0.0) {
                a = 0.0;
                return;
            }
            // Engine braking counts as zero, while the electric machines count signed, so
            // generating lowers the figure.
            double U = std::max(IF->EngineIn.rotv * IF->EngineIn.Trq, 0.0) + IF->ISGIn.Trq * IF->ISGIn.rotv;
            for (int k = 0; k < nMot; k++)
                U += IF->MotorIn[k].Trq * IF->MotorIn[k].rotv;
            b = U / A * 100.0;
        }
    }
    // First-order smoothing with a time constant of 0.1 s: at dt 0.01 a step covers about 9
    // percent of the gap. The factor stays below 1, so a long step cannot overshoot.
    a += (b - a) * dt / (0.1 + dt);
}

/* ======================= Consumption ======================= */

int PTConsump_New(tPTConsump* C, tInfo*, const char*, const char*, tPTControlCfgIF* cfg, int fuel, int elec)
{
    std::memset(C, 0, sizeof *C);
    // Done before the early return, because PTStrat_PwrExploited_Calc needs the peak power even
    // without any counter. It stays -1 when there is no full-load curve.
    ptControl.EnginePwr_max = -1.0;
    if (const LinMap* full = cfg->Engine.TrqFull) {
        double best = 0.0;
        for (double w = cfg->Engine.rotv_idle; w < cfg->Engine.rotv_max; w += 0.104719755)
            best = std::max(best, w * LinMap_Eval(full, w));
        ptControl.EnginePwr_max = best;
    }
    if (!fuel && !elec)
        return -1;
    C->Fuel.On = fuel;
    C->Elec.On = elec;
    C->Comb_F.On = C->Comb_E.On = fuel && elec;
    C->Fuel_l2kWh = cfg->Engine.Fuel_l2kWh;
    // Without a conversion value the electric share adds nothing to the combined litres, and no
    // division by zero occurs.
    C->kWh2l = C->Fuel_l2kWh != 0.0 ? 1.0 / C->Fuel_l2kWh : 0.0;
    PTPrefix p("PT.Control.Consump.");
    DDefStates(DDefInt(p.get(), "Reset", "", &C->Reset, DVA_VC), 2, 0);
    auto grp = [&](const char* g, tPTConsumpGroup& G, const char* rate, const char* abs) {
        if (!G.On)
            return;
        const std::string s = g;
        DDefDouble4(p.get(), (s + ".Act").c_str(), rate, &G.Act, DVA_None);
        DDefDouble4(p.get(), (s + ".Avg").c_str(), rate, &G.Avg, DVA_None);
        DDefDouble4(p.get(), (s + ".Abs").c_str(), abs, &G.Abs, DVA_None);
    };
    grp("Fuel", C->Fuel, "l/100km", "l");
    grp("Elec", C->Elec, "kWh/100km", "kWh");
    grp("Comb_F", C->Comb_F, "l/100km", "l");
    grp("Comb_E", C->Comb_E, "kWh/100km", "kWh");
    return 0;
}

void PTConsump_Calc(tPTConsump* C, const tPTControlIF* IF, double dt)
{
    const double v = Vehicle.v, x = Vehicle.Distance;
    // The request clears itself, so one write gives one reset. Distance and totals restart
    // together, or the averages would mix two spans.
    if (C->Reset) {
        C->Reset = 0;
        C->Dist0 = x;
        C->Fuel.Abs = C->Elec.Abs = C->Comb_F.Abs = C->Comb_E.Abs = 0.0;
    }
    const double d = x - C->Dist0;
    if (C->Fuel.On) {
        const double q = IF->EngineIn.FuelFlow;
        // Litres per second over metres per second, scaled to 100 km: 0.001 at 20 m/s gives 5. The
        // cap tames the quotient at crawling speed.
        C->Fuel.Act = v != 0.0 ? std::min(1e5 * q / v, 200.0) : 0.0;
        C->Fuel.Abs += q * dt;
        C->Fuel.Avg = d != 0.0 ? std::min(1e5 * C->Fuel.Abs / d, 200.0) : 0.0;
    }
    if (C->Elec.On) {
        const double P = IF->PwrSupplyIn.Pwr_LV + IF->PwrSupplyIn.Pwr_HV1;
        // Limited on both sides because feeding back makes the net power negative. 20 kW at 20 m/s
        // gives about 27.8 kWh/100km.
        C->Elec.Act = v != 0.0 ? std::clamp(1e5 * P * kJ2kWh / v, -1700.0, 1700.0) : 0.0;
        C->Elec.Abs += dt * P * kJ2kWh;
        C->Elec.Avg = d != 0.0 ? std::clamp(1e5 * C->Elec.Abs / d, -1700.0, 1700.0) : 0.0;
    }
    if (C->Comb_F.On) {
        // Has to follow the two blocks above, whose values of this cycle it combines. With
        // Fuel_l2kWh = 10, 20 kWh/100km count as 2 l, and with 4 l of fuel make 6 l or 60 kWh.
        C->Comb_F.Abs = C->Elec.Abs * C->kWh2l + C->Fuel.Abs;
        C->Comb_F.Act = std::min(C->Elec.Act * C->kWh2l + C->Fuel.Act, 200.0);
        C->Comb_F.Avg = std::min(C->Elec.Avg * C->kWh2l + C->Fuel.Avg, 200.0);
        C->Comb_E.Act = std::clamp(C->Comb_F.Act * C->Fuel_l2kWh, -1700.0, 1700.0);
        C->Comb_E.Avg = std::clamp(C->Comb_F.Avg * C->Fuel_l2kWh, -1700.0, 1700.0);
        C->Comb_E.Abs = C->Comb_F.Abs * C->Fuel_l2kWh;
    }
}

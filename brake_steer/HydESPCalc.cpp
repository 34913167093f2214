/*
 * HydESP per step: pedal and booster force, master cylinder, per circuit the flows through the
 * changeover valve (with its pressure limitation and check valve), the suction valve, the pump
 * element, the accumulator check valve and the wheels' inlet and outlet valves, then the new
 * volumes and pressures and the wheel brake torques. Explicit Euler in the volumes; within a
 * circuit every flow uses the pressures at the start of the step.
 *
 * Every volume a circuit moves leaves one node and enters another, so the master cylinder's
 * delivered volume always equals the summed change of the chambers, accumulators and wheel
 * cylinders. Calc allocates nothing; the booster states are module state (see HydESP.h).
 */
#include "brake_steer/HydESP.h"

#include "numerics/LinMap.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"

#include <algorithm>
#include <cmath>
#include <string>

// A TPForce of exactly 0 means the standard booster has not yet built up force, and
// HydESP_BoosterStd uses that to decide whether the delay still has to run.
tHydESPBoosterState HydESP_BoosterState{0, 1000, 0};

namespace {

// The filter gain applies per step, not per second, so the lag in seconds grows with dt. From
// rest, a constant step volume of 3e-9 m^3 gives 0.999e-9 after one step and 1.665e-9 after two.
constexpr double kSmooth = 0.333;
// The timer is compared with this value by ==, so the idle state must be set from the constant
// itself.
constexpr double kNoDelay = 1000;   /* timer value: no delay running */

/* Step volume, smoothed volume and flow of a valve. A step of no length (inv 0) keeps the
 * smoothed volume: what the filter still holds must not move as if time had passed. */
void storeValve(tHydESPValve& V, double v, double inv)
{
    V.vStep = v;
    if (inv > 0)
        V.vSmooth += kSmooth * (v - V.vSmooth);
    // The flow comes from the smoothed volume, the same one the balances move; with inv 0 it reads
    // zero although the filter keeps its content.
    V.q = V.vSmooth * inv;
}

/* Small pressure differences pass less: keeps the open valves from chattering at balance. */
double nearZeroScale(double d)
{
    const double a = std::fabs(d);
    // The floor of 0.1 lets the last pressure difference still level out. 0.5 bar gives 0.55, and
    // at 1 bar the ramp reaches 1 without a jump.
    return a < 1 ? 0.1 + 0.9 * a : 1;
}

// Characteristic in three stages: the first gain up to F1in, the main gain up to F2in, then slope
// one, where further input adds only itself. It is continuous only if F1out and F2out match the
// end points of the stage before; nothing here checks that.
double boosterMech(const tHydESPBooster& P, double F)
{
    if (F < P.F1in)
        return P.ampliOpt * F;
    if (F < P.F2in)
        return P.F1out + P.ampli * (F - P.F1in);
    return P.F2out + (F - P.F2in);
}

double lpaPressure(const tHydESPLPA& L)
{
    // Up to vStart the accumulator acts as a stiff line: 1e-9 m^3 makes 0.1 bar. A negative volume
    // gives a negative pressure, which keeps the accumulator check valve shut.
    if (L.v <= L.vStart)
        return L.v * 1e8;
    if (L.v <= L.vMax)
        return (L.v - L.vStart) * L.slope + L.pMin;
    // Past vMax the piston is at its stop, so 1e-8 m^3 too much already adds 1 bar to pMax.
    return (L.v - L.vMax) * 1e8 + L.pMax;
}

void masterCylinder(tHydESP& E, tHydBrakeSystemIF* S, double dt)
{
    if (S->Use_pMCInput) {
        // Pedal force goes in as 0, so only the booster's own force competes with the pressure
        // input. The booster function also writes Rel_SW, and the branches below overwrite it, so
        // the call has to come first.
        E.BoosterF = E.BoosterFunc(E.BoosterPar, S, 0, dt);
        const double pB = (E.BoosterF - E.SpringLoad) * E.InvArea * 1e-5;
        // The larger of booster pressure and pMC_in wins, and Rel_SW is 1 when it is the input.
        // Without positive pressure from either, piston and volume return to rest.
        if ((pB < 0 && S->pMC_in > 0) || (pB >= 0 && pB < S->pMC_in)) {
            S->Rel_SW = 1;
            E.pMC = S->pMC_in;
            // VolMC goes negative as fluid is delivered, so the piston stands beyond the bore:
            // -1e-6 m^3 at 5e-4 m^2 is 2 mm further.
            E.xPist = E.xCompBore - E.VolMC * E.InvArea;
        } else if (pB < 0) {
            S->Rel_SW = 0;
            E.pMC = 0;
            E.xPist = 0;
            E.VolMC = 0;
        } else {
            S->Rel_SW = 0;
            E.pMC = pB;
            if (pB > 0) {
                E.xPist = E.xCompBore - E.VolMC * E.InvArea;
            } else {
                E.xPist = 0;
                E.VolMC = 0;
            }
        }
        return;
    }
    E.BoosterF = E.BoosterFunc(E.BoosterPar, S, S->PedFrc * E.PedalRatio, dt);
    // The spring force uses the piston position left by the previous step.
    const double Fnet = E.BoosterF - E.SpringLoad - E.SpringConst * E.xPist;
    if (E.xPist <= E.xCompBore) {
        /* Bore open: no pressure, the piston moves at 0.001 m/s per newton. */
        E.pMC = 0;
        // Holding the volume at zero while the bore is open makes the delivered volume count from
        // the moment the bore closes.
        E.VolMC = 0;
        E.xPist += 0.001 * Fnet * dt;
        if (E.xPist < 0)
            E.xPist = 0;
    } else {
        E.pMC = Fnet * E.InvArea * 1e-5;
        if (E.pMC > -1) {
            // Once all delivered fluid has come back, VolMC is at or above zero, xPist falls to
            // xCompBore or below, and the next step takes the open-bore branch.
            E.xPist = E.xCompBore - E.VolMC * E.InvArea;
        } else {
            E.pMC = -1;
            E.xPist = 0;
        }
    }
}

// Circuit 0 has to run before circuit 1, because it alone updates the pump motor and circuit 1
// reads the resulting nPump. Both see the same pMC, which changes only in masterCylinder.
void circuit(tHydESP& E, tHydBrakeSystemIF* S, int c, double dt, double inv)
{
    tHydESPValve& PV = E.Valve[HydESPValve_PV + c];
    tHydESPValve& SV = E.Valve[HydESPValve_SV + c];
    tHydESPPLim& PL = E.PLim[c];
    tHydESPOrifice& PVc = E.PVcheckV[c];
    tHydESPOrifice& LPAc = E.LPAcheckV[c];
    tHydESPChamber& Att = E.Att[c];
    tHydESPChamber& Sup = E.SuppL[c];
    tHydESPLPA& L = E.LPA[c];
    const double uPV = S->Valve[c ? BrakeValve_PV_2 : BrakeValve_PV_1];

    /* Changeover valve with its pressure limitation and check valve */
    double d = E.pMC - Att.p;
    // Positive means master cylinder above the circuit. The dp must be set before
    // HydESP_ValveStep, which takes the flow direction from it.
    PV.dp = PL.dp = PVc.dp = d;
    double v = HydESP_ValveStep(&PV, uPV, dt);
    bool limit = true;
    double pOpen = PL.pOpen;
    // With a gradient, the limitation acts only while the valve is fully closed, and its opening
    // pressure moves with the control: 100 bar with a gradient of 50 at control 0.5 opens at 125
    // bar. Without one, pOpen is fixed and limits at any opening.
    if (PL.pOpenGrad != 0) {
        if (PV.alpha > 0)
            limit = false;
        else
            pOpen = std::max(0.0, PL.pOpen + PL.pOpenGrad * uPV);
    }
    // Only the excess over pOpen drives the flow, and it runs back to the master cylinder, hence
    // the minus sign: 150 bar against 125 leaves 25 bar at the orifice.
    if (limit && -d > pOpen)
        v -= HydESP_OrificeVolume(PL.qOri, PL.qPipe, -d - pOpen, dt);
    PVc.vStep = d > 0 ? HydESP_OrificeVolume(PVc.qOri, PVc.qPipe, d, dt) : 0;
    PVc.q = PVc.vStep * inv;
    v += PVc.vStep;
    // The scale covers the sum of the three parallel paths, while PVc.q above holds the unscaled
    // check valve flow.
    v *= nearZeroScale(d);
    storeValve(PV, v, inv);

    /* Suction valve */
    SV.dp = E.pMC - Sup.p;
    storeValve(SV, HydESP_ValveStep(&SV, S->Valve[c ? BrakeValve_SV_2 : BrakeValve_SV_1], dt), inv);

    /* Pump motor (shared by both elements) */
    if (c == 0) {
        // Speed follows first-order lags towards 1 or 0. PumpMapValue is not refreshed when the
        // control is off, so a coasting pump delivers by its last mapping value.
        if (S->PumpCtrl > 0) {
            E.PumpSpeed += E.RateFull * dt * (1 - E.PumpSpeed);
            E.PumpMapValue = LinMap2D_Eval(E.PumpMap, E.PumpDpMean, S->PumpCtrl);
        } else {
            E.PumpSpeed -= E.RateZero * dt * E.PumpSpeed;
        }
        E.nPump = std::max(0.0, E.PumpSpeed * E.PumpMapValue / E.qMax);
        E.PuRetVolt = E.genVmax * E.nPump;
    }
    /* Pump element: no delivery at the suction pressure pEdge, 63 % of full at p63 */
    double vPump = E.nPump * E.qMax * (1 - std::exp((E.pEdge - Sup.p) / (E.p63 - E.pEdge))) * dt;
    // Below pEdge the exponential exceeds 1 and the volume would turn negative; the element never
    // pumps backwards.
    if (vPump < 0)
        vPump = 0;
    E.PumpQ[c] = vPump * inv;
    // The handle exists only after HydESP_DeclQuants. If direct variable access changes the flow,
    // the volume is recomputed from it so that the balances move what the quantity shows.
    if (E.PumpQQuant[c]) {
        const double q = DVA_ApplyToValue(E.PumpQQuant[c], E.PumpQ[c]);
        if (q != E.PumpQ[c]) {
            E.PumpQ[c] = q;
            vPump = q * dt;
        }
    }
    E.PumpV[c] = vPump;

    /* Accumulator check valve */
    LPAc.dp = L.p - Sup.p;
    LPAc.vStep = LPAc.dp > 0 ? HydESP_OrificeVolume(LPAc.qOri, LPAc.qPipe, LPAc.dp, dt) : 0;
    LPAc.q = LPAc.vStep * inv;

    /* Wheels */
    double sIn = 0, sOut = 0;
    for (int k = 0; k < 2; k++) {
        // Circuit must name each wheel once, otherwise a cylinder is integrated twice in a step.
        // With {0, 3, 1, 2}, circuit 1 handles wheels 1 and 2.
        const int w = E.Circuit[2 * c + k];
        tHydESPValve& In = E.Valve[HydESPValve_In + w];
        tHydESPValve& Out = E.Valve[HydESPValve_Out + w];
        tHydESPOrifice& Chk = E.InCheckV[w];
        tHydESPCyl& Cyl = E.Cyl[w];
        // Underpressure in the chamber counts as zero here, so it does not draw the cylinder down
        // any further.
        const double dIn = std::max(Att.p, 0.0) - Cyl.p;
        In.dp = dIn;
        Chk.dp = -dIn;
        Chk.vStep = -dIn > 0 ? HydESP_OrificeVolume(Chk.qOri, Chk.qPipe, -dIn, dt) : 0;
        Chk.q = Chk.vStep * inv;
        // The check valve returns fluid from cylinder to chamber whatever the inlet control is;
        // its volume is netted into the inlet flow.
        double vi = HydESP_ValveStep(&In, S->Valve[BrakeValve_FL_Inlet + w], dt) - Chk.vStep;
        vi *= nearZeroScale(dIn);
        storeValve(In, vi, inv);
        Out.dp = Cyl.p - L.p;
        storeValve(Out, HydESP_ValveStep(&Out, S->Valve[BrakeValve_FL_Outlet + w], dt), inv);
        // At zero step length vSmooth still holds the last volume, and adding it would move the
        // same fluid again.
        if (inv > 0) {
            Cyl.v += In.vSmooth - Out.vSmooth;
            sIn += In.vSmooth;
            sOut += Out.vSmooth;
        }
    }

    /* Volume balances and new pressures */
    if (inv > 0) {
        // Each term appears with opposite signs in two nodes, and valves enter with their smoothed
        // volumes throughout. Using vStep for one side only would create or lose fluid.
        E.VolMC -= PV.vSmooth + SV.vSmooth;
        Att.v += PV.vSmooth - sIn + vPump;
        Sup.v += LPAc.vStep - vPump + SV.vSmooth;
        L.v += sOut - LPAc.vStep;
    }
    for (int k = 0; k < 2; k++) {
        tHydESPCyl& Cyl = E.Cyl[E.Circuit[2 * c + k]];
        Cyl.p = LinMap_Eval(Cyl.pv, Cyl.v);
    }
    L.p = lpaPressure(L);
    Att.p = Att.dp2dv * Att.v;
    Sup.p = Sup.dp2dv * Sup.v;
}

} // namespace

double HydESP_BoosterStd(void* par, tHydBrakeSystemIF* IF, double F, double dt)
{
    const tHydESPBooster& P = *static_cast<const tHydESPBooster*>(par);
    const double m = boosterMech(P, F);
    tHydESPBoosterState& st = HydESP_BoosterState;
    const double s = IF->BooSignal;
    const double target = s * P.ForcePerSignal + P.F0;
    // A force already built up follows the target directly. From zero, the delay runs first: with
    // Delay 0.002 and dt 0.001, two calls count down and the third starts the force.
    if (s > 0 && st.TPForce != 0) {
        st.TPForce += dt * P.Rate63 * (target - st.TPForce);
    } else if (s > 0) {
        if (st.TPTimer == kNoDelay)
            st.TPTimer = P.Delay;
        if (st.TPTimer > 0) {
            st.TPTimer -= dt;
        } else {
            // Rearming the timer here makes the next build-up from zero wait for the full delay
            // again.
            st.TPTimer = kNoDelay;
            st.TPForce += dt * P.Rate63 * (target - st.TPForce);
        }
    } else if (st.TPForce > 0) {
        st.TPForce -= dt * P.Rate63 * st.TPForce;
    }
    IF->Rel_SW = F > P.RelF ? 1 : 0;
    // The larger force acts; signal force and pedal force are not added.
    return std::max(st.TPForce, m);
}

double HydESP_BoosterPGrad(void* par, tHydBrakeSystemIF* IF, double F, double dt)
{
    const tHydESPBooster& P = *static_cast<const tHydESPBooster*>(par);
    const double m = boosterMech(P, F);
    double& g = HydESP_BoosterState.GradForce;
    g += LinMap_Eval(P.GradMap, IF->BooSignal) * dt;
    // Limiting the stored state, not just the result, means a long request cannot wind it up
    // beyond FMax, and release takes effect at once. std::clamp needs FMax to be at least 0.
    g = std::clamp(g, 0.0, P.FMax);
    IF->Rel_SW = g < m ? 1 : 0;
    return std::max(g, m);
}

void HydESP_SetFluidTemp(tHydESP* E, double T)
{
    if (E->ViscSlope == 0 && E->ViscOffset == 0)
        return;
    E->TempApplied = T;
    // An exponent sum of 0 gives nu = 10; with nu_ref 20 the pipe conductances double. Scaling
    // always starts from qPipeRef, so repeated changes do not accumulate.
    const double nu = std::pow(10.0, std::pow(10.0, E->ViscOffset + E->ViscSlope * T));
    const double f = E->nu_ref / nu;
    for (tHydESPValve& V : E->Valve)
        V.qPipe = V.qPipeRef * f;
    for (tHydESPPLim& P : E->PLim)
        P.qPipe = P.qPipeRef * f;
    for (tHydESPOrifice& o : E->PVcheckV)
        o.qPipe = o.qPipeRef * f;
    for (tHydESPOrifice& o : E->LPAcheckV)
        o.qPipe = o.qPipeRef * f;
    for (tHydESPOrifice& o : E->InCheckV)
        o.qPipe = o.qPipeRef * f;
}

int HydESP_Calc(void* inst, tHydBrakeSystemIF* S, double dt)
{
    tHydESP& E = *static_cast<tHydESP*>(inst);
    // A dt of 0 or less gives inv 0, which freezes volumes and zeroes flows.
    const double inv = dt > 0 ? 1 / dt : 0;
    for (int i = 0; i < HYDESP_NWHEELS; i++)
        S->Trq_PB[i] = E.TrqParkMax[i] * S->Park;
    S->PedFrc = E.Pedal2PedalFrc * S->Pedal;
    if (S->T_env != E.TempApplied)
        HydESP_SetFluidTemp(&E, S->T_env);

    // Needs PedFrc from above and the VolMC left by the previous step, and must precede the
    // circuits, which read pMC.
    masterCylinder(E, S, dt);

    // Taken before either circuit changes its pressures; circuit 0 uses the mean for the pump
    // mapping.
    E.PumpDp[0] = E.Att[0].p - E.SuppL[0].p;
    E.PumpDp[1] = E.Att[1].p - E.SuppL[1].p;
    E.PumpDpMean = 0.5 * (E.PumpDp[0] + E.PumpDp[1]);
    circuit(E, S, 0, dt, inv);
    circuit(E, S, 1, dt, inv);

    for (int i = 0; i < HYDESP_NWHEELS; i++) {
        const double p = E.Cyl[i].p;
        S->pWB[i] = std::max(p, E.pEdge);
        const tHydESPWheelBrake& W = E.Wheel[i];
        // The first 0.5 bar produce no torque. At 50.5 bar, ratio 1, area 1e-3 m^2 and radius 0.1
        // m the result is 500 Nm; 1e5 converts bar to Pa.
        S->Trq_WB[i] = p > 0.5 ? LinMap_Eval(W.Ratio, p) * (p - 0.5) * W.Area * W.rBrake * 1e5 : 0;
    }
    S->pMC = E.pMC;
    S->PistTravel = E.xPist;
    S->PedTravel = E.xPist * E.PedalRatio;
    S->PuRetVolt = E.PuRetVolt;
    return 0;
}

int HydESP_CalcFixedStep(void* inst, tHydBrakeSystemIF* S)
{
    return HydESP_Calc(inst, S, 0.001);
}

void HydESP_DeclQuants(void* inst)
{
    if (!inst)
        return;
    tHydESP& E = *static_cast<tHydESP*>(inst);
    E.Declared = 1;
    tDDictPrefix* pfx = DDictPrefixNew("Brake.Hyd.Sys.ESP.");
    DDefDouble4(pfx, "nPump", "", &E.nPump, DVA_None);
    DDefDouble4(pfx, "Booster.F", "N", &E.BoosterF, DVA_None);
    static const char* const wheel[HYDESP_NWHEELS] = {"FL", "FR", "RL", "RR"};
    std::string n;
    /* pressures, then volumes */
    for (int pass = 0; pass < 2; pass++) {
        const char* suf = pass ? ".v" : ".p";
        const char* unit = pass ? "m^3" : "bar";
        for (int c = 0; c < 2; c++)
            DDefDouble4(pfx, ("LPA_" + std::to_string(c) + suf).c_str(), unit, pass ? &E.LPA[c].v : &E.LPA[c].p,
                        DVA_None);
        for (int c = 0; c < 2; c++)
            DDefDouble4(pfx, ("Att_" + std::to_string(c) + suf).c_str(), unit, pass ? &E.Att[c].v : &E.Att[c].p,
                        DVA_None);
        for (int c = 0; c < 2; c++)
            DDefDouble4(pfx, ("SuppL_" + std::to_string(c) + suf).c_str(), unit,
                        pass ? &E.SuppL[c].v : &E.SuppL[c].p, DVA_None);
        for (int i = 0; i < HYDESP_NWHEELS; i++)
            DDefDouble4(pfx, (std::string("Cyl_") + wheel[i] + suf).c_str(), unit, pass ? &E.Cyl[i].v : &E.Cyl[i].p,
                        DVA_None);
    }
    // The names follow the slot order of tHydESP::Valve and must change together with it.
    static const char* const valve[HYDESP_NVALVES] = {"In_FL",  "In_FR",  "In_RL",  "In_RR",
                                                      "Out_FL", "Out_FR", "Out_RL", "Out_RR",
                                                      "PV_0",   "PV_1",   "SV_0",   "SV_1"};
    for (int k = 0; k < HYDESP_NVALVES; k++)
        DDefDouble4(pfx, (std::string(valve[k]) + ".alpha").c_str(), "", &E.Valve[k].alpha, DVA_None);
    for (int k = 0; k < HYDESP_NVALVES; k++)
        DDefStates(DDefInt(pfx, (std::string(valve[k]) + ".state").c_str(), "", &E.Valve[k].state, DVA_None), 3, 0);
    // The handles are kept because circuit applies direct variable access to the pump flows in the
    // middle of the step, before the volumes move.
    E.PumpQQuant[0] = DDefDouble4(pfx, "Pu_0.q", "m^3/s", &E.PumpQ[0], DVA_Private);
    E.PumpQQuant[1] = DDefDouble4(pfx, "Pu_1.q", "m^3/s", &E.PumpQ[1], DVA_Private);
    /* flows and pressure differences in the order PV, SV, inlets, outlets */
    static const int order[HYDESP_NVALVES] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
    static const char* const flowName[HYDESP_NVALVES] = {"IN_FL",  "IN_FR",  "IN_RL",  "IN_RR",
                                                         "OUT_FL", "OUT_FR", "OUT_RL", "OUT_RR",
                                                         "PV_0",   "PV_1",   "SV_0",   "SV_1"};
    for (int k : order)
        DDefDouble4(pfx, (std::string(flowName[k]) + ".q").c_str(), "m^3/s", &E.Valve[k].q, DVA_None);
    DDefDouble4(pfx, "Pu_0.dp", "bar", &E.PumpDp[0], DVA_None);
    DDefDouble4(pfx, "Pu_1.dp", "bar", &E.PumpDp[1], DVA_None);
    DDefDouble4(pfx, "Pump.dp", "bar", &E.PumpDpMean, DVA_None);
    for (int k : order)
        DDefDouble4(pfx, (std::string(flowName[k]) + ".dp").c_str(), "bar", &E.Valve[k].dp, DVA_None);
    DDictPrefixDelete(pfx);
}

void HydESP_ParkQuants(void)
{
    // Static storage keeps the addresses valid until the program ends, and zero initialisation
    // makes the parked quantities read 0.
    static tHydESP parked{};
    HydESP_DeclQuants(&parked);
}

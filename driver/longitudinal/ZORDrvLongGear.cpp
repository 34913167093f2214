/*
 * Gear shifting, clutch and parking brake of the longitudinal controller step. When the driver
 * shifts itself (DecShiftOn) it decides gear changes, runs each shift as a timed clutch sequence
 * (open, engage, close), keeps the engine from stalling by opening the clutch, and lets the clutch
 * in during a launch of the starting logic; with DecShift.UseBrakePark it also works the parking
 * brake. A downshift without throttle is rev-matched: while the clutch is open the driver blips
 * the throttle (GasBlip, heel and toe while braking) towards the lower gear's engine speed.
 *
 * Shift sequence (ShiftPhase): 0 idle -> 1 started -> 2 clutch opening -> 3 gear engaged and
 * confirmed -> 4 clutch closing -> (5 closing with engine-speed synchronisation) -> 0; 6 a shift
 * to neutral and 7 one requested by the starting logic end after the engagement. The clutch
 * phase (ShiftClutchPhase): 1 waiting for the change time, 2 clutch open, 3 gear being engaged.
 * Parking brake (BrakeParkState): 0 released, 1 set at standstill, 2 releasing, 3 released until
 * the vehicle moves.
 *
 * Threads: runs in the thread that steps the driver; its state is part of the step's saved block.
 */
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/longitudinal/longInt.h"

#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "numerics/DetMath.h"

#include <algorithm>
#include <cmath>

using namespace zordrv_long;

namespace {

/* Presses the clutch towards fully open (the filter aims beyond 1 so it gets there). */
void press(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const double f = filt(L.fClutch, 1.25, 0.2, 0.1, inst->dt);
    inst->Clutch = std::clamp(std::max(f, inst->Clutch), 0.0, 1.0);
    L.ClutchLast = L.ClutchOut = inst->Clutch;
}

void releaseSlowly(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    /* start from the clutch as it stands (the launch may have left it half closed) */
    if (2 * L.fClutch.s1 - L.fClutch.s2 > inst->Clutch + 1e-9)
        ZORDrv_Filt2Set(&L.fClutch, inst->Clutch);
    inst->Clutch = std::clamp(filt(L.fClutch, -1.0, 1.5, 0.75, inst->dt), 0.0, 1.0);
    L.ClutchLast = L.ClutchOut = inst->Clutch;
}

/* One further step of the closing weight's filter towards 0. */
void pullClose(tZORDrvLod& L, double dt)
{
    if (L.SlipCloseFac > 0)
        L.SlipCloseFac = ZORDrv_Filt2(&L.fSlipClose, 0, 0.5, 0.25, dt);
}

double engineSpeedInGear(const tZORDrvInst* inst, int g)
{
    const auto& L = inst->Lod;
    return L.iFGearW[g] * inst->vAbs / std::max(1e-6, L.rWheelW) * L.iDiffW;
}

/* The rev-match's throttle per relative engine-speed shortfall, and its largest throttle. */
constexpr double RevMatchGain = 3.0, RevMatchGasMax = 0.4;

void launchControl(tZORDrvInst* inst, double nWhl)
{
    tZORDrvLod& L = inst->Lod;
    const double dt = inst->dt, n = inst->nEng, idle = inst->DecShift.nEngineIdle;
    const double amp = inst->Knowl.Long.ClutchAmp;
    double u = 0, trg;
    if (L.ShiftPhase == 5) {
        double r = n - L.nEngSlipStart;
        if (L.nEngSlipStart >= 1)
            r /= L.nEngSlipStart;
        const double e = filt(L.fSlipRise, std::max(0.5, r), 0.1, 0.05, dt);
        const double g =
            L.nEngRate >= 0 ? 1 + std::min(L.nEngRate, 100.0) / 50 : 1 - std::min(std::fabs(L.nEngRate), 100.0) / 50;
        u = -e * g;
        trg = n >= 1.1 * idle ? 1.0 : std::clamp(1 - (1.1 * idle - n), 0.0, 1.0);
    } else {
        trg = idle >= 1 ? L.nEngStart / idle : L.nEngStart;
    }
    L.SlipCloseFac = filt(L.fSlipClose, trg, 2.0, 1.0, dt);
    /* speed prediction against the target of the gear preview */
    const double vp = inst->vx_l + inst->ax_l * L.tPreviewGear;
    if (vp >= L.vTrgGear) {
        const double x = vp - L.vTrgGear;
        if (nWhl <= idle) {
            u += 2 * x;
            if (L.Pedal >= 0)
                u *= 1 - L.Pedal;
        } else if (u < 0) {
            u -= std::max(0.0, L.Pedal) * x;
        }
        if (u < 0)
            pullClose(L, dt);
    } else {
        double s = n - nWhl;
        if (n >= 1)
            s /= n;
        u -= L.SlipCloseFac * std::max(0.0, s);
    }
    double c = u * amp;
    const double q = nWhl / std::max(n, idle);
    if (L.ShiftPhase == 5) {
        /* stall guard */
        const double m = (idle + L.nEngSlipStart) / 2;
        if (n < m && (q < 0.9 || n < 1.1 * idle)) {
            c += 2 * amp * (m - n) / std::max(1e-6, m);
            if (c < 0)
                pullClose(L, dt);
        }
        if (n < 1.05 * idle)
            c = std::max(c, (1.05 * idle - n) / (1.05 * idle));
    }
    if (n < 0.95 * idle)
        c = std::max(c, 10 * (0.95 * idle - n) / (0.95 * idle));
    if (inst->Clutch > L.ClutchSlipStart && c > 0) {
        c *= std::max(0.01, 1 - 10 * (inst->Clutch - L.ClutchSlipStart));
        pullClose(L, dt);
    }
    if (q < 0.9) {
        if (L.Pedal < -0.02) {
            c = inst->ReCon.DriveMode == 2 ? 1.0 : 0.1;
            pullClose(L, dt);
        } else if (L.Pedal < -0.01) {
            c = 10 * (-L.Pedal - 0.01);
            pullClose(L, dt);
        }
    }
    L.LaunchClutchRate = c;
    /* integration (the saved block makes a repeated call start from the committed value) */
    L.ClutchOut = L.ClutchLast;
    L.ClutchLast = std::clamp(L.ClutchLast + c * dt, 0.0, 1.0);
    inst->Clutch = std::clamp(filt(L.fClutchOut, L.ClutchLast, 0.001, 0.0005, dt), 0.0, 1.0);
}

void startShift(tZORDrvInst* inst, int dir, int steps)
{
    tZORDrvLod& L = inst->Lod;
    L.ShiftActive = dir;
    L.GearSteps = steps;
    L.tShiftStart = inst->TimeAcc;
}

/* 4: whether and how far to shift (no shift running, the driver chooses). */
void gearDecision(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const int g = gearOf(inst->GearNo);
    const int nF = std::clamp((int)inst->DecShift.nFGears, 1, ZORDrv_nGearW - 1);
    const double n = inst->nEng, idle = inst->DecShift.nEngineIdle, tSw = inst->DecShift.tSwitchGear;
    const double sinceStart = inst->TimeAcc - L.tShiftStart;
    const bool race = inst->Long.DrivMaxSpeed || inst->Learn.MaxSpeed;
    const bool basic = inst->Learn.ControllerDyn != 0;
    const bool vehLimits = inst->Learn.VehicleLimits != 0;
    const double slip = L.SlipExcess, slipMax = L.SlipCombMax;
    const bool slipping = slipMax > 0 && slip >= 2 * slipMax;
    if (inst->TimeAcc - L.tShiftEnd < 0.5)
        return;   /* 6: no new shift right after the last one */
    if (g < 0 || g > nF)
        return;
    const bool timeOk = sinceStart >= 2 * tSw + inst->Knowl.Long.tActionMin;
    /* 1: kick-down */
    if (!race && timeOk && g > 2 && (L.Pedal > 0.99 || (L.axTrgGear > 1 && L.DevVelGear < 0))) {
        int count = 0, k = g;
        while (k > 2 && n * L.iFGearW[k - 1] / L.iFGearW[g] < inst->nEngDown[g]) {
            ++count;
            --k;
        }
        if (count >= 1) {
            startShift(inst, -1, count);
            return;
        }
    }
    /* 2: upshift at constant speed */
    if (timeOk && g >= 1 && g < nF && L.Pedal > 0 && L.Pedal < 0.5 && std::fabs(L.PedalRate) < 0.01 &&
        inst->TimeAcc - L.tPedalChange > 2 && inst->ax_l < 1 && L.axTrg > -0.1 && L.axTrg < 0.5 &&
        L.axTrgGear > -0.1 && L.axTrgGear < 0.5 && L.DevVelPre > -0.5 &&
        n * L.iFGearW[g + 1] / L.iFGearW[g] > inst->nEngUp[g]) {
        startShift(inst, 1, 1);
        return;
    }
    /* 3: flying start */
    if (L.FlyingStart == 1) {
        int k = 1;
        while (k < nF && engineSpeedInGear(inst, k) > inst->nEngMin[k])
            ++k;
        while (k > 1 && engineSpeedInGear(inst, k) < inst->nEngMin[k])
            --k;
        /* Too slow for first gear, the starting logic launches the car. When first gear is the
         * highest that keeps its engine speed, it is engaged like any other: handed to the
         * starting logic, a car rolling above walking pace stayed in neutral, the clutch
         * released, until it had slowed down to a launch. */
        if (engineSpeedInGear(inst, 1) < inst->nEngMin[1]) {
            L.GearSteps = 0;
            L.ShiftActive = 0;
            L.FlyingStart = 0;
        } else {
            startShift(inst, 1, std::max(k, 1));
        }
        return;
    }
    if (g == 0)
        return;
    /* 4: upshift at the maximal engine speed */
    if (g < nF && L.Pedal >= -0.01 && L.axTrgGear > -0.001) {
        const bool up = (!slipping && n >= inst->nEngMax[g]) || (L.RallyActive && n >= inst->nEngMax[g]) ||
                        (slipping && L.nEngWhlRaw >= inst->nEngMax[g]);
        if (up) {
            int steps = 1;
            if (inst->VehicleClass == 1 && !basic && !vehLimits) {
                while (g + steps < nF && n * L.iFGearW[g + steps + 1] / L.iFGearW[g] > inst->nEngMin[g + steps + 1])
                    ++steps;
            }
            startShift(inst, 1, steps);
            return;
        }
    }
    /* 5: downshift at the minimal engine speed */
    if (g >= 2 && L.DownHeld && L.Pedal >= -0.02) {
        /* the held downshift goes at once to the gear the engine speed asks for */
        L.DownHeld = 0;
        int k = g;
        while (k > 1 && engineSpeedInGear(inst, k) < inst->nEngMin[k])
            --k;
        if (k < g)
            startShift(inst, -1, g - k);
        return;
    }
    if (g >= 2) {
        double lim = inst->nEngMin[g];
        if (g == 2 && L.StopMode == 1 && L.Pedal <= 0)
            lim = idle;
        if ((n <= lim && !slipping) || n <= idle) {
            const bool waited = sinceStart >= 2 * tSw + 0.1;
            if (!waited)
                return;
            if (basic || inst->ax_l < 0 || vehLimits || L.axTrgGear < 0) {
                if (inst->OperatingMode == 1005 && L.Pedal < -0.02) {
                    L.DownHeld = 1;
                    return;
                }
                int steps = 1;
                if (!vehLimits && (inst->VehicleClass == 1 || L.ClutchOpenFlag)) {
                    while (g - steps > 1 && n * L.iFGearW[g - steps - 1] / L.iFGearW[g] < inst->nEngMax[g - steps - 1])
                        ++steps;
                }
                startShift(inst, -1, steps);
            }
        }
    }
}

/* The clutch stays pressed through the closing phase of the shift (a shift to neutral, or a
 * downshift into the lowest gears while a stop brakes): the engine stays apart from the wheels. */
bool clutchHeldThroughShift(const tZORDrvInst* inst, int gear)
{
    const tZORDrvLod& L = inst->Lod;
    return L.ShiftPhase > 5 || (L.ShiftActive < 0 && L.StopMode == 1 && L.Pedal <= 0 &&
                                gear <= (inst->Long.DragTorqueBraking < 0.01 ? 2 : 1));
}

/* Rev-match of a downshift without throttle: while the clutch is open the driver blips the
 * throttle towards the engine speed the lower gear will impose. Closing the clutch on an engine
 * left at idle spun it up through the car within some 60 ms, a jerk of 1 m/s^2 while braking. */
double revMatchGas(const tZORDrvInst* inst)
{
    const tZORDrvLod& L = inst->Lod;
    const int trg = gearOf(inst->GearNoTrg);
    /* only once the clutch has opened (through a closed one the blip would push the car); on
     * while it closes again, so that the engine keeps the speed it is to meet */
    const bool opened = L.ShiftPhase >= 3 || (L.ShiftPhase == 2 && inst->ClutchHost >= 0.9);
    if (L.ShiftActive >= 0 || !opened || L.ShiftPhase > 4 || L.StartState != 0 || L.Pedal > 0 || inst->vAbs < 1 ||
        trg < 1 || L.ClutchOpenFlag || clutchHeldThroughShift(inst, trg))
        return 0;
    const double nTrg = engineSpeedInGear(inst, trg);
    if (nTrg <= 1)
        return 0;
    return std::clamp(RevMatchGain * (nTrg - inst->nEng) / nTrg, 0.0, RevMatchGasMax);
}

/* 6: the timed clutch sequence of a running shift. */
void clutchSequence(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    double d = inst->TimeAcc - L.tShiftStart;
    if (inst->Knowl.Long.dtSwitchGear < 0 && L.StartState == 0)
        d -= std::fabs(inst->Knowl.Long.dtSwitchGear);
    const double t1 = *L.tShift1, t2 = *L.tShift2, t3 = *L.tShift3, tT = *L.tShiftTotal;
    double& C = inst->Clutch;
    if (d < 0) {
        C = std::max(0.0, C);
    } else if (d <= t1) {
        C = std::max(C, std::min(1.0, (1 - detmath::cos(M_PI * d / std::max(1e-6, t1))) / 2));
    } else if (d <= t3) {
        C = 1;
        if (L.ShiftClutchPhase < 2)
            L.ShiftClutchPhase = 2;
        /* the gear goes in only once the host's clutch has followed (engagement check) */
        if (d >= t2 && L.ShiftClutchPhase == 2)
            L.ShiftClutchPhase = 3;
    } else if (d <= tT) {
        if (clutchHeldThroughShift(inst, gearOf(inst->GearNo)))
            C = 1;
        else
            C = std::max(0.0, std::max(L.ClutchLast, 1 - (1 - detmath::cos(M_PI * (d - t3) / std::max(1e-6, tT - t3))) / 2));
        if (L.ShiftPhase < 4 && L.ShiftClutchPhase != 3)
            L.ShiftPhase = 4;
    } else {
        C = std::max(0.0, L.ClutchLast);
        if (L.ShiftPhase == 4 && L.StartState == 2) {
            L.ShiftPhase = 5;
        } else {
            L.ShiftActive = 0;
            L.tShiftEnd = inst->TimeAcc;
            L.ShiftPhase = L.StartState == 2 ? 1 : 0;
            L.ShiftClutchPhase = 0;
            if (L.FlyingStart == 1)
                L.FlyingStart = 2;
            ZORDrv_Filt2Set(&L.fClutch, C);
        }
    }
    /* engagement check: the host's clutch must follow before a gear goes in */
    if (L.ShiftClutchPhase == 3) {
        if (inst->ClutchHost >= 0.9 * C) {
            inst->GearNo = inst->GearNoTrg;
            if (L.ShiftPhase == 6) {
                L.ShiftActive = 0;
                L.ShiftPhase = 0;
                L.ShiftClutchPhase = 0;
                L.tShiftEnd = inst->TimeAcc;
            } else if (L.ShiftPhase == 7) {
                L.ShiftClutchPhase = 0;
            } else {
                L.ShiftClutchPhase = 1;
                L.ShiftPhase = 3;
            }
        } else {
            L.ShiftActive = L.ShiftPhase = L.ShiftClutchPhase = 0;
            inst->GearNoTrg = inst->GearNo;
            C = L.ClutchLast = inst->ClutchHost;
            L.tShiftEnd = inst->TimeAcc;
        }
    } else if (L.ShiftClutchPhase == 1 && d > t3) {
        L.ShiftClutchPhase = 0;
        L.ShiftPhase = 4;
    }
}

void parkingBrake(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const double dt = inst->dt, vx = inst->vx_l;
    double& P = inst->BrakePark;
    /* released from where the brake stands: a filter left below it (the brake set from outside)
     * starts there instead of dropping the brake at once */
    auto release = [&]() {
        if (L.fBrakePark.s1 < P && L.fBrakePark.s2 < P)
            ZORDrv_Filt2Set(&L.fBrakePark, P);
        P = filt(L.fBrakePark, 0, 0.1, 0.05, dt);
    };
    if (!inst->DecShiftOn) {
        if (L.BrakeParkState == 0 && vx < 0.1)
            L.BrakeParkState = 1;
        if (L.BrakeParkState == 1) {
            if (inst->Time < 0.1) {
                ZORDrv_Filt2Set(&L.fBrakePark, 1);
                P = 1;
            } else {
                P = filt(L.fBrakePark, 1, 0.1, 0.05, dt);
            }
            if (inst->Gas > 0.01)
                L.BrakeParkState = 2;
        } else if (L.BrakeParkState == 2) {
            P = filt(L.fBrakePark, -0.1, 0.2, 0.1, dt);
            if (P < 0.001) {
                P = 0;
                L.BrakeParkState = 3;
            }
        } else {
            if (L.BrakeParkState == 3 && vx > 0.1)
                L.BrakeParkState = 0;
            release();
        }
    } else if ((L.StartState == 1 || L.StartState == 2) && L.ShiftPhase != 5) {
        if (vx < 0.1)
            L.BrakeParkState = 1;
        if (L.BrakeParkState == 1)
            P = filt(L.fBrakePark, 1, 0.1, 0.05, dt);
    } else if (L.StartState == 2 && L.ShiftPhase == 5) {
        if (inst->Clutch < 0.99)
            P = filt(L.fBrakePark, 0, 0.2, 0.1, dt);
        if (P < 0.01) {
            L.BrakeParkState = 0;
            P = 0;
        }
    } else {
        L.BrakeParkState = 0;
        release();
    }
    P = std::min(P, 1.0);
    if (P < 0.01)
        P = 0;
}

}   // namespace

void ZORDrv_LongDynGearClutch(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const double dt = inst->dt;
    const bool acc = accepted(inst);
    const bool on = inst->DecShiftOn && !inst->Long.passive && inst->Time > 0.01;
    if (!on) {
        inst->GearNoTrg = inst->GearNo;
    } else {
        const int ss = L.StartState;
        const double wheelToEng = L.iDiffW / std::max(1e-6, L.rWheelW);
        const double nWhl = inst->vx_l * wheelToEng * L.GearRatio;
        /* 1 */
        if (L.ShiftPhase == 5 || ss == 2)
            L.nEngWhl = filt(L.fnEngWhl, L.nEngTrgWhl, 0.5, 0.25, dt);
        else if (L.ShiftPhase == 4 && ss == 0)
            L.nEngWhl = filt(L.fnEngWhl, nWhl, 0.5, 0.25, dt);
        else
            L.nEngWhl = filt(L.fnEngWhl, nWhl, 0.01, 0.005, dt);
        /* only the engine protection below keeps the clutch forced */
        L.ClutchForced = 0;
        /* 2: the clutch while starting */
        const bool back = backwardOrder(inst);
        const bool stopBack = inst->ReCon.DriveMode == 2 && inst->DrvDir == -1;
        bool owned = true;
        if ((ss == 1 && L.ShiftPhase != 6) || (ss == 2 && L.ShiftPhase == 1) ||
            ((ss == 0 || ss == 2) && L.ShiftPhase < 3 && stopBack)) {
            press(inst);
        } else if (ss >= 3 || (ss == 1 && L.ShiftPhase == 6)) {
            releaseSlowly(inst);
        } else if (ss == 2 && L.ShiftPhase >= 3) {
            launchControl(inst, nWhl);
        } else {
            owned = false;
        }
        if (!back) {
            /* 3: a host gear request */
            const int req = inst->ReCon.GearNoReq;
            if (acc && req != L.GearNoReqOld) {
                L.GearNoReqOld = req;
                if (req >= 0 && req == gearOf(inst->GearNo)) {
                    L.ShiftActive = L.ShiftPhase = L.ShiftClutchPhase = 0;
                } else if (req >= 0 && ss != 1 && ss != 2) {
                    if (req < 1) {
                        L.tShiftStart = inst->TimeAcc;
                        inst->GearNoTrg = 0;
                        L.ShiftActive = 1;
                        L.ShiftPhase = 6;
                        L.Neutral = 1;
                    } else {
                        L.ShiftActive = 1;
                        L.ShiftPhase = 0;
                        L.GearSteps = req - gearOf(inst->GearNo);
                    }
                    if (L.ShiftClutchPhase == 1)
                        L.ShiftClutchPhase = 3;
                } else if (req >= 0) {
                    if (gearOf(inst->GearNo) == 0 && inst->Clutch < 0.99) {
                        ZORDrv_LongDynStartBegin(inst);
                        L.ShiftPhase = 7;
                        L.tShiftStart = inst->TimeAcc + std::max(0.0, -inst->Knowl.Long.dtSwitchGear);
                    } else if (inst->Clutch > 0.9) {
                        inst->GearNo = inst->GearNoTrg = req;
                        L.GearRatio = gearRatio(inst, req);
                        if (req == 0) {
                            L.ShiftPhase = 6;
                            L.Neutral = 1;
                            if (L.StartState == 2)
                                L.StartState = 1;
                        }
                    } else {
                        L.ShiftActive = 1;
                        L.GearSteps = req - gearOf(inst->GearNo);
                    }
                }
            }
            /* 4: the gear decision */
            const bool engaged = gearOf(inst->GearNo) != 0 || gearOf(inst->GearNoTrg) == 0;
            if (acc && L.ShiftActive == 0 && (ss == 0 || ss == 3) && req < 0 && engaged && L.RallyState < 10 &&
                inst->Lad.SideslipExcess < -0.1 && inst->WheelStateFlag < 1)
                gearDecision(inst);
            /* 5: shift start */
            if (acc && L.ShiftActive != 0 && L.ShiftPhase == 0) {
                L.ShiftPhase = 1;
                L.PedalAtShift = L.Pedal;
                L.TimeAtShift = inst->TimeAcc;
                ZORDrv_LongDynSelShiftTimes(inst);
                const int nF = std::clamp((int)inst->DecShift.nFGears, 1, ZORDrv_nGearW - 1);
                const int trg = std::clamp(gearOf(inst->GearNo) + L.ShiftActive * std::abs(L.GearSteps), 1, nF);
                inst->GearNoTrg = L.GearSteps < 0 && L.ShiftActive > 0
                                      ? std::clamp(gearOf(inst->GearNo) + L.GearSteps, 1, nF)
                                      : trg;
                if (L.FlyingStart == 1)
                    inst->GearNoTrg = std::clamp(L.GearSteps, 1, nF);
                if (gearOf(inst->GearNoTrg) == 1 && L.Pedal <= 0 && inst->DecShift.tSSNeutralGear >= 0)
                    L.Neutral = 1;
                L.ClutchLast = inst->Clutch;
                if (L.ShiftInstant == 1) {
                    inst->GearNo = inst->GearNoTrg;
                    L.ShiftActive = L.ShiftPhase = 0;
                    L.tShiftEnd = inst->TimeAcc;
                }
            } else if (acc && L.ShiftPhase == 1 && L.ShiftActive != 0) {
                L.ShiftPhase = 2;
            }
            /* 6, 7 */
            const bool sequence = !owned && L.ShiftInstant != 1 &&
                                  (L.ShiftActive != 0 || L.ShiftPhase == 6 || L.ShiftPhase == 7) && L.tShift1 != nullptr;
            if (sequence) {
                clutchSequence(inst);
            } else if (!owned) {
                if (L.ShiftInstant == -1) {
                    inst->Clutch = 0;
                } else if (L.StartState == 0 &&
                           (inst->nEng < 0.9 * inst->DecShift.nEngineIdle ||
                            (gearOf(inst->GearNo) == 1 && L.nEngTrgWhl < inst->DecShift.nEngineIdle) ||
                            (gearOf(inst->GearNo) == 0 && std::fabs(inst->vx_l) < inst->Learn.vIdle))) {
                    /* also a car standing in neutral: the clutch goes down before a gear goes in,
                     * else the start (which waits for a pressed clutch) could never begin */
                    press(inst);
                    L.ClutchForced = 1;
                } else {
                    if (L.FlyingStart == 0) {
                        /* the wheels dragging the engine to its idle speed: the idle governor
                         * would hold it there with up to its full torque, pushing the braked
                         * car (1.5 m/s^2 at 800 rpm in third), and the push would end with a
                         * jolt when the clutch opened at 90 % of idle */
                        const double idle = inst->DecShift.nEngineIdle, thr = 0.9 * idle;
                        if (L.ClutchOpenFlag ||
                            (L.Pedal < -0.1 && (inst->nEng + 0.2 * L.nEngRate < thr || L.nEngWhl < idle))) {
                            L.ClutchOpenFlag = 1;
                        } else if (inst->Clutch <= 0) {
                            inst->Clutch = 0;
                            ZORDrv_Filt2Set(&L.fClutch, 0);
                        } else {
                            if (inst->Clutch > 2 * L.fClutch.f1 - L.fClutch.f2)
                                ZORDrv_Filt2Set(&L.fClutch, inst->Clutch);
                            inst->Clutch = std::max(0.0, filt(L.fClutch, -0.1, 0.25, 0.125, dt));
                        }
                        L.ClutchLast = inst->Clutch;
                    }
                    if (L.Pedal > -0.01)
                        L.ClutchOpenFlag = 0;
                }
                if (gearOf(inst->GearNo) == 0 && gearOf(inst->GearNoTrg) != 0 && L.StartState == 0)
                    inst->GearNo = inst->GearNoTrg;
                if (L.ShiftActive == 0)
                    inst->GearNoTrg = inst->GearNo;
            }
            /* 8 */
            if (L.ClutchOpenFlag) {
                const double f = filt(L.fClutch, 1.1, 0.2, 0.1, dt);
                inst->Clutch = std::max(inst->Clutch, std::min(1.0, f));
            }
        }
        if (L.ShiftActive == 0 && L.ShiftPhase == 0 && L.StartState == 0 && gearOf(inst->GearNo) != 0)
            L.GearRatio = gearRatio(inst, gearOf(inst->GearNo));
    }
    L.GasBlip = on ? revMatchGas(inst) : 0;
    if (inst->DecShift.UseBrakePark)
        parkingBrake(inst);
}

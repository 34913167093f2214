/*
 * The starting logic of the longitudinal controller: from standstill the driver selects a start
 * gear, holds the car on the brake, raises the engine speed, lets the clutch in and only then
 * hands over to the speed control; it also refuses to pull away against the order's direction.
 *
 * States (StartState, changed in accepted steps; the gear checks run in every call):
 *   0 driving ---(standstill, wheels below idle)---------------------------------> 1 (StartBegin)
 *   1 preparing: StartPhase 0..7 (speed check, hold time, start search, gear) ---> 2 (manual box)
 *                                                                            or -> 4 (no shifting)
 *   2 launching: ShiftPhase 1 engine rises, 3 clutch closes, 5 clutch slips ---> 3 (clutch closed)
 *   3 finishing ------------------------------------------------------------------> 0
 *   4 launching without clutch work -> 5 run-out -> 0
 * The clutch itself is moved by the gear and clutch logic (ZORDrvLongGear.cpp) from these states;
 * the start's brake and throttle are set inside the pedal controller (ZORDrv_LongDynStartPedal).
 *
 * Threads: runs in the thread that steps the driver; its state is part of the step's saved block.
 */
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/longitudinal/longInt.h"

#include "driver/course/ZORDrvSDV.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>

using namespace zordrv_long;

namespace {

// Speeds in m/s for 1, 2, 5 and 0.5 km/h.
constexpr double k1kmh = 0.277778, k2kmh = 0.555556, k5kmh = 1.388889, kHalfKmh = 0.138889;

// Sets the current and the target gear together, so no shift is pending afterwards. Phase 7 of the
// preparation launches a shifting gearbox when both numbers agree and are not neutral.
void setGear(tZORDrvInst* inst, int g)
{
    inst->GearNo = inst->GearNoTrg = g;
}

// ShiftPhase 7 makes ZORDrv_LongDynStartGear answer with neutral, because phases above 5 count as
// neutral there. Without it the next gear selection with an open clutch would put a driving gear
// back in.
void setNeutral(tZORDrvInst* inst)
{
    setGear(inst, 0);
    inst->Lod.ShiftPhase = 7;
}

/* The first course position from sRoad on whose profile speed lets the car start (the start
 * search); the speed found becomes vTrgGear. */
void startSearch(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& sdc = inst->SDC;
    int hint = L.HintGear;
    L.sClamp = inst->sRoad;
    const double v0 = ZORDrv_SDVGetVel(inst, inst->sRoad, &hint, 0);
    bool roadLimit = false;
    if (sdc.n > 1 && sdc.s != nullptr && sdc.PointFlags != nullptr) {
        const int i = ZORDrv_BSearch(sdc.s, sdc.n, (float)inst->sRoad);
        // Bit 0 of the flags at the car's course point switches the search off. The speed at sRoad
        // is then taken as it is and sClamp stays at the car.
        roadLimit = (sdc.PointFlags[i] & 1) != 0;
    }
    double v = v0;
    // The search walks along a flat, too slow stretch of the profile. If the profile gives 0 at
    // sRoad, +1 and +2 m and 0.8 m/s at +3 m, it stops with sClamp = sRoad + 3 and vTrgGear = 0.8.
    // A start speed that already reaches vStartEnd needs no search.
    if (!roadLimit && v0 < L.vStartEnd) {
        /* at most the course length in 1 m steps: the loop has a bound even on a broken course */
        const double sEnd = sdc.sMax;
        while (L.sClamp < sEnd) {
            v = ZORDrv_SDVGetVel(inst, L.sClamp, &hint, 0);
            // The walk goes on while the speed equals v0 within 1e-6 and stays below vStartEnd; a
            // rise or a fall ends it. The negated form also ends it on a NaN speed, for which both
            // comparisons are false.
            if (!(v <= v0 && v >= v0 - 1e-6) || v >= L.vStartEnd)
                break;
            L.sClamp += 1;
        }
    }
    L.vTrgGear = v;
}

}   // namespace

// Enters state 1 and resets the saved values of the previous start. StartPhase is not set here:
// the hold time counted from tStartBegin forces it to 1 in the first accepted steps of the
// preparation, so tStartBegin must be renewed with each start.
void ZORDrv_LongDynStartBegin(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    L.ShiftActive = 0;
    L.StartState = 1;
    L.StartCount = 0;
    L.ClutchOpenFlag = 0;
    L.tStartBegin = inst->Time;
    ZORDrv_LongDynSelShiftTimes(inst);
    // The brake to hold is the present brake pedal, strengthened by a positive axDev and limited
    // to full braking: pedal -0.3 with axDev 0.5 gives -0.45. A pressed throttle gives no start
    // brake.
    L.StartBrake = L.Pedal <= 0 ? std::max(-1.0, L.Pedal * (1 + std::max(0.0, L.axDev))) : 0.0;
    // The value lies just beyond the -1e-6 threshold of the pedal rules, so a forced clutch counts
    // as a start with brake even when the pedal was at zero.
    if (L.ClutchForced)
        L.StartBrake = std::min(L.StartBrake, -2e-6);
    L.StartBrakeRel = 0;
    // The filter starts at 1, so the pedal rule begins with the whole of StartBrake and fades it
    // out from there.
    ZORDrv_Filt2Set(&L.fStartRel, 1);
    L.AccLimActive = 1;
    // Placeholder until the change to ShiftPhase 5 stores the real clutch position.
    L.ClutchSlipStart = 99;
}

// Chooses the gear for pulling away and the matching ratio. The order of the tests is the
// priority: a requested gear after the neutral wait, then neutral, then reverse for drive modes 3
// and 5, then a forward gear. GearRatio has to change with the gear, since the engine speeds and
// vStartEnd are computed from it.
void ZORDrv_LongDynStartGear(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const int req = inst->ReCon.GearNoReq;
    const int dm = inst->ReCon.DriveMode;
    bool neutral = L.ShiftPhase > 5;
    // A requested gear ends the neutral stand when the clutch is open and the shift time has
    // passed; -99 and 0 do not count as such a request.
    if (inst->Clutch > 0.99 && req != -99 && req != 0 && L.ShiftPhase == 7) {
        if (inst->Time > L.tShiftStart + tShiftSecond(inst)) {
            setGear(inst, req);
            L.GearRatio = gearRatio(inst, req);
            L.Neutral = 0;
            return;
        }
        neutral = true;
    }
    if (neutral) {
        setGear(inst, 0);
        // Neutral keeps the ratio of the first gear, so the speeds derived from GearRatio do not
        // collapse to zero.
        L.GearRatio = L.iFGearW[1];
        return;
    }
    if (dm == 3 || dm == 5) {
        setGear(inst, -1);
        L.GearRatio = -L.iBGearW[1];
        return;
    }
    // In drive mode 0 a reverse gear that is already in is kept; otherwise the choice starts from
    // first gear.
    int g = 1;
    if (dm == 0 && gearOf(inst->GearNo) < 0)
        g = gearOf(inst->GearNo);
    const bool learning = inst->Learn.VehicleLimits || inst->Learn.ControllerDyn;
    if (!learning && inst->VehicleClass == 1 && g >= 1) {
        // Engine speed per unit of gear ratio, taken at no less than 10 km/h, so that a standing
        // car gets a usable figure.
        const double f = std::max(inst->vAbs, 2.777778) / std::max(1e-6, L.rWheelW) * L.iDiffW;
        const int nF = std::clamp((int)inst->DecShift.nFGears, 1, ZORDrv_nGearW - 1);
        int i = g;
        while (i < nF && L.iFGearW[i] * f > inst->nEngMin[i])
            ++i;
        // The loop stops at the last gear without having judged it, so that gear is tested here
        // and i ends one above the highest gear that keeps the engine over its minimum. With three
        // gears of which 1 and 2 pass, i ends at 3 and g is 2; if 3 passes too, i becomes 4 and g
        // is 3. If not even first gear passes, g stays 1.
        if (L.iFGearW[i] * f > inst->nEngMin[i])
            ++i;
        g = std::max(1, i - 1);
    }
    setGear(inst, g);
    L.GearRatio = gearRatio(inst, g);
}

// The blocks run in order and see the state set by earlier ones in the same call, so a preparation
// that ends in state 2 enters the launch block at once. Reordering them shifts transitions by a
// step. State changes wait for accepted steps, while gear direction, ratio and engine speeds are
// handled in calls that repeat a step as well.
void ZORDrv_LongDynStartingLogic(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const bool acc = accepted(inst);
    const double Time = inst->Time, vx = inst->vx_l, dt = inst->dt;
    const double vIdle = inst->Learn.vIdle, idle = inst->DecShift.nEngineIdle;
    const auto& K = inst->Knowl.Long;
    const bool shifts = inst->DecShiftOn != 0;
    const int dm = inst->ReCon.DriveMode;
    const bool back = backwardOrder(inst);

    if (!shifts) {
        /* 1 */
        L.vStartEnd = vIdle;
        // Without shifting, vStartEnd is simply vIdle and the start begins below the smaller of
        // vIdle and 2 km/h.
        if (acc && L.StartState == 0 && vx < std::min(vIdle, k2kmh)) {
            ZORDrv_LongDynStartBegin(inst);
            setGear(inst, back ? -1 : 1);
        }
    } else {
        /* 2: flying start */
        bool gearCheck = false;
        // A car placed on the road at speed must not be treated as standing. In neutral it is
        // marked as a flying start and the logic leaves; with a gear in, the neutral handling
        // below is skipped for this call.
        if (Time < 0.01 && inst->vAbs > 2 * vIdle) {
            if (gearOf(inst->GearNo) == 0) {
                L.FlyingStart = 1;
                return;
            }
            gearCheck = true;
        }
        if (!gearCheck) {
            // While FlyingStart is 1, nothing below runs. The value 2 is cleared after twice
            // tShiftEnd.
            if (L.FlyingStart == 1)
                return;
            if (L.FlyingStart == 2 && Time > 2 * L.tShiftEnd)
                L.FlyingStart = 0;
            /* 3: neutral */
            if (gearOf(inst->GearNo) == 0 && L.ShiftPhase < 6) {
                // A gear is selected from neutral only with the clutch fully open; until then the
                // call ends here.
                if (inst->Clutch < 1)
                    return;
                if (gearOf(inst->GearNoTrg) == 0) {
                    ZORDrv_LongDynStartGear(inst);
                } else {
                    L.GearRatio = gearRatio(inst, gearOf(inst->GearNoTrg));
                    ZORDrv_LongDynStartGear(inst);
                    ZORDrv_LongDynStartBegin(inst);
                    return;
                }
            }
        }
        /* 4: a gear engaged */
        const int g = gearOf(inst->GearNo);
        const int orderDir = back ? -1 : 1;
        // During a forward start a negative request, -99 included, must not pull the box into
        // reverse: a reverse target is replaced by the current forward gear, otherwise the current
        // gear follows the target.
        if (g > 0 && !back && L.StartState != 0 && inst->ReCon.GearNoReq < 0) {
            if (gearOf(inst->GearNoTrg) < 0)
                inst->GearNoTrg = inst->GearNo;
            else
                inst->GearNo = inst->GearNoTrg;
        }
        const int gearDir = g > 0 ? 1 : g < 0 ? -1 : 0;
        if (gearDir != 0 && gearDir != orderDir) {
            // With a forward order and vx = -2 m/s the product is -2, below -0.28, so the car is
            // braked first. Within 1 km/h the gear is changed instead.
            if (vx * orderDir < -k1kmh) {
                /* still rolling the other way: stop first */
                L.vDes = 0;
                // The local dm was read earlier, so the rest of this call still works with the
                // ordered mode; the start's pedal rule reads the changed one.
                inst->ReCon.DriveMode = 2;
                L.axDev = inst->ax_l + inst->ReCon.Decel;
            } else {
                // After this the gear matches the order's direction, so the next call does not
                // begin the start again.
                setGear(inst, back ? -1 : std::abs(g));
                L.GearRatio = gearRatio(inst, gearOf(inst->GearNo));
                ZORDrv_LongDynStartBegin(inst);
            }
        }
        if (L.ShiftPhase == 6 || L.ShiftPhase == 7)
            L.GearRatio = back ? -L.iBGearW[1] : L.iFGearW[1];
        else if (gearOf(inst->GearNo) != 0)
            L.GearRatio = gearRatio(inst, gearOf(inst->GearNo));
        /* 5: the host shifts itself (gearbox kind 2) */
        if (inst->ReConHoldFlag) {
            L.ShiftPhase = 0;
            L.StartState = 0;
            return;
        }
    }

    /* 6: engine speeds */
    const int g = gearOf(inst->GearNo);
    // Engine speed per m/s of car speed at ratio 1.
    const double wheelToEng = L.iDiffW / std::max(1e-6, L.rWheelW);
    L.nEngWhlRaw = filt(L.fnEngWhlRaw, vx * wheelToEng * L.GearRatio, 0.01, 0.005, dt);
    L.nEngSlip = inst->nEng - L.nEngWhlRaw;
    L.nEngTrgWhl = L.vTrgGear * wheelToEng * L.GearRatio;
    if (L.StartState != 0 && shifts) {
        // Until the clutch slips, the target stays between 1.1 and 2.5 times nEngStart: for
        // nEngStart = 150 between 165 and 375. A tiny target speed thus still asks for enough
        // engine speed. The limit of the gear is applied afterwards and wins.
        if (L.ShiftPhase < 5)
            L.nEngTrgWhl = std::clamp(L.nEngTrgWhl, 1.1 * L.nEngStart, 2.5 * L.nEngStart);
        const int ga = std::min(std::abs(g), (int)ZORDrv_nGearMax);
        if (inst->nEngMax[ga] > 0)
            L.nEngTrgWhl = std::min(L.nEngTrgWhl, inst->nEngMax[ga]);
        // Car speed at which the closed clutch would turn the engine at nEngStart. With a wheel
        // radius of 0.3, nEngStart 150, axle ratio 4 and gear ratio 3 it is 0.3 * 150 / 12 = 3.75
        // m/s.
        L.vStartEnd = L.rWheelW * L.nEngStart / std::max(1e-6, L.iDiffW) / std::max(1e-6, std::fabs(L.GearRatio));
        if (L.StartState == 2)
            L.vStartEnd = std::min(L.vStartEnd, 0.99 * L.vTrgPre);
    }
    // Either a slow car or a low desired speed is enough here, but the engine speed must also be
    // near idle or the clutch forced. Modes 2 and 4 enter the start earlier: at idle 80 the
    // threshold is 84 instead of 76.
    if (shifts && acc && L.StartState == 0 && std::min(vx, L.vDes) < 0.5 * vIdle) {
        const double k = (dm == 2 || dm == 4) ? 1.05 : 0.95;
        if (L.nEngWhlRaw <= k * idle || (inst->Clutch < 0.1 && inst->nEng <= k * idle) || L.ClutchForced)
            ZORDrv_LongDynStartBegin(inst);
    }

    /* 7: engine-speed rate */
    {
        const double rate = (inst->nEng - L.nEngLast) * inst->dtInv;
        // The rate is filtered during a start and for 0.1 s after a phase change. Elsewhere the
        // filter is held at zero, so the next start does not inherit an old rate.
        if (L.StartState != 0 || inst->TimeAcc - L.tPhaseChange < 0.1)
            L.nEngRate = filt(L.fnEngRate, rate, 0.05, 0.025, dt);
        else {
            L.nEngRate = 0;
            ZORDrv_Filt2Set(&L.fnEngRate, 0);
        }
        L.nEngLast = inst->nEng;
    }

    const double tS2 = tShiftSecond(inst);
    /* 8: preparing the start */
    if (L.StartState == 1 && acc) {
        // P is a reference to the saved phase, so each assignment below takes effect at once and
        // several phases can pass in one step. P0 keeps the old value for detecting a change.
        int& P = L.StartPhase;
        const int P0 = P;
        if (shifts && inst->Clutch > 0.99)
            ZORDrv_LongDynStartGear(inst);
        if (dm == 2) {
            if (vx > k1kmh && (P == 0 || P == 1))
                P = 1;
            else if (vx <= k1kmh && P == 1)
                P = 2;
        } else if (P == 0) {
            P = vx > k1kmh ? 1 : 2;
        } else if (P == 1 && (vx <= L.vTrgPre - k5kmh || vx <= k1kmh)) {
            P = 2;
        }
        // The hold time, at least 0.1 s, overrides whatever phase was found above, including one
        // left over from an earlier start.
        if (Time - L.tStartBegin < std::max(0.1, K.tStart)) {
            P = 1;   /* still preparing */
        } else if (P == 2) {
            // A gear change out of neutral whose clutch is not yet open keeps the preparation in
            // phase 1, unless the car already stands in neutral on purpose (Neutral 3).
            const bool neutralWait =
                gearOf(inst->GearNo) == 0 && inst->Clutch < 0.99 && L.StopMode < 4 && L.Neutral != 3;
            const int trf = 0;   /* the traffic following's state: no traffic logic yet */
            if (neutralWait || (trf >= 12 && trf <= 25))
                P = 1;
            else if (inst->HostWait == 0)
                P = (dm == 4 && !(inst->ReCon.Accel > 0)) ? 2 : 3;
        }
        // With the brake applied, the start of the timers is put tS2 into the future, so waits
        // measured from tShiftStart last that much longer. In ShiftPhase 7 the times belong to the
        // change into neutral and must not be moved.
        auto phaseMark = [&]() {
            if (L.ShiftPhase != 7) {
                L.tShiftStart = inst->TimeAcc + (L.Pedal < -0.01 ? tS2 : 0.0);
                L.tPhaseChange = inst->TimeAcc;
            }
        };
        if (P != P0)
            phaseMark();
        // The start goes on when the engine speed has settled, or after tStartLimit if it does
        // not. Drive mode 2 can reach phase 3 but is held there.
        if (P == 3 && dm != 2 &&
            (std::fabs(L.nEngRate) < 50 || inst->TimeAcc - L.tShiftStart > L.tStartLimit)) {
            // The search along the course needs ControlMode 0 and drive mode 0 or 1; in other
            // cases the vTrgGear already present is judged in phase 4.
            if (L.ControlMode == 0) {
                L.vDriveCycle = 0;
                if (dm == 0 || dm == 1)
                    startSearch(inst);
            }
            P = 4;
        }
        if (P == 4) {
            if (L.ControlMode == 0 && L.sClamp >= inst->SDC.sMax - 1 && inst->SDC.n > 0) {
                ZORDrv_Log(100, "Car close to end of course, not enough road information available. Control "
                                "problems are possible.");
                ZORDrv_Log(10, "Function: ZORDrv_LongDynStartingLogic (t=%f, s=%f).", inst->Time, inst->sRoad);
            }
            // Without a speed above 1 km/h to drive to, the phase falls back to 3 and the test is
            // repeated in a later accepted step.
            P = L.vTrgGear > k1kmh ? 5 : 3;
            if (P == 3)
                phaseMark();
        }
        if (P == 5) {
            if (!shifts) {
                P = 7;
                L.ShiftPhase = 1;
            } else if (inst->ReCon.GearNoReq == 0) {
                /* the host holds neutral */
            } else if (L.Neutral == 3) {
                setNeutral(inst);
                if (inst->Clutch > 0.99) {
                    P = 6;
                    L.tShiftStart = inst->TimeAcc;
                }
            } else {
                P = 7;
                L.ShiftPhase = 1;
            }
        } else if (P == 6) {
            // With tSwitchGear = 0.4 neutral is renewed for the first 0.1 s, and phase 7 follows
            // after 0.2 s.
            if (Time < L.tShiftStart + 0.25 * inst->DecShift.tSwitchGear)
                setNeutral(inst);
            else if (Time > L.tShiftStart + 0.5 * inst->DecShift.tSwitchGear) {
                P = 7;
                // Leaving ShiftPhase 7 lets ZORDrv_LongDynStartGear pick a driving gear in the
                // next accepted step. Until then the target is still neutral, so phase 7 below
                // does not launch yet.
                L.ShiftPhase = 1;
            }
        }
        if (P == 7) {
            if (!shifts) {
                L.StartState = 4;
                L.ShiftPhase = 5;
                P = 0;
                L.Neutral = 0;
                ZORDrv_LongDynPedalReset(inst, 1);
            } else if (gearOf(inst->GearNoTrg) == gearOf(inst->GearNo) && gearOf(inst->GearNo) != 0) {
                L.StartState = 2;
                P = 0;
                L.Neutral = 0;
                // The weight of the throttle rate starts near zero, so the launch throttle fades
                // in instead of jumping.
                ZORDrv_Filt2Set(&L.fLaunchF, 0.001);
                ZORDrv_Filt2Set(&L.fLaunchRate, 0);
                L.tLaunchRise = inst->TimeAcc;
                // Negative means that the engine has not begun to rise.
                L.tEngRise = -1;
                L.tPhaseChange = inst->TimeAcc;
                ZORDrv_LongDynPedalReset(inst, 1);
            } else {
                inst->GearNo = inst->GearNoTrg;
            }
        } else if (shifts && L.StartState == 1) {
            inst->GearNo = inst->GearNoTrg;
        }
        if (L.StartState != 1 && L.Pedal > 0)
            ZORDrv_LongDynPedalReset(inst, 0);
    }

    /* 9: standing in neutral */
    if (shifts && acc) {
        const int P = L.StartPhase;
        const double tSS = inst->DecShift.tSSNeutralGear;
        // Neutral runs from 0 (no decision) over 1 (being decided) to 2 (changing) and 3 (standing
        // in neutral), or to 4, which keeps the gear in.
        if (L.Neutral == 0 && L.StartState == 1 && tSS >= 0 && P >= 2 && P <= 4 &&
            inst->TimeAcc - L.tShiftStart > tS2)
            L.Neutral = 1;
        if (L.Neutral == 1 && L.ControlMode == 3) {
            /* ask the user's speed function ahead: first past the stop it foresees, then over the
             * time a neutral stand would last; a speed again means the car moves off soon */
            double v = 0, dv, a, t = 0;
            int calls = 0;
            // Steps ahead in whole seconds to the first speed of at most 0.5 m/s, 20 s at the
            // furthest. If none is found the car counts as moving and the gear stays in.
            for (;;) {
                ZORDrv_LongDynZuord(inst, &L.HintGear, t, L.sPreviewGear, 0, 0, &v, &a, &dv);
                if (v <= 0.5 || ++calls >= 21)
                    break;
                t += 1;
            }
            bool moves = v > 0.5;
            // With tSSNeutralGear = 10 and tSwitchGear = 0.5 the step is 2 s and the end 11 s;
            // after a stop found at t = 0 the speed is asked for at 2, 4, 6, 8 and 10 s.
            const double step = std::max(0.1, std::min(5.0, tSS / 5));
            const double tEnd = 2 * inst->DecShift.tSwitchGear + tSS;
            for (int i = 0; !moves && i < 200 && (t += step) <= tEnd; ++i) {
                ZORDrv_LongDynZuord(inst, &L.HintGear, t, L.sPreviewGear, 0, 0, &v, &a, &dv);
                moves = v >= 0.5;
            }
            L.Neutral = moves ? 4 : 2;
        } else if (L.Neutral == 1) {
            if (L.StopMode != 0 && !(L.StopMode == 3 && inst->ReCon.StopTime > tSS))
                ;   /* a stop at a distance keeps the decision open */
            else
                L.Neutral = 2;
        }
        if (L.Neutral == 2) {
            // Must be read before setNeutral, which sets the gear to 0 and would make the test
            // true at once.
            const bool wasNeutral = gearOf(inst->GearNo) == 0;
            setNeutral(inst);
            if (wasNeutral && inst->TimeAcc - L.tShiftStart > inst->DecShift.tSwitchGear) {
                L.ShiftPhase = 6;
                L.Neutral = 3;
            }
        }
    }

    /* 10: launch with the clutch */
    if (L.StartState == 2 && acc) {
        if (L.ShiftPhase == 1) {
            // With an offset below 1 there is no engine speed to build up, so the clutch may close
            // straight away.
            if (K.StartRpmOffset < 1) {
                L.ShiftPhase = 3;
                L.tPhaseChange = inst->TimeAcc;
            } else {
                const double n = inst->nEng;
                if (L.tEngRise < 0 && n < L.nEngTrgWhl && L.nEngRate > L.nEngStartHalf)
                    L.tEngRise = inst->TimeAcc;
                // Any of three signs ends the rise: nEngStart reached, 0.25 s since the rise was
                // noticed, or a quarter of the offset gained. At idle 80 and offset 40 the last
                // one is met above 90.
                if (n > L.nEngStart || (L.tEngRise >= 0 && inst->TimeAcc - L.tEngRise > 0.25) ||
                    n > idle + 0.25 * K.StartRpmOffset) {
                    L.ShiftPhase = 3;
                    L.tPhaseChange = inst->TimeAcc;
                }
            }
        } else if (L.ShiftPhase == 3) {
            const bool against = vx > kHalfKmh && L.vDes < kHalfKmh &&
                                 ((inst->DrvDir >= 0 && inst->ax_l > 0.25) || (inst->DrvDir < 0 && inst->ax_l < 0.25));
            // The clutch has begun to grip when the engine speed drops quickly or the car moves.
            // Its position and the engine speed are stored as the start values of the slip phase,
            // and the slip filters begin at zero.
            if (((L.nEngRate < -L.nEngStartHalf - 1 || std::fabs(vx) > kHalfKmh) && inst->Clutch < 0.99) || against) {
                L.ShiftPhase = 5;
                L.tShiftStart = inst->TimeAcc;
                L.tPhaseChange = inst->TimeAcc;
                ZORDrv_Filt2Set(&L.fSlipRise, 0);
                ZORDrv_Filt2Set(&L.fSlipClose, 0);
                L.SlipCloseFac = 0;
                L.ClutchSlipStart = inst->Clutch;
                L.nEngSlipStart = inst->nEng;
            }
        }
        // Not tied to a ShiftPhase: a closed clutch with the car above vIdle and the engine clear
        // of idle ends the launch from any of them.
        if (inst->Clutch < 1e-6 && vx > vIdle && inst->nEng > 1.1 * idle) {
            L.StartState = 3;
            L.tShiftStart = inst->TimeAcc;
            L.ShiftPhase = 0;
        }
    }

    /* 12: finishing */
    if (L.StartState == 3 && acc) {
        // Finishing lasts up to 2 s while no shift is active and the engine stays above 1.1 times
        // idle. Beyond that it is held while the engine is not speeding up, the wheels turn it
        // near idle and a speed of at least vStartEnd is wanted.
        const bool hold = (inst->TimeAcc - L.tShiftStart < 2 && L.ShiftActive <= 0 && inst->nEng >= 1.1 * idle) ||
                          (L.nEngRate <= 0 && L.nEngWhlRaw <= 1.1 * idle && L.vDes >= L.vStartEnd);
        if (!hold) {
            L.StartState = 0;
            L.tShiftStart = inst->TimeAcc;
            ZORDrv_LongDynPedalReset(inst, 1);
        }
    }

    /* 13: a start overtaken by the car's own speed */
    const bool stopOrder = dm == 2 || (dm == 4 && !(inst->ReCon.Accel > 0));
    if (shifts && acc && !stopOrder && (L.StartState == 1 || L.StartState == 2)) {
        if (L.StartState == 1 && inst->ax_l < -0.1 && L.StartPhase < 3) {
            // A car that is already decelerating skips the early phases; the hold time can still
            // set phase 1 again in the next step.
            L.StartPhase = 3;
        } else if ((vx > L.vStartEnd && vx < L.vDes) || vx > 2 * L.vStartEnd) {
            // At vStartEnd = 3 and vDes = 10 a speed of 3.5 m/s ends the start. With vDes = 3.2 it
            // takes more than 6 m/s, since the car is then above its desired speed.
            L.StartState = 3;
            L.ShiftPhase = 0;
            L.tShiftStart = inst->TimeAcc;
        }
    }

    /* 14: launch without clutch work */
    if (acc) {
        // StartPedalFlag is set by the pedal part in state 1 and cleared by it in other states.
        // State 4 therefore lasts until the pedal part has run once after the preparation.
        if (L.StartState == 4 && L.StartPedalFlag == 0) {
            L.StartState = 5;
            L.ShiftPhase = 0;
            L.tShiftStart = inst->TimeAcc;
        } else if (L.StartState == 5 && inst->TimeAcc - L.tShiftStart > 1 && vx > L.vStartEnd) {
            L.StartState = 0;
            L.tShiftStart = inst->TimeAcc;
        }
    }
    /* 15 */
    if (L.StartState == 0 && L.sClamp < inst->sRoad)
        L.sClamp = -99;
}

/* The start's brake (state 1) and launch throttle (state 2) inside the pedal controller. */
void ZORDrv_LongDynStartPedal(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& K = inst->Knowl.Long;
    const double dt = inst->dt, vx = inst->vx_l;
    if (L.StartState == 1) {
        L.StartPedalFlag = 1;
        const double x = vx - 0.1;
        // The start brake is shaped here when no stop is being held and there is either no brake
        // to keep or tStart has not yet passed.
        const bool brakeRule = L.StopMode == 0 &&
                               (L.StartBrake > -1e-6 || inst->TimeAcc - L.tShiftStart < K.tStart);
        if (brakeRule) {
            // The time constant follows the speed: 0.25 s at standstill, 2 s at 0.3 m/s, 10 s from
            // 1.1 m/s. At standstill x is negative, so the share f falls below zero and is cut off
            // at 0 further down.
            const double T = std::clamp(10 * std::min(1.0, x), 0.25, 10.0);
            double f = filt(L.fStartRel, x, T, T / 2, dt);
            if (vx > inst->Learn.vIdle || (vx < 0.0277778 && L.PedalOld <= -0.1)) {
                /* the released share stays */
            } else if (inst->ReCon.DriveMode == 2) {
                // In drive mode 2 the held brake is let off by 0.1 per second, so -0.4 takes 4 s.
                L.StartBrake = std::min(0.0, L.StartBrake + 0.1 * dt);
                f = 0;
            } else {
                // Forward creeping adds brake in proportion to the speed: at 0.2 m/s 0.1 per
                // second, down to full braking.
                L.StartBrakeRel = std::max(-1.0, L.StartBrakeRel - 0.5 * vx * dt);
            }
            double p = L.StartBrakeRel + std::max(0.0, f) * L.StartBrake;
            // Extra brake builds up by at most 1 per second. The limits below come later and may
            // go beyond this: no throttle while the clutch of a shifting box is open, and no less
            // brake than StartBrake.
            p = std::max(p, L.PedalOld - dt);
            if (inst->DecShiftOn && inst->Clutch > 0.01)
                p = std::min(p, 0.0);
            if (L.StartBrake < -1e-6)
                p = std::min(p, L.StartBrake);
            L.Pedal = p;
        } else {
            double p = L.Pedal;
            if (L.DevVelPre > 0 && p > -0.1)
                p = std::max(-0.1, p - L.DevVelPre * dt);
            // A car that moves and gains speed in its driving direction gets more brake.
            if (L.StartPhase >= 2 && vx * inst->DrvDir > 0 && inst->ax_l * inst->DrvDir > 0)
                p -= vx * dt;
            // Below 0.005 km/h a firm brake is eased slightly; between 0.01 and 0.1 km/h it is
            // tightened in proportion to the speed.
            if (p < -0.1) {
                if (vx < 0.00138889)
                    p += vx * dt;
                else if (vx >= 0.00277778 && vx <= 0.0277778)
                    p -= 10 * vx * dt;
            }
            L.Pedal = p;
        }
        ZORDrv_LongDynPedalMove(inst, -1);
        return;
    }
    L.StartPedalFlag = 0;
    if (L.StartState == 2) {
        if (L.ShiftPhase != 5) {
            if (K.StartRpmOffset >= 1 || inst->Clutch <= 0.99) {
                const double f = filt(L.fLaunchF, 1.0, 0.1, 0.05, dt);
                // The throttle follows the relative gap to the engine speed expected tPreStart
                // ahead. For nEngWhl 200, nEng 150, a rate of 100 and tPreStart 0.2 the expected
                // speed is 170 and the result 30 / 200 = 0.15 per second, times f.
                double rate = f * (L.nEngWhl - (inst->nEng + K.tPreStart * L.nEngRate)) / std::max(0.1, L.nEngWhl);
                if (L.PedalIntRate < 0)
                    rate = std::min(rate, -0.1);
                const double thr = std::max(0.0, L.PedalOld);
                if (thr < 0.1)
                    L.tThrLow = inst->TimeAcc;
                // After the throttle passes 0.1 it is frozen for the dead time tPreEngDead, so
                // that it does not keep rising before the engine has answered.
                if (thr > 0.1 && inst->TimeAcc - L.tThrLow < K.tPreEngDead)
                    rate = 0;
                if (K.tPreEngDead > 0.05)
                    rate *= L.Gain;
                // The rate is filtered quickly at low throttle and again after 1.5 dead times; in
                // between, the slower filter softens the pause and the restart.
                const bool fast = thr < 0.1 || inst->TimeAcc - L.tThrLow > 1.5 * K.tPreEngDead;
                L.LaunchThrRate = filt(L.fLaunchRate, rate, fast ? 0.01 : 0.1, fast ? 0.005 : 0.05, dt);
                L.Pedal = std::clamp(thr + L.LaunchThrRate * dt, 0.0, L.PedalMax);
            } else {
                L.Pedal = std::min(L.Pedal, 0.0);
            }
        } else if (L.axTrg > 0 && vx < 0.5 && L.Pedal < 0) {
            // When the car is to accelerate from below 0.5 m/s while the clutch slips, a remaining
            // brake is dropped at once, as it would work against the clutch.
            L.Pedal = 0;
            ZORDrv_LongDynPedalMove(inst, 1);
        }
    }
}

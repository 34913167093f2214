/*
 * Lane bookkeeping of the traffic view (whole lanes the course has moved) and the host's
 * remote-control orders: acceleration modes 4 and 5, the stop at a course position (mode 6) and
 * the stop at a distance.
 */
#include "driver/traffic/ZORDrvTrf.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvInst.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Looks at the first lane of the group only. The lane count is tested first, so a group without
// lanes counts as free whatever its record still holds.
bool anyAhead(const tZORDrvTrfOut& o, int g)
{
    return o.nLanes[g] > 0 && o.Lanes[g][0].nObjF > 0;
}
} // namespace

// Steps OvtState, which the course lookups read, and corrects lane number and tPath for lanes
// already changed. States 1 to 3 turn an overtaking into a kept lane, 11 and 12 lead back. The
// blocks depend on their order: permissions first, then the path correction, then the transitions
// that use the corrected lane number.
void ZORDrv_TrfLaneBook(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvTrfOut& o = T.Out;
    const int Ld = o.LaneDiff;
    const double W = o.Lanes[1][0].Width;
    int& st = inst->OvtState;
    const double now = inst->Time;

    if (T.OvtStartReq == 2) {
        st = 0;
        T.OvtStartReq = 0;
    } else if (T.OvtStartReq == 1) {
        // Cosine ramp from 0 to OvtShift: with 3.5 m and 4 s the shift is 1.75 m after 2 s. At the
        // end the whole lane goes into nLaneShift and LatShift returns to 0, so the lane is not
        // counted twice. State 4 ends with the next call.
        const double tau = now - T.tOvtStartReq;
        if (tau < T.LCTime) {
            inst->LatShift = (1 - std::cos(kPi * tau / std::max(0.001, T.LCTime))) / 2 * std::max(0.0, T.OvtShift);
        } else {
            ++inst->nLaneShift;
            T.OvtStartReq = 2;
            st = 4;
            inst->LatShift = 0;
        }
    }
    if (inst->Traffic.Overtake_Multilane == 0)
        st = 0;
    if (T.OvtMultiLane == 1) {
        // The block on changing several lanes lasts until the host reports more than two lanes in
        // all.
        if (o.nLanes[0] + o.nLanes[1] + o.nLanes[2] > 2)
            T.OvtMultiLane = 0;
        else
            st = 0;
    }
    // State 1 is given up if, with a target ahead, some present neighbour or centre lane is
    // oncoming, too narrow or visible for less than 100 m, or if the overtaking side has no lane
    // to drive on.
    if (st == 1) {
        if (T.TrgOwn.Targ_Dtct)
            for (int g = 0; g < 3; ++g) {
                if (o.nLanes[g] <= 0)
                    continue;
                const tZORDrvTrfLane& ln = o.Lanes[g][0];
                if (ln.inDrvDir == -1 || ln.LengthFront < 100 || ln.Width < T.LaneWidthMinOvt)
                    st = 0;
            }
        const int og = T.LeftHandTraffic ? 2 : 0;
        if (o.nLanes[og] <= 0 || o.Lanes[og][0].DriveOn == 0)
            st = 0;
    }
    int& ap = T.Out3L.ActPathId;
    ap = Ld;
    T.Out3L.mask = T.In3L.mask;
    const int n = inst->nLaneShift;
    if (n > 0 && Ld != 99 && Ld != -99) {
        /* The course already runs n lanes over: the view is centred on the lane driven. */
        if (Ld >= 0) {
            // With LaneDiff 1, one lane shifted and a width of 3.5 m, the lane number becomes 0
            // and tPath drops by 3.5 m. An unknown LaneDiff (99) is left out here.
            ap = Ld - n;
            o.tPath -= n * W;
        } else {
            ap = Ld + n;
            o.tPath += n * W;
        }
    }

    const int ret = T.LeftHandTraffic ? 0 : 2;
    double tau = now - T.tOvtState;
    if (st == 0 && std::abs(ap) == 1 && T.OvtStatus == 4) {
        st = 1;
        // The clock is set back 4.9 s, past the 4 s wait of state 1, so state 2 can follow in this
        // same call.
        T.tOvtState = now - 4.9;
        tau = 4.9;
    }
    /* Without multilane the states that hold a lane (2, 3, 11, 12) are not entered: the next
     * evaluation would drop them and the course would jump back by that lane. */
    const bool multi = inst->Traffic.Overtake_Multilane != 0;
    if (st == 1) {
        const bool stay = T.OvtStatus != 4 || (anyAhead(o, 1) && o.nLanes[0] > 0 && o.Lanes[0][0].inDrvDir != -1);
        if (stay) {
            // The 4 s count only while the car stays within 0.25 m; a larger offset restarts them.
            if (std::fabs(o.tPOI) > 0.25)
                T.tOvtState = now;
            else if (tau > 4 && multi) {
                st = 2;
                T.tOvtState = now;
            }
        } else {
            st = 0;
            // With OvtStatus 4 and the car one lane over, state 1 is kept and its clock held at
            // 4.9 s, so it can move on as soon as the conditions to stay are met.
            if (std::abs(ap) == 1 && T.OvtStatus == 4) {
                st = 1;
                T.tOvtState = now - 4.9;
            }
        }
        tau = now - T.tOvtState;
    }
    if (st == 2 && tau > 4.5) {
        st = 3;
        T.tOvtState = now;
    }
    // In these states the lane beside the path counts as the driven one: the number moves one step
    // towards 0 and tPath by one width. State 2 thereby ends the overtaking, state 12 reports it
    // as status 4 again.
    if (st == 2 || st == 3 || st == 4 || st == 11 || st == 12) {
        if (ap > 0) {
            --ap;
        } else if (ap < 0) {
            ++ap;
        }
        o.tPath += Ld < 0 ? W : -W;
        if (st == 2)
            T.OvtStatus = 0;
        if (st == 12)
            T.OvtStatus = 4;
    }
    if (st == 3) {
        // With a target ahead the lane is kept for good: it moves into nLaneShift and both shifts
        // are cleared together, or the course would be offset twice. With a free lane the return
        // starts instead.
        if (std::fabs(o.tPOI) < 0.25 && T.TrgOwn.Targ_Dtct) {
            st = 0;
            ++inst->nLaneShift;
            T.OvtStatus = 0;
            inst->LatShift = inst->LatShiftTrg = 0;
        } else if (!T.TrgOwn.Targ_Dtct && ap == 0 && std::fabs(o.tPOI) < 0.25) {
            st = 11;
            T.tOvtState = now;
        }
    }
    if (st == 0) {
        // The return from a kept lane needs a free lane ahead, nothing ahead on the return side
        // and exactly one lane of shift, all without a break for more than 2 s. One failed check
        // starts the wait anew.
        const bool ok = multi && !T.TrgOwn.Targ_Dtct && T.OvtStatus == 0 && !anyAhead(o, ret) &&
                        inst->nLaneShift == 1 && inst->LatShift < 0.1;
        if (!ok) {
            T.ReturnWait = 0;
        } else if (T.ReturnWait == 0) {
            T.ReturnWait = 1;
            T.tReturnWait = now;
        } else if (now - T.tReturnWait > 2) {
            st = 11;
            inst->nLaneShift = 0;
            T.tOvtState = now;
            T.ReturnWait = 0;
        }
    } else {
        T.ReturnWait = 0;
    }
    // Has to be computed again, because the blocks above may have restarted the clock; with the
    // old value a state entered just now could be left at once.
    tau = now - T.tOvtState;
    // Traffic ahead on the return side keeps restarting the 4 s of state 11. State 12 then runs
    // for 5 s and ends in state 0, or in state 3 with one lane less if the course is still
    // shifted.
    if (st == 11) {
        if (anyAhead(o, ret))
            T.tOvtState = now;
        else if (tau > 4) {
            st = 12;
            T.tOvtState = now;
        }
    } else if (st == 12 && tau > 5) {
        if (inst->nLaneShift < 1) {
            st = 0;
        } else {
            st = 3;
            --inst->nLaneShift;
        }
        T.tOvtState = now;
    }
    if (T.OvtStatus == 4 || T.OvtStatus == 5) {
        // Takes the side opposite to the shift. An object behind has priority and is measured to
        // its front end, one ahead to its rear end; -999 and -99 stand for no object.
        const int g = inst->LatShiftSide == 1 ? 2 : 0;
        const tZORDrvTrfLane& ln = o.Lanes[g][0];
        if (o.nLanes[g] > 0 && ln.nObjR > 0) {
            T.ReturnObjDist = ln.ObjR[0].smax;
            T.ReturnObjSpeed = ln.ObjR[0].dSpeed;
        } else if (o.nLanes[g] > 0 && ln.nObjF > 0) {
            T.ReturnObjDist = ln.ObjF[0].smin;
            T.ReturnObjSpeed = ln.ObjF[0].dSpeed;
        } else {
            T.ReturnObjDist = -999;
            T.ReturnObjSpeed = -99;
        }
    }
}

// Checks whether a slower car in the lane beside calls for a lane change and, if so, sets
// OvtStartReq to 1. ZORDrv_TrfLaneBook moves the car from its next call on, so the check needs the
// view converted in this step, while the move does not.
void ZORDrv_TrfLaneChangeStart(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    const int g = inst->LatShiftSide == 1 ? 0 : 2;
    const tZORDrvTrfSLane& S = T.Out3L.SLane[g];
    if (T.OvtStatus != 0 || T.In.nLanes[g] <= 0 || S.nObj <= 0 || S.inDrvDir <= 0)
        return;
    const tZORDrvTrfObj& o0 = S.obj[0];
    if (!(o0.dSpeed < -inst->Traffic.Overtake_dSpeedMin && std::fabs(inst->LatShift) < 1e-6 && T.OvtStartReq == 0))
        return;
    /* the lane-change time without the rate factor and the minimum-speed rule; the time and length
     * of a whole overtaking are not this check's business */
    const double keepT = T.tOvt, keepD = T.OvtDist;
    ZORDrv_TrfLaneChangeTime(inst, 0);
    T.tOvt = keepT;
    T.OvtDist = keepD;
    const double shift = std::max(0.0, T.OvtShift);
    // Duration at which the cosine ramp of ZORDrv_TrfLaneBook peaks at the lateral acceleration
    // ayOvt: 3.5 m with 1.75 m/s2 take about 3.14 s. ayOvt must be above zero.
    T.LCTime = kPi * std::sqrt(0.5 * shift / T.ayOvt);
    const tZORDrvTrfSLane& own = T.Out3L.SLane[1];
    // The object must be neither too near nor too far. With LCLength 60, LCTime 3 and -5 m/s the
    // window is 45 to 105 m, and no object in the own lane may be nearer.
    if (0.75 * T.LCLength < o0.smin && o0.smin < 1.5 * T.LCLength - T.LCTime * o0.dSpeed &&
        (own.nObj == 0 || o0.smin < own.obj[0].smin)) {
        T.OvtStartReq = 1;
        T.tOvtStartReq = inst->Time;
    }
}

// Takes the host's modes 4, 5 and 6 before the traffic view is asked for. The states set here (4,
// 5, 27 to 31) keep ZORDrv_TrfFollow from writing its own order. Modes 4 and 5 pass the host's
// acceleration on; mode 6 drives to a road position and stops there.
void ZORDrv_TrfDriveModes(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvLod& L = inst->Lod;
    auto& rc = inst->ReCon;
    const int H = inst->Dr.DriveMode;
    if (H == 4 || H == 5) {
        if (T.TrfState != H) {
            T.TrfState = H;
            L.ControlModeInit = L.ControlMode;
            L.ControlMode = 1;
        }
        L.TrfCmdActive = 1;
        rc.DriveMode = H;
        rc.Accel = inst->Dr.Accel;
        return;
    }
    // When the host leaves modes 4 and 5, state 0 opens the way for following again.
    if (T.TrfState == 4 || T.TrfState == 5) {
        T.TrfState = 0;
        L.ControlMode = L.ControlModeInit;
    }
    if (H != 6) {
        if (T.TrfState >= 27 && T.TrfState <= 31) {
            T.TrfState = 0;
            L.ControlMode = L.ControlModeInit;
        }
        return;
    }
    const double p = inst->Dr.StopDist;
    const double s = inst->sRoad;
    // The direction is chosen at the start and again when the position changes. State 28 drives
    // forwards, 29 backwards; 27 brakes first when the car moves away from the position or is
    // already on it, until StartState is no longer 0.
    if (T.TrfState == 0 || (T.TrfState >= 27 && T.TrfState <= 31 && p != T.StopDistOrder)) {
        if (p > s && (inst->DrvDir == 1 || L.StartState != 0))
            T.TrfState = 28;
        else if (p < s && (inst->DrvDir == -1 || L.StartState != 0))
            T.TrfState = 29;
        else
            T.TrfState = 27;
        T.StopDistOrder = p;
    }
    if (T.TrfState == 27) {
        L.ControlModeInit = L.ControlMode;
        L.ControlMode = 0;
        rc.DriveMode = 2;
        if (L.StartState != 0)
            T.TrfState = p > s ? 28 : 29;
    }
    if (T.TrfState >= 28 && T.TrfState <= 31) {
        const double e = std::fabs(p - s), v = inst->vAbs;
        const double dtAB = inst->Long.dtAccBrake;
        // Braking distance plus reaction way, longer when the gas is pressed: 10 m/s, Decel 4 and
        // 0.2 s give 12.5 + 7 = 19.5 m.
        const double b = v * v / (2 * std::max(0.01, rc.Decel)) + (L.Pedal > 1e-6 ? (dtAB + 0.5) * v : 0.5 * v);
        T.GapErr = e;
        T.dBrake = b;
        T.GapMargin = e - b;
        // Once the distance left no longer exceeds the braking distance, driving ends and state 30
        // brakes.
        if (T.TrfState <= 29 && e - b <= 0)
            T.TrfState = 30;
        if (T.TrfState == 28) {
            inst->HostWait = 0;
            rc.DriveMode = 1;
        } else if (T.TrfState == 29) {
            inst->HostWait = 0;
            rc.DriveMode = 3;
        } else {
            L.TrfCmdActive = 1;
            inst->HostWait = 1;
            L.ControlModeInit = L.ControlMode;
            L.ControlMode = 0;
            rc.DriveMode = 2;
            // Five percent above the constant deceleration needed, renewed in each call: 10 m/s
            // with 12.5 m left gives 4.2 m/s2. The floor on e avoids a division by zero at the
            // stop position.
            rc.Decel = std::min(10.0, 0.525 * v * v / std::max(0.001, e));
            if (T.TrfState == 30 && (e < 0.1 || std::fabs(b) < 0.1))
                T.TrfState = 31;
        }
    }
}

// Brakes the car to a stop at Dr.StopDist and must run after following, whose order it may
// replace. StopMode m is 0 while idle, 1 to 3 while stopping and holding, 4 and 5 while waiting to
// drive off, and 6 to release. Each path ends in the common filter and the mode changes at the
// bottom.
void ZORDrv_TrfStopDist(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvLod& L = inst->Lod;
    auto& rc = inst->ReCon;
    const double d = inst->Dr.StopDist;
    int& m = L.StopMode;
    const double v = inst->vAbs;
    const double dtAB = inst->Long.dtAccBrake;
    const int H = inst->Dr.DriveMode;

    // Keeps the last order that was not braking, so it can be restored when the stop ends.
    if (rc.DriveMode != 2) {
        T.SavedDriveMode = rc.DriveMode;
        T.SavedSpeed = rc.Speed;
    }
    if (T.DriveModeLast == 2 && rc.DriveMode != 2 && L.ShiftPhase == 5)
        L.ShiftPhase = L.StartState == 2 ? 1 : 0;
    T.DriveModeLast = rc.DriveMode;

    enum { To8, To9, Go } next = Go;
    auto cancel = [&] {
        // A running stop goes to mode 6 and is released further down in the same call; in other
        // modes only the distance is stored.
        if (m >= 1 && m <= 3) {
            T.StopDistOrder = d;
            m = 6;
            next = To9;
        } else {
            next = To8;
        }
    };
    if (H == 6 || m > 3) {
        cancel();
    } else if (d + 0.5 <= 0 && rc.StopTime < 0) {
        // The stop point lies at least 0.5 m behind the car and StopTime is negative: the stop is
        // cancelled, but in mode 3 only without hold flag and outside StartPhase 1.
        if (m != 3)
            cancel();
        else if (T.ReConHoldFlag == 0 && L.StartPhase != 1) {
            T.StopDistOrder = d;
            m = 6;
            next = To9;
        }
    }
    // A distance of 10 m or more that has grown by at least 0.5 m since it was stored is treated
    // as a new order, since an approach only makes it smaller.
    if (next == Go && d >= 10 && d >= T.StopDistOrder + 0.5)
        cancel();

    double a = 0;
    if (next == Go) {
        if (rc.DriveMode == 2) {
            T.DecelFromOrder = 1;
            a = rc.Decel >= 0.05 ? rc.Decel : std::max(0.05, L.axBraMax);
        } else {
            T.DecelFromOrder = 0;
            a = std::max(0.05, L.axBraMax);
            if (T.TrfState != 0 && rc.Decel > 0.05)
                a = rc.Decel;
            // Below 5 m/s the assumed deceleration is lowered, which makes braking begin earlier:
            // it is halved at 3 m/s.
            if (v < 5)
                a /= 1 + (5 - v) / 2;
        }
        const double c = inst->Long.DragTorqueBraking;
        if (c > 0.01 && T.DragBrakeState < 2) {
            // Mixes engine drag with 90 percent of the brake limit: weight 0.5, drag 0.8 and limit
            // 4 give 2.2 m/s2. Above 1 drag alone counts and is divided by c, which lengthens the
            // coasting.
            const double w = std::clamp(c, 0.0, 1.0);
            a = std::max(0.05, w * inst->Learn.axDragG1 + (1 - w) * std::max(0.05, 0.9 * L.axBraMax));
            if (c > 1)
                a /= c;
            T.DecelFromOrder = 0;
            T.DragBrakeState = 1;
        }
        rc.Decel = a;
        // Braking distance with five percent reserve, plus the way needed to get off the gas. 20
        // m/s and a = 4 give 52.5 m; a pedal of 0.2 and 0.2 s add 5 + 9 m.
        const double D = v * v / a;
        double b = 0.525 * D;
        if (L.Pedal > -1e-6)
            b += 0.25 * D * L.Pedal + (dtAB + 0.25) * v;
        if (L.PedalLimState == 1 && L.Pedal > 0)
            b += 0.5 * v;
        T.dBrake = b;
        const double r = d - b;
        const bool near = r < 1 && (std::fabs(d) < 0.1 || std::fabs(b) < 0.1);
        bool braking = m >= 1;
        auto restore = [&] {
            if (rc.DriveMode == 2 && T.TrfState < 20 && T.OvtStatus != 10) {
                rc.Speed = T.SavedSpeed;
                rc.DriveMode = T.SavedDriveMode;
            }
        };
        if (m == 0) {
            if (r <= 0 && d > 0) {
                // A stop that appears too late is not started: 20 m/s with 10 m left and the foot
                // off the gas needs 20 m/s2. A deceleration ordered in drive mode 2 overrides this
                // limit.
                const double qn = L.Pedal <= -1e-20 ? v * v / (2 * std::max(0.1, d))
                                                    : v * v / (2 * std::max(0.1, dtAB * v + d));
                if (std::max(0.05, qn) < std::max(0.5 * L.axFullBrake, a) || T.DecelFromOrder == 1) {
                    m = 1;
                    L.ControlModeInit = L.ControlMode;
                    braking = true;
                } else {
                    L.ControlModeInit = L.ControlMode;
                }
            } else {
                restore();
            }
        }
        if (!braking) {
            next = To8;
        } else {
            restore();
            if (m >= 1 && m <= 2 && T.TrfState >= 13 && d > T.TrgOwn.dDist && a > 0.05 && T.aTargF < 0.1 &&
                r > T.GapMargin) {
                /* A target that stops earlier: the following keeps the gap to it. */
                T.StopDistOrder = d;
                m = 0;
                ZORDrv_Filt2Set(&T.fDecel, rc.Decel);
                next = To9;
            } else {
                // The deceleration needed is raised by up to 25 percent around 5 m/s: 5 m/s with 5
                // m left gives 2.5 * 1.25 = 3.125. The extra fades towards 0 and 10 m/s.
                double q = v * v / (2 * std::max(0.1, d));
                if (v <= 5)
                    q *= 1 + 0.05 * v;
                else if (10 - v > 0)
                    q *= 1 + (10 - v) * 0.05;
                q = std::clamp(q, 0.05, 10.0);
                if (L.Pedal <= -0.01)
                    rc.Decel = (L.Pedal <= -0.1 && v < 0.01) ? 0 : q;
                else
                    rc.Decel = std::max(q, a);
                if (v > 2 * inst->Learn.vIdle && T.DragBrakeState == 1 && c > 0.01 &&
                    rc.Decel < std::max(0.05, 0.9 * L.axBraMax))
                    rc.Decel = std::max(0.05, inst->Learn.axDragG1);
                // If the car still gains speed on engine drag alone, state 2 switches that mix off
                // until the stop is released.
                if (T.DragBrakeState == 1 && L.Pedal < 1e-6 && inst->ax_l > 0)
                    T.DragBrakeState = 2;
                L.TrfCmdActive = 1;
                inst->HostWait = 1;
                L.ControlMode = 0;
                rc.DriveMode = 2;
                if (m == 1 && near) {
                    m = 2;
                    L.StopNear = 0;
                }
                if (m == 1) {
                    const bool far = r >= 1 || (std::fabs(d) >= 0.1 && std::fabs(b) >= 0.1);
                    const double vIdle = inst->Learn.vIdle;
                    // Mode 1 ends early in two cases: the car stands too far from the point, or it
                    // is slow with more than 5 m left. StopNear marks the second.
                    if (v >= 2 * vIdle || r <= 5) {
                        if (v < 0.1 && far) {
                            m = 4;
                            T.StopDistOrder = d;
                        }
                    } else {
                        m = 4;
                        L.StopNear = 1;
                        T.StopDistOrder = d;
                    }
                } else if (m == 2) {
                    T.StopDistOrder = d;
                    if (rc.StopTime > 0)
                        m = 3;
                }
                next = To9;
            }
        }
    }
    if (next == To8) {
        T.StopDistOrder = d;
        // With no stop active the filter is set to the present order, so the smoothing below
        // passes it on without lag.
        if (m < 1)
            ZORDrv_Filt2Set(&T.fDecel, rc.Decel);
    }
    rc.Decel = ZORDrv_Filt2(&T.fDecel, rc.Decel, 0.1, 0.05, inst->dt);

    auto release = [&] {
        L.TrfCmdActive = 0;
        inst->HostWait = 0;
        T.DragBrakeState = 0;
        m = 0;
        L.ControlMode = L.ControlModeInit;
        rc.DriveMode = T.SavedDriveMode;
    };
    // Once StopTime is below zero the hold ends on the hold flag or a start under way. The
    // following state is cleared too, so it begins anew from state 0.
    if (m == 3 && rc.StopTime < 0 && (T.ReConHoldFlag != 0 || L.StartState >= 2 || L.StartPhase >= 2)) {
        m = 4;
        T.TrfState = 0;
        T.FollowBrake = 0;
        L.ControlMode = L.ControlModeInit;
    }
    // Mode 4 waits until the distance leaves -0.9 to 0.2 m, and mode 5 until the car exceeds 1
    // m/s. This keeps the same stop point from stopping the car again as it drives off.
    if (m == 4 && (d < -0.9 || d > 0.2))
        m = 5;
    if (m == 5 && inst->vx_l > 1)
        release();
    if (m == 6)
        release();
    // Copied last, so that the outputs hold the filtered deceleration.
    L.ReConAccelOut = rc.Accel;
    L.ReConDecelOut = rc.Decel;
}

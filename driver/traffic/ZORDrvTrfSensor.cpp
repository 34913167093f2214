/*
 * The traffic step: request to the host in its lane-group form, the three-lane view, the
 * detections, following and overtaking, the host's orders and the regeneration of course and speed
 * profile on a host order. Runs in the driver's stepping thread; no allocation.
 */
#include "driver/traffic/ZORDrvTrf.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs once per instance: the caller tests TrgOwn.Valid for 0, and setting it to 2 here prevents a
// second pass.
void initPerception(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    T.SavedDriveMode = 1;
    T.SavedSpeed = inst->Lod.vTrgPre;
    T.OvtLaneSameDir = 1;
    // Points into this same instance, so a plain copy of the instance would keep following the
    // target of the original.
    T.TrgFol = &T.TrgOwn;
    T.TrgOwn.Valid = 2;
    for (tZORDrvTrfTarget* t : {&T.TrgOwn, &T.TrgSide, &T.TrgOnc, &T.TrgRear})
        t->tUpdate = -99;
    T.tFolMode = -99;
    T.tFullThrottle = -99;
    T.ViewAheadBase = std::fabs(inst->Vehicle.Drv2CarEndFront) + 40;
    T.ViewBehindBase = std::fabs(inst->Vehicle.Drv2CarEndRear) + 40;
    // Maps a coefficient from -1 to 1 onto 0 to 1, with 0 giving 0.5; values outside are cut off.
    T.EcoFac = std::clamp(0.5 * inst->Traffic.EcoCoef + 0.5, 0.0, 1.0);
    // Bits 0 to 2 ask for the view ahead in the three slots, bits 3 to 5 for the view behind. With
    // all six set, the first evaluation asks for everything.
    T.In3L.mask = 63;
    for (double& d : T.In3L.viewDist)
        d = T.ViewAheadBase;
    T.LaneWidthMinOvt = 1.5 * inst->VhclWidth;
    T.LeftHandTraffic = inst->IO.DrivingSide != nullptr ? inst->IO.DrivingSide() : 0;
    T.TimeGapMin = inst->Traffic.TimeGapMin;
    T.TimeGapMax = inst->Traffic.TimeGapMax;
    T.DistMin = inst->Traffic.DistMin;
    T.DistMax = inst->Traffic.DistMax;
    if (T.TimeGapMax > T.TimeGapMin + 0.5) {
        T.TimeGapSpread = 1;
    } else {
        /* Too narrow a band leaves the smooth gap control nothing to work in. */
        T.TimeGapSpread = 0;
        // A band of 1.0 to 1.3 s becomes 1.0 to 1.5 s. TimeGapSpread 0 also makes the view
        // distances use a fixed 5 s horizon.
        T.TimeGapMax = T.TimeGapMin + 0.5;
    }
    T.VhclLengthDrv = std::max(2.0, std::fabs(inst->Vehicle.Drv2CarEndFront) + std::fabs(inst->Vehicle.Drv2CarEndRear));
    // Far behind the vehicle, so the return phase of overtaking finds its lane free until a real
    // object is entered.
    T.ReturnObjDist = -999;
    T.ReturnObjSpeed = -99;
    T.FOL.ObjId = T.ONC.ObjId = -1;
}

/* The three-lane request in the host's lane groups. */
void buildRequest(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvTrfIn& in = T.In;
    in = tZORDrvTrfIn{};
    const int ap = T.Out3L.ActPathId;
    for (int k = 0; k < 3; ++k) {
        if (!(T.In3L.mask & (1 << k)) && !(T.In3L.mask & (1 << (k + 3))))
            continue;
        // ActPathId tells how the slots lie against the host's groups. At 0 they match; at 1 slots
        // 0 and 1 are groups 1 and 2; at -1 slots 1 and 2 are groups 0 and 1. A slot without a
        // group is dropped, and any other path id leaves all slots unmapped. convertView applies
        // the same mapping backwards, so both must change together.
        int g = -1;
        if (ap == 0)
            g = k;
        else if (ap == 1)
            g = k == 0 ? 1 : k == 1 ? 2 : -1;
        else if (ap == -1)
            g = k == 1 ? 0 : k == 2 ? 1 : -1;
        if (g < 0)
            continue;
        in.nLanes[g] = 1;
        // Index 1 is the range ahead and positive, index 0 the range behind and negative. A
        // direction that was not asked for stays 0 until the minimum below.
        in.Range[g][1] = (T.In3L.mask & (1 << k)) ? T.In3L.viewDist[k] : 0;
        in.Range[g][0] = (T.In3L.mask & (1 << (k + 3))) ? -T.In3L.viewDist[k + 3] : 0;
    }
    const int o = T.LeftHandTraffic ? 2 : 0;
    const int r = T.LeftHandTraffic ? 0 : 2;
    // While passing, the overtaking side must stay visible even if no slot asked for it; it then
    // borrows the ranges of the middle group.
    if (inst->OvtState == 1 || T.OvtStatus == 4) {
        if (in.nLanes[o] == 0) {
            in.nLanes[o] = 1;
            in.Range[o][0] = in.Range[1][0];
            in.Range[o][1] = in.Range[1][1];
        }
        if (inst->OvtState == 1) {
            in.nLanes[0] = in.nLanes[1] = in.nLanes[2] = 3;
            T.OvtMultiLane = 1;
        }
    }
    // Distance from the point of interest to the lane edge, taken from the previous answer because
    // the new one is not there yet. With a 3.5 m lane and tPOI 1.6 only 0.15 m are left, so the
    // missing neighbours are requested as well.
    const double border = 0.5 * T.Out.Lanes[1][0].Width - std::fabs(T.Out.tPOI);
    if (border < 0.25 || T.OvtStatus > 0 || inst->nLaneShift > 0) {
        const double v = T.In3L.viewDist[o];
        for (int g = 0; g < 3; ++g)
            if (in.nLanes[g] == 0) {
                in.nLanes[g] = 1;
                in.Range[g][0] = -v;
                in.Range[g][1] = v;
            }
    }
    // In phases 4 and 5 the vehicle is about to return, so the lane it returns to is also viewed
    // backwards, as far as it is viewed ahead.
    if ((T.OvtStatus == 4 || T.OvtStatus == 5) && in.Range[r][0] > -1)
        in.Range[r][0] = -in.Range[r][1];
    // Comes last so that groups added above get the minimum of 20 m in both directions too. Groups
    // asked for with three lanes keep their ranges.
    for (int g = 0; g < 3; ++g)
        if (in.nLanes[g] == 1) {
            in.Range[g][0] = std::min(in.Range[g][0], -20.0);
            in.Range[g][1] = std::max(in.Range[g][1], 20.0);
        }
}

/* A host may deliver more than the records hold: cap every count before it is used. */
void capAnswer(tZORDrvTrfOut& out)
{
    for (int g = 0; g < 3; ++g) {
        out.nLanes[g] = std::clamp(out.nLanes[g], 0, (int)ZORDrvTrf_nLanes);
        for (tZORDrvTrfLane& L : out.Lanes[g]) {
            L.nObjF = std::clamp(L.nObjF, 0, (int)ZORDrvTrf_nObj);
            L.nObjR = std::clamp(L.nObjR, 0, (int)ZORDrvTrf_nObj);
        }
    }
}

// Writes one host lane into two slots, the view ahead into k and the view behind into k + 3. The
// object counts index fixed arrays, so capAnswer must have run before. Lateral object bounds are
// moved by the answer's tPath, while the slot's own tPath comes from the caller, who knows the
// mapping.
void fillSlots(tZORDrvTrf& T, int k, const tZORDrvTrfLane& L, double tPath)
{
    const double shift = T.Out.tPath;
    for (int half = 0; half < 2; ++half) {
        tZORDrvTrfSLane& S = T.Out3L.SLane[k + 3 * half];
        const int n = half == 0 ? L.nObjF : L.nObjR;
        const tZORDrvTrfObj* src = half == 0 ? L.ObjF : L.ObjR;
        S.nObj = n;
        S.length = half == 0 ? L.LengthFront : L.LengthRear;
        S.inDrvDir = L.inDrvDir;
        S.width[0] = S.width[1] = 0.5 * L.Width;
        S.tPath = tPath;
        for (int i = 0; i < n; ++i) {
            S.obj[i] = src[i];
            S.obj[i].tmin += shift;
            S.obj[i].tmax += shift;
        }
    }
}

// Only the first lane of each group enters the three-lane view. Slots without a lane keep the
// cleared state that evaluate gave them, with inDrvDir 0, which other code reads as no usable
// lane.
void convertView(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    const tZORDrvTrfOut& o = T.Out;
    const int p = T.Out3L.ActPathId;
    auto has = [&](int g) { return o.nLanes[g] > 0; };
    if (p == 0) {
        if (has(0))
            fillSlots(T, 0, o.Lanes[0][0], o.Lanes[0][0].tPath);
        if (has(1))
            fillSlots(T, 1, o.Lanes[1][0], 0);
        if (has(2))
            fillSlots(T, 2, o.Lanes[2][0], o.Lanes[2][0].tPath);
    } else if (p == 1) {
        if (has(1))
            fillSlots(T, 0, o.Lanes[1][0], -o.Lanes[2][0].tPath);
        if (has(2))
            fillSlots(T, 1, o.Lanes[2][0], o.tPath + o.Lanes[2][0].tPath);
    } else if (p == -1) {
        if (has(0))
            fillSlots(T, 1, o.Lanes[0][0], o.tPath + o.Lanes[0][0].tPath);
        if (has(1))
            fillSlots(T, 2, o.Lanes[1][0], -o.Lanes[0][0].tPath);
    }
}

void printObj(const char* fmt, int a, int b, int c, const tZORDrvTrfObj& x)
{
    ZORDrv_Log(1, fmt, a, b, c, x.ObjId, x.oncoming, x.smin, x.smax, x.tmin, x.tmax, x.dSpeed, x.LatVelOnPath);
}

void debugOutput(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    const int om = inst->OperatingMode;
    // One mode prints at most once per second of simulation time, the other at each evaluation.
    if (!((om == 5678 && inst->Time - T.tDebugPrint >= 1) || om == 56789))
        return;
    char bin[40];
    ZORDrv_Log(1, " ");
    ZORDrv_Log(1, "ZORDrv_TrfSensor_Get - t = %g s", inst->Time);
    ZORDrv_Log(1, "3L IF: Trf_In_3L.mask= %d (binaer = %s) \n", T.In3L.mask, ZORDrv_itoa(T.In3L.mask, bin, 2));
    for (int k = 0; k < 3; ++k)
        ZORDrv_Log(1, "  Trf_In_3L.viewDist[%d]=%g viewDist[%d]=%g \n", k, T.In3L.viewDist[k], k + 3,
                   T.In3L.viewDist[k + 3]);
    ZORDrv_Log(1, "new IF: Trf_In.nLanes=%d/%d/%d \n", T.In.nLanes[0], T.In.nLanes[1], T.In.nLanes[2]);
    for (int g = 0; g < 3; ++g)
        ZORDrv_Log(1, "  Trf_In.Range[%d][0]=%g [1]=%g \n", g, T.In.Range[g][0], T.In.Range[g][1]);
    ZORDrv_Log(1, " ");
    const tZORDrvTrfOut& o = T.Out;
    ZORDrv_Log(1, "new IF: Trf_Out. LaneDiff=%d tPath=%g tPOI=%g nLanes=%d/%d/%d\n", o.LaneDiff, o.tPath, o.tPOI,
               o.nLanes[0], o.nLanes[1], o.nLanes[2]);
    for (int g = 0; g < 3; ++g)
        for (int j = 0; j < o.nLanes[g]; ++j) {
            const tZORDrvTrfLane& L = o.Lanes[g][j];
            ZORDrv_Log(1,
                       "  Trf_Out.Lanes[%d][%d]. Active=%d DriveOn=%d inDrvDir=%d LengthFront=%g LengthRear=%g "
                       "Width=%g tPath=%g nObjF=%d nObjR=%d \n",
                       g, j, L.Active, L.DriveOn, L.inDrvDir, L.LengthFront, L.LengthRear, L.Width, L.tPath, L.nObjF,
                       L.nObjR);
            for (int i = 0; i < L.nObjF; ++i)
                printObj("    Trf_Out.Lanes[%d][%d].ObjF[%d].  ObjId=%d oncoming=%d smin=%g smax=%g tmin=%g tmax=%g "
                         "dSpeed=%g LatVelOnPath=%g \n",
                         g, j, i, L.ObjF[i]);
            for (int i = 0; i < L.nObjR; ++i)
                printObj("    Trf_Out.Lanes[%d][%d].ObjR[%d].  ObjId=%d oncoming=%d smin=%g smax=%g tmin=%g tmax=%g "
                         "dSpeed=%g LatVelOnPath=%g \n",
                         g, j, i, L.ObjR[i]);
        }
    ZORDrv_Log(1, " ");
    ZORDrv_Log(1, "3L IF: Trf_Out.mask = %d ActPathId = %d  SDCOffset = %g\n", T.Out3L.mask, T.Out3L.ActPathId,
               inst->SDCOffset);
    for (int k = 0; k < ZORDrvTrf_nSlots; ++k) {
        const tZORDrvTrfSLane& S = T.Out3L.SLane[k];
        if (S.inDrvDir == 0)
            continue;
        ZORDrv_Log(1, "  Trf_Out_3L.SLane[%d] inDrvDir=%d nObj=%d length = %g tPath = %g width[0/1] = %g\n", k,
                   S.inDrvDir, S.nObj, S.length, S.tPath, S.width[0]);
        for (int i = 0; i < S.nObj; ++i) {
            const tZORDrvTrfObj& x = S.obj[i];
            ZORDrv_Log(1,
                       "    Trf_Out_3L.SLane[%d].obj[%d].  ObjId=%d oncoming=%d smin=%g smax=%g tmin=%g tmax=%g "
                       "dSpeed=%g LatVelOnPath=%g \n",
                       k, i, x.ObjId, x.oncoming, x.smin, x.smax, x.tmin, x.tmax, x.dSpeed, x.LatVelOnPath);
        }
    }
    T.tDebugPrint = inst->Time;
}

// Sends the request collected since the last evaluation and turns the answer into slots. The order
// matters: slots are cleared before the host is asked, counts are capped before anything loops
// over them, and the request is emptied only after a usable answer.
void evaluate(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    buildRequest(inst);
    for (tZORDrvTrfSLane& S : T.Out3L.SLane)
        S = tZORDrvTrfSLane{};
    if (inst->IO.ObjByLaneEval != nullptr) {
        (void)inst->IO.ObjByLaneEval(&T.In, &T.Out);   /* its result tells nothing the answer does not */
        ++T.nHostCalls;
    }
    capAnswer(T.Out);
    if (T.Out.LaneDiff != T.LaneDiffPrev) {
        /* A lane change of the host's reference: this answer describes other lanes. */
        T.LaneDiffPrev = T.Out.LaneDiff;
        // An empty mask marks the slots as not answered. Returning here also keeps In3L, so the
        // same request is sent again at the next evaluation, then against the new reference.
        T.Out3L.mask = 0;
        return;
    }
    ZORDrv_TrfLaneBook(inst);
    T.Out3L.mask = T.In3L.mask;
    convertView(inst);
    ZORDrv_TrfLaneChangeStart(inst);
    debugOutput(inst);

    // The request has been used; whatever is entered from here on belongs to the next evaluation.
    T.In3L = tZORDrvTrfIn3L{};
    const tZORDrvTrfSLane& own = T.Out3L.SLane[1];
    // The course has left the own lane when its offset exceeds the half width: in a 3.5 m lane an
    // offset of 2 m gives 1, and -2 m gives -1. The lane on that side is then requested ahead as
    // far as the own target is searched.
    T.OffsetSide = inst->SDCOffset > own.width[0] ? 1 : inst->SDCOffset < -own.width[1] ? -1 : 0;
    if (T.OffsetSide != 0) {
        const int ap = T.Out3L.ActPathId;
        if (ap == 1 || ap == 99) {
            T.In3L.mask = 1;
            T.In3L.viewDist[0] = T.TrgOwn.viewDist;
        } else if (ap == -1) {
            T.In3L.mask = 4;
            T.In3L.viewDist[2] = T.TrgOwn.viewDist;
        } else if (ap == -99) {
            T.In3L.mask |= 4;
            T.In3L.viewDist[2] = T.TrgOwn.viewDist;
        }
    }
}

// Look-ahead for one target: 20 m/s with a 5 s horizon gives 150 m, doubled to 300 m while nothing
// is detected and stretched to 10 m behind a known target. A running manoeuvre needs at least its
// passing distance. The cap at DistMax comes last and wins over all of these.
double viewDistance(const tZORDrvInst* inst, const tZORDrvTrfTarget& t)
{
    const tZORDrvTrf& T = inst->Trf;
    const double g = T.TimeGapSpread == 1 ? std::max(5.0, T.TimeGapMax) : 5.0;
    double d = std::max(T.ViewAheadBase, 1.5 * inst->vx_l * g);
    d = t.Targ_Dtct ? std::max(d, t.dDist + 10) : 2 * d;
    if (T.OvtStatus > 0)
        d = std::max(d, T.OvtDist);
    return std::min(d, T.DistMax);
}

// Copies the followed and the oncoming target into the exchange records and on into Dr.Trg, index
// 0 and 1. Without a detection, distance and speed become 0 and the id -1, so no values of a lost
// target remain visible.
void publish(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    auto out = [](auto& o, const tZORDrvTrfTarget& t) {
        o.Targ_Dtct = t.Targ_Dtct;
        o.State = t.State;
        if (t.Targ_Dtct) {
            o.dDist = t.dDist;
            o.dSpeed = t.dSpeed;
            o.ObjId = t.ObjId;
        } else {
            o.dDist = o.dSpeed = 0;
            o.ObjId = -1;
        }
    };
    out(T.FOL, T.TrgFol != nullptr ? *T.TrgFol : T.TrgOwn);
    out(T.ONC, T.TrgOnc);
    for (int i = 0; i < 2; ++i) {
        const auto& o = i == 0 ? T.FOL : T.ONC;
        tZORDrvTrg& d = inst->Dr.Trg[i];
        d.Dtct = o.Targ_Dtct;
        d.ObjId = o.ObjId;
        d.State = o.State;
        d.dDist = o.dDist;
        d.dSpeed = o.dSpeed;
    }
}

// Drives the two background jobs by their state: 0 lets a job be started, 2 means its result waits
// to be collected. The speed profile is built only after a new course has been collected, and the
// host's orders are cleared only once that profile is finished.
void regenerate(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    int* th = inst->ThState;
    if (inst->ReCon.JunDir == 0)
        T.JunDirOrdered = 0;
    // JunDirOrdered makes one order start one course generation, although JunDir stays set until
    // the job chain ends. It is released when JunDir is back at 0.
    if (inst->ReCon.JunDir != 0 && T.JunDirOrdered == 0 && th[ZORDrv_Job_GenSDC] == 0) {
        T.JunDirOrdered = 1;
        inst->GenSDC_ResetRoad = 1;
        ZORDrv_Th_Create_GenSDC(inst);
    }
    if (th[ZORDrv_Job_GenSDC] == 2) {
        ZORDrv_Th_Detach_GenSDC(inst);
        ZORDrv_Th_Create_GenSDV(inst);
    } else if (th[ZORDrv_Job_GenSDV] == 0) {
        int& ch = inst->Dr.DrivCharChange;
        // The scales are copied before the job starts, so the new profile is generated with them.
        // DriveCharOrdered blocks a second start for the same order; it falls back to 0 once the
        // order itself has been cleared.
        if (ch == 1 && T.DriveCharOrdered == 0) {
            T.DriveCharOrdered = 1;
            inst->Lod.GGExpScale = inst->Dr.DrivCharExp;
            inst->Lod.AxAyScale = inst->Dr.DrivCharAcc;
            ZORDrv_Th_Create_GenSDV(inst);
        } else if (ch == 1) {
            ch = 0;
        } else if (ch == 0) {
            T.DriveCharOrdered = 0;
        }
    }
    if (th[ZORDrv_Job_GenSDV] == 2) {
        ZORDrv_Th_Detach_GenSDV(inst);
        inst->ReCon.JunDir = 0;
        inst->Dr.JunDir = 0;
        inst->Dr.DrivCharChange = 0;
    }
}

} // namespace

// Runs once per new time step in a fixed order: evaluate the host's answer, detect targets,
// publish, follow, overtake, stop distance, regeneration. Detection needs the slots from the
// evaluation, and overtaking works with the targets and the following state set before it. Stop
// distance and regeneration also run when traffic is not considered.
int ZORDrv_TrfSensor_Get(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    // Cleared on each call, so a direct deceleration order lasts only as long as the traffic
    // functions renew it.
    inst->Lod.TrfCmdActive = 0;
    if (inst->Time < 0.01 && T.TrgOwn.Valid == 0) {
        initPerception(inst);
        return 0;
    }
    // Repeated calls within the same time step end here, as a second pass would advance fades and
    // phase changes twice.
    if (!inst->NewTimeStep)
        return 0;
    ZORDrv_Filt2AcceptAll(T.fvTarg, T.faTarg, T.faRel, T.fGap, T.fK, T.fRho, T.faCmd, T.fvCmd, T.fDecel);

    ZORDrv_TrfDriveModes(inst);

    // Evaluations are more than 10 ms apart, whatever the step size. In steps between them the
    // mask is set to 0, which tells the detections that the slots hold no new answer.
    if (inst->ReCon.Trf_Consider != 0 && inst->Time - T.tTrfEval > 0.01) {
        T.TrfEvalActive = 1;
        T.tTrfEval = inst->Time;
        if (T.In3L.mask != 0)
            evaluate(inst);
    } else {
        T.TrfEvalActive = 0;
        T.Out3L.mask = 0;
    }

    // The view distance is set before the search because it uses the target state of the previous
    // step and bounds the search that follows.
    T.TrgOwn.viewDist = viewDistance(inst, T.TrgOwn);
    ZORDrv_TrfTargetOwnLane(inst, 2 * T.DistDesired);
    if (inst->ReCon.Trf_Overtake == 1) {
        T.TrgSide.viewDist = viewDistance(inst, T.TrgSide);
        ZORDrv_TrfTargetSideLane(inst, 20, 0, &T.TrgSide);
        ZORDrv_TrfFollowChoice(inst);
    }
    publish(inst);
    if (inst->ReCon.Trf_Consider != 0) {
        ZORDrv_TrfFollow(inst);
        ZORDrv_TrfOvertake(inst);
    }
    ZORDrv_TrfStopDist(inst);
    regenerate(inst);
    return 0;
}

void ZORDrv_ClearOrder(tZORDrvInst* inst)
{
    inst->Order.lad_ID = -1;
    inst->Order.lod_ID = -1;
}

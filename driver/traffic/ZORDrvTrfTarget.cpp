/*
 * Target detection in the three-lane view and the choice of the followed target. Each detection
 * reads the answer to the request it placed one evaluation earlier and places the next one.
 */
#include "driver/traffic/ZORDrvTrf.h"

#include "driver/lib/ZORDrvInst.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the object lists of the three-lane view into target records, then decides whether the
// own-lane or the side-lane record is followed. The three detections share one procedure and
// differ in the lane they read, the test for a passed target and the grounds for looking at
// objects at all. Results persist in inst->Trf between evaluations, so order counts: the own-lane
// detection sets PathLaneDiff, OvtLaneSameDir and LatClear, which the side-lane detection reads,
// and points TrgFol back to the own record before the follow choice may redirect it.
enum Kind { Own, Side, Rear };

// Magnitudes, so the corridor tests can apply the sign for left or right themselves.
double endLeft(const tZORDrvInst* inst) { return std::fabs(inst->Vehicle.Drv2CarEndLeft); }
double endRight(const tZORDrvInst* inst) { return std::fabs(inst->Vehicle.Drv2CarEndRight); }
double endFront(const tZORDrvInst* inst) { return std::fabs(inst->Vehicle.Drv2CarEndFront); }

// Distance, speed, length and object id keep their last values, so Targ_Dtct has to be looked at
// first. Clearing it also limits Passed to one answered evaluation.
void noTarget(tZORDrvTrfTarget& t, const tZORDrvTrfSLane& L)
{
    t.Targ_Dtct = t.NotInPath = t.CutIn = 0;
    t.LatVel = 0;
    t.LaneLength = L.length;
}

/* Corridor scan: the index of the target object; found tells whether one lies in the corridor. */
int scan(const tZORDrvInst* inst, tZORDrvTrfTarget& t, const tZORDrvTrfSLane& L, bool oncomingTest, bool* found)
{
    const int n = L.nObj;
    const double eL = endLeft(inst), eR = endRight(inst);
    int k = 0, last = 0;
    *found = false;
    while (k < n) {
        last = k;
        const tZORDrvTrfObj* o = &L.obj[k];
        bool fail = false;
        if (oncomingTest && o->oncoming) {
            t.State = -1;
            // An oncoming object lying more than 0.5 beyond the left end is skipped in favour of
            // the next one; the last object has no successor and fails instead.
            if (o->tmin - eL - L.tPath > 0.5) {
                if (k < n - 1) {
                    t.State = -2;
                    ++k;
                    o = &L.obj[k];
                    last = k;
                } else {
                    fail = true;
                }
            }
        }
        if (!fail && o->smin < -20 && k < n - 1) {
            t.State = -9;
            ++k;
            o = &L.obj[k];
            last = k;
        }
        // Both sides get a margin of 0.5. With tPath 0 and both ends at 1, an object from 1.4 to 3
        // is a hit (1.4 - 1 = 0.4), one starting at 1.6 is not.
        if (!fail && o->tmin - eL - L.tPath <= 0.5 && L.tPath - eR - o->tmax <= 0.5) {
            t.Targ_Dtct = 1;
            t.NotInPath = 0;
            *found = true;
            return k;
        }
        t.Targ_Dtct = 0;
        t.NotInPath = 1;
        k = last + 1;
    }
    // Without a hit, the last object looked at still supplies the record's distance and speed,
    // with NotInPath set.
    return last;
}

void fillRecord(tZORDrvInst* inst, tZORDrvTrfTarget& t, const tZORDrvTrfSLane& L, int idx, double gap)
{
    const tZORDrvTrfObj& o = L.obj[idx];
    t.dDist = o.smin - endFront(inst);
    t.dSpeed = o.dSpeed;
    t.LatVel = o.LatVelOnPath;
    t.Length = o.smax - o.smin;
    t.nObj = L.nObj;
    t.ObjId = o.ObjId;
    // In right-hand traffic an object from -3 to -1 leaves a clearance of 1; one straddling 0
    // leaves none.
    t.LatClear = inst->Trf.LeftHandTraffic ? std::max(0.0, o.tmin) : std::max(0.0, -o.tmax);
    for (int i = 0; i + 1 < L.nObj && L.obj[i + 1].smin - L.obj[i].smax < gap; ++i)
        t.Length = L.obj[i + 1].smax - o.smin;
}

/* Shared procedure of the three detections. */
void detect(tZORDrvInst* inst, Kind kind, double gap, int mode, tZORDrvTrfTarget& t)
{
    tZORDrvTrf& T = inst->Trf;
    const bool lht = T.LeftHandTraffic != 0;
    const int ap = T.Out3L.ActPathId;
    int e = 1, bit = 1;
    if (kind == Own) {
        // The middle lane stays requested even when the offset makes a neighbouring lane the one
        // that is read.
        T.In3L.mask |= 2;
        if (T.OffsetSide != 0 && ap == 1) {
            T.In3L.mask |= 1;
            e = 0;
        } else if (T.OffsetSide != 0 && ap == -1) {
            T.In3L.mask |= 4;
            e = 2;
        }
        bit = 1;
    } else {
        const int base = kind == Side ? 0 : 3;
        // Indices 0 to 2 serve the own and side detections, 3 to 5 the rear one. In left-hand
        // traffic the rear detection therefore reads 3 + 2 = 5.
        e = base + (lht ? 2 : 0);
        if (T.OffsetSide != 0 && ((!lht && ap == -1) || (lht && ap == 1))) {
            T.In3L.mask |= 1 << e;
            e = base + 1;
        }
        bit = base + (lht ? 2 : 0);
    }
    T.In3L.mask |= 1 << e;
    T.In3L.viewDist[e] = t.viewDist;
    // No answer yet: the request above is already placed and the old record stays, marked invalid.
    if (!(T.Out3L.mask & (1 << bit))) {
        t.Valid = 0;
        return;
    }
    t.Valid = 1;
    t.State = 0;
    t.tUpdate = inst->Time;
    if (kind == Own && !(e == 1 && std::abs(ap) == 99))
        T.PathLaneDiff = ap;
    const tZORDrvTrfSLane& L = T.Out3L.SLane[e];
    const int n = L.nObj;

    // Must be read before the record is rewritten below, because passing is judged from the
    // previous target's distance, speed and object count.
    const int had = t.Targ_Dtct;
    bool passed;
    if (kind == Own)
        passed = had == 1 && (n == 0 || (t.dDist < 0 && t.dSpeed < -0.5 && n < t.nObj));
    else if (kind == Side)
        passed = had == 1 && (n == 0 || t.dDist < 0);
    else
        passed = had == 1 && n == 0;
    t.Passed = passed ? 1 : 0;
    if (passed)
        t.State = 1;

    bool look;
    bool oncTest = true;
    if (kind == Own) {
        look = n > 0;
    } else if (kind == Rear) {
        look = n > 0 && !L.obj[0].oncoming;
        oncTest = false;
    } else {
        const tZORDrvTrfObj& o0 = L.obj[0];
        // Mode 0 looks whenever there is an object. Mode 1 accepts an oncoming one in an opposing
        // lane; otherwise the first object must be nearer than the own target while PathLaneDiff
        // is 0.
        look = n > 0 &&
               ((L.inDrvDir == 1 && mode == 0) ||
                (o0.smin - endFront(inst) < T.TrgOwn.dDist && T.PathLaneDiff == 0 &&
                 (mode == 0 || L.inDrvDir == 1 || !o0.oncoming)) ||
                (L.inDrvDir != 1 && (o0.oncoming || mode == 0)));
        oncTest = T.OvtLaneSameDir == 1;
        inst->LatShiftSide = lht ? -1 : 1;
        if (L.length > 1) {
            inst->LaneWidth = std::max(3.0, L.width[0] + L.width[1]);
            T.OvtShift = std::fabs(L.tPath) - T.TrgOwn.LatClear;
        }
    }
    if (!look) {
        noTarget(t, L);
        if (kind == Own) {
            if (T.Out3L.mask & 4 && lht)
                T.OvtLaneSameDir = T.Out3L.SLane[2].inDrvDir;
            else if (T.Out3L.mask & 1)
                T.OvtLaneSameDir = T.Out3L.SLane[0].inDrvDir;
            T.TrgFol = &T.TrgOwn;
        }
        return;
    }
    t.Targ_Dtct = 1;
    t.NotInPath = 0;
    t.LaneLength = L.length;

    int idx = 0;
    bool found = false;
    const tZORDrvTrfObj& o0 = L.obj[0];
    // The divisor is at least 1, which avoids a division by zero. A cut-in starts above 0.5
    // towards the lane and, once set, is held down to 0.25 while the object is near, so it does
    // not flicker.
    const double r = o0.LatVelOnPath / std::max(1.0, std::fabs(inst->vx_l - o0.dSpeed));
    if ((o0.tmax < 0 && r > 0.5) || (o0.tmin > 0 && r < -0.5)) {
        /* A first object moving into the lane is the target before it reaches the corridor. */
        t.CutIn = 1;
        t.State = 2;
        found = true;
    } else if (t.CutIn == 1 && std::fabs(r) >= 0.25 && o0.tmin - endLeft(inst) <= 1 &&
               -endRight(inst) - o0.tmax <= 1) {
        found = true;
    } else {
        t.CutIn = 0;
        idx = scan(inst, t, L, oncTest, &found);
    }
    fillRecord(inst, t, L, idx, gap);
    if (!found)
        t.State = -3;

    if (kind == Own) {
        if ((T.Out3L.mask & 4) && lht)
            T.OvtLaneSameDir = T.Out3L.SLane[2].inDrvDir;
        else if (T.Out3L.mask & 1)
            T.OvtLaneSameDir = T.Out3L.SLane[0].inDrvDir;
        T.TrgFol = &T.TrgOwn;
    } else if (kind == Side) {
        if (mode == 0 && !o0.oncoming)
            T.OvtLaneSameDir = 1;
        if (mode == 1 && t.dDist < -50) {
            t.Targ_Dtct = 0;
            t.State = -8;
        }
    }
}

} // namespace

void ZORDrv_TrfTargetOwnLane(tZORDrvInst* inst, double gap)
{
    detect(inst, Own, gap, 0, inst->Trf.TrgOwn);
}

void ZORDrv_TrfTargetSideLane(tZORDrvInst* inst, double gap, int mode, tZORDrvTrfTarget* trg)
{
    detect(inst, Side, gap, mode, *trg);
}

void ZORDrv_TrfTargetRear(tZORDrvInst* inst, double gap)
{
    detect(inst, Rear, gap, 0, inst->Trf.TrgRear);
}

// Mode 0 leaves TrgFol untouched. The steps form a decision chain that only hands on to higher
// numbers, with step8 as its end.
void ZORDrv_TrfFollowChoice(tZORDrvInst* inst)
{
    tZORDrvTrf& T = inst->Trf;
    tZORDrvTrfTarget& O = T.TrgOwn;
    tZORDrvTrfTarget& S = T.TrgSide;
    int& M = T.FolMode;
    const double tau = inst->Time;
    const double v = inst->vx_l;
    auto follow = [&] {
        S.State += 20;
        T.TrgFol = &S;
    };
    // The speed is stored only on a change of mode, whereas the time is renewed on every call and
    // so restarts the hold in step8.
    auto enter = [&](int m) {
        if (M != m)
            inst->vFolModeChange = v;
        M = m;
        T.tFolMode = tau;
        follow();
    };
    // Holds a mode for 1 after its last confirmation: with tFolMode 12.0 the side target is still
    // followed at 12.6 and dropped at 13.1.
    auto step8 = [&] {
        if (tau - T.tFolMode <= 1) {
            if (M != 0)
                follow();
        } else {
            M = 0;
            T.tFolMode = tau;
        }
    };
    auto step7 = [&] {
        if (T.OvtStatus == 1)
            enter(4);
        else
            step8();
    };
    auto step6 = [&] {
        // A slow side target that is not closing fast, or one at most 1 ahead, cannot start mode
        // 3. At v = 6 and dSpeed = -2 it drives 4, so the first test holds.
        if ((S.dSpeed >= -2.5 && v + S.dSpeed <= 5) || S.dDist <= 1) {
            if (T.OvtStatus == 1) {
                enter(4);
            } else if (M == 3 && S.dDist > 1) {
                T.tFolMode = tau;
                follow();
            } else {
                step8();
            }
        } else {
            enter(3);
        }
    };
    auto step5 = [&] {
        if (!O.Targ_Dtct) {
            step6();
            return;
        }
        // The own target takes precedence when it is no farther than the side one or inside the
        // minimum gap: v = 20, TimeGapMin = 1 and DistMin = 5 give 18.
        if (S.dDist <= 0 || O.dDist <= S.dDist || O.dDist <= std::max(0.9 * v * T.TimeGapMin, T.DistMin)) {
            step7();
            return;
        }
        if (O.dDist > 1.5 * T.DistDesired && (tau - T.tFolMode > 1 || M == 2)) {
            enter(2);
            return;
        }
        step7();
    };

    if (!S.Targ_Dtct || T.OvtLaneSameDir != 1) {
        M = 0;
        return;
    }
    if (M == 0 && O.Targ_Dtct) {
        if (T.PathLaneDiff != 0)
            enter(1);
        else if (O.dDist + T.DistDesired <= S.dDist)
            M = 0;
        else
            step5();
    } else if (M == 0) {
        if (S.dSpeed > 0 && T.OvtStatus == 0 && T.TrfState == 0)
            T.tFolMode = tau;
        else if (T.PathLaneDiff != 0)
            enter(1);
        else
            step6();
    } else {
        if (T.PathLaneDiff != 0)
            enter(1);
        else
            step5();
    }
}

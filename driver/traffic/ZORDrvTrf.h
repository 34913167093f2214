/*
 * Traffic perception and reactions of the driver: the host's lane-group request and answer, the
 * driver's own three-lane view, the four target records, following, overtaking, the lane
 * bookkeeping and the remote-control drive modes and stop orders.
 *
 * The request/answer records are handed to the host's traffic callback through void pointers; their
 * layout (sizes and offsets) is the one the host fills, so the field order must not change.
 *
 * Threads: everything here is written in the thread that steps the driver (ZORDrv_Eval); the
 * instance is zeroed at creation in the start thread. The course lookups read LaneWidth, nLaneShift,
 * LatShift, LatShiftSide and OvtState of the instance (not this block) without a lock. The host reads
 * the published targets (Dr.Trg) in the main thread between steps.
 */
#ifndef KS_DRIVER_TRAFFIC_ZORDRVTRF_H
#define KS_DRIVER_TRAFFIC_ZORDRVTRF_H

#include "driver/lib/ZORDrvRBuf.h"

#include <cstdint>

struct tZORDrvInst;

enum { ZORDrvTrf_nObj = 10, ZORDrvTrf_nLanes = 3, ZORDrvTrf_nSlots = 6 };

struct tZORDrvTrfObj {
    int32_t ObjId;
    int32_t oncoming;
    double  smin, smax;        /* m, rear and front end along the path */
    double  tmin, tmax;        /* m, right and left edge */
    double  dSpeed;            /* m/s */
    double  LatVelOnPath;      /* m/s */
};

struct tZORDrvTrfLane {
    int32_t Active, DriveOn, inDrvDir;
    double  LengthFront, LengthRear, Width, tPath;   /* m */
    int32_t nObjF, nObjR;
    tZORDrvTrfObj ObjF[ZORDrvTrf_nObj];
    tZORDrvTrfObj ObjR[ZORDrvTrf_nObj];
};

struct tZORDrvTrfIn {
    int32_t nLanes[3];         /* groups left, centre, right */
    double  Range[3][2];       /* m, behind (negative), ahead */
};

struct tZORDrvTrfOut {
    int32_t LaneDiff;          /* 99: unknown */
    double  tPOI, tPath;       /* m */
    int32_t nLanes[3];
    tZORDrvTrfLane Lanes[3][3];
};

struct tZORDrvTrfIn3L {
    int32_t mask;
    double  viewDist[ZORDrvTrf_nSlots];   /* m */
};

struct tZORDrvTrfSLane {
    int32_t inDrvDir, nObj;
    tZORDrvTrfObj obj[ZORDrvTrf_nObj];
    double  length;            /* m */
    double  width[2];          /* m, half widths left, right */
    double  tPath;             /* m */
};

struct tZORDrvTrfOut3L {
    int32_t mask, ActPathId;
    tZORDrvTrfSLane SLane[ZORDrvTrf_nSlots];
};

struct tZORDrvTrfTarget {
    int32_t Targ_Dtct, NotInPath, Passed, Valid, ObjId, nObj, CutIn, State;
    double  tUpdate, viewDist, dDist, dSpeed, Length, LatClear, LatVel, LaneLength;
};

/* Working state of the traffic code, a member of the driver instance. */
struct tZORDrvTrf {
    tZORDrvTrfIn    In;
    tZORDrvTrfOut   Out;
    tZORDrvTrfIn3L  In3L;
    tZORDrvTrfOut3L Out3L;
    tZORDrvTrfTarget TrgOwn, TrgSide, TrgOnc, TrgRear;
    tZORDrvTrfTarget* TrgFol;
    struct { int32_t Targ_Dtct, ObjId, State; double dDist, dSpeed; } FOL, ONC;

    /* perception */
    int32_t LeftHandTraffic, OvtLaneSameDir, OffsetSide, PathLaneDiff, LaneDiffPrev, TrfEvalActive;
    double  tTrfEval, ViewAheadBase, ViewBehindBase;
    int32_t TimeGapSpread;
    double  LaneWidthMinOvt, EcoFac;
    int32_t FolMode;
    double  tFolMode, tDebugPrint;
    double  TimeGapMin, TimeGapMax, DistMin, DistMax;   /* working copies (TimeGapMax may be raised) */
    int32_t JunDirOrdered, DriveCharOrdered;

    /* following */
    int32_t TrfState, TrfStatePrev, FollowBrake, FollowFiltersOn;
    double  vTargF, vTargPrev, aTargF, aRelF;
    double  DistDesired, DistDesired2, DistRelax, GapErr, GapRatio, GapRatioPrev, GapRange, GapRatioRelax;
    double  dBrake, GapMargin, aCmd, aCmdPrev, vCmd, vCmdLast, vCmdStart, tCmdChange;
    int32_t CmdBlend, ShrinkOn;
    double  tShrink, dvOvtCmd;
    int32_t DriveModePrevStep;
    tZORDrvFilt2 fvTarg, faTarg, faRel, fGap, fK, fRho, faCmd, fvCmd, fDecel;

    /* overtaking */
    int32_t OvtStatus;
    double  tOvtStatus, OvtShift, ayOvt, LCTime, LCLength, tOvt, OvtDist;
    double  GapStart, DistToStart, GapNow, tFullThrottle, OvtBlockedUntil;
    int32_t OncBlock;
    double  VhclLengthDrv;

    /* lane bookkeeping */
    double  tOvtState;
    int32_t OvtStartReq;
    double  tOvtStartReq;
    int32_t ReturnWait;
    double  tReturnWait;
    int32_t OvtMultiLane;
    double  ReturnObjDist, ReturnObjSpeed;

    /* remote-control orders */
    int32_t SavedDriveMode, DriveModeLast, DecelFromOrder, DragBrakeState;
    int32_t ReConHoldFlag;     /* hold flag of the host's order copy; 0 while that mode is not offered */
    double  SavedSpeed, StopDistOrder;

    int32_t nHostCalls;        /* calls of the host's traffic function (for the tests) */
};

/* One traffic step (ZORDrv_Eval, every call outside learning runs). */
int  ZORDrv_TrfSensor_Get(tZORDrvInst* inst);
void ZORDrv_ClearOrder(tZORDrvInst* inst);

void ZORDrv_TrfTargetOwnLane(tZORDrvInst* inst, double gap);
void ZORDrv_TrfTargetSideLane(tZORDrvInst* inst, double gap, int mode, tZORDrvTrfTarget* trg);
void ZORDrv_TrfTargetRear(tZORDrvInst* inst, double gap);
void ZORDrv_TrfFollowChoice(tZORDrvInst* inst);
void ZORDrv_TrfFollow(tZORDrvInst* inst);
void ZORDrv_TrfOvtSpeedDecay(tZORDrvInst* inst);
void ZORDrv_TrfOvertake(tZORDrvInst* inst);
void ZORDrv_TrfLaneChangeTime(tZORDrvInst* inst, int withRate);
/* Lane bookkeeping before the view is converted, and its lane-change start check after it. */
void ZORDrv_TrfLaneBook(tZORDrvInst* inst);
void ZORDrv_TrfLaneChangeStart(tZORDrvInst* inst);
/* Drive modes 4, 5, 6 (before the host is asked) and the stop at a distance (after following). */
void ZORDrv_TrfDriveModes(tZORDrvInst* inst);
void ZORDrv_TrfStopDist(tZORDrvInst* inst);

#endif

/*
 * The transmission control unit kind "DCT" for the dual-clutch gearbox. Clutch 1 drives shaft 1
 * (gear 1, odd gears, reverse), clutch 2 shaft 2 (even gears); the gearbox names the clutch of
 * the engaged gear "Clutch" and the other "Clutch_dis", so every exchange maps them by the
 * engaged gear. Positions: 0 closed, 1 open.
 *
 * DClPhase, the state of the unit:
 *   0 standing / driving off on clutch 1 --(clutch 1 closed)--> 1 or 2
 *   1 driving on clutch 1, 2 driving on clutch 2 --(shift decided, or input below the manual
 *     minimum)--> 3 (clutch 1 -> 2) or 4 (clutch 2 -> 1)
 *   3 --(clutch 1 open, clutch 2 closed)--> 2;  4 --(clutch 2 open, clutch 1 closed)--> 1
 * ShiftFlag is 1 from the decision to the end of a shift or driving-off; meanwhile no new
 * decision is made. A handover starts only once the gearbox reports the pre-selected gear
 * engaged on the idle shaft; the pre-selection goes out after ShiftDelay of stable PredetGear.
 *
 * Basic shift avoidance applies only when one of its thresholds is set: with all of them 0 (the
 * defaults) it would hold every decision for good.
 *
 * Threads: New, DeclQuants and Delete in the test-run start and end threads (they write the
 * instance and the quantities' addresses; the static spare receives them while an instance is
 * freed), Calc and the start conditions in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "powertrain/control/PTControl.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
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

namespace {

const char* const Name = "PowerTrain.TCU DCT";
// The per-gear arrays are indexed by gear number, so with PT_NGEARS entries this is the highest
// gear they can hold.
constexpr int MaxGears = PT_NGEARS - 1;
constexpr double DegToRad = 0.017453292;
// The shift decision counts a clutch below 1 % opening as closed. The end of a shift or of driving
// off is stricter and waits for exactly 0.
constexpr double ClosedPos = 0.01;

using TablePtr = std::unique_ptr<double, decltype(&std::free)>;

// Calc refills the speeds and torques in each step with ignition on, before the phase logic runs.
// Index 0 of Cl is always clutch 1, whichever clutch the gearbox currently calls "Clutch".
struct tDCTClutchBlock {
    double Pos;                  /* 0 closed .. 1 open */
    double rotv_in, rotv_out;    /* rad/s: drum, shaft */
    double Trq_in, Trq_out;      /* Nm */
};

// The quantities hold addresses of members of this struct, so an instance must stay where it is
// and must not be freed before they point elsewhere.
struct tTransmCUDCT {
    tDCTClutchBlock Cl[2];
    int32_t DClPhase;
    // Positions put out in the previous step. The tests for "fully open" and "fully closed" use
    // these, so an end position counts one step after it was reached.
    double  LastPos[2];
    // The controlled position of each clutch without the P and D parts. It is clamped to 0..1
    // after each step, so it cannot wind up beyond an end stop.
    double  Integ[2];
    double  Grad_open, Grad_open_minrotv, Grad_close, Grad_close_2, Grad_close_Basic;   /* 1/s */
    double  P_Trq, I_Trq, I_Trq_startup, I_Trq_hard, D_Trq, I_ClSlip_Basic;
    double  rotv_lim_ctrl;       /* rad/s */
    double  drotv_tol_fac;
    double  drotv_tolerance;     /* rad/s */
    double  rota_trg;            /* rad/s^2 */
    // Torque noted while the outgoing clutch is still closed and the incoming one open, then held
    // as the reference for the rest of the handover.
    double  Trq_Handover;        /* Nm */
    double  DrvSrc_Trq_trg;      /* Nm, PT_NOTSET none */
    double  DrvSrc_Trq_min, DrvSrc_Trq_max;   /* Nm */
    double  TrqDiffLast;         /* Nm */
    // 1 only for ControlMode "Advanced". It selects the branches that also ask the drive source
    // for a torque.
    int32_t Advanced;
    int32_t nFGears, nBGears;
    double  iFwd[PT_NGEARS];
    double  iBwd;
    int32_t GearNoTrg;
    // The gear wanted on the idle shaft, which is the gear the next shift goes to. It is frozen
    // while ShiftFlag is set.
    int32_t PredetGear;
    int32_t ShiftFlag;
    int32_t ShiftingType;        /* 0 none, 1 torque first, 2 speed first */
    int32_t ShiftingPhase;
    // Waiting times of the engaged shaft's gear target and of the idle shaft's, both compared with
    // SC.ShiftDelay.
    double  PassedTime, PassedTime_dis;   /* s */
    double  RotvRef;             /* rad/s */
    double  brake_threshold, brake_hard;
    tPTTransmCUShiftCtrl SC;     /* kind, reference, delay, avoidance, shift speeds and maps */
    double  P_part, D_part;      /* of the driving-off controller in this step */
};

// Gives the quantities a valid address while there is no instance.
tTransmCUDCT DCTSpare;

void defQuants(tTransmCUDCT* c)
{
    PTPrefix p("PT.TCU.DCT.");
    tDDictPrefix* q = p.get();
    DDefDouble(q, "Clutch.1.Pos", "", &c->Cl[0].Pos, DVA_None);
    DDefDouble(q, "Clutch.2.Pos", "", &c->Cl[1].Pos, DVA_None);
    DDefInt(q, "ShiftAvoid_active", "", &c->SC.ShiftAvoid_active, DVA_PTC);
    // The quantities below are registered only when "TCU-DCT" is requested as additional output.
    if (!SimParam_IsAddQuant("TCU-DCT"))
        return;
    DDefDouble(q, "PassedTime", "s", &c->PassedTime, DVA_None);
    DDefDouble(q, "PassedTime_dis", "s", &c->PassedTime_dis, DVA_None);
    DDefInt(q, "ShiftFlag", "", &c->ShiftFlag, DVA_None);
    DDefInt(q, "ShiftingPhase", "", &c->ShiftingPhase, DVA_None);
    DDefInt(q, "ShiftingType", "", &c->ShiftingType, DVA_None);
    DDefInt(q, "GearNoTrg", "", &c->GearNoTrg, DVA_None);
    DDefInt(q, "PredetGear", "", &c->PredetGear, DVA_None);
    DDefInt(q, "DClPhase", "", &c->DClPhase, DVA_None);
    // A second name for the same integer, so both quantities always show the same value.
    DDefInt(q, "DctrShiftPhase", "", &c->DClPhase, DVA_None);
    DDefDouble(q, "RotvRef", "rad/s", &c->RotvRef, DVA_None);
    DDefDouble(q, "DrvSrc_Trq_trg", "Nm", &c->DrvSrc_Trq_trg, DVA_None);
    DDefDouble(q, "drotv_tolerance", "", &c->drotv_tolerance, DVA_None);
}

void freeDCT(tTransmCUDCT* c)
{
    // Must come before the delete: it moves the quantities from the instance to the spare,
    // otherwise they would point to freed memory.
    PTTransmCU_DCT_DefQuants(nullptr, 1);
    PTTransmCU_ShiftCtrl_FreeMaps(&c->SC);
    delete c;
}

// Reads a pair of limits in rpm. When the key is missing or does not have exactly two values,
// range keeps what it held, so the caller's defaults survive.
void readSpeedRange(tInfo* inf, const std::string& key, double range[2])
{
    int rows = 0;
    double* v = iGetTableDef(inf, key.c_str(), nullptr, 1, &rows);
    if (!v)
        return;
    TablePtr own(v, &std::free);
    if (rows != 2) {
        LogErrF(EC_Init, "%s: Wrong SpeedLimits for manual shifting: '%s' needs two values, got %d", Name, key.c_str(),
                rows);
        return;
    }
    range[0] = v[0];
    range[1] = v[1];
}

const tPTGearMapMsgs ShiftMsgs = {
    "%s: GearBox-Control: missing values for %d. gear",
    "%s: GearBox-Control gear %d: two gas values must exist as minimum",
    "%s: GearBox-Control gear %d: gas values must begin with 0 and end with 1",
    "%s: GearBox-Control: Can't initialize shift-down characteristic for %d. gear",
    "%s: GearBox-Control: Can't initialize shift-up characteristic for %d. gear",
    "%s: GearBox-Control: gear %d is beyond the %d gears a characteristic can describe",
};

/* The shift keys below "PowerTrain.TCU.ShiftCtrl.": 0, or -1 when the characteristic fails. */
int readShift(tInfo* inf, tTransmCUDCT* c)
{
    tPTTransmCUShiftCtrl& sc = c->SC;
    // The reading goes on after most errors so that one start reports as many as possible; New
    // then notices the raised error count. Only a failure with the nShift characteristic ends it
    // early with -1.
    sc.GBIdx = -1;
    sc.nFGears = c->nFGears;
    sc.nBGears = c->nBGears;
    const std::string kp = "PowerTrain.TCU.";
    const std::string pre = kp + "ShiftCtrl.";
    const std::string kindKey = pre + "Kind";
    const char* kind = iGetStringDef(inf, kindKey.c_str(), "Linear");
    if (std::strcmp(kind, "Linear") == 0)
        sc.Kind = PTShift_Linear;
    else if (std::strcmp(kind, "Linear2D") == 0)
        sc.Kind = PTShift_Linear2D;
    else
        LogErrF(EC_Init, "%s: %s = %s is not valid.", Name, kindKey.c_str(), kind);
    const std::string refKey = pre + "RotvRef";
    const char* ref = iGetStringDef(inf, refKey.c_str(), "GearBox_In");
    if (std::strcmp(ref, "Engine") == 0)
        sc.RotvRef = PTRotvRef_Engine;
    else if (std::strcmp(ref, "GearBox_In") == 0)
        sc.RotvRef = PTRotvRef_GearBoxIn;
    else if (std::strcmp(ref, "GearBox_Out") == 0)
        sc.RotvRef = PTRotvRef_GearBoxOut;
    else
        LogErrF(EC_Init, "%s: %s = %s is not a valid reference velocity.", Name, refKey.c_str(), ref);
    sc.ShiftDelay = iGetDoubleDef(inf, (pre + "ShiftDelay").c_str(), 0.5);
    // The value of "ShiftDelay" serves as the default for "Delay", so "Delay" wins when both are
    // given.
    sc.ShiftDelay = iGetDoubleDef(inf, (pre + "Delay").c_str(), sc.ShiftDelay);
    c->brake_threshold = iGetDoubleDef(inf, (pre + "brake_threshold").c_str(), 0.45);
    c->brake_hard = iGetDoubleDef(inf, (pre + "brake_hard").c_str(), 0.6);
    const char* avoid = iGetStringDef(inf, (pre + "ShiftAvoid").c_str(), "Basic");
    if (std::strcmp(avoid, "Basic") == 0) {
        sc.ShiftAvoidMode = 0;
        sc.ShiftAvoid_active = 1;
    } else if (std::strcmp(avoid, "DVA") == 0) {
        sc.ShiftAvoidMode = 1;
        // In this mode avoidance starts switched off. Setting the quantity ShiftAvoid_active to
        // non-zero during the run holds the decisions, as avoidShift then returns true by default.
        sc.ShiftAvoid_active = 0;
    } else if (std::strcmp(avoid, "User") == 0) {
        sc.ShiftAvoidMode = 2;
        sc.ShiftAvoid_active = 1;
        sc.UserShiftAvoid = User_ShiftAvoidFunc;
        if (User_ShiftAvoid_New)
            User_ShiftAvoid_New();
    } else if (avoid[0] == '\0') {
        sc.ShiftAvoid_active = 0;
    } else {
        LogErrF(EC_Init, "%s is not a valid %s%s", avoid, pre.c_str(), "ShiftAvoid mode");
    }
    sc.AccLat_min = iGetDoubleDef(inf, (pre + "AccLat_min").c_str(), 0.0);
    // Given in km/h and the steering angle in degrees, but compared with the vehicle's values in
    // m/s and rad.
    sc.Speed_min = iGetDoubleDef(inf, (pre + "Speed_min").c_str(), 0.0) * PT_KmhToMS;
    sc.AngSteer_min = iGetDoubleDef(inf, (pre + "AngSteer_min").c_str(), 0.0) * DegToRad;

    const std::string tabKey = pre + "nShift";
    if (sc.Kind == PTShift_Linear) {
        int rows = 0;
        double* t = iGetTableDef(inf, tabKey.c_str(), nullptr, 3, &rows);
        TablePtr own(t, &std::free);
        if (!t || rows < 1) {
            LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear", Name);
            return -1;
        }
        const int used = std::min(rows, MaxGears);
        for (int g = 1; g <= MaxGears; g++) {
            // The table is stored column by column: the down-shift speeds start at t[rows], the
            // up-shift speeds at t[2 * rows]. With 3 rows gear 2 has r = 1 and takes t[4] and
            // t[7]; gear 5 takes the last row, t[5] and t[8]. The row's position decides the gear,
            // the first column is not read.
            const int r = std::min(g, used) - 1;
            sc.DownFwd[g] = t[rows + r] * PT_RpmToRadS;
            sc.UpFwd[g] = t[2 * rows + r] * PT_RpmToRadS;
        }
    } else if (sc.Kind == PTShift_Linear2D) {
        int rows = 0;
        double* t = iGetTableDef(inf, tabKey.c_str(), nullptr, 4, &rows);
        TablePtr own(t, &std::free);
        if (!t || rows < 1) {
            LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear2D", Name);
            return -1;
        }
        if (PTTransmCU_ReadGearMaps(t, rows, Name, ShiftMsgs, sc.DownFwdMap, sc.UpFwdMap) < 0)
            return -1;
        /* gears beyond the last listed take its maps */
        for (int g = 2; g <= c->nFGears; g++) {
            if (sc.UpFwdMap[g])
                continue;
            // Works upwards, so a copy can itself be the source of the next one: with maps for
            // gears 1 to 3 and five gears, 4 copies 3 and 5 copies 4.
            sc.UpFwdMap[g] = LinMap_Copy(sc.UpFwdMap[g - 1]);
            sc.DownFwdMap[g] = LinMap_Copy(sc.DownFwdMap[g - 1]);
            if (!sc.UpFwdMap[g] || !sc.DownFwdMap[g]) {
                LogErrF(EC_Init, "%s: Out of memory.", Name);
                return -1;
            }
        }
    }

    double range[2] = {800.0, 7000.0};
    readSpeedRange(inf, kp + "ManShift.SpeedRange", range);
    // Read second into the same array, so this key overrides "ManShift.SpeedRange".
    readSpeedRange(inf, pre + "Man.SpeedRange", range);
    if (range[0] < 0.0 || range[0] >= range[1]) {
        LogErrF(EC_Init, "%s: Wrong SpeedLimits for manual shifting(rotv_Min=%5.1frpm, rotv_Max=%5.1frpm)", Name,
                range[0], range[1]);
        // The defaults of 800 and 7000 rpm in rad/s.
        sc.ManSpeed[0] = 83.775804;
        sc.ManSpeed[1] = 733.038285;
    } else {
        sc.ManSpeed[0] = range[0] * PT_RpmToRadS;
        sc.ManSpeed[1] = range[1] * PT_RpmToRadS;
    }
    return 0;
}

void readClutch(tInfo* inf, tTransmCUDCT* c)
{
    const std::string pre = "PowerTrain.TCU.ClutchCtrl.";
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (pre + k).c_str(), def); };
    const char* mode = iGetStringDef(inf, (pre + "ControlMode").c_str(), "Basic");
    // Any other text than "Advanced" selects the basic control without a message.
    c->Advanced = std::strcmp(mode, "Advanced") == 0;
    c->Grad_open = d("Grad_open", 100.0);
    c->Grad_open_minrotv = d("Grad_open_minrotv", 10.0);
    c->Grad_close = d("Grad_close", 15.0);
    c->Grad_close_2 = d("Grad_close_2", 30.0);
    c->Grad_close_Basic = d("Grad_close_Basic", 2.25);
    c->P_Trq = d("P_Trq", 0.0);
    c->I_Trq = d("I_Trq", 4.0);
    c->I_Trq_startup = d("I_Trq_startup", 0.025);
    c->D_Trq = d("D_Trq", 0.0);
    c->I_Trq_hard = d("I_Trq_hard", 90.5);
    c->I_ClSlip_Basic = d("I_ClSlip_Basic", 2.5);
    // Given in rpm: the default of 100 becomes about 10.5 rad/s of slip.
    c->rotv_lim_ctrl = d("rotv_lim_ctrl", 100.0) * PT_RpmToRadS;
    c->drotv_tol_fac = d("drotv_tol_fac", 0.05);
    c->rota_trg = d("rota_trg", 500.0);
    c->DrvSrc_Trq_min = d("DrvSrc_Trq_min", -100.0);
    c->DrvSrc_Trq_max = d("DrvSrc_Trq_max", 400.0);
}

// Any negative gear gives the single reverse ratio. Gears above nFGears give 0 instead of reading
// entries that were not filled.
double ratio(const tTransmCUDCT& c, int gear)
{
    if (gear < 0)
        return c.iBwd;
    return gear <= c.nFGears ? c.iFwd[gear] : 0.0;
}

/* clutch 2 (index 1) belongs to the even gears above 1 */
int clutchOf(int gear)
{
    return gear > 1 && gear % 2 == 0 ? 1 : 0;
}

/* The up- and down-shift speeds of gear n at the accelerator position. */
void shiftSpeeds(const tTransmCUDCT& c, int n, double load, double* u, double* v)
{
    const tPTTransmCUShiftCtrl& sc = c.SC;
    const int k = std::clamp(n, 0, MaxGears);
    // Neutral, reverse, an unset kind and a gear without a map all fall through to the manual
    // limits, so both outputs are set in every case.
    if (n >= 1 && sc.Kind == PTShift_Linear) {
        *u = sc.UpFwd[k];
        *v = sc.DownFwd[k];
    } else if (n >= 1 && sc.Kind == PTShift_Linear2D && sc.UpFwdMap[k]) {
        *u = LinMap_Eval(sc.UpFwdMap[k], load);
        *v = LinMap_Eval(sc.DownFwdMap[k], load);
    } else {
        *u = sc.ManSpeed[1];
        *v = sc.ManSpeed[0];
    }
}

// True means that no new shift decision may be made in this step. A shift already under way is not
// affected, since Calc asks only while ShiftFlag is 0.
bool avoidShift(const tTransmCUDCT& c)
{
    const tPTTransmCUShiftCtrl& sc = c.SC;
    if (!sc.ShiftAvoid_active)
        return false;
    switch (sc.ShiftAvoidMode) {
    case 0:
        // All three conditions must hold together, and a threshold of 0 is met by any value. With
        // Speed_min 50 km/h, AccLat_min 3 and AngSteer_min 0, decisions are held at 60 km/h and
        // 3.5 m/s^2, but not at 40 km/h.
        return (sc.Speed_min > 0.0 || sc.AccLat_min > 0.0 || sc.AngSteer_min > 0.0) && Vehicle.v >= sc.Speed_min
               && std::fabs(Vehicle.PoI_a_1[1]) >= sc.AccLat_min && std::fabs(Vehicle.Steer.Ang) >= sc.AngSteer_min;
    case 2:
        // The user function returns 0 to hold the shift. Without a function nothing is held.
        return sc.UserShiftAvoid && sc.UserShiftAvoid() == 0;
    default:
        return true;
    }
}

// Swaps the roles of the two gears; n is the gear being left. From 3 to 4, GearNoTrg becomes 4 and
// PredetGear 3, so the idle shaft keeps its gear. GearNoTrg has to be set first, because
// PredetGear is overwritten afterwards.
void endOfShift(tTransmCUDCT& c, tPTTransmCUIF* IF, int n)
{
    c.ShiftFlag = 0;
    c.GearNoTrg = c.PredetGear;
    c.Trq_Handover = 0.0;
    c.ShiftingType = c.ShiftingPhase = 0;
    c.PredetGear = n;
    IF->GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET_D;
}

} // namespace

void PTTransmCU_DCT_DefQuants(void* inst, int spare)
{
    if (spare) {
        // Reset first, so that the quantities show zeros and not values left from an earlier use
        // of the spare.
        DCTSpare = tTransmCUDCT{};
        defQuants(&DCTSpare);
    } else if (inst) {
        defQuants(static_cast<tTransmCUDCT*>(inst));
    }
}

// Torque first: the incoming clutch takes over the torque while the outgoing one is held at a
// small slip, then the drum is brought to the new shaft's speed. xIn and xOut are the integrators
// of the two clutches; Calc limits them afterwards. Both clutch pointers must be elements of the
// instance's Cl, as the index is found by comparing addresses.
void PTTransmCU_DCT_ShiftType1(void* inClutch, void* outClutch, double* xIn, double* xOut, void* inst,
                               tPTTransmCUIF* IF, double dt)
{
    auto& c = *static_cast<tTransmCUDCT*>(inst);
    const auto& ci = *static_cast<const tDCTClutchBlock*>(inClutch);
    const auto& co = *static_cast<const tDCTClutchBlock*>(outClutch);
    const int iIn = &ci == &c.Cl[0] ? 0 : 1, iOut = 1 - iIn;
    const int n = IF->GearBoxIn.GearNo, m = IF->GearBoxIn.GearNo_dis;
    const double wd = IF->GearBoxIn.rotv_in, wIn = ci.rotv_out, wOut = co.rotv_out;
    const double Tci = ci.Trq_out, Tco = co.Trq_out, Tgb = IF->GearBoxIn.Trq_in;
    // Torque that accelerates the gearbox input inertia at rota_trg: with Inert_in 0.05 and the
    // default 500 rad/s^2 it is 25 Nm. It is a divisor below, hence the tests for K being
    // non-zero.
    const double K = PowerTrain.GearBoxIF.Inert_in * c.rota_trg;
    const double brake = PowerTrain.IF.Brake;
    // The tolerance grows with the speed gap between the gears: shafts at 300 and 200 rad/s with
    // the factor 0.05 give 5 rad/s.
    const double tol = c.drotv_tolerance = std::fabs(wOut - wIn) * c.drotv_tol_fac;
    const bool outOpen = c.LastPos[iOut] >= 1.0, inOpen = c.LastPos[iIn] >= 1.0;
    const bool outClosed = c.LastPos[iOut] <= 0.0;
    // True only until one of the clutches has moved, so the torque is captured at the start and
    // not overwritten during the handover.
    if (outClosed && inOpen)
        c.Trq_Handover = Tgb;
    c.ShiftingPhase = 3;
    const double Th = c.Trq_Handover;
    // Holds the drum just above the outgoing shaft, at wOut + tol. With wOut 300, tol 5 and wd 302
    // the error is +3, so the clutch opens by 7.5 per second at the default gain. xDown mirrors
    // this and aims at wOut - tol, as the drum lags behind when coasting.
    const double xUp = *xOut + (tol + wOut - wd) * c.I_ClSlip_Basic * dt;
    const double xDown = *xOut - (wOut - wd - tol) * c.I_ClSlip_Basic * dt;
    // GearNo_dis is the target gear here, because Calc starts a handover only when the gearbox
    // reports PredetGear on the idle shaft.
    const bool down = n >= m;
    auto brakeRule = [&] {
        // Under hard braking the ramps are added on top of the controlled changes, so the handover
        // ends sooner.
        if (brake > c.brake_hard) {
            c.ShiftingPhase = 3;
            *xIn -= c.Grad_close * dt;
            *xOut += c.Grad_open * dt;
        }
    };
    if (c.Advanced && down) {
        *xOut = xDown;
        // Written for a negative handover torque: with Th = -80 Nm the incoming clutch closes
        // slowly until the outgoing one carries less drag than 8 Nm.
        if (Tco <= 0.1 * Th) {
            c.ShiftingPhase = 1;
            *xIn -= c.Grad_close_Basic * dt;
        } else if (wd >= wOut - tol && wd <= wIn - tol && K != 0.0) {
            // Steers the incoming clutch to Th - K. With Th = -80 and K = 25 the target is -105
            // Nm: at -100 Nm it closes by 18.1 per second, at -110 Nm it opens by as much. The 25
            // Nm beyond the drag speed the drum up, helped by the maximum torque asked of the
            // drive source.
            c.ShiftingPhase = 2;
            *xIn += (Th - K - Tci) / K * c.I_Trq_hard * dt;
            c.DrvSrc_Trq_trg = c.DrvSrc_Trq_max;
        } else {
            *xIn -= c.Grad_close * dt;
        }
        brakeRule();
    } else if (c.Advanced) {
        *xOut = xUp;
        // With Th = 200 Nm the incoming clutch closes slowly until the outgoing one is below 20
        // Nm.
        if (Tco >= 0.1 * Th) {
            c.ShiftingPhase = 1;
            *xIn -= c.Grad_close_Basic * dt;
        } else if (wd <= wOut + tol && wd >= wIn + tol && K != 0.0) {
            // The target is now Th + K, 225 Nm in the same example: the clutch takes more than the
            // drive source delivers, which slows the drum down to the new shaft. The drive source
            // is asked for its minimum torque to help.
            c.ShiftingPhase = 2;
            *xIn -= (Th + K - Tci) / K * c.I_Trq_hard * dt;
            c.DrvSrc_Trq_trg = c.DrvSrc_Trq_min;
        } else {
            *xIn -= c.Grad_close * dt;
        }
    } else if (!down) {
        *xOut = xUp;
        // The basic control goes by the position instead of the torque: the second part begins
        // once the outgoing clutch was fully open in the previous step.
        if (!outOpen) {
            c.ShiftingPhase = 1;
            *xIn -= c.Grad_close_Basic * dt;
        } else {
            // The drum has nearly reached the new shaft, so the clutch can simply close at the
            // ramp. A zero K also ends here, which avoids the division.
            if (wd <= wIn + tol || K == 0.0) {
                *xIn -= c.Grad_close * dt;
            } else {
                c.ShiftingPhase = 2;
                *xIn -= (Tgb + K - Tci) / K * c.I_Trq_hard * dt;
            }
            brakeRule();
        }
    } else {
        *xOut = xDown;
        if (!outOpen) {
            c.ShiftingPhase = 1;
            *xIn -= c.Grad_close_Basic * dt;
        } else {
            *xOut += c.Grad_open * dt;
            if (wd >= wIn - tol) {
                *xIn -= c.Grad_close * dt;
            } else if (std::fabs(Tgb) > 2.0 && K != 0.0) {
                // Near zero input torque there is nothing useful to control, so below 2 Nm the
                // code just closes one clutch and opens the other at their ramps.
                c.ShiftingPhase = 2;
                *xIn += (Tgb - K - Tci) / K * c.I_Trq_hard * dt;
            } else {
                *xIn -= c.Grad_close * dt;
                *xOut += c.Grad_open * dt;
            }
        }
    }
    // A torque once requested stays in DrvSrc_Trq_trg and goes out for the rest of the handover;
    // the driving phases 1 and 2 clear it.
    IF->GearBoxOut.Trq_DriveSrc_trg = c.DrvSrc_Trq_trg;
}

// Speed first: the outgoing clutch slips under control until the drum has the new shaft's speed,
// and only then the incoming one closes. The parameters follow the same rules as in ShiftType1.
void PTTransmCU_DCT_ShiftType2(void* inClutch, void* outClutch, double* xIn, double* xOut, void* inst,
                               tPTTransmCUIF* IF, double dt)
{
    auto& c = *static_cast<tTransmCUDCT*>(inst);
    const auto& ci = *static_cast<const tDCTClutchBlock*>(inClutch);
    const auto& co = *static_cast<const tDCTClutchBlock*>(outClutch);
    const int iIn = &ci == &c.Cl[0] ? 0 : 1, iOut = 1 - iIn;
    const int n = IF->GearBoxIn.GearNo, m = IF->GearBoxIn.GearNo_dis;
    const double wd = IF->GearBoxIn.rotv_in, wIn = ci.rotv_out, wOut = co.rotv_out;
    const double Tco = co.Trq_out, Tgb = IF->GearBoxIn.Trq_in;
    const double K = PowerTrain.GearBoxIF.Inert_in * c.rota_trg;
    const double tol = c.drotv_tolerance = std::fabs(wOut - wIn) * c.drotv_tol_fac;
    if (c.LastPos[iOut] <= 0.0 && c.LastPos[iIn] >= 1.0)
        c.Trq_Handover = Tco;
    const bool up = n < m;
    // Closes the incoming clutch fast while the outgoing one is opened to keep the drum near wIn +
    // tol. The last tenth of the travel is skipped by setting the position to 0.
    auto closing = [&] {
        c.ShiftingPhase = 1;
        *xIn -= c.Grad_close_2 * dt;
        *xOut += (wIn - wd + tol) * c.I_ClSlip_Basic * dt;
        if (*xIn <= 0.1)
            *xIn = 0.0;
    };
    if (c.Advanced && up) {
        // Until the drum is down to wIn + tol, the outgoing clutch is steered to Tgb + K. Coasting
        // with Tgb = -30 and K = 25 the target is -5 Nm: at -30 Nm the clutch opens, so the drag
        // torque slows the drum instead of being held up by the wheels.
        if (wd >= wIn + tol && K != 0.0) {
            c.ShiftingPhase = 2;
            *xOut += (Tgb + K - Tco) / K * c.I_Trq_hard * dt;
            c.DrvSrc_Trq_trg = c.DrvSrc_Trq_min;
        } else {
            *xIn -= c.Grad_close * dt;
            if (wd >= wIn + tol - 10.0) {
                c.ShiftingPhase = 3;
            } else {
                c.ShiftingPhase = 1;
                *xOut -= c.I_ClSlip_Basic * (wIn - wd - tol) * dt;
            }
        }
    } else if (c.Advanced) {
        // The opposite direction: the target is Tgb - K. With Tgb = 200 and K = 25 the clutch
        // passes on only 175 Nm and the other 25 Nm speed the drum up. The gain is the softer
        // I_Trq here.
        if (wIn - tol > wd && K != 0.0) {
            c.ShiftingPhase = 2;
            *xOut -= (Tgb - K - Tco) / K * c.I_Trq * dt;
            c.DrvSrc_Trq_trg = c.DrvSrc_Trq_max;
        } else {
            closing();
        }
    } else if (up) {
        // The driver wants torque again, which speed first cannot serve in an up-shift. The type
        // is changed and the function leaves both positions alone; the next step goes on with
        // ShiftType1, which never changes back.
        if (IF->GearBoxIn.Trq_out > 0.0 || IF->Load > 0.01) {
            c.ShiftingType = 1;
            return;
        }
        if (wd >= wIn + tol && K != 0.0) {
            c.ShiftingPhase = 2;
            *xOut += (Tgb + K - Tco) / K * c.I_Trq_hard * dt;
        } else {
            c.ShiftingPhase = 1;
            *xOut -= c.I_ClSlip_Basic * (wIn - wd - tol) * dt;
            *xIn -= c.Grad_close * dt;
        }
    } else {
        // Likewise for a down-shift: without positive torque the drive source cannot pull the drum
        // up, so the shift goes on torque first.
        if (n > m && Tgb <= 0.0) {
            c.ShiftingType = 1;
            return;
        }
        if (wd < wIn - tol && K != 0.0) {
            c.ShiftingPhase = 2;
            *xOut -= (Tgb - K - Tco) / K * c.I_Trq * dt;
        } else {
            closing();
        }
    }
    IF->GearBoxOut.Trq_DriveSrc_trg = c.DrvSrc_Trq_trg;
}

void PTTransmCU_DCT_Delete(void* inst)
{
    if (inst)
        freeDCT(static_cast<tTransmCUDCT*>(inst));
}

void* PTTransmCU_DCT_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    // The readers only log their errors, so the count is compared at the end to refuse a faulty
    // parametrization.
    const int err0 = PT_ErrCount();
    // The braces zero the whole struct. The early failures below hand it to freeDCT before any map
    // was read, and shiftSpeeds tells a missing map by its null pointer.
    auto* c = new (std::nothrow) tTransmCUDCT{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", Name);
        return nullptr;
    }
    auto fail = [c]() -> void* {
        freeDCT(c);
        return nullptr;
    };
    const tPTControlGearBoxCfg& gb = cfg->GearBox;
    if (gb.ClKind != ClKind_DualFriction) {
        LogErrF(EC_Init, "%s: Please select a gearbox model with a dual clutch transmission.", Name);
        return fail();
    }
    // Manual shifting is offered only when the gearbox kind supports it, and is then on by
    // default.
    cfg->AutoWithMan = gb.GBKind == GBKind_AutoWithManual ? iGetBoolDef(inf, "PowerTrain.TCU.AutoWithMan", 1) : 0;
    if (gb.nBGears != 1) {
        LogErrF(EC_Init, "%s: Gearbox needs to have exactly one backwards gear.", Name);
        return fail();
    }
    // Limits the index of iFwd; further gears of the gearbox are ignored.
    c->nFGears = std::clamp(gb.nFGears, 0, MaxGears);
    c->nBGears = 1;
    for (int k = 0; k <= c->nFGears; k++)
        c->iFwd[k] = gb.iForwardGears[k];
    c->iBwd = gb.iBackwardGears[1];
    if (readShift(inf, c) < 0)
        return fail();
    readClutch(inf, c);
    // Both clutches start open, in the integrators too, so that no torque is passed before the
    // start conditions or the first step set them.
    c->Cl[0].Pos = c->Cl[1].Pos = c->LastPos[0] = c->LastPos[1] = c->Integ[0] = c->Integ[1] = 1.0;
    bool ok = true;
    // The characteristic must stay within the manual limits. The top gear needs no up-shift speed
    // and gear 1 no down-shift speed, so these are not checked. Every offending gear is logged
    // before New fails.
    if (c->SC.Kind == PTShift_Linear) {
        for (int g = 1; g <= c->nFGears - 1; g++) {
            if (c->SC.UpFwd[g] > c->SC.ManSpeed[1]) {
                LogErrF(EC_Init, "%s: Shifting Limit (Gear %i) above engine max speed", Name, g);
                ok = false;
            }
        }
        for (int g = 2; g <= c->nFGears; g++) {
            if (c->SC.DownFwd[g] < c->SC.ManSpeed[0]) {
                LogErrF(EC_Init, "%s: Shifting Limit (Gear %i) below engine idle speed", Name, g);
                ok = false;
            }
        }
    }
    c->DrvSrc_Trq_trg = PT_NOTSET_D;
    if (!ok || PT_ErrCount() != err0)
        return fail();
    return c;
}

int PTTransmCU_DCT_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    auto& c = *static_cast<tTransmCUDCT*>(inst);
    tPTTransmCUGearBoxOut& out = IF->GearBoxOut;
    const tPTTransmCUGearBoxIn& in = IF->GearBoxIn;
    const int sel = IF->SelectorCtrl;
    const tPTTransmCUShiftCtrl& sc = c.SC;
    if (!IF->Ignition) {
        // Without ignition the unit holds gear 1 with clutch 1 closed. Integrators and last
        // positions are set to match, so control starts from this state when the ignition comes
        // on. The phase logic is skipped.
        out.GearNoTrg = 1;
        out.GearNoTrg_dis = 0;
        out.Clutch.Pos = 0.0;
        out.Clutch_dis.Pos = 1.0;
        out.set_ParkBrake = sel == -9;
        c.Integ[1] = c.LastPos[1] = 1.0;
        c.Integ[0] = c.LastPos[0] = 0.0;
        return 0;
    }
    // Lets the first gear targets pass at once instead of after the delay.
    if (SimCore.State == SCState_StartLastCycle)
        c.PassedTime = c.PassedTime_dis = sc.ShiftDelay;

    const int n = in.GearNo, m = in.GearNo_dis;
    // Index of the clutch driving the engaged gear. In gear 4 it is 1, so Cl[1] is filled from
    // in.Clutch and Cl[0] from in.Clutch_dis.
    const int cur = clutchOf(n);
    const double wd = in.rotv_in;
    const double lower = sc.ManSpeed[0], upper = sc.ManSpeed[1];
    const tPTTransmCUClutchIn* src[2] = {cur == 0 ? &in.Clutch : &in.Clutch_dis, cur == 0 ? &in.Clutch_dis : &in.Clutch};
    for (int k = 0; k < 2; k++) {
        c.Cl[k].rotv_in = wd;
        c.Cl[k].Trq_in = in.Trq_in;
        c.Cl[k].rotv_out = src[k]->rotv_out;
        c.Cl[k].Trq_out = src[k]->Trq_out;
    }
    c.P_part = c.D_part = 0.0;

    bool outside = false;
    // A position other than PT_NOTSET_D was set from outside and has to be read before this step
    // writes its own. It also goes into the integrator and the last position, so that control
    // later resumes there without a jump. Setting Clutch.Pos suspends the phase logic; setting
    // only Clutch_dis.Pos does not.
    if (out.Clutch.Pos != PT_NOTSET_D) {
        c.Cl[cur].Pos = c.LastPos[cur] = c.Integ[cur] = out.Clutch.Pos;
        if (out.Clutch_dis.Pos != PT_NOTSET_D)
            c.Cl[1 - cur].Pos = c.LastPos[1 - cur] = c.Integ[1 - cur] = out.Clutch_dis.Pos;
        outside = true;
    } else if (out.Clutch_dis.Pos != PT_NOTSET_D) {
        c.Cl[1 - cur].Pos = c.LastPos[1 - cur] = c.Integ[1 - cur] = out.Clutch_dis.Pos;
    }

    if (!outside) {
        const double brake = PowerTrain.IF.Brake;
        int phase = c.DClPhase;
        if (!c.ShiftFlag) {
            if (sel == -1)
                c.GearNoTrg = -1;
            else if (sel == 0 || sel == -9)
                c.GearNoTrg = 0;
            if (!avoidShift(c)) {
                double u, v;
                int P;
                // Chooses the neighbour gear to pre-select. The two speed checks come before the
                // driver's mode: if the next gear would bring the input below the minimum, only
                // the lower gear is left, and if the lower gear would overspeed it, only the
                // higher one.
                if (n < 1) {
                    P = 0;
                } else if (n == 1) {
                    P = 2;
                } else if (n >= c.nFGears) {
                    P = n - 1;
                } else if (lower > in.rotv_out * ratio(c, n + 1)) {
                    P = n - 1;
                } else if (in.rotv_out * ratio(c, n - 1) > upper) {
                    P = n + 1;
                } else if (sel == 1) {
                    shiftSpeeds(c, n, IF->Load, &u, &v);
                    // RotvRef is still the value of the previous decision here. The higher gear is
                    // prepared above a tenth of the band: with v = 1500 and u = 3500 rpm from 1700
                    // rpm on. Braking beyond the threshold prepares the lower gear.
                    P = brake <= c.brake_threshold && c.RotvRef > v + 0.1 * (u - v) ? n + 1 : n - 1;
                } else if (sel == 2) {
                    P = brake <= c.brake_threshold && n <= out.GearNoTrg ? n + 1 : n - 1;
                } else {
                    P = 0;
                }
                c.PredetGear = P;
                const double w = sc.RotvRef == PTRotvRef_Engine      ? std::fabs(in.Clutch.rotv_in)
                                 : sc.RotvRef == PTRotvRef_GearBoxIn ? std::fabs(in.Clutch.rotv_out)
                                                                     : std::fabs(in.rotv_out);
                c.RotvRef = w;
                // On entry this field carries a gear request from outside; the end of Calc
                // overwrites it with the target.
                const int R = out.GearNoTrg;
                const bool request = R != PT_NOTSET;
                // With a request or in manual mode the characteristic is replaced by the manual
                // limits, so the unit shifts by itself only to protect the speed range.
                if (request || sel == 2 || n < 1 || sc.Kind == 0) {
                    u = upper;
                    v = lower;
                } else {
                    shiftSpeeds(c, n, IF->Load, &u, &v);
                }
                if ((w >= u && n < c.nFGears) || (w <= v && n > 1))
                    c.ShiftFlag = 1;
                // A request is served one gear at a time: asking for 5 in gear 2 is limited to 3
                // and starts a shift once 3 is the pre-selected gear. A request for the engaged
                // gear starts nothing, as PredetGear is a neighbour.
                if (request && c.PredetGear == std::clamp(R, n - 1, n + 1))
                    c.ShiftFlag = 1;
                if (c.Cl[0].Pos >= ClosedPos && c.Cl[1].Pos >= ClosedPos)
                    c.ShiftFlag = 1;
                const bool anyClosed = c.Cl[0].Pos < ClosedPos || c.Cl[1].Pos < ClosedPos;
                // Neutral and reverse always end in phase 0, and so does gear 1 while no clutch is
                // closed. In gear 3 the result is 1, or 3 when a shift was decided; in gear 2 it
                // is 2 or 4.
                if ((anyClosed && n > 0) || n > 1) {
                    phase = n % 2 != 0 ? (c.ShiftFlag ? 3 : 1) : (c.ShiftFlag ? 4 : 2);
                } else {
                    c.ShiftFlag = 1;
                    phase = 0;
                }
                c.DClPhase = phase;
            }
        }

        double* x = c.Integ;
        switch (c.DClPhase) {
        case 0: {
            x[1] = 1.0;
            const bool stopping = sel == 0 || sel == -9;
            c.GearNoTrg = sel == -1 ? -1 : stopping ? n : 1;
            // Clutch 1 stays where it is until the gearbox reports the pre-selected gear on the
            // other shaft.
            if (c.PredetGear == m) {
                if (ptControl.StrategyMode == 4) {
                    x[0] -= c.Grad_close * dt;
                } else if (std::fabs(wd) < 1.01 * lower || stopping) {
                    // Opens below about 1 % above the minimum speed, which keeps the drive source
                    // from being dragged down while driving off.
                    x[0] += c.Grad_open_minrotv * dt;
                } else if (std::fabs(wd - c.Cl[0].rotv_out) <= c.rotv_lim_ctrl) {
                    x[0] -= c.Grad_close * dt;
                } else {
                    // With much slip left the clutch follows the input torque. A surplus of 100 Nm
                    // closes it by 2.5 per second at the default gain. The P and D parts act on
                    // this step's position only and do not enter the integrator.
                    const double e = c.Cl[0].Trq_in - c.Cl[0].Trq_out;
                    x[0] -= c.I_Trq_startup * e * dt;
                    c.P_part = -c.P_Trq * e;
                    c.D_part = c.D_Trq * (c.TrqDiffLast - e) / dt;
                    c.TrqDiffLast = e;
                }
                // Neutral is requested only after clutch 1 was fully open, so the gear is not
                // taken out under torque.
                if (stopping && c.LastPos[0] >= 1.0) {
                    c.GearNoTrg = 0;
                    c.ShiftFlag = c.ShiftingType = c.ShiftingPhase = 0;
                    out.Trq_DriveSrc_trg = PT_NOTSET_D;
                } else if (!stopping && c.LastPos[0] <= 0.0 && x[0] <= 0.0) {
                    c.ShiftFlag = c.ShiftingType = c.ShiftingPhase = 0;
                    out.Trq_DriveSrc_trg = PT_NOTSET_D;
                }
            }
            break;
        }
        case 1:
        case 2: {
            const int k = c.DClPhase - 1, o = 1 - k;
            c.ShiftFlag = c.ShiftingType = c.ShiftingPhase = 0;
            c.DrvSrc_Trq_trg = PT_NOTSET_D;
            x[o] = 1.0;
            const bool open = std::fabs(wd) < lower && (k == 1 || ptControl.StrategyMode != 4);
            // Normally the driving clutch is set to closed directly. Below the minimum speed it
            // opens at its ramp, except clutch 1 in strategy mode 4.
            x[k] = open ? x[k] + c.Grad_open_minrotv * dt : 0.0;
            if (wd <= lower && (k == 1 || n > 1)) {
                // Without the flag the next step's decision could put the phase back to driving.
                // In gear 1 there is no lower gear, so the clutch only opens and the decision then
                // leads back to phase 0.
                c.ShiftFlag = 1;
                c.DClPhase = k == 0 ? 3 : 4;
            }
            break;
        }
        case 3:
        case 4: {
            const int o = c.DClPhase == 3 ? 0 : 1, k = 1 - o;
            if (c.PredetGear != m)
                break;
            // Chosen once per shift, as ShiftingType stays non-zero until the end. Speed first
            // fits when the torque itself moves the drum the right way: from 3 to 2 at +200 Nm
            // without brake it gives 2, from 2 to 3 at +200 Nm it gives 1.
            if (c.ShiftingType == 0)
                c.ShiftingType = (in.Trq_in <= 0.0 && n < c.PredetGear)
                                         || (in.Trq_in > 0.0 && c.PredetGear < n && brake == 0.0)
                                     ? 2
                                     : 1;
            if (c.ShiftingType == 2)
                PTTransmCU_DCT_ShiftType2(&c.Cl[k], &c.Cl[o], &x[k], &x[o], &c, IF, dt);
            else
                PTTransmCU_DCT_ShiftType1(&c.Cl[k], &c.Cl[o], &x[k], &x[o], &c, IF, dt);
            // The input is too slow for a handover, so both clutches are opened on top of the
            // shift control. Once both were open the shift counts as done, although no clutch is
            // closed; the next decision picks the phase.
            if (std::fabs(wd) <= lower) {
                x[0] += c.Grad_open_minrotv * dt;
                x[1] += c.Grad_open_minrotv * dt;
                if (c.LastPos[0] >= 1.0 && c.LastPos[1] >= 1.0) {
                    endOfShift(c, IF, n);
                    break;
                }
            }
            // The regular end. The integrators are set to the exact end positions, because the
            // control above may have moved them again in this step.
            if (c.LastPos[o] >= 1.0 && c.LastPos[k] <= 0.0) {
                endOfShift(c, IF, n);
                x[o] = 1.0;
                x[k] = 0.0;
                c.DClPhase = c.DClPhase == 3 ? 2 : 1;
            }
            break;
        }
        default:
            LogErrF(EC_Init, "Unknown Double Clutch Phase!");
            return -1;
        }

        for (int k = 0; k < 2; k++)
            x[k] = std::clamp(x[k], 0.0, 1.0);
        // Only clutch 1 has P and D parts, and these are non-zero only while driving off.
        c.Cl[0].Pos = std::clamp(x[0] + c.P_part + c.D_part, 0.0, 1.0);
        c.Cl[1].Pos = x[1];
        c.LastPos[0] = c.Cl[0].Pos;
        c.LastPos[1] = c.Cl[1].Pos;
    }

    /* gear targets: out of gear 1 or reverse into 1, 0 or -1 only after the delay */
    out.GearNoTrg = n;
    // For example, from gear 1 to reverse the target waits until PassedTime has reached
    // ShiftDelay, while a shift from 1 to 2 passes at once. The time starts over whenever a target
    // goes out or none is pending.
    if ((n != -1 && n != 1) || c.GearNoTrg > 1 || c.GearNoTrg == n || c.PassedTime >= sc.ShiftDelay) {
        out.GearNoTrg = c.GearNoTrg;
        c.PassedTime = 0.0;
    } else {
        c.PassedTime += dt;
    }
    out.GearNoTrg_dis = m;
    if (m == c.PredetGear) {
        c.PassedTime_dis = 0.0;
    } else {
        if (c.PassedTime_dis < sc.ShiftDelay)
            c.PassedTime_dis += dt;
        if (c.PassedTime_dis >= sc.ShiftDelay) {
            out.GearNoTrg_dis = c.PredetGear;
            c.PassedTime_dis = 0.0;
        }
    }
    if (sel == -9)
        out.set_ParkBrake = 1;
    // Mapped back by the gear engaged at the start of the step. This holds even when a shift has
    // just ended, because the gearbox still works with the old gear.
    out.Clutch.Pos = c.Cl[cur].Pos;
    out.Clutch_dis.Pos = c.Cl[1 - cur].Pos;
    return 0;
}

// Sets targets and clutches for the start gear, with its clutch closed and the other open, so that
// the first decision of a forward gear finds a driving state. The idle shaft gets the next higher
// gear, or the next lower one in the top gear.
int PTTransmCU_DCT_StartCond(void* inst, const int* GearNo, tPTTransmCUIF* IF)
{
    auto& c = *static_cast<tTransmCUDCT*>(inst);
    const int g = std::clamp(*GearNo, -c.nBGears, c.nFGears);
    c.GearNoTrg = IF->GearBoxOut.GearNoTrg = g;
    IF->GearBoxOut.GearNoTrg_dis = g == c.nFGears ? g - 1 : g + 1;
    const int k = clutchOf(g);
    c.Cl[k].Pos = c.LastPos[k] = 0.0;
    c.Cl[1 - k].Pos = c.LastPos[1 - k] = 1.0;
    IF->GearBoxOut.Clutch.Pos = 0.0;
    IF->GearBoxOut.Clutch_dis.Pos = 1.0;
    c.ShiftFlag = 0;
    return 0;
}

// Does nothing for a null instance, so the quantities then keep their present addresses.
void PTTransmCU_DCT_DeclQuants(void* inst)
{
    PTTransmCU_DCT_DefQuants(inst, 0);
}

void PTTransmCU_DCT_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTTransmCU_DCT_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTTransmCU_DCT_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTTransmCU_DCT_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTTransmCU_DCT_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTTransmCU_DCT_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTTransmCU, "DCT", &d);
}

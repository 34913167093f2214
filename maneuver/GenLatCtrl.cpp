/*
 * GenLatCtrl: a vehicle-control kind with a lane keeping assistant (LKAS) and a lane departure
 * warning (LDW). The lane boundaries come from a line sensor (painted lines, priority lines
 * preferred when asked) or from a road sensor (the current lane of the route); the assist torque
 * that steers back to the lane centre goes to the steering's external column torque
 * (Steer.AssistTrqCol_Ext, written through the data dictionary, so that this module does not
 * build on the steering). The kind never touches VehicleControl, and LDW watches only in
 * line-sensor mode.
 *
 * The controller divides by the gain terms: New refuses the values that would put a
 * non-finite torque on the column.
 */
#include "maneuver/AdasKinds.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/LineSensor.h"
#include "sensors/RoadSensor.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const Name = "VehicleControl GenLatCtrl";
constexpr double kmh = 1.0 / 3.6;
tGenLatCtrl placeholder{};   /* the quantities point here once a record is freed */

// Runs for a live record and, from GenLatCtrl_Delete, for the placeholder. Both passes must
// declare the same names: a name left out of the second one would keep pointing into the freed
// record.
void declare(tGenLatCtrl& r)
{
    tDDictPrefix* pfx = DDictPrefixNew("LatCtrl.LKAS.");
    DDefStates(DDefInt(pfx, "SwitchedOn", "", &r.LKAS.SwitchedOn, DVA_IO_In), 2, 0);
    DDefStates(DDefInt(pfx, "IsActive", "", &r.LKAS.IsActive, DVA_None), 2, 0);
    DDefStates(DDefInt(pfx, "UsePrioLines", "", &r.LKAS.UsePrioLines, DVA_IO_In), 2, 0);
    DDefDouble(pfx, "CurveXY_trg", "1/m", &r.CurveXY_trg, DVA_None);
    DDefDouble(pfx, "AssistTrq", "Nm", &r.AssistTrq, DVA_None);
    DDefDouble(pfx, "AssistTrq_raw", "Nm", &r.AssistTrq_raw, DVA_None);
    DDictPrefixSet(pfx, "LatCtrl.LDW.");
    DDefStates(DDefInt(pfx, "SwitchedOn", "", &r.LDW.SwitchedOn, DVA_IO_In), 2, 0);
    DDefStates(DDefInt(pfx, "IsReady", "", &r.LDW.IsReady, DVA_None), 2, 0);
    DDefStates(DDefInt(pfx, "IsActive", "", &r.LDW.IsActive, DVA_None), 2, 0);
    DDictPrefixSet(pfx, "LatCtrl.");
    DDefDouble(pfx, "DistToLeft", "m", &r.DistToLeft, DVA_None);
    DDefDouble(pfx, "DistToRight", "m", &r.DistToRight, DVA_None);
    DDefDouble(pfx, "DevDist", "m", &r.DevDist, DVA_None);
    DDefStates(DDefInt(pfx, "LineDetectMode", "", &r.LineDetectMode, DVA_IO_In), 2, 0);
    DDictPrefixSet(pfx, "LatCtrl.Lines.");
    DDefInt(pfx, "ValidPairExists", "", &r.ValidPairExists, DVA_None);
    DDefInt(pfx, "StdL.exists", "", &r.StdL.exists, DVA_None);
    DDefInt(pfx, "StdR.exists", "", &r.StdR.exists, DVA_None);
    DDefInt(pfx, "PrioL.exists", "", &r.PrioL.exists, DVA_None);
    DDefInt(pfx, "PrioR.exists", "", &r.PrioR.exists, DVA_None);
    DDictPrefixDelete(pfx);
}

// Looks the quantity up once, at New, so that Calc can write every cycle without a search by name.
// The read function is fetched only because the lookup returns it.
void bind(tGenLatCtrl::tBinding& b, const char* name)
{
    int type = 0;
    tDDictReadFunc rd = nullptr;
    tDDictWriteFunc wr = nullptr;
    b.Addr = DDictLookup(name, &type, &rd, &wr);
    b.Write = wr;
}

// A binding without an address or a write function is skipped silently, so a quantity that was not
// found does not stop the controller. Indices travel as double too.
void write(const tGenLatCtrl::tBinding& b, double v)
{
    if (b.Addr && b.Write)
        b.Write(b.Addr, v);
}

/* The first priority line and the first line of another type among n lines. */
void scanLines(const tLineSensorLine* lines, int n, tGenLatCtrlLine& prio, tGenLatCtrlLine& std)
{
    // The first line of each type in list order wins, and the loop ends early once both slots are
    // filled. Idx is therefore the position within that side's sensor list.
    for (int k = 0; k < n && !(prio.exists && std.exists); k++) {
        tGenLatCtrlLine& slot = lines[k].Type == LINESENSOR_PRIOLINE ? prio : std;
        if (slot.exists)
            continue;
        slot = tGenLatCtrlLine{k, 1, lines[k].Width, lines[k].tPos};
    }
}

// Positions are lateral and positive to the left, so the difference is the lane width: 1.8 -
// (-1.7) = 3.5 m. Both limits are inclusive.
bool pairFits(const tGenLatCtrl& r, const tGenLatCtrlLine& l, const tGenLatCtrlLine& rt)
{
    if (!l.exists || !rt.exists)
        return false;
    const double w = l.Pos - rt.Pos;
    return r.LaneWidth_min <= w && w <= r.LaneWidth_max;
}

/* Steps 3 and 4: the lane boundaries of this cycle; the previous distances stay without a pair. */
void findLane(tGenLatCtrl& r, const tRoadSensor* rs)
{
    if (r.LineDetectMode == 0) {
        if (!rs)
            return;
        // The road sensor's lane counts only with a valid id, type 0 and a width within the
        // limits. Otherwise ValidPairExists stays 0, as Calc set it.
        const auto& act = rs->Lane.Act;
        if (act.LaneId >= 0 && act.Type == 0 && r.LaneWidth_min <= act.Width && act.Width <= r.LaneWidth_max) {
            r.ValidPairExists = 1;
            // A positive path deviation means the car is left of the centre. With a 3.5 m lane and
            // a deviation of 0.3 m, right is 2.05 m and left 1.45 m; Calc's half difference then
            // gives 0.3 m back.
            r.DistToRight = act.Width / 2 + rs->Path.DevDist;
            r.DistToLeft = act.Width / 2 - rs->Path.DevDist;
        }
        return;
    }
    // scanLines fills only empty slots, so they must be cleared first or the lines of an earlier
    // cycle would stay in them.
    r.StdL = r.StdR = r.PrioL = r.PrioR = tGenLatCtrlLine{};
    if (r.LineSensor < 0 || r.LineSensor >= LineSensorCount)
        return;
    const tLineSensor& ls = LineSensor[r.LineSensor];
    // The sensor's counts are limited to the array size, because scanLines uses them as its loop
    // bound.
    r.nLinesL = std::clamp<int32_t>(ls.nLine_Left, 0, LINESENSOR_MAXLINES);
    r.nLinesR = std::clamp<int32_t>(ls.nLine_Right, 0, LINESENSOR_MAXLINES);
    scanLines(ls.LLines, r.nLinesL, r.PrioL, r.StdL);
    scanLines(ls.RLines, r.nLinesR, r.PrioR, r.StdR);
    const tGenLatCtrlLine *left = nullptr, *right = nullptr;
    // Both boundaries come from the same type of line, never one of each. A priority pair that is
    // missing or has an unfitting width falls back to the standard pair.
    if (r.LKAS.UsePrioLines && pairFits(r, r.PrioL, r.PrioR)) {
        left = &r.PrioL;
        right = &r.PrioR;
    } else if (pairFits(r, r.StdL, r.StdR)) {
        left = &r.StdL;
        right = &r.StdR;
    }
    if (!left)
        return;
    r.ValidPairExists = 1;
    r.DistToLeft = left->Pos;
    // A line on the right has a negative position; the sign change makes both distances positive
    // while the car is between the lines.
    r.DistToRight = -right->Pos;
    write(r.LineIdxL, left->Idx);
    write(r.LineIdxR, right->Idx);
    write(r.LDSensorId, 0);
}

/* Step 6: the lane departure warning, line-sensor mode only. */
void laneDeparture(tGenLatCtrl& r)
{
    // Calc has cleared both flags before this call, so the return without a pair leaves the
    // warning ready but not active.
    r.LDW.IsReady = 1;
    const tGenLatCtrlLine *l = nullptr, *rt = nullptr;
    if (r.LKAS.UsePrioLines && r.PrioL.exists && r.PrioR.exists) {
        l = &r.PrioL;
        rt = &r.PrioR;
    } else if (r.StdL.exists && r.StdR.exists) {
        l = &r.StdL;
        rt = &r.StdR;
    } else {
        return;
    }
    const double wL = l->Width, wR = rt->Width, dw = r.LDW.dist_warn;
    if (r.HalfWidth > r.DistToLeft - wL / 2 - dw && r.DistToLeft + wL / 2 + dw > r.HalfWidth - r.WheelW)
        r.LDW.IsActive = 1;
    else if (r.HalfWidth > r.DistToRight - wR / 2 - dw)
        r.LDW.IsActive = r.DistToRight + wR / 2 + dw > r.HalfWidth - r.WheelW;
    else
        r.LDW.IsActive = 0;
}

/* New's refusal of a gain term that would make the torque non-finite; true when refused. */
bool badGains(const tGenLatCtrl& r)
{
    // Calc divides by sigma_beta2y and by G = sigma_v_dbl * v + sigma_beta. A negative term could
    // bring G to zero at some speed: 6 - 0.3 * 20 = 0.
    if (r.sigma_beta2y == 0) {
        LogErrF(EC_Init, "%s: parameter '%s' must be non zero", Name, "LKAS.sigma_beta2y");
        return true;
    }
    if (r.sigma_beta < 0) {
        LogErrF(EC_Init, "%s: parameter '%s' must not be negative", Name, "LKAS.sigma_beta");
        return true;
    }
    if (r.sigma_v_dbl < 0) {
        LogErrF(EC_Init, "%s: parameter '%s' must not be negative", Name, "LKAS.sigma_v_dbl");
        return true;
    }
    if (r.sigma_beta == 0 && r.sigma_v_dbl == 0) {
        LogErrF(EC_Init, "%s: parameters '%s' and '%s' must not both be zero", Name, "LKAS.sigma_beta",
                "LKAS.sigma_v_dbl");
        return true;
    }
    return false;
}

} // namespace

void* GenLatCtrl_New(tInfo* inf, const char*)
{
    if (Vehicle.KindUsed == VhclKind_Model) {
        LogErrF(EC_Init, "%s: user vehicle not supported", Name);
        return nullptr;
    }
    if (SimCore.VhclClass == 2) {
        LogErrF(EC_Init, "%s: motorcycle not supported", Name);
        return nullptr;
    }
    const double width = Vehicle.OuterSkin[1] - Vehicle.OuterSkin[4];
    // The negated range test also refuses a width that is not a number.
    if (!(width >= 0.1 && width <= 2.5)) {
        LogErrF(EC_Init, "%s: vehicle width must be 0...2.5, check Vehicle Outer Skin y data", Name);
        return nullptr;
    }
    auto r = std::make_unique<tGenLatCtrl>();
    *r = tGenLatCtrl{};
    // Parameter reads can log an error and still return a value. This count is compared again at
    // the end, so one pass reports all bad parameters before New fails.
    const int n0 = iGetErrorCount() + Log_nError;
    r->HalfWidth = width / 2;
    const auto nomWidth = [](int i) {
        const double w = Vehicle.WheelCfg[i].NomWidth;
        return w > 0 ? w : 0.18;
    };
    // Mean of the first two wheels, each replaced by 0.18 m when its nominal width is not
    // positive: 0.2 and 0 give 0.19 m.
    r->WheelW = (nomWidth(0) + nomWidth(1)) / 2;

    r->LKAS.SwitchedOn = iGetIntDef(inf, "LKAS.SwitchedOn", 1);
    r->kp = iGetDoubleDef(inf, "LKAS.kp", 2);
    r->ki = iGetDoubleDef(inf, "LKAS.ki", 0.2);
    r->kd = iGetDoubleDef(inf, "LKAS.kd", 0);
    r->ey_int_max = iGetDoubleDef(inf, "LKAS.ey_int_max", 10);
    // The parameter is in km/h, the record in m/s: 55 becomes about 15.3.
    r->Vel_min = iGetDoubleDef(inf, "LKAS.Vel_min", 55) * kmh;
    r->AssistTrq_max = iGetDoubleDef(inf, "LKAS.AssistTrq_max", 2);
    r->sigma_beta = iGetDoubleDef(inf, "LKAS.sigma_beta", 6);
    r->sigma_beta2y = iGetDoubleDef(inf, "LKAS.sigma_beta2y", 4);
    r->sigma_v_dbl = iGetDoubleDef(inf, "LKAS.sigma_v_dbl", 0.5);
    r->ay2Trq = iGetDoubleDef(inf, "LKAS.ay2Trq", 2.05);
    r->LaneWidth_max = iGetDoubleDef(inf, "LKAS.LaneWidth_max", 7);
    // The default follows the car: 2.0 m for a width of 1.9 m, but never below 1.8 m.
    r->LaneWidth_min = iGetDoubleDef(inf, "LKAS.LaneWidth_min", std::max(width + 0.1, 1.8));
    r->t_filter_AssistTrq = iGetDoubleDef(inf, "LKAS.t_filter_AssistTrq", 0.003);
    r->LDW.SwitchedOn = iGetIntDef(inf, "LDW.SwitchedOn", 1);
    r->LDW.Vel_min = iGetDoubleDef(inf, "LDW.Vel_min", 55) * kmh;
    r->LDW.dist_warn = iGetDoubleDef(inf, "LDW.dist_warn", 0.2);
    if (badGains(*r))
        return nullptr;

    const char* lineName = iGetStringDef(inf, "LatCtrl.RefLineSensorName", "LN00");
    const char* roadName = iGetStringDef(inf, "LatCtrl.RefRoadSensorName", "RP00");
    // Both sensors are required in either mode: Calc takes the road curvature and heading
    // deviation from the road sensor even when the lane comes from painted lines.
    r->LineSensor = LineSensor_FindByName(lineName);
    if (r->LineSensor < 0) {
        LogErrF(EC_Init, "%s: no LineSensor found with the name '%s'", Name, lineName);
        return nullptr;
    }
    r->RoadSensor = RoadSensor_FindByName(roadName);
    if (r->RoadSensor < 0) {
        LogErrF(EC_Init, "%s: no RoadSensor found with the name '%s'", Name, roadName);
        return nullptr;
    }
    if (RoadSensor[r->RoadSensor].PreviewMode != 0) {
        LogErrF(EC_Init, "%s: Preview mode of RoadSensor '%s' must be 'Along Route Centerline'", Name, roadName);
        return nullptr;
    }
    // Only the exact text "RoadSensor" selects mode 0; any other value means the line sensor.
    r->LineDetectMode = std::strcmp(iGetStringDef(inf, "LatCtrl.LineDetectMode", "LineSensor"), "RoadSensor") == 0 ? 0 : 1;
    bind(r->LineIdxL, "LDSwitches.LineIdxL");
    bind(r->LineIdxR, "LDSwitches.LineIdxR");
    bind(r->LDSensorId, "LDSwitches.LDSensorId");
    bind(r->SteerTrqCol, "Steer.AssistTrqCol_Ext");
    if (iGetErrorCount() + Log_nError != n0)
        return nullptr;
    // The caller owns the record from here on and gives it back through GenLatCtrl_Delete. On the
    // earlier returns the unique_ptr frees it.
    return r.release();
}

int GenLatCtrl_Calc(void* rec, double dt)
{
    // The lower limit on dt protects the derivative term, which divides by it.
    if (!rec || SimCore.State != SCState_Simulate || dt < 1e-9)
        return 0;
    tGenLatCtrl& r = *static_cast<tGenLatCtrl*>(rec);
    // Results of the last cycle are withdrawn first; findLane sets them again only when it finds a
    // pair, and the line indices only in line-sensor mode.
    r.ValidPairExists = 0;
    write(r.LDSensorId, -1);
    write(r.LineIdxL, 0);
    write(r.LineIdxR, 0);
    const tRoadSensor* rs = r.RoadSensor >= 0 && r.RoadSensor < RoadSensorCount ? &RoadSensor[r.RoadSensor] : nullptr;
    findLane(r, rs);

    r.DevDist = (r.DistToRight - r.DistToLeft) / 2;
    if (rs) {
        r.RoadCurve = rs->Path.CurveXY;
        r.RoadDevAng = rs->Path.DevAng;
    }
    r.LDW.IsReady = r.LDW.IsActive = r.LKAS.IsActive = 0;
    const double v = Vehicle.v;

    if (r.LineDetectMode == 1 && r.LDW.SwitchedOn && v >= r.LDW.Vel_min) {
        if (!r.ValidPairExists) {
            r.LKAS.WasActive = 0;
            return 0;
        }
        laneDeparture(r);
    }

    if (!r.LKAS.SwitchedOn || !r.ValidPairExists) {
        r.LKAS.WasActive = 0;
        return 0;
    }
    // Below the minimum speed the torque drops to zero at once, without the filter, which then
    // starts from zero when the assistant comes back.
    if (v < r.Vel_min) {
        r.AssistTrq = 0;
        write(r.SteerTrqCol, 0);
        r.LKAS.WasActive = 0;
        return 0;
    }
    r.LKAS.IsActive = 1;
    const double e = -r.DevDist;
    // The sum restarts from 0 on the first active cycle. It adds plain errors in metres, with dt
    // applied only in the next step, so ey_int_max limits the sum itself: an error of 0.5 m
    // reaches 10 after 20 additions.
    r.ErrInt = r.LKAS.WasActive ? std::clamp(r.ErrInt + e, -r.ey_int_max, r.ey_int_max) : 0;
    const double u = r.kp * e + r.ki * dt * r.ErrInt + r.kd * (e - r.ErrPrev) / dt;
    r.ErrPrev = e;
    // G grows with speed, so the same error asks for less curvature when driving faster. With the
    // defaults at 20 m/s, G is 16; an offset of 0.3 m to the left gives u = -0.6 from kp alone
    // and, on a straight road with no heading deviation, a curvature of about -0.00059 1/m.
    const double G = r.sigma_v_dbl * v + r.sigma_beta;
    r.CurveXY_trg = ((u / (r.sigma_beta2y * G)) - r.RoadDevAng) / G + r.RoadCurve;
    // Curvature times v squared is the lateral acceleration, which ay2Trq turns into torque: the
    // example gives about -0.48 Nm, inside the default limit of 2 Nm.
    r.AssistTrq_raw = std::clamp(r.CurveXY_trg * r.ay2Trq * v * v, -r.AssistTrq_max, r.AssistTrq_max);
    // First-order low pass. With dt 0.001 and the default 0.003 s, a quarter of the remaining
    // difference is taken each cycle; a filter time of 0 passes the raw torque through.
    r.AssistTrq += (r.AssistTrq_raw - r.AssistTrq) * dt / (r.t_filter_AssistTrq + dt);
    write(r.SteerTrqCol, r.AssistTrq);
    r.LKAS.WasActive = 1;
    return 0;
}

void GenLatCtrl_Delete(void* rec)
{
    if (!rec)
        return;
    declare(placeholder);   /* the dictionary must not refer to the freed record */
    delete static_cast<tGenLatCtrl*>(rec);
}

void GenLatCtrl_DeclQuants(void* rec)
{
    if (rec)
        declare(*static_cast<tGenLatCtrl*>(rec));
}

int VehicleControl_Register_GenLatCtrl(void)
{
    // The record New returns is what the other three functions cast back from void*, so the four
    // must be changed together.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &GenLatCtrl_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &GenLatCtrl_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &GenLatCtrl_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &GenLatCtrl_DeclQuants);
    return Model_RegisterStd(ModelClass_VehicleControl, "GenLatCtrl", &d);
}

/*
 * Steering class: picks the steering kind of the vehicle data set, finds the centre ratio and the
 * position sign, turns angle commands into torque for kinds that need torque, runs the kind once
 * per car step and hands the steering-wheel state to the vehicle record.
 */
#include "brake_steer/Steering.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/ControlPID.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/CarRecord.h"
#include "records/VehicleRecord.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Connects driver commands, one selected steering kind and the vehicle record through two static
// records: the public Steering and the private steering, which holds the kind's function pointers,
// instance, configuration and angle controller. Steering_Init clears both, then Steering_New or
// Steering_NewDisabled reads the parameters, and only Steering_New looks up a kind and creates its
// instance. In each step calcInput turns the VehicleControl command into angle or torque,
// Steering_Calc lets the kind compute from that, adjusts the result in the end and idle phases and
// copies it to Vehicle.Steer. Steering_Delete must run before another Steering_New, because the
// latter zeroes the record and with it the instance pointer.
tSteeringIF Steering{};

namespace {

typedef void* tSteerNewFunc(tInfo* inf, tSteeringCfgIF* cfg, const char* key);
typedef int   tSteerCalcFunc(void* inst, tSteeringIF* IF, double dt);
typedef void  tSteerInstFunc(void* inst);

// Private state of the selected kind. A pointer stays null when the kind leaves that slot empty,
// so each call site tests it first. The record is reset by assignment in place, so the address of
// Cfg, given out through Steering.CfgIF and as a quantity, stays valid.
struct tSteeringPriv {
    tSteerNewFunc*  New;
    tSteerCalcFunc* Calc;
    tSteerInstFunc* Delete;
    tSteerInstFunc* DeclQuants;
    tSteerInstFunc* SaveState;
    tSteerInstFunc* RestoreState;
    void*           instance;
    tSteeringCfgIF  Cfg;
    tControlPID     Ctrl;
    struct {
        // In the end phases with angle steering of a torque kind, non-zero lets the controller
        // hold the angle by torque; zero makes Steering_Calc impose the commanded angle directly.
        int CtrlOn;
    } GetIdle;
    // Non-zero lets the controller turn a commanded angle into hand torque for a kind whose input
    // is torque.
    int Ang2TrqWithCtrl;
};

tSteeringPriv steering{};
// Keeps this start value until Steering_RatioInit succeeds; a failed call leaves the previous
// ratio, and Steering_Init does not reset it.
double centreRatio = 0.01;   /* m/rad */

// Slot numbers count from 1, so slot 5 is Slot[4]. The cast is unchecked: F must be the exact
// signature the kind stored there, or the later call is undefined.
template <class F>
F* slot(const tModelClassDescr* d, int n)
{
    return reinterpret_cast<F*>(d->Slot[n - 1].Func);
}

// A model check needs the kind to run even in the early phases, so calcInput asks this before it
// stops there.
bool modelCheckRuns()
{
    return SimCore.ModelCheckInf != nullptr;
}

/* Steps 2 to 4 of a cycle (the car has written the wheel loads); true when the set-up phases
 * stop here. */
bool calcInput(double dt)
{
    // Taken before the switch, because the angle case overwrites WhlAng with the command. The
    // controller must compare the command with the angle left by the previous step, otherwise its
    // error would be zero.
    const double a0 = Steering.WhlAng;
    switch (DrivMan.SteerBy) {
    case SteerBy_Unknown:
        Steering.SteerBy = SteerBy_Unknown;
        Steering.WhlAng = 0;
        Steering.WhlTrq = 0;
        break;
    case SteerBy_Angle:
        Steering.SteerBy = SteerBy_Angle;
        Steering.WhlAng = VehicleControl.Steering.Ang;
        Steering.WhlAngVel = VehicleControl.Steering.AngVel;
        Steering.WhlAngAcc = VehicleControl.Steering.AngAcc;
        if (steering.Cfg.SInputKind == SteerInput_Torque && steering.Ang2TrqWithCtrl) {
            ControlPID_SetTarget(&steering.Ctrl, VehicleControl.Steering.Ang);
            Steering.WhlTrq = ControlPID_CalcDt(&steering.Ctrl, dt, a0);
        } else {
            Steering.WhlTrq = 0;
        }
        break;
    case SteerBy_Torque:
        Steering.SteerBy = SteerBy_Torque;
        Steering.WhlTrq = VehicleControl.Steering.Trq;
        if (steering.Ang2TrqWithCtrl) {
            /* Keeps the controller on the applied torque: a switch back to angle steering then
             * starts without a jump. */
            ControlPID_SetTarget(&steering.Ctrl, a0);
            ControlPID_SetOutDt(&steering.Ctrl, Steering.WhlAng, Steering.WhlTrq, dt);
        }
        break;
    // Any other command leaves the mode and all signals of the previous step in place.
    default:
        break;
    }
    // Stopping here makes Steering_Calc return 1 before the kind runs and before Vehicle.Steer is
    // written.
    if (Car.SimPhase <= SP_PrepWhlRoad && !modelCheckRuns())
        return true;
    // GetIdle.CtrlOn is set independently of Ang2TrqWithCtrl, so the controller can supply the
    // torque in the end phases even if it is off during the manoeuvre.
    if ((Car.SimPhase == SP_End || Car.SimPhase == SP_EndIdleGet) && Steering.SteerBy == SteerBy_Angle
        && steering.Cfg.SInputKind == SteerInput_Torque && steering.GetIdle.CtrlOn) {
        ControlPID_SetTarget(&steering.Ctrl, VehicleControl.Steering.Ang);
        Steering.WhlTrq = ControlPID_CalcDt(&steering.Ctrl, dt, a0);
    }
    return false;
}

// Marks only parameters that came from their own file; a block inside the vehicle data belongs to
// the vehicle and must survive. Steering_New calls this on every way out after the parameters are
// bound.
void markSeparate(const tIdentifiedParams& ip)
{
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(InfoParamId_Steering);
}

} // namespace

double Steering_CentreRatio(void)
{
    return centreRatio;
}

int Steering_Init(void)
{
    Steering = tSteeringIF{};
    steering = tSteeringPriv{};
    Steering_FMU_Register();
    return 0;
}

// Registers addresses inside the two static records, so later resets and calculations show up
// without a new registration. The generalized forces and inertias of the front wheels are added
// only when the extra "Steer" quantities are requested.
int Steering_DeclQuants(void)
{
    tSteeringIF& S = Steering;
    DDefStates(DDefUInt(nullptr, "Steer.SteerBy", "", reinterpret_cast<uint32_t*>(&S.SteerBy), DVA_None), 3, 0);
    DDefDouble4(nullptr, "Steer.WhlAng", "rad", &S.WhlAng, DVA_None);
    DDefDouble4(nullptr, "Steer.WhlVel", "rad/s", &S.WhlAngVel, DVA_None);
    DDefDouble4(nullptr, "Steer.WhlAcc", "rad/s^2", &S.WhlAngAcc, DVA_None);
    DDefDouble4(nullptr, "Steer.WhlTrq", "Nm", &S.WhlTrq, DVA_None);
    DDefDouble4(nullptr, "Steer.WhlTrqStatic", "Nm", &S.WhlTrqStatic, DVA_None);
    DDefDouble4(nullptr, "Steer.AssistFrc", "N", &S.AssistFrc, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.AssistTrqCol", "Nm", &S.AssistTrqCol, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.AssistTrqPin", "Nm", &S.AssistTrqPin, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.AssistFrc_Ext", "N", &S.AssistFrc_Ext, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.AssistTrqCol_Ext", "Nm", &S.AssistTrqCol_Ext, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.AssistTrqPin_Ext", "Nm", &S.AssistTrqPin_Ext, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.L.iSteer2q", "m/rad", &S.L.iSteer2q, DVA_None);
    DDefDouble4(nullptr, "Steer.R.iSteer2q", "m/rad", &S.R.iSteer2q, DVA_None);
    DDefDouble4(nullptr, "Steer.L.q", "m", &S.L.q, DVA_None);
    DDefDouble4(nullptr, "Steer.L.qp", "m/s", &S.L.qp, DVA_None);
    DDefDouble4(nullptr, "Steer.L.qpp", "m/s^2", &S.L.qpp, DVA_None);
    DDefDouble4(nullptr, "Steer.R.q", "m", &S.R.q, DVA_None);
    DDefDouble4(nullptr, "Steer.R.qp", "m/s", &S.R.qp, DVA_None);
    DDefDouble4(nullptr, "Steer.R.qpp", "m/s^2", &S.R.qpp, DVA_None);
    DDefDouble4(nullptr, "Steer.RL.q", "m", &S.RL.q, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.RL.qp", "m/s", &S.RL.qp, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.RR.q", "m", &S.RR.q, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.RR.qp", "m/s", &S.RR.qp, DVA_IO_Out);
    DDefDouble4(nullptr, "Steer.Cfg.PosSign", "", &steering.Cfg.PosSign, DVA_IO_Out);
    if (SimParam_IsAddQuant("Steer")) {
        DDefDouble4(nullptr, "Steer.L.Frc", "N", &S.L.Frc, DVA_None);
        DDefDouble4(nullptr, "Steer.L.Inert", "kg", &S.L.Inert, DVA_None);
        DDefDouble4(nullptr, "Steer.R.Frc", "N", &S.R.Frc, DVA_None);
        DDefDouble4(nullptr, "Steer.R.Inert", "kg", &S.R.Inert, DVA_None);
    }
    return 0;
}

// Accepts a single number as a constant ratio or an even count of numbers as a two-column table. A
// missing table or an odd count above one gives 0.01 m/rad, while a zero ratio fails before
// centreRatio or PosSign changes. Example: the single value 100 gives 1/100 = 0.01 m/rad.
int Steering_RatioInit(tInfo* inf, tSteeringFrontKin* frontKin)
{
    const char* key = "Steering.Rack2StWhl";
    int n = 0;
    // Read as one column first, just to learn how many numbers there are; that count decides
    // between constant and table.
    float* v = iGetTableFloatDef(inf, key, nullptr, 1, &n);
    double b = 0.01;
    int rc = 0;
    if (v && n == 1) {
        if (v[0] == 0) {
            LogErrF(EC_Init, "Steering rack/wheel ratio is zero.");
            rc = -1;
        } else {
            b = 1.0 / v[0];
        }
    } else if (v && n >= 2 && n % 2 == 0) {
        int rows = 0;
        float* t = iGetTableFloatDef(inf, key, nullptr, 2, &rows);
        if (t && rows > 0) {
            int centre = -1;
            // The columns lie one after the other: t[i] is the position and t[rows + i] its value.
            // With positions -1, 0, 1 and ratios 50, 60, 50, centre becomes 1 and t[3 + 1] = 60
            // gives 1/60, about 0.0167 m/rad. If several positions are zero, the last one wins.
            for (int i = 0; i < rows; i++)
                if (t[i] == 0)
                    centre = i;
            if (centre < 0) {
                LogWarnF(EC_Init, "Missing steering rack/wheel ratio for steer angle = 0.0");
                // Falls back to the middle row, for example index 2 of 4 or of 5 rows.
                centre = rows / 2;
            }
            const char* kind = iGetStringDef(inf, "Steering.Ratio.Kind", "Variable");
            if (std::strcmp(kind, "Mapping") == 0) {
                std::vector<float> x(rows), y(rows);
                for (int i = 0; i < rows; i++) {
                    x[i] = t[i];
                    y[i] = t[rows + i];
                }
                SplineMap* sp = SplineMap_New(x.data(), y.data(), rows, 0);
                if (sp) {
                    // For a mapping the second column is a displacement rather than a ratio, so
                    // the centre ratio comes from the slope of the curve at the centre point.
                    b = 57.29578121995553 * SplineMap_EvalDeriv(sp, x[centre]);
                    SplineMap_Delete(sp);
                }
            } else {
                const double c = t[rows + centre];
                if (c == 0) {
                    LogErrF(EC_Init, "Steering rack/wheel ratio is zero.");
                    rc = -1;
                } else {
                    b = 1.0 / c;
                }
            }
        }
        free(t);
    }
    free(v);
    if (rc < 0)
        return -1;
    centreRatio = b;

    /* Without a built car (its corners) there is nothing to test: the sign stays positive. */
    int def = 1;
    double e1, e2, e0;
    // Steers the front corners to a small wheel angle on each side, turned into a rack position by
    // b; with b = 0.01 that is about -0.00175 m and +0.00175 m. A false return from the first call
    // means there are no corners to test.
    if (frontKin && frontKin(-0.17453292 * b, &e1)) {
        frontKin(0.17453292 * b, &e2);
        // Leaves the corners at the straight-ahead position after the test; the angle returned in
        // e0 is not used.
        frontKin(0, &e0);
        // Only the sign of the slope counts: a wheel angle that falls as the steering wheel turns
        // positive gives -1, and a zero slope gives +1.
        def = (e2 - e1) / 0.34906584 < 0 ? -1 : 1;
    }
    // An explicit key overrides the result of the test.
    steering.Cfg.PosSign = iGetIntDef(inf, "Steering.Cfg.PosSign", def);
    return 0;
}

// Uses the values already in cfg as defaults for PosSign and Ang, so Steering_RatioInit has to run
// first; on a zeroed record PosSign would otherwise default to 0. An unknown name for either input
// kind is logged and returns -1, with the fields read before it already changed.
int Steering_ReadCfgIF(tInfo* inf, tSteeringCfgIF* cfg, const char* /*name*/)
{
    cfg->PosSign = iGetIntDef(inf, "Steering.PosSign", (int)cfg->PosSign);
    // The key holds whole degrees: 90 is stored as about 1.5708 rad.
    cfg->Ang = iGetIntDef(inf, "Steering.Angle", (int)(cfg->Ang * 57.29577951308232)) * 0.017453292;
    // One key sets both defaults, which works because 0 and 1 mean angle and torque in both
    // fields; the named keys below can then override each separately.
    cfg->SInputKind = cfg->PrefByDriver = iGetIntDef(inf, "Steering.SteerByTorque", 0);
    if (iKeyExists(inf, "Steering.SInputKind")) {
        const char* s = iGetStringDef(inf, "Steering.SInputKind", "");
        if (std::strcmp(s, "Angle") == 0)
            cfg->SInputKind = SteerInput_Angle;
        else if (std::strcmp(s, "Torque") == 0)
            cfg->SInputKind = SteerInput_Torque;
        else if (std::strcmp(s, "AngleAndTorque") == 0)
            cfg->SInputKind = SteerInput_AngleAndTorque;
        else {
            LogErrF(EC_Init, "Steering: '%s' is not a valid steering input kind", s);
            return -1;
        }
    }
    if (iKeyExists(inf, "Steering.PrefByDriver")) {
        const char* s = iGetStringDef(inf, "Steering.PrefByDriver", "");
        if (std::strcmp(s, "Angle") == 0)
            cfg->PrefByDriver = 0;
        else if (std::strcmp(s, "Torque") == 0)
            cfg->PrefByDriver = 1;
        else {
            LogErrF(EC_Init, "Steering: '%s' is not a valid steering input kind for the driver", s);
            return -1;
        }
    }
    return 0;
}

// Order matters here: the ratio and sign are found before the kind's New so that it receives a
// filled configuration, and the switches are read after it because their defaults depend on what
// New wrote there.
int Steering_New(tInfo* vhcl, tSteeringFrontKin* frontKin)
{
    steering = tSteeringPriv{};
    steering.Cfg.Ang = DrivMan.Init.SteerAng;

    tIdentifiedParams ip{};
    tInfo* inf = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Steering, "Steering", nullptr);
    if (!inf || !ip.KindName)
        return -1;
    InfoParam_Bind(InfoParamId_Steering, inf);
    // Baseline for the return value: any error logged from here on makes the call fail, even if
    // every step went through. The instance and its Delete pointer are then still set, so
    // Steering_Delete can release it.
    const int nErr0 = Log_nError.load();

    const std::string kind = ip.KindName;
    const int version = ip.Version < 0 ? 0 : ip.Version;
    // The lookup key is the kind name, a blank and the version, with a negative version counted as
    // 0: "GenTorque" with -1 becomes "GenTorque 0".
    const std::string value = kind + " " + std::to_string(version);
    int flags = 0;
    const tModelClassDescr* d = Model_LookupFlags(ModelClass_Steering, value.c_str(), &flags);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Steering", kind.c_str(), version);
        markSeparate(ip);
        return -1;
    }
    if (Steering_RatioInit(inf, frontKin) < 0) {
        markSeparate(ip);
        return -1;
    }

    // The order of the array is fixed by ControlPID_Init: gains first, then tolerance, then the
    // lower and upper output limit.
    double ctrl[7];
    ctrl[0] = iGetDoubleDef(inf, "Steering.Ctrl.k", 1);
    ctrl[1] = iGetDoubleDef(inf, "Steering.Ctrl.p", 20);
    ctrl[2] = iGetDoubleDef(inf, "Steering.Ctrl.i", 500);
    ctrl[3] = iGetDoubleDef(inf, "Steering.Ctrl.d", 0.5);
    ctrl[4] = iGetDoubleDef(inf, "Steering.Ctrl.Tol", 0);
    ctrl[5] = iGetDoubleDef(inf, "Steering.Ctrl.LimitLow", -50);
    ctrl[6] = iGetDoubleDef(inf, "Steering.Ctrl.LimitHigh", 50);
    ControlPID_Init(&steering.Ctrl, ControlPID_Kind_PID, 7, ctrl);

    steering.New = slot<tSteerNewFunc>(d, MODEL_SLOT_NEW);
    if (steering.New) {
        steering.instance = steering.New(inf, &steering.Cfg, ip.SeparateFile ? "FileIdent" : "Steering.Kind");
        if (!steering.instance) {
            markSeparate(ip);
            // Delete has not been filled in yet, so after this failure Steering_Delete has nothing
            // to call.
            steering.New = nullptr;
            return -1;
        }
        InfoParam_GetModelDescr(InfoParamId_Steering, d, steering.instance);
    }
    Steering.CfgIF = &steering.Cfg;

    // The controller switches are on by default just for kinds that take pure torque; a kind
    // taking angle and torque starts with them off.
    const int torqueDef = steering.Cfg.SInputKind == SteerInput_Torque ? 1 : 0;
    Vehicle.SteerByTorque = iGetIntDef(inf, "Steering.SteerByTorque", steering.Cfg.PrefByDriver);
    steering.GetIdle.CtrlOn = iGetIntDef(inf, "Steering.GetIdle.CtrlOn", torqueDef);
    steering.Ang2TrqWithCtrl = iGetIntDef(inf, "Steering.Ang2TrqWithCtrl", torqueDef);

    steering.Calc = slot<tSteerCalcFunc>(d, MODEL_SLOT_CALC);
    steering.Delete = slot<tSteerInstFunc>(d, MODEL_SLOT_DELETE);
    steering.DeclQuants = slot<tSteerInstFunc>(d, MODEL_SLOT_DECLQUANTS);
    steering.SaveState = slot<tSteerInstFunc>(d, 5);
    steering.RestoreState = slot<tSteerInstFunc>(d, 6);
    if (steering.DeclQuants)
        steering.DeclQuants(steering.instance);

    markSeparate(ip);
    return Log_nError.load() != nErr0 ? -1 : 0;
}

// Set-up without a kind: it fills only the configuration, ratio and driver preference. Calc stays
// null and both controller switches stay 0, so angle commands pass straight through calcInput with
// zero torque.
int Steering_NewDisabled(tInfo* vhcl, tSteeringFrontKin* frontKin)
{
    steering = tSteeringPriv{};
    tInfo* inf = vhcl ? FileIdent_FindSeparateFile(vhcl, "Steering") : nullptr;
    if (!inf)
        return -1;
    /* Bound at once, so that a separate file is freed on every way out. */
    InfoParam_Bind(InfoParamId_Steering, inf);
    // When the search returns the vehicle data itself, they must not be marked. A marked file can
    // still be read below.
    if (inf != vhcl)
        InfoParam_MarkForDeletion(InfoParamId_Steering);
    if (Steering_RatioInit(inf, frontKin) < 0)
        return -1;
    steering.Cfg.Ang = 0;
    if (Steering_ReadCfgIF(inf, &steering.Cfg, "Steering") < 0)
        return -1;
    Vehicle.SteerByTorque = iGetIntDef(inf, "Steering.SteerByTorque", steering.Cfg.PrefByDriver);
    Steering.CfgIF = &steering.Cfg;
    return 0;
}

// A kind that reports failure sets the result to -1, but the phase handling and the copy to
// Vehicle.Steer still run.
int Steering_Calc(double dt)
{
    if (calcInput(dt))
        return 1;
    tSteeringIF& S = Steering;
    int rc = 0;
    if (steering.Calc && steering.Calc(steering.instance, &S, dt) < 0)
        rc = -1;

    const bool ending = Car.SimPhase == SP_End || Car.SimPhase == SP_EndIdleGet;
    // Runs after the kind so that the commanded motion replaces its result. The front wheels
    // follow through their current ratio: 0.5 rad at 0.01 m/rad gives q = 0.005 m.
    if (ending && S.SteerBy == SteerBy_Angle && steering.Cfg.SInputKind == SteerInput_Torque
        && !steering.GetIdle.CtrlOn) {
        S.WhlAng = VehicleControl.Steering.Ang;
        S.WhlAngVel = VehicleControl.Steering.AngVel;
        S.WhlAngAcc = VehicleControl.Steering.AngAcc;
        for (tSteeringIFWheel* w : {&S.L, &S.R}) {
            w->q = S.WhlAng * w->iSteer2q;
            w->qp = S.WhlAngVel * w->iSteer2q;
            w->qpp = S.WhlAngAcc * w->iSteer2q;
        }
    }
    // Clears the motion and loads so that idle starts from rest. The ratios iSteer2q and the rear
    // wheels are left untouched.
    if (Car.SimPhase == SP_EndIdleSet || Car.SimPhase == SP_Idle) {
        S.WhlAng = S.WhlAngVel = S.WhlAngAcc = S.WhlTrq = S.WhlTrqStatic = 0;
        for (tSteeringIFWheel* w : {&S.L, &S.R})
            w->Frc = w->Inert = w->q = w->qp = w->qpp = 0;
        S.AssistFrc = S.AssistTrqCol = S.AssistTrqPin = 0;
        S.AssistFrc_Ext = S.AssistTrqCol_Ext = S.AssistTrqPin_Ext = 0;
    }
    Vehicle.Steer.Ang = S.WhlAng;
    Vehicle.Steer.Vel = S.WhlAngVel;
    Vehicle.Steer.Acc = S.WhlAngAcc;
    Vehicle.Steer.Trq = S.WhlTrq;
    return rc;
}

// Updates Steering from the command only; no kind runs and Vehicle.Steer is not written.
int Steering_CalcDisabled(double dt)
{
    return calcInput(dt) ? 1 : 0;
}

int Steering_ModelCheck(tInfo*)
{
    return 0;
}

// Does nothing when the kind has no such slot or after Steering_Delete, which clears the pointer.
void Steering_SaveState(void)
{
    if (steering.SaveState)
        steering.SaveState(steering.instance);
}

void Steering_RestoreState(void)
{
    if (steering.RestoreState)
        steering.RestoreState(steering.instance);
}

// The instance and its Delete function are copied first and the other function pointers cleared,
// so nothing can reach the kind through this record while it is being destroyed. A second call
// finds no instance and does no harm to the record.
int Steering_Delete(void)
{
    void* inst = steering.instance;
    tSteerInstFunc* del = steering.Delete;
    steering.New = nullptr;
    steering.Calc = nullptr;
    steering.DeclQuants = nullptr;
    steering.SaveState = nullptr;
    steering.RestoreState = nullptr;
    if (inst && del)
        del(inst);
    steering = tSteeringPriv{};
    return 0;
}

int Steering_Cleanup(void)
{
    return 0;
}

// Returns constant strings the caller must not free; an unknown number gives an empty string,
// never null.
const char* Steering_SteerByName(int steerBy)
{
    switch (steerBy) {
    case SteerBy_Unknown:
        return "SB unknown";
    case SteerBy_Angle:
        return "SB Angle";
    case SteerBy_Torque:
        return "SB Torque";
    default:
        return "";
    }
}
